// The controller's fastest stream through Yod into the consumers, against a plain receive loop of
// the same stream. The acquisition stream at 50 kHz, packed as the controller packs it (ten rows a
// datagram) on the status channel and four data channels of a lock-in: 5000 datagrams of 216
// bytes a second. Each iteration sends 400000 datagrams with contiguous stamps from 127.0.0.1,
// paced at ten times that rate (50000 a second) or unpaced, into the acquisition receiver whose
// records go through Yod's acquisition control and data dispatcher to five items, each handing
// its signal to a counting consumer thread, and to the history manager. That is four times what
// the dispatcher's queue holds, so a dispatch that falls behind overflows it ("queue full");
// the largest backlog says how far behind it fell.
//
// The stages of that road, each alone on one thread, say where the time of a datagram goes:
// de-interleaving, signal creation, the history, the hand-over to the consumer threads (one
// wake-up per signal and one per batch), the rate read through the layer's facade, and the
// dispatch without the sockets.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>

#include "bench/BenchFolder.h"
#include "hix/link/AcqDataReceiver.h"
#include "hix/link/CommunicationLayer.h"
#include "hix/link/HixTesting.h"
#include "hix/link/LumoHWInterface.h"
#include "kzo/items/KzoSignalConsumer.h"
#include "kzo/model/HWConfigurationFile.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoConnectionPoint.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/ModelTestItems.h"
#include "kzo/tests/support/DescriptorBuilder.h"
#include "kzo/tests/support/FakeUINotify.h"
#include "kzo/tests/support/NotifierTestHelpers.h"
#include "kzohistory/HistoryManager.h"
#include "platform/Net.h"
#include "platform/Text.h"
#include "yod/AcqControl.h"
#include "yod/DispatcherPair.h"
#include "yod/LumoDataDispatcher.h"
#include "yod/YodServices.h"

namespace {

constexpr int kDatagrams = 400000;   // four dispatcher queues' worth
constexpr int kRows = 10;                          // rows a datagram, as the controller packs them
constexpr float kSampleFrequency = 50000.0f;      // the highest controller rate
constexpr int kPacedPerSecond = 50000;            // ten times the stream's 5000 datagrams a second
constexpr int kDatagramsPerTick = 50;             // sent together every millisecond when paced
constexpr auto kSettle = std::chrono::milliseconds(500);   // no progress for this long: the rest is lost
const EKzoPinType kDataPins[] = {kPinLockin8101SignalOut, kPinLockin8101Output, kPinLockin8101AmplitudeOut,
                                 kPinLockin8101PhaseOut};

// A count that a waiter sees grow.
class CProgress {
public:
    void Add(uint64_t n = 1)
    {
        {
            std::lock_guard lock(m_mutex);
            m_nCount += n;
        }
        m_cv.notify_all();
    }
    uint64_t Count() const
    {
        std::lock_guard lock(m_mutex);
        return m_nCount;
    }
    // Until the count reaches n or stops growing for the settle time; the count then.
    uint64_t WaitFor(uint64_t n) const
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            const uint64_t nBefore = m_nCount;
            if (m_cv.wait_for(lock, kSettle, [&] { return m_nCount >= n || m_nCount != nBefore; })) {
                if (m_nCount >= n)
                    return m_nCount;
                continue;
            }
            return m_nCount;
        }
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cv;
    uint64_t m_nCount = 0;
};

// The consumer thread of a display: counts the signals it is handed.
class CCountingConsumer : public CKzoSignalConsumer {
public:
    ~CCountingConsumer() override { Stop(); }
    CProgress m_handled;

protected:
    void ProcessSignal(std::shared_ptr<tagSSignal> pSignal) override
    {
        benchmark::DoNotOptimize(pSignal->m_ullTimeStamp);
        m_handled.Add();
    }
};

// An item on one channel's output that hands each signal to its consumer.
class CConsumerItem : public CKzoItem {
public:
    using CKzoItem::CKzoItem;
    void Execute(CKzoPin* pPin, int, void*) override
    {
        if (pPin != nullptr)
            if (std::shared_ptr<tagSSignal> pSignal = pPin->GetData())
                m_consumer.AddSignal(std::move(pSignal));
    }
    CCountingConsumer m_consumer;
};

