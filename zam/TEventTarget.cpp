/*
 * Stores the listeners of a target and carries an event past them in three steps: capturing from
 * the outermost ancestor inward, at the target, then bubbling outward. DispatchEvent holds each
 * node of the path and uses one CDispatcher for all steps, which copies a node's matching records
 * and calls them one by one. CallListener looks for an entry in the listener's connection tables
 * and falls back to HandleEvent, so a call reaches one or the other, not both. The phase is set
 * before the calls, since table entries may depend on it.
 */
#include "zam/TEventTarget.h"

#include <algorithm>
#include <cstdint>
#include <map>

#include "zam/TBase.h"
#include "zam/TEvent.h"

// FindEntry stops at an entry of kind 0, so a table has to end with one; a table with nothing else
// just passes the search on to its base.
const TEVENT_CONNECTION_ENTRY CTEventListener::_eventConnectionEntries[] = {TEVENT_CONNECTION_END};
const TEVENT_CONNECTION CTEventListener::eventConnection = {&CTEventListener::_GetBaseEventConnection,
                                                            &CTEventListener::_eventConnectionEntries[0]};

const TEVENT_CONNECTION_ENTRY CTEventTarget::_eventConnectionEntries[] = {TEVENT_CONNECTION_END};
const TEVENT_CONNECTION CTEventTarget::eventConnection = {&CTEventTarget::_GetBaseEventConnection,
                                                          &CTEventTarget::_eventConnectionEntries[0]};

int CTEventListener::HandleEvent(CTEvent&)
{
    return 0;
}

namespace {

struct SKeyAndID {
    int nKey = 0;
    unsigned nID = 0;
};

// Reduces an event to the key and id a table entry must match. A window COMMAND with notify code 5
// and command 100 gives {5, 100}, while a click gives {0, 0}, so an entry for it needs key 0 and
// an id range that includes 0.
SKeyAndID KeyAndID(const CTEvent& event)
{
    const wchar_t* type = event.GetEventType();
    if (type == CTCommandEvent::EVENT && event.IsKindOf(CTCommandEvent::GetClassType()))
        return {0, static_cast<unsigned>(static_cast<const CTCommandEvent&>(event).GetCommandID())};
    if (type == CTMutationEvent::DOMDataModified && event.IsKindOf(CTMutationEvent::GetClassType())) {
        // Senders of data-modified events put an id in the related-node field.
        const auto related = reinterpret_cast<uintptr_t>(static_cast<const CTMutationEvent&>(event).GetRelatedNode());
        return {0, static_cast<uint32_t>(related)};
    }
    if (event.IsKindOf(CTWindowEvent::GetClassType())) {
        const auto& window = static_cast<const CTWindowEvent&>(event);
        if (type == CTWindowEvent::COMMAND)
            return {static_cast<int>(window.m_nNotifyCode), window.m_nCommandID};
        if (type == CTWindowEvent::QUERY || type == CTWindowEvent::UPDATE)
            return {0, window.m_nCommandID};
    }
    return {};
}

const TEVENT_CONNECTION_ENTRY* FindEntry(const TEVENT_CONNECTION* connection, const CTEvent& event)
{
    const SKeyAndID match = KeyAndID(event);
    // Each class's table chains to its base's; a bounded walk guards against a table that loops.
    for (int depth = 0; connection && depth < 256; ++depth) {
        for (const TEVENT_CONNECTION_ENTRY* entry = connection->pEntries; entry && entry->nKind != 0; ++entry) {
            // The id range includes both ends, and phase -1 accepts any phase. The first hit wins,
            // so an entry in a derived class's table hides a matching one in its base's.
            if (entry->pszType == event.GetEventType() && entry->nKey == match.nKey && entry->nFirstID <= match.nID &&
                match.nID <= entry->nLastID && (entry->nPhase == -1 || entry->nPhase == event.GetEventPhase()))
                return entry;
        }
        connection = connection->pfnGetBaseConnection ? connection->pfnGetBaseConnection() : nullptr;
    }
    return nullptr;
}

// Holds a target for as long as an event is at or passing through it.
class CTargetHold {
public:
    explicit CTargetHold(CTEventTarget* target) : m_pTarget(target) { m_pTarget->AddRefTarget(); }
    CTargetHold(CTargetHold&& other) noexcept : m_pTarget(other.m_pTarget) { other.m_pTarget = nullptr; }
    CTargetHold(const CTargetHold&) = delete;
    CTargetHold& operator=(const CTargetHold&) = delete;
    CTargetHold& operator=(CTargetHold&&) = delete;
    ~CTargetHold()
    {
        if (m_pTarget)
            m_pTarget->ReleaseTarget();
    }

private:
    CTEventTarget* m_pTarget;
};

}  // namespace

CTEventTarget::~CTEventTarget()
{
    RemoveAllListener();
}

int CTEventTarget::AddListener(const wchar_t* type, CTEventListener& listener, int capture, int once)
{
    if (FindEventListener(type, listener, capture, once) >= 0)
        return 0;
    m_listeners.push_back({type, &listener, capture, once});
    return 1;
}

int CTEventTarget::RemoveListener(const wchar_t* type, CTEventListener& listener, int capture, int once)
{
    const int index = FindEventListener(type, listener, capture, once);
    if (index < 0)
        return 0;
    m_listeners.erase(m_listeners.begin() + index);
    if (m_listeners.empty())
        m_listeners.shrink_to_fit();
    return 1;
}

void CTEventTarget::RemoveAllListener()
{
    m_listeners.clear();
    m_listeners.shrink_to_fit();
}

