#pragma once
// The 3-D view of the analysis program: an image page drawn as a surface by the 3-D renderer in a
// square picture area, with axis labels and a bounding box, interactive rotation and height
// exaggeration with the mouse, interactive light shading, and the dual view that colours one
// page's heights by a second page of the same size. The main frame makes it through its creator
// table and owns it in its MDI area. User-interface thread only.

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QDialog>
#include <QFont>
#include <QImage>
#include <QPointer>
#include <QTimer>

#include "fotrix/DisplayParams.h"
#include "orvane/analysis/Display3DProc.h"
#include "orvane/analysis/OrqChildFactory.h"
#include "orvane/analysis/PageProcessing.h"
#include "orvane/analysis/ProcessingMsgDlg.h"
#include "orvane/analysis/ProcessingParamDlg.h"
#include "orvane/foundation/PrivateMessage.h"
#include "orvane/frames/ImageDisplayFrameWnd.h"
#include "orvane/frames/OrvaneImageMDIChildWnd.h"
#include "orvane/image/ImageManipulationRules.h"
#include "qmvfileformat/ColorRecords.h"
#include "qmvfileformat/DisplayRecords.h"

class CImageManipControlBar;
class COrqMDIFrameWnd;
class QAction;
class QMainWindow;
class QPainter;

