// A scan along the whole road against the controller simulator as a child process: modelled from
// the delivered palette, compiled, started and acquired through the execution manager and the
// communication layer, it ends as image pages, a data file and a history folder holding what the
// simulator streamed. A lost link or a controller reset in the middle keeps what was recorded.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "hix/link/CommunicationLayer.h"
#include "hix/link/HixNotify.h"
#include "hix/link/HixTesting.h"
#include "kzo/blocks/HWItem.h"
#include "kzo/items/ActionPrimitive.h"
#include "kzo/items/ConvertToImagePage.h"
#include "kzo/items/ConvertToPage.h"
#include "kzo/items/Excite.h"
#include "kzo/items/ScanAreaWindowItem.h"
#include "kzo/items/StateItem.h"
#include "kzo/model/ConfigVector.h"
#include "kzo/model/ILUtility.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/ModelRecords.h"
#include "kzo/tests/ModuleFolderFixture.h"
#include "kzo/tests/support/DescriptorBuilder.h"
#include "kzo/tests/support/FakeUINotify.h"
#include "kzo/tests/support/PaletteBlockModel.h"
#include "kzohistory/HistoryManager.h"
#include "kzohistory/KzoHistory.h"
#include "platform/Format.h"
#include "platform/Text.h"
#include "platform/testing/TestFolder.h"
#include "qmvfileformat/KyvFileProcessor.h"
#include "qmvfileformat/KyvPage.h"
#include "simulator/ControllerSim.h"
#include "simulator/ScanFrame.h"
#include "simulator/testing/ProgramChild.h"
#include "yod/ExecutionManager.h"
#include "yod/KzoExecution.h"
#include "yod/YodTesting.h"

namespace yod_end_to_end_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr uint32_t kControllerAddress = 0x7F000047;   // 127.0.0.71
constexpr const char* kControllerAddressText = "127.0.0.71";
constexpr auto kGenerous = 20s;

// The frame the simulator streams: 8 x 8 pixels of 2 rows, turns of 2 rows, marker 24.
constexpr int kPoints = 8;
constexpr int kLines = 8;
constexpr int kRowsPerPixel = 2;
constexpr int kTurnRows = 2;
constexpr int kMarker = 24;
constexpr int kRowsPerLine = 2 * (kPoints * kRowsPerPixel + kTurnRows);
constexpr float kSampleFrequency = 50000.0f;
constexpr uint64_t kTicksPerRow = 2000;   // 10^8 / 50 kHz
constexpr double kLineTime = kPoints * kRowsPerPixel / 50000.0;

// The parameters of the items the test sets.
constexpr int32_t kParamSingleDirection = 100;
constexpr int32_t kParamFastAxis = 102;
constexpr int32_t kParamPointsPerLine = 103;
constexpr int32_t kParamLines = 104;
constexpr int32_t kParamAcquisitionMode = 105;
constexpr int32_t kParamAveraging = 106;
constexpr int32_t kParamLineTime = 126;
constexpr int32_t kParamBaseName = 100;
constexpr int32_t kParamFolder = 101;
constexpr int32_t kParamSweepMode = 101;
constexpr int32_t kParamSweepStatusBits = 103;
constexpr int32_t kParamSweepDuration = 102;
constexpr int32_t kParamSweepTarget = 200;

// The status bits the simulator writes out match the converter's.
static_assert(sim::kStatusForwardLine == KZO_STATUS_FORWARD_LINE);
static_assert(sim::kStatusReverseLine == KZO_STATUS_REVERSE_LINE);
static_assert(sim::kStatusImage == KZO_STATUS_IMAGE);
static_assert(sim::kStatusFrameEnd == KZO_STATUS_FRAME_END);
static_assert(sim::kStatusHistory == 0x800000);

// Stands in for the image display on the converter's forward output: counts completed pages.
class CPageRecorder : public CKzoItem {
public:
    using CKzoItem::CKzoItem;

    void Execute(CKzoPin*, int nValue, void*) override
    {
        if (nValue != KZO_PAGE_COMPLETE)
            return;
        {
            std::lock_guard lock(m_mutex);
            ++m_nCompleted;
        }
        m_changed.notify_all();
    }
    int Completed() const
    {
        std::lock_guard lock(m_mutex);
        return m_nCompleted;
    }
    bool WaitForCompleted(int n)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kGenerous, [&] { return m_nCompleted >= n; });
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_nCompleted = 0;
};

