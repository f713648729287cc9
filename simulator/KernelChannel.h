#pragma once
// The board's kernel channel: 32-bit word commands on the kernel port, answered one reply per
// request, and the reply port that takes the PC's replies. Every word datagram is recorded.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/Net.h"

namespace sim {

class KernelChannel {
public:
    struct Request {
        std::vector<uint32_t> words;   // host order
        platform::Ipv4Endpoint source;
        bool bReplyPort = false;       // arrived on the reply port
    };

    // Printed by the board's program after command 19, one character per reply.
    static constexpr std::string_view kConsoleText = "ok\n";

    KernelChannel();
    ~KernelChannel();
    KernelChannel(const KernelChannel&) = delete;
    KernelChannel& operator=(const KernelChannel&) = delete;

    // Binds the kernel port (0: a free one) on the address; 0 or errno.
    int StartKernel(const platform::Ipv4Endpoint& kernel);
    // Binds the reply port (0: a free one) on the address; 0 or errno.
    int StartReply(const platform::Ipv4Endpoint& reply);
    void Stop();
    uint16_t KernelPort() const { return m_kernelEndpoint.port; }
    uint16_t ReplyPort() const { return m_replyEndpoint.port; }

    void SetSilent(bool bSilent);           // no reply to anything
    void SetWrongStopReply(bool bWrong);    // 20 is answered with 21

    std::vector<Request> Requests() const;
    bool WaitForRequests(size_t count, std::chrono::milliseconds timeout);

private:
    void Run(std::stop_token stop);
    void Handle(platform::UdpSocket& socket, bool bReplyPort);
    void Restart();

    platform::UdpSocket m_kernel;
    platform::UdpSocket m_reply;
    platform::Ipv4Endpoint m_kernelEndpoint;
    platform::Ipv4Endpoint m_replyEndpoint;
    platform::Poll m_poll;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Request> m_requests;
    bool m_bSilent = false;
    bool m_bWrongStop = false;

    std::jthread m_thread;   // stopped through m_poll and joined in Stop
};

}  // namespace sim
