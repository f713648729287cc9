// The graph child frame offscreen: its size limits, status panes, property bar, cursor-mode
// switching and export commands.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QCoreApplication>
#include <QPointer>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenu>
#include <QTabBar>

#include "orvane/controls/CustomStatusBar.h"
#include "orvane/foundation/Event.h"
#include "orvane/frames/KyvMDIFrameWnd.h"
#include "orvane/graphframe/GraphMDIChildFrm.h"
#include "orvane/graphframe/GraphPropSheetBar.h"
#include "orvane/graphframe/GraphView.h"
#include "orvane/pagegraph/GraphExportChartDialog.h"
#include "orvane/pagegraph/KyvGraphWnd.h"
#include "support/RecordingDialogs.h"
#include "support/TestShots.h"

namespace {

// A real-time graph window: the property bar only shows and hides.
class CRealTimeWnd : public CKyvGraphWnd {
public:
    // Overrides the one answer that RealTimeFrameOnlyShowsAndHidesTheBar depends on; the rest of
    // the window is the ordinary one.
    int GetRealTime() const override { return 1; }
};

// The pointer is converted to CGraphWnd* before it becomes void*. Whoever takes it back from the
// factory can know only the registered base class, and a void* made straight from the derived type
// need not hold the same address.
void* MakeRealTimeWnd(const wchar_t*, void*)
{
    return static_cast<CGraphWnd*>(new CRealTimeWnd);
}

// The creator is exchanged in the constructor, before the view makes its graph window; done later,
// the ordinary window would already exist. The old entry is taken out first, so the name has one
// creator.
class CRealTimeView : public CGraphView {
public:
    CRealTimeView()
    {
        GetClassFactory()->RemoveCreator(L"CGraphWnd");
        GetClassFactory()->AddCreator(L"CGraphWnd", &MakeRealTimeWnd);
    }
};

class CRealTimeFrame : public CGraphMDIChildFrm {
public:
    std::unique_ptr<CGraphView> CreateView() override { return std::make_unique<CRealTimeView>(); }
};

// A frame in an MDI area of its own, created at a rectangle.
template <class TFrame = CGraphMDIChildFrm>
struct SFrame {
    // Declared first, so it is there before the area and the frame and is destroyed after the
    // area.
    RecordingDialogs dialogs;   // export dialogs are cancelled
    QMdiArea area;
    TFrame* frame = new TFrame;

    explicit SFrame(const QRect& rect = QRect(10, 10, 600, 400), bool curveSelection = true)
    {
        dialogs.defaultAnswer = IDCANCEL;
        area.resize(1200, 900);
        area.show();
        // Set before LoadFrame(), so the frame is built with the choice already made.
        frame->SetCurveSelection(curveSelection ? 1 : 0);
        // EXPECT and not ASSERT, because a GoogleTest ASSERT returns from the function and cannot
        // be used in a constructor.
        EXPECT_EQ(frame->LoadFrame(rect, &area), 1);
    }
};

}  // namespace

TEST(GraphMDIChildFrm, MinimumSizeFollowsThePropertyBar)
{
    SFrame<> f;
    // The bar raises only the minimum height, from 100 to 315; the minimum width is 475 with or
    // without it.
    EXPECT_EQ(f.frame->minimumSize(), QSize(475, 315));
    f.frame->SetPropSheetBarVisible(0);
    EXPECT_EQ(f.frame->minimumSize(), QSize(475, 100));
    f.frame->SetPropSheetBarVisible(1);
    EXPECT_EQ(f.frame->minimumSize(), QSize(475, 315));
}

