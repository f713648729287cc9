#pragma once
// The chart parts of the real-time chart window, made by class name in place of the page
// graph's (RegisterQuonChartParts, which the real-time views register on their factory): its
// chart, its X and Y axes (a Y axis knows the channel it shows), its curve groups and curve
// data. User-interface thread only.

#include "orvane/chart/ChartCurveData.h"
#include "orvane/foundation/ClassFactory.h"
#include "orvane/pagegraph/KyvPageChartAxes.h"
#include "orvane/pagegraph/KyvPageCurves.h"
#include "orvane/realtime/QuonGraphChart.h"
#include "orvane/realtime/QuonPageCurveData.h"

class CQuonChartXAxis : public CKyvPageChartXAxis {};

class CQuonChartYAxis : public CKyvPageChartYAxis, public IQuonYAxisMargin {
public:
    int GetYMargin() const override { return m_nYMargin; }
    void SetYMargin(int on) { m_nYMargin = on; }
    int GetChannelID() const { return m_nChannelID; }
    void SetChannelID(int id) { m_nChannelID = id; }

private:
    int m_nChannelID = -1;
    int m_nYMargin = 0;
};

class CQuonPageCurveGroup : public CKyvPageCurveGroup {
public:
    // The average curve takes the global default curve attributes of the entry after the
    // group's curves (the colour of the curve it would be).
    void ApplyAverageDefaultStyle(int curves);
};

// The mean, point by point, of the group's curves in the average's selection over their
// shortest common length; a retrace is read from its end.
class CQuonPageAverageCurveData : public CChartAverageCurveData {
public:
    int ProcessData() override;
};

// Puts in place (replacing what the factory held) "CGraphChart", "CChartAxis" (an X axis for type
// 0, a Y axis for 1 and 2, nothing for others), "CChartCurveGroup" and "CChartCurveData" (the
// average form when the request marks an average curve).
void RegisterQuonChartParts(CClassFactory& factory);
// The first creator of a name wins: a name held already is given up first.
void ReplaceCreator(CClassFactory& factory, const wchar_t* name, CClassFactory::Creator creator);
