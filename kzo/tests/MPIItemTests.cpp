/*
 * Checks how the Z and bias multi-pass items turn a pass count into enabled controls, scan
 * settings and menu notifications. Both are built from one descriptor and run side by side,
 * because they differ in details: Z leaves its first pass disabled, reports another mode and
 * announces fewer changes. The count in parameter 101 decides how many of the pass composites from
 * 400 on take part, with four as the upper limit. The descriptor therefore holds eight composites,
 * so that any reach beyond the fourth becomes visible.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kzo/items/MPIItems.h"
#include "kzo/items/SettingsRecords.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/tests/ModelTestItems.h"
#include "kzo/tests/support/ItemNotifyRecorder.h"

namespace {

// Pass composites 400 to 403 as delivered, and 404 to 407 that no control may ever touch.
CClassRefPtr<CKzoItemInfo> MPITestInfo(EKzoItemType eType, const wchar_t* pszUnit)
{
    // The count may range up to 10, more than the four passes in use. Each pass keeps its value in
    // sub-parameter 100, the same ID as the top-level mode, so the composite ID must be given to
    // tell them apart.
    DescriptorBuilder builder(eType);
    builder.GeneralProperties()
        .Param(100, L"Multi-Pass", KYV_I4, 1, int32_t{0}).Range(int32_t{0}, int32_t{10})
        .Param(101, L"Passes", KYV_I4, 1, int32_t{1}).Range(int32_t{0}, int32_t{10}).Unit(L"#");
    for (int32_t nID = 400; nID <= 407; ++nID)
        builder.Param(nID, L"Pass " + std::to_wstring(nID - 399), KYV_COMPOSITE, 0)
            .SubParam(100, L"Value", KYV_R8, 1, 0.0)
            .Unit(pszUnit);
    return builder.Build();
}

bool PassEnabled(CKzoItem& item, int32_t nComposite)
{
    CKzoParam param;
    EXPECT_TRUE(item.GetProperty(100, param, nComposite)) << nComposite;
    return (param.m_dwControlState & KZO_PARAM_DISABLED) == 0;
}

// Index 0 stands for composite 400. The default covers the four usable passes, while 407 includes
// those that must stay untouched.
std::vector<bool> PassStates(CKzoItem& item, int32_t nLast = 403)
{
    std::vector<bool> states;
    for (int32_t nID = 400; nID <= nLast; ++nID)
        states.push_back(PassEnabled(item, nID));
    return states;
}

// Gives all eight passes a known disabled state, so an enabled one afterwards must come from the
// count under test.
void DisableAllPasses(CKzoItem& item)
{
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    for (int32_t nID = 400; nID <= 407; ++nID)
        item.UpdateParamControlState(100, false, &sender, nID);
}

}  // namespace

TEST(MPIItems, PassCountEnablesThePassControlsOfEachKind)
{
    CTestModel model;
    auto* pZ = model.Make<CMPIZItem>(MPITestInfo(kItemMPIZ, L"m"));
    auto* pBias = model.Make<CMPIBiasItem>(MPITestInfo(kItemMPIBias, L"V"));
    int user = 0;
    SSenderInfo sender = SSenderInfo::FromPointer(&user);
    // The recorders have to be attached before the counts change, or the notifications checked
    // below would be missed.
    ItemNotifyRecorder zRecorder(*pZ);
    ItemNotifyRecorder biasRecorder(*pBias);

    ASSERT_TRUE(pZ->SetIntPropertyValue(101, 3, &sender));
    ASSERT_TRUE(pBias->SetIntPropertyValue(101, 3, &sender));
    // The Z item's first pass keeps the height.
    EXPECT_EQ(PassStates(*pZ), (std::vector<bool>{false, true, true, false}));
    EXPECT_EQ(PassStates(*pBias), (std::vector<bool>{true, true, true, false}));
    // The last notification names parameter 101 and the item itself as sender, although the change
    // came from a user.
    for (const auto* pRecorder : {&zRecorder, &biasRecorder}) {
        const auto records = pRecorder->Records();
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(records.back().nCode, KZO_NOTIFY_MPI_MENU);
        EXPECT_EQ(records.back().nValue, 101);
        EXPECT_EQ(records.back().sender, KZO_SENDER_SELF);
    }
}

TEST(MPIItems, PassCountOutsideTheFourPassesTouchesNoFurtherParameter)
{
    struct Case {
        int32_t nPasses;
        std::vector<bool> z;
        std::vector<bool> bias;
    };
    // Four passes at most: Z enables 401 to 403, bias 400 to 403; 404 to 407 stay disabled.
    const Case cases[] = {
        {7, {false, true, true, true, false, false, false, false}, {true, true, true, true, false, false, false, false}},
        {-2, {false, false, false, false, false, false, false, false},
         {false, false, false, false, false, false, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nPasses);
        CTestModel model;
        auto* pZ = model.Make<CMPIZItem>(MPITestInfo(kItemMPIZ, L"m"));
        auto* pBias = model.Make<CMPIBiasItem>(MPITestInfo(kItemMPIBias, L"V"));
        DisableAllPasses(*pZ);
        DisableAllPasses(*pBias);
        // A count read from a file.
        SSenderInfo file{KZO_SENDER_FILE, -1};
        // The set must succeed even for -2, which lies below the described range of 0 to 10. The
        // item then treats it as no passes at all.
        ASSERT_TRUE(pZ->SetIntPropertyValue(101, c.nPasses, &file));
        ASSERT_TRUE(pBias->SetIntPropertyValue(101, c.nPasses, &file));
        EXPECT_EQ(PassStates(*pZ, 407), c.z);
        EXPECT_EQ(PassStates(*pBias, 407), c.bias);
    }
}

TEST(MPIItems, ScanSettingsCarryModeCountValuesAndTheLastUnit)
{
    CTestModel model;
    auto* pZ = model.Make<CMPIZItem>(MPITestInfo(kItemMPIZ, L"m"));
    auto* pBias = model.Make<CMPIBiasItem>(MPITestInfo(kItemMPIBias, L"V"));
    // The casts give both pointers the common base type that the braced list needs.
    for (CKzoItem* pItem : {static_cast<CKzoItem*>(pZ), static_cast<CKzoItem*>(pBias)}) {
        pItem->SetIntPropertyValue(101, 2, nullptr);
        pItem->SetDoublePropertyValue(100, 1.5e-9, nullptr, false, 400);
        pItem->SetDoublePropertyValue(100, -2.0e-9, nullptr, false, 401);
        // The third value lies beyond the count of 2, so the record must show 0.0 in its place.
        pItem->SetDoublePropertyValue(100, 9.0, nullptr, false, 402);
        // Only the second pass gets nm. With a count of 2 it is the last active pass, and its unit
        // becomes the one unit of the record.
        pItem->SetPropertyUnit(100, L"nm", nullptr, false, 401);
    }
    tagMPISettings z;
    pZ->GetMPIScanSettings(z);
    // The mode tells the kinds apart: 1 for Z and 2 for bias.
    EXPECT_EQ(z.m_nMode, 1);
    EXPECT_EQ(z.m_nPassCount, 2);
    EXPECT_DOUBLE_EQ(z.m_dPassValues[0], 1.5e-9);
    EXPECT_DOUBLE_EQ(z.m_dPassValues[1], -2.0e-9);
    EXPECT_DOUBLE_EQ(z.m_dPassValues[2], 0.0);
    EXPECT_EQ(z.m_strUnit, L"nm");

    tagMPISettings bias;
    pBias->GetMPIScanSettings(bias);
    EXPECT_EQ(bias.m_nMode, 2);
    EXPECT_EQ(bias.m_nPassCount, 2);

    // No passes: the unit is the pass count's own.
    pBias->SetIntPropertyValue(101, 0, nullptr);
    tagMPISettings none;
    pBias->GetMPIScanSettings(none);
    EXPECT_EQ(none.m_nPassCount, 0);
    EXPECT_EQ(none.m_strUnit, L"#");

    // More than four passes from a file: only the four values the record holds.
    pBias->SetIntPropertyValue(101, 9, nullptr);
    tagMPISettings many;
    pBias->GetMPIScanSettings(many);
    EXPECT_EQ(many.m_nPassCount, 4);
    // With the count raised to 9, the third value of 9.0 that was left out at a count of 2 is now
    // included.
    EXPECT_DOUBLE_EQ(many.m_dPassValues[2], 9.0);
}

TEST(MPIItems, MenuSettingIsAnnouncedForOutsideChangesOnly)
{
    struct Case {
        intptr_t nSender;   // 0: a user's window
        bool bHardwareUpdate;
        bool bZAnnounces;
        bool bBiasAnnounces;
    };
    // A user's change is announced by bias in both cases but by Z only together with a hardware
    // update. Changes from the build or the controller are announced by neither.
    const Case cases[] = {
        {0, true, true, true},
        {0, false, false, true},
        {KZO_SENDER_BUILD, true, false, false},
        {KZO_SENDER_CONTROLLER, true, false, false},
    };
    int user = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nSender << " " << c.bHardwareUpdate);
        CTestModel model;
        auto* pZ = model.Make<CMPIZItem>(MPITestInfo(kItemMPIZ, L"m"));
        auto* pBias = model.Make<CMPIBiasItem>(MPITestInfo(kItemMPIBias, L"V"));
        SSenderInfo sender = c.nSender == 0 ? SSenderInfo::FromPointer(&user) : SSenderInfo{c.nSender, -1};
        // Each item gets its own recorder inside the loop, so its count starts at zero and holds
        // only the one change made here.
        for (auto [pItem, bAnnounces] : {std::pair<CKzoItem*, bool>{pZ, c.bZAnnounces}, {pBias, c.bBiasAnnounces}}) {
            ItemNotifyRecorder recorder(*pItem);
            CKzoParam param;
            // The parameter is read first and only its value replaced, so SetProperty gets the
            // other fields as they were.
            ASSERT_TRUE(pItem->GetProperty(100, param));
            param.m_vtValue = KYVVARIANT(int32_t{1});
            ASSERT_TRUE(pItem->SetProperty(100, param, &sender, c.bHardwareUpdate));
            EXPECT_EQ(recorder.Count(KZO_NOTIFY_MPI_MENU), bAnnounces ? 1u : 0u);
        }
    }
}
