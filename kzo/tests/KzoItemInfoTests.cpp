/*
 * Checks how item descriptors are read from and written to XML, cloned, counted against an
 * instance limit and chosen by item type. Many tests feed one PaletteItem element to a descriptor,
 * compare its fields, then write it out again and search the text or read it back, which holds
 * reader and writer to the same rules. Others start from a built descriptor and exercise pin
 * layouts in IHL files, peer types and notifications. Instance counting is a process-wide switch,
 * so it is turned on only inside a scope that turns it off again.
 */
#include <png.h>

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "kzo/model/IHLFile.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoCompItemInfo.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/KzoItemManager.h"
#include "kzo/model/KzoProcGroupItemInfo.h"
#include "kzo/model/VtUtil.h"
#include "kzo/tests/ModuleFolderFixture.h"
#include "kzo/tests/XmlTestHelpers.h"
#include "kzo/tests/support/DescriptorBuilder.h"
#include "kzo/tests/support/FakeIHLFile.h"
#include "kzo/tests/support/FakeItemProfile.h"
#include "kzo/tests/support/FakeUINotify.h"

using kzo_test::ReaderOnRoot;
using kzo_test::WrittenXml;

namespace {

// Gives the text a descriptor produces when it writes itself to a profile file. Tests search this
// text or hand it back to ReadItem for a round trip.
std::wstring WriteItem(CKzoItemInfo& info)
{
    return WrittenXml([&](CItemProfileFile& file) { info.Write(file); });
}

// The caller picks the descriptor class through T, since the ID in the element is not used here to
// choose one. The result is held by its base type, so tests of composites cast it to reach the
// derived fields.
template <typename T = CKzoItemInfo>
CClassRefPtr<CKzoItemInfo> ReadItem(const std::wstring& xml)
{
    CClassRefPtr<CKzoItemInfo> info(new T);
    auto reader = ReaderOnRoot(xml);
    info->Read(reader.get());
    return info;
}

// Counting on for one test.
struct CountingOn {
    // The switch is static, so it must go off even when a failed ASSERT returns from the test
    // early; the destructor still runs then. It sets 0 rather than the earlier value, so code
    // after the scope can rely on counting being off.
    CountingOn() { CKzoItemManager::EnableInstacneCounting(1); }
    ~CountingOn() { CKzoItemManager::EnableInstacneCounting(0); }
};

}  // namespace

TEST(PaletteItemElement, MissingVisibleAndLimitReadAsDefaultsAndAreNotWritten)
{
    auto info = ReadItem(L"<PaletteItem Name=\"Lockin\" ID=\"8101\" DisplayName=\"Lock-in\" Description=\"d\" Icon=\"li\"/>");
    EXPECT_EQ(info->m_eItemType, kItemLockin8101);
    // The defaults are 1 for visibility and -1 for the limit. The writer has to leave them out
    // again, so that an element without these attributes does not gain them by being loaded and
    // saved.
    EXPECT_EQ(info->m_bVisible, 1);
    EXPECT_EQ(info->m_nInstanceLimit, -1);
    EXPECT_EQ(info->m_bDock, 0);
    EXPECT_FALSE(info->HasUserDefinedHWItemGUID());
    const std::wstring xml = WriteItem(*info);
    EXPECT_EQ(xml.find(L"Visible"), std::wstring::npos) << xml;
    EXPECT_EQ(xml.find(L"InstanceCount"), std::wstring::npos) << xml;
    EXPECT_EQ(xml.find(L"<Parameters"), std::wstring::npos) << xml;   // general properties only
    EXPECT_EQ(xml.find(L"Dock"), std::wstring::npos) << xml;
}

