#pragma once
// The header of every data page (tagSPage) and of the earlier file generation (tagOldSPage).
// The fixed parts are stored byte for byte, so their layout is binary format.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/WinTypes.h"
#include "qmvfileformat/RectSize.h"

// Fixed part of the page header; its first 210 bytes open the serialised form.
struct tagSPageFixed {
    char16_t szVersion[18] = {};   // NUL-terminated, e.g. "QUiVexa 004.002 1"
    uint16_t nStringCount = 0;     // texts after the fixed part: 19
    uint16_t nPadding38 = 0;
    int32_t nPageDataType = 0;     // 0 image, 1 line, 2 histogram, 4 text, 6 sequential
    int32_t nSource = 0;
    int32_t nSubSource = 0;
    int32_t nLineType = 0;
    tagRECT_SIZE rcPage;
    int32_t nPageSourceType = 0;   // 0 = raw page
    int32_t nImageType = 0;
    int32_t nPageDataSize = 0;     // bytes of the values, 4 per value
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
    float fAngle = 0.0f;           // degrees
    int32_t nScan = 0;             // bit 0 line direction; 2 and above scan along y
    int32_t nGroupId = 0;
    GUID PageId;
    int32_t nPageHeaderSize = 0;   // fixed page header of version-4 files: 170
    int32_t nColorInfoCount = 0;
    int32_t nGridXSize = 0;
    int32_t nGridYSize = 0;
    int32_t nSpare = 0;
    int32_t nFileId = 0;
    float fMaskArea = 0.0f;
    uint8_t bBackUp = 0;
    uint8_t nPadding189[3] = {};
    int32_t bNewPage = 0;
    int32_t bModified = 0;
    int32_t nPageNum = 0;
    int32_t nMinorVersion = 0;
    uint8_t b32BitData = 0;        // 1 = the values are 32-bit
    uint8_t nPadding209 = 0;
};
static_assert(std::is_standard_layout_v<tagSPageFixed> && std::is_trivially_copyable_v<tagSPageFixed>);
static_assert(offsetof(tagSPageFixed, nStringCount) == 36);
static_assert(offsetof(tagSPageFixed, nPageDataType) == 40);
static_assert(offsetof(tagSPageFixed, nSource) == 44);
static_assert(offsetof(tagSPageFixed, nSubSource) == 48);
static_assert(offsetof(tagSPageFixed, nLineType) == 52);
static_assert(offsetof(tagSPageFixed, rcPage) == 56);
static_assert(offsetof(tagSPageFixed, nPageSourceType) == 72);
static_assert(offsetof(tagSPageFixed, nImageType) == 76);
static_assert(offsetof(tagSPageFixed, nPageDataSize) == 80);
static_assert(offsetof(tagSPageFixed, nMinZValue) == 84);
static_assert(offsetof(tagSPageFixed, nMaxZValue) == 88);
static_assert(offsetof(tagSPageFixed, fXScale) == 92);
static_assert(offsetof(tagSPageFixed, fYScale) == 96);
static_assert(offsetof(tagSPageFixed, fZScale) == 100);
static_assert(offsetof(tagSPageFixed, fXYScale) == 104);
static_assert(offsetof(tagSPageFixed, fXOffset) == 108);
static_assert(offsetof(tagSPageFixed, fYOffset) == 112);
static_assert(offsetof(tagSPageFixed, fZOffset) == 116);
static_assert(offsetof(tagSPageFixed, fPeriod) == 120);
static_assert(offsetof(tagSPageFixed, fBias) == 124);
static_assert(offsetof(tagSPageFixed, fCurrent) == 128);
static_assert(offsetof(tagSPageFixed, fAngle) == 132);
static_assert(offsetof(tagSPageFixed, nScan) == 136);
static_assert(offsetof(tagSPageFixed, nGroupId) == 140);
static_assert(offsetof(tagSPageFixed, PageId) == 144);
static_assert(offsetof(tagSPageFixed, nPageHeaderSize) == 160);
static_assert(offsetof(tagSPageFixed, nColorInfoCount) == 164);
static_assert(offsetof(tagSPageFixed, nGridXSize) == 168);
static_assert(offsetof(tagSPageFixed, nGridYSize) == 172);
static_assert(offsetof(tagSPageFixed, nSpare) == 176);
static_assert(offsetof(tagSPageFixed, nFileId) == 180);
static_assert(offsetof(tagSPageFixed, fMaskArea) == 184);
static_assert(offsetof(tagSPageFixed, bBackUp) == 188);
static_assert(offsetof(tagSPageFixed, bNewPage) == 192);
static_assert(offsetof(tagSPageFixed, bModified) == 196);
static_assert(offsetof(tagSPageFixed, nPageNum) == 200);
static_assert(offsetof(tagSPageFixed, nMinorVersion) == 204);
static_assert(offsetof(tagSPageFixed, b32BitData) == 208);
static_assert(offsetof(tagSPageFixed, nPadding209) + 1 == 210);

