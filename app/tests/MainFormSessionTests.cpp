// The main form's hardware session as the operator runs it, over the real workspaces and execution
// manager on the fake layer: "Initialize" with its compile and post-initialise and mode
// procedures, "Shutdown" refused, cancelled and done, a reconnect and a lost connection, leaving
// the program while the hardware runs, the end of a session, the Start button of a global
// procedure; the outside program's procedure commands; the model events the form passes on.
#include <QAction>
#include <QCoreApplication>
#include <QDockWidget>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProgressBar>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/ChDispDataItem.h"
#include "app/ChDispItem.h"
#include "app/ChDispKinds.h"
#include "app/ChDispMenuTags.h"
#include "app/ChDispUI.h"
#include "app/ChannelDisplay.h"
#include "app/GraphChDispFrameWnd.h"
#include "app/GraphChDispUI.h"
#include "app/KzoItemObject.h"
#include "app/LItemProfile.h"
#include "app/KzoItemPageInterfaces.h"
#include "app/KzoModelDiagram.h"
#include "app/KzoScanAreaItemObject.h"
#include "app/KzoStateItemObject.h"
#include "app/LWorkspaces.h"
#include "app/LumoRootNode.h"
#include "app/MainForm.h"
#include "app/MainFormMessages.h"
#include "app/MainRibbon.h"
#include "app/ProcSpaceForm.h"
#include "app/ScanAreaWindow.h"
#include "app/UIIHLFile.h"
#include "app/UiDispatcher.h"
#include "app/WorkBenchForm.h"
#include "app/tests/AppTestSupport.h"
#include "app/tests/support/FakeScanAreaPage.h"
#include "app/tests/support/TestDiagrams.h"
#include "kzo/blocks/HWItem.h"
#include "kzo/items/Excite.h"
#include "kzo/items/MeasureItem.h"
#include "kzo/model/HWConfigurationFile.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoParam.h"
#include "kzo/model/KzoValidation.h"
#include "kzo/model/NotifyCodes.h"
#include "kzo/tests/ModelTestItems.h"
#include "kzo/tests/ModuleFolderFixture.h"
#include "kzo/tests/support/DescriptorBuilder.h"
#include "kzo/tests/support/FakeUINotify.h"
#include "kzo/tests/support/TestKinds.h"
#include "orvane/foundation/EventNode.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "orvane/tests/support/TestShots.h"
#include "platform/Files.h"
#include "yod/ExecutionManager.h"
#include "zam/TDCanvas.h"
#include "zam/TDSelectionTool.h"
#include "yod/YodTesting.h"
#include "yod/tests/support/FakeYodCommLayer.h"
#include "yod/tests/support/FakeYodHistory.h"

namespace App {
namespace main_form_session_test {

namespace fs = std::filesystem;
using app_test::RunEventsUntil;

// The root node's data-modified events by identifier.
class RootEvents : public CEventListener {
public:
    // Listening lasts as long as the object does, so a test chooses what is counted by where it
    // declares one: events raised before that line are not seen, and an object declared inside a
    // loop starts from zero in each round. The destructor passes the same arguments, which
    // identify the registration to remove.
    RootEvents() { CLumoRootNode::Instance()->AddListener(CMutationEvent::DOMDataModified, this, FALSE, FALSE); }
    ~RootEvents() override { CLumoRootNode::Instance()->RemoveListener(CMutationEvent::DOMDataModified, this, FALSE, FALSE); }
    // A copy would not be registered itself, yet its destructor would ask to remove it, so copying
    // is ruled out.
    RootEvents(const RootEvents&) = delete;
    RootEvents& operator=(const RootEvents&) = delete;
    int HandleEvent(CEvent& event) override
    {
        if (auto* const pMutation = dynamic_cast<CMutationEvent*>(&event)) {
            // The related-node pointer carries the event's identifier as a number and is not the
            // address of a node. It is cast back to an integer and must not be dereferenced.
            m_ids.push_back(static_cast<UINT>(reinterpret_cast<uintptr_t>(pMutation->GetRelatedNode())));
            // The new value is read as an int for the save-path identifier alone, and it is copied
            // during the event, so nothing here depends on how long the sender keeps it.
            if (m_ids.back() == NLumoRootEvent::DisplaySavePath && pMutation->GetNewValue() != nullptr)
                m_nSavePathId = *static_cast<const int*>(pMutation->GetNewValue());
        }
        return 0;
    }
    size_t Count(UINT nId) const { return static_cast<size_t>(std::count(m_ids.begin(), m_ids.end(), nId)); }
    void Clear() { m_ids.clear(); }
    int m_nSavePathId = 0;   // what the last display save-path event carried

private:
    std::vector<UINT> m_ids;
};

// Drives a real main form, real workspaces and a real execution manager over a faked communication
// layer. The tests play two parts: the operator, through Click() and the dialog answers, and the
// controller, through Notify(). A procedure start runs partly on the execute thread, so its
// outcome is awaited with WaitUntilRunning() and not read straight after the click.
class MainFormSession : public kzo_test::ModuleFolderTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first because conf.xml is written into the folder that Module()
        // names.
        ModuleFolderTest::SetUp();
        kzo_test::WriteBytes(Module() / "conf.xml",
                             "<?xml version=\"1.0\"?>\n<Lumo><Settings><IP ProbeID=\"0\">127.0.0.9</IP>"
                             "</Settings></Lumo>");
        // Both shared objects are dropped after the file is written, so that whatever they read
        // from it comes from this test's conf.xml and not from what an earlier test left loaded.
        CHWConfigurationFile::Destroy();
        KzoInterface::Destroy();
        KzoInterface::GetInstance()->RegisterUINotifier(&m_ui);
        // The fakes are installed before the execution manager is initialised and before the form
        // exists, so neither begins on other services.
        SetYodServicesForTesting(&m_comm, &m_history);
        IExecutionManager::GetInstance()->Initialize();
        // With the global state reported as running, the Start button can be enabled; a later test
        // sets this result to 0 and sees the button go dead.
        m_comm.SetResult("IsGlobalStateRunning", 1);
        m_comm.SetResult("GetControllerConnectionStatus", 1);
        CLWorkspaces::Instance()->SetDispatcher(&m_dispatcher);
        // The form is held in an optional so that it can be built here, after its surroundings,
        // and destroyed in the middle of TearDown(), before the shared objects it uses are
        // dropped.
        m_form.emplace();
        m_form->SetDispatcher(&m_dispatcher);
        // Pins the decimal symbol to a point, so the results do not depend on the regional
        // settings of the machine.
        m_form->SetDecimalSymbolProbe([] { return QLatin1Char('.'); });
        m_form->InitialUpdate();
        m_form->SetIHDLView(MainForm::kTabbedView);
    }
    void TearDown() override
    {
        // The run ends while the items it holds still exist; then the forms and diagrams go.
        m_dispatcher.BeginShutdown();
        // The threads end first because they may still be using diagrams and items. The workspaces
        // and the execution manager follow, and after them the test diagrams and the form.
        CLWorkspaces::Peek()->EndThreads();
        CLWorkspaces::Destroy();
        IExecutionManager::Destroy();
        m_built.Clear();
        m_form.reset();
        // Widgets released with deleteLater() wait for an event loop that no longer runs here.
        // Sending their deferred deletes now destroys them while the fakes and the model interface
        // are still in place.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetYodServicesForTesting(nullptr, nullptr);
        KzoInterface::Destroy();
        CHWConfigurationFile::Destroy();
        CKzoValidation::Destroy();
        ModuleFolderTest::TearDown();
    }

    MainForm& Form() { return *m_form; }
    QToolButton* Button(const char* caption) { return Form().Ribbon().Button(QStringLiteral("Home"), QString::fromLatin1(caption)); }
    // A mouse click on a disabled button would be dropped without a sign, hence the assertion.
    // When it fails it returns from this helper alone, and the calling test goes on.
    void Click(const char* caption)
    {
        QToolButton* const pButton = Button(caption);
        ASSERT_TRUE(pButton->isEnabled()) << caption;
        QTest::mouseClick(pButton, Qt::LeftButton);
    }
    // What the message table makes of a notification with that code.
    void Notify(unsigned int nCode, intptr_t nValue = 0)
    {
        // The message goes straight into the form's table on the calling thread, without passing
        // through the dispatcher. What the form does directly in response has therefore happened
        // on return, while a procedure it starts still needs WaitUntilRunning().
        SAppMessage message;
        message.nMessage = WM_APP_NOTIFY;
        message.nCode = nCode;
        message.nValue = nValue;
        Form().MainFormMessages().OnMessage(std::move(message));
    }
    // The controller's report that the procedure a new start stopped has ended; the new one
    // starts only after it.
    void EndStoppedProcedure() { Notify(KZO_NOTIFY_SEQUENCE_COMPLETE); }
    CKzoItem* AddToWorkbench(CClassRefPtr<CKzoItemInfo> info, const std::wstring& strName)
    {
        // The diagram bookkeeping in m_built adds the item, so TearDown() can clear it together
        // with the others.
        return m_built.Add(*Form().GetWorkbenchModel(), std::move(info), strName);
    }
    // A procedure space of the smallest valid procedure, as its own form.
    ProcSpaceForm* Space(const std::wstring& strName, const std::wstring& strType = L"General")
    {
        CKzoModelDiagram& diagram = m_built.Procedure(strName, true, strType);
        return Form().CreateProcSpaceForm(CTRefPtr<CKzoModelDiagram>(&diagram));
    }
    CKzoModelDiagram* Running() const
    {
        // The execution object is cast to a diagram without a check; the tests use the result just
        // to compare it with the diagram they expect.
        return static_cast<CKzoModelDiagram*>(CLWorkspaces::Peek()->GetExecutionObject());
    }
    // Until the procedure runs and its execute thread has ended.
    bool WaitUntilRunning(ProcSpaceForm* pSpace)
    {
        // Both conditions matter. The execution object alone could match while the thread is still
        // busy, and a shutdown pressed at that moment is refused, as a test below shows. Events
        // are handled during the wait, so messages the thread posts to the form are delivered.
        return RunEventsUntil([&] {
            return Running() == pSpace->GetModelDiagram() && !CLWorkspaces::Peek()->IsExecuteThreadRunning();
        });
    }
    // The progress bar shows its caption through its format string, so that is where the current
    // phase is read.
    std::wstring Caption() const { return m_form->ProgressBar()->format().toStdWString(); }
    std::vector<std::wstring> BoxTexts() const
    {
        std::vector<std::wstring> texts;
        for (const auto& call : m_dialogs.Calls())
            texts.push_back(call.text);
        return texts;
    }
    std::vector<std::wstring> OutputLines() const
    {
        std::vector<std::wstring> lines;
        for (int i = 0; i < m_form->OutputList()->count(); ++i)
            lines.push_back(m_form->OutputList()->item(i)->text().toStdWString());
        return lines;
    }
    // A workbench of one block and the post-initialise, mode and pre-shutdown procedures chosen.
    void PrepareExperiment()
    {
        // Gives the workbench one item, so that there is something on it to validate and compile.
        AddToWorkbench(DescriptorBuilder(kTestKindA, L"Block").OutPin(kTestPinOut2, L"Out").Build(), L"Block");
        // The order of these three calls matters to other tests: procedures are chosen by index in
        // order of creation, which makes "Init" 0, "Idle" 1 and "Down" 2. The first space a test
        // adds after them is 3.
        m_pInit = Space(L"Init");
        m_pMode = Space(L"Idle", L"Mode");
        m_pDown = Space(L"Down");
        WorkBenchForm* const pWorkbench = Form().WorkbenchForm();
        // Each selection pairs the form with a counted reference to its diagram, and both have to
        // belong to the same procedure.
        pWorkbench->InitSelection() = {m_pInit, CTRefPtr<CKzoModelDiagram>(m_pInit->GetModelDiagram())};
        pWorkbench->ShutdownSelection() = {m_pDown, CTRefPtr<CKzoModelDiagram>(m_pDown->GetModelDiagram())};
        Form().SetModeProcedure(m_pMode->GetModelDiagram(), L"Idle");
        Form().UpdateControls();
    }
    // "Initialize" through the end of the post-initialise procedure: the mode procedure runs.
    void Initialize()
    {
        // Two completion reports are at work in a whole start: the one sent below ends "Init", and
        // that end is what lets the mode procedure start. "Idle" is left running on return, so any
        // later start first has to stop it and needs EndStoppedProcedure().
        Click("Initialize");
        ASSERT_EQ(Form().GetHWRunningState(), MainForm::kHWInitialising);
        Notify(KZO_NOTIFY_HW_STARTED);
        ASSERT_TRUE(WaitUntilRunning(m_pInit));
        Notify(KZO_NOTIFY_SEQUENCE_COMPLETE);
        ASSERT_TRUE(WaitUntilRunning(m_pMode));
        ASSERT_EQ(Form().GetHWRunningState(), MainForm::kHWConnected);
    }

