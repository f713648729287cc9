/*
 * Plugs Tracel's value storage and host callbacks into the chart engine. The graph's class factory
 * hands out the curve data defined here, so the engine reads values straight from a vector through
 * GetData. The graph also installs an adapter as the engine's interface; it turns pane IDs into
 * indexes and passes calls on while a host is set. Code that changes the vector must also call
 * SetSize to keep the engine's count in step.
 */
#include "tracel/TracelGraph.h"

#include "kurvix/engine/ChartPane.h"
#include "tracel/Tracel.h"

#include <cwchar>

namespace NTracelChart {

// ---- CTracelCurveData ----

const wchar_t* const CTracelCurveData::s_className = L"CTracelCurveData";

int CTracelCurveData::GetData(double*& data, int start, int count, int block)
{
    const auto* curve = dynamic_cast<const CChartCurve*>(GetParent());
    // Without a parent curve, or with a block size below 1, a block is one value long.
    const size_t blockSize = size_t(curve ? std::max(1, curve->GetBlockSize()) : 1);
    if (start < 0 || count < 0 || block < 0)
        return 0;
    const size_t base = size_t(block) * blockSize;
    // With blocks of 100 values, block 2, start 10 and count 50 need 260 stored values. An empty
    // array fails even for count 0.
    if (base + size_t(start) + size_t(count) > m_values.size() || m_values.empty())
        return 0;
    data = m_values.data() + base;
    return 1;
}

int CTracelCurveData::ReleaseData(int /*block*/)
{
    return 1;   // the values stay where they are
}

void CTracelCurveData::Clear()
{
    m_values.clear();
    SetSize(0);
}

void CTracelCurveData::Truncate(int size)
{
    // A size at or past the end changes nothing, so this cannot lengthen the array.
    if (size >= 0 && size_t(size) < m_values.size()) {
        m_values.resize(size_t(size));
        SetSize(size);
    }
}

bool CTracelCurveData::Reserve(int n)
{
    if (n < 0)
        return false;
    try {
        m_values.reserve(size_t(n));
    } catch (const std::exception&) {
        return false;
    }
    // Set last, so a failed reservation keeps the old hint.
    m_nSizeHint = n;
    return true;
}

// ---- CTracelHostAdapter ----

int CTracelHostAdapter::PaneIndex(int paneId) const
{
    for (int i = 0; i < m_graph.GetPaneCount(); ++i)
        if (m_graph.GetPaneAt(i)->GetPaneID() == paneId)
            return i;
    // The host is still called for an ID that no pane has, with index -1.
    return -1;
}

void CTracelHostAdapter::UpdateDisplay()
{
    if (m_pHost)
        m_pHost->UpdateDisplay();
}

void CTracelHostAdapter::ValidateXAutoRange(double& min, double& max)
{
    if (m_pHost)
        m_pHost->ValidateXAutoRange(min, max);
}

void CTracelHostAdapter::ValidateYAutoRange(int paneId, double& min, double& max)
{
    if (m_pHost)
        m_pHost->ValidateYAutoRange(PaneIndex(paneId), min, max);
}

void CTracelHostAdapter::OnPaneSelected(int paneId)
{
    if (m_pHost)
        m_pHost->OnPaneSelected(PaneIndex(paneId));
}

void CTracelHostAdapter::OnError(int code)
{
    if (m_pHost)
        m_pHost->OnError(code);
}

void CTracelHostAdapter::OnPaneRightClick(int paneId, POINT pt)
{
    if (m_pHost)
        m_pHost->OnPaneRightClick(PaneIndex(paneId), pt);
}

// ---- CTracelGraph ----

CTracelGraph::CTracelGraph() : m_adapter(*this)
{
    SetInterface(&m_adapter);
}

CTracelGraph::~CTracelGraph()
{
    // The adapter is a member and is destroyed before the base class destructor runs, so it is
    // detached first.
    SetInterface(nullptr);
}

CHART_CLASSBASE_NAMESPACE::CClassRef* CTracelGraph::CreateClassObject(const wchar_t* name,
                                                                      CHART_CLASSBASE_NAMESPACE::CClassRef* parent)
{
    if (!name)
        return nullptr;
    // The request carries the engine's class name; the answer is the derived class.
    if (std::wcscmp(name, CChartCurveData::s_className) == 0)
        return new CTracelCurveData;
    for (const wchar_t* absent : {L"CChartXZoomTool", L"CChartXPanTool", L"CZoomSelectorTool"})
        if (std::wcscmp(name, absent) == 0)
            return nullptr;
    return CKurvix::CreateClassObject(name, parent);
}

}  // namespace NTracelChart
