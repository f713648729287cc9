#pragma once
// The main window of the offline analysis program: an MDI frame whose children are the analysis
// windows and the data-file browser. It opens a window for a page by the page's kind (title,
// icon, colours), runs the operations of two windows through one selection protocol, keeps the
// tool bars, a status bar with the colour-scale and memory panes, and hears the other programs
// on the desktop bus. Its windows are made through the creator table (OrqChildFactory.h).
// User-interface thread only.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QPointer>

#include "orvane/analysis/OrqChildFactory.h"
#include "orvane/foundation/PrivateMessage.h"
#include "orvane/frames/KyvMDIFrameWnd.h"
#include "orvane/image/OrqAnalysisFrame.h"

class CColorScaleBarWnd;
class CCustomStatusBar;
class CHiColorToolBar;
class CImageGraphLink;
class CImageMDIChildFrm;
class IOrqBrowserWindow;
class CProcessMemoryMonitor;
class COrqWrapper;
class QMdiSubWindow;
class QSocketNotifier;
class QTimer;
class QToolBar;

namespace platform {
struct DesktopMessage;
}

class COrqMDIFrameWnd : public CKyvMDIFrameWnd, public IOrqAnalysisFrame, public IPrivateMessageReceiver {
public:
    // Private messages between the frame and its windows (WM_APP + n).
    static constexpr UINT WM_OPEN_WINDOW = WM_APP + 0x02;          // wParam: CKyvPage* (the frame takes it), lParam: source position or 0
    static constexpr UINT WM_BROWSER_CLOSED = WM_APP + 0x05;
    static constexpr UINT WM_OPEN_TRACEL = WM_APP + 0x07;
    static constexpr UINT WM_DUAL_MASK_MODE = WM_APP + 0x1A;       // wParam: 1 on, 0 off
    static constexpr UINT WM_IMAGE_SUM_MODE = WM_APP + 0x1C;
    static constexpr UINT WM_HISTOGRAM_2D_MODE = WM_APP + 0x1D;
    static constexpr UINT WM_OPEN_GRAPH_SPECTRA = WM_APP + 0x23;   // lParam: const SOrqGraphSpectra*
    static constexpr UINT WM_DUAL_3D_MODE = WM_APP + 0x24;
    static constexpr UINT WM_LOAD_IMAGE_NW = WM_APP + 0x25;
    static constexpr UINT WM_CROSS_GRAPH_MODE = WM_APP + 0x3D;
    static constexpr UINT WM_ADD_PLOT_MODE = WM_APP + 0x3E;
    static constexpr UINT WM_CANCEL_CROSS_GRAPH = WM_APP + 0x49;
    static constexpr UINT WM_CANCEL_ADD_PLOT = WM_APP + 0x4A;
    static constexpr UINT WM_PAGE_SAVED_TO_NEW_FILE = WM_APP + 0x75;   // wParam: const wchar_t* path
    static constexpr UINT WM_INIT_CHILD = WM_APP + 0x12A;
    static constexpr UINT WM_OPEN_ALL_CHILD_GRAPH = WM_APP + 0xE1;     // wParam: const wchar_t* path
    static constexpr UINT WM_PARTIAL_FILE_ADDED = WM_APP + 0xE6;       // wParam: const wchar_t* path, lParam: mode
    static constexpr UINT WM_TEMP_FOLDER_ADDED = WM_APP + 0xE8;        // wParam: const wchar_t* path

    // Bars, panes and windows.
    static constexpr UINT IDR_ORQ_MAIN = 0x184C;   // the main tool bar's buttons and the title
    static constexpr UINT IDR_EXPORT_IP = 0x190A;
    static constexpr UINT IDR_TOOLS = 0x1B74;
    static constexpr UINT IDR_RESET = 0x1ECC;
    static constexpr UINT ID_MAIN_TOOLBAR = 0x2005;
    static constexpr UINT ID_EXPORT_TOOLBAR = 0x200B;
    static constexpr UINT ID_TOOLS_TOOLBAR = 0x2009;
    static constexpr UINT ID_RESET_TOOLBAR = 0x2007;
    static constexpr UINT ID_STATUS_BAR = 0xE801;
    static constexpr UINT ID_INDICATOR_COLOR_SCALE = 0xE707;
    static constexpr UINT ID_INDICATOR_MESSAGE = 0xAFD4;
    static constexpr UINT ID_INDICATOR_MEMORY = 0xB3B2;
    static constexpr UINT ID_COLOR_SCALE_WND = 0x1F5F;
    static constexpr int kMinWidth = 900;
    static constexpr int kMinHeight = 600;

