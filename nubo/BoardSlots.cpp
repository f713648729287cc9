/*
 * Lets a C caller exchange UDP datagrams with up to sixteen boards, each addressed by the number
 * of its slot in one shared table. init_sharc_lib must succeed first; open_sharc then takes a free
 * slot and returns its number, which the send and read calls need until close_sharc frees it.
 * Those calls check their arguments, look the slot up with SlotWithSocket and hand the bytes to
 * SendDatagram or ReadDatagram, which do the retrying and waiting. The word calls add the change
 * between host and network byte order. Refusals by the socket leave their errno in the shared
 * state, where get_nubo_status reads it.
 */
#include "nubo/BoardSlots.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "nubo/CBorder.h"
#include "nubo/Nubo.h"
#include "platform/Format.h"

namespace nubo {

namespace {

constexpr int kAttempts = 3;                                   // for a send, receive or wait the socket refuses
constexpr auto kRetryPause = std::chrono::milliseconds(10);
constexpr ReadTimeout kOpenTimeout{25, 0};

int64_t TimeoutMicroseconds(const ReadTimeout& timeout)
{
    const int64_t us = int64_t{timeout.tv_sec} * 1'000'000 + timeout.tv_usec;
    return std::max<int64_t>(us, 0);
}

// Records a refusal; true while another attempt is due.
bool NoteRefusal(int error, int& failures)
{
    State().last_net_error = error;
    // The third refusal gives up without a pause, so one call sleeps twice at most, about 20 ms in
    // all. A later success does not clear last_net_error.
    if (++failures >= kAttempts)
        return false;
    std::this_thread::sleep_for(kRetryPause);
    return true;
}

}  // namespace

platform::Ipv4Endpoint BoardSlot::Board() const
{
    return {ntohl(sad.s_addr), ntohs(sad.sin_port)};
}

LibraryState& State()
{
    static LibraryState state;
    return state;
}

BoardSlot* SlotWithSocket(int sharc_num)
{
    if (sharc_num < 0 || sharc_num >= kSlotCount)
        return nullptr;
    BoardSlot& slot = State().DSP[static_cast<size_t>(sharc_num)];
    return slot.my_sock.IsOpen() ? &slot : nullptr;
}

void PrintMessage(std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

int SendDatagram(BoardSlot& slot, std::span<const std::byte> data)
{
    int failures = 0;
    for (;;) {
        const long sent = slot.my_sock.SendTo(data, slot.Board());
        if (sent >= 0)
            return 0;
        if (!NoteRefusal(static_cast<int>(-sent), failures))
            return -1;
    }
}

long ReadDatagram(BoardSlot& slot, std::span<std::byte> buffer)
{
    using Clock = std::chrono::steady_clock;
    // The deadline is fixed once, so retries, foreign datagrams and empty wake-ups use up the same
    // time-out instead of starting it again.
    const auto deadline = Clock::now() + std::chrono::microseconds(TimeoutMicroseconds(slot.read_timeout));
    const bool bAnySender = slot.sad.s_addr == htonl(platform::kIpv4Any);
    int failures = 0;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
        // Time already used up becomes a zero wait, so even a time-out of 0 still takes a datagram
        // that has arrived.
        const int ready = platform::Poll::WaitReadable(slot.my_sock.Descriptor(), std::max<int64_t>(left, 0));
        if (ready == 0)
            return -3;
        if (ready < 0) {
            if (!NoteRefusal(-ready, failures))
                return -1;
            continue;
        }
        platform::Ipv4Endpoint sender;
        const long length = slot.my_sock.TryReceiveFrom(buffer, &sender);
        // Readiness can be reported with nothing left to read; that is no refusal and costs no
        // attempt.
        if (length == -EAGAIN || length == -EWOULDBLOCK)
            continue;
        if (length < 0) {
            if (!NoteRefusal(static_cast<int>(-length), failures))
                return -1;
            continue;
        }
        // sender is in host order and sad in network order, hence the conversion. Only the address
        // is compared, so a board may answer from any port.
        if (!bAnySender && htonl(sender.address) != slot.sad.s_addr)
            continue;   // not from this slot's board
        return std::min<long>(length, static_cast<long>(buffer.size()));
    }
}

}  // namespace nubo

