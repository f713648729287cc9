// The start-up dialogue against the controller simulator on 127.0.0.1, where the PC's lines come
// from, so that the TFTP server armed for the controller's network serves the simulator's fetch
// of the initialisation script.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hix/forth/ForthCommandGenerator.h"
#include "hix/forth/LmqForthCmdGenerator.h"
#include "hix/tests/LinkTestSupport.h"
#include "hix/tests/UIThreadBridge.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/ModelRecords.h"
#include "kzo/tests/ModuleFolderFixture.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "simulator/TftpClient.h"

// Named: the unity build joins this file with others that have names of their own.
namespace startup_test {

using namespace link_test;
using sim::Behaviour;
using Lines = std::vector<std::string>;

constexpr const char* kLocalAddress = "127.0.0.1";
// The data and notification ports are fixed, unlike the others, because their numbers appear
// literally in the expected lines "1024 5000 daq-activate" and "5001 set-notification-port".
constexpr int kDataPort = 5000;
constexpr int kNotificationPort = 5001;

// Both messages are compared as whole texts by CountText(), so wording and line ends must match
// the delivered text exactly.
const std::wstring kDaqMessage =
    L"Data Acquisition does not work with the current kernel.\nPlease upgrade the lmqf kernel version to 0.6 or later\n";
const std::wstring kVintorMessage =
    L"Some of the functionality may not work properly with the current kernel.\n"
    L"Please upgrade the kernel version to 0.19 or later\n";

// The PC sends all 17 lines whatever the controller has defined; the controller itself skips the
// part after [else] when fdac-2 exists. Spacing counts, because the lines are compared as whole
// strings. No two neighbours are equal, which matters because Dialogue() collapses a line that
// follows itself.
const Lines kVintorLines = {
    "[ifdef] fdac-2",
    "[else]",
    ":noname",
    "myfpgarecid                   ( 0 )",
    "id>slot#+addr drop recdac-1   ( paddr )",
    "; ' rec1ogain! ' rec1ogain@ attenctrl: fdac-1",
    "' ogarray 4 ampdac atten-attach-table",
    ":noname",
    "myfpgarecid                   ( 0 )",
    "id>slot#+addr drop recdac-2   ( paddr )",
    "; newctrl: fdac-2",
    "FALSE PhaseAcc1 pacc-locking",
    "physupdate-all-controls",
    "ampdac dup phys/fs@ ctrl-set",
    "-1.0e fdac-1 phys/FS!",
    "-5.0e fdac-2 phys/FS!",
    "[then]",
};

// Index n here belongs to index n of kExperimentCells, and SResumeCase::nSilentCell counts the
// same way.
const char* const kCellReads[] = {"LmqsInitStorage @ dec.", "LmqsInitStorage cell+ @ dec.",
                                  "LmqsInitStorage 2 cells + @ dec.", "LmqsInitStorage 3 cells + @ dec."};
// The experiment of the resume cases and its four cells as the controller keeps them.
const GUID kExperiment{0x80000000u, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};
// The GUID is cut into four signed 32-bit cells with the leading part in the high bits. 0x80000000
// reads as -2147483648, 0x1234 and 0x5678 join to 0x12345678 = 305419896, bytes 1 to 4 give
// 0x01020304 = 16909060, and bytes 5 to 8 give 0x05060708 = 84281096. The first field has its top
// bit set so that a negative cell is covered too.
const char* const kExperimentCells[] = {"-2147483648", "305419896", "16909060", "84281096"};

// More than one TFTP block, with the line ends and the 8-bit bytes a script may hold.
std::string InitScript()
{
    // The 60 definitions come to 1653 bytes and the last line adds 6. With TFTP's 512-byte blocks
    // the 1659 bytes travel as three full blocks and a final one of 123 bytes.
    std::string script;
    for (int n = 0; n < 60; ++n)
        script += ": word" + std::to_string(n) + " ( -- ) " + std::to_string(n * 7) + " drop ;\r\n";
    // The backslash makes this a Forth comment, so the two high bytes are never compiled, but they
    // must still arrive unchanged because the fetched file is compared byte for byte.
    script += "\\ \xE9\xFC\r\n";
    return script;
}

// The generator yields wide strings while the simulator records bytes, so expected commands go
// through the Windows-1252 conversion before they are compared.
Lines Ansi(const CommandList& list)
{
    Lines lines;
    for (const std::wstring& line : list)
        lines.push_back(platform::ToWindows1252(line));
    return lines;
}

// The lines from the first one equal to `from` (exclusive) up to the first `to` after it
// (exclusive); empty when either is missing.
Lines Between(const Lines& lines, const std::string& from, const std::string& to)
{
    // The search for `to` starts behind `from`, so an earlier `to` is ignored. Neighbouring
    // markers also give an empty list, the same result as a missing marker.
    const auto begin = std::find(lines.begin(), lines.end(), from);
    if (begin == lines.end())
        return {};
    const auto end = std::find(std::next(begin), lines.end(), to);
    if (end == lines.end())
        return {};
    return Lines(std::next(begin), end);
}

// Runs the hardware interface against a simulator inside the test process. A test first sets the
// simulator's answers, then calls Connect(), which returns after the first watchdog ping. It then
// compares three records: the console lines the simulator received, the notices the fake notifier
// collected, and what OnDelivery() saw while the dialogue was waiting for an answer.
class StartupDialogue : public socket_test::SocketFixture {
protected:
    void SetUp() override
    {
        SocketFixture::SetUp();
        // The line log is attached before the simulator starts so that it sees the traffic from
        // the first line on.
        m_lines.Attach(m_sim.Console());
        ASSERT_EQ(m_sim.Start({platform::kIpv4Loopback, 0}), 0);
        // The simulator was started on port 0, so the system chose the port and it can be read
        // only after Start().
        m_ports.nConsolePort = m_sim.Console().GetPort();
        m_ports.nBootpPort = sim::PickFreeUdpPort(platform::kIpv4Any);
        // This port is looked for on the loopback address, where the simulator fetches its script.
        // Its number also turns up in the dialogue as "<port> to tftpd-port", so the tests build
        // that line from m_ports.
        m_ports.nTFTPServerPort = sim::PickFreeUdpPort(platform::kIpv4Loopback);
        m_ports.nDataPort = kDataPort;
        m_ports.nNotificationPort = kNotificationPort;
        ASSERT_NE(m_ports.nTFTPServerPort, 0);
        m_pFacade->SetHWPortSettings(m_ports);
        m_pHW = m_pFacade->GetLumoHWInterface();
        CLumoHWInterface::STiming timing = FastTiming();
        // The controller's own: a loaded machine still answers and fetches a script in time.
        timing.readTimeout = std::chrono::seconds(2);
        m_pHW->SetTimingForTesting(timing);
        // The callback uses this fixture from the delivery thread, so what it records is guarded
        // by m_mutex. It is set before Connect() so that no notice of the dialogue is missed.
        m_notify->SetCallback([this](unsigned int nCode, uintptr_t payload, int*) { OnDelivery(nCode, payload); });
    }
    void TearDown() override
    {
        // The PC's side closes while the simulator can still answer, the base class then destroys
        // the notifier with its callback into this fixture, and the simulator stops last. m_pHW is
        // still null when an assertion in SetUp() failed before it was fetched.
        if (m_pHW != nullptr)
            m_pHW->CloseController();
        SocketFixture::TearDown();
        m_sim.Stop();
    }

