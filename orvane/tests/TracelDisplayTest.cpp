// The XY plotter: its data classes, ranges, paired curves, division counts and what it draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>

#include "orvane/chart/TracelDisplay.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "qmvfileformat/LoadString.h"

namespace {

// A COLORREF keeps red in its lowest byte and blue in its third, the reverse of QRgb. The default
// curve colour 0x640000 therefore becomes qRgb(0, 0, 100).
QRgb Rgb(COLORREF colour) { return qRgb(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF); }

// White differs from the display's default background of 0xF0F0F0, so a pixel that was never
// painted can be told from one that was.
QImage Canvas(int width = 400, int height = 300)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::white);
    return image;
}

// Counts exact matches only; a pixel blended with its background by smoothing is not counted.
int CountInColumn(const QImage& image, int x, QRgb colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        count += image.pixel(x, y) == colour ? 1 : 0;
    return count;
}

int CountInRow(const QImage& image, int y, QRgb colour)
{
    int count = 0;
    for (int x = 0; x < image.width(); ++x)
        count += image.pixel(x, y) == colour ? 1 : 0;
    return count;
}

// In paired mode the number of curves decides which of them have a partner, so tests choose it
// with care.
void AddCurves(CTracelDisplay& display, int count)
{
    for (int i = 0; i < count; ++i)
        display.CreateNewCurve(0);
}

}   // namespace

TEST(XYGraphData, StartWithTheirDefaultsAndReInitializeRestoresThem)
{
    const CAxis axis;
    EXPECT_EQ(axis.m_nDivCount, 100);
    EXPECT_EQ(axis.m_dDispMin, 0.0);
    EXPECT_EQ(axis.m_dDispMax, 10.0);
    EXPECT_EQ(axis.m_dDataMin, 0.0);
    EXPECT_EQ(axis.m_dDataMax, 100.0);
    EXPECT_EQ(axis.m_dBarBase, 0.0);
    // While this flag is set, the first range report replaces the default data range instead of
    // widening it.
    EXPECT_EQ(axis.m_bFirstUpdate, 1);

    CCurve curve;
    curve.m_Points.push_back(POINT{1, 2});
    curve.m_YAxis.m_strUnit = L"V";
    curve.m_Attrib.crColor = 0x123456;
    // All three flags are 1 by default, so clearing them shows that ReInitialize sets them again.
    curve.m_bVisible = curve.m_bSelected = curve.m_bYAutoScale = 0;
    curve.ReInitialize();
    EXPECT_TRUE(curve.m_Points.empty());
    EXPECT_TRUE(curve.m_YAxis.m_strUnit.empty());
    EXPECT_EQ(curve.m_Attrib, tagCurveAttrib{});
    EXPECT_EQ(curve.m_Attrib.crColor, 0x640000u);
    EXPECT_EQ(curve.m_bVisible, 1);
    EXPECT_EQ(curve.m_bSelected, 1);
    EXPECT_EQ(curve.m_bYAutoScale, 1);

    CCurveGroup group;
    EXPECT_EQ(group.m_nPrimaryYAxis, 0);
    // -1 stands for no secondary axis, while the primary axis starts at curve 0 even though the
    // group has no curves yet.
    EXPECT_EQ(group.m_nSecondaryYAxis, -1);
    EXPECT_EQ(group.m_bXAutoScale, 1);
    EXPECT_EQ(group.m_nDisplayMode, CCurveGroup::kPaired);
    EXPECT_EQ(group.m_crBackground, 0xF0F0F0u);
    group.m_Curves.push_back(std::make_unique<CCurve>());
    group.m_strTitle = L"title";
    group.m_nDisplayMode = CCurveGroup::kOverlay;
    group.SetXDataUnit(L"s");
    group.ReInitialize();
    EXPECT_EQ(group.GetCurveCount(), 0);
    EXPECT_TRUE(group.m_strTitle.empty());
    EXPECT_EQ(group.m_nDisplayMode, CCurveGroup::kPaired);
    // Filled beforehand, so that an empty result proves the getter wrote to the string and did not
    // just leave it alone.
    std::wstring unit = L"x";
    group.GetXDataUnit(&unit);
    EXPECT_TRUE(unit.empty());
}

