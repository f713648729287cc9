// Model diagrams read from and written to their element of an IHL document: the attributes and
// their order, items and connectors, defaults, old versions, bad input, copies and the place of a
// detached editor form.
#include <algorithm>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include <QColor>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include "app/KzoConnectorObject.h"
#include "app/KzoItemObject.h"
#include "app/KzoItemPin.h"
#include "app/KzoModelDiagram.h"
#include "app/LItemProfile.h"
#include "app/LWorkspaces.h"
#include "app/MainFormCallbacks.h"
#include "app/ModelEditorForm.h"
#include "app/UIIHLFile.h"
#include "app/tests/support/RecordingMainForm.h"
#include "hix/link/HixTesting.h"
#include "kzo/blocks/ZPIController.h"
#include "kzo/model/HWConfigurationFile.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoItemManager.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/KzoPinInfo.h"
#include "kzo/model/KzoPinValidationInfo.h"
#include "kzo/model/KzoValidation.h"
#include "kzo/tests/ModuleFolderFixture.h"
#include "kzo/tests/support/DescriptorBuilder.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "ovik/ImageData.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"
#include "platform/Guid.h"
#include "platform/LastError.h"
#include "yod/ExecutionManager.h"
#include "yod/YodTesting.h"
#include "yod/tests/support/FakeYodCommLayer.h"
#include "yod/tests/support/FakeYodHistory.h"
#include "zam/TDSelectionTool.h"
#include "zam/TMModelCanvas.h"

namespace App {
// Named, not anonymous: the tests are built together with others of the folder.
namespace diagram_xml_test {

// The kinds of the three descriptors that the fixture puts into the default palette. The documents
// below name them by number, 8000 for the source, 8001 for the sink and 8002 for the limited one,
// so a change of kind here needs the TypeID texts changed with it.
constexpr EKzoItemType kSourceKind = kTestKindJ;
constexpr EKzoItemType kSinkKind = kTestKindK;
constexpr EKzoItemType kLimitedKind = kTestKindK2;

// The text between the start of the first tag of that name and its end.
std::wstring OpenTag(const std::wstring& xml, const std::wstring& name)
{
    // The blank after the name keeps Item from matching Items and Connector from matching
    // Connectors. It also means that a tag without attributes is not found and gives an empty
    // string. The tag ends at the first closing bracket, so a value containing one would cut the
    // result short.
    const size_t start = xml.find(L"<" + name + L" ");
    if (start == std::wstring::npos)
        return {};
    return xml.substr(start, xml.find(L'>', start) - start + 1);
}

// Resumes one character after the last match, so overlapping matches count too. Searching for an
// open bracket and a name leaves end tags out, since those begin with a bracket and a slash, but
// it also counts longer names that start the same way.
size_t Count(const std::wstring& xml, const std::wstring& text)
{
    size_t n = 0;
    for (size_t at = xml.find(text); at != std::wstring::npos; at = xml.find(text, at + 1))
        ++n;
    return n;
}

// A model-editor form of the tests: a plain window that keeps what the diagram asks of it.
class FakeEditorForm : public IModelEditorForm {
public:
    // The placement test relies on this size: 400 by 300 is what must remain when a document gives
    // no usable width and height.
    FakeEditorForm() { m_widget.setGeometry(50, 60, 400, 300); }
    int GetDetached() const override { return m_nDetached; }
    QRect GetBounds() const override { return m_widget.geometry(); }
    void SetPlacement(const QRect& bounds) override { m_widget.setGeometry(bounds); }
    // The interface wants a mutable widget from a const method, so the constness that m_widget has
    // in here is cast away.
    QWidget* GetWidget() const override { return const_cast<QWidget*>(&m_widget); }

    // Set by hand in the tests. SetPlacement moves the window but leaves this alone.
    int m_nDetached = 0;
    QWidget m_widget;
};

class ModelDiagramXmlTest : public kzo_test::ModuleFolderTest {
protected:
    void SetUp() override
    {
        ModuleFolderTest::SetUp();
        // Singletons left over from an earlier test are dropped before the fakes go in and the
        // first descriptor is built, so each test starts from the same state.
        CHWConfigurationFile::Destroy();
        KzoInterface::Destroy();
        SetYodServicesForTesting(&m_comm, &m_history);
        CKzoItemManager::EnableInstacneCounting(1);

        auto palette = std::make_unique<CLItemProfile>();
        m_source = DescriptorBuilder(kSourceKind, L"Source").InPin(kTestPinIn1).InPin(kTestPinIn1).InPin(kTestPinIn1)
                       .OutPin(kTestPinOut2).Build();
        // The rule names kTestPinIn1 only. A connector from the source to the sink's pin In is
        // therefore valid, while one to its pin Other, of type kTestPinIn3, is not; the test of
        // invalid connectors rests on this.
        m_source->GetOutPinInfo().front()->m_pValidationInfo = &m_rule;
        m_sink = DescriptorBuilder(kSinkKind, L"Sink").InPin(kTestPinIn1, L"In").InPin(kTestPinIn3, L"Other").Build();
        m_limited = DescriptorBuilder(kLimitedKind, L"Limited").Limit(1).Build();
        palette->AddItemInfoToMap(m_source.get());
        palette->AddItemInfoToMap(m_sink.get());
        palette->AddItemInfoToMap(m_limited.get());
        // Taken before the move below, after which the unique_ptr is null. The pointer is good
        // until TearDown destroys the workspaces.
        m_pPalette = palette.get();
        CLWorkspaces::Instance()->SetPaletteForTesting(CLWorkspaces::kDefaultPalette, std::move(palette));
        auto userDefined = std::make_unique<CLItemProfile>();
        m_pUserDefined = userDefined.get();
        CLWorkspaces::Instance()->SetPaletteForTesting(CLWorkspaces::kUserDefinedPalette, std::move(userDefined));
    }
    void TearDown() override
    {
        // The diagrams go first, while the palettes, the descriptors and the fake services that
        // their items were made with still exist. The workspaces with the palettes follow, and
        // only then the fixture's own references to the descriptors.
        m_diagrams.clear();
        SetMainFormCallbacks(nullptr);
        CLWorkspaces::Destroy();
        m_source = {};
        m_sink = {};
        m_limited = {};
        IExecutionManager::Destroy();
        ResetCommunicationLayerForTesting();
        SetYodServicesForTesting(nullptr, nullptr);
        KzoInterface::Destroy();
        CHWConfigurationFile::Destroy();
        CKzoValidation::Destroy();
        CKzoItemManager::EnableInstacneCounting(1);
        ModuleFolderTest::TearDown();
    }

