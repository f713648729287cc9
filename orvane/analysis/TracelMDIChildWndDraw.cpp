// The XY graph window's drawing: view port, layouts, axes with their ticks and captions, grid and
// curves.

#include <algorithm>
#include <cmath>
#include <exception>

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include "orvane/analysis/TracelMDIChildWnd.h"
#include "orvane/foundation/SysColors.h"
#include "orvane/foundation/UserDialogs.h"
#include "platform/Format.h"
#include "qmvfileformat/LoadString.h"
#include "qmvfileformat/Utility.h"

namespace tracel_draw {

int Width(const RECT& rect) { return rect.right - rect.left; }
int Height(const RECT& rect) { return rect.bottom - rect.top; }
bool IsEmpty(const RECT& rect) { return Width(rect) <= 0 || Height(rect) <= 0; }
QRect ToQRect(const RECT& rect) { return QRect(rect.left, rect.top, Width(rect), Height(rect)); }

// Spans below this count as zero, so that ComputeTicks never divides by an empty range and
// DrawOscXAxis draws no axis for one.
constexpr double kSmallestSpan = 1e-26;
constexpr int kTickLength = 3;
// Bounds the tick loop of ComputeTicks even when the step is tiny against the range.
constexpr int kMaxTicks = 1000;

// On a logarithmic axis this gives the decade of the value's magnitude: 1000 gives 3 and -100
// gives 2. Zero has no logarithm and is mapped to 0, the same place as 1, which keeps infinities
// out of the span.
double AxisValue(double value, BOOL log)
{
    if (!log)
        return value;
    return value == 0.0 ? 0.0 : std::log10(std::fabs(value));
}

// The ticks of one axis over nPixels: where they lie, their labels and the axis caption.
struct STicks {
    // Runs in parallel with labels: entry i of both describes the same tick. An empty vector means
    // that the axis could not be divided, and the axis functions then draw nothing.
    std::vector<int> pixels;
    std::vector<std::wstring> labels;
    std::wstring caption;
};

// lo and hi are the shown range; start is the pixel of lo and direction +1 (X) or -1 (Y).
STicks ComputeTicks(double dMin, double dMax, BOOL log, int start, int nPixels, int direction, const std::wstring& unit,
                    const std::wstring& title)
{
    STicks ticks;
    ticks.caption = title;
    const double lo = AxisValue(dMin, log);
    const double hi = AxisValue(dMax, log);
    // Stays signed on purpose: with a reversed range (lo 10, hi 0) the pixel formula below still
    // puts 10 at start and 0 at the far end. Where a size is needed, fabs is taken.
    const double span = hi - lo;
    if (!std::isfinite(span) || std::fabs(span) < kSmallestSpan || nPixels <= 0)
        return ticks;
    CUtility utility;
    // A logarithmic axis keeps these defaults, so its ticks fall on whole decades. A range of 50
    // to 2000 runs from about 1.7 to 3.3 and gets ticks at 2 and 3, labelled for 100 and 1000.
    double step = 1.0;
    double scale = 1.0;
    double offset = 0.0;
    std::wstring prefixed;
    if (!log) {
        step = CTracelMDIChildWnd::LinePhysInc(std::fabs(span), nPixels, 30, &scale, unit, prefixed);
        // Written as negated comparisons so that a NaN step or scale is turned away too; the loop
        // and the label division below need both positive.
        if (!(step > 0.0) || !std::isfinite(step) || !(scale > 0.0))
            return ticks;
        // True when the middle of the range lies more than four spans away from zero. The labels
        // then count from an offset on the tick raster, which keeps them short: for 1000 to 1010
        // with a step of 2, 2010 exceeds 80, the offset is 1000 and the labels run 0, 2, 4 up to
        // 10.
        if (std::fabs(lo + hi) > 8.0 * std::fabs(span))
            offset = std::ceil(std::min(lo, hi) / step) * step;
        if (!prefixed.empty()) {
            ticks.caption += (title.empty() ? L"[ " : L" [ ") + prefixed;
            if (offset != 0.0) {
                std::wstring value = utility.PhysUnit(offset, unit, 0, 2);
                while (!value.empty() && value.back() == L' ')
                    value.pop_back();
                ticks.caption += (offset > 0 ? L" + " : L" - ") + value;
            }
            ticks.caption += L" ]";
        }
    }
    // The first multiple of the step inside the range. Using min and max here makes the ticks run
    // upwards in value even when the range is reversed.
    const double first = std::ceil(std::min(lo, hi) / step) * step;
    const double last = std::max(lo, hi);
    for (int k = 0; k < kMaxTicks; ++k) {
        // Multiplied out anew for each tick rather than summed up, so that rounding errors do not
        // pile up along the axis.
        const double t = first + k * step;
        if (t > last + 1e-25 && !(std::fabs(t - last) <= 1e-25))
            break;
        // For a range of 0 to 10 over 500 pixels, the value 4 lies 200 pixels from start: at 300
        // on an X axis that starts at 100, and also at 300 on a Y axis whose bottom is 500,
        // because direction is -1 there.
        const double at = start + direction * (t - lo) * nPixels / span;
        ticks.pixels.push_back(static_cast<int>(std::lround(at)));
        if (log) {
            std::wstring text = utility.PhysUnit(std::pow(10.0, t), unit, -1, 0);
            while (!text.empty() && text.back() == L' ')
                text.pop_back();
            ticks.labels.push_back(text);
        } else {
            const double v = (t - offset) / scale;
            // Values next to zero get a plain 0; a rounding remainder such as -0.0004 would
            // otherwise print as -0.0 or -0.
            if (std::fabs(v) < 0.009)
                ticks.labels.emplace_back(L"0");
            else if (step / scale < 1.0)
                ticks.labels.push_back(platform::Format(L"%.1f", v));
            else
                ticks.labels.push_back(platform::Format(L"%.0f", v));
        }
    }
    return ticks;
}

// Whether any label would touch its neighbour along the axis; extent gives a label's length.
template <class Extent>
bool LabelsOverlap(const STicks& ticks, Extent extent)
{
    std::vector<std::pair<int, int>> spans;
    for (size_t i = 0; i < ticks.pixels.size(); ++i) {
        const int length = extent(ticks.labels[i]);
        spans.emplace_back(ticks.pixels[i] - length / 2, ticks.pixels[i] - length / 2 + length);
    }
    // Y ticks are listed from the bottom up and reversed ranges run backwards, so the spans must
    // be sorted before neighbours can be compared.
    std::sort(spans.begin(), spans.end());
    for (size_t i = 1; i < spans.size(); ++i)
        if (spans[i].first <= spans[i - 1].second)
            return true;
    return false;
}

QString Q(const std::wstring& text) { return QString::fromStdWString(text); }

}  // namespace tracel_draw


