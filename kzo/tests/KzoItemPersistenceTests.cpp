/*
 * Checks how a CKzoItem is written as XML and rebuilt from it. A test assembles a descriptor in
 * memory, makes an item from it and writes that item to a wide string; the string is then parsed
 * into an SPersistNode tree for layout checks, or read into another item whose stored parameters
 * are compared. Other tests read hand-written XML instead, with a FakeIHLFile carrying what the
 * reading depends on: a flag, a version, a document name and the items that references resolve to.
 * The fixture tests add embedded items, which need a profile that maps type numbers to
 * descriptors. The last test does the same with palette blocks in a document that owns them.
 */
#include "kzo/items/DriftSettingsItem.h"
#include "kzo/items/HistoryItem.h"
#include "kzo/items/MPIItems.h"
#include "kzo/items/MeasureSaveWZ4.h"
#include "kzo/items/RampSpecSettingsItem.h"
#include "kzo/items/ScanAreaWindowItem.h"
#include "kzo/items/ScanSettingsItem.h"
#include "kzo/model/IHLFile.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemProfile.h"
#include "kzo/model/KzoDocumentItems.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/KzoItemManager.h"
#include "kzo/model/KzoParamInfo.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/support/DescriptorBuilder.h"
#include "kzo/tests/support/FakeHix.h"
#include "kzo/tests/support/FakeIHLFile.h"
#include "kzo/tests/support/ItemXmlIO.h"
#include "kzo/tests/support/PaletteBlockModel.h"
#include "platform/DebugOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Pins [in 5, out 6]; a Variable double 100, an Options int 101 and a composite 102 (200, 201).
CClassRefPtr<CKzoItemInfo> PersistDescriptor(EKzoItemType eType = kItemLockin8101)
{
    // The chained calls apply to the parameter added last, so the range 0 to 10 and the unit V
    // belong to 100, the options to 101 and both sub-parameters to 102. GeneralProperties supplies
    // parameters 1, 2 and 3, which is why 100 is the fourth Property element in written text.
    DescriptorBuilder builder(eType, L"Lockin");
    builder.GeneralProperties()
        .Param(100, L"Gain", KYV_R8, 1, 1.0)
        .Range(0.0, 10.0)
        .Unit(L"V")
        .Param(101, L"Mode", KYV_I4, 0, int32_t{0})
        .Options({L"A", L"B"})
        .Param(102, L"Drive", KYV_COMPOSITE, 1)
        .SubParam(200, L"Value", KYV_R8, 1, 0.0)
        .SubParam(201, L"Rate", KYV_R8, 1, 1.0)
        .InPin(kTestPinIn5, L"In")
        .OutPin(kTestPinOut6, L"Out");
    return builder.Build();
}

std::unique_ptr<CKzoItem> PersistItem(CKzoItemInfo* pInfo, int32_t nID = 7)
{
    // The default id is 7. Tests that need a reference target pass another id such as 42, so that
    // the target and the referencing item can be told apart. Create runs here, so callers always
    // get an item that has been through it.
    auto item = std::make_unique<CKzoItem>(nID, pInfo);
    item->Create(-1, nullptr);
    return item;
}

// The item's content inside an element "Item" of the test's own frame.
std::wstring PersistWrite(CKzoItem& item)
{
    FakeIHLFile file;
    return WriteItemXml(item, file);
}

// Reads the item from the root element of the text.
void PersistRead(CKzoItem& item, std::wstring xml, CIHLFile& file)
{
    // The caller supplies the file here, so version, name and reference targets must be set on it
    // before the call.
    ReadItemXml(item, std::move(xml), file);
}

void PersistRead(CKzoItem& item, std::wstring xml, int32_t nFlag = 1)
{
    FakeIHLFile file;
    // The flag decides whether units and minimum and maximum values are taken from the text. It
    // defaults to 1, and the round trip test depends on that to get its unit mV back.
    file.SetFlag(nFlag);
    PersistRead(item, std::move(xml), file);
}

// An element of the written text as a small tree, for the layout checks.
struct SPersistNode {
    std::wstring strName;
    std::wstring strXml;   // the element as text
    std::vector<SPersistNode> children;
};

SPersistNode PersistTree(std::wstring xml)
{
    // The text is taken by value, so the reader works on this function's own buffer, which stays
    // alive until the walk is done. The nodes copy their names and text into strings, so the
    // returned tree does not depend on the reader.
    CTXmlReader reader;
    reader.Open(xml.data());
    // A std::function is used because the lambda calls itself by name, which a lambda held in an
    // auto variable cannot do through its own capture.
    std::function<SPersistNode()> walk = [&] {
        SPersistNode node;
        reader.GetNodeName(node.strName);
        reader.GetXml(node.strXml);
        // All levels of the recursion share the reader's single cursor. Each call remembers where
        // it started and puts the cursor back there before returning, otherwise the parent's Next
        // would continue from somewhere inside the subtree.
        void* const self = reader.GetCurrentNode();
        if (reader.SetFirstChild()) {
            do {
                // Text and other non-element nodes are passed over, so children holds elements
                // alone and indexes such as children[3] count elements.
                if (reader.GetDomNodeType() == CTXmlReader::kElement) {
                    void* const child = reader.GetCurrentNode();
                    node.children.push_back(walk());
                    reader.SetCurrentNode(child);
                }
            } while (reader.Next());
        }
        reader.SetCurrentNode(self);
        return node;
    };
    // The reader starts at the document, not at the root element. Nodes before the root, such as a
    // declaration, are stepped over; the text must contain a root element, since nothing else ends
    // this loop.
    reader.SetFirstChild();
    while (reader.GetDomNodeType() != CTXmlReader::kElement)
        reader.Next();
    return walk();
}

const SPersistNode* PersistChild(const SPersistNode& node, const std::wstring& strName)
{
    // The first match wins, and null means that there is no such child. The returned pointer
    // refers into the node's own vector, so it is valid only while that tree exists and is not
    // changed.
    for (const auto& child : node.children) {
        if (child.strName == strName)
            return &child;
    }
    return nullptr;
}

