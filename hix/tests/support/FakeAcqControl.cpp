/*
 * Collects what is posted to it, so that a test can wait for records and look at them. The three
 * Post methods take ownership and add to a list each through Keep, which wakes WaitForCount. One
 * mutex guards all the lists, and the getters return pointers to records that the lists still own.
 */
#include "hix/tests/support/FakeAcqControl.h"

template <class T>
void FakeAcqControl::Keep(std::vector<std::unique_ptr<T>>& list, std::unique_ptr<T> pRecord)
{
    std::lock_guard lock(m_mutex);
    list.push_back(std::move(pRecord));
    m_cv.notify_all();
}

void FakeAcqControl::PostAcqData(std::unique_ptr<tagSLumoAcqDataEx> pData)
{
    Keep(m_acqData, std::move(pData));
}

void FakeAcqControl::PostExtAppMessage(std::unique_ptr<tagSCommData> pMessage)
{
    Keep(m_extAppMessages, std::move(pMessage));
}

void FakeAcqControl::PostNotification(std::unique_ptr<tagSLumoAcqDataEx> pNotification)
{
    Keep(m_notifications, std::move(pNotification));
}

size_t FakeAcqControl::Count() const
{
    std::lock_guard lock(m_mutex);
    return m_acqData.size() + m_extAppMessages.size() + m_notifications.size();
}

bool FakeAcqControl::WaitForCount(size_t n, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    // The total over the three lists counts, so two data records and one notification satisfy n =
    // 3. On a timeout the result is false.
    return m_cv.wait_for(lock, timeout, [&] {
        return m_acqData.size() + m_extAppMessages.size() + m_notifications.size() >= n;
    });
}

namespace {

// The caller holds the mutex. The pointers outlast the lock because a growing list moves its
// unique_ptrs, not the records. The returned vector is a snapshot and does not show later posts.
template <class T>
std::vector<const T*> Views(const std::vector<std::unique_ptr<T>>& list)
{
    std::vector<const T*> views;
    for (const auto& pRecord : list)
        views.push_back(pRecord.get());
    return views;
}

}  // namespace

std::vector<const tagSLumoAcqDataEx*> FakeAcqControl::AcqData() const
{
    std::lock_guard lock(m_mutex);
    return Views(m_acqData);
}

std::vector<const tagSCommData*> FakeAcqControl::ExtAppMessages() const
{
    std::lock_guard lock(m_mutex);
    return Views(m_extAppMessages);
}

std::vector<const tagSLumoAcqDataEx*> FakeAcqControl::Notifications() const
{
    std::lock_guard lock(m_mutex);
    return Views(m_notifications);
}
