/*
 * Lays out and paints the axes of a chart and merges the data ranges of the curve groups on a Y
 * axis. OnSetCurveRect comes first: it cuts the axis's strip from the shared rectangle and stores
 * it in m_rcAxis, which the divisions are later drawn in. The short DrawGrid and DrawDivision then
 * fetch the current range from the chart, derive the pixel scale and call their longer overloads.
 * Those are virtual, so the Y axis replaces just the stepping and the geometry. Labels and groups
 * are reference counted and are given up in the destructors.
 */
#include "orvane/chart/ChartAxis.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <QFontMetrics>
#include <QPen>

#include "orvane/foundation/DrawHelpers.h"
#include "platform/Format.h"
#include "zam/TGraphics.h"

namespace NChartAxisImpl {

// The answer of GetLogarthmicSmallValue for an axis without groups.
constexpr float NO_SMALL_VALUE = 1.0e-12F;
constexpr COLORREF BLACK = 0x000000;

// A span the grid and divisions can be stepped over; a zero or non-finite one draws none.
bool UsableSpan(float span, int divisions)
{
    return divisions > 0 && span != 0.0F && std::isfinite(span);
}

// Runs body(v) for v = first, first + step, ... while v <= last, never more than limit times, so
// a step lost in rounding cannot loop forever. Returns the value after the last one visited.
template <class TBody>
float StepValues(float first, float step, float last, int limit, TBody body)
{
    // The result lets a second run go on where the first stopped: from 0 in steps of 0.25 up to 1,
    // the body sees five values and 1.25 comes back. A NaN fails the comparison and ends the loop
    // at once.
    float v = first;
    for (int k = 0; k < limit && v <= last; ++k, v += step)
        body(v);
    return v;
}

void SetAttach(CChartAxisLabel* label, int type)
{
    if (label != nullptr)
        label->SetAxisType(type);
}

}  // namespace NChartAxisImpl

CChartAxis::CChartAxis(const wchar_t* nodeName, int textOffset) : CChartClassNode(nodeName), m_nTextOffset(textOffset)
{
}

CChartAxis::~CChartAxis()
{
    // Attaching null unlinks the label and drops its reference. The cast is needed because a bare
    // nullptr gives the template no part type to deduce.
    ChartAttachPart(m_pLabel, static_cast<CChartAxisLabel*>(nullptr), this);
}

CChartAxisLabel* CChartAxis::CreateLabel(int type)
{
    // The cookie carries the axis type itself in the pointer's bits, not an address; a factory
    // must cast it back to an integer and never dereference it.
    void* cookie = reinterpret_cast<void*>(static_cast<std::intptr_t>(type));
    if (void* made = CreateClassObject(NChartClassName::AxisLabel, cookie))
        return static_cast<CChartAxisLabel*>(made);
    return new CChartAxisLabel;
}

int CChartAxis::OnInitialUpdate()
{
    if (m_pLabel != nullptr)
        return 1;
    CChartAxisLabel* label = CreateLabel(m_nAxisType);
    // The base CreateLabel falls back to a plain label, so this guards against overrides that
    // return null.
    if (label == nullptr)
        return 0;
    SetLabel(label);
    return 1;
}

void CChartAxis::SetLabel(CChartAxisLabel* label)
{
    // Attach first, so that the type goes to the new label; with null, SetAttach does nothing.
    ChartAttachPart(m_pLabel, label, this);
    NChartAxisImpl::SetAttach(m_pLabel, m_nAxisType);
}

void CChartAxis::SetAxisType(int type)
{
    m_nAxisType = type;
    NChartAxisImpl::SetAttach(m_pLabel, type);
}

IChartAxisHost* CChartAxis::GetChartHost() const
{
    // The host interface is not derived from CEventNode, so only a dynamic_cast can cross over to
    // it. The result is null when no such ancestor is found or it does not implement the
    // interface, and callers must check.
    CEventNode* self = const_cast<CChartAxis*>(this);
    return dynamic_cast<IChartAxisHost*>(self->GetNodeByName(NChartNodeName::GraphChart));
}

