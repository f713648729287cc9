/*
 * Checks the Forth lines that the base generator and the state-machine generator write for
 * procedures. The tests of generated text build small items from descriptors, pass them to a
 * generator and compare the whole list of lines, so a change of wording, spacing or order fails.
 * Tests that need a hardware interface or read messages to the user run on the ProcedureWords
 * fixture; the others use a generator with no host. The sample frequency has to be set before the
 * definitions are asked for, because the wait step is written into the text as a number. Further
 * tests cover the context hooks: their clearing before a compile and their release when the
 * generator goes.
 */
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hix/forth/CtxtHook.h"
#include "hix/forth/ForthCommandGenerator.h"
#include "hix/forth/LmqForthCmdGenerator.h"
#include "hix/link/CommunicationLayer.h"
#include "hix/link/HixNotify.h"
#include "hix/link/LumoHWInterface.h"
#include "hix/tests/HixTestFolder.h"
#include "hix/tests/support/FakeNotify.h"
#include "kzo/blocks/HWItem.h"
#include "kzo/items/ActionCondition.h"
#include "kzo/items/ActionDelay.h"
#include "kzo/items/Excite.h"
#include "kzo/items/LoopItem.h"
#include "kzo/items/StateItem.h"
#include "kzo/items/Stop.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/ModelRecords.h"
#include "kzo/tests/support/DescriptorBuilder.h"

namespace hix_procedure_words_test {
namespace {

using hix_test::HixTest;
using Lines = std::vector<std::wstring>;

// Copies the list into a vector so that one EXPECT_EQ covers length, order and text, and a failure
// prints both sides in full.
Lines AsLines(const CommandList& list)
{
    return Lines(list.begin(), list.end());
}

// An item of a class and kind, built from a descriptor of the test's own.
template <class TItem>
class COwned {
public:
    // The item receives a plain pointer to the descriptor, so the descriptor has to be complete
    // first. Create runs once both exist, and a test gets its item ready for use.
    COwned(DescriptorBuilder builder, int32_t nID) : m_info(builder.Build()), m_item(nID, m_info.get())
    {
        m_item.Create(-1, nullptr);
    }
    TItem* get() { return &m_item; }
    TItem* operator->() { return &m_item; }

private:
    // Has to stay declared above m_item: members are built in order of declaration and destroyed
    // in reverse, so the descriptor is there when the item's constructor takes its pointer and
    // outlasts the item.
    CClassRefPtr<CKzoItemInfo> m_info;
    TItem m_item;
};

// An item the PC runs (or the controller, as the test chooses).
class CSideItem : public CKzoItem {
public:
    using CKzoItem::CKzoItem;
    // Answers from a flag that a test can change after construction, so the same class can play an
    // item on either side.
    bool ScriptGeneratable() override { return m_bScriptable; }
    bool m_bScriptable = true;
};

// Sets the count as parameter 100, the number under which the loop tests in this file give it. The
// std::move passes the chained builder on as an rvalue.
DescriptorBuilder LoopDescriptor(int32_t nCount)
{
    return std::move(DescriptorBuilder(kItemLoop, L"Loop").Param(100, L"Count", KYV_I4, 0, nCount));
}

// A notifier for what the generators tell the user, and the facade they tell it through.
class ProcedureWords : public HixTest {
protected:
    void SetUp() override
    {
        HixTest::SetUp();
        // Made after the base set-up and dropped before the base tear-down, so the notifier lives
        // strictly inside the environment that HixTest provides.
        m_notify.emplace();
    }
    void TearDown() override
    {
        m_notify.reset();
        HixTest::TearDown();
    }

