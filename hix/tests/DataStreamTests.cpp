// The data streams from the controller simulator through the receivers to the execution
// manager's callback, and the channel operations around them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "hix/forth/CtxtHook.h"
#include "hix/forth/LmqForthCmdGenerator.h"
#include "hix/link/AcqDataReceiver.h"
#include "hix/link/MemScopeDataReceiver.h"
#include "hix/tests/ForthTestModel.h"
#include "hix/tests/LinkTestSupport.h"
#include "hix/tests/support/FakeAcqControl.h"
#include "kzo/model/ItemKinds.h"
#include "simulator/StreamSender.h"

namespace hix_data_stream_test {
namespace {

using namespace link_test;
using forth_test::CModelItem;
using sim::StreamSender;

// Kind 3, for example, goes out as 0x03000000. The plain notifications below carry their kind
// unshifted.
constexpr uint32_t kKindPosition = 24;   // acquisition packets carry their kind in the top byte
constexpr EKzoItemType kPulseCounter = kItemPulseCounter1;

// A raw acquisition datagram: time stamp, kind, the two mask words as given, then data words.
std::string AcqDatagram(uint32_t nTimeStamp, uint32_t nKind, uint32_t nMaskHigh, uint32_t nMaskLow,
                        std::vector<uint32_t> data = {0x11111111, 0x22222222})
{
    return StreamSender::NotificationPacket(nTimeStamp, nKind << kKindPosition, nMaskHigh, nMaskLow, data);
}

class DataStreams : public LinkFixture {
protected:
    void SetUp() override
    {
        LinkFixture::SetUp();
        // The ports have to be set before Start brings up the receivers. The macro is needed
        // because an ASSERT failing inside the helper would return from the helper alone and let
        // the test run on.
        ASSERT_NO_FATAL_FAILURE(UseFreeStreamPorts());
        m_pFacade->SetILControl(&m_control);
    }
    void TearDown() override
    {
        // Null once a test has closed the controller through the facade or reset the facade.
        if (m_pHW != nullptr)
            m_pHW->CloseController();   // the receivers end before the callback goes
        m_pFacade->SetILControl(nullptr);
        LinkFixture::TearDown();
    }

    void Start()
    {
        // The acquisition is started on a connection that is already up. 0 is success; other
        // results name what is missing, as StartingNeedsTheCallbackAndTheHardwareInterface checks.
        Connect();
        ASSERT_EQ(m_pFacade->InitDataAcquisition(), 0);
    }
    platform::Ipv4Endpoint DataPort() const { return {platform::kIpv4Loopback, static_cast<uint16_t>(m_ports.nDataPort)}; }
    platform::Ipv4Endpoint NotificationPort() const
    {
        return {platform::kIpv4Loopback, static_cast<uint16_t>(m_ports.nNotificationPort)};
    }
    void SendFromController(const std::string& datagram, const platform::Ipv4Endpoint& to)
    {
        ASSERT_EQ(m_sim.Sender().Send(datagram, to), static_cast<long>(datagram.size()));
    }
    // Sends an acquisition datagram and waits for the record it gives.
    const tagSLumoAcqDataEx* Exchange(const std::string& datagram)
    {
        // Read before sending, or a fast record would already be in the count and the wait would
        // look for one more. The count covers notices as well as records, so use this while no
        // notification is on its way. The result is null on a timeout and otherwise points to a
        // record the fake keeps.
        const size_t before = m_control.Count();
        SendFromController(datagram, DataPort());
        if (!m_control.WaitForCount(before + 1, kGenerous))
            return nullptr;
        const auto records = m_control.AcqData();
        return records.empty() ? nullptr : records.back();
    }

