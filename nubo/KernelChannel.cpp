#include <arpa/inet.h>

#include "nubo/BoardSlots.h"
#include "nubo/CBorder.h"
#include "nubo/Nubo.h"

namespace nubo {

namespace {

uint16_t g_kernelPort = 12;   // the board's kernel channel
uint16_t g_replyPort = 10;    // where the board takes replies

// Runs the call with the slot's port set to the given one, then restores the slot's own.
template <typename Call>
int OnPort(int sharc_num, uint16_t port, Call call)
{
    BoardSlot* slot = SlotWithSocket(sharc_num);
    if (!slot)
        return -2;
    struct Restore {
        BoardSlot& slot;
        uint16_t port;
        ~Restore() { slot.sad.sin_port = port; }
    } restore{*slot, slot->sad.sin_port};
    slot->sad.sin_port = htons(port);
    return call();
}

}  // namespace

}  // namespace nubo

extern "C" {

int set_sharc_kernel_ports(int kernelPort, int replyPort)
{
    if (kernelPort < 0 || kernelPort > 0xFFFF || replyPort < 0 || replyPort > 0xFFFF)
        return -1;
    nubo::g_kernelPort = static_cast<uint16_t>(kernelPort);
    nubo::g_replyPort = static_cast<uint16_t>(replyPort);
    return 0;
}

int send_to_sharc_krnl(int sharc_num, int count, int* words)
try {
    return nubo::OnPort(sharc_num, nubo::g_kernelPort, [&] { return send_to_sharc(sharc_num, count, words); });
} catch (...) {
    return -1;
}

int read_from_sharc_krnl(int sharc_num, int* count, int* words)
try {
    return nubo::OnPort(sharc_num, nubo::g_kernelPort, [&] { return read_from_sharc(sharc_num, count, words); });
} catch (...) {
    return -1;
}

int send_to_sharc_reply(int sharc_num, int count, int* words)
try {
    return nubo::OnPort(sharc_num, nubo::g_replyPort, [&] { return send_to_sharc(sharc_num, count, words); });
} catch (...) {
    return -1;
}

}  // extern "C"