    // Waits for the expected number of notifications before reading, then returns the log texts
    // for the caller to compare. The check is an EXPECT because gtest's ASSERT macros need a
    // function that returns void.
    std::vector<std::wstring> Shown(size_t nExpected)
    {
        EXPECT_TRUE(m_notify->WaitForCount(nExpected));
        return m_notify->Texts(HIX_NOTIFY_SHOWLOG);
    }
    // The facade's hardware interface, made for the test.
    static CLumoHWInterface& HWInterface()
    {
        // The port settings go in before the interface is asked for. Until a test calls this
        // function the facade has no interface, as the prelude test checks, and the last line
        // dereferences the pointer without a test of its own.
        ICommunicationLayer* pLayer = ICommunicationLayer::GetInstancePtr();
        pLayer->SetHWPortSettings(SLumoHardwarePortSettings{});
        return *pLayer->GetLumoHWInterface();
    }

    // An optional, so that SetUp and TearDown decide when the notifier is made and destroyed
    // rather than the fixture's constructor and destructor.
    std::optional<FakeNotify> m_notify;
};

// --- The base vocabulary ---

TEST_F(ProcedureWords, BaseLoopAndStateFramesFollowKindCountAndNesting)
{
    // One row gives the lines expected before and after a body. The frame writes the count less
    // one, so 5 gives "4 FOR" and 1 gives "0 FOR". Nesting leaves out the word definition, the
    // notification and the closing semicolon, since these belong to the outermost item; a nested
    // state therefore writes nothing.
    struct Case {
        const char* pszName;
        EKzoItemType eType;
        int32_t nCount;
        bool bNested;
        Lines begin;
        Lines end;
    };
    const Case cases[] = {
        {"loop of one", kItemLoop, 1, false, {L": Lmq_State1 ( -- )", L"0 FOR"},
         {L"NEXT", L"0 0 42  send-notification", L";"}},
        {"nested loop", kItemLoop, 5, true, {L"4 FOR"}, {L"NEXT"}},
        {"state", kItemState, 0, false, {L": Lmq_State1 ( -- )"}, {L"0 0 42  send-notification", L";"}},
        {"nested state", kItemState, 0, true, {}, {}},
        // A loop that runs no iteration keeps only its frame; the user hears of each.
        {"loop of none", kItemLoop, 0, false, {L": Lmq_State1 ( -- )"}, {L"0 0 42  send-notification", L";"}},
        {"nested negative loop", kItemLoop, -3, true, {}, {}},
        {"other kind", kItemDelay, 2, false, {}, {}},
    };
    CForthCommandGenerator generator;
    generator.SetHost(&HWInterface());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // The C++ class stays CLoopItem in each row while the descriptor's kind changes, so the
        // different frames come from the kind and not from the class.
        COwned<CLoopItem> item(std::move(DescriptorBuilder(c.eType).Param(100, L"Count", KYV_I4, 0, c.nCount)), 3);
        item->SetNotifyID(42);
        // The seeded line is popped before the comparison. If the generator emptied the list
        // before writing, the pop would remove a generated line and the comparison would fail
        // wherever lines are expected.
        CommandList begin{L"kept"};
        generator.GetLoopCommands(item.get(), &begin, true, c.bNested);
        CommandList end;
        generator.GetLoopCommands(item.get(), &end, false, c.bNested);
        begin.pop_front();
        EXPECT_EQ(AsLines(begin), c.begin);
        EXPECT_EQ(AsLines(end), c.end);
    }
    // A null item with a null list has to be accepted, and it adds no message to the two expected
    // below.
    generator.GetLoopCommands(nullptr, nullptr, true, false);
    // Counts 0 and -3 give one message each, although both halves of the frame are requested, so a
    // begin and end pair reports once.
    EXPECT_EQ(Shown(2), (Lines{L"Loop count below 1 skipped", L"Loop count below 1 skipped"}));
}

// Records which items the body asks to be configured, and what a lent target held meanwhile.
class CBodyProbe : public CForthCommandGenerator {
public:
    // Writes one line for each item it is asked to configure in place of real commands. The
    // expected text thus shows which items the body picked, in what order, and with which state
    // and procedure arguments.
    int GetConfigureItemCommands(CKzoItem* pItem, CommandHolder& holder, int bProcedure, int32_t nStateID,
                                 ParamCommandList* /*pSource*/, int32_t /*nNotifyID*/,
                                 CActionPrimitive* /*pActionItem*/, bool /*bFlag*/) override
    {
        // The holder may arrive empty, so the list is made on demand, and lines that are already
        // in it are kept.
        if (!holder)
            holder = std::make_unique<CommandList>();
        std::wstring line = platform::Format(L"configure %d in %d, procedure %d", pItem->GetId(), nStateID, bProcedure);
        // The output is read during the call, the one moment at which a value lent by an Excite
        // item can be seen on its target. The -1 would show that no value could be read.
        if (pItem->GetType() == kItemDAC1)
            line += platform::Format(L", output %g", pItem->GetPropertyValue<double>(100).value_or(-1.0));
        holder->push_back(line);
        return 0;
    }
};

// Children are configured in the order given. The message item 3 and the Excite item 8, which has
// no target, are passed over, and the inner loop 5 is requested as a single item. Condition 9 is
// configured and ends the body, so delay 10 is not reached.
TEST_F(ProcedureWords, BaseLoopBodyConfiguresHoldersDelaysTargetsAndStopsAtTheCondition)
{
    COwned<CLoopItem> loop(LoopDescriptor(3), 1);
    loop->SetNotifyID(9);
    COwned<CStateItem> state(DescriptorBuilder(kItemState).InPin(kPinStateInitializeIn), 2);
    COwned<CKzoItem> plain(DescriptorBuilder(kItemMessage), 3);
    COwned<CActionDelay> delay(std::move(DescriptorBuilder(kItemDelay).Param(100, L"Delay", KYV_R8, 1, 0.5)), 4);
    COwned<CLoopItem> inner(LoopDescriptor(2), 5);
    COwned<CHWItem> target(std::move(DescriptorBuilder(kItemDAC1).Param(100, L"Output", KYV_R8, 1, 1.0)
                                         .Range(-10.0, 10.0)), 6);
    COwned<CExcite> excite(DescriptorBuilder(kItemActivate), 7);
    COwned<CExcite> idle(DescriptorBuilder(kItemActivate), 8);
    COwned<CActionCondition> condition(DescriptorBuilder(kItemCondition), 9);
    COwned<CActionDelay> after(std::move(DescriptorBuilder(kItemDelay).Param(100, L"Delay", KYV_R8, 1, 0.5)), 10);

    // The Excite item gets its target, then property 100 is activated, fetched, changed to 5 and
    // stored back. The value stays with the Excite item: the target keeps its own 1.0 until the
    // body is generated.
    excite->SetHWItem(target.get());
    excite->ActivateHWProperty(100, true);
    CKzoParam lent;
    ASSERT_TRUE(excite->GetActivatedProperty(100, lent));
    lent.m_vtValue = KYVVARIANT(5.0);
    ASSERT_TRUE(excite->SetHWProperty(100, lent, nullptr, -1));
    // Gives the Excite item a parent state with id 2. That is why its target is configured "in 2",
    // while the items outside a state show -1.
    state->AddChildItem(excite.get());

    CBodyProbe generator;
    generator.SetHost(&HWInterface());
    CommandHolder holder;
    generator.GetLoopBodyCommands(loop.get(),
                                  {plain.get(), delay.get(), inner.get(), excite.get(), idle.get(), condition.get(),
                                   after.get()},
                                  holder, 0, false);
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(AsLines(*holder), (Lines{
                                    L": Lmq_State1 ( -- )",
                                    L"2 FOR",
                                    L"configure 4 in -1, procedure 1",
                                    L"configure 5 in -1, procedure 1",
                                    L"configure 6 in 2, procedure 1, output 5",
                                    L"configure 9 in -1, procedure 1",
                                    L"NEXT",
                                    L"0 0 9  send-notification",
                                    L";",
                                }));
    // The 5 was on the target only while it was being configured; afterwards its own value is
    // back, so generating a procedure leaves the item unchanged.
    EXPECT_EQ(target->GetPropertyValue<double>(100), 1.0);

    // No children: not even the frame.
    CommandHolder none;
    // The holder itself stays null here, although the count of 3 is valid. A caller has to test it
    // before use.
    generator.GetLoopBodyCommands(loop.get(), {}, none, 0, false);
    EXPECT_EQ(none, nullptr);

    // A loop that runs no iteration writes no body; nested, nothing at all.
    COwned<CLoopItem> empty(LoopDescriptor(0), 11);
    // Unlike the case without children, the list is made but stays empty. The delay passed in is
    // not configured, and the user is told once.
    CommandHolder skipped;
    generator.GetLoopBodyCommands(empty.get(), {delay.get()}, skipped, 0, true);
    ASSERT_NE(skipped, nullptr);
    EXPECT_TRUE(skipped->empty());
    EXPECT_EQ(Shown(1), Lines{L"Loop count below 1 skipped"});
}

TEST(ProcedureWordsBase, StopAbortsTheStateMachineAndClearsTheStatusBits)
{
    // Sixteen lines: status bits 16 to 23 are cleared first, then i_ptgbitset is written for bits
    // 0 to 7.
    const Lines clear = {L"16 statbit-clr", L"17 statbit-clr", L"18 statbit-clr", L"19 statbit-clr",
                         L"20 statbit-clr", L"21 statbit-clr", L"22 statbit-clr", L"23 statbit-clr",
                         L"0 0 i_ptgbitset", L"0 1 i_ptgbitset", L"0 2 i_ptgbitset", L"0 3 i_ptgbitset",
                         L"0 4 i_ptgbitset", L"0 5 i_ptgbitset", L"0 6 i_ptgbitset", L"0 7 i_ptgbitset"};
    CForthCommandGenerator base;
    CommandList list;
    base.GetClearStatusBitCommands(list);
    EXPECT_EQ(AsLines(list), clear);

    list.clear();
    base.GetStopItemCommands(list);
    // The abort line plus the sixteen clearing lines. The ASSERT also keeps front and pop_front
    // from running on an empty list.
    ASSERT_EQ(list.size(), 17u);
    EXPECT_EQ(list.front(), L"State1 lmqst-abort");
    list.pop_front();
    EXPECT_EQ(AsLines(list), clear);

    // The state-machine vocabulary's states end by themselves: only the bits are cleared.
    CLmqForthCmdGenerator derived;
    CommandList derivedList{L"kept"};
    derived.GetStopItemCommands(derivedList);
    // Also 17, but counted differently: the seeded line plus the sixteen clearing lines, with no
    // abort among them.
    ASSERT_EQ(derivedList.size(), 17u);
    derivedList.pop_front();
    EXPECT_EQ(AsLines(derivedList), clear);
}

TEST(ProcedureWordsBase, StartStateInstallsTheProcedureWordExceptForAStop)
{
    CForthCommandGenerator generator;
    COwned<CStateItem> state(DescriptorBuilder(kItemState), 1);
    CommandList list;
    generator.GetStartStateCommands(state.get(), list);
    // The tick looks up Lmq_State1 when the line is interpreted, so the frame that defines this
    // word has to reach the controller before these lines do.
    EXPECT_EQ(AsLines(list), (Lines{L"variable p1p-stop p1p-stop off", L": proc1+", L"begin", L"pause",
                                    L"p1p-stop @", L"until", L";", L"' Lmq_State1 lmqst: State1",
                                    L"State1 lmqst-init"}));
    COwned<CStop> stop(DescriptorBuilder(kItemStop), 2);
    CommandList none;
    generator.GetStartStateCommands(stop.get(), none);
    EXPECT_TRUE(none.empty());
}

TEST(ProcedureWordsBase, StartupDefinesLmqActivate)
{
    // For a matching item id the first case leaves mode, paramid, itemindex and the channel. Then
    // -rot and 2drop remove the two middle values and swap puts the mode on top for the second
    // case. In modes 1 and 2 a negative rate is dropped and the value is set directly, otherwise
    // it is swept; modes 3 and 4 drop the rate and set directly.
    const Lines expected = {
        L": Lmq_Activate ( f:value rate -- ) ( mode paramid itemindex itemid -- )",
        L"case",
        L"8221 of",
        L"dac-ch1",
        L"endof",
        L"8527 of ( id of 2nd dac )",
        L"dac-ch2",
        L"endof",
        L"8537 of ( id of 3rd dac )",
        L"dac-ch3",
        L"endof",
        L"8539 of ( id of 4th dac )",
        L"dac-ch4",
        L"endof",
        L"8287 of ( id of HS dac 1 )",
        L"fdac-1",
        L"endof",
        L"8447 of ( id of HS dac 2 )",
        L"fdac-2",
        L"endof",
        L"endcase",
        L"-rot",
        L"2drop ( Three dots to remove parameters from stack )",
        L"swap",
        L"case",
        L"1 of",
        L"fdup 0.0e0 f<",
        L"IF",
        L"fdrop",
        L"ctrl-set",
        L"ELSE",
        L"ctrl-sweep",
        L"THEN",
        L"endof",
        L"2 of",
        L"fdup 0.0e0 f<",
        L"IF",
        L"fdrop",
        L"ctrl-set-rel",
        L"ELSE",
        L"ctrl-sweep-rel",
        L"THEN",
        L"endof",
        L"3 of",
        L"fdrop",
        L"ctrl-set",
        L"endof",
        L"4 of",
        L"fdrop",
        L"ctrl-set-rel",
        L"endof",
        L"endcase",
        L";",
    };
    // Guards the table itself: a forgotten comma would join two neighbouring string literals into
    // one line without a compiler error.
    ASSERT_EQ(expected.size(), 53u);
    CForthCommandGenerator generator;
    EXPECT_EQ(AsLines(generator.GetStartupDefinitions()), expected);
}

// --- The state-machine vocabulary ---

Lines Prelude(const std::wstring& strWait)
{
    // The order matters, because Forth resolves names as it compiles: the variables come before
    // the words that read them. The wait step appears in all three waiting words. PauseLmqState
    // leaves its loop once pauseproc is 0, while the other two leave once their flag is no longer
    // 0.
    return {
        L"variable stopproc", L"variable pauseproc", L"variable stopatend", L"variable scanparamchange",
        L"variable interruptprocedure", L"variable continuemessage", L"variable driftupdate",
        L"variable LmqSHandshake", L"variable LmqStartProc", L"variable ShutDown?",
        L"0 pauseproc !", L"0 stopproc !", L"0 stopatend !", L"0 scanparamchange !", L"0 interruptprocedure !",
        L"0 continuemessage !", L"0 driftupdate !", L"0 LmqSHandshake !", L"-1 LmqStartProc !",
        L"FALSE ShutDown? !",
        L"variable ptghook ptghook off", L"variable bgptghook bgptghook off", L"variable awghook awghook off",
        L"variable driftbghook driftbghook off", L"variable ptghook_delay ptghook_delay off",
        L"variable fginptg", L"variable gfginptg", L"variable fgoutptg", L"variable gfgoutptg", L"variable bgptg",
        L"variable driftbgptg",
        L": LmqWatch ( hook -- )", L"drop", L";", L"' LmqWatch is Global_Watcher",
        L": PauseLmqState ( -- )", L"17 statbit-set", L"1000000 FOR", L"pauseproc @ 0= IF", L"17 statbit-clr",
        L"UNLOOP EXIT", L"ELSE", strWait, L"THEN", L"NEXT", L";",
        L": WaitForUserResponse ( -- )", L"1000000 FOR", L"continuemessage @ 0<> IF", L"UNLOOP EXIT", L"ELSE",
        strWait, L"THEN", L"NEXT", L";",
        L": WaitForDriftUpdate ( -- )", L"1000000 FOR", L"driftupdate @ 0<> IF", L"UNLOOP EXIT", L"ELSE", strWait,
        L"THEN", L"NEXT", L";",
    };
}

TEST_F(ProcedureWords, StartupDefinitionsAreThePreludeOfSixtyFourLines)
{
    // 2000 samples are a tenth of a second at the default frequency of 20000.
    const Lines expected = Prelude(L"['] Global_Watcher ptghook_delay 2000 state-delay");
    ASSERT_EQ(expected.size(), 64u);
    CLmqForthCmdGenerator generator;
    // Without a hardware interface the default frequency stands.
    EXPECT_EQ(AsLines(generator.GetStartupDefinitions()), expected);
    // Checked after the first generation, so it also shows that asking for the definitions does
    // not create an interface.
    EXPECT_EQ(ICommunicationLayer::GetInstancePtr()->GetLumoHWInterface(), nullptr);

    generator.SetHost(&HWInterface());
    HWInterface().SetSampleFrequency(20000.0f);
    EXPECT_EQ(AsLines(generator.GetStartupDefinitions()), expected);
    // GetVariableDefinitions adds the same lines to the caller's list and keeps what is already
    // there.
    CommandList appended{L"kept"};
    generator.GetVariableDefinitions(appended);
    appended.pop_front();
    EXPECT_EQ(AsLines(appended), expected);
    // The base vocabulary has no prelude.
    CForthCommandGenerator base;
    CommandList none;
    base.GetVariableDefinitions(none);
    EXPECT_TRUE(none.empty());
}

TEST_F(ProcedureWords, WaitStepIsTheSamplesOfATenthOfASecondAtTheSinglePrecisionPeriod)
{
    struct Case {
        float fFrequency;
        int nSamples;
    };
    // The count is 0.1 divided by the sample period, with the fraction cut off: 12345 gives 1234.5
    // and so 1234, and 3 gives 0.3 and so 0. Computing in double precision or rounding to nearest
    // would change the row for 30000.
    const Case cases[] = {
        {0.0f, 2000},       // no frequency yet: the default, stored back
        {20000.0f, 2000},
        {10000.0f, 1000},
        {30000.0f, 2999},   // the period rounds up in single precision, the count is cut
        {12345.0f, 1234},
        {3.0f, 0},
    };
    CLumoHWInterface& hw = HWInterface();
    CLmqForthCmdGenerator generator;
    generator.SetHost(&hw);
    // One generator and one interface serve all rows, so the frequency has to be read anew at each
    // generation and not remembered from an earlier one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fFrequency);
        hw.SetSampleFrequency(c.fFrequency);
        const std::wstring strWait = platform::Format(L"['] Global_Watcher ptghook_delay %d state-delay", c.nSamples);
        EXPECT_EQ(AsLines(generator.GetStartupDefinitions()), Prelude(strWait));
        EXPECT_EQ(hw.GetSampleFrequency(), c.fFrequency == 0.0f ? 20000.0f : c.fFrequency);
    }
}