    // The fakes, the dispatcher and the diagrams are declared ahead of the form. Members are
    // destroyed in reverse order, so even if TearDown() did not get as far as resetting the form,
    // it would still go before them.
    FakeUINotify m_ui;
    FakeYodCommLayer m_comm;
    FakeYodHistory m_history;
    RecordingDialogs m_dialogs;
    CUiDispatcher m_dispatcher;
    app_test::CTestDiagrams m_built;
    std::optional<MainForm> m_form;
    // These three are borrowed pointers to forms the main form created. PrepareExperiment() sets
    // them; in a test that does not call it they stay null.
    ProcSpaceForm* m_pInit = nullptr;
    ProcSpaceForm* m_pMode = nullptr;
    ProcSpaceForm* m_pDown = nullptr;
};

// Walks through the whole start, one controller report at a time. The state stays at initialising
// through validation, connection, compile and the post-initialise run, and becomes connected when
// that run ends, which is also when the mode procedure starts.
TEST_F(MainFormSession, InitializeValidatesConnectsCompilesRunsThePostInitialiseAndThenTheModeProcedure)
{
    PrepareExperiment();
    EXPECT_EQ(Form().GetHWRunningState(), MainForm::kHWNotConnected);
    EXPECT_FALSE(Button("Shutdown")->isEnabled());
    // Declared just before the click, so that the refresh events counted below come from the click
    // and not from preparing the experiment.
    RootEvents root;

    Click("Initialize");
    EXPECT_EQ(Caption(), MainForm::kValidatingCaption);
    EXPECT_TRUE(Form().ProgressBar()->isVisible());
    EXPECT_EQ(Form().GetHWRunningState(), MainForm::kHWInitialising);
    EXPECT_TRUE(Button("Initialize")->isChecked());
    EXPECT_TRUE(Form().IsKeepingAwake());
    // A workbench not compiled yet: the controller forgets its words first.
    EXPECT_EQ(m_comm.Count("ForgetWords"), 1u);
    EXPECT_TRUE(CLWorkspaces::Peek()->IsHardwareConnected());
    EXPECT_GE(root.Count(NLumoRootEvent::ControlsRefreshed), 1u);

    // Pressed again while initialising: it only stays pressed.
    const size_t nForget = m_comm.Count("ForgetWords");
    // A checkable button would flip to released on a second press, so the form has to press it
    // again itself. The unchanged count shows that no second initialisation began.
    QTest::mouseClick(Button("Initialize"), Qt::LeftButton);
    EXPECT_TRUE(Button("Initialize")->isChecked());
    EXPECT_EQ(Form().GetHWRunningState(), MainForm::kHWInitialising);
    EXPECT_EQ(m_comm.Count("ForgetWords"), nForget);

    // The hardware started: every procedure is compiled, the controller hears the proper
    // shut-down and the experiment's GUID; then the post-initialise procedure runs.
    Notify(KZO_NOTIFY_HW_STARTED);
    // Read with no wait after the report, so both updates must be sent while the notification is
    // being handled.
    EXPECT_EQ(m_comm.Count("UpdateShutdownStatetoHW"), 1u);
    EXPECT_EQ(m_comm.Count("UpdateIHLHGUIDtoHW"), 1u);
    ASSERT_TRUE(WaitUntilRunning(m_pInit));
    // "Idle" has not been started yet, so its flag shows that the compile covered it in advance
    // and not just the procedure about to run.
    EXPECT_TRUE(m_pMode->GetModelDiagram()->AreProceduresCompiled());
    EXPECT_EQ(Caption(), L"Running post-initialize procedure");
    EXPECT_EQ(Form().GetHWRunningState(), MainForm::kHWInitialising);

    // Its end ends the initialisation and starts the mode procedure.
    Notify(KZO_NOTIFY_SEQUENCE_COMPLETE);
    ASSERT_TRUE(WaitUntilRunning(m_pMode));
    EXPECT_EQ(Form().GetHWRunningState(), MainForm::kHWConnected);
    EXPECT_FALSE(Button("Initialize")->isChecked());
    EXPECT_FALSE(Button("Initialize")->isEnabled());
    EXPECT_TRUE(Button("Shutdown")->isEnabled());
    EXPECT_FALSE(Form().ProgressBar()->isVisible());
    // With the hardware running, another experiment cannot be opened; the shutdown test sees the
    // entry come back once the hardware has stopped.
    EXPECT_FALSE(Form().Ribbon().FileItem(QStringLiteral("Open IHDL..."))->isEnabled());
    SaveTestShot(Form(), "main_form_session_running");
}

TEST_F(MainFormSession, ShutdownCancelledKeepsTheHardwareAndOKRunsThePreShutdownProcedureThenDisconnects)
{
    PrepareExperiment();
    Initialize();
    // An assertion that fails inside Initialize() returns from that helper alone. The test has to
    // stop itself, or it would go on with hardware that never reached the connected state.
    if (HasFatalFailure())
        return;

    // The answer is set before the click because the question is asked, and has to be answered,
    // while the click is still being handled.
    m_dialogs.Answer(IDCANCEL);
    Click("Shutdown");
    ASSERT_EQ(m_dialogs.Calls().size(), 1u);
    EXPECT_EQ(m_dialogs.Calls()[0].text, L"Are you sure you wish to shutdown the Lmq?");
    EXPECT_EQ(m_dialogs.Calls()[0].caption, L"Lumo");
    EXPECT_EQ(m_dialogs.Calls()[0].type, static_cast<UINT>(MB_OKCANCEL | MB_ICONEXCLAMATION));
    // The press itself checks the button, so Cancel has to release it again.
    EXPECT_FALSE(Button("Shutdown")->isChecked());
    EXPECT_EQ(Form().GetHWRunningState(), MainForm::kHWConnected);

    m_dialogs.Answer(IDOK);
    Click("Shutdown");
    // "Idle" is still running at this point. Starting "Down" stops it first, and the new start
    // waits for this report; without it the wait below would time out.
    EndStoppedProcedure();
    ASSERT_TRUE(WaitUntilRunning(m_pDown));
    EXPECT_EQ(Form().GetHWRunningState(), MainForm::kHWShuttingDown);
    EXPECT_TRUE(Button("Shutdown")->isChecked());
    EXPECT_EQ(Caption(), L"Running pre-shutdown procedure");

    // The pre-shutdown procedure's end: "Shutting down..." and the disconnect.
    QCoreApplication::processEvents();
    // The same code as the report above, with another meaning: the first ended the mode procedure,
    // this one ends the pre-shutdown procedure and so leads to the disconnect.
    Notify(KZO_NOTIFY_SEQUENCE_COMPLETE);
    EXPECT_EQ(Caption(), MainForm::kShuttingDownCaption);
    EXPECT_TRUE(Form().ProgressBar()->isVisible());
    EXPECT_EQ(Form().GetHWRunningState(), MainForm::kHWShuttingDown);

    // The hardware stopped: the session is over.
    Notify(KZO_NOTIFY_HW_STOPPED);
    // The disconnected state comes with the hardware's own report. Until then the form stays in
    // the shutting-down state, with the progress bar showing.
    EXPECT_EQ(Form().GetHWRunningState(), MainForm::kHWNotConnected);
    EXPECT_FALSE(CLWorkspaces::Peek()->IsHardwareConnected());
    EXPECT_FALSE(Form().IsKeepingAwake());
    EXPECT_FALSE(Form().ProgressBar()->isVisible());
    EXPECT_FALSE(Button("Shutdown")->isChecked());
    EXPECT_TRUE(Button("Initialize")->isEnabled());
    EXPECT_TRUE(Form().Ribbon().FileItem(QStringLiteral("Open IHDL..."))->isEnabled());
}

TEST_F(MainFormSession, AShutdownTheWorkspaceRefusesReleasesTheButtonAndAsksNothing)
{
    PrepareExperiment();
    Initialize();
    if (HasFatalFailure())
        return;
    // A procedure that has to be downloaded first holds its execute thread in the compile.
    platform::Event release(platform::Event::ResetMode::Manual, false);
    // Two manual-reset events pin the execute thread: "entered" tells the test that the compile
    // has begun, and "release" holds it there. Manual reset keeps each one set, so a second
    // compile call would pass straight through.
    platform::Event entered(platform::Event::ResetMode::Manual, false);
    m_comm.SetCompileHook([&] {
        entered.Set();
        release.Wait();
    });
    // With the compiled flag cleared, the start has to compile the procedure, and that is what
    // brings the execute thread into the hook.
    m_pDown->GetModelDiagram()->SetProceduresCompiled(false);
    ASSERT_TRUE(Form().StartProcedureExecution(m_pDown, FALSE));
    EndStoppedProcedure();
    // Polls with a zero timeout instead of blocking, because the start needs the event loop of
    // this thread to keep turning.
    ASSERT_TRUE(RunEventsUntil([&] { return entered.Wait(0); }));
    Click("Shutdown");
    EXPECT_FALSE(Button("Shutdown")->isChecked());
    const std::vector<std::wstring> texts = BoxTexts();
    // Rules out the shutdown question and nothing else, so a box that explains the refusal would
    // not fail the test.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), std::wstring(MainForm::kShutdownQuestion)), 0);
    EXPECT_EQ(Form().GetHWRunningState(), MainForm::kHWConnected);
    // Lets the blocked thread go on. The wait that follows lasts until the thread has ended, so
    // this compile is through with the two local events before they are destroyed.
    release.Set();
    ASSERT_TRUE(WaitUntilRunning(m_pDown));
}

