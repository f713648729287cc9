/*
 * Moves packets between a socket and two bounded queues, with one thread per direction at the
 * socket and a process thread whose work a derived class supplies. A received packet goes from
 * ReceivePacket through OnReceive, which converts its words to host order, into the receive queue,
 * where GetReceivedData waits for it. A packet to send is converted in QueueSend and taken out by
 * the send thread, which hands it to SendData. Each queue pairs a lock with a semaphore that
 * counts its packets. Bind comes before StartReceiving and OpenSendSocket before StartSending;
 * stopping a side joins its thread before its socket is closed.
 */
#include "hix/link/BaseSocket.h"

#include <arpa/inet.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

#include "hix/link/CommunicationLayer.h"
#include "platform/Format.h"

namespace {

// A receive that cannot go on: the peer reset the connection, or the socket cannot receive at
// all (a listening socket).
bool IsResetError(long error)
{
    return error == ECONNRESET || error == ECONNREFUSED;
}

bool CannotReceive(long error)
{
    return error == ENOTCONN || error == EINVAL || error == EBADF;
}

// Copies the whole words, converted when asked, then the bytes after the last whole word as
// they are.
std::unique_ptr<SSocketData> ConvertWords(std::unique_ptr<int32_t[]> data, unsigned length, bool bSwap,
                                          uint32_t (*convert)(uint32_t))
{
    // With length 10 the new buffer has 3 words: the loop converts words 0 and 1, and the copy
    // after it moves bytes 8 and 9 unconverted. Null data with a length gives a zeroed record of
    // that length.
    auto record = std::make_unique<SSocketData>();
    record->nLength = length;
    record->pData = AllocateSocketBuffer(length);
    if (length == 0 || !data)
        return record;
    const unsigned words = length / 4;
    const auto* source = reinterpret_cast<const uint32_t*>(data.get());
    auto* target = reinterpret_cast<uint32_t*>(record->pData.get());
    for (unsigned i = 0; i < words; ++i)
        target[i] = bSwap ? convert(source[i]) : source[i];
    std::memcpy(target + words, source + words, length % 4);
    return record;
}

uint32_t FromNetwork(uint32_t word)
{
    return ntohl(word);
}

uint32_t ToNetwork(uint32_t word)
{
    return htonl(word);
}

void LogDropped(size_t count)
{
    if (count == 0)
        return;
    const std::wstring text = platform::Format(L"Dropped %d queued packets", static_cast<int>(count));
    ICommunicationLayer::GetInstancePtr()->WriteToLog(0, text.c_str());
}

}  // namespace

std::unique_ptr<int32_t[]> AllocateSocketBuffer(unsigned bytes)
{
    // Rounds up to whole words: 10 bytes give 13 / 4 = 3 words. The addition is done in size_t so
    // that a length near the unsigned maximum does not wrap to a tiny buffer where size_t is
    // wider.
    return std::make_unique<int32_t[]>((static_cast<size_t>(bytes) + 3) / 4);
}

CBaseSocket::CBaseSocket() = default;

// StopThreads cannot be left to this destructor: it reaches CloseSocket, which is pure virtual
// here, and the derived class that implements it is already destroyed.
CBaseSocket::~CBaseSocket()
{
    // The derived classes have stopped the threads (StopThreads); what is still queued goes now.
    ClearReceiveQueue();
    ClearSendQueue();
}

void CBaseSocket::StopThreads()
{
    // The receive side goes first. Once its thread is joined, RetireSendSocket closes the send
    // socket at once instead of leaving it to a StopReceiving that has already run. The joinable
    // checks make a second call harmless.
    if (m_receiveThread.joinable())
        StopReceiving();
    if (m_processThread.joinable())
        StopProcessing();
    if (m_sendThread.joinable())
        StopSending();
    ClearReceiveQueue();
    ClearSendQueue();
}

void CBaseSocket::SendThreadProc()
{
    m_sendThreadStarted.Set();
    for (;;) {
        // A fresh record each turn: when the queue turns out empty, pData stays null and the loop
        // simply waits again.
        SSocketData data;
        if (GetNextToSend(data) == SocketResult::kSendStopped)
            break;
        if (data.pData)
            SendData(data);   // a failed send is not repeated
    }
}

void CBaseSocket::ProcessThreadProc()
{
}

