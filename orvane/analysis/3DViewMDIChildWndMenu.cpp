// The menu and commands of the 3-D view: its interactive modes, the windows the main frame opens
// from it, saving the page back to its file, copying the picture, the change-page rules and the
// square picture area while the user resizes.

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QResizeEvent>

#include "orvane/analysis/3DViewMDIChildWnd.h"
#include "orvane/analysis/ChangeImagePageDlg.h"
#include "orvane/analysis/OrqMDIFrameWnd.h"
#include "orvane/controls/CommandMenu.h"
#include "orvane/foundation/UserDialogs.h"
#include "orvane/frames/AppPrefPersistence.h"
#include "orvane/frames/KyvFileDialog.h"
#include "orvane/image/ColorMappingPage.h"
#include "orvane/image/ExportImage.h"
#include "orvane/image/ImageManipControlBar.h"
#include "orvane/image/ImageManipulationSheet.h"
#include "orvane/image/PlotOrientationPage.h"
#include "qmvfileformat/KyvFileProcessor.h"
#include "qmvfileformat/KyvPage.h"
#include "qmvfileformat/LoadString.h"

namespace view_3d_menu {

// The table is built on the first call and shared by all 3-D views, so it holds ids and texts but
// no window state. An entry with id 0 and no text parts two groups. The second ids of some
// commands, such as ID_INTERACTIVE_3D_2, have no entry here but are still accepted by OnCommand.
const std::vector<SCommandMenu>& Menus()
{
    using W = C3DViewMDIChildWnd;
    static const std::vector<SCommandMenu> menus = {
        {"&File",
         {{W::ID_SAVE, "&Save"},
          {W::ID_SAVE_AS, "Save &As..."},
          {0, nullptr},
          {W::ID_EXPORT_BMP, "Export &BMP..."},
          {W::ID_EXPORT_TIFF, "Export &TIFF..."},
          {W::ID_EXPORT_EPS, "Export &EPS..."},
          {W::ID_EXPORT_COLOR_EPS, "Export C&olour EPS..."},
          {W::ID_EXPORT_SUN_RASTER, "Export S&un Raster..."},
          {W::ID_EXPORT_PCX, "Export &PCX..."},
          {0, nullptr},
          {W::ID_PAGE_INFO, "Page &Information..."},
          {W::ID_VINTOR_PAGE_INFO, "&Hardware Information..."},
          {0, nullptr},
          {W::ID_REVERT_TO_RAW, "&Revert to Raw Data"}}},
        {"&Edit", {{W::ID_EDIT_UNDO, "&Undo"}, {0, nullptr}, {W::ID_COPY, "&Copy"}, {0, nullptr}, {W::ID_CHANGE_PAGE, "Change &Page..."}}},
        {"&Process",
         {{W::ID_PLANE_SUBTRACT, "&Plane Subtract..."},
          {W::ID_PARABOLA_SUBTRACT, "P&arabola Subtract..."},
          {W::ID_STEP_FLATTEN, "S&tep Flatten"},
          {W::ID_X_OFFSET, "&X Offset..."},
          {W::ID_X_SLOPE, "X &Slope..."},
          {W::ID_Y_OFFSET, "&Y Offset..."},
          {W::ID_Y_SLOPE, "Y S&lope..."},
          {W::ID_HIGH_PASS, "&High Pass"},
          {W::ID_BACKGROUND_ZERO, "Background &Zero"},
          {0, nullptr},
          {W::ID_SMOOTH, "S&mooth..."},
          {W::ID_FAST_SCAN_SMOOTH, "&Fast-Scan Smooth"},
          {W::ID_SHARPEN, "Sh&arpen..."},
          {W::ID_MEDIAN, "M&edian..."},
          {W::ID_FILTER, "F&ilter..."},
          {0, nullptr},
          {W::ID_DEFINE_PLANE, "Defined Background Plane"},
          {W::ID_DEFINE_PARABOLA, "Defined Background Parabola"},
          {W::ID_DEFINE_X_OFFSET, "Defined Background X Offset"},
          {W::ID_DEFINE_X_SLOPE, "Defined Background X Slope"},
          {W::ID_DEFINE_Y_OFFSET, "Defined Background Y Offset"},
          {W::ID_DEFINE_Y_SLOPE, "Defined Background Y Slope"},
          {W::ID_DEFINE_ZERO, "Defined Background Zero"},
          {0, nullptr},
          {W::ID_MASK_IMAGE, "Mas&k Image"}}},
        {"&Display",
         {{W::ID_IMAGE_MANIP_BAR, "Image &Manipulation Bar"},
          {W::ID_3D_SETTINGS, "3-D &Settings..."},
          {W::ID_INTERACTIVE_3D, "&Interactive 3-D"},
          {W::ID_LIGHT_SHADING, "Interactive &Light Shading"},
          {0, nullptr},
          {W::ID_SET_DEFAULT_SIZE, "Set As &Default Size"}}},
        {"&Analysis",
         {{W::ID_NEW_3D_VIEW, "New &3-D View"},
          {W::ID_CHART_PLOT, "&Chart Plot"},
          {W::ID_NEW_PLOT, "New &Plot"},
          {W::ID_DUAL_3D, "3-D &Dual"},
          {0, nullptr},
          {W::ID_HISTOGRAM, "&Histogram"},
          {W::ID_HISTOGRAM_2D, "&2-D Histogram"},
          {W::ID_STATISTICS, "S&tatistics"},
          {W::ID_X_AVERAGE, "&X Average"},
          {W::ID_Y_AVERAGE, "&Y Average"},
          {W::ID_FFT_2D, "2-D &FFT"},
          {W::ID_SLOPE_X, "X S&lope"},
          {W::ID_SLOPE_Y, "Y Sl&ope"},
          {W::ID_GRADIENT, "&Gradient"},
          {W::ID_CORRELATE, "Auto-&Correlation"},
          {W::ID_FOURIER_VIEW, "&Fourier View"},
          {0, nullptr},
          {W::ID_SUM, "&Sum"},
          {W::ID_DIFFERENCE, "&Difference"},
          {W::ID_DUAL_MASK, "Dual &Mask"}}},
    };
    return menus;
}

std::wstring MenuText(UINT id)
{
    return CLoadString(id).GetResourceString();
}

// The export format of a command, its file filter and extension; format 0 is the Sun raster.
struct SExport {
    // The command is the key that ExportOf searches for, so it must occur only once in the table.
    UINT command;
    int format;
    const wchar_t* filter;
    const wchar_t* extension;
};

constexpr SExport kExports[] = {
    {C3DViewMDIChildWnd::ID_EXPORT_BMP, CExportImage::kFormatBmp, L"Bitmap (*.bmp)|*.bmp||", L"*.bmp"},
    {C3DViewMDIChildWnd::ID_EXPORT_TIFF, CExportImage::kFormatTiff, L"TIFF (*.tif)|*.tif||", L"*.tif"},
    {C3DViewMDIChildWnd::ID_EXPORT_EPS, CExportImage::kFormatGreyEps, L"EPS (*.eps)|*.eps||", L"*.eps"},
    {C3DViewMDIChildWnd::ID_EXPORT_COLOR_EPS, CExportImage::kFormatColorEps, L"Colour EPS (*.eps)|*.eps||", L"*.eps"},
    {C3DViewMDIChildWnd::ID_EXPORT_SUN_RASTER, 0, L"Sun raster (*.ras)|*.ras||", L"*.ras"},
    {C3DViewMDIChildWnd::ID_EXPORT_PCX, CExportImage::kFormatPcx, L"PCX (*.pcx)|*.pcx||", L"*.pcx"},
};

// Gives nullptr for an id that is no export command; both callers test for it before using the
// entry.
const SExport* ExportOf(UINT command)
{
    for (const SExport& entry : kExports)
        if (entry.command == command)
            return &entry;
    return nullptr;
}

}  // namespace view_3d_menu

