// A data file read through the C functions other programs call: open, count, page records,
// headers and values, with buffers of the sizes the functions ask for.

#include <memory>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "qmvfileformat/QmvCInterface.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    fuzz::ClearScratchFolder();
    const std::wstring name = fuzz::WriteScratchFile("input.wz4", {data, size}).wstring();
    qmv_handle handle = nullptr;
    if (qmv_openfile(name.c_str(), &handle) != 0)
        return 0;
    int count = 0;
    if (qmv_getpagecount(handle, &count) == 0 && count > 0 && count <= 4096) {
        std::vector<kyv_page> pages(static_cast<std::size_t>(count));
        if (qmv_getpageinfoarray(handle, pages.data()) == 0) {
            for (const kyv_page& page : pages) {
                auto header = std::make_unique<kyv_pageheader>();
                qmv_getpageheader(handle, &page.id, header.get());
                kyv_pagedata values{};
                if (qmv_getpagedata(handle, &page.id, &values) == 7 && values.size > 0 && values.size <= (64 << 20)) {
                    std::vector<uint8_t> buffer(static_cast<std::size_t>(values.size));
                    values.buffer = buffer.data();
                    fuzz::Require(qmv_getpagedata(handle, &page.id, &values) == 0, "values fit the size asked for");
                }
            }
        }
    }
    qmv_closefile(handle);
    return 0;
}
