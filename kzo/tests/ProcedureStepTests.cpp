/*
 * Runs single procedure steps (conditions, messages, start, delay, pause) against fake interfaces
 * and checks where control goes next. A typical test builds items from descriptors, puts them into
 * a state, wires outputs to recording targets, calls Execute and then plays the controller by
 * calling OnExecutionComplete with a result. The outcome is read from the targets that ran, the
 * paths that were closed and the calls that reached the fakes. Other tests change a parameter or
 * delete an item and check what the step stores and announces. The fakes live for a whole test, so
 * their call counts add up over its cases until cleared.
 */
#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

#include "kzo/items/ActionCondition.h"
#include "kzo/items/ActionDelay.h"
#include "kzo/items/MessageItem.h"
#include "kzo/items/PauseContinue.h"
#include "kzo/items/ScriptCondition.h"
#include "kzo/items/Start.h"
#include "kzo/items/StateItem.h"
#include "kzo/items/WatchItem.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/ModelTestItems.h"
#include "kzo/tests/ProcedureTestItems.h"
#include "kzo/tests/support/FakeHix.h"
#include "kzo/tests/support/FakeUINotify.h"
#include "kzo/tests/support/ItemNotifyRecorder.h"
#include "kzo/tests/support/NotifierTestHelpers.h"

namespace {

// The conditions, messages, targets, starts and delays built here share this input type, so each
// ProcedureConnect call can name the same input whatever the kind of the receiving step.
constexpr EKzoPinType kStepIn = kPinExitLoopInput;
constexpr EKzoPinType kStepOut = 16;

// A procedure step that records its runs and never completes by itself.
class CStepTarget : public CActionPrimitive {
public:
    using CActionPrimitive::CActionPrimitive;
    // Because OnExecutionComplete is not called, the path stops here and a test sees just the one
    // hop after the step it examines. The size of m_pins is the number of runs.
    void Execute(CKzoPin* pPin, int, void*) override { m_pins.push_back(pPin); }
    bool ScriptGeneratable() override { return m_bScriptable; }

    // Returned by ScriptGeneratable(). State() sets it on the state's first member, which is how a
    // test chooses between a state whose items pass control on and one the controller runs by
    // itself.
    bool m_bScriptable = false;
    std::vector<CKzoPin*> m_pins;
};

// Serves both condition classes and the watch item: they share parameters 100 to 103 and differ in
// their output types, for example 2 and 4 for a condition, 644 and 646 for a script condition, 476
// and 478 for a watch.
CClassRefPtr<CKzoItemInfo> StepConditionDescriptor(EKzoItemType eType, EKzoPinType eFirst, EKzoPinType eSecond)
{
    return DescriptorBuilder(eType, L"Condition")
        .Param(100, L"Monitor Channel", KYV_I4, 0, int32_t{0})
        .Param(101, L"Compare", KYV_I4, 0, int32_t{0})
        .Param(102, L"Value", KYV_R8, 1, 0.0)
        .Param(103, L"Other", KYV_R8, 1, 0.0)
        .InPin(kStepIn)
        .OutPin(eFirst)
        .OutPin(eSecond)
        .Build();
}

// Parameters 101 and 104 start at 0, so an unchanged message shows its text and goes on without an
// answer. Tests that need an answer change one of them first.
CClassRefPtr<CKzoItemInfo> StepMessageDescriptor()
{
    return DescriptorBuilder(kItemMessage, L"Message")
        .Param(100, L"Message", KYV_BSTR, 1, L"Tip approached")
        .Param(101, L"Type", KYV_I4, 0, int32_t{0})
        .Param(104, L"Buttons", KYV_I4, 0, int32_t{0})
        .InPin(kStepIn)
        .OutPin(kPinMessageOutput, L"Output")
        .OutPin(kPinMessageNoOut, L"No")
        .Build();
}

class ProcedureStep : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The interface is a singleton that outlives a test, so it is rebuilt before the fakes are
        // registered; otherwise state from an earlier test could leak in.
        KzoInterface::Destroy();
        KzoInterface::GetInstance()->RegisterYodInterface(&m_yod);
        KzoInterface::GetInstance()->RegisterHixInterface(&m_hix);
    }
    // Runs before the fixture's members are destroyed, so the singleton is gone before the fakes
    // it was given pointers to.
    void TearDown() override { KzoInterface::Destroy(); }

    CStepTarget* Target() { return m_model.Make<CStepTarget>(DescriptorBuilder(kItemExitLoop).InPin(kStepIn).OutPin(kStepOut).Build()); }
    // The returned state already holds one target, so a test's own steps are further members next
    // to it. That first target is not wired to anything and is there for its scriptable flag.
    CStateItem* State(bool bScriptable)
    {
        auto* pState = m_model.Make<CStateItem>(DescriptorBuilder(kItemState)
                                                    .InPin(kPinStateInitializeIn)
                                                    .InPin(kPinStateResumeIn)
                                                    .OutPin(kPinStateOutput)
                                                    .Build());
        CStepTarget* pMember = Target();
        pMember->m_bScriptable = bScriptable;
        pState->AddChildItem(pMember);
        return pState;
    }
    // An operand has two halves: m_vtValue takes nValue and m_vtValueEx takes the channel, so (4,
    // 196) selects channel 196 with value 4. The parameter is read first so that its other fields
    // survive the write. pSender decides how the item reacts; some tests pass null.
    void SetOperand(CKzoItem& item, int32_t nValue, int32_t nChannel, SSenderInfo* pSender)
    {
        CKzoParam operand;
        ASSERT_TRUE(item.GetProperty(100, operand, -1));
        operand.m_vtValue = KYVVARIANT(nValue);
        operand.m_vtValueEx = KYVVARIANT(nChannel);
        item.SetProperty(100, operand, pSender, true);
    }
    // Uses EXPECT because gtest's ASSERT macros need a function returning void. After a failed
    // read the caller gets a default parameter and the test goes on, marked as failed.
    static CKzoParam Param(CKzoItem& item, int32_t nID)
    {
        CKzoParam param;
        EXPECT_TRUE(item.GetOriginalProperty(nID, param));
        return param;
    }

    CPathCountingYod m_yod;
    FakeHix m_hix;
    // Declared after the fakes and therefore destroyed before them, so the items go while the
    // fakes still exist.
    CTestModel m_model;
};