    // Commands.
    static constexpr UINT ID_IMAGE_EXPORT = 0xAD20;
    static constexpr UINT ID_IMAGE_PROCESSING = 0xAD21;
    static constexpr UINT ID_IMAGE_DIFFERENCE = 0xADD9;
    static constexpr UINT ID_IMAGE_SUM = 0xADDA;
    static constexpr UINT ID_2D_HISTOGRAM = 0xADDB;
    static constexpr UINT ID_DUAL_MASK = 0x18A6;
    static constexpr UINT ID_3D_DUAL = 0x18A4;
    static constexpr UINT ID_CROSS_GRAPH = 0x18A8;
    static constexpr UINT ID_ADD_PLOT = 0xE761;
    static constexpr UINT ID_FILE_BROWSE = 0x18E0;
    static constexpr UINT ID_ORQ_FILE_BROWSE = 0xACC1;
    static constexpr UINT ID_FILE_CLOSE = 0xE102;
    static constexpr UINT ID_FILE_SAVE_SESSION = 0x18DF;
    static constexpr UINT ID_FILE_OPEN_SESSION = 0xE101;
    static constexpr UINT ID_DRAW_3D_VIEW = 0x19C1;
    static constexpr UINT ID_DRAW_CHART_PLOT = 0x19C2;
    static constexpr UINT ID_INTERACTIVE_3D = 0xADF3;
    static constexpr UINT ID_FILE_PRINT_PREVIEW = 0xAD35;
    static constexpr UINT ID_WINDOW_CLOSE = 0xE750;
    static constexpr UINT ID_WINDOW_CLOSE_ALL = 0xE751;
    static constexpr UINT ID_TOOLBAR_MAIN = 0xAD83;
    static constexpr UINT ID_TOOLBAR_EXPORT = 0xAD82;
    static constexpr UINT ID_TOOLBAR_TOOLS = 0xAD85;
    static constexpr UINT ID_TOOLBAR_RESET = 0xADF1;
    static constexpr UINT ID_MENU_EXPORT_FORMATS = 0x190B;
    static constexpr UINT ID_MENU_IMAGE_PROCESSING = 0x190D;
    static constexpr UINT ID_FILE_NEW = 0xE100;
    static constexpr UINT ID_OPEN_CHILD_WINDOW = 0xACFD;
    static constexpr UINT ID_HELP = 0xE146;
    static constexpr UINT ID_FILE_EXIT = 0xAD1C;
    static constexpr UINT ID_PREF_USER_PREFERENCES = 0x19C5;
    static constexpr UINT ID_PREF_BROWSER_PREFERENCES = 0xAD6E;
    static constexpr UINT ID_VIEW_NAVIGATION_PANEL = 0xAD6D;
    static constexpr UINT ID_VIEW_ACQUISITION_PANEL = 0xAD6C;
    static constexpr UINT ID_VIEW_AUTOCORRELATION_DLG = 0xADF2;
    static constexpr UINT ID_VIEW_FOURIER_PARAM_DLG = 0xE763;
    static constexpr UINT ID_WZ2_CONVERTER = 0xE774;
    static constexpr UINT ID_WZ2_CONVERTER_2 = 0xE777;
    static constexpr UINT ID_WZ2_CONVERTER_3 = 0xE778;
    static constexpr UINT ID_HELP_CONTENTS = 0xAD4E;
    static constexpr UINT ID_ABOUT = 0xAD54;
    // What the forwarded commands become at the program's main window.
    static constexpr UINT ID_APP_EXIT = 0xE141;
    static constexpr UINT ID_MAIN_NAVIGATION_PANEL = 0x1896;
    static constexpr UINT ID_MAIN_ACQUISITION_PANEL = 0x1895;
    static constexpr UINT ID_MAIN_HELP_CONTENTS = 0xAD89;
    static constexpr UINT ID_MAIN_ABOUT = 0xE77B;

