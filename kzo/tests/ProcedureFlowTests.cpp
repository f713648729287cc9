/*
 * Checks how control moves between the items of a procedure, from pin to pin and into and out of
 * states, loops and composites, and how open paths are counted on the way. A typical test builds a
 * small graph in the fixture's model, wires it with FlowConnect and starts it through Execute,
 * BeginExecute or PropagateControl. It then compares the calls recorded by the fake execution
 * manager with the runs recorded by the CFlowStep items. Two counts run side by side: the
 * sequences open in m_yod and the pending paths of a container. Where a container is executed
 * normally, RuntimeInit comes after its children are added.
 */
#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <vector>

#include "kzo/items/ActionCondition.h"
#include "kzo/items/ActionPrimitive.h"
#include "kzo/items/LoopItem.h"
#include "kzo/items/StateItem.h"
#include "kzo/items/Start.h"
#include "kzo/items/Stop.h"
#include "kzo/model/CompositeItem.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoCompItemInfo.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/ModelTestItems.h"
#include "kzo/tests/ProcedureTestItems.h"
#include "kzo/tests/support/FakeHix.h"
#include "kzo/tests/support/FakeYod.h"
#include "platform/DebugOutput.h"

namespace {

constexpr EKzoItemType kFlowStepType = kItemExitLoop;
// The loop, composite and condition descriptors below reuse this input type, so one constant finds
// the input of each of them.
constexpr EKzoPinType kFlowIn = kPinExitLoopInput;
constexpr EKzoPinType kFlowOut = 16;

// A procedure step that records its runs and the open paths it saw; it finishes at once (passing
// control on through its output) unless told to wait.
class CFlowStep : public CActionPrimitive {
public:
    using CActionPrimitive::CActionPrimitive;
    // The run is recorded before the hook is called, so a hook already sees it in Runs(). The
    // counts are read after the hook and before Finish, so they show what was open when the step
    // was entered.
    void Execute(CKzoPin* pPin, int, void*) override
    {
        m_pins.push_back(pPin);
        if (m_onExecute)
            m_onExecute();
        if (m_pYod != nullptr)
            m_openSeen.push_back(m_pYod->m_nOpen);
        // A step outside any container adds nothing here, so m_pendingSeen can be shorter than
        // m_pins.
        if (auto* pContainer = GetActionContainer())
            m_pendingSeen.push_back(pContainer->GetPendingPaths());
        // A step that does not wait runs its followers from inside its own Execute, so a whole
        // chain or loop can finish within one call.
        if (!m_bWaits)
            Finish();
    }
    bool ScriptGeneratable() override { return m_bScriptable; }
    // Control is handed on first and completion is reported second. With a wired output the path
    // continues in the target; with an unwired one the propagation finds no target and the
    // completion closes the path.
    void Finish()
    {
        PropagateControl(GetOutputPinFromType(kFlowOut), 0, nullptr);
        CActionPrimitive::OnExecutionComplete(0);
    }
    size_t Runs() const { return m_pins.size(); }

