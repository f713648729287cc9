// A scan along the whole road against the controller simulator as a child process: modelled from
// the delivered palette, compiled, started and acquired through the execution manager and the
// communication layer, it ends as image pages, a data file and a history folder holding what the
// simulator streamed. A lost link or a controller reset in the middle keeps what was recorded.

#include <cstring>
#include <list>
#include <string>
#include <vector>

#include "kzo/blocks/HWItem.h"
#include "kzo/items/ActionPrimitive.h"
#include "kzo/items/ActionSubKzoItem.h"
#include "kzo/items/ConvertToImagePage.h"
#include "kzo/items/ConvertToPage.h"
#include "kzo/items/Excite.h"
#include "kzo/items/ScanAreaWindowItem.h"
#include "kzo/items/StateItem.h"
#include "kzo/model/ControllerCodes.h"
#include "kzo/model/KzoUtility.h"
#include "kzo/tests/ModuleFolderFixture.h"
#include "kzo/tests/support/DescriptorBuilder.h"
#include "kzohistory/KzoHistory.h"
#include "qmvfileformat/KyvFileProcessor.h"
#include "qmvfileformat/KyvPage.h"
#include "simulator/ScanFrame.h"
#include "yod/YodTesting.h"
#include "yod/tests/EndToEndFixture.h"

namespace yod_end_to_end_test {

// The path comes from a macro that must be defined when this file is compiled. The function stands
// outside the unnamed namespace, so other translation units can link to it.
const char* SimulatorProgram()
{
    return LUMO_CONTROLLER_SIM_PROGRAM;
}

namespace {
// The frame the simulator streams: 8 x 8 pixels of 2 rows, turns of 2 rows, marker 24.
constexpr int kPoints = 8;
constexpr int kLines = 8;
constexpr int kRowsPerPixel = 2;
constexpr int kTurnRows = 2;
constexpr int kMarker = 24;
// A line is a forward half, a turn, a reverse half and a turn: 2 * (8 * 2 + 2) = 36 rows. The
// reverse half therefore starts 18 rows into its line.
constexpr int kRowsPerLine = 2 * (kPoints * kRowsPerPixel + kTurnRows);
constexpr float kSampleFrequency = 50000.0f;
constexpr uint64_t kTicksPerRow = 2000;   // 10^8 / 50 kHz
// In seconds, and for the forward half without its turn: 16 rows / 50000 Hz = 0.00032 s.
constexpr double kLineTime = kPoints * kRowsPerPixel / 50000.0;

// The parameters of the items the test sets.
constexpr int32_t kParamSingleDirection = 100;
constexpr int32_t kParamFastAxis = 102;
constexpr int32_t kParamPointsPerLine = 103;
constexpr int32_t kParamLines = 104;
constexpr int32_t kParamAcquisitionMode = 105;
constexpr int32_t kParamAveraging = 106;
constexpr int32_t kParamLineTime = 126;
// Parameter ids repeat from item to item: 100 is used on the scan settings, the save item and the
// loop, 101 on the save item and the sweep. Each constant is meant only for its own item.
constexpr int32_t kParamBaseName = 100;
constexpr int32_t kParamFolder = 101;
constexpr int32_t kParamSweepMode = 101;
constexpr int32_t kParamSweepStatusBits = 103;
constexpr int32_t kParamSweepDuration = 102;
constexpr int32_t kParamSweepTarget = 200;
constexpr int32_t kParamScanLoopCount = 100;

// The status bits the simulator writes out match the converter's.
static_assert(sim::kStatusForwardLine == KZO_STATUS_FORWARD_LINE);
static_assert(sim::kStatusReverseLine == KZO_STATUS_REVERSE_LINE);
static_assert(sim::kStatusImage == KZO_STATUS_IMAGE);
static_assert(sim::kStatusFrameEnd == KZO_STATUS_FRAME_END);
static_assert(sim::kStatusHistory == 0x800000);


// The tests share one order: BuildModel, StartSimulator, Connect, StartScan, wait for the end or
// the loss, stop, destroy the manager, then read what lies in the data folder. BuildModel fills
// the item pointers and m_actions that the later steps use, so it comes first. CheckPages and
// CheckHistory need only a file and the number of lines that arrived, which lets whole and
// broken-off frames go through the same checks.
class AcquisitionEndToEnd : public EndToEndFixture {
protected:
    // The simulator on the test's ports, streaming the frame (its first K lines only when given).
    void StartSimulator(std::optional<int> nLinesSent = std::nullopt, const std::vector<std::string>& more = {})
    {
        // The whole frame gives "8,8,2,2,24"; with three lines to send it becomes "8,8,2,2,24,3".
        std::string strFrame = platform::Format("%d,%d,%d,%d,%d", kPoints, kLines, kRowsPerPixel, kTurnRows, kMarker);
        if (nLinesSent)
            strFrame += platform::Format(",%d", *nLinesSent);
        std::vector<std::string> options = {"--events", "--scan-frame", strFrame};
        options.insert(options.end(), more.begin(), more.end());
        // The qualified name is needed because this function hides the one of the same name in the
        // base class.
        EndToEndFixture::StartSimulator(options);
    }

