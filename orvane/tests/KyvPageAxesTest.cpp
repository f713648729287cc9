/*
 * Checks how page graph axes turn a value range into ticks, labels and a title, and how they
 * adjust units, shorten label text and draw grid lines. Most tests set up an axis through SXAxis
 * or SYAxis, without a graph window, then inspect what GetDivisions returns for a range and a
 * font. The Y wrapper carries its own X axis because the Y unit can depend on the X unit. The data
 * source test goes through SPageWindow instead, since the source is set on the window.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <QFontInfo>
#include <QImage>
#include <QPen>
#include <QFontMetrics>

#include "orvane/pagegraph/AsciiListingFile.h"
#include "orvane/tests/KyvPageClassesFixture.h"
#include "orvane/tests/OrvaneTestFiles.h"
#include "platform/Format.h"
#include "qmvfileformat/Utility.h"
#include "zam/TGraphics.h"

namespace kyv_page_axes_test {

using namespace kyv_page_classes_fixture;
namespace fs = std::filesystem;

// Expected increments and pixel limits are computed from this value too, so it must stay the
// default strip length of both wrappers.
constexpr int kAxisPixels = 400;

// Builds the font with the same size and weight as the label test. Qt needs a running
// QGuiApplication before fonts can be measured.
QFontMetrics Metrics()
{
    return QFontMetrics(ChartFontFromLogFont(ChartMessageFont(10, 400)));
}

// An X axis with a plain label of text and unit along a strip of width pixels from x = 50.
struct SXAxis {
    CKyvPageChartXAxis axis;
    explicit SXAxis(const std::wstring& text, const std::wstring& unit, int width = kAxisPixels)
    {
        axis.SetAxisType(CChartAxis::AXIS_X);
        axis.OnInitialUpdate();
        axis.GetLabel()->SetLabelText(text);
        axis.GetLabel()->SetUnitText(unit);
        axis.SetAxisRect(RECT{50, 300, 50 + width, 340});
    }
};

// A Y axis over an X axis whose unit is xUnit; the Y strip runs from y = 20 to y = 20 + height.
struct SYAxis {
    // Declared before axis, so it is built first and destroyed last; axis keeps a pointer into it.
    SXAxis x;
    CKyvPageChartYAxis axis;
    SYAxis(const std::wstring& text, const std::wstring& unit, const std::wstring& xUnit = L"s", int height = kAxisPixels)
        : x(L"X", xUnit)
    {
        axis.SetAxisType(CChartAxis::AXIS_LEFT_Y);
        axis.SetXAxis(&x.axis);
        axis.OnInitialUpdate();
        axis.GetLabel()->SetLabelText(text);
        axis.GetLabel()->SetUnitText(unit);
        // Y strips are measured by height: with the default 400 the bottom edge lies at pixel 420.
        RECT rect{0, 20, 100, 20 + height};
        axis.OnSetCurveRect(rect);
    }
    // Runs before either member is destroyed, so the Y axis no longer refers to the X axis when
    // teardown starts.
    ~SYAxis() { axis.SetXAxis(nullptr); }
    // A copied axis would still point at the X axis of the source object.
    SYAxis(const SYAxis&) = delete;
    SYAxis& operator=(const SYAxis&) = delete;
};

// Collects the labels in tick order. Ticks without a label are skipped, so positions here need not
// match positions in divisions.ticks.
std::vector<std::wstring> Labels(const SKyvAxisDivisions& divisions)
{
    std::vector<std::wstring> labels;
    for (const auto& tick : divisions.ticks)
        if (!tick.strLabel.empty())
            labels.push_back(tick.strLabel);
    return labels;
}

}  // namespace kyv_page_axes_test

using namespace kyv_page_axes_test;

TEST(KyvPageAxes, ARangeFarFromZeroTicksRelativeToItsOffsetShownInTheTitle)
{
    struct Case {
        float min;
        float max;
        const wchar_t* sign;
    };
    const Case cases[] = {{1000.2F, 1000.8F, L" + "}, {-1000.8F, -1000.2F, L" - "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.min);
        SXAxis x(L"L", L"V");
        const SKyvAxisDivisions divisions = x.axis.GetDivisions(c.min, c.max, Metrics());
        float factor = 0.0F;
        std::wstring prefixed;
        // Recomputes the increment from the same span and strip length, which also yields factor
        // and the prefixed unit. The exact comparison below needs the span to stay a float
        // subtraction.
        const float increment =
            CKyvPageChartXAxis::LinePhysInc(c.max - c.min, kAxisPixels, CKyvPageChartXAxis::MIN_TICK_PIXELS, factor, L"V", prefixed);
        ASSERT_GT(increment, 0.0F);
        EXPECT_EQ(divisions.fIncrement, increment);
        // The offset is the first multiple of the increment at or above the minimum. With an
        // increment of 0.25, 1000.2 would give ceil(4000.8) = 4001 steps, so 1000.25.
        const double offset = std::ceil(static_cast<double>(c.min) / increment) * increment;
        const std::wstring offsetText = CUtility().PhysUnit(offset, L"V", -1, 2);
        EXPECT_EQ(divisions.strOffsetText, offsetText);
        // The sign is at index 1, after a blank. For a negative offset the title already shows " -
        // ", so the text's own minus is cut off to avoid a double sign.
        const std::wstring shown = c.sign[1] == L'+' ? offsetText : offsetText.substr(1);
        EXPECT_EQ(divisions.strTitle, L"L[ " + prefixed + c.sign + shown + L" ]");
        EXPECT_EQ(shown.find(L'-'), std::wstring::npos);
        // The ticks count from the offset in the prefix's units.
        ASSERT_GE(divisions.ticks.size(), 3U);
        EXPECT_EQ(divisions.ticks[0].strLabel, L"0");
        // Dividing by factor converts the increment to prefixed units, and rounding removes float
        // noise: 0.1 with a factor of 0.001 gives the label "100".
        const double second = std::round(increment / factor);
        EXPECT_EQ(divisions.ticks[1].strLabel, platform::Format(L"%.0f", second));
        for (std::size_t i = 1; i < divisions.ticks.size(); ++i) {
            EXPECT_GT(divisions.ticks[i].nPixel, divisions.ticks[i - 1].nPixel);
            EXPECT_LE(divisions.ticks[i].nPixel, 50 + kAxisPixels);
        }
    }
}

TEST(KyvPageAxes, ARangeNearZeroHasNoOffsetAndAnEmptyUnitNoBrackets)
{
    SXAxis x(L"Time ", L"s");
    const SKyvAxisDivisions near = x.axis.GetDivisions(-1.0F, 9.0F, Metrics());
    // The offset text is filled in even for a zero offset; only the title leaves it out.
    EXPECT_EQ(near.strOffsetText, L"0.00");
    // The blank before the bracket comes from the label "Time " itself, as the axis adds none.
    EXPECT_EQ(near.strTitle, L"Time [ " + near.strPrefixedUnit + L" ]");
    EXPECT_EQ(near.strPrefixedUnit, L"s");
    EXPECT_EQ(near.ticks.front().strLabel, L"-1");
    EXPECT_EQ(near.ticks[1].strLabel, L"0");
    SXAxis bare(L"Count", L"");
    EXPECT_EQ(bare.axis.GetDivisions(0.0F, 10.0F, Metrics()).strTitle, L"Count");
}

TEST(KyvPageAxes, ASpanBelowTheSmallestDrawsNoTick)
{
    SXAxis x(L"L", L"V");
    // One span is exactly zero and the other positive but tiny. Both give empty divisions, so
    // front() must not be used on the ticks without a check.
    for (const auto& range : {std::pair{1.0F, 1.0F}, std::pair{0.0F, 1e-27F}}) {
        SCOPED_TRACE(range.second);
        const SKyvAxisDivisions divisions = x.axis.GetDivisions(range.first, range.second, Metrics());
        EXPECT_TRUE(divisions.ticks.empty());
        EXPECT_TRUE(divisions.strTitle.empty());
    }
}

TEST(KyvPageAxes, TheDensityOfStatesModeTitlesDosWithoutUnit)
{
    SYAxis y(L"Current", L"A");
    int mode = CKyvPageChartYAxis::DATA_MODE_DOS;
    int points = 2;
    y.axis.SetDataMode(mode, points);
    const SKyvAxisDivisions divisions = y.axis.GetDivisions(0.0F, 10.0F, Metrics());
    // Only the title in the divisions is replaced; GetTitleText still returns the label's text.
    EXPECT_EQ(divisions.strTitle, L"DOS");
    EXPECT_EQ(y.axis.GetTitleText(), L"Current");
    EXPECT_FALSE(divisions.ticks.empty());
    // Y ticks run upward from the strip's bottom.
    EXPECT_EQ(divisions.ticks.front().nPixel, 20 + kAxisPixels);
    EXPECT_LT(divisions.ticks.back().nPixel, divisions.ticks.front().nPixel);
}

TEST(KyvPageAxes, DataModesAppendTheirSuffixToTheYUnit)
{
    struct Case {
        int mode;
        const wchar_t* unit;
    };
    // Modes 2 and 3 divide by the X unit once and twice, 4 multiplies by it and 5 clears the unit.
    // The "s" is the default xUnit of SYAxis.
    const Case cases[] = {{0, L"V"}, {1, L"V"}, {2, L"V/s"}, {3, L"V/s^2"}, {4, L"V.s"}, {5, L""}};
    SYAxis y(L"Y", L"V");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        int mode = c.mode;
        int points = 3;
        y.axis.SetDataMode(mode, points);
        int readMode = -1;
        int readPoints = -1;
        y.axis.GetDataMode(readMode, readPoints);
        EXPECT_EQ(readMode, c.mode);
        EXPECT_EQ(readPoints, 3);
        // Set afresh on each pass because ModifyUnit edits the string in place.
        std::wstring unit = L"V";
        EXPECT_EQ(y.axis.ModifyUnit(unit), 1);
        EXPECT_EQ(unit, c.unit);
    }
    // With no X axis attached, ModifyUnit returns 0 and leaves the string alone.
    CKyvPageChartYAxis alone;
    std::wstring unit = L"V";
    EXPECT_EQ(alone.ModifyUnit(unit), 0);
    EXPECT_EQ(unit, L"V");
}

TEST(KyvPageAxes, TheIntegralOfASpectrumAnalyzerVoltageIsRms)
{
    SPageWindow graph;
    auto page = kyv_page_graph_fixture::MakeLinePage({{1, 2, 3}}, true);
    page->SetXUnits(L"Hz");
    page->SetZUnits(L"V/\u00fbHz");
    // Must stop the test on failure, because Axis(0) returns null without a chart and is
    // dereferenced next.
    ASSERT_EQ(graph.window->AddPage(page.get(), 0, -1), 1);
    CKyvPageChartYAxis& axis = *graph.Axis(0);
    int mode = 4;
    int points = 2;
    axis.SetDataMode(mode, points);
    // The mode stays at 4 while the source changes, so the different results come from the source
    // alone: the plain suffix ".Hz" for 0, "Vrms" for 7.
    for (int source : {0, 7}) {
        SCOPED_TRACE(source);
        graph.window->SetDataSource(source);
        std::wstring unit = L"V/\u221aHz";
        axis.ModifyUnit(unit);
        EXPECT_EQ(unit, source == 7 ? L"Vrms" : L"V/\u221aHz.Hz");
    }
}

TEST(KyvPageAxes, ALogarithmicXAxisLabelsTheDoublesOfEachDecadeWithoutOverlap)
{
    // The widest strip has room for every label; the narrower two force some to be dropped while
    // all 15 ticks remain.
    for (int width : {3000, 600, 150}) {
        SCOPED_TRACE(width);
        SXAxis x(L"F", L"Hz", width);
        x.axis.SetLogarithmic(1);
        const QFontMetrics metrics = Metrics();
        const SKyvAxisDivisions divisions = x.axis.GetDivisions(1.0F, 1000.0F, metrics);
        ASSERT_EQ(divisions.ticks.size(), 15U);
        EXPECT_EQ(divisions.strTitle, L"F[ Hz ]");
        std::vector<std::wstring> expected;
        // Each decade contributes 2, 4, 6, 8 and 10 times its start, so k = 5 in the second decade
        // gives 2 * 5 * 10 = 100.
        for (double decade : {1.0, 10.0, 100.0})
            for (int k = 1; k <= 5; ++k)
                expected.push_back(CUtility().PhysUnit(2.0 * k * decade, L"Hz", -1, 2));
        int last = -1;
        // Far enough left that the first label cannot count as overlapping.
        int right = -100000;
        for (std::size_t i = 0; i < divisions.ticks.size(); ++i) {
            const SKyvAxisTick& tick = divisions.ticks[i];
            EXPECT_EQ(tick.nLogStep, static_cast<int>(i % 5) + 1);
            EXPECT_GT(tick.nPixel, last);
            last = tick.nPixel;
            if (tick.strLabel.empty())
                continue;
            EXPECT_EQ(tick.strLabel, expected[i]);
            // Labels are centred on their tick. Adding w to the left edge keeps the odd pixel: a
            // width of 41 spans from nPixel - 20 to nPixel + 21.
            const int w = metrics.horizontalAdvance(QString::fromStdWString(tick.strLabel));
            EXPECT_GE(tick.nPixel - w / 2, right) << "labels overlap";
            right = tick.nPixel - w / 2 + w;
        }
        const std::vector<std::wstring> labels = Labels(divisions);
        if (width == 3000)
            EXPECT_EQ(labels, expected);
        else
            EXPECT_LT(labels.size(), expected.size());
        // The decade ends win over the values before them.
        EXPECT_FALSE(divisions.ticks[4].strLabel.empty());
        // Index 14 is the tick at 1000, and index 4 above is the one at 10.
        EXPECT_FALSE(divisions.ticks[14].strLabel.empty());
    }
}

TEST(KyvPageAxes, ALogarithmicYAxisLabelsOnlyTheDecadeEnds)
{
    SYAxis y(L"I", L"A");
    y.axis.SetLogarithmic(1);
    const SKyvAxisDivisions divisions = y.axis.GetDivisions(1.0F, 1000.0F, Metrics());
    ASSERT_EQ(divisions.ticks.size(), 15U);
    // Step 5 closes a decade, so labels appear at 10, 100 and 1000 only, whatever room is left
    // between them.
    for (const SKyvAxisTick& tick : divisions.ticks)
        EXPECT_EQ(!tick.strLabel.empty(), tick.nLogStep == 5);
    EXPECT_EQ(divisions.ticks.back().strLabel, CUtility().PhysUnit(1000.0, L"A", -1, 2));
}

TEST(KyvPageAxes, TitlesAndAxisNamesByLineTypeAndUnit)
{
    struct TitleCase {
        int type;
        const wchar_t* title;
    };
    // Types 99 and 0 show the fallback title for values without one of their own.
    const TitleCase titles[] = {{1, L"Histogram"}, {5, L"Spectrum Analyzer"}, {17, L"Image Cross Section"},
                                {21, L"Electrochemistry"}, {23, L"Data Logging"}, {99, L"Graph Data"}, {0, L"Graph Data"}};
    for (const auto& c : titles)
        EXPECT_EQ(CKyvGraphWnd::GetTitleFromLineType(c.type), c.title) << c.type;
    struct UnitCase {
        const wchar_t* unit;
        const wchar_t* name;
    };
    // The match is exact: lower case "hz" and "V " with a trailing blank both give an empty name.
    const UnitCase units[] = {{L"Hz", L"Frequency"}, {L"Z", L"Current"}, {L"A", L"Current"}, {L"s", L"Time"},
                              {L"m", L"Distance"},   {L"hz", L""},       {L"V ", L""},       {L"", L""}};
    for (const auto& c : units)
        EXPECT_EQ(CKyvGraphWnd::GetLabelFromUnit(c.unit), c.name) << QString::fromWCharArray(c.unit).toStdString();
    std::wstring unit = L"pA/\u00fbHz";
    EXPECT_EQ(CKyvGraphWnd::CorrectYUnit(unit), 1);
    EXPECT_EQ(unit, L"pA/\u221aHz");
    EXPECT_EQ(CKyvGraphWnd::CorrectYUnit(unit), 0);
}

TEST(KyvPageAxes, ALabelNarrowerThanItsTextDrawsAPrefixAndThreeDots)
{
    const QFont font = ChartFontFromLogFont(ChartMessageFont(10, 400));
    // QFontInfo reports the font actually matched, so a substituted font stops the test before any
    // widths are compared.
    ASSERT_EQ(QFontInfo(font).family(), QStringLiteral("Liberation Sans"));
    const QFontMetrics metrics(font);
    const std::wstring text = L"Tunnelling current of the second channel";
    const int whole = metrics.horizontalAdvance(QString::fromStdWString(text));
    for (int type : {CChartAxis::AXIS_X, CChartAxis::AXIS_LEFT_Y}) {
        // Half the text width forces shortening, while ten spare pixels let the whole text
        // through.
        for (int room : {whole / 2, whole + 10}) {
            SCOPED_TRACE(type * 10000 + room);
            CKyvPageChartAxisLabel label;
            label.SetAxisType(type);
            // The text runs along the axis, so the room is the rectangle's width for X and its
            // height for Y.
            RECT rect = type == CChartAxis::AXIS_X ? RECT{0, 0, room, 200} : RECT{0, 0, 300, room};
            label.OnSetCurveRect(rect);
            // Until a draw text is set, the label text is what gets drawn.
            label.SetLabelText(L"plain");
            std::wstring drawn;
            label.GetDrawLabelText(&drawn);
            EXPECT_EQ(drawn, L"plain");
            label.SetDrawLabelText(text);
            label.GetDrawLabelText(&drawn);
            if (room > whole) {
                EXPECT_EQ(drawn, text);
                continue;
            }
            // At least one character must precede the dots; this also keeps the size() - 3 below
            // from wrapping around.
            ASSERT_GE(drawn.size(), 4U);
            EXPECT_EQ(drawn.substr(drawn.size() - 3), L"...");
            const std::wstring prefix = drawn.substr(0, drawn.size() - 3);
            EXPECT_EQ(text.compare(0, prefix.size(), prefix), 0);
            EXPECT_LE(metrics.horizontalAdvance(QString::fromStdWString(drawn)), room);
            // One more character must no longer fit, which proves the prefix is the longest
            // possible one.
            const std::wstring longer = text.substr(0, prefix.size() + 1) + L"...";
            EXPECT_GT(metrics.horizontalAdvance(QString::fromStdWString(longer)), room);
        }
    }
}

TEST(KyvPageAxes, LogarithmicGridLinesInsideADecadeAreDottedInTheGridColour)
{
    SXAxis x(L"F", L"Hz", 300);
    x.axis.SetLogarithmic(1);
    // Spans the same 50 to 350 horizontally as the axis strip, so tick pixels can serve directly
    // as image columns.
    const RECT plot{50, 10, 350, 110};
    CChartCurve::SUpdateDataRange update;
    update.range.fXMin = 1.0F;
    update.range.fXMax = 1000.0F;
    QImage image(400, 150, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        // The inner block ends the graphics object's life before the image is read.
        CTGraphics dc(&image);
        QPen solid(Qt::black);
        solid.setWidth(1);
        solid.setCosmetic(true);
        dc.setPen(solid);
        x.axis.DrawGrid(dc, plot, update);
    }
    const SKyvAxisDivisions divisions = x.axis.GetDivisions(1.0F, 1000.0F, Metrics());
    ASSERT_EQ(divisions.ticks.size(), 15U);
    auto column = [&](int px) {
        std::vector<QRgb> colours;
        // Samples the top eight rows of the plot. The mask drops the alpha byte, so opaque black
        // compares equal to 0.
        for (int y = plot.top; y < plot.top + 8; ++y)
            colours.push_back(image.pixel(px, y) & 0xFFFFFFU);
        return colours;
    };
    const QRgb grey = 0x7F7F7FU;
    const QRgb white = 0xFFFFFFU;
    // Tick 4 is the decade end at 10, drawn solid in the black pen set above.
    const std::vector<QRgb> decade = column(divisions.ticks[4].nPixel);
    EXPECT_EQ(decade, std::vector<QRgb>(8, 0U));
    // Tick 0 lies at 2, inside the decade: its line is grey despite the black pen, with every
    // second pixel left white, starting with grey at the plot's top row.
    const std::vector<QRgb> inside = column(divisions.ticks[0].nPixel);
    for (std::size_t i = 0; i < inside.size(); ++i)
        EXPECT_EQ(inside[i], i % 2 == 0 ? grey : white) << i;
}
