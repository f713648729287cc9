#pragma once
// The datagram member of the socket family: the data-stream receivers and the Forth console
// derive from it.

#include <optional>
#include <span>

#include "hix/link/BaseSocket.h"
#include "platform/Net.h"

class CUDPSocket : public CBaseSocket {
public:
    static constexpr int kReceiveBufferBytes = 1 << 20;   // the system's buffer for bursts of data

    CUDPSocket() = default;
    ~CUDPSocket() override;

    // One datagram with the record's bytes to the peer address; bytes sent or -1.
    int SendData(SSocketData& data) override;
    // A datagram socket with a 1 MiB system receive buffer: 1 when either fails, 0.
    int CreateSocket(ESocket which) override;

protected:
    int BindSocket(const platform::Ipv4Endpoint& local) override;
    int SocketDescriptor(ESocket which) const override;
    std::optional<platform::Ipv4Endpoint> SocketEndpoint(ESocket which) const override;
    long ReceivePacket(std::span<std::byte> buffer) override;
    void CloseSocket(ESocket which) override;

    platform::UdpSocket m_receiveSocket;
    platform::UdpSocket m_sendSocket;
};
