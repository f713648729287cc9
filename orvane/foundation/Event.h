#pragma once
// The display library's events, patterned on the document-object-model events, and the static
// connection tables through which a listener class routes an event to a member function, searched
// from the most derived class to its bases. Event types are process-wide constant texts compared
// by address, never by their characters. Everything runs on the user-interface thread.

#include <cstdint>
#include <span>
#include <string>
#include <type_traits>

#include "platform/WinTypes.h"

class CWnd;
class CEventTarget;
struct EVENT_CONNECTION;

class CEventListener {
public:
    // The base event. The dispatch sets its phase and targets.
    class CEvent {
    public:
        CEvent();
        virtual ~CEvent() = default;

        void InitEvent(const wchar_t* type, BOOL bubbles, BOOL cancelable);
        void StopPropagation() { m_bStopped = TRUE; }
        // Only a cancelable event can be prevented.
        void PreventDefault();

        const wchar_t* GetEventType() const { return m_pType; }
        BOOL IsBubbles() const { return m_bBubbles; }
        BOOL IsCancelable() const { return m_bCancelable; }
        int32_t GetTimeStamp() const { return m_nTimeStamp; }
        int GetEventPhase() const { return m_nPhase; }   // -1 before dispatch, 1 capturing, 2 target, 3 bubbling
        CEventTarget* GetTarget() const { return m_pTarget; }
        CEventTarget* GetCurrentTarget() const { return m_pCurrentTarget; }
        BOOL GetPreventDefault() const { return m_bDefaultPrevented; }
        BOOL IsPropagationStopped() const { return m_bStopped; }

    private:
        friend class CEventTarget;

        const wchar_t* m_pType = nullptr;   // one of the type constants
        BOOL m_bBubbles = FALSE;
        BOOL m_bCancelable = FALSE;
        int32_t m_nTimeStamp = 0;           // seconds since 1970, at construction
        int m_nPhase = -1;
        CEventTarget* m_pTarget = nullptr;
        CEventTarget* m_pCurrentTarget = nullptr;
        BOOL m_bStopped = FALSE;
        BOOL m_bDefaultPrevented = FALSE;
    };

    virtual ~CEventListener() = default;

    // The class's connection table; each listener class with handlers of its own overrides it.
    virtual const EVENT_CONNECTION* GetEventConnection() const;
    // Called when no connection entry matches; the base ignores the event.
    virtual int HandleEvent(CEvent& event);

    static const EVENT_CONNECTION& GetClassEventConnection();
};

class CUIEvent : public CEventListener::CEvent {
public:
    void InitEvent(const wchar_t* type, BOOL bubbles, BOOL cancelable, CWnd* window, LONG detail);
    CWnd* GetWnd() const { return m_pWnd; }
    LONG GetDetail() const { return m_nDetail; }

private:
    CWnd* m_pWnd = nullptr;
    LONG m_nDetail = 0;
};

class CWindowEvent : public CUIEvent {
public:
    static const wchar_t* const COMMAND;
    static const wchar_t* const QUERY;
    static const wchar_t* const UPDATE;

    void InitEvent(const wchar_t* type, BOOL bubbles, BOOL cancelable, CWnd* window, LONG detail, UINT id, LONG wParam,
                   LONG lParam);
    UINT GetID() const { return m_nID; }
    LONG GetWParam() const { return m_nWParam; }
    LONG GetLParam() const { return m_nLParam; }

private:
    UINT m_nID = 0;
    LONG m_nWParam = 0;
    LONG m_nLParam = 0;
};

class CMutationEvent : public CEventListener::CEvent {
public:
    static const wchar_t* const DOMDataModified;
    static const wchar_t* const DOMNodeInserted;
    static const wchar_t* const DOMNodeRemoved;
    static const wchar_t* const DOMSubTreeModified;
    static const wchar_t* const DOMNodeRemovedFromDocument;
    static const wchar_t* const DOMNodeInsertedIntoDocument;
    static const wchar_t* const DOMAttrModified;
    static const wchar_t* const DOMCharacterDataModified;

    // Change kinds.
    static constexpr int MODIFICATION = 1;
    static constexpr int ADDITION = 2;
    static constexpr int REMOVAL = 3;

    void InitEvent(const wchar_t* type, BOOL bubbles, BOOL cancelable, void* related, void* previous, void* newValue,
                   const wchar_t* attributeName, int change);
    // For data-modified events the integer data identifier.
    void* GetRelatedNode() const { return m_pRelated; }
    void* GetPreviousValue() const { return m_pPrevious; }
    void* GetNewValue() const { return m_pNew; }
    const std::wstring& GetAttrName() const { return m_strAttrName; }
    int GetAttrChange() const { return m_nChange; }

private:
    void* m_pRelated = nullptr;
    void* m_pPrevious = nullptr;
    void* m_pNew = nullptr;
    std::wstring m_strAttrName;
    int m_nChange = 0;
};

