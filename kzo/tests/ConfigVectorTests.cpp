/*
 * Tests how CConfigVector orders, stores, filters and copies lists of items. Each test makes its
 * items through its own CTestModel, hands them to a vector or to a static query, reads a list back
 * into a VectorList and compares it with the expected order. Most comparisons are of pointers, so
 * they show that the same items come back and not just equal ones. Output lists are often reused
 * or filled beforehand, so a getter that appended instead of replacing would fail.
 */
#include "kzo/model/CompositeItem.h"
#include "kzo/model/ConfigVector.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/tests/ModelTestItems.h"

#include <gtest/gtest.h>

#include <list>
#include <vector>

namespace {

using VectorList = CConfigVector::ItemList;

// Overrides the one virtual by which GetActivatableItems can tell this item from the plain ones
// around it.
class CActivatableTestItem : public CKzoItem {
public:
    using CKzoItem::CKzoItem;
    bool IsActivatableHWItem() override { return true; }
};

// Reduces a list to its kinds so it can be compared with the table below. No row there repeats a
// kind, so equal kinds in equal order mean equal item order.
std::vector<EKzoItemType> VectorTypes(const VectorList& items)
{
    std::vector<EKzoItemType> types;
    for (const CKzoItem* pItem : items)
        types.push_back(pItem->GetType());
    return types;
}

}  // namespace

