#pragma once
// The receivers of the controller's acquisition and notification streams: the socket's receive
// thread queues each datagram (words from network order), the process thread turns it into a
// packet record with its time stamp in 10 ns units and hands it on: acquisition data to the
// execution manager's IAcqControl, notifications to the hardware interface.
//
// Threads: the receive thread only queues; GetNextPacket, ParsePacket and DeliverPacket run on
// the process thread; FlushDataBufferOnHandshake on the caller's (the command path). The
// hardware interface starts, stops and outlives its receivers. What a packet needs of it (the
// callback, the firmware version, the sample frequency) it hands them when the stream starts and
// whenever it changes; the process thread reads their own copies.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "hix/forth/GeneratorHost.h"
#include "hix/link/UDPSocket.h"

class CLumoHWInterface;
class IAcqControl;
struct tagSLumoAcqDataEx;

class CAcqDataReceiver : public CUDPSocket {
public:
    static constexpr uint32_t kSilenceWaitMs = 2000;     // no data this long while a channel is active
    static constexpr size_t kFlushKeepPackets = 500;     // the newest packets a handshake flush keeps
    static constexpr double kTimeUnitsPerSecond = 1e8;   // time stamps count 10 ns

    CAcqDataReceiver() = default;
    ~CAcqDataReceiver() override;

    // Packets until the receive side stops; a silent stream with a channel active is reported
    // to the hardware interface.
    void ProcessThreadProc() override;
    // Waits for the oldest queued datagram and fills the record from it: 0 filled; 6 stopped;
    // 8 the wait for data passed while a channel is active; 7 nothing to deliver (the queue
    // was empty, or the datagram was malformed: dropped and counted).
    virtual int GetNextPacket(tagSLumoAcqDataEx& record);
    // Hands the record on; one that cannot be delivered is freed.
    virtual void DeliverPacket(std::unique_ptr<tagSLumoAcqDataEx> pRecord);
    // The record from one datagram (host-order words); false when it is too short for a header.
    virtual bool ParsePacket(tagSLumoAcqDataEx& record, std::span<const uint8_t> datagram);

    // Keeps only the newest 500 queued packets, dropping what arrives meanwhile; both steps go
    // to the run log.
    void FlushDataBufferOnHandshake();

    // The stream is for this interface from now on (null: nobody; records are then freed); its
    // callback, firmware version and sample frequency are taken over.
    void SetHWInterface(CLumoHWInterface* pHWInterface);
    CLumoHWInterface* GetHWInterface() const { return m_pHWInterface.load(); }
    // What the interface tells a stream when it changes. The version goes into the records from
    // the next datagram on.
    void SetAcqControl(IAcqControl* pControl) { m_pAcqControl = pControl; }
    IAcqControl* GetAcqControl() const { return m_pAcqControl.load(); }
    void SetSampleFrequency(float fHz) { m_fSampleFrequency = fHz; }
    void SetFirmwareVersion(std::wstring strVersion);
    void SetEnabled(bool bEnabled) { m_bEnabled = bEnabled ? 1 : 0; }
    bool IsEnabled() const { return m_bEnabled.load() == 1; }
    // Only datagrams from this /24 are taken (the controller's boards share it); 0 takes any.
    void SetControllerAddress(uint32_t nAddress) { m_nControllerAddress = nAddress; }

    // Starting resets the drop counts; stopping writes them to the run log.
    int StartReceiving() override;
    int StopReceiving() override;

    // Dropped since the stream started: shorter than a packet header, and from outside the
    // controller's network.
    long ShortDropCount() const { return m_nShortDropped.load(); }
    long ForeignDropCount() const { return m_nForeignDropped.load(); }

    // The 64-bit product of the packet's ticks and whole 10 ns units per tick at fHz (0: 20000).
    static uint64_t ScaleTimeStamp(uint64_t nTicks, float fHz);

    // Tests: a shorter silence, and a call made while the flush holds the queue's lock.
    void SetSilenceWaitForTesting(uint32_t nMs) { m_nSilenceWaitMs = nMs; }
    void SetFlushHookForTesting(std::function<void()> hook) { m_flushHook = std::move(hook); }

protected:
    // The record layout of the stream: 0 acquisition data, 1 notifications.
    virtual int Layout() const { return 0; }
    // What a time-out of the wait for data does; nothing on the notification stream.
    virtual void OnSilence();
    // The version text the records are decoded with: the controller's while the stream is started.
    // Only the thread that reads the packets calls it.
    const std::wstring& VersionText() const;
    float SampleFrequency() const;
    bool CanDeliver() const { return IsEnabled() && GetHWInterface() != nullptr; }

    // Takes only datagrams from the controller's network; the others are counted and read as
    // nothing.
    long ReceivePacket(std::span<std::byte> buffer) override;

    std::atomic<CLumoHWInterface*> m_pHWInterface{nullptr};   // not owned
    std::atomic<IAcqControl*> m_pAcqControl{nullptr};         // not owned; the interface's
    std::atomic<int> m_bEnabled{1};

private:
    // Waits for a queued datagram: 0, 6, or 8 when the silence wait passed with a channel active.
    int WaitForPacket();

    std::atomic<float> m_fSampleFrequency{IGeneratorHost::kDefaultSampleFrequency};   // the interface's
    // The controller's version text, set by the interface and counted, so that the reading
    // thread copies it only after a change.
    mutable std::mutex m_mutexVersion;
    std::wstring m_strVersion;                        // guarded by m_mutexVersion
    std::atomic<uint32_t> m_nVersionChanges{0};
    mutable std::wstring m_strVersionInUse;           // the reading thread's copy
    mutable uint32_t m_nVersionSeen = 0;              // the changes it copied

    std::atomic<uint32_t> m_nControllerAddress{0};
    std::atomic<uint32_t> m_nSilenceWaitMs{kSilenceWaitMs};
    std::atomic<long> m_nShortDropped{0};
    std::atomic<long> m_nForeignDropped{0};
    std::atomic<bool> m_bShortLogged{false};     // the first of a series goes to the run log at once
    std::atomic<bool> m_bForeignLogged{false};
    std::function<void()> m_flushHook;
};

class CNotificationReceiver : public CAcqDataReceiver {
public:
    CNotificationReceiver() = default;
    ~CNotificationReceiver() override;

    // As the acquisition stream's, but the notification stream's silence means nothing.
    void ProcessThreadProc() override;
    // To the hardware interface's notification handling; freed when the stream is not started.
    void DeliverPacket(std::unique_ptr<tagSLumoAcqDataEx> pRecord) override;

protected:
    int Layout() const override { return 1; }
    void OnSilence() override {}
};
