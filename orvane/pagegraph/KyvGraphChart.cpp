/*
 * Implements one chart of the page graph: it turns mouse input into zoom, pan and cursor moves,
 * measures the curve between the cursors, and runs the page commands of the context menu. Pixel
 * and value conversions rest on the plot rectangle, on the X range held by the window and on the
 * chart's own Y range, and zooming and panning write those ranges back through ApplyRanges. Cursor
 * positions live in the window, so drawing, dragging and measuring read the same numbers. Add Plot
 * and Cross Graph take two steps: the menu command records the source chart in COrvaneGlobal, and
 * a later left click in a chart's plot area completes the action with that chart as the target.
 * Menu ids are handed out by QueryContextMenu and matched in HandleContextCommands, so the menu
 * has to be built first.
 */
#include "orvane/pagegraph/KyvGraphChart.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <list>

#include <QCursor>
#include <QPainter>

#include "fotrix/Analyze.h"
#include "orvane/controls/AppendOverwriteDlg.h"
#include "orvane/controls/FileDialogEx.h"
#include "orvane/controls/MessageBoxDlg.h"
#include "orvane/foundation/OrvaneGlobal.h"
#include "orvane/foundation/UserDialogs.h"
#include "orvane/frames/FrameServices.h"
#include "orvane/pagegraph/KyvGraphChangePageDlg.h"
#include "orvane/pagegraph/KyvGraphWnd.h"
#include "orvane/pagegraph/KyvPageCurveData.h"
#include "orvane/pagegraph/KyvPageCurves.h"
#include "platform/Format.h"
#include "qmvfileformat/KyvFileProcessor.h"
#include "qmvfileformat/LoadString.h"
#include "qmvfileformat/Utility.h"
#include "zam/TGraphics.h"
#include "zam/Wnd.h"

namespace kyv_graph_chart {

constexpr UINT kSamePageStringId = 30044;
constexpr UINT kFileExistsStringId = 16564;
constexpr UINT kReadOnlyStringId = 7334;
constexpr UINT kSaveCaptionStringId = 30178;
// Smallest span ApplyRanges accepts for a new axis range, and the smallest X difference the cursor
// slope is divided by.
constexpr float kSmallSpan = 1e-20F;
// Limits closer together than this count as a flat Y range, and a maximum smaller than this counts
// as zero.
constexpr float kSmallRange = 1e-25F;

// The function-local static is built on first use, so a creator can be installed during static
// initialisation of another source file.
CKyvGraphChart::SliceWindowCreator& SliceCreator()
{
    static CKyvGraphChart::SliceWindowCreator creator;
    return creator;
}

RECT Inflated(const RECT& rect, int by)
{
    return RECT{rect.left - by, rect.top - by, rect.right + by, rect.bottom + by};
}

// Points on the right and bottom edges count as inside, because the plot's own limits are valid
// positions here, as in ClampToPlot.
bool Contains(const RECT& rect, POINT point)
{
    return point.x >= rect.left && point.x <= rect.right && point.y >= rect.top && point.y <= rect.bottom;
}

// A file nobody may write to, whoever asks (the counterpart of the read-only attribute).
bool IsReadOnly(const std::filesystem::path& path)
{
    // The error_code overload keeps a missing or unreachable path from throwing; such a path is
    // reported as not read-only and the write itself has to fail.
    std::error_code error;
    const auto perms = std::filesystem::status(path, error).permissions();
    if (error)
        return false;
    using std::filesystem::perms;
    // One write bit for anybody is enough to pass. A file that only another user may write
    // therefore gets through here, and its failure shows up in the result of the write.
    return (perms & (perms::owner_write | perms::group_write | perms::others_write)) == perms::none;
}

}  // namespace kyv_graph_chart

// An empty function is allowed and turns slicing off: HasSliceWindowCreator then returns false,
// the menu entries are greyed and SlicePage refuses.
void CKyvGraphChart::SetSliceWindowCreator(SliceWindowCreator creator)
{
    kyv_graph_chart::SliceCreator() = std::move(creator);
}

bool CKyvGraphChart::HasSliceWindowCreator()
{
    return static_cast<bool>(kyv_graph_chart::SliceCreator());
}

CKyvGraphChart::CKyvGraphChart() = default;

// A chart can be destroyed while it is the recorded source. The next click in a plot would then
// call GetSelectType through a dangling pointer, so the record is cleared here.
CKyvGraphChart::~CKyvGraphChart()
{
    COrvaneGlobal* global = COrvaneGlobal::GetInstance();
    if (global->m_pAddPlotSourceChart == this) {
        global->m_pAddPlotSourceChart = nullptr;
        global->m_pAddPlotSourceWnd = nullptr;
    }
}

// Null when the chart has no window or sits in another kind of graph window. The public entry
// points test for this before they touch the window.
CKyvGraphWnd* CKyvGraphChart::GetKyvGraphWnd() const
{
    return dynamic_cast<CKyvGraphWnd*>(GetGraphWnd());
}

// --- overrides ------------------------------------------------------------------------------

void CKyvGraphChart::SetVisible(BOOL flag)
{
    CKyvGraphWnd* window = GetKyvGraphWnd();
    if (flag == 0 && window != nullptr) {
        if (auto* frame = GetFrameServices(window))
            frame->ResetCurveAttributeDialog(window, nullptr, window->GetChartPointerToChartIndex(this), -1);
    }
    m_bVisible = flag;
    COrvaneGlobal* global = COrvaneGlobal::GetInstance();
    // The flag is not tested here, so a pending pick with this chart as its source ends on showing
    // as well as on hiding.
    if (window != nullptr && global->m_pAddPlotSourceWnd == window && global->m_pAddPlotSourceChart == this) {
        global->m_pAddPlotSourceWnd = nullptr;
        global->m_pAddPlotSourceChart = nullptr;
    }
}

void CKyvGraphChart::ValidateYDataRange(float* min, float* max)
{
    using kyv_graph_chart::kSmallRange;
    if (std::fabs(*max - *min) >= kSmallRange)
        return;
    // Five percent of zero would still be a flat range, so values around zero get the fixed range
    // -1 to 1.
    if (std::fabs(*max) < kSmallRange) {
        *min = -1.0F;
        *max = 1.0F;
        return;
    }
    *max += std::fabs(*max) * 0.05F;
    *min -= std::fabs(*min) * 0.05F;
}

void CKyvGraphChart::UpdateClipRect(RECT* rect)
{
    const CKyvGraphWnd* window = GetKyvGraphWnd();
    if (window != nullptr && window->GetChartAt(window->GetSelectedChartIndex()) == this) {
        rect->right += 1;
        rect->bottom += 1;
    }
}

// --- conversions ----------------------------------------------------------------------------

float CKyvGraphChart::GetXPointToXRange(int px) const
{
    // This conversion is linear whatever the axis is set to; PixelToX chooses the logarithmic way
    // where it applies.
    const CKyvGraphWnd* window = GetKyvGraphWnd();
    if (window == nullptr)
        return 0.0F;
    float min = 0.0F;
    float max = 1.0F;
    window->GetSharedXDataRange(&min, &max);
    const float width = static_cast<float>(m_rcPlot.right - m_rcPlot.left);
    if (width == 0.0F || max == min)
        return min;
    // With the plot from pixel 100 to 500 and a range of 0 to 10 there are 40 pixels per unit, so
    // pixel 200 gives 100 / 40 = 2.5.
    const float x = min + static_cast<float>(px - m_rcPlot.left) / (width / (max - min));
    // std::clamp needs its lower bound first, so the limits are ordered here and a reversed axis
    // works too.
    return std::clamp(x, std::min(min, max), std::max(min, max));
}

