#pragma once
// The reference-counted root of the display library's objects (chart parts, curve data, XML
// records, display objects). An object knows by itself whether it may delete itself: the class's
// own operator new records each block it hands out, and the base constructor looks its address
// up. The outermost object of a new is heap-owned and deletes itself at its last release; objects
// on the stack, in static storage or inside another object are embedded and never deleted by a
// release. Everything runs on the user-interface thread.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace NClassBase {

// One block handed out by CClassBase::operator new or new[] whose objects are not all built yet.
struct SNewAllocData {
    void* pBlock = nullptr;
    uint32_t nSize = 0;         // bytes
    int32_t nConstructions = 0; // still expected: 1 for new, -1 for new[] until its count is read
};

// A snapshot of the pending blocks, for diagnostics and tests.
std::vector<SNewAllocData> GetNewAllocData();

}  // namespace NClassBase

class CClassBase {
public:
    // Count 0; heap flag 1 when this is the first object built at a block of the class's
    // operator new (or an element of a new[] block), else 0.
    CClassBase();
    // A copy is a new object: it decides its own heap flag and starts with count 0.
    CClassBase(const CClassBase& other);
    // Flag and count belong to the object, not its value: assignment keeps both.
    CClassBase& operator=(const CClassBase& other);
    virtual ~CClassBase();

    virtual int AddRef();
    // Drops one reference. With keep 0, at 0 or below a heap object deletes itself and an
    // embedded one is set back to 0; with keep nonzero only the count drops. An element of an
    // array is never deleted on its own: the array goes with delete[].
    virtual void Release(int keep = 0);
    virtual void Release2(int keep = 0);

    int GetHeapFlag() const { return m_nHeapFlag; }
    int GetRefCount() const { return m_nRefCount; }

    // Null when the heap or the record fails.
    static void* operator new(std::size_t size) noexcept;
    static void* operator new[](std::size_t size) noexcept;
    static void* operator new(std::size_t, void* place) noexcept { return place; }     // records nothing
    static void* operator new[](std::size_t, void* place) noexcept { return place; }   // records nothing
    static void operator delete(void* block) noexcept;
    static void operator delete[](void* block) noexcept;
    static void operator delete(void*, void*) noexcept {}
    static void operator delete[](void*, void*) noexcept {}

protected:
    int32_t m_nHeapFlag = 0;
    int32_t m_nRefCount = 0;

private:
    void DecideHeapFlag();

    bool m_bArrayElement = false;   // heap-owned, but freed only with its whole array
};