TEST(ProcedureWordsHooks, FourHooksByNumberOnlyTheForegroundOneClearedOnCompile)
{
    CLmqForthCmdGenerator generator;
    struct Case {
        int nHook;
        const wchar_t* pszName;
        int bClearOnCompile;
    };
    // The position is the hook number that callers pass. Only hook 1 carries the flag that lets a
    // compile empty it.
    const Case cases[] = {{0, L"bgptghook", 0}, {1, L"ptghook", 1}, {2, L"awghook", 0}, {3, L"driftbghook", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nHook);
        CCtxtHook* pHook = generator.GetContextHook(c.nHook);
        ASSERT_NE(pHook, nullptr);
        EXPECT_EQ(pHook->GetName(), c.pszName);
        EXPECT_EQ(generator.GetContextHookName(c.nHook), c.pszName);
        EXPECT_EQ(pHook->m_bClearOnCompile, c.bClearOnCompile);
        EXPECT_FALSE(pHook->m_bInUse);
        EXPECT_TRUE(pHook->m_lstEntries.empty());
    }
    // Numbers on either side of 0 to 3 give null rather than a neighbouring hook, so callers have
    // to check the pointer.
    EXPECT_EQ(generator.GetContextHook(4), nullptr);
    EXPECT_EQ(generator.GetContextHook(-1), nullptr);
    EXPECT_EQ(generator.GetContextHookName(4), L"");
    // This lookup takes a state id, not a hook number: 7 is no valid hook yet still gives a name.
    // The positive ids tried here map to the foreground hook, and 0 and -1 to the background one.
    EXPECT_EQ(generator.GetStateContextHookName(7), L"ptghook");
    EXPECT_EQ(generator.GetStateContextHookName(1), L"ptghook");
    EXPECT_EQ(generator.GetStateContextHookName(0), L"bgptghook");
    EXPECT_EQ(generator.GetStateContextHookName(-1), L"bgptghook");
    // The base has no hooks.
    CForthCommandGenerator base;
    EXPECT_EQ(base.GetContextHookName(1), L"");
}

