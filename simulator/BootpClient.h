#pragma once
// A board asking for its address: sends a 300-byte boot request and waits for the reply.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/Net.h"

namespace sim {

inline constexpr uint32_t kBootVendorMarker = 0x63825363;

class BootpClient {
public:
    struct Request {
        uint8_t op = 1;
        uint32_t xid = 0x12345678;
        std::array<uint8_t, 16> chaddr{0x00, 0x50, 0xC2, 0x12, 0x34, 0x56};
        uint32_t vendorMarker = kBootVendorMarker;
        uint32_t boardId = 0;
        size_t length = 300;   // other lengths for fault tests
    };

    static std::vector<uint8_t> Build(const Request& request);

    // Binds where the replies are awaited; requests are sent from there too. 0 or errno.
    int Open(const platform::Ipv4Endpoint& local);
    platform::Ipv4Endpoint LocalEndpoint() const;
    int Send(const Request& request, const platform::Ipv4Endpoint& server);
    int SendRaw(std::string_view bytes, const platform::Ipv4Endpoint& server);
    std::optional<std::vector<uint8_t>> WaitForReply(std::chrono::milliseconds timeout);

private:
    platform::UdpSocket m_socket;
};

}  // namespace sim
