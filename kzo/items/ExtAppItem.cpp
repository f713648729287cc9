/*
 * Gives the base class's destructor its one out-of-line definition.
 */
#include "kzo/items/ExtAppItem.h"

CExtAppItem::~CExtAppItem() = default;
