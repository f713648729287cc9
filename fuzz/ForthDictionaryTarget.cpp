// Console lines and included files as the simulator's dictionary takes them: the input is split at
// its first zero byte into lines sent one by one and a file. Whatever the text, the dictionary
// answers every line, reports a file's fault with its name and a line number within the file, and
// interprets again after a file.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "simulator/ForthDictionary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t split = std::min(input.find('\0'), input.size());
    std::string_view lines = input.substr(0, split);
    const std::string_view file = input.substr(std::min(split + 1, input.size()));

    sim::ForthDictionary dictionary;
    while (!lines.empty()) {
        const size_t end = std::min(lines.find('\n'), lines.size());
        const auto outcome = dictionary.Line(lines.substr(0, end));
        fuzz::Require(!(outcome.fault && outcome.bCompiling), "a refused line leaves its definition");
        fuzz::Require(!outcome.fault || !outcome.fault->empty(), "a refusal names its fault");
        lines.remove_prefix(std::min(end + 1, lines.size()));
    }
    const size_t nLines = static_cast<size_t>(std::count(file.begin(), file.end(), '\n')) + 1;
    if (const auto fault = dictionary.File("f.fs", file)) {
        fuzz::Require(fault->starts_with("f.fs:"), "a file's fault names the file");
        const size_t nLine = std::stoul(fault->substr(5));
        fuzz::Require(nLine <= nLines, "the line number lies within the file");
    }
    fuzz::Require(!dictionary.IsCompiling(), "after a file the console interprets");
    for (const std::string& name : dictionary.Names())
        fuzz::Require(dictionary.IsDefined(name), "every listed name is found");
    return 0;
}
