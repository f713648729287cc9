/*
 * Exercises the static graph window, and the cross graph window that plots one page against
 * another, through their public methods, commands and messages and through simulated mouse and
 * keyboard input. Expected figures are recomputed in the tests from small integer pages whose
 * values follow a formula, so each number can be checked by hand. Tests that need a frame use a
 * fixture that opens one, records dialogs and keeps settings in a temporary folder; the purely
 * numerical ones build a window on the stack with no frame. Preferences shared by the process are
 * changed through scope objects that put the old record back. The path followed is a page becoming
 * curves, processing, averages and extents, then cursors, listings, saving, sessions, printing and
 * finally the dialogs and the context menu.
 */
#include "orvane/analysis/StaticGraphMDIChildWnd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <memory>
#include <numbers>
#include <utility>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMdiArea>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>

#include "fotrix/DisplayParams.h"
#include "fotrix/Process.h"
#include "fotrix/ProcessData.h"
#include "orvane/analysis/CrossGraphMDIChildWnd.h"
#include "orvane/analysis/ImgLineSettings.h"
#include "orvane/analysis/OrqMDIFrameWnd.h"
#include "orvane/analysis/XRangeDlg.h"
#include "orvane/controls/AppendOverwriteDlg.h"
#include "orvane/frames/AppPrefPersistence.h"
#include "orvane/frames/OrqGraphSessions.h"
#include "orvane/pagegraph/AsciiListingFile.h"
#include "orvane/analysis/OrqTwoWindowSelection.h"
#include "orvane/controls/ControlCodes.h"
#include "orvane/controls/Guid.h"
#include "orvane/controls/MessageBoxDlg.h"
#include "orvane/controls/OldNumEdits.h"
#include "orvane/foundation/OrvaneGlobal.h"
#include "orvane/image/OrqWrapper.h"
#include "orvane/tests/support/AnalysisPages.h"
#include "orvane/tests/support/ProgramFolderScope.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "orvane/tests/support/TestShots.h"
#include "qmvfileformat/KyvFileProcessor.h"
#include "qmvfileformat/LoadString.h"
#include "qmvfileformat/Utility.h"

namespace static_graph_test {

using analysis_pages::MakeFunctionLinePage;
using analysis_pages::MakeImagePage;
using analysis_pages::MakeLinePage;

// The smoothing and derivative half-widths of the processing preferences, put back afterwards.
class CWindowPreference {
public:
    // Reads the whole preference record first and alters a copy, so the destructor can restore
    // more than the two fields changed here. Declare it before the window under test: the new
    // widths must be in place when a processing is computed, and locals are destroyed in reverse
    // order, so the window goes before the old values return.
    CWindowPreference(int smoothing, int derivative)
    {
        fotrix::CImageProcessPreference::GetProcessData(m_saved);
        tagSProcessData data = m_saved;
        fotrix::processdata::SetInt(data, fotrix::processdata::kSmoothingWindowChoice, smoothing);
        fotrix::processdata::SetInt(data, fotrix::processdata::kDerivativeWindowChoice, derivative);
        fotrix::CImageProcessPreference::SetProcessData(data);
    }
    // Writes back the complete saved record, so a change made to another field of it while the
    // scope was open is undone as well.
    ~CWindowPreference() { fotrix::CImageProcessPreference::SetProcessData(m_saved); }
    // A copy would restore the same record a second time, possibly over a later scope's values.
    CWindowPreference(const CWindowPreference&) = delete;
    CWindowPreference& operator=(const CWindowPreference&) = delete;

private:
    tagSProcessData m_saved;
};

// Owns the recorder, the folders and one open frame for each test. The frame pointer stays null if
// opening fails, because a constructor cannot use the fatal assertions; the tests or Open() check
// it instead.
class StaticGraphWindow : public ::testing::Test {
protected:
    // The members are already built when this body runs, so dialogs are recorded and the settings
    // folder exists before the frame opens. The settings path is redirected ahead of OpenPanel so
    // that the frame's settings are looked up in the temporary folder and not in the user's own.
    StaticGraphWindow()
    {
        InitOrvane();
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(m_settings.Path().string()));
        // The two-window selection is a singleton that outlives a test, so it is emptied both here
        // and in the destructor; a pick left by one test would otherwise count as the first pick
        // of the next.
        COrqTwoWindowSelection::GetInstance().Clear();
        IOrqAnalysisFrame* frame = COrqWrapper::GetInstance()->OpenPanel(nullptr, 1, 0);
        m_frame = dynamic_cast<COrqMDIFrameWnd*>(frame);
        if (m_frame != nullptr) {
            m_frame->showNormal();
            m_frame->resize(1200, 800);
        }
        // Lets the show and resize events take effect, since later window sizes and mouse
        // positions depend on the layout.
        QApplication::processEvents();
    }
    // Runs before the members are destroyed, so the frame leaves the list while the dialog
    // recorder and the temporary folders still exist.
    ~StaticGraphWindow() override
    {
        if (m_frame != nullptr)
            COrqWrapper::GetInstance()->RemoveOrqFromList(m_frame);
        // Qt holds back deleteLater() deletions until a suitable event loop turn, which a test
        // does not reach. Sending them here destroys those objects now, while what they refer to
        // is still alive.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        COrqTwoWindowSelection::GetInstance().Clear();
    }

    // The page opened by the frame as a person opens a line page, sized to a 600 x 400 graph.
    CStaticGraphMDIChildWnd* Open(const CKyvPage& page)
    {
        // Goes through the frame's own creation path and then fetches the window the frame made
        // last. It yields null when there is no frame, when the page is refused or when the newest
        // window is of another class, so callers assert on the result.
        if (m_frame == nullptr || !m_frame->CreateGraphWindow(page))
            return nullptr;
        auto* window = dynamic_cast<CStaticGraphMDIChildWnd*>(m_frame->GetLastNewWindow());
        if (window == nullptr)
            return nullptr;
        window->showNormal();
        QApplication::processEvents();
        // The graph widget has its real size only after the window was shown and its events were
        // handled, which is why the measurement follows processEvents().
        const QSize area = window->GetGraphWidget()->size();
        // Adds the missing graph size to the window and leaves room for title, bars and borders as
        // it is. With a window of 640 x 500 around a graph of 620 x 420, the new size is 620 x 480
        // and the graph becomes 600 x 400.
        window->resize(window->size() + QSize(600, 400) - area);
        QApplication::processEvents();
        return window;
    }

    // Members are destroyed in reverse order, so the recorder, declared first, is the last to go
    // and can still take a dialog raised while the folders are being cleaned up.
    RecordingDialogs m_dialogs;
    ProgramFolderScope m_program;
    lumo_test::TestFolder m_settings{"static-graph-settings"};
    COrqMDIFrameWnd* m_frame = nullptr;
};

std::wstring Readout(CStaticGraphMDIChildWnd& window, int id)
{
    auto* label = qobject_cast<QLabel*>(FindControl(*window.GetCursorPanel(), static_cast<UINT>(id), true));
    return label != nullptr ? label->text().toStdWString() : std::wstring(L"<none>");
}

// ---- opening ----

TEST_F(StaticGraphWindow, ALinePageOpensAsAStaticGraphAndASpectrumPageAsASpectraWindow)
{
    ASSERT_NE(m_frame, nullptr);
    // Line l holds (l + 1) * 10 * k for k from 0 to 100, so the largest stored value is 3 * 10 *
    // 100 = 3000. With the Z scale of 1e-3 this is 3.0, the upper end of the display range
    // expected below.
    auto line = MakeFunctionLinePage(3, 101, [](int l, int k) { return (l + 1) * 10 * k; }, L"m", 1, 2, L"V");
    line->SetXScale(1e-9f);
    line->SetZScale(1e-3f);
    CStaticGraphMDIChildWnd* graph = Open(*line);
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph->GetOrqChildKind(), EOrqChildKind::StaticGraph);
    EXPECT_EQ(graph->GetPageCount(), 1);
    EXPECT_EQ(graph->GetCurveCount(), 4);   // three lines and the average
    // A page's average is stored as one more curve directly after its lines, so three lines at 0
    // to 2 put it at 3. It starts hidden, and its curve index of -1 sets it apart from the curves
    // that stand for a line of the page.
    EXPECT_EQ(graph->GetAverageCurve(0), 3);
    EXPECT_FALSE(graph->GetCurve(3)->m_bVisible);
    EXPECT_EQ(graph->GetDataInfo(3)->nCurveIndex, -1);
    EXPECT_EQ(graph->GetGraphTitle(), L"Section");
    EXPECT_EQ(graph->GetStatusBarWidget()->isVisible(), false);
    EXPECT_TRUE(graph->GetToolBar()->isVisible());
    // The tool bar's tips come from the catalogue.
    for (QAction* action : graph->GetToolBar()->actions()) {
        // Each action carries its command id as data, and the string resource of the same id holds
        // the prompt and the tip separated by a line feed.
        const UINT id = action->data().toUInt();
        const std::wstring prompt = CLoadString(id).GetResourceString();
        // Fatal on purpose: without a line feed find() returns npos, npos + 1 wraps to 0, and the
        // comparison below would then run against the whole prompt.
        ASSERT_NE(prompt.find(L'\n'), std::wstring::npos) << id;
        EXPECT_EQ(action->toolTip().toStdWString(), prompt.substr(prompt.find(L'\n') + 1)) << id;
    }
    EXPECT_FALSE(graph->GetToolBar()->actions().at(0)->isEnabled());   // previous: only while lines are selectable
    EXPECT_EQ(graph->GetProcessingKind(), CStaticGraphMDIChildWnd::kDefaultProcessing);
    double lo = 0;
    double hi = 0;
    graph->GetYValueDispRange(0, &lo, &hi);
    EXPECT_NEAR(lo, 0.0, 1e-6);
    EXPECT_NEAR(hi, 3.0, 1e-6);
    EXPECT_FALSE(graph->GetCurve(2)->m_Points.empty());
    SaveTestShot(*graph, "static-graph-lines");

    auto spectrum = MakeFunctionLinePage(2, 64, [](int l, int k) { return (l + 1) * k * k; }, L"V", 2, 16, L"A");
    // Character 0xFB is the root sign in code page 437 but a u with circumflex in Unicode. The
    // page gets the old character here, and the window is expected to turn it into U+221A further
    // down.
    spectrum->SetZUnits(L"A/\u00FBHz");
    CStaticGraphMDIChildWnd* spectra = Open(*spectrum);
    ASSERT_NE(spectra, nullptr);
    EXPECT_EQ(spectra->GetOrqChildKind(), EOrqChildKind::SpectrumWindow);
    EXPECT_TRUE(spectra->GetStatusBarWidget()->isVisible());
    // The bar's command hides it, and a new processing leaves it hidden.
    spectra->OnCommand(CStaticGraphMDIChildWnd::ID_STATUS_BAR);
    // Changing the processing recomputes the curves, and that must not bring back a bar the user
    // switched off.
    spectra->SetProcessingKind(CStaticGraphMDIChildWnd::kSmoothing);
    EXPECT_FALSE(spectra->GetStatusBarWidget()->isVisible());
    spectra->OnCommand(CStaticGraphMDIChildWnd::ID_STATUS_BAR);
    EXPECT_TRUE(spectra->GetStatusBarWidget()->isVisible());
    // The bar of this window is already hidden, so a plain toggle would show it. It stays hidden
    // because the command has an effect only in a spectra window.
    graph->OnCommand(CStaticGraphMDIChildWnd::ID_STATUS_BAR);
    EXPECT_FALSE(graph->GetStatusBarWidget()->isVisible());   // none outside spectra windows
    EXPECT_TRUE(spectra->GetStatusPaneText(CStaticGraphMDIChildWnd::kStatusPaneX).startsWith(QStringLiteral(" X : 0.00 ")));
    EXPECT_TRUE(spectra->GetStatusPaneText(CStaticGraphMDIChildWnd::kStatusPaneY).startsWith(QStringLiteral(" Y : 0.00 ")));
    // The root sign of the old character set is written back into the page.
    std::wstring unit;
    spectra->GetPage()->GetZUnits(unit);
    EXPECT_EQ(unit, L"A/\u221AHz");
    SaveTestShot(*spectra, "static-graph-spectra");
    SaveTestShot(*m_frame, "static-graph-in-frame");
}

