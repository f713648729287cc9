#include "chronel/HistoryGraphInterface.h"

#include <cmath>
#include <list>
#include <string>

#include <QCursor>
#include <QWidget>

#include "chronel/History.h"
#include "chronel/HistoryCurve.h"
#include "chronel/HistoryGraph.h"
#include "chronel/HistoryView.h"
#include "kurvix/engine/ChartTools.h"
#include "kzo/model/KzoInterface.h"
#include "qmvfileformat/SpectraPage.h"

namespace history_graph_interface {

// Colours are COLORREF values: 0x00FFFF is yellow, 0xFF0000 blue.
constexpr COLORREF kYellow = 0x00FFFF;
constexpr COLORREF kBlue = 0xFF0000;
constexpr float kMarkerSize = 8.0f;
constexpr int kTriangle = 1;
constexpr int kCircle = 3;

NChart::SCurveStyle MarkerStyle(int shape, COLORREF fill, COLORREF border)
{
    NChart::SCurveStyle style;
    style.drawMode = NChart::DRAW_MODE_MARKERS;
    style.markerShape = shape;
    style.markerSize = kMarkerSize;
    style.markerFillColor = fill;
    style.markerOutlineColor = border;
    return style;
}

Qt::CursorShape HitCursor(NChart::HITTEST code)
{
    switch (code) {
    case NChart::HIT_SELECTOR_LINE: return Qt::SizeHorCursor;
    case NChart::HIT_PAN_OVER: return Qt::OpenHandCursor;   // also inside the zoom selector's range
    case NChart::HIT_PANNING: return Qt::ClosedHandCursor;
    case NChart::HIT_ZOOM_OVER:
    case NChart::HIT_ZOOMING: return Qt::CrossCursor;
    default: return Qt::ArrowCursor;
    }
}

}  // namespace history_graph_interface

using namespace history_graph_interface;

CHistoryGraphInterface::CHistoryGraphInterface(Chronel::HistoryView* pView) : m_pView(pView) {}

CHistoryGraphInterface::~CHistoryGraphInterface() = default;

int CHistoryGraphInterface::OnInitialUpdate()
{
    AttachGraph(new CHistoryGraph);
    return CChartInterface::OnInitialUpdate();
}

void CHistoryGraphInterface::CreateGraphObjects()
{
    SetTitleText(L"History Chart");
    SetSharedXAxisLabel(L"Time");
    SetSharedXAxisUnit(L"s");
}

CHistoryGraph* CHistoryGraphInterface::GetHistoryGraph() const
{
    return dynamic_cast<CHistoryGraph*>(GetGraph());
}

int CHistoryGraphInterface::AddChannel(int nItemType, int nPinType, const std::wstring& strLabel,
                                       const std::wstring& strUnit)
{
    CHistoryGraph* pGraph = GetHistoryGraph();
    if (pGraph == nullptr)
        return -1;
    const int nPane = CreatePane();
    if (nPane < 0)
        return -1;
    pGraph->AddPaneData(nPane, CHistoryGraph::SPaneData{nItemType, nPinType, strLabel, strUnit});
    const int nGroup = CreateGroup(nPane, 0);
    const int nCurve = CreateCurve(nPane, 0, nGroup);
    // The step is narrowed to the recorded interval as the curve resamples.
    SetXData(nPane, 0, nGroup, nCurve, CHistoryGraph::TicksToChart(pGraph->GetDefaultStart()),
             CHistoryGraph::TicksToChart(pGraph->GetDefaultEnd()));
    SetYAxisLabel(strLabel, nPane, 0);
    SetYAxisUnit(strUnit, nPane, 0);
    m_mapSignalToPane[{nItemType, nPinType}] = nPane;
    UpdateData();
    UpdateDisplay();
    return nPane;
}

int CHistoryGraphInterface::RemoveChannel(int nItemType, int nPinType)
{
    const auto it = m_mapSignalToPane.find({nItemType, nPinType});
    if (it == m_mapSignalToPane.end())
        return 0;
    const int nPane = it->second;
    m_mapSignalToPane.erase(it);
    if (CHistoryGraph* pGraph = GetHistoryGraph())
        pGraph->RemoveKeyEntry(nPane);
    RemovePane(nPane);
    UpdateData();
    UpdateDisplay();
    return 1;
}

int CHistoryGraphInterface::GetChannelPane(int nItemType, int nPinType) const
{
    const auto it = m_mapSignalToPane.find({nItemType, nPinType});
    return it == m_mapSignalToPane.end() ? -1 : it->second;
}

int CHistoryGraphInterface::AddNotificationChannel()
{
    if (m_nNotificationPaneId >= 0)
        return m_nNotificationPaneId;
    const int nPane = CreatePane();
    if (nPane < 0)
        return -1;
    const int nGroup = CreateGroup(nPane, 0);
    m_nNotificationCurveId = CreateCurve(nPane, 0, nGroup);
    m_nParamChangeCurveId = CreateCurve(nPane, 0, nGroup);
    // Markers at the records' own times: X/Y curves.
    SetXData(nPane, 0, nGroup, m_nNotificationCurveId);
    SetXData(nPane, 0, nGroup, m_nParamChangeCurveId);
    SetCurveStyle(nPane, 0, nGroup, m_nNotificationCurveId, MarkerStyle(kTriangle, kYellow, kBlue));
    SetCurveStyle(nPane, 0, nGroup, m_nParamChangeCurveId, MarkerStyle(kCircle, kBlue, kYellow));
    SetYAxisLabel(L"Notifications", nPane, 0);
    SetYAxisUnit(L"", nPane, 0);
    m_nNotificationPaneId = nPane;
    UpdateData();
    UpdateDisplay();
    return nPane;
}

