#pragma once
// The library-wide state behind the C interface: the table of board slots and the variables that
// every call shares. Nothing here takes a lock; the caller serialises all calls.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/Net.h"

namespace nubo {

inline constexpr int kSlotCount = 16;
inline constexpr int kMaxDatagram = 1000;         // one board datagram, text or words
inline constexpr uint32_t kFreeAddress = 0xFFFFFFFF;
inline constexpr uint16_t kFreePort = 0xFFFF;

// A board's address as the socket layer stores it: port and address in network order.
struct SlotAddress {
    uint16_t sin_family = 0;
    uint16_t sin_port = kFreePort;
    uint32_t s_addr = kFreeAddress;
};

struct ReadTimeout {
    int32_t tv_sec = 0;
    int32_t tv_usec = 0;
};

struct BoardSlot {
    SlotAddress sad;
    platform::UdpSocket my_sock;
    ReadTimeout read_timeout;

    bool IsFree() const { return sad.s_addr == kFreeAddress; }   // only the address marks a free slot
    platform::Ipv4Endpoint Board() const;                        // sad in host order
};

struct LibraryState {
    std::array<BoardSlot, kSlotCount> DSP;
    int last_reply_class = 0;
    int last_net_error = 0;         // errno of the last refused send, receive or wait
    bool bInitialised = false;      // slots are unusable before init_sharc_lib
};

LibraryState& State();

// The slot with that number when it has a socket; nullptr for any other number.
BoardSlot* SlotWithSocket(int sharc_num);

// One message on standard output, written and flushed at once.
void PrintMessage(std::string_view text);

// Sends one datagram to the slot's board, repeating a refused send; 0 or -1.
int SendDatagram(BoardSlot& slot, std::span<const std::byte> data);

// Waits at most the slot's read time-out for a datagram from the slot's board (from anyone for
// an any-address slot) and stores what fits: the bytes stored, -3 on silence, -1 when the socket
// keeps refusing.
long ReadDatagram(BoardSlot& slot, std::span<std::byte> buffer);

}  // namespace nubo