TEST(ProcedureWordsHooks, ClearingBeforeACompileEmptiesOnlyTheMarkedHooks)
{
    CLmqForthCmdGenerator generator;
    CCtxtHook* pBackground = generator.GetContextHook(0);
    CCtxtHook* pForeground = generator.GetContextHook(1);
    CCtxtHook* pWaveform = generator.GetContextHook(2);
    pBackground->AddEntry(5, -1, 0, nullptr, L"");
    pForeground->AddEntry(6, 3, 0, nullptr, L"ctxt_3_1_0");
    pForeground->AddEntry(7, 3, 1, nullptr, L"ctxt_3_1_1");
    pWaveform->AddEntry(8, 4, 0, nullptr, L"ctxt_4_1_2");
    // Marks a hook that is unmarked by default, to show that clearing follows the flag and not the
    // hook's number.
    pWaveform->m_bClearOnCompile = 1;

    generator.ClearContextHookEntries();
    generator.ResetCompileState();
    generator.ResetProcedureFlags();
    // The unmarked hook keeps its entry through all three calls. The flags survive as well, so the
    // next compile clears the same hooks again.
    EXPECT_EQ(pBackground->m_lstEntries.size(), 1u);
    EXPECT_TRUE(pForeground->m_lstEntries.empty());
    EXPECT_TRUE(pWaveform->m_lstEntries.empty());
    EXPECT_EQ(pForeground->m_bClearOnCompile, 1);
    EXPECT_EQ(pWaveform->m_bClearOnCompile, 1);
    EXPECT_EQ(pBackground->m_bClearOnCompile, 0);
}

