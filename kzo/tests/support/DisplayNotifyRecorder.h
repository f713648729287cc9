#pragma once
// Stands in for the window an item reports to: registers as the item's display callback and
// records every display notification (code, value, payload, sender), answering a set result.

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "kzo/model/KzoItem.h"

class DisplayNotifyRecorder {
public:
    struct SRecord {
        int nCode = 0;
        int nValue = 0;
        void* pData = nullptr;
        std::optional<intptr_t> sender;   // no value when no sender record was given
        int32_t nIndex = -1;
    };

    explicit DisplayNotifyRecorder(CKzoItem& item) : m_pItem(&item) { item.SetDisplayNotifyCallback(&Callback, this); }
    ~DisplayNotifyRecorder()
    {
        if (m_pItem != nullptr)
            m_pItem->SetDisplayNotifyCallback(nullptr, nullptr);
    }
    DisplayNotifyRecorder(const DisplayNotifyRecorder&) = delete;
    DisplayNotifyRecorder& operator=(const DisplayNotifyRecorder&) = delete;

    // What the callback answers (0 unless set), which SendDisplayNotify returns.
    void SetResult(int nResult)
    {
        std::lock_guard lock(m_mutex);
        m_nResult = nResult;
    }
    // The item went away before the recorder: nothing to unregister from.
    void Detach() { m_pItem = nullptr; }

    std::vector<SRecord> Records() const
    {
        std::lock_guard lock(m_mutex);
        return m_records;
    }
    std::vector<int> Codes() const
    {
        std::lock_guard lock(m_mutex);
        std::vector<int> codes;
        for (const auto& r : m_records)
            codes.push_back(r.nCode);
        return codes;
    }
    size_t Count(int nCode) const
    {
        std::lock_guard lock(m_mutex);
        size_t n = 0;
        for (const auto& r : m_records)
            n += r.nCode == nCode ? 1 : 0;
        return n;
    }
    // The last record of the code; nullopt when there was none.
    std::optional<SRecord> Last(int nCode) const
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_records.rbegin(); it != m_records.rend(); ++it) {
            if (it->nCode == nCode)
                return *it;
        }
        return std::nullopt;
    }
    void Clear()
    {
        std::lock_guard lock(m_mutex);
        m_records.clear();
    }

private:
    static int Callback(void* pContext, int nCode, int nValue, void* pData, SSenderInfo* pSender)
    {
        auto* self = static_cast<DisplayNotifyRecorder*>(pContext);
        SRecord record{nCode, nValue, pData, std::nullopt, -1};
        if (pSender != nullptr) {
            record.sender = pSender->nSender;
            record.nIndex = pSender->nIndex;
        }
        std::lock_guard lock(self->m_mutex);
        self->m_records.push_back(record);
        return self->m_nResult;
    }

    CKzoItem* m_pItem;
    mutable std::mutex m_mutex;
    std::vector<SRecord> m_records;
    int m_nResult = 0;
};
