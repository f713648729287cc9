/*
 * Turns a WZ2 file into grouped data pages in two stages. ReadFile first walks the file page by
 * page: ParseHeader decodes and checks a header block, ReadRecordData loads values and positions,
 * and the result waits in m_records as an SRecord. After that, ConvertPixelCoordinates makes pixel
 * positions physical, and BuildPages copies the records into page objects that AddToGroup files by
 * group id. The second stage has to wait because the image that places a spectrum may stand later
 * in the file. The first image's width, by contrast, is remembered during reading and serves line
 * pages that follow it.
 */
#include "qmvfileformat/WZ2Converter.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <optional>

#include "platform/Format.h"
#include "platform/Text.h"

namespace {

constexpr int kBlockSize = 512;
constexpr int kSlotSize = 32;
// 352 + 160 = 512, so the text field ends exactly where the header block ends and a scan of it
// stays inside the block.
constexpr int kTextBlockOffset = 352;
constexpr int kTextBlockSize = 160;
constexpr std::size_t kReadChunk = 32768;
// An entry holds the pixel x and y as 32-bit integers, then the physical x and y as floats. The
// other 16 bytes are read but not used.
constexpr int kCoordinateEntrySize = 32;
// Equals 2048 x 2048; an image of exactly that size is still accepted.
constexpr int64_t kMaxImageValues = 4194304;
constexpr float kDegreesToRadians = 0.0174532952f;
constexpr char kTextSeparator = '\xAF';
// The blank at the end is part of the comparison in ParseHeader.
constexpr std::string_view kSignature = "QUiVexa 3.1 ";

// The numbers are those stored in the file. ParseHeader folds types 3 and 5 into kLine and kText,
// so the code after it tells such pages by their source and not by their type.
enum PageType : int { kImage = 0, kLine = 1, kHistogram = 2, kLineWithCoords = 3, kText = 4, kTextWithCoords = 5 };
enum DataType : int { kFloat32 = 0, kInt16 = 1, kInt32 = 2, kByte = 3 };
// While a record is being read, this source means that a table of positions, one entry per line,
// follows the values.
constexpr int kSourceSpectra = 16;

// Converted pages are numbered uniquely within the process.
std::atomic<int> g_nLastPageNumber{0};

// Returns 0 for an unknown type. ParseHeader rejects such a header, which is what lets
// ReadRecordData divide by the width without a test.
int ValueWidth(int nDataType)
{
    switch (nDataType) {
    case kFloat32: return 4;
    case kInt16: return 2;
    case kInt32: return 4;
    case kByte: return 1;
    default: return 0;
    }
}

// One line of the header: the bytes of its slot up to the first zero.
std::string SlotText(const uint8_t* pBlock, int nOffset, int nSize = kSlotSize)
{
    // The length is bounded by the slot, so a slot filled to its last byte needs no closing zero.
    // The copy gives the scanner a terminated string.
    const char* begin = reinterpret_cast<const char*>(pBlock + nOffset);
    return std::string(begin, strnlen(begin, static_cast<std::size_t>(nSize)));
}

std::string Keep(const char* text, std::size_t nMax) { return std::string(text, strnlen(text, nMax)); }

std::string TrimTrailingBlanks(std::string text)
{
    // Text made up of blanks alone finds no position and is emptied; "ab  " finds index 1 and is
    // cut to length 2.
    const auto end = text.find_last_not_of(' ');
    text.erase(end == std::string::npos ? 0 : end + 1);
    return text;
}

// Grid size of the spectroscopy sources that lay their spectra on an n x n grid; 0 for others.
int GridSize(int nSource)
{
    switch (nSource) {
    case 11: return 4;
    case 12: return 8;
    case 13: return 16;
    case 14: return 32;
    case 23: return 64;
    default: return 0;
    }
}

// The line kinds whose float values BuildPages copies into the page. A float record of another
// kind yields a page without values.
bool IsFloatLineKind(int nKind)
{
    return nKind == 5 || nKind == 11 || nKind == 13 || nKind == 18 || nKind == 19 || nKind == 21;
}

// Converting a float outside the int range is undefined, so both ends are clamped first.
// 2147483647.0f rounds to 2147483648, which makes >= the right test. NaN passes both tests, so the
// caller has to filter it out, as BuildPages does.
int32_t TruncateToInt(float value)
{
    if (value >= 2147483647.0f)
        return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0f)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

}  // namespace