TEST_F(StaticGraphWindow, PagesThatAreNoLinesAreRefusedAndAtMostTenPagesAreHeld)
{
    // Has no frame and is not shown, so the return codes come from the page handling alone.
    CStaticGraphMDIChildWnd window;
    EXPECT_EQ(window.CreateStaticCurve(nullptr), -1);
    EXPECT_EQ(window.CreateStaticCurve(MakeImagePage({})), -1);
    EXPECT_EQ(window.UpdateDisplayData(), CStaticGraphMDIChildWnd::kFail);
    // Adding needs a base page from CreateStaticCurve. The same kind of page that is refused here
    // is accepted a few lines below, once a first page exists.
    EXPECT_EQ(window.AddPageToGraph(MakeLinePage({{1, 2, 3}}, L"m", 1)), -1);   // nothing to add to
    ASSERT_EQ(window.CreateStaticCurve(MakeLinePage({{1, 2, 3}}, L"m", 1)), 0);
    // Starts at 1 because CreateStaticCurve already placed page 0, and so fills the window exactly
    // to its limit. The next page is a proper line page and is refused for the count alone.
    for (int i = 1; i < CStaticGraphMDIChildWnd::kMaxPages; ++i)
        EXPECT_EQ(window.AddPageToGraph(MakeLinePage({{1, 2, 3}, {4, 5, 6}}, L"m", static_cast<uint8_t>(i + 1))), 0) << i;
    EXPECT_EQ(window.AddPageToGraph(MakeLinePage({{1, 2, 3}}, L"m", 20)), -1);
    EXPECT_EQ(window.AddPageToGraph(MakeImagePage({})), -1);
    EXPECT_EQ(window.GetPageCount(), CStaticGraphMDIChildWnd::kMaxPages);
    // The first page brings one line and its average, which is 2 curves; each of the nine others
    // brings two lines and an average, which is 3. That makes 2 + 27 = 29.
    EXPECT_EQ(window.GetCurveCount(), 2 + 9 * 3);
    // Curves run on across pages: 0 and 1 belong to page 0, 2 and 3 are the lines of page 1, and 4
    // is its average.
    EXPECT_EQ(window.GetAverageCurve(1), 4);
}

TEST(StaticGraphPages, AHeaderThatClaimsMoreThanWasStoredShowsWhatIsThere)
{
    // The pages really hold 2 lines of 3 values. The sizes ask for too many lines, too many
    // points, none at all or a negative number, and creation must still succeed by going by what
    // is stored.
    const struct {
        int width;
        int height;
    } cases[] = {{3, 5}, {300, 2}, {0, 2}, {3, 0}, {-4, 2}, {3, -1}};
    // Stands outside the loop so that a message raised by the statistics button is recorded in
    // each case and does not wait for a person.
    RecordingDialogs dialogs;
    for (const auto& c : cases) {
        auto page = MakeLinePage({{1, 2, 3}, {4, 5, 6}}, L"m", 1);
        // The size is overwritten after the page was built, so the header and the stored data now
        // disagree.
        page->m_sPage.rcPage.width = c.width;
        page->m_sPage.rcPage.height = c.height;
        CStaticGraphMDIChildWnd window;
        ASSERT_EQ(window.CreateStaticCurve(std::move(page)), 0) << c.width << " " << c.height;
        // Switching the processing and the averaging recomputes the curves again and again from
        // the mismatched page, so the limit has to hold in each of those computations and not just
        // at creation.
        for (const int kind : {8, 32, 64, 128, 5}) {
            window.SetProcessingKind(kind);
            window.SetAverageMode(1);
        }
        for (int i = 0; i < window.GetCurveCount(); ++i) {
            const tagSImageDataInfo* info = window.GetDataInfo(i);
            ASSERT_NE(info, nullptr);
            // No curve may be longer than the 3 values a line really has, and the count must match
            // the buffer exactly, because code that walks a curve by its count would otherwise
            // leave the buffer.
            EXPECT_LE(info->nCount, 3) << c.width << " " << c.height;
            EXPECT_EQ(static_cast<size_t>(info->nCount), info->pBuffer.size());
        }
        window.OnCursorModeStatButton();
    }
    // A stacked layout holds at most eight curves: the page keeps the lines it got.
    CStaticGraphMDIChildWnd stacked;
    // Chosen before the page is added, since the limit on curves is applied while the curves are
    // made.
    stacked.SetLayoutMode(CTracelMDIChildWnd::kStacked);
    ASSERT_EQ(stacked.CreateStaticCurve(MakeFunctionLinePage(12, 5, [](int l, int k) { return l * k; }, L"m", 1)), 0);
    // Twelve lines and an average would be 13 curves. The limit leaves 8: seven lines at 0 to 6
    // and the average at 7.
    EXPECT_EQ(stacked.GetCurveCount(), 8);
    EXPECT_EQ(stacked.GetAverageCurve(0), 7);
    // The page is accepted although no curve is left for it, so its average index is -1. The
    // average-only listing that follows checks that such a page is passed over without using -1 as
    // an index.
    EXPECT_EQ(stacked.AddPageToGraph(MakeLinePage({{1, 2}}, L"m", 2)), 0);
    EXPECT_EQ(stacked.GetAverageCurve(1), -1);
    stacked.SetAverageMode(CStaticGraphMDIChildWnd::kAverageOnly);
    lumo_test::TestFolder folder("static-graph-stacked");
    EXPECT_TRUE(stacked.ExportAscii((folder / "list.txt").wstring()));
}

// ---- processing ----

TEST(StaticGraphProcessing, SmoothingAQuadraticKeepsItAtTheShiftedPositions)
{
    // Fixes both half-widths at 3, so that the expected count and offset do not depend on the
    // preferences the process happens to hold.
    CWindowPreference preference(3, 3);
    const int n = 60;
    const double xScale = 0.5;
    auto page = MakeFunctionLinePage(1, n, [](int, int k) { return 3 * k * k + 7 * k + 11; }, L"s", 1);
    page->SetXScale(static_cast<float>(xScale));
    page->m_sPage.fXOffset = 2.0f;
    CStaticGraphMDIChildWnd window;
    ASSERT_EQ(window.CreateStaticCurve(std::move(page)), 0);
    window.SetProcessingKind(CStaticGraphMDIChildWnd::kSmoothing);
    const tagSImageDataInfo* info = window.GetDataInfo(0);
    ASSERT_NE(info, nullptr);
    const int w = 3;
    // With half-width 3 the result loses 2 * 3 + 3 = 9 samples, which leaves 51 of 60. The first
    // one belongs to k = 4 and the last to k = 54, so four samples are dropped at the start and
    // five at the end.
    ASSERT_EQ(info->nCount, n - (2 * w + 3));
    // The offset moves with the first surviving sample: 2.0 + 4 * 0.5 = 4.0. Without this shift
    // the smoothed curve would be drawn to the left of its data.
    EXPECT_DOUBLE_EQ(info->fXOffset, 2.0 + (w + 1) * xScale);
    for (int i = 0; i < info->nCount; ++i) {
        const double k = i + w + 1;
        const double expected = 3 * k * k + 7 * k + 11;
        // The tolerance is half a percent of the value. At k = 4 the quadratic is 48 + 28 + 11 =
        // 87, so about 0.44 is allowed there.
        EXPECT_NEAR(info->pBuffer[static_cast<size_t>(i)], expected, 0.005 * expected) << i;
    }
    // The curve moved: the X extent starts (w + 1) steps later.
    double lo = 0;
    double hi = 0;
    window.GetXDataRange(&lo, &hi);
    EXPECT_DOUBLE_EQ(lo, 2.0 + (w + 1) * xScale);
    // 51 samples span 50 steps, so the extent runs from 4.0 to 4.0 + 50 * 0.5 = 29.0.
    EXPECT_DOUBLE_EQ(hi, lo + (info->nCount - 1) * xScale);
}

TEST(StaticGraphProcessing, TheFirstDerivativeOfAQuadraticIsItsSlopeInZPerX)
{
    CWindowPreference preference(2, 2);
    const double a = 4.0;
    const double xScale = 0.25;
    const double zScale = 0.5;
    // In physical units the line is 4 x². With these scales the stored number is 0.5 k², cut to an
    // integer, so odd k lose one half; k = 3 stores 4 instead of 4.5. This rounding is one reason
    // the comparison below needs a tolerance.
    auto page = MakeFunctionLinePage(1, 40, [&](int, int k) { return static_cast<int32_t>(a * (k * xScale) * (k * xScale) / zScale); }, L"V", 1);
    page->SetXScale(static_cast<float>(xScale));
    page->SetZScale(static_cast<float>(zScale));
    page->SetZUnits(L"A");
    CStaticGraphMDIChildWnd window;
    ASSERT_EQ(window.CreateStaticCurve(std::move(page)), 0);
    window.SetProcessingKind(CStaticGraphMDIChildWnd::kDerivative);
    const tagSImageDataInfo* info = window.GetDataInfo(0);
    const int w = 2;
    ASSERT_EQ(info->nCount, 40 - (2 * w + 3));
    for (int i = 0; i < info->nCount; ++i) {
        const double x = (i + w + 1) * xScale;
        // The buffer is in stored units and Physical() applies the Z scale. For i = 0 the position
        // is 3 * 0.25 = 0.75, the slope is 2 * 4 * 0.75 = 6, and 0.02 * 7 = 0.14 is allowed.
        EXPECT_NEAR(window.Physical(0, info->pBuffer[static_cast<size_t>(i)]), 2.0 * a * x, 0.02 * (1.0 + 2.0 * a * x)) << i;
    }
    std::wstring unit;
    window.GetCurveGroup().GetYDataUnit(&unit, 0);
    // A derivative is a Z value over an X value, so the unit has to follow the processing and not
    // stay at the page's own Z unit.
    EXPECT_EQ(unit, L"A/V");
    window.SetProcessingKind(CStaticGraphMDIChildWnd::kSecondDerivative);
    window.GetCurveGroup().GetYDataUnit(&unit, 0);
    EXPECT_EQ(unit, L"A/V^2)");
}

