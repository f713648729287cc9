/*
 * Exercises palette loading and saving, descriptor registration and icon lookup against real files
 * in folders that the fixture provides. The palette tests mostly write XML to the scratch folder,
 * load it into a CItemProfile and check the descriptors, groups and lists it gives out, some of
 * them saving it again to compare the text. The icon tests place small PNG files in the program's
 * and the user's folders and read pixels back through the descriptors. The last test feeds in
 * extremely deep nesting and checks that reading stops at a fixed depth.
 */
#include <png.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "kzo/model/IconFiles.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemProfile.h"
#include "kzo/model/KzoCompItemInfo.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/PaletteItem.h"
#include "kzo/model/VtUtil.h"
#include "kzo/tests/ModuleFolderFixture.h"
#include "kzo/tests/support/DescriptorBuilder.h"
#include "kzo/tests/support/FakeHix.h"
#include "platform/LastError.h"

using kzo_test::ReadBytes;
using kzo_test::Wide;
using kzo_test::WriteBytes;

namespace {

namespace fs = std::filesystem;

// A PNG of the given ARGB pixels, row by row.
void WritePng(const fs::path& path, int width, int height, const std::vector<uint32_t>& argb)
{
    // Callers name files in folders that may not exist yet, such as Images/sub.
    fs::create_directories(path.parent_path());
    // The bytes go out lowest first: 0xFF102030 becomes 30 20 10 FF, which is blue, green, red,
    // alpha, as PNG_FORMAT_BGRA expects.
    std::vector<uint8_t> bgra;
    for (uint32_t p : argb)
        bgra.insert(bgra.end(), {uint8_t(p), uint8_t(p >> 8), uint8_t(p >> 16), uint8_t(p >> 24)});
    png_image image;
    // libpng's simplified API wants the structure cleared and its version set before the call; its
    // opaque pointer in particular must be null.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_BGRA;
    // The row stride is four bytes a pixel, so argb must hold width times height values. A failed
    // write ends only this helper, not the test that called it.
    ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, bgra.data(), width * 4, nullptr));
}

// The palette most tests start from: a shared list with one parameter, a kind that uses it, a
// hidden empty group and a composite. Tests depend on its exact texts; one of them replaces
// "Lock-in" in it, for instance.
const wchar_t* const kPalette =
    L"<?xml version = \"1.0\"?>\n"
    L"<Workspace Version=\"2.12\">\n"
    L"  <Workbench Name=\"Hardware\">\n"
    L"    <DefParameters Name=\"Common\" Id=\"7\">\n"
    L"      <Parameter Name=\"Gain\" DataType=\"double\" ID=\"150\" ParameterType=\"Variable\" DefaultValue=\"1\">"
    L"<Variable MinValue=\"0\" MaxValue=\"9\"/></Parameter>\n"
    L"    </DefParameters>\n"
    L"    <PaletteGroup Name=\"Blocks\" GroupType=\"Signal\">\n"
    L"      <PaletteItem Name=\"Lockin\" ID=\"8101\" DisplayName=\"Lock-in\">\n"
    L"        <Parameters><UseParameter Name=\"Common\"/></Parameters>\n"
    L"      </PaletteItem>\n"
    L"    </PaletteGroup>\n"
    L"    <PaletteGroup Name=\"Hidden\" Visible=\"0\"/>\n"
    L"    <PaletteGroup Name=\"Heads\" GroupType=\"IHL Composite\">\n"
    L"      <PaletteItem Name=\"Composite_Item\" ID=\"8563\" DisplayName=\"My Head\"/>\n"
    L"    </PaletteGroup>\n"
    L"  </Workbench>\n"
    L"  <ProcedureSpace/>\n"
    L"</Workspace>\n";

// Cuts each character down to one byte, which is right for ASCII text only. A test that needs
// other bytes puts them in after this step.
std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

// Supplies palette files to load. The folders behind Scratch(), Module() and UserData() come from
// the base fixture.
class PaletteTest : public kzo_test::ModuleFolderTest {
protected:
    // A second call with the same name is meant to replace the first file, so a test that needs
    // both passes a name of its own.
    fs::path WritePalette(const std::wstring& text, const char* name = "palette.xml")
    {
        fs::create_directories(Scratch());
        const fs::path path = Scratch() / name;
        WriteBytes(path, Narrow(text));
        return path;
    }
};

using IconTest = PaletteTest;

}  // namespace