// The start tag of an element, up to its first '>'.
std::wstring PersistStartTag(const SPersistNode& node)
{
    // Adding 1 keeps the closing bracket in the result, and a self-closing element is returned
    // whole. If there is no bracket, npos + 1 wraps to 0 and the result is empty. An attribute
    // value containing that character would cut the tag short, so test values must not use it.
    return node.strXml.substr(0, node.strXml.find(L'>') + 1);
}

std::wstring PersistAttr(const std::wstring& strName, const std::wstring& strValue)
{
    // The leading space anchors the attribute name: a search for Value then does not match the
    // tail of MinValue. The closing quote does the same for the value, so 1 does not match 10.
    return L" " + strName + L"=\"" + strValue + L"\"";
}

CKzoParam PersistStored(CKzoItem& item, int32_t nID, int32_t nCompositeID = -1)
{
    CKzoParam param;
    // EXPECT is used because the ASSERT macros need a function returning void. After a failed
    // lookup the test goes on with a default-constructed parameter. A composite id of -1 means a
    // top-level parameter; sub-parameter 201 of composite 102 is fetched with the ids 201 and 102.
    EXPECT_TRUE(item.GetOriginalProperty(nID, param, nCompositeID));
    return param;
}

// One Property element 100 of the current layout inside a minimal item element.
std::wstring PersistPropertyDocument(const std::wstring& strAttributes)
{
    // The attributes are appended directly after the quote that closes the id, so a non-empty
    // string has to begin with a space.
    return L"<Item><Properties><Property Name=\"Gain\" Id=\"100\"" + strAttributes + L"/></Properties></Item>";
}

}  // namespace

// --- Writing ---

TEST(ItemPersistence, WritesPinsThenPropertiesInAscendingIdWithTheirAttributes)
{
    auto info = PersistDescriptor();
    auto item = PersistItem(info.get());
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    ASSERT_TRUE(item->SetDoublePropertyValue(100, 2.5, &sender));
    ASSERT_TRUE(item->SetIntPropertyValue(101, 1, &sender));
    ASSERT_TRUE(item->SetBoolPropertyValue(3, true, &sender));

    const SPersistNode root = PersistTree(PersistWrite(*item));
    // This is an ASSERT because the next lines index the children, and indexing past the end of
    // the vector would be undefined behaviour.
    ASSERT_EQ(root.children.size(), 2u);
    EXPECT_EQ(root.children[0].strName, L"PinProperties");
    EXPECT_EQ(root.children[1].strName, L"Properties");
    EXPECT_EQ(PersistChild(root, L"EmbeddedItems"), nullptr);

    const SPersistNode& pins = root.children[0];
    ASSERT_EQ(pins.children.size(), 2u);
    const std::wstring inPin = PersistStartTag(pins.children[0]);
    EXPECT_NE(inPin.find(PersistAttr(L"TypeID", L"5")), std::wstring::npos) << inPin;
    EXPECT_NE(PersistStartTag(pins.children[1]).find(PersistAttr(L"TypeID", L"6")), std::wstring::npos);
    for (const wchar_t* pszName : {L"Name", L"TypeID", L"Range", L"Gain", L"Unit", L"ShowInHWSpace"})
        EXPECT_NE(inPin.find(std::wstring(L" ") + pszName + L"=\""), std::wstring::npos) << pszName;

    const SPersistNode& props = root.children[1];
    std::vector<std::wstring> ids;
    for (const auto& prop : props.children) {
        EXPECT_EQ(prop.strName, L"Property");
        const std::wstring tag = PersistStartTag(prop);
        // The offset 5 skips the space, the two letters of Id, the equals sign and the opening
        // quote. For parameter 100 the position then stands on the digit 1, and the text up to the
        // next quote is 100.
        const size_t at = tag.find(L" Id=\"") + 5;
        ids.push_back(tag.substr(at, tag.find(L'"', at) - at));
    }
    // Comparing the whole list checks the order as well as the set: 1, 2 and 3 come from
    // GeneralProperties, then the descriptor's own parameters follow. The fixed indexes used below
    // rest on this result.
    EXPECT_EQ(ids, (std::vector<std::wstring>{L"1", L"2", L"3", L"100", L"101", L"102"}));

    // Every attribute in its place: the ranges are written, the limits only with their range on.
    EXPECT_EQ(PersistStartTag(props.children[3]),
              L"<Property Name=\"Gain\" Id=\"100\" Unit=\"V\" Type=\"Value\" Value=\"2.50000000000000000000e+000\""
              L" MinValue=\"0.00000000000000000000e+000\" MaxValue=\"1.00000000000000000000e+001\""
              L" IncludeRange=\"FALSE\" ExcludeRange=\"FALSE\"/>");
    // Index 4 is parameter 101. Its choice is written as the number 1, not as the option text B,
    // and since it was given no range it has no minimum or maximum either.
    const std::wstring options = PersistStartTag(props.children[4]);
    EXPECT_NE(options.find(PersistAttr(L"Value", L"1")), std::wstring::npos) << options;
    EXPECT_EQ(options.find(L"MinValue"), std::wstring::npos) << options;
    EXPECT_NE(PersistStartTag(props.children[2]).find(PersistAttr(L"Value", L"true")), std::wstring::npos);

    const SPersistNode& composite = props.children[5];
    // The exact comparison shows that a composite's own tag carries just a name and an id, without
    // type, value or ranges. The values sit one level deeper, inside a single CompositeProperties
    // element that holds the sub-parameters.
    EXPECT_EQ(PersistStartTag(composite), L"<Property Name=\"Drive\" Id=\"102\">");
    ASSERT_EQ(composite.children.size(), 1u);
    EXPECT_EQ(composite.children[0].strName, L"CompositeProperties");
    ASSERT_EQ(composite.children[0].children.size(), 2u);
    EXPECT_NE(PersistStartTag(composite.children[0].children[0]).find(L"Id=\"200\""), std::wstring::npos);
    EXPECT_NE(PersistStartTag(composite.children[0].children[1]).find(L"Id=\"201\""), std::wstring::npos);
}

