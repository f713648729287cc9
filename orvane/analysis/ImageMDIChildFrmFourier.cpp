// The image window's Fourier view: the power spectrum, the filtered spectrum and the inverse
// image of the interactive filter in the three other panes, and the operations of the Fourier
// dialog on them. The numbers are the processing library's (CAnalyze::CursorModeCalculateFFT).

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "fotrix/Analyze.h"
#include "fotrix/ImageDisplayProcessor.h"
#include "fotrix/OrqInteractiveFFT.h"
#include "orvane/analysis/CursorModeFourierTabDlg.h"
#include "orvane/analysis/FourierPropSheet.h"
#include "orvane/analysis/ImageFourierPageView.h"
#include "orvane/analysis/ImageFourierPowerPageView.h"
#include "orvane/analysis/ImageMDIChildFrm.h"
#include "orvane/analysis/OrqMDIFrameWnd.h"
#include "orvane/controls/SplitterWndEx.h"
#include "qmvfileformat/LoadString.h"
#include "orvane/foundation/PrivateMessage.h"
#include "orvane/foundation/UserDialogs.h"
#include "qmvfileformat/KyvPage.h"

using fotrix::CAnalyze;
using fotrix::COrqInteractiveFFT;

namespace image_frame_fourier {

// A power of two has a single bit set, so clearing the lowest set bit leaves nothing: 512 & 511 is
// 0, while 384 & 383 is 256. The lower bound shuts out 1, zero and negative numbers.
bool IsPowerOfTwo(int n)
{
    return n >= 2 && (n & (n - 1)) == 0;
}

// The spectrum panes' map mode.
constexpr int kSpectrumMapMode = 1;

}  // namespace image_frame_fourier

using namespace image_frame_fourier;

// Null when there is no main frame, no dialog, or a dialog of another type, so callers test the
// result. The dialog belongs to the main frame and may be working for another window.
CCursorModeFourierTabDlg* CImageMDIChildFrm::FourierDialog() const
{
    return m_pOrqFrame != nullptr ? dynamic_cast<CCursorModeFourierTabDlg*>(m_pOrqFrame->GetFourierParamsDlg()) : nullptr;
}

CImageFourierPowerPageView* CImageMDIChildFrm::GetFourierPowerView() const
{
    return static_cast<CImageFourierPowerPageView*>(m_fourierPanes[0]);
}

// The panes sit in the array as power spectrum, page 4 and page 5. The casts are unchecked and
// depend on that order; any other page number gives null.
CImageFourierPageView* CImageMDIChildFrm::GetFourierPageView(int page) const
{
    if (page == 4)
        return static_cast<CImageFourierPageView*>(m_fourierPanes[1]);
    if (page == 5)
        return static_cast<CImageFourierPageView*>(m_fourierPanes[2]);
    return nullptr;
}

void CImageMDIChildFrm::ShowFourierMessage(UINT id)
{
    GetUserDialogs().MessageBox(this, CLoadString(id).GetResourceString(), CLoadString(IDS_CLOSE_CAPTION).GetResourceString(),
                                MB_OK | MB_ICONINFORMATION);
}

// Works as a switch: with the view open it closes it, otherwise it opens it. Closing does not
// release the Fourier state here, so the filter points are still there when the view is opened
// again. FALSE means the view could not be opened.
BOOL CImageMDIChildFrm::OnFourierView()
{
    if (m_bFourierView != FALSE) {
        ShowFourierPanes(FALSE);
        if (m_pOrqFrame != nullptr)
            m_pOrqFrame->ShowHideCursorModeFourierModelessDlg(FALSE);
        UpdateStatusPanes();
        return TRUE;
    }
    if (!m_pPage || !m_pPixMap)
        return FALSE;
    tagRECT_SIZE rect{};
    m_pPage->GetPageRect(rect);
    // Each side has to be a power of two, but the sides need not be equal: 512 by 256 passes, 500
    // by 500 does not.
    if (!IsPowerOfTwo(rect.width) || !IsPowerOfTwo(rect.height)) {
        ShowFourierMessage(IDS_FOURIER_SIZE);
        return FALSE;
    }
    if (!m_pFourierState) {
        CAnalyze::CursorModeCalculateFFT(m_pFourierState, m_pPage.get(), 1);
        if (!m_pFourierState) {
            ShowFourierMessage(IDS_FOURIER_SIZE);
            return FALSE;
        }
        // These defaults are set only on a new state; reopening the view keeps whatever the user
        // has set since.
        m_pFourierState->SetButtonPage(0);
        m_pFourierState->SetDataRightMap(0);
        m_pFourierState->SetDataSlopeSubtract(1);
        m_pFourierState->SetDataWindowMode(0);
        m_pFourierState->SetDataClipPoints(0);
    }
    if (m_nCursorMode != 0)
        SetCursorMode(0);
    CloseColorScaleDlg();
    CloseAPIScaleDlg();
    CloseImageManipDlgs();
    // Room for the three other panes beside and under the image.
    const QSize pane = ImagePaneSize();
    resize(width() + pane.width(), height() + pane.height());
    ShowFourierPanes(TRUE);
    OnFourierViewImageRecreate();
    if (m_pOrqFrame != nullptr && m_pOrqFrame->CreateCursorModeFourierModelessDlg() != FALSE) {
        // The dialog gets its window before it is shown, so it does not come up still attached to
        // another one.
        if (CCursorModeFourierTabDlg* dialog = FourierDialog())
            dialog->SetImageFrame(this);
        m_pOrqFrame->ShowHideCursorModeFourierModelessDlg(TRUE);
    }
    UpdateStatusPanes();
    return TRUE;
}

