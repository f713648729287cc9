#pragma once
// The model's notifier: numbered notifications between the user interface (1), the model and
// execution layer (2) and the communication layer (3), delivered in order by one thread. A
// sender may wait for the delivery and get the receiver's result; no wait can hang the program:
// a question is answered with its default when it is withdrawn, when it waits longer than its
// row allows, and when the notifier stops.
//
// Threads: any thread posts. The receivers (IUINotify) are called on the notifier's delivery
// thread; a waiting post made on the delivery thread itself (from inside a receiver), or on the
// user-interface thread to the user interface, is delivered at once on the posting thread, as a
// sent window message overtakes posted ones. A receiver may so run on the user-interface thread
// while the delivery thread is inside it.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

#include "kzo/model/NotifyCodes.h"
#include "kzo/model/UINotify.h"

class INotify;

// While it lives, the notifier answers every waiting post with its row's default instead of
// delivering it. Move-only; the withdrawal ends with the guard, or with End. It must not outlive
// its notifier.
class CNotifyWithdrawal {
public:
    CNotifyWithdrawal() = default;
    explicit CNotifyWithdrawal(INotify* pNotify) : m_pNotify(pNotify) {}
    CNotifyWithdrawal(CNotifyWithdrawal&& other) noexcept : m_pNotify(std::exchange(other.m_pNotify, nullptr)) {}
    CNotifyWithdrawal& operator=(CNotifyWithdrawal&& other) noexcept;
    CNotifyWithdrawal(const CNotifyWithdrawal&) = delete;
    CNotifyWithdrawal& operator=(const CNotifyWithdrawal&) = delete;
    ~CNotifyWithdrawal() { End(); }

    void End();

private:
    INotify* m_pNotify = nullptr;   // not owned; outlives the guard
};

class INotify {
public:
    // Each sets or unsets (null) one receiver, on any thread. A receiver replaced is not called
    // again once the call returns: a delivery to it on another thread is waited for (one from
    // inside the delivery itself does not wait for itself). While the old receiver is inside a
    // waiting delivery, the questions are withdrawn for as long as the change waits.
    virtual void SetUINotifier(IUINotify* pNotify) = 0;
    virtual void SetILNotifier(IUINotify* pNotify) = 0;
    virtual void SetHixNotifier(IUINotify* pNotify) = 0;
    // Queues the notification; the payload is the notifier's from here on, and what it does not
    // deliver it frees by its row's owner rule. With the wait bit the call returns once it was
    // answered, with the receiver's result in *pResult (which may be null): true when a receiver
    // answered or nobody was set to (result 0); false with the row's default when the question
    // was withdrawn, waited longer than its row allows, or the notifier stops. Without the wait
    // bit: true once queued, false when the notifier stops; *pResult is not written.
    virtual bool PostNotification(unsigned int nCode, uintptr_t payload, int* pResult) = 0;
    virtual ~INotify() = default;

    // Answers every waiting post, queued or being delivered, with its row's default at once, with
    // one run-log line per question, and, while the guard lives, every new one the same way. A
    // question being delivered is told to stop through its delivery's stop token.
    virtual CNotifyWithdrawal WithdrawQuestions() = 0;
    // Inside a waiting delivery, its stop token: requested when the question is withdrawn, when
    // its receiver is replaced and when the notifier stops. Elsewhere a token that never stops.
    // A receiver that waits inside a delivery (for the user-interface thread) waits on it too.
    virtual std::stop_token DeliveryStopToken() const = 0;

protected:
    friend class CNotifyWithdrawal;
    virtual void EndWithdrawal() = 0;
};

class CNotify : public INotify {
public:
    CNotify();
    // Stops and joins the delivery thread; waiting senders get false and their defaults,
    // queued notifications are deleted undelivered (their payloads freed by their rows) and their
    // number goes to the debug output.
    ~CNotify() override;
    CNotify(const CNotify&) = delete;
    CNotify& operator=(const CNotify&) = delete;

    void SetUINotifier(IUINotify* pNotify) override;
    void SetILNotifier(IUINotify* pNotify) override;
    void SetHixNotifier(IUINotify* pNotify) override;
    bool PostNotification(unsigned int nCode, uintptr_t payload, int* pResult) override;
    CNotifyWithdrawal WithdrawQuestions() override;
    std::stop_token DeliveryStopToken() const override;