    FakeAcqControl m_control;
};

TEST_F(DataStreams, AcquisitionPacketsArriveScaledToTenNanosecondsWithTheirKindAndMasks)
{
    Start();
    const tagSLumoAcqDataEx* pRecord = Exchange(AcqDatagram(3, 3, 0x00000001, 0x00000003));
    ASSERT_NE(pRecord, nullptr);
    // At the default 20000 Hz a tick is 50 microseconds, or 5000 units of 10 ns: 3 * 5000 = 15000.
    EXPECT_EQ(pRecord->m_ullTimeStamp, 15000u);
    EXPECT_EQ(pRecord->GetStructDataSize(), 8);
    // Kind 3 is handed on as 0, while kind 6 further down stays 6.
    EXPECT_EQ(pRecord->m_sMarker.m_nKind, 0u);
    // The datagram has the high mask word first, the record the low one: 0x1, 0x3 becomes word 1 =
    // 3 and word 2 = 1. Notifications are not swapped.
    EXPECT_EQ(pRecord->m_sMarker.m_nWord1, 3u);   // channels 1 to 32
    EXPECT_EQ(pRecord->m_sMarker.m_nWord2, 1u);   // channels 33 to 64
    // The data words are handed on in host order.
    ASSERT_NE(pRecord->m_pData, nullptr);
    uint32_t nFirst = 0;
    std::memcpy(&nFirst, pRecord->m_pData.get(), sizeof nFirst);
    EXPECT_EQ(nFirst, 0x11111111u);

    pRecord = Exchange(AcqDatagram(3, 6, 0, 0));
    ASSERT_NE(pRecord, nullptr);
    EXPECT_EQ(pRecord->m_sMarker.m_nKind, 6u);

    // 30000 Hz: whole 3333 units a tick.
    m_sim.SetAnswer("samplefreq@ fe.", "30000.");
    m_pFacade->UpdateHWFrequency();
    EXPECT_EQ(m_pFacade->GetHWFrequency(), 30000.0f);
    pRecord = Exchange(AcqDatagram(3, 3, 0, 0));
    ASSERT_NE(pRecord, nullptr);
    // 100000000 / 30000 is 3333.3, cut to 3333 before the multiplication, so 3 ticks give 9999 and
    // not 10000.
    EXPECT_EQ(pRecord->m_ullTimeStamp, 9999u);

    // A controller that names 0 Hz: the default serves, and the frequency never reads 0.
    m_sim.SetAnswer("samplefreq@ fe.", "0.");
    m_pFacade->UpdateHWFrequency();
    EXPECT_EQ(m_pFacade->GetHWFrequency(), 20000.0f);
    pRecord = Exchange(AcqDatagram(3, 3, 0, 0));
    ASSERT_NE(pRecord, nullptr);
    EXPECT_EQ(pRecord->m_ullTimeStamp, 15000u);
}

TEST_F(DataStreams, ARunningStreamDeliversToTheCallbackTheInterfaceHoldsNow)
{
    Start();
    ASSERT_NE(Exchange(AcqDatagram(1, 0, 0, 1)), nullptr);
    // The stream was handed its callback when it started; a new one reaches it at once.
    FakeAcqControl other;
    m_pHW->SetAcqControl(&other);
    SendFromController(AcqDatagram(2, 0, 0, 1), DataPort());
    ASSERT_TRUE(other.WaitForCount(1, kGenerous));
    ASSERT_EQ(other.AcqData().size(), 1u);
    EXPECT_EQ(other.AcqData().front()->m_ullTimeStamp, 10000u);
    // The first callback still has its one record: the second datagram went to the new one alone.
    EXPECT_EQ(m_control.AcqData().size(), 1u);
    m_pHW->SetAcqControl(&m_control);   // before `other` goes
    ASSERT_NE(Exchange(AcqDatagram(3, 0, 0, 1)), nullptr);
}

TEST_F(DataStreams, PacketsReachTheCallbackInTheOrderTheyWereSent)
{
    Start();
    constexpr uint32_t kPackets = 200;
    // The time stamp doubles as a sequence number: packet i must come out at position i with i *
    // 5000.
    for (uint32_t i = 0; i < kPackets; ++i)
        SendFromController(AcqDatagram(i, 0, 0, 1), DataPort());
    ASSERT_TRUE(m_control.WaitForCount(kPackets, kGenerous));
    const auto records = m_control.AcqData();
    ASSERT_EQ(records.size(), kPackets);
    for (uint32_t i = 0; i < kPackets; ++i)
        EXPECT_EQ(records[i]->m_ullTimeStamp, uint64_t{i} * 5000u) << "packet " << i;
}

TEST_F(DataStreams, MalformedAndForeignDatagramsAreDroppedCountedAndLogged)
{
    Start();
    CAcqDataReceiver* pData = m_pHW->GetAcqDataReceiver();
    CNotificationReceiver* pNotification = m_pHW->GetNotificationReceiver();
    ASSERT_NE(pData, nullptr);
    ASSERT_NE(pNotification, nullptr);

    // Shorter than the header, then a whole one: only the whole one arrives.
    SendFromController(std::string(15, '\x07'), NotificationPort());
    // The whole datagram follows the short one to the same port, so its arrival shows that the
    // short one has been dealt with and the counter can be read.
    SendFromController(StreamSender::NotificationPacket(1, 7, 0, 0), NotificationPort());
    ASSERT_TRUE(m_control.WaitForCount(1, kGenerous));
    EXPECT_EQ(pNotification->ShortDropCount(), 1);
    EXPECT_EQ(m_control.Notifications().size(), 1u);

    // A host outside the controller's network: nothing of it arrives.
    platform::UdpSocket foreign;
    ASSERT_EQ(foreign.Open(), 0);
    // Port 0 lets the system pick a port; what matters is the sender's address.
    ASSERT_EQ(foreign.Bind({0x7F000901, 0}), 0);   // 127.0.9.1
    const std::string packet = AcqDatagram(1, 0, 0, 1);
    ASSERT_EQ(foreign.SendTo(packet, DataPort()), static_cast<long>(packet.size()));
    // Again a good datagram comes last as the signal. Its stamp 2 becomes 10000 where the foreign
    // one would give 5000, which tells the two apart.
    ASSERT_NE(Exchange(AcqDatagram(2, 0, 0, 1)), nullptr);
    EXPECT_EQ(pData->ForeignDropCount(), 1);
    ASSERT_EQ(m_control.AcqData().size(), 1u);
    EXPECT_EQ(m_control.AcqData()[0]->m_ullTimeStamp, 10000u);

    m_pFacade->CloseDataAcquisition();
    const std::wstring log = RunLog();
    EXPECT_NE(log.find(L"dropped 1 datagrams shorter than a packet header"), std::wstring::npos);
    EXPECT_NE(log.find(L"dropped 1 datagrams from outside the controller's network"), std::wstring::npos);
}

TEST_F(DataStreams, NotificationsReachTheCallbackAndHookPacketsTakeTheHookPath)
{
    Start();
    SendFromController(StreamSender::NotificationPacket(2, 7, 41, 42), NotificationPort());
    ASSERT_TRUE(m_control.WaitForCount(1, kGenerous));
    const tagSLumoAcqDataEx* pNotice = m_control.Notifications().at(0);
    EXPECT_EQ(pNotice->m_sMarker.m_nKind, 7u);
    EXPECT_EQ(pNotice->m_sMarker.m_nWord1, 41u);
    EXPECT_EQ(pNotice->m_sMarker.m_nWord2, 42u);
    EXPECT_EQ(pNotice->m_ullTimeStamp, 10000u);
    EXPECT_EQ(pNotice->m_pHookEntry, nullptr);

    // The background hook fired: the notice carries the hook's user.
    auto pGenerator = std::make_shared<CLmqForthCmdGenerator>();
    CCtxtHook* pHook = pGenerator->GetContextHook(CLmqForthCmdGenerator::kBgPtgHook);
    ASSERT_NE(pHook, nullptr);
    pHook->AddEntry(314, -1, 0, nullptr, L"");
    // The hook path leaves a hook alone whose flag is clear, so the flag is set by hand.
    pHook->m_bInUse = true;
    m_pHW->SetGenerator(pGenerator);
    m_pHW->SetBgPtgHook(pHook);
    m_sim.SetAnswer("bgptghook .", "77");
    // Kind 18 with word 1 = 77 matches the answer to the hook's query set just above.
    SendFromController(StreamSender::NotificationPacket(3, 18, 77, 0), NotificationPort());
    ASSERT_TRUE(m_control.WaitForCount(2, kGenerous));
    const tagSLumoAcqDataEx* pHookNotice = m_control.Notifications().at(1);
    EXPECT_EQ(pHookNotice->m_sMarker.m_nKind, 18u);
    ASSERT_NE(pHookNotice->m_pHookEntry, nullptr);
    EXPECT_EQ(pHookNotice->m_pHookEntry->m_nOwnerID, 314);
    EXPECT_FALSE(pHook->m_bInUse);
    m_pHW->SetBgPtgHook(nullptr);
}

TEST_F(DataStreams, ASilentStreamWakesTheWatchdogOnlyWhileAChannelIsActive)
{
    CLumoHWInterface::STiming timing = FastTiming();
    timing.watchdogInterval = std::chrono::milliseconds(50);
    m_pHW->SetTimingForTesting(timing);
    Start();
    m_pHW->GetAcqDataReceiver()->SetSilenceWaitForTesting(100);

    // No channel: the watchdog pings on its own, the receiver never reports silence.
    CHWConnectionStatus& watchdog = m_pHW->ConnectionStatus();
    // Ten more passes at 50 ms, about half a second, give a false report of silence time to
    // appear.
    ASSERT_TRUE(watchdog.WaitForPasses(watchdog.GetPassCount() + 10, kGenerous));
    EXPECT_FALSE(m_pHW->IsChannelDataSilent());

    // With a channel active the watchdog pings only for silence.
    CModelItem<> counter{DescriptorBuilder(kPulseCounter).OutPin(kPinPulseCounter1CountRateOut)};
    CKzoConnectionPoint point = counter.Point(kPinPulseCounter1CountRateOut);
    ASSERT_EQ(m_pFacade->ActivateChannel(&point), 0);
    // Counted with the channel already active, so the further ping that is waited for is one sent
    // because of silence.
    const size_t nPings = m_lines.Count("noop");
    EXPECT_TRUE(m_lines.WaitForCount("noop", nPings + 1));
}

TEST_F(DataStreams, ActivatingAChannelReadsItsScaleThenSwitchesItOnAfterWhatWasPending)
{
    Connect();
    m_sim.SetAnswer("pulsecnt1-src phys/FS@ fe.", "2.5e+000");
    CModelItem<> counter{DescriptorBuilder(kPulseCounter).OutPin(kPinPulseCounter1CountRateOut)};
    CKzoConnectionPoint rate = counter.Point(kPinPulseCounter1CountRateOut);
    Settle();
    // Settle lets earlier lines arrive first, so that what follows the mark belongs to this
    // activation.
    size_t nMark = m_lines.Lines().size();
    m_pHW->PendingCommands() = {L"stale"};
    EXPECT_EQ(m_pFacade->ActivateChannel(&rate), 0);
    Settle();
    std::vector<std::string> lines = m_lines.Lines();
    // The full-scale query goes out at once, ahead of the pending line, while the activation is
    // queued behind it. What was pending is therefore neither lost nor overtaken by the switch.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<long>(nMark), lines.end()),
              (std::vector<std::string>{"pulsecnt1-src phys/FS@ fe.", "stale", "pulsecnt1-src daq-act-chan"}));
    // An answer of 2.5 gives a gain of 50000, a factor of 20000.
    EXPECT_FLOAT_EQ(rate.GetGain(), 50000.0f);
    EXPECT_TRUE(m_pHW->IsChannelActive());
    EXPECT_EQ(m_sim.ActiveChannels(), std::vector<int>{});   // the pulse counter is no stream channel