// The steps build on each other: the view port comes from the title and fonts, automatic ranges
// are settled next, and only then does a layout assign curve rectangles, draw axes and grid, have
// the window points made and draw the curves over them. A view port left empty by a small rect
// ends the drawing early with 0, not -1.
int CTracelMDIChildWnd::DrawGraphView(QPainter& dc, const RECT& rect)
{
    try {
        dc.fillRect(tracel_draw::ToQRect(rect), QColorFromColorRef(m_crBackground));
        // The tick lists are members that DrawGrid reads, so positions from the last drawing must
        // go before the first frame is drawn.
        m_XTicks.clear();
        m_YTicks.clear();
        m_XTickLabels.clear();
        m_strXCaption.clear();
        // One empty rectangle per curve. The layouts write into this vector by curve index without
        // growing it, and curves that they pass over stay empty and are not drawn.
        m_CurveRects.assign(static_cast<size_t>(GetCurveCount()), RECT{});
        RecalcViewPortRect(dc, rect);
        if (!m_bPlotOnlyCurves && !m_CurveGroup.m_strTitle.empty()) {
            dc.save();
            dc.setFont(m_TitleFont);
            dc.setPen(QColorFromColorRef(m_crText));
            const QFontMetrics metrics(m_TitleFont);
            const QString title = tracel_draw::Q(m_CurveGroup.m_strTitle);
            const int x = m_rcViewPort.left + (tracel_draw::Width(m_rcViewPort) - metrics.horizontalAdvance(title)) / 2;
            dc.drawText(QPoint(x, rect.top + 10 + metrics.ascent()), title);
            dc.restore();
        }
        CAxis& x = m_CurveGroup.m_XAxis;
        // Automatic ranges are copied before any axis is drawn, since ticks are computed from the
        // display ranges and would otherwise show the previous range.
        if (m_CurveGroup.m_bXAutoScale) {
            x.m_dDispMin = x.m_dDataMin;
            x.m_dDispMax = x.m_dDataMax;
        }
        for (auto& curve : m_CurveGroup.m_Curves)
            if (curve->m_bYAutoScale) {
                curve->m_YAxis.m_dDispMin = curve->m_YAxis.m_dDataMin;
                curve->m_YAxis.m_dDispMax = curve->m_YAxis.m_dDataMax;
            }
        if (tracel_draw::IsEmpty(m_rcViewPort))
            return 0;
        // Any other mode value is drawn as an overlay.
        if (m_nLayoutMode == kStacked || m_nLayoutMode == kStackedBands)
            DrawStackedGraph(dc);
        else
            DrawOverlayGraph(dc);
        return 0;
    } catch (const std::exception&) {
        GetUserDialogs().MessageBox(this, CLoadString(kDrawFailedStringId).GetResourceString(), L"", MB_OK | MB_ICONERROR);
        return -1;
    }
}

