// Writes the seed corpora of the fuzz targets from the system's own writers, together with the
// damaged files that once made a reader lose data, stall or overflow:
//   fuzz_seeds OUTPUT-FOLDER   (writes OUTPUT-FOLDER/<target>/<seed>)
// The output is committed under fuzz/corpus; keep it small.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/HistoryBundle.h"
#include "kzo/model/ItemProfile.h"
#include "kzohistory/HistoryRootFile.h"
#include "kzohistory/PagePixel2TimeIndexFile.h"
#include "kzo/model/ZipArchive.h"
#include "ovik/Base64Coder.h"
#include "ovik/ImageData.h"
#include "ovik/TXmlWriter.h"
#include "platform/Bitmap.h"
#include "platform/DesktopBus.h"
#include "platform/Files.h"
#include "platform/Format.h"
#include "platform/Guid.h"
#include "qmvfileformat/HardwareRecords.h"
#include "qmvfileformat/KyvFileProcessorEx.h"
#include "qmvfileformat/PageInfoRecords.h"
#include "qmvfileformat/SPage.h"
#include "qmvfileformat/Wz3Format.h"
#include "qmvfileformat/Wz3Writer.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Seeds are built as byte vectors and stored by Save under g_output/target/name. Writers that need
// a real path work in g_work instead, and Load brings their result back as bytes. Both folders are
// shared by the builders and are empty paths until main sets them, so main does that before
// building any seed.
fs::path g_output;
fs::path g_work;

// Creates the target's folder on demand and replaces a seed of the same name. A failed write is
// reported on stderr and the run goes on with the next seed.
void Save(const std::string& target, const std::string& name, const Bytes& bytes)
{
    const fs::path folder = g_output / target;
    fs::create_directories(folder);
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        std::fprintf(stderr, "cannot write %s/%s\n", target.c_str(), name.c_str());
}

void Save(const std::string& target, const std::string& name, const std::string& text)
{
    Save(target, name, Bytes(text.begin(), text.end()));
}

// Wraps the encoder, which reports success as 0. On any other result a message goes to stderr and
// the caller still gets whatever the datagram holds.
Bytes DesktopMessage(platform::DesktopMessage::Kind kind, std::wstring_view name, int64_t wParam, int64_t lParam,
                     const Bytes& data = {})
{
    Bytes datagram;
    if (platform::EncodeDesktopMessage(kind, name, wParam, lParam, data, datagram) != 0)
        std::fprintf(stderr, "cannot encode a desktop message\n");
    return datagram;
}

// A file that cannot be read gives an empty vector, the same as a file of no bytes. HistoryFolder
// relies on this: a history file that was not written is packed as an empty entry.
Bytes Load(const fs::path& path)
{
    const auto bytes = platform::ReadFileBytes(path);
    return bytes ? Bytes(bytes->begin(), bytes->end()) : Bytes{};
}

// Copies the value's raw bytes in the machine's own byte order. The type decides the width, so the
// damaging patches name it: Put<int32_t>(bytes, at, 2) writes four bytes. A value that would not
// fit whole is dropped without a message and the vector does not grow.
template <typename T>
void Put(Bytes& bytes, std::size_t offset, const T& value)
{
    if (offset + sizeof(T) <= bytes.size())
        std::memcpy(bytes.data() + offset, &value, sizeof(T));
}

