/*
 * Turns message frames into envelopes and back. Filling sets the header words and takes a private
 * copy of the payload; extracting writes the header, then the payload, into a buffer the caller
 * has sized. The length word is public and can drift from the payload, so a separate held count
 * bounds the copying.
 */
#include "kzo/items/CommData.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "platform/BinaryIO.h"

bool tagSCommDataHeader::FillCommDataHeader(std::span<const uint8_t> frame, uint32_t nPayloadLength)
{
    platform::BinaryReader reader(frame);
    uint32_t nClass = 0;
    uint32_t nCode = 0;
    // Read only to move the reader on to the receiver word.
    uint32_t nLengthWord = 0;
    uint32_t nReceiver = 0;
    if (!reader.Read(nClass) || !reader.Read(nCode) || !reader.Read(nLengthWord) || !reader.Read(nReceiver)) {
        *this = tagSCommDataHeader{};
        return false;
    }
    m_nMessageClass = nClass;
    m_nMessageCode = nCode;
    m_nPayloadLength = nPayloadLength;
    m_nReceiverID = nReceiver;
    return true;
}

void tagSCommDataHeader::FillExternalCommandDataHeader(uint32_t nLength)
{
    m_nMessageClass = kExternalCommandClass;
    m_nMessageCode = kExternalCommandCode;
    m_nPayloadLength = nLength;
}

bool tagSCommDataHeader::ExtractCommDataHeader(std::span<uint8_t> out) const
{
    if (out.size() < GetCommDataHeaderSize())
        return false;
    platform::BinaryWriter writer;
    writer.Write(m_nMessageClass);
    writer.Write(m_nMessageCode);
    writer.Write(m_nPayloadLength);
    writer.Write(m_nReceiverID);
    std::copy(writer.Data().begin(), writer.Data().end(), out.begin());
    return true;
}

uint64_t tagSCommData::GetCommDataStructSize() const
{
    // A payload of 5 bytes gives (16 + 5 + 3) & ~3 = 24, and one of 4 gives 20. The 64-bit sum
    // cannot wrap for lengths near 4 GiB.
    return (uint64_t{GetCommDataHeaderSize()} + m_nPayloadLength + 3) & ~uint64_t{3};
}

void tagSCommData::Clear()
{
    static_cast<tagSCommDataHeader&>(*this) = tagSCommDataHeader{};
    m_pPayload.reset();
    m_nPayloadHeld = 0;
}

bool tagSCommData::FillCommDataStruct(std::span<const uint8_t> frame)
{
    const size_t nHeader = GetCommDataHeaderSize();
    // The first test keeps the subtraction in the second from wrapping.
    if (frame.size() < nHeader || frame.size() - nHeader > std::numeric_limits<uint32_t>::max()) {
        Clear();
        return false;
    }
    const auto payload = frame.subspan(nHeader);
    FillCommDataHeader(frame, static_cast<uint32_t>(payload.size()));
    // Pointer and count are reset before the allocation, so if it throws, no stale count is left
    // behind.
    m_pPayload.reset();
    m_nPayloadHeld = 0;
    m_pPayload = std::make_unique<uint8_t[]>(payload.size());
    m_nPayloadHeld = static_cast<uint32_t>(payload.size());
    std::copy(payload.begin(), payload.end(), m_pPayload.get());
    return true;
}

void tagSCommData::FillExternalCommandDataStruct(std::span<const uint8_t> text)
{
    // A text past 4 GiB cannot be announced in the length word: it is cut there.
    const auto kept = text.first(std::min<size_t>(text.size(), std::numeric_limits<uint32_t>::max()));
    FillExternalCommandDataHeader(static_cast<uint32_t>(kept.size()));
    m_pPayload.reset();
    m_nPayloadHeld = 0;
    m_pPayload = std::make_unique<uint8_t[]>(kept.size());
    m_nPayloadHeld = static_cast<uint32_t>(kept.size());
    std::copy(kept.begin(), kept.end(), m_pPayload.get());
}

bool tagSCommData::ExtractCommDataStruct(std::span<uint8_t> out) const
{
    if (out.size() < GetCommDataStructSize() || !ExtractCommDataHeader(out))
        return false;
    // With a length word of 100 and 40 bytes held, 40 are copied and the rest of out stays as the
    // caller left it.
    if (m_pPayload)
        std::copy_n(m_pPayload.get(), std::min(m_nPayloadLength, m_nPayloadHeld), out.begin() + GetCommDataHeaderSize());
    return true;
}

void tagSCommData::SetPayload(std::unique_ptr<uint8_t[]> pPayload, uint32_t nLength)
{
    m_pPayload = std::move(pPayload);
    // A null buffer forces the length to 0 whatever nLength says; the member is tested because
    // pPayload has already been moved from.
    m_nPayloadLength = m_pPayload ? nLength : 0;
    m_nPayloadHeld = m_nPayloadLength;
}
