/*
 * Turns raw mouse input into events for the diagram layer and defines the names of its mutation
 * events. InitMouseEvent works out the client and screen positions and the modifier keys, then
 * hands them to the base InitEvent. The canvas's own event adds four positions that start out
 * equal.
 */
#include "zam/TDEvent.h"

#include "zam/InputState.h"
#include "zam/Wnd.h"

const CTType CTDUIMouseEvent::ms_ClassType(&CTMouseEvent::GetClassType(), L"CTDUIMouseEvent",
                                           &CTDUIMouseEvent::CreateObject);
const CTType CTDMouseEvent::ms_ClassType(&CTDUIMouseEvent::GetClassType(), L"CTDMouseEvent",
                                         &CTDMouseEvent::CreateObject);

const wchar_t CTDMutationEvent::ObjectAdded[] = L"TDMutation_Event_ObjectAdded";
const wchar_t CTDMutationEvent::ObjectRemoved[] = L"TDMutation_Event_ObjectRemoved";
const wchar_t CTDMutationEvent::ObjectRemoving[] = L"TDMutation_Event_ObjectRemoving";

void CTDUIMouseEvent::InitMouseEvent(const wchar_t* type, int canBubble, int cancelable, CWnd* window,
                                     unsigned button, int keyFlags, const CTPointF& point, short wheelDelta)
{
    // A point of 10.9, -0.5 becomes 10, 0.
    const LONG x = CTTruncToInt(point.X);
    const LONG y = CTTruncToInt(point.Y);
    // ClientToScreen changes screen in place, so x and y keep the client position; without a
    // window both positions are the same.
    POINT screen{x, y};
    if (window)
        window->ClientToScreen(screen);
    const unsigned flags = static_cast<unsigned>(keyFlags);
    const int ctrlKey = (flags & MK_CONTROL) ? 1 : 0;
    const int shiftKey = (flags & MK_SHIFT) ? 1 : 0;
    // The MK_ flags have no bit for Alt, so its state must be asked for separately.
    const int altKey = GetInputState().IsKeyDown(VK_MENU) ? 1 : 0;
    InitEvent(type, canBubble, cancelable, window, screen.x, screen.y, x, y, ctrlKey, shiftKey, altKey, 0, button,
              wheelDelta, nullptr);
}

void CTDMouseEvent::InitEvent(const wchar_t* type, int canBubble, int cancelable, CWnd* window, LONG screenX,
                              LONG screenY, LONG clientX, LONG clientY, int ctrlKey, int shiftKey, int altKey,
                              unsigned button, int wheelDelta, CTEventTarget* relatedTarget)
{
    CTMouseEvent::InitEvent(type, canBubble, cancelable, window, screenX, screenY, clientX, clientY, ctrlKey,
                            shiftKey, altKey, 0, button, wheelDelta, relatedTarget);
    // Read back from the event, so the base call has to come first.
    const CTPointF client(static_cast<float>(GetClientX()), static_cast<float>(GetClientY()));
    for (CTPointF& position : m_ptPositions)
        position = client;
}
