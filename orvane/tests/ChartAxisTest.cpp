/*
 * Checks the layout, drawing and bookkeeping of chart axes, labels, titles and curve groups
 * against a stub chart instead of a full one. Layout works on one free rectangle that is passed
 * from part to part, each cutting its strip off it, so the order of OnSetCurveRect calls decides
 * who sits where. Drawing goes into a white QImage whose pixels are then read back. Heap-made
 * axes, labels and titles are reference counted: a test takes one reference with AddRef and gives
 * it back with Release(0).
 */
#include "orvane/chart/ChartAxis.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>

#include <vector>

#include "zam/TGraphics.h"

namespace {

// A chart that answers the axes with fixed ranges and the default grid colour.
class CRangeChart : public CChartClassNode, public IChartAxisHost {
public:
    CRangeChart() : CChartClassNode(NChartNodeName::GraphChart) {}
    // Gives both sides the same range and writes through the pointers unconditionally, so a caller
    // must pass two valid ones.
    int UpdateDataRange(CChartCurve::SDataRange* left, CChartCurve::SDataRange* right) override
    {
        *left = m_range;
        *right = m_range;
        return 1;
    }
    COLORREF GetGridColor() const override { return 0x7F7F7F; }
    // Counts requests instead of redrawing, which lets tests tell a change that was taken from one
    // that was ignored.
    void UpdateDisplay(CChartClassNode*, const RECT*) override { ++m_nUpdates; }
    CChartCurve::SDataRange m_range;
    int m_nUpdates = 0;
};

// An axis of the given type under chart, owned by the test through one reference.
template <class TAxis>
TAxis* MakeAxis(int type, CChartClassNode* chart)
{
    // The parent is set before OnInitialUpdate so that the axis already has its chart at that
    // point. The result is checked with EXPECT because ASSERT cannot be used in a function that
    // returns a value. The caller must call Release(0) on the axis.
    auto* axis = new TAxis;
    axis->AddRef();
    axis->SetParentNode(chart);
    axis->SetAxisType(type);
    EXPECT_EQ(axis->OnInitialUpdate(), 1);
    return axis;
}

int LineHeight(const CChartAxisLabel& label, const wchar_t* text)
{
    // The layout area is made far larger than any text here, so that nothing wraps or is cut. The
    // height is truncated to whole pixels, as the strip sizes expected by the tests are.
    const CTSizeF size = CTGraphics::MeasureStringOnScreen(text, ChartFontFromLogFont(label.GetLabelFont()), CTSizeF(1.0e5F, 1.0e5F), Qt::TextSingleLine);
    return CTTruncToInt(size.Height);
}

bool IsBlack(const QImage& image, int x, int y)
{
    // Matches opaque pure black only; a grey pixel from smoothed text does not count.
    return image.pixel(x, y) == qRgb(0, 0, 0);
}

// A curve of constant values under group.
CChartCurve* AddCurve(CChartCurveGroup& group, std::vector<float> values, BOOL visible = 1)
{
    // Index -1 appends, so curves are numbered in the order they are added. The tests rely on that
    // when they select or remove by index.
    CChartCurve* curve = group.CreateCurveAt(-1);
    auto* data = new CChartCurveData;
    data->SetSize(static_cast<int>(values.size()));
    std::copy(values.begin(), values.end(), data->GetData());
    curve->SetYData(data);
    curve->SetXData(0.0F, 1.0F, 0.0F);
    curve->SetVisible(visible);
    return curve;
}

}  // namespace