TEST(ItemPersistence, AnItemWithoutPinsWritesAnEmptyPinProperties)
{
    auto info = DescriptorBuilder(kItemLockin8101).GeneralProperties().Build();
    auto item = PersistItem(info.get());
    const SPersistNode root = PersistTree(PersistWrite(*item));
    ASSERT_NE(PersistChild(root, L"PinProperties"), nullptr);
    // The pin element is written even when it has nothing to hold, unlike EmbeddedItems, which is
    // left out for an item that embeds nothing.
    EXPECT_TRUE(PersistChild(root, L"PinProperties")->children.empty());
    ASSERT_NE(PersistChild(root, L"Properties"), nullptr);
}

TEST(ItemPersistence, TheLimitsOfAnOpenRangeAreWritten)
{
    auto info = PersistDescriptor();
    auto item = PersistItem(info.get());
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    item->SetIncludeLimits(100, 1.0, 2.0, &sender);
    item->SetIncludeRange(100, true, &sender);
    const SPersistNode root = PersistTree(PersistWrite(*item));
    // Index 3 is parameter 100, after the three general ones. The exclude range was left off, so
    // its FALSE stands alone without limits, while the include range is followed by its limits 1
    // and 2.
    const std::wstring tag = PersistStartTag(PersistChild(root, L"Properties")->children[3]);
    EXPECT_NE(tag.find(L"IncludeRange=\"TRUE\" IncludeLimit1=\"1.00000000000000000000e+000\" "
                       L"IncludeLimit2=\"2.00000000000000000000e+000\" ExcludeRange=\"FALSE\""),
              std::wstring::npos)
        << tag;
}

TEST(ItemPersistence, AReferenceWritesItsTargetAndACompositeReferenceItsSubParametersToo)
{
    DescriptorBuilder builder(kItemLockin8101);
    builder.Param(100, L"Gain", KYV_R8, 1, 1.0).Referencing(false, true);
    builder.Param(102, L"Drive", KYV_COMPOSITE, 1).Referencing(false, true).SubParam(200, L"Value", KYV_R8, 1, 0.0);
    auto info = builder.Build();
    auto item = PersistItem(info.get());
    auto targetInfo = DescriptorBuilder(kItemDAC1).Param(100, L"Out", KYV_R8, 1, 4.0).Build();
    auto target = PersistItem(targetInfo.get(), 42);
    for (int32_t nID : {100, 102}) {
        // The stored parameter is copied, turned into a reference and set back, so fields that are
        // not assigned here keep their stored values. The same steps serve the plain parameter and
        // the composite.
        CKzoParam param = PersistStored(*item, nID);
        param.m_nStorageKind = KZO_PARAM_REFERENCE;
        param.m_pRefItem = target.get();
        param.m_nRefParamID = 100;
        SSenderInfo sender{KZO_SENDER_SELF, -1};
        item->SetProperty(nID, param, &sender);
    }
    const SPersistNode root = PersistTree(PersistWrite(*item));
    const SPersistNode& props = *PersistChild(root, L"Properties");
    ASSERT_EQ(props.children.size(), 2u);
    // 42 is the target's id, 8221 the number of its type kItemDAC1 and 100 the parameter referred
    // to. The -1 and false entries belong to fields that the loop above left alone.
    const std::wstring refs = L" RefItemId=\"42\" RefItemType=\"8221\" RefParamId=\"100\" RefCompParamId=\"-1\""
                              L" CompositeChild=\"false\" RefCompParentItemId=\"-1\"";
    const std::wstring value = PersistStartTag(props.children[0]);
    EXPECT_NE(value.find(L"Type=\"Reference\"" + refs), std::wstring::npos) << value;
    // A reference writes no value of its own. The space in the search text keeps attributes whose
    // names merely end in Value from matching.
    EXPECT_EQ(value.find(L" Value=\""), std::wstring::npos) << value;
    const std::wstring composite = PersistStartTag(props.children[1]);
    EXPECT_NE(composite.find(L"Type=\"Reference\"" + refs), std::wstring::npos) << composite;
    ASSERT_EQ(props.children[1].children.size(), 1u);
    // The composite keeps its CompositeProperties element with sub-parameter 200 although the
    // composite itself is a reference.
    EXPECT_EQ(props.children[1].children[0].children.size(), 1u);
}

// --- Reading ---

TEST(ItemPersistence, ARoundTripRestoresTheValuesIntoAFreshItem)
{
    auto info = PersistDescriptor();
    auto source = PersistItem(info.get());
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    source->SetDoublePropertyValue(100, 2.5, &sender);
    source->SetIntPropertyValue(101, 1, &sender);
    // The last argument names the composite, so this sets sub-parameter 201 of 102 and not a
    // top-level parameter.
    source->SetDoublePropertyValue(201, 7.25, &sender, false, 102);
    source->SetPropertyUnit(100, L"mV", &sender);
    source->SetExcludeLimits(100, 3.0, 4.0, &sender);
    source->SetExcludeRange(100, true, &sender);
    source->GetInputPin(0)->SetRange(3.5);

    // The fresh item starts from the descriptor's defaults, for example gain 1.0 and unit V.
    // Finding 2.5 and mV in it afterwards therefore proves that they travelled through the text.
    auto target = PersistItem(info.get());
    PersistRead(*target, PersistWrite(*source));
    EXPECT_TRUE(PersistStored(*target, 100).Equal(PersistStored(*source, 100)));
    EXPECT_TRUE(PersistStored(*target, 101).Equal(PersistStored(*source, 101)));
    EXPECT_EQ(PersistStored(*target, 100).m_strUnit, L"mV");
    EXPECT_TRUE(PersistStored(*target, 100).m_bExcludeRange);
    EXPECT_DOUBLE_EQ(PersistStored(*target, 201, 102).m_vtValue.GetValue<double>(), 7.25);
    EXPECT_DOUBLE_EQ(target->GetInputPin(0)->GetRange(), 3.5);
    // Read values are not changes of the operator's.
    EXPECT_FALSE(PersistStored(*target, 100).m_bModified);
}

