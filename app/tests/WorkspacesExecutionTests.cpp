// The workspace's procedure starts, hardware connection and compile-all thread, over the real
// execution manager with the layers around it faked; every wait is on an event or a recorded call.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/KzoItemObject.h"
#include "app/KzoModelDiagram.h"
#include "app/LWorkspaces.h"
#include "app/MainFormMessages.h"
#include "app/UINotify.h"
#include "app/UiDispatcher.h"
#include "app/tests/AppTestSupport.h"
#include "app/tests/WorkspacesExecutionFixture.h"
#include "app/tests/support/RecordingMainForm.h"
#include "kzo/model/ConfigVector.h"
#include "kzo/model/HWConfigurationFile.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/KzoValidation.h"
#include "kzo/model/ModelRecords.h"
#include "kzo/model/NotifyCodes.h"
#include "kzo/tests/ModuleFolderFixture.h"
#include "kzo/tests/support/DescriptorBuilder.h"
#include "kzo/tests/support/FakeUINotify.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "platform/Sync.h"
#include "yod/ExecutionManager.h"
#include "yod/YodTesting.h"
#include "yod/tests/support/FakeYodCommLayer.h"
#include "yod/tests/support/FakeYodHistory.h"

namespace workspaces_execution_test {

using namespace App;
using app_test::RunEventsUntil;
using app_test::SpinUntil;
using Strings = std::vector<std::string>;

// A procedure-group form's window: what reached its window procedure.
class CRecordingGroupWindow : public IWorkspaceMessageWindow {
public:
    // Copies the value out of lParam during the call, because lParam is the address of the
    // parameter and not the parameter itself. A recorded message therefore stays readable after
    // the sender has returned.
    intptr_t OnWorkspaceMessage(unsigned int nMessage, uintptr_t wParam, intptr_t lParam) override
    {
        messages.push_back({nMessage, wParam, *reinterpret_cast<const intptr_t*>(lParam)});
        return 0;
    }
    // The defaulted comparison covers the three fields together, so a test can compare the whole
    // message vector in one expectation.
    struct SMessage {
        unsigned int nMessage;
        uintptr_t wParam;
        intptr_t nParam;
        bool operator==(const SMessage&) const = default;
    };
    std::vector<SMessage> messages;
};

// A measure item that needs more than the controller holds.
class CHungryMeasureItem : public CKzoItem {
public:
    using CKzoItem::CKzoItem;
    // One byte over the limit, so a single such child is enough to push a model past what the
    // controller holds, whatever its other items need.
    uint64_t GetMemoryRequired(const std::wstring&, CKzoItem*, CKzoItem*) override
    {
        return KZO_CONTROLLER_MEMORY_BYTES + 1;
    }
};


// Each round runs First under the case's kind and starts Second on top of it. It checks that
// Second's thread has told the layer to end First but goes no further until StopProcedureExecution
// ends the old run. Order is judged by positions in the layer's recorded calls, not by time.
TEST_F(WorkspacesExecutionTest, AStartEndsWhatRunsByItsKindAndRunsOnlyOnceTheOldRunHasEnded)
{
    struct SCase {
        int nRunningKind;
        const char* pszEnding;   // what the layer is told to end the old run
    };
    const SCase cases[] = {
        {CLWorkspaces::kKindImageScan, "InterruptProcedure"},
        {CLWorkspaces::kKindSweepPage, "StopProcedure"},
    };
    ConnectHardware();
    int nFirst = 0;
    int nSecond = 0;
    // Each round makes two starts, First and Second, so the two rounds give the four
    // started-handler calls expected after the loop.
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.nRunningKind);
        CKzoModelDiagram& first = Procedure(L"First");
        CKzoModelDiagram& second = Procedure(L"Second");
        StartAndWait(first, c.nRunningKind, &nFirst);
        EXPECT_EQ(m_pWorkspaces->GetExecutionObject(), &nFirst);
        // Drops the calls of First's own start. Without this its PreStartProcedure would be
        // counted below, and the positions would not belong to Second's start.
        m_comm.Clear();
        // The listener's record is not cleared between rounds, so this size marks where the
        // messages of the coming change begin.
        const size_t nHeard = m_pListener->Heard().size();

        ASSERT_TRUE(m_pWorkspaces->ExecuteProcedure(&second, CLWorkspaces::kKindMainStart, &nSecond, FALSE));
        // The ending is sent from the start thread, after ExecuteProcedure has already returned,
        // so the test has to wait for the call to be recorded.
        ASSERT_TRUE(SpinUntil([&] { return m_comm.Count(c.pszEnding) == 1; }));
        // The new thread waits for the old run's end: nothing started yet.
        EXPECT_EQ(m_comm.Count("PreStartProcedure"), 0u);
        // The state still names the old run. A form that reads it during the wait sees what is
        // really running, not what has been asked for.
        EXPECT_EQ(m_pWorkspaces->GetExecutionKind(), c.nRunningKind);

