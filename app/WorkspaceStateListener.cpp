/*
 * Carries workspace state changes from the notifying thread to a page's handler on the
 * user-interface thread. Register gives the workspaces a reference to a shared relay, which reads
 * the kind and object at once and queues a call. That call reaches the handler only if the owner
 * still exists.
 */
#include "app/WorkspaceStateListener.h"

#include <utility>

#include "app/UiHandOff.h"

namespace App {

class CWorkspaceStateListener::CRelay : public IWorkspaceListener, public std::enable_shared_from_this<CRelay> {
public:
    explicit CRelay(CWorkspaceStateListener* pOwner) : m_pOwner(pOwner) {}

    // The notifying thread.
    void OnLWorkspaceNotifyEvent(int nMessage, intptr_t) override
    {
        if (nMessage == CTNotifier::REMOVING_LISTENER) {
            // The queued call holds the relay, not the owner, so it may run after the owner went
            // and then finds m_pOwner null.
            RunOnUiThread([pSelf = shared_from_this()] {
                if (pSelf->m_pOwner != nullptr)
                    pSelf->m_pOwner->m_bRegistered = false;
            });
            return;
        }
        const CLWorkspaces* pWorkspaces = CLWorkspaces::Peek();
        if (nMessage != CLWorkspaces::kStateChanged || pWorkspaces == nullptr)
            return;
        const int nKind = pWorkspaces->GetExecutionKind();
        void* pObject = pWorkspaces->GetExecutionObject();
        RunOnUiThread([pSelf = shared_from_this(), nKind, pObject] {
            if (pSelf->m_pOwner != nullptr && pSelf->m_pOwner->m_handler)
                pSelf->m_pOwner->m_handler(nKind, pObject);
        });
    }
    // User-interface thread.
    void Clear() { m_pOwner = nullptr; }

private:
    CWorkspaceStateListener* m_pOwner;   // user-interface thread only; null once the owner went
};

CWorkspaceStateListener::CWorkspaceStateListener(Handler handler) : m_handler(std::move(handler)) {}

CWorkspaceStateListener::~CWorkspaceStateListener()
{
    // Comes first so that calls already queued find no owner. Both run on the user-interface
    // thread, so no lock is needed.
    if (m_pRelay)
        m_pRelay->Clear();
    if (m_bRegistered) {
        if (CLWorkspaces* pWorkspaces = CLWorkspaces::Peek())
            pWorkspaces->RemoveListener(&CLWorkspaces::ListenerCallback, &m_reference, CTNotifier::ALL_MESSAGES);
    }
}

bool CWorkspaceStateListener::Register()
{
    if (m_bRegistered)
        return true;
    CLWorkspaces* pWorkspaces = CLWorkspaces::Instance();
    if (!m_pRelay)
        m_pRelay = std::make_shared<CRelay>(this);
    // A member because its address identifies the registration: the destructor passes the same one
    // to RemoveListener.
    m_reference = m_pRelay;
    m_bRegistered = pWorkspaces->AddListener(&CLWorkspaces::ListenerCallback, &m_reference, CTNotifier::ALL_MESSAGES,
                                             true) != 0;
    return m_bRegistered;
}

}  // namespace App
