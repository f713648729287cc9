// The measurement tools of the analysis image window: the API voltages and the scale bars, the
// Fourier view with its filter regions and dialog, and the history markers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QHelpEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSettings>
#include <QTest>
#include <QToolTip>

#include "fotrix/ImageDisplayProcessor.h"
#include "fotrix/OrqInteractiveFFT.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"
// The history library names a parameter "signals", which Qt's headers take for their keyword.
#pragma push_macro("signals")
#undef signals
#include "kzohistory/KzoHistory.h"
#pragma pop_macro("signals")
#include "orvane/analysis/APIScaleBarDlg.h"
#include "orvane/analysis/ColorScaleBarDlg.h"
#include "orvane/analysis/CursorModeAngleLatticeDlg.h"
#include "orvane/analysis/CursorModeFormView.h"
#include "orvane/analysis/CursorModeSectionViewDisplayWnd.h"
#include "orvane/analysis/CursorModeSectionViewNewDlg.h"
#include "orvane/analysis/CursorModeFourierTabDlg.h"
#include "orvane/analysis/FourierPropSheet.h"
#include "orvane/analysis/HistoryMarker.h"
#include "orvane/analysis/HistoryNotificationManager.h"
#include "orvane/analysis/ImageCoordinates.h"
#include "orvane/analysis/ImageFourierPageView.h"
#include "orvane/controls/CustomStatusBar.h"
#include "orvane/analysis/ImageFourierPowerPageView.h"
#include "orvane/analysis/ImageMDIChildFrm.h"
#include "orvane/analysis/ImageView.h"
#include "orvane/analysis/OrqMDIFrameWnd.h"
#include "orvane/analysis/OrqTwoWindowSelection.h"
#include "orvane/foundation/OrvaneGlobal.h"
#include "orvane/tests/support/AnalysisPages.h"
#include "orvane/tests/support/ImageFrameFixture.h"
#include "orvane/tests/support/ProgramFolderScope.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "orvane/tests/support/TestShots.h"
#include "qmvfileformat/ImagePage.h"
#include "qmvfileformat/LoadString.h"
#include "qmvfileformat/PageInfoRecords.h"
#include "qmvfileformat/SpectraPage.h"

namespace image_tools_test {

using analysis_pages::CFixtureFile;
using analysis_pages::MakeImagePage;
using analysis_pages::SImageSpec;

// Expected texts are read from the string resources by id, so a reworded message changes both
// sides of a comparison together and the tests keep passing.
std::wstring Catalogue(UINT id)
{
    return CLoadString(id).GetResourceString();
}

// ---- API voltages ----

std::vector<float> Sweep(int mode)
{
    // The sweep runs between 2 and 0 over 512 lines. With nLineAverage at 1 two neighbouring lines
    // share one value, so the caller gets 256 values; fields not set here keep the defaults of the
    // struct.
    tagSAPIInfoFixed info;
    info.fSweepA = 2.0f;
    info.fSweepB = 0.0f;
    info.nLineAverage = 1;
    info.nSweepMode = mode;
    return APIVoltagesOfSweep(info, 512);
}

// Each sweep mode is compared with its closed formula, value by value. Mode 0 rises from fSweepB
// to fSweepA, mode 1 falls, mode 2 rises and then falls, and mode 3 falls and then rises.
TEST(APIVoltages, FiveHundredTwelveLinesAveragedInPairsGiveTheFourSweepsOf256Values)
{
    struct SCase {
        int mode;
        std::function<double(int)> expected;
    };
    // The divisors are one less than the number of values, so that both ends are reached: 256
    // values span 255 steps, and in modes 2 and 3 each half of 128 values spans 127. In mode 2, i
    // = 127 gives 2 · 127 / 127 = 2 and i = 128 gives 2 - 0 = 2.
    const std::vector<SCase> cases = {
        {0, [](int i) { return 2.0 * i / 255; }},
        {1, [](int i) { return 2.0 - 2.0 * i / 255; }},
        {2, [](int i) { return i < 128 ? 2.0 * i / 127 : 2.0 - (i - 128) * 2.0 / 127; }},
        {3, [](int i) { return i < 128 ? 2.0 - 2.0 * i / 127 : (i - 128) * 2.0 / 127; }},
    };
    for (const SCase& c : cases) {
        const std::vector<float> v = Sweep(c.mode);
        // The size has to stop the test rather than merely fail it, because the loop below indexes
        // 256 values without a further check.
        ASSERT_EQ(v.size(), 256u) << "mode " << c.mode;
        for (int i = 0; i < 256; ++i)
            ASSERT_NEAR(v[static_cast<size_t>(i)], c.expected(i), 1e-5) << "mode " << c.mode << " line " << i;
    }
    // The turn of the up-and-down sweep is pinned once more with a tighter tolerance: the top
    // voltage stands twice, at 127 and 128, and the last value is back at 0.
    const std::vector<float> up = Sweep(2);
    EXPECT_NEAR(up[127], 2.0f, 1e-6);
    EXPECT_NEAR(up[128], 2.0f, 1e-6);
    EXPECT_NEAR(up[255], 0.0f, 1e-6);
}

// Covers the conversion from sweep to displayed voltage and then the same calculation started from
// a page, including the flag that turns it off.
TEST(APIVoltages, GainAndOffsetScaleTheValuesAndTheSuppressFlagComputesNothing)
{
    tagSAPIInfoFixed info;
    info.fSweepA = 2.0f;
    info.fGain = 2.0f;
    info.fOffset = 1.0f;
    // Three lines sweep through 0, 1 and 2. The expected ends match (voltage - offset) / gain: (0
    // - 1) / 2 = -0.5 and (2 - 1) / 2 = 0.5. Exchanging the order of offset and gain would give
    // other numbers.
    const std::vector<float> v = APIVoltagesOfSweep(info, 3);
    ASSERT_EQ(v.size(), 3u);
    EXPECT_FLOAT_EQ(v[0], -0.5f);
    EXPECT_FLOAT_EQ(v[2], 0.5f);

    SImageSpec spec;
    spec.width = 8;
    // The page height takes the place of the line count passed by hand above: 512 rows with
    // nLineAverage 1 must again come out as 256 values.
    spec.height = 512;
    auto page = MakeImagePage(spec);
    page->m_pAPIInfo = std::make_unique<tagSAPIInfo>();
    page->m_pAPIInfo->fSweepA = 2.0f;
    page->m_pAPIInfo->nLineAverage = 1;
    page->m_pAPIInfo->strUnit = L"V";
    SAPIVoltages voltages;
    ASSERT_TRUE(CalculateAPIVoltAry(*page, voltages));
    EXPECT_EQ(voltages.values.size(), 256u);
    EXPECT_FALSE(voltages.unit.empty());
    EXPECT_GT(voltages.barWidth, 37);
    // With the suppress flag set the function must return false and leave its output argument
    // alone. The value 7 is put in first so that a cleared or rewritten vector would show.
    page->m_pAPIInfo->nNoVoltageScale = 1;
    SAPIVoltages untouched;
    untouched.values = {7.0f};
    EXPECT_FALSE(CalculateAPIVoltAry(*page, untouched));
    EXPECT_EQ(untouched.values, std::vector<float>{7.0f});
}

// The first selection picks the number of the output and the second its letter, 0 for A and 1 for
// B. A first selection of 0, or one outside 1 and 2 such as 3, reads as no connection.
TEST(APIVoltages, TheDacSelectionNamesTheOutput)
{
    const struct {
        int first, second;
        const wchar_t* name;
    } cases[] = {{0, 0, L"NO CONNECTION"}, {1, 0, L"DAC 1A"}, {2, 0, L"DAC 2A"}, {1, 1, L"DAC 1B"}, {2, 1, L"DAC 2B"}, {3, 0, L"NO CONNECTION"}};
    for (const auto& c : cases) {
        tagSAPIInfoFixed info;
        info.nDacSelect1 = c.first;
        info.nDacSelect2 = c.second;
        EXPECT_EQ(APIDacName(info), c.name) << c.first << " " << c.second;
    }
}

// ---- windows in a frame ----

class ImageTools : public ImageFrameFixture {
protected:
    ImageTools() : ImageFrameFixture("tools") {}

