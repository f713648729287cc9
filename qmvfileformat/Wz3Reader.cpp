/*
 * Turns the records of a WZ3 file into a list of data pages, one record per pass of ReadRecords.
 * ReadRecord takes the parts in their stored order: header, texts, values, spectral arrays,
 * colours. All steps share the position of m_input and nothing in the file marks where a part
 * begins, so each step must consume exactly its own bytes. ListPage then adds the finished page to
 * m_pages or attaches it to the processed page before it. The two layouts differ in their header
 * and colour records.
 */
#include "qmvfileformat/Wz3Reader.h"

#include <array>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "platform/Text.h"

namespace qmv::wz3 {

CWz3Reader::CWz3Reader(int fd) : m_input(fd) {}

int CWz3Reader::ReadWZ3File() { return ReadRecords(Layout::k4000); }

int CWz3Reader::ReadWZ3FileVerMin1() { return ReadRecords(Layout::k4001); }

std::unique_ptr<CKyvPage> CWz3Reader::GetKyvPage(const tagSPage& page)
{
    const auto lineType = static_cast<tagPlotType>(page.nLineType);
    const auto source = static_cast<tagDataSource>(page.nSource);
    switch (page.nPageDataType) {
    case OUTPUT_IMAGE_DATA: return std::make_unique<CImageDataPage>();
    case OUTPUT_LINE_DATA: return std::make_unique<CLineDataPage>(lineType, source);
    case OUTPUT_HISTOGRAM_DATA: return std::make_unique<CHistogramPage>();
    case OUTPUT_TEXT_DATA: return std::make_unique<CTextDataPage>(lineType, source);
    default: return nullptr;
    }
}

// The result starts as success and is changed only by a failure, so a failed text in one record
// still shows after later records succeed. Pages listed before an exception stay in m_pages.
int CWz3Reader::ReadRecords(Layout layout)
{
    if (!m_input.IsOpen())
        return kResultNotRead;
    int result = kResultRead;
    int record = 0;
    try {
        while (!m_input.AtEnd()) {
            ++record;
            if (!ReadRecord(layout, record, result))
                break;
        }
    } catch (const std::bad_alloc&) {
        // bad_alloc derives from std::exception, so it has to be caught first to keep its own
        // result.
        result = kResultOutOfMemory;
    } catch (const std::exception&) {
        result = kResultFormatError;
    }
    // The pointer refers to a page that TakePages may hand away, so it must not outlive the run.
    m_pPending = nullptr;
    return result;
}

bool CWz3Reader::ReadRecord(Layout layout, int nRecord, int& nResult)
{
    tagSPage header;
    header.nColorInfoCount = 1;
    int textCount = 0;
    const bool headerRead = layout == Layout::k4000 ? ReadHeader4000(header, textCount, nResult)
                                                    : ReadHeader4001(header, textCount, nResult);
    if (!headerRead)
        return false;
    // For a 004.000 record the version test passes by construction, because MoveToNewPage has
    // written the text itself; the type, size and scan limits still apply.
    if (ValidateParameters(header) != 0) {
        nResult = kResultFormatError;
        return false;
    }
    std::unique_ptr<CKyvPage> page = GetKyvPage(header);
    if (!page)
        return false;

    // A zero or negative count reads no text. Texts beyond the fifteenth are still read, to move
    // the input past them, and UpdateString drops them. A failed text ends only this loop, and the
    // record goes on to its values.
    for (int i = 0; i < textCount; ++i) {
        std::wstring text;
        if (ReadString(text) == 0) {
            nResult = kResultNotRead;
            break;
        }
        UpdateString(header, i, std::move(text));
    }
    // Numbers start at 1 and count raw records too, so this is the place in the file, not in the
    // list.
    header.nPageNum = nRecord;
    // Pages converted from WZ2 files are raw data here.
    if (header.nPageSourceType == 3)
        header.nPageSourceType = SOURCE_RAW;
    page->SetPage(&header);

    if (const int r = ReadValues(*page, header); r != kResultRead) {
        nResult = r;
        return false;
    }
    if (const int r = ReadSpectralArrays(*page, header, layout); r != kResultRead) {
        nResult = r;
        return false;
    }
    if (auto* image = dynamic_cast<CImageDataPage*>(page.get())) {
        if (layout == Layout::k4000) {
            if (ReadOldColorRecord(*image) == 0) {
                nResult = kResultFormatError;
                return false;
            }
        } else {
            std::vector<SColorInfo> colors;
            for (int i = 0; i < header.nColorInfoCount; ++i) {
                SColorInfo info;
                if (ReadColorInfo(info) == 0) {
                    nResult = kResultFormatError;   // the page keeps the entries read before
                    break;
                }
                colors.push_back(info);
            }
            image->SetClrInfoList(&colors);
            image->SetClutPresent(true);
        }
    }
    ListPage(std::move(page));
    return true;
}

// Lengths up to 172 are accepted although the fields need only 170 bytes: the two extra are
// consumed so the texts start at the right place, then ignored. A header too short for its version
// text fails ValidateParameters.
bool CWz3Reader::ReadHeader4001(tagSPage& page, int& nTextCount, int& nResult)
{
    uint16_t length = 0;
    if (!m_input.ReadValue(length) || length > kHeaderBufferSize) {
        nResult = kResultFormatError;
        return false;
    }
    // A fresh buffer for every record: a short header must not show the previous record's fields.
    std::array<uint8_t, kHeaderBufferSize> buffer{};
    if (!m_input.Read(buffer.data(), length)) {
        nResult = kResultFormatError;
        return false;
    }
    const tagSWz3PageHeader header = HeaderFromBytes(std::span(buffer.data(), length));
    HeaderToPage(header, page);
    page.nPageHeaderSize = length;
    nTextCount = header.nTextCount;
    return true;
}

bool CWz3Reader::ReadHeader4000(tagSPage& page, int& nTextCount, int& nResult)
{
    // The size counts its own two bytes, so it is peeked at and the input moved back before the
    // whole image is read. The limit of 184 is the size of `old`, which a larger record would
    // overrun.
    const uint64_t start = m_input.Position();
    uint16_t size = 0;
    if (!m_input.ReadValue(size) || !m_input.Seek(start) || size < 1 || size > kOldHeaderMaxSize) {
        nResult = kResultFormatError;
        return false;
    }
    tagOldSPageFixed old;
    if (!m_input.Read(&old, size)) {
        nResult = kResultFormatError;
        return false;
    }
    MoveToNewPage(old, page);
    nTextCount = static_cast<int16_t>(old.nStringCount);
    return true;
}

void CWz3Reader::MoveToNewPage(const tagOldSPageFixed& old, tagSPage& page)
{
    // The old header shares offsets 40 to 159 with the current one: the thirteen integers, the
    // eleven scales, scan, group and page id.
    static_assert(offsetof(tagOldSPageFixed, nPageDataType) == offsetof(tagSPageFixed, nPageDataType));
    static_assert(offsetof(tagOldSPageFixed, nOldValue160) == offsetof(tagSPageFixed, nPageHeaderSize));
    constexpr std::size_t first = offsetof(tagSPageFixed, nPageDataType);
    constexpr std::size_t last = offsetof(tagSPageFixed, nPageHeaderSize);
    // Only the fixed part of the page may be copied bytewise; the texts are wstring objects
    // outside it. The range is 120 bytes, offsets 40 to 159.
    tagSPageFixed& fixed = page;
    std::memcpy(reinterpret_cast<uint8_t*>(&fixed) + first, reinterpret_cast<const uint8_t*>(&old) + first, last - first);
    std::fill(std::begin(page.szVersion), std::end(page.szVersion), u'\0');
    std::copy(kVersion4002Text.begin(), kVersion4002Text.end(), page.szVersion);
    page.nStringCount = tagSPage::kStringCount;
    page.nPageHeaderSize = kHeaderLength;
    page.nColorInfoCount = 0;
    page.nGridXSize = 0;
    page.nGridYSize = 0;
}

// The count is in 16-bit units, not bytes: a count of 5 is followed by 10 bytes. All of them are
// consumed even if a zero among them ends the text early.
int CWz3Reader::ReadString(std::wstring& text)
{
    text.clear();
    int16_t count = 0;
    if (!m_input.ReadValue(count))
        return 0;
    if (count <= 0)
        return 1;
    if (count > kMaxTextUnits)
        return 0;
    std::u16string units(static_cast<std::size_t>(count), u'\0');
    if (!m_input.Read(units.data(), units.size() * 2))
        return 0;
    if (const auto zero = units.find(u'\0'); zero != std::u16string::npos)
        units.resize(zero);
    text = platform::FromUtf16(units);
    return 1;
}

void CWz3Reader::UpdateString(tagSPage& page, int nIndex, std::wstring text)
{
    if (nIndex < 0 || nIndex >= kTextCount)
        return;
    *tagSPage::TextsOf(page)[static_cast<std::size_t>(nIndex)] = std::move(text);
}

// The declared size is compared with the bytes left before allocating, so a huge size in a small
// file costs no memory. Values are four bytes each: a size of 10 reads two values and skips the
// last 2 bytes.
int CWz3Reader::ReadValues(CKyvPage& page, const tagSPage& header)
{
    if (header.nPageDataSize < 0)
        return kResultFormatError;
    const auto size = static_cast<uint64_t>(header.nPageDataSize);
    if (size == 0)
        return kResultRead;
    if (size > m_input.Remaining())
        return kResultFormatError;
    const uint64_t count = size / 4;
    auto* line = dynamic_cast<CLineDataPage*>(&page);
    // The data type is tested as well, because the cast alone would also accept a class derived
    // from CLineDataPage.
    const bool floats = line != nullptr && header.nPageDataType == OUTPUT_LINE_DATA && IsFloatLineType(header.nLineType);
    bool read = true;
    if (floats) {
        if (!line->AllocFloatData(count))
            return kResultOutOfMemory;
        read = count == 0 || m_input.Read(line->m_pFloatData.data(), static_cast<std::size_t>(count * 4));
    } else {
        if (!page.AllocMappedPageData(count))
            return kResultOutOfMemory;
        // Mapped values are filled through their file: no page faults in the mapping.
        const int mapped = page.GetMappedDescriptor();
        if (count > 0)
            read = mapped >= 0 ? m_input.CopyTo(mapped, static_cast<std::size_t>(count * 4))
                               : m_input.Read(page.GetPageData(), static_cast<std::size_t>(count * 4));
    }
    if (!read)
        return kResultFormatError;
    if (!m_input.Skip(size - count * 4))
        return kResultFormatError;
    return kResultRead;
}

int CWz3Reader::ReadSpectralArrays(CKyvPage& page, const tagSPage& header, Layout layout)
{
    if (!HasSpectralArrays(header.nPageDataType, header.nSource))
        return kResultRead;
    auto* spectra = dynamic_cast<CSpectraPage*>(&page);
    if (spectra == nullptr)
        return kResultFormatError;
    // ValidateParameters has ruled out a negative height, which would turn into a huge count here.
    // Each row has one float in both arrays, so 256 rows need 2048 bytes, all x values before all
    // y values.
    const auto count = static_cast<uint64_t>(header.rcPage.height);
    if (count * 8 > m_input.Remaining())
        return kResultFormatError;
    spectra->m_pXCoords.assign(static_cast<std::size_t>(count), 0.0f);
    spectra->m_pYCoords.assign(static_cast<std::size_t>(count), 0.0f);
    if (!m_input.Read(spectra->m_pXCoords.data(), spectra->m_pXCoords.size() * 4) ||
        !m_input.Read(spectra->m_pYCoords.data(), spectra->m_pYCoords.size() * 4))
        return kResultFormatError;
    // Only records marked 004.000 or 004.001 are adjusted; a 004.002 record keeps its stored grid
    // sizes. Layout k4000 needs no such step, since MoveToNewPage has already cleared both.
    if (layout == Layout::k4001 &&
        (VersionTextIs(header.szVersion, kVersion4000Text) || VersionTextIs(header.szVersion, kVersion4001Text)) &&
        header.nGridXSize <= 0 && header.nGridYSize <= 0) {
        page.SetPageGridXSize(0);
        page.SetPageGridYSize(0);
    }
    return kResultRead;
}

int CWz3Reader::ReadColorInfo(SColorInfo& info)
{
    uint16_t length = 0;
    if (!m_input.ReadValue(length) || length > m_input.Remaining())
        return 0;
    std::array<uint8_t, kColorBufferSize> buffer{};
    // The body is consumed even when it is refused, so the next record starts where it should.
    if (length > kColorBodySize || length < kColorBodyShort) {
        m_input.Skip(length);
        return 0;
    }
    if (!m_input.Read(buffer.data(), length))
        return 0;
    info = ColorInfoFromBody(std::span(buffer.data(), length));
    return 1;
}

// As in the 004.000 page header, the length includes itself, hence the step back before reading.
// There is exactly one such record per image, with no count stored for it.
int CWz3Reader::ReadOldColorRecord(CImageDataPage& page)
{
    const uint64_t start = m_input.Position();
    uint16_t length = 0;
    if (!m_input.ReadValue(length) || !m_input.Seek(start) || length < 1 || length > kOldColorRecordMaxSize)
        return 0;
    std::array<uint8_t, kOldColorRecordMaxSize> record{};
    if (!m_input.Read(record.data(), length))
        return 0;
    // The stored colour table becomes the page's one entry; fields it does not hold keep their defaults.
    const std::vector<SColorInfo> colors{ColorInfoFromOldRecord(std::span(record.data(), length))};
    page.SetClrInfoList(&colors);
    page.SetClutPresent(true);
    return 1;
}

// Pairs pages by file order alone. For processed A, raw r1, raw r2, processed B, page A receives
// r1, r2 is listed by itself and B becomes pending. With two processed pages in a row, a raw page
// after them goes to the second.
void CWz3Reader::ListPage(std::unique_ptr<CKyvPage> page)
{
    if (page->GetPageSourceType() == SOURCE_RAW) {
        page->SetRawPage(nullptr);
        if (m_pPending != nullptr) {
            // A raw record right after a processed page holds that page's unprocessed data.
            m_pPending->SetRawPage(page.release());
            m_pPending = nullptr;
            return;
        }
        m_pages.push_back(std::move(page));
        return;
    }
    m_pages.push_back(std::move(page));
    // The pointer stays valid when the vector grows, because that moves the unique_ptr objects and
    // not the pages they own.
    m_pPending = m_pages.back().get();
}

}  // namespace qmv::wz3