    // A PLL phase output has no full-scale query: only the activation goes out.
    CModelItem<> pll{DescriptorBuilder(kItemPllLockinMode).OutPin(kPinPllLockinModePhaseOut)};
    CKzoConnectionPoint phase = pll.Point(kPinPllLockinModePhaseOut);
    const float fGain = phase.GetGain();
    nMark = m_lines.Lines().size();
    EXPECT_EQ(m_pFacade->ActivateChannel(&phase), 0);
    Settle();
    lines = m_lines.Lines();
    EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<long>(nMark), lines.end()),
              (std::vector<std::string>{"p-src daq-act-chan"}));
    EXPECT_EQ(phase.GetGain(), fGain);
    EXPECT_EQ(m_sim.ActiveChannels(), std::vector<int>{5});

    // Switching any channel off clears the one flag.
    EXPECT_EQ(m_pFacade->DeActivateChannel(&phase), 0);
    // The pulse counter was switched on too and not off again, yet the flag is clear: it does not
    // count channels.
    EXPECT_FALSE(m_pHW->IsChannelActive());
    EXPECT_TRUE(m_sim.ActiveChannels().empty());

    // Other channels are scaled by their data maximum; an unanswered query leaves the gain.
    CModelItem<> lockin{DescriptorBuilder(kItemLockin8101).OutPin(kPinLockin8101PhaseOut)};
    CKzoConnectionPoint lockinPhase = lockin.Point(kPinLockin8101PhaseOut);
    m_pFacade->UpdateChannelPhysFS(lockinPhase);
    // 10 divided by 2^31 - 1, the largest signed 32-bit value, so full-scale data maps to 10.
    EXPECT_FLOAT_EQ(lockinPhase.GetGain(), 10.0f / 2147483647.0f);
    // Differs from the computed gain, so a gain left alone can be told from one worked out again.
    lockinPhase.SetGain(3.0f);
    m_sim.Console().ScriptLine("p-src phys/FS@ fe.", sim::Behaviour::Silent());
    m_pFacade->UpdateChannelPhysFS(lockinPhase);
    EXPECT_EQ(lockinPhase.GetGain(), 3.0f);
}

