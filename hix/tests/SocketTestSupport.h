#pragma once
// Shared by the socket tests: loopback peers, a socket that records what its process thread takes,
// and the run log and user interface the socket classes report to.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "hix/link/CommunicationLayer.h"
#include "hix/link/HixNotify.h"
#include "hix/link/TCPSocket.h"
#include "hix/link/UDPSocket.h"
#include "hix/tests/HixTestFolder.h"
#include "hix/tests/support/FakeNotify.h"
#include "platform/Net.h"
#include "platform/Sync.h"
#include "platform/testing/Loopback.h"

namespace socket_test {

inline constexpr auto kGenerous = std::chrono::seconds(10);
inline constexpr int64_t kGenerousUs = 10'000'000;
inline constexpr uint32_t kGenerousMs = 10'000;

using lumo_test::Loopback;

inline std::vector<std::byte> Bytes(std::initializer_list<int> values)
{
    std::vector<std::byte> bytes;
    for (int v : values)
        bytes.push_back(static_cast<std::byte>(v));
    return bytes;
}

inline std::vector<std::byte> Bytes(std::string_view text)
{
    const auto* begin = reinterpret_cast<const std::byte*>(text.data());
    return {begin, begin + text.size()};
}

// A buffer as the socket classes take it, holding `bytes`.
inline std::unique_ptr<int32_t[]> Buffer(const std::vector<std::byte>& bytes)
{
    auto buffer = AllocateSocketBuffer(static_cast<unsigned>(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), reinterpret_cast<std::byte*>(buffer.get()));
    return buffer;
}

// A UDP peer on 127.0.0.n, port chosen by the system.
inline platform::UdpSocket UdpPeer(int n)
{
    platform::UdpSocket socket;
    EXPECT_EQ(socket.Open(), 0);
    EXPECT_EQ(socket.Bind({Loopback(n), 0}), 0);
    return socket;
}

// The next datagram on the socket, or nothing within the generous wait.
inline std::vector<std::byte> ReceiveDatagram(platform::UdpSocket& socket, platform::Ipv4Endpoint* from = nullptr)
{
    if (platform::Poll::WaitReadable(socket.Descriptor(), kGenerousUs) != 1)
        return {};
    std::vector<std::byte> buffer(70000);
    const long n = socket.ReceiveFrom(buffer, from);
    buffer.resize(n < 0 ? 0 : static_cast<size_t>(n));
    return buffer;
}

// A fresh facade with the user interface's notifier registered, in a program folder of the test's
// own, where the run log goes.
class SocketFixture : public hix_test::HixTest {
protected:
    void SetUp() override
    {
        HixTest::SetUp();
        m_notify.emplace();
        m_pFacade = ICommunicationLayer::GetInstancePtr();
    }
    void TearDown() override
    {
        m_notify.reset();
        HixTest::TearDown();
    }

    // A new facade, as at the start of the test.
    void ResetFacade()
    {
        m_notify.reset();
        ResetCommunicationLayerForTesting();
        m_notify.emplace();
        m_pFacade = ICommunicationLayer::GetInstancePtr();
    }

    std::vector<std::wstring> Texts(unsigned int nCode) const { return m_notify->Texts(nCode); }
    // true once n texts of the code were delivered; false after the generous wait.
    bool WaitForTexts(unsigned int nCode, size_t n)
    {
        const auto deadline = std::chrono::steady_clock::now() + kGenerous;
        for (;;) {
            const size_t seen = m_notify->Count();   // before the texts: a delivery after it ends the wait
            if (Texts(nCode).size() >= n)
                return true;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !m_notify->WaitForCount(seen + 1, left))
                return Texts(nCode).size() >= n;
        }
    }
    // The run log's text so far.
    std::wstring RunLog() const
    {
        const std::string bytes = hix_test::ReadBytes(m_pFacade->GetLogFileName());
        return hix_test::FromUtf16Le(std::string_view(bytes).substr(std::min<size_t>(bytes.size(), 2)));
    }

    static constexpr unsigned int kLogCode = HIX_NOTIFY_SHOWLOG;
    static constexpr unsigned int kForthReplyCode = HIX_NOTIFY_FORTH_REPLY;

    std::optional<FakeNotify> m_notify;
    ICommunicationLayer* m_pFacade = nullptr;
};

// Collects what the process thread takes from the receive queue.
class PacketLog {
public:
    void Add(const SSocketData& data)
    {
        std::lock_guard lock(m_mutex);
        const auto bytes = data.Bytes();
        m_packets.emplace_back(bytes.begin(), bytes.end());
        m_changed.notify_all();
    }
    bool WaitFor(size_t count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kGenerous, [&] { return m_packets.size() >= count; });
    }
    std::vector<std::vector<std::byte>> Packets() const
    {
        std::lock_guard lock(m_mutex);
        return m_packets;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::vector<std::byte>> m_packets;
};

// A datagram socket whose process thread records every packet it takes, with the counts the
// tests compare.
class CRecordingUdpSocket : public CUDPSocket {
public:
    ~CRecordingUdpSocket() override { StopThreads(); }

    void ProcessThreadProc() override
    {
        for (;;) {
            SSocketData data;
            const int result = GetReceivedData(data);
            if (result == SocketResult::kReceiveStopped)
                break;
            if (result == SocketResult::kDone)
                m_log.Add(data);
        }
    }

    long ReceiveCount() { return m_receiveSemaphore.Count(); }
    long SendCount() { return m_sendSemaphore.Count(); }
    platform::CriticalSection& ReceiveQueueLock() { return m_csReceiveQueue; }

    PacketLog m_log;
};

}  // namespace socket_test
