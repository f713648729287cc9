/*
 * Converts the image settings to and from bytes by placing a fixed block of scan fields after
 * whatever the page header base class produces. GetData and SetData have to walk the fields in the
 * same order, and GetSize has to match what GetData appends.
 */
#include "kzo/items/DalvexImageSettings.h"

#include "platform/BinaryIO.h"

int tagDalvexImageSettings::GetSize() const
{
    return tagSPage::GetSize() + kExtensionSize;
}

std::vector<uint8_t> tagDalvexImageSettings::GetData() const
{
    platform::BinaryWriter writer;
    const std::vector<uint8_t> header = tagSPage::GetData();
    writer.WriteBytes(header.data(), header.size());
    // Nine 32-bit integers make 36 bytes and the double 8, which gives the 44 of kExtensionSize.
    for (int32_t n : {m_nSingleDirection, m_nAlternateFrames, m_nFastAxis, m_nPointsPerLine, m_nLines,
                      m_nAcquisitionMode, m_nAveraging, m_nCounterMode, m_nScanCount})
        writer.Write(n);
    writer.Write(m_dPixelDelay);
    return writer.Take();
}

bool tagDalvexImageSettings::SetData(std::span<const uint8_t> data)
{
    // Everything is read into a copy first, so a refused form changes nothing.
    tagDalvexImageSettings read = *this;
    const int nHeader = read.tagSPage::SetData(data);
    if (nHeader <= 0)
        return false;
    platform::BinaryReader reader(data.subspan(static_cast<size_t>(nHeader)));
    if (!reader.CanRead(kShortExtensionSize))
        return false;
    // With 12 to 43 bytes left, say 20, only three fields are read and the other seven keep the
    // values this record already had.
    const bool bLong = reader.CanRead(kExtensionSize);
    reader.Read(read.m_nSingleDirection);
    reader.Read(read.m_nAlternateFrames);
    reader.Read(read.m_nFastAxis);
    if (bLong) {
        reader.Read(read.m_nPointsPerLine);
        reader.Read(read.m_nLines);
        reader.Read(read.m_nAcquisitionMode);
        reader.Read(read.m_nAveraging);
        reader.Read(read.m_nCounterMode);
        reader.Read(read.m_nScanCount);
        reader.Read(read.m_dPixelDelay);
    }
    if (!reader.Ok())
        return false;
    *this = std::move(read);
    return true;
}