TEST(PaletteItemElement, AttributeTextRules)
{
    // The flags read their text by different rules: "true" turns on Custom-Pin-Position but leaves
    // Dock at 0, while "TRUE" turns on Dock. The last row shows that a hidden item and a limit of
    // 2 are taken as numbers.
    const struct {
        const wchar_t* attributes;
        int dock;
        int custom;
        int visible;
        int limit;
    } cases[] = {
        {L"Dock=\"true\"", 0, 0, 1, -1},
        {L"Dock=\"TRUE\"", 1, 0, 1, -1},
        {L"Custom-Pin-Position=\"true\"", 0, 1, 1, -1},
        {L"Custom-Pin-Position=\"no\"", 0, 0, 1, -1},
        {L"Visible=\"0\" InstanceCount=\"2\"", 0, 0, 0, 2},
    };
    for (const auto& c : cases) {
        auto info = ReadItem(std::wstring(L"<PaletteItem Name=\"K\" ID=\"5\" ") + c.attributes + L"/>");
        EXPECT_EQ(info->m_bDock, c.dock) << c.attributes;
        EXPECT_EQ(info->m_bCustomPinPosition, c.custom) << c.attributes;
        EXPECT_EQ(info->m_bVisible, c.visible) << c.attributes;
        EXPECT_EQ(info->m_nInstanceLimit, c.limit) << c.attributes;
        // The second pass shows that the writer uses a spelling its own reader accepts. For the
        // "TRUE" row, a writer that put out "true" for Dock would come back as 0.
        auto again = ReadItem(WriteItem(*info));
        EXPECT_EQ(again->m_bDock, c.dock);
        EXPECT_EQ(again->m_bCustomPinPosition, c.custom);
        EXPECT_EQ(again->m_bVisible, c.visible);
        EXPECT_EQ(again->m_nInstanceLimit, c.limit);
    }
}

TEST(PaletteItemElement, GeneralPropertiesAreAddedAndWrittenOnlyBesideAFourth)
{
    auto info = ReadItem(L"<PaletteItem Name=\"K\" ID=\"5\" DisplayName=\"My Kind\"/>");
    // An element without Parameters still ends up with three general properties, under ids 1 to 3.
    // Property 1 takes the display name of the element as its default value.
    ASSERT_EQ(info->m_mapParamInfo.size(), 3u);
    EXPECT_EQ(info->GetParamInfo(1)->m_strName, L"Name");
    EXPECT_EQ(info->GetParamInfo(1)->m_vtDefaultValue.GetString(), L"My Kind");
    EXPECT_EQ(info->GetParamInfo(1)->m_nDisplayLocation, 4);
    EXPECT_EQ(info->GetParamInfo(2)->m_nParameterType, 3);
    EXPECT_TRUE(info->GetParamInfo(3)->m_vtDefaultValue.GetValue<bool>());
    // The flags are raised on the general properties so that the ReferenceAble check below tests
    // the writer's rule; with the flags at 0 the attribute might be missing for that reason alone.
    for (auto& [id, param] : info->m_mapParamInfo)
        param->m_bReferenceAble = param->m_bCanReference = 1;

    // One parameter beyond the general three is what brings the Parameters element into the text.
    // It is cloned because the descriptor it comes from is a temporary that is gone at the end of
    // this statement.
    info->SetParamInfo(
        100, DescriptorBuilder(kTestKindFive).Param(100, L"Gain", KYV_R8, 1, 1.0).Build()->GetParamInfo(100)->Clone());
    const std::wstring xml = WriteItem(*info);
    EXPECT_NE(xml.find(L"<Parameters>"), std::wstring::npos) << xml;
    EXPECT_NE(xml.find(L"Name=\"Show in Dashboard\""), std::wstring::npos) << xml;
    // Equal positions from the front and from the back mean that the attribute occurs at most once
    // in the whole text.
    EXPECT_EQ(xml.find(L"ReferenceAble"), xml.rfind(L"ReferenceAble")) << xml;   // only on "Gain"
    auto read = ReadItem(xml);
    EXPECT_EQ(read->m_mapParamInfo.size(), 4u);
}

