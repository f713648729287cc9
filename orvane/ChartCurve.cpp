/*
 * Turns a curve's samples into pixel points and paints them as a line, markers or bars. X comes
 * either from a start, end and step (mode 0) or from a data object of its own (mode 1), and the
 * SetXData overloads switch between the two. UpdateDataRange refreshes the value ranges,
 * UpdateData maps the samples into m_points for a given view, and Draw takes its positions from
 * m_points alone. A change of data or view therefore shows only after another UpdateData.
 */
#include "orvane/ChartCurve.h"

#include <algorithm>
#include <cmath>

#include <QPolygon>

#include "orvane/DrawHelpers.h"
#include "zam/TGraphics.h"

namespace NChartCurveImpl {

constexpr int POINT_RESERVE = 4096;

// A pixel axis: linear or logarithmic, or degenerate (zero or non-finite span), where every value
// maps to the middle so a flat curve still shows as a level line.
struct SAxisMap {
    float origin = 0.0F;     // pixel of the range's start
    float scale = 0.0F;      // pixels per unit (or per decade)
    float start = 0.0F;      // range start (or its logarithm)
    float zeroLog = 0.0F;    // logarithm used for a value of 0
    float middle = 0.0F;
    bool log = false;
    bool degenerate = false;

    // For a range of 0 to 50 over 200 pixels starting at 10, scale is 4 and the value 25 lands on
    // 10 + 25 * 4 = 110.
    float Map(float v) const
    {
        if (degenerate)
            return middle;
        const float u = log ? Log10(v, zeroLog) : v;
        return origin + (u - start) * scale;
    }
};

SAxisMap MakeAxis(float pixelStart, float pixelLength, float min, float max, bool log, float zeroSubstitute)
{
    SAxisMap axis;
    axis.origin = pixelStart;
    axis.log = log;
    axis.middle = pixelStart + static_cast<float>(CTTruncToInt(pixelLength / 2.0F));
    float a = min;
    float b = max;
    if (log) {
        a = Log10(min, zeroSubstitute);
        b = Log10(max, zeroSubstitute);
    }
    axis.start = a;
    axis.zeroLog = a;   // a value of 0 sits at the range's start
    const float span = b - a;
    axis.degenerate = span == 0.0F || !std::isfinite(span);
    axis.scale = axis.degenerate ? 0.0F : pixelLength / span;
    // A tiny span can pass the first test and still overflow the division, as 500 pixels over
    // 1e-40 does, so the scale is checked as well.
    axis.degenerate = axis.degenerate || !std::isfinite(axis.scale);
    return axis;
}

// ceil of a sample position, kept inside int.
int CeilIndex(double v)
{
    // Converting NaN or an out-of-range double to int is undefined, hence this test and the clamp.
    // The limit of 2e9 also leaves room below INT_MAX for adding 1.
    if (std::isnan(v))
        return 0;
    return static_cast<int>(std::clamp(std::ceil(v), -2.0e9, 2.0e9));
}

}  // namespace NChartCurveImpl

QColor ChartColor(COLORREF colour)
{
    // A COLORREF keeps red in its lowest byte and blue in its third, so 0x0000FF is red and
    // 0xFF0000 is blue.
    return QColor(static_cast<int>(colour & 0xFFU), static_cast<int>((colour >> 8) & 0xFFU), static_cast<int>((colour >> 16) & 0xFFU), 255);
}

void CChartCurveStyle::SetDefault()
{
    m_crLine = 0x0000FF;
    m_fLineWidth = 1.0F;
    m_nLineStyle = 1;
    m_nMarkerType = 0;
    m_fMarkerSize = 2.0F;
    m_crMarkerOutline = 0x7F7F7F;
    m_crMarkerFill = 0xFF0000;
}

void CChartCurveStyle::SetStyle(QPen& pen) const
{
    static constexpr Qt::PenStyle dashes[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine, Qt::DashDotDotLine};
    pen.setColor(ChartColor(m_crLine));
    pen.setWidthF(m_fLineWidth);
    pen.setStyle(Qt::SolidLine);
    if (m_nLineStyle >= 1 && m_nLineStyle <= 5)
        pen.setStyle(dashes[m_nLineStyle - 1]);
}

