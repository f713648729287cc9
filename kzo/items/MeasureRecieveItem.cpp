#include "kzo/items/MeasureRecieveItem.h"

CMeasureRecieveItem::~CMeasureRecieveItem() = default;