TEST_F(PaletteTest, LoadsGroupsEntriesSharedListsAndCompositeKeys)
{
    CItemProfile profile;
    ASSERT_EQ(profile.LoadPalette(Wide(WritePalette(kPalette)).c_str()), 1);
    ASSERT_NE(profile.GetWorkbenchGroup(), nullptr);
    ASSERT_NE(profile.GetProcedureSpaceGroup(), nullptr);
    CKzoItemInfo* lockin = profile.GetItemInfoFromType(kItemLockin8101);
    ASSERT_NE(lockin, nullptr);
    EXPECT_EQ(profile.GetTypeFromName(L"Lockin"), kItemLockin8101);
    // An unknown name gives 0 rather than an error.
    EXPECT_EQ(profile.GetTypeFromName(L"Unknown"), 0);
    EXPECT_EQ(profile.GetTypeFromName(L"Composite_Item"), kItemHWComposite);
    ASSERT_NE(lockin->GetParamInfo(150), nullptr);
    // Gain reached Lockin through UseParameter. The flag and the list's name record that, so that
    // saving can write the reference again and not a copy.
    EXPECT_EQ(lockin->GetParamInfo(150)->m_bFromSharedList, 1);
    EXPECT_EQ(lockin->m_lstUsedParamLists, (std::vector<std::wstring>{L"Common"}));

    CPaletteItemGroup* hidden = nullptr;
    // GetChildGroup goes by the GroupType, since this group's Name is "Heads". The hidden group
    // has no GroupType and is therefore looked for by name.
    CPaletteItemGroup* heads = profile.GetWorkbenchGroup()->GetChildGroup(L"IHL Composite");
    for (const auto& child : profile.GetWorkbenchGroup()->GetChildren()) {
        if (child->GetName() == L"Hidden")
            hidden = static_cast<CPaletteItemGroup*>(child.get());
    }
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(hidden->GetVisible(), 0);
    ASSERT_NE(heads, nullptr);
    ASSERT_EQ(heads->GetChildren().size(), 1u);
    auto* head = static_cast<CPaletteItem*>(heads->GetChildren().front().get());
    auto* headInfo = dynamic_cast<CKzoCompItemInfo*>(head->GetItemInfo());
    ASSERT_NE(headInfo, nullptr);
    // A composite's key is its display name with special characters replaced, followed by its
    // GUID: "My Head" becomes "My-Head" plus the GUID text. The palette gives no GUID, so it is
    // taken from the loaded descriptor.
    const std::wstring key = L"My-Head" + CVtUtil::GetStringFromGUID(headInfo->m_guidComposite);
    EXPECT_EQ(profile.GetCompositeItemInfoFromName(key.c_str(), kItemHWComposite), headInfo);
    // The kind is part of the lookup, so the right key under the wrong composite kind finds
    // nothing.
    EXPECT_EQ(profile.GetCompositeItemInfoFromName(key.c_str(), kItemActionComposite), nullptr);
    EXPECT_EQ(profile.GetWorkbenchGroup()->GetPaletteItem(kItemLockin8101)->GetItemInfo(), lockin);
    // The group does hold a hardware composite, yet asking by kind gives null: composites are
    // found by key.
    EXPECT_EQ(heads->GetItem(kItemHWComposite), nullptr);
    EXPECT_EQ(profile.GetWorkbenchGroup()->GetPaletteItem(kItemActionComposite), nullptr);
    // IsTypeOf also accepts a base class, so an entry answers to CPaletteItemBase, while a group
    // does not pass for an entry.
    EXPECT_TRUE(head->IsTypeOf(CPaletteItemBase::GetClassType()));
    EXPECT_TRUE(heads->IsTypeOf(CPaletteItemGroup::GetClassType()));
    EXPECT_FALSE(heads->IsTypeOf(CPaletteItem::GetClassType()));
}