int CKyvGraphChart::GetXRangeToXPoint(float x) const
{
    const CKyvGraphWnd* window = GetKyvGraphWnd();
    if (window == nullptr)
        return 0;
    float min = 0.0F;
    float max = 1.0F;
    window->GetSharedXDataRange(&min, &max);
    if (max == min)
        return m_rcPlot.left;
    // Inverse of GetXPointToXRange: 2.5 in a range of 0 to 10 on pixels 100 to 500 gives 40 * 2.5
    // + 100 = 200. The fraction of a pixel is cut off, and values outside the range end on the
    // plot's edge.
    const float px = static_cast<float>(m_rcPlot.right - m_rcPlot.left) / (max - min) * (x - min) + static_cast<float>(m_rcPlot.left);
    return std::clamp(static_cast<int>(px), static_cast<int>(m_rcPlot.left), static_cast<int>(m_rcPlot.right));
}

float CKyvGraphChart::GetYPointToYRange(int py) const
{
    float min = 0.0F;
    float max = 1.0F;
    // GetSharedYDataRange is not const, hence the cast in this and the other const conversions.
    const_cast<CKyvGraphChart*>(this)->GetSharedYDataRange(&min, &max);
    const float height = static_cast<float>(m_rcPlot.bottom - m_rcPlot.top);
    if (height == 0.0F || max == min)
        return min;
    // Pixels grow downwards and values upwards, so the distance is taken from the bottom. With the
    // plot from 100 to 300 and a range of 0 to 50, pixel 250 gives 50 / 4 = 12.5.
    const float y = min + static_cast<float>(m_rcPlot.bottom - py) / (height / (max - min));
    return std::clamp(y, std::min(min, max), std::max(min, max));
}

int CKyvGraphChart::GetYRangeToYPoint(float y) const
{
    float min = 0.0F;
    float max = 1.0F;
    const_cast<CKyvGraphChart*>(this)->GetSharedYDataRange(&min, &max);
    if (max == min)
        return m_rcPlot.bottom;
    const float py = static_cast<float>(m_rcPlot.bottom) - static_cast<float>(m_rcPlot.bottom - m_rcPlot.top) / (max - min) * (y - min);
    return std::clamp(static_cast<int>(py), static_cast<int>(m_rcPlot.top), static_cast<int>(m_rcPlot.bottom));
}

// Converts a pixel rectangle into the axis limits it covers, linear or logarithmic for each axis.
// The result is not clamped to the plot: a rectangle larger than the plot gives a wider range,
// which zooming out uses, and a shifted one gives the shifted range panning needs. Returns 0, with
// the outputs untouched, when there is no window.
int CKyvGraphChart::GetRectToUpdatedRange(const RECT& rect, float& x0, float& x1, float& y0, float& y1) const
{
    const CKyvGraphWnd* window = GetKyvGraphWnd();
    if (window == nullptr)
        return 0;
    float xMin = 0.0F;
    float xMax = 1.0F;
    float yMin = 0.0F;
    float yMax = 1.0F;
    window->GetSharedXDataRange(&xMin, &xMax);
    const_cast<CKyvGraphChart*>(this)->GetSharedYDataRange(&yMin, &yMax);
    // A plot without extent counts as one pixel wide and high, which keeps the ratios below from
    // being zero.
    const float width = static_cast<float>(std::max(m_rcPlot.right - m_rcPlot.left, 1));
    const float height = static_cast<float>(std::max(m_rcPlot.bottom - m_rcPlot.top, 1));
    // A logarithmic axis maps pixels onto decades of the magnitudes, keeping each limit's sign.
    auto convert = [](float offset, float pixels, float min, float max, bool logarithmic, float signOf) {
        // Zero has no logarithm, so an axis with a limit at zero is converted linearly even when
        // it is set to logarithmic.
        if (!logarithmic || min == 0.0F || max == 0.0F) {
            const float ratio = max != min ? pixels / (max - min) : 1.0F;
            return offset / ratio + min;
        }
        const float logMin = std::log10(std::fabs(min));
        const float logMax = std::log10(std::fabs(max));
        // For limits 1 and 1000 on 300 pixels this is 300 / 3 = 100 pixels per decade, so an
        // offset of 100 pixels gives 10 to the power of 1, which is 10.
        const float ratio = logMax != logMin ? pixels / (logMax - logMin) : 1.0F;
        const float value = std::pow(10.0F, offset / ratio + logMin);
        return signOf < 0.0F ? -value : value;
    };
    const bool logX = m_pXAxis != nullptr && m_pXAxis->GetLogarithmic() != 0;
    const bool logY = m_bLogarithmic != 0;
    x0 = convert(static_cast<float>(rect.left - m_rcPlot.left), width, xMin, xMax, logX, xMin);
    x1 = convert(static_cast<float>(rect.right - m_rcPlot.left), width, xMin, xMax, logX, xMax);
    y0 = convert(static_cast<float>(m_rcPlot.bottom - rect.bottom), height, yMin, yMax, logY, yMin);
    y1 = convert(static_cast<float>(m_rcPlot.bottom - rect.top), height, yMin, yMax, logY, yMax);
    // Logarithmic results are put in ascending order. Linear results keep theirs, so a reversed
    // linear axis stays reversed after a zoom or pan.
    if (logX && x0 > x1)
        std::swap(x0, x1);
    if (logY && y0 > y1)
        std::swap(y0, y1);
    return 1;
}

// Makes the part of the plot under a pixel rectangle the new visible range. The two axes are
// judged separately: one with too small a span keeps its range and auto scale while the other
// still changes. X is set on the window and Y on this chart.
void CKyvGraphChart::ApplyRanges(const RECT& rect)
{
    CKyvGraphWnd* window = GetKyvGraphWnd();
    float x0 = 0.0F;
    float x1 = 0.0F;
    float y0 = 0.0F;
    float y1 = 0.0F;
    if (window == nullptr || GetRectToUpdatedRange(rect, x0, x1, y0, y1) == 0)
        return;
    if (std::fabs(x1 - x0) > kyv_graph_chart::kSmallSpan) {
        // Auto scale goes off together with the explicit range, so that the chosen limits are not
        // left under automatic scaling.
        window->SetSharedXDataRangeAutoScale(0);
        window->SetSharedXDataRange(&x0, &x1);
    }
    if (std::fabs(y1 - y0) > kyv_graph_chart::kSmallSpan) {
        SetSharedYDataRangeAutoScale(0);
        SetSharedYDataRange(&y0, &y1);
    }
}

POINT CKyvGraphChart::ClampToPlot(POINT point) const
{
    point.x = std::clamp(point.x, m_rcPlot.left, m_rcPlot.right);
    point.y = std::clamp(point.y, m_rcPlot.top, m_rcPlot.bottom);
    return point;
}

// --- mouse ----------------------------------------------------------------------------------

