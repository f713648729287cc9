/*
 * Delivers notifications to three receivers and settles waiting questions. PostNotification puts a
 * message in m_queue, Run takes it off, and Deliver calls the receiver with m_mutex released and
 * its call recorded in m_vecDelivering. A waiting sender shares an SWaiter with its delivery, and
 * the receiver's answer, the time-out or a withdrawal settles it, whichever comes first. Receiver
 * changes and withdrawals use m_vecDelivering to find the calls still running. Payloads are freed,
 * stops requested and log lines written only after the mutex is released.
 */
#include "kzo/model/Notify.h"

#include "kzo/model/KzoInterface.h"
#include "platform/DebugOutput.h"
#include "platform/Format.h"

#include <algorithm>
#include <utility>

namespace {

// The stop token of the waiting delivery the thread is inside, for DeliveryStopToken.
thread_local std::stop_token t_deliveryToken;

// Sets the thread's delivery token for one call and gives the outer one back after it.
class CDeliveryTokenScope {
public:
    // Deliveries nest when a receiver posts a question on its own thread, so the outer token is
    // kept here and must come back when the inner call ends.
    explicit CDeliveryTokenScope(std::stop_token token) : m_outer(std::exchange(t_deliveryToken, std::move(token))) {}
    ~CDeliveryTokenScope() { t_deliveryToken = std::move(m_outer); }
    CDeliveryTokenScope(const CDeliveryTokenScope&) = delete;
    CDeliveryTokenScope& operator=(const CDeliveryTokenScope&) = delete;

private:
    std::stop_token m_outer;
};

using Operation = void (IUINotify::*)(unsigned int, uintptr_t, int*);

// Which of the receiver's two operations the sender's bits choose; null for no combination.
Operation OperationFor(unsigned int nCode)
{
    // Of the two possible senders, the one with the lower number reaches ILNotification and the
    // higher one HixNotification. For example, 1 to 3 gives ILNotification and 2 to 3 gives
    // HixNotification. A sender equal to the receiver gives null.
    const unsigned int sender = KzoNotifySender(nCode);
    switch (KzoNotifyReceiver(nCode)) {
    case KZO_NOTIFY_UI:
        return sender == KZO_NOTIFY_MODEL ? &IUINotify::ILNotification
               : sender == KZO_NOTIFY_HIX ? &IUINotify::HixNotification
                                          : nullptr;
    case KZO_NOTIFY_MODEL:
        return sender == KZO_NOTIFY_UI    ? &IUINotify::ILNotification
               : sender == KZO_NOTIFY_HIX ? &IUINotify::HixNotification
                                          : nullptr;
    case KZO_NOTIFY_HIX:
        return sender == KZO_NOTIFY_UI      ? &IUINotify::ILNotification
               : sender == KZO_NOTIFY_MODEL ? &IUINotify::HixNotification
                                            : nullptr;
    default:
        return nullptr;
    }
}

}  // namespace

// --- the withdrawal guard

CNotifyWithdrawal& CNotifyWithdrawal::operator=(CNotifyWithdrawal&& other) noexcept
{
    // Moving a guard onto itself must not end its withdrawal. Otherwise the withdrawal held so far
    // ends first, so that each count raised is lowered once.
    if (this != &other) {
        End();
        m_pNotify = std::exchange(other.m_pNotify, nullptr);
    }
    return *this;
}

void CNotifyWithdrawal::End()
{
    // The pointer is cleared before the call, so an explicit End followed by the destructor lowers
    // the count only once.
    if (INotify* pNotify = std::exchange(m_pNotify, nullptr))
        pNotify->EndWithdrawal();
}

// --- the notifier

CNotify::CNotify() : m_thread([this] { Run(); }) {}

// The join waits for a receiver that is still being called, so destruction lasts as long as that
// call. After Stop the queue holds only messages nobody waits for: the questions were taken out
// and new posts are refused.
CNotify::~CNotify()
{
    Stop();
    if (m_thread.joinable())
        m_thread.join();

    std::deque<SMessage> undelivered;
    {
        // The queue is swapped out under the lock and its payloads are freed after it.
        std::lock_guard lock(m_mutex);
        undelivered.swap(m_queue);
    }
    for (const SMessage& message : undelivered)
        KzoNotifyFreePayload(message.nCode, message.payload);
    if (!undelivered.empty()) {
        platform::DebugOutput(platform::Format(L"Notifier stopped: %d queued notifications dropped undelivered",
                                               static_cast<int>(undelivered.size())));
    }
}

