/*
 * Runs a whole session of the execution manager against a simulator process and collects what the
 * user interface would see. SetUp prepares folders, ports, configuration, notifier and model. A
 * test then calls StartSimulator, Connect and StartProcedure in that order, since Connect waits
 * for a controller that answers and StartProcedure uses the manager pointer that Connect stores.
 * Results come back as records in m_ui, which the wait helpers and RunMessages search. TearDown
 * takes the process-wide singletons down again, so the next test starts from new ones.
 */
#pragma once
// The fixture of the end-to-end tests against lumo-controller-sim as a child process: a program
// folder with the delivered palette, the hardware configuration on free loopback ports, the
// simulator started as the run script starts it, the model from the delivered palette, and the
// road as the application drives it through the execution manager.

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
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
#include "kzo/items/ConvertToPage.h"
#include "kzo/model/ConfigVector.h"
#include "kzo/model/ILUtility.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/ModelRecords.h"
#include "kzo/tests/support/FakeUINotify.h"
#include "kzo/tests/support/PaletteBlockModel.h"
#include "kzohistory/HistoryManager.h"
#include "platform/Files.h"
#include "platform/Format.h"
#include "platform/Text.h"
#include "platform/testing/TestFolder.h"
#include "simulator/ControllerSim.h"
#include "simulator/testing/SimulatorChild.h"
#include "yod/ExecutionManager.h"
#include "yod/KzoExecution.h"

namespace yod_end_to_end_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline constexpr uint32_t kControllerAddress = sim_test::kSimulatorAddress;
inline constexpr const char* kControllerAddressText = sim_test::kSimulatorAddressText;
// Upper limit of a wait, not a delay: the waits end as soon as their condition holds, so a large
// value costs time only in a failing test.
inline constexpr auto kGenerous = 20s;

// The lumo-controller-sim program the tests start, as the build names it.
const char* SimulatorProgram();

// Stands in for the image display on the converter's forward output: counts completed pages.
class CPageRecorder : public CKzoItem {
public:
    using CKzoItem::CKzoItem;

    void Execute(CKzoPin*, int nValue, void*) override
    {
        // Other values sent to the pin are ignored; one completed page adds exactly one to the
        // count.
        if (nValue != KZO_PAGE_COMPLETE)
            return;
        {
            std::lock_guard lock(m_mutex);
            ++m_nCompleted;
        }
        // Notified after the lock's scope has ended, so that a woken waiter does not run straight
        // into a held mutex. No wake-up is lost, because the count changed under the lock.
        m_changed.notify_all();
    }
    int Completed() const
    {
        std::lock_guard lock(m_mutex);
        return m_nCompleted;
    }
    // Here n is the total since the recorder was made, not a number of further pages: if two pages
    // have already arrived, waiting for 2 returns at once. False means that the time ran out.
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

// The simulator child and its ports are the simulator's test helpers, shared with the
// application's end-to-end tests.
using CSimulatorChild = sim_test::CSimulatorChild;
using SPorts = sim_test::SSimulatorPorts;

// The child, model and folder sit in a unique_ptr or optional so that TearDown can end them at a
// chosen point between the singletons, instead of in the order the members are declared.
class EndToEndFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder.emplace("yod");
        // Read before SetModuleFolderForTesting below redirects the module folder; afterwards the
        // same call would no longer lead to the delivered palette that is copied here.
        const fs::path delivered = CILUtility::GetModuleFolder();
        fs::create_directories(Program());
        fs::create_directories(DataFolder());
        fs::create_directories(HistoryFolder());
        fs::create_directories(m_folder->Path() / "userdata");
        ::setenv("XDG_DATA_HOME", (m_folder->Path() / "userdata").c_str(), 1);
        fs::copy_file(delivered / "defaultpalette.xml", Program() / "defaultpalette.xml");
        CILUtility::SetModuleFolderForTesting(Program());
        // The stream is a temporary, so the script is flushed and closed at the end of this
        // statement, before anything started later can read it.
        std::ofstream(Program() / "init_lmqf.fs", std::ios::binary) << ": lmqf-ready ( -- ) ;\r\n"
                                                                       "variable lmqf-probe\r\n"
                                                                       "0 lmqf-probe !\r\n";
        // The ports come first because the configuration file is written from m_ports.
        PickPorts();
        WriteConfiguration();

