/*
 * Supplies the base class with datagram sockets: one bound for receiving, one for sending to the
 * peer address. SendData reads the shared state under m_csSockets and sends outside it.
 */
#include "hix/link/UDPSocket.h"

#include <mutex>

// Threads end before m_receiveSocket and m_sendSocket are destroyed; the base destructor would be
// too late.
CUDPSocket::~CUDPSocket()
{
    StopThreads();
}

int CUDPSocket::SendData(SSocketData& data)
{
    platform::Ipv4Endpoint peer;
    {
        std::lock_guard lock(m_csSockets);
        if (!m_sendSocket.IsOpen() || m_bSendSocketRetired)
            return -1;
        // Copied under the lock, so the datagram goes to one whole address even if the peer is
        // changed meanwhile.
        peer = m_peerAddress;
    }
    const long sent = m_sendSocket.SendTo(data.Bytes(), peer);
    return sent < 0 ? -1 : static_cast<int>(sent);
}

int CUDPSocket::CreateSocket(ESocket which)
{
    platform::UdpSocket& socket = which == ESocket::Receive ? m_receiveSocket : m_sendSocket;
    if (socket.Open() != 0)
        return SocketResult::kNoSocket;
    // The send socket too: the Forth console receives on it.
    if (socket.SetReceiveBufferSize(kReceiveBufferBytes) != 0) {
        // A socket without its buffer size counts as not made, and is not left open.
        socket.Close();
        return SocketResult::kNoSocket;
    }
    return SocketResult::kDone;
}

int CUDPSocket::BindSocket(const platform::Ipv4Endpoint& local)
{
    return m_receiveSocket.Bind(local);
}

int CUDPSocket::SocketDescriptor(ESocket which) const
{
    return (which == ESocket::Receive ? m_receiveSocket : m_sendSocket).Descriptor();
}

std::optional<platform::Ipv4Endpoint> CUDPSocket::SocketEndpoint(ESocket which) const
{
    return (which == ESocket::Receive ? m_receiveSocket : m_sendSocket).LocalEndpoint();
}

long CUDPSocket::ReceivePacket(std::span<std::byte> buffer)
{
    // The null argument means the sender's address is not asked for.
    return m_receiveSocket.TryReceiveFrom(buffer, nullptr);
}

void CUDPSocket::CloseSocket(ESocket which)
{
    (which == ESocket::Receive ? m_receiveSocket : m_sendSocket).Close();
}
