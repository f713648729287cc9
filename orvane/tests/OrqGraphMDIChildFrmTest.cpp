/*
 * Exercises the graph child window through real Qt windows, with pages built in memory. The
 * fixture opens a main frame, tests hand it pages or a file, and the child window that results is
 * picked up as the frame's last new window. Selecting a curve decides which page and which pixels
 * the history command works on, and the command's enabled state has to be refreshed after a
 * selection before it is read. Most history checks use a subclass that records the request, while
 * the last test lets the real viewer open on a recording written to disk. Closing a window only
 * schedules its deletion, so events are processed, and deferred deletes flushed where the object
 * must really be gone.
 */
#include "orvane/analysis/OrqGraphMDIChildFrm.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QPointer>
#include <QSettings>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

// The history library names a parameter "signals", which Qt's headers take for their keyword.
#pragma push_macro("signals")
#undef signals
#include "chronel/ChronelControl.h"
#include "chronel/HistoryForm.h"
#include "chronel/HistoryGraphControl.h"
#include "chronel/HistoryView.h"
#include "kzohistory/KzoHistory.h"
#pragma pop_macro("signals")
#include "orvane/analysis/ImageGraphLink.h"
#include "orvane/analysis/OrqMDIFrameWnd.h"
#include "orvane/analysis/OrqTwoWindowSelection.h"
#include "orvane/controls/HiColorToolBar.h"
#include "orvane/foundation/OrvaneGlobal.h"
#include "orvane/graphframe/GraphPropSheetBar.h"
#include "orvane/graphframe/GraphPropertySheet.h"
#include "orvane/graphframe/OrqDriftSpecPropPage.h"
#include "orvane/image/OrqWrapper.h"
#include "orvane/pagegraph/KyvGraphChart.h"
#include "orvane/pagegraph/KyvGraphWnd.h"
#include "orvane/pagegraph/KyvPageCurves.h"
#include "orvane/tests/support/AnalysisPages.h"
#include "orvane/tests/support/ProgramFolderScope.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "orvane/tests/support/TestShots.h"
#include "qmvfileformat/KyvPage.h"

namespace orq_graph_frame_test {

using analysis_pages::MakeFunctionLinePage;
using analysis_pages::MakeImagePage;
using analysis_pages::MakeLinePage;

// The frame with the viewer's opening recorded instead of shown.
class CRecordingGraphFrm : public COrqGraphMDIChildFrm {
public:
    using COrqGraphMDIChildFrm::COrqGraphMDIChildFrm;

    struct SShown {
        CKyvPage* page;
        int first;
        int last;
    };
    // In order of request, so back() is the latest; it stays empty as long as the command is
    // refused.
    std::vector<SShown> shown;

protected:
    // The base is not called, so no viewer window opens. The page is a borrowed pointer, to be
    // compared only while the window is open.
    void ShowHistory(CKyvPage* page, int firstPixel, int lastPixel) override { shown.push_back({page, firstPixel, lastPixel}); }
};

// A page of lines × width points, line l rising by l + 1 per point.
std::unique_ptr<CLineDataPage> Ramps(int lines, int width, uint8_t id)
{
    return MakeFunctionLinePage(lines, width, [](int line, int k) { return (line + 1) * k; }, L"m", id);
}

int Lines(const CKyvPage& page)
{
    // Zeroed first, so a rectangle left unfilled reads as no lines instead of a stray number.
    tagRECT_SIZE rect{};
    page.GetPageRect(rect);
    return rect.height;
}

class OrqGraphFrame : public ::testing::Test {
protected:
    // Assertions that abort a test cannot be used in a constructor, so a failed opening leaves
    // m_frame null and the tests begin by asserting it.
    OrqGraphFrame()
    {
        InitOrvane();
        // Set before the main frame opens, so user settings in INI format made from then on land
        // in the test folder and not in the user's own. QSettings objects that already exist would
        // not follow the change.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(m_settings.Path().string()));
        // The selection is one object for the whole process; clearing it here and in the
        // destructor keeps one test's choice from reaching the next.
        COrqTwoWindowSelection::GetInstance().Clear();
        m_frame = dynamic_cast<COrqMDIFrameWnd*>(COrqWrapper::GetInstance()->OpenPanel(nullptr, 1, 0));
        if (m_frame != nullptr) {
            m_frame->showNormal();
            m_frame->resize(1200, 800);
        }
        QApplication::processEvents();
    }
    ~OrqGraphFrame() override
    {
        if (m_frame != nullptr)
            COrqWrapper::GetInstance()->RemoveOrqFromList(m_frame);
        // Windows closed or removed may still be waiting for deletion. They are deleted here,
        // while the members and their folders still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        COrqTwoWindowSelection::GetInstance().Clear();
    }

