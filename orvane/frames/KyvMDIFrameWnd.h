#pragma once
// The MDI main frame base of the display library (the offline analysis frame and the real-time
// graph frame derive from it): the root of its windows' event tree, the services its windows ask
// for (the curve-attribute sheet of the graphs, made through the registered creator, cross graphs,
// modal dialogs, print previews), session files with a preview picture, printing of one page
// with a progress window, banded stretching of large pictures and the main status bar's command.
// User-interface thread only.

#include <functional>
#include <memory>
#include <string>

#include <QImage>
// The progress window's controls, reached through its inline accessors.
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRect>

#include "orvane/controls/ProgressWnd.h"
#include "orvane/foundation/ChildNotify.h"
#include "orvane/foundation/EventNode.h"
#include "orvane/frames/FrameServices.h"
#include "platform/WinTypes.h"
#include "zam/TWin.h"

class CGraphCurveChildDlg;
class CGraphWnd;
class CKyvPage;
class CTXmlWriter;
class ICurveAttributeService;
class QAction;
class QDialog;
class QMdiArea;
class QMenu;
class QPainter;
class QStatusBar;

class CKyvMDIFrameWnd : public QMainWindow, public CTWin, public CEventNode, public IChildNotify, public IFrameServices {
public:
    // Command ids besides ID_FILE_PRINT.
    static constexpr UINT ID_VIEW_MAIN_STATUS_BAR = 44422;
    static constexpr UINT ID_VIEW_CHILD_STATUS_BAR = 44423;
    // The document name of printing.
    static constexpr UINT IDS_APPLICATION_TITLE = 57344;

    // Raster operations of PartialStretchBlt.
    static constexpr DWORD SRCCOPY = 0x00CC0020;
    static constexpr DWORD SRCPAINT = 0x00EE0086;
    static constexpr DWORD SRCAND = 0x008800C6;
    static constexpr DWORD SRCINVERT = 0x00660046;

    // The preview picture fits this box, its aspect kept.
    static constexpr int kPreviewWidth = 200;
    static constexpr int kPreviewHeight = 90;
    // Larger stretches go in square tiles of at most this side.
    static constexpr int kMaxStretchTile = 1024;

    // One tile of a banded stretch, as the test hook sees it.
    struct SStretchTile {
        int nIndex = 0;     // from 0, in drawing order
        QRect rcDest;       // clipped to the destination
        QRect rcSource;     // clipped to the source
    };
    // Called before each tile is drawn; false makes that tile fail. Null removes the hook.
    static void SetStretchTileHookForTesting(std::function<bool(const SStretchTile&)> hook);

    explicit CKyvMDIFrameWnd(QWidget* parent = nullptr);
    ~CKyvMDIFrameWnd() override;
    CKyvMDIFrameWnd(const CKyvMDIFrameWnd&) = delete;
    CKyvMDIFrameWnd& operator=(const CKyvMDIFrameWnd&) = delete;

    // Writes the session; 0 on failure. The base writes nothing.
    virtual int WriteSessionFile(const std::wstring& path, int flag, int folderFlag, int argument);
    // Makes the preview, asks for the name, appends ".xms" to a name without extension and
    // writes; a failed write removes only what this save created.
    virtual void SaveSessionFile(int argument);
    // Shows the session open dialog and reads the chosen file.
    virtual void OpenSessionFile();
    virtual int ReadSessionFile(const std::wstring& path);
    // The path to save to and whether the session gets a folder of its own (1 on entry).
    virtual BOOL GetSessionSaveFileName(std::wstring& path, int& folderFlag);
    // With folderFlag 0 deletes the file; else empties and removes the file's folder.
    virtual void DeleteSession(const std::wstring& path, int folderFlag);
    // The bar command 44422 shows and hides; the base has none.
    virtual QStatusBar* GetStatusbar();
    BOOL GetEnablePrintPreview() override;
    // Draws the page being printed; the base draws nothing and gives 0.
    virtual int PrintPage(QPainter& painter);

    QMainWindow* GetFrameWindow() override { return this; }
    // The MDI client: the frame's central widget.
    QMdiArea* GetMDIClient() const override { return m_pMDIArea; }

    // The frame hears COMMAND events raised below it and data changes raised below and at it.
    void ConnectListner();
    void RemoveListner();
    void OnDestroy();

    // Status-bar notifications of codes 0 and 1 from bars whose nearest answering window is the
    // frame; the base answers 0.
    intptr_t OnNotify(const NMHDR& header, void* record) override;
    // Runs the frame's command of that id, if it has one (for children and services alike).
    void OnCommand(UINT id, UINT code, CWnd* from) override;

