#pragma once
// The model's notifier: numbered notifications between the user interface (1), the model and
// execution layer (2) and the communication layer (3), delivered in order by one thread. A
// sender may wait for the delivery and get the receiver's result.
//
// Threads: any thread posts; the receivers (IUINotify) are called on the notifier's delivery
// thread only (or on the posting thread when a receiver itself posts and waits).

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "kzo/model/NotifyCodes.h"
#include "kzo/model/UINotify.h"

class INotify {
public:
    // Each sets or unsets (null) one receiver, on any thread. A receiver replaced is not called
    // again once the call returns: a delivery to it on the notifier's thread is waited for (not
    // when the call comes from inside a delivery, which would wait for itself).
    virtual void SetUINotifier(IUINotify* pNotify) = 0;
    virtual void SetILNotifier(IUINotify* pNotify) = 0;
    virtual void SetHixNotifier(IUINotify* pNotify) = 0;
    // Queues the notification. With the wait bit the call returns once it was delivered, with
    // the receiver's result in *pResult (which may be null); false when it was not delivered
    // because the notifier stops (then *pResult is 0) or will not take it any more.
    virtual bool PostNotification(unsigned int nCode, uintptr_t payload, int* pResult) = 0;
    virtual ~INotify() = default;
};

class CNotify : public INotify {
public:
    CNotify();
    // Stops and joins the delivery thread; waiting senders get false, queued notifications are
    // deleted undelivered (text payloads freed) and their number goes to the debug output.
    ~CNotify() override;
    CNotify(const CNotify&) = delete;
    CNotify& operator=(const CNotify&) = delete;

    void SetUINotifier(IUINotify* pNotify) override;
    void SetILNotifier(IUINotify* pNotify) override;
    void SetHixNotifier(IUINotify* pNotify) override;
    bool PostNotification(unsigned int nCode, uintptr_t payload, int* pResult) override;

private:
    // What a waiting sender waits for; guarded by m_mutex.
    struct SWaiter {
        bool bDone = false;
        bool bDelivered = false;
        int nResult = 0;
    };
    struct SMessage {
        unsigned int nCode = 0;
        uintptr_t payload = 0;
        std::shared_ptr<SWaiter> pWaiter;   // null unless the sender waits
    };

    void Run();
    // Replaces one receiver and waits until the old one is no longer being called.
    void SetReceiver(IUINotify*& pSlot, IUINotify* pNotify);
    // Calls the receiver the code names; false when there is none (the text payload is then freed).
    bool Deliver(unsigned int nCode, uintptr_t payload, int& nResult);
    void Stop();

    std::mutex m_mutex;                     // guards everything below up to the receivers
    std::condition_variable m_cvQueue;      // a message was queued, or the notifier stops
    std::condition_variable m_cvDone;       // a waiting post completed
    std::condition_variable m_cvDelivered;  // a receiver's call returned
    std::deque<SMessage> m_queue;           // oldest first; not bounded
    bool m_bStopping = false;
    std::thread::id m_deliveryThreadId;
    IUINotify* m_pUINotify = nullptr;       // receiver 1
    IUINotify* m_pILNotify = nullptr;       // receiver 2
    IUINotify* m_pHixNotify = nullptr;      // receiver 3
    // The receivers being called now on the delivery thread, outermost first (a waiting post
    // from inside a receiver nests a second call).
    std::vector<IUINotify*> m_vecDelivering;
    std::jthread m_thread;                  // last: starts once everything above exists
};
