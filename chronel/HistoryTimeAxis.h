#pragma once
// The time axis of the history chart. Its tick texts are time spans ("1 min 5 sec 250.0 milli
// sec"), far wider than numbers: a text that would run into the one before it is left out (its
// tick stays), and the last one is kept inside the graph, so that the texts shown can be read.

#include "kurvix/engine/ChartAxis.h"

class CHistoryTimeAxis : public NChart::CChartAxis {
    KURVIX_CHART_CLASS(NChart::CChartAxis)
public:
    // Pixels kept free between two texts.
    static constexpr int kTextGap = 12;

    void DrawAxisDivision(NChart::HDC* dc, const RECT* strip, const NChart::SRange* range, int logarithmic) override;
};