using namespace view_3d_menu;

QAction* C3DViewMDIChildWnd::MakeAction(UINT id, const char* text)
{
    // The action captures this window and sends its id through OnCommand, so the menu and direct
    // callers run the same code. The map keeps one action per id: a second menu entry with the
    // same id would replace the first there, and UpdateCommands would no longer reach the first.
    QAction* action = MakeCommandAction(m_pInnerWindow, id, text, [this](UINT command) { OnCommand(command); });
    m_actions[id] = action;
    return action;
}

void C3DViewMDIChildWnd::CreateMenu()
{
    AddCommandMenus(*m_pInnerWindow->menuBar(), Menus(), [this](UINT id, const char* text) { return MakeAction(id, text); },
                    [this] { UpdateCommands(); });
}

// Works out the state of each action afresh from the window's present state, so a command that
// changes a flag need not touch the menu itself.
void C3DViewMDIChildWnd::UpdateCommands()
{
    for (const auto& [id, action] : m_actions) {
        bool enabled = m_pPage != nullptr;
        // Having a page is the general condition. Save also needs unsaved changes and revert needs
        // raw data. For a processing command the answer of ProcessingCommandEnabled replaces the
        // page test; the condition there asks whether there is an answer at all, so an answer of
        // false still lands in that branch and disables the action.
        if (id == ID_SAVE)
            enabled = enabled && m_bDataChanged != FALSE;
        else if (id == ID_REVERT_TO_RAW)
            enabled = enabled && m_pPage->GetRawPage() != nullptr;
        else if (const std::optional<bool> processing = ProcessingCommandEnabled(id))
            enabled = *processing;
        action->setEnabled(enabled);
        const std::optional<bool> checked = CommandChecked(id);
        // Only commands with an on/off state become checkable, and this comes before setChecked
        // because an action that is not checkable shows no mark.
        action->setCheckable(checked.has_value());
        if (checked)
            action->setChecked(*checked);
    }
}

