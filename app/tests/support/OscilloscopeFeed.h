#pragma once
// What the oscilloscope window's tests feed it with and read back: signals of known values as a
// chart item hands them over, a thread that feeds them, and the values a pane's curve holds.

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/OscilloscopeGraph.h"
#include "kurvix/engine/ChartAxis.h"
#include "kurvix/engine/ChartCurve.h"
#include "kurvix/engine/ChartPane.h"
#include "kurvix/engine/Kurvix.h"
#include "kzo/model/Signal.h"
#include "tracel/TracelGraph.h"

namespace app_test {

// A signal of the values, its first sample at start (in 10 ns), rate samples per second.
template <class T>
SSignalPtr MakeSignal(uint64_t start, const std::vector<T>& values, ESignalDataType type, float rate,
                      std::wstring label = L"Signal", std::wstring unit = L"V", float gain = 1.0f)
{
    auto signal = std::make_shared<tagSSignal>(start, static_cast<uint32_t>(values.size()), type, values.data(),
                                               gain, std::move(unit), std::move(label));
    signal->m_fSampleRate = rate;
    return signal;
}

inline SSignalPtr FloatSignal(uint64_t start, const std::vector<float>& values, float rate,
                              std::wstring label = L"Signal", std::wstring unit = L"V")
{
    return MakeSignal(start, values, SIGNAL_DATA_FLOAT, rate, std::move(label), std::move(unit));
}

// count values first, first + 1, ...
inline std::vector<float> Ramp(int first, int count)
{
    std::vector<float> values(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        values[static_cast<size_t>(i)] = static_cast<float>(first + i);
    return values;
}

// The signals, each with its channel, pushed from a thread of their own as a chart item's
// notification thread pushes them; returns once the thread is through.
inline void FeedFromThread(COscilloscopeGraph& graph, const std::vector<std::pair<SSignalPtr, int>>& feed)
{
    std::jthread feeder([&] {
        for (const auto& [signal, channel] : feed)
            graph.UpdateChannelData(signal, channel);
    });
}

// The Y values the pane's curve holds.
inline std::vector<double> CurveValues(const CTracel& tracel, int pane)
{
    using namespace NTracelChart;
    const CChartPane* p = tracel.GetGraph()->GetPaneAt(pane);
    const CChartYAxis* axis = p != nullptr ? p->GetYAxis(CHART_AXIS_Y) : nullptr;
    const CChartCurveGroup* group = axis != nullptr ? axis->GetGroupAt(0) : nullptr;
    const CChartCurve* curve = group != nullptr ? group->GetCurveAtEx(0) : nullptr;
    const auto* data = curve != nullptr ? dynamic_cast<const CTracelCurveData*>(curve->GetYData()) : nullptr;
    return data != nullptr ? data->GetValues() : std::vector<double>{};
}

inline std::vector<double> Expected(const std::vector<float>& values)
{
    return std::vector<double>(values.begin(), values.end());
}

}  // namespace app_test
