/*
 * Only defines the image view's destructor; its behaviour comes from CMeasureRecieveItem.
 */
#include "kzo/items/MeasureImageItem.h"

CMeasureImageItem::~CMeasureImageItem() = default;
