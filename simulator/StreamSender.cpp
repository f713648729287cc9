/*
 * Builds the stream's two datagram layouts as byte strings and sends finished datagrams through
 * one UDP socket. The packet builders are static and share no state, so a packet can be made and
 * checked without a socket. Open, Close and Send share the socket under m_mutex, so a send cannot
 * overlap a reopening; a send before a successful Open is refused. A separate lookup turns a pin's
 * source word into its channel number.
 */
#include "simulator/StreamSender.h"

#include <cctype>
#include <string>

#include <arpa/inet.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

namespace sim {

namespace {

void PutWord(std::string& packet, uint32_t word)
{
    const uint32_t network = htonl(word);
    char bytes[4];
    std::memcpy(bytes, &network, sizeof bytes);
    packet.append(bytes, sizeof bytes);
}

}  // namespace

std::string StreamSender::AcquisitionPacket(uint32_t nTimeStamp, uint32_t nKind, const std::vector<int>& channels,
                                            std::span<const int32_t> samples)
{
    uint32_t nHigh = 0;
    uint32_t nLow = 0;
    std::vector<int> sorted = channels;
    std::ranges::sort(sorted);
    for (const int channel : sorted) {
        // Channel 1 is bit 0 of nLow and channel 34 is bit 1 of nHigh; numbers outside 1 to 64 set
        // no bit.
        if (channel >= 1 && channel <= 32)
            nLow |= 1u << (channel - 1);
        else if (channel >= 33 && channel <= kChannelCount)
            nHigh |= 1u << (channel - 33);
    }
    std::string packet;
    PutWord(packet, nTimeStamp);
    // The shift leaves only the low eight bits of the kind: 2 becomes 0x02000000. A notification
    // carries its kind unshifted.
    PutWord(packet, nKind << 24);
    PutWord(packet, nHigh);
    PutWord(packet, nLow);
    for (const int32_t sample : samples)
        PutWord(packet, static_cast<uint32_t>(sample));
    return packet;
}

std::string StreamSender::NotificationPacket(uint32_t nTimeStamp, uint32_t nKind, uint32_t nWord1, uint32_t nWord2,
                                             std::span<const uint32_t> payload)
{
    std::string packet;
    for (const uint32_t word : {nTimeStamp, nKind, nWord1, nWord2})
        PutWord(packet, word);
    for (const uint32_t word : payload)
        PutWord(packet, word);
    return packet;
}

int StreamSender::Open(uint32_t nAddress)
{
    std::lock_guard lock(m_mutex);
    // Closing first lets Open be called again to move to another address.
    m_socket.Close();
    if (const int error = m_socket.Open(); error != 0)
        return error;
    return m_socket.Bind({nAddress, 0});
}

void StreamSender::Close()
{
    std::lock_guard lock(m_mutex);
    m_socket.Close();
}

long StreamSender::Send(std::string_view datagram, const platform::Ipv4Endpoint& to)
{
    std::lock_guard lock(m_mutex);
    if (!m_socket.IsOpen())
        return -EBADF;
    return m_socket.SendTo(datagram, to);
}

int ChannelOfSourceWord(std::string_view word)
{
    // The stream's channel numbers of the PC's connection points, by the pins' source words,
    // found without case as the controller finds words.
    static const std::map<std::string, int> channels = {
        {"s-src", 1},      {"i-src", 2},      {"q-src", 3},       {"a-src", 4},        {"p-src", 5},
        {"f-src", 6},      {"d-src", 7},      {"i1-src", 8},      {"q1-src", 9},       {"a1-src", 10},
        {"p1-src", 11},    {"i2-src", 12},    {"q2-src", 13},     {"a2-src", 14},      {"p2-src", 15},
        {"k-src", 16},     {"z-src", 17},     {"ad3-src", 18},    {"ad4-src", 19},     {"fdac1-src", 20},
        {"fdac2-src", 21}, {"d1-src", 22},    {"x_0-src", 33},    {"y_0-src", 34},     {"modi_0-src", 35},
        {"modq_0-src", 36}, {"ad5-src", 38},  {"adca1-src", 39},  {"adca2-src", 40},
    };
    std::string key(word);
    for (char& c : key)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto it = channels.find(key);
    // Zero can mean "not found" because the table's numbers start at 1.
    return it == channels.end() ? 0 : it->second;
}

}  // namespace sim