int CKyvGraphChart::OnLButtonDown(UINT /*flags*/, POINT point)
{
    CKyvGraphWnd* window = GetKyvGraphWnd();
    if (window == nullptr)
        return 0;
    // The margin lets a click slightly outside the plot still count, for example when grabbing a
    // cursor that stands on the edge.
    if (kyv_graph_chart::Contains(kyv_graph_chart::Inflated(m_rcPlot, CLICK_MARGIN), point)) {
        // A waiting Add Plot or Cross Graph is served first. The click is not used up by it and
        // goes on to zooming, cursor dragging or panning below.
        HandleLButtonDown(point);
        // Zooming wins over cursor dragging, and cursor dragging over panning. The first two
        // return 1 at once; starting a pan returns 0.
        if (window->GetZoomEnable() != 0) {
            m_bZooming = 1;
            m_rcZoom = RECT{point.x, point.y, point.x, point.y};
            window->Redraw();
            return 1;
        }
        if (const CChartCurve* curve = GetCursorModeCurve()) {
            m_bCursorDragging = 1;
            // The order matters: ValidateXCursorPosition moves point.x onto the nearest cursor and
            // says which one it is, the snap then uses that x on the curve, and the clamp keeps
            // the result inside the plot. The mouse pointer is finally put on that spot, so the
            // drag starts at the cursor and not beside it.
            window->SetCursorDirection(ValidateXCursorPosition(point));
            KyvSnapPointToCurve(*curve, point);
            point = ClampToPlot(point);
            QCursor::setPos(window->mapToGlobal(QPoint(point.x, point.y)));
            SendDataModifiedEvent(this, NDataModified::SelectedCurve, nullptr, window, nullptr);
            return 1;
        }
        if (window->GetPanning() != 0) {
            m_bPanning = 1;
            m_ptLastPan = point;
            window->OnSetCursor();
        }
    }
    // Reached in cursor mode when the click was outside the margin or no curve can carry the
    // cursors. The direction is not set here, so the drag acts on the cursor chosen last.
    if (window->GetCursorMode() != 0)
        m_bCursorDragging = 1;
    return 0;
}

void CKyvGraphChart::MoveCursors(float x)
{
    CKyvGraphWnd* window = GetKyvGraphWnd();
    float l1 = 0.0F;
    float l2 = 0.0F;
    float t = 0.0F;
    window->GetCursorModeRanges(l1, l2, t);
    const int direction = window->GetCursorDirection();
    if (window->ShowThirdVerticalCursor() != 0) {
        if (direction == CKyvGraphWnd::CURSOR_LINE1) {
            if (t < x && x < l2)
                window->SetCursorModeRanges(t, l2, x);
            else if (x > t && x > l2)
                window->SetCursorModeRanges(x, x, x);
            else
                window->SetCursorModeRanges(x, l2, t);
        } else if (direction == CKyvGraphWnd::CURSOR_LINE2) {
            if (l1 < x && x < t)
                window->SetCursorModeRanges(l1, t, x);
            else if (x < t && x < l1)
                window->SetCursorModeRanges(x, x, x);
            else
                window->SetCursorModeRanges(l1, x, t);
        } else {
            if (x > l2)
                window->SetCursorModeRanges(l1, x, l2);
            else if (x < l1)
                window->SetCursorModeRanges(x, l2, l1);
            else
                window->SetCursorModeRanges(l1, l2, x);
        }
        return;
    }
    if (direction == CKyvGraphWnd::CURSOR_LINE2)
        window->SetCursorModeRanges(x < l1 ? x : l1, x < l1 ? l1 : x, t);
    else
        window->SetCursorModeRanges(x > l2 ? l2 : x, x > l2 ? x : l2, t);
}

int CKyvGraphChart::OnMouseMove(UINT /*flags*/, POINT point)
{
    CKyvGraphWnd* window = GetKyvGraphWnd();
    if (window == nullptr)
        return 0;
    if (m_bZooming != 0) {
        // The moving corner stays inside the plot even when the mouse leaves it, so a dragged
        // rectangle cannot reach beyond the visible range on that side.
        const POINT corner = ClampToPlot(point);
        m_rcZoom.right = corner.x;
        m_rcZoom.bottom = corner.y;
        window->Redraw();
        return 1;
    }
    if (m_bCursorDragging != 0 && window->GetCursorMode() != 0 && GetCursorModeCurve() != nullptr) {
        MoveCursors(GetXPointToXRange(point.x));
        SendDataModifiedEvent(this, NDataModified::SelectedCurve, nullptr, window, nullptr);
        window->Redraw();
        return 1;
    }
    if (m_bPanning != 0) {
        RECT shifted = m_rcPlot;
        // The rectangle moves against the mouse. Going 10 pixels to the right gives dx = -10, so
        // the range slides towards smaller values and the curves follow the pointer.
        const int dx = m_ptLastPan.x - point.x;
        const int dy = m_ptLastPan.y - point.y;
        shifted = RECT{shifted.left + dx, shifted.top + dy, shifted.right + dx, shifted.bottom + dy};
        ApplyRanges(shifted);
        // Each step is measured from the previous position, because the ranges have already taken
        // in the earlier steps. Keeping the starting point would add the same distance again on
        // every move.
        m_ptLastPan = point;
    }
    return 0;
}

int CKyvGraphChart::OnLButtonUp(UINT flags, POINT point)
{
    CKyvGraphWnd* window = GetKyvGraphWnd();
    if (window == nullptr)
        return 0;
    if (m_bZooming != 0) {
        m_bZooming = 0;
        const POINT corner = ClampToPlot(point);
        // The left and top of m_rcZoom hold the point where the button went down. It is ordered
        // against the release point here, so dragging in any direction gives a proper rectangle.
        RECT rect{std::min(m_rcZoom.left, corner.x), std::min(m_rcZoom.top, corner.y), std::max(m_rcZoom.left, corner.x),
                  std::max(m_rcZoom.top, corner.y)};
        // A click zooms in by 2.5 around the point, a Control-click out by 2.
        const bool out = (flags & MK_CONTROL_FLAG) != 0;
        const int width = m_rcPlot.right - m_rcPlot.left;
        const int height = m_rcPlot.bottom - m_rcPlot.top;
        // Width and height are tested separately, so a purely horizontal drag takes its X range
        // from the drag and zooms Y around the point. On a plot 500 pixels wide, half is 100 and
        // 200 of the 500 pixels remain, a factor of 2.5; with Control half is 500 and the range
        // doubles.
        if (rect.right == rect.left) {
            const int half = out ? width : width / 5;
            rect.left = corner.x - half;
            rect.right = corner.x + half;
        }
        if (rect.bottom == rect.top) {
            const int half = out ? height : height / 5;
            rect.top = corner.y - half;
            rect.bottom = corner.y + half;
        }
        ApplyRanges(rect);
        window->Redraw();
        return 1;
    }
    if (m_bCursorDragging != 0 && window->GetCursorMode() != 0) {
        m_bCursorDragging = 0;
        const float x = GetXPointToXRange(point.x);
        float l1 = 0.0F;
        float l2 = 0.0F;
        float t = 0.0F;
        window->GetCursorModeRanges(l1, l2, t);
        switch (window->GetCursorDirection()) {
        case CKyvGraphWnd::CURSOR_LINE1:
            l1 = x;
            break;
        case CKyvGraphWnd::CURSOR_LINE2:
            l2 = x;
            break;
        default:
            t = x;
            break;
        }
        window->SetCursorModeRanges(l1, l2, t);
        SendDataModifiedEvent(this, NDataModified::SelectedCurve, nullptr, window, nullptr);
        window->Redraw();
        return 1;
    }
    // Cleared before the last pan step below; OnMouseMove tests cursor dragging ahead of panning
    // and would otherwise be able to take that branch.
    m_bCursorDragging = 0;
    if (m_bPanning != 0) {
        // Takes in the distance since the last move event. The panning flag must still be set at
        // this point, or the call would do nothing.
        OnMouseMove(flags, point);
        m_bPanning = 0;
        window->OnSetCursor();
    }
    return 0;
}

// --- cursors --------------------------------------------------------------------------------