TEST(ConfigVector, TheScanProcessorMovesBehindTheLastAmplifierOnlyWhenAsked)
{
    struct Case {
        const char* what;
        std::vector<EKzoItemType> given;
        std::vector<EKzoItemType> expected;
    };
    // In the second row the scan processor passes both amplifiers and the ADC between them, ending
    // at index 3 behind kItemDACHVAmp8. The other items keep their relative order. The last three
    // rows must come back unchanged.
    const Case cases[] = {
        {"before an amplifier",
         {kItemScanProcessor, kItemDACHVAmp1, kItemADC1},
         {kItemDACHVAmp1, kItemScanProcessor, kItemADC1}},
        {"before two amplifiers",
         {kItemScanProcessor, kItemDACHVAmp2, kItemADC1, kItemDACHVAmp8},
         {kItemDACHVAmp2, kItemADC1, kItemDACHVAmp8, kItemScanProcessor}},
        {"already behind",
         {kItemDACHVAmp1, kItemScanProcessor, kItemADC1},
         {kItemDACHVAmp1, kItemScanProcessor, kItemADC1}},
        {"no amplifier", {kItemScanProcessor, kItemADC1}, {kItemScanProcessor, kItemADC1}},
        {"no scan processor", {kItemADC1, kItemDACHVAmp1}, {kItemADC1, kItemDACHVAmp1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CTestModel model;
        VectorList items;
        for (EKzoItemType eType : c.given)
            items.push_back(model.Make(eType));

        CConfigVector vector;
        // With false the order must stay as given, even where the scan processor comes first.
        vector.SetHWItemList(items, false);
        VectorList stored;
        vector.GetHWItemList(stored);
        EXPECT_EQ(VectorTypes(stored), c.given);

        // The same vector is set again, so this call has to replace the list stored above.
        vector.SetHWItemList(items, true);
        vector.GetHWItemList(stored);
        EXPECT_EQ(VectorTypes(stored), c.expected);
    }
}

TEST(ConfigVector, ACompositeHoldingTheScanProcessorMovesAsAWhole)
{
    CTestModel model;
    auto* pComposite = model.Make<CCompositeItem>(kItemHWComposite);
    CKzoItem* pInnerAmplifier = model.Make(kItemDACHVAmp3);
    CKzoItem* pScan = model.Make(kItemScanProcessor);
    // The inner order is wrong too, so both levels need a move.
    pComposite->GetSubKzoItemList() = {pScan, pInnerAmplifier};
    CKzoItem* pAmplifier = model.Make(kItemDACHVAmp1);
    CKzoItem* pAdc = model.Make(kItemADC1);

    CConfigVector vector;
    // The composite stands at index 0 on account of the scan processor inside it, and must land
    // behind pAmplifier but still before pAdc.
    vector.SetHWItemList({pComposite, pAmplifier, pAdc}, true);
    VectorList stored;
    vector.GetHWItemList(stored);
    EXPECT_EQ(stored, (VectorList{pAmplifier, pComposite, pAdc}));
    // Inside too, the scan processor follows the amplifier.
    EXPECT_EQ(pComposite->GetSubKzoItemList(), (VectorList{pInnerAmplifier, pScan}));
}

TEST(ConfigVector, ACompositeHoldingOnlyAnAmplifierCountsAsOne)
{
    CTestModel model;
    CKzoItem* pScan = model.Make(kItemScanProcessor);
    auto* pComposite = model.Make<CCompositeItem>(kItemMicroscopeConfigurator);
    // The only amplifier is nested. The scan processor must go behind the composite as a whole,
    // staying at the top level.
    pComposite->GetSubKzoItemList() = {model.Make(kItemDACHVAmp5)};
    CConfigVector vector;
    vector.SetHWItemList({pScan, pComposite}, true);
    VectorList stored;
    vector.GetHWItemList(stored);
    EXPECT_EQ(stored, (VectorList{pComposite, pScan}));
}

TEST(ConfigVector, TheQueriesKeepTheFlattenedOrder)
{
    CTestModel model;
    CKzoItem* pFirst = model.Make(kItemScanAreaWindow);
    auto* pComposite = model.Make<CCompositeItem>(kItemActionComposite);
    CKzoItem* pInner = model.Make(kItemScanAreaWindow);
    CKzoItem* pMeasure = model.Make(kItemMeasure);
    CKzoItem* pApp = model.Make(kItemExternalCmdReceiver);
    CKzoItem* pActivatable = model.Make<CActivatableTestItem>(kItemDAC1);
    // A composite's children take its place in the order: pFirst, pInner, pMeasure, pActivatable,
    // pApp, pLast. Hence pInner comes between pFirst and pLast in the first result.
    pComposite->GetSubKzoItemList() = {pInner, pMeasure, pActivatable};
    CKzoItem* pLast = model.Make(kItemScanAreaWindow);
    const VectorList source{pFirst, pComposite, pApp, pLast};

    VectorList out{pApp};   // emptied first
    CConfigVector::GetSAWItems(&source, &out);
    EXPECT_EQ(out, (VectorList{pFirst, pInner, pLast}));
    CConfigVector::GetMeasureItems(&source, &out);
    EXPECT_EQ(out, (VectorList{pMeasure}));
    CConfigVector::GetExternalAppItems(&source, &out);
    EXPECT_EQ(out, (VectorList{pApp}));
    CConfigVector::GetActivatableItems(&source, &out);
    EXPECT_EQ(out, (VectorList{pActivatable}));
}

TEST(ConfigVector, StatusItemsAreTheTopLevelDigitalExcitations)
{
    CTestModel model;
    CKzoItem* pTop = model.Make(kItemDigitalExcitation);
    auto* pComposite = model.Make<CCompositeItem>(kItemHWComposite);
    // Unlike the queries above, GetStatusItems does not descend, so this nested excitation must be
    // absent from the result.
    pComposite->GetSubKzoItemList() = {model.Make(kItemDigitalExcitation)};
    CConfigVector vector;
    vector.SetHWItemList({pComposite, pTop, model.Make(kItemADC1)}, false);
    VectorList out{pComposite};
    vector.GetStatusItems(&out);
    EXPECT_EQ(out, (VectorList{pTop}));
}

TEST(ConfigVector, ACopyHasTheListsAndTheFileName)
{
    CTestModel model;
    CKzoItem* pAction = model.Make(kItemStart);
    CKzoItem* pInit = model.Make(kItemActivate);
    CKzoItem* pShutdown = model.Make(kItemStop);
    CConfigVector vector;
    vector.SetActionItemList({pAction});
    vector.SetInitItemList({pInit});
    vector.SetShutdownItemList({pShutdown});
    vector.SetFileName(L"/data/experiment.ihl");

    // The copy is const, so its getters must be callable on a const object. Its lists hold the
    // same item pointers as the source, since items are not cloned.
    const CConfigVector copy(vector);
    VectorList out{pInit};   // replaced, not appended to
    copy.GetActionItemList(out);
    EXPECT_EQ(out, (VectorList{pAction}));
    copy.GetInitItemList(out);
    EXPECT_EQ(out, (VectorList{pInit}));
    copy.GetShutdownItemList(out);
    EXPECT_EQ(out, (VectorList{pShutdown}));
    EXPECT_EQ(copy.GetFileName(), L"/data/experiment.ihl");
    EXPECT_EQ(vector.Validate(), 0);
}
