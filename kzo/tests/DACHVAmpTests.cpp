/*
 * Checks CDACHVAmpItem against a descriptor built in memory, so no palette file takes part. Each
 * test makes the item through a CTestModel, feeds it hardware replies, user edits or a connection
 * to a piezo tube, and reads the outcome back as parameters, pins, names or recorded calls.
 * KzoInterface is a shared singleton, so the last test destroys it both before and after using it
 * with a local fake.
 */
#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

#include "kzo/blocks/DACHVAmpItem.h"
#include "kzo/blocks/PiezoDriveItems.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoConnectionPoint.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/KzoParam.h"
#include "kzo/model/KzoParamInfo.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/ModelTestItems.h"
#include "kzo/tests/support/FakeHix.h"

namespace {

CClassRefPtr<CKzoItemInfo> DACHVTestDescriptor(EKzoItemType eType = kItemDACHVAmp1, double dFullScale = 1.0)
{
    DescriptorBuilder builder(eType);
    for (EKzoPinType ePin : {kPinDACHVAmpInput735, kPinDACHVAmpInput737, kPinDACHVAmpInput739, kPinDACHVAmpInput813})
        builder.InPin(ePin);
    builder.OutPin(kPinDACHVAmpHVOutput);
    // These selections start at 1, "off". In the tests the stored values follow the option order:
    // 0 for "+", 1 for "off" and 2 for "-".
    for (int32_t nID : {101, 102, 103, 104, 105, 110, 111, 112})
        builder.Param(nID, L"Source " + std::to_wstring(nID), KYV_I4, 0, int32_t{1}).Options({L"+", L"off", L"-"});
    // The item is expected to replace this range of ±1000 with ten times the full scale, so a
    // bound of 15 in a test cannot have come from here.
    builder.Param(106, L"Limit", KYV_R8, 1, 10.0).Range(-1000.0, 1000.0);
    builder.Param(107, L"Limit 2", KYV_R8, 1, -10.0).Range(-1000.0, 1000.0);
    builder.Param(108, L"Output", KYV_COMPOSITE, 0)
        .SubParam(200, L"Value", KYV_R8, 1, 0.0)
        .SubParam(201, L"Rate", KYV_R8, 1, 1.0);
    builder.Param(109, L"Full scale", KYV_R8, 1, dFullScale).Range(-1000.0, 1000.0);
    builder.Param(113, L"Half range", KYV_I4, 0, int32_t{0}).Options({L"off", L"on"});
    for (int32_t nID : {114, 115, 116, 117})
        builder.Param(nID, L"Computed " + std::to_wstring(nID), KYV_R8, 1, 0.0).Range(-1e9, 1e9);
    return builder.Build();
}

// Reads one parameter, or a member of a composite when nCompositeID is given: id 200 with
// composite 108 is the value inside parameter 108. A function that returns a value cannot use
// ASSERT, so after a failed lookup the caller still gets param as it stands.
CKzoParam DACHVParam(CKzoItem& item, int32_t nID, int32_t nCompositeID = -1)
{
    CKzoParam param;
    EXPECT_TRUE(item.GetProperty(nID, param, nCompositeID)) << nID;
    return param;
}

double DACHVDouble(CKzoItem& item, int32_t nID)
{
    return DACHVParam(item, nID).m_vtValue.GetValue<double>();
}

} // namespace

TEST(DACHVAmp, SourceSelectionRepliesDecodeByTheParametersMaskBit)
{
    struct Case {
        int32_t nID;
        const wchar_t* pReply;
        bool bAccepted;
        int32_t nValue;
    };
    // In the two-number replies the first holds the bits that are switched on and the second those
    // that are inverted. For 102 the bit is 2: "3 3" has it in both and gives 2, "3 1" only in the
    // first and gives 0, "1 1" lacks it and gives 1. For 110 the bit is 256. Parameter 113 takes a
    // single number, -1 giving 1, and ignores text after it.
    const Case cases[] = {
        {102, L"3 3", true, 2},  {102, L"3 1", true, 0},       {102, L"1 1", true, 1},
        {102, L"3", false, 0},   {102, L"3 x 3", false, 0},    {102, L"", false, 0},
        {110, L"256 0", true, 0}, {110, L"  256\t256 ", true, 2}, {111, L"15 0", true, 1},
        {113, L"-1", true, 1},   {113, L"0 junk", true, 0},    {113, L"ok", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.nID) + " " + std::string(c.pReply, c.pReply + std::wcslen(c.pReply)));
        CTestModel model;
        auto* pAmp = model.Make<CDACHVAmpItem>(DACHVTestDescriptor());
        CKzoParam param = DACHVParam(*pAmp, c.nID);
        const int32_t nBefore = param.m_vtValue.GetValue<int32_t>();
        EXPECT_EQ(pAmp->SetPropertyFromHW(param, c.pReply), c.bAccepted);
        EXPECT_EQ(DACHVParam(*pAmp, c.nID).m_vtValue.GetValue<int32_t>(), c.bAccepted ? c.nValue : nBefore);
    }
}