// With a tick width of 50, title height 20 and Y title height 15, an 800 x 600 rect at the origin
// gives left 85, top 40, right 780 and bottom 560. A second curve with a titled axis widens the
// right margin from 20 to 85, so right becomes 715.
void CTracelMDIChildWnd::RecalcViewPortRect(QPainter& /*dc*/, const RECT& rect)
{
    const int titleHeight = m_CurveGroup.m_strTitle.empty() ? 0 : QFontMetrics(m_TitleFont).height();
    // A sample text stands for the widest tick label. DrawOverlayYAxis measures the same text to
    // place its caption, so the two must be changed together.
    const int tickWidth = QFontMetrics(m_TickFont).horizontalAdvance(QStringLiteral("0.000000"));
    const auto yTitleHeight = [this](int index) {
        const CCurve* curve = m_CurveGroup.GetCurve(index);
        return curve != nullptr && !curve->m_YAxis.m_strTitle.empty() ? QFontMetrics(m_YTitleFont).height() : 0;
    };
    int right = 20;
    if (m_CurveGroup.HasCurve(m_nSecondCurve))
        right += tickWidth + yTitleHeight(m_nSecondCurve);
    // The 40 pixels at the bottom hold the X tick labels, which start 3 pixels below the axis, and
    // the caption, which starts 17 below.
    m_rcViewPort = RECT{rect.left + tickWidth + yTitleHeight(m_nSelectedCurve) + 20, rect.top + titleHeight + 20,
                        rect.right - right, rect.bottom - 40};
    if (tracel_draw::IsEmpty(m_rcViewPort))
        m_rcViewPort = RECT{};
}

// All visible curves share the view port, each scaled by its own Y range; the left axis belongs to
// the selected curve and the right one to the second curve, if there is one.
void CTracelMDIChildWnd::DrawOverlayGraph(QPainter& dc)
{
    for (int i = 0; i < GetCurveCount(); ++i)
        if (GetCurve(i)->m_bVisible)
            m_CurveRects[static_cast<size_t>(i)] = m_rcViewPort;
    if (!m_bPlotOnlyCurves) {
        DrawGrid(dc, m_rcViewPort);   // the frame first: the axes' ticks lie outside it
        if (m_nGraphKind == kOscilloscope)
            DrawOscXAxis(dc, m_rcViewPort);
        else
            DrawXAxis(dc, m_rcViewPort);
        DrawOverlayYAxis(dc, m_rcViewPort, m_nSelectedCurve, false);
        if (m_CurveGroup.HasCurve(m_nSecondCurve))
            DrawOverlayYAxis(dc, m_rcViewPort, m_nSecondCurve, true);
        // Drawn again because the grid positions are known only after the axes. DrawGrid fills its
        // rectangle with the background, so it has to come before the curves or it would wipe them
        // out.
        DrawGrid(dc, m_rcViewPort);
    }
    // Called once the rectangles and display ranges are final, as window points made earlier would
    // belong to the previous layout.
    GenerateCoordsFromData();
    for (int i = 0; i < GetCurveCount(); ++i)
        DrawCurve(dc, i);
}