TEST_F(ProcedureStep, ConditionContinuesOnTheResultOutputAndAnUnwiredBranchEndsThePath)
{
    struct Case { bool bScriptable; bool bWired; size_t nClosed; size_t nTargetRuns; int nPending; };
    // Two paths are pending at the start. A wired output hands its path to the target, leaving 2;
    // an unwired one closes its path, 2 - 1 = 1. In a scriptable state neither happens here and
    // both stay pending.
    const Case cases[] = {
        {false, true, 0, 1, 2},
        {false, false, 1, 0, 1},
        {true, false, 0, 0, 2},   // the controller goes on by itself
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bScriptable << c.bWired);
        // The fake serves all three cases, so a sequence completion counted in the second case
        // would otherwise still be there in the third.
        m_yod.Clear();
        CStateItem* pState = State(c.bScriptable);
        auto* pCondition = m_model.Make<CActionCondition>(StepConditionDescriptor(kItemCondition, 2, 4));
        CStepTarget* pOnFirst = Target();
        CStepTarget* pOnSecond = Target();
        pOnFirst->m_bScriptable = pOnSecond->m_bScriptable = c.bScriptable;
        pState->AddChildItem(pCondition);
        pState->AddChildItem(pOnFirst);
        pState->AddChildItem(pOnSecond);
        ProcedureConnect(pCondition, 2, pOnFirst, kStepIn);
        if (c.bWired)
            ProcedureConnect(pCondition, 4, pOnSecond, kStepIn);
        pState->OnNewChildItemPath(2);   // the condition's path and another one

        // The result is itself the output type to follow. Output 2 stays wired in each case, so an
        // idle pOnFirst proves that a missing output 4 does not fall back to it.
        pCondition->OnExecutionComplete(4);
        EXPECT_EQ(pOnSecond->m_pins.size(), c.nTargetRuns);
        EXPECT_TRUE(pOnFirst->m_pins.empty());
        EXPECT_EQ(m_yod.Count("OnProcedureSequenceComplete"), c.nClosed);
        EXPECT_EQ(pState->GetPendingPaths(), c.nPending);
    }
}

