// Sweep contexts, sweep runs, PTG allocation and the drift sweep of the procedure vocabulary,
// built from the delivered palette against the controller simulator.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "hix/forth/LmqForthCmdGenerator.h"
#include "hix/tests/LinkTestSupport.h"
#include "hix/tests/support/FakeAcqControl.h"
#include "kzo/blocks/HWItem.h"
#include "kzo/blocks/PIControllerBase.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/KzoParamInfo.h"
#include "kzo/blocks/ScanProcessor.h"
#include "kzo/items/DriftSettingsItem.h"
#include "kzo/items/Excite.h"
#include "kzo/items/ScanAreaWindowItem.h"
#include "kzo/items/StateItem.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/ModelRecords.h"
#include "kzo/tests/support/PaletteBlockModel.h"

namespace hix_sweep_context_test {
namespace {

using namespace link_test;
using Gen = CLmqForthCmdGenerator;

// Together these two make the context names in the expected lines: state 12, procedure 3 and a
// running count give "ctxt_12_3_1", and the watcher of the same state is "Watch_12_3".
constexpr int32_t kProcedureNumber = 3;
constexpr int32_t kStateID = 12;

// Settings of a sweep item.
constexpr int32_t kParamCount = 100;
// 0 sets the target at once, 1 sweeps linearly and 2 plays a waveform. The mode picks the hook,
// the last line of a context and the word that starts the run.
constexpr int32_t kParamMode = 101;
constexpr int32_t kParamDuration = 102;
// 0 means no status bit. Otherwise the value counts from one while the lines count from zero: 2
// gives "1 i_ptgbitset" and "21 statbit-set", and 1 gives "0 i_ptgbitset" and "20 statbit-set".
constexpr int32_t kParamStatusBits = 103;
// 0 takes an input PTG ("idtptgs", kept in fginptg) and 1 an output PTG ("odtptgs", kept in
// fgoutptg). Another value such as 2 allocates nothing and yields the fixed text "idtptg1".
constexpr int32_t kParamPTGKind = 104;
// Settings of a channel lie together and channels are ten apart: 200 and 202 belong to the first,
// 210 to the second.
constexpr int32_t kParamFirstTarget = 200;
constexpr int32_t kParamFirstRelative = 202;
constexpr int32_t kParamSecondTarget = 210;
constexpr int32_t kScanCoordinateX = 175;
constexpr int32_t kScanCoordinateY = 176;
constexpr int32_t kDriftTime = 109;

// Marker kinds of the packets that reach the acquisition control when a background hook is taken
// for a sweep and when it is given back.
constexpr uint32_t kPacketHookTaken = 2001;
constexpr uint32_t kPacketHookReleased = 2002;

// Fixture that joins a command generator, a block model and the controller simulator. Tests either
// compare the lines the generator writes into a list, which are not sent, or the lines that really
// reached the simulator after Mark(). The distinction matters for PTGs: a foreground allocation is
// text in the list, while a background allocation is sent during generation and changes what the
// simulator holds.
class SweepContext : public LinkFixture {
protected:
    void SetUp() override
    {
        // The base set-up has to come first, because the steps below use the facade and the
        // hardware, which this class does not create.
        LinkFixture::SetUp();
        ASSERT_TRUE(m_model.Loaded());
        m_pFacade->SetILControl(&m_acq);
        Connect();
        m_pHW->SetGenerator(m_pGenerator);
        // The facade and the hardware get the same fake, so that the packets Kinds() reads are
        // collected in one place whichever of the two reports them.
        m_pHW->SetAcqControl(&m_acq);
        // Gives the facade procedure number 3, from which the names in the expected lines are
        // built. A test that needs the global variables replaces this procedure later.
        SetProcedure(L"Scan", L"Scan");
        m_pScanner = m_model.Block<CScanProcessor>(kItemScanProcessor);
        ASSERT_NE(m_pScanner, nullptr);
    }

    void SetProcedure(const wchar_t* pszName, const wchar_t* pszType)
    {
        SProcedureInfo info;
        info.m_strName = pszName;
        info.m_strProcType = pszType;
        info.m_nProcNumber = kProcedureNumber;
        m_pFacade->SetProcedure(info);
    }
    // Connects an output of one item to an input of another, with 0 from ConnectItem meaning
    // success. The ASSERT macros leave this helper but not the calling test, so a caller runs on
    // after a failed connection, with the failure recorded.
    static void Wire(CKzoItem* pFrom, EKzoPinType eOut, CKzoItem* pTo, EKzoPinType eIn)
    {
        ASSERT_NE(pFrom, nullptr);
        ASSERT_NE(pTo, nullptr);
        ASSERT_EQ(CKzoItem::ConnectItem(pFrom, pFrom->GetOutputPinFromType(eOut), pTo, pTo->GetInputPinFromType(eIn)), 0);
    }
    // A sweep item of the kind whose first control is the scan processor's X offset.
    CHWItem* Sweep(int nMode, int nPTGKind = 0, EKzoItemType eType = kItemSweepContext1)
    {
        auto* pSweep = m_model.Block<CHWItem>(eType);
        EXPECT_NE(pSweep, nullptr);
        if (pSweep == nullptr)
            return nullptr;
        pSweep->SetIntPropertyValue(kParamMode, nMode, nullptr);
        pSweep->SetIntPropertyValue(kParamPTGKind, nPTGKind, nullptr);
        pSweep->SetIntPropertyValue(kParamStatusBits, 0, nullptr);   // no PTG bit
        // This connection is why "ScanProc1 XO9Ctrl" appears in the expected control lines: the
        // generator takes the control's name from the input that the channel leads to.
        Wire(pSweep, kPinSweepContextChannel1Out, m_pScanner, kPinScanProcessorInput651);
        return pSweep;
    }
    // Returns the marker kinds in order of arrival. Mark() does not reset this list, so a test
    // that runs two sweeps expects the packets of the first as well.
    std::vector<uint32_t> Kinds() const
    {
        std::vector<uint32_t> kinds;
        for (const tagSLumoAcqDataEx* pPacket : m_acq.Notifications())
            kinds.push_back(pPacket->m_sMarker.m_nKind);
        return kinds;
    }
    // Converts the wide command lines to UTF-8, so that they can be compared with narrow literals
    // and printed readably by gtest.
    static std::vector<std::string> Strings(const CommandList& list)
    {
        std::vector<std::string> lines;
        for (const std::wstring& line : list)
            lines.push_back(platform::ToUtf8(line));
        return lines;
    }

