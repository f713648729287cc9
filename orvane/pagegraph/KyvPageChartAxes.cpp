/*
 * Works out where an axis has its ticks, draws ticks, titles and grid lines, and writes the curves
 * of a Y axis as text tables. Both axes pass their range, units and pixel line to
 * ComputeDivisions, whose result goes to DrawTicks or DrawGridLines, so labels and grid follow the
 * same sums. The Y axis also holds the data mode and AC mode; a change marks its curves modified
 * before the display is updated, and the data mode alters the unit shown. The two exports walk the
 * axis's groups and share their headings, but one reads the curves' data and the other the page's
 * stored values.
 */
#include "orvane/pagegraph/KyvPageChartAxes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include <QFontMetrics>
#include <QPen>

#include "fotrix/Analyze.h"
#include "fotrix/Process.h"
#include "orvane/chart/GraphChart.h"
#include "orvane/foundation/DrawHelpers.h"
#include "orvane/pagegraph/AsciiListingFile.h"
#include "orvane/pagegraph/KyvPageCurves.h"
#include "platform/Format.h"
#include "qmvfileformat/SpectraPage.h"
#include "qmvfileformat/Utility.h"
#include "zam/TGraphics.h"

namespace kyv_page_chart_axes {

// A range narrower than this gets no divisions, which also keeps the pixel scale from dividing by
// zero.
constexpr double kNoSpan = 1e-26;
constexpr double kEndTolerance = 1e-25;
// In decades. The logarithms of the range and of a mark are rounded separately, so a mark lying
// exactly on an end may come out a trace beyond it.
constexpr double kInsideTolerance = 1e-9;
// Label values smaller than this are written as plain 0, so a remainder of rounding doesn't show
// up as -0.0.
constexpr double kZeroLabel = 0.009;
// From this many steps on, ComputeDivisions stops if the tick still hasn't left the axis's start
// pixel.
constexpr int kGuardTicks = 25;
constexpr int kMaxTicks = 10000;   // a step lost in rounding can never loop for ever
// The marks of a decade are 2, 4, 6, 8 and 10 times its power of ten.
constexpr int kLogSteps = 5;
constexpr COLORREF kDefaultGrid = 0x7F7F7F;
constexpr COLORREF kBlack = 0x000000;
constexpr int kSourceSpectrumAnalyzer = 7;
constexpr const wchar_t* kEllipsis = L"...";
// For pages with these sources and float data, RawExportToAscii takes the first stored line as the
// x values.
constexpr int kXYSources[] = {36, 37, 39};

// Where an axis lies and which way its values run.
struct SAxisLine {
    bool bXAxis = true;
    int nOrigin = 0;   // the pixel of the low end: left of an X axis, bottom of a Y axis
    int nLength = 0;
};

// What ComputeDivisions needs to know of an axis besides its pixels. The range is given in plain
// values even for a logarithmic axis; the logarithm is taken inside.
struct SAxisInput {
    float fMin = 0.0F;
    float fMax = 1.0F;
    bool bLog = false;
    int nMinPixels = 20;
    int nOffsetPrecision = 2;
    std::wstring strTitle;
    std::wstring strUnit;
};

// Zero gives 0 instead of minus infinity, and a negative value counts by its size: -100 gives 2.
double LogOf(float value)
{
    return value == 0.0F ? 0.0 : std::log10(std::fabs(static_cast<double>(value)));
}

std::wstring LinearLabel(double value, float increment, float factor)
{
    if (std::fabs(value) < kZeroLabel)
        return L"0";
    // The quotient is the step in the prefixed unit. A step of 0.0005 with factor 0.001 is 0.5, so
    // the labels need a decimal; steps of 1 or more do without. The factor must not be zero, which
    // ComputeDivisions checks beforehand.
    if (increment / factor < 1.0F)
        return platform::Format(L"%.1f", value);
    return platform::Format(L"%.0f", value);
}

// The extent of a label along the axis: centred on its tick.
struct SSpan {
    int nLow = 0;
    int nHigh = 0;
    // The high end is exclusive, so labels that just touch, such as 10 to 20 and 20 to 30, don't
    // overlap.
    bool Overlaps(const SSpan& other) const { return nLow < other.nHigh && other.nLow < nHigh; }
};

SSpan LabelSpan(const std::wstring& text, int pixel, bool xAxis, const QFontMetrics& metrics)
{
    const int size = xAxis ? metrics.horizontalAdvance(QString::fromStdWString(text)) : metrics.height();
    // The high end is built from the low end so that odd sizes keep their full extent: 15 pixels
    // at 100 run from 93 to 108.
    return SSpan{pixel - size / 2, pixel - size / 2 + size};
}

// The divisions of one axis; a zero increment (and no title or tick) when the range is too
// narrow to draw any.
SKyvAxisDivisions ComputeDivisions(const SAxisInput& in, const SAxisLine& line, const QFontMetrics& metrics)
{
    SKyvAxisDivisions out;
    const double lo = in.bLog ? LogOf(in.fMin) : static_cast<double>(in.fMin);
    const double hi = in.bLog ? LogOf(in.fMax) : static_cast<double>(in.fMax);
    // Put as a negated test so that NaN, for which every comparison is false, also ends here.
    if (!(std::fabs(hi - lo) >= kNoSpan && std::isfinite(hi - lo)))
        return out;

    // On a logarithmic axis this stays at 1, which makes each step of the loop one decade.
    float increment = 1.0F;
    float factor = 1.0F;
    std::wstring prefixed = in.strUnit;
    if (!in.bLog)
        increment = CKyvPageChartXAxis::LinePhysInc(static_cast<float>(hi - lo), line.nLength, in.nMinPixels, factor, in.strUnit, prefixed);
    // The step and factor are divisors further down, and a step that isn't positive would not
    // carry the loop forward.
    if (!(increment > 0.0F) || !std::isfinite(increment) || factor == 0.0F)
        return out;
    const double step = increment;
    double offset = 0.0;
    out.strOffsetText = L"0.00";
    // A narrow range far from zero would repeat the same leading digits in every label, so the
    // first tick's value moves into the title. From 100.2 to 102.2 with step 0.5 the sum 202.4
    // exceeds 8 x 2, the offset is 100.5, and the labels read 0, 0.5, 1.0 and 1.5.
    if (!in.bLog && std::fabs(hi + lo) > 8.0 * std::fabs(hi - lo)) {
        offset = std::ceil(lo / step) * step;
        out.strOffsetText = CUtility().PhysUnit(offset, in.strUnit, -1, in.nOffsetPrecision);
    }
    out.strTitle = in.strTitle;
    if (!in.strUnit.empty() || !prefixed.empty()) {
        out.strTitle += L"[ " + prefixed;
        // The initial text 0.00 means no offset; one that rounds to zero is left out of the title
        // as well.
        if (out.strOffsetText != L"0.00" && out.strOffsetText != L"-0.00") {
            if (offset > 0.0)
                out.strTitle += L" + " + out.strOffsetText;
            else
                out.strTitle += L" - " + out.strOffsetText.substr(1);
        }
        out.strTitle += L" ]";
    }
    out.fIncrement = increment;
    out.fFactor = factor;
    out.strPrefixedUnit = prefixed;

    // Pixels per unit of value, or per decade on a logarithmic axis. From 0 to 10 over 200 pixels
    // it is 20, so 2.5 lies 50 pixels along: at 80 on an X axis starting at 30, at 180 on a Y axis
    // whose bottom is 230, since rows count downwards.
    const double scale = std::fabs(static_cast<double>(line.nLength) / (hi - lo));
    auto pixelOf = [&](double v) {
        const double along = (v - lo) * scale;
        return line.bXAxis ? line.nOrigin + static_cast<int>(along) : line.nOrigin - static_cast<int>(along);
    };
    auto atOrBeforeStart = [&](int pixel) { return line.bXAxis ? pixel <= line.nOrigin : pixel >= line.nOrigin; };

    // Linear ticks start at the first multiple of the step inside the range. The logarithmic loop
    // starts at the decade that holds the low end, as some of its marks may be inside: a range
    // from 30 starts at decade 10, drops 20 and keeps 40 to 100.
    double t = in.bLog ? std::floor(lo / step) * step : std::ceil(lo / step) * step;
    bool haveLabel = false;
    SSpan previous;
    for (int n = 0; n < kMaxTicks && t <= hi + kEndTolerance; ++n, t += step) {
        if (n >= kGuardTicks && atOrBeforeStart(pixelOf(t)))
            break;
        if (!in.bLog) {
            // The position uses the full value, the label what remains after the offset, in the
            // prefixed unit. Log step 0 marks the tick as linear, so its grid line isn't dotted.
            out.ticks.push_back(SKyvAxisTick{pixelOf(t), LinearLabel((t - offset) / factor, increment, factor), 0});
            continue;
        }
        // The values k x 2 x 10^t of the decade; the decade's last one (k = 5) has priority.
        auto inside = [&](int k) {
            // For k = 5 this is t + 1, so a full power of ten is the last mark of the decade below
            // it and not the first of its own.
            const double v = t + std::log10(2.0 * k);
            return v >= lo - kInsideTolerance && v <= hi + kInsideTolerance;
        };
        auto textOf = [&](int k) { return CUtility().PhysUnit(2.0 * k * std::pow(10.0, t), in.strUnit, -1, 2); };
        // The decade's last label is measured before the others are placed, so that they can give
        // way to it.
        const int lastPixel = pixelOf(t + std::log10(2.0 * kLogSteps));
        const std::wstring lastText = textOf(kLogSteps);
        const SSpan lastSpan = LabelSpan(lastText, lastPixel, line.bXAxis, metrics);
        const bool lastInside = inside(kLogSteps);
        for (int k = 1; k <= kLogSteps; ++k) {
            if (!inside(k))
                continue;
            SKyvAxisTick tick{pixelOf(t + std::log10(2.0 * k)), {}, k};
            const std::wstring text = k == kLogSteps ? lastText : textOf(k);
            const SSpan span = LabelSpan(text, tick.nPixel, line.bXAxis, metrics);
            // A label is dropped when it would run into the last one kept, but the tick itself is
            // still added.
            bool label = !haveLabel || !span.Overlaps(previous);
            // Marks inside a decade get a label only on an X axis, and only if they leave the
            // decade's last label free. A Y axis labels just the full powers of ten.
            if (k < kLogSteps)
                label = label && line.bXAxis && !(lastInside && span.Overlaps(lastSpan));
            if (label) {
                tick.strLabel = text;
                previous = span;
                haveLabel = true;
            }
            out.ticks.push_back(tick);
        }
    }
    return out;
}

// The grid needs metrics just to call ComputeDivisions. They decide which labels are kept, not
// where the ticks lie, so any font gives the same lines.
QFontMetrics DivisionMetrics()
{
    return QFontMetrics(DefaultGuiFont());
}

// Draws the ticks and their labels; pixel runs along the axis. A label that the window or picture
// would cut moves inward along the axis, the tick staying; one that would then overlap a label
// drawn before it is left out. taken gets the boxes of the labels drawn.
void DrawTicks(CTGraphics& dc, const SKyvAxisDivisions& divisions, const RECT& strip, int axisType, int tickLength,
               int textOffset, std::vector<QRect>& taken)
{
    const QFontMetrics metrics(dc.font());
    for (const SKyvAxisTick& tick : divisions.ticks) {
        const QString text = QString::fromStdWString(tick.strLabel);
        const int width = metrics.horizontalAdvance(text);
        const int p = tick.nPixel;
        if (axisType == CChartAxis::AXIS_X) {
            // drawLine includes its end point, so the -1 makes the tick exactly tickLength pixels
            // long.
            dc.drawLine(p, strip.top, p, strip.top + tickLength - 1);
            if (!text.isEmpty())
                DrawTextInside(dc, QPoint(p - width / 2, strip.top + tickLength + textOffset + metrics.ascent()), text, Qt::Horizontal, taken);
            continue;
        }
        // Text is placed by its baseline. Half the difference of ascent and descent centres it on
        // the tick: with 12 and 4 the baseline is 4 below, and the text runs from 8 above to 8
        // below.
        const int baseline = p + (metrics.ascent() - metrics.descent()) / 2;
        if (axisType == CChartAxis::AXIS_RIGHT_Y) {
            dc.drawLine(strip.left, p, strip.left + tickLength - 1, p);
            if (!text.isEmpty())
                DrawTextInside(dc, QPoint(strip.left + tickLength + textOffset, baseline), text, Qt::Vertical, taken);
        } else {
            dc.drawLine(strip.right - tickLength, p, strip.right - 1, p);
            // The label ends at a fixed distance from the tick, so the values of a left axis line
            // up on their right.
            if (!text.isEmpty())
                DrawTextInside(dc, QPoint(strip.right - tickLength - textOffset - width, baseline), text, Qt::Vertical, taken);
        }
    }
}

// Grid lines across rect; on a logarithmic axis the lines inside a decade dotted in the grid colour.
void DrawGridLines(CTGraphics& dc, const SKyvAxisDivisions& divisions, const RECT& rect, bool xAxis, COLORREF grid)
{
    // The caller's pen draws the linear lines and the full powers of ten. It is set back at the
    // end, as the loop changes the pen for each line.
    const QPen current = dc.pen();
    QPen dotted(ChartColor(grid));
    dotted.setWidth(1);
    // A cosmetic pen stays one pixel wide whatever scaling the device context has.
    dotted.setCosmetic(true);
    dotted.setDashPattern({1.0, 1.0});
    for (const SKyvAxisTick& tick : divisions.ticks) {
        dc.setPen(tick.nLogStep > 0 && tick.nLogStep < kLogSteps ? dotted : current);
        if (xAxis)
            dc.drawLine(tick.nPixel, rect.top, tick.nPixel, rect.bottom - 1);
        else
            dc.drawLine(rect.left, tick.nPixel, rect.right - 1, tick.nPixel);
    }
    dc.setPen(current);
}

COLORREF GridColour(const CChartAxis& axis)
{
    // The constness is cast away for the lookup of the chart node; the axis is not changed here.
    // An axis outside a chart gets the default grid colour.
    auto* self = const_cast<CChartAxis*>(&axis);
    const auto* chart = dynamic_cast<const CGraphChart*>(self->GetNodeByName(NChartNodeName::GraphChart));
    return chart != nullptr ? chart->GetGridColor() : kDefaultGrid;
}

std::wstring LabelText(const CChartAxisLabel* label)
{
    std::wstring text;
    if (label != nullptr)
        label->GetLabelText(&text);
    return text;
}

std::wstring LabelUnit(const CChartAxisLabel* label)
{
    std::wstring unit;
    if (label != nullptr)
        label->GetUnitText(unit);
    return unit;
}

void GiveTitle(CChartAxisLabel* label, const std::wstring& title)
{
    // Labels of another class are left as they are and go on showing their own text.
    if (auto* page = dynamic_cast<CKyvPageChartAxisLabel*>(label))
        page->SetDrawLabelText(title);
}

void ReplaceAll(std::wstring& text, std::wstring_view from, std::wstring_view to)
{
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // text can't loop. The searched text must not be empty, since that would match at every
    // position.
    for (std::size_t at = text.find(from); at != std::wstring::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The square-root placeholder shown as the sign, and the root of hertz written out for the
// 8-bit listing.
std::wstring ListingText(std::wstring text)
{
    // Comes first, because the replacements below look for the sign this call may bring in. The
    // sign is then replaced with and without a space before Hz.
    fotrix::CAnalyze::ChangeYUnit(text);
    ReplaceAll(text, L"\u221a Hz", L"Hz^(1/2)");
    ReplaceAll(text, L"\u221aHz", L"Hz^(1/2)");
    return text;
}

std::wstring Value(double value)
{
    // Seven digits after the point in exponent form, so 1.5 becomes 1.5000000e+00 and positive
    // values have the same width.
    return platform::Format(L"%#.7e", value);
}

const wchar_t* DataModeName(int mode)
{
    static constexpr const wchar_t* kNames[] = {L"Raw Data",      L"Smoothed Data", L"Derivative Data", L"Second Derivative Data",
                                                L"Integral Data", L"Density of State Data"};
    // Modes outside 1 to 5 are listed as raw data.
    return mode >= 1 && mode <= 5 ? kNames[mode] : kNames[0];
}

const wchar_t* AcModeName(int mode)
{
    static constexpr const wchar_t* kNames[] = {L"", L"AC", L"AC Slope", L"AC High Pass"};
    // Null for other modes, on which ExportToAscii leaves out the phrase about the AC mode.
    return mode >= 1 && mode <= 3 ? kNames[mode] : nullptr;
}

// A column of the listing: the curve's number in its group (from 1) and the page line it shows.
struct SColumn {
    int nNumber = 0;
    int nLine = 0;
};

// Null unless the page has both coordinate lists. WriteHeadings uses this to choose the table
// number and whether to write the pixel rows.
const CSpectraPage* PixelPositions(const CKyvPage& page)
{
    const auto* spectra = dynamic_cast<const CSpectraPage*>(&page);
    return spectra != nullptr && !spectra->m_pXCoords.empty() && !spectra->m_pYCoords.empty() ? spectra : nullptr;
}

float Coordinate(const std::vector<float>& values, int line)
{
    // A line without a coordinate gives 0 instead of nothing, so the pixel rows keep one value per
    // column.
    return line >= 0 && line < static_cast<int>(values.size()) ? values[static_cast<std::size_t>(line)] : 0.0F;
}

// The DATA TABLE line and, with column headings, the heading rows.
void WriteHeadings(CAsciiListingFile& file, const CSpectraPage* pixels, const std::wstring& xUnit, const std::wstring& yUnit,
                   const std::vector<SColumn>& columns, int curveCount, bool averageColumn)
{
    const wchar_t sep = file.GetSeparator();
    // Column headings bring the numbers 3, with pixel positions, or 1. Without them the line says
    // 0, or is left out if the header is suppressed too.
    if (file.GetColumnHeading())
        file.Write(platform::Format(L"DATA TABLE %d\n", pixels != nullptr ? 3 : 1));
    else if (!file.GetHeaderSuppression())
        file.Write(platform::Format(L"DATA TABLE %d\n", 0));
    if (!file.GetColumnHeading())
        return;
    const std::wstring x = L"1x " + xUnit;
    // The text is cut to 10 characters and padded to 11, so a long unit can't widen the x column.
    std::wstring row = platform::Format(L"%c%-11.10s", sep, x.c_str());
    for (const SColumn& column : columns) {
        const std::wstring y = platform::Format(L"1y%d %s", column.nNumber, yUnit.c_str());
        row += platform::Format(L"%c%-11s", sep, y.c_str());
    }
    if (averageColumn) {
        // The average is numbered after all curves of the group, hidden ones included: with 4
        // curves it is 1y5.
        const std::wstring average = platform::Format(L"1y%d AVG", curveCount + 1);
        row += platform::Format(L"%c%-18.10s", sep, average.c_str());
    }
    file.Write(row + L"\n");
    if (pixels == nullptr)
        return;
    // Writes one coordinate for each listed column, in the columns' order. The average belongs to
    // no single position, so its column holds a word instead.
    auto pixelRow = [&](const wchar_t* name, const std::vector<float>& values) {
        std::wstring text = platform::Format(L"%c%-18s", sep, name);
        for (const SColumn& column : columns)
            text += sep + Value(Coordinate(values, column.nLine));
        if (averageColumn)
            text += platform::Format(L"%c%-18s", sep, L"averaged");
        file.Write(text + L"\n");
    };
    pixelRow(L"X_pixel", pixels->m_pXCoords);
    pixelRow(L"Y_pixel", pixels->m_pYCoords);
}

// Brings curve data up to date before its values are read.
const CChartCurveData* Fresh(CChartCurveData* data)
{
    if (data != nullptr) {
        float min = 0.0F;
        float max = 0.0F;
        // Called for its effect on the data; the range it reports isn't used.
        data->UpdateDataRange(&min, &max);
    }
    return data;
}

int LineOf(const CChartCurve& curve)
{
    const auto* data = dynamic_cast<const CKyvPageCurveData*>(curve.GetYData());
    // Without page curve data the line is -1, which the readers of coordinates and stored values
    // reject as out of range.
    return data != nullptr ? data->GetCurveIndex() : -1;
}

// The group's curves the listing shows: the visible ones, or all of them with all.
std::vector<SColumn> ListedColumns(const CKyvPageCurveGroup& group, int all)
{
    std::vector<SColumn> columns;
    for (int i = 0; i < group.GetCurveSize(); ++i) {
        const CChartCurve& curve = *group.GetAtCurve(i);
        // The number is the position in the group and not in the list, so hidden curves leave
        // gaps: with the second of three hidden the columns are 1 and 3.
        if (curve.GetVisible() != 0 || all != 0)
            columns.push_back(SColumn{i + 1, LineOf(curve)});
    }
    return columns;
}

}  // namespace kyv_page_chart_axes

// --- label ------------------------------------------------------------------------------------

std::wstring CKyvPageChartAxisLabel::ShortenToWidth(const std::wstring& text, const QFontMetrics& metrics, int width)
{
    // Text that fits is returned unchanged, without dots.
    if (metrics.horizontalAdvance(QString::fromStdWString(text)) <= width)
        return text;
    const std::wstring ellipsis = kyv_page_chart_axes::kEllipsis;
    // The advance grows with the prefix: the longest fitting prefix by bisection.
    std::size_t low = 0;
    std::size_t high = text.size();
    while (low < high) {
        // Rounded up so that every pass narrows the search: with low 3 and high 4, rounding down
        // would give 3 again and again.
        const std::size_t mid = (low + high + 1) / 2;
        if (metrics.horizontalAdvance(QString::fromStdWString(text.substr(0, mid) + ellipsis)) <= width)
            low = mid;
        else
            high = mid - 1;
    }
    // When not even one character fits beside the dots, low is 0 and the dots stand alone, even if
    // they are wider than the room.
    return text.substr(0, low) + ellipsis;
}

void CKyvPageChartAxisLabel::SetDrawLabelText(const std::wstring& text)
{
    // The text of a Y axis runs along the axis, so the room for it is the label's height. The
    // label rectangle must have been laid out before this is called.
    const bool vertical = m_nAxisType == CChartAxis::AXIS_LEFT_Y || m_nAxisType == CChartAxis::AXIS_RIGHT_Y;
    const int room = vertical ? m_rcLabel.bottom - m_rcLabel.top : m_rcLabel.right - m_rcLabel.left;
    m_strDrawText = ShortenToWidth(text, QFontMetrics(ChartFontFromLogFont(m_font)), room);
}

// Until a title has been set for drawing, the label's own text is used. SetDrawLabelText doesn't
// touch that text, so each new title starts from the full wording and not from a shortened one.
void CKyvPageChartAxisLabel::GetDrawLabelText(std::wstring* text) const
{
    *text = m_strDrawText.empty() ? m_strText : m_strDrawText;
}

// --- X axis -----------------------------------------------------------------------------------

float CKyvPageChartXAxis::LinePhysInc(float range, int pixels, int minPixels, float& factor, const std::wstring& unit,
                                      std::wstring& prefixedUnit)
{
    // Both results are reset first, so nothing of an earlier call is left in them if the utility
    // doesn't set them.
    prefixedUnit.clear();
    factor = 1.0F;
    const float increment = CUtility().LinePhysInc(range, pixels, minPixels, &factor, unit, prefixedUnit);
    // Without a prefix the plain unit is handed back, so the caller can put it in the title as it
    // is.
    if (prefixedUnit.empty())
        prefixedUnit = unit;
    return increment;
}

// The pixel line is the axis's own strip, so the strip must be laid out before the ticks are asked
// for.
SKyvAxisDivisions CKyvPageChartXAxis::GetDivisions(float min, float max, const QFontMetrics& metrics) const
{
    using namespace kyv_page_chart_axes;
    SAxisInput in{min, max, GetLogarithmic() != 0, MIN_TICK_PIXELS, 2, LabelText(m_pLabel), LabelUnit(m_pLabel)};
    const SAxisLine line{true, static_cast<int>(m_rcAxis.left), static_cast<int>(m_rcAxis.right - m_rcAxis.left)};
    return ComputeDivisions(in, line, metrics);
}

void CKyvPageChartXAxis::DrawDivision(CTGraphics& dc, const CChartCurve::SUpdateDataRange& update)
{
    using namespace kyv_page_chart_axes;
    const SKyvAxisDivisions divisions = GetDivisions(update.range.fXMin, update.range.fXMax, QFontMetrics(dc.font()));
    // A zero increment means that the range can't be divided. Nothing is drawn then, and the label
    // keeps its former title.
    if (divisions.fIncrement <= 0.0F)
        return;
    GiveTitle(m_pLabel, divisions.strTitle);
    DrawTicks(dc, divisions, m_rcAxis, AXIS_X, m_nTickLength, m_nTextOffset, m_drawnValues);
}

void CKyvPageChartXAxis::DrawGrid(CTGraphics& dc, const RECT& rect, const CChartCurve::SUpdateDataRange& update)
{
    using namespace kyv_page_chart_axes;
    // The title is left empty since only the tick positions are used here.
    SAxisInput in{update.range.fXMin, update.range.fXMax, GetLogarithmic() != 0, MIN_TICK_PIXELS, 2, {}, LabelUnit(m_pLabel)};
    // Measured on the plot's rectangle and not on the axis strip; the lines meet the ticks as long
    // as both cover the same columns.
    const SAxisLine line{true, static_cast<int>(rect.left), static_cast<int>(rect.right - rect.left)};
    DrawGridLines(dc, ComputeDivisions(in, line, DivisionMetrics()), rect, true, GridColour(*this));
}

// --- Y axis -----------------------------------------------------------------------------------

CKyvPageChartYAxis::CKyvPageChartYAxis()
{
    m_nTextOffset = 1;
}

// Not const, unlike the X axis's method, because it stores the label's text as the axis title. The
// unit is changed to suit the data mode first, so prefix, labels and title all refer to the
// derived quantity.
SKyvAxisDivisions CKyvPageChartYAxis::GetDivisions(float min, float max, const QFontMetrics& metrics)
{
    using namespace kyv_page_chart_axes;
    m_strTitleText = LabelText(m_pLabel);
    std::wstring unit = LabelUnit(m_pLabel);
    ModifyUnit(unit);
    const bool log = m_bLogarithmic != 0;
    // In DOS mode a fixed title replaces the label's text, and ModifyUnit has emptied the unit.
    SAxisInput in{min, max, log, log ? MIN_TICK_PIXELS_LOG : MIN_TICK_PIXELS_LINEAR, 3,
                  m_nDataMode == DATA_MODE_DOS ? std::wstring(L"DOS") : m_strTitleText, unit};
    // The origin is the strip's bottom, because Y values grow upwards while pixel rows grow
    // downwards.
    const SAxisLine line{false, static_cast<int>(m_rcAxis.bottom), static_cast<int>(m_rcAxis.bottom - m_rcAxis.top)};
    return ComputeDivisions(in, line, metrics);
}

void CKyvPageChartYAxis::DrawDivision(CTGraphics& dc, const CChartCurve::SUpdateDataRange& update)
{
    using namespace kyv_page_chart_axes;
    const SKyvAxisDivisions divisions = GetDivisions(update.range.fYMin, update.range.fYMax, QFontMetrics(dc.font()));
    if (divisions.fIncrement <= 0.0F)
        return;
    GiveTitle(m_pLabel, divisions.strTitle);
    DrawTicks(dc, divisions, m_rcAxis, m_nAxisType, m_nTickLength, m_nTextOffset, m_drawnValues);
}

void CKyvPageChartYAxis::DrawGrid(CTGraphics& dc, const RECT& rect, const CChartCurve::SUpdateDataRange& update)
{
    using namespace kyv_page_chart_axes;
    const bool log = m_bLogarithmic != 0;
    SAxisInput in{update.range.fYMin, update.range.fYMax, log, log ? MIN_TICK_PIXELS_LOG : MIN_TICK_PIXELS_LINEAR, 3, {}, LabelUnit(m_pLabel)};
    const SAxisLine line{false, static_cast<int>(rect.bottom), static_cast<int>(rect.bottom - rect.top)};
    DrawGridLines(dc, ComputeDivisions(in, line, DivisionMetrics()), rect, false, GridColour(*this));
}

// The average curve isn't reached by the index loop but through its own getter, so it is marked
// separately. Curves without Y data are passed over.
void CKyvPageChartYAxis::MarkCurvesModified()
{
    for (CChartCurveGroup* group : m_groups) {
        for (int i = 0; i < group->GetCurveSize(); ++i)
            if (CChartCurveData* data = group->GetAtCurve(i)->GetYData())
                data->SetDataModified(1);
        if (CChartCurve* average = group->GetAvgerageCurve())
            if (CChartCurveData* data = average->GetYData())
                data->SetDataModified(1);
    }
}

void CKyvPageChartYAxis::SetDataMode(int& mode, int& points)
{
    // The new mode is stored before the curves are marked and the display updated, so whatever
    // reads the mode during the update finds the new one. SetACDCMode keeps the same order.
    m_nDataMode = mode;
    m_nModePoints = points;
    MarkCurvesModified();
    UpdateDisplay(nullptr, nullptr);
}

void CKyvPageChartYAxis::SetACDCMode(int& mode)
{
    m_nAcMode = mode;
    MarkCurvesModified();
    UpdateDisplay(nullptr, nullptr);
}

void CKyvPageChartYAxis::GetDataMode(int& mode, int& points) const
{
    mode = m_nDataMode;
    points = m_nModePoints;
}

// Turns the unit of the raw values into that of the data mode. With nA over mV, mode 2 gives
// nA/mV, mode 3 gives nA/mV^2 and mode 4 gives nA.mV; the DOS mode has no unit and other modes
// leave it alone. Without an X axis label it returns 0 and the unit stays as it was.
int CKyvPageChartYAxis::ModifyUnit(std::wstring& unit) const
{
    const CChartAxisLabel* label = m_pXAxis != nullptr ? m_pXAxis->GetLabel() : nullptr;
    if (label == nullptr)
        return 0;
    std::wstring xUnit;
    label->GetUnitText(xUnit);
    switch (m_nDataMode) {
    case 2:
        unit += L"/" + xUnit;
        break;
    case 3:
        unit += L"/" + xUnit + L"^2";
        break;
    case 4: {
        unit += L"." + xUnit;
        const IKyvPageGraphHost* window = FindPageGraphHost(*this);
        // With this data source, an integral whose unit contains V/ is shown as Vrms instead of
        // the product with the x unit.
        if (window != nullptr && window->GetDataSource() == kyv_page_chart_axes::kSourceSpectrumAnalyzer &&
            unit.find(L"V/") != std::wstring::npos)
            unit = L"Vrms";
        break;
    }
    case DATA_MODE_DOS:
        unit.clear();
        break;
    default:
        break;
    }
    return 1;
}

// --- listings ---------------------------------------------------------------------------------

void CKyvPageChartYAxis::WriteSectionStart(CAsciiListingFile& file, int number, CKyvPage& page) const
{
    using namespace kyv_page_chart_axes;
    // The plot number is written even when the header is suppressed, so the sections can still be
    // told apart.
    file.Write(platform::Format(L"\n Plot Number: %d\n", number));
    if (!file.GetHeaderSuppression()) {
        file.Write(L"\n");
        std::wstring label;
        std::wstring setpointUnit;
        std::wstring system;
        std::wstring session;
        std::wstring user;
        page.GetLabel(label);
        page.GetSetpointUnits(setpointUnit);
        page.GetSystemText(system);
        page.GetSessionText(session);
        page.GetUserText(user);
        const std::wstring bias = fotrix::CProcess::PhysUnit(page.GetBias(), L"V", -1);
        const std::wstring current = fotrix::CProcess::PhysUnit(page.GetCurrent(), setpointUnit, -1);
        file.Write(platform::Format(L"\t%s bias %s, current %s\n", label.c_str(), bias.c_str(), current.c_str()));
        system = ListingText(system);
        file.Write(platform::Format(L"\t%s; %s; %s\n", system.c_str(), session.c_str(), user.c_str()));
    }
    file.Write(L"\n");
}

// Writes one section for each page group, from the curves' data as the axis's modes leave it. With
// all set, hidden curves are listed too and the last column is their mean; otherwise only visible
// curves are listed, with the average curve's own data if it is visible.
void CKyvPageChartYAxis::ExportToAscii(CAsciiListingFile& file, int all)
{
    using namespace kyv_page_chart_axes;
    const wchar_t sep = file.GetSeparator();
    for (int g = 0; g < GetGroupSize(); ++g) {
        auto* group = dynamic_cast<CKyvPageCurveGroup*>(GetGroupAt(g));
        const CKyvPageItem* item = group != nullptr ? group->GetPageItem() : nullptr;
        CKyvPage* page = item != nullptr ? item->GetPage() : nullptr;
        // Groups without a page or curves are skipped but still counted, so a section's number
        // remains the group's position on the axis.
        if (page == nullptr || group->GetCurveSize() == 0)
            continue;
        WriteSectionStart(file, g + 1, *page);

        std::wstring yUnit;
        page->GetZUnits(yUnit);
        // The page gives the unit of its raw values; the listing shows derived ones, so the data
        // mode is applied before the text is adapted.
        ModifyUnit(yUnit);
        yUnit = ListingText(yUnit);
        const std::wstring xUnit = m_pXAxis != nullptr ? LabelUnit(m_pXAxis->GetLabel()) : std::wstring();
        const int curves = group->GetCurveSize();
        CChartCurve& first = *group->GetAtCurve(0);
        const CChartCurveData* firstY = Fresh(first.GetYData());
        // The first curve sets the number of rows. A shorter curve adds nothing to the rows beyond
        // its end.
        const int points = firstY != nullptr ? firstY->GetSize() : 0;
        if (!file.GetHeaderSuppression()) {
            file.Write(platform::Format(L"%d lines of %d points, x units %s y units %s\n", curves, points, xUnit.c_str(), yUnit.c_str()));
            std::wstring yLabel;
            group->GetPageYLabel(yLabel);
            file.Write(platform::Format(L"%s\n", yLabel.c_str()));
            file.Write(DataModeName(m_nDataMode));
        }
        if (const wchar_t* ac = AcModeName(m_nAcMode))
            file.Write(platform::Format(L" With %s", ac));
        file.Write(L"\n\n");

        CChartCurve* average = group->GetAvgerageCurve();
        const bool averageVisible = average != nullptr && average->GetVisible() != 0;
        std::vector<const CChartCurveData*> values(static_cast<std::size_t>(curves), nullptr);
        // All curves are brought up to date once before the rows, hidden ones too, and the loop
        // then reads the pointers kept here.
        for (int i = 0; i < curves; ++i)
            values[static_cast<std::size_t>(i)] = Fresh(group->GetAtCurve(i)->GetYData());
        WriteHeadings(file, PixelPositions(*page), xUnit, yUnit, ListedColumns(*group, all), curves, all != 0 || averageVisible);

        // With all set the mean is worked out row by row, so the average curve's data isn't
        // fetched.
        const CChartCurveData* averageY = averageVisible && all == 0 ? Fresh(average->GetYData()) : nullptr;
        const CChartCurveData* xData = Fresh(first.GetXData());
        float xStart = 0.0F;
        float xEnd = 0.0F;
        float xStep = 0.0F;
        first.GetXData(&xStart, &xEnd, &xStep);
        for (int k = 0; k < points; ++k) {
            // Takes x from the curve's data if it has x data in that mode, else from start and
            // step: start -1 and step 0.5 put row 3 at 0.5. The first curve's x values serve for
            // the whole group.
            const bool xFromData = first.GetXMode() == 1 && xData != nullptr && k < xData->GetSize();
            const double x = xFromData ? static_cast<double>(xData->GetData()[k]) : static_cast<double>(xStart) + k * static_cast<double>(xStep);
            std::wstring row(1, sep);
            row += Value(x);
            double sum = 0.0;
            int counted = 0;
            for (int i = 0; i < curves; ++i) {
                const CChartCurveData* y = values[static_cast<std::size_t>(i)];
                if (y == nullptr || k >= y->GetSize())
                    continue;
                const double v = y->GetData()[k];
                // Hidden curves are summed as well. The sum is used only with all set, when they
                // are listed too.
                sum += v;
                ++counted;
                if (group->GetAtCurve(i)->GetVisible() != 0 || all != 0)
                    row += sep + Value(v);
            }
            // Divided by the curves that have a value in this row and not by all of them: 1, 2 and
            // 6 give 3, and if the third curve has ended, 1 and 2 give 1.5.
            if (all != 0 && counted > 0)
                row += sep + Value(sum / counted);
            else if (averageY != nullptr && k < averageY->GetSize())
                row += sep + Value(averageY->GetData()[k]);
            file.Write(row + L"\n");
        }
        file.Write(L"\n");
    }
}

// Writes the values stored in the page, scaled but without the data or AC mode. The units
// therefore come straight from the page and aren't passed through ModifyUnit.
void CKyvPageChartYAxis::RawExportToAscii(CAsciiListingFile& file, int all)
{
    using namespace kyv_page_chart_axes;
    const wchar_t sep = file.GetSeparator();
    for (int g = 0; g < GetGroupSize(); ++g) {
        auto* group = dynamic_cast<CKyvPageCurveGroup*>(GetGroupAt(g));
        const CKyvPageItem* item = group != nullptr ? group->GetPageItem() : nullptr;
        CKyvPage* page = item != nullptr ? item->GetPage() : nullptr;
        if (page == nullptr || group->GetCurveSize() == 0)
            continue;
        WriteSectionStart(file, g + 1, *page);

        const int curves = group->GetCurveSize();
        // Negative sizes count as 0, so such a page gets its headings but no rows.
        const int width = std::max(page->m_sPage.rcPage.width, 0);
        const int lines = std::max(page->m_sPage.rcPage.height, 0);
        std::wstring xUnit;
        std::wstring yUnit;
        std::wstring label;
        page->GetXUnits(xUnit);
        page->GetZUnits(yUnit);
        page->GetLabel(label);
        yUnit = ListingText(yUnit);
        if (!file.GetHeaderSuppression()) {
            file.Write(platform::Format(L"%d lines of %d points, x units %s y units %s\n", curves, width, xUnit.c_str(), yUnit.c_str()));
            file.Write(platform::Format(L"%s\n", label.c_str()));
            file.Write(L"raw data\n\n");
        }

        CChartAverageCurve* average = group->GetAvgerageCurve();
        const bool averageVisible = average != nullptr && average->GetVisible() != 0;
        WriteHeadings(file, PixelPositions(*page), xUnit, yUnit, ListedColumns(*group, all), curves, all != 0 || averageVisible);

        const float* floats = page->GetFloatDataPtr();
        const auto* linePage = dynamic_cast<const CLineDataPage*>(page);
        // The length of the float data is known only for a line data page; for others it stays 0,
        // so none of the floats are read.
        const std::size_t floatCount = floats != nullptr && linePage != nullptr ? linePage->m_pFloatData.size() : 0;
        const int32_t* integers = page->GetPageData();
        const std::size_t integerCount = integers != nullptr ? page->GetPageDataHeld() : 0;
        const bool xy = floats != nullptr &&
                        std::find(std::begin(kXYSources), std::end(kXYSources), static_cast<int>(page->GetSource())) != std::end(kXYSources);
        const int firstLine = xy ? 1 : 0;
        // The stored value of a line at k; false when the page holds no such value.
        auto valueAt = [&](int line, int k, double& out) {
            // Checked on the line actually read, with the x line included, so the last curve can't
            // reach past the page.
            if (line < 0 || line + firstLine >= lines || k >= width)
                return false;
            const std::size_t at = static_cast<std::size_t>(line + firstLine) * static_cast<std::size_t>(width) + static_cast<std::size_t>(k);
            double stored = 0.0;
            // Integer data takes precedence; floats are read only if there is none. The position
            // is checked against the count held, which may be smaller than width times height.
            if (integers != nullptr && at < integerCount)
                stored = integers[at];
            else if (integers == nullptr && floats != nullptr && at < floatCount)
                stored = floats[at];
            else
                return false;
            out = stored * static_cast<double>(page->GetZScale()) + static_cast<double>(page->GetZOffset());
            return true;
        };
        // The page lines that make up the average column: every curve's with all set, otherwise
        // those in the average curve's selection, whether visible or not. Selected indices beyond
        // the group's curves are dropped.
        std::vector<int> averaged;
        if (all != 0) {
            for (int i = 0; i < curves; ++i)
                averaged.push_back(LineOf(*group->GetAtCurve(i)));
        } else if (averageVisible) {
            for (const UINT index : average->GetSelection())
                if (index < static_cast<UINT>(curves))
                    averaged.push_back(LineOf(*group->GetAtCurve(static_cast<int>(index))));
        }
        for (int k = 0; k < width; ++k) {
            // Without stored x values the offset and scale of the page give them: offset -5 and
            // scale 0.1 put point 20 at -3.
            const double x = xy && static_cast<std::size_t>(k) < floatCount
                                 ? static_cast<double>(floats[k])
                                 : static_cast<double>(page->GetXOffset()) + static_cast<double>(page->GetXScale()) * k;
            std::wstring row(1, sep);
            row += Value(x);
            for (int i = 0; i < curves; ++i) {
                const CChartCurve& curve = *group->GetAtCurve(i);
                double v = 0.0;
                if ((curve.GetVisible() != 0 || all != 0) && valueAt(LineOf(curve), k, v))
                    row += sep + Value(v);
            }
            double sum = 0.0;
            int counted = 0;
            for (const int line : averaged) {
                double v = 0.0;
                if (valueAt(line, k, v)) {
                    sum += v;
                    ++counted;
                }
            }
            // The mean covers only the lines that hold a value at this point. With none, the
            // column is left out of the row, which also avoids a division by zero.
            if (counted > 0)
                row += sep + Value(sum / counted);
            file.Write(row + L"\n");
        }
        file.Write(L"\n");
    }
}
