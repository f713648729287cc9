// What the analysis image window gives to a session file and takes back from it.

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include <QMainWindow>

#include "orvane/analysis/CursorModeAngleLatticeDlg.h"
#include "orvane/analysis/CursorModeFormView.h"
#include "orvane/analysis/CursorModeSectionViewNewDlg.h"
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

// Collects the window's state in a new record, returned with the reference taken here. The view
// and the status bar must exist, as they are used without a test; the page and the panel may be
// missing.
CKyvDataNode* CImageMDIChildFrm::GetSession()
{
    auto* record = new COrqImgWndSession();
    record->AddRef();
    // Without a page the file name and page id keep the record's defaults, and the other fields
    // are still filled in.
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
    // The view has one set of three normalized points shared by the cursor modes. They are written
    // into each mode's part of the record, as many as that part holds.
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
    // The grid flag lives in the spectra panel, so without a panel the record keeps its default.
    if (m_pPanel != nullptr)
        record->m_spectraViewCursorMode.m_bShowGrid = GetCursorModeFormView()->GetSpectraViewDlgPtr()->GetShowGridFlag();
    StoreSectionAndLattice(*record);
    // The spectra rectangle: the selected region, else the last, in page pixels.
    if (const auto& regions = m_pView->GetRegions(); !regions.empty()) {
        const int selected = m_pView->GetSelectedRegion();
        // The index is checked before use. With three regions, a selection of 1 takes the second,
        // while -1 or 5 falls back to the last one.
        const CKyvRectangle& region =
            selected >= 0 && selected < static_cast<int>(regions.size()) ? regions[static_cast<size_t>(selected)] : regions.back();
        // If the rectangle cannot be converted to page pixels, the record's default rectangle
        // stays.
        if (RECT page{}; ViewRectToPage(region.m_rect, page)) {
            COrqSpectraViewCursorModeSession& spectra = record->m_spectraViewCursorMode;
            spectra.m_nRectLeft = static_cast<int>(page.left);
            spectra.m_nRectTop = static_cast<int>(page.top);
            spectra.m_nRectRight = static_cast<int>(page.right);
            spectra.m_nRectBottom = static_cast<int>(page.bottom);
        }
    }
    // While light shading is on, the contrast set aside in m_sSavedContrast is the one stored.
    // SetSession puts it back first and only then turns the shading on again.
    record->m_plotSettings.m_sContrast = m_bLightShading != FALSE ? m_sSavedContrast : m_sContrast;
    record->m_plotSettings.m_fPlotAngle = m_fPlotAngle;
    record->m_plotSettings.m_bInteractiveLightShading = m_bLightShading;
    record->m_customSB.GetFromControl(*m_pStatusBar);
    return record;
}