TEST(XYGraphData, UnitsOfCurvesOutsideTheListAreEmptyAndChangeNothing)
{
    CCurveGroup group;
    group.m_Curves.push_back(std::make_unique<CCurve>());
    group.SetYDataUnit(0, L"nm");
    // Only index 0 exists. These two calls must neither add a curve nor overwrite the unit of
    // curve 0, which is read back below.
    group.SetYDataUnit(1, L"V");
    group.SetYDataUnit(-1, L"V");
    std::wstring unit;
    group.GetYDataUnit(&unit, 0);
    EXPECT_EQ(unit, L"nm");
    for (int bad : {-1, 1, 100}) {
        SCOPED_TRACE(bad);
        // A bad index has to clear the caller's string; otherwise the unit of the curve asked for
        // before would show up again.
        unit = L"old";
        group.GetYDataUnit(&unit, bad);
        EXPECT_TRUE(unit.empty());
    }
    group.SetXDataUnit(L"s");
    group.GetXDataUnit(&unit);
    EXPECT_EQ(unit, L"s");
}

TEST(TracelDisplay, StartsWithItsDefaults)
{
    CTracelDisplay display;
    EXPECT_EQ(display.GetBGColor(), 0xF0F0F0u);
    EXPECT_EQ(display.GetGridColor(), 0xA2A2A2u);
    EXPECT_EQ(display.GetXYAxisColor(), 0u);
    EXPECT_EQ(display.GetTitleFontColor(), 0u);
    EXPECT_EQ(display.GetGridShowStatus(), 1);
    EXPECT_EQ(display.GetAutoScale(), 1);
    QFont font;
    display.GetTitleFont(&font);
    EXPECT_EQ(font.pixelSize(), 19);
    display.GetLabelFont(&font);
    EXPECT_EQ(font.pixelSize(), 15);
    // Neither start value is a default, so both outputs have to be written for the checks to hold.
    double low = -1, high = -1;
    display.GetXValueDispRange(&low, &high);
    EXPECT_EQ(low, 0.0);
    EXPECT_EQ(high, 10.0);
    const CAxis& xAxis = display.GetCurveGroup().m_XAxis;
    EXPECT_EQ(xAxis.m_dDataMin, 0.0);
    EXPECT_EQ(xAxis.m_dDataMax, 100.0);
    EXPECT_EQ(xAxis.m_nDivCount, 100);

    // The result is the index of the new curve, counted from 0, whatever the argument: 7 gives 0
    // and 0 gives 1.
    EXPECT_EQ(display.CreateNewCurve(7), 0);
    EXPECT_EQ(display.CreateNewCurve(0), 1);
    EXPECT_EQ(display.GetCurveGroup().GetCurve(1)->m_Attrib.crColor, 0x640000u);
}

TEST(TracelDisplay, XRangeReportsReplaceTheFirstTimeAndWidenAfterwards)
{
    CTracelDisplay display;
    // The first report replaces the default 0 .. 100 by 0 .. 5. The next two widen it: -1 .. 3
    // gives -1 .. 5, and 2 .. 9 gives -1 .. 9. With 0 as the last argument the displayed range
    // stays at 0 .. 10.
    display.SetChangedXRange(0, 5, 0);
    display.SetChangedXRange(-1, 3, 0);
    display.SetChangedXRange(2, 9, 0);
    const CAxis& axis = display.GetCurveGroup().m_XAxis;
    EXPECT_EQ(axis.m_dDataMin, -1.0);
    EXPECT_EQ(axis.m_dDataMax, 9.0);
    double low = 0, high = 0;
    display.GetXValueDispRange(&low, &high);
    EXPECT_EQ(high, 10.0) << "applied only when asked";

    // With 1 as the last argument the whole widened data range is shown, not just the one
    // reported: -1 .. 9 joined with 0 .. 20 gives -1 .. 20.
    display.SetChangedXRange(0, 20, 1);
    display.GetXValueDispRange(&low, &high);
    EXPECT_EQ(low, -1.0);
    EXPECT_EQ(high, 20.0);

    // With automatic scaling off, a report no longer moves the displayed range, even when it asks
    // for that.
    display.SetXAutoMode(0);
    display.SetChangedXRange(-5, 0, 1);
    display.GetXValueDispRange(&low, &high);
    EXPECT_EQ(low, -1.0) << "no automatic scaling";
}

