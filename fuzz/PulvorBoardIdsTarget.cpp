// The switch board's override file beside the program: two 16-bit ids in UTF-16LE text with its
// byte-order mark or in 8-bit text. Whatever it holds, the ids read back from their own text.

#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "hix/link/PulvorBoard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto ids = ParsePulvorBoardIds(bytes);
    if (!ids)
        return 0;
    const std::string text =
        std::to_string(static_cast<int16_t>(ids->first)) + " " + std::to_string(static_cast<int16_t>(ids->second));
    fuzz::Require(ParsePulvorBoardIds(text) == ids, "the ids read back from their own text");
    return 0;
}
