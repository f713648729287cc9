/*
 * Supplies the fixed sequences of an MDI main frame and leaves the variable parts to virtuals
 * whose base versions report failure or do nothing: the session's name and contents, the status
 * bar, the page to print. Commands arrive from a menu or through OnCommand and meet in the same
 * QAction objects, which carry their command id as data. Saving runs from preview to name to write
 * to clean-up, and the preview stays in m_previewBitmap for WritePreviewImageData. Printing and
 * PartialStretchBlt share one progress window, so a page drawn in tiles can step it and be
 * cancelled through it. The constructor registers the event listeners and the destructor takes
 * them off again through OnDestroy.
 */
#include "orvane/frames/KyvMDIFrameWnd.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <QAction>
#include <QBuffer>
#include <QCloseEvent>
#include <QMdiArea>
#include <QMenu>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QStatusBar>

#include "orvane/controls/CustomStatusBar.h"
#include "orvane/controls/OpenSessionDialog.h"
#include "orvane/foundation/OrvaneGlobal.h"
#include "orvane/foundation/UserDialogs.h"
#include "orvane/frames/CurveAttributeService.h"
#include "ovik/Base64Coder.h"
#include "ovik/TXmlWriter.h"
#include "platform/Files.h"
#include "qmvfileformat/LoadString.h"
#include "zam/TBitmap.h"
#include "zam/TGraphics.h"