int CTEventTarget::FindEventListener(const wchar_t* type, const CTEventListener& listener, int capture,
                                     int once) const
{
    const SEventListenerRecord wanted{type, const_cast<CTEventListener*>(&listener), capture, once};
    const auto it = std::find(m_listeners.begin(), m_listeners.end(), wanted);
    return it == m_listeners.end() ? -1 : static_cast<int>(it - m_listeners.begin());
}

int CTEventTarget::GetEventListener(std::vector<SEventListenerRecord>& out, const wchar_t* type, int capture,
                                    int once) const
{
    if (m_listeners.empty())
        return 0;
    for (const SEventListenerRecord& record : m_listeners) {
        // Capture is compared exactly, and DispatchEvent asks only for 1 or 0, so it does not call
        // a listener added with another value. A once of -1 accepts both kinds.
        if (record.pszType == type && record.nCapture == capture && (once == -1 || record.nOnce == once))
            out.push_back(record);
    }
    // Counts entries that were already in out, so a caller who wants only the new ones clears it
    // first, as Gather does.
    return static_cast<int>(out.size());
}

int CTEventTarget::GetDispatchPath(std::vector<CTEventTarget*>&)
{
    // With no path only the at-target step of DispatchEvent runs.
    return 0;
}

// Calls the listeners gathered at one node. Each record is a copy, so a listener may remove itself
// or others; a record removed since it was gathered is skipped, as its listener may be gone.
class CTEventTarget::CDispatcher {
public:
    explicit CDispatcher(CTEvent& event) : m_event(event) {}

    // Gathers node's records of the event's type and phase kind; false when there are none.
    bool Gather(const CTEventTarget& node, int capture)
    {
        m_records.clear();
        node.GetEventListener(m_records, m_event.GetEventType(), capture, -1);
        return !m_records.empty();
    }

    // At the target a stop takes effect before the next listener. On an ancestor the node's
    // remaining listeners still run, and the stop ends the walk afterwards, in DispatchEvent's
    // loops.
    void CallAll(const CTEventTarget& node, bool checkStopBeforeEach)
    {
        for (const SEventListenerRecord& record : m_records) {
            if (checkStopBeforeEach && m_event.IsPropagationStopped())
                break;
            if (!node.HasRecord(record))
                continue;
            Call(record);
        }
    }

private:
    void Call(const SEventListenerRecord& record)
    {
        CTEventListener* listener = record.pListener;
        int& count = m_called[listener];
        // A once record is skipped if its listener was already called in this dispatch, by any
        // record at any node. The record stays in the list and the counts belong to one dispatch,
        // so the next event can call it again.
        if (count > 0 && record.nOnce)
            return;
        ++count;
        CTEventTarget::CallListener(*listener, m_event);
    }

    CTEvent& m_event;
    std::vector<SEventListenerRecord> m_records;
    std::map<const CTEventListener*, int> m_called;   // listeners called in this dispatch
};

bool CTEventTarget::HasRecord(const SEventListenerRecord& record) const
{
    return std::find(m_listeners.begin(), m_listeners.end(), record) != m_listeners.end();
}

void CTEventTarget::CallListener(CTEventListener& listener, CTEvent& event)
{
    const TEVENT_CONNECTION_ENTRY* entry = FindEntry(listener.GetEventConnection(), event);
    if (entry && entry->nKind >= 1 && entry->nKind <= 4 && entry->pfnHandler)
        entry->pfnHandler(listener, event);
    else
        listener.HandleEvent(event);
}

int CTEventTarget::DispatchEvent(CTEvent& event)
{
    // Declared before the other locals, so it is destroyed last and the event outlives the holds
    // on the nodes.
    CTRefPtr<CTEvent> hold(&event);
    event.m_pTarget = this;
    event.m_nPreventDefault = 0;

    std::vector<CTEventTarget*> path;
    const int n = GetDispatchPath(path) > 0 ? static_cast<int>(path.size()) : 0;
    // The path's nodes stay alive until the event is done with them, whatever the listeners do.
    std::vector<CTargetHold> holds;
    holds.reserve(path.size() + 1);
    holds.emplace_back(this);
    for (int i = 1; i < n; ++i)
        holds.emplace_back(path[i]);

    CDispatcher dispatcher(event);
    if (n > 0) {
        event.m_nPhase = CTEvent::CAPTURING_PHASE;
        event.m_nStopPropagation = 0;
        // For the path {item, list, page} n is 3 and the order is page, then list; entry 0 is the
        // target and is left to the next step.
        for (int i = n - 1; i >= 1 && !event.m_nStopPropagation; --i) {
            if (dispatcher.Gather(*path[i], 1)) {
                event.m_pCurrentTarget = path[i];
                dispatcher.CallAll(*path[i], false);
            }
        }
    }
    // Only records with capture 0 are gathered, so a capturing listener on the target itself is
    // not called. Without records the phase keeps its earlier value.
    if (!event.m_nStopPropagation && dispatcher.Gather(*this, 0)) {
        event.m_nPhase = CTEvent::AT_TARGET;
        event.m_pCurrentTarget = this;
        dispatcher.CallAll(*this, true);
    }
    if (n > 0 && !event.m_nStopPropagation && event.m_nBubbles) {
        event.m_nPhase = CTEvent::BUBBLING_PHASE;
        for (int i = 1; i < n && !event.m_nStopPropagation; ++i) {
            if (dispatcher.Gather(*path[i], 0)) {
                event.m_pCurrentTarget = path[i];
                dispatcher.CallAll(*path[i], false);
            }
        }
    }
    // The result is 0 in every case; a sender learns of a prevented default from
    // GetPreventDefault.
    return 0;
}