    FakeAcqControl m_acq;   // outlives the facade, which the base takes down
    CPaletteBlockModel m_model;
    // GoogleTest builds a new fixture object for each test, so the generator starts with empty
    // hooks, a count of zero and no PTG allocated. That is why the first context in a test is
    // numbered 1.
    std::shared_ptr<Gen> m_pGenerator = std::make_shared<Gen>();
    CScanProcessor* m_pScanner = nullptr;
};

// --- Contexts ---

TEST_F(SweepContext, ContextsOnTheForegroundHookAreNamedByStateProcedureAndCount)
{
    // A linear sweep and a set. The two contexts still get the same kind of lines, as the
    // difference between modes 0 and 1 shows up in the run and not in the context.
    CHWItem* pFirst = Sweep(1);
    CHWItem* pSecond = Sweep(0);
    CommandList list;
    CommandList names;
    // State 12 puts the context on the foreground hook, and the returned hook tells the caller
    // where it went. The first context also allocates: "dup fginptg !" stores the PTG number and
    // leaves a copy on the stack for ctxt-push. The second fetches the stored number with "fginptg
    // @", so both share one PTG.
    EXPECT_EQ(m_pGenerator->GetSweepContextCommands(pFirst, list, &names, kStateID, pFirst),
              m_pGenerator->GetContextHook(Gen::kPtgHook));
    EXPECT_NE(m_pGenerator->GetSweepContextCommands(pSecond, list, &names, kStateID, pSecond), nullptr);
    EXPECT_EQ(Strings(list), (std::vector<std::string>{
                                 "idtptgs getPTG dup fginptg ! ptghook ctxt-push",
                                 "ptghook ['] ctxt_12_3_1 TopCTXT->Name",
                                 "0 abs-swp ScanProc1 XO9Ctrl ptghook sc-add-ctrl",
                                 "ptghook PTGTime f@ swp-linmode",
                                 "fginptg @ ptghook ctxt-push",
                                 "ptghook ['] ctxt_12_3_2 TopCTXT->Name",
                                 "0 abs-swp ScanProc1 XO9Ctrl ptghook sc-add-ctrl",
                                 "ptghook PTGTime f@ swp-linmode",
                             }));
    // The declarations of the names go into a list of their own, apart from the lines that use
    // them. Callers that pass nullptr for it get the same context lines without declarations.
    EXPECT_EQ(Strings(names), (std::vector<std::string>{"CTXT: ctxt_12_3_1", "CTXT: ctxt_12_3_2"}));

    // The same owner, state and data again: refused, nothing written.
    list.clear();
    // A hook entry is identified by owner, state and data together. The repeat must leave both
    // lists alone, since a second push would put the hook's entries out of step with the
    // controller's stack.
    EXPECT_EQ(m_pGenerator->GetSweepContextCommands(pFirst, list, &names, kStateID, pFirst), nullptr);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(names.size(), 2u);
}

TEST_F(SweepContext, WaveformModeAndAnUnknownPTGKindChooseHookAndPTGText)
{
    // A waveform takes an output PTG although the item's PTG kind is 0, so here the mode overrides
    // the kind. Its last line selects the waveform mode in place of a linear ramp over PTGTime.
    CommandList list;
    CHWItem* pWave = Sweep(2);
    EXPECT_EQ(m_pGenerator->GetSweepContextCommands(pWave, list, nullptr, kStateID, pWave),
              m_pGenerator->GetContextHook(Gen::kAwgHook));
    EXPECT_EQ(Strings(list), (std::vector<std::string>{
                                 "odtptgs getPTG dup fgoutptg ! awghook ctxt-push",
                                 "awghook ['] ctxt_12_3_1 TopCTXT->Name",
                                 "0 abs-swp ScanProc1 XO9Ctrl awghook sc-add-ctrl",
                                 "PTG-oAWG awghook swp-awgmode",
                             }));
    list.clear();
    // Kind 2 is neither input nor output. The text then names a fixed PTG and has no getPTG and no
    // variable, so there is nothing for a later sweep to fetch.
    CHWItem* pOdd = Sweep(1, 2);
    ASSERT_NE(m_pGenerator->GetSweepContextCommands(pOdd, list, nullptr, kStateID, pOdd), nullptr);
    EXPECT_EQ(Strings(list).front(), "idtptg1 ptghook ctxt-push");
}

TEST_F(SweepContext, BackgroundContextsTakeTheSimulatorsPTGsUntilNoneIsLeft)
{
    CommandList list;
    // A state of -1 stands for a sweep outside a procedure. It goes to the background hook, whose
    // PTG is allocated on the controller while the lines are still being generated.
    CHWItem* pFirst = Sweep(1);
    Mark();
    ASSERT_EQ(m_pGenerator->GetSweepContextCommands(pFirst, list, nullptr, -1, pFirst),
              m_pGenerator->GetContextHook(Gen::kBgPtgHook));
    // The closing "." prints the PTG number, so the generator can tell whether it got one. The
    // context lines then start from the stored "bgptg @" and carry no allocation.
    EXPECT_EQ(SentSinceMark(), std::vector<std::string>{"idtptgs getPTG dup bgptg ! ."});
    EXPECT_EQ(Strings(list), (std::vector<std::string>{
                                 "bgptg @ bgptghook ctxt-push",
                                 "0 abs-swp ScanProc1 XO9Ctrl bgptghook sc-add-ctrl",
                                 "bgptghook PTGTime f@ swp-linmode",
                             }));
    EXPECT_EQ(m_sim.HeldPTGs(), std::vector<int>{1});
    // An output PTG for the next one: the pools are one set of eight on the simulator.
    list.clear();
    CHWItem* pSecond = Sweep(1, 1);
    // The next PTG is number 2 and is stored in bgptg as well, so the variable no longer knows
    // about number 1.
    ASSERT_NE(m_pGenerator->GetSweepContextCommands(pSecond, list, nullptr, -1, pSecond), nullptr);
    EXPECT_EQ(m_sim.HeldPTGs(), (std::vector<int>{1, 2}));

    // The entry of a background context has no name: its release begins with an empty line.
    CCtxtHook* pHook = m_pGenerator->GetContextHook(Gen::kBgPtgHook);
    // Set by hand before the release, so that this background hook takes part in it and its two
    // entries are dropped.
    pHook->m_bClearOnCompile = 1;
    list.clear();
    m_pGenerator->GetReleaseAllContextsCommands(list);
    // Two entries give two groups of three lines: the name, which is empty here, the PTG release
    // and the drop. The lines are only written to the list, so the simulator still holds PTGs 1
    // and 2 afterwards.
    EXPECT_EQ(Strings(list), (std::vector<std::string>{"", "bgptg @ ReleasePTG", "bgptghook ctxt-drop", "",
                                                         "bgptg @ ReleasePTG", "bgptghook ctxt-drop"}));
    EXPECT_TRUE(pHook->m_lstEntries.empty());
    // The variable holds the second PTG; the first stays taken until the board is reset.
    ASSERT_TRUE(m_pHW->ExecuteCommand(L"bgptg @ ReleasePTG", true, true));
    EXPECT_EQ(m_sim.HeldPTGs(), std::vector<int>{1});

    // All eight held: no context and no lines.
    for (int i = 0; i < sim::ControllerSim::kPTGCount; ++i)
        ASSERT_TRUE(m_pHW->ExecuteCommand(platform::Format(L"idtptgs getPTG dup p%d ! .", i), true, true));
    // One PTG was still held, so the eight requests above take the seven free ones and the last
    // finds none. That request still counts as an executed command, which is why the loop may
    // assert success.
    list.clear();
    // A new item rules out refusal as a duplicate, so the null result comes from the missing PTG.
    EXPECT_EQ(m_pGenerator->GetSweepContextCommands(Sweep(1), list, nullptr, -1, nullptr), nullptr);
    EXPECT_TRUE(list.empty());
}

TEST_F(SweepContext, AParameterContextWithoutAParameterIsLoggedAndMakesNothing)
{
    CommandList list;
    // The cast selects the overload that takes a parameter instead of an item. The failure shows
    // in three ways: a null hook, an untouched list and a line in the run log.
    EXPECT_EQ(m_pGenerator->GetSweepContextCommands(static_cast<CKzoParam*>(nullptr), list, nullptr, kStateID,
                                                    nullptr),
              nullptr);
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(WaitForText(L"CreateNewContext Failed\n"));
}

// --- Release ---

TEST_F(SweepContext, ReleaseLinesByHook)
{
    // One row per hook. The background hooks own a PTG, which is released before the context is
    // dropped. The foreground hooks only drop the context, because the sweeps of a procedure share
    // their PTG and it is released once for the whole compile.
    struct {
        int nHook;
        std::vector<std::string> lines;
    } const cases[] = {
        {Gen::kBgPtgHook, {"bgptg @ ReleasePTG", "bgptghook ctxt-drop"}},
        {Gen::kPtgHook, {"ptghook ctxt-drop"}},
        {Gen::kAwgHook, {"awghook ctxt-drop"}},
        {Gen::kDriftBgHook, {"driftbgptg @ ReleasePTG", "driftbghook ctxt-drop"}},
    };
    for (const auto& c : cases) {
        CommandList list;
        // No context was made in this test, so the lines follow from the hook itself and not from
        // its entries.
        m_pGenerator->GetReleaseContextCommands(m_pGenerator->GetContextHook(c.nHook), list);
        EXPECT_EQ(Strings(list), c.lines) << c.nHook;
    }
}

TEST_F(SweepContext, OnlyTheHooksMostRecentContextIsDroppedButAnyEntryIsRemovedWhenAsked)
{
    CHWItem* pFirst = Sweep(1);
    CHWItem* pSecond = Sweep(1);
    CommandList list;
    // Both contexts go onto the same hook in this order, which leaves the second one on top.
    m_pGenerator->GetSweepContextCommands(pFirst, list, nullptr, kStateID, pFirst);
    m_pGenerator->GetSweepContextCommands(pSecond, list, nullptr, kStateID, pSecond);
    CCtxtHook* pHook = m_pGenerator->GetContextHook(Gen::kPtgHook);

    list.clear();
    // The last argument says whether an entry below the top may be removed. With false the older
    // context stays as it is: no line is written and both entries remain.
    m_pGenerator->ReleaseContextHookEntry(pFirst->GetId(), list, kStateID, pFirst, false);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(pHook->m_lstEntries.size(), 2u);
    // With true the entry goes but still no line is written, because "ctxt-drop" takes the top
    // context and would drop the second sweep's instead of this one.
    m_pGenerator->ReleaseContextHookEntry(pFirst->GetId(), list, kStateID, pFirst, true);
    EXPECT_TRUE(list.empty());
    ASSERT_EQ(pHook->m_lstEntries.size(), 1u);
    // The second context is now the one remaining and the most recent, so this removal does write
    // the drop and leaves the hook empty.
    m_pGenerator->ReleaseContextHookEntry(pSecond->GetId(), list, kStateID, pSecond, true);
    EXPECT_EQ(Strings(list), std::vector<std::string>{"ptghook ctxt-drop"});
    EXPECT_TRUE(pHook->m_lstEntries.empty());
}

TEST_F(SweepContext, ReleasingTheCompileDropsItsPTGsAndNamedContexts)
{
    // Mode 1 uses the input PTG and the linear hook, mode 2 the output PTG and the waveform hook,
    // so the release has two variables and two hooks to deal with.
    CHWItem* pIn = Sweep(1);
    CHWItem* pOut = Sweep(2);
    CommandList list;
    m_pGenerator->GetSweepContextCommands(pIn, list, nullptr, kStateID, pIn);
    m_pGenerator->GetSweepContextCommands(pOut, list, nullptr, kStateID, pOut);
    list.clear();
    m_pGenerator->GetReleaseAllContextsCommands(list);
    // The PTGs are released first, one line per variable however many contexts used it. Then each
    // hook names its context and drops it. The count runs per hook, so both contexts are number 1
    // and have the same name.
    EXPECT_EQ(Strings(list), (std::vector<std::string>{"fginptg @ ReleasePTG", "fgoutptg @ ReleasePTG", "ctxt_12_3_1",
                                                         "ptghook ctxt-drop", "ctxt_12_3_1", "awghook ctxt-drop"}));
    EXPECT_TRUE(m_pGenerator->GetContextHook(Gen::kPtgHook)->m_lstEntries.empty());
    EXPECT_TRUE(m_pGenerator->GetContextHook(Gen::kAwgHook)->m_lstEntries.empty());
}

// --- PTGs ---

TEST_F(SweepContext, TheFirstSweepOfACompileAllocatesAndLaterOnesFetch)
{
    std::wstring strText;
    // Argument 0 asks for the input PTG and 1 for the output PTG. The first request returns the
    // allocating text and remembers it, so the next one returns a plain fetch of the variable.
    EXPECT_TRUE(m_pGenerator->GetProcedurePTGCommand(0, strText));
    EXPECT_EQ(strText, L"idtptgs getPTG dup fginptg !");
    EXPECT_TRUE(m_pGenerator->GetProcedurePTGCommand(0, strText));
    EXPECT_EQ(strText, L"fginptg @");
    // Forgets that a PTG was allocated, as the start of a new compile requires. Without it the
    // next compile would fetch a variable that its own lines had not filled.
    m_pGenerator->ResetProcedureFlags();
    m_pGenerator->GetProcedurePTGCommand(0, strText);
    EXPECT_EQ(strText, L"idtptgs getPTG dup fginptg !");

    SetProcedure(L"Global", SProcedureInfo::GLOBAL_PROCEDURE_TYPE);
    // A global procedure keeps its PTGs in variables with a leading "g", so its sweeps do not
    // overwrite the numbers held by an ordinary procedure.
    EXPECT_EQ(m_pGenerator->GetPTGVariableName(0), L"gfginptg");
    EXPECT_EQ(m_pGenerator->GetPTGVariableName(1), L"gfgoutptg");
    m_pGenerator->GetProcedurePTGCommand(1, strText);
    EXPECT_EQ(strText, L"odtptgs getPTG dup gfgoutptg !");
}

// --- Runs ---

TEST_F(SweepContext, AForegroundSweepRunIsFramedByItsPTGAndStatusBits)
{
    CHWItem* pSweep = Sweep(1);
    // Choice 2 becomes bit 1 in the lines below, since the settings count from one.
    pSweep->SetIntPropertyValue(kParamStatusBits, 2, nullptr);
    pSweep->SetDoublePropertyValue(kParamFirstTarget, 2.5, nullptr);
    // Makes the first target relative. The context above was declared with "abs-swp", so the run
    // has to switch the control to "rel-swp" with a sc-set-mode line.
    pSweep->SetIntPropertyValue(kParamFirstRelative, 1, nullptr, true);
    CommandList list;
    // The context is made before the run, which begins by calling it by its name, ctxt_12_3_1. The
    // list is then cleared, so that what follows is the run alone.
    m_pGenerator->GetSweepContextCommands(pSweep, list, nullptr, kStateID, pSweep);
    list.clear();
    m_pGenerator->GetSweepContextRunCommands(pSweep, true, list, kStateID, nullptr);
    const std::vector<std::string> lines = Strings(list);
    ASSERT_GE(lines.size(), 8u);
    // The PTG bit and status bit 21, which is 20 plus bit 1, are set before the context is called
    // and its mode written. The lines between this head and the tail checked below hold the
    // formatted values and are left unchecked.
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 5),
              (std::vector<std::string>{"fginptg @ ptgnum 1 i_ptgbitset", "21 statbit-set", "ctxt_12_3_1",
                                        "rel-swp ScanProc1 XO9Ctrl ptghook sc-set-mode", "['] Watch_12_3 ptghook"}));
    // The tail undoes the head: after the run word the context is buried, the PTG bit is set back
    // to 0 and status bit 21 is cleared.
    EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end()),
              (std::vector<std::string>{"swp-run", "ptghook ctxt-bury", "0 1 i_ptgbitset", "21 statbit-clr"}));

    // The mode went with the first run: the second writes none.
    list.clear();
    m_pGenerator->GetSweepContextRunCommands(pSweep, true, list, kStateID, nullptr);
    for (const std::wstring& line : list)
        EXPECT_EQ(line.find(L"sc-set-mode"), std::wstring::npos) << platform::ToUtf8(line);
    // Without data the item's property generator writes no run.
    list.clear();
    m_pGenerator->GetSweepContextRunCommands(pSweep, false, list, kStateID, nullptr);
    EXPECT_TRUE(list.empty());
}