    // Null both without a main frame and when the newest window is of another kind. Ask right
    // after an opening, since the next one changes the answer.
    COrqGraphMDIChildFrm* LastGraphFrame() const
    {
        return m_frame != nullptr ? dynamic_cast<COrqGraphMDIChildFrm*>(m_frame->GetLastNewWindow()) : nullptr;
    }

    // A recording frame in the main frame's area, as the frame's creator makes one.
    CRecordingGraphFrm* OpenRecording(CKyvPage& page)
    {
        auto* window = new CRecordingGraphFrm(m_frame);
        if (window->LoadFrame(QRect(0, 0, 800, 500), m_frame->GetMDIClient()) == 0)
            return nullptr;
        // EXPECT and not ASSERT, because a fatal assertion can only return from a void function.
        EXPECT_EQ(window->OpenGraph(&page), 1);
        QApplication::processEvents();
        return window;
    }

    // A curve is addressed by its path from the outside in: chart 0, Y axis 1, group 0, then the
    // curve. With a curve per line, the curve index is also the line number on a page shown alone.
    static void SelectCurve(COrqGraphMDIChildFrm& window, int curve)
    {
        CKyvGraphWnd* graph = window.GetGraphWnd();
        graph->SetSelectedChartndex(0, FALSE);
        graph->SetSelectedAxis(1, FALSE);
        graph->SetSelectedGroupIndex(0, FALSE);
        graph->SetSelectedCurveIndex(curve, TRUE);
    }

    static QToolButton* HistoryButton(COrqGraphMDIChildFrm& window)
    {
        // The update handler is run by hand to bring the action in line with the current
        // selection. The tool button mirrors the action, so reading it without this step could
        // show the state of an earlier selection.
        window.OnUpdateShowHistoryButton(*window.GetHistoryAction());
        return qobject_cast<QToolButton*>(window.GetHistoryToolBar()->widgetForAction(window.GetHistoryAction()));
    }

    // Members are built before the constructor's body and destroyed after the destructor's, so the
    // folders are there for the main frame's whole life.
    RecordingDialogs m_dialogs;
    ProgramFolderScope m_program;
    lumo_test::TestFolder m_settings{"orq-graph-settings"};
    lumo_test::TestFolder m_data{"orq-graph-data"};
    COrqMDIFrameWnd* m_frame = nullptr;
};

TEST_F(OrqGraphFrame, GraphPagesOpenInAGraphFrameWithItsHistoryBarAndDriftPage)
{
    ASSERT_NE(m_frame, nullptr);
    auto page = Ramps(4, 32, 7);
    // List positions count from one: with n windows before, the new one sits at n + 1, and that
    // position must be empty again after closing.
    const size_t before = m_frame->GetChildList().size();
    ASSERT_EQ(m_frame->OpenGraphPages({page.get()}, {}, {}), TRUE);
    COrqGraphMDIChildFrm* window = LastGraphFrame();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(m_frame->GetChildList().size(), before + 1);
    EXPECT_EQ(window->GetListPosition(), static_cast<int>(before + 1));
    EXPECT_EQ(window->GetOrqChildKind(), EOrqChildKind::GraphFrame);
    EXPECT_EQ(window->mdiArea(), m_frame->GetMDIClient());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Line")) << "a page of no file by its label";
    // The graph holds the page, a copy, with a curve per line.
    const std::vector<CKyvPage*> shown = window->GetPages();
    ASSERT_EQ(shown.size(), 1u);
    // The test goes on owning and freeing its page, so the window must not hold the same object.
    EXPECT_NE(shown.front(), page.get());
    EXPECT_EQ(Lines(*shown.front()), 4);
    EXPECT_EQ(shown.front()->GetPageData()[32 + 5], 2 * 5);
    SelectCurve(*window, 2);
    EXPECT_EQ(window->SelectPage(), shown.front());
    // The history bar sits at the top with its one button, told by its tip; the drift page is in
    // the property sheet.
    CHiColorToolBar* bar = window->GetHistoryToolBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->windowTitle(), QStringLiteral("History Toolbar"));
    // The bar is docked in the main window nested inside the child frame, so that inner window is
    // the one to ask.
    EXPECT_EQ(window->GetInnerWindow()->toolBarArea(bar), Qt::TopToolBarArea);
    ASSERT_NE(window->GetHistoryAction(), nullptr);
    EXPECT_EQ(window->GetHistoryAction()->toolTip(), QStringLiteral("Show History"));
    EXPECT_FALSE(window->GetHistoryAction()->icon().isNull());
    CGraphPropertySheet* sheet = window->GetPropSheetBar()->GetPropertySheet();
    ASSERT_NE(window->GetDriftPage(), nullptr);
    // The sheet's own pages take the indexes below kOwnPages; the drift page is an added one.
    EXPECT_GE(sheet->GetPageIndex(window->GetDriftPage()), CGraphPropertySheet::kOwnPages);
    EXPECT_EQ(window->GetDriftPage()->GetGraphWnd(), window->GetGraphWnd());
    window->resize(900, 560);
    QApplication::processEvents();
    SaveTestShot(*window, "orq-graph-frame");
    // Closed, it leaves the frame's list.
    window->close();
    QApplication::processEvents();
    // Processing events outside a running event loop can leave deferred deletes pending, so they
    // are sent explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(m_frame->GetChild(static_cast<int>(before + 1)), nullptr);
}

