/*
 * Checks the value data of a chart curve: its minimum and maximum, the uniform X step it writes
 * back to its curve, the Y range limited to the shown X window, the mean of selected curves, and
 * the array and helper functions beneath. The fake hosts are chart nodes that also answer the
 * questions the data asks of the nodes above it, and SChain links one of each from window to data.
 * A range is computed only for data marked as modified, so settings must be in place and the mark
 * set before a new range is asked for.
 */
#include "orvane/chart/ChartCurveData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// Stand-ins for the parts above the data: a curve, its group, Y axis, chart and window.
class CFakeCurve : public CChartClassNode, public IChartCurveDataHost {
public:
    // The mode is not stored but follows from the X data: a curve is uniform exactly while it has
    // none, so setting m_pX switches it.
    int IsUniformXMode() const override { return m_pX == nullptr ? 1 : 0; }
    void GetUniformX(float* start, float* end, float* step) const override
    {
        *start = m_fStart;
        *end = m_fEnd;
        *step = m_fStep;
    }
    void SetUniformX(float start, float end, float step) override
    {
        m_fStart = start;
        m_fEnd = end;
        m_fStep = step;
    }
    CChartCurveData* GetYCurveData() const override { return m_pY; }
    CChartCurveData* GetXCurveData() const override { return m_pX; }
    // Null says that this is no average curve, while an empty vector says that it is one with
    // nothing selected. The pointer refers to the member and is valid as long as the curve.
    const std::vector<UINT>* GetAverageSelection() const override { return m_bAverage ? &m_selection : nullptr; }

    CChartCurveData* m_pY = nullptr;
    CChartCurveData* m_pX = nullptr;
    float m_fStart = 0.0F;
    float m_fEnd = 1.0F;
    float m_fStep = 0.0F;
    bool m_bAverage = false;
    std::vector<UINT> m_selection;
};

class CFakeGroup : public CChartClassNode, public IChartCurveGroupHost {
public:
    CFakeGroup() : CChartClassNode(NChartNodeName::CurveGroup) {}
    int GetCurveHostCount() const override { return static_cast<int>(m_curves.size()); }
    // The index is not checked; callers must stay below GetCurveHostCount.
    IChartCurveDataHost* GetCurveHostAt(int index) const override { return m_curves[static_cast<std::size_t>(index)]; }
    std::vector<CFakeCurve*> m_curves;
};

class CFakeYAxis : public CChartClassNode, public IChartYAxisHost {
public:
    CFakeYAxis() : CChartClassNode(NChartNodeName::YAxis) {}
    int IsXAxisLogarithmic() const override { return m_nLog; }
    int IsYAxisLogarithmic() const override { return m_nYLog; }
    int m_nLog = 0;
    int m_nYLog = 0;
};

class CFakeChart : public CChartClassNode, public IChartSharedYHost {
public:
    CFakeChart() : CChartClassNode(NChartNodeName::GraphChart) {}
    int IsSharedYDataRange() const override { return m_nShared; }
    int IsSharedYDataRangeAutoScale() const override { return m_nAuto; }
    float GetLogarthmicSmallValue() const override { return 1.0e-3F; }
    int m_nShared = 1;
    int m_nAuto = 1;
};

class CFakeWindow : public CChartClassNode, public IChartSharedXHost {
public:
    CFakeWindow() : CChartClassNode(NChartNodeName::GraphWnd) {}
    int IsSharedXDataRange() const override { return m_nShared; }
    void GetSharedXDataRange(float* min, float* max) const override
    {
        *min = m_fMin;
        *max = m_fMax;
    }
    int m_nShared = 1;
    float m_fMin = 0.0F;
    float m_fMax = 1.0F;
};

// A window > chart > Y axis > group > curve chain with Y data on the curve.
struct SChain {
    // The members run from the top of the chain down. Destruction goes the other way, so each
    // child is gone before the parent it points to.
    CFakeWindow window;
    CFakeChart chart;
    CFakeYAxis axis;
    CFakeGroup group;
    CFakeCurve curve;
    CChartCurveData y;