class C3DViewMDIChildWnd : public COrvaneImageMDIChildWnd,
                           public IImageDisplayFrameWnd,
                           public I3DPlotReceiver,
                           public IOrqChildWindow,
                           public IImageProcessingTarget,
                           public IProcessingDialogTarget,
                           public IPrivateMessageReceiver {
public:
    // Commands.
    static constexpr UINT ID_LIGHT_SHADING = 9183;
    static constexpr UINT ID_LIGHT_SHADING_2 = 44523;
    static constexpr UINT ID_INTERACTIVE_3D = 44531;
    static constexpr UINT ID_INTERACTIVE_3D_2 = 44532;
    static constexpr UINT ID_3D_SETTINGS = 44433;
    static constexpr UINT ID_3D_SETTINGS_2 = 44390;
    static constexpr UINT ID_NEW_3D_VIEW = 6593;
    static constexpr UINT ID_CHART_PLOT = 6594;
    static constexpr UINT ID_DUAL_3D = 6308;
    static constexpr UINT ID_SAVE = 57603;
    static constexpr UINT ID_SAVE_AS = 57604;
    static constexpr UINT ID_COPY = 57634;
    static constexpr UINT ID_CHANGE_PAGE = 6351;
    static constexpr UINT ID_REVERT_TO_RAW = 59270;
    static constexpr UINT ID_SET_DEFAULT_SIZE = 8194;
    static constexpr UINT ID_IMAGE_MANIP_BAR = 6303;
    static constexpr UINT ID_IMAGE_MANIP_BAR_2 = 59298;
    static constexpr UINT ID_EXPORT_BMP = 9633;
    static constexpr UINT ID_EXPORT_TIFF = 9634;
    static constexpr UINT ID_EXPORT_EPS = 9631;
    static constexpr UINT ID_EXPORT_COLOR_EPS = 9632;
    static constexpr UINT ID_EXPORT_SUN_RASTER = 6343;
    static constexpr UINT ID_EXPORT_PCX = 9630;
    static constexpr UINT ID_PAGE_INFO = 59174;
    static constexpr UINT ID_VINTOR_PAGE_INFO = 59454;
    // The image commands of the image window, on the view's own page.
    static constexpr UINT ID_EDIT_UNDO = 57643;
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
    static constexpr UINT ID_MASK_IMAGE = 44333;
    static constexpr UINT ID_DEFINE_PLANE = 44334;
    static constexpr UINT ID_DEFINE_PARABOLA = 44335;
    static constexpr UINT ID_DEFINE_X_OFFSET = 44336;
    static constexpr UINT ID_DEFINE_X_SLOPE = 44337;
    static constexpr UINT ID_DEFINE_Y_OFFSET = 44338;
    static constexpr UINT ID_DEFINE_Y_SLOPE = 44339;
    static constexpr UINT ID_DEFINE_ZERO = 44417;
    // The analyses, made from an image window of a copy of the page; the two-window operations.
    static constexpr UINT ID_HISTOGRAM = 6563;
    static constexpr UINT ID_STATISTICS = 6564;
    static constexpr UINT ID_SLOPE_X = 6617;
    static constexpr UINT ID_SLOPE_Y = 6618;
    static constexpr UINT ID_GRADIENT = 6619;
    static constexpr UINT ID_FFT_2D = 6620;
    static constexpr UINT ID_X_AVERAGE = 6353;
    static constexpr UINT ID_Y_AVERAGE = 6355;
    static constexpr UINT ID_NEW_PLOT = 44471;
    static constexpr UINT ID_CORRELATE = 6565;
    static constexpr UINT ID_FOURIER_VIEW = 59214;
    static constexpr UINT ID_SUM = 44506;
    static constexpr UINT ID_DIFFERENCE = 44505;
    static constexpr UINT ID_HISTOGRAM_2D = 44507;
    static constexpr UINT ID_DUAL_MASK = 6310;
    // The confirmations of the plane and parabola, which only this window asks.
    static constexpr UINT IDS_PLANE_TITLE = 16551;
    static constexpr UINT IDS_PLANE_MESSAGE = 16552;
    static constexpr UINT IDS_PARABOLA_TITLE = 16553;
    static constexpr UINT IDS_PARABOLA_MESSAGE = 16554;
    // Messages.
    static constexpr UINT WM_UPDATE_SETTINGS = WM_APP + 51;      // wParam: const tagSPlotSet*, lParam: from another window
    static constexpr UINT WM_UPDATE_CONTRAST = WM_APP + 52;       // wParam: const tagSContrast*
    static constexpr UINT WM_UPDATE_COLOR_TABLE = WM_APP + 53;    // wParam: const SOrqDisplayColors*
    static constexpr UINT WM_APPLY_TO_ALL = WM_APP + 283;         // wParam: const tagSPlotSet*
    static constexpr UINT WM_DUAL_PICK_MODE = WM_APP + 36;   // the frame's 3-D dual mode
    static constexpr UINT WM_DUAL_MASK_MODE = WM_APP + 26;
    // Texts of the resource catalogue.
    static constexpr UINT IDS_CAPTION = 6026;
    static constexpr UINT IDS_NO_MASK = 30029;
    static constexpr UINT IDS_NOT_SAVED = 30239;
    static constexpr UINT IDS_NOT_AN_IMAGE = 30186;
    static constexpr const wchar_t* kDualSizesText = L"Dual 3d Plot cannot be generated because both page must have the same size.";
    // Rotation per mouse move, degrees.
    static constexpr float kMaxAzimuthStep = 10.0f;
    static constexpr float kMaxElevationStep = 3.0f;
    static constexpr int kTimerMs = 100;
    static constexpr int kMinSide = 150;
    static constexpr QRgb kLabelColor = 0xFF0000FF;
    static constexpr QRgb kBoxColor = 0xFF0000C8;

    explicit C3DViewMDIChildWnd(COrqMDIFrameWnd* orqFrame, QWidget* parent = nullptr);
    ~C3DViewMDIChildWnd() override;

    // The pages (copied when asked, else taken), the contrast and region; the view record from
    // the plot-set preferences. A colour page of another size is told and left out. FALSE
    // without an image page.
    BOOL IntializeDisplay(std::unique_ptr<CKyvPage> page, std::unique_ptr<CKyvPage> colorPage, const SOrqDisplayColors& colors,
                          const tagRECT_SIZE& region, BOOL copyPages);
    // Copies of the two source pages of a dual view.
    void Set3DDualPages(const CKyvPage* first, const CKyvPage* second);
    // Draws the picture again at the area's size and repaints.
    void UpdateDisplay();
    // The surface, its labels and box or the interactive status lines, drawn in the area's
    // coordinates.
    virtual void OnDraw(QPainter& painter);
    // The new page of a change-page dialog at the area's size.
    void ReSize3D();

    // IOrqChildWindow
    EOrqChildKind GetOrqChildKind() const override
    {
        return m_pDualFirst != nullptr ? EOrqChildKind::Dual3DView : EOrqChildKind::View3D;
    }
    int GetListPosition() const override { return m_nPosition; }
    void SetListPosition(int position) override { m_nPosition = position; }
    CKyvPage* GetPage() override { return m_pPage.get(); }
    BOOL GetDisplayColors(SOrqDisplayColors& colors) const override;
    void RepaintImage() override { UpdateDisplay(); }
    BOOL IsPageModified() const override { return m_bDataChanged; }
    // A 3-D record, or a dual record for a dual view; the caller's reference.
    CKyvDataNode* GetSession() override;
    // The view, region, colours and placement of the record; light shading at its saved angles.
    void SetSession(CKyvDataNode& record) override;
    BOOL SaveModifiedPage() override { return FileSave(); }
    void SetPrintPageInfo(BOOL print) override { m_bPrintPageInfo = print; }
    // The area as shown, as large as the sheet takes it, below the page information when asked.
    int PrintPage(QPainter& painter) override;

    // The image frame's operations.
    int SetContrast(const tagSContrast& contrast) override;
    int GetContrast(tagSContrast& contrast, BOOL flag) override;
    int SetContrastChanged(BOOL changed) override;
    int GetColorMapMode() override { return m_sContrast.MapMode; }
    int UpdatePage() override;
    int InvalidateImage() override;
    int SetModifiedFlag(BOOL modified) override;
    int CreateBitmapInfoColors() override;
    int CloseImageManipDlgs() override;
    // The image-manipulation bar of a 3-D plot (colour mapping, plot orientation) opens beside
    // the picture, or closes.
    void OnImageManipBar();
    CImageManipControlBar* GetManipBar() const { return m_pManipBar.data(); }
    // The 2-D side's page (its window's, else the link's) is shown again.
    int UpdateImagePage() override;

    // I3DPlotReceiver: the orientation page's settings.
    void On3DPlotSettings(const tagSPlotSet& settings, CWnd* imageWindow) override;
    LRESULT OnPrivateMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    // IImageProcessingTarget: the steps of the confirmations, each one undo step on the view's
    // page; the region's mask where a step asks for regions.
    int PerformBackgroundPlaneSubtract() override;
    int PerformBackgroundParabolaSubtract(const float* coefficients, int mode) override;
    int BackgroundSubtractWraper(int kind) override;
    int PerformSmoothImage(BOOL fromRaw) override;
    int PerformImageSharpen() override;
    int PerformMedianFilter() override;
    int PerformFilterImage() override;
    int UpdateAllPageViewLink() override;
    int PerformStep(CPageProcessing::EStep step);
    int OnImageProcessDefineBackPlaneSubtract();
    int OnImageProcessDefineBackParabolaSubtract();
    int OnMaskImage();
    // IProcessingDialogTarget: the plane and parameter dialogs on the view's page; from raw
    // starts again from the page's raw data.
    void OnImageUndo() override;
    BOOL IsUndoPossible() const override { return m_bUndo; }
    int PerformPlaneSubtractInteractive(float a, float b, float c) override;
    void ClosePlaneSubtractInteractive() override;
    int PerformBackgroundStepFlatten(BOOL fromRaw) override;
    int PerformHighPassSubtract(BOOL fromRaw) override;
    int PerformBackgroundBackgroundZero(BOOL fromRaw) override;
    int PerformImageFastScanSmooth(BOOL fromRaw) override;
    // The modeless plane dialog, primed with the fitted plane; once while it is open.
    void OpenPlaneSubtractDialog();
    QDialog* GetPlaneSubtractDlg() const { return m_pPlaneDlg.data(); }
    // The modal parameter dialog of step flatten, high-pass, background zero or fast-scan smooth;
    // FALSE for another id.
    BOOL OpenParameterDialog(UINT id);
    // A copy of the page opens in an image window of the main frame, which runs the analysis
    // command (none for a new plot); FALSE when nothing opened.
    BOOL ForwardToImageWindow(UINT id);
    // The confirmation of a processing command; OK runs it.
    void OpenProcessingConfirmation(UINT command);
    // The processing commands; FALSE when the id is none of them.
    BOOL OnProcessingCommand(UINT id);
    std::optional<bool> ProcessingCommandEnabled(UINT id) const;

    // Runs a command; FALSE when it is none of the window's or disabled.
    BOOL OnCommand(UINT id);
    std::optional<bool> CommandChecked(UINT id) const;
    QAction* GetAction(UINT id) const;

    // The area as drawn (surface, labels and box) written to path in the format of an export
    // command; FALSE when not written (the user was told).
    BOOL ExportPicture(UINT command, const std::filesystem::path& path);
    // The page is written back to its file; FALSE when nothing was saved.
    BOOL FileSave();
    // Save As: the page into a file the user picks (or path), which it belongs to from then on;
    // FALSE when nothing was saved (the user was told why).
    BOOL FileSaveAs();
    BOOL SavePageAs(const std::wstring& path);
    void OnChangePage();
    // The page's information, and its controller's, in the text-box dialog.
    void OnPageInfo();
    void OnVintorPageInfo();

    // Interactive 3-D: the timer's step (exaggeration by the held buttons) and the mouse's.
    void SetInteractive3D(BOOL on);
    BOOL IsInteractive3D() const { return m_bInteractive3D; }
    void OnInteractiveTimer();
    void OnInteractiveMove(int x, int y);
    void SetInteractiveLightShading(BOOL on);
    BOOL IsLightShading() const { return m_bLightShading; }
    void OnLightShadeMove(int x, int y);
    // The exaggeration after one held-button tick.
    static float NextExaggeration(float value, bool up);

    // The window size the sizing rule gives for a proposed one: the area stays square (the side
    // the larger or smaller of the two by the way the size changed, at least kMinSide), unless
    // Ctrl is held and the change stays within ±20 pixels.
    QSize OnSizing(QSize proposed, QSize previous, bool control) const;
    // The picture's size for a drawing area.
    static QSize PictureSize(QSize area, float elevation);
    // What is drawn and where: the area widget, the picture and its top-left corner in it.
    QWidget* GetArea() const { return m_pArea; }
    const QImage& GetPicture() const { return m_picture; }
    QPoint GetPictureOrigin() const { return m_ptOrigin; }
    const CDisplay3DProc& GetRenderer() const { return m_proc; }
    const S3DViewParams& GetView() const { return m_sView; }
    void SetView(const S3DViewParams& view);
    // The label texts; empty while not shown.
    std::wstring GetLabelText(char axis) const;
    BOOL IsDualPickMode() const { return m_bDualPick; }
    const std::wstring& GetStatusLine(int line) const { return line == 0 ? m_strStatus[0] : m_strStatus[1]; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // The user drags the frame between these.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void CreateMenu();
    QAction* MakeAction(UINT id, const char* text);
    void UpdateCommands();
    void ReadViewFromPreferences();
    bool BeginProcessing();
    void EndProcessing(bool rescale, bool links);
    int RunFromRaw(BOOL fromRaw, CPageProcessing::EStep step);
    // The page's raw data in place of the page, as revert to raw does; FALSE without them.
    BOOL RevertToRaw();
    // The mask of the region the view shows; empty when none results.
    std::vector<uint8_t> RegionMask() const;
    void FindRawRange();
    // The open bar's histogram from the page.
    void RefreshBarHistogram();
    void Render(int stage);
    void DrawLabels(QPainter& painter);
    void Box3D(QPainter& painter);
    QPointF Project(int column, int row, float value) const;
    void UpdateStatusLines();
    void OnAreaResized();
    void OnMousePress(QMouseEvent& event);
    void OnMouseRelease(QMouseEvent& event);
    void OnMouseMove(QMouseEvent& event);
    void OnDoubleClick();

    COrqMDIFrameWnd* m_pOrqFrame = nullptr;   // outlives its children
    QMainWindow* m_pInnerWindow = nullptr;    // Qt children from here
    QWidget* m_pArea = nullptr;
    std::map<UINT, QAction*> m_actions;
    QPointer<CImageManipControlBar> m_pManipBar;
    QPointer<QDialog> m_pPlaneDlg;              // the modeless plane dialog, a Qt child
    int m_nSavedMapMode = 0;                    // the map mode before the plane dialog opened

    std::unique_ptr<CKyvPage> m_pPage;          // the window's own copies
    std::unique_ptr<CKyvPage> m_pColorPage;
    std::unique_ptr<CKyvPage> m_pDualFirst;
    std::unique_ptr<CKyvPage> m_pDualSecond;
    tagRECT_SIZE m_rcRegion;
    int m_nDisplayMode = 0;
    tagSContrast m_sContrast;
    tagSContrast m_sSavedContrast;              // while light shading
    // The colour scale a new window opens with: the display's current one.
    tagsHSVColor m_hsvStart = fotrix::CDisplayParams::m_HSVStart;
    tagsHSVColor m_hsvEnd = fotrix::CDisplayParams::m_HSVEnd;
    int m_nColorDirection = fotrix::CDisplayParams::m_nColorDirection;
    int m_nColorCount = fotrix::CDisplayParams::m_nNoOfColors;
    S3DViewParams m_sView;
    int m_nSavedShading = 0;
    CDisplay3DProc m_proc;
    QImage m_picture;
    QPoint m_ptOrigin;
    int32_t m_nRawMax = 0;
    int32_t m_nRawMin = 0;

    QTimer m_timer;
    BOOL m_bInteractive3D = FALSE;
    BOOL m_bLeftDown = FALSE;
    BOOL m_bRightDown = FALSE;
    BOOL m_bLightShading = FALSE;
    BOOL m_bLightFollowing = FALSE;
    BOOL m_bDualPick = FALSE;
    BOOL m_bDualMask = FALSE;
    BOOL m_bModified = FALSE;
    BOOL m_bDataChanged = FALSE;
    BOOL m_bContrastChanged = FALSE;
    BOOL m_bUndo = FALSE;
    BOOL m_bPrintPageInfo = FALSE;
    QSize m_lastAreaSize;
    bool m_bSizing = false;
    bool m_bFrameDrag = false;
    QSize m_sizeExtra{-1, -1};   // the window around the area: frame, menu
    std::wstring m_strStatus[2];

    QFont m_labelFont;
    int m_nPosition = -1;
};
