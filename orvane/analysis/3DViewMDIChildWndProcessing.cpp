// The 3-D view's image processing: the background corrections, filters and masks of the image
// window run on the view's own page through the same steps, each behind its confirmation or the
// image window's dialog and with one undo step, and the surface drawn again.

#include <algorithm>
#include <array>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fotrix/Process.h"
#include "orvane/analysis/3DViewMDIChildWnd.h"
#include "orvane/analysis/ImageMDIChildFrm.h"
#include "orvane/analysis/ImageProcessingDlgs.h"
#include "orvane/analysis/OrqMDIFrameWnd.h"
#include "orvane/analysis/PlaneSubtractDlgs.h"
#include "orvane/foundation/PrivateMessage.h"
#include "orvane/frames/Image2D3DLink.h"
#include "qmvfileformat/KyvPage.h"

namespace view_3d_processing {

// A confirmation: the command, its title and message texts, the operation code.
struct SConfirmation {
    // The command is also the lookup key of ConfirmationOf, and the code is what the dialog
    // receives to tell the operations apart. Title and message are resource numbers, not texts.
    UINT command;
    UINT title;
    UINT message;
    int code;
};

using W = C3DViewMDIChildWnd;
constexpr SConfirmation kConfirmations[] = {
    {W::ID_PARABOLA_SUBTRACT, W::IDS_PARABOLA_TITLE, W::IDS_PARABOLA_MESSAGE, CProcessingMsgDlg::kParabola},
    {W::ID_X_OFFSET, 16555, 16556, CProcessingMsgDlg::kXOffset},
    {W::ID_X_SLOPE, 16557, 16558, CProcessingMsgDlg::kXSlope},
    {W::ID_Y_OFFSET, 16559, 16560, CProcessingMsgDlg::kYOffset},
    {W::ID_Y_SLOPE, 16561, 16562, CProcessingMsgDlg::kYSlope},
    {W::ID_SMOOTH, 16543, 16544, CProcessingMsgDlg::kSmooth},
    {W::ID_SHARPEN, 16545, 16546, CProcessingMsgDlg::kSharpen},
    {W::ID_MEDIAN, 16547, 16548, CProcessingMsgDlg::kMedian},
    {W::ID_FILTER, 16549, 16550, CProcessingMsgDlg::kFilter},
};

// The result points into the constant table, so it stays valid and nobody frees it. Null also
// serves as the answer that a command needs no confirmation, and OnProcessingCommand tests it that
// way.
const SConfirmation* ConfirmationOf(UINT command)
{
    for (const SConfirmation& c : kConfirmations)
        if (c.command == command)
            return &c;
    return nullptr;
}

// The commands that open the image window's parameter dialogs on the view.
constexpr UINT kParameterDialogs[] = {W::ID_STEP_FLATTEN, W::ID_HIGH_PASS, W::ID_BACKGROUND_ZERO, W::ID_FAST_SCAN_SMOOTH};

bool HasParameterDialog(UINT id)
{
    // The list has to agree with the cases of OpenParameterDialog: a command found here without a
    // case there falls to its default and is reported as not handled.
    return std::find(std::begin(kParameterDialogs), std::end(kParameterDialogs), id) != std::end(kParameterDialogs);
}

// The analyses an image window of the page's copy runs.
constexpr UINT kForwarded[] = {
    W::ID_HISTOGRAM, W::ID_STATISTICS, W::ID_SLOPE_X, W::ID_SLOPE_Y, W::ID_GRADIENT,
    W::ID_FFT_2D, W::ID_X_AVERAGE, W::ID_Y_AVERAGE, W::ID_NEW_PLOT,
    // The Fourier view is a pane of that window.
    W::ID_CORRELATE, W::ID_FOURIER_VIEW,
};

bool IsForwarded(UINT id)
{
    return std::find(std::begin(kForwarded), std::end(kForwarded), id) != std::end(kForwarded);
}

// The two-window operations of the main frame.
struct SOperation {
    UINT command;
    COrqMDIFrameWnd::EOperation operation;
};
constexpr SOperation kOperations[] = {
    {W::ID_SUM, COrqMDIFrameWnd::EOperation::ImageSum},
    {W::ID_DIFFERENCE, COrqMDIFrameWnd::EOperation::ImageDifference},
    {W::ID_HISTOGRAM_2D, COrqMDIFrameWnd::EOperation::Histogram2D},
    {W::ID_DUAL_MASK, COrqMDIFrameWnd::EOperation::DualMask},
};

const SOperation* OperationOf(UINT id)
{
    for (const SOperation& o : kOperations)
        if (o.command == id)
            return &o;
    return nullptr;
}

// The define-background commands and the wrapper kind each runs.
struct SDefineKind {
    UINT command;
    // The numbers go unchanged to BackgroundSubtractWraper. All five lie in its range 5 to 9, the
    // one for which it demands a drawn region.
    int kind;
};
constexpr SDefineKind kDefineKinds[] = {
    {W::ID_DEFINE_X_OFFSET, 5}, {W::ID_DEFINE_X_SLOPE, 6}, {W::ID_DEFINE_Y_OFFSET, 7},
    {W::ID_DEFINE_Y_SLOPE, 8},  {W::ID_DEFINE_ZERO, 9},
};

}  // namespace view_3d_processing

