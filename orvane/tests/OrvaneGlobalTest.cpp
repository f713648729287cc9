/*
 * Checks the shared helpers of the program: default settings, size and memory texts, help paths,
 * image library messages, images made from grids of spectra, window lists, control groups and
 * folder clearing. For the grid images a fixture writes a small image file, builds pages of
 * spectra in memory that refer to it by path and group, and hands them to COrvaneGlobal, which
 * combines the file's geometry with the values of the page. COrvaneGlobal and COrvaneDlg are
 * single instances that outlive a test, so whatever a test registers or hooks in has to be taken
 * out again before it ends.
 */
#include "orvane/foundation/OrvaneGlobal.h"

#include <filesystem>
#include <functional>
#include <iterator>
#include <list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRadioButton>
#include <QVBoxLayout>

#include "fotrix/Messages.h"
#include "orvane/foundation/OrvaneDlg.h"
#include "orvane/tests/OrvaneTestFiles.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "qmvfileformat/ImagePage.h"
#include "qmvfileformat/KyvFileProcessor.h"
#include "qmvfileformat/LoadString.h"
#include "qmvfileformat/SpectraPage.h"
#include "zam/TWin.h"

namespace orvane_global_test {

namespace fs = std::filesystem;
using orvane_test::TestFolder;
using orvane_test::WidePath;

TEST(OrvaneGlobal, DefaultCurveAttributesAreTheTwentyColoursSolidAndOnePixelWide)
{
    // A plain attribute has its own colour, apart from the table of twenty. In a COLORREF red is
    // the lowest byte, so 0x640000 is a blue of 100 without red or green.
    const tagCurveAttrib plain;
    EXPECT_EQ(plain.nPenStyle, tagCurveAttrib::kSolidPen);
    EXPECT_EQ(plain.nPenWidth, 1);
    EXPECT_EQ(plain.crColor, 0x640000u);
    EXPECT_EQ(plain.bFlag, 0);

    const COrvaneGlobal& global = *COrvaneGlobal::GetInstance();
    const tagCurveAttrib& first = global.m_sDefaultCurveAttrib.sCurveAttrib[0];
    const tagCurveAttrib& last = global.m_sDefaultCurveAttrib.sCurveAttrib[19];
    EXPECT_EQ(first.crColor, RGB(165, 42, 0));
    EXPECT_EQ(last.crColor, RGB(104, 131, 139));
    EXPECT_EQ(global.m_sDefaultCurveAttrib.sCurveAttrib[10].crColor, RGB(127, 0, 213));
    for (const tagCurveAttrib& attrib : global.m_sDefaultCurveAttrib.sCurveAttrib) {
        EXPECT_EQ(attrib.nPenStyle, tagCurveAttrib::kSolidPen);
        EXPECT_EQ(attrib.nPenWidth, 1);
        EXPECT_EQ(attrib.bFlag, 0);
    }
    // These are the values the single instance starts with, so the checks hold only as long as no
    // test run earlier in the process has changed them.
    EXPECT_EQ(global.m_nDefaultCurveAttrib, 0);
    EXPECT_EQ(global.m_bSelectParameter, FALSE);
    EXPECT_TRUE(global.m_pAddPlotSourceWnd.isNull());
    EXPECT_EQ(global.m_pAddPlotSourceChart, nullptr);
}

TEST(OrvaneGlobal, MemoryTextsUseTheWholeCountAndTheUnitOfTheirValue)
{
    // The counts are 64 bits wide on purpose: 5 GiB and 2048 GiB do not fit into 32 bits and would
    // come out as far smaller values if they were cut.
    constexpr uint64_t KiB = 1024;
    constexpr uint64_t MiB = KiB * 1024;
    constexpr uint64_t GiB = MiB * 1024;
    const struct {
        uint64_t bytes;
        const wchar_t* text;
    } cases[] = {
        {1536 * MiB, L"1.50 GB"}, {5 * MiB, L"5.00 MB"},        {512, L"512.00 Bytes"}, {2000, L"1.95 KB"},
        {5 * GiB, L"5.00 GB"},    {0, L"0.00 Bytes"},           {1024, L"1024.00 Bytes"}, {1025, L"1.00 KB"},
        {MiB - 1, L"1024.00 KB"}, {2048 * GiB, L"2.00 TB"},     {GiB, L"1.00 GB"},
    };
    // The limits of the units are not all alike: 1024 bytes is still shown in Bytes and 1025 is
    // the first KB, while exactly one GiB is already 1.00 GB. The unit is chosen before rounding,
    // so one byte less than a MiB, 1023.999 KB, is shown as 1024.00 KB.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        std::wstring text;
        GetMemoryFormatText(c.bytes, text);
        EXPECT_EQ(text, c.text);
    }
}

