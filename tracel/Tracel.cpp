/*
 * Offers a chart control as a thin handle on one reference-counted graph, with copies of the
 * handle sharing that graph. Callers name a curve by pane, axis, group and curve index. Small
 * lookup helpers walk that path and pass on a null from any level, so a missing graph or a wrong
 * index ends in a failure value instead of a crash. Data calls find the curve, get or make its
 * value arrays, change them and then mark curve and graph as modified so that ranges follow.
 * Mouse, keyboard and menu events go to the graph's tool object.
 */
#include "tracel/Tracel.h"

#include "kurvix/engine/ChartAxis.h"
#include "kurvix/engine/ChartCurve.h"
#include "kurvix/engine/ChartPane.h"
#include "kurvix/engine/ChartTools.h"
#include "tracel/TracelGraph.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <cwchar>
#include <new>

using namespace NTracelChart;

namespace {

// The highest input tool mode this control offers (the X-only zoom and pan are the engine's).
constexpr int kLastInputToolMode = 7;
// Returned by the data methods both when the indices lead to no curve and when the values could
// not be stored.
constexpr int kAddressFailed = -1;

// The cast is unchecked. It holds because the constructor, the one place here that makes a graph,
// creates a CTracelGraph, and copies only pass that pointer on.
CTracelGraph* Graph(CKurvix* graph)
{
    return static_cast<CTracelGraph*>(graph);
}

CChartPane* PaneAt(const CKurvix* graph, int pane)
{
    return graph ? graph->GetPaneAt(pane) : nullptr;
}

// Axis 0 is the primary Y axis, and every other number selects the secondary one.
CChartYAxis* AxisAt(const CKurvix* graph, int pane, int axis)
{
    const CChartPane* p = PaneAt(graph, pane);
    return p ? p->GetYAxis(axis == 0 ? CHART_AXIS_Y : CHART_AXIS_Y2) : nullptr;
}

CChartCurveGroup* GroupAt(const CKurvix* graph, int pane, int axis, int group)
{
    const CChartYAxis* a = AxisAt(graph, pane, axis);
    return a ? a->GetGroupAt(group) : nullptr;
}

// The last step of the chain PaneAt, AxisAt, GroupAt, CurveAt. Each step tests the result of the
// one before, so callers need a single null check for the whole address.
CChartCurve* CurveAt(const CKurvix* graph, int pane, int axis, int group, int curve)
{
    const CChartCurveGroup* g = GroupAt(graph, pane, axis, group);
    return g ? g->GetCurveAtEx(curve) : nullptr;
}

// The curve's Y or X values of this control's own kind; the X values are made on first use.
CTracelCurveData* YValues(CChartCurve* curve)
{
    // Needs a curve that is not null. The cast gives null when the curve already holds values of
    // another kind, so callers must test the result even though an array has just been made if
    // there was none.
    if (!curve->GetYData())
        curve->SetYData(curve->CreateCurveData());
    return dynamic_cast<CTracelCurveData*>(curve->GetYData());
}

CTracelCurveData* XValues(CChartCurve* curve)
{
    // Asking for the X values gives the curve an X array, so only the discrete data calls come
    // here. Evenly spaced curves are set through SetXData with a start and a step instead.
    if (!curve->GetXData())
        curve->SetXData(curve->CreateCurveData());
    return dynamic_cast<CTracelCurveData*>(curve->GetXData());
}

// New values change the curve's extents in X and Y, up to the graph.
void MarkModified(CKurvix* graph, CChartCurve* curve)
{
    // Callers have reached the curve through the graph, so neither pointer is null here. Either
    // value array may still be missing.
    if (CChartCurveData* y = curve->GetYData())
        y->SetDataModified();
    if (CChartCurveData* x = curve->GetXData())
        x->SetDataModified();
    curve->SetXDataModified();
    curve->SetYDataModified();
    graph->SetXDataModified();
}

CActiveTools* Tools(const CKurvix* graph)
{
    return graph ? graph->GetChartTool() : nullptr;
}

}  // namespace

// ---- life cycle ----