TEST_F(DataStreams, TheSampleFrequencyIsWrittenWithoutBeingStored)
{
    Connect();
    m_pFacade->WriteHWFrequency(25000.0f);
    ASSERT_TRUE(m_lines.WaitForCount("2.500000e+004 samplefreq!", 1));
    // Writing sends the line and leaves the stored 20000 Hz, which scales the time stamps, as it
    // is.
    EXPECT_EQ(m_pFacade->GetHWFrequency(), 20000.0f);
}

TEST_F(DataStreams, ClosingSendsTheShutdownLinesAndClosingTheControllerStopsTheStreams)
{
    Start();
    m_pHW->SetGenerator(std::make_shared<CLmqForthCmdGenerator>());
    Settle();
    size_t nMark = m_lines.Lines().size();
    m_pFacade->CloseDataAcquisition();
    Settle();
    std::vector<std::string> lines = m_lines.Lines();
    const std::vector<std::string> closing(lines.begin() + static_cast<long>(nMark), lines.end());
    const auto shutdown = std::ranges::find(closing, "TRUE ShutDown? !");
    ASSERT_NE(shutdown, closing.end());
    // The search starts at the shutdown flag, so this also checks that SafeShutdown follows it.
    EXPECT_NE(std::find(shutdown, closing.end(), "SafeShutdown on"), closing.end());
    EXPECT_EQ(m_pFacade->CheckForInitializeHW(), 1);

    m_pFacade->CloseController();
    EXPECT_TRUE(m_lines.WaitForCount("daq-deactivate", 1));
    EXPECT_TRUE(m_lines.WaitForCount("0 set-notification-port", 2));   // once at start-up, once now
    // The facade's close ends the interface, so the pointer is cleared and TearDown skips it.
    m_pHW = nullptr;
}

