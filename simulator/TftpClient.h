#pragma once
// A board's TFTP side: reads and writes files on the PC's server from a chosen local address, in
// 512-byte blocks, with switches that make it misbehave for fault tests.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Net.h"

namespace sim {

class TftpClient {
public:
    // Block numbers; 0 switches a fault off.
    struct Faults {
        uint16_t dropOnce = 0;        // read: its first ACK is not sent; write: its first DATA is not sent
        uint16_t repeat = 0;          // its ACK (read) or DATA (write) is sent twice
        uint16_t wrongAck = 0;        // read: every ACK of it names the block before
        uint16_t stopAfter = 0;       // read: no ACK for it and nothing after; write: nothing after its DATA
        uint16_t strayBefore = 0;     // write: a datagram that is no TFTP packet goes first
        uint16_t errorInsteadOf = 0;  // write: an ERROR packet takes its place
    };

    struct Result {
        enum class Status { Done, Error, Timeout, Stopped };
        Status status = Status::Timeout;
        int errorCode = -1;                   // of an ERROR packet
        std::string errorText;
        std::string data;                     // read: the file's bytes
        std::vector<std::string> received;    // every datagram from the server, as it came
    };

    explicit TftpClient(uint32_t localAddress);

    Result Read(const platform::Ipv4Endpoint& server, std::string_view name, std::string_view mode = "octet");
    Result Write(const platform::Ipv4Endpoint& server, std::string_view name, std::string_view data,
                 std::string_view mode = "octet");

    static std::string Request(uint16_t opcode, std::string_view name, std::string_view mode);

    Faults faults;
    std::chrono::milliseconds timeout{3000};   // for each answer of the server

private:
    struct Answer {
        std::string bytes;
        platform::Ipv4Endpoint from;
    };
    std::optional<Answer> Next(platform::UdpSocket& socket, const platform::Ipv4Endpoint& server, bool bAnyPort,
                               Result& result);

    uint32_t m_localAddress;
};

}  // namespace sim
