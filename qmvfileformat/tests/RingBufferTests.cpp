/*
 * Tests files that are laid out in full at the start of a measurement and then filled while it
 * runs. CRingBufferFile is driven as an acquisition would drive it: WriteHeader once per page,
 * then SaveRingBufferData as lines are completed in memory. The writer tests call
 * CKyvIncrementalWriter directly on a stream and check offsets and bytes. Many tests reopen the
 * path through ReadBack while the writer still holds it, so they compare what a reader would see
 * at that moment. Test values encode page, line and point, which makes a misplaced value
 * recognisable.
 */
#include "qmvfileformat/RingBufferFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/Format.h"
#include "platform/Guid.h"
#include "platform/Time.h"
#include "qmvfileformat/KyvFileProcessor.h"
#include "qmvfileformat/PageKinds.h"
#include "qmvfileformat/QmvFileFormat.h"
#include "qmvfileformat/Wz4IncrementalWriter.h"
#include "qmvfileformat/tests/CaptureLogger.h"
#include "qmvfileformat/tests/TempFolderFixture.h"

namespace {

namespace fs = std::filesystem;

class RingBufferTest : public TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        IQmvFileFormat::m_pLogger = &m_logger;
    }
    void TearDown() override
    {
        // The pointer is shared by the whole process, while m_logger dies with the fixture, so it
        // has to be cleared here.
        IQmvFileFormat::m_pLogger = nullptr;
        TempFolderTest::TearDown();
    }

    std::wstring Folder() const { return m_folder.wstring(); }

    CaptureLogger m_logger;
};

// The fields are local time, so the file names the tests expect do not depend on the machine's
// time zone.
FILETIME LocalTime(int year, int month, int day, int hour, int minute, int second, int ms)
{
    SYSTEMTIME t;
    t.wYear = static_cast<WORD>(year);
    t.wMonth = static_cast<WORD>(month);
    t.wDay = static_cast<WORD>(day);
    t.wHour = static_cast<WORD>(hour);
    t.wMinute = static_cast<WORD>(minute);
    t.wSecond = static_cast<WORD>(second);
    t.wMilliseconds = static_cast<WORD>(ms);
    return platform::LocalSystemTimeToFileTime(t);
}

// An image page of width x height values, all zero until lines arrive.
std::unique_ptr<CImageDataPage> MakeImage(int width, int height, const wchar_t* label)
{
    auto page = std::make_unique<CImageDataPage>();
    page->SetLabel(label);
    page->SetPageRect({0, 0, width, height});
    // Bytes here, but a number of values in the allocation below: 4 x 3 gives 48 and 12.
    page->SetPageDataSize(static_cast<uint32_t>(width * height * 4));
    EXPECT_TRUE(page->AllocPageData(static_cast<uint64_t>(width) * height));
    return page;
}

int32_t ValueAt(int line, int point, int page) { return (page + 1) * 100000 + line * 100 + point; }

// What the acquisition does when a line is complete.
void AcquireLine(CKyvPage& page, int line, int pageIndex)
{
    // Changes only the page in memory; nothing reaches the file until SaveRingBufferData is called
    // for it.
    tagRECT_SIZE rect;
    page.GetPageRect(rect);
    for (int x = 0; x < rect.width; ++x)
        page.GetPageData()[line * rect.width + x] = ValueAt(line, x, pageIndex);
}

// The file as a WZ4 reader sees it.
struct ReadBack {
    // Opens and reads the file at construction, so each new instance is a fresh snapshot. The
    // listed pages are plain pointers that nothing here deletes; use them only while this object
    // lives.
    explicit ReadBack(const std::wstring& path) : processor(path.c_str(), false, true, false)
    {
        processor.GetPageList(&pages);
    }
    CKyvPage* Page(std::size_t i) const
    {
        auto it = pages.begin();
        std::advance(it, static_cast<long>(i));
        return i < pages.size() ? *it : nullptr;
    }
    CKyvFileProcessor processor;
    std::list<CKyvPage*> pages;
};

std::wstring CompletedLines(const CKyvPage& page)
{
    std::wstring text;
    page.GetCompletedLineCount(text);
    return text;
}

// Lines below `lines` carry the acquired values, the others are still zero.
void ExpectLines(const CKyvPage& page, int width, int height, int lines, int pageIndex)
{
    // A failed ASSERT leaves only this helper, and the calling test carries on.
    const int32_t* values = page.GetPageData();
    ASSERT_NE(values, nullptr);
    ASSERT_EQ(page.GetPageDataHeld(), static_cast<std::size_t>(width * height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            SCOPED_TRACE(testing::Message() << "line " << y << " point " << x);
            // The zeros matter as much as the values: they show that the room for missing lines
            // exists and that no line was written early.
            ASSERT_EQ(values[y * width + x], y < lines ? ValueAt(y, x, pageIndex) : 0);
        }
    }
}

// Finds the number under which this process holds the file open, by following the links in
// /proc/self/fd. Returns -1 if no link leads there.
int FindDescriptor(const fs::path& path)
{
    // The links show resolved paths, so the wanted path is resolved too in case the temporary
    // folder lies behind a symbolic link.
    const fs::path wanted = fs::weakly_canonical(path);
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        // An entry whose link cannot be read is skipped instead of throwing.
        std::error_code error;
        const fs::path target = fs::read_symlink(entry.path(), error);
        if (!error && target == wanted)
            return std::stoi(entry.path().filename().string());
    }
    return -1;
}

TEST_F(RingBufferTest, FileIsNamedAfterTheLocalTimeWithAnEnglishMonth)
{
    CRingBufferFile file(Folder(), LocalTime(2014, 3, 7, 9, 5, 3, 42));
    ASSERT_TRUE(file.IsOpen());
    // Numbers are padded with zeros, three digits for the milliseconds (42 becomes 042), and two
    // underscores stand before the seconds.
    EXPECT_EQ(file.GetFileName(), L"RB_Mar_07_2014_09_05__03_042.wz4");
    std::wstring full;
    file.GetFileFullName(full);
    EXPECT_EQ(fs::path(full), m_folder / "RB_Mar_07_2014_09_05__03_042.wz4");
    EXPECT_TRUE(fs::exists(full));
}

