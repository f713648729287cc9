#pragma once
// The data and the notification dispatcher of one hardware run, made and destroyed together
// (the data dispatcher first both times), with the operations the execution manager reaches them
// by. Each operation does nothing when its dispatcher is missing.
//
// Threads: Start, Stop, Reset and the registrations on the execution thread; the posts on the
// receivers' threads through the acquisition control; FlushDataBufferOnHandshake on the caller's.

#include <memory>

class CKzoConnectionPoint;
class CKzoItem;
class CLumoDataDispatcher;
class CLumoNotificationDispatcher;
class IRunContext;
struct tagSLumoAcqDataEx;

class CDispatcherPair {
public:
    // The notification dispatcher asks the run context (null: none, as for a pair made alone).
    CDispatcherPair() : CDispatcherPair(nullptr) {}
    explicit CDispatcherPair(IRunContext* pContext);
    ~CDispatcherPair();
    CDispatcherPair(const CDispatcherPair&) = delete;
    CDispatcherPair& operator=(const CDispatcherPair&) = delete;

    // The notification dispatcher first, so the data it causes finds its receivers running.
    void Start();
    // The data dispatcher first.
    void Stop();
    void Reset();

    // Without the dispatcher the record is freed.
    void PostAcqData(std::unique_ptr<tagSLumoAcqDataEx> pPacket);
    void PostNotification(std::unique_ptr<tagSLumoAcqDataEx> pPacket);

    // The data dispatcher's registrations.
    void AddChannel(const CKzoConnectionPoint& point);
    void AddMemScopeItem(CKzoItem* pItem);
    void AddPeakSearchItem(CKzoItem* pItem);
    void AddPeakMeasurementItem(CKzoItem* pItem);
    void AddLockGuardItem(CKzoItem* pItem);
    void SortChannels();
    void FlushDataBufferOnHandshake();
    // The run's sample rate, as the hardware start set it.
    void SetSampleFrequency(float fHz);

    // The notification dispatcher's registrations.
    void ResetProcedure();
    void AddToNotifyReceiver(CKzoItem* pItem);
    void AddProcedureItem(CKzoItem* pItem);
    void AddGlobalProcedureItem(CKzoItem* pItem);
    void AddHWItem(CKzoItem* pItem);
    void DeactivateReceivers();

    CLumoDataDispatcher* GetDataDispatcher() const { return m_pDataDispatcher.get(); }
    CLumoNotificationDispatcher* GetNotificationDispatcher() const { return m_pNotificationDispatcher.get(); }

private:
    std::unique_ptr<CLumoDataDispatcher> m_pDataDispatcher;
    std::unique_ptr<CLumoNotificationDispatcher> m_pNotificationDispatcher;
};