// Needs the three panes to exist. A missing state clears them all. The inverse image in the last
// pane follows the window's own map mode, while the two spectra use the fixed one.
void CImageMDIChildFrm::DrawFourierPanes()
{
    COrqInteractiveFFT* state = m_pFourierState.get();
    GetFourierPowerView()->DrawImage(state != nullptr ? state->GetPage(3) : nullptr, kSpectrumMapMode);
    GetFourierPageView(4)->DrawImage(state != nullptr ? state->GetPage(4) : nullptr, kSpectrumMapMode);
    GetFourierPageView(5)->DrawImage(state != nullptr ? state->GetPage(5) : nullptr, m_sContrast.MapMode);
}

LRESULT CImageMDIChildFrm::OnFourierViewImageRecreate()
{
    if (!m_pFourierState)
        return 0;
    // The panes let go of the pages that the computation replaces.
    for (QWidget* pane : m_fourierPanes)
        static_cast<CImageFourierPageView*>(pane)->DrawImage(nullptr, kSpectrumMapMode);
    COrqInteractiveFFT& state = *m_pFourierState;
    // The calculation runs twice, with the right map at 4 and then at 5, the numbers of the pages
    // the last two panes show. Afterwards the map returns to 0, the value a new state starts with.
    state.SetDataRightMap(4);
    CAnalyze::CursorModeCalculateFFT(m_pFourierState, m_pPage.get(), 0);
    state.SetDataRightMap(5);
    CAnalyze::CursorModeCalculateFFT(m_pFourierState, m_pPage.get(), 0);
    state.SetDataRightMap(0);
    DrawFourierPanes();
    return 1;
}

// Returns 1 when the operation was carried out or started and 0 when it was refused. Saving and
// keeping work from any pane, the rest only while the power spectrum is the active view.
LRESULT CImageMDIChildFrm::OnFourierViewOperations(int operation, int parameter)
{
    if (m_bFourierView == FALSE || !m_pFourierState)
        return 0;
    if (operation == kFourierSave)
        return PerformFourierDlgSavePageOperation(parameter);
    if (operation == kFourierKeep) {
        CAnalyze::SetFFTDataStruct(m_pFourierState->GetFFTDataStruct(1));
        ShowFourierMessage(IDS_FOURIER_KEPT);
        return 1;
    }
    if (m_nActiveView != 3) {
        ShowFourierMessage(IDS_FOURIER_NOT_ACTIVE);
        return 0;
    }
    CImageFourierPowerPageView* power = GetFourierPowerView();
    switch (operation) {
    case kFourierAddPoints:
        // Checked before the pane enters its add mode. AddFourierPointAt checks again, because
        // more points may have arrived by the time of the click.
        if (m_pFourierState->GetDataPointsCount() >= kMaxFourierPoints) {
            ShowFourierMessage(IDS_FOURIER_TOO_MANY_POINTS);
            return 0;
        }
        power->SetAddPointMode(true);
        return 1;
    case kFourierUndo:
        // The point list goes first, and the pane drops its filter only if that worked, so the
        // list and the drawing stay in step.
        if (PerformFourierPointsPageDlgUndoLastOperation() == 0)
            return 0;
        power->UndoLastFiler();
        return OnFourierViewImageRecreate();
    case kFourierLattice:
        return PerformFourierPointsPageDlgLatticeOperation() != 0 ? OnFourierViewImageRecreate() : 0;
    case kFourierReset:
        // Setting the count to zero empties the list. The pane's drawn filters have to go too, or
        // the next Apply would bring the points back.
        m_pFourierState->SetDataPointsCount(0);
        power->RemoveFilters();
        return OnFourierViewImageRecreate();
    case kFourierApply:
        ApplyFilterOnFourierPowerPage();
        // No recalculation here: ApplyFilterOnFourierPowerPage posts a message for it.
        return 1;
    default:
        return 0;
    }
}

