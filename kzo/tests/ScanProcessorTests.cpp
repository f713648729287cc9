/*
 * Runs CScanProcessor inside a small model and checks what its connections, its controller and the
 * running procedure do to it. SScanProcBench puts the block beside a scan window, a hardware input
 * and a plain item, which each test wires as it needs. A range travels from a connected pin into
 * parameters 100 to 102, on to the window and into the slope limits of 105 and 106. Tests that
 * register a fake destroy the KzoInterface singleton before and after, and keep their bench in an
 * inner scope so that it goes before the singleton and the fakes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include "kzo/blocks/HWPrimitive.h"
#include "kzo/blocks/ScanProcessor.h"
#include "kzo/items/ScanAreaWindowItem.h"
#include "kzo/model/ILUtility.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemProfile.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/KzoItemManager.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/ModelTestItems.h"
#include "kzo/tests/support/FakeHix.h"
#include "kzo/tests/support/FakeIHLFile.h"
#include "kzo/tests/support/FakeYod.h"
#include "kzo/tests/support/ItemNotifyRecorder.h"
#include "kzo/tests/support/ItemXmlIO.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"

namespace {

// Builds the block's descriptor by hand, so these defaults, not the delivered palette, decide the
// expected numbers. The X, Y and Z ranges 100, 101 and 102 start at 10, which is why untouched
// slope limits come out as 100.
CClassRefPtr<CKzoItemInfo> ScanProcTestInfo()
{
    DescriptorBuilder builder(kItemScanProcessor);
    builder.GeneralProperties();
    for (int32_t nID : {100, 101, 102})
        builder.Param(nID, L"Range " + std::to_wstring(nID), KYV_R8, 1, 10.0).Range(-1.0e9, 1.0e9);
    // Each control is a composite: its value sits in sub-parameter 200 and its rate in 201, so the
    // X slope is read as id 200 with composite id 105.
    for (int32_t nID : {105, 106, 107, 108, 109})
        builder.Param(nID, L"Control " + std::to_wstring(nID), KYV_COMPOSITE, 0)
            .SubParam(200, L"Value", KYV_R8, 1, 0.0)
            .SubParam(201, L"Rate", KYV_R8, 1, 1.0);
    builder.Param(114, L"Drift Correction", KYV_I4, 1, int32_t{0}).Range(int32_t{0}, int32_t{1});
    builder.Param(117, L"Drift Update", KYV_I4, 1, int32_t{0}).Range(int32_t{0}, int32_t{1});
    for (EKzoPinType ePin : {kPinScanProcessorZRangeIn, kPinScanProcessorInput649, kPinScanProcessorInput651,
                             kPinScanProcessorInput653, kPinScanProcessorInput655})
        builder.InPin(ePin);
    for (EKzoPinType ePin : {kPinScanProcessorXOut, kPinScanProcessorYOut, kPinScanProcessorZOut})
        builder.OutPin(ePin);
    auto info = builder.Build();
    // The sub-parameters get their limits directly in the finished descriptor. These are far wider
    // than the limits expected in the tests, so a narrower one read back was set by the block.
    for (int32_t nControl : {105, 106, 107, 108, 109})
        for (auto& [nSubID, pSub] : *info->GetParamInfo(nControl)->m_pSubParamInfos) {
            pSub->m_vtMinValue = KYVVARIANT(-1.0e9);
            pSub->m_vtMaxValue = KYVVARIANT(1.0e9);
        }
    return info;
}

CClassRefPtr<CKzoItemInfo> ScanProcWindowInfo()
{
    return DescriptorBuilder(kItemScanAreaWindow)
        .GeneralProperties()
        .Param(123, L"XConv", KYV_R8, 1, 0.0)
        .Param(124, L"YConv", KYV_R8, 1, 0.0)
        .Param(125, L"ZConv", KYV_R8, 1, 0.0)
        .InPin(kPinScanAreaWindowXPositionIn)
        .InPin(kPinScanAreaWindowYPositionIn)
        .InPin(kPinScanAreaWindowZChannelIn)
        .Build();
}

// Differs from the bench's plain item in answering IsDisplayItem with true, which lets the removal
// test compare the two cases.
class CScanProcDisplayItem : public CKzoItem {
public:
    using CKzoItem::CKzoItem;
    bool IsDisplayItem() override { return true; }
};

// A composite id of -1 addresses a plain parameter; otherwise nID names a sub-parameter of that
// composite. A missing parameter fails the test without stopping it, so the returned number then
// means nothing.
double ScanProcDouble(CKzoItem& item, int32_t nID, int32_t nCompositeID = -1)
{
    CKzoParam param;
    EXPECT_TRUE(item.GetProperty(nID, param, nCompositeID));
    return param.m_vtValue.GetValue<double>();
}

// Reads the parameter first so that just its value changes. A failed read leaves this helper, but
// the calling test runs on, because ASSERT returns from the enclosing function only.
void ScanProcSet(CKzoItem& item, int32_t nID, double dValue, int32_t nCompositeID = -1)
{
    CKzoParam param;
    ASSERT_TRUE(item.GetProperty(nID, param, nCompositeID));
    param.m_vtValue = KYVVARIANT(dValue);
    SSenderInfo sender{0, -1};
    item.SetProperty(nID, param, &sender, true, nCompositeID);
}

// The slope limit of 105 or 106 (its upper bound; the lower is its negative).
double ScanProcSlopeLimit(CKzoItem& item, int32_t nSlope)
{
    CKzoParam param;
    EXPECT_TRUE(item.GetProperty(200, param, nSlope));
    EXPECT_DOUBLE_EQ(param.m_vtMin.GetValue<double>(), -param.m_vtMax.GetValue<double>());
    return param.m_vtMax.GetValue<double>();
}

// The block with a window on all three outputs, a real hardware input and a plain item.
struct SScanProcBench {
    // Must stay the first member: the initialisers below call model.Make, and members are
    // initialised in declaration order.
    CTestModel model;
    CScanProcessor* pProc = model.Make<CScanProcessor>(ScanProcTestInfo());
    CScanAreaWindowItem* pWindow = model.Make<CScanAreaWindowItem>(ScanProcWindowInfo());
    CHWPrimitive* pHardware = model.Make<CHWPrimitive>(DescriptorBuilder(kItemDAC1).InPin(kPinDAC1Input).Build());
    // Neither hardware nor display: connecting it leaves the block's range alone, while removing
    // it resets the range to 10.
    CKzoItem* pPlain = model.Make<CKzoItem>(DescriptorBuilder(kItemMeasureOscScope).InPin(kTestPinIn41).Build());

    CKzoPin* Out(EKzoPinType eType) { return pProc->GetOutputPinFromType(eType); }
    CKzoPin* HardwareIn() { return pHardware->GetInputPinFromType(kPinDAC1Input); }
    CKzoPin* PlainIn() { return pPlain->GetInputPinFromType(kTestPinIn41); }
    // Kept out of construction so that a test can choose what happens before the wiring, and
    // because ASSERT needs a function that returns void.
    void ConnectWindow()
    {
        ASSERT_EQ(CKzoItem::ConnectItem(pProc, Out(480), pWindow,
                                        pWindow->GetInputPinFromType(kPinScanAreaWindowXPositionIn)),
                  0);
        ASSERT_EQ(CKzoItem::ConnectItem(pProc, Out(482), pWindow,
                                        pWindow->GetInputPinFromType(kPinScanAreaWindowYPositionIn)),
                  0);
        ASSERT_EQ(CKzoItem::ConnectItem(pProc, Out(kPinScanProcessorZOut), pWindow,
                                        pWindow->GetInputPinFromType(kPinScanAreaWindowZChannelIn)),
                  0);
    }
};

} // namespace

TEST(ScanProcessor, RealHardwareOnXSetsRangeWindowAndSlopeLimit)
{
    SScanProcBench bench;
    // Z is set before the wiring, so the slope limit computed for the X connection works with 3
    // instead of the default 10.
    ScanProcSet(*bench.pProc, 102, 3.0);
    bench.ConnectWindow();
    bench.HardwareIn()->SetRange(150.0);
    ASSERT_EQ(CKzoItem::ConnectItem(bench.pProc, bench.Out(480), bench.pHardware, bench.HardwareIn()), 0);
    EXPECT_DOUBLE_EQ(ScanProcDouble(*bench.pProc, 100), 150.0);
    EXPECT_DOUBLE_EQ(bench.pWindow->GetInputPinFromType(kPinScanAreaWindowXPositionIn)->GetRange(), 150.0);
    // The window's conversion value is twice the output range: 2 * 150 = 300.
    EXPECT_DOUBLE_EQ(ScanProcDouble(*bench.pWindow, 123), 300.0);
    // A slope limit is 100 times the Z range over the axis range, in percent: 100 * 3 / 150 = 2.
    EXPECT_DOUBLE_EQ(ScanProcSlopeLimit(*bench.pProc, 105), 2.0);
    // The answer depends on the id: a new range needs compiling, a new slope value does not.
    EXPECT_TRUE(bench.pProc->IsCompilingRequired(100, CKzoParam(), -1));
    EXPECT_FALSE(bench.pProc->IsCompilingRequired(200, CKzoParam(), 105));
}

TEST(ScanProcessor, OtherItemsKeepTheRangeButRefreshWindowAndLimits)
{
    SScanProcBench bench;
    ScanProcSet(*bench.pProc, 102, 2.0);
    ScanProcSet(*bench.pProc, 100, 40.0);
    bench.ConnectWindow();
    // Spoils the window's range on purpose. Otherwise the 40 expected below could be left over
    // from ConnectWindow and would not prove that the new connection refreshes the window.
    bench.pWindow->GetInputPinFromType(kPinScanAreaWindowXPositionIn)->SetRange(1.0);
    bench.PlainIn()->SetRange(150.0);
    ASSERT_EQ(CKzoItem::ConnectItem(bench.pProc, bench.Out(480), bench.pPlain, bench.PlainIn()), 0);
    EXPECT_DOUBLE_EQ(ScanProcDouble(*bench.pProc, 100), 40.0);
    EXPECT_DOUBLE_EQ(bench.pWindow->GetInputPinFromType(kPinScanAreaWindowXPositionIn)->GetRange(), 40.0);
    // 100 * 2 / 40 = 5, from the block's own X range and not from the plain input's 150.
    EXPECT_DOUBLE_EQ(ScanProcSlopeLimit(*bench.pProc, 105), 5.0);
}

TEST(ScanProcessor, RemovalFromADisplayChangesNothingElseRestoresTen)
{
    SScanProcBench bench;
    auto* pDisplay =
        bench.model.Make<CScanProcDisplayItem>(DescriptorBuilder(kItemMeasureImageLine).InPin(kTestPinIn51).Build());
    CKzoPin* pDisplayIn = pDisplay->GetInputPinFromType(kTestPinIn51);
    ASSERT_EQ(CKzoItem::ConnectItem(bench.pProc, bench.Out(482), pDisplay, pDisplayIn), 0);
    // Set to something other than the default 10, so that an unwanted reset on removal would show.
    ScanProcSet(*bench.pProc, 101, 55.0);
    ASSERT_EQ(CKzoItem::RemoveConnection(bench.pProc, bench.Out(482), pDisplay, pDisplayIn), 0);
    EXPECT_DOUBLE_EQ(ScanProcDouble(*bench.pProc, 101), 55.0);

    ASSERT_EQ(CKzoItem::ConnectItem(bench.pProc, bench.Out(484), bench.pPlain, bench.PlainIn()), 0);
    ScanProcSet(*bench.pProc, 102, 4.0);
    ASSERT_EQ(CKzoItem::RemoveConnection(bench.pProc, bench.Out(484), bench.pPlain, bench.PlainIn()), 0);
    EXPECT_DOUBLE_EQ(ScanProcDouble(*bench.pProc, 102), 10.0);
    EXPECT_DOUBLE_EQ(bench.pProc->GetInputPinFromType(kPinScanProcessorZRangeIn)->GetRange(), 10.0);
    // Z 10 over X 10 and Y 55.
    EXPECT_DOUBLE_EQ(ScanProcSlopeLimit(*bench.pProc, 105), 100.0);
    EXPECT_NEAR(ScanProcSlopeLimit(*bench.pProc, 106), 1000.0 / 55.0, 1e-9);
}

TEST(ScanProcessor, RangeReportsFollowTheInputButNotTheWindowEcho)
{
    SScanProcBench bench;
    bench.ConnectWindow();
    ASSERT_EQ(CKzoItem::ConnectItem(bench.pProc, bench.Out(480), bench.pHardware, bench.HardwareIn()), 0);
    ScanProcSet(*bench.pProc, 100, 20.0);
    // The window and the hardware input hang on the same X output. The window's range is one the
    // block passed on itself, so taking it back would overwrite 20 with 99.
    bench.pWindow->GetInputPinFromType(kPinScanAreaWindowXPositionIn)->SetRange(99.0, false, true, nullptr);
    EXPECT_DOUBLE_EQ(ScanProcDouble(*bench.pProc, 100), 20.0);

    // The same call on the hardware input counts as a real change: 75 reaches parameter 100, goes
    // on to the window and sets the slope limit to 100 * 10 / 75.
    bench.HardwareIn()->SetRange(75.0, false, true, nullptr);
    EXPECT_DOUBLE_EQ(ScanProcDouble(*bench.pProc, 100), 75.0);
    EXPECT_DOUBLE_EQ(bench.pWindow->GetInputPinFromType(kPinScanAreaWindowXPositionIn)->GetRange(), 75.0);
    EXPECT_DOUBLE_EQ(ScanProcSlopeLimit(*bench.pProc, 105), 1000.0 / 75.0);
}

TEST(ScanProcessor, ZeroAxisRangeLeavesThatSlopeLimit)
{
    SScanProcBench bench;
    // Puts both limits into a known state, since the first case expects the X limit to be still
    // 100.
    bench.pProc->UpdateSlopeMinMaxOnPinPropertyChange(kPinScanProcessorXOut, 10.0); // Z 10 over X 10
    bench.pProc->UpdateSlopeMinMaxOnPinPropertyChange(kPinScanProcessorYOut, 20.0); // Z 10 over Y 20
    ASSERT_DOUBLE_EQ(ScanProcSlopeLimit(*bench.pProc, 105), 100.0);
    ASSERT_DOUBLE_EQ(ScanProcSlopeLimit(*bench.pProc, 106), 50.0);
    // 30 fits within 100 and 50, the X limits that occur below, so it must come through the cases
    // unchanged.
    ScanProcSet(*bench.pProc, 200, 30.0, 105);

    // Limits carry over from row to row. The first gives Y 100 * 5 / 20 = 25 and keeps X at 100,
    // the second gives X 100 * 5 / 10 = 50 and keeps Y, and the last two change nothing. A zero
    // range cannot be divided by, so the earlier limit has to stay.
    struct Case {
        EKzoPinType eType;
        double dValue;
        double dXRange;
        double dYRange;
        double dExpectX;
        double dExpectY;
    };
    const Case cases[] = {
        {kPinScanProcessorZOut, 5.0, 0.0, 20.0, 100.0, 25.0},   // X range 0: X limit stays
        {kPinScanProcessorZOut, 5.0, 10.0, 0.0, 50.0, 25.0},    // Y range 0: Y limit stays
        {kPinScanProcessorXOut, 0.0, 10.0, 20.0, 50.0, 25.0},   // an X output range of 0
        {kPinScanProcessorInput649, 5.0, 1.0, 1.0, 50.0, 25.0}, // not an output: nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.eType << " " << c.dValue);
        // Written straight into the stored parameters, so that a changed limit can come only from
        // the call under test.
        bench.pProc->GetPropertyReference(100)->m_vtValue = KYVVARIANT(c.dXRange);
        bench.pProc->GetPropertyReference(101)->m_vtValue = KYVVARIANT(c.dYRange);
        bench.pProc->UpdateSlopeMinMaxOnPinPropertyChange(c.eType, c.dValue);
        EXPECT_DOUBLE_EQ(ScanProcSlopeLimit(*bench.pProc, 105), c.dExpectX);
        EXPECT_DOUBLE_EQ(ScanProcSlopeLimit(*bench.pProc, 106), c.dExpectY);
    }
    // The operator's slope was clamped once into the new limit, never forced to 0.
    EXPECT_DOUBLE_EQ(ScanProcDouble(*bench.pProc, 200, 105), 30.0);
}

TEST(ScanProcessor, ControllerRepliesMustReadAsNumbers)
{
    // Starts from a fresh singleton, so that nothing registered by an earlier test is still in
    // place.
    KzoInterface::Destroy();
    FakeHix hix;
    KzoInterface::GetInstance()->RegisterHixInterface(&hix);
    {
        SScanProcBench bench;
        struct Case {
            std::optional<std::string> reply;
            bool bResult;
            double dY;
        };
        // A reply counts if a number can be read at its start, after optional blanks: " -2.5e3 ok"
        // gives -2500 despite the trailing word. A missing, empty or purely textual reply fails
        // and must leave dY at 7.
        const Case cases[] = {
            {std::nullopt, false, 7.0}, {"", false, 7.0},         {"abc", false, 7.0},
            {"1.5E-06", true, 1.5e-6},  {" -2.5e3 ok", true, -2500.0}, {"+4", true, 4.0},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.reply.value_or("(none)"));
            hix.SetForthReply(L"ScanProc1 YS9Ctrl ctrl-get fe.", c.reply);
            double dY = 7.0;
            EXPECT_EQ(bench.pProc->GetCurScanYValue(dY), c.bResult);
            EXPECT_DOUBLE_EQ(dY, c.dY);
        }

        struct DriftCase {
            const wchar_t* pszX;
            const wchar_t* pszY;
            bool bResult;
        };
        // Both values must be readable before either output is written. In the second row X is
        // good and Y is not, yet dX must keep its 9.
        const DriftCase drifts[] = {
            {L"1.0E-07", L"-2.0E-07", true}, {L"1.0E-07", L"x", false}, {L"x", L"1", false}, {L"", L"1", false},
        };
        for (const DriftCase& c : drifts) {
            SCOPED_TRACE(testing::Message() << '"' << c.pszX << "\" \"" << c.pszY << '"');
            hix.SetPropertyValueFromHW(bench.pProc, 107, c.pszX);
            hix.SetPropertyValueFromHW(bench.pProc, 108, c.pszY);
            double dX = 9.0;
            double dY = 9.0;
            EXPECT_EQ(bench.pProc->GetCurXYDriftValues(dX, dY), c.bResult);
            EXPECT_DOUBLE_EQ(dX, c.bResult ? 1.0e-7 : 9.0);
            EXPECT_DOUBLE_EQ(dY, c.bResult ? -2.0e-7 : 9.0);
        }
    }
    KzoInterface::Destroy();
}

TEST(ScanProcessor, ScanStopSendsTheDriftTotalToTheWindow)
{
    KzoInterface::Destroy();
    FakeHix hix;
    FakeYod yod;
    KzoInterface::GetInstance()->RegisterHixInterface(&hix);
    KzoInterface::GetInstance()->RegisterYodInterface(&yod);
    {
        SScanProcBench bench;
        bench.ConnectWindow();
        hix.SetPropertyValueFromHW(bench.pProc, 107, L"3.0E-08");
        hix.SetPropertyValueFromHW(bench.pProc, 108, L"4.0E-08");
        // Attached after the wiring and the drift values, so that notifications from the set-up
        // are not counted.
        ItemNotifyRecorder recorder(*bench.pWindow);
        // The type must match "Scan" exactly: another type, an empty one and the same word in
        // lower case send nothing.
        for (const wchar_t* pszType : {L"Spectroscopy", L"", L"scan"}) {
            yod.SetCurProcType(pszType);
            bench.pProc->OnProcedureStop();
        }
        EXPECT_EQ(recorder.Count(KZO_NOTIFY_TOTAL_DRIFT), 0u);
        yod.SetCurProcType(L"Scan");
        bench.pProc->OnProcedureStop();
        ASSERT_EQ(recorder.Count(KZO_NOTIFY_TOTAL_DRIFT), 1u);
        for (const auto& record : recorder.Records()) {
            if (record.nCode == KZO_NOTIFY_TOTAL_DRIFT) {
                EXPECT_EQ(record.nValue, 15);
            }
        }

        // Without a wired window the running one gets it.
        SScanProcBench lone;
        // This window is in the model but not connected to the block, so it is found only once the
        // fake names it as the running one. The wired window of the other bench still wins over
        // it.
        auto* pRunning = lone.model.Make<CScanAreaWindowItem>(ScanProcWindowInfo());
        EXPECT_EQ(lone.pProc->GetConnectedSawItem(), nullptr);
        yod.SetRTItem(kItemScanAreaWindow, pRunning);
        EXPECT_EQ(lone.pProc->GetConnectedSawItem(), pRunning);
        EXPECT_EQ(bench.pProc->GetConnectedSawItem(), bench.pWindow);
        // Takes the window out of the fake before its bench is destroyed, as the fake lives
        // longer.
        yod.SetRTItem(kItemScanAreaWindow, nullptr);
    }
    KzoInterface::Destroy();
}

TEST(ScanProcessor, SlopeSnapshotLastsUntilAProcedureStarts)
{
    SScanProcBench bench;
    ScanProcSet(*bench.pProc, 200, 1.5, 105);
    ScanProcSet(*bench.pProc, 200, -0.5, 106);
    tagSScanProcessorInfo info;
    // With false, the first call reads the slopes and keeps a copy that later calls return. The
    // change to 2.5 therefore stays unseen until a call passes true.
    bench.pProc->GetScanProcessorInfo(info, false);
    EXPECT_DOUBLE_EQ(info.dXSlope, 1.5);
    EXPECT_DOUBLE_EQ(info.dYSlope, -0.5);
    EXPECT_EQ(info.strXSlopeUnit, L"%");
    EXPECT_EQ(info.strYSlopeUnit, L"%");
    ScanProcSet(*bench.pProc, 200, 2.5, 105);
    tagSScanProcessorInfo again;
    bench.pProc->GetScanProcessorInfo(again, false);
    EXPECT_DOUBLE_EQ(again.dXSlope, 1.5);
    bench.pProc->GetScanProcessorInfo(again, true);
    EXPECT_DOUBLE_EQ(again.dXSlope, 2.5);
    // Starting a procedure drops the copy, so the next call with false reads 3.5.
    bench.pProc->OnProcedureStart();
    ScanProcSet(*bench.pProc, 200, 3.5, 105);
    bench.pProc->GetScanProcessorInfo(again, false);
    EXPECT_DOUBLE_EQ(again.dXSlope, 3.5);
}

TEST(ScanProcessor, UnitsLimitsAndDriftVectorAtCreation)
{
    SScanProcBench bench;
    CKzoParam param;
    ASSERT_TRUE(bench.pProc->GetProperty(201, param, 106));
    EXPECT_EQ(param.m_strUnit, L"%/s");
    ASSERT_TRUE(bench.pProc->GetProperty(200, param, 108));
    EXPECT_EQ(param.m_strUnit, L"m");
    // The descriptor says 1.0e9 and names no units for these sub-parameters, so both the limits
    // and the units checked here come from the block itself.
    EXPECT_DOUBLE_EQ(param.m_vtMin.GetValue<double>(), -1.0e6);
    EXPECT_DOUBLE_EQ(param.m_vtMax.GetValue<double>(), 1.0e6);
    ASSERT_TRUE(bench.pProc->GetProperty(201, param, 109));
    EXPECT_EQ(param.m_strUnit, L"m/s");
    EXPECT_EQ(bench.Out(480)->GetUnit(), L"m");
    EXPECT_EQ(bench.pProc->GetInputPinFromType(kPinScanProcessorInput655)->GetUnit(), L"m");

    std::list<CKzoPin*> pins;
    bench.pProc->GetMonitorablePins(&pins);
    // The Z output is not offered for monitoring, and comparing lists also fixes the order, X
    // before Y.
    EXPECT_EQ(pins, (std::list<CKzoPin*>{bench.Out(kPinScanProcessorXOut), bench.Out(kPinScanProcessorYOut)}));

    double dX = 1.0;
    double dY = 1.0;
    bench.pProc->GetVectorDrift(dX, dY);
    EXPECT_EQ(dX, 0.0);
    EXPECT_EQ(dY, 0.0);
    bench.pProc->SetVectorDrift(1.0e-6, -2.0e-6);
    // The copy constructor has to carry the drift vector along; otherwise the copy would not
    // report the values set just before.
    CScanProcessor copy(*bench.pProc);
    copy.GetVectorDrift(dX, dY);
    EXPECT_DOUBLE_EQ(dX, 1.0e-6);
    EXPECT_DOUBLE_EQ(dY, -2.0e-6);
}

TEST(ScanProcessor, FactoryBuildsItFromTheDeliveredPalette)
{
    CItemProfile profile;
    const std::wstring path = CILUtility::GetModuleFolder() + L"defaultpalette.xml";
    // The palette must lie in the folder that GetModuleFolder returns. The ids and pins checked
    // below are those ScanProcTestInfo builds by hand, so the two descriptors cannot drift apart
    // unnoticed.
    ASSERT_EQ(profile.LoadPalette(path.c_str()), 1);
    CKzoItemInfo* pInfo = profile.GetItemInfoFromType(kItemScanProcessor);
    ASSERT_NE(pInfo, nullptr);
    for (int32_t nID : {100, 101, 102, 105, 106, 107, 108, 109, 114, 117})
        EXPECT_NE(pInfo->GetParamInfo(nID), nullptr) << nID;
    auto pItem = CKzoItemManager::Instance()->CreateItem(pInfo);
    ASSERT_TRUE(pItem);
    // Compares the exact class, because a plain CKzoItem would pass the null check as well.
    EXPECT_EQ(typeid(*pItem), typeid(CScanProcessor));
    for (EKzoPinType ePin : {kPinScanProcessorXOut, kPinScanProcessorYOut, kPinScanProcessorZOut})
        EXPECT_NE(pItem->GetOutputPinFromType(ePin), nullptr) << ePin;
    for (EKzoPinType ePin : {kPinScanProcessorZRangeIn, kPinScanProcessorInput649, kPinScanProcessorInput651,
                             kPinScanProcessorInput653, kPinScanProcessorInput655})
        EXPECT_NE(pItem->GetInputPinFromType(ePin), nullptr) << ePin;
}

TEST(ScanProcessor, OlderFilesGiveTheSlopesTheirPercentUnit)
{
    CTestModel model;
    auto* pSource = model.Make<CScanProcessor>(ScanProcTestInfo());
    SSenderInfo sender{0, -1};
    // Gives a slope and a drift control the same unit, to show that the replacement on reading
    // touches the slope and leaves 107 alone.
    pSource->SetPropertyUnit(200, L"um", &sender, false, 105);
    pSource->SetPropertyUnit(200, L"um", &sender, false, 107);
    FakeIHLFile file;
    file.SetVersion(2009);
    const std::wstring xml = WriteItemXml(*pSource, file);

    struct Case {
        int32_t nVersion;
        const wchar_t* pszSlopeUnit;
    };
    // The same XML is read twice, so the reader's version alone decides: 2009 turns the slope unit
    // into %, 2010 keeps um.
    for (const Case& c : {Case{2009, L"%"}, Case{2010, L"um"}}) {
        SCOPED_TRACE(c.nVersion);
        auto* pRead = model.Make<CScanProcessor>(ScanProcTestInfo());
        FakeIHLFile reading;
        reading.SetVersion(c.nVersion);
        reading.SetFlag(1);
        ASSERT_NO_FATAL_FAILURE(ReadItemXml(*pRead, xml, reading));
        CKzoParam param;
        ASSERT_TRUE(pRead->GetProperty(200, param, 105));
        EXPECT_EQ(param.m_strUnit, c.pszSlopeUnit);
        ASSERT_TRUE(pRead->GetProperty(200, param, 107));
        EXPECT_EQ(param.m_strUnit, L"um");
    }
}