TEST_F(RingBufferTest, ImageAcquisitionReadsBackAfterEveryLine)
{
    constexpr int kWidth = 6;
    constexpr int kHeight = 10;
    CRingBufferFile file(Folder());
    ASSERT_TRUE(file.IsOpen());
    std::wstring path;
    file.GetFileFullName(path);
    auto first = MakeImage(kWidth, kHeight, L"Topography");
    auto second = MakeImage(kWidth, kHeight, L"Current");

    // Both calls give the total of 2 pages, while each lays out only the page it is handed.
    ASSERT_EQ(file.WriteHeader(2, first.get()), 1);
    ASSERT_EQ(file.WriteHeader(2, second.get()), 1);
    {
        ReadBack read(path);
        ASSERT_EQ(read.pages.size(), 2u);
        std::wstring label;
        read.Page(1)->GetLabel(label);
        EXPECT_EQ(label, L"Current");
        // Before the first line the count already has its four digits, so later counts can replace
        // it in place.
        EXPECT_EQ(CompletedLines(*read.Page(0)), L"0000");
        ExpectLines(*read.Page(0), kWidth, kHeight, 0, 0);
    }

    // The loop counts finished lines from 1, while AcquireLine takes an index from 0, hence line -
    // 1.
    for (int line = 1; line <= kHeight; ++line) {
        SCOPED_TRACE(testing::Message() << "after line " << line);
        AcquireLine(*first, line - 1, 0);
        AcquireLine(*second, line - 1, 1);
        ASSERT_EQ(file.SaveRingBufferData(static_cast<unsigned>(line), first.get()), 1);
        ASSERT_EQ(file.SaveRingBufferData(static_cast<unsigned>(line), second.get()), 1);

        // Reopened after every line while the writer still has the file open: each state in
        // between must be a complete, readable file.
        ReadBack read(path);
        ASSERT_EQ(read.processor.GetLastResult(), 1);
        ASSERT_EQ(read.pages.size(), 2u);
        const std::wstring expected = platform::Format(L"%04d", line);
        EXPECT_EQ(CompletedLines(*read.Page(0)), expected);
        EXPECT_EQ(CompletedLines(*read.Page(1)), expected);
        ExpectLines(*read.Page(0), kWidth, kHeight, line, 0);
        ExpectLines(*read.Page(1), kWidth, kHeight, line, 1);
    }
    // A run without failures must log nothing.
    EXPECT_TRUE(m_logger.lines.empty());
}

TEST_F(RingBufferTest, RunStoppedAfterThreeOfTenLinesStaysReadable)
{
    constexpr int kWidth = 5;
    constexpr int kHeight = 10;
    std::wstring path;
    {
        // The scope ends after 3 of 10 lines, and the file is destroyed with no finishing call, as
        // when a run is broken off.
        CRingBufferFile file(Folder());
        file.GetFileFullName(path);
        auto page = MakeImage(kWidth, kHeight, L"Z");
        ASSERT_EQ(file.WriteHeader(1, page.get()), 1);
        for (int line = 1; line <= 3; ++line) {
            AcquireLine(*page, line - 1, 0);
            ASSERT_EQ(file.SaveRingBufferData(static_cast<unsigned>(line), page.get()), 1);
        }
    }
    ReadBack read(path);
    ASSERT_EQ(read.pages.size(), 1u);
    EXPECT_EQ(CompletedLines(*read.Page(0)), L"0003");
    ExpectLines(*read.Page(0), kWidth, kHeight, 3, 0);
}

TEST_F(RingBufferTest, LineNumbersAreBoundedByTheFrameAndRepeatsWriteNothingNew)
{
    auto page = MakeImage(4, 3, L"Z");
    CRingBufferFile file(Folder());
    std::wstring path;
    file.GetFileFullName(path);
    ASSERT_EQ(file.WriteHeader(1, page.get()), 1);
    // All three lines are ready in memory, so what appears in the file depends only on the line
    // numbers passed below.
    for (int line = 0; line < 3; ++line)
        AcquireLine(*page, line, 0);
    ASSERT_EQ(file.SaveRingBufferData(2, page.get()), 1);
    // A value acquired again for an old line is not written: that line is done.
    page->GetPageData()[0] = -1;
    ASSERT_EQ(file.SaveRingBufferData(2, page.get()), 1);
    // Far beyond the frame, so it is cut to the height of 3. Only the line with index 2 is new,
    // and the count becomes 0003.
    ASSERT_EQ(file.SaveRingBufferData(1000, page.get()), 1);

    ReadBack read(path);
    ASSERT_EQ(read.pages.size(), 1u);
    EXPECT_EQ(CompletedLines(*read.Page(0)), L"0003");
    // Memory holds -1 by now, but the file keeps the value from the first save.
    EXPECT_EQ(read.Page(0)->GetPageData()[0], ValueAt(0, 0, 0));
    EXPECT_EQ(read.Page(0)->GetPageData()[11], ValueAt(2, 3, 0));
}

