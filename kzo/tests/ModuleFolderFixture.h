#pragma once
// A fresh folder per test standing for the program's folder and the per-user data folder, so that
// no test touches the build's folder or the real user's files. Folders can be made read-only,
// also for root.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "kzo/model/ILUtility.h"
#include "platform/testing/TestFolder.h"

namespace kzo_test {

namespace fs = std::filesystem;

inline std::string ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const fs::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::wstring Wide(const fs::path& path)
{
    const std::string narrow = path.string();
    return std::wstring(narrow.begin(), narrow.end());   // test folders are ASCII
}

class ModuleFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder.emplace("kzo");
        m_root = m_folder->Path();
        fs::create_directories(Module());
        fs::create_directories(DataHome());
        if (const char* old = std::getenv("XDG_DATA_HOME"); old != nullptr)
            m_oldDataHome = old;
        ::setenv("XDG_DATA_HOME", DataHome().c_str(), 1);
        CILUtility::SetModuleFolderForTesting(Module());
    }

    void TearDown() override
    {
        CILUtility::SetModuleFolderForTesting({});
        if (m_oldDataHome.empty())
            ::unsetenv("XDG_DATA_HOME");
        else
            ::setenv("XDG_DATA_HOME", m_oldDataHome.c_str(), 1);
        m_folder.reset();
    }

    fs::path Module() const { return m_root / "program"; }
    fs::path DataHome() const { return m_root / "data"; }
    fs::path UserData() const { return DataHome() / "lumo"; }   // what the per-user folder becomes
    fs::path Scratch() const { return m_root / "scratch"; }

    // False when the folder could not be protected (the test then skips).
    bool MakeReadOnly(const fs::path& folder) { return m_folder->MakeReadOnly(folder); }

private:
    std::optional<lumo_test::TestFolder> m_folder;
    fs::path m_root;
    std::string m_oldDataHome;
};

}  // namespace kzo_test