    // The vector holds references to the diagrams, so its growth does not move them and the
    // returned reference stays good until the entry is popped or TearDown clears the vector. The
    // model name decides between the procedure space, ActionSpace, and the HardwareSpace.
    CKzoModelDiagram& NewDiagram(const std::wstring& strModelName)
    {
        m_diagrams.emplace_back(new CKzoModelDiagram(strModelName));
        m_diagrams.back()->OnInitialUpdate();
        return *m_diagrams.back();
    }

    // Reads the document element of the text into the diagram; -1 when the text does not parse.
    static int ReadInto(CKzoModelDiagram& diagram, CUIIHLFile& file, std::wstring xml)
    {
        file.CreateReader();
        CTXmlReader* reader = file.GetReader();
        // Open gets a mutable pointer to the text, which is why xml is taken by value: the
        // caller's literal or string is not exposed to changes, and the copy lives until the read
        // is over.
        if (!reader->Open(xml.data()) || !reader->SetFirstChild())
            return -1;
        // Nodes in front of the document element are passed over. Running out of siblings gives
        // -1, which keeps text without an element apart from the 0 that the diagram's own Read
        // returns on failure.
        while (reader->GetDomNodeType() != CTXmlReader::kElement) {
            if (!reader->Next())
                return -1;
        }
        return diagram.Read(file);
    }
    // A version is the major number times 1000 plus the minor one, so 2.5 is 2005 and 1.2 is 1002.
    // The default, 2012, is new enough that none of the conversions for old files tested below
    // applies.
    int Read(CKzoModelDiagram& diagram, const std::wstring& xml, int32_t nVersion = 2012)
    {
        CUIIHLFile file;
        file.SetVersion(nVersion);
        return ReadInto(diagram, file, xml);
    }
    static std::wstring Write(CKzoModelDiagram& diagram, bool bFragment = false)
    {
        CUIIHLFile file;
        file.SetWritingFragment(bFragment);
        file.CreateWriter();
        file.GetWriter()->Open();
        EXPECT_EQ(diagram.Write(file), 1);
        return file.GetWriter()->GetXml();
    }

    static std::vector<CKzoItemObject*> Items(CKzoModelDiagram& diagram)
    {
        std::vector<CKzoItemObject*> items;
        // Child order of the layer, which for items that were read is the order in the document;
        // the tests index into the result on that ground. A node of another class would give a
        // null entry rather than be left out, so the size still counts it.
        for (CTTreeNode* node = diagram.GetBlockLayer().GetFirstChild(); node; node = node->GetNextSibling())
            items.push_back(dynamic_cast<CKzoItemObject*>(node));
        return items;
    }
    static std::vector<CKzoConnectorObject*> Connectors(CKzoModelDiagram& diagram)
    {
        std::vector<CKzoConnectorObject*> connectors;
        for (CTTreeNode* node = diagram.GetConnectorLayer().GetFirstChild(); node; node = node->GetNextSibling())
            connectors.push_back(dynamic_cast<CKzoConnectorObject*>(node));
        return connectors;
    }
    static CKzoPin* EndPin(const CKzoConnectorObject& connector)
    {
        // The result of the cast is used directly, so the connector must have a target pin that is
        // a CKzoItemPin.
        return dynamic_cast<CKzoItemPin*>(connector.GetTargetPin())->GetKzoPin();
    }