// The size is half the marker's extent: size 2 at (10, 10) gives a box from 8 to 12 with its
// centre at 10. Types 1 and 3 are closed polygons; types 2 and 4 are drawn straight from the box.
void CChartCurveStyle::DrawMarker(CTGraphics& graphics, const CTPoint& point) const
{
    if (m_nMarkerType < 1 || m_nMarkerType > 4)
        return;
    const float s = m_fMarkerSize;
    const int left = CTTruncToInt(static_cast<float>(point.X) - s);
    const int top = CTTruncToInt(static_cast<float>(point.Y) - s);
    const int side = CTTruncToInt(2.0F * s);
    const int right = left + side;
    const int bottom = top + side;
    const int cx = left + side / 2;
    const int cy = top + side / 2;
    QPolygon shape;
    if (m_nMarkerType == 1)
        shape << QPoint(left, bottom) << QPoint(cx, top) << QPoint(right, bottom) << QPoint(left, bottom);
    else if (m_nMarkerType == 3)
        shape << QPoint(cx, bottom) << QPoint(left, cy) << QPoint(cx, top) << QPoint(right, cy) << QPoint(cx, bottom);

    graphics.save();
    // Outlined, then filled over the inside, as the markers always looked.
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 0) {
            graphics.setPen(QPen(ChartColor(m_crMarkerOutline), 1.0));
            graphics.setBrush(Qt::NoBrush);
        } else {
            graphics.setPen(Qt::NoPen);
            graphics.setBrush(ChartColor(m_crMarkerFill));
        }
        if (m_nMarkerType == 2)
            graphics.drawEllipse(QRect(left, top, side, side));
        else if (m_nMarkerType == 4)
            graphics.drawRect(QRect(left, top, side, side));
        else
            graphics.drawPolygon(shape);
    }
    graphics.restore();
}

CChartCurve::CChartCurve(int kind) : m_nKind(kind)
{
    m_points.Reserve(NChartCurveImpl::POINT_RESERVE);
}

CChartCurve::~CChartCurve()
{
    ChartAttachPart(m_pXData, static_cast<CChartCurveData*>(nullptr), this);
    ChartAttachPart(m_pYData, static_cast<CChartCurveData*>(nullptr), this);
    ChartAttachPart(m_pStyle, static_cast<CChartCurveStyle*>(nullptr), this);
}

CChartCurveData* CChartCurve::CreateCurveData()
{
    sCookieInfo cookie{GetParentNode(), m_nKind};
    // The static_cast from void* adjusts nothing, so the address returned must already be that of
    // a CChartCurveData. Null selects the built-in class.
    if (void* made = CreateClassObject(NChartClassName::CurveData, &cookie))
        return static_cast<CChartCurveData*>(made);
    return new CChartCurveData;
}

CChartCurveStyle* CChartCurve::CreateStyle()
{
    if (void* made = CreateClassObject(NChartClassName::CurveStyle, nullptr))
        return static_cast<CChartCurveStyle*>(made);
    return new CChartCurveStyle;
}

int CChartCurve::OnInitialUpdate()
{
    if (m_pStyle == nullptr)
        SetStyle(CreateStyle());
    return 1;
}

// Drops the data but keeps the style object, reset to its defaults. With a step of 0,
// UpdateLineData produces no points.
void CChartCurve::ResetContent()
{
    ChartAttachPart(m_pXData, static_cast<CChartCurveData*>(nullptr), this);
    ChartAttachPart(m_pYData, static_cast<CChartCurveData*>(nullptr), this);
    if (m_pStyle != nullptr)
        m_pStyle->SetDefault();
    m_fXStart = 0.0F;
    m_fXEnd = 1.0F;
    m_fXStep = 0.0F;
}