using namespace view_3d_processing;

// Opens a processing step. On false nothing has been changed; on true the undo copy is already
// made and the window counts as modified. Callers therefore test their own conditions, such as an
// empty region, before they call it, and finish with EndProcessing afterwards.
bool C3DViewMDIChildWnd::BeginProcessing()
{
    if (!m_pPage || m_bLightShading != FALSE)
        return false;
    CPageProcessing::MakeUndoCopy(*m_pPage);
    m_bUndo = TRUE;
    m_bModified = TRUE;
    m_bDataChanged = TRUE;
    return true;
}

// Closes a processing step and must run after the page values have changed. With rescale set it
// uses the page without a null test, so the caller must already have established that there is
// one. Linked views are refreshed only on request, after this view's own display.
void C3DViewMDIChildWnd::EndProcessing(bool rescale, bool links)
{
    if (rescale)
        CPageProcessing::Rescale(*m_pPage);
    // The range is searched after the rescale and before the drawing, so that the display does not
    // work with the range of the previous values.
    FindRawRange();
    UpdateDisplay();
    if (links)
        UpdateAllPageViewLink();
}

// Adds up what the links return from UpdateTarget; null entries in the list are passed over.
int C3DViewMDIChildWnd::UpdateAllPageViewLink()
{
    int updated = 0;
    for (CImage2D3DLink* link : GetImage2D3DLinkList())
        if (link != nullptr)
            updated += link->UpdateTarget();
    return updated;
}

// Turns the view's region into a page mask. An empty vector means there is no page or the region
// has no area, and callers take it as a refusal, so a non-empty result also proves that m_pPage is
// set.
std::vector<uint8_t> C3DViewMDIChildWnd::RegionMask() const
{
    if (!m_pPage || m_rcRegion.width <= 0 || m_rcRegion.height <= 0)
        return {};
    // The region is handed over by its first and last pixel, both included, hence the minus one: x
    // 10 with width 5 gives columns 10 to 14.
    const std::array<std::array<int, 5>, 1> region = {
        {{m_rcRegion.x, m_rcRegion.y, m_rcRegion.x + m_rcRegion.width - 1, m_rcRegion.y + m_rcRegion.height - 1, 1}}};
    return CPageProcessing::RegionMask(*m_pPage, region);
}

int C3DViewMDIChildWnd::PerformBackgroundPlaneSubtract()
{
    if (!BeginProcessing())
        return 0;
    // A failed fit leaves the values; the undo copy made stays, as in the image window.
    const BOOL done = CPageProcessing::PlaneSubtract(*m_pPage, nullptr);
    // The fit's outcome decides only whether the page is rescaled. The range and the display are
    // refreshed in both cases.
    EndProcessing(done != FALSE, false);
    return done != FALSE ? 1 : 0;
}

int C3DViewMDIChildWnd::PerformBackgroundParabolaSubtract(const float* coefficients, int mode)
{
    if (!BeginProcessing())
        return 0;
    const BOOL done = CPageProcessing::ParabolaSubtract(*m_pPage, coefficients, mode, nullptr);
    EndProcessing(done != FALSE, false);
    return done != FALSE ? 1 : 0;
}

