// An old ring-buffer file as the clear-out before a new file meets it: read in preview form, the
// history folders its pages name removed only when they are recorded histories inside a
// "HistoryData" folder, the file deleted.

#include <string>

#include "fuzz/FuzzSupport.h"
#include "kzo/items/RingBuffer.h"
#include "platform/Files.h"

namespace {

namespace fs = std::filesystem;

void WriteHistoryRoot(const fs::path& folder)
{
    fs::create_directories(folder);
    std::string header(112, '\0');
    header[0] = 112;
    header.replace(8, 14, "KYV_LUMO_HSTRY");
    platform::WriteFileAtomically(folder / "Root.history", {reinterpret_cast<const uint8_t*>(header.data()), header.size()});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    fuzz::ClearScratchFolder();
    const fs::path scratch = fuzz::ScratchFolder();
    // A history beside the file, where a page's relative history path points, and one outside
    // any "HistoryData" folder that must survive whatever the file names.
    WriteHistoryRoot(scratch / "Image" / "HistoryData" / "H");
    WriteHistoryRoot(scratch / "Keep" / "H");
    const fs::path file = fuzz::WriteScratchFile("Image/RB_A.wz4", {data, size});
    CRingBuffer::ClearOutOldFiles(scratch / "Image", 1);
    fuzz::Require(!fs::exists(file), "the oldest ring-buffer file is deleted");
    fuzz::Require(fs::exists(scratch / "Keep" / "H" / "Root.history"), "nothing outside a HistoryData folder is removed");
    return 0;
}
