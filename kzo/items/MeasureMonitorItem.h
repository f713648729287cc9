#pragma once
// The monitor view of a measure item (kItemMeasureMonitor): a slow, averaged value of the measured
// channel. Each block of the channel adds its mean; at most every 100 ms the window gets the mean
// of the block means collected since the last value it was sent (1070).

#include <cstdint>

#include "kzo/items/MeasureRecieveItem.h"
#include "kzo/model/ItemKinds.h"

// The monitor view's value: value = the own pin's id, data = a float, the mean of the block means.
inline constexpr int KZO_NOTIFY_MEASURE_MONITOR_VALUE = 1070;

class CMeasureMonitorItem : public CMeasureRecieveItem {
public:
    static constexpr EKzoItemType ITEM_TYPE = kItemMeasureMonitor;
    static constexpr EKzoPinType MONITOR_INPUT_PIN = kPinMeasureMonitorMonitorIn;

    CMeasureMonitorItem() = default;
    CMeasureMonitorItem(int32_t nID, CKzoItemInfo* pInfo) : CMeasureRecieveItem(nID, pInfo) {}
    CMeasureMonitorItem(const CMeasureMonitorItem& other) = default;
    CMeasureMonitorItem& operator=(const CMeasureMonitorItem& other) = default;
    ~CMeasureMonitorItem() override;

    // A block lets the value through once it lies 101 whole milliseconds or more from the last
    // value sent.
    bool CheckTimeElapsed(CKzoPin* pPin, uint64_t& ullLastTime) override;
    // A run starts without the blocks of the last one.
    void RuntimeInit() override;
    // The own pin takes the channel's block; a block without samples adds nothing.
    void ReceiveMeasureData(CKzoPin* pSourcePin, CKzoPin* pOwnPin, int nCode, void* pData) override;

private:
    float m_fSum = 0.0f;    // the block means since the last value sent, physical units
    int32_t m_nBlocks = 0;  // how many blocks m_fSum holds
};