    // Names the user-interface thread: its waiting posts to the user interface are delivered on it
    // at once. The hub names the thread that registers the user interface's receiver.
    void SetUIThread(std::thread::id id);
    // Every waiting post waits at most this long instead of its row's time-out (zero: the rows').
    void SetWaitLimitForTesting(std::chrono::milliseconds limit);
    // A receiver change logs after this long that it still waits (5 s otherwise).
    void SetReceiverChangeLogAfterForTesting(std::chrono::milliseconds after);
    // True once at least n questions are queued; false when the time-out passes first.
    bool WaitForQueuedQuestionsForTesting(size_t nQuestions, std::chrono::milliseconds timeout);

protected:
    void EndWithdrawal() override;

private:
    // What a waiting sender waits for; guarded by m_mutex.
    struct SWaiter {
        bool bDone = false;
        bool bAnswered = false;   // the receiver's result counts (else the default stands)
        int nResult = 0;
        std::stop_source stop;    // the delivery's: requested when the question is withdrawn
    };
    struct SMessage {
        unsigned int nCode = 0;
        uintptr_t payload = 0;
        std::shared_ptr<SWaiter> pWaiter;   // null unless the sender waits
    };
    // A receiver being called now, on which thread, and for whom.
    struct SDelivery {
        IUINotify* pReceiver = nullptr;
        std::thread::id thread;
        unsigned int nCode = 0;
        std::shared_ptr<SWaiter> pWaiter;   // null when nobody waits
    };
    // A question that ended without an answer, for its run-log line outside the lock.
    struct SUnanswered {
        unsigned int nCode = 0;
        int nDefault = 0;
    };

    void Run();
    // Replaces one receiver and waits until the old one is no longer being called elsewhere.
    void SetReceiver(IUINotify*& pSlot, IUINotify* pNotify);
    // Calls the receiver the code names, lock held on entry and on return (not during the call);
    // completes the waiter, if any, with the receiver's result. With no receiver the payload is
    // freed by its row and a waiter gets the result 0.
    void Deliver(std::unique_lock<std::mutex>& lock, SMessage message);
    // Answers every waiting post with its default: the queued ones are taken back and those
    // being delivered are to be told to stop. FinishWithdrawal does the rest without the lock:
    // the stop requests, the payloads freed, the run-log lines.
    void WithdrawLocked(std::vector<SUnanswered>& withdrawn, std::vector<SMessage>& takenBack,
                        std::vector<std::stop_source>& stops);
    static void FinishWithdrawal(const std::vector<SUnanswered>& withdrawn, const std::vector<SMessage>& takenBack,
                                 std::vector<std::stop_source>& stops, bool bStopping);
    void Stop();
    std::chrono::milliseconds WaitLimit(unsigned int nCode) const;
    static void Complete(SWaiter& waiter, bool bAnswered, int nResult);
    static void LogWithdrawn(const std::vector<SUnanswered>& withdrawn, bool bStopping);

    mutable std::mutex m_mutex;             // guards everything below up to the thread
    std::condition_variable m_cvQueue;      // a message was queued, or the notifier stops
    std::condition_variable m_cvDone;       // a waiting post completed
    std::condition_variable m_cvDelivered;  // a receiver's call returned
    std::deque<SMessage> m_queue;           // oldest first; not bounded
    bool m_bStopping = false;
    int m_nWithdrawals = 0;                 // withdrawal guards alive (the stop holds one for good)
    std::thread::id m_deliveryThreadId;
    std::thread::id m_uiThreadId;
    std::chrono::milliseconds m_waitLimitForTesting{0};
    std::chrono::milliseconds m_receiverChangeLogAfter{5000};
    IUINotify* m_pUINotify = nullptr;       // receiver 1
    IUINotify* m_pILNotify = nullptr;       // receiver 2
    IUINotify* m_pHixNotify = nullptr;      // receiver 3
    // The receivers being called now, outermost first (a waiting post from inside a receiver
    // nests a second call, and the user-interface thread may call one beside the delivery thread).
    std::vector<SDelivery> m_vecDelivering;
    std::jthread m_thread;                  // last: starts once everything above exists
};