TEST(TracelDisplay, PairedCurvesShareTheirYRangeWhenThePartnerExists)
{
    struct Case {
        int curves;
        int index;
        std::vector<int> changed;
    };
    // Partners are an even index and the odd one after it: 2 goes with 3, and 5 with 4. With five
    // curves, index 4 has no partner, and the neighbour 3 must not be taken in its place.
    const Case cases[] = {
        {6, 2, {2, 3}},
        {6, 5, {5, 4}},
        {5, 4, {4}},
        {5, 0, {0, 1}},
        {1, 0, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.curves << " curves, index " << c.index);
        CTracelDisplay display;
    AddCurves(display, c.curves);
        ASSERT_EQ(display.GetDisplayMode(), CCurveGroup::kPaired);
        EXPECT_EQ(display.SetYRange(c.index, 0, 1), 0);
        for (int i = 0; i < c.curves; ++i) {
            const bool expected = std::find(c.changed.begin(), c.changed.end(), i) != c.changed.end();
            // A range set to 0 .. 1 leaves a maximum of 1, while an untouched curve still has the
            // default 100, so each curve shows whether it was changed.
            EXPECT_EQ(display.GetCurveGroup().GetCurve(i)->m_YAxis.m_dDataMax, expected ? 1.0 : 100.0) << i;
        }
    }

    // In overlay mode curves are not paired, so curve 1 keeps its default although curve 0
    // changes.
    CTracelDisplay overlay;
    AddCurves(overlay, 2);
    overlay.SetDisplayMode(CCurveGroup::kOverlay);
    overlay.SetYRange(0, 0, 1);
    EXPECT_EQ(overlay.GetCurveGroup().GetCurve(1)->m_YAxis.m_dDataMax, 100.0);
}

TEST(TracelDisplay, PairedRangeReportsSkipAMissingPartner)
{
    CTracelDisplay display;
    AddCurves(display, 5);
    // Curve 4 is the last of five and would pair with a curve 5. The report still succeeds, and
    // being the first it replaces the default range. Curve 3 belongs to curve 2 and stays as it
    // was.
    EXPECT_EQ(display.SetChangedYRange(4, 0, 1, 1), 0);
    const CCurveGroup& group = display.GetCurveGroup();
    EXPECT_EQ(group.GetCurve(4)->m_YAxis.m_dDataMax, 1.0);
    EXPECT_EQ(group.GetCurve(4)->m_YAxis.m_dDispMax, 1.0);
    EXPECT_EQ(group.GetCurve(3)->m_YAxis.m_dDataMax, 100.0);
    EXPECT_EQ(group.GetCurve(3)->m_YAxis.m_dDispMax, 10.0);

    // An existing partner takes the widened data range; only an automatic one shows it.
    display.SetYAutoMode(3, 0);
    // The first report sets both curves of the pair to -2 .. 3 and the second widens them to -2 ..
    // 7. Curve 3 takes that as its data range but, being manual, goes on showing up to 10.
    display.SetChangedYRange(2, -2, 3, 1);
    display.SetChangedYRange(2, 0, 7, 1);
    EXPECT_EQ(group.GetCurve(2)->m_YAxis.m_dDataMin, -2.0);
    EXPECT_EQ(group.GetCurve(2)->m_YAxis.m_dDispMax, 7.0);
    EXPECT_EQ(group.GetCurve(3)->m_YAxis.m_dDataMin, -2.0);
    EXPECT_EQ(group.GetCurve(3)->m_YAxis.m_dDataMax, 7.0);
    EXPECT_EQ(group.GetCurve(3)->m_YAxis.m_dDispMax, 10.0);
}

