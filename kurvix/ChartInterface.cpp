/*
 * Turns a host's calls, addressed by pane, axis, group and curve number, into calls on the objects
 * of one graph. Each addressed call walks down from the graph, mostly through FindAxis and
 * FindCurve, and a missing link ends it with a fallback value. Tool and input calls reach the
 * graph's tools through GetTools. OnInitialUpdate or AttachGraph has to supply the graph first;
 * until then setters do nothing and getters give zero, null or an empty text, or leave their
 * out-parameters alone. Calls that change curve data also flag it as modified, on the curve, the
 * graph or both.
 */
#include "kurvix/ChartInterface.h"

#include "kurvix/engine/ChartAxis.h"
#include "kurvix/engine/ChartCurve.h"
#include "kurvix/engine/ChartPane.h"
#include "kurvix/engine/ChartTools.h"
#include "kurvix/engine/Kurvix.h"

namespace NChart {

CChartInterface::CChartInterface() = default;

CChartInterface::~CChartInterface()
{
    if (m_pGraph) {
        // The back pointer goes before the reference does: another holder can keep the graph alive
        // after this object, and it would then call back into a destroyed host.
        m_pGraph->SetInterface(nullptr);
        m_pGraph->Release(0);
    }
}

int CChartInterface::OnInitialUpdate()
{
    // A graph installed earlier by a derived host is kept, and a repeated call runs the initial
    // update on the same graph again.
    if (!m_pGraph)
        AttachGraph(new CKurvix);
    return m_pGraph->OnInitialUpdate();
}

bool CChartInterface::AttachGraph(CKurvix* graph)
{
    // A refused graph gets neither a reference nor a host, so it remains the caller's to dispose
    // of.
    if (m_pGraph || !graph)
        return false;
    m_pGraph = graph;
    // Paired with the one Release in the destructor.
    m_pGraph->AddRef();
    m_pGraph->SetInterface(this);
    return true;
}

int CChartInterface::UpdateData()
{
    return m_pGraph ? m_pGraph->UpdateData() : 0;
}

void CChartInterface::SetWindow(HWND window)
{
    if (m_pGraph)
        m_pGraph->SetWindow(window);
}

HWND CChartInterface::GetWindow() const
{
    return m_pGraph ? m_pGraph->GetWindow() : nullptr;
}

// Replaces this object as the receiver of the graph's callbacks. Called before there is a graph it
// has no lasting effect, since AttachGraph installs this object.
void CChartInterface::SetInterfacePtr(IChartInterface* host)
{
    if (m_pGraph)
        m_pGraph->SetInterface(host);
}

int CChartInterface::SetTitleText(const std::wstring& text)
{
    CChartTitle* title = m_pGraph ? m_pGraph->GetTitle() : nullptr;
    if (!title)
        return 0;
    title->SetText(text);
    // Setting the text also centres the title, whatever alignment it had before.
    title->SetAlignment(ALIGN_CENTER);
    return 1;
}

std::wstring CChartInterface::GetTitleText() const
{
    const CChartTitle* title = m_pGraph ? m_pGraph->GetTitle() : nullptr;
    return title ? title->GetText() : std::wstring();
}

void CChartInterface::SetTitleFont(const LOGFONTW& font)
{
    if (CChartTitle* title = m_pGraph ? m_pGraph->GetTitle() : nullptr)
        title->SetFont(font);
}

// Leaves font untouched when there is no title, so the caller should fill it with a default first;
// GetTitleColor works the same way.
void CChartInterface::GetTitleFont(LOGFONTW& font) const
{
    if (const CChartTitle* title = m_pGraph ? m_pGraph->GetTitle() : nullptr)
        font = title->GetFont();
}

void CChartInterface::SetTitleColor(const COLORREF& color)
{
    if (CChartTitle* title = m_pGraph ? m_pGraph->GetTitle() : nullptr)
        title->SetColor(color);
}

void CChartInterface::GetTitleColor(COLORREF& color) const
{
    if (const CChartTitle* title = m_pGraph ? m_pGraph->GetTitle() : nullptr)
        color = title->GetColor();
}

void CChartInterface::SetBackColor(COLORREF color)
{
    if (m_pGraph)
        m_pGraph->SetBackColor(color);
}

COLORREF CChartInterface::GetBackColor() const
{
    // The fallback 0 is also the COLORREF of black, so the result alone does not tell a black
    // background from a missing graph. The other colour getters share this.
    return m_pGraph ? m_pGraph->GetBackColor() : 0;
}

void CChartInterface::SetPaneBackColor(COLORREF color)
{
    if (m_pGraph)
        m_pGraph->SetPaneBackColor(color);
}

COLORREF CChartInterface::GetPaneBackColor() const
{
    return m_pGraph ? m_pGraph->GetPaneBackColor() : 0;
}

void CChartInterface::SetGridColor(COLORREF color)
{
    if (m_pGraph)
        m_pGraph->SetGridColor(color);
}

COLORREF CChartInterface::GetGridColor() const
{
    return m_pGraph ? m_pGraph->GetGridColor() : 0;
}

void CChartInterface::SetAxisColor(COLORREF color)
{
    if (m_pGraph)
        m_pGraph->SetAxisColor(color);
}

COLORREF CChartInterface::GetAxisColor() const
{
    return m_pGraph ? m_pGraph->GetAxisColor() : 0;
}

// Making the pane and adding it are separate steps on the graph. The number returned comes from
// AddPane, and -1 means that there was no graph or that no pane was made.
int CChartInterface::CreatePane()
{
    if (!m_pGraph)
        return -1;
    CChartPane* pane = m_pGraph->CreatePane();
    if (!pane)
        return -1;
    return m_pGraph->AddPane(pane);
}

int CChartInterface::RemovePane(int paneId)
{
    return m_pGraph ? m_pGraph->DeletePane(paneId) : 0;
}

int CChartInterface::GetPaneCount() const
{
    return m_pGraph ? m_pGraph->GetPaneCount() : 0;
}

int CChartInterface::CreateSecondaryAxis(int paneId)
{
    CChartPane* pane = m_pGraph ? m_pGraph->GetPane(paneId) : nullptr;
    if (!pane)
        return -1;
    return pane->CreateSecondaryAxis();
}

int CChartInterface::IsSecondaryAxisPresent(int paneId) const
{
    const CChartPane* pane = m_pGraph ? m_pGraph->GetPane(paneId) : nullptr;
    // A missing pane and a pane without the second axis both give 0.
    return pane && pane->GetYAxis(CHART_AXIS_Y2) ? 1 : 0;
}

// Axis 0 is the primary Y axis and any other number means the second one, so 1 and 5 reach the
// same object. The result is null when the graph, the pane or that axis is missing.
CChartYAxis* CChartInterface::FindAxis(int paneId, int axis) const
{
    const CChartPane* pane = m_pGraph ? m_pGraph->GetPane(paneId) : nullptr;
    return pane ? pane->GetYAxis(axis == 0 ? CHART_AXIS_Y : CHART_AXIS_Y2) : nullptr;
}

// Stops with null at the first missing link of pane, axis, group and curve. A non-null result
// proves that the graph exists, which is why callers go on to use m_pGraph without testing it.
CChartCurve* CChartInterface::FindCurve(int paneId, int axis, int groupId, int curveId) const
{
    const CChartYAxis* yAxis = FindAxis(paneId, axis);
    const CChartCurveGroup* group = yAxis ? yAxis->GetGroup(groupId) : nullptr;
    return group ? group->GetCurveEx(curveId) : nullptr;
}

// Returns the id given by the axis, or 0 on failure, whereas CreatePane, CreateSecondaryAxis and
// CreateCurve report failure as -1. One common test for all four would be wrong.
int CChartInterface::CreateGroup(int paneId, int axis)
{
    CChartYAxis* yAxis = FindAxis(paneId, axis);
    CChartCurveGroup* group = yAxis ? yAxis->CreateGroup() : nullptr;
    return group ? yAxis->AddGroup(group) : 0;
}

int CChartInterface::CreateCurve(int paneId, int axis, int groupId)
{
    CChartYAxis* yAxis = FindAxis(paneId, axis);
    CChartCurveGroup* group = yAxis ? yAxis->GetGroup(groupId) : nullptr;
    CChartCurve* curve = group ? group->CreateCurve() : nullptr;
    return curve ? group->AddCurve(curve) : -1;
}

// Removes the axis's groups with their curves but keeps the axis and its label. Curve pointers
// fetched earlier have to be looked up again.
int CChartInterface::ResetAxis(int paneId, int axis)
{
    CChartYAxis* yAxis = FindAxis(paneId, axis);
    if (!yAxis)
        return 0;
    yAxis->DeleteAllGroup();
    return 1;
}

int CChartInterface::ResetPane(int paneId)
{
    CChartPane* pane = m_pGraph ? m_pGraph->GetPane(paneId) : nullptr;
    if (!pane)
        return 0;
    pane->Reset();
    return 1;
}

int CChartInterface::SetXData(int paneId, int axis, int groupId, int curveId, double x0, double dx)
{
    CChartCurve* curve = FindCurve(paneId, axis, groupId, curveId);
    if (!curve)
        return -1;
    curve->SetXData(x0, dx);
    // The X range is shared by the whole graph, so the change is flagged there.
    m_pGraph->SetXDataModified();
    return 1;
}

// Gives the curve an array for its X values in place of a start and a spacing; SetCurveDataSize
// can size it afterwards. Success is 1 and failure is -1, so a plain non-zero test does not tell
// them apart.
int CChartInterface::SetXData(int paneId, int axis, int groupId, int curveId)
{
    CChartCurve* curve = FindCurve(paneId, axis, groupId, curveId);
    if (!curve)
        return -1;
    CChartCurveData* data = curve->CreateCurveData();
    if (!data)
        return -1;
    curve->SetXData(data);
    m_pGraph->SetXDataModified();
    return 1;
}

int CChartInterface::SetCurveDataSize(int paneId, int axis, int groupId, int curveId, int which, int size)
{
    CChartCurve* curve = FindCurve(paneId, axis, groupId, curveId);
    // An unknown kind is refused before anything is changed.
    if (!curve || (which != DATA_KIND_X && which != DATA_KIND_Y))
        return -1;
    CChartCurveData* data = which == DATA_KIND_Y ? curve->GetYData() : curve->GetXData();
    // The curve may hold no array of this kind, which counts as a failure; none is created here.
    if (!data)
        return -1;
    data->SetSize(size);
    data->SetDataModified();
    // The graph's X data is flagged for both kinds, so resizing Y also has this effect.
    m_pGraph->SetXDataModified();
    return 1;
}

int CChartInterface::SetCurveBlockSize(int paneId, int axis, int groupId, int curveId, int blockSize)
{
    CChartCurve* curve = FindCurve(paneId, axis, groupId, curveId);
    if (!curve)
        return -1;
    curve->SetBlockSize(blockSize);
    curve->SetYDataModified();
    return 1;
}

// On 0 the caller's style is left as it was; on 1 it holds a copy, and changing that copy has no
// effect until it goes through SetCurveStyle.
int CChartInterface::GetCurveStyle(int paneId, int axis, int groupId, int curveId, SCurveStyle& style) const
{
    const CChartCurve* curve = FindCurve(paneId, axis, groupId, curveId);
    if (!curve || !curve->GetStyle())
        return 0;
    style = curve->GetStyle()->GetStyle();
    return 1;
}

int CChartInterface::SetCurveStyle(int paneId, int axis, int groupId, int curveId, const SCurveStyle& style)
{
    CChartCurve* curve = FindCurve(paneId, axis, groupId, curveId);
    if (!curve || !curve->GetStyle())
        return 0;
    curve->GetStyle()->SetStyle(style);
    // Comes after the new style is in place, so display data made from here on sees that style.
    curve->ResetDisplayData();
    return 1;
}

void CChartInterface::SetGraphModified()
{
    if (m_pGraph)
        m_pGraph->SetGraphModified();
}

// X has one range for the whole graph and hence no pane argument; Y ranges are set pane by pane in
// SetYRange.
void CChartInterface::SetXRange(double min, double max)
{
    if (m_pGraph)
        m_pGraph->SetSharedXDataRange(min, max);
}

// Without a graph both values stay as the caller passed them.
void CChartInterface::GetXRange(double& min, double& max) const
{
    if (m_pGraph)
        m_pGraph->GetSharedXDataRange(min, max);
}

void CChartInterface::SetXAutoScale(int on)
{
    if (m_pGraph)
        m_pGraph->SetXAutoScale(on);
}

int CChartInterface::GetXAutoScale() const
{
    return m_pGraph ? m_pGraph->GetXAutoScale() : 0;
}

void CChartInterface::SetXLogarthmic(int on)
{
    if (m_pGraph)
        m_pGraph->SetXLogarithmic(on);
}

int CChartInterface::SetYRange(int paneId, double min, double max)
{
    CChartPane* pane = m_pGraph ? m_pGraph->GetPane(paneId) : nullptr;
    if (!pane)
        return 0;
    pane->SetYDataRange(min, max);
    return 1;
}

int CChartInterface::GetYRange(int paneId, double& min, double& max) const
{
    const CChartPane* pane = m_pGraph ? m_pGraph->GetPane(paneId) : nullptr;
    if (!pane)
        return 0;
    min = pane->GetYDataRange().min;
    max = pane->GetYDataRange().max;
    return 1;
}

void CChartInterface::SetYAutoScale(int paneId, int on)
{
    if (CChartPane* pane = m_pGraph ? m_pGraph->GetPane(paneId) : nullptr) {
        pane->SetYAutoScale(on);
        // Flags the pane's Y data once the mode is set, so that the range can be worked out again
        // under the new mode.
        pane->UpdateYDataModified();
    }
}

int CChartInterface::GetYAutoScale(int paneId) const
{
    const CChartPane* pane = m_pGraph ? m_pGraph->GetPane(paneId) : nullptr;
    return pane ? pane->GetYAutoScale() : 0;
}

void CChartInterface::SetYLogarthmic(int paneId, int on)
{
    if (CChartPane* pane = m_pGraph ? m_pGraph->GetPane(paneId) : nullptr)
        pane->SetYLogarithmic(on);
}

int CChartInterface::GetYLogarthmic(int paneId) const
{
    const CChartPane* pane = m_pGraph ? m_pGraph->GetPane(paneId) : nullptr;
    return pane ? pane->GetYLogarithmic() : 0;
}

int CChartInterface::SetSharedXAxisLabel(const std::wstring& text)
{
    CChartAxis* axis = m_pGraph ? m_pGraph->GetXAxis() : nullptr;
    if (!axis || !axis->GetLabel())
        return 0;
    axis->GetLabel()->SetLabelText(text);
    return 1;
}

int CChartInterface::SetSharedXAxisUnit(const std::wstring& text)
{
    CChartAxis* axis = m_pGraph ? m_pGraph->GetXAxis() : nullptr;
    if (!axis || !axis->GetLabel())
        return 0;
    axis->GetLabel()->SetUnit(text);
    return 1;
}

int CChartInterface::SetYAxisLabel(const std::wstring& text, int paneId, int axis)
{
    CChartYAxis* yAxis = FindAxis(paneId, axis);
    if (!yAxis || !yAxis->GetLabel())
        return 0;
    yAxis->GetLabel()->SetLabelText(text);
    return 1;
}

// Points at the string that the label hands out by reference, not at a copy, so take a copy before
// the axis or its label changes. Null means that there is no such axis or label, while an empty
// string is a label without text. GetYAxisUnit follows the same rule.
const std::wstring* CChartInterface::GetYAxisLabel(int paneId, int axis) const
{
    const CChartYAxis* yAxis = FindAxis(paneId, axis);
    return yAxis && yAxis->GetLabel() ? &yAxis->GetLabel()->GetLabelText() : nullptr;
}

int CChartInterface::SetYAxisUnit(const std::wstring& text, int paneId, int axis)
{
    CChartYAxis* yAxis = FindAxis(paneId, axis);
    if (!yAxis || !yAxis->GetLabel())
        return 0;
    yAxis->GetLabel()->SetUnit(text);
    return 1;
}

const std::wstring* CChartInterface::GetYAxisUnit(int paneId, int axis) const
{
    const CChartYAxis* yAxis = FindAxis(paneId, axis);
    return yAxis && yAxis->GetLabel() ? &yAxis->GetLabel()->GetUnit() : nullptr;
}

void CChartInterface::Draw(HDC& dc, RECT& rect, int xLogarithmic, double* xMin, double* xMax, int storeLayout)
{
    if (!m_pGraph)
        return;
    // One pointer alone is not enough: with xMin given and xMax null, the graph gets no range and
    // draws with its own.
    if (xMin && xMax) {
        // Lives only until this call returns, so the graph may use the pointer during Draw but
        // must not keep it.
        const SRange range{*xMin, *xMax};
        m_pGraph->Draw(&dc, &rect, &range, xLogarithmic, storeLayout);
    } else {
        m_pGraph->Draw(&dc, &rect, nullptr, xLogarithmic, storeLayout);
    }
}

// The single way to the tools for the mode, hit-test, mouse, key and menu calls below; null until
// there is a graph.
CActiveTools* CChartInterface::GetTools() const
{
    return m_pGraph ? m_pGraph->GetChartTool() : nullptr;
}

// Without tools the three mode setters return -1, while the getters and the input handlers return
// 0.
int CChartInterface::SetInputToolMode(int mode)
{
    CActiveTools* tools = GetTools();
    return tools ? tools->SetInputToolMode(mode) : -1;
}

int CChartInterface::SetBaseToolMode(int mode)
{
    CActiveTools* tools = GetTools();
    return tools ? tools->SetBaseToolMode(mode) : -1;
}

int CChartInterface::SetGraphToolMode(int mode)
{
    CActiveTools* tools = GetTools();
    return tools ? tools->SetGraphToolMode(mode) : -1;
}

// A result of 0 can also mean that there are no tools yet, so it does not prove that a mode was
// set.
int CChartInterface::GetInputToolMode() const
{
    const CActiveTools* tools = GetTools();
    return tools ? tools->GetInputToolMode() : 0;
}

int CChartInterface::GetBaseToolMode() const
{
    const CActiveTools* tools = GetTools();
    return tools ? tools->GetBaseToolMode() : 0;
}

int CChartInterface::GetGraphToolMode() const
{
    const CActiveTools* tools = GetTools();
    return tools ? tools->GetGraphToolMode() : 0;
}

HITTEST CChartInterface::GetHitTestCode() const
{
    const CActiveTools* tools = GetTools();
    return tools ? tools->GetHitTestCode() : 0;
}

// Like the other input handlers, passes its arguments on unchanged and returns the tools' own
// answer. Points are not converted here, so they must already be in the coordinates the tools work
// with.
int CChartInterface::OnMouseMove(UINT flags, const POINT& pt)
{
    CActiveTools* tools = GetTools();
    return tools ? tools->OnMouseMove(flags, pt) : 0;
}

int CChartInterface::OnMouseWheel(UINT flags, short delta, const POINT& pt)
{
    CActiveTools* tools = GetTools();
    return tools ? tools->OnMouseWheel(flags, delta, pt) : 0;
}

int CChartInterface::OnLButtonDown(UINT flags, const POINT& pt)
{
    CActiveTools* tools = GetTools();
    return tools ? tools->OnLButtonDown(flags, pt) : 0;
}

int CChartInterface::OnLButtonUp(UINT flags, const POINT& pt)
{
    CActiveTools* tools = GetTools();
    return tools ? tools->OnLButtonUp(flags, pt) : 0;
}

int CChartInterface::OnLButtonDblClk(UINT flags, const POINT& pt)
{
    CActiveTools* tools = GetTools();
    return tools ? tools->OnLButtonDblClk(flags, pt) : 0;
}

int CChartInterface::OnRButtonDown(UINT flags, const POINT& pt)
{
    CActiveTools* tools = GetTools();
    return tools ? tools->OnRButtonDown(flags, pt) : 0;
}

int CChartInterface::OnRButtonUp(UINT flags, const POINT& pt)
{
    CActiveTools* tools = GetTools();
    return tools ? tools->OnRButtonUp(flags, pt) : 0;
}

int CChartInterface::OnRButtonDblClk(UINT flags, const POINT& pt)
{
    CActiveTools* tools = GetTools();
    return tools ? tools->OnRButtonDblClk(flags, pt) : 0;
}

int CChartInterface::OnKeyDown(UINT character, UINT repeat, UINT flags)
{
    CActiveTools* tools = GetTools();
    return tools ? tools->OnKeyDown(character, repeat, flags) : 0;
}

// The menu handle goes to the tools here; a command chosen later comes back to them through
// OnContextMenu.
int CChartInterface::AddContextMenu(HMENU menu)
{
    CActiveTools* tools = GetTools();
    return tools ? tools->AddContextMenu(menu) : 0;
}

int CChartInterface::OnContextMenu(UINT command)
{
    CActiveTools* tools = GetTools();
    return tools ? tools->OnContextMenu(command) : 0;
}

}  // namespace NChart
