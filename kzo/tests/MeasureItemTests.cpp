/*
 * Google Test cases that run a measure item inside a small model of windows, settings items, save
 * items and recording views. The descriptor builders supply parameters and pins, and SMsrBench
 * assembles them into a fresh model for a test or table row. A typical run goes through wiring,
 * choice of the measure type, RuntimeInit to build the converters and OnProcedureStart to let data
 * flow, then SetData followed by Execute, and is undone by OnProcedureStop and RuntimeFinalize.
 * Blocks are recognised by shared-pointer identity, not by their samples. The hub and the
 * validation managers are process-wide, so the tests destroy them around their use to keep state
 * from leaking between cases.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "kzo/blocks/BasicSignalBlocks.h"
#include "kzo/items/ConvertToMultiImagePage.h"
#include "kzo/items/ConvertToSpecPage.h"
#include "kzo/items/MeasureItem.h"
#include "kzo/items/MeasureMemScopeBase.h"
#include "kzo/items/MeasureRecieveItem.h"
#include "kzo/items/MeasureSaveWZ4.h"
#include "kzo/items/RampSpecSettingsItem.h"
#include "kzo/items/ScanAreaWindowItem.h"
#include "kzo/items/ScanSettingsItem.h"
#include "kzo/items/Signal.h"
#include "kzo/model/ConfigVector.h"
#include "kzo/model/HWValidation.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoPinValidationInfo.h"
#include "kzo/model/KzoValidation.h"
#include "kzo/model/ItemProfile.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/ModelTestItems.h"
#include "kzo/tests/support/DisplayNotifyRecorder.h"
#include "kzo/tests/support/FakeYod.h"

namespace {

constexpr EKzoPinType kMsrSourceOut = kPinLmqPLLSignalVoltageOutput;
// The order matters: the first run test expects entry i on input i of the save item, so forward
// comes before reverse within a pass and the passes ascend. The same list also declares the output
// pins of the image converter's descriptor.
const std::vector<EKzoPinType> kMsrImageOuts = {
    kPinConvertToMultiImagePagePass1ForwardOut, kPinConvertToMultiImagePagePass1ReverseOut,
    kPinConvertToMultiImagePagePass2ForwardOut, kPinConvertToMultiImagePagePass2ReverseOut,
    kPinConvertToMultiImagePagePass3ForwardOut, kPinConvertToMultiImagePagePass3ReverseOut,
    kPinConvertToMultiImagePagePass4ForwardOut, kPinConvertToMultiImagePagePass4ReverseOut};

// Parameter 100 holds the index into the option list, so 1 is an image, 2 is spectroscopy, 3 is
// both and 4 is the memory scope. It starts at 0, which is what the tests find when no type has
// been set.
CClassRefPtr<CKzoItemInfo> MsrMeasureInfo()
{
    return DescriptorBuilder(kItemMeasure)
        .GeneralProperties()
        .Param(100, L"Measure Type", KYV_I4, 0, int32_t{0})
        .Options({L"None", L"Image", L"Spectroscopy", L"Image and Spectroscopy", L"Memory Scope"})
        .Param(101, L"Channel Prefix", KYV_I4, 1, int32_t{0})
        .Range(int32_t{0}, int32_t{1})
        .InPin(kPinMeasureChannelIn, L"Channel")
        .InPin(kPinMeasureStatusIn, L"Status")
        .InPin(kPinMeasureScanAreaWindowIn, L"Scan Area Window")
        .InPin(kPinMeasureSpectroscopySettingsIn, L"Spectroscopy Settings")
        .Build();
}

// The defaults matter to the memory tests: 108 and 109 give a resolution of 64 by 64, and 171
// starts at index 0, which stands for spectra at the whole resolution. A window made from this
// descriptor and left alone therefore counts 64 * 64 = 4096 grid points.
CClassRefPtr<CKzoItemInfo> MsrWindowInfo()
{
    DescriptorBuilder builder(kItemScanAreaWindow);
    builder.GeneralProperties();
    builder.Param(103, L"Size", KYV_R4, 1, 1.0e-6f).Range(-1.0e9f, 1.0e9f);
    builder.Param(151, L"Ratio", KYV_R4, 1, 1.0f).Range(-1.0e9f, 1.0e9f);
    for (int32_t nID : {108, 109})
        builder.Param(nID, L"Res" + std::to_wstring(nID), KYV_I4, 1, int32_t{64}).Range(int32_t{0}, int32_t{100000});
    builder.Param(152, L"Procedure", KYV_I4, 1, int32_t{1}).Range(int32_t{0}, int32_t{10});
    for (int32_t nID : {171, 178, 185})
        builder.Param(nID, L"I" + std::to_wstring(nID), KYV_I4, 1, int32_t{0}).Range(int32_t{-100}, int32_t{100});
    builder.OutPin(kPinScanAreaWindowScanAreaSettingsOut, L"Scan Area");
    return builder.Build();
}

CClassRefPtr<CKzoItemInfo> MsrScanSettingsInfo()
{
    return DescriptorBuilder(kItemScanSettings)
        .GeneralProperties()
        .Param(100, L"Single Direction", KYV_BOOL, 2, false)
        .Param(103, L"Points per Line", KYV_I4, 1, int32_t{3}).Range(int32_t{0}, int32_t{11})
        .Param(104, L"Lines", KYV_I4, 1, int32_t{2}).Range(int32_t{0}, int32_t{10})
        .OutPin(kPinScanSettingsScanSettingsOut, L"Scan Settings")
        .Build();
}

CClassRefPtr<CKzoItemInfo> MsrRampInfo(EKzoItemType eType = kItemRampSpecSettings)
{
    return DescriptorBuilder(eType)
        .GeneralProperties()
        .Param(103, L"Points", KYV_I4, 1, int32_t{21}).Range(int32_t{1}, int32_t{100000})
        .Param(104, L"Repeat", KYV_I4, 1, int32_t{2}).Range(int32_t{1}, int32_t{1000})
        .Param(105, L"Both Directions", KYV_BOOL, 2, false)
        .InPin(kPinRampSpecSettingsRampOutput, L"Ramp Output")
        .OutPin(kPinRampSpecSettingsRampSettingsOut, L"Ramp Settings")
        .Build();
}

// Page inputs take every second pin type from the first one on, so nInputs = 3 gives the offsets
// 0, 2 and 4. The number of inputs limits how many converter outputs the save item can take, which
// the test with the three-input item relies on.
CClassRefPtr<CKzoItemInfo> MsrSaveInfo(int nInputs)
{
    DescriptorBuilder builder(kItemMeasureSaveWZ4);
    builder.GeneralProperties();
    for (int i = 0; i < nInputs; ++i)
        builder.InPin(kPinMeasureSaveWZ4Page1In + 2 * i, L"Page");
    return builder.Build();
}

// The converters the measure item makes through the factory.
CClassRefPtr<CKzoItemInfo> MsrImageConverterInfo()
{
    DescriptorBuilder builder(kItemConvertToMultiImagePage);
    builder.InPin(kPinConvertToMultiImagePageScanSettingsIn, L"Scan Area")
        .InPin(kPinConvertToMultiImagePageDataIn, L"Data")
        .InPin(kPinConvertToMultiImagePageStatusIn, L"Status");
    for (EKzoPinType e : kMsrImageOuts)
        builder.OutPin(e, L"Page");
    return builder.Build();
}

// The page output is the one that may go to two save items at once, the window's and the ramp's.
// The scan settings input is declared too, although the routing table below does not check it.
CClassRefPtr<CKzoItemInfo> MsrSpecConverterInfo()
{
    return DescriptorBuilder(kItemConvertToSpecPage)
        .InPin(kPinConvertToSpecPageSpectroscopySettingsIn, L"Spectroscopy Settings")
        .InPin(kPinConvertToSpecPageDataIn, L"Data")
        .InPin(kPinConvertToSpecPageStatusIn, L"Status")
        .InPin(kPinConvertToSpecPageScanSettingsIn, L"Scan Settings")
        .OutPin(kPinConvertToSpecPagePageOut, L"Page")
        .Build();
}

// Every call makes a new signal object, so two blocks with equal samples still compare unequal as
// pointers. The tests depend on this to tell which delivery ended up on a pin.
SSignalPtr MsrBlock(std::vector<int32_t> values, uint64_t ullStamp = 1000)
{
    return std::make_shared<tagSSignal>(ullStamp, static_cast<uint32_t>(values.size()), SIGNAL_DATA_INT32,
                                        values.data(), 1.0f, L"V", L"Topo");
}

int g_nMsrOperator = 0;   // its address stands for the operator's window

using MsrLog = std::vector<std::tuple<std::string, EKzoPinType, int>>;

// A live view that records what reaches it: Execute for the page kinds, ReceiveMeasureData for
// the others.
class CMsrTestView : public CMeasureRecieveItem {
public:
    using CMeasureRecieveItem::CMeasureRecieveItem;
    // Besides the pin and the event code, it stores the signal the pin holds at the moment of the
    // call. The page tests can thus check that the measure item refreshed the pin before it called
    // the view, and not merely at some later time. A null pin is recorded with a null signal.
    void Execute(CKzoPin* pPin, int nValue, void*) override
    {
        m_pages.emplace_back(pPin, nValue);
        m_pSeen.push_back(pPin != nullptr ? pPin->GetData() : nullptr);
    }
    // Several views can share one log, which is how a test sees the order in which the measure
    // item served them. Without a log only the view's own pin is kept, so a view that was reached
    // can still be told from one that was not.
    void ReceiveMeasureData(CKzoPin* pSourcePin, CKzoPin* pOwnPin, int nCode, void*) override
    {
        if (m_pLog != nullptr)
            m_pLog->emplace_back(m_strName, pSourcePin->GetType(), nCode);
        m_pOwnPins.push_back(pOwnPin);
    }
    // The counters show whether the measure item passed its own RuntimeInit and RuntimeFinalize on
    // to the views attached at that time.
    void RuntimeInit() override { ++m_nRuntimeInits; }
    void RuntimeFinalize() override { ++m_nRuntimeFinalizes; }

    std::vector<std::pair<CKzoPin*, int>> m_pages;
    std::vector<SSignalPtr> m_pSeen;
    std::vector<CKzoPin*> m_pOwnPins;
    // Not owned. The test's log must outlive the deliveries made to this view.
    MsrLog* m_pLog = nullptr;
    std::string m_strName;
    int m_nRuntimeInits = 0;
    int m_nRuntimeFinalizes = 0;
};

// A memory-scope view that records the sample counts it is given.
class CMsrTestScopeView : public CMeasureMemScopeBase {
public:
    // The kind is handed to the base class here because CTestModel::Make passes no such argument
    // in these tests.
    CMsrTestScopeView(int32_t nID, CKzoItemInfo* pInfo) : CMeasureMemScopeBase(nID, pInfo, kMeasureMemScopeKind) {}
    void PropagateSampleCount(uint32_t nSamples) override { m_counts.push_back(nSamples); }
    std::vector<uint32_t> m_counts;
};

// Views of all kinds get the same input pin type, whatever their item type, so that
// SMsrBench::ViewPin can find the pin without knowing the kind of view.
CClassRefPtr<CKzoItemInfo> MsrViewInfo(EKzoItemType eType)
{
    return DescriptorBuilder(eType).InPin(kPinMeasureImageImageIn, L"Page").Build();
}

// Counts inputs with a connection, not connections, which makes it a measure of how much of a save
// item's capacity a run has taken and given back.
int MsrInputsWired(const CKzoItem& item)
{
    int n = 0;
    for (const auto& pPin : item.GetInputPins())
        n += pPin->IsConnected() ? 1 : 0;
    return n;
}

// Looks at the items on the far end and ignores which input was used. It suits the spectra page,
// whose single output can hold connections to more than one save item.
bool MsrWiredTo(CKzoPin* pOut, const CKzoItem* pItem)
{
    for (const CKzoPin::SConnectionInfo& info : pOut->GetConnections()) {
        if (info.pItem == pItem)
            return true;
    }
    return false;
}

// A measure item with a channel source, a scan-area window that holds a scan settings item and
// its scan save item, and a ramp settings item with its own save item; the factory makes the
// converters from descriptors of the test.
struct SMsrBench {
    // The hub is destroyed first so that a leftover instance from an earlier test cannot bring its
    // registrations along. The profile with both converter descriptors has to be in place before
    // any RuntimeInit, since that is when the factory looks for them.
    SMsrBench()
    {
        KzoInterface::Destroy();
        KzoInterface* pHub = KzoInterface::GetInstance();
        pHub->RegisterYodInterface(&yod);
        profile.AddItemInfoToMap(imageInfo.get());
        profile.AddItemInfoToMap(specInfo.get());
        pHub->SetDefItemProfile(&profile);

        pWindow = model.Make<CScanAreaWindowItem>(MsrWindowInfo());
        auto pScan = std::make_unique<CScanSettingsItem>(90, MsrScanSettingsInfo().get());
        pScan->Create(-1, nullptr);
        pWindow->AddEmbeddedItem(std::move(pScan));
        // Ten inputs leave room for the eight image outputs and the spectra page, with one input
        // to spare, so no output is skipped for lack of space in the ordinary tests.
        auto pSave = std::make_unique<CMeasureSaveWZ4>(91, MsrSaveInfo(10).get());
        pSave->Create(-1, nullptr);
        // The plain pointer is taken before the unique_ptr is moved into the window, because the
        // local pointer is empty afterwards. It stays usable as long as the window keeps the
        // embedded item.
        pScanSave = pSave.get();
        pWindow->AddEmbeddedItem(std::move(pSave));

        pRamp = model.Make<CRampSpecSettingsItem>(MsrRampInfo());
        auto pRampSave = std::make_unique<CMeasureSaveWZ4>(92, MsrSaveInfo(2).get());
        pRampSave->Create(-1, nullptr);
        // Taken before the move for the same reason as pScanSave; the ramp settings item owns the
        // object from then on.
        pSpecSave = pRampSave.get();
        pRamp->AddEmbeddedItem(std::move(pRampSave));

        // The source is a generic item with one output. No test runs it: the tests put blocks
        // straight on the measure item's channel input and call Execute themselves.
        pSource = model.Make(DescriptorBuilder(kItemADC1).OutPin(kMsrSourceOut, L"Topography").Build());
        pMeasure = model.Make<CMeasureItem>(MsrMeasureInfo());
        pMeasure->SetName(L"Measurement");
    }
    // The body runs before the members are destroyed, so the hub lets go of the profile and the
    // fake interface while both still exist. Leaving this to member destruction would keep the hub
    // pointing at dead objects.
    ~SMsrBench()
    {
        KzoInterface::GetInstance()->SetDefItemProfile(nullptr);
        KzoInterface::Destroy();
    }

    // The ASSERT macros leave the enclosing function with a plain return, so the wiring and type
    // helpers have to return void. Type and TypeControlEnabled return values and therefore use
    // EXPECT.
    void Wire(CKzoItem* pFrom, EKzoPinType eOut, CKzoItem* pTo, EKzoPinType eIn)
    {
        ASSERT_EQ(CKzoItem::ConnectItem(pFrom, pFrom->GetOutputPinFromType(eOut), pTo, pTo->GetInputPinFromType(eIn)),
                  0);
    }
    void Unwire(CKzoItem* pFrom, EKzoPinType eOut, CKzoItem* pTo, EKzoPinType eIn)
    {
        ASSERT_EQ(CKzoItem::RemoveConnection(pFrom, pFrom->GetOutputPinFromType(eOut), pTo,
                                             pTo->GetInputPinFromType(eIn)),
                  0);
    }
    void WireChannel() { Wire(pSource, kMsrSourceOut, pMeasure, kPinMeasureChannelIn); }
    void WireWindow() { Wire(pWindow, kPinScanAreaWindowScanAreaSettingsOut, pMeasure, kPinMeasureScanAreaWindowIn); }
    void WireRamp() { Wire(pRamp, kPinRampSpecSettingsRampSettingsOut, pMeasure, kPinMeasureSpectroscopySettingsIn); }
    void WireAll()
    {
        WireChannel();
        WireWindow();
        WireRamp();
    }
    // As the operator sets it.
    void SetType(int32_t nType)
    {
        ASSERT_TRUE(pMeasure->SetIntPropertyValue(100, nType, &g_nMsrOperator));
    }
    // As the item sets it for itself.
    void ForceType(int32_t nType)
    {
        SSenderInfo sender{KZO_SENDER_SELF, -1};
        ASSERT_TRUE(pMeasure->SetIntPropertyValue(100, nType, &sender));
    }
    int32_t Type()
    {
        CKzoParam param;
        EXPECT_TRUE(pMeasure->GetProperty(100, param));
        return param.m_vtValue.GetValue<int32_t>();
    }
    // The lock is a flag in the control state of parameter 100, so it is read from the property
    // and not inferred from the type's value.
    bool TypeControlEnabled()
    {
        CKzoParam param;
        EXPECT_TRUE(pMeasure->GetProperty(100, param));
        return (param.m_dwControlState & KZO_PARAM_DISABLED) == 0;
    }
    CMsrTestView* View(EKzoItemType eType) { return model.Make<CMsrTestView>(MsrViewInfo(eType)); }
    CKzoPin* ViewPin(CKzoItem* pView) { return pView->GetInputPinFromType(kPinMeasureImageImageIn); }

    // Members are destroyed in reverse order, so the model and its items go first, while the
    // descriptors, the profile and the fake interface they were set up with are still alive.
    FakeYod yod;
    CItemProfile profile;
    CClassRefPtr<CKzoItemInfo> imageInfo = MsrImageConverterInfo();
    CClassRefPtr<CKzoItemInfo> specInfo = MsrSpecConverterInfo();
    CTestModel model;
    CScanAreaWindowItem* pWindow = nullptr;
    CMeasureSaveWZ4* pScanSave = nullptr;
    CRampSpecSettingsItem* pRamp = nullptr;
    CMeasureSaveWZ4* pSpecSave = nullptr;
    CKzoItem* pSource = nullptr;
    CMeasureItem* pMeasure = nullptr;
};

}  // namespace

// The fullest run: both companions are wired and type 3 is set, so both converters exist at once
// and share the window's save item. The second RuntimeInit shows that finalizing left inputs free
// again; had the nine wires stayed, the ten-input save item could not take another nine.
TEST(MeasureItemRun, ImageAndSpectroscopyBuildBothConvertersWiredToTheSaveItemsUntilFinalize)
{
    SMsrBench bench;
    bench.WireAll();
    bench.SetType(3);
    bench.pMeasure->RuntimeInit();

    auto* pImage = dynamic_cast<CConvertToMultiImagePage*>(bench.pMeasure->GetImagePageConvertor());
    auto* pSpec = dynamic_cast<CConvertToSpecPage*>(bench.pMeasure->GetSpecPageConvertor());
    ASSERT_NE(pImage, nullptr);
    ASSERT_NE(pSpec, nullptr);
    EXPECT_EQ(pImage->GetHolderItem(), bench.pMeasure);
    EXPECT_EQ(pSpec->GetHolderItem(), bench.pMeasure);
    EXPECT_EQ(bench.pMeasure->GetCreatedPageTypes(), MEASURE_PAGE_IMAGE | MEASURE_PAGE_RAMP_SPEC);
    // Each image output on an input of its own, in order, then the spectra.
    for (size_t i = 0; i < kMsrImageOuts.size(); ++i) {
        CKzoPin* pOut = pImage->GetOutputPinFromType(kMsrImageOuts[i]);
        ASSERT_EQ(pOut->GetConnections().size(), 1u) << kMsrImageOuts[i];
        // Comparing pin pointers checks the order of the wires. The count of nine below would also
        // be met if the image outputs were shuffled among the inputs.
        EXPECT_EQ(pOut->GetConnections().front().pPin, bench.pScanSave->GetInputPins()[i].get());
    }
    CKzoPin* pSpectra = pSpec->GetOutputPinFromType(kPinConvertToSpecPagePageOut);
    EXPECT_TRUE(MsrWiredTo(pSpectra, bench.pScanSave));
    EXPECT_TRUE(MsrWiredTo(pSpectra, bench.pSpecSave));
    // Eight image outputs plus the spectra page make nine on the window's save item, while the
    // ramp's own save item receives the spectra page alone.
    EXPECT_EQ(MsrInputsWired(*bench.pScanSave), 9);
    EXPECT_EQ(MsrInputsWired(*bench.pSpecSave), 1);

    bench.pMeasure->RuntimeFinalize();
    EXPECT_EQ(bench.pMeasure->GetImagePageConvertor(), nullptr);
    EXPECT_EQ(bench.pMeasure->GetSpecPageConvertor(), nullptr);
    // Finalizing has to cut the wires as well as drop the converters, since the save items belong
    // to the window and the ramp and live on after the run.
    EXPECT_EQ(MsrInputsWired(*bench.pScanSave), 0);
    EXPECT_EQ(MsrInputsWired(*bench.pSpecSave), 0);

    // The next run builds and wires afresh.
    bench.pMeasure->RuntimeInit();
    EXPECT_NE(bench.pMeasure->GetImagePageConvertor(), nullptr);
    EXPECT_EQ(MsrInputsWired(*bench.pScanSave), 9);
    bench.pMeasure->RuntimeFinalize();
    EXPECT_EQ(MsrInputsWired(*bench.pScanSave), 0);
}

// The created page types are a bit mask, and the two converter pointers must agree with it. Time
// spectroscopy sets a different bit from the ramp kinds but also yields a spectroscopy converter,
// hence the test against MEASURE_PAGE_ANY_SPEC.
TEST(MeasureItemRun, WhatIsWiredDecidesWhichConvertersARunBuilds)
{
    struct Case {
        const char* pszName;
        bool bWindow;
        EKzoItemType eSettings;   // 0: none
        int32_t nType;
        uint32_t nCreated;
    };
    // Every settings item is made with the same output pin type, so the item type alone separates
    // the rows. The type 9000 is wired like the others but matches no known kind, and the run then
    // builds nothing instead of falling back to the ramp case.
    const Case cases[] = {
        {"window only", true, 0, 1, MEASURE_PAGE_IMAGE},
        {"ramp only", false, kItemRampSpecSettings, 2, MEASURE_PAGE_RAMP_SPEC},
        {"frequency sweep", false, kItemFrequencySweepSettings, 2, MEASURE_PAGE_RAMP_SPEC},
        {"time spectroscopy", false, kItemTimeSpecSettings, 2, MEASURE_PAGE_TIME_SPEC},
        {"unknown settings", false, 9000, 2, 0},
        // The memory scope measures no image, even with a window wired.
        {"memory scope", true, 0, 4, 0},
        // Run-time building follows the wires, not the measure type.
        {"type none", true, kItemRampSpecSettings, 0, MEASURE_PAGE_IMAGE | MEASURE_PAGE_RAMP_SPEC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        SMsrBench bench;
        bench.WireChannel();
        if (c.bWindow)
            bench.WireWindow();
        if (c.eSettings != 0) {
            auto* pSettings =
                bench.model.Make(DescriptorBuilder(c.eSettings).OutPin(kPinRampSpecSettingsRampSettingsOut).Build());
            bench.Wire(pSettings, kPinRampSpecSettingsRampSettingsOut, bench.pMeasure, kPinMeasureSpectroscopySettingsIn);
        }
        // The row with type 4 would not be stored if it came from the operator, so the type is set
        // as the item's own change.
        bench.ForceType(c.nType);
        bench.pMeasure->RuntimeInit();
        EXPECT_EQ(bench.pMeasure->GetCreatedPageTypes(), c.nCreated);
        EXPECT_EQ(bench.pMeasure->GetImagePageConvertor() != nullptr, (c.nCreated & MEASURE_PAGE_IMAGE) != 0);
        EXPECT_EQ(bench.pMeasure->GetSpecPageConvertor() != nullptr, (c.nCreated & MEASURE_PAGE_ANY_SPEC) != 0);
        bench.pMeasure->RuntimeFinalize();
    }
}

// With three inputs the outputs are served in order: pass 1 forward, pass 1 reverse and pass 2
// forward take them, and pass 2 reverse is the first to be left out. Running out of inputs must
// not stop the run or prevent the spectroscopy converter from being built.
TEST(MeasureItemRun, ASaveItemWithoutFreeInputsSkipsTheOutputsLeft)
{
    SMsrBench bench;
    auto pSmall = std::make_unique<CMeasureSaveWZ4>(93, MsrSaveInfo(3).get());
    pSmall->Create(-1, nullptr);
    CMeasureSaveWZ4* pSave = pSmall.get();
    // The window now holds two save items. The later expectation that pass 2 reverse is connected
    // to nothing can hold only if this second one took the wires in place of the ten-input item
    // embedded by the bench.
    bench.pWindow->AddEmbeddedItem(std::move(pSmall));
    bench.WireAll();
    bench.SetType(3);
    bench.pMeasure->RuntimeInit();
    CConvertToPage* pImage = bench.pMeasure->GetImagePageConvertor();
    ASSERT_NE(pImage, nullptr);
    EXPECT_EQ(MsrInputsWired(*pSave), 3);
    EXPECT_FALSE(pImage->GetOutputPinFromType(kPinConvertToMultiImagePagePass2ReverseOut)->IsConnected());
    // The spectra page comes after the image outputs, so it finds no input left on the small save
    // item.
    EXPECT_FALSE(
        MsrWiredTo(bench.pMeasure->GetSpecPageConvertor()->GetOutputPinFromType(kPinConvertToSpecPagePageOut), pSave));
    bench.pMeasure->RuntimeFinalize();
    EXPECT_EQ(MsrInputsWired(*pSave), 0);
}

// The window and the ramp stay wired throughout; what varies is which items are passed to
// GetMemoryRequired. An item that is not the connected one adds nothing, so a call about some
// other window or settings item does not charge this measure item's memory to it.
TEST(MeasureItemMemory, EachProcedureCountsTheConnectedCompanionsOnly)
{
    struct Case {
        const wchar_t* pszProcedure;
        int32_t nType;
        bool bOwnWindow, bOwnSettings;
        int32_t nGridIndex;   // parameter 171
        int32_t nLineIndex;   // parameter 185
        bool bImage;
        uint32_t nSpecPoints;   // 0: no spectra counted
    };
    // The image part and the spectra part are judged separately. "Scan" can count an image alone,
    // "Spectroscopy" a single spectrum alone, and the combined procedures both parts. A procedure
    // name outside these, such as "Movie", counts nothing even when type and companions fit.
    const Case cases[] = {
        {L"Scan", 1, true, true, 0, 0, true, 0},
        {L"Scan", 1, false, true, 0, 0, false, 0},
        {L"Scan", 2, true, true, 0, 0, false, 0},
        {L"Spectroscopy", 2, true, true, 0, 0, false, 1},
        {L"Spectroscopy", 2, true, false, 0, 0, false, 0},
        {L"Spectroscopy", 1, true, true, 0, 0, false, 0},
        // Grid index 2: 8 by 8 points inside a 64 by 64 image; index 0: the whole resolution.
        {L"Image + Spectroscopy", 3, true, true, 2, 0, true, 64},
        {L"Image + Spectroscopy", 3, true, true, 0, 0, true, 64 * 64},
        // A custom pixel list reports -1 by -1.
        {L"Image + Spectroscopy", 3, true, true, 10, 0, true, 1},
        {L"Image + Spectroscopy", 3, false, true, 2, 0, false, 64},
        {L"Image + Spectroscopy", 3, true, false, 2, 0, true, 0},
        {L"Spec Along a Line", 3, true, true, 0, 4, true, 32},
        {L"Movie", 3, true, true, 0, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pszProcedure << " type " << c.nType);
        SMsrBench bench;
        bench.WireAll();
        bench.ForceType(c.nType);
        SSenderInfo sender{-100, -1};
        // The indices are set on the wired window only. The other window keeps grid index 0 and
        // would give 4096 points, so the row with a foreign window that still expects 64 shows
        // that the grid is read from the connected window, not from the one passed in.
        ASSERT_TRUE(bench.pWindow->SetIntPropertyValue(171, c.nGridIndex, &sender));
        ASSERT_TRUE(bench.pWindow->SetIntPropertyValue(185, c.nLineIndex, &sender));
        auto* pOtherWindow = bench.model.Make<CScanAreaWindowItem>(MsrWindowInfo());
        auto* pOtherRamp = bench.model.Make<CRampSpecSettingsItem>(MsrRampInfo());
        CKzoItem* pWindow = c.bOwnWindow ? static_cast<CKzoItem*>(bench.pWindow) : pOtherWindow;
        CKzoItem* pSettings = c.bOwnSettings ? static_cast<CKzoItem*>(bench.pRamp) : pOtherRamp;
        // The expected value is built from what the items themselves report, so the test checks
        // which parts are added and for how many points, not the byte sizes. With grid index 2 it
        // is the window's memory plus the ramp's memory for 8 * 8 = 64 spectra.
        const uint64_t ullImage = c.bImage ? bench.pWindow->GetAcqMemory() : 0;
        const uint64_t ullSpec = c.nSpecPoints != 0 ? bench.pRamp->GetAcqMemory(c.nSpecPoints) : 0;
        // Guards the comparison: if the window reported 0, rows with and without an image would
        // expect the same sum and the test would prove nothing.
        ASSERT_GT(bench.pWindow->GetAcqMemory(), 0u);
        EXPECT_EQ(bench.pMeasure->GetMemoryRequired(c.pszProcedure, pWindow, pSettings), ullImage + ullSpec);
    }
}

// Both companions are the connected ones and the type covers both parts, so the missing channel is
// the one condition that can bring the result down to 0.
TEST(MeasureItemMemory, AnUnwiredChannelNeedsNothing)
{
    SMsrBench bench;
    bench.WireWindow();
    bench.WireRamp();
    bench.ForceType(3);
    EXPECT_EQ(bench.pMeasure->GetMemoryRequired(L"Image + Spectroscopy", bench.pWindow, bench.pRamp), 0u);
}

// Wiring the scope changes the type from 0 to 4 by the item's own act, which an operator could not
// do. The lock has two possible causes, a wired scope and a running procedure, and the end of a
// procedure may lift only its own; unwiring lifts the other and returns the type to 0.
TEST(MeasureItemConnections, ThePllMemoryScopeForcesTheTypeAndLocksItsControlWhileWired)
{
    SMsrBench bench;
    auto* pScope = bench.model.Make(DescriptorBuilder(kItemPllMemoryScope).OutPin(kTestPinOut860, L"Scope").Build());
    bench.Wire(pScope, kTestPinOut860, bench.pMeasure, kPinMeasureChannelIn);
    EXPECT_EQ(bench.Type(), 4);
    EXPECT_FALSE(bench.TypeControlEnabled());
    // The run does not unlock what the scope locked.
    bench.pMeasure->OnProcedureStop();
    EXPECT_FALSE(bench.TypeControlEnabled());
    bench.Unwire(pScope, 860, bench.pMeasure, kPinMeasureChannelIn);
    EXPECT_EQ(bench.Type(), 0);
    EXPECT_TRUE(bench.TypeControlEnabled());
}

// The lock follows OnProcedureStart and OnProcedureStop. With an ordinary channel there is no
// scope to hold it, so the control must be usable again after the stop.
TEST(MeasureItemConnections, TheTypeControlIsLockedWhileAProcedureRuns)
{
    SMsrBench bench;
    bench.WireAll();
    bench.SetType(1);
    bench.pMeasure->RuntimeInit();
    bench.pMeasure->OnProcedureStart();
    EXPECT_FALSE(bench.TypeControlEnabled());
    bench.pMeasure->OnProcedureStop();
    EXPECT_TRUE(bench.TypeControlEnabled());
    bench.pMeasure->RuntimeFinalize();
}

// The connected settings item is null in both rows, wired or not, so the validation cannot take
// that null as proof that spectroscopy settings are missing. It has to report the error exactly
// once without the time item and not at all with it.
TEST(MeasureItemConnections, ATimeSpectroscopyItemIsASpectroscopyCompanionForTheValidation)
{
    // Both managers keep state for the whole process. They are dropped before the loop so that
    // earlier tests cannot influence the codes, and again after it so that nothing is left for
    // later ones.
    CKzoValidation::Destroy();
    CKzoPinValidationInfoManager::Destroy();
    for (bool bWired : {true, false}) {
        SCOPED_TRACE(bWired);
        SMsrBench bench;
        bench.WireChannel();
        bench.WireWindow();
        if (bWired) {
            auto* pTimeSpec = bench.model.Make(
                DescriptorBuilder(kItemTimeSpecSettings).OutPin(kPinRampSpecSettingsRampSettingsOut).Build());
            bench.Wire(pTimeSpec, kPinRampSpecSettingsRampSettingsOut, bench.pMeasure, kPinMeasureSpectroscopySettingsIn);
        }
        // Type 3 asks for spectroscopy, which is what makes a missing settings item an error in
        // the second row.
        bench.SetType(3);
        // Only the ramp kinds have a spectroscopy save item.
        EXPECT_EQ(bench.pMeasure->GetConnectedSpecSettingsItem(), nullptr);
        CHWValidation validation;
        validation.RunDiagramCheck({bench.pMeasure}, {});
        const std::vector<EKzoValidationError> codes = validation.GetLastCodes();
        EXPECT_EQ(std::count(codes.begin(), codes.end(), KZO_VALN_MEASURE_NO_SPEC), bWired ? 0 : 1);
    }
    CKzoValidation::Destroy();
    CKzoPinValidationInfoManager::Destroy();
}

// A refusal is not reported through the return value: the call returns true, keeps type 1 and
// sends a property notification, so that a window showing 4 goes back to the stored value.
TEST(MeasureItemConnections, AnOperatorCannotChooseTheMemoryScope)
{
    SMsrBench bench;
    bench.WireWindow();
    bench.SetType(1);
    // The recorders are attached after the type was set to 1. That change notifies the window, and
    // it would otherwise be counted in the check for 0 further down.
    DisplayNotifyRecorder item(*bench.pMeasure);
    DisplayNotifyRecorder window(*bench.pWindow);
    EXPECT_TRUE(bench.pMeasure->SetIntPropertyValue(100, 4, &g_nMsrOperator));
    EXPECT_EQ(bench.Type(), 1);
    const auto refusal = item.Last(KZO_NOTIFY_PROPERTY_CHANGED);
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(refusal->nValue, 0);
    // The notification carries the parameter's number in its data pointer, as an integer and not
    // as an address, so it is compared after a cast and must not be dereferenced.
    EXPECT_EQ(reinterpret_cast<intptr_t>(refusal->pData), 100);
    EXPECT_EQ(refusal->sender, KZO_SENDER_SELF);
    EXPECT_EQ(window.Count(KZO_NOTIFY_MEASURE_TYPE_CHANGED), 0u);
}

// Permission is a matter of listed senders. Anything else, an operator's window address as well as
// the value -7, is treated as coming from outside and refused, so a new internal sender that needs
// type 4 has to be admitted explicitly.
TEST(MeasureItemConnections, OnlyTheItemsOwnBookkeepingAndTheControllerMaySetTheMemoryScope)
{
    struct Case {
        const char* pszName;
        intptr_t nSender;
        bool bStored;
    };
    const Case cases[] = {
        {"operator", reinterpret_cast<intptr_t>(&g_nMsrOperator), false},
        {"outside program", -7, false},
        {"item's own change", KZO_SENDER_SELF, true},
        {"excite item", KZO_SENDER_EXCITE, true},
        {"controller read-back", KZO_SENDER_CONTROLLER, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        SMsrBench bench;
        // Starting from 1 makes a refusal visible: the stored value must still be 1, which could
        // not be confused with the default of 0.
        bench.ForceType(1);
        DisplayNotifyRecorder item(*bench.pMeasure);
        SSenderInfo sender{c.nSender, -1};
        EXPECT_TRUE(bench.pMeasure->SetIntPropertyValue(100, 4, &sender));
        EXPECT_EQ(bench.Type(), c.bStored ? 4 : 1);
        if (c.bStored)
            continue;
        // The window is told to show the old value again.
        const auto refusal = item.Last(KZO_NOTIFY_PROPERTY_CHANGED);
        ASSERT_TRUE(refusal.has_value());
        EXPECT_EQ(refusal->sender, KZO_SENDER_SELF);
        EXPECT_EQ(reinterpret_cast<intptr_t>(refusal->pData), 100);
    }
}

// The prefixed name is up to three characters of the item's name, a colon and a space, then the
// channel's label: "Measurement" gives "Mea: Amplitude", and "Z1", being shorter than three, is
// used whole.
TEST(MeasureItemConnections, TheChannelNameCarriesThePrefixOnlyWhenAskedAndWired)
{
    struct Case {
        const char* pszName;
        const wchar_t* pszItemName;
        int32_t nPrefix;
        bool bWired;
        const wchar_t* pszExpected;
    };
    const Case cases[] = {
        {"no prefix: the item's name", L"Measurement", 0, true, L"Measurement"},
        {"prefix: three characters and the channel's label", L"Measurement", 1, true, L"Mea: Amplitude"},
        {"prefix of a short name", L"Z1", 1, true, L"Z1: Amplitude"},
        {"prefix without a channel: unchanged", L"Measurement", 1, false, L"before"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        SMsrBench bench;
        bench.pMeasure->SetName(c.pszItemName);
        bench.pSource->GetOutputPinFromType(kMsrSourceOut)->SetLabel(L"Amplitude");
        if (c.bWired)
            bench.WireChannel();
        SSenderInfo sender{KZO_SENDER_SELF, -1};
        ASSERT_TRUE(bench.pMeasure->SetIntPropertyValue(101, c.nPrefix, &sender));
        // A marker value for the in/out argument. With the prefix asked for but no channel wired,
        // GetChannelName leaves the caller's string as it was and does not clear it, so callers
        // have to put something sensible in first.
        std::wstring strName = L"before";
        bench.pMeasure->GetChannelName(strName);
        EXPECT_EQ(strName, c.pszExpected);
    }
}

// Two conditions must meet for a notification: the new type includes an image, that is 1 or 3, and
// the sender is the operator or a loaded file. Changes by the item itself, the excite item or the
// controller are stored without it.
TEST(MeasureItemConnections, ImageTypesChosenByTheOperatorUpdateTheWindow)
{
    struct Case {
        int32_t nType;
        intptr_t nSender;
        size_t nNotifies;
    };
    const intptr_t nOperator = reinterpret_cast<intptr_t>(&g_nMsrOperator);
    const Case cases[] = {
        {1, nOperator, 1}, {3, nOperator, 1}, {2, nOperator, 0}, {0, nOperator, 0},
        {1, KZO_SENDER_SELF, 0}, {3, KZO_SENDER_EXCITE, 0}, {1, KZO_SENDER_CONTROLLER, 0}, {3, KZO_SENDER_FILE, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.nType) + " from " + std::to_string(c.nSender));
        SMsrBench bench;
        bench.WireWindow();
        // Attached after the wiring, so notifications caused by making the connection are not part
        // of the count.
        DisplayNotifyRecorder window(*bench.pWindow);
        SSenderInfo sender{c.nSender, -1};
        ASSERT_TRUE(bench.pMeasure->SetIntPropertyValue(100, c.nType, &sender));
        EXPECT_EQ(bench.Type(), c.nType);
        EXPECT_EQ(window.Count(KZO_NOTIFY_MEASURE_TYPE_CHANGED), c.nNotifies);
    }
}

// The count belongs to the save item but follows the wires between its holder and the measure
// items: 1, then 2 with a second measure item on the same window, back to 1, and for the ramp's
// save item 0 once its last user is gone.
TEST(MeasureItemConnections, WindowAndRampCountTheirSaveItemsUsers)
{
    SMsrBench bench;
    bench.WireWindow();
    EXPECT_EQ(bench.pScanSave->GetRefCount(), 1);
    bench.WireRamp();
    EXPECT_EQ(bench.pSpecSave->GetRefCount(), 1);
    auto* pSecond = bench.model.Make<CMeasureItem>(MsrMeasureInfo());
    bench.Wire(bench.pWindow, kPinScanAreaWindowScanAreaSettingsOut, pSecond, kPinMeasureScanAreaWindowIn);
    EXPECT_EQ(bench.pScanSave->GetRefCount(), 2);
    bench.Unwire(bench.pWindow, kPinScanAreaWindowScanAreaSettingsOut, bench.pMeasure, kPinMeasureScanAreaWindowIn);
    EXPECT_EQ(bench.pScanSave->GetRefCount(), 1);
    bench.Unwire(bench.pRamp, kPinRampSpecSettingsRampSettingsOut, bench.pMeasure, kPinMeasureSpectroscopySettingsIn);
    EXPECT_EQ(bench.pSpecSave->GetRefCount(), 0);
}

// The input copies label, unit and gain when it is connected and again whenever the source changes
// them while wired. Disconnecting has to restore all three defaults, or later data would be shown
// with the name and scale of a channel that is no longer there.
TEST(MeasureItemConnections, TheChannelInputFollowsItsSourceAndFallsBackToZ)
{
    SMsrBench bench;
    CKzoPin* pOut = bench.pSource->GetOutputPinFromType(kMsrSourceOut);
    pOut->SetLabel(L"Amplitude");
    pOut->SetUnit(L"m");
    pOut->SetGain(2.5f);
    bench.WireChannel();
    CKzoPin* pIn = bench.pMeasure->GetInputPinFromType(kPinMeasureChannelIn);
    EXPECT_EQ(pIn->GetLabel(), L"Amplitude");
    EXPECT_EQ(pIn->GetUnit(), L"m");
    EXPECT_FLOAT_EQ(pIn->GetGain(), 2.5f);
    EXPECT_EQ(bench.pMeasure->GetConnectedChannel(), pOut);

    // These changes arrive after the connection was made, so they check that updates travel along
    // the wire and not just that values are picked up at connection time.
    pOut->SetLabel(L"Phase", false, true, nullptr);
    pOut->SetUnit(L"deg", false, true, nullptr);
    pOut->SetGain(4.0f, false, true, nullptr);
    EXPECT_EQ(pIn->GetLabel(), L"Phase");
    EXPECT_EQ(pIn->GetUnit(), L"deg");
    EXPECT_FLOAT_EQ(pIn->GetGain(), 4.0f);

    bench.Unwire(bench.pSource, kMsrSourceOut, bench.pMeasure, kPinMeasureChannelIn);
    EXPECT_EQ(pIn->GetLabel(), L"Z");
    EXPECT_EQ(pIn->GetUnit(), L"V");
    EXPECT_FLOAT_EQ(pIn->GetGain(), 1.0f);
    EXPECT_EQ(bench.pMeasure->GetConnectedChannel(), nullptr);
}

// Lending needs a status item in the hardware list and an unwired Status input. If the input is
// wired it takes precedence, and as its source has delivered nothing here, the converters must see
// null and not the excitation's block.
TEST(MeasureItemRouting, TheStatusSignalIsLentToTheConvertersWhenTheStatusInputIsUnwired)
{
    struct Case {
        const char* pszName;
        bool bStatusItem;
        bool bStatusWired;
        bool bLent;
    };
    const Case cases[] = {
        {"status item, input unwired", true, false, true},
        {"no status item", false, false, false},
        {"status input wired", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        SMsrBench bench;
        auto* pStatus = bench.model.Make<CDigitalExcitation>(
            DescriptorBuilder(kItemDigitalExcitation).OutPin(kPinDigitalExcitationOutput, L"Status").Build());
        CConfigVector kzo;
        if (c.bStatusItem)
            kzo.SetHWItemList({pStatus}, false);
        // The measure item finds the status item through this interface, so the answer is set
        // before RuntimeInit and OnProcedureStart.
        bench.yod.SetKzoAnswer(&kzo);
        bench.WireAll();
        if (c.bStatusWired) {
            auto* pStatusSource = bench.model.Make(DescriptorBuilder(kItemADC1).OutPin(kTestPinOut602).Build());
            bench.Wire(pStatusSource, kTestPinOut602, bench.pMeasure, kPinMeasureStatusIn);
        }
        bench.SetType(3);
        bench.pMeasure->RuntimeInit();
        bench.pMeasure->OnProcedureStart();
        CConvertToPage* pImage = bench.pMeasure->GetImagePageConvertor();
        CConvertToPage* pSpec = bench.pMeasure->GetSpecPageConvertor();
        ASSERT_TRUE(pImage != nullptr && pSpec != nullptr);

        const SSignalPtr pStatusBlock = MsrBlock({0, 0});
        // The status block has to be on the output before Execute is called for the channel,
        // because the converters are checked for what was lent together with that one data block.
        pStatus->GetOutputPinFromType(kPinDigitalExcitationOutput)->SetData(pStatusBlock);
        const SSignalPtr pData = MsrBlock({5, 6});
        CKzoPin* pChannel = bench.pMeasure->GetInputPinFromType(kPinMeasureChannelIn);
        pChannel->SetData(pData);
        bench.pMeasure->Execute(pChannel, 0, nullptr);

        const SSignalPtr pExpectedStatus = c.bLent ? pStatusBlock : nullptr;
        EXPECT_EQ(pImage->GetInputPinFromType(kPinConvertToMultiImagePageDataIn)->GetData(), pData);
        EXPECT_EQ(pImage->GetInputPinFromType(kPinConvertToMultiImagePageStatusIn)->GetData(), pExpectedStatus);
        EXPECT_EQ(pSpec->GetInputPinFromType(kPinConvertToSpecPageDataIn)->GetData(), pData);
        EXPECT_EQ(pSpec->GetInputPinFromType(kPinConvertToSpecPageStatusIn)->GetData(), pExpectedStatus);
        if (c.bLent) {
            // A lent signal also shows up on the measure item's own Status input, so code reading
            // that pin sees the same block as the converters.
            EXPECT_EQ(bench.pMeasure->GetInputPinFromType(kPinMeasureStatusIn)->GetData(), pStatusBlock);
        }
        bench.pMeasure->OnProcedureStop();
        bench.pMeasure->RuntimeFinalize();
    }
}

// Channel data arrives on another thread before, during and after OnProcedureStart. Blocks from
// the earlier phases may be dropped, but one whose delivery begins after the start has returned
// must arrive, with the status signal beside it.
TEST(MeasureItemRouting, BlocksDeliveredWhileTheProcedureStartsReachTheConvertersOnceTheyHaveStarted)
{
    SMsrBench bench;
    auto* pStatus = bench.model.Make<CDigitalExcitation>(
        DescriptorBuilder(kItemDigitalExcitation).OutPin(kPinDigitalExcitationOutput, L"Status").Build());
    CConfigVector kzo;
    kzo.SetHWItemList({pStatus}, false);
    bench.yod.SetKzoAnswer(&kzo);
    bench.WireAll();
    bench.SetType(1);
    bench.pMeasure->RuntimeInit();
    CConvertToPage* pImage = bench.pMeasure->GetImagePageConvertor();
    ASSERT_NE(pImage, nullptr);
    const SSignalPtr pStatusBlock = MsrBlock({0, 0});
    pStatus->GetOutputPinFromType(kPinDigitalExcitationOutput)->SetData(pStatusBlock);
    CKzoPin* pChannel = bench.pMeasure->GetInputPinFromType(kPinMeasureChannelIn);

    // The data dispatcher delivers the channel all along, whether a procedure starts or not.
    std::atomic<bool> started{false};
    SSignalPtr pAfterStart;
    std::thread dispatcher([&] {
        // The flag is read before the block is made. When it reads true, the whole delivery lies
        // after OnProcedureStart, so this last block is the one that has to get through. Reading
        // the flag at the end instead could pick a block that was sent while the start was still
        // going on.
        for (bool bLast = false; !bLast;) {
            bLast = started.load();
            SSignalPtr pBlock = MsrBlock({5, 6});
            pChannel->SetData(pBlock);
            bench.pMeasure->Execute(pChannel, 0, nullptr);
            // Written on the dispatcher thread and read by the test after join, which orders the
            // two accesses, so the pointer needs no lock of its own.
            if (bLast)
                pAfterStart = std::move(pBlock);
        }
    });
    bench.pMeasure->OnProcedureStart();
    // Set after OnProcedureStart has returned, which lets the dispatcher make exactly one more
    // pass that sees the flag as true.
    started.store(true);
    // The join must come before the checks: until then the dispatcher may still be changing the
    // converter's input pins.
    dispatcher.join();

    // Both converters were built because both companions are wired, yet type 1 activates the image
    // pages alone. Built and active are separate states.
    EXPECT_EQ(bench.pMeasure->GetActivePageTypes(), uint32_t{MEASURE_PAGE_IMAGE});
    EXPECT_EQ(pImage->GetInputPinFromType(kPinConvertToMultiImagePageDataIn)->GetData(), pAfterStart);
    EXPECT_EQ(pImage->GetInputPinFromType(kPinConvertToMultiImagePageStatusIn)->GetData(), pStatusBlock)
        << "the status signal is lent with it";
    bench.pMeasure->OnProcedureStop();
    bench.pMeasure->RuntimeFinalize();
}

// Channel and status are gated by the active pages, whereas window and spectroscopy settings pass
// through for every type. With type 0 both converters exist and receive their settings, but no
// data.
TEST(MeasureItemRouting, EachInputReachesItsConverterInputOnlyWhileItsPagesAreActive)
{
    struct Case {
        int32_t nType;
        bool bImageData, bSpecData;
    };
    for (const Case& c : {Case{1, true, false}, Case{2, false, true}, Case{3, true, true}, Case{0, false, false}}) {
        SCOPED_TRACE(c.nType);
        SMsrBench bench;
        bench.WireAll();
        auto* pStatusSource = bench.model.Make(DescriptorBuilder(kItemADC1).OutPin(kTestPinOut602).Build());
        bench.Wire(pStatusSource, kTestPinOut602, bench.pMeasure, kPinMeasureStatusIn);
        bench.ForceType(c.nType);
        bench.pMeasure->RuntimeInit();
        bench.pMeasure->OnProcedureStart();
        CConvertToPage* pImage = bench.pMeasure->GetImagePageConvertor();
        CConvertToPage* pSpec = bench.pMeasure->GetSpecPageConvertor();
        ASSERT_TRUE(pImage != nullptr && pSpec != nullptr);
        const struct {
            EKzoPinType eOwn;
            CConvertToPage* pConv;
            EKzoPinType eConv;
            bool bExpected;
        } routes[] = {
            {kPinMeasureChannelIn, pImage, kPinConvertToMultiImagePageDataIn, c.bImageData},
            {kPinMeasureStatusIn, pImage, kPinConvertToMultiImagePageStatusIn, c.bImageData},
            {kPinMeasureScanAreaWindowIn, pImage, kPinConvertToMultiImagePageScanSettingsIn, true},
            {kPinMeasureChannelIn, pSpec, kPinConvertToSpecPageDataIn, c.bSpecData},
            {kPinMeasureStatusIn, pSpec, kPinConvertToSpecPageStatusIn, c.bSpecData},
            {kPinMeasureSpectroscopySettingsIn, pSpec, kPinConvertToSpecPageSpectroscopySettingsIn, true},
        };
        for (const auto& route : routes) {
            CKzoPin* pOwn = bench.pMeasure->GetInputPinFromType(route.eOwn);
            // A fresh block for each route keeps results apart. The channel input is tried twice,
            // and with a shared block the second check could be satisfied by what the first one
            // delivered.
            const SSignalPtr pSignal = MsrBlock({int32_t(route.eOwn)});
            pOwn->SetData(pSignal);
            bench.pMeasure->Execute(pOwn, 0, nullptr);
            // Compared as a yes or no result, so a closed route passes whether the converter's pin
            // is empty or holds an earlier block.
            EXPECT_EQ(route.pConv->GetInputPinFromType(route.eConv)->GetData() == pSignal, route.bExpected)
                << route.eOwn << " -> " << route.eConv;
        }
        bench.pMeasure->OnProcedureStop();
        bench.pMeasure->RuntimeFinalize();
    }
}

// The item type of a view decides which list it joins: monitor and oscilloscope views are data
// receivers, image views are page receivers and see no raw channel blocks. The views are attached
// as second, image, first, so the log must read second, first.
TEST(MeasureItemRouting, DataViewsGetEveryChannelBlockInTheOrderTheyWereAttached)
{
    SMsrBench bench;
    bench.WireChannel();
    MsrLog log;
    CMsrTestView* pFirst = bench.View(kItemMeasureMonitor);
    CMsrTestView* pSecond = bench.View(kItemMeasureOscScope);
    CMsrTestView* pImage = bench.View(kItemMeasureImage);
    // std::pair deduces const char* from the string literals, so the three pairs have one common
    // type although the literals differ in length, as a braced list in a range loop requires.
    for (auto [pView, pszName] : {std::pair{pFirst, "first"}, std::pair{pSecond, "second"}, std::pair{pImage, "image"}}) {
        pView->m_pLog = &log;
        pView->m_strName = pszName;
    }
    bench.pMeasure->AddMeasureReceiveItem(pSecond, bench.ViewPin(pSecond), 0, 0);
    bench.pMeasure->AddMeasureReceiveItem(pImage, bench.ViewPin(pImage), 0, 0);
    bench.pMeasure->AddMeasureReceiveItem(pFirst, bench.ViewPin(pFirst), 0, 0);
    EXPECT_EQ(bench.pMeasure->GetDataReceivers().size(), 2u);
    EXPECT_EQ(bench.pMeasure->GetPageReceivers().size(), 1u);
    EXPECT_EQ(pFirst->GetMeasureItem(), bench.pMeasure);

    bench.pMeasure->RuntimeInit();
    bench.pMeasure->OnProcedureStart();
    CKzoPin* pChannel = bench.pMeasure->GetInputPinFromType(kPinMeasureChannelIn);
    pChannel->SetData(MsrBlock({1}));
    bench.pMeasure->Execute(pChannel, 7, nullptr);
    // Only the channel reaches the data views.
    bench.pMeasure->Execute(bench.pMeasure->GetInputPinFromType(kPinMeasureScanAreaWindowIn), 8, nullptr);
    // The code 7 given to Execute reaches the views unchanged, and the call with code 8 for the
    // window input leaves no trace in the log.
    EXPECT_EQ(log, (MsrLog{{"second", kPinMeasureChannelIn, 7}, {"first", kPinMeasureChannelIn, 7}}));
    EXPECT_EQ(pFirst->m_pOwnPins, std::vector<CKzoPin*>{bench.ViewPin(pFirst)});
    EXPECT_EQ(pImage->m_nRuntimeInits, 1);

    // Removing a view during a run takes effect at once: the next block passes it by, and it also
    // misses the RuntimeFinalize that the remaining views receive.
    bench.pMeasure->RemoveMeasureReceiveItem(pSecond, bench.ViewPin(pSecond));
    EXPECT_EQ(pSecond->GetMeasureItem(), nullptr);
    log.clear();
    bench.pMeasure->Execute(pChannel, 9, nullptr);
    EXPECT_EQ(log, (MsrLog{{"first", kPinMeasureChannelIn, 9}}));
    bench.pMeasure->OnProcedureStop();
    bench.pMeasure->RuntimeFinalize();
    EXPECT_EQ(pFirst->m_nRuntimeFinalizes, 1);
    EXPECT_EQ(pSecond->m_nRuntimeFinalizes, 0);
}

// A view points at one measure item, while several receiver entries may name it. Removing an entry
// clears the pointer only if it still refers to this item and no other entry for the view remains
// here; otherwise a late removal would detach the view from its new measure item.
TEST(MeasureItemRouting, RemovingAViewLeavesItsMeasureItemWhenItIsStillAttachedElsewhere)
{
    struct Case {
        const char* pszName;
        bool bMovedToOther;   // attached to a second measure item before the first lets it go
        bool bSecondPin;      // attached here with a second pin too
        bool bExpectOther;    // the view then points at the second measure item
        bool bExpectHere;     // the view still points at this one
    };
    const Case cases[] = {
        {"only attachment", false, false, false, false},
        {"moved to another measure item", true, false, true, false},
        {"still attached with another pin", false, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        SMsrBench bench;
        auto* pOther = bench.model.Make<CMeasureItem>(MsrMeasureInfo());
        auto* pView = bench.model.Make<CMsrTestView>(DescriptorBuilder(kItemMeasureOscScope)
                                                         .InPin(kPinMeasureImageImageIn)
                                                         .InPin(kPinMeasureSpecSpectrumIn)
                                                         .Build());
        CKzoPin* pSecondPin = pView->GetInputPinFromType(kPinMeasureSpecSpectrumIn);
        bench.pMeasure->AddMeasureReceiveItem(pView, bench.ViewPin(pView), 0, 0);
        if (c.bSecondPin)
            bench.pMeasure->AddMeasureReceiveItem(pView, pSecondPin, 0, 0);
        // The later attachment redirects the view's pointer to the second measure item, although
        // the first still lists it. The removal that follows must leave that pointer alone.
        if (c.bMovedToOther)
            pOther->AddMeasureReceiveItem(pView, bench.ViewPin(pView), 0, 0);
        bench.pMeasure->RemoveMeasureReceiveItem(pView, bench.ViewPin(pView));

        CMeasureItem* pExpected = c.bExpectOther ? pOther : (c.bExpectHere ? bench.pMeasure : nullptr);
        EXPECT_EQ(pView->GetMeasureItem(), pExpected);
        // One entry is kept per pin, so with a second pin attached, removing the first leaves a
        // list of one.
        EXPECT_EQ(bench.pMeasure->GetDataReceivers().size(), c.bSecondPin ? 1u : 0u);
    }
}

// The monitor view is attached ahead of the scope view and shares the data receivers' list, so the
// measure item has to pick out the scope kind and skip the other one.
TEST(MeasureItemRouting, TheMemoryScopesSampleCountReachesItsViewsOnly)
{
    SMsrBench bench;
    auto* pScope = bench.model.Make<CMsrTestScopeView>(MsrViewInfo(kItemMeasureMemScope));
    CMsrTestView* pMonitor = bench.View(kItemMeasureMonitor);
    bench.pMeasure->AddMeasureReceiveItem(pMonitor, bench.ViewPin(pMonitor), 0, 0);
    bench.pMeasure->AddMeasureReceiveItem(pScope, bench.ViewPin(pScope), 0, 0);
    bench.pMeasure->PropagateMemscopeSampleCount(65536);
    EXPECT_EQ(pScope->m_counts, std::vector<uint32_t>{65536});
    EXPECT_TRUE(pMonitor->m_pOwnPins.empty());
}

// In this table selector 1 is 0 for forward and 1 for reverse. Selector 2 is 2 for pass 1, 3 for
// pass 2 and 5 for pass 4, while the views with 0 or 1 take the plain image page and pass 1 alike.
// So pass 1 forward reaches views 0 and 2.
TEST(MeasureItemPages, PageEventsReachTheViewsWhoseSelectorsChoseTheOutput)
{
    SMsrBench bench;
    DescriptorBuilder builder(kItemConvertToMultiImagePage);
    for (EKzoPinType e : {kPinConvertToImagePageForwardOut, kPinConvertToImagePageReverseOut,
                          kPinConvertToMultiImagePagePass1ForwardOut, kPinConvertToMultiImagePagePass1ReverseOut,
                          kPinConvertToMultiImagePagePass2ForwardOut, kPinConvertToMultiImagePagePass2ReverseOut,
                          kPinConvertToMultiImagePagePass3ForwardOut, kPinConvertToMultiImagePagePass3ReverseOut,
                          kPinConvertToMultiImagePagePass4ForwardOut, kPinConvertToMultiImagePagePass4ReverseOut,
                          kPinConvertTo2DPagePageOut, kPinConvertToSpecPagePageOut})
        builder.OutPin(e);
    CKzoItem* pConverter = bench.model.Make(builder.Build());
    struct View {
        EKzoItemType eType;
        int nSelector1, nSelector2;
    };
    const View views[] = {
        {kItemMeasureImage, 0, 0}, {kItemMeasureImage, 1, 1}, {kItemMeasureImage, 0, 2}, {kItemMeasureImageLine, 1, 2},
        {kItemMeasureImage, 0, 3}, {kItemMeasureImage, 1, 5}, {kItemMeasureSpec, 0, 0},
    };
    std::vector<CMsrTestView*> items;
    for (const View& v : views) {
        items.push_back(bench.View(v.eType));
        bench.pMeasure->AddMeasureReceiveItem(items.back(), bench.ViewPin(items.back()), v.nSelector1, v.nSelector2);
    }
    struct Case {
        EKzoPinType eSource;
        std::vector<size_t> reached;   // indices into views
    };
    // Pass 2 reverse reaches nobody, since no view has the selectors 1 and 3. A 2D page ignores
    // the selectors and goes to all image views, and the spectrum view gets the spectra page and
    // none of the image outputs.
    const Case cases[] = {
        {kPinConvertToImagePageForwardOut, {0}},
        {kPinConvertToImagePageReverseOut, {1}},
        {kPinConvertToMultiImagePagePass1ForwardOut, {0, 2}},
        {kPinConvertToMultiImagePagePass1ReverseOut, {1, 3}},
        {kPinConvertToMultiImagePagePass2ForwardOut, {4}},
        {kPinConvertToMultiImagePagePass2ReverseOut, {}},
        {kPinConvertToMultiImagePagePass4ReverseOut, {5}},
        {kPinConvertTo2DPagePageOut, {0, 1, 2, 3, 4, 5}},
        {kPinConvertToSpecPagePageOut, {6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.eSource);
        // The views are shared by all cases, so their records are cleared first; otherwise an
        // earlier hit would count as reached again.
        for (CMsrTestView* pView : items)
            pView->m_pages.clear();
        bench.pMeasure->TransferData(pConverter->GetOutputPinFromType(c.eSource), KZO_PAGE_LINE_COMPLETE, nullptr);
        std::vector<size_t> reached;
        for (size_t i = 0; i < items.size(); ++i) {
            if (!items[i]->m_pages.empty()) {
                reached.push_back(i);
                // The view is called with its own input pin, not with the converter's output, and
                // with the event code unchanged.
                EXPECT_EQ(items[i]->m_pages.front(), std::make_pair(bench.ViewPin(items[i]), KZO_PAGE_LINE_COMPLETE));
            }
        }
        EXPECT_EQ(reached, c.reached);
    }
}

// A view keeps the page it is showing until a new one is created. Without this rule a save or line
// event that arrives while the output already holds another page would swap the picture in the
// middle of a page.
TEST(MeasureItemPages, ANewPageReplacesTheViewsSignalOtherEventsOnlyFillAnEmptyPin)
{
    SMsrBench bench;
    CKzoItem* pConverter = bench.model.Make(
        DescriptorBuilder(kItemConvertToMultiImagePage).OutPin(kPinConvertToMultiImagePagePass1ReverseOut).Build());
    CKzoPin* pOut = pConverter->GetOutputPinFromType(kPinConvertToMultiImagePagePass1ReverseOut);
    CMsrTestView* pView = bench.View(kItemMeasureImage);
    CKzoPin* pPin = bench.ViewPin(pView);
    bench.pMeasure->AddMeasureReceiveItem(pView, pPin, 1, 1);

    const SSignalPtr pFirst = MsrBlock({1});
    const SSignalPtr pSecond = MsrBlock({2});
    struct Step {
        SSignalPtr pOnOutput;
        int nCode;
        SSignalPtr pShown;
    };
    // The steps build on each other because the view's pin keeps its signal between them. The
    // second block is refused for a line and for a completed page, taken on creation, and then
    // kept although the output has gone back to the first block.
    const Step steps[] = {
        {pFirst, KZO_PAGE_LINE_COMPLETE, pFirst},   // an empty pin takes what there is
        {pSecond, KZO_PAGE_LINE_COMPLETE, pFirst},
        {pSecond, KZO_PAGE_COMPLETE, pFirst},
        {pSecond, KZO_PAGE_CREATED, pSecond},
        {pFirst, KZO_PAGE_SAVE, pSecond},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.nCode);
        pOut->SetData(s.pOnOutput);
        bench.pMeasure->TransferData(pOut, s.nCode, nullptr);
        ASSERT_FALSE(pView->m_pSeen.empty());
        EXPECT_EQ(pView->m_pSeen.back(), s.pShown);
    }
}

// Views are referred to, not duplicated: the copy lists the same view and pin pointers with the
// same selectors. Converters belong to one run of one item, so the copy starts without them, and
// its destruction must not touch the wires of the original.
TEST(MeasureItemCopy, ACopyKeepsTheViewsButNotTheRunsConverters)
{
    SMsrBench bench;
    bench.WireAll();
    bench.SetType(3);
    CMsrTestView* pView = bench.View(kItemMeasureImage);
    CMsrTestView* pData = bench.View(kItemMeasureMonitor);
    bench.pMeasure->AddMeasureReceiveItem(pView, bench.ViewPin(pView), 1, 2);
    bench.pMeasure->AddMeasureReceiveItem(pData, bench.ViewPin(pData), 0, 0);
    bench.pMeasure->RuntimeInit();
    ASSERT_NE(bench.pMeasure->GetImagePageConvertor(), nullptr);
    {
        // The inner scope ends the copy's life while the original is still in its run, which is
        // the moment when a shared converter would be freed or unwired too early.
        CMeasureItem copy(*bench.pMeasure);
        EXPECT_EQ(copy.GetImagePageConvertor(), nullptr);
        EXPECT_EQ(copy.GetSpecPageConvertor(), nullptr);
        ASSERT_EQ(copy.GetPageReceivers().size(), 1u);
        EXPECT_EQ(copy.GetPageReceivers().front().m_pItem, pView);
        EXPECT_EQ(copy.GetPageReceivers().front().m_nSelector2, 2);
        ASSERT_EQ(copy.GetDataReceivers().size(), 1u);
        EXPECT_EQ(copy.GetDataReceivers().front().m_pPin, bench.ViewPin(pData));
        // A copy executing on its own pins reaches no converter of the original.
        copy.Execute(copy.GetInputPinFromType(kPinMeasureChannelIn), 0, nullptr);
    }
    // The original's run is untouched by the copy's end.
    EXPECT_EQ(MsrInputsWired(*bench.pScanSave), 9);

    bench.pMeasure->RuntimeFinalize();
    EXPECT_EQ(MsrInputsWired(*bench.pScanSave), 0);
}

// Assignment replaces the target's state, so converters left over from its run have to be unwired
// and freed first. Their wires end at the window's save item, which survives and would keep
// connections to deleted pins.
TEST(MeasureItemCopy, AssigningOverAnItemInARunUnwiresAndFreesItsConverters)
{
    SMsrBench bench;
    bench.WireWindow();
    bench.pMeasure->RuntimeInit();
    // Without a ramp there is no spectra page, so the eight image outputs are the whole count.
    ASSERT_EQ(MsrInputsWired(*bench.pScanSave), 8);
    // The assignment gives the item new pins: nothing may stay wired to the old ones.
    bench.Unwire(bench.pWindow, kPinScanAreaWindowScanAreaSettingsOut, bench.pMeasure, kPinMeasureScanAreaWindowIn);
    auto* pOther = bench.model.Make<CMeasureItem>(MsrMeasureInfo());
    CMsrTestView* pView = bench.View(kItemMeasureSpec);
    pOther->AddMeasureReceiveItem(pView, bench.ViewPin(pView), 0, 0);
    *bench.pMeasure = *pOther;
    EXPECT_EQ(bench.pMeasure->GetImagePageConvertor(), nullptr);
    EXPECT_EQ(MsrInputsWired(*bench.pScanSave), 0);
    // The view attached to the other item is now listed here as well, which shows that the
    // receivers were taken over while the run's converters were dropped.
    EXPECT_EQ(bench.pMeasure->GetPageReceivers().size(), 1u);
    // Finalizing after the assignment finds no converters any more and has to accept that, since
    // the run was begun before the item was overwritten.
    bench.pMeasure->RuntimeFinalize();
}

// The destructor has to do the unwiring of RuntimeFinalize when the run was not ended properly,
// because the save item belongs to the window and outlives the measure item.
TEST(MeasureItemCopy, AnItemDestroyedDuringARunLeavesNoWireIntoItsConverters)
{
    SMsrBench bench;
    // Held by the test and not by the model, so that the item can be destroyed at a chosen moment
    // while the rest of the bench lives on.
    auto pMeasure = std::make_unique<CMeasureItem>(77, MsrMeasureInfo().get());
    pMeasure->Create(-1, nullptr);
    bench.Wire(bench.pWindow, kPinScanAreaWindowScanAreaSettingsOut, pMeasure.get(), kPinMeasureScanAreaWindowIn);
    pMeasure->RuntimeInit();
    EXPECT_EQ(MsrInputsWired(*bench.pScanSave), 8);
    // The measure item's own input is disconnected first. What the last check then covers are the
    // wires from its converters to the save item.
    bench.Unwire(bench.pWindow, kPinScanAreaWindowScanAreaSettingsOut, pMeasure.get(), kPinMeasureScanAreaWindowIn);
    pMeasure.reset();
    EXPECT_EQ(MsrInputsWired(*bench.pScanSave), 0);
}