    SChain()
    {
        chart.SetParentNode(&window);
        axis.SetParentNode(&chart);
        group.SetParentNode(&axis);
        curve.SetParentNode(&group);
        y.SetParentNode(&curve);
        curve.m_pY = &y;
    }
    // The size has to be set before copying, because the copy writes straight into the data's
    // storage. The step is passed as 0 and gets its value in the next range update.
    void Fill(const std::vector<float>& values, float start, float end)
    {
        y.SetSize(static_cast<int>(values.size()));
        std::copy(values.begin(), values.end(), y.GetData());
        curve.SetUniformX(start, end, 0.0F);
    }
    std::pair<float, float> Range()
    {
        float min = 0.0F;
        float max = 0.0F;
        // Without the mark the call would answer with the range stored earlier, and the case under
        // test would not be computed.
        y.SetDataModified(1);
        y.UpdateDataRange(&min, &max);
        return {min, max};
    }
};

void Fill(CChartCurveData& data, const std::vector<float>& values)
{
    data.SetSize(static_cast<int>(values.size()));
    std::copy(values.begin(), values.end(), data.GetData());
}

// Data whose hooks show when and with what they are called.
class CHookedData : public CChartCurveData {
public:
    // Counting the calls shows whether a range request really led to a new computation.
    int ProcessData() override
    {
        ++m_nProcessed;
        return 1;
    }
    // Widens the computed range by 1 on both sides, so values 1 and 5 come back as 0 and 6 and the
    // hook's effect is visible in the result.
    void ValidateDataRange(float* min, float* max) override
    {
        *min -= 1.0F;
        *max += 1.0F;
    }
    int m_nProcessed = 0;
};

}  // namespace

TEST(ChartCurveData, LinearAndLogarithmicRangesOfTheValues)
{
    struct Case {
        const char* name;
        std::vector<float> values;
        int result;
        float min, max, logMin, logMax;
    };
    // The logarithmic pair is built from magnitudes with zeros left out: -3, 0, 2 gives 2 to 3,
    // and 0, -0.5, 4 gives 0.5 to 4. If there are only zeros it is 0 to 0. Empty data returns 0
    // and the range 0 to 1.
    const Case cases[] = {
        {"mixed signs", {-3.0F, 0.0F, 2.0F}, 1, -3.0F, 2.0F, 2.0F, 3.0F},
        {"all zeros", {0.0F, 0.0F, 0.0F}, 1, 0.0F, 0.0F, 0.0F, 0.0F},
        {"leading zeros", {0.0F, -0.5F, 4.0F}, 1, -0.5F, 4.0F, 0.5F, 4.0F},
        {"one value", {7.0F}, 1, 7.0F, 7.0F, 7.0F, 7.0F},
        {"empty", {}, 0, 0.0F, 1.0F, 0.0F, 1.0F},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CChartCurveData data;
        Fill(data, c.values);
        // The start value occurs in no case, so an output that was not written would show up.
        float min = -99.0F;
        float max = -99.0F;
        EXPECT_EQ(data.UpdateDataRange(&min, &max), c.result);
        EXPECT_EQ(min, c.min);
        EXPECT_EQ(max, c.max);
        float logMin = 0.0F;
        float logMax = 0.0F;
        data.GetLogDataRange(&logMin, &logMax);
        EXPECT_EQ(logMin, c.logMin);
        EXPECT_EQ(logMax, c.logMax);
        EXPECT_EQ(data.GetDataModified(), 0);
        // Data without values has no storage, so its pointer is null; with values it must not be.
        EXPECT_EQ(data.GetData() == nullptr, c.values.empty());
    }
}

