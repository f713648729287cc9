/*
 * Keeps a list of curves and an optional average curve, and merges their data ranges into one.
 * Insertion links a curve to the group, takes a reference and gives an unstyled curve a default
 * pen; removal undoes the link before dropping the reference. The average selects curves by index,
 * so deletions also have to adjust its selection. A range query passes a curve's modified flag on
 * to the average, which is asked last. UpdateData and Draw likewise serve the curves first and the
 * average after them.
 */
#include "orvane/chart/ChartCurveGroup.h"

#include <algorithm>
#include <cstdint>

#include "orvane/foundation/CurveAttrib.h"
#include "orvane/foundation/OrvaneGlobal.h"

namespace NChartCurveGroupImpl {

constexpr float NO_SMALL_VALUE = 1.0e-12F;

bool Modified(const CChartCurveData* data)
{
    return data != nullptr && data->GetDataModified() != 0;
}

void MarkModified(CChartCurveData* data)
{
    if (data != nullptr)
        data->SetDataModified(1);
}

// The pen of the global's curve attribute entry n mod 20 for the group's n-th curve; the first
// keeps the style's own default.
void ApplyDefaultAttrib(CChartCurveStyle& style, int n)
{
    if (n < 1)
        return;
    // Entries repeat every 20 positions: position 21 takes entry 1, and position 20 takes entry 0,
    // which the first curve skips.
    const tagCurveAttrib& attrib = COrvaneGlobal::GetInstance()->m_sDefaultCurveAttrib.sCurveAttrib[n % tagCurveAttribList::kCount];
    style.m_crLine = attrib.crColor;
    style.m_fLineWidth = static_cast<float>(attrib.nPenWidth);
    // Line styles are numbered one above pen styles, so pen style 0 becomes line style 1.
    style.m_nLineStyle = attrib.nPenStyle + 1;
}

}  // namespace NChartCurveGroupImpl

void WidenDataRange(CChartCurve::SDataRange& range, const CChartCurve::SDataRange& other)
{
    range.fXMin = std::min(range.fXMin, other.fXMin);
    range.fXMax = std::max(range.fXMax, other.fXMax);
    range.fYMin = std::min(range.fYMin, other.fYMin);
    range.fYMax = std::max(range.fYMax, other.fYMax);
    range.fYLogMin = std::min(range.fYLogMin, other.fYLogMin);
    range.fYLogMax = std::max(range.fYLogMax, other.fYLogMax);
}

CChartCurveGroup::~CChartCurveGroup()
{
    // The curves go first, while the group still holds the average whose selection DeleteAllCurve
    // clears.
    DeleteAllCurve();
    ChartAttachPart(m_pAverage, static_cast<CChartAverageCurve*>(nullptr), this);
}

CChartCurve* CChartCurveGroup::CreateCurve(int kind)
{
    // No factory is asked for a kind no curve has.
    if (kind != 0 && kind != 1)
        return nullptr;
    // The kind travels to the creator inside the pointer-sized cookie itself; it points at nothing
    // and must not be dereferenced.
    void* cookie = reinterpret_cast<void*>(static_cast<std::intptr_t>(kind));
    // A registered creator takes precedence over the built-in classes below. Its result arrives as
    // void*, so the cast holds only if the creator converted its object to CChartCurve* first.
    if (void* made = CreateClassObject(NChartClassName::Curve, cookie))
        return static_cast<CChartCurve*>(made);
    if (kind == 0)
        return new CChartCurve;
    if (kind == 1)
        return new CChartAverageCurve;
    return nullptr;
}

CChartCurve* CChartCurveGroup::CreateCurveAt(int index)
{
    CChartCurve* curve = CreateCurve(0);
    if (curve != nullptr)
        InsertCurveAt(index, curve);
    return curve;
}