// An empty result means the command has no on/off state, which is different from false, a toggle
// that is off at present. A new toggle needs a case here as well as in OnCommand, or its menu
// entry shows no mark.
std::optional<bool> C3DViewMDIChildWnd::CommandChecked(UINT id) const
{
    switch (id) {
    case ID_INTERACTIVE_3D:
    case ID_INTERACTIVE_3D_2:
        return m_bInteractive3D != FALSE;
    case ID_IMAGE_MANIP_BAR:
    case ID_IMAGE_MANIP_BAR_2:
        return m_pManipBar != nullptr;
    case ID_LIGHT_SHADING:
    case ID_LIGHT_SHADING_2:
        return m_bLightShading != FALSE;
    default:
        return std::nullopt;
    }
}

QAction* C3DViewMDIChildWnd::GetAction(UINT id) const
{
    const auto found = m_actions.find(id);
    return found != m_actions.end() ? found->second : nullptr;
}

// Called by the menu actions and open to other callers, so the cases test for themselves what they
// need, such as a page, a picture or the main frame, and do not rely on the action being disabled.
// The result tells whether the command was carried out; for the modal ones, cancelling gives
// FALSE.
BOOL C3DViewMDIChildWnd::OnCommand(UINT id)
{
    switch (id) {
    case ID_INTERACTIVE_3D:
    case ID_INTERACTIVE_3D_2:
        SetInteractive3D(m_bInteractive3D != FALSE ? FALSE : TRUE);
        return TRUE;
    case ID_LIGHT_SHADING:
    case ID_LIGHT_SHADING_2:
        SetInteractiveLightShading(m_bLightShading != FALSE ? FALSE : TRUE);
        return TRUE;
    case ID_IMAGE_MANIP_BAR:
    case ID_IMAGE_MANIP_BAR_2:
        OnImageManipBar();
        return TRUE;
    case ID_3D_SETTINGS:
    case ID_3D_SETTINGS_2: {
        // The bar opens at its plot orientation.
        if (!m_pPage)
            return FALSE;
        // OnImageManipBar is a toggle, so it may be called only while the bar is closed; otherwise
        // asking for the settings would close it. The pointer is tested again afterwards because
        // the bar may not have opened.
        if (m_pManipBar == nullptr)
            OnImageManipBar();
        CImageManipulationSheet* sheet = m_pManipBar != nullptr ? m_pManipBar->GetSheet() : nullptr;
        if (sheet == nullptr || sheet->GetPlotOrientationPage() == nullptr)
            return FALSE;
        sheet->setCurrentWidget(sheet->GetPlotOrientationPage());
        return TRUE;
    }
    case ID_NEW_3D_VIEW:
        return m_pOrqFrame != nullptr ? m_pOrqFrame->OpenNew3DView(FALSE) : FALSE;
    case ID_CHART_PLOT:
        return m_pOrqFrame != nullptr ? m_pOrqFrame->OnDrawChartPlot() : FALSE;
    case ID_DUAL_3D:
        if (m_pOrqFrame == nullptr)
            return FALSE;
        m_pOrqFrame->StartOperation(COrqMDIFrameWnd::EOperation::Dual3D);
        return TRUE;
    case ID_SAVE:
        return FileSave();
    case ID_SAVE_AS:
        return FileSaveAs();
    case ID_PAGE_INFO:
        OnPageInfo();
        // OnPageInfo returns nothing and silently does nothing without a page, so the page test
        // gives the result here.
        return m_pPage != nullptr;
    case ID_VINTOR_PAGE_INFO:
        OnVintorPageInfo();
        return m_pPage != nullptr;
    case ID_COPY:
        if (m_picture.isNull())
            return FALSE;
        // The area widget is copied rather than m_picture, which takes in the labels and box or
        // the status lines drawn around the surface.
        QApplication::clipboard()->setImage(m_pArea->grab().toImage());
        return TRUE;
    case ID_CHANGE_PAGE:
        OnChangePage();
        return TRUE;
    case ID_REVERT_TO_RAW:
        return RevertToRaw();
    case ID_EXPORT_BMP:
    case ID_EXPORT_TIFF:
    case ID_EXPORT_EPS:
    case ID_EXPORT_COLOR_EPS:
    case ID_EXPORT_SUN_RASTER:
    case ID_EXPORT_PCX: {
        const SExport* entry = ExportOf(id);
        // Tested before the dialog opens, so the user is not asked for a file name when there is
        // nothing to write. ExportPicture tests again because it can be called without this
        // dialog.
        if (m_picture.isNull() || entry == nullptr)
            return FALSE;
        CKyvFileDialog dialog(FALSE, entry->extension, L"", OFN_OVERWRITEPROMPT, entry->filter, this);
        if (GetUserDialogs().DoModal(dialog) != IDOK || dialog.GetPathName().empty())
            return FALSE;
        return ExportPicture(id, std::filesystem::path(dialog.GetPathName()));
    }
    // The smaller side is kept, since the size stands for a square: an area of 420 by 400 stores
    // 400.
    case ID_SET_DEFAULT_SIZE:
        CAppPrefPersistence::GetInstance().GetOrqFramePref().m_ImageWndPref.m_nDefViewSize =
            std::min(m_pArea->width(), m_pArea->height());
        return TRUE;
    default:
        // Ids not handled above are offered to the processing commands, which answer FALSE for an
        // id that is not theirs.
        return OnProcessingCommand(id);
    }
}

