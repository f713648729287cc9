/*
 * Manages one pane's axes, Y ranges and drawing, and draws the graph's title. Data changes set the
 * modified flag; UpdateYAutoRange then collects the extents of the Y axes and, while auto-scaling,
 * makes them the shown ranges. The primary range changes only through ApplyYRange, which tells the
 * host, while the secondary range is written directly and without a notification. Draw uses these
 * ranges for axes, grids and curves and, when asked, stores the rectangles the tools later need
 * for hit tests and coordinate conversion.
 */
#include "kurvix/engine/ChartPane.h"

#include "kurvix/engine/ChartAxis.h"
#include "kurvix/engine/ChartDraw.h"
#include "kurvix/engine/Kurvix.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace CHART_ENGINE_NAMESPACE {

// ---- CChartPane ----

const wchar_t* const CChartPane::s_className = L"CChartPane";

// The Y axes go first because they hold a pointer to the X axis; in this order none of them is
// left with a pointer to a released one.
CChartPane::~CChartPane()
{
    SetYAxis(nullptr, CHART_AXIS_Y2);
    SetYAxis(nullptr, CHART_AXIS_Y);
    SetXAxis(nullptr);
}

// Creates the axis by class name and sets its type, but does not put it into a slot of the pane;
// the caller passes it to SetXAxis or SetYAxis for that. The result is null for an unknown type or
// a failed creation.
CChartAxis* CChartPane::CreateAxis(int type)
{
    CChartAxis* axis = nullptr;
    if (type == CHART_AXIS_X)
        axis = CreateTyped<CChartAxis>(CChartAxis::s_className);
    else if (type == CHART_AXIS_Y || type == CHART_AXIS_Y2)
        axis = CreateTyped<CChartYAxis>(CChartYAxis::s_className);
    if (axis)
        axis->SetAxisType(type);
    return axis;
}

