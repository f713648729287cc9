/*
 * Fills in event objects before they are dispatched and answers whether modifier keys were held.
 * Each derived InitEvent calls its base's version first and then stores its own fields, so one
 * call prepares both levels. Pointers passed in are stored as they are, without a reference, and
 * have to stay valid while the event is read; only the attribute name is copied. Phase, target and
 * time stamp are not touched by InitEvent. The key queries take their answer from the stored
 * modifiers or from the shared input state.
 */
#include "zam/TEvent.h"

#include "zam/InputState.h"

// The base named in each entry has to match the C++ base class, because the dispatch code uses
// static_cast on an event once IsKindOf has said yes.
const CTType CTEvent::ms_ClassType(&CTClass::GetClassType(), L"CTEvent", &CTEvent::CreateObject);
const CTType CTUIEvent::ms_ClassType(&CTEvent::GetClassType(), L"CTUIEvent", &CTUIEvent::CreateObject);
const CTType CTMouseEvent::ms_ClassType(&CTUIEvent::GetClassType(), L"CTMouseEvent", &CTMouseEvent::CreateObject);
const CTType CTKeyboardEvent::ms_ClassType(&CTUIEvent::GetClassType(), L"CTKeyboardEvent",
                                           &CTKeyboardEvent::CreateObject);
const CTType CTCommandEvent::ms_ClassType(&CTEvent::GetClassType(), L"CTCommandEvent",
                                          &CTCommandEvent::CreateObject);
const CTType CTMutationEvent::ms_ClassType(&CTEvent::GetClassType(), L"CTMutationEvent",
                                           &CTMutationEvent::CreateObject);
const CTType CTWindowEvent::ms_ClassType(&CTUIEvent::GetClassType(), L"CTWindowEvent",
                                         &CTWindowEvent::CreateObject);

// Dispatch compares these addresses with ==, so a listener added with the literal L"click" instead
// of CTMouseEvent::click would not match a click event.
const wchar_t CTMouseEvent::click[] = L"click";
const wchar_t CTMouseEvent::mousedown[] = L"mousedown";
const wchar_t CTMouseEvent::mouseup[] = L"mouseup";
const wchar_t CTMouseEvent::mousemove[] = L"mousemove";
const wchar_t CTMouseEvent::mouseover[] = L"mouseover";
const wchar_t CTMouseEvent::mouseout[] = L"mouseout";
const wchar_t CTMouseEvent::mousewheel[] = L"mousewheel";

const wchar_t CTMutationEvent::DOMSubTreeModified[] = L"Mutation_Event_DOMSubTreeModified";
const wchar_t CTMutationEvent::DOMNodeInserted[] = L"Mutation_Event_DOMNodeInserted";
const wchar_t CTMutationEvent::DOMNodeRemoved[] = L"Mutation_Event_DOMNodeRemoved";
const wchar_t CTMutationEvent::DOMNodeRemovedFromDocument[] = L"Mutation_Event_DOMNodeRemovedFromDocument";
const wchar_t CTMutationEvent::DOMNodeInsertedIntoDocument[] = L"Mutation_Event_DOMNodeInsertedIntoDocument";
const wchar_t CTMutationEvent::DOMAttrModified[] = L"Mutation_Event_DOMAttrModified";
const wchar_t CTMutationEvent::DOMCharacterDataModified[] = L"Mutation_Event_DOMCharacterDataModified";
const wchar_t CTMutationEvent::DOMDataModified[] = L"Mutation_Event_DOMDataModified";

const wchar_t CTCommandEvent::EVENT[] = L"CommandEvent";

const wchar_t CTWindowEvent::COMMAND[] = L"WindowEvent_COMMAND";
const wchar_t CTWindowEvent::QUERY[] = L"WindowEvent_QUERY";
const wchar_t CTWindowEvent::UPDATE[] = L"WindowEvent_UPDATE";

// The time is taken once here; an event that is initialised again keeps its first time stamp.
CTEvent::CTEvent() : m_nTimeStamp(GetInputState().GetTime()) {}

void CTEvent::InitEvent(const wchar_t* type, int bubbles, int cancelable)
{
    m_pszType = type;
    m_nBubbles = bubbles;
    m_nCancelable = cancelable;
    // DispatchEvent clears the stop flag itself only when the target has a dispatch path, so an
    // event stopped earlier and used again on a plain target needs this reset.
    m_nStopPropagation = 0;
    m_nPreventDefault = 0;
}

void CTEvent::PreventDefault()
{
    if (m_nCancelable)
        m_nPreventDefault = 1;
}

