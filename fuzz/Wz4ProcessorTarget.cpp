// A WZ4 file read through the data-file processor every way a caller reads one: whole, in
// preview form, and kept open with its pages, drift images and parameter blob fetched one by one.

#include <list>
#include <memory>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "fuzz/Wz4Pages.h"
#include "qmvfileformat/KyvFileProcessor.h"

namespace {

// The page pointers come from the processor and are not deleted here, so they are used only while
// it is alive. Pages are walked after every accepted result from 0 to 3, not just after 1, so a
// partly read file gets its MaxMin calls too.
void ReadWhole(const std::wstring& name, bool preview)
{
    CKyvFileProcessor processor(name.c_str(), false, true, preview);
    const int result = processor.GetLastResult();
    fuzz::Require(result >= 0 && result <= 3, "a whole read gives a known result");
    std::list<CKyvPage*> pages;
    processor.GetPageList(&pages);
    for (CKyvPage* page : pages)
        page->MaxMin();
}

void FetchOneByOne(const std::wstring& name, const std::vector<GUID>& ids, bool preview)
{
    CKyvFileProcessor processor(name.c_str(), true, true, preview);
    if (processor.GetLastResult() != 1)
        return;
    // The two unique_ptr results are released here, while the plain pointer from GetPage with
    // false is not. All three fetches run before the null check, so the copying paths are tried
    // even for a page the first call does not find.
    for (const GUID& id : ids) {
        CKyvPage* page = processor.GetPage(id, false);
        std::unique_ptr<CKyvPage> copy(processor.GetPage(id, true));
        std::unique_ptr<CKyvPage> single(processor.GetPage2(id, false));
        if (page == nullptr)
            continue;
        for (unsigned n = 0; n < 3; ++n) {
            // Starts as null, so when the call delivers no image the unique_ptr below has nothing
            // to delete.
            CKyvPage* drift = nullptr;
            processor.GetDriftImagePage(page, n, drift);
            std::unique_ptr<CKyvPage> owned(drift);
        }
    }
    int size = 0;
    // The call without a buffer asks for the size, and blobs of 16 MiB or more are skipped.
    if (processor.GetPRMData(nullptr, size) == 1 && size >= 0 && size < (1 << 24)) {
        // One byte more than asked for, so a size of 0 still gives a real one-byte buffer. The
        // capacity goes in by reference and is checked again after the call.
        std::vector<char> buffer(static_cast<std::size_t>(size) + 1);
        int capacity = static_cast<int>(buffer.size());
        processor.GetPRMData(buffer.data(), capacity);
        fuzz::Require(capacity <= static_cast<int>(buffer.size()), "the blob fits the buffer it was copied into");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    fuzz::ClearScratchFolder();
    const auto path = fuzz::WriteScratchFile("input.wz4", {data, size});
    const std::wstring name = path.wstring();
    const auto ids = fuzz::IndexedPageIds(path);
    ReadWhole(name, false);
    ReadWhole(name, true);
    FetchOneByOne(name, ids, false);
    FetchOneByOne(name, ids, true);
    return 0;
}