        // The old run ends, as the main form hears of it.
        const size_t nEnded = m_comm.Names().size();
        // nEnded splits the record in two. With three calls recorded before this stop it is 3, so
        // the ending must lie at 0 to 2 and PreStartProcedure at 3 or later.
        ASSERT_TRUE(m_pWorkspaces->StopProcedureExecution(TRUE));
        // Runs events while waiting, because the start thread hands its started handler to this
        // thread. A plain spin here would leave that hand-off waiting.
        ASSERT_TRUE(RunEventsUntil([&] { return m_pWorkspaces->GetExecutionKind() == CLWorkspaces::kKindMainStart; }));
        EXPECT_LT(PositionOf(c.pszEnding), nEnded);
        EXPECT_GE(PositionOf("PreStartProcedure"), nEnded);
        EXPECT_EQ(m_pWorkspaces->GetExecutionObject(), &nSecond);

        // Message 0 told every change: idle, then the new kind with its object.
        const auto heard = m_pListener->Heard();
        // At least two and not exactly two: the first new message must be the idle one and the
        // last must carry the new kind, while further messages between them are allowed.
        ASSERT_GE(heard.size(), nHeard + 2);
        EXPECT_EQ(heard[nHeard].nMessage, CLWorkspaces::kStateChanged);
        EXPECT_EQ(heard[nHeard].nKind, 0);
        EXPECT_EQ(heard.back().nMessage, CLWorkspaces::kStateChanged);
        EXPECT_EQ(heard.back().nKind, CLWorkspaces::kKindMainStart);
        EXPECT_EQ(heard.back().pObject, &nSecond);

        // The new kind can be visible before the thread has finished. The next round starts
        // another procedure, and a start is refused while an earlier start thread is still at
        // work.
        ASSERT_TRUE(RunEventsUntil([&] { return !m_pWorkspaces->IsExecuteThreadRunning(); }));
        ASSERT_TRUE(m_pWorkspaces->StopProcedureExecution(TRUE));
        // Leaves the workspace idle, so the next round's first start has no old run to end.
        EXPECT_EQ(m_pWorkspaces->GetExecutionKind(), 0);
    }
    // The started handler ran once per start, on the user-interface thread.
    EXPECT_EQ(FormCount("OnProcedureExecutionStart"), 4u);
    EXPECT_TRUE(m_form.AllOnUiThread());
    EXPECT_TRUE(m_dialogs.Calls().empty());
}

// Four refusals are tried around one waiting start, with the done event and the PreStartProcedure
// count checked as they go. The event is what holds the waiting thread, so a refusal that set it
// would let Waiting start on top of Running.
TEST_F(WorkspacesExecutionTest, ARefusedStartShowsWhyAndLeavesTheWaitingStartAlone)
{
    ConnectHardware();
    CKzoModelDiagram& running = Procedure(L"Running");
    CKzoModelDiagram& waiting = Procedure(L"Waiting");
    CKzoModelDiagram& third = Procedure(L"Third");
    int nObject = 0;
    // The sweep page kind is ended with StopProcedure, which is the call the wait below looks for.
    StartAndWait(running, CLWorkspaces::kKindSweepPage, &nObject);

    // With the refuse flag while actions run: FALSE and no box.
    EXPECT_FALSE(m_pWorkspaces->ExecuteProcedure(&third, CLWorkspaces::kKindProcedureItemPage, &nObject, TRUE));
    EXPECT_TRUE(m_dialogs.Calls().empty());
    // The refusal is decided in the call itself, before a thread is made.
    EXPECT_FALSE(m_pWorkspaces->IsExecuteThreadRunning());

    ASSERT_TRUE(m_pWorkspaces->ExecuteProcedure(&waiting, CLWorkspaces::kKindMainStart, &nObject, FALSE));
    // Once this call is recorded, the thread has asked for the old run's end and has only the wait
    // for it left before its own start.
    ASSERT_TRUE(SpinUntil([&] { return m_comm.Count("StopProcedure") == 1; }));
    EXPECT_FALSE(m_pWorkspaces->IsDoneSignalledForTesting());

    // A second start while the first thread waits.
    EXPECT_FALSE(m_pWorkspaces->ExecuteProcedure(&third, CLWorkspaces::kKindMainStart, &nObject, FALSE));
    // The recorded boxes add up over the test, so the expected size grows by one with each refusal
    // that shows a box: 1 here, then 2, then 3.
    ASSERT_EQ(m_dialogs.Calls().size(), 1u);
    EXPECT_EQ(m_dialogs.Calls()[0].text, L"Another procedure initialization in progress. Please try after some time");
    EXPECT_EQ(m_dialogs.Calls()[0].caption, L"Lumo");
    EXPECT_EQ(m_dialogs.Calls()[0].type, MB_OK | MB_ICONERROR);
    // And the hardware cannot be stopped meanwhile.
    EXPECT_FALSE(m_pWorkspaces->CanStopHardware());
    ASSERT_EQ(m_dialogs.Calls().size(), 2u);
    EXPECT_EQ(m_dialogs.Calls()[1].text, L"Procedure initialization is in progress.\nPlease try after sometime.");
    EXPECT_EQ(m_dialogs.Calls()[1].type, MB_OK | MB_ICONERROR);
    // The refusals left the waiting start where it was.
    EXPECT_FALSE(m_pWorkspaces->IsDoneSignalledForTesting());
    // The one call is Running's own start. It is still 1 after the refusals, so Waiting has not
    // gone ahead.
    EXPECT_EQ(m_comm.Count("PreStartProcedure"), 1u);
    // Also once the actions ended below before the main form heard of it: a refused start does
    // not let the waiting one go.
    ASSERT_TRUE(IExecutionManager::GetInstance()->StopActionItems(true));
    EXPECT_FALSE(m_pWorkspaces->ExecuteProcedure(&third, CLWorkspaces::kKindMainStart, &nObject, FALSE));
    // The refusal with a box still applies although no actions run any more: the start thread that
    // is still waiting is reason enough.
    EXPECT_EQ(m_dialogs.Calls().size(), 3u);
    EXPECT_FALSE(m_pWorkspaces->IsDoneSignalledForTesting());
    EXPECT_TRUE(m_pWorkspaces->IsExecuteThreadRunning());
    EXPECT_EQ(m_comm.Count("PreStartProcedure"), 1u);

    // Ending the run through the workspace, unlike the direct stop at the execution manager above,
    // is what releases the waiting thread.
    ASSERT_TRUE(m_pWorkspaces->StopProcedureExecution(TRUE));
    ASSERT_TRUE(RunEventsUntil([&] {
        return m_pWorkspaces->GetExecutionKind() == CLWorkspaces::kKindMainStart && !m_pWorkspaces->IsExecuteThreadRunning();
    }));
    // Running and Waiting account for the two starts. Third was refused each time and adds
    // nothing.
    EXPECT_EQ(m_comm.Count("PreStartProcedure"), 2u);
    EXPECT_TRUE(m_pWorkspaces->CanStopHardware());
}

