/*
 * Checks how the lines of a page become chart curve values, covering unit scaling, the numbered
 * data modes, AC correction, cursor read-outs, the statistics text, and the choice and style of
 * curves. A typical test builds a small page with MakeLinePage, shows it through an SPageGraph,
 * calls ProcessData on a curve's data and compares the values with numbers worked out by hand.
 * Mode, points and threshold are set on the graph's axis, from which the curve data takes them.
 * Two tests change settings shared by the whole process and put them back before they end.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <numeric>

#include "fotrix/DisplayParams.h"
#include "fotrix/ImageDisplayProcessor.h"
#include "orvane/foundation/OrvaneGlobal.h"
#include "orvane/frames/AppPrefPersistence.h"
#include "orvane/tests/KyvPageGraphFixture.h"
#include "platform/Format.h"
#include "qmvfileformat/LoadString.h"
#include "qmvfileformat/Utility.h"

namespace kyv_page_curve_data_test {

using namespace kyv_page_graph_fixture;

// Value i is 3 + 2i + i²/2, so i = 2 gives 3 + 4 + 2 = 9. Per index the slope is 2 + i and the
// second derivative is 1, which makes the results of smoothing and differentiation predictable.
std::vector<float> Quadratic(int n)
{
    std::vector<float> y(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        y[static_cast<std::size_t>(i)] = 3.0F + 2.0F * static_cast<float>(i) + 0.5F * static_cast<float>(i * i);
    return y;
}

// The first line of page shown with the axis in the given data mode, as the chart computes it.
std::vector<float> Processed(CKyvPage& page, int mode, int points, int curve = 0)
{
    SPageGraph graph;
    graph.axis->m_nMode = mode;
    graph.axis->m_nPoints = points;
    graph.Show(page);
    // This has to be EXPECT: ASSERT returns without a value and does not compile in a function
    // that returns a vector. After a failure the values are still returned, and the caller's
    // comparison reports them too.
    EXPECT_EQ(graph.Data(curve).ProcessData(), 1);
    // Values copies the numbers out, so the result stays valid after graph is destroyed on return.
    return graph.Values(curve);
}

// The size check comes first because the loop indexes both vectors by the length of actual. A
// failed ASSERT leaves this helper but not the calling test, which runs on. A tolerance of 0
// demands equal values.
void ExpectNear(const std::vector<float>& actual, const std::vector<float>& expected, float tolerance)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "at " << i;
}

class KyvPageCurveData : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, not before each test.
    static void SetUpTestSuite() { fotrix::CDisplayParams::Init(); }
};

}  // namespace kyv_page_curve_data_test

using namespace kyv_page_curve_data_test;

TEST_F(KyvPageCurveData, ReadsFloatAndIntegerLinesInPhysicalUnits)
{
    // The same numbers are stored once as floats and once as 32-bit integers, and both must give
    // the same physical values.
    for (bool floats : {true, false}) {
        SCOPED_TRACE(floats);
        auto page = MakeLinePage({{1, 2, 3}, {4, 5, 6}}, floats, 1.0F, 0.5F);
        // The offset is added after scaling: the stored 4 becomes 4 * 0.5 + 1 = 3. Adding it
        // before scaling would give 2.5.
        page->SetZOffset(1.0F);
        SPageGraph graph;
        graph.Show(*page);
        ASSERT_EQ(graph.group->GetCurveSize(), 2);
        ASSERT_EQ(graph.Data(1).ProcessData(), 1);
        ExpectNear(graph.Values(1), {3.0F, 3.5F, 4.0F}, 1e-6F);
    }
}

TEST_F(KyvPageCurveData, DataModesOnAQuadraticLine)
{
    auto page = MakeLinePage({Quadratic(21)}, true, 0.5F);
    // Smoothing reproduces a quadratic, centre and edges.
    ExpectNear(Processed(*page, 1, 2), Quadratic(21), 1e-4F);
    // The derivative over X steps of 0.5 is 2 (2 + i).
    std::vector<float> slope(21);
    // At i = 0 the slope is 2 * 2 = 4 and at i = 20 it is 2 * 22 = 44. Both ends are compared too,
    // so the edge points need a correct derivative as well.
    for (int i = 0; i < 21; ++i)
        slope[static_cast<std::size_t>(i)] = 2.0F * (2.0F + static_cast<float>(i));
    ExpectNear(Processed(*page, 2, 2), slope, 1e-3F);
    // The second derivative is one constant.
    const std::vector<float> curvature = Processed(*page, 3, 2);
    // The size must be certain before the loop below uses curvature[10] as its reference.
    ASSERT_EQ(curvature.size(), 21U);
    for (float v : curvature)
        EXPECT_NEAR(v, curvature[10], 1e-3F);
    // A curve of zeros would also pass the constancy check above, so zero is ruled out here.
    EXPECT_NE(curvature[10], 0.0F);
}

TEST_F(KyvPageCurveData, ModePointsAboveAThirdOfTheLineUseAThird)
{
    // The line must not be a smooth polynomial, which smoothing could reproduce for several point
    // counts and so hide which one was used. For i = 3 the value is 21 % 5 + 0.75 = 1.75.
    std::vector<float> noisy(12);
    for (int i = 0; i < 12; ++i)
        noisy[static_cast<std::size_t>(i)] = static_cast<float>((i * 7) % 5) + 0.25F * static_cast<float>(i);
    auto page = MakeLinePage({noisy}, true);
    // A third of 12 points is 4, so asking for 9 must give exactly the result of asking for 4.
    const std::vector<float> nine = Processed(*page, 1, 9);
    ExpectNear(nine, Processed(*page, 1, 4), 0.0F);
    // Shows that the point count does change this line, so the equality above means something.
    EXPECT_NE(nine, Processed(*page, 1, 3));
}

TEST_F(KyvPageCurveData, IntegralRunsWithTheSignOfTheXStep)
{
    struct Case { float xScale; std::vector<float> expected; };
    // Each value is a running sum that includes its own point, times the size of the step. For 0.5
    // the sums 1, 3, 6, 10 give 0.5, 1.5, 3, 5. For -0.5 the sum starts at the far end: 4, 7, 9,
    // 10 give 2, 3.5, 4.5, 5, stored from the last index to the first.
    const Case cases[] = {{0.5F, {0.5F, 1.5F, 3.0F, 5.0F}}, {-0.5F, {5.0F, 4.5F, 3.5F, 2.0F}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xScale);
        auto page = MakeLinePage({{1, 2, 3, 4}}, true, c.xScale);
        ExpectNear(Processed(*page, 4, 2), c.expected, 1e-6F);
    }
}

TEST_F(KyvPageCurveData, DensityOfStatesIsZeroWithinTheThreshold)
{
    std::vector<float> line(21);
    // The line runs from -10 to 10 in steps of 1, so with a threshold of 2.5 the values -2 to 2,
    // at indices 8 to 12, are the ones that must come out as 0.
    for (int i = 0; i < 21; ++i)
        line[static_cast<std::size_t>(i)] = static_cast<float>(i) - 10.0F;
    auto page = MakeLinePage({line}, true, 1.0F, 1.0F, 1.0F);
    SPageGraph graph;
    graph.axis->m_nMode = 5;
    graph.axis->m_fThreshold = -2.5F;   // the magnitude counts
    graph.Show(*page);
    ASSERT_EQ(graph.Data(0).ProcessData(), 1);
    const std::vector<float> values = graph.Values(0);
    ASSERT_EQ(values.size(), 21U);
    for (int i = 0; i < 21; ++i) {
        SCOPED_TRACE(i);
        // Points outside the threshold need only differ from 0; their exact values are not fixed
        // by this test.
        if (std::fabs(line[static_cast<std::size_t>(i)]) <= 2.5F)
            EXPECT_EQ(values[static_cast<std::size_t>(i)], 0.0F);
        else
            EXPECT_NE(values[static_cast<std::size_t>(i)], 0.0F);
    }
}

TEST_F(KyvPageCurveData, ShortCurvesAndAZeroZScaleKeepTheirValues)
{
    // Four points are too short for the smoothing asked for here, and they must come back
    // unchanged, not shortened or zeroed.
    auto shortPage = MakeLinePage({{1, 5, 2, 8}}, true);
    ExpectNear(Processed(*shortPage, 1, 2), {1, 5, 2, 8}, 0.0F);
    for (int mode : {2, 3, 5}) {
        SCOPED_TRACE(mode);
        // The last argument is the Z scale. Multiplying by 0 would wipe out the line, so the
        // stored numbers are expected, neither scaled nor put through the mode.
        auto flat = MakeLinePage({Quadratic(21)}, true, 0.5F, 0.0F);
        ExpectNear(Processed(*flat, mode, 2), Quadratic(21), 0.0F);
    }
}

TEST_F(KyvPageCurveData, AReversedLineWithAZeroZScaleKeepsTheOrderItWasReadIn)
{
    // Forces the reversed reading direction without needing a page that was scanned backwards.
    struct CReversed : CKyvPageCurveData {
        int GetReverseScan() const override { return 1; }
    };
    auto flat = MakeLinePage({Quadratic(21)}, true, 0.5F, 0.0F);
    // The reversal belongs to the reading and must survive even though the mode's own processing
    // is skipped.
    std::vector<float> reversed = Quadratic(21);
    std::reverse(reversed.begin(), reversed.end());
    for (int mode : {2, 3, 5}) {
        SCOPED_TRACE(mode);
        SPageGraph graph;
        graph.axis->m_nMode = mode;
        graph.Show(*flat);
        auto* data = new CReversed;
        // The page item has to be taken from the curve's present Y data, so this comes before
        // SetYData puts the new object in its place.
        data->SetPageItem(graph.Data(0).GetPageItem(), 0);
        graph.group->GetAtCurve(0)->SetYData(data);
        ASSERT_EQ(data->ProcessData(), 1);
        // Values goes through the curve, so this also confirms that the curve now uses the
        // replacement data.
        ExpectNear(graph.Values(0), reversed, 0.0F);
    }
}

TEST_F(KyvPageCurveData, ALineThePageLacksGivesAnEmptyCurve)
{
    auto page = MakeLinePage({{1, 2}, {3, 4}, {5, 6}}, false);
    SPageGraph graph;
    graph.Show(*page);
    CKyvPageCurveData& data = graph.Data(0);
    data.SetCurveIndex(5);
    EXPECT_EQ(data.ProcessData(), 0);
    EXPECT_EQ(data.GetSize(), 0);
}

TEST_F(KyvPageCurveData, SetPageItemWithTheHeldItemKeepsTheOldIndex)
{
    auto page = MakeLinePage({{1, 2}, {3, 4}}, true);
    SPageGraph graph;
    graph.Show(*page);
    CKyvPageCurveData& data = graph.Data(1);
    CKyvPageItem* item = data.GetPageItem();
    // The flag is cleared first, so that a change reported by the next call would be visible.
    data.SetDataModified(0);
    data.SetPageItem(item, 0);
    EXPECT_EQ(data.GetCurveIndex(), 1);
    EXPECT_EQ(data.GetDataModified(), 0);
}

TEST_F(KyvPageCurveData, CrossGraphSmoothingShortensTheCurveByTheWindow)
{
    // The two pages carry different identifiers, 1 and 2, so that the X and Y sources are distinct
    // pages.
    auto yPage = MakeLinePage({Quadratic(21)}, true, 1.0F, 1.0F, 0.0F, 1);
    auto xPage = MakeLinePage({Quadratic(21)}, true, 1.0F, 1.0F, 0.0F, 2);
    SPageGraph graph;
    graph.axis->m_nMode = 1;
    graph.axis->m_nPoints = 2;
    graph.Show(*yPage);
    CKyvPageItem* xItem = new CKyvPageItem;
    // The item is given a copy, so the page in xPage stays with its unique_ptr.
    xItem->SetPage(xPage->GetCopy(CKyvPage::kCopySameIdentity));
    // The test's own reference, given back by Release at the end. It keeps xItem usable through
    // the ProcessData calls.
    xItem->AddRef();
    CChartCurve* curve = graph.group->CreateCurveAt(-1);
    auto* data = new CKyvCrossGraphPageCurveData;
    data->SetPageItem(graph.group->GetPageItem(), 0);
    data->SetXPageItem(xItem, 0);
    curve->SetYData(data);
    EXPECT_EQ(data->ProcessData(), 1);
    // Leaves 14 values, whereas ordinary page curve data with the same mode and points keeps all
    // 21.
    EXPECT_EQ(data->GetSize(), 21 - 7);
    data->SetCurveIndex(1);
    EXPECT_EQ(data->ProcessData(), 0);
    EXPECT_EQ(data->GetSize(), 0);
    xItem->Release(0);
}

TEST_F(KyvPageCurveData, AcModesRemoveTheMeanAndFollowTheHighPassSetting)
{
    {
        auto page = MakeLinePage({{1, 2, 3}}, true);
        SPageGraph graph;
        // AC mode 1 subtracts the mean: 1, 2, 3 have the mean 2 and become -1, 0, 1.
        graph.axis->m_nAc = 1;
        graph.Show(*page);
        graph.Data(0).ProcessData();
        ExpectNear(graph.Values(0), {-1, 0, 1}, 1e-6F);
    }
    const std::vector<float> line{1, 4, 2, 8, 5, 7, 3, 9, 6, 2};
    auto page = MakeLinePage({line, line}, true);
    // The high-pass setting lives in preferences shared by the whole process, so the old value is
    // kept and restored at the end. The checks in between do not leave the test when they fail,
    // because the ASSERT in ExpectNear returns from that helper only, so the restore is reached.
    tagSPlotSet* plotSet = CAppPrefPersistence::GetInstance().GetPlotSet();
    const DWORD saved = plotSet->dwFields[22];
    for (float highPass : {15.0F, 3.0F}) {
        SCOPED_TRACE(highPass);
        // The field is a DWORD that holds the bit pattern of a float. A plain assignment would
        // store the converted integer instead.
        plotSet->dwFields[22] = std::bit_cast<DWORD>(highPass);
        std::vector<double> d(line.begin(), line.end());
        // The start value 0.0 makes the sum run in double; an integer 0 would truncate at each
        // step. The sum is 47, so the mean is 4.7.
        const double mean = std::accumulate(d.begin(), d.end(), 0.0) / static_cast<double>(d.size());
        // The expected curve comes from the image processor itself, with the same high-pass value,
        // and then has the mean taken off. The test therefore ties the curve to the image
        // correction and not to fixed numbers.
        fotrix::CImageDisplayProcessor::LineCorrect(static_cast<int>(d.size()), 0, 3, d.data(), static_cast<float>(mean), highPass, 1, 0);
        std::vector<float> expected;
        for (double v : d)
            expected.push_back(static_cast<float>(v - mean));
        SPageGraph graph;
        graph.axis->m_nAc = 3;
        graph.Show(*page);
        graph.Data(1).ProcessData();
        ExpectNear(graph.Values(1), expected, 1e-5F);
    }
    plotSet->dwFields[22] = saved;
}

TEST_F(KyvPageCurveData, CursorReadOuts)
{
    auto page = MakeLinePage({{2, 7, 1, 7, 1, 4, 4, 3}}, true, 1.0F, 1.0F, 10.0F);
    SPageGraph graph;
    graph.Show(*page);
    CKyvPageCurveData& data = graph.Data(0);
    data.ProcessData();
    float maxY = 0;
    float xMax = 0;
    float minY = 0;
    float xMin = 0;
    std::wstring xUnit;
    std::wstring yUnit;
    // Reversed and clamped range; first occurrence wins on ties.
    ASSERT_EQ(data.GetCurvePeakValues(maxY, xMax, minY, xMin, xUnit, yUnit, 20, -4, 2.0F), 1);
    EXPECT_EQ(maxY, 7.0F);
    // X is the page's offset plus index times the step passed in. The first 7 is at index 1, so 10
    // + 1 * 2 = 12, and the first 1 is at index 2, so 14. The later 7 and 1 at indices 3 and 4
    // must not win.
    EXPECT_EQ(xMax, 12.0F);
    EXPECT_EQ(minY, 1.0F);
    EXPECT_EQ(xMin, 14.0F);
    EXPECT_EQ(xUnit, L"V");
    EXPECT_EQ(yUnit, L"A");
    // A range whose two ends are the same index is refused with 0.
    EXPECT_EQ(data.GetCurvePeakValues(maxY, xMax, minY, xMin, xUnit, yUnit, 3, 3, 1.0F), 0);

    float x = 0;
    // The values not above 1.5 are the 1s at indices 2 and 4. The last argument picks the end to
    // search from: 1 finds index 2 at X = 12, and 0 finds index 4 at X = 14.
    EXPECT_EQ(data.GetHalfPowerPointFromCurve(x, 1.5F, 0, 7, 1.0F, 1), 1);
    EXPECT_EQ(x, 12.0F);
    EXPECT_EQ(data.GetHalfPowerPointFromCurve(x, 1.5F, 0, 7, 1.0F, 0), 1);
    EXPECT_EQ(x, 14.0F);
    EXPECT_EQ(data.GetHalfPowerPointFromCurve(x, 0.5F, 0, 7, 1.0F, 1), 0);
    // Nothing is as low as 0.5, so the call returns 0. It still writes x, with the last point's
    // position, 10 + 7 = 17, so callers must look at the return value.
    EXPECT_EQ(x, 17.0F);

    float y = 0;
    EXPECT_EQ(data.GetYPointFromXPointCurve(14.5F, y, 0, 7, 1.0F), 1);
    // 14.5 lies between the points 1 at X = 14 and 4 at X = 15. The answer is a stored value and
    // not the interpolated 2.5.
    EXPECT_EQ(y, 4.0F);
    EXPECT_EQ(data.GetYPointFromXPointCurve(30.0F, y, 0, 7, 1.0F), 0);
}

TEST_F(KyvPageCurveData, SetPointPolarity)
{
    struct Case { std::vector<float> line; float x; int polarity; const char* what; };
    // Polarity is 0 when the line rises through the point and 1 when it falls, judged by the means
    // on both sides. In the falling case the mean before is 8 and after is 1, giving 1. At an end
    // of the line the point is compared with the one side it has, and when both sides are equal it
    // is compared with their common mean.
    const Case cases[] = {
        {{0, 1, 2, 3}, 0.0F, 0, "nothing before, point below"},
        {{3, 1, 2, 0}, 0.0F, 1, "nothing before, point above"},
        {{1, 2, 3, 9}, 3.0F, 0, "nothing after, point above the mean before"},
        {{5, 6, 7, 1}, 3.0F, 1, "nothing after, point below"},
        {{9, 8, 7, 5, 1, 1, 1}, 3.0F, 1, "falling"},
        {{1, 1, 1, 5, 7, 8, 9}, 3.0F, 0, "rising"},
        {{2, 2, 2, 5, 2, 2, 2}, 3.0F, 0, "equal sides, point above"},
        {{2, 2, 2, 1, 2, 2, 2}, 3.0F, 1, "equal sides, point below"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto page = MakeLinePage({c.line}, true);
        SPageGraph graph;
        graph.Show(*page);
        CKyvPageCurveData& data = graph.Data(0);
        data.ProcessData();
        // Starts at a value that is neither answer, so a polarity left unwritten fails the test.
        int polarity = -1;
        EXPECT_EQ(data.GetSetPointPolarityFromCurve(c.x, polarity, 0, static_cast<int>(c.line.size()) - 1, 1.0F), 1);
        EXPECT_EQ(polarity, c.polarity);
    }
}

TEST_F(KyvPageCurveData, StatisticsTextOfAKnownLine)
{
    // The first line is constant at 9, so statistics taken from the wrong line would show at once
    // in the maximum.
    auto page = MakeLinePage({{9, 9, 9, 9}, {1, 2, 3, 4}}, true);
    for (int source : {0, 7}) {
        SCOPED_TRACE(source);
        SPageGraph graph;
        graph.window->SetDataSource(source);
        graph.window->SetPageTag(L"T1");
        graph.Show(*page);
        CKyvPageCurveData& data = graph.Data(1);
        data.ProcessData();
        std::wstring text;
        ASSERT_EQ(data.GetCurveStatus(text, 0, 3, 1.0F), 1);
        CUtility u;
        auto n = [&](double v, const wchar_t* unit) { return u.PhysUnit(v, unit, -1, 2); };
        std::wstring expected;
        if (source == 7) {
            // 30 is the sum of the squares 1 + 4 + 9 + 16, which makes the result about 5.1.
            const double rms = std::sqrt(std::sqrt(3.0 / 4.0) * 30.0);
            // The text for source 7 names the curve by its index, 1, while the other text counts
            // from 1 and says 2. The strings behind the c_str() calls are temporaries that live
            // until the whole statement ends, which is long enough for Format.
            expected = platform::Format(L"%s: %s\n Analysis of spectrum analyzer %d from %s to %s\n  Maximum %s at %s, minimum %s at %s\n average %s sigma %s, rms integral %s\n",
                                        L"T1", L"", 1, n(0, L"V").c_str(), n(3, L"V").c_str(), n(4, L"A").c_str(), n(3, L"V").c_str(),
                                        n(1, L"A").c_str(), n(0, L"V").c_str(), n(2.5, L"A").c_str(), n(std::sqrt(1.25), L"A").c_str(),
                                        n(rms, L"A").c_str());
        } else {
            // The wording comes from the string resource. The figures are for 1, 2, 3, 4 at X = 0
            // to 3: mean 2.5, sigma the root of 5 / 4 (divided by n, not n - 1), trapezoid area
            // 1.5 + 2.5 + 3.5 = 7.5, and slope and value at X = 0 both 1.
            const std::wstring format = CLoadString(30177).GetResourceString();
            expected = platform::Format(format.c_str(), L"T1", L"", 2, n(0, L"V").c_str(), n(3, L"V").c_str(), n(4, L"A").c_str(),
                                        n(3, L"V").c_str(), n(1, L"A").c_str(), n(0, L"V").c_str(), n(2.5, L"A").c_str(),
                                        n(std::sqrt(1.25), L"A").c_str(), u.PhysUnit(0.0, L"U", 2, 2).c_str(), n(7.5, L"A-V").c_str(),
                                        n(0, L"A-V").c_str(), n(1, L"A/V").c_str(), n(1, L"A").c_str(), n(0, L"A").c_str());
            EXPECT_NE(text.find(L"Analysis of curve 2 from"), std::wstring::npos);
        }
        EXPECT_EQ(text, expected);
    }
}

TEST_F(KyvPageCurveData, XYPagesKeepTheirXValuesInTheFirstLine)
{
    auto page = MakeLinePage({{0, 5, 9}, {1, 2, 3}, {4, 5, 6}}, true);
    page->SetSource(tagDataSource{36});
    SPageGraph graph;
    graph.Show(*page);
    ASSERT_EQ(graph.group->GetCurveSize(), 2);
    for (int j = 0; j < 2; ++j) {
        SCOPED_TRACE(j);
        CChartCurve* curve = graph.group->GetAtCurve(j);
        EXPECT_EQ(curve->GetDrawStyle(), CChartCurve::DRAW_MARKERS);
        // The X data is page curve data as well and has to be processed separately from the Y data
        // before its values can be read.
        auto* x = dynamic_cast<CKyvPageCurveData*>(curve->GetXData());
        ASSERT_NE(x, nullptr);
        ASSERT_EQ(x->ProcessData(), 1);
        EXPECT_EQ(std::vector<float>(x->GetData(), x->GetData() + x->GetSize()), (std::vector<float>{0, 5, 9}));
        ASSERT_EQ(graph.Data(j).ProcessData(), 1);
        EXPECT_EQ(graph.Values(j), (std::vector<float>{j == 0 ? 1.0F : 4.0F, j == 0 ? 2.0F : 5.0F, j == 0 ? 3.0F : 6.0F}));
    }
}

TEST_F(KyvPageCurveData, CurvesTakeTheDefaultStylesAndAnnounceThemselves)
{
    tagCurveAttribList& table = COrvaneGlobal::GetInstance()->m_sDefaultCurveAttrib;
    // The table is global, so it is copied here and written back at the end. The checks in between
    // are EXPECTs, which do not leave the test before the restore.
    const tagCurveAttribList saved = table;
    table.sCurveAttrib[1] = tagCurveAttrib{2, 3, 0x123456, 0};
    auto page = MakeLinePage({{1, 2}, {3, 4}, {5, 6}}, true);
    SPageGraph graph;
    graph.Show(*page);
    EXPECT_EQ(graph.Count(NDataModified::PageCurveCreatedOrDestroyed), 3);
    // Deleting a curve sends the same notification as creating one, so the count goes from 3 to 4.
    graph.group->DeleteAtCurve(2);
    EXPECT_EQ(graph.Count(NDataModified::PageCurveCreatedOrDestroyed), 4);
    graph.group->SetPageCurves(nullptr);
    const CChartCurveStyle* style = graph.group->GetAtCurve(1)->GetStyle();
    EXPECT_EQ(style->m_crLine, 0x123456U);
    EXPECT_EQ(style->m_crMarkerFill, 0x123456U);
    EXPECT_EQ(style->m_fLineWidth, 3.0F);
    EXPECT_EQ(style->m_nLineStyle, 3);
    EXPECT_EQ(style->m_nMarkerType, 4);

    // The first curve of a group on the second Y axis is red.
    auto* right = dynamic_cast<CChartYAxis*>(graph.chart->CreateAxis(CChartAxis::AXIS_RIGHT_Y));
    graph.chart->SetYAxis(right, CChartAxis::AXIS_RIGHT_Y);
    auto* second = dynamic_cast<CKyvPageCurveGroup*>(right->CreateGroupAt(-1));
    second->AddPage(page.get());
    EXPECT_EQ(second->GetAtCurve(0)->GetStyle()->m_crLine, CKyvPageChartCurve::SECOND_AXIS_COLOUR);
    EXPECT_EQ(second->GetAtCurve(1)->GetStyle()->m_crLine, 0x123456U);

    // One colour for all when the window asks for it.
    graph.window->SetCurveInColor(0);
    auto* single = dynamic_cast<CKyvPageCurveGroup*>(graph.axis->CreateGroupAt(-1));
    // The window's setting was switched off before this call, so the curves made here take the
    // single colour and not the table entry for index 1.
    single->AddPage(page.get());
    EXPECT_EQ(single->GetAtCurve(1)->GetStyle()->m_crLine, CKyvPageCurveGroup::SINGLE_COLOUR);
    table = saved;
}

TEST_F(KyvPageCurveData, TheWindowsCurveRangeChoosesTheLines)
{
    std::vector<std::vector<float>> lines;
    for (int i = 0; i < 10; ++i)
        lines.push_back({static_cast<float>(i)});
    auto page = MakeLinePage(lines, true);
    SPageGraph graph;
    // The start counts from 1: start 4 with 3 curves shows the lines with indices 3, 4 and 5.
    graph.window->SetDisplayedCurveStartIndex(4);
    graph.window->SetNoOfCurvesToDisplay(3);
    graph.Show(*page);
    ASSERT_EQ(graph.group->GetCurveSize(), 3);
    EXPECT_EQ(graph.Data(0).GetCurveIndex(), 3);
    EXPECT_EQ(graph.Data(2).GetCurveIndex(), 5);
    // The average curve starts out covering the three shown curves. The Ex methods count it after
    // the ordinary ones, so it sits at index 3 and the extended size is 4.
    EXPECT_EQ(graph.group->GetAvgerageCurve()->GetSelection(), (std::vector<UINT>{0, 1, 2}));
    EXPECT_EQ(graph.group->GetAtCurveEx(3), graph.group->GetAvgerageCurve());
    EXPECT_EQ(graph.group->GetCurveSizeEx(), 4);
    // Fewer lines to show removes curves from the end.
    graph.window->SetNoOfCurvesToDisplay(20);
    graph.window->SetDisplayedCurveStartIndex(9);
    graph.group->SetPageCurves(nullptr);
    EXPECT_EQ(graph.group->GetCurveSize(), 2);
    EXPECT_EQ(graph.Data(1).GetCurveIndex(), 9);
}

TEST_F(KyvPageCurveData, NarrowRangesAreWidened)
{
    struct Case { float min, max; float xMin, xMax; float yMin, yMax; };
    // An empty range at 0 becomes -1 to 1; elsewhere each limit moves by 5 percent, so 2 becomes
    // 1.9 and 2.1. A range that already has a width is left alone.
    const Case cases[] = {
        {0.0F, 0.0F, -1.0F, 1.0F, -1.0F, 1.0F},
        {2.0F, 2.0F, 1.9F, 2.1F, 1.9F, 2.1F},
        {-2.0F, -2.0F, -1.9F, -2.1F, -2.1F, -1.9F},   // X data scales by the signed limits
        {1.0F, 3.0F, 1.0F, 3.0F, 1.0F, 3.0F},
    };
    SPageGraph graph;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.min);
        CKyvPageCurveData data;
        data.SetRole(CChartCurveData::ROLE_X);
        float min = c.min;
        float max = c.max;
        data.ValidateDataRange(&min, &max);
        EXPECT_FLOAT_EQ(min, c.xMin);
        EXPECT_FLOAT_EQ(max, c.xMax);
        data.SetRole(CChartCurveData::ROLE_Y);
        min = c.min;
        max = c.max;
        data.ValidateDataRange(&min, &max);
        // Data in the Y role does not widen its range. That is left to the chart, which is checked
        // next and keeps the lower limit below the upper one for negative values too.
        EXPECT_EQ(min, c.min);
        min = c.min;
        max = c.max;
        graph.chart->ValidateYDataRange(&min, &max);
        EXPECT_FLOAT_EQ(min, c.yMin);
        EXPECT_FLOAT_EQ(max, c.yMax);
    }
}

TEST_F(KyvPageCurveData, AHeaderClaimingMoreLinesThanStoredReadsNothingBeyondThem)
{
    for (bool floats : {true, false}) {
        SCOPED_TRACE(floats);
        auto page = MakeLinePage({{1, 2}, {3, 4}}, floats);
        // The header now claims three lines while two are stored. Three curves are made from the
        // header, the last stored line still reads, and the third must give no values instead of
        // reading past the buffer.
        page->m_sPage.rcPage.height = 3;
        SPageGraph graph;
        graph.Show(*page);
        ASSERT_EQ(graph.group->GetCurveSize(), 3);
        EXPECT_EQ(graph.Data(1).ProcessData(), 1);
        EXPECT_EQ(graph.Data(2).ProcessData(), 0);
        EXPECT_EQ(graph.Data(2).GetSize(), 0);
    }
}
