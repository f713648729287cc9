/*
 * Supplies the do-nothing defaults of the input handlers and the working parts beside them: making
 * mouse events and keeping named user data. A derived class overrides the handler forms it needs,
 * and the 0 from the others leaves the input to the caller. The user data sits in a map made on
 * first use. Removal goes through OnRemoveUserData, whose override may itself change the map, so
 * the removal methods look entries up again instead of keeping iterators across the hook.
 */
#include "zam/TDUIHandler.h"

#include <new>
#include <utility>
#include <vector>

#include "zam/TWin.h"

const CTType CTDUIHandler::ms_ClassType(&CTEventNode::GetClassType(), L"CTDUIHandler",
                                        &CTDUIHandler::CreateObject);

// m_pUserData is left out and so starts null: the map holds bare pointers, and two handlers
// sharing them could both free them.
CTDUIHandler::CTDUIHandler(const CTDUIHandler& other) : CTEventNode(other), m_pWnd(other.m_pWnd) {}

CTDUIHandler& CTDUIHandler::operator=(const CTDUIHandler& other)
{
    CTEventNode::operator=(other);
    m_pWnd = other.m_pWnd;
    return *this;
}

CTDUIHandler::~CTDUIHandler() = default;

// Success is the default here, unlike the 0 of the input handlers: CTDWindow::InitialUpdate lets
// go of a canvas it just made when this call returns 0.
int CTDUIHandler::OnInitialUpdate()
{
    return 1;
}

int CTDUIHandler::OnSetCursor(const CTPointF&, unsigned)
{
    return 0;
}

int CTDUIHandler::OnContextMenu(CWnd*, CPoint)
{
    return 0;
}

int CTDUIHandler::OnMouseMove(CTDUIMouseEvent&)
{
    return 0;
}

int CTDUIHandler::OnMouseMove(unsigned, const CTPointF&)
{
    return 0;
}

int CTDUIHandler::OnMouseWheel(CTDUIMouseEvent&)
{
    return 0;
}

int CTDUIHandler::OnMouseWheel(unsigned, short, const CTPointF&)
{
    return 0;
}

int CTDUIHandler::OnLButtonDown(CTDUIMouseEvent&)
{
    return 0;
}

int CTDUIHandler::OnLButtonDown(unsigned, const CTPointF&)
{
    return 0;
}

int CTDUIHandler::OnLButtonUp(CTDUIMouseEvent&)
{
    return 0;
}

int CTDUIHandler::OnLButtonUp(unsigned, const CTPointF&)
{
    return 0;
}

int CTDUIHandler::OnLButtonDblClk(CTDUIMouseEvent&)
{
    return 0;
}

int CTDUIHandler::OnLButtonDblClk(unsigned, const CTPointF&)
{
    return 0;
}

int CTDUIHandler::OnRButtonDown(CTDUIMouseEvent&)
{
    return 0;
}

int CTDUIHandler::OnRButtonDown(unsigned, const CTPointF&)
{
    return 0;
}

int CTDUIHandler::OnRButtonUp(CTDUIMouseEvent&)
{
    return 0;
}

int CTDUIHandler::OnRButtonUp(unsigned, const CTPointF&)
{
    return 0;
}

int CTDUIHandler::OnRButtonDblClk(CTDUIMouseEvent&)
{
    return 0;
}

int CTDUIHandler::OnRButtonDblClk(unsigned, const CTPointF&)
{
    return 0;
}

int CTDUIHandler::OnMButtonDown(CTDUIMouseEvent&)
{
    return 0;
}

int CTDUIHandler::OnMButtonDown(unsigned, const CTPointF&)
{
    return 0;
}

int CTDUIHandler::OnMButtonUp(CTDUIMouseEvent&)
{
    return 0;
}

int CTDUIHandler::OnMButtonUp(unsigned, const CTPointF&)
{
    return 0;
}

int CTDUIHandler::OnMButtonDblClk(CTDUIMouseEvent&)
{
    return 0;
}

int CTDUIHandler::OnMButtonDblClk(unsigned, const CTPointF&)
{
    return 0;
}

int CTDUIHandler::OnXButtonDown(CTDUIMouseEvent&)
{
    return 0;
}

int CTDUIHandler::OnXButtonDown(unsigned, const CTPointF&)
{
    return 0;
}

