#pragma once
// The controller's data streams as it sends them: acquisition and notification packets in its
// layout, every 32-bit word in network order, from the console's address to the PC's ports.

#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Net.h"

namespace sim {

class StreamSender {
public:
    static constexpr uint32_t kTicksPerSecond = 20000;
    static constexpr int kChannelCount = 64;

    // Time stamp, kind << 24, mask of channels 33 to 64, mask of channels 1 to 32, then the rows:
    // one signed sample per channel, channels in ascending number. `samples` holds whole rows.
    static std::string AcquisitionPacket(uint32_t nTimeStamp, uint32_t nKind, const std::vector<int>& channels,
                                         std::span<const int32_t> samples);
    // Time stamp, kind, word 1, word 2, then the payload words.
    static std::string NotificationPacket(uint32_t nTimeStamp, uint32_t nKind, uint32_t nWord1, uint32_t nWord2,
                                          std::span<const uint32_t> payload = {});

    // Binds the sending socket on the console's address (any port); 0 or errno.
    int Open(uint32_t nAddress);
    void Close();
    // One datagram as it stands; the bytes sent or -errno.
    long Send(std::string_view datagram, const platform::Ipv4Endpoint& to);

private:
    std::mutex m_mutex;   // the stream thread and the tests send through one socket
    platform::UdpSocket m_socket;
};

// The channel a source word stands for on the data stream, as the PC numbers its pins; 0 when
// the word names no channel.
int ChannelOfSourceWord(std::string_view word);

}  // namespace sim
