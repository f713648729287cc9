// The mount table the data-file browser reads for "My Computer": whatever the table holds, each
// volume is an absolute mount point, listed once, with one of the drive kinds.

#include <set>
#include <string>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "orvane/analysis/BrowserFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string_view table(reinterpret_cast<const char*>(data), size);
    const auto removable = [](const std::string& device) { return !device.empty() && device.back() == '1'; };
    std::set<std::filesystem::path> seen;
    for (const SBrowserMount& mount : ParseMountList(table, removable)) {
        fuzz::Require(mount.path.is_absolute(), "an absolute mount point");
        fuzz::Require(seen.insert(mount.path).second, "each mount point once");
        const int kind = static_cast<int>(mount.type);
        fuzz::Require(kind == 2 || kind == 3 || kind == 4 || kind == 5, "a drive kind");
    }
    return 0;
}
