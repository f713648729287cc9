#pragma once
// A fresh program folder and per-user data folder per test, the clock released and a fresh
// communication-layer singleton before and after each test.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "hix/link/HixTesting.h"
#include "kzo/model/ILUtility.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "platform/Time.h"
#include "platform/testing/TestFolder.h"

namespace hix_test {

namespace fs = std::filesystem;

inline std::string ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The bytes of a text as UTF-16LE.
inline std::string Utf16Le(std::wstring_view text)
{
    std::string bytes;
    for (char16_t unit : platform::ToUtf16(text)) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

// UTF-16LE bytes (without the byte-order mark) as wide text.
inline std::wstring FromUtf16Le(std::string_view bytes)
{
    std::u16string units;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                              (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    return platform::FromUtf16(units);
}

inline SYSTEMTIME Clock(int month, int day, int hour, int minute, int second)
{
    SYSTEMTIME time{};
    time.wYear = 2026;
    time.wMonth = static_cast<WORD>(month);
    time.wDay = static_cast<WORD>(day);
    time.wHour = static_cast<WORD>(hour);
    time.wMinute = static_cast<WORD>(minute);
    time.wSecond = static_cast<WORD>(second);
    return time;
}

class HixTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetCommunicationLayerForTesting();
        m_folder.emplace("hix");
        fs::create_directories(Program());
        fs::create_directories(DataHome());
        if (const char* old = std::getenv("XDG_DATA_HOME"); old != nullptr)
            m_oldDataHome = old;
        ::setenv("XDG_DATA_HOME", DataHome().c_str(), 1);
        CILUtility::SetModuleFolderForTesting(Program());
    }

    void TearDown() override
    {
        ResetCommunicationLayerForTesting();
        platform::SetLocalTimeForTesting(std::nullopt);
        CILUtility::SetModuleFolderForTesting({});
        if (m_oldDataHome.empty())
            ::unsetenv("XDG_DATA_HOME");
        else
            ::setenv("XDG_DATA_HOME", m_oldDataHome.c_str(), 1);
        m_folder.reset();
    }

    fs::path Program() const { return m_folder->Path() / "program"; }
    fs::path DataHome() const { return m_folder->Path() / "data"; }
    fs::path UserData() const { return DataHome() / "lumo"; }
    fs::path LogFolder() const { return Program() / "Log"; }
    // False when the folder cannot be protected here (the test then skips).
    bool MakeReadOnly(const fs::path& folder) { return m_folder->MakeReadOnly(folder); }

private:
    std::optional<lumo_test::TestFolder> m_folder;
    std::string m_oldDataHome;
};

}  // namespace hix_test
