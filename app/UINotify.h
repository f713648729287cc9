#pragma once
// The user interface's receiver of the model's notifier: every notification of the model, the
// execution manager and the communication layer becomes a message of the main form, handed to
// the user-interface thread; the one question the controller link waits for is asked there and
// its answer returned. It never touches a window itself.
//
// Threads: ILNotification and HixNotification on the notifier's delivery thread (a question made
// on the user-interface thread on that thread); the listeners of kProcedureStopped on the
// delivery thread too, and they marshal themselves. SetTarget, SetInstance and GetInstance on any
// thread.

#include <atomic>
#include <cstdint>
#include <stop_token>

#include "app/MainFormMessages.h"
#include "kzo/model/UINotify.h"

class INotify;
#include "ovik/Notifier.h"

namespace App {

class CUiDispatcher;
class IMainFormCallbacks;

class CUINotify : public IUINotify, public CTNotifier {
public:
    // Listener message: a procedure has stopped.
    static constexpr int kProcedureStopped = 1;

    // Neither is owned and both outlive the receiver: the dispatcher and the notifier it receives
    // from (whose delivery stop token ends a wait for the user-interface thread; may be null).
    // The functions it posts call back into it: the owner shuts the dispatcher down
    // (BeginShutdown drops them) before it destroys the receiver.
    CUINotify(CUiDispatcher& dispatcher, INotify* pNotify) : m_dispatcher(dispatcher), m_pNotify(pNotify) {}
    CUINotify(const CUINotify&) = delete;
    CUINotify& operator=(const CUINotify&) = delete;

    // The instance the application object registered; null before and after.
    static CUINotify* GetInstance();
    static void SetInstance(CUINotify* pInstance);

    // The main form the messages go to; null until the main window exists and once it is gone.
    // Messages that find no target are dropped with their payloads.
    void SetTarget(IMainFormCallbacks* pTarget) { m_pTarget = pTarget; }

    void ILNotification(unsigned int nCode, uintptr_t payload, int* pResult) override;
    void HixNotification(unsigned int nCode, uintptr_t payload, int* pResult) override;

private:
    // Takes what the notification carries by its code: texts, the record, the value, the descriptor.
    static SAppMessage MessageOf(UINT nMessage, unsigned int nCode, uintptr_t payload);
    // Hands the message to the target's table on the user-interface thread.
    void PostMessage(SAppMessage message);
    intptr_t SendMessage(SAppMessage message, int nDefault);
    int AskResume();
    // On the user-interface thread: stores the controller's address the execution manager holds.
    static void StoreControllerAddress();

    std::stop_token DeliveryToken() const;

    CUiDispatcher& m_dispatcher;
    INotify* const m_pNotify;
    std::atomic<IMainFormCallbacks*> m_pTarget{nullptr};
};

}  // namespace App
