/*
 * Checks the converters that turn streams of data and status samples into image pages. ImgBench
 * builds the shared set-up: fakes registered with the hub, a scan window, one converter and a sink
 * per output. Settings sends the scan settings and starts the procedure; Feed then puts status and
 * data blocks on the pins and runs the converter. Tests read the result from the pages, the event
 * codes in the sinks and the time records of the history fake. The thread tests run feeding
 * against procedure calls, or a page's writer against its reader.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <future>
#include <list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kzo/items/ConvertToImage.h"
#include "kzo/items/ConvertToImagePage.h"
#include "kzo/items/ConvertToWZ4Item.h"
#include "kzo/items/KyvFileSaver.h"
#include "kzo/items/ConvertToMultiImagePage.h"
#include "kzo/items/MPIItems.h"
#include "kzo/items/ScanAreaWindowItem.h"
#include "kzo/items/ScanSettingsItem.h"
#include "kzo/items/SettingsRecords.h"
#include "kzo/items/Signal.h"
#include "kzo/items/SignalCustomData.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/ModelTestItems.h"
#include "kzo/tests/PageEventOrder.h"
#include "kzo/tests/support/FakeHistoryManager.h"
#include "kzo/tests/support/FakeUINotify.h"
#include "kzo/tests/support/ScanWindowDescriptor.h"
#include "platform/testing/TestFolder.h"
#include "qmvfileformat/ImagePage.h"
#include "qmvfileformat/KyvFileProcessor.h"
#include "qmvfileformat/Utility.h"

namespace {

constexpr int32_t kImgTestMarker = 24;
// A sample counts for the page converters only if it carries both the image bit and the bit of the
// marker that the bench assigns to its window. Tests OR the line, pixel or frame bits onto this
// value.
constexpr int32_t kImgTestOwn = KZO_STATUS_IMAGE | (1 << kImgTestMarker);

// A converter of either kind with its protected steps open to the tests.
template <typename TBase>
class CImgProbe : public TBase {
public:
    using TBase::TBase;
    using TBase::CopyPageLineData;
    using TBase::UpdatePageParams;
    using TBase::m_bXFast;
    using TBase::m_nLines;
    using TBase::m_nPointsPerLine;
    using TBase::m_pageLock;
    using TBase::m_sImageSettings;
    using TBase::m_vecLineBuffer;
    // Holds the counter mode at 0, in which a counter channel sums the samples of a window instead
    // of averaging them.
    int32_t GetCounterMode() override { return 0; }
};

// Stands at a converter output and records the code of each event in the order of arrival.
// m_onEvent runs within the same Execute call, so a test can look at the pin's data as it is at
// the moment of the event.
class CImgSink : public CKzoItem {
public:
    using CKzoItem::CKzoItem;
    void Execute(CKzoPin* pPin, int nValue, void*) override
    {
        m_codes.push_back(nValue);
        if (m_onEvent)
            m_onEvent(pPin, nValue);
    }
    std::vector<int> m_codes;
    std::function<void(CKzoPin*, int)> m_onEvent;
};

// Hands the window whatever multi-pass settings the test sets.
class CImgTestMPI : public CMPIBiasItem {
public:
    using CMPIBiasItem::CMPIBiasItem;
    void GetMPIScanSettings(tagMPISettings& settings) override { settings = m_settings; }
    tagMPISettings m_settings;
};

template <typename T>
CClassRefPtr<CKzoItemInfo> ImgTestConverterInfo(EKzoItemType eType, std::vector<EKzoPinType> ins,
                                                std::vector<EKzoPinType> outs)
{
    DescriptorBuilder builder(eType);
    for (EKzoPinType e : ins)
        builder.InPin(e);
    for (EKzoPinType e : outs)
        builder.OutPin(e);
    return builder.Build();
}

// The default rate fixes the time arithmetic of the tests: stamps count in units of 10 ns, so at
// 100000 samples a second neighbouring samples lie 1000 ticks apart.
SSignalPtr ImgTestBlock(const std::vector<int32_t>& values, uint64_t ullStamp = 1000, float fRate = 100000.0f)
{
    auto pSignal = std::make_shared<tagSSignal>(ullStamp, static_cast<uint32_t>(values.size()), SIGNAL_DATA_INT32,
                                                values.data(), 1.0f, L"V", L"Topo");
    pSignal->m_fSampleRate = fRate;
    return pSignal;
}

// Scan settings as plain flags, which Settings() turns into the numeric fields of
// tagDalvexImageSettings. Mind the fast axis, where true becomes 0; the other flags turn true into
// 1. The defaults describe a two-way line scan of 100 points by 4 lines with averaging.
struct SImgSettings {
    int32_t nPoints = 100;
    int32_t nLines = 4;
    bool bXFast = true;
    bool bSingle = false;
    bool bPixel = false;
    bool bOverSampling = true;
    bool bAlternate = false;
};

// A window (marker 24) with a scan settings item feeding a converter of type T whose outputs
// go to recording sinks; the fakes are registered with the hub.
template <typename T>
class ImgBench {
public:
    // The input pins must be listed as settings, data, status, since Settings() and Feed() take
    // them by position through In(0), In(1) and In(2). The order of the outputs likewise decides
    // which sink is m_sinks[n].
    ImgBench(EKzoItemType eType, std::vector<EKzoPinType> ins, std::vector<EKzoPinType> outs)
        : m_ins(ins), m_outs(outs)
    {
        // Starts from a fresh hub, so that nothing registered by an earlier test is called, and
        // registers the fakes before the items are made.
        KzoInterface::Destroy();
        KzoInterface::GetInstance()->RegisterHMInterface(&m_history);
        KzoInterface::GetInstance()->RegisterUINotifier(&m_ui);
        m_pWindow = m_model.Make<CScanAreaWindowItem>(ScanWindowTestInfo(0.01));
        m_pWindow->AssignMarker(kImgTestMarker);
        // The delay of 0.002 s becomes the time per pixel in pixel mode, 200000 ticks. Parameter
        // 100 tells whether the scan records one direction only.
        auto pScan = std::make_unique<CScanSettingsItem>(
            90, DescriptorBuilder(kItemScanSettings).Param(109, L"Delay", KYV_R8, 1, 0.002).Param(100, L"One", KYV_BOOL, 2, false).Build().get());
        pScan->Create(-1, nullptr);
        // Takes a plain pointer before the unique_ptr is moved into the window, so that tests can
        // still change the item's properties.
        m_pScan = pScan.get();
        m_pWindow->AddEmbeddedItem(std::move(pScan));
        m_pConv = m_model.Make<CImgProbe<T>>(ImgTestConverterInfo<T>(eType, ins, outs));
        CKzoItem::ConnectItem(m_pWindow, m_pWindow->GetOutputPinFromType(kPinScanAreaWindowScanAreaSettingsOut), m_pConv, In(0));
        for (EKzoPinType eOut : outs) {
            auto* pSink = m_model.Make<CImgSink>(DescriptorBuilder(kItemSaveWZ4).InPin(kPinSaveWZ4Page1In).Build());
            CKzoItem::ConnectItem(m_pConv, m_pConv->GetOutputPinFromType(eOut), pSink,
                                  pSink->GetInputPinFromType(kPinSaveWZ4Page1In));
            m_sinks.push_back(pSink);
        }
    }
    // The body of a destructor runs before the members are destroyed, so the hub goes while the
    // fakes registered with it still exist.
    ~ImgBench() { KzoInterface::Destroy(); }

    CKzoPin* In(size_t n) { return m_pConv->GetInputPinFromType(m_ins[n]); }

    // Plays the start of a scan in a fixed order: RuntimeInit, the settings signal on input 0,
    // Execute for that pin, then OnProcedureStart. The system text is a fixed one that the
    // multi-pass tests look for on the pages.
    void Settings(const SImgSettings& s)
    {
        tagDalvexImageSettings settings;
        settings.m_nPointsPerLine = s.nPoints;
        settings.m_nLines = s.nLines;
        settings.m_nFastAxis = s.bXFast ? 0 : 1;
        settings.m_nSingleDirection = s.bSingle ? 1 : 0;
        settings.m_nAcquisitionMode = s.bPixel ? 1 : 0;
        settings.m_nAveraging = s.bOverSampling ? 1 : 0;
        settings.m_nAlternateFrames = s.bAlternate ? 1 : 0;
        settings.strSystemText = L"settings text";
        // The settings travel as a custom payload, so the signal is made with a null data pointer
        // and the payload object is attached afterwards.
        auto pSignal = std::make_shared<tagSSignal>(0, 1, SIGNAL_DATA_CUSTOM, nullptr, 1.0f, L"", L"");
        pSignal->m_Data.SetCustomData(std::make_unique<CSignalScanSettings>(settings));
        m_pConv->RuntimeInit();
        In(0)->SetData(pSignal);
        m_pConv->Execute(In(0), 0, nullptr);
        m_pConv->OnProcedureStart();
    }

    // Status first, as the acquisition path stores it.
    void Feed(const std::vector<int32_t>& status, const std::vector<int32_t>& data, uint64_t ullStamp = 1000)
    {
        // Only the data pin is executed, so the status block has to be on its pin before that
        // call. Both blocks get the same stamp because sample i of one describes sample i of the
        // other.
        In(2)->SetData(ImgTestBlock(status, ullStamp));
        In(1)->SetData(ImgTestBlock(data, ullStamp));
        m_pConv->Execute(In(1), 0, nullptr);
    }

    // One line of samples 0 ... n-1 (plus offset) with the given line bit, closed by a sample
    // with neither line bit.
    void FeedLine(int32_t nBit, int32_t nSamples, int32_t nOffset = 0, int32_t nExtra = 0)
    {
        std::vector<int32_t> status(static_cast<size_t>(nSamples), kImgTestOwn | nBit);
        std::vector<int32_t> data(static_cast<size_t>(nSamples));
        for (int32_t i = 0; i < nSamples; ++i)
            data[static_cast<size_t>(i)] = i + nOffset;
        // nExtra adds bits to the closing sample alone; the frame tests use it to keep frame end
        // set after the last line.
        status.push_back(kImgTestOwn | nExtra);
        data.push_back(0);
        Feed(status, data);
    }

    // Copies one row as the page stores it: a reverse line comes back already mirrored, and on a
    // Y-fast page a row holds one point of each line instead of a scan line. The page must not be
    // null and nRow must lie inside it, as neither is checked.
    std::vector<int32_t> Row(CImageDataPage* pPage, int32_t nRow)
    {
        tagRECT_SIZE rc;
        pPage->GetPageRect(rc);
        const int32_t nWidth = rc.width;
        const int32_t* p = pPage->GetPageData() + static_cast<size_t>(nRow) * nWidth;
        return std::vector<int32_t>(p, p + nWidth);
    }

    std::vector<EKzoPinType> m_ins;
    std::vector<EKzoPinType> m_outs;
    FakeHistoryManager m_history;
    FakeUINotify m_ui;
    // Declared after the fakes and so destroyed before them: the items in the model are gone while
    // the fakes still exist.
    CTestModel m_model;
    CScanAreaWindowItem* m_pWindow = nullptr;
    CScanSettingsItem* m_pScan = nullptr;
    CImgProbe<T>* m_pConv = nullptr;
    std::vector<CImgSink*> m_sinks;
};

// Bench for the single-pass page converter. Sink 0 receives the events of the forward page and
// sink 1 those of the reverse page.
struct ImagePageBench : ImgBench<CConvertToImagePage> {
    ImagePageBench()
        : ImgBench(kItemConvertToImagePage,
                   {kPinConvertToImagePageScanSettingsIn, kPinConvertToImagePageDataIn, kPinConvertToImagePageStatusIn},
                   {kPinConvertToImagePageForwardOut, kPinConvertToImagePageReverseOut})
    {
    }
};

// Builds expected rows: ImgTestRamp(4, 100, 10) is 4, 14, ... 994, and a step of -1 gives the
// mirrored form of a line.
std::vector<int32_t> ImgTestRamp(int32_t nFirst, int32_t nCount, int32_t nStep = 1)
{
    std::vector<int32_t> v;
    for (int32_t i = 0; i < nCount; ++i)
        v.push_back(nFirst + i * nStep);
    return v;
}

}  // namespace

TEST(ImageConverterGeometry, SizeDirectionAndScalesFollowFastAxisRatioAndFrameFlag)
{
    struct Case {
        int32_t nPoints, nLines;
        bool bXFast, bFrame;
        float fRatio;
        int32_t nWidth, nHeight, nScan;
        float fX, fY;
    };
    // With Y as the fast axis, points and lines change places: 256 points by 128 lines make a page
    // 128 wide and 256 high. Ratio 2 halves the slow side, 1e-6 / 2 / 50 = 1e-8 per line, and
    // ratio 0.5 halves the fast side, 0.5e-6 / 100 = 5e-9 per point. A cleared frame flag turns
    // the sign of the slow axis alone, which is X in the last entry.
    const Case cases[] = {
        {256, 128, true, true, 1.0f, 256, 128, 1, -1e-6f / 256, -1e-6f / 128},
        {256, 128, false, true, 1.0f, 128, 256, 3, -1e-6f / 128, -1e-6f / 256},
        {100, 50, true, true, 2.0f, 100, 50, 1, -1e-8f, -1e-8f},
        {100, 50, true, false, 2.0f, 100, 50, 1, -1e-8f, 1e-8f},
        {100, 50, true, true, 0.5f, 100, 50, 1, -5e-9f, -2e-8f},
        {100, 50, true, false, 0.5f, 100, 50, 1, -5e-9f, 2e-8f},
        {100, 50, false, false, 1.0f, 50, 100, 3, 2e-8f, -1e-8f},
    };
    for (const Case& c : cases) {
        ImagePageBench bench;
        CKzoParam ratio;
        // Reads the parameter first and changes just its value, so that the rest of it goes back
        // to the window unaltered.
        ASSERT_TRUE(bench.m_pWindow->GetProperty(151, ratio));
        ratio.m_vtValue = KYVVARIANT(c.fRatio);
        SSenderInfo sender{-100, -1};
        ASSERT_TRUE(bench.m_pWindow->SetProperty(151, ratio, &sender));
        bench.m_pConv->m_nPointsPerLine = c.nPoints;
        bench.m_pConv->m_nLines = c.nLines;
        tagSPage header;
        bench.m_pConv->UpdatePageParams(c.bXFast, c.bFrame, true, header);
        EXPECT_EQ(header.rcPage.width, c.nWidth);
        EXPECT_EQ(header.rcPage.height, c.nHeight);
        EXPECT_EQ(header.nScan, c.nScan);
        // Four bytes per pixel, since page values are int32.
        EXPECT_EQ(header.nPageDataSize, c.nWidth * c.nHeight * 4);
        EXPECT_NEAR(header.fXScale, c.fX, 1e-14) << c.nPoints << " " << c.fRatio;
        EXPECT_NEAR(header.fYScale, c.fY, 1e-14) << c.nPoints << " " << c.fRatio;
        // 1e-6 m at 1e-5 m/s over the points of a line.
        EXPECT_NEAR(header.fPeriod, 1e-6 / 1e-5 / c.nPoints, 1e-9);
        // nScan combines fast axis and direction: 1 and 0 for X fast forward and reverse, 3 and 2
        // for Y fast. Turning the direction therefore lowers it by one and leaves the axis part
        // alone.
        bench.m_pConv->UpdatePageParams(c.bXFast, c.bFrame, false, header);
        EXPECT_EQ(header.nScan, c.nScan - 1);
    }
}

TEST(ImageConverterGeometry, ZeroNavigationSpeedKeepsThePeriod)
{
    ImagePageBench bench;
    CKzoParam speed;
    ASSERT_TRUE(bench.m_pWindow->GetProperty(122, speed));
    // The period is a distance divided by this speed, so zero cannot be used in the division; the
    // 0.25 already in the header has to survive the call.
    speed.m_vtValue = KYVVARIANT(0.0);
    SSenderInfo sender{-100, -1};
    ASSERT_TRUE(bench.m_pWindow->SetProperty(122, speed, &sender));
    bench.m_pConv->m_nPointsPerLine = 100;
    bench.m_pConv->m_nLines = 50;
    tagSPage header;
    header.fPeriod = 0.25f;
    bench.m_pConv->UpdatePageParams(true, true, true, header);
    EXPECT_EQ(header.fPeriod, 0.25f);
}

TEST(ImageConverterGeometry, SourceFollowsTheDataUnit)
{
    // The unit text tells the sources apart. Hz gives the same 3 as V, although the flag differs
    // between those two calls.
    EXPECT_EQ(CConvertTo2DBase::GetSourceFromUnit(L"m", false), 1);
    EXPECT_EQ(CConvertTo2DBase::GetSourceFromUnit(L"A", false), 2);
    EXPECT_EQ(CConvertTo2DBase::GetSourceFromUnit(L"V", true), 3);
    EXPECT_EQ(CConvertTo2DBase::GetSourceFromUnit(L"N", false), 4);
    EXPECT_EQ(CConvertTo2DBase::GetSourceFromUnit(L"counts", true), 25);
    EXPECT_EQ(CConvertTo2DBase::GetSourceFromUnit(L"Hz", false), 3);
}

TEST(ImageConverterLines, ReverseLinesAreMirroredAndYFastLinesFillColumns)
{
    struct Case {
        bool bXFast, bForward;
        std::vector<int32_t> expected;   // the page's values, row by row
    };
    // Three points per line, two lines; line 0 written.
    const Case cases[] = {
        {true, true, {1, 2, 3, 0, 0, 0}},
        {true, false, {3, 2, 1, 0, 0, 0}},
        {false, true, {1, 0, 2, 0, 3, 0}},
        {false, false, {3, 0, 2, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        ImagePageBench bench;
        bench.m_pConv->m_nPointsPerLine = 3;
        bench.m_pConv->m_nLines = 2;
        bench.m_pConv->m_bXFast = c.bXFast;
        bench.m_pConv->m_vecLineBuffer = {1, 2, 3};
        tagSPage header;
        bench.m_pConv->UpdatePageParams(c.bXFast, true, c.bForward, header);
        CImageDataPage* pPage = bench.m_pConv->CreatePage(header);
        // Counts the pixels already on the page. CopyPageLineData takes its place on the page from
        // it and moves it on by one line, so the caller has to keep it between calls.
        int32_t nCount = 0;
        bench.m_pConv->CopyPageLineData(pPage, nCount);
        EXPECT_EQ(nCount, 3);
        EXPECT_EQ(pPage->GetScanLineCount(), 1);
        EXPECT_EQ(std::vector<int32_t>(pPage->GetPageData(), pPage->GetPageData() + 6), c.expected);
        // A full page takes no more lines.
        bench.m_pConv->CopyPageLineData(pPage, nCount);
        bench.m_pConv->CopyPageLineData(pPage, nCount);
        EXPECT_EQ(nCount, 6);
        // The test holds a reference to the page it had created and has to give it back itself.
        pPage->Release();
    }
}

TEST(ImageConverterLines, LargePagesKeepARunningMeanThumbnail)
{
    struct Case {
        int32_t nPoints, nLines, nWidth, nHeight;
    };
    const Case cases[] = {{256, 256, 128, 128}, {100, 300, 100, 128}, {128, 128, 0, 0}};
    for (const Case& c : cases) {
        ImagePageBench bench;
        bench.m_pConv->m_nPointsPerLine = c.nPoints;
        bench.m_pConv->m_nLines = c.nLines;
        tagSPage header;
        bench.m_pConv->UpdatePageParams(true, true, true, header);
        CImageDataPage* pPage = bench.m_pConv->CreatePage(header);
        EXPECT_EQ(pPage->m_sThumbnailHeader.nWidth, c.nWidth);
        EXPECT_EQ(pPage->m_sThumbnailHeader.nHeight, c.nHeight);
        EXPECT_EQ(pPage->m_nThumbnailCount, c.nWidth * c.nHeight);
        // Line l holds the values l * 1000 + point.
        int32_t nCount = 0;
        for (int32_t l = 0; l < c.nLines; ++l) {
            // The factor 1000 exceeds the number of points in a line, so a mean shows both which
            // lines and which points went into it.
            bench.m_pConv->m_vecLineBuffer = ImgTestRamp(l * 1000, c.nPoints);
            bench.m_pConv->CopyPageLineData(pPage, nCount);
        }
        if (c.nWidth == 256 / 2 && c.nHeight == 128 && c.nPoints == 256) {
            // Cell (r, c) averages lines 2r, 2r+1 and points 2c, 2c+1: 2000r + 500 + 2c + 0.5.
            EXPECT_EQ(pPage->m_pThumbnail[0], 501);
            // Row 5, column 7 comes to 10000 + 500 + 14 + 0.5 = 10514.5 and is stored as 10515.
            // The thumbnail rounds the half up, whereas the pixels of a line are truncated.
            EXPECT_EQ(pPage->m_pThumbnail[5 * 128 + 7], 10000 + 500 + 14 + 1);
        }
        if (c.nPoints == 100) {
            EXPECT_EQ(pPage->m_pThumbnail[127 * 100 + 3], 254 * 1000 + 500 + 3);   // lines 254, 255
        }
        pPage->Release();
    }
}

TEST(ImagePageConverter, OversampledLinesAverageTheirWindowsAndReverseLinesMirror)
{
    ImagePageBench bench;
    bench.Settings({});
    // 1000 samples over 100 points give windows of 10. Window 0 holds 0 to 9 with a mean of 4.5,
    // truncated to 4, and each further window lies 10 higher.
    bench.FeedLine(KZO_STATUS_FORWARD_LINE, 1000);
    CImageDataPage* pForward = bench.m_pConv->GetForwardPage();
    ASSERT_NE(pForward, nullptr);
    EXPECT_EQ(bench.Row(pForward, 0), ImgTestRamp(4, 100, 10));
    std::wstring strCount;
    pForward->GetCompletedLineCount(strCount);
    EXPECT_EQ(strCount, L"0001");
    EXPECT_EQ(bench.m_sinks[0]->m_codes, (std::vector<int>{KZO_PAGE_CREATED, KZO_PAGE_LINE_COMPLETE}));
    // The signal on the output pin carries the page's counters as custom data. m_nCompletedCount
    // counts pixels, here one line of 100, while m_nProgressCount holds the index of the finished
    // line, starting at 0.
    auto* pCustom = dynamic_cast<CSignalKyvPage*>(bench.m_pConv->GetOutputPinFromType(kPinConvertToImagePageForwardOut)->GetData()->m_Data.GetCustomData());
    ASSERT_NE(pCustom, nullptr);
    EXPECT_EQ(pCustom->m_nCompletedCount, 100);
    EXPECT_EQ(pCustom->m_nProgressCount, 0);

    // One sample per pixel with the values 1 to 100, so the mirrored row runs from 100 down to 1.
    bench.FeedLine(KZO_STATUS_REVERSE_LINE, 100, 1);
    EXPECT_EQ(bench.Row(bench.m_pConv->GetReversePage(), 0), ImgTestRamp(100, 100, -1));

    // Two more forward lines: the progress names the line just finished.
    bench.FeedLine(KZO_STATUS_FORWARD_LINE, 100);
    bench.FeedLine(KZO_STATUS_REVERSE_LINE, 100);
    bench.FeedLine(KZO_STATUS_FORWARD_LINE, 100);
    // Three forward lines are done, so the index is 2; the reverse lines between them belong to
    // the other page and do not count here.
    EXPECT_EQ(pCustom->m_nProgressCount, 2);
}

TEST(ImagePageConverter, ShortLinesInterpolateAndFractionalWindowsStayInside)
{
    struct Case {
        int32_t nSamples;
        bool bOverSampling;
    };
    // The sample counts cover different steps per pixel for 100 points: 150 and 333 give the
    // fractions 1.5 and 3.33, 37 leaves fewer samples than pixels, and 1 leaves a single sample
    // for the whole line.
    for (const Case& c : {Case{150, true}, Case{150, false}, Case{37, true}, Case{1, true}, Case{333, true}, Case{333, false}}) {
        ImagePageBench bench;
        SImgSettings settings;
        settings.bOverSampling = c.bOverSampling;
        bench.Settings(settings);
        bench.FeedLine(KZO_STATUS_FORWARD_LINE, c.nSamples, 0);
        const std::vector<int32_t> row = bench.Row(bench.m_pConv->GetForwardPage(), 0);
        for (size_t j = 0; j < row.size(); ++j) {
            // The ramp fitted at the window centre lies within the samples (and within one step
            // of the centre position).
            EXPECT_GE(row[j], 0) << c.nSamples << " pixel " << j;
            EXPECT_LE(row[j], c.nSamples) << c.nSamples << " pixel " << j;
        }
        if (c.nSamples == 150 && c.bOverSampling) {
            // Step 1.5: pixel j fits samples trunc(1.5 j) and trunc(1.5 j + 0.75) at 1.25 + 1.5 j.
            EXPECT_EQ(row[0], 0);
            EXPECT_EQ(row[1], 1);   // samples 1 and 2, centre 2.75 - 1 = 1.75 along the fit
            // Pixel 10 starts at 1.5 * 10 = 15, and trunc(15.75) is 15 as well. Both fitted
            // samples are the same one, so its value is taken and no slope is formed.
            EXPECT_EQ(row[10], 15);
        }
    }
}

TEST(ImagePageConverter, VeryLongPixelWindowsStillGiveTheirMean)
{
    // 200000 samples per pixel: sums over every one of them would not fit 64 bits.
    ImagePageBench bench;
    SImgSettings settings;
    settings.nPoints = 2;
    bench.Settings(settings);
    bench.FeedLine(KZO_STATUS_FORWARD_LINE, 400000);
    // The windows hold 0 to 199999 and 200000 to 399999, whose means 99999.5 and 299999.5 are
    // truncated.
    EXPECT_EQ(bench.Row(bench.m_pConv->GetForwardPage(), 0), (std::vector<int32_t>{99999, 299999}));
}

TEST(ImagePageConverter, SamplesWithoutOwnImageBitsAreIgnoredAndOneDirectionSkipsReverse)
{
    ImagePageBench bench;
    SImgSettings settings;
    settings.bSingle = true;
    bench.Settings(settings);
    // Bit 17 set, bit 18 missing, another marker: none of these starts a page.
    bench.Feed({kImgTestOwn | KZO_STATUS_IGNORE | KZO_STATUS_FORWARD_LINE,
                (1 << kImgTestMarker) | KZO_STATUS_FORWARD_LINE, KZO_STATUS_IMAGE | (1 << 5) | KZO_STATUS_FORWARD_LINE},
               {7, 7, 7});
    EXPECT_EQ(bench.m_pConv->GetForwardPage(), nullptr);
    bench.FeedLine(KZO_STATUS_FORWARD_LINE, 100, 10);
    ASSERT_NE(bench.m_pConv->GetForwardPage(), nullptr);
    EXPECT_EQ(bench.m_pConv->GetReversePage(), nullptr);
    // The reverse line is dropped whole: the pixel count after it and the next forward line is 200
    // and not 300, and that forward line lands in row 1.
    bench.FeedLine(KZO_STATUS_REVERSE_LINE, 100, 500);
    bench.FeedLine(KZO_STATUS_FORWARD_LINE, 100, 20);
    EXPECT_EQ(bench.m_pConv->GetForwardPixelCount(), 200);
    EXPECT_EQ(bench.Row(bench.m_pConv->GetForwardPage(), 1), ImgTestRamp(20, 100));
    // The reverse output is valid while the scan settings item records both directions.
    CKzoPin* pReverseOut = bench.m_pConv->GetOutputPinFromType(kPinConvertToImagePageReverseOut);
    EXPECT_TRUE(bench.m_pConv->IsValidPageDataPin(pReverseOut));
    // The settings signal named one direction from the start, yet the reverse pin was still valid
    // above. The answer comes from the scan settings item in the window, so it changes only once
    // the item itself does.
    CKzoParam single;
    ASSERT_TRUE(bench.m_pScan->GetProperty(100, single));
    single.m_vtValue = KYVVARIANT(true);
    SSenderInfo sender{-100, -1};
    ASSERT_TRUE(bench.m_pScan->SetProperty(100, single, &sender));
    EXPECT_FALSE(bench.m_pConv->IsValidPageDataPin(pReverseOut));
    EXPECT_TRUE(
        bench.m_pConv->IsValidPageDataPin(bench.m_pConv->GetOutputPinFromType(kPinConvertToImagePageForwardOut)));
}

TEST(ImagePageConverter, CounterChannelInModeZeroSumsEachWindow)
{
    ImagePageBench bench;
    // A pulse counter output as the data source makes the channel a counter channel.
    auto* pCounter = bench.m_model.Make<CKzoItem>(DescriptorBuilder(kTestKindT).OutPin(kTestPinOut620).Build());
    ASSERT_EQ(
        CKzoItem::ConnectItem(pCounter, pCounter->GetOutputPinFromType(kTestPinOut620), bench.m_pConv, bench.In(1)), 0);
    bench.Settings({});
    bench.FeedLine(KZO_STATUS_FORWARD_LINE, 1000);
    // For window 3 the sum is 30 + 31 + ... + 39 = 345; a mean would give 34, so the value tells
    // the two ways of calculating apart.
    ASSERT_TRUE(bench.m_pConv->IsCounterChannel());
    // Window j holds samples 10j ... 10j + 9.
    EXPECT_EQ(bench.Row(bench.m_pConv->GetForwardPage(), 0)[3], 30 * 10 + 45);
}

TEST(ImagePageConverter, PixelModeWritesAPartialLineWhenTheDirectionTurns)
{
    ImagePageBench bench;
    bench.Settings({.nPoints = 5, .bPixel = true});
    // Three forward pixels of two samples each, the first two closed by a sample without pixel bits.
    std::vector<int32_t> status;
    std::vector<int32_t> data;
    for (int32_t p = 0; p < 3; ++p) {
        status.insert(status.end(), {kImgTestOwn | KZO_STATUS_FORWARD_PIXEL, kImgTestOwn | KZO_STATUS_FORWARD_PIXEL,
                                     kImgTestOwn});
        data.insert(data.end(), {10 * p, 10 * p + 4, 0});
    }
    // The last pixel is ended by the turn itself.
    status.pop_back();
    data.pop_back();
    status.push_back(kImgTestOwn | KZO_STATUS_REVERSE_PIXEL);
    data.push_back(99);
    bench.Feed(status, data);
    // The means of 0 and 4, 10 and 14, 20 and 24 fill three pixels. The two pixels that the line
    // did not reach stay 0.
    EXPECT_EQ(bench.Row(bench.m_pConv->GetForwardPage(), 0), (std::vector<int32_t>{2, 12, 22, 0, 0}));
    // One history record per pixel: pixel 0, 1, 2 of the forward page, then the reverse one.
    const auto times = bench.m_history.PixelTimes();
    ASSERT_EQ(times.size(), 4u);
    for (int32_t p = 0; p < 3; ++p) {
        EXPECT_EQ(times[static_cast<size_t>(p)].info.nPixel, p);
        // Pixel p begins at sample 3p and a sample lasts 1000 ticks, so pixel 2 is stamped 1000 +
        // 6000 = 7000.
        EXPECT_EQ(times[static_cast<size_t>(p)].info.ullTimeStamp, 1000u + 3u * p * 1000u);
        EXPECT_EQ(times[static_cast<size_t>(p)].info.ullTimePerPixel, 200000u);   // 2 ms pixel delay
        EXPECT_TRUE(times[static_cast<size_t>(p)].bNewRun);
    }
    // The sample that turns the direction does two things: it ends the last forward pixel and
    // opens the first one of the reverse page, which gives the fourth record.
    EXPECT_EQ(times[3].pPage, bench.m_pConv->GetReversePage());
}

// Pixel means are truncated toward zero whatever the count of samples, negative sums included.
TEST(ImagePageConverter, PixelModeMeansTruncateTowardZeroForEveryCount)
{
    // The counts include powers of two, where a right shift in place of the division would round
    // down: -5 - 6 - 6 - 6 = -23, and -23 / 4 gives -5 while a shift gives -6. Likewise -3 / 4
    // must give 0 and not -1.
    const std::vector<std::vector<int32_t>> pixels = {
        {-1, -1, -1, 0}, {-5, -6, -6, -6}, {-3, -4}, {7, 6, 6, 6}, {-1, -1, -2}, {-9}, {-1, -1, -1, -1, -1, -1, -1, 0}};
    ImagePageBench bench;
    bench.Settings({.nPoints = static_cast<int32_t>(pixels.size()), .bPixel = true});
    std::vector<int32_t> status;
    std::vector<int32_t> data;
    for (const auto& pixel : pixels) {
        for (int32_t value : pixel) {
            status.push_back(kImgTestOwn | KZO_STATUS_FORWARD_PIXEL);
            data.push_back(value);
        }
        // A sample without a pixel bit closes the pixel. Without it the samples of neighbouring
        // pixels would run together into one mean.
        status.push_back(kImgTestOwn);
        data.push_back(0);
    }
    bench.Feed(status, data);
    EXPECT_EQ(bench.Row(bench.m_pConv->GetForwardPage(), 0), (std::vector<int32_t>{0, -5, -3, 6, -1, -9, 0}));
}

TEST(ImagePageConverter, PixelModeWritesAPartialLineWhoseLastPixelWasAlreadyClosed)
{
    ImagePageBench bench;
    bench.Settings({.nPoints = 5, .bPixel = true});
    // Three forward pixels, each closed by a sample without pixel bits, then two reverse pixels.
    std::vector<int32_t> status;
    std::vector<int32_t> data;
    for (int32_t p = 0; p < 3; ++p) {
        status.insert(status.end(), {kImgTestOwn | KZO_STATUS_FORWARD_PIXEL, kImgTestOwn});
        data.insert(data.end(), {10 * p + 1, 0});
    }
    for (int32_t p = 0; p < 2; ++p) {
        status.insert(status.end(), {kImgTestOwn | KZO_STATUS_REVERSE_PIXEL, kImgTestOwn});
        data.insert(data.end(), {100 + p, 0});
    }
    bench.Feed(status, data);
    EXPECT_EQ(bench.Row(bench.m_pConv->GetForwardPage(), 0), (std::vector<int32_t>{1, 11, 21, 0, 0}));
    // The short line uses up its full width: the count goes to 5 after three pixels, so that the
    // next forward line begins at the start of a row. The reverse count below is still 0 because
    // two pixels do not finish a line of 5.
    EXPECT_EQ(bench.m_pConv->GetForwardPixelCount(), 5);
    // The reverse pixels start a line of their own.
    EXPECT_EQ(bench.m_pConv->GetReversePixelCount(), 0);
    const auto times = bench.m_history.PixelTimes();
    ASSERT_EQ(times.size(), 5u);
    EXPECT_EQ(times[3].pPage, bench.m_pConv->GetReversePage());
    EXPECT_EQ(times[3].info.nPixel, 0);
    EXPECT_EQ(times[4].info.nPixel, 1);
}

TEST(ImagePageConverter, PagesThatOutliveTheConverterNoLongerCallItBack)
{
    // The history manager and the savers keep pages after the converter that made them is gone.
    for (bool bMulti : {false, true}) {
        SCOPED_TRACE(bMulti ? "multi-pass" : "image page");
        std::unique_ptr<CConvertToImagePage> pConv;
        if (bMulti)
            pConv = std::make_unique<CConvertToMultiImagePage>(
                2, ImgTestConverterInfo<CConvertToMultiImagePage>(
                       kItemConvertToMultiImagePage,
                       {kPinConvertToMultiImagePageScanSettingsIn, kPinConvertToMultiImagePageDataIn,
                        kPinConvertToMultiImagePageStatusIn},
                       {kPinConvertToMultiImagePagePass1ForwardOut, kPinConvertToMultiImagePagePass1ReverseOut})
                       .get());
        else
            pConv = std::make_unique<CConvertToImagePage>(
                2, ImgTestConverterInfo<CConvertToImagePage>(
                       kItemConvertToImagePage,
                       {kPinConvertToImagePageScanSettingsIn, kPinConvertToImagePageDataIn,
                        kPinConvertToImagePageStatusIn},
                       {kPinConvertToImagePageForwardOut, kPinConvertToImagePageReverseOut})
                       .get());
        pConv->Create(-1, nullptr);
        pConv->SetupPage();
        // The multi-pass converter keeps its pages in slots, of which slot 0 is the forward page
        // of the first pass.
        CImageDataPage* pPage = bMulti ? static_cast<CConvertToMultiImagePage*>(pConv.get())->GetSlot(0).pPage
                                       : pConv->GetForwardPage();
        ASSERT_NE(pPage, nullptr);
        // This reference keeps the page alive once reset() has destroyed the converter. The calls
        // that follow then run on a page whose maker is gone, so a pointer back to it would be
        // used after its end.
        pPage->AddRef();
        pConv.reset();
        pPage->UpdateHistoryInfo(L"/history/H1");
        std::wstring strFile;
        pPage->GetPixel2TimeFile(strFile);
        EXPECT_FALSE(strFile.empty());
        pPage->Release();
    }
}

TEST(ImagePageConverter, OneHistoryRecordPerLineAtItsFirstSample)
{
    ImagePageBench bench;
    bench.Settings({});
    // The block's stamp is 5000 and a sample lasts 1000 ticks: the forward line begins at sample
    // 1, stamp 6000, and the reverse line at sample 3, stamp 8000. The change of line bit
    // separates the two lines without a gap between them.
    bench.Feed({kImgTestOwn, kImgTestOwn | KZO_STATUS_FORWARD_LINE, kImgTestOwn | KZO_STATUS_FORWARD_LINE,
                kImgTestOwn | KZO_STATUS_REVERSE_LINE, kImgTestOwn | KZO_STATUS_REVERSE_LINE, kImgTestOwn},
               {0, 1, 2, 3, 4, 5}, 5000);
    const auto times = bench.m_history.PixelTimes();
    ASSERT_EQ(times.size(), 2u);
    // 100000 samples per second: 1000 ticks per sample.
    EXPECT_EQ(times[0].pPage, bench.m_pConv->GetForwardPage());
    EXPECT_EQ(times[0].info.nPixel, 0);
    EXPECT_EQ(times[0].info.ullTimeStamp, 6000u);
    EXPECT_EQ(times[0].info.ullTimePerPixel, 10000u);   // 10 ms per line over 100 points
    EXPECT_EQ(times[1].pPage, bench.m_pConv->GetReversePage());
    EXPECT_EQ(times[1].info.ullTimeStamp, 8000u);
}

TEST(ImagePageConverter, FrameEndSavesCompletesAndReleasesThePages)
{
    ImagePageBench bench;
    bench.Settings({});
    bench.FeedLine(KZO_STATUS_FORWARD_LINE, 100);
    CImageDataPage* pForward = bench.m_pConv->GetForwardPage();
    CImageDataPage* pReverse = bench.m_pConv->GetReversePage();
    // The reverse page exists although only a forward line was fed: the two pages of a frame are
    // made together.
    ASSERT_TRUE(pForward != nullptr && pReverse != nullptr);
    // These references keep both pages readable after the converter lets go of them. The counts
    // are read after AddRef, so a count lower by one at the end shows that the converter gave back
    // exactly one reference.
    pForward->AddRef();
    pReverse->AddRef();
    const int32_t nForwardRefs = pForward->GetRefCount();
    const int32_t nReverseRefs = pReverse->GetRefCount();
    // The reverse line ends the frame; the samples of the return do not start a new one.
    bench.FeedLine(KZO_STATUS_REVERSE_LINE | KZO_STATUS_FRAME_END, 100, 0, KZO_STATUS_FRAME_END);
    EXPECT_EQ(bench.m_pConv->GetForwardPage(), nullptr);
    EXPECT_EQ(bench.m_pConv->GetReversePage(), nullptr);
    bench.Feed({kImgTestOwn | KZO_STATUS_FORWARD_LINE | KZO_STATUS_FRAME_END}, {1});
    EXPECT_EQ(bench.m_pConv->GetForwardPage(), nullptr);
    EXPECT_EQ(pForward->GetRefCount(), nForwardRefs - 1);
    EXPECT_EQ(pReverse->GetRefCount(), nReverseRefs - 1);
    // Each output reports its own page: creation, the finished line, and at the end of the frame
    // SAVE before COMPLETE. A receiver can therefore still save the page when it is asked to,
    // before the page is declared finished.
    EXPECT_EQ(bench.m_sinks[0]->m_codes, (std::vector<int>{KZO_PAGE_CREATED, KZO_PAGE_LINE_COMPLETE, KZO_PAGE_SAVE,
                                                           KZO_PAGE_COMPLETE}));
    EXPECT_EQ(bench.m_sinks[1]->m_codes, (std::vector<int>{KZO_PAGE_CREATED, KZO_PAGE_LINE_COMPLETE, KZO_PAGE_SAVE,
                                                           KZO_PAGE_COMPLETE}));
    // The reverse line held 0 to 99 and is stored mirrored, so the first pixel shows the last
    // sample.
    EXPECT_EQ(bench.Row(pReverse, 0)[0], 99);
    pForward->Release();
    pReverse->Release();

    // A new frame starts with the next sample without frame end.
    bench.FeedLine(KZO_STATUS_FORWARD_LINE, 100);
    EXPECT_NE(bench.m_pConv->GetForwardPage(), nullptr);
}

TEST(ImagePageConverter, SamplesOfTheFramesReturnDoNotReachTheNextFrame)
{
    ImagePageBench bench;
    bench.Settings({});
    bench.FeedLine(KZO_STATUS_FORWARD_LINE, 100);
    bench.FeedLine(KZO_STATUS_REVERSE_LINE | KZO_STATUS_FRAME_END, 100, 0, KZO_STATUS_FRAME_END);
    // The return carries a line bit while frame end is set.
    bench.Feed({kImgTestOwn | KZO_STATUS_FORWARD_LINE | KZO_STATUS_FRAME_END,
                kImgTestOwn | KZO_STATUS_FORWARD_LINE | KZO_STATUS_FRAME_END},
               {-5000, -5000});
    // The count is taken after the return samples were fed, so the one record added later can only
    // come from the first line of the new frame.
    const size_t nRecords = bench.m_history.PixelTimes().size();
    bench.FeedLine(KZO_STATUS_FORWARD_LINE, 100, 10);
    ASSERT_NE(bench.m_pConv->GetForwardPage(), nullptr);
    // The row must be the plain ramp from 10 to 109; a sample of -5000 carried over from the
    // return would pull its first pixels far down.
    EXPECT_EQ(bench.Row(bench.m_pConv->GetForwardPage(), 0), ImgTestRamp(10, 100));
    // The new frame's first line has its time record, on the new page.
    const auto times = bench.m_history.PixelTimes();
    ASSERT_EQ(times.size(), nRecords + 1);
    EXPECT_EQ(times.back().pPage, bench.m_pConv->GetForwardPage());
    EXPECT_EQ(times.back().info.nPixel, 0);
}

TEST(ImagePageConverter, AShortStatusBlockIsNotReadPastItsEnd)
{
    ImagePageBench bench;
    bench.Settings({});
    // 1000 data samples with 10 status words; ASan guards the reads.
    bench.Feed(std::vector<int32_t>(10, kImgTestOwn | KZO_STATUS_FORWARD_LINE), ImgTestRamp(0, 1000));
    // A single status word without a line bit closes the line after its ten samples 0 to 9. Data
    // beyond the status words is left out in both blocks, so the last of the 100 pixels holds 9.
    bench.Feed({kImgTestOwn}, ImgTestRamp(0, 1000));
    EXPECT_EQ(bench.Row(bench.m_pConv->GetForwardPage(), 0)[99], 9);
}

TEST(ImagePageConverter, OutputsTakeTheSourceLabelWithTheirDirection)
{
    ImagePageBench bench;
    auto* pSource = bench.m_model.Make<CKzoItem>(
        DescriptorBuilder(kItemExternalHWInOut).OutPin(kTestPinOut700, L"Topography").Build());
    pSource->GetOutputPinFromType(kTestPinOut700)->SetUnit(L"m");
    CKzoItem::ConnectItem(pSource, pSource->GetOutputPinFromType(kTestPinOut700), bench.m_pConv, bench.In(1));
    // No settings and no samples have been sent at this point: the connection alone is enough for
    // the outputs to take label and unit from the source pin.
    EXPECT_EQ(bench.m_pConv->GetOutputPinFromType(kPinConvertToImagePageForwardOut)->GetLabel(),
              pSource->GetOutputPinFromType(kTestPinOut700)->GetLabel() + L": Forward");
    EXPECT_EQ(bench.m_pConv->GetOutputPinFromType(kPinConvertToImagePageReverseOut)->GetLabel(),
              pSource->GetOutputPinFromType(kTestPinOut700)->GetLabel() + L": Reverse");
    EXPECT_EQ(bench.m_pConv->GetOutputPinFromType(kPinConvertToImagePageReverseOut)->GetUnit(), L"m");
}

TEST(ImageConverter, PixelsAreMeansOfMarkedSamplesAcrossBlocksScaledDown)
{
    ImgBench<CConvertToImage> bench(
        kItemConvertToImage, {kPinConvertToImageScanSettingsIn, kPinConvertToImageDataIn, kPinConvertToImageStatusIn},
        {kPinConvertToImageForwardOut, kPinConvertToImageReverseOut});
    SImgSettings settings;
    settings.nPoints = 2;
    settings.nLines = 2;
    bench.Settings(settings);
    // This converter needs only the sign bit of a status word to take a sample into a pixel, and a
    // word of 0 closes the pixel. The data carries a factor of 65535 that the converter divides
    // out again.
    constexpr int32_t kMark = INT32_MIN;
    // Pixel 0: 1, 3 (block 1) and 5 (block 2) x 65535; pixel 1: 10 x 65535.
    bench.Feed({kMark, kMark}, {65535, 3 * 65535});
    // Pixel 0 is still open from the block before and gets its third sample here, (1 + 3 + 5) / 3
    // = 3, so sum and count have to survive between two calls.
    bench.Feed({kMark, 0, kMark, 0}, {5 * 65535, 0, 10 * 65535, 0});
    ASSERT_NE(bench.m_pConv->GetForwardPage(), nullptr);
    EXPECT_EQ(bench.Row(bench.m_pConv->GetForwardPage(), 0), (std::vector<int32_t>{3, 10}));
    EXPECT_EQ(bench.m_pConv->GetForwardPixelCount(), 2);
    // The two pixels filled the first line, and a full line turns the direction.
    EXPECT_FALSE(bench.m_pConv->IsForward());
}

TEST(MultiImagePageConverter, PassesFillOnePagePairEachWithTheirValueInTheSystemText)
{
    struct Case {
        int32_t nProcedure, nMode, nPasses;
        bool bSingle;
        int32_t nPassesUsed;
        std::vector<int32_t> slotsFilled;   // slots lines 1, 2, ... go to
    };
    // Slots come in pairs, forward then reverse, one pair per pass. Two passes in both directions
    // visit 0, 1, 2, 3 and begin again at 0; a one-way scan uses 0 and 2 only. Procedure 1 or mode
    // 0 leaves one pass, whatever the settings item says, and six passes are cut to four, which
    // fill eight slots.
    const Case cases[] = {
        {4, 2, 2, false, 2, {0, 1, 2, 3, 0}},
        {4, 2, 2, true, 2, {0, 2, 0}},
        {1, 2, 2, false, 1, {0, 1, 0}},
        {4, 0, 1, false, 1, {0, 1}},
        {4, 1, 6, false, 4, {0, 1, 2, 3, 4, 5, 6, 7, 0}},
    };
    for (const Case& c : cases) {
        ImgBench<CConvertToMultiImagePage> bench(
            kItemConvertToMultiImagePage,
            {kPinConvertToMultiImagePageScanSettingsIn, kPinConvertToMultiImagePageDataIn,
             kPinConvertToMultiImagePageStatusIn},
            {kPinConvertToMultiImagePagePass1ForwardOut, kPinConvertToMultiImagePagePass1ReverseOut,
             kPinConvertToMultiImagePagePass2ForwardOut, kPinConvertToMultiImagePagePass2ReverseOut,
             kPinConvertToMultiImagePagePass3ForwardOut, kPinConvertToMultiImagePagePass3ReverseOut,
             kPinConvertToMultiImagePagePass4ForwardOut, kPinConvertToMultiImagePagePass4ReverseOut});
        auto pMPI =
            std::make_unique<CImgTestMPI>(91, DescriptorBuilder(c.nMode == 1 ? kItemMPIZ : kItemMPIBias).Build().get());
        pMPI->m_settings.m_nMode = c.nMode;
        pMPI->m_settings.m_nPassCount = c.nPasses;
        pMPI->m_settings.m_dPassValues = {0.5, 1.0, 1.5, 2.0};
        bench.m_pWindow->AddEmbeddedItem(std::move(pMPI));
        // Both window properties take part in the choice: 152 holds the procedure and 178 the
        // mode. In these cases several passes are used only with procedure 4 and a mode other than
        // 0.
        for (auto [nID, nValue] : {std::pair{152, c.nProcedure}, std::pair{178, c.nMode}}) {
            CKzoParam param;
            ASSERT_TRUE(bench.m_pWindow->GetProperty(nID, param));
            param.m_vtValue = KYVVARIANT(nValue);
            SSenderInfo sender{-100, -1};
            ASSERT_TRUE(bench.m_pWindow->SetProperty(nID, param, &sender));
        }
        SImgSettings settings;
        settings.bSingle = c.bSingle;
        settings.nLines = 8;
        bench.Settings(settings);
        int32_t nLine = 0;
        for (int32_t nSlot : c.slotsFilled) {
            // One-way scans send forward lines only. In a two-way scan the directions alternate,
            // and the pass moves on after its reverse line.
            const bool bForward = c.bSingle || nLine % 2 == 0;
            // Checked before the line is fed, because the end of the line before must have chosen
            // the slot already.
            ASSERT_EQ(bench.m_pConv->GetCurrentSlot(), nSlot) << "line " << nLine;
            bench.FeedLine(bForward ? KZO_STATUS_FORWARD_LINE : KZO_STATUS_REVERSE_LINE, 100, 1000 * nLine);
            ++nLine;
        }
        EXPECT_EQ(bench.m_pConv->GetPassCount(), c.nPassesUsed);
        CUtility utility;
        for (int32_t k = 0; k < CConvertToMultiImagePage::kSlotCount; ++k) {
            CImageDataPage* pPage = bench.m_pConv->GetSlot(k).pPage;
            // k / 2 is the pass counted from 0, and an odd k is a reverse page. Passes that are
            // not used and the reverse pages of a one-way scan must have no page at all.
            const bool bExpected = k < 2 * c.nPassesUsed && !(c.bSingle && k % 2 == 1);
            ASSERT_EQ(pPage != nullptr, bExpected) << "slot " << k;
            if (pPage == nullptr)
                continue;
            std::wstring strText;
            pPage->GetSystemText(strText);
            // Repeats the list set in the item: slot 5 belongs to pass 2 counted from 0, and 0.5 *
            // (2 + 1) = 1.5 is the third pass value.
            const double dValue = 0.5 * (k / 2 + 1);
            if (c.nProcedure != 4 || c.nMode == 0)
                EXPECT_EQ(strText, L"settings text");
            else if (c.nMode == 2)
                EXPECT_EQ(strText, L" Multi Bias " + utility.PhysUnit(static_cast<float>(dValue), L"V", -1, 3) + L";");
            else
                EXPECT_EQ(strText, L" Multi Z " + utility.PhysUnit(static_cast<float>(dValue), L"m", -1, 3) + L";");
        }
        // The first line of the stream is row 0 of slot 0.
        EXPECT_EQ(bench.Row(bench.m_pConv->GetSlot(0).pPage, 0)[0], 0);
        if (c.nPasses == 6) {
            // The cut from six passes to four is reported to the user exactly once. The test waits
            // for the text because it need not be there yet when the feeding calls return.
            ASSERT_TRUE(bench.m_ui.WaitForCount(1));
            EXPECT_EQ(bench.m_ui.Texts(), (std::vector<std::wstring>{L"Multi-pass scan with 6 passes: using 4"}));
        }
    }
}

TEST(MultiImagePageConverter, AWindowThatLeavesMultiPassLeavesNoPassTextBehind)
{
    ImgBench<CConvertToMultiImagePage> bench(
        kItemConvertToMultiImagePage,
        {kPinConvertToMultiImagePageScanSettingsIn, kPinConvertToMultiImagePageDataIn,
         kPinConvertToMultiImagePageStatusIn},
        {kPinConvertToMultiImagePagePass1ForwardOut, kPinConvertToMultiImagePagePass1ReverseOut,
         kPinConvertToMultiImagePagePass2ForwardOut, kPinConvertToMultiImagePagePass2ReverseOut});
    auto pMPI = std::make_unique<CImgTestMPI>(91, DescriptorBuilder(kItemMPIBias).Build().get());
    pMPI->m_settings.m_nMode = 2;
    pMPI->m_settings.m_nPassCount = 2;
    pMPI->m_settings.m_dPassValues = {0.5, 1.0, 0.0, 0.0};
    bench.m_pWindow->AddEmbeddedItem(std::move(pMPI));
    auto setWindow = [&](int32_t nID, int32_t nValue) {
        CKzoParam param;
        ASSERT_TRUE(bench.m_pWindow->GetProperty(nID, param));
        param.m_vtValue = KYVVARIANT(nValue);
        SSenderInfo sender{-100, -1};
        ASSERT_TRUE(bench.m_pWindow->SetProperty(nID, param, &sender));
    };
    setWindow(178, 2);
    setWindow(152, 4);
    bench.Settings({});
    // This set-up writes the pass values into the page texts. The second one follows on the same
    // converter with no new settings signal, so it has to take the text of the settings afresh and
    // not the one changed for a pass.
    bench.m_pConv->SetupPage();
    ASSERT_EQ(bench.m_pConv->GetPassCount(), 2);
    // The next scan of the window is a plain image scan.
    setWindow(152, 1);
    bench.m_pConv->SetupPage();
    EXPECT_EQ(bench.m_pConv->GetPassCount(), 1);
    for (int32_t k = 0; k < 2; ++k) {
        ASSERT_NE(bench.m_pConv->GetSlot(k).pPage, nullptr);
        std::wstring strText;
        bench.m_pConv->GetSlot(k).pPage->GetSystemText(strText);
        EXPECT_EQ(strText, L"settings text") << "slot " << k;
    }
}

TEST(MultiImagePageConverter, AlternateFramesTurnTheSlowAxisOncePerFrame)
{
    ImgBench<CConvertToMultiImagePage> bench(
        kItemConvertToMultiImagePage,
        {kPinConvertToMultiImagePageScanSettingsIn, kPinConvertToMultiImagePageDataIn,
         kPinConvertToMultiImagePageStatusIn},
        {kPinConvertToMultiImagePagePass1ForwardOut, kPinConvertToMultiImagePagePass1ReverseOut});
    // With one line per direction, a forward and a reverse line make a whole frame, so each turn
    // of the loop below completes one.
    bench.Settings({.nLines = 1, .bAlternate = true});
    std::vector<float> scales;
    for (int32_t nFrame = 0; nFrame < 3; ++nFrame) {
        bench.FeedLine(KZO_STATUS_FORWARD_LINE, 100);
        ASSERT_NE(bench.m_pConv->GetSlot(0).pPage, nullptr);
        // Read while the frame is under way, since the reverse line with frame end takes the page
        // away.
        scales.push_back(bench.m_pConv->GetSlot(0).pPage->GetYScale());
        bench.FeedLine(KZO_STATUS_REVERSE_LINE | KZO_STATUS_FRAME_END, 100, 0, KZO_STATUS_FRAME_END);
        EXPECT_EQ(bench.m_pConv->GetSlot(0).pPage, nullptr);
        EXPECT_EQ(bench.m_pConv->GetSlot(1).pPage, nullptr);
    }
    ASSERT_EQ(scales.size(), 3u);
    // X is the fast axis here, so the turn shows in the Y scale: negative in frames 0 and 2,
    // positive in frame 1. The flag must change once per frame; a change for each page of the pair
    // would cancel itself out.
    EXPECT_LT(scales[0], 0.0f);
    EXPECT_GT(scales[1], 0.0f);
    EXPECT_LT(scales[2], 0.0f);
}

TEST(ImagePageConverter, SaveItemsLearnThatAPageWillArriveForImageProcedures)
{
    struct Case {
        int32_t nProcedure;
        bool bForeignHolder;
        bool bExpected;
    };
    // Procedures 1, 4 and 6 announce a page to the save item and procedure 2 does not. The last
    // entry repeats procedure 1 with a save item held by an item other than the window, and then
    // nothing is announced.
    for (const Case& c : {Case{1, false, true}, Case{4, false, true}, Case{6, false, true}, Case{2, false, false},
                          Case{1, true, false}}) {
        ImagePageBench bench;
        auto* pSave = bench.m_model.Make<CConvertToWZ4Item>(
            DescriptorBuilder(kItemSaveWZ4).InPin(kPinSaveWZ4Page1In).InPin(kPinSaveWZ4Page2In).Build());
        ASSERT_EQ(CKzoItem::ConnectItem(bench.m_pConv,
                                        bench.m_pConv->GetOutputPinFromType(kPinConvertToImagePageReverseOut), pSave,
                                        pSave->GetInputPinFromType(kPinSaveWZ4Page2In)),
                  0);
        if (c.bForeignHolder)
            pSave->SetHolderItem(bench.m_model.Make<CImgTestMPI>(DescriptorBuilder(kItemMPIBias).Build()));
        CKzoParam procedure;
        ASSERT_TRUE(bench.m_pWindow->GetProperty(152, procedure));
        procedure.m_vtValue = KYVVARIANT(c.nProcedure);
        SSenderInfo sender{-100, -1};
        ASSERT_TRUE(bench.m_pWindow->SetProperty(152, procedure, &sender));
        bench.Settings({});
        bench.m_pConv->SetupPage();
        // Bit 1 stands for the second page input, which is the one linked to the reverse output.
        // Bit 0 must stay clear because the first input has no link.
        EXPECT_EQ(pSave->GetConnectedBits().test(1), c.bExpected) << c.nProcedure;
        EXPECT_FALSE(pSave->GetConnectedBits().test(0));
    }
}

TEST(ImageConverter, FilledPagePairsAreAppendedToTheQueuedFile)
{
    lumo_test::TestFolder folder{"lumo-image-converter"};
    const std::filesystem::path file = folder / "frames.wz4";
    {
        ImgBench<CConvertToImage> bench(
            kItemConvertToImage,
            {kPinConvertToImageScanSettingsIn, kPinConvertToImageDataIn, kPinConvertToImageStatusIn},
            {kPinConvertToImageForwardOut, kPinConvertToImageReverseOut});
        SImgSettings settings;
        settings.nPoints = 2;
        settings.nLines = 2;
        bench.Settings(settings);
        constexpr int32_t kMark = INT32_MIN;
        // Feeds one line of two pixels, each a marked sample closed by a word of 0. The arguments
        // are the values expected on the page once the factor is divided out.
        auto line = [&](int32_t a, int32_t b) { bench.Feed({kMark, 0, kMark, 0}, {a * 65535, 0, b * 65535, 0}); };
        line(1, 2);   // forward row 0
        ASSERT_NE(bench.m_pConv->GetForwardPage(), nullptr);
        CImageDataPage* pForward = bench.m_pConv->GetForwardPage();
        CImageDataPage* pReverse = bench.m_pConv->GetReversePage();
        // The labels identify the pages after they are read back from the file, where the pointers
        // are of no more use.
        pForward->SetLabel(L"F");
        pReverse->SetLabel(L"R");
        line(3, 4);   // reverse row 0, mirrored
        line(5, 6);
        line(7, 8);   // both pages full: the pair goes to the saver and a new pair starts
        EXPECT_NE(bench.m_pConv->GetForwardPage(), pForward);
        bench.m_pConv->AppendPages(file.wstring().c_str());
        // The append goes through the saver's queue, so the test relies on this call to have the
        // pages written before the file is opened below.
        CKyvFileSaver::Destroy();
    }
    CKyvFileProcessor processor(file.wstring().c_str(), false, true, false);
    ASSERT_EQ(processor.GetLastResult(), CKyvFileProcessor::kResultRead);
    std::list<CKyvPage*> pages;
    processor.GetPageList(&pages);
    ASSERT_EQ(pages.size(), 2u);
    std::vector<std::wstring> labels;
    std::vector<std::vector<int32_t>> values;
    for (CKyvPage* pPage : pages) {
        std::wstring strLabel;
        pPage->GetLabel(strLabel);
        labels.push_back(strLabel);
        values.emplace_back(pPage->GetPageData(), pPage->GetPageData() + pPage->GetPageDataHeld());
    }
    // The saver appends the second page of a pair, then the first.
    EXPECT_EQ(labels, (std::vector<std::wstring>{L"R", L"F"}));
    EXPECT_EQ(values[0], (std::vector<int32_t>{4, 3, 8, 7}));
    EXPECT_EQ(values[1], (std::vector<int32_t>{1, 2, 5, 6}));
}

// The data path feeds at full speed while the procedure thread starts, stops and saves: the page
// lock keeps every block update whole (the ThreadSanitizer build sees any race).
TEST(ImageConverterThreads, AConverterFedAtFullSpeedWhileAProcedureStartsStopsAndSavesIt)
{
    ImagePageBench bench;
    SImgSettings settings;
    settings.nPoints = 8;
    settings.nLines = 2;
    bench.Settings(settings);
    // Eight forward samples and a closing one make a line of the 8-point page, so each block
    // finishes a line and pages fill quickly while the other thread stops and starts.
    std::vector<int32_t> status(8, kImgTestOwn | KZO_STATUS_FORWARD_LINE);
    status.push_back(kImgTestOwn);
    const std::vector<int32_t> data = ImgTestRamp(0, 9);

    std::atomic<bool> bFeeding{true};
    auto feeder = std::async(std::launch::async, [&] {
        for (int i = 0; i < 2000; ++i)
            bench.Feed(status, data);
        bFeeding = false;
    });
    int nCycles = 0;
    // The body runs before the first test of the flag, so at least one cycle is made even if the
    // feeder is done early. Stop, save and start follow each other as they would between two
    // scans.
    do {
        bench.m_pConv->OnProcedureStop();
        bench.m_pConv->SavePages();
        bench.m_pConv->OnProcedureStart();
        ++nCycles;
    } while (bFeeding.load());
    // bFeeding is cleared just before the feeder returns, so its future should be ready almost at
    // once; the time limit reports a feeder that does not end. get() then passes on an exception
    // thrown in that thread.
    ASSERT_EQ(feeder.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    feeder.get();
    bench.m_pConv->OnProcedureStop();
    bench.m_pConv->RuntimeFinalize();
    EXPECT_GT(nCycles, 0);
    // The last stop and RuntimeFinalize come after the feeder has ended, so no later block can
    // make a page again and the converter must be left without one.
    EXPECT_EQ(bench.m_pConv->GetForwardPage(), nullptr);
}

// A page written again from the top, as a producer that starts the next frame in the same page
// does, takes each line back before it rewrites it: a reader of the published lines on another
// thread never copies a line while it is written (ThreadSanitizer checks the accesses; each line
// of a pass holds that pass's number only, so a line read half-rewritten shows two).
TEST(ImageConverterThreads, APageWrittenAgainFromTheTopTakesEachLineBackBeforeAReaderSeesItRewritten)
{
    constexpr int32_t kPoints = 512;
    constexpr int32_t kLines = 4;
    constexpr int32_t kPasses = 400;
    ImagePageBench bench;
    bench.m_pConv->m_nPointsPerLine = kPoints;
    bench.m_pConv->m_nLines = kLines;
    bench.m_pConv->m_bXFast = true;
    tagSPage header;
    bench.m_pConv->UpdatePageParams(true, true, true, header);
    CImageDataPage* pPage = bench.m_pConv->CreatePage(header);
    const auto writePass = [&](int32_t nPass) {
        int32_t nCount = 0;
        for (int32_t line = 0; line < kLines; ++line) {
            bench.m_pConv->m_vecLineBuffer.assign(static_cast<size_t>(kPoints), nPass);
            bench.m_pConv->CopyPageLineData(pPage, nCount);
        }
    };
    // Publishes all four lines before the reader starts, so that it finds rows to check from its
    // first round.
    writePass(0);
    ASSERT_EQ(pPage->GetScanLineCount(), kLines);

    std::atomic<bool> bWriting{true};
    std::atomic<int> nTorn{0};
    std::atomic<int> nReads{0};
    std::jthread reader([&] {
        while (bWriting.load()) {
            // Held until the end of the round, so that the published count and the rows below it
            // are read under the same guard. The writer may not change a published line while a
            // reader is in this section.
            const auto reading = pPage->ReadPublishedLines();
            const int nPublished = pPage->GetScanLineCount();
            const int32_t* pData = pPage->GetPageData();
            for (int line = 0; line < nPublished; ++line) {
                const int32_t* row = pData + static_cast<size_t>(line) * kPoints;
                if (std::any_of(row, row + kPoints, [&](int32_t v) { return v != row[0]; }))
                    ++nTorn;
            }
            ++nReads;
        }
    });
    // After every 50 passes the writer waits until the reader has made at least nPass / 50 rounds,
    // one at pass 50 and eight at pass 400. Without that the writer could finish before the reader
    // had looked even once.
    for (int32_t nPass = 1; nPass <= kPasses; ++nPass) {
        writePass(nPass);
        // The reader gets its turns while the passes go on.
        if (nPass % 50 == 0)
            while (nReads.load() < nPass / 50)
                std::this_thread::yield();
    }
    // The flag has to fall before join(), because the reader loops until it does. After the join
    // only this thread uses the page and the counters.
    bWriting = false;
    reader.join();
    EXPECT_EQ(nTorn.load(), 0);
    EXPECT_GT(nReads.load(), 0);
    EXPECT_EQ(pPage->GetScanLineCount(), kLines);
    // The last pass wrote 400 into all 512 points, so the row shows that the final lines were
    // published and not an earlier pass.
    EXPECT_EQ(bench.Row(pPage, 0), std::vector<int32_t>(kPoints, kPasses));
    pPage->Release();
}

namespace {

// Two blocks of a one-way scan of 8 points and 2 lines: the first line; then the second line, the
// frame's end and the first line of the next frame.
std::vector<std::vector<int32_t>> ImgTestFrameBlocks()
{
    const std::vector<int32_t> line(8, kImgTestOwn | KZO_STATUS_FORWARD_LINE);
    std::vector<int32_t> first = line;
    first.push_back(kImgTestOwn);
    std::vector<int32_t> second = line;
    // This sample has no line bit, so it closes the second line and ends the frame at once.
    second.push_back(kImgTestOwn | KZO_STATUS_FRAME_END);
    // Adding the next frame's line makes 8 + 1 + 8 + 1 = 18 samples, which is why the data ramps
    // fed with these blocks have 18 values, and 9 for the first block.
    second.insert(second.end(), line.begin(), line.end());
    second.push_back(kImgTestOwn);
    return {first, second};
}

// One direction, because the blocks hold forward lines only; the points and lines match the 8
// samples per line and the two lines per frame.
SImgSettings ImgTestOneWaySettings()
{
    SImgSettings settings;
    settings.nPoints = 8;
    settings.nLines = 2;
    settings.bSingle = true;
    return settings;
}

}  // namespace

// A saver reads the page from its input when an event comes: it finds the page of that event with
// that line's progress, although one block completed the page and made the next, and the
// converter's page lock is free meanwhile (another thread takes it without waiting).
TEST(ImageConverter, PageEventsAreSentAfterThePageLockEachWithItsOwnPageAndProgress)
{
    ImagePageBench bench;
    bench.Settings(ImgTestOneWaySettings());
    struct SSeen {
        int nCode;
        SSignalPtr pSignal;
        int32_t nProgress;
        bool bLockFree;
    };
    std::vector<SSeen> seen;
    bench.m_sinks[0]->m_onEvent = [&](CKzoPin* pPin, int nCode) {
        const SSignalPtr pSignal = pPin->GetData();
        auto* pPageSignal = pSignal ? dynamic_cast<CSignalKyvPage*>(pSignal->m_Data.GetCustomData()) : nullptr;
        // The lock is tried from another thread because the sending thread might hold it itself,
        // and then its own try would prove nothing. get() waits for the answer, so the event is
        // still being delivered while the lock is tested.
        const bool bLockFree = std::async(std::launch::async, [&] {
                                   if (!bench.m_pConv->m_pageLock.try_lock())
                                       return false;
                                   bench.m_pConv->m_pageLock.unlock();
                                   return true;
                               }).get();
        // The stored pointer keeps the signal alive, so the signal of a later page cannot get the
        // same address and the comparisons below stay meaningful. A progress of -1 marks a pin
        // without a page signal.
        seen.push_back({nCode, pSignal, pPageSignal != nullptr ? pPageSignal->m_nProgressCount.load() : -1, bLockFree});
    };
    const auto blocks = ImgTestFrameBlocks();
    bench.Feed(blocks[0], ImgTestRamp(0, 9));
    bench.Feed(blocks[1], ImgTestRamp(0, 18));

    // The first block gives the first two codes. The second gives the other five in a single call,
    // finishing one page and starting the next.
    const std::vector<int> expected{KZO_PAGE_CREATED,  KZO_PAGE_LINE_COMPLETE, KZO_PAGE_LINE_COMPLETE, KZO_PAGE_SAVE,
                                    KZO_PAGE_COMPLETE, KZO_PAGE_CREATED,       KZO_PAGE_LINE_COMPLETE};
    ASSERT_EQ(bench.m_sinks[0]->m_codes, expected);
    const SSignalPtr pFirst = seen[0].pSignal;
    ASSERT_NE(pFirst, nullptr);
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(seen[i].bLockFree);
        // Events 0 to 4 must find the first page's signal on the pin and events 5 and 6 the next
        // one's, although the second page was made within the same call that completed the first.
        EXPECT_EQ(seen[i].pSignal == pFirst, i < 5);
    }
    EXPECT_NE(seen[5].pSignal, nullptr);
    EXPECT_EQ(seen[6].pSignal, seen[5].pSignal);
    // The progress is the index of the finished line: 0 and 1 on the first page, then 0 again on
    // the new one. Reading the final state for each event would show the same number twice on the
    // first page.
    EXPECT_EQ(seen[1].nProgress, 0);
    EXPECT_EQ(seen[2].nProgress, 1);
    EXPECT_EQ(seen[6].nProgress, 0);
}

// The data path completes and makes pages while the procedure thread saves, stops and starts the
// converter: the saver still sees each page's events in order (created first, nothing after
// complete), whichever thread made them.
TEST(ImageConverterThreads, PageEventsKeepTheirOrderWhenTheDataPathAndTheProcedureBothSendThem)
{
    ImagePageBench bench;
    bench.Settings(ImgTestOneWaySettings());
    CPageEventOrder order;
    bench.m_sinks[0]->m_onEvent = [&](CKzoPin* pPin, int nCode) { order.See(pPin, nCode); };
    const auto blocks = ImgTestFrameBlocks();
    const std::vector<int32_t> first = ImgTestRamp(0, 9);
    const std::vector<int32_t> second = ImgTestRamp(0, 18);

    std::atomic<bool> bFeeding{true};
    std::atomic<int> nFrames{0};
    std::atomic<int> nCycles{0};
    auto feeder = std::async(std::launch::async, [&] {
        // Feeds at least 1000 frames and goes on until the other thread has made 20 cycles, so
        // neither side can finish before both have met often.
        for (int i = 0; i < 1000 || nCycles.load() < 20; ++i) {
            bench.Feed(blocks[0], first);
            bench.Feed(blocks[1], second);
            ++nFrames;
        }
        bFeeding = false;
    });
    do {
        bench.m_pConv->SavePages();
        bench.m_pConv->OnProcedureStop();
        bench.m_pConv->OnProcedureStart();
        // A few frames go in while the run is on.
        const int nStart = nFrames.load();
        // Waits for two more frames so that the procedure does not stop the converter before
        // anything was sent. The test of bFeeding ends the wait once no more frames will come.
        while (bFeeding.load() && nFrames.load() < nStart + 2)
            std::this_thread::yield();
        ++nCycles;
    } while (bFeeding.load());
    ASSERT_EQ(feeder.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    feeder.get();
    bench.m_pConv->OnProcedureStop();
    bench.m_pConv->RuntimeFinalize();
    // Without this check a run that sent no events at all would pass as free of faults.
    EXPECT_GT(order.m_nEvents, 0);
    EXPECT_EQ(order.m_nFaults, 0);
}