TEST_F(OrqGraphFrame, AnUpdateReplacesTheShownPageAndItsCurves)
{
    ASSERT_NE(m_frame, nullptr);
    auto page = Ramps(4, 32, 51);
    ASSERT_EQ(m_frame->OpenGraphPages({page.get()}, {}, {}), TRUE);
    COrqGraphMDIChildFrm* window = LastGraphFrame();
    ASSERT_NE(window, nullptr);
    // Walks from the chart down again on each call, because an update may replace the objects on
    // the way. A result of -1 means no such group, as distinct from a group with no curves.
    const auto curves = [&] {
        const CGraphChart* chart = window->GetGraphWnd()->GetChartAt(0);
        const auto* group = chart != nullptr && chart->GetYAxis(1) != nullptr
                                ? dynamic_cast<const CKyvPageCurveGroup*>(chart->GetYAxis(1)->GetGroupAt(0))
                                : nullptr;
        return group != nullptr ? group->GetCurveSize() : -1;
    };
    EXPECT_EQ(curves(), 4);
    // Two lines falling from 500.
    auto next = MakeFunctionLinePage(2, 32, [](int line, int k) { return 500 - (line + 1) * k; }, L"m", 52);
    EXPECT_EQ(window->UpdateGraph(next.get()), 1);
    ASSERT_EQ(window->GetPages().size(), 1u);
    EXPECT_EQ(Lines(*window->GetPages().front()), 2);
    EXPECT_EQ(window->GetPages().front()->GetPageData()[32 + 3], 500 - 2 * 3);
    // Two and not six: the old curves are gone, not added to.
    EXPECT_EQ(curves(), 2);
    EXPECT_EQ(window->UpdateGraph(nullptr), 0);
}

TEST_F(OrqGraphFrame, ASecondLinkTakesThePlaceOfTheFirstAndClosingLetsGoOfIt)
{
    ASSERT_NE(m_frame, nullptr);
    auto page = Ramps(2, 16, 61);
    ASSERT_EQ(m_frame->OpenGraphPages({page.get()}, {}, {}), TRUE);
    COrqGraphMDIChildFrm* window = LastGraphFrame();
    ASSERT_NE(window, nullptr);
    // Each held once by its maker, as the image window holds its links.
    auto* first = new CHistogramImageGraphLink;
    auto* second = new CSectionViewImageGraphLink;
    first->AddRef();
    second->AddRef();
    window->SetImageGraphLink(first);
    // One count for the maker and one for the window.
    EXPECT_EQ(first->GetRefCount(), 2);
    EXPECT_EQ(first->GetTargetFrame(), window);
    window->SetImageGraphLink(second);
    EXPECT_EQ(window->GetImageGraphLink(), second);
    // Only the maker's count is left, and it keeps the replaced link alive for the next check.
    EXPECT_EQ(first->GetRefCount(), 1);
    EXPECT_EQ(first->GetTargetFrame(), nullptr);
    EXPECT_EQ(second->GetTargetFrame(), window);
    window->close();
    QApplication::processEvents();
    EXPECT_EQ(second->GetRefCount(), 1);
    EXPECT_EQ(second->GetTargetFrame(), nullptr);
    // The maker's counts are given back last, after the final look at either link.
    first->Release();
    second->Release();
}

