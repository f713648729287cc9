/*
 * Builds an external hardware item, moves its values, range and visibility away from the defaults
 * of its kind, and has an item profile derive a locked kind from it. The checks cover the new
 * kind's registration under a fresh GUID, the values carried over as defaults and the read-only
 * flags. The source kind must keep its own defaults. The item has to be created and changed before
 * locking, since the copy is taken from its state at that moment.
 */
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemProfile.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/VtUtil.h"
#include "kzo/tests/support/DescriptorBuilder.h"

#include <gtest/gtest.h>

TEST(LockedHWItemInfo, TakesTheItemsCurrentValuesAsDefaultsUnderANewGuid)
{
    DescriptorBuilder builder(kItemExternalRealHW, L"External");
    builder.GeneralProperties()
        .Param(100, L"Voltage", KYV_R8, 1, 1.0)
        .Range(-10.0, 10.0)
        .Param(101, L"Channel", KYV_I4, 1, int32_t{0})
        .Param(200, L"Drive", KYV_COMPOSITE, 1)
        .SubParam(200, L"Value", KYV_R8, 1, 0.0);
    auto info = builder.Build();
    CKzoItem item(1, info.get());
    item.Create(-1, nullptr);
    // Each value set here differs from the kind's default, so a plain copy of the kind would fail
    // below: the voltage default 1.0 becomes 4.5 and its range of -10 to 10 becomes -5 to 5.
    item.SetDoublePropertyValue(100, 4.5, nullptr);
    item.SetMinMaxValue(100, KYVVARIANT(-5.0), KYVVARIANT(5.0), nullptr);
    item.SetIntPropertyValue(101, 3, nullptr);
    // The first 200 is the sub-parameter and the last one the composite that holds it.
    item.SetDoublePropertyValue(200, 2.25, nullptr, false, 200);
    item.SetPropertyVisibleFlag(101, false, nullptr);

    CItemProfile profile;
    CKzoItemInfo* pLocked = profile.CreateLockedExternalHWItemInfo(&item);
    ASSERT_NE(pLocked, nullptr);
    EXPECT_NE(pLocked, info.get());
    EXPECT_TRUE(pLocked->HasUserDefinedHWItemGUID());
    EXPECT_TRUE(CVtUtil::IsValidGUID(pLocked->GetUserDefinedHWItemGUID()));
    const std::wstring strGuid = CVtUtil::GetStringFromGUID(pLocked->GetUserDefinedHWItemGUID());
    EXPECT_EQ(profile.GetUserDefinedHWItemInfo(strGuid), pLocked);
    EXPECT_EQ(pLocked->m_pItemProfile, &profile);
    EXPECT_EQ(pLocked->m_nUseCount, 0);

    const CKzoParamInfo* pVoltage = pLocked->GetParamInfo(100);
    ASSERT_NE(pVoltage, nullptr);
    EXPECT_DOUBLE_EQ(pVoltage->m_vtDefaultValue.dblVal, 4.5);
    EXPECT_DOUBLE_EQ(pVoltage->m_vtMinValue.dblVal, -5.0);
    EXPECT_DOUBLE_EQ(pVoltage->m_vtMaxValue.dblVal, 5.0);
    EXPECT_TRUE(pVoltage->m_bReadOnly);
    EXPECT_EQ(pLocked->GetParamInfo(101)->m_vtDefaultValue.lVal, 3);
    EXPECT_EQ(pLocked->GetParamInfo(101)->m_bVisible, 0);
    EXPECT_DOUBLE_EQ(pLocked->GetParamInfo(200)->m_pSubParamInfos->at(200)->m_vtDefaultValue.dblVal, 2.25);
    EXPECT_FALSE(pLocked->GetParamInfo(1)->m_bReadOnly);   // the general properties stay editable

    // The item's own kind is untouched.
    EXPECT_DOUBLE_EQ(info->GetParamInfo(100)->m_vtDefaultValue.dblVal, 1.0);
    EXPECT_FALSE(info->GetParamInfo(100)->m_bReadOnly);

    // Locking the same item again must yield another GUID, so both locked kinds can be told apart
    // in one profile.
    CKzoItemInfo* pSecond = profile.CreateLockedExternalHWItemInfo(&item);
    EXPECT_FALSE(CVtUtil::IsEqualGUID(pSecond->GetUserDefinedHWItemGUID(), pLocked->GetUserDefinedHWItemGUID()));
    EXPECT_EQ(profile.CreateLockedExternalHWItemInfo(nullptr), nullptr);
}
