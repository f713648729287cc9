#pragma once
// Tells an object whether its class's own operator new or new[] made it. The operators record
// each block they hand out; the first constructor that runs at a block's start (or at an array
// element's start) claims it, and everything else built inside is a member. Reference-counted
// bases use this to delete only what came from the heap. Each base keeps its own registry.

#include <cstddef>
#include <mutex>
#include <vector>

namespace platform {

enum class HeapOrigin {
    NotFromHeap,    // stack, static storage, a member, placement new or another allocator
    HeapObject,     // a single object made by operator new: its last release may delete it
    ArrayElement,   // an element of an operator new[] block: freed only with the whole array
};

// A block handed out and still awaiting some of its objects.
struct HeapBlock {
    const void* address = nullptr;
    std::size_t size = 0;        // bytes
    bool array = false;
    bool layoutKnown = false;    // an array learns its element count when its first element is built
    std::size_t elementSize = 0;
    std::size_t elements = 0;
    std::size_t claimed = 0;     // elements constructed so far
};

class CHeapOriginRegistry {
public:
    // A registry that outlives every static object, so a base released from another static's
    // destructor at exit still finds it. What the bases use.
    static CHeapOriginRegistry& Create();

    CHeapOriginRegistry() = default;
    CHeapOriginRegistry(const CHeapOriginRegistry&) = delete;
    CHeapOriginRegistry& operator=(const CHeapOriginRegistry&) = delete;

    void RecordBlock(const void* block, std::size_t size, bool array);
    // Decides the origin of an object under construction whose smallest possible size is
    // objectSize (the size of the base), and drops the block's record once all its objects are in.
    HeapOrigin Claim(const void* object, std::size_t objectSize);
    // A block freed before its objects were all constructed (a constructor threw).
    void ForgetBlock(const void* block);

    std::size_t GetPendingCount() const;
    std::vector<HeapBlock> GetPendingBlocks() const;

private:
    mutable std::mutex m_mutex;
    std::vector<HeapBlock> m_blocks;
};

// What the reference-counted bases share around their registry: their allocation operators record
// the block before handing it out, and one release rule decides when an object deletes itself.

// A block from the general heap, recorded in registry; null when the heap or the record fails.
void* AllocateRecordedBlock(CHeapOriginRegistry& registry, std::size_t size, bool array) noexcept;
// Frees a block of AllocateRecordedBlock, dropping a record that a throwing constructor left behind.
void FreeRecordedBlock(CHeapOriginRegistry& registry, void* block, bool array) noexcept;

// Drops one reference. True when the object must now delete itself: keep is 0, the count has
// reached 0 or below, and it is a single heap object. Any other object that reaches 0 or below with
// keep 0 is set back to 0 (an array element goes only with its whole array); with keep nonzero
// the count just drops.
bool DropReference(int& count, HeapOrigin origin, int keep);

}  // namespace platform