TEST_F(OrqGraphFrame, AFileOpensAllItsGraphPagesAndTwoPagesACrossGraph)
{
    ASSERT_NE(m_frame, nullptr);
    auto image = MakeImagePage({});
    auto first = Ramps(3, 16, 21);
    auto second = Ramps(2, 16, 22);
    analysis_pages::CFixtureFile file(m_data, L"graphs.WZ4", std::vector<CKyvPage*>{image.get(), first.get(), second.get()});
    // The identifier names just one of the line pages, yet both are expected to open.
    ASSERT_EQ(m_frame->OpenAllGraph(file.Path(), analysis_pages::PageGuid(22)), TRUE);
    COrqGraphMDIChildFrm* window = LastGraphFrame();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetPages().size(), 2u) << "the two line pages, not the image";
    EXPECT_EQ(window->GetGraphWnd()->GetChannelSize(), 2);

    // The pages differ in line count, 3 against 2, so swapped axes would be noticed.
    ASSERT_EQ(m_frame->OpenCrossGraphWindow(first.get(), second.get()), 1);
    COrqGraphMDIChildFrm* cross = LastGraphFrame();
    ASSERT_NE(cross, nullptr);
    EXPECT_NE(cross, window);
    EXPECT_EQ(cross->GetOrqChildKind(), EOrqChildKind::GraphFrameCrossGraph);
    EXPECT_EQ(cross->IsCrossGraph(), TRUE);
    ASSERT_EQ(cross->GetPages().size(), 2u);
    EXPECT_EQ(Lines(*cross->GetPages()[0]), 3) << "the X page first";
    EXPECT_EQ(Lines(*cross->GetPages()[1]), 2);
    EXPECT_EQ(cross->GetCrossGraphPage(), cross->GetPages()[0]);
}

TEST_F(OrqGraphFrame, TheHistoryButtonOpensTheViewerOnTheSelectedLinesPixels)
{
    ASSERT_NE(m_frame, nullptr);
    auto recorded = Ramps(6, 256, 31);
    recorded->UpdateHistoryInfo((m_data / "run").wstring());
    ASSERT_TRUE(recorded->HasHistory());
    CRecordingGraphFrm* window = OpenRecording(*recorded);
    ASSERT_NE(window, nullptr);
    // No curve selected yet: disabled.
    window->GetGraphWnd()->SetSelectedCurveIndex(-1, FALSE);
    QToolButton* button = HistoryButton(*window);
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->isEnabled());
    // A disabled button ignores the click, so nothing may be recorded.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(window->shown.empty());

    const struct {
        int line;
        int first;
        int last;
    } cases[] = {{3, 768, 1023}, {0, 0, 255}, {5, 1280, 1535}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        SelectCurve(*window, c.line);
        button = HistoryButton(*window);
        ASSERT_TRUE(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_FALSE(window->shown.empty());
        EXPECT_EQ(window->shown.back().page, window->SelectPage());
        EXPECT_EQ(window->shown.back().first, c.first);
        EXPECT_EQ(window->shown.back().last, c.last);
    }
    // The frame's menu runs the same command.
    ASSERT_EQ(window->GetFrameMenuId(), COrqGraphMDIChildFrm::IDR_GRAPH_MENU);
    QAction* menuAction = window->GetHistoryMenuAction();
    ASSERT_NE(menuAction, nullptr);
    // The menu has an action of its own, whose state is refreshed separately from the button's.
    window->OnUpdateShowHistoryButton(*menuAction);
    ASSERT_TRUE(menuAction->isEnabled());
    const size_t clicks = window->shown.size();
    menuAction->trigger();
    ASSERT_EQ(window->shown.size(), clicks + 1);
    EXPECT_EQ(window->shown.back().first, 1280);
    window->close();

    // A page without history leaves the button disabled with a curve selected.
    auto plain = Ramps(4, 256, 32);
    CRecordingGraphFrm* other = OpenRecording(*plain);
    ASSERT_NE(other, nullptr);
    SelectCurve(*other, 1);
    // With a curve known to be selected, the missing history is what disables the button.
    ASSERT_NE(other->GetGraphWnd()->GetSelectedCurve(), nullptr);
    EXPECT_FALSE(HistoryButton(*other)->isEnabled());
    // Sent by its id, the command bypasses the disabled button, so the handler has to refuse by
    // itself.
    other->OnCmdMsg(COrqGraphMDIChildFrm::ID_SHOW_HISTORY_BUTTON);
    EXPECT_TRUE(other->shown.empty());
    other->close();
}