TEST(GraphMDIChildFrm, StatusBarHasSixPanesShowingBareLabelsWithoutCursor)
{
    SFrame<> f;
    CCustomStatusBar* bar = f.frame->GetStatusbar();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->GetPaneCount(), 6);
    // Pane 0 has the id 0 and its text is not checked. The five labels belong to panes 1 to 5,
    // hence the i - 1 in the second loop.
    const UINT ids[] = {0, 0xE7D8, 0xE7D9, 0xE816, 0xE817, 0xE818};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(bar->GetPaneID(i), ids[i]);
    // The texts are read after an idle update, with no cursor on the graph; each pane must then
    // show its label with no number behind it.
    f.frame->OnIdleUpdate();
    const wchar_t* labels[] = {L" X : ", L" Y : ", L" dx :", L" dy :", L" Time: "};
    for (int i = 1; i < 6; ++i)
        EXPECT_EQ(bar->GetPaneText(i), labels[i - 1]);
}

TEST(GraphMDIChildFrm, ThePaneArrangementGoesToTheGraphWindowPreferences)
{
    SFrame<> f;
    CCustomStatusBar* bar = f.frame->GetStatusbar();
    // The user hides the time pane: the bar tells the frame, which stores it.
    ASSERT_EQ(bar->SetPaneVisible(5, 0, 0), 1);
    // Hiding the pane changes this bar only. This call is the notice that a change made by the
    // user would give, and it leads to the arrangement being stored.
    bar->OnPaneStructChanged();
    SFrame<> second;
    EXPECT_EQ(second.frame->GetStatusbar()->GetPaneVisible(5), 0) << "a new frame takes the stored arrangement";
    // Shown and stored again. That checks the other direction, and it also leaves the preferences
    // as later tests expect them, since they outlast the frame.
    ASSERT_EQ(bar->SetPaneVisible(5, 1, 0), 1);
    bar->OnPaneStructChanged();
    SFrame<> third;
    EXPECT_EQ(third.frame->GetStatusbar()->GetPaneVisible(5), 1);
}

TEST(GraphMDIChildFrm, ShowingThePropertyBarGrowsTheFrameByItAndHidingRestoresTheRectangle)
{
    // The frame starts 1000 wide so that it can give up the bar's width and still stay above the
    // minimum of 475.
    SFrame<> f(QRect(10, 10, 1000, 400));
    const int shownWidth = f.frame->GetPropSheetBar()->GetBarWidth();
    f.frame->SetPropSheetBarVisible(0);
    ASSERT_EQ(f.frame->geometry(), QRect(10, 10, 1000 - shownWidth - 4, 400)) << "hiding shrinks by the bar";
    // A rectangle that differs from the one hiding produced. Showing must start from this one, and
    // hiding must come back to it, not to an older size.
    f.frame->setGeometry(QRect(10, 10, 600, 400));

    f.frame->OnCmdMsg(CGraphMDIChildFrm::ID_SHOW_HIDE_DLG_BAR);
    EXPECT_EQ(f.frame->GetPropSheetBarVisible(), 1);
    // Read again now that the bar is shown. With a bar 250 wide the frame would grow from 600 to
    // 600 + 250 + 4 = 854; the 4 is the same step that hiding takes off.
    const int barWidth = f.frame->GetPropSheetBar()->GetBarWidth();
    EXPECT_EQ(f.frame->geometry(), QRect(10, 10, 600 + barWidth + 4, 400));

    f.frame->OnCmdMsg(CGraphMDIChildFrm::ID_SHOW_HIDE_DLG_BAR);
    EXPECT_EQ(f.frame->GetPropSheetBarVisible(), 0);
    EXPECT_EQ(f.frame->geometry(), QRect(10, 10, 600, 400));
    EXPECT_TRUE(f.frame->GetPropSheetBar()->isHidden());
}

TEST(GraphMDIChildFrm, ShownBarStaysInsideTheParentAndAtLeastTheMinimumHeight)
{
    SFrame<> f(QRect(10, 10, 600, 400));
    f.frame->SetPropSheetBarVisible(0);
    // Chosen to break each limit at once: the right edge would be at 900 + 480 - 1 = 1379 in an
    // area 1200 wide, and 200 is below the minimum height of 315. Raising the height to 315 puts
    // the bottom at 1014, beyond the 900 of the area, so the frame has to move as well.
    f.frame->setGeometry(QRect(900, 700, 480, 200));
    f.frame->OnCmdMsg(CGraphMDIChildFrm::ID_SHOW_HIDE_DLG_BAR);
    const QRect shown = f.frame->geometry();
    EXPECT_GE(shown.height(), 315);
    // QRect::right() is the last column inside the rectangle, so the limit is the width less 1.
    // The viewport is measured, not the area, because the frames are laid out in it.
    EXPECT_LE(shown.right(), f.area.viewport()->width() - 1);
    EXPECT_LE(shown.bottom(), f.area.viewport()->height() - 1);
}

