// The acquisition receiver against a plain receive loop: the same controller-sized datagrams on
// loopback, counted as they arrive.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hix/link/AcqControl.h"
#include "hix/link/AcqDataReceiver.h"
#include "hix/link/LumoHWInterface.h"
#include "kzo/model/LumoAcqData.h"
#include "platform/Net.h"

namespace {

// Compares the packet rate of CAcqDataReceiver, with a hardware interface and an acquisition
// control attached, with that of a bare socket loop. SendBatch puts 500 generated packets on
// loopback, and the benchmark thread then waits until a CCounter, fed from the receiving side,
// reaches the total sent so far. Neither total is reset between batches, so a lost datagram leaves
// the counter short and ends the run. Waiting after each batch also limits what can be in flight.
constexpr int kPacketsPerBatch = 500;
constexpr int kChannels = 8;
constexpr int kRows = 10;   // the controller sends ten samples of each active channel a packet
constexpr auto kBatchTimeout = std::chrono::seconds(10);

// Counts what arrives and lets the sender wait for a whole batch.
class CCounter {
public:
    void Add()
    {
        std::lock_guard lock(m_mutex);
        ++m_nCount;
        m_cv.notify_all();
    }
    bool WaitFor(uint64_t n)
    {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, kBatchTimeout, [&] { return m_nCount >= n; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    uint64_t m_nCount = 0;
};

class CCountingAcqControl : public IAcqControl {
public:
    // The block is owned here and freed on return, so nothing piles up during a long run.
    void PostAcqData(std::unique_ptr<tagSLumoAcqDataEx> pData) override
    {
        benchmark::DoNotOptimize(pData->m_ullTimeStamp);
        m_counter.Add();
    }
    void PostExtAppMessage(std::unique_ptr<tagSCommData>) override {}
    void PostNotification(std::unique_ptr<tagSLumoAcqDataEx>) override {}
    CCounter m_counter;
};

std::string ControllerPacket(uint32_t nTimeStamp)
{
    // Four header words, the last with one bit per active channel (255 for eight), then 8 x 10
    // samples: 84 words, or 336 bytes, in the host's byte order.
    std::vector<uint32_t> words = {nTimeStamp, 0, 0, (1u << kChannels) - 1};
    for (int i = 0; i < kChannels * kRows; ++i)
        words.push_back(static_cast<uint32_t>(i * 1000));
    std::string packet(words.size() * 4, '\0');
    std::memcpy(packet.data(), words.data(), packet.size());
    return packet;
}

// nSent runs on across batches and is both the time stamp of the next packet and the target of the
// caller's wait; a packet that fails or goes out short is not counted.
bool SendBatch(platform::UdpSocket& sender, const platform::Ipv4Endpoint& to, uint64_t& nSent)
{
    for (int i = 0; i < kPacketsPerBatch; ++i) {
        const std::string packet = ControllerPacket(static_cast<uint32_t>(nSent));
        if (sender.SendTo(packet, to) != static_cast<long>(packet.size()))
            return false;
        ++nSent;
    }
    return true;
}

void BM_HixAcqDataReceiver(benchmark::State& state)
{
    CLumoHWInterface hw;
    CCountingAcqControl control;
    hw.SetAcqControl(&control);
    CAcqDataReceiver receiver;
    if (receiver.Bind(0) != 0) {
        state.SkipWithError("cannot bind the receiver");
        return;
    }
    receiver.SetHWInterface(&hw);
    receiver.StartProcessing();
    receiver.StartReceiving();
    platform::UdpSocket sender;
    sender.Open();
    const platform::Ipv4Endpoint to{platform::kIpv4Loopback, static_cast<uint16_t>(receiver.GetLocalPort())};
    uint64_t nSent = 0;
    for (auto _ : state) {
        if (!SendBatch(sender, to, nSent) || !control.m_counter.WaitFor(nSent)) {
            state.SkipWithError("datagrams lost");
            break;
        }
    }
    receiver.StopReceiving();
    receiver.StopProcessing();
    state.SetItemsProcessed(static_cast<int64_t>(nSent));
}
BENCHMARK(BM_HixAcqDataReceiver)->UseRealTime();

void BM_PlainUdpReceiveLoop(benchmark::State& state)
{
    platform::UdpSocket socket;
    // The 1 MiB request is meant to hold a whole batch, 500 x 336 = 168,000 payload bytes, should
    // it arrive before the loop reads any.
    if (socket.Open() != 0 || socket.SetReceiveBufferSize(1 << 20) != 0 || socket.Bind({platform::kIpv4Loopback, 0}) != 0) {
        state.SkipWithError("cannot bind the socket");
        return;
    }
    CCounter counter;
    std::atomic<bool> bStop{false};
    std::jthread loop([&] {
        std::vector<std::byte> buffer(2048);
        while (!bStop) {
            if (platform::Poll::WaitReadable(socket.Descriptor(), 100'000) != 1)
                continue;
            // One wake-up drains the datagrams that are waiting, so the poll is not paid for each
            // packet.
            while (socket.TryReceiveFrom(buffer, nullptr) > 0)
                counter.Add();
        }
    });
    platform::UdpSocket sender;
    sender.Open();
    const platform::Ipv4Endpoint to{platform::kIpv4Loopback, socket.LocalEndpoint()->port};
    uint64_t nSent = 0;
    for (auto _ : state) {
        if (!SendBatch(sender, to, nSent) || !counter.WaitFor(nSent)) {
            state.SkipWithError("datagrams lost");
            break;
        }
    }
    // Must come before join: the loop looks at this flag and not at the jthread's stop token, and
    // its bounded wait makes it look even when no packets arrive.
    bStop = true;
    loop.join();
    state.SetItemsProcessed(static_cast<int64_t>(nSent));
}
BENCHMARK(BM_PlainUdpReceiveLoop)->UseRealTime();

}  // namespace
