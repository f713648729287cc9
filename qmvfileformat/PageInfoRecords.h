#pragma once
// Records that describe a page itself: API image information, history location, drift and
// tip-track data of sequential pages, point lists, slice information and small value records.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/WinTypes.h"
#include "qmvfileformat/KyvObject.h"
#include "qmvfileformat/TextRecord.h"

// API image: an image recorded while a DAC output was swept line by line.
struct tagSAPIInfoFixed {
    float fSweepA = 0.0f;          // sweep end values
    float fSweepB = 0.0f;
    float fGain = 1.0f;
    float fOffset = 0.0f;
    int32_t nNoVoltageScale = 0;   // non-zero suppresses the voltage scale
    int32_t nSweepMode = 0;        // 0 rising, 1 falling, 2 rising then falling, 3 falling then rising
    int32_t nLineAverage = 0;      // line-averaging exponent
    int32_t nDacSelect1 = 0;
    int32_t nDacSelect2 = 0;
    int32_t nValue36 = 0;
    int32_t nValue40 = 0;
    int32_t nStringCount = 0;      // the image page sets 1 when it fills the record
};
static_assert(offsetof(tagSAPIInfoFixed, fGain) == 8);
static_assert(offsetof(tagSAPIInfoFixed, fOffset) == 12);
static_assert(offsetof(tagSAPIInfoFixed, nNoVoltageScale) == 16);
static_assert(offsetof(tagSAPIInfoFixed, nSweepMode) == 20);
static_assert(offsetof(tagSAPIInfoFixed, nValue40) == 40);
static_assert(offsetof(tagSAPIInfoFixed, nStringCount) == 44);
static_assert(sizeof(tagSAPIInfoFixed) == 48);

struct tagSAPIInfo : tagSAPIInfoFixed, TTextRecord<tagSAPIInfo> {
    using Fixed = tagSAPIInfoFixed;
    static constexpr int GetStructSize() { return 48; }
    template <typename Self>
    static auto TextsOf(Self& r) { return std::array{&r.strUnit}; }

    std::wstring strUnit;
};

// Where the history recording of a page lies.
struct tagSHistoryInfoFixed {
    int32_t nStringCount = 2;
};
static_assert(sizeof(tagSHistoryInfoFixed) == 4);

struct tagSHistoryInfo : tagSHistoryInfoFixed, TTextRecord<tagSHistoryInfo> {
    using Fixed = tagSHistoryInfoFixed;
    static constexpr int GetStructSize() { return 4; }
    // Size with both texts in their fixed 260-character form, the block ring-buffer files reserve.
    static constexpr int GetFixedSize() { return 4 + 2 * (2 + 520); }
    template <typename Self>
    static auto TextsOf(Self& r) { return std::array{&r.strHistoryPath, &r.strPixelToTimeFile}; }

    std::wstring strHistoryPath;
    std::wstring strPixelToTimeFile;
};
static_assert(tagSHistoryInfo::GetFixedSize() == 1048);

// One column of sequential data.
struct tagSXDataInfoFixed {
    float fFactor = 1.0f;
};
static_assert(sizeof(tagSXDataInfoFixed) == 4);

struct tagSXDataInfo : tagSXDataInfoFixed, TTextRecord<tagSXDataInfo> {
    using Fixed = tagSXDataInfoFixed;
    static constexpr int GetStructSize() { return 4; }
    static constexpr int GetStringCount() { return 2; }
    template <typename Self>
    static auto TextsOf(Self& r) { return std::array{&r.strName, &r.strUnit}; }

    void Copy(const tagSXDataInfo& source);

    std::wstring strName;
    std::wstring strUnit;

    friend bool operator==(const tagSXDataInfo& a, const tagSXDataInfo& b)
    {
        return a.fFactor == b.fFactor && a.strName == b.strName && a.strUnit == b.strUnit;
    }
};