    // Runs on the notifier's delivery thread while the dialogue waits for the answer.
    void OnDelivery(unsigned int nCode, uintptr_t payload)
    {
        std::lock_guard lock(m_mutex);
        // The fake receiver frees the record after this, as the user interface does.
        if (nCode == HIX_NOTIFY_VERSION_CONFLICT)
            m_conflicts.push_back(*reinterpret_cast<const SLumoVersionConflictInfo*>(payload));
        if (nCode == HIX_NOTIFY_TFTP_TIMEOUT || nCode == HIX_NOTIFY_INIT_SCRIPT_FAULTY) {
            // An answer that configures the controller must find the configuration lock free.
            CConfigSection& config = m_pHW->ConfigLock();
            // The lock is only tried, never waited for. If the dialogue held it while waiting for
            // this delivery to be answered, a blocking lock would leave the two threads waiting
            // for each other; this way the test records false and goes on.
            const bool bFree = config.try_lock();
            if (bFree)
                config.unlock();
            // "defer Generic_Procedure" follows the script's include line in the dialogue, so a
            // count of 0 at this moment shows that the dialogue has not gone on.
            m_waitingPosts.push_back({nCode, bFree, m_lines.Count("defer Generic_Procedure")});
        }
    }

    // InitializeController() returns before the dialogue is over, so its end is recognised by the
    // first "noop" of the watchdog. Answers and port settings have to be in place before this
    // call. A failed assertion leaves only this helper, and the test body continues.
    void Connect()
    {
        m_pFacade->SetSharcIP(kLocalAddress, 0);
        ASSERT_EQ(m_pFacade->InitializeController(), 0);
        ASSERT_TRUE(m_lines.WaitForCount("noop", 1)) << "the dialogue did not start the watchdog";
        Settle();
    }
    void WriteInitScript(const std::string& name, const std::string& bytes) { kzo_test::WriteBytes(Program() / name, bytes); }
    // What reached the console up to the first ping, without the bare line ends of the claims
    // and without the network link's second try of a line whose echo came late on a loaded
    // machine (the line again, after a bare line end). No line of the dialogue follows itself.
    // In the order the console received them: a line answered in the background is reported
    // to observers only after its reply, when the link may have sent the next one already.
    Lines ConsoleLines() const { return m_sim.Console().Lines(); }
    // Received lines "decimal", an empty line, "decimal", "noop", "noop" come out as "decimal",
    // "noop". nFrom is an index into ConsoleLines() and lets a test skip what an earlier
    // connection sent. When no "noop" was received, the result runs to the last line.
    Lines Dialogue(size_t nFrom = 0) const
    {
        const Lines received = ConsoleLines();
        Lines lines;
        for (size_t n = nFrom; n < received.size(); ++n) {
            if (received[n].find_first_not_of("\r\n") == std::string::npos)
                continue;
            // The comparison is with the last line kept, not the last one received, so a bare line
            // end between a line and its repetition does not hide the repetition.
            if (!lines.empty() && received[n] == lines.back())
                continue;
            lines.push_back(received[n]);
            // The ping is kept before the loop ends, so a finished dialogue has "noop" as its last
            // line and Between() can use it as an end marker.
            if (received[n] == "noop")
                break;
        }
        return lines;
    }
    // The connection notices in order: code and payload of 0x310003EB, EC, F4, F5 and F6.
    std::vector<std::pair<unsigned int, uintptr_t>> Notices() const
    {
        std::vector<std::pair<unsigned int, uintptr_t>> notices;
        for (const auto& record : m_notify->Records()) {
            switch (record.nCode) {
            case HIX_NOTIFY_CONTROLLER_READY:
            case HIX_NOTIFY_CONNECTION_STATE:
            case HIX_NOTIFY_ASK_RESUME:
            case HIX_NOTIFY_RESUMED:
                notices.emplace_back(record.nCode, record.payload);
                break;
            case HIX_NOTIFY_VERSION_CONFLICT:
                // The payload of a conflict notice is the address of a record that is freed after
                // delivery and differs from run to run. A 0 in its place keeps the list
                // comparable; the contents are checked through Conflicts().
                notices.emplace_back(record.nCode, 0);
                break;
            default:
                break;
            }
        }
        return notices;
    }
    void Settle() { ASSERT_TRUE(m_sim.Console().Flush(kGenerous)); }
    // The 28 lines expected on a resume, in sending order: 12 fixed ones, then status bits 16 to
    // 23 cleared, then 0 written for indices 0 to 7.
    Lines ResetProcedureStateLines() const
    {
        Lines lines = {"0 pauseproc !",     "0 stopproc !",      "0 stopatend !",          "0 scanparamchange !",
                       "0 interruptprocedure !", "0 continuemessage !", "0 driftupdate !", "ptghook off",
                       "bgptghook off",     "awghook off",       "driftbghook off",        "0 LmqSHandshake !"};
        for (int nBit = 16; nBit <= 23; ++nBit)
            lines.push_back(std::to_string(nBit) + " statbit-clr");
        for (int nPtg = 0; nPtg <= 7; ++nPtg)
            lines.push_back("0 " + std::to_string(nPtg) + " i_ptgbitset");
        return lines;
    }
    std::vector<uintptr_t> Payloads(unsigned int nCode) const
    {
        std::vector<uintptr_t> payloads;
        for (const auto& record : m_notify->Records()) {
            if (record.nCode == nCode)
                payloads.push_back(record.payload);
        }
        return payloads;
    }
    // true once the payload was delivered n times; false after the generous wait.
    bool WaitForPayload(unsigned int nCode, uintptr_t payload, size_t n = 1)
    {
        // Counts deliveries since the notifier was created, not since this call. A test that
        // connects twice therefore asks for n = 2 to wait for the second connection.
        const auto delivered = [&] { return static_cast<size_t>(std::ranges::count(Payloads(nCode), payload)) >= n; };
        const auto deadline = std::chrono::steady_clock::now() + kGenerous;
        for (;;) {
            // The count is taken before the records are examined. A notice that arrives between
            // the check and the wait has already raised the count to seen + 1, so the wait ends at
            // once instead of missing it.
            const size_t seen = m_notify->Count();
            if (delivered())
                return true;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            // After a time-out the records are looked at once more, in case the notice arrived at
            // the last moment.
            if (left.count() <= 0 || !m_notify->WaitForCount(seen + 1, left))
                return delivered();
        }
    }
    size_t CountText(const std::wstring& text) const
    {
        return static_cast<size_t>(std::ranges::count(Texts(kLogCode), text));
    }

