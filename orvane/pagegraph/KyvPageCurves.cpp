/*
 * Shows the lines of a page as chart curves, styles those curves and snaps pixel points onto them.
 * SetPageCurves is the main path: it settles which page item the group holds, asks the host window
 * which lines are displayed, updates curves already there, creates the missing ones and deletes
 * the surplus. Curve data refer to a page item and a line number, and a group keeps one counted
 * reference to the item it shows. The host window is looked up through the node, and SetPageCurves
 * does nothing until one is found.
 */
#include "orvane/pagegraph/KyvPageCurves.h"

#include <algorithm>
#include <span>

#include "orvane/chart/ChartAxis.h"
#include "orvane/foundation/OrvaneGlobal.h"
#include "qmvfileformat/SpectraPage.h"
#include "zam/TGeometry.h"

namespace kyv_page_curves {

constexpr int kMarkerRectangle = 4;
constexpr int kXYSources[] = {36, 37, 39};

IKyvPageGraphHost* WindowOf(const CEventNode& node)
{
    return FindPageGraphHost(node);
}

int ChartStyleOf(const CEventNode& node)
{
    // The page chart keeps the style; a plain chart draws lines.
    const IKyvPageChartHost* chart = FindPageChartHost(node);
    return chart != nullptr ? chart->GetChartStyle() : 0;
}

// Hiding the curve the window has selected moves the selection on.
void AfterVisibilityChange(CChartCurve& curve, BOOL visible)
{
    if (visible != 0)
        return;
    IKyvPageGraphHost* window = WindowOf(curve);
    if (window != nullptr && window->GetSelectedCurve() == &curve)
        window->SelectNextCurve();
}

void ApplyDefaultStyle(CChartCurve& curve, int index, int flag)
{
    // The style is read again after the initial update, because that call may be what creates it.
    // On a CKyvPageChartCurve the same call also sends the PageCurveCreatedOrDestroyed event, so
    // styling a bare curve can notify listeners.
    if (curve.GetStyle() == nullptr)
        curve.OnInitialUpdate();
    CChartCurveStyle* style = curve.GetStyle();
    if (style == nullptr)
        return;
    // In C++ the remainder keeps the sign of the index, so kCount is added before the second
    // modulo. With 20 entries, index -1 gives -1, then 19, and index 23 gives 3; the array is thus
    // never read below zero.
    const int entry = ((index % tagCurveAttribList::kCount) + tagCurveAttribList::kCount) % tagCurveAttribList::kCount;
    const tagCurveAttrib& attrib = COrvaneGlobal::GetInstance()->m_sDefaultCurveAttrib.sCurveAttrib[entry];
    style->m_crLine = attrib.crColor;
    style->m_fLineWidth = static_cast<float>(attrib.nPenWidth);
    style->m_nLineStyle = attrib.nPenStyle + 1;
    style->m_crMarkerOutline = attrib.crColor;
    style->m_crMarkerFill = attrib.crColor;
    style->m_nMarkerType = kMarkerRectangle;
    // A curve's parent is its group and the group's parent the axis. The cast gives null for an
    // unlinked curve or another kind of node, and the colour then stays as it is.
    const auto* axis = dynamic_cast<const CChartAxis*>(curve.GetParentNode() != nullptr ? curve.GetParentNode()->GetParentNode() : nullptr);
    // With flag 0 the test uses the wrapped entry, so indexes 0, 20 and 40 all count as first;
    // with another flag only index 1 does. Only the line turns to the second axis colour, the
    // markers keep the attribute's colour.
    const bool first = flag == 0 ? entry == 0 : index == 1;
    if (axis != nullptr && axis->GetAxisType() == CChartAxis::AXIS_RIGHT_Y && first)
        style->m_crLine = CKyvPageChartCurve::SECOND_AXIS_COLOUR;
}

bool IsXYPage(const CKyvPage& page)
{
    return std::find(std::begin(kXYSources), std::end(kXYSources), static_cast<int>(page.GetSource())) != std::end(kXYSources);
}

// Makes page curve data of the curve's factory (null when the factory makes another kind).
template <class TData>
TData* MakeData(CChartCurve& curve)
{
    CChartCurveData* made = curve.CreateCurveData();
    auto* data = dynamic_cast<TData*>(made);
    // An object of another type would be left without an owner when null is returned. Taking one
    // reference and releasing it hands it to its own reference counting.
    if (data == nullptr && made != nullptr) {
        made->AddRef();
        made->Release(0);
    }
    return data;
}

// Moves a held reference from the item in slot to item.
void HoldPageItem(CKyvPageItem*& slot, CKyvPageItem* item)
{
    // Without this test, setting the same item again could release its last reference before
    // AddRef is reached.
    if (item == slot)
        return;
    // The old item is released before the new one is referenced. A caller whose new item might
    // depend on the old one must hold its own reference during the call, as TakePageItem does.
    if (slot != nullptr)
        slot->Release(0);
    slot = item;
    if (item != nullptr)
        item->AddRef();
}

// Points drawn in X order, either way round: the first at or right of x in ascending X, else the
// last, lowest of the run of points at that X.
CTPointF SnapInDrawnOrder(std::span<const CTPointF> points, float x)
{
    // There must be at least one point, since front() and back() are read next;
    // KyvSnapPointToCurve returns early for an empty curve.
    const std::size_t n = points.size();
    const bool descending = points.front().X > points.back().X;
    // Maps step k so that the search sees ascending X in both cases: with 5 descending points, k =
    // 0 reads element 4 and k = 4 reads element 0.
    auto at = [&](std::size_t k) -> const CTPointF& { return points[descending ? n - 1 - k : k]; };
    std::size_t found = n - 1;
    for (std::size_t k = 0; k < n; ++k) {
        if (x <= at(k).X) {
            found = k;
            break;
        }
    }
    CTPointF snapped = at(found);
    // Points sharing the found X are neighbours here, so the scan ends at the first different X.
    // For points (10,5), (20,9), (20,7), (30,1) and x = 15, the search stops at (20,9) and this
    // loop lowers Y to 7.
    for (std::size_t k = found + 1; k < n && at(k).X == snapped.X; ++k)
        snapped.Y = std::min(snapped.Y, at(k).Y);
    return snapped;
}

// Points in any order: the lowest of those at the smallest X at or right of x, else of those at
// the largest X.
CTPointF SnapUnordered(std::span<const CTPointF> points, float x)
{
    const CTPointF* right = nullptr;
    const CTPointF* last = nullptr;
    float rightY = 0.0F;
    float lastY = 0.0F;
    // Keeps the best point for its X and the smallest Y seen at that X apart, so the result may
    // join values of two points. The first candidate is always taken, a better X restarts Y, and
    // an equal X only lowers it.
    auto take = [](const CTPointF& p, const CTPointF*& best, float& bestY, bool better) {
        if (best == nullptr || better) {
            best = &p;
            bestY = p.Y;
        } else if (p.X == best->X) {
            bestY = std::min(bestY, p.Y);
        }
    };
    // One pass serves both outcomes. For (30,4), (10,8), (30,2) and x = 20 the right candidate
    // ends as (30,2); for x = 40 nothing lies to the right and the largest X, again (30,2), is
    // used. An empty span would leave last null, so callers must pass points.
    for (const CTPointF& p : points) {
        if (x <= p.X)
            take(p, right, rightY, right != nullptr && p.X < right->X);
        take(p, last, lastY, last != nullptr && p.X > last->X);
    }
    return right != nullptr ? CTPointF(right->X, rightY) : CTPointF(last->X, lastY);
}

}  // namespace kyv_page_curves

