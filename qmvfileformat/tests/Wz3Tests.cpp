// WZ3 files: the generation probe, the 004.000 and 004.001/004.002 readers, the 004.002 writer,
// and the choice of where a 004.000 file is converted to.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <list>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "platform/BinaryIO.h"
#include "platform/Files.h"
#include "platform/Guid.h"
#include "qmvfileformat/KyvFileProcessor.h"
#include "qmvfileformat/PageKinds.h"
#include "qmvfileformat/Wz3Format.h"
#include "qmvfileformat/Wz3Reader.h"
#include "qmvfileformat/Wz3Writer.h"
#include "qmvfileformat/tests/TempFolderFixture.h"

namespace {

namespace fs = std::filesystem;
using namespace qmv::wz3;

using Bytes = std::vector<uint8_t>;

void Append(Bytes& out, const void* data, std::size_t size)
{
    // Adds raw bytes at the end. The fixture files are built by such calls in file order, so the
    // order of the calls is the layout.
    const auto* p = static_cast<const uint8_t*>(data);
    out.insert(out.end(), p, p + size);
}

template <typename T>
void Put(Bytes& out, const T& value)
{
    // Writes the object as it lies in memory, padding and byte order included, so it is meant for
    // plain values of fixed size.
    Append(out, &value, sizeof(T));
}

void PutText(Bytes& out, std::u16string_view text)
{
    // A stored text is a 16-bit count of UTF-16 units followed by the units, with no terminator.
    // The count is in units, so the bytes that follow are twice as many.
    Put(out, static_cast<int16_t>(text.size()));
    Append(out, text.data(), text.size() * 2);
}

void SetVersion(char16_t (&target)[18], std::u16string_view text)
{
    // Clearing the field first terminates a shorter text. The copy has no bound of its own, so a
    // text must not exceed 18 units; "QUiVexa 004.002 1" has 17 and leaves one zero.
    std::fill(std::begin(target), std::end(target), u'\0');
    std::copy(text.begin(), text.end(), target);
}

// A 004.001/004.002 header for a page of the given kind and size; nothing follows yet.
tagSWz3PageHeader Header(int nDataType, int nWidth, int nHeight, std::u16string_view version = kVersion4002Text)
{
    tagSWz3PageHeader h;
    h.nHeaderLength = kHeaderLength;
    SetVersion(h.szVersion, version);
    h.nPageDataType = nDataType;
    h.nSource = 1;
    h.rcPage = {0, 0, nWidth, nHeight};
    h.fXScale = 1.0f;
    h.fYScale = 1.0f;
    h.fZScale = 1.0f;
    // Each header gets a new id, so tests can tell pages apart and follow a record to the page
    // made from it.
    h.PageId = platform::NewGuid();
    return h;
}

// The stored header: its first 2 + nLength bytes, with nLength in the length field.
void PutHeader(Bytes& out, tagSWz3PageHeader h, int nLength = kHeaderLength)
{
    // The length field does not count its own 2 bytes. The structure is then cut or padded with
    // zeros to 2 + nLength, which gives short headers and, with a length of 0, a record of two
    // zero bytes.
    h.nHeaderLength = static_cast<uint16_t>(nLength);
    Bytes bytes(sizeof(h));
    std::memcpy(bytes.data(), &h, sizeof(h));
    bytes.resize(static_cast<std::size_t>(2 + nLength), 0);
    Append(out, bytes.data(), bytes.size());
}

void PutInts(Bytes& out, const std::vector<int32_t>& values) { Append(out, values.data(), values.size() * 4); }
void PutFloats(Bytes& out, const std::vector<float>& values) { Append(out, values.data(), values.size() * 4); }

void PutColorBody(Bytes& out, const SColorInfo& info, int nLength = kColorBodySize)
{
    Put(out, static_cast<uint16_t>(nLength));
    // The body leaves out the first 4 bytes of SColorInfo, and its length counts only what follows
    // the length field. A length above sizeof(SColorInfo) - 4 would read past the end of info.
    Append(out, reinterpret_cast<const uint8_t*>(&info) + 4, static_cast<std::size_t>(nLength));
}

// A histogram record: no texts, nValues integer values.
Bytes HistogramRecord(int nSourceType, int nScan = 0, GUID* pId = nullptr)
{
    Bytes out;
    tagSWz3PageHeader h = Header(OUTPUT_HISTOGRAM_DATA, 2, 1);
    h.nPageSourceType = nSourceType;
    h.nScan = nScan;
    // The size is in bytes and must match the two integers written below, or the reader would take
    // the next record from the wrong place.
    h.nPageDataSize = 8;
    if (pId != nullptr)
        *pId = h.PageId;
    PutHeader(out, h);
    PutInts(out, {1, 2});
    return out;
}

SColorInfo SampleColor(float fHue)
{
    SColorInfo info;
    // The bounds and transform differ from the reader's defaults of 0, 1 and SColorTransform(1),
    // so a field that was not read cannot pass as one that was.
    info.sHSVStart = {fHue, 0.5f, 0.25f};
    info.sHSVEnd = {fHue + 100.0f, 0.75f, 1.0f};
    info.nDirection = -1;
    info.nColors = 64;
    info.fLowerBound = 0.125f;
    info.fUpperBound = 0.875f;
    info.sTransform.f0 = 2.0f;
    info.sTransform.i7 = 3;
    return info;
}

GUID IdOf(const CKyvPage& page)
{
    GUID id;
    page.GetPageId(id);
    return id;
}

// Holds the reader's result code and the pages it handed over, which live on after the reader. The
// starting -1 lies outside the codes 0 to 3 that the tests accept.
struct ReadOutcome {
    int nResult = -1;
    std::vector<std::unique_ptr<CKyvPage>> pages;
};

class Wz3Test : public TempFolderTest {
protected:
    std::wstring FileName(const std::string& name) const { return platform::ToStoredPath(m_folder / name); }

    fs::path WriteFixture(const std::string& name, const Bytes& bytes)
    {
        const fs::path path = m_folder / name;
        EXPECT_TRUE(platform::WriteFileAtomically(path, bytes));
        return path;
    }

    // The two layouts have separate entry points, and the caller must know which one the file has;
    // nothing here probes it. The pages are taken whatever the result code is, because a failed
    // read can still leave earlier pages.
    static ReadOutcome Read(const fs::path& path, bool bOldLayout)
    {
        ReadOutcome outcome;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_GE(fd, 0);
        CWz3Reader reader(fd);
        outcome.nResult = bOldLayout ? reader.ReadWZ3File() : reader.ReadWZ3FileVerMin1();
        outcome.pages = reader.TakePages();
        ::close(fd);
        return outcome;
    }