TEST(ChartCurveData, RangeIsRecomputedOnlyForModifiedDataThroughTheHooks)
{
    CHookedData data;
    Fill(data, {1.0F, 5.0F});
    float min = 0.0F;
    float max = 0.0F;
    EXPECT_EQ(data.UpdateDataRange(&min, &max), 1);
    EXPECT_EQ(data.m_nProcessed, 1);
    EXPECT_EQ(min, 0.0F);   // widened by the hook
    EXPECT_EQ(max, 6.0F);

    data.GetData()[1] = 50.0F;   // changed without marking: the old range stands
    // Either output pointer may be null when the caller wants only the other bound.
    EXPECT_EQ(data.UpdateDataRange(nullptr, &max), 1);
    EXPECT_EQ(max, 6.0F);
    EXPECT_EQ(data.m_nProcessed, 1);

    data.SetDataModified(1);
    EXPECT_EQ(data.UpdateDataRange(nullptr, &max), 1);
    EXPECT_EQ(max, 51.0F);
    EXPECT_EQ(data.m_nProcessed, 2);

    // Shrunk to nothing and not modified since: still the empty range.
    data.SetSize(0);
    // The first call handles the change made by SetSize, so the second one asks unmodified data.
    // The result is 0 to 1 and not -1 to 2: the hook does not widen the empty range.
    data.UpdateDataRange(nullptr, nullptr);
    EXPECT_EQ(data.UpdateDataRange(&min, &max), 0);
    EXPECT_EQ(min, 0.0F);
    EXPECT_EQ(max, 1.0F);
}

TEST(ChartCurveData, XRangesAreMadeUsableOnALogarithmicAxis)
{
    struct Case {
        float min, max, wantMin, wantMax;
    };
    // A negative result is ordered by magnitude, not by value: the bound nearer to zero comes
    // first, as in -0.001 to -100. A bound that is zero or lies on the side that was cut is
    // replaced by the small value.
    const Case cases[] = {
        {-1.0F, 99.0F, 0.001F, 99.0F},      // mostly positive: the negative part is cut
        {-100.0F, 0.1F, -0.001F, -100.0F},  // almost all negative: shown by magnitude
        {0.0F, 10.0F, 0.001F, 10.0F},
        {-10.0F, -1.0F, -1.0F, -10.0F},
        {1.0F, 10.0F, 1.0F, 10.0F},
        {-5.0F, 0.0F, -0.001F, -5.0F},      // no positive share: negative by magnitude
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.min << " .. " << c.max);
        float min = c.min;
        float max = c.max;
        // The small value is passed in negative on purpose. Only its magnitude counts, and the
        // sign follows the side that is kept: 0.001 for positive ranges and -0.001 for negative
        // ones.
        CChartCurveData::ValidateXLogRange(&min, &max, -0.001F);
        EXPECT_FLOAT_EQ(min, c.wantMin);
        EXPECT_FLOAT_EQ(max, c.wantMax);
    }
}

TEST(ChartCurveData, UniformStepIsTheSpanOverTheNumberOfValues)
{
    SChain chain;
    chain.window.m_nShared = 0;
    // 100 values over a span of 10 give a step of 10 / 100 = 0.1, not 10 / 99. The last value
    // therefore lies at 9.9, one step before the end.
    chain.Fill(std::vector<float>(100, 1.0F), 0.0F, 10.0F);
    chain.Range();
    EXPECT_FLOAT_EQ(chain.curve.m_fStep, 0.1F);
    EXPECT_FLOAT_EQ(chain.curve.m_fStart + 99.0F * chain.curve.m_fStep, 9.9F);
    EXPECT_FLOAT_EQ(chain.curve.m_fEnd, 10.0F);

    // Data that is not a uniform curve's leaves the curve alone.
    CChartCurveData x;
    // With X data present the curve is no longer uniform, so the range update must leave the step
    // at the 0 set next.
    chain.curve.m_pX = &x;
    chain.curve.m_fStep = 0.0F;
    chain.Range();
    EXPECT_EQ(chain.curve.m_fStep, 0.0F);
    // The X data is destroyed before the chain, so the curve must not keep a pointer to it.
    chain.curve.m_pX = nullptr;
}