TEST(OrvaneGlobal, ProcessFiguresComeFromTheKernelsTexts)
{
    // The result is the largest end address of all the lines, not that of the last one: here the
    // middle line wins. The final line has no line break, and lines without a readable range count
    // for nothing.
    EXPECT_EQ(orvane::HighestMappingEnd("00400000-00452000 r-xp 00000000 08:02 173521 /usr/bin/x\n"
                                        "7ffd3c000000-7ffd3c021000 rw-p 00000000 00:00 0 [stack]\n"
                                        "00651000-00652000 rw-p 00051000 08:02 173521 /usr/bin/x"),
              0x7ffd3c021000u);
    EXPECT_EQ(orvane::HighestMappingEnd(""), 0u);
    EXPECT_EQ(orvane::HighestMappingEnd("garbage\n-zz\n"), 0u);
    // Only the VmSize line counts, not VmPeak before it. The figure is in units of 1024 bytes, so
    // 2048 kB gives 2097152. A missing number, one too large to hold and a missing line all give
    // 0.
    EXPECT_EQ(orvane::VirtualSizeBytes("Name:\tx\nVmPeak:\t  9999 kB\nVmSize:\t  2048 kB\nVmRSS:\t 100 kB\n"), 2048u * 1024);
    EXPECT_EQ(orvane::VirtualSizeBytes("VmSize:\n"), 0u);
    EXPECT_EQ(orvane::VirtualSizeBytes("VmSize:\t99999999999999999999999 kB\n"), 0u);
    EXPECT_EQ(orvane::VirtualSizeBytes("Name:\tx\n"), 0u);

    // The instance is asked for first, so that the static figures are not read before it exists.
    COrvaneGlobal::GetInstance();
    EXPECT_GT(COrvaneGlobal::ms_sProcessMem.ullHighestAddress, 0u);
    EXPECT_GT(COrvaneGlobal::ms_sProcessMem.ullPageFileUsage, 0u);
    EXPECT_EQ(COrvaneGlobal::ms_sProcessMem.ullMemoryInUse, 0u);
    EXPECT_EQ(COrvaneGlobal::ms_sProcessMem.bLimitExceeded, FALSE);
}

TEST(OrvaneGlobal, HelpPathsJoinTheApplicationPathWithTheCatalogueNames)
{
    const std::wstring folder = COrvaneGlobal::GetInstance()->GetApplicationPath();
    EXPECT_FALSE(folder.empty());
    std::wstring orq;
    std::wstring quon;
    GetOrqHelpPath(orq);
    GetQuonHelpPath(quon);
    // The names are checked twice: against the catalogue entry, and below against the literal file
    // name, so that a changed entry is noticed as well.
    EXPECT_EQ(orq, (fs::path(folder) / CLoadString(16563).GetResourceString()).wstring());
    EXPECT_EQ(quon, (fs::path(folder) / CLoadString(16566).GetResourceString()).wstring());
    EXPECT_EQ(fs::path(orq).filename(), "LumoOrq.chm");
    EXPECT_EQ(fs::path(quon).filename(), "LumoQuon.chm");
    EXPECT_EQ(IsXPThemeActive(nullptr), FALSE);
}

TEST(OrvaneGlobal, ImageLibraryMessagesShowThroughTheDialogsInPlace)
{
    InitOrvane();
    {
        RecordingDialogs dialogs;
        CTWin owner;
        fotrix::ShowMessage(30132, &owner);
        // Answers are used in the order they are queued. They are queued after the plain message
        // above, so Yes goes to the question with an owner and No to the one without.
        dialogs.Answer(IDYES);
        dialogs.Answer(IDNO);
        EXPECT_TRUE(fotrix::AskYesNo(L"Replace the page?", &owner));
        EXPECT_FALSE(fotrix::AskYesNo(L"Replace the page?"));

        // The entries are read by index below, so a wrong count has to end the test here.
        ASSERT_EQ(dialogs.Calls().size(), 3u);
        EXPECT_EQ(dialogs.Calls()[0].text, CLoadString(30132).GetResourceString());
        EXPECT_FALSE(dialogs.Calls()[0].text.empty()) << "the catalogue beside the tests";
        EXPECT_EQ(dialogs.Calls()[0].owner, &owner);
        EXPECT_EQ(dialogs.Calls()[1].text, L"Replace the page?");
        // The mask leaves only the set of buttons, so an icon added to the question would not
        // break the comparison.
        EXPECT_EQ(dialogs.Calls()[1].type & MB_TYPEMASK, MB_YESNO);
        EXPECT_EQ(dialogs.Calls()[1].owner, &owner);
        EXPECT_EQ(dialogs.Calls()[2].owner, nullptr);
    }
    fotrix::SetMessageHook(nullptr);   // no other test meets a dialog of Qt's
}

// ---- the image of a grid of spectra ----

class GridImageTest : public ::testing::Test {
protected:
    // The image in the file and the grids in memory share this group, which is how the image
    // belonging to a grid is found. A different group must find nothing.
    static constexpr int kGroup = 1;