    struct SWaitingPost {
        unsigned int nCode;
        bool bConfigFree;      // the configuration lock could be taken while it was delivered
        size_t nDeferLines;    // "defer Generic_Procedure" lines sent before it
    };
    // Returns a copy made under the lock, so the caller can go through it while the delivery
    // thread may still append. Conflicts() works the same way.
    std::vector<SWaitingPost> WaitingPosts() const
    {
        std::lock_guard lock(m_mutex);
        return m_waitingPosts;
    }
    std::vector<SLumoVersionConflictInfo> Conflicts() const
    {
        std::lock_guard lock(m_mutex);
        return m_conflicts;
    }

    LineLog m_lines;   // before the simulator: it reports here until it stops
    sim::ControllerSim m_sim;
    SLumoHardwarePortSettings m_ports;
    CLumoHWInterface* m_pHW = nullptr;
    // Guards the two vectors below, which the delivery thread fills and the test thread reads. It
    // is mutable because the const accessors lock it.
    mutable std::mutex m_mutex;
    std::vector<SWaitingPost> m_waitingPosts;
    std::vector<SLumoVersionConflictInfo> m_conflicts;
};

using Notice = std::pair<unsigned int, uintptr_t>;

// The number is major * 10000 + minor * 100 + patch, so versions can be compared as plain
// integers: "2.6.12" gives 20000 + 600 + 12 = 20612, and "0.18.99" gives 1899, just below the 1900
// of "0.19".
TEST(KernelVersion, MajorMinorAndPatchBetweenDotsWithTheirDefaults)
{
    struct Case {
        const char* reply;
        int number;
    };
    // The edge cases: without a dot the text is not read as a number at all and 1000 results, but
    // with dots an unreadable part counts as 0. Anything after the third part is ignored, leading
    // blanks are skipped, and a major part too large for an int ends at the int's limit. The last
    // row is written as a subtraction because 2147483648 does not fit an int.
    const Case cases[] = {
        {"2.6.12", 20612},
        {"0.0.99", 99},
        {"0.7.0", 700},
        {"3.5", 30500},   // one dot: major and minor
        {"0.19", 1900},
        {"0.18.99", 1899},
        {"5", 1000},      // no dot: the default minor alone
        {"", 1000},
        {"abc", 1000},
        {"x.y.z", 0},
        {"1.2.3.4", 10203},
        {"1.2.3 extra", 10203},
        {" 2.6.12", 20612},
        {"-1.0", -10000},
        {"99999999999.0", 2147483647},
        {"-99999999999.0", -2147483647 - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        EXPECT_EQ(CLumoHWInterface::KernelVersionNumber(c.reply), c.number);
    }
}

TEST_F(StartupDialogue, TheDefaultControllerGetsEveryLineInOrderAndFetchesItsInitialisationScript)
{
    // The script is written before the connection, since the simulator fetches it in the middle of
    // the dialogue.
    const std::string script = InitScript();
    WriteInitScript("init_lmqf.fs", script);
    Connect();

    const std::string tftpPort = std::to_string(m_ports.nTFTPServerPort);
    // Order matters as much as content here: the identity queries come before the lines that
    // depend on their replies, such as the script name. The [ifdef] blocks create LmqsInitStorage
    // and SafeShutdown only when the controller lacks them, so values left by an earlier session
    // survive and can be read to decide about a resume.
    Lines expected = {
        "1024 5000 daq-activate", "0 set-notification-port", "5001 set-notification-port", "f-echo-on",
        "timestamp-echo-on", "decimal", "subrev .", ".version", "board", "chassis-serial .",
        "s\" KyvTechnology\" fpath only-path", tftpPort + " to tftpd-port", "state-running? .",
        "[ifdef] forget-stuff", "forget-stuff", "[then]",
        "[ifdef] LmqsInitStorage", "[else]", "create LmqsInitStorage", "4 cells allot", "[then]",
        "[ifdef] SafeShutdown", "[else]", "variable SafeShutdown SafeShutdown on", "[then]", "SafeShutdown @ .",
        "include init_lmqf.fs", "defer Generic_Procedure", "defer Global_Watcher", "PTGTime f@ fe.",
    };
    const std::shared_ptr<CForthCommandGenerator> pGenerator = m_pHW->GetGenerator();
    ASSERT_NE(dynamic_cast<CLmqForthCmdGenerator*>(pGenerator.get()), nullptr);
    // The expected definitions come from the same generator that the dialogue uses, so comparing
    // them alone would not notice a changed generator. The fixed size, first and last line and the
    // counts below pin the content itself.
    const Lines prelude = Ansi(pGenerator->GetStartupDefinitions());
    ASSERT_EQ(prelude.size(), 64u);
    EXPECT_EQ(prelude.front(), "variable stopproc");
    EXPECT_EQ(prelude.back(), ";");
    // The pause word and the two waits.
    EXPECT_EQ(std::ranges::count(prelude, "['] Global_Watcher ptghook_delay 2000 state-delay"), 3);
    EXPECT_EQ(std::ranges::count(prelude, "17 statbit-set"), 1);
    EXPECT_EQ(std::ranges::count(prelude, "17 statbit-clr"), 1);
    expected.insert(expected.end(), prelude.begin(), prelude.end());
    expected.push_back("noop");
    EXPECT_EQ(Dialogue(), expected);

    EXPECT_EQ(m_sim.FetchedFile("init_lmqf.fs"), std::optional<std::string>(script));
    EXPECT_EQ(m_sim.FetchPrefix(), "KyvTechnology");
    EXPECT_TRUE(m_pHW->IsTftpArmed());

    // Notices are delivered on another thread and may trail the console lines, so the test waits
    // for the last one before it compares the whole list.
    ASSERT_TRUE(WaitForPayload(HIX_NOTIFY_CONNECTION_STATE, 1));
    EXPECT_EQ(Notices(), (std::vector<Notice>{{HIX_NOTIFY_CONNECTION_STATE, 0},
                                              {HIX_NOTIFY_CONTROLLER_READY, 1},
                                              {HIX_NOTIFY_CONNECTION_STATE, 1}}));
    // Only a fetch time-out or a faulty script adds an entry, so an empty list means that the
    // script was loaded without complaint.
    EXPECT_TRUE(WaitingPosts().empty());
    SLumoHardwareInfo info;
    m_pFacade->GetHardwareInfo(info);
    EXPECT_EQ(info.m_strFirmwareVersion, L"2.6.12");
    EXPECT_EQ(info.m_strHardwareType, L"lmqf");
    EXPECT_EQ(info.m_strChassisSerial, L"1234");
    EXPECT_EQ(m_pHW->GetControllerKind(), CLumoHWInterface::kKindLmqf);
    EXPECT_EQ(m_pHW->GetLmqVersion(), 20612);
    EXPECT_EQ(m_pHW->GetSubRevision(), 20612);
    EXPECT_EQ(m_pHW->GetInitializeHW(), 1);
    EXPECT_EQ(CountText(L"Kernel Version: lmqf\t2.6.12\n"), 1u);
    EXPECT_EQ(CountText(kDaqMessage), 0u);
}

TEST_F(StartupDialogue, TheArmedServerLetsTheControllerStoreOnlyItsSweepResponseInTheProgramFolder)
{
    WriteInitScript("init_lmqf.fs", "\\ lmqf\r\n");
    Connect();
    sim::TftpClient board(platform::kIpv4Loopback);
    const platform::Ipv4Endpoint server{platform::kIpv4Loopback, static_cast<uint16_t>(m_ports.nTFTPServerPort)};
    // The simulated board writes with the prefix directory in the path, yet the file ends up
    // directly in the program folder. The second write names the initialisation script; it must be
    // refused and leave the file's bytes as they were.
    EXPECT_EQ(board.Write(server, "KyvTechnology/sweepresponse.dat", "1 2 3").status,
              sim::TftpClient::Result::Status::Done);
    EXPECT_EQ(hix_test::ReadBytes(Program() / "sweepresponse.dat"), "1 2 3");
    EXPECT_EQ(board.Write(server, "KyvTechnology/init_lmqf.fs", "bad").status, sim::TftpClient::Result::Status::Error);
    EXPECT_EQ(hix_test::ReadBytes(Program() / "init_lmqf.fs"), "\\ lmqf\r\n");
}

TEST_F(StartupDialogue, AnLmqfKernelBelowTheProcedureWordsKeepsTheBaseGeneratorAndIsToldToUpgrade)
{
    // "0.0.99" counts as 99. That is the sub-revision reported further down, while the controller
    // kind and the "lmqf" version stay unset.
    m_sim.SetAnswer(".version", "0.0.99");
    WriteInitScript("init_lmqf.fs", "\\ empty\r\n");
    Connect();

    const Lines lines = Dialogue();
    EXPECT_EQ(std::ranges::count(lines, "state-running? ."), 0);
    EXPECT_EQ(std::ranges::count(lines, "PTGTime f@ fe."), 0);
    // With no "PTGTime f@ fe." line on this kernel, the definitions start right behind the last
    // defer, so these two markers enclose exactly the base generator's 53 lines.
    const Lines definitions = Between(lines, "defer Global_Watcher", "noop");
    ASSERT_EQ(definitions.size(), 53u) << ::testing::PrintToString(lines);
    EXPECT_EQ(definitions.front(), ": Lmq_Activate ( f:value rate -- ) ( mode paramid itemindex itemid -- )");
    EXPECT_EQ(definitions.back(), ";");
    EXPECT_EQ(dynamic_cast<CLmqForthCmdGenerator*>(m_pHW->GetGenerator().get()), nullptr);
    EXPECT_EQ(m_pHW->GetControllerKind(), CLumoHWInterface::kKindNone);
    EXPECT_EQ(m_pHW->GetLmqVersion(), 0);
    EXPECT_EQ(m_pHW->GetSubRevision(), 99);

    // The conflict notice carries the expected version and what was read; it was answered
    // before the dialogue went on, and the message after it.
    const std::vector<SLumoVersionConflictInfo> conflicts = Conflicts();
    ASSERT_EQ(conflicts.size(), 1u);
    EXPECT_EQ(conflicts[0].m_strMessage, L"2.6.12");
    EXPECT_EQ(conflicts[0].m_hardwareInfo.m_strFirmwareVersion, L"0.0.99");
    EXPECT_EQ(conflicts[0].m_hardwareInfo.m_strHardwareType, L"lmqf");
    EXPECT_EQ(conflicts[0].m_hardwareInfo.m_strChassisSerial, L"1234");
    ASSERT_TRUE(WaitForPayload(HIX_NOTIFY_CONNECTION_STATE, 1));
    EXPECT_EQ(CountText(kDaqMessage), 1u);
    EXPECT_EQ(CountText(L"Kernel Version: lmqf\t0.0.99\n"), 1u);
    EXPECT_EQ(Notices(), (std::vector<Notice>{{HIX_NOTIFY_CONNECTION_STATE, 0},
                                              {HIX_NOTIFY_VERSION_CONFLICT, 0},
                                              {HIX_NOTIFY_CONTROLLER_READY, 1},
                                              {HIX_NOTIFY_CONNECTION_STATE, 1}}));
}

TEST_F(StartupDialogue, AnNsomKernelOf700GetsTheProcedureGeneratorButNoStateQuery)
{
    m_sim.SetAnswer("board", "lmqnsom");
    m_sim.SetAnswer(".version", "0.7.0");
    m_sim.SetAnswer("chassis-serial .", std::string(300, '7'));
    // The script's name is built from the reply to "board", so the file must be called
    // init_lmqnsom.fs for the fetch to succeed.
    WriteInitScript("init_lmqnsom.fs", "\\ nsom\r\n");
    Connect();

    const Lines lines = Dialogue();
    EXPECT_EQ(std::ranges::count(lines, "state-running? ."), 0);
    EXPECT_EQ(std::ranges::count(lines, "include init_lmqnsom.fs"), 1);
    EXPECT_EQ(std::ranges::count(lines, "PTGTime f@ fe."), 1);
    EXPECT_EQ(m_sim.FetchedFile("init_lmqnsom.fs"), std::optional<std::string>("\\ nsom\r\n"));
    EXPECT_NE(dynamic_cast<CLmqForthCmdGenerator*>(m_pHW->GetGenerator().get()), nullptr);
    EXPECT_EQ(m_pHW->GetControllerKind(), CLumoHWInterface::kKindNsom);
    // "0.7.0" counts as 700. It is kept as the version of this kind alone, and the "lmqf" version
    // stays 0.
    EXPECT_EQ(m_pHW->GetNSOMVersion(), 700);
    EXPECT_EQ(m_pHW->GetLmqVersion(), 0);
    // An identity text is kept to its 255 characters.
    EXPECT_EQ(m_pHW->GetHardwareInfo().m_strChassisSerial, std::wstring(255, L'7'));
    // Data acquisition needs an "lmqf" board.
    ASSERT_TRUE(WaitForPayload(HIX_NOTIFY_CONNECTION_STATE, 1));
    EXPECT_EQ(CountText(kDaqMessage), 1u);
}

TEST_F(StartupDialogue, WithoutAVersionReplyTheKernelCountsAs1000AndTheSubRevisionStays)
{
    // With no reply the version text stays empty, and KernelVersionNumber() turns an empty text
    // into 1000. The sub-revision is not derived from that default and keeps its 0.
    m_sim.Console().ScriptLine(".version", Behaviour::Silent());
    WriteInitScript("init_lmqf.fs", "\\ lmqf\r\n");
    Connect();

    // 1000 passes the procedure words of "lmqf", not its data acquisition.
    EXPECT_NE(dynamic_cast<CLmqForthCmdGenerator*>(m_pHW->GetGenerator().get()), nullptr);
    EXPECT_EQ(m_pHW->GetLmqVersion(), 1000);
    EXPECT_EQ(m_pHW->GetSubRevision(), 0);
    EXPECT_EQ(m_pHW->GetHardwareInfo().m_strFirmwareVersion, L"");
    ASSERT_TRUE(WaitForPayload(HIX_NOTIFY_CONNECTION_STATE, 1));
    // A version that could not be read is no conflict, and the log gets no "Kernel Version:" line
    // for it either.
    EXPECT_TRUE(Conflicts().empty());
    EXPECT_EQ(CountText(kDaqMessage), 1u);
    for (const std::wstring& text : Texts(kLogCode))
        EXPECT_FALSE(text.starts_with(L"Kernel Version:")) << platform::ToUtf8(text);
}

TEST_F(StartupDialogue, AStateMachineLeftRunningIsAbortedBeforeTheWordsAreForgotten)
{
    // -1 is Forth's true flag: the controller reports that its state machine is running.
    m_sim.SetAnswer("state-running? .", "-1");
    WriteInitScript("init_lmqf.fs", "\\ lmqf\r\n");
    Connect();

    CommandList abort;
    m_pHW->GetGenerator()->GetAbortProcedureCommands(abort);
    // Without this check an empty abort list would let the test pass on "AbortAllStates" alone.
    ASSERT_FALSE(abort.empty());
    // The abort commands must be the only lines between the state query and the forgetting,
    // because the words they use may be gone once "forget-stuff" has run.
    Lines expected = Ansi(abort);
    expected.push_back("AbortAllStates");
    EXPECT_EQ(Between(Dialogue(), "state-running? .", "[ifdef] forget-stuff"), expected);
}

TEST_F(StartupDialogue, AMissingInitialisationScriptIsReportedOnceTheConfigurationLockIsFreeAndTheDialogueGoesOn)
{
    Connect();   // no init_lmqf.fs in the program folder: the simulator's fetch ends in "tftp error"

    const Lines lines = Dialogue();
    // A missing script leads straight to the two defers. There is no "2000 ms 1 0 out" between
    // them, so unlike a fetch time-out it does not restart the controller.
    EXPECT_EQ(Between(lines, "include init_lmqf.fs", "PTGTime f@ fe."),
              (Lines{"defer Generic_Procedure", "defer Global_Watcher"}));
    EXPECT_EQ(lines.back(), "noop");
    const std::vector<SWaitingPost> posts = WaitingPosts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].nCode, HIX_NOTIFY_INIT_SCRIPT_FAULTY);
    EXPECT_TRUE(posts[0].bConfigFree);
    EXPECT_EQ(posts[0].nDeferLines, 0u);   // the notice comes before the dialogue goes on
    EXPECT_EQ(Payloads(HIX_NOTIFY_INIT_SCRIPT_FAULTY), std::vector<uintptr_t>{0});
    // The connection still counts as established: the notice tells the user about the script, but
    // the link stays up.
    EXPECT_EQ(m_pHW->GetConnectionState(), 1);
}

