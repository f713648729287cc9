#pragma once
// One scroll bar with the Windows arithmetic: a minimum, a maximum, a page and a position that
// stays between the minimum and the limit the page leaves. Toolkit bars only show it.

#include <algorithm>

#include "zam/Wnd.h"

class CScrollBarModel {
public:
    // Applies the fields info's mask names, then clamps the position.
    void Set(const SCROLLINFO& info)
    {
        if (info.fMask & SIF_RANGE) {
            m_nMin = info.nMin;
            m_nMax = info.nMax;
        }
        if (info.fMask & SIF_PAGE)
            m_nPage = info.nPage;
        if (info.fMask & SIF_POS)
            m_nPos = info.nPos;
        m_nPos = std::max(m_nMin, std::min(m_nPos, GetLimit()));
    }

    // Fills the fields info's mask names; the track position is the position.
    void Get(SCROLLINFO& info) const
    {
        if (info.fMask & SIF_RANGE) {
            info.nMin = m_nMin;
            info.nMax = m_nMax;
        }
        if (info.fMask & SIF_PAGE)
            info.nPage = m_nPage;
        if (info.fMask & SIF_POS)
            info.nPos = m_nPos;
        if (info.fMask & SIF_TRACKPOS)
            info.nTrackPos = m_nPos;
    }

    int GetMin() const { return m_nMin; }
    int GetMax() const { return m_nMax; }
    int GetPage() const { return static_cast<int>(std::min<UINT>(m_nPage, 0x7FFFFFFF)); }
    int GetPos() const { return m_nPos; }
    // The largest position: maximum - max(page - 1, 0).
    int GetLimit() const
    {
        const long long limit = static_cast<long long>(m_nMax) - std::max(GetPage() - 1, 0);
        return static_cast<int>(std::max<long long>(limit, -0x7FFFFFFFLL - 1));
    }
    // A bar is shown while there is somewhere to scroll.
    bool IsShown() const { return GetLimit() > m_nMin; }

private:
    int m_nMin = 0;
    int m_nMax = 0;
    UINT m_nPage = 0;
    int m_nPos = 0;
};
