// Files of the older generations: WZ3 (004.000, with its conversion into a WZ4 file beside it,
// and 004.001/004.002) read through the data-file processor, and WZ2 files converted.

#include <fcntl.h>
#include <unistd.h>

#include <list>

#include "fuzz/FuzzSupport.h"
#include "qmvfileformat/KyvFileProcessor.h"
#include "qmvfileformat/WZ2Converter.h"

namespace {

void ReadThroughTheProcessor(const std::wstring& name)
{
    // The answer of the format check is ignored; it only has to survive the bytes, and the read
    // below is tried either way.
    CKyvFileProcessor probe;
    probe.IsFileSupported(name.c_str());
    CKyvFileProcessor processor(name.c_str(), false, true, false);
    const int result = processor.GetLastResult();
    fuzz::Require(result >= 0 && result <= 3, "a read gives a known result");
    // The list holds plain pointers that are not deleted here, so the pages are used only while
    // the processor is in scope.
    std::list<CKyvPage*> pages;
    processor.GetPageList(&pages);
    for (CKyvPage* page : pages)
        page->MaxMin();
}

void ConvertWz2(const std::filesystem::path& source)
{
    const int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    // The descriptor stays the caller's: it is closed here once, after ReadFile, whatever that
    // returned.
    if (fd >= 0) {
        CWZ2Converter converter;
        converter.ReadFile(fd, source.wstring().c_str());
        ::close(fd);
    }
    CKyvFileProcessor processor;
    const std::wstring target = (fuzz::ScratchFolder() / "converted.wz4").wstring();
    // A refused conversion is fine, but a reported success (1) obliges the new file to read with
    // result 1 as well.
    if (processor.ConvertWz2File(target.c_str(), source.wstring().c_str()) == 1) {
        CKyvFileProcessor again(target.c_str(), false, true, false);
        fuzz::Require(again.GetLastResult() == 1, "a converted file reads back");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    // Conversions leave files in this folder, so it is emptied before each input; otherwise a
    // result could depend on an earlier run.
    fuzz::ClearScratchFolder();
    const auto wz3 = fuzz::WriteScratchFile("input.wz3", {data, size});
    ReadThroughTheProcessor(wz3.wstring());
    ConvertWz2(fuzz::WriteScratchFile("input.wz2", {data, size}));
    return 0;
}
