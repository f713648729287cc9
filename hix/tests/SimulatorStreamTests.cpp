// The whole road of the data: lumo-controller-sim started as the run script starts it, claimed by
// the hardware interface, streaming an activated channel to the execution manager's callback.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hix/link/LumoHWInterface.h"
#include "hix/tests/ForthTestModel.h"
#include "hix/tests/LinkTestSupport.h"
#include "hix/tests/support/FakeAcqControl.h"
#include "kzo/model/ItemKinds.h"
#include "platform/Format.h"
#include "simulator/ControllerSim.h"
#include "simulator/testing/ProgramChild.h"

namespace hix_simulator_stream_test {
namespace {

using forth_test::CModelItem;
using socket_test::kGenerous;

constexpr uint32_t kSimAddress = 0x7F00004D;   // 127.0.0.77


// Registers a fake acquisition control with the facade for one test. The facade is given the
// address of m_control, so TearDown() has to clear it before the fixture is destroyed.
class SimulatorStream : public socket_test::SocketFixture {
protected:
    void TearDown() override
    {
        // The controller is closed first, while the control and the notifier still exist for
        // anything delivered during the close. The base TearDown() then destroys the notifier.
        if (CLumoHWInterface* pHW = m_pFacade->GetLumoHWInterface())
            pHW->CloseController();
        m_pFacade->SetILControl(nullptr);
        SocketFixture::TearDown();
    }
    FakeAcqControl m_control;
};

TEST_F(SimulatorStream, TheProgramStreamsAnActivatedChannelToTheCallbackUntilTheStreamsStop)
{
    // The ports are chosen here because the child takes them on its command line and the facade
    // must be told the same console port.
    const uint16_t nConsole = sim::PickFreeUdpPort(kSimAddress);
    const uint16_t nKernel = sim::PickFreeUdpPort(kSimAddress);
    const uint16_t nReply = sim::PickFreeUdpPort(kSimAddress);
    ASSERT_TRUE(nConsole != 0 && nKernel != 0 && nReply != 0);
    const std::string address = platform::FormatIpv4(kSimAddress);
    sim_test::ProgramChild child(LUMO_CONTROLLER_SIM_PROGRAM,
                                 {"--address", address, "--port", std::to_string(nConsole), "--kernel-port",
                                  std::to_string(nKernel), "--reply-port", std::to_string(nReply)});
    ASSERT_TRUE(child.Started());
    // Reading the greeting holds the test back until the program reports that it listens, so the
    // connection below does not start too early.
    ASSERT_TRUE(child.ReadLine().starts_with("controller simulator listening on "));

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
    // Each round waits for one more notification than counted so far, but for 500 ms at most, so
    // the status is read again even when nothing is delivered.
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
        // Channels count from 1 and bits from 0: channel 5 is bit 4 of the first word, value 16.
        // No other channel was activated, so the second word is 0.
        EXPECT_EQ(pRecord->m_sMarker.m_nWord1, 1u << 4);
        EXPECT_EQ(pRecord->m_sMarker.m_nWord2, 0u);
        EXPECT_EQ(pRecord->GetStructDataSize(), 10 * 4);
        // Equal time stamps are accepted, a step back is not. nLast starts at 0, so the first
        // record passes whatever its stamp.
        EXPECT_GE(pRecord->m_ullTimeStamp, nLast);
        nLast = pRecord->m_ullTimeStamp;
    }
    // Closing while the data flow: "daq-deactivate" goes out and the streams end cleanly.
    EXPECT_EQ(m_pFacade->CloseDataAcquisition(), 0);
    // TearDown() closes the controller once more, so a second close has to be harmless.
    EXPECT_EQ(m_pFacade->CloseController(), 0);
}

}  // namespace
}  // namespace hix_simulator_stream_test
