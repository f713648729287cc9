// One frame along the whole acquisition road: the controller's status and data blocks go to the
// image page converter and to the history manager as the dispatcher hands them on; the save item
// writes the frame's pages to a data file and the history keeps every line's time, so a pixel of
// a page read back from the file leads to the moment it was measured.

#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kzo/items/ConvertToImagePage.h"
#include "kzo/items/ConvertToWZ4Item.h"
#include "kzo/items/ScanAreaWindowItem.h"
#include "kzo/items/ScanSettingsItem.h"
#include "kzo/items/SettingsRecords.h"
#include "kzo/items/Signal.h"
#include "kzo/items/SignalCustomData.h"
#include "kzo/model/ILUtility.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/Wz4TestBench.h"
#include "kzo/tests/support/ScanWindowDescriptor.h"
#include "kzohistory/HistoryManager.h"
#include "kzohistory/KzoHistory.h"
#include "kzohistory/tests/HistoryTestSupport.h"
#include "platform/Text.h"
#include "platform/Time.h"
#include "qmvfileformat/ImagePage.h"
#include "qmvfileformat/KyvFileProcessor.h"

namespace {

namespace fs = std::filesystem;

constexpr int32_t kE2EMarker = 24;
constexpr int32_t kE2EHistoryBit = 0x800000;
constexpr int32_t kE2EOwn = KZO_STATUS_IMAGE | (1 << kE2EMarker);
constexpr int32_t kE2EPoints = 10;
constexpr int32_t kE2ELines = 4;
constexpr int32_t kE2ESamplesPerPixel = 2;
constexpr int32_t kE2ETurnSamples = 2;
constexpr uint32_t kE2EBlock = 50;
constexpr float kE2ERate = 100000.0f;                 // 1000 ticks per sample
constexpr uint64_t kE2ETicksPerSample = 1000;
constexpr uint64_t kE2EStart = 4'000'000'000;
constexpr EKzoPinType kE2EDataPinType = 600;
constexpr double kE2ELineTime = 2.0e-4;                // 20 samples at 100 kHz
constexpr double kE2EPixelDelay = 3.0e-5;              // 3 samples at 100 kHz

// The frame as the controller streams it, sample by sample, with the sample each pixel began at.
struct SE2EStream {
    std::vector<int32_t> status;
    std::vector<int32_t> data;
    // [direction][line][pixel in time order]: index of the pixel's first sample; direction 0 is
    // forward.
    std::vector<std::vector<size_t>> pixelStarts[2];
};

// A few idle samples inside the history window, then per line a forward half, a turn, a reverse
// half and a turn; the last turn ends the frame, and the idle tail after it is outside the
// window. Line by line, the samples of a half line carry its line bit; pixel by pixel, each pixel
// is two samples with its pixel bit and a settling sample without. Forward line l, pixel j
// holds 1000 l + j; the reverse pixel j (in time order) 1000 l + 500 + j.
SE2EStream E2EFrame(bool bPixel, bool bTailInWindow = false)
{
    SE2EStream s;
    auto push = [&s](int32_t nStatus, int32_t nValue) {
        s.status.push_back(nStatus);
        s.data.push_back(nValue);
    };
    for (int i = 0; i < 3; ++i)
        push(kE2EHistoryBit, -1);
    for (int32_t l = 0; l < kE2ELines; ++l) {
        for (int nDirection = 0; nDirection < 2; ++nDirection) {
            const bool bForward = nDirection == 0;
            const int32_t nBit = bPixel ? (bForward ? KZO_STATUS_FORWARD_PIXEL : KZO_STATUS_REVERSE_PIXEL)
                                        : (bForward ? KZO_STATUS_FORWARD_LINE : KZO_STATUS_REVERSE_LINE);
            std::vector<size_t>& starts = s.pixelStarts[nDirection].emplace_back();
            for (int32_t j = 0; j < kE2EPoints; ++j) {
                starts.push_back(s.status.size());
                for (int32_t k = 0; k < kE2ESamplesPerPixel; ++k)
                    push(kE2EHistoryBit | kE2EOwn | nBit, 1000 * l + (bForward ? 0 : 500) + j);
                if (bPixel)
                    push(kE2EHistoryBit | kE2EOwn, -4);
            }
            const bool bLast = l == kE2ELines - 1 && !bForward;
            for (int32_t k = 0; k < kE2ETurnSamples; ++k)
                push(kE2EHistoryBit | kE2EOwn | (bLast ? KZO_STATUS_FRAME_END : 0), -2);
        }
    }
    while (s.status.size() % kE2EBlock != 0)
        push(bTailInWindow ? kE2EHistoryBit : 0, -3);
    return s;
}

class ImageAcquisitionEndToEnd : public wz4test::Wz4Test {
protected:
    void SetUp() override
    {
        Wz4Test::SetUp();
        fs::create_directories(m_folder / "program");
        CILUtility::SetModuleFolderForTesting(m_folder / "program");
        SYSTEMTIME now{};
        now.wYear = 2026;
        now.wMonth = 12;
        now.wDay = 15;
        now.wHour = 10;
        now.wMinute = 11;
        now.wSecond = 12;
        now.wMilliseconds = 13;
        platform::SetLocalTimeForTesting(now);

        m_pManager = std::make_unique<CHistoryManager>();
        m_pManager->SetHistoryPath(platform::FromUtf8((m_folder / "history").string()));
        m_pManager->SetHistoryFile(L"Frame");
        m_pManager->SetHistorySaveOption(0);
        fs::create_directories(m_folder / "history");
        KzoInterface::GetInstance()->RegisterHMInterface(m_pManager.get());

        // The window owns its scan settings item; the converter takes its settings from the window.
        m_pWindow = m_model.Make<CScanAreaWindowItem>(ScanWindowTestInfo(kE2ELineTime));
        m_pWindow->AssignMarker(kE2EMarker);
        auto pScan = std::make_unique<CScanSettingsItem>(
            90, DescriptorBuilder(8783)
                    .Param(109, L"Delay", KYV_R8, 1, kE2EPixelDelay)
                    .Param(100, L"One", KYV_BOOL, 2, false)
                    .Build()
                    .get());
        pScan->Create(-1, nullptr);
        m_pWindow->AddEmbeddedItem(std::move(pScan));

        m_pConv = m_model.Make<CConvertToImagePage>(
            DescriptorBuilder(8779).InPin(299).InPin(301).InPin(303).OutPin(246).OutPin(248).Build());
        ASSERT_EQ(CKzoItem::ConnectItem(m_pWindow, m_pWindow->GetOutputPinFromType(336), m_pConv,
                                        m_pConv->GetInputPinFromType(299)),
                  0);
        // The controller's channels as the dispatcher publishes them.
        m_pChannels = m_model.Make(DescriptorBuilder(8231)
                                       .OutPin(CHistoryManager::kStatusPinType, L"Status")
                                       .OutPin(kE2EDataPinType, L"Topography")
                                       .Build());
        ASSERT_EQ(CKzoItem::ConnectItem(m_pChannels, StatusOut(), m_pConv, m_pConv->GetInputPinFromType(303)), 0);
        ASSERT_EQ(CKzoItem::ConnectItem(m_pChannels, DataOut(), m_pConv, m_pConv->GetInputPinFromType(301)), 0);

        m_pSave = MakeSaveItem(8753, {293, 369});
        ASSERT_EQ(CKzoItem::ConnectItem(m_pConv, m_pConv->GetOutputPinFromType(246), m_pSave,
                                        m_pSave->GetInputPinFromType(293)),
                  0);
        ASSERT_EQ(CKzoItem::ConnectItem(m_pConv, m_pConv->GetOutputPinFromType(248), m_pSave,
                                        m_pSave->GetInputPinFromType(369)),
                  0);
    }
    void TearDown() override
    {
        if (m_pManager)
            m_pManager->ShutDown();
        KzoInterface::GetInstance()->RegisterHMInterface(nullptr);
        m_pManager.reset();
        CILUtility::SetModuleFolderForTesting({});
        Wz4Test::TearDown();
    }

