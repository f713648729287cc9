#pragma once
// The analysis program's window for line-type data pages (spectra, sections, line scans): each
// line of a page is a curve of the XY graph, processed (smoothing, derivatives, integral) and
// averaged per page, with cursor read-outs, statistics between the cursors and, in spectra
// windows, a status bar. The main frame makes it through its creator table and owns it in its MDI
// area; the window owns its pages. User-interface thread only.

#include <memory>
#include <string>
#include <vector>

#include <QPointer>

#include "orvane/analysis/ImgLineSettings.h"
#include "orvane/analysis/TracelMDIChildWnd.h"
#include "orvane/chart/TracelIndexDisplay.h"
#include "orvane/chart/XYGraphDialogOwner.h"
#include "orvane/chart/XYLineFormatDlg.h"
#include "orvane/chart/XYScale.h"
#include "orvane/foundation/PrivateMessage.h"

class COrqGraphWndSession;
class COrqMDIFrameWnd;
class QAction;
class QLabel;
class QMenu;
class QStatusBar;
class QToolBar;

class CStaticGraphMDIChildWnd : public CTracelMDIChildWnd,
                                public IPrivateMessageReceiver,
                                public IImgLineSettingsOwner,
                                public IXYGraphDialogOwner {
public:
    static constexpr int kMaxPages = 10;
    // Processing kinds of the lines; the others draw the raw values.
    static constexpr int kRawKind = 4;
    static constexpr int kDefaultProcessing = 5;
    static constexpr int kSmoothing = 8;
    static constexpr int kDerivative = 32;
    static constexpr int kSecondDerivative = 64;
    static constexpr int kIntegral = 128;
    // Averaging modes.
    static constexpr int kAverageOff = 0;
    static constexpr int kAverageWithLines = 1;
    static constexpr int kAverageOnly = 2;
    static constexpr int kAverageOfMarked = 3;
    static constexpr int kAverageOnlyToo = 4;
    // Commands.
    static constexpr UINT kPickCursor = 8569;   // cross-graph and add-plot picking
    static constexpr UINT ID_PREV_CURVE = 59237;
    static constexpr UINT ID_PREV_CURVE2 = 59244;
    static constexpr UINT ID_NEXT_CURVE = 59238;
    static constexpr UINT ID_NEXT_CURVE2 = 59242;
    static constexpr UINT ID_CURSOR_MODE = 59239;
    static constexpr UINT ID_CURSOR_MODE2 = 59246;
    static constexpr UINT ID_ZOOM = 59240;
    static constexpr UINT ID_ZOOM2 = 59245;
    static constexpr UINT ID_AUTO_SCALE = 59241;
    static constexpr UINT ID_AUTO_SCALE2 = 59247;
    static constexpr UINT ID_SELECT_LINES = 59243;
    static constexpr UINT ID_STATISTICS = 8847;
    static constexpr UINT ID_SLICING = 59297;
    static constexpr UINT ID_PAGE_INFO = 59174;
    static constexpr UINT ID_ADD_PLOT = 59233;
    static constexpr UINT ID_X_RANGE = 6672;
    static constexpr UINT ID_SETTINGS = 6668;
    static constexpr UINT ID_FORMAT_LINES = 6671;
    static constexpr UINT ID_XY_SCALE = 6669;
    static constexpr UINT IDR_CONTEXT_MENU = 7055;
    static constexpr UINT ID_FILE_SAVE_AS = 57604;
    static constexpr UINT ID_EXPORT_FIRST = 9629;   // 9629 to 9638: formats 1 to 10
    static constexpr UINT ID_EXPORT_LAST = 9638;
    static constexpr UINT ID_EXPORT_BTN = 44320;
    static constexpr UINT ID_TOOL_BAR = 6551;
    static constexpr UINT ID_STATUS_BAR = 6552;
    static constexpr int kStatusPaneX = 59295;
    static constexpr int kStatusPaneY = 59296;
    static constexpr UINT WM_SET_CROSS_GRAPH = WM_APP + 61;
    static constexpr UINT WM_SET_ADD_PLOT = WM_APP + 62;
    static constexpr unsigned kNoStatisticsStringId = 30077;
    static constexpr unsigned kStatisticsStringId = 30177;
    static constexpr int kSpectrumSource = 7;
    static constexpr unsigned kCloseCaptionStringId = 6026;
    static constexpr int kFail = static_cast<int>(0x80004005u);   // the COM failure code callers test
    static constexpr unsigned kListQuestionStringId = 30156;
    static constexpr unsigned kWriteFailedStringId = 30245;
    static constexpr unsigned kAppendQuestionStringId = 16564;
    static constexpr unsigned kReadOnlyStringId = 7334;
    static constexpr unsigned kDataFileCaptionId = 30178;
    static constexpr int kListFieldWidth = 18;
    // Export formats: 1 raw, 2 pcx, 3 none, 4 eps, 5 bmp, 6 tif, 7 png, 8 jpg, 9 gif (none),
    // 10 the ASCII listing, 11 Sun raster.
    static constexpr int kExportBmp = 5;
    static constexpr int kExportAscii = 10;
    static constexpr int kExportSunRaster = 11;

    explicit CStaticGraphMDIChildWnd(COrqMDIFrameWnd* pFrame = nullptr, QWidget* parent = nullptr);
    ~CStaticGraphMDIChildWnd() override;

    // IOrqChildWindow
    EOrqChildKind GetOrqChildKind() const override
    {
        return m_bSpecWnd ? EOrqChildKind::SpectrumWindow : EOrqChildKind::StaticGraph;
    }
    CKyvPage* GetPage() override { return m_Pages.empty() ? nullptr : m_Pages.front().get(); }
    std::vector<CKyvPage*> GetPages() override;
    // A copy of the caller's page is added.
    BOOL AddGraphPage(CKyvPage* page) override;

    // --- the window's own operations, in their order ---
    // Clears the window and shows the page: 0, or -1 (page dropped) when it is null or not a line
    // or histogram page.
    virtual int CreateStaticCurve(std::unique_ptr<CKyvPage> pPage);

    // A further page with its curves and average: 0, or -1 unless the window holds 1 to 9 pages
    // and the page is a line or histogram page.
    int AddPageToGraph(std::unique_ptr<CKyvPage> pPage);
    // Reads the values of every page into the records, processes and redraws: 0, or kFail
    // without a page.
    int UpdateDisplayData();
    // Spectra windows show the status bar.
    void SetSpecWndFlag(int nFlag);
    BOOL GetSpecWndFlag() const { return m_bSpecWnd; }
    int GetPageCount() const { return static_cast<int>(m_Pages.size()); }

    // Processing and averaging: both reprocess and redraw.
    void SetProcessingKind(int nKind);
    int GetProcessingKind() const { return m_nProcessing; }
    void SetAverageMode(int nMode);
    int GetAverageMode() const { return m_nAverageMode; }
    // The average curve of a page; -1 for none.
    int GetAverageCurve(int nPage) const;
    // A line curve's user-visible mark, used by averaging mode 3.
    void MarkCurveVisible(int nIndex, BOOL bVisible);
    // A spectrum window's lines shown and marked by one flag each; the first flagged line becomes
    // the current curve (the first curve when none is flagged).
    void ApplyLineFlags(const std::vector<int>& flags);
    const tagSImageDataInfo* GetDataInfo(int nIndex) const;
    const std::wstring& GetGraphTitle() const { return m_CurveGroup.m_strTitle; }

    // The X range with the logarithmic rules; the display range follows while X auto is on.
    void SetXAxisRange(double dMin, double dMax, double dStep);
    // The sample index a cursor X snaps to on the selected curve; -1 for none.
    int SnapCursorIndex(double dX) const;
    // Statistics between the cursors on the selected curve, shown in the message dialog; the
    // text shown is kept.
    void OnCursorModeStatButton();
    const std::wstring& GetStatisticsText() const { return m_strStatistics; }
    BOOL GetCrossGraphFlag() const { return m_bCrossGraph; }
    BOOL GetAddPlotFlag() const { return m_bAddPlot; }
    // Set while an add plot this window started is pending.
    BOOL GetAddPlotPending() const { return m_bAddPlotPending; }
    BOOL GetSelectLines() const { return m_bSelectLines; }
    QToolBar* GetToolBar() const { return m_pToolBar; }
    // Null outside spectra windows.
    QStatusBar* GetStatusBarWidget() const { return m_pStatusBar; }
    QString GetStatusPaneText(int nPane) const;

    // --- files ---
    // Asks for a WZ4 file and saves the first page there (new, appended or replaced).
    void OnFileSaveAs();
    // Saves the first page at path; an existing file is appended to or replaced as the user
    // answers, and replaced only by a complete write. TRUE when written.
    BOOL SavePageAs(const std::wstring& path);
    // Asks for a file and exports in the format (1 to 11), which becomes the remembered one.
    void ExportImageToFormat(int nFormat);
    // Writes the export of the format at path; TRUE when written. Formats 3 and 9 write nothing.
    BOOL ExportToFile(int nFormat, const std::wstring& path);
    int GetExportFormat() const { return m_nExportFormat; }
    // The ASCII listing of the first page at path; TRUE when written.
    BOOL ExportAscii(const std::wstring& path);
    // A listing cell: value written against the previous value of its column, left-aligned in 18.
    static std::wstring FormatListValue(double dValue, double dPrevious);
    // The export commands' state: 9631 and 9637 write nothing.
    static bool IsExportEnabled(UINT id) { return id != ID_EXPORT_FIRST + 2 && id != ID_EXPORT_FIRST + 8; }

    // The page information of the first page in the message dialog.
    void OnPageInfo();
    // The slice window of a copy of the first page when it is a grid of spectra; otherwise told.
    void OnSlicing();
    // The X-range dialog; OK takes its range and auto flag.
    void OnXRange();

    // --- the graph's dialogs ---
    // The line settings (titles, fonts, colours, bars, grid, averaging) of the window; OK applies.
    void OnSettings();
    tagSImgLineSettings GetDisplaySettings() const;
    void ApplyDisplaySettings(const tagSImgLineSettings& settings) override;
    // The modeless line-format dialog, a plot for each curve (shown flag, processing, format).
    void OnFormatLines();
    void ApplyXYFormatLineSettings() override;
    // The modeless scale dialog: the X range, log flags and the first curve's Y range.
    void OnXYScale();
    void ApplyXYScaleSettings() override;
    CXYLineFormatDlg* GetLineFormatDlg() const { return m_pLineFormatDlg.data(); }
    CXYScale* GetXYScaleDlg() const { return m_pXYScaleDlg.data(); }
    // The graph's context menu, its items enabled and checked by the window's state.
    std::unique_ptr<QMenu> BuildContextMenu();

    // --- printing ---
    void SetPrintPageInfo(BOOL print) override { m_bPrintPageInfo = print; }
    // The graph's picture on the page, keeping its aspect, after the page information when that
    // is on; 1 when drawn.
    int PrintPage(QPainter& painter) override;
    // Caption and value of each line of the printed page information.
    std::vector<std::pair<std::wstring, std::wstring>> PageInfoLines() const;

    // --- sessions ---
    // The window's record (a graph-window record with one reference for the caller).
    CKyvDataNode* GetSession() override;
    // Takes the settings of a record; the further pages it names are added from their files.
    void SetSession(CKyvDataNode& record) override;

    // Commands of the table; FALSE for others.
    BOOL OnCommand(UINT id) override;
    // The cross-graph and add-plot flags (set to wParam); 0.
    LRESULT OnPrivateMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Physical value of a raw value of page p.
    double Physical(int nPage, double dRaw) const;

    // Overrides of the graph.
    void GenerateCoordsFromData() override;
    int PickCurve(POINT point) override;
    int GetCursorModePoint(int nCursor, POINT* pPoint) override;
    int GetCursorWindowPoint(double dX, POINT* pPoint) override;
    void MapCursorPointsToDataValues() override {}
    void UpdateCursorPosPhysValues() override;
    void UpdateAvgDataCursorIndex() override {}

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // Closing asks the frame first: a window picked for its pending operation stays.
    void closeEvent(QCloseEvent* event) override;
    // Clicks on the graph in the frame's cross-graph and add-plot modes pick this window.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void UpdateModeCursor();

    struct SPageLayout {
        int nFirstCurve = 0;   // the first line curve of the page
        int nLines = 0;        // line curves; the average curve follows them
        int nPoints = 0;       // values a line
        BOOL bOwnX = FALSE;    // the first stored line holds the X values
        std::vector<double> xValues;
    };

    void BuildBars();
    // The record of the window's kind, new and empty, with one reference.
    virtual COrqGraphWndSession* CreateSessionObject();
    // The pages' paths and ids into the record, and back.
    virtual void GetSessionPage(COrqGraphWndSession& record);
    virtual void SetSessionPage(COrqGraphWndSession& record);
    void AddPageCurves(int nPage);
    void ReadPageValues(int nPage);
    // The processed values of a line curve from its raw values.
    virtual void ProcessCurve(int nCurve);
    void ProcessDataAverage();
    void ApplyAverageMode();
    virtual void UpdateXMaxMinValues();
    // Keeps of consecutive points in one pixel column the first, then the column's minimum,
    // maximum and last point, each only when different from the point before.
    static void ReduceColumns(std::vector<POINT>& points);
    // The stored values of a page line of width values (32-bit integers, or floats for the line
    // types that keep them); empty when the page does not hold the whole line.
    static std::vector<double> ReadStoredLine(CKyvPage& page, int nLine, int nWidth);
    void UpdateYMaxMinValues();
    void Refresh();
    void UpdateStatusPanes();
    void SelectNextCurve(int nStep);
    int PageOfCurve(int nCurve) const;
    bool IsAverageCurve(int nCurve) const;
    // X of value k of the curve.
    double CurveX(int nCurve, int k) const;
    int LineCurveCount() const;
    // The half-width of the processing window for a line of n values.
    int ProcessingHalfWidth(int n) const;

    COrqMDIFrameWnd* m_pFrame = nullptr;   // not owned
    std::vector<std::unique_ptr<CKyvPage>> m_Pages;
    std::vector<SPageLayout> m_Layout;     // one per page
    std::vector<tagSImageDataInfo> m_DataInfo;   // one per curve
    std::vector<int> m_CurvePage;          // the page of each curve
    int m_nProcessing = kDefaultProcessing;
    int m_nAverageMode = kAverageOff;
    BOOL m_bSpecWnd = FALSE;
    BOOL m_bSelectLines = FALSE;
    BOOL m_bCrossGraph = FALSE;
    BOOL m_bAddPlot = FALSE;
    BOOL m_bAddPlotPending = FALSE;
    double m_dDataXMin = 0.0;   // the X extent of the values, for cursor clamping
    double m_dDataXMax = 0.0;
    std::wstring m_strStatistics;
    int m_nExportFormat = kExportBmp;
    BOOL m_bPrintPageInfo = TRUE;
    QToolBar* m_pToolBar = nullptr;       // children of the window
    QStatusBar* m_pStatusBar = nullptr;
    QLabel* m_pStatusX = nullptr;
    QLabel* m_pStatusY = nullptr;
    std::vector<QAction*> m_Actions;
    QPointer<CXYLineFormatDlg> m_pLineFormatDlg;   // children of the window
    QPointer<CXYScale> m_pXYScaleDlg;
};