namespace orvane_mdi_frame {

namespace fs = std::filesystem;

// The hook lives in a function-local static, so it is made on first use and shared by every frame.
// It starts empty, which StretchTile reads as no hook.
std::function<bool(const CKyvMDIFrameWnd::SStretchTile&)>& StretchTileHook()
{
    static std::function<bool(const CKyvMDIFrameWnd::SStretchTile&)> hook;
    return hook;
}

// The three combining operations work bit by bit on source and destination. SRCCOPY has no case of
// its own: it and unknown codes take the default, which overwrites the destination, alpha
// included, instead of blending.
QPainter::CompositionMode CompositionFor(DWORD rop)
{
    switch (rop) {
    case CKyvMDIFrameWnd::SRCPAINT: return QPainter::RasterOp_SourceOrDestination;
    case CKyvMDIFrameWnd::SRCAND: return QPainter::RasterOp_SourceAndDestination;
    case CKyvMDIFrameWnd::SRCINVERT: return QPainter::RasterOp_SourceXorDestination;
    default: return QPainter::CompositionMode_Source;
    }
}

bool Exists(const fs::path& path)
{
    // symlink_status does not follow links, so a link whose target is gone still counts as present
    // and SaveSessionFile will not take it for something it created. The error code keeps a
    // failing query from throwing; such a path reads as absent.
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

QAction* MakeAction(QWidget* frame, UINT id, const char* text, bool checkable)
{
    auto* action = new QAction(QString::fromUtf8(text), frame);
    // UpdateCommandUI finds its handler by this id, so an action without it would never be
    // updated. The frame is the action's parent and deletes it.
    action->setData(id);
    action->setCheckable(checkable);
    frame->addAction(action);
    return action;
}

}  // namespace orvane_mdi_frame

void CKyvMDIFrameWnd::SetStretchTileHookForTesting(std::function<bool(const SStretchTile&)> hook)
{
    orvane_mdi_frame::StretchTileHook() = std::move(hook);
}

CKyvMDIFrameWnd::CKyvMDIFrameWnd(QWidget* parent) : QMainWindow(parent), CTWin(this)
{
    m_pMDIArea = new QMdiArea(this);
    setCentralWidget(m_pMDIArea);
    AttachWidget(this, m_pMDIArea);

    m_pMainStatusBarAction = orvane_mdi_frame::MakeAction(this, ID_VIEW_MAIN_STATUS_BAR, "&Status Bar", true);
    m_pChildStatusBarAction = orvane_mdi_frame::MakeAction(this, ID_VIEW_CHILD_STATUS_BAR, "&Child Status Bar", true);
    m_pPrintAction = orvane_mdi_frame::MakeAction(this, ID_FILE_PRINT, "&Print...", false);
    QObject::connect(m_pMainStatusBarAction, &QAction::triggered, this, [this] { OnViewMainStatusBar(); });
    QObject::connect(m_pPrintAction, &QAction::triggered, this, [this] { OnFilePrint(); });

    // Listening starts last, once the MDI area and the actions that OnCommand may reach are in
    // place.
    ConnectListner();
}

// Clean-up runs here while the members still exist. The destructor also has to stay in this file:
// the header only forward-declares the sheet's type, and unique_ptr needs the full type to delete
// it.
CKyvMDIFrameWnd::~CKyvMDIFrameWnd()
{
    OnDestroy();
}

// The 0 counts as failure, so SaveSessionFile goes on to its clean-up unless a derived frame
// overrides this and returns nonzero.
int CKyvMDIFrameWnd::WriteSessionFile(const std::wstring&, int, int, int)
{
    return 0;
}

void CKyvMDIFrameWnd::SaveSessionFile(int argument)
{
    // The picture is stored before the write because WritePreviewImageData only puts out what
    // m_previewBitmap already holds. Cancelling the name afterwards still leaves the new picture
    // in place.
    m_previewBitmap = CreatePreviewBitmap();
    std::wstring path;
    int folderFlag = 1;
    if (!GetSessionSaveFileName(path, folderFlag))
        return;
    // Only the last path component is examined: "run1" becomes "run1.xms", while "run.1" already
    // has the extension ".1" and stays as it is.
    if (!path.empty() && !platform::FromStoredPath(path).filename().has_extension())
        path += L".xms";

    // What was there before decides what a failed write may remove.
    const std::filesystem::path file = platform::FromStoredPath(path);
    // Both answers must be taken before WriteSessionFile, which may create the file and its
    // folder.
    const bool fileExisted = orvane_mdi_frame::Exists(file);
    // A bare file name has no parent path. Treating that as an existing folder steers the clean-up
    // to the file alone.
    const bool folderExisted = file.parent_path().empty() || orvane_mdi_frame::Exists(file.parent_path());
    if (WriteSessionFile(path, 1, folderFlag, argument) != 0)
        return;
    // A session folder that was not there before goes as a whole. In a folder that was there, only
    // a new file is deleted; if the file existed too, nothing is removed, so a failed overwrite
    // does not delete the earlier session file.
    if (folderFlag != 0 && !folderExisted)
        DeleteSession(path, folderFlag);
    else if (!fileExisted)
        DeleteSession(path, 0);
}

void CKyvMDIFrameWnd::OpenSessionFile()
{
    COpenSessionDialog dialog(this);
    if (dialog.DoModal() != IDOK)
        return;
    const std::wstring path = dialog.GetPathName();
    if (!path.empty())
        ReadSessionFile(path);
}

int CKyvMDIFrameWnd::ReadSessionFile(const std::wstring&)
{
    return 0;
}

// FALSE makes SaveSessionFile stop before anything is written or removed, so saving has no effect
// until a derived frame supplies a name.
BOOL CKyvMDIFrameWnd::GetSessionSaveFileName(std::wstring&, int&)
{
    return FALSE;
}

// File system errors go into an error code that is not looked at, so a file or folder that is
// missing or cannot be removed causes no exception and no report.
void CKyvMDIFrameWnd::DeleteSession(const std::wstring& path, int folderFlag)
{
    const std::filesystem::path file = platform::FromStoredPath(path);
    std::error_code error;
    if (folderFlag == 0) {
        std::filesystem::remove(file, error);
        return;
    }
    // For a bare file name this is empty, and the function leaves without touching any directory.
    const std::filesystem::path folder = file.parent_path();
    if (folder.empty())
        return;
    // Emptying comes first because remove deletes a directory only when nothing is left in it.
    EmptyDirectory(folder);
    std::filesystem::remove(folder, error);
}

// Callers have to expect null: the status bar command, its update handler and SetMessageText all
// test for it.
QStatusBar* CKyvMDIFrameWnd::GetStatusbar()
{
    return nullptr;
}

BOOL CKyvMDIFrameWnd::GetEnablePrintPreview()
{
    return TRUE;
}

int CKyvMDIFrameWnd::PrintPage(QPainter&)
{
    return 0;
}

void CKyvMDIFrameWnd::ConnectListner()
{
    AddListener(CWindowEvent::COMMAND, this, TRUE, FALSE);
    AddListener(CMutationEvent::DOMDataModified, this, TRUE, FALSE);
    AddListener(CMutationEvent::DOMDataModified, this, FALSE, FALSE);
}

// Repeats the three registrations of ConnectListner with the same arguments, phase flag included.
// A change to one list needs the same change in the other.
void CKyvMDIFrameWnd::RemoveListner()
{
    RemoveListener(CWindowEvent::COMMAND, this, TRUE, FALSE);
    RemoveListener(CMutationEvent::DOMDataModified, this, TRUE, FALSE);
    RemoveListener(CMutationEvent::DOMDataModified, this, FALSE, FALSE);
}

void CKyvMDIFrameWnd::OnDestroy()
{
    // This closes the sheet's window only; the sheet object stays owned by m_pCurveAttribSheet
    // until the frame's members are destroyed.
    if (m_pCurveAttribSheet != nullptr)
        m_pCurveAttribSheet->DestroyWindow();
    RemoveListner();
}

intptr_t CKyvMDIFrameWnd::OnNotify(const NMHDR&, void*)
{
    return 0;
}

// Triggering the action runs the same handler as choosing it from a menu. Unknown ids and disabled
// commands are dropped silently.
void CKyvMDIFrameWnd::OnCommand(UINT id, UINT, CWnd*)
{
    if (QAction* action = GetCommandAction(id); action != nullptr && action->isEnabled())
        action->trigger();
}

void CKyvMDIFrameWnd::WritePreviewImageData(CTXmlWriter& writer)
{
    if (m_previewBitmap.isNull())
        return;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The bytes must begin with "BM", the signature of a BMP file, before they are used. This and
    // the later check on the text come ahead of the Tag call, so a failure leaves no empty element
    // in the output.
    if (!buffer.open(QIODevice::WriteOnly) || !m_previewBitmap.save(&buffer, "BMP") || !bytes.startsWith("BM"))
        return;
    Base64Coder coder;
    coder.Encode(reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<unsigned long>(bytes.size()));
    unsigned char* text = nullptr;
    unsigned long length = 0;
    coder.GetEncodeBuffer(text, length);
    if (text == nullptr)
        return;
    writer.Tag(L"SESSIONPREVIEWIMAGE");
    writer.PutAnsiString(reinterpret_cast<const char*>(text), static_cast<int>(length));
    writer.EndTag();
}

QImage CKyvMDIFrameWnd::CreatePreviewBitmap()
{
    const QImage grab = m_pMDIArea->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (grab.isNull())
        return grab;
    // The larger of the two ratios wins, so both sides fit the box. A grab of 1000 × 900 gives 5
    // and 10; dividing by 10 makes a picture of 100 × 90. A grab smaller than the box gets a scale
    // below 1 and is enlarged.
    const float scale = std::max(static_cast<float>(grab.width()) / static_cast<float>(kPreviewWidth),
                                 static_cast<float>(grab.height()) / static_cast<float>(kPreviewHeight));
    const int width = static_cast<int>(static_cast<float>(grab.width()) / scale);
    const int height = static_cast<int>(static_cast<float>(grab.height()) / scale);
    CTBitmap::Ptr preview = CTBitmap::Create(width, height, Gdiplus::PixelFormat32bppRGB);
    if (preview == nullptr || preview->isNull())
        return grab;
    preview->fill(Qt::black);
    {
        // The graphics object has a block of its own so that painting has ended before the bitmap
        // is converted below.
        CTGraphics graphics(preview.get());
        if (!graphics.isActive())
            return grab;
        graphics.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        graphics.drawImage(QRect(0, 0, width, height), grab);
    }
    return preview->convertToFormat(QImage::Format_RGB32);
}

int CKyvMDIFrameWnd::DoDlgModal(QDialog* dialog)
{
    if (dialog == nullptr)
        return -1;
    m_pDlgInProgress = dialog;
    const int result = GetUserDialogs().DoModal(*dialog);
    // The dialog belongs to the caller and may be a local, as in OnFilePrint, so the pointer must
    // not outlive this call.
    m_pDlgInProgress = nullptr;
    return result;
}

ICurveAttributeService* CKyvMDIFrameWnd::CurveSheet()
{
    // When the creator yields nothing the member stays null, and the next call tries again.
    if (m_pCurveAttribSheet == nullptr)
        m_pCurveAttribSheet = CreateCurveAttributeService();
    return m_pCurveAttribSheet.get();
}

void CKyvMDIFrameWnd::OpenCurveAttributeDialog(CGraphWnd* graph, CGraphCurveChildDlg* curveDlg, int curveIndex, int axis)
{
    if (ICurveAttributeService* sheet = CurveSheet())
        sheet->Open(this, graph, curveDlg, curveIndex, axis);
}

// Unlike opening, this and the start index update never create the sheet: with none made yet there
// is nothing showing that could be out of date.
void CKyvMDIFrameWnd::ResetCurveAttributeDialog(CGraphWnd* graph, CGraphCurveChildDlg* curveDlg, int curveIndex, int axis)
{
    if (m_pCurveAttribSheet != nullptr)
        m_pCurveAttribSheet->Reset(graph, curveDlg, curveIndex, axis);
}

void CKyvMDIFrameWnd::UpdateDisplayedCurveStartIndex()
{
    if (m_pCurveAttribSheet != nullptr && m_pCurveAttribSheet->GetWindow() != nullptr)
        m_pCurveAttribSheet->UpdateControls();
}

QAction* CKyvMDIFrameWnd::GetCommandAction(UINT id) const
{
    switch (id) {
    case ID_VIEW_MAIN_STATUS_BAR: return m_pMainStatusBarAction;
    case ID_VIEW_CHILD_STATUS_BAR: return m_pChildStatusBarAction;
    case ID_FILE_PRINT: return m_pPrintAction;
    default: return nullptr;
    }
}

void CKyvMDIFrameWnd::ConnectCommandUpdates(QMenu* menu)
{
    if (menu == nullptr)
        return;
    // Passing the frame as context ends the connection when the frame is destroyed. Only the
    // menu's own entries are visited, so each submenu needs a call of its own. Separators and
    // foreign actions reach UpdateCommandUI too and fall into its default case.
    QObject::connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        for (QAction* action : menu->actions())
            UpdateCommandUI(*action);
    });
}

