/*
 * Lets a reference-counted object learn at construction whether it lives on the heap, so that its
 * last release knows whether to delete it. The operators new record their blocks in one registry,
 * the constructors claim their own address there, and Release turns the stored answer back into an
 * origin for the shared drop rule. The operators delete go through the same registry.
 */
#include "orvane/foundation/ClassBase.h"

#include "platform/HeapOrigin.h"

namespace {

// The display library's own table of pending blocks.
platform::CHeapOriginRegistry& Registry()
{
    static platform::CHeapOriginRegistry& registry = platform::CHeapOriginRegistry::Create();
    return registry;
}

}  // namespace

std::vector<NClassBase::SNewAllocData> NClassBase::GetNewAllocData()
{
    std::vector<SNewAllocData> records;
    for (const platform::HeapBlock& block : Registry().GetPendingBlocks()) {
        SNewAllocData record;
        record.pBlock = const_cast<void*>(block.address);
        record.nSize = static_cast<uint32_t>(block.size);
        // An array of 5 elements with 2 claimed reports 3 still to come.
        record.nConstructions = !block.array ? 1 : block.layoutKnown ? static_cast<int32_t>(block.elements - block.claimed) : -1;
        records.push_back(record);
    }
    return records;
}

CClassBase::CClassBase()
{
    DecideHeapFlag();
}

CClassBase::CClassBase(const CClassBase&)
{
    // The other object's flags are not taken over: the copy may live somewhere else.
    DecideHeapFlag();
}

CClassBase& CClassBase::operator=(const CClassBase&)
{
    return *this;
}

CClassBase::~CClassBase() = default;

void CClassBase::DecideHeapFlag()
{
    // The claim goes by address, so every constructor must make it; the size is that of this base
    // part, not of the derived object.
    const platform::HeapOrigin origin = Registry().Claim(this, sizeof(CClassBase));
    m_nHeapFlag = origin != platform::HeapOrigin::NotFromHeap ? 1 : 0;
    m_bArrayElement = origin == platform::HeapOrigin::ArrayElement;
}

int CClassBase::AddRef()
{
    return ++m_nRefCount;
}

void CClassBase::Release(int keep)
{
    const platform::HeapOrigin origin = m_nHeapFlag == 0 ? platform::HeapOrigin::NotFromHeap
                                        : m_bArrayElement ? platform::HeapOrigin::ArrayElement
                                                          : platform::HeapOrigin::HeapObject;
    // After the delete no member may be touched.
    if (platform::DropReference(m_nRefCount, origin, keep))
        delete this;
}

void CClassBase::Release2(int keep)
{
    // The qualified call bypasses any override of Release.
    CClassBase::Release(keep);
}

void* CClassBase::operator new(std::size_t size) noexcept
{
    // Being noexcept, a null result makes the new expression yield null without running a
    // constructor.
    return platform::AllocateRecordedBlock(Registry(), size, false);
}

void* CClassBase::operator new[](std::size_t size) noexcept
{
    return platform::AllocateRecordedBlock(Registry(), size, true);
}

void CClassBase::operator delete(void* block) noexcept
{
    // A constructor that threw leaves its record behind.
    platform::FreeRecordedBlock(Registry(), block, false);
}

void CClassBase::operator delete[](void* block) noexcept
{
    platform::FreeRecordedBlock(Registry(), block, true);
}
