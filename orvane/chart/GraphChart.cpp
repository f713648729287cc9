/*
 * Lays out, scales and draws one plot with an X axis and up to two Y axes. SetRect fixes the plot
 * rectangle, UpdateDisplay settles the ranges and has the axes recompute their data for it, and
 * Draw paints the result, so layout has to come before the other two. UpdateDataRange is the
 * centre: it chooses between shared, automatic and fixed ranges, stores the choice in the axes and
 * hands it to the caller. The shared Y range lives in this chart, while the shared X range lives
 * in the window, and changes to either are announced by data-modified events.
 */
#include "orvane/chart/GraphChart.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>

#include <QPen>

#include "orvane/chart/DCClipRgn.h"
#include "orvane/chart/GraphWnd.h"
#include "orvane/foundation/DrawHelpers.h"
#include "zam/TGraphics.h"

namespace NGraphChartImpl {

constexpr float NO_SMALL_VALUE = 1.0e-12F;
// These colours serve a chart outside a window; inside one they are only the starting values
// passed to the window's getters.
constexpr COLORREF GRID = 0x7F7F7F;
constexpr COLORREF AXIS = 0x000000;
constexpr COLORREF BACK = 0xFFFFFF;

void Widen(float* min, float* max, float otherMin, float otherMax)
{
    *min = std::min(*min, otherMin);
    *max = std::max(*max, otherMax);
}

// The widest of the axes' data ranges, low and high read through the members given; min and max
// stay as they are when no axis has data.
void AxesYRange(std::initializer_list<CChartYAxis*> axes, float CChartCurve::SDataRange::*low,
                float CChartCurve::SDataRange::*high, float* min, float* max)
{
    // The first axis with data replaces the caller's defaults instead of widening them. Ranges 5
    // to 8 and 6 to 12 thus give 5 to 12, not 0 to 12.
    bool any = false;
    for (CChartYAxis* axis : axes) {
        CChartCurve::SDataRange range;
        if (axis == nullptr || axis->UpdateDataRange(&range) != 1)
            continue;
        if (any) {
            Widen(min, max, range.*low, range.*high);
        } else {
            *min = range.*low;
            *max = range.*high;
            any = true;
        }
    }
}

// The Y range one axis shows, and what it stores, by the sharing and scaling rules.
void ResolveYRange(CChartYAxis* axis, const CChartCurve::SDataRange& data, bool shared, float sharedMin, float sharedMax, float* min, float* max)
{
    // Sharing comes before the axis's own scaling mode. In the first two cases the range is
    // written to the axis; in the last the axis's stored range wins and the data is ignored.
    if (shared) {
        axis->SetRange(sharedMin, sharedMax);
        *min = sharedMin;
        *max = sharedMax;
    } else if (axis->GetAutoScale() != 0) {
        // A logarithmic axis needs the separate log range, because the plain minimum may be zero
        // or negative and has no logarithm.
        const bool log = axis->GetLogarithmic() != 0;
        *min = log ? data.fYLogMin : data.fYMin;
        *max = log ? data.fYLogMax : data.fYMax;
        axis->SetRange(*min, *max);
    } else {
        axis->GetRange(min, max);
    }
}

void WriteRange(CChartCurve::SDataRange* out, float x0, float x1, float y0, float y1)
{
    if (out == nullptr)
        return;
    out->fXMin = x0;
    out->fXMax = x1;
    out->fYMin = y0;
    out->fYMax = y1;
}

}  // namespace NGraphChartImpl

CGraphChart::CGraphChart() : CChartClassNode(NChartNodeName::GraphChart)
{
}

CGraphChart::~CGraphChart()
{
    // Detached as well, so that an axis someone else still holds does not point at a dead chart.
    ChartAttachPart(m_pLeftYAxis, static_cast<CChartYAxis*>(nullptr), this);
    ChartAttachPart(m_pRightYAxis, static_cast<CChartYAxis*>(nullptr), this);
    ChartAttachPart(m_pXAxis, static_cast<CChartAxis*>(nullptr), this);
}