// Execute hands the step to the execution manager and returns with the path still open; the target
// runs after OnExecutionComplete brings the result.
TEST_F(ProcedureStep, ConditionsAndScriptConditionsWaitForTheControllersResult)
{
    CStateItem* pState = State(false);
    auto* pCondition = m_model.Make<CActionCondition>(StepConditionDescriptor(kItemCondition, 2, 4));
    auto* pScript = m_model.Make<CScriptCondition>(StepConditionDescriptor(kItemScriptCondition, 644, 646));
    CStepTarget* pTarget = Target();
    pState->AddChildItem(pCondition);
    pState->AddChildItem(pScript);
    pState->AddChildItem(pTarget);
    ProcedureConnect(pScript, 646, pTarget, kStepIn);

    pCondition->Execute(nullptr, 0, nullptr);
    pScript->Execute(nullptr, 0, nullptr);
    EXPECT_EQ(m_yod.Count("ActivateActionItem"), 2u);
    EXPECT_EQ(m_yod.Count("OnProcedureSequenceComplete"), 0u);
    pScript->OnExecutionComplete(646);
    EXPECT_EQ(pTarget->m_pins.size(), 1u);

    CKzoParam text;
    // The two classes differ on parameter 150: the script condition asks for compiling on 100 but
    // not on 150, while the plain condition asks for it on 150 as well.
    EXPECT_TRUE(pScript->IsCompilingRequired(100, text, -1));
    EXPECT_FALSE(pScript->IsCompilingRequired(150, text, -1));
    EXPECT_TRUE(pCondition->IsCompilingRequired(150, text, -1));
}

TEST_F(ProcedureStep, FlagOperandsHideTheComparisonSettings)
{
    auto* pCondition = m_model.Make<CActionCondition>(StepConditionDescriptor(kItemCondition, 2, 4));
    SSenderInfo editor = SSenderInfo::FromPointer(this);
    // The rows run in order on one item and build on each other. Row one hides the settings, so
    // the next three expect 0 because their senders change nothing, not because channel 3 hides
    // anything. With the editor as sender the same channel brings them back.
    struct Case { int32_t nOperand; intptr_t nSender; int32_t bVisibleAfter; };
    const Case cases[] = {
        {-9, 0, 0},                       // "FastSweepAbort?"
        {3, KZO_SENDER_BUILD, 0},         // these senders leave visibility alone
        {3, KZO_SENDER_FILE, 0},
        {3, KZO_SENDER_CONTROLLER, 0},
        {3, 0, 1},                        // a monitored channel
        {-8, KZO_SENDER_SELF, 0},         // "HardwareException?"
        {-2, 0, 1},                       // "Stop" is compared
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nOperand << " sender " << c.nSender);
        SSenderInfo sender{c.nSender, -1};
        // Sender 0 in the table stands for the editor, a sender made from a pointer. The value
        // half stays 1 throughout, so visibility follows from the channel half alone.
        SetOperand(*pCondition, 1, c.nOperand, c.nSender == 0 ? &editor : &sender);
        EXPECT_EQ(Param(*pCondition, 101).m_bVisible, c.bVisibleAfter);
        EXPECT_EQ(Param(*pCondition, 102).m_bVisible, c.bVisibleAfter);
        // Parameter 103 does not take part in the hiding and stays visible in each row.
        EXPECT_EQ(Param(*pCondition, 103).m_bVisible, 1);
    }
}

