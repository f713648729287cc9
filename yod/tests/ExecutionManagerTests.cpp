/*
 * Checks the execution manager against recording fakes of the communication layer and the history
 * manager: which calls it makes, in what order, with which arguments, and what it makes of their
 * results. A test writes its configuration, obtains the manager through Manager(), which creates
 * it on first use, and reads the calls back from m_bench; clearing the record separates one phase
 * from the next. The tests towards the end use several threads, for the model pointer and for
 * completions that pass through the acquisition control to a dispatcher pair.
 */
#include "yod/ExecutionManager.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kzo/items/ActionPrimitive.h"
#include "kzo/model/ConfigVector.h"
#include "kzo/model/ModelRecords.h"
#include "kzo/tests/ModelTestItems.h"
#include "yod/AcqControl.h"
#include "yod/DispatcherPair.h"
#include "yod/LumoNotificationDispatcher.h"
#include "yod/tests/ExecutionTestItems.h"
#include "yod/tests/YodTestBench.h"

namespace {

using Strings = std::vector<std::string>;

// Gives a test a configuration and the fakes but no manager yet, so that a test can still replace
// the configuration before its first call of Manager().
class ExecutionManager : public CConfFolder {
protected:
    void SetUp() override
    {
        CConfFolder::SetUp();
        // Each port has a number of its own, so two ports exchanged on the way to the layer show
        // up in the expected list.
        WriteConf("<IP ProbeID=\"0\" DataPort=\"13511\" NotificationPort=\"13513\" TFTPServerPort=\"13100\" "
                  "MemScopeDataPort=\"13514\" ConsolePort=\"13011\" ExternalLinkAddress=\"0.0.0.0\">127.0.0.9</IP>"
                  "<SamplingFrequency MaxValue=\"100000\" Enabled=\"TRUE\" DivideByChannelCount=\"TRUE\"/>");
    }
    void TearDown() override
    {
        // The manager ends before the configuration folder is taken down beneath it.
        IExecutionManager::Destroy();
        CConfFolder::TearDown();
    }
    // Made after the test wrote its configuration, which the manager takes when it is made.
    IExecutionManager& Manager() { return *IExecutionManager::GetInstance(); }

    template <class T>
    T* Action(EKzoItemType eType, const wchar_t* pszName)
    {
        // The item belongs to m_model. Its name is what identifies it in the entries of m_log.
        T* pItem = m_model.Make<T>(ActionDescriptor(eType));
        pItem->SetName(pszName);
        return pItem;
    }

