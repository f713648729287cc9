#pragma once
// A fresh folder per test standing for the program's folder and the per-user data folder, so that
// no test touches the build's folder or the real user's files. Folders can be made read-only,
// also for root (which ignores permission bits) through the immutable attribute.

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "kzo/model/ILUtility.h"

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
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_root = fs::temp_directory_path() /
                 ("kzo-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name());
        fs::remove_all(m_root);
        fs::create_directories(Module());
        fs::create_directories(DataHome());
        if (const char* old = std::getenv("XDG_DATA_HOME"); old != nullptr)
            m_oldDataHome = old;
        ::setenv("XDG_DATA_HOME", DataHome().c_str(), 1);
        CILUtility::SetModuleFolderForTesting(Module());
    }

    void TearDown() override
    {
        for (const fs::path& folder : m_readOnly)
            SetReadOnly(folder, false);
        CILUtility::SetModuleFolderForTesting({});
        if (m_oldDataHome.empty())
            ::unsetenv("XDG_DATA_HOME");
        else
            ::setenv("XDG_DATA_HOME", m_oldDataHome.c_str(), 1);
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
    }

    fs::path Module() const { return m_root / "program"; }
    fs::path DataHome() const { return m_root / "data"; }
    fs::path UserData() const { return DataHome() / "lumo"; }   // what the per-user folder becomes
    fs::path Scratch() const { return m_root / "scratch"; }

    // False when the folder could not be protected (the test then skips).
    bool MakeReadOnly(const fs::path& folder)
    {
        if (!SetReadOnly(folder, true))
            return false;
        m_readOnly.push_back(folder);
        return true;
    }

private:
    static bool SetReadOnly(const fs::path& folder, bool on)
    {
        if (::geteuid() != 0) {
            std::error_code ec;
            fs::permissions(folder, on ? fs::perms::owner_read | fs::perms::owner_exec : fs::perms::owner_all, ec);
            return !ec;
        }
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
        if (fd < 0)
            return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }

    fs::path m_root;
    std::string m_oldDataHome;
    std::vector<fs::path> m_readOnly;
};

}  // namespace kzo_test