TEST(GraphMDIChildFrm, RealTimeFrameOnlyShowsAndHidesTheBar)
{
    SFrame<CRealTimeFrame> f(QRect(10, 10, 700, 400));
    const QRect before = f.frame->geometry();
    // The bar is shown at the start, so the first command hides it and the second shows it. The
    // geometry must stay the same both times, unlike that of an ordinary frame.
    f.frame->OnCmdMsg(CGraphMDIChildFrm::ID_SHOW_HIDE_DLG_BAR);
    EXPECT_TRUE(f.frame->GetPropSheetBar()->isHidden());
    EXPECT_EQ(f.frame->geometry(), before);
    f.frame->OnCmdMsg(CGraphMDIChildFrm::ID_SHOW_HIDE_DLG_BAR);
    EXPECT_FALSE(f.frame->GetPropSheetBar()->isHidden());
    EXPECT_EQ(f.frame->geometry(), before);
}

TEST(GraphMDIChildFrm, ClosingTheBarFromItsCaptionHidesItAsTheCommandDoes)
{
    SFrame<> f(QRect(10, 10, 1000, 400));
    const int width = f.frame->geometry().width();
    // Measured before the bar is closed. It is the same step, bar width plus 4, by which the
    // command shrinks the frame.
    const int step = f.frame->GetPropSheetBar()->GetBarWidth() + 4;
    f.frame->GetPropSheetBar()->close();
    EXPECT_EQ(f.frame->GetPropSheetBarVisible(), 0);
    EXPECT_TRUE(f.frame->GetPropSheetBar()->isHidden());
    EXPECT_EQ(f.frame->geometry().width(), width - step);
}

TEST(GraphMDIChildFrm, ZoomOrPanningSwitchesTheCursorModeOffAndDisablesTheBoxes)
{
    for (UINT command : {CGraphMDIChildFrm::ID_INTER_ZOOM, CGraphMDIChildFrm::ID_PAN}) {
        SCOPED_TRACE(command);
        // A new frame for each command, so the cursor mode is off at the start and the first
        // command turns it on.
        SFrame<> f;
        CKyvGraphWnd* graph = f.frame->GetGraphWnd();
        ASSERT_NE(graph, nullptr);
        f.frame->OnCmdMsg(CGraphMDIChildFrm::ID_CURSOR_MODE);
        ASSERT_EQ(graph->GetCursorMode(), 1);
        // Shows that a box was enabled before the switch; otherwise the loop below would also pass
        // on boxes that had been disabled all along.
        EXPECT_EQ(f.frame->GetCursorLineBoxes().Box(CCursorLineBoxes::VLINE1).bEnabled, 1);
        f.frame->OnCmdMsg(command);
        EXPECT_EQ(graph->GetCursorMode(), 0);
        for (const auto& box : f.frame->GetCursorLineBoxes().Boxes())
            EXPECT_EQ(box.bEnabled, 0);
    }
}

TEST(GraphMDIChildFrm, TheTwoGreyedExportCommandsAreNeverRemembered)
{
    SFrame<> f;
    // An ordinary format is chosen first, so there is a remembered value that the two greyed
    // commands could wrongly replace.
    f.frame->OnCmdMsg(0x25A1);
    EXPECT_EQ(f.frame->GetExportFormat(), 4);
    for (UINT greyed : {0x259FU, 0x25A5U}) {
        f.frame->OnCmdMsg(greyed);
        EXPECT_EQ(f.frame->GetExportFormat(), 4);
        // A new QAction is enabled, so finding it disabled shows that the update did it.
        QAction action;
        f.frame->OnUpdateCmdUI(greyed, action);
        EXPECT_FALSE(action.isEnabled());
        EXPECT_FALSE(action.isChecked());
    }
    // A new QAction is not checkable and cannot be checked, so the update has to make it checkable
    // as well as check it.
    QAction remembered;
    f.frame->OnUpdateCmdUI(0x25A1, remembered);
    EXPECT_TRUE(remembered.isEnabled());
    EXPECT_TRUE(remembered.isChecked());
}

