#pragma once
// The measure item (item type 8933): takes the channels a scan or spectroscopy records. Its
// measure type says which companions it needs: 1 to 3 a scan-area window on input 423, 2 and 3
// also a spectroscopy settings item on input 425.

#include <cstdint>
#include <string>

#include "kzo/items/VirtualHWItem.h"

class CScanAreaWindowItem;

class CMeasureItem : public CVirtualHWItem {
public:
    static constexpr int32_t MEASURE_TYPE_PARAM_ID = 100;
    static constexpr int32_t CHANNEL_PREFIX_PARAM_ID = 101;
    static constexpr EKzoPinType CHANNEL_INPUT_PIN = 419;
    static constexpr EKzoPinType SAW_INPUT_PIN = 423;
    static constexpr EKzoPinType SPEC_SETTINGS_INPUT_PIN = 425;

    CMeasureItem() = default;
    CMeasureItem(int32_t nID, CKzoItemInfo* pInfo) : CVirtualHWItem(nID, pInfo) {}
    CMeasureItem(const CMeasureItem& other) = default;
    CMeasureItem& operator=(const CMeasureItem& other) = default;
    ~CMeasureItem() override;

    // The integer value of parameter 100; 0 without it.
    int32_t GetMeasureType();
    // The scan-area window wired to input 423, or null.
    CScanAreaWindowItem* GetConnectedSAW();
    // The item wired to input 425, or null.
    CKzoItem* GetConnectedSpecSettingsItem();

    // The bytes this item will need in the controller for a procedure of that type.
    virtual uint64_t GetMemoryRequired(const std::wstring& strProcedureType, CKzoItem* pScanAreaWindow,
                                       CKzoItem* pSettings);
    // The number of samples per memory-scope record, for an item fed by the memory scope.
    virtual void PropagateMemscopeSampleCount(int32_t nCount);
    // An embedded page converter hands every event it propagates here first (source pin, code,
    // data), before the items wired to its pin see it.
    virtual void TransferData(CKzoPin* pSourcePin, int nValue, void* pData);
    // With parameter 101 set: the first three characters of the item's name, ": " and the label
    // of the pin feeding input 419 (the name stays without one); otherwise the item's name.
    void GetChannelName(std::wstring& strName);

private:
    CKzoItem* GetItemOnInput(EKzoPinType eType) const;
};
