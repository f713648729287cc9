/*
 * Replaces the global operator new and delete with versions that add a block's usable size to one
 * running total and take it off again on release. CountPugixmlAllocations sends pugixml's memory
 * through the same total. The peak follows the total upward, and ResetHeapPeak brings it back to
 * the present total, so a measurement resets, runs its work and then reads HeapPeakBytes.
 */
#include "bench/AllocationCounter.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include <pugixml.hpp>

namespace {

std::atomic<size_t> g_inUse{0};
std::atomic<size_t> g_peak{0};

void* Counted(void* p)
{
    if (p == nullptr)
        return nullptr;
    // Asked once: the project's loads make a million blocks, the baselines a few thousand, so
    // the counter's own cost weighs on one side only.
    const size_t size = ::malloc_usable_size(p);
    // fetch_add returns the total before the addition, so size is added once more: 1,000 bytes in
    // use and a block of 24 give 1,024.
    const size_t now = g_inUse.fetch_add(size, std::memory_order_relaxed) + size;
    size_t peak = g_peak.load(std::memory_order_relaxed);
    // A failed exchange loads the current peak into peak, so the loop ends once another thread has
    // stored a larger one.
    while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
    return p;
}

void Uncounted(void* p)
{
    if (p == nullptr)
        return;
    // The size has to be read before free, and by the same measure Counted used, or the total
    // would drift.
    g_inUse.fetch_sub(::malloc_usable_size(p), std::memory_order_relaxed);
    std::free(p);
}

void* Allocate(size_t size)
{
    // malloc(0) may return null, which would be taken here for exhausted memory, so an empty
    // request asks for one byte.
    void* p = Counted(std::malloc(size == 0 ? 1 : size));
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

void* AllocateAligned(size_t size, std::align_val_t alignment)
{
    const size_t align = static_cast<size_t>(alignment);
    // aligned_alloc is given a multiple of the alignment: 100 bytes at 64 become 128.
    void* p = Counted(std::aligned_alloc(align, (size + align - 1) / align * align));
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

void* PugiAllocate(size_t size)
{
    return Counted(std::malloc(size));
}

}  // namespace

void* operator new(size_t size) { return Allocate(size); }
void* operator new[](size_t size) { return Allocate(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Counted(std::malloc(size == 0 ? 1 : size)); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Counted(std::malloc(size == 0 ? 1 : size)); }
void* operator new(size_t size, std::align_val_t alignment) { return AllocateAligned(size, alignment); }
void* operator new[](size_t size, std::align_val_t alignment) { return AllocateAligned(size, alignment); }
void operator delete(void* p) noexcept { Uncounted(p); }
void operator delete[](void* p) noexcept { Uncounted(p); }
void operator delete(void* p, size_t) noexcept { Uncounted(p); }
void operator delete[](void* p, size_t) noexcept { Uncounted(p); }
void operator delete(void* p, std::align_val_t) noexcept { Uncounted(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Uncounted(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { Uncounted(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { Uncounted(p); }

namespace bench {

void CountPugixmlAllocations()
{
    pugi::set_memory_management_functions(PugiAllocate, Uncounted);
}

size_t HeapBytesInUse()
{
    return g_inUse.load(std::memory_order_relaxed);
}

void ResetHeapPeak()
{
    g_peak.store(g_inUse.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

size_t HeapPeakBytes()
{
    return g_peak.load(std::memory_order_relaxed);
}

}  // namespace bench
