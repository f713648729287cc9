// The offline program's command line, as the main program, a file manager or anyone else gives
// it: arguments split at NUL bytes. Whatever they are, the attach form's fields are pieces of its
// one argument, the save folder a prefix of field 2, and a file list exactly the non-empty
// arguments.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "lumoorq/OrqCommandLine.h"
#include "platform/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<std::wstring> arguments;
    for (std::size_t start = 0; start <= bytes.size();) {
        const std::size_t end = std::min(bytes.find('\0', start), bytes.size());
        arguments.push_back(platform::FromUtf8(bytes.substr(start, end - start)));
        start = end + 1;
    }
    if (size == 0)
        arguments.clear();

    const SOrqCommandLine line = ParseOrqCommandLine(arguments);
    switch (line.kind) {
    case SOrqCommandLine::EKind::Attach: {
        fuzz::Require(arguments.size() == 1, "the attach form is one argument");
        const std::wstring& form = arguments.front();
        fuzz::Require(form.find(line.strSamplePath) != std::wstring::npos, "field 2 is part of the form");
        fuzz::Require(form.find(line.strOmbrixPath) != std::wstring::npos, "field 3 is part of the form");
        fuzz::Require(line.strSamplePath.starts_with(line.strSaveFolder), "the save folder is field 2's");
        fuzz::Require(line.files.empty(), "an attach form names no files");
        break;
    }
    case SOrqCommandLine::EKind::ShortAttach:
    case SOrqCommandLine::EKind::Empty:
        fuzz::Require(line.files.empty() && line.strSamplePath.empty() && line.strOmbrixPath.empty(),
                      "an unattached start without files carries nothing");
        break;
    case SOrqCommandLine::EKind::Files: {
        std::vector<std::wstring> expected;
        for (const std::wstring& argument : arguments)
            if (!argument.empty())
                expected.push_back(argument);
        fuzz::Require(line.files == expected, "the files are the non-empty arguments");
        break;
    }
    }
    return 0;
}