// The slot goes by reference because SetReceiver must read and replace it under the lock.
void CNotify::SetUINotifier(IUINotify* pNotify)
{
    SetReceiver(m_pUINotify, pNotify);
}

void CNotify::SetILNotifier(IUINotify* pNotify)
{
    SetReceiver(m_pILNotify, pNotify);
}

void CNotify::SetHixNotifier(IUINotify* pNotify)
{
    SetReceiver(m_pHixNotify, pNotify);
}

// Until this is called the id matches no running thread, and waiting posts to the user interface
// are queued like the others.
void CNotify::SetUIThread(std::thread::id id)
{
    std::lock_guard lock(m_mutex);
    m_uiThreadId = id;
}

void CNotify::SetWaitLimitForTesting(std::chrono::milliseconds limit)
{
    std::lock_guard lock(m_mutex);
    m_waitLimitForTesting = limit;
}

void CNotify::SetReceiverChangeLogAfterForTesting(std::chrono::milliseconds after)
{
    std::lock_guard lock(m_mutex);
    m_receiverChangeLogAfter = after;
}

// The token belongs to the thread, so no lock is needed. It must be read on the thread the
// receiver was called on; a helper thread started by the receiver would get an empty token.
std::stop_token CNotify::DeliveryStopToken() const
{
    return t_deliveryToken;
}

// The slot is replaced first, so no new delivery can pick the old receiver. Then the call waits
// until m_vecDelivering has no entry for the old receiver on another thread.
void CNotify::SetReceiver(IUINotify*& pSlot, IUINotify* pNotify)
{
    // Before the lock: the withdrawal it may hold ends after the lock is released.
    CNotifyWithdrawal withdrawal;
    std::vector<SUnanswered> withdrawn;
    std::vector<SMessage> takenBack;
    std::vector<std::stop_source> stops;

    std::unique_lock lock(m_mutex);
    IUINotify* pOld = std::exchange(pSlot, pNotify);
    // With no old receiver, or the same one set again, there is nothing to wait for.
    if (pOld == nullptr || pOld == pNotify)
        return;
    const std::thread::id self = std::this_thread::get_id();
    // A call from inside the old receiver's own delivery does not wait for itself.
    const auto busyElsewhere = [&](bool bQuestion) {
        // With bQuestion set, only deliveries with a waiting sender count.
        return std::any_of(m_vecDelivering.begin(), m_vecDelivering.end(), [&](const SDelivery& delivery) {
            return delivery.pReceiver == pOld && delivery.thread != self && (!bQuestion || delivery.pWaiter);
        });
    };
    if (!busyElsewhere(false))
        return;
    if (busyElsewhere(true)) {
        // Its answer may need the thread that changes the receiver: nobody waits for it meanwhile.
        ++m_nWithdrawals;
        // The guard lowers the count but never raises it, hence the increment before it. From here
        // each way out of the function ends the withdrawal.
        withdrawal = CNotifyWithdrawal(this);
        WithdrawLocked(withdrawn, takenBack, stops);
        // Stop callbacks may need the notifier or take time, so they run unlocked. The old
        // delivery may end meanwhile, which the waits below notice because they test the condition
        // before sleeping.
        lock.unlock();
        FinishWithdrawal(withdrawn, takenBack, stops, false);
        lock.lock();
    }
    if (m_cvDelivered.wait_for(lock, m_receiverChangeLogAfter, [&] { return !busyElsewhere(false); }))
        return;
    // The lock has been held since the wait failed, so a matching delivery is still listed. With
    // several, the last one is named.
    unsigned int nCode = 0;
    for (const SDelivery& delivery : m_vecDelivering) {
        if (delivery.pReceiver == pOld && delivery.thread != self)
            nCode = delivery.nCode;
    }
    lock.unlock();
    KzoInterface::WriteToLog(0, L"Notifier: a receiver change still waits for the old receiver inside %s",
                             KzoNotifyName(nCode).c_str());
    // The delivery may have ended while the line was written. The wait tests its condition first,
    // so that wake-up is not lost.
    lock.lock();
    // Returning now would free a receiver that is still in use.
    m_cvDelivered.wait(lock, [&] { return !busyElsewhere(false); });
}