void CHistoryGraphInterface::RemoveNotificationChannel()
{
    if (m_nNotificationPaneId < 0)
        return;
    RemovePane(m_nNotificationPaneId);
    m_nNotificationPaneId = m_nNotificationCurveId = m_nParamChangeCurveId = -1;
    UpdateData();
    UpdateDisplay();
}

int CHistoryGraphInterface::ShowPage()
{
    CHistoryGraph* pGraph = GetHistoryGraph();
    if (m_pHistoryCallback == nullptr || pGraph == nullptr)
        return 0;
    std::list<SignalToPage> requests;
    if (!pGraph->GetZoomSelectorSignalList(requests) || requests.empty())
        return 0;
    std::list<CLineDataPage*> pages;
    KzoInterface::GetPageList(requests, pages);
    if (pages.empty())
        return 0;
    return m_pHistoryCallback->OnOpenZommPage(std::list<CKyvPage*>(pages.begin(), pages.end()));
}

std::wstring CHistoryGraphInterface::TimeSpanText(double chartX)
{
    // A chart unit is a nanosecond; the text counts in 100 ns.
    const double units = chartX / 100.0;
    if (!std::isfinite(units))
        return std::wstring();
    const double magnitude = std::min(std::round(std::fabs(units)), 9.0e18);
    auto rest = static_cast<ULONGLONG>(magnitude);
    constexpr ULONGLONG kPerMilli = 10000;
    constexpr ULONGLONG kPerSecond = 1000 * kPerMilli;
    constexpr ULONGLONG kPerMinute = 60 * kPerSecond;
    constexpr ULONGLONG kPerHour = 60 * kPerMinute;
    constexpr ULONGLONG kPerDay = 24 * kPerHour;
    std::wstring text = units < 0 && rest > 0 ? L"-" : L"";
    const struct {
        ULONGLONG per;
        const wchar_t* name;
    } parts[] = {{kPerDay, L" days "}, {kPerHour, L" hour "}, {kPerMinute, L" min "}, {kPerSecond, L" sec "}};
    for (const auto& part : parts) {
        const ULONGLONG count = rest / part.per;
        rest %= part.per;
        if (count > 0)
            text += std::to_wstring(count) + part.name;
    }
    std::wstring fraction = std::to_wstring(rest % kPerMilli);
    fraction.insert(0, 4 - fraction.size(), L'0');
    while (fraction.size() > 1 && fraction.back() == L'0')
        fraction.pop_back();
    text += std::to_wstring(rest / kPerMilli) + L"." + fraction + L" milli sec";
    return text;
}

void CHistoryGraphInterface::UpdateDisplay()
{
    if (QWidget* pWindow = GetWindow())
        pWindow->update();
}

void CHistoryGraphInterface::ValidateXAutoRange(double& min, double& max)
{
    SetGraphModified();
    if (const CHistoryGraph* pGraph = GetHistoryGraph()) {
        min = CHistoryGraph::TicksToChart(pGraph->GetDefaultStart());
        max = CHistoryGraph::TicksToChart(pGraph->GetDefaultEnd());
    }
}

void CHistoryGraphInterface::ValidateXRange(double& min, double& max)
{
    // Nothing lies before the start of the recording: the span is kept.
    if (min < 0.0) {
        max -= min;
        min = 0.0;
    }
}

void CHistoryGraphInterface::OnXRangeChanged(const double& min, const double& max)
{
    if (m_pView != nullptr)
        m_pView->OnXRangeChanged(min, max);
}

void CHistoryGraphInterface::OnYRangeChanged(const int& nPaneId, const double& min, const double& max)
{
    if (m_pView != nullptr)
        m_pView->OnYRangeChanged(nPaneId, min, max);
}

void CHistoryGraphInterface::OnPaneSelected(int nPaneId)
{
    if (m_pView != nullptr)
        m_pView->OnPaneSelected(nPaneId);
}

void CHistoryGraphInterface::ValidateYAutoRange(int /*nPaneId*/, double& min, double& max)
{
    if (min != max || !std::isfinite(min))
        return;
    const double half = min != 0.0 ? std::fabs(min) / 2.0 : 1.0;
    min -= half;
    max += half;
}

void CHistoryGraphInterface::ZoomSelectorRangeChange(const double& min, const double& max)
{
    if (m_pView != nullptr)
        m_pView->ZoomSelectorRangeChange(min, max);
}

void CHistoryGraphInterface::ZoomSelectorRangeChangeEnd(const double& min, const double& max)
{
    if (m_pView != nullptr)
        m_pView->ZoomSelectorRangeChangeEnd(min, max);
}

void CHistoryGraphInterface::OnHitTestCodeChange(NChart::HITTEST code)
{
    if (QWidget* pWindow = GetWindow())
        pWindow->setCursor(HitCursor(code));
}

int CHistoryGraphInterface::GenerateLabel(std::wstring& out, const NChart::CHART_AXIS_TYPE& type,
                                          const NChart::SRange& range, const std::wstring& label,
                                          const std::wstring& /*unit*/, int flag)
{
    if (type != NChart::CHART_AXIS_X)
        return 0;
    // The tick texts carry their units: the axis's label stands alone (an SI prefix made from the
    // chart's nanosecond units would read "Ms").
    m_strBuffer = flag == 0 ? TimeSpanText(range.min) : label;
    out = m_strBuffer;
    return 1;
}