    // Wraps one page into the list that OpenFromFile takes. The const_cast is there because that
    // list holds non-const pointers; the page itself stays owned by the calling test.
    CImageMDIChildFrm* Open(const CKyvPage& page, const std::wstring& name = L"image.wz4")
    {
        return OpenFromFile({const_cast<CKyvPage*>(&page)}, name);
    }
    // The pane takes the focus in the active main window, as after a click.
    void Focus(QWidget* pane)
    {
        // Qt gives the keyboard focus to a widget only while its window is the active one, so the
        // frame is activated and waited for first. The events are then processed so that whatever
        // reacts to the focus change has run before the caller looks. A failed ASSERT here leaves
        // this helper, not the test that called it.
        m_frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame.get()));
        pane->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
    }
    bool Told(UINT id) const
    {
        // Any recorded dialog call with exactly this text counts, wherever it stands in the
        // record. A second check for the same id within one test therefore cannot tell a new
        // message from the earlier one.
        const std::wstring text = Catalogue(id);
        return std::any_of(m_dialogs.Calls().begin(), m_dialogs.Calls().end(), [&](const auto& call) { return call.text == text; });
    }
};

// ---- the scale bars ----

TEST_F(ImageTools, TheScaleBarsOpenBesideTheImageWithTheZRangeAndTheApiVoltages)
{
    // A sloping surface gives the colour scale a real range to divide: the raw values run from 0
    // to 10 · 63 + 5 · 63 = 945, which at a Z scale of 1e-10 ends at 9.45e-8, in keeping with the
    // nm in the expected title.
    SImageSpec spec;
    spec.width = 64;
    spec.height = 64;
    spec.zScale = 1e-10f;
    spec.value = [](int x, int y) { return 10 * x + 5 * y; };
    auto page = MakeImagePage(spec);
    // The page needs both the mark as an API image and the API parameters below; IsAPIImage is
    // asserted after opening, before the command for the voltage bar is sent.
    page->SetAPIImage(1);
    page->m_pAPIInfo = std::make_unique<tagSAPIInfo>();
    page->m_pAPIInfo->fSweepA = 2.0f;
    // Selections 2 and 1 stand for DAC 2B, the name looked for in the title of the bar further
    // down.
    page->m_pAPIInfo->nDacSelect1 = 2;
    page->m_pAPIInfo->nDacSelect2 = 1;
    page->m_pAPIInfo->strUnit = L"V";
    CImageMDIChildFrm* window = Open(*page);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->IsAPIImage());
    EXPECT_TRUE(window->OnCommand(CImageMDIChildFrm::ID_COLOR_SCALE));
    EXPECT_TRUE(window->OnCommand(CImageMDIChildFrm::ID_API_SCALE));
    QApplication::processEvents();
    CColorScaleBarDlg* colours = window->GetColorScaleBar();
    CAPIScaleBarDlg* api = window->GetAPIScaleBar();
    ASSERT_NE(colours, nullptr);
    ASSERT_NE(api, nullptr);
    EXPECT_EQ(colours->Title(), L"Z Range[  nm  ]");
    EXPECT_FALSE(colours->Ticks(200).empty());
    EXPECT_NE(colours->ColorAt(0.0f), colours->ColorAt(1.0f));
    // nLineAverage was left at its default, so there is one voltage for each of the 64 lines,
    // unlike the paired lines of the API voltage tests.
    EXPECT_EQ(window->GetAPIVoltages().values.size(), 64u);
    // rfind with start position 0 can match at the very beginning only, which makes this a test
    // for the prefix. What follows the bracket, the unit, is left open.
    EXPECT_EQ(api->Title().rfind(L"API DAC 2B Output [ ", 0), 0u) << api->Title();
    EXPECT_FALSE(api->Labels().empty());
    EXPECT_EQ(*window->CommandChecked(CImageMDIChildFrm::ID_COLOR_SCALE), true);
    SaveTestShot(*window, "fourier-scale-bars");
    // The section view has no room for them.
    window->SetCursorMode(3);
    // Entering the section mode removes both bars, so the getters return null and the pointers
    // fetched above must not be used any more. The colour command is disabled as well, so the bar
    // cannot be brought back while the mode lasts.
    EXPECT_EQ(window->GetColorScaleBar(), nullptr);
    EXPECT_EQ(window->GetAPIScaleBar(), nullptr);
    EXPECT_FALSE(*window->CommandEnabled(CImageMDIChildFrm::ID_COLOR_SCALE));
}

// ---- the cursor-mode panels ----

TEST_F(ImageTools, TheSectionPanelDrawsTheLinesProfileAndNamesSectionsFromAToZAndRound)
{
    // The surface rises along X alone, so a horizontal line has the same profile in whichever row
    // the panel places it.
    SImageSpec spec;
    spec.width = 64;
    spec.height = 64;
    spec.zScale = 1.0f;
    spec.value = [](int x, int /*y*/) { return 100 * x; };
    auto page = MakeImagePage(spec);
    CImageMDIChildFrm* window = Open(*page);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->SetCursorMode(3));
    QApplication::processEvents();
    CCursorModeFormView* panels = window->GetCursorModeFormView();
    // Both getters must hand out the same form view; it holds the section panel and the lattice
    // panel and shows the one that belongs to the cursor mode.
    ASSERT_EQ(panels, window->GetCursorModePanel());
    CCursorModeSectionViewNewDlg* section = panels->GetSectionViewNewDlgPtr();
    EXPECT_TRUE(section->isVisible());
    EXPECT_FALSE(panels->GetAngleLatticeDlgPtr()->isVisible());
    // Without a line there is nothing to section.
    EXPECT_TRUE(section->OnSectionButton().empty());
    EXPECT_TRUE(Told(CCursorModeSectionViewNewDlg::IDS_NO_SECTION_LINE));
    EXPECT_FALSE(section->GetButton(CCursorModeSectionViewNewDlg::IDC_SHOW_HISTORY)->isEnabled());

    // A horizontal line across the middle: its profile is the ramp of the row.
    QTest::mouseClick(section->GetRadio(1), Qt::LeftButton);
    // This is a reference to the panel's own line, taken after the click that filled it. A later
    // change of the line shows through it.
    const tagSectionViewCMLineParams& line = section->GetLine();
    EXPECT_EQ(line.nStartX, 0);
    EXPECT_EQ(line.nEndX, 63);
    EXPECT_EQ(line.nStartY, line.nEndY);
    // The line runs from column 0 to 63 but the profile has 63 values, for columns 0 to 62: the
    // end point adds no sample. With a Z scale of 1 the value at position i is simply 100 · i.
    ASSERT_EQ(line.profile.size(), 63u);
    for (size_t i = 0; i < line.profile.size(); ++i)
        EXPECT_FLOAT_EQ(line.profile[i], 100.0f * static_cast<float>(i)) << i;
    // History needs a page that has one.
    EXPECT_FALSE(section->GetButton(CCursorModeSectionViewNewDlg::IDC_SHOW_HISTORY)->isEnabled());
    const QImage& preview = section->GetPreview()->GetPicture();
    ASSERT_FALSE(preview.isNull());
    // Counts the pixels that equal the top left one. A blank preview would count every pixel, so
    // any other result proves that something was drawn. The cast to QRgb relies on 32-bit pixels.
    EXPECT_NE(std::count(reinterpret_cast<const QRgb*>(preview.constBits()),
                         reinterpret_cast<const QRgb*>(preview.constBits()) + preview.width() * preview.height(),
                         preview.pixel(0, 0)),
              static_cast<long>(preview.width()) * preview.height());

    // Untyped sections are lettered in turn, round again after Z; a typed one keeps its name.
    EXPECT_EQ(section->OnSectionButton(), L"A");
    // A typed name is used for one section and does not use up a letter: after A and step the next
    // section is B.
    section->SetSectionViewLabel(L"step");
    EXPECT_EQ(section->OnSectionButton(), L"step");
    // The typed name must also be offered again in the combo box, at the top of its list.
    EXPECT_EQ(section->GetLabelCombo()->findText(QStringLiteral("step")), 0);
    EXPECT_EQ(section->OnSectionButton(), L"B");
    // A and B are taken, so 24 more sections run through C to Z, and the one after them starts
    // over at A.
    for (int i = 0; i < 24; ++i)
        section->OnSectionButton();
    EXPECT_EQ(section->OnSectionButton(), L"A");
    SaveTestShot(*window, "fourier-section-panel");

    // Clear takes the line away.
    QTest::mouseClick(section->GetButton(CCursorModeSectionViewNewDlg::IDC_CLEAR), Qt::LeftButton);
    EXPECT_TRUE(section->GetLine().profile.empty());
}

