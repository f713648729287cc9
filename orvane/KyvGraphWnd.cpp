/*
 * Shows page data in a set of charts and keeps track of the selected chart, axis, curve group and
 * curve. One set of axis, group and curve indices serves all charts, so it is checked again when
 * another chart is selected. Setters store their state first and then announce it through
 * data-modified events, usually with a redraw. Zoom, panning and cursor mode exclude each other.
 * Mouse presses pick the chart that receives the following moves and the release.
 */
#include "orvane/KyvGraphWnd.h"

#include <algorithm>

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>

#include "orvane/KyvGraphChart.h"
#include "orvane/KyvPageCurves.h"
#include "orvane/OrvaneGlobal.h"
#include "orvane/SysColors.h"
#include "qmvfileformat/SpectraPage.h"
#include "zam/TGraphics.h"

namespace kyv_graph_wnd {

constexpr int kRecordTime = 0;
constexpr UINT kMouseLeft = 0x0001;
constexpr UINT kMouseControl = 0x0008;
// Pixels by which a press may miss the plot rectangle and still count for its chart.
constexpr int kChartMargin = 15;

// Ctrl with the left button held gives 0x0009. On a release Qt no longer lists the released
// button, so the same keys then give 0x0008.
UINT MouseFlags(const QMouseEvent& event)
{
    UINT flags = 0;
    if ((event.buttons() & Qt::LeftButton) != 0)
        flags |= kMouseLeft;
    if ((event.modifiers() & Qt::ControlModifier) != 0)
        flags |= kMouseControl;
    return flags;
}

POINT PointOf(const QMouseEvent& event)
{
    const QPoint at = event.position().toPoint();
    return POINT{at.x(), at.y()};
}
// Like kRecordTime, these are positions in the fValues of a page's m_pSpecDrift entry.
constexpr int kRecordDx = 3;
constexpr int kRecordDy = 4;

// Null for a missing axis and for a group of another kind; the search helpers below accept that
// null.
CKyvPageCurveGroup* PageGroup(const CChartYAxis* axis, int index)
{
    return axis != nullptr ? dynamic_cast<CKyvPageCurveGroup*>(axis->GetGroupAt(index)) : nullptr;
}

bool IsVisible(const CChartCurve* curve)
{
    return curve != nullptr && curve->GetVisible() != 0;
}

}  // namespace kyv_graph_wnd

CKyvGraphWnd::CKyvGraphWnd()
{
    m_xLabelFont = CTGraphics::MakeFont(L"Segoe UI", 10.0F, 0);
}

// Gives back the one reference SetPageItem took for each filled slot. An item stored in two slots
// is released twice.
CKyvGraphWnd::~CKyvGraphWnd()
{
    // The charts go after this; their curve data hold references of their own.
    for (auto& channel : m_channels)
        for (CKyvPageItem* item : channel->pageItems)
            if (item != nullptr)
                item->Release(0);
    m_channels.clear();
}

// Extends the base class's chart with a shared, automatically scaled Y range; a null from the base
// class is passed on.
CGraphChart* CKyvGraphWnd::CreateChartAt(int index)
{
    CGraphChart* chart = CGraphWnd::CreateChartAt(index);
    if (chart == nullptr)
        return nullptr;
    chart->OnInitialUpdate();
    chart->SetSharedYDataRange(1);
    chart->SetSharedYDataRangeAutoScale(1);
    return chart;
}

// --- channels -------------------------------------------------------------------------------

void CKyvGraphWnd::SetPageItem(CKyvPageItem* item, int channel, int index)
{
    if (channel < 0 || index < 0)
        return;
    // Channels and slots grow on demand, so they may be filled in any order. Setting channel 2,
    // index 3 in an empty window makes three channels and four slots in the last, the unused ones
    // null.
    while (static_cast<int>(m_channels.size()) <= channel)
        m_channels.push_back(std::make_unique<sChannelInfo>());
    auto& items = m_channels[static_cast<std::size_t>(channel)]->pageItems;
    if (static_cast<int>(items.size()) <= index)
        items.resize(static_cast<std::size_t>(index) + 1, nullptr);
    CKyvPageItem*& slot = items[static_cast<std::size_t>(index)];
    if (slot == item)
        return;
    // The new item is referenced before the old one is released, in case the old one was what kept
    // it alive. A null item merely empties the slot.
    if (item != nullptr)
        item->AddRef();
    if (slot != nullptr)
        slot->Release(0);
    slot = item;
}