TEST_F(RingBufferTest, FilesCreatedInTheSameMillisecondGetDifferentNamesAndKeepTheirData)
{
    // One timestamp for both files, so that their names would be the same if nothing told them
    // apart.
    const FILETIME now = platform::FileTimeNow();
    CRingBufferFile first(Folder(), now);
    CRingBufferFile second(Folder(), now);
    ASSERT_TRUE(first.IsOpen());
    ASSERT_TRUE(second.IsOpen());
    EXPECT_NE(first.GetFileName(), second.GetFileName());

    auto a = MakeImage(3, 2, L"A");
    auto b = MakeImage(3, 2, L"B");
    ASSERT_EQ(first.WriteHeader(1, a.get()), 1);
    ASSERT_EQ(second.WriteHeader(1, b.get()), 1);
    AcquireLine(*a, 0, 0);
    // Page index 1 gives this file its own values, so data written into the wrong file would be
    // noticed.
    AcquireLine(*b, 0, 1);
    ASSERT_EQ(first.SaveRingBufferData(1, a.get()), 1);
    ASSERT_EQ(second.SaveRingBufferData(1, b.get()), 1);

    std::wstring pathA;
    std::wstring pathB;
    first.GetFileFullName(pathA);
    second.GetFileFullName(pathB);
    ReadBack readA(pathA);
    ReadBack readB(pathB);
    ASSERT_EQ(readA.pages.size(), 1u);
    ASSERT_EQ(readB.pages.size(), 1u);
    ExpectLines(*readA.Page(0), 3, 2, 1, 0);
    ExpectLines(*readB.Page(0), 3, 2, 1, 1);
}

TEST_F(RingBufferTest, ExistingFileOfTheSameNameIsNeitherTruncatedNorReused)
{
    const FILETIME when = LocalTime(2020, 12, 31, 23, 59, 59, 999);
    const fs::path taken = m_folder / "RB_Dec_31_2020_23_59__59_999.wz4";
    // Three bytes stand in the way under exactly the name that the time would give.
    ASSERT_TRUE(platform::WriteFileAtomically(taken, std::vector<uint8_t>{1, 2, 3}));
    CRingBufferFile file(Folder(), when);
    ASSERT_TRUE(file.IsOpen());
    // The millisecond carries into the next year.
    EXPECT_EQ(file.GetFileName(), L"RB_Jan_01_2021_00_00__00_000.wz4");
    EXPECT_EQ(fs::file_size(taken), 3u);
}

