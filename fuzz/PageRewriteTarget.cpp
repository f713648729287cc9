// A file the user chose, whatever it holds, rewritten with a page as the display library does it:
// the change-page dialog's save into the same file and into a WZ4 file beside an older one
// (CKyvFileProcessor::ReplacePageInFile), the MDI child's conversion to the new format
// (COrvaneMDIChildWnd::SaveInNewFormat) and the chart's "append" (CKyvFileProcessor::AddPage).
// The page is a copy of one the file holds with a new Z scale, or a page of the program's own.
// The input is 2 bytes (what to do, which page), then the file.
// A refused rewrite leaves the file byte for byte and makes no new file; one that succeeds leaves
// a file that reads completely, with every page the file held and the page written.


#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "fuzz/QtApplication.h"
#include "orvane/frames/OrvaneMDIChildWnd.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "platform/Files.h"
#include "qmvfileformat/KyvFileProcessor.h"
#include "qmvfileformat/SpectraPage.h"

namespace fs = std::filesystem;

namespace {

// What a file holds as a fresh processor reads it.
struct SRead {
    int result = CKyvFileProcessor::kResultNotRead;
    std::vector<GUID> ids;   // sorted
};

SRead Read(const fs::path& path)
{
    SRead read;
    CKyvFileProcessor processor(path.wstring().c_str());
    read.result = processor.GetLastResult();
    std::list<CKyvPage*> pages;
    processor.GetPageList(&pages);
    for (const CKyvPage* page : pages) {
        GUID id{};
        page->GetPageId(id);
        read.ids.push_back(id);
    }
    std::sort(read.ids.begin(), read.ids.end());
    return read;
}

// A line page of the program's own, with a new identity.
std::unique_ptr<CKyvPage> OwnPage()
{
    auto page = std::make_unique<CLineDataPage>(tagPlotType{1}, tagDataSource{1});
    page->SetPageRect({0, 0, 4, 2});
    page->SetPageDataSize(4 * 2 * 4);
    page->AllocFloatData(8);
    for (int i = 0; i < 8; ++i)
        page->m_pFloatData[static_cast<std::size_t>(i)] = 0.5F * static_cast<float>(i);
    GUID id{};
    id.Data1 = 0x7E57;
    page->SetPageId(id);
    page->SetGroupId(4711);
    return page;
}

// The page to write: a copy of the file's page of that index with a new Z scale, or our own.
std::unique_ptr<CKyvPage> PageToWrite(const fs::path& path, uint8_t which)
{
    CKyvFileProcessor processor(path.wstring().c_str());
    std::list<CKyvPage*> pages;
    processor.GetPageList(&pages);
    if (which < pages.size()) {
        const CKyvPage* chosen = *std::next(pages.begin(), which);
        if (std::unique_ptr<CKyvPage> copy{chosen->GetCopy(CKyvPage::kCopySameIdentity)}) {
            copy->SetZScale(copy->GetZScale() * 2.0F + 1.0F);
            return copy;
        }
    }
    return OwnPage();
}

std::optional<std::string> Bytes(const fs::path& path)
{
    return platform::ReadFileBytes(path);
}

void RequireHolds(const fs::path& path, const SRead& before, const GUID& written, const char* what)
{
    const SRead after = Read(path);
    fuzz::Require(after.result == CKyvFileProcessor::kResultRead, what);
    fuzz::Require(std::includes(after.ids.begin(), after.ids.end(), before.ids.begin(), before.ids.end()),
                  "a rewrite keeps every page the file held");
    fuzz::Require(std::binary_search(after.ids.begin(), after.ids.end(), written), "a rewrite holds the page written");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    fuzz::EnsureQtApplication();
    fuzz::ClearScratchFolder();
    fuzz::CInputReader input(data, size);
    const uint8_t action = input.Byte() % 4;
    const uint8_t which = input.Byte();
    // An older file's name for the conversion, so that it has a WZ4 file to make beside it.
    const bool bOlder = action == 1 || action == 2;
    const fs::path path = fuzz::WriteScratchFile(bOlder ? "chosen.wz3" : "chosen.wz4", input.Rest());
    const fs::path beside = path.parent_path() / "chosen.WZ4";
    const std::string old(input.Rest().begin(), input.Rest().end());
    const SRead before = Read(path);
    std::unique_ptr<CKyvPage> page = PageToWrite(path, which);
    GUID id{};
    page->GetPageId(id);

    RecordingDialogs dialogs;
    bool bWritten = false;
    fs::path target = path;
    switch (action) {
    case 0: {
        CKyvFileProcessor processor;
        bWritten = processor.ReplacePageInFile(path.wstring().c_str(), path.wstring().c_str(), page.get()) == 1;
        // 1 without a page of that id leaves the file as it was.
        bWritten = bWritten && std::binary_search(before.ids.begin(), before.ids.end(), id);
        break;
    }
    case 1: {
        target = beside;
        CKyvFileProcessor processor;
        bWritten = processor.ReplacePageInFile(path.wstring().c_str(), target.wstring().c_str(), page.get()) == 1 &&
                   fs::exists(target);
        break;
    }
    case 2: {
        static COrvaneMDIChildWnd child;
        std::wstring newPath;
        bWritten = child.SaveInNewFormat(page.get(), path.wstring(), newPath, FALSE) != 0;
        fuzz::Require(dialogs.Calls().empty(), "a conversion without the user asks nothing");
        if (bWritten) {
            target = newPath;
            fuzz::Require(target == beside, "the new file is the WZ4 file beside the old one");
        }
        break;
    }
    default: {
        // The chart's append, as it makes it.
        CKyvFileProcessor processor(path.wstring().c_str());
        std::unique_ptr<CKyvPage> copy(page->GetCopy(CKyvPage::kCopySameIdentity));
        if (copy) {
            bWritten = processor.AddPage(copy.get(), true);
            processor.RemovePage(copy.get());
        }
        break;
    }
    }

    if (target != path || !bWritten)
        fuzz::Require(Bytes(path) == old, "the file chosen is left byte for byte");
    if (!bWritten) {
        if (target != path)
            fuzz::Require(!fs::exists(beside), "a refused conversion makes no file");
        return 0;
    }
    // A file read only in part would lose what was not read.
    fuzz::Require(before.result == CKyvFileProcessor::kResultRead, "only a file that reads completely is rewritten");
    RequireHolds(target, before, id, "a rewritten file reads completely");
    return 0;
}
