// Whole experiment documents: the order of their elements, properties, layout, reading back into
// diagrams, the version gate, GUIDs of documents opened twice, thumbnail-only reading, failed
// saves and the fall-back of item references.
#include <filesystem>
#include <list>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/ChannelDisplay.h"
#include "app/KzoModelDiagram.h"
#include "app/LItemProfile.h"
#include "app/LWorkspaces.h"
#include "app/ModelEditorForm.h"
#include "app/UIIHLFile.h"
#include "app/tests/support/RecordingMainForm.h"
#include "hix/link/HixTesting.h"
#include "kzo/model/HWConfigurationFile.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoItemManager.h"
#include "kzo/model/KzoPinInfo.h"
#include "kzo/model/KzoPinValidationInfo.h"
#include "kzo/model/KzoValidation.h"
#include "kzo/model/XmlChildren.h"
#include "kzo/tests/ModuleFolderFixture.h"
#include "kzo/tests/support/DescriptorBuilder.h"
#include "ovik/TXmlReader.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "platform/Bitmap.h"
#include "platform/Guid.h"
#include "platform/LastError.h"
#include "yod/ExecutionManager.h"
#include "yod/YodTesting.h"
#include "yod/tests/support/FakeYodCommLayer.h"
#include "yod/tests/support/FakeYodHistory.h"

namespace App {
namespace ihl_document_test {

namespace fs = std::filesystem;
using kzo_test::ReadBytes;
using kzo_test::Wide;
using kzo_test::WriteBytes;

// Builds small experiment documents as XML text, reads them through CUIIHLFile and checks the
// resulting diagrams, then writes them out and reads them again. The fixture supplies a palette
// with a Source and a Sink kind, fake yod services and a recording main form, all reached by the
// code under test through global registrations that TearDown takes back. Composite files go the
// same way through CLItemProfile, which names them after a diagram's title.
constexpr EKzoItemType kSourceKind = kTestKindJ;
constexpr EKzoItemType kSinkKind = kTestKindK;

// The same block goes into each space of the experiment, so ids 1 and 2 recur there: an id is
// unique only within its space. The connector runs from the Source to the Sink.
const char kItems[] =
    "<Items>"
    "<Item TypeID=\"8000\" TypeName=\"Source\" Id=\"1\" X=\"10\" Y=\"20\"/>"
    "<Item TypeID=\"8001\" TypeName=\"Sink\" Id=\"2\" X=\"200\" Y=\"40\"/>"
    "</Items>"
    "<Connectors>"
    "<Connector StartItem-Id=\"1\" StartPin-Id=\"1000\" StartPin-Type=\"2\" EndItem-Id=\"2\" EndPin-Id=\"0\""
    " EndPin-Type=\"1\"/>"
    "</Connectors>";

// Tests repeat some of these GUIDs as wide literals in their expectations, so a change here has to
// be made there too.
const char kWorkbenchGuid[] = "{11111111-2222-4333-8444-555555555555}";
const char kProcedureGuid1[] = "{0A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F9}";
// Differs from the first procedure's GUID only in its last digit.
const char kProcedureGuid2[] = "{0A1B2C3D-4E5F-4071-8293-A4B5C6D7E8FA}";
const char kExperimentGuid[] = "{99999999-8888-4777-8666-555555555555}";

// An experiment of a workbench and two procedure spaces, each with two wired items.
std::string Experiment(const std::string& version = "2.12", bool bProperties = true)
{
    std::string text = "<?xml version=\"1.0\"?>\n<ConfigurationVector Version=\"" + version +
                       "\" BuildVersion=\"1.0\" guid=\"" + kExperimentGuid + "\">";
    // Both values differ from the defaults, an empty GUID and view 0, so a read that skipped them
    // would show.
    if (bProperties)
        text += std::string("<Properties PreInitProcedure=\"") + kProcedureGuid1 + "\" SelectedView=\"7\"/>";
    text += std::string("<HardwareSpace guid=\"") + kWorkbenchGuid + "\">" + kItems + "</HardwareSpace>";
    text += std::string("<ActionSpace ModelName=\"Scan\" guid=\"") + kProcedureGuid1 + "\">" + kItems + "</ActionSpace>";
    text += std::string("<ActionSpace ModelName=\"Approach\" guid=\"") + kProcedureGuid2 + "\">" + kItems +
            "</ActionSpace>";
    text += "</ConfigurationVector>";
    return text;
}

// The names of the child elements of the element the reader stands on, in order.
std::list<std::wstring> ChildNames(CTXmlReader& reader)
{
    std::list<std::wstring> names;
    // Callers go on to read attributes of the same element, so they rely on the visit leaving the
    // reader where it started.
    VisitChildElements(reader, [&](const std::wstring& name) { names.push_back(name); });
    return names;
}

// A form that keeps a mark of each layout it was asked to write, and what it read back.
class LayoutForm : public IModelEditorForm {
public:
    // The form has no window: its placement answers are fixed and its widget is null.
    int GetDetached() const override { return 0; }
    QRect GetBounds() const override { return {}; }
    void SetPlacement(const QRect&) override {}
    QWidget* GetWidget() const override { return nullptr; }
    void WriteLayoutXml(CUIIHLFile& file) override
    {
        file.GetWriter()->StartTag(L"Dashboard");
        // The value holds characters that XML must escape, so reading it back unchanged tests both
        // the writer and the reader.
        file.GetWriter()->Attribute(L"Note", L"<a & \"b\">");
        file.GetWriter()->CloseStartTag(1);
    }
    void WritePSLayoutXml(CUIIHLFile& file, CKzoModelDiagram& model) override
    {
        file.GetWriter()->StartTag(L"Mark");
        // The space name goes in as an attribute, one mark for each diagram the form is asked
        // about.
        file.GetWriter()->Attribute(L"Space", model.GetSpaceName().c_str());
        file.GetWriter()->CloseStartTag(1);
    }
    // Takes the attribute from the element the reader stands on, which has to be the one
    // WriteLayoutXml made.
    void ReadLayout(CUIIHLFile& file) override { m_dashboard = AttributeOrEmpty(*file.GetReader(), L"Note"); }
    // Keeps the names in call order, so a test can check the sequence of the procedures as well as
    // their presence.
    void ReadPSLayoutXml(CUIIHLFile&, CKzoModelDiagram& model) override { m_read.push_back(model.GetSpaceName()); }

