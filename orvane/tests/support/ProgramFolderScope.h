#pragma once
// A test's own folder standing in for the program's (help files, skins, tool-bar bitmaps) while
// it is alive, so that nothing a test writes lands beside the test program.

#include <filesystem>
#include <string>

#include "orvane/foundation/OrvaneGlobal.h"
#include "platform/testing/TestFolder.h"

class ProgramFolderScope {
public:
    explicit ProgramFolderScope(const std::string& prefix = "lumo-program") : m_folder(prefix)
    {
        SetProgramFolder(m_folder.Path());
    }
    ~ProgramFolderScope() { SetProgramFolder({}); }
    ProgramFolderScope(const ProgramFolderScope&) = delete;
    ProgramFolderScope& operator=(const ProgramFolderScope&) = delete;

    const std::filesystem::path& Path() const { return m_folder.Path(); }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return m_folder.Path() / name; }

private:
    lumo_test::TestFolder m_folder;
};
