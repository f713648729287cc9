/*
 * Fetches curve values from the host, thins them to a drawable point list, derives X and Y extents
 * and paints the result with QPainter. A data change marks the curve and its ancestors, and the
 * range updates use these marks to decide what to rebuild. The Y update is also what fills the
 * point list, so it has to run for the current X range before Draw can show anything. Draw caches
 * window pixels in turn. A group merges the extents of its curves and updates the average curve
 * last, because that one is computed from the others' points.
 */
#include "kurvix/engine/ChartCurve.h"

#include "kurvix/engine/ChartAxis.h"
#include "kurvix/engine/ChartDraw.h"
#include "kurvix/engine/ChartPane.h"
#include "kurvix/engine/Kurvix.h"

#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace CHART_ENGINE_NAMESPACE {

namespace {

// An index range [first, last) of evenly spaced values, clamped before any conversion to int.
int ClampedIndex(double quotient, int n)
{
    // NaN has to be caught first, since std::clamp would pass it through and converting it to int
    // is undefined. The limits leave one index of slack on both sides: for n = 10 a quotient of
    // 1e12 becomes 11 and -500 becomes -1.
    if (std::isnan(quotient))
        return 0;
    return int(std::clamp(quotient, -1.0, double(n) + 1.0));
}

// Starts the extent at the first value and widens it afterwards, carrying step over untouched.
// absMin holds the smallest magnitude above zero, and 0 means that none was seen yet: for the
// values 0, -3, 2 it goes 0, 3, 2, while min ends at -3 and absMax at 3.
void ExtendExtent(SDataRange& extent, double y, bool& any)
{
    const double magnitude = std::fabs(y);
    if (!any) {
        extent = SDataRange{y, y, magnitude > 0 ? magnitude : 0.0, magnitude, extent.step};
        any = true;
        return;
    }
    extent.min = std::min(extent.min, y);
    extent.max = std::max(extent.max, y);
    extent.absMax = std::max(extent.absMax, magnitude);
    if (magnitude > 0 && (extent.absMin <= 0 || magnitude < extent.absMin))
        extent.absMin = magnitude;
}

Qt::PenStyle ToPenStyle(int style)
{
    switch (style) {
    case 1: return Qt::DashLine;
    case 2: return Qt::DotLine;
    case 3: return Qt::DashDotLine;
    case 4: return Qt::DashDotDotLine;
    case PEN_STYLE_NULL: return Qt::NoPen;
    // Style numbers without a case of their own draw as a solid line.
    default: return Qt::SolidLine;
    }
}

}  // namespace

// ---- CChartCurveData ----

const wchar_t* const CChartCurveData::s_className = L"CChartCurveData";

// Marks each curve, group, axis, pane and graph above this data, not just the nearest one, because
// the levels keep modified flags of their own and could otherwise go on using extents of the old
// values. Data without a parent marks only itself.
void CChartCurveData::SetDataModified()
{
    m_bModified = 1;
    // Either array moves both extents: evenly spaced values end one step after the last Y value,
    // X/Y pairs count as far as the shorter array, and new X values move the points.
    for (CChartClassBase* node = GetParent(); node; node = node->GetParent()) {
        if (auto* curve = dynamic_cast<CChartCurve*>(node)) {
            curve->SetXDataModified();
            curve->SetYDataModified();
        } else if (auto* group = dynamic_cast<CChartCurveGroup*>(node)) {
            group->SetXDataModified();
            group->SetYDataModified();
        } else if (auto* axis = dynamic_cast<CChartYAxis*>(node)) {
            axis->SetXDataModified();
            axis->SetYDataModified();
        } else if (auto* pane = dynamic_cast<CChartPane*>(node)) {
            pane->SetXDataModified();
            pane->SetYDataModified();
        } else if (auto* graph = dynamic_cast<CKurvix*>(node)) {
            graph->SetXDataModified();
        }
    }
}

int CChartCurveData::UpdateData()
{
    m_bModified = 0;
    return 1;
}

// Asks the host for count values from start within a block, addressed by the curve's place in the
// chart. Without a host or a curve as parent it returns 0 silently; a host that refuses or leaves
// the pointer null is reported. After a return of 1 the caller owes a ReleaseData for the same
// block.
int CChartCurveData::GetData(double*& data, int start, int count, int block)
{
    IChartInterface* host = FindChartInterface(this);
    const auto* curve = dynamic_cast<const CChartCurve*>(GetParent());
    if (!host || !curve)
        return 0;
    const SIndecise id = curve->GetIndecise();
    // Cleared so that a host which returns success without setting the pointer is still treated as
    // a failure.
    data = nullptr;
    const int ok = host->GetData(data, start, count, id.paneId, id.secondary, id.groupId, id.curveId, m_nKind, block);
    if (ok && data)
        return 1;
    host->OnError(CHART_ERROR_NO_DATA);
    return 0;
}