        // Drops an instance that earlier code in this process may have left, so that the notifier
        // is registered with a new one.
        KzoInterface::Destroy();
        KzoInterface::GetInstance()->RegisterUINotifier(&m_ui);
        CHistoryManager::GetInstance()->SetHistoryPath(platform::FromUtf8(HistoryFolder().string()));
        m_model.emplace();
        ASSERT_TRUE(m_model->Loaded());
    }
    void TearDown() override
    {
        // The report comes before the teardown, while the child and its collected lines still
        // exist.
        if (HasFailure()) {
            // What the two sides said, for the failure's story.
            if (m_child) {
                const std::vector<std::string> lines = m_child->Lines();
                // Prints at most the last 400 lines: 1000 lines start at index 600, 400 or fewer
                // at 0. The comparison also keeps the unsigned subtraction from wrapping.
                for (size_t i = lines.size() > 400 ? lines.size() - 400 : 0; i < lines.size(); ++i)
                    std::printf("sim: %s\n", lines[i].c_str());
            }
            for (const auto& record : m_ui.Records())
                std::printf("ui: %08X %llu %s\n", record.nCode, static_cast<unsigned long long>(record.payload),
                            platform::ToUtf8(record.strText).c_str());
        }
        // The manager goes first, while the layer, the simulator and the model it works with are
        // still there. The folder goes last, since the program, history and user data paths lie
        // inside it.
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
        m_ports = sim_test::PickSimulatorPorts(kControllerAddress);
        ASSERT_TRUE(m_ports.AllPicked());
    }
    void WriteConfiguration() const
    {
        sim_test::WriteSimulatorConfiguration(Program() / "conf.xml", m_ports, kControllerAddressText);
    }

    // The simulator on the test's ports with --transcript and --check-words, and the options given.
    void StartSimulator(const std::vector<std::string>& options)
    {
        // Ends a previous child before the new one is built. Assignment alone would construct the
        // new process first, while the old one still held the same ports.
        m_child.reset();
        m_child = std::make_unique<CSimulatorChild>(SimulatorProgram(),
                                                    sim_test::SimulatorArguments(m_ports, options, kControllerAddressText));
        ASSERT_TRUE(m_child->Started());
        // Waits for the simulator's own message, so that a following Connect does not race with
        // its start.
        ASSERT_TRUE(m_child->WaitForLine("controller simulator listening on "));
    }

    template <class T = CKzoItem>
    T* Block(EKzoItemType eType)
    {
        // The item stays owned by m_model. A missing kind is recorded as a failure, but null is
        // still returned, so the caller goes on with it; Wire checks for that.
        T* pItem = m_model->Block<T>(eType);
        EXPECT_NE(pItem, nullptr) << "no delivered kind " << eType;
        return pItem;
    }
    static void Wire(CKzoItem* pFrom, EKzoPinType eOut, CKzoItem* pTo, EKzoPinType eIn)
    {
        // Both pointers are checked first because the pins are looked up through them. ConnectItem
        // reports success as 0.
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
        // One deadline for the whole wait, so a stream of unrelated notices cannot extend it.
        const auto deadline = std::chrono::steady_clock::now() + kGenerous;
        for (;;) {
            // The count is taken before the condition is tested. If it is 5 and a sixth notice
            // arrives just after done() said no, waiting for 6 returns at once instead of missing
            // it.
            const size_t seen = m_ui.Count();
            if (done())
                return true;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            // The condition is tested once more when time is up, for a notice that came in at the
            // last moment.
            if (left.count() <= 0 || !m_ui.WaitForCount(seen + 1, left))
                return done();
        }
    }
    bool WaitForPayload(unsigned int nCode, uintptr_t payload, size_t n = 1)
    {
        // Counts records from the start of the test, earlier ones included; to wait for a second
        // occurrence pass n = 2.
        return WaitForNotice(
            [&] { return static_cast<size_t>(std::ranges::count(Payloads(nCode), payload)) >= n; });
    }
    bool WaitForCode(unsigned int nCode, size_t n = 1)
    {
        return WaitForNotice([&] { return Payloads(nCode).size() >= n; });
    }
    bool WaitForText(unsigned int nCode, const std::wstring& text)
    {
        // The whole text has to match here, whereas HasText accepts a part of a line and does not
        // wait.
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
        // Needs an existing communication layer, since the log's name is asked from it.
        ICommunicationLayer* pLayer = ICommunicationLayer::GetInstancePtr();
        std::ifstream in(platform::FromStoredPath(pLayer->GetLogFileName()), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::u16string units;
        // Skips the two-byte mark and joins low byte and high byte: 41 00 gives 0x0041, the letter
        // A. An odd last byte is dropped, and an empty file gives an empty text. The casts to
        // unsigned char keep bytes from 0x80 up from being sign-extended into the other half.
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                  (static_cast<unsigned char>(bytes[i + 1]) << 8)));
        return platform::FromUtf16(units);
    }

    // --- The road, as the application drives it ---
    void Connect()
    {
        m_pManager = IExecutionManager::GetInstance();
        // The manager is initialised and given its model before the controller is brought up;
        // readiness arrives later as a notice with payload 1.
        m_pManager->Initialize();
        m_pManager->SetKzo(&m_config);
        m_pManager->InitializeController();
        ASSERT_TRUE(WaitForPayload(HIX_NOTIFY_CONTROLLER_READY, 1)) << "the controller never became ready";
    }
    // Starts the hardware items, the default global state, and the procedure of the items given.
    void StartProcedure(const wchar_t* pszName, const wchar_t* pszType, const std::list<CKzoItem*>& actions,
                        size_t nHWStarts = 1)
    {
        ASSERT_TRUE(m_pManager->StartHWItems());
        // The notices add up over a test, so nHWStarts is the total expected so far: a second
        // procedure in the same test passes 2, or the wait would be satisfied by the first start.
        ASSERT_TRUE(WaitForCode(KZO_NOTIFY_HW_STARTED, nHWStarts));
        m_pManager->StartGlobalState(true);
        SProcedureInfo info;
        info.m_strName = pszName;
        info.m_strProcType = pszType;
        info.m_lstItems = actions;
        m_pManager->SetProcedureInfo(info);
        // Compiling returns 0 on success; the items are started only after that.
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
            // All definitions of the script are gathered before any use is checked, so their order
            // within the script does not matter.
            std::vector<std::string> defined;
            for (size_t i = 0; i + 1 < words.size(); ++i) {
                if (words[i] == "fvariable" || words[i] == "variable")
                    defined.push_back(words[i + 1]);
            }
            // Starts at 1 because the name stands one word before its operator, as in "Gain_12
            // f@".
            for (size_t i = 1; i < words.size(); ++i) {
                const std::string& name = words[i - 1];
                // An underscore and a final digit mark an item variable: Gain_12 is checked, while
                // gain or lmqf-probe is passed over. Words read with >> are not empty, so back()
                // is valid.
                const bool bItemVariable =
                    name.find('_') != std::string::npos && std::isdigit(static_cast<unsigned char>(name.back())) != 0;
                if (bItemVariable && (words[i] == "f@" || words[i] == "f!")) {
                    EXPECT_NE(std::ranges::find(defined, words[i - 1]), defined.end())
                        << words[i - 1] << " is not defined";
                }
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

    std::optional<lumo_test::TestFolder> m_folder;
    SPorts m_ports;
    // Registered by address with KzoInterface, which TearDown destroys before this member goes.
    FakeUINotify m_ui;
    std::unique_ptr<CSimulatorChild> m_child;
    std::optional<CPaletteBlockModel> m_model;   // the owning container of every item
    // The manager receives its address in Connect, so it has to live until TearDown has destroyed
    // the manager.
    CConfigVector m_config;
    // Not owned; null until Connect has run.
    IExecutionManager* m_pManager = nullptr;
};

}  // namespace yod_end_to_end_test