TEST(StaticGraphProcessing, TheIntegralOfAConstantGrowsByTheStepAndSpectraGetRms)
{
    const int c = 6;
    const std::pair<double, int> cases[] = {{0.5, 0}, {-0.5, 0}};
    for (const auto& [xScale, source] : cases) {
        auto page = MakeFunctionLinePage(1, 20, [&](int, int) { return c; }, L"m", 1, 2, L"V");
        // The negative scale makes X fall as the index rises, which is the case that tells summing
        // by position from summing by index.
        page->SetXScale(static_cast<float>(xScale));
        CStaticGraphMDIChildWnd window;
        ASSERT_EQ(window.CreateStaticCurve(std::move(page)), 0);
        window.SetProcessingKind(CStaticGraphMDIChildWnd::kIntegral);
        const tagSImageDataInfo* info = window.GetDataInfo(0);
        // Unlike smoothing and derivatives, the integral drops no samples at the ends.
        ASSERT_EQ(info->nCount, 20);
        for (int i = 0; i < 20; ++i) {
            // Summed in the direction of increasing X.
            const int run = xScale > 0 ? i + 1 : 20 - i;
            // The first summed sample already counts as a full step. With scale 0.5 index 0 is 6 *
            // 0.5 = 3 and index 19 is 60; with scale -0.5 index 19 has the smallest X, so it is 3
            // and index 0 is 60.
            EXPECT_NEAR(info->pBuffer[static_cast<size_t>(i)], c * std::fabs(xScale) * run, 1e-9) << xScale << " " << i;
        }
        std::wstring unit;
        window.GetCurveGroup().GetYDataUnit(&unit, 0);
        EXPECT_EQ(unit, L"V.m");
    }
    // Histograms count: a step of 1 and their own unit.
    auto histogram = MakeLinePage({{c, c, c, c}}, L"m", 3, 0, L"V");
    histogram->SetXScale(0.5f);
    CStaticGraphMDIChildWnd counts;
    ASSERT_EQ(counts.CreateStaticCurve(std::move(histogram)), 0);
    counts.SetProcessingKind(CStaticGraphMDIChildWnd::kIntegral);
    // The X scale of 0.5 must not enter: four values of 6 add up to 24, where an ordinary line
    // would give 12. The unit stays V for the same reason.
    EXPECT_DOUBLE_EQ(counts.GetDataInfo(0)->pBuffer[3], 4.0 * c);
    std::wstring countUnit;
    counts.GetCurveGroup().GetYDataUnit(&countUnit, 0);
    EXPECT_EQ(countUnit, L"V");
    auto spectrum = MakeFunctionLinePage(1, 10, [&](int, int) { return c; }, L"Hz", 2, CStaticGraphMDIChildWnd::kSpectrumSource, L"V");
    spectrum->SetXScale(4.0f);
    CStaticGraphMDIChildWnd window;
    ASSERT_EQ(window.CreateStaticCurve(std::move(spectrum)), 0);
    window.SetProcessingKind(CStaticGraphMDIChildWnd::kIntegral);
    // A spectrum is summed in squares and shown as the root. At index 3 the value is the root of 4
    // * 36 * 2 = 288, about 16.97, and the unit gains "rms".
    EXPECT_NEAR(window.GetDataInfo(0)->pBuffer[3], std::sqrt(4.0 * c * c * 2.0), 1e-9);
    std::wstring unit;
    window.GetCurveGroup().GetYDataUnit(&unit, 0);
    EXPECT_EQ(unit, L"V rms");
}

TEST(StaticGraphProcessing, ALineShorterThanTheWindowStaysUnprocessed)
{
    // With half-width 8 the processing would cost 2 * 8 + 3 = 19 samples. The longest line here
    // has 6, so the usual count would be -13.
    CWindowPreference preference(8, 8);
    for (const int n : {1, 2, 3, 5, 6}) {
        for (const int kind : {CStaticGraphMDIChildWnd::kSmoothing, CStaticGraphMDIChildWnd::kDerivative,
                               CStaticGraphMDIChildWnd::kSecondDerivative}) {
            auto page = MakeFunctionLinePage(1, n, [](int, int k) { return 5 * k; }, L"m", 1);
            CStaticGraphMDIChildWnd window;
            ASSERT_EQ(window.CreateStaticCurve(std::move(page)), 0);
            window.SetProcessingKind(kind);
            const tagSImageDataInfo* info = window.GetDataInfo(0);
            EXPECT_EQ(info->nCount, n) << n << " " << kind;
            // Falling back means the processed buffer equals the raw data and the offset is not
            // shifted. A shift without processing would move untouched data along X.
            EXPECT_EQ(info->pBuffer, info->pData) << n << " " << kind;
            EXPECT_EQ(info->fXOffset, 0.0f);
        }
    }
}

// ---- averages and extents ----

TEST(StaticGraphAverages, TheModesShowLinesAndAveragesAsTheySay)
{
    auto page = MakeFunctionLinePage(3, 5, [](int l, int k) { return (l + 1) * k; }, L"m", 1);
    CStaticGraphMDIChildWnd window;
    ASSERT_EQ(window.CreateStaticCurve(std::move(page)), 0);
    const int average = window.GetAverageCurve(0);
    // For one averaging mode: whether the lines show, whether the average shows, and which curve
    // is selected afterwards.
    struct SCase {
        int mode;
        bool lines;
        bool average;
        int selected;
    };
    // When a mode hides the lines, the selection has to move to the average, because a selected
    // curve that is not drawn would leave the cursors and the picking without a visible target.
    const SCase cases[] = {{0, true, false, 0}, {1, true, true, 0}, {2, false, true, average}, {4, false, true, average}};
    for (const SCase& c : cases) {
        window.SetAverageMode(c.mode);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(window.GetCurve(i)->m_bVisible != FALSE, c.lines) << c.mode << " " << i;
        EXPECT_EQ(window.GetCurve(average)->m_bVisible != FALSE, c.average) << c.mode;
        EXPECT_EQ(window.GetSelectedCurve(), c.selected) << c.mode;
    }
    // The average of all lines: (1 + 2 + 3) k / 3.
    for (int k = 0; k < 5; ++k)
        EXPECT_DOUBLE_EQ(window.GetDataInfo(average)->pBuffer[static_cast<size_t>(k)], 2.0 * k);

    // Mode 3 averages the lines marked visible, and with none marked selects the average.
    window.MarkCurveVisible(0, FALSE);
    window.MarkCurveVisible(1, FALSE);
    window.SetAverageMode(CStaticGraphMDIChildWnd::kAverageOfMarked);
    EXPECT_FALSE(window.GetCurve(0)->m_bVisible);
    EXPECT_TRUE(window.GetCurve(2)->m_bVisible);
    EXPECT_EQ(window.GetSelectedCurve(), 2);
    EXPECT_DOUBLE_EQ(window.GetDataInfo(average)->pBuffer[4], 12.0);
    window.MarkCurveVisible(2, FALSE);
    // Set again so that the changed mark is taken into account. With no line marked the average
    // must come out as 0 and not as a division by a count of zero.
    window.SetAverageMode(CStaticGraphMDIChildWnd::kAverageOfMarked);
    EXPECT_EQ(window.GetSelectedCurve(), average);
    EXPECT_DOUBLE_EQ(window.GetDataInfo(average)->pBuffer[4], 0.0);   // no line contributes
}

TEST(StaticGraphAverages, AWindowOfOneLineIgnoresTheMode)
{
    CStaticGraphMDIChildWnd window;
    // The average of a single line would repeat that line, so the modes leave the line visible and
    // selected and the average hidden.
    ASSERT_EQ(window.CreateStaticCurve(MakeLinePage({{1, 2, 3, 4}}, L"m", 1)), 0);
    for (const int mode : {1, 2, 3, 4}) {
        window.SetAverageMode(mode);
        EXPECT_TRUE(window.GetCurve(0)->m_bVisible) << mode;
        EXPECT_FALSE(window.GetCurve(1)->m_bVisible) << mode;
        EXPECT_EQ(window.GetSelectedCurve(), 0) << mode;
    }
}

TEST(StaticGraphExtents, AnEmptyXExtentIsOneStepAndAFlatLineIsWidened)
{
    struct SCase {
        float offset;
        float scale;
        double lo;
        double hi;
    };
    // A single point has no width, so its extent is one step from the offset, given with the
    // smaller end first. Scale 0.5 gives 2.0 to 2.5 and scale -0.5 gives 1.5 to 2.0; a scale of 0
    // has no step, so one unit is taken on each side, from 1.0 to 3.0.
    const SCase cases[] = {{2.0f, 0.5f, 2.0, 2.5}, {2.0f, -0.5f, 1.5, 2.0}, {2.0f, 0.0f, 1.0, 3.0}, {-3.0f, 2.0f, -3.0, -1.0}};
    for (const SCase& c : cases) {
        auto page = MakeLinePage({{7}}, L"m", 1);
        page->m_sPage.fXOffset = c.offset;
        page->SetXScale(c.scale);
        CStaticGraphMDIChildWnd window;
        ASSERT_EQ(window.CreateStaticCurve(std::move(page)), 0);
        double lo = 0;
        double hi = 0;
        window.GetXDataRange(&lo, &hi);
        EXPECT_DOUBLE_EQ(lo, c.lo) << c.offset << " " << c.scale;
        EXPECT_DOUBLE_EQ(hi, c.hi) << c.offset << " " << c.scale;
        // One value of 7: widened by 5 % each way.
        window.GetYValueDispRange(0, &lo, &hi);
        // Five percent of 7 is 0.35, which gives 6.65 to 7.35. An axis without height could not be
        // mapped to pixels.
        EXPECT_DOUBLE_EQ(lo, 7.0 - 0.35);
        EXPECT_DOUBLE_EQ(hi, 7.0 * 1.05);
    }
    CStaticGraphMDIChildWnd zero;
    ASSERT_EQ(zero.CreateStaticCurve(MakeLinePage({{0, 0, 0}}, L"m", 1)), 0);
    double lo = 0;
    double hi = 0;
    zero.GetYValueDispRange(0, &lo, &hi);
    // Five percent of zero is still zero, so a line of zeros gets the fixed range from -1 to 1.
    EXPECT_EQ(lo, -1.0);
    EXPECT_EQ(hi, 1.0);
}

TEST(StaticGraphExtents, ALogarithmicXAxisKeepsOneSideOfZero)
{
    CStaticGraphMDIChildWnd window;
    ASSERT_EQ(window.CreateStaticCurve(MakeLinePage({{1, 2}}, L"m", 1)), 0);
    window.SetLogAxes(TRUE, FALSE);
    const struct {
        double min, max, step, lo, hi;
    } cases[] = {{-10, 100, 0.5, 0.5, 100}, {-1000, 1, 0.5, -0.5, -1000}, {0, 10, 0.25, 0.25, 10}, {-2, -8, 1, -2, -8}};
    for (const auto& c : cases) {
        window.SetXAxisRange(c.min, c.max, c.step);
        double lo = 0;
        double hi = 0;
        window.GetXDataRange(&lo, &hi);
        EXPECT_DOUBLE_EQ(lo, c.lo) << c.min << " " << c.max;
        EXPECT_DOUBLE_EQ(hi, c.hi) << c.min << " " << c.max;
    }
}

// ---- cursors and statistics ----

