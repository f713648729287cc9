/*
 * Checks which of two folders a file is read from and written to, depending on whether the
 * program's folder is marked read-only. The fixture sets that process-wide flag, creates the
 * user's folder and drops the configuration singleton, so that a test starts from files it has
 * placed itself. The first test covers the bare path rules; the later ones follow them through the
 * configuration, the controller folder, the user-defined profile and the palette files.
 */
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "app/LItemProfile.h"
#include "hix/link/ProgramFolder.h"
#include "kzo/model/HWConfigurationFile.h"
#include "kzo/model/ItemProfile.h"
#include "kzo/tests/ModuleFolderFixture.h"
#include "platform/Files.h"
#include "platform/Text.h"

namespace {

namespace fs = std::filesystem;
using kzo_test::ReadBytes;
using kzo_test::WriteBytes;

// An installed program: its folder is only read; what it writes lies in the user's folder.
class PerUserFilesTest : public kzo_test::ModuleFolderTest {
protected:
    void SetUp() override
    {
        ModuleFolderTest::SetUp();
        platform::SetProgramFolderReadOnly(true);
        std::filesystem::create_directories(UserData());
        // The singleton may survive from an earlier test; once dropped, the next GetInstance()
        // loads conf.xml again, from this test's folders.
        CHWConfigurationFile::Destroy();
    }
    void TearDown() override
    {
        CHWConfigurationFile::Destroy();
        // The flag outlives the fixture, so leaving it set would change the lookups of later tests
        // in the same process.
        platform::SetProgramFolderReadOnly(false);
        ModuleFolderTest::TearDown();
    }
};

std::string Conf(const char* address)
{
    return std::string("<?xml version=\"1.0\"?>\n<Lumo><Settings><IP ProbeID=\"0\">") + address + "</IP></Settings></Lumo>";
}

TEST_F(PerUserFilesTest, TheRulesOfReadingAndWritingBesideTheProgram)
{
    WriteBytes(Module() / "both.txt", "delivered");
    WriteBytes(UserData() / "both.txt", "written back");
    WriteBytes(Module() / "delivered.txt", "delivered");
    // Reading prefers the folder that is written to and falls back to the other: read-only,
    // delivered.txt is found in Module() but written to UserData(). A file in neither place still
    // gets a path, the fallback one: Module() when read-only, UserData() when writable.
    struct Case {
        bool bReadOnly;
        const char* name;
        fs::path found;
        fs::path written;
    };
    const Case cases[] = {
        {true, "both.txt", UserData() / "both.txt", UserData() / "both.txt"},
        {true, "delivered.txt", Module() / "delivered.txt", UserData() / "delivered.txt"},
        {true, "neither.txt", Module() / "neither.txt", UserData() / "neither.txt"},
        {false, "both.txt", Module() / "both.txt", Module() / "both.txt"},
        {false, "neither.txt", UserData() / "neither.txt", Module() / "neither.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.bReadOnly ? " read-only" : " writable"));
        platform::SetProgramFolderReadOnly(c.bReadOnly);
        EXPECT_EQ(platform::FindBesideProgram(Module(), c.name), c.found);
        EXPECT_EQ(platform::WritableBesideProgram(Module(), c.name), c.written);
    }
}

TEST_F(PerUserFilesTest, TheConfigurationIsWrittenToTheUserAndReadBackFromThereFirst)
{
    WriteBytes(Module() / "conf.xml", Conf("10.0.0.1"));
    CHWConfigurationFile* pConf = CHWConfigurationFile::GetInstance();
    EXPECT_EQ(pConf->GetSharcIP(), L"10.0.0.1");
    pConf->SetSharcIP(L"10.0.0.2");
    ASSERT_TRUE(pConf->WriteFile(L"conf.xml"));
    EXPECT_EQ(ReadBytes(Module() / "conf.xml"), Conf("10.0.0.1"));
    ASSERT_TRUE(fs::exists(UserData() / "conf.xml"));

    // Without this the address would still be in memory, and the next line would prove nothing
    // about the file.
    CHWConfigurationFile::Destroy();
    EXPECT_EQ(CHWConfigurationFile::GetInstance()->GetSharcIP(), L"10.0.0.2");
}

TEST_F(PerUserFilesTest, TheControllerFilesHangOffTheUsersFolder)
{
    EXPECT_EQ(hix::GetProgramFolder(), platform::ToStoredPath(UserData()) + L"/");
    platform::SetProgramFolderReadOnly(false);
    EXPECT_EQ(hix::GetProgramFolder(), CILUtility::GetModuleFolder());
}

TEST_F(PerUserFilesTest, TheUserDefinedProfileIsWrittenAndReadInTheUsersFolder)
{
    // LoadPalette() has to parse this file, so a real palette is copied instead of placeholder
    // bytes.
    fs::copy_file(platform::ProgramFolder() / "defaultpalette.xml", Module() / "UserDefinedItems.xml");
    const std::string delivered = ReadBytes(Module() / "UserDefinedItems.xml");
    EXPECT_EQ(fs::path(CItemProfile::GetUserDefinedProfileFile()), Module() / "UserDefinedItems.xml");

    CItemProfile profile;
    ASSERT_TRUE(profile.LoadPalette(CItemProfile::GetUserDefinedProfileFile().c_str()));
    ASSERT_TRUE(profile.UpdateUDHWItemProfile());
    ASSERT_TRUE(fs::exists(UserData() / "UserDefinedItems.xml"));
    EXPECT_EQ(ReadBytes(Module() / "UserDefinedItems.xml"), delivered);
    // The same call gave the Module() path before the write: the name is looked up anew and must
    // not be kept across an update.
    EXPECT_EQ(fs::path(CItemProfile::GetUserDefinedProfileFile()), UserData() / "UserDefinedItems.xml");
    CItemProfile reread;
    EXPECT_TRUE(reread.LoadPalette(CItemProfile::GetUserDefinedProfileFile().c_str()));
}

TEST_F(PerUserFilesTest, PaletteFilesAreReadFromTheUsersCopyAndWrittenThere)
{
    // Only paths are compared here, so the content need not be a palette.
    WriteBytes(Module() / "defaultpalette.xml", "delivered");
    EXPECT_EQ(fs::path(CLItemProfile::GetQualifiedPaletteFileName(L"defaultpalette.xml")), Module() / "defaultpalette.xml");
    EXPECT_EQ(fs::path(CLItemProfile::GetWritablePaletteFileName(L"defaultpalette.xml")), UserData() / "defaultpalette.xml");
    WriteBytes(UserData() / "defaultpalette.xml", "written back");
    EXPECT_EQ(fs::path(CLItemProfile::GetQualifiedPaletteFileName(L"defaultpalette.xml")), UserData() / "defaultpalette.xml");
}

}  // namespace