void CTracelMDIChildWnd::DrawStackedGraph(QPainter& dc)
{
    std::vector<int> visible;
    for (int i = 0; i < GetCurveCount() && static_cast<int>(visible.size()) < m_nPlotsPerRow * kMaxBands; ++i)
        if (GetCurve(i)->m_bVisible)
            visible.push_back(i);
    if (visible.empty())
        return;
    // Rounded up: five visible curves at two per row need three bands, the last holding one curve.
    const int bands = (static_cast<int>(visible.size()) + m_nPlotsPerRow - 1) / m_nPlotsPerRow;
    const double h = static_cast<double>(tracel_draw::Height(m_rcViewPort)) / bands;
    // Takes the same height from each band, 2 x (bands - 1) pixels in total. Three bands over 300
    // pixels have h 100 and gap 1.33, and after rounding lie at 0 to 99, 101 to 199 and 201 to
    // 300. Outer bands give it up on their inner side, middle ones half on each side.
    const double gap = static_cast<double>(2 * bands - 2) / bands;
    std::vector<RECT> bandRects;
    for (int b = 0; b < bands; ++b) {
        double top = m_rcViewPort.top + b * h;
        double bottom = top + h;
        if (bands > 1) {
            if (b == 0)
                bottom -= gap;
            else if (b == bands - 1)
                top += gap;
            else {
                top += gap / 2;
                bottom -= gap / 2;
            }
        }
        bandRects.push_back(RECT{m_rcViewPort.left, static_cast<LONG>(std::lround(top)), m_rcViewPort.right,
                                 static_cast<LONG>(std::lround(bottom))});
    }
    for (size_t k = 0; k < visible.size(); ++k)
        m_CurveRects[static_cast<size_t>(visible[k])] = bandRects[k / static_cast<size_t>(m_nPlotsPerRow)];
    if (!m_bPlotOnlyCurves) {
        // One X axis under the last band; every band's grid takes its ticks.
        DrawGrid(dc, bandRects.back());
        if (m_nGraphKind == kOscilloscope)
            DrawOscXAxis(dc, bandRects.back());
        else
            DrawXAxis(dc, bandRects.back());
        for (int b = 0; b < bands; ++b) {
            const RECT& band = bandRects[static_cast<size_t>(b)];
            // An axis without ticks leaves m_YTicks untouched, so without this the positions of
            // the band above would remain in it.
            m_YTicks.clear();
            DrawGrid(dc, band);
            // The axis shows the range of the band's first curve; with two per row these are
            // entries 0, 2 and 4 of visible.
            DrawStackedYAxis(dc, band, visible[static_cast<size_t>(b * m_nPlotsPerRow)]);
            DrawGrid(dc, band);
        }
    }
    GenerateCoordsFromData();
    for (int i : visible)
        DrawCurve(dc, i);
}