void CTUIEvent::InitEvent(const wchar_t* type, int bubbles, int cancelable, CWnd* window, LONG detail)
{
    CTEvent::InitEvent(type, bubbles, cancelable);
    SetUIFields(window, detail);
}

void CTMouseEvent::InitEvent(const wchar_t* type, int bubbles, int cancelable, CWnd* window, LONG screenX,
                             LONG screenY, LONG clientX, LONG clientY, int ctrlKey, int shiftKey, int altKey,
                             int metaKey, unsigned button, int wheelDelta, CTEventTarget* relatedTarget)
{
    CTUIEvent::InitEvent(type, bubbles, cancelable, window, 0);
    m_nScreenX = screenX;
    m_nScreenY = screenY;
    m_nClientX = clientX;
    m_nClientY = clientY;
    m_nCtrlKey = ctrlKey;
    m_nShiftKey = shiftKey;
    m_nAltKey = altKey;
    m_nMetaKey = metaKey;
    m_nButton = button;
    m_nWheelDelta = wheelDelta;
    m_pRelatedTarget = relatedTarget;
}

namespace {

bool HasAll(unsigned modifiers, unsigned key)
{
    return (modifiers & key) == key;
}

}  // namespace

void CTKeyboardEvent::InitEvent(const wchar_t* type, int bubbles, int cancelable, CWnd* window,
                                unsigned keyIdentifier, unsigned keyLocation, unsigned modifiers)
{
    CTUIEvent::InitEvent(type, bubbles, cancelable, window, 0);
    m_nKeyIdentifier = keyIdentifier;
    m_nKeyLocation = keyLocation;
    m_nModifiers = modifiers;
}

int CTKeyboardEvent::GetModifierState(unsigned virtualKey) const
{
    // This value has every bit set and would pass every HasAll test, so it has to be caught before
    // the switch.
    if (m_nModifiers == kModifiersFromKeyboard)
        return GetInputState().IsKeyDown(virtualKey) ? 1 : 0;
    switch (virtualKey) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_CAPITAL:
    case VK_LWIN:
    case VK_RWIN:
    case VK_NUMLOCK:
    case VK_SCROLL: return HasAll(m_nModifiers, virtualKey) ? 1 : 0;
    // Keys outside the list are not looked for in the event's modifiers; they are read from the
    // input state at the time of the call, which may be later than the key event.
    default: return GetInputState().IsKeyDown(virtualKey) ? 1 : 0;
    }
}

int CTKeyboardEvent::ControlKey() const
{
    if (m_nModifiers == kModifiersFromKeyboard)
        return GetModifierState(VK_CONTROL);
    return HasAll(m_nModifiers, VK_CONTROL) ? 1 : 0;
}

int CTKeyboardEvent::ShiftKey() const
{
    if (m_nModifiers == kModifiersFromKeyboard)
        return GetModifierState(VK_SHIFT);
    return HasAll(m_nModifiers, VK_SHIFT) ? 1 : 0;
}

int CTKeyboardEvent::AltKey() const
{
    if (m_nModifiers == kModifiersFromKeyboard)
        return GetModifierState(VK_MENU);
    return HasAll(m_nModifiers, VK_MENU) ? 1 : 0;
}

int CTKeyboardEvent::MetaKey() const
{
    // The left and right Windows keys have separate codes, so either one counts. The || binds
    // tighter than ?:, so the 1 or 0 is for the pair together.
    if (m_nModifiers == kModifiersFromKeyboard)
        return GetModifierState(VK_LWIN) || GetModifierState(VK_RWIN) ? 1 : 0;
    return HasAll(m_nModifiers, VK_LWIN) || HasAll(m_nModifiers, VK_RWIN) ? 1 : 0;
}

void CTCommandEvent::InitEvent(const wchar_t* type, int bubbles, int cancelable, int commandId, void* param)
{
    CTEvent::InitEvent(type, bubbles, cancelable);
    m_nCommandID = commandId;
    m_pParam = param;
}

void CTMutationEvent::InitEvent(const wchar_t* type, int bubbles, int cancelable, void* relatedNode,
                                void* previousValue, void* newValue, const wchar_t* attrName, int attrChange)
{
    CTEvent::InitEvent(type, bubbles, cancelable);
    m_pRelatedNode = relatedNode;
    m_pPreviousValue = previousValue;
    m_pNewValue = newValue;
    // A std::wstring may not be assigned from a null pointer, and the tree events pass null here,
    // so null becomes an empty name.
    m_strAttrName = attrName ? attrName : L"";
    m_nAttrChange = attrChange;
}