int CImageMDIChildFrm::PerformFourierPointsPageDlgUndoLastOperation()
{
    COrqInteractiveFFT& state = *m_pFourierState;
    const int count = state.GetDataPointsCount();
    if (count <= 0) {
        ShowFourierMessage(IDS_FOURIER_NO_POINTS);
        return 0;
    }
    const int last = count - 1;
    // The entry that completes a lattice: its two points are plain points again.
    if (state.GetAtModeList(last) > 1) {
        // Modes above 1 mark lattice entries, and taking 2 away restores the point's own mode.
        // With modes 3, 3, 3 the first two go back to 1 and the third is dropped by the lower
        // count.
        for (int i = last - 2; i < last; ++i)
            if (i >= 0 && state.GetAtModeList(i) > 1)
                state.SetDataModeList(state.GetAtModeList(i) - 2, i);
    }
    state.SetDataPointsCount(last);
    return 1;
}

// Turns the last two points into a lattice. It refuses, with a message and without changing
// anything, when the two cannot span one.
int CImageMDIChildFrm::PerformFourierPointsPageDlgLatticeOperation()
{
    COrqInteractiveFFT& state = *m_pFourierState;
    const int count = state.GetDataPointsCount();
    tagRECT_SIZE rect{};
    m_pPage->GetPageRect(rect);
    // Integer division: for a width of 512 the centre lies at 255. The points are measured as
    // vectors from there.
    const double cx = rect.width / 2 - 1;
    const double cy = rect.height / 2 - 1;
    // Two points are needed, and one free place for the third entry.
    bool valid = count >= 2 && count < kMaxFourierPoints;
    if (valid) {
        const int a = count - 2;
        const int b = count - 1;
        const double ax = state.GetAtXList(a) - cx;
        const double ay = state.GetAtYList(a) - cy;
        const double bx = state.GetAtXList(b) - cx;
        const double by = state.GetAtYList(b) - cy;
        const double la = std::hypot(ax, ay);
        const double lb = std::hypot(bx, by);
        // Both points must have the same mode and not belong to a lattice yet. A distance of at
        // least 2 pixels from the centre also keeps the division below away from zero.
        valid = state.GetAtModeList(a) == state.GetAtModeList(b) && state.GetAtModeList(a) <= 1 && la >= 2.0 && lb >= 2.0;
        if (valid) {
            // Rounding can push the quotient just past 1, where acos gives no number. The vectors
            // (10, 0) and (0, 20) give 90 degrees and pass; (10, 0) and (20, 0) give 0 and fail
            // the limit of 10.
            const double cosine = std::clamp((ax * bx + ay * by) / (la * lb), -1.0, 1.0);
            valid = std::acos(cosine) * 180.0 / std::numbers::pi >= 10.0;
        }
    }
    if (!valid) {
        ShowFourierMessage(IDS_FOURIER_LATTICE);
        return 0;
    }
    // The library completes the lattice from its two vectors: the third entry marks it.
    const int raised = state.GetAtModeList(count - 2) + 2;
    state.SetDataModeList(raised, count - 2);
    state.SetDataModeList(state.GetAtModeList(count - 1) + 2, count - 1);
    state.SetDataModeList(raised, count);
    state.SetDataPointsCount(count + 1);
    return 1;
}

// Opens a copy of the source image (0) or of one of the state's pages (3, 4, 5) in a new window.
// Any other kind gives 0. The copy matters because a recalculation replaces the state's pages.
int CImageMDIChildFrm::PerformFourierDlgSavePageOperation(int kind)
{
    if (m_pOrqFrame == nullptr || !m_pFourierState)
        return 0;
    std::unique_ptr<CKyvPage> copy;
    if (kind == 0) {
        copy.reset(m_pPage->GetCopy(0));
    } else if (kind == 3 || kind == 4 || kind == 5) {
        if (CKyvPage* page = m_pFourierState->GetPage(kind))
            copy.reset(page->GetCopy(kind == 5 ? 8 : 0));
    }
    if (!copy)
        return 0;
    // Ownership leaves with the message: once released, the page has to be taken over by the main
    // frame. That is why the frame is tested before anything is copied.
    SendPrivateMessage(m_pOrqFrame, COrqMDIFrameWnd::WM_OPEN_WINDOW, reinterpret_cast<WPARAM>(copy.release()), 0);
    return 1;
}

