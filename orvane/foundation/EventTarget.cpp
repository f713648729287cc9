/*
 * Delivers an event to the listeners registered along a chain of targets. DispatchEvent takes the
 * chain from GetDispatchPath, walks it from the root down for capturing registrations, calls the
 * target's own non-capturing ones, then walks back up if the event bubbles. Each call goes through
 * CallOnce, which counts calls per listener for the whole dispatch, and on to
 * CEventListenerItem::HandleEvent, which chooses an entry of the listener's tables by event type,
 * key and phase.
 */
#include "orvane/foundation/EventTarget.h"

#include <cstdint>
#include <map>

namespace {

// What table entries are matched against besides type and phase. Events without an id keep 0 and
// 0, so they match only entries with code 0 whose id range includes 0.
struct SEventKey {
    UINT nId = 0;
    UINT nCode = 0;
};

SEventKey KeyOf(CEventListener::CEvent& event)
{
    const wchar_t* type = event.GetEventType();
    // The type is compared by address and the class is still checked by the cast, because the type
    // pointer alone does not prove which class the event has. On a mismatch the key stays zero.
    if (type == CMutationEvent::DOMDataModified) {
        if (const auto* mutation = dynamic_cast<const CMutationEvent*>(&event))
            return {static_cast<UINT>(reinterpret_cast<uintptr_t>(mutation->GetRelatedNode())), 0};
        return {};
    }
    if (type == CCommandEvent::CommandEvent) {
        if (const auto* command = dynamic_cast<const CCommandEvent*>(&event))
            return {static_cast<UINT>(reinterpret_cast<uintptr_t>(command->GetRelatedNode())), 0};
        return {};
    }
    if (type == CWindowEvent::COMMAND || type == CWindowEvent::QUERY || type == CWindowEvent::UPDATE) {
        const auto* window = dynamic_cast<const CWindowEvent*>(&event);
        if (window == nullptr)
            return {};
        // Only COMMAND takes its code from the event; entries for QUERY and UPDATE must have code
        // 0 to match.
        return {window->GetID(), type == CWindowEvent::COMMAND ? static_cast<UINT>(window->GetWParam()) : 0u};
    }
    return {};
}

// Calls one registration unless its once flag is set and its listener was already called in
// this dispatch; the count of calls per listener is shared by the three phases.
void CallOnce(const CEventListenerItem& item, CEventListener::CEvent& event, std::map<CEventListener*, int>& called)
{
    // The flag of the present registration decides, not that of the earlier one. A listener called
    // at the root without the flag is skipped at the target if its registration there has it; in
    // the reverse order it is called twice.
    const auto [it, first] = called.try_emplace(item.pListener, 1);
    if (!first) {
        if (item.bOnce)
            return;
        ++it->second;
    }
    CEventListenerItem::HandleEvent(item.pListener, event);
}

}  // namespace

int CEventListenerItem::HandleEvent(CEventListener* listener, CEventListener::CEvent& event)
{
    if (listener == nullptr)
        return 0;
    const SEventKey key = KeyOf(event);
    for (const EVENT_CONNECTION* connection = listener->GetEventConnection(); connection != nullptr;
         connection = connection->pfnGetBaseConnection != nullptr ? connection->pfnGetBaseConnection() : nullptr) {
        for (const EVENT_CONNECTION_ENTRY& entry : connection->entries) {
            // Ends this table only; the search goes on with the base class's table.
            if (entry.nHandlerKind == EVENT_HANDLER_END)
                break;
            // Both ends of the id range are included, and phase -1 accepts every phase.
            if (entry.pType != event.GetEventType() || entry.nCode != key.nCode || key.nId < entry.nFirstId ||
                key.nId > entry.nLastId || (entry.nPhase != -1 && entry.nPhase != event.GetEventPhase()))
                continue;
            // The first matching entry settles the matter. If its kind is above the command kind,
            // it has no function or its function returns false, the listener's HandleEvent
            // answers, and no later entry or base table is tried.
            if (entry.nHandlerKind <= EVENT_HANDLER_COMMAND && entry.pfnCall != nullptr && entry.pfnCall(*listener, event))
                return 0;
            return listener->HandleEvent(event);
        }
    }
    return listener->HandleEvent(event);
}

CEventTarget::~CEventTarget()
{
    RemoveAllListener();
}