TEST_F(MainFormSession, AReconnectSkipsThePostInitialiseProcedureAndALostConnectionSkipsThePreShutdown)
{
    PrepareExperiment();
    Initialize();
    if (HasFatalFailure())
        return;
    // Counts the procedures handed to the controller so far, whichever they were. An equal count
    // after the disconnect shows that none was started, the pre-shutdown procedure included.
    const size_t nDownStarts = m_comm.Count("SetProcedure");

    // The link is lost: compiled flags cleared, the disconnect without the pre-shutdown procedure.
    Notify(HIX_NOTIFY_CONNECTION_STATE, 0);
    // What the controller held is taken as lost with the link, so the procedures and the workbench
    // are marked for compiling again.
    EXPECT_FALSE(m_pInit->GetModelDiagram()->AreProceduresCompiled());
    EXPECT_FALSE(Form().GetWorkbenchModel()->AreProceduresCompiled());
    EXPECT_EQ(Form().GetHWRunningState(), MainForm::kHWShuttingDown);
    EXPECT_EQ(Caption(), MainForm::kShuttingDownCaption);
    Notify(KZO_NOTIFY_HW_STOPPED);
    EXPECT_EQ(Form().GetHWRunningState(), MainForm::kHWNotConnected);
    EXPECT_NE(Running(), m_pDown->GetModelDiagram());
    EXPECT_EQ(m_comm.Count("SetProcedure"), nDownStarts);

    // The controller asks to reconnect: no post-initialise procedure, the mode procedure still.
    Notify(HIX_NOTIFY_RESUMED);
    EXPECT_EQ(Form().GetHWRunningState(), MainForm::kHWInitialising);
    Notify(KZO_NOTIFY_HW_STARTED);
    // The test sends no completion report between the start of the hardware and this wait. Had the
    // post-initialise procedure been started, the mode procedure would be held up behind it and
    // the wait would fail.
    ASSERT_TRUE(WaitUntilRunning(m_pMode));
    EXPECT_EQ(Form().GetHWRunningState(), MainForm::kHWConnected);
    // Skipping the run does not skip the compile: "Init" was cleared when the link broke and is
    // compiled again here.
    EXPECT_TRUE(m_pInit->GetModelDiagram()->AreProceduresCompiled());
}

TEST_F(MainFormSession, StartRunsTheSelectedTabsProcedureButNotAGlobalProcedure)
{
    PrepareExperiment();
    ProcSpaceForm* const pGlobal = Space(L"G", L"global procedure");
    pGlobal->GetModelDiagram()->SetProcedureType(L"global procedure");
    ProcSpaceForm* const pScan = Space(L"Scan");
    Initialize();
    if (HasFatalFailure())
        return;

    // Indices 0 to 2 belong to the procedures of PrepareExperiment(), so "G" is 3 and "Scan",
    // added after it, is 4.
    Form().OnProcedureChosen(3);   // "G"
    Form().UpdateControls();
    EXPECT_EQ(Form().SelectedEditor(), pGlobal);
    EXPECT_FALSE(Button("Start")->isEnabled());

    Form().OnProcedureChosen(4);   // "Scan"
    Form().UpdateControls();
    ASSERT_EQ(Form().SelectedEditor(), pScan);
    Click("Start");
    EndStoppedProcedure();
    ASSERT_TRUE(WaitUntilRunning(pScan));
    // The kind tells a run started by the operator from those the session starts by itself. It
    // stays set for as long as the run lasts and returns to 0 when nothing runs.
    EXPECT_EQ(CLWorkspaces::Peek()->GetExecutionKind(), CLWorkspaces::kKindMainStart);
    EXPECT_TRUE(fs::exists(MainForm::WorkingFolder() / "Current.ihl"));
    Form().UpdateControls();
    EXPECT_FALSE(Button("Start")->isEnabled());
    EXPECT_TRUE(Button("Stop")->isEnabled());

    // Without the global state nothing starts from the button.
    Click("Stop");
    Notify(KZO_NOTIFY_SEQUENCE_COMPLETE);
    // Pressing Stop is a request; the run counts as over after the completion report, and the kind
    // is awaited here because it may change a little later than the notification returns.
    ASSERT_TRUE(RunEventsUntil([] { return CLWorkspaces::Peek()->GetExecutionKind() == 0; }));
    m_comm.SetResult("IsGlobalStateRunning", 0);
    Form().UpdateControls();
    EXPECT_FALSE(Button("Start")->isEnabled());
}

TEST_F(MainFormSession, LeavingWhileTheHardwareRunsShutsDownFirstThenAsksToSaveAndCloses)
{
    PrepareExperiment();
    Form().show();
    Initialize();
    if (HasFatalFailure())
        return;
    // Marks the experiment as changed, so that the question about saving comes up on the way out.
    Form().GetWorkbenchModel()->SetModified(1);

    m_dialogs.Answer(IDYES);   // exit
    // The close is refused although the answer was Yes: the shutdown has to run first, and the
    // form closes itself later, when the hardware reports its stop.
    EXPECT_FALSE(Form().close());
    EXPECT_EQ(m_dialogs.Calls().back().text, MainForm::kExitQuestion);
    EXPECT_EQ(m_dialogs.Calls().back().type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
    EndStoppedProcedure();
    ASSERT_TRUE(WaitUntilRunning(m_pDown));
    EXPECT_EQ(Form().GetHWRunningState(), MainForm::kHWShuttingDown);
    QCoreApplication::processEvents();
    Notify(KZO_NOTIFY_SEQUENCE_COMPLETE);
    // The end of the pre-shutdown procedure is not enough to close the window, since the hardware
    // is still disconnecting.
    EXPECT_TRUE(Form().isVisible());

    // Set before the notification because the question about saving is asked while the stop report
    // is being handled.
    m_dialogs.Answer(IDNO);   // not saved
    Notify(KZO_NOTIFY_HW_STOPPED);
    EXPECT_EQ(m_dialogs.Calls().back().text, MainForm::kSaveQuestion);
    EXPECT_FALSE(Form().isVisible());
    EXPECT_EQ(Form().Workbench(), nullptr);
    EXPECT_FALSE(CLWorkspaces::Peek()->IsHardwareConnected());
}

// Two refusals with different reasons. During initialisation an error box with just an OK button
// turns the operator away; once the hardware is connected the exit question is asked, and No
// leaves both the window and the session as they were.
TEST_F(MainFormSession, LeavingIsRefusedWhileInitialisingAndOnNo)
{
    PrepareExperiment();
    Form().show();
    Click("Initialize");
    EXPECT_FALSE(Form().close());
    // Asserted because back() on an empty list of calls would be undefined.
    ASSERT_FALSE(m_dialogs.Calls().empty());
    EXPECT_EQ(m_dialogs.Calls().back().text, MainForm::kInitInProgress);
    EXPECT_EQ(m_dialogs.Calls().back().type, static_cast<UINT>(MB_OK | MB_ICONERROR));
    EXPECT_TRUE(Form().isVisible());

    Notify(KZO_NOTIFY_HW_STARTED);
    ASSERT_TRUE(WaitUntilRunning(m_pInit));
    Notify(KZO_NOTIFY_SEQUENCE_COMPLETE);
    ASSERT_TRUE(WaitUntilRunning(m_pMode));
    m_dialogs.Answer(IDNO);
    EXPECT_FALSE(Form().close());
    EXPECT_EQ(m_dialogs.Calls().back().text, MainForm::kExitQuestion);
    EXPECT_EQ(Form().GetHWRunningState(), MainForm::kHWConnected);
}

TEST_F(MainFormSession, TheEndOfASessionRunsThePreShutdownProcedureAndWaitsForTheHardwareToStop)
{
    PrepareExperiment();
    Form().show();
    Initialize();
    if (HasFatalFailure())
        return;
    // The controller's side: the pre-shutdown procedure ends, then the hardware reports its stop.
    bool bModeEnded = false;
    bool bEnded = false;
    bool bStopped = false;
    // EndSession() returns only after the hardware has stopped, so the test cannot send the
    // controller's reports one after another as elsewhere. A timer sends them from the event loop
    // that runs inside the call.
    QTimer controller;
    QObject::connect(&controller, &QTimer::timeout, [&] {
        // Each tick takes at most one step. A running execute thread means the pre-shutdown start
        // is waiting for the mode procedure to end. Once "Down" runs and that thread is finished,
        // its end is reported, and the shutting-down caption then calls for the stop report. The
        // flags keep a report from being sent twice.
        if (!bModeEnded && CLWorkspaces::Peek()->IsExecuteThreadRunning()) {
            bModeEnded = true;
            EndStoppedProcedure();
        } else if (!bEnded && Running() == m_pDown->GetModelDiagram() && !CLWorkspaces::Peek()->IsExecuteThreadRunning()) {
            bEnded = true;
            Notify(KZO_NOTIFY_SEQUENCE_COMPLETE);
        } else if (bEnded && !bStopped && Caption() == MainForm::kShuttingDownCaption) {
            bStopped = true;
            Notify(KZO_NOTIFY_HW_STOPPED);
        }
    });
    controller.start(20);
    const size_t nBoxes = m_dialogs.Calls().size();
    Form().EndSession();
    EXPECT_TRUE(bEnded);
    EXPECT_TRUE(bStopped);
    EXPECT_FALSE(Form().isVisible());
    EXPECT_FALSE(CLWorkspaces::Peek()->IsHardwareConnected());
    EXPECT_EQ(m_dialogs.Calls().size(), nBoxes);   // nobody was asked
}

// --- The outside program's commands ---

TEST_F(MainFormSession, OutsideCommandsFindTheirProcedureByNameAndStartStopPauseAndResumeIt)
{
    PrepareExperiment();
    Space(L"P");
    Space(L"P");
    ProcSpaceForm* const pR = Space(L"R");
    std::wstring strError;
    // Clears the error first, so that a text left by an earlier command cannot pass for the answer
    // to this one. The tokens are the command word, the procedure name and the value, in that
    // order.
    const auto command = [&](int nCommand, const std::wstring& strName, const std::wstring& strValue = {}) {
        strError.clear();
        return Form().InvokeOnProcedureManipulationExternalCmdCallBack(nCommand, {L"cmd", strName, strValue}, strError);
    };

    EXPECT_FALSE(command(0, L"P"));
    EXPECT_EQ(strError, L"Error: More than one procedure with given name");
    EXPECT_FALSE(command(0, L"Q"));
    EXPECT_EQ(strError, L"Error: Procedure not found");
    // Command 2 pauses or resumes depending on its value. The procedure exists, so it is the lack
    // of a run that makes it fail, and nothing is sent to the controller.
    EXPECT_FALSE(command(2, L"R", L"true"));   // nothing runs
    EXPECT_EQ(m_comm.Count("Pause"), 0u);
    EXPECT_FALSE(command(7, L"R"));
    // A command without its tokens names no procedure.
    EXPECT_FALSE(Form().InvokeOnProcedureManipulationExternalCmdCallBack(0, {}, strError));
    EXPECT_EQ(strError, L"Error: Procedure not found");

    Initialize();
    if (HasFatalFailure())
        return;
    // Removes the copy an earlier start may have left, so that finding the file below proves that
    // the outside command wrote it.
    fs::remove(MainForm::WorkingFolder() / "Current.ihl");
    EXPECT_TRUE(command(0, L"R"));
    EndStoppedProcedure();
    ASSERT_TRUE(WaitUntilRunning(pR));
    EXPECT_EQ(CLWorkspaces::Peek()->GetExecutionKind(), CLWorkspaces::kKindMainStart);
    EXPECT_TRUE(fs::exists(MainForm::WorkingFolder() / "Current.ihl"));

    // The value is compared without regard to case: "TRUE" pauses. A value that is not "true",
    // such as "no", resumes.
    EXPECT_TRUE(command(2, L"R", L"TRUE"));
    EXPECT_EQ(m_comm.Count("Pause"), 1u);
    EXPECT_TRUE(command(2, L"R", L"no"));
    EXPECT_EQ(m_comm.Count("Resume"), 1u);
    EXPECT_TRUE(command(1, L"R"));

    // Each command has its line in the output list.
    const std::vector<std::wstring> lines = OutputLines();
    const auto count = static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [](const std::wstring& line) {
        return line.rfind(L"External command ", 0) == 0;
    }));
    // Refused commands are listed as well. Five were sent before the initialisation ("P", "Q", the
    // early pause, the code 7 and the one without tokens) and four after it (start, pause, resume
    // and stop), which makes nine.
    EXPECT_EQ(count, 9u);
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        L"External command 0: procedure \"Q\", value \"\": Error: Procedure not found"),
              lines.end());
}

