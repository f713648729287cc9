#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "kzo/blocks/BasicSignalBlocks.h"
#include "kzo/blocks/LmqPLLItem.h"
#include "kzo/items/Signal.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/ModelTestItems.h"
#include "kzo/tests/support/FakeYod.h"
#include "kzo/tests/support/ItemNotifyRecorder.h"

namespace {

CClassRefPtr<CKzoItemInfo> PLLTestInfo()
{
    DescriptorBuilder builder(9767);
    builder.GeneralProperties();
    builder.Param(109, L"Mode", KYV_I4, 0, int32_t{2}).Options({L"Amplitude", L"Frequency", L"Both"});
    builder.Param(506, L"Divider 1", KYV_I4, 1, int32_t{0}).Range(int32_t{-2000000000}, int32_t{2000000000});
    builder.Param(511, L"Divider 2", KYV_I4, 1, int32_t{0}).Range(int32_t{-2000000000}, int32_t{2000000000});
    builder.Param(519, L"Master", KYV_BOOL, 2, true);
    builder.Param(600, L"Cut-off", KYV_I4, 0, int32_t{1}).Options({L"1 kHz", L"10 kHz"});
    builder.Param(602, L"Harmonic", KYV_R8, 1, 3.0).Range(-1.0e9, 1.0e9);
    // Composites give their value member; plain parameters their value.
    double dValue = 10.0;
    for (int32_t nID : {510, 515, 606, 607, 803, 804, 801, 802, 703, 704, 701, 702}) {
        const bool bComposite = nID == 510 || nID == 515 || nID == 606 || nID == 607 || nID == 801 || nID == 802 ||
                                nID == 701 || nID == 702;
        if (bComposite)
            builder.Param(nID, L"P" + std::to_wstring(nID), KYV_COMPOSITE, 0)
                .SubParam(200, L"Value", KYV_R8, 1, dValue)
                .SubParam(201, L"Rate", KYV_R8, 1, 1.0);
        else
            builder.Param(nID, L"P" + std::to_wstring(nID), KYV_R8, 1, dValue).Range(-1.0e9, 1.0e9);
        dValue += 1.0;
    }
    for (EKzoPinType ePin : {881, 883, 885, 889, 895, 903, 905, 911})
        builder.InPin(ePin);
    for (EKzoPinType ePin : {590, 594, 596, 598, 600, 602, 606, 608, 614})
        builder.OutPin(ePin);
    auto info = builder.Build();
    for (const auto& [nID, pParam] : info->GetParamInfoMap())
        if (pParam->m_pSubParamInfos)
            for (auto& [nSubID, pSub] : *pParam->m_pSubParamInfos) {
                pSub->m_vtMinValue = KYVVARIANT(-1.0e9);
                pSub->m_vtMaxValue = KYVVARIANT(1.0e9);
                pSub->m_strUnit = L"u" + std::to_wstring(nID);
            }
    return info;
}

void PLLSetInt(CKzoItem& item, int32_t nID, int32_t nValue)
{
    CKzoParam param;
    ASSERT_TRUE(item.GetProperty(nID, param));
    param.m_vtValue = KYVVARIANT(nValue);
    SSenderInfo sender{KZO_SENDER_FILE, -1};
    item.SetProperty(nID, param, &sender, false);
}

void PLLFeedStatus(CDigitalExcitation& excitation, int32_t nStatus)
{
    auto pSignal = std::make_shared<tagSSignal>(0, 1u, SIGNAL_DATA_INT32, &nStatus, 1.0f, L"", L"");
    excitation.GetOutputPinFromType(28)->SetData(pSignal);
    excitation.OnChangeSignal(excitation.GetOutputPinFromType(28));
}

} // namespace

