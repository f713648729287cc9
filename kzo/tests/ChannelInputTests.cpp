/*
 * Checks how CCHInput derives its full scale, decodes controller replies and follows the signal
 * source connected to it, and tests the integer parser ReadControllerIntegers on its own. Full
 * scale in 106 depends on the scale 100, gain 101, input type 102 and the item type, and it sets
 * the output gain and the limits of the input value. The helpers write and read through the
 * ordinary property calls, so these derived values are seen as any other caller would see them.
 * The last test builds the items from the delivered palette.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <cwchar>
#include <list>
#include <vector>
#include <string>
#include <typeinfo>

#include "kzo/blocks/CHInput.h"
#include "kzo/blocks/ControllerReply.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemProfile.h"
#include "kzo/model/ILUtility.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/KzoItemManager.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/KzoPinInfo.h"
#include "kzo/tests/ModelTestItems.h"

namespace {

// Gives the output pin type that belongs to an input type. Anything that is not input 1, 2 or 3
// ends up at 510, so the argument has to be one of the four channel inputs.
EKzoPinType ChannelInputOutput(EKzoItemType eType)
{
    return eType == kItemCHInput1 ? 504 : eType == kItemCHInput2 ? 506 : eType == kItemCHInput3 ? 508 : 510;
}

// Builds a descriptor with the parameters the input works on. The initial values, scale 1.0, unit
// V and pin name Channel, are also what the input shows again after its source is disconnected.
CClassRefPtr<CKzoItemInfo> ChannelInputInfo(EKzoItemType eType)
{
    auto info = DescriptorBuilder(eType)
                    .GeneralProperties()
                    .Param(100, L"Scale", KYV_R8, 1, 1.0).Range(-1000.0, 1000.0)
                    .Param(101, L"Gain", KYV_I4, 1, int32_t{0}).Range(int32_t{0}, int32_t{100})
                    .Param(102, L"Input Type", KYV_I4, 1, int32_t{0}).Range(int32_t{0}, int32_t{3})
                    .Param(104, L"Input", KYV_COMPOSITE, 0)
                    .SubParam(200, L"Value", KYV_R8, 1, 0.0)
                    .SubParam(201, L"Rate", KYV_R8, 1, 1.0)
                    .Param(105, L"Overload", KYV_I4, 1, int32_t{0})
                    .Param(106, L"Full Scale", KYV_R8, 1, 1.0).Unit(L"V")
                    .InPin(kTestPinIn11, L"Signal")
                    .OutPin(ChannelInputOutput(eType), L"Channel")
                    .Build();
    // Opens the limits of value and rate, which have none from the builder. The full scale test
    // can then tell that the narrower limits it reads come from the input.
    for (auto& [nSubID, pSub] : *info->GetParamInfo(104)->m_pSubParamInfos) {
        pSub->m_vtMinValue = KYVVARIANT(-1.0e6);
        pSub->m_vtMaxValue = KYVVARIANT(1.0e6);
    }
    return info;
}

// Starts from the stored parameter so that only the value changes; an unknown id ends this helper
// but not the calling test.
void ChannelInputSet(CKzoItem& item, int32_t nID, const KYVVARIANT& value)
{
    CKzoParam param;
    ASSERT_TRUE(item.GetProperty(nID, param));
    param.m_vtValue = value;
    SSenderInfo sender{0, -1};
    item.SetProperty(nID, param, &sender, true);
}

CKzoParam ChannelInputGet(CKzoItem& item, int32_t nID, int32_t nCompositeID = -1)
{
    CKzoParam param;
    EXPECT_TRUE(item.GetProperty(nID, param, nCompositeID));
    return param;
}

} // namespace

TEST(ControllerReply, ReadsLeadingIntegersUpToTheFirstOtherWord)
{
    using Ints = std::vector<int32_t>;
    struct Case {
        const wchar_t* pszReply;
        size_t nMax;
        Ints expected;
    };
    // A word counts only if the whole of it is an int32 number. "3.5", "12abc" and values one past
    // either end of the range therefore give nothing, and reading stops at the first such word, so
    // "3 x 4" gives only 3. The second field caps the count: "7 8 9" with a maximum of 2 gives 7
    // and 8.
    const Case cases[] = {
        {L"1 1", 2, {1, 1}},
        {L"  -2147483648\t2147483647 ", 2, {-2147483648, 2147483647}},
        {L"3 x 4", 3, {3}},
        {L"x", 2, {}},
        {L"", 2, {}},
        {L"7 8 9", 2, {7, 8}},
        {L"3.5", 1, {}},
        {L"2147483648", 1, {}},
        {L"-2147483649", 1, {}},
        {L"12abc", 1, {}},
        {L"-", 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << std::string(c.pszReply, c.pszReply + std::wcslen(c.pszReply)) << '"');
        EXPECT_EQ(ReadControllerIntegers(c.pszReply, c.nMax), c.expected);
    }
}

TEST(ChannelInput, FullScaleFollowsScaleGainAndInputType)
{
    struct Case {
        EKzoItemType eType;
        double dScale;
        int32_t nGain;
        int32_t nInputType;
        double dFullScale;
    };
    // Full scale is scale / 2^gain, times ten for some pairs of item and input type. Input 3 with
    // type 1 gives 10 / 8 * 10 = 12.5 and input 4 with type 3 gives 1.25, while input 1 gets the
    // factor ten with type 3 and input 2 gets none with type 1. Gain 100 needs floating point
    // scaling, as no integer shift reaches that far.
    const Case cases[] = {
        {kItemCHInput3, 10.0, 3, 1, 12.5}, {kItemCHInput4, 10.0, 3, 3, 1.25},
        {kItemCHInput1, 10.0, 3, 3, 12.5}, {kItemCHInput2, 1.0, 0, 1, 1.0},
        {kItemCHInput1, -4.0, 1, 0, -2.0}, {kItemCHInput3, 1.0, 100, 0, std::ldexp(1.0, -100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.eType << " " << c.nGain << " " << c.nInputType);
        // A new model for every row keeps settings of one case out of the next.
        CTestModel model;
        auto* pInput = model.Make<CCHInput>(ChannelInputInfo(c.eType));
        ChannelInputSet(*pInput, 100, c.dScale);
        ChannelInputSet(*pInput, 101, c.nGain);
        ChannelInputSet(*pInput, 102, c.nInputType);
        EXPECT_DOUBLE_EQ(ChannelInputGet(*pInput, 106).m_vtValue.GetValue<double>(), c.dFullScale);
        EXPECT_FLOAT_EQ(pInput->GetOutputPins().front()->GetGain(), static_cast<float>(c.dFullScale));
        const CKzoParam value = ChannelInputGet(*pInput, 200, 104);
        // The limits use the absolute value, so a negative scale still gives a minimum below the
        // maximum: -4 / 2 = -2 leads to limits of -2 and 2.
        EXPECT_DOUBLE_EQ(value.m_vtMax.GetValue<double>(), std::fabs(c.dFullScale));
        EXPECT_DOUBLE_EQ(value.m_vtMin.GetValue<double>(), -std::fabs(c.dFullScale));
    }
}

TEST(ChannelInput, ReadsGainAndFlagReplies)
{
    CTestModel model;
    auto* pInput = model.Make<CCHInput>(ChannelInputInfo(kItemCHInput3));
    struct Case {
        int32_t nID;
        const wchar_t* pszReply;
        bool bResult;
        int32_t nValue;
    };
    // A gain reply is a power of two and is stored as its exponent: 8 gives 3 and 512 gives 9.
    // Values such as 3 and 1024 are accepted but stored as 0. For 105 the reply 0 sets 1 and 4
    // sets 0. Unreadable or empty text is refused, and the value of the row before stays.
    const Case cases[] = {
        {101, L"8", true, 3}, {101, L"3", true, 0},   {101, L"512", true, 9}, {101, L"1024", true, 0},
        {101, L"2", true, 1}, {101, L"x", false, 1},  {105, L"0", true, 1},   {105, L"4", true, 0},
        {105, L"0", true, 1}, {105, L"", false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nID << " " << std::string(c.pszReply, c.pszReply + std::wcslen(c.pszReply)));
        CKzoParam param = ChannelInputGet(*pInput, c.nID);
        EXPECT_EQ(pInput->SetPropertyFromHW(param, c.pszReply), c.bResult);
        EXPECT_EQ(ChannelInputGet(*pInput, c.nID).m_vtValue.GetValue<int32_t>(), c.nValue);
    }
}

// The input takes unit, label and gain from the pin that feeds it. A source of type kItemUXALMQ
// also forces the input type to 0 and locks it until the connection is removed.
TEST(ChannelInput, FollowsItsSourceAndAFixedTypeSourceLocksTheInputType)
{
    CTestModel model;
    auto* pInput = model.Make<CCHInput>(ChannelInputInfo(kItemCHInput3));
    auto* pSource = model.Make<CKzoItem>(DescriptorBuilder(kItemUXALMQ).OutPin(kTestPinOut12).Build());
    CKzoPin* pSourceOut = pSource->GetOutputPins().front().get();
    pSourceOut->SetUnit(L"pA");
    pSourceOut->SetLabel(L"Current");
    pSourceOut->SetGain(4.0f);
    // Set to 1 before connecting, so the 0 read afterwards must come from the connection and not
    // from the default.
    ChannelInputSet(*pInput, 102, int32_t{1});
    CKzoPin* pIn = pInput->GetInputPins().front().get();
    CKzoPin* pOut = pInput->GetOutputPins().front().get();
    ASSERT_EQ(CKzoItem::ConnectItem(pSource, pSourceOut, pInput, pIn), 0);
    EXPECT_EQ(pOut->GetUnit(), L"pA");
    EXPECT_EQ(pOut->GetLabel(), L"Current");
    // The source's gain of 4 becomes the input's scale.
    EXPECT_DOUBLE_EQ(ChannelInputGet(*pInput, 100).m_vtValue.GetValue<double>(), 4.0);
    EXPECT_EQ(ChannelInputGet(*pInput, 106).m_strUnit, L"pA");
    EXPECT_EQ(ChannelInputGet(*pInput, 200, 104).m_strUnit, L"pA");
    EXPECT_EQ(ChannelInputGet(*pInput, 201, 104).m_strUnit, L"pA/s");
    EXPECT_EQ(ChannelInputGet(*pInput, 102).m_vtValue.GetValue<int32_t>(), 0);
    EXPECT_NE(ChannelInputGet(*pInput, 102).m_dwControlState & KZO_PARAM_DISABLED, 0u);

    ASSERT_EQ(CKzoItem::RemoveConnection(pSource, pSourceOut, pInput, pIn), 0);
    // Removing the source brings back the descriptor's unit, label and scale and opens the input
    // type again.
    EXPECT_EQ(pOut->GetUnit(), L"V");
    EXPECT_EQ(pOut->GetLabel(), L"Channel");
    EXPECT_DOUBLE_EQ(ChannelInputGet(*pInput, 100).m_vtValue.GetValue<double>(), 1.0);
    EXPECT_EQ(ChannelInputGet(*pInput, 106).m_strUnit, L"V");
    EXPECT_EQ(ChannelInputGet(*pInput, 102).m_dwControlState & KZO_PARAM_DISABLED, 0u);
}

// Checks that the palette describes the four inputs with the expected parameters and output pin,
// and that the manager builds them as CCHInput.
TEST(ChannelInput, FactoryBuildsTheDeliveredKinds)
{
    CItemProfile profile;
    const std::wstring path = CILUtility::GetModuleFolder() + L"defaultpalette.xml";
    ASSERT_EQ(profile.LoadPalette(path.c_str()), 1);
    for (EKzoItemType eType : {kItemCHInput1, kItemCHInput2, kItemCHInput3, kItemCHInput4}) {
        SCOPED_TRACE(eType);
        CKzoItemInfo* pInfo = profile.GetItemInfoFromType(eType);
        ASSERT_NE(pInfo, nullptr);
        ASSERT_EQ(pInfo->GetOutPinInfo().size(), 1u);
        EXPECT_EQ(pInfo->GetOutPinInfo().front()->m_ePinType, ChannelInputOutput(eType));
        for (int32_t nID : {100, 101, 102, 104, 105, 106})
            EXPECT_NE(pInfo->GetParamInfo(nID), nullptr) << nID;
        auto pItem = CKzoItemManager::Instance()->CreateItem(pInfo);
        ASSERT_TRUE(pItem);
        EXPECT_EQ(typeid(*pItem), typeid(CCHInput));
        EXPECT_EQ(pItem->GetType(), eType);
        std::list<CKzoPin*> pins;
        static_cast<CCHInput*>(pItem.get())->GetWatchableChannels(pins);
        // Inputs 3 and 4 offer their output as a watchable channel; 1 and 2 offer none.
        EXPECT_EQ(pins.size(), eType == kItemCHInput3 || eType == kItemCHInput4 ? 1u : 0u);
    }
}