// --- Model events ---

TEST_F(MainFormSession, PropertyChangesOfTheSweepAndPllItemsReachTheRootNode)
{
    // Which event is raised depends on the kind of item, and for the PLL on the property too: 510
    // raises the scan event and 511 does not, while the frequency sweep raises it for property 7.
    // The fiber sweep goes to the spectroscopy event, and the amplifier raises neither.
    struct SCase {
        EKzoItemType eType;
        intptr_t nProperty;
        UINT nScanEvents;
        UINT nSpectroscopyEvents;
    };
    const SCase cases[] = {
        {kItemLmqPLL, 510, 1, 0},
        {kItemLmqPLL, 511, 0, 0},
        {kItemFrequencySweepSettings, 7, 1, 0},
        {kItemFiberSweepSettings, 510, 0, 1},
        {kItemAmplifier, 510, 0, 0},
    };
    for (const SCase& c : cases) {
        CTRefPtr<CKzoItemObject> pObject(new CKzoItemObject);
        ASSERT_TRUE(pObject->CreateItem(1, DescriptorBuilder(c.eType).Build().get()));
        // Created after the item, so that events from building it are not counted.
        RootEvents root;
        Form().InvokeOnItemPropertyChangeCallBack(pObject.Get(), c.nProperty);
        EXPECT_EQ(root.Count(NLumoRootEvent::ScanItemProperty), c.nScanEvents) << c.eType << " " << c.nProperty;
        EXPECT_EQ(root.Count(NLumoRootEvent::SpectroscopyItemProperty), c.nSpectroscopyEvents) << c.eType;
    }
}

// A sweep item's new value range reaches the sweep graphs through the root node: the item tells
// its object, which hands it to the form on the user-interface thread.
TEST_F(MainFormSession, ValueRangeChangesOfTheSweepAndPllItemsReachTheRootNode)
{
    struct SCase {
        EKzoItemType eType;
        UINT nScanEvents;
        UINT nSpectroscopyEvents;
    };
    const SCase cases[] = {
        {kItemLmqPLL, 1, 0},
        {kItemFrequencySweepSettings, 1, 0},
        {kItemFiberSweepSettings, 0, 1},
        {kItemAmplifier, 0, 0},
    };
    for (const SCase& c : cases) {
        CKzoItem* const pItem =
            AddToWorkbench(DescriptorBuilder(c.eType).Param(510, L"Range", KYV_R8, 0, KYVVARIANT(1.0)).Range(KYVVARIANT(0.0), KYVVARIANT(10.0)).Build(), L"Sweep");
        RootEvents root;
        // The change is made on the item itself and not through the form's callback, so the whole
        // path is covered: item, its object, the dispatcher, the form and the root node.
        ASSERT_TRUE(pItem->SetMinMaxValue(510, KYVVARIANT(-5.0), KYVVARIANT(5.0), nullptr)) << c.eType;
        // The form hears of it after the events run; an item of another kind raises nothing.
        RunEventsUntil([&] { return root.Count(NLumoRootEvent::ScanItemValueRange) + root.Count(NLumoRootEvent::SpectroscopyItemValueRange) > 0; },
                       std::chrono::milliseconds(c.nScanEvents + c.nSpectroscopyEvents > 0 ? 30000 : 100));
        EXPECT_EQ(root.Count(NLumoRootEvent::ScanItemValueRange), c.nScanEvents) << c.eType;
        EXPECT_EQ(root.Count(NLumoRootEvent::SpectroscopyItemValueRange), c.nSpectroscopyEvents) << c.eType;
        // A new range must not also be announced as a changed property, or listeners would react
        // twice to one change.
        EXPECT_EQ(root.Count(NLumoRootEvent::ScanItemProperty), 0u) << c.eType;
    }
}

// Sets up three procedures, each with an activate item, of which two point at the amplifier. One
// question has to cover both uses, the output list has to name exactly those that refer to it, and
// the check itself must not remove anything.
TEST_F(MainFormSession, RemovingAHardwareItemTwoProceduresUseAsksOnceAndListsBoth)
{
    CKzoItem* const pAmplifier = AddToWorkbench(DescriptorBuilder(kItemAmplifier).Build(), L"Amp");
    auto* const pHardware = dynamic_cast<CHWItem*>(pAmplifier);
    ASSERT_NE(pHardware, nullptr);
    for (const wchar_t* name : {L"Scan", L"Approach", L"Other"}) {
        ProcSpaceForm* const pSpace = Space(name);
        CKzoItem* const pActivate = m_built.Add(*pSpace->GetModelDiagram(), DescriptorBuilder(kItemActivate).Build(), L"Go");
        if (std::wstring(name) != L"Other")
            dynamic_cast<CExcite*>(pActivate)->SetHWItem(pHardware);
    }
    CKzoItemObject* pObject = nullptr;
    // The removal check takes the object that draws the item, not the item, so the block layer's
    // children are searched for the one that holds it.
    for (CTTreeNode* pNode = Form().GetWorkbenchModel()->GetBlockLayer().GetFirstChild(); pNode != nullptr; pNode = pNode->GetNextSibling())
        if (auto* const pCandidate = dynamic_cast<CKzoItemObject*>(pNode); pCandidate && pCandidate->GetItem() == pAmplifier)
            pObject = pCandidate;
    ASSERT_NE(pObject, nullptr);

    m_dialogs.Answer(IDNO);
    EXPECT_FALSE(Form().ValidateHWItemRemoval(pObject));
    ASSERT_EQ(m_dialogs.Calls().size(), 1u);
    EXPECT_EQ(m_dialogs.Calls()[0].text, L"The selected hardware item \"Amp\" is referred in one or more procedures displayed "
                                         L"in the OutputWindow.\nDo you wish to continue?");
    EXPECT_EQ(m_dialogs.Calls()[0].type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
    const std::vector<std::wstring> lines = OutputLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), L"\"Amp\" is referred in the procedure \"Scan\""), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), L"\"Amp\" is referred in the procedure \"Approach\""), lines.end());
    EXPECT_EQ(std::find(lines.begin(), lines.end(), L"\"Amp\" is referred in the procedure \"Other\""), lines.end());
    // Refusing leaves the workbench as it was, with its one item.
    EXPECT_EQ(Form().GetWorkbenchModel()->GetChildItemList().size(), 1u);

    m_dialogs.Answer(IDYES);
    EXPECT_TRUE(Form().ValidateHWItemRemoval(pObject));
    // An item nobody refers to goes without a question.
    for (ProcSpaceForm* pForm : Form().GetProcSpaceForms())
        for (CKzoItem* pItem : pForm->GetModelDiagram()->GetChildItemList())
            if (auto* const pExcite = dynamic_cast<CExcite*>(pItem))
                pExcite->SetHWItem(nullptr);
    // The count is taken after the references were cleared, so an equal count afterwards means
    // that the question was left out.
    const size_t nBoxes = m_dialogs.Calls().size();
    EXPECT_TRUE(Form().ValidateHWItemRemoval(pObject));
    EXPECT_EQ(m_dialogs.Calls().size(), nBoxes);
}

TEST_F(MainFormSession, DeletingAReferencedHardwareItemAsksAndNoKeepsItButClearsTheCompiledFlag)
{
    CKzoItem* const pAmplifier = AddToWorkbench(DescriptorBuilder(kItemAmplifier).Build(), L"Amp");
    ProcSpaceForm* const pSpace = Space(L"Scan");
    CKzoItem* const pActivate = m_built.Add(*pSpace->GetModelDiagram(), DescriptorBuilder(kItemActivate).Build(), L"Go");
    dynamic_cast<CExcite*>(pActivate)->SetHWItem(dynamic_cast<CHWItem*>(pAmplifier));
    CKzoModelDiagram* const pWorkbench = Form().GetWorkbenchModel();
    CKzoItemObject* pObject = nullptr;
    for (CTTreeNode* pNode = pWorkbench->GetBlockLayer().GetFirstChild(); pNode != nullptr; pNode = pNode->GetNextSibling())
        if (auto* const pCandidate = dynamic_cast<CKzoItemObject*>(pNode); pCandidate && pCandidate->GetItem() == pAmplifier)
            pObject = pCandidate;
    ASSERT_NE(pObject, nullptr);
    Form().OnProcedureChosen(0);
    // Delete acts on the selected editor, so the workbench has to be the active window. Its window
    // was made first and is at the front of the list, which the assertion below confirms.
    Form().DocumentArea()->setActiveSubWindow(Form().DocumentArea()->subWindowList().front());
    ASSERT_EQ(Form().SelectedEditor(), Form().WorkbenchForm());
    CTDCanvas* const pCanvas = Form().WorkbenchForm()->GetCanvas();
    ASSERT_NE(pCanvas, nullptr);
    ASSERT_NE(pCanvas->GetSelectionTool(), nullptr);

    // Set to true so that the clearing can be seen. The flag is dropped even when the answer is No
    // and the item stays, and the next start then has to compile again.
    pWorkbench->SetProceduresCompiled(true);
    pCanvas->GetSelectionTool()->SetObjectSelection(pObject, 0);
    m_dialogs.Answer(IDNO);
    QTest::mouseClick(Form().Ribbon().Button(QStringLiteral("Edit"), QStringLiteral("Delete")), Qt::LeftButton);
    ASSERT_EQ(m_dialogs.Calls().size(), 1u);
    EXPECT_EQ(m_dialogs.Calls()[0].caption, L"Lumo");
    EXPECT_EQ(pWorkbench->GetChildItemList().size(), 1u);
    EXPECT_FALSE(pWorkbench->AreProceduresCompiled());

    // Selects the object anew, so that the second press does not depend on what the refused
    // deletion left selected.
    pCanvas->GetSelectionTool()->SetObjectSelection(pObject, 0);
    m_dialogs.Answer(IDYES);
    QTest::mouseClick(Form().Ribbon().Button(QStringLiteral("Edit"), QStringLiteral("Delete")), Qt::LeftButton);
    EXPECT_EQ(m_dialogs.Calls().size(), 2u);
    EXPECT_TRUE(pWorkbench->GetChildItemList().empty());
}

