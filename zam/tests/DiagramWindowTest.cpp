/*
 * Drives a diagram window with real Qt events and with direct handler calls, then checks what
 * arrives at a recording canvas and what the scroll bars do. The canvas creator has to be
 * installed before Create, because Create makes the canvas, attaches it as a child node and runs
 * its initial update. From then on the canvas reports its ranges and positions to the window
 * through OnNotify, and scroll codes and the wheel move the canvas origin in the other direction.
 * A fake input state supplies the keys, cursor position and wheel setting, so the results don't
 * depend on the machine.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDeadlineTimer>
#include <QHelpEvent>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>

#include <functional>
#include <memory>

#include "zam/TDCanvas.h"
#include "zam/TDDiagram.h"
#include "zam/TDWindow.h"
#include "zam/TDWindowScroller.h"
#include "zam/tests/support/FakeInputState.h"
#include "zam/tests/support/RecordingCanvas.h"

namespace {

// Runs the event loop until done holds or a generous deadline passes.
bool WaitFor(const std::function<bool()>& done)
{
    QDeadlineTimer deadline(10000);
    // Each round handles events for up to 20 ms and then looks at the condition again, so the wait
    // ends soon after it holds.
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asking once more counts a condition that came true during the last round.
    return done();
}

// Records the scroll requests and can refuse to make a canvas of its own.
class CRecordingWindow : public CTDWindow {
public:
    // Covers the window's own way of getting a canvas. A test that wants none must also make the
    // installed creator give null.
    CTDCanvas* CreateCanvas() const override { return m_bNoCanvas ? nullptr : CTDWindow::CreateCanvas(); }
    void OnVScroll(UINT code, UINT position) override
    {
        // The code is noted and then passed on, so the scrolling still takes effect and tests can
        // check both the request and the origin.
        m_vscrolls.push_back(code);
        CTDWindow::OnVScroll(code, position);
    }

    bool m_bNoCanvas = false;
    std::vector<UINT> m_vscrolls;
};

class DiagramWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        // These settings are static and outlive a test, so they are put back before the next one
        // starts.
        SRecordingCanvasCreator::ms_bGiveNull = false;
        SRecordingCanvasCreator::ms_nInitialUpdateResult = 1;
    }
    void TearDown() override
    {
        // A scroller started by a middle click would otherwise run on into the next test.
        if (CTDWindowScroller* scroller = CTDWindowScroller::GetRunning())
            scroller->End();
        // Carries out pending deleteLater calls now, while m_window still exists; the fixture's
        // members are destroyed after TearDown.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The cast holds only for a canvas made by the recording creator. A null canvas stays null.
    CRecordingCanvas* Canvas() { return static_cast<CRecordingCanvas*>(m_window.GetCanvas()); }

    // A window with a recording canvas over a 2000 x 1024 diagram, the canvas 600 x 400.
    void CreateWithDiagram()
    {
        InstallRecordingCanvas(m_window);
        // A failed ASSERT leaves this helper, not the test that called it, so the test itself
        // would carry on.
        ASSERT_EQ(m_window.Create(nullptr), 1);
        ASSERT_NE(Canvas(), nullptr);
        ASSERT_NE(Canvas()->GetDiagram(), nullptr);
        Canvas()->GetDiagram()->SetSize(2000, 1024);
        // The sizes are set by hand so that the expected scroll numbers don't depend on the
        // widget's real size; UpdateScrollBar then passes them on to the window.
        Canvas()->SetSize(600, 400);
        Canvas()->UpdateScrollBar();
    }

    void ShowWindow()
    {
        m_window.resize(640, 480);
        m_window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    }

    // Declared before the window so that the fake input is in place when the window is built and
    // is still there when it is destroyed.
    CScopedFakeInputState m_input;
    CRecordingWindow m_window;
};

TEST_F(DiagramWindowTest, WithoutAnyCanvasTheWindowRoutesAndPaintsNothing)
{
    // Both sources of a canvas are switched off, the installed creator here and the window's own
    // CreateCanvas below. Create still succeeds, and the events that follow must cope with a null
    // canvas.
    SRecordingCanvasCreator::ms_bGiveNull = true;
    InstallRecordingCanvas(m_window);
    m_window.m_bNoCanvas = true;
    EXPECT_EQ(m_window.Create(nullptr), 1);
    EXPECT_EQ(m_window.GetCanvas(), nullptr);
    EXPECT_EQ(m_window.GetDiagram(), nullptr);
    EXPECT_EQ(CTDWindow::GetCanvasSafe(static_cast<CTDWindow*>(nullptr)), nullptr);
    ShowWindow();
    QWidget* viewport = m_window.viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(30, 30));
    QTest::mouseClick(viewport, Qt::RightButton, {}, QPoint(30, 30));
    QTest::mouseMove(viewport, QPoint(50, 60));
    QTest::keyClick(&m_window, Qt::Key_Delete);
    viewport->repaint();
    EXPECT_EQ(m_window.OnMouseWheel(0, -120, CPoint(10, 10)), 0);
    EXPECT_EQ(m_window.OnScrollBy(CSize(10, 10), 1), 0);
}

TEST_F(DiagramWindowTest, InitialUpdateAttachesTheCanvasAndSizesIt)
{
    InstallRecordingCanvas(m_window);
    ASSERT_EQ(m_window.Create(nullptr), 1);
    CRecordingCanvas* canvas = Canvas();
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->GetParentNode(), static_cast<CTTreeNode*>(&m_window));
    EXPECT_EQ(canvas->GetScrollBarSize().Width, 17);
    EXPECT_EQ(canvas->GetScrollBarSize().Height, 17);
    EXPECT_EQ(canvas->GetWindow(), static_cast<CWnd*>(&m_window));
    EXPECT_TRUE(m_window.AreToolTipsEnabled());
    ShowWindow();
    m_window.resize(500, 300);
    QCoreApplication::sendPostedEvents();
    // The canvas follows the viewport and not the outer window, whose 500 by 300 may include frame
    // and scroll bars.
    EXPECT_EQ(canvas->GetRect().Width, m_window.viewport()->width());
    EXPECT_EQ(canvas->GetRect().Height, m_window.viewport()->height());
}

TEST_F(DiagramWindowTest, ACanvasWhoseInitialUpdateFailsIsDiscarded)
{
    SRecordingCanvasCreator::ms_nInitialUpdateResult = 0;
    InstallRecordingCanvas(m_window);
    // The count is taken before Create so that an equal count afterwards proves the rejected
    // canvas was destroyed, not just detached.
    const int living = CRecordingCanvas::ms_nLiving;
    EXPECT_EQ(m_window.Create(nullptr), 1);
    EXPECT_EQ(m_window.GetCanvas(), nullptr);
    EXPECT_EQ(m_window.GetFirstChild(), nullptr);
    EXPECT_EQ(CRecordingCanvas::ms_nLiving, living);
}

TEST_F(DiagramWindowTest, CanvasNotificationsSetTheBarsAndOthersAreIgnored)
{
    CreateWithDiagram();
    // The last position of a bar is nMax - nPage + 1: 2000 - 600 + 1 = 1401. The canvas itself
    // stops at 2000 - 600 = 1400.
    EXPECT_EQ(m_window.GetScrollLimit(SB_HORZ), 1401);
    SCROLLINFO info;
    info.fMask = SIF_ALL;
    m_window.GetScrollInfo(SB_HORZ, info);
    EXPECT_EQ(info.nPage, 600u);
    EXPECT_EQ(info.nMax, 2000);
    EXPECT_TRUE(m_window.IsScrollBarShown(SB_HORZ));
    EXPECT_EQ(m_window.horizontalScrollBar()->maximum(), 1401);
    EXPECT_EQ(m_window.horizontalScrollBar()->pageStep(), 600);

    // The data sent below is well formed and the sender alone is wrong, so an unchanged bar shows
    // that the window checks who is notifying it.
    CTEventNode stranger;
    SScrollNotify range;
    range.nBar = SB_HORZ;
    range.nMax = 50;
    range.nPage = 10;
    EXPECT_EQ(m_window.OnNotify(CTDCanvas::kNotifyScrollRange, &stranger, &range), 0u);
    SScrollNotify pos;
    pos.nBar = SB_HORZ;
    pos.nPos = 300;
    EXPECT_EQ(m_window.OnNotify(CTDCanvas::kNotifyScrollPos, &stranger, &pos), 0u);
    EXPECT_EQ(m_window.GetScrollLimit(SB_HORZ), 1401);
    EXPECT_EQ(m_window.GetScrollPos(SB_HORZ), 0);
}

TEST_F(DiagramWindowTest, ScrollCodesMoveTheCanvasOrigin)
{
    CreateWithDiagram();
    float x = 0;
    float y = 0;
    // Jumps to the far end, where the right edge of the diagram meets that of the canvas: 2000 -
    // 600 = 1400.
    m_window.OnHScroll(SB_BOTTOM, 0);
    Canvas()->GetOrigin(x, y);
    EXPECT_EQ(x, 1400.0f);
    EXPECT_EQ(m_window.GetScrollPos(SB_HORZ), 1400);

    // The final thumb position is ignored; the origin moves on the tracking code, as the same
    // value sent with SB_THUMBTRACK shows.
    m_window.OnHScroll(SB_THUMBPOSITION, 200);
    Canvas()->GetOrigin(x, y);
    EXPECT_EQ(x, 1400.0f);
    m_window.OnHScroll(SB_THUMBTRACK, 200);
    Canvas()->GetOrigin(x, y);
    EXPECT_EQ(x, 200.0f);

    // A diagram no taller than the canvas hides the vertical bar: its part is dropped.
    Canvas()->GetDiagram()->SetSize(2000, 300);
    Canvas()->UpdateScrollBar();
    EXPECT_FALSE(m_window.IsScrollBarShown(SB_VERT)) << m_window.GetScrollLimit(SB_VERT);
    // With the vertical part dropped nothing is left to scroll, hence 0. In the next call the
    // horizontal part remains and takes x from 200 to 230.
    EXPECT_EQ(m_window.OnScrollBy(CSize(0, 50), 1), 0);
    EXPECT_EQ(m_window.OnScrollBy(CSize(30, 50), 1), 1);
    Canvas()->GetOrigin(x, y);
    EXPECT_EQ(x, 230.0f);
    EXPECT_EQ(y, 0.0f);
}

TEST_F(DiagramWindowTest, TheWheelScrollsLinesOrAPage)
{
    CreateWithDiagram();
    const int height = m_window.viewport()->height();
    // Making the canvas as high as the viewport lets one value serve for the page, for the line
    // step of a tenth and for the lower limit.
    Canvas()->SetSize(600, height);
    Canvas()->UpdateScrollBar();
    const int line = height / 10;
    struct Case {
        short delta;
        int lines;
        std::vector<UINT> scrolls;
        int result;
        int originY;   // from 100
    };
    // A delta of -240 is two notches and gives two line codes, not six, although the setting is 3
    // lines. Half a notch, 60, still gives one line. A setting of -1 selects paging, and that case
    // alone returns 1.
    const Case cases[] = {
        {-240, 3, {SB_LINEDOWN, SB_LINEDOWN}, 0, 100 + 2 * line},
        {60, 3, {SB_LINEUP}, 0, 100 - line},
        {-120, -1, {SB_PAGEDOWN}, 1, 100 + height},
    };
    for (const Case& c : cases) {
        // Starting from 100 leaves room to scroll up. The call itself is recorded, so the list is
        // cleared right after it.
        m_window.OnVScroll(SB_THUMBTRACK, 100);
        m_window.m_vscrolls.clear();
        Canvas()->m_calls.clear();
        m_input->m_nWheelScrollLines = c.lines;
        EXPECT_EQ(m_window.OnMouseWheel(0, c.delta, CPoint(10, 10)), c.result) << c.delta;
        EXPECT_EQ(m_window.m_vscrolls, c.scrolls) << c.delta;
        ASSERT_FALSE(Canvas()->m_calls.empty());
        // The canvas is told of the wheel before the scrolling begins.
        EXPECT_EQ(Canvas()->m_calls.front().name, "OnMouseWheel");
        float x = 0;
        float y = 0;
        Canvas()->GetOrigin(x, y);
        // The origin cannot pass 1024 - height. With a viewport 480 high, a page down from 100
        // would reach 580 and is held at 544.
        EXPECT_EQ(y, static_cast<float>(std::min(c.originY, 1024 - height))) << c.delta;
    }

    // An empty vertical range: the canvas hears the wheel, nothing scrolls.
    SScrollNotify empty;
    empty.nBar = SB_VERT;
    // By the same formula as above the limit becomes 0 - 1 + 1 = 0, leaving the wheel nowhere to
    // go.
    empty.nMax = 0;
    empty.nPage = 1;
    m_window.OnNotify(CTDCanvas::kNotifyScrollRange, Canvas(), &empty);
    m_window.m_vscrolls.clear();
    Canvas()->m_calls.clear();
    EXPECT_EQ(m_window.OnMouseWheel(0, -120, CPoint(10, 10)), 0);
    EXPECT_TRUE(m_window.m_vscrolls.empty());
    EXPECT_EQ(Canvas()->Count("OnMouseWheel"), 1);
}

TEST_F(DiagramWindowTest, RealEventsReachTheCanvasAsOnWindows)
{
    CreateWithDiagram();
    ShowWindow();
    QWidget* viewport = m_window.viewport();
    CRecordingCanvas* canvas = Canvas();

    canvas->m_calls.clear();
    QTest::mousePress(viewport, Qt::RightButton, {}, QPoint(40, 50));
    // The release of the right button turns into a context menu call and is not passed on as
    // OnRButtonUp.
    QTest::mouseRelease(viewport, Qt::RightButton, {}, QPoint(40, 50));
    EXPECT_EQ(canvas->Count("OnRButtonDown"), 1);
    EXPECT_EQ(canvas->Count("OnRButtonUp"), 0);
    EXPECT_EQ(canvas->Count("OnContextMenu"), 1);
    QTest::mouseDClick(viewport, Qt::RightButton, {}, QPoint(40, 50));
    EXPECT_EQ(canvas->Count("OnRButtonDblClk"), 1);

    // The focus is dropped first so that the check below proves the click brought it back.
    m_window.clearFocus();
    QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(20, 30));
    EXPECT_TRUE(m_window.hasFocus());
    ASSERT_GE(canvas->Count("OnLButtonDown"), 1);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(20, 30));

    canvas->m_calls.clear();
    // The modifier in the Qt event isn't enough for code that asks the input state, so Control is
    // held down there as well.
    m_input->m_down = {VK_CONTROL};
    QTest::keyClick(&m_window, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(&m_window, Qt::Key_Delete);
    QTest::keyClick(&m_window, Qt::Key_Escape);
    std::vector<unsigned> keys;
    for (const auto& call : canvas->m_calls) {
        // QTest presses Control itself to produce the modifier, and that extra key is left out of
        // the comparison.
        if (call.name == "OnKeyDown" && call.nChar != VK_CONTROL)
            keys.push_back(call.nChar);
    }
    EXPECT_EQ(keys, (std::vector<unsigned>{0x43, 0x2E, 0x1B}));
    m_input->m_down.clear();

    canvas->m_calls.clear();
    canvas->m_nCursor = IDC_SIZEALL;
    QTest::mouseMove(viewport, QPoint(70, 80));
    EXPECT_GE(canvas->Count("OnSetCursor"), 1);
    EXPECT_EQ(viewport->cursor().shape(), Qt::SizeAllCursor);

    canvas->m_calls.clear();
    POINT origin{100, 100};
    // Converts the point in place, so the fake cursor ends up at the screen position of the press
    // that follows.
    m_window.ClientToScreen(origin);
    m_input->m_cursorPos = origin;
    QTest::mousePress(viewport, Qt::MiddleButton, {}, QPoint(100, 100));
    // The middle button starts the window's scroller instead of reaching the canvas. The scroller
    // is left running here and ended in TearDown.
    EXPECT_EQ(canvas->Count("OnMButtonDown"), 0);
    EXPECT_NE(CTDWindowScroller::GetRunning(), nullptr);
}

TEST_F(DiagramWindowTest, AToolTipShowsTheCanvasTextAndHidesWithoutAHit)
{
    CreateWithDiagram();
    ShowWindow();
    QWidget* viewport = m_window.viewport();
    CRecordingCanvas* canvas = Canvas();
    canvas->m_calls.clear();
    // A hit code of 7 makes the window show the text; -1, used further down, stands for no hit.
    canvas->m_nToolHit = 7;
    canvas->m_toolText = L"Amplitude \u00b5m";
    canvas->m_toolRect = RECT{40, 40, 60, 60};

    QHelpEvent show(QEvent::ToolTip, QPoint(50, 55), viewport->mapToGlobal(QPoint(50, 55)));
    QApplication::sendEvent(viewport, &show);
    ASSERT_EQ(canvas->Count("OnToolHitTest"), 1);
    EXPECT_EQ(canvas->m_calls.back().x, 50);
    EXPECT_EQ(canvas->m_calls.back().y, 55);
    // Qt shows and hides tips through its event loop, so the visibility is waited for and not read
    // straight away.
    ASSERT_TRUE(WaitFor([] { return QToolTip::isVisible(); }));
    EXPECT_EQ(QToolTip::text(), QString::fromStdWString(L"Amplitude \u00b5m"));

    canvas->m_nToolHit = -1;
    QHelpEvent hide(QEvent::ToolTip, QPoint(200, 200), viewport->mapToGlobal(QPoint(200, 200)));
    QApplication::sendEvent(viewport, &hide);
    EXPECT_EQ(canvas->Count("OnToolHitTest"), 2);
    EXPECT_TRUE(WaitFor([] { return !QToolTip::isVisible(); }));
}

TEST_F(DiagramWindowTest, AToolTipOutsideItsRectangleIsHiddenByQt)
{
    CreateWithDiagram();
    ShowWindow();
    QWidget* viewport = m_window.viewport();
    CRecordingCanvas* canvas = Canvas();
    canvas->m_nToolHit = 7;
    canvas->m_toolText = L"Setpoint";
    canvas->m_toolRect = RECT{40, 40, 60, 60};
    QHelpEvent show(QEvent::ToolTip, QPoint(50, 55), viewport->mapToGlobal(QPoint(50, 55)));
    QApplication::sendEvent(viewport, &show);
    ASSERT_TRUE(WaitFor([] { return QToolTip::isVisible(); }));
    // The tip lives while the mouse stays inside the rectangle the canvas gave.
    canvas->m_nToolHit = -1;
    // The right and bottom edges of the rectangle are exclusive: 59 is the last position inside,
    // and 60 is already outside. With the canvas reporting no hit by now, the stored rectangle
    // alone keeps the tip up.
    QMouseEvent inside(QEvent::MouseMove, QPointF(59, 59), viewport->mapToGlobal(QPointF(59, 59)), Qt::NoButton,
                       Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &inside);
    QCoreApplication::processEvents();
    EXPECT_TRUE(QToolTip::isVisible());
    QMouseEvent outside(QEvent::MouseMove, QPointF(60, 60), viewport->mapToGlobal(QPointF(60, 60)), Qt::NoButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &outside);
    EXPECT_TRUE(WaitFor([] { return !QToolTip::isVisible(); }));
}

TEST_F(DiagramWindowTest, TheKeyboardMenuOpensAtTheCursor)
{
    CreateWithDiagram();
    ShowWindow();
    CRecordingCanvas* canvas = Canvas();
    canvas->m_calls.clear();
    QCursor::setPos(m_window.mapToGlobal(QPoint(120, 90)));
    // The position is read back because a platform may place the cursor elsewhere or refuse to
    // move it; the test compares with where it really is.
    const QPoint cursor = QCursor::pos();
    // The event carries (5, 5), away from the requested cursor position, so that using the event's
    // own position would be noticed.
    QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(5, 5), m_window.mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(&m_window, &menu);
    ASSERT_EQ(canvas->Count("OnContextMenu"), 1);
    EXPECT_EQ(canvas->m_calls.back().x, cursor.x());
    EXPECT_EQ(canvas->m_calls.back().y, cursor.y());

    // The mouse's menu event is left to the right-button release.
    QContextMenuEvent mouse(QContextMenuEvent::Mouse, QPoint(5, 5), m_window.mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(m_window.viewport(), &mouse);
    // The count stays at 1: handling this event too would open a second menu for a single right
    // click.
    EXPECT_EQ(canvas->Count("OnContextMenu"), 1);
}

TEST(DiagramWindowClassTest, IsRegisteredAsAnEventNode)
{
    EXPECT_STREQ(CTDWindow::GetClassname(), L"CTDWindow");
    EXPECT_TRUE(CTDWindow::GetClassType().IsKindOf(CTEventNode::GetClassType()));
    // The factory returns an object the caller owns, so the smart pointer deletes it through the
    // base class.
    std::unique_ptr<CTClass> object(CTDWindow::CreateObject());
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(&object->GetType(), &CTDWindow::GetClassType());
    auto* node = dynamic_cast<CTEventNode*>(object.get());
    ASSERT_NE(node, nullptr);
    EXPECT_NE(dynamic_cast<CTDWindow*>(node), nullptr);
}

TEST(VirtualKeyTest, QtKeysMapToWindowsCodes)
{
    // Letters and digits map to their ASCII codes, and F1 to F12 run on from 0x70, so F12 is 0x70
    // + 11 = 0x7B. Return and Enter share one code, and a key without a counterpart gives 0.
    const std::pair<int, unsigned> cases[] = {
        {Qt::Key_A, 0x41}, {Qt::Key_Z, 0x5A}, {Qt::Key_0, 0x30}, {Qt::Key_9, 0x39}, {Qt::Key_Backspace, 0x08},
        {Qt::Key_Tab, 0x09}, {Qt::Key_Return, 0x0D}, {Qt::Key_Enter, 0x0D}, {Qt::Key_Shift, 0x10},
        {Qt::Key_Control, 0x11}, {Qt::Key_Alt, 0x12}, {Qt::Key_Escape, 0x1B}, {Qt::Key_Space, 0x20},
        {Qt::Key_PageUp, 0x21}, {Qt::Key_PageDown, 0x22}, {Qt::Key_End, 0x23}, {Qt::Key_Home, 0x24},
        {Qt::Key_Left, 0x25}, {Qt::Key_Up, 0x26}, {Qt::Key_Right, 0x27}, {Qt::Key_Down, 0x28},
        {Qt::Key_Insert, 0x2D}, {Qt::Key_Delete, 0x2E}, {Qt::Key_F1, 0x70}, {Qt::Key_F12, 0x7B},
        {Qt::Key_Dead_Grave, 0},
    };
    for (const auto& [key, code] : cases)
        EXPECT_EQ(VirtualKeyFromQtKey(key), code) << key;
}

} // namespace
