#pragma once
// A page's registration with the workspaces for their state changes (message 0): the notifying
// thread reads the running initiator kind and object then and hands both to the page on the
// user-interface thread. The registration goes with this object; a removal by the workspaces is
// heard too.
//
// Threads: the user-interface thread; the relay inside is called on the notifying thread.

#include <functional>
#include <memory>

#include "app/LWorkspaces.h"

namespace App {

class CWorkspaceStateListener {
public:
    // Called on the user-interface thread with the kind (0 when idle) and the object (null when
    // idle) the workspaces ran when they told of the change.
    using Handler = std::function<void(int nKind, void* pObject)>;

    explicit CWorkspaceStateListener(Handler handler);
    // Unregisters; nothing queued reaches the handler afterwards.
    ~CWorkspaceStateListener();
    CWorkspaceStateListener(const CWorkspaceStateListener&) = delete;
    CWorkspaceStateListener& operator=(const CWorkspaceStateListener&) = delete;

    // Registers with the workspaces once; true while registered.
    bool Register();
    bool IsRegistered() const { return m_bRegistered; }

private:
    class CRelay;

    Handler m_handler;
    std::shared_ptr<CRelay> m_pRelay;
    CLWorkspaces::ListenerReference m_reference;
    bool m_bRegistered = false;
};

}  // namespace App
