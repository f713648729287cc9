#include "kzo/model/Notify.h"

#include "platform/DebugOutput.h"
#include "platform/Format.h"

#include <algorithm>
#include <iterator>
#include <utility>

CNotify::CNotify() : m_thread([this] { Run(); }) {}

CNotify::~CNotify()
{
    Stop();
    if (m_thread.joinable())
        m_thread.join();

    std::deque<SMessage> undelivered;
    {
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

void CNotify::SetReceiver(IUINotify*& pSlot, IUINotify* pNotify)
{
    std::unique_lock lock(m_mutex);
    IUINotify* pOld = std::exchange(pSlot, pNotify);
    if (pOld == nullptr || pOld == pNotify || std::this_thread::get_id() == m_deliveryThreadId)
        return;
    m_cvDelivered.wait(lock, [this, pOld] {
        return std::find(m_vecDelivering.begin(), m_vecDelivering.end(), pOld) == m_vecDelivering.end();
    });
}

bool CNotify::PostNotification(unsigned int nCode, uintptr_t payload, int* pResult)
{
    const bool bWait = (nCode & KZO_NOTIFY_WAIT) != 0;
    std::unique_lock lock(m_mutex);
    if (m_bStopping) {
        lock.unlock();
        KzoNotifyFreePayload(nCode, payload);
        if (bWait && pResult)
            *pResult = 0;
        return false;
    }
    if (!bWait) {
        m_queue.push_back({nCode, payload, nullptr});
        m_cvQueue.notify_one();
        return true;
    }
    if (std::this_thread::get_id() == m_deliveryThreadId) {
        // From inside a receiver: queued behind itself it would wait forever, so it is delivered here.
        lock.unlock();
        int nResult = 0;
        Deliver(nCode, payload, nResult);
        if (pResult)
            *pResult = nResult;
        return true;
    }
    auto pWaiter = std::make_shared<SWaiter>();
    m_queue.push_back({nCode, payload, pWaiter});
    m_cvQueue.notify_one();
    m_cvDone.wait(lock, [&] { return pWaiter->bDone; });
    if (pResult)
        *pResult = pWaiter->bDelivered ? pWaiter->nResult : 0;
    return pWaiter->bDelivered;
}

void CNotify::Run()
{
    std::unique_lock lock(m_mutex);
    m_deliveryThreadId = std::this_thread::get_id();
    for (;;) {
        m_cvQueue.wait(lock, [this] { return m_bStopping || !m_queue.empty(); });
        if (m_bStopping)
            return;
        SMessage message = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();

        int nResult = 0;
        Deliver(message.nCode, message.payload, nResult);

        lock.lock();
        if (message.pWaiter) {
            message.pWaiter->bDone = true;
            message.pWaiter->bDelivered = true;
            message.pWaiter->nResult = nResult;
            m_cvDone.notify_all();
        }
    }
}

bool CNotify::Deliver(unsigned int nCode, uintptr_t payload, int& nResult)
{
    using Operation = void (IUINotify::*)(unsigned int, uintptr_t, int*);
    IUINotify* pReceiver = nullptr;
    Operation operation = nullptr;
    {
        std::lock_guard lock(m_mutex);
        const unsigned int sender = KzoNotifySender(nCode);
        switch (KzoNotifyReceiver(nCode)) {
        case KZO_NOTIFY_UI:
            pReceiver = m_pUINotify;
            operation = sender == KZO_NOTIFY_MODEL ? &IUINotify::ILNotification
                        : sender == KZO_NOTIFY_HIX ? &IUINotify::HixNotification
                                                   : nullptr;
            break;
        case KZO_NOTIFY_MODEL:
            pReceiver = m_pILNotify;
            operation = sender == KZO_NOTIFY_UI    ? &IUINotify::ILNotification
                        : sender == KZO_NOTIFY_HIX ? &IUINotify::HixNotification
                                                   : nullptr;
            break;
        case KZO_NOTIFY_HIX:
            pReceiver = m_pHixNotify;
            operation = sender == KZO_NOTIFY_UI      ? &IUINotify::ILNotification
                        : sender == KZO_NOTIFY_MODEL ? &IUINotify::HixNotification
                                                     : nullptr;
            break;
        default:
            break;
        }
        if (pReceiver != nullptr && operation != nullptr)
            m_vecDelivering.push_back(pReceiver);
    }
    if (pReceiver == nullptr || operation == nullptr) {
        KzoNotifyFreePayload(nCode, payload);
        return false;
    }
    // Whatever the receiver does, the unset that waits for it is released.
    struct SDeliveryEnd {
        CNotify& notify;
        IUINotify* pReceiver;
        ~SDeliveryEnd()
        {
            std::lock_guard lock(notify.m_mutex);
            auto& delivering = notify.m_vecDelivering;
            const auto it = std::find(delivering.rbegin(), delivering.rend(), pReceiver);
            if (it != delivering.rend())
                delivering.erase(std::next(it).base());
            notify.m_cvDelivered.notify_all();
        }
    } end{*this, pReceiver};
    (pReceiver->*operation)(nCode, payload, &nResult);
    return true;
}

void CNotify::Stop()
{
    std::lock_guard lock(m_mutex);
    m_bStopping = true;
    for (SMessage& message : m_queue) {
        if (message.pWaiter) {
            message.pWaiter->bDone = true;
            message.pWaiter->bDelivered = false;
            message.pWaiter->nResult = 0;
        }
    }
    m_cvQueue.notify_all();
    m_cvDone.notify_all();
}