TEST_F(StartupDialogue, AFetchTimeOutRestartsTheControllerDropsTheLinkAndTheNextPassStartsAgain)
{
    // The first fetch times out with a load error beside it, the second alone, the third works.
    // Shared with the simulator's script, which may outlive this body until the fixture ends.
    const auto pIncludes = std::make_shared<std::atomic<int>>(0);
    std::atomic<int>& nIncludes = *pIncludes;
    m_sim.Console().ScriptLine("include init_lmqf.fs",
                               Behaviour::Compute([pIncludes](std::string_view, const platform::Ipv4Endpoint&) {
                                   // The counter is raised after its old value is used, so the
                                   // first include gets case 0. From the third on the reply is
                                   // empty, which lets the dialogue finish.
                                   switch ((*pIncludes)++) {
                                   case 0:
                                       return std::string("tftp-timeout :1");
                                   case 1:
                                       return std::string("tftp-timeout");
                                   default:
                                       return std::string();
                                   }
                               }));
    Connect();

    EXPECT_EQ(nIncludes.load(), 3);
    // One claim for each pass: the two that timed out dropped the link, so the controller had to
    // be claimed anew each time.
    EXPECT_EQ(m_lines.Claims(), 3);
    EXPECT_EQ(m_lines.Count("2000 ms 1 0 out"), 2u);
    EXPECT_EQ(m_lines.Count("1024 5000 daq-activate"), 3u);
    // A timed-out dialogue goes no further than the restart.
    const Lines lines = Dialogue();
    // Dialogue() covers all three passes, because the first "noop" comes only at the end of the
    // third. Between the first include and the next pass's opening line there must be nothing but
    // the restart.
    EXPECT_EQ(Between(lines, "include init_lmqf.fs", "1024 5000 daq-activate"), Lines{"2000 ms 1 0 out"});
    EXPECT_EQ(std::ranges::count(lines, "defer Generic_Procedure"), 1);
    // The load error of the first pass must not stick once a later pass has loaded the script.
    EXPECT_FALSE(m_pHW->IsScriptError());

    const std::vector<SWaitingPost> posts = WaitingPosts();
    ASSERT_EQ(posts.size(), 2u);
    for (const SWaitingPost& post : posts) {
        EXPECT_EQ(post.nCode, HIX_NOTIFY_TFTP_TIMEOUT);
        EXPECT_TRUE(post.bConfigFree);
    }
    EXPECT_EQ(m_notify->Texts(HIX_NOTIFY_TFTP_TIMEOUT), (std::vector<std::wstring>{L"init_lmqf.fs", L"init_lmqf.fs"}));
    ASSERT_TRUE(WaitForPayload(HIX_NOTIFY_CONNECTION_STATE, 1));
    // The ready notice is posted once, by the pass that completed, and not by the two that were
    // abandoned.
    EXPECT_EQ(Payloads(HIX_NOTIFY_CONTROLLER_READY), std::vector<uintptr_t>{1});
}

