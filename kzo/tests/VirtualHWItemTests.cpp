/*
 * Checks which virtual hardware items count as activatable, and which holder and marker an item
 * starts with and hands to a copy. A CTestModel makes the items from an item type, so one class
 * can stand for many types.
 */
#include "kzo/items/ExternalVirtualHW.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoParam.h"
#include "kzo/tests/ModelTestItems.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A settings item whose type is not in the activatable list but that reports spectroscopy.
class CSpecSettingsTestItem : public CExternalVirtualHW {
public:
    using CExternalVirtualHW::CExternalVirtualHW;
    bool IsSpecSettingsItem() override { return true; }
};

}  // namespace

TEST(VirtualHWItem, ActivatableForItsListedTypesAndSpectroscopySettings)
{
    struct Case {
        EKzoItemType eType;
        bool bSpec;
        bool bActivatable;
    };
    // The first four types are activatable by type alone and the next two are not. The last two
    // are built as the subclass, whose override reports spectroscopy.
    const Case cases[] = {
        {kItemExternalLabVIEW, false, true},    {kItemScanSettings, false, true},
        {kItemScanAreaWindow, false, true},     {kItemBias, false, true},
        {kItemExternalVirtualHW, false, false}, {kItemDriftSettings, false, false},
        {kItemRampSpecSettings, true, true},    {kItemFrequencySweepSettings, true, true},
    };
    CTestModel model;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.eType) + (c.bSpec ? " spectroscopy" : ""));
        CVirtualHWItem* pItem = c.bSpec ? static_cast<CVirtualHWItem*>(model.Make<CSpecSettingsTestItem>(c.eType))
                                        : model.Make<CExternalVirtualHW>(c.eType);
        EXPECT_EQ(pItem->IsActivatableHWItem(), c.bActivatable);
    }
}

TEST(VirtualHWItem, StartsWithoutHolderOrMarkerAndCopiesBoth)
{
    CTestModel model;
    auto* pHolder = model.Make<CExternalVirtualHW>(kItemMeasure);
    auto* pItem = model.Make<CExternalVirtualHW>(kItemExternalVirtualHW);
    EXPECT_EQ(pItem->GetHolderItem(), nullptr);
    EXPECT_EQ(pItem->GetMarker(), 0);
    EXPECT_TRUE(pItem->IsProcResultsUpdated());
    CKzoParam param;
    EXPECT_TRUE(pItem->RecordHistoryOnParamChange(param, false));

    pItem->SetHolderItem(pHolder);
    pItem->AssignMarker(26);
    // Both setters run before the copy, with values unlike the defaults of null and 0, so a copy
    // that started afresh would fail. The holder is compared by address.
    CExternalVirtualHW copy(*pItem);
    EXPECT_EQ(copy.GetHolderItem(), pHolder);
    EXPECT_EQ(copy.GetMarker(), 26);
}