// Holds one page between reading and building. The initial values are what later steps see for a
// field the header does not supply, such as the unit "U".
struct CWZ2Converter::SRecord {
    int nPageType = 0;
    int nDataType = kInt16;
    int nKind = 0;
    int nXSize = 0;
    int nYSize = 0;
    int64_t nDataSize = 0;   // bytes of values
    int nSource = 1;
    int nXOrigin = 0;
    int nYOrigin = 0;
    float fXScale = 0.0f;
    float fXOffset = 0.0f;
    float fYScale = 0.0f;
    float fYOffset = 0.0f;
    float fZScale = 0.0f;
    float fZOffset = 0.0f;
    float fXYScale = 0.0f;
    float fAngle = 0.0f;     // degrees
    float fCurrent = 0.0f;
    float fBias = 0.0f;
    float fPeriod = 0.0f;
    int nScan = 0;
    int nGroupId = 0;
    int nHeaderSize = 0;     // bytes of the page header; 0 means 512
    int nPageNum = 0;
    int nFileNum = 0;
    int nImageKind = 0;
    int nLineKind = 0;
    std::string strDate;
    std::string strTime;
    std::string strXUnits = "U";
    std::string strYUnits = "U";
    std::string strZUnits = "U";
    std::string strLabel;
    std::string strSystemText;
    std::string strSessionText;
    std::string strUserText;
    std::string strFileName;
    std::vector<int32_t> ints;     // 16- and 32-bit values
    std::vector<float> floats;     // 32-bit float values
    bool bHasCoords = false;
    std::vector<float> xCoords;    // one position per line (spectrum)
    std::vector<float> yCoords;
    bool bPixelCoords = false;     // the positions are still in pixels
};

// Constructor and destructor are defined here because m_records owns SRecords through unique_ptr,
// and deleting one needs the complete type, which the header only declares.
CWZ2Converter::CWZ2Converter() = default;

CWZ2Converter::~CWZ2Converter() = default;

int CWZ2Converter::LastPageNumber() { return g_nLastPageNumber.load(); }

// A malformed header fails the call with -1 even after good pages, whereas values that run short
// just end the loop and keep the records read before them.
int CWZ2Converter::ReadFile(int fd, const wchar_t* pszPath)
{
    if (pszPath == nullptr)
        return -1;
    m_strFileName = platform::ToWindows1252(pszPath);
    if (m_strFileName.empty())
        return -1;
    qmv::DescriptorInput input(fd);
    try {
        std::array<uint8_t, kBlockSize> block{};
        while (input.Read(block.data(), block.size())) {
            auto record = std::make_unique<SRecord>();
            const int parsed = ParseHeader(block.data(), *record);
            if (parsed == -1)
                return -1;
            // ParseHeader has made sure the header size is at least 512, so the difference cannot
            // be negative and wrap to a huge skip. A header of 1024 bytes leaves 512 to pass over.
            const auto extra = static_cast<uint64_t>(record->nHeaderSize - kBlockSize);
            // The page is well formed but of a sort that is not converted. Its values must still
            // be stepped over, along with any position table, or the next block would not start at
            // a header; 10 lines add 320 bytes.
            if (parsed == 1) {
                uint64_t skip = extra + static_cast<uint64_t>(record->nDataSize);
                if (record->nSource == kSourceSpectra)
                    skip += static_cast<uint64_t>(record->nYSize) * kCoordinateEntrySize;
                input.Skip(skip);
                continue;
            }
            if (extra > input.Remaining())
                return -1;
            input.Skip(extra);
            if (!ReadRecordData(input, *record))
                break;
            record->strFileName = m_strFileName;
            // The index counts kept pages, so skipped ones leave no gap. It is provisional:
            // AddToGroup replaces it with the process-wide number.
            record->nPageNum = static_cast<int>(m_records.size());
            record->nFileNum = m_nFileCounter;
            m_records.push_back(std::move(record));
        }
    } catch (const std::bad_alloc&) {
        // pages are built from the records read so far
    }
    // Must come before BuildPages, which copies the positions into the pages.
    ConvertPixelCoordinates();
    for (const auto& record : m_records) {
        if (record->nPageType == kImage) {
            m_fFirstImageAngle = record->fAngle;
            break;
        }
    }
    if (m_records.empty())
        return -1;
    // Taken now because BuildPages empties m_records.
    const int count = static_cast<int>(m_records.size());
    // If memory runs out, the groups finished so far stay and the remaining records are dropped.
    try {
        BuildPages();
    } catch (const std::bad_alloc&) {
        m_records.clear();
    }
    ++m_nFileCounter;
    return count;
}

