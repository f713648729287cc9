/*
 * Defines the event type constants, fills in events before their dispatch and supplies the root of
 * the listener connection tables. Each derived InitEvent first runs its base's, then stores its
 * own values, so one call sets up the whole event. Pointers are kept as given, without ownership;
 * only the attribute name is copied.
 */
#include "orvane/foundation/Event.h"

#include <ctime>

// Types are compared by address, so an equal text defined elsewhere would not match.
const wchar_t* const CWindowEvent::COMMAND = L"WindowEvent_COMMAND";
const wchar_t* const CWindowEvent::QUERY = L"WindowEvent_QUERY";
const wchar_t* const CWindowEvent::UPDATE = L"WindowEvent_UPDATE";

const wchar_t* const CMutationEvent::DOMDataModified = L"Mutation_Event_DOMDataModified";
const wchar_t* const CMutationEvent::DOMNodeInserted = L"Mutation_Event_DOMNodeInserted";
const wchar_t* const CMutationEvent::DOMNodeRemoved = L"Mutation_Event_DOMNodeRemoved";
const wchar_t* const CMutationEvent::DOMSubTreeModified = L"Mutation_Event_DOMSubTreeModified";
const wchar_t* const CMutationEvent::DOMNodeRemovedFromDocument = L"Mutation_Event_DOMNodeRemovedFromDocument";
const wchar_t* const CMutationEvent::DOMNodeInsertedIntoDocument = L"Mutation_Event_DOMNodeInsertedIntoDocument";
const wchar_t* const CMutationEvent::DOMAttrModified = L"Mutation_Event_DOMAttrModified";
const wchar_t* const CMutationEvent::DOMCharacterDataModified = L"Mutation_Event_DOMCharacterDataModified";

const wchar_t* const CCommandEvent::CommandEvent = L"CommandEvent";

CEventListener::CEvent::CEvent() : m_nTimeStamp(static_cast<int32_t>(std::time(nullptr)))
{
}

void CEventListener::CEvent::InitEvent(const wchar_t* type, BOOL bubbles, BOOL cancelable)
{
    // The type pointer is stored, not its text, so it must outlive the event. Clearing both marks
    // lets an event be initialised again; phase, targets and time stamp stay as they were.
    m_pType = type;
    m_bBubbles = bubbles;
    m_bCancelable = cancelable;
    m_bStopped = FALSE;
    m_bDefaultPrevented = FALSE;
}

void CEventListener::CEvent::PreventDefault()
{
    if (m_bCancelable)
        m_bDefaultPrevented = TRUE;
}

const EVENT_CONNECTION* CEventListener::GetEventConnection() const
{
    // Virtual, so a search through a listener starts at the table of the most derived class that
    // overrides this.
    return &GetClassEventConnection();
}

int CEventListener::HandleEvent(CEvent&)
{
    return 0;
}

const EVENT_CONNECTION& CEventListener::GetClassEventConnection()
{
    // No base function and no rows: a search up the classes ends here.
    static const EVENT_CONNECTION connection{nullptr, {}};
    return connection;
}

void CUIEvent::InitEvent(const wchar_t* type, BOOL bubbles, BOOL cancelable, CWnd* window, LONG detail)
{
    // The qualified name is needed, as this overload hides the base's InitEvent.
    CEvent::InitEvent(type, bubbles, cancelable);
    m_pWnd = window;
    m_nDetail = detail;
}

void CWindowEvent::InitEvent(const wchar_t* type, BOOL bubbles, BOOL cancelable, CWnd* window, LONG detail, UINT id,
                             LONG wParam, LONG lParam)
{
    CUIEvent::InitEvent(type, bubbles, cancelable, window, detail);
    m_nID = id;
    m_nWParam = wParam;
    m_nLParam = lParam;
}

void CMutationEvent::InitEvent(const wchar_t* type, BOOL bubbles, BOOL cancelable, void* related, void* previous,
                               void* newValue, const wchar_t* attributeName, int change)
{
    CEvent::InitEvent(type, bubbles, cancelable);
    m_pRelated = related;
    m_pPrevious = previous;
    m_pNew = newValue;
    // A wstring cannot be assigned from a null pointer, so null becomes an empty name.
    m_strAttrName = attributeName != nullptr ? attributeName : L"";
    m_nChange = change;
}

void CCommandEvent::InitEvent(const wchar_t* type, BOOL bubbles, BOOL cancelable, void* id)
{
    CEvent::InitEvent(type, bubbles, cancelable);
    m_pId = id;
}