    ReadOutcome ReadBytes(const Bytes& bytes, bool bOldLayout)
    {
        return Read(WriteFixture("fixture.wz3", bytes), bOldLayout);
    }
};

// ---- the probe ----

Bytes ProbeBytes(std::string_view ascii, std::u16string_view units, std::size_t nSize = kProbeSize)
{
    // Builds the start of a file for the probe. ASCII text goes to byte 0, as in WZ2 files, and
    // UTF-16 text to byte 2, behind the header length. The two ranges overlap, so a case gives
    // just one of them.
    Bytes bytes(nSize, 0);
    if (!ascii.empty())
        std::memcpy(bytes.data(), ascii.data(), std::min(ascii.size(), nSize));
    // A unit is copied only if both of its bytes fit. With a size of 36, unit 16 lands on bytes 34
    // and 35, so all 17 units are there and just the terminating zero is cut off.
    for (std::size_t i = 0; i < units.size() && 2 + 2 * i + 1 < nSize; ++i)
        std::memcpy(bytes.data() + 2 + 2 * i, &units[i], 2);
    return bytes;
}

TEST(Wz3Probe, TellsEveryGenerationApart)
{
    struct Case {
        const char* name;
        Bytes bytes;
        int version;
    };
    // The table fixes which parts of a signature count. The WZ2 text needs its closing blank, the
    // 004 texts must match exactly up to their zero, and a WZ4 text may have another minor version
    // but needs "1" as unit 16.
    const Case cases[] = {
        {"WZ2 signature, whatever follows", ProbeBytes("QUiVexa 3.1 garbage after it", u""), kVersionWz2},
        {"WZ2 signature without its blank", ProbeBytes("QUiVexa 3.1", u""), kVersionUnknown},
        {"004.000", ProbeBytes("", u"QUiVexa 004.000 1"), kVersion4000},
        {"004.001", ProbeBytes("", u"QUiVexa 004.001 1"), kVersion4001},
        {"004.002", ProbeBytes("", u"QUiVexa 004.002 1"), kVersion4001},
        {"004.002 cut before its NUL: missing bytes count as zero", ProbeBytes("", u"QUiVexa 004.002 1", 36), kVersion4001},
        {"004.000 text without its NUL", ProbeBytes("", u"QUiVexa 004.000 1x"), kVersionUnknown},
        {"another 004 text", ProbeBytes("", u"QUiVexa 004.003 1"), kVersionUnknown},
        {"WZ4", ProbeBytes("", u"QUiVexa 005.004 1"), kVersionWz4},
        {"WZ4, any minor version", ProbeBytes("", u"QUiVexa 005.917 1"), kVersionWz4},
        {"WZ4 signature with another unit 16", ProbeBytes("", u"QUiVexa 005.004 2"), kVersionUnknown},
        {"empty file", Bytes{}, kVersionUnknown},
        {"text file", ProbeBytes("hello, world", u""), kVersionUnknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ProbeFileVersion(c.bytes), c.version);
    }
}

TEST_F(Wz3Test, ReadingTheProbePutsTheFileBackToItsStart)
{
    const fs::path path = WriteFixture("probe.wz3", HistogramRecord(0));
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ::lseek(fd, 17, SEEK_SET);
    // The descriptor was moved to byte 17 before, so the probe must find the start by itself. Both
    // 004.001 and 004.002 texts are reported as kVersion4001.
    EXPECT_EQ(ReadFileVersion(fd), kVersion4001);
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 0);
    ::close(fd);
    // A bad descriptor gives the unknown version, not an error of its own.
    EXPECT_EQ(ReadFileVersion(-1), kVersionUnknown);
}

// ---- the 004.002 writer and the 004.001/004.002 reader ----

void ExpectSameStoredFields(const CKyvPage& read, const CKyvPage& written)
{
    const tagSPage& a = read.m_sPage;
    const tagSPage& b = written.m_sPage;
    EXPECT_EQ(a.nPageDataType, b.nPageDataType);
    EXPECT_EQ(a.nSource, b.nSource);
    EXPECT_EQ(a.nSubSource, b.nSubSource);
    EXPECT_EQ(a.nLineType, b.nLineType);
    EXPECT_EQ(a.rcPage, b.rcPage);
    EXPECT_EQ(a.nPageSourceType, b.nPageSourceType);
    EXPECT_EQ(a.nImageType, b.nImageType);
    EXPECT_EQ(a.nScan, b.nScan);
    EXPECT_EQ(a.nGroupId, b.nGroupId);
    EXPECT_EQ(a.nPageDataSize, b.nPageDataSize);
    EXPECT_EQ(a.nMinZValue, b.nMinZValue);
    EXPECT_EQ(a.nMaxZValue, b.nMaxZValue);
    // The scales and offsets are compared exactly and not within a tolerance, because the file has
    // to carry these numbers unchanged.
    EXPECT_EQ(a.fXScale, b.fXScale);
    EXPECT_EQ(a.fYScale, b.fYScale);
    EXPECT_EQ(a.fZScale, b.fZScale);
    EXPECT_EQ(a.fXYScale, b.fXYScale);
    EXPECT_EQ(a.fXOffset, b.fXOffset);
    EXPECT_EQ(a.fYOffset, b.fYOffset);
    EXPECT_EQ(a.fZOffset, b.fZOffset);
    EXPECT_EQ(a.fPeriod, b.fPeriod);
    EXPECT_EQ(a.fBias, b.fBias);
    EXPECT_EQ(a.fCurrent, b.fCurrent);
    EXPECT_EQ(a.fAngle, b.fAngle);
    EXPECT_EQ(a.PageId, b.PageId);
    EXPECT_EQ(a.nColorInfoCount, b.nColorInfoCount);
    EXPECT_EQ(a.nGridXSize, b.nGridXSize);
    EXPECT_EQ(a.nGridYSize, b.nGridYSize);
    // The texts are compared by position, so a failure is reported with the index of the text.
    const auto textsA = tagSPage::TextsOf(a);
    const auto textsB = tagSPage::TextsOf(b);
    for (std::size_t i = 0; i < textsA.size(); ++i) {
        SCOPED_TRACE(i);
        if (i == 4)
            continue;   // the path is the file's name
        // The file has room for the first kTextCount texts. Those beyond it must come back empty,
        // although FillHeader filled them on the written page.
        EXPECT_EQ(*textsA[i], i < kTextCount ? *textsB[i] : std::wstring());
    }
}

