// The main form's experiment documents as a person uses them: saving with two backup generations
// and a new GUID each time, a failed save that changes nothing, opening refused while connected
// and the texts of the open errors, procedure numbering after an open, sessions with and without
// the experiment, the recent-files panel and the end of a session.
#include <QCoreApplication>
#include <QDockWidget>
#include <QListWidget>
#include <QTest>
#include <QToolButton>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/DashBoardCtrl.h"
#include "app/DashBoardForm.h"
#include "app/KzoModelDiagram.h"
#include "app/LWorkspaces.h"
#include "app/LumoApp.h"
#include "app/LumoPersistence.h"
#include "app/MainForm.h"
#include "app/ProcSpaceForm.h"
#include "app/RecentFilesControl.h"
#include "app/SessionSaveDlg.h"
#include "app/UIIHLFile.h"
#include "kzo/model/HWConfigurationFile.h"
#include "kzo/model/XmlChildren.h"
#include "kzo/tests/ModuleFolderFixture.h"
#include "orvane/controls/FileDialogEx.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "orvane/tests/support/TestShots.h"
#include "ovik/TXmlReader.h"
#include "platform/Files.h"
#include "platform/LastError.h"
#include "platform/Text.h"
#include "platform/testing/TestFolder.h"
#include "yod/ExecutionManager.h"