TEST(GraphMDIChildFrm, ExportCommandsOpenTheExportDialogInTheirFormatAndTheButtonInTheRememberedOne)
{
    SFrame<> f;
    std::vector<int> formats;
    // Records the format of each export dialog as it opens. The dialogs are cancelled, so nothing
    // is exported.
    f.dialogs.OnDialog([&](QDialog& dialog) {
        if (auto* export_ = dynamic_cast<CGraphExportChartDialog*>(&dialog))
            formats.push_back(export_->GetFormat());
    });
    f.frame->OnCmdMsg(0x25A0);
    f.frame->OnCmdMsg(CGraphMDIChildFrm::ID_EXPORT_BTN);
    f.frame->OnCmdMsg(0x25A5);
    f.frame->OnCmdMsg(0x259F);
    f.frame->OnCmdMsg(CGraphMDIChildFrm::ID_EXPORT_BTN);
    // Five commands but three dialogs: 0x25A0 opens one and each press of the button opens one,
    // while the two greyed commands open none. The last 4 shows that they did not change the
    // remembered format either.
    EXPECT_EQ(formats, (std::vector<int>{4, 4, 4}));
}

TEST(GraphMDIChildFrm, PageInfoPopUpIsBuiltOnceWithItsTwoAxes)
{
    SFrame<> f;
    QAction slice;
    // The menu is made during the command update and attached to the action. Updates come again
    // and again, so a second one must find the same menu and not build another.
    f.frame->OnUpdateCmdUI(CGraphMDIChildFrm::ID_MENU_SLICE, slice);
    QMenu* menu = slice.menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(slice.text(), QStringLiteral("&Page Info..."));
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("&Primary Axis"));
    EXPECT_EQ(menu->actions()[0]->data().toUInt(), 0xE838U);
    EXPECT_EQ(menu->actions()[1]->data().toUInt(), 0xE839U);
    f.frame->OnUpdateCmdUI(CGraphMDIChildFrm::ID_MENU_SLICE, slice);
    EXPECT_EQ(slice.menu(), menu);
    EXPECT_TRUE(slice.isEnabled());
}

TEST(GraphMDIChildFrm, ViewIsTheInnerWindowsClientAndLinkedUnderTheFrame)
{
    SFrame<> f;
    CGraphView* view = f.frame->GetView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(f.frame->GetInnerWindow()->centralWidget(), view);
    EXPECT_EQ(view->GetParentNode(), f.frame);
    EXPECT_EQ(view->property("controlId").toUInt(), 0xE900U);
    EXPECT_EQ(f.frame->GetNodeName(), L"CGraphMDIChildFrm");
    ASSERT_NE(f.frame->GetGraphWnd(), nullptr);
    // The graph window reaches its frame by node name, which works only while the view is linked
    // between the two.
    EXPECT_EQ(f.frame->GetGraphWnd()->GetNodeByName(L"CGraphMDIChildFrm"), f.frame);
}