CGraphWnd* CGraphChart::GetGraphWnd() const
{
    // Null also results when the parent is some other kind of node, so callers have to check it.
    return dynamic_cast<CGraphWnd*>(GetParentNode());
}

CChartAxis* CGraphChart::CreateAxis(int type)
{
    if (type < CChartAxis::AXIS_X || type > CChartAxis::AXIS_RIGHT_Y)
        return nullptr;
    CChartAxis* axis = nullptr;
    // The type number itself travels in the cookie pointer, which must never be dereferenced. The
    // creator must return exactly a CChartAxis pointer converted to void*, since the cast back
    // below cannot adjust or check another type.
    void* cookie = reinterpret_cast<void*>(static_cast<std::intptr_t>(type));
    if (void* made = CreateClassObject(NChartClassName::Axis, cookie))
        axis = static_cast<CChartAxis*>(made);
    else if (type == CChartAxis::AXIS_X)
        axis = new CChartAxis;
    else
        axis = new CChartYAxis;
    if (axis != nullptr)
        axis->SetAxisType(type);
    return axis;
}

int CGraphChart::OnInitialUpdate()
{
    // The X axis is attached first, so that SetYAxis can hand it to the left axis before that axis
    // initialises.
    CChartAxis* x = CreateAxis(CChartAxis::AXIS_X);
    if (x == nullptr)
        return 0;
    SetXAxis(x);
    auto* left = dynamic_cast<CChartYAxis*>(CreateAxis(CChartAxis::AXIS_LEFT_Y));
    if (left == nullptr)
        return 0;
    SetYAxis(left, CChartAxis::AXIS_LEFT_Y);
    return 1;
}

void CGraphChart::SetXAxis(CChartAxis* axis)
{
    if (!ChartAttachPart(m_pXAxis, axis, this, true))
        return;
    // The Y axes do not count their X axis: they must never keep the one just released.
    if (m_pLeftYAxis != nullptr)
        m_pLeftYAxis->SetXAxis(m_pXAxis);
    if (m_pRightYAxis != nullptr)
        m_pRightYAxis->SetXAxis(m_pXAxis);
    if (m_pXAxis != nullptr) {
        // Type and links are in place before the axis's own initialisation runs.
        m_pXAxis->SetAxisType(CChartAxis::AXIS_X);
        m_pXAxis->OnInitialUpdate();
    }
}

void CGraphChart::SetYAxis(CChartYAxis* axis, int type)
{
    CChartYAxis** slot = nullptr;
    if (type == CChartAxis::AXIS_LEFT_Y)
        slot = &m_pLeftYAxis;
    else if (type == CChartAxis::AXIS_RIGHT_Y)
        slot = &m_pRightYAxis;
    else
        return;
    // A null axis only empties the slot; there is nothing to set up after that.
    if (!ChartAttachPart(*slot, axis, this, true) || axis == nullptr)
        return;
    axis->SetAxisType(type);
    axis->SetXAxis(m_pXAxis);
    axis->OnInitialUpdate();
}

CChartYAxis* CGraphChart::GetYAxis(int type) const
{
    if (type == CChartAxis::AXIS_LEFT_Y)
        return m_pLeftYAxis;
    if (type == CChartAxis::AXIS_RIGHT_Y)
        return m_pRightYAxis;
    return nullptr;
}

void CGraphChart::SetMinimumYAxisSize(int width, int type)
{
    if (type == CChartAxis::AXIS_LEFT_Y)
        m_nMinLeftYAxisWidth = width;
    else if (type == CChartAxis::AXIS_RIGHT_Y)
        m_nMinRightYAxisWidth = width;
}

int CGraphChart::GetMinimumYAxisSize(int type) const
{
    if (type == CChartAxis::AXIS_LEFT_Y)
        return m_nMinLeftYAxisWidth;
    if (type == CChartAxis::AXIS_RIGHT_Y)
        return m_nMinRightYAxisWidth;
    return 0;
}