TEST_F(SweepContext, RunWordsBySweepModeKindAndPlace)
{
    // The rows compare the end of the run, where the choice of word shows. Item type and mode
    // choose between a run by time and a run by rate. A background run takes the word with the
    // "bg" prefix and buries no context.
    struct {
        EKzoItemType eType;
        int nMode;
        bool bBackground;
        std::vector<std::string> tail;
    } const cases[] = {
        // A set runs with "0.e" and "swp-run" whatever the kind.
        {kItemSweepContext4, 0, false, {"0.e", "swp-run", "ptghook ctxt-bury"}},
        {kItemSweepContext1, 1, true, {"bgswp-run"}},
        {kItemSweepContext4, 1, true, {"bgswp-run-rate"}},
        {kItemSweepContext4, 1, false, {"sweep_run_rate", "ptghook ctxt-bury"}},
    };
    for (const auto& c : cases) {
        CHWItem* pSweep = Sweep(c.nMode, 0, c.eType);
        CommandList list;
        // Calls the run generator directly, without making a context first. State and background
        // flag have to agree: -1 goes with the background, a real state with the foreground.
        m_pGenerator->GetSweepRunCommands(pSweep, list, false, c.bBackground ? -1 : kStateID, c.bBackground, nullptr);
        const std::vector<std::string> lines = Strings(list);
        // Guards the iterator arithmetic below, which would step in front of the first line if
        // fewer lines came than the tail has.
        ASSERT_GE(lines.size(), c.tail.size());
        EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<long>(c.tail.size()), lines.end()), c.tail)
            << c.eType << " " << c.nMode;
        if (c.bBackground) {
            // The hook name stands where the watcher would, and every mode is set.
            EXPECT_EQ(lines.front(), "abs-swp ScanProc1 XO9Ctrl bgptghook sc-set-mode");
            EXPECT_EQ(lines[1], "bgptghook");
        }
    }
}

