/*
 * Turns the datagrams of a UDP data stream into time-stamped records and hands them on. The
 * receive side drops senders outside the controller's network; the processing thread waits for the
 * semaphore, takes one datagram off the queue, parses it, scales its time stamp and delivers it.
 * Queue and semaphore count must move together, and the queue is touched only under its lock. A
 * silent stream with an active channel is reported to the hardware interface. The notification
 * receiver reuses the same loop and changes only where the records go.
 */
#include "hix/link/AcqDataReceiver.h"

#include <mutex>
#include <string>

#include "hix/link/AcqControl.h"
#include "hix/link/CommunicationLayer.h"
#include "hix/link/LumoHWInterface.h"
#include "kzo/model/ControllerCodes.h"
#include "kzo/model/LumoAcqData.h"
#include "platform/Format.h"
#include "platform/Net.h"
#include "platform/Time.h"

namespace {

constexpr uint32_t kNetworkMask = 0xFFFFFF00;   // the controller's boards share one /24
const std::wstring kDefaultVersion = L"5";

// Never makes the facade: a receiver may stop while the facade goes.
void WriteLog(const std::wstring& text)
{
    if (ICommunicationLayer* pLayer = ICommunicationLayer::GetExistingInstancePtr())
        pLayer->WriteToLog(0, text.c_str());
}

}  // namespace

CAcqDataReceiver::~CAcqDataReceiver()
{
    // The threads use this class's members, so they must have ended before those are destroyed.
    StopThreads();
}

// Because the units per tick are cut first, the error grows evenly with the tick count: at 30000
// Hz three ticks give 9999 units.
uint64_t CAcqDataReceiver::ScaleTimeStamp(uint64_t nTicks, float fHz)
{
    // A frequency of 0 would make the division below infinite, which has no valid integer value.
    if (fHz == 0.0f)
        fHz = CLumoHWInterface::kDefaultSampleFrequency;
    // Whole units per tick, cut before multiplying: at 30000 Hz a tick is 3333 units.
    const auto nUnitsPerTick = static_cast<uint64_t>(static_cast<int64_t>(kTimeUnitsPerSecond / static_cast<double>(fHz)));
    return nTicks * nUnitsPerTick;
}

void CAcqDataReceiver::SetHWInterface(CLumoHWInterface* pHWInterface)
{
    if (pHWInterface != nullptr) {
        SetAcqControl(pHWInterface->GetAcqControl());
        SetFirmwareVersion(pHWInterface->GetFirmwareVersion());
        SetSampleFrequency(pHWInterface->GetSampleFrequency());
    }
    // Stored after the values above, because VersionText and SampleFrequency use them as soon as
    // an interface is set. A null pointer leaves the old values in place, and both methods return
    // to their defaults.
    m_pHWInterface = pHWInterface;
}

void CAcqDataReceiver::SetFirmwareVersion(std::wstring strVersion)
{
    {
        std::lock_guard lock(m_mutexVersion);
        m_strVersion = std::move(strVersion);
    }
    // Raised only after the text is stored, so a reader that sees the new count also finds the new
    // text.
    m_nVersionChanges.fetch_add(1, std::memory_order_release);
}

// Returns a reference to a copy that is kept without a lock, so only the thread that parses
// packets may call this.
const std::wstring& CAcqDataReceiver::VersionText() const
{
    if (!IsEnabled() || GetHWInterface() == nullptr)
        return kDefaultVersion;
    // The lock is taken only after the interface told a new version, not for every datagram.
    const uint32_t nChanges = m_nVersionChanges.load(std::memory_order_acquire);
    if (nChanges != m_nVersionSeen) {
        std::lock_guard lock(m_mutexVersion);
        m_strVersionInUse = m_strVersion;
        // If another version arrives between the load and the lock, its text is copied under the
        // older count, and the next call simply copies it again.
        m_nVersionSeen = nChanges;
    }
    return m_strVersionInUse;
}

