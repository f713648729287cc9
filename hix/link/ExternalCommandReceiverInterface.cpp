/*
 * Runs a server thread that alternates between waiting for an event and taking one client.
 * StartServer starts it and blocks until the first bind and listen have been reported;
 * ServeOneClient then accepts a connection, closes the listener and makes the new socket the
 * link's send socket. OnPeerGone sends the thread round again to drop the old connection and
 * listen anew. m_csSockets is held while the listener is closed or the accepted socket is moved
 * in.
 */
#include "hix/link/ExternalCommandReceiverInterface.h"

#include <cerrno>
#include <climits>
#include <mutex>

#include "hix/link/CommunicationLayer.h"
#include "kzo/items/CommData.h"
#include "kzo/model/KzoItem.h"

CExternalCommandReceiverInterface::CExternalCommandReceiverInterface() = default;

CExternalCommandReceiverInterface::~CExternalCommandReceiverInterface()
{
    // The server thread goes first, so that no new client can be taken while the link threads are
    // being stopped.
    StopServing();
    StopThreads();
}

void CExternalCommandReceiverInterface::MakeCommandEnvelope(tagSCommData& data, std::span<const uint8_t> block,
                                                            uint32_t nItemID)
{
    data.FillExternalCommandDataStruct(block);
    data.m_nReceiverID = nItemID;
}

bool CExternalCommandReceiverInterface::SetItem(CKzoItem* pItem)
{
    // Binding the same item again passes and refreshes the id; another item, or null once one is
    // bound, is refused.
    if (m_pExtCmdRecItem != nullptr && m_pExtCmdRecItem != pItem) {
        ICommunicationLayer::LogMessage(L"%s", L"NULL == m_pExtCmdRecItem");
        return false;
    }
    m_pExtCmdRecItem = pItem;
    // Kept apart from the pointer, so FillCommData can stamp envelopes without touching the item.
    m_nItemID = pItem != nullptr ? static_cast<uint32_t>(pItem->GetId()) : 0u;
    return true;
}

int CExternalCommandReceiverInterface::StartServer(int port)
{
    // A running server is left alone: a request to listen again would drop its next client.
    if (m_serverThread.joinable())
        return SocketResult::kThreadRunning;
    // Everything is reset before the thread exists, so nothing it reports can be wiped afterwards.
    m_stopServer.Reset();
    m_acceptAgain.Set();   // the server thread begins by listening
    m_nLocalPort = port;
    m_bConnected = false;
    m_bStopServer = false;
    m_nThreadResult = 0;
    m_nStartResult = 0;
    m_serverListening.Reset();
    m_serverThread = std::jthread([this] { AcceptThreadProc(); });
    if (!m_serverListening.Wait(kServerWaitMs))
        return SocketResult::kNoSocket;
    return m_nStartResult;
}

void CExternalCommandReceiverInterface::AcceptThreadProc()
{
    bool bFirst = true;
    for (;;) {
        const int woke = platform::WaitAny({&m_stopServer, &m_acceptAgain}, platform::kInfinite);
        // Index 0 is m_stopServer. The flag is tested as well, so a stop wins even if the other
        // event woke the thread.
        if (woke == 0 || m_bStopServer) {
            m_nThreadResult = kServerStopped;
            break;
        }
        // The client that went is dropped before the next one is taken.
        if (m_bConnected) {
            DropConnection();
            m_bConnected = false;
        }
        if (!ServeOneClient(bFirst))
            break;
    }
    // Has an effect only when the thread was stopped before its first listen; StartServer then
    // gets 42 at once instead of waiting out its 10000 ms.
    ReportReady(m_nThreadResult, bFirst);
}

void CExternalCommandReceiverInterface::ReportReady(int result, bool& bFirst)
{
    if (!bFirst)
        return;
    bFirst = false;
    // The result is stored before the event is set, because StartServer reads it as soon as it
    // wakes.
    m_nStartResult = result;
    m_serverListening.Set();
}

