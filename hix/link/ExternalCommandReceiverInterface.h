#pragma once
// The TCP server of one command-receiver item: it serves one outside program at a time and
// listens again when that one goes. Every block of bytes that arrives becomes one envelope of
// type 10 naming the item by its id, for the execution manager's PostExtAppMessage; replies go
// back on the same connection unchanged.
//
// Threads: the server thread (accepting, and dropping a client that went) for the server's whole
// life; while a client is served the receive, process and send threads of the link. The facade
// owns the server; its destructor stops them all.

#include <atomic>
#include <cstdint>
#include <span>
#include <thread>

#include "hix/link/CommunicationInterface.h"
#include "platform/Sync.h"

class CKzoItem;

class CExternalCommandReceiverInterface : public CCommunicationInterface {
public:
    static constexpr int kServerStopped = 42;
    static constexpr uint32_t kServerWaitMs = 10000;

    CExternalCommandReceiverInterface();
    ~CExternalCommandReceiverInterface() override;

    // The envelope of one received block: origin 2, type 10, the block's length, the item's id,
    // the bytes unchanged.
    static void MakeCommandEnvelope(tagSCommData& data, std::span<const uint8_t> block, uint32_t nItemID);

    // Binds the server to the item: false (logged) when it is bound already.
    bool SetItem(CKzoItem* pItem);
    CKzoItem* GetItem() const { return m_pExtCmdRecItem; }

    // Starts serving on `port` and waits until the server listens: 3 while a server thread
    // exists (left as it is), else the result of binding (4) or listening (13), 0.
    int StartServer(int port) override;
    void AcceptThreadProc() override;
    // true once the server listens for its next client within the time-out (ms).
    bool WaitForListening(uint32_t timeoutMs) { return m_listening.Wait(timeoutMs); }
    // The server thread's end: 42 once stopped, the error that ended it, 0 while it runs.
    int GetServerThreadResult() const { return m_nThreadResult; }
    // Ends the server thread and drops a served client.
    void StopServing();
    // The client went: the server thread drops it and listens again.
    void OnPeerGone() override;
    void FillCommData(tagSCommData* pData, const SSocketData& chunk) override;
    // Each read is one command block, neither joined nor split.
    bool TakeReceived(std::unique_ptr<int32_t[]> data, unsigned length) override;
    std::unique_ptr<SSocketData> ConvertReceived(std::unique_ptr<int32_t[]> data, unsigned length) override;
    std::unique_ptr<SSocketData> ConvertForSend(std::unique_ptr<int32_t[]> data, unsigned length) override;

private:
    // Binds, listens and takes one client; false when the thread must end (m_nThreadResult set).
    bool ServeOneClient(bool& bFirst);
    void ReportReady(int result, bool& bFirst);

    platform::Event m_stopServer{platform::Event::ResetMode::Auto};
    platform::Event m_acceptAgain{platform::Event::ResetMode::Auto};
    CKzoItem* m_pExtCmdRecItem = nullptr;   // not owned
    std::atomic<uint32_t> m_nItemID{0};
    std::atomic<bool> m_bStopServer{false};
    std::atomic<int> m_nThreadResult{0};
    std::atomic<int> m_nStartResult{0};
    platform::Event m_serverListening{platform::Event::ResetMode::Manual};   // the first listen or failure
    platform::Event m_listening{platform::Event::ResetMode::Manual};         // set while listening
    platform::Poll m_serverPoll;   // the server thread waits for a client here
    std::jthread m_serverThread;   // last of the members it uses
};