    FakeYodCommLayer m_comm;
    FakeYodHistory m_history;
    // Descriptors are given the addresses of these two rules. They are declared ahead of the
    // descriptor references and so are destroyed after them.
    CKzoPinValidationInfo m_rule{{kTestPinIn1}};
    // Allows the single input and all ten numbered ones. Validation then accepts whichever input a
    // connector ends on, and the result shows what the conversion of old files chose.
    CKzoPinValidationInfo m_feedbackRule{{kPinZPIControllerFeedbackIn, kPinZPIControllerFeedbackInput1In,
                                          kPinZPIControllerFeedbackInput2In, kPinZPIControllerFeedbackInput3In,
                                          kPinZPIControllerFeedbackInput4In, kPinZPIControllerFeedbackInput5In,
                                          kPinZPIControllerFeedbackInput6In, kPinZPIControllerFeedbackInput7In,
                                          kPinZPIControllerFeedbackInput8In, kPinZPIControllerFeedbackInput9In,
                                          kPinZPIControllerFeedbackInput10In}};
    CClassRefPtr<CKzoItemInfo> m_source;
    CClassRefPtr<CKzoItemInfo> m_sink;
    CClassRefPtr<CKzoItemInfo> m_limited;
    CLItemProfile* m_pPalette = nullptr;
    CLItemProfile* m_pUserDefined = nullptr;
    std::vector<CTRefPtr<CKzoModelDiagram>> m_diagrams;
};

// Two items, a connector with control offsets, and every attribute of a procedure space.
const wchar_t kProcedureSpace[] =
    L"<ActionSpace Id=\"3\" ModelName=\"Scan\" ProcedureType=\"Imaging\" Open=\"TRUE\" CompileOnInitialize=\"FALSE\""
    L" palettename=\"defaultpalette\" guid=\"{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}\">"
    L"<UserDefined_ItemInfo/>"
    L"<Items>"
    L"<Item TypeID=\"8000\" TypeName=\"Source\" Id=\"1\" X=\"10\" Y=\"20.5\"/>"
    L"<Item TypeID=\"8001\" TypeName=\"Sink\" Id=\"2\" X=\"200\" Y=\"40\"/>"
    L"</Items>"
    L"<Connectors>"
    L"<Connector StartItem-Id=\"1\" StartPin-Id=\"1000\" StartPin-Type=\"2\" EndItem-Id=\"2\" EndPin-Id=\"0\""
    L" EndPin-Type=\"1\" StartCtrl-X=\"12.5\" StartCtrl-Y=\"-3\" EndCtrl-X=\"4\" EndCtrl-Y=\"0\"/>"
    L"</Connectors>"
    L"</ActionSpace>";

TEST_F(ModelDiagramXmlTest, AProcedureSpaceReadsAndWritesBackAttributeForAttributeInTheirOrder)
{
    CKzoModelDiagram& diagram = NewDiagram(L"ActionSpace");
    ASSERT_EQ(Read(diagram, kProcedureSpace), 1);
    EXPECT_EQ(diagram.GetId(), 3);
    EXPECT_EQ(diagram.GetSpaceName(), L"Scan");
    EXPECT_EQ(diagram.GetProcedureType(), L"Imaging");
    EXPECT_TRUE(diagram.IsOpen());
    EXPECT_FALSE(diagram.GetCompileOnInitialize());
    ASSERT_EQ(Items(diagram).size(), 2u);
    ASSERT_EQ(Connectors(diagram).size(), 1u);
    EXPECT_EQ(diagram.GetChildItemList().size(), 2u);
    const CKzoConnectorObject& connector = *Connectors(diagram).front();
    EXPECT_FLOAT_EQ(connector.GetStartControlOffset().X, 12.5f);
    EXPECT_FLOAT_EQ(connector.GetStartControlOffset().Y, -3.0f);
    EXPECT_FLOAT_EQ(connector.GetEndControlOffset().X, 4.0f);
    EXPECT_EQ(Items(diagram)[0]->GetOutPin()[0]->GetConnectors().size(), 1u);
    // The ids 1 and 2 were read, so the next one is the largest plus one. The diagram's own Id,
    // also 3, does not count as taken.
    EXPECT_EQ(diagram.PeekNextUID(), 3);

    const std::wstring xml = Write(diagram);
    // The digits of the guid come back in upper case although the document has them in lower case.
    EXPECT_EQ(OpenTag(xml, L"ActionSpace"),
              L"<ActionSpace Id=\"3\" ModelName=\"Scan\" ProcedureType=\"Imaging\" Open=\"TRUE\""
              L" CompileOnInitialize=\"FALSE\" palettename=\"defaultpalette\""
              L" guid=\"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}\">");
    EXPECT_EQ(OpenTag(xml, L"Item"), L"<Item TypeID=\"8000\" TypeName=\"Source\" Id=\"1\" X=\"10\" Y=\"20.5\">");
    EXPECT_EQ(OpenTag(xml, L"Connector"),
              L"<Connector StartItem-Id=\"1\" StartPin-Id=\"1000\" StartPin-Type=\"2\" EndItem-Id=\"2\""
              L" EndPin-Id=\"0\" EndPin-Type=\"1\" StartCtrl-X=\"12.5\" StartCtrl-Y=\"-3\" EndCtrl-X=\"4\""
              L" EndCtrl-Y=\"0\">");
    EXPECT_EQ(Count(xml, L"<UserDefined_ItemInfo"), 1u);
    EXPECT_EQ(Count(xml, L"ThumbNailImage"), 0u);

    // What was written reads into the same diagram element by element.
    CKzoModelDiagram& again = NewDiagram(L"ActionSpace");
    ASSERT_EQ(Read(again, xml), 1);
    // Compared with the first output and not with kProcedureSpace, because writing changes the
    // form: the guid turns to upper case, and items and connectors get a separate end tag. A
    // second pass must change nothing more.
    EXPECT_EQ(Write(again), xml);
}

TEST_F(ModelDiagramXmlTest, ItemAttributesComeInOrderAndTheOptionalOnesOnlyWhereTheyBelong)
{
    CKzoModelDiagram& diagram = NewDiagram(L"ActionSpace");
    ASSERT_EQ(Read(diagram, kProcedureSpace), 1);
    CKzoItemObject& item = *Items(diagram)[0];

    EXPECT_EQ(OpenTag(Write(diagram), L"Item"), L"<Item TypeID=\"8000\" TypeName=\"Source\" Id=\"1\" X=\"10\" Y=\"20.5\">");
    const GUID panel = platform::NewGuid();
    item.SetDockPanelID(panel);
    item.SetCompositeChild(true);
    EXPECT_EQ(OpenTag(Write(diagram), L"Item"),
              L"<Item TypeID=\"8000\" TypeName=\"Source\" Id=\"1\" X=\"10\" Y=\"20.5\" DockPanelID=\"" +
                  platform::GuidToString(panel) + L"\">");
    // Only a fragment carries CompositeChildItem, placed between TypeName and Id. A whole document
    // leaves it out even while the flag is set, as the check above shows, and a fragment writes it
    // for false too.
    EXPECT_EQ(OpenTag(Write(diagram, true), L"Item"),
              L"<Item TypeID=\"8000\" TypeName=\"Source\" CompositeChildItem=\"true\" Id=\"1\" X=\"10\" Y=\"20.5\""
              L" DockPanelID=\"" + platform::GuidToString(panel) + L"\">");
    item.SetCompositeChild(false);
    EXPECT_NE(Write(diagram, true).find(L"CompositeChildItem=\"false\""), std::wstring::npos);

    // A user-defined hardware item names its descriptor.
    CClassRefPtr<CKzoItemInfo> locked = DescriptorBuilder(kSinkKind, L"Locked").InPin(kTestPinIn1).Build();
    const GUID guid = platform::NewGuid();
    locked->SetUserDefinedHWItemGUID(guid);
    ASSERT_TRUE(m_pUserDefined->UpdateUserDefinedItemInfoFromIHL(locked.get()));
    CKzoModelDiagram& hardware = NewDiagram(L"HardwareSpace");
    // The default palette has a descriptor for 8001 as well, the sink. The guid attribute is what
    // leads to the locked one, hence the check by address below and the TypeName Locked in the
    // output, although the text read has no TypeName.
    const std::wstring text = L"<HardwareSpace><Items><Item TypeID=\"8001\" Id=\"4\" guid=\"" +
                              platform::GuidToString(guid) + L"\"/></Items></HardwareSpace>";
    ASSERT_EQ(Read(hardware, text), 1);
    ASSERT_EQ(Items(hardware).size(), 1u);
    EXPECT_EQ(Items(hardware)[0]->GetItem()->GetItemInfo(), locked.get());
    const std::wstring written = Write(hardware);
    EXPECT_EQ(OpenTag(written, L"Item"), L"<Item TypeID=\"8001\" TypeName=\"Locked\" Id=\"4\" X=\"0\" Y=\"0\" guid=\"" +
                                             platform::GuidToString(guid) + L"\">");
    // The descriptor goes along once, and the next reader offers it to its palette.
    EXPECT_EQ(Count(written, L"<PaletteItem"), 1u);
}

TEST_F(ModelDiagramXmlTest, UserDefinedDescriptorsOfADocumentJoinThePaletteOnceAndAClashIsReported)
{
    RecordingDialogs dialogs;
    CClassRefPtr<CKzoItemInfo> first = DescriptorBuilder(kSinkKind, L"Locked").Build();
    first->SetUserDefinedHWItemGUID(platform::NewGuid());
    ASSERT_TRUE(m_pUserDefined->UpdateUserDefinedItemInfoFromIHL(first.get()));
    EXPECT_TRUE(dialogs.Calls().empty());
    // The same GUID is not taken again.
    EXPECT_FALSE(m_pUserDefined->UpdateUserDefinedItemInfoFromIHL(first.get()));
    // Another of the same class name is reported and added all the same.
    CClassRefPtr<CKzoItemInfo> second = DescriptorBuilder(kSinkKind, L"Locked").Build();
    second->SetUserDefinedHWItemGUID(platform::NewGuid());
    EXPECT_TRUE(m_pUserDefined->UpdateUserDefinedItemInfoFromIHL(second.get()));
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    EXPECT_EQ(dialogs.Calls()[0].text, L"Another locked item with same name exists in the palette");
    // MB_ICONEXCLAMATION is 0x30 and so has two bits set. Testing for a nonzero result would also
    // accept MB_ICONERROR, 0x10, or MB_ICONQUESTION, 0x20; comparing with the whole value does
    // not.
    EXPECT_EQ(dialogs.Calls()[0].type & MB_ICONEXCLAMATION, MB_ICONEXCLAMATION);
    EXPECT_EQ(m_pUserDefined->GetUserDefinedHWItemInfo(platform::GuidToString(second->GetUserDefinedHWItemGUID())),
              second.get());

    // Read from a document: a descriptor with a GUID already known is dropped.
    CTXmlWriter writer(63, true);
    writer.Open();
    writer.Tag(L"HardwareSpace");
    writer.Tag(L"UserDefined_ItemInfo");
    CClassRefPtr<CKzoItemInfo> fresh = DescriptorBuilder(kSinkKind, L"Fresh").Build();
    fresh->SetUserDefinedHWItemGUID(platform::NewGuid());
    // One descriptor that the palette does not have yet and one that it does, so a single read
    // covers both the joining and the dropping.
    fresh->Write(&writer);
    first->Write(&writer);
    writer.EndTag();
    writer.EndTag();
    CKzoModelDiagram& diagram = NewDiagram(L"HardwareSpace");
    ASSERT_EQ(Read(diagram, writer.GetXml()), 1);
    // The joined descriptor is a new object built from the text and is therefore compared by name.
    // For the known one the address matters: it shows that the palette kept the object it had
    // instead of taking the copy from the document.
    CKzoItemInfo* read = m_pUserDefined->GetUserDefinedHWItemInfo(platform::GuidToString(fresh->GetUserDefinedHWItemGUID()));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->m_strName, L"Fresh");
    EXPECT_EQ(m_pUserDefined->GetUserDefinedHWItemInfo(platform::GuidToString(first->GetUserDefinedHWItemGUID())),
              first.get());
}

TEST_F(ModelDiagramXmlTest, AConnectorWithoutOffsetsOrSubItemsWritesNeitherAndOldSubItemAttributesReadLikeElements)
{
    // A hardware space that is handed an ActionSpace element: ReadInto passes on the first element
    // whatever its name, and the read still succeeds.
    CKzoModelDiagram& diagram = NewDiagram(L"HardwareSpace");
    std::wstring text = kProcedureSpace;
    const std::wstring offsets = L" StartCtrl-X=\"12.5\" StartCtrl-Y=\"-3\" EndCtrl-X=\"4\" EndCtrl-Y=\"0\"";
    // Needs the offsets in exactly the spelling and order of kProcedureSpace. If that text
    // changes, find returns npos and replace throws std::out_of_range.
    text.replace(text.find(offsets), offsets.size(), L"");
    ASSERT_EQ(Read(diagram, text), 1);
    ASSERT_EQ(Connectors(diagram).size(), 1u);
    const std::wstring xml = Write(diagram);
    EXPECT_EQ(OpenTag(xml, L"Connector"),
              L"<Connector StartItem-Id=\"1\" StartPin-Id=\"1000\" StartPin-Type=\"2\" EndItem-Id=\"2\""
              L" EndPin-Id=\"0\" EndPin-Type=\"1\">");
    EXPECT_EQ(xml.find(L"SubItemI"), std::wstring::npos);

    // 2.5 kept one inner id as an attribute, 2.6 child elements.
    struct SCase {
        int32_t nVersion;
        const wchar_t* pszConnector;
        std::list<int> start;
        std::list<int> end;
    };
    // The version decides which form counts: the attribute is read for 2005 and ignored for 2006.
    // A value that is not a number is passed over without ending the list, so 7, x, 8 gives 7 and
    // 8, and garbage alone gives an empty list.
    const SCase cases[] = {
        {2005, L"<Connector StartPin-SubItemId=\"7\" EndPin-SubItemId=\"9\"/>", {7}, {9}},
        {2006,
         L"<Connector><StartPin-SubItemIDs><StartPin-SubItemId>7</StartPin-SubItemId></StartPin-SubItemIDs>"
         L"<EndPin-SubItemIDs><EndPin-SubItemId>9</EndPin-SubItemId></EndPin-SubItemIDs></Connector>",
         {7},
         {9}},
        {2006,
         L"<Connector><StartPin-SubItemIDs><StartPin-SubItemId>7</StartPin-SubItemId>"
         L"<StartPin-SubItemId>x</StartPin-SubItemId><StartPin-SubItemId>8</StartPin-SubItemId>"
         L"</StartPin-SubItemIDs></Connector>",
         {7, 8},
         {}},
        {2006, L"<Connector StartPin-SubItemId=\"7\"/>", {}, {}},
        {2005, L"<Connector StartPin-SubItemId=\"garbage\"/>", {}, {}},
    };
    for (const SCase& c : cases) {
        CUIIHLFile file;
        file.SetVersion(c.nVersion);
        file.CreateReader();
        std::wstring connector = c.pszConnector;
        ASSERT_TRUE(file.GetReader()->Open(connector.data()));
        ASSERT_TRUE(file.GetReader()->SetFirstChild());
        std::list<int> start;
        std::list<int> end;
        // Both sides are read one after the other from the same reader, so reading the start side
        // has to leave it at a place from which the end side can still be found.
        CKzoItemObject::ReadChildConnectionItemIDs(file, true, start);
        CKzoItemObject::ReadChildConnectionItemIDs(file, false, end);
        EXPECT_EQ(start, c.start) << c.pszConnector;
        EXPECT_EQ(end, c.end) << c.pszConnector;
    }
}

TEST_F(ModelDiagramXmlTest, MissingAttributesTakeTheirDefaultsAndTheObsoleteKindIsSkipped)
{
    struct SCase {
        const wchar_t* pszModel;
        const wchar_t* pszSpace;
        const wchar_t* pszGroup;
        bool bOpen;
    };
    const SCase cases[] = {
        {L"ActionSpace", L"ProcedureSpace", L"ProcedureSpace", false},
        {L"HardwareSpace", L"WorkBench", L"WorkBench", true},
    };
    for (const SCase& c : cases) {
        CKzoModelDiagram& diagram = NewDiagram(c.pszModel);
        // Values that are present but unusable must act like missing ones: Id x gives -1, an empty
        // palettename the default palette, Detached no gives no placement, and X a gives 0. The
        // item of type 9473 is left out without failing the read, unlike one of an unknown type,
        // and the element Other is ignored.
        const std::wstring text = std::wstring(L"<") + c.pszModel + L" Id=\"x\" palettename=\"\" Detached=\"no\">" +
                                  L"<Items><Item TypeID=\"9473\" Id=\"1\"/><Item TypeID=\"8001\" Id=\"2\" X=\"a\"/>" +
                                  L"</Items><Other/></" + c.pszModel + L">";
        ASSERT_EQ(Read(diagram, text), 1) << c.pszModel;
        EXPECT_EQ(diagram.GetSpaceName(), c.pszSpace);
        EXPECT_EQ(diagram.GetPaletteGroup(), c.pszGroup);
        EXPECT_EQ(diagram.GetPaletteName(), L"defaultpalette");
        EXPECT_EQ(diagram.IsOpen(), c.bOpen);
        EXPECT_EQ(diagram.GetProcedureType(), L"General");
        EXPECT_TRUE(diagram.GetCompileOnInitialize());
        EXPECT_EQ(diagram.GetId(), -1);
        EXPECT_FALSE(diagram.GetWindowPlacement().has_value());
        EXPECT_NE(diagram.GetGUID(), GUID{});
        ASSERT_EQ(Items(diagram).size(), 1u);
        EXPECT_EQ(Items(diagram)[0]->GetItem()->GetId(), 2);
        EXPECT_EQ(Items(diagram)[0]->GetRect().X, 0.0f);
    }
    // Neither text has a guid, so each diagram makes its own: not the zero GUID, as checked above,
    // and not the same one twice.
    EXPECT_NE(m_diagrams[0]->GetGUID(), m_diagrams[1]->GetGUID());
    // The procedure space's name of its type went to the execution manager.
    EXPECT_EQ(m_diagrams[0]->GetModelName(), L"ActionSpace");
}

TEST_F(ModelDiagramXmlTest, StartPinIdsOfFilesOlderThanOnePointTwoCountFromTheLastInputPin)
{
    // The source's inputs have the ids 0, 1 and 2; its output is 1000.
    struct SCase {
        int32_t nVersion;
        int nStoredPin;
        bool bConnected;
    };
    // The last input has the id 2, so a stored 3 lies one past it and before 1.2 means the first
    // output, 1000. From 1002 on, 3 is taken literally, fits no pin, and no connector is made. A
    // stored 1000 is the output in either version. Version 0 follows the old rule too.
    const SCase cases[] = {{1001, 3, true}, {1002, 3, false}, {1001, 1000, true}, {1002, 1000, true}, {0, 3, true}};
    for (const SCase& c : cases) {
        CKzoModelDiagram& diagram = NewDiagram(L"HardwareSpace");
        // For version 0 the element's own name, Source or Sink, says which descriptor is meant,
        // and there is no TypeID.
        const std::wstring item = c.nVersion == 0 ? L"<Source Id=\"1\"/><Sink Id=\"2\"/>"
                                                  : L"<Item TypeID=\"8000\" Id=\"1\"/><Item TypeID=\"8001\" Id=\"2\"/>";
        const std::wstring text = L"<HardwareSpace><Items>" + item + L"</Items><Connectors>" +
                                  L"<Connector StartItem-Id=\"1\" StartPin-Id=\"" + std::to_wstring(c.nStoredPin) +
                                  L"\" EndItem-Id=\"2\" EndPin-Id=\"0\"/></Connectors></HardwareSpace>";
        ASSERT_EQ(Read(diagram, text, c.nVersion), 1) << c.nVersion;
        ASSERT_EQ(Items(diagram).size(), 2u);
        EXPECT_EQ(Connectors(diagram).size(), c.bConnected ? 1u : 0u) << c.nVersion << " " << c.nStoredPin;
    }
}

TEST_F(ModelDiagramXmlTest, OldSingleInputConnectionsOfTheZFeedbackControllerMoveToTheInputOfTheirSource)
{
    // Today's controller has only the ten inputs; an older one also the single input.
    auto controller = [](bool bSingleInput) {
        DescriptorBuilder builder(kItemZPIController, L"ZPIController");
        builder.Param(CZPIController::kParamFeedbackInput, L"Input", KYV_I4, 0, int32_t{0});
        // Added ahead of the others, the single input takes the id 0, on which the stored
        // connectors end. Without it the id 0 belongs to the first of the ten inputs, so the pin
        // id alone would lead to the wrong input.
        if (bSingleInput)
            builder.InPin(kPinZPIControllerFeedbackIn);
        // The types of neighbouring inputs are two apart, so this step gives ten pins and ends
        // exactly on the last one.
        for (EKzoPinType type = kPinZPIControllerFeedbackInput1In; type <= kPinZPIControllerFeedbackInput10In; type += 2)
            builder.InPin(type);
        return builder.Build();
    };
    struct SCase {
        int32_t nVersion;
        EKzoPinType eStart;
        bool bSingleInput;
        EKzoPinType eEnd;
        int nIndex;
    };
    // nIndex counts from 0, so input 2 is stored as 1 and input 10 as 9. A known source is moved
    // whether or not the controller still has the single input. A source type without an input of
    // its own stays on the single input, and so does a known one from version 2012 on; in those
    // two rows the 0 is just the parameter's initial value.
    const SCase cases[] = {
        {2011, kPinLmqLockin1PhaseOut, false, kPinZPIControllerFeedbackInput2In, 1},
        {2011, kPinLmqLockin2SignalOut, false, kPinZPIControllerFeedbackInput6In, 5},
        {2011, kPinLowPassFilter2Output, true, kPinZPIControllerFeedbackInput10In, 9},
        {2011, kPinPLLPIControlOutput, true, kPinZPIControllerFeedbackInput1In, 0},
        {2011, kTestPinOut2, true, kPinZPIControllerFeedbackIn, 0},
        {2012, kPinLmqLockin1PhaseOut, true, kPinZPIControllerFeedbackIn, 0},
    };
    for (const SCase& c : cases) {
        CClassRefPtr<CKzoItemInfo> zpi = controller(c.bSingleInput);
        CClassRefPtr<CKzoItemInfo> source = DescriptorBuilder(kTestKindJ, L"Feed").OutPin(c.eStart).Build();
        source->GetOutPinInfo().front()->m_pValidationInfo = &m_feedbackRule;
        m_pPalette->AddItemInfoToMap(zpi.get());
        // The source has the same kind as the fixture's, so the test relies on the later
        // descriptor taking the earlier one's place in the map. Each pass then gets an output of
        // the type under test.
        m_pPalette->AddItemInfoToMap(source.get());
        CKzoModelDiagram& diagram = NewDiagram(L"HardwareSpace");
        const std::wstring text =
            L"<HardwareSpace><Items><Item TypeID=\"8000\" Id=\"1\"/><Item TypeID=\"8389\" Id=\"2\"/></Items>"
            L"<Connectors><Connector StartItem-Id=\"1\" StartPin-Id=\"1000\" StartPin-Type=\"" +
            std::to_wstring(c.eStart) + L"\" EndItem-Id=\"2\" EndPin-Id=\"0\" EndPin-Type=\"185\"/>" +
            L"</Connectors></HardwareSpace>";
        ASSERT_EQ(Read(diagram, text, c.nVersion), 1);
        ASSERT_EQ(Connectors(diagram).size(), 1u) << c.eStart;
        EXPECT_EQ(EndPin(*Connectors(diagram).front())->GetType(), c.eEnd) << c.eStart;
        // A missing property becomes -1, which no row expects, so it cannot pass for index 0.
        EXPECT_EQ(Items(diagram)[1]->GetItem()->GetPropertyValue<int32_t>(CZPIController::kParamFeedbackInput).value_or(-1), c.nIndex)
            << c.eStart;
    }
}

TEST_F(ModelDiagramXmlTest, DuplicateConnectorsAreDroppedAndInvalidOnesOnlyInTheHardwareSpace)
{
    // In order: a valid connector, its exact duplicate, one to a pin the rule does not allow, one
    // from the unknown item 77, one to the unknown item -5, and one with a pin id too large for 32
    // bits. The hardware space keeps the first alone; the procedure space also keeps the third.
    const std::wstring body =
        L"<Items><Item TypeID=\"8000\" Id=\"1\"/><Item TypeID=\"8001\" Id=\"2\"/></Items><Connectors>"
        L"<Connector StartItem-Id=\"1\" StartPin-Id=\"1000\" StartPin-Type=\"2\" EndItem-Id=\"2\" EndPin-Id=\"0\" EndPin-Type=\"1\"/>"
        L"<Connector StartItem-Id=\"1\" StartPin-Id=\"1000\" StartPin-Type=\"2\" EndItem-Id=\"2\" EndPin-Id=\"0\" EndPin-Type=\"1\"/>"
        L"<Connector StartItem-Id=\"1\" StartPin-Id=\"1000\" StartPin-Type=\"2\" EndItem-Id=\"2\" EndPin-Id=\"1\" EndPin-Type=\"3\"/>"
        L"<Connector StartItem-Id=\"77\" StartPin-Id=\"1000\" EndItem-Id=\"2\" EndPin-Id=\"0\"/>"
        L"<Connector StartItem-Id=\"1\" StartPin-Id=\"1000\" EndItem-Id=\"-5\" EndPin-Id=\"0\"/>"
        L"<Connector StartItem-Id=\"1\" StartPin-Id=\"99999999999\" EndItem-Id=\"2\" EndPin-Id=\"0\"/>"
        L"</Connectors>";
    CKzoModelDiagram& hardware = NewDiagram(L"HardwareSpace");
    ASSERT_EQ(Read(hardware, L"<HardwareSpace>" + body + L"</HardwareSpace>"), 1);
    ASSERT_EQ(Connectors(hardware).size(), 1u);
    EXPECT_EQ(EndPin(*Connectors(hardware)[0])->GetType(), kTestPinIn1);

    CKzoModelDiagram& procedure = NewDiagram(L"ActionSpace");
    ASSERT_EQ(Read(procedure, L"<ActionSpace>" + body + L"</ActionSpace>"), 1);
    ASSERT_EQ(Connectors(procedure).size(), 2u);
    EXPECT_EQ(EndPin(*Connectors(procedure)[1])->GetType(), kTestPinIn3);
    // A connector that breaks the rule stays in the procedure space but is marked by its colour,
    // while the valid one must not be red.
    EXPECT_EQ(QColor::fromRgba(Connectors(procedure)[1]->GetColor()), QColor(Qt::red));
    EXPECT_NE(QColor::fromRgba(Connectors(procedure)[0]->GetColor()), QColor(Qt::red));
}

TEST_F(ModelDiagramXmlTest, AnItemThatCannotBeMadeFailsTheReadWithItsReason)
{
    // No descriptor for the type: the read fails.
    CKzoModelDiagram& unknown = NewDiagram(L"HardwareSpace");
    EXPECT_EQ(Read(unknown, L"<HardwareSpace><Items><Item TypeID=\"8001\" Id=\"1\"/><Item TypeID=\"4242\" Id=\"2\"/>"
                            L"</Items></HardwareSpace>"),
              0);

    // The instance limit: not importing clears the diagram; importing logs. Last error 50 both.
    const std::wstring twice = L"<HardwareSpace><Items><Item TypeID=\"8001\" Id=\"1\"/><Item TypeID=\"8002\" Id=\"2\"/>"
                               L"<Item TypeID=\"8002\" Id=\"3\"/></Items></HardwareSpace>";
    CKzoModelDiagram& reading = NewDiagram(L"HardwareSpace");
    // Cleared first, so that the 50 found afterwards comes from this read. The limit of the kind
    // 8002 is 1, so the third item of the text, the second of that kind, is the one refused.
    platform::SetLastError(0);
    EXPECT_EQ(Read(reading, twice), 0);
    EXPECT_EQ(platform::GetLastError(), 50u);
    EXPECT_TRUE(Items(reading).empty());

    CKzoModelDiagram& importing = NewDiagram(L"HardwareSpace");
    CUIIHLFile file;
    file.SetImporting(true);
    platform::SetLastError(0);
    // Makes the fake communication layer the receiver of the log, whose lines are searched below.
    KzoInterface::GetInstance()->RegisterHixInterface(&m_comm);
    EXPECT_EQ(ReadInto(importing, file, twice), 0);
    EXPECT_EQ(platform::GetLastError(), 50u);
    const auto lines = m_comm.LogLines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const auto& line) {
        return line.second == L"Cannot create item, item count exceeds it's maximum count";
    }));
    // Three items in the text less the refused one. Those made before it stay when importing,
    // whereas the plain read above ends with an empty diagram.
    EXPECT_EQ(Items(importing).size(), 3u - 1u);
}