    // The scan as the application models it, the save item before the converter when asked, and
    // the scan repeated by a loop of the count given.
    void BuildModel(bool bSaveFirst, int nLoopCount = 0)
    {
        m_pExcitation = Block(kItemDigitalExcitation);
        m_pScanner = Block(kItemScanProcessor);
        m_pWindow = Block<CScanAreaWindowItem>(kItemScanAreaWindow);
        m_pConverter = Block<CConvertToImagePage>(kItemConvertToImagePage);
        m_pSave = Block(kItemSaveWZ4);
        // A failed ASSERT leaves only this function, not the test. The tests therefore wrap the
        // call in ASSERT_NO_FATAL_FAILURE; without it they would go on with null pointers.
        ASSERT_TRUE(m_pExcitation && m_pScanner && m_pWindow && m_pConverter && m_pSave);

        std::unique_ptr<CKzoItem> pSettings = m_model->NewBlock(kItemScanSettings);
        ASSERT_NE(pSettings, nullptr);
        int user = 0;
        EXPECT_TRUE(pSettings->SetBoolPropertyValue(kParamSingleDirection, false, &user));
        SetInt(pSettings.get(), kParamFastAxis, 0);
        SetInt(pSettings.get(), kParamPointsPerLine, 0);
        SetInt(pSettings.get(), kParamLines, 0);
        SetInt(pSettings.get(), kParamAcquisitionMode, 0);
        EXPECT_TRUE(pSettings->SetBoolPropertyValue(kParamAveraging, true, &user));
        // The window takes ownership here and pSettings is empty afterwards, so every property of
        // the settings has to be set before this line.
        m_pWindow->AddEmbeddedItem(std::move(pSettings));
        // The line time of the frame's forward half, so that the pixels' times follow its rows.
        EXPECT_TRUE(m_pWindow->SetDoublePropertyValue(kParamLineTime, kLineTime, &user));

        // The converter joins three inputs: the settings from the window, the pixel data from the
        // scan processor's Z output and the status from the digital excitation. It gives out the
        // two directions on separate pins. Forward goes to the save item's first page pin and
        // reverse to its second, the order in which CheckPages and CheckHistory expect the pages
        // in the file.
        Wire(m_pWindow, kPinScanAreaWindowScanSettingsOut, m_pConverter, kPinConvertToImagePageScanSettingsIn);
        Wire(m_pScanner, kPinScanProcessorZOut, m_pConverter, kPinConvertToImagePageDataIn);
        Wire(m_pExcitation, kPinDigitalExcitationOutput, m_pConverter, kPinConvertToImagePageStatusIn);
        Wire(m_pConverter, kPinConvertToImagePageForwardOut, m_pSave, kPinSaveWZ4Page1In);
        Wire(m_pConverter, kPinConvertToImagePageReverseOut, m_pSave, kPinSaveWZ4Page2In);
        EXPECT_TRUE(m_pSave->SetTextPropertyValue(kParamBaseName, L"scan", &user));
        // The same folder that DataFiles lists, so the checks find what the save item wrote.
        EXPECT_TRUE(m_pSave->SetTextPropertyValue(kParamFolder, platform::FromUtf8(DataFolder().string()), &user));

        auto pRecorder = std::make_unique<CPageRecorder>(
            kRecorderID, DescriptorBuilder(kItemDisplay3D, L"Page recorder").InPin(kPinDisplay3DImageIn).Build().get());
        pRecorder->Create(-1, nullptr);
        // The document takes ownership; the raw pointer is kept for waiting on pages and counting
        // them.
        m_pRecorder = static_cast<CPageRecorder*>(m_model->Document().Add(std::move(pRecorder)));
        // Only the forward output feeds the recorder, so a scanned frame counts as one completed
        // page and not as two.
        Wire(m_pConverter, kPinConvertToImagePageForwardOut, m_pRecorder, kPinDisplay3DImageIn);

        // Start, one state exciting a sweep on the scan processor's X offset, stop.
        auto* pSweep = Block<CHWItem>(kItemSweepContext1);
        ASSERT_NE(pSweep, nullptr);
        SetInt(pSweep, kParamSweepMode, 1);
        SetInt(pSweep, kParamSweepStatusBits, 0);
        Wire(pSweep, kPinSweepContextChannel1Out, m_pScanner, kPinScanProcessorInput651);
        m_pStart = Block<CActionPrimitive>(kItemStart);
        auto* pState = Block<CStateItem>(kItemState);
        auto* pStop = Block<CActionPrimitive>(kItemStop);
        auto* pExcite = Block<CExcite>(kItemActivate);
        ASSERT_TRUE(m_pStart && pState && pStop && pExcite);
        m_pStart->SetName(L"Start");
        pState->SetName(L"Sweep");
        pStop->SetName(L"Stop");
        pExcite->SetName(L"Move");
        // Ties the action to the sweep block: running "Move" is what excites the sweep, and the
        // two properties activated below belong to that block.
        pExcite->SetHWItem(pSweep);
        // The run's target and duration are the excitation's own values.
        pExcite->ActivateHWProperty(kParamSweepTarget, true);
        pExcite->ActivateHWProperty(kParamSweepDuration, true);
        m_actions = {m_pStart, pState};
        // A count of 0 means no loop at all: the excitation hangs directly under the state.
        // Otherwise the loop goes in between (state, loop, excitation), so that one run of the
        // state excites the sweep nLoopCount times.
        if (nLoopCount > 0) {
            auto* pLoop = Block<CActionSubKzoItem>(kItemLoop);
            ASSERT_NE(pLoop, nullptr);
            pLoop->SetName(L"Frames");
            SetInt(pLoop, kParamScanLoopCount, nLoopCount);
            pState->AddChildItem(pLoop);
            pLoop->AddChildItem(pExcite);
            m_actions.push_back(pLoop);
        } else {
            pState->AddChildItem(pExcite);
        }
        Wire(m_pStart, kPinStartOutput, pState, kPinStateInitializeIn);
        Wire(pState, kPinStateOutput, pStop, kPinStopInput);
        m_pStop = pStop;

        // The two lists differ only in whether the converter or the save item comes first, which
        // is what the lost-link tests vary. The sweep and the page recorder are on neither.
        std::list<CKzoItem*> hw = {m_pExcitation, m_pScanner, m_pWindow, m_pConverter, m_pSave};
        if (bSaveFirst)
            hw = {m_pExcitation, m_pScanner, m_pWindow, m_pSave, m_pConverter};
        m_config.SetHWItemList(hw, false);
        // m_actions ends up with every action of the procedure, nested ones included: Start,
        // Sweep, Frames if there is a loop, Move, Stop. The configuration below gets only the
        // three top-level items, because the loop and the excitation are reached as children of
        // the state.
        m_actions.push_back(pExcite);
        m_actions.push_back(pStop);
        m_config.SetActionItemList({m_pStart, pState, pStop});
    }

