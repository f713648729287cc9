// The controller's state machine running what the PC compiled: the global state's loop, states
// with their action and completion words, the throw that leaves them, branches and loops, watchers
// that end a wait with a transition, sweeps and the pause handshake. The host's clock runs at once.

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "simulator/ForthDictionary.h"
#include "simulator/ProcedureRun.h"
#include "simulator/testing/RecordingHost.h"

namespace procedure_run_test {
namespace {

using namespace std::chrono_literals;
using sim::ForthDictionary;
using sim::ProcedureRun;

// Upper bound on waiting for a run to end, so that a stuck run fails its test instead of hanging
// it.
constexpr auto kRunWait = 10s;

// The PC's prelude, as far as the texts below use it, and its default global state.
const char* const kPrelude =
    "defer Generic_Procedure\n"
    "defer Global_Watcher\n"
    "variable stopproc variable pauseproc variable LmqStartProc variable ShutDown?\n"
    "variable ptghook ptghook off\n"
    "variable bgptghook bgptghook off\n"
    "variable ptghook_delay ptghook_delay off\n"
    "variable fginptg\n"
    "0 pauseproc ! -1 LmqStartProc ! FALSE ShutDown? !\n"
    ": LmqWatch ( hook -- )\n"
    "drop\n"
    ";\n"
    "' LmqWatch is Global_Watcher\n"
    ": PauseLmqState ( -- )\n"
    "17 statbit-set\n"
    "1000000 FOR\n"
    "pauseproc @ 0= IF\n"
    "17 statbit-clr\n"
    "UNLOOP EXIT\n"
    "ELSE\n"
    "['] Global_Watcher ptghook_delay 2000 state-delay\n"
    "THEN\n"
    "NEXT\n"
    ";\n";

// Needs the prelude first, whose LmqWatch, Global_Watcher and variables it uses. Each pass runs
// Generic_Procedure only if LmqStartProc is greater than -1, so 0 and 1 start it and -1 leaves the
// loop idling in state-delay. A true ShutDown? ends the loop after that delay, and the outer
// state's completion word then sets both variables back. The last line only assigns globalstate;
// nothing runs until start-global-state.
const char* const kDefaultGlobalState =
    "' LmqWatch is Global_Watcher\n"
    ":noname ( -- )\n"
    "begin\n"
    "LmqStartProc @\n"
    "-1 >\n"
    "IF\n"
    "Generic_Procedure\n"
    "THEN\n"
    "['] Global_Watcher ptghook_delay 0.2e0 GetTick state-delay\n"
    "ShutDown? @\n"
    "until\n"
    ";\n"
    ":noname ( -- )\n"
    ";\n"
    "st: LmqDefaultGlobalState\n"
    ":noname ( -- )\n"
    "LmqDefaultGlobalState\n"
    ";\n"
    ":noname ( -- )\n"
    "-1 LmqStartProc !\n"
    "FALSE ShutDown? !\n"
    ";\n"
    "st: StartDefaultGlobalState\n"
    "' StartDefaultGlobalState is globalstate\n";

// A compiled procedure as the PC writes it: later states first, each from its action and
// completion words; the start's action runs the initialise and context words and the chain of
// states; the state sweeps the scan processor's X offset.
const char* const kScanProcedure =
    ":noname ( -- )\r\n"
    "0 1 31  send-notification\r\n"
    "#statelevels @ 2 - throw\r\n"
    ";\r\n"
    ":noname ( -- )\r\n"
    "0 0 31  send-notification\r\n"
    ";\r\n"
    "st: Stop_3_1\r\n"
    "CTXT: ctxt_2_1_1\r\n"
    ": Scan_1_1_SetupCtxt\r\n"
    "idtptgs getPTG dup fginptg ! ptghook ctxt-push\r\n"
    "ptghook ['] ctxt_2_1_1 TopCTXT->Name\r\n"
    "0 abs-swp ScanProc1 XO9Ctrl ptghook sc-add-ctrl\r\n"
    "ptghook PTGTime f@ swp-linmode\r\n"
    ";\r\n"
    ": Watch_2_1 ( hook -- )\r\n"
    "dup Global_Watcher\r\n"
    "drop\r\n"
    ";\r\n"
    ":noname ( -- )\r\n"
    "0 1 21  send-notification\r\n"
    "s\" ignored Stop_3_1 text\" 2drop ( Stop_3_1 in a comment )\r\n"
    "ctxt_2_1_1\r\n"
    "['] Watch_2_1 ptghook\r\n"
    "5.e-001\r\n"
    "1.e-003\r\n"
    "swp-run\r\n"
    "ptghook ctxt-bury\r\n"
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
    "Scan_1_1_Initialize\r\n"
    "Scan_1_1_SetupCtxt\r\n"
    "State_2_1\r\n"
    "Stop_3_1\r\n"
    ";\r\n"
    ":noname ( -- )\r\n"
    "fginptg @ ReleasePTG\r\n"
    "ctxt_2_1_1\r\n"
    "ptghook ctxt-drop\r\n"
    "-1 LmqStartProc !\r\n"
    "0 0 11  send-notification\r\n"
    ";\r\n"
    "st: Scan_1_1\r\n";

// The host writes the arguments of send-notification from the top of the stack down, so "0 1 11
// send-notification" appears as "notify 11 1 0". State_2_1 completes before Stop_3_1 begins,
// because the start's action calls them in turn. The PTG is released before the last notification,
// as in the completion word of Scan_1_1.
const std::vector<std::string> kScanRun = {
    "notify 11 1 0", "ptg 1 taken", "notify 21 1 0", "frame", "notify 21 0 0", "notify 31 1 0",
    "notify 31 0 0", "ptg 1 released", "notify 11 0 0",
};

// The dictionary, its host and the state machine, driven as the console drives them.
class StateMachine {
public:
    // The dictionary holds a pointer to m_host and the run calls into the dictionary, so the
    // members must stay declared in the order host, dictionary, run. The second callback collects
    // the run's transcript lines, under the lock because the run goes on while the test reads
    // them.
    StateMachine()
        : m_dictionary(&m_host),
          m_run([this](int64_t nState, std::stop_token stop) { return m_dictionary.RunGlobalState(nState, stop); },
                [this](const std::string& line) {
                    std::lock_guard lock(m_mutex);
                    m_transcript.push_back(line);
                })
    {
        // The host sees the procedure start and end, and these hooks pass that on to m_run.
        // RunsStarted, RunsEnded and WaitForRunEnd have nothing to count without them.
        m_host.onProcedureStarted = [this] { m_run.ProcedureStarted(); };
        m_host.onProcedureEnded = [this] { m_run.ProcedureEnded(); };
    }
    // The mutex and the transcript are declared after m_run and so are destroyed before it.
    // Stopping the run here, while every member still exists, keeps its callbacks from touching
    // them too late.
    ~StateMachine() { m_run.Stop(); }

