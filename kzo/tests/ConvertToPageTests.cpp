/*
 * Checks what CConvertToPage does for its subclasses, through a small converter with one data
 * input and two page outputs. The tests follow events from the converter to its holder and
 * connected items, labels from the data source to the outputs, and instrument values from the fake
 * execution manager into text, headers and pages. The fixture gives each test a fresh hub, with
 * the fake registered before the test body runs. Expected numbers are chosen so that a value shows
 * which source it came from.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "kzo/blocks/LockinBlocks.h"
#include "kzo/blocks/PassThroughInputBlocks.h"
#include "kzo/blocks/PiezoCalibrationItems.h"
#include "kzo/items/ConvertToPage.h"
#include "kzo/items/MeasureItem.h"
#include "kzo/items/MeasureRecieveItem.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/ModelTestItems.h"
#include "kzo/tests/support/FakeYod.h"
#include "qmvfileformat/ImagePage.h"
#include "qmvfileformat/SPage.h"
#include "qmvfileformat/Utility.h"

namespace {

using EventLog = std::vector<std::pair<std::string, int>>;

// A converter with one data input (249) and two page outputs; exposes the protected steps.
class CTestPageConverter : public CConvertToPage {
public:
    using CConvertToPage::CConvertToPage;
    // The base learns from this override which input carries the data. Input 423 is therefore a
    // plain settings input, which the relabelling test relies on.
    CKzoPin* GetDataInputPin() override { return GetInputPinFromType(kTestPinIn249); }
    // Counts the calls instead of doing any work, so a test can tell a scan that was closed once
    // from one closed twice or not at all.
    void OnScanComplete() override { ++m_nScanCompletes; }
    // The mode and the point time come from plain fields, so a test can change them between two
    // calls on the same converter.
    int32_t GetCounterMode() override { return m_nMode; }
    float GetTimePerPoint() override { return m_fTimePerPoint; }
    using CConvertToPage::CalculateZScale;
    using CConvertToPage::GetCurDriveValues;
    using CConvertToPage::UpdateCounterChannelMode;
    using CConvertToPage::UpdateCurIHLValues;

    int m_nScanCompletes = 0;
    int32_t m_nMode = 0;
    float m_fTimePerPoint = 0.001f;
};

// Writes into a log owned by the test, under its own name. Sharing one log with the sink is what
// makes the order between the two visible. m_pLog must be set before the first event, since it is
// used without a null check.
class CRecordingMeasureItem : public CMeasureItem {
public:
    using CMeasureItem::CMeasureItem;
    void TransferData(CKzoPin*, int nValue, void*) override { m_pLog->emplace_back("measure", nValue); }
    EventLog* m_pLog = nullptr;
};

class CRecordingSink : public CKzoItem {
public:
    using CKzoItem::CKzoItem;
    void Execute(CKzoPin*, int nValue, void*) override { m_pLog->emplace_back("sink", nValue); }
    EventLog* m_pLog = nullptr;
};

// An item of that type whose composite holds value 200 with its unit.
CClassRefPtr<CKzoItemInfo> ConvTestCompositeInfo(EKzoItemType eType, int32_t nComposite, double dValue,
                                                 const wchar_t* pszUnit)
{
    DescriptorBuilder builder(eType);
    builder.Param(nComposite, L"Composite", KYV_COMPOSITE, 0).SubParam(200, L"Value", KYV_R8, 1, dValue);
    // The unit is written into the parameter just added, so this must come before Build and
    // directly after its SubParam call. at() throws if sub-parameter 200 is missing.
    builder.LastParam().m_pSubParamInfos->at(200)->m_strUnit = pszUnit;
    return builder.Build();
}

CClassRefPtr<CKzoItemInfo> ConverterTestInfo()
{
    return DescriptorBuilder(kTestKindO)
        .InPin(kTestPinIn249, L"Data")
        .InPin(kTestPinIn423, L"Settings")
        .OutPin(kTestPinOut250, L"Forward")
        .OutPin(kTestPinOut252)
        .Build();
}

// The hub with a scripted execution manager for the hardware lookups.
class ConvertToPageTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Drops whatever hub an earlier test left, so that the fake is registered with a new
        // instance and no item lookup finds old state.
        KzoInterface::Destroy();
        KzoInterface::GetInstance()->RegisterYodInterface(&m_yod);
    }
    // TearDown runs before the fixture's members are destroyed, so the hub goes while m_yod still
    // exists.
    void TearDown() override { KzoInterface::Destroy(); }

    FakeYod m_yod;
    // The model must stay declared before m_pConv, because members are initialised in declaration
    // order and the converter is made from it. Both exist before SetUp replaces the hub.
    CTestModel m_model;
    CTestPageConverter* m_pConv = m_model.Make<CTestPageConverter>(ConverterTestInfo());
};

}  // namespace

TEST_F(ConvertToPageTest, EmbeddedConverterHandsEachEventToItsMeasureItemFirst)
{
    EventLog log;
    auto* pSink = m_model.Make<CRecordingSink>(DescriptorBuilder(kItemSaveWZ4).InPin(kPinSaveWZ4Page1In).Build());
    pSink->m_pLog = &log;
    CKzoPin* pOut = m_pConv->GetOutputPinFromType(kTestPinOut250);
    // ConnectItem returns 0 on success. The test stops here otherwise, as an unconnected sink
    // would leave the log empty.
    ASSERT_EQ(CKzoItem::ConnectItem(m_pConv, pOut, pSink, pSink->GetInputPinFromType(kPinSaveWZ4Page1In)), 0);

    m_pConv->OnPageCreate(pOut);
    m_pConv->SavePage(pOut);
    // With no holder set, the sink alone receives the events, in the order of the calls.
    EXPECT_EQ(log, (EventLog{{"sink", KZO_PAGE_CREATED}, {"sink", KZO_PAGE_SAVE}}));
    EXPECT_FALSE(m_pConv->IsMeasureEmbeddedItem());

    log.clear();
    auto* pMeasure = m_model.Make<CRecordingMeasureItem>(kItemMeasure);
    pMeasure->m_pLog = &log;
    // A holder that is a measure item makes the converter an embedded one. From here each event is
    // logged twice, by the holder first and then by the connected sink.
    m_pConv->SetHolderItem(pMeasure);
    m_pConv->OnLineComplete(pOut);
    m_pConv->OnHistoryInfoUpdate(pOut);
    EXPECT_EQ(log, (EventLog{{"measure", KZO_PAGE_LINE_COMPLETE},
                             {"sink", KZO_PAGE_LINE_COMPLETE},
                             {"measure", KZO_PAGE_HISTORY_INFO},
                             {"sink", KZO_PAGE_HISTORY_INFO}}));
    EXPECT_TRUE(m_pConv->IsMeasureEmbeddedItem());
    EXPECT_EQ(m_pConv->GetMeasureItem(), pMeasure);

    // Page complete also asks for the save.
    log.clear();
    m_pConv->OnPageComplete(pOut);
    // One call gives four entries. The completion reaches both receivers before the save request
    // reaches either, so a receiver sees the finished page before it is asked to store it.
    EXPECT_EQ(log, (EventLog{{"measure", KZO_PAGE_COMPLETE},
                             {"sink", KZO_PAGE_COMPLETE},
                             {"measure", KZO_PAGE_SAVE},
                             {"sink", KZO_PAGE_SAVE}}));
}

// A receive item as holder is one step away from the measure item. The converter counts as
// embedded at once, but until the receive item is given its measure item there is none to return
// and the channel label is empty. Callers must therefore be ready for null even when the converter
// is embedded.
TEST_F(ConvertToPageTest, ReceiveItemHolderLeadsToItsMeasureItem)
{
    auto* pMeasure = m_model.Make<CMeasureItem>(
        DescriptorBuilder(kItemMeasure).Param(101, L"Prefix", KYV_I4, 1, int32_t{0}).Build());
    auto* pReceive = m_model.Make<CMeasureRecieveItem>(kItemPiezoTube);
    m_pConv->SetHolderItem(pReceive);
    EXPECT_TRUE(m_pConv->IsMeasureEmbeddedItem());
    EXPECT_EQ(m_pConv->GetMeasureItem(), nullptr);
    EXPECT_EQ(m_pConv->GetChannelLabel(), L"");
    pReceive->SetMeasureItem(pMeasure);
    EXPECT_EQ(m_pConv->GetMeasureItem(), pMeasure);
    EXPECT_EQ(m_pConv->GetChannelLabel(), pMeasure->GetName());
}

TEST_F(ConvertToPageTest, ProcedureStartClosesAScanLeftOpenOnce)
{
    m_pConv->RuntimeInit();
    m_pConv->OnProcedureStart();
    // RuntimeInit left the scan marked as completed, so the first start finds nothing to close.
    EXPECT_EQ(m_pConv->m_nScanCompletes, 0);
    EXPECT_TRUE(m_pConv->IsRunning());
    EXPECT_FALSE(m_pConv->IsScanCompleted());
    m_pConv->OnProcedureStop();
    EXPECT_FALSE(m_pConv->IsRunning());
    m_pConv->OnProcedureStart();
    // The first start opened a scan that was never completed, and the second start finds it still
    // open. It calls OnScanComplete once before the new run goes on.
    EXPECT_EQ(m_pConv->m_nScanCompletes, 1);
    EXPECT_TRUE(m_pConv->IsRunning());
    m_pConv->RuntimeInit();
    // RuntimeInit resets both flags, although the second start had left a scan open and the
    // converter running.
    EXPECT_TRUE(m_pConv->IsScanCompleted());
    EXPECT_FALSE(m_pConv->IsRunning());
}

TEST_F(ConvertToPageTest, DataSourceLabelsEveryOutputAndRemovalRestoresTheDescriptorNames)
{
    auto* pSource = m_model.Make(DescriptorBuilder(kItemADC1).OutPin(kTestPinOut600, L"ADC").Build());
    // The pin was declared as kTestPinOut600 and is looked up under another name, so the two
    // constants must have the same value for this test to work.
    CKzoPin* pSourcePin = pSource->GetOutputPinFromType(kPinLmqPLLSignalVoltageOutput);
    pSourcePin->SetLabel(L"Z");
    pSourcePin->SetUnit(L"m");
    CKzoPin* pData = m_pConv->GetInputPinFromType(kTestPinIn249);
    ASSERT_EQ(CKzoItem::ConnectItem(pSource, pSourcePin, m_pConv, pData), 0);
    // The label and unit of the source go to both outputs, not just to the first one.
    for (const auto& pOut : m_pConv->GetOutputPins()) {
        EXPECT_EQ(pOut->GetLabel(), L"Z");
        EXPECT_EQ(pOut->GetUnit(), L"m");
    }
    EXPECT_EQ(m_pConv->GetChannelPin(), pSourcePin);

    // A later change of the source's label or unit follows; others do not.
    pSourcePin->SetLabel(L"Height", false, true, nullptr);
    pSourcePin->SetUnit(L"nm", false, true, nullptr);
    EXPECT_EQ(m_pConv->GetOutputPinFromType(kTestPinOut252)->GetLabel(), L"Height");
    EXPECT_EQ(m_pConv->GetOutputPinFromType(kTestPinOut252)->GetUnit(), L"nm");

    ASSERT_EQ(CKzoItem::RemoveConnection(pSource, pSourcePin, m_pConv, pData), 0);
    EXPECT_EQ(m_pConv->GetOutputPinFromType(kTestPinOut250)->GetLabel(), L"Forward");
    // Output 252 was declared without a label, and "Out" is the descriptor name it returns to.
    // Output 250 gets back the "Forward" it was declared with.
    EXPECT_EQ(m_pConv->GetOutputPinFromType(kTestPinOut252)->GetLabel(), L"Out");
    for (const auto& pOut : m_pConv->GetOutputPins())
        EXPECT_EQ(pOut->GetUnit(), L"");
    EXPECT_EQ(m_pConv->GetChannelPin(), nullptr);

    // Another input carries no data: its source does not relabel the outputs.
    CKzoPin* pSettings = m_pConv->GetInputPinFromType(kPinMeasureScanAreaWindowIn);
    // The converter has inputs 249 and 423, and 249 is the data pin, so this constant must match
    // 423. Connecting the same source there shows that the input decides, not the source.
    ASSERT_EQ(CKzoItem::ConnectItem(pSource, pSourcePin, m_pConv, pSettings), 0);
    EXPECT_EQ(m_pConv->GetOutputPinFromType(kTestPinOut250)->GetLabel(), L"Forward");
}

TEST_F(ConvertToPageTest, DriveTextNamesTheDrivesThatExistAndThePLLOnlyWithoutASecondDrive)
{
    // Makes an item that has its drive value in the given composite: 101 for the two channel
    // drives, 501 for the PLL.
    auto drive = [&](EKzoItemType eType, int32_t nComposite, double dValue) {
        return m_model.Make(ConvTestCompositeInfo(eType, nComposite, dValue, L"V"));
    };
    CKzoItem* pDrive1 = drive(kItemCHDrive1, 101, 0.5);
    CKzoItem* pDrive2 = drive(kItemCHDrive2, 101, 0.25);
    CKzoItem* pPLL = drive(kItemLmqPLL, 501, 1.0);
    CUtility utility;
    // The expected numbers are formatted with PhysUnit, so the cases check which drives are named
    // and in which order, without fixing the number format here.
    const std::wstring v1 = utility.PhysUnit(0.5, L"V", -1, 3);
    const std::wstring v2 = utility.PhysUnit(0.25, L"V", -1, 3);
    const std::wstring vPLL = utility.PhysUnit(1.0, L"V", -1, 3);

    struct Case {
        CKzoItem* pFirst;
        CKzoItem* pSecond;
        CKzoItem* pPll;
        std::wstring strExpected;
    };
    // The PLL line depends on the second drive alone. With drives 1 and 2 present the PLL is left
    // out, while with drive 1 and the PLL both lines appear. Lines are joined by a newline, with
    // none at the end.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, L""},
        {nullptr, pDrive2, nullptr, L"Ch2 Drive Value: " + v2},
        {pDrive1, nullptr, nullptr, L"Ch1 Drive Value: " + v1},
        {pDrive1, pDrive2, pPLL, L"Ch1 Drive Value: " + v1 + L"\nCh2 Drive Value: " + v2},
        {pDrive1, nullptr, pPLL, L"Ch1 Drive Value: " + v1 + L"\nPLL Drive Value: " + vPLL},
        {nullptr, nullptr, pPLL, L"PLL Drive Value: " + vPLL},
    };
    for (const Case& c : cases) {
        m_yod.SetRTItem(kItemCHDrive1, c.pFirst);
        m_yod.SetRTItem(kItemCHDrive2, c.pSecond);
        m_yod.SetRTItem(kItemLmqPLL, c.pPll);
        // Starting from old text shows that the call replaces the string. The first case, with no
        // drives, must end up empty.
        std::wstring strText = L"stale";
        m_pConv->GetCurDriveValues(strText);
        EXPECT_EQ(strText, c.strExpected);
    }
}

TEST_F(ConvertToPageTest, HeaderTakesBiasSetpointWithItsUnitAndDriveText)
{
    m_yod.SetRTItem(kItemBias, m_model.Make(DescriptorBuilder(kItemBias).Param(104, L"Bias", KYV_R8, 1, 1.5).Build()));
    m_yod.SetRTItem(kItemZPIController, m_model.Make(ConvTestCompositeInfo(kItemZPIController, 100, 2.0, L"nA")));
    // The same header is used for both calls, so the second one shows which fields are reset and
    // which keep their earlier value.
    tagSPage header;
    m_pConv->UpdateCurIHLValues(header);
    EXPECT_FLOAT_EQ(header.fBias, 1.5f);
    EXPECT_FLOAT_EQ(header.fCurrent, 2.0f);
    EXPECT_EQ(header.strSetpointUnits, L"nA");

    // Without the items the values are 0 and the unit stays.
    m_yod.SetRTItem(kItemBias, nullptr);
    m_yod.SetRTItem(kItemZPIController, nullptr);
    m_pConv->UpdateCurIHLValues(header);
    EXPECT_FLOAT_EQ(header.fBias, 0.0f);
    EXPECT_FLOAT_EQ(header.fCurrent, 0.0f);
    EXPECT_EQ(header.strSetpointUnits, L"nA");
}

// A counter's scale is multiplied by its Units parameter and, in mode 0, divided by the ticks in
// one point. With 2 units, 100 becomes 200. At 20000 Hz and 0.001 s a point has 20 ticks, so the
// result is 200 / 20 = 10. In mode 1 the result stays at 200.
TEST_F(ConvertToPageTest, CounterChannelTurnsCountsPerPointIntoARate)
{
    auto* pCounter = m_model.Make<CPulseCounter>(DescriptorBuilder(kTestKindU)
                                                     .Param(100, L"Units", KYV_I4, 1, int32_t{2})
                                                     .OutPin(kTestPinOut620, L"Counts")
                                                     .Build());
    CKzoPin* pData = m_pConv->GetInputPinFromType(kTestPinIn249);
    // Before a counter is connected the scale passes through unchanged.
    EXPECT_FLOAT_EQ(m_pConv->CalculateZScale(100.0f), 100.0f);
    ASSERT_EQ(CKzoItem::ConnectItem(pCounter, pCounter->GetOutputPinFromType(kTestPinOut620), m_pConv, pData), 0);
    m_pConv->UpdateCounterChannelMode();
    ASSERT_TRUE(m_pConv->IsCounterChannel());

    struct Case {
        int32_t nMode;
        float fFrequency;
        float fTimePerPoint;
        float fExpected;
    };
    const Case cases[] = {
        {0, 20000.0f, 0.001f, 10.0f},
        {0, 0.0f, 0.001f, 200.0f},     // no frequency: no rate
        {0, 20000.0f, 0.0f, 200.0f},   // no point time: no rate
        {1, 20000.0f, 0.001f, 200.0f},
    };
    for (const Case& c : cases) {
        m_pConv->m_nMode = c.nMode;
        m_yod.SetHWFrequency(c.fFrequency);
        m_pConv->m_fTimePerPoint = c.fTimePerPoint;
        // The channel state is refreshed after the mode, frequency and point time are set, so each
        // case is calculated from its own values.
        m_pConv->UpdateCounterChannelMode();
        EXPECT_FLOAT_EQ(m_pConv->CalculateZScale(100.0f), c.fExpected) << c.nMode << " " << c.fFrequency;
    }
}

TEST_F(ConvertToPageTest, PageAlreadyHoldingALockinRecordIsRefilledInPlace)
{
    auto* pLockin = m_model.Make<CLmqLockin>(ConvTestCompositeInfo(kItemLmqLockin1, 106, 1234.0, L"Hz"));
    m_yod.SetRTItem(kItemLmqLockin1, pLockin);
    CImageDataPage page;
    page.m_pLockin0Info = std::make_unique<tagLockinInfo>();
    // Keeps the address of the existing record. Code that holds a pointer to it must still find it
    // valid after the update, so the record is filled and not replaced.
    tagLockinInfo* pBefore = page.m_pLockin0Info.get();
    m_pConv->UpdateHWItemInfoToPage(&page, true);
    EXPECT_EQ(page.m_pLockin0Info.get(), pBefore);
    EXPECT_DOUBLE_EQ(page.m_pLockin0Info->dFrequency, 1234.0);
    // Items that do not exist leave their records alone.
    EXPECT_FALSE(page.HasLockin1Info());
    EXPECT_FALSE(page.HasPLLInfo());
    EXPECT_FALSE(page.HasZPIInfo());
    // A null page must be accepted; returning without a crash is the whole check.
    m_pConv->UpdateHWItemInfoToPage(nullptr, true);
}

TEST_F(ConvertToPageTest, PiezoRecordTakesTheSelectedCalibrationsGainsUnitsAndName)
{
    DescriptorBuilder builder(kItemLmqPiezoTube);
    builder.Param(100, L"Calibration", KYV_I4, 0, int32_t{0}).Options({L"Cal A", L"Cal B", L"Cal C", L"Cal D"});
    for (int32_t nSet = 101; nSet <= 104; ++nSet) {
        builder.Param(nSet, L"Set", KYV_COMPOSITE, 0);
        for (int32_t nSens = 300; nSens <= 303; ++nSens) {
            // Each value is unique over the sets: 103 * 10 + 300 = 1330 can come from set 103 and
            // sensitivity 300 alone. A wrong set or a wrong axis would show in the number.
            builder.SubParam(nSens, L"S", KYV_R8, 1, nSet * 10.0 + nSens);
            builder.LastParam().m_pSubParamInfos->at(nSens)->m_strUnit = nSet == 103 ? L"nm/V" : L"m/V";
        }
    }
    auto* pTube = m_model.Make<CLmqPiezoTube>(builder.Build());
    SSenderInfo user{1, -1};
    // Option 2 is the third calibration, which selects set 101 + 2 = 103 and the name "Cal C".
    // That set is also the one with the unit nm/V, so values, units and name must agree.
    ASSERT_TRUE(pTube->SetIntPropertyValue(100, 2, &user));
    m_yod.SetRTItem(kItemLmqPiezoTube, pTube);

    CImageDataPage page;
    page.m_sPiezoSensitivityInfo.nStringCount = 7;
    m_pConv->UpdatePiezoSensitivities(&page);
    const tagSPiezoSensitivityInfo& info = page.m_sPiezoSensitivityInfo;
    EXPECT_DOUBLE_EQ(info.dTubeXSensitivity, 1330.0);
    EXPECT_DOUBLE_EQ(info.dTubeZOffsetSensitivity, 1333.0);
    EXPECT_EQ(info.strTubeXUnit, L"nm/V");
    EXPECT_EQ(info.strTubeZOffsetUnit, L"nm/V");
    EXPECT_EQ(info.strTubeName, L"Cal C");
    // No scanner or actuator: their parts stay as they were; the integer is never touched.
    EXPECT_DOUBLE_EQ(info.dScannerXSensitivity, 0.0);
    EXPECT_EQ(info.strScannerName, L"");
    EXPECT_EQ(info.nStringCount, 7);
}