// The lock is held from the stop check to the push, so a stop or a withdrawal cannot slip in
// between and leave a question in the queue unanswered.
bool CNotify::PostNotification(unsigned int nCode, uintptr_t payload, int* pResult)
{
    const bool bWait = KzoNotifyWaits(nCode);
    std::unique_lock lock(m_mutex);
    if (!bWait) {
        if (m_bStopping) {
            // The payload passed to the notifier with the call, so a refused post must free it
            // too.
            lock.unlock();
            KzoNotifyFreePayload(nCode, payload);
            return false;
        }
        m_queue.push_back({nCode, payload, nullptr});
        // All waiters: a test may wait beside the delivery thread (WaitForQueuedQuestionsForTesting).
        m_cvQueue.notify_all();
        return true;
    }

    const int nDefault = KzoNotifyDefault(nCode);
    if (m_bStopping || m_nWithdrawals > 0) {
        // Copied because the member may not be read once the lock is released.
        const bool bStopping = m_bStopping;
        lock.unlock();
        KzoNotifyFreePayload(nCode, payload);
        LogWithdrawn({{nCode, nDefault}}, bStopping);
        // The default is written although the call returns false, so a sender may use the result
        // without testing the return value.
        if (pResult)
            *pResult = nDefault;
        return false;
    }

    // Shared, because a sender that times out leaves while the delivery still uses the waiter.
    auto pWaiter = std::make_shared<SWaiter>();
    const std::thread::id self = std::this_thread::get_id();
    // No time limit applies on this path: the sender goes on only when the receiver returns, even
    // if a withdrawal has settled the answer by then. A question from the user-interface thread to
    // another receiver is queued and blocks that thread.
    if (self == m_deliveryThreadId || (self == m_uiThreadId && KzoNotifyReceiver(nCode) == KZO_NOTIFY_UI)) {
        // Queued it would wait for a thread that waits for it: delivered here, ahead of the queue.
        Deliver(lock, {nCode, payload, pWaiter});
    } else {
        m_queue.push_back({nCode, payload, pWaiter});
        m_cvQueue.notify_all();
        // The limit covers the time spent behind older messages in the queue as well as the
        // receiver's call.
        const std::chrono::milliseconds limit = WaitLimit(nCode);
        if (!m_cvDone.wait_for(lock, limit, [&] { return pWaiter->bDone; })) {
            // Still queued it is taken back; being delivered, its late answer is dropped.
            const auto it = std::find_if(m_queue.begin(), m_queue.end(),
                                         [&](const SMessage& message) { return message.pWaiter == pWaiter; });
            // A message no longer in the queue was handed to Deliver, and its payload must not be
            // freed here as well.
            const bool bQueued = it != m_queue.end();
            if (bQueued)
                m_queue.erase(it);
            // Setting bDone makes Deliver drop the late result. No wake-up is needed, since this
            // sender is the only one waiting for it.
            Complete(*pWaiter, false, nDefault);
            lock.unlock();
            if (bQueued)
                KzoNotifyFreePayload(nCode, payload);
            KzoInterface::WriteToLog(0, L"Notifier: %s unanswered after %d ms, %d taken as its answer",
                                     KzoNotifyName(nCode).c_str(), static_cast<int>(limit.count()), nDefault);
            if (pResult)
                *pResult = nDefault;
            return false;
        }
    }
    // The waiter is done on both paths, but a withdrawal leaves bAnswered false. The sender then
    // gets nDefault and false. The fields are read before the lock is released.
    const bool bAnswered = pWaiter->bAnswered;
    const int nResult = bAnswered ? pWaiter->nResult : nDefault;
    lock.unlock();
    if (pResult)
        *pResult = nResult;
    return bAnswered;
}