TEST(TracelDisplay, IndexesOutsideTheListAreRefusedOrIgnored)
{
    CTracelDisplay display;
    AddCurves(display, 3);
    const tagCurveAttrib attrib;
    const POINT points[] = {{1, 1}};
    // -1 is left out because it has a meaning of its own: no axis for SetSecondaryYAxis, and the
    // primary axis for titles and division counts. 3 is the first index past the end.
    for (int bad : {-2, 3, 1000}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(display.RemoveCurve(bad), -1);
        EXPECT_EQ(display.SetCurveAttrib(bad, &attrib), -1);
        EXPECT_EQ(display.SetPointsToCurve(bad, points), -1);
        EXPECT_EQ(display.SetPrimaryYAxis(bad), -1);
        EXPECT_EQ(display.SetSecondaryYAxis(bad), -1);
        EXPECT_EQ(display.SetYRange(bad, 0, 1), -1);
        EXPECT_EQ(display.SetYDispRange(bad, 0, 1), -1);
        // The index is refused before the output pointers matter, so null is accepted here.
        EXPECT_EQ(display.GetYValueDispRange(bad, nullptr, nullptr), -1);
        EXPECT_EQ(display.SetChangedYRange(bad, 0, 1, 1), -1);
        EXPECT_EQ(display.SetYAxisTitle(L"t", bad), -1);
        // These two return nothing; the test only asks that they come back and leave the number of
        // curves alone.
        display.SetCurveColor(bad, 0xFF);
        display.SetYAutoMode(bad, 0);
    }
    EXPECT_EQ(display.GetCurveCount(), 3);
    EXPECT_EQ(display.SetCurveAttrib(0, nullptr), -1);
    // Accepted, unlike the other indexes outside the list, since it switches the secondary axis
    // off.
    EXPECT_EQ(display.SetSecondaryYAxis(-1), 0);
    EXPECT_EQ(display.SetPrimaryYAxis(2), 0);

    // Here -1 resolves to primary axis 0, but there is no curve 0 to supply it, so the calls have
    // to fail instead of reaching into an empty list.
    CTracelDisplay empty;
    QImage image = Canvas();
    QPainter dc(&image);
    EXPECT_EQ(empty.GetYDivCount(dc, RECT{0, 0, 100, 100}, -1), -1);
    EXPECT_EQ(empty.DrawOverlayYAxis(dc, RECT{0, 0, 100, 100}, -1), -1);
    EXPECT_EQ(empty.PlotCurve(dc, 0), -1);
    EXPECT_EQ(empty.SetYAxisTitle(L"t", -1), -1);
}

TEST(TracelDisplay, YTitlesGoToThePrimaryAxisAndThePairedPartner)
{
    CTracelDisplay display;
    AddCurves(display, 4);
    display.SetPrimaryYAxis(2);
    // -1 means the primary axis, here curve 2. Its partner 3 gets the same title.
    EXPECT_EQ(display.SetYAxisTitle(L"Height", -1), 0);
    std::wstring title;
    for (int i : {2, 3}) {
        display.GetYAxisTitle(&title, i);
        EXPECT_EQ(title, L"Height") << i;
    }
    // The string still holds "Height" from the loop, so an empty result shows that the getter
    // cleared it.
    display.GetYAxisTitle(&title, 0);
    EXPECT_TRUE(title.empty());
    // Overlay mode has no partners, so the title of curve 0 does not reach curve 1.
    display.SetDisplayMode(CCurveGroup::kOverlay);
    display.SetYAxisTitle(L"Current", 0);
    display.GetYAxisTitle(&title, 1);
    EXPECT_TRUE(title.empty());
}

TEST(TracelDisplay, DrawRectIsTheViewPortOfAVisibleCurve)
{
    CTracelDisplay display;
    AddCurves(display, 1);
    RECT rect{1, 2, 3, 4};
    EXPECT_EQ(display.GetCurveDrawRect(&rect, 0), -1) << "empty view port";
    QImage image = Canvas();
    QPainter dc(&image);
    // Drawing the view port is what stores its rectangle; until then GetCurveDrawRect has nothing
    // to give and returns -1.
    display.DrawViewPort(dc, RECT{10, 20, 110, 80});
    EXPECT_EQ(display.GetCurveDrawRect(&rect, 0), 0);
    EXPECT_EQ(rect, (RECT{10, 20, 110, 80}));
    EXPECT_EQ(display.GetCurveDrawRect(&rect, 1), -1);
    // Left equals right, so the new view port is empty. It replaces the earlier one, and the old
    // rectangle must not be returned.
    display.DrawViewPort(dc, RECT{10, 20, 10, 80});
    EXPECT_EQ(display.GetCurveDrawRect(&rect, 0), -1);
}