void CChartAxis::GetSize(SIZE* size) const
{
    *size = SIZE{};
    if (m_bShowDivision == 0)
        return;
    SIZE label{};
    if (m_pLabel != nullptr)
        m_pLabel->GetSize(&label);
    size->cx = label.cx;
    // Tick and text offset count twice, to leave room for the value text below them: by default 2
    // * (4 + 14) = 36 pixels plus the label. OnSetCurveRect must cut the same strip.
    size->cy = 2 * (m_nTickLength + m_nTextOffset) + label.cy;
}

void CChartAxis::OnSetCurveRect(RECT& rect)
{
    if (m_bShowDivision == 0) {
        // A hidden axis keeps a one-pixel line at the bottom edge and leaves rect untouched, so
        // the plot gets the full height.
        m_rcAxis = RECT{rect.left, rect.bottom, rect.right, rect.bottom + 1};
        return;
    }
    // The label goes first; the strip is cut from what rect holds after that call.
    if (m_pLabel != nullptr)
        m_pLabel->OnSetCurveRect(rect);
    const int strip = 2 * (m_nTickLength + m_nTextOffset);
    m_rcAxis = RECT{rect.left, rect.bottom - strip, rect.right, rect.bottom};
    rect.bottom = m_rcAxis.top;
    // A strip 450 pixels wide gets 5 divisions; one of 60 would get 0, so it is raised to 1. This
    // overwrites counts given through SetDivisions.
    const int divisions = std::max((m_rcAxis.right - m_rcAxis.left) / PIXELS_PER_DIVISION, 1);
    m_nGridDivision = divisions;
    m_nLabelDivision = divisions;
}

void CChartAxis::DrawGrid(CTGraphics& dc, const RECT& rect)
{
    IChartAxisHost* chart = GetChartHost();
    if (chart == nullptr)
        return;
    // The call fills both ranges, but the grid follows the left-hand one; the right one is
    // dropped.
    CChartCurve::SUpdateDataRange update;
    CChartCurve::SDataRange right;
    chart->UpdateDataRange(&update.range, &right);
    CChartCurve::CalculateDataRangeRatio(rect, &update, 1);
    QPen pen(ChartColor(chart->GetGridColor()));
    pen.setCosmetic(true);
    pen.setWidth(1);
    pen.setDashPattern({1.0, 1.0});   // every other pixel, as a dotted cosmetic pen
    dc.save();
    dc.setPen(pen);
    DrawGrid(dc, rect, update);
    dc.restore();
}

void CChartAxis::DrawGrid(CTGraphics& dc, const RECT& rect, const CChartCurve::SUpdateDataRange& u)
{
    if (!NChartAxisImpl::UsableSpan(u.fXSpan, m_nGridDivision))
        return;
    // With a range of 0 to 10 and 5 divisions the step is 2 and six lines are drawn, one more than
    // the divisions. The limit of 7 leaves one spare step.
    const float step = std::fabs(u.fXSpan) / static_cast<float>(m_nGridDivision);
    NChartAxisImpl::StepValues(u.range.fXMin, step, u.range.fXMax, m_nGridDivision + 2, [&](float v) {
        const int x = rect.left + CTTruncToInt((v - u.range.fXMin) * u.fXScale);
        // drawLine includes both end points, hence bottom - 1 to stay inside rect.
        dc.drawLine(x, rect.top, x, rect.bottom - 1);
    });
}

QRect CChartAxis::GetDrawnValuesBounds() const
{
    // A null QRect adds nothing in united, so the result stays null when no text was drawn.
    QRect bounds;
    for (const QRect& box : m_drawnValues)
        bounds = bounds.united(box);
    return bounds;
}

