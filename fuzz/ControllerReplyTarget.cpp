// Controller replies as command execution trims them: blanks and line feeds around the text and
// the time stamp go, and what is left is always a piece of what came.

#include <cstdint>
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
    return 0;
}