    // Writes the preview as a BMP file image in Base64 as the element "SESSIONPREVIEWIMAGE";
    // nothing without a preview.
    void WritePreviewImageData(CTXmlWriter& writer);
    // The client area scaled to fit kPreviewWidth × kPreviewHeight; the unscaled grab when the
    // scaled picture cannot be made.
    QImage CreatePreviewBitmap();
    const QImage& GetPreviewBitmap() const { return m_previewBitmap; }

    // Runs the dialog through the dialogs in place while it is the dialog in progress; -1 for null.
    int DoDlgModal(QDialog* dialog) override;
    QDialog* GetDlgModalInProgress() const { return m_pDlgInProgress; }

    // Opens a graph of the Y page's lines against the X page's; the analysis frame does, the
    // base opens nothing and gives 0.
    int OpenCrossGraphWindow(CKyvPage* /*xPage*/, CKyvPage* /*yPage*/) override { return 0; }
    // The sheet is made on first use; without a registered creator there is none to open.
    void OpenCurveAttributeDialog(CGraphWnd* graph, CGraphCurveChildDlg* curveDlg, int curveIndex, int axis) override;
    void ResetCurveAttributeDialog(CGraphWnd* graph, CGraphCurveChildDlg* curveDlg, int curveIndex, int axis) override;
    void UpdateDisplayedCurveStartIndex() override;
    ICurveAttributeService* GetDlgCurveAttribute() const override { return m_pCurveAttribSheet.get(); }

    // The frame's command of that id (44422, 44423, 57607); null for others.
    QAction* GetCommandAction(UINT id) const;
    // The update handlers of a menu's commands run when the menu is about to show.
    void ConnectCommandUpdates(QMenu* menu);
    // Runs the update handler of the action's command, if the frame has one.
    void UpdateCommandUI(QAction& action);
    void OnViewMainStatusBar();
    void OnUpdateViewMainStatusBar(QAction& action);
    void OnUpdateViewChhildStatusBar(QAction& action);
    void OnFilePrint();

    // The progress window over the frame, with a cancel button; the argument is its modal flag.
    BOOL ShowProgressWnd(int modal = TRUE);
    void CloseProgressWnd();
    CProgressWnd& GetProgressWnd() { return m_progressWnd; }

    // Stretches the source rectangle of source into the destination rectangle of dest: in one
    // piece when enlarging more than 3 times into less than 1024 × 1024, else in square tiles,
    // column by column, through a memory picture per tile with useMemory. A failing tile ends its
    // column and makes the result 0; with progress the progress window steps and a cancel stops
    // before the next tile (result 0).
    BOOL PartialStretchBlt(QPainter* dest, const QRect& destRect, const QImage& source, const QRect& sourceRect,
                           DWORD rop, BOOL useMemory, BOOL progress);

    int GetPrintPreviewWnd() const override { return m_nPrintPreview; }
    void SetPrintPreviewWnd(int flag) override { m_nPrintPreview = flag; }
    // What ends a print preview hosted in the frame (set by the view that started it).
    void SetPrintPreviewCloseProc(std::function<void()> close) override { m_printPreviewClose = std::move(close); }
    // The frame's message: pane 0 of its status bar.
    void SetMessageText(const std::wstring& text) override;

protected:
    // While a print preview is shown, closing ends the preview and keeps the frame.
    void closeEvent(QCloseEvent* event) override;
    void OnClose(QCloseEvent* event);

private:
    // The sheet, made on first use; null without a creator.
    ICurveAttributeService* CurveSheet();
    // One stretch: straight, or through a memory picture with useMemory.
    static bool StretchTile(QPainter* dest, const QRect& destRect, const QImage& source, const QRectF& sourceRect,
                            DWORD rop, BOOL useMemory, int index);

    QMdiArea* m_pMDIArea = nullptr;                                // the central widget
    std::unique_ptr<ICurveAttributeService> m_pCurveAttribSheet;    // made on first use
    QImage m_previewBitmap;                                        // made before a session is saved
    int m_nPrintPreview = 0;
    QDialog* m_pDlgInProgress = nullptr;                           // the modal dialog in progress
    CProgressWnd m_progressWnd;
    std::function<void()> m_printPreviewClose;
    QAction* m_pMainStatusBarAction = nullptr;                     // children of the frame
    QAction* m_pChildStatusBarAction = nullptr;
    QAction* m_pPrintAction = nullptr;
};
