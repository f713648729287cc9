/*
 * Runs CClutLibrary against the static colour tables of CDisplayParams and a real preferences
 * file. The library counts positions: 0 is "********", the list follows from 1 and the default
 * entry comes last, at 3 while the list holds two tables. The fixture puts known tables into the
 * statics and restores the old ones afterwards. A test acts on a position and then looks at the
 * statics, the dialogs that were asked and, through Written, whether the change reached the file.
 */
#include "orvane/image/ClutLibrary.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "OrvaneTestFiles.h"
#include "fotrix/DisplayParams.h"
#include "fotrix/ImageDisplayProcessor.h"
#include "orvane/frames/AppPrefPersistence.h"
#include "qmvfileformat/LoadString.h"
#include "support/RecordingDialogs.h"

using fotrix::CDisplayParams;

namespace {

// The start hue tells the tables apart, and the end hue lies 10 above it. The 64 colours differ
// from the 32 in the fixture's current settings, so a stored change is visible.
tagsCLUTInfo Table(const wchar_t* name, float startHue)
{
    tagsCLUTInfo info;
    info.strName = name;
    info.sHSVStart = {startHue, 1.0f, 1.0f};
    info.sHSVEnd = {startHue + 10.0f, 1.0f, 1.0f};
    info.nColors = 64;
    return info;
}

// The library over the preferences on a file in a temporary folder, with the tables
// "Greyscale" and "Mine" and the default "MyDefault".
class ClutLibraryTest : public testing::Test {
protected:
    ClutLibraryTest()
        : m_savedTables(CDisplayParams::m_lstCLUTInfo), m_savedDefault(CDisplayParams::m_sDefaultCLUT),
          m_savedStart(CDisplayParams::m_HSVStart), m_savedEnd(CDisplayParams::m_HSVEnd),
          m_savedDirection(CDisplayParams::m_nColorDirection), m_savedColours(CDisplayParams::m_nNoOfColors),
          m_folder("lumo-clut")
    {
        // The statics were copied in the initialiser list, before this body overwrites them. The
        // shared preferences object is pointed at the temporary folder first, so that what the
        // tests store ends up there.
        Prefs().SetConfFile(orvane_test::WidePath(ConfFile()));
        CDisplayParams::m_lstCLUTInfo = {Table(L"Greyscale", 0.0f), Table(L"Mine", 100.0f)};
        CDisplayParams::m_sDefaultCLUT = Table(L"MyDefault", 200.0f);
        current.sHSVStart = {30.0f, 0.5f, 1.0f};
        current.sHSVEnd = {60.0f, 1.0f, 1.0f};
        current.nDirection = 5;   // clamped when stored
        current.nColors = 32;
    }
    ~ClutLibraryTest() override
    {
        // The path is replaced while the folder object still exists, since members are destroyed
        // only after this body.
        Prefs().SetConfFile(L"");
        CDisplayParams::m_lstCLUTInfo = m_savedTables;
        CDisplayParams::m_sDefaultCLUT = m_savedDefault;
        CDisplayParams::m_HSVStart = m_savedStart;
        CDisplayParams::m_HSVEnd = m_savedEnd;
        CDisplayParams::m_nColorDirection = m_savedDirection;
        CDisplayParams::m_nNoOfColors = m_savedColours;
    }
    static CAppPrefPersistence& Prefs() { return CAppPrefPersistence::GetInstance(); }
    std::filesystem::path ConfFile() const { return m_folder / "OrqConf.xml"; }
    // The callback reads typedName when the library asks for a name, not when the library is
    // built, so a test can change the answer in between. It holds this, so the library must not
    // outlive the fixture.
    CClutLibrary Library() { return CClutLibrary(Prefs(), nullptr, [this] { return typedName; }); }
    // The preferences file was written since the last call.
    bool Written()
    {
        const bool written = std::filesystem::exists(ConfFile());
        // Removing the file resets the answer: a later true can only come from a new write.
        std::filesystem::remove(ConfFile());
        return written;
    }

    // What the name callback returns; an empty optional stands for a cancelled dialog.
    std::optional<std::wstring> typedName = L"Fresh";
    SColorInfo current;

private:
    std::vector<tagsCLUTInfo> m_savedTables;
    tagsCLUTInfo m_savedDefault;
    tagsHSVColor m_savedStart;
    tagsHSVColor m_savedEnd;
    int32_t m_savedDirection;
    int32_t m_savedColours;
    orvane_test::TestFolder m_folder;
};

}  // namespace

TEST_F(ClutLibraryTest, BuiltInsAndTheDefaultEntryCannotBeSavedOrDeleted)
{
    const CClutLibrary library = Library();
    EXPECT_EQ(library.GetNames(), (std::vector<std::wstring>{L"********", L"Greyscale", L"Mine", L"MyDefault (Default)"}));
    EXPECT_FALSE(library.CanSaveOrDelete(0));
    EXPECT_FALSE(library.CanSaveOrDelete(1));
    EXPECT_TRUE(library.CanSaveOrDelete(2));
    EXPECT_FALSE(library.CanSaveOrDelete(3));
}