TEST_F(ModelDiagramXmlTest, AnImportedFragmentIsRenumberedMovedSelectedAndCollectedWithItsConnectors)
{
    // Shown on a canvas, so that what is pasted becomes the selection.
    CTRefPtr<CTMModelCanvas> canvas(new CTMModelCanvas);
    auto* shown = new CKzoModelDiagram(L"ActionSpace");
    canvas->SetDiagram(shown);
    ASSERT_EQ(canvas->OnInitialUpdate(), 1);
    CKzoModelDiagram& diagram = *shown;
    diagram.SetOwnerCanvas(canvas.Get());
    ASSERT_EQ(Read(diagram, kProcedureSpace), 1);
    // The same two items and their connector pasted again, the first one from inside a composite.
    CUIIHLFile file;
    file.SetImporting(true);
    file.SetRenumbering(true);
    file.SetPasteOffset(CTPointF(5.0f, 7.0f));
    std::wstring fragment = kProcedureSpace;
    // The six characters replaced are the Id attribute with its value. The blank and X in the
    // search text tie the match to an item, since the connector has the same ids in StartItem-Id
    // and EndItem-Id.
    fragment.replace(fragment.find(L"Id=\"1\" X"), 6, L"CompositeChildItem=\"true\" Id=\"1\"");
    fragment.replace(fragment.find(L"Id=\"2\" X"), 6, L"CompositeChildItem=\"false\" Id=\"2\"");
    ASSERT_EQ(ReadInto(diagram, file, fragment), 1);
    // The diagram's own attributes are not touched by a paste.
    EXPECT_EQ(diagram.GetSpaceName(), L"Scan");
    const std::vector<CKzoItemObject*> items = Items(diagram);
    ASSERT_EQ(items.size(), 4u);
    // Numbering goes on from 3, so the stored ids 1 and 2 become 3 and 4. The paste offset of 5
    // and 7 moves the second item from 200, 40 to 205, 47. The first is marked as a child of a
    // composite and keeps its X of 10.
    EXPECT_EQ(items[2]->GetItem()->GetId(), 3);
    EXPECT_EQ(items[3]->GetItem()->GetId(), 4);
    EXPECT_EQ(items[2]->GetRect().X, 10.0f);
    EXPECT_EQ(items[3]->GetRect().X, 205.0f);
    EXPECT_EQ(items[3]->GetRect().Y, 47.0f);
    EXPECT_EQ(diagram.TranslateID(1), 3);
    EXPECT_EQ(file.GetReadObjects().size(), 2u);
    EXPECT_EQ(file.GetLastReadObject(), items[3]);
    ASSERT_EQ(file.GetReadConnectors().size(), 1u);
    const CKzoConnectorObject& pasted = *file.GetReadConnectors().front();
    // The connector's text still says 1 and 2, ids that the original items in this diagram also
    // have. It must be joined through the translated ids, or it would end up as a duplicate
    // between the originals.
    EXPECT_EQ(pasted.GetSourceBlock(), items[2]);
    EXPECT_EQ(pasted.GetTargetBlock(), items[3]);
    EXPECT_EQ(Connectors(diagram).size(), 2u);
    EXPECT_EQ(diagram.PeekNextUID(), 5);
    std::vector<CTDObject*> selected;
    canvas->GetSelectionTool()->GetSelectedbjects(selected, 0);
    EXPECT_EQ(selected, (std::vector<CTDObject*>{items[2], items[3]}));
    // The canvas is a local of this test, so the diagram's link to it is taken back before the
    // canvas reference goes.
    diagram.SetOwnerCanvas(nullptr);
}