void CChartAxis::DrawValueText(CTGraphics& dc, float value, int x, int y)
{
    const QString text = QString::fromStdWString(platform::Format(L"%.2f", static_cast<double>(value)));
    // Measures with the painter's current font, so the caller must set the font first, as
    // DrawDivision does. Text is placed by its baseline, which is why the X case adds the ascent
    // to put the top at y.
    const QFontMetrics metrics(dc.font());
    const int width = metrics.horizontalAdvance(text);
    // An end label that would be cut moves inward; one that cannot show whole, or only over a
    // label already drawn, is left out.
    if (m_nAxisType == AXIS_X)
        DrawTextInside(dc, QPoint(x - width / 2, y + metrics.ascent()), text, Qt::Horizontal, m_drawnValues);   // centred, top at y
    else if (m_nAxisType == AXIS_LEFT_Y)
        DrawTextInside(dc, QPoint(x - width, y), text, Qt::Vertical, m_drawnValues);   // right-aligned on the baseline
    else
        DrawTextInside(dc, QPoint(x, y), text, Qt::Vertical, m_drawnValues);           // left-aligned on the baseline
}

void CChartAxis::DrawDivision(CTGraphics& dc)
{
    IChartAxisHost* chart = GetChartHost();
    if (m_bShowDivision == 0 || chart == nullptr)
        return;
    CChartCurve::SUpdateDataRange update;
    CChartCurve::SDataRange left;
    CChartCurve::SDataRange right;
    chart->UpdateDataRange(&left, &right);
    // The X axis shares the left-hand range; only the right Y axis shows the other one.
    update.range = m_nAxisType == AXIS_RIGHT_Y ? right : left;
    CChartCurve::CalculateDataRangeRatio(m_rcAxis, &update, 1);
    dc.save();
    dc.setPen(QPen(ChartColor(NChartAxisImpl::BLACK), 1.0));
    dc.setFont(DefaultGuiFont());
    dc.setBackgroundMode(Qt::TransparentMode);
    // Must be emptied before each paint: DrawTextInside leaves out a text that overlaps a box in
    // this list, so boxes from the last paint would suppress the new values.
    m_drawnValues.clear();
    DrawDivision(dc, update);
    dc.restore();
    if (m_pLabel != nullptr)
        m_pLabel->Draw(dc);
}

void CChartAxis::DrawDivision(CTGraphics& dc, const CChartCurve::SUpdateDataRange& u)
{
    if (!NChartAxisImpl::UsableSpan(u.fXSpan, m_nLabelDivision))
        return;
    const float step = std::fabs(u.fXSpan) / static_cast<float>(m_nLabelDivision);
    const int limit = m_nLabelDivision + 3;
    const int textY = m_rcAxis.top + m_nTickLength + m_nTextOffset;
    auto division = [&](float v, int textShift) {
        const int x = m_rcAxis.left + CTTruncToInt((v - u.range.fXMin) * u.fXScale);
        dc.drawLine(x, m_rcAxis.top, x, m_rcAxis.top + m_nTickLength - 1);
        DrawValueText(dc, v, x - textShift, textY);
    };
    // Cutting 0.9 of a step before the end puts the limit between the last two values, where
    // rounding cannot tip it. For 0 to 10 in 5 divisions it is 8.2: the first run draws 0 to 8 and
    // returns 10, and the second draws 10. The extra 0.01 of a step there still admits a last
    // value that rounding left slightly above the maximum.
    const float inner = u.range.fXMax - 0.9F * step;
    float v = NChartAxisImpl::StepValues(std::min(u.range.fXMin, inner), step, inner, limit, [&](float value) { division(value, 0); });
    // The last value sits at the axis end: its text moves one pixel inward.
    NChartAxisImpl::StepValues(v, step, u.range.fXMax + 0.01F * step, limit, [&](float value) { division(value, 1); });
}

CChartYAxis::~CChartYAxis()
{
    DeleteAllGroup();
}

CChartCurveGroup* CChartYAxis::CreateGroup()
{
    // The cookie names the axis's parent, not the axis, which becomes the group's parent only in
    // CreateGroupAt. It lives on the stack, so a factory must not keep its address.
    sCookieInfo cookie{GetParentNode(), 0};
    if (void* made = CreateClassObject(NChartClassName::CurveGroup, &cookie))
        return static_cast<CChartCurveGroup*>(made);
    return new CChartCurveGroup;
}

