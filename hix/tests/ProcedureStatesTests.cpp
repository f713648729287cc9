// The procedure generator's states, watchers, action sequences, conditions, loops and global
// state, over procedures built from the delivered procedure kinds and wired as the editor wires
// them.

#include <algorithm>
#include <list>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hix/forth/LmqForthCmdGenerator.h"
#include "hix/link/CommunicationLayer.h"
#include "hix/link/HixNotify.h"
#include "hix/link/LumoHWInterface.h"
#include "hix/tests/ForthTestModel.h"
#include "hix/tests/HixTestFolder.h"
#include "hix/tests/support/FakeNotify.h"
#include "kzo/blocks/HWItem.h"
#include "kzo/items/ActionDelay.h"
#include "kzo/items/ActionSubKzoItem.h"
#include "kzo/items/Excite.h"
#include "kzo/items/MessageItem.h"
#include "kzo/items/StateItem.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/ModelRecords.h"
#include "kzo/tests/support/DescriptorBuilder.h"
#include "kzo/tests/support/PaletteBlockModel.h"
#include "platform/Format.h"
#include "platform/Text.h"

namespace hix_procedure_states_test {
namespace {

using Lines = std::vector<std::wstring>;
using platform::Format;

// Ends every word name the generator builds for these procedures: a state with ID 7 has the
// watcher "Watch_7_2".
constexpr int32_t kProcedureNumber = 2;

Lines AsLines(const CommandList& list)
{
    return Lines(list.begin(), list.end());
}

// The derived generator with the item lines it asks for made visible: a branching item's test is
// "test ID", a hardware item's lines "set ID in STATE by NOTIFY"; the procedure items keep the
// base's lines (the start's names, delays, pauses, messages).
class CProbeGenerator : public CLmqForthCmdGenerator {
public:
    CommandList GetSetPropertyCommands(CKzoItem* pItem, int bProcedure, int32_t nStateID, ParamCommandList* pRecords,
                                       int32_t nNotifyID, CActionPrimitive* pActionItem, bool bSilent) override
    {
        // A null item gives no lines, and the check has to come before the type is read.
        if (pItem == nullptr)
            return {};
        // These kinds are caught before the hardware check and the base call, so a branch shows up
        // as one short line that names the item whose test it is.
        switch (pItem->GetType()) {
        case kItemCondition:
        case kItemWatch:
        case kItemScriptCondition:
            return {Format(L"test %d", pItem->GetId())};
        default:
            break;
        }
        // Writes out the state and notify IDs that were passed in, so a test can see which state
        // and which excitation the generator asked for, without depending on the lines of real
        // hardware.
        if (pItem->IsRealHWItem())
            return {Format(L"set %d in %d by %d", pItem->GetId(), nStateID, nNotifyID)};
        return CForthCommandGenerator::GetSetPropertyCommands(pItem, bProcedure, nStateID, pRecords, nNotifyID,
                                                              pActionItem, bSilent);
    }
};

// An item the PC runs: the state that holds it runs on the PC too.
class CPcSideItem : public CKzoItem {
public:
    using CKzoItem::CKzoItem;
    bool ScriptGeneratable() override { return false; }
};

// Serves as the target of an excitation that the controller can't set itself, which makes the
// generator write a pause in place of the item's lines.
class CPcSideHWItem : public CHWItem {
public:
    using CHWItem::CHWItem;
    bool ScriptGeneratable() override { return false; }
};

// Builds procedures from palette items and compares the lines the generator writes for them; no
// controller is connected. Make collects the items in m_items, Connect wires them, SetProcedure
// hands name, type and items to the hardware interface, and Define returns the lines. The order
// matters where the generator looks an item up in the procedure's list: that list is filled when
// SetProcedure is called, so items made later need another call.
class ProcedureStates : public hix_test::HixTest {
protected:
    void SetUp() override
    {
        HixTest::SetUp();
        ASSERT_TRUE(m_model.Loaded());
        // The fake notifier sits in an optional so that it is created after the base's set-up and,
        // in TearDown, dropped before the base cleans up.
        m_notify.emplace();
        ICommunicationLayer* pLayer = ICommunicationLayer::GetInstancePtr();
        pLayer->SetHWPortSettings(SLumoHardwarePortSettings{});
        m_pHW = pLayer->GetLumoHWInterface();
        // Gives each test a procedure with a name and a number from the start. Its item list is
        // still empty here.
        SetProcedure(L"My Proc", L"Scan");
    }
    void TearDown() override
    {
        m_notify.reset();
        HixTest::TearDown();
    }

    void SetProcedure(const wchar_t* pszName, const wchar_t* pszType)
    {
        SProcedureInfo info;
        info.m_strName = pszName;
        info.m_strProcType = pszType;
        info.m_nProcNumber = kProcedureNumber;
        // Takes the items made up to this call; a later Make adds to m_items but not to an info
        // already handed over.
        info.m_lstItems = m_items;
        m_pHW->SetProcedureInfo(info);
    }