// Returns 0 for a page to convert, 1 for a valid page to step over, and -1 for a header that fails
// the whole file. For 1, the sizes have already been checked, since ReadFile uses them to find the
// next page.
int CWZ2Converter::ParseHeader(const uint8_t* pBlock, SRecord& record)
{
    if (std::memcmp(pBlock, kSignature.data(), kSignature.size()) != 0)
        return -1;

    // Every text field is scanned with a width its buffer holds.
    char date[kSlotSize + 1] = {};
    char time[kSlotSize + 1] = {};
    platform::Scan(SlotText(pBlock, 0).c_str(), "QUiVexa 3.1 %32s %32s", date, time);
    record.strDate = Keep(date, 8);
    record.strTime = Keep(time, 8);
    int dataSize = 0;
    platform::Scan(SlotText(pBlock, 32).c_str(), "%d %d %d %d %d %d %d", &record.nPageType, &record.nDataType,
                   &record.nKind, &record.nXSize, &record.nYSize, &dataSize, &record.nSource);
    record.nDataSize = dataSize;
    // Units are replaced only when scale, offset and unit text were all matched; otherwise the
    // default stays.
    const auto scanAxis = [&](int nOffset, const char* format, float& scale, float& offset, std::string& units) {
        char text[kSlotSize + 1] = {};
        if (platform::Scan(SlotText(pBlock, nOffset).c_str(), format, &scale, &offset, text) == 3)
            units = Keep(text, 9);
    };
    scanAxis(64, "X %f %f %32s", record.fXScale, record.fXOffset, record.strXUnits);
    scanAxis(96, "Y %f %f %32s", record.fYScale, record.fYOffset, record.strYUnits);
    scanAxis(128, "Z %f %f %32s", record.fZScale, record.fZOffset, record.strZUnits);
    // 0xE9 is the angle sign of the DOS code page the files were written in.
    platform::Scan(SlotText(pBlock, 160).c_str(), "XY %f \xE9 %f", &record.fXYScale, &record.fAngle);
    platform::Scan(SlotText(pBlock, 192).c_str(), "IV %f %f", &record.fCurrent, &record.fBias);
    platform::Scan(SlotText(pBlock, 224).c_str(), "scan %d %f", &record.nScan, &record.fPeriod);
    platform::Scan(SlotText(pBlock, 256).c_str(), "id %d %d", &record.nGroupId, &record.nHeaderSize);
    // %20c writes no closing zero. The zero-filled 21st byte supplies it.
    char label[21] = {};
    if (platform::Scan(SlotText(pBlock, 320).c_str(), "%20c", label) == 1)
        record.strLabel = Keep(label, 20);

    // The text block splits at the first two separators. With none it is all user text; "A|B"
    // (with | for the separator) gives system A and user B; "A|B|C" gives system A, session B and
    // user C. Further separators stay in the user text.
    const std::string texts = SlotText(pBlock, kTextBlockOffset, kTextBlockSize);
    const auto first = texts.find(kTextSeparator);
    if (first == std::string::npos) {
        record.strUserText = texts;
    } else {
        record.strSystemText = texts.substr(0, first);
        const auto second = texts.find(kTextSeparator, first + 1);
        if (second == std::string::npos) {
            record.strUserText = texts.substr(first + 1);
        } else {
            record.strSessionText = texts.substr(first + 1, second - first - 1);
            record.strUserText = texts.substr(second + 1);
        }
    }
    record.strSystemText = TrimTrailingBlanks(record.strSystemText);
    record.strSessionText = TrimTrailingBlanks(record.strSessionText);
    record.strUserText = TrimTrailingBlanks(record.strUserText);

    if (record.nHeaderSize == 0)
        record.nHeaderSize = kBlockSize;
    // The 512 bytes are already read; a shorter header would send the reader backwards.
    if (record.nHeaderSize < kBlockSize)
        return -1;

    // The same header number means an image kind or a line kind depending on the page type. Text
    // pages and histograms leave both at 0.
    switch (record.nPageType) {
    case kImage:
        record.nImageKind = record.nKind;
        break;
    case kLine:
    case kLineWithCoords:
        record.nLineKind = record.nKind;
        break;
    default:
        break;
    }

    const int width = ValueWidth(record.nDataType);
    if (width == 0)
        return -1;
    // Negative sizes have to go before the unsigned casts below, where they would turn into huge
    // counts.
    if (record.nPageType < 0 || record.nXSize < 0 || record.nYSize < 0 || record.nDataSize < 0)
        return -1;

    // The stored data size covers the position table as well. Taking off 32 bytes per line leaves
    // the bytes of the values alone, so 10 lines reduce it by 320. A result below zero is caught
    // by the size check further down.
    if (record.nPageType == kLineWithCoords || record.nPageType == kTextWithCoords) {
        record.nPageType = record.nPageType == kLineWithCoords ? kLine : kText;
        record.nSource = kSourceSpectra;
        record.nDataSize -= int64_t{kCoordinateEntrySize} * record.nYSize;
    }

    // Both sizes come from the file: their product times the value width can pass 63 bits,
    // and a size that large is never backed by the data size, which is a 32-bit field.
    const uint64_t cells = static_cast<uint64_t>(record.nXSize) * static_cast<uint64_t>(record.nYSize);
    const int64_t expected = cells > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) / width
                                 ? std::numeric_limits<int64_t>::max()
                                 : static_cast<int64_t>(cells) * width;
    // More data than described is accepted, less is not: 256 x 256 16-bit values need 131072
    // bytes. Sources 33 and 34 may fall short of their description, but a negative size is refused
    // for them too.
    if ((record.nDataSize < expected && record.nSource != 33 && record.nSource != 34) || record.nDataSize < 0) {
        m_strMessage = platform::Format(L"Page data size does not match page description\nin page %d of file '%s'",
                                        static_cast<int>(m_records.size()), platform::FromWindows1252(m_strFileName).c_str());
        return -1;
    }

    if (record.nPageType > kText)
        return 1;
    // Normalise depends on this restriction: with 16-bit input its 32-bit sums and differences
    // cannot overflow.
    if (record.nPageType == kImage || record.nPageType == kHistogram) {
        if (record.nDataType != kInt16)
            return 1;
        if (int64_t{record.nXSize} * record.nYSize > kMaxImageValues) {
            m_strMessage = platform::Format(
                L"Images with more than 4 million pixels\nare not currently supported by Torvex\npage %d in file '%s'",
                static_cast<int>(m_records.size()), platform::FromWindows1252(m_strFileName).c_str());
            return 1;
        }
    }
    if (record.nPageType == kText && record.nDataType != kByte)
        return 1;

    // A zero scale would make every physical value equal to the offset, so a small nonzero one
    // takes its place.
    if (record.fXScale == 0.0f)
        record.fXScale = 1e-9f;
    if (record.fYScale == 0.0f)
        record.fYScale = 1e-9f;
    if (record.fZScale == 0.0f)
        record.fZScale = 1e-9f;
    // Compares with the x scale after its default was filled in: at 1e-9 an XY scale above 1.5e-8
    // is dropped.
    if (std::fabs(record.fXYScale) > 15.0f * std::fabs(record.fXScale))
        record.fXYScale = 0.0f;
    if (record.nScan < 0 || record.nScan > 3)
        record.nScan = 0;
    // Written as a negated comparison so that NaN is replaced as well as zero and negative
    // periods.
    if (!(record.fPeriod > 0.0f))
        record.fPeriod = 0.001f;
    // A page without a source gets one from its z unit; with units other than these two it stays
    // 0.
    if (record.nSource == 0) {
        if (record.strZUnits == "m")
            record.nSource = 1;
        else if (record.strZUnits == "A")
            record.nSource = 2;
    }
    return 0;
}

