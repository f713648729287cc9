// The hardware interface's data streams and data channels: starting and stopping the
// acquisition and notification receivers, switching channels on and off with their scaling,
// and the sample frequency.

#include <functional>
#include <mutex>

#include "hix/forth/ForthCommandGenerator.h"
#include "hix/forth/LmqForthCmdGenerator.h"
#include "hix/link/AcqControl.h"
#include "hix/link/AcqDataReceiver.h"
#include "hix/link/CommunicationLayer.h"
#include "hix/link/LumoHWInterface.h"
#include "hix/link/MemScopeDataReceiver.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoConnectionPoint.h"
#include "kzo/model/LumoAcqData.h"
#include "platform/Format.h"
#include "platform/Net.h"

namespace {

// Counting rates are scaled by the sample frequency, every other channel by its data maximum.
bool IsRateChannel(EKzoPinType nType)
{
    return nType == kPinPulseCounter1CountRateOut || nType == kPinPulseCounter2CountRateOut;
}

// Stopping a stream closes its socket: every start binds anew, and a socket still bound is kept.
int BindReceiver(CAcqDataReceiver& receiver, int nPort)
{
    // A socket that is still open is reported as success, so a start can be repeated after one
    // that failed halfway.
    const int result = receiver.Bind(nPort);
    return result == SocketResult::kReceiveSocketOpen ? SocketResult::kDone : result;
}

void StopReceiver(CAcqDataReceiver& receiver)
{
    // Receiving ends first so that no new packet arrives behind the other steps; clearing the
    // queue last keeps old packets out of the next start.
    receiver.StopReceiving();
    receiver.StopProcessing();
    receiver.ClearReceiveQueue();
}

}  // namespace

// Null until the first StartAcqDataReceiver. The mutex guards the fetch only; the pointer stays
// usable afterwards because the receiver is kept once made.
CAcqDataReceiver* CLumoHWInterface::GetAcqDataReceiver()
{
    std::lock_guard lock(m_mutexReceivers);
    return m_pAcqDataReceiver.get();
}

// StartAcqDataReceiver makes this receiver too, so it is null until then.
CNotificationReceiver* CLumoHWInterface::GetNotificationReceiver()
{
    std::lock_guard lock(m_mutexReceivers);
    return m_pNotificationReceiver.get();
}

// Makes the receiver on first use and hands it the current controller address on every call, so a
// changed address takes effect without making a new receiver.
CMemScopeDataReceiver& CLumoHWInterface::MemScopeReceiver()
{
    const uint32_t nController = ControllerNetworkAddress();
    std::lock_guard lock(m_mutexMemScopeReceiver);
    if (!m_pMemScopeReceiver)
        m_pMemScopeReceiver = std::make_unique<CMemScopeDataReceiver>();
    m_pMemScopeReceiver->SetControllerAddress(nController);
    return *m_pMemScopeReceiver;
}

// Runs the callback on each receiver that exists and passes over those not made yet. The callback
// works with the receiver's mutex held, so it should be short.
void CLumoHWInterface::TellReceivers(const std::function<void(CAcqDataReceiver&)>& tell)
{
    {
        // The inner block releases this mutex before the next one is taken. The two are not held
        // together, which rules out a deadlock over their order.
        std::lock_guard lock(m_mutexReceivers);
        if (m_pAcqDataReceiver)
            tell(*m_pAcqDataReceiver);
        if (m_pNotificationReceiver)
            tell(*m_pNotificationReceiver);
    }
    std::lock_guard lock(m_mutexMemScopeReceiver);
    if (m_pMemScopeReceiver)
        tell(*m_pMemScopeReceiver);
}

void CLumoHWInterface::SetAcqControl(IAcqControl* pControl)
{
    m_pAcqControl = pControl;
    TellReceivers([pControl](CAcqDataReceiver& receiver) { receiver.SetAcqControl(pControl); });
}

uint32_t CLumoHWInterface::ControllerNetworkAddress() const
{
    const std::string address = ControllerAddress();
    // An empty address falls back to the default one; text that is no IPv4 address gives 0.
    return platform::ParseIpv4(address.empty() ? std::string(kDefaultControllerAddress) : address).value_or(0);
}