    // A delivered procedure kind with its name and notify id.
    template <class T = CActionPrimitive>
    T* Make(EKzoItemType eType, const wchar_t* pszName)
    {
        // T has to fit the delivered kind, otherwise the result is null, which is reported here
        // and returned to the caller.
        T* pItem = m_model.Block<T>(eType);
        EXPECT_NE(pItem, nullptr) << "no delivered kind " << eType;
        if (pItem == nullptr)
            return nullptr;
        pItem->SetName(pszName);
        // Only action items take a number, counted up from 40 in the order they are made: with a
        // start, a state and a stop, the stop gets 42 and its action begins with "0 1 42
        // send-notification". The numbers differ within a test, so a notification line points to
        // one item.
        if (auto* pAction = dynamic_cast<CActionPrimitive*>(pItem))
            pAction->SetNotifyID(m_nNextNotify++);
        m_items.push_back(pItem);
        return pItem;
    }
    CStateItem* State(const wchar_t* pszName) { return Make<CStateItem>(kItemState, pszName); }
    // Wires the first item's output pin of the type to the second's input pin of the type.
    static void Connect(CKzoItem* pFrom, EKzoPinType eOut, CKzoItem* pTo, EKzoPinType eIn)
    {
        ASSERT_NE(pFrom, nullptr);
        ASSERT_NE(pTo, nullptr);
        // Zero means connected. A failed assertion leaves only this helper, and the test goes on
        // with the items unconnected.
        ASSERT_EQ(CKzoItem::ConnectItem(pFrom, pFrom->GetOutputPinFromType(eOut), pTo, pTo->GetInputPinFromType(eIn)), 0)
            << eOut << " to " << eIn;
    }
    // The item must be a CActionPrimitive, since the result of the cast is used directly.
    static int32_t Notify(CKzoItem* pItem) { return dynamic_cast<CActionPrimitive*>(pItem)->GetNotifyID(); }
    static std::wstring Name(CKzoItem* pItem, const wchar_t* pszName)
    {
        // Expects the name in the form of a controller word, "My_Proc" for a procedure called "My
        // Proc". A start item is looked up under its procedure's name, other items under their
        // own. A stop with ID 12 would be "Stop_12_2".
        return Format(L"%s_%d_%d", pszName, pItem->GetId(), kProcedureNumber);
    }
    static std::wstring Watcher(CKzoItem* pState) { return Format(L"Watch_%d_%d", pState->GetId(), kProcedureNumber); }
    // What a delay or loop of the compile reads its value from.
    std::wstring Fetch(CKzoItem* pItem)
    {
        // Property 100 holds the time of a delay and the count of a loop. The text comes from the
        // generator's own formatting, so these tests check where a value is used and leave its
        // spelling to the test of the delays.
        CKzoParam param;
        EXPECT_TRUE(pItem->GetProperty(100, param, -1));
        return m_gen.FormatParamValue(param, nullptr, pItem, 1, true, -1);
    }
    std::wstring DelayLine(CKzoItem* pDelay, CKzoItem* pState)
    {
        // No space stands before GetTick because the fetched text brings its own, as in
        // "Delay_100_9_2 f@ ".
        return Format(L"['] %s ptghook %sGetTick state-delay", Watcher(pState).c_str(), Fetch(pDelay).c_str());
    }
    Lines Define(CKzoItem* pStart)
    {
        // The holder stays empty when there is nothing to write, for example on a second call
        // within the same compile, and that is returned as an empty list. The expected result is
        // false in either case, so it doesn't tell whether lines were written.
        CommandHolder holder;
        EXPECT_FALSE(m_gen.GetStateDefinition(pStart, holder, false));
        return holder ? AsLines(*holder) : Lines{};
    }
    // The lines of one state's action word: from its start notification to its ";".
    static Lines ActionWord(const Lines& lines, CKzoItem* pItem)
    {
        // The number 1 marks the start notification, which opens the action word; the completion
        // word has 0 in its place and is not matched. For "0 1 41  send-notification", "1
        // pauseproc !", "PauseLmqState", ";" the result is the two lines in the middle. An item
        // without such a line gives an empty list.
        const std::wstring start = Format(L"0 1 %d  send-notification", Notify(pItem));
        auto begin = std::find(lines.begin(), lines.end(), start);
        if (begin == lines.end())
            return {};
        auto end = std::find(begin, lines.end(), L";");
        return Lines(std::next(begin), end);
    }
    std::vector<std::wstring> Logged(size_t nExpected)
    {
        // Waits for the notifications before it reads the texts, so a message that arrives late is
        // not overlooked.
        EXPECT_TRUE(m_notify->WaitForCount(nExpected));
        return m_notify->Texts(HIX_NOTIFY_SHOWLOG);
    }