// Paints over whatever the rectangle held, then draws lines at the positions in m_XTicks and
// m_YTicks. Before the axes have filled those lists it yields just the frame.
void CTracelMDIChildWnd::DrawGrid(QPainter& dc, const RECT& rect)
{
    if (tracel_draw::IsEmpty(rect))
        return;
    dc.save();
    dc.setPen(m_AxisPen);
    dc.setBrush(QColorFromColorRef(m_crBackground));
    // The outline of a QRect drawn with a one-pixel pen reaches one pixel beyond its width and
    // height, hence the -1: the frame ends on right - 1 and bottom - 1, and the grid lines stop
    // short of it.
    dc.drawRect(QRect(rect.left, rect.top, tracel_draw::Width(rect) - 1, tracel_draw::Height(rect) - 1));
    if (m_bShowGrid) {
        if (dc.device() != nullptr && dc.device()->devType() == QInternal::Printer)
            dc.setPen(QPen(QColorFromColorRef(kDefaultGridColor), 0, Qt::DashDotLine));
        else
            dc.setPen(m_GridPen);
        for (int x : m_XTicks)
            if (x > rect.left && x < rect.right - 1)
                dc.drawLine(x, rect.top + 1, x, rect.bottom - 2);
        for (int y : m_YTicks)
            if (y > rect.top && y < rect.bottom - 1)
                dc.drawLine(rect.left + 1, y, rect.right - 2, y);
    }
    dc.restore();
}

// Publishes the tick positions for DrawGrid and the texts for the getters. Without ticks it
// returns before drawing even the caption and leaves those members as they were.
void CTracelMDIChildWnd::DrawXAxis(QPainter& dc, const RECT& rect)
{
    const CAxis& axis = m_CurveGroup.m_XAxis;
    tracel_draw::STicks ticks = tracel_draw::ComputeTicks(axis.m_dDispMin, axis.m_dDispMax, m_bXLog, rect.left,
                                                          tracel_draw::Width(rect), 1, axis.m_strUnit, axis.m_strTitle);
    if (ticks.pixels.empty())
        return;
    const QFontMetrics metrics(m_TickFont);
    // If any two labels collide, all are blanked rather than some dropped. The vector keeps its
    // length because the drawing loop indexes it by tick.
    if (tracel_draw::LabelsOverlap(ticks, [&](const std::wstring& text) { return metrics.horizontalAdvance(tracel_draw::Q(text)); }))
        ticks.labels.assign(ticks.labels.size(), std::wstring());
    dc.save();
    dc.setPen(m_AxisPen);
    for (int x : ticks.pixels)
        dc.drawLine(x, rect.bottom, x, rect.bottom + tracel_draw::kTickLength);
    dc.setPen(QColorFromColorRef(m_crText));
    dc.setFont(m_TickFont);
    for (size_t i = 0; i < ticks.pixels.size(); ++i) {
        const QString text = tracel_draw::Q(ticks.labels[i]);
        dc.drawText(QPoint(ticks.pixels[i] - metrics.horizontalAdvance(text) / 2, rect.bottom + 3 + metrics.ascent()), text);
    }
    const QFontMetrics captionMetrics(m_AxisTitleFont);
    const QString caption = tracel_draw::Q(ticks.caption);
    dc.setFont(m_AxisTitleFont);
    dc.drawText(QPoint(rect.left + (tracel_draw::Width(rect) - captionMetrics.horizontalAdvance(caption)) / 2,
                       rect.bottom + 17 + captionMetrics.ascent()),
                caption);
    dc.restore();
    bool anyLabel = false;
    for (const std::wstring& label : ticks.labels)
        anyLabel = anyLabel || !label.empty();
    m_XTicks = ticks.pixels;
    m_XTickLabels = anyLabel ? ticks.labels : std::vector<std::wstring>{};
    m_strXCaption = ticks.caption;
}