// ---------------------------------------------------------------------------------------------

CKyvPageChartCurve::~CKyvPageChartCurve()
{
    // Covers a curve destroyed while still linked. One that was unlinked first has already sent
    // this event from SetParentNode.
    if (GetParentNode() != nullptr)
        SendDataModifiedEvent(this, NDataModified::PageCurveCreatedOrDestroyed, nullptr, kyv_page_curves::WindowOf(*this), nullptr);
}

void CKyvPageChartCurve::SetParentNode(CEventNode* parent)
{
    if (parent == nullptr && GetParentNode() != nullptr)
        SendDataModifiedEvent(this, NDataModified::PageCurveCreatedOrDestroyed, nullptr, kyv_page_curves::WindowOf(*this), nullptr);
    CChartCurve::SetParentNode(parent);
}

int CKyvPageChartCurve::OnInitialUpdate()
{
    CChartCurve::OnInitialUpdate();
    SendDataModifiedEvent(this, NDataModified::PageCurveCreatedOrDestroyed, nullptr, kyv_page_curves::WindowOf(*this), nullptr);
    return 1;
}

void CKyvPageChartCurve::SetVisible(BOOL flag)
{
    // The flag is stored before the selection moves on, so SelectNextCurve already finds this
    // curve hidden.
    m_bVisible = flag;
    kyv_page_curves::AfterVisibilityChange(*this, flag);
}