void CNotify::Run()
{
    std::unique_lock lock(m_mutex);
    // Set under the lock before the first message is taken, so a post made from inside a receiver
    // already finds the right id.
    m_deliveryThreadId = std::this_thread::get_id();
    for (;;) {
        m_cvQueue.wait(lock, [this] { return m_bStopping || !m_queue.empty(); });
        // Tested before the queue is touched: messages still queued at a stop stay there for the
        // destructor.
        if (m_bStopping)
            return;
        SMessage message = std::move(m_queue.front());
        m_queue.pop_front();
        // Taken off the queue and marked as being delivered under one hold of the lock, so that a
        // withdrawal finds it in one place or the other.
        Deliver(lock, std::move(message));
    }
}

// The receiver is read and its call recorded under one hold of the lock. A receiver change
// therefore either comes first, and the new receiver is called, or finds the entry and waits for
// it.
void CNotify::Deliver(std::unique_lock<std::mutex>& lock, SMessage message)
{
    IUINotify* pReceiver = nullptr;
    const Operation operation = OperationFor(message.nCode);
    switch (KzoNotifyReceiver(message.nCode)) {
    case KZO_NOTIFY_UI:
        pReceiver = m_pUINotify;
        break;
    case KZO_NOTIFY_MODEL:
        pReceiver = m_pILNotify;
        break;
    case KZO_NOTIFY_HIX:
        pReceiver = m_pHixNotify;
        break;
    default:
        break;
    }
    if (pReceiver == nullptr || operation == nullptr) {
        // Nobody to receive it: a waiting sender goes on with the result 0.
        if (message.pWaiter && !message.pWaiter->bDone) {
            Complete(*message.pWaiter, true, 0);
            m_cvDone.notify_all();
        }
        lock.unlock();
        KzoNotifyFreePayload(message.nCode, message.payload);
        lock.lock();
        return;
    }

    m_vecDelivering.push_back({pReceiver, std::this_thread::get_id(), message.nCode, message.pWaiter});
    int nResult = 0;
    {
        // Whatever the receiver does, the lock is taken again and the delivery ends, so that a
        // receiver change waiting for it goes on.
        struct SDeliveryEnd {
            CNotify& notify;
            std::unique_lock<std::mutex>& lock;
            ~SDeliveryEnd()
            {
                lock.lock();
                // This thread's innermost delivery is this one.
                auto& delivering = notify.m_vecDelivering;
                const std::thread::id self = std::this_thread::get_id();
                // The search runs from the end, since a thread's nested calls end innermost first.
                // With entries for the delivery thread, the user-interface thread and the delivery
                // thread again, the third is erased, not the first. The base of the next reverse
                // iterator points to the element found.
                const auto it = std::find_if(delivering.rbegin(), delivering.rend(),
                                             [&](const SDelivery& delivery) { return delivery.thread == self; });
                if (it != delivering.rend())
                    delivering.erase(std::next(it).base());
                notify.m_cvDelivered.notify_all();
            }
        } end{*this, lock};
        lock.unlock();
        // Declared after the end guard, so the outer token is back before the lock is taken and
        // the delivery is struck off.
        CDeliveryTokenScope token(message.pWaiter ? message.pWaiter->stop.get_token() : std::stop_token());
        (pReceiver->*operation)(message.nCode, message.payload, &nResult);
    }
    // The lock is held again here. If a time-out or a withdrawal settled the question during the
    // call, nResult is dropped.
    if (message.pWaiter && !message.pWaiter->bDone) {
        Complete(*message.pWaiter, true, nResult);
        m_cvDone.notify_all();
    }
}

CNotifyWithdrawal CNotify::WithdrawQuestions()
{
    std::vector<SUnanswered> withdrawn;
    std::vector<SMessage> takenBack;
    std::vector<std::stop_source> stops;
    {
        std::lock_guard lock(m_mutex);
        // Raised under the same hold of the lock that empties the queue, so no new question gets
        // in between. A caller that discards the returned guard withdraws only the questions
        // pending now.
        ++m_nWithdrawals;
        WithdrawLocked(withdrawn, takenBack, stops);
    }
    FinishWithdrawal(withdrawn, takenBack, stops, false);
    return CNotifyWithdrawal(this);
}

// Withdrawals add up: with two guards alive, ending one takes the count from 2 to 1 and questions
// are still refused. They are delivered again at 0.
void CNotify::EndWithdrawal()
{
    std::lock_guard lock(m_mutex);
    --m_nWithdrawals;
}