CTracel::CTracel()
{
    // A failed allocation or first update leaves the constructor before m_pGraph is set. The
    // methods therefore check the pointer on each call.
    CTracelGraph* graph = new (std::nothrow) CTracelGraph;
    if (!graph)
        return;
    // The handle's reference is taken before the first update, so that a failure can give the
    // graph up through Release as the destructor does.
    graph->AddRef();
    if (!graph->OnInitialUpdate()) {
        graph->Release(0);
        return;
    }
    m_pGraph = graph;
}

// The copy shows and changes the same graph, not a duplicate of its panes and data.
CTracel::CTracel(const CTracel& other) : m_pGraph(other.m_pGraph)
{
    if (m_pGraph)
        m_pGraph->AddRef();
}

CTracel& CTracel::operator=(const CTracel& other)
{
    // The new reference is taken before the old one is given up. On self-assignment with a single
    // reference the count goes 1, 2, 1; the other way round it would reach 0 and the graph would
    // be gone before it was kept.
    if (other.m_pGraph)
        other.m_pGraph->AddRef();
    if (m_pGraph)
        m_pGraph->Release(0);
    m_pGraph = other.m_pGraph;
    return *this;
}

CTracel::~CTracel()
{
    // Gives up this handle's reference only. Copies that still hold theirs keep the graph alive.
    if (m_pGraph)
        m_pGraph->Release(0);
}

// The constructor has already run this once on its graph, so a call from outside repeats it.
int CTracel::OnInitialUpdate()
{
    return m_pGraph ? m_pGraph->OnInitialUpdate() : 0;
}

int CTracel::UpdateData()
{
    return m_pGraph ? m_pGraph->UpdateData() : 0;
}

void CTracel::SetWindow(QWidget* window)
{
    if (m_pGraph)
        m_pGraph->SetWindow(window);
}

QWidget* CTracel::GetWindow() const
{
    return m_pGraph ? m_pGraph->GetWindow() : nullptr;
}

void CTracel::SetInterfacePtr(ITracelInterface* host)
{
    if (m_pGraph)
        Graph(m_pGraph)->SetTracelInterface(host);
}

void CTracel::SetBackColor(const COLORREF& color)
{
    if (m_pGraph)
        m_pGraph->SetBackColor(color);
}

void CTracel::Draw(QPainter& dc, RECT& rect, int xLogarithmic, double* xMin, double* xMax, int storeLayout)
{
    if (!m_pGraph)
        return;
    // The range counts only when both ends are given; a single pointer is ignored. The values are
    // copied into a local range, so the caller's numbers are not changed by drawing.
    if (xMin && xMax) {
        const SRange range{*xMin, *xMax};
        m_pGraph->Draw(&dc, &rect, &range, xLogarithmic, storeLayout);
    } else {
        m_pGraph->Draw(&dc, &rect, nullptr, xLogarithmic, storeLayout);
    }
}

// ---- structure ----

int CTracel::CreatePane()
{
    if (!m_pGraph)
        return -1;
    CChartPane* pane = m_pGraph->CreatePane();
    if (!pane || m_pGraph->AddPane(pane) < 0)
        return -1;
    // The index is the new last position: after adding a third pane this is 2.
    return m_pGraph->GetPaneCount() - 1;
}

int CTracel::RemovePane(int pane)
{
    CChartPane* p = PaneAt(m_pGraph, pane);
    return p ? m_pGraph->DeletePane(p) : 0;
}

int CTracel::ResetPane(int pane)
{
    CChartPane* p = PaneAt(m_pGraph, pane);
    if (!p)
        return 0;
    p->Reset();
    // The X range is shared by the graph's panes, so resetting one of them has to reach the graph
    // as a change in X.
    m_pGraph->SetXDataModified();
    return 1;
}

int CTracel::GetPaneCount() const
{
    return m_pGraph ? m_pGraph->GetPaneCount() : 0;
}

int CTracel::CreateSecondaryAxis(int pane)
{
    CChartPane* p = PaneAt(m_pGraph, pane);
    return p ? p->CreateSecondaryAxis() : -1;
}

int CTracel::CreateGroup(int pane, int axis)
{
    CChartYAxis* a = AxisAt(m_pGraph, pane, axis);
    CChartCurveGroup* group = a ? a->CreateGroup() : nullptr;
    // AddGroup reports failure with 0, whereas AddPane and AddCurve report it with a negative
    // value.
    if (!group || a->AddGroup(group) == 0)
        return 0;
    return a->GetGroupSize() - 1;
}