namespace {

// Centres 16-bit image values and scales them into -2048..2047. The z offset changes exactly
// when the values are moved, so value x z scale + z offset stays what it was.
void Normalise(std::vector<int32_t>& values, float& fZScale, float& fZOffset)
{
    if (values.empty())
        return;
    const auto [minIt, maxIt] = std::minmax_element(values.begin(), values.end());
    const int32_t min = *minIt;
    const int32_t max = *maxIt;
    // The centre in original steps; 100 and 300 give 200. Integer division can leave the two
    // halves one apart, which is why the tests below check both ends.
    const int32_t mid = (max + min) / 2;
    const float scale = fZScale;
    bool moved = false;
    // Too wide even when centred: shift right until both ends fit. For -10000..10000 the halves go
    // 5000, 2500, 1250, so r is 3 and the scale grows eightfold. The low bits are lost, so a value
    // can change by less than one new step.
    if (max - mid > 2047 || min - mid < -2048) {
        int r = 1;
        while (r < 30 && !(((max - mid) >> r) < 2047 && ((min - mid) >> r) > -2048))
            ++r;
        for (int32_t& v : values)
            v = (v - mid) >> r;
        fZScale = scale * static_cast<float>(1 << r);
        moved = true;
    } else if (max != min && 2 * (max - mid) < 2047) {
        // Narrow data is spread out to use the range. For 100..300 the half of 100 doubles to 1600
        // with l at 4, and the scale is divided by 16. A constant image is kept out because its
        // half of 0 would never reach the limit.
        int l = 0;
        // The 64-bit factor keeps the trial products from overflowing.
        while (l < 30 && (max - mid) * (int64_t{1} << (l + 1)) < 2047 && (min - mid) * (int64_t{1} << (l + 1)) >= -2047)
            ++l;
        if (l > 0) {
            for (int32_t& v : values)
                v = static_cast<int16_t>((v - mid) * (1 << l));
            fZScale = scale / static_cast<float>(1 << l);
            moved = true;
        }
    }
    // The width is fine but the values touch or pass an end of the range, so they are only
    // shifted: 1000..5000 becomes -2000..2000. Data such as -1500..1500 is left alone.
    if (!moved && !(max < 2047 && min > -2048)) {
        for (int32_t& v : values)
            v -= mid;
        moved = true;
    }
    // Uses the scale from before the change, because mid counts original steps. In the 100..300
    // case, 300 is stored as 1600; 1600/16 + 200 gives 300 steps again.
    if (moved)
        fZOffset += static_cast<float>(mid) * scale;
}

}  // namespace

