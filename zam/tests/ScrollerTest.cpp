/*
 * Checks a scroller that follows the mouse away from a starting point: how the offset becomes a
 * cursor and a speed, how a timer tick becomes a scroll request, and what ends it. The movement
 * tests set the faked cursor position, then call SetMyCursor to compute the speed and OnTimer to
 * apply it, in that order, so no real time has to pass. GetRunning is shared by the whole process,
 * so the fixture ends a leftover scroller after each test. End leaves the object to a deferred
 * deletion, which the tests deliver by hand. The last tests cover the bitmaps and the scroll kind
 * chosen for a widget.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QScrollArea>
#include <QTableView>
#include <QTreeView>
#include <QPointer>
#include <QTest>
#include <QWheelEvent>

#include <functional>

#include "zam/TDWindow.h"
#include "zam/TDWindowScroller.h"
#include "zam/TWin.h"
#include "zam/tests/support/FakeInputState.h"
#include "zam/tests/support/FakeScrollerParent.h"

namespace {

// Runs the event loop until done holds or a generous deadline passes.
bool WaitFor(const std::function<bool()>& done)
{
    QDeadlineTimer deadline(10000);
    // The condition is tested before events are processed, so one that already holds returns at
    // once without running the loop.
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Opens the scroller's state to the tests.
class CTestScroller : public CTDWindowScroller {
public:
    using CTDWindowScroller::CTDWindowScroller;
    using CTDWindowScroller::OnTimer;
    using CTDWindowScroller::SetMyCursor;

    int SpeedX() const { return m_nSpeedX; }
    int SpeedY() const { return m_nSpeedY; }
    int Moved() const { return m_bMoved; }
    ECursor Cursor() const { return m_nCursor; }
    int Interval() const { return m_timer.interval(); }
    bool Running() const { return m_bRunning; }
    // The sums are static, so what one scroller has accumulated is still there for the next. A
    // test that counts on when a step happens has to clear them first, or its result would depend
    // on the tests before it.
    static void ResetSums() { ms_nTreeSum = ms_nReportSum = ms_nListSum = 0; }
};

// Records the keys and wheel turns that arrive.
class CKeyWidget : public QWidget {
public:
    std::vector<int> m_keys;
    int m_nWheels = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override { m_keys.push_back(event->key()); }
    void wheelEvent(QWheelEvent*) override { ++m_nWheels; }
};

class ScrollerTest : public testing::Test {
protected:
    void TearDown() override
    {
        // A failed ASSERT leaves a test early with its scroller still running, and the next test
        // would then find it through GetRunning. No event loop runs between tests, so the deferred
        // deletion has to be sent explicitly.
        if (CTDWindowScroller* running = CTDWindowScroller::GetRunning())
            running->End();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A scroller over a fake parent, origin (100, 100) on the screen.
    CTestScroller* Start(CFakeScrollerParent*& parent, int directions, int divisor, int kind = 0,
                         unsigned period = 1)
    {
        auto fake = std::make_unique<CFakeScrollerParent>();
        fake->m_nKind = kind;
        // The scroller takes ownership of the fake, so the raw pointer is fetched before the move.
        // It is valid only as long as the scroller lives; tests must not read it after the
        // deferred deletion.
        parent = fake.get();
        m_input->m_cursorPos = POINT{100, 100};
        // The constructor takes divisor, period, directions, while Start takes directions before
        // divisor. All are plain numbers, so a swap would compile silently.
        return new CTestScroller(std::move(fake), CPoint(100, 100), divisor, period, directions, 1);
    }

    CScopedFakeInputState m_input;
};

TEST_F(ScrollerTest, TheMouseOffsetGivesCursorAndSpeed)
{
    struct Case {
        int directions;
        int divisor;
        POINT offset;
        CTDWindowScroller::ECursor cursor;
        int speedX, speedY, moved;
    };
    using S = CTDWindowScroller;
    // Bit 1 of directions allows vertical scrolling and bit 2 horizontal. An offset of up to 16 on
    // an axis counts as neutral, 17 does not. The speed is the offset divided by the divisor and
    // truncated, but at least 1 in size: 17 / 4 gives 4, while 17 / 40 gives 1 rather than 0. A
    // divisor of 0 or below acts as 1. Leaving the neutral range along a forbidden axis sets moved
    // at once, as with {30, 5} when only vertical scrolling is allowed; along an allowed axis
    // moved waits for a tick.
    const Case cases[] = {
        {3, 1, {10, 40}, S::CURSOR_S, 0, 40, 0},
        {3, 4, {0, 17}, S::CURSOR_S, 0, 4, 0},
        {3, 40, {0, 17}, S::CURSOR_S, 0, 1, 0},
        {3, 40, {0, -17}, S::CURSOR_N, 0, -1, 0},
        {3, 0, {0, 17}, S::CURSOR_S, 0, 17, 0},
        {3, -5, {-20, 0}, S::CURSOR_W, -20, 0, 0},
        {3, 2, {30, -40}, S::CURSOR_NE, 15, -20, 0},
        {3, 1, {16, -16}, S::CURSOR_NEUTRAL, 0, 0, 0},
        {1, 1, {30, 5}, S::CURSOR_NEUTRAL, 0, 0, 1},
        {1, 1, {30, 20}, S::CURSOR_S, 0, 20, 1},
        {2, 1, {5, 30}, S::CURSOR_NEUTRAL, 0, 0, 1},
        {2, 1, {-17, 3}, S::CURSOR_W, -17, 0, 0},
    };
    for (const Case& c : cases) {
        CFakeScrollerParent* parent = nullptr;
        CTestScroller* scroller = Start(parent, c.directions, c.divisor);
        ASSERT_EQ(CTDWindowScroller::GetRunning(), scroller);
        // The table holds offsets, the faked cursor holds screen positions, so the origin (100,
        // 100) is added.
        m_input->m_cursorPos = POINT{100 + c.offset.x, 100 + c.offset.y};
        scroller->SetMyCursor();
        EXPECT_EQ(scroller->Cursor(), c.cursor) << c.offset.x << "," << c.offset.y;
        EXPECT_EQ(scroller->SpeedX(), c.speedX) << c.offset.x << "," << c.offset.y;
        EXPECT_EQ(scroller->SpeedY(), c.speedY) << c.offset.x << "," << c.offset.y;
        EXPECT_EQ(scroller->Moved(), c.moved) << c.offset.x << "," << c.offset.y;
        scroller->End();
        // Each case starts a new scroller, so the old one is deleted before the next round.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(ScrollerTest, ATickScrollsAnyWindowByThumbTracking)
{
    CFakeScrollerParent* parent = nullptr;
    CTestScroller* scroller = Start(parent, 3, 1);
    // The offset is (50, -40). The horizontal position goes from 0 to 50, while the vertical one
    // would go below 0 and stays put, so no request is made for it.
    m_input->m_cursorPos = POINT{150, 60};
    scroller->SetMyCursor();
    scroller->OnTimer(CTDWindowScroller::kTimerId);
    EXPECT_EQ(scroller->Moved(), 1);
    ASSERT_EQ(parent->m_requests.size(), 1u);   // the vertical position is already at 0
    EXPECT_EQ(parent->m_requests[0].nCode, SB_THUMBTRACK);
    EXPECT_EQ(parent->m_requests[0].nBar, SB_HORZ);
    EXPECT_EQ(parent->m_requests[0].a, 50);
    scroller->OnTimer(1);   // another timer
    EXPECT_EQ(parent->m_requests.size(), 1u);
}

TEST_F(ScrollerTest, OutsideTheParentATickDoesNothing)
{
    CFakeScrollerParent* parent = nullptr;
    CTestScroller* scroller = Start(parent, 3, 1);
    // Right and bottom are exclusive, as usual for a RECT: x = 119 would be inside, x = 120 is
    // not.
    parent->m_rect = RECT{0, 0, 120, 120};
    m_input->m_cursorPos = POINT{120, 100};   // the right edge is outside
    scroller->SetMyCursor();
    // A speed of zero would also produce no request, so this makes sure that the rectangle is what
    // stops the tick.
    ASSERT_NE(scroller->SpeedX(), 0);
    scroller->OnTimer(CTDWindowScroller::kTimerId);
    EXPECT_TRUE(parent->m_requests.empty());
    EXPECT_EQ(scroller->Moved(), 0);
}

TEST_F(ScrollerTest, TheNeutralZoneScrollsNothingAndOutsideKeepsMoved)
{
    CFakeScrollerParent* parent = nullptr;
    CTestScroller* scroller = Start(parent, 1, 1);
    // The offset (30, 5) leaves the neutral range only along the forbidden axis: the speed stays
    // 0, yet moved is already set before the tick.
    m_input->m_cursorPos = POINT{130, 105};   // sideways while only vertical scrolling runs
    scroller->SetMyCursor();
    ASSERT_EQ(scroller->Cursor(), CTDWindowScroller::CURSOR_NEUTRAL);
    scroller->OnTimer(CTDWindowScroller::kTimerId);
    EXPECT_TRUE(parent->m_requests.empty());
    EXPECT_EQ(scroller->Moved(), 1);

    parent->m_rect = RECT{0, 0, 120, 120};
    m_input->m_cursorPos = POINT{100, 140};   // below the parent
    scroller->SetMyCursor();
    ASSERT_NE(scroller->SpeedY(), 0);
    scroller->OnTimer(CTDWindowScroller::kTimerId);
    EXPECT_TRUE(parent->m_requests.empty());
    // A tick outside the parent does not set moved, but does not clear it either. The earlier
    // sideways movement still counts.
    EXPECT_EQ(scroller->Moved(), 1);
}

TEST_F(ScrollerTest, ATreeMovesOncePerItemHeight)
{
    CTestScroller::ResetSums();
    CFakeScrollerParent* parent = nullptr;
    CTestScroller* scroller = Start(parent, 1, 4, 2);
    parent->m_nItemHeight = 16;
    m_input->m_cursorPos = POINT{100, 120};   // 20 / 4: speed 5
    scroller->SetMyCursor();
    ASSERT_EQ(scroller->SpeedY(), 5);
    std::vector<int> positions;
    for (int tick = 0; tick < 8; ++tick) {
        scroller->OnTimer(CTDWindowScroller::kTimerId);
        positions.push_back(parent->m_pos[1]);
    }
    // Each tick adds 5 to a sum that must reach the item height of 16: 5, 10, 15, then 20 on the
    // fourth tick, which moves the position by the speed of 5. The excess is dropped: keeping the
    // 4 would give 9, 14, 19 and a second move on the seventh tick instead of the eighth.
    EXPECT_EQ(positions, (std::vector<int>{0, 0, 0, 5, 5, 5, 5, 10}));
    ASSERT_FALSE(parent->m_requests.empty());
    // Trees are moved with SB_THUMBPOSITION, where a window of kind 0 gets SB_THUMBTRACK.
    EXPECT_EQ(parent->m_requests.back().nCode, SB_THUMBPOSITION);
}

TEST_F(ScrollerTest, EmptyListsDivideByNothing)
{
    struct Case {
        int kind;
        POINT cursor;
        int dx, dy;
    };
    // The cursor offset is (50, 50) throughout. An axis that moves in whole columns or rows gives
    // 0 when their size is 0, while the other axis still passes its 50 through. Kind 5 uses
    // neither size.
    const Case cases[] = {
        {4, {150, 150}, 0, 50},   // no column width: no columns
        {3, {150, 150}, 50, 0},   // no item height: no rows
        {5, {150, 150}, 50, 50},
    };
    for (const Case& c : cases) {
        CTestScroller::ResetSums();
        CFakeScrollerParent* parent = nullptr;
        CTestScroller* scroller = Start(parent, 3, 1, c.kind);
        parent->m_nColumnWidth = 0;
        parent->m_nItemHeight = 0;
        m_input->m_cursorPos = c.cursor;
        scroller->SetMyCursor();
        scroller->OnTimer(CTDWindowScroller::kTimerId);
        // Both axes travel in a single request, so a zero on one of them must not suppress the
        // other.
        ASSERT_EQ(parent->m_requests.size(), 1u) << c.kind;
        EXPECT_EQ(parent->m_requests[0].what, "list") << c.kind;
        EXPECT_EQ(parent->m_requests[0].a, c.dx) << c.kind;
        EXPECT_EQ(parent->m_requests[0].b, c.dy) << c.kind;
        scroller->End();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(ScrollerTest, AParentWithoutBarsGetsNoScroller)
{
    auto fake = std::make_unique<CFakeScrollerParent>();
    fake->m_bShown[0] = fake->m_bShown[1] = false;
    // With neither bar shown the constructor does not register the scroller as running, never
    // shows it, and schedules its own deletion. The QPointer makes that deletion visible, since it
    // turns null by itself.
    QPointer<CTDWindowScroller> scroller = new CTDWindowScroller(std::move(fake), CPoint(5, 5), 1, 1, 3, 1);
    EXPECT_EQ(CTDWindowScroller::GetRunning(), nullptr);
    EXPECT_FALSE(scroller->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(scroller.isNull());
}

TEST_F(ScrollerTest, KeysEndItAndArriveWheelsEndItAndVanish)
{
    CKeyWidget target;
    target.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&target));

    CFakeScrollerParent* parent = nullptr;
    QPointer<CTestScroller> scroller = Start(parent, 3, 1);
    // The key is addressed to the target, not to the scroller. It has to end the scroller and
    // still be delivered.
    QTest::keyClick(&target, Qt::Key_A);
    EXPECT_EQ(CTDWindowScroller::GetRunning(), nullptr);
    EXPECT_EQ(target.m_keys, std::vector<int>{Qt::Key_A});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(scroller.isNull());

    scroller = Start(parent, 3, 1);
    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // A wheel turn also ends the scroller but is swallowed on the way, so the target's count stays
    // at 0.
    QApplication::sendEvent(&target, &wheel);
    EXPECT_EQ(target.m_nWheels, 0);
    EXPECT_EQ(CTDWindowScroller::GetRunning(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(scroller.isNull());
}

TEST_F(ScrollerTest, AReleaseEndsItOnlyAfterMoving)
{
    CFakeScrollerParent* parent = nullptr;
    QPointer<CTestScroller> scroller = Start(parent, 3, 1);
    EXPECT_EQ(scroller->Interval(), 10);   // 1 ms asked; Windows ran timers no faster
    // The release that follows the starting click must not end the scroller. Without movement it
    // keeps running, so the user can let go of the button and steer.
    QTest::mouseRelease(scroller.data(), Qt::MiddleButton, {}, QPoint(13, 12));
    EXPECT_EQ(CTDWindowScroller::GetRunning(), scroller.data());

    m_input->m_cursorPos = POINT{150, 150};
    scroller->SetMyCursor();
    // The tick is what sets moved here, since both axes are allowed. From now on a release means
    // the end of a drag.
    scroller->OnTimer(CTDWindowScroller::kTimerId);
    ASSERT_EQ(scroller->Moved(), 1);
    QTest::mouseRelease(scroller.data(), Qt::MiddleButton, {}, QPoint(13, 12));
    EXPECT_EQ(CTDWindowScroller::GetRunning(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(scroller.isNull());
}

TEST_F(ScrollerTest, AnyPressEndsIt)
{
    CFakeScrollerParent* parent = nullptr;
    QPointer<CTestScroller> scroller = Start(parent, 3, 1);
    // Unlike a release, a press needs no earlier movement to end the scroller.
    QTest::mousePress(scroller.data(), Qt::LeftButton, {}, QPoint(13, 12));
    EXPECT_EQ(CTDWindowScroller::GetRunning(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(scroller.isNull());
}

TEST_F(ScrollerTest, LosingTheGrabEndsIt)
{
    CFakeScrollerParent* parent = nullptr;
    QPointer<CTestScroller> scroller = Start(parent, 3, 1);
    ASSERT_EQ(QWidget::mouseGrabber(), scroller.data());
    QWidget other;
    other.show();
    other.grabMouse();
    // The loss of the grab is noticed while events are processed, not inside grabMouse, hence the
    // wait.
    EXPECT_TRUE(WaitFor([&] { return CTDWindowScroller::GetRunning() == nullptr; }));
    EXPECT_EQ(QWidget::mouseGrabber(), &other);   // the new grab is left alone
    other.releaseMouse();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(scroller.isNull());
}

TEST_F(ScrollerTest, APopupEndsIt)
{
    CFakeScrollerParent* parent = nullptr;
    QPointer<CTestScroller> scroller = Start(parent, 3, 1);
    QMenu menu;
    menu.addAction(QStringLiteral("Copy"));
    menu.popup(QPoint(300, 300));
    // popup returns at once, unlike exec, so the menu is first awaited. Otherwise the next check
    // could not tell that the menu ended the scroller.
    ASSERT_TRUE(WaitFor([] { return QApplication::activePopupWidget() != nullptr; }));
    EXPECT_TRUE(WaitFor([&] { return CTDWindowScroller::GetRunning() == nullptr; }));
    menu.close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(scroller.isNull());
}

TEST_F(ScrollerTest, DeactivatingTheApplicationEndsIt)
{
    CFakeScrollerParent* parent = nullptr;
    QPointer<CTestScroller> scroller = Start(parent, 3, 1);
    // The offscreen platform has no other application to switch to; Qt's own event stands in.
    QEvent deactivate(QEvent::ApplicationDeactivate);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &deactivate);
    EXPECT_EQ(CTDWindowScroller::GetRunning(), nullptr);
    // This has to come before the deferred deletion. It shows that ending gives up the grab
    // itself, and afterwards data() would be null, just like the result of mouseGrabber without a
    // grab.
    EXPECT_NE(QWidget::mouseGrabber(), scroller.data());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(scroller.isNull());
}

TEST(ScrollerPictureTest, TheShapeCutsTheCornersAway)
{
    const QImage shape = LoadScrollerBitmap(CTDWindowScroller::kShapeBitmap);
    ASSERT_EQ(shape.size(), QSize(27, 26));
    // The mask drops the alpha byte, so only the colour is compared. Black marks what is cut away,
    // and (13, 12), the point the mouse tests click, lies within the shape.
    EXPECT_EQ(shape.pixel(0, 0) & 0xFFFFFFu, 0u);
    EXPECT_NE(shape.pixel(13, 12) & 0xFFFFFFu, 0u);
    EXPECT_FALSE(LoadScrollerBitmap(CTDWindowScroller::kFaceBitmap).isNull());
    // An unknown id gives a null image.
    EXPECT_TRUE(LoadScrollerBitmap(1).isNull());
}

} // namespace

namespace {

TEST(ScrollerParentTest, TheWidgetKindChoosesHowToScroll)
{
    QScrollArea area;
    QTreeView tree;
    QTableView table;
    QListView columns;
    columns.setViewMode(QListView::ListMode);
    columns.setFlow(QListView::TopToBottom);
    // A top-to-bottom list with wrapping fills one column after another and grows sideways. That
    // makes it kind 4, while icon mode makes kind 5.
    columns.setWrapping(true);
    QListView icons;
    icons.setViewMode(QListView::IconMode);
    CTDWindow window;
    QWidget plain;
    const std::pair<QWidget*, int> cases[] = {
        {&area, 1}, {&tree, 2}, {&table, 3}, {&columns, 4}, {&icons, 5}, {&plain, 0},
    };
    for (const auto& [widget, kind] : cases) {
        CTWin win(widget);
        const std::unique_ptr<IScrollerParent> parent = CreateScrollerParent(&win);
        ASSERT_NE(parent, nullptr);
        EXPECT_EQ(parent->GetKind(), kind) << kind;
        EXPECT_EQ(parent->GetColumnWidth(), 0) << kind;   // no items
    }
    // The CTDWindow is passed directly, without a CTWin around it, and gets the same kind 0 as a
    // plain widget. A null window gives no parent at all.
    EXPECT_EQ(CreateScrollerParent(&window)->GetKind(), 0);
    EXPECT_EQ(CreateScrollerParent(nullptr), nullptr);
}

} // namespace