// Builds the same address as GetData did, so the curve must keep its place in the tree between the
// two calls.
int CChartCurveData::ReleaseData(int block)
{
    IChartInterface* host = FindChartInterface(this);
    const auto* curve = dynamic_cast<const CChartCurve*>(GetParent());
    if (!host || !curve)
        return 0;
    const SIndecise id = curve->GetIndecise();
    return host->ReleaseData(id.paneId, id.secondary, id.groupId, id.curveId, m_nKind, block);
}

// ---- CChartCurveStyle ----

const wchar_t* const CChartCurveStyle::s_className = L"CChartCurveStyle";

// ---- CChartCurve ----

const wchar_t* const CChartCurve::s_className = L"CChartCurve";

CChartCurve::CChartCurve()
{
    m_points.reserve(DISPLAY_POINTS_RESERVED);
}

CChartCurve::~CChartCurve()
{
    // Each member is cleared before its object is released, so nothing that runs during the
    // release finds a pointer to a dying child. The local copy is needed because ReleaseChild
    // takes a reference to a base class pointer, which a derived pointer cannot bind to.
    for (CChartCurveData** data : {&m_pYData, &m_pXData}) {
        CChartClassBase* node = *data;
        *data = nullptr;
        ReleaseChild(node);
    }
    CChartClassBase* style = m_pStyle;
    m_pStyle = nullptr;
    ReleaseChild(style);
}

CChartCurveData* CChartCurve::CreateCurveData()
{
    return CreateTyped<CChartCurveData>(CChartCurveData::s_className);
}

CChartCurveStyle* CChartCurve::CreateStyle()
{
    return CreateTyped<CChartCurveStyle>(CChartCurveStyle::s_className);
}

// Runs from AddNode, when there is a parent through which CreateTyped can build objects. Data or a
// style set beforehand is kept. If creation fails the member stays null, which the range updates
// and Draw check for.
int CChartCurve::OnInitialUpdate()
{
    if (!m_pYData)
        SetYData(CreateCurveData());
    if (!m_pStyle)
        SetStyle(CreateStyle());
    return 1;
}

void CChartCurve::SetStyle(CChartCurveStyle* style)
{
    // Setting the current style again must do nothing: the release below could delete the very
    // object that is then attached.
    if (style == m_pStyle)
        return;
    CChartClassBase* old = m_pStyle;
    m_pStyle = nullptr;
    ReleaseChild(old);
    m_pStyle = style;
    if (style)
        AddNode(style, this);
    m_bDisplayModified = 1;
}

void CChartCurve::SetYData(CChartCurveData* data)
{
    if (data == m_pYData)
        return;
    CChartClassBase* old = m_pYData;
    m_pYData = nullptr;
    ReleaseChild(old);
    m_pYData = data;
    if (data) {
        // The kind goes to the host with each request, so it is set before AddNode runs the data's
        // initial update.
        data->SetKind(DATA_KIND_Y);
        AddNode(data, this);
    }
    m_bYModified = 1;
}

// Switches the curve to X/Y pairs, or with null back to positions computed from m_x0 and m_dx. Y
// is marked as well, because moving the points changes which of them lie in the visible range.
void CChartCurve::SetXData(CChartCurveData* data)
{
    if (data == m_pXData)
        return;
    CChartClassBase* old = m_pXData;
    m_pXData = nullptr;
    ReleaseChild(old);
    m_pXData = data;
    m_bHasXData = data != nullptr;
    if (data) {
        data->SetKind(DATA_KIND_X);
        AddNode(data, this);
    }
    m_bXModified = 1;
    m_bYModified = 1;
}

void CChartCurve::SetXData(double x0, double dx)
{
    // The X array has to go, because while one is set the points are placed by it and not by x0
    // and dx.
    SetXData(nullptr);
    m_x0 = x0;
    m_dx = dx;
    m_bXModified = 1;
    m_bYModified = 1;
}

// Drops both data objects, so the curve shows nothing until new Y data is set; the style object
// stays and gets its defaults. ResetData, by contrast, keeps the data objects and sets their size
// to 0.
void CChartCurve::ResetContent()
{
    SetYData(nullptr);
    SetXData(nullptr);
    if (m_pStyle)
        CChartCurveStyle::SetDefault(m_pStyle->GetStyle());
    m_x0 = 0.0;
    m_dx = 1.0;
    ResetDisplayData();
}

void CChartCurve::ResetData()
{
    m_points.clear();
    if (m_pYData)
        m_pYData->SetSize(0);
    if (m_pXData)
        m_pXData->SetSize(0);
    m_x0 = 0.0;
    m_dx = 1.0;
    m_bXModified = m_bYModified = m_bDisplayModified = 1;
}

void CChartCurve::ResetDisplayData()
{
    m_points.clear();
    m_pixels.clear();
    m_bDisplayModified = 1;
    m_bYModified = 1;
}