TEST_F(StartupDialogue, AProcedureScriptFetchTimeOutIsReportedOnceTheConfigurationLockIsFree)
{
    // The dialogue's own script has to load, or its notice would be a second entry in the list
    // checked below.
    WriteInitScript("init_lmqf.fs", "\\ lmqf\r\n");
    m_sim.Console().ScriptLine("include Scripts\\Approach_2.fs", Behaviour::Answer("tftp-timeout"));
    Connect();
    SProcedureInfo info;
    // Name and number form the file name: "Approach" and 2 become Scripts\Approach_2.fs in the
    // include line. The time-out notice carries the plain name.
    info.m_strName = L"Approach";
    info.m_nProcNumber = 2;
    m_pFacade->SetProcedure(info);
    // Gives the procedure script a command to hold.
    m_pHW->PendingCommands() = {L"1 ."};

    // Called on the test's own thread, after the dialogue has ended, so the single entry recorded
    // comes from this fetch.
    EXPECT_EQ(m_pHW->WriteProcedureScript(), CLumoHWInterface::kScriptTimeout);
    const std::vector<SWaitingPost> posts = WaitingPosts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].nCode, HIX_NOTIFY_TFTP_TIMEOUT);
    EXPECT_TRUE(posts[0].bConfigFree);
    EXPECT_EQ(m_notify->Texts(HIX_NOTIFY_TFTP_TIMEOUT), std::vector<std::wstring>{L"Approach"});
}

