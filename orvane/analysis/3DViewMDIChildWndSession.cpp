// What the 3-D view gives to a session file and takes back from it.

#include <algorithm>
#include <cmath>
#include <optional>

#include "orvane/analysis/3DViewMDIChildWnd.h"
#include "orvane/analysis/ImageWindowRecords.h"
#include "orvane/foundation/ImageSessions.h"
#include "orvane/frames/OrqWndSessions.h"
#include "orvane/image/ImageManipControlBar.h"
#include "orvane/image/ImageManipulationSheet.h"
#include "qmvfileformat/KyvPage.h"

using namespace image_window_records;

// Builds the session record of this window and returns it with the reference added here, which
// passes to the caller. A dual window gets the larger record type, and its file name and page ID
// come from its first source page, not from the page on display.
CKyvDataNode* C3DViewMDIChildWnd::GetSession()
{
    const bool dual = m_pDualFirst != nullptr;
    C3DImgWndSession* record = dual ? new C3DDualWndSession() : new C3DImgWndSession();
    record->AddRef();
    const CKyvPage* first = dual ? m_pDualFirst.get() : m_pPage.get();
    if (first != nullptr) {
        first->GetPath(record->m_strFileName);
        record->m_strPageID = PageIdOf(*first);
    }
    if (dual && m_pDualSecond) {
        // The cast is valid because the same dual flag chose C3DDualWndSession above.
        auto* second = static_cast<C3DDualWndSession*>(record);
        m_pDualSecond->GetPath(second->m_strSecondFileName);
        second->m_strSecondPageID = PageIdOf(*m_pDualSecond);
    }
    StorePlacement(*this, record->m_wp);
    record->m_bInteractiveThreeD = m_bInteractive3D;
    record->m_bInteractiveLight = m_bLightShading;
    record->m_bLightShade = m_bLightFollowing;
    record->m_fStartHue = m_hsvStart.fHue;
    record->m_fStartSaturation = m_hsvStart.fSaturation;
    record->m_fStartValue = m_hsvStart.fValue;
    record->m_fEndHue = m_hsvEnd.fHue;
    record->m_fEndSaturation = m_hsvEnd.fSaturation;
    record->m_fEndValue = m_hsvEnd.fValue;
    record->m_nColorDirection = m_nColorDirection;
    record->m_nNoOfColors = m_nColorCount;
    record->m_dLUTX = m_rcRegion.x;
    record->m_dLUTY = m_rcRegion.y;
    record->m_dLUTWidth = m_rcRegion.width;
    record->m_dLUTHeight = m_rcRegion.height;
    // The light-shaded contrast and the one to come back to.
    record->m_contrast.m_sContrast = m_sContrast;
    record->m_originalContrast.m_sContrast = m_bLightShading != FALSE ? m_sSavedContrast : m_sContrast;
    COrq3DSettingsSession& settings = record->m_3DSettings;
    // The record's names differ from the view's: m_nPlotSize carries the render mode, m_nPlotFill
    // the shading and m_nPlotSkip the density. SetSession reads them back by the same pairs.
    settings.m_nPlotSize = m_sView.nRenderMode;
    settings.m_fPlotTheta = m_sView.fElevation;
    settings.m_fPlotPhi = m_sView.fAzimuth;
    settings.m_fPlotZScale = m_sView.fExaggeration;
    settings.m_nPlotFill = m_sView.nShading;
    settings.m_nPlotSkip = m_sView.nDensity;
    if (m_pPage != nullptr)
        StoreColorList(*m_pPage, record->m_lstColorInfo);
    return record;
}

// Applies a stored record to a window that already has its page; a node of another type, or no
// page, changes nothing. Stored values are checked or limited on the way in, as a file can hold
// anything.
void C3DViewMDIChildWnd::SetSession(CKyvDataNode& node)
{
    auto* record = dynamic_cast<C3DImgWndSession*>(&node);
    if (record == nullptr || !m_pPage)
        return;
    const COrq3DSettingsSession& settings = record->m_3DSettings;
    // Starting from the current parameters means an angle or scale that is not finite simply keeps
    // its present value.
    S3DViewParams view = m_sView;
    view.nRenderMode = settings.m_nPlotSize;
    view.nDensity = std::clamp(settings.m_nPlotSkip, 1, 64);
    view.nShading = settings.m_nPlotFill;
    if (std::isfinite(settings.m_fPlotTheta))
        view.fElevation = std::clamp(settings.m_fPlotTheta, 0.0f, 90.0f);
    if (std::isfinite(settings.m_fPlotPhi))
        view.fAzimuth = std::clamp(settings.m_fPlotPhi, -180.0f, 180.0f);
    if (std::isfinite(settings.m_fPlotZScale))
        view.fExaggeration = std::clamp(settings.m_fPlotZScale, -20.0f, 20.0f);
    m_sView = view;
    // Turns a stored number into a pixel count: 12.9 becomes 12, while NaN, negative values and
    // anything from one million up become 0. Without the limits the conversion to int could be
    // undefined. A width or height of 0 means no region.
    const auto whole = [](double v) { return std::isfinite(v) && v >= 0.0 && v < 1e6 ? static_cast<int>(v) : 0; };
    m_rcRegion = {whole(record->m_dLUTX), whole(record->m_dLUTY), whole(record->m_dLUTWidth), whole(record->m_dLUTHeight)};
    if (!record->m_lstColorInfo.empty()) {
        const std::vector<SColorInfo> list = StoredColorList(record->m_lstColorInfo);
        m_pPage->SetClrInfoList(&list);
    }
    if (const std::optional<QRect> place = StoredPlacement(record->m_wp)) {
        // setGeometry can deliver the resize event before it returns, so the flag has to be set
        // around the call.
        m_bSizing = true;
        setGeometry(*place);
        m_bSizing = false;
    }
    Render(1);
    // The light shading comes back at its saved angles.
    if (record->m_bInteractiveLight != FALSE) {
        // Light shading is switched on before the angles are written, so the saved angles have the
        // last word over whatever the switch sets. The second Render is needed to show them.
        SetInteractiveLightShading(TRUE);
        m_sContrast.Theta = record->m_contrast.m_sContrast.Theta;
        m_sContrast.PI = record->m_contrast.m_sContrast.PI;
        m_bLightFollowing = record->m_bLightShade;
        UpdateStatusLines();
        Render(1);
    }
}
