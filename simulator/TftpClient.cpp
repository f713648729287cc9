/*
 * Plays the client's side of a TFTP transfer over a fresh UDP socket for each call. Read and Write
 * send a request, then loop over Next, which filters datagrams by sender and records them in the
 * result. The first answer sets the peer to which all later packets go. Transfers run in lockstep,
 * one block and one ACK at a time, and the faults are compared with the current block number at
 * the point where each one acts. Set faults and timeout before the call, as both are read while it
 * runs.
 */
#include "simulator/TftpClient.h"

#include <algorithm>

namespace sim {

namespace {

constexpr size_t kBlock = 512;
enum : uint16_t { kRrq = 1, kWrq = 2, kData = 3, kAck = 4, kError = 5 };

// Both numbers go high byte first: Header(kAck, 258) gives the bytes 0, 4, 1, 2.
std::string Header(uint16_t opcode, uint16_t number)
{
    return {static_cast<char>(opcode >> 8), static_cast<char>(opcode & 0xFF), static_cast<char>(number >> 8),
            static_cast<char>(number & 0xFF)};
}

// Reads a big-endian word; 0xFFFF stands for a datagram too short to hold it and equals none of
// the opcodes above.
uint16_t WordAt(const std::string& bytes, size_t offset)
{
    if (bytes.size() < offset + 2)
        return 0xFFFF;
    return static_cast<uint16_t>((static_cast<uint8_t>(bytes[offset]) << 8) | static_cast<uint8_t>(bytes[offset + 1]));
}

void TakeError(const std::string& bytes, TftpClient::Result& result)
{
    result.status = TftpClient::Result::Status::Error;
    result.errorCode = WordAt(bytes, 2);
    // The text ends at its first zero byte, or at the string's own terminator when the packet has
    // none.
    if (bytes.size() > 4)
        result.errorText = std::string(bytes.c_str() + 4);
}

}  // namespace

TftpClient::TftpClient(uint32_t localAddress) : m_localAddress(localAddress) {}

std::string TftpClient::Request(uint16_t opcode, std::string_view name, std::string_view mode)
{
    std::string packet{static_cast<char>(opcode >> 8), static_cast<char>(opcode & 0xFF)};
    packet.append(name);
    packet += '\0';
    packet.append(mode);
    packet += '\0';
    return packet;
}

// The next datagram from the server's address (from its transfer port once known).
std::optional<TftpClient::Answer> TftpClient::Next(platform::UdpSocket& socket, const platform::Ipv4Endpoint& server,
                                                   bool bAnyPort, Result& result)
{
    // The deadline is fixed once, so datagrams that are skipped below do not lengthen the wait.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::vector<std::byte> buffer(2048);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now()).count();
        // Time already used up would give a negative wait; it becomes 0, which still polls once.
        if (platform::Poll::WaitReadable(socket.Descriptor(), std::max<int64_t>(left, 0)) != 1)
            return std::nullopt;
        Answer answer;
        const long n = socket.TryReceiveFrom(buffer, &answer.from);
        if (n < 0)
            continue;
        // The port is compared only once the transfer port is known, since the first answer may
        // come from a port other than the one asked.
        if (answer.from.address != server.address || (!bAnyPort && answer.from.port != server.port))
            continue;
        answer.bytes.assign(reinterpret_cast<const char*>(buffer.data()), std::min<size_t>(size_t(n), buffer.size()));
        // Recorded before the opcode is looked at, so repeats and errors are in the list too.
        result.received.push_back(answer.bytes);
        return answer;
    }
}