void FillHeader(CKyvPage& page, int nGroup, int nSourceType, int nSeed)
{
    tagSPage& h = page.m_sPage;
    h.nGroupId = nGroup;
    h.nPageSourceType = nSourceType;
    // Most fields depend on the seed, so pages of different seeds cannot be mistaken for each
    // other, and neighbouring fields differ so that a swap would show.
    h.nSubSource = nSeed + 1;
    h.nImageType = nSeed + 2;
    // The remainder keeps the scan mode within 0 to 3; the reader refuses a record with a mode
    // above 4.
    h.nScan = nSeed % 4;
    h.nMinZValue = -nSeed;
    h.nMaxZValue = nSeed * 10;
    h.fXScale = 1.5f + static_cast<float>(nSeed);
    h.fYScale = 2.5f;
    h.fZScale = 0.25f;
    h.fXYScale = 0.5f;
    h.fXOffset = -3.0f;
    h.fYOffset = 4.0f;
    h.fZOffset = 5.0f;
    h.fPeriod = 0.01f;
    h.fBias = -0.5f;
    h.fCurrent = 1e-9f;
    h.fAngle = 30.0f;
    h.nGridXSize = nSeed;
    h.nGridYSize = nSeed + 1;
    // The texts end in characters outside ASCII, so a conversion that keeps only single bytes
    // would fail the comparison.
    auto texts = tagSPage::TextsOf(h);
    for (std::size_t i = 0; i < texts.size(); ++i)
        *texts[i] = L"text " + std::to_wstring(nSeed) + L"." + std::to_wstring(i) + L" \u00e9\u4e2d";
}

template <typename Page>
std::unique_ptr<Page> IntPage(int nWidth, int nHeight, int nGroup, int nSourceType, int nSeed)
{
    auto page = std::make_unique<Page>();
    page->m_sPage.rcPage = {0, 0, nWidth, nHeight};
    FillHeader(*page, nGroup, nSourceType, nSeed);
    const int count = nWidth * nHeight;
    // Memory is requested in values, but the page's data size is set in bytes: a 4 x 3 page
    // allocates 12 values and states 48 bytes.
    EXPECT_TRUE(page->AllocPageData(static_cast<uint64_t>(count)));
    for (int i = 0; i < count; ++i)
        page->GetPageData()[i] = nSeed * 1000 + i - 7;
    page->SetPageDataSize(static_cast<uint32_t>(count * 4));
    return page;
}

std::unique_ptr<CLineDataPage> FloatSpectra(int nPoints, int nSpectra, int nGroup, int nSourceType, int nSeed)
{
    // Line type 1 with source 16 keeps its values in m_pFloatData, not in the integer buffer. The
    // width is the number of points and the height the number of spectra.
    auto page = std::make_unique<CLineDataPage>(tagPlotType{1}, tagDataSource{16});
    page->m_sPage.rcPage = {0, 0, nPoints, nSpectra};
    FillHeader(*page, nGroup, nSourceType, nSeed);
    const int count = nPoints * nSpectra;
    EXPECT_TRUE(page->AllocFloatData(static_cast<uint64_t>(count)));
    for (int i = 0; i < count; ++i)
        page->m_pFloatData[static_cast<std::size_t>(i)] = 0.5f * static_cast<float>(i + nSeed);
    page->SetPageDataSize(static_cast<uint32_t>(count * 4));
    // One x and one y per spectrum: the arrays must be as long as the page is high.
    for (int k = 0; k < nSpectra; ++k) {
        page->m_pXCoords.push_back(1.0f + static_cast<float>(k));
        page->m_pYCoords.push_back(-2.0f * static_cast<float>(k));
    }
    return page;
}

std::vector<int32_t> ValuesOf(CKyvPage& page)
{
    const std::size_t n = page.GetPageDataHeld();
    return n == 0 ? std::vector<int32_t>{} : std::vector<int32_t>(page.GetPageData(), page.GetPageData() + n);
}

TEST_F(Wz3Test, WrittenFileReadsBackAsTheSamePages)
{
    auto image = IntPage<CImageDataPage>(4, 3, 1, 0, 1);
    const std::vector<SColorInfo> colors{SampleColor(10.0f), SampleColor(20.0f)};
    image->SetClrInfoList(&colors);
    // The source type of 5 marks these spectra as processed, so a raw page can travel with them.
    // The raw spectra have source type 0.
    auto spectra = FloatSpectra(3, 2, 1, 5, 2);
    auto spectraRaw = FloatSpectra(3, 2, 1, 0, 3);
    auto histogram = IntPage<CHistogramPage>(5, 1, 2, 0, 4);
    auto table = std::make_unique<CTextDataPage>(tagPlotType{0}, tagDataSource{37});
    table->m_sPage.rcPage = {0, 0, 2, 2};
    FillHeader(*table, 2, 0, 5);
    ASSERT_TRUE(table->AllocPageData(4));
    table->SetPageDataSize(16);
    table->GetPageData()[3] = 99;
    table->m_pXCoords = {7.0f, 8.0f};
    table->m_pYCoords = {9.0f, 10.0f};
    auto backup = IntPage<CHistogramPage>(1, 1, 2, 4, 6);
    // A backup page must not reach the file. It stands before the table in the list, so the test
    // also shows that the pages after it are still written.
    backup->SetAsBackUp(true);
    backup->SetRawPage(IntPage<CHistogramPage>(1, 1, 2, 0, 7).release());

    spectra->SetRawPage(spectraRaw.get());
    // The spectra page now owns the raw page, so the unique_ptr gives it up here; keeping both
    // owners would delete it twice. The plain pointer stays for the comparison further down.
    CKyvPage* raw = spectraRaw.release();
    const std::wstring name = FileName("round.wz3");
    const std::list<CKyvPage*> pages{image.get(), spectra.get(), histogram.get(), backup.get(), table.get()};
    ASSERT_EQ(PutImageAsWz3File(name, pages), 1);

    ReadOutcome outcome = Read(platform::FromStoredPath(name), false);
    ASSERT_EQ(outcome.nResult, 1);
    ASSERT_EQ(outcome.pages.size(), 4u);   // the backup page is left out with its raw page
    // The list without the backup page, in the order written, so that the index of a page is the
    // same on both sides.
    const std::vector<CKyvPage*> written{image.get(), spectra.get(), histogram.get(), table.get()};
    for (std::size_t i = 0; i < written.size(); ++i) {
        SCOPED_TRACE(i);
        ExpectSameStoredFields(*outcome.pages[i], *written[i]);
        // The path is not read from the file: the reader fills in the name of the file it opened.
        EXPECT_EQ(outcome.pages[i]->m_sPage.strPath, name);
        EXPECT_EQ(ValuesOf(*outcome.pages[i]), ValuesOf(*written[i]));
    }

    auto* readImage = dynamic_cast<CImageDataPage*>(outcome.pages[0].get());
    ASSERT_NE(readImage, nullptr);
    EXPECT_EQ(*readImage->GetClrInfoList(), colors);
    EXPECT_TRUE(readImage->IsClutPresent());
    EXPECT_EQ(readImage->GetRawPage(), nullptr);   // raw data itself

    auto* readSpectra = dynamic_cast<CLineDataPage*>(outcome.pages[1].get());
    ASSERT_NE(readSpectra, nullptr);
    EXPECT_EQ(readSpectra->m_pFloatData, spectra->m_pFloatData);
    EXPECT_EQ(readSpectra->m_pXCoords, spectra->m_pXCoords);
    EXPECT_EQ(readSpectra->m_pYCoords, spectra->m_pYCoords);
    auto* readRaw = dynamic_cast<CLineDataPage*>(readSpectra->GetRawPage());
    ASSERT_NE(readRaw, nullptr);
    // The raw page must come back attached to its processed page with a full header of its own,
    // not as a fifth page and not as a copy of the processed header.
    ExpectSameStoredFields(*readRaw, *raw);
    EXPECT_EQ(readRaw->m_pFloatData, dynamic_cast<CLineDataPage*>(raw)->m_pFloatData);

    auto* readTable = dynamic_cast<CTextDataPage*>(outcome.pages[3].get());
    ASSERT_NE(readTable, nullptr);
    EXPECT_EQ(readTable->m_pXCoords, table->m_pXCoords);
    EXPECT_EQ(readTable->m_pYCoords, table->m_pYCoords);
}

