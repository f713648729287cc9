// A copy-data message from another program as the main form takes it: the first byte picks a
// message to the window or a broadcast, and the data tag (the page record's, or the next eight
// bytes); the rest is the block. Only a page record sent to the window with its tag, naming an
// absolute path of an existing regular data file, is taken; everything else is refused with a
// reason.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/OrqPageHandOver.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    platform::DesktopMessage message;
    message.kind = data[0] % 4 < 2 ? platform::DesktopMessage::Kind::ToWindow : platform::DesktopMessage::Kind::Broadcast;
    message.name = L"WM_COPYDATA";
    size_t at = 1;
    message.lParam = kLoadImageInScanAreaDataTag;
    if (data[0] % 2 == 1 && size >= 9) {
        std::memcpy(&message.lParam, data + 1, 8);
        at = 9;
    }
    message.data.assign(data + at, data + size);

    std::wstring why;
    const auto page = App::TakeLoadImageInScanAreaMessage(message, why);
    if (!page) {
        fuzz::Require(!why.empty(), "a refused message says why");
        return 0;
    }
    fuzz::Require(message.kind == platform::DesktopMessage::Kind::ToWindow, "only a message to this window is taken");
    fuzz::Require(message.lParam == kLoadImageInScanAreaDataTag, "only the page record's tag is taken");
    fuzz::Require(message.data.size() == kLoadImageInScanAreaDataSize, "only a block of the record's size is taken");
    const std::filesystem::path path(page->strPath);
    std::error_code error;
    fuzz::Require(path.is_absolute() && App::IsReadableDataFileName(page->strPath) &&
                      std::filesystem::is_regular_file(path, error),
                  "only a data file that is there is taken");
    return 0;
}