// Rebuilds the point list from the regions drawn in the power pane, starting at entry 0, so
// earlier points are replaced rather than added to. Regions beyond the limit are left out.
void CImageMDIChildFrm::ApplyFilterOnFourierPowerPage()
{
    if (!m_pFourierState)
        return;
    COrqInteractiveFFT& state = *m_pFourierState;
    const int mode = state.GetDataPointMode() == 1 ? 1 : 0;
    int count = 0;
    for (const SFourierRegion& region : GetFourierPowerView()->GetRegionsInPage()) {
        if (count >= kMaxFourierPoints)
            break;
        // Positions are rounded down to their pixel and half sizes to the nearest one: x 12.7 with
        // a half width of 3.5 becomes 12 and 4.
        state.SetDataXAndYList(static_cast<int>(std::floor(region.x)), static_cast<int>(std::floor(region.y)),
                               static_cast<int>(std::lround(region.halfWidth)), static_cast<int>(std::lround(region.halfHeight)),
                               count, region.shape);
        state.SetDataModeList(mode, count);
        ++count;
    }
    state.SetDataPointsCount(count);
    PostPrivateMessage(this, WM_FOURIER_RECREATE, 0, 0);
    // The dialog is shared through the main frame, so its point count is refreshed only while it
    // is attached to this window.
    if (CCursorModeFourierTabDlg* dialog = FourierDialog(); dialog != nullptr && dialog->GetImageFrame() == this) {
        dialog->GetSheet()->GetPointPage()->UpdatePointCount();
        dialog->GetSheet()->GetPointPage()->OnInputsChanged();
    }
}

void CImageMDIChildFrm::AddFourierPointAt(QPoint panePoint)
{
    CImageFourierPowerPageView* power = GetFourierPowerView();
    const fotrix::SPixMap* map = power->GetPixMap();
    if (!m_pFourierState || map == nullptr)
        return;
    COrqInteractiveFFT& state = *m_pFourierState;
    const int count = state.GetDataPointsCount();
    if (count >= kMaxFourierPoints) {
        ShowFourierMessage(IDS_FOURIER_TOO_MANY_POINTS);
        return;
    }
    // The centre of the clicked pixel is taken through the map's transform, which changes x and y
    // in place to page coordinates. With a plain twofold magnification pixel 7 becomes 7.5, then
    // 3.75, and is stored as 3.
    float x = static_cast<float>(panePoint.x()) + 0.5f;
    float y = static_cast<float>(panePoint.y()) + 0.5f;
    fotrix::CImageDisplayProcessor::Transform(x, y, TRUE, map->sTransform);
    // A point covers at least one pixel, whatever size is set.
    const int size = std::max(1, state.GetDataPointSize());
    state.SetDataXAndYList(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)), size, size, count, 0);
    state.SetDataModeList(state.GetDataPointMode() == 1 ? 1 : 0, count);
    // The count goes up only once the entry is complete, and the recalculation then sees the new
    // point.
    state.SetDataPointsCount(count + 1);
    OnFourierViewImageRecreate();
}

void CImageMDIChildFrm::OnFilterTypeChange(int shape)
{
    GetFourierPowerView()->GetRegionGroup().SetShapeType(shape);
}

// Brings the Fourier state in line with the window's present page. At the same size the state and
// its settings are kept and recalculated for that page; otherwise the view is closed and the state
// released.
void CImageMDIChildFrm::ValidatePageViewLink()
{
    if (!m_pFourierState)
        return;
    tagRECT_SIZE now{};
    m_pPage->GetPageRect(now);
    // Stays at zero by zero when the state has no power spectrum, which then counts as a change of
    // size.
    tagRECT_SIZE before{};
    if (CKyvPage* source = m_pFourierState->GetPage(3))
        source->GetPageRect(before);
    // Both ways on from here replace or release the pages the panes show, so the panes let go of
    // them first.
    for (QWidget* pane : m_fourierPanes)
        static_cast<CImageFourierPageView*>(pane)->DrawImage(nullptr, kSpectrumMapMode);
    if (now.width != before.width || now.height != before.height) {
        // Another size: the view ends and its state goes.
        if (m_bFourierView != FALSE)
            OnFourierView();
        CAnalyze::CursorModeCalculateFFT(m_pFourierState, nullptr, -1);
        return;
    }
    // The state must point to the new page before it calculates. The call with 1 is the same one
    // that sets up a new state; the panes' pages follow only if the view is open.
    m_pFourierState->SetSourcePage(m_pPage.get());
    CAnalyze::CursorModeCalculateFFT(m_pFourierState, m_pPage.get(), 1);
    if (m_bFourierView != FALSE)
        OnFourierViewImageRecreate();
}