TEST_F(DataStreams, StoppingAProcedureAnnouncesTheMemoryScopeBufferOnceAReceiverExists)
{
    Start();
    m_pHW->SetKernelVersionsForTesting(0, 100);
    m_pFacade->StopProcedure();
    // Gives a notice time to arrive before its absence is checked.
    Settle();
    EXPECT_TRUE(m_control.Notifications().empty());

    // Asking for the receiver is enough to have one; after that the same stop announces the buffer
    // with kind 1005.
    m_pHW->MemScopeReceiver();
    m_pFacade->StopProcedure();
    ASSERT_TRUE(m_control.WaitForCount(1, kGenerous));
    const auto notices = m_control.Notifications();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0]->m_sMarker.m_nKind, 1005u);
}

TEST_F(DataStreams, StartingNeedsTheCallbackAndTheHardwareInterface)
{
    m_pFacade->SetILControl(nullptr);
    // The two missing parts have their own codes: 21 without the callback, 15 without the hardware
    // interface, the latter for closing too.
    EXPECT_EQ(m_pFacade->InitDataAcquisition(), 21);
    m_pHW = nullptr;
    ResetFacade();
    EXPECT_EQ(m_pFacade->InitDataAcquisition(), 15);
    EXPECT_EQ(m_pFacade->CloseDataAcquisition(), 15);
}