// Returns false when the file cannot supply what the header promises. The order matters: values,
// then the position table that follows them, then positions made up for grid sources.
bool CWZ2Converter::ReadRecordData(qmv::DescriptorInput& input, SRecord& record)
{
    const auto size = static_cast<uint64_t>(record.nDataSize);
    // Checked before the buffer is allocated, so a false size in a header cannot ask for more
    // memory than the file has bytes left.
    if (size > input.Remaining())
        return false;
    std::vector<uint8_t> bytes(static_cast<std::size_t>(size));
    for (std::size_t done = 0; done < bytes.size();) {
        const std::size_t chunk = std::min(kReadChunk, bytes.size() - done);
        if (!input.Read(bytes.data() + done, chunk))
            return false;
        done += chunk;
    }
    const int width = ValueWidth(record.nDataType);
    // Bytes at the end that do not fill a whole value are ignored. With no whole value the switch
    // goes to its default and leaves both arrays empty.
    const std::size_t count = bytes.size() / static_cast<std::size_t>(width);
    switch (count > 0 ? record.nDataType : -1) {
    case kInt16:
        record.ints.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            // Going through int16_t keeps the sign when the value is widened to 32 bits.
            int16_t v = 0;
            std::memcpy(&v, bytes.data() + 2 * i, 2);
            record.ints[i] = v;
        }
        break;
    case kInt32:
        record.ints.resize(count);
        std::memcpy(record.ints.data(), bytes.data(), count * 4);
        break;
    case kFloat32:
        record.floats.resize(count);
        std::memcpy(record.floats.data(), bytes.data(), count * 4);
        break;
    default:
        break;   // one-byte values are not carried into pages
    }

    const auto lines = static_cast<std::size_t>(record.nYSize);
    if (record.nSource == kSourceSpectra) {
        if (uint64_t{lines} * kCoordinateEntrySize > input.Remaining())
            return false;
        record.xCoords.assign(lines, 0.0f);
        record.yCoords.assign(lines, 0.0f);
        std::vector<float> xPhys(lines);
        std::vector<float> yPhys(lines);
        double floatSum = 0.0;
        int64_t intSum = 0;
        for (std::size_t k = 0; k < lines; ++k) {
            std::array<uint8_t, kCoordinateEntrySize> entry{};
            if (!input.Read(entry.data(), entry.size()))
                return false;
            int32_t xPixel = 0;
            int32_t yPixel = 0;
            std::memcpy(&xPixel, entry.data(), 4);
            std::memcpy(&yPixel, entry.data() + 4, 4);
            std::memcpy(&xPhys[k], entry.data() + 8, 4);
            std::memcpy(&yPhys[k], entry.data() + 12, 4);
            // Absolute values are summed so that positions on either side of zero do not cancel
            // and look like an unfilled table.
            floatSum += std::fabs(xPhys[k]) + std::fabs(yPhys[k]);
            intSum += int64_t{xPixel} + yPixel;
            record.xCoords[k] = static_cast<float>(xPixel);
            record.yCoords[k] = static_cast<float>(yPixel);
        }
        record.bHasCoords = true;
        // Physical positions win if there are any nonzero ones, or if the pixel sum is zero too.
        // An entry with pixels 10 and 20 and physical zeros gives sums of 0 and 30, so the pixels
        // are kept and flagged for conversion.
        if (floatSum > 0.0 || intSum == 0) {
            record.xCoords = std::move(xPhys);
            record.yCoords = std::move(yPhys);
        } else {
            record.bPixelCoords = true;
        }
    }

    // Only the first image sets the width. A line page that precedes it gets no grid positions.
    if (record.nPageType == kImage && m_nImageWidth < 0)
        m_nImageWidth = record.nXSize;
    if (record.nPageType == kLine && m_nImageWidth >= 0 && (GridSize(record.nSource) > 0 || record.nSource == 15)) {
        // Positions are made for every line; a line count the file cannot back is not believed.
        if (lines > input.Size())
            return false;
        // Done after the position table was handled, since this call sets the source to 16 and a
        // table would otherwise be looked for in the file.
        MakeGridCoordinates(record);
    }

    if (record.nPageType == kImage || record.nPageType == kHistogram) {
        Normalise(record.ints, record.fZScale, record.fZOffset);
    }
    return true;
}