    SYodBench m_bench;
    CTestModel m_model;
    CItemCallLog m_log;
};

TEST_F(ExecutionManager, InitializeHandsTheLayerItsControlNotifierPortsAndAddressInOrder)
{
    IExecutionManager& manager = Manager();
    manager.Initialize();

    // The complete list is compared, so an additional call fails the test just as a missing or
    // misplaced one does.
    EXPECT_EQ(m_bench.comm.Names(), (Strings{"SetILControl", "RegisterNotify", "SetHWPortSettings",
                                             "SetExternalLinkAddress", "SetSharcIP"}));
    // Checked before the next comparison, which would also hold if both sides were null.
    ASSERT_NE(AcqControlForTesting(manager), nullptr);
    EXPECT_EQ(m_bench.comm.Last("SetILControl").records, (std::vector<const void*>{AcqControlForTesting(manager)}));
    EXPECT_EQ(m_bench.comm.Last("RegisterNotify").records,
              (std::vector<const void*>{KzoInterface::GetNotify()}));
    const SFakeCall ports = m_bench.comm.Last("SetHWPortSettings");
    // The first six values follow the attributes of the IP element in the configuration; 67 is not
    // among those the fixture writes.
    EXPECT_EQ(ports.ints, (std::vector<int64_t>{0, 13511, 13513, 13100, 13514, 13011, 67}));
    EXPECT_EQ(m_bench.comm.Last("SetExternalLinkAddress").bytes, "0.0.0.0");
    const SFakeCall address = m_bench.comm.Last("SetSharcIP");
    EXPECT_EQ(address.bytes, "127.0.0.9");
    EXPECT_EQ(address.ints, (std::vector<int64_t>{0}));

    EXPECT_EQ(KzoInterface::GetYodInterface(), &manager);
    EXPECT_EQ(KzoInterface::GetHixInterface(), static_cast<IHixInterface*>(&m_bench.comm));
    EXPECT_EQ(KzoInterface::GetHMInterface(), static_cast<IHistoryManager*>(&m_bench.history));
}

TEST_F(ExecutionManager, DestroyDetachesEndsTheServicesAndWithdrawsItself)
{
    Manager().Initialize();
    // Forgets the calls made by Initialize, so that the lists below hold those of Destroy alone.
    m_bench.comm.Clear();
    m_bench.history.Clear();

    IExecutionManager::Destroy();
    // The controller is closed while control and notifier are still attached. Both are then
    // replaced by null, so the layer keeps no pointer to the control that goes away with the
    // manager.
    EXPECT_EQ(m_bench.comm.Names(), (Strings{"CloseController", "SetILControl", "RegisterNotify"}));
    EXPECT_EQ(m_bench.comm.Last("SetILControl").records, (std::vector<const void*>{nullptr}));
    EXPECT_EQ(m_bench.comm.Last("RegisterNotify").records, (std::vector<const void*>{nullptr}));
    EXPECT_EQ(m_bench.history.Names(), (Strings{"Destroy"}));
    EXPECT_EQ(KzoInterface::GetYodInterface(), nullptr);
    // The layer outlives Yod.
    EXPECT_EQ(KzoInterface::GetHixInterface(), static_cast<IHixInterface*>(&m_bench.comm));
    // Looks without creating. GetInstance could not answer this question, as it makes a new
    // manager, which the next lines rely on.
    EXPECT_EQ(ExistingExecutionManagerForTesting(), nullptr);

    IExecutionManager* pNew = IExecutionManager::GetInstance();
    ASSERT_NE(pNew, nullptr);
    EXPECT_EQ(AcqControlForTesting(*pNew), nullptr);   // a new object, not yet initialised
}

TEST_F(ExecutionManager, CompileNumbersTheActionItemsAndPassesTheResultThrough)
{
    auto* pPlain1 = m_model.Make(kItemADC1);
    auto* pStart = Action<CActionPrimitive>(kItemStart, L"Start");
    auto* pCond = Action<CActionCondition>(kItemCondition, L"Cond1");
    auto* pPlain2 = m_model.Make(kItemADC2);
    auto* pMessage = Action<CMessageItem>(kItemMessage, L"Message");
    SProcedureInfo procedure;
    // Start, condition and message stand at positions 1, 2 and 4, between items that are not
    // actions. They still get consecutive numbers, because the others are not counted.
    procedure.m_lstItems = {pPlain1, pStart, pCond, pPlain2, pMessage};

    std::vector<int> statesInside;
    // The hook runs inside the layer's compile call and so records the state the manager shows
    // during compilation, which cannot be seen after the call has returned.
    m_bench.comm.SetCompileHook([&] { statesInside.push_back(Manager().GetProcedureExecutionState()); });
    m_bench.comm.SetResult("CompileProcedure", 15);

    EXPECT_EQ(Manager().CompileProcedure(procedure), 15);
    EXPECT_EQ((std::vector<int>{pStart->GetNotifyID(), pCond->GetNotifyID(), pMessage->GetNotifyID()}),
              (std::vector<int>{5000, 5001, 5002}));
    EXPECT_EQ(m_bench.comm.Last("CompileProcedure").items, (std::vector<CKzoItem*>{pStart}));
    // The state becomes compiled although the layer answered 15; the result is left to the caller
    // to judge.
    EXPECT_EQ(Manager().GetProcedureExecutionState(), IExecutionManager::kStateCompiled);

    // The procedure type chooses the base: 9000 for a global procedure, 5000 for the others used
    // here. The two ranges let a later notification be told apart by its number alone.
    procedure.m_strProcType = SProcedureInfo::GLOBAL_PROCEDURE_TYPE;
    m_bench.comm.SetResult("CompileProcedure", 0);
    EXPECT_EQ(Manager().CompileProcedure(procedure), 0);
    EXPECT_EQ((std::vector<int>{pStart->GetNotifyID(), pCond->GetNotifyID(), pMessage->GetNotifyID()}),
              (std::vector<int>{9000, 9001, 9002}));

    // Compiling again starts from the base again.
    procedure.m_strProcType = L"Scan";
    Manager().CompileProcedure(procedure);
    EXPECT_EQ(pStart->GetNotifyID(), 5000);
    EXPECT_EQ(pMessage->GetNotifyID(), 5002);
    // One entry for each of the three compilations so far. The hook stays set, but the one below
    // comes after this check.
    EXPECT_EQ(statesInside, (std::vector<int>{3, 3, 3}));

    // Without a start item the layer gets null.
    procedure.m_lstItems = {pPlain1, pCond};
    Manager().CompileProcedure(procedure);
    EXPECT_EQ(m_bench.comm.Last("CompileProcedure").items, (std::vector<CKzoItem*>{nullptr}));
    // The condition is now the first action in the list and takes the base number itself, where it
    // had 5001 before.
    EXPECT_EQ(pCond->GetNotifyID(), 5000);
}

TEST_F(ExecutionManager, GlobalProcedureItemsContinueOnTheController)
{
    auto* pMessage = Action<CMessageItem>(kItemMessage, L"Message");
    const struct {
        int nNotifyID;
        size_t nLayerCalls;
    } cases[] = {{9000, 1}, {9999, 1}, {8999, 0}, {10000, 0}};
    // Both ends of the global range and their outer neighbours: 9000 and 9999 reach the layer,
    // 8999 and 10000 do not.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nNotifyID);
        m_bench.comm.Clear();
        pMessage->SetNotifyID(c.nNotifyID);
        Manager().ContinueMessageItem(pMessage, 7);
        ASSERT_EQ(m_bench.comm.Count("ContinueMessageItem"), c.nLayerCalls);
        // Last is asked only where a call was recorded.
        if (c.nLayerCalls != 0) {
            EXPECT_EQ(m_bench.comm.Last("ContinueMessageItem").ints, (std::vector<int64_t>{7}));
        }
    }
}

