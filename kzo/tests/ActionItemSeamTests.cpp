/*
 * Checks how action items relate to what surrounds them: the chain of containers, the child list
 * of a loop, the button parameter of a message and the property tables an excite item keeps for
 * hardware items. Each test builds its own CTestModel, takes its items from Make, changes a link
 * or a value and reads the result back through the getters.
 */
#include <gtest/gtest.h>

#include "kzo/blocks/HWItem.h"
#include "kzo/items/ActionPrimitive.h"
#include "kzo/items/Excite.h"
#include "kzo/items/LoopItem.h"
#include "kzo/items/MessageItem.h"
#include "kzo/items/StateItem.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/tests/ModelTestItems.h"

TEST(ActionPrimitive, ParentStateIsTheFirstStateUpTheContainerChain)
{
    CTestModel model;
    auto* pState = model.Make<CStateItem>(kItemState);
    auto* pLoop = model.Make<CLoopItem>(kItemLoop);
    auto* pAction = model.Make<CActionPrimitive>(kItemExitLoop);
    auto* pTop = model.Make<CActionPrimitive>(kItemExitLoop);
    pState->AddChildItem(pLoop);
    pLoop->AddChildItem(pAction);

    EXPECT_EQ(pAction->GetActionContainer(), pLoop);
    EXPECT_EQ(pAction->GetParentState(), pState);
    EXPECT_EQ(pLoop->GetParentState(), pState);
    // The search begins above the item itself, so a state is not its own parent state.
    EXPECT_EQ(pState->GetParentState(), nullptr);
    EXPECT_EQ(pTop->GetParentState(), nullptr);

    // A loop outside every state gives no parent state to its children.
    pState->RemoveChildItem(pLoop);
    EXPECT_EQ(pLoop->GetActionContainer(), nullptr);
    // The action is still inside the loop; the result is null because the chain now ends at the
    // loop.
    EXPECT_EQ(pAction->GetParentState(), nullptr);
}

TEST(ActionSubKzoItem, RemoveChildItemTakesOutEveryOccurrence)
{
    CTestModel model;
    auto* pLoop = model.Make<CLoopItem>(kItemLoop);
    auto* pAction = model.Make<CActionPrimitive>(kItemExitLoop);
    auto* pOther = model.Make<CActionPrimitive>(kItemExitLoop);
    pLoop->AddChildItem(pAction);
    pLoop->AddChildItem(pOther);
    pLoop->AddChildItem(pAction);
    // The list holds pAction, pOther, pAction at this point, so removing only the first match
    // would leave one behind.
    pLoop->RemoveChildItem(pAction);
    EXPECT_EQ(pLoop->GetChildItems(), std::list<CKzoItem*>{pOther});
    EXPECT_EQ(pAction->GetActionContainer(), nullptr);
    EXPECT_EQ(pOther->GetActionContainer(), pLoop);
}

TEST(MessageItem, ButtonTypeIsTheIntegerValueOfItsButtonParameter)
{
    CTestModel model;
    auto* pMessage =
        model.Make<CMessageItem>(DescriptorBuilder(kItemMessage)
                                     .Param(CMessageItem::BUTTON_TYPE_PARAM_ID, L"Buttons", KYV_I4, 0, int32_t{1})
                                     .Build());
    EXPECT_EQ(pMessage->GetMessageButtonType(), 1);

    CKzoParam param;
    // The whole parameter is read, changed and written back, so its other fields keep their
    // values.
    ASSERT_TRUE(pMessage->GetProperty(CMessageItem::BUTTON_TYPE_PARAM_ID, param, -1));
    param.m_vtValue = KYVVARIANT(int32_t{3});
    pMessage->SetProperty(CMessageItem::BUTTON_TYPE_PARAM_ID, param, nullptr, false, -1, true);
    EXPECT_EQ(pMessage->GetMessageButtonType(), 3);

    // Built without a button parameter, the message answers 0.
    auto* pWithout = model.Make<CMessageItem>(kItemMessage);
    EXPECT_EQ(pWithout->GetMessageButtonType(), 0);
}

TEST(Excite, PropertyTableFollowsTheHardwareItem)
{
    CTestModel model;
    auto* pExcite = model.Make<CExcite>(kItemActivate);
    auto* pFirst = model.Make<CHWItem>(kItemADC1);
    auto* pSecond = model.Make<CHWItem>(kItemDAC1);
    EXPECT_EQ(pExcite->GetHWItem(), nullptr);
    EXPECT_EQ(pExcite->GetHWItemPropertyMap(), nullptr);

    pExcite->SetHWItem(pFirst);
    ASSERT_NE(pExcite->GetHWItemPropertyMap(), nullptr);
    (*pExcite->GetHWItemPropertyMap())[104] = CKzoParam();

    // The table of an item pointed to before is kept for it.
    pExcite->SetHWItem(pSecond);
    // The entry 104 belongs to the first item's table and must not show up in the second's.
    EXPECT_TRUE(pExcite->GetHWItemPropertyMap()->empty());
    ASSERT_NE(pExcite->GetHWItemPropertyMap(pFirst->GetId()), nullptr);
    EXPECT_EQ(pExcite->GetHWItemPropertyMap(pFirst->GetId())->count(104), 1u);

    // Without a current item there is no current table, although tables were made for two items
    // before.
    pExcite->SetHWItem(nullptr);
    EXPECT_EQ(pExcite->GetHWItemPropertyMap(), nullptr);
}
