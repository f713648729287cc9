#pragma once
// Test support for every library: a fresh folder per test, removed afterwards, and folders made
// read-only in a way that binds root too (root ignores permission bits, so it gets the immutable
// attribute), so tests of failing writes run in CI as root instead of being skipped.

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace lumo_test {

// Makes a folder read-only (on) or writable again (off) for this process's user, root included.
// False when that cannot be done here.
inline bool SetFolderReadOnly(const std::filesystem::path& folder, bool on)
{
    namespace fs = std::filesystem;
    if (::geteuid() != 0) {
        std::error_code ec;
        fs::permissions(folder, on ? fs::perms::owner_read | fs::perms::owner_exec : fs::perms::owner_all, ec);
        return !ec;
    }
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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

// A new folder of its own under the system's temporary folder, named after the running test;
// removed with everything in it (read-only folders made writable first) when destroyed.
class TestFolder {
public:
    explicit TestFolder(const std::string& prefix = "lumo")
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-" + TestName() + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) != nullptr)
            m_path = pattern;
        else
            ADD_FAILURE() << "cannot create a test folder from " << pattern;
    }
    ~TestFolder()
    {
        for (auto it = m_readOnly.rbegin(); it != m_readOnly.rend(); ++it)
            SetFolderReadOnly(*it, false);
        std::error_code ignored;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ignored);
    }
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return m_path / name; }

    // The folder itself, or one inside it, read-only until MakeWritable or the end of the test.
    // False when it cannot be protected here.
    bool MakeReadOnly() { return MakeReadOnly(m_path); }
    bool MakeReadOnly(const std::filesystem::path& folder)
    {
        if (!SetFolderReadOnly(folder, true))
            return false;
        m_readOnly.push_back(folder);
        return true;
    }
    void MakeWritable()
    {
        for (auto it = m_readOnly.rbegin(); it != m_readOnly.rend(); ++it)
            SetFolderReadOnly(*it, false);
        m_readOnly.clear();
    }

private:
    static std::string TestName()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        if (info == nullptr)
            return "test";
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        for (char& c : name) {
            if (c == '/')
                c = '_';
        }
        return name;
    }

    std::filesystem::path m_path;
    std::vector<std::filesystem::path> m_readOnly;   // in the order they were protected
};

}  // namespace lumo_test
