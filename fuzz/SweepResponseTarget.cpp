// The PLL sweep's response file as the peak workers read it, and the status replies they poll:
// one value per blank-separated part, whatever the bytes; the file gives what its text gives;
// a progress is read only where the reply starts with a number.

#include <cctype>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "hix/link/PeakWorkers.h"

namespace {

size_t CountParts(std::string_view text)
{
    size_t nParts = 0;
    bool bInPart = false;
    for (const char c : text) {
        const bool bSeparator = c == ' ' || c == '\t' || c == '\r' || c == '\n';
        if (!bSeparator && !bInPart)
            ++nParts;
        bInPart = !bSeparator;
    }
    return nParts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<float> values = peak_workers::ParseSweepResponse(text);
    fuzz::Require(values.size() == CountParts(text), "one value per part");

    fuzz::ClearScratchFolder();
    const auto file = fuzz::WriteScratchFile("sweepresponse.dat", {data, size});
    const std::optional<std::vector<float>> read = peak_workers::ReadSweepResponseFile(file);
    fuzz::Require(read.has_value() && read->size() == values.size(), "the file reads as its text");

    if (const std::optional<int32_t> nProgress = peak_workers::LeadingInteger(text)) {
        const size_t nStart = text.find_first_not_of(" \t\r\n+");
        fuzz::Require(nStart != std::string_view::npos &&
                          (std::isdigit(static_cast<unsigned char>(text[nStart])) != 0 || text[nStart] == '-'),
                      "a progress only where a number starts the reply");
    }
    return 0;
}
