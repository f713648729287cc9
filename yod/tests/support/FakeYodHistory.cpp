/*
 * Records what is handed to the history, both as log entries and, for signals and notifications,
 * as the objects themselves. Adding stores the object under the mutex, releases it and then logs
 * the call. The getters copy under the same mutex, so tests may read while other threads add.
 */
#include "yod/tests/support/FakeYodHistory.h"

void FakeYodHistory::Destroy()
{
    Add(SFakeCall("Destroy"));
}

bool FakeYodHistory::ShutDown()
{
    Add(SFakeCall("ShutDown"));
    return true;
}

void FakeYodHistory::SetIHLFile(const std::wstring& strFile)
{
    FakeHistoryManager::SetIHLFile(strFile);
}

bool FakeYodHistory::AddNotification(const SNotifData& data, bool bFlag)
{
    {
        std::lock_guard lock(m_mutexSignals);
        m_notifications.push_back(data);
    }
    Add(SFakeCall("AddNotification").Int(data.m_nCode).Int(bFlag).Text(data.m_strText));
    return true;
}

bool FakeYodHistory::AddSignal(CKzoPin* pPin, const std::shared_ptr<tagSSignal>& pSignal, bool bFlag)
{
    {
        std::lock_guard lock(m_mutexSignals);
        // Keeping the shared pointer holds the signal alive, so the raw address logged below stays
        // valid for the life of this fake.
        m_signals.push_back({pPin, pSignal});
    }
    Add(SFakeCall("AddSignal").Pin(pPin).Int(bFlag).Record(pSignal.get()));
    return true;
}

std::vector<FakeYodHistory::SRecorded> FakeYodHistory::Signals() const
{
    std::lock_guard lock(m_mutexSignals);
    return m_signals;
}

std::vector<SNotifData> FakeYodHistory::Notifications() const
{
    std::lock_guard lock(m_mutexSignals);
    return m_notifications;
}
