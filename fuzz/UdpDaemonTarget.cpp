// Datagrams of any length, empty ones among them, sent on loopback to the UDP data daemon's rows
// (one to three, of any buffer size, below the room a read needs too), and taken back by the
// callers' calls in any order: parts of any length, the whole buffer with and without swapping
// the words, calls for rows that are not armed and lengths that are negative.
// A row holds what arrived in order, each datagram cut to the room it found; a datagram that
// found too little room waits for the next pass that has it; nothing is lost or read twice, and
// no call takes more than the row holds.

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "nubo/Nubo.h"
#include "nubo/UdpDaemon.h"
#include "platform/Net.h"
#include "simulator/ControllerSim.h"

namespace {

constexpr std::size_t kReadRoom = 1024;   // a row is read only with this much room
constexpr int kMaxSize = 6000;
constexpr auto kArrival = std::chrono::seconds(5);

// What the daemon must hold for a row, and the datagram still queued for it: one at most, as the
// system drops a datagram that a small socket buffer cannot take behind another, even an empty
// one.
struct RowModel {
    int row = -1;
    uint16_t port = 0;
    std::size_t size = 0;
    std::string held;
    std::optional<std::string> queued;
};

nubo::UdpDaemon& Daemon()
{
    return nubo::UdpDaemon::Instance();
}

platform::UdpSocket& Sender()
{
    static platform::UdpSocket sender = [] {
        fuzz::Require(init_sharc_lib() == 0, "the library starts");
        platform::UdpSocket socket;
        fuzz::Require(socket.Open() == 0 && socket.Bind({platform::kIpv4Loopback, 0}) == 0, "a sender on loopback");
        return socket;
    }();
    return sender;
}

// What the next pass takes of a queued datagram, as the model of the row.
void TakeQueued(RowModel& model)
{
    if (!model.queued || model.size - model.held.size() < kReadRoom)
        return;
    const std::size_t room = model.size - model.held.size() - 1;
    model.held += model.queued->substr(0, room);
    model.queued.reset();
}

// Passes until the row holds what the model says; the daemon's own thread may have made them.
void Settle(const RowModel& model)
{
    for (int pass = 0; pass < 3; ++pass) {
        if (Daemon().WaitForCollected(model.row, model.held.size(), std::chrono::milliseconds(0)))
            return;
        Daemon().CollectForTesting();
    }
    fuzz::Require(Daemon().WaitForCollected(model.row, model.held.size(), kArrival), "a datagram sent arrives");
}

void Send(RowModel& model, const std::string& datagram)
{
    // See RowModel. An empty datagram adds nothing and cannot be seen taken: it is sent only when
    // the next pass takes it.
    if (model.queued || (datagram.empty() && model.size - model.held.size() < kReadRoom))
        return;
    const long sent = Sender().SendTo(datagram, {platform::kIpv4Loopback, model.port});
    fuzz::Require(sent == static_cast<long>(datagram.size()), "a datagram on loopback is sent whole");
    if (datagram.empty()) {
        Daemon().CollectForTesting();
        return;
    }
    model.queued = datagram;
    TakeQueued(model);
    Settle(model);
}

void TakePart(RowModel& model, int asked)
{
    std::vector<char> buffer(static_cast<std::size_t>(std::max(asked, 0)) + 1, '\x5A');
    int length = asked;
    get_udp_daemon_data(model.row, &length, buffer.data());
    if (asked < 0) {
        fuzz::Require(length == -1, "a negative length is refused");
        return;
    }
    const std::size_t expected = std::min(static_cast<std::size_t>(asked), model.held.size());
    fuzz::Require(length == static_cast<int>(expected), "a part is what was asked or what the row holds");
    fuzz::Require(std::string(buffer.data(), expected) == model.held.substr(0, expected), "a part is the oldest bytes");
    fuzz::Require(buffer[expected] == '\x5A', "nothing written past the part");
    model.held.erase(0, expected);
    TakeQueued(model);
    Settle(model);
}

void TakeBuffer(RowModel& model, bool bSwap)
{
    int count = 0;
    const int* words = get_udp_daemon_buf(model.row, &count, bSwap ? 1 : 0);
    fuzz::Require(words != nullptr && count == static_cast<int>(model.held.size()), "the buffer holds what arrived");
    std::string bytes(reinterpret_cast<const char*>(words), (model.held.size() + 3) / 4 * 4);
    if (bSwap) {
        for (std::size_t i = 0; i < bytes.size(); i += 4) {
            uint32_t word = 0;
            std::memcpy(&word, bytes.data() + i, 4);
            word = htonl(word);
            std::memcpy(bytes.data() + i, &word, 4);
        }
    }
    fuzz::Require(bytes.substr(0, model.held.size()) == model.held, "the buffer's bytes are the datagrams' in order");
    model.held.clear();
    TakeQueued(model);
    Settle(model);
}

std::string Datagram(fuzz::CInputReader& input, uint32_t number)
{
    const uint8_t shape = input.Byte();
    std::size_t length = static_cast<std::size_t>(input.Byte() | (input.Byte() << 8)) % 1600;
    if ((shape & 1) != 0) {   // the bytes themselves, short
        std::string bytes;
        for (length %= 64; bytes.size() < length;)
            bytes.push_back(static_cast<char>(input.Byte()));
        return bytes;
    }
    std::string bytes(length, '\0');
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<char>((number * 131 + i * 7) & 0xFF);
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    Sender();
    fuzz::Require(init_udp_daemon() == 0, "the daemon starts afresh");
    fuzz::CInputReader input(data, size);
    std::vector<RowModel> rows(1 + input.Byte() % 3);
    for (RowModel& model : rows) {
        model.size = 1 + static_cast<std::size_t>(input.Byte() | (input.Byte() << 8)) % kMaxSize;
        model.port = sim::PickFreeUdpPort(platform::kIpv4Any);
        model.row = arm_udp_daemon(model.port, static_cast<int>(model.size));
        if (model.row < 0)
            return 0;   // a port another program took meanwhile
        fuzz::Require(get_udp_daemon_buff_size(model.row) == static_cast<int>(model.size), "a row has its size");
    }

    for (uint32_t number = 0; !input.AtEnd(); ++number) {
        const uint8_t kind = input.Byte();
        RowModel& model = rows[(kind >> 3) % rows.size()];
        switch (kind & 7) {
        case 0:
        case 1:
        case 2:
            Send(model, Datagram(input, number));
            break;
        case 3:
        case 4:
            TakePart(model, static_cast<int16_t>(input.Byte() | (input.Byte() << 8)));
            break;
        case 5:
            TakeBuffer(model, (kind & 0x40) != 0);
            break;
        default: {
            int length = 8;
            char buffer[8];
            const int row = static_cast<int>(rows.size()) + (kind >> 6);
            get_udp_daemon_data(row, &length, buffer);
            fuzz::Require(length == -1, "a row not armed gives nothing");
            int count = 0;
            fuzz::Require(get_udp_daemon_buf(row, &count, 1) == nullptr && count == -1, "a row not armed has no buffer");
            break;
        }
        }
    }
    fuzz::Require(disarm_udp_daemon() == 0, "an armed daemon disarms");
    return 0;
}
