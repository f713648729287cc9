// The cursor modes, the commands and their enabling rules, interactive light shading and the
// image-manipulation bar of the analysis image window.

#include <algorithm>
#include <memory>
#include <vector>

#include <QMainWindow>
#include <QMdiArea>

#include "fotrix/ImageDisplayProcessor.h"
#include "orvane/analysis/ChangeImagePageDlg.h"
#include "orvane/analysis/ImageMDIChildFrm.h"
#include "orvane/analysis/CursorModeFormView.h"
#include "orvane/analysis/CursorModeSpectraViewDlg.h"
#include "orvane/analysis/ImageView.h"
#include "orvane/analysis/OrqMDIFrameWnd.h"
#include "orvane/controls/ControlCodes.h"
#include "orvane/controls/CustomStatusBar.h"
#include "orvane/controls/SplitterWndEx.h"
#include "orvane/foundation/UserDialogs.h"
#include "orvane/image/ColorMappingPage.h"
#include "orvane/image/ImageManipControlBar.h"
#include "orvane/image/ImageManipulationSheet.h"
#include "platform/Format.h"
#include "qmvfileformat/LoadString.h"

namespace image_frame_modes {

// Switches the window between its cursor modes, light shading and the manipulation bar, which
// compete for the same space and colours. OnCommand is the way in for menu commands: it asks
// CommandEnabled first, then starts a cursor mode, handles the command itself or passes it on to
// the processing code and the view. Opening one display closes those that cannot stand beside it,
// and the manipulation bar remembers the window's size and scale bars so that closing it can bring
// them back. Colour edits in the bar return through a hook that stores them in the page and
// rebuilds the image.
std::wstring ModeText(UINT id)
{
    return CLoadString(id).GetResourceString();
}

// Gives the cursor mode a command selects, or -1 when it selects none; callers test for 0 or more.
// No command leads to 5, and SetCursorMode refuses that number too.
int ModeOfCommand(UINT id)
{
    switch (id) {
    case CImageMDIChildFrm::ID_CURSOR_MODE_NONE:
        return 0;
    case CImageMDIChildFrm::ID_CURSOR_MODE_POINT:
        return 1;
    case CImageMDIChildFrm::ID_CURSOR_MODE_LINE:
        return 2;
    case CImageMDIChildFrm::ID_CURSOR_MODE_SECTION:
        return 3;
    case CImageMDIChildFrm::ID_CURSOR_MODE_LATTICE:
        return 4;
    case CImageMDIChildFrm::ID_CURSOR_MODE_SPECTRA:
        return 6;
    default:
        return -1;
    }
}

// Gives the string id of a mode's name. Mode 0 and any unknown number share the name for no mode.
UINT ModeName(int mode)
{
    switch (mode) {
    case 1:
        return CImageMDIChildFrm::IDS_MODE_POINT;
    case 2:
        return CImageMDIChildFrm::IDS_MODE_LINE;
    case 3:
        return CImageMDIChildFrm::IDS_MODE_SECTION;
    case 4:
        return CImageMDIChildFrm::IDS_MODE_LATTICE;
    case 6:
        return CImageMDIChildFrm::IDS_MODE_SPECTRA;
    default:
        return CImageMDIChildFrm::IDS_MODE_NONE;
    }
}

// Colours of the table the light shades.
constexpr int kShadeColors = 255;

// A plain function for the colour page's hook, with the window travelling as the context pointer.
// The window must unhook itself before it goes away. UpdateIHEDlgData acts only on the argument 1.
void OnColorListChanged(void* context)
{
    if (context != nullptr)
        static_cast<CImageMDIChildFrm*>(context)->UpdateIHEDlgData(1);
}

}  // namespace image_frame_modes

using namespace image_frame_modes;

// ---- cursor modes ----