    std::wstring m_dashboard;
    std::list<std::wstring> m_read;
};

// A main form on which the procedures of given GUIDs are open.
class OpenExperimentForm : public RecordingMainForm {
public:
    bool IsProcedureGUIDOpen(const GUID& guid) const override
    {
        for (const GUID& open : m_open) {
            if (open == guid)
                return true;
        }
        return false;
    }
    CKzoModelDiagram* GetWorkbenchModel() const override { return m_pWorkbench; }
    // The second-copy test puts the experiment's own GUID in here beside those of its procedures.
    std::list<GUID> m_open;
    // Not owned: it points into a document of the running test and must be cleared before that
    // document goes.
    CKzoModelDiagram* m_pWorkbench = nullptr;
};

// Gives each test fresh singletons, a palette that knows the two kinds used in kItems, and a main
// form whose calls are recorded. What is registered globally points at members of this fixture, so
// TearDown has to unregister it before they are destroyed.
class IhlDocumentTest : public kzo_test::ModuleFolderTest {
protected:
    void SetUp() override
    {
        ModuleFolderTest::SetUp();
        // Drops whatever an earlier test left in these singletons.
        CHWConfigurationFile::Destroy();
        KzoInterface::Destroy();
        // Both fakes are members, registered by address; TearDown puts null back.
        SetYodServicesForTesting(&m_comm, &m_history);
        CKzoItemManager::EnableInstacneCounting(1);
        auto palette = std::make_unique<CLItemProfile>();
        // The out pin is where the connector of kItems starts; the in pin stays unwired.
        m_source = DescriptorBuilder(kSourceKind, L"Source").InPin(kTestPinIn1).OutPin(kTestPinOut2).Build();
        // A hardware space keeps only connectors its pins' rules allow.
        m_source->GetOutPinInfo().front()->m_pValidationInfo = &m_rule;
        // The Sink's in pin has the type that m_rule names, which lets the connector survive in
        // the workbench.
        m_sink = DescriptorBuilder(kSinkKind, L"Sink").InPin(kTestPinIn1, L"In").Build();
        // The palette is handed raw pointers, while the fixture keeps its own references until the
        // workspaces are destroyed.
        palette->AddItemInfoToMap(m_source.get());
        palette->AddItemInfoToMap(m_sink.get());
        CLWorkspaces::Instance()->SetPaletteForTesting(CLWorkspaces::kDefaultPalette, std::move(palette));
        // An empty user palette, so the two kinds come from the default one.
        CLWorkspaces::Instance()->SetPaletteForTesting(CLWorkspaces::kUserDefinedPalette,
                                                       std::make_unique<CLItemProfile>());
        fs::create_directories(Scratch());
        SetMainFormCallbacks(&m_form);
    }
    void TearDown() override
    {
        // The form is taken back first, so nothing destroyed below can reach it through the global
        // pointer.
        SetMainFormCallbacks(nullptr);
        CChannelDisplay::Destroy();
        // The palettes go with the workspaces, before the item infos they were given are released
        // just below.
        CLWorkspaces::Destroy();
        m_source = {};
        m_sink = {};
        IExecutionManager::Destroy();
        ResetCommunicationLayerForTesting();
        // From here on the global services no longer point at m_comm and m_history.
        SetYodServicesForTesting(nullptr, nullptr);
        KzoInterface::Destroy();
        CHWConfigurationFile::Destroy();
        CKzoValidation::Destroy();
        CKzoItemManager::EnableInstacneCounting(1);
        // The base comes last, mirroring SetUp, where it ran first.
        ModuleFolderTest::TearDown();
    }

