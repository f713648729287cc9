/*
 * Both methods act on the result of their own atomic step, without a second read.
 */
#include "kzo/model/ClassRef.h"

int32_t CClassRef::AddRef()
{
    return m_nRefCount.fetch_add(1) + 1;
}

void CClassRef::Release(int32_t bKeep)
{
    const int32_t count = m_nRefCount.fetch_sub(1) - 1;
    if (count > 0 || bKeep == 1 || m_bDeleteWhenUnused == 0)
        return;
    delete this;
}