CChartCurve* CKyvGraphChart::GetCursorModeCurve() const
{
    // The curve that carries the cursors: only in cursor mode, only from a page group of the
    // selected axis, and only if it is visible and has at least one point. The cursor drawing and
    // the position readings rely on these conditions.
    CKyvGraphWnd* window = GetKyvGraphWnd();
    if (window == nullptr || window->GetCursorMode() == 0)
        return nullptr;
    const CChartYAxis* axis = GetYAxis(window->GetSelectedAxis());
    const auto* group = axis != nullptr ? dynamic_cast<const CKyvPageCurveGroup*>(axis->GetGroupAt(window->GetSelectedGroupIndex())) : nullptr;
    if (group == nullptr)
        return nullptr;
    CChartCurve* curve = group->GetAtCurveEx(window->GetSelectedCurveIndex());
    // A hidden or missing selection falls back to the first visible curve of the group, so the
    // cursors stay usable after the selected curve is switched off.
    if (curve == nullptr || curve->GetVisible() == 0)
        curve = group->GetFirstVisibleCurve();
    if (curve == nullptr || curve->GetYData() == nullptr || curve->GetYData()->GetSize() < 1)
        return nullptr;
    return curve;
}

// Looser than GetCursorModeCurve: it needs neither cursor mode nor a visible curve, and falls back
// to the first group and then to the first curve. Status and peak readings use it.
CChartCurve* CKyvGraphChart::GetMeasuredCurve() const
{
    CKyvGraphWnd* window = GetKyvGraphWnd();
    if (window == nullptr)
        return nullptr;
    const CChartYAxis* axis = GetYAxis(window->GetSelectedAxis());
    if (axis == nullptr)
        return nullptr;
    const CChartCurveGroup* group = axis->GetGroupAt(window->GetSelectedGroupIndex());
    if (group == nullptr)
        group = axis->GetGroupAt(0);
    if (group == nullptr)
        return nullptr;
    CChartCurve* curve = group->GetAtCurve(window->GetSelectedCurveIndex());
    return curve != nullptr ? curve : group->GetAtCurve(0);
}

// Joins the checks the measuring methods share. Null means there is no curve, no page data or no
// usable span; the indices and dx are meaningful only when the result is not null.
const CKyvPageCurveData* CKyvGraphChart::CursorSpanData(const CChartCurve* curve, int& i0, int& i1, float& dx) const
{
    const auto* data = curve != nullptr ? dynamic_cast<const CKyvPageCurveData*>(curve->GetYData()) : nullptr;
    return data != nullptr && GetCursorIndexRange(*curve, i0, i1, dx) ? data : nullptr;
}

bool CKyvGraphChart::GetCursorIndexRange(const CChartCurve& curve, int& i0, int& i1, float& dx) const
{
    const CKyvGraphWnd* window = GetKyvGraphWnd();
    const CChartCurveData* data = curve.GetYData();
    if (window == nullptr || data == nullptr || data->GetSize() < 1)
        return false;
    float xa = 0.0F;
    float xb = 0.0F;
    float step = 0.0F;
    float span = 0.0F;
    curve.GetXDataRange(&xa, &xb, &step, &span);
    const int n = data->GetSize();
    // Spacing of the data points. For 100 points over 0 to 50 it is 0.5, so cursors at 10 and 20
    // give i0 = 20 and i1 = 41.
    dx = (xb - xa) / static_cast<float>(n);
    if (dx == 0.0F)
        return false;
    float l1 = 0.0F;
    float l2 = 0.0F;
    window->GetCursorModeRanges(l1, l2);
    i0 = static_cast<int>((l1 - xa) / dx);
    i1 = std::min(static_cast<int>((l2 - xa) / dx) + 1, n);
    return true;
}

POINT CKyvGraphChart::SnapCursor(const CChartCurve& curve, float x) const
{
    // The y of 0 is only a starting value; the snap to the curve supplies the real one from x.
    POINT point{GetXRangeToXPoint(x), 0};
    KyvSnapPointToCurve(curve, point);
    return ClampToPlot(point);
}

float CKyvGraphChart::PixelToX(int px) const
{
    if (m_pXAxis == nullptr || m_pXAxis->GetLogarithmic() == 0)
        return GetXPointToXRange(px);
    float x0 = 0.0F;
    float x1 = 0.0F;
    float y0 = 0.0F;
    float y1 = 0.0F;
    // A rectangle of no width at this pixel reuses the logarithmic conversion; only the left limit
    // is wanted and the other three results are dropped.
    GetRectToUpdatedRange(RECT{px, m_rcPlot.top, px, m_rcPlot.bottom}, x0, x1, y0, y1);
    return x0;
}

float CKyvGraphChart::PixelToY(int py) const
{
    if (m_bLogarithmic == 0)
        return GetYPointToYRange(py);
    float x0 = 0.0F;
    float x1 = 0.0F;
    float y0 = 0.0F;
    float y1 = 0.0F;
    // The same with a rectangle of no height. The bottom edge gives y0, which is the value at this
    // pixel.
    GetRectToUpdatedRange(RECT{m_rcPlot.left, py, m_rcPlot.right, py}, x0, x1, y0, y1);
    return y0;
}

// Reads the values back from the snapped pixels, so they have the resolution of the screen: on 400
// pixels for a range of 0 to 10, x comes in steps of 0.025. Mind the argument order, both x before
// both y; the text overload takes x1, y1, x2, y2.
int CKyvGraphChart::GetCursorPosPhysValues(float& x1, float& x2, float& y1, float& y2) const
{
    const CKyvGraphWnd* window = GetKyvGraphWnd();
    const CChartCurve* curve = GetCursorModeCurve();
    if (window == nullptr || curve == nullptr)
        return 0;
    float l1 = 0.0F;
    float l2 = 0.0F;
    window->GetCursorModeRanges(l1, l2);
    // Puts the smaller position first, since a released cursor may have been stored past the other
    // one. The differences in the text overload thus run from left to right.
    if (l1 > l2)
        std::swap(l1, l2);
    const POINT p1 = SnapCursor(*curve, l1);
    const POINT p2 = SnapCursor(*curve, l2);
    x1 = PixelToX(p1.x);
    y1 = PixelToY(p1.y);
    x2 = PixelToX(p2.x);
    y2 = PixelToY(p2.y);
    return 1;
}

int CKyvGraphChart::GetCursorPosPhysValues(std::wstring& x1, std::wstring& y1, std::wstring& x2, std::wstring& y2,
                                           std::wstring& dx, std::wstring& dy, std::wstring& slope) const
{
    float fx1 = 0.0F;
    float fx2 = 0.0F;
    float fy1 = 0.0F;
    float fy2 = 0.0F;
    if (GetCursorPosPhysValues(fx1, fx2, fy1, fy2) == 0)
        return 0;
    std::wstring xUnit;
    std::wstring yUnit;
    GetXYUnits(xUnit, yUnit);
    CUtility utility;
    x1 = utility.PhysUnit(fx1, xUnit, -1, 6);
    y1 = utility.PhysUnit(fy1, yUnit, -1, 6);
    x2 = utility.PhysUnit(fx2, xUnit, -1, 6);
    y2 = utility.PhysUnit(fy2, yUnit, -1, 6);
    dx = utility.PhysUnit(static_cast<double>(fx2) - fx1, xUnit, -1, 6);
    dy = utility.PhysUnit(static_cast<double>(fy2) - fy1, yUnit, -1, 6);
    float dxNumber = 0.0F;
    float dyNumber = 0.0F;
    wchar_t dxUnit[64] = {};
    wchar_t dyUnit[64] = {};
    // The slope is computed from the formatted differences, so its number matches the units the
    // user sees. With "2 ms" and "4 V" it becomes "2.000000 V/ms". The zeroed buffers leave an
    // empty unit when the text has none, and the width of 63 keeps room for the terminator.
    platform::Scan(dx.c_str(), L"%f %63s", &dxNumber, dxUnit);
    platform::Scan(dy.c_str(), L"%f %63s", &dyNumber, dyUnit);
    // Cursors on the same x have no slope; 0 is shown instead of dividing by nothing.
    const float value = std::fabs(dxNumber) > kyv_graph_chart::kSmallSpan ? dyNumber / dxNumber : 0.0F;
    slope = platform::Format(L"%0.6f %s/%s", static_cast<double>(value), dyUnit, dxUnit);
    return 1;
}