    // Waiting is the default so that a test can look at the counts midway and then call Finish
    // itself.
    bool m_bWaits = true;
    // Left false, this makes a state that directly holds the step run on the PC.
    bool m_bScriptable = false;
    std::function<void()> m_onExecute;   // runs at the start of each execution
    // Not owned; while it is null, m_openSeen stays empty.
    CPathCountingYod* m_pYod = nullptr;
    std::vector<CKzoPin*> m_pins;
    std::vector<int> m_openSeen;
    std::vector<int> m_pendingSeen;
};

CClassRefPtr<CKzoItemInfo> FlowStepDescriptor()
{
    return DescriptorBuilder(kFlowStepType).InPin(kFlowIn).OutPin(kFlowOut).Build();
}

CClassRefPtr<CKzoItemInfo> FlowStateDescriptor()
{
    return DescriptorBuilder(kItemState, L"State")
        .InPin(kPinStateInitializeIn, L"Init")
        .InPin(kPinStateResumeIn, L"Resume")
        .OutPin(kPinStateOutput, L"Output")
        .Build();
}

// The number of runs travels as the Count parameter, so it is fixed when the loop is built:
// FlowLoopDescriptor(3) gives a loop whose body runs three times.
CClassRefPtr<CKzoItemInfo> FlowLoopDescriptor(int32_t nCount)
{
    return DescriptorBuilder(kItemLoop, L"Loop")
        .Param(100, L"Count", KYV_I4, 1, nCount)
        .InPin(kFlowIn)
        .OutPin(kPinLoopOutput)
        .Build();
}

void FlowConnect(CKzoItem* pFrom, EKzoPinType eOut, CKzoItem* pTo, EKzoPinType eIn)
{
    ProcedureConnect(pFrom, eOut, pTo, eIn);
}

class ProcedureFlow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The singleton outlives a single test, so whatever is left of it is dropped before the
        // fakes of this test are registered.
        KzoInterface::Destroy();
        KzoInterface::GetInstance()->RegisterYodInterface(&m_yod);
        KzoInterface::GetInstance()->RegisterHixInterface(&m_hix);
    }
    void TearDown() override
    {
        // The sink captures the fixture, so it is removed before the fixture dies; later debug
        // output would otherwise write into a destroyed m_traces.
        platform::SetDebugOutputSinkForTesting({});
        // The interface was given the addresses of m_yod and m_hix, so it goes while both fakes
        // still exist.
        KzoInterface::Destroy();
    }

    void CaptureTraces()
    {
        // Each line arrives as a view and is copied into a string of its own, because the viewed
        // text need not outlive the call.
        platform::SetDebugOutputSinkForTesting([this](std::wstring_view line) { m_traces.emplace_back(line); });
    }
    // Sets what the fake reports for the two version queries. In the loop test 699 with 99 counts
    // as older firmware, while 700 in the first or 100 in the second is enough for the newer
    // behaviour.
    void Firmware(int nNSOMVersion, int nVersion)
    {
        m_hix.SetResult("GetLmqNSOMVersion", nNSOMVersion);
        m_hix.SetResult("GetLmqVersion", nVersion);
    }
    CLoopItem* Loop(int32_t nCount) { return m_model.Make<CLoopItem>(FlowLoopDescriptor(nCount)); }
    CActionCondition* Watcher()
    {
        return m_model.Make<CActionCondition>(
            DescriptorBuilder(kItemWatch).OutPin(kPinWatchTrueOut).OutPin(kPinWatchFalseOut).Build());
    }

    // The new step belongs to no container until a test adds it to one.
    CFlowStep* Step(bool bWaits = true)
    {
        auto* pStep = m_model.Make<CFlowStep>(FlowStepDescriptor());
        pStep->m_pYod = &m_yod;
        pStep->m_bWaits = bWaits;
        return pStep;
    }
    CStateItem* State() { return m_model.Make<CStateItem>(FlowStateDescriptor()); }
    // A state that runs on the PC: one of its items cannot be written as Forth. That item is fed
    // from outside the state, so it starts no path of its own.
    CStateItem* PCState()
    {
        CStateItem* pState = State();
        CFlowStep* pBlocker = Step();
        pBlocker->m_bScriptable = false;
        // The outside feeder is never started, so the blocker never runs either. Left unwired, the
        // blocker would be a first-level child, and every path count expected of a PC-side state
        // would be one higher.
        FlowConnect(Step(), kFlowOut, pBlocker, kFlowIn);
        pState->AddChildItem(pBlocker);
        return pState;
    }
    // A state that runs on the controller.
    CStateItem* ScriptableState()
    {
        CStateItem* pState = State();
        CFlowStep* pStep = Step();
        pStep->m_bScriptable = true;
        pState->AddChildItem(pStep);
        return pState;
    }
    struct SLoopInState {
        CStateItem* pState;
        CLoopItem* pLoop;
        CFlowStep* pBody;
    };
    // A PC-side state holding a loop of nCount runs around one step, initialised for a run.
    SLoopInState InitialisedLoopInPCState(int32_t nCount, bool bScriptableBody = false)
    {
        CStateItem* pState = PCState();
        CLoopItem* pLoop = Loop(nCount);
        CFlowStep* pBody = Step();
        // Even with a scriptable body the state stays on the PC side, because the blocker from
        // PCState is still in it.
        pBody->m_bScriptable = bScriptableBody;
        pState->AddChildItem(pLoop);
        pLoop->AddChildItem(pBody);
        // Called only when the loop and its body are in place; several tests execute the loop
        // directly afterwards, with no initialisation of its own.
        pState->RuntimeInit();
        return {pState, pLoop, pBody};
    }

    // Members are destroyed in reverse order, so the model and its items go before the fakes that
    // the steps point to.
    CPathCountingYod m_yod;
    FakeHix m_hix;
    CTestModel m_model;
    std::vector<std::wstring> m_traces;
};

TEST_F(ProcedureFlow, OutputToThreeItemsOpensTwoPathsBeforeTheFirstStarts)
{
    CStateItem* pState = PCState();
    CFlowStep* pSource = Step();
    pState->AddChildItem(pSource);
    std::vector<CFlowStep*> targets{Step(), Step(), Step()};
    for (CFlowStep* pTarget : targets) {
        pState->AddChildItem(pTarget);
        FlowConnect(pSource, kFlowOut, pTarget, kFlowIn);
    }
    // The source's own path carries on into one target, so three targets need 3 - 1 = 2 new paths.
    pSource->PropagateControl(pSource->GetOutputPinFromType(kFlowOut), 0, nullptr);

    ASSERT_EQ(m_yod.Count("AddProcedureSequence"), 1u);
    EXPECT_EQ(m_yod.Last("AddProcedureSequence").ints, std::vector<int64_t>{2});
    // Both counts start at 0, so a 2 seen by the first target proves that the manager and the
    // state were told before any target ran. Opening paths one by one would let a target that
    // finishes at once bring the count to zero too early.
    EXPECT_EQ(targets[0]->m_openSeen, std::vector<int>{2});
    EXPECT_EQ(targets[0]->m_pendingSeen, std::vector<int>{2});
    for (CFlowStep* pTarget : targets)
        EXPECT_EQ(pTarget->m_pins, std::vector<CKzoPin*>{pTarget->GetInputPinFromType(kFlowIn)});
    // The targets are still waiting, so no path has ended yet.
    EXPECT_EQ(m_yod.Count("OnProcedureSequenceComplete"), 0u);
}

