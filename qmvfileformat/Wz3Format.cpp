/*
 * Converts between stored WZ3 bytes and in-memory page and colour records, and recognises a data
 * file's generation from its first bytes. On reading, HeaderFromBytes overlays a default record
 * with the stored bytes that make up whole fields, HeaderToPage moves it into a page, and
 * ValidateParameters then judges that page. Writing starts from MakeHeaderRecord. No function
 * keeps state between calls.
 */
#include "qmvfileformat/Wz3Format.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <unistd.h>

#include "platform/Files.h"

namespace qmv::wz3 {

namespace {

// The probe's 18 units as a NUL-terminated text: the units before the first zero.
std::u16string_view ProbeText(const std::array<uint8_t, kProbeSize>& probe, std::array<char16_t, kVersionUnits>& units)
{
    std::memcpy(units.data(), probe.data() + 2, units.size() * 2);
    size_t length = 0;
    while (length < units.size() && units[length] != 0)
        ++length;
    return {units.data(), length};
}

// End of the stored prefix that holds whole fields only, for a header of `length` bytes after
// its length field.
size_t WholeFieldEnd(size_t length)
{
    // Offsets count from the start of the record, so the two length bytes are added, and the cap
    // drops bytes past the last field. A length of 172 gives 174, cut to 172.
    const size_t end = std::min<size_t>(2 + length, sizeof(tagSWz3PageHeader));
    if (end < offsetof(tagSWz3PageHeader, nTextCount))
        return end & ~size_t{1};   // whole version units
    if (end < offsetof(tagSWz3PageHeader, nPageDataType))
        return offsetof(tagSWz3PageHeader, nTextCount);
    // The page id counts as one 16-byte field: an end of 150 falls back to 144, while 160 keeps
    // the id.
    const size_t guid = offsetof(tagSWz3PageHeader, PageId);
    if (end > guid && end < guid + sizeof(GUID))
        return guid;
    // The rest is cut in four-byte steps from offset 40. A length of 100 ends at 102, and 40 + (62
    // / 4) * 4 gives 100.
    return 40 + ((end - 40) / 4) * 4;
}

}  // namespace

// Tests the eight-bit WZ2 signature at offset 0 first, then 16-bit text at offset 2, behind the
// length field. The WZ3 tests compare the entire text, up to its first zero.
int ProbeFileVersion(std::span<const uint8_t> firstBytes)
{
    std::array<uint8_t, kProbeSize> probe{};
    std::copy_n(firstBytes.begin(), std::min(firstBytes.size(), probe.size()), probe.begin());

    if (std::memcmp(probe.data(), kWz2Signature.data(), kWz2Signature.size()) == 0)
        return kVersionWz2;
    std::array<char16_t, kVersionUnits> units{};
    const std::u16string_view text = ProbeText(probe, units);
    if (text == kVersion4000Text)
        return kVersion4000;
    if (text == kVersion4001Text || text == kVersion4002Text)
        return kVersion4001;
    // Only units 0 to 10 and unit 16 decide here; units 11 to 15 and unit 17 may hold anything.
    if (std::u16string_view(units.data(), 11) == u"QUiVexa 005" && units[16] == u'1')
        return kVersionWz4;
    return kVersionUnknown;
}

// The probe reads at an explicit offset, so the result does not depend on the current position;
// the seek then leaves the descriptor at the start, where CWz3Reader expects it.
int ReadFileVersion(int fd)
{
    if (fd < 0)
        return kVersionUnknown;
    std::array<uint8_t, kProbeSize> probe{};
    const platform::IoResult read = platform::ReadSomeAt(fd, probe.data(), probe.size(), 0);
    if (read.nError != 0 || ::lseek(fd, 0, SEEK_SET) < 0)
        return kVersionUnknown;
    return ProbeFileVersion(std::span(probe.data(), read.nDone));
}

bool VersionTextIs(const char16_t (&szVersion)[18], std::u16string_view text)
{
    size_t length = 0;
    while (length < std::size(szVersion) && szVersion[length] != 0)
        ++length;
    return std::u16string_view(szVersion, length) == text;
}

bool IsVersion4Text(const char16_t (&szVersion)[18])
{
    return VersionTextIs(szVersion, kVersion4000Text) || VersionTextIs(szVersion, kVersion4001Text) ||
           VersionTextIs(szVersion, kVersion4002Text);
}

// The -1 cases are tested first, so a negative width with data type 7 gives -1, not 1. ReadRecord
// refuses both results, and its later steps rely on the height not being negative.
int ValidateParameters(const tagSPage& page)
{
    if (!IsVersion4Text(page.szVersion) || page.nPageDataType < 0 || page.rcPage.width < 0 || page.rcPage.height < 0)
        return -1;
    if (page.nPageDataType > 4 || page.nScan > 4)
        return 1;
    return 0;
}

// ReadValues chooses float storage by this list and the writer converts integers to floats by it,
// so a change here alters how existing files are understood.
bool IsFloatLineType(int nLineType)
{
    switch (nLineType) {
    case 1: case 5: case 9: case 10: case 11: case 13: case 18: case 19: case 21: case 22:
        return true;
    default:
        return false;
    }
}

// Reader and writer must agree on this answer: it decides whether two arrays follow the values,
// and with them where the next part of the record starts.
bool HasSpectralArrays(int nPageDataType, int nSource)
{
    return (nPageDataType == 1 || nPageDataType == 4) &&
           (nSource == 16 || nSource == 37 || nSource == 38 || nSource == 39);
}

// The page's own version text is not taken over. The writer afterwards replaces the data size, and
// for image pages the colour count, with what it really stores.
tagSWz3PageHeader MakeHeaderRecord(const tagSPage& page)
{
    tagSWz3PageHeader header;
    header.nHeaderLength = kHeaderLength;
    std::copy(kVersion4002Text.begin(), kVersion4002Text.end(), header.szVersion);
    header.nTextCount = kTextCount;
    header.nPageDataType = page.nPageDataType;
    header.nSource = page.nSource;
    header.nSubSource = page.nSubSource;
    header.nLineType = page.nLineType;
    header.rcPage = page.rcPage;
    header.nPageSourceType = page.nPageSourceType;
    header.nImageType = page.nImageType;
    header.nScan = page.nScan;
    header.nGroupId = page.nGroupId;
    header.nPageDataSize = page.nPageDataSize;
    header.nMinZValue = page.nMinZValue;
    header.nMaxZValue = page.nMaxZValue;
    header.fXScale = page.fXScale;
    header.fYScale = page.fYScale;
    header.fZScale = page.fZScale;
    header.fXYScale = page.fXYScale;
    header.fXOffset = page.fXOffset;
    header.fYOffset = page.fYOffset;
    header.fZOffset = page.fZOffset;
    header.fPeriod = page.fPeriod;
    header.fBias = page.fBias;
    header.fCurrent = page.fCurrent;
    header.fAngle = page.fAngle;
    header.PageId = page.PageId;
    header.nColorInfoCount = page.nColorInfoCount;
    header.nGridXSize = page.nGridXSize;
    header.nGridYSize = page.nGridYSize;
    return header;
}

tagSWz3PageHeader HeaderFromBytes(std::span<const uint8_t> body)
{
    // Start from a cleared record each time: nothing of an earlier record may show through.
    tagSWz3PageHeader header;
    const size_t end = WholeFieldEnd(body.size());
    if (end > 2)
        std::memcpy(reinterpret_cast<uint8_t*>(&header) + 2, body.data(), end - 2);
    // The struct's default is 0, but an absent colour count means one entry. Length 158 ends at
    // 160, below 164, and gives 1; length 162 reaches 164 and keeps the stored count, even 0.
    if (end < offsetof(tagSWz3PageHeader, nColorInfoCount) + sizeof(int32_t))
        header.nColorInfoCount = 1;
    header.nHeaderLength = static_cast<uint16_t>(body.size());
    return header;
}

void HeaderToPage(const tagSWz3PageHeader& header, tagSPage& page)
{
    std::copy(std::begin(header.szVersion), std::end(header.szVersion), page.szVersion);
    // The stored text count describes the record; the page always holds its nineteen texts.
    page.nStringCount = tagSPage::kStringCount;
    page.nPageDataType = header.nPageDataType;
    page.nSource = header.nSource;
    page.nSubSource = header.nSubSource;
    page.nLineType = header.nLineType;
    page.rcPage = header.rcPage;
    page.nPageSourceType = header.nPageSourceType;
    page.nImageType = header.nImageType;
    page.nScan = header.nScan;
    page.nGroupId = header.nGroupId;
    page.nPageDataSize = header.nPageDataSize;
    page.nMinZValue = header.nMinZValue;
    page.nMaxZValue = header.nMaxZValue;
    page.fXScale = header.fXScale;
    page.fYScale = header.fYScale;
    page.fZScale = header.fZScale;
    page.fXYScale = header.fXYScale;
    page.fXOffset = header.fXOffset;
    page.fYOffset = header.fYOffset;
    page.fZOffset = header.fZOffset;
    page.fPeriod = header.fPeriod;
    page.fBias = header.fBias;
    page.fCurrent = header.fCurrent;
    page.fAngle = header.fAngle;
    page.PageId = header.PageId;
    page.nColorInfoCount = header.nColorInfoCount;
    page.nGridXSize = header.nGridXSize;
    page.nGridYSize = header.nGridYSize;
}

SColorInfo ColorInfoFromBody(std::span<const uint8_t> body)
{
    SColorInfo info;
    const size_t whole = std::min<size_t>(body.size(), kColorBodySize) / 4 * 4;
    std::memcpy(reinterpret_cast<uint8_t*>(&info) + 4, body.data(), whole);
    info.nSize = SColorInfo::kSize;
    return info;
}

// The size field is part of this stored image, so both sides skip four bytes. A record of 30 bytes
// has 28 in whole fields and copies 24; one below 8 bytes leaves all defaults.
SColorInfo ColorInfoFromOldRecord(std::span<const uint8_t> record)
{
    SColorInfo info;
    const size_t whole = std::min<size_t>(record.size(), sizeof(SColorInfo)) / 4 * 4;
    if (whole > 4)
        std::memcpy(reinterpret_cast<uint8_t*>(&info) + 4, record.data() + 4, whole - 4);
    info.nSize = SColorInfo::kSize;
    return info;
}

std::optional<std::wstring> Wz4ConversionTarget(const std::wstring& strSource)
{
    const std::filesystem::path source = platform::FromStoredPath(strSource);
    if (source.empty() || !source.has_filename())
        return std::nullopt;
    std::filesystem::path target = source;
    target.replace_extension(".wz4");
    // Anything but a clean "not there" (a file, a link, a folder we cannot look into) keeps us off.
    std::error_code error;
    // symlink_status does not follow links, so a dangling link also counts as an existing name. A
    // source already ending in .wz4 equals its own target and is refused too.
    if (target == source || std::filesystem::symlink_status(target, error).type() != std::filesystem::file_type::not_found)
        return std::nullopt;
    return platform::ToStoredPath(target);
}

bool CopyLastWriteTime(const std::wstring& strSource, const std::wstring& strTarget)
{
    std::error_code error;
    const auto time = std::filesystem::last_write_time(platform::FromStoredPath(strSource), error);
    if (error)
        return false;
    std::filesystem::last_write_time(platform::FromStoredPath(strTarget), time, error);
    return !error;
}

}  // namespace qmv::wz3
