#include "kzo/items/MeasureMonitorItem.h"

#include <cstring>
#include <optional>
#include <type_traits>

#include "kzo/items/Signal.h"
#include "kzo/model/KzoPin.h"

namespace {

constexpr uint64_t kMeasureMonitorThrottleMs = 100;

// The raw sum of a block's samples: integers summed in 64 bits, floats in double.
template <typename T>
double MeasureMonitorRawSum(const uint8_t* pBuffer, uint32_t nCount)
{
    using Accumulator = std::conditional_t<std::is_floating_point_v<T>, double, int64_t>;
    Accumulator sum = 0;
    for (uint32_t i = 0; i < nCount; ++i) {
        T sample;
        std::memcpy(&sample, pBuffer + static_cast<size_t>(i) * sizeof(T), sizeof(T));
        sum += static_cast<Accumulator>(sample);
    }
    return static_cast<double>(sum);
}

// gain x the sum of the samples / their count; none for a block without samples. Each sample
// type is read as what it is, so a block of bytes is never read as 32-bit integers.
std::optional<double> MeasureMonitorBlockMean(const tagSSignal& signal)
{
    const tagSSignalData& data = signal.m_Data;
    const uint8_t* pBuffer = data.GetBuffer();
    if (pBuffer == nullptr || data.m_nCount == 0)
        return std::nullopt;
    double dSum = 0.0;
    switch (data.m_eType) {
    case SIGNAL_DATA_INT32:
        dSum = MeasureMonitorRawSum<int32_t>(pBuffer, data.m_nCount);
        break;
    case SIGNAL_DATA_FLOAT:
        dSum = MeasureMonitorRawSum<float>(pBuffer, data.m_nCount);
        break;
    case SIGNAL_DATA_INT16:
        dSum = MeasureMonitorRawSum<int16_t>(pBuffer, data.m_nCount);
        break;
    case SIGNAL_DATA_UINT8:
        dSum = MeasureMonitorRawSum<uint8_t>(pBuffer, data.m_nCount);
        break;
    default:
        return std::nullopt;   // text or a custom record: nothing to average
    }
    return static_cast<double>(data.m_fGain) * dSum / static_cast<double>(data.m_nCount);
}

}  // namespace

CMeasureMonitorItem::~CMeasureMonitorItem() = default;

bool CMeasureMonitorItem::CheckTimeElapsed(CKzoPin* pPin, uint64_t& ullLastTime)
{
    return CheckTimeElapsedAfter(pPin, ullLastTime, kMeasureMonitorThrottleMs);
}

void CMeasureMonitorItem::RuntimeInit()
{
    CMeasureRecieveItem::RuntimeInit();
    m_fSum = 0.0f;
    m_nBlocks = 0;
}

void CMeasureMonitorItem::ReceiveMeasureData(CKzoPin* pSourcePin, CKzoPin* pOwnPin, int, void*)
{
    if (pSourcePin == nullptr || pOwnPin == nullptr)
        return;
    const SSignalPtr pSignal = pSourcePin->GetData();
    if (!pSignal)
        return;
    pOwnPin->SetData(pSignal);
    const std::optional<double> mean = MeasureMonitorBlockMean(*pSignal);
    if (!mean)
        return;   // an empty block would put NaN into the sum
    m_fSum += static_cast<float>(*mean);
    ++m_nBlocks;
    if (!CheckTimeElapsed(pOwnPin, m_ullDisplayTime))
        return;
    m_fSum /= static_cast<float>(m_nBlocks);
    SendDisplayNotify(KZO_NOTIFY_MEASURE_MONITOR_VALUE, pOwnPin->GetId(), &m_fSum, nullptr);
    m_fSum = 0.0f;
    m_nBlocks = 0;
}