TEST_F(DataStreams, TheSimulatorStreamsActivatedChannelsUntilTheStreamsAreStopped)
{
    m_sim.SetStreaming(true);
    Start();
    CModelItem<> pll{DescriptorBuilder(kItemPllLockinMode).OutPin(kPinPllLockinModePhaseOut)};
    CKzoConnectionPoint phase = pll.Point(kPinPllLockinModePhaseOut);
    ASSERT_EQ(m_pFacade->ActivateChannel(&phase), 0);
    ASSERT_TRUE(m_control.WaitForCount(5, kGenerous));
    for (const tagSLumoAcqDataEx* pRecord : m_control.AcqData()) {
        // Channel n is bit n - 1 of the low word, so channel 5 alone is 1 << 4 = 16.
        EXPECT_EQ(pRecord->m_sMarker.m_nWord1, 1u << 4);   // channel 5 alone
        EXPECT_EQ(pRecord->GetStructDataSize(), 10 * 4);   // 10 samples of one channel
    }
    // Stopping the streams while data flow.
    EXPECT_EQ(m_pFacade->CloseDataAcquisition(), 0);
    m_pHW->CloseController();
    // Port 0 means that the simulator has no destination left to stream to.
    EXPECT_EQ(m_sim.AcquisitionDestination().port, 0);
}

// --- the receivers alone

class CQueueReceiver : public CAcqDataReceiver {
public:
    // The threads are stopped here, while the whole object still exists, and not in a base
    // destructor where the derived part is already gone.
    ~CQueueReceiver() override { StopThreads(); }
    long SemaphoreCount() { return m_receiveSemaphore.Count(); }
    void Queue(uint32_t nTimeStamp)
    {
        const std::string packet = AcqDatagram(nTimeStamp, 0, 0, 1);
        auto buffer = AllocateSocketBuffer(static_cast<unsigned>(packet.size()));
        std::memcpy(buffer.get(), packet.data(), packet.size());
        // Feeds the receiver directly, as if from the socket; ownership of the buffer is passed
        // along.
        OnReceive(std::move(buffer), static_cast<unsigned>(packet.size()));
    }
};

using Receivers = socket_test::SocketFixture;