using nubo::BoardSlot;
using nubo::State;

extern "C" {

int init_sharc_lib(void)
try {
    nubo::LibraryState& state = State();
    for (BoardSlot& slot : state.DSP) {
        slot.my_sock.Close();
        slot.sad = {};
        slot.read_timeout = {};
    }
    state.last_net_error = 0;
    // There is no socket library to start here; what can fail is creating sockets at all.
    platform::UdpSocket probe;
    if (const int error = probe.Open(); error != 0) {
        state.last_net_error = error;
        state.bInitialised = false;
        return -1;
    }
    state.bInitialised = true;
    return 0;
} catch (...) {
    return -1;
}

int shutdown_sharc_lib(void)
{
    return 0;
}

// Returns the slot number, 0 to 15; -2 before initialisation or with no slot free, -3 for a bad
// address or port, -1 when the socket cannot be made.
int open_sharc(const char* address, int port)
try {
    nubo::LibraryState& state = State();
    if (!state.bInitialised)
        return -2;
    // An address that does not parse would otherwise become the all-ones free mark and send to
    // broadcast; the broadcast address itself cannot name one board either.
    std::optional<uint32_t> parsed;
    if (address && std::strcmp(address, "INADDR_ANY") == 0)
        parsed = platform::kIpv4Any;
    else if (address)
        parsed = platform::ParseIpv4(address);
    if (!parsed || *parsed == platform::kIpv4Broadcast || port < 0 || port > 0xFFFF)
        return -3;

    const auto free = std::find_if(state.DSP.begin(), state.DSP.end(), [](const BoardSlot& s) { return s.IsFree(); });
    if (free == state.DSP.end())
        return -2;
    // The socket comes first: the address is what marks the slot as taken, so a failure here
    // leaves it free.
    if (const int error = free->my_sock.Open(); error != 0) {
        nubo::PrintMessage(platform::Format("UDP socket open: Error %d \n", error));
        return -1;
    }
    free->sad.sin_family = AF_INET;
    free->sad.s_addr = htonl(*parsed);
    free->sad.sin_port = htons(static_cast<uint16_t>(port));
    free->read_timeout = nubo::kOpenTimeout;
    return static_cast<int>(free - state.DSP.begin());
} catch (...) {
    return -1;
}

int open_sharc_rec(int port)
try {
    const int sharc_num = open_sharc("INADDR_ANY", port);
    if (sharc_num < 0)
        return sharc_num;
    BoardSlot& slot = State().DSP[static_cast<size_t>(sharc_num)];
    if (slot.my_sock.Bind({platform::kIpv4Any, static_cast<uint16_t>(port)}) != 0) {
        close_sharc(sharc_num);   // a slot that cannot receive must not stay taken
        return -5;
    }
    return sharc_num;
} catch (...) {
    return -1;
}

int close_sharc(int sharc_num)
try {
    BoardSlot* slot = nubo::SlotWithSocket(sharc_num);
    if (!slot)
        return -2;
    // The descriptor is released even when closing reports an error, so the slot is free again.
    const int error = slot->my_sock.Close();
    slot->sad = {};
    if (error != 0) {
        nubo::PrintMessage(platform::Format("UDP socket close: Error %d \n", error));
        return error;
    }
    return 0;
} catch (...) {
    return -1;
}

void set_read_timeout(int sharc_num, int sec, int usec)
{
    if (sharc_num < 0 || sharc_num >= nubo::kSlotCount)
        return;
    // Call this after open_sharc, which sets 25 seconds whatever was set before.
    State().DSP[static_cast<size_t>(sharc_num)].read_timeout = {sec, usec};
}

int byte_send_to_sharc(int sharc_num, int len, const char* data)
{
    if (len > nubo::kMaxDatagram) {
        nubo::PrintMessage("byte_send_to_sharc: Data array is too long for one enet buffer, request rejected ");
        return -1;
    }
    if (len < 0 || (len > 0 && !data))
        return -1;
    BoardSlot* slot = nubo::SlotWithSocket(sharc_num);
    if (!slot)
        return -2;
    return nubo::SendDatagram(*slot, std::as_bytes(std::span(data, static_cast<size_t>(len))));
}

int byte_read_from_sharc(int sharc_num, int* size, char* buf)
{
    if (!size || *size < 0 || (*size > 0 && !buf))
        return -1;
    BoardSlot* slot = nubo::SlotWithSocket(sharc_num);
    if (!slot)
        return -2;
    // *size is the capacity going in and the bytes stored coming out; on failure it is left alone.
    // An empty datagram gives 0.
    const long stored = nubo::ReadDatagram(*slot, std::as_writable_bytes(std::span(buf, static_cast<size_t>(*size))));
    if (stored < 0)
        return static_cast<int>(stored);
    *size = static_cast<int>(stored);
    return *size;
}

int string_read_from_sharc(int sharc_num, int* size, char* buf)
{
    if (!size || *size < 0 || !buf)
        return -1;
    BoardSlot* slot = nubo::SlotWithSocket(sharc_num);
    if (!slot)
        return -2;
    const long stored = nubo::ReadDatagram(*slot, std::as_writable_bytes(std::span(buf, static_cast<size_t>(*size))));
    if (stored < 0)
        return static_cast<int>(stored);
    // The terminator goes behind the stored bytes, so buf must have room for *size + 1 bytes: with
    // *size 80 and a full read it lands at buf[80]. The count returned includes it, so an empty
    // datagram gives 1.
    buf[stored] = '\0';
    *size = static_cast<int>(stored) + 1;
    return *size;
}

int send_to_sharc(int sharc_num, int count, int* words)
{
    if (count > nubo::kMaxDatagram / 4) {
        nubo::PrintMessage("send_to_sharc: Data array is too long for one enet buffer, request rejected ");
        return -1;
    }
    if (count < 0 || (count > 0 && !words))
        return -1;
    BoardSlot* slot = nubo::SlotWithSocket(sharc_num);
    if (!slot)
        return -2;
    // The caller's own array is converted, so it holds network order afterwards and must be
    // refilled before it is sent again.
    for (int i = 0; i < count; ++i)
        words[i] = static_cast<int>(htonl(static_cast<uint32_t>(words[i])));
    return nubo::SendDatagram(*slot, std::as_bytes(std::span(words, static_cast<size_t>(count))));
}

int read_from_sharc(int sharc_num, int* count, int* words)
{
    if (!count || *count < 0 || (*count > 0 && !words))
        return -1;
    BoardSlot* slot = nubo::SlotWithSocket(sharc_num);
    if (!slot)
        return -2;
    const auto capacity = static_cast<size_t>(*count);
    std::fill_n(words, capacity, 0);   // a datagram that ends inside a word leaves its rest zero
    const long bytes = nubo::ReadDatagram(*slot, std::as_writable_bytes(std::span(words, capacity)));
    if (bytes < 0)
        return static_cast<int>(bytes);
    // A partly filled last word counts: 5 bytes give 2 words, and a lone fifth byte 0x12 becomes
    // 0x12000000 after the change to host order.
    const int read = static_cast<int>((bytes + 3) / 4);
    for (int i = 0; i < read; ++i)
        words[i] = static_cast<int>(ntohl(static_cast<uint32_t>(words[i])));
    *count = read;
    return read;
}

int get_nubo_status(int* error, int* count, int* pairs)
{
    const nubo::LibraryState& state = State();
    if (error)
        *error = state.last_net_error;
    int used = 0;
    for (const BoardSlot& slot : state.DSP) {
        if (!state.bInitialised || slot.IsFree())
            continue;
        // Used slots are packed from the front without their slot numbers, and port and address
        // stay in network order. pairs needs room for 32 numbers when all 16 slots are used; pass
        // null to get the count alone.
        if (pairs) {
            pairs[2 * used] = slot.sad.sin_port;
            pairs[2 * used + 1] = static_cast<int>(slot.sad.s_addr);
        }
        ++used;
    }
    if (count)
        *count = used;
    return 0;
}

const char* nubo_dll_revision(void)
{
    return "1.7";
}

}  // extern "C"

namespace nubo {
// Inside the namespace since a global function of this name would clash with the namespace
// platform; C linkage still exports it as plain platform.
extern "C" const char* platform(void)
{
    return "Linux";
}
}  // namespace nubo