TEST_F(ProcedureWords, DeletingTheGeneratorClearsTheInterfacesBackgroundHooks)
{
    CLumoHWInterface& hw = HWInterface();
    auto pGenerator = std::make_unique<CLmqForthCmdGenerator>();
    pGenerator->SetHost(&hw);
    hw.SetBgPtgHook(pGenerator->GetContextHook(CLmqForthCmdGenerator::kBgPtgHook));
    hw.SetDriftBgHook(pGenerator->GetContextHook(CLmqForthCmdGenerator::kDriftBgHook));
    // Makes sure both hooks were really registered; otherwise the null checks after the deletion
    // would pass without proving anything.
    ASSERT_NE(hw.GetBgPtgHook(), nullptr);
    ASSERT_NE(hw.GetDriftBgHook(), nullptr);
    // The interface holds pointers obtained from the generator, so the generator's destructor has
    // to take them back, or the interface would go on pointing at hooks whose owner is gone.
    pGenerator.reset();
    EXPECT_EQ(hw.GetBgPtgHook(), nullptr);
    EXPECT_EQ(hw.GetDriftBgHook(), nullptr);
}

TEST(ProcedureWordsHooks, DeletingTheGeneratorWithoutAFacadeMakesNone)
{
    // Drops a facade left by an earlier test, so one found afterwards could only have been made by
    // the generator's constructor or destructor.
    ResetCommunicationLayerForTesting();
    { CLmqForthCmdGenerator generator; }
    EXPECT_EQ(ICommunicationLayer::GetExistingInstancePtr(), nullptr);
}