void CWZ2Converter::MakeGridCoordinates(SRecord& record) const
{
    const auto lines = static_cast<std::size_t>(record.nYSize);
    const int64_t width = m_nImageWidth;
    record.xCoords.assign(lines, 0.0f);
    record.yCoords.assign(lines, 0.0f);   // the grid gives only x; y stays 0
    // All lines sit in the middle column of the image, each in the row of its own index.
    if (record.nSource == 15) {
        for (std::size_t k = 0; k < lines; ++k) {
            record.xCoords[k] = static_cast<float>(width / 2);
            record.yCoords[k] = static_cast<float>(k);
        }
    } else {
        const int n = GridSize(record.nSource);
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) {
                const auto k = static_cast<std::size_t>(i * n + j);
                // The x centre of cell j: for a width of 400 and n = 4 the positions are 50, 150,
                // 250 and 350. The bound covers files with fewer than n x n lines; lines beyond
                // the grid keep 0.
                if (k < lines)
                    record.xCoords[k] = static_cast<float>((2 * j + 1) * width / (2 * n));
            }
        }
    }
    // From here on the record counts as spectra with pixel positions, so ConvertPixelCoordinates
    // and BuildPages handle it like one read with a table.
    record.nSource = kSourceSpectra;
    record.bHasCoords = true;
    record.bPixelCoords = true;
}