TEST(TracelDisplay, DivisionCountsFitTheLabelsIntoTheRectangle)
{
    struct Case {
        int divisions, text, width;
        bool printing;
        int expected;
    };
    // The count is the width divided by the text width, held between 1 and the requested divisions
    // and then raised to an even number. The rounding comes last, so the result can exceed the
    // request: 300 labels fit in the sixth case, 3 are wanted and 4 come out. A text width of 0
    // keeps the request and avoids a division by zero.
    const Case xCases[] = {
        {100, 60, 300, false, 6},    // 5 fit, made even
        {100, 7, 400, false, 58},    // 57 fit
        {100, 60, 0, false, 2},      // 1 left, made even
        {100, 120, 300, true, 6},    // printing halves the text width
        {100, 0, 300, false, 100},
        {3, 1, 300, false, 4},
        {100, 60, 6000, false, 100},
    };
    for (const Case& c : xCases) {
        SCOPED_TRACE(testing::Message() << c.divisions << " " << c.text << " " << c.width << " " << c.printing);
        EXPECT_EQ(traceldisplay::XDivisionCount(c.divisions, c.text, c.width, c.printing), c.expected);
    }
    // The space for a division is not simply proportional to the text height: 15 takes 30, and 5
    // takes 20, so that 1000 / 20 gives 50. The result is rounded down, as 299 / 30 = 9 shows, and
    // need not be even.
    const Case yCases[] = {
        {100, 15, 300, false, 10},   // 30 a division
        {100, 15, 299, false, 9},
        {100, 15, 0, false, 1},      // never below one
        {100, 5, 1000, false, 50},
        {1, 15, 0, false, 1},
    };
    for (const Case& c : yCases) {
        SCOPED_TRACE(testing::Message() << c.divisions << " " << c.text << " " << c.width);
        EXPECT_EQ(traceldisplay::YDivisionCount(c.divisions, c.text, c.width), c.expected);
    }
}

TEST(TracelDisplay, DivisionCountsMeasureThePaintersFont)
{
    CTracelDisplay display;
    AddCurves(display, 1);
    QImage image = Canvas();
    QPainter dc(&image);
    const QFontMetrics metrics(dc.font());
    const RECT rect{0, 0, 400, 300};
    EXPECT_FALSE(traceldisplay::IsPrinting(dc));
    // The label width is that of "0.000000" in the painter's own font. The expected values are
    // computed from the same metrics, so the test does not depend on the fonts installed.
    EXPECT_EQ(display.GetXDivCount(dc, rect),
              traceldisplay::XDivisionCount(100, metrics.horizontalAdvance("0.000000"), 400));
    EXPECT_EQ(display.GetYDivCount(dc, rect, -1), traceldisplay::YDivisionCount(100, metrics.height(), 300));

    // Declared before the printer and its painter, so that it is destroyed after them and the PDF
    // is closed before its folder is deleted.
    QTemporaryDir folder;
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(folder.filePath("grid.pdf"));
    QPainter printing(&printer);
    EXPECT_TRUE(traceldisplay::IsPrinting(printing));
}

