/*
 * Builds a boot request as plain bytes, sends it over one UDP socket and waits on that same socket
 * for a single reply. Open comes first, since sending and waiting both use the socket it binds.
 * Build touches no socket, so a test can alter its bytes and pass them to SendRaw, which Send also
 * uses.
 */
#include "simulator/BootpClient.h"

#include <algorithm>
#include <cerrno>

namespace sim {

namespace {

void PutBigEndian(std::vector<uint8_t>& packet, size_t offset, uint32_t value)
{
    // A field that does not fit whole is left out: at length 238 the marker at 236 would end at
    // 240, so its bytes stay zero.
    if (packet.size() < offset + 4)
        return;
    // Shifts of 24, 16, 8 and 0 put 0x12345678 down as 12 34 56 78.
    for (int i = 0; i < 4; ++i)
        packet[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

}  // namespace

std::vector<uint8_t> BootpClient::Build(const Request& request)
{
    std::vector<uint8_t> packet(request.length, 0);
    if (packet.empty())
        return packet;
    packet[0] = request.op;
    if (packet.size() > 2) {
        packet[1] = 1;   // Ethernet
        packet[2] = 6;   // hardware address length
    }
    PutBigEndian(packet, 4, request.xid);
    // The 16 address bytes fill offsets 28 to 43, hence 44.
    if (packet.size() >= 44)
        std::copy(request.chaddr.begin(), request.chaddr.end(), packet.begin() + 28);
    PutBigEndian(packet, 236, request.vendorMarker);
    PutBigEndian(packet, 240, request.boardId);
    return packet;
}

int BootpClient::Open(const platform::Ipv4Endpoint& local)
{
    if (const int error = m_socket.Open(); error != 0)
        return error;
    return m_socket.Bind(local);
}

platform::Ipv4Endpoint BootpClient::LocalEndpoint() const
{
    return m_socket.LocalEndpoint().value_or(platform::Ipv4Endpoint{});
}

int BootpClient::Send(const Request& request, const platform::Ipv4Endpoint& server)
{
    const std::vector<uint8_t> packet = Build(request);
    return SendRaw(std::string_view(reinterpret_cast<const char*>(packet.data()), packet.size()), server);
}

int BootpClient::SendRaw(std::string_view bytes, const platform::Ipv4Endpoint& server)
{
    const long sent = m_socket.SendTo(bytes, server);
    return sent < 0 ? static_cast<int>(-sent) : 0;
}

std::optional<std::vector<uint8_t>> BootpClient::WaitForReply(std::chrono::milliseconds timeout)
{
    const int64_t us = std::chrono::duration_cast<std::chrono::microseconds>(timeout).count();
    if (platform::Poll::WaitReadable(m_socket.Descriptor(), us) != 1)
        return std::nullopt;
    std::vector<uint8_t> reply(1500);
    const long n = m_socket.TryReceiveFrom(std::as_writable_bytes(std::span(reply)), nullptr);
    if (n < 0)
        return std::nullopt;
    // Can only shrink the buffer, whatever count was reported.
    reply.resize(std::min<size_t>(static_cast<size_t>(n), reply.size()));
    return reply;
}

}  // namespace sim