void CKyvPageChartCurve::GetChartStyle(int* style) const
{
    *style = kyv_page_curves::ChartStyleOf(*this);
}

void CKyvPageChartCurve::LoadDefaultStyle(int index, int flag)
{
    kyv_page_curves::ApplyDefaultStyle(*this, index, flag);
}

void CKyvPageChartCurve::UpdateYCordinate(POINT& point) const
{
    KyvSnapPointToCurve(*this, point);
}

void KyvSnapPointToCurve(const CChartCurve& curve, POINT& point)
{
    point.y = 0;
    const auto& drawn = curve.GetPoints();
    const int n = drawn.GetSize();
    if (n == 0)
        return;
    // Runs for every cursor of every repaint: searches the drawn points where they are.
    const std::span<const CTPointF> points(drawn.GetData(), static_cast<std::size_t>(n));
    const auto x = static_cast<float>(point.x);
    // X mode 1 takes the search that assumes no order and reads every point; the other modes rely
    // on sorted X and can stop at the first hit.
    const CTPointF snapped = curve.GetXMode() == 1 ? kyv_page_curves::SnapUnordered(points, x) : kyv_page_curves::SnapInDrawnOrder(points, x);
    point.x = CTTruncToInt(snapped.X);
    point.y = CTTruncToInt(snapped.Y);
}

void CKyvPageChartAverageCurve::SetVisible(BOOL flag)
{
    m_bVisible = flag;
    kyv_page_curves::AfterVisibilityChange(*this, flag);
}

void CKyvPageChartAverageCurve::GetChartStyle(int* style) const
{
    *style = kyv_page_curves::ChartStyleOf(*this);
}

// ---------------------------------------------------------------------------------------------

CKyvPageCurveGroup::~CKyvPageCurveGroup()
{
    // The curves' data release their references with the curves.
    DeleteAllCurve();
    if (m_pPageItem != nullptr)
        m_pPageItem->Release(0);
}

void CKyvPageCurveGroup::GetPageYLabel(std::wstring& label) const
{
    label.clear();
    const CKyvPageItem* item = GetPageItem();
    if (item == nullptr || item->GetPage() == nullptr)
        return;
    item->GetPage()->GetLabel(label);
}

CKyvPageItem* CKyvPageCurveGroup::GetPageItem() const
{
    if (m_pPageItem != nullptr)
        return m_pPageItem;
    for (int i = 0; i < GetCurveSize(); ++i) {
        if (const auto* data = dynamic_cast<const CKyvPageCurveData*>(GetAtCurve(i)->GetYData()); data != nullptr && data->GetPageItem() != nullptr)
            return data->GetPageItem();
    }
    return nullptr;
}

