// A page's pixel-to-time index as the history viewer reads it: the input is the file. Opening
// reads the header and the collection chain; lookups then walk collections, block headers and
// run payloads. A damaged file may only throw the library's exceptions.

#include <cstdint>
#include <span>

#include "fuzz/FuzzSupport.h"
#include "kzohistory/KyvException.h"
#include "kzohistory/PagePixel2TimeIndexFile.h"
#include "platform/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    fuzz::ClearScratchFolder();
    fuzz::WriteScratchFile("page.p2t", std::span<const uint8_t>(data, size));
    const std::wstring folder = platform::FromUtf8(fuzz::ScratchFolder().string());
    try {
        CPagePixel2TimeIndexFile file(folder, L"page.p2t", GUID_NULL, FILE_ACCESS_READ);
        for (int32_t pixel : {INT32_MIN, -1, 0, 1, 99, 100, 150, 1000, 2399, 100000, INT32_MAX}) {
            try {
                SPixelTimeRunEntry entry;
                file.GetTime(pixel, entry);
                fuzz::Require(entry.m_nPixel <= pixel, "the run found starts at or before the pixel");
            } catch (const CKyvException&) {
                // A pixel the damaged file cannot place.
            }
        }
    } catch (const CKyvException&) {
        // Refused with an error: what a damaged file may do.
    }
    return 0;
}
