/*
 * Turns curve samples into device points and paints them. UpdateDataRange settles the extent of
 * the curve itself, UpdateData maps the samples for one plot rectangle and one displayed range
 * into m_points, and Draw paints the points stored there. After a change of data, range or
 * rectangle the points must therefore be made again before drawing. Uniform curves are thinned per
 * pixel column by one of two routines that have to give the same points, while curves with X data
 * go through a simpler filter. The X mode decides which route is taken.
 */
#include "orvane/chart/ChartCurve.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QPolygon>

#include "orvane/foundation/DrawHelpers.h"
#include "zam/TGraphics.h"

namespace NChartCurveImpl {

// With at most four points per pixel column, 4096 points cover a plot 1024 columns wide.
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

    // With 0 to 50 shown over 200 pixels from pixel 10, the scale is 4 and a value of 20 gives 10
    // + 20 * 4 = 90. Nothing is rounded or clipped, so values outside the range land outside the
    // rectangle.
    float Map(float v) const
    {
        if (degenerate)
            return middle;
        const float u = log ? Log10(v, zeroLog) : v;
        return origin + (u - start) * scale;
    }
};

// The start of the range maps to pixelStart and its end to pixelStart + pixelLength. A range given
// from high to low gets a negative scale and still maps correctly.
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
    // A zero span would divide by zero in the next step; a non-finite one comes from an infinite
    // or NaN end, or from overflow in the subtraction.
    axis.degenerate = span == 0.0F || !std::isfinite(span);
    axis.scale = axis.degenerate ? 0.0F : pixelLength / span;
    // A tiny span can pass the first test and still overflow the quotient, as 800 / 1e-40 does in
    // a float, so the scale is tested too.
    axis.degenerate = axis.degenerate || !std::isfinite(axis.scale);
    return axis;
}

// The values that CTTruncToInt takes to column c, as [lo, hi), so that a run of samples in one
// pixel column costs one comparison instead of a conversion each. Empty where a float cannot
// hold c exactly.
struct STruncColumn {
    // With lo above hi no value passes both comparisons, which is the empty state that the early
    // return leaves.
    float lo = 1.0F;
    float hi = 0.0F;
    int column = 0;

    explicit STruncColumn(int c = 0) : column(c)
    {
        // Below 2^24 a float holds each integer and its neighbour exactly. Beyond that, f + 1
        // could round back to f and the interval would be wrong.
        constexpr int EXACT = 1 << 24;
        if (c <= -EXACT || c >= EXACT)
            return;
        const auto f = static_cast<float>(c);
        constexpr float UP = std::numeric_limits<float>::infinity();
        if (c > 0) {
            lo = f;
            hi = f + 1.0F;
        } else if (c == 0) {
            // Truncation goes towards 0, so column 0 is two units wide: -0.9 and 0.9 both belong
            // to it.
            lo = std::nextafter(-1.0F, UP);   // (-1, 1)
            hi = 1.0F;
        } else {
            // For c = -3 this takes everything above -4 up to and including -3, so -3.5 is in and
            // -4 is out. The next float up turns the open lower end and the closed upper end into
            // the [lo, hi) form.
            lo = std::nextafter(f - 1.0F, UP);   // (c - 1, c]
            hi = std::nextafter(f, UP);
        }
    }
};

// Thins the samples i0..i1 of a uniform curve to at most four points per pixel column: the
// column's first point, then its top-most, bottom-most and last pixel where they differ. The last
// column is left open and shows its first point only. mapX and mapY give float pixels.
// Appends the top-most, bottom-most and last pixel of a closing column where they differ from
// the one before.
inline void CloseColumn(CArrayEx<CTPointF, CTPointF&>& points, int column, float first, float top, float low, float last)
{
    const auto fx = static_cast<float>(column);
    const int iFirst = CTTruncToInt(first);
    const int iTop = CTTruncToInt(top);
    const int iLow = CTTruncToInt(low);
    const int iLast = CTTruncToInt(last);
    // The caller has already added the first pixel. With first 10, top 4, low 20 and last 20, the
    // points 4 and 20 are added, and the last one is left out because it equals the one before.
    if (iTop != iFirst)
        points.Add(CTPointF(fx, static_cast<float>(iTop)));
    if (iLow != iTop)
        points.Add(CTPointF(fx, static_cast<float>(iLow)));
    if (iLast != iLow)
        points.Add(CTPointF(fx, static_cast<float>(iLast)));
}