    // Texts of the resource catalogue.
    static constexpr UINT IDS_PROMPT_FIRST = 0x4093;
    static constexpr UINT IDS_PROMPT_SECOND = 0x4094;
    static constexpr UINT IDS_PROMPT_3D_FIRST = 0x4095;
    static constexpr UINT IDS_PROMPT_3D_SECOND = 0x4096;
    static constexpr UINT IDS_PROMPT_MASK_FIRST = 0x4097;
    static constexpr UINT IDS_PROMPT_MASK_SECOND = 0x4098;
    static constexpr UINT IDS_CANNOT_OPEN_WINDOW = 0x7557;
    static constexpr UINT IDS_FOURIER_DLG_FAILED = 0x7559;
    static constexpr UINT IDS_AUTOCORRELATE_DLG_FAILED = 0x755A;
    static constexpr UINT IDS_3D_DUAL_SIZES = 0x755B;
    static constexpr UINT IDS_SAME_WINDOW = 0x755C;
    static constexpr UINT IDS_PRINT_PAGE_INFO = 0x75CA;
    static constexpr UINT IDS_PRINT_PAGE_INFO_CAPTION = 0x75CB;
    static constexpr UINT IDS_CLOSE_QUESTION = 0x7669;
    static constexpr UINT IDS_NO_GRAPH_CAPTION = 0x178A;

    // The program's main window, which the forwarded commands (exit, the panels, help contents,
    // about) reach; without one they do nothing. Called on the user-interface thread.
    using MainWindowCommandSink = std::function<void(UINT command)>;
    static void SetMainWindowCommandSink(MainWindowCommandSink sink);

    // The two-window operations; kNone while none is pending.
    enum class EOperation { None, DualMask, ImageSum, ImageDifference, Histogram2D, Dual3D, CrossGraph, AddPlot };

    // A spectrum window's record of WM_OPEN_GRAPH_SPECTRA: the page (the sender's) and one flag per line.
    struct SOrqGraphSpectra {
        CKyvPage* pPage = nullptr;
        std::vector<int> lineFlags;
    };

    // wrapper and record: of the frame opened through the wrapper (both null otherwise); number:
    // the frame's number, from 1. The frame is made whole: bars, panes and the colour-scale window.
    COrqMDIFrameWnd(COrqWrapper* wrapper, tagDataAnalysisWindow* record, int number, QWidget* parent = nullptr);
    ~COrqMDIFrameWnd() override;

    // IOrqAnalysisFrame
    QWidget* GetFrameWidget() override { return this; }
    int GetOrqNumber() const override { return m_nOrqNumber; }
    void LoadToolBarState(int index) override;
    void SaveToolBarState(int index) override;
    void ApplyWindowRecord(const tagDataAnalysisWindow& record) override;
    void OpenBrowser(const std::wstring& folder) override;
    int ReadSessionFile(const std::wstring& path) override;
    void UpdateBrowserSettings(BOOL reloadThumbnails) override;
    void BrowserFileAdded(const std::wstring& path) override;
    void UpdateBrowserThumbNail(CKyvPage* page) override;
    void UpdateBrowserDefaultSavePath() override;
    void UpdateBrowserTempPath() override;
    void InvalidateImageWnd() override;

    LRESULT OnPrivateMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnCommand(UINT id, UINT code, CWnd* from) override;
    intptr_t OnNotify(const NMHDR& header, void* record) override;
    int HandleEvent(CEvent& event) override;
    QStatusBar* GetStatusbar() override;
    int PrintPage(QPainter& painter) override;
    int WriteSessionFile(const std::wstring& path, int flag, int folderFlag, int argument) override;
    BOOL GetSessionSaveFileName(std::wstring& path, int& folderFlag) override;