    // Console lines, none of which may be refused.
    void Lines(std::string_view text)
    {
        while (!text.empty()) {
            // The last line may lack a newline: find then gives npos, and min turns that into the
            // text's length.
            const size_t end = std::min(text.find('\n'), text.size());
            std::string_view line = text.substr(0, end);
            // The compiled procedures end their lines with CR LF, the other texts with LF alone.
            // The dictionary gets the line without either.
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            const ForthDictionary::Outcome outcome = m_dictionary.Line(line);
            EXPECT_FALSE(outcome.fault.has_value()) << line << ": " << outcome.fault.value_or("");
            // A line that starts a global state first stops the one that may still be running, so
            // two never run on the same dictionary. A line that only aborts the states stops the
            // run and starts nothing.
            if (outcome.bAbortStates || outcome.globalState)
                m_run.Stop();
            if (outcome.globalState)
                m_run.Start(*outcome.globalState);
            // Without the min, a last line with no newline would remove one character too many,
            // which is undefined for a string_view. "1 LmqStartProc !" has 16 characters, so end
            // is 16 and 16 are removed, not 17.
            text.remove_prefix(std::min(end + 1, text.size()));
        }
    }
    // Runs the procedure the text defines on the default global state after the prelude; true once
    // it ended.
    bool RunProcedure(std::string_view text, const std::string& procedure)
    {
        // The order matters: the procedure's text uses words of the prelude, and Generic_Procedure
        // must have its procedure before LmqStartProc leaves -1, since the loop is already running
        // and may look at the number at any moment.
        Lines(kPrelude);
        Lines(text);
        Lines(kDefaultGlobalState);
        Lines("start-global-state");
        Lines("' " + procedure + " is Generic_Procedure");
        Lines("1 LmqStartProc !");
        const bool bEnded = m_run.WaitForRunEnd(kRunWait);
        // Written after a timeout too, so the loop is asked to end whatever the result was.
        Lines("TRUE ShutDown? !");
        return bEnded;
    }
    // What the run did, without the event lines that repeat the host's own.
    std::vector<std::string> Events(std::initializer_list<std::string_view> prefixes = {"notify", "ptg", "frame", "rows",
                                                                                          "status", "background"}) const
    {
        std::vector<std::string> events;
        for (const std::string& event : m_host.Events()) {
            for (const std::string_view prefix : prefixes) {
                if (event.starts_with(prefix)) {
                    events.push_back(event);
                    // One matching prefix is enough; going on could add the same event twice.
                    break;
                }
            }
        }
        return events;
    }
    std::vector<std::string> Transcript() const
    {
        std::lock_guard lock(m_mutex);
        return m_transcript;
    }