TEST_F(StaticGraphWindow, CursorsSnapToSamplesAndTheReadOutGivesTheSlope)
{
    ASSERT_NE(m_frame, nullptr);
    auto page = MakeFunctionLinePage(1, 11, [](int, int k) { return 20 * k; }, L"m", 1, 2, L"V");
    CStaticGraphMDIChildWnd* graph = Open(*page);
    ASSERT_NE(graph, nullptr);
    // 0.9 of a step rounds up.
    EXPECT_EQ(graph->SnapCursorIndex(2.05), 2);
    EXPECT_EQ(graph->SnapCursorIndex(2.15), 3);
    EXPECT_EQ(graph->SnapCursorIndex(-5.0), 0);
    EXPECT_EQ(graph->SnapCursorIndex(50.0), 10);
    graph->OnCommand(CStaticGraphMDIChildWnd::ID_CURSOR_MODE);
    ASSERT_TRUE(graph->GetCursorMode());
    // The line rises by 20 V per metre. Cursors at 2 and 7 read 40 and 140 V, which is 100 V over
    // 5 m and a slope of 20.
    graph->SetCursorPosition(0, 2.0);
    graph->SetCursorPosition(1, 7.0);
    EXPECT_EQ(Readout(*graph, 8840), L"2.00 m");
    EXPECT_EQ(Readout(*graph, 8841), L"7.00 m");
    EXPECT_EQ(Readout(*graph, 8842), L"40.00 V");
    EXPECT_EQ(Readout(*graph, 8843), L"140.00 V");
    EXPECT_EQ(Readout(*graph, 8844), L"5.00 m");
    EXPECT_EQ(Readout(*graph, 8845), L"100.00 V");
    EXPECT_EQ(Readout(*graph, 8846), L"20.000 V/m");
    graph->SetCursorPosition(1, 2.0);
    // Both cursors on one sample would divide by a width of zero. The read-out shows zero, and
    // only the number is compared because the unit text follows it.
    EXPECT_EQ(Readout(*graph, 8846).substr(0, 6), L"0.000 ");   // no slope over no width
    SaveTestShot(*graph, "static-graph-cursors");
}

TEST_F(StaticGraphWindow, StatisticsOfOneSampleOnlyTellAndBetweenDraggedCursorsGiveTheFit)
{
    ASSERT_NE(m_frame, nullptr);
    // A noisy sine.
    auto values = [](int k) { return static_cast<int32_t>(std::lround(1000.0 * std::sin(k * 0.1) + ((k * 37) % 11) * 13 - 60)); };
    auto page = MakeFunctionLinePage(1, 200, [&](int, int k) { return values(k); }, L"m", 1, 2, L"V");
    page->SetXScale(1e-9f);
    page->SetZScale(1e-3f);
    CStaticGraphMDIChildWnd* graph = Open(*page);
    ASSERT_NE(graph, nullptr);
    graph->OnCommand(CStaticGraphMDIChildWnd::ID_CURSOR_MODE);
    // Both cursors stand on sample 50, so the range holds a single sample and no line can be
    // fitted. The command then shows the catalogue's message in place of figures.
    graph->SetCursorPosition(0, 50e-9);
    graph->SetCursorPosition(1, 50e-9);
    graph->OnCommand(CStaticGraphMDIChildWnd::ID_STATISTICS);
    ASSERT_EQ(m_dialogs.Calls().size(), 1u);
    EXPECT_EQ(m_dialogs.Calls()[0].kind, RecordingDialogs::EKind::MessageBox);
    EXPECT_EQ(m_dialogs.Calls()[0].text, CLoadString(CStaticGraphMDIChildWnd::kNoStatisticsStringId).GetResourceString());

    // Drag the cursors apart with the mouse.
    QWidget* area = graph->GetGraphWidget();
    POINT at{};
    ASSERT_EQ(graph->GetCursorWindowPoint(graph->GetCursorPosition(0), &at), 0);
    RECT rect{};
    ASSERT_EQ(graph->GetCurveDrawRect(&rect, 0), 0);
    // Any height inside the curve's rectangle will do to grab a vertical cursor line; the middle
    // keeps clear of the frame.
    const int y = (rect.top + rect.bottom) / 2;
    // The press has to land on the cursor's own pixel, so the position is asked for just before.
    // Press, move and release are sent separately because a drag needs the button down between two
    // positions.
    QTest::mousePress(area, Qt::LeftButton, {}, QPoint(at.x, y));
    QTest::mouseMove(area, QPoint(rect.left + 40, y));
    QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(rect.left + 40, y));
    ASSERT_EQ(graph->GetCursorWindowPoint(graph->GetCursorPosition(1), &at), 0);
    QTest::mousePress(area, Qt::LeftButton, {}, QPoint(at.x, y));
    QTest::mouseMove(area, QPoint(rect.right - 60, y));
    QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(rect.right - 60, y));
    int a = graph->SnapCursorIndex(graph->GetCursorPosition(0));
    int b = graph->SnapCursorIndex(graph->GetCursorPosition(1));
    // Dragging can leave either cursor on the left, and the sums below need the range in rising
    // order.
    if (a > b)
        std::swap(a, b);
    // Before the drag both cursors stood on sample 50, so these limits show that the mouse really
    // moved each of them.
    ASSERT_LT(a, 50);
    ASSERT_GT(b, 100);

    std::wstring shown;
    // The text has to be copied while the message box exists; once the command returns, the dialog
    // may be gone. This handler only reads, so the box is answered as usual.
    m_dialogs.OnDialog([&](QDialog& dialog) {
        if (auto* box = dynamic_cast<CMessageBoxDlg*>(&dialog))
            shown = box->m_strText;
    });
    graph->OnCommand(CStaticGraphMDIChildWnd::ID_STATISTICS);
    ASSERT_EQ(m_dialogs.Calls().size(), 2u);
    EXPECT_EQ(shown, graph->GetStatisticsText());

    // The same figures in double here.
    const int n = b - a + 1;
    double sx = 0, sxx = 0, sxy = 0, sy = 0;
    for (int k = a; k <= b; ++k) {
        // The page keeps its scales as float. Going through 1e-9f reproduces that rounded value,
        // so the printed digits are not compared with those of a slightly different scale.
        const double x = k * static_cast<double>(1e-9f);
        const double v = values(k) * static_cast<double>(1e-3f);
        sx += x;
        sxx += x * x;
        sxy += x * v;
        sy += v;
    }
    const double mean = sy / n;
    // Least squares through the samples. The denominator is zero only if the X values coincide,
    // which the limits on a and b rule out.
    const double slope = (n * sxy - sy * sx) / (n * sxx - sx * sx);
    const double intercept = (sy - slope * sx) / n;
    double sigma = 0;
    for (int k = a; k <= b; ++k)
        sigma += std::pow(values(k) * static_cast<double>(1e-3f) - mean, 2);
    // Divides by n and not by n - 1, so this is the deviation of the samples themselves.
    sigma = std::sqrt(sigma / n);
    CUtility utility;
    // Each figure is formatted with the same helper and checked together with its label, so a
    // right number under a wrong heading still fails.
    for (const std::wstring& part : {L" average " + utility.PhysUnit(mean, L"V", -1, 2), L" sigma " + utility.PhysUnit(sigma, L"V", -1, 2),
                                     L" slope " + utility.PhysUnit(slope, L"V/m", -1, 2),
                                     L" intercept " + utility.PhysUnit(intercept, L"V", -1, 2)})
        EXPECT_NE(shown.find(part), std::wstring::npos) << QString::fromStdWString(part).toStdString() << "\n"
                                                        << QString::fromStdWString(shown).toStdString();
    // Curves are numbered from 1 in texts for the user, while index 0 is meant.
    EXPECT_NE(shown.find(L"Analysis of curve 1 from "), std::wstring::npos);
    EXPECT_NE(shown.find(L"\r\n"), std::wstring::npos);
    SaveTestShot(*graph, "static-graph-statistics");
}

TEST_F(StaticGraphWindow, PickingFindsTheNearestCurveAndTheFrameSetsTheModes)
{
    ASSERT_NE(m_frame, nullptr);
    // Two flat lines far apart leave a wide gap, so a point halfway between them is close to
    // neither.
    auto page = MakeFunctionLinePage(2, 21, [](int l, int) { return l == 0 ? 100 : 900; }, L"m", 1, 2, L"V");
    CStaticGraphMDIChildWnd* graph = Open(*page);
    ASSERT_NE(graph, nullptr);
    RECT rect{};
    ASSERT_EQ(graph->GetCurveDrawRect(&rect, 0), 0);
    const POINT low = graph->DataToWindow(0, 10.0, 100.0);
    const POINT high = graph->DataToWindow(1, 10.0, 900.0);
    // Three pixels beside a line still count as a hit. The point halfway up is too far from both
    // and gives -1, so a click into empty space picks nothing.
    EXPECT_EQ(graph->PickCurve(POINT{low.x, low.y - 3}), 0);
    EXPECT_EQ(graph->PickCurve(POINT{high.x, high.y + 3}), 1);
    EXPECT_EQ(graph->PickCurve(POINT{low.x, (low.y + high.y) / 2}), -1);

    // The frame switches these modes in its child windows by private message, with 1 for on and 0
    // for off.
    SendPrivateMessage(graph, CStaticGraphMDIChildWnd::WM_SET_CROSS_GRAPH, 1, 0);
    EXPECT_TRUE(graph->GetCrossGraphFlag());
    SendPrivateMessage(graph, CStaticGraphMDIChildWnd::WM_SET_ADD_PLOT, 1, 0);
    EXPECT_TRUE(graph->GetAddPlotFlag());
    SendPrivateMessage(graph, CStaticGraphMDIChildWnd::WM_SET_CROSS_GRAPH, 0, 0);
    EXPECT_FALSE(graph->GetCrossGraphFlag());

    // Previous and next walk the visible curves only while lines are selectable.
    graph->OnCommand(CStaticGraphMDIChildWnd::ID_NEXT_CURVE);
    EXPECT_EQ(graph->GetSelectedCurve(), 0);
    graph->OnCommand(CStaticGraphMDIChildWnd::ID_SELECT_LINES);
    graph->OnCommand(CStaticGraphMDIChildWnd::ID_NEXT_CURVE);
    EXPECT_EQ(graph->GetSelectedCurve(), 1);
    graph->OnCommand(CStaticGraphMDIChildWnd::ID_NEXT_CURVE2);
    EXPECT_EQ(graph->GetSelectedCurve(), 0);   // wraps past the hidden average
    // The walk also wraps backwards: from curve 0 it passes the hidden average at 2 and lands on
    // 1.
    graph->OnCommand(CStaticGraphMDIChildWnd::ID_PREV_CURVE);
    EXPECT_EQ(graph->GetSelectedCurve(), 1);

    // The X range dialog: OK takes a fixed range, cancel nothing.
    m_dialogs.OnDialog([](QDialog& dialog) {
        if (auto* range = dynamic_cast<CXRangeDlg*>(&dialog))
            range->SetXRange(tagSXRange{4.0, 9.0, 0, 0});
    });
    graph->OnCommand(CStaticGraphMDIChildWnd::ID_X_RANGE);
    double lo = 0;
    double hi = 0;
    graph->GetXDispRange(&lo, &hi);
    EXPECT_DOUBLE_EQ(lo, 4.0);
    EXPECT_DOUBLE_EQ(hi, 9.0);
    EXPECT_FALSE(graph->GetXAutoMode());
    m_dialogs.Answer(IDCANCEL);
    // The cancelled dialog asks for 1 to 2 and for the automatic mode. That the mode remains off
    // afterwards shows that none of it was taken over.
    m_dialogs.OnDialog([](QDialog& dialog) {
        if (auto* range = dynamic_cast<CXRangeDlg*>(&dialog))
            range->SetXRange(tagSXRange{1.0, 2.0, 0, 1});
    });
    graph->OnCommand(CStaticGraphMDIChildWnd::ID_X_RANGE);
    EXPECT_FALSE(graph->GetXAutoMode());
    // Auto scale brings the whole range back.
    graph->OnCommand(CStaticGraphMDIChildWnd::ID_AUTO_SCALE);
    graph->GetXDispRange(&lo, &hi);
    // The whole range is that of 21 samples one step apart, 0 to 20.
    EXPECT_DOUBLE_EQ(lo, 0.0);
    EXPECT_DOUBLE_EQ(hi, 20.0);
}