TEST(TracelDisplay, DrawsBackgroundGridAndCurvesInOverlayMode)
{
    CTracelDisplay display;
    AddCurves(display, 2);
    display.SetDisplayMode(CCurveGroup::kOverlay);
    tagCurveAttrib second;
    second.crColor = 0x00FF00;
    display.SetCurveAttrib(1, &second);
    // Curve points are already pixels of the canvas; no axis range is applied to them when they
    // are drawn.
    const POINT first[] = {{20, 250}, {380, 250}};
    const POINT other[] = {{30, 40}, {30, 200}};
    display.SetPointsToCurve(0, first);
    display.SetPointsToCurve(1, other);

    QImage image = Canvas();
    QPainter dc(&image);
    const RECT rect{0, 0, 400, 300};
    // The order matters. DrawGraphView fills the background and plots the curves, DrawGrid then
    // paints over them, and DrawTracel plots the curves once more so that they lie on top of the
    // grid.
    ASSERT_EQ(display.DrawGraphView(dc, rect), 0);
    ASSERT_EQ(display.DrawGrid(dc, rect), 0);
    display.DrawTracel(dc);
    // Asked for before the painter ends, because the counts depend on its font.
    const int nx = display.GetXDivCount(dc, rect);
    const int ny = display.GetYDivCount(dc, rect, -1);
    dc.end();

    const QRgb grid = Rgb(0xA2A2A2);
    const int dx = 400 / nx;
    const int dy = 300 / ny;
    // The samples below are taken a quarter of a division from a line. With at least 8 pixels a
    // division that is 2 pixels or more, clear of the line itself.
    ASSERT_GE(dx, 8);
    ASSERT_GE(dy, 8);
    EXPECT_EQ(image.pixel(dx / 4, 300 - dy / 4), qRgb(240, 240, 240)) << "between the lines";
    // Each division has a line at its end and another halfway. Asking for more than 50 of the 300
    // pixels, not all, allows for broken lines and for curves crossing them.
    for (int k = 1; k < nx; ++k) {
        SCOPED_TRACE(k);
        EXPECT_GT(CountInColumn(image, k * dx, grid), 50);
        EXPECT_GT(CountInColumn(image, (k - 1) * dx + dx / 2, grid), 50);
    }
    // Two horizontal lines a division, each one pixel high, give at most 2 * ny grid pixels in a
    // column between the vertical lines.
    EXPECT_LE(CountInColumn(image, dx / 4, grid), 2 * ny) << "only where the horizontal lines cross";
    // Rows are counted up from the bottom edge, where the vertical axis starts; any remainder of
    // 300 / ny is left at the top.
    for (int k = 1; k < ny; ++k) {
        SCOPED_TRACE(k);
        EXPECT_GT(CountInRow(image, 300 - k * dy, grid), 50);
        EXPECT_GT(CountInRow(image, 300 - (k - 1) * dy - dy / 2, grid), 50);
    }

    const QRgb curve = qRgb(0, 0, 100);
    // 379 is one short of the end point 380, as 199 is of 200 below, so the checks do not depend
    // on whether a line paints its last pixel.
    for (int x : {20, 100, 200, 379})
        EXPECT_EQ(image.pixel(x, 250), curve) << x;
    for (int y : {40, 120, 199})
        EXPECT_EQ(image.pixel(30, y), qRgb(0, 255, 0)) << y;
    EXPECT_EQ(image.pixel(0, 150), qRgb(0, 0, 0)) << "left axis";
}

TEST(TracelDisplay, SquarePointsTypeDrawsEachPointAsThreeByThreeSquare)
{
    CTracelDisplay display;
    AddCurves(display, 1);
    display.SetDisplayMode(CCurveGroup::kOverlay);
    display.SetDisplayType(CTracelDisplay::kSquarePointsType);
    const POINT points[] = {{50, 60}, {100, 120}};
    display.SetPointsToCurve(0, points);
    QImage image = Canvas();
    QPainter dc(&image);
    ASSERT_EQ(display.DrawGraphView(dc, RECT{0, 0, 400, 300}), 0);
    dc.end();
    const QRgb curve = qRgb(0, 0, 100);
    // Looks at a block of 5 x 5 pixels around each point, which also covers the ring outside the
    // square. The point (50, 60) must paint x 49 .. 51 and y 59 .. 61 and nothing else.
    for (const POINT& p : points) {
        for (int dy = -2; dy <= 2; ++dy) {
            for (int dx = -2; dx <= 2; ++dx) {
                const bool inside = std::abs(dx) <= 1 && std::abs(dy) <= 1;
                EXPECT_EQ(image.pixel(p.x + dx, p.y + dy) == curve, inside) << p.x + dx << "," << p.y + dy;
            }
        }
    }
    // This is the midpoint between the two points, where a joining line would pass.
    EXPECT_NE(image.pixel(75, 90), curve) << "the points are not joined";
}

TEST(TracelDisplay, RemovingACurveRemovesItsPenToo)
{
    CTracelDisplay display;
    AddCurves(display, 3);
    display.SetDisplayMode(CCurveGroup::kOverlay);
    const COLORREF colours[] = {0x0000FF, 0x00FF00, 0xFF0000};
    // Each curve is a level line at its own height, y 50, 100 and 150, so a colour read at a
    // height tells which pen drew which curve.
    for (int i = 0; i < 3; ++i) {
        tagCurveAttrib attrib;
        attrib.crColor = colours[i];
        display.SetCurveAttrib(i, &attrib);
        const POINT points[] = {{10, 50 + 50 * i}, {300, 50 + 50 * i}};
        display.SetPointsToCurve(i, points);
    }
    // The remaining curves move down one index. If the pen of curve 0 stayed in its list, the
    // curve at y 100 would be drawn red instead of green.
    ASSERT_EQ(display.RemoveCurve(0), 0);
    ASSERT_EQ(display.GetCurveCount(), 2);
    QImage image = Canvas();
    QPainter dc(&image);
    display.DrawGraphView(dc, RECT{0, 0, 400, 300});
    dc.end();
    EXPECT_EQ(image.pixel(100, 100), Rgb(colours[1]));
    EXPECT_EQ(image.pixel(100, 150), Rgb(colours[2]));
    EXPECT_EQ(image.pixel(100, 50), Rgb(0xF0F0F0)) << "the removed curve is gone";
}

