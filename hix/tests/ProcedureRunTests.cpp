#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hix/tests/ForthTestModel.h"
#include "hix/tests/LinkTestSupport.h"
#include "hix/tests/support/FakeAcqControl.h"
#include "kzo/model/ItemKinds.h"
#include "platform/Text.h"

namespace hix_procedure_run_test {
namespace {

using namespace link_test;
using forth_test::CModelItem;

constexpr uint32_t kStartNotify = 11;
constexpr uint32_t kStateNotify = 21;
constexpr uint32_t kStopNotify = 31;
constexpr uint32_t kStarted = 1;
constexpr uint32_t kCompleted = 0;

// A scan procedure as the compile writes it: the stop's and the state's words before the
// start's, whose action runs the initialise word and the chain of states; the state runs the
// scan processor's sweep.
const wchar_t* const kScanProcedure[] = {
    L":noname ( -- )", L"0 1 31  send-notification", L"#statelevels @ 2 - throw", L";",
    L":noname ( -- )", L"0 0 31  send-notification", L";", L"st: Stop_3_1",
    L":noname ( -- )", L"0 1 21  send-notification", L"swp-run", L";",
    L":noname ( -- )", L"0 0 21  send-notification", L";", L"st: State_2_1",
    L": Scan_1_1_Initialize", L"0 stopproc !", L";",
    L":noname ( -- )", L"0 1 11  send-notification", L"Scan_1_1_Initialize", L"State_2_1", L"Stop_3_1", L";",
    L":noname ( -- )", L"-1 LmqStartProc !", L"0 0 11  send-notification", L";", L"st: Scan_1_1",
};

class ProcedureRun : public LinkFixture {
protected:
    void SetUp() override
    {
        LinkFixture::SetUp();
        m_ports.nDataPort = sim::PickFreeUdpPort(platform::kIpv4Any);
        m_ports.nNotificationPort = sim::PickFreeUdpPort(platform::kIpv4Any);
        ASSERT_NE(m_ports.nDataPort, 0);
        ASSERT_NE(m_ports.nNotificationPort, 0);
        m_pFacade->SetHWPortSettings(m_ports);
        m_pFacade->SetILControl(&m_control);
        m_sim.CheckWords(true);
    }
    void TearDown() override
    {
        if (m_pHW != nullptr)
            m_pHW->CloseController();
        m_pFacade->SetILControl(nullptr);
        LinkFixture::TearDown();
    }
    // Every line answered without a refusal.
    void Send(const std::wstring& strLine)
    {
        const std::optional<std::string> reply = m_pHW->ExecuteCommand(strLine, true, true);
        ASSERT_TRUE(reply.has_value()) << platform::ToWindows1252(strLine);
        EXPECT_EQ(reply->find(":1"), std::string::npos) << *reply;
    }
    std::vector<std::pair<uint32_t, uint32_t>> Notices() const
    {
        std::vector<std::pair<uint32_t, uint32_t>> notices;
        for (const tagSLumoAcqDataEx* pNotice : m_control.Notifications())
            notices.emplace_back(pNotice->m_sMarker.m_nKind, pNotice->m_sMarker.m_nWord1);
        return notices;
    }

    FakeAcqControl m_control;
};

TEST_F(ProcedureRun, AStartedProcedureReportsItsItemsInOrderAndItsSweepDeliversTheChannelsData)
{
    Connect();
    ASSERT_EQ(m_pFacade->InitDataAcquisition(), 0);
    CModelItem<> lockin{DescriptorBuilder(kItemLockin8101).OutPin(kPinLockin8101PhaseOut)};
    CKzoConnectionPoint output = lockin.Point(kPinLockin8101PhaseOut);
    EXPECT_EQ(m_pFacade->ActivateChannel(&output), 0);
    ASSERT_EQ(m_sim.ActiveChannels().size(), 1u);
    for (const wchar_t* pszLine : kScanProcedure)
        Send(pszLine);
    Send(L"start-global-state");
    Send(L"' Scan_1_1 is Generic_Procedure");
    Send(L"1 LmqStartProc !");
    ASSERT_TRUE(m_sim.WaitForRunEnd(kGenerous));
    const size_t nPackets = sim::ControllerSim::kPacketsPerSweep;
    ASSERT_TRUE(m_control.WaitForCount(6 + nPackets, kGenerous));

    EXPECT_EQ(Notices(), (std::vector<std::pair<uint32_t, uint32_t>>{{kStartNotify, kStarted},
                                                                      {kStateNotify, kStarted},
                                                                      {kStateNotify, kCompleted},
                                                                      {kStopNotify, kStarted},
                                                                      {kStopNotify, kCompleted},
                                                                      {kStartNotify, kCompleted}}));
    const auto data = m_control.AcqData();
    ASSERT_EQ(data.size(), nPackets);
    for (const tagSLumoAcqDataEx* pPacket : data) {
        EXPECT_EQ(pPacket->m_sMarker.m_nKind, 0u);
        EXPECT_EQ(pPacket->m_nDataSize, static_cast<int32_t>(sim::ControllerSim::kSamplesPerPacket * 4));
    }
    EXPECT_TRUE(m_sim.RunTranscript().empty());
}

TEST_F(ProcedureRun, WithoutTheWordCheckNothingRuns)
{
    m_sim.CheckWords(false);
    Connect();
    for (const wchar_t* pszLine : kScanProcedure)
        Send(pszLine);
    Send(L"start-global-state");
    Send(L"' Scan_1_1 is Generic_Procedure");
    Send(L"1 LmqStartProc !");
    EXPECT_FALSE(m_sim.WaitForRunEnd(std::chrono::milliseconds(0)));
}

}  // namespace
}  // namespace hix_procedure_run_test
