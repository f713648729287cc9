#pragma once
// Byte layout of WZ4 data files: fixed headers at the start, every other block reached through
// object entries (type, offset, size) held in object lists. The records below are stored byte
// for byte, little-endian; in the file the file header is preceded by its 16-bit size (56).

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "platform/WinTypes.h"
#include "qmvfileformat/KyvObject.h"
#include "qmvfileformat/RectSize.h"

namespace qmv::wz4 {

// Object types; the same numbering in every object list of the file.
enum ObjectType : int32_t {
    kObjEmpty = 0,
    kObjPageIndexHeader = 1,
    kObjPageIndexArray = 2,
    kObjPageHeader = 3,           // also the sequential-data header of a sequential page
    kObjPageData = 4,
    kObjImageDriftHeader = 5,
    kObjImageDrift = 6,
    kObjSpecDriftHeader = 7,
    kObjSpecDrift = 8,
    kObjColorInfo = 9,
    kObjPageText = 10,
    kObjTipTrackHeader = 11,
    kObjTipTrack = 12,
    kObjPrm = 13,
    kObjThumbnail = 14,
    kObjPrmHeader = 15,
    kObjThumbnailHeader = 16,
    kObjApiInfo = 17,
    kObjHistoryInfo = 18,
    kObjPiezoSensitivity = 19,
    kObjFrequencySweep = 20,
    kObjScanProcessor = 21,
    kObjPll = 22,
    kObjDrive1 = 23,
    kObjDrive2 = 24,
    kObjLockin0 = 25,
    kObjLockin1 = 26,
    kObjZPI = 27,
    kObjKPI = 28,
    kObjAuxPI = 29,
    kObjLowPassFilter0 = 30,
    kObjLowPassFilter1 = 31,
    kObjTypeCount = 32,
};

inline constexpr std::u16string_view kSignature = u"QUiVexa 005.004 1";
inline constexpr int kSignatureUnits = 18;            // with its terminating zero
inline constexpr int kMinorVersion = 5;

inline constexpr int kObjectEntrySize = 12;
inline constexpr int kFileHeaderStoredSize = 56;      // the 16-bit value at offset 0
inline constexpr int kFileHeaderObjectCount = 3;
inline constexpr int kFileHeaderObjectsOffset = 58;   // in the file
inline constexpr int kPageIndexHeaderOffset = 94;
inline constexpr int kPageIndexHeaderFixedSize = 16;
inline constexpr int kPageIndexArrayOffset = 122;
inline constexpr int kPageIndexEntryFixedSize = 32;
inline constexpr int kPageIndexEntryObjectCount = 4;
inline constexpr int kPageIndexEntrySize = 80;
inline constexpr int kPageIndexBlock = 64;            // the index area grows in blocks of entries
inline constexpr int kPageHeaderFixedSize = 180;
inline constexpr int kPageHeaderObjectCount = 23;
inline constexpr int kPageHeaderSize = 456;
inline constexpr int kPageStringCount = 19;
inline constexpr int kSeqHeaderFixedSize = 24;
inline constexpr int kSeqHeaderObjectCount = 3;
inline constexpr int kSeqHeaderSize = 60;
inline constexpr int kSeqColumnRecordSize = 4;
inline constexpr int kSeqColumnTextCount = 2;
inline constexpr int kPrmHeaderSize = 12;
inline constexpr int kThumbnailHeaderSize = 12;
inline constexpr int kColorInfoSize = 76;
inline constexpr int kImageDriftHeaderSize = 12;
inline constexpr int kDriftRecordSize = 28;
inline constexpr int kTipTrackRecordSize = 16;

// Size field that the writers store with each object type (the fixed part for records with texts).
inline constexpr std::array<int32_t, kObjTypeCount> kObjectSizes = {
    0, 16, 32, 180, 0, 12, 28, 16, 28, 76, 0, 36, 16, 0, 0, 12,
    12, 48, 4, 68, 52, 20, 112, 40, 40, 32, 32, 44, 44, 44, 4, 4,
};

// Slot of each type in the object list it belongs to; -1 where it does not belong.
inline constexpr int FileHeaderSlot(int32_t type)
{
    switch (type) {
    case kObjPageIndexHeader: return 0;
    case kObjPrm: return 1;
    case kObjPrmHeader: return 2;
    default: return -1;
    }
}
inline constexpr int PageIndexHeaderSlot(int32_t type) { return type == kObjPageIndexArray ? 0 : -1; }
inline constexpr int PageIndexEntrySlot(int32_t type)
{
    switch (type) {
    case kObjPageHeader: return 0;
    case kObjPageData: return 1;
    case kObjThumbnail: return 2;
    case kObjThumbnailHeader: return 3;
    default: return -1;
    }
}
inline constexpr int PageHeaderSlot(int32_t type)
{
    switch (type) {
    case kObjPageText: return 0;
    case kObjImageDriftHeader: return 1;
    case kObjImageDrift: return 2;
    case kObjSpecDriftHeader: return 3;
    case kObjSpecDrift: return 4;
    case kObjColorInfo: return 5;
    case kObjTipTrackHeader: return 6;
    case kObjTipTrack: return 7;
    case kObjApiInfo: return 8;
    case kObjHistoryInfo: return 9;
    case kObjPiezoSensitivity: return 10;
    case kObjFrequencySweep: return 11;
    default: return type >= kObjScanProcessor && type <= kObjLowPassFilter1 ? 12 + (type - kObjScanProcessor) : -1;
    }
}
inline constexpr int SeqHeaderSlot(int32_t type)
{
    switch (type) {
    case kObjImageDriftHeader: return 0;
    case kObjSpecDriftHeader: return 1;
    case kObjTipTrackHeader: return 2;
    default: return -1;
    }
}
static_assert(PageHeaderSlot(kObjLowPassFilter1) == 22 && PageHeaderSlot(kObjScanProcessor) == 12);

// Pages of these data types carry spectroscopy drift blocks when their source is one of these.
inline constexpr bool IsSpectroscopyPage(int32_t dataType, int32_t source)
{
    return (dataType == 1 || dataType == 4) && (source == 16 || source == 37 || source == 38 || source == 39);
}

// Line types whose values are stored as single-precision floats.
inline constexpr bool IsFloatLineType(int32_t lineType)
{
    switch (lineType) {
    case 1: case 2: case 5: case 9: case 10: case 11: case 13: case 18: case 19: case 21: case 22:
        return true;
    default:
        return false;
    }
}

// Entries of the reserved index area for a number of pages: rounded up to a multiple of 64.
inline constexpr int64_t ReservedIndexEntries(int64_t pages)
{
    return pages <= 0 ? 0 : (pages + kPageIndexBlock - 1) / kPageIndexBlock * kPageIndexBlock;
}
// Where the first page body begins.
inline constexpr int64_t FirstPageOffset(int64_t pages)
{
    return kPageIndexArrayOffset + int64_t{kPageIndexEntrySize} * ReservedIndexEntries(pages);
}
static_assert(FirstPageOffset(0) == 122 && FirstPageOffset(1) == 5242 && FirstPageOffset(64) == 5242 &&
              FirstPageOffset(65) == 10362);

}  // namespace qmv::wz4