TEST_F(RingBufferTest, WriteFailureIsLoggedAndReportedAndNothingAfterItClaimsSuccess)
{
    auto page = MakeImage(4, 4, L"Z");
    CRingBufferFile file(Folder());
    std::wstring path;
    file.GetFileFullName(path);
    ASSERT_EQ(file.WriteHeader(1, page.get()), 1);
    AcquireLine(*page, 0, 0);
    ASSERT_EQ(file.SaveRingBufferData(1, page.get()), 1);

    // The disk refuses further writes: the file's descriptor now takes no writes.
    const int fd = FindDescriptor(path);
    ASSERT_GE(fd, 0);
    const int readOnly = ::open(fs::path(path).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(readOnly, 0);
    // The writer's descriptor number now refers to a read-only opening of the same file, so its
    // next write fails although the writer itself is unchanged.
    ASSERT_EQ(::dup2(readOnly, fd), fd);
    ::close(readOnly);

    AcquireLine(*page, 1, 0);
    EXPECT_EQ(file.SaveRingBufferData(2, page.get()), 0);
    EXPECT_TRUE(file.HasFailed());
    // One entry at level 0, which names the page by its label.
    ASSERT_EQ(m_logger.lines.size(), 1u);
    EXPECT_EQ(m_logger.levels[0], 0u);
    EXPECT_NE(m_logger.lines[0].find(L"Ombrix Failed For Z "), std::wstring::npos) << m_logger.lines[0];
    EXPECT_NE(m_logger.lines[0].find(L"failed"), std::wstring::npos);

    // The failure is permanent: later calls return 0 at once and add no log lines, so one fault
    // does not flood the log.
    AcquireLine(*page, 2, 0);
    EXPECT_EQ(file.SaveRingBufferData(3, page.get()), 0);
    EXPECT_EQ(file.WriteHistoryInfo(page.get()), 0);
    std::list<CKyvPage*> pages{page.get()};
    EXPECT_EQ(file.WriteProcedureResults(pages), 0);
    EXPECT_EQ(m_logger.lines.size(), 1u);

    // What was written before the failure still reads.
    ReadBack read(path);
    ASSERT_EQ(read.pages.size(), 1u);
    EXPECT_EQ(CompletedLines(*read.Page(0)), L"0001");
    ExpectLines(*read.Page(0), 4, 4, 1, 0);
}

TEST_F(RingBufferTest, FolderThatCannotHoldTheFileGivesAClosedFileThatRefusesWrites)
{
    CRingBufferFile file((m_folder / "missing").wstring());
    EXPECT_FALSE(file.IsOpen());
    ASSERT_EQ(m_logger.lines.size(), 1u);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(m_logger.lines[0].rfind(L"Ombrix Failed To Create ", 0), 0u) << m_logger.lines[0];
    auto page = MakeImage(2, 2, L"Z");
    EXPECT_EQ(file.WriteHeader(1, page.get()), 0);
    EXPECT_EQ(file.SaveRingBufferData(1, page.get()), 0);
    EXPECT_EQ(file.WriteHistoryInfo(page.get()), 0);
    // Creating the file logged its one line; the three refused writes add nothing.
    EXPECT_EQ(m_logger.lines.size(), 1u);
}

TEST_F(RingBufferTest, PageWithoutValuesIsLoggedWithItsLabelAndBracedGuid)
{
    CRingBufferFile file(Folder());
    CImageDataPage empty;
    // Format specifiers in the label would read missing arguments if the message were used as a
    // format string.
    empty.SetLabel(L"50%s %d %n");
    GUID id;
    empty.GetPageId(id);

    EXPECT_EQ(file.SaveRingBufferData(1, &empty), 0);
    EXPECT_EQ(file.SaveRingBufferData(1, nullptr), 0);
    ASSERT_EQ(m_logger.lines.size(), 2u);
    EXPECT_EQ(m_logger.levels[0], 0u);
    // The label is taken literally, never as a format.
    EXPECT_EQ(m_logger.lines[0], L"Ombrix Failed For 50%s %d %n " + platform::GuidToString(id) + L" : Pagedata is empty");
    // With no page, both label and id are empty, and only the spaces around them remain.
    EXPECT_EQ(m_logger.lines[1], L"Ombrix Failed For   : Pagedata is empty");
}

TEST_F(RingBufferTest, PagesOfOtherDataTypesAreNotLaidOut)
{
    CRingBufferFile file(Folder());
    std::wstring path;
    file.GetFileFullName(path);
    CHistogramPage histogram;
    histogram.SetPageRect({0, 0, 4, 1});
    histogram.SetPageDataSize(16);
    ASSERT_TRUE(histogram.AllocPageData(4));
    auto image = MakeImage(2, 2, L"Z");

    // A refused page uses no place in the index, so the image that follows becomes page 0.
    EXPECT_EQ(file.WriteHeader(2, &histogram), 0);
    EXPECT_EQ(file.WriteHeader(2, image.get()), 1);
    // The index has room for a second page, but a page that is already laid out is refused.
    EXPECT_EQ(file.WriteHeader(2, image.get()), 0);
    ReadBack read(path);
    ASSERT_EQ(read.pages.size(), 1u);
    EXPECT_EQ(read.Page(0)->GetPageDataType(), OUTPUT_IMAGE_DATA);
}

TEST_F(RingBufferTest, SpectraArriveCurveByCurveWithTheirDriftFooter)
{
    constexpr int kPoints = 8;
    constexpr int kCurves = 3;
    CLineDataPage page(tagPlotType{1}, tagDataSource{16});
    page.SetLabel(L"I(V)");
    // The width is the number of points and the height the number of curves: 8 x 3 values of 4
    // bytes give 96 bytes.
    page.SetPageRect({0, 0, kPoints, kCurves});
    page.SetPageDataSize(kPoints * kCurves * 4);
    ASSERT_TRUE(page.AllocFloatData(kPoints * kCurves));
    // One coordinate pair and one drift record for each of the three curves.
    page.m_pXCoords = {1.0f, 2.0f, 3.0f};
    page.m_pYCoords = {-1.0f, -2.0f, -3.0f};
    page.m_pSpecDrift.resize(kCurves);
    page.m_sSpecDriftHeader.strText = L"drift";

    CRingBufferFile file(Folder());
    std::wstring path;
    file.GetFileFullName(path);
    ASSERT_EQ(file.WriteHeader(1, &page), 1);
    for (int curve = 0; curve < kCurves; ++curve) {
        SCOPED_TRACE(testing::Message() << "curve " << curve);
        // Steps of 0.125 are exact in binary, so the values read back can be compared with ==.
        for (int i = 0; i < kPoints; ++i)
            page.m_pFloatData[static_cast<std::size_t>(curve * kPoints + i)] = static_cast<float>(curve) + 0.125f * i;
        page.m_pSpecDrift[static_cast<std::size_t>(curve)].fValues[0] = 10.0f + static_cast<float>(curve);
        // The largest line number is passed every time; no curve index is given, and every curve
        // so far must be readable afterwards.
        ASSERT_EQ(file.SaveRingBufferData(0xFFFFFFFF, &page), 1);

        ReadBack read(path);
        ASSERT_EQ(read.pages.size(), 1u);
        auto* readPage = dynamic_cast<CLineDataPage*>(read.Page(0));
        ASSERT_NE(readPage, nullptr);
        ASSERT_EQ(readPage->m_pFloatData.size(), static_cast<std::size_t>(kPoints * kCurves));
        // Earlier curves are checked again, so a later save that damaged them would show. Point 7
        // of curve 2 is 2 + 7 x 0.125 = 2.875.
        for (int c = 0; c <= curve; ++c)
            EXPECT_EQ(readPage->m_pFloatData[static_cast<std::size_t>(c * kPoints + 7)], static_cast<float>(c) + 0.875f);
        ASSERT_EQ(readPage->m_pSpecDrift.size(), static_cast<std::size_t>(kCurves));
        EXPECT_EQ(readPage->m_pSpecDrift[static_cast<std::size_t>(curve)].fValues[0], 10.0f + static_cast<float>(curve));
        EXPECT_EQ(readPage->m_pXCoords[2], 3.0f);
        EXPECT_EQ(readPage->m_pYCoords[1], -2.0f);
        EXPECT_EQ(readPage->m_sSpecDriftHeader.strText, L"drift");
    }
}

TEST_F(RingBufferTest, SweepResultsArrivingAfterTheLayoutAreAppendedWithoutTouchingOtherPages)
{
    CLineDataPage spectrum(tagPlotType{1}, tagDataSource{16});
    spectrum.SetPageRect({0, 0, 4, 1});
    spectrum.SetPageDataSize(16);
    ASSERT_TRUE(spectrum.AllocFloatData(4));
    auto image = MakeImage(3, 3, L"After");

    CRingBufferFile file(Folder());
    std::wstring path;
    file.GetFileFullName(path);
    // There is no sweep data yet, so the layout cannot contain a block for it.
    ASSERT_EQ(file.WriteHeader(2, &spectrum), 1);
    ASSERT_EQ(file.WriteHeader(2, image.get()), 1);
    for (int line = 0; line < 3; ++line)
        AcquireLine(*image, line, 0);
    ASSERT_EQ(file.SaveRingBufferData(3, image.get()), 1);

    spectrum.m_pFrequencySweepData = std::make_unique<tagSFrequencySweepData>();
    spectrum.m_pFrequencySweepData->dPeakFrequency = 123.5;
    // 26 characters, more than the 16 units of the field; 15 of them and a terminator are kept.
    spectrum.m_pFrequencySweepData->strPeakFrequencyUnit = L"a unit longer than sixteen";
    std::list<CKyvPage*> pages{&spectrum, image.get()};
    ASSERT_EQ(file.WriteProcedureResults(pages), 1);
    // The first write records where the block went. The second must overwrite it there, or the
    // file would grow with every call.
    const int64_t position = spectrum.m_nSweepFilePos;
    spectrum.m_pFrequencySweepData->dPeakFrequency = 7.0;
    ASSERT_EQ(file.WriteProcedureResults(pages), 1);
    EXPECT_EQ(spectrum.m_nSweepFilePos, position);

    ReadBack read(path);
    ASSERT_EQ(read.pages.size(), 2u);
    auto* readSpectrum = dynamic_cast<CLineDataPage*>(read.Page(0));
    ASSERT_NE(readSpectrum, nullptr);
    ASSERT_TRUE(readSpectrum->m_pFrequencySweepData);
    EXPECT_EQ(readSpectrum->m_pFrequencySweepData->dPeakFrequency, 7.0);
    EXPECT_EQ(readSpectrum->m_pFrequencySweepData->strPeakFrequencyUnit, L"a unit longer t");
    // The image lies behind the spectrum in the file, so it would be damaged if the sweep block
    // were squeezed in at the spectrum.
    ExpectLines(*read.Page(1), 3, 3, 3, 0);
}

TEST_F(RingBufferTest, HistoryWrittenLaterLandsInItsReservedBlock)
{
    auto page = MakeImage(2, 2, L"Z");
    CRingBufferFile file(Folder());
    std::wstring path;
    file.GetFileFullName(path);
    // The page has no history yet, but the layout keeps a block for it that can be filled later.
    ASSERT_EQ(file.WriteHeader(1, page.get()), 1);
    page->m_pHistoryInfo = std::make_unique<tagSHistoryInfo>();
    // 300 characters are cut to 259, which with the terminator makes 260 units.
    page->m_pHistoryInfo->strHistoryPath = std::wstring(300, L'h');
    page->m_pHistoryInfo->strPixelToTimeFile = L"Z_Forward_1.pixelindex";
    ASSERT_EQ(file.WriteHistoryInfo(page.get()), 1);

    ReadBack read(path);
    ASSERT_EQ(read.pages.size(), 1u);
    ASSERT_TRUE(read.Page(0)->m_pHistoryInfo);
    EXPECT_EQ(read.Page(0)->m_pHistoryInfo->strHistoryPath, std::wstring(259, L'h'));
    EXPECT_EQ(read.Page(0)->m_pHistoryInfo->strPixelToTimeFile, L"Z_Forward_1.pixelindex");
}

TEST_F(RingBufferTest, PageRecordsAndThumbnailReadBackAndTheThumbnailFollowsTheData)
{
    auto page = MakeImage(4, 4, L"Z");
    SColorInfo colour;
    colour.nColors = 64;
    page->AddToClrInfoList(colour);
    page->m_sImageDrift.fValues[6] = 6.5f;
    page->m_sImageDriftHeader.nCount = 3;
    page->SetAPIImage(1);
    page->m_pAPIInfo = std::make_unique<tagSAPIInfo>();
    page->m_pAPIInfo->fGain = 4.0f;
    page->m_pAPIInfo->strUnit = L"V";
    page->m_sPiezoSensitivityInfo.strTubeName = L"Tube";
    page->m_pScanProcessorInfo = std::make_unique<tagSScanProcessorInfo>();
    page->m_pScanProcessorInfo->dYSlope = 0.25;
    page->m_pLowPassFilter1Info = std::make_unique<tagLowPassFilterInfo>();
    page->m_pLowPassFilter1Info->strCutOffFrequency = L"1 kHz";
    page->SetStatusChannelText(L"status");
    page->SetCompletedLineCount(L"7");
    page->m_pThumbnail = {1, 2, 3, 4};
    // Filled with nines, so that mixing up the two thumbnails would show in the final comparison.
    page->m_pThumbnailAlt = {9, 9, 9, 9, 9, 9, 9, 9};
    page->m_nThumbnailCount = 4;
    page->m_sThumbnailHeader = {2, 2, 0};

    CRingBufferFile file(Folder());
    std::wstring path;
    file.GetFileFullName(path);
    ASSERT_EQ(file.WriteHeader(1, page.get()), 1);
    {
        ReadBack read(path);
        ASSERT_EQ(read.pages.size(), 1u);
        // A completed-line text that is not 4 characters long is stored as 4 digits.
        EXPECT_EQ(CompletedLines(*read.Page(0)), L"0007");
    }
    AcquireLine(*page, 0, 0);
    AcquireLine(*page, 1, 0);
    // Five values, but the layout was made for four, so the 100 must not be written past the room
    // reserved.
    page->m_pThumbnail = {5, 6, 7, 8, 100};
    ASSERT_EQ(file.SaveRingBufferData(2, page.get()), 1);

    ReadBack read(path);
    ASSERT_EQ(read.pages.size(), 1u);
    auto* image = dynamic_cast<CImageDataPage*>(read.Page(0));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(CompletedLines(*image), L"0002");
    std::wstring status;
    image->GetStatusChannelText(status);
    EXPECT_EQ(status, L"status");
    std::vector<SColorInfo> colours;
    image->GetClrInfoListTS(colours);
    // A page starts with one colour entry of its own, so the one added here is the second.
    ASSERT_EQ(colours.size(), 2u);
    EXPECT_EQ(colours[1].nColors, 64);
    EXPECT_EQ(image->m_sImageDrift.fValues[6], 6.5f);
    EXPECT_EQ(image->m_sImageDriftHeader.nCount, 3);
    ASSERT_TRUE(image->m_pAPIInfo);
    EXPECT_EQ(image->m_pAPIInfo->fGain, 4.0f);
    EXPECT_EQ(image->m_pAPIInfo->strUnit, L"V");
    EXPECT_EQ(image->m_sPiezoSensitivityInfo.strTubeName, L"Tube");
    ASSERT_TRUE(image->m_pScanProcessorInfo);
    EXPECT_EQ(image->m_pScanProcessorInfo->dYSlope, 0.25);
    // This record was never set, and it must come back absent and not as an empty record.
    EXPECT_FALSE(image->m_pPLLInfo);
    ASSERT_TRUE(image->m_pLowPassFilter1Info);
    EXPECT_EQ(image->m_pLowPassFilter1Info->strCutOffFrequency, L"1 kHz");
    // The room holds the four values of the thumbnail laid out, rewritten as the data arrive.
    EXPECT_EQ(image->m_nThumbnailCount, 4);
    EXPECT_EQ(image->m_pThumbnail, (std::vector<int32_t>{5, 6, 7, 8}));
    ExpectLines(*image, 4, 4, 2, 0);
}

TEST_F(RingBufferTest, ColumnScanRewritesTheWholeFrame)
{
    auto page = MakeImage(3, 4, L"Y");
    // In a column scan each new line touches every row, so there is no block of finished rows to
    // append.
    page->SetScan(2);
    CRingBufferFile file(Folder());
    std::wstring path;
    file.GetFileFullName(path);
    ASSERT_EQ(file.WriteHeader(1, page.get()), 1);
    for (int i = 0; i < 12; ++i)
        page->GetPageData()[i] = 1000 + i;
    ASSERT_EQ(file.SaveRingBufferData(1, page.get()), 1);

    ReadBack read(path);
    ASSERT_EQ(read.pages.size(), 1u);
    // The count says one line although all 12 values are in the file: for this scan it does not
    // limit what is written.
    EXPECT_EQ(CompletedLines(*read.Page(0)), L"0001");
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(read.Page(0)->GetPageData()[i], 1000 + i);
}

// ---- the incremental writer on its own ----

class IncrementalWriterTest : public TempFolderTest {
protected:
    // Creates the file and hands its descriptor to the stream, which the fixture owns. O_EXCL
    // makes a second call in the same test fail.
    CKyvRBStream& Open()
    {
        m_path = m_folder / "layout.wz4";
        const int fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        EXPECT_GE(fd, 0);
        m_stream = std::make_unique<CKyvRBStream>(platform::UniqueFd(fd));
        return *m_stream;
    }
    // Reads through the path and not through the stream, so it shows what has really reached the
    // file. An unreadable file gives an empty vector.
    std::vector<uint8_t> Bytes() const
    {
        const auto bytes = platform::ReadFileBytes(m_path);
        return bytes ? std::vector<uint8_t>(bytes->begin(), bytes->end()) : std::vector<uint8_t>{};
    }

    fs::path m_path;
    std::unique_ptr<CKyvRBStream> m_stream;
};

TEST_F(IncrementalWriterTest, SkipFileHeadersReservesTheIndexInBlocksOf64)
{
    const struct {
        int pages;
        uint64_t position;
    } cases[] = {{1, 5242}, {64, 5242}, {65, 10362}, {0, 122}};
    // The index follows the first 122 bytes and grows by 5120 bytes for 64 entries, which is 80
    // each: 122 + 64 x 80 = 5242, and 65 pages need two blocks, 122 + 128 x 80 = 10362.
    CKyvRBStream& stream = Open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pages);
        // A new writer each time on the same stream: the position is set from the start of the
        // file and not relative to the previous case.
        CKyvIncrementalWriter writer;
        ASSERT_TRUE(writer.SkipFileHeaders(stream, c.pages));
        EXPECT_EQ(stream.Position(), c.position);
    }
}