TEST_F(WorkspacesExecutionTest, WhileAProcedureDownloadsNoOtherStartsAndTheHardwareStays)
{
    ConnectHardware();
    // Makes the layer's compile block until m_releaseCompile is set, which keeps the download open
    // for as long as the checks below need it.
    HoldCompiles();
    // The false leaves this model uncompiled, so its start has to download it first. Other is
    // already compiled and could start at once if the download did not stand in the way.
    CKzoModelDiagram& downloading = Procedure(L"P", false);
    CKzoModelDiagram& other = Procedure(L"Other");
    int nObject = 0;
    ASSERT_TRUE(m_pWorkspaces->ExecuteProcedure(&downloading, CLWorkspaces::kKindMainStart, &nObject, FALSE));
    // When this event is set the start thread is inside the compile, so the state, the flag and
    // the progress text below cannot change before the release.
    ASSERT_TRUE(RunEventsUntil([&] { return m_compileEntered->IsSet(); }));
    EXPECT_EQ(IExecutionManager::GetInstance()->GetProcedureExecutionState(), IYodInterface::kStateCompiling);
    EXPECT_TRUE(downloading.IsDownloading());
    EXPECT_TRUE(FormHas("ShowProgress", L"Downloading P"));

    EXPECT_FALSE(m_pWorkspaces->ExecuteProcedure(&other, CLWorkspaces::kKindMainStart, &nObject, FALSE));
    // The hardware question shows a box of its own, so the list below holds two texts: the refused
    // start's and then this one's.
    EXPECT_FALSE(m_pWorkspaces->CanStopHardware());
    EXPECT_EQ(BoxTexts(), (std::vector<std::wstring>{L"Another procedure downloading in progress",
                                                     L"A procedure download is in progress.\nPlease try after sometime."}));

    m_releaseCompile->Set();
    // The kind, the end of the thread and the downloading flag change at separate steps. Waiting
    // for all three keeps the checks that follow from reading a half-finished start.
    ASSERT_TRUE(RunEventsUntil([&] {
        return m_pWorkspaces->GetExecutionKind() == CLWorkspaces::kKindMainStart && !m_pWorkspaces->IsExecuteThreadRunning() &&
               !downloading.IsDownloading();
    }));
    EXPECT_TRUE(downloading.AreProceduresCompiled());
    EXPECT_EQ(m_comm.Count("PreStartProcedure"), 1u);
    // The type of the last run comes from the model. P was made without naming a type, and General
    // is what such a model carries.
    EXPECT_EQ(m_pWorkspaces->GetLastRunProcType(), L"General");
    // The bar went to its end and away.
    EXPECT_EQ(FormCount("SetProgressPosition"), 1u);
    EXPECT_EQ(FormCount("HideProgress"), 1u);
}