    void SetUp() override
    {
        // The file holds the image the spectra were taken on: 8 × 4 points, 1 nm a pixel.
        CKyvFileProcessor writer;
        auto* image = new CImageDataPage;
        image->SetGroupId(kGroup);
        image->SetLabel(L"topography");
        image->SetPageRect({0, 0, 8, 4});
        // The size is given in bytes, 8 × 4 points of 4 bytes, while the allocation on the next
        // line counts values. Grid() keeps to the same distinction.
        image->SetPageDataSize(8 * 4 * 4);
        image->AllocPageData(8 * 4);
        image->SetXScale(1e-9f);
        image->SetYScale(2e-9f);
        image->SetZScale(3.0f);
        writer.AddPage(image);
        // A failed ASSERT in SetUp() keeps the test body from running, so no test works on a file
        // that was not written.
        ASSERT_EQ(writer.PutImageFile(WidePath(m_file).c_str()), 1);
    }

    // A grid of gridX × gridY points, each with `spectra` spectra of `samples` values, taken from
    // value(point, spectrum, sample).
    template <class Value>
    std::unique_ptr<CLineDataPage> Grid(int source, int gridX, int gridY, int spectra, int samples, Value value) const
    {
        // Pages of these three sources keep their values as floats, and the others used here as
        // 32-bit integers. The layout differs too, as the float data starts with a row of X
        // values.
        const bool floats = source == 36 || source == 37 || source == 39;
        auto page = std::make_unique<CLineDataPage>(tagPlotType{1}, tagDataSource{source});
        const int lines = gridX * gridY * spectra;
        page->SetGroupId(kGroup);
        page->SetPath(WidePath(m_file));
        page->SetLabel(L"dI/dV");
        page->SetZUnits(L"A");
        page->SetZScale(1.0f);
        page->SetPageGridXSize(gridX);
        page->SetPageGridYSize(gridY);
        page->SetPageRect({0, 0, samples, lines});
        // The extra row is part of the data size but not of the page's rectangle, whose height
        // counts spectra only.
        const int rows = lines + (floats ? 1 : 0);
        page->SetPageDataSize(static_cast<uint32_t>(rows * samples * 4));
        if (floats) {
            page->AllocFloatData(static_cast<uint64_t>(rows) * samples);
            for (int s = 0; s < samples; ++s)
                page->m_pFloatData[static_cast<size_t>(s)] = 1000.0f + static_cast<float>(s);   // X values
        } else {
            page->AllocPageData(static_cast<uint64_t>(lines) * samples);
        }
        for (int p = 0; p < gridX * gridY; ++p) {
            for (int r = 0; r < spectra; ++r) {
                for (int s = 0; s < samples; ++s) {
                    // The spectra of one point lie together, and the points follow each other.
                    // With 3 spectra of 5 samples, point 1, spectrum 2, sample 3 is at (1 × 3 + 2)
                    // × 5 + 3 = 28.
                    const size_t at = (static_cast<size_t>(p * spectra + r)) * samples + s;
                    // Float values are moved on by one row because of the X values in front;
                    // integer values start at index 0 and lose any fraction in the cast.
                    if (floats)
                        page->m_pFloatData[at + samples] = static_cast<float>(value(p, r, s));
                    else
                        page->GetPageData()[at] = static_cast<int32_t>(value(p, r, s));
                }
            }
        }
        return page;
    }

    static std::vector<int32_t> Values(const CKyvPage& page)
    {
        const int32_t* data = page.GetPageData();
        // A page without data gives an empty vector. The length is what the page really holds, not
        // what its header claims.
        return data != nullptr ? std::vector<int32_t>(data, data + page.GetPageDataHeld()) : std::vector<int32_t>{};
    }

    TestFolder m_folder;
    // The initialiser uses m_folder, so this member has to stay declared after it.
    fs::path m_file = m_folder / "grid.wz4";
};

TEST_F(GridImageTest, TheImageHeaderComesFromTheSpectraFile)
{
    COrvaneGlobal& global = *COrvaneGlobal::GetInstance();
    // The pointer starts out non-null on purpose: only then does the check show that a failed call
    // sets it to null instead of leaving the old address in place.
    CLineDataPage dummy;
    CKyvPage* header = &dummy;
    EXPECT_EQ(global.GetImagePageHeader(nullptr, header), 0);
    EXPECT_EQ(header, nullptr);

    auto grid = Grid(10, 1, 1, 1, 4, [](int, int, int) { return 0; });
    // On 1 the caller receives a page of its own, which the unique_ptr below takes over. It
    // carries the header fields but no values.
    ASSERT_EQ(global.GetImagePageHeader(grid.get(), header), 1);
    std::unique_ptr<CKyvPage> image(header);
    std::wstring label;
    image->GetLabel(label);
    EXPECT_EQ(label, L"topography");
    EXPECT_EQ(image->GetPageData(), nullptr) << "a header copy";

    CLineDataPage unsaved;
    // The pointer still holds the address owned by image. The failing calls from here on must only
    // overwrite it, not delete the page behind it.
    EXPECT_EQ(global.GetImagePageHeader(&unsaved, header), 0);
    grid->SetPath(WidePath(m_folder / "missing.wz4"));
    EXPECT_EQ(global.GetImagePageHeader(grid.get(), header), 0);
    // The path is made good again along with the changed group, so that the group alone is the
    // reason for the failure.
    grid->SetGroupId(kGroup + 1);
    grid->SetPath(WidePath(m_file));
    EXPECT_EQ(global.GetImagePageHeader(grid.get(), header), 0) << "no image in the page's group";
    EXPECT_EQ(header, nullptr);

    // A data file without any page group.
    const fs::path empty = m_folder / "empty.wz4";
    {
        CKyvFileProcessor writer;
        std::list<CKyvPage*> none;
        ASSERT_EQ(writer.PutImageFile(WidePath(empty).c_str(), &none, 0), 1);
    }
    grid->SetPath(WidePath(empty));
    // The result 2 sets a readable file without any page group apart from 0, which stands for a
    // missing page, path, file or matching image. The header is null in both cases.
    EXPECT_EQ(global.GetImagePageHeader(grid.get(), header), 2);
    EXPECT_EQ(header, nullptr);
}

