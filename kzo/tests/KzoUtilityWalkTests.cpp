/*
 * Builds small item trees and wired item graphs in a CTestModel and checks what the CKzoUtility
 * walks return for them. The trees nest items in states, loops and action composites, because the
 * walks differ in which of these they enter and in whether they clear the out list. Items are made
 * first, then nested or wired, and then handed over as an explicit top-level list. Results are
 * mostly compared as whole lists, so the order counts as well as the membership. The later tests
 * connect pins to show when a graph is one sequence and when it forks.
 */
#include <gtest/gtest.h>

#include "kzo/blocks/HWItem.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/SweepContext.h"
#include "kzo/items/ActionPrimitive.h"
#include "kzo/items/Excite.h"
#include "kzo/items/LoopItem.h"
#include "kzo/items/MessageItem.h"
#include "kzo/items/StateItem.h"
#include "kzo/model/CompositeItem.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/KzoUtility.h"
#include "kzo/tests/ModelTestItems.h"

namespace {

// The tests use this type where a walk should meet an ordinary item that holds no others.
constexpr EKzoItemType kWalkPlain = kItemLockin8101;

CKzoItemList WalkItems(std::initializer_list<CKzoItem*> items)
{
    return CKzoItemList(items);
}

// The button parameter has to be declared here, since WalkSetButtons reads it back and asserts
// that it exists. Its default 0 keeps a message out of the yes/no list until the value is changed.
CClassRefPtr<CKzoItemInfo> WalkMessageDescriptor()
{
    return DescriptorBuilder(kItemMessage)
        .Param(CMessageItem::BUTTON_TYPE_PARAM_ID, L"Buttons", KYV_I4, 0, int32_t{0})
        .Build();
}

void WalkSetButtons(CMessageItem* pMessage, int32_t nType)
{
    // The whole parameter is read, changed in its value and written back, so that its other fields
    // go back as they were read. A failed ASSERT_TRUE returns from this helper alone; the calling
    // test goes on.
    CKzoParam param;
    ASSERT_TRUE(pMessage->GetProperty(CMessageItem::BUTTON_TYPE_PARAM_ID, param, -1));
    param.m_vtValue = KYVVARIANT(nType);
    pMessage->SetProperty(CMessageItem::BUTTON_TYPE_PARAM_ID, param, nullptr, false, -1, true);
}

// A controller control: a composite parameter whose descriptor marks a ramped value.
CClassRefPtr<CKzoItemInfo> WalkHardwareWithControl(EKzoItemType eType)
{
    DescriptorBuilder builder(eType);
    builder.Param(100, L"Setpoint", KYV_COMPOSITE, 0)
        .SubParam(200, L"Value", KYV_R8, 0, 0.0)
        .SubParam(201, L"Rate", KYV_R8, 0, 1.0);
    // The sweep context test asserts IsLmqControl on parameter 100 built here before it expects a
    // controller context for it.
    builder.LastParam().m_nDefParamID = 12569;
    return builder.Build();
}

} // namespace

TEST(KzoUtilityWalks, GetAllItemsListsAChildThatAlsoStandsAtTopLevelOnce)
{
    CTestModel model;
    auto* pComposite = model.Make<CCompositeItem>(kItemActionComposite);
    auto* pChild = model.Make(kWalkPlain);
    auto* pState = model.Make<CStateItem>(kItemState);
    auto* pInState = model.Make(kWalkPlain);
    pComposite->UpdateCompositeItemList(pChild, false);
    pState->AddChildItem(pInState);

    CKzoItemList all;
    CKzoUtility::GetAllItems(WalkItems({pComposite, pChild, pState}), all);
    // pChild can be reached twice, through pComposite and as the second top-level entry, yet it is
    // expected once, right after the composite. pInState follows the state that holds it.
    EXPECT_EQ(all, WalkItems({pComposite, pChild, pState, pInState}));

    // What out held already is not listed again.
    CKzoItemList more{pInState};
    CKzoUtility::GetAllItems(WalkItems({pState}), more);
    // pInState keeps its earlier place at the front, ahead of the state that holds it.
    EXPECT_EQ(more, WalkItems({pInState, pState}));
}