// Accepts kinds 0 to 12 and returns 0 for others. Kinds 5 to 9 work on the drawn region and are
// refused without one; the remaining kinds pass a null mask. The page is not rescaled afterwards,
// but the linked views are updated.
int C3DViewMDIChildWnd::BackgroundSubtractWraper(int kind)
{
    if (!m_pPage || kind < 0 || kind > 12)
        return 0;
    std::vector<uint8_t> regions;
    if (kind >= 5 && kind <= 9) {
        // The mask is built before BeginProcessing, so a missing region leaves the present undo
        // copy and the modified flags alone.
        regions = RegionMask();
        if (regions.empty())
            return 0;
    }
    if (!BeginProcessing())
        return 0;
    CPageProcessing::BackgroundSubtract(*m_pPage, kind, regions.empty() ? nullptr : regions.data());
    EndProcessing(false, true);
    return 1;
}

// Common path of the steps that need no parameters: undo copy, step, rescale, redraw. Linked views
// are not updated here. Returns 0 only when BeginProcessing refuses.
int C3DViewMDIChildWnd::PerformStep(CPageProcessing::EStep step)
{
    if (!BeginProcessing())
        return 0;
    CPageProcessing::Run(*m_pPage, step);
    EndProcessing(true, false);
    return 1;
}

// The return to the raw data comes first, so PerformStep takes its undo copy after it and the step
// works on those values. The result is the undo flag and not the step's own return value.
int C3DViewMDIChildWnd::RunFromRaw(BOOL fromRaw, CPageProcessing::EStep step)
{
    if (fromRaw != FALSE)
        RevertToRaw();
    PerformStep(step);
    return m_bUndo;
}

int C3DViewMDIChildWnd::PerformSmoothImage(BOOL fromRaw)
{
    return RunFromRaw(fromRaw, CPageProcessing::EStep::Smooth);
}

int C3DViewMDIChildWnd::PerformBackgroundStepFlatten(BOOL fromRaw)
{
    return RunFromRaw(fromRaw, CPageProcessing::EStep::StepFlatten);
}

int C3DViewMDIChildWnd::PerformHighPassSubtract(BOOL fromRaw)
{
    return RunFromRaw(fromRaw, CPageProcessing::EStep::HighPass);
}

int C3DViewMDIChildWnd::PerformBackgroundBackgroundZero(BOOL fromRaw)
{
    return RunFromRaw(fromRaw, CPageProcessing::EStep::BackgroundZero);
}

int C3DViewMDIChildWnd::PerformImageFastScanSmooth(BOOL fromRaw)
{
    return RunFromRaw(fromRaw, CPageProcessing::EStep::FastScanSmooth);
}

// Subtracts a plane whose three coefficients are given, so unlike the fitted version there is no
// failed fit to allow for and the page is always rescaled.
int C3DViewMDIChildWnd::PerformPlaneSubtractInteractive(float a, float b, float c)
{
    if (!BeginProcessing())
        return 0;
    CPageProcessing::PlaneSubtract(*m_pPage, a, b, c);
    EndProcessing(true, false);
    return 1;
}

// Starts the interactive subtraction from a plane fitted to the page. Only one such dialog may
// exist at a time, and a fit that returns anything but 0 leaves before the map mode is touched.
// ClosePlaneSubtractInteractive is the counterpart that puts the map mode back.
void C3DViewMDIChildWnd::OpenPlaneSubtractDialog()
{
    if (!m_pPage || !m_pPlaneDlg.isNull())
        return;
    float a = 0.0f;
    float b = 0.0f;
    float c = 0.0f;
    if (fotrix::CProcess::PlaneFitImage(m_pPage.get(), nullptr, a, b, c) != 0)
        return;
    // The plane shows in the linear map while it is moved, as in the image window.
    m_nSavedMapMode = m_sContrast.MapMode;
    m_sContrast.MapMode = 0;
    auto* dialog = new COrqPlaneSubtractDlg(static_cast<IProcessingDialogTarget&>(*this), a, b, c, this);
    // The dialog has this view as its parent; the window flag makes it a window of its own instead
    // of a child drawn inside the view.
    dialog->setWindowFlag(Qt::Dialog);
    m_pPlaneDlg = dialog;
    dialog->show();
    // With m_pPlaneDlg set, ProcessingCommandEnabled answers false for the plane command, so the
    // command state is refreshed now and again when the dialog ends.
    UpdateCommands();
}

void C3DViewMDIChildWnd::ClosePlaneSubtractInteractive()
{
    // The mode is restored before UpdateDisplay, otherwise the view would be drawn once more in
    // the linear map.
    m_sContrast.MapMode = m_nSavedMapMode;
    // The ending dialog closes and deletes itself; the command may open a new one.
    m_pPlaneDlg = nullptr;
    UpdateDisplay();
    UpdateCommands();
}

