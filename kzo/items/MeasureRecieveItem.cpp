#include "kzo/items/MeasureRecieveItem.h"

CMeasureRecieveItem::~CMeasureRecieveItem() = default;

void CMeasureRecieveItem::ReceiveMeasureData(CKzoPin*, CKzoPin*, int, void*) {}

bool CMeasureRecieveItem::IsPageReceiveItem()
{
    const EKzoItemType eType = GetType();
    return eType == 8971 || eType == 9133 || eType == 8999;
}
