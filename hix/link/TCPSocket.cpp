/*
 * Carries one stream connection in m_sendSocket, made either by OpenSendSocket as a client or by
 * the accept thread as a server. StartServer clears the state and starts the thread,
 * WaitUntilListening waits for its start to succeed or fail, and StopServer ends it. m_csSockets
 * guards the change of sockets, while sends, connects and waits that may take long run outside it.
 */
#include "hix/link/TCPSocket.h"

#include <cerrno>
#include <mutex>

// The threads are ended here and not left to the base, because they use the sockets and the poll
// of this class, which are gone by the time the base destructor runs.
CTCPSocket::~CTCPSocket()
{
    StopServer();
    StopThreads();
}

int CTCPSocket::SendData(SSocketData& data)
{
    {
        std::lock_guard lock(m_csSockets);
        if (!m_sendSocket.IsOpen() || m_bSendSocketRetired)
            return -1;
    }
    // Outside the lock: a slow peer may hold a send for long, and StopSending must still be
    // able to shut the connection down under it.
    const long sent = m_sendSocket.Send(data.Bytes());
    return sent < 0 ? -1 : static_cast<int>(sent);
}

int CTCPSocket::OpenSendSocket(int port, const char* address)
{
    platform::Ipv4Endpoint peer;
    {
        std::lock_guard lock(m_csSockets);
        if (m_sendSocket.IsOpen())
            return SocketResult::kSendSocketOpen;
        if (!SetPeerAddress(port, address))
            return SocketResult::kNoSocket;
        if (const int result = CreateSocket(ESocket::Send); result != 0)
            return result;
        // Copied so that the connect below can run without the lock; it may take up to ten
        // seconds, and InterruptSending needs the lock meanwhile.
        peer = m_peerAddress;
    }
    if (m_sendSocket.Connect(peer, kConnectTimeoutMs) != 0) {
        std::lock_guard lock(m_csSockets);
        // Left open, the socket would make the next attempt return kSendSocketOpen.
        m_sendSocket.Close();
        return SocketResult::kConnectFailed;
    }
    m_bSendSocketRetired = false;
    return SocketResult::kDone;
}

int CTCPSocket::CreateSocket(ESocket which)
{
    platform::TcpSocket& socket = which == ESocket::Receive ? m_receiveSocket : m_sendSocket;
    return socket.Open() == 0 ? SocketResult::kDone : SocketResult::kNoSocket;
}

int CTCPSocket::StartServer(int port)
{
    m_nLocalPort = port;
    // A thread that has finished is still joinable, so a new start is refused until StopServer has
    // joined the old one.
    if (m_acceptThread.joinable())
        return SocketResult::kThreadRunning;
    m_bConnected = false;
    m_bStopAccepting = false;
    m_nServerResult = 0;
    // The flags and the event are reset before the thread exists, so its own results cannot be
    // wiped out and a waiter does not see the previous start.
    m_serverReady.Reset();
    m_acceptThread = std::jthread([this] { AcceptThreadProc(); });
    return SocketResult::kDone;
}

void CTCPSocket::AcceptThreadProc()
{
    int result = Bind(m_nLocalPort);
    int listener = -1;
    if (result == 0) {
        std::lock_guard lock(m_csSockets);
        // Backlog 0: the one connection the server serves, nothing queued behind it.
        if (m_receiveSocket.Listen(0) != 0)
            result = SocketResult::kListenFailed;
        listener = m_receiveSocket.Descriptor();
    }
    // Stored before the event is set, so whoever WaitUntilListening wakes reads the result of this
    // start.
    m_nServerResult = result;
    m_serverReady.Set();
    if (result != 0)
        return;

    m_acceptPoll.Add(listener);
    bool bAccepted = false;
    while (!bAccepted && !m_bStopAccepting) {
        const platform::Poll::Result woke = m_acceptPoll.Wait(platform::Poll::kInfinite);
        if (m_bStopAccepting || woke.error != 0)
            break;
        if (woke.ready.empty())
            continue;
        platform::TcpSocket connection;
        platform::Ipv4Endpoint peer;
        const int error = m_receiveSocket.Accept(connection, &peer);
        if (error == ECONNABORTED || error == EAGAIN)
            continue;   // the client gave up before it was taken
        if (error != 0) {
            m_nServerResult = SocketResult::kNoSocket;
            break;
        }
        std::lock_guard lock(m_csSockets);
        m_sendSocket = std::move(connection);
        m_peerAddress = peer;
        m_bSendSocketRetired = false;
        bAccepted = true;
    }
    // The lock was released with the loop body, so OnConnected runs without it and may use methods
    // that take m_csSockets.
    m_acceptPoll.Remove(listener);
    if (bAccepted)
        OnConnected();
}

void CTCPSocket::OnConnected()
{
}

bool CTCPSocket::WaitUntilListening(uint32_t timeoutMs)
{
    return m_serverReady.Wait(timeoutMs);
}

void CTCPSocket::StopServer()
{
    // The flag goes up before the wake: the other way round, the thread could wake, find it clear
    // and wait again. The join means this must not be called on the accept thread itself, as from
    // OnConnected.
    m_bStopAccepting = true;
    m_acceptPoll.Wake();
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    m_acceptThread = std::jthread();
}

int CTCPSocket::BindSocket(const platform::Ipv4Endpoint& local)
{
    return m_receiveSocket.Bind(local);
}

int CTCPSocket::SocketDescriptor(ESocket which) const
{
    return (which == ESocket::Receive ? m_receiveSocket : m_sendSocket).Descriptor();
}

std::optional<platform::Ipv4Endpoint> CTCPSocket::SocketEndpoint(ESocket which) const
{
    return (which == ESocket::Receive ? m_receiveSocket : m_sendSocket).LocalEndpoint();
}

long CTCPSocket::ReceivePacket(std::span<std::byte> buffer)
{
    // On the listening socket every receive fails, which ends the base's receive thread.
    return m_receiveSocket.TryReceive(buffer);
}

void CTCPSocket::CloseSocket(ESocket which)
{
    (which == ESocket::Receive ? m_receiveSocket : m_sendSocket).Close();
}

void CTCPSocket::InterruptSending()
{
    std::lock_guard lock(m_csSockets);
    // Shut down and not closed, so the descriptor stays valid for a thread still inside Send.
    if (m_sendSocket.IsOpen())
        m_sendSocket.Shutdown();
}
