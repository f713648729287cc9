// What the analysis image window gives to a session file and takes back from it.

#include <algorithm>
#include <optional>
#include <vector>

#include <QMainWindow>

#include "orvane/analysis/CursorModeFormView.h"
#include "orvane/analysis/CursorModeSpectraViewDlg.h"
#include "orvane/analysis/ImageMDIChildFrm.h"
#include "orvane/analysis/ImageWindowRecords.h"
#include "orvane/analysis/ImageView.h"
#include "orvane/controls/CustomSBPersist.h"
#include "orvane/controls/CustomStatusBar.h"
#include "orvane/foundation/ImageSessions.h"
#include "orvane/frames/OrqCursorModeSessions.h"
#include "orvane/frames/OrqWndSessions.h"
#include "orvane/image/ImageManipControlBar.h"

using namespace image_window_records;

CKyvDataNode* CImageMDIChildFrm::GetSession()
{
    auto* record = new COrqImgWndSession();
    record->AddRef();
    if (m_pPage) {
        m_pPage->GetPath(record->m_strFileName);
        record->m_strPageID = PageIdOf(*m_pPage);
    }
    record->m_strWindowGuid = m_strWindowGuid;
    StorePlacement(*this, record->m_wp);
    record->m_nCursorMode = m_nCursorMode;
    record->m_bCursorModeActive = m_pView->IsCursorModeActive();
    record->m_bStatusBar = m_pStatusBar->isHidden() ? FALSE : TRUE;
    record->m_bScaleBar = m_pView->GetScaleBar();
    record->m_bImageManipulationVisible = IsManipBarOpen();
    if (m_pPage != nullptr)
        StoreColorList(*m_pPage, record->m_lstColorInfo);
    const auto a = m_pView->GetNormalizedPoint(0);
    const auto b = m_pView->GetNormalizedPoint(1);
    const auto c = m_pView->GetNormalizedPoint(2);
    record->m_pointCursorMode.m_fX = a.x;
    record->m_pointCursorMode.m_fY = a.y;
    record->m_lineCursorMode.m_fX1 = a.x;
    record->m_lineCursorMode.m_fY1 = a.y;
    record->m_lineCursorMode.m_fX2 = b.x;
    record->m_lineCursorMode.m_fY2 = b.y;
    record->m_sectionViewCursorMode.m_fX1 = a.x;
    record->m_sectionViewCursorMode.m_fY1 = a.y;
    record->m_sectionViewCursorMode.m_fX2 = b.x;
    record->m_sectionViewCursorMode.m_fY2 = b.y;
    record->m_sectionViewCursorMode.m_nLineMode = m_pView->GetSectionLineMode();
    record->m_angleLatticeCursorMode.m_fX1 = a.x;
    record->m_angleLatticeCursorMode.m_fY1 = a.y;
    record->m_angleLatticeCursorMode.m_fX2 = b.x;
    record->m_angleLatticeCursorMode.m_fY2 = b.y;
    record->m_angleLatticeCursorMode.m_fX3 = c.x;
    record->m_angleLatticeCursorMode.m_fY3 = c.y;
    record->m_spectraViewCursorMode.m_fX1 = a.x;
    record->m_spectraViewCursorMode.m_fY1 = a.y;
    if (m_pPanel != nullptr)
        record->m_spectraViewCursorMode.m_bShowGrid = GetCursorModeFormView()->GetSpectraViewDlgPtr()->GetShowGridFlag();
    // The spectra rectangle: the selected region, else the last, in page pixels.
    if (const auto& regions = m_pView->GetRegions(); !regions.empty()) {
        const int selected = m_pView->GetSelectedRegion();
        const CKyvRectangle& region =
            selected >= 0 && selected < static_cast<int>(regions.size()) ? regions[static_cast<size_t>(selected)] : regions.back();
        if (RECT page{}; ViewRectToPage(region.m_rect, page)) {
            COrqSpectraViewCursorModeSession& spectra = record->m_spectraViewCursorMode;
            spectra.m_nRectLeft = static_cast<int>(page.left);
            spectra.m_nRectTop = static_cast<int>(page.top);
            spectra.m_nRectRight = static_cast<int>(page.right);
            spectra.m_nRectBottom = static_cast<int>(page.bottom);
        }
    }
    record->m_plotSettings.m_sContrast = m_bLightShading != FALSE ? m_sSavedContrast : m_sContrast;
    record->m_plotSettings.m_fPlotAngle = m_fPlotAngle;
    record->m_plotSettings.m_bInteractiveLightShading = m_bLightShading;
    record->m_customSB.GetFromControl(*m_pStatusBar);
    return record;
}

