#pragma once
// Byte layout of WZ3 data files (page-record layouts 004.000, 004.001 and 004.002) and the probe
// that tells every data-file generation apart by the first bytes of a file. A WZ3 file has no file
// header: it is a sequence of page records running to the end of the file, little-endian, packed.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/WinTypes.h"
#include "qmvfileformat/ColorRecords.h"
#include "qmvfileformat/RectSize.h"
#include "qmvfileformat/SPage.h"

namespace qmv::wz3 {

// Version codes of the probe; 3 is not used.
enum FileVersion : int {
    kVersionUnknown = 1,
    kVersionWz2 = 2,
    kVersion4000 = 4,     // page-record layout 004.000
    kVersion4001 = 5,     // 004.001 and 004.002
    kVersionWz4 = 6,
};

inline constexpr int kProbeSize = 38;
inline constexpr std::string_view kWz2Signature = "QUiVexa 3.1 ";
inline constexpr std::u16string_view kVersion4000Text = u"QUiVexa 004.000 1";
inline constexpr std::u16string_view kVersion4001Text = u"QUiVexa 004.001 1";
inline constexpr std::u16string_view kVersion4002Text = u"QUiVexa 004.002 1";
inline constexpr int kVersionUnits = 18;

inline constexpr int kHeaderLength = 170;          // header bytes after the length field, as written
inline constexpr int kShortHeaderLength = 158;     // the short form ends after the page id
inline constexpr int kHeaderBufferSize = 172;      // longest header a reader accepts
inline constexpr int kOldHeaderMaxSize = 184;      // 004.000: the whole header, its length included
inline constexpr int kTextCount = 15;              // texts of tagSPage that the record stores
inline constexpr int kMaxTextUnits = 16383;        // the byte size of a text must fit an int16
inline constexpr int kColorBodySize = 72;          // SColorInfo without its leading size field
inline constexpr int kColorBodyShort = 32;         // colours, direction and number of colours
inline constexpr int kColorBodyWithBounds = 40;    // as the short body plus the two bounds
inline constexpr int kColorBufferSize = 74;
inline constexpr int kOldColorRecordMaxSize = 76;  // 004.000: a whole SColorInfo image

// Page-record header of layouts 004.001 and 004.002. Unlike tagSPage it keeps the scan mode and
// the group id between the image type and the data size.
struct tagSWz3PageHeader {
    uint16_t nHeaderLength = 0;      // bytes that follow this field
    char16_t szVersion[18] = {};     // NUL-padded
    int16_t nTextCount = 0;          // texts that follow the header
    int32_t nPageDataType = 0;
    int32_t nSource = 0;
    int32_t nSubSource = 0;
    int32_t nLineType = 0;
    tagRECT_SIZE rcPage;
    int32_t nPageSourceType = 0;
    int32_t nImageType = 0;
    int32_t nScan = 0;
    int32_t nGroupId = 0;
    int32_t nPageDataSize = 0;
    int32_t nMinZValue = 0;
    int32_t nMaxZValue = 0;
    float fXScale = 0.0f;
    float fYScale = 0.0f;
    float fZScale = 0.0f;
    float fXYScale = 0.0f;
    float fXOffset = 0.0f;
    float fYOffset = 0.0f;
    float fZOffset = 0.0f;
    float fPeriod = 0.0f;
    float fBias = 0.0f;
    float fCurrent = 0.0f;
    float fAngle = 0.0f;
    GUID PageId;
    int32_t nColorInfoCount = 0;     // absent in the short form (taken as 1)
    int32_t nGridXSize = 0;          // absent in the short form (taken as 0)
    int32_t nGridYSize = 0;
};
static_assert(std::is_standard_layout_v<tagSWz3PageHeader> && std::is_trivially_copyable_v<tagSWz3PageHeader>);
static_assert(offsetof(tagSWz3PageHeader, szVersion) == 2);
static_assert(offsetof(tagSWz3PageHeader, nTextCount) == 38);
static_assert(offsetof(tagSWz3PageHeader, nPageDataType) == 40);
static_assert(offsetof(tagSWz3PageHeader, nSource) == 44);
static_assert(offsetof(tagSWz3PageHeader, nSubSource) == 48);
static_assert(offsetof(tagSWz3PageHeader, nLineType) == 52);
static_assert(offsetof(tagSWz3PageHeader, rcPage) == 56);
static_assert(offsetof(tagSWz3PageHeader, nPageSourceType) == 72);
static_assert(offsetof(tagSWz3PageHeader, nImageType) == 76);
static_assert(offsetof(tagSWz3PageHeader, nScan) == 80);
static_assert(offsetof(tagSWz3PageHeader, nGroupId) == 84);
static_assert(offsetof(tagSWz3PageHeader, nPageDataSize) == 88);
static_assert(offsetof(tagSWz3PageHeader, nMinZValue) == 92);
static_assert(offsetof(tagSWz3PageHeader, nMaxZValue) == 96);
static_assert(offsetof(tagSWz3PageHeader, fXScale) == 100);
static_assert(offsetof(tagSWz3PageHeader, fAngle) == 140);
static_assert(offsetof(tagSWz3PageHeader, PageId) == 144);
static_assert(offsetof(tagSWz3PageHeader, nColorInfoCount) == 160);
static_assert(offsetof(tagSWz3PageHeader, nGridXSize) == 164);
static_assert(offsetof(tagSWz3PageHeader, nGridYSize) == 168);
static_assert(sizeof(tagSWz3PageHeader) == 2 + kHeaderLength);
static_assert(offsetof(tagSWz3PageHeader, nColorInfoCount) == 2 + kShortHeaderLength);
static_assert(sizeof(tagOldSPageFixed) == kOldHeaderMaxSize);
static_assert(sizeof(SColorInfo) == 4 + kColorBodySize);

// The version code of a file from its first kProbeSize bytes; fewer bytes count as followed by zeros.
int ProbeFileVersion(std::span<const uint8_t> firstBytes);
// Reads the probe from the start of an open file and puts the position back to the start;
// kVersionUnknown when the descriptor is not open or cannot be read.
int ReadFileVersion(int fd);

// True when the version text (up to 18 units, NUL-terminated) names one of the three layouts.
bool IsVersion4Text(const char16_t (&szVersion)[18]);
bool VersionTextIs(const char16_t (&szVersion)[18], std::u16string_view text);
// -1: not a version-4 text, or a negative data type, width or height; 1: data type or scan above 4;
// 0: acceptable.
int ValidateParameters(const tagSPage& page);

// Line pages of these line types hold 32-bit floats instead of integers.
bool IsFloatLineType(int nLineType);
// Line and text pages of the spectral sources carry x and y arrays, one float per spectrum.
bool HasSpectralArrays(int nPageDataType, int nSource);

// The 004.001/004.002 header as a writer lays it out: length 170, version 004.002, 15 texts.
tagSWz3PageHeader MakeHeaderRecord(const tagSPage& page);
// The header fields from `length` stored header bytes (those after the length field). Fields that
// the bytes do not hold wholly take their defaults: 1 colour entry, everything else 0.
tagSWz3PageHeader HeaderFromBytes(std::span<const uint8_t> body);
// Moves a 004.001/004.002 header into a cleared page header.
void HeaderToPage(const tagSWz3PageHeader& header, tagSPage& page);

// Colour entry from a stored body of L bytes (32 to 72): fields the body does not hold take the
// defaults of SColorInfo.
SColorInfo ColorInfoFromBody(std::span<const uint8_t> body);
// A 004.000 colour record: the bytes of a 76-byte SColorInfo image, its length field included.
SColorInfo ColorInfoFromOldRecord(std::span<const uint8_t> record);

// Where a 004.000 file that was read completely is converted to: beside it, with the extension
// ".wz4". nullopt when that name is the source itself or names a file that exists already: the
// conversion never replaces a file, the existing one is kept.
std::optional<std::wstring> Wz4ConversionTarget(const std::wstring& strSource);
// Gives the target the source's last-write time, so a converted file keeps the date of its data.
bool CopyLastWriteTime(const std::wstring& strSource, const std::wstring& strTarget);

}  // namespace qmv::wz3