TEST(DACHVAmp, LimitCodeMapsTheWholeThirtyTwoBitRangeOntoTheLimits)
{
    CTestModel model;
    auto* pAmp = model.Make<CDACHVAmpItem>(DACHVTestDescriptor(kItemDACHVAmp1, 1.5));
    for (int32_t nID : {106, 107}) {
        const CKzoParam param = DACHVParam(*pAmp, nID);
        EXPECT_DOUBLE_EQ(param.m_vtMin.GetValue<double>(), -15.0) << nID;
        EXPECT_DOUBLE_EQ(param.m_vtMax.GetValue<double>(), 15.0) << nID;
    }
    struct Case {
        const wchar_t* pReply;
        double dValue;
    };
    // The codes from -2147483648 to 2147483647 span 4294967295 steps over 30 units, so code 0 lies
    // half a step above the middle, at 15/4294967295 or about 3.49e-9. The tolerance of 1e-15
    // tells that from 0.
    const Case cases[] = {{L"2147483647", 15.0}, {L"-2147483648", -15.0}, {L"0", 15.0 / 4294967295.0}};
    for (const auto& c : cases) {
        CKzoParam param = DACHVParam(*pAmp, 106);
        ASSERT_TRUE(pAmp->SetPropertyFromHW(param, c.pReply));
        EXPECT_NEAR(DACHVDouble(*pAmp, 106), c.dValue, 1e-15) << c.pReply;
    }
    EXPECT_NEAR(15.0 / 4294967295.0, 3.4924596556e-9, 1e-18);
    // The limits follow a new full scale.
    SSenderInfo user{1, -1};
    ASSERT_TRUE(pAmp->SetDoublePropertyValue(109, 2.0, &user));
    EXPECT_DOUBLE_EQ(DACHVParam(*pAmp, 107).m_vtMax.GetValue<double>(), 20.0);
}

TEST(DACHVAmp, HalfRangeHalvesTheInputRangesButNotTheOutputRange)
{
    CTestModel model;
    auto info = DACHVTestDescriptor();
    // Widened before the item is made, so that the ±1e-5 checked at the end has to come from the
    // item.
    CKzoParamInfo& value = *info->GetParamInfo(108)->m_pSubParamInfos->at(200);
    value.m_vtMinValue = KYVVARIANT(-1e9);
    value.m_vtMaxValue = KYVVARIANT(1e9);
    auto* pAmp = model.Make<CDACHVAmpItem>(info);
    auto* pTube = model.Make<CPiezoTubeItem>(
        DescriptorBuilder(kItemPiezoTube).InPin(kPinPiezoTubeInput433).InPin(kPinPiezoTubeInput435).Param(101, L"Y", KYV_R8, 1, 2e-6).Param(102, L"Z", KYV_R8, 1, 3e-6).Build());
    ASSERT_EQ(CKzoItem::ConnectItem(pAmp, pAmp->GetOutputPinFromType(kPinDACHVAmpHVOutput), pTube,
                                    pTube->GetInputPinFromType(kPinPiezoTubeInput433)),
              0);
    // The connected electrode counts as minus Y, so Y's 2e-6 enters negated and 114 becomes -2e-5,
    // while 115 uses Z's 3e-6 and becomes 3e-5. Half range turns them into -1e-5 and 1.5e-5 but
    // leaves 116 at -2e-5.
    const double o = -2e-6;
    EXPECT_DOUBLE_EQ(DACHVDouble(*pAmp, 114), o * 10.0);
    EXPECT_DOUBLE_EQ(DACHVDouble(*pAmp, 115), 3e-6 * 10.0);
    EXPECT_DOUBLE_EQ(DACHVDouble(*pAmp, 116), o * 10.0);
    EXPECT_EQ(pAmp->GetInputPinFromType(kPinDACHVAmpInput735)->GetUnit(), L"m");

    SSenderInfo user{1, -1};
    ASSERT_TRUE(pAmp->SetIntPropertyValue(113, 1, &user));
    EXPECT_DOUBLE_EQ(DACHVDouble(*pAmp, 114), o * 5.0);
    EXPECT_DOUBLE_EQ(DACHVDouble(*pAmp, 115), 3e-6 * 5.0);
    EXPECT_DOUBLE_EQ(DACHVDouble(*pAmp, 116), o * 10.0);
    EXPECT_DOUBLE_EQ(pAmp->GetInputPinFromType(kPinDACHVAmpInput739)->GetRange(), 3e-6 * 5.0);
    // The output value may span the halved input range.
    const CKzoParam output = DACHVParam(*pAmp, 200, 108);
    EXPECT_DOUBLE_EQ(output.m_vtMin.GetValue<double>(), -1e-5);
    EXPECT_DOUBLE_EQ(output.m_vtMax.GetValue<double>(), 1e-5);
}

