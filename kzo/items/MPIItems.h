#pragma once
// The multi-pass imaging items: each line is scanned again with a Z offset (kItemMPIZ) or another
// bias (kItemMPIBias). They hold the number of passes (101) and one value per pass (sub-parameter 100
// of 400 to 403) and give them to the multi-image page converter as a record.

#include <cstdint>

#include "kzo/items/ExternalVirtualHW.h"

struct tagMPISettings;

// Display notification asking the application to refresh its multi-pass menu; value = the id.
inline constexpr int KZO_NOTIFY_MPI_MENU = 1057;

class CMPIItemBase : public CExternalVirtualHW {
public:
    CMPIItemBase() = default;
    CMPIItemBase(int32_t nID, CKzoItemInfo* pInfo) : CExternalVirtualHW(nID, pInfo) {}
    CMPIItemBase(const CMPIItemBase& other) = default;
    CMPIItemBase& operator=(const CMPIItemBase& other) = default;
    ~CMPIItemBase() override;

    // Mode, pass count (0 to 4), the values of those passes and the unit of the last value read.
    virtual void GetMPIScanSettings(tagMPISettings& settings) = 0;
    // Enables the pass controls for the stored number of passes.
    virtual void UpdateRetraceValueCompCtrls() = 0;

    bool OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                       SSenderInfo* pSender) override;

protected:
    // The number of passes as the controls and the record take it: 0 to 4 whatever a file held.
    static int32_t ClampedPassCount(int32_t nPasses);
    int32_t StoredPassCount();
    void FillMPIScanSettings(int32_t nMode, tagMPISettings& settings);
    // Enables or disables the value (sub-parameter 100) of the pass composite 400 + pass.
    void SetPassControl(int32_t nPass, bool bEnabled);
    void UpdateMPIMenu(int32_t nID);
    // The Z item refreshes its menu for 100 only with a hardware update as well.
    virtual bool MenuFollowsOnlyHardwareUpdates() const { return false; }
};

// Multi-pass Z: the first pass keeps the height, the others add their offset.
class CMPIZItem : public CMPIItemBase {
public:
    using CMPIItemBase::CMPIItemBase;
    CMPIZItem(const CMPIZItem& other) = default;
    CMPIZItem& operator=(const CMPIZItem& other) = default;
    ~CMPIZItem() override;

    void GetMPIScanSettings(tagMPISettings& settings) override;
    void UpdateRetraceValueCompCtrls() override;
    void UpdateRetraceHeightCompCtrls(int32_t nPasses);

protected:
    bool MenuFollowsOnlyHardwareUpdates() const override { return true; }
};

// Multi-pass bias: every pass has its own bias.
class CMPIBiasItem : public CMPIItemBase {
public:
    using CMPIItemBase::CMPIItemBase;
    CMPIBiasItem(const CMPIBiasItem& other) = default;
    CMPIBiasItem& operator=(const CMPIBiasItem& other) = default;
    ~CMPIBiasItem() override;

    void GetMPIScanSettings(tagMPISettings& settings) override;
    void UpdateRetraceValueCompCtrls() override;
    void UpdateRetraceVoltageCompCtrls(int32_t nPasses);
};
