/*
 * Checks CExcite, a procedure step that keeps its own table of parameter values for a hardware
 * item and applies them when it is activated. Most tests select an item with SetHWItem, activate a
 * parameter so that the table gets an entry, and then change that entry; the item keeps its own
 * values meanwhile. Further tests cover references to other items, restoring items on the PC side,
 * the course of a procedure and reading files of several versions. The fixture supplies the hub, a
 * call-counting fake and a list of debug traces.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kzo/blocks/HWItem.h"
#include "kzo/items/Excite.h"
#include "kzo/items/StateItem.h"
#include "kzo/items/VirtualHWItem.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/ModelTestItems.h"
#include "kzo/tests/ProcedureTestItems.h"
#include "kzo/tests/support/FakeIHLFile.h"
#include "kzo/tests/support/ItemNotifyRecorder.h"
#include "kzo/tests/support/ItemXmlIO.h"
#include "platform/DebugOutput.h"

namespace {

// Parameters 100 (a value that may reference), 101 (text), 104 (composite with 200 and 202).
CClassRefPtr<CKzoItemInfo> ExciteHWDescriptor(EKzoItemType eType)
{
    return DescriptorBuilder(eType, L"Block")
        .Param(100, L"Gain", KYV_R8, 1, 1.0)
        .Range(-10.0, 10.0)
        .Unit(L"V")
        .Param(101, L"Label", KYV_BSTR, 4, L"")
        .Param(104, L"Output", KYV_COMPOSITE, 1)
        .SubParam(200, L"Value", KYV_R8, 1, 0.0)
        .SubParam(202, L"Rate", KYV_R8, 1, 1.0)
        .OutPin(kTestPinOut196)
        .Build();
}

// A Z feedback controller's parameters as older and current files know them.
CClassRefPtr<CKzoItemInfo> ExciteZPIDescriptor()
{
    // The bounds exist here only as composites 120 and 121, each with a value (200) and a rate
    // (202). The older numbers 101 and 102 are left out, so a reader has to move their values.
    return DescriptorBuilder(kItemZPIController, L"ZPI")
        .Param(112, L"Rate", KYV_R8, 1, 0.0)
        .Param(120, L"Upper", KYV_COMPOSITE, 1)
        .SubParam(200, L"Value", KYV_R8, 1, 0.0)
        .SubParam(202, L"Rate", KYV_R8, 1, 0.0)
        .Param(121, L"Lower", KYV_COMPOSITE, 1)
        .SubParam(200, L"Value", KYV_R8, 1, 0.0)
        .SubParam(202, L"Rate", KYV_R8, 1, 0.0)
        .Build();
}

CClassRefPtr<CKzoItemInfo> ExciteDescriptor()
{
    return DescriptorBuilder(kItemActivate, L"Activate").InPin(kTestPinIn7).OutPin(kPinActivateOutput).Build();
}

// Reads the item itself, not the table in the step, so a test can tell whether a value has been
// applied. The default -1 means a parameter outside a composite.
double ExciteValue(CKzoItem& item, int32_t nID, int32_t nCompositeID = -1)
{
    CKzoParam param;
    EXPECT_TRUE(item.GetProperty(nID, param, nCompositeID));
    return param.m_vtValue.GetValue<double>();
}

void ExciteSet(CKzoItem& item, int32_t nID, double dValue)
{
    CKzoParam param;
    ASSERT_TRUE(item.GetProperty(nID, param, -1));
    param.m_vtValue = KYVVARIANT(dValue);
    item.SetProperty(nID, param, nullptr);
}

// The order matters: activation creates the entry in the table of the selected item, the entry is
// read back to keep its type, and then its value is replaced. SetHWItem has to come first.
void ExciteActivateValue(CExcite& excite, int32_t nID, double dValue)
{
    excite.ActivateHWProperty(nID, true);
    CKzoParam param;
    ASSERT_TRUE(excite.GetActivatedProperty(nID, param));
    param.m_vtValue = KYVVARIANT(dValue);
    ASSERT_TRUE(excite.SetHWProperty(nID, param, nullptr, -1));
}

std::wstring ExciteWrite(CKzoItem& item)
{
    FakeIHLFile file;
    return WriteItemXml(item, file);
}

// The version has to be set before reading, since the reader chooses the file format by it.
void ExciteRead(CKzoItem& item, std::wstring xml, FakeIHLFile& file, int32_t nVersion)
{
    file.SetVersion(nVersion);
    ReadItemXml(item, std::move(xml), file);
}

class ExciteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KzoInterface::Destroy();
        KzoInterface::GetInstance()->RegisterYodInterface(&m_yod);
        // The sink captures this fixture, so TearDown takes it out before m_traces is destroyed.
        platform::SetDebugOutputSinkForTesting([this](std::wstring_view line) { m_traces.emplace_back(line); });
    }
    void TearDown() override
    {
        platform::SetDebugOutputSinkForTesting({});
        KzoInterface::Destroy();
    }

    CExcite* Excite() { return m_model.Make<CExcite>(ExciteDescriptor()); }

    CPathCountingYod m_yod;
    CTestModel m_model;
    std::vector<std::wstring> m_traces;
};

// Tables are kept per item. Item A gets one entry, 100 = 4.5; item B gets two, 100 and 104. Going
// back to A must find exactly its one entry with 4.5, not B's -2.0. Removing B's table works while
// A is selected.
TEST_F(ExciteTest, PointingBackAtAnItemFindsItsTableUnchanged)
{
    auto* pA = m_model.Make<CHWItem>(ExciteHWDescriptor(kItemADC1));
    auto* pB = m_model.Make<CHWItem>(ExciteHWDescriptor(kItemDAC1));
    CExcite* pExcite = Excite();
    pExcite->SetHWItem(pA);
    ExciteActivateValue(*pExcite, 100, 4.5);
    pExcite->SetHWItem(pB);
    ExciteActivateValue(*pExcite, 100, -2.0);
    pExcite->ActivateHWProperty(104, true);

    pExcite->SetHWItem(pA);
    ASSERT_EQ(pExcite->GetHWItemPropertyMap()->size(), 1u);
    CKzoParam param;
    ASSERT_TRUE(pExcite->GetHWProperty(100, param, -1));
    EXPECT_EQ(param.m_vtValue.GetValue<double>(), 4.5);
    EXPECT_EQ(ExciteValue(*pA, 100), 1.0);   // the item keeps its own until the step runs

    pExcite->RemoveHWItemProperties(pB);
    EXPECT_EQ(pExcite->GetHWItemPropertyMap(pB->GetId()), nullptr);
}

// Parameter 150 is not in the descriptor, so nothing is stored, yet its notice is sent like the
// others. Switching 100 on and off again removes its entry, which leaves the table empty after
// three notices.
TEST_F(ExciteTest, ActivatingAParameterTheItemLacksStoresNothingButIsAnnounced)
{
    auto* pItem = m_model.Make<CHWItem>(ExciteHWDescriptor(kItemADC1));
    CExcite* pExcite = Excite();
    pExcite->SetHWItem(pItem);
    ItemNotifyRecorder notices(*pExcite);

    pExcite->ActivateHWProperty(150, true);
    pExcite->ActivateHWProperty(100, true);
    pExcite->ActivateHWProperty(100, false);
    EXPECT_TRUE(pExcite->GetHWItemPropertyMap()->empty());
    const auto records = notices.Records();
    ASSERT_EQ(records.size(), 3u);
    // Pairs of parameter number and on/off flag; the notice carries the flag in its data pointer.
    const std::vector<std::pair<int, intptr_t>> expected{{150, 1}, {100, 1}, {100, 0}};
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].nCode, 1021);
        EXPECT_EQ(records[i].nValue, expected[i].first);
        EXPECT_EQ(records[i].pData, reinterpret_cast<void*>(expected[i].second));
    }
}

TEST_F(ExciteTest, StoredReferenceReadsTheCurrentValueUntilTheReferencedItemGoes)
{
    auto* pItem = m_model.Make<CHWItem>(ExciteHWDescriptor(kItemADC1));
    auto* pSource = m_model.Make<CHWItem>(ExciteHWDescriptor(kItemDAC1));
    CExcite* pExcite = Excite();
    pExcite->SetHWItem(pItem);
    pExcite->ActivateHWProperty(100, true);
    CKzoParam reference;
    ASSERT_TRUE(pExcite->GetActivatedProperty(100, reference));
    EXPECT_EQ(reference.m_bMayReference, 1);
    reference.m_nStorageKind = KZO_PARAM_REFERENCE;
    reference.m_pRefItem = pSource;
    reference.m_nRefParamID = 100;
    ItemNotifyRecorder notices(*pExcite);
    ASSERT_TRUE(pExcite->SetHWProperty(100, reference, nullptr, -1));
    EXPECT_EQ(notices.Count(KZO_NOTIFY_STORAGE_KIND), 1u);

    ExciteSet(*pSource, 100, 6.25);
    CKzoParam read;
    ASSERT_TRUE(pExcite->GetHWProperty(100, read, -1));
    EXPECT_EQ(read.m_vtValue.GetValue<double>(), 6.25);
    ExciteSet(*pSource, 100, -3.0);
    ASSERT_TRUE(pExcite->GetHWProperty(100, read, -1));
    EXPECT_EQ(read.m_vtValue.GetValue<double>(), -3.0);

    pExcite->OnHWItemDelete(pSource);
    CKzoParam stored;
    ASSERT_TRUE(pExcite->GetActivatedProperty(100, stored));
    EXPECT_EQ(stored.m_nStorageKind, KZO_PARAM_VALUE);
    EXPECT_EQ(stored.m_pRefItem, nullptr);
    EXPECT_EQ(pExcite->GetHWItem(), pItem);

    pExcite->OnHWItemDelete(pItem);
    EXPECT_EQ(pExcite->GetHWItem(), nullptr);
}

// Both steps change parameter 100 of the same item, which starts at 1.5. The first activation
// gives 7.0 and the second 9.0, but the backup must still hold 1.5; had the second step saved the
// current value, it would be 7.0. After both steps are finalized the item is back at 1.5.
TEST_F(ExciteTest, PCSideItemGetsItsBackupBackBeforeEachActivationAndAtRunEnd)
{
    auto* pSettings = m_model.Make<CVirtualHWItem>(ExciteHWDescriptor(kItemADC1));
    ExciteSet(*pSettings, 100, 1.5);
    CExcite* pFirst = Excite();
    CExcite* pSecond = Excite();
    pFirst->SetHWItem(pSettings);
    pSecond->SetHWItem(pSettings);
    ExciteActivateValue(*pFirst, 100, 7.0);
    ExciteActivateValue(*pSecond, 100, 9.0);

    pFirst->ActivateAction();
    EXPECT_EQ(ExciteValue(*pSettings, 100), 7.0);
    pSecond->ActivateAction();
    EXPECT_EQ(ExciteValue(*pSettings, 100), 9.0);
    CKzoParam backup;
    ASSERT_TRUE(pSettings->GetPropertyFromBackup(100, backup));
    EXPECT_EQ(backup.m_vtValue.GetValue<double>(), 1.5);

    pFirst->RuntimeFinalize();
    pSecond->RuntimeFinalize();
    EXPECT_EQ(ExciteValue(*pSettings, 100), 1.5);
}

// Follows the calls a step makes to the execution manager. A step without an item reports its
// sequence complete and activates nothing. A step with a PC-side item activates it and resumes the
// procedure, which runs on to pNext; that one has no item either, so the completion count goes
// from 1 to 2.
TEST_F(ExciteTest, StepWithoutHardwareCompletesAtOnceAndAPCSideStepContinuesOnItsOutput)
{
    auto* pState = m_model.Make<CStateItem>(
        DescriptorBuilder(kItemState).InPin(kPinStateInitializeIn).OutPin(kPinStateOutput).Build());
    pState->AddChildItem(m_model.Make<CHWItem>(ExciteHWDescriptor(kItemADC1)));   // keeps the state on the PC
    CExcite* pBare = Excite();
    CExcite* pStep = Excite();
    auto* pNext = m_model.Make<CExcite>(ExciteDescriptor());
    for (CExcite* p : {pBare, pStep, pNext})
        pState->AddChildItem(p);
    pStep->SetHWItem(m_model.Make<CVirtualHWItem>(ExciteHWDescriptor(kItemDAC1)));
    ProcedureConnect(pStep, 8, pNext, 7);

    pBare->Execute(nullptr, 0, nullptr);
    EXPECT_EQ(m_yod.Count("OnProcedureSequenceComplete"), 1u);
    EXPECT_EQ(m_yod.Count("ActivateActionItem"), 0u);

    pStep->Execute(nullptr, 0, nullptr);
    // The settings item is activated through the execution manager; the procedure goes on.
    EXPECT_EQ(m_yod.Count("ActivateActionItem"), 1u);
    EXPECT_EQ(m_yod.Count("ResumeProcedure"), 1u);
    // The next step has no hardware item: it completes its path at once.
    EXPECT_EQ(m_yod.Count("OnProcedureSequenceComplete"), 2u);
}

// Stores one plain value and one value inside a composite, writes the step, reads the text into a
// fresh step and writes that again. Equal text at the end shows that nothing was lost or added on
// the way.
TEST_F(ExciteTest, ExperimentFileRoundTripKeepsTheHardwareItemAndItsProperties)
{
    auto* pItem = m_model.Make<CHWItem>(ExciteHWDescriptor(kItemADC1));
    CExcite* pExcite = Excite();
    pExcite->SetHWItem(pItem);
    ExciteActivateValue(*pExcite, 100, 2.75);
    pExcite->ActivateHWProperty(104, true);
    CKzoParam part;
    ASSERT_TRUE(pItem->GetProperty(202, part, 104));
    part.m_vtValue = KYVVARIANT(0.125);
    // Mind the argument order: the step takes the composite first and the sub-parameter last (104,
    // then 202), while GetProperty on the item above takes 202 first and 104 last.
    ASSERT_TRUE(pExcite->SetHWProperty(104, part, nullptr, 202));
    const std::wstring xml = ExciteWrite(*pExcite);
    EXPECT_NE(xml.find(L"<HwItem Id=\"" + std::to_wstring(pItem->GetId()) + L"\" Type=\"8231\" CompositeChild=\"false\" "
                                                                              L"RefCompParentItemId=\"-1\">"),
              std::wstring::npos);

    FakeIHLFile file;
    // The reader finds the item by its number through this file, so it has to be registered under
    // the number written in the text.
    file.AddItem(pItem->GetId(), pItem);
    CExcite* pRead = Excite();
    ItemNotifyRecorder notices(*pRead);
    ExciteRead(*pRead, xml, file, 2012);
    ASSERT_EQ(pRead->GetHWItem(), pItem);
    // The first notice while reading must be the one with code 1013, sent with the file as sender.
    EXPECT_EQ(notices.Records().front().nCode, 1013);
    EXPECT_EQ(notices.Records().front().sender, KZO_SENDER_FILE);
    ASSERT_NE(pRead->GetHWItemPropertyMap(), nullptr);
    EXPECT_EQ(pRead->GetHWItemPropertyMap()->size(), 2u);
    CKzoParam value;
    ASSERT_TRUE(pRead->GetHWProperty(100, value, -1));
    EXPECT_EQ(value.m_vtValue.GetValue<double>(), 2.75);
    ASSERT_TRUE(pRead->GetHWProperty(104, value, 202));
    EXPECT_EQ(value.m_vtValue.GetValue<double>(), 0.125);
    EXPECT_EQ(ExciteWrite(*pRead), xml);
}

// The text names an item that the file object can't resolve. The step must end up with neither
// item nor table, and the comparison with the whole trace list also rules out a second message.
TEST_F(ExciteTest, MissingHardwareItemLeavesTheStepWithoutOne)
{
    auto* pItem = m_model.Make<CHWItem>(ExciteHWDescriptor(kItemADC1));
    CExcite* pExcite = Excite();
    pExcite->SetHWItem(pItem);
    ExciteActivateValue(*pExcite, 100, 2.75);
    const std::wstring xml = ExciteWrite(*pExcite);

    FakeIHLFile file;   // knows no item
    CExcite* pRead = Excite();
    ExciteRead(*pRead, xml, file, 2012);
    EXPECT_EQ(pRead->GetHWItem(), nullptr);
    EXPECT_EQ(pRead->GetHWItemPropertyMap(), nullptr);
    EXPECT_EQ(m_traces, std::vector<std::wstring>{L"CExcite::Read: Activate Item's Hw Item is not available\n"});
}

// Version 2005 text holds the bounds as plain parameters. 101 = 2.5 has to move to sub-parameter
// 200 of composite 120, and 102 = -1.5 to the same place in 121. The common rate 112 = 0.25 stays
// and is also copied into 202 of both composites. The unknown 999 is dropped.
TEST_F(ExciteTest, OlderZFeedbackValuesMoveIntoTheirComposites)
{
    auto* pZPI = m_model.Make<CHWItem>(ExciteZPIDescriptor());
    const std::wstring xml = L"<Item><HwItem Id=\"" + std::to_wstring(pZPI->GetId()) +
                             L"\" Type=\"8389\" CompositeChild=\"false\" RefCompParentItemId=\"-1\"><Properties>"
                             L"<Property Name=\"Upper\" Id=\"101\" Value=\"2.5\"/>"
                             L"<Property Name=\"Lower\" Id=\"102\" Value=\"-1.5\"/>"
                             L"<Property Name=\"Rate\" Id=\"112\" Value=\"0.25\"/>"
                             L"<Property Name=\"Unknown\" Id=\"999\" Value=\"7\"/>"
                             L"</Properties></HwItem></Item>";
    FakeIHLFile file;
    file.AddItem(pZPI->GetId(), pZPI);
    CExcite* pExcite = Excite();
    ExciteRead(*pExcite, xml, file, 2005);

    const KzoParamMap* pMap = pExcite->GetHWItemPropertyMap();
    ASSERT_NE(pMap, nullptr);
    EXPECT_EQ(pMap->count(101), 0u);
    EXPECT_EQ(pMap->count(102), 0u);
    EXPECT_EQ(pMap->count(999), 0u);
    CKzoParam value;
    ASSERT_TRUE(pExcite->GetOriginalHWProperty(120, value, 200));
    EXPECT_EQ(value.m_vtValue.GetValue<double>(), 2.5);
    ASSERT_TRUE(pExcite->GetOriginalHWProperty(121, value, 200));
    EXPECT_EQ(value.m_vtValue.GetValue<double>(), -1.5);
    for (int32_t nBound : {120, 121}) {
        ASSERT_TRUE(pExcite->GetOriginalHWProperty(nBound, value, 202));
        EXPECT_EQ(value.m_vtValue.GetValue<double>(), 0.25);
    }
    ASSERT_TRUE(pExcite->GetOriginalHWProperty(112, value, -1));
    EXPECT_EQ(value.m_vtValue.GetValue<double>(), 0.25);
}

// In this format each value is an attribute named after the parameter, with a character that can't
// stand in a name written as a dash and its hex code: the space in "Tip Label" becomes -20.
// "Other" matches no parameter and is ignored, so two of the three parameters get an entry.
TEST_F(ExciteTest, FilesBeforeVersion1001NameTheValuesByCodedAttributeNames)
{
    auto* pItem = m_model.Make<CHWItem>(DescriptorBuilder(kItemADC1)
                                             .Param(100, L"Gain", KYV_R8, 1, 1.0)
                                             .Param(101, L"Tip Label", KYV_BSTR, 4, L"")
                                             .Param(102, L"Offset", KYV_R8, 1, 0.0)
                                             .Build());
    const std::wstring xml = L"<Item><HwItem Id=\"" + std::to_wstring(pItem->GetId()) +
                             L"\" Type=\"8231\" Gain=\"3.5\" Tip-20Label=\"tip A\" Other=\"1\"/></Item>";
    FakeIHLFile file;
    file.AddItem(pItem->GetId(), pItem);
    CExcite* pExcite = Excite();
    ExciteRead(*pExcite, xml, file, 1000);

    ASSERT_NE(pExcite->GetHWItemPropertyMap(), nullptr);
    EXPECT_EQ(pExcite->GetHWItemPropertyMap()->size(), 2u);   // "Offset" is not named
    CKzoParam value;
    ASSERT_TRUE(pExcite->GetActivatedProperty(100, value));
    EXPECT_EQ(value.m_vtValue.GetValue<double>(), 3.5);
    ASSERT_TRUE(pExcite->GetActivatedProperty(101, value));
    EXPECT_EQ(value.GetStringValue(), L"tip A");
}

} // namespace
