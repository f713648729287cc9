/*
 * Answers one board's boot request from a background thread and then ends. arm_bootp checks its
 * arguments and has Arm start the thread on Run, which polls a UDP socket, lets Verdict judge what
 * arrives and sends the reply for the first request that passes. Run reports its progress through
 * m_state, which bootp_probe reads from the caller's side. disarm_bootp stops and joins the
 * thread, and is needed to return the state to kNotArmed even after the server has ended by
 * itself.
 */
#include "nubo/BootpServer.h"

#include <arpa/inet.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "nubo/BoardSlots.h"
#include "nubo/CBorder.h"
#include "nubo/Nubo.h"
#include "platform/Format.h"

namespace nubo {

namespace {

constexpr size_t kReceiveSize = 1500;
constexpr int64_t kBootpPassUs = 100'000;
constexpr size_t kOpOffset = 0;
constexpr size_t kYiaddrOffset = 16;
constexpr size_t kChaddrOffset = 28;
constexpr size_t kVendorOffset = 236;
constexpr size_t kBoardOffset = 240;

uint32_t BigEndianAt(const uint8_t* packet, size_t offset)
{
    uint32_t word = 0;
    std::memcpy(&word, packet + offset, 4);
    return ntohl(word);
}

}  // namespace

BootpServer& BootpServer::Instance()
{
    static BootpServer server;
    return server;
}

BootpServer::~BootpServer()
{
    Disarm();
}

int BootpServer::Arm(const Settings& settings)
{
    // True also for a server that has answered and ended, since its thread is still to be joined.
    if (m_thread.joinable())
        Disarm();
    try {
        // The settings are copied into the thread, as the caller's own may be gone while it still
        // runs.
        m_thread = std::jthread([this, settings](std::stop_token stop) { Run(stop, settings); });
    } catch (const std::system_error& e) {
        return e.code().value();
    }
    return 0;
}

int BootpServer::Disarm()
{
    if (!m_thread.joinable())
        return -1;
    // Read before the stop request, because Run then sets kEnded; kNotArmed waits for the join, or
    // the thread could overwrite it.
    const int state = m_state.Get();
    m_thread.request_stop();
    m_thread.join();
    m_thread = std::jthread();
    m_state.Set(kNotArmed);
    return state;
}

// Every test is made; the state of the last failing one is the result, kListening when all pass.
int BootpServer::Verdict(std::span<const uint8_t> bytes, const Settings& settings)
{
    if (bytes.empty())
        return kWrongLength;   // the server ignores empty datagrams; never one to answer
    const uint8_t* const packet = bytes.data();
    const auto length = static_cast<long>(bytes.size());
    // Later tests overwrite earlier ones: with no filters set, 200 bytes with first byte 2 fail on
    // length, then on the request byte, then on the marker that needs 240 bytes, and give
    // kWrongVendor.
    int result = kListening;
    if (length != static_cast<long>(kBootPacketSize))
        result = kWrongLength;
    const auto has = [&](size_t offset, size_t size) { return static_cast<size_t>(length) >= offset + size; };
    if (packet[kOpOffset] != 1)
        result = kNotARequest;
    if (settings.boardFilter != -1 &&
        (!has(kBoardOffset, 4) || BigEndianAt(packet, kBoardOffset) != static_cast<uint32_t>(settings.boardFilter)))
        result = kWrongBoard;
    if (!has(kVendorOffset, 4) || BigEndianAt(packet, kVendorOffset) != kBootVendorMarker)
        result = kWrongVendor;
    const std::array<uint32_t, 4> none{};
    if (settings.hardwareFilter != none) {
        // All 16 bytes are compared as they lie in memory. On a little-endian machine an address
        // starting 00 11 22 33 needs a first filter word of 0x33221100.
        std::array<uint32_t, 4> chaddr{};   // four words in memory order
        if (has(kChaddrOffset, 16))
            std::memcpy(chaddr.data(), packet + kChaddrOffset, 16);
        if (!has(kChaddrOffset, 16) || chaddr != settings.hardwareFilter)
            result = kWrongHardwareAddress;
    }
    return result;
}

void BootpServer::Run(std::stop_token stop, Settings settings)
{
    std::array<uint8_t, kReceiveSize> buffer{};
    // Each of these states is set before its step, so after a failed Open or Bind it still names
    // the step that failed.
    m_state.Set(kCreatingSocket);
    platform::UdpSocket socket;
    if (socket.Open() != 0)
        return;
    m_state.Set(kBinding);
    if (const int error = socket.Bind({platform::kIpv4Any, settings.port}); error != 0) {
        std::string text = platform::Format("BOOTP server: cannot bind port %d: %s", int(settings.port), std::strerror(error));
        if (error == EACCES || error == EPERM)
            text += " (ports below 1024 need root or CAP_NET_BIND_SERVICE)";
        PrintMessage(text + "\n");
        return;
    }
    m_state.Set(kListening);

    for (;;) {
        bool bAnswer = false;
        long length = 0;
        // The wait is cut to 100 ms so that a stop request is noticed even when nothing arrives.
        const int ready = platform::Poll::WaitReadable(socket.Descriptor(), kBootpPassUs);
        if (ready < 0) {
            m_state.Set(kWaitFailed);
        } else if (ready > 0) {
            length = socket.TryReceiveFrom(std::as_writable_bytes(std::span(buffer)), nullptr);
            if (length > static_cast<long>(buffer.size()))
                length = static_cast<long>(buffer.size());
            if (length >= 1) {
                const int verdict = Verdict(std::span(buffer.data(), static_cast<size_t>(length)), settings);
                if (verdict == kListening)
                    bAnswer = true;
                else
                    m_state.Set(verdict);
            }
        }
        // Tested before the reply goes out, so a stopped server does not answer a request it has
        // just accepted.
        if (stop.stop_requested()) {
            socket.Close();
            m_state.Set(kEnded);
            return;
        }
        if (bAnswer) {
            // The request itself becomes the reply: only the operation byte and the assigned
            // address change, so the client gets its own identification back. Verdict has made
            // sure of the full 300 bytes sent.
            buffer[kOpOffset] = 2;
            const uint32_t yiaddr = htonl(settings.address);
            std::memcpy(buffer.data() + kYiaddrOffset, &yiaddr, 4);
            socket.SetBroadcast(true);
            const long sent = socket.SendTo(std::as_bytes(std::span(buffer.data(), kBootPacketSize)), settings.replyTo);
            socket.Close();
            if (sent >= 0)
                m_state.Set(kEnded);
            return;
        }
    }
}

}  // namespace nubo