namespace App {
namespace experiment_documents_test {

namespace fs = std::filesystem;
using kzo_test::ReadBytes;
using kzo_test::WriteBytes;

// An experiment of an empty workbench and the named procedure spaces.
std::string Experiment(std::initializer_list<const char*> procedures, const char* version = "2.12")
{
    // The version defaults to one that opens; a test passes another to have the file refused. Each
    // name adds one empty procedure space after the workbench, so {"Scan", "Approach"} gives two
    // ActionSpace elements in that order.
    std::string text = std::string("<?xml version=\"1.0\"?>\n<ConfigurationVector Version=\"") + version +
                       "\" BuildVersion=\"1.0\" guid=\"{99999999-8888-4777-8666-555555555555}\">"
                       "<HardwareSpace ModelName=\"Bench\"/>";
    for (const char* name : procedures)
        text += std::string("<ActionSpace ModelName=\"") + name + "\"/>";
    return text + "</ConfigurationVector>";
}

// The value of the first attribute of that name.
std::string AttributeOf(const std::string& xml, const std::string& name)
{
    // The leading space makes the name match as a whole, so "Version" does not find
    // "BuildVersion". The search covers the entire text, not one element, and a missing attribute
    // gives an empty string.
    const std::size_t at = xml.find(" " + name + "=\"");
    if (at == std::string::npos)
        return {};
    // The 3 stands for the space, the equals sign and the opening quote: for "guid" the value
    // starts 4 + 3 = 7 characters after the match.
    const std::size_t start = at + name.size() + 3;
    return xml.substr(start, xml.find('"', start) - start);
}

// Gives each test a main form of its own over a temporary folder, with file dialogs and message
// boxes recorded instead of shown to a person. Global state is reset on both sides, so no test
// sees the experiment or the procedure types of the one before.
class ExperimentDocuments : public testing::Test {
protected:
    // The environment is set before the form is built, so data written under the data home, such
    // as the quick save, lands in the test's folder.
    void SetUp() override
    {
        ::setenv("XDG_DATA_HOME", (m_folder.Path() / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (m_folder.Path() / "config").c_str(), 1);
        fs::create_directories(Folder());
        CLumoPrefPersistence::GetInstance().m_strIHLFile.clear();
        // Reading a procedure space tells the execution manager its type: both start afresh here.
        IExecutionManager::Destroy();
        CHWConfigurationFile::Destroy();
        m_form.emplace();
        m_form->InitialUpdate();
    }
    void TearDown() override
    {
        // These switches are global. A test that stops at a failed ASSERT skips its own reset, so
        // they are set back here in any case.
        CLWorkspaces::Instance()->SetHardwareConnectedForTesting(false);
        platform::AtomicFile::SetWriteLimitForTesting(std::nullopt);
        m_form.reset();
        // Widgets given to deleteLater are still waiting after the form is gone. Sending the
        // deferred deletes now destroys them before the managers below go.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        CLumoPrefPersistence::GetInstance().m_strIHLFile.clear();
        IExecutionManager::Destroy();
        CHWConfigurationFile::Destroy();
    }
    // A folder apart from the data and config homes, so that counting its entries sees the
    // experiment files and nothing else.
    fs::path Folder() const { return m_folder.Path() / "experiments"; }
    MainForm& Form() { return *m_form; }
    // Asks the form each time, because an open or a new experiment can replace the model; a
    // reference kept across one of these could be stale.
    CKzoModelDiagram& Workbench() { return *Form().GetWorkbenchModel(); }
    // The next file dialog takes the path and is accepted.
    void Choose(const fs::path& path)
    {
        // The handler runs later, when the dialog opens, so it keeps its own copy of the path.
        // Dialogs that are not file dialogs pass through it untouched.
        m_dialogs.OnDialog([path](QDialog& dialog) {
            if (auto* const pFile = dynamic_cast<QFileDialog*>(&dialog))
                pFile->selectFile(QString::fromStdString(path.string()));
        });
    }
    std::vector<std::wstring> Texts() const
    {
        std::vector<std::wstring> texts;
        // File dialogs are recorded in the same list, so an index into these texts need not be the
        // same index into Calls().
        for (const auto& call : m_dialogs.Calls())
            if (call.kind == RecordingDialogs::EKind::MessageBox)
                texts.push_back(call.text);
        return texts;
    }

    lumo_test::TestFolder m_folder{"experiment-documents"};
    RecordingDialogs m_dialogs;
    // Optional, so that SetUp can prepare the environment and the managers before the form is
    // built, and TearDown can destroy it before they go.
    std::optional<MainForm> m_form;
};

TEST_F(ExperimentDocuments, ThreeSavesKeepTwoBackupGenerationsAndAFailedFourthChangesNothing)
{
    const fs::path file = Folder() / "E.ihl";
    std::set<std::string> guids;
    for (const wchar_t* content : {L"v1", L"v2", L"v3"}) {
        Workbench().SetTitle(content);
        Workbench().SetModified(1);
        // Only the first save has no name and opens the file dialog; the two after it write to the
        // name chosen then.
        if (Form().GetIHLFileName().empty())
            Choose(file);
        ASSERT_TRUE(Form().SaveAllItems(false));
        EXPECT_FALSE(Form().IsModelEditorModified());
        guids.insert(AttributeOf(ReadBytes(file), "guid"));
    }
    EXPECT_EQ(Form().GetIHLFileName(), file.wstring());
    EXPECT_EQ(AttributeOf(ReadBytes(file), "ModelName"), "v3");
    // The first save leaves E = v1; the second E = v2 and backup1 = v1; the third E = v3, backup1
    // = v2 and backup2 = v1.
    EXPECT_EQ(AttributeOf(ReadBytes(Folder() / "E_backup1.ihl"), "ModelName"), "v2");
    EXPECT_EQ(AttributeOf(ReadBytes(Folder() / "E_backup2.ihl"), "ModelName"), "v1");
    EXPECT_EQ(guids.size(), 3u);
    // Only the three files: no staged content is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(Folder()), fs::directory_iterator()), 3);

    // Whole contents are kept, because a change in a guid alone would not show in the model names.
    const std::string before[] = {ReadBytes(file), ReadBytes(Folder() / "E_backup1.ihl"),
                                  ReadBytes(Folder() / "E_backup2.ihl")};
    Workbench().SetTitle(L"v4");
    Workbench().SetModified(1);
    platform::AtomicFile::SetWriteLimitForTesting(100);   // the disk fills up
    EXPECT_FALSE(Form().SaveAllItems(false));
    platform::AtomicFile::SetWriteLimitForTesting(std::nullopt);
    // Had the backups been moved along before the new content was complete, backup1 would now hold
    // v3 and v1 would be lost.
    EXPECT_EQ(ReadBytes(file), before[0]);
    EXPECT_EQ(ReadBytes(Folder() / "E_backup1.ihl"), before[1]);
    EXPECT_EQ(ReadBytes(Folder() / "E_backup2.ihl"), before[2]);
    EXPECT_EQ(std::distance(fs::directory_iterator(Folder()), fs::directory_iterator()), 3);
    // The experiment still counts as modified after the failure, so its changes are not taken for
    // saved.
    EXPECT_TRUE(Form().IsModelEditorModified());
    ASSERT_FALSE(Texts().empty());
    EXPECT_NE(Texts().back().find(L"could not be saved"), std::wstring::npos);
}

TEST_F(ExperimentDocuments, CancellingTheSaveDialogOfAnUnnamedExperimentWritesNothing)
{
    Workbench().SetModified(1);
    m_dialogs.Answer(IDCANCEL);
    // The Home page's "Save" button, as a person clicks it.
    Form().show();
    QToolButton* const pSave = Form().Ribbon().Button(QStringLiteral("Home"), QStringLiteral("Save"));
    ASSERT_NE(pSave, nullptr);
    QTest::mouseClick(pSave, Qt::LeftButton);
    EXPECT_TRUE(Form().GetIHLFileName().empty());
    EXPECT_TRUE(Form().IsModelEditorModified());
    // One call in all: the save dialog itself, with no message box after the cancel.
    ASSERT_EQ(m_dialogs.Calls().size(), 1u);
    EXPECT_EQ(m_dialogs.Calls()[0].text, MainForm::kSaveTitle);
}

// The dashboard's workbench page shows the model the workbench holds after every open and new
// experiment; a page left on a model that went wrote freed memory into the next save.
TEST_F(ExperimentDocuments, TheDashboardFollowsTheWorkbenchModelThroughOpensAndNewExperiments)
{
    DashBoardForm* const pDashboard = Form().GetDashBoardForm();
    ASSERT_NE(pDashboard, nullptr);
    const fs::path file = Folder() / "three.ihl";
    WriteBytes(file, Experiment({"Scan", "Approach", "Image"}));
    // The first pass replaces the model the form started with, the second a model that came from a
    // file.
    for (int nOpen = 0; nOpen < 2; ++nOpen) {
        SCOPED_TRACE(nOpen);
        ASSERT_TRUE(Form().OpenIhlFile(file.wstring(), TRUE, FALSE, TRUE));
        // The dashboard form and its workbench control each answer with a model pointer, so both
        // are compared with the one the form holds now.
        EXPECT_EQ(pDashboard->GetWorkBenchModel(), Form().GetWorkbenchModel());
        EXPECT_EQ(pDashboard->GetWorkBenchCtrl()->GetModel(), Form().GetWorkbenchModel());
        // With true, the save asks for a file although the experiment already has one, so the
        // dialog needs its answer beforehand. The experiment is then named saved.ihl, and the next
        // pass opens the first file again.
        Choose(Folder() / "saved.ihl");
        EXPECT_TRUE(Form().SaveAllItems(true));
        EXPECT_NE(ReadBytes(Folder() / "saved.ihl").find("<Dashboard"), std::string::npos);
    }
    Form().CreateNewIHDLProject();
    EXPECT_EQ(pDashboard->GetWorkBenchModel(), Form().GetWorkbenchModel());
    EXPECT_EQ(pDashboard->GetProcedureTabs()->count(), 0);
}

// The workbench form writes the experiment's layout for the main window: the procedure spaces'
// layouts by index, the dashboard with the workbench's page, the display items.
TEST_F(ExperimentDocuments, TheLayoutOfASavedExperimentIsWrittenThroughTheWorkbenchForm)
{
    const fs::path file = Folder() / "two.ihl";
    WriteBytes(file, Experiment({"Scan", "Approach"}));
    ASSERT_TRUE(Form().OpenIhlFile(file.wstring(), TRUE, FALSE, TRUE));
    ASSERT_EQ(Form().ProcedureSpaces().size(), 2u);
    Choose(Folder() / "saved.ihl");
    ASSERT_TRUE(Form().SaveAllItems(true));

    CTXmlReader reader;
    ASSERT_TRUE(reader.Open((Folder() / "saved.ihl").wstring().c_str()));
    ASSERT_TRUE(reader.SetFirstChild());
    while (reader.GetDomNodeType() != CTXmlReader::kElement)
        ASSERT_TRUE(reader.Next());
    // The three lists take the names of the layout's children in order, the procedure spaces with
    // their ids, and the dashboard pages with id and detached state.
    std::vector<std::wstring> layout;
    std::vector<std::wstring> spaces;
    std::vector<std::wstring> pages;
    // Each nested visit goes one level further down from the element the reader stands on, so
    // attributes read in a callback belong to the element just named. Children of the root other
    // than Layout are left alone.
    VisitChildElements(reader, [&](const std::wstring& child) {
        if (child != L"Layout")
            return;
        VisitChildElements(reader, [&](const std::wstring& element) {
            layout.push_back(element);
            VisitChildElements(reader, [&](const std::wstring& inner) {
                if (element == L"ActionSpaceLayout")
                    spaces.push_back(inner + L" " + AttributeOrEmpty(reader, L"Id"));
                else if (element == L"Dashboard" && inner == L"DashboardPage")
                    pages.push_back(AttributeOrEmpty(reader, L"Id") + L" " + AttributeOrEmpty(reader, L"Detached"));
            });
        });
    });
    EXPECT_EQ(layout, (std::vector<std::wstring>{L"ActionSpaceLayout", L"Dashboard", L"DisplayItemLayout"}));
    // The layouts are numbered from 1 in the order of the spaces, and carry no names.
    EXPECT_EQ(spaces, (std::vector<std::wstring>{L"ActionSpace 1", L"ActionSpace 2"}));
    EXPECT_EQ(pages, (std::vector<std::wstring>{L"0 0"}));

    // Read back through the same form, the saved layout leaves the experiment as it was.
    Form().CreateNewIHDLProject();
    ASSERT_TRUE(Form().OpenIhlFile((Folder() / "saved.ihl").wstring(), TRUE, FALSE, TRUE));
    EXPECT_EQ(Form().ProcedureSpaces().size(), 2u);
    EXPECT_EQ(Form().GetDashBoardForm()->GetWorkBenchModel(), Form().GetWorkbenchModel());
}

TEST_F(ExperimentDocuments, OpeningWhileConnectedDoesNothingAndTheErrorsShowTheirTexts)
{
    const fs::path file = Folder() / "three.ihl";
    WriteBytes(file, Experiment({"Scan", "Approach", "Image"}));
    CLWorkspaces::Instance()->SetHardwareConnectedForTesting(true);
    EXPECT_FALSE(Form().OpenIhlFile(file.wstring(), TRUE, FALSE, TRUE));
    // The refusal while connected is silent: no message box and no file dialog.
    EXPECT_TRUE(m_dialogs.Calls().empty());
    EXPECT_TRUE(Form().ProcedureSpaces().empty());
    // The next open has to fail because of its version, so the connection must not be what stops
    // it.
    CLWorkspaces::Instance()->SetHardwareConnectedForTesting(false);

    const fs::path newer = Folder() / "newer.ihl";
    WriteBytes(newer, Experiment({"Scan"}, "9.99"));
    EXPECT_FALSE(Form().OpenIhlFile(newer.wstring(), TRUE, FALSE, TRUE));
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Texts()[0], L"Ihl version not supported");
    // The first recorded call is this message box, since the refused open before it recorded none.
    EXPECT_EQ(m_dialogs.Calls()[0].type, static_cast<UINT>(MB_OK | MB_ICONEXCLAMATION));