void CWZ2Converter::ConvertPixelCoordinates()
{
    const auto flagged = [](const std::unique_ptr<SRecord>& r) { return r->bPixelCoords && r->nPageType != kImage; };
    const auto first = std::find_if(m_records.begin(), m_records.end(), flagged);
    if (first == m_records.end())
        return;
    const int group = (*first)->nGroupId;
    const auto imageIt = std::find_if(m_records.begin(), m_records.end(), [group](const std::unique_ptr<SRecord>& r) {
        return r->nPageType == kImage && r->nGroupId == group;
    });
    // Without an image there is no scale to apply, so the positions stay in pixels.
    if (imageIt == m_records.end())
        return;
    const SRecord& image = **imageIt;
    const float a = image.fAngle * kDegreesToRadians;
    const float c = std::cos(a);
    const float s = std::sin(a);
    for (const auto& record : m_records) {
        if (!flagged(record))
            continue;
        // Positions are measured from the image centre, rotated, scaled and only then moved by the
        // offset. With a 400-pixel width, no rotation, a scale of 1e-9 and no offset, pixel 50
        // becomes -150 and then -1.5e-7. Both results use dx and dy from before the rotation.
        for (std::size_t k = 0; k < record->xCoords.size() && k < record->yCoords.size(); ++k) {
            const float dx = record->xCoords[k] - 0.5f * static_cast<float>(image.nXSize);
            const float dy = record->yCoords[k] - 0.5f * static_cast<float>(image.nYSize);
            float x = c * dx - s * dy;
            if (image.fXScale != 0.0f)
                x *= image.fXScale;
            float y = c * dy + s * dx;
            if (image.fYScale != 0.0f)
                y *= image.fYScale;
            record->xCoords[k] = x + image.fXOffset;
            record->yCoords[k] = y + image.fYOffset;
        }
        // Clearing the flag keeps a second call from transforming the same positions again.
        record->bPixelCoords = false;
    }
}

