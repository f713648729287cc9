/*
 * Runs one scanned frame through the acquisition path, from raw status and sample blocks to an
 * image view and a WZ4 file read back from disk. The fixture wires a data source and a scan-area
 * window to a measure item; the window holds the scan settings and the save item, and the status
 * item is offered through the configuration that the fake Yod answers with. FeedLine puts the
 * status of a line in place and then propagates its samples, which drives the whole path. Run
 * start, published scan settings and procedure start have to come before the first line, and the
 * saver is flushed before the file is looked for.
 */
#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "kzo/blocks/BasicSignalBlocks.h"
#include "kzo/items/ConvertToImagePage.h"
#include "kzo/items/ConvertToMultiImagePage.h"
#include "kzo/items/MeasureImageItem.h"
#include "kzo/items/MeasureItem.h"
#include "kzo/items/MeasureSaveWZ4.h"
#include "kzo/items/ScanAreaWindowItem.h"
#include "kzo/items/ScanSettingsItem.h"
#include "kzo/model/ConfigVector.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemProfile.h"
#include "kzo/model/KzoItemManager.h"
#include "kzo/tests/Wz4TestBench.h"
#include "kzo/tests/support/DisplayNotifyRecorder.h"
#include "qmvfileformat/KyvFileProcessor.h"

using namespace wz4test;

