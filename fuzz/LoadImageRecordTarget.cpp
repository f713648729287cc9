// The page record the offline program hands to the main program as copy-data: the bytes as the
// block itself, and cut or padded to the record's size. Only a block of the record's size is
// taken, its path never runs past its field, and what is taken is sent again as the same record.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "orvane/foundation/LoadImageInScanAreaData.h"
#include "platform/Text.h"

namespace {

void Check(const std::vector<uint8_t>& block)
{
    const auto parsed = ParseLoadImageInScanAreaData(block);
    fuzz::Require(parsed.has_value() == (block.size() == kLoadImageInScanAreaDataSize),
                  "exactly a block of the record's size is taken");
    if (!parsed)
        return;
    const std::u16string units = platform::ToUtf16(parsed->strPath);
    fuzz::Require(units.size() <= SLoadImageInScanAreaData::kMaxPathUnits, "the path stays inside its field");
    fuzz::Require(units.find(u'\0') == std::u16string::npos, "the path ends at its terminator");

    const auto again = MakeLoadImageInScanAreaData(parsed->strPath, parsed->guid);
    fuzz::Require(std::equal(again.begin(), again.begin() + 16, block.begin()), "the GUID is sent as it came");
    fuzz::Require(again[534] == 0 && again[535] == 0, "a record sent ends in its terminator");
    const auto reread = ParseLoadImageInScanAreaData(again);
    fuzz::Require(reread && reread->guid == parsed->guid, "a record sent reads back");
    fuzz::Require(platform::ToUtf16(reread->strPath) == platform::ToUtf16Cut(parsed->strPath, 259),
                  "a record sent holds the path cut to 259 units");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    std::vector<uint8_t> block(data, data + size);
    Check(block);
    block.resize(kLoadImageInScanAreaDataSize, 0);
    Check(block);
    return 0;
}