TEST(KzoUtilityWalks, FirstLevelItemsSkipWatchItemsAndOnlyTheFirstFormClearsItsOutList)
{
    CTestModel model;
    auto* pStart = model.Make(kItemStart);
    auto* pWatch = model.Make(kItemWatch);
    auto* pWired = model.Make(kWalkPlain);
    // Clearing the flag is enough to keep this item out of both results, although it stands in the
    // list itself.
    pWired->m_bFirstLevel = false;
    auto* pComposite = model.Make<CCompositeItem>(kItemActionComposite);
    auto* pInner = model.Make(kItemCondition);
    pComposite->UpdateCompositeItemList(pInner, false);
    auto* pOld = model.Make(kWalkPlain);

    const CKzoItemList list = WalkItems({pStart, pWatch, pWired, pComposite});
    CKzoItemList out{pOld};
    // This form drops pOld and lists the composite itself, without looking inside it.
    CKzoUtility::GetFirstLevelItems(list, out);
    EXPECT_EQ(out, WalkItems({pStart, pComposite}));

    CKzoItemList kept{pOld};
    // This form appends after pOld and puts the inner condition in the composite's place, so the
    // result is pOld, pStart, pInner.
    CKzoUtility::GetFirstLevelItems2(list, kept);
    EXPECT_EQ(kept, WalkItems({pOld, pStart, pInner}));

    EXPECT_EQ(CKzoUtility::GetFirstLevelWatchItem(list), pWatch);
    EXPECT_EQ(CKzoUtility::GetActionStartItem(list), pStart);
    // A start item must also carry the first-level flag: once it is cleared, the same list has no
    // start and the answer is null.
    pStart->m_bFirstLevel = false;
    EXPECT_EQ(CKzoUtility::GetActionStartItem(list), nullptr);
}

TEST(KzoUtilityWalks, GetCountOfTypeCountsInsideStatesOnlyWhenAsked)
{
    CTestModel model;
    auto* pState = model.Make<CStateItem>(kItemState);
    auto* pLoop = model.Make<CLoopItem>(kItemLoop);
    auto* pComposite = model.Make<CCompositeItem>(kItemActionComposite);
    pState->AddChildItem(model.Make(kItemCondition));
    pLoop->AddChildItem(model.Make(kItemCondition));
    pComposite->UpdateCompositeItemList(model.Make(kItemCondition), false);
    const CKzoItemList list = WalkItems({model.Make(kItemCondition), pState, pLoop, pComposite});

    // Four conditions exist: one at top level and one each in the loop, the composite and the
    // state. Those in the loop and the composite count in both modes, so false gives 1 + 1 + 1 = 3
    // and true adds the one in the state for 4.
    EXPECT_EQ(CKzoUtility::GetCountOfType(list, false, kItemCondition), 3);
    EXPECT_EQ(CKzoUtility::GetCountOfType(list, true, kItemCondition), 4);
    EXPECT_EQ(CKzoUtility::GetCountOfType(list, true, kItemState), 1);
    // Four items stand at top level and the composite drops out, which leaves the condition, the
    // state and the loop. Their contents are not counted.
    EXPECT_EQ(CKzoUtility::GetNonCompositeItems(list), 3);
    EXPECT_TRUE(CKzoUtility::IsItemTypeInList(list, kItemLoop));
    EXPECT_FALSE(CKzoUtility::IsItemTypeInList(list, kItemWatch));
}