void CChartCurve::SetStyle(CChartCurveStyle* style)
{
    ChartAttachPart(m_pStyle, style, this);
}

void CChartCurve::SetYData(CChartCurveData* data)
{
    ChartAttachPart(m_pYData, data, this);
    if (data != nullptr)
        data->SetRole(CChartCurveData::ROLE_Y);
}

void CChartCurve::SetXData(CChartCurveData* data)
{
    if (data == m_pXData)
        return;
    ChartAttachPart(m_pXData, static_cast<CChartCurveData*>(nullptr), this);
    m_nXMode = 0;
    if (data == nullptr)
        return;
    ChartAttachPart(m_pXData, data, this);
    data->SetRole(CChartCurveData::ROLE_X);
    m_nXMode = 1;
    m_fXStep = 0.0F;
}

void CChartCurve::SetXData(float start, float end, float step)
{
    SetXData(static_cast<CChartCurveData*>(nullptr));
    // The call above returns early when no X data is attached, so the mode has to be set here too.
    m_nXMode = 0;
    m_nDrawStyle = DRAW_POLYLINE;
    m_fXStart = start;
    m_fXEnd = end;
    m_fXStep = step;
}

void CChartCurve::SetUniformX(float start, float end, float step)
{
    // The data keeping its step in line with its count is no choice of drawing: markers stay.
    const int drawStyle = m_nDrawStyle;
    SetXData(start, end, step);
    m_nDrawStyle = drawStyle;
}

void CChartCurve::GetXData(float* start, float* end, float* step) const
{
    *start = m_fXStart;
    *end = m_fXEnd;
    *step = m_fXStep;
}

// Moves the uniform X range along with the Y samples. With a range of 0 to 10 and a step of 0.5, a
// count of 4 moves the end to 12 for type 1, or the start to 2 for type 2 at position 0. Type 2 at
// another position changes neither.
void CChartCurve::OnYDataModified(int type, int position, int count)
{
    if (m_nXMode != 0)
        return;
    if (type == 1)
        m_fXEnd += m_fXStep * static_cast<float>(count);
    else if (type == 2 && position == 0)
        m_fXStart += m_fXStep * static_cast<float>(count);
}

int CChartCurve::UpdateYRange()
{
    return m_pYData != nullptr ? m_pYData->UpdateDataRange(nullptr, nullptr) : 0;
}

int CChartCurve::UpdateXRange()
{
    // A uniform axis already has its range in m_fXStart and m_fXEnd. For explicit X the data's
    // range goes into the same two fields, so GetXDataRange can serve both modes.
    if (m_nXMode != 1 || m_pXData == nullptr)
        return 1;
    return m_pXData->UpdateDataRange(&m_fXStart, &m_fXEnd);
}

void CChartCurve::GetYDataRange(float* min, float* max, float* span) const
{
    *min = 0.0F;
    *max = 1.0F;
    if (m_pYData != nullptr)
        m_pYData->GetDataRange(min, max);
    Order(min, max, 0);
    if (span != nullptr)
        *span = *max - *min;
}

void CChartCurve::GetYLogDataRange(float* min, float* max, float* span) const
{
    *min = 0.0F;
    *max = 1.0F;
    if (m_pYData != nullptr)
        m_pYData->GetLogDataRange(min, max);
    Order(min, max, 0);
    if (span != nullptr)
        *span = *max - *min;
}

void CChartCurve::GetXDataRange(float* min, float* max, float* step, float* span) const
{
    *min = m_fXStart;
    *max = m_fXEnd;
    // The ends are put in order but the step keeps its sign, so a falling axis can be told only by
    // its step.
    Order(min, max, 0);
    if (step != nullptr)
        *step = m_fXStep;
    if (span != nullptr)
        *span = *max - *min;
}

