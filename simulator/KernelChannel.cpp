/*
 * Answers the PC's word commands over UDP from one background thread that polls the kernel socket
 * and the reply socket. StartKernel and StartReply each bind a socket and restart the thread, so
 * it watches the sockets open by then. Run hands a readable socket to Handle, which drains it,
 * records each datagram and answers only those on the kernel port. The request list and the two
 * reply switches are shared with callers under m_mutex, and m_changed wakes WaitForRequests. Stop
 * joins the thread before it closes the sockets.
 */
#include "simulator/KernelChannel.h"

#include <arpa/inet.h>

#include <algorithm>

namespace sim {

namespace {

constexpr uint32_t kStartProgram = 19;
constexpr uint32_t kStopProgram = 20;

// The words share one datagram in network byte order: 19 goes out as the bytes 00 00 00 13.
void SendWords(platform::UdpSocket& socket, const std::vector<uint32_t>& words, const platform::Ipv4Endpoint& to)
{
    std::vector<uint32_t> wire(words.size());
    std::transform(words.begin(), words.end(), wire.begin(), [](uint32_t w) { return htonl(w); });
    socket.SendTo(std::as_bytes(std::span(wire)), to);
}

}  // namespace

KernelChannel::KernelChannel() = default;

// Stop has to run first: the thread's own destructor asks it to stop and joins it but does not
// wake the poll, which waits without a time limit.
KernelChannel::~KernelChannel()
{
    Stop();
}

int KernelChannel::StartKernel(const platform::Ipv4Endpoint& kernel)
{
    if (const int error = m_kernel.Open(); error != 0)
        return error;
    if (const int error = m_kernel.Bind(kernel); error != 0) {
        m_kernel.Close();
        return error;
    }
    // With port 0 the system picks the port, so the bound endpoint is read back for KernelPort.
    m_kernelEndpoint = m_kernel.LocalEndpoint().value_or(kernel);
    Restart();
    return 0;
}

int KernelChannel::StartReply(const platform::Ipv4Endpoint& reply)
{
    if (const int error = m_reply.Open(); error != 0)
        return error;
    if (const int error = m_reply.Bind(reply); error != 0) {
        m_reply.Close();
        return error;
    }
    m_replyEndpoint = m_reply.LocalEndpoint().value_or(reply);
    Restart();
    return 0;
}

// The thread watches whichever sockets are bound.
void KernelChannel::Restart()
{
    if (m_thread.joinable()) {
        m_thread.request_stop();
        // Wake follows the stop request, so the woken thread sees it; in the other order it could
        // go back to its endless wait and the join would hang.
        m_poll.Wake();
        m_thread.join();
    }
    m_poll.Remove(m_kernel.Descriptor());
    m_poll.Remove(m_reply.Descriptor());
    if (m_kernel.IsOpen())
        m_poll.Add(m_kernel.Descriptor());
    if (m_reply.IsOpen())
        m_poll.Add(m_reply.Descriptor());
    m_thread = std::jthread([this](std::stop_token stop) { Run(stop); });
}

void KernelChannel::Stop()
{
    if (m_thread.joinable()) {
        m_thread.request_stop();
        m_poll.Wake();
        m_thread.join();
    }
    m_poll.Remove(m_kernel.Descriptor());
    m_poll.Remove(m_reply.Descriptor());
    m_kernel.Close();
    m_reply.Close();
}

void KernelChannel::SetSilent(bool bSilent)
{
    std::lock_guard lock(m_mutex);
    m_bSilent = bSilent;
}

void KernelChannel::SetWrongStopReply(bool bWrong)
{
    std::lock_guard lock(m_mutex);
    m_bWrongStop = bWrong;
}

std::vector<KernelChannel::Request> KernelChannel::Requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

// The count covers all requests since construction, as nothing clears the list: after two, a wait
// for the next one passes 3.
bool KernelChannel::WaitForRequests(size_t count, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return m_requests.size() >= count; });
}

void KernelChannel::Run(std::stop_token stop)
{
    while (!stop.stop_requested()) {
        const platform::Poll::Result woke = m_poll.Wait(platform::Poll::kInfinite);
        if (stop.stop_requested() || woke.error != 0)
            break;
        for (const int fd : woke.ready) {
            if (fd == m_kernel.Descriptor())
                Handle(m_kernel, false);
            else if (fd == m_reply.Descriptor())
                Handle(m_reply, true);
        }
    }
}

void KernelChannel::Handle(platform::UdpSocket& socket, bool bReplyPort)
{
    std::vector<uint32_t> buffer(16384);
    for (;;) {
        Request request;
        request.bReplyPort = bReplyPort;
        const long length = socket.TryReceiveFrom(std::as_writable_bytes(std::span(buffer)), &request.source);
        if (length < 0)
            return;
        const size_t bytes = std::min(static_cast<size_t>(length), buffer.size() * 4);
        request.words.resize((bytes + 3) / 4);
        std::transform(buffer.begin(), buffer.begin() + static_cast<long>(request.words.size()),
                       request.words.begin(), [](uint32_t w) { return ntohl(w); });
        bool bSilent = false;
        bool bWrongStop = false;
        {
            std::lock_guard lock(m_mutex);
            // Recorded before the reply goes out, so a PC that has its answer finds the request in
            // Requests. The switches are copied here so that sending needs no lock.
            m_requests.push_back(request);
            bSilent = m_bSilent;
            bWrongStop = m_bWrongStop;
        }
        m_changed.notify_all();
        if (bReplyPort || bSilent || request.words.empty())
            continue;
        const uint32_t code = request.words.front();
        if (code == kStopProgram) {
            SendWords(socket, {bWrongStop ? kStopProgram + 1 : kStopProgram}, request.source);
        } else if (code == kStartProgram) {
            // Command 19 gets four datagrams: 'o', 'k', a line feed, then the 19 itself.
            for (const char c : kConsoleText)
                SendWords(socket, {static_cast<uint8_t>(c)}, request.source);
            SendWords(socket, {kStartProgram}, request.source);
        } else {
            SendWords(socket, {code}, request.source);   // one reply per write request
        }
    }
}

}  // namespace sim
