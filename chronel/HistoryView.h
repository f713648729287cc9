#pragma once
// The graph view of the viewer: the chart and its tool bar "Tools" (zoom and pan modes, auto
// scale, the shown and the zoom selector's time range in seconds from the start of the recording,
// "Show Page", and the panels' switches). It passes the chart's reports on to the time fields and
// to the settings panel.

#include <functional>
#include <string>

#include <QPointer>
#include <QWidget>

#include "chronel/KzoHistoryPtr.h"
#include "platform/WinTypes.h"
#include "zam/TWin.h"

class IHistory;
class QAction;
class QToolBar;

namespace Chronel {

class GraphSettings;
class HistoryGraphControl;
class ValueSpinBox;

class HistoryView : public QWidget, public CTWin {
public:
    static constexpr int kTimeFieldWidth = 100;

    explicit HistoryView(QWidget* parent = nullptr);
    ~HistoryView() override;

    void AddChannel(int nItemType, int nPinType, const std::wstring& strLabel, const std::wstring& strUnit);
    void RemoveChannel(int nItemType, int nPinType);
    void AddNotificationChannel();
    void RemoveNotificationChannel();
    void LoadHistory(const std::wstring& strIndexPath, int nFirstPixel, int nLastPixel, KzoHistoryPtr pHistory,
                     IHistory* pCallback);
    void ResetInterfacePtr();

    // From the chart (X in chart units).
    void OnXRangeChanged(double start, double end);
    void ZoomSelectorRangeChange(double start, double end);
    void ZoomSelectorRangeChangeEnd(double start, double end);
    void OnPaneSelected(int nPaneId);
    void OnYRangeChanged(int nPaneId, double min, double max);

    static double TimeStamptoSeconds(double ticks) { return ticks / 1e8; }
    static ULONGLONG SecondstoTimeStamp(double seconds);

    void SetGraphSettings(GraphSettings* pSettings);
    // What "Show Browser" and "Show Settings" do.
    void SetPanelSwitches(std::function<void()> browser, std::function<void()> settings);

    HistoryGraphControl* GetGraphControl() const { return m_pGraphControl; }
    // The tool bar, for the window to place at its top.
    QToolBar* GetToolBar() const { return m_pToolBar; }

private:
    void CreateToolBar();
    void SetInputMode(QAction* pPressed, QAction* pOther, int nMode);
    void OnTimeEdited(ValueSpinBox* pField, double& shown, bool bStart);
    void OnZoomEdited(ValueSpinBox* pField, double& shown, bool bStart);
    static void ShowSeconds(ValueSpinBox* pField, double& shown, double chartX);

    HistoryGraphControl* m_pGraphControl = nullptr;   // child
    QToolBar* m_pToolBar = nullptr;                   // placed by the window
    QAction* m_pZoom = nullptr;
    QAction* m_pPan = nullptr;
    ValueSpinBox* m_pStartTime = nullptr;
    ValueSpinBox* m_pEndTime = nullptr;
    ValueSpinBox* m_pZoomStart = nullptr;
    ValueSpinBox* m_pZoomEnd = nullptr;
    // The values shown, in seconds.
    double m_dStartTime = 0.0;
    double m_dEndTime = 0.0;
    double m_dZoomStart = 0.0;
    double m_dZoomEnd = 0.0;
    QPointer<GraphSettings> m_pSettings;
    std::function<void()> m_showBrowser;
    std::function<void()> m_showSettings;
};

}  // namespace Chronel