// --- "VintorII" kernels

struct SVintorCase {
    const char* version;
    bool bLines;     // the 17 attenuator lines
    bool bMessage;   // the upgrade message
};

// Adds a kernel version with its two expected outcomes to the start-up fixture, so each case runs
// against a fresh simulator and facade.
class VintorKernel : public StartupDialogue, public ::testing::WithParamInterface<SVintorCase> {};

TEST_P(VintorKernel, GetsTheAttenuatorLinesAndTheUpgradeMessageAsItsVersionNeeds)
{
    const SVintorCase& c = GetParam();
    m_sim.SetAnswer("board", "VintorII");
    m_sim.SetAnswer(".version", c.version);
    WriteInitScript("init_VintorII.fs", "\\ vintor\r\n");
    Connect();

    const std::string tftpPort = std::to_string(m_ports.nTFTPServerPort);
    // This kind gets no state query, so the next line after the port setting and the attenuator
    // lines is the [ifdef] of the forgetting. Without attenuator lines the two markers are
    // neighbours and the list is empty.
    EXPECT_EQ(Between(Dialogue(), tftpPort + " to tftpd-port", "[ifdef] forget-stuff"), c.bLines ? kVintorLines : Lines{});
    ASSERT_TRUE(WaitForPayload(HIX_NOTIFY_CONNECTION_STATE, 1));
    EXPECT_EQ(CountText(kVintorMessage), c.bMessage ? 1u : 0u);
    // The data acquisition message is expected for each version here, even 3.5, because it depends
    // on the board being "lmqf" as well.
    EXPECT_EQ(CountText(kDaqMessage), 1u);
    EXPECT_EQ(m_pHW->GetControllerKind(), CLumoHWInterface::kKindVintor);
    EXPECT_EQ(m_pHW->GetSubRevision(), CLumoHWInterface::KernelVersionNumber(c.version));
    EXPECT_EQ(dynamic_cast<CLmqForthCmdGenerator*>(m_pHW->GetGenerator().get()), nullptr);
}

