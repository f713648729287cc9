// The kinds table against the factory, the descriptor classes and the delivered palette.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <filesystem>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "kzo/items/ActionSubKzoItem.h"
#include "kzo/items/Excite.h"
#include "kzo/items/ScanAreaWindowItem.h"
#include "kzo/model/ILUtility.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemProfile.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/KzoItemManager.h"
#include "kzo/model/KzoKinds.h"
#include "kzo/model/KzoProcGroupItemInfo.h"
#include "kzo/model/PaletteItem.h"
#include "kzo/tests/support/DescriptorBuilder.h"

namespace {

// Converts each wide character to one char with no encoding step, so only characters that fit in a
// char come out right. That is enough for the failure message it feeds; the name comparison itself
// stays on wide strings.
std::string KindsNarrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

// Walks the palette tree depth first and enters each group by recursion, with one map shared by
// all levels. The type is the key, so a type found twice keeps the descriptor visited last. The
// map holds bare pointers into the palette, so the palette has to outlive it.
void KindsCollectDelivered(const CPaletteItemGroup& group, std::map<EKzoItemType, const CKzoItemInfo*>& kinds)
{
    for (const auto& pChild : group.GetChildren()) {
        // A child that is neither an entry nor a group is passed over without a failure.
        if (const auto* pEntry = dynamic_cast<const CPaletteItem*>(pChild.get()))
            kinds[pEntry->GetItemInfo()->m_eItemType] = pEntry->GetItemInfo();
        else if (const auto* pGroup = dynamic_cast<const CPaletteItemGroup*>(pChild.get()))
            KindsCollectDelivered(*pGroup, kinds);
    }
}

// Turns the table's class tag into the exact class to expect. Returning a reference is fine
// because type_info objects live until the program ends.
const std::type_info& KindsInfoClassOf(EKzoInfoClass eInfoClass)
{
    switch (eInfoClass) {
    case EKzoInfoClass::ScanAreaWindow:
        return typeid(CKzoSAWItemInfo);
    case EKzoInfoClass::ProcGroup:
        return typeid(CKzoProcGroupItemInfo);
    case EKzoInfoClass::Plain:
        break;
    }
    // Plain leaves the switch to arrive here, and so would a tag without a case: a new tag needs
    // its own case, or the test expects the base descriptor for it.
    return typeid(CKzoItemInfo);
}

}  // namespace

TEST(KindsTable, RowsAscendByTypeAndAreFoundByIt)
{
    // Starting at 0 makes the first row prove that its type is positive. The comparison is strict,
    // so a repeated type fails as well as a descending one.
    EKzoItemType ePrevious = 0;
    for (const SKzoKind& kind : KzoKinds()) {
        SCOPED_TRACE(kind.eType);
        EXPECT_GT(kind.eType, ePrevious);
        ePrevious = kind.eType;
        EXPECT_NE(kind.pfnCreate, nullptr);
        EXPECT_NE(kind.pClass, nullptr);
        // Compares addresses, not contents: the lookup has to return the row inside the table, not
        // a copy of it.
        EXPECT_EQ(FindKzoKind(kind.eType), &kind);
    }
    // Types without a row must give null, not the nearest row. 0 and -3 lie below every row, since
    // the loop above demands positive types.
    for (EKzoItemType eType : {0, 1, kTestKindL, kTestKindUnknown, -3})
        EXPECT_EQ(FindKzoKind(eType), nullptr) << eType;
}

// Every kind of the delivered palette has a row; every row with a delivered name is in the palette
// under that name; the palette reads each kind into the descriptor class of its row.
TEST(KindsTable, AgreesWithTheDeliveredPalette)
{
    // Declared before the map because the collected descriptors belong to the palette loaded here
    // and are read until the end of the test.
    CItemProfile profile;
    const std::filesystem::path palette = std::filesystem::path(CILUtility::GetModuleFolder()) / L"defaultpalette.xml";
    // Loading reports success as 1. The assertion stops the test here, before the root group is
    // dereferenced.
    ASSERT_EQ(profile.LoadPalette(palette.wstring().c_str()), 1);
    std::map<EKzoItemType, const CKzoItemInfo*> delivered;
    KindsCollectDelivered(*profile.GetRootGroup(), delivered);
    // With an empty map the next loop would check nothing and still pass.
    ASSERT_FALSE(delivered.empty());
    for (const auto& [eType, pInfo] : delivered) {
        SCOPED_TRACE(eType);
        const SKzoKind* pKind = FindKzoKind(eType);
        // An assertion, not an expectation, because the following lines dereference pKind. It ends
        // the whole test, so kinds later in the map stay unchecked until this one has its row.
        ASSERT_NE(pKind, nullptr) << "a delivered kind without a row: " << KindsNarrow(pInfo->m_strName);
        ASSERT_NE(pKind->pszDeliveredName, nullptr);
        EXPECT_EQ(pInfo->m_strName, pKind->pszDeliveredName);
        // typeid demands the exact class. A dynamic_cast to CKzoItemInfo would also accept the
        // derived descriptor classes and so miss a Plain row read into one of them.
        EXPECT_TRUE(typeid(*pInfo) == KindsInfoClassOf(pKind->eInfoClass));
    }
    // The opposite direction, from table to palette. A row with a null name may be absent from the
    // palette; if it were delivered, the loop above would already have failed on that name.
    for (const SKzoKind& kind : KzoKinds()) {
        if (kind.pszDeliveredName != nullptr) {
            EXPECT_EQ(delivered.count(kind.eType), 1u) << kind.eType << " is not delivered";
        }
    }
}