void CKyvMDIFrameWnd::UpdateCommandUI(QAction& action)
{
    switch (action.data().toUInt()) {
    case ID_VIEW_MAIN_STATUS_BAR: OnUpdateViewMainStatusBar(action); break;
    case ID_VIEW_CHILD_STATUS_BAR: OnUpdateViewChhildStatusBar(action); break;
    default: break;
    }
}

void CKyvMDIFrameWnd::OnViewMainStatusBar()
{
    if (QStatusBar* bar = GetStatusbar())
        bar->setHidden(!bar->isHidden());
    // Triggering a checkable action flips its check mark by itself. Setting it again from the
    // bar's real state keeps the two together, and clears the mark when there is no bar.
    OnUpdateViewMainStatusBar(*m_pMainStatusBarAction);
}

void CKyvMDIFrameWnd::OnUpdateViewMainStatusBar(QAction& action)
{
    const QStatusBar* bar = GetStatusbar();
    // isHidden tells whether the bar itself was hidden. isVisible would also be false while the
    // frame is not on screen, and the mark would be wrong then.
    action.setChecked(bar != nullptr && !bar->isHidden());
}

// After an update the command is always disabled and unchecked, so OnCommand ignores its id as
// well.
void CKyvMDIFrameWnd::OnUpdateViewChhildStatusBar(QAction& action)
{
    action.setEnabled(false);
    action.setChecked(false);
}