float CAcqDataReceiver::SampleFrequency() const
{
    return GetHWInterface() != nullptr ? m_fSampleFrequency.load() : CLumoHWInterface::kDefaultSampleFrequency;
}

bool CAcqDataReceiver::ParsePacket(tagSLumoAcqDataEx& record, std::span<const uint8_t> datagram)
{
    return record.FillRevStruct(datagram, VersionText(), Layout());
}

int CAcqDataReceiver::WaitForPacket()
{
    for (;;) {
        // A channel switched on during a wait is noticed at the next slice: the wait never
        // blocks past one silence window, but only times out while a channel is active.
        CLumoHWInterface* pHW = GetHWInterface();
        const bool bChannelActive = pHW != nullptr && pHW->IsChannelActive();
        // The result is the index in the list: 0 for the stop event, 1 for a queued packet,
        // anything else for a wait that ran out.
        const int woke = platform::WaitAny({&m_receiveStopEvent, &m_receiveSemaphore}, m_nSilenceWaitMs.load());
        if (woke == 0)
            return SocketResult::kReceiveStopped;
        if (woke == 1)
            return SocketResult::kDone;
        if (m_bStopProcessing)
            return SocketResult::kReceiveStopped;
        // The channel must be active both before and after the slice. One switched on midway gets
        // a whole further slice before it counts as silent.
        if (bChannelActive && pHW->IsChannelActive())
            return SocketResult::kReceiveTimedOut;
    }
}