int CTracel::CreateCurve(int pane, int axis, int group)
{
    CChartCurveGroup* g = GroupAt(m_pGraph, pane, axis, group);
    CChartCurve* curve = g ? g->CreateCurve() : nullptr;
    if (!curve || g->AddCurve(curve) < 0)
        return -1;
    // A further curve can change the shared X extent, so the graph is told at once.
    m_pGraph->SetXDataModified();
    return g->GetCurveSize() - 1;
}

// ---- labels ----

int CTracel::SetTitleText(const std::wstring& text)
{
    CChartTitle* title = m_pGraph ? m_pGraph->GetTitle() : nullptr;
    if (!title)
        return 0;
    title->SetText(text);
    title->SetAlignment(ALIGN_CENTER);
    // The title is centred and updated on each call, so a new text needs no further step from the
    // caller.
    title->UpdateDisplay(title, nullptr);
    return 1;
}

int CTracel::SetSharedXAxisLabel(const std::wstring& text)
{
    CChartAxis* axis = m_pGraph ? m_pGraph->GetXAxis() : nullptr;
    if (!axis || !axis->GetLabel())
        return 0;
    axis->GetLabel()->SetLabelText(text);
    return 1;
}

int CTracel::SetSharedXAxisUnit(const std::wstring& text)
{
    CChartAxis* axis = m_pGraph ? m_pGraph->GetXAxis() : nullptr;
    if (!axis || !axis->GetLabel())
        return 0;
    axis->GetLabel()->SetUnit(text);
    return 1;
}

int CTracel::SetYAxisLabel(const std::wstring& text, int pane, int axis)
{
    CChartYAxis* a = AxisAt(m_pGraph, pane, axis);
    if (!a || !a->GetLabel())
        return 0;
    a->GetLabel()->SetLabelText(text);
    return 1;
}

// Null means that there is no such axis or label. Otherwise the pointer leads to the string the
// label hands out, not to a copy, so it should not be kept across changes to the pane.
const std::wstring* CTracel::GetYAxisLabel(int pane, int axis) const
{
    const CChartYAxis* a = AxisAt(m_pGraph, pane, axis);
    return a && a->GetLabel() ? &a->GetLabel()->GetLabelText() : nullptr;
}

int CTracel::SetYAxisUnit(const std::wstring& text, int pane, int axis)
{
    CChartYAxis* a = AxisAt(m_pGraph, pane, axis);
    if (!a || !a->GetLabel())
        return 0;
    a->GetLabel()->SetUnit(text);
    return 1;
}

const std::wstring* CTracel::GetYAxisUnit(int pane, int axis) const
{
    const CChartYAxis* a = AxisAt(m_pGraph, pane, axis);
    return a && a->GetLabel() ? &a->GetLabel()->GetUnit() : nullptr;
}

// ---- data ----

namespace {

// Shared by the three AddContinuousData overloads, which differ only in the type of the values.
// Nothing is marked as modified when the append fails.
template <typename T>
int AppendY(CKurvix* graph, int pane, int axis, int group, int curve, const T* values, int n, double gain,
            double offset)
{
    CChartCurve* c = CurveAt(graph, pane, axis, group, curve);
    CTracelCurveData* y = c ? YValues(c) : nullptr;
    if (!y || !y->Append(values, n, gain, offset))
        return kAddressFailed;
    MarkModified(graph, c);
    return 0;
}

// Both arrays take the values, or neither does.
bool AppendPairs(CTracelCurveData& xs, CTracelCurveData& ys, const double* x, const double* y, int n, double gain,
                 double offset)
{
    // The X values go in first and are cut back if the Y values fail. With 100 points stored and
    // 10 more to add, X grows to 110 and returns to 100, so that point i keeps its X and Y
    // together.
    const int before = xs.GetSize();
    if (!xs.Append(x, n, gain, offset))
        return false;
    if (ys.Append(y, n, gain, offset))
        return true;
    xs.Truncate(before);
    return false;
}

}  // namespace

// Adds after the values already stored and leaves the curve's X spacing as it is.
// SetContinuousData is the call that replaces both.
int CTracel::AddContinuousData(int pane, int axis, int group, int curve, const double* values, int n, double gain,
                               double offset)
{
    return AppendY(m_pGraph, pane, axis, group, curve, values, n, gain, offset);
}