// File header as held in memory: the 56 bytes after the stored size, then its three objects.
struct tagSKyvFileHeader {
    tagSKyvFileHeader()
    {
        for (std::size_t i = 0; i < qmv::wz4::kSignature.size(); ++i)
            szSignature[i] = qmv::wz4::kSignature[i];
    }

    char16_t szSignature[18] = {};   // zero-terminated
    int32_t nPageCount = 0;     // entries of the page index
    int32_t nObjectCount = 3;
    int32_t nObjectSize = 12;   // size of one object entry in every object list of the file
    int32_t nReserved1 = 0;
    int32_t nReserved2 = 0;
    tagSKyvObject sObjects[3];  // page index header, parameter block, parameter-block header
};
static_assert(std::is_trivially_copyable_v<tagSKyvFileHeader>);
static_assert(offsetof(tagSKyvFileHeader, nPageCount) == 36);
static_assert(offsetof(tagSKyvFileHeader, nObjectCount) == 40);
static_assert(offsetof(tagSKyvFileHeader, nObjectSize) == 44);
static_assert(offsetof(tagSKyvFileHeader, nReserved2) == 52);
static_assert(offsetof(tagSKyvFileHeader, sObjects) == 56);
static_assert(sizeof(tagSKyvFileHeader) == 92);
static_assert(2 + offsetof(tagSKyvFileHeader, sObjects) == qmv::wz4::kFileHeaderObjectsOffset);
static_assert(2 + sizeof(tagSKyvFileHeader) == qmv::wz4::kPageIndexHeaderOffset);