// Thins the samples i0..i1 of a uniform curve to at most four points per pixel column: the
// column's first point, then its top-most, bottom-most and last pixel where they differ. The last
// column is left open and shows its first point only. mapX and mapY give float pixels.
template <class TMapX, class TMapY>
void ThinToColumns(CArrayEx<CTPointF, CTPointF&>& points, const float* y, int i0, int i1, double base, double step, TMapX mapX, TMapY mapY)
{
    // Truncation keeps order, so a column's smallest and largest pixel are the truncated
    // smallest and largest values: they are converted once, when the column closes.
    STruncColumn column;
    // Unrounded pixels of the open column. Device Y grows downwards, so top holds the smallest
    // value and low the largest.
    float first = 0.0F;
    float top = 0.0F;
    float low = 0.0F;
    float last = 0.0F;
    for (int i = i0; i <= i1; ++i) {
        float fy = mapY(y[i]);
        // NaN has to be replaced before the comparisons, because std::min and std::max would keep
        // or drop it depending on the order of their arguments.
        if (std::isnan(fy))
            fy = 0.0F;   // where CTTruncToInt puts it
        const float fx = mapX(static_cast<float>(base + i * step));
        // The first sample must not pass here: no column is open yet, and the default column 0
        // could otherwise claim it.
        if (i > i0 && fx >= column.lo && fx < column.hi) {
            top = std::min(top, fy);
            low = std::max(low, fy);
            last = fy;
            continue;
        }
        const int px = CTTruncToInt(fx);
        if (i > i0 && px == column.column) {   // a column a float cannot hold exactly
            top = std::min(top, fy);
            low = std::max(low, fy);
            last = fy;
            continue;
        }
        if (i > i0)
            CloseColumn(points, column.column, first, top, low, last);
        // The first point goes in when the column opens, so a column that is never closed still
        // shows, and CloseColumn has at most three points to add.
        points.Add(CTPointF(static_cast<float>(px), static_cast<float>(CTTruncToInt(fy))));
        column = STruncColumn(px);
        first = top = low = last = fy;
    }
}

// The same thinning where the pixel mappings are linear: the column of a sample then follows the
// samples' order, so each column's run of samples is found by a search over a few of them, and
// the run's extent is the mapping of its smallest and largest value (the mappings keep order).
// The points are the ones ThinToColumns makes.
template <class TMapX, class TMapY>
void ThinLinearToColumns(CArrayEx<CTPointF, CTPointF&>& points, const float* y, int i0, int i1, double base, double step, TMapX mapX, TMapY mapY)
{
    // The position comes from the index and not from repeated adding, so rounding does not build
    // up. It is the same expression as in ThinToColumns, which keeps the columns of both routines
    // equal.
    auto columnOf = [&](int i) { return CTTruncToInt(mapX(static_cast<float>(base + i * step))); };
    auto pixelY = [&](float v) {
        const float fy = mapY(v);
        return std::isnan(fy) ? 0.0F : fy;   // where CTTruncToInt puts it
    };
    bool previous = false;
    int previousColumn = 0;
    float first = 0.0F;
    float top = 0.0F;
    float low = 0.0F;
    float last = 0.0F;
    for (int i = i0; i <= i1;) {
        const int px = columnOf(i);
        // The run's end: a doubling search, then halving between the last index known inside and
        // the first known outside.
        int end = i;
        // For a run from 10 to 14 the search accepts 11 and 13 and fails at 17. The halving then
        // rejects 15 and accepts 14, so five probes settle the end.
        int stride = 1;
        // Comparing end with i1 - stride, and capping the stride, keeps the index sums from
        // overflowing int.
        while (end <= i1 - stride && columnOf(end + stride) == px) {
            end += stride;
            stride = std::min(stride * 2, 1 << 29);
        }
        // If the doubling stopped because the samples ran out, i1 + 1 serves as the first index
        // outside. It is never probed, as mid stays strictly between the two bounds.
        int outside = end <= i1 - stride ? end + stride : i1 + 1;
        while (outside - end > 1) {
            const int mid = end + (outside - end) / 2;
            if (columnOf(mid) == px)
                end = mid;
            else
                outside = mid;
        }

        float vMin = y[i];
        float vMax = y[i];
        bool nan = false;
        for (int k = i; k <= end; ++k) {
            const float v = y[k];
            // The extremes cannot be relied on once a NaN is seen: one in y[i] stays in both of
            // them, and a later one is passed over by std::min and std::max.
            nan = nan || std::isnan(v);
            vMin = std::min(vMin, v);
            vMax = std::max(vMax, v);
        }
        // The old column must be closed before first, top, low and last are overwritten for the
        // new run.
        if (previous)
            CloseColumn(points, previousColumn, first, top, low, last);
        first = pixelY(y[i]);
        last = pixelY(y[end]);
        // A NaN counts as pixel 0, which may well be the top of the column, so a run holding one
        // is mapped sample by sample.
        if (nan) {
            top = low = first;
            for (int k = i + 1; k <= end; ++k) {
                const float fy = pixelY(y[k]);
                top = std::min(top, fy);
                low = std::max(low, fy);
            }
        } else {
            // The Y mapping can turn the order round, the largest value giving the smallest pixel,
            // so the two results are sorted again.
            const float a = pixelY(vMin);
            const float b = pixelY(vMax);
            top = std::min(a, b);
            low = std::max(a, b);
        }
        points.Add(CTPointF(static_cast<float>(px), static_cast<float>(CTTruncToInt(first))));
        previous = true;
        previousColumn = px;
        i = end + 1;
    }
}