TEST_F(IncrementalWriterTest, IndexWithoutRoomLaysOutNoPage)
{
    CKyvRBStream& stream = Open();
    CKyvIncrementalWriter writer;
    auto page = MakeImage(2, 2, L"Z");
    // Without reserved entries the page's entry would overwrite its own header.
    ASSERT_TRUE(writer.SkipFileHeaders(stream, 0));
    EXPECT_EQ(writer.WriteRBPageHeader(page.get(), stream, m_path.wstring()), 0);
    // The refused page must not be counted either.
    EXPECT_EQ(writer.GetPageIndexCount(), 0);
}

TEST_F(IncrementalWriterTest, ImagePageBlocksFollowThePlannedLayout)
{
    CKyvRBStream& stream = Open();
    CKyvIncrementalWriter writer;
    auto page = MakeImage(4, 4, L"Z");
    page->AddToClrInfoList(SColorInfo{});
    page->AddToClrInfoList(SColorInfo{});
    ASSERT_EQ(page->GetClrInfoListCntTS(), 3);
    ASSERT_TRUE(writer.SkipFileHeaders(stream, 1));
    ASSERT_EQ(writer.WriteRBPageHeader(page.get(), stream, m_path.wstring()), 1);
    GUID id;
    page->GetPageId(id);
    const SKyvRBPagePlan& plan = *writer.GetPagePlan(id);
    const tagSKyvPageIndex& entry = *writer.GetPageIndex(id);

    // The 16 values of the 4 x 4 frame take 64 bytes, and the blocks checked below start right
    // behind them.
    const int32_t valuesEnd = entry.sObjects[1].nOffset + 64;
    const tagSKyvObject driftHeader = plan.sHeader.sObjects[1];
    // The three numbers are type, offset and size. The page header starts at 5242, directly behind
    // the index of one block.
    EXPECT_EQ(entry.sObjects[0], (tagSKyvObject{3, 5242, 180}));
    EXPECT_EQ(plan.sHeader.sObjects[5], (tagSKyvObject{9, valuesEnd, 76}));
    // Three colour entries of 76 bytes come first: 3 x 76 = 228.
    EXPECT_EQ(driftHeader, (tagSKyvObject{5, valuesEnd + 228, 12}));
    EXPECT_EQ(plan.sHeader.sObjects[2], (tagSKyvObject{6, driftHeader.nOffset + 12, 28}));
    // The drift header of 12 bytes and the drift record of 28 bytes lie in between, hence 40.
    EXPECT_EQ(plan.nHistoryOffset, driftHeader.nOffset + 40);
    // The offset stays 0 while the page has no history; the place reserved for it is known only to
    // the plan.
    EXPECT_EQ(plan.sHeader.sObjects[9], (tagSKyvObject{18, 0, 4}));
    EXPECT_EQ(plan.sHeader.sObjects[8], (tagSKyvObject{17, 0, 0}));
    // The next block starts after the 1048 bytes kept for the history, whether or not they are
    // ever used.
    EXPECT_EQ(plan.sHeader.sObjects[10].nOffset, plan.nHistoryOffset + 1048);
    // Types rise with the slots, from 21 in slot 12 to 31 in slot 22.
    for (int slot = 12; slot <= 22; ++slot)
        EXPECT_EQ(plan.sHeader.sObjects[slot].nObjectType, 21 + slot - 12);
}

