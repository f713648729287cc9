/*
 * Checks the values a new parameter descriptor starts with and the deep copy that Clone makes of a
 * composite one. The second test builds a composite with two sub-descriptors of different classes,
 * clones it, and then uses addresses, reference counts and a change to the clone to show that
 * nothing is shared.
 */
#include "kzo/model/KzoParamInfo.h"

#include <gtest/gtest.h>

TEST(KzoParamInfo, DefaultsAreThoseOfAMissingAttribute)
{
    CKzoItemParamInfo info;
    EXPECT_EQ(info.m_nParameterType, -1);
    EXPECT_EQ(info.m_nDecimalPoint, 3);
    EXPECT_EQ(info.m_bVisible, 1);
    EXPECT_EQ(info.m_bActivate, 1);
    EXPECT_EQ(info.m_bReadOnly, 0);
    EXPECT_EQ(info.m_nDataType, 0);
    EXPECT_EQ(info.m_nDefParamID, -1);
    EXPECT_EQ(info.m_bReferenceAble, 0);
    EXPECT_EQ(info.m_bCanReference, 0);
    EXPECT_EQ(info.m_bFromSharedList, 0);
    EXPECT_EQ(info.m_pSubParamInfos, nullptr);
    EXPECT_EQ(info.GetRefCount(), 0);
}

TEST(KzoParamInfo, DeepCloneOfACompositeHoldsDistinctSubDescriptorsAndNoReference)
{
    CClassRefPtr<CKzoParamInfo> composite(new CKzoItemParamInfo);
    composite->m_nID = 150;
    composite->m_strName = L"Z Set Point";
    composite->m_nDataType = KYV_COMPOSITE;
    composite->m_nDefParamID = 12569;
    composite->m_lstUsedParamLists = {L"LmqControl"};
    composite->m_pSubParamInfos = std::make_unique<CKzoParamInfoMap>();
    auto* value = new CKzoItemParamInfo;
    value->m_nID = 200;
    value->m_vtDefaultValue = KYVVARIANT(L"1 nA");
    // The map's pointer holds the only reference; value itself stays a bare pointer for the
    // comparisons below and is valid only while composite keeps its map.
    composite->m_pSubParamInfos->emplace(200, CClassRefPtr<CKzoParamInfo>(value));
    auto* rate = new CKzoPinParamInfo;
    rate->m_nID = 201;
    composite->m_pSubParamInfos->emplace(201, CClassRefPtr<CKzoParamInfo>(rate));

    CClassRefPtr<CKzoParamInfo> clone;
    {
        CKzoParamInfo* raw = composite->Clone();
        // Clone returns an object that nobody holds yet. The caller has to put it in a counted
        // pointer, as the next line does, or it is never released.
        EXPECT_EQ(raw->GetRefCount(), 0);
        clone.reset(raw);
    }
    ASSERT_NE(clone.get(), composite.get());
    EXPECT_NE(dynamic_cast<CKzoItemParamInfo*>(clone.get()), nullptr);
    EXPECT_EQ(clone->m_strName, L"Z Set Point");
    EXPECT_EQ(clone->m_nDefParamID, 12569);
    EXPECT_EQ(clone->m_lstUsedParamLists, composite->m_lstUsedParamLists);
    ASSERT_NE(clone->m_pSubParamInfos, nullptr);
    ASSERT_EQ(clone->m_pSubParamInfos->size(), 2u);

    CKzoParamInfo* clonedValue = clone->m_pSubParamInfos->at(200).get();
    CKzoParamInfo* clonedRate = clone->m_pSubParamInfos->at(201).get();
    EXPECT_NE(clonedValue, value);
    EXPECT_NE(clonedRate, rate);
    EXPECT_NE(dynamic_cast<CKzoPinParamInfo*>(clonedRate), nullptr);
    EXPECT_EQ(clonedValue->GetRefCount(), 1);   // the clone's map only
    // A clone that shared this sub-descriptor would have raised its count to 2.
    EXPECT_EQ(value->GetRefCount(), 1);

    clonedValue->m_vtDefaultValue = KYVVARIANT(L"changed");
    EXPECT_EQ(value->m_vtDefaultValue.GetString(), L"1 nA");
}