TEST_F(OrqGraphFrame, PagesHandedBackByTheViewerOpenInANewGraphFrame)
{
    ASSERT_NE(m_frame, nullptr);
    auto page = Ramps(2, 64, 41);
    ASSERT_EQ(m_frame->OpenGraphPages({page.get()}, {}, {}), TRUE);
    COrqGraphMDIChildFrm* window = LastGraphFrame();
    ASSERT_NE(window, nullptr);
    const size_t before = m_frame->GetChildList().size();
    // An empty list opens no window and returns 0.
    EXPECT_EQ(window->OnOpenZommPage({}), 0);
    EXPECT_EQ(m_frame->GetChildList().size(), before);
    // The viewer hands over pages of its own, one per pane.
    std::list<CKyvPage*> zoomed{Ramps(1, 10, 42).release(), Ramps(1, 10, 43).release()};
    EXPECT_EQ(window->OnOpenZommPage(zoomed), 1);
    EXPECT_EQ(m_frame->GetChildList().size(), before + 1);
    COrqGraphMDIChildFrm* opened = LastGraphFrame();
    ASSERT_NE(opened, nullptr);
    EXPECT_NE(opened, window);
    EXPECT_EQ(opened->GetPages().size(), 2u);
}

TEST_F(OrqGraphFrame, ARecordedLineOpensTheViewerOnItsStretchWhichOutlivesTheFrame)
{
    ASSERT_NE(m_frame, nullptr);
    // A recording of 6 lines of 256 pixels beside its experiment file.
    constexpr ULONGLONG kStart = 1'000'000'000;
    constexpr ULONGLONG kPixelTime = 5000;
    const std::filesystem::path folder = m_data / "recording";
    {
        const std::filesystem::path experiment = m_data / "expt.ihl";
        // The stream is a temporary, so the file is written and closed by the end of this
        // statement, before the history is given its path.
        std::ofstream(experiment) << "<ConfigurationVector Version=\"2.12\"><HardwareSpace/></ConfigurationVector>\n";
        CKzoHistory history(folder.wstring(), experiment.wstring(), kStart, FILE_ACCESS_WRITE);
        SRTPixel2TimeInfo run;
        run.m_Info = {0, kStart, kPixelTime};
        run.m_bNewRun = true;
        history.AddPixelTimeInfo(L"page_0.pixelindex", run);
        history.AddNotificationData(SNotifData(kStart + 800 * kPixelTime, 7, L"line 3"), false);
        // The end time covers the full page: 1536 pixels of 5000 each, or 7,680,000 after the
        // start.
        history.StopRecording(kStart + 6 * 256 * kPixelTime);
        history.Close();
        std::filesystem::copy_file(experiment, folder / "expt.ihl");
    }
    auto recorded = Ramps(6, 256, 51);
    // Filled in by hand so that the index file named here is the one written above; the two names
    // must agree.
    recorded->m_pHistoryInfo = std::make_unique<tagSHistoryInfo>();
    recorded->m_pHistoryInfo->strHistoryPath = folder.wstring();
    recorded->m_pHistoryInfo->strPixelToTimeFile = L"page_0.pixelindex";
    ASSERT_TRUE(recorded->HasHistory());
    ASSERT_EQ(m_frame->OpenGraphPages({recorded.get()}, {}, {}), TRUE);
    // A QPointer turns null when its window is deleted, so the test can ask about it afterwards
    // without touching freed memory.
    QPointer<COrqGraphMDIChildFrm> window = LastGraphFrame();
    ASSERT_NE(window, nullptr);
    QApplication::processEvents();
    // Counts only visible top-level viewers and is compared with the number found before the
    // click.
    const auto viewers = [] {
        std::vector<Chronel::HistoryForm*> found;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* form = dynamic_cast<Chronel::HistoryForm*>(widget); form != nullptr && form->isVisible())
                found.push_back(form);
        return found;
    };
    const size_t before = viewers().size();
    SelectCurve(*window, 3);
    QToolButton* button = HistoryButton(*window);
    ASSERT_TRUE(button->isEnabled());
    SaveTestShot(*window, "orq-graph-frame-history");
    QTest::mouseClick(button, Qt::LeftButton);
    QApplication::processEvents();
    const std::vector<Chronel::HistoryForm*> opened = viewers();
    ASSERT_EQ(opened.size(), before + 1);
    QPointer<Chronel::HistoryForm> viewer = opened.back();
    SaveTestShot(*viewer, "orq-graph-frame-history-viewer");

    // The frame goes; the viewer stays and hands nothing to it any more.
    window->close();
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
    ASSERT_FALSE(viewer.isNull());
    EXPECT_TRUE(viewer->isVisible());
    const size_t children = m_frame->GetChildList().size();
    // With its graph window deleted, the viewer has nowhere to hand a page: the call returns 0 and
    // the main frame gains no child.
    EXPECT_EQ(viewer->GetControl()->GetView()->GetGraphControl()->ShowPage(), 0);
    EXPECT_EQ(m_frame->GetChildList().size(), children);
    // The viewer is a top-level window that does not go with the graph window, so the test closes
    // it itself.
    viewer->close();
    QApplication::processEvents();
}

}  // namespace orq_graph_frame_test