// The end lies one step past the last value: x0 = 2, dx = 0.5 and 4 values give 4.0, although the
// last value sits at 3.5.
double CChartCurve::GetDataEnd() const
{
    if (!m_pYData)
        return 1.0;
    return m_x0 + m_pYData->GetSize() * m_dx;
}

// A logarithmic scale needs a bottom above zero, so 1.0 is returned when the extent holds no
// non-zero value.
double CChartCurve::GetLogarthmicSmallValue() const
{
    return m_yExtent.absMin > 0 ? m_yExtent.absMin : 1.0;
}

// Gathers the ids on the way up and stops at the pane. Levels that are missing, as for a detached
// curve, keep the defaults of SIndecise.
SIndecise CChartCurve::GetIndecise() const
{
    SIndecise id;
    id.curveId = m_nCurveId;
    for (const CChartClassBase* node = GetParent(); node; node = node->GetParent()) {
        if (const auto* group = dynamic_cast<const CChartCurveGroup*>(node))
            id.groupId = group->GetGroupID();
        else if (const auto* axis = dynamic_cast<const CChartYAxis*>(node))
            id.secondary = axis->GetAxisType() == CHART_AXIS_Y2 ? 1 : 0;
        else if (const auto* pane = dynamic_cast<const CChartPane*>(node)) {
            id.paneId = pane->GetPaneID();
            break;
        }
    }
    return id;
}

// Covers the whole curve and not only its visible part. When the X values cannot be read or none
// is finite it returns 0 with the modified flag still set, so the next call tries again; otherwise
// the extent is kept until the flag is set anew.
int CChartCurve::UpdateXAutoRange(SDataRange* out)
{
    if (!m_bVisible || !m_pYData)
        return 0;
    if (m_bXModified) {
        if (m_bHasXData && m_pXData) {
            const int count = std::min(m_pXData->GetSize(), m_pYData->GetSize());
            double* values = nullptr;
            if (count <= 0 || !m_pXData->GetData(values, 0, count, 0))
                return 0;
            SDataRange extent;
            bool any = false;
            for (int i = 0; i < count; ++i)
                if (std::isfinite(values[i]))
                    ExtendExtent(extent, values[i], any);
            m_pXData->ReleaseData(0);
            if (!any)
                return 0;
            // The mean spacing of the pairs: 5 pairs from 0 to 10 give 2.5. The max keeps a single
            // pair from dividing by zero.
            extent.step = (extent.max - extent.min) / std::max(1, count - 1);
            m_xExtent = extent;
        } else {
            // A negative dx puts the end to the left of the start, hence the min and max. With x0
            // = 0, dx = 0.5 and 4 values the extent is 0 to 2, and absMin, 0 at first, is raised
            // to 0.5 below.
            const double end = GetDataEnd();
            m_xExtent.min = std::min(m_x0, end);
            m_xExtent.max = std::max(m_x0, end);
            m_xExtent.absMax = std::max(std::fabs(m_x0), std::fabs(end));
            m_xExtent.absMin = std::min(std::fabs(m_x0), std::fabs(end));
            m_xExtent.step = m_dx;
        }
        if (m_xExtent.absMin == 0.0)
            m_xExtent.absMin = std::fabs(m_dx);
        m_bXModified = 0;
    }
    if (out)
        *out = m_xExtent;
    return 1;
}

int CChartCurve::UpdateXMinMaxRange(SDataRange* out)
{
    return UpdateXAutoRange(out);
}

// Resamples when the data is marked or the X range differs from the last one, else answers from
// the stored extent. It returns 0 when no finite value lies inside the range, even though points
// may have been stored for drawing.
int CChartCurve::UpdateYAutoRange(const SRange& xRange, SDataRange* out)
{
    if (!m_bVisible)
        return 0;
    if (m_bYModified || xRange.min != m_resampledRange.min || xRange.max != m_resampledRange.max) {
        SDataRange extent;
        ResampleData(xRange, &extent);
        m_yExtent = extent;
        m_bYModified = 0;
        if (m_pYData)
            m_pYData->UpdateData();
    }
    if (!m_bYExtentValid)
        return 0;
    if (out)
        *out = m_yExtent;
    return 1;
}

void CChartCurve::ResampleData(const SRange& xRange, SDataRange* out)
{
    // The resampling needs min <= max, but the range is remembered as it was passed, because
    // UpdateYAutoRange compares it with the caller's unsorted one.
    const SRange ordered{std::min(xRange.min, xRange.max), std::max(xRange.min, xRange.max)};
    if (m_bHasXData && m_pXData)
        ResampleXYData(ordered, out);
    else
        ResampleLineData(ordered, out);
    m_resampledRange = xRange;
    m_bDisplayModified = 1;
}

// Lets a point count towards the Y extent only when its x lies within the range, both ends
// included. Neighbours outside are stored for drawing but must not stretch the Y axis.
void CChartCurve::StorePoint(const PointF& pt, const SRange& visible, SDataRange& extent, bool& any) const
{
    if (pt.x >= visible.min && pt.x <= visible.max && std::isfinite(pt.y))
        ExtendExtent(extent, pt.y, any);
}

