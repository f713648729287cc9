// The analysis image window's in-place processing: background corrections, filters and region
// masks with one undo step each, the confirmations that start them, undo and the raw data.

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "fotrix/ImageDisplayProcessor.h"
#include "orvane/analysis/ImageMDIChildFrm.h"
#include "orvane/analysis/ImageView.h"
#include "orvane/analysis/PageProcessing.h"
#include "orvane/analysis/ProcessingMsgDlg.h"
#include "orvane/foundation/UserDialogs.h"
#include "orvane/frames/Image2D3DLink.h"
#include "qmvfileformat/KyvPage.h"
#include "qmvfileformat/LoadString.h"

using fotrix::CImageDisplayProcessor;

namespace image_frame_processing {

// A confirmation: the command, its title and message texts, the operation code.
struct SConfirmation {
    UINT command;
    UINT title;
    UINT message;
    int code;
};

// A row here does two jobs. It makes OnProcessingCommand open a confirmation instead of running
// the command, and it makes ProcessingCommandEnabled treat the command as a page-changing one.
constexpr SConfirmation kConfirmations[] = {
    {CImageMDIChildFrm::ID_X_OFFSET, 16555, 16556, CProcessingMsgDlg::kXOffset},
    {CImageMDIChildFrm::ID_X_SLOPE, 16557, 16558, CProcessingMsgDlg::kXSlope},
    {CImageMDIChildFrm::ID_Y_OFFSET, 16559, 16560, CProcessingMsgDlg::kYOffset},
    {CImageMDIChildFrm::ID_Y_SLOPE, 16561, 16562, CProcessingMsgDlg::kYSlope},
    {CImageMDIChildFrm::ID_SMOOTH, 16543, 16544, CProcessingMsgDlg::kSmooth},
    {CImageMDIChildFrm::ID_SHARPEN, 16545, 16546, CProcessingMsgDlg::kSharpen},
    {CImageMDIChildFrm::ID_MEDIAN, 16547, 16548, CProcessingMsgDlg::kMedian},
    {CImageMDIChildFrm::ID_FILTER, 16549, 16550, CProcessingMsgDlg::kFilter},
};

// The result points into the constant table, so nobody frees it. Null is an ordinary answer,
// meaning the command starts without a confirmation, and callers use it as a membership test.
const SConfirmation* ConfirmationOf(UINT command)
{
    for (const SConfirmation& c : kConfirmations)
        if (c.command == command)
            return &c;
    return nullptr;
}

// The define-background commands and the wrapper kind each runs.
struct SDefineKind {
    UINT command;
    int kind;
};
// Kinds 5 to 9 are the same range for which BackgroundSubtractWraper demands a region mask, so a
// new row with a kind outside it would run on the whole page.
constexpr SDefineKind kDefineKinds[] = {
    {CImageMDIChildFrm::ID_DEFINE_X_OFFSET, 5}, {CImageMDIChildFrm::ID_DEFINE_X_SLOPE, 6},
    {CImageMDIChildFrm::ID_DEFINE_Y_OFFSET, 7}, {CImageMDIChildFrm::ID_DEFINE_Y_SLOPE, 8},
    {CImageMDIChildFrm::ID_DEFINE_ZERO, 9},
};

// Names the commands that work on the user's regions. ProcessingCommandEnabled uses it to keep
// them disabled until the view has at least one region.
bool IsRegionCommand(UINT id)
{
    if (id == CImageMDIChildFrm::ID_DEFINE_PLANE || id == CImageMDIChildFrm::ID_DEFINE_PARABOLA ||
        id == CImageMDIChildFrm::ID_MASK_IMAGE)
        return true;
    return std::any_of(std::begin(kDefineKinds), std::end(kDefineKinds), [id](const SDefineKind& d) { return d.command == id; });
}

}  // namespace image_frame_processing

using image_frame_processing::ConfirmationOf;
using image_frame_processing::IsRegionCommand;
using image_frame_processing::kDefineKinds;
using image_frame_processing::SConfirmation;
using image_frame_processing::SDefineKind;

