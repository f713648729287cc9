#pragma once
// The window services that the diagram framework and the display libraries call, named after
// the Windows members they replace, with the message constants and records they pass. The
// interface is free of any toolkit; the Qt windows implement it and tests fake it.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/WinTypes.h"

// A Win32 point with a constructor.
class CPoint : public POINT {
public:
    CPoint() = default;
    CPoint(LONG x0, LONG y0)
    {
        x = x0;
        y = y0;
    }
    CPoint(const POINT& point) : POINT(point) {}

    friend bool operator==(const CPoint& a, const CPoint& b) { return a.x == b.x && a.y == b.y; }
};

// A Win32 size with a constructor.
class CSize : public SIZE {
public:
    CSize() = default;
    CSize(LONG cx0, LONG cy0)
    {
        cx = cx0;
        cy = cy0;
    }
    CSize(const SIZE& size) : SIZE(size) {}

    friend bool operator==(const CSize& a, const CSize& b) { return a.cx == b.cx && a.cy == b.cy; }
};

// Key and button state of a mouse message.
inline constexpr UINT MK_LBUTTON = 0x0001;
inline constexpr UINT MK_RBUTTON = 0x0002;
inline constexpr UINT MK_SHIFT = 0x0004;
inline constexpr UINT MK_CONTROL = 0x0008;
inline constexpr UINT MK_MBUTTON = 0x0010;
inline constexpr UINT MK_XBUTTON1 = 0x0020;
inline constexpr UINT MK_XBUTTON2 = 0x0040;

// Hit-test code of the client area.
inline constexpr UINT HTCLIENT = 1;

// Scroll bars and scroll codes.
inline constexpr int SB_HORZ = 0;
inline constexpr int SB_VERT = 1;
inline constexpr UINT SB_LINEUP = 0;
inline constexpr UINT SB_LINELEFT = 0;
inline constexpr UINT SB_LINEDOWN = 1;
inline constexpr UINT SB_LINERIGHT = 1;
inline constexpr UINT SB_PAGEUP = 2;
inline constexpr UINT SB_PAGELEFT = 2;
inline constexpr UINT SB_PAGEDOWN = 3;
inline constexpr UINT SB_PAGERIGHT = 3;
inline constexpr UINT SB_THUMBPOSITION = 4;
inline constexpr UINT SB_THUMBTRACK = 5;
inline constexpr UINT SB_TOP = 6;
inline constexpr UINT SB_LEFT = 6;
inline constexpr UINT SB_BOTTOM = 7;
inline constexpr UINT SB_RIGHT = 7;
inline constexpr UINT SB_ENDSCROLL = 8;

// Which fields of a SCROLLINFO count.
inline constexpr UINT SIF_RANGE = 0x0001;
inline constexpr UINT SIF_PAGE = 0x0002;
inline constexpr UINT SIF_POS = 0x0004;
inline constexpr UINT SIF_TRACKPOS = 0x0010;
inline constexpr UINT SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;

// Pop-up menu flags.
inline constexpr UINT TPM_RIGHTBUTTON = 0x0002;
inline constexpr UINT TPM_VERTICAL = 0x0040;
inline constexpr UINT TPM_RETURNCMD = 0x0100;

// Tool-tip flags.
inline constexpr UINT TTF_IDISHWND = 0x0001;

// Menu item flags.
inline constexpr UINT MF_STRING = 0x0000;
inline constexpr UINT MF_GRAYED = 0x0001;
inline constexpr UINT MF_CHECKED = 0x0008;
inline constexpr UINT MF_POPUP = 0x0010;
inline constexpr UINT MF_SEPARATOR = 0x0800;

// One scroll bar: range, page, position and the position while the thumb is dragged.
struct SCROLLINFO {
    UINT fMask = 0;
    int nMin = 0;
    int nMax = 0;
    UINT nPage = 0;
    int nPos = 0;
    int nTrackPos = 0;
};

class CWnd;

// A tool-tip area of a window: where the tip applies and what it says.
struct TOOLINFO {
    UINT uFlags = 0;
    CWnd* pWnd = nullptr;
    uintptr_t uId = 0;
    RECT rect{};
    std::wstring text;
};

// A pop-up menu built in code: strings with ids, separators and sub-menus.
class CMenu {
public:
    struct SItem {
        UINT nFlags = MF_STRING;
        UINT nID = 0;                // the command id; unused for separators and sub-menus
        std::wstring text;
        std::vector<SItem> subItems;   // the items of a sub-menu (MF_POPUP)
    };

    // Starts an empty pop-up menu; TRUE.
    BOOL CreatePopupMenu();
    // Appends an item; with MF_POPUP, subMenu's items become a sub-menu. TRUE.
    BOOL AppendMenu(UINT flags, UINT id = 0, const wchar_t* text = nullptr);
    BOOL AppendMenu(UINT flags, const CMenu& subMenu, const wchar_t* text);

    int GetMenuItemCount() const { return static_cast<int>(m_items.size()); }
    const std::vector<SItem>& GetItems() const { return m_items; }
    // The item at index, null when there is none.
    const SItem* GetItem(int index) const;

private:
    std::vector<SItem> m_items;
};

// The services of a window. Every member is the Windows one of the same name; points are in
// client coordinates unless the name says screen.
class CWnd {
public:
    CWnd() = default;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;
    virtual ~CWnd() = default;

    // A live window.
    virtual BOOL IsWindow() const = 0;

    virtual void ClientToScreen(POINT& point) const = 0;
    virtual void ScreenToClient(POINT& point) const = 0;
    // The client area from 0, 0; the window on the screen.
    virtual void GetClientRect(RECT& rect) const = 0;
    virtual void GetWindowRect(RECT& rect) const = 0;

    // Marks rect (null: the whole client area) for repainting; the background is never erased.
    virtual void InvalidateRect(const RECT* rect, BOOL erase) = 0;
    // Paints what is marked, now.
    virtual void UpdateWindow() = 0;

    virtual void SetFocus() = 0;
    virtual BOOL HasFocus() const = 0;

    virtual void SetCapture() = 0;
    // Releases the mouse only when this window holds it.
    virtual void ReleaseCapture() = 0;
    virtual BOOL HasCapture() const = 0;

    // The system's window under a screen point, null when it is none of ours.
    virtual CWnd* WindowFromPoint(const POINT& screenPoint) const = 0;

    // Shows menu at a screen point and waits; the chosen id, 0 when closed without a choice.
    virtual UINT TrackPopupMenu(const CMenu& menu, UINT flags, const POINT& screenPoint) = 0;

    // Scroll bars with the Windows model: the position runs from the minimum to the limit,
    // maximum - max(page - 1, 0).
    virtual void SetScrollInfo(int bar, const SCROLLINFO& info, BOOL redraw) = 0;
    virtual BOOL GetScrollInfo(int bar, SCROLLINFO& info) const = 0;
    virtual int GetScrollPos(int bar) const = 0;
    virtual int GetScrollLimit(int bar) const = 0;
    virtual BOOL IsScrollBarShown(int bar) const = 0;

    virtual void EnableToolTips(BOOL enable) = 0;

    // Scroll messages sent to the window.
    virtual void OnHScroll(UINT /*code*/, UINT /*position*/) {}
    virtual void OnVScroll(UINT /*code*/, UINT /*position*/) {}
    // The tool under a client point: its id, with info filled; -1 for none.
    virtual intptr_t OnToolHitTest(CPoint /*point*/, TOOLINFO* /*info*/) const { return -1; }
};