TEST(PaletteItemElement, ItemParameterWithRepeatedIdKeepsTheSecond)
{
    auto info = ReadItem(L"<PaletteItem Name=\"K\" ID=\"5\"><Parameters>"
                         L"<Parameter Name=\"First\" DataType=\"int\" ID=\"100\" ParameterType=\"String\"/>"
                         L"<Parameter Name=\"Second\" DataType=\"int\" ID=\"100\" ParameterType=\"String\"/>"
                         L"</Parameters></PaletteItem>");
    ASSERT_NE(info->GetParamInfo(100), nullptr);
    // Parameters are looked up by id, so the element read later takes the place of the earlier one
    // instead of being rejected or stored beside it.
    EXPECT_EQ(info->GetParamInfo(100)->m_strName, L"Second");
}

TEST(PaletteItemElement, PinsRoundTripInOrder)
{
    auto built = DescriptorBuilder(kItemLockin8101)
                     .InPin(kTestPinIn11, L"A")
                     .InPin(kTestPinIn12, L"B")
                     .OutPin(kTestPinOut13, L"C")
                     .GeneralProperties()
                     .Build();
    auto read = ReadItem(WriteItem(*built));
    ASSERT_EQ(read->GetInPinInfo().size(), 2u);
    // The last pin must be the one that was added second; a reader that put new pins at the front
    // would fail here.
    EXPECT_EQ(read->GetInPinInfo().back()->m_ePinType, 12);
    ASSERT_EQ(read->GetOutPinInfo().size(), 1u);
    EXPECT_EQ(read->GetOutPinInfo().front()->m_strName, L"C");
    EXPECT_EQ(read->GetOutPinInfo().front()->m_eDirection, CKzoPinInfo::E_OUTPUT);
    // Comparing the two texts covers whatever the writer puts out for the pins and general
    // properties, beyond the few fields checked above.
    EXPECT_EQ(WriteItem(*read), WriteItem(*built));
}

TEST(PaletteItemElement, GuidSetsTheUserDefinedHardwareGuidExceptOnComposites)
{
    const wchar_t* guid = L"{12345678-1234-1234-1234-123456789ABC}";
    // The same guid attribute is given to four types, and only the external hardware type may
    // treat it as a hardware GUID. The other three must ignore it for this purpose.
    for (int type : {kItemExternalRealHW, kItemActionComposite, kItemHWComposite, kItemMicroscopeConfigurator}) {
        auto info = ReadItem(L"<PaletteItem Name=\"K\" ID=\"" + std::to_wstring(type) + L"\" guid=\"" + guid + L"\"/>");
        EXPECT_EQ(info->HasUserDefinedHWItemGUID(), type == kItemExternalRealHW) << type;
    }
    auto hw = ReadItem(std::wstring(L"<PaletteItem Name=\"K\" ID=\"8011\" guid=\"") + guid + L"\"/>");
    // The GUID must come out in the same form it was read in, with braces and capital letters, as
    // the search compares text.
    EXPECT_NE(WriteItem(*hw).find(guid), std::wstring::npos);
}

TEST(CompositeDescriptor, GuidCaptionAndFixedFlag)
{
    const std::wstring plain = L"<PaletteItem Name=\"Composite_Item\" ID=\"8563\" DisplayName=\"Head\"/>";
    auto first = ReadItem<CKzoCompItemInfo>(plain);
    auto second = ReadItem<CKzoCompItemInfo>(plain);
    auto& a = static_cast<CKzoCompItemInfo&>(*first);
    auto& b = static_cast<CKzoCompItemInfo&>(*second);
    // Without a guid attribute each read makes up a valid GUID of its own, which is why two
    // descriptors from the same text differ. Such a GUID does not count as fixed.
    EXPECT_TRUE(CVtUtil::IsValidGUID(a.m_guidComposite));
    EXPECT_NE(a.m_guidComposite, b.m_guidComposite);
    EXPECT_EQ(a.m_strCaption, L"Lumo Composite");
    EXPECT_FALSE(a.HasFixedGUID());
    EXPECT_FALSE(a.HasUserDefinedHWItemGUID());

    auto fixed = ReadItem<CKzoCompItemInfo>(L"<PaletteItem Name=\"C\" ID=\"3637\" CompositeFileName=\"c.ihl\" "
                                            L"guid=\"{DD53C84B-005E-45BC-8F9C-C756D03F778D}\"/>");
    auto& f = static_cast<CKzoCompItemInfo&>(*fixed);
    // A GUID given by the element is fixed, and it has to reach the written text together with the
    // file name, so that the composite keeps its identity when saved and loaded.
    EXPECT_TRUE(f.HasFixedGUID());
    EXPECT_EQ(f.m_strCompositeFileName, L"c.ihl");
    const std::wstring xml = WriteItem(f);
    EXPECT_NE(xml.find(L"CompositeFileName=\"c.ihl\""), std::wstring::npos);
    EXPECT_NE(xml.find(L"{DD53C84B-005E-45BC-8F9C-C756D03F778D}"), std::wstring::npos);
}