TEST_F(ProcedureFlow, OnlyAnUnwiredItemClosesItsPathOnCompletion)
{
    CStateItem* pState = PCState();
    auto* pWired = m_model.Make<CActionPrimitive>(FlowStepDescriptor());
    auto* pUnwired = m_model.Make<CActionPrimitive>(FlowStepDescriptor());
    CFlowStep* pTarget = Step();
    pState->AddChildItem(pWired);
    pState->AddChildItem(pUnwired);
    pState->AddChildItem(pTarget);
    FlowConnect(pWired, kFlowOut, pTarget, kFlowIn);
    // The state is not executed here, so its count is set by hand. It starts at 2 because closing
    // the only path would complete the state as well and add a second sequence completion.
    pState->OnNewChildItemPath(2);

    // The path now belongs to the target, so the count stays at 2 although the item has completed.
    pWired->OnExecutionComplete(0);
    EXPECT_EQ(m_yod.Count("OnProcedureSequenceComplete"), 0u);
    EXPECT_EQ(pState->GetPendingPaths(), 2);
    pUnwired->OnExecutionComplete(0);
    EXPECT_EQ(m_yod.Count("OnProcedureSequenceComplete"), 1u);
    EXPECT_EQ(pState->GetPendingPaths(), 1);
}

TEST_F(ProcedureFlow, TransitionOutOfAPCSideStateClosesThatStatesPath)
{
    struct Case { bool bInLoop; int nClosed; };
    // A source directly in the state closes one path; a source inside a loop leaves two
    // containers, and two paths are expected to close.
    for (const Case c : {Case{false, 1}, Case{true, 2}}) {
        SCOPED_TRACE(c.bInLoop);
        // Drops the calls of the previous case, so the counts below belong to this case alone.
        m_yod.Clear();
        CStateItem* pFrom = PCState();
        CStateItem* pTo = PCState();
        auto* pLoop = m_model.Make<CLoopItem>(FlowLoopDescriptor(5));
        CFlowStep* pSource = Step();
        CFlowStep* pTarget = Step();
        if (c.bInLoop) {
            pFrom->AddChildItem(pLoop);
            pLoop->AddChildItem(pSource);
        } else {
            pFrom->AddChildItem(pSource);
        }
        pTo->AddChildItem(pTarget);
        FlowConnect(pSource, kFlowOut, pTarget, kFlowIn);
        // The resume point must be stored before the path count can reach zero.
        std::vector<CActionPrimitive*> resumeSeen;
        // The hook captures locals by reference and therefore has to be taken out again before
        // they go out of scope at the end of each pass.
        m_yod.m_onComplete = [&] { resumeSeen.push_back(pFrom->GetResumeItem()); };

        pSource->PropagateControl(pSource->GetOutputPinFromType(kFlowOut), 0, nullptr);
        EXPECT_EQ(m_yod.Count("OnProcedureSequenceComplete"), static_cast<size_t>(c.nClosed));
        EXPECT_EQ(pTarget->Runs(), 1u);
        // The resume point is the enclosing loop and not the step that left it; without a loop
        // nothing is stored.
        CActionPrimitive* pExpected = c.bInLoop ? pLoop : nullptr;
        EXPECT_EQ(resumeSeen, std::vector<CActionPrimitive*>(static_cast<size_t>(c.nClosed), pExpected));
        // Leaving the state moves the loop on from index 0 to 1, so the iteration that was left is
        // not repeated on resume.
        EXPECT_EQ(pLoop->GetCurLoopIndex(), c.bInLoop ? 1 : 0);
        m_yod.m_onComplete = nullptr;
    }
}

TEST_F(ProcedureFlow, TargetBehindAnActionCompositeIsItsFirstChildBehindTheBoundary)
{
    auto* pInfo = new CKzoCompItemInfo;
    auto* pComposite =
        m_model.Make<CCompositeItem>(DescriptorBuilder(pInfo, kItemActionComposite).InPin(kFlowIn).Build());
    CFlowStep* pChild = Step();
    pComposite->UpdateCompositeItemList(pChild, false);
    // Has to follow the adding of the child, and the next line checks that the composite then
    // offers exactly one input to connect to.
    pComposite->UpdateContainerPins();
    ASSERT_EQ(pComposite->GetInputPins().size(), 1u);
    CFlowStep* pSource = Step();
    ASSERT_EQ(CKzoItem::ConnectItem(pSource, pSource->GetOutputPinFromType(kFlowOut), pComposite,
                                    pComposite->GetInputPins().front().get()),
              0);

    pSource->PropagateControl(pSource->GetOutputPinFromType(kFlowOut), 0, nullptr);
    // The child is entered through its own input pin, although the connection was made to the pin
    // of the composite.
    EXPECT_EQ(pChild->m_pins, std::vector<CKzoPin*>{pChild->GetInputPinFromType(kFlowIn)});
}

