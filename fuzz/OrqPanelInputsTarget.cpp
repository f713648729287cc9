// What the analysis frame reads from outside before it trusts it: a file offered as a session
// (only an XML document whose root is "OrqSession" is one) and the process status text the
// memory pane is fed from.

#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "orvane/analysis/ProcessMemoryMonitor.h"
#include "orvane/image/OrqWrapper.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    fuzz::ClearScratchFolder();
    const auto path = fuzz::WriteScratchFile("input.xms", {data, size});
    static_cast<void>(COrqWrapper::IsSessionFile(path.wstring()));
    static_cast<void>(CProcStatusMemorySource::Parse(std::string_view(reinterpret_cast<const char*>(data), size)));
    return 0;
}