// Page index header, at file-header slot 0.
struct tagSKyvPageIndexHeader {
    int32_t nPageCount = 0;
    int32_t nObjectCount = 1;
    int32_t nReserved1 = 0;
    int32_t nReserved2 = 0;
    tagSKyvObject sObjects[1];  // the page index array
};
static_assert(std::is_trivially_copyable_v<tagSKyvPageIndexHeader>);
static_assert(offsetof(tagSKyvPageIndexHeader, nObjectCount) == 4);
static_assert(offsetof(tagSKyvPageIndexHeader, sObjects) == 16);
static_assert(sizeof(tagSKyvPageIndexHeader) == 28);
static_assert(qmv::wz4::kPageIndexHeaderOffset + sizeof(tagSKyvPageIndexHeader) == qmv::wz4::kPageIndexArrayOffset);

// One entry of the page index array.
struct tagSKyvPageIndex {
    GUID PageId;
    int32_t nPageDataType = 0;
    int32_t nPageSourceType = 0;   // 0 = raw page
    int32_t nObjectCount = 4;
    int32_t nMinorVersion = 5;
    tagSKyvObject sObjects[4];     // page header, values, thumbnail, thumbnail header
};
static_assert(std::is_trivially_copyable_v<tagSKyvPageIndex>);
static_assert(offsetof(tagSKyvPageIndex, nPageDataType) == 16);
static_assert(offsetof(tagSKyvPageIndex, nPageSourceType) == 20);
static_assert(offsetof(tagSKyvPageIndex, nObjectCount) == 24);
static_assert(offsetof(tagSKyvPageIndex, nMinorVersion) == 28);
static_assert(offsetof(tagSKyvPageIndex, sObjects) == 32);
static_assert(sizeof(tagSKyvPageIndex) == qmv::wz4::kPageIndexEntrySize);

// Page header: the stored fields of a page's tagSPage and its 23-entry object list.
struct tagSKyvPageHeader {
    uint16_t nPageHeaderSize = 0;   // low 16 bits; read back sign-extended
    uint16_t nStringCount = 0;      // texts after the object list
    int32_t nSource = 0;
    int32_t nSubSource = 0;
    int32_t nLineType = 0;
    tagRECT_SIZE rcPage;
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
    int32_t nColorInfoCount = 0;
    int32_t nGridXSize = 0;
    int32_t nGridYSize = 0;
    int32_t nObjectCount = 0;
    uint8_t b32BitData = 0;
    uint8_t nReserved[63] = {};
    tagSKyvObject sObjects[23];
};
static_assert(std::is_trivially_copyable_v<tagSKyvPageHeader>);
static_assert(offsetof(tagSKyvPageHeader, nStringCount) == 2);
static_assert(offsetof(tagSKyvPageHeader, nSource) == 4);
static_assert(offsetof(tagSKyvPageHeader, nSubSource) == 8);
static_assert(offsetof(tagSKyvPageHeader, nLineType) == 12);
static_assert(offsetof(tagSKyvPageHeader, rcPage) == 16);
static_assert(offsetof(tagSKyvPageHeader, nImageType) == 32);
static_assert(offsetof(tagSKyvPageHeader, nScan) == 36);
static_assert(offsetof(tagSKyvPageHeader, nGroupId) == 40);
static_assert(offsetof(tagSKyvPageHeader, nPageDataSize) == 44);
static_assert(offsetof(tagSKyvPageHeader, nMinZValue) == 48);
static_assert(offsetof(tagSKyvPageHeader, nMaxZValue) == 52);
static_assert(offsetof(tagSKyvPageHeader, fXScale) == 56);
static_assert(offsetof(tagSKyvPageHeader, fAngle) == 96);
static_assert(offsetof(tagSKyvPageHeader, nColorInfoCount) == 100);
static_assert(offsetof(tagSKyvPageHeader, nGridXSize) == 104);
static_assert(offsetof(tagSKyvPageHeader, nGridYSize) == 108);
static_assert(offsetof(tagSKyvPageHeader, nObjectCount) == 112);
static_assert(offsetof(tagSKyvPageHeader, b32BitData) == 116);
static_assert(offsetof(tagSKyvPageHeader, sObjects) == qmv::wz4::kPageHeaderFixedSize);
static_assert(sizeof(tagSKyvPageHeader) == qmv::wz4::kPageHeaderSize);

// Header of the parameter block, at file-header slot 2; the stored block follows it.
struct tagSPRMHeader {
    int32_t nCompression = 0;   // 0 stored as is, 1 zlib compress format
    int32_t nOriginalSize = 0;
    int32_t nStoredSize = 0;
};
static_assert(std::is_trivially_copyable_v<tagSPRMHeader>);
static_assert(offsetof(tagSPRMHeader, nOriginalSize) == 4 && offsetof(tagSPRMHeader, nStoredSize) == 8);
static_assert(sizeof(tagSPRMHeader) == qmv::wz4::kPrmHeaderSize);
