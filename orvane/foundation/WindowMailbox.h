#pragma once
// How acquisition threads hand a window their latest value: a page with the reference its
// caller added, a line number, a mark. Any thread puts and never waits for the window or calls
// it; a newer value replaces or merges into the one not yet taken, and what it replaced is
// released after the lock is let go. One delivery is posted while none is pending: the put that
// finds none pending tells its caller to post. Only the window's thread takes, clearing the
// mark first, so a put after the take posts again.

#include <algorithm>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

// The one-post rule alone, for a queue that keeps its own values under its own lock: the owner
// holds its lock around each call.
class CDeliveryMark {
public:
    // True when the caller posts the delivery: none was pending.
    bool Set()
    {
        if (m_bPending)
            return false;
        m_bPending = true;
        m_bEverPending = true;
        return true;
    }
    void Clear() { m_bPending = false; }
    // Deliveries posted and not yet taken (0 or 1), and the most there ever were.
    int GetPending() const { return m_bPending ? 1 : 0; }
    int GetMostPending() const { return m_bEverPending ? 1 : 0; }

private:
    bool m_bPending = false;
    bool m_bEverPending = false;
};

// One counted reference (AddRef/Release) with one owner, dropped when the owner goes.
template <class T>
class CCountedRef {
public:
    CCountedRef() = default;
    // Takes over a reference the caller added; null for none.
    static CCountedRef Adopt(T* object)
    {
        CCountedRef ref;
        ref.m_p = object;
        return ref;
    }
    ~CCountedRef() { Reset(); }
    CCountedRef(CCountedRef&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    CCountedRef& operator=(CCountedRef&& other) noexcept
    {
        if (this != &other) {
            Reset();
            m_p = std::exchange(other.m_p, nullptr);
        }
        return *this;
    }
    CCountedRef(const CCountedRef&) = delete;
    CCountedRef& operator=(const CCountedRef&) = delete;

    T* Get() const { return m_p; }
    // Hands the reference to the caller.
    T* Detach() { return std::exchange(m_p, nullptr); }
    void Reset()
    {
        if (T* object = std::exchange(m_p, nullptr))
            object->Release();
    }

private:
    T* m_p = nullptr;
};

template <class TValue>
class CWindowMailbox {
public:
    CWindowMailbox() = default;
    CWindowMailbox(const CWindowMailbox&) = delete;
    CWindowMailbox& operator=(const CWindowMailbox&) = delete;

    // Any thread. merge(waiting) folds the new value into the untaken one under the lock; what it
    // returns, if anything (what it replaced), is destroyed once the lock is let go, since
    // releasing a page may delete it. True when the caller posts the delivery.
    template <class FMerge>
        requires std::is_invocable_v<FMerge&, TValue&>
    bool Put(FMerge&& merge)
    {
        using TReplaced = std::invoke_result_t<FMerge&, TValue&>;
        if constexpr (std::is_void_v<TReplaced>) {
            std::lock_guard lock(m_lock);
            merge(m_value);
            return m_mark.Set();
        } else {
            std::optional<TReplaced> replaced;
            bool post = false;
            {
                std::lock_guard lock(m_lock);
                replaced.emplace(merge(m_value));
                post = m_mark.Set();
            }
            return post;
        }
    }
    // Any thread: value replaces the untaken one.
    bool Put(TValue value)
    {
        return Put([&value](TValue& waiting) { return std::exchange(waiting, std::move(value)); });
    }

    // The window's thread: clears the mark, then takes everything waiting.
    TValue Take()
    {
        std::lock_guard lock(m_lock);
        m_mark.Clear();
        return std::exchange(m_value, TValue{});
    }

    // Deliveries posted and not yet taken (0 or 1), and the most there ever were.
    int GetPendingDeliveries() const
    {
        std::lock_guard lock(m_lock);
        return m_mark.GetPending();
    }
    int GetMostPendingDeliveries() const
    {
        std::lock_guard lock(m_lock);
        return m_mark.GetMostPending();
    }

private:
    mutable std::mutex m_lock;
    TValue m_value{};
    CDeliveryMark m_mark;
};
