#include <gtest/gtest.h>

#include <string>

#include "kzo/blocks/MicroscopeItem.h"
#include "kzo/blocks/PreAmplifierItems.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/KzoParam.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/ModelTestItems.h"

namespace {

CClassRefPtr<CKzoItemInfo> UXATestDescriptor(EKzoItemType eType, EKzoPinType eIn, EKzoPinType eOut)
{
    return DescriptorBuilder(eType).InPin(eIn).OutPin(eOut).Param(100, L"Gain", KYV_R8, 1, 1e-9).Build();
}

} // namespace

TEST(PreAmplifiers, ChannelInputsFeedTheirOwnOutputWhateverTheItemType)
{
    struct Case {
        EKzoItemType eType;
        EKzoPinType eIn;
        EKzoPinType eOut;
    };
    // The last row has the input of another type: its mapping still holds.
    const Case cases[] = {{9059, 493, 384}, {9067, 495, 386}, {9091, 497, 388}, {9059, 497, 388}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.eType * 1000 + c.eIn);
        CTestModel model;
        auto* pSource = model.Make<CKzoItem>(DescriptorBuilder(5000).OutPin(30, L"tip").Build());
        auto* pAmp = model.Make<CKyvUXAItem>(UXATestDescriptor(c.eType, c.eIn, c.eOut));
        CKzoPin* pSourcePin = pSource->GetOutputPinFromType(30);
        pSourcePin->SetLabel(L"Tip");
        pSourcePin->SetUnit(L"nA");
        ASSERT_EQ(CKzoItem::ConnectItem(pSource, pSourcePin, pAmp, pAmp->GetInputPinFromType(c.eIn)), 0);
        CKzoPin* pOut = pAmp->GetOutputPinFromType(c.eOut);
        EXPECT_EQ(pOut->GetLabel(), L"Tip");
        EXPECT_EQ(pOut->GetUnit(), L"nA");
        EXPECT_FLOAT_EQ(pOut->GetGain(), 1e-9f);
        ASSERT_EQ(CKzoItem::RemoveConnection(pSource, pSourcePin, pAmp, pAmp->GetInputPinFromType(c.eIn)), 0);
        EXPECT_EQ(pOut->GetLabel(), L"");
        EXPECT_EQ(pOut->GetUnit(), L"A");
    }
}

TEST(PreAmplifiers, ChannelBehindAControllerOutputKeepsAmperesAndTakesTheLabel)
{
    CTestModel model;
    auto* pConnector = model.Make<CLmqOutput>(
        DescriptorBuilder(9643).OutPin(568).Param(100, L"Label", KYV_BSTR, 0, std::wstring(L"Out 2")).Build());
    auto* pAmp = model.Make<CKyvUXAItem>(UXATestDescriptor(9067, 495, 386));
    CKzoPin* pOut = pAmp->GetOutputPinFromType(386);
    EXPECT_EQ(pOut->GetUnit(), L"A");
    pConnector->GetOutputPinFromType(568)->SetUnit(L"V");
    ASSERT_EQ(CKzoItem::ConnectItem(pConnector, pConnector->GetOutputPinFromType(568), pAmp,
                                    pAmp->GetInputPinFromType(495)),
              0);
    EXPECT_EQ(pOut->GetUnit(), L"A");
    EXPECT_EQ(pOut->GetLabel(), L"Out 2");

    SSenderInfo user{1, -1};
    ASSERT_TRUE(pAmp->SetDoublePropertyValue(100, 1e-6, &user));
    EXPECT_FLOAT_EQ(pOut->GetGain(), 1e-6f);
}
