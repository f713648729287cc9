// Controller replies as command execution trims them: blanks and line feeds around the text and
// the time stamp go, and what is left is always a piece of what came. The trimmed reply read as
// one integer (flags, dictionary room, hook values, GUID cells) is a number only when the text is
// one, and then the number it spells.

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "hix/link/LumoHWInterface.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view reply(reinterpret_cast<const char*>(data), size);
    constexpr int kUntouched = -12345;
    int nStamp = kUntouched;
    const std::string trimmed = CLumoHWInterface::TrimReply(reply, &nStamp);
    fuzz::Require(reply.find(trimmed) != std::string_view::npos, "the trimmed reply is a piece of the reply");
    fuzz::Require(trimmed.size() <= reply.size(), "trimming never adds text");
    if (reply.find('$') == std::string_view::npos)
        fuzz::Require(nStamp == kUntouched && trimmed.find_first_of(" \n") != 0,
                      "without a stamp the stamp is left alone and the text starts with no blank");
    fuzz::Require(CLumoHWInterface::TrimReply(reply, nullptr) == trimmed, "no stamp slot, the same text");

    if (const std::optional<int32_t> nValue = CLumoHWInterface::ReplyAsInt(trimmed)) {
        const std::string_view digits = std::string_view(trimmed).substr(trimmed.starts_with('-') ? 1 : 0);
        const auto isDigit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
        fuzz::Require(!digits.empty() && std::ranges::all_of(digits, isDigit), "only a signed decimal reads as an integer");
        // An unsigned cell reads as its signed value: the same 32 bits.
        fuzz::Require(static_cast<uint32_t>(std::stoll(trimmed)) == static_cast<uint32_t>(*nValue),
                      "the integer is the one the reply spells");
    }
    return 0;
}
