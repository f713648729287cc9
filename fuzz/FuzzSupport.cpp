/*
 * Gives the fuzz targets one scratch folder per process and a check that aborts the run. The
 * folder is made by the first call that needs it and kept in a static, so writing and clearing
 * need no setup and share the same path. A failed write ends in the same abort as a broken
 * invariant.
 */
#include "fuzz/FuzzSupport.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>

// The leak checker's switches, present only in a program built with it.
extern "C" void __lsan_disable() __attribute__((weak));
extern "C" void __lsan_enable() __attribute__((weak));

namespace fuzz {

namespace fs = std::filesystem;

namespace {

fs::path MakeScratchFolder()
{
    std::error_code error;
    fs::path base = fs::temp_directory_path(error);
    if (error)
        base = "/tmp";
    // mkdtemp overwrites the six X in place, so the pattern must be a writable string and
    // afterwards holds the folder's real name.
    std::string pattern = (base / "lumo-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("fuzz: cannot make a scratch folder");
        std::abort();
    }
    return pattern;
}

void RemoveScratchFolder()
{
    std::error_code error;
    fs::remove_all(ScratchFolder(), error);
}

}  // namespace

const fs::path& ScratchFolder()
{
    static const fs::path folder = [] {
        fs::path made = MakeScratchFolder();
        std::atexit(RemoveScratchFolder);
        return made;
    }();
    return folder;
}

fs::path WriteScratchFile(std::string_view name, std::span<const uint8_t> bytes)
{
    const fs::path path = ScratchFolder() / fs::path(std::string(name));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes what is still buffered, so the check after it also catches a write that
    // fails only then.
    out.close();
    Require(!out.fail(), "the scratch file could not be written");
    return path;
}

void ClearScratchFolder()
{
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(ScratchFolder(), error))
        fs::remove_all(entry.path(), error);
}

void WithoutLeakCheck(void (*function)())
{
    // A weak function that nothing defines has a null address; calling it would crash, so the
    // function then runs directly.
    if (__lsan_disable == nullptr || __lsan_enable == nullptr) {
        function();
        return;
    }
    __lsan_disable();
    function();
    __lsan_enable();
}

void Require(bool condition, const char* what)
{
    if (condition)
        return;
    std::fprintf(stderr, "fuzz: invariant broken: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

}  // namespace fuzz