// ---- listing, export and saving ----

std::string Bytes(const std::filesystem::path& path)
{
    // Opened as binary because the listing tests look for CR LF and text mode could translate line
    // ends.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The listing's rows, split at CR LF.
std::vector<std::string> Rows(const std::string& text)
{
    std::vector<std::string> rows;
    size_t start = 0;
    // Takes finished rows only: text after the last CR LF is dropped, so a file that ends in CR LF
    // gives no empty last row. "a\r\nb\r\n" gives two rows.
    for (size_t end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", start)) {
        rows.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return rows;
}

// The output preferences for one test, put back afterwards.
class COutputScope {
public:
    // Works like the preference scope above: the full record is kept and a copy is altered. Scopes
    // may be nested, since the inner one saves the outer one's values and is destroyed first.
    COutputScope(DWORD separator, DWORD dataOnly, DWORD headings)
    {
        CAppPrefPersistence::GetInstance().GetOutput(m_saved);
        SOutput output = m_saved;
        output.SetSeparatorIndex(separator);
        output.SetHeaderSuppression(dataOnly);
        output.SetColumnHeading(headings);
        CAppPrefPersistence::GetInstance().SetOutput(output);
    }
    ~COutputScope() { CAppPrefPersistence::GetInstance().SetOutput(m_saved); }
    COutputScope(const COutputScope&) = delete;
    COutputScope& operator=(const COutputScope&) = delete;

private:
    SOutput m_saved;
};

TEST(StaticGraphListing, ValuesAreWrittenAgainstTheirColumnsPreviousValue)
{
    // Each row gives a value, the value before it in the same column, and the expected text
    // without its padding.
    const struct {
        double value;
        double previous;
        const char* text;
    } cases[] = {
        {0.05, 0.05, "0.05"},     {12.05, 12.05, "12.0500"}, {7.0, 7.0, "7.000"},      {-3.5, 0.0, "-3.500"},
        {12.005, 0.0, "12.00500"}, {0.05, 0.04, "0.05"},     {0.0512, 0.0511, "0.0512"}, {0.0, 0.0, "0"},
        {0.25, 0.5, "0.25"},      {1e-9, 1e-9, "1e-009"},   // three exponent digits, as the Windows runtime wrote them
    };
    for (const auto& c : cases) {
        const std::wstring text = CStaticGraphMDIChildWnd::FormatListValue(c.value, c.previous);
        // A cell is 18 characters wide, filled with blanks on the right. The size is asserted
        // first so that a text of another length stops the test with the value that caused it.
        ASSERT_EQ(text.size(), 18u) << c.value;
        const std::wstring expected = QString::fromLatin1(c.text).toStdWString();
        EXPECT_EQ(text, expected + std::wstring(18 - expected.size(), L' ')) << c.value << " after " << c.previous;
    }
}

TEST_F(StaticGraphWindow, TheListingHasItsHeaderTableAndColumnsByTheAveragingMode)
{
    ASSERT_NE(m_frame, nullptr);
    COutputScope output(0, 0, 1);
    auto page = MakeFunctionLinePage(2, 4, [](int l, int k) { return l == 0 ? 5 : 1205 + 100 * k; }, L"micrometre", 1, 2, L"V");
    page->SetZScale(0.01f);
    page->SetXScale(0.5f);
    CStaticGraphMDIChildWnd* graph = Open(*page);
    ASSERT_NE(graph, nullptr);
    lumo_test::TestFolder folder("static-graph-listing");
    const std::filesystem::path path = folder / "list.txt";
    ASSERT_TRUE(graph->ExportAscii(path.wstring()));
    ASSERT_EQ(m_dialogs.Calls().size(), 1u);
    EXPECT_EQ(m_dialogs.Calls()[0].text, CLoadString(CStaticGraphMDIChildWnd::kListQuestionStringId).GetResourceString());
    const std::string text = Bytes(path);
    // Searching backwards from position 0 can only match at the start, so this asks whether the
    // text begins with the title and an empty row.
    EXPECT_EQ(text.rfind("Ascii Data Listing\r\n\r\n", 0), 0u);
    const std::vector<std::string> rows = Rows(text);
    const auto table = std::find(rows.begin(), rows.end(), "DATA TABLE 1");
    ASSERT_NE(table, rows.end());
    // Counting to the end of the rows also shows that nothing follows the table.
    ASSERT_EQ(rows.end() - table, 6);   // the table line, the headings, four points
    // A cell is the separator and 18 characters, 19 in all, so the columns begin at 0, 19 and 38.
    // Separator index 0 writes a tab.
    const auto cell = [](const std::string& t) { return "\t" + t + std::string(18 - t.size(), ' '); };
    // The unit "micrometre" is cut to seven letters in the heading.
    EXPECT_EQ(table[1], cell("1x microme") + cell("1y1 V") + cell("1y2 V"));   // no AVG column with averaging off
    EXPECT_EQ(table[2].substr(0, 19), cell("0"));
    EXPECT_EQ(table[2].substr(19, 19), cell("0.05"));
    EXPECT_EQ(table[3].substr(19, 19), cell("0.05"));   // 0.05 again
    EXPECT_EQ(table[2].substr(38, 19), cell("12.0500"));
    EXPECT_EQ(table[3].substr(0, 19), cell("0.5"));

    // Averages only: the X and AVG columns.
    graph->SetAverageMode(CStaticGraphMDIChildWnd::kAverageOnly);
    ASSERT_TRUE(graph->ExportAscii(path.wstring()));
    std::vector<std::string> only = Rows(Bytes(path));
    auto heading = std::find(only.begin(), only.end(), "DATA TABLE 1");
    ASSERT_NE(heading, only.end());
    EXPECT_EQ(heading[1], cell("1x microme") + cell("1y3 AVG"));
    // The average of 0.05 and 12.05 is 6.05. Its heading says y3 because the average is the third
    // curve, after the two lines.
    EXPECT_EQ(heading[2], cell("0") + cell("6.0500"));

    // Data only without headings: the values alone.
    COutputScope bare(1, 1, 0);
    graph->SetAverageMode(CStaticGraphMDIChildWnd::kAverageOff);
    ASSERT_TRUE(graph->ExportAscii(path.wstring()));
    only = Rows(Bytes(path));
    ASSERT_EQ(only.size(), 4u);
    EXPECT_EQ(only[0].substr(0, 1), ",");
}

TEST_F(StaticGraphWindow, ExportWritesTheGraphsPictureAndTheFormatsWithoutWritersAreDisabled)
{
    ASSERT_NE(m_frame, nullptr);
    auto page = MakeFunctionLinePage(1, 50, [](int, int k) { return k * k; }, L"m", 1, 2, L"V");
    CStaticGraphMDIChildWnd* graph = Open(*page);
    ASSERT_NE(graph, nullptr);
    lumo_test::TestFolder folder("static-graph-export");
    const std::filesystem::path bmp = folder / "graph.bmp";
    ASSERT_TRUE(graph->ExportToFile(CStaticGraphMDIChildWnd::kExportBmp, bmp.wstring()));
    QImage read(QString::fromStdString(bmp.string()));
    EXPECT_EQ(read.size(), graph->GetGraphImage().size());
    // The first bytes are checked as well as the size, so a picture written in another format
    // under this name would be noticed.
    EXPECT_EQ(Bytes(bmp).substr(0, 2), "BM");
    const std::filesystem::path ras = folder / "graph.ras";
    ASSERT_TRUE(graph->ExportToFile(CStaticGraphMDIChildWnd::kExportSunRaster, ras.wstring()));
    EXPECT_EQ(Bytes(ras).substr(0, 4), std::string("\x59\xA6\x6A\x95", 4));
    // A format without a writer has to report failure and must not leave an empty file behind.
    for (const int none : {3, 9}) {
        const std::filesystem::path nothing = folder / ("none" + std::to_string(none));
        EXPECT_FALSE(graph->ExportToFile(none, nothing.wstring()));
        EXPECT_FALSE(std::filesystem::exists(nothing));
    }
    EXPECT_FALSE(CStaticGraphMDIChildWnd::IsExportEnabled(9631));
    EXPECT_FALSE(CStaticGraphMDIChildWnd::IsExportEnabled(9637));
    EXPECT_TRUE(CStaticGraphMDIChildWnd::IsExportEnabled(9633));
    // A disabled command asks nothing and does not become the remembered format.
    graph->OnCommand(9631);
    EXPECT_TRUE(m_dialogs.Calls().empty());
    EXPECT_EQ(graph->GetExportFormat(), CStaticGraphMDIChildWnd::kExportBmp);
}

TEST_F(StaticGraphWindow, SaveAsWritesANewFileAppendsAndKeepsTheOldFileWhenTheRewriteFails)
{
    ASSERT_NE(m_frame, nullptr);
    auto page = MakeFunctionLinePage(1, 20, [](int, int k) { return 3 * k; }, L"m", 7, 2, L"V");
    CStaticGraphMDIChildWnd* graph = Open(*page);
    ASSERT_NE(graph, nullptr);
    lumo_test::TestFolder folder("static-graph-save");
    const std::filesystem::path path = folder / "saved.wz4";
    ASSERT_TRUE(graph->SavePageAs(path.wstring()));
    {
        CKyvFileProcessor reader(path.wstring().c_str());
        std::list<CKyvPage*> pages;
        reader.GetPageList(&pages);
        EXPECT_EQ(pages.size(), 1u);
    }
    // Append: the file keeps its page and gains this one.
    auto other = MakeFunctionLinePage(1, 20, [](int, int k) { return k; }, L"m", 8, 2, L"V");
    CStaticGraphMDIChildWnd* second = Open(*other);
    ASSERT_NE(second, nullptr);
    // The file exists now, so saving asks whether to append or overwrite; the handler gives the
    // answer through the dialog's own field.
    m_dialogs.OnDialog([](QDialog& dialog) {
        if (auto* question = dynamic_cast<CAppendOverwriteDlg*>(&dialog))
            question->m_nAnswer = CAppendOverwriteDlg::kAppend;
    });
    ASSERT_TRUE(second->SavePageAs(path.wstring()));
    ASSERT_FALSE(m_dialogs.Calls().empty());
    {
        CKyvFileProcessor reader(path.wstring().c_str());
        std::list<CKyvPage*> pages;
        reader.GetPageList(&pages);
        EXPECT_EQ(pages.size(), 2u);
    }
    // Overwrite into a folder that refuses the new file: the old file stays byte for byte.
    const std::string before = Bytes(path);
    m_dialogs.OnDialog([](QDialog& dialog) {
        if (auto* question = dynamic_cast<CAppendOverwriteDlg*>(&dialog))
            question->m_nAnswer = CAppendOverwriteDlg::kOverwrite;
    });
    // With the folder closed to new files, an overwrite that first writes a new file fails at that
    // step, and the old file has not been touched yet.
    ASSERT_TRUE(lumo_test::SetFolderReadOnly(folder.Path(), true));
    const size_t calls = m_dialogs.Calls().size();
    EXPECT_FALSE(graph->SavePageAs(path.wstring()));
    // Opened again before the checks, because a fatal check would leave the test at once and the
    // temporary folder could then not be cleared away.
    lumo_test::SetFolderReadOnly(folder.Path(), false);
    EXPECT_EQ(Bytes(path), before);
    ASSERT_GT(m_dialogs.Calls().size(), calls);
    EXPECT_NE(m_dialogs.Calls().back().text.find(L"could not be written"), std::wstring::npos);
    // Cancel writes nothing.
    m_dialogs.OnDialog([](QDialog& dialog) {
        if (auto* question = dynamic_cast<CAppendOverwriteDlg*>(&dialog))
            question->m_nAnswer = CAppendOverwriteDlg::kCancel;
    });
    EXPECT_FALSE(graph->SavePageAs(path.wstring()));
    EXPECT_EQ(Bytes(path), before);
}

// ---- cross graphs ----

TEST_F(StaticGraphWindow, ACrossGraphPairsBothPagesAtTheNarrowerWidthAndDrawsTheirValues)
{
    ASSERT_NE(m_frame, nullptr);
    // The stored 2 k times the scale 0.5 is k volts, so the X value of a point is simply its
    // index. The Y page is twice as long, which forces the cut to the narrower width.
    auto xPage = MakeFunctionLinePage(1, 256, [](int, int k) { return 2 * k; }, L"m", 1, 2, L"V");
    xPage->SetZScale(0.5f);
    xPage->SetLabel(L"Bias");
    auto yPage = MakeFunctionLinePage(2, 512, [](int l, int k) { return (l + 1) * ((k * 7) % 100); }, L"m", 2, 2, L"A");
    SOrqChildRequest request;
    request.kind = EOrqChildKind::CrossGraph;
    request.pFrame = m_frame;
    request.pages.push_back(std::move(xPage));
    request.pages.push_back(std::move(yPage));
    std::unique_ptr<QWidget> made = CreateOrqChild(request);
    auto* graph = dynamic_cast<CCrossGraphMDIChildWnd*>(made.get());
    ASSERT_NE(graph, nullptr);
    // The MDI area becomes the owner, so the smart pointer lets go here. The plain pointer taken
    // above remains valid and is used from now on.
    m_frame->GetMDIClient()->addSubWindow(made.release());
    graph->show();
    QApplication::processEvents();
    graph->resize(graph->size() + QSize(600, 400) - graph->GetGraphWidget()->size());
    QApplication::processEvents();
    EXPECT_EQ(graph->GetOrqChildKind(), EOrqChildKind::CrossGraph);
    EXPECT_EQ(graph->GetGraphTitle(), L"Cross Graph");
    ASSERT_EQ(graph->GetPages().size(), 2u);
    for (CKyvPage* page : graph->GetPages()) {
        // Both pages must be cut in header and in data alike: 256 points per line are held, not
        // the 512 the Y page came with.
        EXPECT_EQ(page->m_sPage.rcPage.width, 256);
        EXPECT_EQ(page->GetPageDataHeld(), 256u * static_cast<size_t>(page->m_sPage.rcPage.height));
    }
    // The curves come from the Y page alone, two lines and their average; the X page supplies the
    // positions. That is also why the X unit is the X page's Z unit.
    EXPECT_EQ(graph->GetCurveCount(), 3);
    EXPECT_EQ(graph->CrossPointCount(0), 256);
    EXPECT_EQ(graph->CrossPointCount(1), 256);
    std::wstring unit;
    graph->GetCurveGroup().GetXDataUnit(&unit);
    EXPECT_EQ(unit, L"V");
    graph->DrawGraph();
    // Every point where the two values put it.
    for (int c = 0; c < 2; ++c) {
        const std::vector<POINT>& points = graph->GetCurve(c)->m_Points;
        ASSERT_EQ(points.size(), 256u) << c;
        for (int k = 0; k < 256; ++k) {
            // Point k lies where the X page's value, 2 k * 0.5, meets the Y page's value for line
            // c, (c + 1) * ((7 k) mod 100). Comparing whole pixels works because both sides use
            // the same mapping.
            const POINT expected = graph->DataToWindow(c, 2 * k * 0.5, (c + 1) * ((k * 7) % 100));
            EXPECT_EQ(points[static_cast<size_t>(k)].x, expected.x) << c << " " << k;
            EXPECT_EQ(points[static_cast<size_t>(k)].y, expected.y) << c << " " << k;
        }
    }
    SaveTestShot(*graph, "cross-graph");

    // On a logarithmic X axis the zero of the X page lies at 1e-13.
    graph->SetLogAxes(TRUE, FALSE);
    // Zero has no logarithm, so it is drawn at a tiny positive value. Starting the axis at 1e-14
    // puts 1e-13 one decade inside, and the point must then lie to the right of the left edge and
    // not stick to it.
    graph->SetXAxisRange(1e-14, 300.0, 1.0);
    graph->DrawGraph();
    const POINT zero = graph->DataToWindow(0, CCrossGraphMDIChildWnd::kLogZero, 0.0);
    RECT rect{};
    ASSERT_EQ(graph->GetCurveDrawRect(&rect, 0), 0);
    ASSERT_FALSE(graph->GetCurve(0)->m_Points.empty());
    EXPECT_EQ(graph->GetCurve(0)->m_Points.front().x, std::clamp(zero.x, rect.left, rect.right));
    EXPECT_GT(graph->GetCurve(0)->m_Points.front().x, rect.left);

    // Either page may be the one at fault, so a null pointer is tried on both sides and an image
    // page on the X side.
    CCrossGraphMDIChildWnd refused;
    EXPECT_EQ(refused.CreateCrossGraph(nullptr, MakeLinePage({{1}}, L"m", 1)), -1);
    EXPECT_EQ(refused.CreateCrossGraph(MakeLinePage({{1}}, L"m", 1), nullptr), -1);
    EXPECT_EQ(refused.CreateCrossGraph(MakeImagePage({}), MakeLinePage({{1}}, L"m", 1)), -1);
}

// ---- sessions ----

TEST_F(StaticGraphWindow, TheSessionRecordKeepsTheSettingsAndTheAddedPagesAndGivesThemBack)
{
    ASSERT_NE(m_frame, nullptr);
    CWindowPreference preference(2, 3);
    lumo_test::TestFolder folder("static-graph-session");
    auto first = MakeFunctionLinePage(3, 30, [](int l, int k) { return (l + 1) * k; }, L"m", 1, 2, L"V");
    auto second = MakeFunctionLinePage(2, 30, [](int l, int k) { return (l + 2) * k; }, L"m", 2, 2, L"V");
    // The pages are written to a file because a session names a page by file path and page id; it
    // does not carry the data.
    analysis_pages::CFixtureFile file(folder, L"pages.wz4", {first.get(), second.get()});
    CStaticGraphMDIChildWnd* graph = Open(*file.Read(0));
    ASSERT_NE(graph, nullptr);
    ASSERT_TRUE(graph->AddGraphPage(file.Read(1)));
    graph->SetProcessingKind(CStaticGraphMDIChildWnd::kSmoothing);
    graph->SetAverageMode(CStaticGraphMDIChildWnd::kAverageWithLines);
    graph->OnCommand(CStaticGraphMDIChildWnd::ID_SELECT_LINES);
    graph->OnCommand(CStaticGraphMDIChildWnd::ID_NEXT_CURVE);
    graph->OnCommand(CStaticGraphMDIChildWnd::ID_CURSOR_MODE);
    graph->SetCursorPosition(0, 5.0);
    graph->SetCursorPosition(1, 12.0);

    // The record is handed back through Release() and not through delete, hence the custom
    // deleter.
    std::unique_ptr<CKyvDataNode, void (*)(CKyvDataNode*)> node(graph->GetSession(), [](CKyvDataNode* r) { r->Release(0); });
    auto* record = dynamic_cast<COrqGraphWndSession*>(node.get());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->m_strFileName, file.Path());
    ASSERT_EQ(record->m_lstAddPlot.size(), 1u);
    EXPECT_EQ(record->m_lstAddPlot.front()->m_strFileName, file.Path());
    GUID secondId;
    file.Read(1)->GetPageId(secondId);
    std::wstring secondText;
    CGuid::Convert(secondId, secondText);
    // The record keeps the id without braces, while the conversion gives it with them.
    EXPECT_EQ(L"{" + record->m_lstAddPlot.front()->m_strPageID + L"}", secondText);
    EXPECT_TRUE(record->m_bCursorMode);
    EXPECT_TRUE(record->m_bSelectLines);
    EXPECT_EQ(record->m_nActiveCurve, 1);
    EXPECT_DOUBLE_EQ(record->m_cursorMode.m_dX2, 12.0);
    EXPECT_EQ(record->m_displaySettings.m_nAverageMode, 1);
    EXPECT_EQ(record->m_xyLineFormat.m_nDataProcessValue, CStaticGraphMDIChildWnd::kSmoothing);
    // The smoothing width comes from the preference scope at the top of the test, so the record
    // notes the value the window was computed with.
    EXPECT_EQ(record->m_xyLineFormat.m_nSmoothening, 2);
    EXPECT_EQ(record->m_xyLineFormat.m_lstCurveAttribute.size(), static_cast<size_t>(graph->GetCurveCount()));

    // A new window of the first page takes it all back, the added page from its file.
    CStaticGraphMDIChildWnd* again = Open(*file.Read(0));
    ASSERT_NE(again, nullptr);
    // Made different from the preference, which is still 2, so that the result tells which of the
    // two was used.
    record->m_xyLineFormat.m_nSmoothening = 4;
    again->SetSession(*record);
    EXPECT_EQ(again->GetPageCount(), 2);
    EXPECT_EQ(again->GetCurveCount(), graph->GetCurveCount());
    EXPECT_EQ(again->GetProcessingKind(), CStaticGraphMDIChildWnd::kSmoothing);
    // With the session's width of 4 the line keeps 30 - 11 = 19 samples; the preference's width of
    // 2 would have left 23.
    EXPECT_EQ(again->GetDataInfo(0)->nCount, 30 - (2 * 4 + 3));   // the session's smoothing window
    EXPECT_EQ(again->GetAverageMode(), 1);
    EXPECT_TRUE(again->GetSelectLines());
    EXPECT_EQ(again->GetSelectedCurve(), 1);
    EXPECT_TRUE(again->GetCursorMode());
    EXPECT_DOUBLE_EQ(again->GetCursorPosition(1), 12.0);

    // A cross graph names both pages.
    CCrossGraphMDIChildWnd cross;
    // Copied with their identity kept, because the record names pages by id and an ordinary id of
    // a fresh copy could not be found in the file.
    ASSERT_EQ(cross.CreateCrossGraph(std::unique_ptr<CKyvPage>(file.Read(1)->GetCopy(CKyvPage::kCopySameIdentity)),
                                     std::unique_ptr<CKyvPage>(file.Read(0)->GetCopy(CKyvPage::kCopySameIdentity))),
              0);
    std::unique_ptr<CKyvDataNode, void (*)(CKyvDataNode*)> crossNode(cross.GetSession(), [](CKyvDataNode* r) { r->Release(0); });
    auto* crossRecord = dynamic_cast<COrqCrossGraphWndSession*>(crossNode.get());
    ASSERT_NE(crossRecord, nullptr);
    EXPECT_EQ(crossRecord->m_strFileName, file.Path());
    EXPECT_EQ(crossRecord->m_strFileName2, file.Path());
    // Both pages share one file, so the ids are all that tells X from Y.
    EXPECT_NE(crossRecord->m_strPageID, crossRecord->m_strPageID2);
}

// A static graph and a cross graph opened through the frame name pages their file holds, so that a
// session file of the frame opens both again on the file's pages.
TEST_F(StaticGraphWindow, ASessionFileOfTheFrameOpensItsGraphsAgainOnTheFilesPages)
{
    ASSERT_NE(m_frame, nullptr);
    lumo_test::TestFolder folder("static-graph-frame-session");
    auto first = MakeFunctionLinePage(3, 30, [](int l, int k) { return (l + 1) * k; }, L"m", 1, 2, L"V");
    auto second = MakeFunctionLinePage(2, 30, [](int l, int k) { return (l + 2) * k * k; }, L"m", 2, 2, L"V");
    // The value also serves below to recognise this page's window among those the second frame
    // opens.
    second->m_sPage.nLineType = 3;   // line types 1, 2, 9 and 10 are left out of sessions
    analysis_pages::CFixtureFile file(folder, L"pages.wz4", {first.get(), second.get()});
    CStaticGraphMDIChildWnd* graph = Open(*file.Read(1));
    ASSERT_NE(graph, nullptr);
    graph->SetProcessingKind(CStaticGraphMDIChildWnd::kSmoothing);
    // The cross graph of both pages, picked in the frame's cross-graph mode.
    CStaticGraphMDIChildWnd* xGraph = Open(*file.Read(0));
    ASSERT_NE(xGraph, nullptr);
    m_frame->StartOperation(COrqMDIFrameWnd::EOperation::CrossGraph);
    QApplication::processEvents();
    // The first click picks the X page and the second the Y page; the ids compared at the end
    // depend on this order.
    QTest::mouseClick(xGraph->GetGraphWidget(), Qt::LeftButton, {}, QPoint(200, 200));
    QTest::mouseClick(graph->GetGraphWidget(), Qt::LeftButton, {}, QPoint(200, 200));
    QApplication::processEvents();
    ASSERT_NE(dynamic_cast<CCrossGraphMDIChildWnd*>(m_frame->GetLastNewWindow()), nullptr);
    const std::filesystem::path path = std::filesystem::path(folder.Path()) / "graphs.xms";
    ASSERT_EQ(m_frame->WriteSessionFile(path.wstring(), 1, 0, 0), 1);

    // A second frame reads the file, so whatever is found in it came from the session and not from
    // the windows still open in the first.
    COrqMDIFrameWnd other(nullptr, nullptr, 2);
    other.show();
    EXPECT_EQ(other.ReadSessionFile(path.wstring()), 1);
    QApplication::processEvents();
    CStaticGraphMDIChildWnd* again = nullptr;
    CCrossGraphMDIChildWnd* cross = nullptr;
    for (QMdiSubWindow* sub : other.GetMDIClient()->subWindowList()) {
        // Tested for first, so that a cross graph cannot be taken for the static graph being
        // looked for. Among static graphs, the line type picks the window of the second page.
        if (auto* found = dynamic_cast<CCrossGraphMDIChildWnd*>(sub))
            cross = found;
        else if (auto* graphFound = dynamic_cast<CStaticGraphMDIChildWnd*>(sub);
                 graphFound != nullptr && graphFound->GetPage() != nullptr && graphFound->GetPage()->GetLineType() == 3)
            again = graphFound;
    }
    ASSERT_NE(again, nullptr);
    ASSERT_NE(again->GetPage(), nullptr);
    const auto values = [](const CKyvPage& page) {
        // The data size is in bytes and a sample takes four, so the quarter of it is the number of
        // samples.
        return std::vector<int32_t>(page.GetPageData(), page.GetPageData() + page.GetPageDataSize() / 4);
    };
    EXPECT_EQ(values(*again->GetPage()), values(*file.Read(1)));
    EXPECT_EQ(again->GetProcessingKind(), CStaticGraphMDIChildWnd::kSmoothing);
    EXPECT_EQ(again->GetCurveCount(), graph->GetCurveCount());
    ASSERT_NE(cross, nullptr);
    std::unique_ptr<CKyvDataNode, void (*)(CKyvDataNode*)> node(cross->GetSession(), [](CKyvDataNode* r) { r->Release(0); });
    auto* record = dynamic_cast<COrqCrossGraphWndSession*>(node.get());
    ASSERT_NE(record, nullptr);
    // Pairs each stored id with the page it should name: X with page 0 and Y with page 1, the
    // order of the clicks.
    for (const auto& [id, page] : {std::pair{record->m_strPageID, 0}, std::pair{record->m_strPageID2, 1}}) {
        GUID stored;
        file.Read(page)->GetPageId(stored);
        std::wstring text;
        CGuid::Convert(stored, text);
        EXPECT_EQ(L"{" + id + L"}", text) << "page " << page;
    }
}

// A spectrum window asked for (as a page graph asks) shows the lines flagged there and starts on the first.
TEST_F(StaticGraphWindow, ASpectrumWindowOfFlaggedLinesShowsThemAndStartsOnTheFirst)
{
    ASSERT_NE(m_frame, nullptr);
    auto page = MakeFunctionLinePage(4, 20, [](int l, int k) { return (l + 1) * k; }, L"V", 3,
                                     CStaticGraphMDIChildWnd::kSpectrumSource, L"A");
    // One flag per line decides what is shown. The flags may be fewer than the lines, and with
    // none set the current curve stays at 0 although nothing is shown.
    struct SCase {
        std::vector<int> flags;
        std::vector<bool> shown;   // per line
        int current;
    };
    const SCase cases[] = {
        {{0, 1, 0, 1}, {false, true, false, true}, 1},
        {{1, 1, 1, 1}, {true, true, true, true}, 0},
        {{0, 0, 0, 0}, {false, false, false, false}, 0},
        {{0, 0, 1}, {false, false, true, false}, 2},   // a line without a flag stays hidden
    };
    for (const SCase& c : cases) {
        COrqMDIFrameWnd::SOrqGraphSpectra spectra;
        // The request only points at the page; the test keeps it alive and uses the same one for
        // each case.
        spectra.pPage = page.get();
        spectra.lineFlags = c.flags;
        // Counted afresh for each case, so it does not matter whether a window closed in an
        // earlier case has already left the list.
        const size_t open = m_frame->GetMDIClient()->subWindowList().size();
        SendPrivateMessage(m_frame, COrqMDIFrameWnd::WM_OPEN_GRAPH_SPECTRA, 0, reinterpret_cast<LPARAM>(&spectra));
        ASSERT_EQ(static_cast<size_t>(m_frame->GetMDIClient()->subWindowList().size()), open + 1);
        auto* window = dynamic_cast<CStaticGraphMDIChildWnd*>(m_frame->GetLastNewWindow());
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->GetSpecWndFlag());
        for (int line = 0; line < 4; ++line) {
            EXPECT_EQ(window->GetCurve(line)->m_bVisible != FALSE, c.shown[static_cast<size_t>(line)]) << line;
            // The user's mark has to agree with what is visible; the modes that go by the marks
            // would otherwise bring hidden lines back.
            EXPECT_EQ(window->GetCurve(line)->m_bSelected != FALSE, c.shown[static_cast<size_t>(line)]) << line;
        }
        EXPECT_EQ(window->GetSelectedCurve(), c.current);
        window->close();
    }
}