// Opens the bar or, when it is open, closes it. The bar's pages get pointers back to this window
// here, and CloseImageManipDlgs must take back each of them before the bar goes.
void C3DViewMDIChildWnd::OnImageManipBar()
{
    if (m_pManipBar != nullptr) {
        CloseImageManipDlgs();
        return;
    }
    if (!m_pPage)
        return;
    auto* bar = new CImageManipControlBar(CImageManipulationSheet::k3DPlot, m_pInnerWindow);
    bar->setWindowTitle(QStringLiteral("Image Manipulation Bar"));
    CImageManipulationSheet* sheet = bar->GetSheet();
    sheet->SetContrast(m_sContrast);
    sheet->SetImageWnd(this);
    if (CPlotOrientationPage* orientation = sheet->GetPlotOrientationPage())
        orientation->Set3DWindow(this);
    m_pManipBar = bar;
    if (CColorMappingPage* mapping = sheet->GetColorMappingPage()) {
        // Used only when the page carries no colour list of its own: one entry with the window's
        // present colour scale over the whole range from 0 to 1. A page with a list passes that
        // list on unchanged.
        SColorInfo info;
        info.sHSVStart = m_hsvStart;
        info.sHSVEnd = m_hsvEnd;
        info.nDirection = m_nColorDirection;
        info.nColors = m_nColorCount;
        info.fLowerBound = 0.0f;
        info.fUpperBound = 1.0f;
        const std::vector<SColorInfo>* list = m_pPage->GetClrInfoList();
        mapping->SetClutParams(list != nullptr && !list->empty() ? *list : std::vector<SColorInfo>{info});
        std::wstring units;
        m_pPage->GetZUnits(units);
        mapping->SetPhysUnits(units);
        mapping->OnInitDialog();
    }
    // This works on the open bar, so it has to follow the assignment of m_pManipBar above.
    RefreshBarHistogram();
    // The minimum width fixed here is also the amount the window grows by below and shrinks by in
    // CloseImageManipDlgs, so it should not change while the bar is open.
    bar->setMinimumWidth(std::max(CImageManipControlBar::kDefaultSize.width(), bar->minimumSizeHint().width()));
    m_pInnerWindow->addDockWidget(Qt::RightDockWidgetArea, bar);
    bar->show();
    // The window grows by the bar; the picture area keeps its size.
    const QSize area = m_pArea->size();
    // While this is set, resizeEvent leaves the size alone and does not force the square on the
    // window that is being widened.
    m_bSizing = true;
    // Tall enough for the whole bar under the menu.
    const int around = height() - m_pInnerWindow->height() + m_pInnerWindow->menuBar()->sizeHint().height() + 8;
    const int tall = std::max(height(), CImageManipControlBar::kDefaultSize.height() + around);
    resize(width() + bar->minimumWidth(), tall);
    // Activating the layout makes the area's width current at once instead of at the next event.
    // If the area was 400 wide and is now 394, the window grows by another 6. Two passes bound the
    // correction, so a layout that never gives the width cannot loop for ever.
    for (int pass = 0; pass < 2; ++pass) {
        if (QLayout* layout = m_pInnerWindow->layout())
            layout->activate();
        const int missing = area.width() - m_pArea->width();
        if (missing <= 0)
            break;
        resize(size() + QSize(missing, 0));
    }
    m_bSizing = false;
}