TEST_F(ProcedureStep, DeletingTheItemThatCarriesTheWatchedChannelResetsTheOperand)
{
    // The watched channel 196 is the second output, so a search that stopped at the carrier's
    // first output would miss it.
    auto* pCarrier = m_model.Make<CKzoItem>(
        DescriptorBuilder(kItemLockin8101).OutPin(kTestPinOut194).OutPin(kTestPinOut196).Build());
    auto* pOther = m_model.Make<CKzoItem>(
        DescriptorBuilder(kTestKindM).Param(120, L"Gain", KYV_R8, 1, 2.0).OutPin(kTestPinOut198).Build());
    auto* pCondition = m_model.Make<CActionCondition>(StepConditionDescriptor(kItemCondition, 2, 4));
    // A CActionCondition built with the watch kind, next to a real CWatchItem, covers the class
    // and the item kind separately.
    auto* pWatchKind = m_model.Make<CActionCondition>(StepConditionDescriptor(kItemWatch, 476, 478));
    auto* pWatch = m_model.Make<CWatchItem>(StepConditionDescriptor(kItemWatch, 476, 478));
    std::vector<CActionPrimitive*> watchers{pCondition, pWatchKind, pWatch};
    for (CActionPrimitive* p : watchers)
        SetOperand(*p, 4, 196, nullptr);
    // The condition compares with the other item's parameter.
    CKzoParam limit = Param(*pCondition, 102);
    limit.m_bMayReference = 1;
    limit.m_nStorageKind = KZO_PARAM_REFERENCE;
    limit.m_pRefItem = pOther;
    limit.m_nRefParamID = 120;
    pCondition->SetProperty(102, limit, nullptr);

    // Deleting an item that does not carry channel 196 must leave the operands at 4 and 196. It
    // still breaks the condition's reference to parameter 120, which turns back into a plain
    // value.
    for (CActionPrimitive* p : watchers)
        p->OnHWItemDelete(pOther);
    EXPECT_EQ(Param(*pCondition, 102).m_nStorageKind, KZO_PARAM_VALUE);
    for (CActionPrimitive* p : watchers) {
        EXPECT_EQ(Param(*p, 100).m_vtValue.GetValue<int32_t>(), 4);
        EXPECT_EQ(Param(*p, 100).m_vtValueEx.GetValue<int32_t>(), 196);
    }

    // Attached after the first round of deletions, so the counts below cover the carrier's
    // deletion and none of the setup.
    ItemNotifyRecorder conditionNotices(*pCondition);
    ItemNotifyRecorder watchNotices(*pWatch);
    for (CActionPrimitive* p : watchers)
        p->OnHWItemDelete(pCarrier);
    // Both halves go to 0 together; a value left without its channel would be half an operand.
    for (CActionPrimitive* p : watchers) {
        EXPECT_EQ(Param(*p, 100).m_vtValue.GetValue<int32_t>(), 0);
        EXPECT_EQ(Param(*p, 100).m_vtValueEx.GetValue<int32_t>(), 0);
    }
    // The condition announces the change; the watch item's variant stores it quietly.
    EXPECT_EQ(conditionNotices.Count(KZO_NOTIFY_PROPERTY_CHANGED), 1u);
    EXPECT_EQ(watchNotices.Count(KZO_NOTIFY_PROPERTY_CHANGED), 0u);
}

// The list of pins stands for the channels still available. Channel 196 is in it and is kept; 198
// is not, so the value half becomes empty; -3 is negative, a flag rather than a pin, and needs no
// entry.
TEST_F(ProcedureStep, MonitorChannelMissingFromTheModelIsEmptiedButFlagsStay)
{
    auto* pCarrier = m_model.Make<CKzoItem>(DescriptorBuilder(kItemLockin8101).OutPin(kTestPinOut196).Build());
    std::list<CKzoPin*> pins{pCarrier->GetOutputPins().front().get()};
    struct Case { int32_t nChannel; bool bKept; };
    for (const Case c : {Case{196, true}, Case{198, false}, Case{-3, true}}) {
        SCOPED_TRACE(c.nChannel);
        auto* pCondition = m_model.Make<CActionCondition>(StepConditionDescriptor(kItemCondition, 2, 4));
        auto* pWatch = m_model.Make<CWatchItem>(StepConditionDescriptor(kItemWatch, 476, 478));
        SetOperand(*pCondition, 2, c.nChannel, nullptr);
        SetOperand(*pWatch, 2, c.nChannel, nullptr);
        pCondition->UpdateMonitorChannelValue(&pins);
        pWatch->UpdateWatchMonitorChannelValue(&pins);
        for (CKzoItem* p : {static_cast<CKzoItem*>(pCondition), static_cast<CKzoItem*>(pWatch)}) {
            const CKzoParam operand = Param(*p, 100);
            EXPECT_EQ(operand.m_vtValue.vt, c.bKept ? KYV_I4 : KYV_EMPTY);
            // The channel half survives even when the value half is emptied, so 198 can still be
            // read afterwards. That differs from a deletion, which sets both halves to 0.
            EXPECT_EQ(operand.m_vtValueEx.GetValue<int32_t>(), c.nChannel);
        }
    }
}