int CKyvGraphChart::GetThirdCursorPosPhysValues(double& x3, double& y3, double& x1, double& x2) const
{
    const CKyvGraphWnd* window = GetKyvGraphWnd();
    const CChartCurve* curve = GetCursorModeCurve();
    if (window == nullptr || curve == nullptr)
        return 0;
    float l1 = 0.0F;
    float l2 = 0.0F;
    float t = 0.0F;
    window->GetCursorModeRanges(l1, l2, t);
    const POINT p3 = SnapCursor(*curve, t);
    x3 = PixelToX(p3.x);
    y3 = PixelToY(p3.y);
    x1 = PixelToX(SnapCursor(*curve, l1).x);
    x2 = PixelToX(SnapCursor(*curve, l2).x);
    return 1;
}

int CKyvGraphChart::GetXYUnits(std::wstring& xUnit, std::wstring& yUnit) const
{
    CKyvGraphWnd* window = GetKyvGraphWnd();
    if (window == nullptr)
        return 0;
    KyvAxisUnitText(m_pXAxis, xUnit);
    KyvAxisUnitText(GetYAxis(window->GetSelectedAxis()), yUnit);
    return 1;
}

int CKyvGraphChart::GetCursorModeCurveStatus(std::wstring& text) const
{
    int i0 = 0;
    int i1 = 0;
    float dx = 0.0F;
    const CKyvPageCurveData* data = CursorSpanData(GetMeasuredCurve(), i0, i1, dx);
    if (data == nullptr)
        return 0;
    return data->GetCurveStatus(text, i0, i1, dx);
}

int CKyvGraphChart::GetCursorModeCurvePeaks(float& maxY, float& xAtMax, float& minY, float& xAtMin, std::wstring& xUnit,
                                            std::wstring& yUnit)
{
    int i0 = 0;
    int i1 = 0;
    float dx = 0.0F;
    const CKyvPageCurveData* data = CursorSpanData(GetMeasuredCurve(), i0, i1, dx);
    if (data == nullptr)
        return 0;
    if (data->GetCurvePeakValues(maxY, xAtMax, minY, xAtMin, xUnit, yUnit, i0, i1, dx) == 0)
        return 0;
    // Kept for GetXAtYMinMax, and only after a successful search, so a failed one leaves the
    // previous positions in place.
    m_fXAtMax = xAtMax;
    m_fXAtMin = xAtMin;
    return 1;
}

// Returns what the last successful GetCursorModeCurvePeaks call found, without searching again.
// Call that one first; the result of 1 says nothing about whether it succeeded.
int CKyvGraphChart::GetXAtYMinMax(float& xAtMax, float& xAtMin) const
{
    xAtMax = m_fXAtMax;
    xAtMin = m_fXAtMin;
    return 1;
}

int CKyvGraphChart::GetHalfPowerPointFromChart(float& x, float level, float fromX, int fromStart) const
{
    int i0 = 0;
    int i1 = 0;
    float dx = 0.0F;
    float scale = 0.0F;
    float offset = 0.0F;
    const CKyvPageCurveData* data = CursorSpanData(GetCursorModeCurve(), i0, i1, dx);
    if (data == nullptr || data->GetDataModifiers(0, scale, offset) == 0)
        return 0;
    // Turns fromX into a data index using the offset of the curve's X data: with an offset of 1
    // and a dx of 0.5, x = 6 is point 10.
    const int index = static_cast<int>((fromX - offset) / dx);
    // The search is narrowed on one side only: to the part from fromX onwards when fromStart is
    // set, otherwise to the part before it. max and min keep it within the cursor span.
    if (fromStart != 0)
        i0 = std::max(i0, index);
    else
        i1 = std::min(i1, index);
    return data->GetHalfPowerPointFromCurve(x, level, i0, i1, dx, fromStart);
}

int CKyvGraphChart::GetYPointFromXPointChart(float x, float& y) const
{
    int i0 = 0;
    int i1 = 0;
    float dx = 0.0F;
    const CKyvPageCurveData* data = CursorSpanData(GetCursorModeCurve(), i0, i1, dx);
    if (data == nullptr)
        return 0;
    return data->GetYPointFromXPointCurve(x, y, i0, i1, dx);
}

int CKyvGraphChart::GetSetPointPolarityFromChart(float x, int& polarity) const
{
    int i0 = 0;
    int i1 = 0;
    float dx = 0.0F;
    const CKyvPageCurveData* data = CursorSpanData(GetCursorModeCurve(), i0, i1, dx);
    if (data == nullptr)
        return 0;
    return data->GetSetPointPolarityFromCurve(x, polarity, i0, i1, dx);
}

// Finds the cursor a click belongs to, moves point.x onto it and returns its direction code.
// point.y is left for the caller to snap.
int CKyvGraphChart::ValidateXCursorPosition(POINT& point) const
{
    const CKyvGraphWnd* window = GetKyvGraphWnd();
    if (window == nullptr)
        return 0;
    float min = 0.0F;
    float max = 1.0F;
    window->GetSharedXDataRange(&min, &max);
    float l1 = 0.0F;
    float l2 = 0.0F;
    float t = 0.0F;
    window->GetCursorModeRanges(l1, l2, t);
    // A cursor beyond the visible range is treated as standing at the edge, so it can still be
    // grabbed.
    const int pa = GetXRangeToXPoint(std::max(min, l1));
    const int pb = GetXRangeToXPoint(std::min(l2, max));
    if (window->ShowThirdVerticalCursor() != 0) {
        const int pc = GetXRangeToXPoint(t);
        if (point.x <= (pc + pa) / 2) {
            point.x = pa;
            return CKyvGraphWnd::CURSOR_LINE1;
        }
        if (point.x <= (pc + pb) / 2) {
            point.x = pc;
            return CKyvGraphWnd::CURSOR_THIRD;
        }
        point.x = pb;
        return CKyvGraphWnd::CURSOR_LINE2;
    }
    if (std::abs(point.x - pa) <= std::abs(point.x - pb)) {
        point.x = pa;
        return CKyvGraphWnd::CURSOR_LINE1;
    }
    point.x = pb;
    return CKyvGraphWnd::CURSOR_LINE2;
}