// Null for an unknown channel, for an index outside its slots and for an empty slot.
CKyvPageItem* CKyvGraphWnd::GetPageItem(int channel, int index) const
{
    if (channel < 0 || channel >= GetChannelSize())
        return nullptr;
    const auto& items = m_channels[static_cast<std::size_t>(channel)]->pageItems;
    return index >= 0 && index < static_cast<int>(items.size()) ? items[static_cast<std::size_t>(index)] : nullptr;
}

// Tries the page object itself first and then its id, so another object for the same page is found
// as well.
CKyvPageItem* CKyvGraphWnd::GetPageItem(const CKyvPage* page) const
{
    if (page == nullptr)
        return nullptr;
    for (const auto& channel : m_channels)
        for (CKyvPageItem* item : channel->pageItems)
            if (item != nullptr && item->GetPage() == page)
                return item;
    GUID id{};
    page->GetPageId(id);
    return GetPageItem(id);
}

CKyvPageItem* CKyvGraphWnd::GetPageItem(const GUID& id) const
{
    for (const auto& channel : m_channels) {
        for (CKyvPageItem* item : channel->pageItems) {
            if (item == nullptr || item->GetPage() == nullptr)
                continue;
            GUID other{};
            item->GetPage()->GetPageId(other);
            if (other == id)
                return item;
        }
    }
    return nullptr;
}

// Counts slots, including empty ones.
int CKyvGraphWnd::GetGroupSize(int channel) const
{
    if (channel < 0 || channel >= GetChannelSize())
        return 0;
    return static_cast<int>(m_channels[static_cast<std::size_t>(channel)]->pageItems.size());
}

void CKyvGraphWnd::SetNoOfCurvesToDisplay(int n)
{
    // Before the window exists the number is only stored; afterwards the groups are updated and
    // the selection starts over.
    m_nNoOfCurvesToDisplay = n;
    if (IsCreated() != 0)
        UpdateCurveGroupSelection();
}

// --- selection ------------------------------------------------------------------------------

void CKyvGraphWnd::AnnounceChange(UINT id)
{
    SendDataModifiedEvent(this, id, nullptr, this, nullptr);
}

// Searches from the last chart down, so the highest visible one wins. With charts 0 and 2 selected
// and 2 hidden, the result is 0; with none visible it is -1.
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

// The cast also gives null for a selected chart that is not a CKyvGraphChart.
CKyvGraphChart* CKyvGraphWnd::GetSelectedVisibleChart() const
{
    return dynamic_cast<CKyvGraphChart*>(GetChartAt(GetSelectedChartIndex()));
}

CChartYAxis* CKyvGraphWnd::GetSelectedYAxis() const
{
    const CGraphChart* chart = GetSelectedVisibleChart();
    return chart != nullptr ? chart->GetYAxis(m_nSelectedAxis) : nullptr;
}

// Settles the axis, then the group, then the curve, because each index has meaning only within the
// one before. If axis 2 is missing, axis 1 is taken and the group index is checked against axis 1.
// An index that is out of range, or a curve that is hidden, falls back to 0.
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