TEST(DACHVAmp, ChannelOnATubesYMinusElectrodeFollowsTheTubesZSensitivity)
{
    CTestModel model;
    auto* pAmp = model.Make<CDACHVAmpItem>(DACHVTestDescriptor());
    auto* pTube = model.Make<CPiezoTubeItem>(
        DescriptorBuilder(kItemPiezoTube).InPin(kPinPiezoTubeInput433).InPin(kPinPiezoTubeInput435).Param(101, L"Y", KYV_R8, 1, 2e-6).Param(102, L"Z", KYV_R8, 1, 3e-6).Build());
    ASSERT_EQ(CKzoItem::ConnectItem(pAmp, pAmp->GetOutputPinFromType(kPinDACHVAmpHVOutput), pTube,
                                    pTube->GetInputPinFromType(kPinPiezoTubeInput433)),
              0);
    SSenderInfo user{1, -1};
    // A change to the tube after connecting must reach the amplifier: 115 becomes 7e-5 and 117 the
    // bare 7e-6.
    ASSERT_TRUE(pTube->SetDoublePropertyValue(102, 7e-6, &user));
    EXPECT_DOUBLE_EQ(DACHVDouble(*pAmp, 115), 7e-6 * 10.0);
    EXPECT_DOUBLE_EQ(DACHVDouble(*pAmp, 117), 7e-6);

    ASSERT_EQ(CKzoItem::RemoveConnection(pAmp, pAmp->GetOutputPinFromType(kPinDACHVAmpHVOutput), pTube,
                                         pTube->GetInputPinFromType(kPinPiezoTubeInput433)),
              0);
    EXPECT_DOUBLE_EQ(DACHVDouble(*pAmp, 114), 10.0);
    EXPECT_EQ(pAmp->GetOutputPinFromType(kPinDACHVAmpHVOutput)->GetUnit(), L"V");
}

TEST(DACHVAmp, ChannelNamesItsFifoAndSourceWords)
{
    const EKzoItemType types[] = {kItemDACHVAmp1, kItemDACHVAmp2, kItemDACHVAmp3, kItemDACHVAmp4,
                                  kItemDACHVAmp5, kItemDACHVAmp6, kItemDACHVAmp7, kItemDACHVAmp8};
    for (int32_t i = 0; i < 8; ++i) {
        CTestModel model;
        auto* pAmp = model.Make<CDACHVAmpItem>(DACHVTestDescriptor(types[i]));
        EXPECT_EQ(CDACHVAmpItem::GetDACHVAmpID(types[i]), i);
        EXPECT_EQ(pAmp->GetDACHVFifoName(), L"sau" + std::to_wstring(i) + L"_0-src");
    }
    // A type that is no channel gives 0 as well, like the first channel; the empty FIFO name below
    // tells the two apart.
    EXPECT_EQ(CDACHVAmpItem::GetDACHVAmpID(kItemDAC1), 0);
    CTestModel model;
    auto* pOther = model.Make<CDACHVAmpItem>(DACHVTestDescriptor(kItemDAC1));
    EXPECT_EQ(pOther->GetDACHVFifoName(), L"");

    auto* pAmp = model.Make<CDACHVAmpItem>(DACHVTestDescriptor());
    SSenderInfo user{1, -1};
    ASSERT_TRUE(pAmp->SetIntPropertyValue(112, 2, &user));
    // The preset text shows whether both strings get written. Parameter 101 is still off and must
    // name its source all the same.
    std::wstring strSource = L"none";
    std::wstring strOperation = L"none";
    pAmp->GetSAUBitpatAndOperation(112, strSource, strOperation);
    EXPECT_EQ(strSource, L"sau-CordicY");
    EXPECT_EQ(strOperation, L"niiac-inv");
    pAmp->GetSAUBitpatAndOperation(101, strSource, strOperation);
    EXPECT_EQ(strSource, L"sau-Xprocd");
    EXPECT_EQ(strOperation, L"niiac-dis");
    EXPECT_TRUE(pAmp->IsCompilingRequired(113, CKzoParam(), -1));
    EXPECT_FALSE(pAmp->IsCompilingRequired(114, CKzoParam(), -1));
}

TEST(DACHVAmp, ReportedInputRangeUpdatesTheChannelsPhysicalScaling)
{
    KzoInterface::Destroy();
    FakeHix hix;
    KzoInterface::GetInstance()->RegisterHixInterface(&hix);
    {
        // The inner scope ends the model before the interface is destroyed, and the interface goes
        // before the fake registered with it leaves the test.
        CTestModel model;
        auto* pAmp = model.Make<CDACHVAmpItem>(DACHVTestDescriptor());
        // Drops whatever was recorded while the item was made, so that only the two notifications
        // below are counted.
        hix.Clear();
        pAmp->OnPropertyChangeFromHW(115, DACHVParam(*pAmp, 115), nullptr);
        EXPECT_TRUE(hix.Calls().empty());
        pAmp->OnPropertyChangeFromHW(114, DACHVParam(*pAmp, 114), nullptr);
        const auto calls = hix.Calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].strName, "UpdateChannelPhysFS");
        EXPECT_EQ(calls[0].items, std::vector<CKzoItem*>{pAmp});
        EXPECT_EQ(calls[0].pins, std::vector<CKzoPin*>{pAmp->GetOutputPinFromType(kPinDACHVAmpHVOutput)});
    }
    KzoInterface::Destroy();
}
