// The main form's layout kept in the preference nodes and put back on a new form: placement,
// ribbon page, status bar and docks, offscreen.
#include <QCoreApplication>
#include <QDockWidget>
#include <QRect>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "app/LumoPersistence.h"
#include "app/MainForm.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "platform/testing/TestFolder.h"

namespace App {
namespace mainform_persistence_test {

// The node's values put back to those of a new node (the nodes live as long as the program).
void ResetMainWindowNode()
{
    // A newly built node is written to XML and read back into the shared one, so the reset reaches
    // what WriteXml and ReadXml carry. The IHL file name lies on the parent object and is not
    // touched.
    CMainWindowPrefPersistence fresh;
    CTXmlWriter writer;
    writer.Open();
    fresh.WriteXml(writer);
    // Kept in a named, writable string, because the reader is opened on a pointer to its
    // characters.
    std::wstring xml = writer.GetXml();
    CTXmlReader reader;
    ASSERT_TRUE(reader.Open(xml.data()));
    ASSERT_TRUE(reader.SetFirstChild());
    // Skips whatever precedes the first element, such as an XML declaration. The assertion ends
    // the loop when there is no further node.
    while (reader.GetDomNodeType() != CTXmlReader::kElement)
        ASSERT_TRUE(reader.Next());
    CLumoPrefPersistence::GetInstance().m_mainWindow.ReadXml(reader);
}

QDockWidget* Dock(MainForm& form, const char* name)
{
    return form.findChild<QDockWidget*>(QString::fromLatin1(name));
}

// The preference nodes are shared by the whole program, so they are reset before each test and
// again after it; otherwise one test's layout would become the next one's starting point.
class MainFormPersistence : public testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("XDG_DATA_HOME", m_folder.Path().c_str(), 1);
        ResetMainWindowNode();
    }
    void TearDown() override { ResetMainWindowNode(); }

    lumo_test::TestFolder m_folder{"mainform-persistence"};
    RecordingDialogs m_dialogs;
};

TEST_F(MainFormPersistence, WithoutStoredPreferencesTheFormStartsMaximisedAt800By600)
{
    MainForm form;
    form.InitFromPersistence();
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.windowState() & Qt::WindowMaximized);
    // The normal geometry is the size the window would return to, since its current geometry is
    // the maximised one.
    EXPECT_EQ(form.normalGeometry(), QRect(0, 0, 800, 600));
    EXPECT_TRUE(form.statusBar()->isVisible());
}

TEST_F(MainFormPersistence, ALayoutStoredFromOneFormIsRestoredOnANewOne)
{
    {
        // This form lives in a block of its own, so it is gone before the second is made and the
        // preference nodes are the one link between them.
        MainForm form;
        form.SetIHLFileName(L"/data/e.ihl");
        form.setGeometry(30, 40, 1000, 700);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        QTabWidget* const pPages = form.Ribbon().Pages();
        // The click below goes to the tab at index 2, which needs at least three pages.
        ASSERT_GE(pPages->count(), 3);
        // The page a person clicked.
        QTest::mouseClick(pPages->tabBar(), Qt::LeftButton, {}, pPages->tabBar()->tabRect(2).center());
        ASSERT_EQ(pPages->currentIndex(), 2);
        form.statusBar()->hide();
        ASSERT_NE(Dock(form, "Log"), nullptr);
        Dock(form, "Log")->hide();
        QCoreApplication::processEvents();
        form.SetPersistence();
    }
    const CMainWindowPrefPersistence& node = CLumoPrefPersistence::GetInstance().m_mainWindow;
    EXPECT_EQ(CLumoPrefPersistence::GetInstance().m_strIHLFile, L"/data/e.ihl");
    // The window was shown at its normal size, stored here as 0; the new form must then come up
    // not maximised.
    EXPECT_EQ(node.m_nShowCmd, 0);
    EXPECT_EQ(node.m_nWidth, 1000);
    EXPECT_EQ(node.m_ribbon.m_nMenuSel, 2);
    EXPECT_EQ(node.m_statusBar.m_bVisible, FALSE);
    EXPECT_FALSE(node.m_dockManager.m_strLayout.empty());

    MainForm again;
    again.InitFromPersistence();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
    EXPECT_FALSE(again.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(again.geometry().size(), QSize(1000, 700));
    EXPECT_EQ(again.Ribbon().Pages()->currentIndex(), 2);
    EXPECT_FALSE(again.statusBar()->isVisible());
    ASSERT_NE(Dock(again, "Log"), nullptr);
    EXPECT_FALSE(Dock(again, "Log")->isVisible());
    EXPECT_TRUE(Dock(again, "Explorer")->isVisible());
}

TEST_F(MainFormPersistence, ADockTextThatIsNoLayoutLeavesTheDocksAsTheyAre)
{
    // The text cannot be read as a layout, and the form still has to open with usable docks.
    CLumoPrefPersistence::GetInstance().m_mainWindow.m_dockManager.m_strLayout = L"<not & a layout>";
    MainForm form;
    form.InitFromPersistence();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // Either dock of a pair is enough, because docks that are tabbed together show one at a time.
    EXPECT_TRUE(Dock(form, "Log")->isVisible() || Dock(form, "Output")->isVisible());
    EXPECT_TRUE(Dock(form, "Explorer")->isVisible() || Dock(form, "Recent Files")->isVisible());
}

}  // namespace mainform_persistence_test
}  // namespace App