TEST_F(ImageTools, SectionOpensAGraphOfTheLineThroughEveryChannelOfTheFileAndShiftThroughThisPageAlone)
{
    // Three pages go into one file: two of 64 x 64 with different formulas and one of 32 x 32. The
    // formulas depend on both x and y, so a profile from the wrong page or the wrong row gives
    // wrong numbers.
    SImageSpec spec;
    spec.width = 64;
    spec.height = 64;
    spec.zScale = 1.0f;
    spec.value = [](int x, int y) { return 100 * x + y; };
    auto page = MakeImagePage(spec);
    SImageSpec other = spec;
    other.id = 2;
    other.label = L"Phase";
    other.value = [](int x, int y) { return 7 * x - y; };
    auto second = MakeImagePage(other);
    SImageSpec small = spec;
    small.id = 3;
    small.width = 32;
    small.height = 32;
    auto third = MakeImagePage(small);
    // The file goes into the fixture's list so that it lives on while the windows opened from its
    // pages still need it.
    m_files.push_back(std::make_unique<CFixtureFile>(m_data, L"channels.wz4", std::vector<CKyvPage*>{page.get(), second.get(), third.get()}));
    // The page as read from its file, under its own GUID.
    std::unique_ptr<CKyvPage> read = m_files.back()->Page(0);
    read->SetPageId(analysis_pages::PageGuid(1));
    // release() gives the page away with the message; from here on the test no longer owns it and
    // must not delete it.
    SendPrivateMessage(m_frame.get(), COrqMDIFrameWnd::WM_OPEN_WINDOW, reinterpret_cast<WPARAM>(read.release()), 0);
    // The new window is picked up directly after the message, before anything else can open a
    // window and take its place as the last one.
    auto* window = dynamic_cast<CImageMDIChildFrm*>(m_frame->GetLastNewWindow());
    ASSERT_NE(window, nullptr);
    QApplication::processEvents();
    ASSERT_TRUE(window->SetCursorMode(3));
    CCursorModeSectionViewNewDlg* section = window->GetCursorModeFormView()->GetSectionViewNewDlgPtr();
    QTest::mouseClick(section->GetRadio(1), Qt::LeftButton);
    // The line lies in display rows; a positive Y scale shows the page's rows bottom up.
    const int row = 63 - section->GetLine().nStartY;
    // The profile is copied, not referenced, so that it can still be compared after the section
    // commands have run.
    const std::vector<float> preview = section->GetLine().profile;
    QPushButton* button = section->GetButton(CCursorModeSectionViewNewDlg::IDC_SECTION);

    // Both channels of this size, the window's own first; the smaller page is left out.
    QTest::mouseClick(button, Qt::LeftButton);
    // The graph is another kind of window than the image, so it is addressed through the interface
    // they share. The comparison with the image window below makes sure that the click opened
    // something new.
    auto* graph = dynamic_cast<IOrqChildWindow*>(m_frame->GetLastNewWindow());
    ASSERT_NE(graph, nullptr);
    ASSERT_NE(graph, dynamic_cast<IOrqChildWindow*>(window));
    std::vector<CKyvPage*> pages = graph->GetPages();
    ASSERT_EQ(pages.size(), 2u);
    // Compares all 63 points of a graph line with the formula in the stored row. The formula comes
    // as a plain function pointer, so the lambdas passed in cannot capture anything; the row is
    // captured here instead.
    const auto expectRow = [row](CKyvPage* shown, int (*value)(int, int)) {
        auto* line = dynamic_cast<CLineDataPage*>(shown);
        ASSERT_NE(line, nullptr);
        ASSERT_EQ(line->GetPageDataCount(), 63);
        for (int k = 0; k < 63; ++k)
            EXPECT_FLOAT_EQ(line->m_pFloatData[static_cast<size_t>(k)], static_cast<float>(value(k, row))) << k;
    };
    // The order of the pages is part of the check: the page shown in the window comes first, and
    // the other channel of the same size follows.
    expectRow(pages[0], [](int x, int y) { return 100 * x + y; });
    expectRow(pages[1], [](int x, int y) { return 7 * x - y; });
    // The graph shows what the panel's preview showed.
    const auto* own = dynamic_cast<CLineDataPage*>(pages[0]);
    ASSERT_NE(own, nullptr);
    // The values are compared exactly, without a tolerance: graph and preview have to give
    // identical samples of the same line.
    EXPECT_EQ(own->m_pFloatData, preview);

    // Shift: this page alone, in a graph of its own.
    QTest::mouseClick(button, Qt::LeftButton, Qt::ShiftModifier);
    auto* alone = dynamic_cast<IOrqChildWindow*>(m_frame->GetLastNewWindow());
    ASSERT_NE(alone, nullptr);
    EXPECT_NE(alone, graph);
    ASSERT_EQ(alone->GetPages().size(), 1u);
    expectRow(alone->GetPages()[0], [](int x, int y) { return 100 * x + y; });
}

TEST_F(ImageTools, AHorizontalLineClickedAtRowFiveOfA256WidePageTakesItsPixelsFromTheHistory)
{
    SImageSpec spec;
    spec.width = 256;
    spec.height = 256;
    auto page = MakeImagePage(spec);
    // The path leads to a folder that this test does not create. The button and the pixel range
    // below still work, so neither depends on a recording that can be read.
    page->m_pHistoryInfo = std::make_unique<tagSHistoryInfo>();
    page->m_pHistoryInfo->strHistoryPath = (m_data / std::filesystem::path("none")).wstring();
    CImageMDIChildFrm* window = Open(*page);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->SetCursorMode(3));
    CCursorModeSectionViewNewDlg* section = window->GetCursorModeFormView()->GetSectionViewNewDlgPtr();
    // Line mode 1 is the horizontal line, the same mode that the radio button with index 1 selects
    // in the other tests.
    section->SetLineMode(1);
    // The line goes through the click, across the image.
    const POINT click = image_coordinates::ImageToClient(*window->GetPixMap(), 128, 5);
    // The click goes to the view in client coordinates, translated from image pixel (128, 5). The
    // column does not matter to a horizontal line, while the row must come back as exactly 5.
    QTest::mouseClick(window->GetImageView(), Qt::LeftButton, {}, QPoint(static_cast<int>(click.x), static_cast<int>(click.y)));
    QApplication::processEvents();
    EXPECT_EQ(section->GetLine().nStartY, 5);
    EXPECT_EQ(section->GetLine().nEndY, 5);
    EXPECT_TRUE(section->GetButton(CCursorModeSectionViewNewDlg::IDC_SHOW_HISTORY)->isEnabled());
    // The impossible value -1 shows whether HistoryPixels has really written its results.
    int first = -1;
    int last = -1;
    ASSERT_TRUE(section->HistoryPixels(first, last));
    // Pixels are counted row by row: row 5 of a page 256 wide begins at 5 · 256 = 1280 and ends at
    // 1280 + 255 = 1535, with the last pixel included.
    EXPECT_EQ(first, 1280);
    EXPECT_EQ(last, 1535);
    // A free line has no row either.
    QTest::mouseClick(section->GetRadio(0), Qt::LeftButton);
    EXPECT_FALSE(section->GetButton(CCursorModeSectionViewNewDlg::IDC_SHOW_HISTORY)->isEnabled());
}