// The counterpart of Put, with the same bound: a read that would pass the end gives a zero value.
// The copy by memcpy lets the offset be unaligned.
template <typename T>
T At(const Bytes& bytes, std::size_t offset)
{
    T value{};
    if (offset + sizeof(T) <= bytes.size())
        std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

// ---- pages ----

std::unique_ptr<CImageDataPage> Image(int width, int height, int step = 3)
{
    auto page = std::make_unique<CImageDataPage>();
    page->SetPageRect({0, 0, width, height});
    // The page's data size counts bytes, while AllocPageData counts values. A 4 x 4 image is 64
    // bytes but 16 values, so the two calls must change together.
    page->SetPageDataSize(static_cast<uint32_t>(width * height * 4));
    page->AllocPageData(static_cast<uint64_t>(width) * height);
    // The values rise by step from -100: a 3 x 2 image with step 7 holds -100, -93 and so on up to
    // -65. The step lets two images of equal size hold different values.
    for (int i = 0; i < width * height; ++i)
        page->GetPageData()[i] = i * step - 100;
    page->m_sPage.strLabel = L"Topography";
    page->m_sPage.strXUnits = L"m";
    return page;
}

// Points run across the page rectangle and curves down it. The values are quarters starting at
// -1.5, which a float holds exactly: 4 points by 3 curves end at 0.25 * 11 - 1.5 = 1.25.
std::unique_ptr<CLineDataPage> FloatLine(int points, int curves, int source)
{
    auto page = std::make_unique<CLineDataPage>(tagPlotType{1}, tagDataSource{source});
    page->SetPageRect({0, 0, points, curves});
    page->SetPageDataSize(static_cast<uint32_t>(points * curves * 4));
    page->AllocFloatData(static_cast<uint64_t>(points) * curves);
    for (int i = 0; i < points * curves; ++i)
        page->m_pFloatData[static_cast<std::size_t>(i)] = 0.25f * static_cast<float>(i) - 1.5f;
    return page;
}

// Pairs the raw pointer list that the file writers take with the ownership of the same pages. The
// pointers stay valid as long as the PageList lives, so it must outlast the write.
struct PageList {
    std::list<CKyvPage*> pages;
    std::vector<std::unique_ptr<CKyvPage>> owned;
    template <typename Page>
    Page* Add(std::unique_ptr<Page> page)
    {
        // The raw pointer is taken before the move, which leaves page null. Add returns it so that
        // a caller can go on changing the page until the list is written.
        Page* raw = page.get();
        pages.push_back(raw);
        owned.push_back(std::move(page));
        return raw;
    }
};

Bytes WriteWz4(PageList& list)
{
    // Calls share this one scratch path, so the bytes are read back at once, before another seed
    // is written over it.
    const fs::path path = g_work / "seed.wz4";
    CKyvFileProcessorEx processor;
    if (processor.PutImageFile(path.wstring().c_str(), &list.pages, 1) != 1)
        std::fprintf(stderr, "a WZ4 seed was not written\n");
    return Load(path);
}

Bytes WriteWz3(PageList& list)
{
    const fs::path path = g_work / "seed.wz3";
    if (qmv::wz3::PutImageAsWz3File(path.wstring(), list.pages) != 1)
        std::fprintf(stderr, "a WZ3 seed was not written\n");
    return Load(path);
}

// A file of every kind of block: an image with colours, tip-track, API, hardware records and a
// thumbnail with its raw page, a sequential page, a drift image and a spectroscopy page with a
// frequency sweep and a parameter blob.
Bytes EveryBlockWz4()
{
    PageList list;
    auto image = Image(128, 2, 5);
    image->SetPageSourceType(tagSourceType{1});
    std::vector<SColorInfo> colors(2);
    image->SetClrInfoList(&colors);
    image->AddTipTrackInfo({{1, 2, 3, 4}});
    image->m_pAPIInfo = std::make_unique<tagSAPIInfo>();
    image->m_pAPIInfo->strUnit = L"V";
    image->SetAPIImage(1);
    image->m_pPLLInfo = std::make_unique<tagPLLInfo>();
    image->m_pPLLInfo->strFilterCutOff = L"1 kHz";
    image->m_pZPIInfo = std::make_unique<tagPIControllerInfo>();
    image->m_pHistoryInfo = std::make_unique<tagSHistoryInfo>();
    image->m_pHistoryInfo->strHistoryPath = L"/h";
    auto raw = Image(128, 2, 1);
    // The raw page gets the same id as the image it belongs to. This has to happen here, while
    // image still points to the page; the Add below moves it away.
    raw->SetPageId(image->m_sPage.PageId);
    // release() gives up the ownership held here, so the raw page is not deleted when this
    // function ends.
    image->SetRawPage(raw.release());
    list.Add(std::move(image));

    auto seq = std::make_unique<CSeqPage>();
    seq->m_sSeqDataHeader.InitTipTrackParams();
    seq->m_sSeqDataHeader.nEntryCount = 2;
    seq->m_sTipTrackInfoHeader.strText = L"tt";
    seq->AllocFloatData(8);
    list.Add(std::move(seq));

    auto drift = Image(4, 2);
    drift->SetPageDataType(OUTPUT_DRIFT_IMAGE_DATA);
    list.Add(std::move(drift));

    auto spectra = FloatLine(4, 3, 16);
    spectra->m_sSpecDriftHeader.dwValue8 = 1;
    // One X and one Y coordinate for each of the three curves of this 4-point page.
    spectra->m_pXCoords = {1, 2, 3};
    spectra->m_pYCoords = {4, 5, 6};
    spectra->m_pFrequencySweepData = std::make_unique<tagSFrequencySweepData>();
    spectra->UpdatePRMData();
    Bytes blob(200);
    // The bytes cycle through 0 to 6, so the last one, at index 199, is 3. The size given below is
    // the blob's full 200 bytes.
    for (std::size_t i = 0; i < blob.size(); ++i)
        blob[i] = static_cast<uint8_t>(i % 7);
    spectra->GetPRMData()->SetDataBuffer(blob);
    spectra->GetPRMData()->SetDataSize(200);
    list.Add(std::move(spectra));
    return WriteWz4(list);
}

// Sixteen values from -100 to -85, 64 bytes in all. The plain file is a seed itself and also the
// base that ValuesSizeBelowOneValue damages.
Bytes SmallImageWz4()
{
    PageList list;
    list.Add(Image(4, 4, 1));
    return WriteWz4(list);
}

// A grid spectroscopy page whose lines map to drift images.
Bytes GridWz4()
{
    PageList list;
    // Eight curves go with the four drift images added below, two curves to an image. The pointer
    // from Add is used to finish the page after the list has taken it.
    auto* spectra = list.Add(FloatLine(4, 8, 37));
    spectra->m_sSpecDriftHeader.dwValue8 = 2;
    spectra->SetPageGridYSize(2);
    for (int i = 0; i < 4; ++i)
        list.Add(Image(2, 2, 1))->SetPageDataType(OUTPUT_DRIFT_IMAGE_DATA);
    return WriteWz4(list);
}

// The 4 x 4 image whose values size says 2 bytes: it opened and saved, and the saved file no
// longer opened.
Bytes ValuesSizeBelowOneValue()
{
    Bytes bytes = SmallImageWz4();
    // The page header's place is read from the file's own page index, so the patch lands correctly
    // wherever the writer put the header. The field changed below drops from 64 to 2, less than
    // one 4-byte value, while the values themselves stay in the file.
    const auto header = static_cast<std::size_t>(At<int32_t>(bytes, qmv::wz4::kPageIndexArrayOffset + 32 + 4));
    Put<int32_t>(bytes, header + 44, 2);
    return bytes;
}

// A 4 x 4 image whose header gives the display a skew far past any output, a NaN angle, a NaN Y
// scale: drawn from a damaged file it asked for gigabytes and converted NaN to integers.
Bytes HostileHeaderWz4(float yScale, float xyScale, float angle)
{
    PageList list;
    auto* image = list.Add(Image(4, 4, 1));
    // The X and Z scales stay at 1, so the damage lies in the three parameters alone. main passes
    // 2e-9 with 0.5 for the huge skew, then NaN as the Y scale, then NaN as the angle.
    image->SetXScale(1.0f);
    image->SetYScale(yScale);
    image->SetXYscale(xyScale);
    image->SetAngle(angle);
    image->SetZScale(1.0f);
    return WriteWz4(list);
}

// The completed-line count is text and agrees with the image's two rows, so this file is
// consistent, unlike the huge ones built from the same kind of page. A float line page follows the
// image.
Bytes ImageWz3()
{
    PageList list;
    auto* image = list.Add(Image(3, 2, 7));
    image->SetCompletedLineCount(L"0002");
    list.Add(FloatLine(3, 2, 1));
    return WriteWz3(list);
}

// Rewrites the whole 18-unit field, 36 bytes, and fills the rest with zeros so that no tail of a
// longer old text remains. At offset 2 it covers bytes 2 to 37. A text longer than 18 units is
// cut.
void SetVersionText(Bytes& bytes, std::size_t offset, std::u16string_view text)
{
    for (std::size_t i = 0; i < 18; ++i)
        Put<char16_t>(bytes, offset + 2 * i, i < text.size() ? text[i] : u'\0');
}

// A 004.001 file of images each claiming 1766605619 x 1631872366 pixels over 6 values, with a
// completed-line count: finding their extremes once walked every claimed row, for seconds.
Bytes HugeClaimedImage4001()
{
    Bytes file;
    // Each of the eight records is written as a complete WZ3 file of its own, patched, and then
    // appended. The step 7 + i gives every record different values.
    for (int i = 0; i < 8; ++i) {
        PageList list;
        list.Add(Image(3, 2, 7 + i))->SetCompletedLineCount(L"0002");
        Bytes record = WriteWz3(list);
        SetVersionText(record, 2, qmv::wz3::kVersion4001Text);
        // The page rectangle starts at byte 56 as four 32-bit numbers, left and top being 0, so
        // bytes 64 and 68 hold the width and height. Their product is about 2.9e18 pixels, which
        // as 4-byte values passes the signed 64-bit range, while the record still carries 24 bytes
        // of values.
        Put<int32_t>(record, 56 + 8, 1766605619);
        Put<int32_t>(record, 56 + 12, 1631872366);
        file.insert(file.end(), record.begin(), record.end());
    }
    return file;
}

// One record of the 004.000 layout: the header, the texts, the values and a colour record.
Bytes OldRecord(int width, int height, const std::vector<int32_t>& values, const wchar_t* completedLines)
{
    tagOldSPageFixed h;
    h.nHeaderSize = qmv::wz3::kOldHeaderMaxSize;
    for (std::size_t i = 0; i < qmv::wz3::kVersion4000Text.size(); ++i)
        h.szVersion[i] = qmv::wz3::kVersion4000Text[i];
    h.nPageDataType = OUTPUT_IMAGE_DATA;
    h.nSource = 1;
    h.rcPage = {0, 0, width, height};
    h.nPageSourceType = 3;
    // The size comes from the values given, not from width x height. That lets a record claim
    // 1766605619 x 1631872366 pixels while holding six values, 24 bytes.
    h.nPageDataSize = static_cast<int32_t>(values.size() * 4);
    h.fZScale = 0.5f;
    h.nScan = 1;
    h.nGroupId = 8;
    // A new id on each call, so this seed's bytes differ from one run of the generator to the
    // next. Pages with an id from SeedId keep theirs.
    h.PageId = platform::NewGuid();
    // All fourteen texts are written, empty ones too. Just the first and the last are filled, the
    // last being the completed-line count.
    std::vector<std::u16string> texts(14);
    texts[0] = u"old label";
    // Copied one character at a time because wchar_t can be wider than the 16-bit units the file
    // holds.
    for (const wchar_t* c = completedLines; *c != 0; ++c)
        texts[13].push_back(static_cast<char16_t>(*c));
    h.nStringCount = static_cast<uint16_t>(texts.size());
    Bytes out(sizeof(h));
    // The header is copied once its fields are complete, the text count included. A field set
    // after this point would not reach the record.
    std::memcpy(out.data(), &h, sizeof(h));
    for (const auto& text : texts) {
        // A text is stored as a 16-bit count of units followed by the units, with no terminator.
        // "old label" takes 2 + 18 = 20 bytes and an empty text takes 2. With "0000" as the last
        // text, the fourteen take 28 + 18 + 8 = 54 bytes.
        const auto count = static_cast<int16_t>(text.size());
        out.insert(out.end(), reinterpret_cast<const uint8_t*>(&count), reinterpret_cast<const uint8_t*>(&count) + 2);
        out.insert(out.end(), reinterpret_cast<const uint8_t*>(text.data()),
                   reinterpret_cast<const uint8_t*>(text.data()) + text.size() * 2);
    }
    out.insert(out.end(), reinterpret_cast<const uint8_t*>(values.data()),
               reinterpret_cast<const uint8_t*>(values.data()) + values.size() * 4);
    SColorInfo color;
    color.nSize = sizeof(SColorInfo);
    Bytes record(sizeof(color));
    std::memcpy(record.data(), &color, sizeof(color));
    out.insert(out.end(), record.begin(), record.end());
    return out;
}

// ---- WZ2 ----

struct Wz2Page {
    int nPageType = 0;
    // Decides the width of a value in Encode: type 1 takes two bytes, type 3 one byte, anything
    // else four.
    int nDataType = 1;
    int nXSize = 2;
    int nYSize = 2;
    int nDataSize = -1;   // -1: x size x y size x value width
    int nSource = 1;
    // Appended as they are and not checked against the sizes above, so a page can claim far more
    // than it holds.
    Bytes values;

    // Builds a 512-byte header of texts at fixed places, followed directly by the values. The
    // block starts as zeros, so the unused part of a slot stays zero.
    Bytes Encode() const
    {
        Bytes block(512, 0);
        // Clips a text to 32 bytes so that it cannot run into the next slot. The page line of
        // Wz2SizesPast63Bits, with its two ten-digit sizes, is exactly 32 characters long and
        // fills its slot to the last byte.
        auto slot = [&block](int offset, const std::string& text) {
            std::memcpy(block.data() + offset, text.data(), std::min<std::size_t>(text.size(), 32));
        };
        const int width = nDataType == 1 ? 2 : nDataType == 3 ? 1 : 4;
        // The product is worked out only when no size was given: a 4 x 4 page of type 1 gives 4 *
        // 4 * 2 = 32. It is an int product, so a page with huge sizes has to set nDataSize itself.
        const int size = nDataSize >= 0 ? nDataSize : nXSize * nYSize * width;
        slot(0, "QUiVexa 3.1 03-14-95 09:26:53");
        slot(32, platform::Format("%d %d %d %d %d %d %d", nPageType, nDataType, 0, nXSize, nYSize, size, nSource));
        slot(64, "X 2.000000 10.000000 nm");
        slot(96, "Y 3.000000 20.000000 nm");
        slot(128, "Z 0.500000 3.000000 V");
        slot(160, "XY 0.000000 \xE9 0.000000");
        slot(192, "IV 1.500000 -0.250000");
        slot(224, "scan 1 0.002000");
        slot(256, "id 1 0");
        // The label is padded with blanks to twenty characters, the length that the scan target's
        // %20c format reads.
        slot(320, "Topography          ");
        // The three texts are separated by the byte 0xAF. The letters after the escapes, s and u,
        // are not hexadecimal digits, so each escape ends where it should.
        const std::string texts = "system\xAFsession\xAFuser";
        std::memcpy(block.data() + 352, texts.data(), texts.size());
        block.insert(block.end(), values.begin(), values.end());
        return block;
    }
};

Bytes Wz2File()
{
    Wz2Page image;
    image.nXSize = 4;
    image.nYSize = 4;
    image.values = Bytes(32, 7);
    Wz2Page spectra;
    spectra.nPageType = 3;
    spectra.nDataType = 2;
    spectra.nXSize = 2;
    spectra.nYSize = 2;
    // The 2 x 2 values of four bytes need 16 bytes and 32 more follow them, so the size must be
    // given; the default would say 16. This page's header starts at 512 + 32 = 544, right behind
    // the image's values.
    spectra.nDataSize = 16 + 32;
    spectra.values = Bytes(16 + 32, 1);
    Bytes out = image.Encode();
    const Bytes more = spectra.Encode();
    out.insert(out.end(), more.begin(), more.end());
    return out;
}

// Both sizes near 2e9 on a page of 4-byte values: their product in bytes once overflowed.
Bytes Wz2SizesPast63Bits()
{
    // In bytes the page claims 2e9 * 2e9 * 4 = 1.6e19, past the signed 64-bit limit of about
    // 9.2e18. The explicit size of 16 keeps Encode from multiplying these numbers in an int.
    Wz2Page page;
    page.nDataType = 2;
    page.nXSize = 2000000000;
    page.nYSize = 2000000000;
    page.nDataSize = 16;
    page.values = Bytes(16, 0);
    return page.Encode();
}

// ---- XML ----

std::string XmlDocument()
{
    CTXmlWriter writer;
    writer.Open();
    writer.WriteXMLStartTag(L"1.0", 1);
    writer.StartTag(L"Model");
    // The name holds an ampersand, angle brackets and a non-ASCII letter, so the reader meets
    // escaped characters as well as plain ones.
    writer.Attribute(L"Name", L"Scan \u00b5m & <probe>");
    writer.INTAttribute(L"Id", -42);
    writer.X32Attribute(L"Color", 0xff8000u);
    writer.FLOATAttribute(L"x", 1.5e-9f);
    writer.DoubleAttribute(L"y", -2.25e+15);
    writer.BOOLAttribute(L"Enabled", 1);
    writer.CloseStartTag(0);
    writer.Comment(L"a comment");
    writer.StartTag(L"Item");
    writer.Attribute(L"Type", L"TRUE");
    writer.Attribute(L"Value", L"0x1F");
    writer.Attribute(L"Font", L"-13,0,0,0,400,0,0,0,0,3,2,1,34");
    writer.AttributeUrlEncoded(L"a", L"b c%d");
    writer.CloseStartTag(0);
    writer.Text(L"text %41 and more", -1);
    // A CDATA section ends at "]]>" and not at "]]" alone, so this text stays one section.
    writer.CDATA(L"<raw> ]] data");
    writer.EndTag();
    writer.Tag(L"Empty");
    writer.EndTag();
    int size = 0;
    const char* buffer = writer.GetBuffer(&size);
    // The text is copied by its length while the writer, whose buffer this is, still exists.
    return std::string(buffer, static_cast<std::size_t>(size));
}

// ---- session preview pictures ----

// A session picture as the frame stores it: a BMP file image (file header, 40-byte information
// header, the colour table at 8 bits or fewer, rows padded to four bytes; a negative height is
// top-down).
Bytes PreviewBmp(int32_t width, int32_t height, uint16_t bitCount)
{
    const uint32_t colours = bitCount <= 8 ? 1u << bitCount : 0;
    // Rows are rounded up to whole 32-bit words: 9 pixels at 1 bit take 4 bytes, 5 pixels at 8
    // bits take 8, and 6 pixels at 24 bits take 20 instead of 18.
    const uint32_t rowBytes = (static_cast<uint32_t>(width) * bitCount + 31) / 32 * 4;
    const uint32_t rows = static_cast<uint32_t>(height < 0 ? -height : height);
    // The pixels start after both headers and the colour table: at 54 for 24 bits, at 118 for 4
    // bits and at 1078 for 8 bits.
    const uint32_t offset = 14 + 40 + colours * 4;
    Bytes image(offset + rowBytes * rows, 0);
    image[0] = 'B';
    image[1] = 'M';
    Put<uint32_t>(image, 2, static_cast<uint32_t>(image.size()));
    Put<uint32_t>(image, 10, offset);
    Put<uint32_t>(image, 14, 40);
    Put<int32_t>(image, 18, width);
    // The height keeps its sign here, because the sign carries the row order. The row count above
    // uses its absolute value.
    Put<int32_t>(image, 22, height);
    Put<uint16_t>(image, 26, 1);
    Put<uint16_t>(image, 28, bitCount);
    Put<uint32_t>(image, 34, rowBytes * rows);
    // The mask keeps the fourth byte of a colour entry zero. It matters from entry 85 on, where
    // the product first passes 24 bits.
    for (uint32_t i = 0; i < colours; ++i)
        Put<uint32_t>(image, 54 + 4 * i, (i * 0x00030507u) & 0x00FFFFFFu);
    // The pattern also runs through the padding at the end of the rows, so those bytes are mostly
    // not zero.
    for (std::size_t i = offset; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i * 37);
    return image;
}

// A session document whose preview element holds the Base64 text of the image, written the way
// the frame writes it: opened with Tag, the text raw, closed with EndTag.
std::string SessionWithPreview(const Bytes& image)
{
    CTXmlWriter writer;
    writer.Open();
    writer.WriteXMLStartTag(L"1.0", 1);
    writer.StartTag(L"OrqSession");
    writer.INTAttribute(L"Version", 1);
    writer.CloseStartTag(0);
    writer.Tag(L"SESSIONPREVIEWIMAGE");
    const std::string text = Base64Coder::Encode(image);
    // Base64 text holds no character that XML would need escaped, so it can go in raw.
    writer.PutAnsiString(text.c_str(), static_cast<int>(text.size()));
    writer.EndTag();
    writer.Tag(L"Windows");
    writer.EndTag();
    writer.EndTag();
    int size = 0;
    const char* buffer = writer.GetBuffer(&size);
    return std::string(buffer, static_cast<std::size_t>(size));
}

void SessionPreviewSeeds()
{
    Save("session_preview", "preview-24-bits.xms", SessionWithPreview(PreviewBmp(8, 4, 24)));
    Save("session_preview", "preview-8-bits.xms", SessionWithPreview(PreviewBmp(5, 3, 8)));
    Save("session_preview", "preview-1-bit-top-down.xms", SessionWithPreview(PreviewBmp(9, -2, 1)));
    Save("session_preview", "preview-32-bits.xms", SessionWithPreview(PreviewBmp(3, 3, 32)));
    // Saved as the bare picture bytes, without the session document around them.
    Save("session_preview", "bmp-4-bits", PreviewBmp(7, 2, 4));
    std::string open = SessionWithPreview(PreviewBmp(4, 4, 24));
    // The closing tag must be present: erase throws if find returns npos. Removing it leaves the
    // element opened and not closed.
    open.erase(open.find("</SESSIONPREVIEWIMAGE>"), std::string_view("</SESSIONPREVIEWIMAGE>").size());
    Save("session_preview", "only-opening-tag.xms", open);
    Bytes claimsMore = PreviewBmp(4, 4, 24);
    // The 4 x 4 picture at 24 bits is 54 + 4 * 12 = 102 bytes long, and its file header now says
    // 103.
    Put<uint32_t>(claimsMore, 2, static_cast<uint32_t>(claimsMore.size() + 1));
    Save("session_preview", "size-claims-more-than-decoded.xms", SessionWithPreview(claimsMore));
    const Bytes whole = PreviewBmp(6, 5, 24);
    // The whole picture is 54 + 5 * 20 = 154 bytes. Dropping seven leaves the last row with 13 of
    // its 20 bytes, while the headers still describe all five rows.
    Save("session_preview", "rows-cut-short.xms", SessionWithPreview(Bytes(whole.begin(), whole.end() - 7)));
}

// ---- image data ----

Bytes ImageBlob(int width, int height)
{
    platform::Bitmap bitmap(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bitmap.SetPixel(x, y, 0xff000000u | static_cast<uint32_t>(x * 40 + y * 7));
    CTXmlWriter writer;
    writer.Open();
    // The image data is written as the content of an element, so this one is there to hold it and
    // is stripped off again below.
    writer.StartTag(L"Small");
    writer.CloseStartTag(0);
    CTImageData image;
    image.Write(&writer, &bitmap);
    writer.EndTag();
    int size = 0;
    const char* buffer = writer.GetBuffer(&size);
    const std::string xml(buffer, static_cast<std::size_t>(size));
    // No XML declaration is written here, so the first '>' ends the start tag of Small and the
    // last '<' begins its end tag. Adding a declaration would make this cut in the wrong place.
    const auto begin = xml.find('>') + 1;
    const auto end = xml.rfind('<');
    std::string coded;
    // Line breaks and blanks in the element's text are layout, so they are taken out before
    // decoding.
    for (char c : xml.substr(begin, end - begin)) {
        if (c != '\r' && c != '\n' && c != ' ')
            coded.push_back(c);
    }
    const auto blob = Base64Coder::Decode(coded);
    return Bytes(blob.begin(), blob.end());
}

// ---- records ----

template <typename Record>
Bytes RecordBytes(Record& record)
{
    // GetTexts gives pointers to the record's own strings, so the assignment fills the record
    // itself before GetData turns it into bytes.
    for (std::wstring* text : record.GetTexts())
        *text = L"1 kHz \u00b5";
    return record.GetData();
}

// An archive written by the system's own ZIP writer from the named files (name in archive, text);
// a name ending in a separator is a folder entry.
Bytes ZipArchive(const std::vector<std::pair<std::wstring, std::string>>& entries)
{
    const fs::path path = g_work / "seed.zip";
    HTLZIP zip = TLCreateZip(path.wstring().c_str(), nullptr);
    // If no archive can be created the result is empty, and Save then writes a seed of no bytes.
    if (zip == nullptr)
        return {};
    int n = 0;
    for (const auto& [name, text] : entries) {
        // The test for an empty name must come first, since back() on an empty string is
        // undefined. A folder entry has no source file, so it skips the rest and uses no number.
        if (!name.empty() && (name.back() == L'/' || name.back() == L'\\')) {
            TLZipAddFolder(zip, name.c_str());
            continue;
        }
        const fs::path source = g_work / ("source" + std::to_string(n++));
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the archive writer opens the file.
        std::ofstream(source, std::ios::binary) << text;
        TLZipAdd(zip, name.c_str(), source.wstring().c_str());
    }
    // The archive is closed before it is read back, because a ZIP file has its directory at the
    // end.
    TLCloseZipZ(zip);
    return Load(path);
}

// A palette written by the profile's own writer from the text.
Bytes PaletteFile(const std::wstring& text)
{
    const fs::path source = g_work / "palette-source.xml";
    // The text is narrowed one character at a time, so the palettes given to this function must be
    // ASCII. The stream is closed again before LoadPalette reads the file.
    std::ofstream(source, std::ios::binary) << std::string(text.begin(), text.end());
    CItemProfile profile;
    if (!profile.LoadPalette(source.wstring().c_str()))
        return {};
    const fs::path path = g_work / "palette.xml";
    profile.WritePalette(path.wstring().c_str());
    return Load(path);
}

// A history folder written by the history library, packed as the history_folder target reads it.
Bytes HistoryFolder(const std::string& name, bool compressed)
{
    const fs::path folder = g_work / name;
    // Clears what an interrupted earlier run may have left, so that the packed files come from
    // this call alone.
    fs::remove_all(folder);
    fs::create_directories(folder);
    const uint64_t start = 1000000000;
    // The flag does nothing but choose the length: 3000 samples for the seed named as compressed,
    // 50 for the raw one.
    std::vector<int32_t> samples(compressed ? 3000 : 50);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int32_t>(i * 7 % 1000);
    {
        // The root file has a scope of its own, so it is closed and destroyed before the files are
        // loaded below.
        CHistoryRootFile root(folder.wstring(), platform::NewGuid(), start, FILE_ACCESS_WRITE);
        // The first signal takes just the first ten samples. The second starts 100000 later and
        // takes them all.
        auto first = std::make_shared<tagSSignal>(start, 10, SIGNAL_DATA_INT32, samples.data(), 1.0f, L"V", L"Z");
        root.AddSignal(5, L"Z", first, true);
        auto second = std::make_shared<tagSSignal>(start + 100000, static_cast<uint32_t>(samples.size()),
                                                   SIGNAL_DATA_INT32, samples.data(), 1.0f, L"V", L"Z");
        root.AddSignal(5, L"Z", second, false);
        for (uint64_t i = 0; i < 3; ++i) {
            root.AddNotification(SNotifData(start + i * 1000, static_cast<DWORD>(5000 + i), L"started"), i == 1);
            SParamData change;
            change.m_ullTimeStamp = start + i * 2000;
            change.m_nItemType = 12;
            change.m_nParamId = 101;
            change.m_strings = {L"Z Loop->Set point", L"nm", L"0.5", L""};
            root.AddParamChange(change, false);
        }
        // The stop time counts 5000 for each step between samples of the second signal. With 50
        // samples that is 100000 + 49 * 5000 = 345000 after the start. It is set while the file is
        // still open.
        root.GetHeader().m_ullStopTimeStamp = start + 100000 + 5000 * (samples.size() - 1);
        root.Close();
    }
    std::map<std::string, Bytes> files;
    for (const char* file : fuzz::kHistoryFiles)
        files[file] = Load(folder / file);
    return fuzz::PackHistory(files);
}

void RecordSeeds()
{
    // The page record gives its texts through a static function, so it is filled here instead of
    // through RecordBytes. The simple records below keep their default numbers and get texts only.
    tagSPage page;
    for (std::wstring* text : tagSPage::TextsOf(page))
        *text = L"label";
    page.rcPage = {0, 0, 4, 4};
    Save("records", "page", page.GetData());
    tagSSequentialDataHeader seq;
    seq.InitTipTrackParams();
    Save("records", "sequential-header", seq.GetData());
    tagsLithList points;
    points.nTotal = 2;
    points.AddEntry({1, 2, 0.5f, -0.5f});
    points.AddEntry({3, 4, 1.5f, 2.5f});
    Save("records", "point-list", points.GetData());
    tagPLLInfo pll;
    Save("records", "pll", RecordBytes(pll));
    tagPIControllerInfo pi;
    Save("records", "pi-controller", RecordBytes(pi));
    tagSPiezoSensitivityInfo piezo;
    Save("records", "piezo", RecordBytes(piezo));
    tagSHistoryInfo history;
    Save("records", "history", RecordBytes(history));
    tagSFrequencySweepData sweep;
    Save("records", "frequency-sweep", RecordBytes(sweep));
}

// Old ring-buffer files whose page names a history folder: beside the file, and ones that
// point elsewhere.
Bytes RingBufferFileNamingHistory(const std::wstring& strHistory)
{
    PageList list;
    auto page = std::make_unique<CImageDataPage>();
    page->SetPageRect({0, 0, 2, 2});
    page->SetPageDataSize(16);
    page->AllocPageData(4);
    // main passes "HistoryData/H", "/" and "..\Keep\H". The first and last name the folders that
    // the clear-out target creates beside and outside its Image folder, so the two sources must
    // keep these names in step.
    page->UpdateHistoryInfo(strHistory);
    list.Add(std::move(page));
    return WriteWz4(list);
}

}  // namespace

// A page's pixel-to-time index as the recorder writes it: runs every stride pixels.
Bytes PixelIndexFile(const std::string& name, int runs, int stride)
{
    const fs::path path = g_work / name;
    // Removes a leftover of the same name, so the index holds just the runs added below.
    fs::remove(path);
    {
        CPagePixel2TimeIndexFile file(g_work.wstring(), fs::path(name).wstring(), platform::NewGuid(), FILE_ACCESS_WRITE);
        for (int i = 0; i < runs; ++i) {
            SRTPixel2TimeInfo info;
            // With a stride of 100 the two runs start at pixels 0 and 100, at times 1000000 and
            // 1000977. With 600 runs and a stride of 4 the last one starts at pixel 2396, at time
            // 1585223. The time per pixel cycles from 3 to 7.
            info.m_Info.nPixel = i * stride;
            info.m_Info.ullTimeStamp = 1000000ull + 977ull * i;
            info.m_Info.ullTimePerPixel = 3 + i % 5;
            info.m_bNewRun = true;
            file.AddPixelTime(info);
        }
        file.Close();
    }
    return Load(path);
}

// ---- page graphs and rewrites ----

GUID SeedId(uint32_t n)
{
    // Gives a fixed id that differs in its first field alone, so these pages get the same ids on
    // every run.
    GUID id{};
    id.Data1 = n;
    return id;
}

// Fills one of the two value buffers and leaves the other alone: floats from -1.0 upwards, or
// integers from -50 to 50. Integer value 3, for example, is 111 % 101 - 50 = -40.
std::unique_ptr<CLineDataPage> GraphLine(tagOutputDataTypes type, int points, int curves, bool floats, uint32_t id)
{
    auto page = std::make_unique<CLineDataPage>(tagPlotType{1}, tagDataSource{1});
    page->SetPageDataType(type);
    page->SetPageRect({0, 0, points, curves});
    page->SetPageDataSize(static_cast<uint32_t>(points * curves * 4));
    page->SetXScale(0.5f);
    page->SetZScale(2.0f);
    page->SetZOffset(-1.0f);
    page->SetPageId(SeedId(id));
    page->m_sPage.strLabel = L"Current";
    const int n = points * curves;
    if (floats) {
        page->AllocFloatData(static_cast<uint64_t>(n));
        for (int i = 0; i < n; ++i)
            page->m_pFloatData[static_cast<std::size_t>(i)] = 0.1f * static_cast<float>((i * i) % 23) - 1.0f;
    } else {
        page->AllocPageData(static_cast<uint64_t>(n));
        for (int i = 0; i < n; ++i)
            page->GetPageData()[i] = (i * 37) % 101 - 50;
    }
    return page;
}

// The page graph's settings before the file: flags, data mode, mode points, AC mode, threshold.
Bytes GraphSeed(uint8_t flags, uint8_t mode, int8_t points, uint8_t ac, float threshold, const Bytes& file)
{
    // Eight bytes of settings come before the file: four single bytes, then the threshold as a
    // float at offset 4. A point count of -1 is stored as 255. The target that reads these seeds
    // has to use the same layout.
    Bytes seed = {flags, mode, static_cast<uint8_t>(points), ac, 0, 0, 0, 0};
    Put(seed, 4, threshold);
    seed.insert(seed.end(), file.begin(), file.end());
    return seed;
}

// Builds three files, two line pages, a tip track, and an image with a line, and uses them for
// both the graph and the rewrite seeds. Each seed puts its settings bytes in front of one of these
// files.
void GraphPageSeeds()
{
    PageList lines;
    lines.Add(GraphLine(OUTPUT_LINE_DATA, 16, 2, true, 1));
    lines.Add(GraphLine(OUTPUT_LINE_DATA, 12, 3, false, 2))->m_sPage.strLabel = L" Bias ";
    const Bytes twoLines = WriteWz4(lines);
    PageList sequence;
    auto tipTrack = std::make_unique<CSeqPage>();
    tipTrack->m_sSeqDataHeader.InitTipTrackParams();
    tipTrack->m_sSeqDataHeader.nEntryCount = 6;
    tipTrack->m_sTipTrackInfoHeader.strText = L"tip track";
    // The column count comes from the header, so InitTipTrackParams runs first. The float buffer
    // must hold six entries of that many columns.
    const int values = 6 * tipTrack->m_sSeqDataHeader.GetColumnCount();
    tipTrack->AllocFloatData(static_cast<uint64_t>(values));
    for (int i = 0; i < values; ++i)
        tipTrack->m_pFloatData[static_cast<std::size_t>(i)] = static_cast<float>((i * 7) % 11) - 2.5f;
    tipTrack->SetPageId(SeedId(3));
    sequence.Add(std::move(tipTrack));
    const Bytes sequenceFile = WriteWz4(sequence);
    PageList mixed;
    mixed.Add(Image(4, 4, 1));
    mixed.Add(GraphLine(OUTPUT_LINE_DATA, 9, 1, true, 4));
    const Bytes mixedFile = WriteWz4(mixed);

    Save("graph_page", "two-line-pages", GraphSeed(0, 0, 0, 0, 0.0f, twoLines));
    Save("graph_page", "two-line-pages-smoothed-selected", GraphSeed(1, 1, 3, 0, 0.0f, twoLines));
    Save("graph_page", "sequence-derivative-ac", GraphSeed(2, 2, 2, 1, 0.0f, sequenceFile));
    Save("graph_page", "sequence-second-derivative", GraphSeed(0, 3, 9, 2, 0.0f, sequenceFile));
    Save("graph_page", "image-and-line-integral", GraphSeed(2, 4, 1, 0, 0.0f, mixedFile));
    Save("graph_page", "line-density-of-states", GraphSeed(0, 5, 2, 3, 0.25f, mixedFile));
    // Mode 6 and a point count of -1 lie outside the values that the seeds above use.
    Save("graph_page", "every-block-no-mode", GraphSeed(3, 6, -1, 0, -1.0f, EveryBlockWz4()));

    // The rewrites: what to do, which page, then the file.
    const auto rewrite = [](uint8_t action, uint8_t which, const Bytes& file) {
        Bytes seed = {action, which};
        seed.insert(seed.end(), file.begin(), file.end());
        return seed;
    };
    Save("page_rewrite", "same-file-second-page", rewrite(0, 1, twoLines));
    Save("page_rewrite", "beside-older-file-first-page", rewrite(1, 0, twoLines));
    Save("page_rewrite", "new-format-sequence-page", rewrite(2, 0, sequenceFile));
    // Index 9 is past the two pages of this file, as it is past the single page of the small image
    // below.
    Save("page_rewrite", "append-own-page", rewrite(3, 9, mixedFile));
    Save("page_rewrite", "append-copy-of-a-page", rewrite(3, 1, mixedFile));
    Save("page_rewrite", "same-file-own-page", rewrite(0, 9, SmallImageWz4()));
    Save("page_rewrite", "append-to-a-text-file", rewrite(3, 0, Bytes{'n', 'o', 't', 'e', 's', '\r', '\n'}));
    Bytes cut = twoLines;
    // Keeps the first three quarters of the file, so whatever the writer put in the last quarter
    // is missing.
    cut.resize(cut.size() * 3 / 4);
    Save("page_rewrite", "append-to-a-cut-file", rewrite(3, 0, cut));
    Save("page_rewrite", "same-file-of-a-cut-file", rewrite(0, 0, cut));
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT-FOLDER\n", argv[0]);
        return 2;
    }
    g_output = argv[1];
    // The scratch folder lies inside the output folder and is removed at the end of main, so it
    // does not stay among the seeds.
    g_work = g_output / ".work";
    fs::create_directories(g_work);

    const Bytes everyBlock = EveryBlockWz4();
    const Bytes small = SmallImageWz4();
    const Bytes grid = GridWz4();
    const Bytes fewBytes = ValuesSizeBelowOneValue();
    const Bytes wz3 = ImageWz3();
    const Bytes huge4001 = HugeClaimedImage4001();
    Bytes old = OldRecord(2, 2, {1, 2, 3, 4}, L"0000");
    const Bytes hugeOld = OldRecord(1766605619, 1631872366, {5, -3, 9, 1, 0, 2}, L"0003");
    const Bytes wz2 = Wz2File();
    const Bytes wz2Overflow = Wz2SizesPast63Bits();

    for (const char* target : {"wz4_processor", "wz4_c_interface", "wz4_resave"}) {
        Save(target, "every-block.wz4", everyBlock);
        Save(target, "small-image.wz4", small);
        Save(target, "grid-spectra.wz4", grid);
        Save(target, "values-size-below-one-value.wz4", fewBytes);
    }
    Save("rb_clear_out", "small-image.wz4", small);
    Save("display_page", "small-image.wz4", small);
    Save("display_page", "every-block.wz4", everyBlock);
    Save("display_page", "skew-far-past-the-output.wz4", HostileHeaderWz4(2e-9f, 0.5f, 30.0f));
    Save("display_page", "y-scale-nan-with-skew.wz4", HostileHeaderWz4(std::nanf(""), 0.1f, 0.0f));
    Save("display_page", "angle-nan.wz4", HostileHeaderWz4(1.0f, 0.0f, std::nanf("")));
    Save("rb_clear_out", "history-beside.wz4", RingBufferFileNamingHistory(L"HistoryData/H"));
    Save("rb_clear_out", "history-root.wz4", RingBufferFileNamingHistory(L"/"));
    Save("rb_clear_out", "history-parent.wz4", RingBufferFileNamingHistory(L"..\\Keep\\H"));
    Save("wz4_resave", "image-004.002.wz3", wz3);
    Save("wz4_resave", "huge-claimed-image-004.001.wz3", huge4001);
    Save("wz4_resave", "image-004.000.wz3", old);
    Save("legacy_files", "image-004.002.wz3", wz3);
    Save("legacy_files", "huge-claimed-image-004.001.wz3", huge4001);
    Save("legacy_files", "image-004.000.wz3", old);
    Save("legacy_files", "huge-claimed-image-004.000.wz3", hugeOld);
    Save("legacy_files", "image-and-spectra.wz2", wz2);
    Save("legacy_files", "sizes-past-63-bits.wz2", wz2Overflow);

    Save("xml_reader", "model.xml", XmlDocument());
    Save("xml_reader", "latin1-without-declaration.xml", std::string("<a Name=\"caf\xE9\">\xB5m</a>"));
    // The length is given because the text contains zero bytes; without it the string would end
    // after the byte-order mark and '<'. Ten bytes are the mark and four little-endian characters.
    Save("xml_reader", "utf16.xml", std::string("\xFF\xFE<\0a\0/\0>\0", 10));
    Save("image_data", "three-by-two", ImageBlob(3, 2));
    Save("image_data", "one-by-one", ImageBlob(1, 1));

    Save("scan", "wz2-line", std::string("QUiVexa 3.1 03-14-95 09:26:53"));
    Save("scan", "numbers", std::string("1 2 -3 4 5 6 7"));
    Save("scan", "axis", std::string("X 1.5e-009 -2 nm"));
    Save("scan", "colour", std::string("ff,80,0"));
    Save("scan", "font", std::string("-13,0,0,0,400,0,0,0,0,3,2,1,34"));
    Save("scan", "special", std::string("-1.#INF 1.#QNAN 0x1F 9000000000"));
    Save("scan", "angle", std::string("XY 0.5 \xE9 30"));

    using DesktopKind = platform::DesktopMessage::Kind;
    Save("desktop_message", "reload-broadcast",
         DesktopMessage(DesktopKind::Broadcast, L"KyvCLUTReloadMessage_3970F630_3B75_4DB9_8EC2_A455E7A1EEFB", 0, 0));
    // Both parameters test the full width: -1 sets all 64 bits, and 1 shifted by 40 does not fit
    // in 32. The shift is done on an int64_t for that reason.
    Save("desktop_message", "close-broadcast-params",
         DesktopMessage(DesktopKind::Broadcast, L"KyvLumoCloseOrq_3970F630_3B75_4DB9_8EC2_A455E7A1EEFB", -1,
                        int64_t{1} << 40));
    Save("desktop_message", "copy-data-page",
         DesktopMessage(DesktopKind::ToWindow, L"WM_COPYDATA", 7, 0, Bytes{'C', ':', '/', 'd', 'a', 't', 'a', 0}));
    Save("desktop_message", "raise-utf8-name", DesktopMessage(DesktopKind::ToWindow, L"Raise \u00b5 \u2013", 0, 0));
    Bytes pastEnd = DesktopMessage(DesktopKind::ToWindow, L"WM_COPYDATA", 0, 0, Bytes{1, 2, 3});
    pastEnd[24] = 4;   // data length one past the end
    Save("desktop_message", "data-length-past-end", pastEnd);

    Save("history_folder", "raw-blocks", HistoryFolder("history-raw", false));
    Save("history_folder", "compressed-block", HistoryFolder("history-compressed", true));
    Save("pixel_index", "two-runs", PixelIndexFile("two-runs.p2t", 2, 100));
    Save("pixel_index", "compressed-block", PixelIndexFile("compressed.p2t", 600, 4));

    // The doubled backslashes put a backslash and a letter into the file, not a tab or line break.
    // The lines mix both kinds of ending with a comment, a blank line and one without a number.
    // The ids 1 and 4294967295 are among those the target looks up.
    Save("resource_catalogue", "catalogue.txt",
         std::string("# texts\n1\tOpen\n2\tSave \\t as\\n\r\n300\tback\\\\slash\n\nbad line\n4294967295\tlast\n"));

    Save("zip_archive", "experiment.zip",
         ZipArchive({{L"scan.ihl", "<?xml version = \"1.0\"?>\r\n<ConfigurationVector Version=\"2.12\"/>\r\n"}}));
    // Names ending in a backslash become folder entries, placed before the files inside them.
    Save("zip_archive", "support-files.zip",
         ZipArchive({{L"DefaultPalette.xml", "<Workspace Version=\"2.12\"/>"},
                     {L"Log\\", ""},
                     {L"Log\\Lumo_log_current.txt", "connected\r\nnoop ok\r\n"},
                     {L"Scripts\\", ""},
                     {L"Scripts\\init_1.fs", ": init ; \\ repeated text repeated text repeated text\r\n"}}));

    Save("palette", "skeleton.xml", PaletteFile(L"<Workspace Version=\"2.12\"><Workbench/><ProcedureSpace/></Workspace>"));
    Save("palette", "kinds.xml",
         PaletteFile(L"<Workspace Version=\"2.12\"><Workbench>"
                     L"<DefParameters Name=\"Common\" Id=\"7\"><Parameter Name=\"Gain\" DataType=\"double\" ID=\"150\" "
                     L"ParameterType=\"Variable\" DefaultValue=\"1\"><Variable MinValue=\"0\" MaxValue=\"9\"/></Parameter>"
                     L"</DefParameters><PaletteGroup Name=\"Blocks\" GroupType=\"Signal\" Visible=\"0\">"
                     L"<PaletteItem Name=\"Lockin\" ID=\"8101\" DisplayName=\"Lock-in\" InstanceCount=\"2\" "
                     L"Custom-Pin-Position=\"TRUE\"><InputPins><Pin Name=\"In\" ID=\"11\" PinType=\"1\" TypeID=\"0\" "
                     L"X=\"3\" Y=\"4\" Selected=\"false\"><Parameters><Parameter Name=\"Scale\" DataType=\"int\" ID=\"5\" "
                     L"ParameterType=\"Options\" DefaultValue=\"0\"><Options><Option>A</Option><Option>B</Option></Options>"
                     L"</Parameter></Parameters></Pin></InputPins><Parameters><UseParameter Name=\"Common\"/>"
                     L"<Parameter Name=\"Loop\" DataType=\"composite\" ID=\"160\" ControlName=\"pi\">"
                     L"<Parameter Name=\"Setpoint\" DataType=\"double\" ID=\"200\" ParameterType=\"Variable\" "
                     L"DefaultValue=\"0.5\"><Variable/></Parameter></Parameter></Parameters></PaletteItem>"
                     L"<PaletteItem Name=\"Align\" ID=\"9649\"><ProcGroups><ProcGroup Name=\"G\" Type=\"1\"><ProcTypeGroups>"
                     L"<ProcTypeGroup Name=\"T\"><ProcType Name=\"Scan\"/></ProcTypeGroup></ProcTypeGroups></ProcGroup>"
                     L"</ProcGroups></PaletteItem></PaletteGroup>"
                     L"<PaletteGroup Name=\"Heads\" GroupType=\"Scan Heads\"><PaletteItem Name=\"Composite_Item\" ID=\"8563\" "
                     L"DisplayName=\"My Head\" CompositeFileName=\"head.ihl\"/></PaletteGroup>"
                     L"</Workbench><ProcedureSpace/></Workspace>"));

    SessionPreviewSeeds();
    RecordSeeds();
    GraphPageSeeds();
    // Comes last because the builders called above, GraphPageSeeds included, still write their
    // files here.
    fs::remove_all(g_work);
    return 0;
}