void CKyvMDIFrameWnd::OnFilePrint()
{
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    // PrintPage draws one page, so the choices of a selection, a page range or a file are taken
    // out of the dialog.
    dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    if (DoDlgModal(&dialog) != IDOK)
        return;
    // The name is set before painting begins, since that is when the document starts.
    const std::wstring name = CLoadString(IDS_APPLICATION_TITLE).GetResourceString();
    printer.setDocName(QString::fromStdWString(name));
    // Beginning to paint starts the document and its page; a printer that cannot start ends here.
    QPainter painter;
    if (!painter.begin(&printer))
        return;
    m_progressWnd.Create(this, name.c_str());
    m_progressWnd.SetText(L"Please wait while the page is printed...");
    ShowProgressWnd(TRUE);
    PrintPage(painter);
    // The error state is looked at before painter.end, so a failed job is aborted before it would
    // be finished normally. The progress window is closed in either case.
    if (printer.printerState() == QPrinter::Error)
        printer.abort();
    painter.end();
    CloseProgressWnd();
}

BOOL CKyvMDIFrameWnd::ShowProgressWnd(int modal)
{
    if (!m_progressWnd.ShowProgressWnd(this, modal != 0 ? TRUE : FALSE, TRUE))
        return FALSE;
    m_progressWnd.Show();
    return TRUE;
}