void CKyvPageCurveGroup::SetPageItem(CKyvPageItem* item)
{
    kyv_page_curves::HoldPageItem(m_pPageItem, item);
}

int CKyvPageCurveGroup::GetCurveSizeEx() const
{
    // Extended indexes put the average curve after the ordinary ones: with 3 curves and an average
    // the size is 4 and index 3 is the average. GetAtCurveEx must keep to the same layout.
    return GetCurveSize() + (GetAvgerageCurve() != nullptr ? 1 : 0);
}

CChartCurve* CKyvPageCurveGroup::GetAtCurveEx(int index) const
{
    if (index == GetCurveSize())
        return GetAvgerageCurve();
    return GetAtCurve(index);
}

CChartCurve* CKyvPageCurveGroup::GetFirstVisibleCurve() const
{
    // The average curve has the highest index, so it is returned only when no ordinary curve is
    // visible.
    for (int i = 0; i < GetCurveSizeEx(); ++i) {
        CChartCurve* curve = GetAtCurveEx(i);
        if (curve != nullptr && curve->GetVisible() != 0)
            return curve;
    }
    return nullptr;
}

CKyvPageItem* CKyvPageCurveGroup::TakePageItem(CKyvPage* page)
{
    IKyvPageGraphHost* window = kyv_page_curves::WindowOf(*this);
    GUID id{};
    page->GetPageId(id);
    CKyvPageItem* item = window != nullptr ? window->GetPageItem(id) : nullptr;
    // When the window has no item for this id, the new item gets a copy, so the group does not
    // hold on to the caller's page.
    if (item == nullptr) {
        CKyvPage* copy = page->GetCopy(CKyvPage::kCopySameIdentity);
        if (copy == nullptr)
            return nullptr;
        item = new CKyvPageItem;
        item->SetPage(copy);
    }
    item->AddRef();   // kept alive while the group switches
    SetPageItem(item);
    item->Release(0);
    // The returned pointer is borrowed: the group's reference keeps the item alive, and the next
    // SetPageItem may end that.
    return m_pPageItem;
}

void CKyvPageCurveGroup::GetDisplayedLines(int lines, int& first, int& count) const
{
    const IKyvPageGraphHost* window = kyv_page_curves::WindowOf(*this);
    // The window counts lines from 1, this function's result from 0. Without a window the defaults
    // select all lines.
    int start = 1;
    int shown = lines;
    if (window != nullptr)
        window->GetDisplayedCurveRange(start, shown);
    // The upper bound is kept at 0 or more because std::clamp needs ordered bounds. With 10 lines,
    // start 8 and 5 shown, first is 7, last is cut from 12 to 10 and count is 3; a start past the
    // end gives count 0.
    first = std::clamp(start - 1, 0, std::max(lines, 0));
    const int last = std::min(first + std::max(shown, 0), lines);
    count = std::max(last - first, 0);
}

void CKyvPageCurveGroup::ApplyStyle(CChartCurve& curve, int index) const
{
    kyv_page_curves::ApplyDefaultStyle(curve, index, 0);
    auto* window = kyv_page_curves::WindowOf(*this);
    // Runs after the default style, so the single colour also replaces the second axis colour.
    // Line width, line style and marker type stay.
    if (window != nullptr && window->GetCurveInColor() == 0 && curve.GetStyle() != nullptr) {
        curve.GetStyle()->m_crLine = SINGLE_COLOUR;
        curve.GetStyle()->m_crMarkerOutline = SINGLE_COLOUR;
        curve.GetStyle()->m_crMarkerFill = SINGLE_COLOUR;
    }
}

void CKyvPageCurveGroup::DeleteCurvesFrom(int count)
{
    // Deleting from the end keeps the indexes of the curves still to be deleted valid.
    for (int i = GetCurveSize() - 1; i >= count; --i)
        DeleteAtCurve(i);
}