    CKzoPin* StatusOut() const { return m_pChannels->GetOutputPinFromType(CHistoryManager::kStatusPinType); }
    CKzoPin* DataOut() const { return m_pChannels->GetOutputPinFromType(kE2EDataPinType); }

    // What the procedure start does: the items get ready and the converter its scan settings.
    void StartProcedure(bool bPixel)
    {
        m_pSave->RuntimeInit();
        m_pConv->RuntimeInit();
        tagDalvexImageSettings settings;
        settings.m_nPointsPerLine = kE2EPoints;
        settings.m_nLines = kE2ELines;
        settings.m_nFastAxis = 0;
        settings.m_nSingleDirection = 0;
        settings.m_nAcquisitionMode = bPixel ? 1 : 0;
        settings.m_nAveraging = 1;
        settings.strSystemText = L"end to end";
        auto pSignal = std::make_shared<tagSSignal>(0, 1, SIGNAL_DATA_CUSTOM, nullptr, 1.0f, L"", L"");
        pSignal->m_Data.SetCustomData(std::make_unique<CSignalScanSettings>(settings));
        CKzoPin* pSettingsIn = m_pConv->GetInputPinFromType(299);
        pSettingsIn->SetData(pSignal);
        m_pConv->Execute(pSettingsIn, 0, nullptr);
        m_pSave->OnProcedureStart();
        m_pConv->OnProcedureStart();
    }