TEST_F(MainFormSession, DeletingAStateWithSubItemsAsksTheWarningAndNoDeletesNothingButClearsTheCompiledFlag)
{
    ProcSpaceForm* const pSpace = Space(L"Scan");
    CKzoModelDiagram& diagram = *pSpace->GetModelDiagram();
    // The counted reference keeps the state object alive after it has been deleted from the
    // diagram, which lets the last checks still read its parent.
    CTRefPtr<CKzoStateItemObject> pState(new CKzoStateItemObject);
    ASSERT_TRUE(pState->CreateItem(diagram.GetNextUID(), DescriptorBuilder(kItemState).InPin(kPinStateInitializeIn).Build().get()));
    // The object joins the block layer and refreshes its pins before the diagram is told of the
    // new block, so the diagram finds it in place when it handles the notification.
    diagram.GetBlockLayer().AppendChild(*pState);
    pState->UpdatePinInfo();
    STMConnectNotify record;
    record.pOwner = &diagram;
    record.pSourceBlock = pState.Get();
    ASSERT_EQ(diagram.OnNotify(NTModelNotify::kAddBlock, pState.Get(), &record), 0u);
    // The warning depends on this: the state now holds another item, and deleting the state takes
    // its contents along. The count on the next line includes both.
    pState->AddChildItem(m_built.Add(diagram, DescriptorBuilder(kItemActivate).Build(), L"Inner"));
    const size_t nItems = diagram.GetChildItemList().size();
    ASSERT_EQ(Form().SelectedEditor(), pSpace);
    CTDSelectionTool* const pTool = pSpace->GetCanvas() != nullptr ? pSpace->GetCanvas()->GetSelectionTool() : nullptr;
    ASSERT_NE(pTool, nullptr);
    QToolButton* const pDelete = Form().Ribbon().Button(QStringLiteral("Edit"), QStringLiteral("Delete"));

    diagram.SetProceduresCompiled(true);
    pTool->SetObjectSelection(pState.Get(), 0);
    m_dialogs.Answer(IDNO);
    QTest::mouseClick(pDelete, Qt::LeftButton);
    ASSERT_EQ(m_dialogs.Calls().size(), 1u);
    EXPECT_EQ(m_dialogs.Calls()[0].text, MainForm::kSubItemsQuestion);
    EXPECT_EQ(m_dialogs.Calls()[0].caption, L"Lumo Warning");
    EXPECT_EQ(m_dialogs.Calls()[0].type, static_cast<UINT>(MB_YESNO | MB_ICONEXCLAMATION));
    EXPECT_EQ(diagram.GetChildItemList().size(), nItems);
    EXPECT_EQ(pState->GetParentNode(), &diagram.GetBlockLayer());
    EXPECT_FALSE(diagram.AreProceduresCompiled());

    pTool->SetObjectSelection(pState.Get(), 0);
    m_dialogs.Answer(IDYES);
    QTest::mouseClick(pDelete, Qt::LeftButton);
    // The second answer detaches the state from the layer and shortens the item list. The check
    // asks for fewer items and does not fix how many go.
    EXPECT_EQ(pState->GetParentNode(), nullptr);
    EXPECT_LT(diagram.GetChildItemList().size(), nItems);
}

// --- The channel-display drop-downs ---

// A display of one channel type that counts how often it was brought to the front.
class CCountingDisplay : public CChDispUI {
public:
    // The channel type is set here because the display list is asked for displays by type, and
    // this class has no other source for it.
    explicit CCountingDisplay(int nType) { m_nChannelType = nType; }
    // Shows no window and just counts, so a test can tell which display a menu entry brought
    // forward.
    int Show() override { return ++m_nShown; }
    int m_nShown = 0;
};

std::vector<std::wstring> Entries(const QMenu& menu)
{
    std::vector<std::wstring> entries;
    for (const QAction* pAction : menu.actions())
        entries.push_back(pAction->text().toStdWString());
    return entries;
}

// Adds the channel displays to the session fixture. Display creators and the default item profile
// are registered with program-wide objects, so each registration made in SetUp() is taken back in
// TearDown().
class ChannelDisplayMenus : public MainFormSession {
protected:
    void SetUp() override
    {
        MainFormSession::SetUp();
        const fs::path palette = platform::ProgramFolder() / "defaultpalette.xml";
        ASSERT_EQ(m_palette.LoadPalette(palette.wstring().c_str()), 1) << palette;
        // The interface is handed the address of a member of this fixture, so TearDown() sets it
        // back to null before that member is destroyed.
        KzoInterface::GetInstance()->SetDefItemProfile(&m_palette);
        // Each channel type gets a creator that makes a counting display. The type is captured by
        // value because the creator is called long after the loop variable is gone.
        for (int nType = 0; nType < CChannelDisplay::kListCount; ++nType)
            CChDispDataItem::SetDisplayUICreator(nType, [nType](CChDispDataItem&) { return CTRefPtr<CChDispUI>(new CCountingDisplay(nType)); });
    }
    void TearDown() override
    {
        // The displays go before the creators that made them, and both go before the base fixture
        // takes down the form and the model.
        CChannelDisplay::Destroy();
        for (int nType = 0; nType < CChannelDisplay::kListCount; ++nType)
            CChDispDataItem::SetDisplayUICreator(nType, {});
        KzoInterface::GetInstance()->SetDefItemProfile(nullptr);
        MainFormSession::TearDown();
    }
    // An imaging measure item on a source: two image and two image-line data items of one pin.
    void AddImagingMeasureItem()
    {
        // Source and measure item belong to a model of their own and are not placed on the
        // workbench, so the channel display is told of the measure item directly.
        CKzoItem* const pSource = m_model.Make(DescriptorBuilder(kItemADC1).OutPin(kPinLmqPLLSignalVoltageOutput, L"Topography").Build());
        auto* const pMeasure = m_model.Make<CMeasureItem>(DescriptorBuilder(kItemMeasure)
                                                              .GeneralProperties()
                                                              .Param(100, L"Measure Type", KYV_I4, 0, int32_t{0})
                                                              .Options({L"None", L"Image", L"Spectroscopy"})
                                                              .InPin(kPinMeasureChannelIn, L"Channel")
                                                              .Build());
        pMeasure->SetName(L"Topo");
        ASSERT_EQ(CKzoItem::ConnectItem(pSource, pSource->GetOutputPinFromType(kPinLmqPLLSignalVoltageOutput), pMeasure,
                                        pMeasure->GetInputPinFromType(kPinMeasureChannelIn)),
                  0);
        // The channel display learns of the item while its type is still 0, "None"; the switch to
        // images follows as a change of the property, the way an operator would make it.
        ASSERT_NE(CChannelDisplay::Instance()->OnMeasureItemAdded(pMeasure), nullptr);
        static int nOperator = 0;   // its address stands for the operator's window
        ASSERT_TRUE(pMeasure->SetIntPropertyValue(100, MEASURE_TYPE_IMAGE, &nOperator));
    }
    // The drop-down as it opens.
    QMenu& Open(const char* caption)
    {
        // The entries are filled in when the menu opens, so it has to be popped up before they are
        // read. The menu is owned by the form and stays valid after it is closed.
        QMenu* const pMenu = Form().ChannelDisplayMenu(QString::fromLatin1(caption));
        EXPECT_NE(pMenu, nullptr);
        pMenu->popup(QPoint(10, 10));
        return *pMenu;
    }
    // The entries and their tags are dropped as the menu closes. Running the events lets that
    // finish before the caller looks, and a caller must not use an action it fetched earlier.
    void Close(QMenu& menu)
    {
        menu.hide();
        QCoreApplication::processEvents();
    }

    CLItemProfile m_palette;
    CTestModel m_model;
};

TEST_F(ChannelDisplayMenus, WithoutDataItemsOnlyNoneAndWithThemNewTheOpenDisplaysAndEachImagePinOnce)
{
    // The tags are counted for the whole program, so the test first makes sure that none is left
    // over, or the counts below would be off.
    ASSERT_EQ(CChDispMenuTag::LiveCount(), 0);
    QMenu& empty = Open("Image Line");
    EXPECT_EQ(Entries(empty), (std::vector<std::wstring>{L"None"}));
    EXPECT_FALSE(empty.actions().front()->isEnabled());
    Close(empty);

    AddImagingMeasureItem();
    if (HasFatalFailure())
        return;
    CChDispDataItem* const pLine = CChannelDisplay::Instance()->GetFirstDataItem(CHANNEL_TYPE_IMAGE_LINE);
    ASSERT_NE(pLine, nullptr);
    // Two displays of one data item, named after they are created. The menu reads the names when
    // it opens, so it shows "Line A" and "Line B" in the order of creation.
    for (const wchar_t* name : {L"Line A", L"Line B"}) {
        CTRefPtr<CChDispUI> pNew = pLine->CreateDisplayUI();
        ASSERT_NE(CChDispDataItem::CreateDisplay(pNew.Get(), pLine, 1), nullptr);
        pNew->SetName(name);
    }
    QMenu& lines = Open("Image Line");
    EXPECT_EQ(Entries(lines), (std::vector<std::wstring>{L"New", L"Line A", L"Line B"}));
    // One tag for each entry, "New" included.
    EXPECT_EQ(CChDispMenuTag::LiveCount(), 3);
    // Choosing a display brings it forward; "New" makes another.
    lines.actions()[2]->trigger();
    std::vector<CTRefPtr<CChDispUI>> displays;
    CChannelDisplay::Instance()->GetDisplayArray(displays, CHANNEL_TYPE_IMAGE_LINE);
    ASSERT_EQ(displays.size(), 2u);
    // Menu index 2 was chosen, which is "Line B". "New" takes index 0, so the same display is at
    // index 1 in the array.
    EXPECT_EQ(dynamic_cast<CCountingDisplay*>(displays[1].Get())->m_nShown, 1);
    lines.actions()[0]->trigger();
    // The return value is the number of displays: the two made above and the one that "New" has
    // just added.
    EXPECT_EQ(CChannelDisplay::Instance()->GetDisplayArray(displays, CHANNEL_TYPE_IMAGE_LINE), 3);
    Close(lines);
    EXPECT_TRUE(lines.actions().isEmpty());
    EXPECT_EQ(CChDispMenuTag::LiveCount(), 0);
    // The array holds counted references, which would keep the displays alive past the point where
    // they are closed.
    displays.clear();

    // Forward and reverse of one pin are one image channel.
    QMenu& images = Open("Image");
    const std::vector<std::wstring> imageEntries = Entries(images);
    // The item has two image data items, forward and reverse, but they share a pin and appear
    // once. With "New" that makes two entries.
    ASSERT_EQ(imageEntries.size(), 2u);
    EXPECT_EQ(imageEntries[0], L"New");
    Close(images);
    EXPECT_EQ(CChDispMenuTag::LiveCount(), 0);
    // An imaging item has no transient recorder.
    QMenu& recorder = Open("Transient Recorder");
    EXPECT_EQ(Entries(recorder), (std::vector<std::wstring>{L"None"}));
    Close(recorder);
    CChannelDisplay::Instance()->CloseAllDisplay();
}

