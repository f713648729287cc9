/*
 * Tests how procedure control turns into command lines for the controller and how its replies are
 * judged. Plain tests cover packing a GUID into cells and reading a reply as a number. The
 * fixtures claim the simulator, choose kernel versions and a command generator, and compare the
 * exact lines sent after a mark. The compile fixture adds a generator with fixed output and checks
 * the script file, the include line and the messages to the user interface. Kernel versions decide
 * whether many of these operations send anything, so each test sets them before it looks at the
 * lines.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hix/forth/ForthCommandGenerator.h"
#include "hix/forth/LmqForthCmdGenerator.h"
#include "hix/tests/ForthTestModel.h"
#include "hix/tests/LinkTestSupport.h"
#include "hix/tests/UIThreadBridge.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ModelRecords.h"

namespace hix_procedure_control_test {
namespace {

using namespace link_test;
using forth_test::CModelItem;
using sim::Behaviour;
using Lines = std::vector<std::string>;

// Above 100, the lmqf version at which the cases below show both the procedure words and the state
// queries being sent.
constexpr int kLmqKernel = 20612;
// The first field has just its top bit set, so its cell is INT32_MIN, the one value whose negation
// does not fit in 32 bits. The other digits all differ, so a swapped byte shows.
const GUID kExperiment{0x80000000u, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};

// --- the experiment file's identity in four controller cells

TEST(ProcedureGuid, PacksIntoFourSignedCellsMostSignificantByteFirstAndBack)
{
    struct Case {
        GUID guid;
        CLumoHWInterface::GuidCells cells;
    };
    // Data2 and Data3 share the second cell: 0x1234 and 0x5678 give 0x12345678. The eight bytes of
    // Data4 fill the last two cells, so 1, 2, 3, 4 gives 0x01020304. The second case sets the top
    // bit of every cell to check that signs survive both directions.
    const Case cases[] = {
        {kExperiment, {INT32_MIN, 0x12345678, 0x01020304, 0x05060708}},
        {GUID{0xFFFFFFFFu, 0xFFFF, 0xFFFF, {0xFF, 0xFE, 0xFD, 0xFC, 0x80, 0, 0, 1}},
         {-1, -1, static_cast<int32_t>(0xFFFEFDFCu), static_cast<int32_t>(0x80000001u)}},
        {GUID{}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cells[0]);
        EXPECT_EQ(CLumoHWInterface::PackGuid(c.guid), c.cells);
        EXPECT_EQ(CLumoHWInterface::UnpackGuid(c.cells), c.guid);
    }
    EXPECT_TRUE(CLumoHWInterface::IsNullGuid(GUID{}));
    // Only the last byte is set, which shows that the null check reaches the end of the structure.
    GUID oneByte{};
    oneByte.Data4[7] = 1;
    EXPECT_FALSE(CLumoHWInterface::IsNullGuid(oneByte));
}

TEST(ProcedureReplies, AReplyCountsAsANumberOnlyWhenItIsOneWholeInteger)
{
    struct Case {
        std::optional<std::string> reply;
        std::optional<int32_t> value;
    };
    // The accepted range runs from -2147483648 to 4294967295, which covers a 32-bit cell printed
    // either signed or unsigned. One step beyond either end gives no value, as do trailing text,
    // an empty reply and a missing one.
    const Case cases[] = {
        {"-1", -1},
        {"2000000", 2000000},
        {"-2147483648", INT32_MIN},
        {"4294967295", -1},   // an unsigned cell wraps to its signed value
        {"4294967296", std::nullopt},
        {"-2147483649", std::nullopt},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"12 x", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply.value_or("<none>"));
        EXPECT_EQ(CLumoHWInterface::ReplyAsInt(c.reply), c.value);
    }
}

// --- against the controller simulator

class ProcedureControl : public LinkFixture {
protected:
    // Claims the controller with kernel versions of the test's choice and the generator given.
    void ConnectWith(int nNSOMVersion, int nLmqVersion, std::shared_ptr<CForthCommandGenerator> pGenerator)
    {
        // The versions are set after the claim so that the test's choice is the one in force. Mark
        // comes last, which keeps the lines of the claim itself out of what a test compares.
        Connect();
        m_pHW->SetKernelVersionsForTesting(nNSOMVersion, nLmqVersion);
        m_pHW->SetGenerator(std::move(pGenerator));
        Mark();
    }
    void ConnectLmq() { ConnectWith(0, kLmqKernel, std::make_shared<CLmqForthCmdGenerator>()); }

    void Mark()
    {
        // Remembers a position and does not clear the log, so a test can still look at everything
        // received since it began.
        Settle();
        m_nMark = m_lines.Lines().size();
    }
    // One entry per exchange: the network link asks again after a silence (an empty line, then
    // the same line once more), which counts as the one exchange here.
    Lines SentSinceMark()
    {
        Settle();
        const Lines lines = m_lines.Lines();
        Lines exchanges;
        for (size_t n = m_nMark; n < lines.size(); ++n) {
            // The lines "a", "", "a" count as one "a". An empty line followed by anything else is
            // kept as an entry of its own, and so is a repeat without the empty line between,
            // which lets a test see a caller that really asks twice.
            if (lines[n].empty() && !exchanges.empty() && n + 1 < lines.size() && lines[n + 1] == exchanges.back()) {
                ++n;
                continue;
            }
            exchanges.push_back(lines[n]);
        }
        return exchanges;
    }
    // What one operation sends, from a fresh mark.
    template <class F>
    Lines Sent(F&& operation)
    {
        // Marks anew on each call, so lines from earlier steps of the same test do not appear in
        // the result.
        Mark();
        operation();
        return SentSinceMark();
    }

    size_t m_nMark = 0;
};

TEST_F(ProcedureControl, TheSafeShutdownRecordAndTheExperimentGuidGoToTheController)
{
    ConnectLmq();
    m_pFacade->SetIHLGUID(const_cast<GUID&>(kExperiment));
    EXPECT_EQ(Sent([&] { m_pFacade->UpdateShutdownStatetoHW(0); }), Lines{"SafeShutdown off"});
    EXPECT_EQ(m_pFacade->CheckForInitializeHW(), 0);
    // The cells go out in decimal: 305419896 is 0x12345678, 16909060 is 0x01020304 and 84281096 is
    // 0x05060708. The first is stored at the base address and the others one, two and three cells
    // further on.
    EXPECT_EQ(Sent([&] { m_pFacade->UpdateIHLHGUIDtoHW(); }),
              (Lines{"-2147483648 LmqsInitStorage !", "305419896 LmqsInitStorage cell+ !",
                     "16909060 LmqsInitStorage 2 cells + !", "84281096 LmqsInitStorage 3 cells + !"}));

    // A controller that is to be re-initialised keeps no experiment to resume.
    EXPECT_EQ(Sent([&] { m_pFacade->UpdateShutdownStatetoHW(5); }), Lines{"SafeShutdown on"});
    // The argument 5 stands for any nonzero state: it switches the flag on and makes this check
    // return 1, where 0 gave "off" and 0.
    EXPECT_EQ(m_pFacade->CheckForInitializeHW(), 1);
    EXPECT_TRUE(Sent([&] { m_pFacade->UpdateIHLHGUIDtoHW(); }).empty());
}

TEST_F(ProcedureControl, ResumingNeedsAnOrderlessShutdownTheSameGuidAndTheUsersYes)
{
    // The variable is created, and switched on, only where it does not exist yet. A controller
    // that has never held it therefore answers like one that was shut down in order, and nothing
    // is resumed.
    const Lines kQuestion = {"[ifdef] SafeShutdown", "[else]", "variable SafeShutdown SafeShutdown on", "[then]",
                             "SafeShutdown @ ."};
    const Lines kCellReads = {"LmqsInitStorage @ dec.", "LmqsInitStorage cell+ @ dec.",
                              "LmqsInitStorage 2 cells + @ dec.", "LmqsInitStorage 3 cells + @ dec."};
    struct Case {
        const char* name;
        const char* safeShutdown;   // null: no reply
        GUID stored;                // what the controller's cells hold
        GUID experiment;            // the PC's
        bool bCellSilent;           // the third cell read gets no reply
        int nAnswer;                // the user's
        int nExpected;
        bool bAsked;
    };
    // A result of 0 means resume and 1 means initialise. Only a flag of "0", equal and non-null
    // GUIDs, four answered cells and a yes together lead to 0. The cases that must fail earlier
    // have the user's answer set to yes, so their 1 cannot come from a refusal.
    const Case cases[] = {
        {"same experiment, user says yes", "0", kExperiment, kExperiment, false, 1, 0, true},
        {"same experiment, user says no", "0", kExperiment, kExperiment, false, 0, 1, true},
        {"shut down in order", "-1", kExperiment, kExperiment, false, 1, 1, false},
        {"no reply to the flag", nullptr, kExperiment, kExperiment, false, 1, 1, false},
        {"another experiment", "0", GUID{1, 2, 3, {}}, kExperiment, false, 1, 1, false},
        {"no experiment on the PC", "0", GUID{}, GUID{}, false, 1, 1, false},
        {"a cell unanswered", "0", kExperiment, kExperiment, true, 1, 1, false},
    };
    ConnectLmq();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.safeShutdown != nullptr)
            m_sim.SetAnswer("SafeShutdown @ .", c.safeShutdown);
        else
            m_sim.Console().ScriptLine("SafeShutdown @ .", Behaviour::Silent());
        const CLumoHWInterface::GuidCells cells = CLumoHWInterface::PackGuid(c.stored);
        for (size_t n = 0; n < cells.size(); ++n)
            m_sim.SetAnswer(kCellReads[n], std::to_string(cells[n]));
        if (c.bCellSilent)
            m_sim.Console().ScriptLine(kCellReads[2], Behaviour::Silent());
        m_pHW->SetIHLGuid(c.experiment);
        m_notify->SetResult(HIX_NOTIFY_ASK_RESUME, c.nAnswer);
        // Payloads pile up over the cases, so the count before the call is needed to tell whether
        // this case asked.
        const size_t nAsked = Payloads(HIX_NOTIFY_ASK_RESUME).size();

        // No case expects -1, so a call that never happened would be noticed.
        int nResult = -1;
        const Lines sent = Sent([&] { nResult = m_pHW->EvaluateSafeShutdown(); });
        EXPECT_EQ(nResult, c.nExpected);
        // The question waits for its answer: it was delivered before the call returned.
        EXPECT_EQ(Payloads(HIX_NOTIFY_ASK_RESUME).size(), nAsked + (c.bAsked ? 1 : 0));
        // The flag is queried in every case, the cells only when it reads "0". Reading stops at
        // the first cell without a reply, so a silent third cell means three reads and not four.
        // With a null GUID on the PC all four are still read.
        Lines expected = kQuestion;
        if (c.safeShutdown != nullptr && std::string(c.safeShutdown) == "0")
            expected.insert(expected.end(), kCellReads.begin(), kCellReads.begin() + (c.bCellSilent ? 3 : 4));
        EXPECT_EQ(sent, expected);
    }
}

TEST_F(ProcedureControl, ResettingTheProcedureStateClearsVariablesHooksAndStatusBitsInOrder)
{
    ConnectLmq();
    Lines expected = {"0 pauseproc !",      "0 stopproc !",      "0 stopatend !",     "0 scanparamchange !",
                      "0 interruptprocedure !", "0 continuemessage !", "0 driftupdate !", "ptghook off",
                      "bgptghook off",      "awghook off",       "driftbghook off",   "0 LmqSHandshake !"};
    // Clears bits 16 to 23 here; PreStartProcedure, tested further down, clears 24 to 31, so the
    // two ranges do not overlap.
    for (int nBit = 16; nBit <= 23; ++nBit)
        expected.push_back(std::to_string(nBit) + " statbit-clr");
    for (int nPtg = 0; nPtg <= 7; ++nPtg)
        expected.push_back("0 " + std::to_string(nPtg) + " i_ptgbitset");
    EXPECT_EQ(Sent([&] { m_pHW->ResetProcedureState(); }), expected);
    // The list must be empty once sent, or its lines would go out again in front of the next
    // operation's.
    EXPECT_TRUE(m_pHW->PendingCommands().empty());
}

TEST_F(ProcedureControl, TheProcedureWordsNeedTheirKernelAndTheStateQueriesAHigherOne)
{
    struct Case {
        const char* name;
        int nNSOM;
        int nLmq;
        bool bProcedureWords;
        bool bStateQueries;
    };
    // NSOM has separate thresholds: 700 is enough for the procedure words, while the state queries
    // are still closed at 800 and open at 900. For lmqf, 100 opens both.
    const Case cases[] = {
        {"no kernel", 0, 0, false, false},
        {"NSOM 699", 699, 0, false, false},
        {"NSOM 700", 700, 0, true, false},
        {"NSOM 800", 800, 0, true, false},
        {"NSOM 900", 900, 0, true, true},
        {"lmqf 99", 0, 99, false, false},
        {"lmqf 100", 0, 100, true, true},
    };
    // The controller would say yes in every case, so a false result below can only come from the
    // version check.
    m_sim.SetAnswer("state-running? .", "-1");
    Connect();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_pHW->SetKernelVersionsForTesting(c.nNSOM, c.nLmq);
        // Five calls give six lines. StopAtEnd turns any nonzero argument into 1, and
        // StopProcedure lifts a pause before it sets the stop flag.
        const Lines procedureWords = Sent([&] {
            m_pFacade->StopAtEnd(2);
            m_pFacade->StopAtEnd(0);
            m_pFacade->StopProcedure();
            m_pFacade->ContinueMessageItem(-7);
            m_pFacade->InterruptProcedure();
        });
        if (c.bProcedureWords)
            EXPECT_EQ(procedureWords, (Lines{"1 stopatend !", "0 stopatend !", "0 pauseproc !", "1 stopproc !",
                                             "-7 continuemessage !", "1 interruptprocedure !"}));
        else
            EXPECT_TRUE(procedureWords.empty());

        bool bRunning = false;
        const Lines query = Sent([&] { bRunning = m_pHW->IsStateRunning(); });
        EXPECT_EQ(bRunning, c.bStateQueries);
        // With a closed gate the answer is false without any question being sent.
        EXPECT_EQ(query, c.bStateQueries ? Lines{"state-running? ."} : Lines{});
    }
}

TEST_F(ProcedureControl, AStateMachineRunsOnlyWhenTheControllerSaysTrue)
{
    ConnectLmq();
    struct Case {
        const char* name;
        std::optional<std::string> answer;   // none: no reply
        bool bRunning;
    };
    // Only -1, the Forth value for true with all bits set, counts as running. A 1 does not, nor
    // does silence.
    const Case cases[] = {{"true", "-1", true}, {"false", "0", false}, {"other", "1", false}, {"mute", std::nullopt, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.answer)
            m_sim.Console().ScriptLine("state-running? .", Behaviour::Answer(*c.answer));
        else
            m_sim.Console().ScriptLine("state-running? .", Behaviour::Silent());
        EXPECT_EQ(m_pHW->IsStateRunning(), c.bRunning);
    }
}

TEST_F(ProcedureControl, SingleLineOperationsSendTheirWords)
{
    ConnectLmq();
    EXPECT_EQ(Sent([&] { EXPECT_EQ(m_pFacade->PreStartProcedure(), 0); }),
              (Lines{"24 statbit-clr", "25 statbit-clr", "26 statbit-clr", "27 statbit-clr", "28 statbit-clr",
                     "29 statbit-clr", "30 statbit-clr", "31 statbit-clr"}));
    // The marker is created only if it is missing. In Forth, executing a marker removes it
    // together with every word defined after it, so ForgetWords below drops all that was compiled
    // since, and does nothing when there is no marker.
    EXPECT_EQ(Sent([&] { m_pFacade->MarkerForgetWords(); }),
              (Lines{"[ifdef] forget-stuff", "[else]", "marker forget-stuff", "[then]"}));
    EXPECT_EQ(Sent([&] { m_pFacade->ForgetWords(); }), (Lines{"[ifdef] forget-stuff", "forget-stuff", "[then]"}));
    // The handshake argument is reduced to a flag, so 3 is sent as 1.
    EXPECT_EQ(Sent([&] {
                  m_pFacade->SetLmqSHandshake(3);
                  m_pFacade->SetLmqSHandshake(0);
                  m_pFacade->DriftUpdate();
              }),
              (Lines{"1 LmqSHandshake !", "0 LmqSHandshake !", "1 driftupdate !"}));
    // The controller itself waits the 2000 milliseconds before it runs the rest of the line.
    EXPECT_EQ(Sent([&] { m_pHW->RestartController(); }), Lines{"2000 ms 1 0 out"});

    m_sim.SetAnswer("LmqSHandshake @ .", "1");
    EXPECT_EQ(m_pFacade->CheckHandshakeFlag(), 1);
    // Silence reads as a flag that is not set, so a caller cannot tell the two apart.
    m_sim.Console().ScriptLine("LmqSHandshake @ .", Behaviour::Silent());
    EXPECT_EQ(m_pFacade->CheckHandshakeFlag(), 0);
}

TEST_F(ProcedureControl, PauseResumeAndAbortSendTheGeneratorsLinesAsOneList)
{
    ConnectLmq();
    EXPECT_EQ(Sent([&] { EXPECT_EQ(m_pFacade->Pause(), 0); }), Lines{"1 pauseproc !"});
    EXPECT_EQ(Sent([&] { EXPECT_EQ(m_pFacade->Resume(), 0); }), Lines{"0 pauseproc !"});
    EXPECT_TRUE(m_pHW->PendingCommands().empty());

    // Nothing runs: only the question is sent.
    m_sim.SetAnswer("state-running? .", "0");
    EXPECT_EQ(Sent([&] { m_pFacade->AbortProcedure(); }), Lines{"state-running? ."});
    // The two stop lines follow only after the controller has confirmed with -1 that a state
    // machine runs; the answer 0 above ended the abort at the question.
    m_sim.SetAnswer("state-running? .", "-1");
    EXPECT_EQ(Sent([&] { m_pFacade->AbortProcedure(); }),
              (Lines{"state-running? .", "1 stopproc !", "TRUE ShutDown? !"}));
}

TEST_F(ProcedureControl, TheGlobalStateRunsOnceItsListWentOutAndThenNoAbortTouchesIt)
{
    // Before the claim its list cannot go out: it is not running.
    m_pFacade->StartGlobalState(false);
    EXPECT_FALSE(m_pFacade->IsGlobalStateRunning());

    ConnectLmq();
    // The default global watcher and state follow in one list.
    const Lines sent = Sent([&] { m_pFacade->StartGlobalState(true); });
    // Only the count, the first two lines and the last are checked. The shutdown flag has to be
    // cleared at the head of the list, and the start word has to come after all the definitions.
    ASSERT_EQ(sent.size(), 26u);
    EXPECT_EQ(sent.front(), "FALSE ShutDown? !");
    EXPECT_EQ(sent[1], "' LmqWatch is Global_Watcher");
    EXPECT_EQ(sent.back(), "start-global-state");
    EXPECT_TRUE(m_pFacade->IsGlobalStateRunning());
    // The controller would confirm a running state, yet the abort sends not even its question: the
    // wrapper's own record that the global state runs is enough to stop it.
    m_sim.SetAnswer("state-running? .", "-1");
    EXPECT_TRUE(Sent([&] { m_pFacade->AbortProcedure(); }).empty());
}

TEST_F(ProcedureControl, TheDictionaryIsAskedTwiceAndThenAssumedLargeEnough)
{
    ConnectLmq();
    m_sim.SetAnswer("unused .", "12345");
    EXPECT_EQ(m_pHW->GetUnusedDictionarySpace(), 12345);
    // Two silences use up the first question and the link's own repeat of it, so the first
    // exchange fails. The second is answered with 777, which leaves two entries once the repeat is
    // folded.
    m_sim.Console().ScriptLine("unused .", Behaviour::Answer("777").SilentFor(2));
    EXPECT_EQ(Sent([&] { EXPECT_EQ(m_pHW->GetUnusedDictionarySpace(), 777); }), (Lines{"unused .", "unused ."}));
    // After two failed exchanges the space is taken as 1048576, the smallest value that does not
    // make a compile forget earlier procedures. A mute controller therefore never triggers that.
    m_sim.Console().ScriptLine("unused .", Behaviour::Silent());
    EXPECT_EQ(Sent([&] { EXPECT_EQ(m_pHW->GetUnusedDictionarySpace(), 1048576); }), (Lines{"unused .", "unused ."}));
}

// --- compiling a procedure

// A procedure generator whose state machine is one line, or an error when told.
class CCompilingGenerator : public CLmqForthCmdGenerator {
public:
    bool GetContextSetupDefinition(CKzoItem* /*pItem*/, CommandHolder& holder, CommandList* pNames) override
    {
        // Names go to a list of their own because they are written as separate lines in front of
        // the setup word, while the lines in the holder become that word's body.
        pNames->push_back(L"CTXT: ctxt_1_2_0");
        holder->push_back(L"ctxt-setup");
        // False means success for both overrides; true reports an error.
        return false;
    }
    bool GetStateDefinition(CKzoItem* /*pItem*/, CommandHolder& holder, bool /*bNested*/) override
    {
        // The line is added even when the call then fails, so the failure test starts from a
        // half-built script.
        holder->push_back(L"st: Main");
        return m_bFail;
    }

    bool m_bFail = false;
};

