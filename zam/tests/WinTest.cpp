/*
 * Tests the Qt side of the windowing layer: the scroll bar arithmetic, the mapping of cursor
 * shapes, coordinates, and popup menus. Cursor tests ask the input state for a shape and then have
 * the window wrapper apply it to its widget, where the result is read back. Tests that need a real
 * position on the screen share a fixture that shows a widget and waits until it is exposed. A
 * wrapper without a widget is covered as well, and has to give harmless answers.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QPixmap>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "zam/InputState.h"
#include "zam/ScrollBarModel.h"
#include "zam/TWin.h"
#include "zam/tests/support/FakeInputState.h"

namespace {

SCROLLINFO RangeAndPage(int minimum, int maximum, UINT page)
{
    SCROLLINFO info;
    // The mask tells the model which fields to take, so the position left unset here is not read
    // as a request.
    info.fMask = SIF_RANGE | SIF_PAGE;
    info.nMin = minimum;
    info.nMax = maximum;
    info.nPage = page;
    return info;
}

TEST(ScrollBarModelTest, LimitPositionAndVisibilityFollowTheWindowsRules)
{
    struct Case {
        int nMin, nMax;
        UINT nPage;
        int nPosAsked;
        int nLimit, nPos;
        bool bShown;
    };
    // The limit is the maximum less one page, plus one: 2000 - 600 + 1 = 1401. Pages of 0 and 1
    // both leave it at 2000. With a range up to 399 and a page of 400 the limit is 0, there is
    // nothing to scroll and the bar is hidden. The position is held between minimum and limit, so
    // 5000 becomes 1401 and -3 becomes 0.
    const Case cases[] = {
        {0, 2000, 600, 5000, 1401, 1401, true},
        {0, 2000, 600, -3, 1401, 0, true},
        {0, 2000, 0, 2000, 2000, 2000, true},
        {0, 2000, 1, 700, 2000, 700, true},
        {0, 399, 400, 10, 0, 0, false},
        {5, 5, 0, 0, 5, 5, false},
    };
    for (const Case& c : cases) {
        CScrollBarModel model;
        // The range goes in first, because the position set afterwards is clamped against it.
        model.Set(RangeAndPage(c.nMin, c.nMax, c.nPage));
        SCROLLINFO pos;
        pos.fMask = SIF_POS;
        pos.nPos = c.nPosAsked;
        model.Set(pos);
        EXPECT_EQ(model.GetLimit(), c.nLimit) << c.nMax << " " << c.nPage;
        EXPECT_EQ(model.GetPos(), c.nPos) << c.nMax << " " << c.nPage;
        EXPECT_EQ(model.IsShown(), c.bShown) << c.nMax << " " << c.nPage;
    }
}

TEST(CTWinCursor, EveryAskedShapeHasItsQtCursorAndTheZoomIsOurImage)
{
    struct Case {
        unsigned shape;
        Qt::CursorShape qt;
    };
    // Several shapes share one Qt cursor, and the values 0 and 12345 stand for no known shape and
    // fall back to the arrow. The zoom tool maps to BitmapCursor, the shape Qt reports for a
    // cursor made from a pixmap.
    const Case cases[] = {
        {IDC_ARROW, Qt::ArrowCursor},         {IDC_CROSS, Qt::CrossCursor},
        {IDC_UPARROW, Qt::UpArrowCursor},     {IDC_SIZENWSE, Qt::SizeFDiagCursor},
        {IDC_SIZENESW, Qt::SizeBDiagCursor},  {IDC_SIZEWE, Qt::SizeHorCursor},
        {IDC_SIZENS, Qt::SizeVerCursor},      {IDC_SIZEALL, Qt::SizeAllCursor},
        {IDC_PAN_TOOL, Qt::OpenHandCursor},   {IDC_PANNING_TOOL, Qt::ClosedHandCursor},
        {IDC_ZOOM_TOOL, Qt::BitmapCursor},    {0, Qt::ArrowCursor},
        {IDC_NO, Qt::ForbiddenCursor},        {IDC_REGION_SIZE_NWSE, Qt::SizeFDiagCursor},
        {IDC_REGION_SIZE_NESW, Qt::SizeBDiagCursor}, {IDC_REGION_SIZE_NS, Qt::SizeVerCursor},
        {IDC_REGION_SIZE_WE, Qt::SizeHorCursor}, {IDC_REGION_MOVE, Qt::SizeAllCursor},
        {12345, Qt::ArrowCursor},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        EXPECT_EQ(CTWin::QtCursorShape(c.shape), c.qt);
        EXPECT_EQ(CTWin::QtCursor(c.shape).shape(), c.qt);
    }
    // The magnifier from "Images" beside the program, its hot spot in the lens.
    const QCursor zoom = CTWin::QtCursor(IDC_ZOOM_TOOL);
    const QPixmap image = zoom.pixmap();
    // Stops here if the image did not load, since the pixel checks below would mean nothing on a
    // null image.
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(32, 32));
    EXPECT_EQ(zoom.hotSpot(), QPoint(12, 12));
    const QImage pixels = image.toImage();
    EXPECT_EQ(qAlpha(pixels.pixel(31, 0)), 0) << "the corner away from the lens and handle is clear";
    EXPECT_EQ(qGray(pixels.pixel(12, 12)), 0) << "the plus in the lens is drawn";
}

TEST(CTWinCursor, ApplyCursorShowsTheShapeLastAskedFor)
{
    CScopedFakeInputState scoped;
    // Fetched after the fake is installed, so that the reference is to the fake, which is also
    // where ApplyCursor looks.
    IInputState& input = GetInputState();
    QWidget widget;
    CTWin win(&widget);
    // The arrow follows the zoom image, which shows that a pixmap cursor is replaced by a standard
    // one again.
    const unsigned shapes[] = {IDC_PAN_TOOL, IDC_PANNING_TOOL, IDC_ZOOM_TOOL, IDC_ARROW};
    for (unsigned shape : shapes) {
        SCOPED_TRACE(shape);
        input.SetCursor(shape);
        win.ApplyCursor();
        EXPECT_EQ(widget.cursor().shape(), CTWin::QtCursorShape(shape));
    }
}

class CTWinTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_widget.setGeometry(100, 120, 300, 200);
        m_widget.show();
        // A fatal failure in SetUp skips the test body, so no test goes on to measure a window
        // that never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_widget));
    }

    QWidget m_widget;
    // Declared after the widget it points to, so it is built after the widget and destroyed before
    // it.
    CTWin m_win{&m_widget};
};

TEST_F(CTWinTest, ClientPointsGoToTheScreenAndBack)
{
    POINT point{17, 33};
    m_win.ClientToScreen(point);
    // Compared with Qt's own mapping and not with fixed numbers, because the window manager may
    // place the window elsewhere than asked.
    const QPoint global = m_widget.mapToGlobal(QPoint(17, 33));
    EXPECT_EQ(point.x, global.x());
    EXPECT_EQ(point.y, global.y());
    m_win.ScreenToClient(point);
    EXPECT_EQ(point.x, 17);
    EXPECT_EQ(point.y, 33);
    RECT client{};
    m_win.GetClientRect(client);
    // The client rectangle starts at 0, 0, so its right and bottom edges equal the width and
    // height set in SetUp.
    EXPECT_EQ(client.right, 300);
    EXPECT_EQ(client.bottom, 200);
}

TEST_F(CTWinTest, WindowFromPointFindsOurWindowOnlyOverIt)
{
    // The middle of the 300 by 200 widget, well away from its edges.
    POINT centre{150, 100};
    m_win.ClientToScreen(centre);
    EXPECT_EQ(m_win.WindowFromPoint(centre), &m_win);
    EXPECT_EQ(m_win.WindowFromPoint(POINT{5000, 5000}), nullptr);
}

TEST_F(CTWinTest, ShowsTheCursorShapeAskedForLast)
{
    struct Case {
        unsigned shape;
        Qt::CursorShape qt;
    };
    const Case cases[] = {
        {IDC_ARROW, Qt::ArrowCursor},       {IDC_CROSS, Qt::CrossCursor},       {IDC_UPARROW, Qt::UpArrowCursor},
        {IDC_SIZENWSE, Qt::SizeFDiagCursor}, {IDC_SIZENESW, Qt::SizeBDiagCursor}, {IDC_SIZEWE, Qt::SizeHorCursor},
        {IDC_SIZENS, Qt::SizeVerCursor},     {IDC_SIZEALL, Qt::SizeAllCursor},   {12345, Qt::ArrowCursor},
    };
    CScopedFakeInputState input;
    for (const Case& c : cases) {
        EXPECT_EQ(CTWin::QtCursorShape(c.shape), c.qt) << c.shape;
        GetInputState().SetCursor(c.shape);
        m_win.ApplyCursor();
        EXPECT_EQ(m_widget.cursor().shape(), c.qt) << c.shape;
    }
}

TEST(CTWinWithoutWidgetTest, AnswersNeutrally)
{
    CTWin win;
    EXPECT_FALSE(win.IsWindow());
    POINT point{3, 4};
    win.ClientToScreen(point);
    // Without a widget there is no origin to add, so the point stays as it was.
    EXPECT_EQ(point.x, 3);
    // Filled with ones beforehand, so that the zero below proves the rectangle was written and not
    // just left alone.
    RECT rect{1, 1, 1, 1};
    win.GetClientRect(rect);
    EXPECT_EQ(rect.right, 0);
    EXPECT_FALSE(win.HasCapture());
    EXPECT_FALSE(win.HasFocus());
    CMenu menu;
    menu.AppendMenu(MF_STRING, 5, L"Five");
    // Returns 0 at once, the same answer as for a menu closed without a choice, so callers need no
    // special case.
    EXPECT_EQ(win.TrackPopupMenu(menu, 0, POINT{}), 0u);
}

TEST(BuildQMenuTest, CarriesItemsStatesSeparatorsAndSubMenus)
{
    CMenu sub;
    sub.AppendMenu(MF_STRING, 21, L"Inner");
    CMenu menu;
    menu.AppendMenu(MF_STRING, 11, L"Cut");
    menu.AppendMenu(MF_STRING | MF_GRAYED, 12, L"Paste");
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(MF_STRING | MF_CHECKED, 13, L"Grid");
    menu.AppendMenu(MF_POPUP, sub, L"More");
    // The returned menu owns its actions, so the pointer has to stay alive for as long as they are
    // read.
    const std::unique_ptr<QMenu> qmenu = BuildQMenu(menu);
    const QList<QAction*> actions = qmenu->actions();
    // The separator counts as an action of its own, which makes five, and the indexes below rely
    // on that.
    ASSERT_EQ(actions.size(), 5);
    EXPECT_EQ(actions[0]->text(), QString("Cut"));
    // The command id travels in the action's data, which is how a triggered action can be turned
    // back into a number.
    EXPECT_EQ(actions[0]->data().toUInt(), 11u);
    EXPECT_TRUE(actions[0]->isEnabled());
    EXPECT_FALSE(actions[1]->isEnabled());
    EXPECT_TRUE(actions[2]->isSeparator());
    EXPECT_TRUE(actions[3]->isChecked());
    EXPECT_FALSE(actions[0]->isChecked());
    ASSERT_NE(actions[4]->menu(), nullptr);
    ASSERT_EQ(actions[4]->menu()->actions().size(), 1);
    EXPECT_EQ(actions[4]->menu()->actions()[0]->data().toUInt(), 21u);
}

TEST_F(CTWinTest, TrackPopupMenuReturnsTheTriggeredIdOrZero)
{
    CMenu menu;
    menu.AppendMenu(MF_STRING, 7, L"Seven");
    menu.AppendMenu(MF_STRING, 8, L"Eight");
    // TrackPopupMenu does not return until the menu closes, so the choice is queued beforehand and
    // runs from the menu's own event loop. Queued after the call, it would never get its turn.
    QTimer::singleShot(0, [] {
        if (auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
            popup->actions()[1]->trigger();
    });
    // Index 1 is the second item, whose id is 8.
    EXPECT_EQ(m_win.TrackPopupMenu(menu, TPM_RETURNCMD, POINT{120, 130}), 8u);
    QTimer::singleShot(0, [] {
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    });
    // Closing the menu without a choice gives 0, so an item with the id 0 could not be told from a
    // cancelled menu.
    EXPECT_EQ(m_win.TrackPopupMenu(menu, TPM_RETURNCMD, POINT{120, 130}), 0u);
}

} // namespace