TEST(CompositeDescriptor, ImagesComeFromTheProfileAndSurviveTheFile)
{
    FakeItemProfile profile;
    profile.SetCompositeImage(L"Head", 3, 2);
    CClassRefPtr<CKzoItemInfo> info(new CKzoCompItemInfo);
    info->m_eItemType = kItemHWComposite;
    info->m_strDisplayName = L"Head";
    // The descriptor gets the address of a local profile. The profile is declared first and
    // therefore destroyed last, so the pointer stays valid as long as the descriptor lives.
    info->m_pItemProfile = &profile;
    ASSERT_NE(info->GetLargeImage(), nullptr);
    EXPECT_EQ(info->GetLargeImage()->Width(), 3);
    // The pixel marks the descriptor's own copy of the picture, so it can reappear after the round
    // trip only if the written text carries the pixel data.
    info->GetLargeImage()->SetPixel(1, 1, 0x80112233u);
    info->GetLargeImage();
    EXPECT_EQ(profile.Requests(), 1);   // cached

    auto read = ReadItem<CKzoCompItemInfo>(WriteItem(*info));
    // With no profile to ask, the image found below must have come from the element that was read.
    read->m_pItemProfile = nullptr;
    ASSERT_NE(read->GetLargeImage(), nullptr);
    EXPECT_EQ(read->GetLargeImage()->Height(), 2);
    EXPECT_EQ(read->GetLargeImage()->Pixel(1, 1), 0x80112233u);
}

TEST(ItemDescriptor, DeepCloneCopiesDescriptorsShallowSharesThem)
{
    auto source = DescriptorBuilder(kItemLockin8101)
                      .Param(100, L"Gain", KYV_R8, 1, 1.0)
                      .InPin(kTestPinIn11)
                      .OutPin(kTestPinOut12)
                      .Limit(3)
                      .Build();
    CClassRefPtr<CKzoItemInfo> deep(source->Clone(true));
    CClassRefPtr<CKzoItemInfo> shallow(source->Clone(false));
    // A count of 1 means the smart pointer is the only holder; an extra reference left behind by
    // Clone would keep the object from ever being freed.
    EXPECT_EQ(deep->GetRefCount(), 1);
    EXPECT_EQ(deep->m_nInstanceLimit, 3);
    ASSERT_NE(deep->GetParamInfo(100), nullptr);
    EXPECT_NE(deep->GetParamInfo(100), source->GetParamInfo(100));
    EXPECT_NE(deep->GetInPinInfo().front().get(), source->GetInPinInfo().front().get());
    EXPECT_EQ(deep->GetInPinInfo().front()->m_ePinType, 11);
    // Renaming through the deep clone is the practical test: with a shared parameter the source
    // would now be called "Changed" as well.
    deep->GetParamInfo(100)->m_strName = L"Changed";
    EXPECT_EQ(source->GetParamInfo(100)->m_strName, L"Gain");
    // Equal addresses are the point of a shallow clone, and they also mean that a change made
    // through it shows in the source.
    EXPECT_EQ(shallow->GetParamInfo(100), source->GetParamInfo(100));
    EXPECT_EQ(shallow->GetOutPinInfo().front().get(), source->GetOutPinInfo().front().get());

    CClassRefPtr<CKzoItemInfo> comp(new CKzoCompItemInfo);
    static_cast<CKzoCompItemInfo&>(*comp).m_strCompositeFileName = L"x.ihl";
    // The call goes through the base pointer, yet it must return the derived class with its own
    // fields filled in.
    CClassRefPtr<CKzoItemInfo> compClone(comp->Clone(true));
    ASSERT_NE(dynamic_cast<CKzoCompItemInfo*>(compClone.get()), nullptr);
    EXPECT_EQ(static_cast<CKzoCompItemInfo&>(*compClone).m_strCompositeFileName, L"x.ihl");
}

