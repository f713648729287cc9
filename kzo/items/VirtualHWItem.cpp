#include "kzo/items/VirtualHWItem.h"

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
        case 8731:   // external LabVIEW item
        case 8783:   // scan settings
        case 8831:   // scan-area window
        case 9341:   // bias
            return true;
        default:
            break;
        }
    }
    return IsSpecSettingsItem();
}

bool CVirtualHWItem::RecordHistoryOnParamChange(const CKzoParam&, bool)
{
    return true;
}