std::wstring CImageMDIChildFrm::ProcessingText(UINT id) const
{
    return CLoadString(id).GetResourceString();
}

// ---- the common pattern ----

bool CImageMDIChildFrm::BeginProcessing()
{
    // While m_bRawData is set, m_pPage is only a raw copy and the processed page waits in
    // m_pKeptPage. A change made then would be lost on switching back, so processing is refused.
    if (!m_pPage || m_bRawData != FALSE)
        return false;
    // The copy has to come before any value changes, because it is what OnImageUndo brings back.
    // Callers must therefore check everything that can stop them, such as an empty region mask,
    // before calling this.
    CPageProcessing::MakeUndoCopy(*m_pPage);
    m_bUndo = TRUE;
    m_bModified = TRUE;
    return true;
}

// Closes a step opened by BeginProcessing and relies on its page check, since m_pPage is
// dereferenced here without another test.
void CImageMDIChildFrm::EndProcessing(bool rescale, bool links)
{
    // Rescaling comes first because the map built by ShowProcessedPage takes its values from the
    // page.
    if (rescale)
        CPageProcessing::Rescale(*m_pPage);
    ShowProcessedPage();
    if (links)
        UpdateAllPageViewLink();
}

void CImageMDIChildFrm::ShowProcessedPage()
{
    if (!m_pPage)
        return;
    // The map caches the page's values: a new one, on the same visible and colour rectangles
    // while they still lie inside the page.
    const bool hadMap = m_pPixMap != nullptr;
    // Both rectangles are copied by value, because CreatePixMap replaces the map they are read
    // from.
    const tagRECT_SIZE data = hadMap ? m_pPixMap->rcData : tagRECT_SIZE{};
    const tagRECT_SIZE range = hadMap ? m_pPixMap->rcDataRange : tagRECT_SIZE{};
    CreatePixMap();
    if (m_pPixMap && hadMap) {
        tagRECT_SIZE rc;
        m_pPage->GetPageRect(rc);
        // The right and bottom edges may touch the page's edge. On a page 256 wide, x 200 with
        // width 56 ends at 256 and is accepted, while width 57 is rejected. Empty rectangles are
        // rejected too.
        const auto inside = [&rc](const tagRECT_SIZE& r) {
            return r.width > 0 && r.height > 0 && r.x >= 0 && r.y >= 0 && r.x + r.width <= rc.width && r.y + r.height <= rc.height;
        };
        // A rectangle is carried over only if its zoom flag is set. Otherwise the new map keeps
        // the rectangles CreatePixMap gave it.
        if (m_bZoomPlot != FALSE && inside(data))
            m_pPixMap->rcData = data;
        if (m_bZoomColors != FALSE && inside(range))
            m_pPixMap->rcDataRange = range;
    }
    RebuildImage();
    UpdateStatusPanes();
}

// Swaps the window's page and hands the old one to the caller, who decides its fate:
// OnGetBackRawData keeps it for the way back, the other callers let it be destroyed.
std::unique_ptr<CKyvPage> CImageMDIChildFrm::ReplacePage(std::unique_ptr<CKyvPage> page)
{
    // The map points at the page it draws: it goes before its page.
    if (m_pPixMap)
        CImageDisplayProcessor::PixmapDelete(std::move(m_pPixMap));
    std::unique_ptr<CKyvPage> old = std::move(m_pPage);
    m_pPage = std::move(page);
    // The zoom flags are cleared before the redraw, so ShowProcessedPage does not lay the old
    // page's rectangles over the new page.
    m_bZoomPlot = FALSE;
    m_bZoomColors = FALSE;
    m_nZoomKind = 0;
    ShowProcessedPage();
    return old;
}