TEST(ItemPersistence, ReadsEachParameterAttributeByItsRules)
{
    struct Case {
        const char* what;
        int32_t nFlag;
        std::wstring attributes;
        std::function<void(const CKzoParam&)> check;
    };
    const Case cases[] = {
        {"an empty value of a number gives 0", 1, L" Type=\"Value\" Value=\"\"",
         [](const CKzoParam& p) { EXPECT_EQ(p.m_vtValue.GetValue<double>(), 0.0); }},
        {"a missing type is a value, two-digit exponents read the same", 1, L" Value=\"2.5e+01\"",
         [](const CKzoParam& p) { EXPECT_EQ(p.m_vtValue.GetValue<double>(), 25.0); }},
        {"limits with the flag", 1, L" Value=\"1\" MinValue=\"-5\" MaxValue=\"5\"",
         [](const CKzoParam& p) {
             EXPECT_EQ(p.m_vtMin.GetValue<double>(), -5.0);
             EXPECT_EQ(p.m_vtMax.GetValue<double>(), 5.0);
         }},
        {"limits ignored without the flag, ranges read", 0,
         L" Value=\"1\" MinValue=\"-5\" MaxValue=\"5\" IncludeRange=\"TRUE\" IncludeLimit1=\"2\" IncludeLimit2=\"3\"",
         [](const CKzoParam& p) {
             // 0 and 10 are the descriptor's own range, so the -5 and 5 in the text were dropped.
             // The include range and its limits 2 and 3 do not depend on the flag.
             EXPECT_EQ(p.m_vtMin.GetValue<double>(), 0.0);
             EXPECT_EQ(p.m_vtMax.GetValue<double>(), 10.0);
             EXPECT_TRUE(p.m_bIncludeRange);
             EXPECT_EQ(p.m_vtIncludeLimit1.GetValue<double>(), 2.0);
             EXPECT_EQ(p.m_vtIncludeLimit2.GetValue<double>(), 3.0);
         }},
        {"the unit only with the flag", 0, L" Unit=\"mV\" Value=\"1\"",
         [](const CKzoParam& p) { EXPECT_EQ(p.m_strUnit, L"V"); }},
        {"the unit with the flag", 1, L" Unit=\"mV\" Value=\"1\"",
         [](const CKzoParam& p) { EXPECT_EQ(p.m_strUnit, L"mV"); }},
        {"an extra value", 1, L" Value=\"1\" ValueEx=\"17\"",
         [](const CKzoParam& p) { EXPECT_EQ(p.m_vtValueEx.GetValue<int32_t>(), 17); }},
    };
    auto info = PersistDescriptor();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto item = PersistItem(info.get());
        SSenderInfo sender{KZO_SENDER_SELF, -1};
        // 6.0 differs from the default 1.0 and from the values the cases expect, so a result such
        // as 0 or 25 can only come from the reading. A new item for each case keeps units and
        // limits from leaking into the next one.
        item->SetDoublePropertyValue(100, 6.0, &sender);
        PersistRead(*item, PersistPropertyDocument(c.attributes), c.nFlag);
        c.check(PersistStored(*item, 100));
    }
}

TEST(ItemPersistence, AnEmptyValueIntoAnIntegerGivesZero)
{
    auto info = PersistDescriptor();
    auto item = PersistItem(info.get());
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    // The mode is moved away from its default 0 first; otherwise the final check would pass even
    // if the empty value had been ignored.
    item->SetIntPropertyValue(101, 1, &sender);
    PersistRead(*item, L"<Item><Properties><Property Id=\"101\" Type=\"Value\" Value=\"\"/></Properties></Item>");
    const CKzoParam param = PersistStored(*item, 101);
    // The type is checked too, because the empty text must become an integer 0 and not change the
    // parameter into a string or a double.
    EXPECT_EQ(param.m_vtValue.vt, KYV_I4);
    EXPECT_EQ(param.m_vtValue.GetValue<int32_t>(), 0);
}

