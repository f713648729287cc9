/*
 * Checks the text listings of page graphs byte for byte, including separators, headings, the mean
 * column, page headers and what happens on failure. SListed shows a page of two lines and lists
 * one axis straight into a file, while other tests call the window's ExportToAscii, which takes
 * its format from the shared preferences. Dialogs are recorded and answered by RecordingDialogs,
 * so nothing waits for a user. Each test writes into a temporary folder of its own.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <regex>
#include <string>

#include "fotrix/Process.h"
#include "orvane/frames/AppPrefPersistence.h"
#include "orvane/pagegraph/AsciiListingFile.h"
#include "orvane/tests/KyvPageClassesFixture.h"
#include "orvane/tests/OrvaneTestFiles.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "platform/Files.h"
#include "platform/Format.h"
#include "platform/Text.h"
#include "qmvfileformat/LoadString.h"

namespace kyv_page_listing_test {

using namespace kyv_page_classes_fixture;
using orvane_test::ReadBytes;
using orvane_test::WriteBytes;
namespace fs = std::filesystem;

// The arguments are the separator index, whether page headers are left out, and whether column
// headings are written. Output(0, 1, 1) thus means tabs, no headers, with headings.
SOutput Output(DWORD separator, DWORD suppressHeaders, DWORD headings)
{
    SOutput output;
    output.SetSeparatorIndex(separator);
    output.SetHeaderSuppression(suppressHeaders);
    output.SetColumnHeading(headings);
    return output;
}

// The line page of the listing examples: 2 lines of 3 points, X from 0 in steps of 0.5.
std::unique_ptr<CLineDataPage> ListedPage()
{
    auto page = kyv_page_graph_fixture::MakeLinePage({{1, 2, 3}, {4, 5, 6}}, true, 0.5F, 1.0F, 0.0F, 11);
    page->SetLabel(L"L");
    page->SetXUnits(L"s");
    page->SetZUnits(L"V");
    page->SetDate(L"12/24/25");
    page->SetTime(L"10:11:12");
    return page;
}

// A window showing the listed page on its first chart.
struct SListed : SPageWindow {
    std::unique_ptr<CLineDataPage> page = ListedPage();
    explicit SListed(bool pixels = false)
    {
        if (pixels) {
            // One position per line, not per point, so two entries for two lines. They are set
            // before the page is handed to the window below.
            page->m_pXCoords = {10.0F, 20.0F};
            page->m_pYCoords = {30.0F, 40.0F};
        }
        EXPECT_EQ(window->AddPageYLabel(page.get(), 0), 1);
        EXPECT_EQ(window->LoadGraph(), 1);
    }
    std::string List(const SOutput& output, int all, const fs::path& path)
    {
        CAsciiListingFile file(path, output);
        EXPECT_TRUE(file.IsOpen());
        Axis(0)->ExportToAscii(file, all);
        // The file has to be closed before it is read back, and Close also reports whether writing
        // succeeded.
        EXPECT_TRUE(file.Close());
        return ReadBytes(path);
    }
};

// A row holds X and then one value from each line: the second is 0.5, 2 and 5. Exponents have
// three digits and lines end in CR LF, whatever the platform.
const std::string kRows = "\t0.0000000e+000\t1.0000000e+000\t4.0000000e+000\r\n"
                          "\t5.0000000e-001\t2.0000000e+000\t5.0000000e+000\r\n"
                          "\t1.0000000e+000\t3.0000000e+000\t6.0000000e+000\r\n";
const std::string kStart = "\r\n Plot Number: 1\r\n\r\n\r\n\r\n";

class KyvPageListing : public ::testing::Test {
protected:
    // The write limit is static and would carry over into later tests. Resetting it here also
    // covers a test that ended early.
    void TearDown() override { platform::AtomicFile::SetWriteLimitForTesting(std::nullopt); }
    orvane_test::TestFolder folder{"kyvlisting"};
};

}  // namespace kyv_page_listing_test

using namespace kyv_page_listing_test;

TEST_F(KyvPageListing, AYAxisListsItsCurvesByteForByte)
{
    SListed graph;
    const std::string listed = graph.List(Output(0, 1, 1), 0, folder / "a.txt");
    EXPECT_EQ(listed, kStart + "DATA TABLE 1\r\n\t1x s       \t1y1 V      \t1y2 V      \r\n" + kRows + "\r\n");
}

TEST_F(KyvPageListing, IncludingAllAddsTheMeanColumn)
{
    SListed graph;
    // The second argument adds the mean of the curves as a last column: in the first row (1 + 4) /
    // 2 = 2.5.
    const std::string listed = graph.List(Output(0, 1, 1), 1, folder / "a.txt");
    EXPECT_EQ(listed, kStart + "DATA TABLE 1\r\n\t1x s       \t1y1 V      \t1y2 V      \t1y3 AVG           \r\n"
                               "\t0.0000000e+000\t1.0000000e+000\t4.0000000e+000\t2.5000000e+000\r\n"
                               "\t5.0000000e-001\t2.0000000e+000\t5.0000000e+000\t3.5000000e+000\r\n"
                               "\t1.0000000e+000\t3.0000000e+000\t6.0000000e+000\t4.5000000e+000\r\n"
                               "\r\n");
}

TEST_F(KyvPageListing, WithTheHashSeparatorEveryRowStartsWithIt)
{
    SListed graph;
    const std::string listed = graph.List(Output(3, 1, 1), 0, folder / "a.txt");
    std::string rows = kRows;
    // The separator also opens a row, so replacing the tabs, including the leading ones, gives the
    // whole expected text.
    for (char& c : rows)
        if (c == '\t')
            c = '#';
    EXPECT_EQ(listed, kStart + "DATA TABLE 1\r\n#1x s       #1y1 V      #1y2 V      \r\n" + rows + "\r\n");
}

TEST_F(KyvPageListing, PixelPositionsOfTheLinesMakeTableThree)
{
    SListed graph(true);
    // The two pixel rows stand between the headings and the data, with one position under each
    // curve and no X value. Their presence changes the table number from 1 to 3.
    const std::string listed = graph.List(Output(0, 1, 1), 0, folder / "a.txt");
    EXPECT_EQ(listed, kStart + "DATA TABLE 3\r\n\t1x s       \t1y1 V      \t1y2 V      \r\n"
                               "\tX_pixel           \t1.0000000e+001\t2.0000000e+001\r\n"
                               "\tY_pixel           \t3.0000000e+001\t4.0000000e+001\r\n" +
                          kRows + "\r\n");
}

TEST_F(KyvPageListing, HeadersNameThePageTheModesAndTheRawValues)
{
    SListed graph;
    // The changes are made on the page the window shows, since that is the one the listing
    // describes, and not on graph.page.
    CKyvPage* shown = graph.ShownPage(0);
    shown->SetBias(0.5F);
    shown->SetSystemText(L"noise 3 pA/\u00fbHz");
    int ac = 1;
    graph.Axis(0)->SetACDCMode(ac);
    const std::string listed = graph.List(Output(1, 0, 0), 0, folder / "a.txt");
    // The unit text is wide, while the listing is written in Windows-1252, so it is converted
    // before being searched for in the bytes.
    const std::string bias = platform::ToWindows1252(fotrix::CProcess::PhysUnit(0.5F, L"V", -1));
    EXPECT_NE(listed.find("\r\n\tL bias " + bias + ", current "), std::string::npos) << listed;
    // The character before Hz stands for a root sign in the system text and is listed as Hz^(1/2).
    EXPECT_NE(listed.find("\r\n\tnoise 3 pA/Hz^(1/2); ; \r\n"), std::string::npos) << listed;
    EXPECT_NE(listed.find("2 lines of 3 points, x units s y units V\r\nL\r\nRaw Data With AC\r\n\r\nDATA TABLE 0\r\n"), std::string::npos)
        << listed;
    EXPECT_EQ(listed.find("1x "), std::string::npos);

    CAsciiListingFile file(folder / "raw.txt", Output(0, 1, 1));
    // AC mode is still on, yet the raw export must give the stored 1 to 6 without the mean taken
    // off. It also has two blank lines fewer before the table than the ordinary listing.
    graph.Axis(0)->RawExportToAscii(file, 1);
    ASSERT_TRUE(file.Close());
    EXPECT_EQ(ReadBytes(folder / "raw.txt"), "\r\n Plot Number: 1\r\n\r\nDATA TABLE 1\r\n\t1x s       \t1y1 V      \t1y2 V      \t1y3 AVG           \r\n"
                                             "\t0.0000000e+000\t1.0000000e+000\t4.0000000e+000\t2.5000000e+000\r\n"
                                             "\t5.0000000e-001\t2.0000000e+000\t5.0000000e+000\t3.5000000e+000\r\n"
                                             "\t1.0000000e+000\t3.0000000e+000\t6.0000000e+000\t4.5000000e+000\r\n"
                                             "\r\n");
}

TEST_F(KyvPageListing, AHiddenCurveIsListedOnlyAfterTheAnswerNo)
{
    struct Case {
        int answer;
        bool listed;
    };
    // Yes leaves the hidden curve out and No lists it, so the two answers must not be swapped.
    for (const Case c : {Case{IDYES, false}, Case{IDNO, true}}) {
        SCOPED_TRACE(c.answer);
        SListed graph;
        graph.Group(0)->GetAtCurve(1)->SetVisible(0);
        CAppPrefPersistence::GetInstance().SetOutput(Output(0, 1, 1));
        RecordingDialogs dialogs;
        // The answer is queued before the export, which asks its question while it runs.
        dialogs.Answer(c.answer);
        const fs::path path = folder / "hidden.txt";
        ASSERT_EQ(graph.window->ExportToAscii(path.wstring(), 0, 1, 0, 0), 1);
        ASSERT_EQ(dialogs.Calls().size(), 1U);
        EXPECT_EQ(dialogs.Calls()[0].text, CLoadString(CKyvGraphWnd::EXPORT_QUESTION_ID).GetResourceString());
        EXPECT_EQ(dialogs.Calls()[0].type, MB_YESNO | MB_ICONHAND);
        const std::string listed = ReadBytes(path);
        // Position 0 means that the listing begins with this text and does not merely contain it.
        EXPECT_EQ(listed.find("Data Listing of Primary axis\r\n"), 0U);
        EXPECT_EQ(listed.find("1y2 V") != std::string::npos, c.listed);
        // 4 occurs only in the second line's column, so it shows whether the values, and not just
        // the heading, were listed.
        EXPECT_EQ(listed.find("4.0000000e+000") != std::string::npos, c.listed);
    }
}

TEST_F(KyvPageListing, TheWindowsListingStartsWithTheDateAndTheFile)
{
    auto page = ListedPage();
    const fs::path data = folder / "graph.wz4";
    WriteWz4(data, {page.get()});
    CAppPrefPersistence::GetInstance().SetOutput(Output(0, 0, 1));
    for (const bool windowsPath : {false, true}) {
        SCOPED_TRACE(windowsPath);
        SPageWindow graph;
        ASSERT_EQ(graph.window->OpenGraph(data.wstring()), 1);
        // The name is changed after opening, so the real file is still the one loaded. The
        // backslashes must come out as forward slashes.
        if (windowsPath)
            graph.window->SetFileName(L"C:\\data\\graph.wz4");
        RecordingDialogs dialogs;
        const fs::path path = folder / "window.txt";
        ASSERT_EQ(graph.window->ExportToAscii(path.wstring(), 1, 0, 0, 0), 1);
        const std::string listed = ReadBytes(path);
        const std::string file = windowsPath ? "C:/data/graph.wz4" : data.string();
        // The listing time depends on the clock, so its digits are matched by pattern; the date
        // and time after the file name come from the page and are fixed. The group captures the
        // file name for the check below.
        const std::regex start("Ascii Data Listing\r\n\r\nData listed on \\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d\r\n"
                               "file ([^,]*), 12/24/25 10:11:12\r\n\r\nData Listing of Pane 1, Primary axis\r\n\r\n Plot Number: 1\r\n");
        std::smatch match;
        // match_continuous demands a match from the first character, so text before the title
        // would fail.
        ASSERT_TRUE(std::regex_search(listed, match, start, std::regex_constants::match_continuous)) << listed;
        EXPECT_EQ(match[1].str(), file);
    }
}

TEST_F(KyvPageListing, AFailedListingLeavesThePreviousFile)
{
    SListed graph;
    CAppPrefPersistence::GetInstance().SetOutput(Output(0, 0, 1));
    const fs::path path = folder / "previous.txt";
    const std::string previous = "the previous listing\r\n";
    // Way 0 makes the folder read-only, and way 1 lets writing start but stops it at the limit.
    for (int way = 0; way < 2; ++way) {
        SCOPED_TRACE(way);
        // The old file has to be written before the folder becomes read-only.
        WriteBytes(path, previous);
        if (way == 0) {
            if (!folder.MakeReadOnly())
                GTEST_SKIP() << "no read-only folders here";
        } else {
            // Undoes the read-only state left by the first pass, so that the write limit is what
            // makes this pass fail.
            folder.MakeWritable();
            platform::AtomicFile::SetWriteLimitForTesting(100);
        }
        RecordingDialogs dialogs;
        EXPECT_EQ(graph.window->ExportToAscii(path.wstring(), 1, 0, 0, 0), 0);
        ASSERT_EQ(dialogs.Calls().size(), 2U);
        const std::wstring format = CLoadString(CKyvGraphWnd::EXPORT_OPEN_FAILED_ID).GetResourceString();
        // Both ways end in the same message with the path, even though the second fails while
        // writing and not while opening.
        EXPECT_EQ(dialogs.Calls()[1].text, platform::Format(format.c_str(), path.wstring().c_str()));
        EXPECT_EQ(ReadBytes(path), previous);
        // Lifted before the next pass writes the old file again.
        platform::AtomicFile::SetWriteLimitForTesting(std::nullopt);
    }
}

TEST_F(KyvPageListing, AWindowWithoutPagesWritesNothing)
{
    SPageWindow graph;
    RecordingDialogs dialogs;
    const fs::path path = folder / "none.txt";
    // Without pages the export returns 0 and must not leave even an empty file behind.
    EXPECT_EQ(graph.window->ExportToAscii(path.wstring(), 1, 1, 1, 0), 0);
    EXPECT_FALSE(fs::exists(path));
}
