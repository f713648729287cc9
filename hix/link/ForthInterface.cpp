/*
 * Exchanges console text with the controller over one UDP socket. SendForthLine turns a line into
 * bytes and passes them to SendData; in the other direction ReceiveThreadProc drains the socket,
 * filters the datagrams by sender and hands them to OnReceive, and ProcessThreadProc takes them
 * from that queue and notifies the user interface. The socket and the peer address must be set
 * before StartReceiving, since the receive thread copies the descriptor and the address once, at
 * its start.
 */
#include "hix/link/ForthInterface.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "hix/link/CommunicationLayer.h"
#include "platform/Text.h"

CForthInterface::~CForthInterface()
{
    // The threads run overrides of this class, so they must end before its part of the object is
    // gone.
    StopThreads();
}

void CForthInterface::ProcessThreadProc()
{
    for (;;) {
        SSocketData data;
        if (GetReceivedData(data) == SocketResult::kReceiveStopped)
            break;
        if (data.nLength > 0) {
            const std::wstring text = ReplyText(data.Bytes());
            ICommunicationLayer::GetInstancePtr()->NotifyForthReply(text.c_str());
        }
        if (m_bStopProcessing)
            break;
    }
}

int CForthInterface::OnReceive(std::unique_ptr<int32_t[]> data, unsigned length)
{
    auto record = std::make_unique<SSocketData>();
    record->pData = std::move(data);
    record->nLength = length;
    return AppendReceived(std::move(record));
}

void CForthInterface::ReceiveThreadProc()
{
    int descriptor = -1;
    platform::Ipv4Endpoint controller;
    {
        std::lock_guard lock(m_csSockets);
        descriptor = m_sendSocket.Descriptor();
        controller = m_peerAddress;
    }
    m_receivePoll.Add(descriptor);
    m_receiveThreadStarted.Set();
    int64_t waitUs = platform::Poll::kInfinite;
    bool bReset = false;
    while (!bReset && !m_bStopReceiving) {
        const platform::Poll::Result woke = m_receivePoll.Wait(waitUs);
        if (m_bStopReceiving)
            break;
        // The 50000 µs limit set after a failed receive holds for one wait; a wake without error
        // makes the next one endless again.
        waitUs = woke.error != 0 ? kRetryAfterErrorUs : platform::Poll::kInfinite;
        if (woke.ready.empty())
            continue;
        // One wake may stand for several datagrams, so the socket is read until it would block.
        while (!m_bStopReceiving) {
            // A new buffer for each read, because OnReceive takes ownership of the one it is
            // given.
            auto buffer = AllocateSocketBuffer(static_cast<unsigned>(m_nReceiveBufferSize));
            const std::span<std::byte> bytes(reinterpret_cast<std::byte*>(buffer.get()),
                                             static_cast<size_t>(m_nReceiveBufferSize));
            platform::Ipv4Endpoint sender;
            const long length = m_sendSocket.TryReceiveFrom(bytes, &sender);
            if (length == -EAGAIN || length == -EWOULDBLOCK)
                break;
            ++m_nPacketsReceived;
            if (length == -ECONNRESET || length == -ECONNREFUSED) {
                m_bSendSocketRetired = true;   // silent from now on; closed when the console stops
                bReset = true;
                break;
            }
            if (length < 0) {
                waitUs = kRetryAfterErrorUs;
                break;
            }
            // Too long for the buffer, or not from the controller's console: not controller output.
            if (length > m_nReceiveBufferSize || sender != controller)
                continue;
            if (length > 0)
                OnReceive(std::move(buffer), static_cast<unsigned>(length));
        }
    }
    m_receivePoll.Remove(descriptor);
}

int CForthInterface::StartReceiving()
{
    m_bStopReceiving = false;
    if (m_receiveThread.joinable())
        return SocketResult::kThreadRunning;
    m_receiveThreadStarted.Reset();
    m_receiveThread = std::jthread([this] { ReceiveThreadProc(); });
    // Returns once the thread has added the socket to its poll.
    m_receiveThreadStarted.Wait();
    return SocketResult::kDone;
}

int CForthInterface::SendForthLine(std::wstring_view text)
{
    std::string line = platform::ToWindows1252(text);
    // Windows-1252 has one byte per character, so the cut cannot split one: 2000 characters become
    // 1023 bytes, 1024 with the CR.
    if (line.size() > kMaxLineBytes)
        line.resize(kMaxLineBytes);
    line.push_back('\r');
    SSocketData data;
    data.nLength = static_cast<unsigned>(line.size());
    data.pData = AllocateSocketBuffer(data.nLength);
    std::memcpy(data.pData.get(), line.data(), line.size());
    return SendData(data);
}

std::wstring CForthInterface::ReplyText(std::span<const std::byte> datagram)
{
    const auto* begin = reinterpret_cast<const char*>(datagram.data());
    // The bytes 'o', 'k', 0, 'x' give "ok"; without a zero byte the whole datagram is text.
    const auto* end = std::find(begin, begin + datagram.size(), '\0');
    return platform::FromWindows1252(std::string_view(begin, static_cast<size_t>(end - begin)));
}