TEST_F(PaletteTest, WrittenPaletteDropsVisibleEmptiesIhlCompositesAndIsStable)
{
    CItemProfile profile;
    ASSERT_EQ(profile.LoadPalette(Wide(WritePalette(kPalette)).c_str()), 1);
    const fs::path first = Scratch() / "first.xml";
    const fs::path second = Scratch() / "second.xml";
    ASSERT_EQ(profile.WritePalette(Wide(first).c_str()), 1);
    const std::string bytes = ReadBytes(first);
    EXPECT_NE(bytes.find("Version=\"2.12\""), std::string::npos) << bytes;
    // The attribute is not saved, although kPalette hides one group with it.
    EXPECT_EQ(bytes.find("Visible"), std::string::npos) << bytes;
    // The composite group itself is kept as an empty element, but its entry "My Head" is left out.
    EXPECT_NE(bytes.find("GroupType=\"IHL Composite\"/>"), std::string::npos) << bytes;
    EXPECT_EQ(bytes.find("My Head"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("<UseParameter Name=\"Common\"/>"), std::string::npos) << bytes;
    // First and last position agree when the text occurs once; a copy inside Lockin's own entry
    // would set them apart.
    EXPECT_EQ(bytes.find("Name=\"Gain\""), bytes.rfind("Name=\"Gain\"")) << bytes;   // only in the shared list

    CItemProfile again;
    ASSERT_EQ(again.LoadPalette(Wide(first).c_str()), 1);
    ASSERT_EQ(again.WritePalette(Wide(second).c_str()), 1);
    // The first file differs from kPalette because saving drops parts of it. From then on, loading
    // and saving must change nothing, byte for byte.
    EXPECT_EQ(ReadBytes(second), bytes);
}

TEST_F(PaletteTest, AKindInACompositeGroupKeepsItsTypeThroughSaveAndReload)
{
    // The entry is an ordinary kind that stands in a group of composites. The group must not turn
    // it into a composite, neither on loading nor on saving.
    const std::wstring palette = L"<Workspace Version=\"2.12\"><Workbench><PaletteGroup GroupType=\"Scan Heads\">"
                                 L"<PaletteItem ID=\"9649\"></PaletteItem></PaletteGroup></Workbench></Workspace>";
    CItemProfile profile;
    ASSERT_EQ(profile.LoadPalette(Wide(WritePalette(palette)).c_str()), 1);
    ASSERT_NE(profile.GetItemInfoFromType(kItemPsdAlignmentWindow), nullptr);
    const fs::path written = Scratch() / "written.xml";
    ASSERT_EQ(profile.WritePalette(Wide(written).c_str()), 1);
    // A guid in the saved text would mean that the entry had been written as a composite.
    EXPECT_EQ(ReadBytes(written).find("guid"), std::string::npos) << ReadBytes(written);
    CItemProfile again;
    ASSERT_EQ(again.LoadPalette(Wide(written).c_str()), 1);
    EXPECT_NE(again.GetItemInfoFromType(kItemPsdAlignmentWindow), nullptr);
}

TEST_F(PaletteTest, NonAsciiNamesReadBackAsWrittenAndOldFilesStillRead)
{
    // "\u00C5\u2039" is C5 8B in Windows-1252, which is also the UTF-8 of U+014B.
    const std::wstring name = L"\u00C5\u2039 \u00E9\u014B";
    CItemProfile profile;
    ASSERT_EQ(profile.LoadPalette(Wide(WritePalette(kPalette)).c_str()), 1);
    CKzoItemInfo* pInfo = profile.GetItemInfoFromType(kItemLockin8101);
    ASSERT_NE(pInfo, nullptr);
    // The name is changed on the registered descriptor, which the palette entry shares, so saving
    // picks it up.
    pInfo->m_strDisplayName = name;
    const fs::path written = Scratch() / "named.xml";
    ASSERT_EQ(profile.WritePalette(Wide(written).c_str()), 1);
    const std::string bytes = ReadBytes(written);
    // Character references keep the file in plain ASCII, which reads the same as Windows-1252 and
    // as UTF-8. The ambiguous pair C5 8B therefore never reaches the file.
    EXPECT_NE(bytes.find("DisplayName=\"&#xC5;&#x2039; &#xE9;&#x14B;\""), std::string::npos) << bytes;
    // The cast is needed where char is signed: a byte such as 0xC5 would be negative there and
    // pass the comparison.
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
    CItemProfile again;
    ASSERT_EQ(again.LoadPalette(Wide(written).c_str()), 1);
    ASSERT_NE(again.GetItemInfoFromType(kItemLockin8101), nullptr);
    EXPECT_EQ(again.GetItemInfoFromType(kItemLockin8101)->m_strDisplayName, name);

    // A file of raw Windows-1252 letters, as written before, reads as it did.
    std::string old = Narrow(kPalette);
    // The byte E9 followed by "i" is not valid UTF-8 but is é in Windows-1252, so the reader has
    // to fall back to the older encoding. The byte is put in after narrowing, and the 7 is the
    // length of "Lock-in".
    old.replace(old.find("Lock-in"), 7, "Lock\xE9in");
    fs::create_directories(Scratch());
    WriteBytes(Scratch() / "old.xml", old);
    CItemProfile older;
    ASSERT_EQ(older.LoadPalette(Wide(Scratch() / "old.xml").c_str()), 1);
    ASSERT_NE(older.GetItemInfoFromType(kItemLockin8101), nullptr);
    EXPECT_EQ(older.GetItemInfoFromType(kItemLockin8101)->m_strDisplayName, L"Lock\u00E9in");
}

TEST_F(PaletteTest, RefusedFilesSetTheLastErrorAndLeaveTheProfileAlone)
{
    // A version other than 2.12, or none, is refused with 1756. A wrong root element and XML that
    // breaks off both give 13.
    const struct {
        const wchar_t* root;
        uint32_t error;
    } cases[] = {
        {L"<Workspace Version=\"2.13\"><Workbench/></Workspace>", 1756},
        {L"<Workspace><Workbench/></Workspace>", 1756},
        {L"<Other Version=\"2.12\"/>", 13},
        {L"<Workspace Version=\"2.12\"><Workbench>", 13},
    };
    CItemProfile profile;
    ASSERT_EQ(profile.LoadPalette(Wide(WritePalette(kPalette)).c_str()), 1);
    CKzoItemInfo* lockin = profile.GetItemInfoFromType(kItemLockin8101);
    for (const auto& c : cases) {
        // Cleared for each case, so that an error left by the case before cannot satisfy the
        // check.
        platform::SetLastError(0);
        EXPECT_EQ(profile.LoadPalette(Wide(WritePalette(c.root, "bad.xml")).c_str()), 0) << c.root;
        EXPECT_EQ(platform::GetLastError(), c.error) << c.root;
        // The same pointer as before is expected, not an equal descriptor: a refused file must be
        // rejected before anything of the loaded palette is replaced.
        EXPECT_EQ(profile.GetItemInfoFromType(kItemLockin8101), lockin);
    }
    EXPECT_EQ(profile.LoadPalette(Wide(Scratch() / "missing.xml").c_str()), 0);
    EXPECT_EQ(platform::GetLastError(), 2u);
    // Spaces around the version are accepted, and a workspace without a workbench still counts as
    // a loaded palette.
    EXPECT_EQ(profile.LoadPalette(Wide(WritePalette(L"<Workspace Version=\" 2.12 \"/>", "spaced.xml")).c_str()), 1);
    EXPECT_EQ(profile.GetItemInfoFromType(kItemLockin8101), nullptr);   // the old palette went with it
}

TEST_F(PaletteTest, RegisteringAgainTakesNoSecondReferenceAndReplacedEntriesAreReleased)
{
    CItemProfile profile;
    auto first = DescriptorBuilder(kItemLockin8101, L"A").Build();
    auto second = DescriptorBuilder(kItemLockin8101, L"B").Build();
    profile.AddItemInfoToMap(first.get());
    profile.AddItemInfoToMap(first.get());
    // One reference is held by this test and one by the map; the second registration of the same
    // descriptor added none.
    EXPECT_EQ(first->GetRefCount(), 2);
    profile.AddItemInfoToMap(second.get());
    // The second descriptor has the same kind and takes the first one's place, so the map's
    // reference to the first is given back.
    EXPECT_EQ(first->GetRefCount(), 1);
    EXPECT_EQ(profile.GetItemInfoFromType(kItemLockin8101), second.get());
    // Registering also points the descriptor back at its profile.
    EXPECT_EQ(second->m_pItemProfile, &profile);
    profile.RemoveItemInfoFromMap(second.get());
    EXPECT_EQ(profile.GetItemInfoFromType(kItemLockin8101), nullptr);
    EXPECT_EQ(second->GetRefCount(), 1);

    auto user = DescriptorBuilder(kItemExternalRealHW, L"Ext").Build();
    user->SetUserDefinedHWItemGUID(CVtUtil::GetGUIDFromString(L""));
    profile.AddItemInfoToMap(user.get());
    // User-defined hardware is registered under its GUID and not under its kind, which is why the
    // lookup by type below finds nothing.
    EXPECT_EQ(profile.GetUserDefinedHWItemInfo(CVtUtil::GetStringFromGUID(user->GetUserDefinedHWItemGUID())), user.get());
    EXPECT_TRUE(profile.IsUDItemAlreadyDefined(nullptr, L"Ext"));
    EXPECT_EQ(profile.GetItemInfoFromType(kItemExternalRealHW), nullptr);

    // Loading twice frees the first palette's tree and registrations.
    const std::wstring path = Wide(WritePalette(kPalette));
    ASSERT_EQ(profile.LoadPalette(path.c_str()), 1);
    ASSERT_EQ(profile.LoadPalette(path.c_str()), 1);
    EXPECT_EQ(profile.GetItemInfoFromType(kItemLockin8101)->GetRefCount(), 2);   // entry and map
}

TEST_F(PaletteTest, KindsShareTheGeneralDescriptorsThatAreTheSameForEveryKind)
{
    // K0 and K1 declare no parameters, while K2 brings its own parameter under id 3. This shows
    // both what the loader adds and what it leaves alone.
    const std::wstring palette =
        L"<?xml version = \"1.0\"?>\n<Workspace Version=\"2.12\"><Workbench><PaletteGroup Name=\"B\">"
        L"<PaletteItem Name=\"K0\" ID=\"8101\" DisplayName=\"First\"/>"
        L"<PaletteItem Name=\"K1\" ID=\"8102\" DisplayName=\"Second\"/>"
        L"<PaletteItem Name=\"K2\" ID=\"8103\" DisplayName=\"Third\"><Parameters>"
        L"<Parameter Name=\"Show\" DataType=\"double\" ID=\"3\" ParameterType=\"Variable\" DefaultValue=\"1\">"
        L"<Variable MinValue=\"0\" MaxValue=\"9\"/></Parameter></Parameters></PaletteItem>"
        L"</PaletteGroup></Workbench><ProcedureSpace/></Workspace>";
    CItemProfile profile;
    ASSERT_EQ(profile.LoadPalette(Wide(WritePalette(palette)).c_str()), 1);
    CKzoItemInfo* first = profile.GetItemInfoFromType(kItemLockin8101);
    CKzoItemInfo* second = profile.GetItemInfoFromType(8102);
    CKzoItemInfo* third = profile.GetItemInfoFromType(8103);
    ASSERT_TRUE(first && second && third);
    for (CKzoItemInfo* info : {first, second, third}) {
        SCOPED_TRACE(info->m_strName);
        ASSERT_NE(info->GetParamInfo(1), nullptr);
        ASSERT_NE(info->GetParamInfo(2), nullptr);
        ASSERT_NE(info->GetParamInfo(3), nullptr);
        // Parameter 1 has the kind's display name as its default value, so it cannot be one object
        // for all kinds.
        EXPECT_EQ(info->GetParamInfo(1)->m_vtDefaultValue.GetString(), info->m_strDisplayName);
        EXPECT_EQ(info->GetParamInfo(2)->m_strName, L"Description");
        EXPECT_EQ(info->GetParamInfo(2)->m_nParameterType, 3);
    }
    EXPECT_NE(first->GetParamInfo(1), second->GetParamInfo(1));   // the name differs per kind
    // Pointers are compared: kinds whose general parameter is the same hold one descriptor between
    // them. A change made through one of them would therefore show in the others.
    EXPECT_EQ(first->GetParamInfo(2), second->GetParamInfo(2));
    EXPECT_EQ(first->GetParamInfo(2), third->GetParamInfo(2));
    EXPECT_EQ(first->GetParamInfo(3), second->GetParamInfo(3));
    EXPECT_EQ(first->GetParamInfo(3)->m_strName, L"Show in Dashboard");
    EXPECT_TRUE(first->GetParamInfo(3)->m_vtDefaultValue.GetValue<bool>());
    EXPECT_EQ(third->GetParamInfo(3)->m_strName, L"Show");   // the kind's own stays

    // A kind that needs its own takes a deep clone; the others keep theirs.
    CClassRefPtr<CKzoItemInfo> clone(first->Clone(true));
    // The deep clone has its own copy of the shared descriptor. Making that copy read-only must
    // not reach the kinds that still share the original.
    ASSERT_NE(clone->GetParamInfo(2), nullptr);
    EXPECT_NE(clone->GetParamInfo(2), first->GetParamInfo(2));
    clone->GetParamInfo(2)->m_bReadOnly = 1;
    EXPECT_EQ(second->GetParamInfo(2)->m_bReadOnly, 0);
}

TEST_F(PaletteTest, ReplaceSpecialChars)
{
    // The replacement is not one for one: the three characters " + " give two dashes, so nine
    // characters become eight. Neighbouring dashes are not merged.
    EXPECT_EQ(CItemProfile::ReplaceSpecialChars(L"A + B/C D"), L"A--B-C-D");
    EXPECT_EQ(CItemProfile::ReplaceSpecialChars(L"plain"), L"plain");
}

TEST_F(PaletteTest, WriteIntoAReadOnlyFolderFailsAndKeepsTheOldFile)
{
    // A profile that has loaded nothing has nothing to save, and says so with 0.
    CItemProfile empty;
    EXPECT_EQ(empty.WritePalette(Wide(Scratch() / "none.xml").c_str()), 0);

    CItemProfile profile;
    ASSERT_EQ(profile.LoadPalette(Wide(WritePalette(kPalette)).c_str()), 1);
    const fs::path folder = Scratch() / "locked";
    fs::create_directories(folder);
    const fs::path target = folder / "palette.xml";
    // The old file has to be in place before the folder is protected.
    WriteBytes(target, "old");
    if (!MakeReadOnly(folder))
        GTEST_SKIP() << "cannot protect the folder";
    EXPECT_EQ(profile.WritePalette(Wide(target).c_str()), 0);
    // A failed save must leave the old bytes whole, so the target may not be emptied before the
    // new text is ready to take its place.
    EXPECT_EQ(ReadBytes(target), "old");
}

TEST_F(PaletteTest, UserDefinedProfileLivesBesideTheProgram)
{
    // The order matters: this is checked while the user's folder has no such file yet, so the path
    // beside the program is given.
    EXPECT_EQ(CItemProfile::GetUserDefinedProfileFile(), Wide(Module() / "UserDefinedItems.xml"));
    WriteBytes(UserData() / "UserDefinedItems.xml", "x");
    // Once the user's folder has the file, it takes precedence. Its content "x" is no palette, so
    // finding it is enough.
    EXPECT_EQ(CItemProfile::GetUserDefinedProfileFile(), Wide(UserData() / "UserDefinedItems.xml"));
}

TEST_F(IconTest, SmallPngLoadsWithItsArgbPixels)
{
    // The pixels run row by row, so the second value is (1, 0) and the fourth (1, 1). The half
    // transparent 0x80405060 must come back unchanged, which it would not if the colours were
    // multiplied by alpha.
    WritePng(Module() / "Images" / "lockin_small.png", 2, 2, {0xFF102030u, 0x80405060u, 0x00000000u, 0xFFFFFFFFu});
    auto info = DescriptorBuilder(kItemLockin8101).Build();
    info->CreateIcon(L"lockin");
    platform::Bitmap* small = info->GetSmallImage();
    ASSERT_NE(small, nullptr);
    ASSERT_EQ(small->Width(), 2);
    EXPECT_EQ(small->Pixel(0, 0), 0xFF102030u);
    EXPECT_EQ(small->Pixel(1, 0), 0x80405060u);
    EXPECT_EQ(small->Pixel(1, 1), 0xFFFFFFFFu);
    ASSERT_NE(info->GetLargeImage(), nullptr);   // the small file stands in for the large one
    EXPECT_EQ(info->GetLargeImage()->Pixel(0, 0), 0xFF102030u);
}

TEST_F(IconTest, MissingIconFallsBackToTheDefaultImage)
{
    // The two default images lie in different folders, so the fallback must look in the program's
    // and in the user's folder for each size.
    WritePng(Module() / "Images" / "DefaultImage_small.png", 1, 1, {0xFF0000FFu});
    WritePng(UserData() / "Images" / "DefaultImage_large.png", 1, 1, {0xFF00FF00u});
    auto info = DescriptorBuilder(kItemLockin8101).Build();
    info->CreateIcon(L"nothing");
    EXPECT_EQ(info->GetSmallImage()->Pixel(0, 0), 0xFF0000FFu);
    EXPECT_EQ(info->GetLargeImage()->Pixel(0, 0), 0xFF00FF00u);
}

TEST_F(IconTest, UnreadableOrEscapingIconsGiveTheCachedEmptyBitmap)
{
    // No DefaultImage files are laid down here, so the fallback finds nothing either and the empty
    // bitmap is all that is left.
    fs::create_directories(Module() / "Images");
    // Begins like a PNG but holds no picture, so the file is found and then fails to decode.
    WriteBytes(Module() / "Images" / "broken_small.png", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR");
    // A valid picture just outside Images: if "../outside" were followed, it would load and the
    // bitmap would not be null.
    WritePng(Module() / "outside_small.png", 1, 1, {0xFFFFFFFFu});
    for (const wchar_t* name : {L"broken", L"none", L"../outside", L"/etc/passwd"}) {
        auto info = DescriptorBuilder(kItemLockin8101).Build();
        info->CreateIcon(name);
        platform::Bitmap* small = info->GetSmallImage();
        ASSERT_NE(small, nullptr) << name;
        EXPECT_TRUE(small->IsNull()) << name;
        // The same object again shows that a failure is remembered and not looked up anew on each
        // call. Callers get a bitmap without pixels, not a null pointer.
        EXPECT_EQ(info->GetSmallImage(), small);
        ASSERT_NE(info->GetLargeImage(), nullptr);
        EXPECT_TRUE(info->GetLargeImage()->IsNull()) << name;
    }
}

TEST_F(IconTest, KindsOfOnePaletteShareAnIconUntilOneChangesItsOwn)
{
    WritePng(Module() / "Images" / "lockin_large.png", 1, 1, {0xFF102030u});
    // Three kinds with the ids 8101 to 8103 name the same icon.
    std::wstring palette = L"<?xml version = \"1.0\"?>\n<Workspace Version=\"2.12\"><Workbench><PaletteGroup Name=\"B\">";
    for (int kind = 0; kind < 3; ++kind)
        palette += L"<PaletteItem Name=\"K" + std::to_wstring(kind) + L"\" ID=\"" +
                   std::to_wstring(kItemLockin8101 + kind) + L"\" Icon=\"lockin\"/>";
    palette += L"</PaletteGroup></Workbench><ProcedureSpace/></Workspace>";
    CItemProfile profile;
    ASSERT_EQ(profile.LoadPalette(Wide(WritePalette(palette)).c_str()), 1);
    CKzoItemInfo* first = profile.GetItemInfoFromType(kItemLockin8101);
    CKzoItemInfo* second = profile.GetItemInfoFromType(8102);
    CKzoItemInfo* third = profile.GetItemInfoFromType(8103);
    ASSERT_TRUE(first && second && third);
    // The fields are compared directly and before any getter is called, because GetLargeImage
    // gives the descriptor a bitmap of its own and ends the sharing.
    EXPECT_EQ(first->m_pLargeImage, second->m_pLargeImage);   // decoded once

    // A change through one descriptor's getter stays with that descriptor.
    first->GetLargeImage()->SetPixel(0, 0, 0xFFFFFFFFu);
    EXPECT_EQ(first->GetLargeImage()->Pixel(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(second->GetLargeImage()->Pixel(0, 0), 0xFF102030u);
    EXPECT_EQ(third->GetLargeImage()->Pixel(0, 0), 0xFF102030u);
    // Asking through the getter is enough to separate two kinds, even when neither has changed a
    // pixel.
    EXPECT_NE(second->GetLargeImage(), third->GetLargeImage());
    // A clone that is not deep must still not pass its pixel changes on to the descriptor it came
    // from.
    CClassRefPtr<CKzoItemInfo> clone(third->Clone(false));
    clone->GetLargeImage()->SetPixel(0, 0, 0u);
    EXPECT_EQ(third->GetLargeImage()->Pixel(0, 0), 0xFF102030u);
}

TEST_F(IconTest, LoadScopeFindsWhatSingleLookupsFind)
{
    WritePng(Module() / "Images" / "here_small.png", 1, 1, {0xFF0000FFu});
    WritePng(UserData() / "Images" / "there_small.png", 1, 1, {0xFF00FF00u});
    WritePng(Module() / "Images" / "sub" / "deep_small.png", 1, 1, {0xFF00FF00u});
    WritePng(Module() / "outside_small.png", 1, 1, {0xFFFFFFFFu});
    // Both links lie inside Images, but this one leads out of it and the next one stays within.
    // The lookup must judge by where a link ends.
    fs::create_symlink(Module() / "outside_small.png", Module() / "Images" / "link_small.png");
    fs::create_symlink(Module() / "Images" / "here_small.png", Module() / "Images" / "inner_small.png");
    for (const wchar_t* name : {L"here_small.png", L"there_small.png", L"sub/deep_small.png", L"link_small.png",
                                L"inner_small.png", L"../outside_small.png", L"none_small.png", L"", L".."}) {
        SCOPED_TRACE(name);
        // Looked up before the scope exists, so this is the plain answer that the scope's two
        // answers must match. Each name gets a fresh scope, and names that find nothing are
        // compared too.
        const fs::path single = kzo_icons::FindIconFile(L"Images", name);
        kzo_icons::CIconLoadScope scope;
        EXPECT_EQ(kzo_icons::FindIconFile(L"Images", name), single);
        EXPECT_EQ(kzo_icons::FindIconFile(L"Images", name), single);   // answered from the scope's memory
    }
    // Agreement alone would also hold if both ways were wrong in the same manner, so the two links
    // are checked for their actual result.
    EXPECT_TRUE(kzo_icons::FindIconFile(L"Images", L"link_small.png").empty());
    EXPECT_FALSE(kzo_icons::FindIconFile(L"Images", L"inner_small.png").empty());
}

TEST(DefaultPalette, DeliveredSkeletonLoadsFromBesideTheProgram)
{
    CItemProfile profile;
    // The file name is appended directly, so GetModuleFolder has to end with a separator.
    const std::wstring path = CILUtility::GetModuleFolder() + L"defaultpalette.xml";
    ASSERT_EQ(profile.LoadPalette(path.c_str()), 1);
    ASSERT_NE(profile.GetWorkbenchGroup(), nullptr);
    ASSERT_NE(profile.GetProcedureSpaceGroup(), nullptr);
    // The delivered block kinds stand in a group of their own.
    EXPECT_NE(profile.GetWorkbenchGroup()->GetChildGroup(L"Signal Chain"), nullptr);
    // The procedure kinds stand in the procedure space, the state first.
    ASSERT_FALSE(profile.GetProcedureSpaceGroup()->GetChildren().empty());
    // The cast gives null if a group stands first, so this checks the entry's place as well as its
    // kind.
    const auto* pFirst = dynamic_cast<const CPaletteItem*>(profile.GetProcedureSpaceGroup()->GetChildren().front().get());
    ASSERT_NE(pFirst, nullptr);
    EXPECT_EQ(pFirst->GetItemInfo()->m_eItemType, kItemState);
}

namespace {

// Far beyond the 32 levels that are kept, and deep enough that a reader calling itself once per
// level could run out of stack.
constexpr int kHostileLevels = 100000;

// A palette whose workbench holds the element, opened and closed the given number of times inside
// one another, around the innermost text.
std::wstring NestedPalette(const std::wstring& prefix, const std::wstring& open, const std::wstring& close,
                           const std::wstring& suffix, const std::wstring& innermost = L"")
{
    std::wstring text = L"<Workspace Version=\"2.12\"><Workbench>" + prefix;
    // Saves repeated regrowth of a large text: the palette groups alone take 38 characters a
    // level, 3.8 million in all. The 256 leaves room for the closing part.
    text.reserve(text.size() + kHostileLevels * (open.size() + close.size()) + 256);
    for (int i = 0; i < kHostileLevels; ++i)
        text += open;
    text += innermost;
    for (int i = 0; i < kHostileLevels; ++i)
        text += close;
    return text + suffix + L"</Workbench><ProcedureSpace/></Workspace>";
}

int GroupDepth(const CPaletteItemGroup& group)
{
    // The group passed in counts as 0. The function loops instead of calling itself, so that it
    // could also measure a tree that was not cut. It is meant for a chain with one child a level,
    // as the last child decides how it goes on.
    int depth = 0;
    for (const CPaletteItemGroup* pGroup = &group;;) {
        const CPaletteItemGroup* pChild = nullptr;
        for (const auto& child : pGroup->GetChildren())
            pChild = dynamic_cast<const CPaletteItemGroup*>(child.get());
        if (pChild == nullptr)
            return depth;
        pGroup = pChild;
        ++depth;
    }
}

int CompositeDepth(const CKzoParamInfo& info)
{
    // Follows the first sub-parameter at each level and stops at a descriptor with none, so the
    // result is the number of levels below the given one.
    int depth = 0;
    for (const CKzoParamInfo* pInfo = &info; pInfo->m_pSubParamInfos && !pInfo->m_pSubParamInfos->empty();
         pInfo = pInfo->m_pSubParamInfos->begin()->second.get())
        ++depth;
    return depth;
}

}  // namespace

TEST_F(PaletteTest, HostileNestingIsReadToABoundedDepthWithOneLogLine)
{
    // The fake collects the log lines and has to stay alive for as long as it is registered.
    FakeHix hix;
    KzoInterface::GetInstance()->RegisterHixInterface(&hix);
    {
        SCOPED_TRACE("palette groups");
        const fs::path path = WritePalette(NestedPalette(L"", L"<PaletteGroup Name=\"g\">", L"</PaletteGroup>", L"",
                                                         L"<PaletteItem Name=\"Lockin\" ID=\"8101\"/>"));
        CItemProfile profile;
        ASSERT_EQ(profile.LoadPalette(Wide(path).c_str()), 1);
        ASSERT_NE(profile.GetWorkbenchGroup(), nullptr);
        // Of the 100000 nested groups, 32 are kept below the workbench, and the file still counts
        // as loaded.
        EXPECT_EQ(GroupDepth(*profile.GetWorkbenchGroup()), 32);
        EXPECT_EQ(profile.GetItemInfoFromType(kItemLockin8101), nullptr);   // it stood below the cut
        // One line for the whole cut, not one for each level that was left out.
        EXPECT_EQ(hix.LogLines().size(), 1u);
    }
    {
        SCOPED_TRACE("composite parameter descriptors");
        const fs::path path =
            WritePalette(NestedPalette(L"<DefParameters Name=\"Deep\" Id=\"7\">",
                                       L"<Parameter Name=\"c\" DataType=\"composite\" ID=\"200\">", L"</Parameter>",
                                       L"</DefParameters>"),
                         "composites.xml");
        CItemProfile profile;
        ASSERT_EQ(profile.LoadPalette(Wide(path).c_str()), 1);
        ASSERT_NE(profile.GetWorkbenchGroup(), nullptr);
        const auto* pList = profile.GetWorkbenchGroup()->GetDefParameterList(L"Deep");
        ASSERT_NE(pList, nullptr);
        ASSERT_EQ(pList->size(), 1u);
        // The outermost parameter is not counted, so 33 descriptors remain in the chain.
        EXPECT_EQ(CompositeDepth(*pList->front()), 32);
        // The log is not cleared between the blocks: one line from the groups and one from this
        // palette.
        EXPECT_EQ(hix.LogLines().size(), 2u);
    }
    // The fake is a local object, so it is taken out before it goes away. Destroying the singleton
    // keeps this test's state from reaching later ones.
    KzoInterface::GetInstance()->RegisterHixInterface(nullptr);
    KzoInterface::Destroy();
}
