// Compiled procedures and the global state against the controller simulator that checks the
// words the PC defines, as a controller refuses what it cannot compile.

#include <algorithm>
#include <filesystem>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hix/forth/LmqForthCmdGenerator.h"
#include "hix/link/ProgramFolder.h"
#include "hix/tests/LinkTestSupport.h"
#include "kzo/items/ActionSubKzoItem.h"
#include "kzo/items/StateItem.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/ModelRecords.h"
#include "kzo/tests/support/PaletteBlockModel.h"
#include "nubo/Nubo.h"
#include "platform/Format.h"
#include "platform/Text.h"

namespace hix_checked_procedure_test {
namespace {

using namespace link_test;
using platform::Format;

// Ends each generated word and script name, as in My_Proc_4.fs, and is the number written to
// LmqStartProc. Literals with a 4 in the tests depend on it.
constexpr int32_t kProcedureNumber = 4;

// The procedure generator with the base's item lines: the start's names, the delays, the
// condition and watch tests.
class CBaseItemLinesGenerator : public CLmqForthCmdGenerator {
public:
    CommandList GetSetPropertyCommands(CKzoItem* pItem, int bProcedure, int32_t nStateID, ParamCommandList* pRecords,
                                       int32_t nNotifyID, CActionPrimitive* pActionItem, bool bSilent) override
    {
        // The qualified call goes straight to the base version and passes over that of
        // CLmqForthCmdGenerator; everything else the generator does stays as that class has it.
        return CForthCommandGenerator::GetSetPropertyCommands(pItem, bProcedure, nStateID, pRecords, nNotifyID,
                                                              pActionItem, bSilent);
    }
};

// Fixture for compiling procedures from palette blocks. A test calls ConnectChecked first, builds
// its items with Make, joins them with Connect, hands them over with SetProcedure and then
// compiles or starts the global state. It judges the result by the simulator's dictionary, the
// console lines or the script file written under Scripts.
class CheckedProcedure : public LinkFixture {
protected:
    void SetUp() override
    {
        LinkFixture::SetUp();
        ASSERT_TRUE(m_model.Loaded());
        // Switched on before any test connects, so that the start-up dialogue is checked too and
        // its definitions are known when a script uses them.
        m_sim.CheckWords(true);
    }
    void TearDown() override
    {
        // A test may end before the server was armed, so only an armed one is shut down, and that
        // before the base fixture is taken apart.
        if (m_bTftpArmed)
            disarm_tftp();
        LinkFixture::TearDown();
    }

    // Claims the controller through the whole start-up dialogue, every line checked, and serves
    // the program's folder to it as the start-up dialogue would on the controller's network.
    void ConnectChecked()
    {
        Connect();
        // Installed after the dialogue, so it affects only what the test generates from here on.
        m_pHW->SetGenerator(std::make_shared<CBaseItemLinesGenerator>());
        const std::string root = platform::ToWindows1252(hix::GetProgramFolder());
        // A free port on the loopback address, since the usual TFTP port 69 may be taken or need
        // special rights. The controller is told the same number below; with a different one it
        // could not fetch the scripts.
        const uint16_t nTftpPort = sim::PickFreeUdpPort(platform::kIpv4Loopback);
        ASSERT_NE(nTftpPort, 0);
        ASSERT_EQ(arm_tftp("KyvTechnology", root.c_str(), "127.0.0.1", nTftpPort, "tftpserver.log"), 0);
        // Set as soon as arming succeeds, because the checks that follow can leave this method
        // early and TearDown must still disarm the server.
        m_bTftpArmed = true;
        ASSERT_TRUE(m_pHW->ExecuteCommand(L"s\" KyvTechnology\" fpath only-path", true, true).has_value());
        ASSERT_TRUE(m_pHW->ExecuteCommand(std::to_wstring(nTftpPort) + L" to tftpd-port", true, true).has_value());
        EXPECT_TRUE(m_sim.Dictionary().IsDefined("PauseLmqState")) << "the prelude was taken";
    }