TEST_F(GridImageTest, TheImageHasOneValuePerPointScaledByAPowerOfTen)
{
    COrvaneGlobal& global = *COrvaneGlobal::GetInstance();
    // Point p, spectrum r, sample s: 100 p + 10 r + s.
    auto grid = Grid(10, 4, 2, 3, 5, [](int p, int r, int s) { return 100 * p + 10 * r + s; });
    // Line and sample count from 1, so 2 and 4 mean r = 1 and s = 3. Each point then gives 100 p +
    // 13, from 13 for the first to 713 for the eighth.
    std::unique_ptr<CKyvPage> page(global.GetImagePage(grid.get(), 2, 4, 0, 0, 0, 0.0f));
    ASSERT_NE(page, nullptr);
    tagSPage header;
    page->GetPage(header);
    EXPECT_EQ(header.rcPage.width, 4);
    EXPECT_EQ(header.rcPage.height, 2);
    // The spectra cover the same area as the image with fewer points, so the steps grow: 8 nm over
    // 4 points is 2 nm in X, and 4 × 2 nm over 2 points is 4 nm in Y.
    EXPECT_FLOAT_EQ(header.fXScale, 8 * 1e-9f / 4);   // the extent of the image is kept
    EXPECT_FLOAT_EQ(header.fYScale, 4 * 2e-9f / 2);
    EXPECT_EQ(header.nPageDataSize, 4 * 8);
    EXPECT_EQ(header.strLabel, L"dI/dV");
    EXPECT_EQ(header.strZUnits, L"A");
    // The largest value 713: factor 10.
    EXPECT_FLOAT_EQ(page->GetZScale(), 0.1f);
    // A factor of 100 would turn 713 into 71300, beyond 65535, so 10 is the largest power that
    // fits. The Z scale of 0.1 undoes it, which keeps the physical values unchanged.
    EXPECT_EQ(Values(*page), (std::vector<int32_t>{130, 1130, 2130, 3130, 4130, 5130, 6130, 7130}));
}

TEST_F(GridImageTest, ScalingFollowsTheLargestMagnitude)
{
    COrvaneGlobal& global = *COrvaneGlobal::GetInstance();
    // The factor is the largest power of ten that keeps the greatest magnitude at or below 65535.
    // For 0.5 that is 10^5, and 6553.5 may reach 65535 exactly. A value already above the limit,
    // like 70000, is not scaled down, and a grid of zeros keeps the factor 1.
    const struct {
        const char* what;
        int source;
        double largest;
        float zScale;
        int32_t first;
    } cases[] = {
        {"all zero", 10, 0.0, 1.0f, 0},
        {"0.5", 36, 0.5, 1e-05f, 50000},
        {"-0.5", 37, -0.5, 1e-05f, -50000},
        {"70000", 38, 70000.0, 1.0f, 70000},
        {"65535", 39, 6553.5, 0.1f, 65535},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the first sample of the first point is set. The second point stays 0, and the sign
        // of the first must survive although the factor depends on the magnitude.
        auto grid = Grid(c.source, 2, 1, 1, 2, [&](int p, int, int s) { return p == 0 && s == 0 ? c.largest : 0.0; });
        std::unique_ptr<CKyvPage> page(global.GetImagePage(grid.get(), 1, 1, 0, 0, 0, 0.0f));
        ASSERT_NE(page, nullptr);
        EXPECT_FLOAT_EQ(page->GetZScale(), c.zScale);
        EXPECT_EQ(Values(*page), (std::vector<int32_t>{c.first, 0}));
    }
}

