#include "platform/HeapOrigin.h"

#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>

namespace platform {
namespace {

bool Contains(const HeapBlock& block, std::uintptr_t address)
{
    const auto start = reinterpret_cast<std::uintptr_t>(block.address);
    return address >= start && address - start < block.size;
}

// The array new-expression stores the element count immediately before the first element (after
// padding for over-aligned elements), so it is read just before the first object constructed.
// The count is memory we did not write: it is checked against the block before it is believed.
bool LearnArrayLayout(HeapBlock& block, std::uintptr_t first, std::size_t objectSize)
{
    const std::size_t header = first - reinterpret_cast<std::uintptr_t>(block.address);
    if (header < sizeof(std::size_t) || header >= block.size)
        return false;
    std::size_t count = 0;
    std::memcpy(&count, reinterpret_cast<const void*>(first - sizeof(std::size_t)), sizeof count);
    const std::size_t body = block.size - header;
    if (count == 0 || body % count != 0 || body / count < objectSize)
        return false;
    block.layoutKnown = true;
    block.elements = count;
    block.elementSize = body / count;
    return true;
}

}  // namespace

CHeapOriginRegistry& CHeapOriginRegistry::Create()
{
    return *new CHeapOriginRegistry();   // deliberately never destroyed
}

void CHeapOriginRegistry::RecordBlock(const void* block, std::size_t size, bool array)
{
    HeapBlock record;
    record.address = block;
    record.size = size;
    record.array = array;
    std::lock_guard lock(m_mutex);
    m_blocks.push_back(record);
}

HeapOrigin CHeapOriginRegistry::Claim(const void* object, std::size_t objectSize)
{
    const auto self = reinterpret_cast<std::uintptr_t>(object);
    std::lock_guard lock(m_mutex);
    // The newest block first: a freed block's address may be handed out again.
    for (auto it = m_blocks.rbegin(); it != m_blocks.rend(); ++it) {
        HeapBlock& block = *it;
        if (!Contains(block, self))
            continue;
        if (!block.array) {
            // The first object built in the block is the one new made; later ones are its members.
            m_blocks.erase(std::next(it).base());
            return HeapOrigin::HeapObject;
        }
        if (!block.layoutKnown && !LearnArrayLayout(block, self, objectSize))
            return HeapOrigin::NotFromHeap;   // not an element start: a member
        const auto first = reinterpret_cast<std::uintptr_t>(block.address) + (block.size - block.elements * block.elementSize);
        if (self < first || (self - first) % block.elementSize != 0 || (self - first) / block.elementSize != block.claimed)
            return HeapOrigin::NotFromHeap;   // a member of an element already claimed
        if (++block.claimed == block.elements)
            m_blocks.erase(std::next(it).base());
        return HeapOrigin::ArrayElement;
    }
    return HeapOrigin::NotFromHeap;
}

void CHeapOriginRegistry::ForgetBlock(const void* block)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_blocks, [block](const HeapBlock& record) { return record.address == block; });
}

std::size_t CHeapOriginRegistry::GetPendingCount() const
{
    std::lock_guard lock(m_mutex);
    return m_blocks.size();
}

std::vector<HeapBlock> CHeapOriginRegistry::GetPendingBlocks() const
{
    std::lock_guard lock(m_mutex);
    return m_blocks;
}

void* AllocateRecordedBlock(CHeapOriginRegistry& registry, std::size_t size, bool array) noexcept
{
    void* block = array ? ::operator new[](size, std::nothrow) : ::operator new(size, std::nothrow);
    if (block == nullptr)
        return nullptr;
    try {
        registry.RecordBlock(block, size, array);
    } catch (...) {
        if (array)
            ::operator delete[](block);
        else
            ::operator delete(block);
        return nullptr;
    }
    return block;
}

void FreeRecordedBlock(CHeapOriginRegistry& registry, void* block, bool array) noexcept
{
    if (block == nullptr)
        return;
    registry.ForgetBlock(block);
    if (array)
        ::operator delete[](block);
    else
        ::operator delete(block);
}

bool DropReference(int& count, HeapOrigin origin, int keep)
{
    --count;
    if (count > 0 || keep != 0)
        return false;
    if (origin == HeapOrigin::HeapObject)
        return true;
    count = 0;
    return false;
}

}  // namespace platform
