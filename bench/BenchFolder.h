#pragma once
// A private folder for a benchmark's files, made on first use and removed at exit.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace bench {

inline const std::filesystem::path& Folder()
{
    static const struct Owned {
        std::filesystem::path path;
        Owned()
        {
            std::string pattern = (std::filesystem::temp_directory_path() / "lumo-bench-XXXXXX").string();
            if (::mkdtemp(pattern.data()) == nullptr)
                std::abort();
            path = pattern;
        }
        ~Owned()
        {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    } folder;
    return folder.path;
}

}  // namespace bench