TEST(ItemPersistence, ReferencesResolveThroughTheDocumentOrFallBackToTheValue)
{
    auto info = DescriptorBuilder(kItemLockin8101).Param(100, L"Gain", KYV_R8, 1, 1.0).Referencing(false, true).Build();
    auto targetInfo = DescriptorBuilder(kItemDAC1).Param(100, L"Out", KYV_R8, 1, 4.0).Build();
    auto target = PersistItem(targetInfo.get(), 42);
    const std::wstring reference = L" Type=\"Reference\" RefItemId=\"42\" RefItemType=\"8221\" RefParamId=\"100\""
                                   L" RefCompParamId=\"7\" CompositeChild=\"false\" RefCompParentItemId=\"-1\"";
    struct Case {
        const char* what;
        bool bTargetInDocument;
        std::wstring strDocumentName;
        std::wstring attributes;
        int32_t nStorage;
        // Compared only in the cases that end as a reference; the -1 in the other rows is a
        // filler.
        int32_t nRefCompParamID;
    };
    const Case cases[] = {
        {"found", true, L"", reference, KZO_PARAM_REFERENCE, 7},
        {"found in a 4.0.0.2 document", true, L"4.0.0.2", reference, KZO_PARAM_REFERENCE, -1},
        {"missing from the document", false, L"", reference, KZO_PARAM_VALUE, -1},
        {"found without a referenced parameter", true, L"",
         L" Type=\"Reference\" RefItemId=\"42\" RefItemType=\"8221\" CompositeChild=\"false\"", KZO_PARAM_VALUE, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto item = PersistItem(info.get());
        SSenderInfo sender{KZO_SENDER_SELF, -1};
        item->SetDoublePropertyValue(100, 6.0, &sender);
        FakeIHLFile file;
        file.SetFlag(1);
        file.SetName(c.strDocumentName);
        if (c.bTargetInDocument)
            file.AddItem(42, target.get());
        PersistRead(*item, PersistPropertyDocument(c.attributes), file);
        const CKzoParam param = PersistStored(*item, 100);
        EXPECT_EQ(param.m_nStorageKind, c.nStorage);
        if (c.nStorage == KZO_PARAM_REFERENCE) {
            EXPECT_EQ(param.m_pRefItem, target.get());
            EXPECT_EQ(param.m_nRefParamID, 100);
            EXPECT_EQ(param.m_nRefCompParamID, c.nRefCompParamID);
        } else {
            // The text gives no value, so falling back means keeping the 6.0 set before the
            // reading. This holds both when item 42 is not in the document and when it is there
            // but the text names no parameter of it.
            EXPECT_EQ(param.m_vtValue.GetValue<double>(), 6.0);
        }
    }
}

TEST(ItemPersistence, AReferenceToAParameterOfAnotherTypeIsRefusedAndTheTypeStays)
{
    auto info = DescriptorBuilder(kItemLockin8101).Param(100, L"Gain", KYV_R8, 1, 1.0).Referencing(false, true).Build();
    auto targetInfo = DescriptorBuilder(kItemDAC1).Param(1, L"Label", KYV_BSTR, 1, KYVVARIANT(L"text")).Build();
    auto target = PersistItem(targetInfo.get(), 42);
    auto item = PersistItem(info.get());
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    item->SetDoublePropertyValue(100, 6.0, &sender);
    FakeIHLFile file;
    file.SetFlag(1);
    file.AddItem(42, target.get());
    std::vector<std::wstring> lines;
    platform::SetDebugOutputSinkForTesting([&](std::wstring_view line) { lines.emplace_back(line); });
    // The first element points a number parameter at a string parameter and is refused. The second
    // names parameter 100 again without attributes, so it is read with whatever type the first one
    // left behind. Exactly one log line then shows that the refusal is reported once and that the
    // second element passes quietly.
    PersistRead(*item,
                L"<Item><Properties><Property Id=\"100\" Type=\"Reference\" RefItemId=\"42\" RefParamId=\"1\">"
                L"</Property><Property Id=\"100\"/></Properties></Item>",
                file);
    // The sink holds a reference to the local vector, so it must be removed before the vector goes
    // out of scope. Removing it here also keeps the second reading below out of the recorded
    // lines.
    platform::SetDebugOutputSinkForTesting({});
    const CKzoParam param = PersistStored(*item, 100);
    EXPECT_EQ(param.m_nStorageKind, KZO_PARAM_VALUE);
    EXPECT_EQ(param.m_pRefItem, nullptr);
    EXPECT_EQ(param.m_vtValue.vt, KYV_R8);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(L"refused"), std::wstring::npos);

    // The same reference to a number parameter is taken.
    auto numberInfo = DescriptorBuilder(kItemDAC1).Param(1, L"Out", KYV_R8, 1, 4.0).Build();
    // The number target has its own id 43, because the file still lists the string target under
    // 42.
    auto numberTarget = PersistItem(numberInfo.get(), 43);
    file.AddItem(43, numberTarget.get());
    PersistRead(*item,
                L"<Item><Properties><Property Id=\"100\" Type=\"Reference\" RefItemId=\"43\" RefParamId=\"1\"/>"
                L"</Properties></Item>",
                file);
    EXPECT_EQ(PersistStored(*item, 100).m_nStorageKind, KZO_PARAM_REFERENCE);
}

TEST(ItemPersistence, AnUnknownStorageKindLeavesAReferencingParameterAsItWas)
{
    auto info = DescriptorBuilder(kItemLockin8101).Param(100, L"Gain", KYV_R8, 1, 1.0).Range(0.0, 10.0).Referencing(false, true).Build();
    auto item = PersistItem(info.get());
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    item->SetDoublePropertyValue(100, 6.0, &sender);
    const CKzoParam before = PersistStored(*item, 100);
    // A missing type is read as a value, but a type that is neither Value nor Reference makes the
    // reading pass over the whole element: the gain stays 6.0 although the text says 3, and the
    // include range stays off although the text says TRUE.
    PersistRead(*item, PersistPropertyDocument(L" Type=\"Pointer\" Value=\"3\" IncludeRange=\"TRUE\""));
    const CKzoParam after = PersistStored(*item, 100);
    EXPECT_TRUE(after.Equal(before));
    EXPECT_FALSE(after.m_bIncludeRange);
}

TEST(ItemPersistence, UnknownParametersAndElementsAreSkipped)
{
    auto info = PersistDescriptor();
    auto item = PersistItem(info.get());
    // Parameter 100 stands after the unknown id and the unknown element, so its value 3 shows that
    // skipping does not end the loop. The pins cover an id that matches no pin and one that is not
    // a number. Properties come before pins here, the reverse of the written order, so the reading
    // must not depend on that order.
    PersistRead(*item, L"<Item><Unknown/><Properties><Property Id=\"999\" Value=\"1\"/><Other/>"
                       L"<Property Id=\"100\" Value=\"3\"/></Properties><PinProperties><Pin TypeID=\"77\"/>"
                       L"<Pin TypeID=\"x\"/></PinProperties></Item>");
    EXPECT_EQ(PersistStored(*item, 100).m_vtValue.GetValue<double>(), 3.0);
    CKzoParam none;
    EXPECT_FALSE(item->GetOriginalProperty(999, none));
}

TEST(ItemPersistence, ASubParameterOnlyTheDocumentNamesKeepsItsId)
{
    auto info = PersistDescriptor();
    auto item = PersistItem(info.get());
    PersistRead(*item, L"<Item><Properties><Property Id=\"102\"><CompositeProperties><Property Id=\"7\" Value=\"x\"/>"
                       L"<Property Id=\"201\" Value=\"4\"/></CompositeProperties></Property></Properties></Item>");
    // The descriptor gives composite 102 only the sub-parameters 200 and 201. An unknown id is
    // dropped at the top level but kept inside a composite, so 7 can be looked up here and is
    // written out again.
    EXPECT_EQ(PersistStored(*item, 7, 102).m_nID, 7);
    EXPECT_EQ(PersistStored(*item, 201, 102).m_vtValue.GetValue<double>(), 4.0);
    const SPersistNode root = PersistTree(PersistWrite(*item));
    // Index 5 is composite 102, after 1, 2, 3, 100 and 101, and its first child is the
    // CompositeProperties element. Three entries are expected, 7, 200 and 201, and 7 comes first
    // because the ids ascend.
    const SPersistNode& subs = PersistChild(root, L"Properties")->children[5].children[0];
    ASSERT_EQ(subs.children.size(), 3u);
    EXPECT_NE(PersistStartTag(subs.children[0]).find(L" Id=\"7\""), std::wstring::npos);
}