TEST_F(SweepContext, TheModeWordsAndTheHookSweep)
{
    // The first argument is the mode and the second the relative flag. Mode 0 gives the "set"
    // words, and modes 1 and 2 share the "swp" words. A mode or flag outside these ranges gives an
    // empty word.
    EXPECT_EQ(Gen::GetSweepModeWord(0, 0), L"abs-set");
    EXPECT_EQ(Gen::GetSweepModeWord(0, 1), L"rel-set");
    EXPECT_EQ(Gen::GetSweepModeWord(1, 0), L"abs-swp");
    EXPECT_EQ(Gen::GetSweepModeWord(2, 1), L"rel-swp");
    EXPECT_EQ(Gen::GetSweepModeWord(1, 2), L"");
    EXPECT_EQ(Gen::GetSweepModeWord(3, 0), L"");

    CHWItem* pSweep = Sweep(1);
    pSweep->SetDoublePropertyValue(kParamDuration, 0.5, nullptr);
    CommandList list;
    // With true the line uses ['], the Forth tick for use inside a definition being compiled. With
    // false it uses ', which looks the word up while interpreting. Apart from that the two lines
    // start alike.
    m_pGenerator->GetHookSweepCommand(pSweep, list, true);
    m_pGenerator->GetHookSweepCommand(pSweep, list, false);
    ASSERT_EQ(list.size(), 2u);
    // rfind with position 0 can match only at the very start, so a result of 0 means that the line
    // begins with this text.
    EXPECT_EQ(list.front().rfind(L"['] drop myhook ", 0), 0u);
    EXPECT_EQ(list.back().rfind(L"' drop myhook ", 0), 0u);
    EXPECT_NE(list.back().find(L" swp-run"), std::wstring::npos);
}

TEST_F(SweepContext, ASweepOverTheScanCoordinatesIsUnrotated)
{
    auto* pSweep = m_model.Block<CHWItem>(kItemSweepContext1);
    ASSERT_NE(pSweep, nullptr);
    Wire(pSweep, kPinSweepContextChannel1Out, m_pScanner, kPinScanProcessorZRangeIn);
    Wire(pSweep, kPinSweepContextChannel2Out, m_pScanner, kPinScanProcessorInput649);
    // Turns a target of the sweep into a reference to one of the scan processor's own settings. An
    // ASSERT inside returns from the lambda only, so the checks after the calls still run.
    auto refer = [&](int32_t nID, int32_t nTarget) {
        CKzoParam* pParam = pSweep->GetPropertyReference(nID);
        ASSERT_NE(pParam, nullptr);
        pParam->m_nStorageKind = KZO_PARAM_REFERENCE;
        pParam->m_pRefItem = m_pScanner;
        pParam->m_nRefParamID = nTarget;
    };
    refer(kParamFirstTarget, kScanCoordinateX);
    refer(kParamSecondTarget, kScanCoordinateY);
    std::wstring strText;
    // The command is given when the first target refers to the scan coordinate X and the second to
    // Y.
    EXPECT_TRUE(Gen::GetUnrotateCoordsCommand(pSweep, strText));
    EXPECT_EQ(strText, L"unrotate-coords");
    // With both targets on X there is no pair of coordinates to unrotate. The text is cleared
    // first, so that the result of the successful call cannot pass for output of this one.
    refer(kParamSecondTarget, kScanCoordinateX);
    strText.clear();
    EXPECT_FALSE(Gen::GetUnrotateCoordsCommand(pSweep, strText));
    EXPECT_TRUE(strText.empty());
}