extern "C" {

int arm_bootp(int port, int board_filter, int hw0, int hw1, int hw2, int hw3, const char* address)
try {
    const std::optional<uint32_t> parsed = address ? platform::ParseIpv4(address) : std::nullopt;
    if (!parsed || port < 0 || port > 0xFFFF)
        return EINVAL;
    nubo::BootpServer& server = nubo::BootpServer::Instance();
    nubo::BootpServer::Settings settings;
    settings.port = static_cast<uint16_t>(port);
    settings.boardFilter = board_filter;
    settings.hardwareFilter = {static_cast<uint32_t>(hw0), static_cast<uint32_t>(hw1), static_cast<uint32_t>(hw2),
                               static_cast<uint32_t>(hw3)};
    settings.address = *parsed;
    // Taken when arming; a later set_bootp_reply_address counts for the next arm_bootp.
    settings.replyTo = server.ReplyTo();
    return server.Arm(settings);
} catch (...) {
    return nubo::CurrentErrorNumber();
}

int disarm_bootp(void)
try {
    return nubo::BootpServer::Instance().Disarm();
} catch (...) {
    return -1;
}

int bootp_probe(void)
{
    return nubo::BootpServer::Instance().State().Get();
}

int set_bootp_reply_address(const char* address, int port)
try {
    const std::optional<uint32_t> parsed = address ? platform::ParseIpv4(address) : std::nullopt;
    if (!parsed || port < 0 || port > 0xFFFF)
        return -1;
    nubo::BootpServer::Instance().SetReplyTo({*parsed, static_cast<uint16_t>(port)});
    return 0;
} catch (...) {
    return -1;
}

}  // extern "C"