// A procedure can refer to a hardware item in four ways: directly from an activate item, by
// channel number in a condition's operand, through a parameter that takes its value from the item,
// and through such a reference inside a composite parameter. Each has to be found, but just the
// first two are released when the item is removed.
TEST_F(MainFormSession, EachKindOfReferenceToAHardwareItemIsFoundAndTheActionItemsForgetItOnceItGoes)
{
    CKzoItem* const pAmplifier = AddToWorkbench(DescriptorBuilder(kItemAmplifier).OutPin(kTestPinOut2, L"Out").Build(), L"Amp");
    auto* const pHardware = dynamic_cast<CHWItem*>(pAmplifier);
    ASSERT_NE(pHardware, nullptr);
    // A condition stores no pointer to the item. It names a channel by number, and the type of the
    // amplifier's output pin is that number.
    const int32_t nChannel = pAmplifier->GetOutputPins().front()->GetType();
    struct SCase {
        const wchar_t* pszSpace;
        CClassRefPtr<CKzoItemInfo> info;
        std::function<void(CKzoItem&)> refer;
        std::function<bool(CKzoItem&)> forgotten;   // null: the item keeps it (no action item)
    };
    const auto operandOf = [](CKzoItem& item) {
        CKzoParam operand;
        item.GetOriginalProperty(100, operand, -1);
        return operand.m_vtValueEx.GetValue<int32_t>();
    };
    const std::vector<SCase> cases = {
        {L"Activate", DescriptorBuilder(kItemActivate).Build(),
         [&](CKzoItem& item) { dynamic_cast<CExcite&>(item).SetHWItem(pHardware); },
         [](CKzoItem& item) { return dynamic_cast<CExcite&>(item).GetHWItem() == nullptr; }},
        {L"Condition", DescriptorBuilder(kItemCondition).Param(100, L"Operand", KYV_I4, 0, int32_t{0}).Build(),
         [&](CKzoItem& item) { item.GetPropertyReference(100)->m_vtValueEx = KYVVARIANT(nChannel); },
         [&](CKzoItem& item) { return operandOf(item) == 0; }},
        {L"Reference", DescriptorBuilder(kTestKindB).Param(100, L"Gain", KYV_R8, 1, 1.0).Build(),
         [&](CKzoItem& item) {
             CKzoParam* const pParam = item.GetPropertyReference(100);
             // A reference parameter is made of three parts: the kind that marks it as one, the
             // item referred to, and the parameter of that item to read.
             pParam->m_nStorageKind = KZO_PARAM_REFERENCE;
             pParam->m_pRefItem = pAmplifier;
             pParam->m_nRefParamID = 1;
         },
         nullptr},
        {L"Control",
         DescriptorBuilder(kTestKindC).Param(101, L"Control", KYV_COMPOSITE, 0).SubParam(200, L"Value", KYV_R8, 1, 0.0).Build(),
         [&](CKzoItem& item) {
             CKzoParam* const pParam = item.GetPropertyReference(101);
             // The nested parameters are reached through a pointer in the value, which may be used
             // just when the value is composite.
             ASSERT_TRUE(pParam->m_vtValue.IsComposite());
             (*pParam->m_vtValue.pCompParam)[200].m_pRefItem = pAmplifier;
         },
         nullptr},
    };
    std::vector<CKzoItem*> items;
    for (const SCase& c : cases) {
        ProcSpaceForm* const pSpace = Space(c.pszSpace);
        CKzoItem* const pItem = m_built.Add(*pSpace->GetModelDiagram(), c.info, c.pszSpace);
        // Checked before and after the reference is made, so the result is known to come from the
        // reference and not from the mere presence of the item.
        EXPECT_FALSE(pSpace->IsReferredInProcedure(pAmplifier)) << c.pszSpace;
        c.refer(*pItem);
        EXPECT_TRUE(pSpace->IsReferredInProcedure(pAmplifier)) << c.pszSpace;
        items.push_back(pItem);
    }
    // Another channel or a flag operand refers to nothing.
    ProcSpaceForm* const pOther = Space(L"Other");
    CKzoItem* const pFlag =
        m_built.Add(*pOther->GetModelDiagram(), DescriptorBuilder(kItemCondition).Param(100, L"Operand", KYV_I4, 0, int32_t{0}).Build(), L"Flag");
    // A negative operand such as -3 is a flag, not a channel number, so it must not match the
    // amplifier and must survive its removal, as the last line checks.
    pFlag->GetPropertyReference(100)->m_vtValueEx = KYVVARIANT(int32_t{-3});
    EXPECT_FALSE(pOther->IsReferredInProcedure(pAmplifier));

    CKzoItemObject* pObject = nullptr;
    for (CTTreeNode* pNode = Form().GetWorkbenchModel()->GetBlockLayer().GetFirstChild(); pNode != nullptr; pNode = pNode->GetNextSibling())
        if (auto* const pCandidate = dynamic_cast<CKzoItemObject*>(pNode); pCandidate && pCandidate->GetItem() == pAmplifier)
            pObject = pCandidate;
    ASSERT_NE(pObject, nullptr);
    m_dialogs.Answer(IDNO);
    EXPECT_FALSE(Form().ValidateHWItemRemoval(pObject));
    const std::vector<std::wstring> lines = OutputLines();
    for (const SCase& c : cases)
        EXPECT_NE(std::find(lines.begin(), lines.end(), L"\"Amp\" is referred in the procedure \"" + std::wstring(c.pszSpace) + L"\""),
                  lines.end())
            << c.pszSpace;
    EXPECT_EQ(std::find(lines.begin(), lines.end(), L"\"Amp\" is referred in the procedure \"Other\""), lines.end());

    // Gone from the model: the activate and condition items let go of it.
    Form().OnItemRemovedFromKzo(pObject);
    // The items were collected in the order of the cases, so one index serves both. Cases with a
    // null function are passed over because they keep their reference.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        if (cases[i].forgotten) {
            EXPECT_TRUE(cases[i].forgotten(*items[i])) << cases[i].pszSpace;
        }
    }
    EXPECT_EQ(operandOf(*pFlag), -3);
}

// Calls the form's callbacks directly, where the earlier range test goes through the item and the
// dispatcher. The events are therefore raised before the call returns, and nothing has to be
// awaited.
TEST_F(MainFormSession, ValueRangesAndSavePathsReachTheRootNode)
{
    struct SCase {
        EKzoItemType eType;
        size_t nScanRanges;
        size_t nSpectroscopyRanges;
    };
    const SCase cases[] = {
        {kItemLmqPLL, 1, 0},
        {kItemFrequencySweepSettings, 1, 0},
        {kItemFiberSweepSettings, 0, 1},
        {kItemAmplifier, 0, 0},
    };
    for (const SCase& c : cases) {
        CTRefPtr<CKzoItemObject> pObject(new CKzoItemObject);
        ASSERT_TRUE(pObject->CreateItem(1, DescriptorBuilder(c.eType).Build().get()));
        RootEvents root;
        Form().OnItemPropertyMinMaxChangeCallBack(pObject.Get(), 510);
        EXPECT_EQ(root.Count(NLumoRootEvent::ScanItemValueRange), c.nScanRanges) << c.eType;
        EXPECT_EQ(root.Count(NLumoRootEvent::SpectroscopyItemValueRange), c.nSpectroscopyRanges) << c.eType;
    }
    RootEvents root;
    Form().OnDefaultSavePathChangeCallBack();
    EXPECT_EQ(root.Count(NLumoRootEvent::DefaultSavePath), 1u);
    // A display's save path, told through the message table: the parameter it names.
    SAppMessage message;
    message.nMessage = WM_APP_SAVE_PATH;
    message.nValue = 101;
    Form().MainFormMessages().OnMessage(std::move(message));
    EXPECT_EQ(root.Count(NLumoRootEvent::DisplaySavePath), 1u);
    // The number sent as the message's value, 101, has to come out as the int the event points to.
    EXPECT_EQ(root.m_nSavePathId, 101);
}

// Escape asks for a stop exactly as the Stop button does: one stop request goes to the controller,
// and the run keeps its kind until the completion report arrives. Pressed again with nothing
// running, it must send no second request.
TEST_F(MainFormSession, EscapeStopsTheRunningProcedureWhichGoesIdleOnlyWhenItsEndIsTold)
{
    PrepareExperiment();
    ProcSpaceForm* const pScan = Space(L"Scan");
    Form().show();
    Initialize();
    if (HasFatalFailure())
        return;
    Form().OnProcedureChosen(3);   // "Scan"
    ASSERT_EQ(Form().SelectedEditor(), pScan);
    Click("Start");
    EndStoppedProcedure();
    ASSERT_TRUE(WaitUntilRunning(pScan));
    Form().activateWindow();
    // The key is meant for the active window, so the test waits until the form has become that.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Form()));
    // The start above already had a running procedure to stop, so the count is compared with this
    // value and not with zero.
    const size_t nStops = m_comm.Count("StopProcedure");
    // Pressed in a list that leaves the key alone, it reaches the window.
    QTest::keyClick(Form().Dock(QStringLiteral("Log"))->widget(), Qt::Key_Escape);
    EXPECT_EQ(m_comm.Count("StopProcedure"), nStops + 1);
    // The run stays until the controller tells its end.
    EXPECT_EQ(CLWorkspaces::Peek()->GetExecutionKind(), CLWorkspaces::kKindMainStart);
    Notify(KZO_NOTIFY_SEQUENCE_COMPLETE);
    EXPECT_TRUE(RunEventsUntil([] { return CLWorkspaces::Peek()->GetExecutionKind() == 0; }));
    // Nothing runs: Escape stops nothing.
    QTest::keyClick(&Form(), Qt::Key_Escape);
    EXPECT_EQ(m_comm.Count("StopProcedure"), nStops + 1);
}