int CTracel::AddContinuousData(int pane, int axis, int group, int curve, const int32_t* values, int n, double gain,
                               double offset)
{
    return AppendY(m_pGraph, pane, axis, group, curve, values, n, gain, offset);
}

int CTracel::AddContinuousData(int pane, int axis, int group, int curve, const float* values, int n, double gain,
                               double offset)
{
    return AppendY(m_pGraph, pane, axis, group, curve, values, n, gain, offset);
}

int CTracel::SetContinuousData(int pane, int axis, int group, int curve, const double* values, int n, double x0,
                               double dx, double gain, double offset)
{
    CChartCurve* c = CurveAt(m_pGraph, pane, axis, group, curve);
    CTracelCurveData* y = c ? YValues(c) : nullptr;
    if (!y)
        return kAddressFailed;
    // The old values are dropped only once the address has proved good. If the append then fails,
    // they are not brought back.
    y->Clear();
    const bool stored = y->Append(values, n, gain, offset);
    // The curve becomes evenly spaced, starting at x0 in steps of dx, even if it had X values of
    // its own before.
    c->SetXData(x0, dx);
    // Marked even when storing failed, because the clearing alone has changed the curve.
    MarkModified(m_pGraph, c);
    return stored ? 0 : kAddressFailed;
}

int CTracel::AddDiscreteData(int pane, int axis, int group, int curve, const double* x, const double* y, int n,
                             double gain, double offset)
{
    CChartCurve* c = CurveAt(m_pGraph, pane, axis, group, curve);
    CTracelCurveData* ys = c ? YValues(c) : nullptr;
    CTracelCurveData* xs = c ? XValues(c) : nullptr;
    if (!ys || !xs)
        return kAddressFailed;
    // Appends to both arrays or to neither, so a failure leaves the earlier points in place.
    const bool stored = AppendPairs(*xs, *ys, x, y, n, gain, offset);
    MarkModified(m_pGraph, c);
    return stored ? 0 : kAddressFailed;
}

int CTracel::SetDiscreteData(int pane, int axis, int group, int curve, const double* x, const double* y, int n,
                             double gain, double offset)
{
    CChartCurve* c = CurveAt(m_pGraph, pane, axis, group, curve);
    CTracelCurveData* ys = c ? YValues(c) : nullptr;
    CTracelCurveData* xs = c ? XValues(c) : nullptr;
    if (!ys || !xs)
        return kAddressFailed;
    // Both arrays are emptied together, after both were found, so a wrong address costs no data
    // and the arrays start again at the same length.
    xs->Clear();
    ys->Clear();
    const bool stored = AppendPairs(*xs, *ys, x, y, n, gain, offset);
    MarkModified(m_pGraph, c);
    return stored ? 0 : kAddressFailed;
}

int CTracel::SetXData(int pane, int axis, int group, int curve, double x0, double dx)
{
    CChartCurve* c = CurveAt(m_pGraph, pane, axis, group, curve);
    if (!c)
        return kAddressFailed;
    // Changes the spacing only; the Y values stay.
    c->SetXData(x0, dx);
    MarkModified(m_pGraph, c);
    return 0;
}

int CTracel::ClearData(int pane, int axis, int group, int curve)
{
    CChartCurve* c = CurveAt(m_pGraph, pane, axis, group, curve);
    if (!c)
        return kAddressFailed;
    c->ResetDisplayData();
    // Looks at the Y values directly and not through YValues, which would make an array just to
    // empty it. The curve itself stays, so its index can be used again.
    if (auto* y = dynamic_cast<CTracelCurveData*>(c->GetYData()))
        y->Clear();
    // Without X values the curve is evenly spaced again.
    c->SetXData(0.0, 1.0);
    MarkModified(m_pGraph, c);
    return 0;
}

// YValues makes the array if there is none, so room can be reserved before the first values are
// added.
int CTracel::SetYDataArraySize(int pane, int axis, int group, int curve, int n)
{
    CChartCurve* c = CurveAt(m_pGraph, pane, axis, group, curve);
    CTracelCurveData* y = c ? YValues(c) : nullptr;
    if (!y || !y->Reserve(n))
        return kAddressFailed;
    MarkModified(m_pGraph, c);
    return 0;
}