void CKyvGraphChart::DrawCursorModeLine(CTGraphics* dc)
{
    CKyvGraphWnd* window = GetKyvGraphWnd();
    if (window == nullptr)
        return;
    // Without a target the window's memory bitmap is drawn on.
    if (dc == nullptr)
        dc = window->GetMemDC().GetGraphics();
    const CChartCurve* curve = GetCursorModeCurve();
    if (dc == nullptr || curve == nullptr || curve->GetVisible() == 0)
        return;
    float min = 0.0F;
    float max = 1.0F;
    window->GetSharedXDataRange(&min, &max);
    float l1 = 0.0F;
    float l2 = 0.0F;
    float t = 0.0F;
    window->GetCursorModeRanges(l1, l2, t);
    if (l1 < min || l2 > max) {
        window->SetCursorModeRanges(min, max, (min + max) / 2.0F);
        window->GetCursorModeRanges(l1, l2, t);
    }
    const POINT p1 = SnapCursor(*curve, l1);
    const POINT p2 = SnapCursor(*curve, l2);
    const POINT p3 = SnapCursor(*curve, t);
    // Happens when the plot rectangle is still all zero, because the clamp then puts the points at
    // the origin.
    if (p1.x == 0 && p1.y == 0 && p2.x == 0 && p2.y == 0)
        return;
    const bool third = window->ShowThirdVerticalCursor() != 0;
    dc->save();
    // Smoothing would spread the one-pixel lines over neighbouring pixels. The save and restore
    // around the drawing keep this setting from reaching later painting, so no return may be
    // placed between them.
    dc->setRenderHint(QPainter::Antialiasing, false);
    auto disc = [&](POINT at, COLORREF colour) {
        dc->setPen(Qt::NoPen);
        dc->setBrush(ChartColor(colour));
        dc->drawEllipse(QPoint(at.x, at.y), CURSOR_RADIUS, CURSOR_RADIUS);
    };
    auto line = [&](int x0, int y0, int x1, int y1, COLORREF colour, bool alternate) {
        QPen pen(ChartColor(colour));
        pen.setWidth(1);
        pen.setCosmetic(true);
        if (alternate)
            pen.setDashPattern({1.0, 1.0});   // every other pixel
        dc->setPen(pen);
        dc->setBrush(Qt::NoBrush);
        dc->drawLine(x0, y0, x1, y1);
    };
    disc(p1, CURSOR1_COLOUR);
    // When both cursors sit on one point the second disc would cover the first, so it is left out.
    const bool samePoint = p1.x == p2.x && p1.y == p2.y;
    if (window->ShowVerticalLine1Alone() == 0 && !samePoint)
        disc(p2, CURSOR2_COLOUR);
    if (window->GetCursorModeDLine() != 0 && !third)
        line(p1.x, p1.y, p2.x, p2.y, 0x000000, true);
    if (third) {
        disc(p3, CURSOR3_COLOUR);
        line(p3.x, m_rcPlot.top, p3.x, m_rcPlot.bottom, CURSOR3_COLOUR, false);
    }
    // A third cursor brings out both outer lines whatever the switches say, while the connecting
    // line and the horizontal lines are dropped.
    if (window->GetCursorModeVLine1() != 0 || third)
        line(p1.x, m_rcPlot.top, p1.x, m_rcPlot.bottom, CURSOR1_COLOUR, false);
    if (window->GetCursorModeVLine2() != 0 || third)
        line(p2.x, m_rcPlot.top, p2.x, m_rcPlot.bottom, CURSOR2_COLOUR, false);
    // Each horizontal line also depends on the switch of its own vertical line.
    if (window->GetCursorModeHLines() != 0 && !third) {
        if (window->GetCursorModeVLine1() != 0)
            line(m_rcPlot.left, p1.y, m_rcPlot.right, p1.y, HLINE_COLOUR, false);
        if (window->GetCursorModeVLine2() != 0)
            line(m_rcPlot.left, p2.y, m_rcPlot.right, p2.y, HLINE_COLOUR, false);
    }
    dc->restore();
}

void CKyvGraphChart::DrawZoomRect(CTGraphics& dc) const
{
    dc.save();
    QPen pen(Qt::black);
    pen.setStyle(Qt::DotLine);
    pen.setCosmetic(true);
    dc.setPen(pen);
    dc.setBrush(Qt::NoBrush);
    // The right and bottom of m_rcZoom hold the moving corner and can be smaller than the left and
    // top, so the rectangle is put in order before drawing.
    const int left = std::min(m_rcZoom.left, m_rcZoom.right);
    const int top = std::min(m_rcZoom.top, m_rcZoom.bottom);
    dc.drawRect(left, top, std::abs(m_rcZoom.right - m_rcZoom.left), std::abs(m_rcZoom.bottom - m_rcZoom.top));
    dc.restore();
}

// --- menu and commands ----------------------------------------------------------------------

int CKyvGraphChart::QueryContextMenu(CMenu& menu, int /*position*/, UINT firstId, POINT /*point*/)
{
    CKyvGraphWnd* window = GetKyvGraphWnd();
    if (window == nullptr)
        return 0;
    const int start = menu.GetMenuItemCount();
    // Ids are taken in sequence and kept in members for HandleContextCommands. Greyed entries use
    // theirs up too, so a full menu covers firstId to firstId + 13. The return value counts the
    // entries added to this menu and not the ids.
    UINT id = firstId;
    const bool selected = window->GetChartAt(window->GetSelectedChartIndex()) == this && window->GetSelectLines() != 0;
    const UINT lineFlags = selected ? MF_STRING : MF_STRING | MF_GRAYED;
    menu.AppendMenu(MF_SEPARATOR);
    m_nUnselectLinesId = id++;
    menu.AppendMenu(lineFlags, m_nUnselectLinesId, L"Unselect Lines");
    m_nNextCurveId = id++;
    menu.AppendMenu(lineFlags, m_nNextCurveId, L"Next Curve");
    m_nPrevCurveId = id++;
    menu.AppendMenu(lineFlags, m_nPrevCurveId, L"Previous Curve");
    m_nSwitchStyleId = id++;
    menu.AppendMenu(MF_STRING, m_nSwitchStyleId, m_nChartStyle == CHART_STYLE_BAR ? L"Switch to Normal Graph" : L"Switch to Bar Graph");
    // The page commands are left out while the window runs in real time.
    if (window->GetRealTime() == 0) {
        menu.AppendMenu(MF_SEPARATOR);
        const UINT first = GetYAxis(1) != nullptr ? MF_STRING : MF_STRING | MF_GRAYED;
        const UINT second = GetYAxis(2) != nullptr ? MF_STRING : MF_STRING | MF_GRAYED;
        auto popup = [&](const wchar_t* text, UINT& firstAxisId, UINT& secondAxisId, bool enabled) {
            CMenu sub;
            sub.CreatePopupMenu();
            firstAxisId = id++;
            secondAxisId = id++;
            sub.AppendMenu(enabled ? first : MF_STRING | MF_GRAYED, firstAxisId, L"Primary Axis");
            sub.AppendMenu(enabled ? second : MF_STRING | MF_GRAYED, secondAxisId, L"Secondary Axis");
            menu.AppendMenu(MF_POPUP, sub, text);
        };
        popup(L"Add Plot", m_nAddPlot1Id, m_nAddPlot2Id, true);
        // Slicing needs the slice window of the analysis program.
        popup(L"Slicing", m_nSlicing1Id, m_nSlicing2Id, HasSliceWindowCreator());
        popup(L"Page Info", m_nPageInfo1Id, m_nPageInfo2Id, true);
        popup(L"Cross Graph", m_nCrossGraph1Id, m_nCrossGraph2Id, true);
        popup(L"Change Page", m_nChangePage1Id, m_nChangePage2Id, true);
    }
    return menu.GetMenuItemCount() - start;
}