TEST_F(MainFormSession, ChoosingAModeEntryInTheGalleryGivesTheButtonAndTheWorkbenchThatProcedure)
{
    PrepareExperiment();
    ProcSpaceForm* const pTapping = Space(L"Tapping", L"Mode");
    // The type is compared exactly, so lower-case "mode" does not make this a mode procedure.
    Space(L"Lower", L"mode");   // another type: not listed
    Form().show();
    QMenu* const pMenu = Button("Mode")->menu();
    pMenu->popup(Form().mapToGlobal(QPoint(200, 100)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pMenu));
    auto* const pList = pMenu->findChild<QListWidget*>(QStringLiteral("Gallery"));
    ASSERT_NE(pList, nullptr);
    std::vector<std::string> rows;
    for (int i = 0; i < pList->count(); ++i)
        rows.push_back(pList->item(i)->text().toStdString() + (pList->item(i)->checkState() == Qt::Checked ? " [x]" : ""));
    // Row 0 is the heading, so "Tapping" is at row 2, the one clicked below. The current choice
    // carries the check mark.
    EXPECT_EQ(rows, (std::vector<std::string>{"Mode", "Idle [x]", "Tapping"}));
    // The position of a row is given in the coordinates of the viewport, so the click goes there
    // and not to the list itself.
    QTest::mouseClick(pList->viewport(), Qt::LeftButton, {}, pList->visualItemRect(pList->item(2)).center());
    EXPECT_FALSE(pMenu->isVisible());
    // The seven letters of "Tapping" are too long for the button: the first four are kept and
    // three points added. "Idle", with four letters, is the longest name used here that has no
    // need of this.
    EXPECT_EQ(Button("Mode")->text().toStdString(), "Tapp...");
    EXPECT_EQ(Form().ModeProcedure(), pTapping->GetModelDiagram());
    EXPECT_EQ(Form().WorkbenchForm()->GetModeProcForm(), pTapping);
}

// --- Measure items, their channel displays and the scan-area windows ---

// The scan page of a scan-area item as the main form reaches it: only its window.
class WindowOnlyScanPage : public IKzoScanAreaPage {
public:
    // The window works against the fake page, which is declared before it and is therefore
    // destroyed after it.
    WindowOnlyScanPage() { m_window.SetScanPage(&m_page); }
    void SetScanSettingsWired(bool) override {}
    void OnInitialize() override {}
    void OnFinalize() override {}
    void EnableScanAreaSizing(bool) override {}
    void UpdatePauseButton() override {}
    void SetXValue(double) override {}
    void SetYValue(double) override {}
    void SetZValue(double) override {}
    void UpdateScanCount(int) override {}
    void UpdateScanSaveProperty(int) override {}
    void UpdateMPIPages(int32_t) override {}
    void CreateMultiPassTab(int32_t) override {}
    void InvokeOnMeasureItemTypeChangeCallBack() override {}
    void OnDriftFailed() override {}
    void OnDriftStopped() override {}
    void UpdateDrift(bool) override {}
    void UpdateCumulativeDrift(int, double, double) override {}
    CKzoScanAreaWindow* GetScanAreaWindow() const override { return &m_window; }

private:
    test::FakeScanAreaPage m_page;
    // Mutable because the interface's getter is const yet hands out a pointer through which the
    // window can be changed.
    mutable CKzoScanAreaWindow m_window;
};

// Places measure items on the form's own workbench, so the form hears of them, and can add a
// scan-area item whose window shows their image channels. The scan-area item is entered by hand in
// the workbench's list and is not known to m_built, so this fixture also has to take it out again.
class MeasureItemEvents : public ChannelDisplayMenus {
protected:
    void TearDown() override
    {
        // Just the tests that called AddScanArea() have this to undo. The item leaves the
        // workbench's list first, while its object still holds it, and then the object lets go of
        // page and item. The page is destroyed after that, so the object is not left pointing at
        // it.
        if (m_pArea) {
            Form().GetWorkbenchModel()->GetChildItemList().remove(m_pArea->GetItem());
            m_pArea->SetScanAreaPage(nullptr);
            m_pArea->SetItem(nullptr);
            m_pArea = {};
        }
        m_pAreaPage.reset();
        ChannelDisplayMenus::TearDown();
    }
    // A scan-area item of the workbench with its window open.
    CKzoScanAreaWindow& AddScanArea()
    {
        // The descriptor is kept in a member because the object is created from a plain pointer to
        // it and lives until TearDown().
        m_areaInfo = DescriptorBuilder(kItemScanAreaWindow, L"Scan Area").Build();
        CTRefPtr<CKzoItemObject> made = CUIIHLFile::CreateItemObject(kItemScanAreaWindow, m_areaInfo.get());
        // The object is made through the same factory the file reader's class offers, and the
        // second counted reference keeps it after the local one ends.
        m_pArea = CTRefPtr<CKzoScanAreaItemObject>(dynamic_cast<CKzoScanAreaItemObject*>(made.Get()));
        EXPECT_TRUE(m_pArea);
        EXPECT_TRUE(m_pArea->CreateItem(Form().GetWorkbenchModel()->GetNextUID(), m_areaInfo.get()));
        m_pAreaPage = std::make_unique<WindowOnlyScanPage>();
        m_pArea->SetScanAreaPage(m_pAreaPage.get());
        Form().GetWorkbenchModel()->GetChildItemList().push_back(m_pArea->GetItem());
        return *m_pAreaPage->GetScanAreaWindow();
    }
    // A measure item placed on the workbench, wired to a source; the form hears of it as the
    // item tool tells it.
    CMeasureItem* PlaceMeasureItem()
    {
        CKzoItem* const pSource = AddToWorkbench(
            DescriptorBuilder(kItemADC1).OutPin(kPinLmqPLLSignalVoltageOutput, L"Topography").Build(), L"ADC");
        auto* const pMeasure = dynamic_cast<CMeasureItem*>(AddToWorkbench(DescriptorBuilder(kItemMeasure)
                                                                              .GeneralProperties()
                                                                              .Param(100, L"Measure Type", KYV_I4, 0, int32_t{0})
                                                                              .Options({L"None", L"Image", L"Spectroscopy", L"Image Spectroscopy"})
                                                                              .InPin(kPinMeasureChannelIn, L"Channel")
                                                                              .Build(),
                                                                          L"Topo"));
        EXPECT_NE(pMeasure, nullptr);
        // A function that returns a value cannot use a fatal assertion, so it reports the failure
        // and returns null, which the callers assert on.
        if (pMeasure == nullptr)
            return nullptr;
        // The wire comes before the announcement, so when the form hears of the item its channel
        // already has a source.
        app_test::CTestDiagrams::Wire(pSource, kPinLmqPLLSignalVoltageOutput, pMeasure, kPinMeasureChannelIn);
        Form().OnItemAddedCallBack(ObjectOf(pMeasure));
        return pMeasure;
    }
    CKzoItemObject* ObjectOf(CKzoItem* pItem) const
    {
        // The drawing object is stored with the item as user data under a fixed key. This gives
        // the way from item to object without searching the block layer.
        return static_cast<CKzoItemObject*>(pItem->GetUserData(CKzoItemObject::kUserDataKey));
    }
    static CChDispItem* DispItemOf(const CMeasureItem* pMeasure)
    {
        // Returns a borrowed pointer, or null when the item has no channel display. Once the
        // measure item has been removed, an earlier result must not be used, and the lookup has to
        // be made again.
        for (const auto& pItem : CChannelDisplay::Instance()->GetDispItems())
            if (pItem->GetMeasureItem() == pMeasure)
                return pItem.get();
        return nullptr;
    }
    void SetMeasureType(CMeasureItem* pMeasure, int nType)
    {
        static int nOperator = 0;   // its address stands for the operator's window
        ASSERT_TRUE(pMeasure->SetIntPropertyValue(CMeasureItem::MEASURE_TYPE_PARAM_ID, nType, &nOperator));
    }

    CClassRefPtr<CKzoItemInfo> m_areaInfo;
    CTRefPtr<CKzoScanAreaItemObject> m_pArea;
    std::unique_ptr<WindowOnlyScanPage> m_pAreaPage;
};

TEST_F(MeasureItemEvents, APlacedMeasureItemGetsItsChannelDisplayAndItsImageChannelsReachTheMenu)
{
    CMeasureItem* const pMeasure = PlaceMeasureItem();
    ASSERT_NE(pMeasure, nullptr);
    ASSERT_NE(DispItemOf(pMeasure), nullptr);
    // Announced again (the file reader announces what it read), it keeps one.
    Form().OnItemAddedCallBack(ObjectOf(pMeasure));
    // The second announcement must find the existing entry. A second one would list the same
    // channels twice.
    EXPECT_EQ(CChannelDisplay::Instance()->GetDispItems().size(), 1u);
    SetMeasureType(pMeasure, MEASURE_TYPE_IMAGE);
    QMenu& images = Open("Image");
    EXPECT_EQ(Entries(images).front(), L"New");
    Close(images);
}

TEST_F(MeasureItemEvents, AMeasureTypeWithoutImagesTakesTheChannelOutOfTheScanAreaWindowAndImageKindsKeepIt)
{
    CKzoScanAreaWindow& window = AddScanArea();
    CMeasureItem* const pMeasure = PlaceMeasureItem();
    ASSERT_NE(pMeasure, nullptr);
    SetMeasureType(pMeasure, MEASURE_TYPE_IMAGE);
    CChDispItem* const pDispItem = DispItemOf(pMeasure);
    ASSERT_NE(pDispItem, nullptr);
    ASSERT_FALSE(pDispItem->GetImageDataItems().empty());
    // A result of 1 means that the window took the channel; without that, the checks below would
    // say nothing about keeping or losing it.
    ASSERT_EQ(window.SelectImageChannelDisplay(pDispItem->GetImageDataItems().front().Get()), 1);

    // Image with spectra still has images: the window keeps what it shows.
    SetMeasureType(pMeasure, MEASURE_TYPE_IMAGE_SPECTROSCOPY);
    // The channel is selected before the type changes, so the two steps differ just in whether the
    // new type still produces images.
    EXPECT_NE(window.GetSelectedImageChannelDisplay(), nullptr);
    // Spectroscopy alone has none: the window lets the channel go.
    SetMeasureType(pMeasure, MEASURE_TYPE_SPECTROSCOPY);
    EXPECT_EQ(window.GetSelectedImageChannelDisplay(), nullptr);
}

TEST_F(MeasureItemEvents, ARemovedMeasureItemLeavesTheScanAreaWindowAndTheChannelDisplays)
{
    CKzoScanAreaWindow& window = AddScanArea();
    CMeasureItem* const pMeasure = PlaceMeasureItem();
    ASSERT_NE(pMeasure, nullptr);
    SetMeasureType(pMeasure, MEASURE_TYPE_IMAGE);
    CChDispItem* const pDispItem = DispItemOf(pMeasure);
    ASSERT_NE(pDispItem, nullptr);
    ASSERT_EQ(window.SelectImageChannelDisplay(pDispItem->GetImageDataItems().front().Get()), 1);

    // Told through the item's object, as happens when the item leaves the model. The entry found
    // before must not be used after this, so the check below looks it up again.
    ObjectOf(pMeasure)->NotifyRemovedFromKzo();
    EXPECT_EQ(window.GetSelectedImageChannelDisplay(), nullptr);
    EXPECT_EQ(DispItemOf(pMeasure), nullptr);
    QMenu& images = Open("Image");
    EXPECT_EQ(Entries(images), (std::vector<std::wstring>{L"None"}));
    Close(images);
}

