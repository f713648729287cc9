#pragma once
// The chart plot of an analysis image: the page reduced to a set of lines, each drawn as a curve
// whose height follows the data, every curve a fixed number of pixels below the one before, drawn
// once into a bitmap of the page's size and stretched onto the window. The main frame makes it
// through its creator table and owns it in its MDI area. User-interface thread only.

#include <memory>
#include <vector>

#include <QImage>

#include "orvane/analysis/OrqChildFactory.h"
#include "orvane/foundation/PrivateMessage.h"
#include "orvane/frames/OrvaneMDIChildWnd.h"

class COrqMDIFrameWnd;
class QAction;
class QMainWindow;
class QMenu;
class QPainter;

// The chart parameters, copied as one block.
struct SChartPlotParams {
    int nSizeCode = 2;       // a new window's client area is 32 << code pixels square
    int nLineSkip = 1;       // 1..16
    float fZScale = 1.0f;    // -100..100
};
static_assert(sizeof(SChartPlotParams) == 12);

class CChartPlotMDIChildWnd : public COrvaneMDIChildWnd, public IOrqChildWindow, public IPrivateMessageReceiver {
public:
    static constexpr UINT IDR_MENU = 7056;
    static constexpr UINT IDR_POPUP = 6431;
    static constexpr UINT ID_CHART_SETTINGS = 44391;
    static constexpr UINT ID_CHART_SETTINGS_2 = 44434;
    static constexpr UINT ID_COPY = 57634;
    static constexpr UINT IDS_NO_PAGE = 30035;
    static constexpr UINT WM_UPDATE_CHART_PARAMS = WM_APP + 25;   // wParam: const SChartPlotParams*
    static constexpr QRgb kPenColor = 0xFF7D0000;       // RGB(125, 0, 0)
    static constexpr QRgb kFillColor = 0xFF7D7D7D;      // RGB(125, 125, 125)

    explicit CChartPlotMDIChildWnd(COrqMDIFrameWnd* orqFrame, QWidget* parent = nullptr);
    ~CChartPlotMDIChildWnd() override;

    // A copy of the page; of the parameters only the size code is taken, the line skip starts at 1
    // and the Z scale at 1.0. Without a page the user is told and the result is false.
    bool InitializeDisplay(const CKyvPage* page, const SChartPlotParams& params);
    // Draws the curves into the bitmap; false when the reduction gives no data.
    bool DrawChart();
    // The block becomes the window's, the chart is drawn again: -1 for a null block, else 0.
    LRESULT OnUpdateChartParams(const SChartPlotParams* params);
    // The settings dialog on this window.
    void OnChartSettings();
    // The chart's commands (the settings, the copy of the chart shown); FALSE for others and
    // without a page.
    BOOL OnCommand(UINT id);
    // The pop-up of the right button (6431).
    std::unique_ptr<QMenu> BuildPopupMenu();
    QAction* GetAction(UINT id) const;

    const SChartPlotParams& GetParams() const { return m_sParams; }
    const QImage& GetBitmap() const { return m_bitmap; }
    QWidget* GetArea() const { return m_pArea; }
    // What the last drawing used: the line skip, the number of curves and the pixels between them.
    int GetEffectiveSkip() const { return m_nSkip; }
    int GetCurveCount() const { return m_nCurves; }
    int GetCurveSpacing() const { return m_nSpacing; }
    // The spacing rule: the line skip raised so that at least 3 pixels fall to a curve, or the
    // pixels between curves widened to fill the height; the number of curves.
    static void CurveLayout(int height, int& skip, int& spacing, int& curves);

    // IOrqChildWindow
    EOrqChildKind GetOrqChildKind() const override { return EOrqChildKind::ChartPlot; }
    int GetListPosition() const override { return m_nPosition; }
    void SetListPosition(int position) override { m_nPosition = position; }
    CKyvPage* GetPage() override { return m_pPage.get(); }
    LRESULT OnPrivateMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void ShowPopupMenu(const QPoint& globalPosition);
    void UpdateCommands();

    COrqMDIFrameWnd* m_pOrqFrame = nullptr;   // outlives its children
    QMainWindow* m_pInnerWindow = nullptr;    // Qt children from here
    QWidget* m_pArea = nullptr;
    std::vector<QAction*> m_actions;          // of the menu bar
    std::unique_ptr<CKyvPage> m_pPage;
    SChartPlotParams m_sParams;
    QImage m_bitmap;
    int m_nSkip = 0;
    int m_nCurves = 0;
    int m_nSpacing = 0;
    int m_nPosition = -1;
};