void CChartCurve::ResampleLineData(const SRange& xRange, SDataRange* out)
{
    m_points.clear();
    m_bYExtentValid = 0;
    const int n = m_pYData ? m_pYData->GetSize() : 0;
    const double dx = m_dx;
    // No step gives no positions at all.
    if (n <= 0 || dx == 0.0 || !std::isfinite(dx) || !std::isfinite(m_x0))
        return;
    int first = 0;
    int last = 0;
    // Finds the indices inside the range, last being exclusive: x0 = 0, dx = 1 and a range of 2.5
    // to 5.5 give 3 and 6. With a falling dx the range's maximum is met first, so the two ends
    // swap and the step is negated to keep the quotients rising.
    if (dx > 0) {
        first = ClampedIndex(std::ceil((xRange.min - m_x0) / dx), n);
        last = ClampedIndex(std::ceil((xRange.max - m_x0) / dx), n);
    } else {
        first = ClampedIndex(std::ceil((m_x0 - xRange.max) / -dx), n);
        last = ClampedIndex(std::ceil((m_x0 - xRange.min) / -dx), n);
    }
    // One more value on each side lets the line run on to the edges: 3 and 6 become 2 and 7, so
    // indices 2 to 6 are read. A range well clear of the data ends with first equal to last and
    // leaves no points.
    first = std::clamp(first - 1, 0, n);
    last = std::clamp(last + 1, 0, n);
    if (first >= last)
        return;
    const double step = std::fabs(dx);
    // Up to RESAMPLE_BINS values a bin is one step wide and values normally stand for themselves.
    // Beyond that it grows with the count: four times as many values make it four steps wide.
    const double binWidth = std::max(step, double(last - first) / RESAMPLE_BINS * step);
    const double tolerance = (m_x0 != 0.0 && std::fabs(m_x0) < step) ? std::fabs(m_x0) : step;
    const int blockSize = std::max(1, m_nBlockSize);

    SDataRange extent;
    bool any = false;
    bool started = false;
    double binX = 0, binFirst = 0, binMin = 0, binMax = 0, lastX = 0, lastY = 0;
    // Takes the values in index order and remembers only the first, smallest and largest of the
    // open bin, so a block can be released as soon as it is read and a bin may span two blocks.
    auto take = [&](int index, double y) {
        const double x = m_x0 + index * dx;
        lastX = x;
        lastY = y;
        if (!started) {
            started = true;
            m_points.push_back(PointF{x, y});
            StorePoint(m_points.back(), xRange, extent, any);
            binX = x;
            binFirst = binMin = binMax = y;
            return;
        }
        if (std::fabs(x - binX) + tolerance < binWidth) {
            binMin = std::min(binMin, y);
            binMax = std::max(binMax, y);
            return;
        }
        // Closing a bin keeps its extremes, so narrow spikes survive the thinning. A bin with
        // first 2, maximum 5 and minimum 1, followed by y = 3, adds 5, 1 and 3, all at the new x.
        // An extreme equal to the bin's first value is left out.
        const bool flat = binMin == binMax;
        if (binMax != binFirst)
            m_points.push_back(PointF{x, binMax});
        if (binMin != binFirst)
            m_points.push_back(PointF{x, binMin});
        if (y != binFirst || flat)
            m_points.push_back(PointF{x, y});
        StorePoint(PointF{x, binMax}, xRange, extent, any);
        StorePoint(PointF{x, binMin}, xRange, extent, any);
        StorePoint(PointF{x, y}, xRange, extent, any);
        binX = x;
        binFirst = binMin = binMax = y;
    };
    auto pull = [&](int block, int start, int count, int base) {
        double* values = nullptr;
        if (!m_pYData->GetData(values, start, count, block))
            return false;   // a failed block ends the pull; it has nothing to release
        // The pointer addresses the start of the block and not the first requested value, hence
        // the index start + i.
        for (int i = 0; i < count; ++i)
            take(base + start + i, values[start + i]);
        m_pYData->ReleaseData(block);
        return true;
    };
    if (blockSize == 1) {
        pull(0, first, last - first, 0);
    } else {
        // Indices are passed relative to their block. For blocks of 100 with first = 250 and last
        // = 420, blocks 2, 3 and 4 are asked for 50 to 99, 0 to 99 and 0 to 19. A failed block
        // ends the loop, and the points gathered so far are kept.
        for (int block = first / blockSize; block <= (last - 1) / blockSize; ++block) {
            const int base = block * blockSize;
            const int start = std::max(first, base) - base;
            const int end = std::min(last, base + blockSize) - base;
            if (end > start && !pull(block, start, end - start, base))
                break;
        }
    }
    if (started) {
        // The last bin closes at the last value.
        if (binMax != binFirst)
            m_points.push_back(PointF{lastX, binMax});
        if (binMin != binFirst)
            m_points.push_back(PointF{lastX, binMin});
        // The line has to end on the last value, unless one of the extremes just added already put
        // it there.
        if (m_points.back().x != lastX || m_points.back().y != lastY)
            m_points.push_back(PointF{lastX, lastY});
        StorePoint(PointF{lastX, binMax}, xRange, extent, any);
        StorePoint(PointF{lastX, binMin}, xRange, extent, any);
    }
    m_bYExtentValid = any;
    if (out && any)
        *out = extent;
}

