#pragma once
// Listens to one model item and records every notification it sends (code, value, data, sender
// code and index), for tests of what an item tells its listeners.

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "kzo/model/KzoItem.h"

class ItemNotifyRecorder {
public:
    struct SRecord {
        int nCode = 0;
        int nValue = 0;
        void* pData = nullptr;
        std::optional<intptr_t> sender;   // no value when no sender record was given
        int32_t nIndex = -1;
        SParamControlChange control;      // copied for 1033 and 1041
    };

    // Registers as a listener of the item (not as its display callback).
    explicit ItemNotifyRecorder(CKzoItem& item) : m_pItem(&item) { item.AddNotifyCallBack(&Callback, this); }
    ~ItemNotifyRecorder()
    {
        if (m_pItem != nullptr)
            m_pItem->RemoveNotifyCallBack(&Callback, this);
    }
    ItemNotifyRecorder(const ItemNotifyRecorder&) = delete;
    ItemNotifyRecorder& operator=(const ItemNotifyRecorder&) = delete;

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
    void Clear()
    {
        std::lock_guard lock(m_mutex);
        m_records.clear();
    }

private:
    static int Callback(void* pContext, int nCode, int nValue, void* pData, SSenderInfo* pSender)
    {
        auto* self = static_cast<ItemNotifyRecorder*>(pContext);
        SRecord record{nCode, nValue, pData, std::nullopt, -1, {}};
        if (pSender != nullptr) {
            record.sender = pSender->nSender;
            record.nIndex = pSender->nIndex;
        }
        if ((nCode == KZO_NOTIFY_PARAM_CONTROL || nCode == KZO_NOTIFY_PARAM_CONTROL_NAME) && pData != nullptr)
            record.control = *static_cast<const SParamControlChange*>(pData);
        if (nCode == KZO_NOTIFY_ITEM_DELETED)
            self->m_pItem = nullptr;   // the item is going; nothing to unregister from
        std::lock_guard lock(self->m_mutex);
        self->m_records.push_back(record);
        return 0;
    }

    CKzoItem* m_pItem;
    mutable std::mutex m_mutex;
    std::vector<SRecord> m_records;
};
