// The spectroscopy point-list files: what the writer puts down byte for byte, what the reader
// makes of files from anywhere, and the window's save and load around them.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <QFileDialog>

#include "app/ScanAreaWindow.h"
#include "app/SpecPointListFile.h"
#include "app/tests/support/FakeScanAreaPage.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "platform/Files.h"

namespace App {
namespace {

// Checks the point-list files from both ends: the bytes a save produces, and the state of the
// window and the messages after a load. The formatting and parsing functions are tested on plain
// strings, the rest through a real window joined to a fake page that supplies the mode and records
// the calls made to it. Joined builds expected text with a CR LF after each line. The fixture
// gives each test its own folder, and every dialog ends up in a recorder, so messages can be
// compared and file dialogs answered by code.
std::string Joined(std::initializer_list<const char*> lines)
{
    std::string text;
    for (const char* line : lines)
        text += std::string(line) + "\r\n";
    return text;
}

class SpecPointFileTest : public testing::Test {
protected:
    SpecPointFileTest()
    {
        // Shards run side by side and may place this fixture at one address, so the folder
        // is made unique rather than named.
        m_folder = platform::MakeTempFolder("saw-lst-");
        // ShowPoints places its points by the window's frame, so the window needs a size before
        // any test runs.
        window.resize(410, 410);
        window.SetScanPage(&page);
    }
    ~SpecPointFileTest() override { std::filesystem::remove_all(m_folder); }

    std::wstring PathOf(const char* name) const { return (m_folder / name).wstring(); }
    void WriteFile(const char* name, const std::string& bytes) const
    {
        // Binary mode keeps the line ends exactly as given on every platform. The stream is a
        // temporary, closed at the end of the statement, so the file is complete before anything
        // reads it.
        std::ofstream(m_folder / name, std::ios::binary) << bytes;
    }
    std::string ReadBack(const char* name) const
    {
        const std::optional<std::string> bytes = platform::ReadFileBytes(m_folder / name);
        // A missing file gives a text of its own, so a failed comparison can tell it from an empty
        // one.
        return bytes ? *bytes : std::string("<missing>");
    }
    // Mode 0 with the points at these relative places.
    void ShowPoints(std::initializer_list<CTPointF> relative)
    {
        // The page's mode is set first: OnSpecModeChange takes no argument, so the window has to
        // get the mode from the page.
        page.specMode = 0;
        window.OnSpecModeChange();
        CTRectF frame;
        // Relative places are scaled to the frame and shifted by its corner. In a frame at X 5
        // with width 400, a place of 0.25 lies at 105.
        window.CoordTransformer().GetRect(frame);
        for (const CTPointF& p : relative)
            window.SpecPointGroup(0).AddSpecPoint(
                CTPointF(p.X * frame.Width + frame.X, p.Y * frame.Height + frame.Y));
    }
    std::wstring LastMessage() const
    {
        // With no dialog recorded the text is empty, because back() on an empty list is undefined.
        return dialogs.Calls().empty() ? std::wstring() : dialogs.Calls().back().text;
    }