TEST(ChartCurveData, VisibleWindowYRangeInterpolatesAtTheEdges)
{
    // Values 0, 10, 20, 30, 40 at x = 0, 1, 2, 3, 4.
    const std::vector<float> ramp{0.0F, 10.0F, 20.0F, 30.0F, 40.0F};
    struct Case {
        const char* name;
        float x0, x1, min, max;
    };
    // At an edge between two samples the value is interpolated: x = 1.25 lies a quarter of the way
    // from 10 to 20 and gives 12.5. A window that touches no part of the curve yields the empty
    // range 0 to 1.
    const Case cases[] = {
        {"strictly between two samples", 1.25F, 1.75F, 12.5F, 17.5F},
        {"edges between samples", 0.5F, 2.5F, 5.0F, 25.0F},
        {"on the samples", 1.0F, 3.0F, 10.0F, 30.0F},
        {"all inside", -1.0F, 9.0F, 0.0F, 40.0F},
        {"right of the curve", 7.0F, 8.0F, 0.0F, 1.0F},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SChain chain;
        // Five values up to an end of 5 give a step of 1, which puts the samples at 0 to 4 as the
        // cases assume.
        chain.Fill(ramp, 0.0F, 5.0F);
        chain.window.m_fMin = c.x0;
        chain.window.m_fMax = c.x1;
        const auto [min, max] = chain.Range();
        EXPECT_FLOAT_EQ(min, c.min);
        EXPECT_FLOAT_EQ(max, c.max);
    }
}

TEST(ChartCurveData, VisibleWindowAppliesOnlyWithSharedRangesAndAutoScaling)
{
    const std::vector<float> ramp{0.0F, 10.0F, 20.0F, 30.0F, 40.0F};
    // Each pass turns off one of the three switches and leaves the other two on. With all of them
    // on, the window 1 to 2 would give 10 to 20; one switch off is enough to get the full 0 to 40.
    for (int off = 0; off < 3; ++off) {
        SCOPED_TRACE(off);
        SChain chain;
        chain.Fill(ramp, 0.0F, 5.0F);
        chain.window.m_fMin = 1.0F;
        chain.window.m_fMax = 2.0F;
        (off == 0 ? chain.window.m_nShared : off == 1 ? chain.chart.m_nShared : chain.chart.m_nAuto) = 0;
        EXPECT_EQ(chain.Range(), std::make_pair(0.0F, 40.0F));
    }

    // X data: only the pairs inside count, no interpolation.
    SChain chain;
    CChartCurveData x;
    // These X values pair with the first four of the five Y values. Inside the window 1 to 2 are
    // only 1.5 with 20 and 2 with 30, which gives the range 20 to 30.
    Fill(x, {0.0F, 3.0F, 1.5F, 2.0F});
    chain.curve.m_pX = &x;
    chain.Fill(ramp, 0.0F, 1.0F);
    chain.window.m_fMin = 1.0F;
    chain.window.m_fMax = 2.0F;
    EXPECT_EQ(chain.Range(), std::make_pair(20.0F, 30.0F));
    // X data's own range is never windowed.
    x.SetRole(CChartCurveData::ROLE_X);
    // The window is still 1 to 2, yet the X data reports its full 0 to 3. The parent link gives it
    // the same way up to the window that the Y data has.
    x.SetParentNode(&chain.curve);
    float min = 0.0F;
    float max = 0.0F;
    x.UpdateDataRange(&min, &max);
    EXPECT_EQ(min, 0.0F);
    EXPECT_EQ(max, 3.0F);
}

TEST(ChartCurveData, LogarithmicXWindowCountsNonPositiveXAsLeftOfIt)
{
    SChain chain;
    chain.axis.m_nLog = 1;
    // x = -2, -1, 0, 1, 2 with values 5, 6, 7, 8, 9.
    chain.Fill({5.0F, 6.0F, 7.0F, 8.0F, 9.0F}, -2.0F, 3.0F);
    // The window itself starts below zero, which a logarithmic axis cannot show. The chart's small
    // value, 0.001, takes the place of the lower bound.
    chain.window.m_fMin = -1.0F;
    chain.window.m_fMax = 99.0F;   // validated to 0.001 .. 99
    const auto [min, max] = chain.Range();
    // The left edge at 0.001 lies between x = 0 with value 7 and x = 1 with value 8, so linear
    // interpolation gives 7 + 0.001 = 7.001. The samples at -2 and -1 are left of the window and
    // do not count.
    EXPECT_FLOAT_EQ(min, 7.001F);
    EXPECT_FLOAT_EQ(max, 9.0F);
}