TEST_F(StaticGraphWindow, ClicksInTheFramesCrossGraphModeOpenACrossGraphOfBothWindows)
{
    ASSERT_NE(m_frame, nullptr);
    auto xPage = MakeFunctionLinePage(1, 40, [](int, int k) { return k; }, L"m", 1, 2, L"V");
    auto yPage = MakeFunctionLinePage(2, 60, [](int l, int k) { return (l + 1) * k * k; }, L"m", 2, 2, L"A");
    CStaticGraphMDIChildWnd* a = Open(*xPage);
    CStaticGraphMDIChildWnd* b = Open(*yPage);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    m_frame->StartOperation(COrqMDIFrameWnd::EOperation::CrossGraph);
    QApplication::processEvents();
    // Starting the operation in the frame sets the flag in both open windows, and their clicks are
    // then taken as picks.
    ASSERT_TRUE(a->GetCrossGraphFlag());
    ASSERT_TRUE(b->GetCrossGraphFlag());
    QTest::mouseClick(a->GetGraphWidget(), Qt::LeftButton, {}, QPoint(200, 200));
    // A window picked for the operation may not close.
    const size_t before = m_dialogs.Calls().size();
    // The refusal has to be told to the user, so exactly one more dialog is expected and the
    // window stays up.
    EXPECT_FALSE(a->close());
    ASSERT_EQ(m_dialogs.Calls().size(), before + 1);
    EXPECT_TRUE(a->isVisible());
    QTest::mouseClick(b->GetGraphWidget(), Qt::LeftButton, {}, QPoint(200, 200));
    QApplication::processEvents();
    auto* cross = dynamic_cast<CCrossGraphMDIChildWnd*>(m_frame->GetLastNewWindow());
    ASSERT_NE(cross, nullptr);
    EXPECT_EQ(cross->GetCurveCount(), 3);
    // The X page has 40 points and the Y page 60, so 40 pairs are left.
    EXPECT_EQ(cross->CrossPointCount(0), 40);
    SaveTestShot(*m_frame, "cross-graph-in-frame");
}