BOOL CImageMDIChildFrm::SetCursorMode(int mode)
{
    // Both refusals come before anything is changed, so after FALSE the old mode is still fully in
    // place.
    if (!m_pPixMap || (mode != 0 && mode != 1 && mode != 2 && mode != 3 && mode != 4 && mode != 6))
        return FALSE;
    // The spectral view needs a page with spectra to draw from.
    if (mode == 6 && !HasSpectralPage())
        return FALSE;
    // Mode 0 leaves the bar alone. For the other modes this must precede the closing of the scales
    // below, because closing the bar may reopen them.
    if (mode != 0)
        CloseImageManipDlgs();
    m_nCursorMode = mode;
    m_strCursorModeName = ModeText(ModeName(mode));
    // Modes 3, 4 and 6 work with the panel column, which takes the place of the scales and the
    // Fourier panes. CommandEnabled keeps the two scales disabled above mode 2 to match.
    if (mode >= 3) {
        CloseColorScaleDlg();
        CloseAPIScaleDlg();
        ShowFourierPanes(FALSE);
        ShowPanelColumn(TRUE);
        if (mode == 3) {
            GrowImagePane(380, 500);
        } else if (mode == 4) {
            const QSize pane = ImagePaneSize();
            // Both sides grow by the same amount, the larger of the two shortfalls. A pane of 200
            // by 400 lacks 65 and 60, so it becomes 265 by 465; one that is already large enough
            // grows by 0.
            const int grow = std::max({0, 265 - pane.width(), 460 - pane.height()});
            GrowImagePane(pane.width() + grow, pane.height() + grow);
        }
        m_strActiveView = ModeText(IDS_VIEW_IMAGE);
    } else {
        ShowPanelColumn(FALSE);
        m_strActiveView = ModeText(IDS_VIEW_IMAGE);
    }
    m_pView->OnSelectionChangeCursorMode(mode);
    // The spectra positions go with the spectral view.
    if (mode != 6 && m_pPanel != nullptr)
        GetCursorModeFormView()->GetSpectraViewDlgPtr()->SetShowGridFlag(FALSE);
    if (mode == 3 || mode == 4 || mode == 6) {
        // The panel of the mode; the section line takes the panel's line mode.
        GetCursorModeFormView()->ChangeDlg(mode);
        if (mode == 3)
            m_pView->SetSectionLineMode(GetCursorModeFormView()->GetSectionViewNewDlgPtr()->GetMode());
    }
    SendPrivateMessage(this, WM_HISTORY_NOTIFICATIONS, 0, m_bShowNotifications);
    SendPrivateMessage(this, WM_HISTORY_PARAMS, 0, m_bShowParameterChanges);
    UpdateStatusPanes();
    return TRUE;
}

// ---- light shading ----

void CImageMDIChildFrm::SetInteractiveLightShading(BOOL on)
{
    // Asking for the state already in force does nothing, so the saved contrast is not overwritten
    // by the shaded one.
    if (!m_pPixMap || on == m_bLightShading)
        return;
    if (on != FALSE) {
        // Saved before MapMode and the angles are touched, so that switching off can put
        // everything back.
        m_sSavedContrast = m_sContrast;
        // The table of the colours shown now is shaded; the pixels become slope directions.
        CreateBitmapInfoColors();
        // Must follow CreateBitmapInfoColors, which fills m_colors with the unshaded colours that
        // are read here.
        m_lightShade.Initialize(m_colors.data(), m_sContrast, image_frame_modes::kShadeColors);
        m_bLightShading = TRUE;
        m_sContrast.MapMode = -1;
        // Two zero angles count as no light chosen yet and get a starting direction. If either one
        // is set, both are kept.
        if (m_sContrast.Theta == 0.0f && m_sContrast.PI == 0.0f) {
            m_sContrast.Theta = 45.0f;
            m_sContrast.PI = 135.0f;
        }
        m_lightShade.LightTable(m_sContrast, FALSE);
        m_strCursorModeName = L"Interactive Light Shade";
    } else {
        m_bLightShading = FALSE;
        // Restores the whole contrast, so angles reached by moving the light are dropped from it
        // as well.
        m_sContrast = m_sSavedContrast;
        m_strCursorModeName = ModeText(IDS_MODE_NONE);
    }
    // The pixels change their meaning in both directions, so the image is rebuilt and not merely
    // recoloured.
    RebuildImage();
    UpdateStatusPanes();
}