class ProcedureCompile : public ProcedureControl {
protected:
    void SetUp() override
    {
        ProcedureControl::SetUp();
        // Every include line is answered with an empty reply, which counts as a script loaded
        // without trouble. A test can script the prefix again to change that.
        m_sim.Console().ScriptPrefix("include ", Behaviour::Answer(""));
        SProcedureInfo info;
        // Chosen to exercise the file name: blanks at both ends, a tab, a plus sign and a letter
        // outside ASCII.
        info.m_strName = L" Line\tScan+\u00e9long name ";
        info.m_nProcNumber = 3;
        m_pFacade->SetProcedure(info);
    }
    void ConnectCompiling()
    {
        m_pGenerator = std::make_shared<CCompilingGenerator>();
        ConnectWith(0, kLmqKernel, m_pGenerator);
    }
    std::string Script() const
    {
        // The blanks at the ends are gone, and the tab, the plus sign, the accented letter and the
        // inner blank each became one underscore. The procedure number 3 is appended.
        return hix_test::ReadBytes(Program() / "Scripts" / "Line_Scan__long_name_3.fs");
    }

    std::shared_ptr<CCompilingGenerator> m_pGenerator;
    // The item number 5 turns up in the names of the generated words, as in Line_Scan__5_3.
    CModelItem<> m_start{DescriptorBuilder(kItemStart), 5};
    CModelItem<> m_state{DescriptorBuilder(kItemState), 6};
};