int C3DViewMDIChildWnd::CloseImageManipDlgs()
{
    if (m_pManipBar == nullptr)
        return 0;
    CImageManipControlBar* bar = m_pManipBar.data();
    // The pointer is cleared first, so from here on the view counts its bar as closed, whatever
    // the calls below lead to. The local pointer carries on with the teardown.
    m_pManipBar.clear();
    bar->GetSheet()->SetImageWnd(nullptr);
    bar->GetSheet()->GetColorMappingPage()->SetPage(nullptr, 0, RECT{});
    if (CPlotOrientationPage* orientation = bar->GetSheet()->GetPlotOrientationPage())
        orientation->Set3DWindow(nullptr);
    m_pInnerWindow->removeDockWidget(bar);
    bar->hide();
    // Deletion waits for the event loop, which is why the bar's minimum width can still be read
    // below and why a command coming from the bar itself can close it.
    bar->deleteLater();
    m_bSizing = true;
    // Only the width is given back; a height gained when the bar opened stays.
    resize(size() - QSize(bar->minimumWidth(), 0));
    m_bSizing = false;
    return 1;
}

// The pixels come from a grab of the area widget, so the widget must be laid out at the size
// wanted in the file.
BOOL C3DViewMDIChildWnd::ExportPicture(UINT command, const std::filesystem::path& path)
{
    const SExport* entry = ExportOf(command);
    if (entry == nullptr || m_picture.isNull())
        return FALSE;
    // As the user sees it, in the picture's colours.
    const QImage shown = m_pArea->grab().toImage().convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
    CExportImage exporter;
    // The Sun raster has format 0 and does not go through Export: its header and bits are built
    // from the image first and then written by WriteSunRasterFile.
    if (entry->format != 0)
        return exporter.Export(entry->format, shown, path) != 0 ? TRUE : FALSE;
    const std::unique_ptr<BITMAPINFO> info = CExportImage::CreateBitmapInfoStruct(shown);
    if (!info)
        return FALSE;
    const std::vector<uint8_t> bits = CExportImage::GetBitmapBits(shown, *info);
    return CExportImage::WriteSunRasterFile(bits, *info, path) != 0 ? TRUE : FALSE;
}

