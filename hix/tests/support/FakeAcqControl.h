#pragma once
// An acquisition-control callback for tests: keeps every record it is given, in arrival order per
// kind, and lets a test wait until a number of them arrived.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "hix/link/AcqControl.h"
#include "kzo/items/CommData.h"
#include "kzo/model/LumoAcqData.h"

class FakeAcqControl : public IAcqControl {
public:
    FakeAcqControl() = default;
    ~FakeAcqControl() override = default;

    void PostAcqData(std::unique_ptr<tagSLumoAcqDataEx> pData) override;
    void PostExtAppMessage(std::unique_ptr<tagSCommData> pMessage) override;
    void PostNotification(std::unique_ptr<tagSLumoAcqDataEx> pNotification) override;

    // Records of all three kinds together.
    size_t Count() const;
    // True once at least n records of all kinds arrived; false when the time-out passes first.
    bool WaitForCount(size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(30));

    // What arrived so far; the records stay owned here.
    std::vector<const tagSLumoAcqDataEx*> AcqData() const;
    std::vector<const tagSCommData*> ExtAppMessages() const;
    std::vector<const tagSLumoAcqDataEx*> Notifications() const;

private:
    template <class T>
    void Keep(std::vector<std::unique_ptr<T>>& list, std::unique_ptr<T> pRecord);

    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<std::unique_ptr<tagSLumoAcqDataEx>> m_acqData;
    std::vector<std::unique_ptr<tagSCommData>> m_extAppMessages;
    std::vector<std::unique_ptr<tagSLumoAcqDataEx>> m_notifications;
};
