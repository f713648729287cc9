// The system page of the support archive from what the operating system's files hold: the input
// is split at the first two 0x00 bytes into os-release, cpuinfo and meminfo; a fourth part, after
// a third 0x00, is any listing the page is formatted from. Whatever they hold, each label makes
// one line at most, and no line of the page holds one of the private keys.

#include <string>
#include <string_view>
#include <vector>

#include "app/SupportFileArchive.h"
#include "fuzz/FuzzSupport.h"
#include "platform/Text.h"

namespace {

std::size_t Count(std::wstring_view text, std::wstring_view part)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::wstring_view::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (parts.size() < 3) {
        const std::size_t end = bytes.find('\0', start);
        if (end == std::string_view::npos)
            break;
        parts.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    parts.push_back(bytes.substr(std::min(start, bytes.size())));
    parts.resize(4);

    const std::wstring lines = App::CSupportFileArchive::SystemInfoLines(parts[0], parts[1], parts[2]);
    // Name, version, type, processors, model and memory: one line each at most.
    fuzz::Require(Count(lines, L"\n") <= 6, "one line per label");
    fuzz::Require(Count(lines, L"OS Name:") >= 1, "the name line always");

    const std::wstring listing = platform::FromWindows1252(parts[3]) + lines;
    const std::wstring page = App::CSupportFileArchive::FormatSystemInfoText(listing);
    for (const wchar_t* key : {L"Host Name", L"Registered Owner", L"Registered Organization", L"Product ID", L"Domain",
                               L"Logon Server"})
        fuzz::Require(page.find(key) == std::wstring::npos, "no private key on the page");
    fuzz::Require(page.rfind(L"<html><title>System Info</title>", 0) == 0, "the header first");
    fuzz::Require(page.size() >= 20 && page.compare(page.size() - 20, 20, L"</pre></body></html>") == 0,
                  "the footer last");
    return 0;
}
