#pragma once
// Shared lifetime of the model's descriptors: items, palettes and profiles made and released on
// several threads share one descriptor and count their references.

#include <atomic>
#include <cstdint>
#include <utility>

// Reference-counted base of every descriptor. A new object holds no reference: its first holder
// adds one, and the object deletes itself when the last one is released.
class CClassRef {
public:
    CClassRef() = default;
    // A copy is a new object: it starts without references and keeps the delete flag.
    CClassRef(const CClassRef& other) : m_bDeleteWhenUnused(other.m_bDeleteWhenUnused) {}
    CClassRef& operator=(const CClassRef& other)
    {
        m_bDeleteWhenUnused = other.m_bDeleteWhenUnused;
        return *this;
    }
    virtual ~CClassRef() = default;

    // Returns the new count.
    virtual int32_t AddRef();
    // Drops one reference; at 0 or below the object deletes itself unless bKeep is 1 or the
    // delete flag is clear.
    virtual void Release(int32_t bKeep = 0);

    int32_t GetRefCount() const { return m_nRefCount.load(); }

    int32_t m_bDeleteWhenUnused = 1;

private:
    std::atomic<int32_t> m_nRefCount{0};
};

// Holds one reference to a descriptor for as long as it lives.
template <typename T>
class CClassRefPtr {
public:
    CClassRefPtr() = default;
    // Adds a reference to p (which may be null).
    explicit CClassRefPtr(T* p) : m_p(p)
    {
        if (m_p)
            m_p->AddRef();
    }
    CClassRefPtr(const CClassRefPtr& other) : CClassRefPtr(other.m_p) {}
    CClassRefPtr(CClassRefPtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    CClassRefPtr& operator=(CClassRefPtr other) noexcept
    {
        std::swap(m_p, other.m_p);
        return *this;
    }
    ~CClassRefPtr() { reset(); }

    void reset()
    {
        if (T* p = std::exchange(m_p, nullptr))
            p->Release();
    }
    void reset(T* p) { *this = CClassRefPtr(p); }

    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T* m_p = nullptr;
};
