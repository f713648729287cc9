#pragma once
// The window in which the analysis program shows one image page: its own copy of the page, the
// colour-mapped picture made from it, the image view with its overlays, the cursor-mode panel
// column, the Fourier panes, a status bar of the scan size, the cursor mode, its measurement, the
// active view and the drift and API figures, interactive light shading, the image-manipulation
// bar, its session record and the hand-over of its page to the main program. The main frame makes
// it through its creator table and owns it in its MDI area. User-interface thread only.

#include <array>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <QImage>
#include <QPointer>

#include "chronel/History.h"
#include "fotrix/DisplayParams.h"
#include "orvane/analysis/APIScaleBarDlg.h"
#include "orvane/analysis/ImageCoordinates.h"
#include "orvane/analysis/OrqChildFactory.h"
#include "orvane/analysis/PageProcessing.h"
#include "orvane/analysis/ProcessingMsgDlg.h"
#include "orvane/foundation/ChildNotify.h"
#include "orvane/foundation/Event.h"
#include "orvane/foundation/EventNode.h"
#include "orvane/foundation/PrivateMessage.h"
#include "orvane/frames/FrameListenerConnection.h"
#include "orvane/frames/ImageDisplayFrameWnd.h"
#include "orvane/frames/OrvaneImageMDIChildWnd.h"
#include "orvane/image/ColorMappingPage.h"
#include "orvane/image/ImageManipControlBar.h"
#include "orvane/image/ImageManipulationSheet.h"
#include "orvane/image/LightShade.h"
#include "qmvfileformat/ColorRecords.h"

struct tagSectionViewCMLineParams;
class CAPIScaleBarDlg;
class CImageGraphLink;
class CSectionViewImageGraphLink;
class CLineDataPage;
class CColorScaleBarDlg;
class CCursorModeFormView;
class CCursorModeFourierTabDlg;
class CImageFourierPageView;
class CImageFourierPowerPageView;
class CCustomStatusBar;
class COrqImgWndSession;
class CImageView;
class QDockWidget;
class CSplitterWndEx;
class QAction;
class QDialog;
class QMainWindow;

namespace fotrix {
class COrqInteractiveFFT;
struct SPixMap;
}