TEST_F(ImageTools, TheLatticePanelShowsTheMeasuredLatticeAndTakesPeriodCountsFromOneToTwenty)
{
    SImageSpec spec;
    spec.width = 128;
    spec.height = 128;
    auto page = MakeImagePage(spec);
    CImageMDIChildFrm* window = Open(*page);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->SetCursorMode(4));
    QApplication::processEvents();
    CCursorModeAngleLatticeDlg* lattice = window->GetCursorModeFormView()->GetAngleLatticeDlgPtr();
    EXPECT_TRUE(lattice->isVisible());
    EXPECT_FALSE(window->GetCursorModeFormView()->GetSectionViewNewDlgPtr()->isVisible());
    EXPECT_EQ(lattice->GetLatticeColor(), CCursorModeAngleLatticeDlg::kLatticeColor);
    // A QSpinBox pulls a value outside its range to the nearest limit, so 25 becomes 20 and 0
    // becomes 1. The counts are read back through the panel, the way the drawing of the grid would
    // use them.
    lattice->GetCountSpin(0)->setValue(25);
    lattice->GetCountSpin(1)->setValue(0);
    EXPECT_EQ(lattice->GetCount1(), 20);
    EXPECT_EQ(lattice->GetCount2(), 1);

    // A click places the lattice: two vectors of 25 pixels at right angles.
    CImageView* view = window->GetImageView();
    const POINT centre = image_coordinates::ImageToClient(*window->GetPixMap(), 64, 64);
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(static_cast<int>(centre.x), static_cast<int>(centre.y)));
    QApplication::processEvents();
    const float a = lattice->GetEdit(CCursorModeAngleLatticeDlg::IDC_LENGTH_A).GetValue();
    // The expected length is the diagonal of a square of 25 nm, about 35.4 nm, and B must match A.
    // The tolerance of 2 nm leaves room for the click, which is rounded to whole client pixels
    // before it is translated back.
    EXPECT_NEAR(a, std::hypot(25e-9f, 25e-9f), 2e-9f);
    EXPECT_NEAR(lattice->GetEdit(CCursorModeAngleLatticeDlg::IDC_LENGTH_B).GetValue(), a, 2e-9f);
    EXPECT_NEAR(lattice->GetEdit(CCursorModeAngleLatticeDlg::IDC_ANGLE).GetValue(), 180.0f, 1.0f);
    SaveTestShot(*window, "fourier-lattice-panel");
}

TEST_F(ImageTools, RescaleTakesTheWrittenLatticeAndLatticePeriodsDrawsTheGridThatClearTakesAway)
{
    // Sets up a lattice whose distortion is known, types in what the true lattice would measure
    // and expects the correction to find the distortion again. At 1e-10 per pixel a vector of 20
    // pixels is 2 nm long.
    SImageSpec spec;
    spec.width = 128;
    spec.height = 128;
    spec.xScale = 1e-10f;
    spec.yScale = 1e-10f;
    auto page = MakeImagePage(spec);
    CImageMDIChildFrm* window = Open(*page);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->SetCursorMode(4));
    QApplication::processEvents();
    CCursorModeAngleLatticeDlg* lattice = window->GetCursorModeFormView()->GetAngleLatticeDlgPtr();
    QPushButton* rescale = lattice->GetButton(CCursorModeAngleLatticeDlg::IDC_RESCALE);
    QPushButton* periods = lattice->GetButton(CCursorModeAngleLatticeDlg::IDC_LATTICE_PERIODS);
    QPushButton* clear = lattice->GetButton(CCursorModeAngleLatticeDlg::IDC_LATTICE_CLEAR);
    // The buttons are enabled before a lattice exists; the refusal comes from the operation itself
    // as a message, which the next clicks check.
    for (QPushButton* button : {rescale, periods, clear})
        EXPECT_TRUE(button->isEnabled()) << button->text().toStdString();

    // Nothing placed yet: both operations say so and change nothing.
    QTest::mouseClick(rescale, Qt::LeftButton);
    EXPECT_TRUE(Told(CImageMDIChildFrm::IDS_NO_POINTS));
    QTest::mouseClick(periods, Qt::LeftButton);
    EXPECT_TRUE(window->GetImageView()->GetLatticeGridPoints().empty());

    // The lattice measured on the sites: vectors (20, 0) and (-8, 16) pixels of 1 Å; the true
    // lattice is these under x' = fx x + k y, y' = fy y.
    window->SetLatticePoints({{{10, 10}, {30, 10}, {2, 26}}});
    // Three unknowns, the X factor, the shear and the Y factor, are fixed by three typed values,
    // two lengths and an angle. Here a becomes (25, 0) and b becomes (-10 + 4.8, 14.4) = (-5.2,
    // 14.4) in units of 1e-10, so the lengths are 2.5 nm and about 1.531 nm and the angle is about
    // 109.86 degrees.
    const double fx = 1.25;
    const double k = 0.3;
    const double fy = 0.9;
    const double a[2] = {fx * 20e-10, 0.0};
    const double b[2] = {fx * -8e-10 + k * 16e-10, fy * 16e-10};
    const double p = std::hypot(a[0], a[1]);
    const double q = std::hypot(b[0], b[1]);
    const double angle = std::acos((a[0] * b[0] + a[1] * b[1]) / (p * q)) * 180.0 / std::numbers::pi;
    // Enters a text as a person would: focus, select, delete, type and leave with Tab. The events
    // are processed at the end so that the edit has dealt with them before its value is read.
    const auto type = [this](CKyvEditEx& edit, const QString& text) {
        Focus(edit.GetEditWindow());
        edit.GetEditWindow()->selectAll();
        QTest::keyClick(edit.GetEditWindow(), Qt::Key_Backspace);
        QTest::keyClicks(edit.GetEditWindow(), text);
        QTest::keyClick(edit.GetEditWindow(), Qt::Key_Tab);
        QApplication::processEvents();
    };
    // Five decimals in nm round by at most 5e-15 m, far below the tolerances further down, so the
    // rounding of the text cannot decide the result.
    type(lattice->GetCorrectEdit(0), QString::number(p * 1e9, 'f', 5) + QStringLiteral(" nm"));
    type(lattice->GetCorrectEdit(1), QString::number(q * 1e9, 'f', 5) + QStringLiteral(" nm"));
    type(lattice->GetCorrectEdit(2), QString::number(angle, 'f', 4));
    EXPECT_NEAR(lattice->GetCorrectEdit(0).GetValue(), p, p * 1e-4);
    EXPECT_NEAR(lattice->GetCorrectEdit(2).GetValue(), angle, 1e-3);
    // The answer to the question that the rescale asks has to be ready before the click, because
    // the click does not return until the question is settled.
    m_dialogs.Answer(IDYES);
    QTest::mouseClick(rescale, Qt::LeftButton);
    // The old scale was 1e-10 on both axes, so the new ones are 1.25e-10 and 0.9e-10. The shear,
    // which multiplies y in the equation for x, ends up in the XY scale as 0.3e-10.
    EXPECT_NEAR(window->GetPage()->GetXScale(), fx * 1e-10, 1e-13);
    EXPECT_NEAR(window->GetPage()->GetYScale(), fy * 1e-10, 1e-13);
    EXPECT_NEAR(window->GetPage()->GetXYscale(), k * 1e-10, 1e-13);

    // Two periods along A, one along B: steps (10, 0) and (-8, 16) from the origin, every point on the page.
    lattice->GetCountSpin(0)->setValue(2);
    // A COLORREF keeps red in its lowest byte, so 0x0000FF is red here, while the same number
    // would be blue as a QRgb. The pixel checks below compare with QColor(0xFF, 0, 0).
    lattice->SetLatticeColor(0x0000FF);
    QTest::mouseClick(periods, Qt::LeftButton);
    CImageView* view = window->GetImageView();
    // This refers to the view's own list of points and is not a copy; it follows the list when
    // Clear empties it.
    const auto& grid = view->GetLatticeGridPoints();
    ASSERT_FALSE(grid.empty());
    // Comparing floats exactly is sound here, because the steps are whole pixels: (10, 10) + (10,
    // 0) = (20, 10) and (2, 26) + (10, 0) = (12, 26).
    const auto at = [&grid](float x, float y) {
        return std::any_of(grid.begin(), grid.end(), [&](const auto& point) { return point.x == x && point.y == y; });
    };
    EXPECT_TRUE(at(10, 10));
    EXPECT_TRUE(at(20, 10));
    EXPECT_TRUE(at(30, 10));
    EXPECT_TRUE(at(2, 26));
    EXPECT_TRUE(at(12, 26));
    // (15, 10) lies half a step along A. It would be in the grid if the period count were taken as
    // 4 instead of 2.
    EXPECT_FALSE(at(15, 10));
    // The grid spreads over the whole page in both directions, so points beyond the border have to
    // be dropped, and each point carries the colour that was set when the grid was made.
    for (const auto& point : grid) {
        EXPECT_TRUE(point.x >= 0 && point.y >= 0 && point.x < 128 && point.y < 128);
        EXPECT_EQ(point.colour, 0x0000FFu);
    }
    // The person sees the squares in the lattice colour (red in the panel's COLORREF).
    const QImage shown = view->grab().toImage();
    const POINT site = image_coordinates::ImageToClient(*window->GetPixMap(), 20, 10);
    EXPECT_EQ(shown.pixelColor(static_cast<int>(site.x), static_cast<int>(site.y)), QColor(0xFF, 0, 0));
    SaveTestShot(*window, "lattice-grid");

    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_TRUE(view->GetLatticeGridPoints().empty());
    // The empty list alone would not show that the view was painted again. The same pixel is
    // therefore looked at once more and must no longer be red.
    const QImage cleared = view->grab().toImage();
    EXPECT_NE(cleared.pixelColor(static_cast<int>(site.x), static_cast<int>(site.y)), QColor(0xFF, 0, 0));
}