// Fixed part of the header of a sequential page.
struct tagSSequentialDataHeaderFixed {
    int32_t nDataType = 0;           // 1 spectroscopy drift, 2 image drift, 3 tip track
    int32_t nEntryCount = 0;         // records
    int32_t nColumnCount = 0;        // mirrors the column array; change it through SetColumnCount
    int32_t nObjectCount = 3;
    int32_t nColumnRecordSize = 4;   // fixed part of a column record
    int32_t nColumnTextCount = 2;    // texts of a column record
    tagSKyvObject sObjects[3];       // image drift, spectroscopy drift and tip-track headers
};
static_assert(offsetof(tagSSequentialDataHeaderFixed, nColumnCount) == 8);
static_assert(offsetof(tagSSequentialDataHeaderFixed, nObjectCount) == 12);
static_assert(offsetof(tagSSequentialDataHeaderFixed, nColumnRecordSize) == 16);
static_assert(offsetof(tagSSequentialDataHeaderFixed, nColumnTextCount) == 20);
static_assert(offsetof(tagSSequentialDataHeaderFixed, sObjects) == 24);
static_assert(sizeof(tagSSequentialDataHeaderFixed) == 60);
static_assert(std::is_trivially_copyable_v<tagSSequentialDataHeaderFixed>);

// Header of a sequential page (drift and tip-track logs) with its columns. Every operation keeps
// nColumnCount equal to the number of columns held; copies are deep.
struct tagSSequentialDataHeader : tagSSequentialDataHeaderFixed {
    static constexpr int kFixedSize = 60;

    tagSSequentialDataHeader() = default;
    tagSSequentialDataHeader(const tagSSequentialDataHeader& source);
    tagSSequentialDataHeader& operator=(const tagSSequentialDataHeader& source);

    // Takes kind, counts, the object entries and the columns of the source.
    void Copy(const tagSSequentialDataHeader& source);
    // 60, plus for each column its factor and both texts with their counts.
    int GetSize() const;
    // The 60 fixed bytes followed by the column records (factor, name, unit); GetSize() bytes.
    std::vector<uint8_t> GetData() const;
    // Reads the form GetData writes. Returns the bytes read; 0, with the header unchanged, when
    // the column count is negative or the fixed part or a column runs past the bytes.
    int SetData(std::span<const uint8_t> data);

    void InitImageDriftParams();
    void InitSpecDriftParams();
    void InitTipTrackParams();

    // Columns, all with factor 1.0 and empty texts when added; a negative count gives none.
    void SetColumnCount(int count);
    int GetColumnCount() const { return static_cast<int>(m_columns.size()); }
    tagSXDataInfo* GetColumn(int index);   // null outside the columns
    const tagSXDataInfo* GetColumn(int index) const;

private:
    struct Column {
        const wchar_t* name;
        const wchar_t* unit;
    };
    void SetColumns(int kind, int count, std::span<const Column> named);

    std::vector<tagSXDataInfo> m_columns;
};

// Tip-track header of an image page.
struct tagSTipTrackInfoHeaderFixed {
    int32_t nValue0 = 0;
    int32_t nValue4 = 0;
    float fValues[5] = {};
    int32_t nStringCount = 1;
    int32_t nEntryCount = 0;       // tip-track records that follow
};
static_assert(offsetof(tagSTipTrackInfoHeaderFixed, fValues) == 8);
static_assert(offsetof(tagSTipTrackInfoHeaderFixed, nStringCount) == 28);
static_assert(offsetof(tagSTipTrackInfoHeaderFixed, nEntryCount) == 32);
static_assert(sizeof(tagSTipTrackInfoHeaderFixed) == 36);

struct tagSTipTrackInfoHeader : tagSTipTrackInfoHeaderFixed, TTextRecord<tagSTipTrackInfoHeader> {
    using Fixed = tagSTipTrackInfoHeaderFixed;
    static constexpr int GetStructSize() { return 36; }
    template <typename Self>
    static auto TextsOf(Self& r) { return std::array{&r.strText}; }

    std::wstring strText;
};

// One tip-track entry.
struct tagSTipTrackInfo {
    float fValues[4] = {};

    friend bool operator==(const tagSTipTrackInfo&, const tagSTipTrackInfo&) = default;
};
static_assert(sizeof(tagSTipTrackInfo) == 16);

// Drift header of a spectroscopy page.
struct tagSSpecDriftHeaderFixed {
    int32_t nValue0 = 0;
    int32_t nValue4 = 0;
    DWORD dwValue8 = 0;
    int32_t nStringCount = 1;
};
static_assert(offsetof(tagSSpecDriftHeaderFixed, dwValue8) == 8);
static_assert(offsetof(tagSSpecDriftHeaderFixed, nStringCount) == 12);
static_assert(sizeof(tagSSpecDriftHeaderFixed) == 16);