TEST_F(ModelDiagramXmlTest, DamagedDocumentsFailOrSkipWithoutHarm)
{
    std::wstring whole = kProcedureSpace;
    // Cuts after 0, 17, 34 and so on characters, all short of the whole text, so the document
    // element is never complete. The result may be -1 from the parser or 0 from the diagram, but
    // not 1.
    for (size_t cut = 0; cut < whole.size(); cut += 17) {
        CKzoModelDiagram& diagram = NewDiagram(L"ActionSpace");
        const int result = Read(diagram, whole.substr(0, cut));
        EXPECT_NE(result, 1) << cut;
        // NewDiagram put this pass's diagram last, so the damaged one is released here and does
        // not pile up until TearDown.
        m_diagrams.pop_back();
    }
    CKzoModelDiagram& garbage = NewDiagram(L"ActionSpace");
    // Values beyond their range: 2147483648 is one more than an int32 holds, 1e999 is more than a
    // double holds, and nan and inf are not finite. The read still succeeds, with 0 for the
    // position. Version 1001 also sends the smallest int through the old counting of start pins,
    // and the connector is dropped.
    EXPECT_EQ(Read(garbage, L"<ActionSpace Id=\"2147483648\" Open=\"maybe\"><Items>"
                            L"<Item TypeID=\"8000\" Id=\"-2147483648\" X=\"nan\" Y=\"1e999\"/></Items><Connectors>"
                            L"<Connector StartItem-Id=\"-2147483648\" StartPin-Id=\"-2147483648\" EndItem-Id=\"0\""
                            L" StartCtrl-X=\"inf\"/></Connectors></ActionSpace>",
                   1001),
              1);
    ASSERT_EQ(Items(garbage).size(), 1u);
    EXPECT_EQ(Items(garbage)[0]->GetRect().X, 0.0f);
    // The largest id there is leaves the counter there rather than past it.
    CKzoModelDiagram& largest = NewDiagram(L"HardwareSpace");
    ASSERT_EQ(Read(largest, L"<HardwareSpace><Items><Item TypeID=\"8001\" Id=\"2147483647\"/></Items></HardwareSpace>"), 1);
    // Asked twice, because a counter that went on would overflow on the second call. The limit is
    // handed out again instead.
    EXPECT_EQ(largest.GetNextUID(), INT32_MAX);
    EXPECT_EQ(largest.GetNextUID(), INT32_MAX);
    CTRefPtr<CKzoModelDiagram> copy = largest.Clone();
    ASSERT_TRUE(copy);
    // Kept with the others so that TearDown releases the copy before the palettes and the services
    // go.
    m_diagrams.push_back(copy);
    EXPECT_EQ(copy->PeekNextUID(), INT32_MAX);
    EXPECT_EQ(Items(garbage)[0]->GetRect().Y, 0.0f);
    EXPECT_TRUE(Connectors(garbage).empty());
}