// Both halves get TRUE from ExecuteProcedure, since its result covers just the handing over to the
// thread. A download or a check that fails later is reported through the form's
// OnProcedureExecutionFail, and the kind stays 0.
TEST_F(WorkspacesExecutionTest, AFailedDownloadOrAnInvalidModelStartsNothingAndTellsTheMainForm)
{
    ConnectHardware();
    CKzoModelDiagram& failing = Procedure(L"P", false);
    int nObject = 0;
    // A result other than 0 makes the download fail. The value 7 has no meaning of its own here.
    m_comm.SetResult("CompileProcedure", 7);
    ASSERT_TRUE(m_pWorkspaces->ExecuteProcedure(&failing, CLWorkspaces::kKindMainStart, &nObject, FALSE));
    ASSERT_TRUE(RunEventsUntil([&] { return FormCount("OnProcedureExecutionFail") == 1; }));
    EXPECT_FALSE(failing.AreProceduresCompiled());
    EXPECT_TRUE(FormHas("AddOutputLines", L"Procedure: P downloading failed."));
    EXPECT_EQ(FormCount("SetModelFormInvalid"), 1u);
    // The bar has to be shown before anything else is done to it, so the first progress call is
    // checked as well as the outcome.
    EXPECT_EQ(FirstProgressCall(), "ShowProgress");
    EXPECT_EQ(m_comm.Count("CompileProcedure"), 1u);
    EXPECT_EQ(m_comm.Count("PreStartProcedure"), 0u);
    EXPECT_EQ(m_pWorkspaces->GetExecutionKind(), 0);

    // A model the checks refuse is neither downloaded nor started.
    ASSERT_TRUE(RunEventsUntil([&] { return !m_pWorkspaces->IsExecuteThreadRunning(); }));
    // A separate model for the second half: it must fail in the checks, before the layer is asked
    // to compile anything.
    CKzoModelDiagram& broken = BrokenProcedure(L"Broken");
    ASSERT_FALSE(broken.ValidateCurrentModel());
    m_comm.Clear();
    ASSERT_TRUE(m_pWorkspaces->ExecuteProcedure(&broken, CLWorkspaces::kKindMainStart, &nObject, FALSE));
    // The form's calls were not cleared, so the second failure brings the count from 1 to 2.
    ASSERT_TRUE(RunEventsUntil([&] { return FormCount("OnProcedureExecutionFail") == 2; }));
    EXPECT_EQ(m_comm.Count("CompileProcedure"), 0u);
    EXPECT_EQ(m_comm.Count("PreStartProcedure"), 0u);
    // Covers both halves: neither the failed download nor the refused model reached the started
    // handler.
    EXPECT_EQ(FormCount("OnProcedureExecutionStart"), 0u);
    EXPECT_EQ(m_pWorkspaces->GetExecutionKind(), 0);
}

TEST_F(WorkspacesExecutionTest, AScanThatNeedsMoreMemoryThanTheControllerHoldsIsRefused)
{
    ConnectHardware();
    // Compiled and of type Scan, so neither a download nor a missing compile can be the reason for
    // the refusal.
    CKzoModelDiagram& scan = Procedure(L"Scan", true, L"Scan");
    auto info = DescriptorBuilder(kItemMeasure).Build();
    // The unique_ptr keeps ownership and the diagram gets a bare pointer. It is declared after
    // info, so the item is destroyed before the descriptor it was built from.
    auto pMeasure = std::make_unique<CHungryMeasureItem>(99, info.get());
    pMeasure->Create(-1, nullptr);
    scan.AddChildItem(pMeasure.get());
    int nObject = 0;
    // Memory is checked before the thread is made, so this refusal comes back as FALSE at once,
    // unlike a model that fails its checks on the thread.
    EXPECT_FALSE(m_pWorkspaces->ExecuteProcedure(&scan, CLWorkspaces::kKindImageScan, &nObject, FALSE));
    ASSERT_EQ(m_dialogs.Calls().size(), 1u);
    EXPECT_EQ(m_dialogs.Calls()[0].text, L"Memory requirements for this experiment is high.\nPlease change some "
                                         L"parameters or remove some measure channels and try again.");
    EXPECT_EQ(m_dialogs.Calls()[0].caption, L"Lumo");
    EXPECT_EQ(m_dialogs.Calls()[0].type, MB_OK | MB_ICONEXCLAMATION);
    EXPECT_FALSE(m_pWorkspaces->IsExecuteThreadRunning());
    EXPECT_EQ(m_comm.Count("SetProcedure"), 0u);
    // Takes the item out before its unique_ptr deletes it. Otherwise the diagram would go on
    // holding a pointer to a dead item.
    scan.RemoveChildItem(pMeasure.get());
}

