/*
 * Supplies the defaults that PC-side items inherit: measurement hooks that do nothing, results
 * reported as complete, history recorded for parameter changes, and an activation test based on
 * the item type.
 */
#include "kzo/items/VirtualHWItem.h"

#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoItemInfo.h"

CVirtualHWItem::~CVirtualHWItem() = default;

void CVirtualHWItem::OnMeasureStart() {}

void CVirtualHWItem::OnMeasureStop() {}

bool CVirtualHWItem::IsProcResultsUpdated()
{
    return true;
}

bool CVirtualHWItem::IsActivatableHWItem()
{
    const CKzoItemInfo* pInfo = GetItemInfo();
    if (pInfo != nullptr) {
        switch (pInfo->m_eItemType) {
        case kItemExternalLabVIEW:   // external LabVIEW item
        case kItemScanSettings:   // scan settings
        case kItemScanAreaWindow:   // scan-area window
        case kItemBias:   // bias
            return true;
        default:
            break;
        }
    }
    // Reached for the remaining types and also when there is no item info, so the class's own
    // override decides.
    return IsSpecSettingsItem();
}

bool CVirtualHWItem::RecordHistoryOnParamChange(const CKzoParam&, bool)
{
    return true;
}