void CKyvGraphWnd::SetSelectedChartndex(int index, BOOL redraw)
{
    // Listeners are told once while the old chart is still selected and again after the switch.
    if (GetSelectedChartIndex() >= 0)
        AnnounceChange(NDataModified::CurveVisibility);
    if (CGraphChart* chart = GetChartAt(index)) {
        ValidateSelection(chart);
        // Replaces the whole list, so exactly one chart is selected afterwards.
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

// More than a getter: unless the selected chart really has axis 2, the stored axis is put back to
// 1.
int CKyvGraphWnd::GetSelectedAxis()
{
    const CGraphChart* chart = GetSelectedVisibleChart();
    if (m_nSelectedAxis == 2 && chart != nullptr && chart->GetYAxis(2) != nullptr)
        return 2;
    m_nSelectedAxis = 1;
    return 1;
}

void CKyvGraphWnd::SetSelectedAxis(int axis, BOOL redraw)
{
    if (GetSelectedVisibleChart() == nullptr)
        return;
    m_nSelectedAxis = axis;
    // Group and curve indices belonged to the old axis, so both start again at the first entry.
    m_nSelectedGroupIndex = 0;
    m_nSelectedCurveIndex = 0;
    AnnounceChange(NDataModified::CurveVisibility);
    if (redraw != 0)
        Redraw();
}

void CKyvGraphWnd::SetSelectedGroupIndex(int index, BOOL redraw)
{
    if (GetSelectedVisibleChart() == nullptr)
        return;
    m_nSelectedGroupIndex = index;
    // The curve index counted within the old group and cannot be carried over.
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

void CKyvGraphWnd::SetSelectLines(BOOL on, BOOL redraw)
{
    m_bSelectLines = on;
    // Leaving line selection returns to the first curve of the first group; entering it keeps the
    // present indices.
    if (on == 0) {
        m_nSelectedGroupIndex = 0;
        m_nSelectedCurveIndex = 0;
    }
    AnnounceChange(NDataModified::CurveVisibility);
    if (redraw != 0)
        Redraw();
}

// Looks strictly after index, so -1 searches the whole group. Returns -1 when no visible curve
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

// Looks strictly before index. Passing the curve count, or more, starts at the last curve.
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

// Adding count keeps the remainder from going negative: with three groups, index 0 leads to 2.
int CKyvGraphWnd::GetPrevGroupIndex(const CChartYAxis* axis, int index)
{
    const int count = axis != nullptr ? axis->GetGroupSize() : 0;
    return count > 0 ? (index - 1 + count) % count : 0;
}

// Steps to the next visible curve, going on through the following groups when the present one has
// no more. Passing the last curve ends line selection instead of starting a new round.
void CKyvGraphWnd::SelectNextCurve()
{
    using namespace kyv_graph_wnd;
    if (GetSelectedVisibleChart() == nullptr)
        return;
    // Called for its side effect: it corrects the stored axis before GetSelectedYAxis reads it.
    GetSelectedAxis();
    const CChartYAxis* axis = GetSelectedYAxis();
    if (axis == nullptr)
        return;
    const int group = m_nSelectedGroupIndex;
    const int curve = m_nSelectedCurveIndex;
    int foundGroup = group;
    int found = GetNextVisibleCurveIndex(PageGroup(axis, group), curve);
    // One pass per group, the last of which returns to the starting group, so the search ends even
    // when all curves are hidden.
    for (int k = 0, g = group; found < 0 && k < axis->GetGroupSize(); ++k) {
        g = GetNextGroupIndex(axis, g);
        found = GetNextVisibleCurveIndex(PageGroup(axis, g), -1);
        foundGroup = g;
    }
    // A result at or before the starting point means the end was passed. With two groups, going
    // from group 0 to 1 is a step forward, while going from 1 to 0 is a wrap.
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
    // In cursor mode the change of curve is announced separately as well.
    if (m_bCursorMode != 0)
        AnnounceChange(NDataModified::SelectedCurve);
}

// Mirror of SelectNextCurve, except that a wrap ends line selection only if it was already on.
// With it off, the wrapped result is used, which is how SelectCurve begins at the last curve.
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
        // The curve count as starting index makes the search begin with the group's last curve.
        found = GetPrevVisibleCurveIndex(previous, previous != nullptr ? previous->GetCurveSizeEx() : 0);
        foundGroup = g;
    }
    // With one group of four visible curves and curve 0 selected, the search comes round to curve
    // 3, which counts as a wrap.
    const bool wrapped = found < 0 || (foundGroup == group && found >= curve) || foundGroup > group;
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

// The first call turns line selection on: direction 0 shows the current curve, direction 1 first
// goes back one. Later calls step, 0 forwards and other values backwards.
void CKyvGraphWnd::SelectCurve(int direction)
{
    if (m_bSelectLines != 0) {
        if (direction == 0)
            SelectNextCurve();
        else
            SelectPreviousCurve();
        return;
    }
    // Must run while m_bSelectLines is still 0. Once it is set, a wrap from the first curve would
    // switch the selection off instead of reaching the last one.
    if (direction == 1)
        SelectPreviousCurve();
    m_bSelectLines = 1;
    AnnounceChange(NDataModified::CurveVisibility);
    Redraw();
}

// The curve may be hidden; ReplaceHiddenSelectedCurve depends on getting it all the same.
CChartCurve* CKyvGraphWnd::GetSelectedCurve() const
{
    const CKyvPageCurveGroup* group = kyv_graph_wnd::PageGroup(GetSelectedYAxis(), m_nSelectedGroupIndex);
    return group != nullptr ? group->GetAtCurveEx(m_nSelectedCurveIndex) : nullptr;
}

CChartCurve* CKyvGraphWnd::GetSelectedChartCurveOfChart(int chartIndex)
{
    CGraphChart* chart = GetChartAt(chartIndex);
    if (chart == nullptr)
        return nullptr;
    // This adjusts the indices shared by all charts, so asking about one chart can move the
    // window's selection.
    ValidateSelection(chart);
    const CKyvPageCurveGroup* group = kyv_graph_wnd::PageGroup(chart->GetYAxis(m_nSelectedAxis), m_nSelectedGroupIndex);
    if (group == nullptr)
        return nullptr;
    CChartCurve* curve = group->GetAtCurveEx(m_nSelectedCurveIndex);
    // The group's first curve is the fallback, whether it is visible or not.
    return kyv_graph_wnd::IsVisible(curve) ? curve : group->GetAtCurveEx(0);
}

CKyvPage* CKyvGraphWnd::GetSelectedCurvePage(int& line) const
{
    const CKyvPageCurveGroup* group = kyv_graph_wnd::PageGroup(GetSelectedYAxis(), m_nSelectedGroupIndex);
    const CKyvPageItem* item = group != nullptr ? group->GetPageItem() : nullptr;
    line = m_nSelectedCurveIndex + m_nDisplayedCurveStartIndex - 1;
    return item != nullptr ? item->GetPage() : nullptr;
}

// Leaves out untouched on failure. The value index is not checked here, so callers pass the
// kRecord constants.
bool CKyvGraphWnd::GetSelectedLineRecord(int value, float& out) const
{
    int line = 0;
    const auto* page = dynamic_cast<const CSpectraPage*>(GetSelectedCurvePage(line));
    if (page == nullptr || line < 0 || line >= static_cast<int>(page->m_pSpecDrift.size()))
        return false;
    out = page->m_pSpecDrift[static_cast<std::size_t>(line)].fValues[value];
    return true;
}

// Answers only during line selection, and both coordinate arrays must reach the line. On 0 the
// arguments keep their values.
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
    // Read into locals first, so a failure leaves both results at 0 and never just one of them.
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
    // A failed lookup does not write to time, so the caller then gets 0 with the return value 0.
    time = 0.0F;
    return GetSelectedLineRecord(kyv_graph_wnd::kRecordTime, time) ? 1 : 0;
}

// Goes through the page groups on both Y axes of each chart, then resets the selection, because
// its indices may no longer fit the curves. The layout is recalculated last.
void CKyvGraphWnd::UpdateCurveGroupSelection()
{
    for (int i = 0; i < GetChartCount(); ++i) {
        const CGraphChart* chart = GetChartAt(i);
        for (int type : {CChartAxis::AXIS_LEFT_Y, CChartAxis::AXIS_RIGHT_Y}) {
            const CChartYAxis* axis = chart->GetYAxis(type);
            for (int g = 0; axis != nullptr && g < axis->GetGroupSize(); ++g)
                if (CKyvPageCurveGroup* group = kyv_graph_wnd::PageGroup(axis, g))
                    group->SetPageCurves(nullptr);
        }
    }
    m_bSelectLines = 0;
    m_nSelectedGroupIndex = 0;
    m_nSelectedCurveIndex = 0;
    AnnounceChange(NDataModified::CurveVisibility);
    RecalcLayout();
}

// Moves on to the next visible curve of the group, or failing that to the first visible one. If
// curve 2 is hidden and nothing visible follows, the search restarts at curve 0. With no visible
// curve at all the index becomes 0.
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

// --- cursors, zoom and panning ------------------------------------------------------------

void CKyvGraphWnd::SetCursorMode(BOOL on)
{
    // Only the change from off to on ends panning and zoom and places the cursors, so repeating
    // the call does not move cursors the user has set.
    if (on != 0 && m_bCursorMode == 0) {
        m_bPanning = 0;
        AnnounceChange(NDataModified::ZoomPanSwitched);
        SetZoomEnable(0);
        float min = 0.0F;
        float max = 1.0F;
        GetSharedXDataRange(&min, &max);
        // The two lines go to the ends of the X range and the third cursor to its middle: a range
        // of 100 to 300 puts it at 200.
        SetCursorModeRanges(min, max, (min + max) / 2.0F);
    }
    m_bCursorMode = on;
    // The cursors need a curve that can be seen, so a hidden selection is replaced before
    // listeners hear of the mode.
    ReplaceHiddenSelectedCurve();
    AnnounceChange(NDataModified::CursorMode);
    Redraw();
}

// Turning zoom on ends panning and cursor mode. Turning it off clears only its own flag, which
// lets SetCursorMode call it while switching on.
void CKyvGraphWnd::SetZoomEnable(BOOL on)
{
    m_bZoomEnable = on;
    if (on != 0) {
        m_bPanning = 0;
        AnnounceChange(NDataModified::ZoomPanSwitched);
        m_bCursorMode = 0;
        ReplaceHiddenSelectedCurve();
        AnnounceChange(NDataModified::CursorMode);
        Redraw();
    }
    // Comes after the flags are settled, since the pointer shape is chosen from them.
    OnSetCursor();
    AnnounceChange(NDataModified::InteractiveZoom);
}

void CKyvGraphWnd::SetPanning(BOOL on)
{
    m_bPanning = on;
    // Panning takes over from zoom and cursor mode; switching it off does not bring either back.
    if (on != 0) {
        m_bZoomEnable = 0;
        m_bCursorMode = 0;
    }
    AnnounceChange(NDataModified::ZoomPanSwitched);
}

void CKyvGraphWnd::SetCursorModeRanges(float line1, float line2)
{
    m_fVLine1 = line1;
    m_fVLine2 = line2;
}

void CKyvGraphWnd::SetCursorModeRanges(float line1, float line2, float third)
{
    SetCursorModeRanges(line1, line2);
    m_fThirdCursor = third;
}

void CKyvGraphWnd::GetCursorModeRanges(float& line1, float& line2) const
{
    line1 = m_fVLine1;
    line2 = m_fVLine2;
}

void CKyvGraphWnd::GetCursorModeRanges(float& line1, float& line2, float& third) const
{
    GetCursorModeRanges(line1, line2);
    third = m_fThirdCursor;
}

BOOL CKyvGraphWnd::ShowVerticalLine1Alone() const
{
    return m_bVLine1 != 0 && m_bVLine2 == 0 && m_bHLines == 0 ? 1 : 0;
}

// The X range is switched once for the window and the Y range chart by chart. Each chart gets its
// own YDataRange event, and a single XScale event follows.
void CKyvGraphWnd::AutoScaleGraph(BOOL on)
{
    SetSharedXDataRangeAutoScale(on);
    for (int i = 0; i < GetChartCount(); ++i) {
        CGraphChart* chart = GetChartAt(i);
        chart->SetSharedYDataRangeAutoScale(on);
        SendDataModifiedEvent(chart, NDataModified::YDataRange, this, chart, nullptr);
    }
    AnnounceChange(NDataModified::XScale);
}

// Chooses the pointer by priority: picking a source plot comes before zoom, and zoom before
// panning. Picking counts only outside real-time display and while the source chart has a select
// type. The closed hand appears while this window holds the mouse grab, that is, during a drag.
// Returns the chosen id, or 0 for the ordinary pointer.
int CKyvGraphWnd::OnSetCursor()
{
    const COrvaneGlobal* global = COrvaneGlobal::GetInstance();
    int id = 0;
    if (GetRealTime() == 0 && global->m_pAddPlotSourceWnd != nullptr && global->m_pAddPlotSourceChart != nullptr &&
        global->m_pAddPlotSourceChart->GetSelectType() != CKyvGraphChart::SELECT_NONE)
        id = IDC_SELECT_PLOT;
    else if (m_bZoomEnable != 0)
        id = IDC_ZOOM;
    else if (m_bPanning != 0)
        id = QWidget::mouseGrabber() == this ? IDC_PAN_PRESSED : IDC_PAN;
    switch (id) {
    case IDC_SELECT_PLOT:
        setCursor(Qt::PointingHandCursor);
        break;
    case IDC_ZOOM:
        setCursor(Qt::CrossCursor);
        break;
    case IDC_PAN_PRESSED:
        setCursor(Qt::ClosedHandCursor);
        break;
    case IDC_PAN:
        setCursor(Qt::OpenHandCursor);
        break;
    default:
        // Drops the window's own pointer shape, so the parent's applies again.
        unsetCursor();
        break;
    }
    return id;
}

// --- mouse --------------------------------------------------------------------------------

void CKyvGraphWnd::OnLButtonDown(UINT flags, POINT point)
{
    // With the mouse grabbed, moves and the release still arrive when the drag leaves the window.
    // OnLButtonUp gives the grab back.
    grabMouse();
    for (int i = 0; i < GetChartCount(); ++i) {
        auto* chart = dynamic_cast<CKyvGraphChart*>(GetChartAt(i));
        if (chart == nullptr || chart->GetVisible() == 0)
            continue;
        const RECT& plot = chart->GetPlotRect();
        // With a plot whose left edge is at 50, a press at x = 35 still counts and one at 34 does
        // not.
        const bool near = point.x >= plot.left - kyv_graph_wnd::kChartMargin && point.x <= plot.right + kyv_graph_wnd::kChartMargin &&
                          point.y >= plot.top - kyv_graph_wnd::kChartMargin && point.y <= plot.bottom + kyv_graph_wnd::kChartMargin;
        if (!near)
            continue;
        // Selected before the press is passed on, because moves and the release go to the selected
        // chart.
        if (GetSelectedChartIndex() != i)
            SelectChart(i);
        // A nonzero answer means the chart took the press. Otherwise the search goes on, as the
        // margins of neighbouring charts can overlap.
        if (chart->OnLButtonDown(flags, point) != 0)
            break;
    }
}

void CKyvGraphWnd::OnLButtonUp(UINT flags, POINT point)
{
    // Checked first, since a release may arrive when another widget holds the grab or none does.
    if (QWidget::mouseGrabber() == this)
        releaseMouse();
    // Goes to the selected chart wherever the pointer is, so a drag ends in the chart where it
    // began.
    if (CKyvGraphChart* chart = GetSelectedVisibleChart())
        chart->OnLButtonUp(flags, point);
}

void CKyvGraphWnd::OnMouseMove(UINT flags, POINT point)
{
    if (CKyvGraphChart* chart = GetSelectedVisibleChart())
        chart->OnMouseMove(flags, point);
    // Follows the chart's own handling, so the cursor lines are drawn from its updated state.
    if (m_bCursorMode != 0)
        Redraw();
}

void CKyvGraphWnd::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        OnLButtonDown(kyv_graph_wnd::MouseFlags(*event), kyv_graph_wnd::PointOf(*event));
}

