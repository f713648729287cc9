// The page-line display: which lines become curves, their ranges and their thinned points.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include <QImage>
#include <QPainter>

#include "orvane/chart/TracelIndexDisplay.h"
#include "qmvfileformat/SpectraPage.h"

namespace {

// A page of this type holds X values in its first line and a curve in each line after it; the
// display then draws points instead of joined lines.
constexpr tagPlotType kXYLineType{CTracelDisplay::kSquarePointsType};

// A line page of lines x points whose integer value at (line, k) is value(line, k).
template <typename Value>
std::unique_ptr<CLineDataPage> IntPage(int lines, int points, Value value)
{
    // EXPECT_TRUE is used below because a gtest ASSERT returns without a value, which a function
    // returning a pointer does not allow.
    auto page = std::make_unique<CLineDataPage>();
    page->SetPageRect(tagRECT_SIZE{0, 0, points, lines});
    EXPECT_TRUE(page->AllocPageData(static_cast<uint64_t>(lines) * points));
    for (int line = 0; line < lines; ++line)
        for (int k = 0; k < points; ++k)
            page->GetPageData()[line * points + k] = value(line, k);
    page->SetXScale(1.0f);
    page->SetZScale(1.0f);
    return page;
}

// A page of X and Y values: line 0 holds X = 10 + k, line l > 0 holds 100 * l + k, as floats only.
std::unique_ptr<CLineDataPage> XYPage(int lines, int points)
{
    auto page = std::make_unique<CLineDataPage>(kXYLineType);
    page->SetPageRect(tagRECT_SIZE{0, 0, points, lines});
    // The size is widened to 64 bits before the multiplication, so the product cannot overflow an
    // int.
    EXPECT_TRUE(page->AllocFloatData(static_cast<uint64_t>(lines) * points));
    // The X values end in .5, which lets a test see that the display truncates them: 10.5 .. 14.5
    // is reported as 10 .. 14.
    for (int line = 0; line < lines; ++line)
        for (int k = 0; k < points; ++k)
            page->m_pFloatData[static_cast<size_t>(line * points + k)] = line == 0 ? 10.5f + k : 100.0f * line + k;
    page->SetXScale(1.0f);
    page->SetZScale(1.0f);
    return page;
}

// 200 wide and 100 high; the expected pixel positions in the tests are worked out from these two
// numbers.
const RECT kRect{0, 0, 200, 100};

}   // namespace

TEST(TracelIndexDisplay, LimitModesChooseCurvesSpreadOverTheLines)
{
    struct Case {
        int lines;
        int mode;
        int curves;
        int step;   // between the lines shown
    };
    const Case cases[] = {
        {100, 0, 20, 5}, {8, 0, 8, 1}, {100, 1, 10, 10}, {100, 2, 5, 20},
        {100, 3, 100, 1}, {20, 0, 20, 1}, {3, 2, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lines << " lines, mode " << c.mode);
        auto page = IntPage(c.lines, 4, [](int line, int k) { return line * 10 + k; });
        CTracelIndexDisplay display;
        ASSERT_EQ(display.CreateIndexCurve(page.get(), nullptr, kRect, c.mode, 1, 0), 0);
        ASSERT_EQ(display.GetCurveCount(), c.curves);
        EXPECT_EQ(display.GetDisplayMode(), CCurveGroup::kOverlay);
        EXPECT_EQ(display.GetBGColor(), 0x7D7D7Du);
        for (int i = 0; i < c.curves; ++i) {
            const tagSImageDataInfo* info = display.GetDataInfo(i);
            ASSERT_NE(info, nullptr);
            EXPECT_EQ(info->nLineIndex, i * c.step) << i;
            EXPECT_EQ(info->nCount, 4);
            EXPECT_EQ(info->pData[3], info->nLineIndex * 10 + 3);
        }
    }
}

TEST(TracelIndexDisplay, NullPageIsRefused)
{
    CTracelIndexDisplay display;
    EXPECT_EQ(display.CreateIndexCurve(nullptr, nullptr, kRect, 0, 1, 1), -1);
    EXPECT_EQ(display.UpdateDisplayData(), -1);
    EXPECT_EQ(display.GetCurveCount(), 0);
    // There is nothing to compute from; the call only has to return.
    display.GenerateCoordsFromData();
}