TEST(KzoUtilityWalks, SearchesDescendWhereEachWalkSays)
{
    CTestModel model;
    // outer state { loop { state2 { script condition, message(yes/no) } }, watch }, composite { condition, state3 }
    auto* pState = model.Make<CStateItem>(kItemState);
    auto* pLoop = model.Make<CLoopItem>(kItemLoop);
    auto* pState2 = model.Make<CStateItem>(kItemState);
    auto* pScript = model.Make(kItemScriptCondition);
    auto* pYesNo = model.Make<CMessageItem>(WalkMessageDescriptor());
    auto* pPlainMessage = model.Make<CMessageItem>(WalkMessageDescriptor());
    auto* pWatch = model.Make(kItemWatch);
    auto* pComposite = model.Make<CCompositeItem>(kItemActionComposite);
    auto* pCondition = model.Make(kItemCondition);
    auto* pState3 = model.Make<CStateItem>(kItemState);
    // Just one of the two messages gets the yes/no type, so the yes/no walk has to tell it from
    // pPlainMessage in the same state.
    WalkSetButtons(pYesNo, CMessageItem::BUTTON_TYPE_YES_NO);
    pState->AddChildItem(pLoop);
    pState->AddChildItem(pWatch);
    pLoop->AddChildItem(pState2);
    pState2->AddChildItem(pScript);
    pState2->AddChildItem(pYesNo);
    pState2->AddChildItem(pPlainMessage);
    pComposite->UpdateCompositeItemList(pCondition, false);
    pComposite->UpdateCompositeItemList(pState3, false);
    const CKzoItemList list = WalkItems({pState, pComposite});

    CKzoItemList out;
    // The script condition lies three containers deep, in a state in a loop in a state, so this
    // walk must enter both kinds.
    CKzoUtility::GetScriptConditionItemList(list, out);
    EXPECT_EQ(out, WalkItems({pScript}));
    out.clear();
    CKzoUtility::GetYesNoMessageItemList(list, out);
    EXPECT_EQ(out, WalkItems({pYesNo}));
    out.clear();
    CKzoUtility::GetConditionItemList(list, out);
    // The script condition is not taken for a condition: pScript is absent, and the condition
    // inside the composite is listed.
    EXPECT_EQ(out, WalkItems({pCondition}));
    out.clear();
    CKzoUtility::GetWatchItemList(list, out, false);
    EXPECT_EQ(out, WalkItems({pWatch}));
    out.clear();
    // The flag decides whether the watch item inside pState is listed: false finds it, true leaves
    // the list empty.
    CKzoUtility::GetWatchItemList(list, out, true);
    EXPECT_TRUE(out.empty());

    // A state found at top level is the answer; loops and action composites are searched.
    EXPECT_EQ(CKzoUtility::GetFirstSubState(list), pState);
    EXPECT_EQ(CKzoUtility::GetFirstSubState(WalkItems({pLoop})), pState2);
    EXPECT_EQ(CKzoUtility::GetFirstSubState(WalkItems({pComposite})), pState3);
    EXPECT_EQ(CKzoUtility::GetFirstSubState(WalkItems({pWatch})), nullptr);

    // Both messages lie in pState2; the one added first is returned. No start item exists in the
    // tree, so the next search gives null.
    EXPECT_EQ(CKzoUtility::GetFirstItemOfType(list, kItemMessage), pYesNo);
    EXPECT_EQ(CKzoUtility::GetFirstItemOfType(list, kItemStart), nullptr);

    // An item of the type is listed and not descended into.
    out.clear();
    CKzoUtility::GetSubItemList(list, out, kItemState);
    // pState2 is absent because it lies inside pState, which matched already. pState3 is listed
    // because the composite around it is of another type and is entered.
    EXPECT_EQ(out, WalkItems({pState, pState3}));
}