int CTDUIHandler::OnXButtonUp(CTDUIMouseEvent&)
{
    return 0;
}

int CTDUIHandler::OnXButtonUp(unsigned, const CTPointF&)
{
    return 0;
}

int CTDUIHandler::OnXButtonDblClk(CTDUIMouseEvent&)
{
    return 0;
}

int CTDUIHandler::OnXButtonDblClk(unsigned, const CTPointF&)
{
    return 0;
}

int CTDUIHandler::OnKeyDown(CTDUIKeyboardEvent&)
{
    return 0;
}

int CTDUIHandler::OnKeyDown(unsigned, unsigned, unsigned)
{
    return 0;
}

int CTDUIHandler::OnKeyUp(CTDUIKeyboardEvent&)
{
    return 0;
}

int CTDUIHandler::OnKeyUp(unsigned, unsigned, unsigned)
{
    return 0;
}

CTRefPtr<CTDUIMouseEvent> CTDUIHandler::CreateMouseEvent(const wchar_t* type, int cancelable, CTWin* window,
                                                         unsigned button, unsigned keyFlags, const CTPointF& point,
                                                         short wheelDelta)
{
    // A creator registered under the event's class name returns the event itself.
    CTRefPtr<CTDUIMouseEvent> event(
        static_cast<CTDUIMouseEvent*>(CreateClassObject(CTDUIMouseEvent::GetClassname(), nullptr)));
    // With no creator, or one that gave null, the virtual overload makes the event, so a derived
    // handler can supply its own class.
    if (!event)
        event = CreateMouseEvent();
    if (event)
        event->InitMouseEvent(type, 1, cancelable, window, button, static_cast<int>(keyFlags), point, wheelDelta);
    return event;
}

CTRefPtr<CTDUIMouseEvent> CTDUIHandler::CreateMouseEvent()
{
    // Running out of memory becomes a null result, which the overload above returns without
    // initialising it.
    try {
        return CTRefPtr<CTDUIMouseEvent>(new CTDUIMouseEvent);
    } catch (const std::bad_alloc&) {
        return {};
    }
}

void CTDUIHandler::OnRemoveUserData(void*, const wchar_t*) {}

// Null comes back for a null name, for a name not stored before and when memory runs out, so it
// does not prove that the data was stored. A replaced value gets no OnRemoveUserData; it is handed
// to the caller instead.
void* CTDUIHandler::SetUserData(const wchar_t* name, void* data, CTDUserDataHandler*)
{
    if (!name)
        return nullptr;
    try {
        if (!m_pUserData)
            m_pUserData = std::make_unique<UserDataMap>();
        // operator[] adds a missing name with a null value, so storing A and then B under one name
        // returns null the first time and A the second.
        void*& slot = (*m_pUserData)[name];
        return std::exchange(slot, data);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void* CTDUIHandler::GetUserData(const wchar_t* name) const
{
    if (!m_pUserData || !name)
        return nullptr;
    // A stored null and a missing name give the same answer.
    const auto it = m_pUserData->find(name);
    return it == m_pUserData->end() ? nullptr : it->second;
}

void* CTDUIHandler::RemoveUserData(const wchar_t* name)
{
    if (!m_pUserData || !name)
        return nullptr;
    const auto it = m_pUserData->find(name);
    if (it == m_pUserData->end())
        return nullptr;
    // The value is copied before the hook runs, because the hook may erase the entry and leave the
    // iterator dangling.
    void* value = it->second;
    OnRemoveUserData(value, name);
    // The hook may have changed the store, so the entry is looked up again.
    if (m_pUserData) {
        m_pUserData->erase(name);
        if (m_pUserData->empty())
            m_pUserData.reset();
    }
    return value;
}

void CTDUIHandler::RemoveAllUserData()
{
    if (!m_pUserData)
        return;
    // The hooks run on a snapshot; an entry that a hook already removed gets no second call.
    const std::vector<std::pair<std::wstring, void*>> entries(m_pUserData->begin(), m_pUserData->end());
    for (const auto& [name, value] : entries) {
        if (!m_pUserData)
            break;
        const auto it = m_pUserData->find(name);
        // Comparing the value as well as the name also skips an entry whose pointer a hook has
        // replaced.
        if (it == m_pUserData->end() || it->second != value)
            continue;
        OnRemoveUserData(value, name.c_str());
    }
    m_pUserData.reset();
}