void CChartPane::UpdateClipRect(HDC* dc, const RECT& rect)
{
    // An existing clip is narrowed and not replaced, so the pane cannot paint outside the area its
    // caller allowed.
    if (dc)
        dc->setClipRect(ToQRect(rect), dc->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
}

int CChartPane::OnInitialUpdate()
{
    // Axes that were set before this call are kept.
    if (!m_pXAxis)
        SetXAxis(CreateAxis(CHART_AXIS_X));
    if (!m_pYAxis)
        SetYAxis(dynamic_cast<CChartYAxis*>(CreateAxis(CHART_AXIS_Y)), CHART_AXIS_Y);
    if (const auto* graph = dynamic_cast<const CKurvix*>(GetParent())) {
        m_backColor = graph->GetPaneBackColor();
        m_gridColor = graph->GetGridColor();
        m_axisColor = graph->GetAxisColor();
        // The pane's own X axis is shown only when the graph does not share one X range among its
        // panes.
        if (m_pXAxis)
            m_pXAxis->SetVisible(!graph->GetSharedXDataRangeFlag());
    }
    return 1;
}

void CChartPane::Reset()
{
    SetYAxis(nullptr, CHART_AXIS_Y2);
    if (m_pYAxis)
        m_pYAxis->DeleteAllGroup();
    // Set here as well, because SetYAxis returns before setting it when there was no secondary
    // axis to remove.
    m_bYModified = 1;
}

CChartYAxis* CChartPane::GetYAxis(int type) const
{
    return type == CHART_AXIS_Y2 ? m_pY2Axis : m_pYAxis;
}

void CChartPane::SetXAxis(CChartAxis* axis)
{
    if (axis == m_pXAxis)
        return;
    // The slot is emptied before the old axis is released, so code that runs during the release
    // finds no pointer to it.
    CChartClassBase* old = m_pXAxis;
    m_pXAxis = nullptr;
    ReleaseChild(old);
    m_pXAxis = axis;
    if (axis)
        AddNode(axis, this);
    // Both Y axes keep their own copy of the X axis pointer, so it has to be renewed here, also
    // when it becomes null.
    for (CChartYAxis* y : {m_pYAxis, m_pY2Axis})
        if (y)
            y->SetXAxis(axis);
}

void CChartPane::SetYAxis(CChartYAxis* axis, int type)
{
    // A reference to the chosen slot lets one body serve both axes; a type other than
    // CHART_AXIS_Y2 means the primary one.
    CChartYAxis*& slot = type == CHART_AXIS_Y2 ? m_pY2Axis : m_pYAxis;
    if (axis == slot)
        return;
    CChartClassBase* old = slot;
    slot = nullptr;
    ReleaseChild(old);
    slot = axis;
    if (axis) {
        axis->SetAxisType(type == CHART_AXIS_Y2 ? CHART_AXIS_Y2 : CHART_AXIS_Y);
        axis->SetXAxis(m_pXAxis);
        AddNode(axis, this);
    }
    m_bYModified = 1;
}

int CChartPane::CreateSecondaryAxis()
{
    if (m_pY2Axis)
        return 0;
    auto* axis = dynamic_cast<CChartYAxis*>(CreateAxis(CHART_AXIS_Y2));
    if (!axis)
        return -1;
    SetYAxis(axis, CHART_AXIS_Y2);
    return 1;
}

void CChartPane::UpdateYDataModified()
{
    // The pane's flag makes the next UpdateYAutoRange do its work; the axes are told separately.
    m_bYModified = 1;
    for (CChartYAxis* axis : {m_pYAxis, m_pY2Axis})
        if (axis)
            axis->UpdateYDataModified();
}

int CChartPane::UpdateXAutoRange(SDataRange* out)
{
    int reported = 0;
    for (CChartYAxis* axis : {m_pYAxis, m_pY2Axis}) {
        SDataRange range;
        if (!axis || !axis->UpdateXAutoRange(&range))
            continue;
        // The first axis that reports replaces the stored interval and a second one is merged into
        // it, so an earlier result does not linger. When neither reports, the stored interval and
        // the caller's output stay as they were.
        if (!reported)
            m_xDataInterval = range;
        else
            _UnionDataRange(m_xDataInterval, range);
        reported = 1;
    }
    m_bXModified = 0;
    if (reported && out)
        *out = m_xDataInterval;
    return reported;
}

bool CChartPane::AxisYExtent(CChartYAxis* axis, const SRange& xRange, SDataRange& extent) const
{
    return axis && axis->UpdateYAutoRange(xRange, &extent);
}

namespace {

// A range of no width: the maximum moves by half the value; a constant 0 is shown around it.
void WidenFlatRange(SDataRange& range)
{
    if (range.min == range.max) {
        range.max = range.max + range.min / 2;
        range.absMin = std::max(range.absMin, std::fabs(range.step));
        range.absMax = std::max(range.absMax, std::fabs(range.step));
    }
    // Still equal when the value was 0, since adding half of it changed nothing; the range becomes
    // -1 to 1.
    if (range.min == range.max) {
        range.min -= 1.0;
        range.max += 1.0;
    }
}

}  // namespace

int CChartPane::UpdateYAutoRange(const SRange& xRange)
{
    // A new xRange alone causes no recalculation; the modified flag must be set too. A return of 0
    // therefore means either nothing to do or nothing reported.
    if (!m_bYModified)
        return 0;
    m_bYModified = 0;
    SDataRange range;
    const bool primary = AxisYExtent(m_pYAxis, xRange, range);
    SDataRange range2;
    const bool secondary = AxisYExtent(m_pY2Axis, xRange, range2);
    if (primary) {
        // The host is called with the extent as the curves reported it, before a flat range is
        // widened, and only for the primary axis.
        if (IChartInterface* host = FindChartInterface(this))
            host->ValidateYAutoRange(m_nPaneId, range.min, range.max);
        WidenFlatRange(range);
        // The data interval is recorded even with auto-scaling off; only the shown range then
        // stays untouched.
        m_yDataInterval = range;
        if (m_bYAutoScale)
            ApplyYRange(range);
    }
    if (secondary) {
        WidenFlatRange(range2);
        m_y2DataInterval = range2;
        if (m_bYAutoScale)
            m_y2Range = range2;
    }
    return primary || secondary ? 1 : 0;
}

void CChartPane::SetYDataRange(double min, double max)
{
    // Starts from the current range so that its step and absolute limits survive; only the two
    // ends are replaced.
    SDataRange range = m_yRange;
    range.min = std::min(min, max);
    range.max = std::max(min, max);
    SetYDataRange(range);
}

void CChartPane::SetYDataRange(const SDataRange& range)
{
    m_bYAutoScale = 0;
    SDataRange applied = range;
    if (applied.min > applied.max)
        std::swap(applied.min, applied.max);
    applied.absMin = std::max(applied.absMin, std::fabs(applied.step));
    applied.absMax = std::max(applied.absMax, std::fabs(applied.step));
    ApplyYRange(applied);
}

void CChartPane::SetY2DataRange(double min, double max)
{
    // One flag serves both axes, so fixing the secondary range also stops the primary one from
    // auto-scaling.
    m_bYAutoScale = 0;
    m_y2Range.min = std::min(min, max);
    m_y2Range.max = std::max(min, max);
    m_y2Range.absMin = std::max(m_y2Range.absMin, std::fabs(m_y2Range.step));
    m_y2Range.absMax = std::max(m_y2Range.absMax, std::fabs(m_y2Range.step));
}

SRange CChartPane::GetYRange(int type) const
{
    const SDataRange& range = type == CHART_AXIS_Y2 ? m_y2Range : m_yRange;
    return SRange{range.min, range.max};
}

void CChartPane::ZoomYDataRange(double min, double max)
{
    // The fractions must be taken from the old primary range, so the secondary axis is handled
    // before SetYDataRange. On linear axes, zooming 0 to 100 into 25 to 75 gives fractions 0.25
    // and 0.75, and a secondary range of 0 to 10 becomes 2.5 to 7.5. If a fraction is not finite,
    // the secondary range is left alone.
    const SRange old = GetYRange();
    const double from = _ValueToFraction(old, m_bYLog, min);
    const double to = _ValueToFraction(old, m_bYLog, max);
    if (m_pY2Axis && std::isfinite(from) && std::isfinite(to)) {
        const SRange old2 = GetYRange(CHART_AXIS_Y2);
        SetY2DataRange(_FractionToValue(old2, m_bYLog, from), _FractionToValue(old2, m_bYLog, to));
    }
    SetYDataRange(min, max);
}

void CChartPane::ApplyYRange(const SDataRange& range)
{
    // An unchanged range does not reach the host, so repeated updates cause no repeated
    // notifications.
    if (range == m_yRange)
        return;
    m_yRange = range;
    if (IChartInterface* host = FindChartInterface(this))
        host->OnYRangeChanged(m_nPaneId, m_yRange.min, m_yRange.max);
}

void CChartPane::GetSharedXDataRange(double& min, double& max) const
{
    if (const auto* graph = dynamic_cast<const CKurvix*>(GetParent()))
        graph->GetSharedXDataRange(min, max);
    else {
        min = m_xRange.min;
        max = m_xRange.max;
    }
}

void CChartPane::Draw(HDC* dc, const RECT& paneRect, const RECT& layoutChartRect, const SRange& xRange, int xLog,
                      int storeLayout)
{
    if (dc)
        dc->fillRect(ToQRect(paneRect), ToQColor(m_backColor));
    // Without the shared X axis the pane's own one takes its strip off the chart's bottom.
    RECT chartRect = layoutChartRect;
    // The axis is offered everything from the chart's top to the pane's bottom. The bottom that
    // DrawDivision leaves in area becomes the chart's bottom, limited to lie between the chart's
    // top and the layout's bottom.
    if (m_pXAxis && m_pXAxis->GetVisible()) {
        RECT area = chartRect;
        area.bottom = std::max(area.top, paneRect.bottom);
        m_pXAxis->DrawDivision(dc, &area, &xRange, xLog, storeLayout);
        chartRect.bottom = std::max(chartRect.top, std::min(chartRect.bottom, area.bottom));
    }
    // Stored after the X axis strip is taken off, so hit tests and conversions work on the area
    // the curves really occupy.
    if (storeLayout) {
        m_rcPane = paneRect;
        m_rcChart = chartRect;
    }
    // A null painter makes this a pure layout pass, which ends once the rectangles are known.
    if (!dc)
        return;
    const SRange yRange = GetYRange();
    if (m_pYAxis) {
        RECT area{paneRect.left, chartRect.top, chartRect.left, chartRect.bottom};
        area.left = std::max(paneRect.left, chartRect.left - Y_AXIS_WIDTH - (m_pYAxis->GetLabel()
                                                                               ? m_pYAxis->GetLabel()->GetSize().cx
                                                                               : 0));
        m_pYAxis->DrawDivision(dc, &area, &yRange, m_bYLog, storeLayout);
    }
    const SRange y2Range = GetYRange(CHART_AXIS_Y2);
    if (m_pY2Axis) {
        RECT area{chartRect.right, chartRect.top, paneRect.right, chartRect.bottom};
        m_pY2Axis->DrawDivision(dc, &area, &y2Range, m_bYLog, storeLayout);
    }
    // The clip is for grids and curves alone. The axes lie outside the chart rectangle and are
    // drawn before it is set.
    dc->save();
    UpdateClipRect(dc, chartRect);
    DrawXGrid(dc, chartRect, xRange, xLog);
    DrawYGrid(dc, chartRect);
    if (m_pYAxis)
        m_pYAxis->Draw(dc, chartRect, xRange, xLog, yRange, m_bYLog);
    if (m_pY2Axis)
        m_pY2Axis->Draw(dc, chartRect, xRange, xLog, y2Range, m_bYLog);
    dc->restore();
}

void CChartPane::DrawXGrid(HDC* dc, const RECT& chartRect, const SRange& xRange, int xLog)
{
    if (!dc)
        return;
    dc->save();
    dc->setPen(QPen(ToQColor(m_gridColor), 1, Qt::DotLine));
    for (double tick : _GetDivisionTicks(xRange, xLog, chartRect.right - chartRect.left, X_LABEL_PITCH)) {
        PointF pt{tick, 0};
        // Only x is read afterwards, so an empty Y range will do.
        _ValueToWindow(pt, chartRect, xRange, xLog, SRange{}, 0);
        const int x = int(std::lround(pt.x));
        dc->drawLine(x, chartRect.top, x, chartRect.bottom);
    }
    dc->restore();
}

void CChartPane::DrawYGrid(HDC* dc, const RECT& chartRect)
{
    if (!dc)
        return;
    const SRange yRange = GetYRange();
    dc->save();
    dc->setPen(QPen(ToQColor(m_gridColor), 1, Qt::DotLine));
    const int pitch = m_bYLog ? Y_LOG_LABEL_PITCH : Y_LABEL_PITCH;
    for (double tick : _GetDivisionTicks(yRange, m_bYLog, chartRect.bottom - chartRect.top, pitch)) {
        PointF pt{0, tick};
        _ValueToWindow(pt, chartRect, SRange{}, 0, yRange, m_bYLog);
        const int y = int(std::lround(pt.y));
        dc->drawLine(chartRect.left, y, chartRect.right, y);
    }
    dc->restore();
}

// ---- CChartTitle ----

const wchar_t* const CChartTitle::s_className = L"CChartTitle";

CChartTitle::CChartTitle() : m_font(SystemMessageFont()) {}

int CChartTitle::GetHeight() const
{
    // The 10 spare pixels are split above and below the text, which Draw centres vertically.
    return TextHeight(m_font) + 10;
}

void CChartTitle::Draw(HDC* dc, const RECT& rect, int storeLayout)
{
    if (storeLayout)
        m_rect = rect;
    if (!dc)
        return;
    Qt::Alignment alignment = Qt::AlignLeft;
    if (m_nAlignment == ALIGN_CENTER)
        alignment = Qt::AlignHCenter;
    else if (m_nAlignment == ALIGN_RIGHT)
        alignment = Qt::AlignRight;
    dc->save();
    dc->setFont(ToQFont(m_font));
    dc->setPen(ToQColor(m_color));
    dc->drawText(ToQRect(rect), alignment | Qt::AlignVCenter | Qt::TextSingleLine, ToQString(m_text));
    dc->restore();
}

}  // namespace CHART_ENGINE_NAMESPACE