    // The scan save folder becomes the drive and folder of the sample file's path.
    void SetSavePath(const std::wstring& samplePath);
    // The automatic-save folder.
    void SetOmbrixPath(const std::wstring& folder);

    // Opening pages. Each appends the window to the child list; FALSE when nothing opened.
    BOOL OnOpenWindow(std::unique_ptr<CKyvPage> page, int sourcePosition);
    BOOL OpenAllGraph(const std::wstring& path, const GUID& selectedPage);
    BOOL OpenGraphPage(const CKyvPage& page);
    BOOL OpenGraphPages(const std::vector<CKyvPage*>& pages, const std::vector<CKyvPage*>& averaged,
                        const std::vector<int>& curveFlags);
    // A static graph window (a spectrum window for spectra sources) of a copy of the page.
    BOOL CreateGraphWindow(const CKyvPage& page);
    BOOL OnOpenGraphSpectra(const SOrqGraphSpectra& spectra);
    BOOL OnOpenTracel();
    // A slice window of the grid-spectroscopy page (the frame's copy, taken); FALSE when the
    // window was not made.
    BOOL OpenSliceWindow(std::unique_ptr<CKyvPage> page);
    // 1 with a cross graph of copies of the two pages; 0, told, when their X units differ.
    int OpenCrossGraphWindow(CKyvPage* xPage, CKyvPage* yPage) override;
    BOOL OpenNew3DView(BOOL interactive);
    BOOL OnDrawChartPlot();

    // The two-window operations: the command starts the mode, each selection callback names one
    // window by its list position; with two the operation runs.
    void StartOperation(EOperation operation);
    void CancelOperation();
    EOperation GetOperation() const { return m_eOperation; }
    void APlusCBImage(int position);
    void Histogram2D(int position);
    void SetDualMaskImage(int position);
    void Dual3D(int position, int callerKind);
    void CrossGraph(int position);
    void AddGraphPlot(int position);
    // Runs A + c·B (sum, c from the processing preferences) or A - B on the selected images.
    BOOL PerformImageScaledSum(QWidget* dialog);
    // The modal dialog of a two-window operation; its OK runs the operation when Calculate has not.
    void AcceptOperationDialog(QWidget* dialog);
    BOOL Perform2DHistogram(QWidget* dialog);
    // 0, with why, when the window is selected for the pending operation; else 1 and empty.
    int CanUnload(int position, std::wstring& message) const;
    void RemoveChildWndFromList(int position);

    void UpdateBrowser(const std::wstring& path);
    // The colour-scale pane shows the table through the contrast (both copied), the unit as its
    // tip; null table or contrast leaves it white.
    void SetColorScaleValues(const RGBQUAD* table, int colorCount, const tagSContrast* contrast, const std::wstring& unit);
    void SetStatusBarMessageString(const std::wstring& text);
    const std::wstring& GetOperationMessage() const { return m_strOperationMessage; }

    // The modeless dialogs the frame owns; a failed creation is told (0x7559, 0x755A).
    BOOL CreateCursorModeFourierModelessDlg();
    void ShowHideCursorModeFourierModelessDlg(BOOL show);
    void DestroyCursorModeFourierDlgModeless();
    QWidget* GetFourierParamsDlg() const { return m_pFourierDlg.data(); }
    QWidget* GetAutoCorrelateDlg() const { return m_pAutoCorrelateDlg.data(); }
    BOOL CreateAutoCorrelateModelessDlg(QWidget* owner);
    void ShowHideAutoCorrelateModelessDlg(BOOL show);
    void DestroyAutoCorrelateModelessDlg(QWidget* owner);

    // Session files. Saving asks about unsaved pages first; the writer copies the data files
    // into the session folder when folderFlag is set (argument: the session is known incomplete).
    void OnFileSaveSession();
    // The copy of the page's data file in the session folder: its file name, reused for the same
    // file and page, "_1", "_2", … before the extension when the name is taken; empty when the
    // copy failed (*diskFull set when for lack of space).
    std::wstring SaveWZ4File(const std::wstring& source, const std::wstring& pageId, const std::filesystem::path& folder,
                             bool* diskFull = nullptr);
    // A name read from the session: relative ones from the session file's folder.
    std::wstring GetFileNameFromSession(const std::wstring& name) const;
    // The open image window a graph link read from a session follows: the histogram's window by
    // its GUID, else the window of the link's page; null when none is open.
    CImageMDIChildFrm* LinkedImageWindow(const CImageGraphLink& link) const;
    // TRUE the first time a data file is named during one read.
    BOOL IsDisplayWarningMessage(const std::wstring& path);

