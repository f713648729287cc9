/*
 * Converts acquisition packets between their datagram form and memory. FillRevStruct parses the 16
 * header bytes through SetStructHeader and the marker, then copies the rest into a buffer the
 * packet owns; GetAcqStruct goes the opposite way. The public data size can be changed from
 * outside, so the number of bytes really held is tracked separately and limits what is copied out.
 */
#include "kzo/model/LumoAcqData.h"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

#include "platform/BinaryIO.h"

int tagSMarker::GetMarkerStructSize(std::wstring)
{
    return 12;
}

void tagSMarker::SetMarkerStruct(std::span<const uint32_t, 3> source, std::wstring, int nLayout)
{
    if (nLayout != 0) {
        m_nKind = source[0];
        m_nWord1 = source[1];
        m_nWord2 = source[2];
        return;
    }
    // Words 0x05000000, 0x1, 0xF give kind 5, word 1 0xF and word 2 0x1.
    m_nKind = source[0] >> 24;
    m_nWord1 = source[2];
    m_nWord2 = source[1];
}

void tagSMarker::GetMarkerStruct(std::span<uint32_t, 3> destination, std::wstring, int nLayout) const
{
    if (nLayout != 0) {
        destination[0] = m_nKind;
        destination[1] = m_nWord1;
        destination[2] = m_nWord2;
        return;
    }
    // Only the kind's low 8 bits survive the shift: 0x105 is written as 0x05000000.
    destination[0] = m_nKind << 24;
    destination[1] = m_nWord2;
    destination[2] = m_nWord1;
}

bool tagSLumoAcqDataHeaderEx::SetStructHeader(std::span<const uint8_t> datagram, int32_t nDataSize,
                                              const std::wstring& strVersion, int nLayout)
{
    platform::BinaryReader reader(datagram);
    uint32_t nTimeStamp = 0;
    std::array<uint32_t, 3> words{};
    if (!reader.Read(nTimeStamp) || !reader.Read(words[0]) || !reader.Read(words[1]) || !reader.Read(words[2])) {
        *this = tagSLumoAcqDataHeaderEx{};
        return false;
    }
    m_ullTimeStamp = nTimeStamp;
    m_sMarker.SetMarkerStruct(words, strVersion, nLayout);
    // Taken from the caller as it is, not compared with the datagram's length.
    m_nDataSize = nDataSize;
    return true;
}

bool tagSLumoAcqDataHeaderEx::GetStructHeader(std::span<uint8_t> out, const std::wstring& strVersion,
                                              int nLayout) const
{
    if (out.size() < static_cast<size_t>(GetHeaderSize(nLayout)))
        return false;
    std::array<uint32_t, 3> words{};
    m_sMarker.GetMarkerStruct(words, strVersion, nLayout);
    platform::BinaryWriter writer;
    // Drops the upper half: 0x100000005 goes out as 5.
    writer.Write(static_cast<uint32_t>(m_ullTimeStamp));
    for (uint32_t word : words)
        writer.Write(word);
    std::copy(writer.Data().begin(), writer.Data().end(), out.begin());
    return true;
}

bool tagSLumoAcqDataEx::FillRevStruct(std::span<const uint8_t> datagram, const std::wstring& strVersion,
                                      int nLayout)
{
    const size_t nHeader = static_cast<size_t>(GetHeaderSize(nLayout));
    // Old data go first, so a rejected datagram leaves none behind.
    m_pData.reset();
    m_nDataHeld = 0;
    // The length test must come first, since the unsigned subtraction would wrap for a short
    // datagram. The upper limit keeps the size within int32_t.
    if (datagram.size() < nHeader || datagram.size() - nHeader > size_t{std::numeric_limits<int32_t>::max()}) {
        static_cast<tagSLumoAcqDataHeaderEx&>(*this) = tagSLumoAcqDataHeaderEx{};
        return false;
    }
    const auto data = datagram.subspan(nHeader);
    // Cannot fail here, as the 16 bytes it reads were checked above.
    SetStructHeader(datagram, static_cast<int32_t>(data.size()), strVersion, nLayout);
    if (!data.empty()) {
        m_pData = std::make_unique<uint8_t[]>(data.size());
        std::copy(data.begin(), data.end(), m_pData.get());
        m_nDataHeld = static_cast<int32_t>(data.size());
    }
    return true;
}

int tagSLumoAcqDataEx::GetAcqStructSize(int nLayout) const
{
    const int nHeader = GetHeaderSize(nLayout);
    // A size of -5 yields 16; the largest int yields itself rather than overflowing.
    return nHeader + std::clamp(m_nDataSize, 0, std::numeric_limits<int>::max() - nHeader);
}

bool tagSLumoAcqDataEx::GetAcqStruct(std::span<uint8_t> out, const std::wstring& strVersion, int nLayout) const
{
    if (out.size() < static_cast<size_t>(GetAcqStructSize(nLayout)) || !GetStructHeader(out, strVersion, nLayout))
        return false;
    // With 100 bytes claimed and 40 held, out must have room for 116 but only 40 data bytes are
    // copied.
    if (m_pData)
        std::copy_n(m_pData.get(), std::clamp(m_nDataSize, 0, m_nDataHeld), out.begin() + GetHeaderSize(nLayout));
    return true;
}

void tagSLumoAcqDataEx::SetData(std::unique_ptr<uint8_t[]> pData, int32_t nSize)
{
    m_pData = std::move(pData);
    // A null buffer counts as size 0 whatever nSize says. Otherwise nSize must not exceed the
    // buffer, because GetAcqStruct relies on it as the held size.
    m_nDataSize = m_pData ? std::max(nSize, 0) : 0;
    m_nDataHeld = m_nDataSize;
}
