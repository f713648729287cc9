// The real-time image frame's session: its look kept in an "ImageWindow" record and taken back.
#include <algorithm>
#include <vector>

#include "orvane/foundation/QuonSessions.h"
#include "orvane/foundation/WindowPlacement.h"
#include "orvane/realtime/RTImageDisplayFrameWnd.h"

namespace {

}  // namespace

// Saves the frame's look into a session record and applies such a record again. GetSession copies
// modes, bars, colours and geometry under m_lock. SetSession toggles only the bars that differ,
// replaces contrast and colours under the lock, and then switches the modes through the menu
// command ids. The window position comes last: it is parked in m_pendingPlacement and a message is
// posted, on which OnChangeWndPlacement moves the frame.
std::unique_ptr<CQuonImageWndSession> CRTImageDisplayFrameWnd::GetSession() const
{
    auto pSession = std::make_unique<CQuonImageWndSession>();
    std::lock_guard lock(m_lock);
    pSession->m_nDCMode = m_nDataMode;
    pSession->m_nSmoothMode = m_nSmoothMode;
    pSession->m_nToolBar = m_bToolBar ? 1 : 0;
    pSession->m_nStatusBar = 1;
    pSession->m_nScaleBar = m_bScaleBar ? 1 : 0;
    pSession->m_nDirection = m_nScanDirection;
    pSession->m_nAutoScale = m_nAutoContrastMode;
    pSession->m_nClutSelection = m_nCLUTSelection;
    const QRect place = geometry();
    pSession->m_wp.length = sizeof(WINDOWPLACEMENT);
    // QRect's right() is left + width - 1, while a RECT's right edge is exclusive, hence the + 1.
    // A frame at left 100 and 640 wide has right() 739 and is stored as 740, so SetSession gets
    // 740 - 100 = 640 back.
    pSession->m_wp.rcNormalPosition = {place.left(), place.top(), place.right() + 1, place.bottom() + 1};
    pSession->m_wp.showCmd = isMaximized() ? 3 : (isMinimized() ? 2 : 1);
    for (const SColorInfo& info : m_lstColorInfo) {
        auto* pColour = new CImageColorInfoSession();
        pColour->m_sColorInfo = info;
        pSession->AddNode(pColour);
    }
    pSession->m_bImageManipVisible = m_bManipBarOpen ? TRUE : FALSE;
    pSession->m_plotSettings.m_sContrast = m_sContrast;
    pSession->m_plotSettings.m_fPlotAngle = m_pPixMap ? m_pPixMap->fAngle : 0.0f;
    return pSession;
}

void CRTImageDisplayFrameWnd::SetSession(const CQuonImageWndSession& session)
{
    // Bars the record had hidden are hidden; the frame shrinks by each as the user's toggle does.
    if ((session.m_nToolBar != 0) != m_bToolBar)
        ToggleBar(ID_VIEW_TOOLBAR);
    if ((session.m_nStatusBar != 0) != m_bStatusBar)
        ToggleBar(ID_VIEW_STATUSBAR);
    if ((session.m_nScaleBar != 0) != m_bScaleBar)
        ToggleBar(ID_VIEW_SCALEBAR);
    {
        std::lock_guard lock(m_lock);
        // An auto-contrast mode outside 0 to 2 is ignored and the frame keeps its present one.
        if (session.m_nAutoScale >= 0 && session.m_nAutoScale <= 2)
            m_nAutoContrastMode = session.m_nAutoScale;
        m_nCLUTSelection = session.m_nClutSelection;
        m_sContrast = session.m_plotSettings.m_sContrast;
        if (m_pPixMap)
            m_pPixMap->fAngle = session.m_plotSettings.m_fPlotAngle;
        std::vector<SColorInfo> colours;
        for (CXmlDataNode* pChild : session.GetChildren()) {
            // Children of other node types are passed over.
            if (const auto* pColour = dynamic_cast<const CImageColorInfoSession*>(pChild))
                colours.push_back(pColour->m_sColorInfo);
        }
        // A record without colours leaves the present list and HSV range alone. Otherwise the
        // first entry also becomes the frame's current range, and its colour count is taken only
        // when positive.
        if (!colours.empty()) {
            m_lstColorInfo = std::move(colours);
            const SColorInfo& first = m_lstColorInfo.front();
            m_sHSVStart = first.sHSVStart;
            m_sHSVEnd = first.sHSVEnd;
            m_nColorDirection = first.nDirection;
            if (first.nColors > 0)
                m_nNoOfColors = first.nColors;
        }
        RebuildColorTable();
        m_bLUTMade = false;
    }
    // The modes draw everything acquired again with the record's contrast and colours.
    if (session.m_nDCMode >= 0 && session.m_nDCMode <= 4)
        ChangeDCModes(ID_DC_MODE_FIRST + static_cast<UINT>(session.m_nDCMode));
    if (session.m_nSmoothMode >= 0 && session.m_nSmoothMode <= kSmoothOff)
        ChangeSmoothMode(ID_SMOOTH_FIRST + static_cast<UINT>(session.m_nSmoothMode));
    if (session.m_bImageManipVisible != FALSE)
        OnImageManipulation();
    const RECT& rc = session.m_wp.rcNormalPosition;
    if (IsSanePlacement(rc)) {
        m_pendingPlacement = QRect(QPoint(rc.left, rc.top), QSize(rc.right - rc.left, rc.bottom - rc.top));
        PostPrivateMessage(this, WM_CHANGE_WND_PLACEMENT, 0, 0);
    }
}

void CRTImageDisplayFrameWnd::OnChangeWndPlacement()
{
    // Two records applied before the first message arrives leave one placement, the later one; the
    // second message then finds nothing and returns.
    if (!m_pendingPlacement)
        return;
    const QRect place = *m_pendingPlacement;
    m_pendingPlacement.reset();
    setGeometry(place);
}
