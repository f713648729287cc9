#pragma once
// The time spectroscopy settings item (kItemTimeSpecSettings): a time series of up to ten output
// levels over a duration, sampled at 20 kHz. Executed, it publishes its settings for the
// spectroscopy page converter.

#include <cstdint>

#include "kzo/items/ExternalVirtualHW.h"

struct STimeSpecSettings;

class CTimeSpecSettingsItem : public CExternalVirtualHW {
public:
    CTimeSpecSettingsItem() = default;
    CTimeSpecSettingsItem(int32_t nID, CKzoItemInfo* pInfo) : CExternalVirtualHW(nID, pInfo) {}
    CTimeSpecSettingsItem(const CTimeSpecSettingsItem& other) = default;
    CTimeSpecSettingsItem& operator=(const CTimeSpecSettingsItem& other) = default;
    ~CTimeSpecSettingsItem() override;

    bool IsSpecSettingsItem() override { return true; }
    bool OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                       SSenderInfo* pSender) override;
    // Every code publishes a new settings signal on the output 362.
    void Execute(CKzoPin* pPin, int nValue, void* pData) override;
    void GetTimeSpecSettings(STimeSpecSettings& settings);

protected:
    void ValidateProperty(int32_t nID, const CKzoParam& param, bool bNotify);
    void ValidatePointsPerSpectrum(bool bNotify);
    void UpdateUnit();

private:
    void SetDerivedNumber(int32_t nID, double dValue, bool bNotify);
};
