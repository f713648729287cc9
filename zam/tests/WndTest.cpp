#include <gtest/gtest.h>

#include "zam/InputState.h"
#include "zam/TWin.h"
#include "zam/Wnd.h"
#include "zam/tests/support/FakeWnd.h"

namespace {

TEST(Menu, HoldsStringsSeparatorsAndSubMenusInOrder)
{
    CMenu sub;
    sub.CreatePopupMenu();
    sub.AppendMenu(MF_STRING | MF_CHECKED, 21, L"Grid");
    CMenu menu;
    menu.CreatePopupMenu();
    EXPECT_EQ(menu.GetMenuItemCount(), 0);
    menu.AppendMenu(MF_STRING, 10, L"Delete");
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(MF_STRING | MF_GRAYED, 11, L"Paste");
    menu.AppendMenu(MF_POPUP, sub, L"View");
    // An assertion rather than an expectation: the lines below dereference GetItem results, which
    // are null for an index outside the menu.
    ASSERT_EQ(menu.GetMenuItemCount(), 4);
    EXPECT_EQ(menu.GetItem(0)->nID, 10u);
    EXPECT_EQ(menu.GetItem(0)->text, L"Delete");
    EXPECT_EQ(menu.GetItem(1)->nFlags, MF_SEPARATOR);
    EXPECT_TRUE(menu.GetItem(1)->text.empty());
    EXPECT_EQ(menu.GetItem(2)->nFlags & MF_GRAYED, MF_GRAYED);
    const CMenu::SItem* view = menu.GetItem(3);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->nFlags & MF_POPUP, MF_POPUP);
    ASSERT_EQ(view->subItems.size(), 1u);
    EXPECT_EQ(view->subItems[0].nID, 21u);
    // Four items take indexes 0 to 3, so 4 is the first index past the end.
    EXPECT_EQ(menu.GetItem(4), nullptr);
    EXPECT_EQ(menu.GetItem(-1), nullptr);
    menu.CreatePopupMenu();   // starts afresh
    EXPECT_EQ(menu.GetMenuItemCount(), 0);
}

TEST(Window, BaseScrollAndToolHooksDoNothing)
{
    CFakeWnd window;
    TOOLINFO info;
    EXPECT_EQ(window.OnToolHitTest(CPoint(1, 2), &info), -1);
    window.OnHScroll(SB_LINEDOWN, 0);
    window.OnVScroll(SB_ENDSCROLL, 0);
    // The fake window logs each SetScrollInfo call here, so an empty list shows that neither
    // scroll handler touched a bar.
    EXPECT_TRUE(window.m_scrollCalls.empty());
    const CWnd& asWnd = window;
    EXPECT_EQ(asWnd.IsWindow(), TRUE);
}

TEST(Window, FakeScrollBarKeepsThePositionWithinTheLimit)
{
    CFakeWnd window;
    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMax = 2000;
    info.nPage = 600;
    info.nPos = 1900;
    window.SetScrollInfo(SB_HORZ, info, TRUE);
    // The last reachable position is nMax - (nPage - 1) = 2000 - 599 = 1401, so the requested 1900
    // is pulled back to it.
    EXPECT_EQ(window.GetScrollLimit(SB_HORZ), 1401);
    EXPECT_EQ(window.GetScrollPos(SB_HORZ), 1401);
    EXPECT_EQ(window.IsScrollBarShown(SB_HORZ), TRUE);
    EXPECT_EQ(window.IsScrollBarShown(SB_VERT), FALSE);
}

TEST(SystemInputState, RemembersTheLastCursorAskedFor)
{
    // Null takes out any fake a previous test installed, so GetInputState gives the state that
    // stands in when there is none.
    SetInputState(nullptr);
    IInputState& state = GetInputState();
    state.SetCursor(IDC_CROSS);
    EXPECT_EQ(state.GetCursor(), IDC_CROSS);
    state.SetCursor(IDC_ARROW);
    EXPECT_EQ(state.GetCursor(), IDC_ARROW);
    const int lines = state.GetWheelScrollLines();
    // The count depends on the machine's settings, so only its form is checked: -1 or a positive
    // number, but not zero.
    EXPECT_TRUE(lines == -1 || lines > 0) << lines;
    // A position no real screen is expected to report; it would survive if GetCursorPos left the
    // point unwritten.
    POINT point{-12345, -12345};
    state.GetCursorPos(point);   // somewhere on the (offscreen) screen
    EXPECT_NE(point.x, -12345);
}

}  // namespace