// Each dialog runs modally with this view as its target, so it can live on the stack. TRUE says
// that the command was handled, however the dialog was closed.
BOOL C3DViewMDIChildWnd::OpenParameterDialog(UINT id)
{
    IProcessingDialogTarget& target = *this;
    switch (id) {
    case ID_STEP_FLATTEN: {
        CBgStepFlattenDlg dialog(target, this);
        dialog.DoModal();
        return TRUE;
    }
    case ID_HIGH_PASS: {
        CHighPassSubtractDlg dialog(target, this);
        dialog.DoModal();
        return TRUE;
    }
    case ID_BACKGROUND_ZERO: {
        CBackGroundProcessDlg dialog(target, this);
        dialog.DoModal();
        return TRUE;
    }
    case ID_FAST_SCAN_SMOOTH: {
        CImageSmoothingDlg dialog(target, true, this);
        dialog.DoModal();
        return TRUE;
    }
    default:
        return FALSE;
    }
}

int C3DViewMDIChildWnd::PerformImageSharpen()
{
    return PerformStep(CPageProcessing::EStep::Sharpen);
}

int C3DViewMDIChildWnd::PerformMedianFilter()
{
    return PerformStep(CPageProcessing::EStep::Median);
}

// Does by hand what BeginProcessing does elsewhere, with the same refusals, because making a
// second undo copy here would clash with the one the filter keeps.
int C3DViewMDIChildWnd::PerformFilterImage()
{
    if (!m_pPage || m_bLightShading != FALSE)
        return 0;
    // The filter keeps its own undo copy.
    CPageProcessing::Filter(*m_pPage);
    // The flag follows the page itself: undo is offered only if the filter really left an undo
    // page.
    m_bUndo = m_pPage->GetUndoPage() != nullptr ? TRUE : FALSE;
    m_bModified = TRUE;
    m_bDataChanged = TRUE;
    EndProcessing(false, false);
    return 1;
}

int C3DViewMDIChildWnd::OnImageProcessDefineBackPlaneSubtract()
{
    const std::vector<uint8_t> mask = RegionMask();
    // The order of the two tests matters: with an empty mask BeginProcessing is not reached and no
    // undo copy is made.
    if (mask.empty() || !BeginProcessing())
        return 0;
    const BOOL done = CPageProcessing::PlaneSubtract(*m_pPage, mask.data());
    // A successful fit rescales the page and updates the linked views; a failed one only refreshes
    // this view.
    EndProcessing(done != FALSE, done != FALSE);
    return done != FALSE ? 1 : 0;
}

int C3DViewMDIChildWnd::OnImageProcessDefineBackParabolaSubtract()
{
    const std::vector<uint8_t> mask = RegionMask();
    if (mask.empty() || !BeginProcessing())
        return 0;
    // Null coefficients and mode 0 go with the region mask here, whereas
    // PerformBackgroundParabolaSubtract passes its caller's coefficients and no mask.
    const BOOL done = CPageProcessing::ParabolaSubtract(*m_pPage, nullptr, 0, mask.data());
    EndProcessing(done != FALSE, done != FALSE);
    return done != FALSE ? 1 : 0;
}

// Setting a mask makes no undo copy and does not mark the window as modified. RegionMask has
// already ruled out a missing page.
int C3DViewMDIChildWnd::OnMaskImage()
{
    std::vector<uint8_t> mask = RegionMask();
    if (mask.empty())
        return 0;
    CPageProcessing::SetMask(*m_pPage, std::move(mask));
    UpdateDisplay();
    return 1;
}

void C3DViewMDIChildWnd::OnImageUndo()
{
    if (!m_pPage || m_bUndo == FALSE)
        return;
    std::unique_ptr<CKyvPage> previous(m_pPage->Undo());
    // There is one level of undo, so the flag is cleared even when the page returns nothing to go
    // back to.
    m_bUndo = FALSE;
    if (!previous)
        return;
    // Both pages must still exist here, since the restored one takes over the identity of the page
    // it replaces.
    CPageProcessing::TakeIdentity(*previous, *m_pPage);
    // The renderer reads the page it was given: it gets the new one before the old one goes.
    std::unique_ptr<CKyvPage> old = std::move(m_pPage);
    m_pPage = std::move(previous);
    m_proc.SetPages(m_pPage.get(), m_pColorPage.get(), m_nDisplayMode);
    old.reset();
    FindRawRange();
    UpdateDisplay();
    UpdateAllPageViewLink();
}