// Turns a position within an area of the given size into light angles and recolours the picture.
// It does nothing unless light shading is on.
void CImageMDIChildFrm::DoLightShade(int x, int y, int width, int height)
{
    if (m_bLightShading == FALSE)
        return;
    const image_coordinates::SLightAngles angles = image_coordinates::LightShadeAngles(x, y, width, height);
    m_lightAngles = {angles.theta, angles.phi};
    m_sContrast.Theta = static_cast<float>(angles.theta);
    m_sContrast.PI = static_cast<float>(angles.phi);
    // Only the colours change with the light: the slope directions stay.
    m_lightShade.LightTable(m_sContrast, FALSE);
    CreateBitmapInfoColors();
    QList<QRgb> table;
    for (const RGBQUAD& c : m_colors)
        table.push_back(qRgb(c.rgbRed, c.rgbGreen, c.rgbBlue));
    // Swapping the colour table of the indexed picture recolours it without touching a pixel,
    // which keeps moving the light cheap.
    m_picture.setColorTable(table);
    m_pView->SetStatusText(platform::Format(L"Theta = %.2f, Phi = %.1f", angles.theta, angles.phi));
    m_pView->UpdateDisplay();
    UpdateStatusPanes();
}

// ---- the image-manipulation bar ----

void CImageMDIChildFrm::OnIHEDlg()
{
    // The command is a toggle: a bar that is already open is closed, and nothing else happens.
    if (m_pManipBar != nullptr) {
        CloseImageManipDlgs();
        return;
    }
    if (!m_pPixMap || m_bLightShading != FALSE)
        return;
    // The scale bars make room for the manipulation bar and come back when it closes.
    m_bReopenColorScale = m_pColorScaleDock.isNull() ? FALSE : TRUE;
    // Both flags are taken before the scales are closed below; afterwards there would be nothing
    // left to detect.
    m_bReopenAPIScale = m_pAPIScaleDock.isNull() ? FALSE : TRUE;
    CloseColorScaleDlg();
    CloseAPIScaleDlg();
    ShowFourierPanes(FALSE);
    // The bar works only without a cursor mode. Mode 0 does not call CloseImageManipDlgs, so this
    // cannot loop back.
    if (m_nCursorMode != 0)
        SetCursorMode(0);
    auto* bar = new CImageManipControlBar(CImageManipulationSheet::kAnalysisImage, m_pInnerWindow);
    bar->setWindowTitle(QStringLiteral("Image Manipulation Bar"));
    SetControlId(bar, static_cast<int>(ID_IMAGE_MANIP_BAR));
    bar->resize(kManipBarWidth, kManipBarHeight);
    CImageManipulationSheet* sheet = bar->GetSheet();
    sheet->SetContrast(m_sContrast);
    sheet->SetImageWnd(this);
    CColorMappingPage* page = sheet->GetColorMappingPage();
    const std::vector<SColorInfo>* list = m_pPage->GetClrInfoList();
    // The page's own colour list is backed up before the bar can edit it. Without one, a single
    // entry made from the window's colours spans the full range from 0 to 1, and the backup is
    // left empty.
    if (list != nullptr && !list->empty()) {
        m_colorBackup = *list;
        page->SetClutParams(*list);
    } else {
        SColorInfo info;
        info.sHSVStart = m_hsvStart;
        info.sHSVEnd = m_hsvEnd;
        info.nDirection = m_nColorDirection;
        info.nColors = m_nColorCount;
        info.fLowerBound = 0.0f;
        info.fUpperBound = 1.0f;
        m_colorBackup.clear();
        page->SetClutParams({info});
    }
    page->SetZLimitBounds(-1e32f, 1e32f, 0.0f);
    std::wstring units;
    m_pPage->GetZUnits(units);
    page->SetPhysUnits(units);
    page->SetSource(static_cast<int>(m_pPage->GetSource()));
    page->SetImageUpdateHook(&OnColorListChanged, this);
    page->SetHistoryImageReceiver(this);
    // m_pManipBar is not set yet, so UpdateIHEDlgData returns at once and changes reported during
    // this set-up do not rebuild the image.
    page->OnInitDialog();
    // Size and minimum are noted before the dock widget can alter them; CloseImageManipDlgs
    // restores both.
    m_rcBeforeManipBar = geometry();
    m_minBeforeManipBar = minimumSize();
    m_pManipBar = bar;
    // Measured before the bar is docked, as the size the image pane should get back.
    const QSize pane = ImagePaneSize();
    bar->setMinimumWidth(std::max(CImageManipControlBar::kDefaultSize.width(), bar->minimumSizeHint().width()));
    m_pInnerWindow->addDockWidget(Qt::RightDockWidgetArea, bar);
    bar->show();
    // The window grows by the bar; the image pane keeps its side, or the bar's height when taller.
    m_bSizing = TRUE;
    // With a pane 400 high the window gains 126 in height; from 526 upwards it gains none.
    resize(size() + QSize(462, std::max(0, 526 - pane.height())));
    Relayout();
    // Widens the window until the pane is as wide as before, or as wide as it is now high. A pane
    // 400 wide that is now 380 by 526 aims for 526 and grows by 146. Layout may not give exactly
    // what was asked, hence the repeats, limited to three so that an unsettled layout cannot hold
    // up the program.
    for (int pass = 0; pass < 3; ++pass) {
        const QSize now = ImagePaneSize();
        const int side = std::max(pane.width(), now.height());
        if (now.width() == side)
            break;
        resize(size() + QSize(side - now.width(), 0));
        Relayout();
    }
    m_bSizing = FALSE;
    setMinimumSize(OnGetMinMaxInfo());
    // Grown, the window comes back inside the MDI area, 10 pixels from its right and bottom.
    if (QMdiArea* area = mdiArea()) {
        const QSize client = area->viewport()->size();
        QPoint place = pos();
        // In an area 1000 wide, a window 700 wide that reaches past 990 moves to x = 290. One
        // wider than the area goes to 0, so that its left edge stays in view.
        if (geometry().right() > client.width() - 10)
            place.setX(std::max(0, client.width() - 10 - width()));
        if (geometry().bottom() > client.height() - 10)
            place.setY(std::max(0, client.height() - 10 - height()));
        move(place);
    }
}