int CChartCurve::UpdateDataRange(SDataRange* range)
{
    const int x = UpdateXRange();
    const int y = UpdateYRange();
    if (range != nullptr) {
        // The X fields stay untouched when the X range could not be updated, while the Y fields
        // are filled either way.
        if (x == 1)
            GetXDataRange(&range->fXMin, &range->fXMax, nullptr, nullptr);
        GetYDataRange(&range->fYMin, &range->fYMax, nullptr);
        GetYLogDataRange(&range->fYLogMin, &range->fYLogMax, nullptr);
    }
    return x == 1 && y != 0 ? 1 : 0;
}

int CChartCurve::UpdateXDataRange(SDataRange* range)
{
    const int x = UpdateXRange();
    if (range != nullptr && x == 1)
        GetXDataRange(&range->fXMin, &range->fXMax, nullptr, nullptr);
    return x;
}

void CChartCurve::CalculateDataRangeRatio(const RECT& rect, SUpdateDataRange* update, BOOL copyRange)
{
    if (copyRange != 0) {
        update->fCurveXMin = update->range.fXMin;
        update->fCurveXMax = update->range.fXMax;
        update->fCurveYMin = update->range.fYMin;
        update->fCurveYMax = update->range.fYMax;
    }
    update->fXSpan = update->range.fXMax - update->range.fXMin;
    update->fYSpan = update->range.fYMax - update->range.fYMin;
    update->fXScale = static_cast<float>(rect.right - rect.left) / update->fXSpan;
    update->fYScale = static_cast<float>(rect.bottom - rect.top) / update->fYSpan;
}

int CChartCurve::UpdateData(const RECT& rect, const SDataRange& range)
{
    SUpdateDataRange update;
    update.range = range;
    // The curve's own range is kept apart from the view's: the first places sample 0, the second
    // decides which pixel a value maps to. Hence copyRange is 0 below.
    GetXDataRange(&update.fCurveXMin, &update.fCurveXMax, &update.fXStep, nullptr);
    GetYDataRange(&update.fCurveYMin, &update.fCurveYMax, nullptr);
    CalculateDataRangeRatio(rect, &update, 0);
    if (m_nXMode == 0)
        return UpdateLineData(rect, update);
    if (m_nXMode == 1)
        return UpdateXYData(rect, update);
    return 0;
}

void CChartCurve::GetLogarithmicAxes(bool* logX, bool* logY) const
{
    *logX = false;
    *logY = false;
    CEventNode* self = const_cast<CChartCurve*>(this);
    auto* axis = dynamic_cast<IChartYAxisHost*>(self->GetNodeByName(NChartNodeName::YAxis));
    if (axis == nullptr)
        return;
    *logX = axis->IsXAxisLogarithmic() != 0;
    *logY = axis->IsYAxisLogarithmic() != 0;
}