    // A second scan within the same test passes 2, as the controller reset test does.
    void StartScan(size_t nHWStarts = 1) { StartProcedure(L"Scan", L"Scan", m_actions, nHWStarts); }

    // --- What the run left ---
    std::vector<fs::path> DataFiles() const
    {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(DataFolder())) {
            if (entry.path().extension() == ".wz4")
                files.push_back(entry.path());
        }
        // A directory iterator gives its entries in no particular order. Sorting by path makes
        // files[0] the same file each time, which the reset test needs when it compares the first
        // file before and after a second scan.
        std::ranges::sort(files);
        return files;
    }
    static std::vector<int32_t> Row(const CKyvPage& page, int32_t nRow)
    {
        tagRECT_SIZE rc;
        page.GetPageRect(rc);
        // Pages are stored row after row: with a width of 8, row 3 starts at element 24. The
        // caller must keep nRow below the page's height, as nothing is checked here.
        const int32_t* p = page.GetPageData() + static_cast<size_t>(nRow) * static_cast<size_t>(rc.width);
        return std::vector<int32_t>(p, p + rc.width);
    }
    // The file holds the forward and the reverse page; lines from nLinesAcquired on are zero.
    static void CheckPages(const fs::path& file, int nLinesAcquired)
    {
        SCOPED_TRACE(file.filename().string());
        CKyvFileProcessor processor(platform::FromUtf8(file.string()).c_str(), false, true, false);
        ASSERT_EQ(processor.GetLastResult(), CKyvFileProcessor::kResultRead);
        std::list<CKyvPage*> pageList;
        processor.GetPageList(&pageList);
        ASSERT_EQ(pageList.size(), 2u);
        int nDirection = 0;
        for (const CKyvPage* pPage : pageList) {
            // The position in the list is all that tells the directions apart: the first page
            // counts as forward, the second as reverse.
            const bool bForward = nDirection++ == 0;
            SCOPED_TRACE(bForward ? "forward" : "reverse");
            tagRECT_SIZE rc;
            pPage->GetPageRect(rc);
            ASSERT_EQ(rc.width, kPoints);
            ASSERT_EQ(rc.height, kLines);
            // Even a frame that broke off must hold all 64 pixels. The loop below reads all 8 rows
            // and relies on this to stay within the data.
            ASSERT_EQ(pPage->GetPageDataHeld(), static_cast<size_t>(kPoints * kLines));
            // Reverse lines are stored mirrored.
            for (int32_t l = 0; l < kLines; ++l) {
                std::vector<int32_t> expected;
                for (int32_t c = 0; c < kPoints; ++c)
                    expected.push_back(l >= nLinesAcquired ? 0 : bForward ? 1000 * l + c : 1000 * l + 500 + (kPoints - 1 - c));
                EXPECT_EQ(Row(*pPage, l), expected) << "line " << l;
            }
        }
    }
    // The history the pages name gives each acquired line's first pixel the time of its first
    // row, and the scan processor's channel holds the streamed value there.
    static void CheckHistory(const fs::path& file, int nLinesAcquired)
    {
        CKyvFileProcessor processor(platform::FromUtf8(file.string()).c_str(), false, true, false);
        std::list<CKyvPage*> pageList;
        processor.GetPageList(&pageList);
        ASSERT_EQ(pageList.size(), 2u);
        int nDirection = 0;
        // Shared by both pages and therefore declared outside the loop. The first pixel of the
        // forward page sets it, and every later time, those of the reverse page included, is
        // measured from there. A reverse page shifted against the forward one would thus be
        // noticed.
        std::optional<uint64_t> ullFrameStart;
        for (const CKyvPage* pPage : pageList) {
            const bool bForward = nDirection++ == 0;
            SCOPED_TRACE(bForward ? "forward" : "reverse");
            std::wstring strHistory;
            std::wstring strPixelFile;
            pPage->GetHistoryPath(strHistory);
            pPage->GetPixel2TimeFile(strPixelFile);
            ASSERT_FALSE(strHistory.empty());
            ASSERT_FALSE(strPixelFile.empty());
            CKzoHistory history(strHistory, L"", 0, FILE_ACCESS_READ);
            for (int32_t l = 0; l < nLinesAcquired; ++l) {
                SCOPED_TRACE(platform::Format("line %d", l));
                ULONGLONG ullTime = 0;
                ASSERT_TRUE(history.GetTimeFromPixel(strPixelFile, l * kPoints, ullTime))
                    << platform::ToUtf8(history.GetLastError());
                if (!ullFrameStart) {
                    // Row times are whole multiples of 2000 ticks. The start itself is not known
                    // beforehand; only this grid and the distances from it can be checked.
                    ASSERT_EQ(ullTime % kTicksPerRow, 0u) << "a row's time";
                    ullFrameStart = ullTime;
                }
                const uint64_t nRow = static_cast<uint64_t>(l) * kRowsPerLine +
                                      (bForward ? 0 : static_cast<uint64_t>(kPoints * kRowsPerPixel + kTurnRows));
                EXPECT_EQ(ullTime, *ullFrameStart + nRow * kTicksPerRow);
                std::list<SSignalPtr> signals;
                ASSERT_TRUE(history.GetSignalList(strPixelFile, static_cast<DWORD>(kPinScanProcessorZOut), l * kPoints,
                                                  l * kPoints + 1, signals))
                    << platform::ToUtf8(history.GetLastError());
                bool bFound = false;
                for (const SSignalPtr& pSignal : signals) {
                    EXPECT_EQ(pSignal->m_fSampleRate, kSampleFrequency);
                    uint32_t nBytes = 0;
                    const uint8_t* pBytes = nullptr;
                    pSignal->GetByteData(nBytes, pBytes);
                    // The samples are 32-bit integers behind a byte pointer. They are copied out
                    // rather than read through a cast, and the test below keeps memcpy from being
                    // called with a null pointer.
                    std::vector<int32_t> values(nBytes / 4);
                    if (pBytes != nullptr && !values.empty())
                        std::memcpy(values.data(), pBytes, values.size() * 4);
                    // A signal covers the time from its stamp up to, but not including, the stamp
                    // plus 2000 ticks per value. The first comparison also keeps the unsigned
                    // subtraction below from wrapping. With a stamp of 100000 and a time of 104000
                    // the index is 2.
                    if (pSignal->m_ullTimeStamp <= ullTime &&
                        ullTime < pSignal->m_ullTimeStamp + values.size() * kTicksPerRow) {
                        // The history keeps the order of the stream, so the reverse half begins
                        // with 1000 * l + 500. The mirrored page has that same value in its last
                        // column, not its first.
                        EXPECT_EQ(values[(ullTime - pSignal->m_ullTimeStamp) / kTicksPerRow],
                                  1000 * l + (bForward ? 0 : 500));
                        bFound = true;
                    }
                }
                // Several signals may come back and not all need to cover the row, but at least
                // one must; otherwise the value check above would have been passed over unnoticed.
                EXPECT_TRUE(bFound) << "no signal holds the line's first row";
            }
        }
    }