// Renaming a sweep retitles the spectroscopy display of its channels.
TEST_F(MeasureItemEvents, ARenamedSweepRetitlesItsSpectroscopyDisplay)
{
    // The counting displays have no frame or title, so the real creators replace them for this
    // test.
    RegisterChannelDisplayKinds();   // the real displays; the fixture puts its own back after
    CKzoItem* const pSource = AddToWorkbench(
        DescriptorBuilder(kItemADC1).OutPin(kPinLmqPLLSignalVoltageOutput, L"Amplitude").Build(), L"ADC");
    CKzoItem* const pSweep = AddToWorkbench(DescriptorBuilder(kItemFrequencySweepSettings)
                                                .GeneralProperties()
                                                .InPin(kPinFrequencySweepSettingsSweepOutput)
                                                .OutPin(kPinFrequencySweepSettingsSweepSettingsOut, L"Sweep Settings")
                                                .Build(),
                                            L"Sweep");
    auto* const pMeasure = dynamic_cast<CMeasureItem*>(AddToWorkbench(DescriptorBuilder(kItemMeasure)
                                                                          .GeneralProperties()
                                                                          .Param(100, L"Measure Type", KYV_I4, 0, int32_t{0})
                                                                          .Options({L"None", L"Image", L"Spectroscopy"})
                                                                          .InPin(kPinMeasureChannelIn, L"Channel")
                                                                          .InPin(kPinMeasureSpectroscopySettingsIn, L"Settings")
                                                                          .Build(),
                                                                      L"Amplitude"));
    ASSERT_NE(pMeasure, nullptr);
    app_test::CTestDiagrams::Wire(pSource, kPinLmqPLLSignalVoltageOutput, pMeasure, kPinMeasureChannelIn);
    // This wire ties the measure item to the sweep, and that is where the display gets its title
    // from.
    app_test::CTestDiagrams::Wire(pSweep, kPinFrequencySweepSettingsSweepSettingsOut, pMeasure, kPinMeasureSpectroscopySettingsIn);
    Form().OnItemAddedCallBack(ObjectOf(pMeasure));
    SetMeasureType(pMeasure, MEASURE_TYPE_SPECTROSCOPY);
    CChDispItem* const pDispItem = DispItemOf(pMeasure);
    ASSERT_NE(pDispItem, nullptr);
    ASSERT_NE(pDispItem->GetSpecDataItem(), nullptr);
    CTRefPtr<CChDispUI> pNew = pDispItem->GetSpecDataItem()->CreateDisplayUI();
    ASSERT_TRUE(pNew);
    auto* const pDisplay = dynamic_cast<CGraphChDispUI*>(CChDispDataItem::CreateDisplay(pNew.Get(), pDispItem->GetSpecDataItem(), 1));
    ASSERT_NE(pDisplay, nullptr);
    ASSERT_NE(pDisplay->GetFrame(), nullptr);
    // The title is the sweep's name, two spaces and the number 1. The measure item is called
    // "Amplitude", so the name shown is clearly not its own.
    EXPECT_EQ(pDisplay->GetFrame()->windowTitle(), QStringLiteral("Sweep  1"));

    static int nOperator = 0;   // its address stands for the operator's window
    constexpr int32_t kName = 1;
    ASSERT_TRUE(pSweep->SetTextPropertyValue(kName, L"Resonance", &nOperator));
    // The new name reaches the display through events, so the title is awaited. If it does not
    // come, the failure message shows the title as it stands.
    EXPECT_TRUE(RunEventsUntil([&] { return pDisplay->GetFrame()->windowTitle() == QStringLiteral("Resonance  1"); }))
        << pDisplay->GetFrame()->windowTitle().toStdString();
    CChannelDisplay::Instance()->CloseAllDisplay();
}

TEST_F(MainFormSession, StartAndStopShowOnlyForAProcedureSpaceTabInTheTabbedView)
{
    ProcSpaceForm* const pScan = Space(L"Scan");
    Form().show();
    // Each form sits inside a window of the document area as its child, so the window to activate
    // is the form's parent.
    Form().DocumentArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(Form().WorkbenchForm()->parentWidget()));
    QCoreApplication::processEvents();
    // Asks whether the button would be visible within the form, which depends on whether it or a
    // parent below the form was hidden and not on the state of the form's own window.
    EXPECT_FALSE(Button("Start")->isVisibleTo(&Form()));
    EXPECT_FALSE(Button("Stop")->isVisibleTo(&Form()));
    EXPECT_TRUE(Button("Initialize")->isVisibleTo(&Form()));
    Form().DocumentArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(pScan->parentWidget()));
    QCoreApplication::processEvents();
    EXPECT_TRUE(Button("Start")->isVisibleTo(&Form()));
    EXPECT_TRUE(Button("Stop")->isVisibleTo(&Form()));
    Form().SetIHDLView(MainForm::kDashboardView);
    QCoreApplication::processEvents();
    EXPECT_FALSE(Button("Start")->isVisibleTo(&Form()));
    EXPECT_FALSE(Button("Stop")->isVisibleTo(&Form()));
    // Going back to the tabbed view does not by itself say which tab is selected, so the
    // procedure's window is activated again before the buttons are checked.
    Form().SetIHDLView(MainForm::kTabbedView);
    Form().DocumentArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(pScan->parentWidget()));
    QCoreApplication::processEvents();
    EXPECT_TRUE(Button("Start")->isVisibleTo(&Form()));
    SaveTestShot(Form(), "main_form_procedure_tab");
}

// The close button a person sees on the form's tab; null when it has none.
QWidget* TabCloseButton(MainForm& form, RibbonTabbedChildForm* pForm)
{
    QTabBar* const pTabs = form.DocumentArea()->findChild<QTabBar*>();
    // The tab is found by the window's place in the area's list, which takes tabs and windows to
    // be in the same order. A form that is not in the area gives -1 and ends in null.
    const int nTab = static_cast<int>(form.DocumentArea()->subWindowList().indexOf(qobject_cast<QMdiSubWindow*>(pForm->parentWidget())));
    if (pTabs == nullptr || nTab < 0)
        return nullptr;
    // The style decides on which side of a tab the close button sits, so both are tried. A button
    // that exists but is hidden counts as none.
    for (const QTabBar::ButtonPosition side : {QTabBar::LeftSide, QTabBar::RightSide})
        if (QWidget* const pButton = pTabs->tabButton(nTab, side); pButton != nullptr && pButton->isVisibleTo(pTabs))
            return pButton;
    return nullptr;
}

bool TabShown(MainForm& form, RibbonTabbedChildForm* pForm)
{
    QTabBar* const pTabs = form.DocumentArea()->findChild<QTabBar*>();
    const int nTab = static_cast<int>(form.DocumentArea()->subWindowList().indexOf(qobject_cast<QMdiSubWindow*>(pForm->parentWidget())));
    // A closed procedure's tab is hidden and not removed, so it keeps its index and its visibility
    // has to be asked for.
    return pTabs != nullptr && nTab >= 0 && pTabs->isTabVisible(nTab);
}

// A tab can be closed when two things hold at once: its procedure is running and it is the
// selected tab. The test changes each in turn, then closes such a tab and follows it until the
// procedure is chosen again and the tab returns.
TEST_F(MainFormSession, OnlyTheSelectedRunningProceduresTabCanBeClosedAndClosingItStopsAndHidesIt)
{
    PrepareExperiment();
    ProcSpaceForm* const pScan = Space(L"Scan");
    Form().show();
    const auto select = [&](RibbonTabbedChildForm* pForm) {
        Form().DocumentArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(pForm->parentWidget()));
        QCoreApplication::processEvents();
    };
    // Nothing runs: no tab has a close button.
    select(pScan);
    // The list is typed by the common base class because the workbench and the procedure spaces
    // are forms of different types.
    for (RibbonTabbedChildForm* pForm : std::initializer_list<RibbonTabbedChildForm*>{Form().WorkbenchForm(), pScan, m_pMode})
        EXPECT_EQ(TabCloseButton(Form(), pForm), nullptr);
    Initialize();
    if (HasFatalFailure())
        return;

    // The mode procedure runs: its tab closes once selected, the others' do not; the workbench's never.
    select(m_pMode);
    EXPECT_NE(TabCloseButton(Form(), m_pMode), nullptr);
    EXPECT_EQ(TabCloseButton(Form(), pScan), nullptr);
    select(Form().WorkbenchForm());
    EXPECT_EQ(TabCloseButton(Form(), Form().WorkbenchForm()), nullptr);
    // "Idle" is still running here; its button is gone just because another tab is selected.
    EXPECT_EQ(TabCloseButton(Form(), m_pMode), nullptr);

    select(pScan);
    Click("Start");
    EndStoppedProcedure();
    ASSERT_TRUE(WaitUntilRunning(pScan));
    QWidget* pClose = TabCloseButton(Form(), pScan);
    ASSERT_NE(pClose, nullptr);
    EXPECT_EQ(TabCloseButton(Form(), m_pMode), nullptr);
    SaveTestShot(Form(), "main_form_running_tab_closable");

    // No to the question keeps the tab and the run.
    m_dialogs.Answer(IDNO);
    QTest::mouseClick(pClose, Qt::LeftButton);
    QCoreApplication::processEvents();
    ASSERT_FALSE(m_dialogs.Calls().empty());
    EXPECT_EQ(m_dialogs.Calls().back().text, L"Experiment is running.\r\nDo you want to exit?");
    EXPECT_TRUE(TabShown(Form(), pScan));
    EXPECT_EQ(Running(), pScan->GetModelDiagram());

    // Yes stops the run and hides the tab; the procedure stays among the spaces.
    m_dialogs.Answer(IDYES);
    // The button is looked up again after the refused close and not reused, since the tab bar may
    // have replaced it in the meantime.
    pClose = TabCloseButton(Form(), pScan);
    ASSERT_NE(pClose, nullptr);
    QTest::mouseClick(pClose, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_FALSE(TabShown(Form(), pScan));
    // Closing marks the diagram as not open, and that mark is what has to outlast the change of
    // views below, when the tabs are set up again.
    EXPECT_FALSE(pScan->GetModelDiagram()->IsOpen());
    // Through the dashboard view and back it stays closed.
    Form().SetIHDLView(MainForm::kDashboardView);
    Form().SetIHDLView(MainForm::kTabbedView);
    QCoreApplication::processEvents();
    EXPECT_FALSE(TabShown(Form(), pScan));
    EXPECT_TRUE(TabShown(Form(), m_pMode));
    // The close asked for the stop, and the controller's report completes it. The procedure has to
    // be idle before it is chosen again, or its tab would come back with a close button.
    Notify(KZO_NOTIFY_SEQUENCE_COMPLETE);
    ASSERT_TRUE(RunEventsUntil([] { return CLWorkspaces::Peek()->GetExecutionKind() == 0; }));

    // Still among the spaces: chosen again, it comes back, open, and without a close button
    // since nothing of it runs.
    Form().OnProcedureChosen(3);   // after "Init", "Idle" and "Down"
    QCoreApplication::processEvents();
    EXPECT_TRUE(TabShown(Form(), pScan));
    EXPECT_TRUE(pScan->isVisible());
    EXPECT_TRUE(pScan->GetModelDiagram()->IsOpen());
    EXPECT_EQ(Form().SelectedEditor(), pScan);
    EXPECT_EQ(TabCloseButton(Form(), pScan), nullptr);
}

}  // namespace main_form_session_test
}  // namespace App