TEST(KindsTable, ProcedureAndHardwareFamiliesFollowThePaletteType)
{
    for (const SKzoKind& kind : KzoKinds()) {
        SCOPED_TRACE(kind.eType);
        // Comparing two truth values tests both directions at once: a row with the flag needs
        // palette type 1, and a row of palette type 1 needs the flag. The same holds below for
        // hardware and 2, so no row can carry both flags.
        EXPECT_EQ(kind.Is(kKindProcedure), CKzoItem::GetPaletteType(kind.eType) == 1);
        EXPECT_EQ(kind.Is(kKindHardware), CKzoItem::GetPaletteType(kind.eType) == 2);
    }
}

// The two sweep-context questions differ in the bias item alone: it is a sweep context of the
// controller, while activations list only the sweep-context blocks as such.
TEST(KindsTable, SweepContextFamiliesDifferOnlyInTheBiasItem)
{
    for (const SKzoKind& kind : KzoKinds()) {
        SCOPED_TRACE(kind.eType);
        // The block family has to lie inside the wider one: a row flagged only as a block would be
        // missed by code that asks the wider question.
        if (kind.Is(kKindSweepContextBlock)) {
            EXPECT_TRUE(kind.Is(kKindSweepContext));
        }
        // The left side is true for a row in the wide family but not in the narrow one. That must
        // be so for kItemBias and for no other row, so elsewhere the two flags agree.
        EXPECT_EQ(kind.Is(kKindSweepContext) && !kind.Is(kKindSweepContextBlock), kind.eType == kItemBias);
    }
}

