/*
 * Tracks where each reference-counted object came from, so that Release deletes only what may be
 * deleted alone. The allocation operators record a block in the registry, the CTBase constructor
 * then claims its address there, and the outcome fixes the object's kind. Release passes that kind
 * on with the count, and operator delete gives the block back through the same registry.
 */
#include "zam/TBase.h"

#include "platform/HeapOrigin.h"

#include <new>

namespace {

platform::CHeapOriginRegistry& Registry()
{
    // Created on first use, so objects constructed during static initialisation can already claim.
    // Only a reference is static, so no registry destructor runs from here at exit.
    static platform::CHeapOriginRegistry& registry = platform::CHeapOriginRegistry::Create();
    return registry;
}

}  // namespace

std::vector<NTClassBase::SNewAllocData> NTClassBase::GetNewAllocRecords()
{
    std::vector<SNewAllocData> records;
    for (const platform::HeapBlock& block : Registry().GetPendingBlocks()) {
        SNewAllocData record;
        record.pAddress = const_cast<void*>(block.address);
        record.nSize = block.size;
        record.bArray = block.array;
        // For an array of 5 with 2 elements claimed this gives 3; a single object gives 1.
        record.nCount = !block.array ? 1 : block.layoutKnown ? static_cast<int>(block.elements - block.claimed) : -1;
        record.nElementSize = block.elementSize;
        record.nNextElement = static_cast<int>(block.claimed);
        records.push_back(record);
    }
    return records;
}

CTBase::CTBase()
{
    DecideAllocKind();
}

CTBase::CTBase(const CTBase&)
{
    // The source is ignored: a stack copy of a heap object must not inherit AllocNew, or Release
    // could delete it.
    DecideAllocKind();
}

CTBase& CTBase::operator=(const CTBase&)
{
    return *this;
}

void CTBase::DecideAllocKind()
{
    const platform::HeapOrigin origin = Registry().Claim(this, sizeof(CTBase));
    if (origin != platform::HeapOrigin::NotFromHeap)
        m_nAllocKind = AllocNew;
    m_bArrayElement = origin == platform::HeapOrigin::ArrayElement;
}

int CTBase::AddRef()
{
    return ++m_nRefCount;
}

void CTBase::Release(int keep)
{
    // A permanent object already at 0 or below is reset to 1 without dropping anything.
    if (m_nAllocKind == AllocPermanent && m_nRefCount <= 0) {
        m_nRefCount = 1;
        return;
    }
    const platform::HeapOrigin origin = m_nAllocKind != AllocNew ? platform::HeapOrigin::NotFromHeap
                                        : m_bArrayElement ? platform::HeapOrigin::ArrayElement
                                                          : platform::HeapOrigin::HeapObject;
    // When this returns true the object is gone after the delete, so no member may be touched past
    // that point.
    if (platform::DropReference(m_nRefCount, origin, keep)) {
        delete this;
        return;
    }
    if (m_nAllocKind == AllocPermanent && m_nRefCount <= 0)
        m_nRefCount = 1;
}

void CTBase::SetPermanent()
{
    m_nAllocKind = AllocPermanent;
    // Replacing AllocNew above makes Release treat the object as not from the heap.
    if (m_nRefCount < 1)
        m_nRefCount = 1;
}

void* CTBase::operator new(std::size_t size)
{
    // The record must exist before the constructor runs, since DecideAllocKind looks it up.
    void* block = platform::AllocateRecordedBlock(Registry(), size, false);
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

void* CTBase::operator new[](std::size_t size)
{
    void* block = platform::AllocateRecordedBlock(Registry(), size, true);
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

void CTBase::operator delete(void* block) noexcept
{
    // A constructor that threw leaves its record behind.
    platform::FreeRecordedBlock(Registry(), block, false);
}

void CTBase::operator delete[](void* block) noexcept
{
    platform::FreeRecordedBlock(Registry(), block, true);
}