namespace {

constexpr int32_t kE2eMarker = 24;
// Bit 24, with the value 16777216, corresponds to the marker that SetUp assigns to the window.
// Each status sample carries it together with the image bit, between the lines too.
constexpr int32_t kE2eOwn = KZO_STATUS_IMAGE | (1 << kE2eMarker);
// One tick is 10 ns, the same scale as the signal time stamps.
constexpr uint64_t kE2eTicksPerSecond = 100000000;
constexpr int32_t kE2ePoints = 4;   // points per line and, with the lines index, 2 lines

// Describes the page converter for images, with a forward and a reverse output for each of four
// passes. The fixture does not make such an item itself; it only puts the description into the
// default profile, and the test expects the measure item to come up with a converter.
CClassRefPtr<CKzoItemInfo> E2eMultiImageInfo()
{
    DescriptorBuilder builder(kItemConvertToMultiImagePage);
    builder.InPin(kPinConvertToMultiImagePageScanSettingsIn, L"Scan Settings")
        .InPin(kPinConvertToMultiImagePageDataIn, L"Data")
        .InPin(kPinConvertToMultiImagePageStatusIn, L"Status");
    for (EKzoPinType e : {kPinConvertToMultiImagePagePass1ForwardOut, kPinConvertToMultiImagePagePass1ReverseOut,
                          kPinConvertToMultiImagePagePass2ForwardOut, kPinConvertToMultiImagePagePass2ReverseOut,
                          kPinConvertToMultiImagePagePass3ForwardOut, kPinConvertToMultiImagePagePass3ReverseOut,
                          kPinConvertToMultiImagePagePass4ForwardOut, kPinConvertToMultiImagePagePass4ReverseOut})
        builder.OutPin(e, L"Image");
    return builder.Build();
}

// The window publishes its scan settings item's settings on 456 and its geometry on 336.
CClassRefPtr<CKzoItemInfo> E2eWindowInfo()
{
    DescriptorBuilder builder(kItemScanAreaWindow);
    builder.GeneralProperties();
    builder.Param(103, L"Size", KYV_R4, 1, 1.0e-6f).Range(-1.0e9f, 1.0e9f);
    builder.Param(151, L"Ratio", KYV_R4, 1, 1.0f).Range(-1.0e9f, 1.0e9f);
    builder.Param(122, L"Speed", KYV_R8, 1, 1.0e-5).Range(-1.0e9, 1.0e9);
    builder.Param(152, L"Procedure", KYV_I4, 1, int32_t{1}).Range(int32_t{0}, int32_t{10});
    builder.Param(178, L"MPI", KYV_I4, 1, int32_t{0}).Range(int32_t{0}, int32_t{10});
    builder.OutPin(kPinScanAreaWindowScanAreaSettingsOut, L"Scan Area Settings")
        .OutPin(kPinScanAreaWindowScanSettingsOut, L"Scan Settings");
    return builder.Build();
}

// The defaults for points per line and lines, -1 and -2, are indexes and not counts. The test
// relies on them meaning 4 points and 2 lines, so changing them also means changing kE2ePoints and
// the number of lines fed.
CClassRefPtr<CKzoItemInfo> E2eScanSettingsInfo()
{
    return DescriptorBuilder(kItemScanSettings)
        .GeneralProperties()
        .Param(100, L"Single Direction", KYV_BOOL, 2, false)
        .Param(101, L"Scan Direction", KYV_I4, 1, int32_t{0}).Range(int32_t{0}, int32_t{1})
        .Param(102, L"Fast Axis", KYV_I4, 1, int32_t{0}).Range(int32_t{0}, int32_t{1})
        .Param(103, L"Points per Line", KYV_I4, 1, int32_t{-1}).Range(int32_t{-3}, int32_t{11})
        .Param(104, L"Lines", KYV_I4, 1, int32_t{-2}).Range(int32_t{-3}, int32_t{10})
        .Param(105, L"Acquisition Mode", KYV_I4, 1, int32_t{0}).Range(int32_t{0}, int32_t{1})
        .Param(106, L"Averaging", KYV_BOOL, 2, true)
        .OutPin(kPinScanSettingsScanSettingsOut, L"Scan Settings")
        .Build();
}

// The options are numbered from 0 in the order listed, so the value 1 that SetUp writes to
// parameter 100 selects Image.
CClassRefPtr<CKzoItemInfo> E2eMeasureInfo()
{
    return DescriptorBuilder(kItemMeasure)
        .GeneralProperties()
        .Param(100, L"Measure Type", KYV_I4, 0, int32_t{0})
        .Options({L"None", L"Image", L"Spectroscopy", L"Image and Spectroscopy", L"Memory Scope"})
        .InPin(kPinMeasureChannelIn, L"Channel")
        .InPin(kPinMeasureStatusIn, L"Status")
        .InPin(kPinMeasureScanAreaWindowIn, L"Scan Area Window")
        .InPin(kPinMeasureSpectroscopySettingsIn, L"Spectroscopy Settings")
        .Build();
}

// Used for status and data alike. Equal stamps and the common rate of 100 kHz put sample i of one
// block at the same time as sample i of the other. Samples are 10 microseconds apart, so the 9
// samples of a line stay well inside the one second between blocks.
SSignalPtr E2eBlock(const std::vector<int32_t>& values, uint64_t ullStamp)
{
    auto pSignal = std::make_shared<tagSSignal>(ullStamp, static_cast<uint32_t>(values.size()), SIGNAL_DATA_INT32,
                                                values.data(), 1.0f, L"V", L"Topography");
    pSignal->m_fSampleRate = 100000.0f;
    return pSignal;
}

// The acquisition path of one channel: the controller's status item and an ADC feeding a
// measure item of type 1, which is wired to a scan-area window holding a scan settings item and
// its scan save item; the application's channel display attached an image view.
class MeasureItemEndToEnd : public Wz4Test {
protected:
    void SetUp() override
    {
        Wz4Test::SetUp();
        // The map gets a plain pointer, while the member m_imageInfo keeps a reference to the
        // description for as long as the fixture lives.
        m_profile.AddItemInfoToMap(m_imageInfo.get());
        KzoInterface::GetInstance()->SetDefItemProfile(&m_profile);

        m_pStatus = m_model.Make<CDigitalExcitation>(
            DescriptorBuilder(kItemDigitalExcitation).OutPin(kPinDigitalExcitationOutput, L"Status").Build());
        // The measure item's status pin is left unwired in this fixture; the status item is
        // reachable through this configuration, which the fake Yod hands out.
        m_kzo.SetHWItemList({m_pStatus}, false);
        m_yod.SetKzoAnswer(&m_kzo);

        m_pWindow = m_model.Make<CScanAreaWindowItem>(E2eWindowInfo());
        m_pWindow->AssignMarker(kE2eMarker);
        auto pScan = std::make_unique<CScanSettingsItem>(90, E2eScanSettingsInfo().get());
        pScan->Create(-1, nullptr);
        // The plain pointer has to be taken before the move below, which empties pScan and makes
        // the window the owner. The save item is handled the same way.
        m_pScan = pScan.get();
        m_pWindow->AddEmbeddedItem(std::move(pScan));
        auto pSave = std::make_unique<CMeasureSaveWZ4>(
            91, Wz4SaveInfo(kItemMeasureSaveWZ4,
                            {kPinMeasureSaveWZ4Page1In, kPinMeasureSaveWZ4Page2In, kPinMeasureSaveWZ4Page3In,
                             kPinMeasureSaveWZ4Page4In, kPinMeasureSaveWZ4Page5In, kPinMeasureSaveWZ4Page6In,
                             kPinMeasureSaveWZ4Page7In, kPinMeasureSaveWZ4Page8In})
                    .get());
        pSave->Create(-1, nullptr);
        // Sends the file to the bench's data directory, where the test later expects
        // scan_0001.wz4.
        SetText(*pSave, 101, Data().wstring());
        SetText(*pSave, 104, L"");   // saved directly, not through the ring buffer
        m_pSave = pSave.get();
        m_pWindow->AddEmbeddedItem(std::move(pSave));

        m_pSource = m_model.Make(DescriptorBuilder(kItemADC1).OutPin(kTestPinOut600, L"Topography").Build());
        m_pMeasure = m_model.Make<CMeasureItem>(E2eMeasureInfo());
        ASSERT_EQ(CKzoItem::ConnectItem(m_pSource, m_pSource->GetOutputPinFromType(kTestPinOut600), m_pMeasure,
                                        m_pMeasure->GetInputPinFromType(kPinMeasureChannelIn)),
                  0);
        ASSERT_EQ(CKzoItem::ConnectItem(m_pWindow, m_pWindow->GetOutputPinFromType(kPinScanAreaWindowScanSettingsOut),
                                        m_pMeasure, m_pMeasure->GetInputPinFromType(kPinMeasureScanAreaWindowIn)),
                  0);
        SetInt(*m_pMeasure, 100, 1);

        // The channel display makes its view through the factory and attaches it.
        std::unique_ptr<CKzoItem> pView = CKzoItemManager::Instance()->CreateMeasureDisplayItem(
            DescriptorBuilder(kItemMeasureImage).InPin(CMeasureImageItem::PAGE_INPUT_PIN, L"Image").Build().get());
        // The cast result is stored while pView still owns the item, and ownership is released
        // only after the check. If the cast fails, the assertion returns with pView still the
        // owner, so the item is freed exactly once in either case.
        m_pView.reset(dynamic_cast<CMeasureImageItem*>(pView.get()));
        ASSERT_NE(m_pView, nullptr);
        pView.release();
        m_pMeasure->AddMeasureReceiveItem(m_pView.get(), m_pView->GetInputPinFromType(CMeasureImageItem::PAGE_INPUT_PIN),
                                          0, 0);
    }
    void TearDown() override
    {
        // The profile is a member of this fixture, so the interface must let go of its address
        // before the fixture is destroyed.
        KzoInterface::GetInstance()->SetDefItemProfile(nullptr);
        Wz4Test::TearDown();
    }

