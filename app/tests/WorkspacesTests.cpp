/*
 * Starts and closes the application over a temporary user folder and program folder, and checks
 * which palette file is read, repaired, backed up or written. The program folder holds the
 * delivered files, which a run must leave as they are; the user's copy and its backup live in the
 * user folder. Most tests begin with OnInitialUpdate, which loads the palettes, and then look at
 * the files on disk, the boxes shown or the loaded palette objects. The singletons carry state
 * from one start to the next, so a test that wants a second start destroys them first.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/LApplication.h"
#include "app/LItemProfile.h"
#include "app/LWorkspaces.h"
#include "app/tests/ApplicationFixture.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/PaletteItem.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "platform/LastError.h"

namespace {

namespace fs = std::filesystem;
using fs::path;

// Names the three places a default palette can lie: the user's copy, the backup beside it and the
// delivered file in the program folder.
class WorkspacesTest : public app_test::ApplicationFolderTest {
protected:
    path UserPalette() const { return UserData() / "defaultpalette.xml"; }
    path UserBackup() const { return UserData() / "defaultpalette.xml.back"; }
    path ModulePalette() const { return Module() / "defaultpalette.xml"; }

    // The message boxes shown, in order.
    static std::vector<std::wstring> Texts(const RecordingDialogs& dialogs)
    {
        // Joins text and caption into one string per box, so a case can state both in a single
        // expected entry, such as "Workspaces Loading Failed! | Lumo".
        std::vector<std::wstring> texts;
        for (const auto& call : dialogs.Calls())
            texts.push_back(call.text + L" | " + call.caption);
        return texts;
    }
};

// Works on its own copy of the bytes and swaps the version attribute, so "2.13" turns
// Version="2.12" into Version="2.13" and leaves the rest as delivered.
std::string WithVersion(std::string bytes, const char* version)
{
    const std::string from = "Version=\"2.12\"";
    const size_t at = bytes.find(from);
    // An ASSERT cannot be used in a function that returns a value. If the text is missing, this
    // records the failure and the replace below then throws out_of_range.
    EXPECT_NE(at, std::string::npos);
    return bytes.replace(at, from.size(), std::string("Version=\"") + version + "\"");
}

TEST_F(WorkspacesTest, PalettesLoadBackUpAndRepairInTheUsersFolderAlone)
{
    const std::string delivered = Delivered("defaultpalette.xml");
    const std::string deliveredMicroscope = Delivered("microscopeconf.xml");
    // Both elements are left open, so the text is not well-formed XML and cannot load.
    const std::string broken = "<Workspace Version=\"2.12\"><Workbench>";
    // The added line break keeps the palette valid but makes its bytes differ from the delivered
    // ones, so a check can tell which file a repair came from.
    const std::string olderBackup = delivered + "\n";   // a valid palette of other bytes
    struct Case {
        const char* name;
        std::function<void()> arrange;
        BOOL bLoaded;
        std::vector<std::wstring> messages;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"the delivered pair loads; the backup is the user's, the program folder keeps its bytes",
         [] {}, TRUE, {},
         [&] {
             // The backup is made although the user has no palette of their own, and the load does
             // not create one.
             EXPECT_EQ(Bytes(UserBackup()), delivered);
             EXPECT_FALSE(fs::exists(Module() / "defaultpalette.xml.back"));
             EXPECT_FALSE(fs::exists(UserPalette()));
             EXPECT_EQ(Bytes(ModulePalette()), delivered);
             EXPECT_EQ(Bytes(Module() / "microscopeconf.xml"), deliveredMicroscope);
         }},
        {"a broken copy of the user's is repaired from the backup and equals it afterwards",
         [&] {
             Write(UserPalette(), broken);
             Write(UserBackup(), olderBackup);
         },
         TRUE, {},
         [&] {
             // The repair took the backup's bytes, not the delivered palette's: the two differ by
             // the final line break.
             EXPECT_EQ(Bytes(UserPalette()), olderBackup);
             EXPECT_EQ(Bytes(ModulePalette()), delivered);
         }},
        {"a newer version is refused and the backup stays as it was",
         [&] {
             // A well-formed palette with just the version raised, so the refusal is due to the
             // version and not to a parse error. No repair from the backup is tried either.
             Write(UserPalette(), WithVersion(delivered, "2.13"));
             Write(UserBackup(), olderBackup);
         },
         FALSE, {L"Palette version not supported! | Lumo"},
         [&] {
             EXPECT_EQ(platform::GetLastError(), CLWorkspaces::kErrorVersionNotSupported);
             EXPECT_EQ(Bytes(UserBackup()), olderBackup);
         }},
        {"the palette and its backup both broken",
         [&] {
             Write(UserPalette(), broken);
             Write(UserBackup(), broken);
         },
         FALSE, {L"Workspaces Loading Failed! | Lumo"}, [] {}},
        {"a broken delivered palette and no backup at all",
         [&] { Write(ModulePalette(), broken); },
         FALSE, {L"Workspaces Loading Failed! | Lumo"},
         [&] { EXPECT_EQ(Bytes(ModulePalette()), broken); }},
        {"no microscope configuration",
         [&] { fs::remove(Module() / "microscopeconf.xml"); },
         FALSE, {L"Workspaces Loading Failed! | Lumo"}, [] {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Rebuilds the fixture by hand, so each case starts from fresh folders and a fresh
        // application. The framework's own SetUp and TearDown still frame the whole loop.
        TearDown();
        SetUp();
        c.arrange();
        // A new recorder per case, so the boxes of an earlier case do not show up in this one's
        // list.
        RecordingDialogs dialogs;
        EXPECT_EQ(CLApplication::Instance()->OnInitialUpdate(), c.bLoaded);
        EXPECT_EQ(Texts(dialogs), c.messages);
        c.check();
        if (c.bLoaded) {
            CLWorkspaces* pWorkspaces = CLWorkspaces::Instance();
            ASSERT_NE(pWorkspaces->GetItemProfile(), nullptr);
            // The model layer must use the same palette object as the workspace, not a second one
            // loaded from the same file.
            EXPECT_EQ(KzoInterface::GetDefItemProfile(), pWorkspaces->GetItemProfile());
            EXPECT_NE(pWorkspaces->GetPalette(CLWorkspaces::kMicroscopeConfPalette), nullptr);
            EXPECT_NE(pWorkspaces->GetPalette(CLWorkspaces::kUserDefinedPalette), nullptr);
        }
    }
}

TEST_F(WorkspacesTest, APaletteWrittenBackAtCloseIsTheOneTheNextStartLoads)
{
    RecordingDialogs dialogs;
    ASSERT_TRUE(CLApplication::Instance()->OnInitialUpdate());
    CLItemProfile* pPalette = CLWorkspaces::Instance()->GetItemProfile();
    // Adding a group is what marks the palette as modified, and closing writes a palette back
    // because of that mark.
    ASSERT_NE(pPalette->CreatePaletteItemGroup(L"Added At Run Time"), nullptr);
    EXPECT_TRUE(pPalette->GetModified());
    CLApplication::Instance()->OnAppClose();
    CLApplication::Destroy();
    ASSERT_TRUE(fs::exists(UserPalette()));
    EXPECT_EQ(Bytes(ModulePalette()), Delivered("defaultpalette.xml"));

    // The model layer's singleton goes as well, so the next start has to read the group back from
    // the file and cannot find it in memory.
    KzoInterface::Destroy();
    ASSERT_TRUE(CLApplication::Instance()->OnInitialUpdate());
    pPalette = CLWorkspaces::Instance()->GetItemProfile();
    // The user's copy exists now, so it is the one loaded in place of the delivered palette.
    EXPECT_EQ(path(pPalette->GetFileName()), UserPalette());
    ASSERT_NE(pPalette->GetWorkbenchGroup(), nullptr);
    EXPECT_NE(pPalette->GetWorkbenchGroup()->GetChildGroup(L"Added At Run Time"), nullptr);
    // The backup follows what the user's start read.
    EXPECT_EQ(Bytes(UserBackup()), Bytes(UserPalette()));
    EXPECT_TRUE(dialogs.Calls().empty());
}

TEST_F(WorkspacesTest, AnUnmodifiedPaletteIsNotWrittenAtClose)
{
    RecordingDialogs dialogs;
    ASSERT_TRUE(CLApplication::Instance()->OnInitialUpdate());
    CLApplication::Instance()->OnAppClose();
    // A start that changed nothing leaves no user copy behind, so the next one reads the delivered
    // palette again.
    EXPECT_FALSE(fs::exists(UserPalette()));
    EXPECT_FALSE(fs::exists(Module() / "defaultpalette.xml.back"));
}

TEST_F(WorkspacesTest, ModelPaletteGroupsByPaletteAndSpaceName)
{
    RecordingDialogs dialogs;
    ASSERT_TRUE(CLApplication::Instance()->OnInitialUpdate());
    CLWorkspaces* pWorkspaces = CLWorkspaces::Instance();
    const CLItemProfile* pDefault = pWorkspaces->GetItemProfile();
    const CLItemProfile* pMicroscope = pWorkspaces->GetPalette(L"microscopeconf");
    struct Case {
        const wchar_t* palette;
        const wchar_t* space;
        const CPaletteItemGroup* expected;
    };
    // Both names must match exactly: "workbench" finds the group, while "Workbench" gives a null
    // pointer, as does an unknown space or palette.
    const Case cases[] = {
        {L"defaultpalette", L"workbench", pDefault->GetWorkbenchGroup()},
        {L"defaultpalette", L"procedurespace", pDefault->GetProcedureSpaceGroup()},
        {L"microscopeconf", L"workbench", pMicroscope->GetWorkbenchGroup()},
        {L"defaultpalette", L"Workbench", nullptr},
        {L"defaultpalette", L"dashboard", nullptr},
        {L"nosuchpalette", L"workbench", nullptr},
    };
    // Without these two checks, a palette lacking its groups would pass the table by comparing
    // null with null.
    EXPECT_NE(pDefault->GetWorkbenchGroup(), nullptr);
    EXPECT_NE(pDefault->GetProcedureSpaceGroup(), nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::wstring(c.palette) + L"/" + c.space);
        EXPECT_EQ(pWorkspaces->GetModelPaletteGroup(c.palette, c.space), c.expected);
    }
    EXPECT_EQ(pWorkspaces->GetPalette(L"nosuchpalette"), nullptr);
}

TEST_F(WorkspacesTest, AnEntryForAUserDefinedItemGoesIntoItsGroupOnce)
{
    RecordingDialogs dialogs;
    ASSERT_TRUE(CLApplication::Instance()->OnInitialUpdate());
    CLItemProfile* pPalette = CLWorkspaces::Instance()->GetItemProfile();
    // Clears the mark first, so that finding it set at the end is due to the entry and its group.
    pPalette->SetModified(0);
    CClassRefPtr<CKzoItemInfo> pInfo(new CKzoItemInfo());
    pInfo->m_strName = L"LockedAmp";
    pInfo->m_strDisplayName = L"Locked Amplifier";

    // The group does not have to exist: it is made under the workbench group on the way, and the
    // entry takes its name from m_strName, not from the display name.
    CPaletteItem* pEntry = pPalette->CreateNewPaletteItem(pInfo.get(), L"External Hardware");
    ASSERT_NE(pEntry, nullptr);
    EXPECT_EQ(pEntry->GetItemInfo(), pInfo.get());
    EXPECT_EQ(pEntry->GetName(), L"LockedAmp");
    CPaletteItemGroup* pGroup = pPalette->GetWorkbenchGroup()->GetChildGroup(L"External Hardware");
    ASSERT_NE(pGroup, nullptr);
    EXPECT_EQ(pGroup->GetItem(pInfo.get()), pEntry);
    // Asking again for the group or the entry returns the existing object, so the group still has
    // one child after the repeated call.
    EXPECT_EQ(pPalette->CreatePaletteItemGroup(L"External Hardware"), pGroup);
    EXPECT_EQ(pPalette->CreateNewPaletteItem(pInfo.get(), L"External Hardware"), pEntry);
    EXPECT_EQ(pGroup->GetChildren().size(), 1u);
    EXPECT_TRUE(pPalette->GetModified());
    // Without an item info there is nothing to make an entry for, and the result is a null
    // pointer.
    EXPECT_EQ(pPalette->CreateNewPaletteItem(nullptr, L"External Hardware"), nullptr);
}

}  // namespace