// Carries an identifier in the place of the mutation event's related value; declared, not raised.
class CCommandEvent : public CEventListener::CEvent {
public:
    static const wchar_t* const CommandEvent;

    void InitEvent(const wchar_t* type, BOOL bubbles, BOOL cancelable, void* id);
    void* GetRelatedNode() const { return m_pId; }

private:
    void* m_pId = nullptr;
};

// Handler kinds of a connection entry, by the event the handler takes.
inline constexpr int EVENT_HANDLER_END = 0;
inline constexpr int EVENT_HANDLER_EVENT = 1;
inline constexpr int EVENT_HANDLER_WINDOW = 2;
inline constexpr int EVENT_HANDLER_MUTATION = 3;
inline constexpr int EVENT_HANDLER_COMMAND = 4;

// One row of a class's table: which events (type by address, code, inclusive identifier range,
// phase or -1 for any) go to which member function.
struct EVENT_CONNECTION_ENTRY {
    const wchar_t* pType = nullptr;
    UINT nCode = 0;
    UINT nFirstId = 0;
    UINT nLastId = 0;
    int nHandlerKind = EVENT_HANDLER_END;
    int nPhase = -1;
    // Calls the member function on the listener, adjusted to the class that declared the entry;
    // false, calling nothing, when the event is not of the kind the handler takes.
    bool (*pfnCall)(CEventListener& listener, CEventListener::CEvent& event) = nullptr;
};

// A class's table and the way to its base class's one (null for CEventListener's).
struct EVENT_CONNECTION {
    const EVENT_CONNECTION* (*pfnGetBaseConnection)() = nullptr;
    std::span<const EVENT_CONNECTION_ENTRY> entries;
};

namespace event_detail {

template <class E>
constexpr int HandlerKind()
{
    if constexpr (std::is_same_v<E, CWindowEvent>)
        return EVENT_HANDLER_WINDOW;
    else if constexpr (std::is_same_v<E, CMutationEvent>)
        return EVENT_HANDLER_MUTATION;
    else if constexpr (std::is_same_v<E, CCommandEvent>)
        return EVENT_HANDLER_COMMAND;
    else
        return EVENT_HANDLER_EVENT;
}

template <class M>
struct MemberOf;
template <class T, class E>
struct MemberOf<void (T::*)(E&)> {
    using Class = T;
    using Event = E;
};

}  // namespace event_detail

// One entry for the member function Handler (void T::Handler(E&), E one of the event kinds):
//     static const EVENT_CONNECTION_ENTRY entries[] = {
//         EventEntry<&CMyWnd::OnSelectedCurve>(CMutationEvent::DOMDataModified, 0, 24, 24),
//     };
template <auto Handler>
EVENT_CONNECTION_ENTRY EventEntry(const wchar_t* type, UINT code, UINT firstId, UINT lastId, int phase = -1)
{
    using Traits = event_detail::MemberOf<decltype(Handler)>;
    using T = typename Traits::Class;
    using E = typename Traits::Event;
    static_assert(std::is_base_of_v<CEventListener, T>, "a handler is a member of a listener class");
    static_assert(std::is_base_of_v<CEventListener::CEvent, E>, "a handler takes one of the event kinds");
    EVENT_CONNECTION_ENTRY entry;
    entry.pType = type;
    entry.nCode = code;
    entry.nFirstId = firstId;
    entry.nLastId = lastId;
    entry.nHandlerKind = event_detail::HandlerKind<E>();
    entry.nPhase = phase;
    entry.pfnCall = [](CEventListener& listener, CEventListener::CEvent& event) {
        E* typed = dynamic_cast<E*>(&event);
        if (typed == nullptr)
            return false;
        (static_cast<T&>(listener).*Handler)(*typed);
        return true;
    };
    return entry;
}

// The connection of a class whose listener base class is Base, over the class's static entries:
//     static const EVENT_CONNECTION& GetClassEventConnection()
//     {
//         static const EVENT_CONNECTION_ENTRY entries[] = {...};
//         static const EVENT_CONNECTION connection = MakeEventConnection<CEventNode>(entries);
//         return connection;
//     }
//     const EVENT_CONNECTION* GetEventConnection() const override { return &GetClassEventConnection(); }
template <class Base>
EVENT_CONNECTION MakeEventConnection(std::span<const EVENT_CONNECTION_ENTRY> entries)
{
    return {[]() -> const EVENT_CONNECTION* { return &Base::GetClassEventConnection(); }, entries};
}
