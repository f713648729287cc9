// The experiment file of a recorded history as the history viewer reads its channels from it:
// the file comes from the history folder and may be anything. Whatever it holds, only items of
// offered types with at least one recorded pin become channels, and every pin offered is recorded.

#include <cstdint>
#include <span>
#include <string_view>

#include "chronel/IhlChannelWalk.h"
#include "fuzz/FuzzSupport.h"
#include "platform/Text.h"

namespace {

// The history of the walk records every pin whose type is not a multiple of 3.
bool Recorded(int /*nItemType*/, int nPinType)
{
    return nPinType % 3 != 0;
}

void Check(const CIhlChannelWalk& walk)
{
    for (const CIhlChannelWalk::SChannel& channel : walk.GetChannels()) {
        fuzz::Require(CIhlChannelWalk::ValidChannel(channel.nItemType), "no channel of an excluded item type");
        fuzz::Require(!channel.vecSignals.empty(), "a channel has a recorded signal");
        for (const CIhlChannelWalk::SSignal& signal : channel.vecSignals)
            fuzz::Require(Recorded(channel.nItemType, signal.nPinType), "every signal offered was recorded");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    fuzz::ClearScratchFolder();
    const auto path = fuzz::WriteScratchFile("expt.ihl", bytes);
    CIhlChannelWalk fromFile(Recorded);
    fromFile.ReadFile(platform::FromUtf8(path.string()));
    Check(fromFile);
    CIhlChannelWalk fromText(Recorded);
    fromText.ReadText(std::string_view(reinterpret_cast<const char*>(data), size));
    Check(fromText);
    return 0;
}
