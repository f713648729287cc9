#pragma once
// The controller's sweep context (kItemSweepContext1, kItemSweepContext2, kItemSweepContext3,
// kItemSweepContext4): one sweep that drives up to five outputs at once. Each output is a channel
// with its own amplitude (200 + 10 i) whose unit and limits follow the driven pin; a channel may
// derive 201 + 10 i = |amplitude / 102|.

#include <cstdint>
#include <string>

#include "kzo/blocks/HWPrimitive.h"

class CSweepContext : public CHWPrimitive {
public:
    CSweepContext() = default;
    CSweepContext(int32_t nID, CKzoItemInfo* pInfo) : CHWPrimitive(nID, pInfo) {}
    CSweepContext(const CSweepContext& other) = default;
    CSweepContext& operator=(const CSweepContext& other) = default;
    ~CSweepContext() override;

    using CHWPrimitive::ReadParameter;
    int ReadParameter(CIHLFile& file, CKzoParam& param, int32_t nCompositeID) override;
    void OnOutputConect(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void OnOutputRemoval(CKzoPin* pOwnPin, CKzoItem* pItem, CKzoPin* pPin) override;
    void OnPinPropertyChange(const std::wstring& strName, const KYVVARIANT& value, CKzoItem* pItem, CKzoPin* pPin,
                             CKzoPin* pFromPin) override;
    bool IsCompilingRequired(int32_t nID, const CKzoParam& param, int32_t nCompositeID) override;
    // Refreshes what the amplitudes drive; the sweep's own value is not read back.
    void UpdateParamValueFromHW(CKzoParam& param) override;
    // The model item's handling, the derived values, then the controller when marked modified.
    bool OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                       SSenderInfo* pSender) override;

private:
    // 0 ... 4 for outputs 466 ... 474; any other pin counts as channel 0.
    static int32_t GetIndexFromPinType(EKzoPinType eType);
    void SetUnitsAndLabels(CKzoItem* pItem, CKzoPin* pPin, CKzoPin* pOwnPin, bool bConnected);
    void SetGainsAndMinMax(CKzoItem* pItem, CKzoPin* pPin, CKzoPin* pOwnPin, bool bConnected);
    void UpdateDerivedValues();
};
