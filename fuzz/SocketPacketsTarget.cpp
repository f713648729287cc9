// Datagrams as the communication layer's sockets take them: the input is cut at each 0x01 byte
// into packets, which go through the word conversion both ways (with and without swapping),
// through the receive queue, and through the Forth console's reading of controller output.

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "hix/link/ForthInterface.h"
#include "hix/link/UDPSocket.h"

namespace {

// A socket without sockets: only the conversion and the queue are used.
class CQueueOnly : public CUDPSocket {
public:
    ~CQueueOnly() override { StopThreads(); }
};

std::unique_ptr<int32_t[]> Buffer(std::string_view bytes)
{
    auto buffer = AllocateSocketBuffer(static_cast<unsigned>(bytes.size()));
    std::memcpy(buffer.get(), bytes.data(), bytes.size());
    return buffer;
}

void Check(CQueueOnly& socket, std::string_view packet, bool bSwap)
{
    const auto length = static_cast<unsigned>(packet.size());
    socket.m_bSwapOnReceive = bSwap;
    socket.m_bSwapOnSend = bSwap;
    std::unique_ptr<SSocketData> received = socket.ConvertReceived(Buffer(packet), length);
    fuzz::Require(received && received->nLength == length, "the length stays as received");
    // The bytes after the last whole word are kept as they came.
    const size_t tail = length % 4;
    fuzz::Require(std::memcmp(received->Bytes().data() + (length - tail), packet.data() + (length - tail), tail) == 0,
                  "trailing bytes unchanged");
    std::unique_ptr<SSocketData> sent = socket.ConvertForSend(std::move(received->pData), length);
    fuzz::Require(sent && sent->nLength == length && std::memcmp(sent->Bytes().data(), packet.data(), length) == 0,
                  "sending converts back to what arrived");

    fuzz::Require(socket.OnReceive(Buffer(packet), length) == 1, "queued");
    SSocketData out;
    fuzz::Require(socket.GetReceivedData(out) == SocketResult::kDone && out.nLength == length, "taken out whole");

    const std::wstring text =
        CForthInterface::ReplyText(std::as_bytes(std::span(packet.data(), packet.size())));
    fuzz::Require(text.size() == std::string_view(packet.data(), strnlen(packet.data(), packet.size())).size(),
                  "one character per byte up to the first zero");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    CQueueOnly socket;
    size_t start = 0;
    while (start <= input.size()) {
        size_t end = input.find('\x01', start);
        if (end == std::string_view::npos)
            end = input.size();
        const std::string_view packet = input.substr(start, end - start);
        Check(socket, packet, true);
        Check(socket, packet, false);
        start = end + 1;
    }
    return 0;
}