    // A scan whose controller goes silent after its third line and is then killed: the user is
    // told, the run stops, and what came stays.
    void LoseTheLinkMidFrame(bool bSaveFirst)
    {
        ASSERT_NO_FATAL_FAILURE(BuildModel(bSaveFirst));
        ASSERT_NO_FATAL_FAILURE(StartSimulator(kLinesBeforeLoss));
        ASSERT_NO_FATAL_FAILURE(Connect());
        ASSERT_NO_FATAL_FAILURE(StartScan());
        // The kill must wait for this line. An earlier one could cut off some of the three lines
        // that the checks later expect in the file.
        ASSERT_TRUE(m_child->WaitForLine(platform::Format("scan frame stopped after %d lines", kLinesBeforeLoss)));
        m_child->Kill();
        // EXPECT and not ASSERT: even if the user was not told, the test goes on to stop the run
        // and look at the data that was kept.
        EXPECT_TRUE(WaitForNotice([&] { return HasText(HIX_NOTIFY_SHOWLOG, kChannelDataTimedOut); }))
            << "the user was not told of the lost link";
        EXPECT_TRUE(WaitForPayload(HIX_NOTIFY_CONNECTION_STATE, 0, 2)) << "the link was not reported down";
    }

    void CheckALostLinkKeepsTheLinesThatCame(bool bSaveFirst);

