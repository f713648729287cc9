/*
 * Runs a window that stacks charts vertically: it owns them, splits the client height between the
 * visible ones and paints them into an off-screen context that is copied to the widget. Create has
 * to succeed before display updates have any effect; resizing then leads to RecalcLayout, which
 * sizes the context, aligns the Y axes and hands each visible chart its rectangle. The owning list
 * and a parallel list of raw pointers change together. One X range can be shared by the charts,
 * either stored by callers or gathered from the charts' data.
 */
#include "orvane/chart/GraphWnd.h"

#include <algorithm>

#include <QPainter>
#include <QVariant>

#include "orvane/controls/ControlCodes.h"
#include "orvane/foundation/DrawHelpers.h"
#include "orvane/foundation/OrvaneGlobal.h"
#include "orvane/foundation/SysColors.h"
#include "zam/TGraphics.h"

namespace NGraphWndImpl {

constexpr int MEMORY_DC_START_SIZE = 10;

// min and max are read as well as written, so the caller must seed them with a real range; a
// default put there would become part of the union.
void Widen(float* min, float* max, float otherMin, float otherMax)
{
    *min = std::min(*min, otherMin);
    *max = std::max(*max, otherMax);
}

}  // namespace NGraphWndImpl

CGraphWnd::CGraphWnd(std::wstring titleText) : CTWin(this), CChartClassNode(NChartNodeName::GraphWnd), m_strTitle(std::move(titleText))
{
    // With this set, Qt does not clear the widget before a paint event, so OnPaint has to cover
    // the whole client area itself; its fillRect does that.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CGraphWnd::~CGraphWnd()
{
    // A virtual call made from a destructor reaches this class's OnDestroy, not a derived
    // override. It removes the listeners before the charts go.
    if (m_bCreated)
        OnDestroy();
    m_bCreated = false;   // nothing is invalidated while the parts go
    DeleteAllChart();
    ChartAttachPart(m_pTitle, static_cast<CChartTitle*>(nullptr), this);
}

const EVENT_CONNECTION& CGraphWnd::GetClassEventConnection()
{
    // Empty: the windows derived from the graph window handle what reaches it.
    static const EVENT_CONNECTION connection = MakeEventConnection<CChartClassNode>({});
    return connection;
}

const EVENT_CONNECTION* CGraphWnd::GetEventConnection() const
{
    return &GetClassEventConnection();
}

BOOL CGraphWnd::Create(const RECT& rect, QWidget* parent, UINT id)
{
    if (parent == nullptr || m_bCreated)
        return 0;
    setParent(parent);
    setObjectName(QStringLiteral("CGraphWnd"));
    setWindowTitle(QStringLiteral("CGraphWnd"));
    SetControlId(this, static_cast<int>(id));
    setGeometry(ToQRect(rect));
    // An override of OnCreate can fail too. Removing the parent again leaves an unattached widget
    // with m_bCreated still false, so Create may be called once more.
    if (OnCreate() == -1) {
        setParent(nullptr);
        return 0;
    }
    m_bCreated = true;
    show();
    if (CChartTitle* title = CreateTitle()) {
        SetTitle(title);
        m_pTitle->SetTitleText(m_strTitle, CChartTitle::ALIGN_CENTER);
    }
    return 1;
}

void CGraphWnd::SetTitleString(const std::wstring& text)
{
    m_strTitle = text;
    if (m_pTitle != nullptr)
        m_pTitle->SetTitleText(m_strTitle, CChartTitle::ALIGN_CENTER);
}

int CGraphWnd::OnCreate()
{
    using namespace NGraphWndImpl;
    // A context left from an earlier attempt is kept. The listeners are connected last, so a
    // failure here leaves nothing to disconnect.
    if (m_memDC.IsCreated() == 0 && m_memDC.CreateCompatibleDC(nullptr, MEMORY_DC_START_SIZE, MEMORY_DC_START_SIZE, this) == 0)
        return -1;
    ConnectListner();
    return 0;
}

void CGraphWnd::OnDestroy()
{
    RemoveListner();
}



void CGraphWnd::paintEvent(QPaintEvent*)
{
    OnPaint();
}

void CGraphWnd::resizeEvent(QResizeEvent*)
{
    OnSize();
}

void CGraphWnd::OnPaint()
{
    QPainter target(this);
    CTGraphics* dc = m_memDC.GetGraphics();
    if (dc == nullptr)
        return;
    RECT client{};
    GetClientRect(client);
    dc->fillRect(ToQRect(client), ChartColor(GetSysColor(COLOR_BTNFACE)));
    if (m_pTitle != nullptr)
        m_pTitle->Draw(*dc);
    for (const auto& chart : m_charts)
        chart->Draw(*dc);
    m_memDC.BitBlt(target, 0, 0);
}

void CGraphWnd::RecalcLayout()
{
    RECT client{};
    GetClientRect(client);
    const int width = std::max(static_cast<int>(client.right - client.left), 1);
    const int height = std::max(static_cast<int>(client.bottom - client.top), 1);
    if (m_memDC.IsCreated() != 0 && (m_memDC.GetWidth() != width || m_memDC.GetHeight() != height))
        m_memDC.Resize(nullptr, width, height, this);

    RECT free{client.left + m_rcMargins.left, client.top + m_rcMargins.top, client.right - m_rcMargins.right, client.bottom - m_rcMargins.bottom};
    if (m_pTitle != nullptr)
        m_pTitle->OnSetCurveRect(free);
    const int visible = GetVisibleChartCount();
    // Leaving here also protects the division by visible below; no PaneSizes event is sent in that
    // case.
    if (visible == 0)
        return;

    // Only the visible charts spend height on their X axes.
    int xHeights = 0;
    // The widest left and the widest right axis among the visible charts set the minimum for all
    // of them. With left axes of 40 and 55 pixels, both charts get 55, which lines up their plot
    // areas.
    int leftWidth = MIN_Y_AXIS_WIDTH;
    int rightWidth = MIN_Y_AXIS_WIDTH;
    for (const auto& chart : m_charts) {
        if (chart->GetVisible() == 0)
            continue;
        SIZE size{};
        if (CChartAxis* x = chart->GetXAxis()) {
            x->GetSize(&size);
            xHeights += size.cy;
        }
        if (const CChartYAxis* left = chart->GetYAxis(CChartAxis::AXIS_LEFT_Y)) {
            left->GetSize(&size);
            leftWidth = std::max(leftWidth, static_cast<int>(size.cx));
        }
        if (const CChartYAxis* right = chart->GetYAxis(CChartAxis::AXIS_RIGHT_Y)) {
            right->GetSize(&size);
            rightWidth = std::max(rightWidth, static_cast<int>(size.cx));
        }
    }
    const int remaining = std::max(static_cast<int>(free.bottom - free.top), 1);
    // There is one gap fewer than there are charts, hence the CHART_GAP added back. With 400
    // pixels free, two visible charts and X axes of 30 each: (400 - 20 - 60 + 10) / 2 = 165. Each
    // rectangle is then 165 + 30 = 195 high, and 195 + 10 + 195 fills the 400.
    const int chartHeight = std::max((remaining - CHART_GAP * visible - xHeights + CHART_GAP) / visible, 1);

    int top = free.top;
    for (const auto& chart : m_charts) {
        if (chart->GetVisible() == 0)
            continue;
        chart->SetMinimumYAxisSize(leftWidth, CChartAxis::AXIS_LEFT_Y);
        chart->SetMinimumYAxisSize(rightWidth, CChartAxis::AXIS_RIGHT_Y);
        SIZE xSize{};
        if (CChartAxis* x = chart->GetXAxis())
            x->GetSize(&xSize);
        const RECT rect{free.left, top, free.right, top + chartHeight + xSize.cy};
        chart->SetRect(rect);
        chart->SetYDataModified();
        chart->UpdateDisplay(nullptr, nullptr);
        top = rect.bottom + CHART_GAP;
    }
    SendDataModifiedEvent(this, NDataModified::PaneSizes, nullptr, nullptr, nullptr);
}

std::unique_ptr<CGraphChart> CGraphWnd::CreateChart()
{
    // The factory returns an untyped pointer and the cast cannot check it, so what it makes under
    // this name must really be a CGraphChart. Ownership passes to the unique_ptr.
    if (void* made = CreateClassObject(NChartClassName::GraphChart, nullptr))
        return std::unique_ptr<CGraphChart>(static_cast<CGraphChart*>(made));
    return std::make_unique<CGraphChart>();
}

CGraphChart* CGraphWnd::CreateChartAt(int index)
{
    std::unique_ptr<CGraphChart> chart = CreateChart();
    if (chart == nullptr)
        return nullptr;
    return InsertChartAt(index, std::move(chart));
}

CGraphChart* CGraphWnd::InsertChartAt(int index, std::unique_ptr<CGraphChart> chart)
{
    if (chart == nullptr)
        return nullptr;
    CGraphChart* raw = chart.get();
    raw->SetParentNode(this);
    // An index equal to the count also appends, through begin() + index, while a negative or
    // larger one becomes end(). With three charts, 3, 7 and -1 all put the new one last.
    const bool append = index < 0 || index > GetChartCount();
    m_charts.insert(append ? m_charts.end() : m_charts.begin() + index, std::move(chart));
    SyncChartView();
    return raw;
}

// Has to run after each change to m_charts: index lookups and GetChartArray read the raw list,
// while the count that bounds them comes from the owning list.
void CGraphWnd::SyncChartView()
{
    m_chartView.clear();
    for (const auto& chart : m_charts)
        m_chartView.push_back(chart.get());
}

void CGraphWnd::DeleteAllChart()
{
    // The charts move into a local list and the view is emptied before a chart is destroyed, so
    // code reached from a chart's destructor finds an empty window and not half-deleted entries.
    std::vector<std::unique_ptr<CGraphChart>> charts;
    charts.swap(m_charts);
    SyncChartView();
    charts.clear();
}

int CGraphWnd::DeleteChartAt(int index)
{
    if (index < 0 || index >= GetChartCount())
        return 0;
    std::unique_ptr<CGraphChart> chart = std::move(m_charts[static_cast<std::size_t>(index)]);
    m_charts.erase(m_charts.begin() + index);
    SyncChartView();
    return 1;
}

int CGraphWnd::DeleteChart(CGraphChart* chart)
{
    const auto it = std::find(m_chartView.begin(), m_chartView.end(), chart);
    if (chart == nullptr || it == m_chartView.end())
        return 0;
    return DeleteChartAt(static_cast<int>(it - m_chartView.begin()));
}

CGraphChart* CGraphWnd::GetChartAt(int index) const
{
    return index >= 0 && index < GetChartCount() ? m_chartView[static_cast<std::size_t>(index)] : nullptr;
}

CGraphChart* const* CGraphWnd::GetChartArray(int* count)
{
    if (count != nullptr)
        *count = GetChartCount();
    // The array belongs to the window and holds good until a chart is inserted or deleted, since
    // that refills the vector.
    return m_chartView.empty() ? nullptr : m_chartView.data();
}

const CGraphChart* const* CGraphWnd::GetChartArray(int* count) const
{
    if (count != nullptr)
        *count = GetChartCount();
    return m_chartView.empty() ? nullptr : m_chartView.data();
}

CChartAxis* CGraphWnd::GetAxis(int chart, int type) const
{
    const CGraphChart* part = GetChartAt(chart);
    if (part == nullptr)
        return nullptr;
    if (type == CChartAxis::AXIS_X)
        return part->GetXAxis();
    return part->GetYAxis(type);
}

int CGraphWnd::GetCurveGroupCount(int chart, int type) const
{
    const CGraphChart* part = GetChartAt(chart);
    const CChartYAxis* axis = part != nullptr ? part->GetYAxis(type) : nullptr;
    return axis != nullptr ? axis->GetGroupSize() : 0;
}

CChartCurveGroup* CGraphWnd::GetGroupAt(int chart, int group, int type) const
{
    const CGraphChart* part = GetChartAt(chart);
    const CChartYAxis* axis = part != nullptr ? part->GetYAxis(type) : nullptr;
    return axis != nullptr ? axis->GetGroupAt(group) : nullptr;
}

int CGraphWnd::GetGroupCurveSize(int chart, int group, int type) const
{
    const CChartCurveGroup* part = GetGroupAt(chart, group, type);
    return part != nullptr ? part->GetCurveSize() : 0;
}

CChartCurve* CGraphWnd::GetGroupCurveAt(int chart, int group, int curve, int type) const
{
    const CChartCurveGroup* part = GetGroupAt(chart, group, type);
    return part != nullptr ? part->GetAtCurve(curve) : nullptr;
}

int CGraphWnd::GetVisibleChartCount() const
{
    return static_cast<int>(std::count_if(m_charts.begin(), m_charts.end(), [](const auto& chart) { return chart->GetVisible() != 0; }));
}

CGraphChart* CGraphWnd::GetLastVisibleChart() const
{
    for (auto it = m_charts.rbegin(); it != m_charts.rend(); ++it)
        if ((*it)->GetVisible() != 0)
            return it->get();
    return nullptr;
}

int CGraphWnd::GetVisibleIndexToChartIndex(int n) const
{
    int seen = 0;
    for (int i = 0; i < GetChartCount(); ++i) {
        // The counter moves only for visible charts, because && skips ++seen for hidden ones. With
        // charts shown, hidden, shown, n = 2 gives index 2; n = 0 matches nothing, as seen is at
        // least 1 when compared.
        if (m_charts[static_cast<std::size_t>(i)]->GetVisible() != 0 && ++seen == n)
            return i;
    }
    return -1;
}

CChartTitle* CGraphWnd::CreateTitle()
{
    if (void* made = CreateClassObject(NChartClassName::Title, nullptr))
        return static_cast<CChartTitle*>(made);
    return new CChartTitle;
}

void CGraphWnd::SetTitle(CChartTitle* title)
{
    ChartAttachPart(m_pTitle, title, this);
}

void CGraphWnd::SetGridColor(const COLORREF* colour)
{
    m_crGrid = *colour;
    UpdateDisplay(nullptr, nullptr);
}

void CGraphWnd::SetAxisColor(const COLORREF* colour)
{
    m_crAxis = *colour;
    UpdateDisplay(nullptr, nullptr);
}

void CGraphWnd::SetBackColor(const COLORREF* colour)
{
    m_crBack = *colour;
    UpdateDisplay(nullptr, nullptr);
}

int CGraphWnd::GetGraphMaxPane() const
{
    return m_nGraphItemType == 1 || m_nGraphItemType == 2 ? 2 : 4;
}

void CGraphWnd::UpdateDisplay(CChartClassNode*, const RECT* rect)
{
    if (m_bCreated)
        InvalidateRect(rect, FALSE);
}

void CGraphWnd::UpdateData()
{
    for (const auto& chart : m_charts)
        chart->UpdateDisplay(nullptr, nullptr);
}

void CGraphWnd::UpdateDataRange()
{
    for (const auto& chart : m_charts)
        chart->UpdateDataRange(nullptr, nullptr);
}

void CGraphWnd::SetYDataModified()
{
    for (const auto& chart : m_charts)
        chart->SetYDataModified();
}

void CGraphWnd::GetXDataRange(float* min, float* max) const
{
    *min = 0.0F;
    *max = 1.0F;
    // Tells whether a range has been reported yet. The first one replaces the 0 to 1 default
    // instead of joining it: 5 to 8 and 7 to 12 give 5 to 12, not 0 to 12.
    bool any = false;
    for (const auto& chart : m_charts) {
        if (chart->GetVisible() == 0)
            continue;
        for (int type : {CChartAxis::AXIS_LEFT_Y, CChartAxis::AXIS_RIGHT_Y}) {
            CChartYAxis* axis = chart->GetYAxis(type);
            CChartCurve::SDataRange range;
            if (axis == nullptr || axis->UpdateXDataRange(&range) != 1)
                continue;
            if (any) {
                NGraphWndImpl::Widen(min, max, range.fXMin, range.fXMax);
            } else {
                *min = range.fXMin;
                *max = range.fXMax;
                any = true;
            }
        }
    }
}

void CGraphWnd::GetSharedXDataRange(float* min, float* max) const
{
    // The sources in order: sharing off gives a neutral 0 to 1, auto scale works out the union of
    // the data afresh on each call, and otherwise the stored pair applies as long as there is a
    // chart.
    if (m_bSharedX == 0) {
        *min = 0.0F;
        *max = 1.0F;
    } else if (m_bSharedXAuto != 0) {
        GetXDataRange(min, max);
    } else if (!m_charts.empty()) {
        *min = m_fSharedXMin;
        *max = m_fSharedXMax;
    } else {
        *min = 0.0F;
        *max = 1.0F;
    }
}

void CGraphWnd::SetSharedXDataRange(float* min, float* max)
{
    m_fSharedXMin = *min;
    m_fSharedXMax = *max;
    // The stored pair matters to the charts only while sharing is on and auto scale is off, since
    // GetSharedXDataRange does not read it otherwise. The event goes out in either case.
    if (m_bSharedX != 0) {
        SetYDataModified();
        if (m_bSharedXAuto == 0)
            UpdateData();
    }
    SendDataModifiedEvent(this, NDataModified::XScale, nullptr, this, nullptr);
}

void CGraphWnd::SetSharedXDataRange(BOOL flag)
{
    if (flag == m_bSharedX)
        return;
    m_bSharedX = flag;
    if (flag == 0)
        return;
    UpdateDataRange();
    UpdateDisplay(nullptr, nullptr);
}

void CGraphWnd::SetSharedXDataRangeAutoScale(BOOL flag)
{
    if (flag == m_bSharedXAuto)
        return;
    // The flag is stored first because GetSharedXDataRange decides by it. The later order matters
    // too: the charts update their data ranges, the union of their X axes is then saved as the
    // shared pair, and UpdateData refreshes the charts after that.
    m_bSharedXAuto = flag;
    SetYDataModified();
    if (m_bSharedX == 0)
        return;
    UpdateDataRange();
    UpdateSharedXDrawRange(&m_fSharedXMin, &m_fSharedXMax);
    UpdateData();
}

void CGraphWnd::UpdateSharedXDrawRange(float* min, float* max) const
{
    *min = 0.0F;
    *max = 1.0F;
    if (m_charts.empty())
        return;
    // The first chart seeds the union even when it is hidden; later ones join only when visible.
    // Axes of 2 to 6 and 4 to 9 give 2 to 9.
    if (const CChartAxis* first = m_charts.front()->GetXAxis())
        first->GetRange(min, max);
    for (std::size_t i = 1; i < m_charts.size(); ++i) {
        const CChartAxis* axis = m_charts[i]->GetXAxis();
        if (m_charts[i]->GetVisible() == 0 || axis == nullptr)
            continue;
        float a = 0.0F;
        float b = 1.0F;
        axis->GetRange(&a, &b);
        NGraphWndImpl::Widen(min, max, a, b);
    }
}

void CGraphWnd::SetXDrawRange(float min, float max)
{
    // Stored first: the charts' display updates read the shared range back.
    m_fSharedXMin = min;
    m_fSharedXMax = max;
    if (m_bSharedX != 0 && !m_charts.empty()) {
        for (const auto& chart : m_charts) {
            if (CChartAxis* axis = chart->GetXAxis())
                axis->SetRange(min, max);
            chart->UpdateDisplay(nullptr, nullptr);
        }
    }
}

void CGraphWnd::GetXDrawRange(float* min, float* max) const
{
    if (m_bSharedX != 0 && !m_charts.empty()) {
        *min = m_fSharedXMin;
        *max = m_fSharedXMax;
    } else {
        *min = 0.0F;
        *max = 1.0F;
    }
}

void CGraphWnd::SetXLogarthmic(BOOL flag)
{
    // Auto scale is turned on for both values of flag. The loop then stops at the pane limit: with
    // item type 1 and three charts, only the first two are switched.
    SetSharedXDataRangeAutoScale(1);
    const int panes = std::min(GetGraphMaxPane(), GetChartCount());
    for (int i = 0; i < panes; ++i) {
        CGraphChart* chart = m_chartView[static_cast<std::size_t>(i)];
        for (int type : {CChartAxis::AXIS_LEFT_Y, CChartAxis::AXIS_RIGHT_Y}) {
            const CChartYAxis* axis = chart->GetYAxis(type);
            if (axis != nullptr && axis->GetXAxis() != nullptr)
                axis->GetXAxis()->SetLogarithmic(flag);
        }
        chart->SetYDataModified();
    }
    RecalcLayout();
}