// --- Older documents ---

TEST(ItemPersistence, OldSweepModesAreUpgradedInsideASweepComposite)
{
    struct Case {
        int32_t nVersion;
        int32_t nMode;
        int32_t nExpectedMode;
        // The text never contains parameter 206, so its result comes from the upgrade alone. The
        // version matters as well as the mode: mode 5 becomes mode 1 in both old versions, but
        // with 0 here for version 2004 and 1 for version 2002.
        int32_t nExpectedPtg;
    };
    const Case cases[] = {
        {2004, 5, 1, 0},
        {2002, 5, 1, 1},
        {2004, 4, 1, 1},
        {2002, 0, 0, 0},
        {2005, 5, 5, 9},   // current documents are taken as they stand
    };
    // The default 9 of parameter 206 is not a result of any upgrade case, so it tells an upgrade
    // that wrote 0 from one that did not run, as in the 2005 row.
    DescriptorBuilder builder(kItemLockin8101);
    builder.Param(102, L"Sweep", KYV_COMPOSITE, 1)
        .SubParam(101, L"Mode", KYV_I4, 0, int32_t{0})
        .SubParam(206, L"PTG", KYV_I4, 0, int32_t{9});
    auto info = builder.Build();
    for (const auto& c : cases) {
        // The trace packs both inputs into one number: version 2004 with mode 5 shows as 200405.
        SCOPED_TRACE(c.nVersion * 100 + c.nMode);
        auto item = PersistItem(info.get());
        FakeIHLFile file;
        file.SetVersion(c.nVersion);
        PersistRead(*item,
                    L"<Item><Properties><Property Id=\"102\"><CompositeProperties><Property Id=\"101\" Value=\"" +
                        std::to_wstring(c.nMode) + L"\"/></CompositeProperties></Property></Properties></Item>",
                    file);
        EXPECT_EQ(PersistStored(*item, 101, 102).m_vtValue.GetValue<int32_t>(), c.nExpectedMode);
        EXPECT_EQ(PersistStored(*item, 206, 102).m_vtValue.GetValue<int32_t>(), c.nExpectedPtg);
    }
}

TEST(ItemPersistence, OldSweepModesOfASweepItemSetItsPtgParameter)
{
    // The item-level hook that the sweep items use.
    auto info = DescriptorBuilder(kItemBias)
                    .Param(101, L"Mode", KYV_I4, 0, int32_t{5})
                    .Param(110, L"PTG", KYV_I4, 0, int32_t{0})
                    .Build();
    auto item = PersistItem(info.get());
    FakeIHLFile file;
    file.SetVersion(2002);
    CKzoParam mode = PersistStored(*item, 101);
    // The mode is upgraded in the copy passed in, from 5 to 1, while the matching PTG value is
    // written into the item itself. The caller thus has to store the mode on its own. On this item
    // the PTG parameter is 110, where the composite above uses 206.
    item->UpgradeSweepCtxtParams(file, mode, nullptr);
    EXPECT_EQ(mode.m_vtValue.GetValue<int32_t>(), 1);
    EXPECT_EQ(PersistStored(*item, 110).m_vtValue.GetValue<int32_t>(), 1);
    EXPECT_EQ(item->GetSweepModeParamType(), 101);
    EXPECT_EQ(item->GetPTGTypeParamType(), 110);
}