CChartCurveGroup* CChartYAxis::CreateGroupAt(int index)
{
    CChartCurveGroup* group = CreateGroup();
    if (group == nullptr)
        return nullptr;
    group->SetParentNode(this);
    group->AddRef();
    // With three groups, index 1 inserts before the second and 3 lands at the end; -1 or 4 also
    // append instead of failing.
    const bool append = index < 0 || index > GetGroupSize();
    m_groups.insert(append ? m_groups.end() : m_groups.begin() + index, group);
    return group;
}

int CChartYAxis::AddGroup(CChartCurveGroup* group)
{
    if (group == nullptr)
        return -1;
    group->SetParentNode(this);
    // The list holds one reference per entry and does not look for duplicates; DeleteAllGroup
    // releases once per entry to match.
    group->AddRef();
    m_groups.push_back(group);
    return GetGroupSize() - 1;
}

void CChartYAxis::DeleteAllGroup()
{
    std::vector<CChartCurveGroup*> groups;
    // Emptying the member first means that code reaching back to the axis during a release finds
    // an empty list, not one with released groups.
    groups.swap(m_groups);
    for (CChartCurveGroup* group : groups) {
        group->SetParentNode(nullptr);
        group->Release(0);
    }
}

CChartCurveGroup* CChartYAxis::GetGroupAt(int index) const
{
    return index >= 0 && index < GetGroupSize() ? m_groups[static_cast<std::size_t>(index)] : nullptr;
}

template <class TAsk>
int CChartYAxis::CombineGroupRanges(CChartCurve::SDataRange* range, TAsk ask)
{
    if (m_groups.empty())
        return 0;
    CChartCurve::SDataRange local;
    // A null range is allowed: the groups are still asked and only the return value is of use.
    CChartCurve::SDataRange& out = range != nullptr ? *range : local;
    if (m_pXAxis != nullptr)
        m_pXAxis->GetRange(&out.fXMin, &out.fXMax);
    // Each group asked after the first success starts from this snapshot, so its answer does not
    // build on earlier groups' results.
    const CChartCurve::SDataRange incoming = out;
    int result = 0;
    for (CChartCurveGroup* group : m_groups) {
        // Until one group answers 1, groups write straight into out; later ones fill a copy that
        // is merged only on success. With answers 0, 1, 1 the first two work on out and the third
        // is widened into it.
        if (result == 0) {
            result = ask(group, &out) == 1 ? 1 : 0;
            continue;
        }
        CChartCurve::SDataRange copy = incoming;
        if (ask(group, &copy) == 1)
            WidenDataRange(out, copy);
    }
    return result;
}

int CChartYAxis::UpdateDataRange(CChartCurve::SDataRange* range)
{
    return CombineGroupRanges(range, [](CChartCurveGroup* group, CChartCurve::SDataRange* r) { return group->UpdateDataRange(r); });
}

int CChartYAxis::UpdateXDataRange(CChartCurve::SDataRange* range)
{
    return CombineGroupRanges(range, [](CChartCurveGroup* group, CChartCurve::SDataRange* r) { return group->UpdateXDataRange(r); });
}

int CChartYAxis::UpdateData(const RECT& rect, const CChartCurve::SDataRange& range)
{
    for (CChartCurveGroup* group : m_groups)
        group->UpdateData(rect, range);
    return 1;
}

void CChartYAxis::Draw(CTGraphics& dc, const RECT& rect)
{
    for (CChartCurveGroup* group : m_groups)
        group->Draw(dc, rect);
}

float CChartYAxis::GetLogarthmicSmallValue() const
{
    if (m_groups.empty())
        return NChartAxisImpl::NO_SMALL_VALUE;
    float smallest = m_groups.front()->GetLogarthmicSmallValue();
    for (const CChartCurveGroup* group : m_groups)
        smallest = std::min(smallest, group->GetLogarthmicSmallValue());
    return smallest;
}