void CTracelMDIChildWnd::DrawOscXAxis(QPainter& dc, const RECT& rect)
{
    const CAxis& axis = m_CurveGroup.m_XAxis;
    const double span = axis.m_dDispMax - axis.m_dDispMin;
    if (std::fabs(span) < tracel_draw::kSmallestSpan || tracel_draw::IsEmpty(rect))
        return;
    const double step = span / 10.0;
    // Stored as a magnitude, since the step is negative for a reversed range.
    m_dLineScrollStep = std::fabs(step);
    double scale = 1.0;
    std::wstring prefixed;
    // Called for the unit scale and prefixed unit alone; the returned step is ignored because the
    // divisions are fixed at a tenth of the span.
    LinePhysInc(std::fabs(span), tracel_draw::Width(rect), 30, &scale, axis.m_strUnit, prefixed);
    if (!(scale > 0.0))
        scale = 1.0;
    const QFontMetrics metrics(m_TickFont);
    m_XTicks.clear();
    m_XTickLabels.clear();
    dc.save();
    dc.setFont(m_TickFont);
    // Ten divisions have eleven borders, both ends included. Over 500 pixels they lie 50 apart;
    // each position is rounded from the full width, so the last falls exactly on rect.right.
    for (int k = 0; k <= 10; ++k) {
        const int x = rect.left + static_cast<int>(std::lround(k * tracel_draw::Width(rect) / 10.0));
        const std::wstring label = SuppressZeroes(platform::Format(L"%.2f", (axis.m_dDispMin + k * step) / scale));
        m_XTicks.push_back(x);
        m_XTickLabels.push_back(label);
        dc.setPen(m_AxisPen);
        dc.drawLine(x, rect.bottom, x, rect.bottom + tracel_draw::kTickLength);
        dc.setPen(QColorFromColorRef(m_crText));
        const QString text = tracel_draw::Q(label);
        dc.drawText(QPoint(x - metrics.horizontalAdvance(text) / 2, rect.bottom + 3 + metrics.ascent()), text);
    }
    m_strXCaption = axis.m_strTitle + (prefixed.empty() ? L"" : L" [ " + prefixed + L" ]");
    const QFontMetrics captionMetrics(m_AxisTitleFont);
    const QString caption = tracel_draw::Q(m_strXCaption);
    dc.setFont(m_AxisTitleFont);
    dc.drawText(QPoint(rect.left + (tracel_draw::Width(rect) - captionMetrics.horizontalAdvance(caption)) / 2,
                       rect.bottom + 17 + captionMetrics.ascent()),
                caption);
    dc.restore();
}

// In the base a band has an ordinary left axis, which also records the band's grid positions in
// m_YTicks.
void CTracelMDIChildWnd::DrawStackedYAxis(QPainter& dc, const RECT& rect, int nIndex)
{
    DrawOverlayYAxis(dc, rect, nIndex, false);
}

void CTracelMDIChildWnd::DrawOverlayYAxis(QPainter& dc, const RECT& rect, int nIndex, bool bRight)
{
    const CCurve* curve = m_CurveGroup.GetCurve(nIndex);
    if (curve == nullptr)
        return;
    const CAxis& axis = curve->m_YAxis;
    tracel_draw::STicks ticks = tracel_draw::ComputeTicks(axis.m_dDispMin, axis.m_dDispMax, m_bYLog, rect.bottom,
                                                          tracel_draw::Height(rect), -1, axis.m_strUnit, axis.m_strTitle);
    if (ticks.pixels.empty())
        return;
    const QFontMetrics metrics(m_TickFont);
    // Y labels lie above one another, so the font height is their length along the axis, whatever
    // the text.
    if (tracel_draw::LabelsOverlap(ticks, [&](const std::wstring&) { return metrics.height(); }))
        ticks.labels.assign(ticks.labels.size(), std::wstring());
    // The frame's right line lies on right - 1, so the right axis starts there.
    const int edge = bRight ? rect.right - 1 : rect.left;
    const int outward = bRight ? 1 : -1;
    dc.save();
    dc.setPen(m_AxisPen);
    for (int y : ticks.pixels)
        dc.drawLine(edge, y, edge + outward * tracel_draw::kTickLength, y);
    dc.setPen(QColorFromColorRef(m_crText));
    dc.setFont(m_TickFont);
    for (size_t i = 0; i < ticks.pixels.size(); ++i) {
        const QString text = tracel_draw::Q(ticks.labels[i]);
        const int width = metrics.horizontalAdvance(text);
        const int x = bRight ? edge + 5 : edge - 5 - width;
        dc.drawText(QPoint(x, ticks.pixels[i] + metrics.ascent() / 2 - 1), text);
    }
    const int tickWidth = metrics.horizontalAdvance(QStringLiteral("0.000000"));
    const QFontMetrics captionMetrics(m_YTitleFont);
    const QString caption = tracel_draw::Q(ticks.caption);
    // Turned by -90 degrees, the letters extend to the left of their baseline. On the left side
    // the baseline can therefore sit right beside the tick labels, while on the right it must move
    // out by the ascent to keep the letters off them.
    const int baseline = bRight ? edge + 7 + tickWidth + captionMetrics.ascent() : edge - 7 - tickWidth;
    dc.setFont(m_YTitleFont);
    // Moves the origin to the middle of the axis, so that half the text width centres the caption
    // after the turn; the restore below undoes both.
    dc.translate(baseline, rect.top + tracel_draw::Height(rect) / 2);
    dc.rotate(-90.0);   // reads upwards
    dc.drawText(QPoint(-captionMetrics.horizontalAdvance(caption) / 2, 0), caption);
    dc.restore();
    // The grid follows the left axis; the right one has its own scale and must not replace these
    // positions.
    if (!bRight)
        m_YTicks = ticks.pixels;
}