    // Print preview of the active child: the page-information question for an image window, then
    // the preview over the MDI client, drawn by the child's PrintPage.
    void OnFilePrintPreview();
    // The child whose preview is shown, else null.
    QMdiSubWindow* GetPreviewedChild() const;
    // The preference dialogs of the command table.
    void OnPrefUserPreferences();
    void OnPreferencesBrowserpreferences();
    // The batch converter of old WZ2 files.
    void OnWZ2ToWZ3Converter();

    // Files dropped on the frame: only the first counts.
    void OnDropFiles(const std::vector<std::wstring>& paths);
    // Writes the layout of every window to "LumoOrqPersistence.xms" (where files beside the
    // program are written) and the tool bars.
    void SaveOrqSession();
    // Closes as the close command does (the layout written, the main program told while attached)
    // without asking: for the end of the session on a termination signal.
    void CloseWithoutAsking();
    void SavePersistanceOfOrq();

    // The children in list order (null for a child gone; position p is element p - 1), the browser.
    const std::vector<QPointer<QWidget>>& GetChildList() const { return m_childList; }
    QWidget* GetChild(int position) const;
    QWidget* GetBrowser() const { return m_pBrowser.data(); }
    // Where the browser stood when it closed, for the next one.
    const tagBrowserPlacement& GetBrowserRecord() const { return m_browserRecord; }
    void SetBrowserRecord(const tagBrowserPlacement& record) { m_browserRecord = record; }
    QWidget* GetLastNewWindow() const { return m_pLastNewWindow.data(); }
    std::map<std::wstring, QPointer<QWidget>>& GetImageMap() { return m_imageMap; }
    CHiColorToolBar* GetToolBar(UINT id) const;
    CCustomStatusBar* GetCustomStatusBar() const { return m_pStatusBar; }
    CColorScaleBarWnd* GetColorScaleWnd() const { return m_pColorScale; }
    CProcessMemoryMonitor& GetMemoryMonitor() { return *m_pMemoryMonitor; }
    QAction* GetFrameAction(UINT id) const;
    // Runs the update rule of every command of the frame, menus and tool bars alike (also every
    // 250 ms, as the idle update did).
    void UpdateFrameCommands();

    void SetAttached(BOOL attached) { m_bAttached = attached; }
    BOOL IsAttached() const { return m_bAttached; }
    BOOL IsClosing() const { return m_bClosing; }
    BOOL IsStartedMinimised() const { return m_bStartedMinimised; }
    void SetStartedMinimised(BOOL minimised) { m_bStartedMinimised = minimised; }
    // The messages of the desktop bus, as they arrive on it.
    void OnDesktopMessage(const platform::DesktopMessage& message);