    std::filesystem::path m_folder;
    RecordingDialogs dialogs;
    test::FakeScanAreaPage page;
    // Declared after the page, so it is destroyed before it; the window was handed a pointer to
    // that page.
    CKzoScanAreaWindow window;
};

TEST_F(SpecPointFileTest, RelativePointsAreWrittenExactlyWithCrLfLineEnds)
{
    // These fractions are exact in binary, so the file can be expected to show them without
    // rounding digits.
    ShowPoints({CTPointF(0.25f, 0.5f), CTPointF(0.75f, 0.125f)});
    const std::wstring path = PathOf("points.lst");
    ASSERT_TRUE(window.SaveSpecPoints(L"test comment", path));
    // The path line points into a temporary string, which lives until the whole statement ends and
    // so outlasts the call to Joined.
    const std::string expected = Joined({
        "#\tLithographic point/line list file",
        "#\t(any line starting with the '#' symbol is a comment)",
        "",
        ("#\t" + (m_folder / "points.lst").string()).c_str(),
        "##test comment",
        "#\tRELATIVE POINTS",
        "# relative points have coordinates between 0.0 and 1.0",
        "# (0,0) is the first pixel of the first line of the first scan page",
        "# form is 'rel x y' with coordinates separated only by spaces or tabs",
        "",
        "rel 0.25 0.5",
        "rel 0.75 0.125",
    });
    EXPECT_EQ(ReadBack("points.lst"), expected);
}

// A comment must stay on one line of the file. It is cut to 160 characters, and each CR and each
// LF becomes one space, which is why two spaces follow "first" and one stands before "end".
TEST(SpecPointListFormat, CommentsAreCutToOneLineOf160AndLeftOutWhenEmpty)
{
    SSpecPointListBody body;   // no mode yet: the head only
    const std::string head = Joined({"#\tLithographic point/line list file",
                                     "#\t(any line starting with the '#' symbol is a comment)", "", "#\tP"});
    EXPECT_EQ(FormatSpecPointList(body, L"", L"P"), head);
    const std::wstring longComment(300, L'c');
    EXPECT_EQ(FormatSpecPointList(body, longComment, L"P"), head + "##" + std::string(160, 'c') + "\r\n");
    // A line break would start a line the reader takes as data.
    EXPECT_EQ(FormatSpecPointList(body, L"first\r\nrel 0.5 0.5\nend", L"P"),
              head + "##first  rel 0.5 0.5 end\r\n");
    // Reading the result back shows the point of it: the "rel" after the line break stays part of
    // the comment and does not turn into a location.
    const SSpecPointList read = ReadSpecPointList(FormatSpecPointList(body, L"a\nrel 0.5 0.5", L"P"));
    EXPECT_TRUE(read.relPoints.empty());
    // Path and comment are text: a format in them stays as it is.
    EXPECT_EQ(FormatSpecPointList(body, L"%s%n", L"%d"),
              Joined({"#\tLithographic point/line list file", "#\t(any line starting with the '#' symbol is a comment)",
                      "", "#\t%d", "##%s%n"}));
}

TEST_F(SpecPointFileTest, AWriteThatFailsLeavesTheOldFileByteForByte)
{
    WriteFile("old.lst", "rel 0.1 0.1\r\n");
    ShowPoints({CTPointF(0.5f, 0.5f)});
    // A folder in the place of the file cannot be replaced by the rewrite.
    std::filesystem::create_directories(m_folder / "dir.lst" / "inside");
    // The folder is not empty, so putting a file in its place has to fail, and its content must
    // still be there afterwards.
    EXPECT_FALSE(window.SaveSpecPoints(L"", PathOf("dir.lst")));
    EXPECT_TRUE(std::filesystem::is_directory(m_folder / "dir.lst" / "inside"));
    EXPECT_FALSE(window.SaveSpecPoints(L"", (m_folder / "missing" / "old.lst").wstring()));
    EXPECT_EQ(ReadBack("old.lst"), "rel 0.1 0.1\r\n");
}

// The limit applies to what is kept, not to what is counted: 200 rel and 3 abs lines give a total
// of 203, of which 128 are loaded.
TEST_F(SpecPointFileTest, At128PointsTheLoadStopsAndTheTotalCountsEveryRelAndAbsLine)
{
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "rel 0.5 0.5\r\n";
    for (int i = 0; i < 3; ++i)
        text += "abs 1 2\r\n";
    WriteFile("f.lst", text);
    // Shows the point mode with no points in it, so the 128 counted below all come from the file.
    ShowPoints({});
    ASSERT_TRUE(window.LoadSpecPoints(PathOf("f.lst")));
    EXPECT_EQ(window.SpecPointGroup(0).GetPoints().size(), 128u);
    EXPECT_EQ(LastMessage(), L"Total Number of point(s) in 'f.lst' is 203.\n128 point(s) sucessfully loaded.");
    EXPECT_EQ(dialogs.Calls().back().caption, L"Lumo");
    ASSERT_FALSE(page.CallsOf("SetSpecMode").empty());
    EXPECT_EQ(page.CallsOf("SetSpecMode").back().nArg, 0);
}

// A line with a count above 0 gets its own message; a count of 0 falls back to the point totals.
// In both cases mode 1 is set, the end point is taken over, and the count reaches the page in the
// X of the spacing call.
TEST_F(SpecPointFileTest, ALineFileGivesTheLineMessageModeOneAndItsCount)
{
    struct Case {
        const char* line;
        const wchar_t* message;
        int count;
    };
    const Case cases[] = {
        {"Line Points(0 0), (1 1), Count 8", L"\nA Spectroscopy Line (8) in 'f.lst' successfully loaded.", 8},
        {"Line Points(0 0), (1 1), Count 0", L"Total Number of point(s) in 'f.lst' is 0.\n0 point(s) sucessfully loaded.",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Drops the calls of the row before, as exactly one spacing call is expected per load.
        page.Clear();
        WriteFile("f.lst", std::string(c.line) + "\r\n");
        ASSERT_TRUE(window.LoadSpecPoints(PathOf("f.lst")));
        EXPECT_EQ(LastMessage(), c.message);
        ASSERT_FALSE(page.CallsOf("SetSpecMode").empty());
        EXPECT_EQ(page.CallsOf("SetSpecMode").back().nArg, 1);
        ASSERT_EQ(page.CallsOf("SetSpecLocationSpacing").size(), 1u);
        EXPECT_EQ(page.CallsOf("SetSpecLocationSpacing")[0].point.X, static_cast<float>(c.count));
        EXPECT_EQ(window.LineSpec().GetLastPoint().X, 1.0f);
    }
}

TEST_F(SpecPointFileTest, ARegionWrittenAndReadBackKeepsItsCentre)
{
    page.specMode = 2;
    window.OnSpecModeChange();
    window.RegionSpec().SetCenter(CTPointF(120.0f, -340.0f));
    window.RegionSpec().SetSize(300.0f, 300.0f);
    window.RegionSpec().m_nSpacing = 3;
    ASSERT_TRUE(window.SaveSpecPoints(L"region", PathOf("r.lst")));
    // The centre is moved away after the save, so finding 120 and -340 again proves that they came
    // from the file.
    window.RegionSpec().SetCenter(CTPointF(0.0f, 0.0f));
    ASSERT_TRUE(window.LoadSpecPoints(PathOf("r.lst")));
    // The centre travels through text and single-precision values, so a small difference is
    // allowed.
    EXPECT_NEAR(window.RegionSpec().GetCenter().X, 120.0f, 1e-3);
    EXPECT_NEAR(window.RegionSpec().GetCenter().Y, -340.0f, 1e-3);
    EXPECT_EQ(window.RegionSpec().m_nSpacing, 3);
    // The spacing is printed as the stored number: 3 reads 1:3.
    EXPECT_EQ(LastMessage(), L"\nA Spectroscopy Region (1:3 Spacing) in 'r.lst' successfully loaded.");
}

// A search region without a radius counts as not drawn, and then the drift line is left out. Once
// a radius is set, search and reference regions are written together on one line.
TEST_F(SpecPointFileTest, ADriftPairIsWrittenOnlyWhileItsSearchRegionIsShownAndReadsBack)
{
    page.specMode = 3;
    window.OnSpecModeChange();
    ASSERT_TRUE(window.SaveSpecPoints(L"", PathOf("none.lst")));
    EXPECT_EQ(ReadBack("none.lst").find("DRIFT"), std::string::npos) << "no search region drawn yet";

    window.SearchRegion().SetCenter(CTPointF(1.5f, -2.0f));
    window.SearchRegion().SetRadius(2.0f);
    window.RefRegion().SetCenter(CTPointF(0.25f, 0.5f));
    window.RefRegion().SetRadius(0.5f);
    ASSERT_TRUE(window.SaveSpecPoints(L"", PathOf("d.lst")));
    EXPECT_NE(ReadBack("d.lst").find("#\tDRIFT SPECTROCOPY\r\nSearch Center(1.5 -2), Radius 2, Angle 0 - "
                                     "Reference Center(0.25 0.5), Radius 0.5, Angle 0\r\n"),
              std::string::npos);
    // Clearing takes the search radius to 0, so the 2.0 found after the load can't be a leftover.
    window.ClearSpecPoints();
    EXPECT_EQ(window.SearchRegion().GetRadius(), 0.0f);
    ASSERT_TRUE(window.LoadSpecPoints(PathOf("d.lst")));
    EXPECT_EQ(window.SearchRegion().GetCenter().X, 1.5f);
    EXPECT_EQ(window.SearchRegion().GetRadius(), 2.0f);
    EXPECT_EQ(window.RefRegion().GetCenter().Y, 0.5f);
    EXPECT_EQ(page.CallsOf("SetSpecMode").back().nArg, 3);
}

TEST_F(SpecPointFileTest, TheSaveAndOpenDialogsOfferTheirOwnFiltersAndACancelDoesNothing)
{
    ShowPoints({CTPointF(0.5f, 0.5f)});
    QStringList filters;
    QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
    const QString path = QString::fromStdWString(PathOf("chosen.lst"));
    // The one handler answers both the save and the open dialog. Each run overwrites filters and
    // mode, so they describe the latest dialog, and both choose the same path, which lets the load
    // read what was just saved.
    dialogs.OnDialog([&](QDialog& dialog) {
        auto& files = static_cast<QFileDialog&>(dialog);
        filters = files.nameFilters();
        mode = files.acceptMode();
        files.selectFile(path);
    });
    window.SaveSpecPoints(L"from the form");
    EXPECT_EQ(mode, QFileDialog::AcceptSave);
    ASSERT_EQ(filters.size(), 1);
    EXPECT_TRUE(filters[0].startsWith(QStringLiteral("Relative points files"))) << filters[0].toStdString();
    EXPECT_NE(ReadBack("chosen.lst").find("##from the form\r\n"), std::string::npos);

    // The points are removed first, so the single one found after the load comes from the file.
    window.SpecPointGroup(0).RemoveAllPoints();
    window.LoadSpecPoints();
    EXPECT_EQ(mode, QFileDialog::AcceptOpen);
    ASSERT_EQ(filters.size(), 1);
    EXPECT_TRUE(filters[0].startsWith(QStringLiteral("Relative point files"))) << filters[0].toStdString();
    EXPECT_EQ(window.SpecPointGroup(0).GetPoints().size(), 1u);

    // Cancelled: nothing written, nothing read.
    dialogs.Answer(IDCANCEL);
    // The file dialog itself counts as a call; a message after the cancel would make it two more.
    const std::size_t calls = dialogs.Calls().size();
    window.LoadSpecPoints();
    EXPECT_EQ(window.SpecPointGroup(0).GetPoints().size(), 1u);
    EXPECT_EQ(dialogs.Calls().size(), calls + 1) << "the dialog only, no message";
}

// The way out and back crosses two conversions between window and relative places plus the text
// form, hence the tolerance of 1e-5. A count of 3, not 6, also shows that a load replaces the
// points already there.
TEST_F(SpecPointFileTest, PointsReadBackAtTheirRelativePlaces)
{
    ShowPoints({CTPointF(0.1f, 0.2f), CTPointF(0.3f, 0.4f), CTPointF(0.123456f, 0.987654f)});
    ASSERT_TRUE(window.SaveSpecPoints(L"", PathOf("p.lst")));
    ASSERT_TRUE(window.LoadSpecPoints(PathOf("p.lst")));
    tagsLithList list;
    window.GetSpecPointsRel(list, false);
    ASSERT_EQ(list.GetCount(), 3);
    EXPECT_NEAR(list.GetEntries()[2].fX, 0.123456f, 1e-5);
    EXPECT_NEAR(list.GetEntries()[2].fY, 0.987654f, 1e-5);
}

TEST_F(SpecPointFileTest, AFileThatCannotBeOpenedLeavesTheLocationsAsTheyWere)
{
    ShowPoints({CTPointF(0.5f, 0.5f), CTPointF(0.25f, 0.25f)});
    EXPECT_FALSE(window.LoadSpecPoints(PathOf("absent.lst")));
    EXPECT_EQ(window.SpecPointGroup(0).GetPoints().size(), 2u);
    // The page is not told of any mode either, so a failed load leaves window and page in step.
    EXPECT_TRUE(page.CallsOf("SetSpecMode").empty());
}

TEST(SpecPointListRead, LongLinesAndEitherLineEndReadTheSame)
{
    const std::string crlf = "# c\r\nrel 0.5 0.25\r\nabs 1 1\r\nLine Points(1 2), (3 4), Count 5\r\n";
    std::string lf = crlf;
    // Erasing the CR moves the LF to the same position, so the next search can start there:
    // "a\r\nb" becomes "a\nb" with the position still at 1.
    for (std::size_t at = lf.find("\r\n"); at != std::string::npos; at = lf.find("\r\n", at))
        lf.erase(at, 1);
    const SSpecPointList a = ReadSpecPointList(crlf);
    const SSpecPointList b = ReadSpecPointList(lf);
    ASSERT_EQ(a.relPoints.size(), 1u);
    ASSERT_EQ(b.relPoints.size(), 1u);
    EXPECT_EQ(a.relPoints[0].Y, b.relPoints[0].Y);
    // The total covers the rel and the abs line; the Line entry is not a point and shows up in its
    // own count and in the last mode.
    EXPECT_EQ(a.nTotal, 2);
    EXPECT_EQ(b.nTotal, 2);
    EXPECT_EQ(b.nLineCount, 5);
    EXPECT_EQ(b.nLastMode, 1);

    // A line far beyond the buffer is cut: its start still counts, its rest is not a line.
    std::string huge = "rel 0.5 0.5 " + std::string(100000, '9') + "\nrel 0.75 0.75\n";
    const SSpecPointList c = ReadSpecPointList(huge);
    ASSERT_EQ(c.relPoints.size(), 2u);
    EXPECT_EQ(c.relPoints[1].X, 0.75f);
    // Here "rel" stands far into a line that began with other text, so it must not be taken for a
    // line start where the cut falls.
    const SSpecPointList d = ReadSpecPointList(std::string(100000, 'x') + "rel 0.5 0.5\n");
    EXPECT_TRUE(d.relPoints.empty());
}

}  // namespace
}  // namespace App