// Builds a page that can stand in for the window's own. It needs two copies of the raw page: one
// to show and process, and one to hang beneath it as its raw page, so a later return to raw still
// has a source.
std::unique_ptr<CKyvPage> CImageMDIChildFrm::CopyOfRawPage() const
{
    const CKyvPage* raw = m_pPage != nullptr ? m_pPage->GetRawPage() : nullptr;
    if (raw == nullptr)
        return nullptr;
    std::unique_ptr<CKyvPage> copy(raw->GetCopy(CKyvPage::kCopySameIdentity));
    std::unique_ptr<CKyvPage> rawCopy(raw->GetCopy(CKyvPage::kCopySameIdentity));
    // If either copy fails, null is returned and nothing in the window has changed. Callers depend
    // on this to leave the current page in place.
    if (!copy || !rawCopy)
        return nullptr;
    // The copy is the window's page: its identity, and the raw values kept for the next time.
    std::wstring path;
    m_pPage->GetPath(path);
    GUID id;
    m_pPage->GetPageId(id);
    copy->SetPath(path);
    copy->SetPageId(id);
    copy->SetGroupId(m_pPage->GetGroupId());
    // The stored raw page gets no raw page of its own, which keeps the chain one level deep. The
    // release below passes ownership to the copy.
    rawCopy->SetRawPage(nullptr);
    copy->SetRawPage(rawCopy.release());
    return copy;
}

// Without a raw page this does nothing, and a step started from raw then works on the current
// values.
void CImageMDIChildFrm::ReplaceByRawCopy()
{
    if (std::unique_ptr<CKyvPage> copy = CopyOfRawPage())
        ReplacePage(std::move(copy));
}

// ---- the operations ----

int CImageMDIChildFrm::PerformBackgroundPlaneSubtract()
{
    if (!BeginProcessing())
        return 0;
    // The null mask fits the plane to the page without regions;
    // OnImageProcessDefineBackPlaneSubtract passes a mask instead. If the fit fails, the page is
    // redrawn without rescaling and 0 is returned.
    if (CPageProcessing::PlaneSubtract(*m_pPage, nullptr) == FALSE) {
        ShowProcessedPage();
        return 0;
    }
    EndProcessing(true, false);
    return 1;
}

// The coefficients come from the caller, so no fit is made here and there is no failure to handle
// once BeginProcessing has accepted the page.
int CImageMDIChildFrm::PerformPlaneSubtractInteractive(float a, float b, float c)
{
    if (!BeginProcessing())
        return 0;
    CPageProcessing::PlaneSubtract(*m_pPage, a, b, c);
    EndProcessing(true, false);
    return 1;
}

int CImageMDIChildFrm::PerformBackgroundParabolaSubtract(const float* coefficients, int mode)
{
    if (!BeginProcessing())
        return 0;
    // The coefficients and mode go through unchanged. The region variant passes null coefficients
    // and mode 0 together with a mask.
    if (CPageProcessing::ParabolaSubtract(*m_pPage, coefficients, mode, nullptr) == FALSE) {
        ShowProcessedPage();
        return 0;
    }
    EndProcessing(true, false);
    return 1;
}

// Kinds 0 to 12 are accepted and anything else returns 0 before the page is touched.
int CImageMDIChildFrm::BackgroundSubtractWraper(int kind)
{
    if (!m_pPage || kind < 0 || kind > 12)
        return 0;
    std::vector<uint8_t> regions;
    // The mask is fetched before BeginProcessing, so a missing region leaves the existing undo
    // step as it was.
    if (kind >= 5 && kind <= 9) {
        regions = RegionMask();
        if (regions.empty())
            return 0;
    }
    if (!BeginProcessing())
        return 0;
    // An empty vector reaches the processing as a null pointer, meaning no mask. That can only
    // happen for kinds outside 5 to 9, as those have already returned.
    CPageProcessing::BackgroundSubtract(*m_pPage, kind, regions.empty() ? nullptr : regions.data());
    EndProcessing(false, true);
    return 1;
}