// Makes and binds both the data and the notification receiver, but starts only the data stream.
// StartNotificationReceiver starts the other and depends on this call having come first.
int CLumoHWInterface::StartAcqDataReceiver()
{
    const SLumoHardwarePortSettings ports = GetPortSettings();
    const uint32_t nController = ControllerNetworkAddress();

    std::lock_guard lock(m_mutexReceivers);
    if (!m_pAcqDataReceiver)
        m_pAcqDataReceiver = std::make_unique<CAcqDataReceiver>();
    if (const int result = BindReceiver(*m_pAcqDataReceiver, ports.nDataPort); result != 0)
        return result;
    if (!m_pNotificationReceiver)
        m_pNotificationReceiver = std::make_unique<CNotificationReceiver>();
    // If this bind fails the data socket stays bound; BindReceiver accepts it as it is on the next
    // attempt.
    if (const int result = BindReceiver(*m_pNotificationReceiver, ports.nNotificationPort); result != 0)
        return result;
    m_pAcqDataReceiver->SetControllerAddress(nController);
    m_pNotificationReceiver->SetControllerAddress(nController);
    m_pAcqDataReceiver->SetHWInterface(this);
    m_pAcqDataReceiver->SetEnabled(true);
    // Processing starts before receiving, the reverse of StopReceiver, so the first packet already
    // finds its consumer.
    m_pAcqDataReceiver->StartProcessing();
    return m_pAcqDataReceiver->StartReceiving();
}

int CLumoHWInterface::StartNotificationReceiver()
{
    std::lock_guard lock(m_mutexReceivers);
    // This method neither makes nor binds the receiver; it reports an error when
    // StartAcqDataReceiver has not made one.
    if (!m_pNotificationReceiver)
        return ICommunicationLayer::kNoNotificationReceiver;
    m_pNotificationReceiver->SetHWInterface(this);
    m_pNotificationReceiver->SetEnabled(true);
    m_pNotificationReceiver->StartProcessing();
    return m_pNotificationReceiver->StartReceiving();
}

// Works from the background hooks through the PC's data stream to the controller's hardware, and
// then marks the shutdown as orderly. The result is that of the hardware commands alone.
int CLumoHWInterface::StopAcqDataReceiver()
{
    if (GetAcqDataReceiver() == nullptr)
        return ICommunicationLayer::kNoAcqDataReceiver;
    // The background tasks end with the acquisition; the execution manager hears of each.
    for (const int nHook : {CLmqForthCmdGenerator::kBgPtgHook, CLmqForthCmdGenerator::kDriftBgHook}) {
        // Declared outside the call so that a generator placed in it stays alive until
        // ReleaseContextHook has finished with the hook.
        std::shared_ptr<CForthCommandGenerator> keep;
        ReleaseContextHook(HeldBackgroundHook(nHook, keep), true);
    }
    {
        std::lock_guard lock(m_mutexReceivers);
        StopReceiver(*m_pAcqDataReceiver);
    }
    int nResult = kDone;
    {
        std::lock_guard lock(m_csConfig);
        // Assigning replaces whatever an earlier failed send left behind, so the shutdown commands
        // go out alone.
        m_lstPendingCommands = m_pCmdGenerator->GetShutdownHardwareCommands();
        nResult = SendPendingCommands();
    }
    // The next EvaluateSafeShutdown reads this as TRUE and re-initialises instead of offering to
    // resume.
    ExecuteCommand(L"SafeShutdown on", true, true);
    m_nInitializeHW = 1;
    m_bGlobalStateRunning = false;
    m_bScriptError = false;
    return nResult;
}

int CLumoHWInterface::StopNotificationReceiver()
{
    std::lock_guard lock(m_mutexReceivers);
    if (!m_pNotificationReceiver)
        return ICommunicationLayer::kNoNotificationReceiver;
    // This closes the socket, so StartAcqDataReceiver has to bind it again before the
    // notifications can be restarted.
    StopReceiver(*m_pNotificationReceiver);
    return kDone;
}

// Stops the PC's side only: unlike StopAcqDataReceiver it sends the controller nothing and leaves
// the shutdown flags alone. The memory scope's receiver is included.
void CLumoHWInterface::StopReceivers()
{
    {
        std::lock_guard lock(m_mutexReceivers);
        if (m_pAcqDataReceiver)
            StopReceiver(*m_pAcqDataReceiver);
        if (m_pNotificationReceiver)
            StopReceiver(*m_pNotificationReceiver);
    }
    std::lock_guard lock(m_mutexMemScopeReceiver);
    if (m_pMemScopeReceiver)
        StopReceiver(*m_pMemScopeReceiver);
}