TEST_F(StaticGraphWindow, PrintingPutsThePageInformationAboveTheGraphsPicture)
{
    ASSERT_NE(m_frame, nullptr);
    auto page = MakeFunctionLinePage(1, 50, [](int, int k) { return k * k; }, L"m", 1, 2, L"V");
    page->SetPath(L"/data/line.wz4");
    page->SetBias(0.5f);
    page->SetCurrent(1e-9f);
    page->SetSystemText(L"system");
    page->SetUserText(L"note");
    CStaticGraphMDIChildWnd* graph = Open(*page);
    ASSERT_NE(graph, nullptr);
    const auto lines = graph->PageInfoLines();
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0].second, L"/data/line.wz4");
    EXPECT_NE(lines[5].second.find(L"ohm"), std::wstring::npos);
    EXPECT_NE(lines[6].second.find(L"note"), std::wstring::npos);
    for (const BOOL info : {TRUE, FALSE}) {
        // A white sheet, so that a dark pixel can only come from the printing.
        QImage sheet(850, 1100, QImage::Format_RGB32);
        sheet.fill(Qt::white);
        graph->SetPrintPageInfo(info);
        {
            QPainter painter(&sheet);
            EXPECT_EQ(graph->PrintPage(painter), 1);
        }
        // Text at the top only with the information; the graph's frame in either case.
        int dark = 0;
        // Counts dark pixels in a band near the top left, where the information is written when it
        // is wanted. Without it the band must stay blank, which also shows that the picture does
        // not reach up there.
        for (int y = 40; y < 180; ++y)
            for (int x = 20; x < 400; ++x)
                dark += qGray(sheet.pixel(x, y)) < 128 ? 1 : 0;
        EXPECT_EQ(dark > 0, info != FALSE);
        if (info)
            if (const QString folder = qEnvironmentVariable("LUMO_TEST_SHOTS"); !folder.isEmpty())
                sheet.save(folder + QStringLiteral("/static-graph-print.png"));
    }
}

// ---- the graph's dialogs ----