// Common body of the filters and corrections that CPageProcessing::Run performs. The result is the
// undo flag, which is TRUE after a step has run.
int CImageMDIChildFrm::RunFromRaw(BOOL fromRaw, CPageProcessing::EStep step)
{
    // The raw copy is put in place before BeginProcessing, so the undo copy made there holds the
    // raw values the step starts from.
    if (fromRaw != FALSE)
        ReplaceByRawCopy();
    if (!BeginProcessing())
        return m_bUndo;
    CPageProcessing::Run(*m_pPage, step);
    EndProcessing(true, false);
    return m_bUndo;
}

int CImageMDIChildFrm::PerformBackgroundStepFlatten(BOOL fromRaw)
{
    return RunFromRaw(fromRaw, CPageProcessing::EStep::StepFlatten);
}

int CImageMDIChildFrm::PerformHighPassSubtract(BOOL fromRaw)
{
    return RunFromRaw(fromRaw, CPageProcessing::EStep::HighPass);
}

int CImageMDIChildFrm::PerformBackgroundBackgroundZero(BOOL fromRaw)
{
    return RunFromRaw(fromRaw, CPageProcessing::EStep::BackgroundZero);
}

int CImageMDIChildFrm::PerformSmoothImage(BOOL fromRaw)
{
    return RunFromRaw(fromRaw, CPageProcessing::EStep::Smooth);
}

int CImageMDIChildFrm::PerformImageFastScanSmooth(BOOL fromRaw)
{
    return RunFromRaw(fromRaw, CPageProcessing::EStep::FastScanSmooth);
}

// Sharpening and the median filter pass FALSE, so they build on the current values and have no way
// to start from raw.
int CImageMDIChildFrm::PerformImageSharpen()
{
    return RunFromRaw(FALSE, CPageProcessing::EStep::Sharpen);
}

int CImageMDIChildFrm::PerformMedianFilter()
{
    return RunFromRaw(FALSE, CPageProcessing::EStep::Median);
}

// Does not go through BeginProcessing, so it repeats the same two refusals itself.
int CImageMDIChildFrm::PerformFilterImage()
{
    if (!m_pPage || m_bRawData != FALSE)
        return 0;
    // The filter keeps its own undo copy.
    CPageProcessing::Filter(*m_pPage);
    // The flag follows what the filter left on the page: without an undo page, the undo command
    // stays disabled.
    m_bUndo = m_pPage->GetUndoPage() != nullptr ? TRUE : FALSE;
    m_bModified = TRUE;
    EndProcessing(false, false);
    return 1;
}

int CImageMDIChildFrm::OnImageProcessDefineBackPlaneSubtract()
{
    const std::vector<uint8_t> mask = RegionMask();
    // The order of the test matters: with an empty mask BeginProcessing is not called, so no undo
    // copy is made and the window is not marked modified.
    if (mask.empty() || !BeginProcessing())
        return 0;
    if (CPageProcessing::PlaneSubtract(*m_pPage, mask.data()) == FALSE) {
        ShowProcessedPage();
        return 0;
    }
    EndProcessing(true, true);
    return 1;
}

int CImageMDIChildFrm::OnImageProcessDefineBackParabolaSubtract()
{
    const std::vector<uint8_t> mask = RegionMask();
    if (mask.empty() || !BeginProcessing())
        return 0;
    if (CPageProcessing::ParabolaSubtract(*m_pPage, nullptr, 0, mask.data()) == FALSE) {
        ShowProcessedPage();
        return 0;
    }
    EndProcessing(true, true);
    return 1;
}

// An empty vector is the signal for "no mask", also when there is no page or view. A non-empty
// result therefore proves that m_pPage exists, which callers rely on when they dereference it.
std::vector<uint8_t> CImageMDIChildFrm::RegionMask() const
{
    if (!m_pPage || m_pView == nullptr)
        return {};
    return CPageProcessing::RegionMask(*m_pPage, m_pView->CopyToBoxStruct());
}

// Only attaches the mask to the page. The values stay as they are, so there is no undo copy,
// rescaling or redraw.
int CImageMDIChildFrm::OnMaskImage()
{
    std::vector<uint8_t> mask = RegionMask();
    if (mask.empty())
        return 0;
    CPageProcessing::SetMask(*m_pPage, std::move(mask));
    return 1;
}