// Keeps each pair, unthinned and in the order given; the range only decides which points count
// towards the extent.
void CChartCurve::ResampleXYData(const SRange& xRange, SDataRange* out)
{
    m_points.clear();
    m_bYExtentValid = 0;
    if (!m_pXData || !m_pYData)
        return;
    const int count = std::min(m_pXData->GetSize(), m_pYData->GetSize());
    if (count <= 0)
        return;
    double* xs = nullptr;
    if (!m_pXData->GetData(xs, 0, count, 0))
        return;
    double* ys = nullptr;
    // When the Y values fail, the X values already obtained still have to be given back.
    if (!m_pYData->GetData(ys, 0, count, 0)) {
        m_pXData->ReleaseData(0);
        return;
    }
    SDataRange extent;
    bool any = false;
    for (int i = 0; i < count; ++i) {
        m_points.push_back(PointF{xs[i], ys[i]});
        // The points on the range's ends are shown too: the automatic range ends on them.
        StorePoint(m_points.back(), xRange, extent, any);
    }
    m_pYData->ReleaseData(0);
    m_pXData->ReleaseData(0);
    m_bYExtentValid = any;
    if (out && any)
        *out = extent;
}

// Takes the first stored point at or beyond x without interpolating: with points at 1, 2 and 4, x
// = 2.5 yields the y at 4. When it returns 0, y is left untouched.
int CChartCurve::GetYDrawPoint(double x, double& y) const
{
    for (const PointF& pt : m_points)
        if (pt.x >= x) {
            y = pt.y;
            return 1;
        }
    return 0;
}

void CChartCurve::Draw(HDC* dc, const RECT* rect, const SRange* xRange, int xLog, const SRange* yRange, int yLog)
{
    if (!dc || !rect || !xRange || !yRange || !m_bVisible || m_points.empty() || !m_pStyle)
        return;
    const SCurveStyle& style = m_pStyle->GetStyle();
    if (style.penStyle == PEN_STYLE_NULL || style.drawMode == DRAW_MODE_HIDDEN)
        return;
    // The pixels are reused as long as the points, rectangle, scales and ranges stay the same. The
    // style is not compared, because pen and marker settings are read anew for each drawing.
    const bool same = !m_bDisplayModified && m_bLastXLog == xLog && m_bLastYLog == yLog &&
                      m_rcLast.left == rect->left && m_rcLast.top == rect->top && m_rcLast.right == rect->right &&
                      m_rcLast.bottom == rect->bottom && m_lastDrawX.min == xRange->min &&
                      m_lastDrawX.max == xRange->max && m_lastDrawY.min == yRange->min &&
                      m_lastDrawY.max == yRange->max;
    if (!same) {
        m_pixels.clear();
        bool open = false;
        POINT column{};
        LONG low = 0, high = 0;
        // Repeated pixels are dropped, so a column that holds one value costs one pixel although
        // closing it pushes three.
        auto pushPixel = [this](POINT pt) {
            if (m_pixels.empty() || m_pixels.back().x != pt.x || m_pixels.back().y != pt.y)
                m_pixels.push_back(pt);
        };
        // Reduces a column to its vertical span, however many points fall into it. Y pixels 10,
        // 40, 5 and 20 in one column give 10 on opening and then 5, 40 and 20. Ending on the last
        // value makes the join to the next column start where the curve left this one.
        auto close = [&] {
            pushPixel(POINT{column.x, low});
            pushPixel(POINT{column.x, high});
            pushPixel(column);
        };
        for (const PointF& value : m_points) {
            PointF pt = value;
            _ValueToWindow(pt, *rect, *xRange, xLog, *yRange, yLog);
            if (m_bCenterLine)
                pt.y = (rect->top + rect->bottom) / 2.0;
            // A value without a finite position is skipped but does not break the line, so its
            // neighbours are joined directly.
            if (!std::isfinite(pt.x) || !std::isfinite(pt.y))
                continue;
            POINT px{LONG(std::clamp(std::lround(pt.x), -1000000L, 1000000L)),
                     LONG(std::clamp(std::lround(pt.y), -1000000L, 1000000L))};
            // The range's end rounds onto the exclusive right edge: it belongs to the last column.
            if (px.x == rect->right && rect->right > rect->left)
                px.x = rect->right - 1;
            if (open && px.x == column.x) {
                low = std::min(low, px.y);
                high = std::max(high, px.y);
                column = px;
                continue;
            }
            if (open)
                close();
            pushPixel(px);
            column = px;
            low = high = px.y;
            open = true;
        }
        if (open)
            close();
        m_rcLast = *rect;
        m_bLastXLog = xLog;
        m_bLastYLog = yLog;
        m_lastDrawX = *xRange;
        m_lastDrawY = *yRange;
        m_bDisplayModified = 0;
    }
    dc->save();
    QPen pen(ToQColor(style.lineColor), std::max(1.0f, style.lineWidth), ToPenStyle(style.penStyle), Qt::FlatCap,
             Qt::MiterJoin);
    dc->setPen(pen);
    // Markers go on the reduced pixels, so a crowded column shows them at its first, extreme and
    // last values and not at each data point.
    if (style.drawMode == DRAW_MODE_MARKERS) {
        for (const POINT& pt : m_pixels)
            DrawMarker(*dc, pt, style);
    } else if (m_pixels.size() == 1) {
        // A polyline needs two points to show anything, so a lone pixel is drawn as a point.
        dc->drawPoint(m_pixels.front().x, m_pixels.front().y);
    } else {
        QPolygon polygon(int(m_pixels.size()));
        for (size_t i = 0; i < m_pixels.size(); ++i)
            polygon.setPoint(int(i), m_pixels[i].x, m_pixels[i].y);
        dc->drawPolyline(polygon);
    }
    dc->restore();
}

