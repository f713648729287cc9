/*
 * Gives the abstract memory-scope base its out-of-line destructor.
 */
#include "kzo/items/MeasureMemScopeBase.h"

CMeasureMemScopeBase::~CMeasureMemScopeBase() = default;
