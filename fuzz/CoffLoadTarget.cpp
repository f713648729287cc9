// COFF files through coff_load, against a simulated board's kernel channel on loopback: every
// header and size the file claims is checked before the loader allocates or reads.

#include <cstdint>
#include <cstdio>
#include <span>

#include "fuzz/FuzzSupport.h"
#include "nubo/Nubo.h"
#include "simulator/ControllerSim.h"

namespace {

int BoardSlot()
{
    static sim::ControllerSim board;
    static const int slot = [] {
        fuzz::Require(board.Start({0x7F000001, 0}) == 0, "console");
        fuzz::Require(board.Kernel().StartKernel({0x7F000001, 0}) == 0, "kernel port");
        fuzz::Require(board.Kernel().StartReply({0x7F000001, 0}) == 0, "reply port");
        set_sharc_kernel_ports(board.Kernel().KernelPort(), board.Kernel().ReplyPort());
        fuzz::Require(init_sharc_lib() == 0, "init_sharc_lib");
        const int s = open_sharc("127.0.0.1", board.Console().GetPort());
        fuzz::Require(s >= 0, "open_sharc");
        set_read_timeout(s, 2, 0);
        return s;
    }();
    return slot;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const int slot = BoardSlot();
    fuzz::ClearScratchFolder();
    const auto path = fuzz::WriteScratchFile("program.out", std::span(data, size));
    const int result = coff_load(slot, path.c_str(), 0);
    fuzz::Require(result == 0 || result == 1, "loaded or refused");
    std::fflush(stdout);
    return 0;
}
