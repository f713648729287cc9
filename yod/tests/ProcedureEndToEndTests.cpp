// Procedures of the delivered palette run through the execution manager against
// lumo-controller-sim as a child with its word check on: one row per kind of procedure, each
// checked on both sides, what the controller saw and what came back; and rows where the
// controller sends bad input at a named point, which the run log names while what was recorded
// before it stays.

#include "hix/link/HWConnectionStatus.h"
#include "yod/tests/ProcedureFixture.h"

namespace yod_end_to_end_test {

TEST_F(ProcedureEndToEnd, StatesRunInTurnFromStartToStop)
{
    ASSERT_NO_FATAL_FAILURE(BuildStates());
    ASSERT_NO_FATAL_FAILURE(Run({}));
    CheckCleanRun();
    CheckHistoryHolds({L"Start Started", L"Approach Started", L"Approach Complete", L"Retract Started",
                       L"Retract Complete", L"Stop Started", L"Stop Complete"});
}

TEST_F(ProcedureEndToEnd, ALoopRunsItsCountAndAConditionOnItsIndexTakesTheFirstPassApart)
{
    ASSERT_NO_FATAL_FAILURE(BuildLoopWithConditionOnItsIndex());
    ASSERT_NO_FATAL_FAILURE(Run({}));
    CheckCleanRun();
    CheckHistoryHolds({L"Passes Started", L"Passes Complete", L"Stop Started", L"Stop Complete"});
}

// A condition on a signal the controller reads takes the branch the value gives, the other not.
void ProcedureEndToEnd::CheckConditionOnASignal(const char* pszSignal, const wchar_t* pszTaken, const wchar_t* pszLeft)
{
    ASSERT_NO_FATAL_FAILURE(BuildConditionOnASignal());
    ASSERT_NO_FATAL_FAILURE(Run({"--signal", std::string("z-src=") + pszSignal}));
    CheckCleanRun();
    EXPECT_EQ(CountHistory(pszTaken), 1u) << Joined(m_spy->Texts());
    EXPECT_EQ(CountHistory(pszLeft), 0u) << Joined(m_spy->Texts());
}

// A loop whose passes each sweep, and whose condition on the running index takes the first pass
// apart: three sweeps of their whole duration, the first pass's message once, the later one twice.
TEST_F(ProcedureEndToEnd, ALoopWithASweepRunsItsCountAndItsIndexTellsThePassesApart)
{
    ASSERT_NO_FATAL_FAILURE(GiveControlWord(kItemDAC1, kParamDACOutput, L"dac-ch1"));
    ASSERT_NO_FATAL_FAILURE(BuildLoopWithASweepAndAConditionOnItsIndex());
    CSignalRecorder* pStatus = RecordStatusRows();
    ASSERT_NO_FATAL_FAILURE(Run({}));

    CheckCleanRun();
    CheckHistoryHolds({L"Passes Started", L"first pass", L"later pass", L"later pass", L"Passes Complete", L"Stop Complete"});
    EXPECT_EQ(CountHistory(L"first pass"), 1u) << Joined(m_spy->Texts());
    EXPECT_EQ(CountHistory(L"later pass"), 2u) << Joined(m_spy->Texts());
    EXPECT_EQ(Events("sweep of "), std::vector<std::string>(3, "sweep of dac-ch1 streams 2500 rows"));
    EXPECT_EQ(Events("ptg "), (std::vector<std::string>{"ptg 1 taken", "ptg 1 released"}));
    // The display got the swept rows, beside the slow stream of an idle controller, in whole
    // datagrams of ten, no status bit set in any.
    const std::vector<int32_t> rows = pStatus->Values();
    EXPECT_GE(rows.size(), 3u * 2500u);
    EXPECT_EQ(rows.size() % 10, 0u);
    EXPECT_EQ(std::ranges::count(rows, 0), static_cast<std::ptrdiff_t>(rows.size()));
}

TEST_F(ProcedureEndToEnd, AConditionOnASignalAboveItsValueTakesItsTrueBranch)
{
    CheckConditionOnASignal("5", L"High Started", L"Low Started");
}

TEST_F(ProcedureEndToEnd, AConditionOnASignalBelowItsValueTakesItsFalseBranch)
{
    CheckConditionOnASignal("0", L"Low Started", L"High Started");
}

// A script condition runs the user's text on the controller and takes the branch its flag gives.
struct SScriptRow {
    const char* pszName;
    const char* pszSignal;
    const wchar_t* pszTaken;
    const wchar_t* pszLeft;
};

class ProcedureScriptCondition : public ProcedureEndToEnd, public ::testing::WithParamInterface<SScriptRow> {};

const SScriptRow kScriptRows[] = {
    {"True", "5", L"High Started", L"Low Started"},
    {"False", "0", L"Low Started", L"High Started"},
};

TEST_P(ProcedureScriptCondition, TakesTheBranchItsTextGives)
{
    const SScriptRow& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(BuildScriptCondition());
    ASSERT_NO_FATAL_FAILURE(Run({"--signal", std::string("z-src=") + row.pszSignal}));
    CheckCleanRun();
    EXPECT_TRUE(ControllerGot("z-src monitor 1.e0 f>"));
    EXPECT_EQ(CountHistory(row.pszTaken), 1u) << Joined(m_spy->Texts());
    EXPECT_EQ(CountHistory(row.pszLeft), 0u) << Joined(m_spy->Texts());
    CheckHistoryHolds({L"Decide Started", row.pszTaken, L"Stop Complete"});
}

INSTANTIATE_TEST_SUITE_P(Rows, ProcedureScriptCondition, ::testing::ValuesIn(kScriptRows),
                         [](const ::testing::TestParamInfo<SScriptRow>& info) { return std::string(info.param.pszName); });

TEST_F(ProcedureEndToEnd, AWatchItemEndsALongDelayWithATransition)
{
    ASSERT_NO_FATAL_FAILURE(BuildWatchEndingADelay());
    ASSERT_NO_FATAL_FAILURE(Run({"--signal", "z-src=0,0,5"}));
    CheckCleanRun();
    // The run can only have ended through the watch's transition: the delay lasts an hour.
    CheckHistoryHolds({L"Wait Started", L"Stop Started", L"Stop Complete"});
}

// Branches that join in a loop compile into one loop, and a watch item's branch delay waits on
// a watcher the controller knows: the watch ends the hour's delay, waits, and passes to the stop.
TEST_F(ProcedureEndToEnd, AWatchBranchWithADelayEndsAStateWhoseBranchesJoinInALoop)
{
    ASSERT_NO_FATAL_FAILURE(BuildJoinAndWatchBranch());
    ASSERT_NO_FATAL_FAILURE(Run({"--signal", "z-src=0,0,5"}));
    CheckCleanRun();
    CheckHistoryHolds({L"Approach Started", L"Stop Started", L"Stop Complete"});
    const std::string script = [this] {
        std::ifstream in(Program() / "Scripts" / "Proc_0.fs", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    size_t nLoops = 0;
    for (size_t at = script.find(" FOR"); at != std::string::npos; at = script.find(" FOR", at + 1))
        ++nLoops;
    EXPECT_EQ(nLoops, 1u) << "the joined branches opened the loop more than once";
}

TEST_F(ProcedureEndToEnd, APauseHoldsTheProcedureUntilTheUserContinuesIt)
{
    ASSERT_NO_FATAL_FAILURE(BuildPauseAndContinue());
    ASSERT_NO_FATAL_FAILURE(Run({}));
    CheckCleanRun();
    CheckHistoryHolds({L"Before Started", L"Before Complete", L"Hold Started", L"After Started", L"After Complete",
                       L"Stop Complete"});
}

// A message with yes and no: the answer the user gives takes its branch, the other not.
struct SAnswerRow {
    const char* pszName;
    int nAnswer;
    const wchar_t* pszTaken;
    const wchar_t* pszLeft;
};

class ProcedureMessageAnswer : public ProcedureEndToEnd, public ::testing::WithParamInterface<SAnswerRow> {};

const SAnswerRow kAnswerRows[] = {
    {"Yes", CMessageItem::ANSWER_YES, L"OnYes Started", L"OnNo Started"},
    {"No", CMessageItem::ANSWER_NO, L"OnNo Started", L"OnYes Started"},
};

TEST_P(ProcedureMessageAnswer, TakesTheBranchOfTheAnswer)
{
    const SAnswerRow& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(BuildMessageWithButtons(row.nAnswer));
    ASSERT_NO_FATAL_FAILURE(Run({}));
    CheckCleanRun();
    CheckHistoryHolds({L"Ask Started", L"Go on?", row.pszTaken, L"Stop Complete"});
    EXPECT_EQ(CountHistory(row.pszTaken), 1u) << Joined(m_spy->Texts());
    EXPECT_EQ(CountHistory(row.pszLeft), 0u) << Joined(m_spy->Texts());
}

INSTANTIATE_TEST_SUITE_P(Rows, ProcedureMessageAnswer, ::testing::ValuesIn(kAnswerRows),
                         [](const ::testing::TestParamInfo<SAnswerRow>& info) { return std::string(info.param.pszName); });

TEST_F(ProcedureEndToEnd, AnExitLoopLeavesItsLoopAfterThePass)
{
    ASSERT_NO_FATAL_FAILURE(BuildExitLoop());
    // A thousand passes of a second would outlast the wait for the end many times.
    ASSERT_NO_FATAL_FAILURE(Run({}));
    CheckCleanRun();
    CheckHistoryHolds({L"Passes Started", L"Passes Complete", L"Stop Complete"});
}

TEST_F(ProcedureEndToEnd, ALabVIEWActionSendsNoLineAndTheRunGoesOn)
{
    ASSERT_NO_FATAL_FAILURE(BuildLabVIEWAction());
    ASSERT_NO_FATAL_FAILURE(Run({}));
    CheckCleanRun();
    CheckHistoryHolds({L"External Started", L"External Complete", L"Stop Complete"});
}

TEST_F(ProcedureEndToEnd, AConditionWithoutAnOperandHolds)
{
    ASSERT_NO_FATAL_FAILURE(BuildDefaultCondition());
    ASSERT_NO_FATAL_FAILURE(Run({}));
    CheckCleanRun();
    CheckHistoryHolds({L"Decide Started", L"Held Started", L"Held Complete", L"Stop Complete"});
    EXPECT_EQ(CountHistory(L"NotHeld Started"), 0u) << Joined(m_spy->Texts());
}

// A hardware item the PC runs, activated inside a state: the controller holds the state while
// the PC runs it, takes every line, and the run goes on past it to its end.
struct SActivationRow {
    const char* pszName;
    EKzoItemType eTarget;
    std::vector<int32_t> activated;   // the target's values the activation sets
    const char* pszSaw;               // a word the controller gets, on a line or in the script
    bool bPCRuns;                     // the PC runs the item while the controller holds the state
};

class ProcedureActivation : public ProcedureEndToEnd, public ::testing::WithParamInterface<SActivationRow> {};

const SActivationRow kActivationRows[] = {
    {"PeakSearch", kItemPLLPeakSearch, {}, "peaksearch", true},
    {"PeakMeasurement", kItemPLLPeakMeasurement, {}, "measpeak", true},
    {"LockGuard", kItemPLLLockGuard, {101, 102}, "unlock-angle!", false},
    // Source, trigger source and edge, two numbers and the buffer's length: the PC arms it.
    {"MemoryScope", kItemPllMemoryScope, {100, 101, 102, 103, 104, 105}, " trec1 scope-arm", true},
};

TEST_P(ProcedureActivation, RunsToItsEnd)
{
    const SActivationRow& row = GetParam();
    CExcite* pExcite = BuildActivation(row.eTarget);
    ASSERT_NE(pExcite, nullptr);
    for (const int32_t nID : row.activated)
        pExcite->ActivateHWProperty(nID, true);
    ASSERT_NO_FATAL_FAILURE(Run({}));
    CheckCleanRun();
    EXPECT_TRUE(ControllerGot(row.pszSaw)) << row.pszSaw;
    if (row.bPCRuns) {
        CheckHistoryHolds({L"Drive Started", L"Activate Started", L"Drive Complete", L"Stop Complete"});
        // The controller waited in the state while the PC ran it.
        EXPECT_EQ(Events("status bit 17 "), (std::vector<std::string>{"status bit 17 set", "status bit 17 cleared"}));
    } else {
        CheckHistoryHolds({L"Drive Started", L"Drive Complete", L"Stop Complete"});
        EXPECT_EQ(Events("status bit 17 "), std::vector<std::string>{});
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, ProcedureActivation, ::testing::ValuesIn(kActivationRows),
                         [](const ::testing::TestParamInfo<SActivationRow>& info) { return std::string(info.param.pszName); });

// A memory scope the procedure triggers itself and waits for: the PC arms it while the state
// waits, the procedure's software trigger fills the buffer, the PC fetches it over the scope's
// port and closes the scope, and that close ends the procedure's wait.
TEST_F(ProcedureEndToEnd, AMemoryScopeTheProcedureTriggersIsFetchedAndEndsItsWait)
{
    CExcite* pExcite = BuildActivation(kItemPllMemoryScope);
    ASSERT_NE(pExcite, nullptr);
    // Source, trigger source and edge, two numbers and the buffer's length; the software trigger
    // and the wait for the data.
    for (const int32_t nID : {100, 101, 102, 103, 104, 105, 106, 107})
        pExcite->ActivateHWProperty(nID, true);
    int user = 0;
    SSenderInfo sender{reinterpret_cast<intptr_t>(&user), -1};
    for (const int32_t nID : {kParamScopeWait, kParamScopeSoftwareTrigger}) {
        CKzoParam flag;
        ASSERT_TRUE(pExcite->GetHWProperty(nID, flag, -1));
        flag.m_vtValue = KYVVARIANT(true);
        ASSERT_TRUE(pExcite->SetHWProperty(nID, flag, &sender, -1));
    }
    // A sample a clock tick: the records' step, without which they have no time axis.
    CKzoParam step;
    ASSERT_TRUE(pExcite->GetHWProperty(kParamScopeStep, step, -1));
    step.m_vtValue = KYVVARIANT(int32_t{1});
    ASSERT_TRUE(pExcite->SetHWProperty(kParamScopeStep, step, &sender, -1));
    auto pRecorder = std::make_unique<CSignalRecorder>(
        kRecorderID, DescriptorBuilder(kItemDisplay3D, L"Channel B").InPin(kPinConvertToOscPageDataIn).Build().get());
    pRecorder->Create(-1, nullptr);
    auto* pChannelB = static_cast<CSignalRecorder*>(m_model->Document().Add(std::move(pRecorder)));
    Wire(pExcite->GetHWItem(), kPinPllMemoryScopeChannelBOut, pChannelB, kPinConvertToOscPageDataIn);
    ASSERT_NO_FATAL_FAILURE(Run({}));
    CheckCleanRun();
    CheckHistoryHolds({L"Drive Started", L"Activate Started", L"Drive Complete", L"Stop Complete"});
    // The simulator's buffer holds its sample numbers; channel B is a word's low half.
    std::vector<int32_t> expected(2048);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(pChannelB->Values(), expected);
    EXPECT_TRUE(ControllerGot("trec1 scope-swtrig"));
    EXPECT_TRUE(ControllerGot("WaitForMemScopeData"));
    EXPECT_EQ(Events("scope "), (std::vector<std::string>{"scope armed for 2048 samples", "scope sent 2048 samples"}));
    EXPECT_TRUE(ControllerGot("1 sw-trgsrc risingedge 0 1 2048 trec1 scope-arm"));
    EXPECT_TRUE(ControllerGot("trec1 scope-close"));
}

// The piezo-motor controller activated in a state: the PC runs it while the state waits, its
// settings and a move go to the motor controller beside the controller, and the run goes on.
TEST_F(ProcedureEndToEnd, AMotorControllerActivatedInAStateGetsItsSettingsAndMoveFromThePC)
{
    CExcite* pExcite = BuildActivation(kItemKyvMotrak, MotorController());
    ASSERT_NE(pExcite, nullptr);
    ASSERT_NO_FATAL_FAILURE(MoveMotor(*pExcite, {{kParamMotorRelaisOffTime, 30}}));
    ASSERT_NO_FATAL_FAILURE(Run({"--motor-address", kMotorAddressText}));
    CheckCleanRun();
    CheckHistoryHolds({L"Drive Started", L"Activate Started", L"Drive Complete", L"Stop Complete"});
    EXPECT_EQ(Events("status bit 17 "), (std::vector<std::string>{"status bit 17 set", "status bit 17 cleared"}));
    // What the motor controller got after the claim: the setting, then five steps of motor 1.
    const std::vector<std::string> motor = MotorLines();
    ASSERT_FALSE(motor.empty()) << "the motor controller was never claimed";
    EXPECT_NE(motor.front().find("make-me-boss"), std::string::npos) << motor.front();
    const auto setting = std::ranges::find(motor, "30 to relais-off-time\\n\"");
    ASSERT_NE(setting, motor.end()) << "the setting never came";
    EXPECT_NE(std::find(setting, motor.end(), "-g1x 5 steps\\n\""), motor.end()) << "no move after the setting";
}

// The hardware started once the controller is ready but before its link is reported up (the
// watchdog held, as before its first answered ping): the motor controller connects when the link
// comes up, and a move asked for before that is told in the run log, not dropped silently.
TEST_F(ProcedureEndToEnd, AMotorControllerStartedBeforeTheLinkIsUpConnectsOnceItIs)
{
    CHWItem* pMotor = MotorController();
    ASSERT_NE(pMotor, nullptr);
    ASSERT_NO_FATAL_FAILURE(StartSimulator({"--events", "--motor-address", kMotorAddressText}));
    ASSERT_NO_FATAL_FAILURE(Connect());
    ICommunicationLayer* pLayer = ICommunicationLayer::GetInstancePtr();
    CLumoHWInterface* pHW = pLayer->GetLumoHWInterface();
    ASSERT_NE(pHW, nullptr);
    // "Controller ready" is told before the dialogue starts the watchdog: stopped only once it
    // has run, it stays stopped.
    ASSERT_TRUE(pHW->ConnectionStatus().WaitForPasses(1, std::chrono::seconds(30)));
    pHW->StopWatchdog();
    ASSERT_FALSE(pLayer->GetControllerConnectionStatus());
    m_config.SetHWItemList({pMotor}, false);
    ASSERT_TRUE(m_pManager->StartHWItems());
    ASSERT_TRUE(WaitForCode(KZO_NOTIFY_HW_STARTED));
    EXPECT_EQ(pLayer->MoveKyv_Motrak(pMotor, 1, 5, 1, 0), 0);
    EXPECT_TRUE(MotorLines().empty()) << "the motor controller was claimed before the link was up";

    ASSERT_EQ(pHW->StartWatchdog(), 0);
    ASSERT_TRUE(WaitForText(HIX_NOTIFY_SHOWLOG, L"Motrak Connected")) << "the motor controller never connected";
    EXPECT_EQ(pLayer->MoveKyv_Motrak(pMotor, 1, 5, 1, 0), 0);
    ASSERT_TRUE(m_child->WaitForLine("motor ") && m_child->WaitForLine("-g1x 5 steps"));
    EXPECT_TRUE(StopWithin(std::chrono::seconds(10)));
    m_strRunLog = RunLog();
    EXPECT_TRUE(RunLogHolds(L"Motrak Not Connected, Move Not Sent: -g1x 5 steps")) << platform::ToUtf8(m_strRunLog);
    const std::vector<std::string> motor = MotorLines();
    ASSERT_FALSE(motor.empty());
    EXPECT_NE(motor.front().find("make-me-boss"), std::string::npos) << motor.front();
    EXPECT_EQ(std::ranges::count(motor, "-g1x 5 steps\\n\""), 1) << "the move before the link went out";
}

// An approach: the motor steps once a pass while the Z signal reads 0, 0, then 5, and the loop
// is left on the pass that crosses, after three moves of the motor.
TEST_F(ProcedureEndToEnd, AnApproachStepsTheMotorUntilTheZSignalCrosses)
{
    ASSERT_NO_FATAL_FAILURE(BuildApproach());
    ASSERT_NO_FATAL_FAILURE(Run({"--motor-address", kMotorAddressText, "--signal", "z-src=0,0,5"}));
    CheckCleanRun();
    CheckHistoryHolds({L"Approach Started", L"Approach Complete", L"Stop Complete"});
    const std::vector<std::string> motor = MotorLines();
    EXPECT_EQ(std::ranges::count(motor, "-g1x 5 steps\\n\""), 3) << "the motor did not step once a pass";
    EXPECT_EQ(Events("status bit 17 set").size(), 3u);
}

// Bad input the controller sends before the second state's start: the run log names
// where it came and what arrived, the run goes on, and what came before it stays recorded.
struct SBadInputRow {
    const char* pszName;
    const char* pszKind;
    const wchar_t* pszRunLog;
    size_t nWholeRows = 0;   // the bad datagram's whole rows, which are kept
};

class ProcedureBadInput : public ProcedureEndToEnd, public ::testing::WithParamInterface<SBadInputRow> {};

const SBadInputRow kBadInputRows[] = {
    {"ShortNotification", "short-notification", L"shorter than a packet header"},
    {"StrayNotification", "stray-notification", L"Notification 8888 ignored: completion (status 0) no item waits for"},
    {"MisfitDatagram", "misfit-datagram", L"is no whole rows of its", 2},
};

TEST_P(ProcedureBadInput, IsToldInTheRunLogAndLosesNothingRecordedBefore)
{
    const SBadInputRow& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(BuildStates());
    const int32_t nSecond = NotifyIDOf(m_pSecond);
    ASSERT_NO_FATAL_FAILURE(Run({"--bad-input", platform::Format("%s:%d", row.pszKind, nSecond)}));
    EXPECT_FALSE(Events("bad input: ").empty()) << "the simulator sent no bad input";
    EXPECT_TRUE(RunLogHolds(row.pszRunLog)) << platform::ToUtf8(m_strRunLog);
    CheckCleanRun();
    CheckHistoryHolds({L"Start Started", L"Approach Started", L"Approach Complete", L"Retract Started",
                       L"Retract Complete", L"Stop Complete"});
}

// The same bad input after a sweep: the sweep's rows came before the fault and stay on their
// display as streamed; the status display gets whole datagrams, and of a misfit datagram only
// its whole rows.
TEST_P(ProcedureBadInput, KeepsTheSweptRowsThatCameBefore)
{
    const SBadInputRow& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(GiveControlWord(kItemDAC1, kParamDACOutput, L"dac-ch1"));
    ASSERT_NO_FATAL_FAILURE(BuildSweepThenRest());
    CSignalRecorder* pStatus = RecordStatusRows();
    CSignalRecorder* pZ = RecordZRows();
    const int32_t nSecond = NotifyIDOf(m_pSecond);
    ASSERT_NO_FATAL_FAILURE(Run({"--bad-input", platform::Format("%s:%d", row.pszKind, nSecond)}));
    EXPECT_FALSE(Events("bad input: ").empty()) << "the simulator sent no bad input";
    EXPECT_TRUE(RunLogHolds(row.pszRunLog)) << platform::ToUtf8(m_strRunLog);
    CheckCleanRun();
    CheckHistoryHolds({L"Drive Started", L"Drive Complete", L"Retract Started", L"Retract Complete", L"Stop Complete"});
    EXPECT_EQ(Events("sweep of "), std::vector<std::string>{"sweep of dac-ch1 streams 10000 rows"});
    EXPECT_EQ(SweepRuns(pZ->Values()), std::vector<size_t>{10000});
    const std::vector<int32_t> status = pStatus->Values();
    EXPECT_EQ(status.size() % 10, row.nWholeRows);
    const bool bMisfitRows = !std::ranges::search(status, std::vector<int32_t>{1, 3}).empty();
    EXPECT_EQ(bMisfitRows, row.nWholeRows > 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, ProcedureBadInput, ::testing::ValuesIn(kBadInputRows),
                         [](const ::testing::TestParamInfo<SBadInputRow>& info) { return std::string(info.param.pszName); });

// The compile's question for the free dictionary answered with a reply cut before its " ok": its
// "12" is no answer, the run log names the command, the question is asked again and the run goes
// on.
TEST_F(ProcedureEndToEnd, AReplyCutBeforeItsEndIsNoResult)
{
    ASSERT_NO_FATAL_FAILURE(BuildStates());
    ASSERT_NO_FATAL_FAILURE(Run({"--bad-input", "cut-reply:unused ."}));
    EXPECT_TRUE(RunLogHolds(L"Command: unused . Reply cut before its end: \n12")) << platform::ToUtf8(m_strRunLog);
    EXPECT_FALSE(RunLogHolds(L"Command: unused . Returns: \n12")) << "the cut text was taken as the reply";
    EXPECT_TRUE(RunLogHolds(L"Command: unused . Returns: ")) << "the question was not asked again";
    CheckCleanRun();
    CheckHistoryHolds({L"Start Started", L"Approach Started", L"Approach Complete", L"Retract Started",
                       L"Retract Complete", L"Stop Complete"});
}

}  // namespace yod_end_to_end_test

