#pragma once
// Bytes this program holds on the heap, through operator new and pugixml's allocator, with the
// peak since the last reset: the memory figure of a benchmark against its baseline.

#include <cstddef>

namespace bench {

// Routes pugixml's allocations through the counter; call before the first document is made.
void CountPugixmlAllocations();
size_t HeapBytesInUse();
// The peak starts again from the bytes in use now.
void ResetHeapPeak();
size_t HeapPeakBytes();

}  // namespace bench