TEST_F(IncrementalWriterTest, HistoryBlockIsClearedOnlyWhereItWasPlanned)
{
    CKyvRBStream& stream = Open();
    CKyvIncrementalWriter writer;
    auto page = MakeImage(4, 4, L"Z");
    ASSERT_TRUE(writer.SkipFileHeaders(stream, 1));
    ASSERT_EQ(writer.WriteRBPageHeader(page.get(), stream, m_path.wstring()), 1);
    GUID id;
    page->GetPageId(id);
    const SKyvRBPagePlan& plan = *writer.GetPagePlan(id);

    // Values already in the file where the stream happens to stand must survive.
    const int32_t dataOffset = writer.GetPageIndex(id)->sObjects[1].nOffset;
    // A pattern without zero bytes, so that any clearing shows.
    const std::vector<int32_t> values(16, 0x55555555);
    ASSERT_TRUE(stream.WriteAt(static_cast<uint64_t>(dataOffset), values.data(), 64));
    // The history block gets the pattern too; the zeros found there later must then come from the
    // writer.
    ASSERT_TRUE(stream.WriteAt(static_cast<uint64_t>(plan.nHistoryOffset), values.data(), 64));
    // Leaves the stream on the page's values: a writer that cleared from the current position
    // would wipe them.
    ASSERT_TRUE(stream.Seek(static_cast<uint64_t>(dataOffset)));
    ASSERT_TRUE(writer.WriteRBHistoryInfo(page.get(), stream));

    const std::vector<uint8_t> bytes = Bytes();
    ASSERT_GE(bytes.size(), static_cast<std::size_t>(plan.nHistoryOffset + 1048));
    EXPECT_EQ(std::memcmp(bytes.data() + dataOffset, values.data(), 64), 0);
    for (int i = 0; i < 1048; ++i)
        ASSERT_EQ(bytes[static_cast<std::size_t>(plan.nHistoryOffset + i)], 0) << i;
    tagSKyvObject slot9;
    // Slot 9 inside the stored header: 180 bytes come before the slots, and 180 + 9 x 12 = 288.
    std::memcpy(&slot9, bytes.data() + plan.nHeaderOffset + 288, sizeof(slot9));
    EXPECT_EQ(slot9, (tagSKyvObject{18, 0, 4}));

    page->m_pHistoryInfo = std::make_unique<tagSHistoryInfo>();
    // Now that the page has a history, the slot receives the planned offset, and readers can find
    // the block.
    ASSERT_TRUE(writer.WriteRBHistoryInfo(page.get(), stream));
    std::memcpy(&slot9, Bytes().data() + plan.nHeaderOffset + 288, sizeof(slot9));
    EXPECT_EQ(slot9, (tagSKyvObject{18, plan.nHistoryOffset, 4}));
}

