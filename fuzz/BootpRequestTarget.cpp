// Boot requests as the BOOTP server tests them, with and without its filters.

#include <cstdint>
#include <span>

#include "fuzz/FuzzSupport.h"
#include "nubo/BootpServer.h"

// Tests the same packet twice, first with default settings and then with both filters set, so
// packets also reach the filter comparisons.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::span<const uint8_t> packet(data, size);
    nubo::BootpServer::Settings open;
    nubo::BootpServer::Settings filtered;
    filtered.boardFilter = 7;
    filtered.hardwareFilter = {0x12345678, 0, 0, 0x9ABCDEF0};
    for (const auto* settings : {&open, &filtered}) {
        const int verdict = nubo::BootpServer::Verdict(packet, *settings);
        fuzz::Require(verdict == nubo::BootpServer::kListening || (verdict >= 3 && verdict <= 6) ||
                          verdict == nubo::BootpServer::kWrongHardwareAddress,
                      "a state of a test");
        // The size is compared first, so an empty packet fails the check before data[0] is read.
        if (verdict == nubo::BootpServer::kListening)
            fuzz::Require(size == nubo::kBootPacketSize && data[0] == 1, "only whole boot requests are answered");
    }
    return 0;
}
