/*
 * Runs the root of a chart: it gathers the panes' X extents into one range, passes range changes
 * on and draws the parts. UpdateData collects the extents, lets the host adjust them, applies them
 * through SetXDataRange while auto-scaling is on, and only then updates the Y ranges, which are
 * computed for the current X range. Inserting or deleting a pane sets m_bXModified, without which
 * the extents are not collected again. Draw uses the stored range or one lent for a single
 * drawing, and DrawLayout divides the rectangle among title, axis and panes.
 */
#include "kurvix/engine/Kurvix.h"

#include "kurvix/engine/ChartAxis.h"
#include "kurvix/engine/ChartCurve.h"
#include "kurvix/engine/ChartDraw.h"
#include "kurvix/engine/ChartPane.h"
#include "kurvix/engine/ChartTools.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

namespace CHART_ENGINE_NAMESPACE {

// Climbs from the node itself through its parents to the nearest graph. The result is null for a
// null node, for a node not yet attached under a graph, and for a graph without a host.
IChartInterface* FindChartInterface(const CChartClassBase* node)
{
    for (; node; node = node->GetParent())
        if (const auto* graph = dynamic_cast<const CKurvix*>(node))
            return graph->GetInterface();
    return nullptr;
}

const wchar_t* const CKurvix::s_className = L"CKurvix";

CKurvix::CKurvix() : m_panes(&CChartPane::SetPaneID, &CChartPane::GetPaneID), m_backColor(SystemButtonFace()) {}

// The panes go first, while DeletePane can still reset the tool holder's pane number.
CKurvix::~CKurvix()
{
    DeleteAllPane();
    ReleaseTool();
    CChartClassBase* title = m_pTitle;
    m_pTitle = nullptr;
    ReleaseChild(title);
    SetXAxis(nullptr);
}

CHART_CLASSBASE_NAMESPACE::CClassRef* CKurvix::CreateClassObject(const wchar_t* name,
                                                                 CHART_CLASSBASE_NAMESPACE::CClassRef* parent)
{
    using Creator = std::function<CChartClassBase*()>;
    struct SEntry {
        const wchar_t* name;
        Creator create;
    };
    // Names are compared by their text here, so a caller need not pass the class's own constant.
    // The new object holds no reference yet; whoever attaches it adds the first. Null and unlisted
    // names go on to the base class.
    static const SEntry CLASSES[] = {
        {L"CChartCurve", [] { return new CChartCurve; }},
        {L"CChartAverageCurve", [] { return new CChartAverageCurve; }},
        {L"CChartAxis", [] { return new CChartAxis; }},
        {L"CChartAxisLabel", [] { return new CChartAxisLabel; }},
        {L"CChartCurveData", [] { return new CChartCurveData; }},
        {L"CChartCurveGroup", [] { return new CChartCurveGroup; }},
        {L"CChartCurveStyle", [] { return new CChartCurveStyle; }},
        {L"CChartPane", [] { return new CChartPane; }},
        {L"CChartTitle", [] { return new CChartTitle; }},
        {L"CChartYAxis", [] { return new CChartYAxis; }},
        {L"CActiveTools", [] { return new CActiveTools; }},
        {L"CChartCursorTool", [] { return new CChartCursorTool; }},
        {L"CChartPanTool", [] { return new CChartPanTool; }},
        {L"CChartSelectTool", [] { return new CChartSelectTool; }},
        {L"CChartXYMarkerTool", [] { return new CChartXYMarkerTool; }},
        {L"CChartZoomTool", [] { return new CChartZoomTool; }},
        {L"CCurveSelectTool", [] { return new CCurveSelectTool; }},
        {L"CChartYPanTool", [] { return new CChartYPanTool; }},
        {L"CChartYZoomTool", [] { return new CChartYZoomTool; }},
        {L"CChartXPanTool", [] { return new CChartXPanTool; }},
        {L"CChartXZoomTool", [] { return new CChartXZoomTool; }},
        {L"CZoomSelectorTool", [] { return new CZoomSelectorTool; }},
    };
    if (name)
        for (const SEntry& entry : CLASSES)
            if (std::wcscmp(entry.name, name) == 0)
                return entry.create();
    return CChartClassBase::CreateClassObject(name, parent);
}

void CKurvix::UpdateDisplay(CChartClassBase* /*object*/, const RECT* /*rect*/)
{
    if (m_pInterface)
        m_pInterface->UpdateDisplay();
}

int CKurvix::OnInitialUpdate()
{
    CChartTitle* title = CreateTitle();
    if (title) {
        title->SetText(L"Graph");
        title->SetAlignment(ALIGN_CENTER);
    }
    // The member is cleared before the old title is released, so it never points at an object that
    // may already be deleted.
    CChartClassBase* old = m_pTitle;
    m_pTitle = nullptr;
    ReleaseChild(old);
    m_pTitle = title;
    if (title)
        AddNode(title, this);
    SetChartTool(CreateChartTool());
    SetXAxis(CreateXAxis());
    return 1;
}

CChartTitle* CKurvix::CreateTitle()
{
    return CreateTyped<CChartTitle>(CChartTitle::s_className);
}

CChartPane* CKurvix::CreatePane()
{
    return CreateTyped<CChartPane>(CChartPane::s_className);
}

CChartAxis* CKurvix::CreateXAxis()
{
    // The factory's axis is generic, so its type is set here, before SetXAxis attaches it.
    CChartAxis* axis = CreateTyped<CChartAxis>(CChartAxis::s_className);
    if (axis)
        axis->SetAxisType(CHART_AXIS_X);
    return axis;
}

CActiveTools* CKurvix::CreateChartTool()
{
    return CreateTyped<CActiveTools>(CActiveTools::s_className);
}

void CKurvix::SetXAxis(CChartAxis* axis)
{
    // Setting the same axis again must stop here: going on would release it and then store a
    // pointer to an object that may be gone.
    if (axis == m_pXAxis)
        return;
    CChartClassBase* old = m_pXAxis;
    m_pXAxis = nullptr;
    ReleaseChild(old);
    m_pXAxis = axis;
    if (axis) {
        // The graph's own axis shows only while the panes share X, in step with
        // SetSharedXDataRange(int).
        axis->SetVisible(m_bSharedX);
        AddNode(axis, this);
    }
}

void CKurvix::SetChartTool(CActiveTools* tool)
{
    if (tool == m_pTools)
        return;
    ReleaseTool();
    m_pTools = tool;
    if (tool)
        AddNode(tool, this);
}

void CKurvix::ReleaseTool()
{
    CChartClassBase* old = m_pTools;
    m_pTools = nullptr;
    ReleaseChild(old);
}

int CKurvix::AddPane(CChartPane* pane)
{
    return InsertPaneAt(-1, pane);
}

int CKurvix::InsertPaneAt(int index, CChartPane* pane)
{
    if (!pane)
        return -1;
    // Insert numbers the pane before it is attached. The first pane gets 1, and after a deletion
    // the counter still moves on.
    const int id = m_panes.Insert(index, pane);
    AddNode(pane, this);
    m_bXModified = 1;
    return id;
}

CChartPane* CKurvix::GetPane(int id) const
{
    return m_panes.Find(id);
}

CChartPane* CKurvix::GetPaneAt(int index) const
{
    return m_panes.At(index);
}

int CKurvix::DeletePane(int id)
{
    return DeletePane(GetPane(id));
}

int CKurvix::DeletePane(CChartPane* pane)
{
    // Contains compares pointers only, so a null or foreign pane is turned away with 0 before
    // anything is read from it. DeletePane(int) relies on this for unknown numbers.
    if (!m_panes.Contains(pane))
        return 0;
    // The pane's number is read while the pane is still attached; RemoveNode may end its life.
    if (m_pTools && m_pTools->GetPaneId() == pane->GetPaneID())
        m_pTools->SetPaneId(-1);
    m_panes.Remove(pane);
    RemoveNode(pane);
    m_bXModified = 1;
    return 1;
}

void CKurvix::DeleteAllPane()
{
    // Each pass removes the last pane, so the loop ends and no other pane has to shift in the
    // list.
    while (!m_panes.Empty())
        DeletePane(m_panes.Back());
}

// Switches between one X axis for the graph and one for each pane: exactly one of the two kinds is
// made visible. The range itself stays as it is.
void CKurvix::SetSharedXDataRange(int flag)
{
    m_bSharedX = flag;
    for (CChartPane* pane : m_panes)
        if (CChartAxis* axis = pane->GetXAxis())
            axis->SetVisible(!flag);
    if (m_pXAxis)
        m_pXAxis->SetVisible(flag);
}

// With absMin 0 and step -0.5, absMin becomes 0.5. A magnitude that is not zero is kept.
void CKurvix::FixMagnitude(SDataRange& range)
{
    if (range.absMin == 0.0)
        range.absMin = std::fabs(range.step);
}

void CKurvix::SetSharedXDataRange(double min, double max)
{
    m_bXAutoScale = 0;
    if (m_pInterface)
        m_pInterface->ValidateXRange(min, max);
    // The swap follows the host's call, so a pair the host returns reversed is put in order too: 8
    // and 2 become 2 to 8.
    if (min > max)
        std::swap(min, max);
    // The magnitudes are carried over from the current range, while the step comes from the data.
    // An empty range is widened by half that step: 5 to 5 with step 2 becomes 5 to 6.
    SDataRange range = m_xRange;
    range.min = min;
    range.max = max;
    range.step = m_xDataInterval.step;
    if (range.min == range.max)
        range.max = range.min + range.step / 2;
    FixMagnitude(range);
    SetXDataRange(range);
}

void CKurvix::SetXDataRange(const SDataRange& range)
{
    // All five fields are compared, so a new step alone counts as a change. An equal range returns
    // early, and neither the curves nor the host are troubled.
    if (range == m_xRange)
        return;
    m_xRange = range;
    // The curves resample for the new range at the next update.
    for (CChartPane* pane : m_panes)
        pane->SetYDataModified();
    if (m_pTools)
        m_pTools->OnXRangeChanged(SRange{m_xRange.min, m_xRange.max});
    if (m_pInterface)
        m_pInterface->OnXRangeChanged(m_xRange.min, m_xRange.max);
}

void CKurvix::GetSharedXDataRange(double& min, double& max) const
{
    min = m_xRange.min;
    max = m_xRange.max;
}

// Returns 1 when a pane reported an extent. With the flag clear it returns 0 at once and leaves
// out untouched, so callers read m_xDataInterval for the last known extent.
int CKurvix::UpdateXAutoRange(SDataRange* out)
{
    if (!m_bXModified)
        return 0;
    int reported = 0;
    for (CChartPane* pane : m_panes) {
        SDataRange range;
        if (!pane->UpdateXAutoRange(&range))
            continue;
        // The first extent replaces the old interval instead of joining it; otherwise the initial
        // 0 to 1, or the extent of deleted data, would stay in the result. If no pane reports, the
        // old interval remains.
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

int CKurvix::UpdateYAutoRange(SDataRange* /*out*/)
{
    int any = 0;
    const SRange xRange{m_xRange.min, m_xRange.max};
    // The |= calls every pane even after one has returned non-zero; a short-circuiting || would
    // leave later panes without an update.
    for (CChartPane* pane : m_panes)
        any |= pane->UpdateYAutoRange(xRange);
    return any;
}

int CKurvix::UpdateData()
{
    UpdateXAutoRange(nullptr);
    // The work is done on a copy. ValidateXAutoRange sees only automatic ranges, whereas
    // ValidateXRange also sees pairs set by hand.
    SDataRange range = m_xDataInterval;
    if (m_pInterface) {
        m_pInterface->ValidateXAutoRange(range.min, range.max);
        m_pInterface->ValidateXRange(range.min, range.max);
    }
    if (range.min == range.max)
        range.max = range.min + range.step / 2;
    // Flat data of no step still needs a range of width.
    if (range.min == range.max) {
        range.min -= 1.0;
        range.max += 1.0;
    }
    FixMagnitude(range);
    // Stored even when auto-scaling is off, because SetSharedXDataRange takes its step from here.
    // The host's adjustments are kept in it and are the starting point of the next update if no
    // new extent is gathered.
    m_xDataInterval = range;
    // The X range must be in place before UpdateYAutoRange, which reads m_xRange to choose the
    // span the Y ranges are computed for.
    if (m_bXAutoScale)
        SetXDataRange(range);
    UpdateYAutoRange(nullptr);
    UpdateDisplay(this, nullptr);
    return 1;
}

// There is one gap fewer than panes. For a height of 300 and 2 panes, (300 - 40 + 20) / 2 gives
// 140, and 140 + 20 + 140 fills the area; with 3 panes the division gives 86 and leaves 2 pixels
// over.
int CKurvix::PaneHeight(int areaHeight, int visible)
{
    if (visible <= 0)
        return 0;
    return std::max(1, (areaHeight - PANE_GAP * visible + PANE_GAP) / visible);
}

// The widest axis on one side sets the margin for all panes, so their plot areas line up. Hidden
// panes do not count, and without an axis the margin is 0.
int CKurvix::GetYAxisMaxWidth(int type) const
{
    int width = 0;
    for (const CChartPane* pane : m_panes) {
        if (!pane->GetVisible())
            continue;
        if (const CChartYAxis* axis = pane->GetYAxis(type)) {
            SIZE size;
            axis->GetSize(&size);
            width = std::max<int>(width, size.cx);
        }
    }
    return width;
}

int CKurvix::GetVisibleChartCount() const
{
    return int(std::count_if(m_panes.begin(), m_panes.end(), [](const CChartPane* p) { return p->GetVisible(); }));
}

void CKurvix::SetGraphModified()
{
    for (CChartPane* pane : m_panes)
        pane->UpdateYDataModified();
}

void CKurvix::SetGridColor(COLORREF color)
{
    m_gridColor = color;
    for (CChartPane* pane : m_panes)
        pane->SetGridColor(color);
}

void CKurvix::SetAxisColor(COLORREF color)
{
    m_axisColor = color;
    for (CChartPane* pane : m_panes)
        pane->SetAxisColor(color);
}

void CKurvix::SetPaneBackColor(COLORREF color)
{
    m_paneBackColor = color;
    for (CChartPane* pane : m_panes)
        pane->SetPaneBackColor(color);
}

void CKurvix::Draw(HDC* dc, const RECT* rect, const SRange* xRange, int xLogarithmic, int storeLayout)
{
    if (!rect)
        return;
    // A lent range brings its own logarithmic flag; without one, both come from the graph.
    SRange range = xRange ? *xRange : SRange{m_xRange.min, m_xRange.max};
    int xLog = xRange ? xLogarithmic : m_bXLog;
    if (m_bSharedX && !xRange) {
        range = SRange{m_xRange.min, m_xRange.max};
        xLog = m_bXLog;
    }
    // A range of this drawing's own (printing, previews): the curves are resampled for it and,
    // afterwards, for the current range again.
    const bool ownRange = xRange && (xRange->min != m_xRange.min || xRange->max != m_xRange.max);
    // With a stored range of 0 to 100 and a lent one of 20 to 30, the curves are sampled for 20 to
    // 30, drawn, and sampled for 0 to 100 again. m_xRange is not touched, so neither tools nor
    // host hear of a change.
    if (ownRange)
        ResampleCurves(range);
    DrawLayout(dc, rect, range, xLog, storeLayout);
    if (ownRange)
        ResampleCurves(SRange{m_xRange.min, m_xRange.max});
}

void CKurvix::ResampleCurves(const SRange& range)
{
    for (CChartPane* pane : m_panes)
        for (int type : {CHART_AXIS_Y, CHART_AXIS_Y2})
            if (CChartYAxis* axis = pane->GetYAxis(type)) {
                // The axis must be given somewhere to put the extent, but only the resampling done
                // by the call is wanted.
                SDataRange unused;
                axis->UpdateYAutoRange(range, &unused);
            }
}

void CKurvix::DrawLayout(HDC* dc, const RECT* rect, const SRange& range, int xLog, int storeLayout)
{
    // Without a surface the background and the tools are skipped, yet title, axis and panes still
    // go through their layout.
    if (dc)
        dc->fillRect(ToQRect(*rect), ToQColor(m_backColor));
    RECT area{rect->left + GRAPH_INSET, rect->top + GRAPH_INSET, rect->right - GRAPH_INSET, rect->bottom - GRAPH_INSET};
    if (m_pTitle) {
        // The title takes its height from the top but never reaches below the area, so a very low
        // rectangle gives no strip past its bottom.
        const RECT strip{area.left, area.top, area.right, std::min(area.bottom, area.top + m_pTitle->GetHeight())};
        m_pTitle->Draw(dc, strip, storeLayout);
        area.top = strip.bottom;
    }
    const int left = GetYAxisMaxWidth(CHART_AXIS_Y);
    const int right = GetYAxisMaxWidth(CHART_AXIS_Y2);
    if (m_pXAxis && m_bSharedX) {
        RECT axisArea{area.left + left, area.top, area.right - right, area.bottom};
        // The axis reports through axisArea where its own space begins, and the panes must end
        // there. It is therefore drawn before the pane height is worked out.
        m_pXAxis->DrawDivision(dc, &axisArea, &range, xLog, storeLayout);
        area.bottom = axisArea.bottom;
    }
    const int visible = GetVisibleChartCount();
    const int height = PaneHeight(area.bottom - area.top, visible);
    int top = area.top;
    for (CChartPane* pane : m_panes) {
        const RECT paneRect{area.left, top, area.right, top + height};
        const RECT chartRect{area.left + left, top, area.right - right, top + height};
        top += height + PANE_GAP;
        if (!pane->GetVisible())
            continue;
        pane->Draw(dc, paneRect, chartRect, range, xLog, storeLayout);
    }
    // The tools come last so that their marks lie over the panes, and they get the full rectangle,
    // not the inset one.
    if (m_pTools && dc)
        m_pTools->Draw(*dc, *rect);
}

}  // namespace CHART_ENGINE_NAMESPACE