void CImageMDIChildFrm::SetSession(CKyvDataNode& node)
{
    auto* record = dynamic_cast<COrqImgWndSession*>(&node);
    if (record == nullptr)
        return;
    m_bRestored = TRUE;
    if (!record->m_strWindowGuid.empty())
        m_strWindowGuid = record->m_strWindowGuid;
    if (!m_pPixMap)
        return;   // the page was not found: the window stays empty
    m_sContrast = record->m_plotSettings.m_sContrast;
    m_fPlotAngle = record->m_plotSettings.m_fPlotAngle;
    if (!record->m_lstColorInfo.empty() && m_pPage) {
        const std::vector<SColorInfo> list = StoredColorList(record->m_lstColorInfo);
        m_pPage->SetClrInfoList(&list);
        m_colorBackup = list;
    }
    const bool statusBar = record->m_bStatusBar != FALSE;
    m_pStatusBar->setVisible(statusBar);
    m_pView->SetScaleBar(record->m_bScaleBar);
    m_bFirstSizing = FALSE;
    RebuildImage();
    if (record->m_bImageManipulationVisible != FALSE) {
        OnIHEDlg();
    } else if (record->m_nCursorMode != 0 && SetCursorMode(record->m_nCursorMode) != FALSE) {
        const COrqAngleLatticeCursorModeSession& lattice = record->m_angleLatticeCursorMode;
        m_pView->SetNormalizedPoint(0, {lattice.m_fX1, lattice.m_fY1});
        m_pView->SetNormalizedPoint(1, {lattice.m_fX2, lattice.m_fY2});
        m_pView->SetNormalizedPoint(2, {lattice.m_fX3, lattice.m_fY3});
        m_pView->SetSectionLineMode(record->m_sectionViewCursorMode.m_nLineMode);
        m_pView->SetCursorModeActive(record->m_bCursorModeActive);
        if (record->m_nCursorMode == 6) {
            const COrqSpectraViewCursorModeSession& spectra = record->m_spectraViewCursorMode;
            m_pView->SetNormalizedPoint(0, {spectra.m_fX1, spectra.m_fY1});
            // A rectangle read from a file is kept on the page.
            tagRECT_SIZE rc{};
            m_pPage->GetPageRect(rc);
            const auto inside = [](int value, int side) { return std::clamp(value, 0, std::max(0, side - 1)); };
            m_pView->AddPageRegion({inside(spectra.m_nRectLeft, rc.width), inside(spectra.m_nRectTop, rc.height),
                                    inside(spectra.m_nRectRight, rc.width), inside(spectra.m_nRectBottom, rc.height)});
            GetCursorModeFormView()->GetSpectraViewDlgPtr()->SetShowGridFlag(spectra.m_bShowGrid);
        }
    }
    if (record->m_plotSettings.m_bInteractiveLightShading != FALSE)
        SetInteractiveLightShading(TRUE);
    // The placement last: the modes above may have grown the window.
    // A placement from the file is taken only within sizes a screen can show.
    if (const std::optional<QRect> place = StoredPlacement(record->m_wp)) {
        m_bSizing = TRUE;
        setGeometry(*place);
        Relayout();
        m_bSizing = FALSE;
    }
    record->m_customSB.SetToControl(*m_pStatusBar);
    m_pView->UpdateDisplay();
    UpdateStatusPanes();
}