// Each family holds exactly the kinds its users listed before they asked the table; the numbered
// families number their kinds in the order the controller counts them.
TEST(KindsTable, FamiliesHoldTheirKindsAndNumbers)
{
    // When numbers is filled, it runs parallel to kinds and is read by the same index without a
    // bounds check, so both lists need equal length and matching order.
    struct Case {
        const char* pszName;
        uint64_t nFamily;
        std::vector<EKzoItemType> kinds;
        std::vector<int32_t> numbers;   // empty for a family without numbers
    };
    // Listed in number order, because the amplifier case pairs this list by index with 1 to 8. It
    // is also part of the control targets, where order does not matter.
    const std::vector<EKzoItemType> amps = {kItemDACHVAmp1, kItemDACHVAmp2, kItemDACHVAmp3, kItemDACHVAmp4,
                                            kItemDACHVAmp5, kItemDACHVAmp6, kItemDACHVAmp7, kItemDACHVAmp8};
    const std::vector<EKzoItemType> named = {
        kItemDAC1, kItemDAC2, kItemDAC3, kItemDAC4, kItemPllHSDAC1, kItemPllHSDAC2, kItemPLL, kItemPllLockinMode,
        kItemKelvinPIController, kItemSTMPI, kItemZPIController, kItemDissPIControl, kItemPLLPIControl};
    // The control targets start from the named controls, so a kind added to that list is expected
    // in both families. With 13 named kinds, 15 added next and 8 amplifiers, 36 kinds are
    // expected.
    std::vector<EKzoItemType> targets = named;
    targets.insert(targets.end(), {kItemAuxPIController, kItemSummingJunction, kItemNCO1Multiplier8501,
                                   kItemScanProcessor, kItemSAUUnit0, kItemSAUUnit1, kItemSAUUnit2, kItemSAUUnit3,
                                   kItemSAUUnit4, kItemSAUUnit5, kItemSAUUnit6, kItemSAUUnit7, kItemCHDrive1,
                                   kItemCHDrive2, kItemLmqPLL});
    targets.insert(targets.end(), amps.begin(), amps.end());
    // A kind may stand in several families; kItemPLL, for one, is in the manager status, the named
    // controls and the demodulators. Numbers need not be unique either: among the high-speed
    // outputs kItemCHDrive2 and kItemLmqPLL both have 2.
    const Case cases[] = {
        {"configured alone", kKindConfiguredAlone,
         {kItemScanAreaWindow, kItemBias, kItemTimeSpecSettings, kItemMPIZ, kItemMPIBias}, {}},
        {"configured on a change", kKindConfiguredOnChange, {kItemScanSettings, kItemDriftSettings}, {}},
        {"high-speed inputs", kKindHighSpeedInput, {kItemCHInput1, kItemCHInput2}, {}},
        {"low-speed inputs", kKindLowSpeedInput, {kItemCHInput3, kItemCHInput4}, {}},
        {"state boundaries", kKindStateBoundary, {kItemState, kItemStop, kItemPauseContinue}, {}},
        {"procedure structure", kKindProcedureStructure, {kItemState, kItemStart, kItemStop}, {}},
        {"counted waits", kKindCountedWait, {kItemLoop, kItemDelay}, {}},
        {"comparisons", kKindComparison, {kItemCondition, kItemWatch}, {}},
        {"branching", kKindBranching, {kItemCondition, kItemScriptCondition, kItemWatch}, {}},
        {"filters", kKindLmqFilter, {kItemLowPassFilter1, kItemLowPassFilter2}, {}},
        {"lock-ins", kKindLmqLockin, {kItemLmqLockin1, kItemLmqLockin2}, {}},
        {"drives", kKindCHDrive, {kItemCHDrive1, kItemCHDrive2}, {}},
        {"manager status", kKindManagerStatus, {kItemPLL, kItemADC1, kItemADC2, kItemHWComposite}, {}},
        {"manager settings", kKindManagerSettings, {kItemScanSettings, kItemScanAreaWindow}, {}},
        {"amplifiers", kKindDACHVAmp, amps, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"control targets", kKindControlTarget, targets, {}},
        {"named controls", kKindNamedControl, named, {}},
        {"routing", kKindConfigRouting,
         {kItemSwitch8093, kItemSwitch8293, kItemSwitch8297, kItemSwitch8311, kItemSwitch8317, kItemSwitch8329,
          kItemSwitch8353, kItemSwitch8363, kItemSwitch8677, kItemCECSSwitch, kItemDigitalExcitation, kItemTTLOut0,
          kItemTTLOut2, kItemSAUUnit0, kItemSAUUnit1, kItemSAUUnit2, kItemSAUUnit3, kItemSAUUnit4, kItemSAUUnit5,
          kItemSAUUnit6, kItemSAUUnit7},
         {}},
        {"demodulators", kKindConfigDemodulator,
         {kItemLockin8101, kItemLockin8369, kItemLockin8627, kItemPLL, kItemPllLockinMode, kItemPllNCO8243,
          kItemPllNCO8419, kItemPllNCO8423, kItemReceiverPhase8431, kItemReceiverPhase8443, kItemPllPhaseShifter,
          kItemPLLLockGuard, kItemCrossCoupling, kItemAmpDAC},
         {}},
        {"converters", kKindConfigConverter,
         {kItemADC1, kItemADC2, kItemPllHSADC1, kItemPllHSADC2, kItemAmplifier, kItemAttenuator, kItemMultiplier,
          kItemInputBlock1, kItemInputBlock2, kItemOutputBlock1, kItemOutputBlock2},
         {}},
        {"PI controllers", kKindConfigPIController,
         {kItemKelvinPIController, kItemZPIController, kItemDissPIControl, kItemPLLPIControl, kItemSTMPI}, {}},
        {"front-end inputs", kKindFrontEndInput, {kItemCHInput1, kItemCHInput2, kItemCHInput3, kItemCHInput4}, {}},
        {"sweep settings", kKindSweepSettings,
         {kItemRampSpecSettings, kItemFrequencySweepSettings, kItemFiberSweepSettings}, {}},
        {"status-bit settings", kKindSpecStatusBit,
         {kItemRampSpecSettings, kItemTimeSpecSettings, kItemFrequencySweepSettings, kItemFiberSweepSettings}, {}},
        {"converters with a full scale", kKindLumoADC,
         {kItemLumoADC1, kItemLumoADC2, kItemLumoADC3, kItemLumoADC4, kItemLumoADC5}, {}},
        {"changes without lines", kKindChangeWritesNothing,
         {kItemScanSettings, kItemKyvPulvor, kItemKyvPulvor9337, kItemMPIZ, kItemMPIBias, kItemDriftSettings}, {}},
        {"peak items", kKindPeakItem, {kItemPLLPeakSearch, kItemPLLPeakMeasurement, kItemPLLLockGuard}, {}},
        {"high-speed outputs", kKindHighSpeedOutput, {kItemCHDrive1, kItemCHDrive2, kItemLmqPLL}, {1, 2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // Sorts a copy, since the family is expected in ascending type order while c.kinds must
        // keep the order that its numbers follow.
        std::vector<EKzoItemType> expected = c.kinds;
        std::sort(expected.begin(), expected.end());
        const std::list<EKzoItemType> listed = KzoKindList(c.nFamily);
        // Comparing whole sequences catches a missing kind, an extra one and one listed twice.
        EXPECT_EQ(std::vector<EKzoItemType>(listed.begin(), listed.end()), expected);
        for (size_t i = 0; i < c.kinds.size(); ++i) {
            SCOPED_TRACE(c.kinds[i]);
            EXPECT_TRUE(KzoKindIs(c.kinds[i], c.nFamily));
            // 0 stands for no number. kItemCHDrive2 answers 2 as a high-speed output but 0 as a
            // drive, because the number counts only for the numbered family asked about.
            EXPECT_EQ(KzoKindNumber(c.kinds[i], c.nFamily), c.numbers.empty() ? 0 : c.numbers[i]);
        }
        // A number answers only inside its family, and a kind of no row is in none.
        EXPECT_EQ(KzoKindNumber(kItemDACHVAmp3, c.nFamily), c.nFamily == kKindDACHVAmp ? 3 : 0);
        EXPECT_FALSE(KzoKindIs(kTestKindUnknown, c.nFamily));
    }
    for (const SKzoKind& kind : KzoKinds()) {
        SCOPED_TRACE(kind.eType);
        // Keeps only the flags of numbered families. A row has a single nNumber, so it may belong
        // to one such family at most; in two, the same number would have to serve both.
        const uint64_t nNumbered = kind.nFamilies & kKindNumberedFamilies;
        EXPECT_LE(std::popcount(nNumbered), 1);
        // Checked both ways: a row in a numbered family needs a number other than 0, and a row
        // outside them must hold 0. This is what lets 0 mean no number.
        EXPECT_EQ(kind.nNumber != 0, nNumbered != 0);
    }
}

// The model and the blocks ask an item these questions in place of a cast to a class above them:
// every kind answers as its class would, and so does an item of no kind.
TEST(KindsTable, EveryKindAnswersTheLowerLayersAsItsClass)
{
    // The descriptors are declared before the items because locals are destroyed in reverse order:
    // each item goes while the descriptor it was created from is still held here.
    std::vector<CClassRefPtr<CKzoItemInfo>> infos;
    std::vector<std::unique_ptr<CKzoItem>> items;
    for (const SKzoKind& kind : KzoKinds()) {
        infos.push_back(DescriptorBuilder(kind.eType).GeneralProperties().Build());
        items.push_back(kind.pfnCreate(infos.back().get()));
    }
    // This type has no row and so no creator function, which is why the base class is constructed
    // directly. It covers the answers of an item that overrides nothing.
    infos.push_back(DescriptorBuilder(kTestKindUnknown).GeneralProperties().Build());
    items.push_back(std::make_unique<CKzoItem>(1, infos.back().get()));
    for (const auto& pOwned : items) {
        ASSERT_NE(pOwned, nullptr);
        CKzoItem* pItem = pOwned.get();
        SCOPED_TRACE(pItem->GetType());
        // Each answer is set against the cast it replaces, so a class that gains or loses a base
        // without changing its answer fails here.
        EXPECT_EQ(pItem->IsActionItem(), dynamic_cast<CActionPrimitive*>(pItem) != nullptr);
        EXPECT_EQ(pItem->GetActionChildList() != nullptr, dynamic_cast<CActionSubKzoItem*>(pItem) != nullptr);
        EXPECT_EQ(pItem->IsActivateItem(), dynamic_cast<CExcite*>(pItem) != nullptr);
        // Compares pointers, so an item of another class has to answer null and a scan area window
        // has to return itself.
        EXPECT_EQ(pItem->AsScanAreaWindow(), dynamic_cast<CScanAreaWindowItem*>(pItem));
        // Unwired and with default values: in no state, driving no hardware item, asking nothing.
        EXPECT_EQ(pItem->GetParentStateItem(), nullptr);
        EXPECT_EQ(pItem->GetActivatedHWItem(), nullptr);
        EXPECT_EQ(pItem->GetActivatedHWParams(), nullptr);
        EXPECT_FALSE(pItem->IsYesNoMessage());
        EXPECT_FALSE(pItem->IsMasterOscillator());
    }
}