TEST(ItemPersistence, AnUnversionedElementAppliesItsAttributesOnlyWhenTheNameMatches)
{
    auto info = DescriptorBuilder(kItemLockin8101).GeneralProperties().Param(100, L"Gain", KYV_R8, 1, 1.0).Build();
    struct Case {
        const char* what;
        std::wstring element;
        double dExpected;
    };
    const Case cases[] = {
        {"matching name", L"<Item Name=\"Lock\" Gain=\"4.5\"/>", 4.5},
        {"other name", L"<Item Name=\"Other\" Gain=\"4.5\"/>", 1.0},
        {"no name", L"<Item Gain=\"4.5\"/>", 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto item = PersistItem(info.get());
        SSenderInfo sender{KZO_SENDER_SELF, -1};
        item->SetTextPropertyValue(1, L"Lock", &sender);
        // Parameters 1 and 2 get different texts, so the matching case shows that the element's
        // name is compared with parameter 1.
        item->SetTextPropertyValue(2, L"Lock-in amplifier", &sender);
        FakeIHLFile file;
        // Version 0 selects the oldest layout, where values are attributes of the item element
        // itself, named after the parameters, instead of Property elements.
        file.SetVersion(0);
        PersistRead(*item, c.element, file);
        const CKzoParam gain = PersistStored(*item, 100);
        EXPECT_EQ(gain.m_vtValue.GetValue<double>(), c.dExpected);
        // An expected value other than the default 1.0 stands for a case in which the attributes
        // were applied. Such a parameter counts as modified, unlike one read from Property
        // elements in the round trip test.
        EXPECT_EQ(gain.m_bModified != 0, c.dExpected != 1.0);
    }
}

// --- Embedded items ---

namespace {

// A profile holding the descriptors of the embedding tests; the items made from them belong to the
// fixture's document, which frees them with their embedded items.
class ItemPersistenceEmbedded : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The counting switch is static and outlives the test, so its value is saved here and
        // restored in TearDown.
        m_nCounting = CKzoItemManager::GetEnableInstacneCounting();
        m_pOuterInfo = DescriptorBuilder(kItemLockin8101, L"Outer").Param(100, L"Gain", KYV_R8, 1, 1.0).Build();
        m_pInnerInfo = DescriptorBuilder(kItemDAC1, L"Inner").Param(100, L"Level", KYV_R8, 1, 1.0).Build();
        m_profile.AddItemInfoToMap(m_pOuterInfo.get());
        m_profile.AddItemInfoToMap(m_pInnerInfo.get());
        // The links go both ways: the profile maps a type to its descriptor, and the descriptor
        // points back to the profile. An embedded element gives only a type number such as 8221,
        // so reading it needs a profile to find the descriptor.
        m_pOuterInfo->m_pItemProfile = &m_profile;
        m_pInnerInfo->m_pItemProfile = &m_profile;
    }
    void TearDown() override
    {
        // The items are freed while the test's counting setting still applies; only then is the
        // saved setting put back.
        m_items.Clear();
        CKzoItemManager::EnableInstacneCounting(m_nCounting);
    }

    CKzoItem* Make(CKzoItemInfo* pInfo)
    {
        // The id is 500 plus the number of items already held, so the first item gets 500 and the
        // next 501. The document takes ownership, and the returned pointer is valid until the
        // items are cleared.
        return m_items.Add(PersistItem(pInfo, 500 + static_cast<int32_t>(m_items.size())));
    }

    static int Depth(const CKzoItem& item)
    {
        int nDepth = 0;
        // Only the first embedded item of each level is followed, which suits a single chain. An
        // item without embedded items has depth 0, and the loop condition keeps front from being
        // called on an empty list.
        for (const CKzoItem* p = &item; p->HaveEmbeddedItems(); p = p->EmbeddedItems().front())
            ++nDepth;
        return nDepth;
    }

    // Members are destroyed in reverse order, so the document's items go before the descriptors,
    // and the profile goes last. Keep this order when adding members.
    CItemProfile m_profile;
    CClassRefPtr<CKzoItemInfo> m_pOuterInfo;
    CClassRefPtr<CKzoItemInfo> m_pInnerInfo;
    CKzoDocumentItems m_items;
    int32_t m_nCounting = 0;
};

}  // namespace

TEST_F(ItemPersistenceEmbedded, EmbeddedItemsRoundTripWithTypeNameAndId)
{
    CKzoItem* pOuter = Make(m_pOuterInfo.get());
    CKzoItem* pInner = pOuter->AddEmbeddedItem(PersistItem(m_pInnerInfo.get(), 600));
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    pInner->SetDoublePropertyValue(100, 8.5, &sender);
    const std::wstring xml = PersistWrite(*pOuter);

    const SPersistNode root = PersistTree(xml);
    ASSERT_EQ(root.children.size(), 3u);
    ASSERT_EQ(root.children[2].strName, L"EmbeddedItems");
    ASSERT_EQ(root.children[2].children.size(), 1u);
    const std::wstring tag = PersistStartTag(root.children[2].children[0]);
    // The expected id is asked of the embedded item instead of being written as 600, so the test
    // does not assume that adding an item to its holder keeps the id it was made with.
    EXPECT_EQ(tag, L"<Item TypeID=\"8221\" TypeName=\"Inner\" Id=\"" + std::to_wstring(pInner->GetId()) + L"\">");

    CKzoItem* pRead = Make(m_pOuterInfo.get());
    PersistRead(*pRead, xml);
    ASSERT_EQ(pRead->EmbeddedItems().size(), 1u);
    CKzoItem* pCopy = pRead->EmbeddedItems().front();
    EXPECT_EQ(pCopy->GetType(), kItemDAC1);
    EXPECT_EQ(pCopy->GetId(), pInner->GetId());
    EXPECT_EQ(PersistStored(*pCopy, 100).m_vtValue.GetValue<double>(), 8.5);
}

TEST_F(ItemPersistenceEmbedded, UnknownTypesAndElementsAreSkipped)
{
    CKzoItem* pRead = Make(m_pOuterInfo.get());
    // Three of the four elements must be passed over: a type that the profile does not hold, a
    // valid type under a wrong element name, and an item without a type. The id 4 checked below
    // shows that the survivor is the last one.
    PersistRead(*pRead, L"<Item><EmbeddedItems><Item TypeID=\"12345\" Id=\"1\"/><Thing TypeID=\"8221\"/>"
                        L"<Item Id=\"3\"/><Item TypeID=\"8221\" Id=\"4\"/></EmbeddedItems></Item>");
    ASSERT_EQ(pRead->EmbeddedItems().size(), 1u);
    EXPECT_EQ(pRead->EmbeddedItems().front()->GetId(), 4);
}

TEST_F(ItemPersistenceEmbedded, ARefusedItemIsSkippedWithOneLogLineAndTheDescriptorLives)
{
    FakeHix hix;
    KzoInterface::GetInstance()->RegisterHixInterface(&hix);
    CKzoItemManager::EnableInstacneCounting(1);
    // With counting on and a limit of 1, the first embedded item takes the only place and the
    // second is refused. The limit is set before the reading because that is when the items are
    // made.
    m_pInnerInfo->m_nInstanceLimit = 1;
    CKzoItem* pRead = Make(m_pOuterInfo.get());
    PersistRead(*pRead, L"<Item><EmbeddedItems><Item TypeID=\"8221\" Id=\"1\"/><Item TypeID=\"8221\" Id=\"2\"/>"
                        L"</EmbeddedItems></Item>");
    // The fake is a local object, so it is unregistered before it goes out of scope. Its log lines
    // remain readable below, since the object itself is still alive.
    KzoInterface::GetInstance()->RegisterHixInterface(nullptr);
    KzoInterface::Destroy();

    ASSERT_EQ(pRead->EmbeddedItems().size(), 1u);
    EXPECT_EQ(pRead->EmbeddedItems().front()->GetId(), 1);
    EXPECT_EQ(hix.LogLines().size(), 1u);
    // The profile's descriptor is still whole (the sanitizers see any early free).
    EXPECT_EQ(m_profile.GetItemInfoFromType(kItemDAC1), m_pInnerInfo.get());
    EXPECT_EQ(m_pInnerInfo->m_strName, L"Inner");
}