TEST_F(ProcedureStep, YesNoMessageContinuesOnTheOutputOfTheAnswer)
{
    struct Case { int nAnswer; EKzoPinType eOutput; };
    for (const Case c :
         {Case{CMessageItem::ANSWER_NO, kPinMessageNoOut}, Case{CMessageItem::ANSWER_YES, kPinMessageOutput}}) {
        SCOPED_TRACE(c.nAnswer);
        CStateItem* pState = State(false);
        auto* pMessage = m_model.Make<CMessageItem>(StepMessageDescriptor());
        // Choosing yes/no also switches the message to waiting, which the assertion on
        // WaitForComplete below relies on; without the wait there would be no answer to branch on.
        pMessage->SetIntPropertyValue(MESSAGE_BUTTON_TYPE, MESSAGE_BUTTONS_YES_NO, this);
        CStepTarget* pYes = Target();
        CStepTarget* pNo = Target();
        for (CKzoItem* p : {static_cast<CKzoItem*>(pMessage), static_cast<CKzoItem*>(pYes), static_cast<CKzoItem*>(pNo)})
            pState->AddChildItem(p);
        ProcedureConnect(pMessage, 20, pYes, kStepIn);
        ProcedureConnect(pMessage, 586, pNo, kStepIn);
        ASSERT_TRUE(pMessage->WaitForComplete(0));

        pMessage->Execute(nullptr, 0, nullptr);
        EXPECT_TRUE(pYes->m_pins.empty());
        // The answer is not a pin type, unlike a condition's result: the message translates it,
        // yes to output 20 and no to output 586.
        pMessage->OnExecutionComplete(c.nAnswer);
        EXPECT_EQ(pYes->m_pins.size(), c.eOutput == 20 ? 1u : 0u);
        EXPECT_EQ(pNo->m_pins.size(), c.eOutput == 586 ? 1u : 0u);
        // In a state that is not scriptable the items pass control on themselves, so the
        // controller gets no answer.
        EXPECT_EQ(m_hix.Count("ContinueMessageItem"), 0u);
    }
}

TEST_F(ProcedureStep, ShowingMessageGoesOnAtOnceOnItsOutput)
{
    FakeUINotify ui;
    KzoInterface::GetInstance()->RegisterUINotifier(&ui);
    CStateItem* pState = State(false);
    auto* pMessage = m_model.Make<CMessageItem>(StepMessageDescriptor());
    CStepTarget* pNext = Target();
    pState->AddChildItem(pMessage);
    pState->AddChildItem(pNext);
    ProcedureConnect(pMessage, 20, pNext, kStepIn);
    ItemNotifyRecorder notices(*pMessage);

    pMessage->Execute(nullptr, 0, nullptr);
    EXPECT_EQ(pNext->m_pins.size(), 1u);
    EXPECT_EQ(notices.Count(1035), 1u);
    // The text reaches the interface through a notifier queue, so the queue has to be flushed
    // before the records are read.
    ASSERT_TRUE(FlushNotifier());
    const auto records = ui.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].strText, L"Tip approached");
}

TEST_F(ProcedureStep, MessageInAScriptableStateAnswersTheController)
{
    CStateItem* pState = State(true);
    auto* pMessage = m_model.Make<CMessageItem>(StepMessageDescriptor());
    pMessage->SetIntPropertyValue(MESSAGE_NOTIFICATION_TYPE, MESSAGE_TYPE_WAIT, this);
    // Wired to the message's output but not a member of the state. That it stays idle shows the
    // answer going to the controller instead of along the connection.
    CStepTarget* pNext = Target();
    pState->AddChildItem(pMessage);
    ProcedureConnect(pMessage, 20, pNext, kStepIn);

    pMessage->Execute(nullptr, 0, nullptr);
    EXPECT_EQ(m_yod.Count("ActivateActionItem"), 1u);
    pMessage->OnExecutionComplete(2);
    ASSERT_EQ(m_hix.Count("ContinueMessageItem"), 1u);
    EXPECT_EQ(m_hix.Last("ContinueMessageItem").ints, std::vector<int64_t>{2});
    EXPECT_TRUE(pNext->m_pins.empty());
}

// A message that does not wait cannot offer two answers, so the two settings pull each other
// along: yes/no forces waiting, and showing forces a single button, restores the label and
// deselects the second output.
TEST_F(ProcedureStep, ButtonTypeKeepsTheTypeParametersAndOutputsConsistent)
{
    auto* pMessage = m_model.Make<CMessageItem>(StepMessageDescriptor());
    CKzoPin* pYes = pMessage->GetOutputPinFromType(kPinMessageOutput);
    CKzoPin* pNo = pMessage->GetOutputPinFromType(kPinMessageNoOut);

    pMessage->SetIntPropertyValue(MESSAGE_BUTTON_TYPE, MESSAGE_BUTTONS_YES_NO, this);
    EXPECT_EQ(pMessage->GetNotificationType(), MESSAGE_TYPE_WAIT);
    EXPECT_EQ(pYes->GetLabel(), L"Yes");
    EXPECT_EQ(pNo->GetLabel(), L"No");
    EXPECT_EQ(pNo->IsSelected(), 1);

    pMessage->SetIntPropertyValue(MESSAGE_NOTIFICATION_TYPE, MESSAGE_TYPE_SHOW, this);
    EXPECT_EQ(pMessage->GetMessageButtonType(), MESSAGE_BUTTONS_ONE);
    EXPECT_EQ(pYes->GetLabel(), L"Output");
    EXPECT_EQ(pNo->IsSelected(), 0);

    // Building the item's parameters changes nothing else.
    SSenderInfo build{KZO_SENDER_BUILD, -1};
    // With the build sender the buttons are stored without the side effects: the type remains
    // showing and the label remains "Output", although yes/no was just set.
    pMessage->SetIntPropertyValue(MESSAGE_BUTTON_TYPE, MESSAGE_BUTTONS_YES_NO, &build);
    EXPECT_EQ(pMessage->GetNotificationType(), MESSAGE_TYPE_SHOW);
    EXPECT_EQ(pYes->GetLabel(), L"Output");
}