TEST(TracelIndexDisplay, PageOfXAndYValuesNeverReadsPastItsLastLine)
{
    auto page = XYPage(6, 5);
    CTracelIndexDisplay display;
    ASSERT_EQ(display.CreateIndexCurve(page.get(), nullptr, kRect, 3, 1, 0), 0);
    ASSERT_EQ(display.GetCurveCount(), 5);
    EXPECT_EQ(display.GetDisplayType(), CTracelDisplay::kSquarePointsType);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const tagSImageDataInfo* info = display.GetDataInfo(i);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->nLineIndex, i + 1);
        EXPECT_EQ(info->pData[0], 100.0 * (i + 1));
        EXPECT_EQ(info->pData[4], 100.0 * (i + 1) + 4);
        EXPECT_EQ(display.GetCurveGroup().GetCurve(i)->m_Points.size(), 5u);
    }
    // The X values of line 0, truncated.
    double low = 0, high = 0;
    display.GetXValueDispRange(&low, &high);
    EXPECT_EQ(low, 10.0);
    EXPECT_EQ(high, 14.0);

    // Limited: the curves spread over the lines after the first.
    auto many = XYPage(101, 3);
    ASSERT_EQ(display.CreateIndexCurve(many.get(), nullptr, kRect, 0, 1, 0), 0);
    ASSERT_EQ(display.GetCurveCount(), 20);
    EXPECT_EQ(display.GetDataInfo(0)->nLineIndex, 1);
    EXPECT_EQ(display.GetDataInfo(19)->nLineIndex, 96);
}

TEST(TracelIndexDisplay, ReportsEachLinesPhysicalRange)
{
    auto page = IntPage(2, 5, [](int line, int k) { return (line + 1) * (k - 2); });
    // A negative scale swaps the ends: raw -2 becomes 5 and raw 2 becomes -3. The display must
    // still report the smaller value as the low end.
    page->SetZScale(-2.0f);
    page->SetZOffset(1.0f);
    page->SetXOffset(3.0f);
    page->SetXScale(0.5f);
    CTracelIndexDisplay display;
    ASSERT_EQ(display.CreateIndexCurve(page.get(), nullptr, kRect, 0, 1, 0), 0);
    struct Case {
        int curve;
        double low, high;
    };
    // Raw -2 .. 2 and -4 .. 4, times -2 plus 1.
    for (const Case& c : {Case{0, -3.0, 5.0}, Case{1, -7.0, 9.0}}) {
        SCOPED_TRACE(c.curve);
        double low = 0, high = 0;
        display.GetYValueDispRange(c.curve, &low, &high);
        EXPECT_EQ(low, c.low);
        EXPECT_EQ(high, c.high);
    }
    double low = 0, high = 0;
    display.GetXValueDispRange(&low, &high);
    // X starts at the offset 3 and covers 5 steps of 0.5, one for each point and not one for each
    // gap, so it ends at 5.5.
    EXPECT_EQ(low, 3.0);
    EXPECT_EQ(high, 5.5);
}

TEST(TracelIndexDisplay, PointsSpanTheRectangleAndAReversedScaleRunsBack)
{
    auto page = IntPage(1, 3, [](int, int k) { return k; });   // 0, 1, 2
    CTracelIndexDisplay display;
    // The last point stops at 133 and not at 200, because the X range of 0 .. 3 counts a full step
    // after it. Positions are truncated, so 66.7 becomes 66, and Y counts down from the bottom
    // edge.
    ASSERT_EQ(display.CreateIndexCurve(page.get(), nullptr, kRect, 0, 1, 0), 0);
    // X 0 .. 3 over 200 pixels, Y 0 .. 2 over 100.
    const std::vector<POINT> expected = {{0, 100}, {66, 50}, {133, 0}};
    EXPECT_EQ(display.GetCurveGroup().GetCurve(0)->m_Points, expected);

    page->SetXScale(-1.0f);
    page->SetXOffset(3.0f);
    ASSERT_EQ(display.CreateIndexCurve(page.get(), nullptr, kRect, 0, 1, 0), 0);
    // X 3 .. 0; point k takes the X of point 2 - k, so the line is drawn mirrored.
    const std::vector<POINT> reversed = {{133, 100}, {66, 50}, {0, 0}};
    EXPECT_EQ(display.GetCurveGroup().GetCurve(0)->m_Points, reversed);
}

TEST(TracelIndexDisplay, ThinsALongLineToAFewPointsPerPixelColumn)
{
    constexpr int kPoints = 10000;
    // 7919 and 1000 share no factor, so each run of 1000 points takes every value from 0 to 999
    // once. About 50 scattered points fall in each of the 200 pixel columns, which gives the
    // thinning real work.
    auto page = IntPage(1, kPoints, [](int, int k) { return (k * 7919) % 1000; });
    CTracelIndexDisplay display;
    ASSERT_EQ(display.CreateIndexCurve(page.get(), nullptr, kRect, 0, 1, 0), 0);
    const std::vector<POINT>& points = display.GetCurveGroup().GetCurve(0)->m_Points;
    ASSERT_FALSE(points.empty());
    // Four points for each of 201 columns is the upper bound, against 10000 before thinning; the
    // points really fall in columns 0 .. 199.
    EXPECT_LT(points.size(), 4u * 201);

    // What each column should keep, from the unthinned points.
    struct Column {
        int minY = 1 << 30, maxY = -1;
    };
    std::map<int, Column> wanted;
    for (int k = 0; k < kPoints; ++k) {
        const double value = (k * 7919) % 1000;
        // As the display computes them: X 0 .. 10000, Y 0 .. 999.
        const int px = static_cast<int>(k * 200 * (1.0 / kPoints));
        // 999 is the largest value on the line, so it lands on y 0 and the value 0 on y 100.
        const int py = 100 - static_cast<int>(value * 100 * (1.0 / 999.0));
        wanted[px].minY = std::min(wanted[px].minY, py);
        wanted[px].maxY = std::max(wanted[px].maxY, py);
    }
    std::map<int, std::vector<int>> kept;
    for (const POINT& p : points)
        kept[p.x].push_back(p.y);
    // The map is ordered by x, so its last entry is the rightmost column.
    const int lastColumn = wanted.rbegin()->first;
    for (const auto& [x, column] : wanted) {
        SCOPED_TRACE(x);
        ASSERT_TRUE(kept.count(x));
        EXPECT_LE(kept[x].size(), 4u);
        if (x == lastColumn)
            continue;   // the last column is not closed
        // The lowest and highest point of a column must survive; otherwise the thinned curve would
        // lose its peaks.
        EXPECT_NE(std::find(kept[x].begin(), kept[x].end(), column.minY), kept[x].end());
        EXPECT_NE(std::find(kept[x].begin(), kept[x].end(), column.maxY), kept[x].end());
    }
}

