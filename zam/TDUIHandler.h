#pragma once
// The input base of everything on a diagram (objects, tools, the canvas): an event node with a
// fixed set of input handlers and a small store of named user data. Handlers return non-zero
// when they handled the input (the caller then does no default processing), 0 when not. Each
// mouse and key handler comes in two forms: with an event object, and raw with the message's key
// flags and a point in the coordinates the caller documents (canvas coordinates from the window,
// diagram coordinates from the canvas to its tools).

#include <map>
#include <memory>
#include <string>

#include "zam/TDEvent.h"
#include "zam/TEventNode.h"
#include "zam/TGeometry.h"
#include "zam/Wnd.h"

class CTWin;

// Named by SetUserData's signature; it carries nothing.
class CTDUserDataHandler {};

class CTDUIHandler : public CTEventNode {
public:
    CTDUIHandler() = default;
    // A copy keeps the window and starts without user data (each handler frees its own).
    CTDUIHandler(const CTDUIHandler& other);
    // Copies the window; the target keeps its own user data.
    CTDUIHandler& operator=(const CTDUIHandler& other);
    // Frees the user-data map without calling OnRemoveUserData.
    ~CTDUIHandler() override;

    virtual int OnInitialUpdate();
    virtual int OnSetCursor(const CTPointF& point, unsigned hitTest);
    virtual int OnContextMenu(CWnd* wnd, CPoint screenPoint);
    virtual int OnMouseMove(CTDUIMouseEvent& event);
    virtual int OnMouseMove(unsigned flags, const CTPointF& point);
    virtual int OnMouseWheel(CTDUIMouseEvent& event);
    virtual int OnMouseWheel(unsigned flags, short delta, const CTPointF& point);
    virtual int OnLButtonDown(CTDUIMouseEvent& event);
    virtual int OnLButtonDown(unsigned flags, const CTPointF& point);
    virtual int OnLButtonUp(CTDUIMouseEvent& event);
    virtual int OnLButtonUp(unsigned flags, const CTPointF& point);
    virtual int OnLButtonDblClk(CTDUIMouseEvent& event);
    virtual int OnLButtonDblClk(unsigned flags, const CTPointF& point);
    virtual int OnRButtonDown(CTDUIMouseEvent& event);
    virtual int OnRButtonDown(unsigned flags, const CTPointF& point);
    virtual int OnRButtonUp(CTDUIMouseEvent& event);
    virtual int OnRButtonUp(unsigned flags, const CTPointF& point);
    virtual int OnRButtonDblClk(CTDUIMouseEvent& event);
    virtual int OnRButtonDblClk(unsigned flags, const CTPointF& point);
    virtual int OnMButtonDown(CTDUIMouseEvent& event);
    virtual int OnMButtonDown(unsigned flags, const CTPointF& point);
    virtual int OnMButtonUp(CTDUIMouseEvent& event);
    virtual int OnMButtonUp(unsigned flags, const CTPointF& point);
    virtual int OnMButtonDblClk(CTDUIMouseEvent& event);
    virtual int OnMButtonDblClk(unsigned flags, const CTPointF& point);
    virtual int OnXButtonDown(CTDUIMouseEvent& event);
    virtual int OnXButtonDown(unsigned flags, const CTPointF& point);
    virtual int OnXButtonUp(CTDUIMouseEvent& event);
    virtual int OnXButtonUp(unsigned flags, const CTPointF& point);
    virtual int OnXButtonDblClk(CTDUIMouseEvent& event);
    virtual int OnXButtonDblClk(unsigned flags, const CTPointF& point);
    virtual int OnKeyDown(CTDUIKeyboardEvent& event);
    virtual int OnKeyDown(unsigned nChar, unsigned nRepCnt, unsigned nFlags);
    virtual int OnKeyUp(CTDUIKeyboardEvent& event);
    virtual int OnKeyUp(unsigned nChar, unsigned nRepCnt, unsigned nFlags);
    // A mouse event from the factory's "CTDUIMouseEvent" creator, else from CreateMouseEvent();
    // initialised to bubble. Null when neither gives one. The result holds a reference, so an
    // event shared under that name must hold one of its own to outlive the call.
    virtual CTRefPtr<CTDUIMouseEvent> CreateMouseEvent(const wchar_t* type, int cancelable, CTWin* window,
                                                       unsigned button, unsigned keyFlags, const CTPointF& point,
                                                       short wheelDelta);
    // A new, uninitialised mouse event; null when none could be made.
    virtual CTRefPtr<CTDUIMouseEvent> CreateMouseEvent();
    // Called just before an entry is removed: the place to free what was stored.
    virtual void OnRemoveUserData(void* data, const wchar_t* name);

    // Stores data under name (exact, case-sensitive) and returns the value it replaces, or null.
    void* SetUserData(const wchar_t* name, void* data, CTDUserDataHandler* handler = nullptr);
    void* GetUserData(const wchar_t* name) const;
    // Removes the entry after its OnRemoveUserData and returns its value; null when there is none.
    void* RemoveUserData(const wchar_t* name);
    // OnRemoveUserData for every entry in name order, then no map.
    void RemoveAllUserData();

    CWnd* GetWnd() const { return m_pWnd; }

protected:
    using UserDataMap = std::map<std::wstring, void*>;

    std::unique_ptr<UserDataMap> m_pUserData;   // null until the first SetUserData
    CWnd* m_pWnd = nullptr;                     // the window the handler works in; not owned

    ZAM_CLASS_TYPE(CTDUIHandler);
};
