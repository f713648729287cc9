#pragma once
// The intrusive reference-counted base of the framework's heap objects (events, diagram objects,
// tools, factories). It knows whether it was made by its own allocation operator and deletes only
// such objects when the last reference goes; objects on the stack or inside others stay alone.

#include <cstddef>
#include <utility>
#include <vector>

namespace NTClassBase {

// One block handed out by CTBase::operator new or new[], until its objects are constructed.
struct SNewAllocData {
    void* pAddress = nullptr;
    std::size_t nSize = 0;   // bytes
    int nCount = 0;          // objects still to be constructed; -1 until an array's count is read
    bool bArray = false;     // made by new[]
    std::size_t nElementSize = 0;   // of an array, once its count is known
    int nNextElement = 0;           // of an array: the first element whose object is still to come
};

// A snapshot of the allocation registry, for diagnostics and tests.
std::vector<SNewAllocData> GetNewAllocRecords();

}  // namespace NTClassBase

class CTBase {
public:
    enum EAllocKind : int {
        AllocNone = 0,        // stack, static, member, or another allocator
        AllocNew = 1,         // made by CTBase::operator new or new[]
        AllocPermanent = 2,   // never deleted, count never below 1
    };

    CTBase();
    // A copy is a new object: its kind is decided as for a new one and its count starts at 0.
    CTBase(const CTBase& other);
    // Assignment copies no bookkeeping: the target keeps its own kind and count.
    CTBase& operator=(const CTBase& other);
    virtual ~CTBase() = default;

    virtual int AddRef();
    // Drops one reference; with keep 0 the last one deletes a heap object.
    virtual void Release(int keep = 0);

    int GetAllocKind() const { return m_nAllocKind; }
    int GetRefCount() const { return m_nRefCount; }

    static void* operator new(std::size_t size);
    static void* operator new[](std::size_t size);
    static void* operator new(std::size_t, void* place) noexcept { return place; }
    static void* operator new[](std::size_t, void* place) noexcept { return place; }
    static void operator delete(void* block) noexcept;
    static void operator delete[](void* block) noexcept;
    static void operator delete(void*, void*) noexcept {}
    static void operator delete[](void*, void*) noexcept {}

protected:
    // For objects that live as long as the process (shared singletons of a library).
    void SetPermanent();

private:
    void DecideAllocKind();

    int m_nAllocKind = AllocNone;
    int m_nRefCount = 0;
    bool m_bArrayElement = false;   // part of a new[] block: freed only with the whole array
};

// Holds one reference to a CTBase object (or anything with AddRef and Release) for its lifetime.
template <class T>
class CTRefPtr {
public:
    CTRefPtr() = default;
    explicit CTRefPtr(T* object) : m_pObject(object)
    {
        if (m_pObject)
            m_pObject->AddRef();
    }
    CTRefPtr(const CTRefPtr& other) : CTRefPtr(other.m_pObject) {}
    CTRefPtr(CTRefPtr&& other) noexcept : m_pObject(other.m_pObject) { other.m_pObject = nullptr; }
    CTRefPtr& operator=(CTRefPtr other) noexcept
    {
        std::swap(m_pObject, other.m_pObject);
        return *this;
    }
    ~CTRefPtr()
    {
        if (m_pObject)
            m_pObject->Release(0);
    }

    T* Get() const { return m_pObject; }
    T* operator->() const { return m_pObject; }
    T& operator*() const { return *m_pObject; }
    explicit operator bool() const { return m_pObject != nullptr; }

private:
    T* m_pObject = nullptr;
};