TEST(TracelDisplay, PensStayInStepAfterTheyAreCleared)
{
    CTracelDisplay display;
    AddCurves(display, 1);
    display.SetDisplayMode(CCurveGroup::kOverlay);
    display.SetCurveColor(0, 0x0000FF);   // the pen keeps its colour
    // Curve 0 now has no pen, while the next call adds a curve. The pens must be matched to the
    // curves again, or the pen made for curve 1 would end up serving curve 0.
    display.ClearPenList();
    display.CreateNewCurve(0);
    tagCurveAttrib green;
    green.crColor = 0x00FF00;
    display.SetCurveAttrib(1, &green);
    const POINT first[] = {{10, 50}, {300, 50}};
    const POINT second[] = {{10, 100}, {300, 100}};
    display.SetPointsToCurve(0, first);
    display.SetPointsToCurve(1, second);
    QImage image = Canvas();
    QPainter dc(&image);
    display.DrawGraphView(dc, RECT{0, 0, 400, 300});
    dc.end();
    EXPECT_EQ(image.pixel(100, 50), qRgb(255, 0, 0)) << "a remade pen takes the stored colour";
    EXPECT_EQ(image.pixel(100, 100), qRgb(0, 255, 0));
}

TEST(TracelDisplay, DrawGraphDrawsIntoItsOwnImageAtTheViewPortsSize)
{
    CTracelDisplay display;
    AddCurves(display, 1);
    // Refused before any image is made, so the image stays null.
    EXPECT_EQ(display.DrawGraph(), -1) << "empty view port";
    EXPECT_TRUE(display.GetGraphImage().isNull());

    display.SetDisplayMode(CCurveGroup::kOverlay);
    display.SetBGColor(0x204060);
    const POINT points[] = {{5, 20}, {100, 20}};
    display.SetPointsToCurve(0, points);
    QImage image = Canvas();
    QPainter dc(&image);
    // Only the size of this rectangle counts for the image: 170 - 50 by 130 - 50 is 120 x 80. The
    // curve's points are measured from the image's own corner, not from (50, 50).
    display.DrawViewPort(dc, RECT{50, 50, 170, 130});
    dc.end();
    ASSERT_EQ(display.DrawGraph(), 0);
    const QImage& own = display.GetGraphImage();
    ASSERT_EQ(own.size(), QSize(120, 80));
    // 0x204060 read as a COLORREF is blue 0x20, green 0x40 and red 0x60.
    EXPECT_EQ(own.pixel(60, 60), qRgb(0x60, 0x40, 0x20));
    EXPECT_EQ(own.pixel(50, 20), qRgb(0, 0, 100));
}

TEST(TracelDisplay, DrawingFailureIsToldAndGivesMinusOne)
{
    struct CFailingDisplay : CTracelDisplay {
        // Stands in for a failure in the middle of drawing. DrawGraphView has to catch it, tell
        // the user once and return -1.
        void DrawModeView(QPainter&, const RECT&) override { throw std::runtime_error("no memory"); }
    };
    RecordingDialogs dialogs;
    CFailingDisplay display;
    display.CreateNewCurve(0);
    QImage image = Canvas();
    QPainter dc(&image);
    EXPECT_EQ(display.DrawGraphView(dc, RECT{0, 0, 100, 100}), -1);
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    // The literal pins the wording, and the next check ties it to the string resource of that
    // number.
    EXPECT_EQ(dialogs.Calls()[0].text, L"The graph could not be drawn.");
    EXPECT_EQ(dialogs.Calls()[0].text, CLoadString(CTracelDisplay::kDrawFailedStringId).GetResourceString());

    // Overlay mode does not go through DrawModeView, so the same failing display now draws, and no
    // second message appears.
    display.SetDisplayMode(CCurveGroup::kOverlay);
    EXPECT_EQ(display.DrawGraphView(dc, RECT{0, 0, 100, 100}), 0);
    EXPECT_EQ(dialogs.Calls().size(), 1u);
}