TEST_F(Wz3Test, IntegersOfAFloatLineTypeReadBackAsTheSameNumbers)
{
    // A grid page of source 10 with line type 1 holds integers; the reader takes floats for it.
    auto grid = std::make_unique<CLineDataPage>(tagPlotType{1}, tagDataSource{10});
    grid->m_sPage.rcPage = {0, 0, 3, 2};
    FillHeader(*grid, 1, 0, 4);
    ASSERT_TRUE(grid->AllocPageData(6));
    // Fills in -2 to 3. Negative values and zero are included because their integer bits, read as
    // floats, would give quite different numbers.
    std::iota(grid->GetPageData(), grid->GetPageData() + 6, -2);
    grid->SetPageDataSize(24);
    const std::wstring name = FileName("grid.wz3");
    ASSERT_EQ(PutImageAsWz3File(name, {grid.get()}), 1);
    ReadOutcome outcome = Read(platform::FromStoredPath(name), false);
    ASSERT_EQ(outcome.nResult, 1);
    ASSERT_EQ(outcome.pages.size(), 1u);
    auto* back = dynamic_cast<CLineDataPage*>(outcome.pages[0].get());
    ASSERT_NE(back, nullptr);
    // The numbers survive and not the bits: -2 comes back as -2.0f. The integers must therefore
    // have been turned into floats on their way through the file.
    EXPECT_EQ(back->m_pFloatData, (std::vector<float>{-2.0f, -1.0f, 0.0f, 1.0f, 2.0f, 3.0f}));
}

TEST_F(Wz3Test, FailedWriteReturnsZeroAndLeavesTheFileAsItWas)
{
    const Bytes before{'o', 'l', 'd'};
    const fs::path path = WriteFixture("kept.wz3", before);
    auto image = IntPage<CImageDataPage>(64, 64, 1, 0, 1);
    // 64 x 64 values take 16,384 bytes, so a limit of 1000 bytes stops the write after it has
    // begun.
    platform::AtomicFile::SetWriteLimitForTesting(1000);
    const int written = PutImageAsWz3File(platform::ToStoredPath(path), {image.get()});
    // The limit is set on the class and not on one file, so it is lifted before the first check
    // that could leave the test; later writes would fail otherwise.
    platform::AtomicFile::SetWriteLimitForTesting(std::nullopt);
    EXPECT_EQ(written, 0);
    const auto after = platform::ReadFileBytes(path);
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(Bytes(after->begin(), after->end()), before);
    // A folder that does not exist ends the same way, with 0.
    EXPECT_EQ(PutImageAsWz3File(platform::ToStoredPath(m_folder / "no-such-folder" / "x.wz3"), {image.get()}), 0);
}

TEST_F(Wz3Test, ShortHeaderTakesDefaultsNotTheFieldsOfTheRecordBefore)
{
    Bytes file;
    tagSWz3PageHeader full = Header(OUTPUT_IMAGE_DATA, 1, 1);
    // The first record carries two colours and a grid of 7 x 9. A reader that reused its header
    // buffer without clearing it would show these numbers on the second page.
    full.nColorInfoCount = 2;
    full.nGridXSize = 7;
    full.nGridYSize = 9;
    PutHeader(file, full);
    PutColorBody(file, SampleColor(1.0f));
    PutColorBody(file, SampleColor(2.0f));

    tagSWz3PageHeader brief = Header(OUTPUT_IMAGE_DATA, 1, 1, kVersion4001Text);
    brief.nColorInfoCount = 5;   // beyond the short form: never stored
    brief.nGridXSize = 5;
    // The header is cut to the short form, so the grid sizes and the colour count set above do not
    // reach the file.
    PutHeader(file, brief, kShortHeaderLength);
    const SColorInfo withBounds = SampleColor(3.0f);
    PutColorBody(file, withBounds, kColorBodyWithBounds);

    ReadOutcome outcome = ReadBytes(file, false);
    ASSERT_EQ(outcome.nResult, 1);
    ASSERT_EQ(outcome.pages.size(), 2u);
    const CKyvPage& page = *outcome.pages[1];
    EXPECT_EQ(page.m_sPage.nPageHeaderSize, kShortHeaderLength);
    EXPECT_EQ(page.m_sPage.nGridXSize, 0);
    EXPECT_EQ(page.m_sPage.nGridYSize, 0);
    // A short header cannot state a colour count, so the reader takes one entry. Neither the 5 set
    // above nor the 2 of the record before may appear.
    EXPECT_EQ(page.GetClrInfoListCnt(), 1);
    auto* image = dynamic_cast<CImageDataPage*>(outcome.pages[1].get());
    ASSERT_NE(image, nullptr);
    const SColorInfo& entry = image->GetClrInfoList()->at(0);
    EXPECT_EQ(entry.sHSVStart, withBounds.sHSVStart);
    EXPECT_EQ(entry.fLowerBound, withBounds.fLowerBound);
    EXPECT_EQ(entry.fUpperBound, withBounds.fUpperBound);
    EXPECT_EQ(entry.sTransform, SColorTransform(1));   // a 40-byte body has no transform
}

