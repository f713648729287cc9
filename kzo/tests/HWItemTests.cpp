/*
 * Checks how hardware items store, back up and restore their parameters, track a run state and ask
 * an execution manager to reconfigure hardware, and how an excite item lends its own values to
 * such an item for one step. FakeYod stands in for the manager and records each call with its
 * items and integers, so the tests judge behaviour by the calls made. The fixture registers it
 * with the KzoInterface singleton, while the plain TEST cases do without it. Items come from
 * CTestModel with descriptors built in code. Parameter changes read the entry, alter its value and
 * set it again, so that the other fields of the entry are kept.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <list>
#include <string>
#include <vector>

#include "kzo/blocks/HWItem.h"
#include "kzo/blocks/HWPrimitive.h"
#include "kzo/items/Excite.h"
#include "kzo/items/Signal.h"
#include "kzo/items/VirtualHWItem.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/ModelTestItems.h"
#include "kzo/tests/support/FakeYod.h"
#include "kzo/tests/support/ItemNotifyRecorder.h"

namespace {

// A PC-side hardware item that logs the hooks an excite item calls, in order.
class CHWTestVirtualItem : public CVirtualHWItem {
public:
    using CVirtualHWItem::CVirtualHWItem;

    // Logs first and then runs the real restore, so a test can check both the position of the call
    // and its effect on the values.
    void RestoreParams() override
    {
        m_log.push_back("RestoreParams");
        CVirtualHWItem::RestoreParams();
    }
    // This hook and the next only log and do not call the base class.
    void PreActivateHardware(CExcite*) override { m_log.push_back("PreActivateHardware"); }
    void OnDeActivateHardware(CExcite*) override { m_log.push_back("OnDeActivateHardware"); }
    bool OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                       SSenderInfo* pSender) override
    {
        // A change without a sender is logged as sender 0, so the text shows who made the change
        // and whether it was marked as modified.
        m_log.push_back("SetProperty " + std::to_string(nID) + " sender " +
                        std::to_string(pSender ? pSender->nSender : 0) + (args.bMarkModified ? " modified" : ""));
        return CVirtualHWItem::OnSetProperty(nID, nCompositeID, param, args, pSender);
    }

    std::vector<std::string> m_log;
};

// Registers a fake execution manager for the test's lifetime.
class HWItemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Drops any singleton left by an earlier test, so the fake is registered with a new one.
        KzoInterface::Destroy();
        KzoInterface::GetInstance()->RegisterYodInterface(&m_yod);
    }
    // TearDown runs before the fixture's members are destroyed, so the singleton is gone before
    // the fake it points to.
    void TearDown() override { KzoInterface::Destroy(); }

    FakeYod m_yod;
};

// Sub-parameters 200 and 201 appear under both composites 104 and 105 on purpose: only the pair of
// ID and composite identifies one. Parameter 102 belongs to the input pin and has to be reached
// through that pin.
CClassRefPtr<CKzoItemInfo> HWTestDescriptor(EKzoItemType eType)
{
    return DescriptorBuilder(eType)
        .GeneralProperties()
        .Param(100, L"Gain", KYV_R8, 1, 1.0)
        .Param(101, L"Offset", KYV_R8, 1, 0.0)
        .Param(104, L"Output", KYV_COMPOSITE, 0)
        .SubParam(200, L"Value", KYV_R8, 0, 0.0)
        .SubParam(201, L"Rate", KYV_R8, 0, 1.0)
        .Param(105, L"Other", KYV_COMPOSITE, 0)
        .SubParam(200, L"Value", KYV_R8, 0, 0.0)
        .SubParam(201, L"Rate", KYV_R8, 0, 1.0)
        .InPin(kPinDAC1Input)
        .PinParam(102, L"Gain", KYV_R8, 1, 1.0)
        .OutPin(kPinDAC1Output, L"Result")
        .Build();
}

// A composite ID of -1 addresses a parameter that is not inside a composite. A failed lookup is
// reported, but the function still goes on to read the value.
double HWTestValue(CKzoItem& item, int32_t nID, int32_t nCompositeID = -1)
{
    CKzoParam param;
    EXPECT_TRUE(item.GetProperty(nID, param, nCompositeID));
    return param.m_vtValue.GetValue<double>();
}

// Replaces only the value of the existing entry. A failing ASSERT leaves this helper but not the
// calling test, which carries on with the old value.
void HWTestSet(CKzoItem& item, int32_t nID, double dValue, SSenderInfo* pSender, bool bModified = false)
{
    CKzoParam param;
    ASSERT_TRUE(item.GetProperty(nID, param, -1));
    param.m_vtValue = KYVVARIANT(dValue);
    item.SetProperty(nID, param, pSender, bModified);
}

} // namespace

TEST_F(HWItemTest, BackupIsTakenWholeRestoredOnceAndAnsweredByID)
{
    CTestModel model;
    auto* pItem = model.Make<CHWItem>(HWTestDescriptor(5000));

    // Without a backup the table stays as it is.
    HWTestSet(*pItem, 100, 3.0, nullptr);
    // With no backup taken this must do nothing, so the 3.0 set just before stays.
    pItem->RestoreParams();
    EXPECT_EQ(HWTestValue(*pItem, 100), 3.0);
    EXPECT_FALSE(pItem->BackupTaken());

    // The second backup replaces the first.
    pItem->BackupParams();
    HWTestSet(*pItem, 100, 4.0, nullptr);
    // Replaces the backup that held 3.0 with one holding 4.0. The later 5.0 exists only in the
    // live table, so a restore must lead to 4.0.
    pItem->BackupParams();
    HWTestSet(*pItem, 100, 5.0, nullptr);
    EXPECT_TRUE(pItem->BackupTaken());

    CKzoParam fromBackup;
    ASSERT_TRUE(pItem->GetPropertyFromBackup(100, fromBackup));
    EXPECT_EQ(fromBackup.m_vtValue.GetValue<double>(), 4.0);
    CKzoParam untouched;
    // Recognisable values in the output parameter show that a failed lookup leaves it untouched
    // instead of clearing it.
    untouched.m_nID = 77;
    untouched.m_vtValue = KYVVARIANT(9.0);
    EXPECT_FALSE(pItem->GetPropertyFromBackup(999, untouched));
    EXPECT_EQ(untouched.m_nID, 77);
    EXPECT_EQ(untouched.m_vtValue.GetValue<double>(), 9.0);

    pItem->RestoreParams();
    EXPECT_EQ(HWTestValue(*pItem, 100), 4.0);
    // Restoring uses up the backup, so lookups in it fail from here on and a second restore would
    // change nothing.
    EXPECT_FALSE(pItem->BackupTaken());
    EXPECT_FALSE(pItem->GetPropertyFromBackup(100, fromBackup));
    // Neither the value changes nor the backup and restore of a plain hardware item reached the
    // manager.
    EXPECT_EQ(m_yod.Count("ConfigureHardware"), 0u);
}

TEST_F(HWItemTest, HardwareStateFollowsRunTimeAndSenders)
{
    CTestModel model;
    auto* pItem = model.Make<CHWItem>(HWTestDescriptor(5000));
    EXPECT_EQ(pItem->GetSequenceType(), 2);
    EXPECT_FALSE(pItem->ScriptGeneratable());
    pItem->RuntimeInit();
    EXPECT_EQ(pItem->GetHWState(), CHWItem::HWStateRunning);

    struct Case {
        const char* what;
        bool bWithSender;
        intptr_t nSender;
        CHWItem::EHWState eExpected;
    };
    // A change without a sender, or from the controller, leaves the state at running. The other
    // senders tried, including an arbitrary address standing for a window, turn it to modified.
    const Case cases[] = {
        {"no sender", false, 0, CHWItem::HWStateRunning},
        {"communication layer", true, KZO_SENDER_CONTROLLER, CHWItem::HWStateRunning},
        {"item itself", true, KZO_SENDER_SELF, CHWItem::HWStateModified},
        {"excite item", true, KZO_SENDER_EXCITE, CHWItem::HWStateModified},
        {"user interface", true, reinterpret_cast<intptr_t>(&model), CHWItem::HWStateModified},
    };
    double dValue = 10.0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset for each case, since the modified state left by one case would otherwise hide the
        // result of the next.
        pItem->SetHWState(CHWItem::HWStateRunning);
        SSenderInfo sender{c.nSender, -1};
        // The value grows before each use (11, 12, 13 and so on), so each case makes a real change
        // and not a repeat of the stored value.
        HWTestSet(*pItem, 100, dValue += 1.0, c.bWithSender ? &sender : nullptr);
        EXPECT_EQ(pItem->GetHWState(), c.eExpected);
    }
    pItem->RuntimeFinalize();
    EXPECT_EQ(pItem->GetHWState(), CHWItem::HWStateFinalized);
}

TEST_F(HWItemTest, UpdateHWPropertyConfiguresOnlyItemsTheControllerNeeds)
{
    struct Case {
        const char* what;
        bool bPrimitive;
        EKzoItemType eType;
        bool bCreationFlag;
        int32_t nID;
        size_t nExpected;
    };
    // Three conditions decide. A CHWPrimitive is configured whatever its type here, while a plain
    // CHWItem needs one of the listed setting types. IDs 1 and 2, the name and description, cause
    // no call, and neither does an item whose creation flag is set.
    const Case cases[] = {
        {"block", true, 5000, false, 100, 1},
        {"block name", true, 5000, false, 1, 0},
        {"block description", true, 5000, false, 2, 0},
        {"block being built", true, 5000, true, 100, 0},
        {"plain hardware item", false, 5000, false, 100, 0},
        {"bias settings", false, kItemBias, false, 100, 1},
        {"scan-area window", false, kItemScanAreaWindow, false, 100, 1},
        {"drift settings", false, kItemDriftSettings, false, 100, 1},
        {"drift settings being built", false, kItemDriftSettings, true, 100, 0},
        {"scan settings", false, kItemScanSettings, false, 100, 1},
        {"time spectroscopy settings", false, kItemTimeSpecSettings, false, 100, 1},
        {"multi-pass Z", false, kItemMPIZ, false, 100, 1},
        {"multi-pass bias", false, kItemMPIBias, false, 100, 1},
        {"multi-pass bias name", false, kItemMPIBias, false, 1, 0},
        {"scan monitor", false, kItemScanMonitor, false, 100, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The fake is shared by all the cases, so its record is emptied to make the counts start
        // at zero. It also drops pointers to items of the previous round's model, which no longer
        // exists.
        m_yod.Clear();
        CTestModel model;
        CHWItem* pItem = c.bPrimitive ? static_cast<CHWItem*>(model.Make<CHWPrimitive>(HWTestDescriptor(c.eType)))
                                      : model.Make<CHWItem>(HWTestDescriptor(c.eType));
        pItem->SetCreationFlag(c.bCreationFlag);
        pItem->UpdateHWProperty(c.nID);
        ASSERT_EQ(m_yod.Count("ConfigureHardware"), c.nExpected);
        if (c.nExpected > 0) {
            // The call must name exactly this one item and carry the single integer 0.
            EXPECT_EQ(m_yod.Last("ConfigureHardware").items, std::vector<CKzoItem*>{pItem});
            EXPECT_EQ(m_yod.Last("ConfigureHardware").ints, std::vector<int64_t>{0});
        }
    }
}

TEST_F(HWItemTest, BlockSendsMarkedChangesOnlyAndNothingForRefusedOnes)
{
    CTestModel model;
    auto* pBlock = model.Make<CHWPrimitive>(HWTestDescriptor(5000));

    // This change is stored but not marked as modified, so the manager hears nothing. The same
    // kind of change with the mark produces one call.
    HWTestSet(*pBlock, 100, 2.0, nullptr, false);
    EXPECT_EQ(m_yod.Count("ConfigureHardware"), 0u);

    HWTestSet(*pBlock, 100, 3.0, nullptr, true);
    ASSERT_EQ(m_yod.Count("ConfigureHardware"), 1u);
    EXPECT_EQ(m_yod.Last("ConfigureHardware").items, std::vector<CKzoItem*>{pBlock});

    // A composite the block does not have refuses the change.
    CKzoParam sub;
    sub.m_vtValue = KYVVARIANT(1.0);
    SKzoParamArgs args{true, true, false};
    EXPECT_FALSE(pBlock->SetProperty(200, 777, sub, args, nullptr));
    EXPECT_EQ(m_yod.Count("ConfigureHardware"), 1u);

    // The factory's flag keeps every change of a new block to itself.
    pBlock->SetCreationFlag(true);
    HWTestSet(*pBlock, 100, 4.0, nullptr, true);
    EXPECT_EQ(m_yod.Count("ConfigureHardware"), 1u);
}

TEST_F(HWItemTest, PinPropertyChangeWithUpdateReconfiguresTheOwningBlock)
{
    CTestModel model;
    auto* pBlock = model.Make<CHWPrimitive>(HWTestDescriptor(5000));
    // Built from the same descriptor but not as a CHWPrimitive, so any difference in behaviour
    // comes from the class of the owner and not from the pins.
    auto* pPlain = model.Make(HWTestDescriptor(5000));
    CKzoParam gain;
    ASSERT_TRUE(pBlock->GetInputPins().front()->GetProperty(102, gain));
    gain.m_vtValue = KYVVARIANT(2.5);

    pPlain->GetInputPins().front()->SetProperty(102, gain, nullptr, true);
    EXPECT_EQ(m_yod.Count("ConfigureHardware"), 0u);
    // The block's own pin without the update flag: the value is set, but no reconfiguration
    // follows.
    pBlock->GetInputPins().front()->SetProperty(102, gain, nullptr, false);
    EXPECT_EQ(m_yod.Count("ConfigureHardware"), 0u);

    // The pin already holds 2.5 from the call above, so a new value is needed to make the next
    // call a real change.
    gain.m_vtValue = KYVVARIANT(3.5);
    pBlock->GetInputPins().front()->SetProperty(102, gain, nullptr, true);
    ASSERT_EQ(m_yod.Count("ConfigureHardware"), 1u);
    EXPECT_EQ(m_yod.Last("ConfigureHardware").items, std::vector<CKzoItem*>{pBlock});
    EXPECT_EQ(m_yod.Last("ConfigureHardware").ints, std::vector<int64_t>{0});
}

TEST_F(HWItemTest, ExciteLendsItsValuesToAPCSideItemAndTakesThemBackAtTheEnd)
{
    CTestModel model;
    auto* pItem = model.Make<CHWTestVirtualItem>(HWTestDescriptor(5000));
    auto* pExcite = model.Make<CExcite>(kItemActivate);
    // These are the item's own values, 1.5 and 0.5, which it must have again once the run has been
    // finalized.
    HWTestSet(*pItem, 100, 1.5, nullptr);
    HWTestSet(*pItem, 101, 0.5, nullptr);
    pExcite->SetHWItem(pItem);

    // The step's table: its own values for 100 and 101.
    for (int32_t nID : {100, 101}) {
        CKzoParam param;
        ASSERT_TRUE(pItem->GetProperty(nID, param, -1));
        param.m_vtValue = KYVVARIANT(nID == 100 ? 7.0 : 8.0);
        (*pExcite->GetHWItemPropertyMap())[nID] = param;
    }
    // A backup left by an earlier activation is put back first.
    pItem->BackupParams();
    // The value 2.5 is set after the backup of 1.5. Activation has to put back 1.5 before it takes
    // its own backup, otherwise 2.5 would be kept as the value to return to.
    HWTestSet(*pItem, 100, 2.5, nullptr);
    // The preparation above went through the logged hooks too, so the log is emptied to hold only
    // what activation does.
    pItem->m_log.clear();

    pExcite->ActivateAction();
    // The order matters: the hook runs first, then the old backup is restored, and only then are
    // the step's values written. Writing them before the restore would lose them.
    EXPECT_EQ(pItem->m_log, (std::vector<std::string>{"PreActivateHardware", "RestoreParams",
                                                      "SetProperty 100 sender -3 modified",
                                                      "SetProperty 101 sender -3 modified"}));
    ASSERT_EQ(m_yod.Count("ActivateActionItem"), 1u);
    EXPECT_EQ(m_yod.Last("ActivateActionItem").items, std::vector<CKzoItem*>{pExcite});
    EXPECT_EQ(HWTestValue(*pItem, 100), 7.0);
    EXPECT_EQ(HWTestValue(*pItem, 101), 8.0);
    // The backup holds the values from before the step (the earlier backup's 1.5).
    CKzoParam before;
    ASSERT_TRUE(pItem->GetPropertyFromBackup(100, before));
    EXPECT_EQ(before.m_vtValue.GetValue<double>(), 1.5);

    pExcite->DeActivateAction();
    EXPECT_EQ(pItem->m_log.back(), "OnDeActivateHardware");
    // For a PC-side item the end of the step is handled through its own hook, and the manager is
    // not asked to deactivate anything.
    EXPECT_EQ(m_yod.Count("DeActivateItem"), 0u);

    // The borrowed values 7.0 and 8.0 must be gone and the backup used up by the time this
    // returns.
    pExcite->RuntimeFinalize();
    EXPECT_EQ(HWTestValue(*pItem, 100), 1.5);
    EXPECT_EQ(HWTestValue(*pItem, 101), 0.5);
    EXPECT_FALSE(pItem->BackupTaken());
}

TEST_F(HWItemTest, ExciteLeavesABlockItsValuesAndAsksTheManagerToDeactivateIt)
{
    CTestModel model;
    auto* pBlock = model.Make<CHWPrimitive>(HWTestDescriptor(5000));
    auto* pExcite = model.Make<CExcite>(kItemActivate);
    pExcite->SetHWItem(pBlock);
    CKzoParam param;
    ASSERT_TRUE(pBlock->GetProperty(100, param, -1));
    // The step asks for 6.0, while the block still has the 1.0 from its descriptor.
    param.m_vtValue = KYVVARIANT(6.0);
    (*pExcite->GetHWItemPropertyMap())[100] = param;

    pExcite->ActivateAction();
    // Unlike the PC-side item, the block does not receive the table's value and needs no backup.
    // The manager gets the excite item itself in ActivateActionItem.
    EXPECT_EQ(HWTestValue(*pBlock, 100), 1.0);
    EXPECT_FALSE(pBlock->BackupTaken());
    ASSERT_EQ(m_yod.Count("ActivateActionItem"), 1u);

    pExcite->DeActivateAction();
    ASSERT_EQ(m_yod.Count("DeActivateItem"), 1u);
    // The manager receives both items, the excite item first and its block second.
    EXPECT_EQ(m_yod.Last("DeActivateItem").items, (std::vector<CKzoItem*>{pExcite, pBlock}));
}

TEST_F(HWItemTest, ExcitePropertyAccessPrefersItsTableAndTellsTheUserInterface)
{
    CTestModel model;
    auto* pItem = model.Make<CHWItem>(HWTestDescriptor(5000));
    auto* pExcite = model.Make<CExcite>(kItemActivate);
    CKzoParam value;
    EXPECT_FALSE(pExcite->SetHWProperty(100, value, nullptr, -1));   // no hardware item, no table

    pExcite->SetHWItem(pItem);
    HWTestSet(*pItem, 101, 4.0, nullptr);
    EXPECT_TRUE(pExcite->GetHWProperty(101, value, -1));
    EXPECT_EQ(value.m_vtValue.GetValue<double>(), 4.0);   // from the item: not in the table

    // Created only now, so the notifications of the preparation are not among the records counted
    // below.
    ItemNotifyRecorder recorder(*pExcite);
    ASSERT_TRUE(pItem->GetProperty(100, value, -1));
    value.m_vtValue = KYVVARIANT(9.0);
    EXPECT_TRUE(pExcite->SetHWProperty(100, value, nullptr, -1));
    // SetHWProperty puts the parameter into the excite item's table and marks it as modified.
    // Later reads through GetHWProperty find it there before they look at the item.
    EXPECT_EQ(pExcite->GetHWItemPropertyMap()->at(100).m_bModified, 1);
    EXPECT_EQ(HWTestValue(*pItem, 100), 1.0);   // the item keeps its own until activation
    CKzoParam read;
    EXPECT_TRUE(pExcite->GetHWProperty(100, read, -1));
    EXPECT_EQ(read.m_vtValue.GetValue<double>(), 9.0);

    SSenderInfo sender{KZO_SENDER_SELF, -1};
    // Leads to the second record: for a sub-parameter the composite 104 travels as the data and
    // the ID 200 as the index.
    pExcite->UpdateHWPropertyMinMax(200, 104, &sender);
    const auto records = recorder.Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].nCode, 1018);
    // The pointer field carries the parameter ID itself, converted to a pointer, and must not be
    // dereferenced.
    EXPECT_EQ(records[0].pData, reinterpret_cast<void*>(intptr_t{100}));
    EXPECT_EQ(records[1].nCode, 1052);
    EXPECT_EQ(records[1].pData, reinterpret_cast<void*>(intptr_t{104}));
    EXPECT_EQ(records[1].nIndex, 200);
}

TEST(HWPrimitive, AnswersByItemType)
{
    struct Case {
        EKzoItemType eType;
        bool bMonitorable;
        bool bWatchable;
        bool bAggregate;
        bool bWaits;
        bool bScript;
    };
    // The answers depend on the type alone. Neighbouring types can differ, as input 1 has no
    // monitorable pins and input 3 does, and the columns are separate: kItemPLL is monitorable but
    // not watchable, and the two peak types wait for completion but cannot generate a script.
    const Case cases[] = {
        {kItemCHInput1, false, false, false, false, true},
        {kItemCHInput3, true, true, false, false, true},
        {kItemLmqPLL, true, true, true, false, true},
        {kItemZPIController, true, true, true, false, true},
        {kItemPLL, true, false, false, false, true},
        {kItemPllMemoryScope, false, false, false, true, true},
        {kItemPLLPeakSearch, false, false, false, true, false},
        {kItemPLLPeakMeasurement, false, false, false, true, false},
        {kItemKyvMotrak, false, false, false, false, false},
        {kItemKyvPulvor, false, false, false, false, false},
        {kItemKyvPulvor9337, false, false, false, false, false},
        {kItemFemtoPreAmp, false, false, false, false, false},
        {kItemAmplifier, false, false, false, false, true},
    };
    CTestModel model;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.eType);
        auto* pBlock = model.Make<CHWPrimitive>(c.eType);
        EXPECT_TRUE(pBlock->IsRealHWItem());
        EXPECT_EQ(pBlock->HaveMonitorablePins(), c.bMonitorable);
        EXPECT_EQ(pBlock->HaveWatchableChannels(), c.bWatchable);
        EXPECT_EQ(pBlock->IsAggregate(), c.bAggregate);
        EXPECT_EQ(pBlock->WaitForComplete(0), c.bWaits);
        EXPECT_EQ(pBlock->ScriptGeneratable(), c.bScript);
    }
}

TEST(HWPrimitive, ConnectedDACIsTheFirstDACAmongThePinsFarEnds)
{
    CTestModel model;
    auto* pBlock = model.Make<CHWPrimitive>(DescriptorBuilder(kItemPLL).OutPin(kPinPLLOutput52).Build());
    auto* pOther = model.Make<CHWPrimitive>(DescriptorBuilder(kItemADC1).InPin(kPinADC1Input).Build());
    auto* pDAC3 = model.Make<CHWPrimitive>(DescriptorBuilder(kItemDAC3).InPin(kPinDAC3Input).Build());
    auto* pDAC1 = model.Make<CHWPrimitive>(DescriptorBuilder(kItemDAC1).InPin(kPinDAC1Input).Build());
    CKzoPin* pOut = pBlock->GetOutputPins().front().get();
    // Three dots are the answer when no DAC is found, both for an unconnected pin and for a null
    // pin.
    EXPECT_EQ(pBlock->GetConnectedDAC(pOut), L"...");
    EXPECT_EQ(pBlock->GetConnectedDAC(nullptr), L"...");

    ASSERT_EQ(CKzoItem::ConnectItem(pBlock, pOut, pOther, pOther->GetInputPins().front().get()), 0);
    // The pin now has a partner, but an ADC does not count, so the answer stays the same.
    EXPECT_EQ(pBlock->GetConnectedDAC(pOut), L"...");
    ASSERT_EQ(CKzoItem::ConnectItem(pBlock, pOut, pDAC3, pDAC3->GetInputPins().front().get()), 0);
    ASSERT_EQ(CKzoItem::ConnectItem(pBlock, pOut, pDAC1, pDAC1->GetInputPins().front().get()), 0);
    // DAC3 was connected before DAC1 and wins, so the order of connection decides and not the
    // number.
    EXPECT_EQ(pBlock->GetConnectedDAC(pOut), L"DAC3");
}

TEST(HWPrimitive, ControlUnitSetsValueAndRateOfThatControlOnly)
{
    CTestModel model;
    auto* pBlock = model.Make<CHWPrimitive>(HWTestDescriptor(kItemDAC1));
    ItemNotifyRecorder recorder(*pBlock);
    // The unit "V" goes to the value and "V/s" to the rate of composite 104. Composite 105 uses
    // the same IDs 200 and 201, so a lookup that ignored the composite would show up in its units.
    pBlock->SetLmqCtrlUnit(L"V", 104, reinterpret_cast<void*>(KZO_SENDER_SELF));

    CKzoParam param;
    ASSERT_TRUE(pBlock->GetProperty(200, param, 104));
    EXPECT_EQ(param.m_strUnit, L"V");
    // Setting a unit is not an edit of the value, so the entry must not appear as modified.
    EXPECT_EQ(param.m_bModified, 0);
    ASSERT_TRUE(pBlock->GetProperty(201, param, 104));
    EXPECT_EQ(param.m_strUnit, L"V/s");
    ASSERT_TRUE(pBlock->GetProperty(200, param, 105));
    EXPECT_EQ(param.m_strUnit, L"");
    ASSERT_TRUE(pBlock->GetProperty(201, param, 105));
    EXPECT_EQ(param.m_strUnit, L"");
    for (const auto& record : recorder.Records())
        EXPECT_EQ(record.sender, std::optional<intptr_t>(KZO_SENDER_SELF));
}

namespace {

// Counts what reaches a block's pin through propagation.
class CHWTestPropagatingBlock : public CHWPrimitive {
public:
    using CHWPrimitive::CHWPrimitive;
    using CHWPrimitive::SetStringData;
    // Replaces the real propagation, so the call goes no further and its arguments can be
    // inspected afterwards.
    void PropagateData(CKzoPin* pPin, int nValue, void* pData) override
    {
        m_vecPropagated.push_back(pPin);
        m_nLastValue = nValue;
        m_pLastData = pData;
    }
    std::vector<CKzoPin*> m_vecPropagated;
    int m_nLastValue = -1;
    // Starts as the block's own address, and the integer above as -1, because the expected results
    // are null and 0: the checks can pass only if PropagateData was really called with them.
    void* m_pLastData = this;
};

CHWTestPropagatingBlock* HWTestTextBlock(CTestModel& model)
{
    auto* pBlock = model.Make<CHWTestPropagatingBlock>(
        DescriptorBuilder(kItemPLLPeakSearch).OutPin(kPinPLLPeakSearchFrequencyOut, L"Peak").Build());
    CKzoPin* pPin = pBlock->GetOutputPins().front().get();
    // Gain, unit and label are set on the pin only. Tests later look for them on the published
    // signal, which shows that they were carried over.
    pPin->SetGain(0.5f);
    pPin->SetUnit(L"Hz");
    pPin->SetLabel(L"Peak");
    return pBlock;
}

} // namespace

TEST(HWPrimitive, LongDataPublishesOneSampleWithThePinsPresentation)
{
    CTestModel model;
    auto* pBlock = HWTestTextBlock(model);
    CKzoPin* pPin = pBlock->GetOutputPins().front().get();
    int32_t nValue = -123456;
    // The time stamp needs more than 32 bits, so any shortening on the way would change it. The
    // negative sample does the same for the sign.
    pBlock->SetLongData(190, 0x1122334455ull, &nValue);
    pBlock->SetLongData(999, 1, &nValue);   // no such pin: nothing

    ASSERT_EQ(pBlock->m_vecPropagated, std::vector<CKzoPin*>{pPin});
    // The new signal is stored on the pin, and propagation is called with 0 and null instead of
    // being handed the data.
    EXPECT_EQ(pBlock->m_nLastValue, 0);
    EXPECT_EQ(pBlock->m_pLastData, nullptr);
    auto pSignal = pPin->GetData();
    ASSERT_NE(pSignal, nullptr);
    EXPECT_EQ(pSignal->m_ullTimeStamp, 0x1122334455ull);
    EXPECT_EQ(pSignal->m_Data.m_eType, SIGNAL_DATA_INT32);
    ASSERT_EQ(pSignal->m_Data.m_nCount, 1u);
    int32_t nStored = 0;
    // The buffer is raw bytes, and copying them out avoids any assumption about its alignment.
    std::memcpy(&nStored, pSignal->m_Data.GetBuffer(), sizeof nStored);
    // The sample is stored unscaled. The pin's gain of 0.5 travels beside it and is not multiplied
    // in.
    EXPECT_EQ(nStored, -123456);
    EXPECT_EQ(pSignal->m_Data.m_fGain, 0.5f);
    EXPECT_EQ(pSignal->m_Data.m_strUnit, L"Hz");
    EXPECT_EQ(pSignal->m_Data.m_strLabel, L"Peak");
}

TEST(HWPrimitive, StringDataConvertsExactlyTheBytesHandedOver)
{
    struct Case {
        const char* what;
        std::string bytes;   // what the controller sent, not terminated where it matters
        uint32_t nLength;
        std::u16string expected;
    };
    // The bytes are read as Windows-1252: 0x80 becomes the euro sign U+20AC, which Latin-1 would
    // not give. The length alone decides how much is converted, so "abcXYZ" with 3 gives "abc" and
    // a zero byte in the middle is kept as a character.
    const Case cases[] = {
        {"empty", "", 0, u""},
        {"micro sign", "\xB5m", 2, u"\u00B5m"},
        {"euro sign", "\x80", 1, u"\u20AC"},
        {"not terminated", "abcXYZ", 3, u"abc"},
        {"embedded zero", std::string("a\0b", 3), 3, std::u16string(u"a\0b", 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CTestModel model;
        auto* pBlock = HWTestTextBlock(model);
        CKzoPin* pPin = pBlock->GetOutputPins().front().get();
        // A buffer holding exactly the bytes: an over-read shows under the sanitizer.
        std::vector<char> buffer(c.bytes.begin(), c.bytes.begin() + c.nLength);
        // The data pointer of an empty vector may be null, so an empty literal is passed instead.
        // Null text is a case of its own in the next test.
        pBlock->SetStringData(190, 7, c.nLength, buffer.empty() ? "" : buffer.data());

        ASSERT_EQ(pBlock->m_vecPropagated.size(), 1u);
        auto pSignal = pPin->GetData();
        ASSERT_NE(pSignal, nullptr);
        EXPECT_EQ(pSignal->m_Data.m_eType, SIGNAL_DATA_WCHAR);
        // The count is in 16-bit characters without a terminator: the two bytes of the micro sign
        // case give 2, and the embedded zero case gives 3.
        ASSERT_EQ(pSignal->m_Data.m_nCount, c.expected.size());
        std::u16string got(c.expected.size(), u'\0');
        if (!got.empty())
            std::memcpy(got.data(), pSignal->m_Data.GetBuffer(), got.size() * sizeof(char16_t));
        EXPECT_EQ(got, c.expected);
    }
}

TEST(HWPrimitive, StringDataWithoutTextButWithALengthIsIgnored)
{
    CTestModel model;
    auto* pBlock = HWTestTextBlock(model);
    // A length of 5 with no text cannot be converted, so nothing is propagated and the pin keeps
    // having no signal.
    pBlock->SetStringData(190, 7, 5, nullptr);
    EXPECT_TRUE(pBlock->m_vecPropagated.empty());
    EXPECT_EQ(pBlock->GetOutputPins().front()->GetData(), nullptr);

    // With length 0 the null pointer is acceptable, because there is nothing to read. An empty
    // text is a valid result and is published like any other.
    pBlock->SetStringData(190, 7, 0, nullptr);
    ASSERT_EQ(pBlock->m_vecPropagated.size(), 1u);
    EXPECT_EQ(pBlock->GetOutputPins().front()->GetData()->m_Data.m_nCount, 0u);
}

TEST_F(HWItemTest, ACopyCarriesTheBackupAndTheState)
{
    CTestModel model;
    auto* pItem = model.Make<CHWItem>(HWTestDescriptor(5000));
    HWTestSet(*pItem, 100, 2.0, nullptr);
    pItem->BackupParams();
    // The live value 3.0 now differs from the 2.0 in the backup, so the restore on the copy shows
    // which of the two it received.
    HWTestSet(*pItem, 100, 3.0, nullptr);
    pItem->SetHWState(CHWItem::HWStateModified);

    CHWItem copy(*pItem);
    EXPECT_EQ(copy.GetHWState(), CHWItem::HWStateModified);
    ASSERT_TRUE(copy.BackupTaken());
    // Uses up the backup of the copy only. If the two shared one, the source would have lost its
    // own here.
    copy.RestoreParams();
    EXPECT_EQ(HWTestValue(copy, 100), 2.0);
    // The source keeps its own backup.
    EXPECT_TRUE(pItem->BackupTaken());

    CHWItem assigned(*pItem);
    // The target is first made to differ from the source, with its backup used up and its state
    // finalized, so the checks after the assignment can pass only if both were taken over.
    assigned.RestoreParams();
    assigned.SetHWState(CHWItem::HWStateFinalized);
    assigned = *pItem;
    EXPECT_EQ(assigned.GetHWState(), CHWItem::HWStateModified);
    EXPECT_TRUE(assigned.BackupTaken());
}