void CChartCurve::DrawMarker(HDC& dc, const POINT& pt, const SCurveStyle& style)
{
    if (style.markerShape == 0)
        return;
    // The size is cut to whole pixels and used as half the extent of the shape: 4.8 becomes 4, for
    // a shape 8 pixels across. Shape numbers without a case draw nothing.
    const int a = int(style.markerSize);
    const int x = pt.x;
    const int y = pt.y;
    dc.save();
    dc.setPen(QPen(ToQColor(style.markerOutlineColor), 2, Qt::SolidLine));
    dc.setBrush(ToQColor(style.markerFillColor));
    switch (style.markerShape) {
    case 1: {
        const QPoint triangle[] = {{x, y - a}, {x - a, y + a}, {x + a, y + a}};
        dc.drawPolygon(triangle, 3);
        break;
    }
    case 2: {
        const QPoint diamond[] = {{x, y - a}, {x + a, y}, {x, y + a}, {x - a, y}};
        dc.drawPolygon(diamond, 4);
        break;
    }
    case 3: dc.drawEllipse(QRect(x - a, y - a, 2 * a, 2 * a)); break;
    case 4: dc.drawRect(QRect(x - a, y - a, 2 * a, 2 * a)); break;
    case 5:
        dc.drawLine(x - a, y - a, x + a, y + a);
        dc.drawLine(x - a, y + a, x + a, y - a);
        break;
    default: break;
    }
    dc.restore();
}

// ---- CChartCurveGroup ----

const wchar_t* const CChartCurveGroup::s_className = L"CChartCurveGroup";

CChartCurveGroup::CChartCurveGroup() : m_curves(&CChartCurve::SetCurveID, &CChartCurve::GetCurveID) {}

CChartCurveGroup::~CChartCurveGroup()
{
    // The curves go while the average curve still exists, since DeleteCurve takes each id off its
    // list.
    DeleteAllCurve();
    SetAverageCurve(nullptr);
}

CChartCurve* CChartCurveGroup::CreateCurve()
{
    return CreateTyped<CChartCurve>(CChartCurve::s_className);
}

CChartAverageCurve* CChartCurveGroup::CreateAverageCurve()
{
    return CreateTyped<CChartAverageCurve>(CChartAverageCurve::s_className);
}

int CChartCurveGroup::OnInitialUpdate()
{
    if (!m_pAverage)
        SetAverageCurve(CreateAverageCurve());
    return 1;
}

int CChartCurveGroup::AddCurve(CChartCurve* curve)
{
    return InsertCurveAt(-1, curve);
}

int CChartCurveGroup::InsertCurveAt(int index, CChartCurve* curve)
{
    if (!curve)
        return -1;
    const int id = m_curves.Insert(index, curve);
    AddNode(curve, this);
    m_bXModified = m_bYModified = 1;
    return id;
}

CChartCurve* CChartCurveGroup::GetCurve(int id) const
{
    return m_curves.Find(id);
}

CChartCurve* CChartCurveGroup::GetCurveAt(int index) const
{
    return m_curves.At(index);
}

// Id -1 belongs to the average curve, which gets it in SetAverageCurve. The result is null when
// there is no average curve.
CChartCurve* CChartCurveGroup::GetCurveEx(int id) const
{
    if (id == -1)
        return m_pAverage;
    return GetCurve(id);
}

// The average curve counts as one more entry behind the others: with 3 curves, indices 0 to 2 are
// curves and 3 is the average. GetCurveSizeEx gives the matching loop limit, with or without an
// average.
CChartCurve* CChartCurveGroup::GetCurveAtEx(int index) const
{
    if (index == m_curves.Size())
        return m_pAverage;
    return GetCurveAt(index);
}

