#pragma once
// The Forth console: a UDP socket of its own to the controller's console port, on which the user
// interface types Forth text and sees what the controller prints, outside the command and reply
// exchanges of the hardware interface. It receives on its send socket and takes datagrams only
// from the controller's console.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "hix/link/UDPSocket.h"

class CForthInterface : public CUDPSocket {
public:
    static constexpr size_t kMaxLineBytes = 1023;       // the text of one line, before its CR
    static constexpr int64_t kRetryAfterErrorUs = 50'000;   // after a failed receive

    CForthInterface() = default;
    ~CForthInterface() override;

    // Process thread: posts each received datagram, in order, to the user interface as a Forth
    // reply (HIX_NOTIFY_FORTH_REPLY).
    void ProcessThreadProc() override;
    // Queues the datagram as it came, without any conversion of byte order.
    int OnReceive(std::unique_ptr<int32_t[]> data, unsigned length) override;
    // Receive thread: datagrams on the send socket from the controller's console; a reset by the
    // peer ends it and the console stays silent until it is made again.
    void ReceiveThreadProc() override;
    // Needs neither a local port nor a receive socket: 3 while the thread exists, else 0 once it
    // runs.
    int StartReceiving() override;

    // One line: the text in Windows-1252, cut to 1023 bytes, then one CR (no LF); nothing waits
    // for the reply. SendData's result.
    int SendForthLine(std::wstring_view text);

    // What the user interface shows of a datagram: its bytes up to the first zero byte, read as
    // Windows-1252.
    static std::wstring ReplyText(std::span<const std::byte> datagram);
};