TEST_F(ModelDiagramXmlTest, AnEmptyDiagramWritesNoListsAndAHardwareSpaceItsThumbnail)
{
    CKzoModelDiagram& empty = NewDiagram(L"ActionSpace");
    // Has the quote, both angle brackets and the ampersand, which XML must escape in an attribute;
    // reading the text back shows that they return unchanged.
    empty.SetDescription(L"a \"quoted\" <text> & more");
    const std::wstring xml = Write(empty);
    EXPECT_EQ(xml.find(L"UserDefined_ItemInfo"), std::wstring::npos);
    EXPECT_EQ(xml.find(L"<Items"), std::wstring::npos);
    EXPECT_EQ(xml.find(L"<Connectors"), std::wstring::npos);
    CKzoModelDiagram& read = NewDiagram(L"ActionSpace");
    ASSERT_EQ(Read(read, xml), 1);
    EXPECT_EQ(read.GetDescription(), L"a \"quoted\" <text> & more");

    CKzoModelDiagram& hardware = NewDiagram(L"HardwareSpace");
    ASSERT_EQ(Read(hardware, L"<HardwareSpace><Items><Item TypeID=\"8001\" Id=\"1\"/></Items></HardwareSpace>"), 1);
    CUIIHLFile file;
    file.CreateWriter();
    file.GetWriter()->Open();
    hardware.Write(file);
    std::wstring written = file.GetWriter()->GetXml();
    CUIIHLFile reading;
    reading.CreateReader();
    ASSERT_TRUE(reading.GetReader()->Open(written.data()));
    ASSERT_TRUE(reading.GetReader()->SetFirstChild());
    // The first step leads to the HardwareSpace element, this one to its children. The loop then
    // stops at the first element among them, so the thumbnail has to be written ahead of the
    // items.
    ASSERT_TRUE(reading.GetReader()->SetFirstChild());
    while (reading.GetReader()->GetDomNodeType() != CTXmlReader::kElement)
        ASSERT_TRUE(reading.GetReader()->Next());
    std::wstring name;
    reading.GetReader()->GetNodeName(name);
    EXPECT_EQ(name, L"ThumbNailImage");
    CTImageData image;
    ASSERT_EQ(image.Read(reading.GetReader()), 1);
    const auto data = image.GetBitmapData();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->Width, 64);
    EXPECT_EQ(data->Height, 64);
}

