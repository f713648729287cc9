#pragma once
// Something events are dispatched at: its list of registrations, and the dispatch through the
// capturing, target and bubbling phases along its dispatch path. User-interface thread only.

#include <vector>

#include "orvane/foundation/Event.h"

// One registration on a target. The listener is not owned: it removes itself before it goes.
struct CEventListenerItem {
    const wchar_t* pType = nullptr;
    CEventListener* pListener = nullptr;
    BOOL bCapture = FALSE;   // called in the capturing phase instead of the target and bubbling ones
    BOOL bOnce = FALSE;      // called at most once per dispatch

    // The call a dispatch makes for one registration: the first matching entry of the listener's
    // tables (most derived class first) handles the event and gives 0; without one the
    // listener's HandleEvent answers.
    static int HandleEvent(CEventListener* listener, CEventListener::CEvent& event);

    bool Matches(const wchar_t* type, const CEventListener* listener, BOOL capture, BOOL once) const
    {
        return pType == type && pListener == listener && (bCapture != 0) == (capture != 0) && (bOnce != 0) == (once != 0);
    }
};

class CEventTarget : public CEventListener {
public:
    CEventTarget() = default;
    // Registrations belong to the target, not to its value.
    CEventTarget(const CEventTarget&) : CEventListener() {}
    CEventTarget& operator=(const CEventTarget&) { return *this; }
    ~CEventTarget() override;

    // 0 when the identical registration exists; else appended, 1.
    int AddListener(const wchar_t* type, CEventListener* listener, BOOL capture, BOOL once);
    // 0 when there is no identical registration; else removed, 1.
    int RemoveListener(const wchar_t* type, CEventListener* listener, BOOL capture, BOOL once);
    void RemoveAllListener();

    // Index of the identical registration, -1 when none.
    virtual int FindEventListener(const wchar_t* type, const CEventListener* listener, BOOL capture, BOOL once) const;
    // Appends copies of the registrations of type and capture flag (and once flag, unless -1),
    // in registration order; the array's new size.
    virtual int GetEventListener(std::vector<CEventListenerItem>& out, const wchar_t* type, BOOL capture, int once) const;
    // Dispatches at this target; always 0. A listener may remove registrations (its own or
    // others') while it runs: a removed one is not called any more in this dispatch.
    virtual int DispatchEvent(CEventListener::CEvent& event);
    // This target, its parent and so on to the root; the count. A bare target has no path (0).
    virtual int GetDispatchPath(std::vector<CEventTarget*>& path);

    int GetListenerCount() const { return static_cast<int>(m_listeners.size()); }

private:
    std::vector<CEventListenerItem> m_listeners;
};