int CBaseSocket::QueueSend(std::unique_ptr<int32_t[]>& data, unsigned length)
{
    std::lock_guard lock(m_csSendQueue);
    // Checked before the move, so a refused buffer is still the caller's.
    if (m_bStopSending || m_sendQueue.size() >= static_cast<size_t>(kSendQueueMaximum))
        return 0;
    m_sendQueue.push_back(ConvertForSend(std::move(data), length));
    m_sendSemaphore.Release();   // never past the maximum: the queue holds at least the count
    return static_cast<int>(m_sendQueue.size());
}

int CBaseSocket::OpenSendSocket(int port, const char* address)
{
    std::lock_guard lock(m_csSockets);
    if (SocketDescriptor(ESocket::Send) >= 0)
        return SocketResult::kSendSocketOpen;
    // SetPeerAddress takes m_csSockets again while it is held here, so that lock must stay
    // re-entrant.
    if (!SetPeerAddress(port, address))
        return SocketResult::kNoSocket;
    if (const int result = CreateSocket(ESocket::Send); result != 0)
        return result;
    m_bSendSocketRetired = false;
    return SocketResult::kDone;
}

int CBaseSocket::OnReceive(std::unique_ptr<int32_t[]> data, unsigned length)
{
    // The conversion runs before the queue's lock is taken, so readers are not held up by it.
    return AppendReceived(ConvertReceived(std::move(data), length));
}

int CBaseSocket::AppendReceived(std::unique_ptr<SSocketData> record)
{
    std::unique_lock lock(m_csReceiveQueue, std::defer_lock);
    // A packet dropped in this mode is not added to m_nReceiveDropped; only a full queue counts
    // there.
    if (m_bDropWhenBusy) {
        // The flush holds the lock while it empties the queue: what arrives meanwhile is stale.
        if (!lock.try_lock())
            return 0;
    } else {
        lock.lock();
    }
    if (m_receiveQueue.size() >= static_cast<size_t>(kReceiveQueueMaximum)) {
        ++m_nReceiveDropped;
        return 0;
    }
    m_receiveQueue.push_back(std::move(record));
    // Released under the lock, so that ClearReceiveQueue never sees a packet whose count is still
    // to come.
    m_receiveSemaphore.Release();
    return static_cast<int>(m_receiveQueue.size());
}

int CBaseSocket::GetReceivedData(SSocketData& out)
{
    // Index 0 is the stop event. The event resets itself, so one set ends one wait: a caller must
    // leave its loop on this result rather than wait again.
    if (platform::WaitAny({&m_receiveStopEvent, &m_receiveSemaphore}, platform::kInfinite) == 0)
        return SocketResult::kReceiveStopped;
    std::lock_guard lock(m_csReceiveQueue);
    // Reached when ClearReceiveQueue emptied the queue after this thread had taken a count but
    // before it got the lock.
    if (m_receiveQueue.empty())
        return SocketResult::kReceiveQueueEmpty;
    out = std::move(*m_receiveQueue.front());
    m_receiveQueue.pop_front();
    return SocketResult::kDone;
}

void CBaseSocket::ReceiveThreadProc()
{
    int descriptor = -1;
    {
        // Read once and used until the end of the thread. That holds because StopReceiving joins
        // the thread before it closes the socket.
        std::lock_guard lock(m_csSockets);
        descriptor = SocketDescriptor(ESocket::Receive);
    }
    m_receivePoll.Add(descriptor);
    m_receiveThreadStarted.Set();
    bool bEnd = false;
    while (!bEnd && !m_bStopReceiving) {
        const platform::Poll::Result woke = m_receivePoll.Wait(platform::Poll::kInfinite);
        if (m_bStopReceiving || woke.error != 0)
            break;
        // Everything that is queued, one receive call per packet.
        while (!m_bStopReceiving) {
            // A new buffer for each call, as OnReceive takes ownership of the one before.
            auto buffer = AllocateSocketBuffer(static_cast<unsigned>(m_nReceiveBufferSize));
            const std::span<std::byte> bytes(reinterpret_cast<std::byte*>(buffer.get()),
                                             static_cast<size_t>(m_nReceiveBufferSize));
            const long length = ReceivePacket(bytes);
            // The socket is drained: back to the poll. This call is not counted as a packet.
            if (length == -EAGAIN || length == -EWOULDBLOCK)
                break;
            ++m_nPacketsReceived;
            if (length > m_nReceiveBufferSize)
                continue;   // larger than the buffer: lost, as the receive call fails for it
            if (length > 0) {
                OnReceive(std::move(buffer), static_cast<unsigned>(length));
                continue;
            }
            // Only these errors end the thread; a length of 0 or another error leads to the next
            // receive call.
            if (length < 0 && (IsResetError(-length) || CannotReceive(-length))) {
                bEnd = true;   // the socket itself is closed by StopReceiving
                break;
            }
        }
    }
    m_receivePoll.Remove(descriptor);
}