void CKyvMDIFrameWnd::CloseProgressWnd()
{
    m_progressWnd.CloseWindow();
}

bool CKyvMDIFrameWnd::StretchTile(QPainter* dest, const QRect& destRect, const QImage& source, const QRectF& sourceRect,
                                  DWORD rop, BOOL useMemory, int index)
{
    if (dest == nullptr || !dest->isActive() || destRect.isEmpty())
        return false;
    // The hook runs after the argument checks and before any drawing, so a refused tile leaves the
    // destination untouched.
    if (const auto& hook = orvane_mdi_frame::StretchTileHook()) {
        SStretchTile tile;
        tile.nIndex = index;
        tile.rcDest = destRect;
        tile.rcSource = sourceRect.toRect();
        if (!hook(tile))
            return false;
    }
    QImage picture;
    if (useMemory) {
        picture = QImage(destRect.size(), QImage::Format_ARGB32);
        if (picture.isNull())
            return false;
        QPainter memory(&picture);
        if (!memory.isActive())
            return false;
        // A new QImage holds undefined pixels. Source mode overwrites them, where the default mode
        // would blend translucent parts of the picture with them. The painter ends with this
        // block, before the picture is drawn.
        memory.setCompositionMode(QPainter::CompositionMode_Source);
        memory.drawImage(QRectF(picture.rect()), source, sourceRect);
    }
    // Save and restore keep the raster operation from leaking into what the caller draws next.
    dest->save();
    dest->setCompositionMode(orvane_mdi_frame::CompositionFor(rop));
    if (useMemory)
        dest->drawImage(destRect.topLeft(), picture);
    else
        dest->drawImage(QRectF(destRect), source, sourceRect);
    dest->restore();
    return true;
}