// ceil of a sample position, kept inside int.
int CeilIndex(double v)
{
    // NaN would pass through the clamp, and converting it to int is undefined. The limit of 2e9
    // also leaves room in an int for the caller to step one index further.
    if (std::isnan(v))
        return 0;
    return static_cast<int>(std::clamp(std::ceil(v), -2.0e9, 2.0e9));
}

}  // namespace NChartCurveImpl

QColor ChartColor(COLORREF colour)
{
    // The lowest byte is red: 0x0000FF gives (255, 0, 0), and 0xFF0000 gives a pure blue.
    return QColor(static_cast<int>(colour & 0xFFU), static_cast<int>((colour >> 8) & 0xFFU), static_cast<int>((colour >> 16) & 0xFFU), 255);
}

// Runs from the constructor and from CChartCurve::ResetContent, so these values replace the member
// initialisers; a changed default has to be changed here to take effect.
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
    // Solid comes first so that a line style outside 1 to 5 does not keep the dash the pen came
    // with. For style 0, Draw skips the polyline altogether.
    pen.setStyle(Qt::SolidLine);
    if (m_nLineStyle >= 1 && m_nLineStyle <= 5)
        pen.setStyle(dashes[m_nLineStyle - 1]);
}

void CChartCurveStyle::DrawMarker(CTGraphics& graphics, const CTPoint& point) const
{
    if (m_nMarkerType < 1 || m_nMarkerType > 4)
        return;
    const float s = m_fMarkerSize;
    // Size 2 at (10, 20) gives left 8, top 18 and side 4, hence right 12, bottom 22 and the centre
    // (10, 20). With fractional sizes each truncation counts, so the centre may move by a pixel.
    const int left = CTTruncToInt(static_cast<float>(point.X) - s);
    const int top = CTTruncToInt(static_cast<float>(point.Y) - s);
    const int side = CTTruncToInt(2.0F * s);
    const int right = left + side;
    const int bottom = top + side;
    const int cx = left + side / 2;
    const int cy = top + side / 2;
    // Filled for types 1 and 3 only, with the first corner repeated to close the outline. Types 2
    // and 4 are drawn from left, top and side.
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
    // Each part is given up through ChartAttachPart with a null replacement, the same path that
    // ResetContent uses.
    ChartAttachPart(m_pXData, static_cast<CChartCurveData*>(nullptr), this);
    ChartAttachPart(m_pYData, static_cast<CChartCurveData*>(nullptr), this);
    ChartAttachPart(m_pStyle, static_cast<CChartCurveStyle*>(nullptr), this);
}

