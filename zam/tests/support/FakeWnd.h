#pragma once
// A window for tests: client points map to the screen by a fixed offset; the window under a
// point and the menu command are scripted; scroll bars keep the Windows model; everything the
// code under test asks of the window is recorded.

#include <optional>
#include <vector>

#include "zam/TWin.h"

class CFakeWnd : public CTWin {
public:
    struct SMenuShown {
        CMenu menu;
        UINT nFlags = 0;
        POINT screenPoint{};
    };
    struct SScrollCall {
        int nBar = 0;
        SCROLLINFO info;
        BOOL bRedraw = FALSE;
    };

    BOOL IsWindow() const override { return m_bAlive ? TRUE : FALSE; }
    void ClientToScreen(POINT& point) const override;
    void ScreenToClient(POINT& point) const override;
    void GetClientRect(RECT& rect) const override;
    void GetWindowRect(RECT& rect) const override;
    void InvalidateRect(const RECT* rect, BOOL erase) override;
    void UpdateWindow() override { ++m_nUpdates; }
    void SetFocus() override { m_bFocus = true; }
    BOOL HasFocus() const override { return m_bFocus ? TRUE : FALSE; }
    void SetCapture() override { m_bCapture = true; }
    void ReleaseCapture() override;
    BOOL HasCapture() const override { return m_bCapture ? TRUE : FALSE; }
    CWnd* WindowFromPoint(const POINT& screenPoint) const override;
    UINT TrackPopupMenu(const CMenu& menu, UINT flags, const POINT& screenPoint) override;
    void SetScrollInfo(int bar, const SCROLLINFO& info, BOOL redraw) override;
    BOOL GetScrollInfo(int bar, SCROLLINFO& info) const override;
    int GetScrollPos(int bar) const override;
    int GetScrollLimit(int bar) const override;
    BOOL IsScrollBarShown(int bar) const override;
    void EnableToolTips(BOOL enable) override { m_bToolTips = enable != 0; }

    // Scripted answers.
    POINT m_offset{};            // screen = client + offset
    CSize m_clientSize{600, 400};
    bool m_bAlive = true;
    CWnd* m_pWindowUnderPoint = nullptr;   // null: this window
    bool m_bNoWindowUnderPoint = false;    // WindowFromPoint answers null
    UINT m_nMenuCommand = 0;

    // Recorded requests.
    std::vector<std::optional<RECT>> m_invalidated;   // nullopt: the whole client area
    int m_nUpdates = 0;
    bool m_bFocus = false;
    bool m_bCapture = false;
    int m_nReleasedCaptures = 0;   // releases while the capture was held
    bool m_bToolTips = false;
    std::vector<SMenuShown> m_menusShown;
    std::vector<SScrollCall> m_scrollCalls;

private:
    const SCROLLINFO& Bar(int bar) const { return m_bars[bar == SB_VERT ? 1 : 0]; }
    SCROLLINFO& Bar(int bar) { return m_bars[bar == SB_VERT ? 1 : 0]; }

    SCROLLINFO m_bars[2];
};
