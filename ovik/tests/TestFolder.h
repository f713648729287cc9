/*
 * Brings the shared TestFolder into the library's test namespace and adds small helpers that move
 * raw bytes to and from files and widen paths.
 */
#pragma once
// The library's test helpers around the shared test folder.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "platform/testing/TestFolder.h"

namespace ovik_test {

namespace fs = std::filesystem;

using TestFolder = lumo_test::TestFolder;

inline std::string ReadBytes(const fs::path& path)
{
    // Binary mode keeps line ends as stored. A file that cannot be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const fs::path& path, std::string_view bytes)
{
    // An existing file is replaced, so tests can reuse a name.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::wstring WidePath(const fs::path& path)
{
    const std::string narrow = path.string();
    return std::wstring(narrow.begin(), narrow.end());   // test folders are ASCII
}

}  // namespace ovik_test
