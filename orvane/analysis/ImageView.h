#pragma once
// The image pane of the analysis image window: draws the frame's colour-mapped picture with its
// overlays (user regions, the cursor-mode points and lines, the scale bar and the tip track) into
// a memory picture, turns mouse and keys into region editing, cursor-mode measurements and the
// selections of the two-window operations, and writes the measurement text of the status bar.
// Points and regions are also kept as normalised image positions, so that a resize keeps them on
// the same image places. User-interface thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QCursor>
#include <QImage>
#include <QPointer>

#include "orvane/analysis/ImageCoordinates.h"
#include "orvane/frames/KyvPreviewView.h"
#include "orvane/frames/KyvView.h"
#include "orvane/image/KyvShape.h"

class CDragWnd;
class CHistoryMarker;
class CHistoryNotificationManager;
class CImageMDIChildFrm;
class CKyvPage;

class CImageView : public CKyvView {
public:
    // Tools of the region commands.
    static constexpr int kToolNone = 0;
    static constexpr int kToolRectangle = 6;   // one rectangle, then no tool
    static constexpr int kToolInclude = 8;
    static constexpr int kToolExclude = 9;
    // Section-view line modes: free, horizontal across the data, vertical across the data.
    static constexpr int kLineFree = 0;
    static constexpr int kLineHorizontal = 1;
    static constexpr int kLineVertical = 2;
    static constexpr UINT ID_SCALE_BAR = 59301;
    // Cursors: a drawing tool in hand, moving what is drawn, picking the image.
    static constexpr UINT kDrawToolCursor = 6834;
    static constexpr UINT kMoveToolCursor = 6835;
    static constexpr UINT kSelectionCursor = 8569;
    static constexpr UINT ID_SHOW_TIP_TRACK = 59431;
    static constexpr UINT ID_SHOW_HIDE_RECT = 44379;
    static constexpr UINT ID_DRAW_CURSOR = 44332;
    static constexpr UINT ID_DRAW_RECTANGLE = 44005;
    static constexpr UINT ID_INCLUDE_REGIONS = 44329;
    static constexpr UINT ID_EXCLUDE_REGIONS = 44330;
    static constexpr UINT ID_ERASE_ALL_RECTANGLES = 44008;
    static constexpr UINT ID_EDIT_COPY = 57634;
    static constexpr UINT ID_SET_DEFAULT_SIZE = 8194;
    static constexpr UINT ID_LOAD_IN_SCAN_AREA = 59503;
    static constexpr UINT ID_SHOW_HISTORY_NOTIFICATIONS = 59501;
    static constexpr UINT ID_SHOW_HISTORY_PARAM_CHANGES = 59502;
    static constexpr int kScaleBarHeight = 16;
    static constexpr QRgb kTipTrackColor = 0xFF80FFFF;

    explicit CImageView(CImageMDIChildFrm& frame, QWidget* parent = nullptr);
    ~CImageView() override;

    // Draws everything into the memory picture again and repaints.
    void UpdateDisplay();
    // What the view shows, overlays included, at the view's size.
    const QImage& GetMemoryPicture() const { return m_memory; }
    // Hides the markers, ends the interaction and the line mode, clears and redraws.
    void OnSelectionChangeCursorMode(int mode);
    void SetSectionLineMode(int mode) { m_nLineMode = mode; }
    int GetSectionLineMode() const { return m_nLineMode; }
    // A horizontal or vertical section line through the middle of the image, told to the panel.
    void PlaceSectionLine();
    // Handles the view's own commands; FALSE for others. Enabled and checked states of them.
    BOOL OnCommand(UINT id);
    std::optional<bool> CommandEnabled(UINT id) const;
    std::optional<bool> CommandChecked(UINT id) const;

    // Regions (view pixels, sign +1 include, -1 exclude) and the tool that draws them.
    const std::vector<CKyvRectangle>& GetRegions() const { return m_regions; }
    int GetSelectedRegion() const { return m_nSelected; }
    int GetTool() const { return m_nTool; }
    void SetTool(int tool);
    void EraseAllRectangularRegion();
    // An include region over page pixels (a session's spectra rectangle), selected.
    void AddPageRegion(const RECT& page);
    // The regions as page pixels: left, top, right, bottom, sign; clipped to the page, in order.
    std::vector<std::array<int, 5>> CopyToBoxStruct() const;
    BOOL GetShowRegions() const { return m_bShowRegions; }
    BOOL GetScaleBar() const { return m_bScaleBar; }
    void SetScaleBar(BOOL on);
    BOOL GetTipTrack() const { return m_bTipTrack; }

