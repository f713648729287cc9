/*
 * Reads and writes stored records over a block of bytes, with a cursor on the reading side and a
 * growing vector on the writing side. Each read checks that it fits before it moves the cursor,
 * and a failure sets a flag that stays set, so a caller can run several reads and ask Ok() once at
 * the end.
 */
#include "platform/BinaryIO.h"

#include <algorithm>

#include "platform/Text.h"

namespace platform {

bool BinaryReader::Seek(size_t position)
{
    if (position > m_bytes.size())
        return Fail();
    m_nPos = position;
    return true;
}

bool BinaryReader::Skip(size_t count)
{
    if (!CanRead(count))
        return Fail();
    m_nPos += count;
    return true;
}

bool BinaryReader::ReadBytes(void* target, size_t count)
{
    if (!CanRead(count))
        return Fail();
    if (count > 0)
        std::memcpy(target, m_bytes.data() + m_nPos, count);
    m_nPos += count;
    return true;
}

std::span<const uint8_t> BinaryReader::Bytes(size_t count)
{
    if (!CanRead(count)) {
        Fail();
        return {};
    }
    auto view = m_bytes.subspan(m_nPos, count);
    m_nPos += count;
    return view;
}

bool BinaryReader::ReadUtf16Units(std::wstring& text, size_t units)
{
    // Halving the remainder instead of doubling units keeps a huge count from wrapping. With 5
    // bytes left, 5 / 2 = 2 units fit and the odd byte stays unread.
    if (units > Remaining() / 2)
        return Fail();
    std::u16string raw(units, u'\0');
    ReadBytes(raw.data(), units * 2);
    text = FromUtf16(raw);
    return true;
}

bool BinaryReader::ReadString16(std::wstring& text)
{
    const size_t start = m_nPos;
    uint16_t count = 0;
    if (!Read(count))
        return false;
    // The count was already consumed, so a failure goes back to before it. The failed flag stays
    // set.
    if (!ReadUtf16Units(text, count)) {
        m_nPos = start;
        return false;
    }
    return true;
}

bool BinaryReader::ReadString32(std::wstring& text)
{
    const size_t start = m_nPos;
    uint32_t count = 0;
    if (!Read(count))
        return false;
    if (!ReadUtf16Units(text, count)) {
        m_nPos = start;
        return false;
    }
    return true;
}

void BinaryWriter::WriteBytes(const void* data, size_t count)
{
    if (count == 0)
        return;
    const auto* p = static_cast<const uint8_t*>(data);
    m_data.insert(m_data.end(), p, p + count);
}

bool BinaryWriter::WriteAt(size_t offset, const void* data, size_t count)
{
    // Comparing with the room left avoids computing offset + count, which could wrap.
    if (offset > m_data.size() || count > m_data.size() - offset)
        return false;
    if (count > 0)
        std::memcpy(m_data.data() + offset, data, count);
    return true;
}

void BinaryWriter::WriteUtf16Units(std::wstring_view text)
{
    const std::u16string units = ToUtf16(text);
    WriteBytes(units.data(), units.size() * 2);
}

void BinaryWriter::WriteString16(std::wstring_view text)
{
    // The cut comes before the count is written, so the 16-bit count and the units that follow
    // agree.
    const std::u16string units = ToUtf16Cut(text, 0xFFFF);
    Write(static_cast<uint16_t>(units.size()));
    WriteBytes(units.data(), units.size() * 2);
}

void BinaryWriter::WriteString32(std::wstring_view text)
{
    const std::u16string units = ToUtf16(text);
    Write(static_cast<uint32_t>(units.size()));
    WriteBytes(units.data(), units.size() * 2);
}

}  // namespace platform
