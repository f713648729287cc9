#pragma once
// The page curve groups of a page graph window, as the window's sources walk them.

#include "orvane/chart/ChartAxis.h"
#include "orvane/chart/GraphChart.h"
#include "orvane/chart/GraphWnd.h"
#include "orvane/pagegraph/KyvPageCurves.h"

namespace kyv_graph_wnd {

// The page group at index of the axis; null without axis or for another kind of group.
inline CKyvPageCurveGroup* PageGroup(const CChartYAxis* axis, int index)
{
    return axis != nullptr ? dynamic_cast<CKyvPageCurveGroup*>(axis->GetGroupAt(index)) : nullptr;
}

// Calls visit with every page curve group on either Y axis of every chart of the window.
template <typename Visit>
void ForEachPageGroup(const CGraphWnd& window, Visit visit)
{
    for (int i = 0; i < window.GetChartCount(); ++i) {
        const CGraphChart* chart = window.GetChartAt(i);
        for (int type : {CChartAxis::AXIS_LEFT_Y, CChartAxis::AXIS_RIGHT_Y}) {
            const CChartYAxis* axis = chart->GetYAxis(type);
            for (int g = 0; axis != nullptr && g < axis->GetGroupSize(); ++g)
                if (CKyvPageCurveGroup* group = PageGroup(axis, g))
                    visit(*group);
        }
    }
}

}  // namespace kyv_graph_wnd