// --- The drift sweep ---

class DriftSweep : public SweepContext {
protected:
    void SetUp() override
    {
        SweepContext::SetUp();
        m_pArea = m_model.Block<CScanAreaWindowItem>(kItemScanAreaWindow);
        ASSERT_NE(m_pArea, nullptr);
        m_pArea->AddEmbeddedItem(m_model.NewBlock(kItemDriftSettings));
        m_pDrift = m_pArea->GetDriftSettingsItem();
        ASSERT_NE(m_pDrift, nullptr);
        // Through this connection the scan processor finds its scan area, which the next line
        // confirms.
        Wire(m_pScanner, kPinScanProcessorXOut, m_pArea, kPinScanAreaWindowXPositionIn);
        ASSERT_NE(m_pScanner->GetConnectedSawItem(), nullptr);
        // A drift time above zero is a precondition: with 0.0 the sweep is refused before anything
        // is sent.
        m_pDrift->SetDoublePropertyValue(kDriftTime, 2.0, nullptr);
        // Answers the question whether a running drift sweep may be aborted. -1 is the Forth value
        // for true, while 0 would leave the hook busy.
        m_sim.SetAnswer("driftbghook safe-abort-bgnd? .", "-1");
    }
    bool Drift() { return m_pFacade->DriftBackgroundSweep(m_pScanner, 0.25, -0.5, m_pDrift, kDriftTime); }

    CScanAreaWindowItem* m_pArea = nullptr;
    CDriftSettingsItem* m_pDrift = nullptr;
};

TEST_F(DriftSweep, TheDriftSweepTakesAnOutputPTGAndTheDriftHook)
{
    Mark();
    EXPECT_TRUE(Drift());
    const std::vector<std::string> lines = SentSinceMark();
    ASSERT_EQ(lines.size(), 6u);
    // The allocation is sent first and by itself, since its answer decides whether the rest
    // follows. One context then takes both the X and the Y control, so the two move together on
    // one PTG.
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 5),
              (std::vector<std::string>{"odtptgs getPTG dup driftbgptg ! .", "driftbgptg @ driftbghook ctxt-push",
                                        "0 abs-swp PiezoCorr1 XD9Ctrl driftbghook sc-add-ctrl",
                                        "0 abs-swp PiezoCorr1 YD9Ctrl driftbghook sc-add-ctrl",
                                        "driftbghook PTGDriftTime f@ swp-linmode"}));
    // The sixth line packs the hook, the values and the run word together. Only its start and its
    // run word are checked, which leaves the format of the numbers open.
    EXPECT_EQ(lines[5].rfind("driftbghook ", 0), 0u);
    EXPECT_NE(lines[5].find(" bgswp-run-rate"), std::string::npos);
    CCtxtHook* pHook = m_pGenerator->GetContextHook(Gen::kDriftBgHook);
    // The hardware refers to the hook for as long as the sweep occupies it. When a sweep fails to
    // start, the same call gives null.
    EXPECT_EQ(m_pHW->GetDriftBgHook(), pHook);
    EXPECT_EQ(Kinds(), std::vector<uint32_t>{kPacketHookTaken});
    const SCtxtHookEntry* pEntry = m_acq.Notifications()[0]->m_pHookEntry.get();
    ASSERT_NE(pEntry, nullptr);
    EXPECT_EQ(pEntry->m_nOwnerID, 114);
    // -1 is the same value that other background contexts pass as their state. Like them, this
    // entry has no name.
    EXPECT_EQ(pEntry->m_nKey, -1);
    EXPECT_EQ(pEntry->m_nValue, 1);
    EXPECT_EQ(pEntry->m_pData, m_pScanner);
    EXPECT_EQ(pEntry->m_strName, L"");
}

TEST_F(DriftSweep, ASecondDriftSweepReleasesTheFirstBeforeItTakesTheHook)
{
    ASSERT_TRUE(Drift());
    Mark();
    ASSERT_TRUE(Drift());
    // The first kind comes from the sweep started before Mark(). The second sweep adds a release
    // and then a new taking of the hook.
    EXPECT_EQ(Kinds(), (std::vector<uint32_t>{kPacketHookTaken, kPacketHookReleased, kPacketHookTaken}));
    // The first sweep's PTG is given back before the second one takes its own.
    const std::vector<std::string> lines = SentSinceMark();
    ASSERT_GE(lines.size(), 4u);
    // The order matters because both sweeps use the one variable driftbgptg. Allocating first
    // would overwrite the old number, and ReleasePTG would then free the new PTG and leave the old
    // one held.
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 4),
              (std::vector<std::string>{"driftbghook safe-abort-bgnd? .", "driftbgptg @ ReleasePTG",
                                        "driftbghook ctxt-drop", "odtptgs getPTG dup driftbgptg ! ."}));
    EXPECT_EQ(m_sim.HeldPTGs(), std::vector<int>{1}) << "one PTG, held by the sweep that runs";
}

TEST_F(DriftSweep, NoDriftTimeNoScanAreaOrNoPTGSendNothing)
{
    // Without a drift time the call fails before it asks for a PTG, so nothing reaches the
    // simulator.
    m_pDrift->SetDoublePropertyValue(kDriftTime, 0.0, nullptr);
    Mark();
    EXPECT_FALSE(Drift());
    EXPECT_TRUE(SentSinceMark().empty());

    m_pDrift->SetDoublePropertyValue(kDriftTime, 1.0, nullptr);
    // Takes every PTG of the simulator, so that the allocation of the drift sweep is sent but
    // comes back without one.
    for (int i = 0; i < sim::ControllerSim::kPTGCount; ++i)
        ASSERT_TRUE(m_pHW->ExecuteCommand(platform::Format(L"odtptgs getPTG dup p%d ! .", i), true, true));
    Mark();
    EXPECT_FALSE(Drift());
    EXPECT_EQ(SentSinceMark(), std::vector<std::string>{"odtptgs getPTG dup driftbgptg ! ."});
    // The hook taken for the sweep is given back when no PTG came.
    EXPECT_EQ(Kinds(), (std::vector<uint32_t>{kPacketHookTaken, kPacketHookReleased}));
    EXPECT_EQ(m_pHW->GetDriftBgHook(), nullptr);

    // The base vocabulary has no drift sweep.
    m_pHW->SetGenerator(std::make_shared<CForthCommandGenerator>());
    EXPECT_FALSE(Drift());
}

TEST_F(DriftSweep, ADriftSweepTheControllerWillNotAbortLeavesTheNewOneOutAfterTheWait)
{
    ASSERT_TRUE(Drift());
    // The running sweep now refuses to be aborted, and the short wait set below keeps the test
    // from waiting out the normal time.
    m_sim.SetAnswer("driftbghook safe-abort-bgnd? .", "0");
    m_pGenerator->SetHookWaitForTesting(50);
    Mark();
    EXPECT_FALSE(Drift());
    EXPECT_TRUE(WaitForText(L"Context hook driftbghook is busy, drift sweep left out"));
    // The one packet is from the first sweep. The refused one neither took nor released the hook,
    // so the running sweep keeps it along with PTG 1.
    EXPECT_EQ(Kinds(), std::vector<uint32_t>{kPacketHookTaken});
    // The busy hook is asked for before any PTG: none is taken that nobody frees.
    const std::vector<std::string> lines = SentSinceMark();
    EXPECT_EQ(lines, (std::vector<std::string>{"driftbghook safe-abort-bgnd? ."}));
    EXPECT_EQ(m_sim.HeldPTGs(), std::vector<int>{1});
}