// Builds pages in file order, which decides the order within the groups. A failed page allocation
// ends the loop; pages already grouped stay.
void CWZ2Converter::BuildPages()
{
    for (auto& slot : m_records) {
        SRecord& record = *slot;
        std::unique_ptr<CKyvPage> page;
        switch (record.nPageType) {
        case kImage: page = std::make_unique<CImageDataPage>(); break;
        case kLine:
            page = std::make_unique<CLineDataPage>(static_cast<tagPlotType>(record.nLineKind),
                                                   static_cast<tagDataSource>(record.nSource));
            break;
        case kHistogram: page = std::make_unique<CHistogramPage>(); break;
        case kText:
            page = std::make_unique<CTextDataPage>(static_cast<tagPlotType>(record.nLineKind),
                                                   static_cast<tagDataSource>(record.nSource));
            break;
        default: break;
        }
        // ParseHeader passes just images, lines, histograms and text, so a newly accepted type
        // also needs a case above.
        if (!page)
            break;
        page->SetRawPage(nullptr);

        // Starting from the page's own header keeps its values in the fields not assigned below.
        tagSPage header;
        page->GetPage(header);
        header.nPageDataType = record.nPageType;
        header.nSource = record.nSource;
        header.nSubSource = 0;
        header.nLineType = record.nLineKind;
        header.nImageType = record.nImageKind;
        header.nPageSourceType = 3;
        header.rcPage = {record.nXOrigin, record.nYOrigin, record.nXSize, record.nYSize};
        header.fXScale = record.fXScale;
        header.fYScale = record.fYScale;
        header.fZScale = record.fZScale;
        header.fXOffset = record.fXOffset;
        header.fYOffset = record.fYOffset;
        header.fZOffset = record.fZOffset;
        header.fXYScale = record.fXYScale;
        header.fPeriod = record.fPeriod;
        header.fBias = record.fBias;
        header.fCurrent = record.fCurrent;
        // Spectra take the angle of the file's first image in place of their own; it is 0 when the
        // file has no image.
        const bool spectra = (record.nPageType == kLine || record.nPageType == kText) && record.nSource == kSourceSpectra;
        header.fAngle = spectra ? m_fFirstImageAngle : record.fAngle;
        header.fMaskArea = 0.0f;
        header.nScan = record.nScan;
        header.nGroupId = record.nGroupId;
        header.nFileId = record.nFileNum;
        header.nPageNum = record.nPageNum;
        header.strLabel = platform::FromWindows1252(record.strLabel);
        header.strSystemText = platform::FromWindows1252(record.strSystemText);
        header.strSessionText = platform::FromWindows1252(record.strSessionText);
        header.strUserText = platform::FromWindows1252(record.strUserText);
        header.strPath = platform::FromWindows1252(record.strFileName);
        header.strDate = platform::FromWindows1252(record.strDate);
        header.strTime = platform::FromWindows1252(record.strTime);
        header.strXUnits = platform::FromWindows1252(record.strXUnits);
        header.strYUnits = platform::FromWindows1252(record.strYUnits);
        header.strZUnits = platform::FromWindows1252(record.strZUnits);
        header.strXLabel.clear();
        header.strYLabel.clear();
        if (spectra) {
            header.nGridXSize = 0;
            header.nGridYSize = 0;
        }

        // These zeros remain for pages whose values are not carried over, such as text.
        header.nPageDataSize = 0;
        header.nMinZValue = 0;
        header.nMaxZValue = 0;
        auto* line = dynamic_cast<CLineDataPage*>(page.get());
        if (!record.ints.empty()) {
            if (!page->AllocPageData(record.ints.size()))
                break;
            std::copy(record.ints.begin(), record.ints.end(), page->GetPageData());
            // Page values take 4 bytes each, also when the file stored 16 bits: 131072 bytes in
            // the file become 262144 here.
            header.nPageDataSize = static_cast<int32_t>(record.ints.size() * 4);
            const auto [minIt, maxIt] = std::minmax_element(record.ints.begin(), record.ints.end());
            header.nMinZValue = *minIt;
            header.nMaxZValue = *maxIt;
        } else if (!record.floats.empty() && line != nullptr && IsFloatLineKind(record.nLineKind)) {
            if (!line->AllocFloatData(record.floats.size()))
                break;
            std::copy(record.floats.begin(), record.floats.end(), line->m_pFloatData.begin());
            header.nPageDataSize = static_cast<int32_t>(record.floats.size() * 4);
            // Empty until a real number is seen, so NaN cannot spoil the range. NaN, 1.7 and -2.9
            // give the limits -2 and 1; nothing but NaN gives 0 and 0.
            std::optional<float> low;
            std::optional<float> high;
            for (const float v : record.floats) {
                if (std::isnan(v))
                    continue;
                low = low ? std::min(*low, v) : v;
                high = high ? std::max(*high, v) : v;
            }
            header.nMinZValue = low ? TruncateToInt(*low) : 0;
            header.nMaxZValue = high ? TruncateToInt(*high) : 0;
        }
        // Set only now, because the size and range in the header come from the values just copied.
        page->SetPage(&header);
        if (record.bHasCoords) {
            if (auto* spectraPage = dynamic_cast<CSpectraPage*>(page.get())) {
                spectraPage->m_pXCoords = record.xCoords;
                spectraPage->m_pYCoords = record.yCoords;
                spectraPage->SetOldCoords(1);
            }
        }
        AddToGroup(std::move(page));
        // Frees the record as soon as its page exists, so the whole file is not held in memory
        // twice.
        slot.reset();
    }
    m_records.clear();
}

// Appends to the group with this id or opens a new one at the end, which keeps groups in the order
// of their first page.
void CWZ2Converter::AddToGroup(std::unique_ptr<CKyvPage> page)
{
    const int id = page->GetGroupId();
    // The atomic increment gives converters running at the same time different numbers.
    page->SetPageNum(++g_nLastPageNumber);
    for (SPageGroup& group : m_groups) {
        if (group.nGroupId == id) {
            group.pages.push_back(std::move(page));
            return;
        }
    }
    SPageGroup group;
    group.nGroupId = id;
    group.pages.push_back(std::move(page));
    m_groups.push_back(std::move(group));
}