// Both limits are inclusive: 120 characters and 10 lines pass, 121 and 11 do not. The methods take
// the count, not the text, and a refusal also sends a property notice.
TEST_F(ProcedureStep, MessageTextLimits)
{
    auto* pMessage = m_model.Make<CMessageItem>(StepMessageDescriptor());
    ItemNotifyRecorder notices(*pMessage);
    EXPECT_FALSE(pMessage->IsExceedsMaxCharCount(120));
    EXPECT_FALSE(pMessage->IsExceedsMaxLineCount(10));
    EXPECT_TRUE(notices.Records().empty());
    EXPECT_TRUE(pMessage->IsExceedsMaxCharCount(121));
    EXPECT_TRUE(pMessage->IsExceedsMaxLineCount(11));
    const auto records = notices.Records();
    ASSERT_EQ(records.size(), 2u);
    for (const auto& record : records) {
        EXPECT_EQ(record.nCode, KZO_NOTIFY_PROPERTY_CHANGED);
        EXPECT_EQ(record.nValue, 0);
        // The pointer field carries the parameter ID 100 as a number; it is not an address and
        // must not be dereferenced.
        EXPECT_EQ(record.pData, reinterpret_cast<void*>(intptr_t{100}));
    }
}

// Neither step waits for a result: Execute activates it and finishes it in the same call. With a
// wired output the path stays open, without one it is closed exactly once.
TEST_F(ProcedureStep, StartAndDelayCompleteAtOnceAndOnlyAnUnwiredOneEndsItsPath)
{
    struct Case { EKzoItemType eType; EKzoPinType eOutput; bool bWired; size_t nClosed; };
    const Case cases[] = {
        {kItemStart, 4, true, 0}, {kItemStart, 4, false, 1}, {kItemDelay, 18, true, 0}, {kItemDelay, 18, false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.eType << " wired " << c.bWired);
        m_yod.Clear();
        auto info = DescriptorBuilder(c.eType).InPin(kStepIn).OutPin(c.eOutput).Build();
        CActionPrimitive* pStep = nullptr;
        if (c.eType == kItemStart)
            pStep = m_model.Make<CStart>(info);
        else
            pStep = m_model.Make<CActionDelay>(info);
        CStepTarget* pNext = Target();
        if (c.bWired)
            ProcedureConnect(pStep, c.eOutput, pNext, kStepIn);

        pStep->Execute(nullptr, 0, nullptr);
        EXPECT_EQ(m_yod.Count("ActivateActionItem"), 1u);
        EXPECT_EQ(m_yod.Count("OnProcedureSequenceComplete"), c.nClosed);
        // A start passes control on through the execution manager, a delay itself.
        EXPECT_EQ(pNext->m_pins.size(), c.bWired && c.eType == kItemDelay ? 1u : 0u);
    }
}

TEST_F(ProcedureStep, PauseMessageIsEmptyWithoutItsParameter)
{
    auto* pPause = m_model.Make<CPauseContinue>(DescriptorBuilder(kItemPauseContinue)
                                                    .Param(100, L"Message", KYV_BSTR, 1, L"Check the tip")
                                                    .OutPin(kPinPauseContinueOutput)
                                                    .Build());
    // Built from the item kind alone, so it has no parameter 100 and the message must come back
    // empty instead of failing.
    auto* pBare = m_model.Make<CPauseContinue>(kItemPauseContinue);
    EXPECT_EQ(pPause->GetPauseMessage(), L"Check the tip");
    EXPECT_EQ(pBare->GetPauseMessage(), L"");
    EXPECT_FALSE(pPause->WaitForComplete(0));
}

} // namespace
