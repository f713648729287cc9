/*
 * Runs scan procedures on a simulated controller and checks the notifications and data packets
 * that come back. Lines go out through the fixture's Send, the results reach a fake control
 * attached to the facade, and Notices reduces them to pairs that can be compared in order. One
 * test sends ready-made lines, one compiles wired items and starts them through their start item,
 * and one shows that no run ends while the simulator's word check is off. A run needs the
 * connection first, then the running global state, then the word to run, and last the procedure
 * number that sets it off.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hix/forth/LmqForthCmdGenerator.h"
#include "hix/link/ProgramFolder.h"
#include "hix/tests/ForthTestModel.h"
#include "hix/tests/LinkTestSupport.h"
#include "hix/tests/support/FakeAcqControl.h"
#include "kzo/items/ActionPrimitive.h"
#include "kzo/items/StateItem.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ModelRecords.h"
#include "kzo/tests/support/PaletteBlockModel.h"
#include "nubo/Nubo.h"
#include "platform/Format.h"
#include "platform/Text.h"

namespace hix_procedure_run_test {
namespace {

using namespace link_test;
using forth_test::CModelItem;

// The last number of a send-notification line is the item's notify ID and comes back as the
// marker's kind; the number before it comes back as the first word. "0 1 11  send-notification" in
// the procedure below is therefore expected as {11, 1}, the start item reporting that it has
// started, and "0 0 11" as {11, 0}, its completion.
constexpr uint32_t kStartNotify = 11;
constexpr uint32_t kStateNotify = 21;
constexpr uint32_t kStopNotify = 31;
constexpr uint32_t kStarted = 1;
constexpr uint32_t kCompleted = 0;

// A scan procedure as the compile writes it: the stop's and the state's words before the
// start's, whose action runs the initialise and context words and the chain of states; the state
// sweeps a DAC's offset for 5 ms, 100 rows at the sample clock.
const wchar_t* const kScanProcedure[] = {
    L":noname ( -- )", L"0 1 31  send-notification", L"#statelevels @ 2 - throw", L";",
    L":noname ( -- )", L"0 0 31  send-notification", L";", L"st: Stop_3_1",
    L"CTXT: ctxt_2_1_1",
    L": Scan_1_1_SetupCtxt", L"idtptgs getPTG dup fginptg ! ptghook ctxt-push", L"ptghook ['] ctxt_2_1_1 TopCTXT->Name",
    L"0 abs-swp lmq_fdac2_of_0 ptghook sc-add-ctrl", L"ptghook PTGTime f@ swp-linmode", L";",
    L":noname ( -- )", L"0 1 21  send-notification", L"ctxt_2_1_1", L"['] LmqWatch ptghook", L"5.e-001", L"5.e-003",
    L"swp-run", L"ptghook ctxt-bury", L";",
    L":noname ( -- )", L"0 0 21  send-notification", L";", L"st: State_2_1",
    L": Scan_1_1_Initialize", L"0 stopproc !", L";",
    L":noname ( -- )", L"0 1 11  send-notification", L"Scan_1_1_Initialize", L"Scan_1_1_SetupCtxt", L"State_2_1",
    L"Stop_3_1", L";",
    L":noname ( -- )", L"fginptg @ ReleasePTG", L"ctxt_2_1_1", L"ptghook ctxt-drop", L"-1 LmqStartProc !",
    L"0 0 11  send-notification", L";", L"st: Scan_1_1",
};
// Goes with the sweep's 5 ms and with a single active channel; a change to either one in the scan
// test calls for a new count here.
constexpr size_t kPacketsOfTheSweep = 10;

class ProcedureRun : public LinkFixture {
protected:
    void SetUp() override
    {
        LinkFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(UseFreeStreamPorts());
        // The control is attached before any test connects, so a notice from the very start of a
        // run is already recorded.
        m_pFacade->SetILControl(&m_control);
        m_sim.CheckWords(true);
    }
    void TearDown() override
    {
        // TearDown also runs after a SetUp that stopped at a failed assertion, so the interface
        // may still be null. The link is closed while the TFTP server and the control are still in
        // place.
        if (m_pHW != nullptr)
            m_pHW->CloseController();
        if (m_bTftpArmed)
            disarm_tftp();
        // The control is a member of this fixture and is destroyed with it, so the facade has to
        // give up its pointer first.
        m_pFacade->SetILControl(nullptr);
        LinkFixture::TearDown();
    }
    // The controller fetches compiled procedures from the PC's TFTP server, which listens where
    // the PC's lines come from (127.0.0.1 on loopback).
    void ServeScripts()
    {
        const std::string root = platform::ToWindows1252(hix::GetProgramFolder());
        // A free port is picked for each run instead of a fixed one, which might be taken; zero
        // means that none was found. The controller can't know the choice, so it is told the
        // number at the end of this method.
        const uint16_t nTftpPort = sim::PickFreeUdpPort(platform::kIpv4Loopback);
        ASSERT_NE(nTftpPort, 0);
        ASSERT_EQ(arm_tftp("KyvTechnology", root.c_str(), "127.0.0.1", nTftpPort, "tftpserver.log"), 0);
        // Set only once arming has returned 0, because the assertion above leaves the method
        // otherwise. TearDown therefore disarms just what was armed.
        m_bTftpArmed = true;
        // The name has to match the one given to arm_tftp above, since the controller looks for
        // its files under this path. Both lines go through Send, so the connection must be open
        // before ServeScripts is called.
        Send(L"s\" KyvTechnology\" fpath only-path");
        Send(std::to_wstring(nTftpPort) + L" to tftpd-port");
    }
    template <class T = CActionPrimitive>
    T* Make(EKzoItemType eType, const wchar_t* pszName, int32_t nNotifyID)
    {
        // An unknown kind gives null, which is recorded as a failure and returned; Wire then stops
        // on it before it touches a pin.
        T* pItem = m_model.Block<T>(eType);
        EXPECT_NE(pItem, nullptr) << "no delivered kind " << eType;
        if (pItem != nullptr) {
            pItem->SetName(pszName);
            pItem->SetNotifyID(nNotifyID);
        }
        return pItem;
    }
    static void Wire(CKzoItem* pFrom, EKzoPinType eOut, CKzoItem* pTo, EKzoPinType eIn)
    {
        ASSERT_NE(pFrom, nullptr);
        ASSERT_NE(pTo, nullptr);
        ASSERT_EQ(CKzoItem::ConnectItem(pFrom, pFrom->GetOutputPinFromType(eOut), pTo, pTo->GetInputPinFromType(eIn)), 0);
    }
    // Every line answered without a refusal.
    void Send(const std::wstring& strLine)
    {
        // The assertion on a lost reply leaves only Send, not the test that called it, so later
        // lines are still sent after a failure. A reply that contains ":1" counts as a refusal.
        const std::optional<std::string> reply = m_pHW->ExecuteCommand(strLine, true, true);
        ASSERT_TRUE(reply.has_value()) << platform::ToWindows1252(strLine);
        EXPECT_EQ(reply->find(":1"), std::string::npos) << *reply;
    }
    std::vector<std::pair<uint32_t, uint32_t>> Notices() const
    {
        // Keeps the order in which the control holds the notices, so one comparison checks both
        // the values and their sequence.
        std::vector<std::pair<uint32_t, uint32_t>> notices;
        for (const tagSLumoAcqDataEx* pNotice : m_control.Notifications())
            notices.emplace_back(pNotice->m_sMarker.m_nKind, pNotice->m_sMarker.m_nWord1);
        return notices;
    }

    CPaletteBlockModel m_model;   // loaded before the fixture moves the program folder
    FakeAcqControl m_control;
    bool m_bTftpArmed = false;
};

// The procedure generator with the base's item lines, as the checked compile tests use it.
class CBaseItemLinesGenerator : public CLmqForthCmdGenerator {
public:
    // The qualified call goes straight to CForthCommandGenerator and passes over whatever
    // CLmqForthCmdGenerator would do for these lines.
    CommandList GetSetPropertyCommands(CKzoItem* pItem, int bProcedure, int32_t nStateID, ParamCommandList* pRecords,
                                       int32_t nNotifyID, CActionPrimitive* pActionItem, bool bSilent) override
    {
        return CForthCommandGenerator::GetSetPropertyCommands(pItem, bProcedure, nStateID, pRecords, nNotifyID,
                                                              pActionItem, bSilent);
    }
};

TEST_F(ProcedureRun, AStartedProcedureReportsItsItemsInOrderAndItsSweepDeliversTheChannelsData)
{
    Connect();
    ASSERT_EQ(m_pFacade->InitDataAcquisition(), 0);
    // The lock-in's phase output is activated before the run, so the sweep has one channel to
    // deliver; the packet count relies on there being exactly one.
    CModelItem<> lockin{DescriptorBuilder(kItemLockin8101).OutPin(kPinLockin8101PhaseOut)};
    CKzoConnectionPoint output = lockin.Point(kPinLockin8101PhaseOut);
    EXPECT_EQ(m_pFacade->ActivateChannel(&output), 0);
    ASSERT_EQ(m_sim.ActiveChannels().size(), 1u);
    for (const wchar_t* pszLine : kScanProcedure)
        Send(pszLine);
    m_pFacade->StartGlobalState(true);
    ASSERT_TRUE(m_pFacade->IsGlobalStateRunning());
    // Generic_Procedure has to name the scan before the number is stored. The waiting global state
    // runs Generic_Procedure as soon as it finds a number above -1, and the scan's completion
    // stores -1 again.
    Send(L"' Scan_1_1 is Generic_Procedure");
    Send(L"1 LmqStartProc !");
    ASSERT_TRUE(m_sim.WaitForRunEnd(kGenerous));
    const size_t nPackets = kPacketsOfTheSweep;
    // Six notices, a start and a completion for each of three items, and ten packets make 16
    // entries to wait for.
    ASSERT_TRUE(m_control.WaitForCount(6 + nPackets, kGenerous));

    // The pairs nest: the start item runs the state and the stop inside its own action, so its
    // completion comes last.
    EXPECT_EQ(Notices(), (std::vector<std::pair<uint32_t, uint32_t>>{{kStartNotify, kStarted},
                                                                      {kStateNotify, kStarted},
                                                                      {kStateNotify, kCompleted},
                                                                      {kStopNotify, kStarted},
                                                                      {kStopNotify, kCompleted},
                                                                      {kStartNotify, kCompleted}}));
    const auto data = m_control.AcqData();
    ASSERT_EQ(data.size(), nPackets);
    for (const tagSLumoAcqDataEx* pPacket : data) {
        // A data packet has kind 0, where a notice carries the notify ID of its item.
        EXPECT_EQ(pPacket->m_sMarker.m_nKind, 0u);
        EXPECT_EQ(pPacket->m_nDataSize, static_cast<int32_t>(sim::ControllerSim::kSamplesPerPacket * 4));
    }
    EXPECT_TRUE(m_sim.RunTranscript().empty());
}

TEST_F(ProcedureRun, ACompiledProcedureStartedByItsStartItemRunsOnTheGlobalState)
{
    Connect();
    ASSERT_EQ(m_pFacade->InitDataAcquisition(), 0);
    // The generator is exchanged before CompileProcedure, which is to write its lines with this
    // one.
    m_pHW->SetGenerator(std::make_shared<CBaseItemLinesGenerator>());
    ServeScripts();
    m_pFacade->StartGlobalState(true);
    ASSERT_TRUE(m_pFacade->IsGlobalStateRunning());

    CActionPrimitive* pStart = Make(kItemStart, L"Start", kStartNotify);
    auto* pState = Make<CStateItem>(kItemState, L"Sweep", kStateNotify);
    CActionPrimitive* pStop = Make(kItemStop, L"Stop", kStopNotify);
    Wire(pStart, kPinStartOutput, pState, kPinStateInitializeIn);
    Wire(pState, kPinStateOutput, pStop, kPinStopInput);
    SProcedureInfo info;
    info.m_strName = L"Scan";
    info.m_strProcType = L"Scan";
    // The number turns up twice when the procedure is started: at the end of the word's name,
    // "Scan_<start ID>_4", and as the value stored by "4 LmqStartProc !".
    info.m_nProcNumber = 4;
    info.m_lstItems = {pStart, pState, pStop};
    m_pFacade->SetProcedure(info);
    ASSERT_EQ(m_pFacade->CompileProcedure(pStart), 0);

    // Marked after the compile, so the lines looked at below are those sent by the activation. The
    // size is asserted before the last two are indexed.
    Mark();
    EXPECT_EQ(m_pFacade->ActivateItem(pStart), 0);
    const std::vector<std::string> sent = SentSinceMark();
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[sent.size() - 2], platform::Format("' Scan_%d_4 is Generic_Procedure", pStart->GetId()));
    EXPECT_EQ(sent.back(), "4 LmqStartProc !");
    ASSERT_TRUE(m_sim.WaitForRunEnd(kGenerous));
    // Nothing sweeps in this procedure, so the six notices are all there is to wait for.
    ASSERT_TRUE(m_control.WaitForCount(6, kGenerous));
    EXPECT_EQ(Notices(), (std::vector<std::pair<uint32_t, uint32_t>>{{kStartNotify, kStarted},
                                                                      {kStateNotify, kStarted},
                                                                      {kStateNotify, kCompleted},
                                                                      {kStopNotify, kStarted},
                                                                      {kStopNotify, kCompleted},
                                                                      {kStartNotify, kCompleted}}));
    EXPECT_TRUE(m_sim.RunTranscript().empty());
}

TEST_F(ProcedureRun, WithoutTheWordCheckNothingRuns)
{
    // Undoes the setting made in SetUp, and does so before the link opens. The lines are still
    // answered without a refusal; they just start nothing.
    m_sim.CheckWords(false);
    Connect();
    for (const wchar_t* pszLine : kScanProcedure)
        Send(pszLine);
    Send(L"start-global-state");
    Send(L"' Scan_1_1 is Generic_Procedure");
    Send(L"1 LmqStartProc !");
    // A timeout of zero asks for the present state without waiting, so the expected false costs no
    // time.
    EXPECT_FALSE(m_sim.WaitForRunEnd(std::chrono::milliseconds(0)));
}

}  // namespace
}  // namespace hix_procedure_run_test