// The versions sit on both sides of two limits. 0.11.99 is 1199 and gets the attenuator lines,
// 0.12 is 1200 and does not; 0.18.99 is 1899 and gets the message, 0.19 is 1900 and does not. 3.5,
// which is 30500, lies far above both.
INSTANTIATE_TEST_SUITE_P(StartupDialogue, VintorKernel,
                         ::testing::Values(SVintorCase{"0.11.99", true, true}, SVintorCase{"0.12", false, true},
                                           SVintorCase{"0.18.99", false, true}, SVintorCase{"0.19", false, false},
                                           SVintorCase{"3.5", false, false}));

// --- Resuming a controller that still runs the experiment

struct SResumeCase {
    // Becomes the last part of the test's name through the generator at the instantiation, so it
    // may hold only letters and digits and must be unique.
    const char* name;
    bool bSink;           // a notifier is registered
    int nAnswer;          // the user's answer to the question
    int nSilentCell;      // the cell read that gets no reply, -1 none
    // The expected outcome: whether the question reaches the user, and whether the dialogue then
    // resumes instead of initialising.
    bool bAsked;
    bool bResumed;
};

class ResumeDecision : public StartupDialogue, public ::testing::WithParamInterface<SResumeCase> {};

TEST_P(ResumeDecision, ResumesOnlyWhenTheControllerKeepsTheExperimentAndTheUserAgrees)
{
    const SResumeCase& c = GetParam();
    // 0 means that the SafeShutdown variable is off, as the PC leaves it while an experiment runs.
    // Together with four matching cells it makes the controller a candidate for a resume.
    m_sim.SetAnswer("SafeShutdown @ .", "0");
    for (int n = 0; n < 4; ++n)
        m_sim.SetAnswer(kCellReads[n], kExperimentCells[n]);
    // Set after the answers, so that silence replaces the reply of this one cell. With a cell
    // missing the stored experiment cannot be matched, and the user is not asked.
    if (c.nSilentCell >= 0)
        m_sim.Console().ScriptLine(kCellReads[c.nSilentCell], Behaviour::Silent());
    WriteInitScript("init_lmqf.fs", "\\ lmqf\r\n");
    GUID experiment = kExperiment;
    m_pFacade->SetIHLGUID(experiment);
    m_notify->SetResult(HIX_NOTIFY_ASK_RESUME, c.nAnswer);
    // Without a notifier nobody can be asked, so the prepared Yes must have no effect and the
    // controller is initialised as usual.
    if (!c.bSink)
        m_pFacade->RegisterNotify(nullptr);
    Connect();

    const Lines lines = Dialogue();
    EXPECT_EQ(m_pHW->GetInitializeHW(), c.bResumed ? 0 : 1);
    EXPECT_EQ(std::ranges::count(lines, "include init_lmqf.fs"), c.bResumed ? 0 : 1);
    EXPECT_EQ(std::ranges::count(lines, "defer Generic_Procedure"), c.bResumed ? 0 : 1);
    // The two outcomes differ in what follows this query: a resumed controller keeps its
    // definitions and only has its procedure state reset, while an initialised one is sent the
    // definitions again.
    const Lines afterStart = Between(lines, "PTGTime f@ fe.", "noop");
    if (c.bResumed) {
        EXPECT_EQ(afterStart, ResetProcedureStateLines());
    } else {
        EXPECT_EQ(afterStart, Ansi(m_pHW->GetGenerator()->GetStartupDefinitions()));
    }
    // No notices are delivered once the notifier is gone, so the list below could not be filled.
    if (!c.bSink)
        return;
    ASSERT_TRUE(WaitForPayload(HIX_NOTIFY_CONNECTION_STATE, 1));
    // The question comes before the ready notice, because its answer decides how the dialogue
    // continues. The resumed notice follows ready and precedes the final connection state.
    std::vector<Notice> expected = {{HIX_NOTIFY_CONNECTION_STATE, 0}};
    if (c.bAsked)
        expected.emplace_back(HIX_NOTIFY_ASK_RESUME, 0);
    expected.emplace_back(HIX_NOTIFY_CONTROLLER_READY, 1);
    if (c.bResumed)
        expected.emplace_back(HIX_NOTIFY_RESUMED, 0);
    expected.emplace_back(HIX_NOTIFY_CONNECTION_STATE, 1);
    EXPECT_EQ(Notices(), expected);
}