int CEventTarget::AddListener(const wchar_t* type, CEventListener* listener, BOOL capture, BOOL once)
{
    // Type, listener and both flags together identify a registration, so one listener may stand
    // here several times with different flags, and removal needs the same four values.
    if (FindEventListener(type, listener, capture, once) >= 0)
        return 0;
    m_listeners.push_back({type, listener, capture ? TRUE : FALSE, once ? TRUE : FALSE});
    return 1;
}

int CEventTarget::RemoveListener(const wchar_t* type, CEventListener* listener, BOOL capture, BOOL once)
{
    const int index = FindEventListener(type, listener, capture, once);
    if (index < 0)
        return 0;
    // Erasing keeps the order of the others, which is the order they are called in.
    m_listeners.erase(m_listeners.begin() + index);
    if (m_listeners.empty())
        m_listeners.shrink_to_fit();
    return 1;
}

void CEventTarget::RemoveAllListener()
{
    m_listeners.clear();
    m_listeners.shrink_to_fit();
}

int CEventTarget::FindEventListener(const wchar_t* type, const CEventListener* listener, BOOL capture, BOOL once) const
{
    for (size_t i = 0; i < m_listeners.size(); ++i) {
        if (m_listeners[i].Matches(type, listener, capture, once))
            return static_cast<int>(i);
    }
    return -1;
}

int CEventTarget::GetEventListener(std::vector<CEventListenerItem>& out, const wchar_t* type, BOOL capture, int once) const
{
    for (const CEventListenerItem& item : m_listeners) {
        if (item.pType == type && (item.bCapture != 0) == (capture != 0) && (once == -1 || (item.bOnce != 0) == (once != 0)))
            out.push_back(item);
    }
    return static_cast<int>(out.size());
}

int CEventTarget::GetDispatchPath(std::vector<CEventTarget*>&)
{
    // A zero count makes DispatchEvent skip the capturing and bubbling walks, leaving the target
    // phase.
    return 0;
}

int CEventTarget::DispatchEvent(CEventListener::CEvent& event)
{
    event.m_pTarget = this;
    event.m_bDefaultPrevented = FALSE;
    std::map<CEventListener*, int> called;
    std::vector<CEventTarget*> path;
    // The path is taken once, so tree changes made by listeners do not alter the route. Every
    // target on it must stay alive until the dispatch ends.
    const int n = GetDispatchPath(path);
    const wchar_t* type = event.GetEventType();

    // The registrations are copied before their calls; one removed by an earlier call is skipped.
    const auto callAll = [&](CEventTarget* node, BOOL capture, bool stopBeforeEach) {
        // Iterating over a copy keeps the loop valid when a listener adds or removes
        // registrations; one added to this node meanwhile is not called in this pass.
        std::vector<CEventListenerItem> items;
        node->GetEventListener(items, type, capture, -1);
        if (items.empty())
            return false;
        event.m_pCurrentTarget = node;
        for (const CEventListenerItem& item : items) {
            // In the target phase a stop takes effect before the next listener. In the other
            // phases the node's remaining listeners still run and the outer loop ends before the
            // next node.
            if (stopBeforeEach && event.m_bStopped)
                break;
            if (node->FindEventListener(item.pType, item.pListener, item.bCapture, item.bOnce) < 0)
                continue;
            CallOnce(item, event, called);
        }
        return true;
    };

    if (n > 0) {
        event.m_nPhase = 1;
        event.m_bStopped = FALSE;
        // Index 0 is the target itself and is left out, so its capturing registrations are not
        // called. With three nodes this visits 2 and 1, and bubbling later visits 1 and 2.
        for (int i = n - 1; i >= 1 && !event.m_bStopped; --i)
            callAll(path[static_cast<size_t>(i)], TRUE, false);
    }
    if (!event.m_bStopped) {
        std::vector<CEventListenerItem> items;
        // This copy only tells whether the target has anything to call; callAll takes its own.
        GetEventListener(items, type, FALSE, -1);
        if (!items.empty()) {
            event.m_nPhase = 2;
            callAll(this, FALSE, true);
        }
    }
    if (n > 0 && !event.m_bStopped && event.m_bBubbles) {
        event.m_nPhase = 3;
        for (int i = 1; i < n && !event.m_bStopped; ++i)
            callAll(path[static_cast<size_t>(i)], FALSE, false);
    }
    return 0;
}
