#pragma once
// Listens to one model item and records every notification it sends (code, value, data, sender
// code and index), for tests of what an item tells its listeners.

#include <cstdint>
#include <optional>

#include "kzo/model/KzoItem.h"
#include "kzo/tests/support/NotifyRecordLog.h"

struct SItemNotifyRecord {
    int nCode = 0;
    int nValue = 0;
    void* pData = nullptr;
    std::optional<intptr_t> sender;   // no value when no sender record was given
    int32_t nIndex = -1;
    SParamControlChange control;      // copied for 1033 and 1041
};

class ItemNotifyRecorder : public NotifyRecordLog<SItemNotifyRecord> {
public:
    using SRecord = SItemNotifyRecord;

    // Registers as a listener of the item (not as its display callback).
    explicit ItemNotifyRecorder(CKzoItem& item) : m_pItem(&item) { item.AddNotifyCallBack(&Callback, this); }
    ~ItemNotifyRecorder()
    {
        if (m_pItem != nullptr)
            m_pItem->RemoveNotifyCallBack(&Callback, this);
    }
    ItemNotifyRecorder(const ItemNotifyRecorder&) = delete;
    ItemNotifyRecorder& operator=(const ItemNotifyRecorder&) = delete;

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
        self->Append(record);
        return 0;
    }

    CKzoItem* m_pItem;
};