TEST_F(GridImageTest, AveragingGivesTheMeanOfEachPointsSpectra)
{
    COrvaneGlobal& global = *COrvaneGlobal::GetInstance();
    // Integer grids: the truncated mean, toward zero.
    const int32_t spectraValues[2][3] = {{1, 2, 4}, {-1, -2, -4}};   // means 7/3 and -7/3
    // The three values per point sit in the second sample, which the call below asks for as sample
    // 2. The line is passed as 0, which is refused without averaging but accepted with it.
    auto integers = Grid(16, 2, 1, 3, 2, [&](int p, int r, int s) { return s == 1 ? spectraValues[p][r] : 0; });
    std::unique_ptr<CKyvPage> page(global.GetImagePage(integers.get(), 0, 2, 1, 0, 0, 0.0f));
    ASSERT_NE(page, nullptr);
    EXPECT_FLOAT_EQ(page->GetZScale(), 1e-04f);
    // The fraction is dropped before scaling: 7/3 becomes 2 and then 20000. Scaling first would
    // have given 23333.
    EXPECT_EQ(Values(*page), (std::vector<int32_t>{20000, -20000}));

    // Float grids: the mean too (the X values are not a spectrum).
    auto floats = Grid(39, 2, 1, 2, 3, [](int p, int r, int s) { return s == 2 ? 0.25 * (p + 1) * (r + 1) : 99.0; });
    page.reset(global.GetImagePage(floats.get(), 0, 3, 1, 0, 0, 0.0f));
    ASSERT_NE(page, nullptr);
    // Means 0.375 and 0.75: factor 10^4 keeps 7500 within 65535.
    EXPECT_FLOAT_EQ(page->GetZScale(), 1e-04f);
    // The first point averages 0.25 and 0.5, the second 0.5 and 1.0. Had the X row been taken for
    // a spectrum, its 1002 in this column would have swamped the result.
    EXPECT_EQ(Values(*page), (std::vector<int32_t>{3750, 7500}));
}

TEST_F(GridImageTest, CountsThatDoNotFitTheDataGiveNoImage)
{
    COrvaneGlobal& global = *COrvaneGlobal::GetInstance();
    const auto value = [](int p, int r, int s) { return p + r + s; };
    struct Case {
        const char* what;
        std::function<void(CLineDataPage&)> spoil;
        int line;
        int sample;
        int averaging;
    };
    // The sound grid has 2 points with 2 spectra of 3 samples: 4 lines and 12 values. Each case
    // breaks one of these or asks for an index outside 1 to 2 lines and 1 to 3 samples. The huge
    // grid has 2^60 points, a product that must not be formed in 32 bits, where it would wrap to
    // 0.
    const Case cases[] = {
        {"no grid points", [](CLineDataPage& g) { g.SetPageGridXSize(0); }, 1, 1, 0},
        {"no grid points, averaging", [](CLineDataPage& g) { g.SetPageGridYSize(0); }, 1, 1, 1},
        {"negative grid", [](CLineDataPage& g) { g.SetPageGridXSize(-2); }, 1, 1, 0},
        {"more points than spectra", [](CLineDataPage& g) { g.SetPageGridXSize(100); }, 1, 1, 1},
        {"huge grid", [](CLineDataPage& g) { g.SetPageGridXSize(1 << 30); g.SetPageGridYSize(1 << 30); }, 1, 1, 0},
        {"fewer values than the header says", [](CLineDataPage& g) { g.AllocPageData(10); }, 1, 1, 0},
        {"no values", [](CLineDataPage& g) { g.DestroyPageData(); }, 1, 1, 1},
        {"more lines than the data", [](CLineDataPage& g) { g.SetPageRect({0, 0, 3, 400}); }, 1, 1, 0},
        {"no samples", [](CLineDataPage& g) { g.SetPageRect({0, 0, 0, 4}); }, 1, 1, 0},
        {"sample index 0", [](CLineDataPage&) {}, 1, 0, 0},
        {"sample index past the spectrum", [](CLineDataPage&) {}, 1, 4, 1},
        {"line index 0", [](CLineDataPage&) {}, 0, 1, 0},
        {"line index past the point's spectra", [](CLineDataPage&) {}, 3, 1, 0},
        {"no path", [](CLineDataPage& g) { g.SetPath(L""); }, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case gets a new grid, because the change made to it is not undone.
        auto grid = Grid(10, 2, 1, 2, 3, value);
        c.spoil(*grid);
        EXPECT_EQ(global.GetImagePage(grid.get(), c.line, c.sample, c.averaging, 0, 0, 0.0f), nullptr);
    }
    auto floats = Grid(36, 2, 1, 2, 3, value);
    // The full page holds 5 rows of 3 values, 15 in all. Twelve would be enough for the four
    // spectra alone, so the check has to count the X row as well.
    floats->m_pFloatData.resize(12);   // the X values and three of the four spectra
    EXPECT_EQ(global.GetImagePage(floats.get(), 1, 1, 1, 0, 0, 0.0f), nullptr);
    EXPECT_EQ(global.GetImagePage(nullptr, 1, 1, 0, 0, 0, 0.0f), nullptr);

    // A page of another data source gets its image without values.
    auto other = Grid(1, 2, 1, 2, 3, value);
    // An unhandled source is not an error: the image comes back with one zero for each point,
    // unlike the refused cases above, which return null.
    std::unique_ptr<CKyvPage> page(global.GetImagePage(other.get(), 1, 1, 0, 0, 0, 0.0f));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Values(*page), (std::vector<int32_t>{0, 0}));
}

