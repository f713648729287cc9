#pragma once
// The bias item (kItemBias): the operator's handle on the tip-sample bias. Its one output is wired to
// the output channel that makes the bias; it keeps the bias inside the channel's range and
// outside a band around zero, writes new values into the channel and to the controller, and
// takes its units from the channel.

#include <cstdint>
#include <string>

#include "kzo/items/VirtualHWItem.h"

class CBiasItem : public CVirtualHWItem {
public:
    CBiasItem() = default;
    CBiasItem(int32_t nID, CKzoItemInfo* pInfo) : CVirtualHWItem(nID, pInfo) {}
    CBiasItem(const CBiasItem& other) = default;
    CBiasItem& operator=(const CBiasItem& other) = default;
    ~CBiasItem() override;

    bool ScriptGeneratable() override;
    // The outside-program flag (108) is not recorded in the history.
    bool RecordHistoryOnParamChange(const CKzoParam& param, bool bFlag) override;
    int ReadParameter(CIHLFile& file, CKzoParam& param, int32_t nCompositeID) override;
    using CVirtualHWItem::ReadParameter;
    void SetPinsUnit() override;
    void OnOutputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void OnOutputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void OnPinPropertyChange(const std::wstring& strName, const KYVVARIANT& value, CKzoItem* pItem, CKzoPin* pPin,
                             CKzoPin* pFromPin) override;
    void UpdateParamValueFromHW(CKzoParam& param) override;
    bool OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                       SSenderInfo* pSender) override;

    // Limits the bias to M..|range| when it is not negative, to -|range|..-M when it is, and the
    // minimum magnitude M to its lower limit..|range|.
    void SetBiasVoltageRange(double dRange);

private:
    // Writes the bias into the control parameter of the channel behind each output and to the
    // controller.
    void SetValueToConnectedItem(const CKzoParam& param);
    // The bias and minimum take the channel's unit, the rate that unit per second.
    void SetBiasUnits(const std::wstring& strUnit);
};
