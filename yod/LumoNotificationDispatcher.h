#pragma once
// The dispatcher of controller notifications. So far it only queues them (at most 10000) and
// drops each on its thread; the handling of the notification codes comes with the execution
// manager's facade.
//
// Threads: as every dispatcher (LumoDispatcherBase.h).

#include <memory>

#include "yod/LumoDispatcherBase.h"

class CKzoItem;

class CLumoNotificationDispatcher : public CLumoDispatcherBase {
public:
    static constexpr int32_t kLimit = 10000;

    CLumoNotificationDispatcher() : CLumoDispatcherBase(kLimit) {}
    ~CLumoNotificationDispatcher() override;

    void Process(std::unique_ptr<tagSLumoAcqDataEx> pPacket) override;

    // The registrations of the run and the procedure; nothing is kept yet.
    void AddToNotifyReceiver(CKzoItem* /*pItem*/) {}
    void AddProcedureItem(CKzoItem* /*pItem*/) {}
    void AddGlobalProcedureItem(CKzoItem* /*pItem*/) {}
    void AddHWItem(CKzoItem* /*pItem*/) {}
    void DeactivateReceivers() {}
};