TEST_F(GridImageTest, DataModesTakeThePhysicalValuesOfTheSpectrum)
{
    COrvaneGlobal& global = *COrvaneGlobal::GetInstance();
    auto grid = Grid(10, 1, 1, 1, 4, [](int, int, int) { return 2; });
    grid->SetZScale(0.5f);
    grid->SetZOffset(1.0f);
    grid->SetXScale(1.0f);
    std::unique_ptr<CKyvPage> raw(global.GetImagePage(grid.get(), 1, 3, 0, 0, 0, 0.0f));
    ASSERT_NE(raw, nullptr);
    // The Z scale and offset of the grid go into the value before the power of ten is chosen: the
    // stored 2 becomes 2.0, and the factor 10^4 makes it 20000.
    EXPECT_EQ(Values(*raw), (std::vector<int32_t>{20000})) << "2 × 0.5 + 1";
    std::unique_ptr<CKyvPage> integral(global.GetImagePage(grid.get(), 1, 3, 0, 4, 0, 0.0f));
    ASSERT_NE(integral, nullptr);
    // Only the fifth argument differs between the two calls. The exact integral is not pinned
    // here, just that the mode has an effect and the source data is not altered by it.
    EXPECT_NE(Values(*integral), Values(*raw));
    EXPECT_EQ(grid->GetPageData()[2], 2) << "the grid page is left as it was";

    // The integral works on a copy of a float spectrum too.
    auto floats = Grid(37, 1, 1, 1, 4, [](int, int, int) { return 2.0; });
    floats->SetXScale(1.0f);
    std::unique_ptr<CKyvPage> floatIntegral(global.GetImagePage(floats.get(), 1, 3, 0, 4, 0, 0.0f));
    ASSERT_NE(floatIntegral, nullptr);
    // The first 4 floats are the X values, so sample 3 of the only spectrum is at 4 + 2.
    EXPECT_EQ(floats->m_pFloatData[4 + 2], 2.0f);
}

// ---- the window registry ----

// A 2-D image window that records the contrast messages it is sent.
class ContrastWindow : public QWidget, public CTWin, public IPrivateMessageReceiver {
public:
    // The name is stored as a copy, while the contrast is kept as a bare address that the test
    // compares with the one it sent.
    struct SReceived {
        ContrastWindow* window;
        tagSContrast* contrast;
        int kind;
        std::wstring name;
    };

    // The log is shared by all windows of a test and held by reference, so it has to be declared
    // before them and outlive them.
    explicit ContrastWindow(std::vector<SReceived>& log) : CTWin(this), m_log(log) {}

    // Returns 1 only for a contrast message whose lParam is 0. Anything else gives 0 and leaves no
    // entry, so a message sent in another form shows up as a missing record.
    LRESULT OnPrivateMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message != WM_ORQ2D_CONTRAST_CHANGED || lParam != 0)
            return 0;
        // The address of the sender's record travels in wParam. What is needed from it is taken
        // out during the call, so the record need not live any longer.
        const auto* record = reinterpret_cast<const SApplyToOrq2D*>(wParam);
        m_log.push_back({this, record->pContrast, record->nKind, record->strName});
        return 1;
    }

private:
    std::vector<SReceived>& m_log;
};

TEST(OrvaneDlg, ContrastChangesReachTheLiveImageWindowsInTheirOrder)
{
    COrvaneDlg& registry = *COrvaneDlg::GetInstance();
    std::vector<ContrastWindow::SReceived> log;
    auto first = std::make_unique<ContrastWindow>(log);
    auto gone = std::make_unique<ContrastWindow>(log);
    auto second = std::make_unique<ContrastWindow>(log);
    // The windows are registered in another order than they were created in, so the log can only
    // match if delivery follows the registration.
    registry.RegisterOrq2DImageWindowHandle(second.get());
    registry.RegisterOrq2DImageWindowHandle(gone.get());
    registry.RegisterOrq2DImageWindowHandle(first.get());
    // This window is destroyed without being unregistered. The registry has to notice that and
    // pass it over, which is why two records are expected from three registrations.
    gone.reset();

    tagSContrast contrast;
    registry.NotifyOrq2DContrastChanged(3, &contrast, L"Flame");
    ASSERT_EQ(log.size(), 2u) << "delivered before the call returns";
    EXPECT_EQ(log[0].window, second.get());
    EXPECT_EQ(log[1].window, first.get());
    for (const auto& received : log) {
        EXPECT_EQ(received.contrast, &contrast);
        EXPECT_EQ(received.kind, 3);
        EXPECT_EQ(received.name, L"Flame");
    }

    EXPECT_EQ(registry.UnRegisterOrq2DImageWindowHandle(first.get()), TRUE);
    // A second removal of the same window finds nothing and says so. Both live windows have to be
    // taken out in any case, since the registry goes on after the test.
    EXPECT_EQ(registry.UnRegisterOrq2DImageWindowHandle(first.get()), FALSE);
    EXPECT_EQ(registry.UnRegisterOrq2DImageWindowHandle(second.get()), TRUE);
    registry.NotifyOrq2DContrastChanged(1, &contrast, L"");
    EXPECT_EQ(log.size(), 2u);
}