TEST_F(ProcedureFlow, NullTargetAmongThreeConnectionsStillClosesEveryPath)
{
    CStateItem* pState = PCState();
    CFlowStep* pSource = Step();
    CFlowStep* pFirst = Step(false);
    CFlowStep* pLast = Step(false);
    for (CFlowStep* p : {pSource, pFirst, pLast})
        pState->AddChildItem(p);
    CKzoPin* pOut = pSource->GetOutputPinFromType(kFlowOut);
    FlowConnect(pSource, kFlowOut, pFirst, kFlowIn);
    // The empty connection sits between the two real ones, so the order of these three calls
    // matters.
    pOut->AddConnectionInfo(nullptr, nullptr);
    FlowConnect(pSource, kFlowOut, pLast, kFlowIn);
    // The state's path and the source's, which the state opened.
    m_yod.AddProcedureSequence(2);
    pState->OnNewChildItemPath(1);

    // Three connections raise the open sequences from 2 to 4 and the state's pending paths from 1
    // to 3. The first target finishes inside the call, leaving 3 and 2. The null entry stops the
    // walk, and the two paths not yet used are closed, leaving 1 and 0. The state then completes
    // and closes its own path, which leaves 0.
    pSource->PropagateControl(pOut, 0, nullptr);
    EXPECT_EQ(pFirst->Runs(), 1u);
    // Targets after the null entry are not started, so their paths have to be closed on their
    // behalf.
    EXPECT_EQ(pLast->Runs(), 0u);
    // The state completed with its last path, and so did the procedure.
    EXPECT_EQ(pState->GetPendingPaths(), 0);
    EXPECT_EQ(m_yod.m_nOpen, 0);
}

TEST_F(ProcedureFlow, NothingHappensWithoutAnExecutionManager)
{
    // Replaces the fixture's registration. m_yod itself lives on, so the last check can still
    // prove that nothing called it.
    KzoInterface::GetInstance()->RegisterYodInterface(nullptr);
    CStateItem* pState = PCState();
    CFlowStep* pSource = Step(false);
    CFlowStep* pTarget = Step(false);
    auto* pStop = m_model.Make<CStop>(kItemStop);
    pState->AddChildItem(pSource);
    pState->AddChildItem(pTarget);
    FlowConnect(pSource, kFlowOut, pTarget, kFlowIn);
    pState->RuntimeInit();

    // Each entry point that would normally reach the manager is called once without one. The steps
    // do not wait, so control that slipped through would show up as a run of the target.
    pSource->OnNewExecutionPath(2);
    pSource->PropagateControl(pSource->GetOutputPinFromType(kFlowOut), 0, nullptr);
    pTarget->OnExecutionComplete(0);
    pSource->ActivateAction();
    pSource->DeActivateAction();
    pSource->AddToNotifyReceiver();
    pState->BeginExecute(nullptr, 0, nullptr);
    pState->Execute(nullptr, 0, nullptr);
    pState->AddToNotifyReceiver();
    pStop->ActivateAction();
    EXPECT_EQ(pTarget->Runs(), 0u);
    EXPECT_EQ(m_yod.Calls().size(), 0u);
}

TEST_F(ProcedureFlow, BlockedProcedurePostsTheExecuteRequest)
{
    CFlowStep* pStep = Step();
    m_yod.SetResult("IsBlockedProcedure", 1);
    // While the procedure is blocked, the step is handed to the manager as a request and is not
    // run.
    pStep->BeginExecute(pStep->GetInputPinFromType(kFlowIn), 7, nullptr);
    EXPECT_EQ(pStep->Runs(), 0u);
    ASSERT_EQ(m_yod.Count("PostActionExecuteRequest"), 1u);
    EXPECT_EQ(m_yod.Last("PostActionExecuteRequest").items, std::vector<CKzoItem*>{pStep});
    m_yod.SetResult("IsBlockedProcedure", 0);
    // Once unblocked, the step runs directly, and a null pin is accepted. The total of one run
    // also shows that the earlier request did not run it.
    pStep->BeginExecute(nullptr, 0, nullptr);
    EXPECT_EQ(pStep->Runs(), 1u);
}

TEST_F(ProcedureFlow, StackLevelCountsEnclosingLoopsFromTheInnermost)
{
    CStateItem* pState = State();
    auto* pOuter = m_model.Make<CLoopItem>(FlowLoopDescriptor(2));
    auto* pInner = m_model.Make<CLoopItem>(FlowLoopDescriptor(2));
    auto* pOther = m_model.Make<CLoopItem>(FlowLoopDescriptor(2));
    CFlowStep* pDeep = Step();
    CFlowStep* pFree = Step();
    pState->AddChildItem(pOuter);
    pOuter->AddChildItem(pInner);
    pInner->AddChildItem(pDeep);
    pState->AddChildItem(pFree);

    // No loop encloses this step, so the count less one gives 0 - 1 = -1.
    EXPECT_EQ(pFree->GetStackLevelInLoop(pOuter), -1);
    EXPECT_EQ(pDeep->GetStackLevelInLoop(pInner), 0);
    EXPECT_EQ(pDeep->GetStackLevelInLoop(pOuter), 1);
    // Two loops enclose the step, so this is 2 - 1 = 1, the same answer as for pOuter. The level
    // alone does not show that a loop encloses the item.
    EXPECT_EQ(pDeep->GetStackLevelInLoop(pOther), 1);   // not enclosing: the count less one
    EXPECT_EQ(pDeep->GetParentLoop(), pInner);
    EXPECT_EQ(pFree->GetParentLoop(), nullptr);
}