TEST_F(WorkspacesExecutionTest, TheStateTheFormsReadAndTheHardwareStepsAroundIt)
{
    int nPage = 0;
    m_pWorkspaces->SetExecutionState(CLWorkspaces::kKindPllPage, 0, &nPage);
    EXPECT_EQ(m_pWorkspaces->GetExecutionKind(), CLWorkspaces::kKindPllPage);
    EXPECT_EQ(m_pWorkspaces->GetExecutionObject(), &nPage);
    // Going back to kind 0 clears the object and also signals the done event, the one a waiting
    // start is held by.
    m_pWorkspaces->SetExecutionState(0, 1, nullptr);
    EXPECT_EQ(m_pWorkspaces->GetExecutionKind(), 0);
    EXPECT_EQ(m_pWorkspaces->GetExecutionObject(), nullptr);
    EXPECT_TRUE(m_pWorkspaces->IsDoneSignalledForTesting());
    EXPECT_EQ(m_pListener->KindsHeard(), (std::vector<int>{CLWorkspaces::kKindPllPage, 0}));

    // Nothing starts before the hardware is connected.
    CKzoModelDiagram& procedure = Procedure(L"P");
    EXPECT_FALSE(m_pWorkspaces->StartProcedure(&procedure, CLWorkspaces::kKindMainStart));
    EXPECT_FALSE(m_pWorkspaces->ExecuteProcedure(&procedure, CLWorkspaces::kKindMainStart, &nPage, FALSE));

    ConnectHardware();
    // The notifier is a local installed as the global instance, so it has to be taken out again
    // before it dies.
    App::CUINotify notify(m_dispatcher, nullptr);
    App::CUINotify::SetInstance(&notify);
    // Does the taking out in its destructor, which also runs when a failing ASSERT leaves the test
    // early. Being declared after notify, it is destroyed first.
    struct SUnset {
        ~SUnset() { App::CUINotify::SetInstance(nullptr); }
    } unset;
    std::vector<int> stopped;
    // The notifier takes a plain function and a user pointer, so a static member casts that
    // pointer back to the vector and appends the code.
    struct SProbe {
        static void OnMessage(void* pUser, int nMessage, va_list) { static_cast<std::vector<int>*>(pUser)->push_back(nMessage); }
    };
    ASSERT_EQ(notify.AddListener(&SProbe::OnMessage, &stopped, App::CUINotify::kProcedureStopped, false), 1);

    // The main start runs the model as its own initiator.
    ASSERT_TRUE(m_pWorkspaces->StartProcedure(&procedure, CLWorkspaces::kKindMainStart));
    ASSERT_TRUE(RunEventsUntil([&] { return m_pWorkspaces->GetExecutionKind() == CLWorkspaces::kKindMainStart; }));
    // StartProcedure takes no object, so the model itself is recorded as the one that started the
    // run.
    EXPECT_EQ(m_pWorkspaces->GetExecutionObject(), &procedure);
    EXPECT_EQ(m_pWorkspaces->GetLastRunProcType(), L"General");

    // Disconnecting while actions run tells the notifier's listeners the procedure stopped.
    EXPECT_TRUE(m_pWorkspaces->DisonnectHardware());
    EXPECT_EQ(stopped, (std::vector<int>{App::CUINotify::kProcedureStopped}));
    // Disconnecting does not finish the job: the workspace still counts as connected until
    // CompleteShutdown, which then clears the connection, the kind, the object and the last run's
    // type.
    EXPECT_TRUE(m_pWorkspaces->IsHardwareConnected());
    m_pWorkspaces->CompleteShutdown();
    EXPECT_FALSE(m_pWorkspaces->IsHardwareConnected());
    EXPECT_EQ(m_pWorkspaces->GetExecutionKind(), 0);
    EXPECT_EQ(m_pWorkspaces->GetExecutionObject(), nullptr);
    EXPECT_EQ(m_pWorkspaces->GetLastRunProcType(), L"");
    EXPECT_EQ(m_pListener->KindsHeard().back(), 0);
}

// The first connect must pass the lists on, start the hardware and redefine the variables. The
// second, made while the hardware runs, must return TRUE and do none of the starting again.
TEST_F(WorkspacesExecutionTest, ConnectingHandsTheListsToTheModelAndStartsTheHardwareOnce)
{
    CKzoModelDiagram& hardware = Diagram(L"HardwareSpace", L"Workbench");
    Add(hardware, DescriptorBuilder(kTestKindA, L"Block").OutPin(kTestPinOut2, L"Out").Build(), L"Block");
    CKzoModelDiagram& init = Procedure(L"Init");
    const std::list<CKzoItem*> none;
    // An empty shut-down list leaves the model's alone.
    const std::list<CKzoItem*> oldShutdown = init.GetChildItemList();
    // Gives the model a shut-down list beforehand. With none set, an empty list overwriting it
    // could not be told from one that was ignored.
    m_kzo.SetShutdownItemList(oldShutdown);
    ASSERT_TRUE(m_pWorkspaces->ConnectHardware(&m_kzo, hardware.GetChildItemList(), &init.GetChildItemList(), &none, FALSE));
    ASSERT_TRUE(SpinUntil([] { return IExecutionManager::GetInstance()->IsHWRunning(); }));
    // One list serves all three getters, so the comparisons also need each getter to replace what
    // the list held before.
    std::list<CKzoItem*> items;
    m_kzo.GetHWItemList(items);
    EXPECT_EQ(items, hardware.GetChildItemList());
    m_kzo.GetInitItemList(items);
    EXPECT_EQ(items, init.GetChildItemList());
    m_kzo.GetShutdownItemList(items);
    EXPECT_EQ(items, oldShutdown);
    EXPECT_EQ(IExecutionManager::GetInstance()->GetKzo(), &m_kzo);
    // Not compiled: the hardware space's variables are defined again.
    EXPECT_EQ(m_comm.Last("RedefineHSVariable").ints, (std::vector<int64_t>{1}));
    // A baseline instead of a fixed number: what matters is that the second connect adds nothing
    // to it.
    const size_t nStarts = m_comm.Count("InitDataAcquisition");

    // Running already: connected, nothing started again.
    EXPECT_TRUE(m_pWorkspaces->ConnectHardware(&m_kzo, hardware.GetChildItemList(), nullptr, nullptr, TRUE));
    EXPECT_EQ(m_comm.Count("InitDataAcquisition"), nStarts);
    EXPECT_EQ(m_comm.Count("RedefineHSVariable"), 1u);
}