TEST(GraphMDIChildFrm, FrameAndViewListenAtTheMainFrameUntilDestroyed)
{
    RecordingDialogs dialogs;
    CKyvMDIFrameWnd main;
    main.resize(1000, 800);
    main.show();
    auto* frame = new CGraphMDIChildFrm;
    ASSERT_EQ(frame->LoadFrame(QRect(0, 0, 700, 400), main.GetMDIClient()), 1);
    CGraphView* view = frame->GetView();
    // FindEventListener() gives a position, so 0 or more means found and a negative number means
    // not listening.
    EXPECT_GE(main.FindEventListener(CWindowEvent::COMMAND, frame, 1, 0), 0);
    EXPECT_GE(main.FindEventListener(CMutationEvent::DOMDataModified, frame, 1, 0), 0);
    EXPECT_GE(main.FindEventListener(CMutationEvent::DOMDataModified, view, 1, 0), 0);
    const int listeners = main.GetListenerCount();

    // Called by hand, so the frame can still be looked at after it has let go of its view and its
    // listeners. The delete below then has to cope with a frame that is already taken down.
    frame->OnDestroy();
    EXPECT_EQ(frame->GetView(), nullptr);
    EXPECT_LT(main.FindEventListener(CMutationEvent::DOMDataModified, frame, 1, 0), 0);
    EXPECT_LT(main.FindEventListener(CWindowEvent::COMMAND, frame, 1, 0), 0);
    // The two checks above account for two listeners of the frame, so the count must fall by at
    // least three: from 10, for example, to 7 or fewer.
    EXPECT_LT(main.GetListenerCount(), listeners - 2) << "the view and its graph window stopped listening too";
    delete frame;
}

TEST(GraphMDIChildFrm, ClosingTheFrameStopsListeningAndDeletesIt)
{
    RecordingDialogs dialogs;
    CKyvMDIFrameWnd main;
    main.resize(1000, 800);
    main.show();
    // The main frame may have listeners of its own, so the count after the close is compared with
    // this one and not with 0.
    const int before = main.GetListenerCount();
    QPointer<CGraphMDIChildFrm> frame = new CGraphMDIChildFrm;
    ASSERT_EQ(frame->LoadFrame(QRect(0, 0, 700, 400), main.GetMDIClient()), 1);
    EXPECT_GT(main.GetListenerCount(), before);
    frame->close();
    // Qt deletes such objects from a posted event and no event loop is running here, so the event
    // has to be delivered by hand. The QPointer turns null once the frame is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(frame.isNull());
    EXPECT_EQ(main.GetListenerCount(), before);
}

// The inner window owns its view, and the view its graph window: what Qt destroys first is not
// destroyed again when the frame goes (AddressSanitizer watches).
TEST(GraphMDIChildFrm, AViewReplacedAsTheCentralWidgetIsDestroyedOnce)
{
    SFrame<> f;
    QPointer<CGraphView> view = f.frame->GetView();
    ASSERT_NE(view, nullptr);
    // Both are QPointers, which become null when Qt destroys the object; plain pointers could not
    // show that.
    QPointer<CGraphWnd> graph = view->GetGraphWnd();
    ASSERT_NE(graph, nullptr);
    f.frame->GetInnerWindow()->setCentralWidget(new QWidget);   // Qt deletes the old one, later
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(view, nullptr);
    EXPECT_EQ(graph, nullptr);
    // The frame must notice that its view has gone. If it kept the old pointer, it could delete
    // the view a second time when it is destroyed at the end of this test.
    EXPECT_EQ(f.frame->GetView(), nullptr);
}

// What a person sees: the Graph Bar docks at least at its default width with all its tabs shown.
TEST(GraphMDIChildFrm, TheGraphBarShowsWholeWithAllItsTabs)
{
    SFrame<> f;
    // Lets the pending layout and resize events run first; the widths and tab positions below are
    // final only after that.
    QCoreApplication::processEvents();
    CGraphPropSheetBar* bar = f.frame->GetPropSheetBar();
    ASSERT_NE(bar, nullptr);
    SaveTestShot(*f.frame, "graph-frame-with-graph-bar");
    EXPECT_GE(bar->width(), CGraphPropSheetBar::DEFAULT_WIDTH);
    for (QTabBar* tabs : bar->findChildren<QTabBar*>()) {
        ASSERT_GT(tabs->count(), 0);
        // A tab that is cut off or scrolled out of sight has a rectangle reaching outside its tab
        // bar, so each one must lie wholly inside.
        for (int i = 0; i < tabs->count(); ++i)
            EXPECT_TRUE(tabs->rect().contains(tabs->tabRect(i))) << tabs->tabText(i).toStdString();
    }
}