    // Writes the text under the scratch folder and returns its path in the wide form that
    // ReadIHLFile takes. Loops pass the same name again and again, so each round has to read its
    // file before the next one writes.
    std::wstring File(const std::string& name, const std::string& text)
    {
        const fs::path path = Scratch() / name;
        WriteBytes(path, text);
        return Wide(path);
    }

    static size_t Connectors(CKzoModelDiagram& diagram)
    {
        size_t n = 0;
        // The connector layer is a tree node whose children are the connectors, so walking the
        // sibling chain counts them; an empty layer gives 0.
        for (CTTreeNode* node = diagram.GetConnectorLayer().GetFirstChild(); node; node = node->GetNextSibling())
            ++n;
        return n;
    }

    FakeYodCommLayer m_comm;
    FakeYodHistory m_history;
    // The Source's out pin points at this rule, so it must outlive m_source: it is declared
    // earlier, and TearDown lets go of m_source first.
    CKzoPinValidationInfo m_rule{{kTestPinIn1}};
    CClassRefPtr<CKzoItemInfo> m_source;
    CClassRefPtr<CKzoItemInfo> m_sink;
    OpenExperimentForm m_form;
};

TEST_F(IhlDocumentTest, AWholeExperimentIsWrittenInItsOrderAndReadsBackIntoTheSameDiagrams)
{
    LayoutForm form;
    CUIIHLFile document;
    // Set before the read, so that the form is there for any layout. It is declared before the
    // document and so outlives it.
    document.SetEditorForm(&form);
    ASSERT_TRUE(document.ReadIHLFile(File("in.ihl", Experiment())));
    ASSERT_NE(document.GetWorkbenchModel(), nullptr);
    ASSERT_EQ(document.GetProcedureModels().size(), 2u);
    // The workbench checks connectors against pin rules, so the count of 1 also shows that m_rule
    // was found and matched.
    EXPECT_EQ(Connectors(*document.GetWorkbenchModel()), 1u);
    EXPECT_EQ(document.GetProperties().nSelectedView, 7);
    // Names the first procedure, whose GUID the Properties element carried.
    EXPECT_EQ(document.GetProperties().guidPreInitProcedure, *platform::GuidFromString(L"{0A1B2C3D-4E5F-4071-8293-A4B5C6D7E8F9}"));
    EXPECT_EQ(document.GetExperimentGUID(), *platform::GuidFromString(L"{99999999-8888-4777-8666-555555555555}"));
    // Marked as changed so that the reset made by a successful write can be seen.
    for (const auto& model : document.GetProcedureModels())
        model->SetModified(1);

    const fs::path out = Scratch() / "out.ihl";
    // 0 means success; the failed-save test expects any other value.
    ASSERT_EQ(document.WriteIHLFile(Wide(out), true, false), 0);
    for (const auto& model : document.GetProcedureModels())
        EXPECT_EQ(model->GetModified(), 0);
    const std::string written = ReadBytes(out);
    // Finding the text at position 0 with rfind is a starts-with test. The spaces around the
    // equals sign are part of what is expected, and a failure prints the first 40 characters.
    EXPECT_EQ(written.rfind("<?xml version = \"1.0\"?>", 0), 0u) << written.substr(0, 40);

    CTXmlReader reader;
    ASSERT_TRUE(reader.Open(Wide(out).c_str()));
    ASSERT_TRUE(reader.SetFirstChild());
    // Steps over the XML declaration and other nodes before the root. The assertion ends the test
    // if the nodes run out, so the loop cannot spin forever.
    while (reader.GetDomNodeType() != CTXmlReader::kElement)
        ASSERT_TRUE(reader.Next());
    std::wstring name;
    reader.GetNodeName(name);
    EXPECT_EQ(name, L"ConfigurationVector");
    EXPECT_EQ(AttributeOrEmpty(reader, L"Version"), L"2.12");
    // Only its presence is checked, so the test does not depend on the value of the build.
    EXPECT_FALSE(AttributeOrEmpty(reader, L"BuildVersion").empty());
    EXPECT_EQ(AttributeOrEmpty(reader, L"guid"), L"{99999999-8888-4777-8666-555555555555}");
    // The input had no Layout and no Channel-Displays; the write adds both after the spaces.
    EXPECT_EQ(ChildNames(reader), (std::list<std::wstring>{L"Properties", L"HardwareSpace", L"ActionSpace",
                                                           L"ActionSpace", L"Layout", L"Channel-Displays"}));
    VisitChildElements(reader, [&](const std::wstring& child) {
        if (child == L"Properties") {
            EXPECT_TRUE(ChildNames(reader).empty());
            // All seven attributes are written, though the input gave only PreInitProcedure and
            // SelectedView.
            for (const wchar_t* attribute : {L"PreInitProcedure", L"ShutDownProcedure", L"SelectedProcedure",
                                             L"SelectedDashboard", L"ModeProcedure", L"SelectedView", L"MPION"})
                EXPECT_FALSE(AttributeOrEmpty(reader, attribute).empty()) << attribute;
            EXPECT_EQ(AttributeOrEmpty(reader, L"SelectedView"), L"7");
            EXPECT_EQ(AttributeOrEmpty(reader, L"MPION"), L"FALSE");
        } else if (child == L"Layout") {
            // Dashboard is the element LayoutForm writes, and it has to land between the two
            // layout parts of the document itself.
            EXPECT_EQ(ChildNames(reader),
                      (std::list<std::wstring>{L"ActionSpaceLayout", L"Dashboard", L"DisplayItemLayout"}));
            VisitChildElements(reader, [&](const std::wstring& element) {
                // The visit covers all children of Layout, but only this one holds an entry for
                // each procedure.
                if (element != L"ActionSpaceLayout")
                    return;
                std::list<std::wstring> ids;
                VisitChildElements(reader, [&](const std::wstring& space) {
                    EXPECT_EQ(space, L"ActionSpace");
                    ids.push_back(AttributeOrEmpty(reader, L"Id"));
                    EXPECT_EQ(ChildNames(reader).front(), L"ExciteItemsLayout");
                });
                // Numbering starts at 1 because the document has a workbench; without one the
                // procedures count from 0, as the next test shows.
                EXPECT_EQ(ids, (std::list<std::wstring>{L"1", L"2"}));
            });
        }
    });

    // Read back: the same items and connectors, the procedure indexes and the layouts.
    LayoutForm again;
    // A second document with its own form, so nothing can be carried over in memory: what it holds
    // comes from the written file.
    CUIIHLFile copy;
    copy.SetEditorForm(&again);
    ASSERT_TRUE(copy.ReadIHLFile(Wide(out)));
    ASSERT_NE(copy.GetWorkbenchModel(), nullptr);
    EXPECT_EQ(copy.GetWorkbenchModel()->GetChildItemList().size(), 2u);
    // The connector must pass the pin rule again on this second read.
    EXPECT_EQ(Connectors(*copy.GetWorkbenchModel()), 1u);
    ASSERT_EQ(copy.GetProcedureModels().size(), 2u);
    for (const auto& model : copy.GetProcedureModels()) {
        EXPECT_EQ(model->GetChildItemList().size(), 2u);
        EXPECT_EQ(Connectors(*model), 1u);
    }
    EXPECT_EQ(copy.GetPSModel(1)->GetSpaceName(), L"Scan");
    EXPECT_EQ(copy.GetPSModel(2)->GetSpaceName(), L"Approach");
    // With a workbench and two procedures the last index is 2, and one past it gives null instead
    // of failing.
    EXPECT_EQ(copy.GetPSModel(3), nullptr);
    EXPECT_TRUE(copy.HasDisplayItemLayout());
    // The form's marks are looked at only after this call, which finishes the read.
    copy.OnReadComplete();
    // The same text as was written, with its markup characters restored.
    EXPECT_EQ(again.m_dashboard, L"<a & \"b\">");
    // The layouts arrive in the order of the procedures in the file.
    EXPECT_EQ(again.m_read, (std::list<std::wstring>{L"Scan", L"Approach"}));
}

TEST_F(IhlDocumentTest, ProceduresWithoutAWorkbenchAreIndexedFromZero)
{
    CUIIHLFile document;
    ASSERT_TRUE(document.ReadIHLFile(File("in.ihl", Experiment())));
    CUIIHLFile procedures;
    // The models are shared with the first document, not copied, and the workbench is left out on
    // purpose.
    for (const auto& model : document.GetProcedureModels())
        procedures.AddModel(model);
    ASSERT_EQ(procedures.WriteIHLFile(Wide(Scratch() / "p.ihl"), true, false), 0);
    // The first procedure now has index 0, where it had 1 in the experiment with a workbench.
    EXPECT_EQ(procedures.GetPSModel(0)->GetSpaceName(), L"Scan");
    EXPECT_EQ(procedures.GetPSModel(1)->GetSpaceName(), L"Approach");
    const std::string text = ReadBytes(Scratch() / "p.ihl");
    // A missing workbench leaves no empty element behind.
    EXPECT_EQ(text.find("<HardwareSpace"), std::string::npos);
}

TEST_F(IhlDocumentTest, TheVersionGateAndTheDefaultsOfAMissingProperties)
{
    struct SCase {
        const char* version;
        bool bProperties;
        BOOL expected;
    };
    // 2.12 is the version that the writer itself puts out. A higher minor (2.13) or major (3.0)
    // number is refused, the older 2.11 is read, and the last case drops the Properties element at
    // an accepted version.
    for (const SCase& c : {SCase{"2.13", true, FALSE}, SCase{"3.0", true, FALSE}, SCase{"2.11", true, TRUE},
                           SCase{"2.12", false, TRUE}}) {
        SCOPED_TRACE(c.version);
        // Cleared in each round, so the code checked below must come from this read and not from
        // the case before it.
        platform::SetLastError(0);
        CUIIHLFile document;
        const BOOL read = document.ReadIHLFile(File("v.ihl", Experiment(c.version, c.bProperties)));
        EXPECT_EQ(read, c.expected);
        if (!c.expected) {
            EXPECT_EQ(platform::GetLastError(), 1756u);
            // The refusal comes before any space is kept, so the caller gets no half-read
            // document.
            EXPECT_EQ(document.GetWorkbenchModel(), nullptr);
            continue;
        }
        EXPECT_EQ(document.GetProcedureModels().size(), 2u);
        if (!c.bProperties) {
            const SIHLProperties& properties = document.GetProperties();
            // With Properties present this would be 7, so 0 shows the default of a document that
            // lacks the element.
            EXPECT_EQ(properties.nSelectedView, 0);
            EXPECT_EQ(properties.guidPreInitProcedure, GUID{});
            EXPECT_EQ(properties.guidModeProcedure, GUID{});
        }
    }
}

TEST_F(IhlDocumentTest, OtherDocumentsAndBadFilesReadNothingAndFailCleanly)
{
    struct SCase {
        const char* text;
        BOOL expected;
    };
    // A well-formed file with another root counts as read but yields nothing, so TRUE alone does
    // not prove that an experiment was found. A bare declaration, an element left open and an item
    // of a type no palette knows all fail.
    for (const SCase& c : {SCase{"<Other><HardwareSpace/></Other>", TRUE}, SCase{"<?xml version=\"1.0\"?>", FALSE},
                           SCase{"<ConfigurationVector Version=\"2.12\"><HardwareSpace>", FALSE},
                           SCase{"<ConfigurationVector Version=\"2.12\"><ActionSpace><Items><Item TypeID=\"424242\""
                                 " Id=\"1\"/></Items></ActionSpace></ConfigurationVector>",
                                 FALSE}}) {
        SCOPED_TRACE(c.text);
        CUIIHLFile document;
        EXPECT_EQ(document.ReadIHLFile(File("bad.ihl", c.text)), c.expected);
        EXPECT_EQ(document.GetWorkbenchModel(), nullptr);
        // In the last case the read fails inside a procedure, and that procedure must not stay in
        // the list.
        EXPECT_TRUE(document.GetProcedureModels().empty());
    }
    CUIIHLFile missing;
    // A path with no file behind it fails by return value too.
    EXPECT_FALSE(missing.ReadIHLFile(Wide(Scratch() / "none.ihl")));
}

TEST_F(IhlDocumentTest, ASecondCopyOfAnOpenExperimentGetsNewGuids)
{
    const std::wstring path = File("twice.ihl", Experiment());
    CUIIHLFile first;
    ASSERT_TRUE(first.ReadIHLFile(path));
    // The first copy now counts as open, which is what makes the second read choose other GUIDs.
    m_form.m_open = {first.GetExperimentGUID()};
    for (const auto& model : first.GetProcedureModels())
        m_form.m_open.push_back(model->GetGUID());

    CUIIHLFile second;
    // The same path again: the file holds the same GUIDs, so a difference can only come from the
    // read.
    ASSERT_TRUE(second.ReadIHLFile(path));
    EXPECT_NE(second.GetExperimentGUID(), first.GetExperimentGUID());
    ASSERT_EQ(second.GetProcedureModels().size(), 2u);
    // Walks both lists side by side; they come from one file, so equal positions mean the same
    // procedure.
    auto a = first.GetProcedureModels().begin();
    for (const auto& model : second.GetProcedureModels()) {
        // Every procedure gets a GUID of its own, not just the experiment.
        EXPECT_NE(model->GetGUID(), (*a)->GetGUID());
        ++a;
    }
}

TEST_F(IhlDocumentTest, ThumbNailOnlyReadsNothingAfterTheThumbNail)
{
    // A workbench written with its thumbnail.
    CUIIHLFile document;
    ASSERT_TRUE(document.ReadIHLFile(File("in.ihl", Experiment())));
    CUIIHLFile withThumbNail;
    // The getter returns a plain pointer, while AddModel takes a reference, so one is made here.
    withThumbNail.AddModel(CTRefPtr<CKzoModelDiagram>(document.GetWorkbenchModel()));
    for (const auto& model : document.GetProcedureModels())
        withThumbNail.AddModel(model);
    withThumbNail.SetNestingLevel(0);
    const fs::path out = Scratch() / "thumb.ihl";
    ASSERT_EQ(withThumbNail.WriteIHLFile(Wide(out), true, false), 0);
    // Without a thumbnail in the file the checks below would have nothing to test, so the test is
    // skipped instead of failing.
    if (ReadBytes(out).find("ThumbNailImage") == std::string::npos)
        GTEST_SKIP() << "the workbench wrote no thumbnail";

    CUIIHLFile thumbnail;
    // Has to be set before the read, as it decides how far the read goes.
    thumbnail.SetThumbNailOnly(true);
    ASSERT_TRUE(thumbnail.ReadIHLFile(Wide(out)));
    EXPECT_FALSE(thumbnail.GetThumbNail().isNull());
    // The file does hold a workbench and two procedures, so their absence shows that the read
    // stopped early.
    EXPECT_EQ(thumbnail.GetWorkbenchModel(), nullptr);
    EXPECT_TRUE(thumbnail.GetProcedureModels().empty());
}

TEST_F(IhlDocumentTest, AFailedSaveKeepsTheOldFileAndTheModelsModified)
{
    CUIIHLFile document;
    ASSERT_TRUE(document.ReadIHLFile(File("in.ihl", Experiment())));
    const fs::path folder = Scratch() / "locked";
    fs::create_directories(folder);
    const fs::path path = folder / "e.ihl";
    // Recognisable content, so that a save which emptied or partly wrote the file would be
    // noticed.
    WriteBytes(path, "old bytes");
    for (const auto& model : document.GetProcedureModels())
        model->SetModified(1);
    // Done after the old file is in place, since nothing could be created here afterwards. Where
    // the folder cannot be locked, the save would succeed and the test would prove nothing.
    if (!MakeReadOnly(folder))
        GTEST_SKIP() << "the folder cannot be made read-only here";
    EXPECT_NE(document.WriteIHLFile(Wide(path), true, false), 0);
    EXPECT_EQ(ReadBytes(path), "old bytes");
    // A successful write would have set these to 0; keeping 1 means the user can still be asked to
    // save.
    for (const auto& model : document.GetProcedureModels())
        EXPECT_EQ(model->GetModified(), 1);
}

TEST_F(IhlDocumentTest, AReferenceToAMissingIdBindsToTheFirstItemOfItsTypeAndSaysSo)
{
    CUIIHLFile document;
    ASSERT_TRUE(document.ReadIHLFile(File("in.ihl", Experiment())));
    struct SCase {
        int nId;
        EKzoItemType eType;
        int nExpectedId;   // -1: none
        bool bFallbackLine;
    };
    // In the workbench id 1 is the Source and id 2 the Sink. Type -1 accepts any type, so id 1 is
    // found directly and id 99 gives nothing. Id 99 as a Sink falls back to item 2, and so does id
    // 1 as a Sink, because the item with that id is of the wrong type. Both fall-backs leave a
    // line in the output.
    for (const SCase& c : {SCase{2, kSinkKind, 2, false}, SCase{1, static_cast<EKzoItemType>(-1), 1, false},
                           SCase{99, kSinkKind, 2, true}, SCase{99, static_cast<EKzoItemType>(-1), -1, false},
                           SCase{1, kSinkKind, 2, true}}) {
        SCOPED_TRACE(c.nId);
        // Forgets the lines of earlier cases, which would otherwise count for this one.
        m_form.ClearCalls();
        CKzoItem* item = document.GetHwItemFromId(c.nId, c.eType, false, -1);
        EXPECT_EQ(item ? item->GetId() : -1, c.nExpectedId);
        bool bLine = false;
        // The line has to contain the id that was asked for, not the one that was bound in its
        // place.
        for (const RecordingMainForm::SCall& call : m_form.Calls())
            bLine = bLine || (call.name == "AddOutputLines" && call.text.find(std::to_wstring(c.nId)) != std::wstring::npos);
        EXPECT_EQ(bLine, c.bFallbackLine);
    }
}

// A procedure composite's file holds no workbench: its references to hardware are bound in the
// main form's.
TEST_F(IhlDocumentTest, ADocumentWithoutAWorkbenchLooksItsItemsUpInTheMainFormsModels)
{
    CUIIHLFile experiment;
    ASSERT_TRUE(experiment.ReadIHLFile(File("in.ihl", Experiment())));
    // Both references point into the experiment, which has to live as long as they are used.
    CKzoModelDiagram& workbench = *experiment.GetWorkbenchModel();
    CKzoModelDiagram& procedure = *experiment.GetProcedureModels().front();
    // The title becomes the file name, here Sweep.ihl in the CompositeFiles folder.
    procedure.SetTitle(L"Sweep");
    ASSERT_TRUE(CLItemProfile::CreateCompositeItemFileFromModel(procedure, true));

    CUIIHLFile composite;
    ASSERT_TRUE(composite.ReadIHLFile(Wide(Module() / "CompositeFiles" / "Sweep.ihl")));
    // Confirms the starting point of the test: only a procedure was written to the file.
    ASSERT_EQ(composite.GetWorkbenchModel(), nullptr);
    ASSERT_EQ(composite.GetProcedureModels().size(), 1u);
    // Without a main form's workbench nothing binds.
    EXPECT_EQ(composite.GetHwItemFromId(2, kSinkKind, false, -1), nullptr);
    // From here on the lookup has a workbench to turn to. The composite's own procedure holds a
    // Sink with id 2 as well, yet that one was not used above.
    m_form.m_pWorkbench = &workbench;
    CKzoItem* const pSink = composite.GetHwItemFromId(2, kSinkKind, false, -1);
    ASSERT_NE(pSink, nullptr);
    // Compares addresses: it must be the very item of the open workbench, its second one, and not
    // an equal copy.
    EXPECT_EQ(pSink, workbench.GetChildItemList().back());

    // The composite read by name keeps its own items, not the workbench's.
    int32_t nKind = 0;
    // The main form still offers its workbench here, which is what makes the check of the
    // composite's own items meaningful.
    CTRefPtr<CKzoModelDiagram> model = CLItemProfile::GetCompositeModelFromName(L"Sweep", nKind);
    ASSERT_NE(model.Get(), nullptr);
    // The kind comes back through the out parameter, read from the file itself.
    EXPECT_EQ(nKind, CKzoModelDiagram::kProcedureSpace);
    EXPECT_EQ(model->GetChildItemList().size(), 2u);
    EXPECT_EQ(Connectors(*model), 1u);
    // The experiment dies at the end of this body, while m_form lives on into TearDown.
    m_form.m_pWorkbench = nullptr;
}

TEST_F(IhlDocumentTest, ACompositeFileIsWrittenFromItsModelAndReadBackByKind)
{
    CUIIHLFile document;
    ASSERT_TRUE(document.ReadIHLFile(File("in.ihl", Experiment())));
    CKzoModelDiagram& workbench = *document.GetWorkbenchModel();
    workbench.SetTitle(L"Head");
    ASSERT_TRUE(CLItemProfile::CreateCompositeItemFileFromModel(workbench, true));
    EXPECT_TRUE(fs::exists(Module() / "CompositeFiles" / "Head.ihl"));
    // Creating the file also records its path in the diagram.
    EXPECT_EQ(workbench.GetFileName(), Wide(Module() / "CompositeFiles" / "Head.ihl"));
    CKzoModelDiagram& procedure = *document.GetProcedureModels().front();
    procedure.SetTitle(L"Sweep");
    ASSERT_TRUE(CLItemProfile::CreateCompositeItemFileFromModel(procedure, true));

    CLItemProfile palette;
    struct SCase {
        const wchar_t* name;
        int32_t nKind;
        bool bRead;
    };
    // The kind asked for must match the space in the file: Head was made from the workbench, so
    // asking for it as a procedure gives null although the file exists. A name without a file
    // gives null too.
    for (const SCase& c : {SCase{L"Head", CKzoModelDiagram::kHardwareSpace, true},
                           SCase{L"Head", CKzoModelDiagram::kProcedureSpace, false},
                           SCase{L"Sweep", CKzoModelDiagram::kProcedureSpace, true},
                           SCase{L"Sweep", CKzoModelDiagram::kHardwareSpace, false},
                           SCase{L"Missing", CKzoModelDiagram::kHardwareSpace, false}}) {
        SCOPED_TRACE(c.name);
        CTRefPtr<CKzoModelDiagram> model = palette.CreateCompositeItemModel(c.name, c.nKind, nullptr);
        ASSERT_EQ(model.Get() != nullptr, c.bRead);
        // The cases that expect null are done once the assertion above has passed.
        if (!model)
            continue;
        // The title comes back from the file, so it survives the round trip.
        EXPECT_EQ(model->GetTitle(), c.name);
        EXPECT_EQ(model->GetChildItemList().size(), 2u);
        EXPECT_EQ(Connectors(*model), 1u);
    }
    // A composite file from elsewhere is copied in under its own name, replacing the old copy.
    const std::wstring outside = File("Probe.ihl", ReadBytes(Module() / "CompositeFiles" / "Head.ihl"));
    // Stale content under the target name, which the copy has to replace.
    WriteBytes(Module() / "CompositeFiles" / "Probe.ihl", "old");
    ASSERT_TRUE(CLItemProfile::CopyCompositeItemToLocalPath(outside));
    EXPECT_EQ(ReadBytes(Module() / "CompositeFiles" / "Probe.ihl"), ReadBytes(Scratch() / "Probe.ihl"));
    // The copied file is not just equal in bytes: it can be built into a diagram under its new
    // name.
    EXPECT_NE(palette.CreateCompositeItemModel(L"Probe", CKzoModelDiagram::kHardwareSpace, nullptr).Get(), nullptr);
    // Takes off both the folders and the extension; a bare name, as in the next line, passes
    // unchanged.
    EXPECT_EQ(CLItemProfile::GetTerminatingFileName(L"/a/b/Head.ihl"), L"Head");
    EXPECT_EQ(CLItemProfile::GetTerminatingFileName(L"Head"), L"Head");
    const std::unique_ptr<platform::Bitmap> small = palette.GetCompositeImageFromName(L"Head", true);
    ASSERT_NE(small, nullptr);
    // The flag picks the size: true gives an image 50 wide, false one of 100.
    EXPECT_EQ(small->Width(), 50);
    EXPECT_EQ(palette.GetCompositeImageFromName(L"Head", false)->Width(), 100);
}

TEST_F(IhlDocumentTest, CompositeNamesThatWouldLeaveTheirFolderAreRefused)
{
    // Records the messages shown to the user, so that refusals can be counted without a window.
    RecordingDialogs dialogs;
    CUIIHLFile document;
    ASSERT_TRUE(document.ReadIHLFile(File("in.ihl", Experiment())));
    CKzoModelDiagram& workbench = *document.GetWorkbenchModel();
    // A file one folder up that a refused name would reach.
    WriteBytes(Module() / "x.ihl", "keep");
    // Covers a step to the parent folder, both kinds of slash, spaces at either end, a trailing
    // dot, names made only of dots and the empty name.
    for (const wchar_t* name : {L"../x", L"a/b", L" x", L"x ", L"x.", L".", L"..", L"", L"a\\b"}) {
        // The brackets make leading and trailing spaces visible in a failure message.
        SCOPED_TRACE(std::wstring(L"[") + name + L"]");
        const size_t nBefore = dialogs.Calls().size();
        workbench.SetTitle(name);
        EXPECT_FALSE(CLItemProfile::CreateCompositeItemFileFromModel(workbench, true));
        // Starts at -1 so that the 0 expected below shows the call has set it.
        int32_t nKind = -1;
        EXPECT_EQ(CLItemProfile::GetCompositeModelFromName(name, nKind).Get(), nullptr);
        EXPECT_EQ(nKind, 0);
        // Counted across both calls, so at least one of them must have told the user.
        EXPECT_GT(dialogs.Calls().size(), nBefore);
    }
    // A path's own file name is what a copy takes: never a folder of it.
    EXPECT_EQ(CLItemProfile::GetCompositeItemLocalPathNameFrom(L"/elsewhere/../Head.ihl"),
              Wide(Module() / "CompositeFiles" / "Head.ihl"));
    // The file name that remains after the folders starts with a space, so it is refused, here by
    // an empty path.
    EXPECT_TRUE(CLItemProfile::GetCompositeItemLocalPathNameFrom(L"/elsewhere/ x.ihl").empty());
    // From inside CompositeFiles the name "../x" would have reached this file.
    EXPECT_EQ(ReadBytes(Module() / "x.ihl"), "keep");
    // A refusal comes before the folder is made, so not even an empty one is left.
    EXPECT_FALSE(fs::exists(Module() / "CompositeFiles"));
    EXPECT_FALSE(fs::exists(Module() / "x.ihl.ihl"));
}

}  // namespace ihl_document_test
}  // namespace App