    // Cursor-mode points in view pixels; whether they are placed.
    POINT GetStartPoint() const { return m_start; }
    POINT GetEndPoint() const { return m_end; }
    POINT GetThirdPoint() const { return m_third; }
    BOOL IsCursorModeActive() const { return m_bCursorActive; }
    void SetCursorModeActive(BOOL active) { m_bCursorActive = active; }
    // Session accessors: the points as normalised image positions.
    image_coordinates::SNormalizedPoint GetNormalizedPoint(int which) const;
    void SetNormalizedPoint(int which, const image_coordinates::SNormalizedPoint& point);
    // The lattice's end and third point put at the start less and plus 25 page pixels.
    void PlaceLatticePoints();
    // From the lattice panel's edits: vector A (which 0) or B (1) stretched to a physical length,
    // B turned about the origin to an angle (degrees) from A on its side, the origin moved to a
    // physical position with both vectors. Each keeps the points on the image and tells the panel.
    void UpdateLatticeABLengths(int which, float length);
    void UpdateLatticeAngle(float angle);
    void UpdateCenterPoint(float x, float y);
    // The lattice grid: the points (x0, y0) + j u + i v (page pixels) for j within ±countU and i
    // within ±countV that fall on the page, drawn as 5 x 5 squares in the colour.
    struct SLatticeGridPoint {
        float x = 0, y = 0;
        COLORREF colour = 0;
    };
    void CalculateGridPoints(int countU, int countV, float x0, float y0, float ux, float uy, float vx, float vy, COLORREF colour);
    void ClearLatticePeriods();
    const std::vector<SLatticeGridPoint>& GetLatticeGridPoints() const { return m_latticeGrid; }
    // The lattice grid as it was kept (a session's), page pixels; drawn again.
    void SetAngleLatticePoints(std::vector<SLatticeGridPoint> points);
    // The sections cut so far (page pixels), each drawn in its colour with its label.
    struct SSectionMark {
        float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        COLORREF colour = 0;
        std::wstring label;
    };
    void AddSectionViewPoint(SSectionMark mark);
    void ClearSectionViewPoints();
    const std::vector<SSectionMark>& GetSectionViewPoints() const { return m_sectionMarks; }
    void SetSectionViewPoints(std::vector<SSectionMark> marks);
    // The spectra positions of the spectral view (page pixels, so that zoom and resize keep
    // them), drawn as 5 x 5 squares.
    static constexpr COLORREF kSpectralGridColor = 0xFF0000;
    void AddSpectralGridPoint(float x, float y);
    void ClearSpectralGrid();
    const std::vector<SLatticeGridPoint>& GetSpectralGridPoints() const { return m_spectralGrid; }
    // The marked point of the point and spectral modes put on the page pixel and shown.
    void SetMarkedPoint(LONG x, LONG y);
    // The status text of the cursor mode (the frame's pane 44416).
    const std::wstring& GetStatusText() const { return m_strStatus; }
    void SetStatusText(const std::wstring& text) { m_strStatus = text; }
    // The history flags from the frame: the markers are made again, or cleared when both are off.
    void SetHistoryFlags(BOOL notifications, BOOL parameters);
    BOOL GetShowNotifications() const { return m_bShowNotifications; }
    BOOL GetShowParameterChanges() const { return m_bShowParameterChanges; }
    // Commands 59501 and 59502: toggle a flag, mark or clear, and tell the frame.
    void OnShowHistoryNotifications();
    void OnShowHistoryParamChanges();
    // Markers where the page's history holds notifications or parameter changes.
    void MarkHistoryChangesOnImage();
    void ClearHistoryMarkers();
    // Each marker to its pixel's view position less 3 pixels, shown.
    void DrawHistoryChanges();
    std::vector<CHistoryMarker*> GetHistoryMarkers() const;
    // The page of the other line direction, read from the page's file; tests put their own.
    using ReversePageSource = std::function<std::unique_ptr<CKyvPage>(const CKyvPage&)>;
    void SetReversePageSource(ReversePageSource source) { m_reversePageSource = std::move(source); }
    static std::unique_ptr<CKyvPage> ReadReversePage(const CKyvPage& page);

