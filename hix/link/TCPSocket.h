#pragma once
// The stream member of the socket family: a server that takes one connection, or a client that
// connects; either way the connection is the send socket. The links to external programs derive
// from it and supply their own receive thread on the connection.

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <thread>

#include "hix/link/BaseSocket.h"
#include "platform/Net.h"
#include "platform/Sync.h"

class CTCPSocket : public CBaseSocket {
public:
    static constexpr int kConnectTimeoutMs = 10000;

    CTCPSocket() = default;
    ~CTCPSocket() override;   // ends a waiting accept first

    // The record's bytes on the connection; bytes sent, or -1 (also without a connection).
    int SendData(SSocketData& data) override;
    // Connects to `address` (null: the local host) and `port`: 25 when a connection exists, 1
    // when the address does not parse or no socket can be made, 32 when the connection fails, 0.
    int OpenSendSocket(int port, const char* address) override;
    int CreateSocket(ESocket which) override;   // a stream socket: 1 on failure, 0
    // Serves one connection on `port` (0: a free one, see GetLocalPort once listening): 3 while
    // an accept thread exists, else starts it; 0.
    virtual int StartServer(int port);
    // Accept thread: binds the local port, listens, takes one connection as the send socket,
    // calls OnConnected and ends. Its result is kept for GetServerResult.
    virtual void AcceptThreadProc();
    // Called on the accept thread once a peer is accepted; nothing here.
    virtual void OnConnected();

    // true once the server listens or its start failed (GetServerResult says which), false when
    // the time-out (ms) passes first.
    bool WaitUntilListening(uint32_t timeoutMs);
    // 0 while the server is fine; Bind's error, 13 when listening fails, 1 when accepting fails.
    int GetServerResult() const { return m_nServerResult; }

protected:
    int BindSocket(const platform::Ipv4Endpoint& local) override;
    int SocketDescriptor(ESocket which) const override;
    std::optional<platform::Ipv4Endpoint> SocketEndpoint(ESocket which) const override;
    long ReceivePacket(std::span<std::byte> buffer) override;
    void CloseSocket(ESocket which) override;
    void InterruptSending() override;

    // Ends and joins the accept thread, waking it when it waits.
    void StopServer();

    platform::TcpSocket m_receiveSocket;   // the server's listening socket
    platform::TcpSocket m_sendSocket;      // the connection
    std::atomic<bool> m_bConnected{false};   // cleared by StartServer, set by the derived class

private:
    platform::Poll m_acceptPoll;   // the accept thread waits here
    platform::Event m_serverReady{platform::Event::ResetMode::Manual};
    std::atomic<int> m_nServerResult{0};
    std::atomic<bool> m_bStopAccepting{false};
    std::jthread m_acceptThread;   // last of the members it uses
};
