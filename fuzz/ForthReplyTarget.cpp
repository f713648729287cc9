// A board's replies to one Forth command, as Nubo collects and classifies them: the input is cut
// at each 0x01 byte into datagrams that the "board" has queued on the slot before the command is
// sent, so every read takes one of them or times out at once.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "nubo/BoardSlots.h"
#include "nubo/ForthChannel.h"
#include "nubo/Nubo.h"
#include "platform/Net.h"

namespace {

struct Link {
    platform::UdpSocket board;
    platform::Ipv4Endpoint slotEndpoint;
    int slot = -1;
};

// One slot opened to a board socket on loopback, set up once per process.
Link& TheLink()
{
    static Link link = [] {
        Link l;
        fuzz::Require(init_sharc_lib() == 0, "init_sharc_lib");
        fuzz::Require(l.board.Open() == 0 && l.board.Bind({platform::kIpv4Loopback, 0}) == 0, "board socket");
        const uint16_t port = l.board.LocalEndpoint().value().port;
        l.slot = open_sharc("127.0.0.1", port);
        fuzz::Require(l.slot >= 0, "open_sharc");
        fuzz::Require(byte_send_to_sharc(l.slot, 1, "x") == 0, "first send");   // gives the slot its port
        std::byte buffer[8];
        fuzz::Require(platform::Poll::WaitReadable(l.board.Descriptor(), 10'000'000) == 1, "first datagram");
        l.board.ReceiveFrom(buffer, &l.slotEndpoint);
        set_read_timeout(l.slot, 0, 0);
        return l;
    }();
    return link;
}

void Drain(Link& link)
{
    std::byte buffer[2048];
    while (link.board.TryReceiveFrom(buffer, nullptr) >= 0) {
    }
    char bytes[1001];
    int size = 1000;
    while (byte_read_from_sharc(link.slot, &size, bytes) >= 0)
        size = 1000;
}

void Queue(Link& link, std::string_view input)
{
    size_t start = 0;
    while (start <= input.size()) {
        size_t end = input.find('\x01', start);
        if (end == std::string_view::npos)
            end = input.size();
        const std::string_view datagram = input.substr(start, std::min<size_t>(end - start, 1000));
        link.board.SendTo(datagram, link.slotEndpoint);
        start = end + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    // The classification alone: the kept text is always a prefix of what was given.
    std::string reply(input);
    const int replyClass = nubo::classify_reply(reply);
    fuzz::Require(replyClass >= 1 && replyClass <= 4, "class 1 to 4");
    fuzz::Require(input.starts_with(reply), "cut, never changed");

    Link& link = TheLink();
    for (const int capacity : {1, 16, 2000}) {
        Drain(link);
        Queue(link, input);
        std::vector<char> buffer(static_cast<size_t>(capacity) + 1, '#');
        const int result = sforth_command(link.slot, "x", buffer.data(), capacity);
        fuzz::Require(result == -3 || (result >= 1 && result <= 4), "sforth_command result");
        fuzz::Require(std::memchr(buffer.data(), 0, static_cast<size_t>(capacity)) != nullptr, "reply terminated");
        fuzz::Require(buffer[static_cast<size_t>(capacity)] == '#', "reply inside its buffer");
    }
    Drain(link);
    Queue(link, input);
    const char* text = sforth_text(link.slot, "x");
    fuzz::Require(std::strlen(text) < 2000, "sforth_text reply inside its buffer");
    fuzz::Require(sforth_lasterr() >= 1 && sforth_lasterr() <= 5, "sforth_text class");
    return 0;
}