TEST_F(ProcedureFlow, GlobalProcedureItemsHaveNotifyIdsFrom9000To9999)
{
    CFlowStep* pStep = Step();
    // Both ends of the range belong to it, 10000 is the first ID past it, and an ordinary item
    // type used as an ID is not global.
    for (const auto& [nID, bGlobal] :
         {std::pair{kItemMeasureSpec, false}, {9000, true}, {9999, true}, {10000, false}}) {
        SCOPED_TRACE(nID);
        pStep->SetNotifyID(nID);
        EXPECT_EQ(pStep->IsGlobalProcedureItem(), bGlobal);
    }
}

TEST_F(ProcedureFlow, ActivatingAStartCompletesItAtOnceButAConditionWaits)
{
    CStateItem* pState = PCState();
    auto* pStart = m_model.Make<CStart>(DescriptorBuilder(kItemStart).OutPin(kFlowOut).Build());
    auto* pCondition = m_model.Make<CActionPrimitive>(DescriptorBuilder(kItemCondition)
                                                          .InPin(kFlowIn)
                                                          .OutPin(kPinConditionTrueOut)
                                                          .OutPin(kPinConditionFalseOut)
                                                          .Build());
    // The state decides who is told of the result, so the condition has to be inside it before it
    // is activated.
    pState->AddChildItem(pCondition);

    pStart->ActivateAction();
    EXPECT_EQ(m_yod.Count("ActivateActionItem"), 1u);
    EXPECT_EQ(m_yod.Count("OnProcedureSequenceComplete"), 1u);   // unwired: its path ends

    // The manager is told of the condition, but its path stays open until a result arrives, so the
    // completions remain at 1.
    pCondition->ActivateAction();
    EXPECT_EQ(m_yod.Count("ActivateActionItem"), 2u);
    EXPECT_EQ(m_yod.Count("OnProcedureSequenceComplete"), 1u);
    // In a PC-side state the condition hears its own result.
    EXPECT_EQ(m_yod.Last("AddToNotifyReceiver").items, std::vector<CKzoItem*>{pCondition});
}

TEST_F(ProcedureFlow, ResultOutputsOfTheTwoWayItems)
{
    struct Case { EKzoItemType eType; EKzoPinType eFirst; EKzoPinType eSecond; };
    const Case cases[] = {{kItemCondition, 2, 4},
                          {kItemWatch, kPinWatchTrueOut, kPinWatchFalseOut},
                          {kItemMessage, kPinMessageOutput, kPinMessageNoOut},
                          {kItemScriptCondition, kPinScriptConditionTrueOut, kPinScriptConditionFalseOut},
                          {kItemState, -7, -8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.eType);
        // Marker values that no real case expects: for a type without two result outputs the call
        // leaves both arguments untouched, so a caller has to set them beforehand.
        EKzoPinType eFirst = -7;
        EKzoPinType eSecond = -8;
        CActionPrimitive::GetConditionOutPinTypes(c.eType, eFirst, eSecond);
        EXPECT_EQ(eFirst, c.eFirst);
        EXPECT_EQ(eSecond, c.eSecond);
    }
}

TEST_F(ProcedureFlow, StateOpensOnePathPerFirstLevelChildAndCompletesAfterAll)
{
    CaptureTraces();
    CStateItem* pState = PCState();
    // The name appears in the completion trace checked below.
    pState->SetName(L"Approach");
    CFlowStep* pFirst = Step();
    CFlowStep* pSecond = Step();
    pState->AddChildItem(pFirst);
    pState->AddChildItem(pSecond);
    pState->RuntimeInit();

    // The blocker is fed from outside and does not count, so two first-level children open two
    // sequences, and both start within this call.
    pState->BeginExecute(nullptr, 0, nullptr);
    EXPECT_EQ(m_yod.Last("AddProcedureSequence").ints, std::vector<int64_t>{2});
    EXPECT_EQ(pFirst->Runs(), 1u);
    EXPECT_EQ(pSecond->Runs(), 1u);
    EXPECT_EQ(pState->GetPendingPaths(), 2);

    // The count drops from 2 to 1, and the state must not report completion while a path is left.
    pFirst->Finish();
    EXPECT_EQ(pState->GetPendingPaths(), 1);
    EXPECT_TRUE(m_traces.empty());
    pSecond->Finish();
    EXPECT_EQ(pState->GetPendingPaths(), 0);
    EXPECT_EQ(m_traces, std::vector<std::wstring>{L"Execution Complete Approach\n"});
    // Both children's paths and the state's own.
    EXPECT_EQ(m_yod.Count("OnProcedureSequenceComplete"), 3u);
}

TEST_F(ProcedureFlow, CompositeFirstLevelChildCountsAsPendingButOpensNoSequence)
{
    CStateItem* pState = PCState();
    auto* pComposite =
        m_model.Make<CCompositeItem>(DescriptorBuilder(new CKzoCompItemInfo, kItemActionComposite).Build());
    CFlowStep* pInside = Step();
    pComposite->UpdateCompositeItemList(pInside, false);
    CFlowStep* pStep = Step();
    pState->AddChildItem(pStep);
    pState->AddChildItem(pComposite);
    pState->RuntimeInit();

    pState->Execute(nullptr, 0, nullptr);
    // Two children are pending, yet only the plain step opens a sequence; the step inside the
    // composite runs all the same.
    EXPECT_EQ(m_yod.Last("AddProcedureSequence").ints, std::vector<int64_t>{1});
    EXPECT_EQ(pState->GetPendingPaths(), 2);
    EXPECT_EQ(pStep->Runs(), 1u);
    EXPECT_EQ(pInside->Runs(), 1u);
}

