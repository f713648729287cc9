// The page graph window's selection: chart, axis, curve group and curve, stepping through the
// visible curves, and the read-outs of the selected curve.
#include "orvane/pagegraph/KyvGraphWnd.h"

#include <algorithm>

#include "orvane/foundation/Event.h"
#include "orvane/pagegraph/KyvGraphChart.h"
#include "orvane/pagegraph/KyvGraphWndGroups.h"
#include "orvane/pagegraph/KyvPageCurves.h"
#include "qmvfileformat/SpectraPage.h"

namespace kyv_graph_wnd {

// The fields of a spectrum's drift record that the read-outs show.
constexpr int kRecordTime = 0;
constexpr int kRecordDx = 3;
constexpr int kRecordDy = 4;

// Null counts as hidden, so a curve lookup can be passed in directly.
bool IsVisible(const CChartCurve* curve)
{
    return curve != nullptr && curve->GetVisible() != 0;
}

}  // namespace kyv_graph_wnd

// --- selection ------------------------------------------------------------------------------

void CKyvGraphWnd::AnnounceChange(UINT id)
{
    SendDataModifiedEvent(this, id, nullptr, this, nullptr);
}

// Walks from the last chart to the first, so the highest index wins when several charts are
// selected. A selected chart that is hidden doesn't count: with 0 and 2 selected and 2 hidden the
// result is 0. Without any it is -1.
int CKyvGraphWnd::GetSelectedChartIndex() const
{
    for (int i = GetChartCount() - 1; i >= 0; --i) {
        CGraphChart* chart = GetChartAt(i);
        if (chart->GetVisible() != 0 && GetChartPositionInArray(m_selectedCharts, chart) >= 0)
            return i;
    }
    return -1;
}

int CKyvGraphWnd::GetChartPointerToChartIndex(const CGraphChart* chart) const
{
    for (int i = 0; i < GetChartCount(); ++i)
        if (GetChartAt(i) == chart)
            return i;
    return -1;
}

int CKyvGraphWnd::GetChartPositionInArray(const std::vector<CGraphChart*>& charts, const CGraphChart* chart)
{
    const auto found = std::find(charts.begin(), charts.end(), chart);
    return found != charts.end() ? static_cast<int>(found - charts.begin()) : -1;
}

// Also null when the selected chart is of another class. Most of the setters below use this as
// their test that there is something to select in.
CKyvGraphChart* CKyvGraphWnd::GetSelectedVisibleChart() const
{
    return dynamic_cast<CKyvGraphChart*>(GetChartAt(GetSelectedChartIndex()));
}

CChartYAxis* CKyvGraphWnd::GetSelectedYAxis() const
{
    const CGraphChart* chart = GetSelectedVisibleChart();
    return chart != nullptr ? chart->GetYAxis(m_nSelectedAxis) : nullptr;
}

// Brings the window's axis, group and curve into the range of the given chart. The order matters,
// as each index is checked against what the one before it picked. With axis 2 absent, axis 1 is
// taken; group 3 of an axis with two groups becomes 0; a hidden or out-of-range curve becomes 0,
// even if curve 0 is hidden itself.
void CKyvGraphWnd::ValidateSelection(CGraphChart* chart)
{
    using namespace kyv_graph_wnd;
    if (chart->GetYAxis(m_nSelectedAxis) == nullptr)
        m_nSelectedAxis = 1;
    const CChartYAxis* axis = chart->GetYAxis(m_nSelectedAxis);
    if (axis == nullptr || m_nSelectedGroupIndex < 0 || m_nSelectedGroupIndex >= axis->GetGroupSize())
        m_nSelectedGroupIndex = 0;
    const CKyvPageCurveGroup* group = PageGroup(axis, m_nSelectedGroupIndex);
    if (group == nullptr || m_nSelectedCurveIndex < 0 || m_nSelectedCurveIndex >= group->GetCurveSizeEx() ||
        !IsVisible(group->GetAtCurveEx(m_nSelectedCurveIndex)))
        m_nSelectedCurveIndex = 0;
}

// Announces the change once before the switch, while the old chart is still selected, and once
// after it. An index without a chart keeps the old selection, yet the second announcement and the
// redraw still take place.
void CKyvGraphWnd::SetSelectedChartndex(int index, BOOL redraw)
{
    if (GetSelectedChartIndex() >= 0)
        AnnounceChange(NDataModified::CurveVisibility);
    if (CGraphChart* chart = GetChartAt(index)) {
        ValidateSelection(chart);
        // Replaces the whole list, so afterwards just this one chart is selected.
        m_selectedCharts.assign(1, chart);
    }
    AnnounceChange(NDataModified::CurveVisibility);
    if (redraw != 0)
        Redraw();
}