// lumo-controller-sim as the run script starts it; its output is read on a thread of its own, so
// that the transcript never fills the pipe, and kept for the test to wait on.
class CSimulatorChild {
public:
    explicit CSimulatorChild(const std::vector<std::string>& args) : m_child(LUMO_CONTROLLER_SIM_PROGRAM, args)
    {
        if (m_child.Started())
            m_reader = std::jthread([this] { Read(); });
    }
    ~CSimulatorChild() { Kill(); }
    CSimulatorChild(const CSimulatorChild&) = delete;
    CSimulatorChild& operator=(const CSimulatorChild&) = delete;

    bool Started() const { return m_child.Started(); }
    // Killed and reaped; its output read to the end.
    void Kill()
    {
        if (m_bKilled)
            return;
        m_bKilled = true;
        if (m_child.Started()) {
            m_child.Signal(SIGKILL);
            m_child.Wait();
        }
        if (m_reader.joinable())
            m_reader.join();
    }
    // True once a line that holds the text has come.
    bool WaitForLine(const std::string& text)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kGenerous, [&] { return Holds(text) || m_bEnded; }) && Holds(text);
    }
    std::vector<std::string> Lines() const
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    size_t CountLines(const std::string& text) const
    {
        std::lock_guard lock(m_mutex);
        return static_cast<size_t>(std::ranges::count_if(m_lines, [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        }));
    }