struct tagSSpecDriftHeader : tagSSpecDriftHeaderFixed, TTextRecord<tagSSpecDriftHeader> {
    using Fixed = tagSSpecDriftHeaderFixed;
    static constexpr int GetStructSize() { return 16; }
    template <typename Self>
    static auto TextsOf(Self& r) { return std::array{&r.strText}; }

    std::wstring strText;
};

// One drift entry of a spectrum.
struct tagSSpecDrift {
    float fValues[7] = {};

    friend bool operator==(const tagSSpecDrift&, const tagSSpecDrift&) = default;
};
static_assert(sizeof(tagSSpecDrift) == 28);

// One drift entry of an image.
struct tagSImageDrift {
    float fValues[7] = {};

    friend bool operator==(const tagSImageDrift&, const tagSImageDrift&) = default;
};
static_assert(sizeof(tagSImageDrift) == 28);

// Drift header of an image page, as data files store it.
struct tagSImageDriftHeader {
    FILETIME ftStartTime;
    int32_t nCount = 0;

    friend bool operator==(const tagSImageDriftHeader&, const tagSImageDriftHeader&) = default;
};
static_assert(offsetof(tagSImageDriftHeader, nCount) == 8);
static_assert(sizeof(tagSImageDriftHeader) == 12);

// One point of a point list: two leading values, then the position.
struct tagsLithEntry {
    int32_t nValue0 = 0;
    int32_t nValue1 = 0;
    float fX = 0.0f;
    float fY = 0.0f;

    static constexpr int GetSize() { return 16; }
    std::vector<uint8_t> GetData() const;
    // Returns the bytes read (16); 0, with the entry unchanged, when fewer are given.
    int SetData(std::span<const uint8_t> data);

    friend bool operator==(const tagsLithEntry&, const tagsLithEntry&) = default;
};
static_assert(sizeof(tagsLithEntry) == 16);
static_assert(offsetof(tagsLithEntry, fX) == 8 && offsetof(tagsLithEntry, fY) == 12);

// Point list of the scan area (spectroscopy and lithography points).
struct tagsLithList {
    tagsLithList() = default;
    tagsLithList(const tagsLithList& source) { Copy(source); }
    tagsLithList& operator=(const tagsLithList& source);

    void Copy(const tagsLithList& source);
    // Appends the source's entries and adds its total; an empty source changes nothing.
    void Append(const tagsLithList& source);

    int GetCount() const { return static_cast<int>(m_entries.size()); }
    std::span<const tagsLithEntry> GetEntries() const { return m_entries; }
    std::span<tagsLithEntry> GetEntries() { return m_entries; }
    void AddEntry(const tagsLithEntry& entry) { m_entries.push_back(entry); }
    void Clear();

    // 8 + 16 per entry: the total, the count and every entry.
    int GetSize() const;
    std::vector<uint8_t> GetData() const;
    // Takes the total and as many of the stated entries as the bytes hold; the count becomes
    // the number read. Returns the bytes read; 0, with the list unchanged, when fewer than 8.
    int SetData(std::span<const uint8_t> data);

    friend bool operator==(const tagsLithList& a, const tagsLithList& b)
    {
        return a.nTotal == b.nTotal && a.m_entries == b.m_entries;
    }

    int32_t nTotal = 0;   // point total

private:
    std::vector<tagsLithEntry> m_entries;
};

// Slice information.
struct SKyvSliceInfo {
    DWORD dwValues[4] = {};
    std::wstring strText;
    int32_t nValue5 = 0;
    int32_t nValue6 = 0;
    float fValue7 = 0.0f;
};

struct tagSSpecData {
    DWORD dwValues[6] = {};
};
static_assert(sizeof(tagSSpecData) == 24);

// A pixel of a spectroscopy point.
struct SSpecPixel {
    int32_t nColumn = 0;
    int32_t nRow = 0;

    friend bool operator==(const SSpecPixel&, const SSpecPixel&) = default;
};
static_assert(sizeof(SSpecPixel) == 8);

struct tagSIndex {
    DWORD dwValues[15] = {};
};
static_assert(sizeof(tagSIndex) == 60);

struct tagSKyvStatus {
    DWORD dwValues[56] = {};
};
static_assert(sizeof(tagSKyvStatus) == 224);

struct SKyvDspInfo {
    DWORD dwValues[3] = {};
};
static_assert(sizeof(SKyvDspInfo) == 12);