int CKyvGraphChart::HandleContextCommands(UINT id)
{
    CKyvGraphWnd* window = GetKyvGraphWnd();
    // Id 0 is what a popup menu returns when it is closed without a choice.
    if (window == nullptr || id == 0)
        return 0;
    const bool isSelected = window->GetChartAt(window->GetSelectedChartIndex()) == this;
    // On the selected chart this toggles line selection. On another chart it turns selection on
    // and makes that chart the selected one, then tells the listeners.
    if (id == m_nUnselectLinesId) {
        if (isSelected) {
            window->SetSelectLines(window->GetSelectLines() != 0 ? 0 : 1, 1);
        } else {
            window->SetSelectLines(1, 0);
            window->Redraw();
            window->SetSelectedChartndex(window->GetChartPointerToChartIndex(this), 0);
            SendDataModifiedEvent(this, NDataModified::SelectedChart, nullptr, window, nullptr);
        }
    } else if (id == m_nNextCurveId) {
        // With line selection off, the first use only turns it on and keeps the current curve; the
        // next use moves on.
        if (window->GetSelectLines() != 0) {
            window->SelectNextCurve();
        } else {
            window->SetSelectLines(1, 1);
        }
    } else if (id == m_nPrevCurveId) {
        // Read before the move, so the test does not depend on what the move does to the
        // selection. Unlike Next Curve, this command steps even when selection was off.
        const bool on = window->GetSelectLines() != 0;
        window->SelectPreviousCurve();
        if (!on)
            window->SetSelectLines(1, 1);
    } else if (id == m_nAddPlot1Id || id == m_nAddPlot2Id) {
        InitiateAddPlot(id == m_nAddPlot1Id ? 1 : 2);
    } else if (id == m_nCrossGraph1Id || id == m_nCrossGraph2Id) {
        InitiateCrossGraph(id == m_nCrossGraph1Id ? 1 : 2);
    } else if (id == m_nSlicing1Id || id == m_nSlicing2Id) {
        SlicePage(id == m_nSlicing1Id ? 1 : 2);
    } else if (id == m_nPageInfo1Id || id == m_nPageInfo2Id) {
        ShowPageInfo(id == m_nPageInfo1Id ? 1 : 2);
    } else if (id == m_nChangePage1Id || id == m_nChangePage2Id) {
        ShowPageParamChangeDialog(id == m_nChangePage1Id ? 1 : 2);
    } else if (id == m_nSwitchStyleId) {
        HandleSwitchChartStyle();
    } else {
        return 0;
    }
    return 1;
}

// Only records the source and the axis; nothing is drawn or opened until HandleLButtonDown runs in
// the chart the user clicks. A new call replaces an earlier pick.
void CKyvGraphChart::InitiateAddPlot(int axis)
{
    COrvaneGlobal* global = COrvaneGlobal::GetInstance();
    m_nSelectType = SELECT_ADD_PLOT;
    global->m_pAddPlotSourceWnd = GetKyvGraphWnd();
    global->m_pAddPlotSourceChart = this;
    m_nAddPlotAxis = axis;
}

void CKyvGraphChart::InitiateCrossGraph(int axis)
{
    InitiateAddPlot(axis);
    // Must come after InitiateAddPlot, which sets the type to SELECT_ADD_PLOT.
    m_nSelectType = SELECT_CROSS_GRAPH;
}

// Runs in the clicked chart, the target, and hands the work to the source chart. It does nothing
// when no pick is pending, or when a cross graph is asked for in a real-time window.
void CKyvGraphChart::HandleLButtonDown(POINT point)
{
    COrvaneGlobal* global = COrvaneGlobal::GetInstance();
    CKyvGraphChart* source = global->m_pAddPlotSourceChart;
    CKyvGraphWnd* window = GetKyvGraphWnd();
    if (window == nullptr || source == nullptr || global->m_pAddPlotSourceWnd == nullptr || source->GetSelectType() == SELECT_NONE)
        return;
    if (window->GetRealTime() != 0 && source->GetSelectType() == SELECT_CROSS_GRAPH)
        return;
    // A chart with one axis needs no question; only when both exist is the user asked.
    int axis = GetYAxis(1) != nullptr ? 1 : 2;
    if (GetYAxis(1) != nullptr && GetYAxis(2) != nullptr) {
        CMenu menu;
        menu.CreatePopupMenu();
        constexpr UINT kPrimary = 1;
        constexpr UINT kSecondary = 2;
        menu.AppendMenu(MF_STRING, kPrimary, L"Primary Axis");
        menu.AppendMenu(MF_STRING, kSecondary, L"Seconday Axis");
        POINT screen = point;
        window->ClientToScreen(screen);
        // The item ids 1 and 2 equal the axis numbers, so the choice is used directly. 0 means the
        // menu was dismissed, and the pick stays pending.
        axis = static_cast<int>(window->TrackPopupMenu(menu, TPM_RETURNCMD, screen));
        if (axis == 0)
            return;
    } else if (GetYAxis(1) == nullptr && GetYAxis(2) == nullptr) {
        return;
    }
    if (source->GetSelectType() == SELECT_ADD_PLOT)
        source->AddPlot(axis, this);
    else
        source->OpenCrossGraph(axis, this);
}

// Copies the page groups of the clicked chart's axis into the axis chosen on this chart, which is
// the source of the pick: the plot appears where the command was started. The identity and unit
// checks compare the first page of each axis only.
void CKyvGraphChart::AddPlot(int axis, CKyvGraphChart* target)
{
    using namespace kyv_graph_chart;
    COrvaneGlobal* global = COrvaneGlobal::GetInstance();
    CKyvGraphWnd* window = GetKyvGraphWnd();
    if (window == nullptr || global->m_pAddPlotSourceChart != this || global->m_pAddPlotSourceWnd != window)
        return;
    if (target == nullptr)
        target = this;
    CKyvPage* a = target->GetKyvPagePageItem(axis, 0);
    CKyvPage* b = GetKyvPagePageItem(m_nAddPlotAxis, 0);
    CChartYAxis* addAxis = GetYAxis(m_nAddPlotAxis);
    const CChartYAxis* targetAxis = target->GetYAxis(axis);
    if (a == nullptr || b == nullptr || addAxis == nullptr || targetAxis == nullptr)
        return;
    auto refuse = [&](const std::wstring& text) { GetUserDialogs().MessageBox(window, text, L"Lumo", MB_OK | MB_ICONEXCLAMATION); };
    // This also covers a click on the very axis the pick came from, where both pointers name one
    // page. The loop below therefore does not add groups to the axis it is walking through.
    if (a->GuidEqual(b)) {
        refuse(CLoadString(kSamePageStringId).GetResourceString());
        return;
    }
    std::wstring unitA;
    std::wstring unitB;
    a->GetXUnits(unitA);
    b->GetXUnits(unitB);
    if (unitA != unitB) {
        refuse(L"Pages with different x units cannot be combined");
        return;
    }
    a->GetZUnits(unitA);
    b->GetZUnits(unitB);
    if (unitA != unitB) {
        refuse(L"Pages with different Y units cannot be combined");
        return;
    }
    for (int g = 0; g < targetAxis->GetGroupSize(); ++g) {
        const auto* from = dynamic_cast<const CKyvPageCurveGroup*>(targetAxis->GetGroupAt(g));
        const CKyvPageItem* item = from != nullptr ? from->GetPageItem() : nullptr;
        // Groups that hold no page are skipped, and the rest are still added.
        if (item == nullptr || item->GetPage() == nullptr)
            continue;
        auto* group = dynamic_cast<CKyvPageCurveGroup*>(addAxis->CreateGroupAt(-1));
        if (group == nullptr)
            continue;
        group->AddPage(item->GetPage());
        if (from->GetAvgerageCurveVisible() != 0)
            group->SetAvgerageCurveVisible(1);
    }
    window->RecalcLayout();
    window->Redraw();
}