// A PTG allocation answered by text that is no number gives no PTG: the drift sweep and a
// background context are left out with a run-log line, and the drift hook is given back.
TEST_F(DriftSweep, AnAllocationAnsweredByTextIsNoPTG)
{
    // The simulator will answer the next allocation with text in place of a number. The script
    // covers one answer, which is why it is set again further down.
    m_sim.ScriptBadInput(sim::EBadInput::PTGAsText);
    Mark();
    EXPECT_FALSE(Drift());
    EXPECT_TRUE(WaitForText(L"PTG allocation \"odtptgs getPTG dup driftbgptg ! .\" answered \"PTG?\": no PTG"));
    EXPECT_EQ(SentSinceMark(), std::vector<std::string>{"odtptgs getPTG dup driftbgptg ! ."});
    EXPECT_EQ(Kinds(), (std::vector<uint32_t>{kPacketHookTaken, kPacketHookReleased}));
    // The bad answer took nothing on the simulator either, so there is no PTG left behind to free.
    EXPECT_TRUE(m_sim.HeldPTGs().empty());

    m_sim.ScriptBadInput(sim::EBadInput::PTGAsText);
    std::wstring strText;
    // The background allocation fails in the same way and leaves the text empty, so no caller can
    // build a context on a PTG that does not exist.
    EXPECT_FALSE(m_pGenerator->GetBackgroundPTGCommand(0, strText));
    EXPECT_TRUE(strText.empty());
    EXPECT_TRUE(WaitForText(L"PTG allocation \"idtptgs getPTG dup bgptg ! .\" answered \"PTG?\": no PTG"));
    EXPECT_TRUE(m_pGenerator->GetBackgroundPTGCommand(0, strText)) << "the next answer is a PTG";
    EXPECT_EQ(strText, L"bgptg @");
}

}  // namespace
}  // namespace hix_sweep_context_test

namespace hix_sweep_context_test {
namespace {

constexpr int32_t kDriveControl = 101;
// Sub-settings within the drive's control. They have the same numbers as count, mode and first
// target of a sweep item, but live in the control's compound value.
constexpr int32_t kControlCount = 100;
constexpr int32_t kControlRamp = 101;
constexpr int32_t kControlValue = 200;

// A controller control ramped outside a procedure: a background context on the simulator's PTG.
class ControlRampSweep : public SweepContext {
protected:
    void SetUp() override
    {
        SweepContext::SetUp();
        // The expected lines name the control by this text, which is taken from the item type's
        // description and not from the item.
        m_model.Profile().GetItemInfoFromType(kItemCHDrive1)->GetParamInfo(kDriveControl)->m_strControlName =
            L"lmq_fdac1_of_0";
        m_pDrive = m_model.Block<CHWItem>(kItemCHDrive1);
        ASSERT_NE(m_pDrive, nullptr);
        // Starts the drive as unmodified, so that the marks set by AskForRamp() are what asks for
        // the ramp.
        m_pDrive->SetModified(0);
    }
    // Returns the lines of the ramp without sending them. Generating them does send the PTG
    // allocation and, when a ramp already runs, the release of that ramp.
    CommandList Ramp()
    {
        if (!AskForRamp())
            return {};
        return m_pGenerator->GetSetPropertyCommands(m_pDrive, 0, -1, nullptr, -1, nullptr, false);
    }
    // Marks the drive's control for a ramp to a new value.
    bool AskForRamp()
    {
        CKzoParam* pControl = m_pDrive->GetPropertyReference(kDriveControl);
        EXPECT_NE(pControl, nullptr);
        if (pControl == nullptr)
            return false;
        for (const auto& [nSubID, value] : {std::pair{kControlRamp, KYVVARIANT(1.0)},
                                            std::pair{kControlValue, KYVVARIANT(1.0)},
                                            std::pair{kControlCount, KYVVARIANT(int32_t{1})}}) {
            // Id, value and modified mark are all written, so the sub-setting is complete whether
            // or not it was there before. The control itself is marked as well once its parts are.
            CKzoParam& sub = (*pControl->m_vtValue.pCompParam)[nSubID];
            sub.m_nID = nSubID;
            sub.m_vtValue = value;
            sub.m_bModified = 1;
        }
        pControl->m_bModified = 1;
        return true;
    }

    CHWItem* m_pDrive = nullptr;
};

TEST_F(ControlRampSweep, ARampRunsAsABackgroundSweepOnItsOwnPTG)
{
    Mark();
    const std::vector<std::string> lines = Strings(Ramp());
    EXPECT_EQ(SentSinceMark(), std::vector<std::string>{"idtptgs getPTG dup bgptg ! ."});
    ASSERT_GE(lines.size(), 6u);
    // No "safe-abort-bgnd?" was sent before this ramp, because the hook was free. The lines fetch
    // the PTG from bgptg, make the context, set the mode and name the hook where a foreground run
    // would put its watcher.
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 5),
              (std::vector<std::string>{"bgptg @ bgptghook ctxt-push", "0 abs-swp lmq_fdac1_of_0 bgptghook sc-add-ctrl",
                                        "bgptghook PTGTime f@ swp-linmode",
                                        "abs-swp lmq_fdac1_of_0 bgptghook sc-set-mode", "bgptghook"}));
    EXPECT_TRUE(lines.back() == "bgswp-run" || lines.back() == "bgswp-run-rate") << lines.back();
    CCtxtHook* pHook = m_pGenerator->GetContextHook(Gen::kBgPtgHook);
    EXPECT_EQ(m_pHW->GetBgPtgHook(), pHook);
    ASSERT_EQ(Kinds(), std::vector<uint32_t>{kPacketHookTaken});
    ASSERT_NE(m_acq.Notifications()[0]->m_pHookEntry, nullptr);
    // The entry belongs to the control and not just to the item: its data is the drive and its
    // owner id is the number of the control's setting.
    EXPECT_EQ(m_acq.Notifications()[0]->m_pHookEntry->m_pData, m_pDrive);
    EXPECT_EQ(m_acq.Notifications()[0]->m_pHookEntry->m_nOwnerID, kDriveControl);

    // The same control again: the first ramp goes without a notice of its release.
    Mark();
    Ramp();
    const std::vector<std::string> sent = SentSinceMark();
    ASSERT_GE(sent.size(), 4u);
    // Abort question, PTG release and drop are sent at once and ahead of the new allocation, since
    // old and new ramp share the variable bgptg.
    EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + 4),
              (std::vector<std::string>{"bgptghook safe-abort-bgnd? .", "bgptg @ ReleasePTG", "bgptghook ctxt-drop",
                                        "idtptgs getPTG dup bgptg ! ."}));
    EXPECT_EQ(Kinds(), (std::vector<uint32_t>{kPacketHookTaken, kPacketHookTaken}));
}