void CGraphChart::SetRect(const RECT& rect)
{
    // A hidden chart keeps the rectangles of its last layout.
    if (m_bVisible == 0)
        return;
    m_rcClip = rect;
    m_rcPlot = rect;
    // The X axis takes its strip first, so the Y axes are laid out against the height that
    // remains.
    if (m_pXAxis != nullptr)
        m_pXAxis->OnSetCurveRect(m_rcPlot);
    // A Y axis narrower than the minimum moves over by the difference, so that its ticks still
    // stand at the plot's edge; the plot edges come out the same as moving the plot alone.
    if (m_pLeftYAxis != nullptr) {
        SIZE size{};
        m_pLeftYAxis->GetSize(&size);
        // With a minimum of 50 and an axis 35 wide, the edge moves in by 15 before the axis takes
        // its own part; a wider axis adds nothing.
        m_rcPlot.left += std::max(m_nMinLeftYAxisWidth - size.cx, 0);
        m_pLeftYAxis->OnSetCurveRect(m_rcPlot);
    } else {
        // The minimum stays reserved without an axis, which keeps the plot edge where a narrow
        // axis would put it.
        m_rcPlot.left += m_nMinLeftYAxisWidth;
    }
    if (m_pRightYAxis != nullptr) {
        SIZE size{};
        m_pRightYAxis->GetSize(&size);
        m_rcPlot.right -= std::max(m_nMinRightYAxisWidth - size.cx, 0);
        m_pRightYAxis->OnSetCurveRect(m_rcPlot);
    } else {
        m_rcPlot.right -= m_nMinRightYAxisWidth;
    }
    if (m_pXAxis != nullptr) {
        // The X strip was laid out across the full width, before the Y axes narrowed the plot, so
        // its sides are fitted to the final plot here.
        RECT strip = m_pXAxis->GetAxisRect();
        strip.left = m_rcPlot.left;
        strip.right = m_rcPlot.right;
        m_pXAxis->SetAxisRect(strip);
    }
    m_rcClip = m_rcPlot;
}

COLORREF CGraphChart::GetGridColor() const
{
    COLORREF colour = NGraphChartImpl::GRID;
    if (const CGraphWnd* window = GetGraphWnd())
        window->GetGridColor(colour);
    return colour;
}

void CGraphChart::Draw(CTGraphics& dc)
{
    using namespace NGraphChartImpl;
    if (m_bVisible == 0)
        return;
    COLORREF back = BACK;
    COLORREF axisColour = AXIS;
    if (const CGraphWnd* window = GetGraphWnd()) {
        window->GetBackColor(back);
        window->GetAxisColor(axisColour);
    }
    // The background goes first, since anything painted before it inside the plot would be
    // covered.
    dc.fillRect(ToQRect(m_rcPlot), ChartColor(back));
    // Divisions are drawn before the clip is set, as it would cut off whatever lies outside the
    // plot.
    if (m_pXAxis != nullptr)
        m_pXAxis->DrawDivision(dc);
    if (m_pLeftYAxis != nullptr)
        m_pLeftYAxis->DrawDivision(dc);
    if (m_pRightYAxis != nullptr)
        m_pRightYAxis->DrawDivision(dc);

    // A copy is passed on, so a derived chart's change lasts for this drawing only and cannot
    // build up in m_rcClip.
    RECT clip = m_rcClip;
    UpdateClipRect(&clip);
    // This has to stay a named object: it holds the clip until the function ends, and a temporary
    // would drop it at once.
    const CDCClipRgn clipRegion(dc, clip);
    if (m_pXAxis != nullptr)
        m_pXAxis->DrawGrid(dc, m_rcPlot);
    if (m_pLeftYAxis != nullptr)
        m_pLeftYAxis->DrawGrid(dc, m_rcPlot);
    if (m_pRightYAxis != nullptr)
        m_pRightYAxis->DrawGrid(dc, m_rcPlot);

    // Pen and brush are restored before the axes draw. The clip was set before the save, so it
    // survives the restore.
    dc.save();
    QPen frame(ChartColor(axisColour));
    frame.setWidth(1);
    frame.setCosmetic(true);
    dc.setPen(frame);
    dc.setBrush(Qt::NoBrush);
    // Qt's one-pixel outline covers one pixel more than the given width. For a plot from 0 to 100
    // the width is 99, and the frame falls on pixels 0 and 99, inside the exclusive right edge.
    dc.drawRect(m_rcPlot.left, m_rcPlot.top, m_rcPlot.right - m_rcPlot.left - 1, m_rcPlot.bottom - m_rcPlot.top - 1);
    dc.restore();

    // The curves come last, so that they lie over grid and frame.
    if (m_pLeftYAxis != nullptr)
        m_pLeftYAxis->Draw(dc, m_rcPlot);
    if (m_pRightYAxis != nullptr)
        m_pRightYAxis->Draw(dc, m_rcPlot);
}