TEST_F(Wz3Test, ShortColorBodyTakesDefaultBoundsAndTransform)
{
    Bytes file;
    tagSWz3PageHeader h = Header(OUTPUT_IMAGE_DATA, 1, 1);
    h.nColorInfoCount = 1;
    PutHeader(file, h);
    // The shortest body ends before the bounds. Its colours and number of steps are still read,
    // and the rest takes defaults.
    PutColorBody(file, SampleColor(5.0f), kColorBodyShort);
    ReadOutcome outcome = ReadBytes(file, false);
    ASSERT_EQ(outcome.nResult, 1);
    auto* image = dynamic_cast<CImageDataPage*>(outcome.pages.at(0).get());
    ASSERT_NE(image, nullptr);
    const SColorInfo& entry = image->GetClrInfoList()->at(0);
    EXPECT_EQ(entry.nColors, 64);
    EXPECT_EQ(entry.fLowerBound, 0.0f);
    EXPECT_EQ(entry.fUpperBound, 1.0f);
    EXPECT_EQ(entry.sTransform, SColorTransform(1));
}

TEST_F(Wz3Test, TextsOfCountZeroOrBelowAreEmptyAndTakeOnlyTheirCount)
{
    Bytes file;
    tagSWz3PageHeader h = Header(OUTPUT_HISTOGRAM_DATA, 1, 1);
    // More texts are announced than a page keeps. The reader must still step over the surplus
    // ones, or the value behind them would be read from the wrong place.
    h.nTextCount = 18;
    h.nPageDataSize = 4;
    PutHeader(file, h);
    // A count below zero stands for an empty text, so no units follow it and the next count comes
    // directly behind.
    Put(file, int16_t{-5});
    Put(file, int16_t{0});
    PutText(file, u"ab\0cd");   // a zero unit ends the text
    for (int i = 3; i < 18; ++i)
        PutText(file, u"x");     // texts after the fifteenth are dropped
    PutInts(file, {42});
    ReadOutcome outcome = ReadBytes(file, false);
    ASSERT_EQ(outcome.nResult, 1);
    const tagSPage& page = outcome.pages.at(0)->m_sPage;
    EXPECT_EQ(page.strLabel, L"");
    EXPECT_EQ(page.strSystemText, L"");
    EXPECT_EQ(page.strSessionText, L"ab");
    EXPECT_EQ(page.strOverSamplingCount, L"x");
    EXPECT_EQ(page.strSlicedVoltage, L"");
    // Reading 42 proves that the 18 texts were consumed to the byte.
    EXPECT_EQ(ValuesOf(*outcome.pages.at(0)), std::vector<int32_t>{42});
}

TEST_F(Wz3Test, RawRecordsJoinThePendingProcessedPageOnly)
{
    GUID a{}, b{}, c{}, d{};
    // The file holds raw a, processed b, raw c and raw d. Only c follows a processed page that
    // still lacks its raw data, so c joins b, while a and d stand alone.
    Bytes file = HistogramRecord(0, 0, &a);
    const Bytes processed = HistogramRecord(2, 0, &b);
    const Bytes raw = HistogramRecord(0, 0, &c);
    const Bytes another = HistogramRecord(0, 0, &d);
    file.insert(file.end(), processed.begin(), processed.end());
    file.insert(file.end(), raw.begin(), raw.end());
    file.insert(file.end(), another.begin(), another.end());
    // A data type without a page kind ends reading; what came before stays.
    tagSWz3PageHeader stop = Header(3, 1, 1);
    // This header is complete and has a known version; only its data type has no page kind. It
    // ends reading without an error, so the result stays 1 and the sound record behind it is not
    // reached.
    PutHeader(file, stop);
    const Bytes never = HistogramRecord(0);
    file.insert(file.end(), never.begin(), never.end());

    ReadOutcome outcome = ReadBytes(file, false);
    EXPECT_EQ(outcome.nResult, 1);
    ASSERT_EQ(outcome.pages.size(), 3u);
    EXPECT_EQ(IdOf(*outcome.pages[0]), a);
    EXPECT_EQ(IdOf(*outcome.pages[1]), b);
    EXPECT_EQ(IdOf(*outcome.pages[2]), d);   // a raw record after a raw record is a page of its own
    ASSERT_NE(outcome.pages[1]->GetRawPage(), nullptr);
    EXPECT_EQ(IdOf(*outcome.pages[1]->GetRawPage()), c);
    EXPECT_EQ(outcome.pages[2]->GetRawPage(), nullptr);
    EXPECT_EQ(outcome.pages[2]->m_sPage.nPageNum, 4);   // position in the file, raw records included
}

TEST_F(Wz3Test, ScanModeAboveFourIsAFormatErrorAfterTheEarlierPages)
{
    Bytes file = HistogramRecord(0);
    // A scan mode of 5 is the first one refused. The result becomes 2, but the page before it is
    // still handed over.
    const Bytes bad = HistogramRecord(0, 5);
    file.insert(file.end(), bad.begin(), bad.end());
    ReadOutcome outcome = ReadBytes(file, false);
    EXPECT_EQ(outcome.nResult, 2);
    EXPECT_EQ(outcome.pages.size(), 1u);
}

// ---- 004.000 ----

struct OldRecord {
    tagOldSPageFixed header;
    std::vector<std::u16string> texts;
    std::vector<int32_t> values;
    // Its first two bytes are replaced by the length when the record is written, so a test need
    // not fill them in.
    Bytes colorRecord;   // image pages: length and the rest of an SColorInfo
};

OldRecord OldImage()
{
    OldRecord r;
    // Unlike the newer layout, this size counts the whole stored header, the size field included.
    r.header.nHeaderSize = kOldHeaderMaxSize;
    SetVersion(r.header.szVersion, kVersion4000Text);
    r.header.nPageDataType = OUTPUT_IMAGE_DATA;
    r.header.nSource = 1;
    r.header.rcPage = {0, 0, 2, 2};
    // Source type 3 is what the WZ2 converter gives its images; the reader is expected to turn it
    // into 0.
    r.header.nPageSourceType = 3;
    r.header.nPageDataSize = 16;
    r.header.fZScale = 0.5f;
    r.header.nScan = 1;
    r.header.nGroupId = 8;
    r.header.PageId = platform::NewGuid();
    r.header.nOldValue160 = 77;   // not carried
    r.texts = {u"old label", u"system"};
    r.values = {1, 2, 3, 4};
    SColorInfo color = SampleColor(40.0f);
    r.colorRecord.resize(sizeof(SColorInfo));
    std::memcpy(r.colorRecord.data(), &color, sizeof(color));
    return r;
}