TEST_F(ProcedureCompile, ACompileOnTheUIThreadWhoseScriptTimesOutAsksThereAndReturns)
{
    ConnectCompiling();
    // Enough room, so no request to recompile everything mixes with the time-out message under
    // test.
    m_sim.SetAnswer("unused .", "1048576");
    m_sim.Console().ScriptPrefix("include ", Behaviour::Answer("tftp-timeout"));
    // This thread is the user interface's: the bridge shows a question only here.
    CUIThreadBridge bridge(m_notify->Notifier(), *m_notify);
    // The compile has to return this code and not wait for good: it runs on the very thread that
    // must show the question.
    EXPECT_EQ(m_pFacade->CompileProcedure(m_start.get()), CLumoHWInterface::kScriptTimeout);
    EXPECT_FALSE(bridge.BackstopFired()) << "the compile waited for the thread it runs on";
    EXPECT_EQ(bridge.Shown(), (std::vector<CUIThreadBridge::SShown>{{HIX_NOTIFY_TFTP_TIMEOUT, true}}));
    // The message carries the name as the user typed it, not the cleaned form used for the file.
    EXPECT_EQ(m_notify->Texts(HIX_NOTIFY_TFTP_TIMEOUT), std::vector<std::wstring>{L" Line\tScan+\u00e9long name "});
}