TEST_F(StartupDialogue, ClosingOnTheUIThreadWhileTheResumeQuestionIsOpenWithdrawsItAndTakesNo)
{
    m_sim.SetAnswer("SafeShutdown @ .", "0");
    for (int n = 0; n < 4; ++n)
        m_sim.SetAnswer(kCellReads[n], kExperimentCells[n]);
    WriteInitScript("init_lmqf.fs", "\\ lmqf\r\n");
    GUID experiment = kExperiment;
    m_pFacade->SetIHLGUID(experiment);
    // Yes, had anybody been asked.
    m_notify->SetResult(HIX_NOTIFY_ASK_RESUME, 1);
    // The notifier's run-log lines reach the communication layer's run log through the hub.
    KzoInterface::GetInstance()->RegisterHixInterface(m_pFacade);
    {
        // This thread is the user interface's: the bridge shows a question only here.
        CUIThreadBridge bridge(m_notify->Notifier(), *m_notify);
        // Connect() cannot be used here: it waits for the first ping, which does not come while
        // the question is open.
        m_pFacade->SetSharcIP(kLocalAddress, 0);
        ASSERT_EQ(m_pFacade->InitializeController(), 0);
        // From here on the dialogue is waiting for an answer that only this thread could give.
        ASSERT_TRUE(bridge.WaitUntilHolding(HIX_NOTIFY_ASK_RESUME));

        // The close runs on the very thread that would have to show the question. Unless the
        // question is withdrawn, the close and the dialogue would wait for each other until the
        // bridge's backstop fires.
        EXPECT_EQ(m_pFacade->CloseController(), 0);
        EXPECT_FALSE(bridge.BackstopFired()) << "closing waited for a question only this thread could answer";
        EXPECT_TRUE(bridge.Shown().empty());
        EXPECT_EQ(bridge.Withdrawn(), std::vector<unsigned int>{HIX_NOTIFY_ASK_RESUME});
    }
    // The dialogue took No: it re-initialised the controller instead of resuming it.
    EXPECT_EQ(m_pHW->GetInitializeHW(), 1);
    EXPECT_EQ(std::ranges::count(ConsoleLines(), "include init_lmqf.fs"), 1);
    for (const Notice& notice : Notices())
        EXPECT_NE(notice.first, HIX_NOTIFY_RESUMED);
    EXPECT_NE(RunLog().find(L"HIX_NOTIFY_ASK_RESUME withdrawn unanswered, 0 taken as its answer"), std::wstring::npos);
    // The hub is reached through a global instance that outlives this test, so it must not keep
    // pointing to the test's facade.
    KzoInterface::GetInstance()->RegisterHixInterface(nullptr);
}

TEST_F(StartupDialogue, AControllerKeepingTheRecordThePCWroteIsResumedAtTheNextConnection)
{
    WriteInitScript("init_lmqf.fs", "\\ lmqf\r\n");
    Connect();
    ASSERT_TRUE(WaitForPayload(HIX_NOTIFY_CONNECTION_STATE, 1));
    // The user interface records that the controller runs this experiment.
    size_t nMark = ConsoleLines().size();
    GUID experiment = kExperiment;
    m_pFacade->SetIHLGUID(experiment);
    m_pFacade->UpdateShutdownStatetoHW(0);
    m_pFacade->UpdateIHLHGUIDtoHW();
    Settle();
    const Lines all = ConsoleLines();
    const Lines record(all.begin() + static_cast<std::ptrdiff_t>(nMark), all.end());
    ASSERT_EQ(record, (Lines{"SafeShutdown off", "-2147483648 LmqsInitStorage !", "305419896 LmqsInitStorage cell+ !",
                             "16909060 LmqsInitStorage 2 cells + !", "84281096 LmqsInitStorage 3 cells + !"}));

    // The controller keeps what it was told; the PC connects anew and the user agrees.
    m_sim.SetAnswer("SafeShutdown @ .", "0");
    // record[0] is "SafeShutdown off", so cell n stands in record[n + 1]. The text before its
    // first blank is the value: "305419896 LmqsInitStorage cell+ !" yields "305419896", which the
    // simulator now returns for the matching read.
    for (size_t n = 0; n < 4; ++n)
        m_sim.SetAnswer(kCellReads[n], record[n + 1].substr(0, record[n + 1].find(' ')));
    m_notify->SetResult(HIX_NOTIFY_ASK_RESUME, 1);
    // The notifier keeps the first connection's notices, so their number is remembered and the
    // final comparison starts behind them.
    const size_t nNotices = Notices().size();
    nMark = ConsoleLines().size();
    ASSERT_EQ(m_pFacade->InitializeController(), 0);
    // The first connection already delivered this payload once; the second delivery belongs to the
    // new one.
    ASSERT_TRUE(WaitForPayload(HIX_NOTIFY_CONNECTION_STATE, 1, 2));
    Settle();

    // The second dialogue, from its first line on (the old watchdog may ping once as it ends).
    const Lines after = ConsoleLines();
    // Starting Dialogue() at the mark could end it at once, because a late ping of the old
    // watchdog is also a "noop". The search for the opening line skips it.
    const auto start = std::find(after.begin() + static_cast<std::ptrdiff_t>(nMark), after.end(), "1024 5000 daq-activate");
    ASSERT_NE(start, after.end());
    const Lines lines = Dialogue(static_cast<size_t>(start - after.begin()));
    EXPECT_EQ(std::ranges::count(lines, "include init_lmqf.fs"), 0);
    EXPECT_EQ(Between(lines, "PTGTime f@ fe.", "noop"), ResetProcedureStateLines());
    EXPECT_EQ(m_pHW->GetInitializeHW(), 0);
    const std::vector<Notice> notices = Notices();
    EXPECT_EQ(std::vector<Notice>(notices.begin() + static_cast<std::ptrdiff_t>(nNotices), notices.end()),
              (std::vector<Notice>{{HIX_NOTIFY_CONNECTION_STATE, 0},
                                   {HIX_NOTIFY_ASK_RESUME, 0},
                                   {HIX_NOTIFY_CONTROLLER_READY, 1},
                                   {HIX_NOTIFY_RESUMED, 0},
                                   {HIX_NOTIFY_CONNECTION_STATE, 1}}));
}

// "No" differs from "Yes" in the answer alone. In the other two cases the answer would be Yes, so
// only the missing notifier or the silent cell can prevent the resume.
INSTANTIATE_TEST_SUITE_P(StartupDialogue, ResumeDecision,
                         ::testing::Values(SResumeCase{"Yes", true, 1, -1, true, true},
                                           SResumeCase{"No", true, 0, -1, true, false},
                                           SResumeCase{"NoSink", false, 1, -1, false, false},
                                           SResumeCase{"UnansweredCell", true, 1, 1, false, false}),
                         [](const ::testing::TestParamInfo<SResumeCase>& info) { return std::string(info.param.name); });

}  // namespace startup_test