// ---- the Fourier view ----

// Two cosines, 8 periods along X and 16 along Y, symmetric about the page's centre, so that
// neither has a mean or a plane for the preparation to take away.
constexpr int kSide = 256;
// The height is large against the rounding of the page to whole numbers, which adds an error of at
// most 0.5 to a sample, and against the error of 1 % that the inverse image is allowed.
constexpr double kAmplitude = 1000.0;

// 127.5 is the middle of the columns 0 to 255, which makes the wave a mirror image of itself about
// the centre. 8 periods over 256 pixels are 32 pixels each.
double XWave(int x)
{
    return kAmplitude * std::cos(2.0 * std::numbers::pi * 8.0 * (x - 127.5) / kSide);
}
// The same along Y with 16 periods of 16 pixels. The different frequency keeps the two peaks apart
// in the spectrum, on different axes and at different distances from the centre.
double YWave(int y)
{
    return kAmplitude * std::cos(2.0 * std::numbers::pi * 16.0 * (y - 127.5) / kSide);
}

// The page is the plain sum of both waves, so its values stay within ±2000. Blocking one wave
// completely must leave exactly the other, apart from rounding.
std::unique_ptr<CImageDataPage> TwoWaves()
{
    SImageSpec spec;
    spec.width = kSide;
    spec.height = kSide;
    spec.value = [](int x, int y) { return static_cast<int32_t>(std::lround(XWave(x) + YWave(y))); };
    return MakeImagePage(spec);
}

TEST_F(ImageTools, APageWhoseSidesAreNotPowersOfTwoCannotEnterTheFourierView)
{
    // 256 is a power of two but 200 is not, so one unsuitable side is enough. The refusal has to
    // be complete: the command returns false, a message is shown and no Fourier state is left
    // behind.
    SImageSpec spec;
    spec.width = 256;
    spec.height = 200;
    auto page = MakeImagePage(spec);
    CImageMDIChildFrm* window = Open(*page);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->OnCommand(CImageMDIChildFrm::ID_FOURIER_VIEW));
    EXPECT_TRUE(Told(CImageMDIChildFrm::IDS_FOURIER_SIZE));
    EXPECT_FALSE(window->IsFourierView());
    EXPECT_EQ(window->GetFourierState(), nullptr);
}

// In the Fourier view the active-view pane names the Fourier pane clicked, and the image again.
TEST_F(ImageTools, TheActiveViewPaneNamesTheFourierPaneThatHasTheFocus)
{
    auto page = TwoWaves();
    CImageMDIChildFrm* window = Open(*page);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->OnCommand(CImageMDIChildFrm::ID_FOURIER_VIEW));
    window->activateWindow();
    QApplication::processEvents();
    CCustomStatusBar* bar = window->GetStatusbarCtrl();
    // The index of the pane is looked up by command id, and a negative result would mean that the
    // bar has no such pane.
    const int pane = bar->CommandToIndex(CImageMDIChildFrm::ID_INDICATOR_ACTIVE_VIEW);
    ASSERT_GE(pane, 0);
    // The image comes last on purpose: by then the text has changed three times, so finding the
    // image's name again proves that it is set back and was not just left over.
    const std::pair<QWidget*, UINT> panes[] = {
        {window->GetFourierPowerView(), CImageMDIChildFrm::IDS_VIEW_POWER_SPECTRUM},
        {window->GetFourierPageView(4), CImageMDIChildFrm::IDS_VIEW_FILTERED_FOURIER},
        {window->GetFourierPageView(5), CImageMDIChildFrm::IDS_VIEW_INVERSE},
        {window->GetImageView(), CImageMDIChildFrm::IDS_VIEW_IMAGE},
    };
    for (const auto& [view, name] : panes) {
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(view->isVisible());
        QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(5, 5));
        QApplication::processEvents();
        EXPECT_EQ(bar->GetPaneText(pane), Catalogue(name)) << name;
    }
    SaveTestShot(*window, "image-active-fourier");
}