TEST(OrvaneDlg, UnregisteringAnUnknownWindowLeavesTheList)
{
    COrvaneDlg& registry = *COrvaneDlg::GetInstance();
    QWidget a;
    QWidget b;
    QWidget stranger;
    registry.RegisterWindowHandle(&a);
    registry.RegisterWindowHandle(&b);
    // The same window may be listed twice; nothing merges the entries.
    registry.RegisterWindowHandle(&a);
    // A copy, not a reference: it has to keep the state before the two refused calls to be worth
    // comparing.
    const auto before = registry.GetWindowList();
    EXPECT_EQ(registry.UnRegisterWindowHandle(&stranger), FALSE);
    EXPECT_EQ(registry.UnRegisterWindowHandle(nullptr), FALSE);
    EXPECT_EQ(registry.GetWindowList(), before);

    // The first entry goes; the second of the same window stays.
    EXPECT_EQ(registry.UnRegisterWindowHandle(&a), TRUE);
    ASSERT_GE(registry.GetWindowList().size(), 2u);
    // Positions are counted from the end, because the shared list may already hold entries from
    // elsewhere in front of these. From a, b, a the earliest a is removed, which leaves b, a.
    EXPECT_EQ(*std::prev(registry.GetWindowList().end(), 2), &b);
    EXPECT_EQ(registry.GetWindowList().back(), &a);
    EXPECT_EQ(registry.UnRegisterWindowHandle(&a), TRUE);
    EXPECT_EQ(registry.UnRegisterWindowHandle(&b), TRUE);
}

// ---- windows, dialogs and folders ----

class MainFrame : public QMainWindow, public CTWin {
public:
    MainFrame() : CTWin(this) {}
};

class ChildView : public QWidget, public CTWin {
public:
    explicit ChildView(QWidget* parent) : QWidget(parent), CTWin(this) {}
};

TEST(OrvaneGlobal, TheMdiParentFrameIsTheMainWindowAroundTheMdiArea)
{
    MainFrame frame;
    auto* area = new QMdiArea;
    frame.setCentralWidget(area);
    auto* content = new QWidget;
    auto* inner = new QWidget(content);
    // The area wraps the content in a subwindow of its own, so the search for the frame has to
    // climb through several parents and not just one.
    area->addSubWindow(content);
    EXPECT_EQ(GetMDIParentFrame(inner), &frame);
    EXPECT_EQ(GetMDIParentFrame(content), &frame);
    // The cast picks the overload. The frame is a QWidget as well as a CWnd, so the call would be
    // ambiguous without it, and so would a bare nullptr.
    EXPECT_EQ(GetMDIParentFrame(static_cast<CWnd*>(&frame)), nullptr) << "the frame has no frame above it";

    auto* view = new ChildView(content);
    EXPECT_EQ(GetMDIParentFrame(static_cast<CWnd*>(view)), &frame);

    QWidget free;
    EXPECT_EQ(GetMDIParentFrame(&free), nullptr);
    EXPECT_EQ(GetMDIParentFrame(static_cast<const QWidget*>(nullptr)), nullptr);
    EXPECT_EQ(GetMDIParentFrame(static_cast<CWnd*>(nullptr)), nullptr);

    // A main window without an MDI area is no MDI frame.
    MainFrame plain;
    auto* central = new QWidget;
    plain.setCentralWidget(central);
    EXPECT_EQ(GetMDIParentFrame(central), nullptr);
}

TEST(OrvaneGlobal, RadioGroupsAndControlsAreFoundByTheirIds)
{
    QWidget dialog;
    auto* layout = new QVBoxLayout(&dialog);
    std::vector<QRadioButton*> radios;
    for (const int id : {101, 102, 103}) {
        auto* radio = new QRadioButton(&dialog);
        // The helpers find a control by this property of the children, not by its type or its
        // object name.
        radio->setProperty("controlId", id);
        layout->addWidget(radio);
        radios.push_back(radio);
    }
    // The index means the place in the list, not an id: place 2 is control 103. The unknown 999 is
    // passed over but still takes up its place.
    CheckRadioButtonAtIndex(&dialog, 2, {101, 999, 103});
    EXPECT_FALSE(radios[0]->isChecked());
    EXPECT_TRUE(radios[2]->isChecked());
    EXPECT_EQ(GetCheckRadioButtonValue(&dialog, {101, 999, 103}), 2);
    EXPECT_EQ(GetCheckRadioButtonValue(&dialog, {101, 102}), -1);
    // The checked button 103 stands behind the 0 and is not looked at, so the result is the same
    // as for a list in which nothing is checked.
    EXPECT_EQ(GetCheckRadioButtonValue(&dialog, {101, 0, 103}), -1) << "a 0 ends the list";

    CheckRadioButtonAtIndex(&dialog, 0, {101, 102, 103});
    EXPECT_TRUE(radios[0]->isChecked());
    EXPECT_FALSE(radios[2]->isChecked());
    CheckRadioButtonAtIndex(&dialog, 5, {101, 102, 103});
    EXPECT_EQ(GetCheckRadioButtonValue(&dialog, {101, 102, 103}), -1) << "an index outside unchecks all";
    // Qt does not let the checked button of an exclusive group be unchecked directly, so clearing
    // the group needs the exclusiveness out of the way. It must be in force afterwards, or several
    // buttons could be checked at once.
    EXPECT_TRUE(radios[0]->autoExclusive());

    // The 0 ends this list too, so 101 behind it stays enabled.
    EnableWindows(&dialog, FALSE, {102, 103, 0, 101});
    EXPECT_TRUE(radios[0]->isEnabled());
    EXPECT_FALSE(radios[1]->isEnabled());
    EXPECT_FALSE(radios[2]->isEnabled());
    // An id without a control is ignored and does not keep the others from being changed.
    EnableWindows(&dialog, TRUE, {103, 404});
    EXPECT_TRUE(radios[2]->isEnabled());
    EXPECT_EQ(GetCheckRadioButtonValue(nullptr, {101}), -1);
}

