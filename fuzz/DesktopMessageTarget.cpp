// Datagrams that arrive on a program's desktop-bus endpoint: decoded alone, where whatever decodes
// encodes back to the same bytes, and received by a live endpoint, which hands on exactly what the
// decoder accepts and drops everything else without reading past the datagram.

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/DesktopBus.h"
#include "platform/UniqueFd.h"

namespace {

// One endpoint for the whole run, in a runtime folder of the scratch folder.
struct Receiver {
    Receiver()
    {
        ::setenv("XDG_RUNTIME_DIR", fuzz::ScratchFolder().c_str(), 1);
        fuzz::Require(bus.Open("FuzzReceiver") == 0, "the endpoint opens");
        folder.Reset(::open(bus.Folder().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        sender.Reset(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        fuzz::Require(folder && sender, "the folder and a sender open");
        address.sun_family = AF_UNIX;
        const std::string path = "/proc/self/fd/" + std::to_string(folder.Get()) + "/" + bus.EndpointName();
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    }

    platform::DesktopBus bus;
    platform::UniqueFd folder;
    platform::UniqueFd sender;
    sockaddr_un address{};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    std::wstring why;
    const auto decoded = platform::DecodeDesktopMessage(bytes, why);
    fuzz::Require(decoded.has_value() == why.empty(), "a refused datagram says why, an accepted one does not");
    if (decoded) {
        std::vector<uint8_t> again;
        fuzz::Require(platform::EncodeDesktopMessage(decoded->kind, decoded->name, decoded->wParam, decoded->lParam,
                                                     decoded->data, again) == 0,
                      "an accepted message encodes");
        fuzz::Require(again == std::vector<uint8_t>(bytes.begin(), bytes.end()), "it encodes to the same bytes");
    }

    static Receiver receiver;
    if (::sendto(receiver.sender.Get(), data, size, 0, reinterpret_cast<const sockaddr*>(&receiver.address),
                 sizeof receiver.address) < 0) {
        fuzz::Require(errno == EMSGSIZE || errno == ENOBUFS, "the datagram can be sent");
        return 0;
    }
    const auto received = receiver.bus.Receive();
    fuzz::Require(received.has_value() == decoded.has_value(), "the endpoint takes what the decoder accepts");
    if (received) {
        fuzz::Require(received->name == decoded->name && received->data == decoded->data
                          && received->wParam == decoded->wParam && received->lParam == decoded->lParam,
                      "the endpoint hands on the decoded message");
        fuzz::Require(received->senderPid == ::getpid(), "the sender is this process");
    }
    fuzz::Require(!receiver.bus.Receive(), "one datagram gives at most one message");
    return 0;
}