void CLumoHWInterface::FlushDataBufferOnHandshake()
{
    // The receiver lives as long as this object; only its making is guarded.
    if (CAcqDataReceiver* pReceiver = GetAcqDataReceiver())
        pReceiver->FlushDataBufferOnHandshake();
}

// --- channels

int CLumoHWInterface::ActivateChannel(CKzoConnectionPoint& point)
{
    // The gain is brought up to date before the channel is switched on, so its first samples are
    // already scaled correctly.
    UpdateChannelPhysFS(point);
    std::lock_guard lock(m_csConfig);
    // Appended: lines left from a failed send go out first.
    m_lstPendingCommands.push_back(m_pCmdGenerator->GetActivateChannelCommand(point));
    const int nResult = SendPendingCommands();
    m_bChannelActive = 1;
    return nResult;
}

int CLumoHWInterface::DeActivateChannel(const CKzoConnectionPoint& point)
{
    std::lock_guard lock(m_csConfig);
    m_bChannelActive = 0;
    // Assigned, not appended: lines left from a failed send are dropped here.
    m_lstPendingCommands = {m_pCmdGenerator->GetDeActivateChannelCommand(point)};
    return SendPendingCommands();
}

// Asks the controller for the channel's full scale and derives the gain from it. Without a query
// or a reply the old gain stays.
void CLumoHWInterface::UpdateChannelPhysFS(CKzoConnectionPoint& point)
{
    const std::wstring strQuery = GetGenerator()->GetChannelPhysFSQuery(point);
    if (strQuery.empty())
        return;
    const std::optional<std::string> reply = ExecuteCommand(strQuery, true, true);
    if (!reply || reply->empty())
        return;
    float fFullScale = 1.0f;
    // A reply that holds no number counts as a full scale of 1, whereas a missing reply has
    // already left the gain alone.
    if (platform::Scan(reply->c_str(), "%e", &fFullScale) != 1)
        fFullScale = 1.0f;
    if (IsRateChannel(point.GetType())) {
        // At 1000 Hz a full scale of 0.5 gives a gain of 500.
        point.SetGain(GetSampleFrequency() * fFullScale);
        return;
    }
    const int nDataMax = point.GetDataMax();
    if (nDataMax == 0) {
        // A gain of infinity would poison every sample of the channel.
        ICommunicationLayer::LogMessage(L"Channel %s has a data maximum of 0: its gain is left unchanged",
                                        strQuery.c_str());
        return;
    }
    // A full scale of 10 with a data maximum of 20000 gives 0.0005 per count.
    point.SetGain(fFullScale / static_cast<float>(nDataMax));
}

void CLumoHWInterface::UpdateChannelPhysFS(std::list<CKzoConnectionPoint>& points)
{
    for (CKzoConnectionPoint& point : points)
        UpdateChannelPhysFS(point);
}

// --- sample frequency

void CLumoHWInterface::WriteHWFrequency(float fHz)
{
    // Forth recognises a floating-point literal by its exponent, which %e always prints: 5000 goes
    // out as 5.000000e+03. The PC's own value does not change here; UpdateHWFrequency reads it
    // back.
    ExecuteCommand(platform::Format(L"%e samplefreq!", static_cast<double>(fHz)), true, true);
}

void CLumoHWInterface::UpdateHWFrequency()
{
    const std::optional<std::string> reply = ExecuteCommand(L"samplefreq@ fe.", true, true);
    float fHz = 0.0f;
    // An unreadable reply leaves the last known frequency in place.
    if (reply && platform::Scan(reply->c_str(), "%e", &fHz) == 1)
        SetSampleFrequency(fHz);
}

void CLumoHWInterface::SetSampleFrequency(float fHz)
{
    // Gains of rate channels computed earlier are not touched; UpdateChannelPhysFS has to run
    // again for them to follow the new frequency.
    m_fSampleFrequency = fHz;
    // The streams scale their time stamps by it (a 0 as the default): they take it now, not per
    // packet.
    TellReceivers([fHz](CAcqDataReceiver& receiver) { receiver.SetSampleFrequency(fHz); });
}