TEST_F(ExecutionManager, SamplingFrequencyIsTheMaximumDividedByTheChannels)
{
    // With four channels 100000 / 4 = 25000 is written. With none the maximum is written
    // undivided, so a run without channels does not divide by zero.
    RunContextForTesting(Manager()).WriteHWFrequency(4);
    RunContextForTesting(Manager()).WriteHWFrequency(0);
    EXPECT_EQ(m_bench.comm.Names(),
              (Strings{"WriteHWFrequency", "UpdateHWFrequency", "WriteHWFrequency", "UpdateHWFrequency"}));
    const std::vector<SFakeCall> calls = m_bench.comm.Calls();
    // The record alternates between write and update, so the two frequencies are in calls 0 and 2.
    EXPECT_EQ(calls[0].doubles, (std::vector<double>{25000.0}));
    EXPECT_EQ(calls[2].doubles, (std::vector<double>{100000.0}));

    // The next Manager() makes a new object, which starts out with the configuration written
    // below.
    IExecutionManager::Destroy();
    WriteConf("<SamplingFrequency MaxValue=\"100000\" Enabled=\"FALSE\" DivideByChannelCount=\"TRUE\"/>");
    m_bench.comm.Clear();
    RunContextForTesting(Manager()).WriteHWFrequency(4);
    // With the setting disabled no frequency is written, but the update is still sent.
    EXPECT_EQ(m_bench.comm.Names(), (Strings{"UpdateHWFrequency"}));
}

TEST_F(ExecutionManager, AConfigurationReadAnewWhileTheManagerLivesIsTheOneItAsks)
{
    RunContextForTesting(Manager()).WriteHWFrequency(4);
    EXPECT_EQ(m_bench.comm.Names(), (Strings{"WriteHWFrequency", "UpdateHWFrequency"}));
    // The configuration goes and is read anew; the manager stays.
    WriteConf("<SamplingFrequency MaxValue=\"100000\" Enabled=\"FALSE\" DivideByChannelCount=\"TRUE\"/>");
    m_bench.comm.Clear();
    // No Destroy in between, unlike the test above: the same manager has to notice the change, so
    // it may not keep the settings it read for the first call.
    RunContextForTesting(Manager()).WriteHWFrequency(4);
    EXPECT_EQ(m_bench.comm.Names(), (Strings{"UpdateHWFrequency"}));
}

TEST_F(ExecutionManager, ConfigureHardwareNeedsARunningHardwareOrForce)
{
    auto* pBlock = m_model.Make(kItemDAC1);
    // Neither running hardware nor force: the request is refused before it reaches the layer.
    EXPECT_FALSE(Manager().ConfigureHardware(pBlock, false));
    EXPECT_EQ(m_bench.comm.Count("ConfigureHardware"), 0u);

    EXPECT_TRUE(Manager().ConfigureHardware(pBlock, true));
    // A result of 3 from the layer turns into false for the caller.
    m_bench.comm.SetResult("ConfigureHardware", 3);
    EXPECT_FALSE(Manager().ConfigureHardware(pBlock, true));
    // Two calls, both from the forced requests; the failed one counts, the refused one does not.
    ASSERT_EQ(m_bench.comm.Count("ConfigureHardware"), 2u);
    EXPECT_EQ(m_bench.comm.Last("ConfigureHardware").items, (std::vector<CKzoItem*>{pBlock}));
    EXPECT_EQ(m_bench.comm.Last("ConfigureHardware").ints, (std::vector<int64_t>{0}));
}