TEST(TracelDisplay, ZoomRectangleFollowsTheDragDirection)
{
    struct Case {
        const char* name;
        POINT start, end;
        RECT drawn;   // GDI edges: right and bottom exclusive
    };
    // The rectangle shifts by a pixel with the direction of the drag. Dragging down right from
    // (10, 10) to (40, 30) paints x 10 .. 39 and y 10 .. 29; the same drag backwards paints x 11
    // .. 40 and y 11 .. 30.
    const Case cases[] = {
        {"down right", {10, 10}, {40, 30}, {10, 10, 40, 30}},
        {"up left", {40, 30}, {10, 10}, {11, 11, 41, 31}},
        {"up right", {10, 30}, {40, 10}, {10, 9, 39, 30}},
        {"down left", {40, 10}, {10, 30}, {9, 10, 40, 29}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTracelDisplay display;
        display.SetZoomPoints(c.start, c.end);
        QImage image = Canvas(60, 60);
        QPainter dc(&image);
        display.DrawZoomRect(dc);
        dc.end();
        const QRgb black = qRgb(0, 0, 0);
        EXPECT_EQ(image.pixel(c.drawn.left, c.drawn.top), black);
        EXPECT_EQ(image.pixel(c.drawn.right - 1, c.drawn.bottom - 1), black);
        // One pixel outside either edge must be unpainted, which fixes the rectangle's position
        // exactly.
        EXPECT_NE(image.pixel(c.drawn.right, c.drawn.bottom - 1), black);
        EXPECT_NE(image.pixel(c.drawn.left - 1, c.drawn.top), black);
        EXPECT_NE(image.pixel(c.drawn.left + 2, c.drawn.top + 2), black) << "hollow";
    }
}

TEST(TracelDisplay, TitleIsDrawnCentredBelowTheTopOnlyWhenSet)
{
    CTracelDisplay display;
    QImage image = Canvas(200, 60);
    QPainter dc(&image);
    // Without a title nothing is drawn and -1 is returned, so the canvas is still white for the
    // call that follows.
    EXPECT_EQ(display.DrawGraphTitle(dc, RECT{0, 0, 200, 60}), -1);
    display.SetGraphTitle(L"WWWW");
    display.SetTitleFontColor(0x0000FF);
    EXPECT_EQ(display.DrawGraphTitle(dc, RECT{0, 0, 200, 60}), 0);
    dc.end();
    // The bounds start inverted, so the first pixel found sets them all; if none is found, right
    // stays below left and the assertion after the loop fails.
    int left = 200, right = -1, top = 60;
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 200; ++x) {
            // Keeps only strongly red pixels. White fails on its green value, and so do the paler
            // edges of smoothed letters.
            if (qRed(image.pixel(x, y)) > 200 && qGreen(image.pixel(x, y)) < 100) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
            }
        }
    }
    ASSERT_GE(right, left);
    // The tolerance of 3 allows for the blank space a font leaves beside its letters.
    EXPECT_NEAR((left + right) / 2.0, 100.0, 3.0);
    EXPECT_GE(top, 2);
    EXPECT_LT(top, 19);
}

TEST(TracelDisplay, VerticalLabelReadsUpwardsFromItsPoint)
{
    CTracelDisplay display;
    display.SetLabelFontColor(0x0000FF);
    QImage image = Canvas(60, 200);
    QPainter dc(&image);
    // The text starts at (40, 180) and is turned to run upwards, so its length is measured in y
    // and its letter height in x.
    display.DrawVerticalLabel(dc, POINT{40, 180}, L"WWWWWW");
    dc.end();
    int left = 60, right = -1, top = 200, bottom = -1;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 60; ++x) {
            if (qRed(image.pixel(x, y)) > 200 && qGreen(image.pixel(x, y)) < 100) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    ASSERT_GE(right, left);
    // Six wide letters in a row are far longer than they are high, so the ratio tells turned text
    // from level text.
    EXPECT_GT(bottom - top, 3 * (right - left)) << "runs up the page";
    // One pixel of slack beyond the starting point, here and for the right edge, allows for
    // smoothing.
    EXPECT_LE(bottom, 181);
    EXPECT_LE(right, 41) << "above the baseline lies left of it";
}