// While the bar is open, the window may not shrink below its earlier size plus 4 each way, or its
// earlier minimum if larger: 600 by 500 gives at least 604 by 504. Without the bar, the present
// minimum stands.
QSize CImageMDIChildFrm::OnGetMinMaxInfo() const
{
    if (m_pManipBar == nullptr || !m_rcBeforeManipBar.isValid())
        return minimumSize();
    return m_minBeforeManipBar.expandedTo(m_rcBeforeManipBar.size() + QSize(4, 4));
}

// Closes the bar and gives the window back its earlier shape. Returns 1 if a bar was closed and 0
// if there was none.
int CImageMDIChildFrm::CloseImageManipDlgs()
{
    if (m_pManipBar == nullptr)
        return 0;
    // Compared while the bar is still in place, before the pointer and hooks are cleared.
    if (CompareColorInfoList() != FALSE)
        m_bModified = TRUE;
    CImageManipControlBar* bar = m_pManipBar.data();
    // Cleared first, so that any call arriving during the teardown finds no bar and returns early.
    m_pManipBar.clear();
    bar->GetSheet()->SetImageWnd(nullptr);
    // The bar lives on until Qt carries out deleteLater, so it must lose its ways back to this
    // window now.
    bar->GetSheet()->GetColorMappingPage()->SetImageUpdateHook(nullptr, nullptr);
    bar->GetSheet()->GetColorMappingPage()->SetHistoryImageReceiver(nullptr);
    m_pInnerWindow->removeDockWidget(bar);
    bar->hide();
    bar->deleteLater();
    // The minimum goes down before the geometry, since Qt would otherwise hold the window at the
    // larger minimum.
    setMinimumSize(m_minBeforeManipBar);
    if (m_rcBeforeManipBar.isValid())
        setGeometry(m_rcBeforeManipBar);
    m_rcBeforeManipBar = {};
    // A scale comes back only if it was open before the bar and has not been opened since.
    if (m_bReopenColorScale != FALSE && m_pColorScaleDock.isNull())
        OnColorScale();
    if (m_bReopenAPIScale != FALSE && m_pAPIScaleDock.isNull())
        OnAPIScale();
    m_bReopenColorScale = FALSE;
    m_bReopenAPIScale = FALSE;
    return 1;
}

// Carries the bar's colour list into the page and rebuilds the image from it. Any argument but 1
// is ignored, as is a call without a bar or page.
void CImageMDIChildFrm::UpdateIHEDlgData(int argument)
{
    if (argument != 1 || m_pManipBar == nullptr || !m_pPage)
        return;
    std::vector<SColorInfo> list = m_pManipBar->GetSheet()->GetColorMappingPage()->GetColorInfoList();
    m_pPage->SetClrInfoList(&list);
    RebuildImage();
}