TEST_F(WorkspacesExecutionTest, AProcedureGroupFormHearsTheStateInItsOwnWindow)
{
    CRecordingGroupWindow window;
    // The listener is registered with the address of this record, which in turn points at the
    // window. Both must live until RemoveListener at the end of the test.
    CLWorkspaces::SProcedureGroupListener record{std::make_shared<int>(0), &window};
    ASSERT_EQ(m_pWorkspaces->AddListener(&CLWorkspaces::ProcedureGroupCallback, &record, CLWorkspaces::kStateChanged, false), 1);
    // Called on the user-interface thread, so the message reaches the window inside this call and
    // can be checked without running events.
    m_pWorkspaces->UpdateControls();
    EXPECT_EQ(window.messages,
              (std::vector<CRecordingGroupWindow::SMessage>{{CLWorkspaces::kWorkspaceWindowMessage, 0, 0}}));
    // From a thread the user-interface thread waits for: queued with its parameter, not sent.
    std::thread([this] { m_pWorkspaces->NotifyListeners(CLWorkspaces::kStateChanged, intptr_t{7}); }).join();
    // join kept this thread from running events, so a notification that was sent and waited for
    // would have locked both threads. It was queued instead, and the window still has just the
    // first message.
    EXPECT_EQ(window.messages.size(), 1u);
    ASSERT_TRUE(RunEventsUntil([&] { return window.messages.size() == 2; }));
    EXPECT_EQ(window.messages.back().nParam, 7);
    EXPECT_EQ(m_pWorkspaces->RemoveListener(&CLWorkspaces::ProcedureGroupCallback, &record, CLWorkspaces::kStateChanged), 1);
}

// The old run is asked to stop but nobody calls StopProcedureExecution, so the event the start
// waits for is not set by a run's end. EndThreads has to release the thread itself.
TEST_F(WorkspacesExecutionTest, EndingTheThreadsReleasesAStartThatWaitsForAnEndThatNeverComes)
{
    ConnectHardware();
    CKzoModelDiagram& running = Procedure(L"Running");
    CKzoModelDiagram& waiting = Procedure(L"Waiting");
    int nObject = 0;
    StartAndWait(running, CLWorkspaces::kKindSweepPage, &nObject);
    ASSERT_TRUE(m_pWorkspaces->ExecuteProcedure(&waiting, CLWorkspaces::kKindMainStart, &nObject, FALSE));
    ASSERT_TRUE(SpinUntil([&] { return m_comm.Count("StopProcedure") == 1; }));

    const auto start = std::chrono::steady_clock::now();
    m_pWorkspaces->EndThreads();
    // The limit is wide for a release that comes at once, and still tells it from a wait that runs
    // out slowly.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_FALSE(m_pWorkspaces->IsExecuteThreadRunning());
    // The one start is Running's. The released thread ended without going on to start Waiting.
    EXPECT_EQ(m_comm.Count("PreStartProcedure"), 1u);
    // No thread starts any more.
    EXPECT_FALSE(m_pWorkspaces->ExecuteProcedure(&waiting, CLWorkspaces::kKindMainStart, &nObject, FALSE));
    // A start after the threads were ended is refused with FALSE alone and shows no box.
    EXPECT_TRUE(m_dialogs.Calls().empty());
}

TEST_F(WorkspacesExecutionTest, EndingTheThreadsReleasesAStartWhoseStartedHandlerWaitsForThisThread)
{
    ConnectHardware();
    CKzoModelDiagram& procedure = Procedure(L"P");
    int nObject = 0;
    ASSERT_TRUE(m_pWorkspaces->ExecuteProcedure(&procedure, CLWorkspaces::kKindMainStart, &nObject, FALSE));
    // The thread now waits in the hand-off while this thread runs no events.
    ASSERT_TRUE(SpinUntil([&] { return m_dispatcher.WaitingSends() == 1; }));

    // No events are run from here on, so the handler the thread is waiting for cannot be what
    // frees it. EndThreads must break off the hand-off, and so the handler count stays 0.
    const auto start = std::chrono::steady_clock::now();
    m_pWorkspaces->EndThreads();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_FALSE(m_pWorkspaces->IsExecuteThreadRunning());
    EXPECT_EQ(FormCount("OnProcedureExecutionStart"), 0u);
    EXPECT_FALSE(m_pWorkspaces->ExecuteProcedure(&procedure, CLWorkspaces::kKindMainStart, &nObject, FALSE));
    // What the thread left queued (the request with it) goes with the dispatcher's shutdown.
}

