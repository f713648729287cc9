/*
 * Drives GetSetPropertyCommands over blocks whose parameters were changed in place, then checks
 * three results: the lines returned, the records filled in, and which modified flags were cleared.
 * The usual order is to settle the block, change it and call Lines. The recording generator puts
 * short marks such as <context> and <run> where sweep texts would stand and logs its arguments in
 * m_calls, so a test can tell a direct set from a ramp, a procedure run or a tip control. The last
 * tests cover the helpers around this path: the context set-up text, the joining of texts up to
 * the command limit, and the match against a hook's first entry.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hix/link/CommunicationLayer.h"
#include "hix/link/HixNotify.h"
#include "hix/tests/ForthTestModel.h"
#include "hix/tests/LmqPropertyTestSupport.h"
#include "hix/tests/support/FakeNotify.h"
#include "kzo/blocks/PIControllerBase.h"
#include "kzo/items/Excite.h"
#include "kzo/model/KzoPin.h"
#include "kzo/tests/ModelTestItems.h"
#include "platform/Format.h"

namespace lmq_property_test {
namespace {

using forth_test::CModelItem;
using Gen = CLmqForthCmdGenerator;

constexpr int32_t kDriveControl = 101;     // the channel drive's amplitude control
constexpr int32_t kDriveOffset = 107;      // a control the tests leave without a word
constexpr int32_t kDriveUpperLimit = 113;
constexpr const wchar_t* kDriveWord = L"lmq_fdac2_of_0";
constexpr int32_t kParamTypeVariable = 1;
// Stored as m_nDefParamID of the composite below, which then has to answer true to
// IsReferableCompositeParam.
constexpr int32_t kReferableCompositeKind = 12585;

class SetProperty : public LmqPropertyFixture {
protected:
    void SetUp() override
    {
        LmqPropertyFixture::SetUp();
        // The word goes into the shared item info before the block is made, because a block made
        // earlier would not carry it and its control would fail the IsLmqControl check. Settling
        // comes last, so each test starts with nothing modified.
        SetControlWord(kItemCHDrive1, kDriveControl, kDriveWord);
        m_pDrive = Block(kItemCHDrive1);
        ASSERT_NE(m_pDrive, nullptr);
        ASSERT_TRUE(Stored(*m_pDrive, kDriveControl).IsLmqControl());
        Settle(*m_pDrive);
    }

    CHWItem* m_pDrive = nullptr;
};

TEST_F(SetProperty, AControlIsSetOrAddedToAndLeavesWithItsFlagsCleared)
{
    ChangeSub(*m_pDrive, kDriveControl, kControlValue, KYVVARIANT(0.5));
    CommandList lines = Lines(m_pDrive);
    // Numbers are written with trailing zeros dropped, the point kept and a three-digit exponent:
    // 0.5 becomes 5.e-001 and -0.25 becomes -2.5e-001.
    EXPECT_NE(Find(lines, platform::Format(L"5.e-001 %s ctrl-set", kDriveWord)), -1) << ::testing::PrintToString(lines);
    EXPECT_EQ(Modified(*m_pDrive, kDriveControl), 0);
    EXPECT_EQ(StoredSub(*m_pDrive, kDriveControl, kControlValue).m_bModified, 0);
    // Unchanged: nothing more.
    EXPECT_EQ(Find(Lines(m_pDrive), L"ctrl-set"), -1);

    // A relative control adds its value.
    StoredSub(*m_pDrive, kDriveControl, kControlRelative).m_vtValue = KYVVARIANT(int32_t{1});
    // The relative setting above was stored without a modified flag. It only selects the word, and
    // the change of the value is what makes the line.
    ChangeSub(*m_pDrive, kDriveControl, kControlValue, KYVVARIANT(-0.25));
    lines = Lines(m_pDrive);
    EXPECT_NE(Find(lines, platform::Format(L"-2.5e-001 %s ctrl-set-rel", kDriveWord)), -1)
        << ::testing::PrintToString(lines);
}

TEST_F(SetProperty, AControlWhoseInputIsWiredFollowsTheSignalAndOnlyStoresItsValue)
{
    CModelItem<> source{DescriptorBuilder(kItemLockin8101).OutPin(kPinLockin8101PhaseOut), 90};
    CKzoPin* pInput = m_pDrive->GetInputPinFromType(kPinCHDrive1Input703);
    ASSERT_NE(pInput, nullptr);
    // The wire matters only to the parameter its pin is linked to, so the link is checked before
    // the pin is connected.
    ASSERT_EQ(pInput->GetLinkedParamID(), kDriveControl);
    source->ConnectItem(source->GetOutputPinFromType(kPinLockin8101PhaseOut), m_pDrive, pInput);
    ASSERT_TRUE(pInput->IsWired());

    ChangeSub(*m_pDrive, kDriveControl, kControlValue, KYVVARIANT(0.5));
    EXPECT_EQ(Find(Lines(m_pDrive), L"ctrl-set"), -1);
    const CKzoParam& value = StoredSub(*m_pDrive, kDriveControl, kControlValue);
    // The change counts as handled although no line was made: both flags are cleared and the
    // stored value stays 0.5.
    EXPECT_EQ(value.m_bModified, 0);
    EXPECT_EQ(value.m_vtValue.GetValue<double>(), 0.5);
    EXPECT_EQ(Modified(*m_pDrive, kDriveControl), 0);
}

TEST_F(SetProperty, TheFirstConfigurationSetsAControlDirectlyEvenWhenARampIsAsked)
{
    // The same ramp of 1.0 and value of 2.0 as in the ramp tests. In this block state the value is
    // set at once, and the empty m_calls shows that no sweep text was asked for.
    m_pDrive->SetHWState(CHWItem::HWStateRunning);
    ChangeSub(*m_pDrive, kDriveControl, kControlRamp, KYVVARIANT(1.0));
    ChangeSub(*m_pDrive, kDriveControl, kControlValue, KYVVARIANT(2.0));
    EXPECT_NE(Find(Lines(m_pDrive), platform::Format(L"2.e+000 %s ctrl-set", kDriveWord)), -1);
    EXPECT_TRUE(m_gen.m_calls.empty());
}

TEST_F(SetProperty, ARampTakesTheBackgroundHookAndComesAsOneRecordJoinedByBlanks)
{
    CCtxtHook* pHook = m_gen.GetContextHook(Gen::kBgPtgHook);
    // Without this function the recording generator answers a context request with no hook. Here
    // it hands out the background hook, as a ramp that got its context would see it.
    m_gen.m_contextResult = [pHook](SweepSource, CKzoItem*) { return pHook; };
    ChangeSub(*m_pDrive, kDriveControl, kControlRamp, KYVVARIANT(1.0));
    ChangeSub(*m_pDrive, kDriveControl, kControlValue, KYVVARIANT(2.0));
    ParamCommandList records;
    const CommandList lines = Lines(m_pDrive, 0, &records);

    // Both sweep marks begin with "<", so finding none among the lines shows that the ramp went to
    // the records alone.
    EXPECT_EQ(Find(lines, L"<"), -1);
    // State -1 is the default passed by Lines. "run 0 -1 1" reads as no data, state -1, in the
    // background.
    EXPECT_EQ(m_gen.m_calls, (std::vector<std::wstring>{L"context -1", L"run 0 -1 1"}));
    // A set text is no variable store: the item answers for it as for a changed property.
    std::vector<std::wstring> texts;
    for (const SParamCommand& record : records) {
        // Records of other parameters may stand in the list too, so only those of the control are
        // looked at.
        if (record.m_Param.m_nID != kDriveControl)
            continue;
        texts.push_back(record.m_strCommand);
        CKzoParam param = record.m_Param;
        EXPECT_EQ(record.m_bRecordHistory, m_pDrive->RecordHistoryOnParamChange(param, false));
        EXPECT_EQ(record.m_pItem, m_pDrive);
    }
    EXPECT_EQ(texts, std::vector<std::wstring>{L"<context> <run>"});
    EXPECT_TRUE(pHook->m_bInUse);
    // The hook is taken: the next ramp has to wait for its release.
    EXPECT_FALSE(pHook->m_hFree.IsSet());
}

TEST_F(SetProperty, AJoinedControlTextThatWouldPassTheCommandLimitBecomesTwoRecords)
{
    CCtxtHook* pHook = m_gen.GetContextHook(Gen::kBgPtgHook);
    m_gen.m_contextResult = [pHook](SweepSource, CKzoItem*) { return pHook; };
    // 250 characters, one blank and the five of <run> make 256. The longest text that
    // JoinWithinCommandLimit lets through is 254, so the parts stay apart.
    m_gen.m_strContextLine = std::wstring(250, L'c');
    ChangeSub(*m_pDrive, kDriveControl, kControlRamp, KYVVARIANT(1.0));
    ChangeSub(*m_pDrive, kDriveControl, kControlValue, KYVVARIANT(2.0));
    ParamCommandList records;
    Lines(m_pDrive, 0, &records);
    std::vector<std::wstring> texts;
    for (const SParamCommand& record : records) {
        if (record.m_Param.m_nID == kDriveControl)
            texts.push_back(record.m_strCommand);
    }
    // Each within the limit the network link accepts.
    EXPECT_EQ(texts, (std::vector<std::wstring>{m_gen.m_strContextLine, L"<run>"}));
}

TEST_F(SetProperty, WithARecordListHandledChangesBecomeRecordsAndTheOthersStayLines)
{
    CHWItem* pKelvin = Block(kItemKelvinPIController);
    CHWItem* pADC = Block(kItemLumoADC1);
    ASSERT_TRUE(pKelvin && pADC);
    Settle(*pKelvin);
    // A handled change: the gain leaves as a record that keeps its parameter ID, not as a line.
    Change(*pKelvin, 112, KYVVARIANT(0.5));
    ParamCommandList records;
    CommandList lines = Lines(pKelvin, 0, &records);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.front().m_strCommand, L"5.e-001 kelvinPI pi-P!");
    EXPECT_EQ(records.front().m_Param.m_nID, 112);

    // The analog input's scaling is no handled change: its notice stays a plain line.
    Settle(*pADC);
    pADC->SetHWState(CHWItem::HWStateModified);
    Change(*pADC, 100, KYVVARIANT(5.0));
    // The list still holds the controller's record. It is emptied so that the loop below sees only
    // what the analog input adds.
    records.clear();
    lines = Lines(pADC, 0, &records);
    EXPECT_NE(Find(lines, L"0 0 1011  send-notification"), -1) << ::testing::PrintToString(lines);
    for (const SParamCommand& record : records)
        EXPECT_EQ(record.m_strCommand.find(L"send-notification"), std::wstring::npos);
}

TEST_F(SetProperty, ARampWhileTheHookStaysBusyIsLeftOutAndTheOtherLinesStillCome)
{
    EXPECT_EQ(Gen::kHookWaitMs, 5000u);
    // The default wait of 5000 ms would hold up the test, so it is cut to 20 ms. The hook is never
    // released here and the wait has to run out.
    m_gen.SetHookWaitForTesting(20);
    FakeNotify notify;
    HostOnTheFacade();
    CCtxtHook* pHook = m_gen.GetContextHook(Gen::kBgPtgHook);
    // A successful wait also takes the hook, so the generator's own wait for it then fails.
    ASSERT_TRUE(pHook->m_hFree.Wait(0));   // another background task holds it
    ChangeSub(*m_pDrive, kDriveControl, kControlRamp, KYVVARIANT(1.0));
    ChangeSub(*m_pDrive, kDriveControl, kControlValue, KYVVARIANT(2.0));
    Change(*m_pDrive, kDriveUpperLimit, KYVVARIANT(0.5));

    const CommandList lines = Lines(m_pDrive);
    // No context was requested either: the hook is waited for before any sweep text is built, so a
    // busy hook leaves no half-made ramp among the lines.
    EXPECT_TRUE(m_gen.m_calls.empty());
    EXPECT_EQ(Find(lines, L"<"), -1);
    EXPECT_NE(Find(lines, L"FDAC1SAU niiac-uplim!"), -1) << ::testing::PrintToString(lines);
    // The flag is cleared although the ramp was left out, so a later call does not try it again by
    // itself. The user learns of it from the notice.
    EXPECT_EQ(Modified(*m_pDrive, kDriveControl), 0);
    ASSERT_TRUE(notify.WaitForCount(1));
    EXPECT_EQ(notify.Texts(HIX_NOTIFY_SHOWLOG),
              std::vector<std::wstring>{L"Context hook bgptghook is busy, ramp left out"});
}

TEST_F(SetProperty, AControlWithoutAControlWordIsReportedAndWritesNothing)
{
    FakeNotify notify;
    // The generator reports through its host, so without this step the message would not reach the
    // fake.
    HostOnTheFacade();
    ChangeSub(*m_pDrive, kDriveOffset, kControlValue, KYVVARIANT(0.5));
    EXPECT_EQ(Find(Lines(m_pDrive), L"ctrl-set"), -1);
    // A change that cannot be written is still counted as handled.
    EXPECT_EQ(Modified(*m_pDrive, kDriveOffset), 0);
    ASSERT_TRUE(notify.WaitForCount(1));
    EXPECT_EQ(notify.Texts(HIX_NOTIFY_SHOWLOG), std::vector<std::wstring>{L"No lmq control name found"});
}

TEST_F(SetProperty, AReferableCompositeStoresItsVariablePartsOutsideProceduresOnly)
{
    DescriptorBuilder builder(kItemLmqInput);
    builder.Param(150, L"Shared", KYV_COMPOSITE, kParamTypeVariable);
    builder.LastParam().m_nDefParamID = kReferableCompositeKind;
    builder.SubParam(300, L"Gain", KYV_R8, kParamTypeVariable, 0.5)
        .SubParam(301, L"Step", KYV_R8, kParamTypeVariable, 2.0);
    CModelItem<CHWItem> item{std::move(builder), 12};
    ASSERT_TRUE(Stored(*item, 150).IsReferableCompositeParam());
    // Of the two parts only Gain is both referable and modified, which is why a single record is
    // expected below.
    StoredSub(*item, 150, 300).m_bReferable = 1;
    ChangeSub(*item, 150, 300, KYVVARIANT(0.75));

    // Inside a procedure nothing is written and the flag stays set, so the change is not lost: the
    // next call outside a procedure stores it.
    EXPECT_TRUE(Lines(item.get(), 1).empty());
    EXPECT_EQ(Modified(*item, 150), 1);

    ParamCommandList records;
    EXPECT_TRUE(Lines(item.get(), 0, &records).empty());
    ASSERT_EQ(records.size(), 1u);
    // The variable's name is built from the part's name, the parameter, the sub-parameter and the
    // item: Gain, 150, 300 and 12.
    EXPECT_EQ(records.front().m_strCommand, L"7.5e-001 Gain_150_300_12 f! ");
    EXPECT_EQ(Modified(*item, 150), 0);
}

TEST_F(SetProperty, APIControllerFreezesAndRunsItsTipControlOnlyForMode5InAProcedure)
{
    auto* pZ = Block<CPIControllerBase>(kItemZPIController);
    ASSERT_NE(pZ, nullptr);
    const int32_t nTip = pZ->GetTipControlParamId();
    const int32_t nLower = pZ->GetLowerBoundParamId();
    struct Case {
        int32_t nValue;
        int bProcedure;
        bool bRuns;
    };
    // One case meets both conditions. Each of the others breaks just one: the value is 3, or the
    // call is outside a procedure.
    const Case cases[] = {{5, 1, true}, {3, 1, false}, {5, 0, false}};
    for (const Case& c : cases) {
        // Value and procedure flag in one number: 51, 31 and 50.
        SCOPED_TRACE(c.nValue * 10 + c.bProcedure);
        // Flags and calls left by the previous case would otherwise count for this one.
        Settle(*pZ);
        m_gen.m_calls.clear();
        Change(*pZ, nTip, KYVVARIANT(c.nValue));
        // Flagged without a new value, to see whether the tip control run also settles the lower
        // bound.
        Stored(*pZ, nLower).m_bModified = 1;
        const CommandList lines = Lines(pZ, c.bProcedure, nullptr, false, 4);
        // The order matters: the freeze has to be the first line and the tip control text the
        // second, so the controller is frozen before the tip control starts.
        EXPECT_EQ(Find(lines, L"topoPI pi-freeze") == 0, c.bRuns) << ::testing::PrintToString(lines);
        EXPECT_EQ(Find(lines, L"<tip>") == 1, c.bRuns);
        EXPECT_EQ(m_gen.m_calls == std::vector<std::wstring>{L"tip 4"}, c.bRuns);
        if (c.bRuns) {
            EXPECT_EQ(Modified(*pZ, nLower), 0);
        }
    }
    EXPECT_EQ(Gen::GetPIControllerName(pZ), L"topoPI");
    EXPECT_EQ(Gen::GetPIControllerName(m_pDrive), L"");
}

TEST_F(SetProperty, AControlInsideAProcedureIsAProcedureSweepRun)
{
    ChangeSub(*m_pDrive, kDriveControl, kControlValue, KYVVARIANT(0.5));
    const CommandList lines = Lines(m_pDrive, 1, nullptr, false, 3);
    EXPECT_EQ(Find(lines, L"ctrl-set"), -1);
    EXPECT_NE(Find(lines, L"<run>"), -1);
    // "run 1 3 0" reads as with data, state 3, not in the background. No context is requested,
    // unlike for the ramp outside a procedure.
    EXPECT_EQ(m_gen.m_calls, std::vector<std::wstring>{L"run 1 3 0"});
    EXPECT_EQ(Modified(*m_pDrive, kDriveControl), 0);
}

TEST_F(SetProperty, TheContextSetUpTextNamesTheHookEntryOfTheFirstActivationThatReachesOne)
{
    CTestModel procedure;
    CKzoItem* pStart =
        procedure.Make<CKzoItem>(DescriptorBuilder(kItemLmqInput).OutPin(kPinLockin8101PhaseOut).Build());
    auto* pExcite = procedure.Make<CExcite>(DescriptorBuilder(kItemActivate).InPin(kPinLmqInputInput).Build());
    pStart->ConnectItem(pStart->GetOutputPinFromType(kPinLockin8101PhaseOut), pExcite,
                        pExcite->GetInputPinFromType(kPinLmqInputInput));
    // The search follows the connections from the start item, so the activation must be directly
    // behind it.
    ASSERT_EQ(pStart->GetConnectedItem(), pExcite);
    CCtxtHook* pHook = m_gen.GetContextHook(Gen::kPtgHook);

    // Without a controller control among the activated parameters there is no key.
    pExcite->SetHWItem(m_pDrive);
    EXPECT_EQ(m_gen.GetContextSetupText(pStart), L"");
    pExcite->ActivateHWProperty(kDriveControl, true);
    // The entry is filed under the control's ID and the drive. Its last argument is the text that
    // comes back.
    pHook->AddEntry(kDriveControl, -1, 1, m_pDrive, L"ctxt_101_-1_1");
    EXPECT_EQ(m_gen.GetContextSetupText(pStart), L"ctxt_101_-1_1");

    // A sweep context is its own key.
    CHWItem* pContext = Block(kItemSweepContext1);
    ASSERT_NE(pContext, nullptr);
    pExcite->SetHWItem(pContext);
    // The entry carries the block's own ID where the earlier one had a parameter ID.
    pHook->AddEntry(pContext->GetId(), -1, 0, pContext, L"ctxt_ctx");
    EXPECT_EQ(m_gen.GetContextSetupText(pStart), L"ctxt_ctx");
    // The search begins behind the item it is given. The activation has nothing connected after
    // it, so its own context does not count, and a null start gives an empty text as well.
    EXPECT_EQ(m_gen.GetContextSetupText(pExcite), L"");
    EXPECT_EQ(m_gen.GetContextSetupText(nullptr), L"");
}

TEST(JoinWithinCommandLimit, JoinsWithSingleBlanksAndStartsANewTextBeforeTheLimit)
{
    // 120 + 1 + 133 = 254 characters just fit into one text. With one more "b" the sum is 255, so
    // a new text starts, and "c" then joins that one. An empty part adds no blank of its own.
    const std::wstring a(120, L'a');
    const std::wstring b(133, L'b');
    const std::wstring c(2, L'c');
    struct Case {
        const char* name;
        CommandList parts;
        CommandList texts;
    };
    const Case cases[] = {
        {"short", {L"1", L"", L"2 x ctrl-set"}, {L"1 2 x ctrl-set"}},
        {"exactly the limit", {a, b}, {a + L" " + b}},
        {"one past it", {a, b + L"b", c}, {a, b + L"b " + c}},
        {"none", {}, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(CLmqForthCmdGenerator::JoinWithinCommandLimit(k.parts), k.texts);
    }
}

TEST(MatchesFirstEntry, ComparesTheItemAndForAParameterContextItsParameter)
{
    // The two items differ only in their IDs, 3 and 4, so a match cannot rest on type or
    // parameters.
    CModelItem<CHWItem> item{DescriptorBuilder(kItemLmqInput).Param(110, L"Gain", KYV_R8, 1, 1.0), 3};
    CModelItem<CHWItem> other{DescriptorBuilder(kItemLmqInput).Param(110, L"Gain", KYV_R8, 1, 1.0), 4};
    CKzoParam gain;
    ASSERT_TRUE(item->GetProperty(110, gain, -1));
    CKzoParam another = gain;
    another.m_nID = 111;

    CCtxtHook hook(L"bgptghook");
    // A hook without entries matches nothing, and neither does a null hook.
    EXPECT_FALSE(CCtxtHook::MatchesFirstEntry(&hook, item.get(), &gain));
    EXPECT_FALSE(CCtxtHook::MatchesFirstEntry(nullptr, item.get(), &gain));
    hook.AddEntry(110, -1, 1, item.get(), L"");
    // The third argument of 0 makes this an item context, which would match the other item for any
    // parameter. It is second in the list, though, and only the first entry is compared.
    hook.AddEntry(111, -1, 0, other.get(), L"");
    EXPECT_TRUE(CCtxtHook::MatchesFirstEntry(&hook, item.get(), &gain));
    EXPECT_FALSE(CCtxtHook::MatchesFirstEntry(&hook, item.get(), &another));
    EXPECT_FALSE(CCtxtHook::MatchesFirstEntry(&hook, other.get(), &gain));
    // Without a parameter the item decides.
    EXPECT_TRUE(CCtxtHook::MatchesFirstEntry(&hook, item.get(), nullptr));
    EXPECT_FALSE(CCtxtHook::MatchesFirstEntry(&hook, nullptr, nullptr));

    // An item context matches its item whatever parameter is asked.
    CCtxtHook itemHook(L"ptghook");
    itemHook.AddEntry(9, 2, 0, item.get(), L"ctxt_9_2_0");
    EXPECT_TRUE(CCtxtHook::MatchesFirstEntry(&itemHook, item.get(), &another));
}

}  // namespace
}  // namespace lmq_property_test