TEST_F(ProcedureCompile, TheScriptHoldsInitialiseContextsAndStatesUnderOneSafeBaseName)
{
    ConnectCompiling();
    // Exactly one megabyte still counts as enough, so the script starts without the forget lines.
    m_sim.SetAnswer("unused .", "1048576");
    int nResult = -1;
    const Lines sent = Sent([&] { nResult = m_pFacade->CompileProcedure(m_start.get()); });
    EXPECT_EQ(nResult, 0);
    // The name cut to ten characters, its tab and non-ASCII letter made part of one word.
    EXPECT_EQ(Script(), ": Line_Scan__5_3_Initialize\r\n"
                        "0 stopproc !\r\n0 pauseproc !\r\n0 stopatend !\r\n0 interruptprocedure !\r\n"
                        "0 scanparamchange !\r\n0 LmqSHandshake !\r\n0 driftupdate !\r\n;\r\n"
                        "CTXT: ctxt_1_2_0\r\n"
                        ": Line_Scan__5_3_SetupCtxt\r\nctxt-setup\r\n;\r\n"
                        "st: Main\r\n");
    // The definitions travel in the file; the console gets only the space query and the include
    // line.
    EXPECT_EQ(sent, (Lines{"unused .", "include Scripts\\Line_Scan__long_name_3.fs"}));
    EXPECT_TRUE(m_pHW->PendingCommands().empty());
    EXPECT_TRUE(Payloads(HIX_NOTIFY_RECOMPILE_ALL).empty());
}