TEST_F(ProcedureFlow, LoopInAPCSideStateRunsItsChildrenCountTimesThenContinues)
{
    // The body cannot be scripted, so the loop has to run step by step at either firmware level.
    for (const auto& [nNSOM, nVersion] : {std::pair{0, 0}, {700, 0}}) {
        SCOPED_TRACE(nNSOM);
        Firmware(nNSOM, nVersion);
        CStateItem* pState = PCState();
        CLoopItem* pLoop = Loop(3);
        // The body finishes at once, so all three iterations and the step after the loop are
        // started within the single Execute call.
        CFlowStep* pBody = Step(false);
        CFlowStep* pAfter = Step();
        pState->AddChildItem(pLoop);
        pState->AddChildItem(pAfter);
        pLoop->AddChildItem(pBody);
        FlowConnect(pLoop, 6, pAfter, kFlowIn);
        pState->RuntimeInit();

        pLoop->Execute(nullptr, 0, nullptr);
        EXPECT_EQ(pBody->Runs(), 3u);
        EXPECT_EQ(pAfter->Runs(), 1u);
        // The index returns to 0 after the last iteration, which leaves the loop ready for another
        // run.
        EXPECT_EQ(pLoop->GetCurLoopIndex(), 0);
        EXPECT_TRUE(pLoop->WaitForComplete(0));
    }
}

TEST_F(ProcedureFlow, LoopLeftAndResumedRunsTheRemainingIterations)
{
    struct Case { int nLeaveAfterRuns; size_t nRunsAfterResume; };
    // Left during iteration 2 of 5: three more; left during the last: a new run of five.
    for (const Case c : {Case{2, 3}, Case{5, 5}}) {
        SCOPED_TRACE(c.nLeaveAfterRuns);
        auto [pState, pLoop, pBody] = InitialisedLoopInPCState(5);

        pLoop->Execute(nullptr, 0, nullptr);
        // The body waits, so each Finish ends one iteration and starts the next before it returns.
        while (pBody->Runs() < static_cast<size_t>(c.nLeaveAfterRuns))
            pBody->Finish();
        pState->SaveState(pBody);   // control leaves the state from inside the loop
        EXPECT_EQ(pState->GetResumeItem(), pLoop);

        pState->Execute(pState->GetInputPinFromType(kPinStateResumeIn), 0, nullptr);
        // Resuming uses up the stored point, so a later resume cannot enter the loop by way of a
        // stale one.
        EXPECT_EQ(pState->GetResumeItem(), nullptr);
        // Starts at 1 because the resume has already started one iteration of the body.
        size_t nRuns = 1;
        // The second condition covers a resume that begins at index 0, where the index alone would
        // look like a finished loop.
        while (pLoop->GetCurLoopIndex() != 0 || nRuns == 1) {
            const size_t nBefore = pBody->Runs();
            pBody->Finish();
            // A Finish that starts no further run means the loop has completed.
            if (pBody->Runs() == nBefore)
                break;
            ++nRuns;
        }
        EXPECT_EQ(nRuns, c.nRunsAfterResume);
        EXPECT_EQ(pLoop->GetCurLoopIndex(), 0);
    }
}

TEST_F(ProcedureFlow, LoopThatLeavesAgainAtOnceOnResumeKeepsItsNewResumePoint)
{
    auto [pState, pLoop, pBody] = InitialisedLoopInPCState(5);
    pLoop->Execute(nullptr, 0, nullptr);
    pState->SaveState(pBody);

    // The resumed iteration leaves the state again before the resume returns.
    pBody->m_onExecute = [&] { pState->SaveState(pBody); };
    // The first save moved the index from 0 to 1, and the save made by the hook moves it to 2. The
    // state has to clear the old resume point before it starts the loop; clearing it afterwards
    // would wipe the one stored by the hook.
    pState->Execute(pState->GetInputPinFromType(kPinStateResumeIn), 0, nullptr);
    EXPECT_EQ(pState->GetResumeItem(), pLoop);
    EXPECT_EQ(pLoop->GetCurLoopIndex(), 2);
}

TEST_F(ProcedureFlow, ResumeInputWithoutAStoredLoopInitialisesTheState)
{
    auto [pState, pLoop, pBody] = InitialisedLoopInPCState(5);
    // Pausing the loop directly moves its index to 2 without the state storing a resume point. The
    // later 0 therefore proves that the state was initialised and did not carry on from there.
    pLoop->OnStatePause();
    pLoop->OnStatePause();

    pState->Execute(pState->GetInputPinFromType(kPinStateResumeIn), 0, nullptr);
    EXPECT_EQ(pLoop->GetCurLoopIndex(), 0);
    EXPECT_EQ(pBody->Runs(), 1u);
    EXPECT_EQ(m_yod.Last("AddProcedureSequence").ints, std::vector<int64_t>{1});
}

