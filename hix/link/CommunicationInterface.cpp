/*
 * Carries message envelopes over one TCP connection at a time. OnConnected starts the sending,
 * processing and receiving threads; ReadConnection reads raw bytes, TakeReceived cuts them into
 * frames and queues them with OnReceive, and ProcessThreadProc turns them into tagSCommData
 * envelopes for the IAcqControl. Outgoing envelopes are flattened by QueueFlat and go through
 * QueueSend, which turns them away unless m_bLinkUp is set. DropConnection ends what OnConnected
 * started, clearing that flag first.
 */
#include "hix/link/CommunicationInterface.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "hix/link/AcqControl.h"
#include "hix/link/CommFrameReader.h"
#include "hix/link/CommunicationLayer.h"
#include "kzo/items/CommData.h"
#include "platform/Format.h"
#include "platform/Net.h"
#include "platform/Text.h"

namespace {

constexpr uint32_t kAcknowledgedTypes[] = {6, 9};
constexpr uint64_t kLargestFrame = 0x7FFFFFF0;

// The envelope flattened into whole words, as the send queue takes it.
int QueueFlat(CBaseSocket& socket, const tagSCommData& data)
{
    const uint64_t nSize = data.GetCommDataStructSize();
    if (nSize > kLargestFrame)
        return 0;   // no send could carry it
    auto buffer = AllocateSocketBuffer(static_cast<unsigned>(nSize));
    if (!data.ExtractCommDataStruct(std::span(reinterpret_cast<uint8_t*>(buffer.get()), static_cast<size_t>(nSize))))
        return 0;
    return socket.QueueSend(buffer, static_cast<unsigned>(nSize));
}

// Every peer that gets in is in the run log, shown or not.
void LogPeer(const std::wstring& strText)
{
    if (ICommunicationLayer::RegisteredNotify() != nullptr)
        ICommunicationLayer::LogMessage(L"%s", strText.c_str());
    else if (ICommunicationLayer* pLayer = ICommunicationLayer::GetExistingInstancePtr())
        pLayer->WriteToLog(0, strText.c_str());
}

}  // namespace

class CCommunicationInterface::CFrameState {
public:
    CCommFrameReader reader;
};

CCommunicationInterface::CCommunicationInterface() : m_pFrames(std::make_unique<CFrameState>())
{
    m_bSwapOnSend = false;
    m_bSwapOnReceive = false;
}

// The threads call this class's overrides and use its members, so they have to end here; by the
// time the base destructor runs, both are gone.
CCommunicationInterface::~CCommunicationInterface()
{
    StopServer();
    StopThreads();
}

void CCommunicationInterface::OnConnected()
{
    m_bConnected = true;
    // A new reader forgets half a frame or a refusal left from an earlier connection, which would
    // otherwise spoil this one's first frame.
    m_pFrames = std::make_unique<CFrameState>();
    const platform::Ipv4Endpoint peer = GetPeerAddress();
    LogPeer(platform::Format(L"Accepted %s:%d on port %d",
                             platform::FromWindows1252(platform::FormatIpv4(peer.address)).c_str(),
                             static_cast<int>(peer.port), GetLocalPort()));
    // The sending side first, so a reply to the first frame finds it.
    StartSending();
    // Set before processing starts, because an acknowledgement queued while the flag is false
    // would be refused.
    m_bLinkUp = true;
    StartProcessing();
    StartReceiving();
}

int CCommunicationInterface::StartReceiving()
{
    m_bStopReceiving = false;
    if (m_receiveThread.joinable()) {
        ICommunicationLayer::LogMessage(L"%s", L"NULL == m_hReceiveThread");
        return SocketResult::kThreadRunning;
    }
    // Reset before the thread exists: ReadConnection sets the event once its descriptor is in the
    // poll, and a reset after that would leave Wait hanging.
    m_receiveThreadStarted.Reset();
    m_receiveThread = std::jthread([this] { ReceiveThreadProc(); });
    m_receiveThreadStarted.Wait();
    return SocketResult::kDone;
}

int CCommunicationInterface::StopReceiving()
{
    m_bStopReceiving = true;
    m_receiveStopEvent.Set();
    m_receivePoll.Wake();
    // Joining means this must not run on the receive thread itself, for instance from OnPeerGone,
    // nor under m_csSockets, which that thread takes to read its descriptor.
    if (m_receiveThread.joinable())
        m_receiveThread.join();
    m_receiveThread = std::jthread();
    std::lock_guard lock(m_csSockets);
    if (m_bCloseSendWithReceive) {
        CloseSocket(ESocket::Send);
        m_bCloseSendWithReceive = false;
    }
    return SocketResult::kDone;
}

int CCommunicationInterface::QueueSend(std::unique_ptr<int32_t[]>& data, unsigned length)
{
    if (!m_bLinkUp)
        return 0;
    return CTCPSocket::QueueSend(data, length);
}

void CCommunicationInterface::ReceiveThreadProc()
{
    ReadConnection();
}