TEST(OrvaneGlobal, BitmapRegionsOfExcludedColoursAreEmpty)
{
    QImage bitmap(6, 3, QImage::Format_ARGB32);
    bitmap.fill(QColor(255, 0, 255));
    const auto region = BitmapRegion(&bitmap, RGB(255, 0, 255), TRUE);
    ASSERT_TRUE(region.has_value());
    EXPECT_TRUE(region->isEmpty());
    // With FALSE the colour selects instead of excludes, so the uniformly filled bitmap gives its
    // full 6 × 3 area.
    const auto all = BitmapRegion(&bitmap, RGB(255, 0, 255), FALSE);
    ASSERT_TRUE(all.has_value());
    EXPECT_EQ(all->boundingRect(), QRect(0, 0, 6, 3));
    // No bitmap gives no region at all, which callers can tell apart from the empty region of a
    // bitmap that is entirely excluded.
    EXPECT_FALSE(BitmapRegion(nullptr, 0, TRUE).has_value());
}

TEST(OrvaneGlobal, EmptyingAFolderRemovesLinksButNotWhatTheyPointTo)
{
    TestFolder folder;
    const fs::path emptied = folder / "emptied";
    const fs::path elsewhere = folder / "elsewhere";
    fs::create_directories(emptied / "sub" / "deeper");
    fs::create_directories(elsewhere / "kept");
    orvane_test::WriteBytes(emptied / "a.txt", "a");
    orvane_test::WriteBytes(emptied / "sub" / "deeper" / "b.txt", "b");
    orvane_test::WriteBytes(elsewhere / "kept" / "c.txt", "c");
    orvane_test::WriteBytes(elsewhere / "d.txt", "d");
    // Links are placed at the top and further down, to folders, to a file and to nothing, because
    // a recursive removal that followed any of them would delete files outside the folder.
    fs::create_directory_symlink(elsewhere, emptied / "link");
    fs::create_directory_symlink(elsewhere / "kept", emptied / "sub" / "link2");
    fs::create_symlink(elsewhere / "d.txt", emptied / "file-link");
    fs::create_symlink(folder / "nowhere", emptied / "dangling");

    EmptyDirectory(emptied);
    EXPECT_TRUE(fs::is_directory(emptied));
    // Checking that the folder is empty also covers the dangling link, for which fs::exists()
    // would say false even if it were still there.
    EXPECT_TRUE(fs::is_empty(emptied));
    EXPECT_EQ(orvane_test::ReadBytes(elsewhere / "kept" / "c.txt"), "c");
    EXPECT_EQ(orvane_test::ReadBytes(elsewhere / "d.txt"), "d");

    // A link to a folder given itself is not followed.
    fs::create_directory_symlink(elsewhere, folder / "top-link");
    EmptyDirectory(folder / "top-link");
    EXPECT_EQ(orvane_test::ReadBytes(elsewhere / "d.txt"), "d");
    // A folder that does not exist must be accepted quietly; an exception here would fail the
    // test.
    EmptyDirectory(folder / "missing");
}

TEST(OrvaneGlobal, TheScopedLockHoldsTheSectionWhileItLives)
{
    platform::CriticalSection section;
    // The attempt is made from a second thread, because a section that its owner may enter
    // repeatedly would let the test's own thread in and seem free. The join comes before the flag
    // is read, and a successful attempt is undone at once so that the probe leaves no trace.
    const auto heldElsewhere = [&section] {
        bool taken = false;
        std::thread other([&] {
            taken = section.TryEnter();
            if (taken)
                section.Leave();
        });
        other.join();
        return !taken;
    };
    {
        CLockCriticalSection lock(&section);
        EXPECT_TRUE(heldElsewhere());
    }
    EXPECT_FALSE(heldElsewhere());
    // A lock on no section is allowed: neither its construction nor its destruction may touch the
    // null pointer.
    CLockCriticalSection none(nullptr);
}

}  // namespace orvane_global_test
