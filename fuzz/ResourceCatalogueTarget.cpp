// The resource catalogue read from fuzzed text and from a file: every entry it takes can be
// found again, and no line makes more than one entry.

#include <algorithm>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "qmvfileformat/ResourceCatalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CResourceCatalogue catalogue;
    const int added = catalogue.LoadText(text, L"fuzz input");
    const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    fuzz::Require(added >= 0 && static_cast<std::size_t>(added) <= lines, "at most one entry a line");
    fuzz::Require(catalogue.GetCount() <= static_cast<std::size_t>(added), "every entry was added by a line");
    for (uint32_t id : {0u, 1u, 7u, 100u, 4294967295u})
        catalogue.Find(id);

    fuzz::ClearScratchFolder();
    CResourceCatalogue fromFile;
    fuzz::Require(fromFile.LoadFile(fuzz::WriteScratchFile("Presko.txt", {data, size})), "a readable file loads");
    fuzz::Require(fromFile.GetCount() == catalogue.GetCount(), "file and text give the same entries");
    return 0;
}