TEST_F(ImageTools, ARectangleDrawnAroundOneWavesPeakAndExcludedLeavesTheOtherWaveInTheInverseImage)
{
    // Follows one filter region from the mouse to the result: the drag makes a region in the power
    // view, the state takes it as a point, and the inverse image is calculated anew without the
    // blocked wave.
    auto page = TwoWaves();
    CImageMDIChildFrm* window = Open(*page);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->OnCommand(CImageMDIChildFrm::ID_FOURIER_VIEW));
    QApplication::processEvents();
    ASSERT_TRUE(window->IsFourierView());
    fotrix::COrqInteractiveFFT* state = window->GetFourierState();
    ASSERT_NE(state, nullptr);
    // The dialog of the main frame works for this window.
    auto* dialog = dynamic_cast<CCursorModeFourierTabDlg*>(m_frame->GetFourierParamsDlg());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetImageFrame(), window);
    EXPECT_TRUE(dialog->isVisible());
    // No band filter: only the regions act, and they block.
    state->SetDataMode(0);
    state->SetDataPointMode(0);
    // The two settings were written straight into the state, past the dialog. The message makes
    // the window build its Fourier pages again, so that the spectrum searched below belongs to
    // these settings.
    SendPrivateMessage(window, CImageMDIChildFrm::WM_FOURIER_RECREATE, 0, 0);

    CImageFourierPowerPageView* power = window->GetFourierPowerView();
    CKyvPage* spectrum = state->GetPage(3);
    ASSERT_NE(spectrum, nullptr);
    ASSERT_NE(power->GetPixMap(), nullptr);
    // The X wave's peak: the largest value on the centre row away from the centre.
    const int cy = kSide / 2 - 1;
    // The zero frequency lies at (127, 127) on this page, one below half the side. The search
    // starts two columns beyond it, so that what is left of the mean cannot pass for the peak.
    const int cx = kSide / 2 - 1;
    int peak = -1;
    int32_t best = std::numeric_limits<int32_t>::min();
    for (int x = cx + 2; x < kSide; ++x) {
        const int32_t v = spectrum->GetPageData()[cy * kSide + x];
        if (v > best) {
            best = v;
            peak = x;
        }
    }
    // A wave with 8 periods across the page has its peak 8 columns from the centre, here at column
    // 135.
    ASSERT_EQ(std::abs(peak - cx), 8);
    // Turns a pixel of the spectrum into a client position of the power view, so that the drag
    // hits the intended pixels however the picture is scaled in the pane.
    const auto at = [&](int x, int y) {
        const POINT p = image_coordinates::ImageToClient(*power->GetPixMap(), x, y);
        return QPoint(static_cast<int>(p.x), static_cast<int>(p.y));
    };
    Focus(power);
    // The regions belong to the view that is active. Number 3 is the power spectrum, the same
    // number under which the state hands out its page.
    EXPECT_EQ(window->GetActiveViewNumber(), 3);
    // The drag goes from (132, 124) to (138, 130), three pixels around the peak on every side and
    // still clear of the centre column. The move in between makes it a drag with several steps, as
    // a hand would do it.
    QTest::mousePress(power, Qt::LeftButton, {}, at(peak - 3, cy - 3));
    QTest::mouseMove(power, at(peak, cy));
    QTest::mouseMove(power, at(peak + 3, cy + 3));
    QTest::mouseRelease(power, Qt::LeftButton, {}, at(peak + 3, cy + 3));
    QApplication::processEvents();
    ASSERT_EQ(power->GetRegionGroup().GetRegions().size(), 1u);
    EXPECT_EQ(state->GetDataPointsCount(), 1);
    EXPECT_EQ(state->GetAtModeList(0), 0);
    // The state keeps a region by its centre, not by the corners drawn. One pixel of play allows
    // for the way from client positions back to image pixels.
    EXPECT_NEAR(state->GetAtXList(0), peak, 1);
    EXPECT_NEAR(state->GetAtYList(0), cy, 1);
    EXPECT_EQ(dialog->GetSheet()->GetPointPage()->GetCountLabel()->text(), QStringLiteral("1"));

    // A real wave has two peaks, mirrored at the centre, but the rectangle covers one. The inverse
    // is clean only if the mirrored one is blocked too: half of the X wave, about 500, would
    // otherwise remain, against an allowed error of 10.
    CKyvPage* inverse = state->GetPage(5);
    ASSERT_NE(inverse, nullptr);
    double worst = 0.0;
    // Steps of 5 and 7 have no common factor with the periods of 16 and 32 pixels, so the samples
    // still meet every phase of both waves while far fewer pixels are read.
    for (int y = 0; y < kSide; y += 5)
        for (int x = 0; x < kSide; x += 7)
            worst = std::max(worst, std::fabs(inverse->GetPageData()[y * kSide + x] - YWave(y)));
    EXPECT_LT(worst, 0.01 * kAmplitude);
    // The inverse pane shows it.
    EXPECT_EQ(window->GetFourierPageView(5)->GetShownPage(), inverse);
    EXPECT_FALSE(window->GetFourierPageView(5)->GetPicture().isNull());
    SaveTestShot(*window, "fourier-view");
    SaveTestShot(*dialog, "fourier-dialog");
}

TEST_F(ImageTools, PointOperationsRefuseTheFullListAnEmptyUndoAndANarrowLattice)
{
    // Goes through the refusals first and then the lattice. The points are written straight into
    // the state, which sets up each case without drawing.
    auto page = TwoWaves();
    CImageMDIChildFrm* window = Open(*page);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->OnFourierView());
    fotrix::COrqInteractiveFFT* state = window->GetFourierState();
    ASSERT_NE(state, nullptr);
    auto* dialog = dynamic_cast<CCursorModeFourierTabDlg*>(m_frame->GetFourierParamsDlg());
    ASSERT_NE(dialog, nullptr);
    CFourierPointPropPage* points = dialog->GetSheet()->GetPointPage();

    // With the image pane active the point operations are refused.
    Focus(window->GetImageView());
    QTest::mouseClick(points->GetButton(CFourierPointPropPage::IDC_UNDO_LAST), Qt::LeftButton);
    EXPECT_TRUE(Told(CImageMDIChildFrm::IDS_FOURIER_NOT_ACTIVE));

    Focus(window->GetFourierPowerView());
    // The same button as before now gets past the check for the active view, so the next message
    // must be the one about the empty list.
    ASSERT_EQ(window->GetActiveViewNumber(), 3);
    QTest::mouseClick(points->GetButton(CFourierPointPropPage::IDC_UNDO_LAST), Qt::LeftButton);
    EXPECT_TRUE(Told(CImageMDIChildFrm::IDS_FOURIER_NO_POINTS));

    // Only the count is raised; no entries are filled in. At 127 the list counts as full, and the
    // view must not be left waiting for a point that could not be stored.
    state->SetDataPointsCount(127);
    QTest::mouseClick(points->GetButton(CFourierPointPropPage::IDC_ADD_POINTS), Qt::LeftButton);
    EXPECT_TRUE(Told(CImageMDIChildFrm::IDS_FOURIER_TOO_MANY_POINTS));
    EXPECT_FALSE(window->GetFourierPowerView()->IsAddPointMode());

    // Two points 5 degrees apart seen from the centre (127, 127).
    state->SetDataPointsCount(2);
    state->SetDataXAndYList(127 + 40, 127, 3, 3, 0, 0);
    // Seen from the centre the points are at (40, 0) and (40, 3), and atan(3 / 40) is about 4.3
    // degrees. That is too narrow for a lattice, so the message comes and the two points stay as
    // they were.
    state->SetDataXAndYList(127 + 40, 127 + 3, 3, 3, 1, 0);
    state->SetDataModeList(0, 0);
    state->SetDataModeList(0, 1);
    QTest::mouseClick(points->GetButton(CFourierPointPropPage::IDC_LATTICE), Qt::LeftButton);
    EXPECT_TRUE(Told(CImageMDIChildFrm::IDS_FOURIER_LATTICE));
    EXPECT_EQ(state->GetDataPointsCount(), 2);
    // At right angles they make a lattice of three entries, which undo takes apart again.
    state->SetDataXAndYList(127, 127 + 40, 3, 3, 1, 0);
    // Now the points are at (40, 0) and (0, 40) from the centre. The lattice adds a third entry
    // and turns the mode of the two existing ones from 0 to 2 as well.
    QTest::mouseClick(points->GetButton(CFourierPointPropPage::IDC_LATTICE), Qt::LeftButton);
    EXPECT_EQ(state->GetDataPointsCount(), 3);
    EXPECT_EQ(state->GetAtModeList(0), 2);
    EXPECT_EQ(state->GetAtModeList(1), 2);
    EXPECT_EQ(state->GetAtModeList(2), 2);
    EXPECT_EQ(points->GetCountLabel()->text(), QStringLiteral("3"));
    QTest::mouseClick(points->GetButton(CFourierPointPropPage::IDC_UNDO_LAST), Qt::LeftButton);
    // Undo treats the lattice as one step: it removes the added entry and also gives the first two
    // their mode 0 back. Taking off just the last entry would leave two points of mode 2 without
    // their lattice.
    EXPECT_EQ(state->GetDataPointsCount(), 2);
    EXPECT_EQ(state->GetAtModeList(0), 0);
    EXPECT_EQ(state->GetAtModeList(1), 0);
    QTest::mouseClick(points->GetButton(CFourierPointPropPage::IDC_RESET), Qt::LeftButton);
    EXPECT_EQ(state->GetDataPointsCount(), 0);
}