    static constexpr int32_t kRecorderID = 900000;
    static constexpr int kLinesBeforeLoss = 3;
    static constexpr const wchar_t* kChannelDataTimedOut = L"Hardware connection (Channel Data) timed out";

    std::list<CKzoItem*> m_actions;
    CKzoItem* m_pExcitation = nullptr;
    CKzoItem* m_pScanner = nullptr;
    CScanAreaWindowItem* m_pWindow = nullptr;
    CConvertToImagePage* m_pConverter = nullptr;
    CKzoItem* m_pSave = nullptr;
    CPageRecorder* m_pRecorder = nullptr;
    CActionPrimitive* m_pStart = nullptr;
    CActionPrimitive* m_pStop = nullptr;
};

}  // namespace

TEST_F(AcquisitionEndToEnd, AnUninterruptedScanEndsAsPagesADataFileAndAHistory)
{
    ASSERT_NO_FATAL_FAILURE(BuildModel(false));
    ASSERT_NO_FATAL_FAILURE(StartSimulator());
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_NO_FATAL_FAILURE(StartScan());
    ASSERT_TRUE(m_pRecorder->WaitForCompleted(1)) << "no page completed";
    ASSERT_TRUE(WaitForCode(KZO_NOTIFY_SEQUENCE_COMPLETE));
    // The stop comes before the run log is read, so that the log covers the whole run. The log in
    // turn is read through the fixture before the manager is destroyed.
    EXPECT_TRUE(m_pManager->Stop(true));
    const std::wstring strRunLog = RunLog();
    IExecutionManager::Destroy();
    // Destroy ended the object this pointer named. Clearing it keeps a later use from reaching a
    // dead manager.
    m_pManager = nullptr;

    CheckScriptVariables();
    EXPECT_EQ(m_pRecorder->Completed(), 1);
    // 5.000000e+004 is the 50000 Hz of kSampleFrequency, in the notation in which the simulator
    // logs the command. The two lines below look for the activation of the status and the Z
    // channel.
    EXPECT_TRUE(m_child->CountLines("-> \"5.000000e+004 samplefreq!") > 0);
    EXPECT_TRUE(m_child->CountLines("-> \"s-src daq-act-chan") > 0);
    EXPECT_TRUE(m_child->CountLines("-> \"z-src daq-act-chan") > 0);
    const std::vector<fs::path> files = DataFiles();
    ASSERT_EQ(files.size(), 1u);
    CheckPages(files[0], kLines);
    CheckHistory(files[0], kLines);
    EXPECT_EQ(m_pExcitation->GetOutputPinFromType(kPinDigitalExcitationOutput)->GetSamplingFrequency(), kSampleFrequency);
    EXPECT_EQ(m_pScanner->GetOutputPinFromType(kPinScanProcessorZOut)->GetSamplingFrequency(), kSampleFrequency);
    EXPECT_EQ(strRunLog.find(L"packets are lost"), std::wstring::npos) << platform::ToUtf8(strRunLog);
    for (const std::wstring& line : m_ui.Texts())
        EXPECT_EQ(line.find(L"Yod Dispatcher queue full"), std::wstring::npos);
    // Compares the whole list, so a missing, repeated, additional or misplaced message fails the
    // test.
    EXPECT_EQ(RunMessages(), (std::vector<unsigned int>{KZO_NOTIFY_HW_STARTED,
                                                         KZO_NOTIFY_SEQUENCE_COMPLETE,
                                                         KZO_NOTIFY_HW_STOPPED}));
}