    // Block by block, as the dispatcher does: the status channel first (to the history and the
    // status pin), then the data channel, then the converter runs on the data.
    void Stream(const SE2EStream& s, bool bMoreStatus = true)
    {
        for (size_t nFirst = 0; nFirst < s.status.size(); nFirst += kE2EBlock) {
            const uint64_t ullStamp = kE2EStart + nFirst * kE2ETicksPerSample;
            const std::vector<int32_t> status(s.status.begin() + static_cast<std::ptrdiff_t>(nFirst),
                                              s.status.begin() + static_cast<std::ptrdiff_t>(nFirst + kE2EBlock));
            const std::vector<int32_t> data(s.data.begin() + static_cast<std::ptrdiff_t>(nFirst),
                                            s.data.begin() + static_cast<std::ptrdiff_t>(nFirst + kE2EBlock));
            SSignalPtr pStatus = history_test::MakeSignal(ullStamp, status, kE2ERate, 1.0f, L"", L"Status");
            SSignalPtr pData = history_test::MakeSignal(ullStamp, data, kE2ERate, 1.0f, L"V", L"Topography");
            m_pManager->AddSignal(StatusOut(), pStatus, false);
            StatusOut()->FillData(pStatus);
            m_pManager->AddSignal(DataOut(), pData, false);
            DataOut()->FillData(pData);
            m_pConv->Execute(m_pConv->GetInputPinFromType(301), 0, nullptr);
        }
        if (!bMoreStatus)
            return;
        // The stream goes on outside the window: the next status block closes the recording.
        const uint64_t ullAfter = kE2EStart + s.status.size() * kE2ETicksPerSample;
        m_pManager->AddSignal(
            StatusOut(), history_test::MakeSignal(ullAfter, std::vector<int32_t>(kE2EBlock, 0), kE2ERate), false);
    }

    void FrameGivesOneFileAndTimedPixels(bool bPixel);

    static uint64_t TimeOf(size_t nSample) { return kE2EStart + nSample * kE2ETicksPerSample; }

    std::unique_ptr<CHistoryManager> m_pManager;
    CScanAreaWindowItem* m_pWindow = nullptr;
    CConvertToImagePage* m_pConv = nullptr;
    CKzoItem* m_pChannels = nullptr;
    CConvertToWZ4Item* m_pSave = nullptr;
};

std::vector<int32_t> E2ERow(const CKyvPage& page, int32_t nRow)
{
    tagRECT_SIZE rc;
    page.GetPageRect(rc);
    const int32_t* p = page.GetPageData() + static_cast<size_t>(nRow) * static_cast<size_t>(rc.width);
    return std::vector<int32_t>(p, p + rc.width);
}

}  // namespace