int CTracel::SetGraphModified()
{
    if (!m_pGraph)
        return kAddressFailed;
    m_pGraph->SetGraphModified();
    // The X data are marked too, so that ranges are worked out again along with the drawing.
    m_pGraph->SetXDataModified();
    return 0;
}

// ---- ranges ----

void CTracel::SetXRange(double min, double max)
{
    if (!m_pGraph)
        return;
    // The step of a range of no width is that of the data as they are now.
    m_pGraph->UpdateXAutoRange(nullptr);
    // Has to come after the update above. A range such as 5 to 5 has no width to take a step from.
    m_pGraph->SetSharedXDataRange(min, max);
}

// Without a graph the two arguments keep the values the caller put in.
void CTracel::GetXRange(double& min, double& max) const
{
    if (m_pGraph)
        m_pGraph->GetSharedXDataRange(min, max);
}

void CTracel::SetXAutoScale(int on)
{
    if (m_pGraph)
        m_pGraph->SetXAutoScale(on);
}

int CTracel::GetXAutoScale() const
{
    return m_pGraph ? m_pGraph->GetXAutoScale() : 0;
}

void CTracel::SetXLogarthmic(int on)
{
    if (m_pGraph)
        m_pGraph->SetXLogarithmic(on);
}

// The Y range belongs to the pane, so there is no axis index here.
int CTracel::SetYRange(int pane, double min, double max)
{
    CChartPane* p = PaneAt(m_pGraph, pane);
    if (!p)
        return 0;
    p->SetYDataRange(min, max);
    return 1;
}

// Returns 0 for an unknown pane and then leaves min and max untouched.
int CTracel::GetYRange(int pane, double& min, double& max) const
{
    const CChartPane* p = PaneAt(m_pGraph, pane);
    if (!p)
        return 0;
    min = p->GetYDataRange().min;
    max = p->GetYDataRange().max;
    return 1;
}

int CTracel::SetYAutoScale(int pane, int on)
{
    CChartPane* p = PaneAt(m_pGraph, pane);
    if (!p)
        return 0;
    p->SetYAutoScale(on);
    // The mode is set first, so that the pane's Y range is next worked out under the new mode.
    p->UpdateYDataModified();
    return 1;
}

int CTracel::GetYAutoScale(int pane) const
{
    const CChartPane* p = PaneAt(m_pGraph, pane);
    return p ? p->GetYAutoScale() : 0;
}

int CTracel::SetYLogarthmic(int pane, int on)
{
    CChartPane* p = PaneAt(m_pGraph, pane);
    if (!p)
        return 0;
    p->SetYLogarithmic(on);
    p->UpdateYDataModified();
    return 1;
}

int CTracel::GetYLogarthmic(int pane) const
{
    const CChartPane* p = PaneAt(m_pGraph, pane);
    return p ? p->GetYLogarithmic() : 0;
}

// ---- tools and input ----

int CTracel::SetInputToolMode(int mode)
{
    CActiveTools* tools = Tools(m_pGraph);
    // Modes 0 to 7 go through. A mode of 8 is turned down with -1 here, and the current mode
    // stays.
    if (!tools || mode < 0 || mode > kLastInputToolMode)
        return -1;
    return tools->SetInputToolMode(mode);
}

int CTracel::GetInputToolMode() const
{
    const CActiveTools* tools = Tools(m_pGraph);
    return tools ? tools->GetInputToolMode() : 0;
}

// The base mode is handed to the tools as given; the limit above applies to the input mode only.
int CTracel::SetBaseToolMode(int mode)
{
    CActiveTools* tools = Tools(m_pGraph);
    return tools ? tools->SetBaseToolMode(mode) : -1;
}

int CTracel::GetBaseToolMode() const
{
    const CActiveTools* tools = Tools(m_pGraph);
    return tools ? tools->GetBaseToolMode() : 0;
}

// From here to OnContextMenu the events go straight to the tools, whose answer is returned. With
// no graph or no tools the answer is 0.
int CTracel::OnMouseMove(UINT flags, const POINT& pt)
{
    CActiveTools* tools = Tools(m_pGraph);
    return tools ? tools->OnMouseMove(flags, pt) : 0;
}

int CTracel::OnMouseWheel(UINT flags, short delta, const POINT& pt)
{
    CActiveTools* tools = Tools(m_pGraph);
    return tools ? tools->OnMouseWheel(flags, delta, pt) : 0;
}