// The blocks of an image page in the order the ring-buffer file writes them.
void LayOutImage(CKyvIncrementalWriter& writer, CKyvRBStream& stream, CKyvPage& page, const std::wstring& path)
{
    // Must come first: it makes the plan that gives the blocks below their places.
    ASSERT_EQ(writer.WriteRBPageHeader(&page, stream, path), 1);
    ASSERT_TRUE(writer.WriteColorInfo(&page, stream));
    ASSERT_TRUE(writer.WriteRBImageDriftHeader(stream, &page));
    ASSERT_TRUE(writer.WriteRBImageDrift(&page, stream));
    ASSERT_TRUE(writer.WriteRBHistoryInfo(&page, stream));
    ASSERT_TRUE(writer.WriteRBPiezoSensitivityInfo(&page, stream));
}

TEST_F(IncrementalWriterTest, PagesAppendedToTheIndexOfAnExistingFileAndTheParameterBlockRead)
{
    CKyvRBStream& stream = Open();
    auto first = MakeImage(2, 2, L"First");
    auto second = MakeImage(2, 2, L"Second");
    {
        CKyvIncrementalWriter writer;
        ASSERT_TRUE(writer.SkipFileHeaders(stream, 2));
        // The parameter block comes before the page's blocks are written: it must not land in them.
        ASSERT_EQ(writer.WriteRBPageHeader(first.get(), stream, m_path.wstring()), 1);
        CKyvPRMDataHolder* blob = CKyvPRMDataHolder::CreateInstance();
        ASSERT_NE(blob, nullptr);
        blob->SetDataBuffer(std::vector<uint8_t>(1000, 7));
        blob->SetDataSize(1000);
        ASSERT_TRUE(writer.WriteRBPRMData(stream, blob));
        // The test's reference ends here, before the headers are written, so the writer can no
        // longer rely on this holder.
        blob->Release();
        ASSERT_TRUE(writer.WriteColorInfo(first.get(), stream));
        ASSERT_TRUE(writer.WriteRBImageDriftHeader(stream, first.get()));
        ASSERT_TRUE(writer.WriteRBImageDrift(first.get(), stream));
        ASSERT_TRUE(writer.WriteRBHistoryInfo(first.get(), stream));
        ASSERT_TRUE(writer.WriteRBPiezoSensitivityInfo(first.get(), stream));
        // Written last, when the places of the page and of the parameter block are settled.
        ASSERT_TRUE(writer.WriteRBHeaders(stream));
    }
    // A second writer that knows nothing of the first page; the file itself is all that links the
    // two.
    CKyvIncrementalWriter later;
    ASSERT_TRUE(later.SkipFileHeaders(stream, 2));
    // Setting up the index left the stream in front of the first page, so it has to move to the
    // end or the new blocks would overwrite that page.
    ASSERT_TRUE(stream.SeekToEnd());
    LayOutImage(later, stream, *second, m_path.wstring());
    // Adds the new entry to the index already in the file. Both pages are looked up below, so an
    // update that replaced the first entry would fail there.
    ASSERT_TRUE(later.UpdateRBPageIndexArray(stream));

    CKyvFileProcessor processor(m_path.wstring().c_str(), true, true, false);
    ASSERT_EQ(processor.GetLastResult(), 1);
    std::vector<char> prm(1000);
    int size = 0;
    // A null buffer asks only for the size; the second call copies the bytes.
    ASSERT_EQ(processor.GetPRMData(nullptr, size), 1);
    EXPECT_EQ(size, 1000);
    ASSERT_EQ(processor.GetPRMData(prm.data(), size), 1);
    EXPECT_EQ(prm[999], 7);
    GUID id;
    second->GetPageId(id);
    CKyvPage* page = processor.GetPage(id);
    ASSERT_NE(page, nullptr);
    std::wstring label;
    page->GetLabel(label);
    EXPECT_EQ(label, L"Second");
    first->GetPageId(id);
    page = processor.GetPage(id);
    ASSERT_NE(page, nullptr);
    page->GetLabel(label);
    EXPECT_EQ(label, L"First");
}

