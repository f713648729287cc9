// Axes: tick steps, SI prefixes and offsets in the labels, divisions and the value <-> pixel
// conversion, with the host asked for texts first.
#include "kurvix/engine/ChartAxis.h"
#include "kurvix/engine/ChartPane.h"
#include "kurvix/engine/Kurvix.h"
#include "kurvix/tests/ChartTestHost.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace NChart;
using kurvix_test::CTestHost;

namespace {

// Each row goes through _GenerateLabel and the whole string is compared, so spacing, brackets and
// sign are fixed too. The trace names the failing row by its range.
TEST(KurvixAxis, LabelsCarryPrefixUnitAndOffset)
{
    struct Case {
        double min, max;
        const wchar_t* label;
        const wchar_t* unit;
        int log, pixels, pitch;
        const wchar_t* expected;
    };
    // The prefix follows the tick step, not the size of the values. For 1000 ... 1000.5 the span
    // of 0.5 gives steps of 0.05, hence mV, while the offset is written apart with its own prefix
    // as 1.00k V. The row 0 ... 1 needs neither prefix nor offset, and the logarithmic row gets
    // its bare label although it has a unit.
    const Case cases[] = {
        {0, 3e-9, L"Current", L"A", 0, 300, 30, L"Current [ nA ]"},
        {0, 2000, L"Height", L"m", 0, 200, 20, L"Height [ km ]"},
        {1000.0, 1000.5, L"X", L"V", 0, 200, 20, L"X [ mV + 1.00k V ]"},
        {-1000.5, -1000.0, L"X", L"V", 0, 200, 20, L"X [ mV - 1.00k V ]"},
        {0, 1, L"X", L"V", 0, 200, 20, L"X"},
        {1, 1000, L"Power", L"W", 1, 200, 40, L"Power"},
        {0, 0, L"Flat", L"V", 0, 200, 20, L"Flat"},   // no width: shown as -1 ... 1
        // Ticks counted from an offset without a prefix still name the offset.
        {66, 82, L"Z", L"V", 0, 300, 30, L"Z [ V + 66.00 V ]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.min << " " << c.max);
        std::wstring out;
        _GenerateLabel(out, SRange{c.min, c.max}, c.label, c.unit, c.log, c.pixels, c.pitch);
        EXPECT_EQ(out, c.expected);
    }
}

TEST(KurvixAxis, EngineeringUnits)
{
    // An index counts steps of a thousand, so 1 is k and 4 is T. Zero yields a space rather than
    // an empty string, and the indices just past either end, 5 and -6, yield a star.
    const std::pair<int, const wchar_t*> cases[] = {{-5, L"f"}, {-3, L"n"}, {0, L" "}, {1, L"k"},
                                                    {4, L"T"},  {5, L"*"},  {-6, L"*"}};
    for (const auto& [index, unit] : cases)
        EXPECT_EQ(_GetEngUnit(index), unit) << index;
}

TEST(KurvixAxis, TickStepsAreRounded)
{
    struct Case {
        double span;
        int pixels, pitch;
        double step;
        int exponent;
    };
    // The raw step is the span over pixels / pitch, then rounded up: 3e-9 over ten labels is
    // 0.3e-9 and becomes 0.5e-9. With 60 pixels the three labels count as four, so 1 / 4 = 0.25
    // becomes 0.5. The exponent is an index for _GetEngUnit, except in the last row, where it is
    // the power of ten itself.
    const Case cases[] = {
        {1, 200, 20, 0.1, 0},        // ten labels, the single-precision 0.1
        {3e-9, 300, 30, 0.5e-9, -3}, {2000, 200, 20, 200, 1}, {0.5, 200, 20, 0.05, -1},
        {1, 60, 20, 0.5, 0},         // fewer than four labels count as four
        {1e30, 200, 20, 1e29, 29},   // beyond the prefixes: a power of ten
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.span);
        const STickScale scale = _GetTickScale(c.span, c.pixels, c.pitch);
        // The tolerance is relative because the steps run from 1e-10 to 1e29, and it leaves room
        // for a step rounded to single precision.
        EXPECT_NEAR(scale.step, c.step, c.step * 1e-6);
        EXPECT_EQ(scale.exponent, c.exponent);
    }
    EXPECT_EQ(_GetTickScale(0, 200, 20).step, 1.0);   // nothing to divide
}

TEST(KurvixAxis, LinearTicksAndTheirTexts)
{
    // The single-precision step overshoots the range's end by a hair.
    const std::vector<double> ticks = _GetDivisionTicks(SRange{0, 1}, 0, 200, 20);
    // Ten and not eleven: the ticks run from 0 to about 0.9, since ten times the step lies just
    // above 1 and falls outside the range.
    ASSERT_EQ(ticks.size(), 10u);
    EXPECT_NEAR(ticks[3], 0.3, 1e-6);
    const STickScale scale = _GetTickScale(1, 200, 20);
    EXPECT_EQ(_GetTickText(0.3, 0, scale), L"0.3");
    // A value far below the step is the rounding remainder of a tick at zero, so it has to read as
    // a plain 0 and not in exponent form.
    EXPECT_EQ(_GetTickText(1e-9, 0, scale), L"0");
    const STickScale km = _GetTickScale(2000, 200, 20);
    // The scale's exponent of 1 divides by 1000, so 1400 reads 1.4. With the wider span below the
    // step is 2000, and the text needs no decimals.
    EXPECT_EQ(_GetTickText(1400, 0, km), L"1.4");
    const STickScale tensOfKm = _GetTickScale(20000, 200, 20);
    EXPECT_EQ(_GetTickText(14000, 0, tensOfKm), L"14");
    // 1 + 1e-27 is the same double as 1, so this range has no width by the time the function sees
    // it.
    EXPECT_TRUE(_GetDivisionTicks(SRange{1, 1 + 1e-27}, 0, 200, 20).empty());
}

TEST(KurvixAxis, LogarithmicTicksMarkTwoToTenPerDecade)
{
    const std::vector<double> ticks = _GetDivisionTicks(SRange{1, 1000}, 1, 200, 40);
    // Five ticks in each of three decades make fifteen. The lower end 1 is not among them, because
    // a decade's ticks start at twice its first value.
    const std::vector<double> expected = {2, 4, 6, 8, 10, 20, 40, 60, 80, 100, 200, 400, 600, 800, 1000};
    ASSERT_EQ(ticks.size(), expected.size());
    for (size_t i = 0; i < ticks.size(); ++i)
        EXPECT_NEAR(ticks[i], expected[i], expected[i] * 1e-12);
}

TEST(KurvixAxis, LogarithmicTextsNeverOverlap)
{
    CChartAxis axis;
    axis.SetAxisType(CHART_AXIS_X);
    QImage image(400, 60, QImage::Format_RGB32);
    // Declared after the image so that it is destroyed before it; a QPainter must not outlive the
    // device it paints on.
    QPainter painter(&image);
    const RECT strip{0, 0, 200, X_AXIS_HEIGHT};
    const SRange range{1, 1000};
    axis.DrawAxisDivision(&painter, &strip, &range, 1);
    // Dropping a text does not drop its tick: all fifteen marks remain while the list of text
    // rectangles is shorter.
    EXPECT_EQ(axis.GetLastTicks().size(), 15u);
    const std::vector<RECT>& texts = axis.GetLastTextRects();
    ASSERT_FALSE(texts.empty());
    EXPECT_LT(texts.size(), 15u);   // too narrow for every text
    // The strict comparison relies on the rectangles being stored from left to right.
    for (size_t i = 1; i < texts.size(); ++i)
        EXPECT_GT(texts[i].left, texts[i - 1].right) << i;
    // The decades keep their texts: the values before them give way.
    for (const double decade : {10.0, 100.0}) {
        // Three decades share 200 pixels, so 10 belongs at about 66.7 and 100 at about 133.3. The
        // text's centre may be off by 1.5 pixels for the rounding of its edges.
        const double x = 200.0 * std::log10(decade) / 3;
        const bool shown = std::any_of(texts.begin(), texts.end(),
                                       [&](const RECT& r) { return std::fabs((r.left + r.right) / 2.0 - x) <= 1.5; });
        EXPECT_TRUE(shown) << decade;
    }
}

TEST(KurvixAxis, TickLoopEndsWhenTicksCannotAdvance)
{
    // Values this large are 16384 apart: 100 is no width at all, and a step of 5000 adds nothing.
    EXPECT_TRUE(_GetDivisionTicks(SRange{1e20, 1e20 + 100}, 0, 2000, 20).empty());
    // 50000 spans about three representable values, but adding 5000 rounds back to the same
    // number. The loop has to notice that the tick did not move and stop after the first one, or
    // it would run on without end.
    const std::vector<double> ticks = _GetDivisionTicks(SRange{1e20, 1e20 + 50000}, 0, 200, 20);
    EXPECT_EQ(ticks.size(), 1u);
    // A huge pixel length over a plain range is still capped.
    EXPECT_LE(_GetDivisionTicks(SRange{0, 1e6}, 0, 1 << 30, 1).size(), size_t(MAX_TICKS));
}

TEST(KurvixAxis, ValueToWindowNeverDividesByZero)
{
    const RECT rect{0, 0, 100, 50};
    PointF pt{0, 0};
    _ValueToWindow(pt, rect, SRange{0, 0}, 0, SRange{0, 0}, 0);
    EXPECT_DOUBLE_EQ(pt.x, 50);   // taken as -1 ... 1
    EXPECT_DOUBLE_EQ(pt.y, 25);
    PointF round{30, 10};
    // X is (30 - 10) / 100 of 100 pixels, which is 20. Y runs downwards in the window, so 10 of 50
    // lands at 50 - 10 = 40. The inverse call below has to bring back exactly the starting point.
    _ValueToWindow(round, rect, SRange{10, 110}, 0, SRange{0, 50}, 0);
    EXPECT_DOUBLE_EQ(round.x, 20);
    EXPECT_DOUBLE_EQ(round.y, 40);
    _WindowToValue(round, rect, SRange{10, 110}, 0, SRange{0, 50}, 0);
    EXPECT_DOUBLE_EQ(round.x, 30);
    EXPECT_DOUBLE_EQ(round.y, 10);
    // On a scale of three decades, 100 sits two thirds along. Zero has no logarithm, so it is
    // pinned to the bottom edge at 50 instead of becoming infinite.
    PointF logPt{100, 0};   // 0 sits at the scale's bottom
    _ValueToWindow(logPt, rect, SRange{1, 1000}, 1, SRange{1, 1000}, 1);
    EXPECT_NEAR(logPt.x, 100.0 * 2 / 3, 1e-9);
    EXPECT_DOUBLE_EQ(logPt.y, 50);
}

TEST(KurvixAxis, HostTextsReplaceTheXTickTexts)
{
    CTestHost host;
    host.AddLineCurve({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    host.UpdateData();
    host.Render(600, 400);
    const CChartAxis* axis = host.GetGraph()->GetXAxis();
    // The host still returns 0 from GenerateLabel here, which leaves the texts to the axis itself.
    ASSERT_FALSE(axis->GetLastTickTexts().empty());
    EXPECT_EQ(axis->GetLastTickTexts()[0], L"0");

    host.answerTickLabels = true;
    host.Render(600, 400);
    ASSERT_EQ(axis->GetLastTickTexts().size(), axis->GetLastTicks().size());
    // The host builds its text from range.min, so a match shows that the axis passes the tick's
    // value there. Both sides cut the value to an int in the same way.
    EXPECT_EQ(axis->GetLastTickTexts()[1], L"t" + std::to_wstring(int(axis->GetLastTicks()[1])));
}

TEST(KurvixAxis, AxisSizes)
{
    CTestHost host;
    const int id = host.CreatePane();
    const CChartPane* pane = host.GetGraph()->GetPane(id);
    SIZE size;
    pane->GetYAxis(CHART_AXIS_Y)->GetAxisSize(&size);
    EXPECT_EQ(size.cx, Y_AXIS_WIDTH);
    host.GetGraph()->GetXAxis()->GetAxisSize(&size);
    EXPECT_EQ(size.cy, X_AXIS_HEIGHT);
    pane->GetYAxis(CHART_AXIS_Y)->GetSize(&size);
    // GetAxisSize covers the scale alone; GetSize adds the width of the label beside it.
    EXPECT_EQ(size.cx, Y_AXIS_WIDTH + pane->GetYAxis(CHART_AXIS_Y)->GetLabel()->GetSize().cx);
    pane->GetXAxis()->GetSize(&size);   // hidden under the shared X axis
    EXPECT_EQ(size.cy, 0);
}

}  // namespace