TEST(ItemDescriptor, ReadOnlyChangeSparesGeneralPropertiesAndPropertyTypeTest)
{
    auto info =
        DescriptorBuilder(kItemLockin8101).GeneralProperties().Param(100, L"Gain", KYV_R8, 1, 1.0).Location(2).Build();
    // The state is changed for Gain but not for general property 1, so a locked item keeps its
    // general settings open to editing.
    info->ChangeReadOnlyStateOfAllParams(true);
    EXPECT_EQ(info->GetParamInfo(100)->m_bReadOnly, 1);
    EXPECT_EQ(info->GetParamInfo(1)->m_bReadOnly, 0);
    // Gain was placed at location 2 and the general properties account for 4. Nothing uses 8, so
    // that test must fail.
    EXPECT_TRUE(info->HasPropertyType(2));
    EXPECT_TRUE(info->HasPropertyType(4));
    EXPECT_FALSE(info->HasPropertyType(8));
    auto activate = DescriptorBuilder(kItemActivate).Build();
    // This descriptor has no parameters at all, so the positive answer for 8 follows from the item
    // type and not from a display location.
    EXPECT_TRUE(activate->HasPropertyType(8));
    EXPECT_FALSE(activate->HasPropertyType(16));
}

TEST(ItemDescriptor, PeerItemTypes)
{
    // The relation holds from both ends: kItemDissPIControl and kItemCHDrive2 name kItemLmqPLL,
    // and its own list names them both. Lists are compared element by element, so the order of the
    // peers counts too.
    const struct {
        EKzoItemType type;
        std::list<EKzoItemType> peers;
    } cases[] = {{kItemDissPIControl, {kItemLmqPLL}},
                 {kItemCHDrive2, {kItemLmqPLL}},
                 {kItemLmqPLL, {kItemCHDrive2, kItemLmqLockin1, kItemDissPIControl, kItemPLLPIControl}},
                 {kItemLockin8101, {}}};
    for (const auto& c : cases) {
        // Each case starts with its own empty list, so the comparison does not depend on whether
        // the call clears what it is given.
        std::list<EKzoItemType> peers;
        DescriptorBuilder(c.type).Build()->GetPeerItemTypes(peers);
        EXPECT_EQ(peers, c.peers) << c.type;
    }
}

TEST(ItemDescriptor, InstanceCountingPostsAtTheLimitAndJustBelowIt)
{
    FakeUINotify ui;
    KzoInterface::GetInstance()->RegisterUINotifier(&ui);
    auto info = DescriptorBuilder(kItemLockin8101).Limit(2).Build();
    {
        CountingOn on;
        EXPECT_TRUE(info->IsNewInstancePossible());
        info->IncrementUseCount();
        // The first use takes the count from 0 to 1, below the limit of 2, and must stay quiet.
        // The next reaches 2 and posts, and the later decrement to 1 posts again because an
        // instance has become possible once more.
        EXPECT_EQ(ui.Count(), 0u);
        info->IncrementUseCount();
        // The notification is posted, so the test waits for it. ASSERT is needed because the lines
        // below index into the records.
        ASSERT_TRUE(ui.WaitForCount(1));
        EXPECT_EQ(ui.Records()[0].nCode, KZO_NOTIFY_INSTANCE_LIMIT);
        EXPECT_EQ(ui.Records()[0].payload, reinterpret_cast<uintptr_t>(info.get()));
        EXPECT_FALSE(info->IsNewInstancePossible());
        info->DecrementUseCount();
        ASSERT_TRUE(ui.WaitForCount(2));
        EXPECT_TRUE(info->IsNewInstancePossible());

        auto peer = DescriptorBuilder(kItemLmqPLL).Build();
        peer->m_nUseCount = 1;
        // The same descriptor alone has just answered true. With the peer passed in, the answer
        // turns to false: one use here and one use of the peer stand against a limit of 2.
        EXPECT_FALSE(info->IsNewInstancePossible({peer.get()}));
        info->DecrementUseCount();
        // The count went from 1 to 0 on the line above, so this call finds it at 0 and must not
        // take it below.
        info->DecrementUseCount();
        EXPECT_EQ(info->m_nUseCount, 0);
    }
    // Counting is off again, so three uses against a limit of 2 leave the count at 0 and post
    // nothing; the total at the end is still 2.
    info->IncrementUseCount();
    info->IncrementUseCount();
    info->IncrementUseCount();
    EXPECT_EQ(info->m_nUseCount, 0);
    EXPECT_TRUE(info->IsNewInstancePossible());
    // The hub was given the address of the local ui, so it is destroyed before ui goes out of
    // scope.
    KzoInterface::Destroy();
    EXPECT_EQ(ui.Count(), 2u);
}