TEST(TracelIndexDisplay, EmptyViewPortMakesNoPoints)
{
    auto page = IntPage(2, 10, [](int line, int k) { return line + k; });
    CTracelIndexDisplay display;
    // Left equals right. Creating the curves still succeeds and both exist, but with no width to
    // scale to they get no points.
    ASSERT_EQ(display.CreateIndexCurve(page.get(), nullptr, RECT{5, 5, 5, 50}, 0, 1, 0), 0);
    RECT rect;
    EXPECT_EQ(display.GetCurveDrawRect(&rect, 0), -1);
    EXPECT_TRUE(display.GetCurveGroup().GetCurve(0)->m_Points.empty());
    EXPECT_TRUE(display.GetCurveGroup().GetCurve(1)->m_Points.empty());
}

TEST(TracelIndexDisplay, HeaderClaimingMoreLinesThanHeldPlotsOnlyTheLinesHeld)
{
    struct Case {
        const char* name;
        int lines, points;
        uint64_t intValues, floatValues;
        int curves;
    };
    // Only whole lines that the values can fill are plotted: 500 values at 100 a line give 5
    // curves, and 49 values at 50 a line give none. Zero or negative sizes must not be divided by,
    // and the huge size needs far more than 100 values for its first line.
    const Case cases[] = {
        {"integers for half the lines", 10, 100, 500, 0, 5},
        {"floats for one line", 4, 50, 0, 50, 1},
        {"floats for a part of a line", 4, 50, 0, 49, 0},
        {"no values at all", 3, 20, 0, 0, 0},
        {"no points", 30, 0, 100, 0, 0},
        {"negative size", -5, -3, 10, 0, 0},
        {"huge size", 0x7FFFFFFF, 0x7FFFFFFF, 100, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CLineDataPage page;
        page.SetPageRect(tagRECT_SIZE{0, 0, c.points, c.lines});
        page.SetXScale(1.0f);
        page.SetZScale(1.0f);
        if (c.intValues > 0) {
            ASSERT_TRUE(page.AllocPageData(c.intValues));
            for (uint64_t i = 0; i < c.intValues; ++i)
                page.GetPageData()[i] = static_cast<int32_t>(i);
        }
        if (c.floatValues > 0) {
            ASSERT_TRUE(page.AllocFloatData(c.floatValues));
        }
        CTracelIndexDisplay display;
        // A page without a single usable line is not an error: the call returns 0 and leaves no
        // curves.
        ASSERT_EQ(display.CreateIndexCurve(&page, nullptr, kRect, 3, 1, 0), 0);
        EXPECT_EQ(display.GetCurveCount(), c.curves);
        for (int i = 0; i < display.GetCurveCount(); ++i) {
            const tagSImageDataInfo* info = display.GetDataInfo(i);
            ASSERT_EQ(info->pData.size(), static_cast<size_t>(c.points)) << i;
            if (c.intValues > 0) {
                // Each value equals its index, so curve i must end at (i + 1) * points - 1; for
                // curve 0 of the first case that is 99.
                EXPECT_EQ(info->pData.back(), (i + 1) * c.points - 1) << i;
            }
        }
    }
}

TEST(TracelIndexDisplay, DrawsThePageWhenAskedTo)
{
    auto page = IntPage(1, 3, [](int, int k) { return k; });
    QImage image(200, 100, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter dc(&image);
    CTracelIndexDisplay display;
    // The last argument asks for drawing at once, on the painter passed in; the other tests pass 0
    // and no painter.
    ASSERT_EQ(display.CreateIndexCurve(page.get(), &dc, kRect, 0, 1, 1), 0);
    dc.end();
    // The curve ends at x 133, so this pixel to the right of it shows the background alone.
    EXPECT_EQ(image.pixel(150, 80), qRgb(0x7D, 0x7D, 0x7D));
    EXPECT_EQ(image.pixel(33, 75), qRgb(0, 0, 100)) << "on the line from (0, 100) to (66, 50)";
}