TEST_F(ExecutionManager, WithoutARunTheOperationsAnswerNothing)
{
    CConfigVector model;
    Manager().SetKzo(&model);
    // The empty model has no hardware items, so no execution is created. All the answers below are
    // therefore those the manager gives without one.
    EXPECT_FALSE(Manager().StartHWItems());
    EXPECT_EQ(ExecutionForTesting(Manager()), nullptr);
    EXPECT_FALSE(Manager().Start());
    EXPECT_FALSE(Manager().StopHWItems(true));
    EXPECT_FALSE(Manager().StopActionItems(true));
    EXPECT_FALSE(Manager().IsBlockedProcedure());
    EXPECT_EQ(Manager().GetRTItem(kItemDAC1), nullptr);
    // The value reported without a run; it is not derived from the maximum of 100000 in the
    // configuration.
    EXPECT_DOUBLE_EQ(Manager().GetHWFrequency(), 20000.0);
    // Filled beforehand to show that the list is left as it is, not emptied.
    std::list<CKzoConnectionPoint> channels(2);
    Manager().GetActivatedChannels(channels);
    EXPECT_EQ(channels.size(), 2u);
    std::list<CKzoItem*> actions{m_model.Make(kItemStart)};
    EXPECT_FALSE(Manager().StartActionItems(actions));
    // The refused start leaves the state idle and does not get as far as preparing the procedure
    // on the layer.
    EXPECT_EQ(Manager().GetProcedureExecutionState(), IExecutionManager::kStateIdle);
    EXPECT_EQ(m_bench.comm.Count("PreStartProcedure"), 0u);
}

// The application sets the model on its thread while its execute thread starts the hardware and
// an item on one of Yod's threads asks the hub for the model: a race unless the pointer is atomic
// (ThreadSanitizer reports it).
TEST_F(ExecutionManager, TheModelIsSetWhileAStartAndAnItemReadIt)
{
    Manager().Initialize();
    CConfigVector first;
    CConfigVector second;
    constexpr int kRounds = 2000;
    std::atomic<int> nForeign{0};
    {
        // The three threads are declared in an inner block and join at its end, so the counter is
        // read after all of them have finished.
        std::jthread application([&] {
            for (int i = 0; i < kRounds; ++i)
                Manager().SetKzo(i % 2 == 0 ? &first : &second);
        });
        std::jthread execute([&] {
            for (int i = 0; i < kRounds; ++i)
                Manager().StartHWItems();   // neither model has hardware items: nothing starts
        });
        std::jthread item([&] {
            for (int i = 0; i < kRounds; ++i) {
                CConfigVector* pModel = KzoInterface::GetYodInterface()->GetKzo();
                // Null is allowed, since this thread may ask before the first SetKzo. Any other
                // pointer must be one of the two models.
                if (pModel != nullptr && pModel != &first && pModel != &second)
                    ++nForeign;
            }
        });
    }
    EXPECT_EQ(nForeign.load(), 0);
    EXPECT_EQ(ExecutionForTesting(Manager()), nullptr);
    // Both models are locals that end with this test, while the manager lives on until TearDown,
    // so it must not keep a pointer to either.
    Manager().SetKzo(nullptr);
}

// A pair started in the manager's acquisition control; stopped and cleared again at the end.
class CRunningPair {
public:
    explicit CRunningPair(CAcqControl& control, bool bStart = true) : m_control(control)
    {
        // The pair is in place before the control starts. With bStart false the control is left
        // unstarted, and posted packets wait until it is stopped.
        m_control.SetDispatcherPair(&m_pair);
        if (bStart)
            m_control.Start();
    }
    ~CRunningPair()
    {
        // Stopped first, then detached: the pair is destroyed right after this body, and the
        // control must not use it any more. A test may already have stopped the control, so Stop
        // has to bear a second call.
        m_control.Stop();
        m_control.SetDispatcherPair(nullptr);
    }
    CDispatcherPair& Pair() { return m_pair; }

private:
    CAcqControl& m_control;
    CDispatcherPair m_pair;
};