// Streams one frame and checks the data file and the history it leaves.
void ImageAcquisitionEndToEnd::FrameGivesOneFileAndTimedPixels(bool bPixel)
{
    const SE2EStream stream = E2EFrame(bPixel);
    StartProcedure(bPixel);
    Stream(stream);
    FlushSaver();
    ASSERT_TRUE(m_pManager->ShutDown());

    // One data file with the forward and then the reverse page of the frame.
    ASSERT_EQ(Wz4Files(Data()), std::vector<std::string>{"scan_0001.wz4"});
    CKyvFileProcessor processor((Data() / "scan_0001.wz4").wstring().c_str(), false, true, false);
    ASSERT_EQ(processor.GetLastResult(), CKyvFileProcessor::kResultRead);
    std::list<CKyvPage*> pageList;
    processor.GetPageList(&pageList);
    ASSERT_EQ(pageList.size(), 2u);
    const std::vector<CKyvPage*> pages(pageList.begin(), pageList.end());
    std::wstring strPixelFiles[2];
    for (int nDirection = 0; nDirection < 2; ++nDirection) {
        const bool bForward = nDirection == 0;
        SCOPED_TRACE(bForward ? "forward" : "reverse");
        const CKyvPage& page = *pages[static_cast<size_t>(nDirection)];
        tagRECT_SIZE rc;
        page.GetPageRect(rc);
        EXPECT_EQ(rc.width, kE2EPoints);
        EXPECT_EQ(rc.height, kE2ELines);
        ASSERT_EQ(page.GetPageDataHeld(), static_cast<size_t>(kE2EPoints * kE2ELines));
        std::wstring strText;
        page.GetSystemText(strText);
        EXPECT_EQ(strText, L"end to end");
        // Reverse lines are stored mirrored, so both pages show the same place in one column.
        for (int32_t l = 0; l < kE2ELines; ++l) {
            std::vector<int32_t> expected;
            for (int32_t c = 0; c < kE2EPoints; ++c)
                expected.push_back(bForward ? 1000 * l + c : 1000 * l + 500 + (kE2EPoints - 1 - c));
            EXPECT_EQ(E2ERow(page, l), expected) << "line " << l;
        }

        // The page names its history folder and pixel-index file.
        std::wstring strHistory;
        page.GetHistoryPath(strHistory);
        std::wstring& strPixelFile = strPixelFiles[nDirection];
        page.GetPixel2TimeFile(strPixelFile);
        ASSERT_FALSE(strHistory.empty());
        ASSERT_FALSE(strPixelFile.empty());
        EXPECT_NE(strPixelFile.find(bForward ? L"_Forward_" : L"_Reverse_"), std::wstring::npos)
            << platform::ToUtf8(strPixelFile);
        EXPECT_TRUE(fs::exists(fs::path(platform::ToUtf8(strHistory)) / platform::ToUtf8(strPixelFile)))
            << platform::ToUtf8(strPixelFile);

        // Every line's first pixel was measured at the line's first sample. Line by line the
        // pixels after it follow at the line time over the points; pixel by pixel each has its
        // own first sample.
        CKzoHistory history(strHistory, L"", 0, FILE_ACCESS_READ);
        for (int32_t l = 0; l < kE2ELines; ++l) {
            const std::vector<size_t>& starts = stream.pixelStarts[nDirection][static_cast<size_t>(l)];
            for (int32_t j = 0; j < kE2EPoints; ++j) {
                ULONGLONG ullStart = 0;
                ULONGLONG ullEnd = 0;
                ASSERT_TRUE(history.GetTimeForPixel(strPixelFile, l * kE2EPoints + j, ullStart, ullEnd))
                    << platform::ToUtf8(history.GetLastError());
                const double dStep = static_cast<double>(ullEnd - ullStart);
                EXPECT_NEAR(dStep, (bPixel ? kE2EPixelDelay : kE2ELineTime / kE2EPoints) * 1e8, 1.0);
                const uint64_t ullExpected = bPixel ? TimeOf(starts[static_cast<size_t>(j)])
                                                    : TimeOf(starts[0]) + static_cast<uint64_t>(j) * (ullEnd - ullStart);
                EXPECT_EQ(ullStart, ullExpected) << "line " << l << " pixel " << j;
                ULONGLONG ullTime = 0;
                ASSERT_TRUE(history.GetTimeFromPixel(strPixelFile, l * kE2EPoints + j, ullTime));
                EXPECT_EQ(ullTime, ullStart);
            }
        }
        // The raw channel at a pixel's time is in the history.
        std::list<SSignalPtr> signals;
        ASSERT_TRUE(history.GetSignalList(strPixelFile, static_cast<DWORD>(kE2EDataPinType), 2 * kE2EPoints,
                                          2 * kE2EPoints + 1, signals))
            << platform::ToUtf8(history.GetLastError());
        const size_t nFirst = stream.pixelStarts[nDirection][2][0];
        bool bFound = false;
        for (const SSignalPtr& pSignal : signals) {
            const std::vector<int32_t> samples = history_test::SamplesOf(*pSignal);
            if (pSignal->m_ullTimeStamp <= TimeOf(nFirst) &&
                TimeOf(nFirst) < pSignal->m_ullTimeStamp + samples.size() * kE2ETicksPerSample) {
                EXPECT_EQ(samples[(TimeOf(nFirst) - pSignal->m_ullTimeStamp) / kE2ETicksPerSample], stream.data[nFirst]);
                bFound = true;
            }
        }
        EXPECT_TRUE(bFound);
    }
    EXPECT_NE(strPixelFiles[0], strPixelFiles[1]);
    EXPECT_TRUE(FailureTexts().empty());
}