    // The window icon of an image page: by 2 × scan code, + 1 for X and Y scales of opposite signs.
    static UINT ImageIconId(int scanCode, float xScale, float yScale);
    static UINT View3DIconId(int scanCode);
    // "file/number label", the sliced voltage in parentheses when there is one.
    static std::wstring ImageWindowTitle(const CKyvPage& page);
    // "file label" of a 3-D view, the sliced voltage in parentheses when there is one.
    static std::wstring View3DWindowTitle(const CKyvPage& page);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // The status bar's panes are laid out after the frame's resize: the colour-scale window
    // follows the bar's own resizes.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    BOOL OnCreate();
    void CreateToolBars();
    void CreateStatusBar();
    void CreateCommands();
    void CreateMenus();
    // Whether the command may run now (nullopt: no rule, it stays as it is) and whether it shows checked.
    std::optional<bool> CommandEnabled(UINT id) const;
    std::optional<bool> CommandChecked(UINT id) const;
    void OnFilePrintWithPageInfo();
    void PlaceColorScaleWnd();
    void WatchDesktopBus();
    void OnDesktopBusReadable();
    void OnMemoryChanged();
    void OnClose();
    // A window of the request made and taken in: an MDI child into the client, else a dialog.
    QWidget* OpenChild(SOrqChildRequest& request);
    int AppendChild(QWidget* child);
    void SendToChildren(UINT message, WPARAM wParam, LPARAM lParam);
    void SendPendingModes(QWidget* child);
    void OnSelection(EOperation operation, int position);
    void RunOperation();
    void EndOperation();
    IOrqChildWindow* ActiveOrqChild() const;
    // The browser's interface, while a browser that has one is open.
    IOrqBrowserWindow* BrowserWindow() const;
    // The child printed or previewed: the previewed one while a preview runs, else the active one.
    IOrqChildWindow* PrintingChild() const;
    void AskPrintPageInfo();
    void ShowCannotOpen();
    int MessageBox(const std::wstring& text, const std::wstring& caption, UINT type);

    COrqWrapper* m_pWrapper = nullptr;             // the wrapper that made the frame, or none
    tagDataAnalysisWindow* m_pWindowRecord = nullptr;   // the wrapper's
    int m_nOrqNumber = 1;
    CHiColorToolBar* m_pMainToolBar = nullptr;     // bars, panes and windows: Qt children
    CHiColorToolBar* m_pExportToolBar = nullptr;
    CHiColorToolBar* m_pToolsToolBar = nullptr;
    CHiColorToolBar* m_pResetToolBar = nullptr;
    CCustomStatusBar* m_pStatusBar = nullptr;
    CColorScaleBarWnd* m_pColorScale = nullptr;
    std::map<UINT, QAction*> m_actions;             // the frame's commands
    std::vector<QPointer<QWidget>> m_childList;     // by list position
    QPointer<QWidget> m_pBrowser;
    QPointer<QWidget> m_pFourierDlg;
    QPointer<QWidget> m_pAutoCorrelateDlg;
    QPointer<QWidget> m_pAutoCorrelateOwner;
    QPointer<QWidget> m_pLastNewWindow;
    QPointer<QWidget> m_pLastImageWindow;
    std::map<std::wstring, QPointer<QWidget>> m_imageMap;        // page GUID text → image window
    std::map<std::wstring, QPointer<QWidget>> m_savedPagesMap;   // the session writer's, while processed images are saved
    EOperation m_eOperation = EOperation::None;
    std::wstring m_strOperationMessage;
    int m_nLoadImageW = 0;                          // the last load-image request
    int m_nLoadImageL = 0;
    tagBrowserPlacement m_browserRecord;
    BOOL m_bClosing = FALSE;
    BOOL m_bCloseUnasked = FALSE;   // the close under way asks nothing
    BOOL m_bAttached = FALSE;
    BOOL m_bStartedMinimised = FALSE;
    int m_nToolBarStateIndex = 0;
    std::wstring m_strSessionPath;
    // The session writer's: copies by data file + page GUID, the copies this write made, whether
    // anything could not be kept. The reader's: the data files named so far.
    std::map<std::wstring, std::wstring> m_sessionCopies;
    std::vector<std::filesystem::path> m_madeCopies;
    BOOL m_bSessionIncomplete = FALSE;
    BOOL m_bSessionFolderMade = FALSE;   // the name's folder was made for the save under way
    std::set<std::wstring> m_warnedFiles;
    std::unique_ptr<CProcessMemoryMonitor> m_pMemoryMonitor;
    QSocketNotifier* m_pBusNotifier = nullptr;      // Qt child
    QTimer* m_pIdleTimer = nullptr;                 // Qt child
    QPointer<QWidget> m_pPrintPreview;   // the view of the running preview; the child's
    bool m_bColorScaleValues = false;    // the colour-scale pane shows an image window's values
    // The colour-scale pane's copies of them: the window that gave them may close any time.
    std::vector<RGBQUAD> m_colorScaleTable;
    tagSContrast m_colorScaleContrast;
};