int CAcqDataReceiver::GetNextPacket(tagSLumoAcqDataEx& record)
{
    if (const int woke = WaitForPacket(); woke != SocketResult::kDone)
        return woke;
    std::unique_ptr<SSocketData> packet;
    {
        std::lock_guard lock(m_csReceiveQueue);
        // The processing loop ignores this result and waits again, so it does no harm there.
        if (m_receiveQueue.empty())
            return SocketResult::kReceiveQueueEmpty;
        packet = std::move(m_receiveQueue.front());
        m_receiveQueue.pop_front();
    }
    // Parsing happens outside the lock: the receive thread goes on queueing meanwhile.
    const auto bytes = packet->Bytes();
    const std::span<const uint8_t> datagram(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    if (!ParsePacket(record, datagram)) {
        // Short datagrams are all counted, but only the first is logged, since exchange returns
        // the earlier value; StopReceiving logs the total.
        ++m_nShortDropped;
        if (!m_bShortLogged.exchange(true))
            WriteLog(platform::Format(L"Data stream on port %d: dropped a datagram of %d bytes, shorter than a packet header",
                                      GetLocalPort(), static_cast<int>(datagram.size())));
        return SocketResult::kReceiveQueueEmpty;
    }
    record.m_ullTimeStamp = ScaleTimeStamp(record.m_ullTimeStamp, SampleFrequency());
    return SocketResult::kDone;
}

void CAcqDataReceiver::OnSilence()
{
    if (CLumoHWInterface* pHW = GetHWInterface(); pHW != nullptr && pHW->IsChannelActive())
        pHW->SetChannelDataSilent(true);   // the watchdog checks the connection now
}

void CAcqDataReceiver::ProcessThreadProc()
{
    for (;;) {
        // A new record for every round, because delivery gives the previous one away.
        auto pRecord = std::make_unique<tagSLumoAcqDataEx>();
        const int result = GetNextPacket(*pRecord);
        if (result == SocketResult::kReceiveStopped)
            break;
        if (result == SocketResult::kReceiveTimedOut)
            OnSilence();
        else if (result == SocketResult::kDone)
            DeliverPacket(std::move(pRecord));
    }
}

void CAcqDataReceiver::DeliverPacket(std::unique_ptr<tagSLumoAcqDataEx> pRecord)
{
    // Leaving here destroys the record, as this method owns it.
    if (!CanDeliver())
        return;
    // A memory-scope packet keeps its kind; whatever else comes in on this stream is marked as
    // acquisition data.
    if (pRecord->m_sMarker.m_nKind != kCtrlMemScope)
        pRecord->m_sMarker.m_nKind = kCtrlAcqData;
    if (IAcqControl* pControl = GetAcqControl())
        pControl->PostAcqData(std::move(pRecord));
}

void CAcqDataReceiver::FlushDataBufferOnHandshake()
{
    // Set before the lock is taken and cleared after it is released, so it covers the whole time
    // the queue is held.
    m_bDropWhenBusy = true;
    {
        std::lock_guard lock(m_csReceiveQueue);
        const uint32_t nStart = platform::TickCount();
        if (m_receiveQueue.size() > kFlushKeepPackets) {
            const size_t nRemove = m_receiveQueue.size() - kFlushKeepPackets;
            WriteLog(platform::Format(L"Flushing Data Buffer in Hix - Size %d", static_cast<int>(nRemove)));
            // The oldest packets go first: with five more than kFlushKeepPackets queued, five are
            // taken from the front and the newest stay.
            for (size_t i = 0; i < nRemove; ++i) {
                m_receiveQueue.pop_front();
                m_receiveSemaphore.Wait(0);   // queue and count stay in step
            }
            WriteLog(platform::Format(L"Data Buffer Flush Time %d(ms)", static_cast<int>(platform::TickCount() - nStart)));
        }
        // The hook runs with the queue lock held, so it must not take that lock again and should
        // be short.
        if (m_flushHook)
            m_flushHook();
    }
    m_bDropWhenBusy = false;
}

long CAcqDataReceiver::ReceivePacket(std::span<std::byte> buffer)
{
    platform::Ipv4Endpoint sender;
    const long length = m_receiveSocket.TryReceiveFrom(buffer, &sender);
    const uint32_t nController = m_nControllerAddress.load();
    // Errors go back to the caller unchanged, and while no controller address is known every
    // sender is accepted. Otherwise the upper 24 bits of both addresses must agree.
    if (length < 0 || nController == 0 || (sender.address & kNetworkMask) == (nController & kNetworkMask))
        return length;
    ++m_nForeignDropped;
    if (!m_bForeignLogged.exchange(true))
        WriteLog(platform::Format(L"Data stream on port %d: dropped a datagram from %S, outside the controller's network",
                                  GetLocalPort(), platform::FormatEndpoint(sender).c_str()));
    return 0;   // read as nothing: the receive loop goes on
}

int CAcqDataReceiver::StartReceiving()
{
    // Counts and log flags are reset before the base class starts receiving, so each run logs its
    // own first drop.
    m_nShortDropped = 0;
    m_nForeignDropped = 0;
    m_bShortLogged = false;
    m_bForeignLogged = false;
    return CUDPSocket::StartReceiving();
}

int CAcqDataReceiver::StopReceiving()
{
    // Receiving stops first, so that the totals logged below no longer change.
    const int result = CUDPSocket::StopReceiving();
    if (const long nShort = m_nShortDropped.load(); nShort > 0)
        WriteLog(platform::Format(L"Data stream on port %d: dropped %d datagrams shorter than a packet header",
                                  GetLocalPort(), static_cast<int>(nShort)));
    if (const long nForeign = m_nForeignDropped.load(); nForeign > 0)
        WriteLog(platform::Format(L"Data stream on port %d: dropped %d datagrams from outside the controller's network",
                                  GetLocalPort(), static_cast<int>(nForeign)));
    return result;
}

// --- notifications

CNotificationReceiver::~CNotificationReceiver()
{
    // Needed here as well: once the base destructor runs, this class's overrides are gone and a
    // running thread would call the base versions.
    StopThreads();
}

void CNotificationReceiver::ProcessThreadProc()
{
    CAcqDataReceiver::ProcessThreadProc();   // OnSilence does nothing here
}

void CNotificationReceiver::DeliverPacket(std::unique_ptr<tagSLumoAcqDataEx> pRecord)
{
    // Notifications go to the hardware interface instead of the acquisition control, and their
    // marker is left as it came.
    if (CanDeliver())
        GetHWInterface()->OnNotificationPacket(std::move(pRecord));
}
