/*
 * Keeps listeners sorted by callback and calls those whose filter matches, with one critical
 * section held through every operation, callbacks included. A slow callback therefore keeps other
 * threads waiting. Records are shared pointers with a removed flag, so when a callback removes a
 * listener, the pass that is under way still holds a valid record and can skip it.
 */
#include "ovik/Notifier.h"

#include <new>
#include <vector>

CTSync::CTSync(platform::CriticalSection* section) : m_pSection(section)
{
    if (m_pSection)
        m_pSection->Enter();
}

CTSync::~CTSync()
{
    if (m_pSection)
        m_pSection->Leave();
}

namespace {

// Gives a callback an empty argument list.
void CallWithoutArguments(CTNotifier::Callback callback, void* user, int message, ...)
{
    // A va_list can be started only in a function with an ellipsis, which is why this one takes
    // arguments that nobody passes.
    va_list args;
    va_start(args, message);
    callback(user, message, args);
    va_end(args);
}

}  // namespace

CTNotifier::CTNotifier() = default;

CTNotifier::~CTNotifier()
{
    // Listeners that asked for it still receive REMOVING_LISTENER while the notifier is being
    // destroyed.
    RemoveAllListeners();
}

void CTNotifier::CallRemoved(const Listener& listener)
{
    if (listener.notifyOnRemoval)
        CallWithoutArguments(listener.callback, listener.user, REMOVING_LISTENER);
}

int CTNotifier::AddListener(Callback callback, void* user, int message, bool notifyOnRemoval)
{
    CTSync lock(&m_section);
    auto [first, last] = m_listeners.equal_range(callback);
    for (auto it = first; it != last; ++it) {
        if (it->second->user == user && it->second->message == message)
            return 1;
    }
    try {
        auto listener = std::make_shared<Listener>(Listener{callback, user, message, notifyOnRemoval});
        m_listeners.emplace_hint(last, callback, std::move(listener));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

int CTNotifier::RemoveListener(Callback callback, void* user, int /*message: not compared*/)
{
    CTSync lock(&m_section);
    auto [first, last] = m_listeners.equal_range(callback);
    for (auto it = first; it != last; ++it) {
        if (it->second->user != user)
            continue;
        // The local pointer keeps the record alive for the callback after its map entry is erased.
        // The callback may change the map, so the loop must end here and not use its iterators
        // again.
        ListenerPtr listener = std::move(it->second);
        m_listeners.erase(it);
        listener->removed = true;
        CallRemoved(*listener);
        return 1;
    }
    return 0;
}

void CTNotifier::RemoveAllListeners()
{
    CTSync lock(&m_section);
    // Taken out first, so removal callbacks that reach the notifier see a consistent list.
    std::multimap<Callback, ListenerPtr> listeners;
    listeners.swap(m_listeners);
    for (auto& entry : listeners)
        entry.second->removed = true;
    for (auto& entry : listeners)
        CallRemoved(*entry.second);
}

void CTNotifier::NotifyListeners(int message, ...)
{
    CTSync lock(&m_section);
    // A snapshot, so callbacks may add or remove listeners without breaking the walk.
    std::vector<ListenerPtr> snapshot;
    // A listener added by a callback is not in this snapshot and is first called by the next
    // notification.
    snapshot.reserve(m_listeners.size());
    for (const auto& entry : m_listeners)
        snapshot.push_back(entry.second);

    va_list args;
    va_start(args, message);
    for (const auto& listener : snapshot) {
        if (listener->removed)
            continue;
        if (listener->message != ALL_MESSAGES && listener->message != message)
            continue;
        va_list copy;
        // Reading arguments uses up a va_list, so without a copy the second listener would start
        // where the first one stopped.
        va_copy(copy, args);
        listener->callback(listener->user, message, copy);
        va_end(copy);
    }
    va_end(args);
}
