// Palette and item-profile files as the application loads them: the input is the file. Whatever
// loads writes back, and what was written loads again with the same item kinds.

#include <cstdint>
#include <span>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "kzo/model/ItemProfile.h"
#include "kzo/model/KzoItemInfo.h"
#include "platform/LastError.h"
#include "platform/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    fuzz::ClearScratchFolder();
    const auto input = fuzz::WriteScratchFile("palette.xml", std::span<const uint8_t>(data, size));
    CItemProfile profile;
    // The error code outlives a single input in the same process, so it is zeroed first: a refusal
    // that sets no code then reads 0 and fails the check below.
    platform::SetLastError(0);
    if (!profile.LoadPalette(platform::FromUtf8(input.string()).c_str())) {
        const uint32_t error = platform::GetLastError();
        fuzz::Require(error == 2 || error == 13 || error == 1756, "a refused palette says why");
        // The profile is new, so a root group here could only come from a load that was refused
        // partway.
        fuzz::Require(profile.GetRootGroup() == nullptr, "a refused palette loads nothing");
        return 0;
    }
    const auto output = fuzz::ScratchFolder() / "written.xml";
    const std::wstring written = platform::FromUtf8(output.string());
    fuzz::Require(profile.WritePalette(written.c_str()) == 1, "a loaded palette writes back");
    // A second, empty profile, so that what it finds comes from the written file alone.
    CItemProfile again;
    fuzz::Require(again.LoadPalette(written.c_str()) == 1, "a written palette loads again");
    for (EKzoItemType type : {8101, 8831, 9649, 3607}) {
        // Only presence is compared: a type missing from both profiles passes, one lost or gained
        // fails.
        const CKzoItemInfo* before = profile.GetItemInfoFromType(type);
        const CKzoItemInfo* after = again.GetItemInfoFromType(type);
        fuzz::Require((before == nullptr) == (after == nullptr), "the written palette keeps its item kinds");
    }
    return 0;
}