// A loop around the scan's sweep scans the frame once a pass: a page of the whole frame each
// time, each as streamed, with its own data file and history.
TEST_F(AcquisitionEndToEnd, AScanRepeatedByALoopGivesAWholeFrameEachPass)
{
    constexpr int kPasses = 3;
    ASSERT_NO_FATAL_FAILURE(BuildModel(false, kPasses));
    ASSERT_NO_FATAL_FAILURE(StartSimulator());
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_NO_FATAL_FAILURE(StartScan());
    // Waits for the last of the three pages; the count is compared again after the stop, where a
    // fourth page would show.
    ASSERT_TRUE(m_pRecorder->WaitForCompleted(kPasses)) << "not every pass completed a page";
    ASSERT_TRUE(WaitForCode(KZO_NOTIFY_SEQUENCE_COMPLETE));
    EXPECT_TRUE(m_pManager->Stop(true));
    const std::wstring strRunLog = RunLog();
    IExecutionManager::Destroy();
    m_pManager = nullptr;

    CheckScriptVariables();
    EXPECT_EQ(m_pRecorder->Completed(), kPasses);
    // One excitation of the sweep per pass: a loop that ran too often or too seldom shows here
    // even if the pages look right.
    EXPECT_EQ(m_child->CountLines("event: sweep of ScanProc1 XO9Ctrl streams the scan frame"), size_t{kPasses});
    // A line is rejected only when it holds both marks; either of them alone is allowed.
    for (const std::string& line : m_child->Lines())
        EXPECT_FALSE(line.find(" <- \"") != std::string::npos && line.find(" ^") != std::string::npos) << line;
    const std::vector<fs::path> files = DataFiles();
    ASSERT_EQ(files.size(), size_t{kPasses});
    for (const fs::path& file : files) {
        CheckPages(file, kLines);
        CheckHistory(file, kLines);
    }
    EXPECT_EQ(strRunLog.find(L"packets are lost"), std::wstring::npos) << platform::ToUtf8(strRunLog);
    EXPECT_EQ(RunMessages(), (std::vector<unsigned int>{KZO_NOTIFY_HW_STARTED,
                                                         KZO_NOTIFY_SEQUENCE_COMPLETE,
                                                         KZO_NOTIFY_HW_STOPPED}));
}