TftpClient::Result TftpClient::Read(const platform::Ipv4Endpoint& server, std::string_view name, std::string_view mode)
{
    // The status starts as Timeout, so each return below that sets nothing, a failed socket
    // included, reports a time-out.
    Result result;
    platform::UdpSocket socket;
    if (socket.Open() != 0 || socket.Bind({m_localAddress, 0}) != 0)
        return result;
    if (socket.SendTo(Request(kRrq, name, mode), server) < 0)
        return result;

    platform::Ipv4Endpoint peer = server;
    bool bPeerKnown = false;
    uint16_t stored = 0;      // blocks whose data are in result.data
    bool bDropped = false;
    for (;;) {
        const std::optional<Answer> answer = Next(socket, peer, !bPeerKnown, result);
        if (!answer)
            return result;   // time-out
        if (!bPeerKnown) {
            peer = answer->from;   // the server's transfer port
            bPeerKnown = true;
        }
        const uint16_t opcode = WordAt(answer->bytes, 0);
        if (opcode == kError) {
            TakeError(answer->bytes, result);
            return result;
        }
        if (opcode != kData)
            continue;
        const uint16_t block = WordAt(answer->bytes, 2);
        const size_t size = answer->bytes.size() - 4;
        // Only the next block in order is stored. A repeat of the last stored one falls through to
        // be acknowledged again without its data being added twice; others are ignored.
        if (block == static_cast<uint16_t>(stored + 1)) {
            result.data.append(answer->bytes, 4, std::string::npos);
            stored = block;
        } else if (block != stored) {
            continue;
        }
        // Checked after storing, so result.data includes the block that goes unacknowledged.
        if (block == faults.stopAfter) {
            result.status = Result::Status::Stopped;
            return result;
        }
        // The server has to send the block again; that copy equals stored, and bDropped lets its
        // ACK go out.
        if (block == faults.dropOnce && !bDropped) {
            bDropped = true;
            continue;
        }
        const uint16_t acked = block == faults.wrongAck ? static_cast<uint16_t>(block - 1) : block;
        for (int i = 0; i < (block == faults.repeat ? 2 : 1); ++i)
            socket.SendTo(Header(kAck, acked), peer);
        // A block under 512 bytes ends the file, so a 1024-byte file ends with an empty third
        // block. With wrongAck on that block the read goes on, as the server has not been told
        // that it arrived.
        if (size < kBlock && acked == block) {
            result.status = Result::Status::Done;
            return result;
        }
    }
}

TftpClient::Result TftpClient::Write(const platform::Ipv4Endpoint& server, std::string_view name,
                                     std::string_view data, std::string_view mode)
{
    Result result;
    platform::UdpSocket socket;
    if (socket.Open() != 0 || socket.Bind({m_localAddress, 0}) != 0)
        return result;
    if (socket.SendTo(Request(kWrq, name, mode), server) < 0)
        return result;

    // The answer to the request is ACK 0 from the server's transfer port, or an ERROR.
    platform::Ipv4Endpoint peer = server;
    // Gives true for the wanted ACK, false for an ERROR already put in the result, and nothing on
    // a time-out. Other packets, such as a second ACK of an earlier block, are skipped, and each
    // skip starts a new time-out.
    auto awaitAck = [&](uint16_t block, bool bAnyPort) -> std::optional<bool> {
        for (;;) {
            const std::optional<Answer> answer = Next(socket, peer, bAnyPort, result);
            if (!answer)
                return std::nullopt;
            peer = answer->from;
            const uint16_t opcode = WordAt(answer->bytes, 0);
            if (opcode == kError) {
                TakeError(answer->bytes, result);
                return false;
            }
            if (opcode == kAck && WordAt(answer->bytes, 2) == block)
                return true;
        }
    };
    if (auto ok = awaitAck(0, true); !ok || !*ok)
        return result;

    // 1000 bytes make 2 blocks, the last of 488; 1024 bytes make 3, the last empty, which tells
    // the server that the file is over.
    const size_t blocks = data.size() / kBlock + 1;   // the last one is shorter, possibly empty
    for (size_t i = 0; i < blocks; ++i) {
        const auto block = static_cast<uint16_t>(i + 1);
        if (block == faults.errorInsteadOf) {
            // The length 6 takes in the zero byte that ends the error text.
            socket.SendTo(Header(kError, 0) + std::string("abort", 6), peer);
            result.status = Result::Status::Stopped;
            return result;
        }
        // The explicit length is needed because the datagram starts with a zero byte, which would
        // otherwise end the text at once.
        if (block == faults.strayBefore)
            socket.SendTo(std::string_view("\x00\x09stray", 7), peer);
        if (block == faults.dropOnce) {
            // Not sent: the server asks again with the previous ACK.
            if (auto ok = awaitAck(static_cast<uint16_t>(block - 1), false); !ok || !*ok)
                return result;
        }
        const std::string packet = Header(kData, block) + std::string(data.substr(i * kBlock, kBlock));
        for (int n = 0; n < (block == faults.repeat ? 2 : 1); ++n)
            socket.SendTo(packet, peer);
        // Returns with the DATA sent but its ACK unread.
        if (block == faults.stopAfter) {
            result.status = Result::Status::Stopped;
            return result;
        }
        if (auto ok = awaitAck(block, false); !ok || !*ok)
            return result;
    }
    result.status = Result::Status::Done;
    return result;
}

}  // namespace sim