int CGraphChart::UpdateDataRange(SDataRange* leftOut, SDataRange* rightOut)
{
    using namespace NGraphChartImpl;
    SDataRange left{0.0F, 1.0F, 0.0F, 0.0F, 0.0F, 0.0F};
    SDataRange right = left;
    CGraphWnd* window = GetGraphWnd();
    const bool sharedX = window != nullptr && window->GetSharedXDataRange() != 0;
    float sharedX0 = 0.0F;
    float sharedX1 = 1.0F;
    if (sharedX)
        window->GetSharedXDataRange(&sharedX0, &sharedX1);
    float sharedY0 = 0.0F;
    float sharedY1 = 1.0F;
    if (m_bSharedY != 0)
        GetSharedYDataRange(&sharedY0, &sharedY1);

    // Only a result of 1 counts as data. With left 0 to 10 and right 5 to 20 the X range becomes 0
    // to 20; with the right axis alone it is 5 to 20, and without either it stays 0 to 1.
    const bool leftReported = m_pLeftYAxis != nullptr && m_pLeftYAxis->UpdateDataRange(&left) == 1;
    const bool rightReported = m_pRightYAxis != nullptr && m_pRightYAxis->UpdateDataRange(&right) == 1;
    float dataX0 = 0.0F;
    float dataX1 = 1.0F;
    if (leftReported) {
        dataX0 = left.fXMin;
        dataX1 = left.fXMax;
    }
    if (rightReported) {
        if (leftReported) {
            Widen(&dataX0, &dataX1, right.fXMin, right.fXMax);
        } else {
            dataX0 = right.fXMin;
            dataX1 = right.fXMax;
        }
    }

    // The X range is chosen in the order shared, automatic, fixed. In the automatic case x0 and x1
    // already hold the data range.
    float x0 = dataX0;
    float x1 = dataX1;
    if (m_pXAxis != nullptr) {
        if (sharedX) {
            m_pXAxis->SetRange(sharedX0, sharedX1);
            x0 = sharedX0;
            x1 = sharedX1;
        } else if (m_pXAxis->GetAutoScale() != 0) {
            m_pXAxis->SetRange(dataX0, dataX1);
        } else {
            m_pXAxis->GetRange(&x0, &x1);
        }
        // The adjustment touches only the values handed out below; the range stored in the axis
        // stays as it was set.
        if (m_pXAxis->GetLogarithmic() != 0)
            CChartCurveData::ValidateXLogRange(&x0, &x1, GetLogarthmicSmallValue());
    } else if (sharedX) {
        x0 = sharedX0;
        x1 = sharedX1;
    }

    // These values stand for a side without an axis; ResolveYRange overwrites them for each axis
    // present.
    float leftY0 = left.fYMin;
    float leftY1 = left.fYMax;
    float rightY0 = right.fYMin;
    float rightY1 = right.fYMax;
    if (m_pLeftYAxis != nullptr)
        ResolveYRange(m_pLeftYAxis, left, m_bSharedY != 0, sharedY0, sharedY1, &leftY0, &leftY1);
    if (m_pRightYAxis != nullptr)
        ResolveYRange(m_pRightYAxis, right, m_bSharedY != 0, sharedY0, sharedY1, &rightY0, &rightY1);
    WriteRange(leftOut, x0, x1, leftY0, leftY1);
    WriteRange(rightOut, x0, x1, rightY0, rightY1);

    // The axes already show the new range; here the stored copy catches up. The event is raised
    // only on a real change, so repeated updates over the same data do not keep announcing it.
    if (m_bSharedY != 0 && m_bSharedYAuto != 0) {
        float y0 = 0.0F;
        float y1 = 1.0F;
        if (m_bLogarithmic != 0)
            GetYLogDataRange(&y0, &y1);
        else
            GetYDataRange(&y0, &y1);
        if (y0 != m_fSharedYMin || y1 != m_fSharedYMax) {
            m_fSharedYMin = y0;
            m_fSharedYMax = y1;
            SendDataModifiedEvent(this, NDataModified::YDataRange, window, this, nullptr);
        }
    }

    // The window's range is refreshed after this chart has resolved its own, so the ranges written
    // above still hold the values read at the start. A true sharedX implies a window, so the
    // pointer needs no check.
    if (sharedX && window->GetSharedXDataRangeAutoScale() != 0) {
        float current0 = 0.0F;
        float current1 = 1.0F;
        window->GetXDrawRange(&current0, &current1);
        float new0 = 0.0F;
        float new1 = 1.0F;
        window->UpdateSharedXDrawRange(&new0, &new1);
        if (new0 != current0 || new1 != current1) {
            window->SetSharedXDataRange(&new0, &new1);
            SendDataModifiedEvent(this, NDataModified::XScale, window, this, nullptr);
        }
    }
    return 1;
}

