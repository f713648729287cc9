// Procedures that sweep, run against lumo-controller-sim with its word check on: every sweep
// context, the 2-D sweep, the spectroscopy settings kinds and a spectroscopy grid, the drift and
// background sweeps and the Z controller's tip control; each checked on both sides.

#include "yod/tests/ProcedureFixture.h"

namespace yod_end_to_end_test {

// A spectroscopy grid of points the user placed: a window of 100 x 100 pixels with twelve of
// them; the hardware's start hands the controller the point array, pixel by pixel, and the
// procedure runs on it.
TEST_F(ProcedureEndToEnd, ASpectroscopyGridOfUserPointsReachesTheControllerAsItsPointArray)
{
    std::vector<std::string> expected;
    ASSERT_NO_FATAL_FAILURE(UserPointWindow(expected));
    ASSERT_NO_FATAL_FAILURE(BuildStates());
    ASSERT_NO_FATAL_FAILURE(Run({}));
    CheckCleanRun();
    CheckHistoryHolds({L"Approach Started", L"Retract Complete", L"Stop Complete"});
    EXPECT_EQ(Events("point "), expected);
}

// A spectroscopy grid measured point by point: the controller holds the twelve points, and a loop
// of a pass a point freezes the Z controller, sweeping its bounds to the tip's hold, then ramps
// DAC 1 for the point's spectrum; every pass takes its PTGs and gives them back.
TEST_F(ProcedureEndToEnd, ASpectroscopyGridFreezesTheZControllerAndRampsAtEachPoint)
{
    ASSERT_NO_FATAL_FAILURE(GiveControlWord(kItemZPIController, kParamSetPoint, L"topo-set-point"));
    ASSERT_NO_FATAL_FAILURE(GiveControlWord(kItemZPIController, kParamLowerBound, L"topo-lower-bound"));
    ASSERT_NO_FATAL_FAILURE(GiveControlWord(kItemZPIController, kParamUpperBound, L"topo-upper-bound"));
    ASSERT_NO_FATAL_FAILURE(GiveControlWord(kItemDAC1, kParamDACOutput, L"dac-ch1"));
    std::vector<std::string> points;
    ASSERT_NO_FATAL_FAILURE(UserPointWindow(points));
    ASSERT_NO_FATAL_FAILURE(BuildGridMeasurement());
    CSignalRecorder* pStatus = RecordStatusRows();
    CSignalRecorder* pZ = RecordZRows();
    ASSERT_NO_FATAL_FAILURE(Run({"--control-word", "topo-set-point", "--control-word", "topo-lower-bound",
                                 "--control-word", "topo-upper-bound"}));
    CheckCleanRun();
    CheckHistoryHolds({L"Grid Started", L"Grid Complete", L"Stop Complete"});
    EXPECT_EQ(Events("point "), points);
    // The bounds reach the hold on the first pass (0.1 at 0.5 a second) and stay there; each
    // spectrum is 0.05 s of rows.
    std::vector<std::string> sweeps;
    for (int k = 0; k < kGridPoints; ++k) {
        sweeps.push_back(platform::Format("sweep of topo-lower-bound, topo-upper-bound streams %d rows", k == 0 ? 10000 : 0));
        sweeps.push_back("sweep of dac-ch1 streams 2500 rows");
    }
    EXPECT_EQ(Events("sweep of "), sweeps);
    EXPECT_TRUE(ControllerGot("topoPI pi-freeze"));
    // The PC's part of each pass's Z controller settings, while the controller holds the state.
    EXPECT_EQ(Events("status bit 17 set").size(), static_cast<size_t>(kGridPoints));
    EXPECT_EQ(CountHistory(L"Z Controller->Polarity change completed"), static_cast<size_t>(kGridPoints));
    EXPECT_EQ(Events("ptg "), (std::vector<std::string>{"ptg 1 taken", "ptg 1 released"}));
    // The display got every swept row, beside the slow stream of an idle controller, in whole
    // datagrams.
    const size_t nRows = pStatus->Values().size();
    EXPECT_GE(nRows, 10000u + kGridPoints * 2500u);
    EXPECT_EQ(nRows % 10, 0u);
    // Every swept row of the Z channel reached its display with the value it was streamed with,
    // each sweep whole and in turn: the bounds' 10,000, then a spectrum of 2,500 a point.
    std::set<int32_t> starts;
    std::vector<size_t> expected = {10000};
    expected.insert(expected.end(), kGridPoints, 2500);
    EXPECT_EQ(SweepRuns(pZ->Values(), &starts), expected);
    EXPECT_EQ(starts.size(), 1u) << "the sweeps came on more than one channel";
}

// A sweep inside a state streams what its control gives: a control of the scan processor the
// scan frame, any other as many rows as the duration gives at the sample clock, in whole
// datagrams; and gives its PTG back. Context 4 runs at a rate: 1 V at 5 V/s is 0.2 s.
struct SSweepRow {
    const char* pszName;
    EKzoItemType eControlled;
    EKzoPinType eInput;
    const char* pszStreams;
    EKzoItemType eContext = kItemSweepContext1;
    double dTime = 0.2;
};

class ProcedureSweep : public ProcedureEndToEnd, public ::testing::WithParamInterface<SSweepRow> {};

const SSweepRow kSweepRows[] = {
    {"ScanProcessor", kItemScanProcessor, kPinScanProcessorInput651, "sweep of ScanProc1 XO9Ctrl streams the scan frame"},
    {"DAC", kItemDAC1, kPinDAC1Input, "sweep of dac-ch1 streams 10000 rows"},
    {"Context2", kItemDAC1, kPinDAC1Input, "sweep of dac-ch1 streams 10000 rows", kItemSweepContext2},
    {"Context3", kItemDAC1, kPinDAC1Input, "sweep of dac-ch1 streams 10000 rows", kItemSweepContext3},
    {"Context4", kItemDAC1, kPinDAC1Input, "sweep of dac-ch1 streams 10000 rows", kItemSweepContext4, 5.0},
};

TEST_P(ProcedureSweep, StreamsWhatItsControlGivesAndGivesItsPTGBack)
{
    const SSweepRow& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(GiveControlWord(kItemDAC1, kParamDACOutput, L"dac-ch1"));
    ASSERT_NO_FATAL_FAILURE(BuildSweep(row.dTime, row.eControlled, row.eInput, row.eContext));
    // The scan processor's sweep streams the scan frame, whose pages the scan rows check.
    const bool bRows = row.eControlled != kItemScanProcessor;
    CSignalRecorder* pZ = bRows ? RecordZRows() : nullptr;
    ASSERT_NO_FATAL_FAILURE(Run({}));
    CheckCleanRun();
    CheckHistoryHolds({L"Drive Started", L"Drive Complete", L"Stop Complete"});
    EXPECT_EQ(Events("sweep of "), std::vector<std::string>{row.pszStreams});
    EXPECT_EQ(Events("ptg ").size(), 2u) << "the sweep took no PTG";
    if (bRows) {
        // The swept rows of the Z channel reached its display whole, with the values streamed.
        EXPECT_EQ(SweepRuns(pZ->Values()), std::vector<size_t>{10000});
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, ProcedureSweep, ::testing::ValuesIn(kSweepRows),
                         [](const ::testing::TestParamInfo<SSweepRow>& info) { return std::string(info.param.pszName); });

// The controller's kernel has no 2-D sweep: activating one tells the user so, sends the
// controller none of its words, and the run goes on to its end.
TEST_F(ProcedureEndToEnd, A2DSweepIsNotSupportedAndTheRunGoesOn)
{
    CExcite* pExcite = BuildActivation(kItem2DSweep);
    ASSERT_NE(pExcite, nullptr);
    pExcite->ActivateHWProperty(101, true);
    pExcite->ActivateHWProperty(102, true);
    ASSERT_NO_FATAL_FAILURE(Run({}));
    CheckCleanRun();
    CheckHistoryHolds({L"Drive Started", L"Drive Complete", L"Stop Complete"});
    EXPECT_TRUE(HasText(HIX_NOTIFY_SHOWLOG, L"2D Sweep item is not supported in this kernel version."));
    EXPECT_FALSE(ControllerGot("sweep2D"));
    EXPECT_TRUE(Events("sweep of ").empty());
}

// Each spectroscopy settings kind activated in a state with its status-bit flag: the PC runs the
// activation while the controller holds the state, the flag's value reaches the procedure's
// variables, the item holds a marker of its own, and the run goes on to its end.
struct SSpecSettingsRow {
    const char* pszName;
    EKzoItemType eType;
};

class ProcedureSpecSettings : public ProcedureEndToEnd, public ::testing::WithParamInterface<SSpecSettingsRow> {};

constexpr int32_t kParamSpecStatusBit = 118;

const SSpecSettingsRow kSpecSettingsRows[] = {
    {"Ramp", kItemRampSpecSettings},
    {"Time", kItemTimeSpecSettings},
    {"FrequencySweep", kItemFrequencySweepSettings},
    {"FiberSweep", kItemFiberSweepSettings},
};

TEST_P(ProcedureSpecSettings, IsRunByThePCAndTheRunGoesOn)
{
    CExcite* pExcite = BuildActivation(GetParam().eType);
    ASSERT_NE(pExcite, nullptr);
    auto* pSettings = dynamic_cast<CVirtualHWItem*>(pExcite->GetHWItem());
    ASSERT_NE(pSettings, nullptr);
    pExcite->ActivateHWProperty(kParamSpecStatusBit, true);
    CKzoParam flag;
    ASSERT_TRUE(pExcite->GetHWProperty(kParamSpecStatusBit, flag, -1));
    flag.m_vtValue = KYVVARIANT(true);
    int user = 0;
    SSenderInfo sender{reinterpret_cast<intptr_t>(&user), -1};
    ASSERT_TRUE(pExcite->SetHWProperty(kParamSpecStatusBit, flag, &sender, -1));
    ASSERT_NO_FATAL_FAILURE(Run({}));
    CheckCleanRun();
    CheckHistoryHolds({L"Drive Started", L"Activate Started", L"Drive Complete", L"Stop Started", L"Stop Complete"});
    EXPECT_EQ(Events("status bit 17 "), (std::vector<std::string>{"status bit 17 set", "status bit 17 cleared"}));
    // The activation holds the value, under its own id.
    const std::string strFlag = platform::Format("Status_Bit_118_%d", pExcite->GetId());
    EXPECT_TRUE(ControllerGot(platform::Format("variable %s 1 %s !", strFlag.c_str(), strFlag.c_str()))) << strFlag;
    // The first of the items the status word can mark.
    EXPECT_EQ(pSettings->GetMarker(), 24);
}

INSTANTIATE_TEST_SUITE_P(Rows, ProcedureSpecSettings, ::testing::ValuesIn(kSpecSettingsRows),
                         [](const ::testing::TestParamInfo<SSpecSettingsRow>& info) { return std::string(info.param.pszName); });

// The drift correction's background sweep, activated in a state: it takes the drift hook and an
// output PTG, sweeps both drift controls, and once the controller tells it is done the PC gives
// the PTG and the context back.
TEST_F(ProcedureEndToEnd, ADriftSweepRunsInTheBackgroundAndGivesItsPTGBackWhenDone)
{
    ASSERT_NO_FATAL_FAILURE(BuildDriftSweep());
    ASSERT_NO_FATAL_FAILURE(Run({}));
    CheckCleanRun();
    CheckHistoryHolds({L"Drive Started", L"Drive Complete", L"Stop Complete"});
    EXPECT_TRUE(ControllerGot("0 abs-swp PiezoCorr1 XD9Ctrl driftbghook sc-add-ctrl"));
    // 0.5 of drift, the larger, at its time of 2 s; and the controller waited in the state while
    // the PC started it.
    EXPECT_EQ(Events("background sweep of 2 controls"), std::vector<std::string>{"background sweep of 2 controls for 0.25 s"});
    EXPECT_EQ(Events("status bit 17 "), (std::vector<std::string>{"status bit 17 set", "status bit 17 cleared"}));
    EXPECT_EQ(Events("background sweep of context ").size(), 1u) << "the drift sweep never ended";
    EXPECT_TRUE(ControllerGot("driftbgptg @ ReleasePTG")) << "the drift sweep's PTG was not given back";
}

// The drift sweep's PTG answered by text that is no number: no PTG is had, the run log names the
// allocation and what came, the sweep is left out and the run goes on to its end.
TEST_F(ProcedureEndToEnd, ADriftSweepWhosePTGIsAnsweredByTextIsLeftOut)
{
    ASSERT_NO_FATAL_FAILURE(BuildDriftSweep());
    m_during = nullptr;
    ASSERT_NO_FATAL_FAILURE(Run({"--bad-input", "ptg-as-text"}));
    CheckCleanRun();
    CheckHistoryHolds({L"Drive Started", L"Drive Complete", L"Stop Complete"});
    EXPECT_TRUE(RunLogHolds(L"PTG allocation \"odtptgs getPTG dup driftbgptg ! .\" answered \"PTG?"))
        << platform::ToUtf8(m_strRunLog);
    EXPECT_TRUE(Events("background sweep of ").empty()) << "a sweep ran on no PTG";
    EXPECT_FALSE(ControllerGot("driftbgptg @ driftbghook ctxt-push"));
}

// A control ramped while a procedure runs: a background sweep of its own that the controller ends,
// after which the PC gives its PTG back; the procedure runs on to its end.
TEST_F(ProcedureEndToEnd, AControlRampedDuringAProcedureSweepsInTheBackgroundAndGivesItsPTGBack)
{
    ASSERT_NO_FATAL_FAILURE(BuildRampDuringAState());
    ASSERT_NO_FATAL_FAILURE(Run({}));
    CheckCleanRun();
    CheckHistoryHolds({L"Wait Started", L"Wait Complete", L"Stop Complete"});
    EXPECT_TRUE(ControllerGot("lmq_fdac1_of_0 bgptghook sc-add-ctrl"));
    // 0.5 V at 2 V/s.
    EXPECT_EQ(Events("background sweep of 1 controls"), std::vector<std::string>{"background sweep of 1 controls for 0.25 s"});
    EXPECT_TRUE(ControllerGot("bgptg @ ReleasePTG")) << "the ramp's PTG was not given back";
}

// The tip control with the bounds' control names the delivered palette gives: they are display
// names, no controller word, so the controller refuses the procedure at the line that carries
// them, and the run log says so.
TEST_F(ProcedureEndToEnd, TheTipControlWithTheDeliveredControlNamesIsRefused)
{
    ASSERT_NO_FATAL_FAILURE(BuildTipControl());
    ASSERT_NO_FATAL_FAILURE(StartSimulator({"--events"}));
    ASSERT_NO_FATAL_FAILURE(Connect());
    m_hardware.push_front(Block(kItemDigitalExcitation));
    m_config.SetHWItemList(m_hardware, false);
    m_config.SetActionItemList({m_actions.begin(), m_actions.end()});
    ASSERT_TRUE(m_pManager->StartHWItems());
    ASSERT_TRUE(WaitForCode(KZO_NOTIFY_HW_STARTED));
    SProcedureInfo info;
    info.m_strName = L"Proc";
    info.m_strProcType = L"Scan";
    info.m_lstItems = m_actions;
    m_pManager->SetProcedureInfo(info);
    EXPECT_NE(m_pManager->CompileProcedure(info), 0) << "a procedure the controller refused was taken";
    EXPECT_TRUE(StopWithin(std::chrono::seconds(10)));
    m_strRunLog = RunLog();
    EXPECT_TRUE(ControllerGot("0 abs-swp Lower Bound ptghook sc-add-ctrl"));
    EXPECT_TRUE(RunLogHolds(L"Command: include Scripts\\Proc_0.fs Returns: \n *the terminal*:1: Scripts\\Proc_0.fs:"))
        << platform::ToUtf8(m_strRunLog);
    EXPECT_TRUE(RunLogHolds(L": undefined word Lower")) << platform::ToUtf8(m_strRunLog);
    // Configured outside a procedure, the set point's line is refused the same way.
    EXPECT_TRUE(RunLogHolds(L"Command: 0.e+000 Set Point ctrl-set Returns: \n *the terminal*:1: undefined word Set"))
        << platform::ToUtf8(m_strRunLog);
    EXPECT_TRUE(Events("sweep of ").empty());
}

// The tip control with controller words for its bounds, given through the item profile and
// declared to the controller: the controller is frozen and both bounds go to the target together.
TEST_F(ProcedureEndToEnd, TheTipControlFreezesTheZControllerAndSweepsBothBounds)
{
    ASSERT_NO_FATAL_FAILURE(GiveControlWord(kItemZPIController, kParamSetPoint, L"topo-set-point"));
    ASSERT_NO_FATAL_FAILURE(GiveControlWord(kItemZPIController, kParamLowerBound, L"topo-lower-bound"));
    ASSERT_NO_FATAL_FAILURE(GiveControlWord(kItemZPIController, kParamUpperBound, L"topo-upper-bound"));
    ASSERT_NO_FATAL_FAILURE(BuildTipControl());
    ASSERT_NO_FATAL_FAILURE(Run({"--control-word", "topo-set-point", "--control-word", "topo-lower-bound",
                                 "--control-word", "topo-upper-bound"}));
    CheckCleanRun();
    CheckHistoryHolds({L"Drive Started", L"Drive Complete", L"Stop Complete"});
    EXPECT_TRUE(ControllerGot("topoPI pi-freeze"));
    EXPECT_EQ(Events("sweep of "), std::vector<std::string>{"sweep of topo-lower-bound, topo-upper-bound streams 10000 rows"});
}

}  // namespace yod_end_to_end_test