BOOL C3DViewMDIChildWnd::FileSave()
{
    // An unchanged page counts as not saved, so FALSE does not by itself mean that writing failed.
    // The same holds for a page without a path, which can be saved only through FileSaveAs.
    if (!m_pPage || m_bDataChanged == FALSE)
        return FALSE;
    std::wstring path;
    m_pPage->GetPath(path);
    if (path.empty())
        return FALSE;
    BOOL saved = FALSE;
    // A version 5 page goes through SaveInNewFormat, which reports the path it wrote to, and the
    // main frame is then told of that file. A page of another version replaces its old self within
    // its own file. The message carries a pointer into the local newPath, so the receiver must
    // copy the text if it wants to keep it.
    if (m_pPage->GetVersion() == 5) {
        std::wstring newPath;
        saved = SaveInNewFormat(m_pPage.get(), path, newPath, TRUE);
        if (saved != FALSE && m_pOrqFrame != nullptr)
            SendPrivateMessage(m_pOrqFrame, COrqMDIFrameWnd::WM_PAGE_SAVED_TO_NEW_FILE, reinterpret_cast<WPARAM>(newPath.c_str()), 0);
    } else {
        CKyvFileProcessor processor;
        saved = processor.ReplacePageInFile(path.c_str(), m_pPage.get()) != 0 ? TRUE : FALSE;
    }
    // After a failed save both flags stay set, so Save remains enabled and can be tried again.
    if (saved != FALSE) {
        m_bDataChanged = FALSE;
        m_bModified = FALSE;
    }
    return saved;
}

