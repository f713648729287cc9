#pragma once
// The BOOTP server that gives a freshly switched-on board its address: it answers the first boot
// request that passes its tests, once, and ends.

#include <array>
#include <cstdint>
#include <span>
#include <thread>

#include "nubo/ServerState.h"
#include "platform/Net.h"

namespace nubo {

inline constexpr uint32_t kBootVendorMarker = 0x63825363;   // first word of a boot client's vendor area
inline constexpr size_t kBootPacketSize = 300;

class BootpServer {
public:
    // States read by bootp_probe.
    enum : int {
        kNotArmed = 0,
        kListening = 1,
        kWaitFailed = 2,
        kWrongLength = 3,
        kNotARequest = 4,
        kWrongBoard = 5,
        kWrongVendor = 6,
        kEnded = 7,
        kCreatingSocket = 8,
        kBinding = 9,
        kWrongHardwareAddress = 10,
    };

    struct Settings {
        uint16_t port = 67;
        int32_t boardFilter = -1;                  // -1: any board
        std::array<uint32_t, 4> hardwareFilter{};  // all 0: any hardware address
        uint32_t address = 0;                      // handed out, host order
        platform::Ipv4Endpoint replyTo{platform::kIpv4Broadcast, 68};
    };

    static BootpServer& Instance();
    ~BootpServer();

    int Arm(const Settings& settings);   // 0, or the error of starting the thread
    int Disarm();                        // -1 without a server, else the state it had
    ServerState& State() { return m_state; }

    // What a received datagram gets: kListening when it passes every test (and is answered),
    // else the state of the last test it failed.
    static int Verdict(std::span<const uint8_t> packet, const Settings& settings);

    void SetReplyTo(const platform::Ipv4Endpoint& to) { m_replyTo = to; }
    platform::Ipv4Endpoint ReplyTo() const { return m_replyTo; }

private:
    BootpServer() = default;
    void Run(std::stop_token stop, Settings settings);

    ServerState m_state;
    platform::Ipv4Endpoint m_replyTo{platform::kIpv4Broadcast, 68};
    std::jthread m_thread;
};

}  // namespace nubo
