// The PC's TFTP server as the start-up dialogue arms it, with the controller on a loopback address
// of its own: the controller fetches from where the PC's lines come from.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "hix/tests/LinkTestSupport.h"
#include "platform/Net.h"

namespace hix_tftp_arming_test {
namespace {

using namespace link_test;

constexpr uint32_t kOwnAddress = 0x7F00004B;   // 127.0.0.75
constexpr const char* kOwnAddressText = "127.0.0.75";

// Joins the facade's hardware interface to a simulated controller over loopback, with the ports
// chosen afresh for each test.
class TftpArming : public socket_test::SocketFixture {
protected:
    void SetUp() override
    {
        SocketFixture::SetUp();
        // The simulator starts first, because its console port is chosen by the system and is
        // needed for the settings below.
        ASSERT_EQ(m_sim.Start({kOwnAddress, 0}), 0);
        SLumoHardwarePortSettings ports;
        ports.nConsolePort = m_sim.Console().GetPort();
        ports.nBootpPort = sim::PickFreeUdpPort(platform::kIpv4Any);
        ports.nTFTPServerPort = sim::PickFreeUdpPort(platform::kIpv4Loopback);
        ports.nDataPort = sim::PickFreeUdpPort(platform::kIpv4Any);
        ports.nNotificationPort = sim::PickFreeUdpPort(platform::kIpv4Any);
        ASSERT_NE(ports.nTFTPServerPort, 0);
        m_pFacade->SetHWPortSettings(ports);
        m_pHW = m_pFacade->GetLumoHWInterface();
        CLumoHWInterface::STiming timing = FastTiming();
        timing.readTimeout = std::chrono::seconds(2);   // the fetch is answered within it
        m_pHW->SetTimingForTesting(timing);
    }
    void TearDown() override
    {
        // TearDown also runs when an assertion in SetUp failed, and then the pointer may still be
        // null. The simulator is stopped last, so it is there as long as the interface may talk to
        // it.
        if (m_pHW != nullptr)
            m_pHW->CloseController();
        SocketFixture::TearDown();
        m_sim.Stop();
    }

    sim::ControllerSim m_sim;
    CLumoHWInterface* m_pHW = nullptr;
};

TEST_F(TftpArming, AControllerOnItsOwnLoopbackAddressFetchesTheInitialisationScript)
{
    // The line ends in CR LF, so the comparison below also shows that the transfer leaves line
    // ends alone.
    const std::string script = ": ready ( -- ) ;\r\n";
    kzo_test::WriteBytes(Program() / "init_lmqf.fs", script);
    m_pFacade->SetSharcIP(kOwnAddressText, 0);
    ASSERT_EQ(m_pFacade->InitializeController(), 0);
    ASSERT_TRUE(m_sim.Console().WaitForLine("defer Generic_Procedure", kGenerous));
    // An empty optional differs from the script, so a file that was not fetched fails here as well
    // as a changed one.
    EXPECT_EQ(m_sim.FetchedFile("init_lmqf.fs"), std::optional<std::string>(script));
    // With a wait of zero this looks only at the lines that have come already.
    EXPECT_FALSE(m_sim.Console().WaitForLine("2000 ms 1 0 out", std::chrono::milliseconds(0)))
        << "the fetch timed out and the controller was restarted";
}

}  // namespace
}  // namespace hix_tftp_arming_test