void CImageMDIChildFrm::OnShowHistoryNotifications(BOOL show)
{
    SendPrivateMessage(this, WM_HISTORY_NOTIFICATIONS, 0, show);
}

void CImageMDIChildFrm::OnShowHistoryParamChanges(BOOL show)
{
    SendPrivateMessage(this, WM_HISTORY_PARAMS, 0, show);
}

// ---- commands ----

BOOL CImageMDIChildFrm::OnCommand(UINT id)
{
    // Asked again here because a command can arrive after the state shown in the menu has changed.
    // An id unknown to the rules gives no value and goes on.
    if (const std::optional<bool> enabled = CommandEnabled(id); enabled && !*enabled)
        return FALSE;
    if (const int mode = ModeOfCommand(id); mode >= 0)
        return SetCursorMode(mode);
    switch (id) {
    case ID_IMAGE_MANIP_BAR_TOGGLE:
        OnIHEDlg();
        return TRUE;
    case ID_LIGHT_SHADING:
    case ID_LIGHT_SHADING_2:
        SetInteractiveLightShading(m_bLightShading == FALSE ? TRUE : FALSE);
        return TRUE;
    case ID_SHOW_IN_FOLDER:
        OnShowWZ4InExplorer();
        return TRUE;
    case ID_CHANGE_PAGE:
        OnChangePage();
        return TRUE;
    case ID_COLOR_SCALE:
        OnColorScale();
        return TRUE;
    case ID_MULTI_COLOR_SCALE:
        OnMultiColorScale();
        return TRUE;
    case ID_FOURIER_VIEW:
        return OnFourierView();
    case ID_API_SCALE:
        OnAPIScale();
        return TRUE;
    case ID_VIEW_STATUS_BAR: {
        // isHidden tells whether the bar itself was hidden, whereas isVisible would also be false
        // while the window is not shown.
        const bool show = m_pStatusBar->isHidden();
        const int height = m_pStatusBar->height();
        m_pStatusBar->setVisible(show);
        // The window grows or shrinks by the bar's height, so the image keeps its room.
        resize(width(), this->height() + (show ? height : -height));
        return TRUE;
    }
    case ID_PLOT_3D_VIEW:
        return m_pOrqFrame != nullptr ? m_pOrqFrame->OpenNew3DView(FALSE) : FALSE;
    case ID_INTERACTIVE_3D:
        return m_pOrqFrame != nullptr ? m_pOrqFrame->OpenNew3DView(TRUE) : FALSE;
    case ID_PLOT_CHART_VIEW:
        return m_pOrqFrame != nullptr ? m_pOrqFrame->OnDrawChartPlot() : FALSE;
    case ID_DUAL_MASK:
    case ID_IMAGE_SUM:
    case ID_IMAGE_DIFFERENCE:
    case ID_HISTOGRAM_2D: {
        if (m_pOrqFrame == nullptr)
            return FALSE;
        using Op = COrqMDIFrameWnd::EOperation;
        m_pOrqFrame->StartOperation(id == ID_DUAL_MASK ? Op::DualMask
                                    : id == ID_IMAGE_SUM ? Op::ImageSum
                                    : id == ID_IMAGE_DIFFERENCE ? Op::ImageDifference
                                                                : Op::Histogram2D);
        return TRUE;
    }
    default:
        // The view gets the command only when the processing code has not handled it.
        return OnProcessingCommand(id) != FALSE ? TRUE : m_pView->OnCommand(id);
    }
}