// The datagrams as the controller sends them: stamp, kind, the masks, then rows of one word per
// channel, every word in network order.
std::vector<std::string> StreamDatagrams(uint32_t nMask, int nChannels)
{
    std::vector<std::string> datagrams;
    datagrams.reserve(kDatagrams);
    for (int n = 0; n < kDatagrams; ++n) {
        std::vector<uint32_t> words = {static_cast<uint32_t>(n * kRows), 0, 0, nMask};
        for (int row = 0; row < kRows; ++row)
            for (int c = 0; c < nChannels; ++c)
                words.push_back(c == 0 ? 0u : static_cast<uint32_t>(1000 * c + row));
        std::string datagram(words.size() * 4, '\0');
        for (size_t i = 0; i < words.size(); ++i) {
            const uint32_t network = htonl(words[i]);
            std::memcpy(datagram.data() + 4 * i, &network, 4);
        }
        datagrams.push_back(std::move(datagram));
    }
    return datagrams;
}

// Sends every datagram, paced or as fast as the socket takes them; false when a send failed.
bool SendStream(const std::vector<std::string>& datagrams, const platform::Ipv4Endpoint& to, bool bPaced)
{
    platform::UdpSocket sender;
    if (sender.Open() != 0 || sender.Bind({platform::kIpv4Loopback, 0}) != 0)
        return false;
    auto next = std::chrono::steady_clock::now();
    constexpr auto kTick = std::chrono::microseconds(1'000'000 * kDatagramsPerTick / kPacedPerSecond);
    for (size_t n = 0; n < datagrams.size(); ++n) {
        if (bPaced && n % kDatagramsPerTick == 0) {
            std::this_thread::sleep_until(next);
            next += kTick;
        }
        if (sender.SendTo(datagrams[n], to) != static_cast<long>(datagrams[n].size()))
            return false;
    }
    return true;
}

void SetRates(benchmark::State& state, uint64_t nSent, uint64_t nArrived, double dSeconds, size_t nBytes)
{
    state.counters["datagrams_per_s"] = benchmark::Counter(static_cast<double>(nArrived) / dSeconds);
    state.counters["lost"] = benchmark::Counter(static_cast<double>(nSent - std::min(nSent, nArrived)));
    state.counters["datagram_bytes"] = benchmark::Counter(static_cast<double>(nBytes));
}

