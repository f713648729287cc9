/*
 * Gives groups and containers their runtime types and draws a group through its children alone, so
 * an empty one paints nothing.
 */
#include "zam/TDGroupObject.h"

const CTType CTDGroupObject::ms_ClassType(&CTDObject::GetClassType(), L"CTDGroupObject",
                                          &CTDGroupObject::CreateObject);
const CTType CTDContainerObject::ms_ClassType(&CTDGroupObject::GetClassType(), L"CTDContainerObject",
                                              &CTDContainerObject::CreateObject);

void CTDGroupObject::Draw(CTDGC& gc)
{
    DrawChild(gc);
}