class CImageMDIChildFrm : public COrvaneImageMDIChildWnd,
                          public CEventNode,
                          public IImageDisplayFrameWnd,
                          public IOrqChildWindow,
                          public IPrivateMessageReceiver,
                          public IHistoryImageReceiver,
                          public IChildNotify,
                          public IHistory,
                          public IImageProcessingTarget {
public:
    // Menu, bars and panes.
    static constexpr UINT IDR_IMAGE_MENU = 7056;
    static constexpr UINT ID_STATUS_BAR = 59393;
    static constexpr UINT ID_IMAGE_MANIP_BAR = 1001;
    static constexpr UINT ID_INDICATOR_SCAN_SIZE = 59142;
    static constexpr UINT ID_INDICATOR_CURSOR_MODE = 44415;
    static constexpr UINT ID_INDICATOR_MOUSE = 44416;
    static constexpr UINT ID_INDICATOR_ACTIVE_VIEW = 44436;
    static constexpr UINT ID_INDICATOR_DRIFT_X = 44472;
    static constexpr UINT ID_INDICATOR_DRIFT_Y = 44473;
    static constexpr UINT ID_INDICATOR_RATE_X = 7342;
    static constexpr UINT ID_INDICATOR_RATE_Y = 7343;
    static constexpr UINT ID_INDICATOR_API = 7344;
    // Commands.
    static constexpr UINT ID_CURSOR_MODE_NONE = 6322;
    static constexpr UINT ID_CURSOR_MODE_POINT = 6323;
    static constexpr UINT ID_CURSOR_MODE_LINE = 6324;
    static constexpr UINT ID_CURSOR_MODE_SECTION = 6325;
    static constexpr UINT ID_CURSOR_MODE_LATTICE = 6326;
    static constexpr UINT ID_CURSOR_MODE_SPECTRA = 6328;
    static constexpr UINT ID_IMAGE_MANIP_BAR_TOGGLE = 59298;
    static constexpr UINT ID_LIGHT_SHADING = 9183;
    static constexpr UINT ID_LIGHT_SHADING_2 = 44523;
    static constexpr UINT ID_VIEW_STATUS_BAR = 44423;
    static constexpr UINT ID_PLOT_3D_VIEW = 8809;
    static constexpr UINT ID_PLOT_CHART_VIEW = 8811;
    static constexpr UINT ID_INTERACTIVE_3D = 59294;
    static constexpr UINT ID_SHOW_IN_FOLDER = 61450;
    static constexpr UINT ID_CHANGE_PAGE = 6351;
    static constexpr UINT ID_COLOR_SCALE = 59299;
    static constexpr UINT ID_FOURIER_VIEW = 59214;
    static constexpr UINT ID_API_SCALE = 59453;
    static constexpr UINT ID_MULTI_COLOR_SCALE = 59271;
    static constexpr UINT IDS_NEW_PAGE = 30185;
    static constexpr UINT IDS_NOT_AN_IMAGE = 30186;
    static constexpr UINT IDS_CHANGE_PAGE_CAPTION = 30187;
    // The main frame's two-window operations, started from the image.
    static constexpr UINT ID_DUAL_MASK = 59202;
    static constexpr UINT ID_IMAGE_SUM = 59170;
    static constexpr UINT ID_IMAGE_DIFFERENCE = 59169;
    static constexpr UINT ID_HISTOGRAM_2D = 59168;
    // Texts of the resource catalogue.
    static constexpr UINT IDS_MODE_NONE = 6694;
    static constexpr UINT IDS_MODE_POINT = 6695;
    static constexpr UINT IDS_MODE_LINE = 6696;
    static constexpr UINT IDS_MODE_SECTION = 6697;
    static constexpr UINT IDS_MODE_LATTICE = 6395;
    static constexpr UINT IDS_MODE_SPECTRA = 6397;
    static constexpr UINT IDS_VIEW_IMAGE = 16538;
    static constexpr UINT IDS_VIEW_POWER_SPECTRUM = 16539;
    static constexpr UINT IDS_VIEW_FILTERED_FOURIER = 16540;
    static constexpr UINT IDS_VIEW_INVERSE = 16541;
    static constexpr UINT IDS_VIEW_PANEL = 16542;
    static constexpr UINT IDS_CLOSE_CAPTION = 6026;
    static constexpr UINT IDS_SAVE_QUESTION = 30183;
    static constexpr UINT IDS_SPECTRA_FAILED = 30048;
    static constexpr UINT IDS_NOT_SAVED = 30189;
    static constexpr UINT IDS_FOURIER_SIZE = 30141;
    static constexpr UINT IDS_FOURIER_NOT_ACTIVE = 30061;
    static constexpr UINT IDS_FOURIER_TOO_MANY_POINTS = 30237;
    static constexpr UINT IDS_FOURIER_NO_POINTS = 30063;
    static constexpr UINT IDS_FOURIER_LATTICE = 30064;
    static constexpr UINT IDS_FOURIER_KEPT = 30065;
    // Private messages.
    static constexpr UINT WM_INITIAL_UPDATE = 0x0400 + 100;   // WM_USER + 100
    static constexpr UINT WM_UPDATE_COLOR_TABLE = WM_APP + 0x12;   // lParam: const SColorInfo*
    static constexpr UINT WM_UPDATE_CONTRAST = WM_APP + 0x13;      // wParam: const tagSContrast*, lParam: const int*
    static constexpr UINT WM_PICK_DONE = WM_APP + 0x26;
    static constexpr UINT WM_HISTORY_PARAMS = WM_APP + 0x12A;
    static constexpr UINT WM_HISTORY_NOTIFICATIONS = WM_APP + 0x12B;
    static constexpr UINT WM_FOURIER_RECREATE = WM_APP + 0x1B;
    static constexpr UINT WM_FOURIER_OPERATIONS = WM_APP + 0x46;   // wParam: operation, lParam: its parameter
    static constexpr UINT WM_FILTER_TYPE_CHANGE = WM_APP + 0xEB;   // wParam: the region shape
    // Operations of the Fourier view.
    enum EFourierOperation { kFourierAddPoints = 1, kFourierUndo, kFourierLattice, kFourierSave, kFourierKeep, kFourierReset,
                             kFourierApply };
    static constexpr int kMaxFourierPoints = 127;
    // Sizes.
    static constexpr int kPaneWidth = 270;
    static constexpr int kPaneHeight = 305;
    static constexpr int kPanelWidth = 320;
    static constexpr int kMinImageSide = 150;
    static constexpr int kSnapDistance = 20;
    static constexpr int kManipBarWidth = 466;
    static constexpr int kManipBarHeight = 530;

    explicit CImageMDIChildFrm(COrqMDIFrameWnd* orqFrame, QWidget* parent = nullptr);
    ~CImageMDIChildFrm() override;

    // Takes the page (a copy is made unless it is new), makes the pixel map with the colours;
    // 1 when the map was made.
    int InitializeDisplay(std::unique_ptr<CKyvPage> page, const SOrqDisplayColors& colors, BOOL isNew);
    // The list position; lays out the panes.
    void SetPosition(int index);
    // 1 when a recorded page parameter differs from the page's own.
    int CompareParams() const;
    void SetParams();

    // IOrqChildWindow
    EOrqChildKind GetOrqChildKind() const override { return EOrqChildKind::ImageWindow; }
    int GetListPosition() const override { return m_nPosition; }
    void SetListPosition(int position) override { SetPosition(position); }
    CKyvPage* GetPage() override { return m_pPage.get(); }
    BOOL GetDisplayColors(SOrqDisplayColors& colors) const override;
    void RepaintImage() override { InvalidateImage(); }
    void SetPrintPageInfo(BOOL print) override { m_bPrintPageInfo = print; }
    int PrintPage(QPainter& painter) override;
    CKyvDataNode* GetSession() override;
    void SetSession(CKyvDataNode& record) override;
    BOOL IsPageModified() const override;
    BOOL SaveModifiedPage() override { return FileSave(); }

    // The image frame's operations.
    fotrix::SPixMap* GetPixMap() override { return m_pPixMap.get(); }
    int SetContrast(const tagSContrast& contrast) override;
    int GetContrast(tagSContrast& contrast, BOOL flag) override;
    int SetContrastChanged(BOOL changed) override;
    int GetColorMapMode() override;
    int SetColorInfo(const SColorInfo& info) override;
    int UpdatePage() override;
    int InvalidateImage() override;
    int UpdatePlotAngle(float angle) override;
    int SetPlotAngle(float angle) override;
    int SetModifiedFlag(BOOL modified) override;
    int CloseImageManipDlgs() override;
    int CreateBitmapInfoColors() override;

    LRESULT OnPrivateMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Heard at the main frame's node: the colour tables were read again, so the open bar's
    // colour-mapping and HSV pages list their names anew.
    void OnReloadClutEvent(CMutationEvent& event);
    const EVENT_CONNECTION* GetEventConnection() const override;
    static const EVENT_CONNECTION& GetClassEventConnection();
    // The status bar's pane set-up from and to the image-window preferences.
    intptr_t OnNotify(const NMHDR& header, void* record) override;
    void OnCommand(UINT id, UINT code, CWnd* from) override;
    // The manipulation bar's history check boxes, as the history messages.
    void OnShowHistoryNotifications(BOOL show) override;
    void OnShowHistoryParamChanges(BOOL show) override;
    BOOL GetShowHistoryNotifications() const { return m_bShowNotifications; }
    BOOL GetShowHistoryParamChanges() const { return m_bShowParameterChanges; }
    // Runs a command of the window or its view; FALSE when it is none of theirs or disabled.
    BOOL OnCommand(UINT id);
    // Whether the command may run now (nullopt: no rule) and whether it shows checked.
    std::optional<bool> CommandEnabled(UINT id) const;
    std::optional<bool> CommandChecked(UINT id) const;

    // The colour-scale bar on the right and, for API images, the API-scale bar on the left.
    void OnColorScale();
    void CloseColorScaleDlg();
    // The page's colour scales edited in the multi-colour-scale dialog; modified when OK changed them.
    void OnMultiColorScale();
    void OnAPIScale();
    void CloseAPIScaleDlg();
    CColorScaleBarDlg* GetColorScaleBar() const;
    CAPIScaleBarDlg* GetAPIScaleBar() const;
    BOOL IsAPIImage() const;
    // The API voltage of each line, computed once per page (empty while suppressed).
    const SAPIVoltages& GetAPIVoltages() const { return m_apiVoltages; }
    // The bars take the window's colours, range and image place again.
    void RefreshScaleBars();

    // The four-pane Fourier filter: on for pages whose sides are powers of two (else told), off.
    BOOL OnFourierView();
    BOOL IsFourierView() const { return m_bFourierView; }
    fotrix::COrqInteractiveFFT* GetFourierState() const { return m_pFourierState.get(); }
    CImageFourierPowerPageView* GetFourierPowerView() const;
    // The main frame's Fourier dialog; null when there is none.
    CCursorModeFourierTabDlg* FourierDialog() const;
    // The filtered spectrum (4) or the inverse image (5).
    CImageFourierPageView* GetFourierPageView(int page) const;
    // 0 image, 3 power spectrum, 4 filtered spectrum, 5 inverse image: the pane with the focus.
    int GetActiveViewNumber() const { return m_nActiveView; }
    // Recomputes the filtered pages and redraws the spectrum panes.
    LRESULT OnFourierViewImageRecreate();
    LRESULT OnFourierViewOperations(int operation, int parameter);
    // The regions of the power spectrum become the point list, then the pages are recomputed.
    void ApplyFilterOnFourierPowerPage();
    // A point of the point size at a position of the power pane.
    void AddFourierPointAt(QPoint panePoint);
    int PerformFourierDlgSavePageOperation(int kind);
    int PerformFourierPointsPageDlgUndoLastOperation();
    int PerformFourierPointsPageDlgLatticeOperation();
    // The region shape new regions take.
    void OnFilterTypeChange(int shape);
    // A new page of another size ends the Fourier view and its state.
    void ValidatePageViewLink();

    // The change-page dialog on the page: a page never saved and a page that is not an image
    // are told instead.
    void OnChangePage();

    // Cursor modes 0, 1, 2, 3, 4 and 6; FALSE when the mode cannot be entered.
    BOOL SetCursorMode(int mode);
    int GetCursorMode() const { return m_nCursorMode; }
    const std::wstring& GetCursorModeName() const { return m_strCursorModeName; }
    BOOL IsLightShading() const { return m_bLightShading; }
    BOOL IsPickMode() const { return m_bPickMode; }
    BOOL IsRawData() const { return m_bRawData; }
    // Any of the four selection modes the main frame sets.
    BOOL IsSelectionMode() const;
    BOOL IsModified() const { return m_bModified; }
    BOOL IsManipBarOpen() const { return m_pManipBar != nullptr; }
    CImageManipControlBar* GetManipBar() const { return m_pManipBar.data(); }

    // The least size the user can drag the window to: while the manipulation bar is open, the
    // size the window had before it opened (plus 4), so the bar never squeezes the image.
    QSize OnGetMinMaxInfo() const;

    // The history viewer on the page's acquisition of pixels first to last (row by row from 0);
    // a stretch zoomed there comes back through OnOpenZommPage.
    void ShowHistory(const int& firstPixel, const int& lastPixel);
    // IHistory: the pages open in one graph window of the main frame, which copies them; the
    // pages are freed here. 0 for an empty list.
    int OnOpenZommPage(std::list<CKyvPage*> pages) override;

    // The light's angles from a view point; the status text shows them.
    void DoLightShade(int x, int y, int width, int height);
    const std::array<double, 2>& GetLightAngles() const { return m_lightAngles; }
    void SetInteractiveLightShading(BOOL on);
    // The manipulation bar opens or closes.
    void OnIHEDlg();
    // Copies the manipulation bar's colour list into the page and repaints.
    void UpdateIHEDlgData(int argument);

    // Positions relative to the visible image (see ImageCoordinates.h), (0, 0) without a map.
    image_coordinates::SNormalizedPoint PixelToNormalizedCordinate(POINT point) const;
    image_coordinates::SNormalizedPoint PixelToNormalizedCordinate(float x, float y) const;
    image_coordinates::SNormalizedRect PixelToNormalizedCordinate(const RECT& rect) const;
    RECT NormalizedToPixelCordinate(const image_coordinates::SNormalizedRect& rect) const;
    BOOL IsTrackerRectInsideImageBoundry(const RECT& rect) const;
    // The page pixel under a view point, in place; FALSE without a map.
    BOOL ClientToImageCoordinate(LONG& x, LONG& y) const;
    static void LineClipping(const RECT& rect, POINT start, POINT& end) { image_coordinates::LineClipping(rect, start, end); }

    // The page to the main program's window titled "Lumo"; told when there is none.
    void LoadImageInScanAreaWnd();
    // The folder of the page's file, shown by the desktop's file manager.
    void OnShowWZ4InExplorer();
    // The pick mode of the main frame: 0 for a zero requester.
    LRESULT OnLoadImageNW(WPARAM on, LPARAM requester);
    // The view was clicked while the main frame waits for windows: names this one.
    void OnSelectedForOperation();
    // Escape in the view: ends light shading; in pick mode tells the requester.
    void OnEscape();

    // What the view shows.
    CImageView* GetImageView() const { return m_pView; }
    CCustomStatusBar* GetStatusbarCtrl() const { return m_pStatusBar; }
    QWidget* GetCursorModePanel() const { return m_pPanel; }
    // The panels of cursor modes 3 and 4 in the panel column.
    CCursorModeFormView* GetCursorModeFormView() const;
    CSplitterWndEx* GetOuterSplitter() const { return m_pOuter; }
    CSplitterWndEx* GetInnerSplitter() const { return m_pInner; }
    // The colour-mapped picture at the view's size (8-bit, the bitmap-info colours as its table).
    const QImage& GetPicture() const { return m_picture; }
    const std::array<RGBQUAD, 256>& GetBitmapColors() const { return m_colors; }
    // The view's size changed: the pixel map follows it.
    void OnViewResized();
    // The active-view name from the pane that holds the focus widget (null: the image).
    void RefreshSplitter(const QWidget* focus);
    // The panes' texts from the window's state.
    void UpdateStatusPanes();
    std::wstring GetPaneText(UINT id) const;
    // The menu's action of a command; null for none. The rules run on every action.
    QAction* GetAction(UINT id) const;
    void UpdateCommands();
    // The view's context menu at a screen point (while no tool is active).
    void ShowContextMenu(const QPoint& globalPosition);
    std::wstring ScanSizeText() const;
    // The square side the sizing rule gives for a proposed client side of the image pane.
    static int SnapSide(int side, int mode);
    // Grows the window so that the image pane is at least width × height.
    void GrowImagePane(int width, int height);
    QSize ImagePaneSize() const;
    // The smaller side of the image pane becomes the preferences' default size.
    void SetDefaultSize();
    // The page is saved (its file, or save-as for a new page); FALSE when not saved.
    BOOL FileSave();
    // A new page of processing for this window: a copy replaces the page and is shown.
    using COrvaneImageMDIChildWnd::UpdateImagePage;
    int UpdateImagePage(const CKyvPage& page, BOOL flag);
    // A window opened by New Window follows its source window's page through its 2-D/3-D link.
    int UpdateImagePage() override;
    // The 3-D views made from this window show its page again; how many did.
    int UpdateAllImage2D3DLink() override;
    const std::vector<SColorInfo>& GetColorInfoBackup() const { return m_colorBackup; }

    // ---- processing, analysis, undo, saving and export (ImageMDIChildFrmProcessing.cpp,
    // ImageMDIChildFrmAnalysis.cpp, ImageMDIChildFrmFile.cpp) ----
    static constexpr UINT ID_FILE_SAVE = 57603;
    static constexpr UINT ID_FILE_SAVE_AS = 57604;
    static constexpr UINT ID_EDIT_UNDO = 57643;
    static constexpr UINT ID_GET_BACK_RAW_DATA = 59254;
    static constexpr UINT ID_REVERT_TO_RAW_DATA = 59270;
    static constexpr UINT ID_UNDO_RAW_DATA = 59260;
    static constexpr UINT ID_PLANE_SUBTRACT = 6313;
    static constexpr UINT ID_PARABOLA_SUBTRACT = 6314;
    static constexpr UINT ID_STEP_FLATTEN = 6315;
    static constexpr UINT ID_X_OFFSET = 6316;
    static constexpr UINT ID_X_SLOPE = 6317;
    static constexpr UINT ID_Y_OFFSET = 6318;
    static constexpr UINT ID_Y_SLOPE = 6319;
    static constexpr UINT ID_HIGH_PASS = 6320;
    static constexpr UINT ID_BACKGROUND_ZERO = 6321;
    static constexpr UINT ID_SMOOTH = 6344;
    static constexpr UINT ID_FAST_SCAN_SMOOTH = 6345;
    static constexpr UINT ID_SHARPEN = 6346;
    static constexpr UINT ID_MEDIAN = 6347;
    static constexpr UINT ID_FILTER = 6348;
    static constexpr UINT ID_SLOPE_X = 6617;
    static constexpr UINT ID_SLOPE_Y = 6618;
    static constexpr UINT ID_GRADIENT = 6619;
    static constexpr UINT ID_FFT_2D = 6620;
    static constexpr UINT ID_MASK_IMAGE = 44333;
    static constexpr UINT ID_DEFINE_PLANE = 44334;
    static constexpr UINT ID_DEFINE_PARABOLA = 44335;
    static constexpr UINT ID_DEFINE_X_OFFSET = 44336;
    static constexpr UINT ID_DEFINE_X_SLOPE = 44337;
    static constexpr UINT ID_DEFINE_Y_OFFSET = 44338;
    static constexpr UINT ID_DEFINE_Y_SLOPE = 44339;
    static constexpr UINT ID_DEFINE_ZERO = 44417;
    static constexpr UINT ID_HISTOGRAM = 6563;
    static constexpr UINT ID_STATISTICS = 6564;
    static constexpr UINT ID_X_AVERAGE = 6353;
    static constexpr UINT ID_Y_AVERAGE = 6355;
    static constexpr UINT ID_NEW_PLOT = 44471;
    static constexpr UINT ID_CROP = 44006;
    static constexpr UINT ID_CROP_2 = 6350;
    static constexpr UINT ID_ZOOM_PLOT = 44378;
    static constexpr UINT ID_ZOOM_PLOT_2 = 6595;
    static constexpr UINT ID_ZOOM_COLORS = 44376;
    static constexpr UINT ID_ZOOM_COLORS_2 = 6596;
    static constexpr UINT ID_RESET_ZOOM_PLOT = 44380;
    static constexpr UINT ID_RESET_ZOOM_COLORS = 44381;
    static constexpr UINT IDS_NO_REGION = 30076;
    static constexpr UINT ID_PAGE_INFO = 59174;
    static constexpr UINT ID_VINTOR_PAGE_INFO = 59454;
    static constexpr UINT ID_EXPORT_FIRST = 9629;   // formats 1 to 10: 9629 to 9638
    static constexpr UINT ID_EXPORT_LAST_FORMAT = 44320;
    static constexpr UINT IDS_APPEND_QUESTION = 16564;
    static constexpr UINT IDS_READ_ONLY = 7334;
    static constexpr UINT IDS_DATA_FILE_CAPTION = 30178;
    static constexpr UINT IDS_NO_POINTS = 30050;
    static constexpr UINT IDS_ANGLE_REFUSED = 30051;
    static constexpr UINT IDS_NO_CORRECTION = 30052;
    static constexpr UINT IDS_CROP_EMPTY = 30058;
    static constexpr UINT IDS_ZOOM_PLOT_EMPTY = 30059;
    static constexpr UINT IDS_ZOOM_COLORS_EMPTY = 30060;
    static constexpr UINT IDS_APPLY_CORRECTION = 30184;
    static constexpr UINT IDS_UNDO_RAW_QUESTION = 30188;
    static constexpr UINT IDS_SAVE_FAILED = 30245;
    static constexpr int kPictureColors = 255;   // the table's colours; the next index is the background

    // IImageProcessingTarget and the in-place operations: each makes the page's undo copy, marks
    // the window modified with undo possible, works, and shows the result. 1 when done.
    int PerformBackgroundPlaneSubtract() override;
    int PerformPlaneSubtractInteractive(float a, float b, float c);
    int PerformBackgroundParabolaSubtract(const float* coefficients, int mode) override;
    int BackgroundSubtractWraper(int kind) override;
    int PerformBackgroundStepFlatten(BOOL fromRaw);
    int PerformHighPassSubtract(BOOL fromRaw);
    int PerformBackgroundBackgroundZero(BOOL fromRaw);
    int PerformSmoothImage(BOOL fromRaw) override;
    int PerformImageFastScanSmooth(BOOL fromRaw);
    int PerformImageSharpen() override;
    int PerformMedianFilter() override;
    int PerformFilterImage() override;
    int OnImageProcessDefineBackPlaneSubtract();
    int OnImageProcessDefineBackParabolaSubtract();
    int OnMaskImage();
    // The main frame's dual mask: this window's regions become its page's mask, and the other
    // window takes that mask as its page's. FALSE when there is no mask of the page's size.
    BOOL CreateMask() override;
    BOOL DualMaskImage(IOrqChildWindow& maskWindow) override;
    // The mask of the view's regions; empty when they select nothing.
    std::vector<uint8_t> RegionMask() const;
    // The 3-D views and the derived graphs linked to this window follow its page; how many did.
    int UpdateAllPageViewLink() override;

    // ---- the links of derived graphs (ImageMDIChildFrmLinks.cpp) ----
    // Lists a link of a graph derived from this window, taking the caller's reference; the link
    // knows the window and a copy of its page.
    void AddImageGraphLink(CImageGraphLink* link);
    // The link forgets the window and loses the list's reference; nothing for a link not listed.
    void ReleaseImageGraphLink(CImageGraphLink* link);
    void ReleaseAllImageGraphLink();
    const std::vector<CImageGraphLink*>& GetImageGraphLinkList() const { return m_lstImageGraphLink; }
    // The window the main frame opened last, before a derived graph opens.
    QWidget* NewestWindow() const;
    // Takes the caller's reference of the link: when the main frame opened a graph frame since
    // before, the link is listed here and that frame takes it; else it goes. FALSE then.
    BOOL HandLinkToNewestGraph(CImageGraphLink* link, const QWidget* before);
    // The values the window shows (the map's line-corrected ones), else the page's; empty without.
    std::span<const int32_t> GetCurrentData() const;
    const std::wstring& GetWindowGuid() const { return m_strWindowGuid; }
    // The sections along the line of this window's page and, with multi, of every page of its
    // file of the same group, scan direction and size (this window's values for its own page);
    // with dual the sections of each one's reverse-scan partner as well. Opens no window; the
    // number of sections.
    int GetSectionPlotPages(const tagSectionViewCMLineParams& line, BOOL multi, BOOL dual,
                            std::vector<std::unique_ptr<CLineDataPage>>& sections,
                            std::vector<std::unique_ptr<CLineDataPage>>& duals) const;
    // A copy of the page of the same file with the same group, another scan direction, the same
    // size, Z units, label, date and time; null when there is none.
    std::unique_ptr<CKyvPage> FindPageReverse(const CKyvPage& page) const;
    // Shift held: the analyses make no link (the sections cut this page alone).
    static bool IsShiftHeld();

    // The confirmation of a processing command (kinds 3 to 10); OK runs it.
    void OpenProcessingConfirmation(UINT command);
    // The processing commands of the menu; FALSE when the id is none of them.
    BOOL OnProcessingCommand(UINT id);
    std::optional<bool> ProcessingCommandEnabled(UINT id) const;
    std::optional<bool> ProcessingCommandChecked(UINT id) const;

    // The parameter dialogs (ImageMDIChildFrmDialogs.cpp). The plane dialog is modeless and
    // opened once; while it is open the page shows in map mode 0.
    BOOL OnDialogCommand(UINT id);
    void OpenPlaneSubtractDialog();
    void ClosePlaneSubtractInteractive();
    QDialog* GetPlaneSubtractDlg() const { return m_pPlaneDlg.data(); }

    // Undo and raw data.
    void OnImageUndo();
    void OnGetBackRawData();
    void OnRevertToRawData();
    void OnUndoRawData();
    BOOL IsUndoPossible() const { return m_bUndo; }

    // Analyses that open a new window through the main frame.
    int PerformImageSlope(int direction);
    int Perform2DFFT();
    // The histogram of the rectangle (page pixels; empty: the page) with the bin width in Z units.
    int PerformHistogram(const RECT& rect, float binWidth);
    // The five values: left, top, right, bottom, mode.
    int PerformImageAverage(const std::array<int, 5>& values);
    int PerformImageStatistics(const std::array<int, 5>& values);
    std::wstring GetStatisticsText(const std::array<int, 5>& values) const;
    // The chosen region (the selected one, else the last; the page without one) as page pixels
    // with the mode as fifth value.
    std::array<int, 5> RegionValues(int mode) const;
    int OnNewPlot();

    // Crop and zoom with a view rectangle; the resampling question for crop.
    int CropData(const RECT& viewRect);
    int Zoom(int kind, const RECT& viewRect);
    void OnResetZoomPlot();
    void OnResetZoomColors();
    BOOL IsZoomPlot() const { return m_bZoomPlot; }
    BOOL IsZoomColors() const { return m_bZoomColors; }

    // The lattice angle correction from the angle-lattice points (page pixels: origin, end of the
    // first vector, end of the second); 1 when the scales were changed.
    int CorrectAnglePlot(float period1, float period2, float angle);
    // With apply 0 the values only go to the angle-lattice panel.
    int SetAngleLatticeCorrectValues(float period1, float period2, float angle, int apply);
    // The periods of the correction are numbers of this unit in metres: nanometres on Fourier
    // pages, else Ångström.
    double LatticePeriodUnit() const;
    // The lattice grid steps along both vectors from the origin, counts of steps drawn along each.
    struct SLatticeGrid {
        float x0 = 0, y0 = 0;
        float ux = 0, uy = 0, vx = 0, vy = 0;
        int countU = 0, countV = 0;
    };
    SLatticeGrid CalculateLatticePeriods(int count1, int count2, int option) const;
    // The grid of the lattice periods drawn by the view in the colour; FALSE without lattice points.
    BOOL DrawLatticePeriods(int count1, int count2, COLORREF colour);
    // The three lattice points in page pixels.
    struct SPagePoint {
        float x = 0, y = 0;
    };
    void SetLatticePoints(const std::array<SPagePoint, 3>& points) { m_latticePoints = points; m_bLatticePoints = TRUE; }

    // The cross sections along the line, opened in one graph window: of this page alone, or (the
    // default) of every page of its file with its group, scan direction and size, this window's
    // values for its own page. The number of sections opened.
    int CreateCrossSectionPage(const tagSectionViewCMLineParams& line, BOOL thisPageOnly);
    // The section's line kept in the view with its label and colour, before it is cut.
    void DrawSectionLabel(const tagSectionViewCMLineParams& line);
    // The session parts of the section and lattice panels and their marks.
    void StoreSectionAndLattice(COrqImgWndSession& record) const;
    void RestoreSectionAndLattice(const COrqImgWndSession& record);
    // The graph of the last Section follows its line while the line moves, until a click starts
    // a new line.
    void UpdateSectionViewGraphLink(const tagSectionViewCMLineParams& line);
    void StartNewSection() { m_pSectionLink = nullptr; }
    CSectionViewImageGraphLink* GetSectionViewGraphLink() const { return m_pSectionLink; }

    // ---- spectra of the image's spectroscopy grid (ImageMDIChildFrmSpectra.cpp) ----
    static constexpr int kSpectraByRectangle = 1;
    static constexpr int kSpectraByPoint = 2;
    static constexpr UINT IDS_SPECTRA_NO_POINT = 30053;
    static constexpr UINT IDS_SPECTRA_NO_RECTANGLE = 30054;
    static constexpr UINT IDS_SPECTRA_NONE = 30055;
    static constexpr UINT IDS_SPECTRA_NO_GRID = 30056;
    static constexpr UINT IDS_SPECTRA_NO_POSITIONS = 30057;
    // The spectra at the marked point (kind 2, moved to the nearest grid point) or inside the
    // chosen region (kind 1), opened in one graph window that follows the image. The number of
    // spectroscopy pages opened; 0, told, when there are none.
    int CreateSpectraPage(int kind);
    // The positions of the spectra of the image's first spectroscopy page marked on the view
    // (show), or the marks cleared. FALSE, told, when there are no positions to mark.
    BOOL DrawSpectralGrid(BOOL show);
    // Whether the image's data file holds its spectroscopy pages; told why not when it does not.
    bool HasSpectralPage();

    // ---- autocorrelation (ImageMDIChildFrmCorrelation.cpp) ----
    static constexpr UINT ID_IMAGE_CORRELATE = 6565;
    // The correlation of the template rectangle (page pixels: left, top, right, bottom) with the
    // image, its peaks picked, the average of their patches opened and the main frame's
    // autocorrelation dialog given this window. 1 when the average opened.
    int PerformImageAutoCorrelation(const std::array<int, 4>& rect);
    // A further average image of the kept correlation page's points; 1 when it opened.
    int OpenNewAutoCorrelateAverageImage();
    // The correlation page kept for the dialog; null before the first correlation.
    CKyvPage* GetAutoCorrelatePage() const { return m_pAutoCorrelatePage.get(); }
    // Command 6565: the chosen region is the template.
    void OnImageCorrelate();

    // Save As with the dialog; SavePageAs writes to a path chosen already. 1 when saved.
    BOOL FileSaveAs();
    BOOL SavePageAs(const std::wstring& path);
    // The page written to a new path (appended to or over a file there as the user answers; a
    // failure told and the old file kept), then its path is that one; the 3-D view's Save As too.
    static BOOL WritePageAs(COrvaneMDIChildWnd* parent, CKyvPage& page, const std::wstring& path);
    // The text with CR LF line ends, as the text-box dialog shows it.
    static std::wstring NormalizedLineEnds(const std::wstring& text);
    // Export in format 1 to 10 with the file dialog; ExportToFile to a path chosen already.
    void ExportToFormat(int format);
    BOOL ExportToFile(int format, const std::wstring& path);
    // The picture of the export: the pixel map at the output size, the scales beside it.
    QImage RenderExportImage() const;
    // The picture with the API scale on its left and the colour scale on its right, each drawn as
    // its bar draws it (export and the clipboard).
    QImage WithScaleBars(const QImage& picture, bool api, bool colourScale) const;
    void ConfigureColorScale(CColorScaleBarDlg& bar) const;
    int GetExportFormat() const { return m_nExportFormat; }
    void OnPageInfo();
    void OnVintorPageInfo();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnCreateClient();
    void CreateMenu();
    QAction* MakeAction(UINT id, const char* text);
    void CreateStatusBar();
    void SetIndicatorsForPage();
    void OnInitialUpdateFrame();
    void CreatePixMap();
    void RebuildImage();
    // The 8-bit picture of a drawn map at the output size, the bitmap colours as its table.
    QImage PictureOfMap(const fotrix::SPixMap& map, QSize size) const;
    void ComputeDriftTexts();
    LRESULT OnUpdateColorTable(const SColorInfo* info);
    LRESULT OnUpdateContrast(const tagSContrast* contrast, const int* changed);
    LRESULT OnApplyToOrq(WPARAM request);
    LRESULT LoadHistory(UINT message, WPARAM updateBar, LPARAM show);
    void SetSelectionMode(UINT message, BOOL on);
    // Whether the colour list differs from the one the bar started with.
    BOOL CompareColorInfoList() const;
    void ShowPanelColumn(BOOL show);
    void Relayout();
    void ShowFourierPanes(BOOL show);
    void ShowFourierMessage(UINT id);
    void DrawFourierPanes();
    int AskToSave();

    COrqMDIFrameWnd* m_pOrqFrame = nullptr;     // the main frame, which outlives its children
    QMainWindow* m_pInnerWindow = nullptr;      // Qt children from here
    CSplitterWndEx* m_pOuter = nullptr;
    CSplitterWndEx* m_pInner = nullptr;
    CImageView* m_pView = nullptr;
    QWidget* m_pPanel = nullptr;                // the cursor-mode panel column
    std::array<QWidget*, 3> m_fourierPanes{};
    CCustomStatusBar* m_pStatusBar = nullptr;
    QPointer<CImageManipControlBar> m_pManipBar;
    std::map<UINT, QAction*> m_actions;         // the menu's commands: Qt children
    QRect m_rcBeforeManipBar;
    BOOL m_bReopenColorScale = FALSE;   // the scale bars open when the manipulation bar opened
    BOOL m_bReopenAPIScale = FALSE;
    QSize m_minBeforeManipBar;                  // the window's own least size while the bar is open
    std::unique_ptr<CHistory> m_pHistory;       // the viewer facade, made on first use
    QPointer<QDockWidget> m_pColorScaleDock;    // the bars in their docks: Qt children
    QPointer<QDockWidget> m_pAPIScaleDock;
    SAPIVoltages m_apiVoltages;
    BOOL m_bAPIComputed = FALSE;
    std::unique_ptr<fotrix::COrqInteractiveFFT> m_pFourierState;   // from the first Fourier view on
    int m_nActiveView = 0;

    std::unique_ptr<CKyvPage> m_pPage;          // the window's own copy
    std::unique_ptr<CKyvPage> m_pAutoCorrelatePage;   // the last correlation, for the dialog
    CSectionViewImageGraphLink* m_pSectionLink = nullptr;   // one of the link list, not owned
    std::unique_ptr<fotrix::SPixMap> m_pPixMap;
    QImage m_picture;
    std::array<RGBQUAD, 256> m_colors{};
    tagSContrast m_sContrast;
    tagSContrast m_sSavedContrast;              // while light shading
    CLightShade m_lightShade;                   // the shaded table while light shading
    // The colour scale a new window opens with: the display's current one.
    tagsHSVColor m_hsvStart = fotrix::CDisplayParams::m_HSVStart;
    tagsHSVColor m_hsvEnd = fotrix::CDisplayParams::m_HSVEnd;
    int m_nColorDirection = fotrix::CDisplayParams::m_nColorDirection;
    int m_nColorCount = fotrix::CDisplayParams::m_nNoOfColors;
    float m_fPlotAngle = 0.0f;
    BOOL m_bContrastChanged = FALSE;
    std::vector<SColorInfo> m_colorBackup;      // the list when the bar opened or the page was saved

    int m_nPosition = -1;
    std::wstring m_strWindowGuid;
    int m_nCursorMode = 0;
    std::wstring m_strCursorModeName;
    std::wstring m_strActiveView;
    std::array<std::wstring, 4> m_driftTexts;   // dX, dY, XRate, YRate
    std::wstring m_strApiText;
    std::array<double, 2> m_lightAngles{};

    // The recorded page parameters of the modified test.
    std::array<std::wstring, 4> m_savedTexts;   // label, Z units, user text, session text
    std::array<float, 11> m_savedNumbers{};     // X, Y, XY, Z scale, X, Y, Z offset, bias, current, period, angle

    BOOL m_bModified = FALSE;
    BOOL m_bNotInFile = FALSE;
    BOOL m_bLightShading = FALSE;
    BOOL m_bDualMask = FALSE;
    BOOL m_bAPluscB = FALSE;
    BOOL m_bHistogram2D = FALSE;
    BOOL m_bDual3D = FALSE;
    BOOL m_bPickMode = FALSE;
    LPARAM m_nPickRequester = 0;
    BOOL m_bRawData = FALSE;
    BOOL m_bRestored = FALSE;
    BOOL m_bFirstSizing = TRUE;
    BOOL m_bShowNotifications = FALSE;
    BOOL m_bShowParameterChanges = FALSE;
    BOOL m_bFourierView = FALSE;
    BOOL m_bSizing = FALSE;
    BOOL m_bPrintPageInfo = FALSE;
    // Processing state.
    QPointer<QDialog> m_pPlaneDlg;              // the modeless plane dialog, a Qt child
    int m_nSavedMapMode = 0;                    // the map mode before the plane dialog opened
    BOOL m_bUndo = FALSE;
    std::unique_ptr<CKyvPage> m_pKeptPage;      // the processed page while the raw page shows
    int m_nExportFormat = 0;
    BOOL m_bZoomPlot = FALSE;
    BOOL m_bZoomColors = FALSE;
    int m_nZoomKind = 0;
    std::array<SPagePoint, 3> m_latticePoints{};    // origin, first and second vector ends
    BOOL m_bLatticePoints = FALSE;
    std::vector<CImageGraphLink*> m_lstImageGraphLink;   // one reference each
    // Shared by the in-place operations: undo copy and flags before, the picture after.
    bool BeginProcessing();
    // The common pattern around a library filter, on a copy of the raw page when asked; the
    // undo flag.
    int RunFromRaw(BOOL fromRaw, CPageProcessing::EStep step);
    void EndProcessing(bool rescale, bool links);
    // The page shown anew after its values changed (the visible rectangle kept when it fits).
    void ShowProcessedPage();
    // A copy of the raw page replaces the page before an operation run from the raw data.
    void ReplaceByRawCopy();
    // A copy of the raw page under this page's identity, with raw values of its own; null
    // without a raw page.
    std::unique_ptr<CKyvPage> CopyOfRawPage() const;
    // The page shown from now on (zooms reset); the one it replaced.
    std::unique_ptr<CKyvPage> ReplacePage(std::unique_ptr<CKyvPage> page);
    BOOL OnAnalysisCommand(UINT id);
    std::optional<bool> AnalysisCommandEnabled(UINT id) const;
    std::optional<bool> AnalysisCommandChecked(UINT id) const;
    BOOL OnFileCommand(UINT id);
    std::optional<bool> FileCommandEnabled(UINT id) const;
    std::optional<bool> FileCommandChecked(UINT id) const;
    // The page-pixel rectangle of a view rectangle clipped to the image; false when empty.
    bool ViewRectToPage(const RECT& viewRect, RECT& page) const;
    void OpenNewPage(std::unique_ptr<CKyvPage> page);
    // The angle-lattice points in page pixels: those set, else the view's placed ones.
    bool GetLatticePoints(std::array<SPagePoint, 3>& points) const;
    std::wstring ProcessingText(UINT id) const;
    // Undo gone, unmodified, the parameters and colours as saved.
    void MarkSaved();
    // The colour-mapped picture of the page at that size, as the view shows it.
    QImage MakePicture(QSize size) const;
    // The text in the text-box dialog, CR LF line ends.
    void ShowInformation(const std::wstring& text);
    // Last: it leaves the main frame's node before anything else of the window goes.
    CFrameListenerConnection m_frameListening{*this, {CWindowEvent::COMMAND, CMutationEvent::DOMDataModified},
                                              CFrameListenerConnection::Phase::Both};
};
