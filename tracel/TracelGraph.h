#pragma once
// Tracel's graph: the chart engine's graph with the curve values kept inside the control and the
// six callbacks of ITracelInterface in place of the engine's host interface.

#include "kurvix/engine/ChartCurve.h"
#include "kurvix/engine/Kurvix.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

struct ITracelInterface;

namespace NTracelChart {

// A curve's values, stored here rather than asked of a host.
class CTracelCurveData : public CChartCurveData {
    KURVIX_CHART_CLASS(CChartCurveData)
public:
    int GetData(double*& data, int start, int count, int block) override;
    int ReleaseData(int block) override;

    // Appends n values stored as offset + gain * value; false (nothing changed) when they do not
    // fit into memory or into the engine's int count.
    template <typename T>
    bool Append(const T* values, int n, double gain, double offset);
    void Clear();
    // Drops the values from the index on (after a failed pair of appends).
    void Truncate(int size);
    // Reserves room for n values and records n as the size hint.
    bool Reserve(int n);
    int GetSizeHint() const { return m_nSizeHint; }
    const std::vector<double>& GetValues() const { return m_values; }

private:
    std::vector<double> m_values;
    int m_nSizeHint = 0;
};

// Forwards the engine's callbacks that a Tracel host hears, with panes given by index; asks the
// host for no data and no labels.
class CTracelHostAdapter : public IChartInterface {
public:
    explicit CTracelHostAdapter(const CKurvix& graph) : m_graph(graph) {}
    void SetHost(ITracelInterface* host) { m_pHost = host; }
    ITracelInterface* GetHost() const { return m_pHost; }

    void UpdateDisplay() override;
    void ValidateXAutoRange(double& min, double& max) override;
    void ValidateYAutoRange(int paneId, double& min, double& max) override;
    void OnPaneSelected(int paneId) override;
    void OnError(int code) override;
    void OnPaneRightClick(int paneId, POINT pt) override;

private:
    int PaneIndex(int paneId) const;

    const CKurvix& m_graph;
    ITracelInterface* m_pHost = nullptr;
};

class CTracelGraph : public CKurvix {
public:
    CTracelGraph();
    ~CTracelGraph() override;
    // Curve data of its own kind; no X-only zoom or pan and no zoom selector.
    CHART_CLASSBASE_NAMESPACE::CClassRef* CreateClassObject(const wchar_t* name,
                                                            CHART_CLASSBASE_NAMESPACE::CClassRef* parent) override;
    void SetTracelInterface(ITracelInterface* host) { m_adapter.SetHost(host); }

private:
    CTracelHostAdapter m_adapter;
};

template <typename T>
bool CTracelCurveData::Append(const T* values, int n, double gain, double offset)
{
    if (n <= 0)
        return true;
    if (!values || size_t(n) > size_t(INT32_MAX) - m_values.size())
        return false;
    try {
        m_values.reserve(m_values.size() + size_t(n) > m_values.capacity()
                             ? std::max(m_values.size() + size_t(n), 2 * m_values.capacity())
                             : m_values.capacity());
    } catch (const std::exception&) {
        return false;
    }
    for (int i = 0; i < n; ++i)
        m_values.push_back(offset + gain * double(values[i]));
    SetSize(int(m_values.size()));
    return true;
}

}  // namespace NTracelChart