TEST_F(ImageAcquisitionEndToEnd, LineByLineFrameGivesOneDataFileAndAHistoryThatTimesItsPixels)
{
    FrameGivesOneFileAndTimedPixels(false);
}

TEST_F(ImageAcquisitionEndToEnd, PixelByPixelFrameGivesOneDataFileAndAHistoryThatTimesEachPixel)
{
    FrameGivesOneFileAndTimedPixels(true);
}

TEST_F(ImageAcquisitionEndToEnd, ShutDownInsideTheHistoryWindowKeepsTheTimesOfTheLastLines)
{
    // The program closes while the history bit is still set: no status block follows the frame.
    const SE2EStream stream = E2EFrame(false, true);
    StartProcedure(false);
    Stream(stream, false);
    FlushSaver();
    ASSERT_TRUE(m_pManager->ShutDown());

    CKyvFileProcessor processor((Data() / "scan_0001.wz4").wstring().c_str(), false, true, false);
    ASSERT_EQ(processor.GetLastResult(), CKyvFileProcessor::kResultRead);
    std::list<CKyvPage*> pageList;
    processor.GetPageList(&pageList);
    ASSERT_EQ(pageList.size(), 2u);
    int nDirection = 0;
    for (const CKyvPage* pPage : pageList) {
        std::wstring strHistory;
        std::wstring strPixelFile;
        pPage->GetHistoryPath(strHistory);
        pPage->GetPixel2TimeFile(strPixelFile);
        CKzoHistory history(strHistory, L"", 0, FILE_ACCESS_READ);
        for (int32_t l = 0; l < kE2ELines; ++l) {
            ULONGLONG ullTime = 0;
            ASSERT_TRUE(history.GetTimeFromPixel(strPixelFile, l * kE2EPoints, ullTime))
                << platform::ToUtf8(history.GetLastError());
            EXPECT_EQ(ullTime, TimeOf(stream.pixelStarts[nDirection][static_cast<size_t>(l)][0]))
                << "direction " << nDirection << " line " << l;
        }
        ++nDirection;
    }
}