TEST_F(Receivers, AHandshakeFlushKeepsTheNewestFiveHundredPackets)
{
    struct Case {
        uint32_t nQueued;
        size_t nLeft;
        bool bLogged;
    };
    // One case over the limit, one exactly at it and one well below: 500 queued packets are not
    // cut and nothing is logged.
    const Case cases[] = {{800, 500, true}, {500, 500, false}, {3, 3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nQueued);
        ResetFacade();
        CQueueReceiver receiver;
        for (uint32_t i = 0; i < c.nQueued; ++i)
            receiver.Queue(i);
        // What arrives while the flush holds the queue is dropped, not waited for.
        int nDuringFlush = -1;
        receiver.SetFlushHookForTesting([&] {
            // A second thread is needed because the flush holds the queue on this one. If
            // OnReceive waited for the queue, the join would not return, as the flush goes on only
            // after the hook.
            std::thread([&] {
                auto buffer = AllocateSocketBuffer(16);
                nDuringFlush = receiver.OnReceive(std::move(buffer), 16);
            }).join();
        });
        receiver.FlushDataBufferOnHandshake();
        // 0 is the result of a drop; the starting -1 would mean that the flush hook did not run.
        EXPECT_EQ(nDuringFlush, 0);
        EXPECT_FALSE(receiver.m_bDropWhenBusy);
        EXPECT_EQ(receiver.ReceiveQueueLength(), c.nLeft);
        // The semaphore has to shrink with the queue; a count left too high would wake a reader
        // for a packet that is gone.
        EXPECT_EQ(receiver.SemaphoreCount(), static_cast<long>(c.nLeft));
        tagSLumoAcqDataEx record;
        ASSERT_EQ(receiver.GetNextPacket(record), 0);
        // With 800 queued and 500 left, packets 0 to 299 are gone and the oldest is 300, with 300
        // * 5000 = 1500000.
        EXPECT_EQ(record.m_ullTimeStamp, uint64_t{c.nQueued - c.nLeft} * 5000u);   // the oldest left
        const std::wstring log = RunLog();
        EXPECT_EQ(log.find(L"Flushing Data Buffer in Hix - Size 300") != std::wstring::npos, c.bLogged);
        EXPECT_EQ(log.find(L"Data Buffer Flush Time ") != std::wstring::npos, c.bLogged);
    }
}

TEST(AcqDataReceiver, TimeStampsCountWholeTenNanosecondUnitsPerTick)
{
    EXPECT_EQ(CAcqDataReceiver::ScaleTimeStamp(3, 20000.0f), 15000u);
    EXPECT_EQ(CAcqDataReceiver::ScaleTimeStamp(3, 30000.0f), 9999u);
    // 0 Hz falls back to the 20000 Hz default instead of dividing by zero.
    EXPECT_EQ(CAcqDataReceiver::ScaleTimeStamp(3, 0.0f), 15000u);
    // At 1 Hz a tick is 100000000 units, so the largest 32-bit stamp gives about 4.3e17, far
    // beyond 32 bits.
    EXPECT_EQ(CAcqDataReceiver::ScaleTimeStamp(0xFFFFFFFFu, 1.0f), 0xFFFFFFFFull * 100000000u);   // 64 bits
}

class MemScope : public socket_test::SocketFixture {
protected:
    void SetUp() override
    {
        SocketFixture::SetUp();
        m_pFacade->SetHWPortSettings(SLumoHardwarePortSettings{});
        m_pHW = m_pFacade->GetLumoHWInterface();
        m_pFacade->SetILControl(&m_control);
        m_pHW->SetAcqControl(&m_control);
    }
    void TearDown() override
    {
        // The receiver goes first: it delivers to m_control through the interface, and both have
        // to outlive it.
        m_receiver.reset();
        m_pFacade->SetILControl(nullptr);
        SocketFixture::TearDown();
    }
    CModelItem<> Item(int32_t nBufferSize)
    {
        return CModelItem<>(DescriptorBuilder(kItemMeasureMemScope)
                                .Param(CMemScopeDataReceiver::kBufferSizeParam, L"Buffer", KYV_I4, 1, nBufferSize)
                                .Param(CMemScopeDataReceiver::kRecordTagParam, L"Tag", KYV_I4, 1, int32_t{9}));
    }

