#pragma once
// Listeners, targets and the per-class event connection tables. A target keeps records of who
// listens for which event type and phase; dispatch calls each listener either through the first
// matching entry of its class's connection table or through its HandleEvent.

#include <vector>

class CTEvent;
class CTEventListener;
class CTEventTarget;

// A handler of a connection table: calls a member function of the listener's class with the event.
using TEventHandler = int (*)(CTEventListener& listener, CTEvent& event);

template <class T>
struct TEventHandlerClass;
template <class T>
struct TEventHandlerClass<int (T::*)(CTEvent&)> {
    using type = T;
};

template <auto Handler>
int TEventHandlerThunk(CTEventListener& listener, CTEvent& event)
{
    using T = typename TEventHandlerClass<decltype(Handler)>::type;
    return (static_cast<T&>(listener).*Handler)(event);
}

// The table handler for a member function int T::Handler(CTEvent&) of a listener class T:
// TEventHandlerOf<&T::OnSomething>.
template <auto Handler>
inline constexpr TEventHandler TEventHandlerOf = &TEventHandlerThunk<Handler>;

struct TEVENT_CONNECTION_ENTRY {
    const wchar_t* pszType;   // event type constant; null only in the end entry
    int nKey;
    unsigned nFirstID;        // id range, both ends included
    unsigned nLastID;
    int nKind;                // 1 to 4 call the handler; 0 ends the table
    int nPhase;               // -1 any phase, else 1, 2 or 3
    TEventHandler pfnHandler;
};

inline constexpr TEVENT_CONNECTION_ENTRY TEVENT_CONNECTION_END{nullptr, 0, 0, 0, 0, -1, nullptr};

struct TEVENT_CONNECTION {
    const TEVENT_CONNECTION* (*pfnGetBaseConnection)();   // the base class's table; null at the root
    const TEVENT_CONNECTION_ENTRY* pEntries;
};

// One registration on a target.
struct SEventListenerRecord {
    const wchar_t* pszType = nullptr;
    CTEventListener* pListener = nullptr;
    int nCapture = 0;   // 1: called while capturing at this node; 0: at the target and bubbling
    int nOnce = 0;      // nonzero: called at most once per dispatch, however many records it has

    friend bool operator==(const SEventListenerRecord&, const SEventListenerRecord&) = default;
};

// Handles events, through its class's connection table or HandleEvent.
class CTEventListener {
public:
    virtual ~CTEventListener() = default;

    // Called when no table entry matches; returns 0 (not handled).
    virtual int HandleEvent(CTEvent& event);

protected:
    virtual const TEVENT_CONNECTION* GetEventConnection() const { return &eventConnection; }

    static const TEVENT_CONNECTION* _GetBaseEventConnection() { return nullptr; }
    static const TEVENT_CONNECTION eventConnection;

private:
    friend class CTEventTarget;

    static const TEVENT_CONNECTION_ENTRY _eventConnectionEntries[];
};

// Something events are dispatched to; a plain target has no path of its own.
class CTEventTarget : public CTEventListener {
public:
    CTEventTarget() = default;
    // Registrations belong to the object they were made on: a copy starts without any.
    CTEventTarget(const CTEventTarget&) : CTEventListener() {}
    CTEventTarget& operator=(const CTEventTarget&) { return *this; }
    ~CTEventTarget() override;

    // 0 when a record with the same four values exists, else appends one and returns 1.
    int AddListener(const wchar_t* type, CTEventListener& listener, int capture, int once);
    // Removes the record with exactly these four values; 0 when there is none.
    int RemoveListener(const wchar_t* type, CTEventListener& listener, int capture, int once);
    void RemoveAllListener();

    // Index of the record with these four values, or -1.
    virtual int FindEventListener(const wchar_t* type, const CTEventListener& listener, int capture,
                                  int once) const;
    // Appends copies of the records of type and capture whose once flag is once (-1: any); returns the
    // count in out afterwards, or 0 with out unchanged when this target has no records at all.
    virtual int GetEventListener(std::vector<SEventListenerRecord>& out, const wchar_t* type, int capture,
                                 int once) const;
    // Capture, target and bubble phases along GetDispatchPath; returns 0, callers read
    // GetPreventDefault themselves.
    virtual int DispatchEvent(CTEvent& event);
    // Appends this target and its ancestors, nearest first; returns the count (0: no path).
    virtual int GetDispatchPath(std::vector<CTEventTarget*>& path);

    // Keep a reference-counted target alive while an event travels through it.
    virtual void AddRefTarget() {}
    virtual void ReleaseTarget() {}

protected:
    const TEVENT_CONNECTION* GetEventConnection() const override { return &eventConnection; }
    static const TEVENT_CONNECTION* _GetBaseEventConnection() { return &CTEventListener::eventConnection; }
    static const TEVENT_CONNECTION eventConnection;

private:
    class CDispatcher;
    static void CallListener(CTEventListener& listener, CTEvent& event);
    bool HasRecord(const SEventListenerRecord& record) const;

    static const TEVENT_CONNECTION_ENTRY _eventConnectionEntries[];

    std::vector<SEventListenerRecord> m_listeners;   // empty: no listener array
};