TEST(KzoUtilityWalks, ActivationsAreFoundThroughLoopsAndActionComposites)
{
    CTestModel model;
    auto* pSweep = model.Make<CHWItem>(kItemSweepContext1);
    auto* pHardware = model.Make<CHWItem>(kItemADC1);
    auto* pExciteSweep = model.Make<CExcite>(kItemActivate);
    auto* pExciteHW = model.Make<CExcite>(kItemActivate);
    auto* pExciteInState = model.Make<CExcite>(kItemActivate);
    // SetHWItem links an activation to the item it activates. The searches for sweep contexts and
    // activated items look at the type of that linked item, as the activations themselves share
    // one type.
    pExciteSweep->SetHWItem(pSweep);
    pExciteHW->SetHWItem(pHardware);
    pExciteInState->SetHWItem(pHardware);
    auto* pLoop = model.Make<CLoopItem>(kItemLoop);
    auto* pComposite = model.Make<CCompositeItem>(kItemActionComposite);
    auto* pState = model.Make<CStateItem>(kItemState);
    pLoop->AddChildItem(pExciteSweep);
    pComposite->UpdateCompositeItemList(pExciteHW, false);
    pState->AddChildItem(pExciteInState);
    const CKzoItemList list = WalkItems({pLoop, pComposite, pState});

    CKzoItemList out;
    CKzoUtility::GetActivateItemList(list, out);
    // pExciteInState is left out because this walk does not enter states. GetActivatedItem below
    // does: given pState alone, it still finds pHardware.
    EXPECT_EQ(out, WalkItems({pExciteSweep, pExciteHW}));
    out.clear();
    CKzoUtility::GetSweepContextlist(list, out);
    // The activation is listed, not the sweep item it leads to, whereas GetActivatedItem returns
    // the linked item.
    EXPECT_EQ(out, WalkItems({pExciteSweep}));

    EXPECT_EQ(CKzoUtility::GetActivatedItem(list, kItemADC1), pHardware);
    EXPECT_EQ(CKzoUtility::GetActivatedItem(WalkItems({pState}), kItemADC1), pHardware);
    // One matching type in the list is enough: nothing here has the first type, and the second
    // finds pSweep.
    EXPECT_EQ(CKzoUtility::GetActivatedItem(list, std::list<EKzoItemType>{kItemSweepContext2, kItemSweepContext1}),
              pSweep);
    EXPECT_EQ(CKzoUtility::GetActivatedItem(list, kItemSweepContext3), nullptr);
}

TEST(KzoUtilityWalks, GetSweepCnxtListAddsOneContextPerSweepItemAndControllerControl)
{
    CTestModel model;
    auto* pSweep = model.Make<CHWItem>(kItemSweepContext2);
    auto* pHardware = model.Make<CHWItem>(WalkHardwareWithControl(kItemZPIController));
    auto* pFirst = model.Make<CExcite>(kItemActivate);
    auto* pSecond = model.Make<CExcite>(kItemActivate);
    auto* pControl = model.Make<CExcite>(kItemActivate);
    auto* pControlAgain = model.Make<CExcite>(kItemActivate);
    // Both activations point at one sweep item, which must give one context and not two.
    pFirst->SetHWItem(pSweep);
    pSecond->SetHWItem(pSweep);
    // Each of these activations carries control 100 of the same hardware item and an unrelated
    // parameter 7, which must add no context.
    for (CExcite* pExcite : {pControl, pControlAgain}) {
        pExcite->SetHWItem(pHardware);
        CKzoParam control;
        ASSERT_TRUE(pHardware->GetProperty(100, control, -1));
        ASSERT_TRUE(control.IsLmqControl());
        CKzoParam plain;
        plain.m_nID = 7;
        (*pExcite->GetHWItemPropertyMap())[100] = control;
        (*pExcite->GetHWItemPropertyMap())[7] = plain;
    }
    auto* pState = model.Make<CStateItem>(kItemState);
    pState->AddChildItem(pControl);
    pState->AddChildItem(pControlAgain);

    std::vector<SSweepContext> contexts;
    // The two activations of pSweep collapse into one context, and with false pState contributes
    // nothing, so the count is 1. The next call passes true and appends its one control context,
    // so it returns the new total of 2 with the sweep item still at index 0.
    EXPECT_EQ(CKzoUtility::GetSweepCnxtList(WalkItems({pFirst, pSecond, pState}), false, contexts), 1);
    EXPECT_EQ(contexts[0].m_nKind, SSweepContext::KIND_SWEEP_ITEM);
    EXPECT_EQ(contexts[0].m_pItem, pSweep);
    // A sweep item's context has no parameter, while a control's context points to the parameter
    // concerned. A reader has to check the kind before using m_pParam.
    EXPECT_EQ(contexts[0].m_pParam, nullptr);

    // Two activate items setting the same control of one item give one context.
    EXPECT_EQ(CKzoUtility::GetSweepCnxtList(WalkItems({pState}), true, contexts), 2);
    EXPECT_EQ(contexts[1].m_nKind, SSweepContext::KIND_CONTROLLER_CONTROL);
    EXPECT_EQ(contexts[1].m_pItem, pHardware);
    ASSERT_NE(contexts[1].m_pParam, nullptr);
    EXPECT_EQ(contexts[1].m_pParam->m_nID, 100);
}