TEST_F(ProcedureWords, PauseResumeAbortAndShutdownLines)
{
    CLmqForthCmdGenerator generator;
    generator.SetHost(&HWInterface());
    CommandList list;
    generator.GetPauseCommands(true, list);
    generator.GetPauseCommands(false, list);
    generator.GetPauseStateCommands(nullptr, list);
    generator.GetAbortProcedureCommands(list);
    // Pausing a state sets the flag before calling PauseLmqState. In the other order the word
    // would find pauseproc at 0 and return at once. Aborting sets both the stop flag and the
    // shutdown flag.
    EXPECT_EQ(AsLines(list), (Lines{L"1 pauseproc !", L"0 pauseproc !", L"1 pauseproc !", L"PauseLmqState",
                                    L"1 stopproc !", L"TRUE ShutDown? !"}));
    EXPECT_EQ(AsLines(generator.GetShutdownHardwareCommands()), Lines{L"TRUE ShutDown? !"});
    // One message is expected for the whole test, and its text includes the trailing line break.
    EXPECT_EQ(Shown(1), Lines{L"Shutdown Hardware\n"});
    // The base vocabulary has none of these.
    CForthCommandGenerator base;
    CommandList none;
    base.GetPauseCommands(true, none);
    base.GetPauseStateCommands(nullptr, none);
    base.GetAbortProcedureCommands(none);
    EXPECT_TRUE(none.empty());
}