    // One line of samples with the given line bits, closed by a sample with only the extra bits.
    void FeedLine(int32_t nBits, int32_t nBase, int32_t nExtra = 0)
    {
        // Two samples for each of the 4 pixels, so 8 samples carry the line bits; the closing
        // ninth has none, which is how the end of the line shows in the status.
        std::vector<int32_t> status(2 * kE2ePoints, kE2eOwn | nBits);
        std::vector<int32_t> data(2 * kE2ePoints);
        // With nBase 10 the samples are 10, 10, 11, 11, 12, 12, 13, 13. Both samples of a pixel
        // are equal, so averaging them leaves the whole numbers that the test compares.
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = nBase + static_cast<int32_t>(i / 2);   // two samples per pixel
        status.push_back(kE2eOwn | nExtra);
        data.push_back(0);
        m_ullStamp += kE2eTicksPerSecond;
        // The status is only set on its pin, not propagated. It must be there before PropagateData
        // below, because that call starts the processing of the line.
        m_pStatus->GetOutputPinFromType(kPinDigitalExcitationOutput)->SetData(E2eBlock(status, m_ullStamp));
        CKzoPin* pOut = m_pSource->GetOutputPinFromType(kTestPinOut600);
        pOut->FillData(E2eBlock(data, m_ullStamp));
        m_pSource->PropagateData(pOut, 0, nullptr);
    }

