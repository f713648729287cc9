// The preference nodes of the persistence document: their elements and order inside an IHL
// document, reader defaults, names in any case, and dock layouts holding markup.
#include <filesystem>
#include <list>
#include <string>

#include <gtest/gtest.h>

#include "app/ChannelDisplay.h"
#include "app/LumoPersistence.h"
#include "app/UIIHLFile.h"
#include "kzo/model/XmlChildren.h"
#include "kzo/tests/ModuleFolderFixture.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"

namespace App {
namespace persistence_node_test {

namespace fs = std::filesystem;

// Reads the document element of the text into the node.
void ReadNode(CXmlDataNode& node, std::wstring text)
{
    CTXmlReader reader;
    // A failed ASSERT_ leaves only this helper: the node stays unread and the calling test runs
    // on.
    ASSERT_TRUE(reader.Open(text.data()));
    ASSERT_TRUE(reader.SetFirstChild());
    // Something other than an element, such as an XML declaration, may come first; a failing
    // Next() ends the search when there is no element.
    while (reader.GetDomNodeType() != CTXmlReader::kElement)
        ASSERT_TRUE(reader.Next());
    node.ReadXml(reader);
}

// Writes the node alone, without an IHL document around it; the text can go straight back into
// ReadNode().
std::wstring WriteNode(CXmlDataNode& node)
{
    CTXmlWriter writer;
    writer.Open();
    node.WriteXml(writer);
    return writer.GetXml();
}

// The preference nodes are singletons shared by the whole process, so this fixture puts back what
// its tests change in them.
class PersistenceNodeTest : public kzo_test::ModuleFolderTest {
protected:
    void SetUp() override
    {
        ModuleFolderTest::SetUp();
        fs::create_directories(Scratch());
        // The state is kept as the node's own XML, so TearDown() restores just what WriteXml() and
        // ReadXml() carry.
        m_savedApplication = WriteNode(CLumoPrefPersistence::GetInstance());
    }
    void TearDown() override
    {
        CLumoPrefPersistence& application = CLumoPrefPersistence::GetInstance();
        ReadNode(application, m_savedApplication);
        // This flag is not saved: it goes back to a fixed FALSE, whatever it was before the test.
        CLumoOrqPersistence::GetInstance().m_bShowOrq = FALSE;
        CChannelDisplay::Destroy();
        ModuleFolderTest::TearDown();
    }
    std::wstring m_savedApplication;
};

TEST_F(PersistenceNodeTest, ANewMainWindowNodeHoldsTheDefaultsOfAFirstStart)
{
    // These are the constructor's defaults, not the reader's for a missing attribute: a new node
    // has width 800 and ShowCmd 2, while reading an empty MainWindow element gives 0 and 3.
    CMainWindowPrefPersistence node;
    EXPECT_EQ(node.m_nLeft, 0);
    EXPECT_EQ(node.m_nTop, 0);
    EXPECT_EQ(node.m_nWidth, 800);
    EXPECT_EQ(node.m_nHeight, 600);
    EXPECT_EQ(node.m_nShowCmd, 2);
    EXPECT_EQ(node.m_statusBar.m_bVisible, 1);
    EXPECT_EQ(node.m_ribbon.m_nMenuSel, 0);
    EXPECT_EQ(node.m_ribbon.m_bMinimize, 0);
    EXPECT_EQ(node.m_ribbon.m_nToolBarLocation, 0);
    EXPECT_TRUE(node.m_dockManager.m_strLayout.empty());
    EXPECT_EQ(CLumoPrefPersistence().m_bStoreIHLPath, 1);
    // The status bar's instance is no object of its own but the member inside the application
    // singleton, so a change through either is seen through both.
    EXPECT_EQ(&CMainWndSBPersistence::GetInstance(), &CLumoPrefPersistence::GetInstance().m_mainWindow.m_statusBar);
}

TEST_F(PersistenceNodeTest, MissingAttributesReadTheirDefaultsAndNamesMatchInAnyCase)
{
    struct SCase {
        const wchar_t* text;
        int nLeft, nWidth, nShowCmd;
        BOOL bVisible;
        int nMenuSel;
    };
    // An element that is present overwrites its fields even without attributes: an empty
    // MainWindow turns the width from 800 to 0, and an empty StatusBar turns the visible flag from
    // 1 to FALSE. The last row gives ShowCmd as 0, which must not be taken for missing and become
    // 3.
    for (const SCase& c : {
             SCase{L"<MainWindow/>", 0, 0, 3, 1, 0},   // no status bar element: it stays as it was
             SCase{L"<MainWindow Left=\"5\" Width=\"900\"><StatusBar/><RibbonControl/></MainWindow>", 5, 900, 3,
                   FALSE, 0},
             SCase{L"<mainwindow ShowCmd=\"0\"><statusbar Visible=\"TRUE\"/><ribboncontrol MenuSel=\"4\"/>"
                   L"</mainwindow>",
                   0, 0, 0, TRUE, 4},
         }) {
        SCOPED_TRACE(c.text);
        // A new node for each row: the status bar of the first row keeps the constructor's value,
        // not one read by another row.
        CLumoPrefPersistence application;
        ReadNode(application, std::wstring(L"<Application IHLFile=\"/x/e.ihl\">") + c.text + L"</Application>");
        EXPECT_EQ(application.m_strIHLFile, L"/x/e.ihl");
        const CMainWindowPrefPersistence& window = application.m_mainWindow;
        EXPECT_EQ(window.m_nLeft, c.nLeft);
        EXPECT_EQ(window.m_nWidth, c.nWidth);
        EXPECT_EQ(window.m_nShowCmd, c.nShowCmd);
        EXPECT_EQ(window.m_statusBar.m_bVisible, c.bVisible);
        EXPECT_EQ(window.m_ribbon.m_nMenuSel, c.nMenuSel);
        // The window went into its member, in the lower-case row too, and leaves no entry among
        // the node's children.
        EXPECT_TRUE(application.GetChildren().empty());
    }
}

TEST_F(PersistenceNodeTest, TheMainWindowWritesItsChildrenInOrderAndADockTextWithMarkupRoundTrips)
{
    CMainWindowPrefPersistence window;
    window.m_nLeft = 12;
    window.m_nShowCmd = 0;
    // Both kinds of quotes, a bare ampersand and an escaped one: the text is not well-formed XML,
    // so it survives only if it is escaped on writing and unescaped exactly once on reading.
    window.m_dockManager.m_strLayout = L"<Dock a=\"1\" b='2'>&amp; x < y & z</Dock>";
    window.m_ribbon.m_nMenuSel = 3;
    window.m_ribbon.m_bMinimize = TRUE;
    window.m_statusBar.m_bVisible = FALSE;
    const std::wstring xml = WriteNode(window);
    EXPECT_NE(xml.find(L"<MainWindow Left=\"12\" Top=\"0\" Width=\"800\" Height=\"600\" ShowCmd=\"0\">"),
              std::wstring::npos)
        << xml;
    const size_t dock = xml.find(L"<DockManager");
    const size_t status = xml.find(L"<StatusBar Visible=\"FALSE\"");
    const size_t ribbon = xml.find(L"<RibbonControl MenuSel=\"3\" Minimize=\"TRUE\" ToolBarLocation=\"0\"");
    // Only the ribbon needs its own check. npos is the largest size_t, so a missing DockManager or
    // StatusBar fails one of the two comparisons below, but a missing ribbon would pass the last
    // one.
    ASSERT_NE(ribbon, std::wstring::npos) << xml;
    EXPECT_LT(dock, status);
    EXPECT_LT(status, ribbon);
    EXPECT_EQ(xml.find(L"<Dock "), std::wstring::npos) << "the layout is text, not markup";

    CMainWindowPrefPersistence again;
    ReadNode(again, xml);
    EXPECT_EQ(again.m_dockManager.m_strLayout, window.m_dockManager.m_strLayout);
    EXPECT_EQ(again.m_nLeft, 12);
    EXPECT_EQ(again.m_ribbon.m_nMenuSel, 3);
    EXPECT_EQ(again.m_ribbon.m_bMinimize, TRUE);
    EXPECT_EQ(again.m_statusBar.m_bVisible, FALSE);
}

TEST_F(PersistenceNodeTest, AnOldRawDockElementIsTakenAsText)
{
    CMainWndDockManagerPersistence dock;
    ReadNode(dock, L"<DockManager><XtraSerializer version=\"1.0\"><property name=\"a\"/></XtraSerializer>"
                   L"</DockManager>");
    // The child elements end up in the layout string. Only the outer and inner names are looked
    // for, so the exact spelling of the collected markup stays open.
    EXPECT_NE(dock.m_strLayout.find(L"XtraSerializer"), std::wstring::npos) << dock.m_strLayout;
    EXPECT_NE(dock.m_strLayout.find(L"property"), std::wstring::npos);
}

TEST_F(PersistenceNodeTest, ThePersistenceDocumentFollowsTheChannelDisplaysAndKeepsThePathOnlyWithoutTheModel)
{
    CLumoPrefPersistence& application = CLumoPrefPersistence::GetInstance();
    application.m_strIHLFile = L"/data/experiment.ihl";
    CLumoOrqPersistence::GetInstance().m_bShowOrq = TRUE;
    // With the model, three more elements come before the preferences and the IHL path is written
    // empty; without it, only the two preference nodes are written and the path is kept.
    struct SCase {
        bool bModel;
        std::list<std::wstring> children;
        std::wstring path;
    };
    for (const SCase& c : {SCase{true,
                                 {L"Properties", L"Layout", L"Channel-Displays", L"Application", L"LUMOORQ"},
                                 L""},
                           SCase{false, {L"Application", L"LUMOORQ"}, L"/data/experiment.ihl"}}) {
        SCOPED_TRACE(c.bModel);
        const fs::path out = Scratch() / "LumoPeristence.xml";
        CUIIHLFile document;
        // Success is 0 here, but true for ReadIHLFile() below.
        ASSERT_EQ(document.WriteIHLFile(kzo_test::Wide(out), c.bModel, true), 0);
        CTXmlReader reader;
        ASSERT_TRUE(reader.Open(kzo_test::Wide(out).c_str()));
        ASSERT_TRUE(reader.SetFirstChild());
        while (reader.GetDomNodeType() != CTXmlReader::kElement)
            ASSERT_TRUE(reader.Next());
        std::list<std::wstring> names;
        // Neither row expects this value, so a missing Application element cannot pass for an
        // empty path.
        std::wstring path = L"-";
        VisitChildElements(reader, [&](const std::wstring& name) {
            names.push_back(name);
            if (name == L"Application")
                path = AttributeOrEmpty(reader, L"IHLFile");
        });
        EXPECT_EQ(names, c.children);
        EXPECT_EQ(path, c.path);

        // Read back into the nodes.
        application.m_strIHLFile = L"changed";
        // The nodes get values other than those written, so the checks below hold only if reading
        // fills them again. In the model row the path must even become empty.
        application.m_mainWindow.m_nWidth = 1;
        CLumoOrqPersistence::GetInstance().m_bShowOrq = FALSE;
        CUIIHLFile reading;
        ASSERT_TRUE(reading.ReadIHLFile(kzo_test::Wide(out)));
        EXPECT_EQ(application.m_strIHLFile, c.path);
        EXPECT_EQ(application.m_mainWindow.m_nWidth, 800);
        EXPECT_EQ(CLumoOrqPersistence::GetInstance().m_bShowOrq, TRUE);
        // The model row has just read back an empty path; without this the next row would have no
        // path to write.
        application.m_strIHLFile = L"/data/experiment.ihl";
    }
}

}  // namespace persistence_node_test
}  // namespace App