std::unique_ptr<SSocketData> CBaseSocket::ConvertReceived(std::unique_ptr<int32_t[]> data, unsigned length)
{
    // The copy also saves memory: a 60-byte packet is queued in 60 bytes and its 2048-byte receive
    // buffer is freed, which matters with up to 100000 packets waiting.
    return ConvertWords(std::move(data), length, m_bSwapOnReceive, FromNetwork);
}

std::unique_ptr<SSocketData> CBaseSocket::ConvertForSend(std::unique_ptr<int32_t[]> data, unsigned length)
{
    return ConvertWords(std::move(data), length, m_bSwapOnSend, ToNetwork);
}

int CBaseSocket::StartReceiving()
{
    m_bStopReceiving = false;
    if (m_nLocalPort == 0)
        return SocketResult::kNoLocalPort;
    {
        std::lock_guard lock(m_csSockets);
        if (SocketDescriptor(ESocket::Receive) < 0)
            return SocketResult::kNoSocket;
    }
    // A thread that ended by itself after a socket error is still joinable, so this returns 3
    // until StopReceiving has been called.
    if (m_receiveThread.joinable())
        return SocketResult::kThreadRunning;
    m_receiveThreadStarted.Reset();
    m_receiveThread = std::jthread([this] { ReceiveThreadProc(); });
    m_receiveThreadStarted.Wait();
    return SocketResult::kDone;
}

int CBaseSocket::StopReceiving()
{
    // The thread is woken, never left to a closed descriptor: Linux reuses the number at once.
    m_bStopReceiving = true;
    m_receiveStopEvent.Set();   // also ends a process thread waiting for packets
    // Comes after the stop flag is set, since the woken thread looks at the flag to decide whether
    // to end.
    m_receivePoll.Wake();
    if (m_receiveThread.joinable())
        m_receiveThread.join();
    m_receiveThread = std::jthread();
    {
        std::lock_guard lock(m_csSockets);
        CloseSocket(ESocket::Receive);
        // Set by RetireSendSocket when sending stopped while this receive thread still existed.
        if (m_bCloseSendWithReceive) {
            CloseSocket(ESocket::Send);
            m_bCloseSendWithReceive = false;
        }
    }
    ICommunicationLayer::ShowLog(L"Packet received: %d\n", m_nPacketsReceived.load());
    // Taken and zeroed in one step, so a second stop does not report the same packets again.
    if (const long dropped = m_nReceiveDropped.exchange(0); dropped > 0) {
        const std::wstring text =
            platform::Format(L"Receive queue full: dropped %d received packets", static_cast<int>(dropped));
        ICommunicationLayer::GetInstancePtr()->WriteToLog(0, text.c_str());
    }
    return SocketResult::kDone;
}

bool CBaseSocket::SetPeerAddress(int port, const char* address)
{
    uint32_t host = platform::kIpv4Loopback;
    if (address != nullptr) {
        const auto parsed = platform::ParseIpv4(address);
        if (!parsed)
            return false;
        host = *parsed;
    }
    std::lock_guard lock(m_csSockets);
    m_peerAddress = {host, static_cast<uint16_t>(port)};
    return true;
}

platform::Ipv4Endpoint CBaseSocket::GetPeerAddress() const
{
    std::lock_guard lock(m_csSockets);
    return m_peerAddress;
}

int CBaseSocket::Bind(int port)
{
    std::lock_guard lock(m_csSockets);
    if (SocketDescriptor(ESocket::Receive) >= 0)
        return SocketResult::kReceiveSocketOpen;
    m_nPacketsReceived = 0;
    m_nReceiveDropped = 0;
    m_nLocalPort = port;
    m_localAddress = {m_nBindAddress.load(), static_cast<uint16_t>(port)};
    if (const int result = CreateSocket(ESocket::Receive); result != 0)
        return result;
    if (BindSocket(m_localAddress) != 0) {
        // Without this a later Bind would be refused with 24.
        CloseSocket(ESocket::Receive);
        return SocketResult::kBindFailed;
    }
    if (port == 0) {
        // The system chose the port. Until it is read back m_nLocalPort is 0, and StartReceiving
        // would refuse with 2.
        if (const auto bound = SocketEndpoint(ESocket::Receive)) {
            m_nLocalPort = bound->port;
            m_localAddress.port = bound->port;
        }
    }
    return SocketResult::kDone;
}