void BM_YodDispatchOfTheFastestStreamTimesTen(benchmark::State& state)
{
    const bool bPaced = state.range(0) != 0;
    ResetCommunicationLayerForTesting();
    KzoInterface::Destroy();
    FakeUINotify ui;
    KzoInterface::GetInstance()->RegisterUINotifier(&ui);
    CHistoryManager::GetInstance()->SetHistoryPath(platform::FromUtf8(bench::Folder().string()));

    // The status channel and the lock-in's four outputs, each wired to a consumer item.
    CTestModel model;
    CKzoItem* pStatus = model.Make(DescriptorBuilder(kItemDigitalExcitation).OutPin(kPinDigitalExcitationOutput).Build());
    DescriptorBuilder lockin(kItemLockin8101);
    for (const EKzoPinType ePin : kDataPins)
        lockin.OutPin(ePin);
    CKzoItem* pLockin = model.Make(lockin.Build());
    std::vector<CKzoConnectionPoint> points = {{pStatus, pStatus->GetOutputPinFromType(kPinDigitalExcitationOutput)}};
    for (const EKzoPinType ePin : kDataPins)
        points.emplace_back(pLockin, pLockin->GetOutputPinFromType(ePin));
    std::vector<CConsumerItem*> consumers;
    uint32_t nMask = 0;
    for (const CKzoConnectionPoint& point : points) {
        auto* pConsumer = model.Make<CConsumerItem>(DescriptorBuilder(kItemDisplay3D).InPin(kPinDisplay3DImageIn).Build());
        CKzoItem::ConnectItem(point.m_pItem, point.m_pPin, pConsumer, pConsumer->GetInputPinFromType(kPinDisplay3DImageIn));
        pConsumer->m_consumer.Start(true);
        consumers.push_back(pConsumer);
        nMask |= 1u << (point.GetMarkerPosition() - 1);
    }

    // The layer's interface, whose rate both the receiver and the dispatcher read.
    ICommunicationLayer::GetInstancePtr()->SetHWPortSettings(SLumoHardwarePortSettings{});
    CLumoHWInterface* pHW = ICommunicationLayer::GetInstancePtr()->GetLumoHWInterface();
    pHW->SetSampleFrequency(kSampleFrequency);
    CDispatcherPair pair;
    for (const CKzoConnectionPoint& point : points)
        pair.AddChannel(point);
    pair.SortChannels();
    CAcqControl control;
    control.SetDispatcherPair(&pair);
    control.Start();
    pHW->SetAcqControl(&control);
    CAcqDataReceiver receiver;
    if (receiver.Bind(0) != 0) {
        state.SkipWithError("cannot bind the receiver");
        return;
    }
    receiver.SetHWInterface(pHW);
    receiver.StartProcessing();
    receiver.StartReceiving();
    const platform::Ipv4Endpoint to{platform::kIpv4Loopback, static_cast<uint16_t>(receiver.GetLocalPort())};
    const std::vector<std::string> datagrams = StreamDatagrams(nMask, static_cast<int>(points.size()));

    uint64_t nSent = 0;
    uint64_t nDelivered = 0;
    double dSeconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!SendStream(datagrams, to, bPaced)) {
            state.SkipWithError("a send failed");
            break;
        }
        nSent += datagrams.size();
        // A packet counts once all five of its signals reached their consumers.
        uint64_t nAll = nSent;
        for (CConsumerItem* pConsumer : consumers)
            nAll = std::min(nAll, pConsumer->m_consumer.m_handled.WaitFor(nSent));
        dSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        nDelivered = nAll;
    }
    const size_t nLargestBacklog = pair.GetDataDispatcher()->GetLargestBacklog();
    receiver.StopReceiving();
    receiver.StopProcessing();
    control.Stop();
    control.SetDispatcherPair(nullptr);
    pHW->SetAcqControl(nullptr);
    for (CConsumerItem* pConsumer : consumers)
        pConsumer->m_consumer.Stop();
    CHistoryManager::GetInstance()->ShutDown();
    FlushNotifier();
    const auto userLog = ui.Texts();
    const auto queueFull = std::ranges::count_if(userLog, [](const std::wstring& text) {
        return text.find(L"Yod Dispatcher queue full") != std::wstring::npos;
    });
    KzoInterface::GetInstance()->RegisterUINotifier(nullptr);
    KzoInterface::Destroy();
    ResetCommunicationLayerForTesting();
    if (dSeconds > 0)
        SetRates(state, nSent, nDelivered, dSeconds, datagrams.front().size());
    state.counters["queue_full"] = benchmark::Counter(static_cast<double>(queueFull));
    state.counters["largest_backlog"] = benchmark::Counter(static_cast<double>(nLargestBacklog));
    state.SetItemsProcessed(static_cast<int64_t>(nDelivered));
}
BENCHMARK(BM_YodDispatchOfTheFastestStreamTimesTen)->ArgName("paced")->Arg(1)->Arg(0)->Iterations(1)->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The baseline: a plain socket with the receivers' 1 MiB buffer and a receive loop that counts.
void BM_PlainRecvLoopOfTheSameStream(benchmark::State& state)
{
    const bool bPaced = state.range(0) != 0;
    platform::UdpSocket socket;
    if (socket.Open() != 0 || socket.SetReceiveBufferSize(1 << 20) != 0 ||
        socket.Bind({platform::kIpv4Loopback, 0}) != 0) {
        state.SkipWithError("cannot bind the socket");
        return;
    }
    CProgress received;
    std::atomic<bool> bStop{false};
    std::jthread loop([&] {
        std::vector<std::byte> buffer(2048);
        while (!bStop) {
            if (platform::Poll::WaitReadable(socket.Descriptor(), 100'000) != 1)
                continue;
            if (socket.ReceiveFrom(buffer, nullptr) > 0)
                received.Add();
        }
    });
    const platform::Ipv4Endpoint to{platform::kIpv4Loopback, socket.LocalEndpoint()->port};
    const std::vector<std::string> datagrams = StreamDatagrams(0x1F, 5);
    uint64_t nSent = 0;
    uint64_t nArrived = 0;
    double dSeconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!SendStream(datagrams, to, bPaced)) {
            state.SkipWithError("a send failed");
            break;
        }
        nSent += datagrams.size();
        nArrived = received.WaitFor(nSent);
        dSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    bStop = true;
    loop.join();
    if (dSeconds > 0)
        SetRates(state, nSent, nArrived, dSeconds, datagrams.front().size());
    state.SetItemsProcessed(static_cast<int64_t>(nArrived));
}
BENCHMARK(BM_PlainRecvLoopOfTheSameStream)->ArgName("paced")->Arg(1)->Arg(0)->Iterations(1)->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

// --- The stages of the road, each alone on this thread ---

namespace {

constexpr int kChannels = 5;
constexpr uint32_t kMask = 0x1F;

// One acquisition record as the receiver makes it: five channels, ten rows.
std::unique_ptr<tagSLumoAcqDataEx> AcquisitionRecord(uint64_t ullStamp)
{
    auto pRecord = std::make_unique<tagSLumoAcqDataEx>();
    pRecord->m_ullTimeStamp = ullStamp;
    pRecord->m_sMarker.m_nKind = 0;
    pRecord->m_sMarker.m_nWord1 = kMask;
    const int32_t nBytes = kRows * kChannels * 4;
    auto pData = std::make_unique<uint8_t[]>(static_cast<size_t>(nBytes));
    for (int i = 0; i < kRows * kChannels; ++i) {
        const int32_t nSample = 1000 * (i % kChannels) + i / kChannels;
        std::memcpy(pData.get() + 4 * i, &nSample, 4);
    }
    pRecord->SetData(std::move(pData), nBytes);
    return pRecord;
}

// The status channel and the lock-in's outputs, each wired to a started counting consumer.
class CStreamModel {
public:
    CStreamModel()
    {
        CKzoItem* pStatus =
            m_model.Make(DescriptorBuilder(kItemDigitalExcitation).OutPin(kPinDigitalExcitationOutput).Build());
        DescriptorBuilder lockin(kItemLockin8101);
        for (const EKzoPinType ePin : kDataPins)
            lockin.OutPin(ePin);
        CKzoItem* pLockin = m_model.Make(lockin.Build());
        m_points.push_back({pStatus, pStatus->GetOutputPinFromType(kPinDigitalExcitationOutput)});
        for (const EKzoPinType ePin : kDataPins)
            m_points.emplace_back(pLockin, pLockin->GetOutputPinFromType(ePin));
        for (const CKzoConnectionPoint& point : m_points) {
            auto* pConsumer =
                m_model.Make<CConsumerItem>(DescriptorBuilder(kItemDisplay3D).InPin(kPinDisplay3DImageIn).Build());
            CKzoItem::ConnectItem(point.m_pItem, point.m_pPin, pConsumer, pConsumer->GetInputPinFromType(kPinDisplay3DImageIn));
            pConsumer->m_consumer.Start(true);
            m_consumers.push_back(pConsumer);
        }
    }
    ~CStreamModel()
    {
        for (CConsumerItem* pConsumer : m_consumers)
            pConsumer->m_consumer.Stop();
    }
    // Until every consumer handled n signals, or stopped getting more.
    uint64_t WaitForAll(uint64_t n)
    {
        uint64_t nAll = n;
        for (CConsumerItem* pConsumer : m_consumers)
            nAll = std::min(nAll, pConsumer->m_consumer.m_handled.WaitFor(n));
        return nAll;
    }

    CTestModel m_model;
    std::vector<CKzoConnectionPoint> m_points;
    std::vector<CConsumerItem*> m_consumers;
};

// Rows of one sample per channel into one block per channel, as the dispatcher does it.
void BM_StageDeinterleave(benchmark::State& state)
{
    const std::unique_ptr<tagSLumoAcqDataEx> pRecord = AcquisitionRecord(0);
    std::vector<int32_t> blocks;
    for (auto _ : state) {
        blocks.resize(static_cast<size_t>(kChannels) * kRows);
        const uint8_t* pSource = pRecord->m_pData.get();
        for (int j = 0; j < kRows; ++j) {
            for (int i = 0; i < kChannels; ++i) {
                int32_t nSample;
                std::memcpy(&nSample, pSource + (static_cast<size_t>(j) * kChannels + i) * 4, 4);
                blocks[static_cast<size_t>(i) * kRows + j] = nSample;
            }
        }
        benchmark::DoNotOptimize(blocks.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StageDeinterleave);

// The five signals of one datagram.
void BM_StageSignalCreation(benchmark::State& state)
{
    const std::vector<int32_t> block(kRows, 7);
    uint64_t ullStamp = 0;
    for (auto _ : state) {
        for (int i = 0; i < kChannels; ++i) {
            auto pSignal = std::make_shared<tagSSignal>(ullStamp, kRows, SIGNAL_DATA_INT32, block.data(), 1.0f,
                                                        L"V", L"Lock-in");
            benchmark::DoNotOptimize(pSignal.get());
        }
        ullStamp += kRows;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StageSignalCreation);

// The history manager's share of one datagram: its five signals offered for recording.
void BM_StageHistory(benchmark::State& state)
{
    KzoInterface::Destroy();
    CHistoryManager::GetInstance()->SetHistoryPath(platform::FromUtf8(bench::Folder().string()));
    {
        CStreamModel stream;
        const std::vector<int32_t> block(kRows, 7);
        std::vector<std::shared_ptr<tagSSignal>> signals;
        for (int i = 0; i < kChannels; ++i)
            signals.push_back(std::make_shared<tagSSignal>(0, kRows, SIGNAL_DATA_INT32, block.data(), 1.0f, L"V", L""));
        for (auto _ : state) {
            for (int i = 0; i < kChannels; ++i)
                benchmark::DoNotOptimize(CHistoryManager::GetInstance()->AddSignal(stream.m_points[i].m_pPin, signals[i], false));
        }
        state.SetItemsProcessed(state.iterations());
    }
    CHistoryManager::GetInstance()->ShutDown();
    KzoInterface::Destroy();
}
BENCHMARK(BM_StageHistory);

// The hand-over of one datagram's five signals to the consumer threads, each signal counted at
// once (a wake-up each) or 64 datagrams' worth at a time (a wake-up per consumer and batch).
void BM_StageHandOver(benchmark::State& state)
{
    const bool bBatched = state.range(0) != 0;
    constexpr int kPerBatch = static_cast<int>(CLumoDataDispatcher::kBatchPackets);
    CStreamModel stream;
    const std::vector<int32_t> block(kRows, 7);
    auto pSignal = std::make_shared<tagSSignal>(0, kRows, SIGNAL_DATA_INT32, block.data(), 1.0f, L"V", L"");
    uint64_t nGiven = 0;
    std::optional<CKzoSignalBatch> batch;
    for (auto _ : state) {
        if (bBatched && nGiven % kPerBatch == 0)
            batch.emplace();
        for (CConsumerItem* pConsumer : stream.m_consumers)
            pConsumer->m_consumer.AddSignal(pSignal);
        ++nGiven;
        if (bBatched && nGiven % kPerBatch == 0)
            batch.reset();
    }
    batch.reset();
    state.counters["handled"] = benchmark::Counter(static_cast<double>(stream.WaitForAll(nGiven)));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StageHandOver)->ArgName("batched")->Arg(0)->Arg(1)->UseRealTime();

// The sample rate as the dispatcher reads it for each datagram: through the layer's facade.
void BM_StageRateRead(benchmark::State& state)
{
    ResetCommunicationLayerForTesting();
    ICommunicationLayer::GetInstancePtr()->SetHWPortSettings(SLumoHardwarePortSettings{});
    ICommunicationLayer::GetInstancePtr()->GetLumoHWInterface()->SetSampleFrequency(kSampleFrequency);
    for (auto _ : state)
        benchmark::DoNotOptimize(YodCommLayer().GetHWFrequency());
    state.SetItemsProcessed(state.iterations());
    ResetCommunicationLayerForTesting();
}
BENCHMARK(BM_StageRateRead);

// The dispatch alone: the receiver's records posted to the acquisition control as fast as this
// thread makes them, delivered to the five consumers and the history.
void BM_StageDispatch(benchmark::State& state)
{
    ResetCommunicationLayerForTesting();
    KzoInterface::Destroy();
    FakeUINotify ui;
    KzoInterface::GetInstance()->RegisterUINotifier(&ui);
    CHistoryManager::GetInstance()->SetHistoryPath(platform::FromUtf8(bench::Folder().string()));
    ICommunicationLayer::GetInstancePtr()->SetHWPortSettings(SLumoHardwarePortSettings{});
    ICommunicationLayer::GetInstancePtr()->GetLumoHWInterface()->SetSampleFrequency(kSampleFrequency);
    uint64_t nPosted = 0;
    uint64_t nDelivered = 0;
    size_t nLargestBacklog = 0;
    {
        CStreamModel stream;
        CDispatcherPair pair;
        for (const CKzoConnectionPoint& point : stream.m_points)
            pair.AddChannel(point);
        pair.SortChannels();
        CAcqControl control;
        control.SetDispatcherPair(&pair);
        control.Start();
        for (auto _ : state) {
            for (int n = 0; n < CLumoDataDispatcher::kLimit / 2; ++n)
                control.PostAcqData(AcquisitionRecord((nPosted + static_cast<uint64_t>(n)) * kRows));
            nPosted += CLumoDataDispatcher::kLimit / 2;
            nDelivered = stream.WaitForAll(nPosted);
        }
        nLargestBacklog = pair.GetDataDispatcher()->GetLargestBacklog();
        control.Stop();
        control.SetDispatcherPair(nullptr);
    }
    CHistoryManager::GetInstance()->ShutDown();
    FlushNotifier();
    KzoInterface::GetInstance()->RegisterUINotifier(nullptr);
    KzoInterface::Destroy();
    ResetCommunicationLayerForTesting();
    state.counters["lost"] = benchmark::Counter(static_cast<double>(nPosted - std::min(nPosted, nDelivered)));
    state.counters["largest_backlog"] = benchmark::Counter(static_cast<double>(nLargestBacklog));
    state.SetItemsProcessed(static_cast<int64_t>(nDelivered));
}
BENCHMARK(BM_StageDispatch)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