TEST(KzoUtilityWalks, UpdateActionNotifyIDNumbersOnlyActionPrimitives)
{
    CTestModel model;
    auto* pFirst = model.Make<CActionPrimitive>(kItemExitLoop);
    auto* pPlain = model.Make(kWalkPlain);
    auto* pState = model.Make<CStateItem>(kItemState);
    auto* pInside = model.Make<CActionPrimitive>(kItemExitLoop);
    pState->AddChildItem(pInside);

    // Numbers are given in list order from 5000. pPlain takes none and leaves no gap, so pState,
    // which counts as an action primitive, gets 5001.
    CKzoUtility::UpdateActionNotifyID(WalkItems({pFirst, pPlain, pState}), 5000);
    EXPECT_EQ(pFirst->GetNotifyID(), 5000);
    EXPECT_EQ(pState->GetNotifyID(), 5001);
    // Top level only.
    EXPECT_EQ(pInside->GetNotifyID(), 0);
}

TEST(KzoUtilityWalks, UpdateActionContainersReachesTheItemsOfStates)
{
    CTestModel model;
    auto* pLoop = model.Make<CLoopItem>(kItemLoop);
    auto* pState = model.Make<CStateItem>(kItemState);
    auto* pInState = model.Make<CActionPrimitive>(kItemExitLoop);
    auto* pInLoop = model.Make<CActionPrimitive>(kItemExitLoop);
    pState->AddChildItem(pInState);
    pLoop->AddChildItem(pInLoop);
    auto* pTop = model.Make<CActionPrimitive>(kItemExitLoop);

    // A state hands the container it is given on to its items, so pInState ends up with pLoop and
    // not with pState.
    CKzoUtility::UpdateActionContainers(WalkItems({pTop, pState, pLoop}), pLoop);
    EXPECT_EQ(pTop->GetActionContainer(), pLoop);
    EXPECT_EQ(pState->GetActionContainer(), pLoop);
    EXPECT_EQ(pInState->GetActionContainer(), pLoop);
}

TEST(KzoUtilityWalks, WaitForCompleteAsksEveryItem)
{
    CTestModel model;
    auto* pA = model.Make(kWalkPlain);
    auto* pB = model.Make(kWalkPlain);
    EXPECT_FALSE(CKzoUtility::WaitForComplete(WalkItems({pA, pB})));
    // pB stands second, so the walk has to go on after pA answers no. One waiting item makes the
    // whole list wait, and an empty list does not wait.
    pB->m_bWaits = true;
    EXPECT_TRUE(CKzoUtility::WaitForComplete(WalkItems({pA, pB})));
    EXPECT_FALSE(CKzoUtility::WaitForComplete(WalkItems({})));
}

TEST(KzoUtilityWalks, PinExposureDependsOnTypeAndFileVersion)
{
    struct Case { EKzoPinType type; int version; bool exposable; };
    // The message pins are the ones whose answer changes between rows: hidden for version 2005,
    // exposed for 2006, and -1 answers like 2006. Types 6 and 9 stay hidden even for -1, and type
    // 0 even for 2012.
    const Case cases[] = {
        {2, 2005, true},
        {4, 1000, true},
        {kPinWatchTrueOut, 2005, true},
        {kPinWatchFalseOut, -1, true},
        {kPinScriptConditionTrueOut, 2012, true},
        {kPinScriptConditionFalseOut, 2006, true},
        {kPinMessageOutput, 2005, false},
        {kPinMessageOutput, 2006, true},
        {kPinMessageOutput, -1, true},
        {kPinMessageNoOut, 2005, false},
        {kPinMessageNoOut, 2006, true},
        {kPinMessageNoOut, -1, true},
        {6, -1, false},
        {9, -1, false},
        {0, 2012, false},
    };
    CTestModel model;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " version " << c.version);
        auto* pItem = model.Make(DescriptorBuilder(kWalkPlain).OutPin(c.type).Build());
        // The item has one output pin, reached under number 1000; output numbers start there,
        // while input numbers start at 0.
        ASSERT_NE(pItem->GetOutputPin(1000), nullptr);
        EXPECT_EQ(CKzoUtility::IsPinExposibleToParentCompsoite(pItem->GetOutputPin(1000), c.version), c.exposable);
    }
    // A null pin is answered with false, so a caller may pass on a failed pin lookup unchecked.
    EXPECT_FALSE(CKzoUtility::IsPinExposibleToParentCompsoite(nullptr));
}