TEST_F(StaticGraphWindow, TheSettingsDialogRetitlesTheGraphHidesItsBarsAndSwitchesTheAveraging)
{
    auto page = MakeFunctionLinePage(3, 8, [](int line, int k) { return 10 * line + k; }, L"V", 1);
    CStaticGraphMDIChildWnd* window = Open(*page);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->GetToolBar()->isVisible());
    // A fatal check inside the handler leaves only the handler. This flag lets the test notice
    // afterwards that the dialog never came up or was of another kind.
    bool ran = false;
    m_dialogs.OnDialog([&](QDialog& dialog) {
        auto* dlg = dynamic_cast<CImgLineSettings*>(&dialog);
        ASSERT_NE(dlg, nullptr);
        ran = true;
        dlg->show();
        QApplication::processEvents();
        SaveTestShot(*dlg, "static-graph-settings");
        auto* title = qobject_cast<QLineEdit*>(dlg->GetControl(CImgLineSettings::IDC_TITLE));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text().toStdWString(), window->GetGraphTitle()) << "the window's own title to start from";
        // Selecting the old title first makes the typed text replace it and not extend it.
        title->selectAll();
        QTest::keyClicks(title, "Spectra of the tip");
        auto* toolBar = qobject_cast<QCheckBox*>(dlg->GetControl(CImgLineSettings::IDC_TOOL_BAR));
        ASSERT_NE(toolBar, nullptr);
        EXPECT_TRUE(toolBar->isChecked());
        QTest::mouseClick(toolBar, Qt::LeftButton);
        auto* averaging = qobject_cast<QComboBox*>(dlg->GetControl(CImgLineSettings::IDC_AVERAGING));
        ASSERT_NE(averaging, nullptr);
        // The list is ordered by mode, so the mode's number is also its position.
        averaging->setCurrentIndex(CStaticGraphMDIChildWnd::kAverageOnly);
        auto* ok = qobject_cast<QPushButton*>(FindControl(*dlg, IDOK, true));
        ASSERT_NE(ok, nullptr);
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    // The dialog runs inside this call, so the changes made by its OK button are in force when it
    // returns.
    ASSERT_TRUE(window->OnCommand(CStaticGraphMDIChildWnd::ID_SETTINGS));
    ASSERT_TRUE(ran);
    EXPECT_EQ(window->GetGraphTitle(), L"Spectra of the tip");
    EXPECT_FALSE(window->GetToolBar()->isVisible());
    EXPECT_EQ(window->GetAverageMode(), CStaticGraphMDIChildWnd::kAverageOnly);
    const int average = window->GetAverageCurve(0);
    ASSERT_GE(average, 0);
    for (int i = 0; i < window->GetCurveCount(); ++i)
        EXPECT_EQ(window->GetCurve(i)->m_bVisible != FALSE, i == average) << i;
    EXPECT_EQ(window->GetDisplaySettings().strTitle, L"Spectra of the tip");
    // The handler refers to locals of this test, while the recorder belongs to the fixture and
    // lives longer.
    m_dialogs.OnDialog({});
}

TEST_F(StaticGraphWindow, TheScaleDialogSetsTheXRangeAndShowsTheRangesAsTheyNowStand)
{
    auto page = MakeFunctionLinePage(2, 20, [](int line, int k) { return line + k * k; }, L"V", 1);
    CStaticGraphMDIChildWnd* window = Open(*page);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->OnCommand(CStaticGraphMDIChildWnd::ID_XY_SCALE));
    CXYScale* scale = window->GetXYScaleDlg();
    ASSERT_NE(scale, nullptr);
    EXPECT_TRUE(scale->isVisible()) << "modeless";
    double xMin = 0.0;
    double xMax = 0.0;
    window->GetXDispRange(&xMin, &xMax);
    // The display range may run downwards, so the smaller end is taken for comparison with the
    // dialog's minimum.
    EXPECT_DOUBLE_EQ(scale->GetEdit(CXYScale::kXMinId).GetValue(), std::min(xMin, xMax));
    SaveTestShot(*scale, "static-graph-scale");

    // X auto off, a range typed, OK: the graph shows that range, and the dialog stays.
    auto* xAuto = qobject_cast<QCheckBox*>(scale->GetControl(CXYScale::kXAutoId));
    ASSERT_NE(xAuto, nullptr);
    ASSERT_TRUE(xAuto->isChecked());
    QTest::mouseClick(xAuto, Qt::LeftButton);
    // A quarter and a half of the way along: for a range of 0 to 19 these are 4.75 and 9.5, both
    // different from the old ends.
    const double low = xMin + (xMax - xMin) * 0.25;
    const double high = xMin + (xMax - xMin) * 0.5;
    for (const auto& [id, value] : {std::pair{CXYScale::kXMinId, low}, std::pair{CXYScale::kXMaxId, high}}) {
        QLineEdit* edit = scale->GetEdit(id).GetEditWindow();
        edit->setFocus();
        edit->selectAll();
        // The value is typed with eight digits, so later comparisons allow a small share of the
        // range's width.
        QTest::keyClicks(edit, QString::number(value, 'g', 8));
        // Tab takes the focus out of the field, so that the typed text is finished as an entry
        // before OK is pressed.
        QTest::keyClick(edit, Qt::Key_Tab);
    }
    auto* ok = qobject_cast<QPushButton*>(scale->GetControl(IDOK));
    ASSERT_NE(ok, nullptr);
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_FALSE(window->GetXAutoMode());
    window->GetXDispRange(&xMin, &xMax);
    EXPECT_NEAR(std::min(xMin, xMax), low, std::fabs(high - low) * 1e-4);
    EXPECT_NEAR(std::max(xMin, xMax), high, std::fabs(high - low) * 1e-4);
    EXPECT_TRUE(scale->isVisible());
    // The dialog is modeless and stays open after OK, so its fields have to follow the range the
    // graph now has.
    EXPECT_NEAR(scale->GetEdit(CXYScale::kXMaxId).GetValue(), std::max(xMin, xMax), std::fabs(high - low) * 1e-4);
}

TEST_F(StaticGraphWindow, TheLineFormatDialogHidesACurveAndChangesTheProcessing)
{
    auto page = MakeFunctionLinePage(3, 60, [](int line, int k) { return line * 100 + k * k; }, L"V", 1);
    CStaticGraphMDIChildWnd* window = Open(*page);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->OnCommand(CStaticGraphMDIChildWnd::ID_FORMAT_LINES));
    CXYLineFormatDlg* lines = window->GetLineFormatDlg();
    ASSERT_NE(lines, nullptr);
    EXPECT_TRUE(lines->isVisible());
    SaveTestShot(*lines, "static-graph-line-format");
    // The second check box stands for curve 1. Curve 0 is left alone and serves as the visible
    // counterpart below.
    auto* shown = qobject_cast<QCheckBox*>(lines->GetControl(CXYLineFormatDlg::kShownIds[1]));
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isChecked());
    QTest::mouseClick(shown, Qt::LeftButton);
    // The second derivative, fourth in the list of graph kind 0.
    auto* processing = qobject_cast<QComboBox*>(lines->GetControl(CXYLineFormatDlg::kProcKind0Ids[0]));
    ASSERT_NE(processing, nullptr);
    processing->setCurrentIndex(3);
    auto* ok = qobject_cast<QPushButton*>(lines->GetControl(IDOK));
    ASSERT_NE(ok, nullptr);
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_FALSE(window->GetCurve(1)->m_bVisible);
    EXPECT_FALSE(window->GetCurve(1)->m_bSelected) << "the user's mark follows outside the average-only modes";
    EXPECT_TRUE(window->GetCurve(0)->m_bVisible);
    EXPECT_EQ(window->GetProcessingKind(), CStaticGraphMDIChildWnd::kSecondDerivative);
    // The second derivative of k² is one constant wherever the window fits, not the values.
    const tagSImageDataInfo* info = window->GetDataInfo(0);
    ASSERT_NE(info, nullptr);
    ASSERT_GT(info->pBuffer.size(), 7U);
    // Without processing, index 6 would hold 6² = 36. The second derivative is flat, so the values
    // on both sides of it must agree to within a tenth.
    EXPECT_NE(info->pBuffer[6], 36.0);
    EXPECT_NEAR(info->pBuffer[5], info->pBuffer[7], std::fabs(info->pBuffer[6]) * 0.1 + 1e-9);
}

TEST_F(StaticGraphWindow, TheContextMenuOffersTheDialogsAndFollowsTheWindowsState)
{
    auto page = MakeFunctionLinePage(2, 10, [](int line, int k) { return line + k; }, L"V", 1);
    CStaticGraphMDIChildWnd* window = Open(*page);
    ASSERT_NE(window, nullptr);
    // Finds an entry by the command id it carries, passing over separators, and gives null when
    // the menu has no such entry.
    const auto actionOf = [](QMenu& menu, UINT id) -> QAction* {
        for (QAction* action : menu.actions())
            if (!action->isSeparator() && action->data().toUInt() == id)
                return action;
        return nullptr;
    };
    std::unique_ptr<QMenu> menu = window->BuildContextMenu();
    EXPECT_EQ(menu->objectName(), QStringLiteral("7055"));
    for (const UINT id : {CStaticGraphMDIChildWnd::ID_SETTINGS, CStaticGraphMDIChildWnd::ID_FORMAT_LINES, CStaticGraphMDIChildWnd::ID_XY_SCALE,
                          CStaticGraphMDIChildWnd::ID_X_RANGE, CStaticGraphMDIChildWnd::ID_FILE_SAVE_AS, CStaticGraphMDIChildWnd::ID_PAGE_INFO}) {
        QAction* action = actionOf(*menu, id);
        ASSERT_NE(action, nullptr) << id;
        EXPECT_TRUE(action->isEnabled()) << id;
    }
    EXPECT_FALSE(actionOf(*menu, CStaticGraphMDIChildWnd::ID_STATISTICS)->isEnabled()) << "statistics want the cursors";
    EXPECT_FALSE(actionOf(*menu, CStaticGraphMDIChildWnd::ID_CURSOR_MODE)->isChecked());
    // Chosen from the menu, the scale dialog opens.
    actionOf(*menu, CStaticGraphMDIChildWnd::ID_XY_SCALE)->trigger();
    ASSERT_NE(window->GetXYScaleDlg(), nullptr);
    EXPECT_TRUE(window->GetXYScaleDlg()->isVisible());

    window->OnCommand(CStaticGraphMDIChildWnd::ID_CURSOR_MODE);
    // Checks and enabled states are set while a menu is built, so a new one is needed after a
    // change of mode. The assignment destroys the earlier menu together with its actions.
    menu = window->BuildContextMenu();
    EXPECT_TRUE(actionOf(*menu, CStaticGraphMDIChildWnd::ID_CURSOR_MODE)->isChecked());
    EXPECT_TRUE(actionOf(*menu, CStaticGraphMDIChildWnd::ID_STATISTICS)->isEnabled());

    // While the frame picks windows, nothing of the menu runs.
    SendPrivateMessage(window, CStaticGraphMDIChildWnd::WM_SET_CROSS_GRAPH, 1, 0);
    menu = window->BuildContextMenu();
    EXPECT_FALSE(actionOf(*menu, CStaticGraphMDIChildWnd::ID_SETTINGS)->isEnabled());
    // Takes the window out of the picking mode again, so that the fixture closes it in its
    // ordinary state.
    SendPrivateMessage(window, CStaticGraphMDIChildWnd::WM_SET_CROSS_GRAPH, 0, 0);
}

}  // namespace static_graph_test