private:
    void Read()
    {
        for (;;) {
            std::string line = m_child.ReadLine();
            if (line == "<eof>")
                break;
            if (line == "<timeout>")
                continue;
            std::lock_guard lock(m_mutex);
            m_lines.push_back(std::move(line));
            m_changed.notify_all();
        }
        std::lock_guard lock(m_mutex);
        m_bEnded = true;
        m_changed.notify_all();
    }
    bool Holds(const std::string& text) const
    {
        return std::ranges::any_of(m_lines, [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }

    sim_test::ProgramChild m_child;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_lines;
    bool m_bEnded = false;
    bool m_bKilled = false;
    std::jthread m_reader;   // last: joined before what it fills goes
};

struct SPorts {
    uint16_t nConsole = 0;
    uint16_t nKernel = 0;
    uint16_t nReply = 0;
    uint16_t nData = 0;
    uint16_t nNotification = 0;
    uint16_t nTftp = 0;
    uint16_t nMemScope = 0;
};

class AcquisitionEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder.emplace("yod");
        const fs::path delivered = CILUtility::GetModuleFolder();
        fs::create_directories(Program());
        fs::create_directories(DataFolder());
        fs::create_directories(HistoryFolder());
        fs::create_directories(m_folder->Path() / "userdata");
        ::setenv("XDG_DATA_HOME", (m_folder->Path() / "userdata").c_str(), 1);
        fs::copy_file(delivered / "defaultpalette.xml", Program() / "defaultpalette.xml");
        CILUtility::SetModuleFolderForTesting(Program());
        std::ofstream(Program() / "init_lmqf.fs", std::ios::binary) << ": lmqf-ready ( -- ) ;\r\n"
                                                                       "variable lmqf-probe\r\n"
                                                                       "0 lmqf-probe !\r\n";
        PickPorts();
        WriteConfiguration();

        KzoInterface::Destroy();
        KzoInterface::GetInstance()->RegisterUINotifier(&m_ui);
        CHistoryManager::GetInstance()->SetHistoryPath(platform::FromUtf8(HistoryFolder().string()));
        m_model.emplace();
        ASSERT_TRUE(m_model->Loaded());
    }
    void TearDown() override
    {
        if (HasFailure()) {
            // What the two sides said, for the failure's story.
            if (m_child) {
                const std::vector<std::string> lines = m_child->Lines();
                for (size_t i = lines.size() > 400 ? lines.size() - 400 : 0; i < lines.size(); ++i)
                    std::printf("sim: %s\n", lines[i].c_str());
            }
            for (const auto& record : m_ui.Records())
                std::printf("ui: %08X %llu %s\n", record.nCode, static_cast<unsigned long long>(record.payload),
                            platform::ToUtf8(record.strText).c_str());
        }
        IExecutionManager::Destroy();
        ResetCommunicationLayerForTesting();
        m_child.reset();
        m_model.reset();
        KzoInterface::Destroy();
        CILUtility::SetModuleFolderForTesting({});
        ::unsetenv("XDG_DATA_HOME");
        m_folder.reset();
    }

    fs::path Program() const { return m_folder->Path() / "program"; }
    fs::path DataFolder() const { return m_folder->Path() / "scans"; }
    fs::path HistoryFolder() const { return m_folder->Path() / "history"; }

    void PickPorts()
    {
        m_ports.nConsole = sim::PickFreeUdpPort(kControllerAddress);
        m_ports.nKernel = sim::PickFreeUdpPort(kControllerAddress);
        m_ports.nReply = sim::PickFreeUdpPort(kControllerAddress);
        m_ports.nData = sim::PickFreeUdpPort(platform::kIpv4Any);
        m_ports.nNotification = sim::PickFreeUdpPort(platform::kIpv4Any);
        m_ports.nTftp = sim::PickFreeUdpPort(platform::kIpv4Any);
        m_ports.nMemScope = sim::PickFreeUdpPort(platform::kIpv4Any);
        for (const uint16_t nPort : {m_ports.nConsole, m_ports.nKernel, m_ports.nReply, m_ports.nData,
                                     m_ports.nNotification, m_ports.nTftp, m_ports.nMemScope})
            ASSERT_NE(nPort, 0);
    }
    void WriteConfiguration() const
    {
        std::ofstream conf(Program() / "conf.xml", std::ios::binary);
        conf << "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r\n<Lumo>\r\n<Settings>\r\n"
             << platform::Format("<IP DataPort=\"%u\" NotificationPort=\"%u\" TFTPServerPort=\"%u\" "
                                 "MemScopeDataPort=\"%u\" ConsolePort=\"%u\">%s</IP>\r\n",
                                 unsigned(m_ports.nData), unsigned(m_ports.nNotification), unsigned(m_ports.nTftp),
                                 unsigned(m_ports.nMemScope), unsigned(m_ports.nConsole), kControllerAddressText)
             << "<SamplingFrequency Enabled=\"TRUE\" MaxValue=\"50000\" DivideByChannelCount=\"FALSE\"/>\r\n"
             << "</Settings>\r\n</Lumo>\r\n";
    }

    // The simulator on the test's ports, streaming the frame (its first K lines only when given).
    void StartSimulator(std::optional<int> nLinesSent = std::nullopt)
    {
        std::string strFrame = platform::Format("%d,%d,%d,%d,%d", kPoints, kLines, kRowsPerPixel, kTurnRows, kMarker);
        if (nLinesSent)
            strFrame += platform::Format(",%d", *nLinesSent);
        m_child.reset();
        m_child = std::make_unique<CSimulatorChild>(std::vector<std::string>{
            "--address", kControllerAddressText, "--port", std::to_string(m_ports.nConsole), "--kernel-port",
            std::to_string(m_ports.nKernel), "--reply-port", std::to_string(m_ports.nReply), "--transcript",
            "--check-words", "--scan-frame", strFrame});
        ASSERT_TRUE(m_child->Started());
        ASSERT_TRUE(m_child->WaitForLine("controller simulator listening on "));
    }

    template <class T = CKzoItem>
    T* Block(EKzoItemType eType)
    {
        T* pItem = m_model->Block<T>(eType);
        EXPECT_NE(pItem, nullptr) << "no delivered kind " << eType;
        return pItem;
    }
    static void Wire(CKzoItem* pFrom, EKzoPinType eOut, CKzoItem* pTo, EKzoPinType eIn)
    {
        ASSERT_NE(pFrom, nullptr);
        ASSERT_NE(pTo, nullptr);
        ASSERT_EQ(CKzoItem::ConnectItem(pFrom, pFrom->GetOutputPinFromType(eOut), pTo, pTo->GetInputPinFromType(eIn)), 0)
            << eOut << " -> " << eIn;
    }
    static void SetInt(CKzoItem* pItem, int32_t nID, int32_t nValue)
    {
        int user = 0;
        EXPECT_TRUE(pItem->SetIntPropertyValue(nID, nValue, &user)) << nID;
    }

    // The scan as the application models it, the save item before the converter when asked.
    void BuildModel(bool bSaveFirst)
    {
        m_pExcitation = Block(kItemDigitalExcitation);
        m_pScanner = Block(kItemScanProcessor);
        m_pWindow = Block<CScanAreaWindowItem>(kItemScanAreaWindow);
        m_pConverter = Block<CConvertToImagePage>(kItemConvertToImagePage);
        m_pSave = Block(kItemSaveWZ4);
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
        m_pWindow->AddEmbeddedItem(std::move(pSettings));
        // The line time of the frame's forward half, so that the pixels' times follow its rows.
        EXPECT_TRUE(m_pWindow->SetDoublePropertyValue(kParamLineTime, kLineTime, &user));

        Wire(m_pWindow, kPinScanAreaWindowScanSettingsOut, m_pConverter, kPinConvertToImagePageScanSettingsIn);
        Wire(m_pScanner, kPinScanProcessorZOut, m_pConverter, kPinConvertToImagePageDataIn);
        Wire(m_pExcitation, kPinDigitalExcitationOutput, m_pConverter, kPinConvertToImagePageStatusIn);
        Wire(m_pConverter, kPinConvertToImagePageForwardOut, m_pSave, kPinSaveWZ4Page1In);
        Wire(m_pConverter, kPinConvertToImagePageReverseOut, m_pSave, kPinSaveWZ4Page2In);
        EXPECT_TRUE(m_pSave->SetTextPropertyValue(kParamBaseName, L"scan", &user));
        EXPECT_TRUE(m_pSave->SetTextPropertyValue(kParamFolder, platform::FromUtf8(DataFolder().string()), &user));

        auto pRecorder = std::make_unique<CPageRecorder>(
            kRecorderID, DescriptorBuilder(kItemDisplay3D, L"Page recorder").InPin(kPinDisplay3DImageIn).Build().get());
        pRecorder->Create(-1, nullptr);
        m_pRecorder = static_cast<CPageRecorder*>(m_model->Document().Add(std::move(pRecorder)));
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
        pExcite->SetHWItem(pSweep);
        // The run's target and duration are the excitation's own values.
        pExcite->ActivateHWProperty(kParamSweepTarget, true);
        pExcite->ActivateHWProperty(kParamSweepDuration, true);
        pState->AddChildItem(pExcite);
        Wire(m_pStart, kPinStartOutput, pState, kPinStateInitializeIn);
        Wire(pState, kPinStateOutput, pStop, kPinStopInput);

        std::list<CKzoItem*> hw = {m_pExcitation, m_pScanner, m_pWindow, m_pConverter, m_pSave};
        if (bSaveFirst)
            hw = {m_pExcitation, m_pScanner, m_pWindow, m_pSave, m_pConverter};
        m_config.SetHWItemList(hw, false);
        m_actions = {m_pStart, pState, pExcite, pStop};
        m_config.SetActionItemList({m_pStart, pState, pStop});
    }

    // --- The user's side: what the notifier delivered ---
    std::vector<uintptr_t> Payloads(unsigned int nCode) const
    {
        std::vector<uintptr_t> payloads;
        for (const auto& record : m_ui.Records()) {
            if (record.nCode == nCode)
                payloads.push_back(record.payload);
        }
        return payloads;
    }
    bool WaitForNotice(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + kGenerous;
        for (;;) {
            const size_t seen = m_ui.Count();
            if (done())
                return true;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !m_ui.WaitForCount(seen + 1, left))
                return done();
        }
    }
    bool WaitForPayload(unsigned int nCode, uintptr_t payload, size_t n = 1)
    {
        return WaitForNotice(
            [&] { return static_cast<size_t>(std::ranges::count(Payloads(nCode), payload)) >= n; });
    }
    bool WaitForCode(unsigned int nCode, size_t n = 1)
    {
        return WaitForNotice([&] { return Payloads(nCode).size() >= n; });
    }
    bool WaitForText(unsigned int nCode, const std::wstring& text)
    {
        return WaitForNotice([&] { return std::ranges::count(m_ui.Texts(nCode), text) > 0; });
    }
    // The execution manager's messages to the forms, in order.
    std::vector<unsigned int> RunMessages() const
    {
        std::vector<unsigned int> codes;
        for (const auto& record : m_ui.Records()) {
            if (record.nCode == KZO_NOTIFY_HW_STARTED || record.nCode == KZO_NOTIFY_HW_STOPPED ||
                record.nCode == KZO_NOTIFY_SEQUENCE_COMPLETE)
                codes.push_back(record.nCode);
        }
        return codes;
    }
    std::wstring RunLog() const
    {
        ICommunicationLayer* pLayer = ICommunicationLayer::GetInstancePtr();
        std::ifstream in(platform::FromStoredPath(pLayer->GetLogFileName()), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::u16string units;
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                  (static_cast<unsigned char>(bytes[i + 1]) << 8)));
        return platform::FromUtf16(units);
    }

    // --- The road, as the application drives it ---
    void Connect()
    {
        m_pManager = IExecutionManager::GetInstance();
        m_pManager->Initialize();
        m_pManager->SetKzo(&m_config);
        m_pManager->InitializeController();
        ASSERT_TRUE(WaitForPayload(HIX_NOTIFY_CONTROLLER_READY, 1)) << "the controller never became ready";
    }
    void StartScan(size_t nHWStarts = 1)
    {
        ASSERT_TRUE(m_pManager->StartHWItems());
        ASSERT_TRUE(WaitForCode(KZO_NOTIFY_HW_STARTED, nHWStarts));
        m_pManager->StartGlobalState(true);
        SProcedureInfo info;
        info.m_strName = L"Scan";
        info.m_strProcType = L"Scan";
        info.m_lstItems = m_actions;
        m_pManager->SetProcedureInfo(info);
        ASSERT_EQ(m_pManager->CompileProcedure(info), 0);
        ASSERT_TRUE(m_pManager->StartActionItems());
    }

    // Every item variable the compiled procedure reads (named after its item's parameter and
    // number, unlike the controller's own words) is one it defines: the controller refuses a
    // script that reads an unknown word.
    void CheckScriptVariables() const
    {
        for (const auto& entry : fs::directory_iterator(Program() / "Scripts")) {
            SCOPED_TRACE(entry.path().filename().string());
            std::ifstream in(entry.path(), std::ios::binary);
            std::vector<std::string> words;
            for (std::string word; in >> word;)
                words.push_back(word);
            std::vector<std::string> defined;
            for (size_t i = 0; i + 1 < words.size(); ++i) {
                if (words[i] == "fvariable" || words[i] == "variable")
                    defined.push_back(words[i + 1]);
            }
            for (size_t i = 1; i < words.size(); ++i) {
                const std::string& name = words[i - 1];
                const bool bItemVariable =
                    name.find('_') != std::string::npos && std::isdigit(static_cast<unsigned char>(name.back())) != 0;
                if (bItemVariable && (words[i] == "f@" || words[i] == "f!")) {
                    EXPECT_NE(std::ranges::find(defined, words[i - 1]), defined.end())
                        << words[i - 1] << " is not defined";
                }
            }
        }
    }

    // --- What the run left ---
    std::vector<fs::path> DataFiles() const
    {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(DataFolder())) {
            if (entry.path().extension() == ".wz4")
                files.push_back(entry.path());
        }
        std::ranges::sort(files);
        return files;
    }
    static std::vector<int32_t> Row(const CKyvPage& page, int32_t nRow)
    {
        tagRECT_SIZE rc;
        page.GetPageRect(rc);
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
            const bool bForward = nDirection++ == 0;
            SCOPED_TRACE(bForward ? "forward" : "reverse");
            tagRECT_SIZE rc;
            pPage->GetPageRect(rc);
            ASSERT_EQ(rc.width, kPoints);
            ASSERT_EQ(rc.height, kLines);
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
                    std::vector<int32_t> values(nBytes / 4);
                    if (pBytes != nullptr && !values.empty())
                        std::memcpy(values.data(), pBytes, values.size() * 4);
                    if (pSignal->m_ullTimeStamp <= ullTime &&
                        ullTime < pSignal->m_ullTimeStamp + values.size() * kTicksPerRow) {
                        EXPECT_EQ(values[(ullTime - pSignal->m_ullTimeStamp) / kTicksPerRow],
                                  1000 * l + (bForward ? 0 : 500));
                        bFound = true;
                    }
                }
                EXPECT_TRUE(bFound) << "no signal holds the line's first row";
            }
        }
    }

    // Stop(true) on a thread of its own, so that a stop that hangs fails the test instead.
    bool StopWithin(std::chrono::seconds limit)
    {
        auto stopped = std::async(std::launch::async, [this] { return m_pManager->Stop(true); });
        return stopped.wait_for(limit) == std::future_status::ready && stopped.get();
    }
    bool HasText(unsigned int nCode, const std::wstring& text) const
    {
        return std::ranges::any_of(m_ui.Texts(nCode), [&](const std::wstring& line) {
            return line.find(text) != std::wstring::npos;
        });
    }
    // A scan whose controller goes silent after its third line and is then killed: the user is
    // told, the run stops, and what came stays.
    void LoseTheLinkMidFrame(bool bSaveFirst)
    {
        ASSERT_NO_FATAL_FAILURE(BuildModel(bSaveFirst));
        ASSERT_NO_FATAL_FAILURE(StartSimulator(kLinesBeforeLoss));
        ASSERT_NO_FATAL_FAILURE(Connect());
        ASSERT_NO_FATAL_FAILURE(StartScan());
        ASSERT_TRUE(m_child->WaitForLine(platform::Format("scan frame stopped after %d lines", kLinesBeforeLoss)));
        m_child->Kill();
        EXPECT_TRUE(WaitForNotice([&] { return HasText(HIX_NOTIFY_SHOWLOG, kChannelDataTimedOut); }))
            << "the user was not told of the lost link";
        EXPECT_TRUE(WaitForPayload(HIX_NOTIFY_CONNECTION_STATE, 0, 2)) << "the link was not reported down";
    }

    void CheckALostLinkKeepsTheLinesThatCame(bool bSaveFirst);

    static constexpr int32_t kRecorderID = 900000;
    static constexpr int kLinesBeforeLoss = 3;
    static constexpr const wchar_t* kChannelDataTimedOut = L"Hardware connection (Channel Data) timed out";

    std::optional<lumo_test::TestFolder> m_folder;
    SPorts m_ports;
    FakeUINotify m_ui;
    std::unique_ptr<CSimulatorChild> m_child;
    std::optional<CPaletteBlockModel> m_model;   // the owning container of every item
    CConfigVector m_config;
    std::list<CKzoItem*> m_actions;
    CKzoItem* m_pExcitation = nullptr;
    CKzoItem* m_pScanner = nullptr;
    CScanAreaWindowItem* m_pWindow = nullptr;
    CConvertToImagePage* m_pConverter = nullptr;
    CKzoItem* m_pSave = nullptr;
    CPageRecorder* m_pRecorder = nullptr;
    CActionPrimitive* m_pStart = nullptr;
    IExecutionManager* m_pManager = nullptr;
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
    EXPECT_TRUE(m_pManager->Stop(true));
    const std::wstring strRunLog = RunLog();
    IExecutionManager::Destroy();
    m_pManager = nullptr;

    CheckScriptVariables();
    EXPECT_EQ(m_pRecorder->Completed(), 1);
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
    EXPECT_EQ(RunMessages(), (std::vector<unsigned int>{KZO_NOTIFY_HW_STARTED,
                                                         KZO_NOTIFY_SEQUENCE_COMPLETE,
                                                         KZO_NOTIFY_HW_STOPPED}));
}