void C3DViewMDIChildWnd::OnChangePage()
{
    if (!m_pPage)
        return;
    std::wstring path;
    m_pPage->GetPath(path);
    // Changing the page needs a page that matches its file: one without a path, or with unsaved
    // changes, is refused with a message. Saving clears m_bDataChanged and so lifts the refusal.
    if (path.empty() || m_bDataChanged != FALSE) {
        GetUserDialogs().MessageBox(this, MenuText(IDS_NOT_SAVED), L"Error", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    if (static_cast<int>(m_pPage->GetPageDataType()) == 1) {
        GetUserDialogs().MessageBox(this, MenuText(IDS_NOT_AN_IMAGE), L"Error", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // The image window's limits and digits.
    constexpr float kLimit = 1e32f;
    constexpr int kDigits = 5;
    CChangeImagePageDlg dialog(*this, -kLimit, kLimit, kDigits, this);
    dialog.DoModal();
}

// ---- the square area ----

QSize C3DViewMDIChildWnd::OnSizing(QSize proposed, QSize previous, bool control) const
{
    // Positive when the window grows and negative when it shrinks; the tests below use the
    // absolute value, so both directions follow the same rule.
    const QSize change = proposed - previous;
    // Both changes must be within 20 pixels: with Ctrl held, a change of 20 by 15 is left as it
    // is, while 21 by 0 is made square.
    if (control && std::abs(change.width()) <= 20 && std::abs(change.height()) <= 20)
        return proposed;
    // The extra size starts as -1 by -1, which Qt counts as invalid. Until it has been measured,
    // the area cannot be derived from the window size, so the proposal stands.
    if (!m_sizeExtra.isValid())
        return proposed;
    const QSize extra = m_sizeExtra;
    const QSize area = proposed - extra;
    // Dragging one side makes that side the square's; dragging both, the larger change counts.
    const bool byWidth = std::abs(change.width()) >= std::abs(change.height());
    int side = byWidth ? area.width() : area.height();
    // An area dragged down to 100 comes back as 150, so the window cannot be dragged smaller than
    // that square.
    side = std::max(side, kMinSide);
    return QSize(side, side) + extra;
}

void C3DViewMDIChildWnd::mousePressEvent(QMouseEvent* event)
{
    // Set before the base class handles the press, so a resize that starts from it is already seen
    // as the user's. A press of another button clears the flag.
    m_bFrameDrag = event->button() == Qt::LeftButton;
    COrvaneImageMDIChildWnd::mousePressEvent(event);
}

void C3DViewMDIChildWnd::mouseReleaseEvent(QMouseEvent* event)
{
    m_bFrameDrag = false;
    COrvaneImageMDIChildWnd::mouseReleaseEvent(event);
}

void C3DViewMDIChildWnd::resizeEvent(QResizeEvent* event)
{
    COrvaneImageMDIChildWnd::resizeEvent(event);
    // Only the user's dragging of the frame.
    if (m_bSizing || !m_bFrameDrag || isMaximized() || !event->oldSize().isValid())
        return;
    const bool control = (QGuiApplication::keyboardModifiers() & Qt::ControlModifier) != 0;
    const QSize wanted = OnSizing(event->size(), event->oldSize(), control);
    if (wanted != event->size()) {
        // The resize below can bring resizeEvent back at once; the flag makes that inner call
        // return early, so the corrected size is not judged again as a new drag.
        m_bSizing = true;
        resize(wanted);
        m_bSizing = false;
    }
}

BOOL C3DViewMDIChildWnd::RevertToRaw()
{
    if (!m_pPage || m_pPage->GetRawPage() == nullptr)
        return FALSE;
    // The raw page is reached through the page that is about to be replaced, so it is copied while
    // that page still exists.
    std::unique_ptr<CKyvPage> raw(m_pPage->GetRawPage()->GetCopy(CKyvPage::kCopySameIdentity));
    if (!raw)
        return FALSE;
    // The present colours are read before the display is set up again and handed back to it, so
    // the reverted page keeps the look of the view.
    SOrqDisplayColors colors;
    GetDisplayColors(colors);
    // The colour page is moved out of the member and passed back in. With FALSE for copying,
    // IntializeDisplay takes both pages over instead of duplicating them.
    std::unique_ptr<CKyvPage> colorPage = std::move(m_pColorPage);
    const BOOL done = IntializeDisplay(std::move(raw), std::move(colorPage), colors, m_rcRegion, FALSE);
    // The page no longer matches its file after the revert: Save becomes available, and
    // OnChangePage refuses until the page is saved.
    m_bDataChanged = TRUE;
    return done;
}