TEST_F(ImageTools, SetupSetsTheBandAndNotchesFromThePageWidthAndXScale)
{
    auto page = TwoWaves();
    CImageMDIChildFrm* window = Open(*page);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->OnFourierView());
    auto* dialog = dynamic_cast<CCursorModeFourierTabDlg*>(m_frame->GetFourierParamsDlg());
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->GetButton(CCursorModeFourierTabDlg::IDC_SETUP), Qt::LeftButton);
    fotrix::COrqInteractiveFFT* state = window->GetFourierState();
    // With 256 pixels of 1 nm the page is 2.56e-7 wide. The low band and both notches come out as
    // a fiftieth of that, 5.12e-9, and the high band as two fifths, 1.024e-7.
    EXPECT_NEAR(state->GetDataLowBand(), 5.12e-9, 1e-14);
    EXPECT_NEAR(state->GetDataXNotchFreq(), 5.12e-9, 1e-14);
    EXPECT_NEAR(state->GetDataYNotchFreq(), 5.12e-9, 1e-14);
    EXPECT_NEAR(state->GetDataHighBand(), 1.024e-7, 1e-13);
    EXPECT_NEAR(state->GetDataZShift(), -1e-9, 1e-15);
    // The state was checked above; this makes sure that the dialog has taken the new values over
    // into its edits.
    EXPECT_NEAR(dialog->GetSheet()->GetFilterPage()->GetHighBand().GetValue(), 1.024e-7, 1e-12);
    // A value typed in the band or notch edits reaches the state.
    CKyvEditEx& low = dialog->GetSheet()->GetFilterPage()->GetLowBand();
    // setText puts the text in without any key being pressed, so the edit has to be told to read
    // it. What counts is that the number then arrives in the state of the window.
    low.GetEditWindow()->setText(QStringLiteral("2 nm"));
    low.UpdateValue();
    EXPECT_NEAR(state->GetDataLowBand(), 2e-9, 1e-14);
    CKyvEditEx& notch = dialog->GetSheet()->GetNotchPage()->GetYFrequency();
    notch.GetEditWindow()->setText(QStringLiteral("3 nm"));
    notch.UpdateValue();
    EXPECT_NEAR(state->GetDataYNotchFreq(), 3e-9, 1e-14);
    // The X notch must keep its value, which shows that the two notch edits are not tied together.
    EXPECT_NEAR(state->GetDataXNotchFreq(), 5.12e-9, 1e-14);
    // Save opens the spectrum as a window of its own.
    const size_t before = m_frame->GetMDIClient()->subWindowList().size();
    dialog->GetSaveTypeCombo()->setCurrentIndex(1);
    QTest::mouseClick(dialog->GetButton(CCursorModeFourierTabDlg::IDC_SAVE), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(static_cast<size_t>(m_frame->GetMDIClient()->subWindowList().size()), before + 1);
    // Off again: the panes hide and the cursor modes come back.
    EXPECT_FALSE(*window->CommandEnabled(CImageMDIChildFrm::ID_CURSOR_MODE_SECTION));
    // The same command that enters the Fourier view also leaves it. The section mode is disabled
    // while the view is on, hence the check of the command on both sides of the switch.
    EXPECT_TRUE(window->OnCommand(CImageMDIChildFrm::ID_FOURIER_VIEW));
    EXPECT_FALSE(window->IsFourierView());
    EXPECT_TRUE(*window->CommandEnabled(CImageMDIChildFrm::ID_CURSOR_MODE_SECTION));
}

TEST_F(ImageTools, TheFourierDialogWorksForTheFourierWindowThePersonIsIn)
{
    // Two windows share the single Fourier dialog of the main frame. The dialog has to follow the
    // active window, or its edits would change the state of the other image.
    auto first = TwoWaves();
    auto second = TwoWaves();
    CImageMDIChildFrm* a = Open(*first, L"waves-a.wz4");
    CImageMDIChildFrm* b = Open(*second, L"waves-b.wz4");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(a->OnFourierView());
    ASSERT_TRUE(b->OnFourierView());
    auto* dialog = dynamic_cast<CCursorModeFourierTabDlg*>(m_frame->GetFourierParamsDlg());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetImageFrame(), b);
    // A click into the first window's spectrum takes the dialog there, with that window's values.
    a->GetFourierState()->SetDataPointSize(17);
    // The 17 was written to the state of the first window without telling the dialog. The spin box
    // can show it only if the dialog reads that state again when it changes windows.
    m_frame->GetMDIClient()->setActiveSubWindow(a);
    Focus(a->GetFourierPowerView());
    EXPECT_EQ(dialog->GetImageFrame(), a);
    EXPECT_EQ(dialog->GetSheet()->GetPointPage()->GetPointSizeSpin()->value(), 17);
    m_frame->GetMDIClient()->setActiveSubWindow(b);
    // This time the focus goes to the inverse pane, so that the change of window is not tied to
    // the power spectrum alone.
    Focus(b->GetFourierPageView(5));
    EXPECT_EQ(dialog->GetImageFrame(), b);
}

// ---- history markers ----

TEST(HistoryNotifications, TheReverseFilterKeepsTheFirstChangeOfEachKindThatMatters)
{
    std::map<std::wstring, SParamData> kept;
    // Builds a change with the three fields that matter here: the kind of item, the parameter and
    // the time. The times 1 to 5 serve as names that tell which call was kept.
    const auto change = [](DWORD type, DWORD id, ULONGLONG time) {
        SParamData data;
        data.m_nItemType = type;
        data.m_nParamId = id;
        data.m_ullTimeStamp = time;
        return data;
    };
    // Five changes go in and two stay. The second speed change is dropped because its kind is
    // already there, so the first one wins; bias parameter 101 and the scan size are dropped
    // because the filter does not watch them.
    CHistoryNotificationManager::FilterParamsForReversePage(change(kItemScanAreaWindow, KzoParams::ScanAreaWindow::kNavigationSpeed0, 1), kept);
    CHistoryNotificationManager::FilterParamsForReversePage(change(kItemScanAreaWindow, KzoParams::ScanAreaWindow::kNavigationSpeed0, 2), kept);
    CHistoryNotificationManager::FilterParamsForReversePage(change(kItemBias, KzoParams::Bias::kBias, 3), kept);
    CHistoryNotificationManager::FilterParamsForReversePage(change(kItemBias, 101, 4), kept);
    CHistoryNotificationManager::FilterParamsForReversePage(change(kItemScanAreaWindow, KzoParams::ScanAreaWindow::kScanSize, 5), kept);
    ASSERT_EQ(kept.size(), 2u);
    // The key joins the item type and the parameter id with an underscore, so the same parameter
    // id under two item types gives two entries.
    EXPECT_EQ(kept.at(L"8831_122").m_ullTimeStamp, 1u);
    EXPECT_EQ(kept.at(L"9341_104").m_ullTimeStamp, 3u);
}

constexpr ULONGLONG kStart = 1'000'000'000;
// A line of 16 pixels takes 80000 of these time units and the page of 128 pixels 640000.
constexpr ULONGLONG kPixelTime = 5000;
constexpr int kHistoryWidth = 16;

// Gives the middle of the time a pixel took, not its start, so that rounding cannot move an event
// to the neighbouring pixel. Pixel 0 gives 1'000'002'500.
ULONGLONG PixelTime(int pixel)
{
    return kStart + static_cast<ULONGLONG>(pixel) * kPixelTime + kPixelTime / 2;
}

