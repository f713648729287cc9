// The whole road of the data: lumo-controller-sim started as the run script starts it, claimed by
// the hardware interface, streaming an activated channel to the execution manager's callback.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "hix/link/LumoHWInterface.h"
#include "hix/tests/ForthTestModel.h"
#include "hix/tests/LinkTestSupport.h"
#include "hix/tests/support/FakeAcqControl.h"
#include "kzo/model/ItemKinds.h"
#include "platform/Format.h"
#include "simulator/ControllerSim.h"

extern char** environ;

namespace hix_simulator_stream_test {
namespace {

using forth_test::CModelItem;
using socket_test::kGenerous;

constexpr uint32_t kSimAddress = 0x7F00004D;   // 127.0.0.77
constexpr int64_t kProgramWaitUs = 10'000'000;

// The program with its output on a pipe; killed when the test ends.
class Child {
public:
    explicit Child(std::vector<std::string> args)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        m_out = fds[0];
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        args.insert(args.begin(), LUMO_CONTROLLER_SIM_PROGRAM);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
    }
    ~Child()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0)
            close(m_out);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // The program's first line, once it listens; "<timeout>" otherwise.
    std::string FirstLine()
    {
        std::string line;
        while (line.find('\n') == std::string::npos) {
            if (platform::Poll::WaitReadable(m_out, kProgramWaitUs) != 1)
                return "<timeout>";
            char chunk[256];
            const ssize_t n = read(m_out, chunk, sizeof chunk);
            if (n <= 0)
                return "<eof>";
            line.append(chunk, static_cast<size_t>(n));
        }
        return line.substr(0, line.find('\n'));
    }
    bool Started() const { return m_pid > 0; }

private:
    pid_t m_pid = -1;
    int m_out = -1;
};

class SimulatorStream : public socket_test::SocketFixture {
protected:
    void TearDown() override
    {
        if (CLumoHWInterface* pHW = m_pFacade->GetLumoHWInterface())
            pHW->CloseController();
        m_pFacade->SetILControl(nullptr);
        SocketFixture::TearDown();
    }
    FakeAcqControl m_control;
};

TEST_F(SimulatorStream, TheProgramStreamsAnActivatedChannelToTheCallbackUntilTheStreamsStop)
{
    const uint16_t nConsole = sim::PickFreeUdpPort(kSimAddress);
    const uint16_t nKernel = sim::PickFreeUdpPort(kSimAddress);
    const uint16_t nReply = sim::PickFreeUdpPort(kSimAddress);
    ASSERT_TRUE(nConsole != 0 && nKernel != 0 && nReply != 0);
    const std::string address = platform::FormatIpv4(kSimAddress);
    Child child({"--address", address, "--port", std::to_string(nConsole), "--kernel-port", std::to_string(nKernel),
                 "--reply-port", std::to_string(nReply)});
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(child.FirstLine().starts_with("controller simulator listening on "));

    SLumoHardwarePortSettings ports;
    ports.nConsolePort = nConsole;
    ports.nBootpPort = sim::PickFreeUdpPort(platform::kIpv4Any);
    ports.nDataPort = sim::PickFreeUdpPort(platform::kIpv4Any);
    ports.nNotificationPort = sim::PickFreeUdpPort(platform::kIpv4Any);
    m_pFacade->SetHWPortSettings(ports);
    CLumoHWInterface* pHW = m_pFacade->GetLumoHWInterface();
    pHW->SetTimingForTesting(link_test::FastTiming());
    m_pFacade->SetILControl(&m_control);
    m_pFacade->SetSharcIP(address.c_str(), 0);
    ASSERT_EQ(m_pFacade->InitializeController(), 0);
    ASSERT_TRUE(m_notify->WaitForCount(1, kGenerous));
    // Claimed once the first ping came back.
    const auto deadline = std::chrono::steady_clock::now() + kGenerous;
    while (!pHW->GetControllerConnectionStatus() && std::chrono::steady_clock::now() < deadline)
        m_notify->WaitForCount(m_notify->Count() + 1, std::chrono::milliseconds(500));
    ASSERT_TRUE(pHW->GetControllerConnectionStatus());
    ASSERT_EQ(m_pFacade->InitDataAcquisition(), 0);

    CModelItem<> pll{DescriptorBuilder(kItemPllLockinMode).OutPin(kPinPllLockinModePhaseOut)};
    CKzoConnectionPoint phase = pll.Point(kPinPllLockinModePhaseOut);   // "p-src": channel 5
    ASSERT_EQ(m_pFacade->ActivateChannel(&phase), 0);
    ASSERT_TRUE(m_control.WaitForCount(10, kGenerous));
    const auto records = m_control.AcqData();
    uint64_t nLast = 0;
    for (const tagSLumoAcqDataEx* pRecord : records) {
        EXPECT_EQ(pRecord->m_sMarker.m_nWord1, 1u << 4);
        EXPECT_EQ(pRecord->m_sMarker.m_nWord2, 0u);
        EXPECT_EQ(pRecord->GetStructDataSize(), 10 * 4);
        EXPECT_GE(pRecord->m_ullTimeStamp, nLast);
        nLast = pRecord->m_ullTimeStamp;
    }
    // Closing while the data flow: "daq-deactivate" goes out and the streams end cleanly.
    EXPECT_EQ(m_pFacade->CloseDataAcquisition(), 0);
    EXPECT_EQ(m_pFacade->CloseController(), 0);
}

}  // namespace
}  // namespace hix_simulator_stream_test
