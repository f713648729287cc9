#include <gtest/gtest.h>

#include "kzo/blocks/HWItem.h"
#include "kzo/items/ActionPrimitive.h"
#include "kzo/items/Excite.h"
#include "kzo/items/LoopItem.h"
#include "kzo/items/MessageItem.h"
#include "kzo/items/StateItem.h"
#include "kzo/tests/ModelTestItems.h"

TEST(ActionPrimitive, ParentStateIsTheFirstStateUpTheContainerChain)
{
    CTestModel model;
    auto* pState = model.Make<CStateItem>(3583);
    auto* pLoop = model.Make<CLoopItem>(3659);
    auto* pAction = model.Make<CActionPrimitive>(3677);
    auto* pTop = model.Make<CActionPrimitive>(3677);
    pState->AddChildItem(pLoop);
    pLoop->AddChildItem(pAction);

    EXPECT_EQ(pAction->GetActionContainer(), pLoop);
    EXPECT_EQ(pAction->GetParentState(), pState);
    EXPECT_EQ(pLoop->GetParentState(), pState);
    EXPECT_EQ(pState->GetParentState(), nullptr);
    EXPECT_EQ(pTop->GetParentState(), nullptr);

    // A loop outside every state gives no parent state to its children.
    pState->RemoveChildItem(pLoop);
    EXPECT_EQ(pLoop->GetActionContainer(), nullptr);
    EXPECT_EQ(pAction->GetParentState(), nullptr);
}

TEST(ActionSubKzoItem, RemoveChildItemTakesOutEveryOccurrence)
{
    CTestModel model;
    auto* pLoop = model.Make<CLoopItem>(3659);
    auto* pAction = model.Make<CActionPrimitive>(3677);
    auto* pOther = model.Make<CActionPrimitive>(3677);
    pLoop->AddChildItem(pAction);
    pLoop->AddChildItem(pOther);
    pLoop->AddChildItem(pAction);
    pLoop->RemoveChildItem(pAction);
    EXPECT_EQ(pLoop->GetChildItems(), std::list<CKzoItem*>{pOther});
    EXPECT_EQ(pAction->GetActionContainer(), nullptr);
    EXPECT_EQ(pOther->GetActionContainer(), pLoop);
}

TEST(MessageItem, ButtonTypeIsTheIntegerValueOfItsButtonParameter)
{
    CTestModel model;
    auto* pMessage = model.Make<CMessageItem>(
        DescriptorBuilder(3673).Param(CMessageItem::BUTTON_TYPE_PARAM_ID, L"Buttons", KYV_I4, 0, int32_t{1}).Build());
    EXPECT_EQ(pMessage->GetMessageButtonType(), 1);

    CKzoParam param;
    ASSERT_TRUE(pMessage->GetProperty(CMessageItem::BUTTON_TYPE_PARAM_ID, param, -1));
    param.m_vtValue = KYVVARIANT(int32_t{3});
    pMessage->SetProperty(CMessageItem::BUTTON_TYPE_PARAM_ID, param, nullptr, false, -1, true);
    EXPECT_EQ(pMessage->GetMessageButtonType(), 3);

    auto* pWithout = model.Make<CMessageItem>(3673);
    EXPECT_EQ(pWithout->GetMessageButtonType(), 0);
}

TEST(Excite, PropertyTableFollowsTheHardwareItem)
{
    CTestModel model;
    auto* pExcite = model.Make<CExcite>(3607);
    auto* pFirst = model.Make<CHWItem>(8231);
    auto* pSecond = model.Make<CHWItem>(8221);
    EXPECT_EQ(pExcite->GetHWItem(), nullptr);
    EXPECT_EQ(pExcite->GetHWItemPropertyMap(), nullptr);

    pExcite->SetHWItem(pFirst);
    ASSERT_NE(pExcite->GetHWItemPropertyMap(), nullptr);
    (*pExcite->GetHWItemPropertyMap())[104] = CKzoParam();

    // The table of an item pointed to before is kept for it.
    pExcite->SetHWItem(pSecond);
    EXPECT_TRUE(pExcite->GetHWItemPropertyMap()->empty());
    ASSERT_NE(pExcite->GetHWItemPropertyMap(pFirst->GetId()), nullptr);
    EXPECT_EQ(pExcite->GetHWItemPropertyMap(pFirst->GetId())->count(104), 1u);

    pExcite->SetHWItem(nullptr);
    EXPECT_EQ(pExcite->GetHWItemPropertyMap(), nullptr);
}