TEST(ItemDescriptor, IhlPinLayoutRoundTripAndMerge)
{
    auto info = DescriptorBuilder(kItemLockin8101)
                    .InPin(kTestPinIn713, L"A")
                    .InPin(kTestPinIn20, L"B")
                    .OutPin(kTestPinOut30, L"C")
                    .Build();
    // Position 7 and the cleared selection differ from what a freshly built pin has, so the merge
    // further down has something visible to carry over.
    info->GetInPinInfo().back()->m_nX = 7;
    info->GetInPinInfo().back()->m_bSelected = 0;
    FakeIHLFile out;
    ASSERT_EQ(out.CreateWriter(), 1);
    // Only one writer can exist for a file; the second request is refused with 0.
    EXPECT_EQ(out.CreateWriter(), 0);
    ASSERT_TRUE(out.GetWriter()->Open());
    out.GetWriter()->Tag(L"Item");
    // The caller opens and closes the surrounding Item element, since this call writes only the
    // pin layout. The 1 passed here appears in the text as Custom-Pin-Position="true".
    info->WritePinListToIhdl(out, 1);
    out.GetWriter()->EndTag();
    const std::wstring xml = out.GetWriter()->GetXml();
    EXPECT_NE(xml.find(L"Custom-Pin-Position=\"true\""), std::wstring::npos) << xml;
    EXPECT_EQ(xml.find(L"<Parameters"), std::wstring::npos) << xml;

    auto target = DescriptorBuilder(kItemLockin8101)
                      .InPin(kTestPinIn713, L"A")
                      .InPin(kTestPinIn20, L"B")
                      .OutPin(kTestPinOut30, L"C")
                      .Build();
    FakeIHLFile in;
    in.CreateReader();
    // The text is copied because xml is const and Open is handed a writable pointer. The same copy
    // is opened again for the second target.
    std::wstring text = xml;
    in.GetReader()->Open(text.data());
    in.GetReader()->SetFirstChild();
    int32_t custom = 0;
    CKzoPinInfoList inRead, outRead;
    // Pins from the text that match a pin of the descriptor update it in place, and pins without a
    // match are handed back through the two lists. Here both inputs match, so the input list stays
    // empty.
    target->ReadPinListFromIhdl(in, custom, true, true, inRead, outRead);
    EXPECT_EQ(custom, 1);
    EXPECT_TRUE(inRead.empty());
    EXPECT_EQ(target->GetInPinInfo().back()->m_nX, 7);
    EXPECT_EQ(target->GetInPinInfo().back()->m_bSelected, 0);
    EXPECT_EQ(target->GetInPinInfo().front()->m_bSelected, 0);   // pin type 713 is never selected

    auto unmatched = DescriptorBuilder(kItemLockin8101).InPin(kTestPinIn99, L"Z").Build();
    unmatched->GetInPinInfo().front()->m_nX = 42;
    // Opening the text again puts the reader back at its beginning, as the first target has
    // already consumed it.
    in.GetReader()->Open(text.data());
    in.GetReader()->SetFirstChild();
    CKzoPinInfoList inRest, outRest;
    unmatched->ReadPinListFromIhdl(in, custom, true, true, inRest, outRest);
    // Nothing in the text matches the single pin, so it keeps its position 42 and its selection,
    // and no pin is added. The two inputs that were read go to the caller instead.
    EXPECT_EQ(unmatched->GetInPinInfo().size(), 1u);
    EXPECT_EQ(unmatched->GetInPinInfo().front()->m_nX, 42);
    EXPECT_EQ(unmatched->GetInPinInfo().front()->m_bSelected, 1);
    EXPECT_EQ(inRest.size(), 2u);
}

