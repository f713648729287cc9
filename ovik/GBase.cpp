#include "ovik/GBase.h"

#include "platform/HeapOrigin.h"

#include <new>

namespace {

platform::CHeapOriginRegistry& Registry()
{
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
        Registry().RecordBlock(block, size, false);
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
        Registry().RecordBlock(block, size, true);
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
    Registry().ForgetBlock(block);
    ::operator delete(block);
}

void CGBase::operator delete[](void* block) noexcept
{
    if (!block)
        return;
    Registry().ForgetBlock(block);
    ::operator delete[](block);
}

void CGBase::operator delete(void* /*block*/, void* /*place*/) noexcept
{
}

std::size_t CGBase::GetPendingAllocationCount()
{
    return Registry().GetPendingCount();
}