// Decides whether a command may run now, for the menus and for OnCommand alike. No value means
// that neither this window, the processing code nor the view has a rule for the id.
std::optional<bool> CImageMDIChildFrm::CommandEnabled(UINT id) const
{
    // Without a pixmap every command is off, even those that are otherwise always enabled.
    if (!m_pPixMap)
        return false;
    // Light shading, a selection under way and picking each claim the image for themselves, so
    // commands that would change the display or open a new window wait.
    const bool busy = m_bLightShading != FALSE || IsSelectionMode() != FALSE || m_bPickMode != FALSE;
    if (ModeOfCommand(id) >= 0)
        return !busy && m_bRawData == FALSE && m_bFourierView == FALSE;
    switch (id) {
    case ID_IMAGE_MANIP_BAR_TOGGLE:
        return m_bLightShading == FALSE;
    case ID_LIGHT_SHADING:
    case ID_LIGHT_SHADING_2:
        return IsSelectionMode() == FALSE && m_bPickMode == FALSE;
    case ID_VIEW_STATUS_BAR:
    case ID_SHOW_IN_FOLDER:
        return true;
    case ID_COLOR_SCALE:
        return m_nCursorMode <= 2 && m_bFourierView == FALSE;
    case ID_MULTI_COLOR_SCALE:
        return m_bFourierView == FALSE && m_bLightShading == FALSE;
    case ID_FOURIER_VIEW:
        return !busy;
    case ID_API_SCALE:
        return m_nCursorMode <= 2 && m_bFourierView == FALSE && IsAPIImage() != FALSE;
    case ID_PLOT_3D_VIEW:
    case ID_PLOT_CHART_VIEW:
    case ID_INTERACTIVE_3D:
        return !busy;
    case ID_DUAL_MASK:
    case ID_IMAGE_SUM:
    case ID_IMAGE_DIFFERENCE:
    case ID_HISTOGRAM_2D:
        return m_pOrqFrame != nullptr && !busy;
    default:
        if (const std::optional<bool> enabled = ProcessingCommandEnabled(id))
            return enabled;
        return m_pView->CommandEnabled(id);
    }
}

// Gives the on or off state of a command. No value means that it has none, and UpdateCommands then
// makes its action uncheckable.
std::optional<bool> CImageMDIChildFrm::CommandChecked(UINT id) const
{
    if (const int mode = ModeOfCommand(id); mode >= 0)
        return mode == m_nCursorMode;
    switch (id) {
    case ID_IMAGE_MANIP_BAR_TOGGLE:
        return m_pManipBar != nullptr;
    case ID_LIGHT_SHADING:
    case ID_LIGHT_SHADING_2:
        return m_bLightShading != FALSE;
    case ID_VIEW_STATUS_BAR:
        return !m_pStatusBar->isHidden();
    case ID_COLOR_SCALE:
        return !m_pColorScaleDock.isNull();
    case ID_FOURIER_VIEW:
        return m_bFourierView != FALSE;
    case ID_API_SCALE:
        return !m_pAPIScaleDock.isNull();
    default:
        if (const std::optional<bool> checked = ProcessingCommandChecked(id))
            return checked;
        return m_pView->CommandChecked(id);
    }
}

// ---- the history viewer ----

void CImageMDIChildFrm::ShowHistory(const int& firstPixel, const int& lastPixel)
{
    if (!m_pPage)
        return;
    // The history viewer is made on first use and kept for later calls.
    if (!m_pHistory)
        m_pHistory = std::make_unique<CHistory>();
    m_pHistory->ShowHistory(m_pPage.get(), firstPixel, lastPixel, this);
}

int CImageMDIChildFrm::OnOpenZommPage(std::list<CKyvPage*> pages)
{
    // Handed over: ours to free, whatever the main frame does with them.
    std::vector<std::unique_ptr<CKyvPage>> owned;
    std::vector<CKyvPage*> shown;
    for (CKyvPage* page : pages) {
        if (page == nullptr)
            continue;
        // Ownership is taken page by page, so a page must not appear twice in the list or it would
        // be freed twice.
        owned.emplace_back(page);
        shown.push_back(page);
    }
    if (shown.empty() || m_pOrqFrame == nullptr)
        return 0;
    // The pages are freed when this method returns, so the pointers in shown are good only during
    // the call.
    return m_pOrqFrame->OpenGraphPages(shown, {}, {});
}

void CImageMDIChildFrm::OnChangePage()
{
    if (!m_pPage)
        return;
    std::wstring path;
    m_pPage->GetPath(path);
    const bool isNew = path.empty();
    // Both refusals use one message box: a page without a path counts as new, and data type 1 is
    // reported as not being an image. An empty path decides the text when both apply.
    if (isNew || static_cast<int>(m_pPage->GetPageDataType()) == 1) {
        GetUserDialogs().MessageBox(this, CLoadString(isNew ? IDS_NEW_PAGE : IDS_NOT_AN_IMAGE).GetResourceString(),
                                    CLoadString(IDS_CHANGE_PAGE_CAPTION).GetResourceString(), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    constexpr float kLimit = 1e32f;
    constexpr int kDigits = 5;
    CChangeImagePageDlg dialog(*this, -kLimit, kLimit, kDigits, this);
    dialog.DoModal();
}