void CGraphChart::UpdateDisplay(CChartClassNode* node, const RECT* rect)
{
    // The ranges must be settled before the axes update, as the Y axes compute from the plot
    // rectangle and the range passed in here.
    SDataRange left;
    SDataRange right;
    UpdateDataRange(&left, &right);
    if (m_pXAxis != nullptr)
        m_pXAxis->UpdateData();
    if (m_pLeftYAxis != nullptr)
        m_pLeftYAxis->UpdateData(m_rcPlot, left);
    if (m_pRightYAxis != nullptr)
        m_pRightYAxis->UpdateData(m_rcPlot, right);
    // The node that started the update is passed on; a null one is replaced by this chart.
    CChartClassNode::UpdateDisplay(node != nullptr ? node : this, rect);
}

void CGraphChart::GetYDataRange(float* min, float* max)
{
    *min = 0.0F;
    *max = 1.0F;
    NGraphChartImpl::AxesYRange({m_pLeftYAxis, m_pRightYAxis}, &SDataRange::fYMin, &SDataRange::fYMax, min, max);
    // The hook also sees the 0 to 1 default when no axis has data. GetYLogDataRange does not call
    // it.
    ValidateYDataRange(min, max);
}

void CGraphChart::GetYLogDataRange(float* min, float* max)
{
    *min = 0.1F;
    *max = 1.0F;
    NGraphChartImpl::AxesYRange({m_pLeftYAxis, m_pRightYAxis}, &SDataRange::fYLogMin, &SDataRange::fYLogMax, min, max);
}

float CGraphChart::GetLogarthmicSmallValue() const
{
    if (m_pLeftYAxis == nullptr && m_pRightYAxis == nullptr)
        return NGraphChartImpl::NO_SMALL_VALUE;
    if (m_pLeftYAxis == nullptr)
        return m_pRightYAxis->GetLogarthmicSmallValue();
    if (m_pRightYAxis == nullptr)
        return m_pLeftYAxis->GetLogarthmicSmallValue();
    // The smaller limit suits both axes: with 0.001 and 0.00001 the result is 0.00001.
    return std::min(m_pLeftYAxis->GetLogarthmicSmallValue(), m_pRightYAxis->GetLogarthmicSmallValue());
}

