#include "kzo/items/VirtualHWItem.h"

CVirtualHWItem::~CVirtualHWItem() = default;