void CChartCurveGroup::InsertCurveAt(int index, CChartCurve* curve)
{
    if (curve == nullptr)
        return;
    curve->SetParentNode(this);
    curve->AddRef();
    const bool append = index < 0 || index > GetCurveSize();
    const int position = append ? GetCurveSize() : index;
    // Read before OnInitialUpdate, which may give the curve a style. Afterwards a style brought by
    // the caller could not be told from a default one, and its pen would be overwritten.
    const bool unstyled = curve->GetStyle() == nullptr;
    m_curves.insert(m_curves.begin() + position, curve);
    curve->OnInitialUpdate();
    if (unstyled && curve->GetStyle() != nullptr)
        NChartCurveGroupImpl::ApplyDefaultAttrib(*curve->GetStyle(), position);
}

void CChartCurveGroup::DeleteAllCurve()
{
    // The list is emptied before any curve is released, so code run by a release finds no curve in
    // the group that is already going away.
    std::vector<CChartCurve*> curves;
    curves.swap(m_curves);
    for (CChartCurve* curve : curves) {
        curve->SetParentNode(nullptr);
        curve->Release(0);
    }
    if (m_pAverage != nullptr) {
        // The selected indexes no longer name any curve, and the modified flags make the average
        // recompute instead of keeping its old mean.
        m_pAverage->GetSelection().clear();
        NChartCurveGroupImpl::MarkModified(m_pAverage->GetXData());
        NChartCurveGroupImpl::MarkModified(m_pAverage->GetYData());
    }
}

void CChartCurveGroup::DeleteAtCurve(int index)
{
    if (index < 0 || index >= GetCurveSize())
        return;
    CChartCurve* curve = m_curves[static_cast<std::size_t>(index)];
    m_curves.erase(m_curves.begin() + index);
    // Clearing the parent first matters when someone else still holds a reference: the curve lives
    // on and must not point back to this group.
    curve->SetParentNode(nullptr);
    curve->Release(0);
    if (m_pAverage == nullptr)
        return;
    auto& selection = m_pAverage->GetSelection();
    const auto removed = static_cast<UINT>(index);
    // The removed index is dropped and higher ones move down with their curves. Deleting curve 2
    // turns the selection {0, 2, 3} into {0, 2}, where 2 now names the former curve 3.
    std::erase(selection, removed);
    for (UINT& selected : selection)
        if (selected > removed)
            --selected;
}

CChartCurve* CChartCurveGroup::GetAtCurve(int index) const
{
    return index >= 0 && index < GetCurveSize() ? m_curves[static_cast<std::size_t>(index)] : nullptr;
}

CChartCurve* const* CChartCurveGroup::GetCurveArray(int* count) const
{
    if (count != nullptr)
        *count = GetCurveSize();
    // The array belongs to the group and stays valid only until the list next changes.
    return m_curves.empty() ? nullptr : m_curves.data();
}

int CChartCurveGroup::SetAvgerageCurveVisible(BOOL show)
{
    // The average is built on the first show only; hiding keeps it, with its selection, for the
    // next show. Hiding one that was never created succeeds and does nothing.
    if (show != 0 && m_pAverage == nullptr) {
        CChartCurve* made = CreateCurve(1);
        auto* average = dynamic_cast<CChartAverageCurve*>(made);
        if (average == nullptr) {
            if (made != nullptr) {
                // Taking and dropping one reference disposes of the unwanted object through its
                // own counting.
                made->AddRef();
                made->Release(0);
            }
            return 0;
        }
        ChartAttachPart(m_pAverage, average, this);
        m_pAverage->OnInitialUpdate();
    }
    if (m_pAverage != nullptr)
        m_pAverage->SetVisible(show != 0 ? 1 : 0);
    return 1;
}

int CChartCurveGroup::GetAvgerageCurveVisible() const
{
    return m_pAverage != nullptr && m_pAverage->GetVisible() != 0 ? 1 : 0;
}