BOOL CImageMDIChildFrm::CreateMask()
{
    return OnMaskImage() != 0 ? TRUE : FALSE;
}

// Takes over the mask of another window's page. The source is only read and keeps its own mask.
BOOL CImageMDIChildFrm::DualMaskImage(IOrqChildWindow& maskWindow)
{
    const CKyvPage* source = maskWindow.GetPage();
    if (!m_pPage || source == nullptr)
        return FALSE;
    tagRECT_SIZE rc;
    m_pPage->GetPageRect(rc);
    // Negative sides count as 0, and widening before the multiplication keeps the product from
    // overflowing an int. A 512 by 512 page needs a mask of exactly 262144 entries.
    const size_t count = static_cast<size_t>(std::max(0, rc.width)) * static_cast<size_t>(std::max(0, rc.height));
    if (count == 0 || source->m_pMask.size() != count)
        return FALSE;
    CPageProcessing::SetMask(*m_pPage, source->m_pMask);
    UpdateAllPageViewLink();
    return TRUE;
}

// ---- confirmations ----

void CImageMDIChildFrm::OpenProcessingConfirmation(UINT command)
{
    const SConfirmation* confirmation = ConfirmationOf(command);
    if (confirmation == nullptr)
        return;
    // No value changes here: the dialog receives this window and the operation code.
    CProcessingMsgDlg::Confirm(this, *this, CProcessingMsgDlg::kTargetImageWindow, confirmation->title, confirmation->message,
                               confirmation->code);
}

// ---- undo and raw data ----

void CImageMDIChildFrm::OnImageUndo()
{
    // Undo is refused while raw data is shown, because the page in the window is then not the one
    // that was processed.
    if (!m_pPage || m_bUndo == FALSE || m_bRawData != FALSE)
        return;
    // The flag is cleared even if no undo page comes back, so there is one step of undo at most.
    std::unique_ptr<CKyvPage> previous(m_pPage->Undo());
    m_bUndo = FALSE;
    if (!previous)
        return;
    // The identity must be taken while the current page still exists, since ReplacePage's result
    // is dropped on the next line and the undone page destroyed with it. Nothing is kept for a
    // redo.
    CPageProcessing::TakeIdentity(*previous, *m_pPage);
    ReplacePage(std::move(previous));
    UpdateAllPageViewLink();
}

// Works as a toggle. The first call shows a raw copy and parks the processed page in m_pKeptPage;
// the second puts that page back, and the raw copy is destroyed.
void CImageMDIChildFrm::OnGetBackRawData()
{
    if (!m_pPage)
        return;
    if (m_bRawData == FALSE) {
        std::unique_ptr<CKyvPage> copy = CopyOfRawPage();
        if (!copy)
            return;
        // The flag is set only after the swap, so a failed copy returns above with the window
        // still in its processed state.
        m_pKeptPage = ReplacePage(std::move(copy));
        m_bRawData = TRUE;
    } else if (m_pKeptPage) {
        ReplacePage(std::move(m_pKeptPage));
        m_bRawData = FALSE;
    }
}

void CImageMDIChildFrm::OnRevertToRawData()
{
    // If raw data is shown, the processed page is put back first. This empties m_pKeptPage and
    // clears m_bRawData, so the revert replaces the real page and not the temporary one.
    if (m_bRawData != FALSE)
        OnGetBackRawData();
    std::unique_ptr<CKyvPage> copy = CopyOfRawPage();
    if (!copy)
        return;
    ReplacePage(std::move(copy));
    // The page just replaced is gone, so there is no step left to undo.
    m_bUndo = FALSE;
}

