/*
 * Simulates a window in plain memory: coordinates shift by a fixed offset, requests are logged,
 * and two stored scroll records act as the bars. Scroll calls are logged as received, then merged
 * into the stored record and clamped, so the log shows what was asked and the getters show what
 * took effect.
 */
#include "zam/tests/support/FakeWnd.h"

#include <algorithm>

void CFakeWnd::ClientToScreen(POINT& point) const
{
    point.x += m_offset.x;
    point.y += m_offset.y;
}

void CFakeWnd::ScreenToClient(POINT& point) const
{
    point.x -= m_offset.x;
    point.y -= m_offset.y;
}

void CFakeWnd::GetClientRect(RECT& rect) const
{
    rect = RECT{0, 0, m_clientSize.cx, m_clientSize.cy};
}

void CFakeWnd::GetWindowRect(RECT& rect) const
{
    rect = RECT{m_offset.x, m_offset.y, m_offset.x + m_clientSize.cx, m_offset.y + m_clientSize.cy};
}

void CFakeWnd::InvalidateRect(const RECT* rect, BOOL)
{
    // The rectangle is copied, since the caller's may be a local that is gone when the test looks.
    m_invalidated.push_back(rect ? std::optional<RECT>(*rect) : std::nullopt);
}

void CFakeWnd::ReleaseCapture()
{
    if (!m_bCapture)
        return;
    m_bCapture = false;
    ++m_nReleasedCaptures;
}

CWnd* CFakeWnd::WindowFromPoint(const POINT&) const
{
    // This flag wins over m_pWindowUnderPoint, whose null already means this window.
    if (m_bNoWindowUnderPoint)
        return nullptr;
    return m_pWindowUnderPoint ? m_pWindowUnderPoint : const_cast<CFakeWnd*>(this);
}

UINT CFakeWnd::TrackPopupMenu(const CMenu& menu, UINT flags, const POINT& screenPoint)
{
    m_menusShown.push_back({menu, flags, screenPoint});
    return m_nMenuCommand;
}

void CFakeWnd::SetScrollInfo(int bar, const SCROLLINFO& info, BOOL redraw)
{
    m_scrollCalls.push_back({bar, info, redraw});
    SCROLLINFO& stored = Bar(bar);
    // Only the fields named in the mask are merged; the rest keep their earlier values.
    if (info.fMask & SIF_RANGE) {
        stored.nMin = info.nMin;
        stored.nMax = info.nMax;
    }
    if (info.fMask & SIF_PAGE)
        stored.nPage = info.nPage;
    if (info.fMask & SIF_POS)
        stored.nPos = info.nPos;
    // Windows keeps the position within the range the page leaves.
    const int limit = GetScrollLimit(bar);
    // Runs on each call, so a larger page alone can pull the position back. The minimum is applied
    // last and wins when the page exceeds the range: range 0 to 100 with page 200 gives limit -99
    // and position 0.
    stored.nPos = std::max(stored.nMin, std::min(stored.nPos, limit));
}

BOOL CFakeWnd::GetScrollInfo(int bar, SCROLLINFO& info) const
{
    const SCROLLINFO& stored = Bar(bar);
    if (info.fMask & SIF_RANGE) {
        info.nMin = stored.nMin;
        info.nMax = stored.nMax;
    }
    if (info.fMask & SIF_PAGE)
        info.nPage = stored.nPage;
    if (info.fMask & SIF_POS)
        info.nPos = stored.nPos;
    // No thumb is ever dragged here, so the track position equals the current one.
    if (info.fMask & SIF_TRACKPOS)
        info.nTrackPos = stored.nPos;
    return TRUE;
}

int CFakeWnd::GetScrollPos(int bar) const
{
    return Bar(bar).nPos;
}

int CFakeWnd::GetScrollLimit(int bar) const
{
    const SCROLLINFO& stored = Bar(bar);
    // nPage is unsigned; capping it keeps the conversion to int from turning negative.
    const int page = static_cast<int>(std::min<UINT>(stored.nPage, 0x7FFFFFFF));
    return stored.nMax - std::max(page - 1, 0);
}

BOOL CFakeWnd::IsScrollBarShown(int bar) const
{
    // With range 0 to 100, page 100 leaves limit 1 and the bar shows; page 101 leaves 0 and it
    // hides.
    return GetScrollLimit(bar) > Bar(bar).nMin ? TRUE : FALSE;
}
