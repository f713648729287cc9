#pragma once
// A page's ear for the main form's procedure bookkeeping: the root node's "procedure space
// changed" events (added, removed, renamed, type changed) handed to a function while the listener
// lives.
//
// Threads: the user-interface thread (the main form sends the events there).

#include <cstdint>
#include <functional>
#include <utility>

#include "app/LumoRootNode.h"
#include "orvane/foundation/Event.h"

namespace App {

class CProcedureSpaceListener : public CEventListener {
public:
    using Handler = std::function<void(const SProcedureSpaceChange&)>;

    explicit CProcedureSpaceListener(Handler handler) : m_handler(std::move(handler))
    {
        CLumoRootNode::Instance()->AddListener(CMutationEvent::DOMDataModified, this, FALSE, FALSE);
    }
    ~CProcedureSpaceListener() override
    {
        if (CLumoRootNode* pRoot = CLumoRootNode::Peek())
            pRoot->RemoveListener(CMutationEvent::DOMDataModified, this, FALSE, FALSE);
    }
    CProcedureSpaceListener(const CProcedureSpaceListener&) = delete;
    CProcedureSpaceListener& operator=(const CProcedureSpaceListener&) = delete;

    int HandleEvent(CEvent& event) override
    {
        auto* const pMutation = dynamic_cast<CMutationEvent*>(&event);
        if (pMutation == nullptr ||
            reinterpret_cast<uintptr_t>(pMutation->GetRelatedNode()) != NLumoRootEvent::ProcedureSpaceChanged ||
            pMutation->GetNewValue() == nullptr)
            return 0;
        m_handler(*static_cast<const SProcedureSpaceChange*>(pMutation->GetNewValue()));
        return 0;
    }

private:
    Handler m_handler;
};

}  // namespace App
