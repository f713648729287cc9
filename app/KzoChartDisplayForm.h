#pragma once
// The form of a chart display item: its live oscilloscope graph with zoom and pan modes, automatic
// scaling and the time window the graph scrolls over. Closing it hides it.
//
// Threads: the user-interface thread.

#include <cstdint>
#include <memory>

#include <QWidget>

#include "platform/WinTypes.h"
#include "zam/TWin.h"

class CKzoChartWndSession;
class CKzoItem;
class COscilloscopeGraph;
class CTracelWnd;
class QAction;
class QToolBar;

namespace App {

class CompositeEditControl;
class TracelControl;

class KzoChartDisplayForm : public QWidget, public CTWin {
public:
    // The graph's input tool modes of the four mode buttons, and the one with none checked.
    static constexpr int kModeNone = 1;
    static constexpr int kModeZoom = 2;
    static constexpr int kModePan = 3;
    static constexpr int kModeYZoom = 6;
    static constexpr int kModeYPan = 7;
    // The chart item's time interval (seconds).
    static constexpr int32_t kDurationParam = 100;
    // The catalogue's entries of the tool strip's hints.
    static constexpr UINT kZoomTipId = 59240;
    static constexpr UINT kAutoScaleTipId = 59241;
    static constexpr UINT kPanTipId = 59404;
    static constexpr UINT kYZoomTipId = 59442;
    static constexpr UINT kYPanTipId = 59443;

    // The item takes the new time intervals; it may be null.
    explicit KzoChartDisplayForm(CKzoItem* pItem, QWidget* pParent = nullptr);
    ~KzoChartDisplayForm() override;

    CTracelWnd* GetTracelWnd() const;
    COscilloscopeGraph* GetGraph() const;
    // The graph's time range, without storing it in the item.
    void UpdateChartDuration(double dSeconds);
    // A new record filled by the graph; null without a graph.
    std::unique_ptr<CKzoChartWndSession> GetSession() const;
    void SetSession(const CKzoChartWndSession& session);

    CompositeEditControl* GetTimeIntervalEdit() const { return m_pInterval; }
    QToolBar* GetToolBar() const { return m_pToolBar; }
    QAction* GetAction(const QString& text) const;
    int GetInputToolMode() const { return m_nMode; }

protected:
    void closeEvent(QCloseEvent* pEvent) override;

private:
    void OnModeClicked(QAction* pAction, int nMode);
    void OnAutoScale();
    void OnIntervalChanged(double dSeconds);
    void ApplyTimeRange(double dSeconds);

    CKzoItem* m_pItem;   // not owned: the item object's
    TracelControl* m_pHost = nullptr;   // children, owned by the widget
    CompositeEditControl* m_pInterval = nullptr;
    QToolBar* m_pToolBar = nullptr;
    int m_nMode = kModeNone;
};

}  // namespace App
