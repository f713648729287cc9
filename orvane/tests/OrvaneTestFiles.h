/*
 * Reads and writes whole files as raw byte strings, and converts paths to wide strings and wide
 * text to UTF-16LE bytes.
 */
#pragma once
// File helpers of the Orvane tests.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "platform/Text.h"
#include "platform/testing/TestFolder.h"

namespace orvane_test {

using TestFolder = lumo_test::TestFolder;

// A file that cannot be opened gives an empty string, just as an empty file does.
inline std::string ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::filesystem::path& path, std::string_view bytes)
{
    // Binary mode keeps line ends as they are, and trunc drops any older content.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::wstring WidePath(const std::filesystem::path& path)
{
    return platform::FromUtf8(path.string());
}

// The bytes of text in UTF-16LE.
inline std::string Utf16Bytes(std::wstring_view text)
{
    std::string bytes;
    for (const char16_t unit : platform::ToUtf16(text)) {
        bytes += static_cast<char>(unit & 0xFF);
        // The low byte goes first: 0x20AC becomes AC 20.
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

}  // namespace orvane_test
