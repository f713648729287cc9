/*
 * Gives receive views an empty default for channel blocks and tells page views from the others by
 * item type.
 */
#include "kzo/items/MeasureRecieveItem.h"

#include "kzo/model/ItemKinds.h"

CMeasureRecieveItem::~CMeasureRecieveItem() = default;

void CMeasureRecieveItem::ReceiveMeasureData(CKzoPin*, CKzoPin*, int, void*) {}

bool CMeasureRecieveItem::IsPageReceiveItem()
{
    const EKzoItemType eType = GetType();
    return eType == kItemMeasureImage || eType == kItemMeasureImageLine || eType == kItemMeasureSpec;
}
