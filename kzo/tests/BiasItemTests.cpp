/*
 * Tests the limits, units and forwarding of a bias item, alone and connected to an output channel.
 * SBiasBench builds both items in a fresh model, and Connect joins the bias output to the channel
 * input. Tests then change a value or a pin and read the parameters back: 104 is the bias, 105 its
 * minimum, 102 its rate and 108 the flag for outside setting. Where forwarding matters, a FakeHix
 * registered with KzoInterface records the calls.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "kzo/items/BiasItem.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/ModelTestItems.h"
#include "kzo/tests/support/FakeHix.h"
#include "kzo/tests/ItemParamHelpers.h"

namespace {

constexpr EKzoPinType kBiasTestChannelIn = kPinCHDrive1Input703;
constexpr int32_t kBiasTestControl = 120;

CClassRefPtr<CKzoItemInfo> BiasTestInfo()
{
    return DescriptorBuilder(kItemBias)
        .GeneralProperties()
        .Param(102, L"Bias Rate", KYV_R8, 1, 1.0).Range(0.0, 1000.0).Unit(L"V/s")
        .Param(104, L"Bias", KYV_R8, 1, 0.0).Range(-100.0, 100.0).Unit(L"V")
        .Param(105, L"Minimum Bias", KYV_R8, 1, 0.0).Range(0.0, 100.0).Unit(L"V")
        .Param(108, L"Set Externally", KYV_I4, 1, int32_t{0}).Range(int32_t{0}, int32_t{1})
        .OutPin(kPinBiasOut, L"Bias")
        .Build();
}

// An output channel whose input names its control composite, as the channel blocks do.
CClassRefPtr<CKzoItemInfo> BiasTestChannelInfo()
{
    DescriptorBuilder builder(kItemLmqOutput);
    builder.GeneralProperties()
        .Param(kBiasTestControl, L"Output", KYV_COMPOSITE, 0)
        .SubParam(200, L"Value", KYV_R8, 1, 0.0)
        .SubParam(201, L"Rate", KYV_R8, 1, 1.0);
    builder.LastParam().m_nDefParamID = 12569;
    builder.InPin(kBiasTestChannelIn, L"Value");
    // Ties the input pin to composite 120. The forwarding and read-back tests expect exactly this
    // ID, not that of a sub-parameter.
    builder.LastPin().m_nLinkParamID = kBiasTestControl;
    return builder.Build();
}

// With a composite ID, nID names a sub-parameter inside that composite. A failed lookup is
// reported but does not stop the test.
double BiasTestDouble(CKzoItem& item, int32_t nID, int32_t nCompositeID = -1)
{
    CKzoParam param;
    EXPECT_TRUE(item.GetProperty(nID, param, nCompositeID)) << nID;
    return param.m_vtValue.GetValue<double>();
}

CKzoParam BiasTestParam(CKzoItem& item, int32_t nID)
{
    return ExpectParam(item, nID);
}

void ExpectLimits(CKzoItem& item, int32_t nID, double dMin, double dMax)
{
    SCOPED_TRACE(nID);
    const CKzoParam param = BiasTestParam(item, nID);
    EXPECT_DOUBLE_EQ(param.m_vtMin.GetValue<double>(), dMin);
    EXPECT_DOUBLE_EQ(param.m_vtMax.GetValue<double>(), dMax);
}

// A channel that records which of its parameters were asked to follow the controller.
class CBiasTestChannel : public CKzoItem {
public:
    using CKzoItem::CKzoItem;
    // Only records the ID and leaves the value alone, so a test sees exactly which requests
    // arrived.
    void UpdateParamValueFromHW(CKzoParam& param) override { m_updated.push_back(param.m_nID); }
    std::vector<int32_t> m_updated;
};

// Members are initialised in the order they are declared: the model has to come before the items,
// and the items before the pins taken from them.
struct SBiasBench {
    CTestModel model;
    CBiasItem* pBias = model.Make<CBiasItem>(BiasTestInfo());
    CBiasTestChannel* pChannel = model.Make<CBiasTestChannel>(BiasTestChannelInfo());
    CKzoPin* pOut = pBias->GetOutputPinFromType(kPinBiasOut);
    CKzoPin* pIn = pChannel->GetInputPinFromType(kBiasTestChannelIn);
    int user = 0;
    SSenderInfo userSender = SSenderInfo::FromPointer(&user);

    // A failed ASSERT leaves only this function; the calling test carries on.
    void Connect() { ASSERT_EQ(CKzoItem::ConnectItem(pBias, pOut, pChannel, pIn), 0); }
};

}  // namespace

TEST(BiasItem, MinimumMagnitudePushesTheBiasOutOfTheBandAroundZero)
{
    struct Case {
        double dBias;
        double dExpected;
    };
    const Case cases[] = {{0.2, 0.5}, {-0.2, -0.5}, {0.0, 0.5}, {0.7, 0.7}, {-0.7, -0.7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dBias);
        SBiasBench bench;
        // The bias is set while the minimum is still 0, so a value inside the later band is
        // accepted. Raising the minimum to 0.5 then moves it: -0.2 becomes -0.5, 0.0 goes to the
        // positive side and 0.7 stays.
        ASSERT_TRUE(bench.pBias->SetDoublePropertyValue(104, c.dBias, nullptr));
        ASSERT_TRUE(bench.pBias->SetDoublePropertyValue(105, 0.5, &bench.userSender));
        EXPECT_DOUBLE_EQ(BiasTestDouble(*bench.pBias, 104), c.dExpected);
    }
}

TEST(BiasItem, ConnectedChannelGivesRangeAndUnits)
{
    SBiasBench bench;
    bench.pBias->SetDoublePropertyValue(105, 0.5, nullptr);
    bench.pBias->SetDoublePropertyValue(104, 2.0, nullptr);
    bench.pIn->SetUnit(L"mV", false, false, nullptr);
    bench.Connect();
    // The minimum of 0.5 forms the lower limit of a positive bias, while the minimum itself may
    // range from 0.
    ExpectLimits(*bench.pBias, 104, 0.5, 10.0);
    ExpectLimits(*bench.pBias, 105, 0.0, 10.0);
    EXPECT_EQ(BiasTestParam(*bench.pBias, 104).m_strUnit, L"mV");
    EXPECT_EQ(BiasTestParam(*bench.pBias, 105).m_strUnit, L"mV");
    // The rate takes the pin's unit with "/s" added.
    EXPECT_EQ(BiasTestParam(*bench.pBias, 102).m_strUnit, L"mV/s");

    // The channel's range and unit changes follow.
    bench.pIn->SetRange(2.5);
    // Only the upper limit follows the new range; the lower one still comes from the minimum.
    ExpectLimits(*bench.pBias, 104, 0.5, 2.5);
    bench.pIn->SetUnit(L"V");
    EXPECT_EQ(BiasTestParam(*bench.pBias, 102).m_strUnit, L"V/s");
}

TEST(BiasItem, NegativeBiasIsLimitedOnTheNegativeSide)
{
    SBiasBench bench;
    bench.pBias->SetDoublePropertyValue(105, 0.5, nullptr);
    bench.pBias->SetDoublePropertyValue(104, -2.0, nullptr);
    bench.Connect();
    // For a negative bias the limits are mirrored: the minimum of 0.5 becomes the upper limit
    // -0.5.
    ExpectLimits(*bench.pBias, 104, -10.0, -0.5);
    ASSERT_EQ(CKzoItem::RemoveConnection(bench.pBias, bench.pOut, bench.pChannel, bench.pIn), 0);
    // Without the channel the range shrinks to 1, and the bias of -2.0 is pulled up to -1.0.
    ExpectLimits(*bench.pBias, 104, -1.0, -0.5);
    EXPECT_DOUBLE_EQ(BiasTestDouble(*bench.pBias, 104), -1.0);
}

TEST(BiasItem, RemovingTheOutputFallsBackToOneVolt)
{
    SBiasBench bench;
    bench.pBias->SetDoublePropertyValue(105, 0.25, nullptr);
    bench.pBias->SetDoublePropertyValue(104, 3.0, nullptr);
    bench.pIn->SetUnit(L"mV", false, false, nullptr);
    bench.Connect();
    // A gain other than 1 is set so that the reset checked at the end is visible.
    bench.pOut->SetGain(2.0f);
    ASSERT_EQ(CKzoItem::RemoveConnection(bench.pBias, bench.pOut, bench.pChannel, bench.pIn), 0);
    ExpectLimits(*bench.pBias, 104, 0.25, 1.0);
    ExpectLimits(*bench.pBias, 105, 0.0, 1.0);
    // The bias is validated into its new limits.
    EXPECT_DOUBLE_EQ(BiasTestDouble(*bench.pBias, 104), 1.0);
    EXPECT_EQ(BiasTestParam(*bench.pBias, 104).m_strUnit, L"V");
    EXPECT_EQ(BiasTestParam(*bench.pBias, 105).m_strUnit, L"V");
    EXPECT_EQ(BiasTestParam(*bench.pBias, 102).m_strUnit, L"V/s");
    EXPECT_EQ(bench.pOut->GetUnit(), L"V");
    EXPECT_FLOAT_EQ(bench.pOut->GetGain(), 1.0f);
}

TEST(BiasItem, PushesTheBiasIntoTheChannelUnlessItWasDerivedOrWrittenBack)
{
    // The fake lives on this test's stack, so the hub that was given its address is destroyed
    // again before the test returns.
    KzoInterface::Destroy();
    FakeHix hix;
    KzoInterface::GetInstance()->RegisterHixInterface(&hix);
    {
        struct Case {
            intptr_t nSender;   // 0: a user's window
            bool bPushed;
            int32_t nExternalFlag;
        };
        // A user's change is forwarded and leaves the flag at 0. The item's own change and one
        // from the controller are not forwarded. The sender -7 is forwarded and also sets
        // parameter 108 to 1.
        const Case cases[] = {
            {0, true, 0},
            {KZO_SENDER_SELF, false, 0},
            {KZO_SENDER_CONTROLLER, false, 0},
            {-7, true, 1},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.nSender);
            SBiasBench bench;
            bench.Connect();
            // Drops calls recorded while connecting, so that only the change of the bias is
            // judged.
            hix.Clear();
            SSenderInfo sender = c.nSender == 0 ? bench.userSender : SSenderInfo{c.nSender, -1};
            ASSERT_TRUE(bench.pBias->SetDoublePropertyValue(104, 0.75, &sender));
            const auto calls = hix.Calls();
            const auto it = std::find_if(calls.begin(), calls.end(), [](const SFakeCall& call) {
                return call.strName == "SetHardwarespaceVariablesParam";
            });
            // An ASSERT, because the iterator is dereferenced below for the forwarded cases.
            ASSERT_EQ(it != calls.end(), c.bPushed);
            // The value arrives in sub-parameter 200 of the channel's control; when nothing is
            // forwarded it keeps its default of 0.0.
            EXPECT_DOUBLE_EQ(BiasTestDouble(*bench.pChannel, 200, kBiasTestControl), c.bPushed ? 0.75 : 0.0);
            if (c.bPushed) {
                ASSERT_EQ(it->items.size(), 1u);
                EXPECT_EQ(it->items.front(), bench.pChannel);
                ASSERT_EQ(it->params.size(), 1u);
                // The recorded call carries the whole composite, not sub-parameter 200.
                EXPECT_EQ(it->params.front().m_nID, kBiasTestControl);
            }
            EXPECT_EQ(BiasTestParam(*bench.pBias, 108).m_vtValue.GetValue<int32_t>(), c.nExternalFlag);
        }
    }
    KzoInterface::Destroy();
}

TEST(BiasItem, WithoutAChannelNothingIsPushed)
{
    KzoInterface::Destroy();
    FakeHix hix;
    KzoInterface::GetInstance()->RegisterHixInterface(&hix);
    {
        // Same change as in the forwarded user case, but Connect is not called. The inner block
        // ends the bench before the hub is destroyed.
        SBiasBench bench;
        ASSERT_TRUE(bench.pBias->SetDoublePropertyValue(104, 0.75, &bench.userSender));
        EXPECT_EQ(hix.Count("SetHardwarespaceVariablesParam"), 0u);
    }
    KzoInterface::Destroy();
}

TEST(BiasItem, OutsideProgramFlagIsNotRecordedInTheHistory)
{
    SBiasBench bench;
    // Only the combination of parameter 108 and true is refused: 108 with false and the bias with
    // true are both recorded.
    EXPECT_FALSE(bench.pBias->RecordHistoryOnParamChange(BiasTestParam(*bench.pBias, 108), true));
    EXPECT_TRUE(bench.pBias->RecordHistoryOnParamChange(BiasTestParam(*bench.pBias, 108), false));
    EXPECT_TRUE(bench.pBias->RecordHistoryOnParamChange(BiasTestParam(*bench.pBias, 104), true));
    EXPECT_TRUE(bench.pBias->ScriptGeneratable());
}

TEST(BiasItem, OutputPinShowsVoltsWithUnitGain)
{
    SBiasBench bench;
    // Starts from a different unit and gain, so that both must really be reset.
    bench.pOut->SetUnit(L"nm");
    bench.pOut->SetGain(3.0f);
    bench.pBias->SetPinsUnit();
    EXPECT_EQ(bench.pOut->GetUnit(), L"V");
    EXPECT_FLOAT_EQ(bench.pOut->GetGain(), 1.0f);
}

TEST(BiasItem, ReadingTheBiasFromTheControllerAsksTheChannelForItsControl)
{
    SBiasBench bench;
    CKzoParam bias = BiasTestParam(*bench.pBias, 104);
    // Without a connection the request reaches no channel. Once connected, the same request for
    // bias 104 arrives at the channel as its control, 120.
    bench.pBias->UpdateParamValueFromHW(bias);
    EXPECT_TRUE(bench.pChannel->m_updated.empty());
    bench.Connect();
    bench.pBias->UpdateParamValueFromHW(bias);
    EXPECT_EQ(bench.pChannel->m_updated, (std::vector<int32_t>{kBiasTestControl}));
}