TEST_F(ExecutionManager, VirtualHardwareCompletionCompletesItsItem)
{
    Manager().Initialize();
    auto* pCond = Action<CRecordingAction<CActionCondition>>(kItemWatch, L"Cond1");
    pCond->Attach(&m_log);
    pCond->SetNotifyID(5003);
    CRunningPair run(*AcqControlForTesting(Manager()));
    // The pair has to know the item before the completion is posted, since it is the pair that
    // delivers it.
    run.Pair().AddToNotifyReceiver(pCond);

    Manager().NotifyVirtualHWCompletion(pCond);
    // Delivery does not have to be finished when the call above returns, so the test waits for
    // both entries. Their order matters: the item is deactivated before it is told of the
    // completion.
    ASSERT_TRUE(m_log.WaitFor(2));
    EXPECT_EQ(m_log.Entries(),
              (std::vector<std::wstring>{L"Cond1 DeActivateAction", L"Cond1 OnExecutionComplete 478"}));
}

// The step of one round: the flushed item is being completed, then the other thread has posted.
struct SRound {
    std::mutex mutex;
    std::condition_variable cv;
    bool bCompleting = false;
    bool bPosted = false;

    // The pointer to member names the flag, so one pair of functions serves both steps. The flag
    // changes under the mutex, so a waiter cannot miss it between its test and its sleep.
    void Set(bool SRound::*pFlag)
    {
        {
            std::lock_guard lock(mutex);
            this->*pFlag = true;
        }
        cv.notify_all();
    }
    bool Wait(bool SRound::*pFlag)
    {
        std::unique_lock lock(mutex);
        // Gives up after 10 seconds and returns false if the other side never gets to its step. A
        // flag already set returns at once, so the order of arrival does not matter.
        return cv.wait_for(lock, std::chrono::seconds(10), [&] { return this->*pFlag; });
    }
};

TEST_F(ExecutionManager, AFlushedItemThatPostsWhileAnotherThreadPostsDoesNotHang)
{
    Manager().Initialize();
    CAcqControl& control = *AcqControlForTesting(Manager());
    auto* pNext = Action<CRecordingAction<CActionCondition>>(kItemWatch, L"Next");
    pNext->Attach(&m_log);
    pNext->SetNotifyID(5001);
    auto* pFirst = Action<CRecordingAction<CActionCondition>>(kItemWatch, L"First");
    pFirst->SetNotifyID(5000);

    // Repeated because the outcome depends on how the threads happen to interleave.
    for (int nRound = 0; nRound < 100; ++nRound) {
        SCOPED_TRACE(nRound);
        SRound round;
        // While the flush completes the first item, a receive thread posts; then the item posts.
        pFirst->Attach(&m_log, [&](auto&) {
            // Attached anew each round, as the callback refers to that round's SRound. It holds
            // the completion of First open until the other thread has posted, and only then posts
            // for Next, so both posts fall inside the flush.
            round.Set(&SRound::bCompleting);
            EXPECT_TRUE(round.Wait(&SRound::bPosted));
            Manager().NotifyVirtualHWCompletion(pNext);
        });
        // The log keeps growing over the rounds, so each round is measured from its own starting
        // length.
        const size_t nBefore = m_log.Entries().size();
        {
            // Not started: everything waits for the stop's flush.
            CRunningPair run(control, false);
            // The pair is new in each round and knows no items yet.
            run.Pair().AddToNotifyReceiver(pFirst);
            run.Pair().AddToNotifyReceiver(pNext);
            auto pPacket = std::make_unique<tagSLumoAcqDataEx>();
            // 5000 is the number given to First above, so this packet is the one that completes
            // it. The 7000 posted below belongs to neither item and only provides the competing
            // post.
            pPacket->m_sMarker.m_nKind = 5000;
            control.PostNotification(std::move(pPacket));
            // Started before Stop, because the flush inside Stop is what sets the flag it waits
            // for. Declared after run, it is joined before the pair is detached, so it cannot post
            // to a pair that has gone.
            std::jthread poster([&] {
                if (!round.Wait(&SRound::bCompleting))
                    return;
                auto pOther = std::make_unique<tagSLumoAcqDataEx>();
                pOther->m_sMarker.m_nKind = 7000;
                control.PostNotification(std::move(pOther));
                round.Set(&SRound::bPosted);
            });
            control.Stop();
        }
        // First and Next each deactivated and completed once.
        ASSERT_EQ(m_log.Entries().size(), nBefore + 4);
    }
}

}  // namespace
