/*
 * Counts the holders of a chart object and deletes it at the last release; the base factory
 * creates nothing.
 */
#include "kurvix/engine/ClassBase.h"

namespace CHART_CLASSBASE_NAMESPACE {

int CClassRef::AddRef()
{
    return ++m_nRefCount;
}

void CClassRef::Release(int flag)
{
    --m_nRefCount;
    if (m_nRefCount <= 0 && flag != 1 && m_bDeleteOnRelease)
        delete this;
}

CClassRef* CClassFactory::CreateClassObject(const wchar_t* /*name*/, CClassRef* /*parent*/)
{
    return nullptr;
}

}  // namespace CHART_CLASSBASE_NAMESPACE