// --- Compiling every procedure ---

class CompileProceduresTest : public WorkspacesExecutionTest {
protected:
    // The layer answers the compiles in turn with the results.
    void AnswerCompiles(std::vector<int> results)
    {
        m_results = std::move(results);
        m_comm.SetCompileHook([this] {
            // Takes the current index and moves on. With results {3} the first compile is answered
            // 3, and the second, beyond the list, gets 0. The index carries over between runs, so
            // a test that compiles again must set it back to 0.
            const size_t n = m_nCompiles++;
            m_comm.SetResult("CompileProcedure", n < m_results.size() ? m_results[n] : 0);
        });
    }
    // Runs the compile over the models and waits for its end (the handler, or the bar hidden).
    void Compile(std::vector<CKzoModelDiagram*> models, bool bToTheEnd = true)
    {
        m_pWorkspaces->CompileProcedures(std::move(models));
        // The count must be exactly 1. A test that compiles twice has to clear the form's calls in
        // between, or the count left from the first run would satisfy this wait at once.
        ASSERT_TRUE(RunEventsUntil([&] {
            return bToTheEnd ? FormCount("OnCompileProceduresComplete") == 1 : FormCount("HideProgress") == 1;
        }));
    }
    Strings DownloadCalls() const
    {
        // Keeps the four calls that make up a download, in their order, so other traffic of the
        // layer does not disturb the comparison.
        Strings out;
        for (const std::string& name : m_comm.Names()) {
            if (name == "ResetForthAllocationTable" || name == "CompileProcedure" || name == "StartGlobalState" ||
                name == "SetProcedure")
                out.push_back(name);
        }
        return out;
    }
    std::vector<int> m_results;
    size_t m_nCompiles = 0;   // the compile thread's
};

TEST_F(CompileProceduresTest, OnlyProceduresMarkedForIt_AndTheGlobalOne_AreDownloadedAfterOneTableReset)
{
    // The four models cover the choice: already compiled, uncompiled but not marked, uncompiled
    // and marked, and global without the mark. The last two are downloaded.
    CKzoModelDiagram& compiled = Procedure(L"Compiled", true);
    CKzoModelDiagram& unmarked = Procedure(L"Unmarked", false);
    unmarked.SetCompileOnInitialize(false);
    CKzoModelDiagram& marked = Procedure(L"Marked", false);
    CKzoModelDiagram& global = Procedure(L"Global", false, SProcedureInfo::GLOBAL_PROCEDURE_TYPE);
    global.SetCompileOnInitialize(false);
    AnswerCompiles({0, 0});
    m_comm.Clear();
    Compile({&compiled, &unmarked, &marked, &global});

    // One table reset comes first, then a SetProcedure and CompileProcedure pair each for Marked
    // and Global. The third SetProcedure belongs to no compile and comes directly before
    // StartGlobalState.
    EXPECT_EQ(DownloadCalls(), (Strings{"ResetForthAllocationTable", "SetProcedure", "CompileProcedure", "SetProcedure",
                                        "CompileProcedure", "SetProcedure", "StartGlobalState"}));
    EXPECT_EQ(m_comm.Last("StartGlobalState").ints, (std::vector<int64_t>{0}));
    EXPECT_TRUE(marked.AreProceduresCompiled());
    EXPECT_TRUE(global.AreProceduresCompiled());
    EXPECT_FALSE(unmarked.AreProceduresCompiled());
    // The bar advances once per model handed in, including the two that are skipped, so it still
    // reaches its end.
    EXPECT_EQ(FormCount("AdvanceProgress"), 4u);
    EXPECT_EQ(FirstProgressCall(), "ShowProgress");
    EXPECT_TRUE(FormHas("ShowProgress", L"Downloading Marked"));
    EXPECT_TRUE(FormHas("ShowProgress", L"Initialization complete"));
    EXPECT_TRUE(m_form.AllOnUiThread());
    EXPECT_FALSE(marked.IsDownloading());
}

