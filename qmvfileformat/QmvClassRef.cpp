/*
 * Counts references atomically for data pages and for the parameter blob they share, and deletes
 * the object when a release leaves none.
 */
#include "qmvfileformat/QmvClassRef.h"

#include <algorithm>
#include <new>

int CQmvClassRef::AddRef()
{
    return m_lRefCount.fetch_add(1) + 1;
}

void CQmvClassRef::Release(int bKeep)
{
    const int32_t count = m_lRefCount.fetch_sub(1) - 1;
    // A page that was never counted drops from 0 to -1 and is deleted too, so its creator can
    // discard it with Release.
    if (count > 0 || bKeep == 1)
        return;
    if (m_nAutoDelete != 0)
        delete this;
}

CKyvPRMDataHolder* CKyvPRMDataHolder::CreateInstance()
{
    return new (std::nothrow) CKyvPRMDataHolder();
}

uint32_t CKyvPRMDataHolder::AddRef()
{
    return m_ulRefCount.fetch_add(1) + 1;
}

uint32_t CKyvPRMDataHolder::Release()
{
    if (m_ulRefCount.fetch_sub(1) == 1)
        delete this;
    return 0;
}

std::vector<uint8_t> CKyvPRMDataHolder::SetDataBuffer(std::vector<uint8_t> buffer)
{
    std::swap(m_pBuffer, buffer);
    return buffer;
}

uint32_t CKyvPRMDataHolder::GetDataSize() const
{
    // The size is set separately from the buffer, so the smaller of the two is reported.
    return static_cast<uint32_t>(std::min<std::size_t>(m_unDataSize, m_pBuffer.size()));
}