TEST_F(ProcedureFlow, OnlyAPCSideStatePassesControlOnThroughItsOutput)
{
    struct Case { bool bScriptable; size_t nTargetRuns; };
    for (const Case c : {Case{true, 0}, Case{false, 1}}) {
        SCOPED_TRACE(c.bScriptable);
        CStateItem* pState = c.bScriptable ? ScriptableState() : PCState();
        CFlowStep* pTarget = Step();
        FlowConnect(pState, 14, pTarget, kFlowIn);
        // Completion is awaited only for the state that runs on the PC, the same one that passes
        // control on itself.
        EXPECT_EQ(pState->WaitForComplete(0), !c.bScriptable);
        pState->OnExecutionComplete(0);
        EXPECT_EQ(pTarget->Runs(), c.nTargetRuns);
    }
    // A scriptable top-level state without output ends its path; one inside a state does not.
    m_yod.Clear();
    CStateItem* pOuter = ScriptableState();
    CStateItem* pInner = ScriptableState();
    pOuter->AddChildItem(pInner);
    pInner->OnExecutionComplete(0);
    EXPECT_EQ(m_yod.Count("OnProcedureSequenceComplete"), 0u);
    pOuter->OnExecutionComplete(0);
    EXPECT_EQ(m_yod.Count("OnProcedureSequenceComplete"), 1u);
}

TEST_F(ProcedureFlow, OlderFirmwareRunsAScriptableLoopAsOneControllerStep)
{
    struct Case { int nNSOM; int nVersion; bool bOneStep; };
    // Both versions must be below their limits for the one-step treatment; 700 or 100 on its own
    // is enough to leave it.
    const Case cases[] = {{699, 99, true}, {700, 0, false}, {0, 100, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nNSOM);
        m_yod.Clear();
        Firmware(c.nNSOM, c.nVersion);
        auto [pState, pLoop, pBody] = InitialisedLoopInPCState(3, true);

        pLoop->Execute(nullptr, 0, nullptr);
        // As one step, the loop is activated as a whole and its body never runs on the PC;
        // otherwise the body is started here and waits in its first iteration.
        EXPECT_EQ(m_yod.Count("ActivateActionItem"), c.bOneStep ? 1u : 0u);
        EXPECT_EQ(pBody->Runs(), c.bOneStep ? 0u : 1u);
    }
}

TEST_F(ProcedureFlow, ValidateTargetRefusesASecondConnectionToTheSamePin)
{
    CStateItem* pFrom = State();
    CStateItem* pTo = State();
    CStateItem* pOther = State();
    FlowConnect(pFrom, 14, pTo, 9);
    CKzoPin* pSource = pFrom->GetOutputPinFromType(kPinStateOutput);
    // Only the same pair of pins is refused. The other input of the same state and the same input
    // of another state are both still accepted.
    EXPECT_EQ(pFrom->ValidateTarget(pTo, pTo->GetInputPinFromType(kPinStateInitializeIn), pSource),
              KZO_VALN_INPUT_CONNECTED);
    EXPECT_EQ(pFrom->ValidateTarget(pTo, pTo->GetInputPinFromType(kPinStateResumeIn), pSource), KZO_VALN_SUCCESS);
    EXPECT_EQ(pFrom->ValidateTarget(pOther, pOther->GetInputPinFromType(kPinStateInitializeIn), pSource),
              KZO_VALN_SUCCESS);
}

TEST_F(ProcedureFlow, RegisteringWatchersEndsOnACycleOfScriptableStates)
{
    Firmware(700, 0);
    CStateItem* pMain = ScriptableState();
    CActionCondition* pWatcher = Watcher();
    pMain->AddChildItem(pWatcher);
    CStateItem* pA = ScriptableState();
    CStateItem* pB = ScriptableState();
    FlowConnect(pWatcher, 476, pA, 9);
    FlowConnect(pA, 14, pB, 9);
    // Closes the ring A to B to A. The search that starts at the watcher has to notice states it
    // has already visited, or it would never return.
    FlowConnect(pB, 14, pA, 9);

    pMain->AddToNotifyReceiver();
    EXPECT_EQ(m_yod.Count("AddToNotifyReceiver"), 1u);
    EXPECT_EQ(m_yod.Last("AddToNotifyReceiver").items, std::vector<CKzoItem*>{pMain});
}

