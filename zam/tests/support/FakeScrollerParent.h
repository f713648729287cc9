/*
 * Plays the scrolled window for the auto-scroller without any real widget. Queries answer from
 * public fields that the test sets, and requests are appended to one list in call order, so a test
 * can check both what was asked and where the positions ended up. Limits are only reported: no
 * request is clamped to them, so an overshoot stays visible in the positions.
 */
#pragma once
// A window for the auto-scroller: its kind, scroll positions, limits, bars, rectangle and item
// metrics are set by the test; every scroll request is recorded and moves the positions.

#include <string>
#include <vector>

#include "zam/TDWindowScroller.h"

class CFakeScrollerParent : public IScrollerParent {
public:
    // The meaning of a and b follows what: a position in a for "scroll" and "pos", x and y for
    // "to", dx and dy for "list".
    struct SRequest {
        std::string what;   // "scroll", "pos", "to", "list"
        int nBar = 0;
        UINT nCode = 0;
        int a = 0;
        int b = 0;
    };

    int GetKind() const override { return m_nKind; }
    int GetScrollPos(int bar) const override { return m_pos[Index(bar)]; }
    int GetScrollLimit(int bar) const override { return m_limit[Index(bar)]; }
    bool CanScroll(int bar) const override { return m_bShown[Index(bar)]; }
    void GetWindowRect(RECT& rect) const override { rect = m_rect; }
    // Leaves the point alone, so client and screen coordinates coincide whatever m_rect says.
    void ClientToScreen(POINT&) const override {}
    void SetFocus() override { ++m_nFocus; }
    QWidget* GetWidget() const override { return nullptr; }
    void SendScroll(int bar, UINT code, int position) override
    {
        m_requests.push_back({"scroll", bar, code, position, 0});
        // Only kind 0 moves its position here; for other kinds the request is just recorded and
        // the position stays put.
        if (m_nKind == 0)
            m_pos[Index(bar)] = position;
    }
    void SetScrollPos(int bar, int position) override
    {
        m_requests.push_back({"pos", bar, 0, position, 0});
        m_pos[Index(bar)] = position;
    }
    void ScrollTo(int x, int y) override
    {
        m_requests.push_back({"to", 0, 0, x, y});
        m_pos[0] = x;
        m_pos[1] = y;
    }
    int GetItemHeight() const override { return m_nItemHeight; }
    int GetTopIndex() const override { return 0; }
    int GetItemHeight(int) const override { return m_nItemHeight; }
    int GetColumnWidth() const override { return m_nColumnWidth; }
    // Recorded only; the positions don't follow a list scroll.
    void ListScroll(int dx, int dy) override { m_requests.push_back({"list", 0, 0, dx, dy}); }

    int m_nKind = 0;
    // Index 0 is horizontal and 1 vertical, as in the limits and shown flags below.
    int m_pos[2] = {0, 0};
    int m_limit[2] = {1000, 1000};
    bool m_bShown[2] = {true, true};
    RECT m_rect{0, 0, 800, 600};
    int m_nItemHeight = 16;
    int m_nColumnWidth = 80;
    int m_nFocus = 0;
    std::vector<SRequest> m_requests;

private:
    // Any bar other than SB_VERT counts as horizontal.
    static int Index(int bar) { return bar == SB_VERT ? 1 : 0; }
};