namespace {

// Makes an item with the given numbers of sequence pins. A step with no inputs can serve as the
// start of a sequence, and one with no outputs ends it. WireSequence reaches the pins as 0, 1 for
// inputs and 1000, 1001 for outputs.
CClassRefPtr<CKzoItemInfo> WalkSequenceStep(int nInputs, int nOutputs)
{
    DescriptorBuilder builder(kWalkPlain);
    for (int i = 0; i < nInputs; ++i)
        builder.InPin(kPinStateInitializeIn);
    for (int i = 0; i < nOutputs; ++i)
        builder.OutPin(kPinStateOutput);
    return builder.Build();
}

void WireSequence(CKzoItem* pFrom, int32_t nOut, CKzoItem* pTo, int32_t nIn)
{
    // ConnectItem returns 0 on success. The output pin must belong to the source and the input pin
    // to the target, so each is looked up on its own item.
    ASSERT_EQ(pFrom->ConnectItem(pFrom->GetOutputPin(nOut), pTo, pTo->GetInputPin(nIn)), 0);
}

// A start whose two outputs lead to two items.
struct SWalkFork {
    // The order of the members matters, because the tests unpack the struct by position into
    // source, left and right.
    CKzoItem* pSource = nullptr;
    CKzoItem* pLeft = nullptr;
    CKzoItem* pRight = nullptr;
};

SWalkFork MakeWalkFork(CTestModel& model)
{
    SWalkFork fork;
    fork.pSource = model.Make<CKzoItem>(WalkSequenceStep(0, 2));
    fork.pLeft = model.Make<CKzoItem>(WalkSequenceStep(1, 0));
    fork.pRight = model.Make<CKzoItem>(WalkSequenceStep(1, 0));
    // Each output leads to one item, so the fork lies in the item and not in a single pin.
    // ContainsParallelSequence and HaveParallelSequences answer differently for it.
    WireSequence(fork.pSource, 1000, fork.pLeft, 0);
    WireSequence(fork.pSource, 1001, fork.pRight, 0);
    return fork;
}

} // namespace

TEST(KzoUtilitySequences, SequenceFollowsConnectionsAndEndsWhereAnItemRepeats)
{
    CTestModel model;
    auto* pStart = model.Make<CKzoItem>(WalkSequenceStep(0, 1));
    // The second input takes the way back from pB, while input 0 is fed by the start.
    auto* pA = model.Make<CKzoItem>(WalkSequenceStep(2, 1));
    auto* pB = model.Make<CKzoItem>(WalkSequenceStep(1, 1));
    WireSequence(pStart, 1000, pA, 0);
    WireSequence(pA, 1000, pB, 0);
    WireSequence(pB, 1000, pA, 1);   // back to A: a loop
    // The list runs against the connections, so the order pStart, pA, pB has to come from
    // following the pins.
    const CKzoItemList list = WalkItems({pB, pA, pStart});

    EXPECT_FALSE(CKzoUtility::ContainsParallelSequence(list));
    // The list starts out holding pB. The result has pB once and at the end, which shows that the
    // old content is dropped when a sequence is found.
    CKzoItemList out{pB};
    CKzoUtility::GetSequenceList(list, out);
    EXPECT_EQ(out, WalkItems({pStart, pA, pB}));

    // From a pin the sequence is appended.
    CKzoItemList fromPin{pStart};
    // The walk begins at the item this pin leads to. pStart is in the result because the list held
    // it before.
    CKzoUtility::GetSequenceListFromPin(pStart->GetOutputPin(1000), fromPin);
    EXPECT_EQ(fromPin, WalkItems({pStart, pA, pB}));
    CKzoItemList none;
    // An input pin is followed to the item at its other end. Input 0 of pB is wired from pA, so
    // the sequence begins with pA, goes on to pB and ends where pB leads back to pA.
    CKzoUtility::GetSequenceListFromPin(pB->GetInputPin(0), none);
    EXPECT_EQ(none, WalkItems({pA, pB}));
}