int CTracel::OnLButtonDown(UINT flags, const POINT& pt)
{
    CActiveTools* tools = Tools(m_pGraph);
    return tools ? tools->OnLButtonDown(flags, pt) : 0;
}

int CTracel::OnLButtonUp(UINT flags, const POINT& pt)
{
    CActiveTools* tools = Tools(m_pGraph);
    return tools ? tools->OnLButtonUp(flags, pt) : 0;
}

int CTracel::OnLButtonDblClk(UINT flags, const POINT& pt)
{
    CActiveTools* tools = Tools(m_pGraph);
    return tools ? tools->OnLButtonDblClk(flags, pt) : 0;
}

int CTracel::OnRButtonDown(UINT flags, const POINT& pt)
{
    CActiveTools* tools = Tools(m_pGraph);
    return tools ? tools->OnRButtonDown(flags, pt) : 0;
}

int CTracel::OnRButtonUp(UINT flags, const POINT& pt)
{
    CActiveTools* tools = Tools(m_pGraph);
    return tools ? tools->OnRButtonUp(flags, pt) : 0;
}

int CTracel::OnRButtonDblClk(UINT flags, const POINT& pt)
{
    CActiveTools* tools = Tools(m_pGraph);
    return tools ? tools->OnRButtonDblClk(flags, pt) : 0;
}

int CTracel::OnKeyDown(UINT character, UINT repeat, UINT flags)
{
    CActiveTools* tools = Tools(m_pGraph);
    return tools ? tools->OnKeyDown(character, repeat, flags) : 0;
}

int CTracel::SetCursor(UINT hitTest)
{
    CActiveTools* tools = Tools(m_pGraph);
    return tools ? tools->SetCursor(hitTest) : 0;
}

int CTracel::AddContextMenu(QMenu* menu)
{
    CActiveTools* tools = Tools(m_pGraph);
    return tools ? tools->AddContextMenu(menu) : 0;
}

int CTracel::OnContextMenu(UINT command)
{
    CActiveTools* tools = Tools(m_pGraph);
    return tools ? tools->OnContextMenu(command) : 0;
}

// ---- text ----

void _FormatTextWithEllipsis(wchar_t* text, int length, const QFont& font, int width, DWORD /*flags*/)
{
    // The text is shortened in place, and length counts the whole buffer including the terminator.
    // A length of 0 must leave here, since the subtraction below would wrap round to a huge
    // number.
    if (!text || length <= 0)
        return;
    // Nothing past the buffer is read either: a text without a terminator in it is longer than
    // the buffer holds, so it is shortened.
    const size_t size = size_t(std::find(text, text + length, L'\0') - text);
    const bool terminated = size < size_t(length);
    const size_t room = size_t(length) - 1;   // characters before the terminator
    // A copy is measured because the buffer is overwritten at the end. With a length of 8 and no
    // terminator, 7 characters are taken.
    const std::wstring original(text, std::min(size, room));
    const QFontMetrics metrics(font);
    const auto fits = [&](const std::wstring& candidate) {
        return metrics.horizontalAdvance(QString::fromStdWString(candidate)) <= width;
    };
    // A terminated text that fits, up to exactly the given width, is left as it is.
    if (terminated && fits(original))
        return;
    static constexpr wchar_t kEllipsis[] = L"...";
    // A tiny buffer gets fewer dots: a length of 3 has room for 2, and a length of 1 holds only
    // the terminator.
    const size_t dots = std::min<size_t>(3, room);
    // Starts with as many characters as fit in front of the dots. For a length of 8 the room is 7,
    // so at most 4 characters stay and "Pressure" without a terminator becomes at most "Pres...".
    size_t keep = std::min(original.size(), room - dots);
    // Takes one character at a time off the end until the rest fits together with the dots. At 0
    // the loop stops, and the dots are written even if they alone are too wide.
    while (keep > 0 && !fits(original.substr(0, keep) + kEllipsis))
        --keep;
    // The kept characters already stand at the front of the buffer, so only the dots are written.
    // As keep + dots is at most length - 1, the terminator still falls inside.
    std::copy_n(kEllipsis, dots, text + keep);
    text[keep + dots] = L'\0';
}