    // Takes a block of the given kind from the palette model and renames it; the name becomes part
    // of the generated words. A missing kind is a test failure but gives null, which Connect
    // checks for.
    template <class T = CActionPrimitive>
    T* Make(EKzoItemType eType, const wchar_t* pszName)
    {
        T* pItem = m_model.Block<T>(eType);
        EXPECT_NE(pItem, nullptr) << "no delivered kind " << eType;
        if (pItem != nullptr) {
            pItem->SetName(pszName);
            // Only action items carry a notify ID. They get consecutive numbers in the order they
            // are made, so no two in a test share one.
            if (auto* pAction = dynamic_cast<CActionPrimitive*>(pItem))
                pAction->SetNotifyID(m_nNextNotify++);
        }
        return pItem;
    }
    // Joins an output pin of one item to an input pin of another, both looked up by pin type;
    // ConnectItem answers 0 on success. Declaring this overload hides the fixture's own Connect
    // without arguments, so the using line below brings it back.
    static void Connect(CKzoItem* pFrom, EKzoPinType eOut, CKzoItem* pTo, EKzoPinType eIn)
    {
        ASSERT_NE(pFrom, nullptr);
        ASSERT_NE(pTo, nullptr);
        ASSERT_EQ(CKzoItem::ConnectItem(pFrom, pFrom->GetOutputPinFromType(eOut), pTo, pTo->GetInputPinFromType(eIn)), 0);
    }
    using LinkFixture::Connect;

    // Makes the items the facade's current procedure, replacing the one before. The list holds
    // only the top level, that is start, states and stop; what lies inside a state or loop is
    // reached through AddChildItem.
    void SetProcedure(const wchar_t* pszName, const wchar_t* pszType, std::list<CKzoItem*> items)
    {
        SProcedureInfo info;
        info.m_strName = pszName;
        info.m_strProcType = pszType;
        info.m_nProcNumber = kProcedureNumber;
        info.m_lstItems = std::move(items);
        m_pFacade->SetProcedure(info);
    }
    // The word the generator gives an item: name, item ID, procedure number. Item 12 called
    // Approach becomes Approach_12_4. Spaces are not replaced here, so callers pass My_Proc for a
    // procedure named My Proc.
    static std::string Word(CKzoItem* pItem, const char* pszName)
    {
        return Format("%s_%d_%d", pszName, pItem->GetId(), kProcedureNumber);
    }
    // The watcher word of a state, built from its ID alone: Watch_12_4 for state 12, whatever its
    // name.
    static std::string Watcher(CKzoItem* pState) { return Format("Watch_%d_%d", pState->GetId(), kProcedureNumber); }
    // The console's lines in the order they arrived, once everything sent has arrived.
    size_t Mark()
    {
        // Without the flush a line still on its way would be counted after the mark and turn up in
        // LinesSince.
        EXPECT_TRUE(m_sim.Console().Flush(kGenerous));
        return m_sim.Console().Lines().size();
    }
    std::vector<std::string> LinesSince(size_t nMark)
    {
        EXPECT_TRUE(m_sim.Console().Flush(kGenerous));
        const std::vector<std::string> lines = m_sim.Console().Lines();
        // The mark is limited to the present number of lines, so a console holding fewer than
        // before gives an empty list and not an iterator past the end.
        return std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(std::min(nMark, lines.size())),
                                        lines.end());
    }