    struct SCase {
        uint32_t nError;
        std::wstring strText;
        UINT nType;
    };
    const SCase cases[] = {
        {MainForm::kErrorItemValidation, L"/x/e.ihl Open failed.\nError: Item validation failed", MB_OK | MB_ICONERROR},
        {MainForm::kErrorProcedureExists, L"Procedure already exists.", MB_OK | MB_ICONEXCLAMATION},
        {29, L"", 0},   // any other error shows nothing
    };
    for (const SCase& test : cases) {
        SCOPED_TRACE(test.nError);
        // Calls pile up over the cases, so each case compares with the count it started from.
        const std::size_t nBefore = m_dialogs.Calls().size();
        // The error reaches ShowOpenFailure through the last-error value and not as an argument.
        // It is set directly before the call, as anything in between might overwrite it.
        platform::SetLastError(test.nError);
        Form().ShowOpenFailure(L"/x/e.ihl", true);
        if (test.strText.empty()) {
            EXPECT_EQ(m_dialogs.Calls().size(), nBefore);
            continue;
        }
        ASSERT_EQ(m_dialogs.Calls().size(), nBefore + 1);
        EXPECT_EQ(m_dialogs.Calls().back().text, test.strText);
        EXPECT_EQ(m_dialogs.Calls().back().caption, L"Lumo");
        EXPECT_EQ(m_dialogs.Calls().back().type, test.nType);
    }
}

TEST_F(ExperimentDocuments, AfterOpeningThreeProceduresANewProcedureSpaceIsProcedure4)
{
    const fs::path file = Folder() / "three.ihl";
    WriteBytes(file, Experiment({"Scan", "Approach", "Image"}));
    ASSERT_TRUE(Form().OpenIhlFile(file.wstring(), TRUE, FALSE, TRUE));
    EXPECT_EQ(Form().GetIHLFileName(), file.wstring());
    ASSERT_EQ(Form().ProcedureSpaces().size(), 3u);
    EXPECT_EQ(Form().ProcedureSpaces()[1].strName, L"Approach");
    EXPECT_NE(Form().GetProcedureSpaceFromProcName(L"Image"), nullptr);
    // Looking up by id and by name must lead to the same form, which ties the id in the list to
    // the procedure "Image".
    EXPECT_EQ(Form().GetProcedureSpaceFromID(Form().ProcedureSpaces()[2].nProcedureId),
              Form().GetProcedureSpaceFromProcName(L"Image"));
    EXPECT_FALSE(Form().IsModelEditorModified());
    ProcSpaceForm* const pNew = Form().NewProcedureSpace();
    ASSERT_NE(pNew, nullptr);
    // None of the opened procedures is called "Procedure" with a number, so the 4 follows from
    // three spaces being there and not from their names.
    EXPECT_EQ(Form().ProcedureSpaces().back().strName, L"Procedure 4");
    EXPECT_TRUE(Form().IsProcedureExists(pNew->GetModelDiagram()->GetGUID()));

    // A new experiment starts the numbering again.
    Form().CreateNewIHDLProject();
    EXPECT_TRUE(Form().ProcedureSpaces().empty());
    EXPECT_TRUE(Form().GetIHLFileName().empty());
    Form().NewProcedureSpace();
    EXPECT_EQ(Form().ProcedureSpaces().back().strName, L"Procedure 1");
}

TEST_F(ExperimentDocuments, ASessionWithoutTheExperimentNamesItsFileAndOpeningItLoadsIt)
{
    const fs::path experiment = Folder() / "three.ihl";
    WriteBytes(experiment, Experiment({"Scan", "Approach", "Image"}));
    ASSERT_TRUE(Form().OpenIhlFile(experiment.wstring(), TRUE, FALSE, TRUE));
    const fs::path session = Folder() / "s.shl";
    Choose(session);
    Form().OnSaveSession();
    ASSERT_TRUE(fs::exists(session));
    const std::string written = ReadBytes(session);
    // The session holds neither the workbench nor the procedures, only the path of the experiment,
    // which is looked for in UTF-8 as the file stores it.
    EXPECT_EQ(written.find("<HardwareSpace"), std::string::npos);
    EXPECT_EQ(written.find("<ActionSpace"), std::string::npos);
    EXPECT_NE(written.find(platform::ToUtf8(experiment.wstring())), std::string::npos);

    // Starting a new experiment first empties the form, so the name and the three spaces found
    // afterwards must come from opening the session.
    Form().CreateNewIHDLProject();
    ASSERT_TRUE(Form().OpenSession(session.wstring()));
    EXPECT_EQ(Form().GetIHLFileName(), experiment.wstring());
    EXPECT_EQ(Form().ProcedureSpaces().size(), 3u);

    // The experiment moved: the session's workbench stays and the failed open is told.
    fs::rename(experiment, Folder() / "moved.ihl");
    // Cleared so that a line naming the experiment can only come from the open that follows.
    Form().OutputList()->clear();
    // Opening the session succeeds even though its experiment is gone. What remains is unnamed and
    // counts as modified.
    ASSERT_TRUE(Form().OpenSession(session.wstring()));
    EXPECT_TRUE(Form().GetIHLFileName().empty());
    EXPECT_TRUE(Form().IsModelEditorModified());
    bool bTold = false;
    for (int i = 0; i < Form().OutputList()->count(); ++i)
        bTold = bTold || Form().OutputList()->item(i)->text().toStdWString().find(experiment.wstring()) != std::wstring::npos;
    EXPECT_TRUE(bTold);
}

TEST_F(ExperimentDocuments, ASessionWithTheExperimentHoldsTheModelAndNamesNoFile)
{
    const fs::path experiment = Folder() / "three.ihl";
    WriteBytes(experiment, Experiment({"Scan", "Approach", "Image"}));
    ASSERT_TRUE(Form().OpenIhlFile(experiment.wstring(), TRUE, FALSE, TRUE));
    // The name is chosen without an extension; the file is read back below as embedded.shl.
    const fs::path session = Folder() / "embedded";
    // The handler uses session by reference, which holds because the dialog runs inside
    // OnSaveSession, while this scope is alive.
    m_dialogs.OnDialog([&](QDialog& dialog) {
        auto* const pSave = dynamic_cast<SessionSaveDlg*>(&dialog);
        ASSERT_NE(pSave, nullptr);
        pSave->SetEmbedExperiment(true);
        pSave->selectFile(QString::fromStdString(session.string()));
    });
    Form().OnSaveSession();
    const std::string written = ReadBytes(Folder() / "embedded.shl");
    EXPECT_NE(written.find("<HardwareSpace"), std::string::npos);
    EXPECT_NE(written.find("ModelName=\"Image\""), std::string::npos);
    EXPECT_NE(written.find("IHLFile=\"\""), std::string::npos);

    // With the experiment file deleted, the three procedure spaces can only come from the session
    // itself.
    fs::remove(experiment);
    Form().CreateNewIHDLProject();
    ASSERT_TRUE(Form().OpenSession((Folder() / "embedded.shl").wstring()));
    EXPECT_EQ(Form().ProcedureSpaces().size(), 3u);
    EXPECT_TRUE(Form().GetIHLFileName().empty());
}

TEST_F(ExperimentDocuments, TheRecentListDropsAnUnreadableFileAndOpeningAnItemOffersToSaveFirst)
{
    const fs::path good = Folder() / "good.ihl";
    const fs::path broken = Folder() / "broken.ihl";
    WriteBytes(good, Experiment({"Scan"}));
    // The text breaks off inside a tag, so it cannot be read as XML.
    WriteBytes(broken, "<ConfigurationVector Version=\"2.12\"><Hardware");
    CLumoApp app;
    app.ClearRecentFileList();
    app.AddToRecentFileList(broken.wstring());
    app.AddToRecentFileList(good.wstring());
    Form().LoadRecentFileList();
    RecentFilesControl* const pPanel = Form().RecentFiles();
    // Loading the list drops the broken file from the panel and, as checked below, from the
    // application's own list too.
    ASSERT_EQ(pPanel->count(), 1);
    EXPECT_EQ(RecentFilesControl::PathOf(pPanel->item(0)), good.wstring());
    EXPECT_EQ(app.RecentFiles(), (std::vector<std::wstring>{good.wstring()}));

    Workbench().SetModified(1);
    // Answering No lets the open go on without a save, so the experiment is replaced and no file
    // dialog is needed.
    m_dialogs.Answer(IDNO);
    Form().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form()));
    pPanel->setCurrentItem(pPanel->item(0));
    // The signal is sent by hand in place of a double click or the Enter key.
    emit pPanel->itemActivated(pPanel->item(0));
    ASSERT_FALSE(Texts().empty());
    EXPECT_EQ(Texts()[0], L"Do you want to save experiment?");
    // The second button, No, is the default one, so pressing Enter at once does not save.
    EXPECT_EQ(m_dialogs.Calls()[0].type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
    EXPECT_EQ(Form().GetIHLFileName(), good.wstring());
    EXPECT_EQ(Form().ProcedureSpaces().size(), 1u);
    // The dock may lie behind another one in the same tab group, where its panel would not be
    // visible.
    Form().Dock(QStringLiteral("Recent Files"))->raise();
    QCoreApplication::processEvents();
    EXPECT_TRUE(pPanel->isVisible());
    SaveTestShot(*Form().Dock(QStringLiteral("Recent Files")), "recent-files-panel");
    // The list is emptied before and after the test, so its paths do not turn up elsewhere.
    app.ClearRecentFileList();
}

TEST_F(ExperimentDocuments, TheEndOfASessionKeepsAModifiedExperimentInThePersistenceDocumentOnly)
{
    const fs::path experiment = Folder() / "three.ihl";
    WriteBytes(experiment, Experiment({"Scan", "Approach", "Image"}));
    ASSERT_TRUE(Form().OpenIhlFile(experiment.wstring(), TRUE, FALSE, TRUE));
    const std::string original = ReadBytes(experiment);
    Workbench().SetTitle(L"changed");
    Workbench().SetModified(1);
    Form().SetPersistence();
    const fs::path persistence = Folder() / "LumoPeristence.xml";
    ASSERT_TRUE(Form().WriteEndOfSession(persistence.wstring()));
    // The changed title goes into the persistence document while the experiment's own file keeps
    // its bytes; the missing backup at the end shows that no ordinary save ran.
    EXPECT_EQ(ReadBytes(experiment), original);
    const std::string written = ReadBytes(persistence);
    EXPECT_NE(written.find("ModelName=\"changed\""), std::string::npos);
    // The document holds the changed model itself and therefore names no file.
    EXPECT_NE(written.find("IHLFile=\"\""), std::string::npos);
    EXPECT_FALSE(fs::exists(Folder() / "three_backup1.ihl"));
}

TEST_F(ExperimentDocuments, AProcedureSpaceOpenedAloneJoinsTheExperimentAndTheQuickSaveChangesNothingElse)
{
    const fs::path experiment = Folder() / "three.ihl";
    WriteBytes(experiment, Experiment({"Scan", "Approach", "Image"}));
    ASSERT_TRUE(Form().OpenIhlFile(experiment.wstring(), TRUE, FALSE, TRUE));
    const fs::path space = Folder() / "sweep.ihl";
    // The file has a procedure space but no HardwareSpace, so it adds to the open experiment
    // instead of replacing it, and the experiment keeps its name.
    WriteBytes(space, "<?xml version=\"1.0\"?><ConfigurationVector Version=\"2.12\"><ActionSpace ModelName=\"Sweep\"/>"
                      "</ConfigurationVector>");
    Choose(space);
    Form().FileOpen(false);
    ASSERT_EQ(Form().ProcedureSpaces().size(), 4u);
    EXPECT_EQ(Form().ProcedureSpaces().back().strName, L"Sweep");
    EXPECT_EQ(Form().GetIHLFileName(), experiment.wstring());
    // The procedure ids stay distinct.
    std::set<int> ids;
    for (const MainForm::SProcedureSpace& procedure : Form().ProcedureSpaces())
        ids.insert(procedure.nProcedureId);
    // A set drops duplicates, so four entries for four spaces mean that the added one did not take
    // an id already in use.
    EXPECT_EQ(ids.size(), 4u);

    Workbench().SetModified(1);
    Form().SaveCurrentIhl();
    // This path lies under the data home set in SetUp.
    const std::string quick = ReadBytes(m_folder.Path() / "data" / "lumo" / "Current.ihl");
    EXPECT_NE(quick.find("ModelName=\"Sweep\""), std::string::npos);
    // The quick save writes a copy on the side: the modified mark and both names, the form's and
    // the model's, stay as they were, and no backup appears.
    EXPECT_TRUE(Form().IsModelEditorModified());
    EXPECT_EQ(Form().GetIHLFileName(), experiment.wstring());
    EXPECT_EQ(Workbench().GetFileName(), experiment.wstring());
    EXPECT_FALSE(fs::exists(Folder() / "three_backup1.ihl"));
}

TEST_F(ExperimentDocuments, TheDefaultExperimentOpensUnnamedAndUnmodifiedAndAMissingOneIsTold)
{
    const fs::path missing = Folder() / "DefaultExperiment.ihl";
    Form().LoadDefaultIhlFile(missing.wstring());
    EXPECT_TRUE(Form().ProcedureSpaces().empty());
    ASSERT_NE(Form().GetWorkbenchModel(), nullptr);
    ASSERT_EQ(Form().OutputList()->count(), 1);
    // A missing default file is told in the output list only; no message box interrupts the start,
    // and an empty workbench is still there.
    EXPECT_EQ(Form().OutputList()->item(0)->text().toStdWString(), L"The file " + missing.wstring() + L" was not found.");
    EXPECT_TRUE(m_dialogs.Calls().empty());

    WriteBytes(missing, Experiment({"Scan"}));
    Form().LoadDefaultIhlFile(missing.wstring());
    ASSERT_EQ(Form().ProcedureSpaces().size(), 1u);
    EXPECT_EQ(Form().ProcedureSpaces()[0].strName, L"Scan");
    // The default serves as a starting point: with neither the form nor the model named after it,
    // the next save asks for a file instead of writing over the default.
    EXPECT_TRUE(Form().GetIHLFileName().empty());
    EXPECT_TRUE(Workbench().GetFileName().empty());
    EXPECT_FALSE(Form().IsModelEditorModified());
    EXPECT_TRUE(m_dialogs.Calls().empty());
}

}  // namespace experiment_documents_test
}  // namespace App