TEST_F(ClutLibraryTest, NewAppendsTheCurrentSettingsUnderTheTypedName)
{
    CClutLibrary library = Library();
    // Greyscale and Mine hold positions 1 and 2, so the appended table gets 3 and the default
    // entry moves on to 4.
    EXPECT_EQ(library.New(current), 3);
    ASSERT_EQ(CDisplayParams::m_lstCLUTInfo.size(), 3u);
    const tagsCLUTInfo& added = CDisplayParams::m_lstCLUTInfo.back();
    EXPECT_EQ(added.strName, L"Fresh");
    EXPECT_EQ(added.sHSVStart, current.sHSVStart);
    EXPECT_EQ(added.nDirection, 1);
    EXPECT_EQ(added.nColors, 32);
    EXPECT_TRUE(Written());

    typedName.reset();   // the name dialog cancelled
    EXPECT_FALSE(library.New(current).has_value());
    EXPECT_EQ(CDisplayParams::m_lstCLUTInfo.size(), 3u);
    EXPECT_FALSE(Written());
}

TEST_F(ClutLibraryTest, DeleteRefusesTheDefaultEntryAndAsksBeforeTheRest)
{
    RecordingDialogs dialogs;
    CClutLibrary library = Library();
    // Position 3 is the default entry and 0 is "********". Both are refused with a plain message
    // and no question, so no answer is prepared for them.
    EXPECT_FALSE(library.Delete(3).has_value());
    EXPECT_FALSE(library.Delete(0).has_value());
    ASSERT_EQ(dialogs.Calls().size(), 2u);
    EXPECT_EQ(dialogs.Calls()[0].text, CLoadString(CClutLibrary::kCannotDeleteStringId).GetResourceString());
    EXPECT_EQ(dialogs.Calls()[0].caption, CLoadString(CClutLibrary::kCannotDeleteCaptionId).GetResourceString());
    EXPECT_EQ(dialogs.Calls()[0].type, MB_OK | MB_ICONHAND);
    EXPECT_FALSE(Written());

    dialogs.Answer(IDNO);
    // Position 2 is list index 1, "Mine". Answering no must leave both tables in place.
    EXPECT_FALSE(library.Delete(2).has_value());
    EXPECT_EQ(CDisplayParams::m_lstCLUTInfo.size(), 2u);
    dialogs.Answer(IDYES);
    EXPECT_EQ(library.Delete(2), 2);   // the default entry moves up into the position
    ASSERT_EQ(CDisplayParams::m_lstCLUTInfo.size(), 1u);
    EXPECT_EQ(CDisplayParams::m_lstCLUTInfo[0].strName, L"Greyscale");
    EXPECT_EQ(dialogs.Calls().back().type, MB_YESNO);
    EXPECT_EQ(dialogs.Calls().back().caption, CLoadString(CClutLibrary::kConfirmDeleteCaptionId).GetResourceString());
    EXPECT_TRUE(Written());
}

TEST_F(ClutLibraryTest, SaveOverTheDefaultEntryStoresTheNameWithoutTheSuffix)
{
    RecordingDialogs dialogs;
    CClutLibrary library = Library();
    // GetNames shows this entry as "MyDefault (Default)", but that suffix must not get into the
    // stored name. No question is asked here, unlike for a named entry.
    EXPECT_EQ(library.Save(3, current), 3);
    EXPECT_EQ(CDisplayParams::m_sDefaultCLUT.strName, L"MyDefault");
    EXPECT_EQ(CDisplayParams::m_sDefaultCLUT.sHSVStart, current.sHSVStart);
    EXPECT_TRUE(dialogs.Calls().empty());
    EXPECT_TRUE(Written());

    // A named entry asks first; "********" asks for a name and inserts before the list.
    dialogs.Answer(IDYES);
    EXPECT_EQ(library.Save(2, current), 2);
    EXPECT_EQ(dialogs.Calls().back().caption, L"Warning");
    EXPECT_EQ(CDisplayParams::m_lstCLUTInfo[1].sHSVEnd, current.sHSVEnd);
    // The new table goes in at list index 0, which is position 1, so Greyscale and Mine each move
    // back by one.
    EXPECT_EQ(library.Save(0, current), 1);
    EXPECT_EQ(CDisplayParams::m_lstCLUTInfo[0].strName, L"Fresh");
    EXPECT_TRUE(Written());
}

TEST_F(ClutLibraryTest, MakeDefaultSwapsWithTheListAndSetsTheGlobalTable)
{
    CClutLibrary library = Library();
    // Position 2 is "Mine" at list index 1. It trades places with "MyDefault", so the list keeps
    // its size, and the result 3 is the position of the default entry.
    EXPECT_EQ(library.MakeDefault(2, current), 3);
    EXPECT_EQ(CDisplayParams::m_sDefaultCLUT.strName, L"Mine");
    ASSERT_EQ(CDisplayParams::m_lstCLUTInfo.size(), 2u);
    EXPECT_EQ(CDisplayParams::m_lstCLUTInfo[1].strName, L"MyDefault");
    EXPECT_EQ(library.GetNames().back(), L"Mine (Default)");
    // The global settings come from the current settings, with start hue 30, and not from the
    // table "Mine", whose start hue was 100.
    EXPECT_EQ(CDisplayParams::m_HSVStart, current.sHSVStart);
    EXPECT_EQ(CDisplayParams::m_nNoOfColors, 32);
    int count = 0;
    RGBQUAD* table = nullptr;
    CDisplayParams::GetGlobalColorTable(count, table);
    ASSERT_EQ(count, 32);
    std::vector<RGBQUAD> expected(32);
    // Direction 5 goes in unclamped, so the comparison holds only if it gives the same colours as
    // the direction used for the global table.
    fotrix::CImageDisplayProcessor::CreateColorTable(expected.data(), current.sHSVStart, current.sHSVEnd, current.nDirection, 32,
                                                     nullptr);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), table));
    EXPECT_TRUE(Written());
}
