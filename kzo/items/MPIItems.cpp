/*
 * Keeps the pass controls, the application's menu and the hardware in step with the multi-pass
 * properties, and copies those properties into a tagMPISettings record. Changes enter through
 * OnSetProperty: the base class has to accept the value first, then a hardware update, a menu
 * refresh or a control refresh follows, depending on the key and the sender. The Z and bias items
 * share this path and differ in mode, in the control of the first pass and in when the menu
 * follows.
 */
#include "kzo/items/MPIItems.h"

#include <algorithm>

#include "kzo/items/SettingsRecords.h"

namespace {

constexpr int32_t kMPIMenuSetting = 100;
constexpr int32_t kMPIPassCount = 101;
constexpr int32_t kMPIFirstPass = 400;
constexpr int32_t kMPIMaxPasses = 4;
constexpr int32_t kMPIPassValue = 100;   // inside each pass composite
constexpr int32_t kMPIModeZ = 1;
constexpr int32_t kMPIModeBias = 2;

}  // namespace

CMPIItemBase::~CMPIItemBase() = default;

int32_t CMPIItemBase::ClampedPassCount(int32_t nPasses)
{
    // A stored 7 becomes 4 and -2 becomes 0, so the loops over passes stay within composites 400
    // to 403.
    return std::clamp(nPasses, int32_t{0}, kMPIMaxPasses);
}

int32_t CMPIItemBase::StoredPassCount()
{
    return GetPropertyValue<int32_t>(kMPIPassCount).value_or(0);
}

void CMPIItemBase::FillMPIScanSettings(int32_t nMode, tagMPISettings& settings)
{
    settings.m_nMode = nMode;
    CKzoParam param;
    const bool bHaveCount = GetProperty(kMPIPassCount, param);
    const int32_t nPasses = ClampedPassCount(bHaveCount ? param.m_vtValue.GetValue<int32_t>() : 0);
    settings.m_nPassCount = nPasses;
    // The unit starts as that of the pass count and is replaced by each pass that can be read.
    // With 3 passes and 402 unreadable it comes from 401, and m_dPassValues[2] keeps what the
    // caller's record held.
    std::wstring strUnit = bHaveCount ? param.m_strUnit : std::wstring();
    for (int32_t i = 0; i < nPasses; ++i) {
        CKzoParam value;
        if (!GetProperty(kMPIPassValue, value, kMPIFirstPass + i))
            continue;
        settings.m_dPassValues[static_cast<size_t>(i)] = value.m_vtValue.GetValue<double>();
        strUnit = value.m_strUnit;
    }
    settings.m_strUnit = strUnit;
}

void CMPIItemBase::SetPassControl(int32_t nPass, bool bEnabled)
{
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    UpdateParamControlState(kMPIPassValue, bEnabled, &sender, kMPIFirstPass + nPass);
}

void CMPIItemBase::UpdateMPIMenu(int32_t nID)
{
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    SendDisplayNotify(KZO_NOTIFY_MPI_MENU, nID, nullptr, &sender);
}

bool CMPIItemBase::OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                                 SSenderInfo* pSender)
{
    if (!CExternalVirtualHW::OnSetProperty(nID, nCompositeID, param, args, pSender))
        return false;
    const bool bSender = pSender != nullptr;
    // A value that came from the controller does not trigger a hardware update in return, and
    // neither does a change without a sender.
    if (args.bMarkModified && bSender && pSender->nSender != KZO_SENDER_CONTROLLER)
        UpdateHWProperty(nID);
    // The composite id takes precedence because 100 is used twice: alone it is the menu setting,
    // inside 401 it is a pass value. The key 401 then matches neither case below, so editing a
    // pass refreshes no menu.
    const int32_t nKey = nCompositeID != -1 ? nCompositeID : nID;
    const bool bOutsideChange =
        bSender && pSender->nSender != KZO_SENDER_BUILD && pSender->nSender != KZO_SENDER_CONTROLLER;
    if (nKey == kMPIMenuSetting && bOutsideChange && (!MenuFollowsOnlyHardwareUpdates() || args.bMarkModified))
        UpdateMPIMenu(kMPIMenuSetting);
    else if (nKey == kMPIPassCount && bOutsideChange)
        UpdateRetraceValueCompCtrls();
    return true;
}

CMPIZItem::~CMPIZItem() = default;

void CMPIZItem::GetMPIScanSettings(tagMPISettings& settings)
{
    FillMPIScanSettings(kMPIModeZ, settings);
}

void CMPIZItem::UpdateRetraceValueCompCtrls()
{
    UpdateRetraceHeightCompCtrls(StoredPassCount());
}

void CMPIZItem::UpdateRetraceHeightCompCtrls(int32_t nPasses)
{
    // A count from a file may lie outside 0 to 4; only the four pass composites exist.
    const int32_t n = ClampedPassCount(nPasses);
    // With a count of 3 this disables 403; below, 400 is disabled and 401 and 402 are enabled. A
    // count of 0 or 1 leaves all four disabled.
    for (int32_t i = n; i < kMPIMaxPasses; ++i)
        SetPassControl(i, false);
    // The first pass keeps the height: it has no offset to edit.
    SetPassControl(0, false);
    for (int32_t i = 1; i < n; ++i)
        SetPassControl(i, true);
    UpdateMPIMenu(kMPIPassCount);
}

CMPIBiasItem::~CMPIBiasItem() = default;

void CMPIBiasItem::GetMPIScanSettings(tagMPISettings& settings)
{
    FillMPIScanSettings(kMPIModeBias, settings);
}

void CMPIBiasItem::UpdateRetraceValueCompCtrls()
{
    UpdateRetraceVoltageCompCtrls(StoredPassCount());
}

void CMPIBiasItem::UpdateRetraceVoltageCompCtrls(int32_t nPasses)
{
    const int32_t n = ClampedPassCount(nPasses);
    for (int32_t i = n; i < kMPIMaxPasses; ++i)
        SetPassControl(i, false);
    // The first pass is enabled here as well, unlike in the Z item: a count of 3 enables 400 to
    // 402.
    for (int32_t i = 0; i < n; ++i)
        SetPassControl(i, true);
    UpdateMPIMenu(kMPIPassCount);
}