TEST(ProcedureWordsStates, EnteringFromAnItemThePCRanReleasesTheControllerOnce)
{
    COwned<CSideItem> onController(DescriptorBuilder(kItemMessage).OutPin(kPinMessageOutput), 1);
    COwned<CSideItem> onPC(DescriptorBuilder(kItemMessage).OutPin(kPinMessageOutput), 2);
    COwned<CSideItem> alsoOnPC(DescriptorBuilder(kItemMessage).OutPin(kPinMessageOutput), 3);
    // Turning the flag off makes these two the items run by the PC; the first item keeps the
    // default and counts as run by the controller.
    onPC->m_bScriptable = false;
    alsoOnPC->m_bScriptable = false;
    COwned<CStateItem> state(DescriptorBuilder(kItemState).InPin(kPinStateInitializeIn), 4);
    COwned<CStop> stop(DescriptorBuilder(kItemStop).InPin(kPinStopInput), 5);
    COwned<CStateItem> controllerOnly(DescriptorBuilder(kItemState).InPin(kPinStateInitializeIn), 6);
    COwned<CStateItem> pinless(DescriptorBuilder(kItemState).InPin(kPinStateResumeIn), 7);
    // ConnectItem returns 0 on success. A failed ASSERT inside the lambda leaves only the lambda,
    // so the test would go on and report the later mismatches too.
    const auto connect = [](CKzoItem* pFrom, CKzoItem* pTo, EKzoPinType eIn) {
        ASSERT_EQ(CKzoItem::ConnectItem(pFrom, pFrom->GetOutputPinFromType(kPinMessageOutput), pTo,
                                        pTo->GetInputPinFromType(eIn)),
                  0);
    };
    connect(onController.get(), state.get(), kPinStateInitializeIn);
    connect(onPC.get(), state.get(), kPinStateInitializeIn);
    connect(alsoOnPC.get(), state.get(), kPinStateInitializeIn);
    connect(onPC.get(), stop.get(), kPinStopInput);
    connect(onController.get(), controllerOnly.get(), kPinStateInitializeIn);
    connect(onPC.get(), pinless.get(), kPinStateResumeIn);

    CLmqForthCmdGenerator generator;
    struct Case {
        const char* pszName;
        CKzoItem* pItem;
        Lines expected;
    };
    // The first state has one source on the controller and two on the PC, yet a single release
    // line is expected. The state with only a resume pin is connected to a PC item and still gets
    // none, because the entry pin decides. A null item writes nothing.
    const Case cases[] = {
        {"state entered from the PC", state.get(), {L"0 pauseproc !"}},
        {"stop entered from the PC", stop.get(), {L"0 pauseproc !"}},
        {"state entered from the controller only", controllerOnly.get(), {}},
        {"state without its entry pin", pinless.get(), {}},
        {"no item", nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        CommandList list;
        generator.GetStartStateCommands(c.pItem, list);
        EXPECT_EQ(AsLines(list), c.expected);
    }
}

}  // namespace
}  // namespace hix_procedure_words_test
