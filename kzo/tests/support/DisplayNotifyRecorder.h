#pragma once
// Stands in for the window an item reports to: registers as the item's display callback and
// records every display notification (code, value, payload, sender), answering a set result.

#include <atomic>
#include <cstdint>
#include <optional>

#include "kzo/model/KzoItem.h"
#include "kzo/tests/support/NotifyRecordLog.h"

struct SDisplayNotifyRecord {
    int nCode = 0;
    int nValue = 0;
    void* pData = nullptr;
    std::optional<intptr_t> sender;   // no value when no sender record was given
    int32_t nIndex = -1;
};

class DisplayNotifyRecorder : public NotifyRecordLog<SDisplayNotifyRecord> {
public:
    using SRecord = SDisplayNotifyRecord;

    explicit DisplayNotifyRecorder(CKzoItem& item) : m_pItem(&item) { item.SetDisplayNotifyCallback(&Callback, this); }
    ~DisplayNotifyRecorder()
    {
        if (m_pItem != nullptr)
            m_pItem->SetDisplayNotifyCallback(nullptr, nullptr);
    }
    DisplayNotifyRecorder(const DisplayNotifyRecorder&) = delete;
    DisplayNotifyRecorder& operator=(const DisplayNotifyRecorder&) = delete;

    // What the callback answers (0 unless set), which SendDisplayNotify returns.
    void SetResult(int nResult) { m_nResult = nResult; }
    // The item went away before the recorder: nothing to unregister from.
    void Detach() { m_pItem = nullptr; }

private:
    static int Callback(void* pContext, int nCode, int nValue, void* pData, SSenderInfo* pSender)
    {
        auto* self = static_cast<DisplayNotifyRecorder*>(pContext);
        SRecord record{nCode, nValue, pData, std::nullopt, -1};
        if (pSender != nullptr) {
            record.sender = pSender->nSender;
            record.nIndex = pSender->nIndex;
        }
        self->Append(record);
        return self->m_nResult;
    }

    CKzoItem* m_pItem;
    std::atomic<int> m_nResult = 0;
};