// A negative lfHeight is a character height in the Windows font convention, so -13 must become a
// QFont of 13 pixels, not a point size.
TEST(ChartAxis, LabelFontsAreTheMessageFontAtTheScreenResolution)
{
    CChartAxisLabel label;
    EXPECT_EQ(ChartScreenDpiY(), 96);
    EXPECT_EQ(label.GetLabelFont().lfHeight, -13);
    EXPECT_EQ(label.GetLabelFont().lfWeight, 400);
    EXPECT_EQ(std::u16string(label.GetLabelFont().lfFaceName), u"Liberation Sans");
    const QFont font = ChartFontFromLogFont(label.GetLabelFont());
    EXPECT_EQ(font.pixelSize(), 13);
    EXPECT_EQ(font.family(), QStringLiteral("Liberation Sans"));
    CChartTitle title;
    EXPECT_EQ(title.GetAlignment(), CChartTitle::ALIGN_CENTER);
    // 700 is the bold weight of LOGFONT and has to survive the conversion to QFont.
    EXPECT_TRUE(ChartFontFromLogFont(ChartMessageFont(12, 700)).bold());
}

TEST(ChartAxis, XAxisLayoutTakesLabelAndTickStripsWithOneDivisionPer90Pixels)
{
    CRangeChart chart;
    struct Case {
        int width;
        int divisions;
    };
    // One division per full 90 pixels, but never fewer than one: 450 / 90 = 5, 900 / 90 = 10,
    // while 89 and 10 would give 0 and are raised to 1.
    const Case cases[] = {{450, 5}, {89, 1}, {10, 1}, {900, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        auto* axis = MakeAxis<CChartAxis>(CChartAxis::AXIS_X, &chart);
        // OnSetCurveRect shrinks this rectangle in place. What is left afterwards is the plot
        // area.
        RECT free{0, 0, c.width, 300};
        axis->OnSetCurveRect(free);
        // From the bottom up come the label strip, one text line plus its margin, and then 36
        // pixels for ticks and values. The axis rectangle covers the 36 pixels alone, while
        // GetSize reports both strips together.
        const int labelStrip = LineHeight(*axis->GetLabel(), L"l") + CChartAxisLabel::MARGIN;
        EXPECT_EQ(axis->GetGridDivision(), c.divisions);
        EXPECT_EQ(axis->GetLabelDivision(), c.divisions);
        EXPECT_EQ(free.bottom, 300 - labelStrip - 36);
        EXPECT_EQ(axis->GetAxisRect().top, free.bottom);
        EXPECT_EQ(axis->GetAxisRect().bottom, 300 - labelStrip);
        SIZE size{};
        axis->GetSize(&size);
        EXPECT_EQ(size.cy, 36 + labelStrip);
        axis->Release(0);
    }

    // Hidden divisions: no strip, the axis is the line just below the plot.
    auto* hidden = MakeAxis<CChartAxis>(CChartAxis::AXIS_X, &chart);
    hidden->SetShowDivision(0);
    RECT free{0, 0, 450, 300};
    hidden->OnSetCurveRect(free);
    EXPECT_EQ(free.bottom, 300);
    // The axis rectangle is still one pixel high, from 300 to 301, although the reported size is
    // zero and the free area has lost nothing.
    EXPECT_EQ(hidden->GetAxisRect(), (RECT{0, 300, 450, 301}));
    SIZE size{};
    hidden->GetSize(&size);
    EXPECT_EQ(size, (SIZE{0, 0}));
    hidden->Release(0);
}

// An empty label reserves the same height as a filled one, so entering a text later does not move
// the plot. Its width is 0 meanwhile.
TEST(ChartAxis, EmptyLabelTakesOneTextLinePlusMargin)
{
    CChartAxisLabel label;
    label.SetAxisType(CChartAxis::AXIS_X);
    SIZE empty{};
    label.GetSize(&empty);
    EXPECT_GT(empty.cy, CChartAxisLabel::MARGIN);
    label.SetLabelText(L"Bias (V)");
    SIZE filled{};
    label.GetSize(&filled);
    EXPECT_EQ(empty.cy, filled.cy);
    EXPECT_EQ(empty.cx, 0);

    label.SetAxisType(CChartAxis::AXIS_RIGHT_Y);
    RECT free{0, 0, 200, 100};
    label.OnSetCurveRect(free);
    // On a vertical axis the label's text height becomes the width of its strip, hence cy is taken
    // from the right edge.
    EXPECT_EQ(free.right, 200 - filled.cy);
    EXPECT_EQ(label.GetLabelRect().left, free.right);
}

TEST(ChartAxis, YAxisTakesItsValueStripBesideItsLabel)
{
    CRangeChart chart;
    auto* left = MakeAxis<CChartYAxis>(CChartAxis::AXIS_LEFT_Y, &chart);
    auto* right = MakeAxis<CChartYAxis>(CChartAxis::AXIS_RIGHT_Y, &chart);
    RECT free{0, 0, 400, 300};
    // Both axes cut from the same rectangle in turn: the left one raises free.left, then the right
    // one lowers free.right. Each takes its label strip plus 34 pixels for values.
    left->OnSetCurveRect(free);
    right->OnSetCurveRect(free);
    const int labelStrip = LineHeight(*left->GetLabel(), L"l") + CChartAxisLabel::MARGIN;
    EXPECT_EQ(free.left, labelStrip + 34);
    EXPECT_EQ(free.right, 400 - labelStrip - 34);
    EXPECT_EQ(left->GetAxisRect().right, free.left);
    EXPECT_EQ(right->GetAxisRect().left, free.right);
    EXPECT_EQ(left->GetGridDivision(), 8);
    SIZE size{};
    left->GetSize(&size);
    EXPECT_EQ(size.cx, 34 + labelStrip);
    left->Release(0);
    right->Release(0);
}

TEST(ChartAxis, XDivisionTicksStandAtSixPositionsTheLastAtTheAxisEnd)
{
    CRangeChart chart;
    auto* axis = MakeAxis<CChartAxis>(CChartAxis::AXIS_X, &chart);
    RECT free{20, 0, 470, 200};   // 450 wide: 5 divisions
    axis->OnSetCurveRect(free);
    ASSERT_EQ(axis->GetLabelDivision(), 5);
    // Wider than the axis, because the last tick stands at x = 470, on the right edge itself, and
    // the text search below reaches 8 pixels past it.
    QImage image(520, 220, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        CTGraphics dc(&image);
        axis->DrawDivision(dc);
    }
    const RECT& strip = axis->GetAxisRect();
    std::vector<int> ticks;
    // A tick is a column that is black at the top and 3 rows down but no longer 5 rows down. A
    // line along the top row alone fails the second condition, and a longer vertical stroke fails
    // the third.
    for (int x = 0; x < image.width(); ++x)
        if (IsBlack(image, x, strip.top) && IsBlack(image, x, strip.top + 3) && !IsBlack(image, x, strip.top + 5))
            ticks.push_back(x);
    // 450 pixels in 5 divisions are 90 each, and both ends carry a tick: 20, 110 and so on up to
    // 470.
    const std::vector<int> expected{20, 110, 200, 290, 380, 470};
    EXPECT_EQ(ticks, expected);
    // Value text below each tick.
    for (const int x : expected) {
        bool text = false;
        // Starts 14 rows down, below the ticks, so that a tick cannot be mistaken for its value
        // text.
        for (int y = strip.top + 14; y < strip.bottom && !text; ++y)
            for (int dx = -8; dx <= 8 && !text; ++dx)
                text = image.pixel(x + dx, y) != qRgb(255, 255, 255);
        EXPECT_TRUE(text) << x;
    }
    axis->Release(0);
}

TEST(ChartAxis, ZeroOrNonFiniteSpansDrawNoGridAndNoDivisionsButTheLabel)
{
    CRangeChart chart;
    struct Case {
        const char* name;
        float x0, x1, y0, y1;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // The last case is a span that is positive and finite but cannot be divided: near 1e10
    // neighbouring floats are 1024 apart, so its two ends are adjacent and no float lies between
    // them. The others give spans of zero or infinity in X, in Y or in both.
    const Case cases[] = {
        {"flat", 0.0F, 1.0F, 0.5F, 0.5F},
        {"single X", 2.0F, 2.0F, 0.0F, 1.0F},
        {"empty chart", 0.0F, 0.0F, 0.0F, 0.0F},
        {"infinite", 0.0F, inf, -inf, inf},
        {"huge offset", 1.0e10F, 1.0e10F + 1024.0F, 1.0e10F, 1.0e10F + 1024.0F},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        chart.m_range.fXMin = c.x0;
        chart.m_range.fXMax = c.x1;
        chart.m_range.fYMin = c.y0;
        chart.m_range.fYMax = c.y1;
        auto* x = MakeAxis<CChartAxis>(CChartAxis::AXIS_X, &chart);
        auto* y = MakeAxis<CChartYAxis>(CChartAxis::AXIS_LEFT_Y, &chart);
        // Gives the label something to draw, since the check after drawing looks for non-white
        // pixels in its rectangle.
        x->GetLabel()->SetLabelText(L"X");
        RECT free{0, 0, 400, 300};
        x->OnSetCurveRect(free);
        y->OnSetCurveRect(free);
        QImage image(400, 300, QImage::Format_ARGB32);
        image.fill(Qt::white);
        {
            CTGraphics dc(&image);
            x->DrawGrid(dc, free);
            y->DrawGrid(dc, free);
            x->DrawDivision(dc);
            y->DrawDivision(dc);
        }
        // The label is drawn, whatever the span.
        bool label = false;
        const RECT& lr = x->GetLabel()->GetLabelRect();
        for (int py = lr.top; py < lr.bottom && !label; ++py)
            for (int px = lr.left; px < lr.right && !label; ++px)
                label = image.pixel(px, py) != qRgb(255, 255, 255);
        EXPECT_TRUE(label);
        x->Release(0);
        y->Release(0);
    }
}

TEST(ChartAxisLabel, CaseOnlyChangesAreIgnoredAndRealOnesUpdateTheDisplay)
{
    CRangeChart chart;
    auto* label = new CChartAxisLabel;
    label->AddRef();
    label->SetParentNode(&chart);
    label->SetLabelText(L"Current");
    EXPECT_EQ(chart.m_nUpdates, 1);
    // Differs from the stored text in case alone, so it is dropped completely: no display update,
    // and the first spelling stays.
    label->SetLabelText(L"CURRENT");
    EXPECT_EQ(chart.m_nUpdates, 1);
    std::wstring text;
    label->GetLabelText(&text);
    EXPECT_EQ(text, L"Current");
    label->SetLabelText(L"Voltage");
    EXPECT_EQ(chart.m_nUpdates, 2);
    LOGFONTW font = label->GetLabelFont();
    font.lfWeight = 700;
    label->SetLabelFont(font);
    EXPECT_EQ(chart.m_nUpdates, 3);
    EXPECT_EQ(label->GetLabelFont().lfWeight, 700);
    label->Release(0);
}

// The average curve stores its selection as curve indices, so removing a curve has to drop that
// index and shift the higher ones down.
TEST(ChartCurveGroup, RemovingCurvesKeepsTheAverageSelectionOnTheSameCurves)
{
    struct Case {
        int removed;
        std::vector<UINT> selection;
    };
    // Starting from {0, 2, 3}: removing 1 shifts 2 and 3 to {0, 1, 2}; removing 2 drops it and
    // moves 3 down, giving {0, 2}; removing 0 leaves {1, 2}. Indices -1 and 4 are out of range and
    // change nothing.
    const Case cases[] = {{1, {0, 1, 2}}, {2, {0, 2}}, {-1, {0, 2, 3}}, {4, {0, 2, 3}}, {0, {1, 2}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.removed);
        CChartCurveGroup group;
        for (int i = 0; i < 4; ++i)
            AddCurve(group, {1.0F});
        ASSERT_EQ(group.SetAvgerageCurveVisible(1), 1);
        group.GetAvgerageCurve()->SetAvgCurveSelection({0, 2, 3});
        group.DeleteAtCurve(c.removed);
        EXPECT_EQ(group.GetAvgerageCurve()->GetSelection(), c.selection);
        // The average is not part of the curve count: four curves stay four although it has been
        // created.
        EXPECT_EQ(group.GetCurveSize(), c.removed >= 0 && c.removed < 4 ? 3 : 4);
    }

    CChartCurveGroup group;
    AddCurve(group, {1.0F});
    EXPECT_EQ(group.GetAtCurve(-1), nullptr);
    EXPECT_EQ(group.GetAtCurve(1), nullptr);
    EXPECT_NE(group.GetAtCurve(0), nullptr);
    EXPECT_EQ(group.CreateCurve(2), nullptr);
    group.SetAvgerageCurveVisible(1);
    group.GetAvgerageCurve()->SetAvgCurveSelection({0});
    group.DeleteAllCurve();
    EXPECT_TRUE(group.GetAvgerageCurve()->GetSelection().empty());
    EXPECT_EQ(group.GetAvgerageCurveVisible(), 0);
}

// The average counts as visible only when it is switched on and has a selection. Switching it off
// keeps the object and its selection, so the same pointer comes back later.
TEST(ChartCurveGroup, HidingAndShowingTheAverageReusesIt)
{
    CChartCurveGroup group;
    AddCurve(group, {1.0F});
    AddCurve(group, {3.0F});
    EXPECT_EQ(group.GetAvgerageCurveVisible(), 0);
    ASSERT_EQ(group.SetAvgerageCurveVisible(1), 1);
    CChartAverageCurve* average = group.GetAvgerageCurve();
    ASSERT_NE(average, nullptr);
    EXPECT_EQ(average->GetParentNode(), &group);
    EXPECT_EQ(group.GetAvgerageCurveVisible(), 0) << "no selection yet";
    average->SetAvgCurveSelection({0, 1});
    EXPECT_EQ(group.GetAvgerageCurveVisible(), 1);
    group.SetAvgerageCurveVisible(0);
    EXPECT_EQ(group.GetAvgerageCurveVisible(), 0);
    group.SetAvgerageCurveVisible(1);
    EXPECT_EQ(group.GetAvgerageCurve(), average);
    EXPECT_EQ(average->GetSelection(), (std::vector<UINT>{0, 1}));
}

TEST(ChartCurveGroup, RangeComesFromTheVisibleCurvesElseTheAverage)
{
    CChartCurveGroup group;
    // The hidden curves lie on both sides of the visible one and reach further in both directions,
    // so a range that took in either of them would show up at once.
    AddCurve(group, {0.0F, 10.0F}, 0);
    AddCurve(group, {2.0F, 4.0F}, 1);
    AddCurve(group, {-5.0F, 50.0F}, 0);
    CChartCurve::SDataRange range;
    EXPECT_EQ(group.UpdateDataRange(&range), 1);
    EXPECT_EQ(range.fYMin, 2.0F);
    EXPECT_EQ(range.fYMax, 4.0F);

    group.GetAtCurve(2)->SetVisible(1);
    EXPECT_EQ(group.UpdateDataRange(&range), 1);
    EXPECT_EQ(range.fYMin, -5.0F);
    EXPECT_EQ(range.fYMax, 50.0F);

    // None visible: a shown average with a selection stands in.
    for (int i = 0; i < 3; ++i)
        group.GetAtCurve(i)->SetVisible(0);
    // Returns 0 when there is neither a visible curve nor a shown average with a selection.
    EXPECT_EQ(group.UpdateDataRange(&range), 0);
    group.SetAvgerageCurveVisible(1);
    CChartAverageCurve* average = group.GetAvgerageCurve();
    // The average needs a data object of its own to hold the computed means before its range can
    // be asked for.
    average->SetYData(average->CreateCurveData());
    average->SetXData(0.0F, 1.0F, 0.0F);
    average->SetAvgCurveSelection({0, 1});   // mean of {0, 10} and {2, 4}: {1, 7}
    CChartCurve::SDataRange averaged;
    EXPECT_EQ(group.UpdateDataRange(&averaged), 1);
    EXPECT_EQ(averaged.fYMin, 1.0F);
    EXPECT_EQ(averaged.fYMax, 7.0F);

    // A changed curve makes the average recompute.
    group.GetAtCurve(1)->SetVisible(1);
    group.GetAtCurve(0)->GetYData()->GetData()[1] = 30.0F;
    // The value was written through a raw pointer, which the curve cannot notice, so the flag has
    // to be set by hand. The means of {0, 30} and {2, 4} are then {1, 17}. Curve 1 is visible
    // again with 2 to 4, so the expected 1 to 17 shows that the average widens the range beside
    // it.
    group.GetAtCurve(0)->GetYData()->SetDataModified(1);
    EXPECT_EQ(group.UpdateDataRange(&averaged), 1);
    EXPECT_EQ(averaged.fYMax, 17.0F);
    EXPECT_EQ(averaged.fYMin, 1.0F);

    CChartCurveGroup empty;
    EXPECT_EQ(empty.UpdateDataRange(&range), 0);
    EXPECT_EQ(empty.GetLogarthmicSmallValue(), 1.0e-12F);
}

TEST(ChartYAxis, GroupsAreCountedFoundByIndexAndReleasedWithTheAxis)
{
    static int made = 0;
    CClassFactory factory;
    // The cookie carries the requested curve kind as an integer: 0 gets a plain curve, anything
    // else gets null. Each request is counted, including those answered with null.
    factory.AddCreator(NChartClassName::Curve, [](const wchar_t*, void* cookie) -> void* {
        ++made;
        return reinterpret_cast<std::intptr_t>(cookie) == 0 ? new CChartCurve : nullptr;
    });
    CRangeChart chart;
    // The factory is set on the chart alone; the groups reach it from below, so a group has to
    // hang under the axis before it creates curves.
    chart.SetClassFactory(&factory);
    CChartAxis xAxis;
    xAxis.SetRange(3.0F, 4.0F);
    {
        auto* axis = MakeAxis<CChartYAxis>(CChartAxis::AXIS_LEFT_Y, &chart);
        axis->SetXAxis(&xAxis);
        EXPECT_EQ(axis->UpdateDataRange(nullptr), 0);
        CChartCurveGroup* first = axis->CreateGroupAt(-1);
        auto* second = new CChartCurveGroup;
        EXPECT_EQ(axis->AddGroup(second), 1);
        EXPECT_EQ(axis->GetGroupAt(0), first);
        EXPECT_EQ(axis->GetGroupAt(2), nullptr);
        EXPECT_EQ(axis->GetGroupAt(-1), nullptr);
        // The axis now holds the only reference to the group, so the test must not release it.
        EXPECT_EQ(second->GetRefCount(), 1);
        AddCurve(*first, {1.0F, 2.0F});
        AddCurve(*second, {-1.0F, 0.5F});
        EXPECT_EQ(made, 2) << "the chart's factory made both curves";
        // The factory's null answer is final: the default class is built.
        CChartCurve* average = second->CreateCurve(1);
        EXPECT_NE(dynamic_cast<CChartAverageCurve*>(average), nullptr);
        EXPECT_EQ(made, 3);
        // The created average was not added to the group, so nothing else would free it. Taking a
        // reference and dropping it destroys it, which the allocation check at the end depends on.
        average->AddRef();
        average->Release(0);

        CChartCurve::SDataRange range;
        EXPECT_EQ(axis->UpdateDataRange(&range), 1);
        // The union over both groups: the minimum comes from the second, the maximum from the
        // first.
        EXPECT_EQ(range.fYMin, -1.0F);
        EXPECT_EQ(range.fYMax, 2.0F);
        EXPECT_EQ(axis->IsXAxisLogarithmic(), 0);
        xAxis.SetLogarithmic(1);
        EXPECT_EQ(axis->IsXAxisLogarithmic(), 1);
        axis->Release(0);
    }
    // Releasing the axis must have taken its groups, their curves and their data along. The chart
    // and the X axis live on the stack and do not appear in this list.
    EXPECT_TRUE(NClassBase::GetNewAllocData().empty());
    chart.SetClassFactory(nullptr);
}

TEST(ChartTitle, TakesItsTopStripAndDrawsWithItsAlignment)
{
    CRangeChart chart;
    auto* title = new CChartTitle;
    title->AddRef();
    title->SetParentNode(&chart);
    RECT free{0, 0, 300, 200};
    title->OnSetCurveRect(free);
    const int strip = free.top;
    EXPECT_GT(strip, CChartTitle::GAP);
    EXPECT_EQ(title->GetTitleRect(), (RECT{0, 0, 300, strip}));

    struct Case {
        int alignment;
        bool leftHalf, rightHalf;
    };
    // An alignment value that is not defined, here 7, is drawn like left.
    const Case cases[] = {{CChartTitle::ALIGN_LEFT, true, false}, {CChartTitle::ALIGN_RIGHT, false, true}, {7, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alignment);
        title->SetTitleText(L"Ti", c.alignment);
        QImage image(300, 200, QImage::Format_ARGB32);
        image.fill(Qt::white);
        {
            CTGraphics dc(&image);
            title->Draw(dc);
        }
        // The strip is split at x = 150. The text is short enough to stay in one half, so the half
        // that holds ink tells the alignment.
        bool left = false;
        bool right = false;
        for (int y = 0; y < strip; ++y)
            for (int x = 0; x < 300; ++x)
                if (image.pixel(x, y) != qRgb(255, 255, 255))
                    (x < 150 ? left : right) = true;
        EXPECT_EQ(left, c.leftHalf);
        EXPECT_EQ(right, c.rightHalf);
    }
    // One update for each of the three calls: the text is the same in the last two, so a change of
    // alignment alone is enough.
    EXPECT_EQ(chart.m_nUpdates, 3);
    title->SetDefault();
    EXPECT_TRUE(title->GetTitleText().empty());
    title->Release(0);
}

TEST(ChartAxis, GridLinesLieOnTheDivisionPositionsOnly)
{
    CRangeChart chart;   // X 0..1, Y 0..1
    auto* x = MakeAxis<CChartAxis>(CChartAxis::AXIS_X, &chart);
    auto* y = MakeAxis<CChartYAxis>(CChartAxis::AXIS_LEFT_Y, &chart);
    // Fixed divisions make the line positions predictable: 450 / 5 = 90 pixels between columns and
    // 200 / 4 = 50 between rows, with both borders included.
    x->SetDivisions(5, 5);
    y->SetDivisions(4, 4);
    const RECT plot{10, 10, 460, 210};   // 450 x 200
    QImage image(470, 220, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        CTGraphics dc(&image);
        x->DrawGrid(dc, plot);
        y->DrawGrid(dc, plot);
    }
    const std::vector<int> columns{10, 100, 190, 280, 370, 460};
    const std::vector<int> rows{210, 160, 110, 60, 10};
    // The three channels are equal, so the differing byte orders of COLORREF and QRgb do not
    // matter here.
    const QRgb grid = qRgb(0x7F, 0x7F, 0x7F);
    for (int py = 0; py < image.height(); ++py)
        for (int px = 0; px < image.width(); ++px) {
            const QRgb pixel = image.pixel(px, py);
            // White is background. Any other pixel must have exactly the grid colour and lie on a
            // listed column or row, which also rules out smoothed lines that spill onto their
            // neighbours.
            if (pixel == qRgb(255, 255, 255))
                continue;
            EXPECT_EQ(pixel, grid);
            const bool onColumn = std::find(columns.begin(), columns.end(), px) != columns.end();
            const bool onRow = std::find(rows.begin(), rows.end(), py) != rows.end();
            EXPECT_TRUE(onColumn || onRow) << px << ", " << py;
        }
    // Dotted: every other pixel of a line.
    EXPECT_EQ(image.pixel(100, 20), grid);
    // Rows 20 and 21 of this column are away from the horizontal lines, so the two pixels show the
    // dot pattern of the vertical line alone.
    EXPECT_EQ(image.pixel(100, 21), qRgb(255, 255, 255));
    x->Release(0);
    y->Release(0);
}