TEST(PLLBlock, GroupOffsetsOnlyForThePLLBlock)
{
    struct Case {
        EKzoItemType eType;
        int32_t nDrive, nLockin, nDiss, nPLL;
    };
    for (const Case& c : {Case{9767, 400, 500, 600, 700}, Case{9403, 0, 0, 0, 0}, Case{9343, 0, 0, 0, 0},
                          Case{8641, 0, 0, 0, 0}}) {
        SCOPED_TRACE(c.eType);
        EXPECT_EQ(CLmqPLLItem::GetChDriveParamIdOffset(c.eType), c.nDrive);
        EXPECT_EQ(CLmqPLLItem::GetLockinParamIdOffset(c.eType), c.nLockin);
        EXPECT_EQ(CLmqPLLItem::GetDissPIParamIdOffset(c.eType), c.nDiss);
        EXPECT_EQ(CLmqPLLItem::GetPLLPIParamIdOffset(c.eType), c.nPLL);
    }
}

TEST(PLLBlock, DriveRangeDivisionStaysFiniteForAnyExponent)
{
    CTestModel model;
    auto* pPLL = model.Make<CLmqPLLItem>(PLLTestInfo());
    struct Case {
        int32_t e1;
        int32_t e2;
        double dKind1;
        double dKind2;
    };
    const Case cases[] = {
        {2, 1, 2.5, 1.25},
        {0, 0, 10.0, 10.0},
        {40, 0, std::ldexp(10.0, -30), std::ldexp(10.0, -30)},   // from a file: clamped, not undefined
        {31, 31, std::ldexp(10.0, -30), std::ldexp(10.0, -60)},
        {-3, 2, 10.0, 2.5},
        {2000000000, -2000000000, std::ldexp(10.0, -30), std::ldexp(10.0, -30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.e1 << " " << c.e2);
        PLLSetInt(*pPLL, 506, c.e1);
        PLLSetInt(*pPLL, 511, c.e2);
        EXPECT_DOUBLE_EQ(pPLL->CalculateDriveRange(10.0, 1), c.dKind1);
        EXPECT_DOUBLE_EQ(pPLL->CalculateDriveRange(10.0, 2), c.dKind2);
        EXPECT_DOUBLE_EQ(pPLL->CalculateDriveRange(10.0, 3), 1.0);
    }
}

TEST(PLLBlock, PinsUnitsAndChannels)
{
    CTestModel model;
    auto* pPLL = model.Make<CLmqPLLItem>(PLLTestInfo());
    EXPECT_EQ(pPLL->GetInputPinFromType(881)->GetUnit(), L"V");
    EXPECT_DOUBLE_EQ(pPLL->GetInputPinFromType(881)->GetRange(), 1.0);
    EXPECT_EQ(pPLL->GetOutputPinFromType(594)->GetUnit(), L"Hz");
    EXPECT_DOUBLE_EQ(pPLL->GetOutputPinFromType(594)->GetRange(), 20000000.0);
    EXPECT_EQ(pPLL->GetOutputPinFromType(598)->GetUnit(), L"deg");
    EXPECT_FLOAT_EQ(pPLL->GetOutputPinFromType(598)->GetGain(), 180.0f);
    EXPECT_EQ(pPLL->GetOutputPinFromType(602)->GetUnit(), L"Vp");
    std::list<CKzoPin*> monitorable;
    pPLL->GetMonitorablePins(&monitorable);
    std::vector<EKzoPinType> types;
    for (CKzoPin* pPin : monitorable)
        types.push_back(pPin->GetType());
    EXPECT_EQ(types, (std::vector<EKzoPinType>{590, 614, 596, 598, 600, 602, 606, 608}));
    std::list<CKzoPin*> watchable;
    pPLL->GetWatchableChannels(watchable);
    EXPECT_EQ(watchable, (std::list<CKzoPin*>{pPLL->GetOutputPinFromType(596), pPLL->GetOutputPinFromType(614)}));
    EXPECT_TRUE(pPLL->IsDriveMasterOscillator());
}

TEST(PLLBlock, ClippingBitChangesAreReportedOnce)
{
    KzoInterface::Destroy();
    FakeYod yod;
    KzoInterface::GetInstance()->RegisterYodInterface(&yod);
    {
        CTestModel model;
        auto* pPLL = model.Make<CLmqPLLItem>(PLLTestInfo());
        auto* pExcitation = model.Make<CDigitalExcitation>(DescriptorBuilder(8233).OutPin(28).Build());
        ItemNotifyRecorder recorder(*pPLL);

        // Without a running excitation nothing is registered.
        pPLL->RuntimeInit();
        PLLFeedStatus(*pExcitation, 1);
        EXPECT_EQ(recorder.Count(KZO_NOTIFY_PLL_CLIPPING), 0u);
        pPLL->RuntimeFinalize();

        yod.SetRTItem(8233, pExcitation);
        pPLL->RuntimeInit();
        std::vector<int> values;
        for (int32_t nStatus : {0, 1, 1, 3, 2, 0}) {
            PLLFeedStatus(*pExcitation, nStatus);
        }
        for (const auto& record : recorder.Records()) {
            if (record.nCode == KZO_NOTIFY_PLL_CLIPPING)
                values.push_back(record.nValue);
        }
        // 0 matches the initial status; 1, then cleared by 2.
        EXPECT_EQ(values, (std::vector<int>{1, 0}));
        pPLL->RuntimeFinalize();
        PLLFeedStatus(*pExcitation, 1);
        EXPECT_EQ(recorder.Count(KZO_NOTIFY_PLL_CLIPPING), 2u);
        EXPECT_EQ(pPLL->GetClippingStatus(), 0);
        yod.SetRTItem(8233, nullptr);
    }
    KzoInterface::Destroy();
}

TEST(PLLBlock, SummaryInRecordOrderKeptUntilTheNextProcedure)
{
    CTestModel model;
    auto* pPLL = model.Make<CLmqPLLItem>(PLLTestInfo());
    tagPLLInfo info;
    pPLL->GetPLLInfo(info, false);
    EXPECT_EQ(info.nMode, 1);
    // Defaults count up from 10 in the order 510, 515, 606, 607, 803, 804, 801, 802, 703, 704, 701, 702.
    EXPECT_DOUBLE_EQ(info.dDriveAmplitude, 10.0);
    EXPECT_DOUBLE_EQ(info.dReferenceFrequency, 11.0);
    EXPECT_DOUBLE_EQ(info.dFrequencyOffset, 12.0);
    EXPECT_DOUBLE_EQ(info.dHarmonicFactor, 3.0);
    EXPECT_DOUBLE_EQ(info.dPhaseOffset, 13.0);
    EXPECT_EQ(std::vector<double>(std::begin(info.dFrequencyPI), std::end(info.dFrequencyPI)),
              (std::vector<double>{14.0, 15.0, 16.0, 17.0}));
    EXPECT_EQ(std::vector<double>(std::begin(info.dAmplitudePI), std::end(info.dAmplitudePI)),
              (std::vector<double>{18.0, 19.0, 20.0, 21.0}));
    EXPECT_EQ(info.strFilterCutOff, L"10 kHz");
    EXPECT_EQ(info.strDriveAmplitudeUnit, L"u510");
    EXPECT_EQ(info.strReferenceFrequencyUnit, L"u515");
    EXPECT_EQ(info.strFrequencyOffsetUnit, L"u606");
    EXPECT_EQ(info.strPhaseOffsetUnit, L"u607");
    EXPECT_EQ(info.strFrequencyPIUnits[2], L"u801");
    EXPECT_EQ(info.strAmplitudePIUnits[2], L"u701");

    PLLSetInt(*pPLL, 109, 0);
    tagPLLInfo again;
    pPLL->GetPLLInfo(again, false);
    EXPECT_EQ(again.nMode, 1);
    pPLL->GetPLLInfo(again, true);
    EXPECT_EQ(again.nMode, -1);
    pPLL->GetPLLInfo(again, false);
    EXPECT_EQ(again.nMode, 1);
    pPLL->OnProcedureStart();
    pPLL->GetPLLInfo(again, false);
    EXPECT_EQ(again.nMode, -1);

    CLmqPLLItem copy(*pPLL);
    EXPECT_DOUBLE_EQ(copy.GetDriveRange(), 1.0);
    PLLSetInt(copy, 109, 3);
    copy.GetPLLInfo(again, false);
    EXPECT_EQ(again.nMode, 2);
}