// The caller holds the lock and has already raised the count. Messages without a waiter keep their
// place and order.
void CNotify::WithdrawLocked(std::vector<SUnanswered>& withdrawn, std::vector<SMessage>& takenBack,
                             std::vector<std::stop_source>& stops)
{
    for (auto it = m_queue.begin(); it != m_queue.end();) {
        if (!it->pWaiter) {
            ++it;
            continue;
        }
        const int nDefault = KzoNotifyDefault(it->nCode);
        // Done before the message is moved, since the move empties its pWaiter. A queued waiter is
        // never done already, because a time-out removes its message under the same lock.
        Complete(*it->pWaiter, false, nDefault);
        withdrawn.push_back({it->nCode, nDefault});
        takenBack.push_back(std::move(*it));
        it = m_queue.erase(it);
    }
    for (const SDelivery& delivery : m_vecDelivering) {
        if (!delivery.pWaiter)
            continue;
        // One that timed out is no longer waited for, but it is still not to be shown.
        if (!delivery.pWaiter->bDone) {
            const int nDefault = KzoNotifyDefault(delivery.nCode);
            Complete(*delivery.pWaiter, false, nDefault);
            withdrawn.push_back({delivery.nCode, nDefault});
        }
        // The copy shares its stop state with the waiter, so the stop can be requested after the
        // lock is released.
        stops.push_back(delivery.pWaiter->stop);
    }
    // Wakes every waiting sender; each tests its own bDone.
    m_cvDone.notify_all();
}

// Only messages taken back from the queue have their payloads freed. Those of running deliveries
// are left to the receivers.
void CNotify::FinishWithdrawal(const std::vector<SUnanswered>& withdrawn, const std::vector<SMessage>& takenBack,
                               std::vector<std::stop_source>& stops, bool bStopping)
{
    // The receivers' stop callbacks run here, with no lock of the notifier held.
    for (std::stop_source& stop : stops)
        stop.request_stop();
    for (const SMessage& message : takenBack)
        KzoNotifyFreePayload(message.nCode, message.payload);
    LogWithdrawn(withdrawn, bStopping);
}

// An idle delivery thread is woken by m_cvQueue and returns. A busy one sees m_bStopping when its
// receiver returns.
void CNotify::Stop()
{
    std::vector<SUnanswered> withdrawn;
    std::vector<SMessage> takenBack;
    std::vector<std::stop_source> stops;
    {
        std::lock_guard lock(m_mutex);
        m_bStopping = true;
        ++m_nWithdrawals;   // for good
        WithdrawLocked(withdrawn, takenBack, stops);
        m_cvQueue.notify_all();
    }
    FinishWithdrawal(withdrawn, takenBack, stops, true);
}

// Called with the lock held, as the test limit may be changed from another thread.
std::chrono::milliseconds CNotify::WaitLimit(unsigned int nCode) const
{
    return m_waitLimitForTesting.count() > 0 ? m_waitLimitForTesting : KzoNotifyWaitLimit(nCode);
}

// Needs the lock and wakes nobody: whoever settles another thread's question must notify m_cvDone
// afterwards.
void CNotify::Complete(SWaiter& waiter, bool bAnswered, int nResult)
{
    waiter.bDone = true;
    waiter.bAnswered = bAnswered;
    waiter.nResult = nResult;
}

void CNotify::LogWithdrawn(const std::vector<SUnanswered>& withdrawn, bool bStopping)
{
    const wchar_t* pszWhy = bStopping ? L"left unanswered as the notifier stops" : L"withdrawn unanswered";
    for (const SUnanswered& question : withdrawn)
        KzoInterface::WriteToLog(0, L"Notifier: %s %s, %d taken as its answer", KzoNotifyName(question.nCode).c_str(),
                                 pszWhy, question.nDefault);
}

// Each post to the queue notifies m_cvQueue, which makes this count again. A question being
// delivered has left the queue and does not count.
bool CNotify::WaitForQueuedQuestionsForTesting(size_t nQuestions, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    return m_cvQueue.wait_for(lock, timeout, [&] {
        return static_cast<size_t>(std::count_if(m_queue.begin(), m_queue.end(),
                                                 [](const SMessage& message) { return message.pWaiter != nullptr; })) >=
               nQuestions;
    });
}