// The same ramp through the configuration of the item: the allocation is asked at once, the
// ramp's lines follow in order, packed into the controller's lines.
TEST_F(ControlRampSweep, AConfiguredRampReachesTheControllerAndReplacesItselfWithoutANotice)
{
    // Joins the sent lines into one text from a given index on. The commands are packed into lines
    // on their way out, so comparing the joined text keeps the test independent of where the lines
    // break.
    auto words = [](const std::vector<std::string>& lines, size_t nFrom) {
        std::string strText;
        for (size_t i = nFrom; i < lines.size(); ++i)
            strText += (strText.empty() ? "" : " ") + lines[i];
        return strText;
    };
    const std::string strRamp = "bgptg @ bgptghook ctxt-push 0 abs-swp lmq_fdac1_of_0 bgptghook sc-add-ctrl "
                                "bgptghook PTGTime f@ swp-linmode abs-swp lmq_fdac1_of_0 bgptghook sc-set-mode "
                                "bgptghook ";
    m_sim.SetAnswer("bgptghook safe-abort-bgnd? .", "-1");
    ASSERT_TRUE(AskForRamp());
    Mark();
    // Unlike Ramp(), this sends what it generates, and 0 means success.
    EXPECT_EQ(m_pFacade->ConfigureHardware(m_pDrive, false), 0);
    const std::vector<std::string> sent = SentSinceMark();
    ASSERT_GE(sent.size(), 2u) << ::testing::PrintToString(sent);
    EXPECT_EQ(sent.front(), "idtptgs getPTG dup bgptg ! .");
    // Index 0 is the allocation checked above, so the ramp's own words start at 1.
    const std::string strSent = words(sent, 1);
    EXPECT_TRUE(strSent.starts_with(strRamp)) << strSent;
    EXPECT_TRUE(strSent.ends_with(" bgswp-run") || strSent.ends_with(" bgswp-run-rate")) << strSent;
    // Nothing may be left in the queue, or part of the ramp would wait for some later command to
    // push it out.
    EXPECT_TRUE(m_pHW->PendingCommands().empty());
    EXPECT_EQ(m_sim.HeldPTGs(), std::vector<int>{1});
    CCtxtHook* pHook = m_pGenerator->GetContextHook(Gen::kBgPtgHook);
    EXPECT_EQ(m_pHW->GetBgPtgHook(), pHook);
    ASSERT_EQ(Kinds(), std::vector<uint32_t>{kPacketHookTaken});
    ASSERT_NE(m_acq.Notifications()[0]->m_pHookEntry, nullptr);
    EXPECT_EQ(m_acq.Notifications()[0]->m_pHookEntry->m_pData, m_pDrive);

    // A second ramp of the control: the first is dropped on the controller, its PTG given back,
    // and nobody is told of its end.
    ASSERT_TRUE(AskForRamp());
    Mark();
    EXPECT_EQ(m_pFacade->ConfigureHardware(m_pDrive, false), 0);
    const std::vector<std::string> again = SentSinceMark();
    ASSERT_GE(again.size(), 5u) << ::testing::PrintToString(again);
    EXPECT_EQ(std::vector<std::string>(again.begin(), again.begin() + 4),
              (std::vector<std::string>{"bgptghook safe-abort-bgnd? .", "bgptg @ ReleasePTG", "bgptghook ctxt-drop",
                                        "idtptgs getPTG dup bgptg ! ."}));
    // The four lines checked above come first, so the words of the new ramp start at index 4 and
    // begin like those of the first one.
    EXPECT_TRUE(words(again, 4).starts_with(strRamp));
    EXPECT_EQ(m_sim.HeldPTGs(), std::vector<int>{1});
    EXPECT_EQ(Kinds(), (std::vector<uint32_t>{kPacketHookTaken, kPacketHookTaken}));
}

}  // namespace
}  // namespace hix_sweep_context_test

namespace hix_sweep_context_test {
namespace {

// Sub-settings of the lower bound's control. The test sets them there alone, yet the run moves the
// upper bound too.
constexpr int32_t kSweepModeSub = 101;
constexpr int32_t kRunWordSub = 205;

// The tip control of a Kelvin controller: both bounds move on one context.
TEST_F(SweepContext, ATipControlSweepsBothBoundsOfItsController)
{
    auto* pPI = m_model.Block<CPIControllerBase>(kItemKelvinPIController);
    ASSERT_NE(pPI, nullptr);
    CKzoItemInfo* pInfo = m_model.Profile().GetItemInfoFromType(kItemKelvinPIController);
    const int32_t nLower = pPI->GetLowerBoundParamId();
    const int32_t nUpper = pPI->GetUpperBoundParamId();
    ASSERT_NE(pInfo->GetParamInfo(nLower), nullptr);
    ASSERT_NE(pInfo->GetParamInfo(nUpper), nullptr);
    // Both bounds get a control name in the type's description, so that the two can be told apart
    // in the lines below.
    pInfo->GetParamInfo(nLower)->m_strControlName = L"kelvin_lo";
    pInfo->GetParamInfo(nUpper)->m_strControlName = L"kelvin_hi";
    CKzoParam* pLower = pPI->GetPropertyReference(nLower);
    ASSERT_NE(pLower, nullptr);
    ASSERT_NE(pLower->m_vtValue.pCompParam, nullptr) << "the lower bound is a control";
    for (const auto& [nSubID, value] : {std::pair{kSweepModeSub, KYVVARIANT(int32_t{1})},
                                        std::pair{kRunWordSub, KYVVARIANT(int32_t{1})}}) {
        CKzoParam& sub = (*pLower->m_vtValue.pCompParam)[nSubID];
        sub.m_nID = nSubID;
        sub.m_vtValue = value;
    }

    CommandList list;
    CommandList names;
    // One context with one PTG takes both bounds: a single push, two sc-add-ctrl lines and a
    // single linear mode.
    EXPECT_EQ(m_pGenerator->GetTipControlContextCommands(&names, pPI, list, kStateID),
              m_pGenerator->GetContextHook(Gen::kPtgHook));
    EXPECT_EQ(Strings(list), (std::vector<std::string>{
                                 "idtptgs getPTG dup fginptg ! ptghook ctxt-push",
                                 "ptghook ['] ctxt_12_3_1 TopCTXT->Name",
                                 "0 abs-swp kelvin_lo ptghook sc-add-ctrl",
                                 "0 abs-swp kelvin_hi ptghook sc-add-ctrl",
                                 "ptghook PTGTime f@ swp-linmode",
                             }));
    EXPECT_EQ(names, CommandList{L"CTXT: ctxt_12_3_1"});

    list.clear();
    m_pGenerator->GetTipControlRunCommands(nullptr, pPI, list, kStateID);
    const std::vector<std::string> lines = Strings(list);
    // Nine lines: four for context, modes and watcher, two for the targets, one more value, then
    // the run word and the bury.
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 4),
              (std::vector<std::string>{"ctxt_12_3_1", "abs-swp kelvin_lo ptghook sc-set-mode",
                                        "abs-swp kelvin_hi ptghook sc-set-mode", "['] Watch_12_3 ptghook"}));
    EXPECT_EQ(lines[4], lines[5]) << "both bounds go to the lower bound's target";
    EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
              (std::vector<std::string>{"swp-run", "ptghook ctxt-bury"}));
}

}  // namespace
}  // namespace hix_sweep_context_test