TEST_F(CompileProceduresTest, TheGlobalStateStartsByWhatTheGlobalProcedureBecame)
{
    struct SCase {
        const char* pszName;
        bool bGlobal;
        int nGlobalResult;
        std::vector<int64_t> globalStarts;   // the flags StartGlobalState got
        bool bNoValidLine;
    };
    // Without a global procedure the global state is started with flag 1, with a compiled one with
    // flag 0, and after a failed one not at all.
    const SCase cases[] = {
        {"no global procedure", false, 0, {1}, false},
        {"a global procedure that compiles", true, 0, {0}, false},
        {"a global procedure that fails", true, 5, {}, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        std::vector<CKzoModelDiagram*> models = {&Procedure(L"Marked", false)};
        if (c.bGlobal)
            models.push_back(&Procedure(L"Global", false, SProcedureInfo::GLOBAL_PROCEDURE_TYPE));
        // Sets the answers back to the start of the list. In the failing case Marked then gets 0
        // and Global gets 5.
        m_nCompiles = 0;
        AnswerCompiles({0, c.nGlobalResult});
        m_comm.Clear();
        Compile(models);
        // All the flags are collected, so an empty vector proves the call was not made, which
        // looking at the last call alone could not show.
        std::vector<int64_t> starts;
        for (const SFakeCall& call : m_comm.Calls()) {
            if (call.strName == "StartGlobalState")
                starts.push_back(call.ints.at(0));
        }
        EXPECT_EQ(starts, c.globalStarts);
        EXPECT_EQ(FormHas("AddOutputLines", L"No Valid Global Procedure, Please check the Global Procedure"), c.bNoValidLine);
        EXPECT_EQ(FormHas("AddOutputLines", L"Procedure: Global downloading failed."), c.nGlobalResult != 0);
        // A failing global procedure does not keep the run from completing; the handler is still
        // called once.
        EXPECT_EQ(FormCount("OnCompileProceduresComplete"), 1u);
        // Compile waits for a count of exactly 1, so the next case needs the form's record empty.
        m_form.ClearCalls();
    }
}

TEST_F(CompileProceduresTest, ResultFortyEndsTheCompileAtOnceAndAFailingPostInitializeIsShown)
{
    CKzoModelDiagram& postInitialize = Procedure(L"Post", false, L"Post-Initialize");
    CKzoModelDiagram& broken = BrokenProcedure(L"Broken");
    broken.SetProcedureType(L"Post-Initialize");
    CKzoModelDiagram& last = Procedure(L"Last", false);
    // Post gets 3 and fails. Broken is refused by the checks and uses up no answer, so Last is the
    // second compile and gets 0.
    AnswerCompiles({3});
    Compile({&postInitialize, &broken, &last});
    // Both the failed download and the model the checks refused are shown.
    EXPECT_EQ(BoxTexts(), (std::vector<std::wstring>(2, L"Post-initialize procedure downloading failed.")));
    EXPECT_EQ(m_dialogs.Calls()[0].type, MB_OK | MB_ICONEXCLAMATION);
    // The two compiles are Post and Last: a failed post-initialize procedure does not stop the
    // ones after it.
    EXPECT_EQ(m_comm.Count("CompileProcedure"), 2u);
    EXPECT_EQ(m_comm.Count("ResetForthAllocationTable"), 1u);

    // Result 40: no further download, no completion.
    CKzoModelDiagram& first = Procedure(L"First", false);
    CKzoModelDiagram& second = Procedure(L"Second", false);
    m_nCompiles = 0;
    AnswerCompiles({CLWorkspaces::kCompileResultEndLoop});
    m_comm.Clear();
    m_form.ClearCalls();
    // Waits for the bar to be hidden, because this run ends without the completion handler the
    // usual wait looks for.
    Compile({&first, &second}, false);
    EXPECT_EQ(m_comm.Count("CompileProcedure"), 1u);
    EXPECT_EQ(m_comm.Count("StartGlobalState"), 0u);
    EXPECT_FALSE(FormHas("ShowProgress", L"Initialization complete"));
    EXPECT_EQ(FormCount("OnCompileProceduresComplete"), 0u);
    EXPECT_FALSE(second.AreProceduresCompiled());
}

// A run that ends on the controller makes the workspaces idle through the main form's message,
// whatever the form itself does with it, so that the next start does not wait for it forever.
// The end of a run goes to the form once and stops nothing on its way: the form's final stop is
// the only one, so a start that waited for this end is not stopped by a second.
TEST_F(WorkspacesExecutionTest, TheProcedureEndedMessageGoesToTheFormOnceAndStopsNothingItself)
{
    ConnectHardware();
    CKzoModelDiagram& procedure = Procedure(L"P");
    int nPage = 0;
    // A real run has to be under way, so that a stop made on the message's path would show as a
    // change of kind or object below.
    StartAndWait(procedure, CLWorkspaces::kKindImageScan, &nPage);
    ASSERT_EQ(m_pWorkspaces->GetExecutionObject(), &nPage);

    App::SAppMessage message;
    message.nMessage = App::WM_APP_NOTIFY;
    message.nCode = KZO_NOTIFY_SEQUENCE_COMPLETE;
    // Handed over on this thread, so the form's handler has run by the time the call returns and
    // no events are needed.
    m_form.MainFormMessages().OnMessage(std::move(message));
    EXPECT_EQ(FormCount("OnProcedureEnded"), 1u);
    // The message alone leaves the state as the start set it, kind and object both.
    EXPECT_EQ(m_pWorkspaces->GetExecutionKind(), CLWorkspaces::kKindImageScan);
    EXPECT_EQ(m_pWorkspaces->GetExecutionObject(), &nPage);
}

}  // namespace workspaces_execution_test
