#pragma once
// A curve of the history chart: instead of asking the host for values it pulls the recorded
// blocks of its pane's signal, or the notifications and parameter changes of the visible range,
// whenever the chart resamples. Curve 1 of the notification pane shows the notifications, curve 2
// the parameter changes; each keeps the texts of its markers for the tool tips.

#include <map>
#include <string>

#include "kurvix/engine/ChartCurve.h"
#include "platform/WinTypes.h"

class CHistoryGraph;

class CHistoryCurve : public NChart::CChartCurve {
    KURVIX_CHART_CLASS(NChart::CChartCurve)
public:
    static constexpr int kNotificationCurve = 1;
    static constexpr int kParamChangeCurve = 2;
    // Where the markers sit in the notification pane's fixed range of -1 to 1: the notifications
    // in the middle, the parameter changes a third of the pane's height from its top.
    static constexpr double kNotificationY = 0.0;
    static constexpr double kParamChangeY = 1.0 / 3.0;

    virtual void ResampleNotifyData(const NChart::SRange& xRange, NChart::SDataRange* out);
    virtual void ResampleParamChangeData(const NChart::SRange& xRange, NChart::SDataRange* out);

    void ResampleLineData(const NChart::SRange& xRange, NChart::SDataRange* out) override;
    void ResampleXYData(const NChart::SRange& xRange, NChart::SDataRange* out) override;
    double GetDataEnd() const override;
    int GetYDrawPoint(double x, double& y) const override;
    int UpdateXMinMaxRange(NChart::SDataRange* out) override;

    // The text of the marker record nearest in time to the chart X: each record owns the time
    // from the midpoint to the one before it (half its own time for the first) to the midpoint to
    // the one after it; after the last midpoint the last record. False before the first interval.
    bool GetToolTipPoint(double x, std::wstring& text) const;
    // Marker texts by relative time stamp (records of one time share an entry, one per line).
    const std::map<ULONGLONG, std::wstring>& GetMarkerTexts() const { return m_mapTimeToText; }

private:
    CHistoryGraph* GetHistoryGraph() const;
    // The recorded samples of the range as points, one a sample.
    void ResampleSignal(const NChart::SRange& xRange, NChart::SDataRange* out);
    void SetFixedMarkerRange(NChart::SDataRange* out);
    // The records that fetch gives for the range, as markers at the height y with their texts.
    template <typename Record, typename Fetch, typename Text>
    void ResampleMarkers(const NChart::SRange& xRange, NChart::SDataRange* out, double y, Fetch fetch, Text text);

    std::map<ULONGLONG, std::wstring> m_mapTimeToText;
};