// The pages keep the lines before the loss, once, whichever of converter and save item the run
// finalises first.
void AcquisitionEndToEnd::CheckALostLinkKeepsTheLinesThatCame(bool bSaveFirst)
{
    ASSERT_NO_FATAL_FAILURE(LoseTheLinkMidFrame(bSaveFirst));
    // The controller is dead and can no longer answer. The time limit turns a stop that waits for
    // it into a failed expectation.
    EXPECT_TRUE(StopWithin(std::chrono::seconds(10))) << "the stop did not return";
    IExecutionManager::Destroy();
    m_pManager = nullptr;
    const std::vector<fs::path> files = DataFiles();
    // Exactly one file: the partial frame must be neither lost nor saved a second time when the
    // run is finalised.
    ASSERT_EQ(files.size(), 1u);
    CheckPages(files[0], kLinesBeforeLoss);
    CheckHistory(files[0], kLinesBeforeLoss);
}

TEST_F(AcquisitionEndToEnd, ALostLinkMidFrameTellsTheUserAndKeepsTheLinesThatCame)
{
    CheckALostLinkKeepsTheLinesThatCame(false);
}

TEST_F(AcquisitionEndToEnd, ALostLinkWithTheSaveItemBeforeTheConverterKeepsOneFileOfTheLinesThatCame)
{
    CheckALostLinkKeepsTheLinesThatCame(true);
}

TEST_F(AcquisitionEndToEnd, AControllerResetMidFrameReconnectsKeepsThePartialFrameAndScansAgain)
{
    ASSERT_NO_FATAL_FAILURE(LoseTheLinkMidFrame(false));
    // The controller comes back as a fresh one on the same address and ports.
    ASSERT_NO_FATAL_FAILURE(StartSimulator());
    // The state reported is 1 this time, where the loss gave 0. The run is still the first one;
    // only the controller behind it is new.
    EXPECT_TRUE(WaitForPayload(HIX_NOTIFY_CONNECTION_STATE, 1, 2)) << "the link was not reported up again";
    EXPECT_TRUE(WaitForPayload(HIX_NOTIFY_CONTROLLER_READY, 1, 2)) << "the controller was not initialised again";
    // Asked before the stop, while the interrupted run still stands: 1 says that the new
    // controller holds nothing of the model's configuration.
    EXPECT_EQ(RunContextForTesting(*m_pManager).CheckForInitializeHW(), 1);
    // ASSERT here, unlike in the lost-link check, because the second scan below needs the first
    // run to have ended.
    ASSERT_TRUE(StopWithin(std::chrono::seconds(10))) << "the stop did not return";
    std::vector<fs::path> files = DataFiles();
    ASSERT_EQ(files.size(), 1u);
    CheckPages(files[0], kLinesBeforeLoss);
    // The bytes are kept so that the second scan can be shown to leave the first file untouched.
    const std::string partial = kzo_test::ReadBytes(files[0]);

    // Taken as a baseline, so the wait below does not depend on whether the partial page was
    // counted as completed.
    const int nPagesBefore = m_pRecorder->Completed();
    // The final stop shut the history down; the application's history settings switch it on again.
    CHistoryManager::GetInstance()->SetHistorySaveOption(0);
    ASSERT_NO_FATAL_FAILURE(StartScan(2));
    ASSERT_TRUE(m_pRecorder->WaitForCompleted(nPagesBefore + 1)) << "no page completed";
    ASSERT_TRUE(WaitForCode(KZO_NOTIFY_SEQUENCE_COMPLETE));
    EXPECT_TRUE(m_pManager->Stop(true));
    const std::wstring strRunLog = RunLog();
    IExecutionManager::Destroy();
    m_pManager = nullptr;

    files = DataFiles();
    ASSERT_EQ(files.size(), 2u);
    // Relies on the sorted list placing the earlier file first, which means the save item's names
    // have to sort in the order in which they were written.
    EXPECT_EQ(kzo_test::ReadBytes(files[0]), partial) << "the first file changed";
    CheckPages(files[1], kLines);
    CheckHistory(files[1], kLines);
    EXPECT_EQ(strRunLog.find(L"packets are lost"), std::wstring::npos) << platform::ToUtf8(strRunLog);
}

