#pragma once
// The history viewer's handle on its chart and the chart's host: it builds the panes of the
// recorded signals and of the notifications, keeps the time axis within the recording, writes the
// time-span tick texts, reports ranges and selections to the graph view and hands the zoomed
// stretch back to the caller as pages.

#include <map>
#include <string>
#include <utility>

#include "kurvix/ChartInterface.h"
#include "platform/WinTypes.h"

class CHistoryGraph;
class IHistory;

namespace Chronel {
class HistoryView;
}

class CHistoryGraphInterface : public NChart::CChartInterface {
public:
    // The view hears of range changes and selections; null for none.
    explicit CHistoryGraphInterface(Chronel::HistoryView* pView = nullptr);
    ~CHistoryGraphInterface() override;

    // Makes the chart's graph a history graph, then the chart's initial update.
    int OnInitialUpdate() override;
    // Title, and the shared time axis's label and unit.
    virtual void CreateGraphObjects();

    CHistoryGraph* GetHistoryGraph() const;
    void SetView(Chronel::HistoryView* pView) { m_pView = pView; }
    void SetHistoryCallback(IHistory* pCallback) { m_pHistoryCallback = pCallback; }
    IHistory* GetHistoryCallback() const { return m_pHistoryCallback; }

    // A pane for one recorded signal of an item; its pane id, -1 on failure. Each checked signal
    // has a pane of its own.
    int AddChannel(int nItemType, int nPinType, const std::wstring& strLabel, const std::wstring& strUnit);
    // Removes the signal's pane; 0 when it has none.
    int RemoveChannel(int nItemType, int nPinType);
    int GetChannelPane(int nItemType, int nPinType) const;
    // The pane of notifications (yellow triangles) and parameter changes (blue circles).
    int AddNotificationChannel();
    void RemoveNotificationChannel();
    int GetNotificationPaneId() const { return m_nNotificationPaneId; }
    int GetNotificationCurveId() const { return m_nNotificationCurveId; }
    int GetParamChangeCurveId() const { return m_nParamChangeCurveId; }

    // The zoom selector's stretch of every pane that holds one recorded block there, as pages to
    // the callback; the callback's result, 0 when nothing was handed over.
    int ShowPage();

    // A tick of the time axis as a time span from the start of the recording: "1 min 5 sec
    // 250.0 milli sec" (the part after the point in 100 ns, four digits without trailing zeros).
    static std::wstring TimeSpanText(double chartX);

    // IChartInterface.
    void UpdateDisplay() override;
    void ValidateXAutoRange(double& min, double& max) override;
    void ValidateXRange(double& min, double& max) override;
    void OnXRangeChanged(const double& min, const double& max) override;
    void OnYRangeChanged(const int& nPaneId, const double& min, const double& max) override;
    void OnPaneSelected(int nPaneId) override;
    // A signal that stays at one value is shown in the middle of its pane, not on its edge.
    void ValidateYAutoRange(int nPaneId, double& min, double& max) override;
    void ZoomSelectorRangeChange(const double& min, const double& max) override;
    void ZoomSelectorRangeChangeEnd(const double& min, const double& max) override;
    void OnHitTestCodeChange(NChart::HITTEST code) override;
    int GenerateLabel(std::wstring& out, const NChart::CHART_AXIS_TYPE& type, const NChart::SRange& range,
                      const std::wstring& label, const std::wstring& unit, int flag) override;

private:
    std::map<std::pair<int, int>, int> m_mapSignalToPane;   // (item type, pin type) -> pane id
    std::wstring m_strBuffer;                                // the last tick text
    IHistory* m_pHistoryCallback = nullptr;
    int m_nNotificationPaneId = -1;
    int m_nNotificationCurveId = -1;
    int m_nParamChangeCurveId = -1;
    Chronel::HistoryView* m_pView = nullptr;
};