TEST(KzoUtilitySequences, ParallelSequencesLeaveTheOutListAlone)
{
    CTestModel model;
    auto* pFirst = model.Make<CKzoItem>(WalkSequenceStep(0, 1));
    auto* pSecond = model.Make<CKzoItem>(WalkSequenceStep(0, 1));
    auto* pOld = model.Make<CKzoItem>(WalkSequenceStep(0, 0));
    CKzoItemList out{pOld};
    // Neither item has an input, so each one starts a sequence of its own.
    EXPECT_TRUE(CKzoUtility::ContainsParallelSequence(WalkItems({pFirst, pSecond})));
    CKzoUtility::GetSequenceList(WalkItems({pFirst, pSecond}), out);
    EXPECT_EQ(out, WalkItems({pOld}));
    // An empty list has no start to follow, and out keeps its content here too. A caller that
    // needs a fresh result has to clear the list itself.
    CKzoUtility::GetSequenceList(WalkItems({}), out);
    EXPECT_EQ(out, WalkItems({pOld}));

    // One start whose outputs lead to two items runs two sequences as well.
    const auto [pFork, pLeft, pRight] = MakeWalkFork(model);
    EXPECT_TRUE(CKzoUtility::ContainsParallelSequence(WalkItems({pFork, pLeft, pRight})));
    CKzoItemList forkOut{pOld};
    CKzoUtility::GetSequenceList(WalkItems({pFork, pLeft, pRight}), forkOut);
    EXPECT_EQ(forkOut, WalkItems({pOld}));
}

TEST(KzoUtilitySequences, SequenceStartsInsideACompositeThatComesFirst)
{
    CTestModel model;
    auto* pComposite = model.Make<CCompositeItem>(kItemActionComposite);
    auto* pInner = model.Make<CKzoItem>(WalkSequenceStep(0, 1));
    auto* pNext = model.Make<CKzoItem>(WalkSequenceStep(1, 0));
    pComposite->UpdateCompositeItemList(pInner, false);
    pComposite->UpdateCompositeItemList(pNext, false);
    WireSequence(pInner, 1000, pNext, 0);

    CKzoItemList out;
    // Just the composite is passed in, and its inner items appear in its place: pInner first,
    // since nothing leads to it, then pNext through the connection.
    CKzoUtility::GetSequenceList(WalkItems({pComposite}), out);
    EXPECT_EQ(out, WalkItems({pInner, pNext}));
}

TEST(KzoUtilitySequences, HaveParallelSequencesAsksEveryPin)
{
    CTestModel model;
    const auto [pSource, pLeft, pRight] = MakeWalkFork(model);
    // Two pins with one target each are not parallel by this check, though
    // ContainsParallelSequence calls the same fork parallel. The question is put to each pin by
    // itself.
    EXPECT_FALSE(CKzoUtility::HaveParallelSequences({pSource->GetOutputPin(1000), pSource->GetOutputPin(1001)}));
    // One pin that leads to two items forks the sequence.
    WireSequence(pSource, 1000, pRight, 0);
    // The forked pin stands second, so stopping after the first pin would miss it.
    EXPECT_TRUE(CKzoUtility::HaveParallelSequences({pSource->GetOutputPin(1001), pSource->GetOutputPin(1000)}));
    EXPECT_FALSE(CKzoUtility::HaveParallelSequences({}));
}