bool CExternalCommandReceiverInterface::ServeOneClient(bool& bFirst)
{
    int result = Bind(m_nLocalPort);
    int listener = -1;
    if (result == SocketResult::kDone) {
        std::lock_guard lock(m_csSockets);
        if (m_receiveSocket.Listen(INT_MAX) != 0) {
            result = SocketResult::kListenFailed;
            CloseSocket(ESocket::Receive);
        } else {
            listener = m_receiveSocket.Descriptor();
        }
    }
    if (result == SocketResult::kDone)
        m_listening.Set();
    ReportReady(result, bFirst);
    if (result != SocketResult::kDone) {
        m_nThreadResult = result;
        return false;
    }

    m_serverPoll.Add(listener);
    auto closeListener = [&] {
        m_listening.Reset();
        // Taken out of the poll while still open: the number of a closed descriptor may be given
        // to another socket.
        m_serverPoll.Remove(listener);
        std::lock_guard lock(m_csSockets);
        CloseSocket(ESocket::Receive);
    };
    for (;;) {
        const platform::Poll::Result woke = m_serverPoll.Wait(platform::Poll::kInfinite);
        if (m_bStopServer) {
            closeListener();
            m_nThreadResult = kServerStopped;
            return false;
        }
        if (woke.error != 0) {
            closeListener();
            m_nThreadResult = SocketResult::kNoSocket;
            return false;
        }
        if (woke.ready.empty())
            continue;
        platform::TcpSocket connection;
        platform::Ipv4Endpoint peer;
        const int error = m_receiveSocket.Accept(connection, &peer);
        if (error == ECONNABORTED || error == EAGAIN)
            continue;   // the client gave up before it was taken
        if (error != 0) {
            closeListener();
            m_nThreadResult = SocketResult::kNoSocket;
            return false;
        }
        // No second client may connect while this one is served.
        closeListener();
        {
            std::lock_guard lock(m_csSockets);
            m_sendSocket = std::move(connection);
            m_peerAddress = peer;
            m_bSendSocketRetired = false;
        }
        OnConnected();
        return true;
    }
}

void CExternalCommandReceiverInterface::StopServing()
{
    // The flag is raised before either signal, so the woken thread finds it set. The thread may be
    // waiting in WaitAny or in m_serverPoll, hence one signal for each.
    m_bStopServer = true;
    m_stopServer.Set();
    m_serverPoll.Wake();
    if (m_serverThread.joinable())
        m_serverThread.join();
    m_serverThread = std::jthread();
    {
        std::lock_guard lock(m_csSockets);
        CloseSocket(ESocket::Receive);
    }
    if (m_bConnected) {
        DropConnection();
        m_bConnected = false;
    }
}

void CExternalCommandReceiverInterface::OnPeerGone()
{
    // The event resets itself, so several calls before the server thread waits again count as one.
    m_acceptAgain.Set();
}

void CExternalCommandReceiverInterface::FillCommData(tagSCommData* pData, const SSocketData& chunk)
{
    const std::span<const std::byte> bytes = chunk.Bytes();
    MakeCommandEnvelope(*pData, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), m_nItemID);
}

bool CExternalCommandReceiverInterface::TakeReceived(std::unique_ptr<int32_t[]> data, unsigned length)
{
    OnReceive(std::move(data), length);
    return true;
}

std::unique_ptr<SSocketData> CExternalCommandReceiverInterface::ConvertReceived(std::unique_ptr<int32_t[]> data,
                                                                                 unsigned length)
{
    // Ownership of the block moves into the record; no byte is copied or swapped.
    auto record = std::make_unique<SSocketData>();
    record->pData = std::move(data);
    record->nLength = length;
    return record;
}

std::unique_ptr<SSocketData> CExternalCommandReceiverInterface::ConvertForSend(std::unique_ptr<int32_t[]> data,
                                                                                unsigned length)
{
    return ConvertReceived(std::move(data), length);
}