void CKyvGraphChart::OpenCrossGraph(int axis, CKyvGraphChart* target)
{
    COrvaneGlobal* global = COrvaneGlobal::GetInstance();
    CKyvGraphWnd* window = GetKyvGraphWnd();
    if (window == nullptr)
        return;
    if (target == nullptr)
        target = this;
    // The chart where the command was started supplies the X page and the clicked chart the Y
    // page.
    CKyvPage* xPage = GetKyvPagePageItem(m_nAddPlotAxis, 0);
    CKyvPage* yPage = target->GetKyvPagePageItem(axis, 0);
    if (auto* frame = GetFrameServices(window))
        frame->OpenCrossGraphWindow(xPage, yPage);
    // The pick ends here even when no frame services were found, so the next click is an ordinary
    // one.
    m_nSelectType = SELECT_NONE;
    global->m_pAddPlotSourceWnd = nullptr;
    global->m_pAddPlotSourceChart = nullptr;
}

void CKyvGraphChart::SlicePage(int axis)
{
    CKyvGraphWnd* window = GetKyvGraphWnd();
    if (window == nullptr)
        return;
    CKyvPage* page = GetKyvPagePageItem(axis, 0);
    bool made = false;
    if (page != nullptr && page->m_sPage.nGridXSize > 0 && page->m_sPage.nGridYSize > 0 && HasSliceWindowCreator() &&
        GetMDIParentFrame(static_cast<const QWidget*>(window)) != nullptr) {
        CKyvPage* header = nullptr;
        const int found = COrvaneGlobal::GetInstance()->GetImagePageHeader(page, header);
        // Only the return code matters; the header that may have been made belongs to this method
        // and is freed at once.
        delete header;
        if (found == 1) {
            // The creator works on a copy with the same identity, so the graph keeps its own page.
            // Nothing here frees the copy, so the creator has to take it over, even when it
            // returns false.
            CKyvPage* copy = page->GetCopy(CKyvPage::kCopySameIdentity);
            made = copy != nullptr && kyv_graph_chart::SliceCreator()(*window, copy);
        }
    }
    if (!made)
        GetUserDialogs().MessageBox(window, L"Slicing is not applicable ", L"Lumo", MB_OK | MB_ICONEXCLAMATION);
}

void CKyvGraphChart::ShowPageInfo(int axis)
{
    CKyvGraphWnd* window = GetKyvGraphWnd();
    CKyvPage* page = GetKyvPagePageItem(axis, 0);
    if (window == nullptr || page == nullptr)
        return;
    std::wstring info;
    fotrix::CAnalyze analyze;
    analyze.PageInfo(page, info);
    std::wstring text;
    text.reserve(info.size() + info.size() / 16);
    for (std::size_t i = 0; i < info.size(); ++i) {
        // Brings all line ends to CR LF without doubling them: the CR of a pair is skipped and its
        // LF writes both characters, while a lone CR or LF is expanded.
        if (info[i] == L'\r' && i + 1 < info.size() && info[i + 1] == L'\n')
            continue;
        if (info[i] == L'\n' || info[i] == L'\r')
            text += L"\r\n";
        else
            text += info[i];
    }
    CMessageBoxDlg dialog(window);
    dialog.m_strText = text;
    dialog.DoModal();
}

void CKyvGraphChart::ShowPageParamChangeDialog(int axis)
{
    CKyvGraphWnd* window = GetKyvGraphWnd();
    if (window == nullptr)
        return;
    CKyvGraphChangePageDlg dialog(window);
    // The dialog finds its page through these four fields, so they must be set before DoModal.
    // Group 0 is the group the other page commands use.
    dialog.m_pGraphWnd = window;
    dialog.m_nChartIndex = window->GetChartPointerToChartIndex(this);
    dialog.m_nAxis = axis;
    dialog.m_nGroupIndex = 0;
    dialog.DoModal();
}

void CKyvGraphChart::HandleSwitchChartStyle()
{
    m_nChartStyle = m_nChartStyle == CHART_STYLE_BAR ? CHART_STYLE_LINE : CHART_STYLE_BAR;
    if (CKyvGraphWnd* window = GetKyvGraphWnd())
        window->Redraw();
}

// Follows axis, group, page item and page, and returns null if one of them is missing or the group
// holds no page curves. Callers test only this result.
CKyvPage* CKyvGraphChart::GetKyvPagePageItem(int axis, int group) const
{
    const CChartYAxis* yAxis = GetYAxis(axis);
    const auto* pageGroup = yAxis != nullptr ? dynamic_cast<const CKyvPageCurveGroup*>(yAxis->GetGroupAt(group)) : nullptr;
    const CKyvPageItem* item = pageGroup != nullptr ? pageGroup->GetPageItem() : nullptr;
    return item != nullptr ? item->GetPage() : nullptr;
}

bool CKyvGraphChart::WritePageAlone(CKyvPage& page, const std::wstring& path)
{
    // The file code gets a copy, so writing cannot alter the page on display. The copy is declared
    // before the processor and therefore outlives it, which matters because the list holds a bare
    // pointer.
    std::unique_ptr<CKyvPage> copy(page.GetCopy(CKyvPage::kCopySameIdentity));
    if (!copy)
        return false;
    CKyvFileProcessor processor;
    std::list<CKyvPage*> pages{copy.get()};
    return processor.PutImageFile(path.c_str(), &pages, 1) == 1;
}

void CKyvGraphChart::SaveFileAs()
{
    using namespace kyv_graph_chart;
    CKyvGraphWnd* window = GetKyvGraphWnd();
    // Saves the first page of the primary axis only; a chart without one does nothing.
    CKyvPage* page = GetKyvPagePageItem(1, 0);
    if (window == nullptr || page == nullptr)
        return;
    CFileDialogEx dialog(FALSE, L"*.wz4", {}, OFN_HIDEREADONLY, L"WZ4 Files (*.wz4)|*.wz4|All Files (*.*)|*.*||", window);
    if (dialog.DoModal() != IDOK)
        return;
    const std::wstring path = dialog.GetPathName();
    const std::wstring caption = CLoadString(kSaveCaptionStringId).GetResourceString();
    // The same text serves every kind of failure, whether the file was read-only, had vanished or
    // could not be written.
    auto tellFailure = [&] {
        GetUserDialogs().MessageBox(window, path + L" -" + CLoadString(kReadOnlyStringId).GetResourceString(), caption,
                                    MB_OK | MB_ICONEXCLAMATION);
    };
    std::error_code error;
    // An error during the test also counts as not existing; the write is then tried and reports
    // its own failure.
    if (!std::filesystem::exists(path, error)) {
        if (!WritePageAlone(*page, path))
            tellFailure();
        return;
    }
    CAppendOverwriteDlg question(window);
    const std::wstring format = CLoadString(kFileExistsStringId).GetResourceString();
    question.m_strMessage = platform::Format(format.c_str(), path.c_str());
    question.DoModal();
    if (question.m_nAnswer != CAppendOverwriteDlg::kAppend && question.m_nAnswer != CAppendOverwriteDlg::kOverwrite)
        return;
    // Tested again because the file can vanish or become read-only while the question is open.
    if (!std::filesystem::exists(path, error) || IsReadOnly(path)) {
        tellFailure();
        return;
    }
    if (question.m_nAnswer == CAppendOverwriteDlg::kOverwrite) {
        // Replaced by a complete write only: a failed write leaves the old file as it was.
        if (!WritePageAlone(*page, path))
            tellFailure();
        return;
    }
    CKyvFileProcessor processor(path.c_str());
    std::unique_ptr<CKyvPage> copy(page->GetCopy(CKyvPage::kCopySameIdentity));
    bool written = false;
    if (copy) {
        written = processor.AddPage(copy.get(), true);
        // The copy is declared after the processor and so is freed first. It is taken out of the
        // processor before that, whether or not the page was added.
        processor.RemovePage(copy.get());
    }
    if (!written)
        tellFailure();
}