TEST(ItemFactory, CreateItemInfoPicksTheDescriptorClass)
{
    CClassRefPtr<CKzoItemInfo> saw(CKzoItemManager::CreateItemInfo(kItemScanAreaWindow));
    CClassRefPtr<CKzoItemInfo> group(CKzoItemManager::CreateItemInfo(kItemPsdAlignmentWindow));
    CClassRefPtr<CKzoItemInfo> plain(CKzoItemManager::CreateItemInfo(kItemLockin8101));
    EXPECT_NE(dynamic_cast<CKzoSAWItemInfo*>(saw.get()), nullptr);
    EXPECT_NE(dynamic_cast<CKzoProcGroupItemInfo*>(group.get()), nullptr);
    // The negative casts matter as much as the positive ones: a factory that gave one rich class
    // for every type would pass the checks above.
    EXPECT_EQ(dynamic_cast<CKzoSAWItemInfo*>(group.get()), nullptr);
    EXPECT_EQ(dynamic_cast<CKzoProcGroupItemInfo*>(plain.get()), nullptr);
    EXPECT_EQ(plain->GetRefCount(), 1);
}

TEST(ItemDescriptor, ProcedureGroupsRoundTrip)
{
    const std::wstring xml = L"<PaletteItem Name=\"Align\" ID=\"9649\"><ProcGroups>"
                             L"<ProcGroup Name=\"G\" Type=\"1\"><ProcTypeGroups><ProcTypeGroup Name=\"T\">"
                             L"<ProcType Name=\"Scan\"/><ProcType Name=\"Spec\"/></ProcTypeGroup></ProcTypeGroups></ProcGroup>"
                             L"<ProcGroup Name=\"H\" Type=\"7\"/></ProcGroups></PaletteItem>";
    // The factory supplies the descriptor so that it has the class able to hold procedure groups;
    // the default of ReadItem would create a plain one.
    CClassRefPtr<CKzoItemInfo> info(CKzoItemManager::CreateItemInfo(kItemPsdAlignmentWindow));
    auto reader = ReaderOnRoot(xml);
    CItemProfileFile file(reader.get(), nullptr);
    info->Read(file);
    auto& groups = static_cast<CKzoProcGroupItemInfo&>(*info).GetProcedureGroups();
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0]->nType, 1);
    // The element says Type 7, which is read as 0, while the 1 of the first group is kept. An
    // unaccepted number therefore falls back to 0 instead of discarding the group.
    EXPECT_EQ(groups[1]->nType, 0);
    ASSERT_EQ(groups[0]->lstProcTypeGroups.size(), 1u);
    EXPECT_EQ(groups[0]->lstProcTypeGroups.front().lstProcTypes, (std::list<std::wstring>{L"Scan", L"Spec"}));
    const std::wstring written = WriteItem(*info);
    EXPECT_NE(written.find(L"<ProcType Name=\"Spec\"/>"), std::wstring::npos) << written;
    CClassRefPtr<CKzoItemInfo> clone(info->Clone(true));
    // The clone is not of the group class, in contrast to a composite, whose clone keeps its
    // class. Code that needs the procedure groups has to hold on to the original descriptor.
    EXPECT_EQ(dynamic_cast<CKzoProcGroupItemInfo*>(clone.get()), nullptr);
}