// Expects window points already made for the present layout. Invisible curves and those that got
// no band drop out through GetCurveDrawRect. The point kind takes precedence over the bar setting,
// and everything else becomes a line.
void CTracelMDIChildWnd::DrawCurve(QPainter& dc, int nIndex)
{
    const CCurve* curve = m_CurveGroup.GetCurve(nIndex);
    RECT rect{};
    if (curve == nullptr || curve->m_Points.empty() || GetCurveDrawRect(&rect, nIndex) != 0)
        return;
    QPen pen(QColorFromColorRef(curve->m_Attrib.crColor));
    if (static_cast<size_t>(nIndex) < m_Pens.size())
        pen = m_Pens[static_cast<size_t>(nIndex)];
    dc.save();
    // Keeps the curve one pixel inside the frame, so points beyond the shown range cannot paint
    // over the frame, the axes or a neighbouring band.
    dc.setClipRect(QRect(rect.left + 1, rect.top + 1, tracel_draw::Width(rect) - 2, tracel_draw::Height(rect) - 2));
    const QColor colour = QColorFromColorRef(curve->m_Attrib.crColor);
    if (m_nGraphKind == kPointGraph) {
        for (const POINT& p : curve->m_Points)
            dc.fillRect(QRect(p.x - 3, p.y - 3, 7, 7), colour);
    } else if (m_bBarGraph) {
        // Just the y of the result is used, so the X value passed does not matter. Clamping lets
        // bars start at the rectangle's edge when the base value lies outside the shown range.
        const int base = std::clamp(static_cast<int>(DataToWindow(nIndex, 0.0, curve->m_YAxis.m_dBarBase).y),
                                    static_cast<int>(rect.top), static_cast<int>(rect.bottom));
        for (size_t i = 0; i < curve->m_Points.size(); ++i) {
            const POINT& p = curve->m_Points[i];
            // A bar reaches up to the next point: with points at x 10 and 14 it covers 10 to 13.
            // The last bar, and one whose successor has the same x, is one pixel wide.
            const int next = i + 1 < curve->m_Points.size() ? curve->m_Points[i + 1].x : p.x + 1;
            const int width = std::max(1, next - static_cast<int>(p.x));
            // QRect includes both corner points, hence the -1 in x; min and max let a bar hang
            // below the base as well as stand on it.
            dc.fillRect(QRect(QPoint(p.x, std::min<int>(p.y, base)), QPoint(p.x + width - 1, std::max<int>(p.y, base))), colour);
        }
    } else {
        QPainterPath path;
        path.moveTo(curve->m_Points.front().x, curve->m_Points.front().y);
        for (size_t i = 1; i < curve->m_Points.size(); ++i)
            path.lineTo(curve->m_Points[i].x, curve->m_Points[i].y);
        dc.setPen(pen);
        // Without this a brush left in the painter would fill the area enclosed by the path.
        dc.setBrush(Qt::NoBrush);
        dc.drawPath(path);
    }
    dc.restore();
}
