#pragma once
// A user-interface notifier for tests: records every delivery (operation, code, payload, and a
// copy of a text or version-conflict payload, which it frees as the real receiver does, after
// the callback), answers waiting codes with a scripted result, and can hold a delivery to test
// shut-down.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kzo/model/ModelRecords.h"
#include "kzo/model/NotifyCodes.h"
#include "kzo/model/UINotify.h"

class FakeUINotify : public IUINotify {
public:
    enum class EOperation { IL, Hix };
    struct SRecord {
        EOperation eOperation;
        unsigned int nCode;
        uintptr_t payload;
        std::wstring strText;   // the text of a text payload, empty otherwise
        std::optional<SLumoVersionConflictInfo> conflict;   // a copy of a version-conflict record
    };
    // Runs on the delivery thread after the record is made and the scripted result written; the
    // payload is still there, and stays the fake's to free.
    using Callback = std::function<void(unsigned int nCode, uintptr_t payload, int* pResult)>;

    FakeUINotify() = default;
    ~FakeUINotify() override = default;

    void ILNotification(unsigned int nCode, uintptr_t payload, int* pResult) override;
    void HixNotification(unsigned int nCode, uintptr_t payload, int* pResult) override;

    std::vector<SRecord> Records() const;
    size_t Count() const;

    // The log sink: the texts of one text code in delivery order (ShowLog lines by default; the
    // savers' KZO_NOTIFY_SAVE_FAILED, KZO_NOTIFY_FOLDER_REPLACED and KZO_NOTIFY_FILE_NAME_FAILED),
    // and the property ids that KZO_NOTIFY_SAVE_PROPERTY_ID carried.
    std::vector<std::wstring> Texts(unsigned int nCode = KZO_NOTIFY_SHOWLOG) const;
    std::vector<int32_t> ChangedPropertyIds() const;
    // True once at least n deliveries were recorded; false when the time-out passes first.
    bool WaitForCount(size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(30));

    // The result written for a code with the wait bit (0 unless set).
    void SetResult(unsigned int nCode, int nResult);
    void SetCallback(Callback callback);

    // The next delivery blocks (after it was recorded) until ReleaseHold, or a generous time-out.
    void HoldNextDelivery();
    bool WaitUntilHolding(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    void ReleaseHold();

private:
    void Receive(EOperation eOperation, unsigned int nCode, uintptr_t payload, int* pResult);

    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<SRecord> m_records;
    std::map<unsigned int, int> m_results;
    Callback m_callback;
    bool m_bHoldNext = false;
    bool m_bHolding = false;
    bool m_bReleased = false;
};
