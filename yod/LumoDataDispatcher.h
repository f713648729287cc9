#pragma once
// The dispatcher of everything the controller streams to the PC: acquisition data, memory-scope
// data and the PLL's peak-search, peak-measurement and lock-guard results. On its thread it checks
// acquisition packets for lost packets by their time stamps, splits each into one signal per
// channel and hands the signals to the registered connection points and to the history; the
// other packets go to the items registered for their kind.
//
// Channels are delivered in ascending channel number, so the status channel (channel 1) reaches
// its pin before the same packet's data channels: the image converters rely on that order.
//
// Threads: registrations and the sample rate on the execution thread; Process on the dispatcher's
// thread, which calls SetSignal, PropagateData and the items' Execute with a packet, with no lock
// held; FlushDataBufferOnHandshake on the caller's thread.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "kzo/model/KzoConnectionPoint.h"
#include "yod/LumoDispatcherBase.h"

class CKzoItem;

class CLumoDataDispatcher : public CLumoDispatcherBase {
public:
    static constexpr int32_t kLimit = 100000;
    static constexpr size_t kHandshakeKeep = 500;   // packets a handshake flush leaves queued

    // Times the packets by the layer's rate as it is now, until the run sets its own.
    CLumoDataDispatcher();
    ~CLumoDataDispatcher() override;

    // Clears the channels and the four item lists.
    void Reset() override;
    void Process(std::unique_ptr<tagSLumoAcqDataEx> pPacket) override;

    // Adds the point unless one with the same item and pin is registered.
    void AddChannel(const CKzoConnectionPoint& point);
    void AddMemScopeItem(CKzoItem* pItem);
    void AddPeakSearchItem(CKzoItem* pItem);
    void AddPeakMeasurementItem(CKzoItem* pItem);
    void AddLockGuardItem(CKzoItem* pItem);
    // Ascending channel number; points of one channel keep their registration order.
    void SortChannels();
    // Drops the newest pending packets beyond the 500 oldest.
    void FlushDataBufferOnHandshake();
    // The rate the run's packets are timed and their signals stamped with, from the next packet on.
    void SetSampleFrequency(float fHz) { m_fSampleFrequency = fHz; }
    float GetSampleFrequency() const { return m_fSampleFrequency.load(); }

    // The registered channels as the next delivery walks them.
    std::vector<CKzoConnectionPoint> GetChannels();

private:
    using CChannelList = std::vector<CKzoConnectionPoint>;

    void Deliver(const tagSLumoAcqDataEx& packet);
    // Logs a gap between the expected and the packet's time stamp, and moves the expectation on.
    void CheckLostPackets(uint64_t ullTimeStamp, uint32_t nSamples, float fFrequency);
    void ExecuteItems(const std::vector<CKzoItem*> CLumoDataDispatcher::*pList, int nKind,
                      tagSLumoAcqDataEx& packet);

    platform::CriticalSection m_csRegistration;   // the five lists
    // Replaced whole by each registration, never changed in place: a delivery walks the list it
    // took without the lock while the run's registrations go on.
    std::shared_ptr<const CChannelList> m_pChannels = std::make_shared<const CChannelList>();
    std::vector<CKzoItem*> m_memScopeItems;
    std::vector<CKzoItem*> m_peakSearchItems;
    std::vector<CKzoItem*> m_peakMeasurementItems;
    std::vector<CKzoItem*> m_lockGuardItems;
    uint64_t m_ullExpectedTimeStamp = 0;   // dispatcher thread only; 0 before the first packet
    std::atomic<float> m_fSampleFrequency;   // Hz
};