TEST_F(ItemPersistenceEmbedded, AHostileNestingIsReadToABoundedDepth)
{
    constexpr int kLevels = 10000;
    std::wstring xml = L"<Item>";
    // The first loop opens 10000 nested levels and the second closes them in matching number, so
    // the text is well formed and depth is the only unusual thing about it.
    for (int i = 0; i < kLevels; ++i)
        xml += L"<EmbeddedItems><Item TypeID=\"8221\" Id=\"" + std::to_wstring(i) + L"\">";
    for (int i = 0; i < kLevels; ++i)
        xml += L"</Item></EmbeddedItems>";
    xml += L"</Item>";
    CKzoItem* pRead = Make(m_pOuterInfo.get());
    PersistRead(*pRead, xml);
    // The depth counts steps down from the outer item, which is not counted itself. The first 32
    // levels are kept and the deeper ones dropped; the reading does not reject the item as a
    // whole.
    EXPECT_EQ(Depth(*pRead), 32);
}

// Every delivered kind that embeds items, read from its element into a document and freed with
// it: each embedded item has one owner (the sanitizers see a double free or a leak).
TEST(ItemPersistenceDocument, EveryEmbeddingKindReadsItsItemsAndFreesThemOnce)
{
    // The palette is declared first so that it outlives the source items and the document, whose
    // blocks come from it. The default profile registered below is a pointer into it, and the
    // interface is destroyed at the end while the palette still exists.
    CPaletteBlockModel palette;
    ASSERT_TRUE(palette.Loaded());
    // The ramp kinds make their save item from the default profile.
    KzoInterface::GetInstance()->SetDefItemProfile(&palette.Profile());
    const EKzoItemType settingsKinds[] = {kItemScanSettings, kItemMeasureSaveWZ4, kItemHistory,
                                          kItemMPIZ,         kItemMPIBias,        kItemDriftSettings};
    const EKzoItemType rampKinds[] = {kItemRampSpecSettings, kItemFrequencySweepSettings, kItemFiberSweepSettings};

    std::unique_ptr<CKzoItem> pSource = palette.NewBlock(kItemScanAreaWindow);
    ASSERT_NE(pSource, nullptr);
    // The window is given its six settings items by hand, one for each getter checked later. The
    // ramp kinds below get no such call, because their one save item comes with them.
    for (EKzoItemType eType : settingsKinds)
        ASSERT_NE(pSource->AddEmbeddedItem(palette.NewBlock(eType)), nullptr) << eType;
    ASSERT_EQ(pSource->EmbeddedItems().size(), 6u);
    std::vector<std::pair<EKzoItemType, std::wstring>> elements;
    FakeIHLFile writeFile;
    elements.emplace_back(kItemScanAreaWindow, WriteItemXml(*pSource, writeFile));
    for (EKzoItemType eType : rampKinds) {
        std::unique_ptr<CKzoItem> pRamp = palette.NewBlock(eType);
        ASSERT_NE(pRamp, nullptr) << eType;
        FakeIHLFile file;
        elements.emplace_back(eType, WriteItemXml(*pRamp, file));
    }
    // The sources are gone before the reading starts, so only the text carries anything over to
    // the new items.
    pSource.reset();

    CKzoDocumentItems document;
    for (const auto& [eType, xml] : elements) {
        SCOPED_TRACE(eType);
        CKzoItem* pItem = document.Add(palette.NewBlock(eType));
        // Read twice: the second reading's settings items take the places of the first's.
        for (int nPass = 0; nPass < 2; ++nPass) {
            FakeIHLFile file;
            ReadItemXml(*pItem, xml, file);
        }
        // Taken after both passes: 6 entries for the window and 1 for a ramp item, not 12 and 2,
        // show that the second reading replaced the first one's items instead of adding to them.
        const std::list<CKzoItem*> embedded = pItem->EmbeddedItems();
        auto listed = [&embedded](const CKzoItem* p) {
            // A count of exactly 1 rules out an item listed twice, and also a getter that still
            // points at an item no longer embedded.
            return p != nullptr && std::count(embedded.begin(), embedded.end(), p) == 1;
        };
        if (auto* pWindow = dynamic_cast<CScanAreaWindowItem*>(pItem)) {
            EXPECT_EQ(embedded.size(), 6u);
            for (const CVirtualHWItem* p : std::initializer_list<const CVirtualHWItem*>{
                     pWindow->GetScanSettingsItem(), pWindow->GetScanSaveItem(), pWindow->GetHistorySaveItem(),
                     pWindow->GetMPIZItem(), pWindow->GetMPIBiasItem(), pWindow->GetDriftSettingsItem()}) {
                EXPECT_TRUE(listed(p));
                // The check above does not stop the test on a null pointer, so the holder is asked
                // for only when there is an item.
                EXPECT_EQ(p != nullptr ? p->GetHolderItem() : nullptr, pWindow);
            }
        } else {
            // All three ramp kinds, the frequency and fiber sweeps included, have to be of this
            // class to pass.
            auto* pRamp = dynamic_cast<CRampSpecSettingsItem*>(pItem);
            ASSERT_NE(pRamp, nullptr);
            EXPECT_EQ(embedded.size(), 1u);
            EXPECT_TRUE(listed(pRamp->GetScanSaveItem()));
        }
    }
    // Four are the window and the three ramp items; embedded items are not counted in the size,
    // yet Find reaches them by id, as the next check shows.
    EXPECT_EQ(document.size(), 4u);
    EXPECT_EQ(document.Find(document.Items().front()->EmbeddedItems().back()->GetId()),
              document.Items().front()->EmbeddedItems().back());
    // The items are freed explicitly here, while the interface and the palette's profile are both
    // still in place.
    document.Clear();
    EXPECT_TRUE(document.empty());
    KzoInterface::Destroy();
}