    CItemProfile m_profile;
    CClassRefPtr<CKzoItemInfo> m_imageInfo = E2eMultiImageInfo();
    CConfigVector m_kzo;
    CDigitalExcitation* m_pStatus = nullptr;
    CScanAreaWindowItem* m_pWindow = nullptr;
    // The window owns this item and the save item below, so both pointers are good only while the
    // window exists.
    CScanSettingsItem* m_pScan = nullptr;
    CMeasureSaveWZ4* m_pSave = nullptr;
    CKzoItem* m_pSource = nullptr;
    CMeasureItem* m_pMeasure = nullptr;
    std::unique_ptr<CMeasureImageItem> m_pView;   // the application's display owns its view
    uint64_t m_ullStamp = 0;
};

}  // namespace

TEST_F(MeasureItemEndToEnd, AScannedFrameReachesTheImageViewAndOneWz4File)
{
    DisplayNotifyRecorder display(*m_pView);
    m_pMeasure->RuntimeInit();
    // Has to happen before the procedure starts, so that the converter knows the size of the frame
    // when the first line comes in.
    m_pScan->Execute(nullptr, 1, nullptr);   // the window publishes the scan's settings
    m_pMeasure->OnProcedureStart();
    ASSERT_NE(m_pMeasure->GetImagePageConvertor(), nullptr);

    // Two lines, each scanned forward and then in reverse, make up the frame. The bases 10, 20, 30
    // and 40 keep the values of the four passes apart.
    FeedLine(KZO_STATUS_FORWARD_LINE, 10);
    FeedLine(KZO_STATUS_REVERSE_LINE, 20);
    FeedLine(KZO_STATUS_FORWARD_LINE, 30);
    // The frame end is marked on the last line's samples and on the closing sample as well, where
    // the line bits are already gone.
    FeedLine(KZO_STATUS_REVERSE_LINE | KZO_STATUS_FRAME_END, 40, KZO_STATUS_FRAME_END);

    // How many line notices come is left open, but a frame must report exactly one completed page.
    EXPECT_GE(display.Count(KZO_NOTIFY_DISPLAY_LINE), 1u);
    EXPECT_EQ(display.Count(KZO_NOTIFY_PAGE_COMPLETE), 1u);
    m_pMeasure->OnProcedureStop();
    m_pMeasure->RuntimeFinalize();
    // Comes before the directory is listed, so that the check does not depend on when the saver
    // gets to its work.
    FlushSaver();

    ASSERT_EQ(Wz4Files(Data()), std::vector<std::string>{"scan_0001.wz4"});
    CKyvFileProcessor processor((Data() / "scan_0001.wz4").wstring().c_str(), false, true, false);
    ASSERT_EQ(processor.GetLastResult(), CKyvFileProcessor::kResultRead);
    std::list<CKyvPage*> pages;
    processor.GetPageList(&pages);
    // One page for each scan direction, both in the same file.
    ASSERT_EQ(pages.size(), 2u);
    std::vector<std::vector<int32_t>> rows;
    // Takes the first 4 values of each page, which is the first line of that direction.
    for (CKyvPage* pPage : pages)
        rows.emplace_back(pPage->GetPageData(), pPage->GetPageData() + kE2ePoints);
    // Forward and reverse pages of the frame, in either order; the reverse line is mirrored.
    const std::vector<int32_t> forward = {10, 11, 12, 13};
    // The reverse line was fed as 20, 21, 22, 23 in time order. Mirrored, its pixels lie at the
    // same positions as those of the forward line.
    const std::vector<int32_t> reverse = {23, 22, 21, 20};
    EXPECT_TRUE((rows[0] == forward && rows[1] == reverse) || (rows[0] == reverse && rows[1] == forward))
        << rows[0][0] << " " << rows[1][0];
    EXPECT_TRUE(FailureTexts().empty());
}
