// Whatever opens and saves with success opens again: a WZ4 or older data file is opened whole,
// in preview form and with its headers only, saved under a new name, and the saved file read.

#include <list>

#include "fuzz/FuzzSupport.h"
#include "qmvfileformat/KyvFileProcessor.h"

namespace {

struct SOpening {
    bool keepOpen;
    bool preview;
};

void OpenSaveReopen(const std::wstring& source, const std::wstring& target, SOpening how)
{
    CKyvFileProcessor processor(source.c_str(), how.keepOpen, true, how.preview);
    if (processor.GetLastResult() != 1)
        return;
    if (processor.PutImageFile(target.c_str(), 1) != 1)
        return;
    CKyvFileProcessor again(target.c_str(), false, true, false);
    fuzz::Require(again.GetLastResult() == 1, "a file saved with success reads back");
    CKyvFileProcessor preview(target.c_str(), false, true, true);
    fuzz::Require(preview.GetLastResult() == 1, "a file saved with success reads back in preview form");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    fuzz::ClearScratchFolder();
    // The name tells no generation: the processor detects it from the bytes.
    const std::wstring source = fuzz::WriteScratchFile("input.wz4", {data, size}).wstring();
    const std::wstring target = (fuzz::ScratchFolder() / "saved.wz4").wstring();
    for (const SOpening how : {SOpening{false, false}, SOpening{false, true}, SOpening{true, false}})
        OpenSaveReopen(source, target, how);
    return 0;
}