int CChartCurveGroup::GetCurveSizeEx() const
{
    return m_curves.Size() + (m_pAverage ? 1 : 0);
}

int CChartCurveGroup::DeleteCurve(int id)
{
    return DeleteCurve(GetCurve(id));
}

int CChartCurveGroup::DeleteCurve(CChartCurve* curve)
{
    if (!m_curves.Remove(curve))
        return 0;
    // This has to come before RemoveNode, which may delete the curve whose id is read here.
    if (m_pAverage)
        std::erase(m_pAverage->GetAvgCurveIndexArray(), curve->GetCurveID());
    RemoveNode(curve);
    m_bXModified = m_bYModified = 1;
    return 1;
}

void CChartCurveGroup::DeleteAllCurve()
{
    while (!m_curves.Empty())
        DeleteCurve(m_curves.Back());
}

void CChartCurveGroup::SetAverageCurve(CChartAverageCurve* curve)
{
    if (curve == m_pAverage)
        return;
    CChartClassBase* old = m_pAverage;
    m_pAverage = nullptr;
    ReleaseChild(old);
    m_pAverage = curve;
    if (curve) {
        curve->SetCurveID(-1);
        AddNode(curve, this);
    }
}

void CChartCurveGroup::UpdateYDataModified()
{
    m_bYModified = 1;
    for (CChartCurve* curve : m_curves)
        curve->SetYDataModified();
    if (m_pAverage)
        m_pAverage->SetYDataModified();
}

// Merges the extents of the curves that report one and passes over the rest, so an invisible or
// empty curve cannot distort the range. The first one replaces the stored extent, because merging
// into it would carry over values of an earlier call.
int CChartCurveGroup::UpdateXAutoRange(SDataRange* out)
{
    int reported = 0;
    for (CChartCurve* curve : m_curves) {
        SDataRange range;
        if (!curve->UpdateXAutoRange(&range))
            continue;
        if (!reported)
            m_xExtent = range;
        else
            _UnionDataRange(m_xExtent, range);
        reported = 1;
    }
    m_bXModified = 0;
    if (reported && out)
        *out = m_xExtent;
    return reported;
}

int CChartCurveGroup::UpdateYAutoRange(const SRange& xRange, SDataRange* out)
{
    int reported = 0;
    for (CChartCurve* curve : m_curves) {
        SDataRange range;
        if (!curve->UpdateYAutoRange(xRange, &range))
            continue;
        if (!reported)
            m_yExtent = range;
        else
            _UnionDataRange(m_yExtent, range);
        reported = 1;
    }
    // The average comes after the loop because it is computed from the curves' point lists, which
    // their own updates have to bring to this X range first.
    if (m_pAverage && m_pAverage->IsShown()) {
        SDataRange range;
        if (m_pAverage->UpdateYAutoRange(xRange, &range)) {
            if (!reported)
                m_yExtent = range;
            else
                _UnionDataRange(m_yExtent, range);
            reported = 1;
        }
    }
    m_bYModified = 0;
    if (reported && out)
        *out = m_yExtent;
    return reported;
}

void CChartCurveGroup::Draw(HDC* dc, const RECT& rect, const SRange& xRange, int xLog, const SRange& yRange, int yLog)
{
    for (CChartCurve* curve : m_curves)
        curve->Draw(dc, &rect, &xRange, xLog, &yRange, yLog);
    if (m_pAverage && m_pAverage->IsShown())
        m_pAverage->Draw(dc, &rect, &xRange, xLog, &yRange, yLog);
}

// ---- CChartAverageCurve ----

const wchar_t* const CChartAverageCurve::s_className = L"CChartAverageCurve";

int CChartAverageCurve::OnInitialUpdate()
{
    // The base call creates a missing style, so it has to run before the colour is set. A style
    // assigned beforehand turns red as well.
    CChartCurve::OnInitialUpdate();
    if (m_pStyle)
        m_pStyle->GetStyle().lineColor = RGB(255, 0, 0);
    return 1;
}

int CChartAverageCurve::UpdateXAutoRange(SDataRange* /*out*/)
{
    return 0;   // its X follows the averaged curves
}

// Averages anew on each call without looking at the modified flags, and marks the display so that
// Draw rebuilds its pixels.
int CChartAverageCurve::UpdateYAutoRange(const SRange& xRange, SDataRange* out)
{
    if (!IsShown())
        return 0;
    SDataRange extent;
    m_bYExtentValid = 0;
    AvergeData(xRange, &extent);
    m_bDisplayModified = 1;
    if (!m_bYExtentValid)
        return 0;
    m_yExtent = extent;
    if (out)
        *out = extent;
    return 1;
}

