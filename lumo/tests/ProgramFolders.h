#pragma once
// The folders of a program as a person starts it in a process test: a program folder of its own (a
// copy of the built program with the delivered data beside it) and per-user folders of its own,
// all under one test folder, and the environment that points the program at them, offscreen.

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <span>
#include <string>

namespace lumo_test {

class ProgramFolders {
public:
    explicit ProgramFolders(std::filesystem::path root) : m_root(std::move(root)) {}

    // Makes the folders and copies the built program under name into the program folder, with
    // what lies beside it that the program is delivered with.
    void Make(const std::filesystem::path& builtProgram, const std::string& name,
              std::span<const char* const> delivered) const
    {
        namespace fs = std::filesystem;
        for (const fs::path& folder : {Program(), Config(), Data(), Runtime(), Home(), Temp()})
            fs::create_directories(folder);
        fs::permissions(Runtime(), fs::perms::owner_all, fs::perm_options::replace);
        fs::copy_file(builtProgram, Program() / name);
        for (const char* entry : delivered)
            fs::copy(builtProgram.parent_path() / entry, Program() / entry, fs::copy_options::recursive);
    }

    const std::filesystem::path& Root() const { return m_root; }
    std::filesystem::path Program() const { return m_root / "program"; }
    std::filesystem::path Config() const { return m_root / "config"; }
    std::filesystem::path Data() const { return m_root / "data"; }
    std::filesystem::path UserData() const { return Data() / "lumo"; }
    std::filesystem::path Runtime() const { return m_root / "runtime"; }
    std::filesystem::path Home() const { return m_root / "home"; }
    std::filesystem::path Temp() const { return m_root / "tmp"; }

    // The program's whole environment: these folders, offscreen, the C locale, and the test's
    // sanitizer options.
    std::map<std::string, std::string> Environment(const std::filesystem::path& sourceDir) const
    {
        std::map<std::string, std::string> env{
            {"HOME", Home().string()},
            {"XDG_CONFIG_HOME", Config().string()},
            {"XDG_DATA_HOME", Data().string()},
            {"XDG_RUNTIME_DIR", Runtime().string()},
            {"TMPDIR", Temp().string()},
            {"QT_QPA_PLATFORM", "offscreen"},
            {"LC_ALL", "C"},
            {"PATH", "/usr/bin:/bin"},
        };
        for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS", "LSAN_OPTIONS"})
            if (const char* value = std::getenv(name))
                env[name] = value;
        // Fontconfig keeps what the window's lookups of fallback fonts allocate past the program's
        // end; that system library alone is left out of the leak check, as in the fuzz runs.
        if (!env.contains("LSAN_OPTIONS"))
            env["LSAN_OPTIONS"] = "suppressions=" + (sourceDir / "fuzz/lsan-system.supp").string() + ":print_suppressions=0";
        return env;
    }

private:
    std::filesystem::path m_root;
};

}  // namespace lumo_test