void CGraphChart::SetLogarthmic(BOOL flag)
{
    // The flag reaches only the axes attached now, and nothing is redrawn here; the caller has to
    // update the display.
    m_bLogarithmic = flag;
    if (m_pLeftYAxis != nullptr)
        m_pLeftYAxis->SetLogarithmic(flag);
    if (m_pRightYAxis != nullptr)
        m_pRightYAxis->SetLogarithmic(flag);
}

void CGraphChart::GetSharedYDataRange(float* min, float* max)
{
    if (m_bSharedY == 0) {
        *min = 0.0F;
        *max = 1.0F;
    } else if (m_bSharedYAuto != 0) {
        // The automatic range is computed afresh from the axes on each call, without reading the
        // stored pair.
        if (m_bLogarithmic != 0)
            GetYLogDataRange(min, max);
        else
            GetYDataRange(min, max);
    } else {
        *min = m_fSharedYMin;
        *max = m_fSharedYMax;
    }
}

void CGraphChart::SetSharedYDataRange(float* min, float* max)
{
    // The values are stored before the update, which reads them back through GetSharedYDataRange.
    // Both pointers are only read and must not be null.
    m_fSharedYMin = *min;
    m_fSharedYMax = *max;
    // Without sharing, or with automatic scaling, the stored pair does not decide what is shown,
    // so no redraw is needed. The event is raised in every case.
    if (m_bSharedY != 0 && m_bSharedYAuto == 0)
        UpdateDisplay(nullptr, nullptr);
    SendDataModifiedEvent(this, NDataModified::YDataRange, GetGraphWnd(), this, nullptr);
}

void CGraphChart::SetSharedYDataRangeAutoScale(BOOL flag)
{
    if (flag == m_bSharedYAuto)
        return;
    m_bSharedYAuto = flag;
    // The curves' Y data is marked before the ranges are read again below.
    SetYDataModified();
    if (m_bSharedY == 0)
        return;
    // This runs in both directions. Switching automatic scaling off freezes the range at the
    // current data: with data from 2 to 7 the chart stays at 2 to 7 until another range is set.
    if (m_bLogarithmic != 0)
        GetYLogDataRange(&m_fSharedYMin, &m_fSharedYMax);
    else
        GetYDataRange(&m_fSharedYMin, &m_fSharedYMax);
    UpdateDisplay(nullptr, nullptr);
}

void CGraphChart::SetYDrawRange(float min, float max)
{
    if (m_bSharedY == 0)
        return;
    // Stored first: the axes' display updates read the shared range back.
    m_fSharedYMin = min;
    // With automatic scaling on, the next UpdateDataRange returns to the data's range, so a range
    // set here lasts only with scaling off.
    m_fSharedYMax = max;
    for (CChartYAxis* axis : {m_pLeftYAxis, m_pRightYAxis}) {
        if (axis == nullptr)
            continue;
        axis->SetRange(min, max);
        axis->UpdateDisplay(nullptr, nullptr);
    }
}

void CGraphChart::SetYDataModified()
{
    for (const CChartYAxis* axis : {m_pLeftYAxis, m_pRightYAxis}) {
        if (axis == nullptr)
            continue;
        for (int g = 0; g < axis->GetGroupSize(); ++g) {
            const CChartCurveGroup* group = axis->GetGroupAt(g);
            // A curve may have no Y data, and such a curve is skipped.
            for (int c = 0; c < group->GetCurveSize(); ++c)
                if (CChartCurveData* data = group->GetAtCurve(c)->GetYData())
                    data->SetDataModified(1);
        }
    }
}