// Opens a copy of the page in a new image window and runs the command there, so this view's page
// is not touched. FALSE means there was no page, frame or copy, that no usable image window came
// of it, or that the command itself failed there.
BOOL C3DViewMDIChildWnd::ForwardToImageWindow(UINT id)
{
    if (!m_pPage || m_pOrqFrame == nullptr)
        return FALSE;
    std::unique_ptr<CKyvPage> copy(m_pPage->GetCopy(CKyvPage::kCopySameIdentity));
    if (!copy)
        return FALSE;
    // The frame takes the page.
    SendPrivateMessage(m_pOrqFrame, COrqMDIFrameWnd::WM_OPEN_WINDOW, reinterpret_cast<WPARAM>(copy.release()), 0);
    // The window is asked for directly after the message, so the frame must have created it by the
    // time the call returns. The cast rejects a last window of another type.
    auto* image = dynamic_cast<CImageMDIChildFrm*>(m_pOrqFrame->GetLastNewWindow());
    if (image == nullptr || image->GetPage() == nullptr)
        return FALSE;
    // A correlation's template is a region the user draws in that window first.
    if (id == ID_NEW_PLOT || id == ID_CORRELATE)
        return TRUE;
    // The new window has no regions: the statistics are of the whole page.
    if (id == ID_STATISTICS)
        return image->PerformImageStatistics(image->RegionValues(0)) != 0 ? TRUE : FALSE;
    return image->OnCommand(id);
}

void C3DViewMDIChildWnd::OpenProcessingConfirmation(UINT command)
{
    const SConfirmation* confirmation = ConfirmationOf(command);
    if (confirmation == nullptr)
        return;
    CProcessingMsgDlg::Confirm(this, *this, CProcessingMsgDlg::kTarget3DView, confirmation->title, confirmation->message,
                               confirmation->code);
}

// Sends a command to the table or method that carries it out. TRUE means the command was
// recognised and started, not that the page changed: the define commands, the mask and undo return
// TRUE even if their method refused.
BOOL C3DViewMDIChildWnd::OnProcessingCommand(UINT id)
{
    // Only an explicit false stops here. An empty optional, meaning an unknown command, does not
    // equal false; it passes through the tables and ends in the default case with FALSE.
    if (ProcessingCommandEnabled(id) == std::optional<bool>(false))
        return FALSE;
    if (ConfirmationOf(id) != nullptr) {
        OpenProcessingConfirmation(id);
        return TRUE;
    }
    if (IsForwarded(id))
        return ForwardToImageWindow(id);
    if (const SOperation* operation = OperationOf(id)) {
        if (m_pOrqFrame == nullptr)
            return FALSE;
        m_pOrqFrame->StartOperation(operation->operation);
        return TRUE;
    }
    if (HasParameterDialog(id))
        return OpenParameterDialog(id);
    for (const SDefineKind& define : kDefineKinds)
        if (define.command == id) {
            BackgroundSubtractWraper(define.kind);
            return TRUE;
        }
    switch (id) {
    case ID_PLANE_SUBTRACT:
        OpenPlaneSubtractDialog();
        return TRUE;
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
    default:
        return FALSE;
    }
}

// Has three answers: true or false for a command of this group, and empty for one that belongs
// elsewhere. OnProcessingCommand relies on it as its gate, so a command added there must be made
// known here too, or it would run without the page and light-shading test.
std::optional<bool> C3DViewMDIChildWnd::ProcessingCommandEnabled(UINT id) const
{
    const bool canProcess = m_pPage != nullptr && m_bLightShading == FALSE;
    if (id == ID_EDIT_UNDO)
        return canProcess && m_bUndo != FALSE;
    // The two-window operations need a frame and a page, but they stay available under light
    // shading.
    if (OperationOf(id) != nullptr)
        return m_pOrqFrame != nullptr && m_pPage != nullptr;
    if (id == ID_PLANE_SUBTRACT)
        return canProcess && m_pPlaneDlg.isNull();
    const bool known = ConfirmationOf(id) != nullptr || HasParameterDialog(id) || id == ID_DEFINE_PLANE || id == ID_DEFINE_PARABOLA ||
                       id == ID_MASK_IMAGE || IsForwarded(id) ||
                       std::any_of(std::begin(kDefineKinds), std::end(kDefineKinds), [id](const SDefineKind& d) { return d.command == id; });
    if (!known)
        return std::nullopt;
    return canProcess;
}
