/*
 * Pairs an allocation with the constructor that follows it: operator new records the block in one
 * shared registry, and the constructor claims its own address there to learn whether it is a heap
 * object or an array element. Release later works from these two stored answers. The delete
 * operators hand the block back to the same registry.
 */
#include "ovik/GBase.h"

#include "platform/HeapOrigin.h"

#include <new>

namespace {

platform::CHeapOriginRegistry& Registry()
{
    // Created on first use, so objects in static storage may be constructed before main in
    // whatever order.
    static platform::CHeapOriginRegistry& registry = platform::CHeapOriginRegistry::Create();
    return registry;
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
    const platform::HeapOrigin origin = Registry().Claim(this, sizeof(CGBase));
    // No else branch is needed: the member initializers already gave kNotFromHeap, in the copy
    // constructor too.
    if (origin != platform::HeapOrigin::NotFromHeap)
        m_nAllocKind = kHeap;
    m_bArrayElement = origin == platform::HeapOrigin::ArrayElement;
}

int CGBase::AddRef()
{
    return ++m_nRefCount;
}

void CGBase::Release(int keep)
{
    // A permanent object without references gets its count set back to 1 and skips the drop; the
    // same repair follows a drop below.
    if (m_nAllocKind == kPermanent && m_nRefCount <= 0) {
        m_nRefCount = 1;
        return;
    }
    const platform::HeapOrigin origin = m_nAllocKind != kHeap ? platform::HeapOrigin::NotFromHeap
                                        : m_bArrayElement ? platform::HeapOrigin::ArrayElement
                                                          : platform::HeapOrigin::HeapObject;
    if (platform::DropReference(m_nRefCount, origin, keep)) {
        // The members are gone after this, so nothing may touch them before returning.
        delete this;
        return;
    }
    if (m_nAllocKind == kPermanent && m_nRefCount <= 0)
        m_nRefCount = 1;
}

void* CGBase::operator new(std::size_t size)
{
    void* block = platform::AllocateRecordedBlock(Registry(), size, false);
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

void* CGBase::operator new[](std::size_t size)
{
    void* block = platform::AllocateRecordedBlock(Registry(), size, true);
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

void* CGBase::operator new(std::size_t /*size*/, void* place) noexcept
{
    return place;
}

void CGBase::operator delete(void* block) noexcept
{
    // A constructor that threw leaves its record behind.
    platform::FreeRecordedBlock(Registry(), block, false);
}

void CGBase::operator delete[](void* block) noexcept
{
    platform::FreeRecordedBlock(Registry(), block, true);
}

void CGBase::operator delete(void* /*block*/, void* /*place*/) noexcept
{
}

std::size_t CGBase::GetPendingAllocationCount()
{
    return Registry().GetPendingCount();
}