// Works out which samples the view needs, maps them, and thins them to at most four points per
// pixel column, so a long record costs little to draw. It returns 1 even when there is nothing to
// draw, with m_points left empty.
int CChartCurve::UpdateLineData(const RECT& rect, const SUpdateDataRange& u)
{
    using namespace NChartCurveImpl;
    m_points.SetSize(0, 1);
    const float* y = m_pYData != nullptr ? m_pYData->GetData() : nullptr;
    const int count = m_pYData != nullptr ? m_pYData->GetSize() : 0;
    if (y == nullptr || count == 0 || m_fXStep == 0.0F)
        return 1;

    const double step = m_fXStep;
    const double a = std::fabs(step);
    // Steps in the curve's X range, plus one. The 0.9 lets a slightly short end value still reach
    // its sample: with step 1 and a range of 9.95, floor(10.85) gives 10, and n is 11.
    const int n = std::max(CeilIndex(std::floor((static_cast<double>(u.fCurveXMax) - u.fCurveXMin + 0.9 * a) / a)) + 1, 0);
    const int last = std::min(n, count - 1);
    // Sample 0 sits at the larger end when the step is negative. With base 10, step -0.5 and a
    // view of 2 to 8, the indices are (8 - 10) / -0.5 = 4 and (2 - 10) / -0.5 = 16.
    const double base = step > 0.0 ? u.fCurveXMin : u.fCurveXMax;
    int i0 = 0;
    int i1 = 0;
    if (step > 0.0) {
        i0 = CeilIndex((u.range.fXMin - base) / a);
        i1 = CeilIndex((u.range.fXMax - base) / a);
    } else {
        i0 = CeilIndex((u.range.fXMax - base) / step);
        i1 = CeilIndex((u.range.fXMin - base) / step);
    }
    Order(&i0, &i1, 0);
    // One more sample on each side lets the line run on to the view's edges: 4 and 16 become 3 and
    // 17, if the data reaches that far. An index already at the 2e9 limit is not raised.
    i0 = std::clamp(i0 - 1, 0, std::max(last, 0));
    i1 = std::clamp(i1 < 2000000000 ? i1 + 1 : i1, 0, std::max(last, 0));
    if (i0 == i1)
        return 1;

    bool logX = false;
    bool logY = false;
    GetLogarithmicAxes(&logX, &logY);
    const auto width = static_cast<float>(rect.right - rect.left);
    const auto height = static_cast<float>(rect.bottom - rect.top);
    const SAxisMap xAxis = MakeAxis(static_cast<float>(rect.left), width, u.range.fXMin, u.range.fXMax, logX, static_cast<float>(a));
    // Y is mapped as a height above the bottom edge and subtracted from rect.bottom below, because
    // pixel rows grow downwards.
    const SAxisMap yAxis = MakeAxis(0.0F, height, u.range.fYMin, u.range.fYMax, logY, 0.0F);
    const auto bottom = static_cast<float>(rect.bottom);

    int columnX = 0;
    int first = 0;
    int top = 0;
    int low = 0;
    int lastY = 0;
    bool open = false;
    for (int i = i0; i <= i1; ++i) {
        // Computed from the index rather than summed up, so rounding errors do not build up along
        // the curve.
        const auto x = static_cast<float>(base + i * step);
        const int px = CTTruncToInt(xAxis.Map(x));
        const int py = CTTruncToInt(yAxis.degenerate ? bottom - yAxis.middle : bottom - yAxis.Map(y[i]));
        if (open && px == columnX) {
            top = std::min(top, py);
            low = std::max(low, py);
            lastY = py;
            continue;
        }
        // The column is finished and its first point is already stored, so only what differs is
        // added, in the order top, low, last. Rows 50, 20, 80, 60 add 20, 80 and 60; a flat column
        // adds nothing.
        if (open) {
            const auto fx = static_cast<float>(columnX);
            if (top != first)
                m_points.Add(CTPointF(fx, static_cast<float>(top)));
            if (low != top)
                m_points.Add(CTPointF(fx, static_cast<float>(low)));
            if (lastY != low)
                m_points.Add(CTPointF(fx, static_cast<float>(lastY)));
        }
        CTPointF point(static_cast<float>(px), static_cast<float>(py));
        m_points.Add(point);
        columnX = px;
        first = top = low = lastY = py;
        open = true;
    }
    return 1;
}