// Bad input the controller sends after the frames, before the stop's notification: the run log
// names what came, and the pages, files and histories of the frames before it stay as streamed.
struct SScanBadInputRow {
    // Becomes part of the test's name, so it must be unique among the rows and hold only letters,
    // digits or underscores.
    const char* pszName;
    // Goes to the simulator as the first half of its --bad-input option.
    const char* pszKind;
    // Only a part of the log line: the test searches for it anywhere in the run log.
    const wchar_t* pszRunLog;
};

class AcquisitionBadInput : public AcquisitionEndToEnd, public ::testing::WithParamInterface<SScanBadInputRow> {};

// 8888 lies in the range of the procedure's notify ids (below 9000) but belongs to no waiting
// item, so it shows how a completion without a receiver is handled.
const SScanBadInputRow kScanBadInputRows[] = {
    {"ShortNotification", "short-notification", L"shorter than a packet header"},
    {"StrayNotification", "stray-notification", L"Notification 8888 ignored: completion (status 0) no item waits for"},
    {"MisfitDatagram", "misfit-datagram", L"is no whole rows of its"},
};

TEST_P(AcquisitionBadInput, KeepsThePagesFilesAndHistoriesOfTheFramesBefore)
{
    constexpr int kPasses = 2;
    ASSERT_NO_FATAL_FAILURE(BuildModel(false, kPasses));
    std::list<CKzoItem*> all;
    // The simulator needs the stop item's notify id on its command line, so the items are numbered
    // here, before it starts. The test counts on the run using the same ids, with numbering that
    // begins at kCtrlFirstProcedureNotifyID.
    CKzoUtility::GetAllItems(m_actions, all);
    CKzoUtility::UpdateActionNotifyID(all, kCtrlFirstProcedureNotifyID);
    const int32_t nStop = m_pStop->GetNotifyID();
    // The option joins kind and id with a colon. The id tells the simulator at which notification
    // the bad input is due. No line limit is given, so the frames themselves arrive whole.
    ASSERT_NO_FATAL_FAILURE(StartSimulator(std::nullopt, {"--bad-input", platform::Format("%s:%d", GetParam().pszKind, nStop)}));
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_NO_FATAL_FAILURE(StartScan());
    ASSERT_TRUE(m_pRecorder->WaitForCompleted(kPasses)) << "not every pass completed a page";
    ASSERT_TRUE(WaitForCode(KZO_NOTIFY_SEQUENCE_COMPLETE));
    EXPECT_TRUE(m_pManager->Stop(true));
    const std::wstring strRunLog = RunLog();
    IExecutionManager::Destroy();
    m_pManager = nullptr;

    // Without this check the expectations on pages and files below could pass although nothing bad
    // had ever been sent.
    EXPECT_GT(m_child->CountLines("event: bad input: "), 0u) << "the simulator sent no bad input";
    EXPECT_NE(strRunLog.find(GetParam().pszRunLog), std::wstring::npos) << platform::ToUtf8(strRunLog);
    EXPECT_EQ(m_pRecorder->Completed(), kPasses);
    const std::vector<fs::path> files = DataFiles();
    ASSERT_EQ(files.size(), size_t{kPasses});
    for (const fs::path& file : files) {
        CheckPages(file, kLines);
        CheckHistory(file, kLines);
    }
    // The same three messages as after an undisturbed scan: the bad input shows in the run log but
    // adds no run message.
    EXPECT_EQ(RunMessages(), (std::vector<unsigned int>{KZO_NOTIFY_HW_STARTED,
                                                         KZO_NOTIFY_SEQUENCE_COMPLETE,
                                                         KZO_NOTIFY_HW_STOPPED}));
}

INSTANTIATE_TEST_SUITE_P(Rows, AcquisitionBadInput, ::testing::ValuesIn(kScanBadInputRows),
                         [](const ::testing::TestParamInfo<SScanBadInputRow>& info) {
                             return std::string(info.param.pszName);
                         });

}  // namespace yod_end_to_end_test
