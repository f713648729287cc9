#include "kzo/model/CompositeItem.h"
#include "kzo/model/ConfigVector.h"
#include "kzo/tests/ModelTestItems.h"

#include <gtest/gtest.h>

#include <list>
#include <vector>

namespace {

using VectorList = CConfigVector::ItemList;

class CActivatableTestItem : public CKzoItem {
public:
    using CKzoItem::CKzoItem;
    bool IsActivatableHWItem() override { return true; }
};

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
    const Case cases[] = {
        {"before an amplifier", {9239, 9421, 8231}, {9421, 9239, 8231}},
        {"before two amplifiers", {9239, 9431, 8231, 9467}, {9431, 8231, 9467, 9239}},
        {"already behind", {9421, 9239, 8231}, {9421, 9239, 8231}},
        {"no amplifier", {9239, 8231}, {9239, 8231}},
        {"no scan processor", {8231, 9421}, {8231, 9421}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CTestModel model;
        VectorList items;
        for (EKzoItemType eType : c.given)
            items.push_back(model.Make(eType));

        CConfigVector vector;
        vector.SetHWItemList(items, false);
        VectorList stored;
        vector.GetHWItemList(stored);
        EXPECT_EQ(VectorTypes(stored), c.given);

        vector.SetHWItemList(items, true);
        vector.GetHWItemList(stored);
        EXPECT_EQ(VectorTypes(stored), c.expected);
    }
}

TEST(ConfigVector, ACompositeHoldingTheScanProcessorMovesAsAWhole)
{
    CTestModel model;
    auto* pComposite = model.Make<CCompositeItem>(8563);
    CKzoItem* pInnerAmplifier = model.Make(9433);
    CKzoItem* pScan = model.Make(9239);
    pComposite->GetSubKzoItemList() = {pScan, pInnerAmplifier};
    CKzoItem* pAmplifier = model.Make(9421);
    CKzoItem* pAdc = model.Make(8231);

    CConfigVector vector;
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
    CKzoItem* pScan = model.Make(9239);
    auto* pComposite = model.Make<CCompositeItem>(9127);
    pComposite->GetSubKzoItemList() = {model.Make(9439)};
    CConfigVector vector;
    vector.SetHWItemList({pScan, pComposite}, true);
    VectorList stored;
    vector.GetHWItemList(stored);
    EXPECT_EQ(stored, (VectorList{pComposite, pScan}));
}

TEST(ConfigVector, TheQueriesKeepTheFlattenedOrder)
{
    CTestModel model;
    CKzoItem* pFirst = model.Make(8831);
    auto* pComposite = model.Make<CCompositeItem>(3637);
    CKzoItem* pInner = model.Make(8831);
    CKzoItem* pMeasure = model.Make(8933);
    CKzoItem* pApp = model.Make(9829);
    CKzoItem* pActivatable = model.Make<CActivatableTestItem>(8221);
    pComposite->GetSubKzoItemList() = {pInner, pMeasure, pActivatable};
    CKzoItem* pLast = model.Make(8831);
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
    CKzoItem* pTop = model.Make(8233);
    auto* pComposite = model.Make<CCompositeItem>(8563);
    pComposite->GetSubKzoItemList() = {model.Make(8233)};
    CConfigVector vector;
    vector.SetHWItemList({pComposite, pTop, model.Make(8231)}, false);
    VectorList out{pComposite};
    vector.GetStatusItems(&out);
    EXPECT_EQ(out, (VectorList{pTop}));
}

TEST(ConfigVector, ACopyHasTheListsAndTheFileName)
{
    CTestModel model;
    CKzoItem* pAction = model.Make(3593);
    CKzoItem* pInit = model.Make(3607);
    CKzoItem* pShutdown = model.Make(3617);
    CConfigVector vector;
    vector.SetActionItemList({pAction});
    vector.SetInitItemList({pInit});
    vector.SetShutdownItemList({pShutdown});
    vector.SetFileName(L"/data/experiment.ihl");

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
