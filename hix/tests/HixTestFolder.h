#pragma once
// A fresh program folder and per-user data folder per test, the clock released and a fresh
// communication-layer singleton before and after each test.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "hix/link/HixTesting.h"
#include "kzo/tests/ModuleFolderFixture.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "platform/Time.h"

namespace hix_test {

namespace fs = std::filesystem;

using kzo_test::ReadBytes;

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

// The module-folder fixture, with the communication-layer singleton fresh and the clock released
// around each test.
class HixTest : public kzo_test::ModuleFolderTest {
protected:
    void SetUp() override
    {
        ResetCommunicationLayerForTesting();
        ModuleFolderTest::SetUp();
    }

    void TearDown() override
    {
        ResetCommunicationLayerForTesting();
        platform::SetLocalTimeForTesting(std::nullopt);
        ModuleFolderTest::TearDown();
    }

    fs::path Program() const { return Module(); }
    fs::path LogFolder() const { return Program() / "Log"; }
};

}  // namespace hix_test