TEST_F(IncrementalWriterTest, FixedTextsAreCutWithATerminatorAndPadded)
{
    const auto bytes = qmv::rb::FixedText(L"abcdefghijklmnopqrstuvwxyz", 16);
    // A 2-byte length, low byte first, and 16 units of 2 bytes: 2 + 2 x 16 = 34.
    ASSERT_EQ(bytes.size(), 34u);
    EXPECT_EQ(bytes[0], 16);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[2], 'a');
    // Unit 14 is the fifteenth letter and the last one kept; unit 15 is the terminator.
    EXPECT_EQ(bytes[2 + 2 * 14], 'o');
    EXPECT_EQ(bytes[2 + 2 * 15], 0);
    // A character that needs two units is never split.
    const auto pair = qmv::rb::FixedText(std::wstring(14, L'x') + L"\U0001F600", 16);
    // After 14 letters only one unit is free before the terminator, so the pair is dropped whole
    // and unit 14 is 0.
    EXPECT_EQ(pair[2 + 2 * 14], 0);
}

TEST_F(IncrementalWriterTest, WritesToAFailingDescriptorAreReported)
{
    // A Linux device on which every write fails as if the disk were full.
    const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    CKyvRBStream stream{platform::UniqueFd(fd)};
    CKyvIncrementalWriter writer;
    auto page = MakeImage(2, 2, L"Z");
    // Reserving the index still succeeds here; the failure first appears with the page header.
    ASSERT_TRUE(writer.SkipFileHeaders(stream, 1));
    EXPECT_EQ(writer.WriteRBPageHeader(page.get(), stream, L"/dev/full"), 0);
    EXPECT_TRUE(stream.Failed());
    EXPECT_NE(stream.GetError(), 0);
    EXPECT_FALSE(stream.GetErrorText().empty());
    // The stream stays failed, so later blocks are refused as well.
    EXPECT_FALSE(writer.WriteRBHeaders(stream));
}

TEST_F(IncrementalWriterTest, SecondaryFileHoldsTheRecordsWrittenSoFar)
{
    CKyvIncrementalWriter writer;
    writer.SetFileName((m_folder / "RB_x.wz4").wstring());
    ASSERT_EQ(writer.CreateSecFile(2, platform::FileTimeNow()), 1);
    const std::wstring name = writer.GetSecFileName();
    for (int i = 0; i < 3; ++i) {
        tagSImageDrift drift;
        // Seven floats per record, valued by record and column: record 2, column 3 is 23.
        for (int j = 0; j < 7; ++j)
            drift.fValues[j] = static_cast<float>(10 * i + j);
        ASSERT_EQ(writer.WriteSecFileData(2, i, {reinterpret_cast<const uint8_t*>(&drift), sizeof(drift)}), 1);

        // Read after every record without closing the secondary file, so its header must be kept
        // up to date all along.
        ReadBack read(name);
        ASSERT_EQ(read.pages.size(), 1u);
        auto* seq = dynamic_cast<CSeqPage*>(read.Page(0));
        ASSERT_NE(seq, nullptr);
        EXPECT_EQ(seq->m_sSeqDataHeader.nEntryCount, i + 1);
        // After three records there are 21 floats, and column 3 of record 2 lies at 3 x 3 + 2 =
        // 11.
        ASSERT_EQ(seq->m_pFloatData.size(), static_cast<std::size_t>(7 * (i + 1)));
        // Held column by column: column 3 of the last record.
        EXPECT_EQ(seq->m_pFloatData[static_cast<std::size_t>(3 * (i + 1) + i)], static_cast<float>(10 * i + 3));
    }
    // A record that would leave a gap is refused.
    tagSImageDrift drift;
    // Three records are stored, so the next index is 3; index 5 would leave two undefined records
    // in between.
    EXPECT_EQ(writer.WriteSecFileData(2, 5, {reinterpret_cast<const uint8_t*>(&drift), sizeof(drift)}), 0);
    writer.CloseSecFile();
    // Closing does not end the sequence: the next record in order is still accepted afterwards.
    EXPECT_EQ(writer.WriteSecFileData(2, 3, {reinterpret_cast<const uint8_t*>(&drift), sizeof(drift)}), 1);
}

}  // namespace