// Asks the curves for their ranges and merges the answers of the visible ones. Visible curves
// spanning X 0 to 10 and 5 to 20 give 0 to 20. An empty group returns 0 at once, leaving the range
// untouched and the average unasked.
int CChartCurveGroup::CombineRanges(CChartCurve::SDataRange* range, ERangeKind kind)
{
    using namespace NChartCurveGroupImpl;
    if (m_curves.empty())
        return 0;
    CChartCurve::SDataRange local;
    CChartCurve::SDataRange& out = range != nullptr ? *range : local;
    // Each curve starts from the caller's values, not from what earlier curves have already merged
    // into the result.
    const CChartCurve::SDataRange incoming = out;
    const bool xOnly = kind == ERangeKind::XOnly;
    bool averageMarked = false;
    // A changed curve makes the average recompute before it is asked.
    auto markAverage = [&](const CChartCurve* curve) {
        if (averageMarked || GetAvgerageCurveVisible() == 0)
            return;
        if (Modified(curve->GetXData()) || (!xOnly && Modified(curve->GetYData()))) {
            MarkModified(m_pAverage->GetXData());
            if (!xOnly)
                MarkModified(m_pAverage->GetYData());
            averageMarked = true;
        }
    };
    auto ask = [&](CChartCurve* curve, CChartCurve::SDataRange* r) {
        return xOnly ? curve->UpdateXDataRange(r) : curve->UpdateDataRange(r);
    };

    int result = 0;
    std::size_t i = 0;
    for (; i < m_curves.size() && result == 0; ++i) {
        CChartCurve* curve = m_curves[i];
        // The flag is looked at before the curve is asked, because bringing its range up to date
        // may clear it.
        markAverage(curve);
        CChartCurve::SDataRange copy = incoming;
        // The curve is asked before its visibility is tested, so hidden curves are brought up to
        // date too but add nothing to the result.
        if (ask(curve, &copy) == 1 && curve->GetVisible() != 0) {
            out = copy;
            result = 1;
        }
    }
    if (result == 0)
        return GetAvgerageCurveVisible() != 0 ? ask(m_pAverage, &out) : 0;
    // The loop above advances i before it tests the result, so this one carries on with the curve
    // after the one that supplied the first range.
    for (; i < m_curves.size(); ++i) {
        CChartCurve* curve = m_curves[i];
        markAverage(curve);
        CChartCurve::SDataRange copy = incoming;
        if (ask(curve, &copy) == 1 && curve->GetVisible() != 0)
            WidenDataRange(out, copy);
    }
    if (GetAvgerageCurveVisible() != 0) {
        CChartCurve::SDataRange copy = incoming;
        if (ask(m_pAverage, &copy) == 1)
            WidenDataRange(out, copy);
    }
    return result;
}

int CChartCurveGroup::UpdateDataRange(CChartCurve::SDataRange* range)
{
    return CombineRanges(range, ERangeKind::Full);
}

int CChartCurveGroup::UpdateXDataRange(CChartCurve::SDataRange* range)
{
    return CombineRanges(range, ERangeKind::XOnly);
}

int CChartCurveGroup::UpdateData(const RECT& rect, const CChartCurve::SDataRange& range)
{
    for (CChartCurve* curve : m_curves)
        if (curve->GetVisible() != 0)
            curve->UpdateData(rect, range);
    if (GetAvgerageCurveVisible() != 0)
        m_pAverage->UpdateData(rect, range);
    return 1;
}

void CChartCurveGroup::Draw(CTGraphics& dc, const RECT& rect)
{
    for (CChartCurve* curve : m_curves)
        curve->Draw(dc, rect);
    if (m_pAverage != nullptr)
        m_pAverage->Draw(dc, rect);
}

float CChartCurveGroup::GetLogarthmicSmallValue() const
{
    // Without curves there is no minimum to take, so a small positive constant stands in.
    // Otherwise hidden curves count as well as visible ones.
    if (m_curves.empty())
        return NChartCurveGroupImpl::NO_SMALL_VALUE;
    float smallest = m_curves.front()->GetLogarthmicSmallValue();
    for (const CChartCurve* curve : m_curves)
        smallest = std::min(smallest, curve->GetLogarthmicSmallValue());
    return smallest;
}