void CKyvGraphWnd::SelectChart(int index)
{
    SetSelectedChartndex(index, 1);
    AnnounceChange(NDataModified::SelectedChart);
}

// More than a getter: it sets the stored axis back to 1 unless it is 2 and the selected chart has
// that axis. The stepping methods call it for this effect alone and ignore the result.
int CKyvGraphWnd::GetSelectedAxis()
{
    const CGraphChart* chart = GetSelectedVisibleChart();
    if (m_nSelectedAxis == 2 && chart != nullptr && chart->GetYAxis(2) != nullptr)
        return 2;
    m_nSelectedAxis = 1;
    return 1;
}

// The group and curve indices belong to the former axis, so both start again at 0. The axis number
// is stored unchecked; GetSelectedAxis and ValidateSelection are what correct it later.
void CKyvGraphWnd::SetSelectedAxis(int axis, BOOL redraw)
{
    if (GetSelectedVisibleChart() == nullptr)
        return;
    m_nSelectedAxis = axis;
    m_nSelectedGroupIndex = 0;
    m_nSelectedCurveIndex = 0;
    AnnounceChange(NDataModified::CurveVisibility);
    if (redraw != 0)
        Redraw();
}

// A curve index means something only within its group, so it goes back to 0 with each new group.
void CKyvGraphWnd::SetSelectedGroupIndex(int index, BOOL redraw)
{
    if (GetSelectedVisibleChart() == nullptr)
        return;
    m_nSelectedGroupIndex = index;
    m_nSelectedCurveIndex = 0;
    AnnounceChange(NDataModified::CurveVisibility);
    if (redraw != 0)
        Redraw();
}

void CKyvGraphWnd::SetSelectedCurveIndex(int index, BOOL redraw)
{
    if (GetSelectedVisibleChart() == nullptr)
        return;
    m_nSelectedCurveIndex = index;
    AnnounceChange(NDataModified::CurveVisibility);
    if (redraw != 0)
        Redraw();
}

// Switching off also forgets the group and curve but keeps the axis; switching on carries on from
// the stored indices.
void CKyvGraphWnd::SetSelectLines(BOOL on, BOOL redraw)
{
    m_bSelectLines = on;
    if (on == 0) {
        m_nSelectedGroupIndex = 0;
        m_nSelectedCurveIndex = 0;
    }
    AnnounceChange(NDataModified::CurveVisibility);
    if (redraw != 0)
        Redraw();
}

// Searches strictly after index, so -1 starts at the first curve. Returns -1 when no visible curve
// follows.
int CKyvGraphWnd::GetNextVisibleCurveIndex(const CKyvPageCurveGroup* group, int index)
{
    if (group == nullptr)
        return -1;
    for (int i = std::max(index + 1, 0); i < group->GetCurveSizeEx(); ++i)
        if (kyv_graph_wnd::IsVisible(group->GetAtCurveEx(i)))
            return i;
    return -1;
}

// Searches strictly before index. An index past the end is pulled back first, so the curve count
// can be passed to start at the last one: of 5 curves, 5 starts at 4.
int CKyvGraphWnd::GetPrevVisibleCurveIndex(const CKyvPageCurveGroup* group, int index)
{
    if (group == nullptr)
        return -1;
    for (int i = std::min(index - 1, group->GetCurveSizeEx() - 1); i >= 0; --i)
        if (kyv_graph_wnd::IsVisible(group->GetAtCurveEx(i)))
            return i;
    return -1;
}

int CKyvGraphWnd::GetNextGroupIndex(const CChartYAxis* axis, int index)
{
    const int count = axis != nullptr ? axis->GetGroupSize() : 0;
    return count > 0 ? (index + 1) % count : 0;
}

// The count is added before the remainder is taken, because in C++ the remainder of a negative
// number is negative: from group 0 of 3 this gives 2 and not -1.
int CKyvGraphWnd::GetPrevGroupIndex(const CChartYAxis* axis, int index)
{
    const int count = axis != nullptr ? axis->GetGroupSize() : 0;
    return count > 0 ? (index - 1 + count) % count : 0;
}

