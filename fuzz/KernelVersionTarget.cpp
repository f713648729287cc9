// A ".version" reply as the start-up dialogue reads it: trimmed as every reply, then read as the
// kernel version number that picks the generator and the messages.

#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "hix/link/LumoHWInterface.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view reply(reinterpret_cast<const char*>(data), size);
    const std::string trimmed = CLumoHWInterface::TrimReply(reply, nullptr);
    const int nVersion = CLumoHWInterface::KernelVersionNumber(trimmed);
    if (trimmed.find('.') == std::string::npos)
        fuzz::Require(nVersion == CLumoHWInterface::kVersionWithoutReply, "a reply without a dot counts as 1000");
    fuzz::Require(CLumoHWInterface::KernelVersionNumber(" " + trimmed) == nVersion, "a blank before the major is skipped");
    fuzz::Require(CLumoHWInterface::KernelVersionNumber(reply) == CLumoHWInterface::KernelVersionNumber(reply),
                  "the same reply, the same number");
    return 0;
}
