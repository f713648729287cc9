#pragma once
// A thread-safe list of callbacks that a publisher calls with a message code and variable
// arguments, and the scoped lock it uses.

#include <cstdarg>
#include <map>
#include <memory>

#include "platform/Sync.h"

// Enters a critical section on construction and leaves it on destruction.
class CTSync {
public:
    explicit CTSync(platform::CriticalSection* section);   // null: locks nothing
    ~CTSync();
    // A copied or reassigned lock would leave a section it never entered.
    CTSync(const CTSync&) = delete;
    CTSync& operator=(const CTSync&) = delete;

private:
    platform::CriticalSection* m_pSection;
};

// Listeners register a callback with their own context and the message they want (or all);
// NotifyListeners calls every matching callback at once on the notifying thread, with the lock
// held. The lock is re-entrant, so a callback may call back into the notifier.
class CTNotifier {
public:
    // Each listener gets its own copy of the argument list, read from the start.
    using Callback = void (*)(void* user, int message, va_list args);

    static constexpr int ALL_MESSAGES = -2;        // filter that accepts every message
    static constexpr int REMOVING_LISTENER = -1;   // sent to a listener as it is removed, if asked for

    CTNotifier();
    virtual ~CTNotifier();
    CTNotifier(const CTNotifier&) = delete;
    CTNotifier& operator=(const CTNotifier&) = delete;

    // 1 when registered or already registered with the same context and filter; 0 out of memory.
    int AddListener(Callback callback, void* user, int message, bool notifyOnRemoval);
    // Removes the first record of the callback with that context, whatever its filter; 0 when none.
    int RemoveListener(Callback callback, void* user, int message);
    void RemoveAllListeners();
    void NotifyListeners(int message, ...);

private:
    struct Listener {
        Callback callback;
        void* user;
        int message;
        bool notifyOnRemoval;
        bool removed = false;   // set when taken out, so a pass in progress skips it
    };
    using ListenerPtr = std::shared_ptr<Listener>;

    static void CallRemoved(const Listener& listener);

    // Records of one callback keep their order of registration.
    std::multimap<Callback, ListenerPtr> m_listeners;
    platform::CriticalSection m_section;
};