void CKyvPageCurveGroup::SetPageCurves(CKyvPage* page)
{
    using namespace kyv_page_curves;
    IKyvPageGraphHost* window = WindowOf(*this);
    if (window == nullptr)
        return;
    // A null page rebuilds from the item already held. Otherwise TakePageItem has switched the
    // group's item by the time it returns.
    CKyvPageItem* item = page != nullptr ? TakePageItem(page) : m_pPageItem;
    if (item == nullptr || item->GetPage() == nullptr)
        return;
    CKyvPage& shown = *item->GetPage();
    const bool xy = IsXYPage(shown);
    const bool sequential = shown.GetPageDataType() == OUTPUT_SEQ_DATA;
    const int width = shown.m_sPage.rcPage.width;
    const float xStart = shown.GetXOffset();
    const float xStep = shown.GetXScale();
    // The end lies one step past the last point: width 256, start 0 and step 0.5 give 128, while
    // the last point is at 127.5.
    const float xEnd = xStart + static_cast<float>(width) * xStep;
    // An X-Y page keeps its X values in the first line: one curve fewer than lines.
    int lines = sequential ? 1 : shown.m_sPage.rcPage.height;
    if (xy)
        lines = std::max(lines - 1, 0);

    // Asking for a visible average curve is how the group comes to have one; it is hidden again
    // just below.
    if (GetAvgerageCurve() == nullptr)
        SetAvgerageCurveVisible(1);
    CChartAverageCurve* average = GetAvgerageCurve();
    if (average != nullptr) {
        average->SetVisible(0);
        if (CChartCurveData* data = average->CreateCurveData())
            average->SetYData(data);
        if (xy) {
            if (CChartCurveData* data = average->CreateCurveData())
                average->SetXData(data);
            average->SetDrawStyle(CChartCurve::DRAW_MARKERS);
        } else {
            average->SetXData(xStart, xEnd, xStep);
        }
        // The average takes the style index after the last line: with 4 lines the curves can use 0
        // to 3 and the average uses 4.
        ApplyStyle(*average, lines);
        average->GetSelection().clear();
    }

    int first = 0;
    int count = 0;
    GetDisplayedLines(lines, first, count);
    for (int j = 0; j < count; ++j) {
        // A curve already at this position keeps its style and visibility; its data are only
        // pointed at the new item and line and marked as modified.
        if (CChartCurve* curve = GetAtCurve(j)) {
            if (auto* y = dynamic_cast<CKyvPageCurveData*>(curve->GetYData())) {
                y->SetPageItem(item, first + j);
                y->SetCurveIndex(first + j);
                y->SetDataModified(1);
            }
            // X data are repointed only where they are page data too; for anything else the cast
            // gives null.
            if (auto* x = dynamic_cast<CKyvPageCurveData*>(curve->GetXData())) {
                x->SetPageItem(item, first + j);
                x->SetCurveIndex(first + j);
                x->SetDataModified(1);
            }
        } else {
            curve = CreateCurveAt(-1);
            if (curve == nullptr)
                break;
            const std::vector<int>* visibility = item->GetLineVisibility();
            // Visibility is stored per page line, not per curve: with first 7 and j 2, entry 9 is
            // read. Lines beyond the vector keep the visibility the curve was created with.
            if (visibility != nullptr && first + j < static_cast<int>(visibility->size()))
                curve->SetVisible((*visibility)[static_cast<std::size_t>(first + j)] != 0 ? 1 : 0);
            // The style follows the position on the chart, so the first displayed curve gets entry
            // 0 whatever line it shows.
            ApplyStyle(*curve, j);
            const int line = sequential ? KyvSequentialLine(shown, j) : first + j;
            if (auto* y = MakeData<CKyvPageCurveData>(*curve)) {
                y->SetPageItem(item, line);
                curve->SetYData(y);
            }
            if (xy) {
                if (auto* x = MakeData<CKyvPageCurveData>(*curve)) {
                    x->SetPageItem(item, line);
                    curve->SetXData(x);
                }
                curve->SetDrawStyle(CChartCurve::DRAW_MARKERS);
            } else {
                curve->SetXData(xStart, xEnd, xStep);
            }
        }
        if (average != nullptr)
            average->GetSelection().push_back(static_cast<UINT>(j));
    }
    // Removes what a longer earlier range left: going from 10 curves to 3 deletes positions 9 down
    // to 3.
    DeleteCurvesFrom(count);
}

