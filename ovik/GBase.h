#pragma once
// An intrusive reference-counted base that knows whether its object was created through its own
// operator new, so that the last Release deletes heap objects and leaves objects on the stack,
// in static storage or inside other objects alone.

#include <cstddef>

class CGBase {
public:
    enum AllocKind : int {
        kNotFromHeap = 0,   // stack, static, member, or another allocator
        kHeap = 1,          // created by CGBase::operator new or operator new[]
        kPermanent = 2,     // never deleted by Release, count never below 1
    };

    // Count 0; the kind is 1 when this object lies in a block that CGBase::operator new handed
    // out and that still awaits its objects, else 0.
    CGBase();
    // A copy is a new object: it decides its own kind as above and starts with count 0.
    CGBase(const CGBase& other);
    // Kind and count belong to the object, not to its value: both stay as they are.
    CGBase& operator=(const CGBase& other);
    virtual ~CGBase();

    virtual int AddRef();
    // Drops one reference; with keep 0 the last reference deletes a single heap object.
    virtual void Release(int keep = 0);

    int GetAllocKind() const { return m_nAllocKind; }
    int GetRefCount() const { return m_nRefCount; }

    static void* operator new(std::size_t size);
    static void* operator new[](std::size_t size);
    static void* operator new(std::size_t size, void* place) noexcept;   // records nothing
    static void operator delete(void* block) noexcept;
    static void operator delete[](void* block) noexcept;
    static void operator delete(void* block, void* place) noexcept;

    // Blocks handed out whose objects are not all constructed yet.
    static std::size_t GetPendingAllocationCount();

protected:
    int m_nAllocKind = kNotFromHeap;
    int m_nRefCount = 0;

private:
    void DecideAllocKind();

    // An element of an array from operator new[]: heap, but never deleted on its own.
    bool m_bArrayElement = false;
};