// Moves to the next visible curve, going on to later groups of the same axis. Stepping past the
// last one doesn't come round to the first but ends line selection, with group and curve at 0.
void CKyvGraphWnd::SelectNextCurve()
{
    using namespace kyv_graph_wnd;
    if (GetSelectedVisibleChart() == nullptr)
        return;
    // Has to run before GetSelectedYAxis, which reads the stored axis as it is.
    GetSelectedAxis();
    const CChartYAxis* axis = GetSelectedYAxis();
    if (axis == nullptr)
        return;
    const int group = m_nSelectedGroupIndex;
    const int curve = m_nSelectedCurveIndex;
    int foundGroup = group;
    int found = GetNextVisibleCurveIndex(PageGroup(axis, group), curve);
    // Groups without a visible curve, or of another kind, give -1 and are passed over. There are
    // as many rounds as groups, so the last one comes back to the starting group and looks at it
    // from its first curve.
    for (int k = 0, g = group; found < 0 && k < axis->GetGroupSize(); ++k) {
        g = GetNextGroupIndex(axis, g);
        found = GetNextVisibleCurveIndex(PageGroup(axis, g), -1);
        foundGroup = g;
    }
    // Wrapped means that nothing visible was found, or that the search came round to the same
    // group no further on, or to an earlier group. With two groups of three visible curves, group
    // 1 curve 2 leads to group 0 curve 0, which is a wrap.
    const bool wrapped = found < 0 || (foundGroup == group && found <= curve) || foundGroup < group;
    if (wrapped) {
        m_bSelectLines = 0;
        m_nSelectedGroupIndex = 0;
        m_nSelectedCurveIndex = 0;
        Redraw();
    } else {
        m_nSelectedGroupIndex = foundGroup;
        m_nSelectedCurveIndex = found;
    }
    AnnounceChange(NDataModified::CurveVisibility);
    if (m_bCursorMode != 0)
        AnnounceChange(NDataModified::SelectedCurve);
}

// The mirror of SelectNextCurve, except that a wrap ends line selection only if it is on.
void CKyvGraphWnd::SelectPreviousCurve()
{
    using namespace kyv_graph_wnd;
    if (GetSelectedVisibleChart() == nullptr)
        return;
    GetSelectedAxis();
    const CChartYAxis* axis = GetSelectedYAxis();
    if (axis == nullptr)
        return;
    const int group = m_nSelectedGroupIndex;
    const int curve = m_nSelectedCurveIndex;
    int foundGroup = group;
    int found = GetPrevVisibleCurveIndex(PageGroup(axis, group), curve);
    for (int k = 0, g = group; found < 0 && k < axis->GetGroupSize(); ++k) {
        g = GetPrevGroupIndex(axis, g);
        const CKyvPageCurveGroup* previous = PageGroup(axis, g);
        // Passing the count makes the search start at the group's last curve.
        found = GetPrevVisibleCurveIndex(previous, previous != nullptr ? previous->GetCurveSizeEx() : 0);
        foundGroup = g;
    }
    const bool wrapped = found < 0 || (foundGroup == group && found >= curve) || foundGroup > group;
    // With line selection off, the wrapped find is accepted. SelectCurve relies on this to begin
    // at the far end: from group 0 curve 0 of two groups with three visible curves each, it lands
    // on group 1 curve 2. If nothing was found, the indices stay.
    if (wrapped && m_bSelectLines != 0) {
        m_bSelectLines = 0;
        m_nSelectedGroupIndex = 0;
        m_nSelectedCurveIndex = 0;
        Redraw();
    } else if (found >= 0) {
        m_nSelectedGroupIndex = foundGroup;
        m_nSelectedCurveIndex = found;
    }
    AnnounceChange(NDataModified::CurveVisibility);
    if (m_bCursorMode != 0)
        AnnounceChange(NDataModified::SelectedCurve);
}

// With line selection on, 0 steps forward and any other value back. With it off, the first call
// only turns it on and shows the stored curve, or for direction 1 the one before it.
void CKyvGraphWnd::SelectCurve(int direction)
{
    if (m_bSelectLines != 0) {
        if (direction == 0)
            SelectNextCurve();
        else
            SelectPreviousCurve();
        return;
    }
    // Must come before the flag is set: with it on, a step back from the first curve would count
    // as a wrap and switch line selection off.
    if (direction == 1)
        SelectPreviousCurve();
    m_bSelectLines = 1;
    AnnounceChange(NDataModified::CurveVisibility);
    Redraw();
}

// Doesn't test visibility; ReplaceHiddenSelectedCurve depends on getting a hidden curve back from
// here.
CChartCurve* CKyvGraphWnd::GetSelectedCurve() const
{
    const CKyvPageCurveGroup* group = kyv_graph_wnd::PageGroup(GetSelectedYAxis(), m_nSelectedGroupIndex);
    return group != nullptr ? group->GetAtCurveEx(m_nSelectedCurveIndex) : nullptr;
}