BOOL CKyvMDIFrameWnd::PartialStretchBlt(QPainter* dest, const QRect& destRect, const QImage& source,
                                        const QRect& sourceRect, DWORD rop, BOOL useMemory, BOOL progress)
{
    if (dest == nullptr || source.isNull() || destRect.isEmpty() || sourceRect.isEmpty())
        return FALSE;
    const double sx = static_cast<double>(destRect.width()) / sourceRect.width();
    const double sy = static_cast<double>(destRect.height()) / sourceRect.height();
    // Both directions must enlarge by more than 3 and both sides stay under 1024. For example, 200
    // × 150 into 900 × 700 gives 4.5 and about 4.67 and goes in one piece, without stepping the
    // progress window.
    if (sx > 3.0 && sy > 3.0 && destRect.width() < kMaxStretchTile && destRect.height() < kMaxStretchTile)
        return StretchTile(dest, destRect, source, sourceRect, rop, useMemory, 0) ? TRUE : FALSE;

    // Tiles are square in the destination, so the shorter side limits them as well. Stretching
    // 1500 × 1000 into 3000 × 2000 gives factors of 2, tiles of 1024 and source tiles of 512 ×
    // 512.
    const int tile = std::min({destRect.width(), kMaxStretchTile, destRect.height()});
    // A source tile of less than a pixel would draw nothing at all.
    const int sourceTileWidth = std::max(1, static_cast<int>(tile / sx));
    const int sourceTileHeight = std::max(1, static_cast<int>(tile / sy));
    // Rounding up adds a tile for the remainder: 3000 × 2000 in tiles of 1024 needs 3 columns and
    // 2 rows.
    const int columns = (destRect.width() + tile - 1) / tile;
    const int rows = (destRect.height() + tile - 1) / tile;
    if (progress)
        m_progressWnd.SetRange(0, rows * columns);
    BOOL result = TRUE;
    int index = 0;
    for (int column = 0; column < columns; ++column) {
        for (int row = 0; row < rows; ++row) {
            if (progress) {
                // Pumping messages lets a click on the cancel button arrive during the loop. Tiles
                // drawn before a cancel stay in the destination.
                if (!m_progressWnd.PeekAndPump() || m_progressWnd.IsCancelled())
                    return FALSE;
                m_progressWnd.StepIt();
            }
            // Clipping trims the last column and row. In the 3000 × 2000 example the last column
            // is 952 wide and its source tile is clipped to 476, so the factor of 2 holds.
            const QRect destTile =
                QRect(destRect.x() + column * tile, destRect.y() + row * tile, tile, tile).intersected(destRect);
            const QRect sourceTile = QRect(sourceRect.x() + column * sourceTileWidth, sourceRect.y() + row * sourceTileHeight,
                                           sourceTileWidth, sourceTileHeight)
                                         .intersected(sourceRect);
            // An empty source tile counts as a failure and, because it is tested first, uses up no
            // index.
            if (sourceTile.isEmpty() || !StretchTile(dest, destTile, source, sourceTile, rop, useMemory, index++)) {
                result = FALSE;
                break;   // the rest of this column; the next one is still tried
            }
        }
    }
    return result;
}

void CKyvMDIFrameWnd::SetMessageText(const std::wstring& text)
{
    QStatusBar* bar = GetStatusbar();
    if (bar == nullptr)
        return;
    // A custom bar without panes has no pane 0 to write to, so it gets the message the way an
    // ordinary status bar does.
    if (auto* custom = dynamic_cast<CCustomStatusBar*>(bar); custom != nullptr && custom->GetCount() > 0)
        custom->SetPaneText(0, text);
    else
        bar->showMessage(QString::fromStdWString(text));
}

void CKyvMDIFrameWnd::closeEvent(QCloseEvent* event)
{
    OnClose(event);
}

void CKyvMDIFrameWnd::OnClose(QCloseEvent* event)
{
    // Only the value 1 diverts the close. The event is ignored even when no close procedure is
    // set, so the frame stays open as long as the flag is 1.
    if (m_nPrintPreview == 1) {
        event->ignore();
        if (m_printPreviewClose) {
            // The call goes through a copy because the procedure may replace or clear
            // m_printPreviewClose, which would destroy the function while it is running.
            const std::function<void()> close = m_printPreviewClose;
            close();
        }
        return;
    }
    QMainWindow::closeEvent(event);
}
