#pragma once
// A fresh folder per test, removed afterwards; can be made read-only, also for root.

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace ovik_test {

namespace fs = std::filesystem;

class TestFolder {
public:
    TestFolder()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_path = fs::temp_directory_path() /
                 ("ovik-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name());
        fs::remove_all(m_path);
        fs::create_directories(m_path);
    }
    ~TestFolder()
    {
        MakeWritable();
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    const fs::path& Path() const { return m_path; }
    fs::path operator/(const char* name) const { return m_path / name; }

    // Root ignores permission bits, so it gets the immutable attribute instead. False when the
    // folder could not be protected.
    bool MakeReadOnly()
    {
        if (::geteuid() != 0) {
            fs::permissions(m_path, fs::perms::owner_read | fs::perms::owner_exec);
            m_bReadOnly = true;
            return true;
        }
        m_bReadOnly = SetImmutable(true);
        return m_bReadOnly;
    }
    void MakeWritable()
    {
        if (!m_bReadOnly)
            return;
        if (::geteuid() == 0)
            SetImmutable(false);
        else
            fs::permissions(m_path, fs::perms::owner_all);
        m_bReadOnly = false;
    }

private:
    bool SetImmutable(bool on)
    {
        const int fd = ::open(m_path.c_str(), O_RDONLY | O_DIRECTORY);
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

    fs::path m_path;
    bool m_bReadOnly = false;
};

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

inline std::wstring WidePath(const fs::path& path)
{
    const std::string narrow = path.string();
    return std::wstring(narrow.begin(), narrow.end());   // test folders are ASCII
}

}  // namespace ovik_test