Bytes OldBytes(const OldRecord& r)
{
    Bytes out;
    tagOldSPageFixed h = r.header;
    // The number of texts is taken from the list, so it cannot disagree with what follows.
    h.nStringCount = static_cast<uint16_t>(r.texts.size());
    Bytes head(sizeof(h));
    std::memcpy(head.data(), &h, sizeof(h));
    // The header is cut to the size it states, so a smaller nHeaderSize gives a shorter record
    // that is still consistent.
    head.resize(std::min<std::size_t>(h.nHeaderSize, head.size()));
    Append(out, head.data(), head.size());
    for (const auto& text : r.texts)
        PutText(out, text);
    PutInts(out, r.values);
    Bytes color = r.colorRecord;
    if (color.size() >= 2) {
        // The length counts the whole colour record, its own two bytes included. In the newer
        // layout the length of a colour body leaves out the length field.
        const auto length = static_cast<uint16_t>(color.size());
        std::memcpy(color.data(), &length, 2);
    }
    Append(out, color.data(), color.size());
    return out;
}

TEST_F(Wz3Test, OldLayoutRecordBecomesACurrentPage)
{
    const OldRecord image = OldImage();
    Bytes file = OldBytes(image);
    OldRecord histogram = OldImage();
    histogram.header.nPageDataType = OUTPUT_HISTOGRAM_DATA;
    histogram.header.nHeaderSize = 160;   // a shorter stored header; the rest counts as zero
    // Only image records end in a colour record. Left in place, these bytes would follow the
    // histogram's values and be taken for the next header.
    histogram.colorRecord.clear();
    const Bytes second = OldBytes(histogram);
    file.insert(file.end(), second.begin(), second.end());

    ReadOutcome outcome = ReadBytes(file, true);
    ASSERT_EQ(outcome.nResult, 1);
    ASSERT_EQ(outcome.pages.size(), 2u);
    const tagSPage& page = outcome.pages[0]->m_sPage;
    // The page shows the version and header size of the current layout, not those it was read
    // with.
    EXPECT_TRUE(VersionTextIs(page.szVersion, kVersion4002Text));
    EXPECT_EQ(page.nPageHeaderSize, kHeaderLength);
    EXPECT_EQ(page.nPageSourceType, 0);   // pages from WZ2 conversions are raw here
    EXPECT_EQ(page.nGroupId, 8);
    EXPECT_EQ(page.nScan, 1);
    EXPECT_EQ(page.fZScale, 0.5f);
    EXPECT_EQ(page.PageId, image.header.PageId);
    EXPECT_EQ(page.strLabel, L"old label");
    EXPECT_EQ(page.strSystemText, L"system");
    EXPECT_EQ(page.nGridXSize, 0);
    EXPECT_EQ(ValuesOf(*outcome.pages[0]), image.values);
    auto* imagePage = dynamic_cast<CImageDataPage*>(outcome.pages[0].get());
    ASSERT_NE(imagePage, nullptr);
    EXPECT_TRUE(imagePage->IsClutPresent());
    ASSERT_EQ(imagePage->GetClrInfoListCnt(), 1);
    EXPECT_EQ(imagePage->GetClrInfoList()->at(0), SampleColor(40.0f));
    // The second record is found and read in full, so the first one was consumed exactly, and the
    // shorter header was followed by its texts at the right place.
    EXPECT_EQ(ValuesOf(*outcome.pages[1]), histogram.values);
}

// ---- hostile files ----

struct HostileCase {
    const char* name;
    Bytes bytes;
    int result;
    // The pages handed over in spite of the result: some faults are met only after the page itself
    // has been accepted.
    std::size_t pages;
};

std::vector<HostileCase> HostileCurrentLayout()
{
    std::vector<HostileCase> cases;
    const auto add = [&](const char* name, const Bytes& bytes, int result, std::size_t pages) {
        cases.push_back({name, bytes, result, pages});
    };
    {
        Bytes over;
        Put(over, uint16_t{173});
        // All 173 bytes are there, so the stated length alone must cause the refusal and not the
        // end of the file.
        over.resize(175, 0);
        add("header length above the buffer", over, 2, 0);
    }
    {
        Bytes b;
        PutHeader(b, Header(OUTPUT_HISTOGRAM_DATA, 1, 1));
        b.resize(100);
        add("header cut short", b, 2, 0);
    }
    {
        Bytes b;
        tagSWz3PageHeader h = Header(OUTPUT_HISTOGRAM_DATA, 1, 1);
        // The header asks for 2,147,483,632 bytes while 12 follow. The claim has to be checked
        // against the file and must not be allocated on trust.
        h.nPageDataSize = 0x7FFFFFF0;
        PutHeader(b, h);
        PutInts(b, {1, 2, 3});
        add("data size far past the end", b, 2, 0);
    }
    {
        Bytes b;
        tagSWz3PageHeader h = Header(OUTPUT_HISTOGRAM_DATA, 1, 1);
        // A negative size must be refused before it is used as an unsigned one, where it would
        // become huge.
        h.nPageDataSize = -4;
        PutHeader(b, h);
        add("negative data size", b, 2, 0);
    }
    {
        Bytes b;
        // The height is also the number of spectra, so each coordinate array would need about 8.6
        // GB, with 8 bytes left in the file.
        tagSWz3PageHeader h = Header(OUTPUT_LINE_DATA, 1, 0x7FFFFFFF);
        h.nSource = 16;
        PutHeader(b, h);
        PutFloats(b, {1.0f, 2.0f});
        add("spectral arrays far past the end", b, 2, 0);
    }
    {
        Bytes b;
        tagSWz3PageHeader h = Header(OUTPUT_IMAGE_DATA, 1, 1);
        h.nColorInfoCount = 0x7FFFFFFF;
        PutHeader(b, h);
        PutColorBody(b, SampleColor(1.0f));
        // One colour is present and the next one is missing. Faults in the colours give result 2
        // but leave the page in place, unlike faults in the header or the data size.
        add("colour count far above the records", b, 2, 1);
    }
    {
        Bytes b;
        tagSWz3PageHeader h = Header(OUTPUT_IMAGE_DATA, 1, 1);
        h.nColorInfoCount = 1;
        PutHeader(b, h);
        Put(b, uint16_t{73});
        // The 73 bytes are really present, so the limit of 72 decides and not the end of the file.
        b.resize(b.size() + 73, 0);
        add("colour body above 72 bytes", b, 2, 1);
    }
    {
        Bytes b;
        tagSWz3PageHeader h = Header(OUTPUT_IMAGE_DATA, 1, 1);
        h.nColorInfoCount = 1;
        PutHeader(b, h);
        Put(b, uint16_t{12});
        b.resize(b.size() + 12, 0);
        add("colour body too short to hold its colours", b, 2, 1);
    }
    {
        Bytes b;
        tagSWz3PageHeader h = Header(OUTPUT_HISTOGRAM_DATA, 1, 1);
        h.nTextCount = 1;
        PutHeader(b, h);
        Put(b, int16_t{20000});
        // Faults in the texts end with result 0 and not 2, and the page is still handed over.
        add("text longer than a text may be", b, 0, 1);
    }
    {
        Bytes b;
        tagSWz3PageHeader h = Header(OUTPUT_HISTOGRAM_DATA, 1, 1);
        h.nTextCount = 1;
        PutHeader(b, h);
        Put(b, int16_t{100});
        // The count before this promises 100 units, but only 6 bytes follow: the count and the two
        // units written here.
        PutText(b, u"ab");
        add("text units past the end", b, 0, 1);
    }
    {
        Bytes b;
        PutHeader(b, Header(OUTPUT_HISTOGRAM_DATA, -1, 1));
        add("negative width", b, 2, 0);
    }
    {
        Bytes b;
        PutHeader(b, Header(OUTPUT_HISTOGRAM_DATA, 1, 1, u"QUiVexa 009.000 1"));
        add("unknown version text", b, 2, 0);
    }
    {
        Bytes b;
        // Nothing but the length field is stored, so there is no version text to accept.
        PutHeader(b, Header(OUTPUT_HISTOGRAM_DATA, 1, 1), 0);
        add("empty header", b, 2, 0);
    }
    return cases;
}

