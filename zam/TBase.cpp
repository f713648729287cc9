#include "zam/TBase.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>

namespace {

struct Registry {
    std::mutex mutex;
    std::vector<NTClassBase::SNewAllocData> records;
};

Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

void Record(void* block, std::size_t size, bool array)
{
    auto& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    registry.records.push_back({block, size, array ? -1 : 1, array});
}

// Forgets a block that is freed before all its objects were constructed (a constructor threw),
// so a later object at a reused address is not taken for one of ours.
void Forget(void* block)
{
    auto& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    std::erase_if(registry.records, [block](const NTClassBase::SNewAllocData& r) { return r.pAddress == block; });
}

// The array new-expression puts the element count in front of the elements, at the start of the
// block (the Itanium C++ ABI, for elements aligned to at most a size_t). A count that does not fit
// the block is taken as one element filling it.
constexpr std::size_t kArrayCookie = sizeof(std::size_t);

void ReadArrayCount(NTClassBase::SNewAllocData& record)
{
    std::size_t count = 0;
    if (record.nSize > kArrayCookie)
        std::memcpy(&count, record.pAddress, sizeof count);
    const std::size_t bytes = record.nSize > kArrayCookie ? record.nSize - kArrayCookie : 0;
    if (count == 0 || count > bytes || bytes % count != 0 || count > INT32_MAX)
        count = 1;
    record.nCount = static_cast<int>(count);
    record.nElementSize = bytes / count;
    record.nNextElement = 0;
}

}  // namespace

std::vector<NTClassBase::SNewAllocData> NTClassBase::GetNewAllocRecords()
{
    auto& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    return registry.records;
}

CTBase::CTBase()
{
    DecideAllocKind();
}

CTBase::CTBase(const CTBase&)
{
    DecideAllocKind();
}

CTBase& CTBase::operator=(const CTBase&)
{
    return *this;
}

void CTBase::DecideAllocKind()
{
    auto& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    const auto* self = reinterpret_cast<const std::byte*>(this);
    auto& records = registry.records;
    const auto it = std::find_if(records.begin(), records.end(), [self](const NTClassBase::SNewAllocData& r) {
        const auto* begin = static_cast<const std::byte*>(r.pAddress);
        return self >= begin && self < begin + r.nSize;
    });
    if (it == records.end())
        return;
    if (it->bArray) {
        if (it->nCount < 0)
            ReadArrayCount(*it);
        // Only the first object constructed in each element is that element; the CTBase members of
        // an element are parts of it, not heap objects of their own.
        const auto* elements = static_cast<const std::byte*>(it->pAddress) + kArrayCookie;
        if (self < elements || it->nElementSize == 0)
            return;
        const auto index = static_cast<std::size_t>(self - elements) / it->nElementSize;
        if (index < static_cast<std::size_t>(it->nNextElement))
            return;
        it->nNextElement = static_cast<int>(index) + 1;
        m_bArrayElement = true;
    }
    m_nAllocKind = AllocNew;
    if (--it->nCount <= 0)
        records.erase(it);
}

int CTBase::AddRef()
{
    return ++m_nRefCount;
}

void CTBase::Release(int keep)
{
    if (m_nAllocKind == AllocPermanent && m_nRefCount <= 0) {
        m_nRefCount = 1;
        return;
    }
    --m_nRefCount;
    if (m_nRefCount <= 0 && keep == 0) {
        // An element of an array cannot be freed alone; the array goes with delete[].
        if (m_nAllocKind == AllocNew && !m_bArrayElement) {
            delete this;
            return;
        }
        m_nRefCount = 0;
    }
    if (m_nAllocKind == AllocPermanent && m_nRefCount <= 0)
        m_nRefCount = 1;
}

void CTBase::SetPermanent()
{
    m_nAllocKind = AllocPermanent;
    if (m_nRefCount < 1)
        m_nRefCount = 1;
}

void* CTBase::operator new(std::size_t size)
{
    void* block = ::operator new(size);
    try {
        Record(block, size, false);
    } catch (...) {
        ::operator delete(block);
        throw;
    }
    return block;
}

void* CTBase::operator new[](std::size_t size)
{
    void* block = ::operator new[](size);
    try {
        Record(block, size, true);
    } catch (...) {
        ::operator delete[](block);
        throw;
    }
    return block;
}

void CTBase::operator delete(void* block) noexcept
{
    if (!block)
        return;
    Forget(block);
    ::operator delete(block);
}

void CTBase::operator delete[](void* block) noexcept
{
    if (!block)
        return;
    Forget(block);
    ::operator delete[](block);
}