void CImageMDIChildFrm::OnUndoRawData()
{
    if (!m_pPage || m_pPage->GetRawPage() == nullptr)
        return;
    // Any answer but Yes leaves the page untouched. OnRevertToRawData does not set the modified
    // flag, so it is set here afterwards.
    if (GetUserDialogs().MessageBox(this, ProcessingText(IDS_UNDO_RAW_QUESTION), ProcessingText(IDS_CLOSE_CAPTION),
                                    MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    OnRevertToRawData();
    m_bModified = TRUE;
}

// ---- the menu's processing commands ----

BOOL CImageMDIChildFrm::OnProcessingCommand(UINT id)
{
    // Commands are offered in turn to the dialogs, the confirmations, the region backgrounds, the
    // switch and finally OnAnalysisCommand. The first to claim the id ends the search.
    if (OnDialogCommand(id) != FALSE)
        return TRUE;
    if (ConfirmationOf(id) != nullptr) {
        OpenProcessingConfirmation(id);
        return TRUE;
    }
    for (const SDefineKind& define : kDefineKinds)
        if (define.command == id) {
            // TRUE says that the command was recognised, not that it changed anything: a missing
            // region mask makes the wrapper return 0, yet the command still counts as handled.
            BackgroundSubtractWraper(define.kind);
            return TRUE;
        }
    switch (id) {
    case ID_DEFINE_PLANE:
        OnImageProcessDefineBackPlaneSubtract();
        return TRUE;
    case ID_DEFINE_PARABOLA:
        OnImageProcessDefineBackParabolaSubtract();
        return TRUE;
    case ID_MASK_IMAGE:
        OnMaskImage();
        return TRUE;
    case ID_EDIT_UNDO:
        OnImageUndo();
        return TRUE;
    case ID_GET_BACK_RAW_DATA:
        OnGetBackRawData();
        return TRUE;
    case ID_REVERT_TO_RAW_DATA:
        OnRevertToRawData();
        return TRUE;
    case ID_UNDO_RAW_DATA:
        OnUndoRawData();
        return TRUE;
    default:
        return OnAnalysisCommand(id);
    }
}

std::optional<bool> CImageMDIChildFrm::ProcessingCommandEnabled(UINT id) const
{
    // Light shading, a selection mode or pick mode each block processing, undo and the raw data
    // commands alike.
    const bool busy = m_bLightShading != FALSE || IsSelectionMode() != FALSE || m_bPickMode != FALSE;
    const bool canProcess = !busy && m_bRawData == FALSE && m_pPage != nullptr;
    if (ConfirmationOf(id) != nullptr)
        return canProcess;
    switch (id) {
    case ID_PLANE_SUBTRACT:
        // The plane command also stays disabled while its dialog is open.
        return canProcess && m_pPlaneDlg.isNull();
    case ID_PARABOLA_SUBTRACT:
    case ID_STEP_FLATTEN:
    case ID_HIGH_PASS:
    case ID_BACKGROUND_ZERO:
    case ID_FAST_SCAN_SMOOTH:
        return canProcess;
    default:
        break;
    }
    if (IsRegionCommand(id))
        return canProcess && m_pView != nullptr && !m_pView->GetRegions().empty();
    // The kept page counts as well, so the toggle stays enabled while raw data is shown and the
    // user can get back.
    const bool hasRaw = m_pPage != nullptr && (m_pPage->GetRawPage() != nullptr || m_pKeptPage != nullptr);
    switch (id) {
    case ID_EDIT_UNDO:
        return m_bUndo != FALSE && m_bRawData == FALSE && !busy;
    case ID_GET_BACK_RAW_DATA:
        return hasRaw && !busy;
    case ID_REVERT_TO_RAW_DATA:
    case ID_UNDO_RAW_DATA:
        // Reverting needs the processed page in the window, whereas the toggle above works in both
        // states.
        return hasRaw && m_bRawData == FALSE && !busy;
    default:
        return AnalysisCommandEnabled(id);
    }
}

std::optional<bool> CImageMDIChildFrm::ProcessingCommandChecked(UINT id) const
{
    if (id == ID_GET_BACK_RAW_DATA)
        return m_bRawData != FALSE;
    return AnalysisCommandChecked(id);
}
