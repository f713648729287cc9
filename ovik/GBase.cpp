#include "ovik/GBase.h"

#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace {

// A block from CGBase::operator new or operator new[] whose objects are still to be constructed.
struct AllocationRecord {
    std::uintptr_t address;
    std::size_t size;
    bool array;
    // Arrays learn their layout when their first element is constructed.
    bool layoutKnown = false;
    std::uintptr_t first = 0;
    std::size_t elementSize = 0;
    std::size_t elements = 0;
    std::size_t claimed = 0;   // elements whose objects have been constructed
};

struct Registry {
    std::mutex mutex;   // cheap, and keeps concurrent creation on two threads from corrupting it
    std::vector<AllocationRecord> records;
};

Registry& GetRegistry()
{
    // Never destroyed: blocks may still be freed by other static destructors at exit.
    static Registry* registry = new Registry();
    return *registry;
}

void AddRecord(void* block, std::size_t size, bool array)
{
    Registry& registry = GetRegistry();
    std::lock_guard lock(registry.mutex);
    registry.records.push_back(AllocationRecord{reinterpret_cast<std::uintptr_t>(block), size, array});
}

void RemoveRecords(void* block)
{
    Registry& registry = GetRegistry();
    std::lock_guard lock(registry.mutex);
    const auto address = reinterpret_cast<std::uintptr_t>(block);
    std::erase_if(registry.records, [address](const AllocationRecord& r) { return r.address == address; });
}

// The element count that operator new[] stored in the array header, just before the first
// element. Checked against the block, since it is read from memory we did not write.
bool LearnArrayLayout(AllocationRecord& record, std::uintptr_t first)
{
    const std::size_t header = first - record.address;
    if (header < sizeof(std::size_t) || header >= record.size)
        return false;
    std::size_t count = 0;
    std::memcpy(&count, reinterpret_cast<const void*>(first - sizeof(std::size_t)), sizeof count);
    const std::size_t body = record.size - header;
    if (count == 0 || body % count != 0 || body / count < sizeof(CGBase))
        return false;
    record.layoutKnown = true;
    record.first = first;
    record.elements = count;
    record.elementSize = body / count;
    return true;
}

}  // namespace

CGBase::CGBase()
{
    DecideAllocKind();
}

CGBase::CGBase(const CGBase& /*other*/)
{
    DecideAllocKind();
}

CGBase& CGBase::operator=(const CGBase& /*other*/)
{
    return *this;
}

CGBase::~CGBase() = default;

void CGBase::DecideAllocKind()
{
    Registry& registry = GetRegistry();
    std::lock_guard lock(registry.mutex);
    const auto self = reinterpret_cast<std::uintptr_t>(this);
    // The newest block first: a freed block's address may be handed out again.
    for (auto it = registry.records.rbegin(); it != registry.records.rend(); ++it) {
        AllocationRecord& record = *it;
        if (self < record.address || self - record.address >= record.size)
            continue;
        if (!record.array) {
            // The first object built in the block is the one new made; later ones are its members.
            m_nAllocKind = kHeap;
            registry.records.erase(std::next(it).base());
            return;
        }
        if (!record.layoutKnown && !LearnArrayLayout(record, self))
            return;   // not an element start: a member, kind 0
        if (self < record.first || (self - record.first) / record.elementSize != record.claimed)
            return;   // a member of an element already claimed
        m_nAllocKind = kHeap;
        m_bArrayElement = true;
        if (++record.claimed == record.elements)
            registry.records.erase(std::next(it).base());
        return;
    }
}

int CGBase::AddRef()
{
    return ++m_nRefCount;
}

void CGBase::Release(int keep)
{
    if (m_nAllocKind == kPermanent && m_nRefCount <= 0) {
        m_nRefCount = 1;
        return;
    }
    --m_nRefCount;
    if (m_nRefCount <= 0 && keep == 0) {
        if (m_nAllocKind == kHeap && !m_bArrayElement) {
            delete this;
            return;
        }
        m_nRefCount = 0;
    }
    if (m_nAllocKind == kPermanent && m_nRefCount <= 0)
        m_nRefCount = 1;
}

void* CGBase::operator new(std::size_t size)
{
    void* block = ::operator new(size);
    try {
        AddRecord(block, size, false);
    } catch (...) {
        ::operator delete(block);
        throw;
    }
    return block;
}

void* CGBase::operator new[](std::size_t size)
{
    void* block = ::operator new[](size);
    try {
        AddRecord(block, size, true);
    } catch (...) {
        ::operator delete[](block);
        throw;
    }
    return block;
}

void* CGBase::operator new(std::size_t /*size*/, void* place) noexcept
{
    return place;
}

void CGBase::operator delete(void* block) noexcept
{
    if (!block)
        return;
    // A constructor that threw leaves its record behind.
    RemoveRecords(block);
    ::operator delete(block);
}

void CGBase::operator delete[](void* block) noexcept
{
    if (!block)
        return;
    RemoveRecords(block);
    ::operator delete[](block);
}

void CGBase::operator delete(void* /*block*/, void* /*place*/) noexcept
{
}

std::size_t CGBase::GetPendingAllocationCount()
{
    Registry& registry = GetRegistry();
    std::lock_guard lock(registry.mutex);
    return registry.records.size();
}