// The class factory is asked first, with the parent node and the curve's kind in the cookie, so a
// registered class can take the place of the default. A null answer falls back to the plain data
// class.
CChartCurveData* CChartCurve::CreateCurveData()
{
    sCookieInfo cookie{GetParentNode(), m_nKind};
    if (void* made = CreateClassObject(NChartClassName::CurveData, &cookie))
        return static_cast<CChartCurveData*>(made);
    return new CChartCurveData;
}

CChartCurveStyle* CChartCurve::CreateStyle()
{
    // The factory must return a pointer that was a CChartCurveStyle pointer before it became void.
    // The class has two bases, and the cast back adjusts no offset.
    if (void* made = CreateClassObject(NChartClassName::CurveStyle, nullptr))
        return static_cast<CChartCurveStyle*>(made);
    return new CChartCurveStyle;
}

int CChartCurve::OnInitialUpdate()
{
    // A style set earlier is kept. Without any style Draw paints nothing, so this or SetStyle has
    // to run before the first drawing.
    if (m_pStyle == nullptr)
        SetStyle(CreateStyle());
    return 1;
}

void CChartCurve::ResetContent()
{
    ChartAttachPart(m_pXData, static_cast<CChartCurveData*>(nullptr), this);
    ChartAttachPart(m_pYData, static_cast<CChartCurveData*>(nullptr), this);
    // The style object stays attached and only its values go back to the defaults.
    if (m_pStyle != nullptr)
        m_pStyle->SetDefault();
    m_fXStart = 0.0F;
    m_fXEnd = 1.0F;
    // A step of 0 marks a uniform scale that is not set up yet; UpdateLineData makes no points for
    // it.
    m_fXStep = 0.0F;
}

void CChartCurve::SetStyle(CChartCurveStyle* style)
{
    ChartAttachPart(m_pStyle, style, this);
}

void CChartCurve::SetYData(CChartCurveData* data)
{
    ChartAttachPart(m_pYData, data, this);
    // The role tells the data which axis it serves. Only Y data limits its range to the shared X
    // window, and average data uses the role to choose which arrays to average.
    if (data != nullptr)
        data->SetRole(CChartCurveData::ROLE_Y);
}