TEST_F(Wz3Test, HostileCurrentLayoutHeadersGiveAResultWithoutCrashing)
{
    for (const HostileCase& c : HostileCurrentLayout()) {
        SCOPED_TRACE(c.name);
        // A fresh file and reader are used for each case, so one refused file cannot influence the
        // next.
        ReadOutcome outcome = ReadBytes(c.bytes, false);
        EXPECT_EQ(outcome.nResult, c.result);
        EXPECT_EQ(outcome.pages.size(), c.pages);
    }
}

TEST_F(Wz3Test, HostileOldLayoutHeadersGiveAFormatError)
{
    std::vector<HostileCase> cases;
    {
        cases.push_back({"header size 0", Bytes(400, 0), 2, 0});
    }
    {
        Bytes b;
        Put(b, uint16_t{185});
        b.resize(400, 0);
        cases.push_back({"header size above 184", b, 2, 0});
    }
    {
        Bytes b = OldBytes(OldImage());
        // The header states kOldHeaderMaxSize bytes, but the file ends after 100.
        b.resize(100);
        cases.push_back({"header cut short", b, 2, 0});
    }
    {
        OldRecord r = OldImage();
        r.header.nPageDataSize = 0x7FFFFFFC;
        cases.push_back({"data size far past the end", OldBytes(r), 2, 0});
    }
    {
        OldRecord r = OldImage();
        r.colorRecord.assign(2, 0);
        Bytes b = OldBytes(r);
        // OldBytes has just written the true length of 2 into the record, so it is set back to 0
        // here. A length of 0 would not even cover its own field.
        std::memset(b.data() + b.size() - 2, 0, 2);
        cases.push_back({"colour record of length 0", b, 2, 0});
    }
    {
        OldRecord r = OldImage();
        // 77 is one byte above the largest record. In this layout a bad colour record costs the
        // page as well, so no page is expected.
        r.colorRecord.resize(77, 0);
        cases.push_back({"colour record above 76 bytes", OldBytes(r), 2, 0});
    }
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.name);
        ReadOutcome outcome = ReadBytes(c.bytes, true);
        EXPECT_EQ(outcome.nResult, c.result);
        EXPECT_EQ(outcome.pages.size(), c.pages);
    }
}

TEST_F(Wz3Test, DamagedFilesNeverCrashTheReaders)
{
    auto image = IntPage<CImageDataPage>(3, 3, 1, 0, 1);
    auto spectra = FloatSpectra(2, 3, 1, 5, 2);
    // The damaged file includes a processed page with its raw page, so the joining of records is
    // exercised along with images and spectra.
    spectra->SetRawPage(FloatSpectra(2, 3, 1, 0, 3).release());
    const std::wstring name = FileName("sound.wz3");
    ASSERT_EQ(PutImageAsWz3File(name, {image.get(), spectra.get()}), 1);
    const auto sound = platform::ReadFileBytes(platform::FromStoredPath(name));
    ASSERT_TRUE(sound.has_value());
    Bytes old = OldBytes(OldImage());

    std::mt19937 random(12345);
    for (int round = 0; round < 200; ++round) {
        // Even rounds damage the current layout and odd rounds the old one. The call below picks
        // the entry point by the same parity, so the two lines must change together.
        Bytes bytes = round % 2 == 0 ? Bytes(sound->begin(), sound->end()) : old;
        // One to six bytes are overwritten with any value; a third of the files are then also cut
        // at a random place, possibly to nothing.
        const int flips = 1 + static_cast<int>(random() % 6);
        for (int i = 0; i < flips; ++i)
            bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
        if (random() % 3 == 0)
            bytes.resize(random() % bytes.size());
        SCOPED_TRACE(round);
        ReadOutcome outcome = ReadBytes(bytes, round % 2 == 1);
        // Damage may hit bytes that do not matter, so any result from 0 to 3 is accepted; the
        // point is that the call returns.
        EXPECT_GE(outcome.nResult, 0);
        EXPECT_LE(outcome.nResult, 3);
    }
}

// ---- converting a 004.000 file ----

TEST_F(Wz3Test, ConversionGoesBesideTheSourceAndNeverOverAFile)
{
    const fs::path source = WriteFixture("scan.wz3", OldBytes(OldImage()));
    // The target is the source's name with its extension replaced, in the same folder.
    const auto target = Wz4ConversionTarget(platform::ToStoredPath(source));
    ASSERT_TRUE(target.has_value());
    EXPECT_EQ(platform::FromStoredPath(*target), m_folder / "scan.wz4");

    WriteFixture("scan.wz4", Bytes{'k', 'e', 'e', 'p'});
    // Once the target exists there is no name to convert to. No other name is tried, so the caller
    // gets nothing and has to cope with that.
    EXPECT_FALSE(Wz4ConversionTarget(platform::ToStoredPath(source)).has_value());

    const fs::path named = WriteFixture("named.wz4", OldBytes(OldImage()));
    // The target of a file already named .wz4 would be the file itself.
    EXPECT_FALSE(Wz4ConversionTarget(platform::ToStoredPath(named)).has_value());

    const fs::path bare = WriteFixture("bare", OldBytes(OldImage()));
    // Without an extension to replace, the new one is added.
    EXPECT_EQ(platform::FromStoredPath(Wz4ConversionTarget(platform::ToStoredPath(bare)).value()), m_folder / "bare.wz4");
}