// Adds a small recorded page to the image window fixture. Times and pixels are tied by a plain
// formula, so the place of each marker can be worked out by hand.
class HistoryMarkers : public ImageTools {
protected:
    // A 16 x 8 page whose pixel p was taken at kStart + p · 5000, with a scan-speed change
    // during line 5 and a notification at pixel (3, 2).
    CImageMDIChildFrm* OpenRecorded()
    {
        const std::wstring folder = (m_data / std::filesystem::path("rec")).wstring();
        {
            // The recording lives in a block of its own and is closed at its end, so that it is
            // completely written before the window opens and reads it.
            CKzoHistory history(folder, L"", kStart, FILE_ACCESS_WRITE);
            SRTPixel2TimeInfo run;
            // One run covers the page: it begins with pixel 0 at kStart and moves on one pixel
            // every kPixelTime.
            run.m_Info = {0, kStart, kPixelTime};
            run.m_bNewRun = true;
            history.AddPixelTimeInfo(L"page_0.pixelindex", run);
            // The notification falls on pixel 2 · 16 + 3 = 35, which is column 3 of row 2.
            history.AddNotificationData(SNotifData(PixelTime(2 * kHistoryWidth + 3), 7, L"Z limit reached"), false);
            SParamData change;
            // The change falls on pixel 5 · 16 + 9 = 89, in the middle of row 5. It must not start
            // a line, because the marker test depends on it being moved on to the next one.
            change.m_ullTimeStamp = PixelTime(5 * kHistoryWidth + 9);
            change.m_nItemType = kItemScanAreaWindow;
            change.m_nParamId = KzoParams::ScanAreaWindow::kNavigationSpeed0;
            // The texts go in by position: 0 is the name, 1 the value and 3 the unit. The name
            // turns up again in the marker's tip.
            change.SetString(0, L"Navigation Speed 0");
            change.SetString(1, L"2e-06");
            change.SetString(3, L"m/s");
            history.AddParamData(change, false);
            // The recording stops after 200 pixel times, well behind the 128 pixels of the page,
            // so both events lie inside it.
            history.StopRecording(kStart + 200 * kPixelTime);
            history.Close();
        }
        SImageSpec spec;
        spec.width = kHistoryWidth;
        spec.height = 8;
        auto page = MakeImagePage(spec);
        page->m_pHistoryInfo = std::make_unique<tagSHistoryInfo>();
        page->m_pHistoryInfo->strHistoryPath = folder;
        // This has to be the name under which the pixel times were recorded above. It is the link
        // through which the page finds the times of its pixels.
        page->m_pHistoryInfo->strPixelToTimeFile = L"page_0.pixelindex";
        return Open(*page, L"recorded.wz4");
    }
    // The centre of the marker is used because the widget is 5 pixels wide and sits around its
    // image pixel; its corner could fall on a neighbour. The conversion changes x and y in place.
    static QPoint MarkerPixel(CImageMDIChildFrm& window, const CHistoryMarker& marker)
    {
        LONG x = marker.geometry().center().x();
        LONG y = marker.geometry().center().y();
        window.ClientToImageCoordinate(x, y);
        return {static_cast<int>(x), static_cast<int>(y)};
    }
};

TEST_F(HistoryMarkers, ANotificationAndALineStartChangeAreMarkedAndTheirTipsTellThem)
{
    CImageMDIChildFrm* window = OpenRecorded();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->GetPage()->HasHistory());
    CImageView* view = window->GetImageView();
    EXPECT_TRUE(*window->CommandEnabled(CImageView::ID_SHOW_HISTORY_PARAM_CHANGES));
    // The main frame turns the parameter changes on as the window opens.
    EXPECT_TRUE(window->GetShowHistoryParamChanges());
    EXPECT_TRUE(*window->CommandChecked(CImageView::ID_SHOW_HISTORY_PARAM_CHANGES));
    std::vector<CHistoryMarker*> markers = view->GetHistoryMarkers();
    // The scan-speed change took effect with the next line: it is marked at its first pixel.
    ASSERT_EQ(markers.size(), 1u);
    // The change was recorded at column 9 of row 5, but the marker stands at column 0 of row 6.
    EXPECT_EQ(MarkerPixel(*window, *markers[0]), QPoint(0, 6));
    EXPECT_NE(markers[0]->GetMarkerToolTip().find(L"Navigation Speed 0"), std::wstring::npos);
    EXPECT_EQ(markers[0]->size(), QSize(5, 5));
    // (2, 2) is the middle of the 5 x 5 widget, so this looks at the painted body of the marker
    // and not at its edge.
    EXPECT_EQ(markers[0]->grab().toImage().pixel(2, 2), CHistoryMarker::kColor);

    ASSERT_TRUE(window->OnCommand(CImageView::ID_SHOW_HISTORY_NOTIFICATIONS));
    markers = view->GetHistoryMarkers();
    ASSERT_EQ(markers.size(), 2u);
    // The marker is found by its tip, since the order of the list is not something to rely on. The
    // tip is the text of the notification followed by a space and a line end.
    const auto note = std::find_if(markers.begin(), markers.end(), [](const CHistoryMarker* m) {
        return m->GetMarkerToolTip() == L"Z limit reached \r\n";
    });
    ASSERT_NE(note, markers.end());
    // Unlike the parameter change, the notification is not moved to the start of a line: it stands
    // on the pixel at which it came.
    EXPECT_EQ(MarkerPixel(*window, **note), QPoint(3, 2));
    // Hovering shows the tip.
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), (*note)->mapToGlobal(QPoint(2, 2)));
    // The event is sent directly to the marker, so the test does not depend on the delay before a
    // tip or on where the mouse really is.
    QApplication::sendEvent(*note, &help);
    EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("Z limit reached")));
    SaveTestShot(*window, "fourier-history-markers");
    // The tip is shared by the whole application, so it is taken away before the markers are
    // switched off.
    QToolTip::hideText();

    // Both flags off: no marker is left.
    window->OnCommand(CImageView::ID_SHOW_HISTORY_PARAM_CHANGES);
    EXPECT_FALSE(window->GetShowHistoryParamChanges());
    // The two commands work independently: with the parameter changes off, the marker of the
    // notification is still there.
    EXPECT_EQ(view->GetHistoryMarkers().size(), 1u);
    window->OnCommand(CImageView::ID_SHOW_HISTORY_NOTIFICATIONS);
    EXPECT_TRUE(view->GetHistoryMarkers().empty());
    QApplication::processEvents();
    // The view's list is already known to be empty. This looks for the widgets themselves, which
    // would stay visible on the image if they were merely dropped from the list.
    EXPECT_TRUE(view->findChildren<QWidget*>(QStringLiteral("HistoryMarker")).empty());
}

TEST_F(HistoryMarkers, AHorizontalSectionLineOnARecordedPageShowsTheHistoryOfItsRow)
{
    CImageMDIChildFrm* window = OpenRecorded();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->SetCursorMode(3));
    CCursorModeSectionViewNewDlg* section = window->GetCursorModeFormView()->GetSectionViewNewDlgPtr();
    QPushButton* history = section->GetButton(CCursorModeSectionViewNewDlg::IDC_SHOW_HISTORY);
    // A recorded page alone is not enough to enable the button; there has to be a horizontal line
    // as well.
    EXPECT_FALSE(history->isEnabled());
    QTest::mouseClick(section->GetRadio(1), Qt::LeftButton);
    EXPECT_EQ(window->GetImageView()->GetSectionLineMode(), 1);
    EXPECT_TRUE(history->isEnabled());
    int first = -1;
    int last = -1;
    ASSERT_TRUE(section->HistoryPixels(first, last));
    const int row = section->GetLine().nStartY;
    EXPECT_EQ(section->GetLine().nEndY, row);
    // The row is read from the panel, not assumed. With 16 pixels in a line, row 4 for example
    // would give pixels 64 to 79.
    EXPECT_EQ(first, row * kHistoryWidth);
    EXPECT_EQ(last, row * kHistoryWidth + kHistoryWidth - 1);
    // A vertical line has no row of its own.
    QTest::mouseClick(section->GetRadio(2), Qt::LeftButton);
    EXPECT_FALSE(history->isEnabled());
    // The function itself must refuse too, not just the button, since a vertical line crosses
    // every row and has no single range of pixels.
    EXPECT_FALSE(section->HistoryPixels(first, last));
}

TEST_F(HistoryMarkers, APageWithoutHistoryHasTheCommandsDisabled)
{
    SImageSpec spec;
    auto page = MakeImagePage(spec);
    CImageMDIChildFrm* window = Open(*page);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(*window->CommandEnabled(CImageView::ID_SHOW_HISTORY_NOTIFICATIONS));
    EXPECT_FALSE(*window->CommandEnabled(CImageView::ID_SHOW_HISTORY_PARAM_CHANGES));
    // The command is also sent directly, past the disabled menu entry. It must return false, so
    // the check for a history cannot rest on the menu state alone.
    EXPECT_FALSE(window->OnCommand(CImageView::ID_SHOW_HISTORY_PARAM_CHANGES));
}

}  // namespace image_tools_test
