/*
 * Turns mouse, wheel, key and menu input into new graph ranges, pane selections and cursor
 * positions, and draws the matching overlays. CActiveTools holds a base, a graph and an input
 * tool; input goes to the graph tool first and to the input tool if the result was 0, while the
 * base tool receives none. Zooming and panning build a window rectangle, convert two corners to
 * values under the current ranges and pass them to the virtual SetGraphDataRange, which the X and
 * Y variants limit to one direction. The selected pane's id lives in the holder, shared by its
 * tools.
 */
#include "kurvix/engine/ChartTools.h"

#include "kurvix/engine/ChartAxis.h"
#include "kurvix/engine/ChartCurve.h"
#include "kurvix/engine/ChartDraw.h"
#include "kurvix/engine/ChartPane.h"
#include "kurvix/engine/Kurvix.h"
#include "platform/Format.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace CHART_ENGINE_NAMESPACE {

namespace {

// Smaller differences are no range.
constexpr double RANGE_EPSILON = 1e-28;
// Serves as the tolerance on either side of a selector line and as the smallest gap kept between
// two lines.
constexpr int GRIP_PIXELS = 2;

struct SToolMode {
    int mode;
    const wchar_t* name;
};
// The names must equal the class names of the tools: they are used to create a tool and, in
// ModeOf, to recognise it. Modes start at 1 and rows at 0, so mode 3 is row 2.
constexpr SToolMode INPUT_MODES[] = {
    {1, L"CChartSelectTool"}, {2, L"CChartZoomTool"},  {3, L"CChartPanTool"},
    {4, L"CChartCursorTool"}, {5, L"CChartXYMarkerTool"}, {6, L"CChartYZoomTool"},
    {7, L"CChartYPanTool"},   {8, L"CChartXZoomTool"}, {9, L"CChartXPanTool"},
};
constexpr SToolMode BASE_MODES[] = {{1, L"CCurveSelectTool"}};
constexpr SToolMode GRAPH_MODES[] = {{1, L"CZoomSelectorTool"}};

// Returns the row index and not the mode; -1 stands for a mode the table does not have.
template <size_t N>
int FindModeRow(const SToolMode (&rows)[N], int mode)
{
    for (size_t i = 0; i < N; ++i)
        if (rows[i].mode == mode)
            return int(i);
    return -1;
}

// Compares the names as text and gives 0 both for no tool and for a tool that is not in the table.
template <size_t N>
int ModeOf(const SToolMode (&rows)[N], const CChartClassBase* tool)
{
    if (!tool)
        return 0;
    for (const SToolMode& row : rows)
        if (std::wcscmp(tool->GetClassType(), row.name) == 0)
            return row.mode;
    return 0;
}

// Puts the corners in order, so a drag may run in any direction.
RECT OrderedRect(POINT a, POINT b)
{
    return RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

}  // namespace

// ---- CToolBase ----

int CToolBase::OnMouseMove(UINT, const POINT&) { return 0; }
// The 0 these defaults return means "not handled" and lets CActiveTools::Route go on to the next
// tool.
int CToolBase::OnMouseWheel(UINT, short, const POINT&) { return 0; }
int CToolBase::OnLButtonDown(UINT, const POINT&) { return 0; }
int CToolBase::OnLButtonUp(UINT, const POINT&) { return 0; }
int CToolBase::OnLButtonDblClk(UINT, const POINT&) { return 0; }
int CToolBase::OnRButtonDown(UINT, const POINT&) { return 0; }
int CToolBase::OnRButtonUp(UINT, const POINT&) { return 0; }
int CToolBase::OnRButtonDblClk(UINT, const POINT&) { return 0; }
int CToolBase::OnKeyDown(UINT, UINT, UINT) { return 0; }
int CToolBase::SetCursor(UINT) { return 0; }
int CToolBase::OnContextMenu(UINT) { return 0; }
int CToolBase::AddContextMenu(HMENU) { return 0; }
void CToolBase::Draw(HDC&, const RECT&) {}

// ---- CChartBaseTool ----

const wchar_t* const CChartBaseTool::s_className = L"CChartBaseTool";

void CChartBaseTool::OnXRangeChanged(const SRange&) {}

// Climbs the parent chain, so a tool that is not yet attached below a graph gets null. Callers
// have to test for that.
CKurvix* CChartBaseTool::GetGraph() const
{
    for (CChartClassBase* node = GetParent(); node; node = node->GetParent())
        if (auto* graph = dynamic_cast<CKurvix*>(node))
            return graph;
    return nullptr;
}

// The holder derives from this class too and answers for itself; another tool finds it as its
// direct parent. The const_cast lets the const getters and SetPaneId share this lookup.
CActiveTools* CChartBaseTool::GetHolder() const
{
    if (auto* self = dynamic_cast<CActiveTools*>(const_cast<CChartBaseTool*>(this)))
        return self;
    return dynamic_cast<CActiveTools*>(GetParent());
}

// The id goes to the holder and not into the tool, so the selection survives a change of tool.
void CChartBaseTool::SetPaneId(int id)
{
    if (CActiveTools* holder = GetHolder())
        holder->SetSelectedPaneId(id);
}

int CChartBaseTool::GetPaneId() const
{
    const CActiveTools* holder = GetHolder();
    return holder ? holder->GetSelectedPaneId() : 0;
}

CChartPane* CChartBaseTool::GetSelectedPane() const
{
    const CKurvix* graph = GetGraph();
    return graph ? graph->GetPane(GetPaneId()) : nullptr;
}

// ---- CInputTool ----

const wchar_t* const CInputTool::s_className = L"CInputTool";

HITTEST CInputTool::GetHitTestCode(UINT, const POINT&)
{
    return HIT_NONE;
}

// The chart rectangle is enlarged by the hit margins, so a press just outside its edge still
// counts. Where enlarged rectangles overlap, the first visible pane in graph order wins.
CChartPane* CInputTool::HitPane(const POINT& pt) const
{
    const CKurvix* graph = GetGraph();
    if (!graph)
        return nullptr;
    for (int i = 0; i < graph->GetPaneCount(); ++i) {
        CChartPane* pane = graph->GetPaneAt(i);
        if (pane->GetVisible() &&
            RectContains(InflatedRect(pane->GetChartRect(), PANE_HIT_MARGIN_X, PANE_HIT_MARGIN_Y), pt))
            return pane;
    }
    return nullptr;
}

// ---- CChartSelectTool ----

const wchar_t* const CChartSelectTool::s_className = L"CChartSelectTool";

// Returns 1 for a press on a pane even when that pane was already selected. The derived tools rely
// on this result to start their drags, so it must not come to mean "selection changed".
int CChartSelectTool::OnLButtonDown(UINT, const POINT& pt)
{
    CChartPane* pane = HitPane(pt);
    if (!pane)
        return 0;
    if (pane->GetPaneID() == GetPaneId())
        return 1;
    SetPaneId(pane->GetPaneID());
    UpdateDisplay(this, nullptr);
    return 1;
}

int CChartSelectTool::OnRButtonDown(UINT, const POINT& pt)
{
    const CKurvix* graph = GetGraph();
    if (!graph)
        return 0;
    // Remembered for the menu command that may follow, so that OnContextMenu can zoom around the
    // place of the click. It is kept even when the click hit no pane.
    m_menuPoint = pt;
    m_bMenuPoint = 1;
    IChartInterface* host = graph->GetInterface();
    // There is no break here: with overlapping hit areas the host is told about each matching
    // pane.
    for (int i = 0; i < graph->GetPaneCount(); ++i) {
        const CChartPane* pane = graph->GetPaneAt(i);
        if (host && pane->GetVisible() &&
            RectContains(InflatedRect(pane->GetChartRect(), PANE_HIT_MARGIN_X, PANE_HIT_MARGIN_Y), pt))
            host->OnPaneRightClick(pane->GetPaneID(), pt);
    }
    return 1;
}

int CChartSelectTool::OnMouseWheel(UINT, short delta, const POINT& pt)
{
    CChartPane* pane = HitPane(pt);
    if (!pane || delta == 0)
        return 0;
    // Must come before UpdateToChartRect and ZoomAround, which both work on the selected pane.
    SetPaneId(pane->GetPaneID());
    // The exponent counts wheel notches: one notch forward zooms by WHEEL_ZOOM, one back by its
    // inverse, and half a notch (delta 60) by its square root. Fine-grained wheels thus add up to
    // the same zoom.
    const double factor = std::pow(WHEEL_ZOOM, double(delta) / WHEEL_DELTA);
    const POINT inside = UpdateToChartRect(pt);
    ZoomAround(PointF{double(inside.x), double(inside.y)}, factor, factor);
    return 1;
}

int CChartSelectTool::OnKeyDown(UINT character, UINT repeat, UINT)
{
    const CChartPane* pane = GetSelectedPane();
    if (!pane)
        return 0;
    const RECT& r = pane->GetChartRect();
    // Each step moves a tenth of the chart. A repeat count of 0 still moves one step and counts
    // above 100 are cut; with a chart 500 pixels wide and a count of 3, dx is 150.
    const double steps = std::max(1u, std::min(repeat, 100u));
    const double dx = (r.right - r.left) / 10.0 * steps;
    const double dy = (r.bottom - r.top) / 10.0 * steps;
    switch (character) {
    case VK_LEFT: MoveView(-dx, 0); return 1;
    case VK_RIGHT: MoveView(dx, 0); return 1;
    // Offsets are window pixels with y growing downwards, so a negative dy shows higher values.
    case VK_UP: MoveView(0, -dy); return 1;
    case VK_DOWN: MoveView(0, dy); return 1;
    case VK_ADD: ZoomAround(SelectedPaneCentre(), CLICK_ZOOM_IN, CLICK_ZOOM_IN); return 1;
    case VK_SUBTRACT: ZoomAround(SelectedPaneCentre(), CLICK_ZOOM_OUT, CLICK_ZOOM_OUT); return 1;
    default: return 0;
    }
}

int CChartSelectTool::AddContextMenu(HMENU menu)
{
    if (!menu)
        return 0;
    const struct {
        const char* text;
        UINT command;
    } entries[] = {{"Zoom In", ID_CHART_ZOOM_IN}, {"Zoom Out", ID_CHART_ZOOM_OUT}, {"Auto Scale", ID_CHART_AUTO_SCALE}};
    // The command id travels in the action's data; OnContextMenu expects the same id back.
    for (const auto& entry : entries)
        menu->addAction(QString::fromLatin1(entry.text))->setData(entry.command);
    return 1;
}

int CChartSelectTool::OnContextMenu(UINT command)
{
    CKurvix* graph = GetGraph();
    if (!graph)
        return 0;
    if (command == ID_CHART_AUTO_SCALE) {
        graph->SetXAutoScale(1);
        // Hidden panes are switched as well, so they fit their data when shown again.
        for (int i = 0; i < graph->GetPaneCount(); ++i)
            graph->GetPaneAt(i)->SetYAutoScale(1);
        RefreshGraph();
        return 1;
    }
    if (command != ID_CHART_ZOOM_IN && command != ID_CHART_ZOOM_OUT)
        return 0;
    // Without a remembered click, or with one outside the panes, the zoom is centred on the
    // selected pane.
    const CChartPane* pane = m_bMenuPoint ? HitPane(m_menuPoint) : nullptr;
    // Selected first because UpdateToChartRect below clamps to the selected pane's chart.
    if (pane)
        SetPaneId(pane->GetPaneID());
    if (!GetSelectedPane())
        return 0;
    const POINT inside = UpdateToChartRect(m_menuPoint);
    const PointF centre = pane ? PointF{double(inside.x), double(inside.y)} : SelectedPaneCentre();
    const double factor = command == ID_CHART_ZOOM_IN ? CLICK_ZOOM_IN : CLICK_ZOOM_OUT;
    ZoomAround(centre, factor, factor);
    return 1;
}

PointF CChartSelectTool::SelectedPaneCentre() const
{
    const CChartPane* pane = GetSelectedPane();
    if (!pane)
        return PointF{};
    const RECT& r = pane->GetChartRect();
    return PointF{(r.left + r.right) / 2.0, (r.top + r.bottom) / 2.0};
}

void CChartSelectTool::ZoomAround(const PointF& pt, double xFactor, double yFactor)
{
    const CChartPane* pane = GetSelectedPane();
    // Written as a negated comparison so that a NaN factor is refused along with zero and negative
    // ones.
    if (!pane || !(xFactor > 0) || !(yFactor > 0))
        return;
    const RECT& r = pane->GetChartRect();
    // Shrinks the distances from the point to the four edges by the factors, which keeps the point
    // at the same relative place. With a chart from 100 to 300, x at 150 and factor 2, the new
    // edges are 125 and 225; the point was a quarter of the way across and still is. A factor
    // below 1 puts the edges outside the chart and so zooms out.
    PointF first{pt.x - (pt.x - r.left) / xFactor, pt.y + (r.bottom - pt.y) / yFactor};
    PointF second{pt.x + (r.right - pt.x) / xFactor, pt.y - (pt.y - r.top) / yFactor};
    TranslatePoints(first, second, 1);
    SetGraphDataRange(first, second);
    RefreshGraph();
}

// Shifts the chart rectangle by pixels and reads the values at its corners. Working in pixels
// makes a step look equally long on linear and logarithmic axes.
void CChartSelectTool::MoveView(double dx, double dy)
{
    const CChartPane* pane = GetSelectedPane();
    if (!pane)
        return;
    const RECT& r = pane->GetChartRect();
    PointF first{r.left + dx, r.bottom + dy};
    PointF second{r.right + dx, r.top + dy};
    TranslatePoints(first, second, 1);
    SetGraphDataRange(first, second);
    RefreshGraph();
}

void CChartSelectTool::Draw(HDC& dc, const RECT&)
{
    const CChartPane* pane = GetSelectedPane();
    const CKurvix* graph = GetGraph();
    if (!pane || !graph || !pane->GetVisible())
        return;
    const RECT& r = pane->GetChartRect();
    dc.save();
    dc.setPen(QPen(ToQColor(graph->GetAxisColor()), 4, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    dc.setBrush(Qt::NoBrush);
    dc.drawRect(QRect(QPoint(r.left, r.top - 4), QPoint(r.right + 1, r.bottom + 5)));
    dc.restore();
}

// Converts both points in place, to values or back to window pixels, using the graph's X range and
// the selected pane's primary Y range. Without a pane or graph they stay unchanged. A conversion
// must be finished before a range is set, since it depends on the ranges in force.
void CChartSelectTool::TranslatePoints(PointF& first, PointF& second, int toValues) const
{
    const CChartPane* pane = GetSelectedPane();
    const CKurvix* graph = GetGraph();
    if (!pane || !graph)
        return;
    const SDataRange& x = graph->GetXDataRange();
    const SRange xRange{x.min, x.max};
    const SRange yRange = pane->GetYRange();
    for (PointF* pt : {&first, &second}) {
        if (toValues)
            _WindowToValue(*pt, pane->GetChartRect(), xRange, graph->GetXLogarithmic(), yRange,
                           pane->GetYLogarithmic());
        else
            _ValueToWindow(*pt, pane->GetChartRect(), xRange, graph->GetXLogarithmic(), yRange,
                           pane->GetYLogarithmic());
    }
}

PointF CChartSelectTool::TranslateToValue(const POINT& pt) const
{
    PointF first{double(pt.x), double(pt.y)};
    // TranslatePoints works on pairs, so a copy fills the second place and is discarded.
    PointF second = first;
    TranslatePoints(first, second, 1);
    return first;
}

POINT CChartSelectTool::UpdateToChartRect(const POINT& pt) const
{
    const CChartPane* pane = GetSelectedPane();
    if (!pane)
        return pt;
    const RECT& r = pane->GetChartRect();
    // std::clamp needs its lower bound not to exceed the upper one; the inner max ensures this for
    // a chart rectangle without a proper size. The right and bottom edges are allowed results
    // here, unlike in RectContains.
    return POINT{std::clamp(pt.x, r.left, std::max(r.left, r.right)),
                 std::clamp(pt.y, r.top, std::max(r.top, r.bottom))};
}

int CChartSelectTool::UpdateRectRange(const RECT& rect)
{
    // Accepts a rectangle with its edges in any order.
    const RECT r{std::min(rect.left, rect.right), std::min(rect.top, rect.bottom), std::max(rect.left, rect.right),
                 std::max(rect.top, rect.bottom)};
    // Window y grows downwards, so left-bottom holds the low values and right-top the high ones.
    // The caller still has to call RefreshGraph.
    PointF first{double(r.left), double(r.bottom)};
    PointF second{double(r.right), double(r.top)};
    TranslatePoints(first, second, 1);
    SetGraphDataRange(first, second);
    UpdateDisplay(this, nullptr);
    return 1;
}

void CChartSelectTool::SetGraphDataRange(const PointF& first, const PointF& second)
{
    SetGraphXRange(first.x, second.x);
    SetSelectedPaneYRange(first.y, second.y);
}

void CChartSelectTool::SetGraphXRange(double first, double second)
{
    // A range of practically no width is ignored and the old one stays. A NaN fails the comparison
    // and is ignored too. The ends may arrive in either order.
    if (CKurvix* graph = GetGraph(); graph && std::fabs(first - second) > RANGE_EPSILON)
        graph->SetSharedXDataRange(std::min(first, second), std::max(first, second));
}

void CChartSelectTool::SetSelectedPaneYRange(double first, double second)
{
    // ZoomYDataRange also carries the secondary axis along and switches the pane's auto-scaling
    // off.
    if (CChartPane* pane = GetSelectedPane(); pane && std::fabs(first - second) > RANGE_EPSILON)
        pane->ZoomYDataRange(first, second);
}

void CChartSelectTool::RefreshGraph()
{
    if (CKurvix* graph = GetGraph()) {
        graph->SetGraphModified();
        graph->UpdateData();
    }
}

// ---- zoom tools ----

const wchar_t* const CChartZoomTool::s_className = L"CChartZoomTool";
const wchar_t* const CChartXZoomTool::s_className = L"CChartXZoomTool";
const wchar_t* const CChartYZoomTool::s_className = L"CChartYZoomTool";

int CChartZoomTool::OnKeyDown(UINT character, UINT repeat, UINT flags)
{
    // Escape drops the drag without zooming: the button release that follows finds m_bDragging
    // cleared and does nothing. Outside a drag the key goes to the base class.
    if (character == VK_ESCAPE && m_bDragging) {
        m_bDragging = 0;
        UpdateDisplay(this, nullptr);
        return 1;
    }
    return CChartSelectTool::OnKeyDown(character, repeat, flags);
}

int CChartZoomTool::OnLButtonDown(UINT flags, const POINT& pt)
{
    // The base class selects the pressed pane first, so the clamping below already uses that
    // pane's chart.
    if (!CChartSelectTool::OnLButtonDown(flags, pt))
        return 0;
    m_start = m_end = UpdateToChartRect(pt);
    m_bDragging = 1;
    UpdateDisplay(this, nullptr);
    return 1;
}

int CChartZoomTool::OnMouseMove(UINT, const POINT& pt)
{
    if (!m_bDragging)
        return 0;
    m_end = UpdateToChartRect(pt);
    UpdateDisplay(this, nullptr);
    return 1;
}

int CChartZoomTool::OnLButtonUp(UINT flags, const POINT& pt)
{
    // Only a press on a pane starts a zoom; a lone release has nothing to act on.
    if (!m_bDragging)
        return 0;
    m_bDragging = 0;
    m_end = UpdateToChartRect(pt);
    const CChartPane* pane = GetSelectedPane();
    if (!pane)
        return 0;
    const RECT& chart = pane->GetChartRect();
    // Ctrl matters only where the pointer ended on the coordinate it started from; a real drag
    // zooms in with or without it.
    const bool zoomOut = (flags & MK_CONTROL) != 0;
    RECT rect = OrderedRect(m_start, m_end);
    // With no horizontal movement a window is made around the click. On a chart 500 pixels wide, a
    // click at 200 gives 100 to 300, which is two fifths of the width and zooms in; with Ctrl it
    // gives -300 to 700, twice the width, and zooms out.
    if (m_end.x == m_start.x) {
        const int width = chart.right - chart.left;
        const int d = zoomOut ? width : width / 5;
        rect.left = m_end.x - d;
        rect.right = m_end.x + d;
    }
    // Tested separately from x, so a drag along an exactly horizontal line gets a height by the
    // same rule.
    if (m_end.y == m_start.y) {
        const int height = chart.bottom - chart.top;
        const int d = zoomOut ? height : height / 5;
        rect.top = m_end.y - d;
        rect.bottom = m_end.y + d;
    }
    UpdateRectRange(rect);
    RefreshGraph();
    return 0;
}

void CChartZoomTool::Draw(HDC& dc, const RECT& rect)
{
    CChartSelectTool::Draw(dc, rect);
    if (!m_bDragging)
        return;
    dc.save();
    dc.setPen(QPen(Qt::black, 1, Qt::DotLine));
    dc.setBrush(Qt::NoBrush);
    const RECT r = OrderedRect(m_start, m_end);
    dc.drawRect(QRect(QPoint(r.left, r.top), QPoint(r.right, r.bottom)));
    dc.restore();
}

HITTEST CChartZoomTool::GetHitTestCode(UINT, const POINT& pt)
{
    // A running drag is reported wherever the pointer is, also outside the panes.
    if (m_bDragging)
        return HIT_ZOOMING;
    return HitPane(pt) ? HIT_ZOOM_OVER : HIT_NONE;
}

// Drops the Y part, so the height of the dragged rectangle has no effect and the pane keeps its Y
// range.
void CChartXZoomTool::SetGraphDataRange(const PointF& first, const PointF& second)
{
    SetGraphXRange(first.x, second.x);
}

// Drops the X part, so the X range shared by the panes stays as it is.
void CChartYZoomTool::SetGraphDataRange(const PointF& first, const PointF& second)
{
    SetSelectedPaneYRange(first.y, second.y);
}

// ---- pan tools ----

const wchar_t* const CChartPanTool::s_className = L"CChartPanTool";
const wchar_t* const CChartXPanTool::s_className = L"CChartXPanTool";
const wchar_t* const CChartYPanTool::s_className = L"CChartYPanTool";

int CChartPanTool::OnLButtonDown(UINT flags, const POINT& pt)
{
    if (!CChartSelectTool::OnLButtonDown(flags, pt))
        return 0;
    m_bPanning = 1;
    // Kept unclamped because Pan uses only differences between pointer positions.
    m_last = pt;
    return 1;
}

// Shifts the chart rectangle against the pointer movement and shows the values found there, so the
// curves follow the pointer. Moving from x 100 to 130 gives dx -30: what lay 30 pixels left of the
// chart's edge now starts at the edge.
void CChartPanTool::Pan(const POINT& pt)
{
    const CChartPane* pane = GetSelectedPane();
    if (!pane)
        return;
    RECT rect = pane->GetChartRect();
    const LONG dx = m_last.x - pt.x;
    const LONG dy = m_last.y - pt.y;
    rect = RECT{rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy};
    UpdateRectRange(rect);
    RefreshGraph();
    // The ranges have changed, so the next movement must be measured from here; keeping the old
    // point would apply this shift again.
    m_last = pt;
}

int CChartPanTool::OnMouseMove(UINT, const POINT& pt)
{
    if (!m_bPanning)
        return 0;
    Pan(pt);
    return 1;
}

int CChartPanTool::OnLButtonUp(UINT, const POINT& pt)
{
    if (!m_bPanning)
        return 0;
    // Applies the movement since the last mouse event before the drag ends.
    Pan(pt);
    m_bPanning = 0;
    return 1;
}

HITTEST CChartPanTool::GetHitTestCode(UINT, const POINT& pt)
{
    if (m_bPanning)
        return HIT_PANNING;
    return HitPane(pt) ? HIT_PAN_OVER : HIT_NONE;
}

void CChartXPanTool::SetGraphDataRange(const PointF& first, const PointF& second)
{
    SetGraphXRange(first.x, second.x);
}

void CChartYPanTool::SetGraphDataRange(const PointF& first, const PointF& second)
{
    SetSelectedPaneYRange(first.y, second.y);
}

// ---- XY marker ----

const wchar_t* const CChartXYMarkerTool::s_className = L"CChartXYMarkerTool";

int CChartXYMarkerTool::OnLButtonDown(UINT flags, const POINT& pt)
{
    if (!CChartSelectTool::OnLButtonDown(flags, pt))
        return 0;
    // A press in the hit margin is moved onto the chart, so the marker lines never start outside
    // it.
    const POINT clamped = UpdateToChartRect(pt);
    m_marker = PointF{double(clamped.x), double(clamped.y)};
    m_bVisible = 1;
    UpdateDisplay(this, nullptr);
    return 1;
}

int CChartXYMarkerTool::OnMouseMove(UINT, const POINT& pt)
{
    // The marker exists only while the button is held; OnLButtonUp hides it again.
    if (!m_bVisible)
        return 0;
    const POINT clamped = UpdateToChartRect(pt);
    m_marker = PointF{double(clamped.x), double(clamped.y)};
    UpdateDisplay(this, nullptr);
    return 1;
}

int CChartXYMarkerTool::OnLButtonUp(UINT, const POINT&)
{
    if (!m_bVisible)
        return 0;
    m_bVisible = 0;
    UpdateDisplay(this, nullptr);
    return 1;
}

void CChartXYMarkerTool::Draw(HDC& dc, const RECT& rect)
{
    CChartSelectTool::Draw(dc, rect);
    const CChartPane* pane = GetSelectedPane();
    if (!m_bVisible || !pane)
        return;
    const RECT& r = pane->GetChartRect();
    const int x = int(m_marker.x);
    const int y = int(m_marker.y);
    dc.save();
    dc.setPen(QPen(Qt::black, 1));
    dc.drawLine(r.left, y, r.right, y);
    dc.drawLine(x, r.top, x, r.bottom);
    RECT box{x + 10, y - 50, x + 70, y - 10};
    // The box normally spans x + 10 to x + 70, above the marker. Moving it 80 left gives x - 70 to
    // x - 10, the mirrored place on the other side.
    if (r.right < x + 75) {
        box.left -= 80;
        box.right -= 80;
    }
    // Close to the top, 60 pixels down turn y - 50 to y - 10 into y + 10 to y + 50, below the
    // marker.
    if (box.top - 5 < r.top) {
        box.top += 60;
        box.bottom += 60;
    }
    // The y value is read on the primary axis, since TranslatePoints uses that range.
    const PointF value = TranslateToValue(POINT{x, y});
    dc.setPen(Qt::white);
    dc.setFont(ToQFont(SystemMessageFont()));
    const QRect whole = ToQRect(box);
    const QRect upper(whole.left(), whole.top(), whole.width(), whole.height() / 2);
    dc.drawText(upper, Qt::AlignVCenter | Qt::TextSingleLine, ToQString(platform::Format(L" x - %.2f", value.x)));
    dc.drawText(whole, Qt::AlignVCenter | Qt::TextSingleLine, ToQString(platform::Format(L" y - %.2f", value.y)));
    dc.restore();
}

// ---- cursor tool ----

const wchar_t* const CChartCursorTool::s_className = L"CChartCursorTool";

int CChartCursorTool::OnInitialUpdate()
{
    // The cursors run along the curve chosen by the base tool, so a curve select tool is installed
    // if another or none is there. One already in place is kept together with its selection.
    if (CActiveTools* holder = GetHolder()) {
        const CChartBaseTool* base = holder->GetBaseTool();
        if (!base || !base->IsKindOf(CCurveSelectTool::s_className))
            holder->SetBaseToolMode(1);
    }
    // The cursors start at the two ends of the shown X range.
    if (const CKurvix* graph = GetGraph())
        graph->GetSharedXDataRange(m_first, m_second);
    return 1;
}

void CChartCursorTool::ValidateCursormodeRange()
{
    const CKurvix* graph = GetGraph();
    if (!graph)
        return;
    double lo = 0, hi = 0;
    graph->GetSharedXDataRange(lo, hi);
    // The bounds are ordered first, as std::clamp requires. A cursor outside the shown range is
    // moved to its nearer end.
    m_first = std::clamp(m_first, std::min(lo, hi), std::max(lo, hi));
    m_second = std::clamp(m_second, std::min(lo, hi), std::max(lo, hi));
}

void CChartCursorTool::SetCursorModeRanges(double first, double second)
{
    m_first = first;
    m_second = second;
    ValidateCursormodeRange();
}

void CChartCursorTool::GetCursorModeRanges(double& first, double& second) const
{
    first = m_first;
    second = m_second;
}

CChartCurve* CChartCursorTool::SelectedCurve() const
{
    const CActiveTools* holder = GetHolder();
    const auto* select = holder ? dynamic_cast<const CCurveSelectTool*>(holder->GetBaseTool()) : nullptr;
    return select ? select->GetSelectedCurve() : nullptr;
}

// Gives the window position of the selected curve at x. It fails, leaving pt untouched, when the
// curve is missing or hidden, has no y at x, or when there is no pane or graph.
bool CChartCursorTool::CursorPoint(double x, POINT& pt) const
{
    const CChartCurve* curve = SelectedCurve();
    double y = 0;
    if (!curve || !curve->GetVisible() || !curve->GetYDrawPoint(x, y))
        return false;
    const CChartPane* pane = GetSelectedPane();
    const CKurvix* graph = GetGraph();
    if (!pane || !graph)
        return false;
    // On the scale of the curve's own Y axis.
    const SDataRange& xRange = graph->GetXDataRange();
    const int type = curve->GetIndecise().secondary == 1 ? CHART_AXIS_Y2 : CHART_AXIS_Y;
    PointF value{x, y};
    _ValueToWindow(value, pane->GetChartRect(), SRange{xRange.min, xRange.max}, graph->GetXLogarithmic(),
                   pane->GetYRange(type), pane->GetYLogarithmic());
    // A logarithmic axis can yield a value that is not finite, and lround has no defined result
    // for one.
    if (!std::isfinite(value.x) || !std::isfinite(value.y))
        return false;
    pt = POINT{LONG(std::lround(value.x)), LONG(std::lround(value.y))};
    return true;
}

int CChartCursorTool::OnLButtonDown(UINT flags, const POINT& pt)
{
    if (!CChartSelectTool::OnLButtonDown(flags, pt))
        return 0;
    const CKurvix* graph = GetGraph();
    if (!graph || !graph->GetWindow())
        return 0;
    ValidateCursormodeRange();
    // Only the x positions are compared below, so 0 serves as a placeholder for y.
    PointF first{m_first, 0}, second{m_second, 0};
    TranslatePoints(first, second, 0);
    // Grabs the nearer cursor, and the first one on a tie. With cursors at 100 and 200, a press at
    // 160 is 60 and 40 pixels away and takes the second.
    m_nActive = std::fabs(second.x - pt.x) < std::fabs(first.x - pt.x) ? 1 : 0;
    POINT onCurve;
    if (CursorPoint(m_nActive ? m_second : m_first, onCurve)) {
        QWidget* window = graph->GetWindow();
        // Moves the mouse pointer onto the curve at the grabbed cursor. QCursor wants screen
        // coordinates, hence the mapping from the window.
        QCursor::setPos(window->mapToGlobal(QPoint(onCurve.x, onCurve.y)));
    }
    m_bDragging = 1;
    UpdateDisplay(this, nullptr);
    return 1;
}

int CChartCursorTool::OnMouseMove(UINT, const POINT& pt)
{
    if (!m_bDragging)
        return 0;
    const double v = TranslateToValue(pt).x;
    // When the dragged cursor passes the other one, the two exchange roles, which keeps m_first at
    // or below m_second during the drag. With cursors at 2 and 5 and the second dragged to 1,
    // m_second becomes 2, m_first becomes 1 and the first is now the active one.
    if (m_nActive == 1 && v < m_first) {
        m_second = m_first;
        m_first = v;
        m_nActive = 0;
    } else if (m_nActive == 0 && v > m_second) {
        m_first = m_second;
        m_second = v;
        m_nActive = 1;
    } else if (m_nActive == 1) {
        m_second = v;
    } else {
        m_first = v;
    }
    UpdateDisplay(this, nullptr);
    return 0;
}

int CChartCursorTool::OnLButtonUp(UINT, const POINT& pt)
{
    if (!m_bDragging)
        return 0;
    m_bDragging = 0;
    const double v = TranslateToValue(pt).x;
    (m_nActive == 1 ? m_second : m_first) = v;
    UpdateDisplay(this, nullptr);
    return 1;
}

void CChartCursorTool::Draw(HDC& dc, const RECT& rect)
{
    CChartSelectTool::Draw(dc, rect);
    POINT a, b;
    // Both cursors need a point on the curve; with only one of them nothing is drawn.
    if (!CursorPoint(m_first, a) || !CursorPoint(m_second, b))
        return;
    if (a.x == 0 && a.y == 0 && b.x == 0 && b.y == 0)
        return;
    dc.save();
    dc.setPen(QPen(Qt::black, 1));
    dc.setBrush(Qt::black);
    dc.drawEllipse(QPoint(a.x, a.y), 5, 5);
    if (a.x != b.x || a.y != b.y)
        dc.drawEllipse(QPoint(b.x, b.y), 5, 5);
    dc.setPen(QPen(Qt::black, 1, Qt::DotLine));
    dc.drawLine(a.x, a.y, b.x, b.y);
    dc.restore();
}

// ---- curve select tool ----

const wchar_t* const CCurveSelectTool::s_className = L"CCurveSelectTool";

// Looks the curve up by its ids each time and stores no pointer. A pane, axis, group or curve that
// cannot be found simply gives null, so callers must test the result.
CChartCurve* CCurveSelectTool::GetSelectedCurve() const
{
    const CChartPane* pane = GetSelectedPane();
    const CChartYAxis* axis = pane ? pane->GetYAxis(m_bSecondary ? CHART_AXIS_Y2 : CHART_AXIS_Y) : nullptr;
    const CChartCurveGroup* group = axis ? axis->GetGroup(m_nGroupId) : nullptr;
    return group ? group->GetCurveEx(m_nCurveId) : nullptr;
}

void CCurveSelectTool::SetSelectedCurve(int secondary, int groupId, int curveId)
{
    m_bSecondary = secondary;
    m_nGroupId = groupId;
    m_nCurveId = curveId;
}

void CCurveSelectTool::Draw(HDC& dc, const RECT&)
{
    CChartCurve* curve = GetSelectedCurve();
    const CChartPane* pane = GetSelectedPane();
    const CKurvix* graph = GetGraph();
    if (!curve || !pane || !graph || !curve->GetStyle())
        return;
    // This is a reference to the curve's own style, so the thicker look is only borrowed: the
    // saved copy has to be put back after drawing. A return added in between would leave the curve
    // thick.
    SCurveStyle& style = curve->GetStyle()->GetStyle();
    const SCurveStyle saved = style;
    style.lineWidth = 3.0f;
    style.markerSize = 4.0f;
    RECT clip = pane->GetChartRect();
    // ToQRect treats right and bottom as exclusive; one more pixel keeps the thick curve visible
    // on those edges.
    clip.right += 1;
    clip.bottom += 1;
    dc.save();
    dc.setClipRect(ToQRect(clip), dc.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    const SDataRange& x = graph->GetXDataRange();
    const SRange xRange{x.min, x.max};
    // The curve must be drawn on the range of its own axis, or the highlight would not lie over
    // it.
    const SRange yRange = pane->GetYRange(m_bSecondary ? CHART_AXIS_Y2 : CHART_AXIS_Y);
    curve->Draw(&dc, &pane->GetChartRect(), &xRange, graph->GetXLogarithmic(), &yRange, pane->GetYLogarithmic());
    dc.restore();
    style = saved;
}

// ---- zoom selector ----

const wchar_t* const CZoomSelectorTool::s_className = L"CZoomSelectorTool";

int CZoomSelectorTool::OnInitialUpdate()
{
    // The three positions are fractions of the chart width and not X values, so the lines stay in
    // place on the screen when the X range changes.
    m_start = 0.1;
    m_end = 0.3;
    m_cursor = 0.2;
    return 1;
}

// Without a point this is just the first visible pane. With one, the pane's exact chart rectangle
// must contain it; the margins of HitPane do not apply.
const CChartPane* CZoomSelectorTool::FirstVisiblePane(const POINT* containing) const
{
    const CKurvix* graph = GetGraph();
    if (!graph)
        return nullptr;
    for (int i = 0; i < graph->GetPaneCount(); ++i) {
        const CChartPane* pane = graph->GetPaneAt(i);
        if (pane->GetVisible() && (!containing || RectContains(pane->GetChartRect(), *containing)))
            return pane;
    }
    return nullptr;
}

double CZoomSelectorTool::ToValue(double fraction) const
{
    const CKurvix* graph = GetGraph();
    if (!graph)
        return 0.0;
    const SDataRange& x = graph->GetXDataRange();
    return _FractionToValue(SRange{x.min, x.max}, graph->GetXLogarithmic(), fraction);
}

void CZoomSelectorTool::GetFractions(double& start, double& end, double& cursor) const
{
    start = m_start;
    end = m_end;
    cursor = m_cursor;
}

// Returns 1 for the start line, 2 for the end line, 3 for the cursor, 4 for the area between the
// lines and 0 for a miss. With a chart from 0 to 1000 and the initial fractions, the lines are at
// 100, 200 and 300: x 101 gives 1, 199 gives 3, 250 gives 4 and 299 gives 2.
int CZoomSelectorTool::GetHitTest(const POINT& pt) const
{
    const CChartPane* pane = FirstVisiblePane(&pt);
    if (!pane)
        return 0;
    const RECT& r = pane->GetChartRect();
    const double width = r.right - r.left;
    const double s = r.left + m_start * width;
    const double e = r.left + m_end * width;
    const double c = r.left + m_cursor * width;
    if (pt.x < s - GRIP_PIXELS || pt.x > e + GRIP_PIXELS)
        return 0;
    // Tested before the cursor, so the start line wins when both are within reach.
    if (pt.x <= s + GRIP_PIXELS)
        return 1;
    if (std::fabs(pt.x - c) <= GRIP_PIXELS)
        return 3;
    if (pt.x < e - GRIP_PIXELS)
        return 4;
    return 2;
}

HITTEST CZoomSelectorTool::GetHitTestCode(UINT, const POINT& pt)
{
    switch (GetHitTest(pt)) {
    case 1:
    case 2:
    case 3: return HIT_SELECTOR_LINE;
    case 4: return HIT_SELECTOR_RANGE;
    default: return HIT_NONE;
    }
}

int CZoomSelectorTool::OnLButtonDown(UINT, const POINT& pt)
{
    // The grip is settled at the press and holds until the release, wherever the pointer goes in
    // between.
    m_nGrip = GetHitTest(pt);
    m_last = pt;
    return m_nGrip ? 1 : 0;
}

int CZoomSelectorTool::OnMouseMove(UINT, const POINT& pt)
{
    if (!m_nGrip)
        return 0;
    UpdateZoomSelector(pt, false);
    return 1;
}

int CZoomSelectorTool::OnLButtonUp(UINT, const POINT& pt)
{
    if (!m_nGrip)
        return 0;
    UpdateZoomSelector(pt, true);
    m_nGrip = 0;
    return 1;
}

// Moves the gripped part in pixels of the first visible pane, converts the result back to
// fractions and tells the host. The start stays left of the cursor and the cursor left of the end,
// as long as the pane is wide enough for the gaps.
void CZoomSelectorTool::UpdateZoomSelector(const POINT& pt, bool end)
{
    const CChartPane* pane = FirstVisiblePane(nullptr);
    const CKurvix* graph = GetGraph();
    if (!pane || !graph)
        return;
    const RECT& r = pane->GetChartRect();
    const double width = r.right - r.left;
    if (width <= 0)
        return;
    const double dx = pt.x - m_last.x;
    double s = r.left + m_start * width;
    double e = r.left + m_end * width;
    double c = r.left + m_cursor * width;
    const double lo = r.left + GRIP_PIXELS;
    const double hi = r.right - GRIP_PIXELS;
    bool rangeChanged = true;
    switch (m_nGrip) {
    case 4:
        // The move is refused as a whole, which preserves the width of the range. m_last is not
        // updated, so the distance keeps counting from the last accepted position and the range
        // moves again once the pointer comes back.
        if (s + dx < lo || e + dx > hi)
            return;   // the whole range would leave the pane
        s += dx;
        e += dx;
        c += dx;
        break;
    // The start may go from the pane's left edge up to just before the cursor. The inner max keeps
    // the bounds in order for std::clamp when there is no room.
    case 1: s = std::clamp(s + dx, lo, std::max(lo, c - GRIP_PIXELS)); break;
    case 2: e = std::clamp(e + dx, std::min(hi, c + GRIP_PIXELS), hi); break;
    case 3:
        c = std::clamp(c + dx, s + GRIP_PIXELS, std::max(s + GRIP_PIXELS, e - GRIP_PIXELS));
        // Moving the cursor alone leaves the range as it is, so the host gets just the cursor
        // notification.
        rangeChanged = false;
        break;
    default: return;
    }
    m_start = (s - r.left) / width;
    m_end = (e - r.left) / width;
    m_cursor = (c - r.left) / width;
    m_last = pt;
    if (IChartInterface* host = graph->GetInterface()) {
        const double start = ToValue(m_start);
        const double stop = ToValue(m_end);
        const double cursor = ToValue(m_cursor);
        if (rangeChanged) {
            host->ZoomSelectorRangeChange(start, stop);
            // The host hears of the range during the whole drag, but gets the closing call on the
            // release only.
            if (end)
                host->ZoomSelectorRangeChangeEnd(start, stop);
        }
        // Dragging the whole range carries the cursor along, so its value is reported in that case
        // too.
        if (m_nGrip == 4 || m_nGrip == 3)
            host->ZoomSelectorCursorChange(cursor);
    }
    UpdateDisplay(this, nullptr);
}

// Takes X values and stores them as fractions. The cursor is not moved; the range is bent to
// contain it instead.
void CZoomSelectorTool::SetZoomSelectorRange(double start, double end)
{
    const CKurvix* graph = GetGraph();
    if (!graph)
        return;
    const SDataRange& x = graph->GetXDataRange();
    // A range of no width has no fractions to convert to.
    if (x.max - x.min == 0.0)
        return;
    const SRange range{x.min, x.max};
    const double s = _ValueToFraction(range, graph->GetXLogarithmic(), start);
    const double e = _ValueToFraction(range, graph->GetXLogarithmic(), end);
    if (!std::isfinite(s) || !std::isfinite(e))
        return;
    // The request fits inside the shown range and around the cursor, so it is taken unchanged and
    // the host needs no message.
    if (s >= 0 && e <= 1 && m_cursor >= s && m_cursor <= e) {
        m_start = s;
        m_end = e;
        return;
    }
    // Limits the ends to the chart and to the cursor. With the cursor at 0.2, a request for 0.5 to
    // 0.8 becomes 0.2 to 0.8. The host is then told, because the result may differ from what was
    // asked.
    m_start = std::min(std::max(s, 0.0), m_cursor);
    m_end = std::max(std::min(e, 1.0), m_cursor);
    OnXRangeChanged(SRange{x.min, x.max});
}

void CZoomSelectorTool::GetZoomSelectorRange(double& start, double& end) const
{
    start = ToValue(m_start);
    end = ToValue(m_end);
}

double CZoomSelectorTool::GetCursor() const
{
    return ToValue(m_cursor);
}

// The fractions stay the same while the values they stand for change with the X range, so the host
// is sent the new ones. They are computed from the range passed in, not from the graph's current
// one.
void CZoomSelectorTool::OnXRangeChanged(const SRange& range)
{
    const CKurvix* graph = GetGraph();
    IChartInterface* host = graph ? graph->GetInterface() : nullptr;
    if (!host)
        return;
    const int logarithmic = graph->GetXLogarithmic();
    const double start = _FractionToValue(range, logarithmic, m_start);
    const double end = _FractionToValue(range, logarithmic, m_end);
    const double cursor = _FractionToValue(range, logarithmic, m_cursor);
    host->ZoomSelectorRangeChangeEnd(start, end);
    host->ZoomSelectorCursorChange(cursor);
}

void CZoomSelectorTool::Draw(HDC& dc, const RECT&)
{
    const CKurvix* graph = GetGraph();
    if (!graph)
        return;
    dc.save();
    // The lines appear in each visible pane at the same fractions, coloured to contrast with that
    // pane's own background.
    for (int i = 0; i < graph->GetPaneCount(); ++i) {
        const CChartPane* pane = graph->GetPaneAt(i);
        if (!pane->GetVisible())
            continue;
        const RECT& r = pane->GetChartRect();
        const double width = r.right - r.left;
        const QColor lines = ToQColor(InvertedHsv(pane->GetPaneBackColor()));
        const QColor cursor = ToQColor(CursorHsv(pane->GetPaneBackColor()));
        const auto vertical = [&](double fraction, const QColor& color) {
            const int x = int(std::lround(r.left + fraction * width));
            dc.setPen(QPen(color, 2));
            dc.drawLine(x, r.top, x, r.bottom);
        };
        vertical(m_start, lines);
        vertical(m_end, lines);
        vertical(m_cursor, cursor);
    }
    dc.restore();
}

// ---- CActiveTools ----

const wchar_t* const CActiveTools::s_className = L"CActiveTools";

CActiveTools::~CActiveTools()
{
    ReleaseInputTool();
    ReleaseGraphTool();
    ReleaseBaseTool();
}

int CActiveTools::OnInitialUpdate()
{
    SetInputToolMode(1);
    return 1;
}

// Swaps the tool in a slot and makes the new one a child of this holder. The slot is cleared
// before the release, so nothing can reach the old tool through it meanwhile. Passing the tool
// already in place changes nothing and does not release it.
template <typename T>
void CActiveTools::Replace(T*& slot, T* tool)
{
    if (tool == slot)
        return;
    CChartClassBase* old = slot;
    slot = nullptr;
    ReleaseChild(old);
    slot = tool;
    if (tool)
        AddNode(tool, this);
}

void CActiveTools::SetInpuTool(CInputTool* tool)
{
    Replace(m_pInput, tool);
}

void CActiveTools::SetBaseTool(CChartBaseTool* tool)
{
    Replace(m_pBase, tool);
}

void CActiveTools::SetGraphTool(CInputTool* tool)
{
    Replace(m_pGraph, tool);
}

// Returns the table row on success, so mode 1 gives 0, the same as removing the tool with mode 0.
// The result is -1 for an unknown mode or a failed creation, and the old tool then stays in place.
int CActiveTools::SetInputToolMode(int mode)
{
    if (mode == 0) {
        ReleaseInputTool();
        return 0;
    }
    const int row = FindModeRow(INPUT_MODES, mode);
    if (row < 0)
        return -1;
    CInputTool* tool = CreateTyped<CInputTool>(INPUT_MODES[row].name);
    if (!tool)
        return -1;
    SetInpuTool(tool);
    return row;
}

// Follows the same rules as SetInputToolMode. CChartCursorTool calls it with mode 1 to get its
// curve selection.
int CActiveTools::SetBaseToolMode(int mode)
{
    if (mode == 0) {
        ReleaseBaseTool();
        return 0;
    }
    const int row = FindModeRow(BASE_MODES, mode);
    if (row < 0)
        return -1;
    CChartBaseTool* tool = CreateTyped<CChartBaseTool>(BASE_MODES[row].name);
    if (!tool)
        return -1;
    SetBaseTool(tool);
    return row;
}

int CActiveTools::SetGraphToolMode(int mode)
{
    if (mode == 0) {
        ReleaseGraphTool();
        return 0;
    }
    const int row = FindModeRow(GRAPH_MODES, mode);
    if (row < 0)
        return -1;
    CInputTool* tool = CreateTyped<CInputTool>(GRAPH_MODES[row].name);
    if (!tool)
        return -1;
    SetGraphTool(tool);
    return row;
}

// Gives the mode number and not the row that SetInputToolMode returned.
int CActiveTools::GetInputToolMode() const
{
    return ModeOf(INPUT_MODES, m_pInput);
}

int CActiveTools::GetBaseToolMode() const
{
    return ModeOf(BASE_MODES, m_pBase);
}

int CActiveTools::GetGraphToolMode() const
{
    return ModeOf(GRAPH_MODES, m_pGraph);
}

void CActiveTools::SetSelectedPaneId(int id)
{
    // The host is notified of real changes only; selecting the same pane again is silent.
    if (id == m_nPaneId)
        return;
    m_nPaneId = id;
    if (const CKurvix* graph = GetGraph(); graph && graph->GetInterface())
        graph->GetInterface()->OnPaneSelected(id);
}

// A nonzero result from the graph tool ends the search. A tool that acts on an event but returns 0
// lets the input tool see it as well.
template <typename Call>
int CActiveTools::Route(Call call)
{
    int result = 0;
    if (m_pGraph)
        result = call(*m_pGraph);
    if (!result && m_pInput)
        result = call(*m_pInput);
    return result;
}

int CActiveTools::OnMouseMove(UINT flags, const POINT& pt)
{
    const int result = Route([&](CInputTool& tool) { return tool.OnMouseMove(flags, pt); });
    // Hit codes are not looked up while the left button is down, so the last reported code stays
    // in force throughout a drag.
    if (!m_bButtonDown && m_pGraph) {
        HITTEST code = m_pGraph->GetHitTestCode(flags, pt);
        if (code == HIT_NONE && m_pInput)
            code = m_pInput->GetHitTestCode(flags, pt);
        // Reported on a change only, not on each mouse movement.
        if (code != m_nHitTest) {
            m_nHitTest = code;
            if (const CKurvix* graph = GetGraph(); graph && graph->GetInterface())
                graph->GetInterface()->OnHitTestCodeChange(code);
        }
    }
    return result;
}

int CActiveTools::OnMouseWheel(UINT flags, short delta, const POINT& pt)
{
    return Route([&](CInputTool& tool) { return tool.OnMouseWheel(flags, delta, pt); });
}

int CActiveTools::OnLButtonDown(UINT flags, const POINT& pt)
{
    // Set before routing and whether or not a tool takes the press, because OnMouseMove depends on
    // it.
    m_bButtonDown = 1;
    return Route([&](CInputTool& tool) { return tool.OnLButtonDown(flags, pt); });
}

int CActiveTools::OnLButtonUp(UINT flags, const POINT& pt)
{
    m_bButtonDown = 0;
    return Route([&](CInputTool& tool) { return tool.OnLButtonUp(flags, pt); });
}

int CActiveTools::OnLButtonDblClk(UINT flags, const POINT& pt)
{
    return Route([&](CInputTool& tool) { return tool.OnLButtonDblClk(flags, pt); });
}

int CActiveTools::OnRButtonDown(UINT flags, const POINT& pt)
{
    return Route([&](CInputTool& tool) { return tool.OnRButtonDown(flags, pt); });
}

int CActiveTools::OnRButtonUp(UINT flags, const POINT& pt)
{
    return Route([&](CInputTool& tool) { return tool.OnRButtonUp(flags, pt); });
}

int CActiveTools::OnRButtonDblClk(UINT flags, const POINT& pt)
{
    return Route([&](CInputTool& tool) { return tool.OnRButtonDblClk(flags, pt); });
}

int CActiveTools::OnKeyDown(UINT character, UINT repeat, UINT flags)
{
    return Route([&](CInputTool& tool) { return tool.OnKeyDown(character, repeat, flags); });
}

int CActiveTools::OnContextMenu(UINT command)
{
    return Route([&](CInputTool& tool) { return tool.OnContextMenu(command); });
}

int CActiveTools::AddContextMenu(HMENU menu)
{
    return Route([&](CInputTool& tool) { return tool.AddContextMenu(menu); });
}

void CActiveTools::Draw(HDC& dc, const RECT& rect)
{
    // The order decides what covers what: the highlighted curve lies at the bottom and the input
    // tool's marks on top.
    if (m_pBase)
        m_pBase->Draw(dc, rect);
    if (m_pGraph)
        m_pGraph->Draw(dc, rect);
    if (m_pInput)
        m_pInput->Draw(dc, rect);
}

void CActiveTools::OnXRangeChanged(const SRange& range)
{
    // Unlike input events, this reaches all three tools, and no result stops it on the way.
    if (m_pBase)
        m_pBase->OnXRangeChanged(range);
    if (m_pGraph)
        m_pGraph->OnXRangeChanged(range);
    if (m_pInput)
        m_pInput->OnXRangeChanged(range);
}

}  // namespace CHART_ENGINE_NAMESPACE