    // Prints into page: the page information first when asked, the image as the largest square
    // that leaves a fifth for the scales (an eighth smaller per side in a preview), the colour
    // scale to its right and the horizontal scale under it. 0 when there is nothing to print.
    int PrintPage(QPainter& painter, const QRect& page, BOOL pageInfo, BOOL preview);
    // The label and value columns of the page information; its height in painter units.
    std::vector<std::pair<std::wstring, std::wstring>> PageInfoLines() const;
    int PrintPageInfo(QPainter& painter, const QRect& area);

    // The export file's path from the image-view file dialog, proposed with the page's file name
    // and the format's extension; empty on Cancel. The format chosen there is kept.
    std::wstring GetFileName(int format);
    int GetLastExportFormat() const { return m_nLastExportFormat; }

    // Draws the picture with its overlays, as the screen shows it.
    void Draw(QPainter& painter);
    // The view's status text for a view point (mode 0 only inside the image).
    void DisplayCursorModeStatus(POINT point);
    // The cursor at a view point: picking, moving, a tool in hand, over the image or not.
    QCursor MouseCursor(const POINT& point) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    struct SPlaced {
        image_coordinates::SNormalizedPoint start, end, third;
    };
    QRect ImageRect() const;
    bool InImage(POINT point) const;
    void ClipToImage(POINT& point) const;
    void StoreNormalized();
    void PlaceFromNormalized();
    void OnCursorModeLButtonDown(POINT point);
    void SetSectionLines(POINT point);
    // The section line (mode 3) or the measured lattice (mode 4) to the cursor-mode panel.
    void ReportToPanel();
    void AddRegion(const RECT& rect);
    int RegionAt(POINT point) const;
    void DrawRegions(QPainter& painter);
    void DrawCursorOverlay(QPainter& painter);
    void DrawLatticeGrid(QPainter& painter);
    void DrawSectionMarks(QPainter& painter);
    void DrawSpectralGrid(QPainter& painter);
    void DrawScaleBar(QPainter& painter);
    // Where the scale bar is drawn, kept inside the image, with its label; empty when none shows.
    QRect ScaleBarRect(std::wstring* label = nullptr) const;
    void DrawTipTrack(QPainter& painter);
    void CopyToClipboard();
    std::wstring PointText(LONG px, LONG py) const;
    void UpdateMarkers();

    CImageMDIChildFrm& m_frame;
    QImage m_memory;                     // what the view shows
    POINT m_start{}, m_end{}, m_third{};
    SPlaced m_normalized;
    BOOL m_bCursorActive = FALSE;
    BOOL m_bLatticePlaced = FALSE;
    int m_nLineMode = kLineFree;
    int m_nDragging = 0;                 // 0 none, 1 start, 2 end, 3 third, 4 whole line, 5 rubber band, 6 region, 7 scale bar
    POINT m_lastPoint{};
    RECT m_rubber{};
    std::vector<CKyvRectangle> m_regions;
    std::vector<SLatticeGridPoint> m_latticeGrid;   // page pixels, so that zoom and resize keep it
    std::vector<SLatticeGridPoint> m_spectralGrid;  // page pixels
    std::vector<SSectionMark> m_sectionMarks;       // page pixels
    std::vector<image_coordinates::SNormalizedRect> m_normalizedRegions;
    int m_nSelected = -1;
    int m_nTool = kToolNone;
    int m_nToolSign = 1;
    BOOL m_bShowRegions = TRUE;
    BOOL m_bScaleBar = FALSE;
    POINT m_scaleBarCorner{-1, -1};      // bottom-right corner in view pixels, -1: the image's
    QPoint m_scaleBarGrab;               // from the pointer to the corner while it is dragged
    BOOL m_bTipTrack = FALSE;
    BOOL m_bShowNotifications = FALSE;
    BOOL m_bShowParameterChanges = FALSE;
    std::wstring m_strStatus;
    std::unique_ptr<CHistoryNotificationManager> m_pHistoryNotifications;   // made on first use
    std::vector<QPointer<CHistoryMarker>> m_historyMarkers;                 // Qt children
    ReversePageSource m_reversePageSource;
    int m_nLastExportFormat = 0;         // the export format of the last file dialog
    QPointer<CDragWnd> m_markers[3];     // plus sign, white circle, yellow circle: Qt children
};