TEST(ChartAverageCurveData, MeanOfTheSelectedCurvesOfTheLeadingRun)
{
    struct Case {
        const char* name;
        // The first curve sets the length, and the run ends before the first curve with fewer
        // values. With sizes 4, 2, 4 the run is curve 0 alone, so selecting curve 2 yields
        // nothing.
        std::vector<int> sizes;         // value count of each curve in group order
        // A repeated index counts each time: 2, 0, 2 averages 3, 1 and 3, which is 7 / 3. An index
        // that is out of reach is also left out of the divisor, so 1 and 9 average to 2.
        std::vector<UINT> selection;
        std::vector<float> expected;
    };
    // Curve k holds the values k + 1 (all equal), so a mean names the curves that took part.
    const Case cases[] = {
        {"long curve first leaves the short one out", {5, 3}, {0, 1}, {1, 1, 1, 1, 1}},
        {"short curve first limits both to its length", {3, 5}, {0, 1}, {1.5F, 1.5F, 1.5F}},
        {"selection order and repeats", {3, 3, 3}, {2, 0, 2}, {7.0F / 3, 7.0F / 3, 7.0F / 3}},
        {"index past the run is ignored", {4, 2, 4}, {2}, {}},
        {"index past the group is ignored", {2, 2}, {1, 9}, {2, 2}},
        {"empty selection", {2, 2}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CFakeGroup group;
        // The group and the curves keep raw pointers to these objects. Holding them through
        // unique_ptr keeps the addresses fixed while the vectors grow.
        std::vector<std::unique_ptr<CFakeCurve>> curves;
        std::vector<std::unique_ptr<CChartCurveData>> data;
        for (std::size_t k = 0; k < c.sizes.size(); ++k) {
            curves.push_back(std::make_unique<CFakeCurve>());
            data.push_back(std::make_unique<CChartCurveData>());
            Fill(*data.back(), std::vector<float>(static_cast<std::size_t>(c.sizes[k]), static_cast<float>(k + 1)));
            curves.back()->m_pY = data.back().get();
            curves.back()->SetParentNode(&group);
            group.m_curves.push_back(curves.back().get());
        }
        CFakeCurve average;
        average.m_bAverage = true;
        average.m_selection = c.selection;
        // The average curve points up to the group but is not in the group's list, so it cannot
        // take part in its own mean.
        average.SetParentNode(&group);
        CChartAverageCurveData mean;
        mean.SetParentNode(&average);

        EXPECT_EQ(mean.ProcessData(), 1);
        // The size is asserted first because the loop uses it to index the expected values. An
        // empty mean still counts as processed: the call above returns 1 for it too.
        ASSERT_EQ(mean.GetSize(), static_cast<int>(c.expected.size()));
        for (int i = 0; i < mean.GetSize(); ++i)
            EXPECT_FLOAT_EQ(mean.GetData()[i], c.expected[static_cast<std::size_t>(i)]);
    }
}

TEST(ChartAverageCurveData, WithoutCurveOrGroupItStaysEmpty)
{
    CChartAverageCurveData loose;
    // Without a curve above it the data has no selection to read, so the call returns 0 and leaves
    // the data empty.
    EXPECT_EQ(loose.ProcessData(), 0);
    EXPECT_EQ(loose.GetSize(), 0);

    CFakeCurve average;
    average.m_bAverage = true;
    average.m_selection = {0};
    CChartAverageCurveData mean;
    // Here the curve and its selection exist, but the curve has no group to take the selected
    // curves from.
    mean.SetParentNode(&average);
    EXPECT_EQ(mean.ProcessData(), 0);
    float min = 0.0F;
    float max = 0.0F;
    EXPECT_EQ(mean.UpdateDataRange(&min, &max), 0);
    EXPECT_EQ(max, 1.0F);
}

TEST(ChartCurveData, StorageIsReservedGrowsInStepsAndNeverShrinks)
{
    CChartCurveData data;
    EXPECT_EQ(data.GetSize(), 0);
    EXPECT_EQ(data.GetData(), nullptr);

    CArrayEx<float, float> values;
    values.Reserve(CChartCurveData::RESERVE_SIZE);
    values.SetSize(10, CChartCurveData::RESERVE_SIZE);
    EXPECT_EQ(values.GetCapacity(), 32768U);
    // One value more than the reserve of 32768 adds a whole further step, so the capacity becomes
    // 65536 and not 32769.
    values.SetSize(32769, CChartCurveData::RESERVE_SIZE);
    EXPECT_EQ(values.GetCapacity(), 65536U);
    // Shrinking lowers only the count. The largest size reached so far, 32769, and the capacity
    // both stay.
    values.SetSize(3, CChartCurveData::RESERVE_SIZE);
    EXPECT_EQ(values.GetSize(), 3);
    EXPECT_EQ(values.GetAllocatedSize(), 32769U);
    EXPECT_EQ(values.GetCapacity(), 65536U);

    CArrayEx<CTPointF, CTPointF&> points;
    points[0] = CTPointF(1.0F, 2.0F);
    // Writing through an index past the end makes the array grow, so the count is 2 here without a
    // call to SetSize or Add.
    points[1] = CTPointF(3.0F, 4.0F);
    CTPointF extra(5.0F, 6.0F);
    points.Add(extra);
    EXPECT_EQ(points.GetSize(), 3);
    points[0] = CTPointF(9.0F, 9.0F);   // indexing sets the count to i + 1
    EXPECT_EQ(points.GetSize(), 1);
    CArrayEx<CTPointF, CTPointF&> copy;
    // Growing back to 3 brings the old elements into view again, because the smaller count had not
    // erased them. That is why the copy finds 5 in element 2 and the newer 9 in element 0.
    points.SetSize(3, 1);
    copy.Copy(points);
    ASSERT_EQ(copy.GetSize(), 3);
    EXPECT_EQ(copy.GetAt(2).X, 5.0F);
    EXPECT_EQ(copy.GetAt(0).X, 9.0F);

    // Adding one of its own elements while the storage grows.
    CArrayEx<float, float> run;
    for (int i = 0; i < 100000; ++i)
        run[i] = static_cast<float>(i);
    EXPECT_EQ(run.GetSize(), 100000);
    for (int i = 0; i < 1000; ++i)
        run.Add(run.GetAt(0));
    // 100000 values and 1000 appended ones make 100999 the last index. It holds a copy of element
    // 0, which is 0.
    EXPECT_EQ(run.GetAt(100999), 0.0F);
}

TEST(ChartCurveData, FreeHelpers)
{
    const float values[] = {3.0F, -1.0F, 8.0F, 2.0F};
    float min = 0.0F;
    float max = 0.0F;
    GetMinMax(values, 4, &min, &max);
    EXPECT_EQ(min, -1.0F);
    EXPECT_EQ(max, 8.0F);

    float reversed[] = {1.0F, 2.0F, 3.0F};
    ReverseArray(reversed, 3);
    EXPECT_EQ(reversed[0], 3.0F);
    EXPECT_EQ(reversed[2], 1.0F);

    int a = 5;
    int b = 2;
    // The last argument picks the direction, 0 for ascending and 1 for descending. The result says
    // whether the two values were swapped, so the second ascending call returns 0.
    EXPECT_EQ(Order(&a, &b, 0), 1);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(Order(&a, &b, 0), 0);
    EXPECT_EQ(Order(&a, &b, 1), 1);
    EXPECT_EQ(a, 5);

    // A negative extent means that the corner lies on the far side: X becomes 10 - 4 = 6 and Y
    // becomes 20 - 6 = 14, with both extents made positive.
    CTRectF rect(10.0F, 20.0F, -4.0F, -6.0F);
    Normalize(rect);
    EXPECT_EQ(rect.X, 6.0F);
    EXPECT_EQ(rect.Y, 14.0F);
    EXPECT_EQ(rect.Width, 4.0F);
    EXPECT_EQ(rect.Height, 6.0F);

    struct Case {
        double value;
        const wchar_t* text;
    };
    // The texts have 7 digits after the point, as the last argument of the call asks, and an
    // exponent of three digits even where two would do.
    const Case cases[] = {
        {1.5, L"1.5000000e+000"},
        {-0.00125, L"-1.2500000e-003"},
        {0.0, L"0.0000000e+000"},
        {1.0e123, L"1.0000000e+123"},
    };
    for (const auto& c : cases) {
        std::wstring text;
        _GetValueString(c.value, 99.0, &text, 7);
        EXPECT_EQ(text, c.text);
    }
}