TEST_F(ModelDiagramXmlTest, AClonedDiagramWritesTheSameAndCountsOnFromTheLargestId)
{
    CKzoModelDiagram& diagram = NewDiagram(L"ActionSpace");
    std::wstring text = kProcedureSpace;
    // The first match is the item's own attribute, because the connector with its EndItem-Id comes
    // later in the text. With 41 the next id must be 42; a copy that merely counted its two items
    // would arrive at 3 and fail.
    text.replace(text.find(L"Id=\"2\""), 6, L"Id=\"41\"");
    text.replace(text.find(L"EndItem-Id=\"2\""), 14, L"EndItem-Id=\"41\"");
    ASSERT_EQ(Read(diagram, text), 1);
    diagram.SetReserved(L"kept");
    CTRefPtr<CKzoModelDiagram> copy = diagram.Clone();
    ASSERT_TRUE(copy);
    m_diagrams.push_back(copy);
    EXPECT_EQ(Write(*copy), Write(diagram));
    EXPECT_EQ(copy->GetDiagramType(), CKzoModelDiagram::kProcedureSpace);
    EXPECT_EQ(copy->GetReserved(), L"kept");
    EXPECT_EQ(copy->PeekNextUID(), 42);

    // An item object alone is copied with a new item of its descriptor.
    CTRefPtr<CKzoItemObject> object = Items(diagram)[0]->Clone();
    ASSERT_TRUE(object);
    EXPECT_NE(object->GetItem(), Items(diagram)[0]->GetItem());
    EXPECT_EQ(object->GetItem()->GetItemInfo(), m_source.get());
    EXPECT_EQ(object->GetRect().X, 10.0f);
    EXPECT_EQ(object->GetOutPin().size(), 1u);
}