// ---------------------------------------------------------------------------------------------

CKyvCrossGraphPageCurveGroup::~CKyvCrossGraphPageCurveGroup()
{
    // The curves go while both page items are still held. The base destructor then deals with the
    // group's own item.
    DeleteAllCurve();
    if (m_pXPageItem != nullptr)
        m_pXPageItem->Release(0);
}

void CKyvCrossGraphPageCurveGroup::SetXPageItem(CKyvPageItem* item)
{
    kyv_page_curves::HoldPageItem(m_pXPageItem, item);
}

void CKyvCrossGraphPageCurveGroup::SetPageCurves(CKyvPage* page)
{
    using namespace kyv_page_curves;
    IKyvPageGraphHost* window = WindowOf(*this);
    if (window == nullptr)
        return;
    CKyvPageItem* item = page != nullptr ? TakePageItem(page) : m_pPageItem;
    // SetXPageItem must come before this call, or no curves are built. The group's own page item
    // may already have been switched by then.
    if (item == nullptr || item->GetPage() == nullptr || m_pXPageItem == nullptr || m_pXPageItem->GetPage() == nullptr)
        return;
    // The count comes from the group's page alone; the height of the X page is not consulted.
    const int lines = item->GetPage()->m_sPage.rcPage.height;
    if (GetAvgerageCurve() == nullptr)
        SetAvgerageCurveVisible(1);
    CChartAverageCurve* average = GetAvgerageCurve();
    if (average != nullptr) {
        average->SetVisible(0);
        if (CChartCurveData* data = average->CreateCurveData())
            average->SetYData(data);
        if (CChartCurveData* data = average->CreateCurveData())
            average->SetXData(data);
        ApplyStyle(*average, lines);
        average->GetSelection().clear();
    }
    int first = 0;
    int count = 0;
    GetDisplayedLines(lines, first, count);
    for (int j = 0; j < count; ++j) {
        CChartCurve* curve = GetAtCurve(j);
        if (curve != nullptr) {
            // Inside this loop, page names the data object and hides the parameter.
            for (CChartCurveData* data : {curve->GetYData(), curve->GetXData()}) {
                if (auto* page = dynamic_cast<CKyvPageCurveData*>(data)) {
                    page->SetCurveIndex(first + j);
                    page->SetDataModified(1);
                }
            }
        } else {
            curve = CreateCurveAt(-1);
            if (curve == nullptr)
                break;
            if (auto* y = MakeData<CKyvCrossGraphPageCurveData>(*curve)) {
                y->SetPageItem(item, first + j);
                y->SetXPageItem(m_pXPageItem, first + j);
                curve->SetYData(y);
            }
            if (auto* x = MakeData<CKyvCrossGraphPageCurveData>(*curve)) {
                x->SetPageItem(item, first + j);
                x->SetXPageItem(m_pXPageItem, first + j);
                curve->SetXData(x);
            }
        }
        // Unlike in the base group, existing curves are styled again as well, so a change of
        // colour mode reaches them and any other colouring is overwritten.
        ApplyStyle(*curve, j);
        if (average != nullptr)
            average->GetSelection().push_back(static_cast<UINT>(j));
    }
    DeleteCurvesFrom(count);
}
