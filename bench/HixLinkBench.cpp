// An external data link against a plain TCP send: the same 4 KiB blocks to a reading thread on
// loopback, each batch timed until the reader has every byte.

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hix/link/ExtAppInterface.h"
#include "platform/Net.h"

namespace {

// Measures the throughput of CExtAppInterfaceManager and of a directly connected socket, with
// CReader as the common receiving end. The benchmark thread sends a batch, then blocks in WaitFor
// until the reader's thread has counted enough bytes. The count is not reset between batches, so
// the target grows: 40,960,000 bytes after the first, 81,920,000 after the second. A batch that
// misses its deadline ends the run with an error.
constexpr int kBlocks = 10'000;
constexpr size_t kBlockBytes = 4096;
constexpr auto kBatchTimeout = std::chrono::seconds(60);

// Listens on a free loopback port, takes one connection and counts the bytes that arrive.
class CReader {
public:
    CReader()
    {
        m_listener.Open();
        m_listener.Bind({platform::kIpv4Loopback, 0});
        m_listener.Listen(1);
        // Port 0 lets the system choose, so the real number can be read only after Bind. It is
        // stored before the thread starts and not changed afterwards, so Port needs no lock.
        m_nPort = m_listener.LocalEndpoint().value_or(platform::Ipv4Endpoint{}).port;
        m_thread = std::jthread([this](std::stop_token stop) { Run(stop); });
    }
    ~CReader()
    {
        // Run does not look at the stop token while it waits in Accept, so the listener is shut
        // down as well; assigning an empty jthread then joins the old thread while the members it
        // uses still exist.
        m_thread.request_stop();
        m_listener.Shutdown();
        m_thread = std::jthread();
    }
    uint16_t Port() const { return m_nPort; }
    bool WaitFor(uint64_t nBytes)
    {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, kBatchTimeout, [&] { return m_nBytes >= nBytes; });
    }
    uint64_t Bytes()
    {
        std::lock_guard lock(m_mutex);
        return m_nBytes;
    }

private:
    void Run(const std::stop_token& stop)
    {
        platform::TcpSocket connection;
        if (m_listener.Accept(connection, nullptr) != 0)
            return;
        std::vector<std::byte> buffer(1 << 16);
        while (!stop.stop_requested()) {
            // The wait is bounded so that a silent connection still lets the loop look at the stop
            // token.
            if (platform::Poll::WaitReadable(connection.Descriptor(), 100'000) != 1)
                continue;
            const long n = connection.Receive(buffer);
            if (n <= 0)
                return;
            std::lock_guard lock(m_mutex);
            m_nBytes += static_cast<uint64_t>(n);
            m_cv.notify_all();
        }
    }

    platform::TcpSocket m_listener;
    uint16_t m_nPort = 0;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    uint64_t m_nBytes = 0;
    std::jthread m_thread;
};

void BM_ExtAppLinkSendsBlocks(benchmark::State& state)
{
    CReader reader;
    CExtAppInterfaceManager manager;
    const std::vector<unsigned char> block(kBlockBytes, 0x5A);
    uint64_t nExpected = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBlocks; ++i) {
            // A full queue drops the block: offer it again until the link takes it.
            while (manager.QueueToExtApp("127.0.0.1", reader.Port(), block.data(), static_cast<int>(block.size()),
                                         1) == 0)
                std::this_thread::yield();
        }
        nExpected += static_cast<uint64_t>(kBlocks) * kBlockBytes;
        if (!reader.WaitFor(nExpected)) {
            state.SkipWithError("the reader did not get every block");
            break;
        }
    }
    // Taken from the reader's count, so it holds bytes that arrived rather than bytes offered.
    state.SetBytesProcessed(static_cast<int64_t>(reader.Bytes()));
}
// Wall-clock time is used because part of the work runs on other threads, which the CPU time of
// the benchmark thread would not show.
BENCHMARK(BM_ExtAppLinkSendsBlocks)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainTcpSendOfTheBlocks(benchmark::State& state)
{
    CReader reader;
    platform::TcpSocket socket;
    socket.Open();
    // Connecting before the loop keeps the handshake out of the timing.
    if (socket.Connect({platform::kIpv4Loopback, reader.Port()}, 10'000) != 0) {
        state.SkipWithError("no connection");
        return;
    }
    const std::vector<std::byte> block(kBlockBytes, std::byte{0x5A});
    uint64_t nExpected = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBlocks; ++i)
            socket.Send(block);
        nExpected += static_cast<uint64_t>(kBlocks) * kBlockBytes;
        if (!reader.WaitFor(nExpected)) {
            state.SkipWithError("the reader did not get every block");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(reader.Bytes()));
}
BENCHMARK(BM_PlainTcpSendOfTheBlocks)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