TEST_F(ProcedureCompile, ADictionaryBelowOneMegabyteForgetsEveryProcedureCompiledBefore)
{
    ConnectCompiling();
    m_sim.SetAnswer("unused .", "1048575");
    EXPECT_EQ(m_pFacade->CompileProcedure(m_start.get()), 0);
    // The first 42 characters are 14 for the forget line, 21 for the marker line, both with their
    // line ends, and 7 for the start of the first word. The marker is made anew because running it
    // also removes the marker itself.
    EXPECT_EQ(Script().substr(0, 42), "forget-stuff\r\nmarker forget-stuff\r\n: Line_");
    // The payload is the number of the procedure being compiled.
    EXPECT_TRUE(WaitForPayload(HIX_NOTIFY_RECOMPILE_ALL, 3));
}

TEST_F(ProcedureCompile, AFailedCompileLeavesNothingPendingForTheNextOperation)
{
    ConnectCompiling();
    // Low space makes the script begin with the forget lines, so the checks below also show that
    // these do not reach the controller when the compile fails.
    m_sim.SetAnswer("unused .", "1048575");
    m_pGenerator->m_bFail = true;
    int nResult = 0;
    const Lines sent = Sent([&] { nResult = m_pFacade->CompileProcedure(m_start.get()); });
    // The failure shows before anything is written or loaded: no include line is sent and no
    // script file exists.
    EXPECT_NE(nResult, 0);
    EXPECT_EQ(sent, Lines{"unused ."});
    EXPECT_TRUE(m_pHW->PendingCommands().empty());
    EXPECT_FALSE(std::filesystem::exists(Program() / "Scripts" / "Line_Scan__long_name_3.fs"));
    // The next list goes out alone, the controller never left in the middle of a definition.
    EXPECT_EQ(Sent([&] { m_pFacade->Pause(); }), Lines{"1 pauseproc !"});
}