    sim_test::RecordingHost m_host;
    ForthDictionary m_dictionary;
    ProcedureRun m_run;

private:
    // Mutable so that the const Transcript can lock it.
    mutable std::mutex m_mutex;
    std::vector<std::string> m_transcript;
};

TEST(ProcedureRun, AStartedProcedureRunsItsStatesAndEndsAtTheStopInnermostFirst)
{
    StateMachine machine;
    ASSERT_TRUE(machine.RunProcedure(kScanProcedure, "Scan_1_1"));
    EXPECT_EQ(machine.Events(), kScanRun);
    // One run and no more: the completion word of Scan_1_1 writes -1 to LmqStartProc, so the
    // loop's next pass finds no procedure number.
    EXPECT_EQ(machine.m_run.RunsEnded(), 1);
    EXPECT_TRUE(machine.Transcript().empty());
    // Stopped before the variables are read, so that the values belong to a global state that has
    // finished and left all its levels.
    machine.m_run.Stop();
    EXPECT_FALSE(machine.m_run.IsRunning()) << "ShutDown? ended the global state";
    EXPECT_EQ(machine.m_dictionary.Fetch("#statelevels"), 0);
    EXPECT_EQ(machine.m_dictionary.Fetch("LmqStartProc"), -1);
}

TEST(ProcedureRun, OnlyAProcedureNumberStartsARunOfTheGlobalStatesProcedure)
{
    StateMachine machine;
    machine.Lines(kPrelude);
    machine.Lines(kScanProcedure);
    machine.Lines(kDefaultGlobalState);
    machine.Lines("' Scan_1_1 is Generic_Procedure");
    // With -1 the test "-1 >" in the global state is false, so the loop turns without calling the
    // procedure and the short wait has to time out.
    machine.Lines("-1 LmqStartProc !");
    machine.Lines("start-global-state");
    EXPECT_FALSE(machine.m_run.WaitForRunEnd(50ms));
    // Inside a definition the line is text, not a start.
    machine.Lines(": later 1 LmqStartProc ! ;");
    EXPECT_FALSE(machine.m_run.WaitForRunEnd(50ms));
    machine.Lines("1 LmqStartProc !");
    ASSERT_TRUE(machine.m_run.WaitForRunEnd(kRunWait));
    EXPECT_EQ(machine.Events(), kScanRun);
    machine.Lines("TRUE ShutDown? !");
}

// The control words the PC's texts use, run: each procedure's notifications in order.
TEST(ProcedureRun, BranchesLoopsAndCasesRunAsTheTextsAssume)
{
    struct Case {
        const char* name;
        const char* text;   // defines "main"; signals z-src reads 0.5 then 2
        std::vector<std::string> events;
    };
    // Arguments appear top of stack first, so "j i 9" with j 1 and i 0 gives "notify 9 0 1". For
    // the pass number, 3 1 - gives 2 FOR, i runs 2, 1, 0 and 3 i - gives 1, 2, 3. In the case text
    // the default branch pushes an extra 0 because endcase drops the top item, which leaves 0 0 16
    // for the notification. In the last row 3 2 leaves true for > and false for =, and or joins
    // them to true.
    const Case cases[] = {
        {"FOR n runs n+1 times, i counting down", ": main 2 FOR 0 i 7 send-notification NEXT ;",
         {"notify 7 2 0", "notify 7 1 0", "notify 7 0 0"}},
        {"the pass number of a loop of count 3 is 3 i -",
         ": main 3 1 - FOR 3 i - 0 8 send-notification NEXT ;", {"notify 8 0 1", "notify 8 0 2", "notify 8 0 3"}},
        {"j is the outer loop's index", ": main 1 FOR 1 FOR j i 9 send-notification NEXT NEXT ;",
         {"notify 9 1 1", "notify 9 0 1", "notify 9 1 0", "notify 9 0 0"}},
        {"a negative count runs nothing", ": main -1 FOR 0 0 9 send-notification NEXT 0 0 10 send-notification ;",
         {"notify 10 0 0"}},
        {"leave ends the loop", ": main 5 FOR i 3 = IF leave THEN 0 i 11 send-notification NEXT ;",
         {"notify 11 5 0", "notify 11 4 0"}},
        {"UNLOOP EXIT leaves the word", ": inner 9 FOR i 8 < IF UNLOOP EXIT THEN 0 i 12 send-notification NEXT ;\n"
                                        ": main inner 0 0 13 send-notification ;",
         {"notify 12 9 0", "notify 12 8 0", "notify 13 0 0"}},
        {"IF ELSE THEN on a signal", ": main z-src monitor 1.e+000 f> IF 0 1 14 ELSE 0 2 14 THEN send-notification\n"
                                     "z-src monitor 1.e+000 f> IF 0 1 14 ELSE 0 2 14 THEN send-notification ;",
         {"notify 14 2 0", "notify 14 1 0"}},
        {"begin until", "variable n 0 n !\n: main begin 0 n @ 15 send-notification 1 n +! n @ 2 = until ;",
         {"notify 15 0 0", "notify 15 1 0"}},
        {"case of endof endcase", ": pick case 1 of 0 1 16 endof 2 of 0 2 16 endof 0 0 16 0 endcase send-notification ;\n"
                                  ": main 2 pick 7 pick ;",
         {"notify 16 2 0", "notify 16 0 0"}},
        {"a condition that compares as integers", ": main 3 2 2dup > -rot = or IF 0 0 17 send-notification THEN ;",
         {"notify 17 0 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new machine for each case keeps words, events and signal positions of one case out of
        // the next.
        StateMachine machine;
        machine.m_host.Script("z-src", {0.5, 2.0});
        // Wraps main in a state whose completion word sets LmqStartProc back to -1; otherwise the
        // loop would run main again and repeat its notifications.
        ASSERT_TRUE(machine.RunProcedure(std::string(c.text) + "\n:noname main ; :noname -1 LmqStartProc ! ; st: proc", "proc"));
        EXPECT_EQ(machine.Events({"notify"}), c.events);
        EXPECT_TRUE(machine.Transcript().empty());
    }
}

TEST(ProcedureRun, FaultsEndTheRunWithATranscriptLine)
{
    struct Case {
        const char* name;
        const char* text;
        const char* transcript;
    };
    // The first text makes again2 call itself through the deferred word d. The second gives
    // send-notification two of the three numbers it takes. The last sweeps on a hook that no
    // ctxt-push has filled.
    const Case cases[] = {
        {"a word that runs itself", "defer d : again2 d ; ' again2 is d\n:noname again2 ; :noname ; st: proc",
         "is nested too deep"},
        {"two literals are no notification", ":noname 1 5 send-notification ; :noname ; st: proc",
         "stack underflow at send-notification"},
        {"an index outside its loop", ":noname i drop ; :noname ; st: proc", "i outside its FOR loop"},
        {"a sweep without a context", ":noname ['] LmqWatch ptghook 1.e-003 swp-run ; :noname ; st: proc",
         "no sweep context on the hook at swp-run"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StateMachine machine;
        machine.Lines(kPrelude);
        machine.Lines(c.text);
        machine.Lines(kDefaultGlobalState);
        machine.Lines("start-global-state");
        machine.Lines("' proc is Generic_Procedure");
        machine.Lines("1 LmqStartProc !");
        // A fault has to count as the end of the run, or this wait would time out.
        ASSERT_TRUE(machine.m_run.WaitForRunEnd(kRunWait));
        // Stopped before the transcript is read, so no line can be added afterwards. The
        // completion words here leave LmqStartProc at 1, so a loop that went on after the fault
        // would start the procedure again and could add more lines than the single one expected.
        machine.m_run.Stop();
        const std::vector<std::string> transcript = machine.Transcript();
        ASSERT_EQ(transcript.size(), 1u);
        EXPECT_TRUE(transcript[0].starts_with("procedure run ended: ")) << transcript[0];
        EXPECT_NE(transcript[0].find(c.transcript), std::string::npos) << transcript[0];
    }
}

// A watcher that passes control to another state ends the wait of the state it watches; the
// state it leaves goes on after the wait, and a stop inside the watcher's branch ends the run.
TEST(ProcedureRun, AWatcherTransitionEndsTheDelayItWatches)
{
    StateMachine machine;
    // Watch_A reads the signal once a call. Three zeros take its ELSE branch and the delay goes
    // on; the fourth value, 1, is above 0.5 and runs Stop from inside the delay of state A.
    machine.m_host.Script("z-src", {0, 0, 0, 1});
    ASSERT_TRUE(machine.RunProcedure(":noname 0 1 31 send-notification #statelevels @ 2 - throw ; :noname 0 0 31 send-notification ; st: Stop\n"
                  ": Watch_A ( hook -- ) dup Global_Watcher z-src monitor 5.e-001 f> IF dup FreezeTopCTXT Stop MeltTopCTXT "
                  "ELSE drop THEN ;\n"
                  ":noname 0 1 21 send-notification ['] Watch_A ptghook 1.e+000 GetTick state-delay "
                  "0 9 21 send-notification ; :noname 0 0 21 send-notification ; st: A\n"
                  ":noname 0 1 11 send-notification A ; :noname -1 LmqStartProc ! 0 0 11 send-notification ; st: proc",
                  "proc"));
    // Stop runs inside A, proc and the two global states, so five levels are open and 5 2 - throws
    // 3: Stop, A and proc complete in that order and the global loop survives. The notification
    // after the delay would read "notify 21 9 0"; it is absent because the throw leaves A's action
    // for good.
    EXPECT_EQ(machine.Events({"notify"}), (std::vector<std::string>{"notify 11 1 0", "notify 21 1 0", "notify 31 1 0",
                                                                    "notify 31 0 0", "notify 21 0 0", "notify 11 0 0"}));
}

// PauseLmqState holds the procedure with status bit 17 until the PC writes 0 to pauseproc.
TEST(ProcedureRun, ThePauseHandshakeWaitsForThePcsResume)
{
    StateMachine machine;
    int nPausedWaits = 0;
    // Called at the waits of the global state too, where pauseproc is 0, so the test of pauseproc
    // stands first and only paused waits are counted. At the second one the hook writes 0,
    // PauseLmqState reads it on its next pass, clears the bit and returns.
    machine.m_host.onWait = [&] {
        // The second look at pauseproc while paused finds the PC's resume.
        if (machine.m_dictionary.Fetch("pauseproc") == 1 && ++nPausedWaits == 2)
            machine.Lines("0 pauseproc !");
    };
    ASSERT_TRUE(machine.RunProcedure(
        ":noname 0 1 41 send-notification 1 pauseproc ! PauseLmqState 0 0 41 send-notification ; :noname -1 LmqStartProc ! ; st: proc",
        "proc"));
    // The status is written in hexadecimal: bit 17 alone is 1 << 17, or 20000.
    EXPECT_EQ(machine.Events({"notify", "status"}),
              (std::vector<std::string>{"notify 41 1 0", "status 20000", "status 0", "notify 41 0 0"}));
}

TEST(ProcedureRun, SweepsStreamTheirDurationOrTheFrameWithTheirPTGBits)
{
    StateMachine machine;
    // The setup word adds two controls to the sweep context, so swp-run takes two end values
    // before its time of 5.e-003. The values go to the controls in the order these were added: 1
    // to topoPI pi-sp and 2 to lmq_fdac2_of_0. PTG bit 1 shows in the rows as 1 << 1, which is 2.
    ASSERT_TRUE(machine.RunProcedure("CTXT: c1\n"
                  ": setup idtptgs getPTG dup fginptg ! ptghook ctxt-push ptghook ['] c1 TopCTXT->Name "
                  "0 abs-swp topoPI pi-sp ptghook sc-add-ctrl 0 abs-swp lmq_fdac2_of_0 ptghook sc-add-ctrl ;\n"
                  ":noname setup fginptg @ ptgnum 1 i_ptgbitset c1 ['] LmqWatch ptghook 1.e+000 2.e+000 5.e-003 swp-run "
                  "0 1 i_ptgbitset ptghook ctxt-bury c1 ptghook ctxt-drop fginptg @ ReleasePTG ; :noname -1 LmqStartProc ! ; st: proc",
                  "proc"));
    // 5 ms at 20 kHz: 100 rows; the PTG tied to PTG bit 1.
    EXPECT_EQ(machine.Events({"rows", "ptg"}),
              (std::vector<std::string>{"ptg 1 taken", "rows 100 bits 2", "ptg 1 released"}));
    EXPECT_EQ(machine.m_dictionary.ControlValue("topoPI pi-sp"), 1.0);
    EXPECT_EQ(machine.m_dictionary.ControlValue("lmq_fdac2_of_0"), 2.0);
}

TEST(ProcedureRun, StopEndsAWaitingGlobalStateAndKeepsTheCounts)
{
    StateMachine machine;
    machine.Lines(kPrelude);
    machine.Lines(kDefaultGlobalState);
    machine.Lines("start-global-state");
    // The global state counts as running while it only idles; runs of a procedure are counted
    // separately and stay at 0 here, since the prelude leaves LmqStartProc at -1.
    EXPECT_TRUE(machine.m_run.IsRunning());
    machine.m_run.Stop();
    EXPECT_FALSE(machine.m_run.IsRunning());
    EXPECT_EQ(machine.m_run.RunsStarted(), 0);
    // A wait of zero only asks whether a run has ended, and a stop of the idle loop must not pass
    // for one.
    EXPECT_FALSE(machine.m_run.WaitForRunEnd(0ms));
}

}  // namespace
}  // namespace procedure_run_test