void CChartCurve::SetXData(CChartCurveData* data)
{
    // Attaching the same array again changes nothing, neither the mode nor the step. This also
    // covers null while no X data is held, which is why the uniform overload sets the mode itself.
    if (data == m_pXData)
        return;
    ChartAttachPart(m_pXData, static_cast<CChartCurveData*>(nullptr), this);
    // The curve is uniform again as soon as the old array is gone, so a null argument leaves a
    // consistent state at the early return.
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
    m_nXMode = 0;
    // Setting a uniform scale from outside also switches back to the polyline. SetUniformX undoes
    // this for calls that come from the data.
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

void CChartCurve::OnYDataModified(int type, int position, int count)
{
    // With X data the extent comes from the array in UpdateXRange, so there is nothing to shift
    // here.
    if (m_nXMode != 0)
        return;
    // With 0 to 10, step 0.5 and count 4, type 1 moves the end to 12, and type 2 at position 0
    // moves the start to 2. The step stays as it is.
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
    // A uniform curve already has its extent in m_fXStart and m_fXEnd. With X data the array's
    // range is written to the same two fields, so GetXDataRange serves both modes.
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
    // Only the caller's copies are ordered. The step keeps its sign, and UpdateLineData needs that
    // sign to tell from which end the samples run.
    Order(min, max, 0);
    if (step != nullptr)
        *step = m_fXStep;
    if (span != nullptr)
        *span = *max - *min;
}

int CChartCurve::UpdateDataRange(SDataRange* range)
{
    // X goes first: a Y range limited to the shared X window reads the X values, and for an
    // average curve those are computed during the X update.
    const int x = UpdateXRange();
    const int y = UpdateYRange();
    if (range != nullptr) {
        // If X has no range the caller's X fields stay untouched, while the Y fields are filled in
        // either case. The result is 1 only when both axes have data.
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
    // Pixels per unit: a rectangle 800 wide showing 0 to 200 gives 4.
    update->fXScale = static_cast<float>(rect.right - rect.left) / update->fXSpan;
    update->fYScale = static_cast<float>(rect.bottom - rect.top) / update->fYSpan;
}

int CChartCurve::UpdateData(const RECT& rect, const SDataRange& range)
{
    SUpdateDataRange update;
    update.range = range;
    GetXDataRange(&update.fCurveXMin, &update.fCurveXMax, &update.fXStep, nullptr);
    GetYDataRange(&update.fCurveYMin, &update.fCurveYMax, nullptr);
    // The 0 keeps the extent of the curve filled in just above. UpdateLineData needs it beside the
    // displayed range: one tells where sample 0 lies, the other which samples are in view.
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
    // The name lookup is not const, hence the cast. Without an axis node of the right type both
    // axes count as linear.
    CEventNode* self = const_cast<CChartCurve*>(this);
    auto* axis = dynamic_cast<IChartYAxisHost*>(self->GetNodeByName(NChartNodeName::YAxis));
    if (axis == nullptr)
        return;
    *logX = axis->IsXAxisLogarithmic() != 0;
    *logY = axis->IsYAxisLogarithmic() != 0;
}

int CChartCurve::UpdateLineData(const RECT& rect, const SUpdateDataRange& u)
{
    using namespace NChartCurveImpl;
    // Cleared before any early return, so a curve without usable data leaves no old points for
    // Draw.
    m_points.SetSize(0, 1);
    const float* y = m_pYData != nullptr ? m_pYData->GetData() : nullptr;
    const int count = m_pYData != nullptr ? m_pYData->GetSize() : 0;
    if (y == nullptr || count == 0 || m_fXStep == 0.0F)
        return 1;

    const double step = m_fXStep;
    const double a = std::fabs(step);
    // The 0.9 of a step absorbs rounding in the extent. From 0 to 10 with step 0.5, (10 + 0.45) /
    // 0.5 is 20.9, so n is 21, and a count of 20 then limits last to 19.
    const int n = std::max(CeilIndex(std::floor((static_cast<double>(u.fCurveXMax) - u.fCurveXMin + 0.9 * a) / a)) + 1, 0);
    const int last = std::min(n, count - 1);
    // With a negative step sample 0 has the largest X, and the index grows towards smaller values.
    const double base = step > 0.0 ? u.fCurveXMin : u.fCurveXMax;
    int i0 = 0;
    int i1 = 0;
    if (step > 0.0) {
        // A displayed range of 2 to 4 with base 0 and step 0.5 gives the indexes 4 and 8.
        i0 = CeilIndex((u.range.fXMin - base) / a);
        i1 = CeilIndex((u.range.fXMax - base) / a);
    } else {
        i0 = CeilIndex((u.range.fXMax - base) / step);
        i1 = CeilIndex((u.range.fXMin - base) / step);
    }
    Order(&i0, &i1, 0);
    // One more sample is taken on each side, 3 to 9 in that example, so the line runs on to the
    // edges of the plot. Clamping keeps both indexes inside the array.
    i0 = std::clamp(i0 - 1, 0, std::max(last, 0));
    i1 = std::clamp(i1 < 2000000000 ? i1 + 1 : i1, 0, std::max(last, 0));
    // The two meet when the curve has a single sample or the displayed range lies wholly to one
    // side of it; there is no line to draw then.
    if (i0 == i1)
        return 1;

    bool logX = false;
    bool logY = false;
    GetLogarithmicAxes(&logX, &logY);
    const auto width = static_cast<float>(rect.right - rect.left);
    const auto height = static_cast<float>(rect.bottom - rect.top);
    const SAxisMap xAxis = MakeAxis(static_cast<float>(rect.left), width, u.range.fXMin, u.range.fXMax, logX, static_cast<float>(a));
    // Y is measured up from the bottom, so this axis starts at 0 and the mappings below subtract
    // its result from rect.bottom.
    const SAxisMap yAxis = MakeAxis(0.0F, height, u.range.fYMin, u.range.fYMax, logY, 0.0F);
    const auto bottom = static_cast<float>(rect.bottom);

    if (!xAxis.log && !xAxis.degenerate && !yAxis.log && !yAxis.degenerate) {
        // The common case, without the per-sample tests of the general mapping.
        const float x0 = xAxis.origin;
        const float xStart = xAxis.start;
        const float xScale = xAxis.scale;
        const float y0 = yAxis.origin;
        const float yStart = yAxis.start;
        const float yScale = yAxis.scale;
        // The run search needs columns that follow the sample index, which the linear X mapping
        // guarantees. The lambdas must compute exactly what SAxisMap::Map does for a linear axis.
        ThinLinearToColumns(
            m_points, y, i0, i1, base, step, [=](float v) { return x0 + (v - xStart) * xScale; },
            [=](float v) { return bottom - (y0 + (v - yStart) * yScale); });
    } else {
        ThinToColumns(
            m_points, y, i0, i1, base, step, [&](float v) { return xAxis.Map(v); },
            [&](float v) { return yAxis.degenerate ? bottom - yAxis.middle : bottom - yAxis.Map(v); });
    }
    return 1;
}

int CChartCurve::UpdateXYData(const RECT& rect, const SUpdateDataRange& u)
{
    using namespace NChartCurveImpl;
    m_points.SetSize(0, 1);
    const float* y = m_pYData != nullptr ? m_pYData->GetData() : nullptr;
    const float* x = m_pXData != nullptr ? m_pXData->GetData() : nullptr;
    if (y == nullptr || x == nullptr)
        return 1;
    // Only samples that have both coordinates count, so the longer array's tail is ignored.
    const int n = std::min(m_pYData->GetSize(), m_pXData->GetSize());
    m_points.Reserve(2 * n);

    bool logX = false;
    bool logY = false;
    GetLogarithmicAxes(&logX, &logY);
    const auto width = static_cast<float>(rect.right - rect.left);
    const auto height = static_cast<float>(rect.bottom - rect.top);
    const SAxisMap xAxis = MakeAxis(static_cast<float>(rect.left), width, u.range.fXMin, u.range.fXMax, logX, std::fabs(u.fXStep));
    SAxisMap yAxis = MakeAxis(0.0F, height, u.range.fYMin, u.range.fYMax, logY, 0.0F);
    // On a logarithmic Y axis a value of 0 uses the logarithm 0 here, whereas UpdateLineData keeps
    // it at the start of the range.
    yAxis.zeroLog = 0.0F;
    const auto bottom = static_cast<float>(rect.bottom);

    float keptPx = 0.0F;
    float keptX = 0.0F;
    bool any = false;
    for (int k = 0; k < n; ++k) {
        const float px = xAxis.Map(x[k]);
        const float py = yAxis.degenerate ? bottom - yAxis.middle : bottom - yAxis.Map(y[k]);
        // A sample is dropped when it maps to the same float pixel as the last kept one but has
        // another X. Samples with equal X all stay, so x = 1 with y = 2 and y = 5 still draws a
        // vertical stroke. Pixels 10.2 and 10.6 count as different.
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
            // DrawMarker takes integer points, so the coordinates are truncated as the thinning
            // does.
            for (int i = 0; i < count; ++i)
                m_pStyle->DrawMarker(dc, CTPoint(CTTruncToInt(m_points.GetAt(i).X), CTTruncToInt(m_points.GetAt(i).Y)));
        }
    } else if (auto* chart = dynamic_cast<IChartPlotHost*>(GetNodeByName(NChartNodeName::GraphChart))) {
        const LONG plotBottom = chart->GetCurveRect().bottom;
        // Each bar spans from the previous point to this one and takes its height from this one,
        // so the first point only supplies a left edge.
        for (int i = 1; i < count; ++i) {
            const int x0 = CTTruncToInt(m_points.GetAt(i - 1).X);
            const int x1 = CTTruncToInt(m_points.GetAt(i).X);
            const int top = CTTruncToInt(m_points.GetAt(i).Y);
            // QRect made from two corners includes both, hence the - 1. X from 10 to 14 with top
            // 50 and bottom 100 fills columns 10 to 13 and rows 50 to 99. Two points in one column
            // give an empty rectangle, and min and max allow a value below the plot bottom.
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
    // The fallback must be the averaging class, since its ProcessData is what fills the values.
    return new CChartAverageCurveData;
}

void CChartAverageCurve::Draw(CTGraphics& dc, const RECT& rect)
{
    // The overridden GetVisible also asks for a non-empty selection, so an average of nothing is
    // not drawn.
    if (GetVisible() == 0)
        return;
    CChartCurve::Draw(dc, rect);
}