    FakeAcqControl m_control;
    CLumoHWInterface* m_pHW = nullptr;
    std::unique_ptr<CMemScopeDataReceiver> m_receiver = std::make_unique<CMemScopeDataReceiver>();
};

TEST_F(MemScope, EveryDatagramIsARecordAndAFullBufferIsAnnouncedFromThenOn)
{
    CModelItem<> item = Item(3);
    m_receiver->ConfigureMemScope(item.get(), 0);
    // The setting is an exponent and not a word count: 3 gives 16384 = 2^14, and in the test below
    // 20 gives 2^31, so n means 2^(n + 11) in both.
    EXPECT_EQ(m_receiver->GetBufferWords(), 16384u);
    EXPECT_EQ(m_receiver->GetRecordTag(), 9);
    ASSERT_EQ(m_receiver->Bind(0), 0);
    // The running word total the records are stamped from, so the first record has 1000.
    m_receiver->SetTotalWords(1000);
    m_receiver->SetHWInterface(m_pHW);
    m_receiver->StartProcessing();
    ASSERT_EQ(m_receiver->StartReceiving(), 0);

    platform::UdpSocket peer = socket_test::UdpPeer(1);
    const platform::Ipv4Endpoint to{platform::kIpv4Loopback, static_cast<uint16_t>(m_receiver->GetLocalPort())};
    const std::string datagram(1024, '\x5A');
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(peer.SendTo(datagram, to), 1024);
    // A datagram of 1024 bytes is 256 words, so 64 of them fill the 16384 words: 64 records and
    // one notice make 65.
    ASSERT_TRUE(m_control.WaitForCount(65, kGenerous));
    EXPECT_EQ(m_control.Notifications().size(), 1u);
    ASSERT_EQ(peer.SendTo(datagram, to), 1024);
    // The next datagram brings a record and a second notice, since the buffer stays full: 65 + 2 =
    // 67.
    ASSERT_TRUE(m_control.WaitForCount(67, kGenerous));

    const auto records = m_control.AcqData();
    ASSERT_EQ(records.size(), 65u);
    EXPECT_EQ(records[0]->m_ullTimeStamp, 1000u);
    // The stamp advances by the words of the record before, 1024 / 4 = 256, so the second one
    // reads 1256.
    EXPECT_EQ(records[1]->m_ullTimeStamp - records[0]->m_ullTimeStamp, 256u);
    EXPECT_EQ(records[0]->m_sMarker.m_nKind, 6u);
    EXPECT_EQ(records[0]->m_sMarker.m_nWord1, 9u);
    EXPECT_EQ(records[0]->m_sMarker.m_nWord2, 16384u);
    EXPECT_EQ(records[0]->GetStructDataSize(), 1024);
    const auto notices = m_control.Notifications();
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0]->m_sMarker.m_nKind, 1005u);
    EXPECT_EQ(notices[1]->m_sMarker.m_nKind, 1005u);
}

TEST_F(MemScope, ABufferTooLargeForThirtyTwoBitsIsClampedAndLogged)
{
    CModelItem<> item = Item(25);
    m_receiver->ConfigureMemScope(item.get(), 0);
    // 25 would mean 2^36 words, so 20 is used, giving 2^31, which still fits an unsigned 32-bit
    // number.
    EXPECT_EQ(m_receiver->GetBufferWords(), 2147483648u);
    EXPECT_NE(RunLog().find(L"Memory scope buffer size 25 out of range: 20 used"), std::wstring::npos);
}

}  // namespace
}  // namespace hix_data_stream_test