// The pages keep the lines before the loss, once, whichever of converter and save item the run
// finalises first.
void AcquisitionEndToEnd::CheckALostLinkKeepsTheLinesThatCame(bool bSaveFirst)
{
    ASSERT_NO_FATAL_FAILURE(LoseTheLinkMidFrame(bSaveFirst));
    EXPECT_TRUE(StopWithin(std::chrono::seconds(10))) << "the stop did not return";
    IExecutionManager::Destroy();
    m_pManager = nullptr;
    const std::vector<fs::path> files = DataFiles();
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
    EXPECT_TRUE(WaitForPayload(HIX_NOTIFY_CONNECTION_STATE, 1, 2)) << "the link was not reported up again";
    EXPECT_TRUE(WaitForPayload(HIX_NOTIFY_CONTROLLER_READY, 1, 2)) << "the controller was not initialised again";
    EXPECT_EQ(RunContextForTesting(*m_pManager).CheckForInitializeHW(), 1);
    ASSERT_TRUE(StopWithin(std::chrono::seconds(10))) << "the stop did not return";
    std::vector<fs::path> files = DataFiles();
    ASSERT_EQ(files.size(), 1u);
    CheckPages(files[0], kLinesBeforeLoss);
    const std::string partial = kzo_test::ReadBytes(files[0]);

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
    EXPECT_EQ(kzo_test::ReadBytes(files[0]), partial) << "the first file changed";
    CheckPages(files[1], kLines);
    CheckHistory(files[1], kLines);
    EXPECT_EQ(strRunLog.find(L"packets are lost"), std::wstring::npos) << platform::ToUtf8(strRunLog);
}

}  // namespace yod_end_to_end_test