TEST_F(ProcedureFlow, WatcherIsRegisteredWhenItsResultLeadsToWhatThePCRuns)
{
    struct Case { const char* what; int nNSOM; bool bWatcher; bool bStop; };
    // The watcher is registered only for a PC-side target on new enough firmware. For a stop
    // behind a scriptable state, the stop itself is registered in its place.
    const Case cases[] = {
        {"PC-side state", 700, true, false},
        {"scriptable states only", 700, false, false},
        {"stop behind a scriptable state", 700, false, true},
        {"firmware without watcher notifications", 699, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_yod.Clear();
        Firmware(c.nNSOM, 0);
        CStateItem* pMain = ScriptableState();
        CActionCondition* pWatcher = Watcher();
        pMain->AddChildItem(pWatcher);
        auto* pStop = m_model.Make<CStop>(DescriptorBuilder(kItemStop).InPin(kPinStopInput).Build());
        CStateItem* pNext = ScriptableState();
        // The old-firmware case is wired to a PC-side state just like the first case, so only the
        // version explains the different result.
        if (std::string(c.what) == "PC-side state" || c.nNSOM == 699) {
            FlowConnect(pWatcher, 478, PCState(), 9);
        } else {
            FlowConnect(pWatcher, 476, pNext, 9);
            if (c.bStop)
                FlowConnect(pNext, 14, pStop, 13);
        }

        pMain->AddToNotifyReceiver();
        std::vector<CKzoItem*> registered;
        // Receivers are collected in call order, so the comparison also checks that the state
        // comes first and the watcher or the stop after it.
        for (const SFakeCall& call : m_yod.Calls()) {
            if (call.strName == "AddToNotifyReceiver")
                registered.push_back(call.items.front());
        }
        std::vector<CKzoItem*> expected{pMain};
        if (c.bWatcher)
            expected.push_back(pWatcher);
        if (c.bStop)
            expected.push_back(pStop);
        EXPECT_EQ(registered, expected);
    }
}

TEST_F(ProcedureFlow, ContainerListsAndLookups)
{
    CStateItem* pState = State();
    CLoopItem* pLoop = Loop(2);
    CStateItem* pNested = State();
    CFlowStep* pInLoop = Step();
    CFlowStep* pInNested = Step();
    CFlowStep* pOutside = Step();
    pState->AddChildItem(pLoop);
    pState->AddChildItem(pNested);
    pLoop->AddChildItem(pInLoop);
    pNested->AddChildItem(pInNested);

    // The search goes down through nested containers, so steps in the loop and in the inner state
    // are both found.
    EXPECT_TRUE(pState->IsItemInsideThisContainer(pInLoop));
    EXPECT_TRUE(pState->IsItemInsideThisContainer(pInNested));
    EXPECT_FALSE(pState->IsItemInsideThisContainer(pLoop));   // a container held directly
    EXPECT_FALSE(pState->IsItemInsideThisContainer(pOutside));
    EXPECT_EQ(pState->GetFirstSubState(), pNested);
    EXPECT_TRUE(pState->ContainsItemType(kItemLoop));
    // The type check looks at direct children only: the loop is found, but the steps one level
    // down are not.
    EXPECT_FALSE(pState->ContainsItemType(kFlowStepType));
    std::list<CKzoItem*> steps;
    // Unlike the type check, this collects from nested containers too, in the order in which the
    // children were added.
    pState->GetChildItemList(steps, kFlowStepType);
    EXPECT_EQ(steps, (std::list<CKzoItem*>{pInLoop, pInNested}));
    EXPECT_EQ(pInNested->GetParentState(), pNested);
}

} // namespace

// The document owns the items; a container only refers to its children. A child deleted first
// leaves both lists (the next run starts only the children left), and a container deleted first
// leaves no child, nor an action composite's children, pointing back to it.
TEST_F(ProcedureFlow, AContainerOnlyRefersToItsChildrenAndSurvivesEitherBeingDeletedFirst)
{
    // New hands the item to the test, which can then choose the moment of deletion; items from
    // Make are left to the model.
    auto pLoop = m_model.New<CLoopItem>(FlowLoopDescriptor(1));
    auto pGone = m_model.New<CFlowStep>(FlowStepDescriptor());
    CFlowStep* pKept = Step();
    pLoop->AddChildItem(pGone.get());
    pLoop->AddChildItem(pKept);
    // Run while both children exist, so the loop has already prepared to start the one that is
    // deleted next.
    pLoop->RuntimeInit();
    // The copy refers to the same children, so a deleted child has to disappear from its list as
    // well as from the original's.
    CLoopItem copy(*pLoop);
    pGone.reset();
    EXPECT_EQ(pLoop->GetChildItems(), (std::list<CKzoItem*>{pKept}));
    EXPECT_EQ(copy.GetChildItems(), (std::list<CKzoItem*>{pKept}));
    pLoop->Execute(nullptr, 0, nullptr);
    EXPECT_EQ(pKept->Runs(), 1u);
    // The kept step is waiting, so its path is the one still pending; a leftover entry for the
    // deleted child would make this 2.
    EXPECT_EQ(pLoop->GetPendingPaths(), 1);

    auto pComposite = m_model.New<CCompositeItem>(DescriptorBuilder(kItemActionComposite).Build());
    CFlowStep* pInner = Step();
    pComposite->UpdateCompositeItemList(pInner, false);
    pLoop->AddChildItem(pComposite.get());
    // The step inside the composite reports the loop as its container, so deleting the loop has to
    // clear this link as well as those of its direct children.
    ASSERT_EQ(pInner->GetActionContainer(), pLoop.get());
    pLoop.reset();
    EXPECT_EQ(pKept->GetActionContainer(), nullptr);
    EXPECT_EQ(pComposite->GetActionContainer(), nullptr);
    EXPECT_EQ(pInner->GetActionContainer(), nullptr);
    // Deleting the children now reaches no freed container (the sanitizers watch).
    pComposite.reset();
    // Deleting the composite also clears the link from its child, which lives on in the model.
    EXPECT_EQ(pInner->GetParentCompositeItem(), nullptr);
}
