#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "simulator/ProcedureRun.h"

namespace procedure_run_test {
namespace {

using sim::ProcedureRun;
using namespace std::chrono_literals;

constexpr auto kRunWait = 10s;

// What a run did, in the order it did it.
class RunLog {
public:
    ProcedureRun::Actions Actions()
    {
        ProcedureRun::Actions actions;
        actions.notify = [this](uint32_t nKind, uint32_t nWord1, uint32_t nWord2) {
            Add("notify " + std::to_string(nKind) + " " + std::to_string(nWord1) + " " + std::to_string(nWord2));
        };
        actions.sweep = [this](int nSweep, std::stop_token) {
            Add(nSweep == 0 ? "sweep" : "sweep " + std::to_string(nSweep));
        };
        actions.transcript = [this](const std::string& line) { Add("transcript: " + line); };
        return actions;
    }
    std::vector<std::string> Events() const
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

private:
    void Add(std::string event)
    {
        std::lock_guard lock(m_mutex);
        m_events.push_back(std::move(event));
    }
    mutable std::mutex m_mutex;
    std::vector<std::string> m_events;
};

// A compiled procedure as the PC writes it: later states first, each from its action and
// completion words; the start's action runs the initialise word and the chain of states.
const char* const kScanProcedure =
    ":noname ( -- )\r\n"
    "0 1 31  send-notification\r\n"
    "#statelevels @ 2 - throw\r\n"
    ";\r\n"
    ":noname ( -- )\r\n"
    "0 0 31  send-notification\r\n"
    ";\r\n"
    "st: Stop_3_1\r\n"
    ":noname ( -- )\r\n"
    "0 1 21  send-notification\r\n"
    "s\" ignored Stop_3_1 text\" drop ( Stop_3_1 in a comment )\r\n"
    "ctxt_1_2_1 swp-run\r\n"
    ";\r\n"
    ":noname ( -- )\r\n"
    "0 0 21  send-notification\r\n"
    ";\r\n"
    "st: State_2_1\r\n"
    ": Scan_1_1_Initialize\r\n"
    "0 stopproc !\r\n"
    ";\r\n"
    ":noname ( -- )\r\n"
    "0 1 11  send-notification\r\n"
    "Scan_1_1_Initialize ' Stop_3_1 drop\r\n"
    "State_2_1\r\n"
    "Stop_3_1\r\n"
    ";\r\n"
    ":noname ( -- )\r\n"
    "-1 LmqStartProc !\r\n"
    "0 0 11  send-notification\r\n"
    ";\r\n"
    "st: Scan_1_1\r\n";

const std::vector<std::string> kScanRun = {
    "notify 11 1 0", "notify 21 1 0", "sweep", "notify 21 0 0", "notify 31 1 0", "notify 31 0 0", "notify 11 0 0",
};

TEST(ProcedureRun, AStartedProcedureRunsItsStatesAndEndsAtTheStopInnermostFirst)
{
    RunLog log;
    ProcedureRun run(log.Actions());
    run.File(kScanProcedure);
    EXPECT_TRUE(run.IsState("scan_1_1"));
    EXPECT_TRUE(run.IsState("State_2_1"));
    EXPECT_TRUE(run.IsColonWord("Scan_1_1_Initialize"));
    run.Line("start-global-state");
    run.Line("' Scan_1_1 is Generic_Procedure");
    run.Line("1 LmqStartProc !");
    ASSERT_TRUE(run.WaitForRunEnd(kRunWait));
    EXPECT_EQ(log.Events(), kScanRun);
    EXPECT_EQ(run.RunsEnded(), 1);
}

TEST(ProcedureRun, OnlyAProcedureNumberStartsARunOfTheGlobalStatesProcedure)
{
    RunLog log;
    ProcedureRun run(log.Actions());
    run.File(kScanProcedure);
    run.Line("' Scan_1_1 is Generic_Procedure");
    run.Line("1 LmqStartProc !");   // the global state does not run yet
    run.Line("start-global-state");
    run.Line("-1 LmqStartProc !");   // no procedure
    EXPECT_FALSE(run.WaitForRunEnd(0ms));
    EXPECT_EQ(run.RunsEnded(), 0);
    // Inside a definition the line is text, not a start.
    run.Line(": later 0 LmqStartProc ! ;");
    EXPECT_FALSE(run.WaitForRunEnd(0ms));
    run.Line("0 LmqStartProc !");
    ASSERT_TRUE(run.WaitForRunEnd(kRunWait));
    EXPECT_EQ(log.Events(), kScanRun);
}

TEST(ProcedureRun, BranchesLoopsAndRunawayNestingEndTheRunWithATranscriptLine)
{
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"a branch",
         {": step 0 1 5  send-notification ;", ": main step 1 IF step THEN ;", "' main is Generic_Procedure"},
         {"transcript: procedure run ended: main holds IF (branches and loops are not simulated)"}},
        {"a loop, after the words before it",
         {": inner 10 0 DO ;", ": looping 3 FOR inner NEXT ;", ": main 0 1 5 send-notification looping ;",
          "' main is Generic_Procedure"},
         {"notify 5 1 0", "transcript: procedure run ended: looping holds FOR (branches and loops are not simulated)"}},
        {"a word that runs itself", {": again again ;", "' again is Generic_Procedure"},
         {"transcript: procedure run ended: again is nested too deep"}},
        {"an undefined procedure", {"' nowhere is Generic_Procedure"},
         {"transcript: procedure run: nowhere is not defined"}},
        {"two literals are no notification", {": main 1 5 send-notification 1 0 1 2 send-notification ;",
                                              "' main is Generic_Procedure"},
         {"notify 2 1 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunLog log;
        ProcedureRun run(log.Actions());
        run.Line("start-global-state");
        for (const std::string& line : c.lines)
            run.Line(line);
        run.Line("2 LmqStartProc !");
        ASSERT_TRUE(run.WaitForRunEnd(kRunWait));
        EXPECT_EQ(log.Events(), c.events);
    }
}

TEST(ProcedureRun, ResetForgetsTheWordsAndTheGlobalState)
{
    RunLog log;
    ProcedureRun run(log.Actions());
    run.File(kScanProcedure);
    run.Line("start-global-state");
    run.Line("' Scan_1_1 is Generic_Procedure");
    run.Reset();
    EXPECT_FALSE(run.IsState("Scan_1_1"));
    run.Line("1 LmqStartProc !");
    EXPECT_FALSE(run.WaitForRunEnd(0ms));
    EXPECT_TRUE(log.Events().empty());
}

TEST(ProcedureRun, SweepsAreCountedFromTheFirstOfEachRun)
{
    RunLog log;
    ProcedureRun run(log.Actions());
    run.Line("start-global-state");
    run.Line(": main swp-run bgswp-run sweep_run_rate ;");
    run.Line("' main is Generic_Procedure");
    run.Line("1 LmqStartProc !");
    ASSERT_TRUE(run.WaitForRunEnd(kRunWait));
    run.Line("1 LmqStartProc !");
    ASSERT_TRUE(run.WaitForRunEnd(kRunWait));
    ASSERT_EQ(run.RunsEnded(), 2);
    EXPECT_EQ(log.Events(), (std::vector<std::string>{"sweep", "sweep 1", "sweep 2", "sweep", "sweep 1", "sweep 2"}));
}

}  // namespace
}  // namespace procedure_run_test