namespace hix_sweep_context_test {
namespace {

// These numbers overlap with the sweep settings at the top: 102 is the duration there and the rate
// here, 104 the PTG kind there and the bias value here. Therefore the bias has its PTG kind at
// 110, and Sweep() must not be used to set up a bias.
constexpr int32_t kBiasRate = 102;
constexpr int32_t kBiasValue = 104;
constexpr int32_t kBiasPTGKind = 110;

// The bias item sweeps its one output: each control index moves that control to the bias.
class BiasSweep : public SweepContext {
protected:
    void SetUp() override
    {
        SweepContext::SetUp();
        // The sweep settings a procedure's bias carries beside the delivered ones.
        CKzoItemInfo* pInfo = m_model.Profile().GetItemInfoFromType(kItemBias);
        ASSERT_NE(pInfo, nullptr);
        // The settings are added to the item type before the block is built below, so that the new
        // bias has them and the SetIntPropertyValue calls can succeed.
        for (const int32_t nID : {kParamCount, kParamMode, kParamStatusBits, kBiasPTGKind}) {
            // A separate object for each id, handed to the item description. The test keeps no
            // pointer and frees none of them.
            auto* pParam = new CKzoItemParamInfo;
            pParam->m_nID = nID;
            pParam->m_strName = L"Sweep setting";
            pParam->m_nDataType = KYV_I4;
            pParam->m_nParameterType = 1;
            pParam->m_vtDefaultValue = KYVVARIANT(int32_t{0});
            pInfo->SetParamInfo(nID, pParam);
        }
        m_pBias = m_model.Block<CHWItem>(kItemBias);
        ASSERT_NE(m_pBias, nullptr);
        ASSERT_TRUE(m_pBias->IsSweepContextItem());
        Wire(m_pBias, kPinBiasOut, m_pScanner, kPinScanProcessorInput651);
        ASSERT_TRUE(m_pBias->SetIntPropertyValue(kParamCount, 2, nullptr));
        ASSERT_TRUE(m_pBias->SetIntPropertyValue(kParamMode, 1, nullptr));
        // Bias and rate get different values, so that their texts can be told apart in the
        // expected run.
        ASSERT_TRUE(m_pBias->SetDoublePropertyValue(kBiasValue, 0.25, nullptr));
        ASSERT_TRUE(m_pBias->SetDoublePropertyValue(kBiasRate, 0.75, nullptr));
    }
    // Formats a setting with the generator itself, so the expected lines follow its number format
    // in place of a copy written into the test.
    std::string Text(int32_t nID)
    {
        CKzoParam param;
        EXPECT_TRUE(m_pBias->GetProperty(nID, param, -1));
        return platform::ToUtf8(m_pGenerator->FormatParamValue(param, m_pBias, nullptr, 0, true, -1));
    }

    CHWItem* m_pBias = nullptr;
};

TEST_F(BiasSweep, TheBiasAddsItsOneControlOncePerControlIndex)
{
    ASSERT_TRUE(m_pBias->SetIntPropertyValue(kBiasPTGKind, 1, nullptr));
    CommandList list;
    CommandList names;
    EXPECT_EQ(m_pGenerator->GetSweepContextCommands(m_pBias, list, &names, kStateID, m_pBias),
              m_pGenerator->GetContextHook(Gen::kPtgHook));
    // The PTG kind is the bias's own setting: an output PTG here.
    EXPECT_EQ(Strings(list), (std::vector<std::string>{
                                 "odtptgs getPTG dup fgoutptg ! ptghook ctxt-push",
                                 "ptghook ['] ctxt_12_3_1 TopCTXT->Name",
                                 "0 abs-swp ScanProc1 XO9Ctrl ptghook sc-add-ctrl",
                                 "0 abs-swp ScanProc1 XO9Ctrl ptghook sc-add-ctrl",
                                 "ptghook PTGTime f@ swp-linmode",
                             }));
}

TEST_F(BiasSweep, ARunWritesTheBiasOncePerControlIndexAndRunsAtItsRate)
{
    const std::string strBias = Text(kBiasValue);
    const std::string strRate = Text(kBiasRate);
    ASSERT_FALSE(strBias.empty());
    // If both texts were equal, a run with bias and rate exchanged would still match the expected
    // lines.
    ASSERT_NE(strBias, strRate);
    CommandList list;
    // Makes the context once for the foreground cases, which call it by its name, ctxt_12_3_1.
    ASSERT_NE(m_pGenerator->GetSweepContextCommands(m_pBias, list, nullptr, kStateID, m_pBias), nullptr);

    struct {
        const char* pszCase;
        int nChoice;
        int nKind;
        bool bBackground;
        std::vector<std::string> lines;
    } const cases[] = {
        // Status bits frame a run on an input PTG; the bias runs at a rate, not with "swp-run".
        {"foreground, input PTG, bit 1", 1, 0, false,
         {"fginptg @ ptgnum 0 i_ptgbitset", "20 statbit-set", "ctxt_12_3_1", "['] Watch_12_3 ptghook", strBias,
          strBias, strRate, "sweep_run_rate", "ptghook ctxt-bury", "0 0 i_ptgbitset", "20 statbit-clr"}},
        // The PTG kind is read from the bias's own setting: an output PTG takes no bits.
        {"foreground, output PTG", 1, 1, false,
         {"ctxt_12_3_1", "['] Watch_12_3 ptghook", strBias, strBias, strRate, "sweep_run_rate", "ptghook ctxt-bury"}},
        // In the background every control's mode is set.
        {"background", 0, 0, true,
         {"abs-swp ScanProc1 XO9Ctrl bgptghook sc-set-mode", "abs-swp ScanProc1 XO9Ctrl bgptghook sc-set-mode",
          "bgptghook", strBias, strBias, strRate, "bgswp-run-rate"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        // The settings change between runs while the context stays, so the run must read the
        // status bits and the PTG kind afresh. Choice 1 gives bit 0 and status bit 20 on an input
        // PTG, and nothing on an output PTG.
        ASSERT_TRUE(m_pBias->SetIntPropertyValue(kParamStatusBits, c.nChoice, nullptr));
        ASSERT_TRUE(m_pBias->SetIntPropertyValue(kBiasPTGKind, c.nKind, nullptr));
        list.clear();
        EXPECT_EQ(m_pGenerator->GetSweepRunCommands(m_pBias, list, false, c.bBackground ? -1 : kStateID,
                                                    c.bBackground, nullptr),
                  1);
        // Compares the whole run, unlike the sweep item tests above: with a count of 2 the bias
        // value stands twice, followed once by the rate.
        EXPECT_EQ(Strings(list), c.lines);
    }
}

}  // namespace
}  // namespace hix_sweep_context_test