// Applies a record in a fixed order: identity, plot settings and colours, image, cursor mode or
// manipulation bar, shading, and placement. Later steps build on earlier ones, so they should not
// be rearranged.
void CImageMDIChildFrm::SetSession(CKyvDataNode& node)
{
    // A node of another type is ignored and leaves the window as it was.
    auto* record = dynamic_cast<COrqImgWndSession*>(&node);
    if (record == nullptr)
        return;
    m_bRestored = TRUE;
    // An empty id in the record does not erase the one the window already has.
    if (!record->m_strWindowGuid.empty())
        m_strWindowGuid = record->m_strWindowGuid;
    if (!m_pPixMap)
        return;   // the page was not found: the window stays empty
    m_sContrast = record->m_plotSettings.m_sContrast;
    m_fPlotAngle = record->m_plotSettings.m_fPlotAngle;
    if (!record->m_lstColorInfo.empty() && m_pPage) {
        const std::vector<SColorInfo> list = StoredColorList(record->m_lstColorInfo);
        m_pPage->SetClrInfoList(&list);
        // The backup gets the same list as the page, so the restored colours are also the ones
        // held as backup.
        m_colorBackup = list;
    }
    const bool statusBar = record->m_bStatusBar != FALSE;
    m_pStatusBar->setVisible(statusBar);
    m_pView->SetScaleBar(record->m_bScaleBar);
    m_bFirstSizing = FALSE;
    // Contrast, angle and colours are all set by now, so a single rebuild shows them together.
    RebuildImage();
    // The manipulation bar and a cursor mode exclude each other here. If the bar was open, the
    // stored cursor mode is not applied; mode 0 means there is none to restore.
    if (record->m_bImageManipulationVisible != FALSE) {
        OnIHEDlg();
    } else if (record->m_nCursorMode != 0 && SetCursorMode(record->m_nCursorMode) != FALSE) {
        const COrqAngleLatticeCursorModeSession& lattice = record->m_angleLatticeCursorMode;
        // All three points are read from the lattice part, whatever the mode, because it is the
        // only part that stores three. GetSession wrote the same first two points into the section
        // part.
        m_pView->SetNormalizedPoint(0, {lattice.m_fX1, lattice.m_fY1});
        m_pView->SetNormalizedPoint(1, {lattice.m_fX2, lattice.m_fY2});
        m_pView->SetNormalizedPoint(2, {lattice.m_fX3, lattice.m_fY3});
        m_pView->SetSectionLineMode(record->m_sectionViewCursorMode.m_nLineMode);
        m_pView->SetCursorModeActive(record->m_bCursorModeActive);
        RestoreSectionAndLattice(*record);
        // Mode 6 takes its first point from the spectra part, replacing the one set from the
        // lattice part above.
        if (record->m_nCursorMode == 6) {
            const COrqSpectraViewCursorModeSession& spectra = record->m_spectraViewCursorMode;
            m_pView->SetNormalizedPoint(0, {spectra.m_fX1, spectra.m_fY1});
            // A rectangle read from a file is kept on the page.
            tagRECT_SIZE rc{};
            m_pPage->GetPageRect(rc);
            // Pixel indices run from 0 to side - 1. On a page 256 wide, 300 becomes 255 and -5
            // becomes 0. The inner max keeps the upper bound at 0 for an empty page, since clamp
            // needs its bounds in order.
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
        // The flag covers both the geometry change and the relayout. Code added between these
        // lines must not return early, or the flag would stay set.
        m_bSizing = TRUE;
        setGeometry(*place);
        Relayout();
        m_bSizing = FALSE;
    }
    record->m_customSB.SetToControl(*m_pStatusBar);
    m_pView->UpdateDisplay();
    UpdateStatusPanes();
}

// The section panel's choices with the sections cut, and the lattice panel's with its grid; the
// marks in page pixels.
void CImageMDIChildFrm::StoreSectionAndLattice(COrqImgWndSession& record) const
{
    COrqSectionViewCursorModeSession& section = record.m_sectionViewCursorMode;
    COrqAngleLatticeCursorModeSession& lattice = record.m_angleLatticeCursorMode;
    // Without the panel its choices keep the record's defaults, but the marks and grid points
    // further down come from the view and are stored all the same.
    if (m_pPanel != nullptr) {
        if (const CCursorModeSectionViewNewDlg* panel = GetCursorModeFormView()->GetSectionViewNewDlgPtr()) {
            section.m_nCrossSectionPoints = panel->GetCrossSectionPoints();
            section.m_bDualScan = panel->GetDualScan();
            section.m_bRelatedPage = panel->GetRelatedPages();
            section.m_strSectionLabel = panel->GetSectionViewLabel();
            section.m_crSectionColor = panel->GetSectionViewColor();
        }
        if (CCursorModeAngleLatticeDlg* panel = GetCursorModeFormView()->GetAngleLatticeDlgPtr()) {
            // The periods in the lattice unit the panel is given them in.
            const double unit = LatticePeriodUnit();
            // Dividing takes the edit's value back to the lattice unit: with a unit of 10, a value
            // of 25 is stored as 2.5. RestoreSectionAndLattice hands the number to
            // SetCorrectValues without multiplying it. The angle has no such unit and is stored as
            // it is.
            lattice.m_fCorrectA = static_cast<float>(panel->GetCorrectEdit(0).GetValue() / unit);
            lattice.m_fCorrectB = static_cast<float>(panel->GetCorrectEdit(1).GetValue() / unit);
            lattice.m_fAngle = panel->GetCorrectEdit(2).GetValue();
            // The whole-number counts are stored as floats, which is why reading them back
            // includes rounding and a range check.
            lattice.m_fPeriodA = static_cast<float>(panel->GetCount1());
            lattice.m_fPeriodB = static_cast<float>(panel->GetCount2());
            lattice.m_crLatticeColor = panel->GetLatticeColor();
        }
    }
    for (const CImageView::SSectionMark& mark : m_pView->GetSectionViewPoints()) {
        // A separate node is made for each mark and referenced before the list entry is built from
        // its pointer.
        auto* line = new COrqSectionViewPrevLineSession();
        line->AddRef();
        line->m_fX1 = mark.x1;
        line->m_fY1 = mark.y1;
        line->m_fX2 = mark.x2;
        line->m_fY2 = mark.y2;
        line->m_strLabel = mark.label;
        line->m_crColor = mark.colour;
        section.m_lstPreviousLines.emplace_back(line);
    }
    const auto& grid = m_pView->GetLatticeGridPoints();
    // This flag decides on restoring: with FALSE, the stored grid points are not read at all.
    lattice.m_bLatticePoints = grid.empty() ? FALSE : TRUE;
    for (const CImageView::SLatticeGridPoint& point : grid) {
        auto* site = new COrqAngleLatticePrevGridSession();
        site->AddRef();
        site->m_fX = point.x;
        site->m_fY = point.y;
        site->m_crColor = point.colour;
        lattice.m_lstPreviousGrid.emplace_back(site);
    }
}

// Only the part belonging to the stored mode is applied: sections for mode 3, the lattice for mode
// 4. It runs after SetCursorMode, and does nothing if there is still no panel or page.
void CImageMDIChildFrm::RestoreSectionAndLattice(const COrqImgWndSession& record)
{
    if (m_pPanel == nullptr || !m_pPage)
        return;
    // Marks read from a file are kept on the page; others are dropped.
    tagRECT_SIZE rc{};
    m_pPage->GetPageRect(rc);
    // The upper edge is exclusive: on a page 256 wide, x 255.9 is kept and 256 is dropped. NaN and
    // infinity fail the finite test.
    const auto onPage = [&](float x, float y) {
        return std::isfinite(x) && std::isfinite(y) && x >= 0.0f && y >= 0.0f && x < static_cast<float>(rc.width) &&
               y < static_cast<float>(rc.height);
    };
    if (record.m_nCursorMode == 3) {
        const COrqSectionViewCursorModeSession& section = record.m_sectionViewCursorMode;
        if (CCursorModeSectionViewNewDlg* panel = GetCursorModeFormView()->GetSectionViewNewDlgPtr()) {
            panel->SetCrossSectionPoints(section.m_nCrossSectionPoints);
            panel->SetDualScan(section.m_bDualScan);
            panel->SetRelatedPages(section.m_bRelatedPage);
            panel->SetSectionViewLabel(section.m_strSectionLabel);
            panel->SetSectionViewColor(section.m_crSectionColor);
            panel->SetLineMode(section.m_nLineMode);
        }
        std::vector<CImageView::SSectionMark> marks;
        // Both ends must lie on the page. A line with one end outside is dropped whole, not
        // shortened, so a restored mark never shows a different cut from the stored one.
        for (const auto& line : section.m_lstPreviousLines)
            if (line && onPage(line->m_fX1, line->m_fY1) && onPage(line->m_fX2, line->m_fY2))
                marks.push_back({line->m_fX1, line->m_fY1, line->m_fX2, line->m_fY2, line->m_crColor, line->m_strLabel});
        // The list replaces the view's marks even when it is empty, so earlier marks do not remain
        // among the restored ones.
        m_pView->SetSectionViewPoints(std::move(marks));
    } else if (record.m_nCursorMode == 4) {
        const COrqAngleLatticeCursorModeSession& lattice = record.m_angleLatticeCursorMode;
        if (CCursorModeAngleLatticeDlg* panel = GetCursorModeFormView()->GetAngleLatticeDlgPtr()) {
            panel->SetCorrectValues(lattice.m_fCorrectA, lattice.m_fCorrectB, lattice.m_fAngle);
            // Turns a stored float into a usable count from 1 to 20: 3.6 gives 4, 0 gives 1 and 50
            // gives 20. A value that is not finite gives 1, as rounding it would have no defined
            // result.
            const auto count = [](float value) {
                return std::isfinite(value) ? std::clamp(static_cast<int>(std::lround(value)), 1, 20) : 1;
            };
            panel->SetPeriodValues(count(lattice.m_fPeriodA), count(lattice.m_fPeriodB));
            panel->SetLatticeColor(lattice.m_crLatticeColor);
        }
        std::vector<CImageView::SLatticeGridPoint> grid;
        if (lattice.m_bLatticePoints != FALSE)
            for (const auto& site : lattice.m_lstPreviousGrid)
                if (site && onPage(site->m_fX, site->m_fY))
                    grid.push_back({site->m_fX, site->m_fY, site->m_crColor});
        // With the flag off or no point on the page, the empty list clears the view's grid.
        m_pView->SetAngleLatticePoints(std::move(grid));
    }
}