// Header of a data page: scales, offsets and units of its axes, size and data type, identity,
// bookkeeping flags and nineteen texts. Numeric fields start at zero; a new page sets its defaults.
struct tagSPage : tagSPageFixed {
    static constexpr int kStringCount = 19;

    static constexpr int GetFixedSize() { return 210; }
    // Serialised size: the fixed part, each text as a 32-bit count and its units, padded to 4.
    int GetSize() const;
    // Serialised form, GetSize() bytes; the padding at the end is zero.
    std::vector<uint8_t> GetData() const;
    // Reads a serialised form. A text of length 0 leaves the record's text as it was.
    // Returns the bytes read, with the padding that is there; 0, with the record unchanged, when
    // the fixed part or a text runs past the bytes.
    int SetData(std::span<const uint8_t> data);

    // The nineteen texts in serialised order.
    template <typename Self>
    static auto TextsOf(Self& page)
    {
        return std::array{&page.strLabel, &page.strSystemText, &page.strSessionText, &page.strUserText,
                          &page.strPath, &page.strDate, &page.strTime, &page.strXUnits, &page.strYUnits,
                          &page.strZUnits, &page.strXLabel, &page.strYLabel, &page.strStatusChannelText,
                          &page.strCompletedLineCount, &page.strOverSamplingCount, &page.strSlicedVoltage,
                          &page.strVintorStatus, &page.strSetpointUnits, &page.strCHDriveValues};
    }

    std::wstring strLabel;
    std::wstring strSystemText;
    std::wstring strSessionText;
    std::wstring strUserText;
    std::wstring strPath;
    std::wstring strDate;
    std::wstring strTime;
    std::wstring strXUnits;
    std::wstring strYUnits;
    std::wstring strZUnits;
    std::wstring strXLabel;
    std::wstring strYLabel;
    std::wstring strStatusChannelText;
    std::wstring strCompletedLineCount;   // decimal text
    std::wstring strOverSamplingCount;    // decimal text
    std::wstring strSlicedVoltage;
    std::wstring strVintorStatus;         // the controller's status text
    std::wstring strSetpointUnits;
    std::wstring strCHDriveValues;
};

// Fixed part of the earlier page header, as WZ3 and version-4 files store it.
struct tagOldSPageFixed {
    uint16_t nHeaderSize = 0;        // bytes of the stored header
    char16_t szVersion[18] = {};
    uint16_t nStringCount = 0;
    int32_t nPageDataType = 0;
    int32_t nSource = 0;
    int32_t nSubSource = 0;
    int32_t nLineType = 0;
    tagRECT_SIZE rcPage;
    int32_t nPageSourceType = 0;
    int32_t nImageType = 0;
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
    int32_t nScan = 0;
    int32_t nGroupId = 0;
    GUID PageId;
    int32_t nOldValue160 = 0;        // not carried into the current header
    float fOldValue164 = 0.0f;
    int32_t nOldValues168[4] = {};
};
static_assert(std::is_standard_layout_v<tagOldSPageFixed> && std::is_trivially_copyable_v<tagOldSPageFixed>);
static_assert(sizeof(tagOldSPageFixed) == 184);
static_assert(offsetof(tagOldSPageFixed, szVersion) == 2);
static_assert(offsetof(tagOldSPageFixed, nStringCount) == 38);
static_assert(offsetof(tagOldSPageFixed, nPageDataType) == 40);
static_assert(offsetof(tagOldSPageFixed, rcPage) == 56);
static_assert(offsetof(tagOldSPageFixed, nMaxZValue) == 88);
static_assert(offsetof(tagOldSPageFixed, fXScale) == 92);
static_assert(offsetof(tagOldSPageFixed, fAngle) == 132);
static_assert(offsetof(tagOldSPageFixed, nScan) == 136);
static_assert(offsetof(tagOldSPageFixed, nGroupId) == 140);
static_assert(offsetof(tagOldSPageFixed, PageId) == 144);
static_assert(offsetof(tagOldSPageFixed, nOldValue160) == 160);
static_assert(offsetof(tagOldSPageFixed, fOldValue164) == 164);
static_assert(offsetof(tagOldSPageFixed, nOldValues168) == 168);

// The earlier page header: its fixed part and the first twelve texts of tagSPage.
struct tagOldSPage : tagOldSPageFixed {
    static constexpr int kStringCount = 12;

    std::wstring strLabel;
    std::wstring strSystemText;
    std::wstring strSessionText;
    std::wstring strUserText;
    std::wstring strPath;
    std::wstring strDate;
    std::wstring strTime;
    std::wstring strXUnits;
    std::wstring strYUnits;
    std::wstring strZUnits;
    std::wstring strXLabel;
    std::wstring strYLabel;
};