void CKyvGraphWnd::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        OnLButtonUp(kyv_graph_wnd::MouseFlags(*event), kyv_graph_wnd::PointOf(*event));
}

void CKyvGraphWnd::mouseMoveEvent(QMouseEvent* event)
{
    OnMouseMove(kyv_graph_wnd::MouseFlags(*event), kyv_graph_wnd::PointOf(*event));
}

void CKyvGraphWnd::enterEvent(QEnterEvent* /*event*/)
{
    // The mode may have changed while the pointer was elsewhere.
    OnSetCursor();
}

// --- painting -----------------------------------------------------------------------------

void CKyvGraphWnd::OnPaint()
{
    // Qt permits painting on a widget only during its paint event, so OnPaint has to be called
    // from there. Drawing goes to the memory bitmap and is copied in one step at the end, which
    // avoids flicker.
    QPainter target(this);
    CTGraphics* dc = GetMemDC().GetGraphics();
    if (dc == nullptr)
        return;
    RECT client{};
    GetClientRect(client);
    // The client rectangle excludes its right and bottom edges, hence the minus one for QRect.
    dc->fillRect(QRect(QPoint(client.left, client.top), QPoint(client.right - 1, client.bottom - 1)), ChartColor(GetSysColor(COLOR_BTNFACE)));
    if (GetTitle() != nullptr)
        GetTitle()->Draw(*dc);
    // The cursors and the zoom rectangle are drawn from the charts' state on every paint.
    for (int i = 0; i < GetChartCount(); ++i) {
        CGraphChart* chart = GetChartAt(i);
        chart->Draw(*dc);
        auto* page = dynamic_cast<CKyvGraphChart*>(chart);
        // Other chart types and hidden charts get no cursor lines or zoom rectangle.
        if (page == nullptr || chart->GetVisible() == 0)
            continue;
        // Drawn after the chart itself, so that the lines and the rectangle lie on top of the
        // curves.
        if (m_bCursorMode != 0)
            page->DrawCursorModeLine(dc);
        if (page->IsZooming() != 0)
            page->DrawZoomRect(*dc);
    }
    GetMemDC().BitBlt(target, 0, 0);
}

void CKyvGraphWnd::UpdatePageChange(const GUID& /*id*/)
{
}

void CKyvGraphWnd::UpdatePageLabelChange(const GUID& /*id*/)
{
}

BOOL CKyvGraphWnd::ExportToAscii(const std::wstring& /*path*/, BOOL /*allPanes*/, BOOL /*primary*/, BOOL /*secondary*/,
                                 int /*raw*/)
{
    return 0;
}

void CKyvGraphWnd::ExportImageToFormat(int /*format*/)
{
}