int CBaseSocket::StartProcessing()
{
    if (m_processThread.joinable())
        return SocketResult::kThreadRunning;
    m_bStopProcessing = false;
    // A stop that found no waiting thread leaves the event set, and the new thread would end at
    // its first wait. The reset must therefore come before the thread is created.
    m_receiveStopEvent.Reset();
    m_processThread = std::jthread([this] { ProcessThreadProc(); });
    return SocketResult::kDone;
}

void CBaseSocket::StopProcessing()
{
    // Also when the receive side never ran: the stop event ends a process thread's wait.
    m_bStopProcessing = true;
    m_receiveStopEvent.Set();
    if (m_processThread.joinable())
        m_processThread.join();
    m_processThread = std::jthread();
}

int CBaseSocket::StartSending()
{
    {
        std::lock_guard lock(m_csSockets);
        if (SocketDescriptor(ESocket::Send) < 0)
            return SocketResult::kNoSocket;
    }
    if (m_sendThread.joinable())
        return SocketResult::kThreadRunning;
    // Clears a stop left over from an earlier run, as in StartProcessing.
    m_sendStopEvent.Reset();
    {
        std::lock_guard lock(m_csSendQueue);
        m_bStopSending = false;   // before the thread runs, so a QueueSend right after is taken
    }
    m_sendThreadStarted.Reset();
    m_sendThread = std::jthread([this] { SendThreadProc(); });
    m_sendThreadStarted.Wait();
    return SocketResult::kDone;
}

int CBaseSocket::GetNextToSend(SSocketData& out)
{
    if (platform::WaitAny({&m_sendStopEvent, &m_sendSemaphore}, platform::kInfinite) == 0)
        return SocketResult::kSendStopped;
    std::lock_guard lock(m_csSendQueue);
    // The same race as in GetReceivedData, here with ClearSendQueue.
    if (m_sendQueue.empty())
        return SocketResult::kSendQueueEmpty;
    out = std::move(*m_sendQueue.front());
    m_sendQueue.pop_front();
    return SocketResult::kDone;
}

void CBaseSocket::StopSending()
{
    {
        std::lock_guard lock(m_csSendQueue);
        // Set under the queue's lock, so no QueueSend can append once this block is left. Packets
        // already queued stay, and go out after the next StartSending unless ClearSendQueue frees
        // them.
        m_bStopSending = true;
    }
    m_sendStopEvent.Set();
    // Before the join, which would otherwise wait as long as a blocked send does.
    InterruptSending();
    if (m_sendThread.joinable())
        m_sendThread.join();
    m_sendThread = std::jthread();
    RetireSendSocket();
}

void CBaseSocket::RetireSendSocket()
{
    std::lock_guard lock(m_csSockets);
    m_bSendSocketRetired = true;
    // The receive thread may be polling this very descriptor; closing it now would let the system
    // give its number to another socket.
    if (m_receiveThread.joinable())
        m_bCloseSendWithReceive = true;
    else
        CloseSocket(ESocket::Send);
}

void CBaseSocket::ClearReceiveQueue()
{
    size_t count = 0;
    {
        std::lock_guard lock(m_csReceiveQueue);
        count = m_receiveQueue.size();
        m_receiveQueue.clear();
        // A reader may already hold one of the counts, so the last wait can find none; with a
        // time-out of 0 it returns at once.
        for (size_t i = 0; i < count; ++i)
            m_receiveSemaphore.Wait(0);   // queue and count stay in step
    }
    LogDropped(count);
}

void CBaseSocket::ClearSendQueue()
{
    size_t count = 0;
    {
        std::lock_guard lock(m_csSendQueue);
        count = m_sendQueue.size();
        m_sendQueue.clear();
        for (size_t i = 0; i < count; ++i)
            m_sendSemaphore.Wait(0);
    }
    // Logged after the lock is released, so writing the log does not block QueueSend.
    LogDropped(count);
}

size_t CBaseSocket::ReceiveQueueLength()
{
    std::lock_guard lock(m_csReceiveQueue);
    return m_receiveQueue.size();
}

size_t CBaseSocket::SendQueueLength()
{
    std::lock_guard lock(m_csSendQueue);
    return m_sendQueue.size();
}