TEST_F(ModelDiagramXmlTest, ADetachedFormIsPlacedWhereTheDocumentSaysButStaysReachable)
{
    RecordingMainForm form;
    SetMainFormCallbacks(&form);
    FakeEditorForm editor;
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect desktop = screen->availableGeometry();

    struct SCase {
        const wchar_t* pszPlacement;
        QRect expected;   // empty: only reachable with the form's own size
    };
    // The first row is taken as it stands. In the second, the negative corner moves to 0, 0 and
    // the size stays. In the third, neither -5 nor 0 is a usable size, so the form keeps its own,
    // and a left edge of 100000 has to be brought back onto the desktop.
    const SCase cases[] = {
        {L"Detached=\"1\" Left=\"20\" Top=\"30\" Width=\"320\" Height=\"240\"", QRect(20, 30, 320, 240)},
        {L"Detached=\"1\" Left=\"-20\" Top=\"-30\" Width=\"320\" Height=\"240\"", QRect(0, 0, 320, 240)},
        {L"Detached=\"1\" Left=\"100000\" Top=\"30\" Width=\"-5\" Height=\"0\"", QRect()},
    };
    for (const SCase& c : cases) {
        // The pass before has moved and resized the window. Without the reset the last row would
        // not find the 400 by 300 that it expects.
        editor.m_widget.setGeometry(50, 60, 400, 300);
        CKzoModelDiagram& diagram = NewDiagram(L"HardwareSpace");
        diagram.SetEditorForm(&editor);
        ASSERT_EQ(Read(diagram, std::wstring(L"<HardwareSpace ") + c.pszPlacement + L"/>"), 1);
        ASSERT_TRUE(diagram.GetWindowPlacement().has_value());
        // Read only stores the placement. This call applies it to the editor form and clears it,
        // as the checks before and after show.
        diagram.OnReadComplete(true, true);
        EXPECT_FALSE(diagram.GetWindowPlacement().has_value());
        const QRect placed = editor.m_widget.geometry();
        if (!c.expected.isEmpty()) {
            EXPECT_EQ(placed, c.expected) << c.pszPlacement;
        } else {
            EXPECT_EQ(placed.width(), 400);
            EXPECT_EQ(placed.height(), 300);
            EXPECT_TRUE(desktop.intersects(placed)) << placed.x() << "," << placed.y();
        }
    }
    const auto calls = form.Calls();
    // One call for each row, so the main form is asked to detach the editor also when the stored
    // place had to be corrected.
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const auto& call) { return call.name == "DetachChildForm"; }),
              3);

    // Written back: the form's own place when it floats, nothing of it when it does not.
    CKzoModelDiagram& diagram = NewDiagram(L"HardwareSpace");
    diagram.SetEditorForm(&editor);
    // The recording main form does not change the editor's state, so floating is set by hand for
    // the write.
    editor.m_nDetached = 1;
    editor.m_widget.setGeometry(11, 12, 300, 200);
    EXPECT_NE(OpenTag(Write(diagram), L"HardwareSpace").find(L"Detached=\"1\" Left=\"11\" Top=\"12\" Width=\"300\" Height=\"200\""),
              std::wstring::npos);
    editor.m_nDetached = 0;
    EXPECT_NE(OpenTag(Write(diagram), L"HardwareSpace").find(L"Detached=\"0\""), std::wstring::npos);
    // Left is the first of the four numbers that follow Detached, and its absence stands for the
    // place not being written when the form is docked.
    EXPECT_EQ(OpenTag(Write(diagram), L"HardwareSpace").find(L"Left"), std::wstring::npos);
}

}  // namespace diagram_xml_test
}  // namespace App
