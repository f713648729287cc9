/*
 * Ends the chain of IsTypeOf calls at the root class and lets IsInstanceOf test against the
 * virtual GetInstanceType.
 */
#include "ovik/ClassType.h"

const wchar_t* const CTClassType::CLASS_TYPE = L"CTClassType";

const wchar_t* CTClassType::GetInstanceType() const
{
    return CLASS_TYPE;
}

int CTClassType::IsTypeOf(const wchar_t* type) const
{
    return type == CLASS_TYPE ? 1 : 0;
}

int CTClassType::IsInstanceOf(const wchar_t* type) const
{
    return type == GetInstanceType() ? 1 : 0;
}