// Asking about a chart changes the window's selection: ValidateSelection fits the shared axis,
// group and curve to this chart, even when it isn't the selected one.
CChartCurve* CKyvGraphWnd::GetSelectedChartCurveOfChart(int chartIndex)
{
    CGraphChart* chart = GetChartAt(chartIndex);
    if (chart == nullptr)
        return nullptr;
    ValidateSelection(chart);
    const CKyvPageCurveGroup* group = kyv_graph_wnd::PageGroup(chart->GetYAxis(m_nSelectedAxis), m_nSelectedGroupIndex);
    if (group == nullptr)
        return nullptr;
    CChartCurve* curve = group->GetAtCurveEx(m_nSelectedCurveIndex);
    // ValidateSelection may have settled on curve 0 though it is hidden, so the result can be a
    // hidden curve.
    return kyv_graph_wnd::IsVisible(curve) ? curve : group->GetAtCurveEx(0);
}

CKyvPage* CKyvGraphWnd::GetSelectedCurvePage(int& line) const
{
    const CKyvPageCurveGroup* group = kyv_graph_wnd::PageGroup(GetSelectedYAxis(), m_nSelectedGroupIndex);
    const CKyvPageItem* item = group != nullptr ? group->GetPageItem() : nullptr;
    line = m_nSelectedCurveIndex + m_nDisplayedCurveStartIndex - 1;
    return item != nullptr ? item->GetPage() : nullptr;
}

// Returns false and leaves out alone when the page isn't a spectra page or has no drift record for
// the line. The value index isn't checked and must be one of the record constants above.
bool CKyvGraphWnd::GetSelectedLineRecord(int value, float& out) const
{
    int line = 0;
    const auto* page = dynamic_cast<const CSpectraPage*>(GetSelectedCurvePage(line));
    if (page == nullptr || line < 0 || line >= static_cast<int>(page->m_pSpecDrift.size()))
        return false;
    out = page->m_pSpecDrift[static_cast<std::size_t>(line)].fValues[value];
    return true;
}

// Needs line selection to be on, unlike the drift read-outs below. On failure x and y keep what
// the caller had in them.
int CKyvGraphWnd::GetSelectedCurveIndices(float& x, float& y) const
{
    if (m_bSelectLines == 0)
        return 0;
    int line = 0;
    const auto* page = dynamic_cast<const CSpectraPage*>(GetSelectedCurvePage(line));
    if (page == nullptr || line < 0 || line >= static_cast<int>(page->m_pXCoords.size()) ||
        line >= static_cast<int>(page->m_pYCoords.size()))
        return 0;
    x = page->m_pXCoords[static_cast<std::size_t>(line)];
    y = page->m_pYCoords[static_cast<std::size_t>(line)];
    return 1;
}

int CKyvGraphWnd::GetSelectedCurveDxDy(float& dx, float& dy) const
{
    dx = 0.0F;
    dy = 0.0F;
    // Read into locals first, so when the second value fails both results are still 0 and not half
    // filled.
    float x = 0.0F;
    float y = 0.0F;
    if (!GetSelectedLineRecord(kyv_graph_wnd::kRecordDx, x) || !GetSelectedLineRecord(kyv_graph_wnd::kRecordDy, y))
        return 0;
    dx = x;
    dy = y;
    return 1;
}

int CKyvGraphWnd::GetSelectedCurveTime(float& time) const
{
    time = 0.0F;
    return GetSelectedLineRecord(kyv_graph_wnd::kRecordTime, time) ? 1 : 0;
}

// The group and curve indices may no longer fit once the groups' curves are set anew, so both
// return to 0 and line selection ends. This comes before the announcement, so listeners see the
// reset selection.
void CKyvGraphWnd::UpdateCurveGroupSelection()
{
    kyv_graph_wnd::ForEachPageGroup(*this, [](CKyvPageCurveGroup& group) { group.SetPageCurves(nullptr); });
    m_bSelectLines = 0;
    m_nSelectedGroupIndex = 0;
    m_nSelectedCurveIndex = 0;
    AnnounceChange(NDataModified::CurveVisibility);
    RecalcLayout();
}

// Looks for a visible curve after the hidden one, then from the group's start, and falls back to 0
// when all are hidden. With curves 3 and 4 of five hidden and 3 selected, the first search gives
// -1 and the second gives 0. It neither announces nor redraws.
void CKyvGraphWnd::ReplaceHiddenSelectedCurve()
{
    const CChartCurve* curve = GetSelectedCurve();
    if (curve == nullptr || curve->GetVisible() != 0)
        return;
    const CKyvPageCurveGroup* group = kyv_graph_wnd::PageGroup(GetSelectedYAxis(), m_nSelectedGroupIndex);
    int next = GetNextVisibleCurveIndex(group, m_nSelectedCurveIndex);
    if (next < 0)
        next = GetNextVisibleCurveIndex(group, -1);
    m_nSelectedCurveIndex = std::max(next, 0);
}