    CPaletteBlockModel m_model;   // loaded before the fixture moves the program folder
    int32_t m_nNextNotify = 60;
    bool m_bTftpArmed = false;
};

// Works in two halves. First the whole procedure compiles and its words are found in the
// dictionary; then a copy of the script with one broken name must be refused at the right line,
// which proves that the simulator really checks the words.
TEST_F(CheckedProcedure, AProcedureWithConditionsWatchersAndLoopsIsTakenWordForWord)
{
    ConnectChecked();
    // Start, a state with a delay, a watch item, a condition whose branches join in a delay
    // before a loop, a second state with a delay, and the stop.
    CKzoItem* pStart = Make(kItemStart, L"Start");
    auto* pFirst = Make<CStateItem>(kItemState, L"Approach");
    auto* pSecond = Make<CStateItem>(kItemState, L"Retract");
    CKzoItem* pStop = Make(kItemStop, L"Stop");
    CKzoItem* pDelay = Make(kItemDelay, L"Settle");
    CKzoItem* pWatch = Make(kItemWatch, L"Touch");
    CKzoItem* pCondition = Make(kItemCondition, L"Close");
    CKzoItem* pYes = Make(kItemDelay, L"Near");
    CKzoItem* pNo = Make(kItemDelay, L"Far");
    CKzoItem* pJoin = Make(kItemDelay, L"Join");
    auto* pLoop = Make<CActionSubKzoItem>(kItemLoop, L"Repeat");
    CKzoItem* pInLoop = Make(kItemDelay, L"Step");
    CKzoItem* pLast = Make(kItemDelay, L"Rest");
    // The cast gives the braced list a single element type, as pLoop has a more derived one. The
    // delay inside the loop is left out here because its parent is the loop, not the state.
    for (CKzoItem* pItem : {pDelay, pWatch, pCondition, pYes, pNo, pJoin, static_cast<CKzoItem*>(pLoop)})
        pFirst->AddChildItem(pItem);
    pLoop->AddChildItem(pInLoop);
    pSecond->AddChildItem(pLast);
    Connect(pStart, kPinStartOutput, pFirst, kPinStateInitializeIn);
    Connect(pFirst, kPinStateOutput, pSecond, kPinStateInitializeIn);
    Connect(pSecond, kPinStateOutput, pStop, kPinStopInput);
    Connect(pWatch, kPinWatchTrueOut, pStop, kPinStopInput);
    Connect(pDelay, kPinDelayOutput, pCondition, kPinConditionInput);
    Connect(pCondition, kPinConditionTrueOut, pYes, kPinDelayInput);
    Connect(pCondition, kPinConditionFalseOut, pNo, kPinDelayInput);
    Connect(pYes, kPinDelayOutput, pJoin, kPinDelayInput);
    // Both branches end on the same input pin of pJoin, so the generator has to bring them
    // together before the loop.
    Connect(pNo, kPinDelayOutput, pJoin, kPinDelayInput);
    Connect(pJoin, kPinDelayOutput, pLoop, kPinLoopInput);
    SetProcedure(L"My Proc", L"Scan", {pStart, pFirst, pSecond, pStop});

    EXPECT_EQ(m_pFacade->CompileProcedure(pStart), 0);
    // A copy of the dictionary as it stands after the compile; the later CheckWords call does not
    // change it.
    const sim::ForthDictionary dictionary = m_sim.Dictionary();
    // The start item's word carries the procedure's name, not the item's own name Start, with the
    // space turned into an underscore.
    const std::string strBase = Word(pStart, "My_Proc");
    for (const std::string& name : {strBase, Word(pFirst, "Approach"), Word(pSecond, "Retract"), Word(pStop, "Stop"),
                                    Watcher(pFirst), Watcher(pSecond), strBase + "_Initialize", strBase + "_SetupCtxt"}) {
        EXPECT_TRUE(dictionary.IsDefined(name)) << name;
    }

    // The same script with the first watcher named otherwise is refused where its name is used.
    const std::filesystem::path scripts = Program() / "Scripts";
    std::string script = hix_test::ReadBytes(scripts / "My_Proc_4.fs");
    // Only the definition is renamed, not the places that use it, so the first use meets an
    // unknown word.
    const std::string header = ": " + Watcher(pFirst) + " ( hook -- )";
    const size_t at = script.find(header);
    ASSERT_NE(at, std::string::npos);
    script.replace(at, header.size(), ": Watch_0_0 ( hook -- )");
    kzo_test::WriteBytes(scripts / "Changed_4.fs", script);
    size_t nLine = 1;
    // ['] looks its word up while the definition is being compiled, so the refusal falls on this
    // line and not at run time. The closing space keeps Watch_3_4 from matching a longer name such
    // as Watch_3_40.
    const std::string use = "['] " + Watcher(pFirst) + " ";
    const size_t firstUse = script.find(use);
    ASSERT_NE(firstUse, std::string::npos);
    nLine += static_cast<size_t>(std::count(script.begin(), script.begin() + static_cast<std::ptrdiff_t>(firstUse), '\n'));
    m_sim.CheckWords(true);   // nothing of the first script is left to find, the prelude is sent again
    CommandList prelude{L"defer Generic_Procedure", L"defer Global_Watcher"};
    prelude.splice(prelude.end(), m_pHW->GetGenerator()->GetStartupDefinitions());
    for (const std::wstring& line : prelude) {
        const std::optional<std::string> reply = m_pHW->ExecuteCommand(line, true, true);
        // A refused console line is reported with its position, as in *the terminal*:1:, so a
        // reply containing :1 counts as a refusal.
        ASSERT_TRUE(reply && reply->find(":1") == std::string::npos) << platform::ToUtf8(line);
    }
    EXPECT_EQ(m_pHW->IncludeScript(L"include Scripts\\Changed_4.fs"), 41);
    // The expected log text names the script as it was included, the computed line and the missing
    // watcher, so a refusal for some other reason does not pass.
    const std::wstring expected = platform::FromWindows1252(
        Format("Scripts\\Changed_4.fs:%d: undefined word %s", static_cast<int>(nLine), Watcher(pFirst).c_str()));
    EXPECT_NE(RunLog().find(expected), std::wstring::npos) << platform::ToUtf8(expected);
}

TEST_F(CheckedProcedure, TheDefaultGlobalStateIsTakenAfterThePrelude)
{
    ConnectChecked();
    const size_t nMark = Mark();
    m_pFacade->StartGlobalState(true);
    // Pins the length of the default state's script as sent; adding or removing a generated line
    // changes this number.
    EXPECT_EQ(LinesSince(nMark).size(), 26u);
    EXPECT_TRUE(m_pFacade->IsGlobalStateRunning());
    EXPECT_TRUE(m_sim.Dictionary().IsDefined("StartDefaultGlobalState"));
}

TEST_F(CheckedProcedure, TheGlobalProcedureRunsOnlyOnceItsStatesAreCompiled)
{
    ConnectChecked();
    CKzoItem* pStart = Make(kItemStart, L"Start");
    auto* pState = Make<CStateItem>(kItemState, L"Idle");
    CKzoItem* pDelay = Make(kItemDelay, L"Tick");
    pState->AddChildItem(pDelay);
    Connect(pStart, kPinStartOutput, pState, kPinStateInitializeIn);
    SetProcedure(L"Global", SProcedureInfo::GLOBAL_PROCEDURE_TYPE, {pStart, pState});
    const std::string strStart = "' " + Word(pStart, "Global") + " is globalstate";

    // Before the compile the controller does not know the start word.
    size_t nMark = Mark();
    // All three lines go out even though the start word is unknown. The refusal shows only in the
    // running flag, which stays false.
    m_pFacade->StartGlobalState(false);
    EXPECT_EQ(LinesSince(nMark), (std::vector<std::string>{"FALSE ShutDown? !", strStart, "start-global-state"}));
    EXPECT_FALSE(m_pFacade->IsGlobalStateRunning());

    EXPECT_EQ(m_pFacade->CompileProcedure(pStart), 0);
    nMark = Mark();
    m_pFacade->StartGlobalState(false);
    // The same three lines as before the compile; the only difference is that the tick now finds
    // its word.
    EXPECT_EQ(LinesSince(nMark), (std::vector<std::string>{"FALSE ShutDown? !", strStart, "start-global-state"}));
    EXPECT_TRUE(m_pFacade->IsGlobalStateRunning());

    // Now a procedure is started by handing it to the global state.
    CKzoItem* pScanStart = Make(kItemStart, L"Start");
    SetProcedure(L"Scan 1", L"Scan", {pScanStart});
    CommandList start;
    // The commands are only generated and compared here, not sent, so Scan 1 need not be compiled.
    m_pHW->GetGenerator()->GetStartProcedureCommands(pScanStart, start);
    EXPECT_EQ(start, (CommandList{platform::FromWindows1252("' " + Word(pScanStart, "Scan_1") + " is Generic_Procedure"),
                                  L"4 LmqStartProc !"}));
}

TEST_F(CheckedProcedure, WithoutAStartItemTheGlobalStateSendsOnlyTheShutdownReset)
{
    ConnectChecked();
    SetProcedure(L"Global", SProcedureInfo::GLOBAL_PROCEDURE_TYPE, {});
    const size_t nMark = Mark();
    m_pFacade->StartGlobalState(false);
    EXPECT_EQ(LinesSince(nMark), std::vector<std::string>{"FALSE ShutDown? !"});
    // The error text is waited for, as it may reach the log after StartGlobalState has returned.
    EXPECT_TRUE(WaitForNotice([&] {
        const std::vector<std::wstring> texts = Texts(kLogCode);
        return std::find(texts.begin(), texts.end(), L"Error in getting Start item") != texts.end();
    }));
}

// A condition on a loop's running index reads the count from the loop's own variable, which the
// compile defines.
TEST_F(CheckedProcedure, AConditionOnALoopsIndexReadsTheLoopsCount)
{
    ConnectChecked();
    CKzoItem* pStart = Make(kItemStart, L"Start");
    auto* pState = Make<CStateItem>(kItemState, L"Passes");
    CKzoItem* pStop = Make(kItemStop, L"Stop");
    auto* pLoop = Make<CActionSubKzoItem>(kItemLoop, L"Repeat");
    CKzoItem* pCondition = Make(kItemCondition, L"FirstPass");
    CKzoItem* pYes = Make(kItemDelay, L"Short");
    CKzoItem* pNo = Make(kItemDelay, L"Long");
    pState->AddChildItem(pLoop);
    // The condition must be a child of the loop, because the loop index i has a meaning only
    // inside the loop's body.
    for (CKzoItem* pItem : {pCondition, pYes, pNo})
        pLoop->AddChildItem(pItem);
    // Points at the condition's own parameter, so the assignments below change the item itself.
    // Item, parameter number and storage kind belong together: the kind makes the generator follow
    // the reference instead of using a stored value.
    CKzoParam* pOperand = pCondition->GetPropertyReference(100);
    ASSERT_NE(pOperand, nullptr);
    pOperand->m_pRefItem = pLoop;
    pOperand->m_nRefParamID = 101;   // the loop's index
    pOperand->m_nStorageKind = KZO_PARAM_REFERENCE;
    Connect(pStart, kPinStartOutput, pState, kPinStateInitializeIn);
    Connect(pState, kPinStateOutput, pStop, kPinStopInput);
    Connect(pCondition, kPinConditionTrueOut, pYes, kPinDelayInput);
    Connect(pCondition, kPinConditionFalseOut, pNo, kPinDelayInput);
    SetProcedure(L"Passes", L"Scan", {pStart, pState, pStop});

    EXPECT_EQ(m_pFacade->CompileProcedure(pStart), 0);
    const std::string script = hix_test::ReadBytes(Program() / "Scripts" / "Passes_4.fs");
    // For a loop with ID 12 this is Count_100_12_4, the variable that holds the number of passes.
    const std::string count = Word(pLoop, "Count_100");
    EXPECT_NE(script.find("variable " + count + " "), std::string::npos) << script;
    // FOR counts i down, from one less than the count to 0, so count minus i rises: with 5 passes
    // i runs from 4 to 0 and the condition sees 1 to 5.
    EXPECT_NE(script.find(count + " @  i -"), std::string::npos) << script;
    EXPECT_TRUE(m_sim.Dictionary().IsDefined(Word(pState, "Passes")));
}

// A condition whose branches join in a loop opens that loop once, and a delay in a watch item's
// branch waits with the default watcher: the state's own is not defined before its end.
TEST_F(CheckedProcedure, AJoinIntoALoopOpensItOnceAndAWatchBranchDelayIsTaken)
{
    ConnectChecked();
    CKzoItem* pStart = Make(kItemStart, L"Start");
    auto* pState = Make<CStateItem>(kItemState, L"Approach");
    CKzoItem* pStop = Make(kItemStop, L"Stop");
    CKzoItem* pFirst = Make(kItemDelay, L"Settle");
    CKzoItem* pCondition = Make(kItemCondition, L"Close");
    CKzoItem* pYes = Make(kItemDelay, L"Near");
    CKzoItem* pNo = Make(kItemDelay, L"Far");
    auto* pLoop = Make<CActionSubKzoItem>(kItemLoop, L"Repeat");
    CKzoItem* pInLoop = Make(kItemDelay, L"Step");
    CKzoItem* pWatch = Make(kItemWatch, L"Touch");
    CKzoItem* pInWatch = Make(kItemDelay, L"Calm");
    // pInWatch is a child of the state like the others; only its connection from the watch item's
    // true pin, made below, puts it in the watch branch.
    for (CKzoItem* pItem : {pFirst, pCondition, pYes, pNo, static_cast<CKzoItem*>(pLoop), pWatch, pInWatch})
        pState->AddChildItem(pItem);
    pLoop->AddChildItem(pInLoop);
    Connect(pStart, kPinStartOutput, pState, kPinStateInitializeIn);
    Connect(pState, kPinStateOutput, pStop, kPinStopInput);
    Connect(pFirst, kPinDelayOutput, pCondition, kPinConditionInput);
    Connect(pCondition, kPinConditionTrueOut, pYes, kPinDelayInput);
    Connect(pCondition, kPinConditionFalseOut, pNo, kPinDelayInput);
    Connect(pYes, kPinDelayOutput, pLoop, kPinLoopInput);
    Connect(pNo, kPinDelayOutput, pLoop, kPinLoopInput);
    Connect(pWatch, kPinWatchTrueOut, pInWatch, kPinDelayInput);
    Connect(pInWatch, kPinDelayOutput, pStop, kPinStopInput);
    SetProcedure(L"Join", L"Scan", {pStart, pState, pStop});

    EXPECT_EQ(m_pFacade->CompileProcedure(pStart), 0);
    const std::string script = hix_test::ReadBytes(Program() / "Scripts" / "Join_4.fs");
    size_t nFors = 0;
    // Counts the loop openings in the script. Writing the loop out once for each branch would give
    // 2, although the controller would still accept the words.
    for (size_t at = script.find("1 - FOR"); at != std::string::npos; at = script.find("1 - FOR", at + 1))
        ++nFors;
    EXPECT_EQ(nFors, 1u) << script;
    EXPECT_NE(script.find("['] LmqWatch ptghook_delay "), std::string::npos) << script;
    // The state's own watcher is still defined by the end of the script, even though the delay in
    // the watch branch used the default one.
    EXPECT_TRUE(m_sim.Dictionary().IsDefined(Watcher(pState)));
}

}  // namespace
}  // namespace hix_checked_procedure_test