    CPaletteBlockModel m_model;   // loaded before the fixture moves the program folder
    CProbeGenerator m_gen;
    std::optional<FakeNotify> m_notify;
    CLumoHWInterface* m_pHW = nullptr;
    std::list<CKzoItem*> m_items;
    int32_t m_nNextNotify = 40;
};

TEST_F(ProcedureStates, StartStateAndStopAreDefinedLaterStatesFirst)
{
    CKzoItem* pStart = Make(kItemStart, L"Start");
    CStateItem* pState = State(L"Approach");
    CKzoItem* pStop = Make(kItemStop, L"Stop");
    Connect(pStart, kPinStartOutput, pState, kPinStateInitializeIn);
    Connect(pState, kPinStateOutput, pStop, kPinStopInput);

    // Each state consists of two unnamed words, the action and then the completion, followed by
    // the st: line that names it. A Forth word can use only what is already defined, so the start,
    // whose action names the state and the stop, comes last. The state has no watch item, so its
    // watcher calls the global one with a copy of the hook and then drops the hook.
    const Lines expected = {
        Format(L": %s ( hook -- )", Watcher(pState).c_str()),
        L"dup Global_Watcher",
        L"drop",
        L";",
        // The stop ends the procedure's state machine.
        L":noname ( -- )",
        Format(L"0 1 %d  send-notification", Notify(pStop)),
        L"#statelevels @ 2 - throw",
        L";",
        L":noname ( -- )",
        Format(L"0 0 %d  send-notification", Notify(pStop)),
        L";",
        L"st: " + Name(pStop, L"Stop"),
        L":noname ( -- )",
        Format(L"0 1 %d  send-notification", Notify(pState)),
        L";",
        L":noname ( -- )",
        Format(L"0 0 %d  send-notification", Notify(pState)),
        L";",
        L"st: " + Name(pState, L"Approach"),
        // The start runs the procedure's set-up and names the states it enters.
        L":noname ( -- )",
        Format(L"0 1 %d  send-notification", Notify(pStart)),
        Name(pStart, L"My_Proc") + L"_Initialize",
        Name(pStart, L"My_Proc") + L"_SetupCtxt",
        Name(pState, L"Approach"),
        Name(pStop, L"Stop"),
        L";",
        L":noname ( -- )",
        L"-1 LmqStartProc !",
        Format(L"0 0 %d  send-notification", Notify(pStart)),
        L";",
        L"st: " + Name(pStart, L"My_Proc"),
    };
    EXPECT_EQ(Define(pStart), expected);
    // Within one compile every state is written once; the next compile writes them again.
    EXPECT_TRUE(Define(pStart).empty());
    m_gen.ResetCompileState();
    EXPECT_EQ(Define(pStart), expected);
}

TEST_F(ProcedureStates, AStateReachedTwiceIsDefinedOnceAndACycleEndsAtTheStateDefinedBefore)
{
    CKzoItem* pStart = Make(kItemStart, L"Start");
    CStateItem* pFirst = State(L"First");
    CStateItem* pSecond = State(L"Second");
    CKzoItem* pWatchA = Make(kItemWatch, L"A");
    CKzoItem* pWatchB = Make(kItemWatch, L"B");
    // Both watch items lead to the second state, A by its true pin and B by its false pin, so the
    // walk over the procedure meets that state twice.
    pFirst->AddChildItem(pWatchA);
    pFirst->AddChildItem(pWatchB);
    Connect(pStart, kPinStartOutput, pFirst, kPinStateInitializeIn);
    Connect(pWatchA, kPinWatchTrueOut, pSecond, kPinStateInitializeIn);
    Connect(pWatchB, kPinWatchFalseOut, pSecond, kPinStateInitializeIn);
    // Back to the first state: the cycle ends there.
    Connect(pSecond, kPinStateOutput, pFirst, kPinStateInitializeIn);

    const Lines lines = Define(pStart);
    // The casts give both list elements the same type, which the braced list needs.
    for (CKzoItem* pState : {static_cast<CKzoItem*>(pFirst), static_cast<CKzoItem*>(pSecond)}) {
        SCOPED_TRACE(pState->GetName());
        const std::wstring stateLine = L"st: " + Name(pState, pState->GetName().c_str());
        // A second definition would double the line, and a lost one would give 0. The counts also
        // prove that the two searches below find their lines and that neither iterator is the end.
        EXPECT_EQ(std::ranges::count(lines, stateLine), 1);
        EXPECT_EQ(std::ranges::count(lines, Format(L": %s ( hook -- )", Watcher(pState).c_str())), 1);
    }
    // The state the watchers lead to stands before the state that watches.
    const auto second = std::ranges::find(lines, L"st: " + Name(pSecond, L"Second"));
    const auto first = std::ranges::find(lines, L"st: " + Name(pFirst, L"First"));
    // The first state's watcher names the second state, so that word must already exist when the
    // watcher is compiled.
    EXPECT_LT(second, first);
}

TEST_F(ProcedureStates, TheWatchersTestBranchesWithFrozenContextAndAnEmptyBranchDropsTheHook)
{
    CKzoItem* pStart = Make(kItemStart, L"Start");
    CStateItem* pState = State(L"Scan");
    CStateItem* pRetract = State(L"Retract");
    CKzoItem* pStop = Make(kItemStop, L"End");
    CKzoItem* pWatch = Make(kItemWatch, L"Crash");
    pState->AddChildItem(pWatch);
    Connect(pStart, kPinStartOutput, pState, kPinStateInitializeIn);
    // The second branch runs into two transitions, the first branch into none.
    Connect(pWatch, kPinWatchFalseOut, pRetract, kPinStateInitializeIn);
    // The false branch now runs through Retract into End, and both names have to appear in the
    // ELSE part, in this order.
    Connect(pRetract, kPinStateOutput, pStop, kPinStopInput);

    const Lines lines = Define(pStart);
    const auto header = std::ranges::find(lines, Format(L": %s ( hook -- )", Watcher(pState).c_str()));
    ASSERT_NE(header, lines.end());
    // The range includes the closing ";", so a line too many at the end of the watcher is noticed
    // as well.
    const Lines watcher(header, std::find(header, lines.end(), L";") + 1);
    // The word takes a hook and leaves nothing on the stack. The global watcher therefore gets a
    // copy, and the branch with nothing connected still has to drop the hook. The other branch
    // copies it for FreezeTopCTXT, enters its states and ends with MeltTopCTXT.
    EXPECT_EQ(watcher, (Lines{
                           Format(L": %s ( hook -- )", Watcher(pState).c_str()),
                           L"dup Global_Watcher",
                           Format(L"test %d", pWatch->GetId()),
                           L"IF",
                           L"drop",
                           L"ELSE",
                           L"dup FreezeTopCTXT",
                           Name(pRetract, L"Retract"),
                           Name(pStop, L"End"),
                           L"MeltTopCTXT",
                           L"THEN",
                           L";",
                       }));
    // The states the branch leads to are defined before the watcher that leads there.
    EXPECT_LT(std::ranges::find(lines, L"st: " + Name(pRetract, L"Retract")), header);
}

TEST_F(ProcedureStates, TheGlobalProceduresFirstStateWatchesAloneAndLoopsUntilShutDown)
{
    // The type alone turns this into the global procedure; SetUp had entered an ordinary one.
    SetProcedure(L"Global", SProcedureInfo::GLOBAL_PROCEDURE_TYPE);
    CKzoItem* pStart = Make(kItemStart, L"Start");
    CStateItem* pState = State(L"Idle");
    CKzoItem* pWatch = Make(kItemWatch, L"Guard");
    pState->AddChildItem(pWatch);
    Connect(pStart, kPinStartOutput, pState, kPinStateInitializeIn);

    const Lines lines = Define(pStart);
    const auto header = std::ranges::find(lines, Format(L": %s ( hook -- )", Watcher(pState).c_str()));
    ASSERT_NE(header, lines.end());
    // In an ordinary procedure this line would be "dup Global_Watcher". The line after this word's
    // ";" makes the word itself Global_Watcher, so such a call would have it call itself without
    // end.
    EXPECT_EQ(*std::next(header), Format(L"test %d", pWatch->GetId())) << "no dup Global_Watcher";
    const auto end = std::find(header, lines.end(), L";");
    ASSERT_NE(end, lines.end());
    EXPECT_EQ(*std::next(end), Format(L"' %s is Global_Watcher", Watcher(pState).c_str()));
    // Its own watcher waits between passes, and the global procedure never throws its levels.
    EXPECT_EQ(ActionWord(lines, pState),
              (Lines{L"begin", L"LmqStartProc @", L"-1 >", L"IF", L"Generic_Procedure", L"THEN",
                     Format(L"['] %s ptghook_delay 0.2e0 GetTick state-delay", Watcher(pState).c_str()),
                     L"ShutDown? @", L"until"}));
    // An ordinary stop or state machine may throw its levels to end a procedure, but the global
    // state has to stay alive for the next one. It leaves its loop when ShutDown? is set, and the
    // start's completion puts that flag back to FALSE, so that a later start doesn't end after one
    // pass.
    EXPECT_EQ(std::ranges::count(lines, L"#statelevels @ 2 - throw"), 0);
    EXPECT_EQ(std::ranges::count(lines, L"FALSE ShutDown? !"), 1) << "the start's completion";
}

TEST_F(ProcedureStates, TheGlobalLoopWaitsWithTheGlobalWatcherAndOnlyAfterTheStartAlone)
{
    SetProcedure(L"Global", SProcedureInfo::GLOBAL_PROCEDURE_TYPE);
    CKzoItem* pStart = Make(kItemStart, L"Start");
    CStateItem* pState = State(L"Idle");
    CStateItem* pOther = State(L"Other");
    Connect(pStart, kPinStartOutput, pState, kPinStateInitializeIn);
    // The loop is requested directly, without a definition before it. This state has no watch
    // item, and its loop waits with Global_Watcher where the state in the test above uses its own
    // watcher. The loop runs Generic_Procedure whenever the stored number is above -1, so -1 means
    // that no procedure is waiting.
    CommandList list;
    m_gen.GetGlobalProcedureLoop(pState, list);
    EXPECT_EQ(AsLines(list), (Lines{L"begin", L"LmqStartProc @", L"-1 >", L"IF", L"Generic_Procedure", L"THEN",
                                    L"['] Global_Watcher ptghook_delay 0.2e0 GetTick state-delay", L"ShutDown? @",
                                    L"until"}));
    // Entered from two items, from a state, or no container at all: no loop.
    Connect(pOther, kPinStateOutput, pState, kPinStateInitializeIn);
    // The calls add to the list they are given. It is emptied once before the four of them, so a
    // single line from any one would show. The first call repeats the state that had a loop a
    // moment ago; the second entrance just wired is the one difference.
    list.clear();
    m_gen.GetGlobalProcedureLoop(pState, list);
    m_gen.GetGlobalProcedureLoop(pOther, list);
    m_gen.GetGlobalProcedureLoop(pStart, list);
    m_gen.GetGlobalProcedureLoop(nullptr, list);
    EXPECT_TRUE(list.empty());
}

TEST_F(ProcedureStates, AStateThePcRunsPausesTheControllerAfterItsStartNotification)
{
    CKzoItem* pStart = Make(kItemStart, L"Start");
    CStateItem* pState = State(L"Manual");
    CKzoItem* pStop = Make(kItemStop, L"Stop");
    auto info = DescriptorBuilder(kItemLmqInput).Build();
    // The descriptor is declared before the item, so it outlives the item that is built on it.
    CPcSideItem pcItem(77, info.get());
    pcItem.Create(-1, nullptr);
    pState->AddChildItem(&pcItem);
    Connect(pStart, kPinStartOutput, pState, kPinStateInitializeIn);
    Connect(pState, kPinStateOutput, pStop, kPinStopInput);

    const Lines lines = Define(pStart);
    // The flag is set before the pause word runs. The state's start notification stands ahead of
    // both lines, and ActionWord leaves it out.
    EXPECT_EQ(ActionWord(lines, pState), (Lines{L"1 pauseproc !", L"PauseLmqState"}));
    EXPECT_EQ(std::ranges::count(lines, Format(L": %s ( hook -- )", Watcher(pState).c_str())), 0)
        << "a state on the PC has no watcher";
    // The item is a local variable while the state belongs to the model, which lives longer.
    // Without this line the state would keep a pointer to a destroyed item.
    pState->RemoveChildItem(&pcItem);
}

TEST_F(ProcedureStates, TheStopRestoresEveryExcitedPropertyBeforeItsCompletion)
{
    CKzoItem* pStart = Make(kItemStart, L"Start");
    CKzoItem* pStop = Make(kItemStop, L"Stop");
    Connect(pStart, kPinStartOutput, pStop, kPinStopInput);
    // First without any excitation, to have a completion word that holds nothing but its
    // notification.
    const Lines alone = Define(pStart);
    const auto completion = [&](const Lines& lines) {
        const auto word = std::ranges::find(lines, L"st: " + Name(pStop, L"Stop"));
        // The three lines before the st: line are the whole completion word only as long as
        // nothing is restored; further down the range is worked out from the number of restores.
        return Lines(word - 3, word);
    };
    EXPECT_EQ(completion(alone), (Lines{L":noname ( -- )", Format(L"0 0 %d  send-notification", Notify(pStop)), L";"}));

    auto* pDac = m_model.Block<CHWItem>(kItemDAC2);
    auto* pExcite = Make<CExcite>(kItemActivate, L"Set");
    ASSERT_NE(pDac, nullptr);
    pExcite->SetHWItem(pDac);
    // Every property of the DAC is activated on the excitation and then marked as modified, before
    // the variable commands are collected from it.
    for (int32_t nID : pDac->GetPropertyIDs())
        pExcite->ActivateHWProperty(nID, true);
    for (auto& [nID, param] : *pExcite->GetHWItemPropertyMap())
        param.m_bModified = 1;
    CommandList variables;
    // The first Define recorded the start and the stop as written. Without the reset the second
    // one would return no lines at all.
    m_gen.ResetCompileState();
    m_gen.GetProcedureVariableCommands({pExcite}, variables,
                                       CLmqForthCmdGenerator::kVarDefine | CLmqForthCmdGenerator::kVarStore);
    // With an empty collection the expected restores would be empty too, and the comparison at the
    // end would prove nothing.
    ASSERT_FALSE(m_gen.GetExcitedProperties().empty());
    Lines restores;
    for (const auto& excited : m_gen.GetExcitedProperties())
        restores.push_back(Format(L"%d 5 %d send-notification", excited.nParamID, Notify(pExcite)));
    const Lines lines = Define(pStart);
    const auto word = std::ranges::find(lines, L"st: " + Name(pStop, L"Stop"));
    // The completion word ends with its notification and ";", so the restores stop two lines
    // before st:. With three of them they are the lines from word - 5 to word - 3, directly ahead
    // of the completion notification.
    const Lines completionWord(word - static_cast<std::ptrdiff_t>(restores.size()) - 2, word - 2);
    EXPECT_EQ(completionWord, restores);
}

TEST_F(ProcedureStates, StartingAProcedureNeedsTheGlobalStateAndTellsTheUserWithoutIt)
{
    CKzoItem* pStart = Make(kItemStart, L"Start");
    CommandList list;
    // The start item exists but no global state is running. The refusal leaves the list empty, and
    // the reason is given in the user's log and in the file.
    m_gen.GetStartProcedureCommands(pStart, list);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(Logged(1), (Lines{L"No Global state running, Please check the Global Procedure"}));
    // Reads the first file that the log folder lists, which relies on the run log being the only
    // one there. Its content is decoded from UTF-16 before the search.
    const std::string log = hix_test::ReadBytes(LogFolder() / std::filesystem::directory_iterator(LogFolder())->path().filename());
    EXPECT_NE(hix_test::FromUtf16Le(log).find(L"No Global state running"), std::wstring::npos) << "in the run log too";
}

// --- Sequences, conditions and loops

TEST_F(ProcedureStates, AConditionWritesBothBranchesAndTheirCommonTailOnceAfterThen)
{
    CStateItem* pState = State(L"Measure");
    CKzoItem* pCondition = Make(kItemCondition, L"Check");
    CKzoItem* pYes = Make(kItemDelay, L"Yes");
    CKzoItem* pNo = Make(kItemDelay, L"No");
    CKzoItem* pTail = Make(kItemDelay, L"Tail");
    CKzoItem* pAfter = Make(kItemDelay, L"After");
    for (CKzoItem* pItem : {pCondition, pYes, pNo, pTail, pAfter})
        pState->AddChildItem(pItem);
    // The true branch runs Yes, Tail, After and the false branch No, Tail, After. From Tail on
    // they are the same, so these two delays are moved behind THEN; otherwise each would be
    // written twice.
    Connect(pCondition, kPinConditionTrueOut, pYes, kPinDelayInput);
    Connect(pCondition, kPinConditionFalseOut, pNo, kPinDelayInput);
    Connect(pYes, kPinDelayOutput, pTail, kPinDelayInput);
    Connect(pNo, kPinDelayOutput, pTail, kPinDelayInput);
    Connect(pTail, kPinDelayOutput, pAfter, kPinDelayInput);

    CommandHolder holder;
    // The holder starts out null and is filled by the call, so it is checked before it is read.
    // Passing the state itself writes its contents without the words around them.
    m_gen.GetConfigureItemCommands(pState, holder, 1, -1, nullptr, -1, nullptr, false);
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(AsLines(*holder), (Lines{Format(L"test %d", pCondition->GetId()), L"IF", DelayLine(pYes, pState), L"ELSE",
                                      DelayLine(pNo, pState), L"THEN", DelayLine(pTail, pState),
                                      DelayLine(pAfter, pState)}));
}

TEST_F(ProcedureStates, AConditionInTheMiddleOfASequenceEndsIt)
{
    CStateItem* pState = State(L"Measure");
    CKzoItem* pFirst = Make(kItemDelay, L"First");
    CKzoItem* pCondition = Make(kItemCondition, L"Check");
    CKzoItem* pYes = Make(kItemDelay, L"Yes");
    for (CKzoItem* pItem : {pFirst, pCondition, pYes})
        pState->AddChildItem(pItem);
    Connect(pFirst, kPinDelayOutput, pCondition, kPinConditionInput);
    // The false pin stays unconnected. ELSE is written all the same, with nothing between it and
    // THEN.
    Connect(pCondition, kPinConditionTrueOut, pYes, kPinDelayInput);

    CommandHolder holder;
    m_gen.GetConfigureItemCommands(pState, holder, 1, -1, nullptr, -1, nullptr, false);
    ASSERT_NE(holder, nullptr);
    // The sequence runs on past the condition into its first branch; only the condition writes it.
    EXPECT_EQ(AsLines(*holder), (Lines{DelayLine(pFirst, pState), Format(L"test %d", pCondition->GetId()), L"IF",
                                      DelayLine(pYes, pState), L"ELSE", L"THEN"}));
}

TEST_F(ProcedureStates, ALoopInAStateRepeatsItsBodyByItsCountVariable)
{
    CStateItem* pState = State(L"Repeat");
    auto* pLoop = Make<CActionSubKzoItem>(kItemLoop, L"Five");
    CKzoItem* pDelay = Make(kItemDelay, L"Wait");
    // The loop lies in the state and the delay in the loop. The delay is nevertheless expected to
    // wait with the watcher of the state around them both.
    pState->AddChildItem(pLoop);
    pLoop->AddChildItem(pDelay);
    CKzoParam count;
    // The parameter is read, given a new value and written back, so its other fields keep what the
    // delivered kind holds.
    ASSERT_TRUE(pLoop->GetProperty(100, count, -1));
    count.m_vtValue = KYVVARIANT(int32_t{5});
    ASSERT_TRUE(pLoop->SetProperty(100, count, nullptr, -1));

    CommandHolder holder;
    m_gen.GetConfigureItemCommands(pState, holder, 1, -1, nullptr, -1, nullptr, false);
    ASSERT_NE(holder, nullptr);
    // In the usual Forth form FOR counts down to zero and includes it, so one is taken off first:
    // a count of 5 leaves 4, and the passes 4, 3, 2, 1, 0 make five.
    EXPECT_EQ(AsLines(*holder), (Lines{Fetch(pLoop) + L"1 - FOR", DelayLine(pDelay, pState), L"NEXT"}));
    // Inside a state the loop is supported, so nothing is logged, unlike for the loop without a
    // state in the next test.
    EXPECT_TRUE(m_notify->Texts(HIX_NOTIFY_SHOWLOG).empty());
}

TEST_F(ProcedureStates, ALoopOutsideAStateIsWrittenAsItsOwnWordAfterTheMessage)
{
    auto* pLoop = Make<CActionSubKzoItem>(kItemLoop, L"Alone");
    CKzoItem* pMessage = Make(kItemMessage, L"Note");
    pLoop->AddChildItem(pMessage);
    CommandHolder holder;
    m_gen.GetConfigureItemCommands(pLoop, holder, 1, -1, nullptr, -1, nullptr, false);
    ASSERT_NE(holder, nullptr);
    const Lines lines = AsLines(*holder);
    // The first line and the last three are compared on their own, so there have to be at least
    // four for them not to overlap. What the message item writes between them is left open here.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines.front(), Fetch(pLoop) + L"1 - FOR");
    // Without a state around it the loop ends a word of its own: after NEXT come its completion
    // notification and the ";". These lines are written even though the log says that the loop is
    // not supported.
    EXPECT_EQ(Lines(lines.end() - 3, lines.end()),
              (Lines{L"NEXT", Format(L"0 0 %d  send-notification", Notify(pLoop)), L";"}));
    EXPECT_EQ(Logged(1), (Lines{L"Loop Alone not supported\n"}));
}

TEST_F(ProcedureStates, AnExcitationSetsItsTargetInItsStateOrPausesForThePcToSetIt)
{
    CStateItem* pState = State(L"Set");
    auto* pDac = m_model.Block<CHWItem>(kItemDAC1);
    auto* pExcite = Make<CExcite>(kItemActivate, L"Out");
    ASSERT_NE(pDac, nullptr);
    pExcite->SetHWItem(pDac);
    pState->AddChildItem(pExcite);
    CommandHolder holder;
    // The excitation is passed as the only item of the body. The expected line names three
    // different items: the target that is set, the state it is set in and the excitation that
    // asked for it.
    m_gen.GetLoopBodyCommands(pState, {pExcite}, holder, 1, true);
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(AsLines(*holder),
              (Lines{Format(L"set %d in %d by %d", pDac->GetId(), pState->GetId(), Notify(pExcite))}));

    // A target the PC sets: the controller reports the excitation and waits.
    auto info = DescriptorBuilder(kItemDAC1).Build();
    CPcSideHWItem pcTarget(79, info.get());
    pcTarget.Create(-1, nullptr);
    pExcite->SetHWItem(&pcTarget);
    // A second holder keeps the lines of the PC's target apart from those written for the DAC.
    CommandHolder paused;
    m_gen.GetLoopBodyCommands(pState, {pExcite}, paused, 1, true);
    ASSERT_NE(paused, nullptr);
    EXPECT_EQ(AsLines(*paused), (Lines{Format(L"0 1 %d  send-notification", Notify(pExcite)), L"1 pauseproc !",
                                       L"PauseLmqState"}));
    // The PC's target is a local variable and is destroyed before the model, so the excitation is
    // pointed back at the DAC that the model delivered.
    pExcite->SetHWItem(pDac);
}

// --- Splitting the branches

TEST_F(ProcedureStates, BranchesSplitAtTheFirstSharedItemUnlessAStateOrConditionComesFirst)
{
    // Branches of delays, joined as each case says.
    const auto chain = [&](CKzoItem* pFrom, EKzoPinType eOut, const std::vector<CKzoItem*>& items) {
        // Wires the items one after another. The kind of an item decides which pin is entered and
        // which pin the next link leaves from; a condition is continued from its true pin.
        // Starting at C with {A, X, Y}, the links are C to A, A to X and X to Y.
        for (CKzoItem* pItem : items) {
            const EKzoPinType eIn = pItem->GetType() == kItemState   ? kPinStateInitializeIn
                                    : pItem->GetType() == kItemCondition ? kPinConditionInput
                                                                         : kPinDelayInput;
            Connect(pFrom, eOut, pItem, eIn);
            pFrom = pItem;
            eOut = pItem->GetType() == kItemState ? kPinStateOutput
                   : pItem->GetType() == kItemCondition ? kPinConditionTrueOut
                                                        : kPinDelayOutput;
        }
    };
    using Items = std::list<CKzoItem*>;
    {
        SCOPED_TRACE("joined at X");
        CKzoItem* pCondition = Make(kItemCondition, L"C");
        CKzoItem* pA = Make(kItemDelay, L"A");
        CKzoItem* pB = Make(kItemDelay, L"B");
        CKzoItem* pX = Make(kItemDelay, L"X");
        CKzoItem* pY = Make(kItemDelay, L"Y");
        chain(pCondition, kPinConditionTrueOut, {pA, pX, pY});
        chain(pCondition, kPinConditionFalseOut, {pB});
        Connect(pB, kPinDelayOutput, pX, kPinDelayInput);
        // The first branch is A, X, Y and the second B, X, Y. X is the first item they share, so
        // it and everything after it become the tail, and A and B remain.
        Items first, second, tail;
        CLmqForthCmdGenerator::SplitBranchSequences(pCondition->GetOutputPinFromType(kPinConditionTrueOut),
                                                    pCondition->GetOutputPinFromType(kPinConditionFalseOut), first,
                                                    second, tail);
        EXPECT_EQ(first, Items{pA});
        EXPECT_EQ(second, Items{pB});
        EXPECT_EQ(tail, (Items{pX, pY}));
    }
    {
        SCOPED_TRACE("joined behind a state of the second branch");
        CKzoItem* pCondition = Make(kItemCondition, L"C");
        CKzoItem* pA = Make(kItemDelay, L"A");
        CKzoItem* pX = Make(kItemDelay, L"X");
        CKzoItem* pState = State(L"S");
        chain(pCondition, kPinConditionTrueOut, {pA, pX});
        chain(pCondition, kPinConditionFalseOut, {pState});
        Connect(pState, kPinStateOutput, pX, kPinDelayInput);
        // The second branch is S, X. The state S stands ahead of the shared X, so the search ends
        // without a tail and X stays in both branches.
        Items first, second, tail;
        CLmqForthCmdGenerator::SplitBranchSequences(pCondition->GetOutputPinFromType(kPinConditionTrueOut),
                                                    pCondition->GetOutputPinFromType(kPinConditionFalseOut), first,
                                                    second, tail);
        EXPECT_EQ(first, (Items{pA, pX}));
        EXPECT_EQ(second, (Items{pState, pX}));
        EXPECT_TRUE(tail.empty());
    }
    {
        SCOPED_TRACE("a nested condition in the first branch ends the search");
        CKzoItem* pCondition = Make(kItemCondition, L"C");
        CKzoItem* pNested = Make(kItemCondition, L"N");
        CKzoItem* pX = Make(kItemDelay, L"X");
        CKzoItem* pB = Make(kItemDelay, L"B");
        chain(pCondition, kPinConditionTrueOut, {pNested, pX});
        chain(pCondition, kPinConditionFalseOut, {pB});
        Connect(pB, kPinDelayOutput, pX, kPinDelayInput);
        // Here the first branch is N, X and the second B, X. The condition N comes before the
        // shared X, so again nothing is split off, although the second branch alone holds no
        // obstacle.
        Items first, second, tail;
        CLmqForthCmdGenerator::SplitBranchSequences(pCondition->GetOutputPinFromType(kPinConditionTrueOut),
                                                    pCondition->GetOutputPinFromType(kPinConditionFalseOut), first,
                                                    second, tail);
        EXPECT_EQ(first, (Items{pNested, pX}));
        EXPECT_EQ(second, (Items{pB, pX}));
        EXPECT_TRUE(tail.empty());
    }
    {
        SCOPED_TRACE("no first pin");
        CKzoItem* pCondition = Make(kItemCondition, L"C");
        CKzoItem* pB = Make(kItemDelay, L"B");
        chain(pCondition, kPinConditionFalseOut, {pB});
        // A null pin counts as an empty branch. It shares nothing with the other one, which is
        // returned whole.
        Items first, second, tail;
        CLmqForthCmdGenerator::SplitBranchSequences(nullptr, pCondition->GetOutputPinFromType(kPinConditionFalseOut),
                                                    first, second, tail);
        EXPECT_TRUE(first.empty());
        EXPECT_EQ(second, Items{pB});
        EXPECT_TRUE(tail.empty());
    }
}

// --- Delays

TEST_F(ProcedureStates, ADelayWaitsWithItsStatesWatcherOnTheStatesHookOrWithTheDefaultOne)
{
    struct Case {
        const char* pszWhat;
        int32_t nStateID;
        bool bPcSide;
        const wchar_t* pszLine;
    };
    // The lines are compared character by character, including the two spaces before GetTick in
    // the last one. In "Watch_7_2" 7 is the state and 2 the procedure; in "Delay_100_9_2" 100 is
    // the parameter, 9 the delay and 2 the procedure. A state ID of 0 swaps ptghook for bgptghook,
    // and a state on the PC uses LmqWatch with ptghook_delay.
    const Case cases[] = {
        {"a state of the procedure", 7, false, L"['] Watch_7_2 ptghook Delay_100_9_2 f@ GetTick state-delay"},
        {"a state without an id of its own", 0, false, L"['] Watch_0_2 bgptghook Delay_100_9_2 f@ GetTick state-delay"},
        {"a state the PC runs", 7, true, L"' LmqWatch ptghook_delay Delay_100_9_2 f@  GetTick state-delay"},
    };
    auto pcInfo = DescriptorBuilder(kItemLmqInput).Build();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        forth_test::CModelItem<CStateItem> state{DescriptorBuilder(kItemState), c.nStateID};
        forth_test::CModelItem<CActionDelay> delay{
            std::move(DescriptorBuilder(kItemDelay).Param(100, L"Delay", KYV_R8, 1, 0.5)), 9};
        CPcSideItem pcItem(78, pcInfo.get());
        pcItem.Create(-1, nullptr);
        state->AddChildItem(delay.get());
        // One item that the PC runs is enough to move the whole state to the PC and to change the
        // line of a delay that lies beside it.
        if (c.bPcSide)
            state->AddChildItem(&pcItem);
        // Cleared beforehand, so the 20000 read back after the call is not a value left over from
        // an earlier case.
        m_pHW->SetSampleFrequency(0.0f);
        CommandList list;
        m_gen.GetDelayCommands(delay.get(), list);
        EXPECT_EQ(AsLines(list), Lines{c.pszLine});
        EXPECT_EQ(m_pHW->GetSampleFrequency(), 20000.0f);
        // The delay and the PC item are destroyed before the state, so both are taken out of it
        // first. In the first two cases pcItem was never added, and the call is made all the same.
        state->RemoveChildItem(delay.get());
        state->RemoveChildItem(&pcItem);
    }
    // Outside every state a delay has nothing to wait with.
    forth_test::CModelItem<CActionDelay> alone{std::move(DescriptorBuilder(kItemDelay).Param(100, L"Delay", KYV_R8, 1, 0.5)),
                                               9};
    // One list collects both calls, the delay without a state and the null item, and has to stay
    // empty after them.
    CommandList list;
    m_gen.GetDelayCommands(alone.get(), list);
    m_gen.GetDelayCommands(nullptr, list);
    EXPECT_TRUE(list.empty());
}

// --- The global state

TEST_F(ProcedureStates, TheGlobalStateStartsAtTheStartItemOrLogsThatThereIsNone)
{
    SetProcedure(L"Global 1", SProcedureInfo::GLOBAL_PROCEDURE_TYPE);
    CommandList list;
    // The procedure was entered without items, so no start item can be found. That is logged and
    // the list stays empty, which also lets the second call below use the same list.
    m_gen.GetStartGlobalStateCommands(list);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(Logged(1), (Lines{L"Error in getting Start item"}));

    CKzoItem* pStart = Make(kItemStart, L"Start");
    CStateItem* pState = State(L"Idle");
    Connect(pStart, kPinStartOutput, pState, kPinStateInitializeIn);
    // Entered again because the info from above still has its empty item list; this one holds the
    // start and the state.
    SetProcedure(L"Global 1", SProcedureInfo::GLOBAL_PROCEDURE_TYPE);
    m_gen.GetStartGlobalStateCommands(list);
    // The start's word carries the procedure's name with the space turned into an underscore. It
    // is made the globalstate before start-global-state runs it.
    EXPECT_EQ(AsLines(list), (Lines{L"' " + Name(pStart, L"Global_1") + L" is globalstate", L"start-global-state"}));
}

TEST_F(ProcedureStates, TheDefaultGlobalStateIsTwentyFiveLines)
{
    CommandList list;
    m_gen.GetGlobalWatcherDefinition(list);
    // Two states are written. LmqDefaultGlobalState holds the same loop as a global procedure's
    // first state and has an empty completion. StartDefaultGlobalState enters it, and its
    // completion stores -1 and clears ShutDown?, so a further start begins with no procedure
    // waiting. The last two lines install this state and start it.
    const Lines expected = {
        L"' LmqWatch is Global_Watcher",
        L":noname ( -- )",
        L"begin",
        L"LmqStartProc @",
        L"-1 >",
        L"IF",
        L"Generic_Procedure",
        L"THEN",
        L"['] Global_Watcher ptghook_delay 0.2e0 GetTick state-delay",
        L"ShutDown? @",
        L"until",
        L";",
        L":noname ( -- )",
        L";",
        L"st: LmqDefaultGlobalState",
        L":noname ( -- )",
        L"LmqDefaultGlobalState",
        L";",
        L":noname ( -- )",
        L"-1 LmqStartProc !",
        L"FALSE ShutDown? !",
        L";",
        L"st: StartDefaultGlobalState",
        L"' StartDefaultGlobalState is globalstate",
        L"start-global-state",
    };
    // The number is asserted ahead of the comparison, so a wrong count is reported as such and not
    // as two long lists.
    ASSERT_EQ(list.size(), 25u);
    EXPECT_EQ(AsLines(list), expected);
}

// --- Names

TEST_F(ProcedureStates, NamesFromTheModelBecomeOneControllerWordEach)
{
    struct Case {
        const wchar_t* pszProcedure;
        const wchar_t* pszState;
        const wchar_t* pszProcedureWord;
        const wchar_t* pszStateWord;
    };
    // Spaces, tabs and other control characters turn into one underscore each, so CR and LF give
    // two. So does the accented letter, which leaves "Caf_". In the last name the leading space is
    // dropped and the text from the plus sign on is gone, which gives "Line__Scan".
    const Case cases[] = {
        {L"My Proc", L"Go on", L"My_Proc", L"Go_on"},
        {L"Tab\tthere", L"Caf\u00e9", L"Tab_there", L"Caf_"},
        {L" Line\r\nScan+long name", L"a\vb\fc", L"Line__Scan", L"a_b_c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << platform::ToUtf8(c.pszProcedure));
        // Each case is a procedure of its own. Without this the item list would still hold the
        // start item of the case before.
        m_items.clear();
        m_gen.ResetCompileState();
        CKzoItem* pStart = Make(kItemStart, L"Start");
        CStateItem* pState = State(c.pszState);
        Connect(pStart, kPinStartOutput, pState, kPinStateInitializeIn);
        // Called after the items are made, so that the list in the info holds them.
        SetProcedure(c.pszProcedure, L"Scan");
        const Lines lines = Define(pStart);
        // The start's st: line is the last one written and shows the name of the procedure; the
        // item's own name, "Start", does not appear in it.
        EXPECT_EQ(lines.back(), L"st: " + Name(pStart, c.pszProcedureWord));
        EXPECT_EQ(std::ranges::count(lines, L"st: " + Name(pState, c.pszStateWord)), 1);
        CommandList start;
        // Lists just what the start's action runs: the initialise word, the context word and the
        // one state it leads to. The cleaned names must be the same here as in the definitions, or
        // the start would call words that don't exist.
        m_gen.GetInitializeDefinition(pStart, start);
        EXPECT_EQ(AsLines(start), (Lines{Name(pStart, c.pszProcedureWord) + L"_Initialize",
                                         Name(pStart, c.pszProcedureWord) + L"_SetupCtxt", Name(pState, c.pszStateWord)}));
    }
}

}  // namespace
}  // namespace hix_procedure_states_test
