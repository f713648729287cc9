/*
 * Turns a signal block into its byte form and back. GetBytes and SetBytes go through the fields in
 * the same order, and GetTotalLength gives the figure written first, so a change to one of the
 * three has to be made in the others.
 */
#include "kzo/items/ExtApplicationData.h"

#include "kzo/model/KzoInterface.h"
#include "platform/BinaryIO.h"
#include "platform/Text.h"

namespace {

bool RefuseExtApplicationBlock(const wchar_t* pszWhy)
{
    KzoInterface::WriteToLog(1, L"Malformed outside-program data block: %s", pszWhy);
    return false;
}

}  // namespace

// Counts UTF-16 units rather than wchar_t, whose size differs by platform. Label "Z", unit "nm"
// and 3 samples give 32 + 2 + 4 + 12 = 50.
uint64_t tagExtApplicationData::GetTotalLength() const
{
    return kFixedSize + 2 * uint64_t{platform::ToUtf16(m_strLabel).size()} +
           2 * uint64_t{platform::ToUtf16(m_strUnit).size()} + 4 * uint64_t{m_vecSamples.size()};
}

std::vector<uint8_t> tagExtApplicationData::GetBytes() const
{
    platform::BinaryWriter writer;
    writer.Write(static_cast<uint32_t>(GetTotalLength()));
    writer.Write(m_ullTimeStamp);
    writer.Write(m_fInterval);
    writer.Write(m_fGain);
    writer.WriteString32(m_strLabel);
    writer.WriteString32(m_strUnit);
    writer.Write(static_cast<uint32_t>(m_vecSamples.size()));
    writer.WriteBytes(m_vecSamples.data(), m_vecSamples.size() * sizeof(int32_t));
    return writer.Take();
}

bool tagExtApplicationData::SetBytes(std::span<const uint8_t> bytes)
{
    platform::BinaryReader reader(bytes);
    uint32_t nTotal = 0;
    tagExtApplicationData read;
    // Bytes after the stated total are tolerated; a total larger than the block is not.
    if (!reader.Read(nTotal) || nTotal > bytes.size())
        return RefuseExtApplicationBlock(L"the total length runs past the block");
    if (!reader.Read(read.m_ullTimeStamp) || !reader.Read(read.m_fInterval) || !reader.Read(read.m_fGain))
        return RefuseExtApplicationBlock(L"the block is shorter than its fixed fields");
    uint32_t nLabel = 0;
    uint32_t nUnit = 0;
    uint32_t nCount = 0;
    if (!reader.Read(nLabel) || !reader.ReadUtf16Units(read.m_strLabel, nLabel))
        return RefuseExtApplicationBlock(L"the label runs past the block");
    if (!reader.Read(nUnit) || !reader.ReadUtf16Units(read.m_strUnit, nUnit))
        return RefuseExtApplicationBlock(L"the unit runs past the block");
    // Dividing avoids an overflowing product and bounds the resize below: 10 bytes left allow 2
    // samples.
    if (!reader.Read(nCount) || nCount > reader.Remaining() / 4)
        return RefuseExtApplicationBlock(L"the samples run past the block");
    // Summed in 64 bits, so large counts cannot wrap round to a matching total.
    const uint64_t ullExpected = kFixedSize + 2 * uint64_t{nLabel} + 2 * uint64_t{nUnit} + 4 * uint64_t{nCount};
    if (ullExpected != nTotal)
        return RefuseExtApplicationBlock(L"the total length does not match the fields");
    read.m_vecSamples.resize(nCount);
    reader.ReadBytes(read.m_vecSamples.data(), size_t{nCount} * 4);
    if (!reader.Ok())
        return RefuseExtApplicationBlock(L"the block is truncated");
    *this = std::move(read);
    return true;
}