void CCommunicationInterface::ReadConnection()
{
    int descriptor = -1;
    {
        std::lock_guard lock(m_csSockets);
        descriptor = m_sendSocket.Descriptor();
    }
    m_receivePoll.Add(descriptor);
    // Set even when there is no descriptor, since StartReceiving waits for it; the loop is then
    // skipped and the peer counts as gone.
    m_receiveThreadStarted.Set();
    bool bPeerGone = descriptor < 0;
    while (!bPeerGone && !m_bStopReceiving) {
        const platform::Poll::Result woke = m_receivePoll.Wait(platform::Poll::kInfinite);
        if (m_bStopReceiving || woke.error != 0)
            break;
        if (woke.ready.empty())
            continue;
        auto buffer = AllocateSocketBuffer(static_cast<unsigned>(m_nReceiveBufferSize));
        const long length = m_sendSocket.TryReceive(
            std::span(reinterpret_cast<std::byte*>(buffer.get()), static_cast<size_t>(m_nReceiveBufferSize)));
        // A wake with nothing to read does not mean the peer left; a length of 0 or another
        // negative result does, and ends the loop below.
        if (length == -EAGAIN || length == -EWOULDBLOCK || length == -EINTR)
            continue;
        ++m_nPacketsReceived;
        if (length <= 0 || !TakeReceived(std::move(buffer), static_cast<unsigned>(length)))
            bPeerGone = true;
    }
    m_receivePoll.Remove(descriptor);
    if (bPeerGone && !m_bStopReceiving)
        OnPeerGone();
}

bool CCommunicationInterface::TakeReceived(std::unique_ptr<int32_t[]> data, unsigned length)
{
    CCommFrameReader& reader = m_pFrames->reader;
    reader.Append(std::span(reinterpret_cast<const std::byte*>(data.get()), length));
    std::vector<std::byte> frame;
    for (;;) {
        // One read may complete no frame, one or several, so Next is asked until it says More;
        // what is left waits in the reader for the next read.
        const CCommFrameReader::EResult result = reader.Next(frame);
        if (result == CCommFrameReader::EResult::More)
            return true;
        if (result == CCommFrameReader::EResult::TooLong) {
            ICommunicationLayer::LogMessage(L"Frame of %u payload bytes refused, link to the older program closed",
                                            reader.RefusedLength());
            std::lock_guard lock(m_csSockets);
            m_sendSocket.Shutdown();
            return false;
        }
        auto chunk = AllocateSocketBuffer(static_cast<unsigned>(frame.size()));
        std::memcpy(chunk.get(), frame.data(), frame.size());
        OnReceive(std::move(chunk), static_cast<unsigned>(frame.size()));
    }
}

int CCommunicationInterface::GetReceivedCommData(tagSCommData* pData)
{
    SSocketData chunk;
    const int result = GetReceivedData(chunk);
    if (result != SocketResult::kDone)
        return result;
    FillCommData(pData, chunk);
    return SocketResult::kDone;
}

void CCommunicationInterface::FillCommData(tagSCommData* pData, const SSocketData& chunk)
{
    const std::span<const std::byte> bytes = chunk.Bytes();
    pData->FillCommDataStruct(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

void CCommunicationInterface::ProcessThreadProc()
{
    for (;;) {
        auto pData = std::make_unique<tagSCommData>();
        const int result = GetReceivedCommData(pData.get());
        // The stop flag is looked at after the wait, so an envelope fetched while stopping is
        // dropped unacknowledged. An empty queue merely starts another wait.
        if (result == SocketResult::kReceiveStopped || m_bStopProcessing)
            break;
        if (result != SocketResult::kDone)
            continue;
        // Has to come before the post below, which moves the envelope away and leaves pData null.
        for (const uint32_t nType : kAcknowledgedTypes)
            if (pData->m_nMessageCode == nType)
                QueueAcknowledgement();
        if (IAcqControl* pControl = GetAcqControl())
            pControl->PostExtAppMessage(std::move(pData));
    }
}

int CCommunicationInterface::QueueFrame(uint32_t nType, const unsigned char* pData, unsigned nLength)
{
    const bool bData = pData != nullptr;
    // No data gives 2032 bytes, zero because make_unique clears the array, and 2048 with the
    // header; data with length 0 gives an empty payload.
    const uint32_t nPayload = bData ? nLength : kEmptyPayload;
    if (nPayload > kLargestFrame - CCommFrameReader::kHeaderSize)
        return 0;
    tagSCommData frame;
    auto payload = std::make_unique<uint8_t[]>(nPayload);
    if (bData && nLength > 0)
        std::memcpy(payload.get(), pData, nLength);
    frame.SetPayload(std::move(payload), nPayload);
    frame.m_nMessageClass = kOwnOrigin;
    frame.m_nMessageCode = nType;
    frame.m_nReceiverID = 0;
    return QueueFlat(*this, frame);
}

int CCommunicationInterface::QueueCommData(const tagSCommData& data)
{
    return QueueFlat(*this, data);
}

void CCommunicationInterface::DropConnection()
{
    // The flag goes first so that callers are refused while the send queue is emptied. The receive
    // queue is cleared last, after both the thread that fills it and the one that reads it were
    // stopped. StopReceiving joins, so OnPeerGone must not call this directly.
    m_bLinkUp = false;
    StopSending();
    ClearSendQueue();
    StopReceiving();
    StopProcessing();
    ClearReceiveQueue();
}

void CCommunicationInterface::Stop()
{
    // Listening ends first, so that no new peer reaches OnConnected while the current one is
    // dropped.
    StopServer();
    {
        std::lock_guard lock(m_csSockets);
        CloseSocket(ESocket::Receive);
    }
    if (m_bConnected)
        DropConnection();
}
