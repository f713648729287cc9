/*
 * Receives notifications, keeps each as a record and lets a test answer, wait for or stall them.
 * Both entry points go through Receive, which takes over the payload, records it, fills in the
 * result, blocks if a hold is armed and last runs the callback. One mutex and one condition
 * variable link the delivering thread to the test thread.
 */
#include "kzo/tests/support/FakeUINotify.h"

#include "kzo/model/Notify.h"

#include <cwchar>
#include <memory>

void FakeUINotify::ILNotification(unsigned int nCode, uintptr_t payload, int* pResult)
{
    Receive(EOperation::IL, nCode, payload, pResult);
}

void FakeUINotify::HixNotification(unsigned int nCode, uintptr_t payload, int* pResult)
{
    Receive(EOperation::Hix, nCode, payload, pResult);
}

void FakeUINotify::Receive(EOperation eOperation, unsigned int nCode, uintptr_t payload, int* pResult)
{
    // Freed when this returns, as the real receiver frees them after use.
    const std::unique_ptr<wchar_t[]> pText = kzo_notify::TakeText(nCode, payload);
    const std::unique_ptr<SLumoVersionConflictInfo> pConflict = kzo_notify::TakeVersionConflict(nCode, payload);
    std::wstring text;
    if (pText)
        text.assign(pText.get(), std::wcslen(pText.get()));
    // Copied by value because the record outlives the payload.
    std::optional<SLumoVersionConflictInfo> conflict;
    if (pConflict)
        conflict = *pConflict;
    Callback callback;
    {
        std::unique_lock lock(m_mutex);
        m_records.push_back({eOperation, nCode, payload, std::move(text), std::move(conflict)});
        // Only a code that waits gets an answer; for others *pResult stays as it came in.
        if (KzoNotifyWaits(nCode) && pResult != nullptr) {
            const auto it = m_results.find(nCode);
            *pResult = it == m_results.end() ? 0 : it->second;
        }
        // Copied before the hold, so a callback set during the hold takes effect from the next
        // delivery.
        callback = m_callback;
        m_cv.notify_all();
        // Clearing the flag makes the hold one-shot: other deliveries pass while this one waits.
        if (m_bHoldNext) {
            m_bHoldNext = false;
            m_bHolding = true;
            m_cv.notify_all();
            // Waiting releases the mutex, so the test can still read records and call ReleaseHold.
            // After 60 seconds the delivery goes on by itself.
            m_cv.wait_for(lock, std::chrono::seconds(60), [this] { return m_bReleased; });
            m_bHolding = false;
            m_bReleased = false;
        }
    }
    // Runs without the lock, so the callback may call this object's methods, and before the text
    // is freed.
    if (callback)
        callback(nCode, payload, pResult);
}

std::vector<FakeUINotify::SRecord> FakeUINotify::Records() const
{
    std::lock_guard lock(m_mutex);
    return m_records;
}

size_t FakeUINotify::Count() const
{
    std::lock_guard lock(m_mutex);
    return m_records.size();
}

std::vector<std::wstring> FakeUINotify::Texts(unsigned int nCode) const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::wstring> texts;
    for (const SRecord& record : m_records) {
        if (record.nCode == nCode)
            texts.push_back(record.strText);
    }
    return texts;
}

std::vector<int32_t> FakeUINotify::ChangedPropertyIds() const
{
    std::lock_guard lock(m_mutex);
    std::vector<int32_t> ids;
    for (const SRecord& record : m_records) {
        if (const std::optional<intptr_t> nID = kzo_notify::ValueOf(record.nCode, record.payload);
            nID && record.nCode == KZO_NOTIFY_SAVE_PROPERTY_ID)
            ids.push_back(static_cast<int32_t>(*nID));
    }
    return ids;
}

bool FakeUINotify::WaitForCount(size_t n, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    // Returns at once when n records already exist, and false if the timeout passes first.
    return m_cv.wait_for(lock, timeout, [&] { return m_records.size() >= n; });
}

void FakeUINotify::SetResult(unsigned int nCode, int nResult)
{
    std::lock_guard lock(m_mutex);
    m_results[nCode] = nResult;
}

void FakeUINotify::SetCallback(Callback callback)
{
    std::lock_guard lock(m_mutex);
    m_callback = std::move(callback);
}

void FakeUINotify::HoldNextDelivery()
{
    std::lock_guard lock(m_mutex);
    m_bHoldNext = true;
    // Drops a release left over from earlier, which would end the new hold at once.
    m_bReleased = false;
}

bool FakeUINotify::WaitUntilHolding(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    return m_cv.wait_for(lock, timeout, [this] { return m_bHolding; });
}

void FakeUINotify::ReleaseHold()
{
    std::lock_guard lock(m_mutex);
    m_bReleased = true;
    // A release that comes before the delivery cancels the hold.
    m_bHoldNext = false;
    m_cv.notify_all();
}