void CChartAverageCurve::AvergeData(const SRange& xRange, SDataRange* out)
{
    m_points.clear();
    m_collected.clear();
    const auto* group = dynamic_cast<const CChartCurveGroup*>(GetParent());
    if (!group)
        return;
    // Ids without a curve and curves without points are passed over. Each collected list gets its
    // own cursor, starting at 0, for the search by X value.
    for (int id : m_ids)
        if (const CChartCurve* curve = group->GetCurve(id); curve && !curve->GetData().empty())
            m_collected.push_back(SCollected{&curve->GetData(), 0});
    if (!m_collected.empty()) {
        if (group->GetDiscreateGraph())
            AverageDiscreateData(xRange, out);
        else
            AverageLineData(xRange, out);
    }
    // The collected lists belong to the curves; none is kept past this averaging.
    m_collected.clear();
}

void CChartAverageCurve::AverageLineData(const SRange& xRange, SDataRange* out)
{
    const double lo = std::min(xRange.min, xRange.max);
    const double hi = std::max(xRange.min, xRange.max);
    double step = 0.0;
    if (const auto* group = dynamic_cast<const CChartCurveGroup*>(GetParent()))
        for (int id : m_ids)
            if (const CChartCurve* curve = group->GetCurve(id))
                step = std::max(step, std::fabs(curve->GetDx()));
    // A window is at least as wide as the largest step of the averaged curves. Narrower ones would
    // fall between the values of a coarse curve, and the average would jump as that curve dropped
    // in and out.
    const double d = std::max((hi - lo) / RESAMPLE_BINS, step);
    if (!(d > 0) || !std::isfinite(d))
        return;
    SDataRange extent;
    bool any = false;
    // Starting one window early and ending one late carries the line past both edges of the range.
    for (double x = lo - d; x <= hi + d && m_points.size() < size_t(4 * RESAMPLE_BINS + 16); x += d) {
        double sum = 0.0;
        int reported = 0;
        for (SCollected& c : m_collected) {
            double first = 0, min = 0, max = 0, last = 0;
            if (_GetYValuesOnXValue(*c.points, c.cursor, x, x + d, first, min, max, last)) {
                // First, minimum, maximum and last weigh the same, however many points the window
                // holds: 2, 5, 1, 3 give (2 + 1 + 5 + 3) / 4 = 2.75.
                sum += (first + min + max + last) / 4.0;
                ++reported;
            }
        }
        if (reported) {
            // Divides by the curves that had points in this window, so a curve that ends early
            // does not pull the average towards zero.
            m_points.push_back(PointF{x, sum / reported});
            StorePoint(m_points.back(), SRange{lo, hi}, extent, any);
        }
    }
    m_bYExtentValid = any;
    if (out && any)
        *out = extent;
}

void CChartAverageCurve::AverageDiscreateData(const SRange& xRange, SDataRange* out)
{
    // Discrete curves are averaged point by point: the i-th points of all collected curves, as
    // far as the shortest one goes.
    size_t count = m_collected.empty() ? 0 : SIZE_MAX;
    for (const SCollected& c : m_collected)
        count = std::min(count, c.points ? c.points->size() : 0);
    if (count == 0)
        return;
    const SRange visible{std::min(xRange.min, xRange.max), std::max(xRange.min, xRange.max)};
    SDataRange extent;
    bool any = false;
    for (size_t i = 0; i < count; ++i) {
        double sumX = 0.0;
        double sumY = 0.0;
        for (const SCollected& c : m_collected) {
            sumX += (*c.points)[i].x;
            sumY += (*c.points)[i].y;
        }
        // X is averaged as well as Y: the points (1, 2) and (3, 6) give (2, 4).
        const double n = double(m_collected.size());
        m_points.push_back(PointF{sumX / n, sumY / n});
        StorePoint(m_points.back(), visible, extent, any);
    }
    m_bYExtentValid = any;
    if (out && any)
        *out = extent;
}

// Finds the first, smallest, largest and last y among the points with from <= x < to. The points
// must be in ascending x, equal values allowed. The cursor is left at the start of the window, so
// the next window to the right continues from there. Without a match the outputs keep their old
// values.
bool _GetYValuesOnXValue(const std::vector<PointF>& points, size_t& cursor, double from, double to, double& first,
                         double& min, double& max, double& last)
{
    if (points.empty())
        return false;
    // The previous call may have left the cursor past the end. Stepping back first also covers a
    // window that lies further left than the last one.
    cursor = std::min(cursor, points.size() - 1);
    while (cursor > 0 && points[cursor].x >= from)
        --cursor;
    while (cursor < points.size() && points[cursor].x < from)
        ++cursor;
    bool found = false;
    for (size_t i = cursor; i < points.size() && points[i].x < to; ++i) {
        const double y = points[i].y;
        if (!found) {
            first = min = max = y;
            found = true;
        }
        min = std::min(min, y);
        max = std::max(max, y);
        last = y;
    }
    return found;
}

}  // namespace CHART_ENGINE_NAMESPACE
