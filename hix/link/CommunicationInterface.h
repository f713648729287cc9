#pragma once
// The link to the older acquisition program: a TCP server that takes one connection and
// exchanges message envelopes with it. Whole frames are cut from the stream; each one goes to
// the execution manager's PostExtAppMessage, frames of type 6 and 9 are acknowledged at once.
// Words travel in the PC's own little-endian order.
//
// Threads: the accept thread calls OnConnected; the receive thread reads the connection; the
// process thread calls PostExtAppMessage; the send thread writes queued frames. The owner (the
// facade) starts and stops the link; its destructor stops every thread.

#include <atomic>
#include <cstdint>
#include <memory>

#include "hix/link/TCPSocket.h"

class IAcqControl;
struct tagSCommData;

class CCommunicationInterface : public CTCPSocket {
public:
    static constexpr int kDalvexPort = 42512;
    static constexpr uint32_t kOwnOrigin = 1;
    static constexpr uint32_t kAcknowledgeType = 4;
    static constexpr uint32_t kEmptyPayload = 2032;   // a frame without data is 2048 bytes

    CCommunicationInterface();
    ~CCommunicationInterface() override;

    void SetAcqControl(IAcqControl* pControl) { m_pAcqControl = pControl; }
    IAcqControl* GetAcqControl() const { return m_pAcqControl.load(); }

    void ProcessThreadProc() override;
    void ReceiveThreadProc() override;
    void OnConnected() override;
    // Receives on the connection: 3 while a receive thread exists, else starts it; 0.
    int StartReceiving() override;
    // Ends the receive thread; the connection closes with the sending side.
    int StopReceiving() override;
    // Refused (0) while no peer is connected, so nothing stale goes out to a later one.
    int QueueSend(std::unique_ptr<int32_t[]>& data, unsigned length) override;

    // Waits for a received frame: 6 when receiving stops, 7 when the queue is empty, 0 with the
    // envelope filled.
    virtual int GetReceivedCommData(tagSCommData* pData);
    virtual void FillCommData(tagSCommData* pData, const SSocketData& chunk);

    // Queues a frame of the link's own (origin 1, carried word 0); without data a payload of
    // 2032 zero bytes. The number of queued frames, 0 when refused.
    int QueueFrame(uint32_t nType, const unsigned char* pData, unsigned nLength);
    // Queues the envelope with its own header words; 0 when refused.
    int QueueCommData(const tagSCommData& data);
    int QueueAcknowledgement() { return QueueFrame(kAcknowledgeType, nullptr, 0); }

    // Stops listening and, when a peer was connected, every thread of the connection; the link
    // may start its server again afterwards.
    void Stop();
    bool IsConnected() const { return m_bConnected; }

protected:
    // Drops a served peer: sending, receiving and processing end and both queues are emptied.
    void DropConnection();
    // Reads the connection until the peer leaves or receiving stops; each read's bytes go to
    // TakeReceived. False from TakeReceived ends the loop.
    void ReadConnection();
    virtual bool TakeReceived(std::unique_ptr<int32_t[]> data, unsigned length);
    // Called when the reading loop ends by the peer's doing (closed, reset, or refused frames).
    virtual void OnPeerGone() {}

private:
    std::atomic<IAcqControl*> m_pAcqControl{nullptr};   // not owned
    std::atomic<bool> m_bLinkUp{false};   // a peer is served and the send thread runs
    class CFrameState;
    std::unique_ptr<CFrameState> m_pFrames;   // the stream's cut, on the receive thread
};