TEST_F(Wz3Test, ConvertedFileKeepsTheSourcesLastWriteTime)
{
    const fs::path source = WriteFixture("dated.wz3", OldBytes(OldImage()));
    const fs::path target = WriteFixture("dated.wz4", Bytes{1});
    // 400 days back lies far from the time of the test, so a target that merely kept its own fresh
    // time could not pass.
    const auto then = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    fs::last_write_time(source, then);
    EXPECT_TRUE(CopyLastWriteTime(platform::ToStoredPath(source), platform::ToStoredPath(target)));
    EXPECT_EQ(fs::last_write_time(target), then);
    EXPECT_FALSE(CopyLastWriteTime(platform::ToStoredPath(m_folder / "missing"), platform::ToStoredPath(target)));
}

Bytes FileBytes(const fs::path& path)
{
    const auto bytes = platform::ReadFileBytes(path);
    // A file that cannot be read gives an empty result, the same as an empty file. The comparisons
    // below use contents that are not empty, so they would notice it.
    return bytes ? Bytes(bytes->begin(), bytes->end()) : Bytes{};
}

TEST_F(Wz3Test, OpeningAnOldLayoutFileConvertsItBesideItWithoutTouchingIt)
{
    const OldRecord record = OldImage();
    const Bytes bytes = OldBytes(record);
    const fs::path source = WriteFixture("scan.wz3", bytes);
    const auto then = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    // The time is set after the file is written, because writing it would set a new one.
    fs::last_write_time(source, then);
    {
        // The block ends the processor's life before the files are compared, so the checks also
        // cover whatever its destruction does.
        CKyvFileProcessor processor(platform::ToStoredPath(source).c_str());
        EXPECT_EQ(processor.GetLastResult(), 1);
        EXPECT_EQ(processor.GetVersion(), kVersion4000);
        std::list<CKyvPage*> pages;
        processor.GetPageList(&pages);
        EXPECT_EQ(pages.size(), 1u);
    }
    // The source must keep both its bytes and its time: opening it is not allowed to rewrite it in
    // place.
    EXPECT_EQ(FileBytes(source), bytes);
    EXPECT_EQ(fs::last_write_time(source), then);

    const fs::path target = m_folder / "scan.wz4";
    ASSERT_TRUE(fs::exists(target));
    EXPECT_EQ(ProbeFileVersion(FileBytes(target)), kVersionWz4);
    EXPECT_EQ(fs::last_write_time(target), then);
    // A second processor opens the new file on its own. The page id and values must match the
    // original record, so the data made the whole way from the old layout to WZ4.
    CKyvFileProcessor converted(platform::ToStoredPath(target).c_str());
    EXPECT_EQ(converted.GetLastResult(), 1);
    std::list<CKyvPage*> pages;
    converted.GetPageList(&pages);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(IdOf(*pages.front()), record.header.PageId);
    EXPECT_EQ(ValuesOf(*pages.front()), record.values);
}

TEST_F(Wz3Test, OpeningAnOldLayoutFileKeepsAnExistingFileOfTheNewName)
{
    const fs::path source = WriteFixture("scan.wz3", OldBytes(OldImage()));
    const Bytes other{'k', 'e', 'e', 'p'};
    const fs::path existing = WriteFixture("scan.wz4", other);
    CKyvFileProcessor processor(platform::ToStoredPath(source).c_str());
    // Opening still succeeds and gives the pages although the conversion has nowhere to go.
    EXPECT_EQ(processor.GetLastResult(), 1);
    EXPECT_EQ(FileBytes(existing), other);
    // A later rewrite would go to the same name: it is refused rather than replace that file.
    EXPECT_EQ(processor.PutImageFile(nullptr, 1), 0);
    EXPECT_EQ(FileBytes(existing), other);
}

TEST_F(Wz3Test, OldLayoutFileReadOnlyInPartIsNotConverted)
{
    Bytes bytes = OldBytes(OldImage());
    // The file ends in the image's colour record, so the cut of 10 bytes falls there, behind a
    // complete header and complete values.
    bytes.resize(bytes.size() - 10);
    const fs::path source = WriteFixture("cut.wz3", bytes);
    CKyvFileProcessor processor(platform::ToStoredPath(source).c_str());
    EXPECT_EQ(processor.GetLastResult(), 2);
    // A partial read must not create a WZ4 file, which could pass for a full copy of the source.
    EXPECT_FALSE(fs::exists(m_folder / "cut.wz4"));
    EXPECT_EQ(FileBytes(source), bytes);
}

}  // namespace

namespace {

// An older file may claim more values than a WZ4 page can address; it is shown, but saving it as
// WZ4 would write a file that never opens again, so the save fails and writes nothing.
TEST_F(Wz3Test, PageClaimingMoreValuesThanWz4AddressesOpensButIsNotSavedAsWz4)
{
    auto image = IntPage<CImageDataPage>(3, 2, 1, 0, 1);
    image->SetCompletedLineCount(L"0002");
    const std::wstring name = FileName("huge.wz3");
    ASSERT_EQ(PutImageAsWz3File(name, {image.get()}), 1);
    Bytes bytes = FileBytes(platform::FromStoredPath(name));
    // The patches below reach up to byte 71, so the file must be longer than that.
    ASSERT_GT(bytes.size(), 72u);
    for (std::size_t i = 0; i < kVersion4001Text.size(); ++i)
        std::memcpy(bytes.data() + 2 + 2 * i, &kVersion4001Text[i], 2);
    const int32_t width = 1766605619;
    const int32_t height = 1631872366;
    // Width and height are overwritten at bytes 64 and 68. The page still holds 6 values but now
    // claims about 2.9e18, and the stated data size is left as it was.
    std::memcpy(bytes.data() + 64, &width, 4);
    std::memcpy(bytes.data() + 68, &height, 4);
    const fs::path source = WriteFixture("huge.wz3", bytes);

    CKyvFileProcessor processor(platform::ToStoredPath(source).c_str());
    ASSERT_EQ(processor.GetLastResult(), 1);
    std::list<CKyvPage*> pages;
    processor.GetPageList(&pages);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages.front()->m_sPage.rcPage.width, width);
    const fs::path target = m_folder / "huge.wz4";
    // The save must notice the claimed size before it puts a file in place: it returns 0, no
    // target appears and the source is unchanged.
    EXPECT_EQ(processor.PutImageFile(platform::ToStoredPath(target).c_str()), 0);
    EXPECT_FALSE(fs::exists(target));
    EXPECT_EQ(FileBytes(source), bytes);
}

}  // namespace