// Nothing here relies on the X values being sorted, so all n samples are visited instead of an
// index range worked out from the view.
int CChartCurve::UpdateXYData(const RECT& rect, const SUpdateDataRange& u)
{
    using namespace NChartCurveImpl;
    m_points.SetSize(0, 1);
    const float* y = m_pYData != nullptr ? m_pYData->GetData() : nullptr;
    const float* x = m_pXData != nullptr ? m_pXData->GetData() : nullptr;
    if (y == nullptr || x == nullptr)
        return 1;
    const int n = std::min(m_pYData->GetSize(), m_pXData->GetSize());
    m_points.Reserve(2 * n);

    bool logX = false;
    bool logY = false;
    GetLogarithmicAxes(&logX, &logY);
    const auto width = static_cast<float>(rect.right - rect.left);
    const auto height = static_cast<float>(rect.bottom - rect.top);
    const SAxisMap xAxis = MakeAxis(static_cast<float>(rect.left), width, u.range.fXMin, u.range.fXMax, logX, std::fabs(u.fXStep));
    SAxisMap yAxis = MakeAxis(0.0F, height, u.range.fYMin, u.range.fYMax, logY, 0.0F);
    // On a logarithmic axis a Y of 0 is placed where 1 would be, its logarithm taken as 0, and not
    // at the range's start as in UpdateLineData.
    yAxis.zeroLog = 0.0F;
    const auto bottom = static_cast<float>(rect.bottom);

    float keptPx = 0.0F;
    float keptX = 0.0F;
    bool any = false;
    for (int k = 0; k < n; ++k) {
        const float px = xAxis.Map(x[k]);
        const float py = yAxis.degenerate ? bottom - yAxis.middle : bottom - yAxis.Map(y[k]);
        // A sample on the same pixel column as the last kept point is dropped, unless its X value
        // is exactly equal: X values 3, 3, 3 are all kept, so a vertical stroke survives.
        if (any && px == keptPx && x[k] != keptX)
            continue;
        CTPointF point(px, py);
        m_points.Add(point);
        keptPx = px;
        keptX = x[k];
        any = true;
    }
    return 1;
}

void CChartCurve::Draw(CTGraphics& dc, const RECT&)
{
    const int count = m_points.GetSize();
    if (GetVisible() == 0 || count == 0 || m_pStyle == nullptr)
        return;
    int chartStyle = LINE_CHART;
    GetChartStyle(&chartStyle);
    dc.save();
    if (chartStyle == LINE_CHART) {
        if (m_nDrawStyle == DRAW_POLYLINE && m_pStyle->m_nLineStyle != 0) {
            QPen pen(Qt::black, 1.0);
            m_pStyle->SetStyle(pen);
            dc.setPen(pen);
            dc.setBrush(Qt::NoBrush);
            std::vector<QPointF> line;
            line.reserve(static_cast<std::size_t>(count));
            for (int i = 0; i < count; ++i)
                line.emplace_back(m_points.GetAt(i).X, m_points.GetAt(i).Y);
            dc.drawPolyline(line.data(), count);
        } else if (m_nDrawStyle == DRAW_MARKERS && m_pStyle->m_nMarkerType != 0) {
            for (int i = 0; i < count; ++i)
                m_pStyle->DrawMarker(dc, CTPoint(CTTruncToInt(m_points.GetAt(i).X), CTTruncToInt(m_points.GetAt(i).Y)));
        }
    } else if (auto* chart = dynamic_cast<IChartPlotHost*>(GetNodeByName(NChartNodeName::GraphChart))) {
        const LONG plotBottom = chart->GetCurveRect().bottom;
        // A bar spans from the previous point's X to this one's and takes this one's height, so
        // the first point only gives a left edge.
        for (int i = 1; i < count; ++i) {
            const int x0 = CTTruncToInt(m_points.GetAt(i - 1).X);
            const int x1 = CTTruncToInt(m_points.GetAt(i).X);
            const int top = CTTruncToInt(m_points.GetAt(i).Y);
            // QRect built from two corners includes both, hence the -1: X from 10 to 14 fills
            // columns 10 to 13, and the next bar starts at 14. min and max allow for falling X.
            dc.fillRect(QRect(QPoint(std::min(x0, x1), std::min(top, plotBottom)), QPoint(std::max(x0, x1) - 1, std::max(top, plotBottom) - 1)),
                        ChartColor(m_pStyle->m_crMarkerOutline));
        }
    }
    dc.restore();
}

CChartCurveData* CChartAverageCurve::CreateCurveData()
{
    sCookieInfo cookie{GetParentNode(), m_nKind};
    if (void* made = CreateClassObject(NChartClassName::CurveData, &cookie))
        return static_cast<CChartCurveData*>(made);
    // Only this fallback differs from the base class.
    return new CChartAverageCurveData;
}

void CChartAverageCurve::Draw(CTGraphics& dc, const RECT& rect)
{
    if (GetVisible() == 0)
        return;
    CChartCurve::Draw(dc, rect);
}