void CChartYAxis::GetSize(SIZE* size) const
{
    *size = SIZE{};
    if (m_bShowDivision == 0)
        return;
    SIZE label{};
    if (m_pLabel != nullptr)
        m_pLabel->GetSize(&label);
    size->cx = m_nValueTextWidth + m_nTickLength + m_nTextOffset + label.cx;
}

void CChartYAxis::OnSetCurveRect(RECT& rect)
{
    if (m_pLabel != nullptr)
        m_pLabel->OnSetCurveRect(rect);
    const int strip = m_nValueTextWidth + m_nTickLength + m_nTextOffset;
    // With the default strip of 20 + 4 + 10 = 34 pixels and rect from 0 to 500, a right axis takes
    // 466 to 500 and a left one 0 to 34. Division counts stay as they are, unlike on the X axis.
    if (m_nAxisType == AXIS_RIGHT_Y) {
        m_rcAxis = RECT{rect.right - strip, rect.top, rect.right, rect.bottom};
        rect.right = m_rcAxis.left;
    } else {
        m_rcAxis = RECT{rect.left, rect.top, rect.left + strip, rect.bottom};
        rect.left = m_rcAxis.right;
    }
}

void CChartYAxis::DrawGrid(CTGraphics& dc, const RECT& rect)
{
    // Overriding one overload hides the other in this class, so both are declared here. The base
    // call comes back through the virtual overload below, which draws horizontal lines.
    CChartAxis::DrawGrid(dc, rect);
}

void CChartYAxis::DrawGrid(CTGraphics& dc, const RECT& rect, const CChartCurve::SUpdateDataRange& u)
{
    if (!NChartAxisImpl::UsableSpan(u.fYSpan, m_nGridDivision))
        return;
    const float step = std::fabs(u.fYSpan) / static_cast<float>(m_nGridDivision);
    const float first = std::min(u.range.fYMin, u.range.fYMax - 0.9F * step);
    NChartAxisImpl::StepValues(first, step, u.range.fYMax, m_nGridDivision + 3, [&](float v) {
        // Screen y grows downward, so values count up from the bottom: with bottom 300, minimum 0
        // and scale 20, the value 4 lies at 220.
        const int y = rect.bottom - CTTruncToInt((v - u.range.fYMin) * u.fYScale);
        dc.drawLine(rect.left, y, rect.right - 1, y);
    });
}

void CChartYAxis::DrawDivision(CTGraphics& dc)
{
    CChartAxis::DrawDivision(dc);
}

void CChartYAxis::DrawDivision(CTGraphics& dc, const CChartCurve::SUpdateDataRange& u)
{
    if (!NChartAxisImpl::UsableSpan(u.fYSpan, m_nLabelDivision))
        return;
    const float step = u.fYSpan / static_cast<float>(m_nLabelDivision);
    const int limit = m_nLabelDivision + 3;
    const bool left = m_nAxisType != AXIS_RIGHT_Y;
    auto division = [&](float v) {
        const int y = m_rcAxis.bottom - CTTruncToInt((v - u.range.fYMin) * u.fYScale);
        if (left) {
            // The tick ends at the strip's inner edge, against the plot, and the text is
            // right-aligned beyond it; the right axis mirrors this.
            dc.drawLine(m_rcAxis.right - m_nTickLength, y, m_rcAxis.right - 1, y);
            DrawValueText(dc, v, m_rcAxis.right - m_nTickLength - m_nTextOffset, y + 1);
        } else {
            dc.drawLine(m_rcAxis.left, y, m_rcAxis.left + m_nTickLength - 1, y);
            DrawValueText(dc, v, m_rcAxis.left + m_nTickLength + m_nTextOffset, y + 1);
        }
    };
    const float inner = std::max(u.range.fYMin, u.range.fYMax - 0.9F * step);
    const float v = NChartAxisImpl::StepValues(u.range.fYMin, step, inner, limit, division);
    // Starts at the value the first run returned, so none is drawn twice: for 0 to 8 in 8
    // divisions, the first run ends with 7 and this one draws 8.
    NChartAxisImpl::StepValues(v, step, u.range.fYMax + 0.01F * step, limit, division);
}