TEST_F(ProcedureCompile, AnotherItemOrAClosedGateCompilesNothingAndSendsNothing)
{
    ConnectCompiling();
    // Left-over lines must be cleared even when the item is not a start item and nothing is
    // compiled, or the next list would carry them along.
    m_pHW->PendingCommands() = {L"stale"};
    EXPECT_EQ(Sent([&] { EXPECT_EQ(m_pFacade->CompileProcedure(m_state.get()), 0); }), Lines{});
    EXPECT_TRUE(m_pHW->PendingCommands().empty());
    EXPECT_EQ(m_pFacade->CompileProcedure(nullptr), 0);

    // Each version is one below its threshold, so neither kernel opens the gate. The compile then
    // reports 0, the same as success.
    m_pHW->SetKernelVersionsForTesting(699, 99);
    EXPECT_EQ(Sent([&] { EXPECT_EQ(m_pFacade->CompileProcedure(m_start.get()), 0); }), Lines{});
}

TEST_F(ProcedureCompile, WithoutAControllerTheCompileAnswersNotConnected)
{
    // No claim is made in this test, so the result must be the separate not-connected code and not
    // the 0 of a compile that had nothing to do.
    EXPECT_EQ(m_pFacade->CompileProcedure(m_start.get()), CLumoHWInterface::kNotConnected);
    Settle();
    EXPECT_TRUE(m_lines.Lines().empty());
}

}  // namespace
}  // namespace hix_procedure_control_test
