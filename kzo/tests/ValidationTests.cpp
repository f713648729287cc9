/*
 * Runs the connection, diagram and memory checks of the validation singleton over small item
 * graphs built in memory. CValidationModel makes and owns the items, Wire and PutIn link and nest
 * them, and the fixture destroys the validation and rule singletons around each test. A diagram
 * check reports twice: its callback receives the findings as text while it runs, and GetLastCodes
 * gives the codes afterwards in the same order. Hardware links are accepted only under rules
 * loaded beforehand, so tests that skip ReadRules must expect findings for links leaving the
 * listed items.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kzo/blocks/CHDrive.h"
#include "kzo/items/Excite.h"
#include "kzo/items/MeasureItem.h"
#include "kzo/items/ScanAreaWindowItem.h"
#include "kzo/items/StateItem.h"
#include "kzo/model/ActionValidation.h"
#include "kzo/model/HWValidation.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/KzoItemManager.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/KzoPinValidationInfo.h"
#include "kzo/model/KzoValidation.h"
#include "kzo/model/KzoValidationInfoFile.h"
#include "kzo/tests/WiredTestItem.h"
#include "kzo/tests/support/DescriptorBuilder.h"

namespace {

// Items built by the factory from descriptors made here; owned and deleted with the model.
class CValidationModel {
public:
    // The raw pointer is taken before ownership moves into m_items. It stays valid until the model
    // is destroyed, and callers must not delete it.
    CKzoItem* Make(CClassRefPtr<CKzoItemInfo> info, const std::wstring& strName = L"")
    {
        auto pItem = CKzoItemManager::Instance()->CreateItem(info.get());
        CKzoItem* pRaw = pItem.get();
        if (!strName.empty())
            pRaw->SetName(strName);
        m_items.push_back(std::move(pItem));
        return pRaw;
    }
    template <typename T>
    T* Make(CClassRefPtr<CKzoItemInfo> info, const std::wstring& strName = L"")
    {
        // The cast gives null when the factory builds another class for the type. The item stays
        // in the model even then, so a caller that depends on T should test the result.
        return dynamic_cast<T*>(Make(std::move(info), strName));
    }

    // An item of class T whatever the factory builds for the type.
    template <typename T>
    T* MakeAs(CClassRefPtr<CKzoItemInfo> info, const std::wstring& strName)
    {
        // This goes round the factory, so the caller alone decides the class and the ID comes from
        // the model's own counter. Create runs before the name is set.
        auto pItem = std::make_unique<T>(m_nNextID++, info.get());
        pItem->Create(-1, nullptr);
        pItem->SetName(strName);
        T* pRaw = pItem.get();
        m_items.push_back(std::move(pItem));
        return pRaw;
    }

    CKzoItem* State(const std::wstring& strName = L"State")
    {
        return Make(DescriptorBuilder(kItemState)
                        .InPin(kPinStateInitializeIn)
                        .InPin(kPinStateResumeIn)
                        .OutPin(kPinStateOutput)
                        .Build(),
                    strName);
    }
    CKzoItem* Start() { return Make(DescriptorBuilder(kItemStart).OutPin(kPinStartOutput).Build(), L"Start"); }
    CKzoItem* Stop() { return Make(DescriptorBuilder(kItemStop).InPin(kPinStopInput).Build(), L"Stop"); }
    CKzoItem* Pause()
    {
        return Make(
            DescriptorBuilder(kItemPauseContinue).InPin(kPinPauseContinueInput).OutPin(kPinPauseContinueOutput).Build(),
            L"Pause");
    }
    CKzoItem* Watch() {
        return Make(DescriptorBuilder(kItemWatch)
                        .InPin(kPinWatcherIn)
                        .OutPin(kPinWatchTrueOut)
                        .OutPin(kPinWatchFalseOut)
                        .Build(),
                    L"Watch");
    }
    CKzoItem* Delay()
    {
        return Make(DescriptorBuilder(kItemDelay).InPin(kTestPinIn1).OutPin(kTestPinOut2).Build(), L"Delay");
    }

    ~CValidationModel()
    {
        // OnRemove runs for all items while every one of them still exists, so an item can let go
        // of linked neighbours or children. The vector frees them only after this body has ended.
        for (auto& pItem : m_items)
            pItem->OnRemove();
    }

private:
    // MakeAs hands out 5000, 5001 and so on. Each model starts its own count, and items from Make
    // do not draw on it.
    int32_t m_nNextID = 5000;
    std::vector<std::unique_ptr<CKzoItem>> m_items;
};

CKzoPin* In(CKzoItem* pItem, EKzoPinType eType)
{
    return pItem->GetInputPinFromType(eType);
}
CKzoPin* Out(CKzoItem* pItem, EKzoPinType eType)
{
    return pItem->GetOutputPinFromType(eType);
}
void Wire(CKzoItem* pFrom, EKzoPinType eOut, CKzoItem* pTo, EKzoPinType eIn)
{
    // ConnectItem returns 0 on success and applies no validation rules, which lets tests build
    // graphs that a check must refuse. A failed ASSERT leaves only this helper, so the calling
    // test would carry on without the link.
    ASSERT_EQ(CKzoItem::ConnectItem(pFrom, Out(pFrom, eOut), pTo, In(pTo, eIn)), 0);
}
void PutIn(CKzoItem* pState, CKzoItem* pItem)
{
    // The cast is unchecked, so pState must really be a CStateItem.
    static_cast<CStateItem*>(pState)->AddChildItem(pItem);
}

std::vector<EKzoValidationError> Codes(const CKzoItemValidation& validator)
{
    return validator.GetLastCodes();
}

class ValidationTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Both singletons outlive a single test. Destroying them here gives each test empty
        // results and an empty rule store, whatever ran earlier in the process.
        CKzoValidation::Destroy();
        CKzoPinValidationInfoManager::Destroy();
    }
    void TearDown() override
    {
        CKzoValidation::Destroy();
        CKzoPinValidationInfoManager::Destroy();
    }
    CKzoValidation& Validation() { return *CKzoValidation::Instance(); }
    CActionValidation& Procedure() { return Validation().GetActionValidation(); }
    CHWValidation& Hardware() { return Validation().GetHWValidation(); }

    // Reads a rule file that lets pin type 100 feed 101 and 103; 200 has no rule.
    void ReadRules()
    {
        // Process ID and test name together keep the file apart from those of other tests and of
        // test processes running at the same time.
        const auto path = std::filesystem::temp_directory_path() /
                          ("kzo-valn-" + std::to_string(::getpid()) + "-" +
                           testing::UnitTest::GetInstance()->current_test_info()->name() + ".xml");
        std::ofstream(path, std::ios::binary) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                                 "<ValidationRule><Item><Pin Type=\"100\"><ConnectablePin>"
                                                 "<Pin Type=\"101\"/><Pin Type=\"103\"/></ConnectablePin></Pin>"
                                                 "</Item></ValidationRule>\n";
        ASSERT_TRUE(CKzoValidationInfoFile().ReadValidationInfoFile(path.wstring()));
        // The rules now live in the manager, so the file is no longer needed.
        std::filesystem::remove(path);
    }

    // As a fixture member the model outlives TearDown, so its items are removed after both
    // singletons have been destroyed.
    CValidationModel m_model;
};

}   // namespace

TEST(ValidationText, EveryCodeHasItsTextAndOthersNone)
{
    // The texts are compared to the letter, including trailing blanks as in 20 and 38. Codes 1 and
    // 4 lie inside the range but have no text, while 56, -1 and 1000 lie outside it and must give
    // an empty string too.
    const std::vector<std::pair<int32_t, std::wstring>> cases = {
        {0, L"Operation completed successfully"},
        {1, L""},
        {4, L""},
        {5, L"Invalid hardware connection connection"},
        {16, L"'%s' pin of '%s' item has multiple output connections"},
        {20, L"Condition item can only be connected to items inside the same state "},
        {38, L"Invalid parameter '%s' in '%s' item "},
        {39, L"Comparing two real types in item '%s' "},
        {40, L"%s ref-in and ref-out are connected"},
        {55, L"Script text in condition item %s is empty"},
        {56, L""},
        {-1, L""},
        {1000, L""},
    };
    for (const auto& [nCode, strText] : cases)
        EXPECT_EQ(GetValidationErrorText(nCode), strText) << nCode;
    // This sweep covers the codes that the table leaves out: everything from 0 to 55 except 1 and
    // 4 needs some text.
    for (int32_t nCode = 0; nCode <= 55; ++nCode) {
        if (nCode != 1 && nCode != 4) {
            EXPECT_FALSE(GetValidationErrorText(nCode).empty()) << nCode;
        }
    }
}

TEST(ValidationText, PlaceholdersAreFilledInOrderAndNeverReadAsFormats)
{
    const std::vector<std::wstring> args = {L"50%s", L"%n%d"};
    // The first argument itself contains %s. If the filled text were scanned again, that %s would
    // swallow the second argument and shift the rest.
    EXPECT_EQ(FillValidationText(L"'%s' of '%s'", args), L"'50%s' of '%n%d'");
    // With three placeholders and two arguments, the last placeholder becomes empty instead of
    // reading past the end of the list.
    EXPECT_EQ(FillValidationText(L"'%s' of '%s' and %s", args), L"'50%s' of '%n%d' and ");
    // Only %s is a placeholder, so a percent sign followed by a blank or by the end of the text is
    // kept.
    EXPECT_EQ(FillValidationText(L"100% done %", {}), L"100% done %");
}

TEST_F(ValidationTest, AllowedConnectionLeavesTheSuccessText)
{
    auto* pState = m_model.State();
    auto* pStop = m_model.Stop();
    EXPECT_EQ(Validation().ValidateConnection(Out(pState, 14), In(pStop, 13), KZO_CONVALN_NONE_YET), KZO_VALN_SUCCESS);
    std::wstring strText;
    // This overload returns true when there is an error to report. The overload that takes a list
    // works the other way round and returns true when there is none.
    EXPECT_FALSE(Validation().GetLastError(strText));
    EXPECT_EQ(strText, L"Operation completed successfully");
}

TEST_F(ValidationTest, ConnectionsAreRoutedByTheFromItemsType)
{
    ReadRules();
    // Pin type 100 has a rule to 101; 12 to 101 breaks the procedure's start rule.
    auto* pProcedureSide = m_model.Make(DescriptorBuilder(kTestKindH).OutPin(kTestPinOut12).Build());
    auto* pHardwareSide = m_model.Make(DescriptorBuilder(kTestKindI).OutPin(kTestPinOut12).Build());
    auto* pTarget = m_model.Make(DescriptorBuilder(kTestKindJ).InPin(kTestPinIn101).Build());
    // Both calls use the same target and the same pin types, 12 to 101, so only the type of the
    // from item can explain the different codes. This one goes to the procedure validator, which
    // lets a start output feed only an initialize input.
    EXPECT_EQ(Validation().ValidateConnection(Out(pProcedureSide, 12), In(pTarget, 101), KZO_CONVALN_NONE_YET),
              KZO_VALN_START_TO_INIT);
    // The hardware validator looks for a rule for pin type 12. The file has one for 100 alone, so
    // the link is refused.
    EXPECT_EQ(Validation().ValidateConnection(Out(pHardwareSide, 12), In(pTarget, 101), KZO_CONVALN_NONE_YET),
              KZO_VALN_INVALID_HW_CONNECTION);
    std::wstring strText;
    EXPECT_TRUE(Validation().GetLastError(strText));
    EXPECT_EQ(strText, L"Invalid hardware connection connection");
}

TEST_F(ValidationTest, HardwareConnectionsFollowTheRuleFile)
{
    ReadRules();
    // Pin 100 has a rule and pin 200 has none, which separates a target missing from a rule from a
    // source without a rule. Both cases end in the same code.
    auto* pSource = m_model.Make(DescriptorBuilder(kTestKindJ).OutPin(kTestPinOut100).OutPin(kTestPinOut200).Build());
    auto* pOther = m_model.Make(DescriptorBuilder(kTestKindJ).OutPin(kTestPinOut100).Build());
    auto* pTarget = m_model.Make(
        DescriptorBuilder(kTestKindK).InPin(kTestPinIn101).InPin(kTestPinIn103).InPin(kTestPinIn105).Build());
    auto* pSecond = m_model.Make(DescriptorBuilder(kTestKindK).InPin(kTestPinIn101).Build());

    struct Case {
        CKzoPin* pFrom;
        CKzoPin* pTo;
        EKzoValidationError eCode;
    };
    // Nothing is wired yet, so the rule alone decides: 100 may feed 101 and 103 but not 105, and
    // 200 may feed nothing.
    for (const Case& c : std::vector<Case>{{Out(pSource, 100), In(pTarget, 101), KZO_VALN_SUCCESS},
                                           {Out(pSource, 100), In(pTarget, 103), KZO_VALN_SUCCESS},
                                           {Out(pSource, 100), In(pTarget, 105), KZO_VALN_INVALID_HW_CONNECTION},
                                           {Out(pSource, 200), In(pTarget, 101), KZO_VALN_INVALID_HW_CONNECTION},
                                           {Out(pSource, 200), In(pTarget, 105), KZO_VALN_INVALID_HW_CONNECTION}})
        EXPECT_EQ(Hardware().ValidateConnection(c.pFrom, c.pTo, KZO_CONVALN_NONE_YET), c.eCode);

    Wire(pSource, kTestPinOut100, pTarget, kTestPinIn101);
    // The input is taken; the output fans out freely.
    EXPECT_EQ(Hardware().ValidateConnection(Out(pOther, 100), In(pTarget, 101), KZO_CONVALN_NONE_YET),
              KZO_VALN_INPUT_CONNECTED);
    EXPECT_EQ(Hardware().ValidateConnection(Out(pOther, 100), In(pTarget, 101), KZO_CONVALN_AT_MOST_ONE),
              KZO_VALN_SUCCESS);
    EXPECT_EQ(Hardware().ValidateConnection(Out(pOther, 100), In(pTarget, 101), KZO_CONVALN_NO_COUNT),
              KZO_VALN_SUCCESS);
    // The output of pSource already feeds pTarget, yet a second target is accepted even under
    // NONE_YET. On the hardware side only the input is counted.
    EXPECT_EQ(Hardware().ValidateConnection(Out(pSource, 100), In(pSecond, 101), KZO_CONVALN_NONE_YET),
              KZO_VALN_SUCCESS);
}

TEST_F(ValidationTest, ProcedureListNeedsOneStartAndOneStop)
{
    // Two starts and no stop break both list rules at once.
    const std::list<CKzoItem*> items = {m_model.Start(), m_model.Start()};
    std::vector<std::wstring> messages;
    EXPECT_FALSE(Validation().ValidateProcedure(items, [&](EValidationMessage eKind, const wchar_t* pszText) {
        EXPECT_EQ(eKind, KZO_VALN_MESSAGE_FINDING);
        messages.emplace_back(pszText);
    }));
    const auto codes = Codes(Procedure());
    // The starts are also unwired, so more findings may follow the two list findings. The test
    // therefore fixes only the first two positions.
    ASSERT_GE(codes.size(), 2u);
    EXPECT_EQ(codes[0], KZO_VALN_MANY_STARTS);
    EXPECT_EQ(codes[1], KZO_VALN_NO_STOP);
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages[1], L"Procedure should contain a stop item");

    std::list<std::wstring> texts;
    // Number 1 selects the results of the procedure validator and 2 those of the hardware
    // validator. The list holds one text for each code.
    EXPECT_FALSE(Validation().GetLastError(1, texts));
    EXPECT_EQ(texts.size(), codes.size());
    // The hardware validator ran no check.
    std::list<std::wstring> hardwareTexts;
    EXPECT_TRUE(Validation().GetLastError(2, hardwareTexts));
    EXPECT_TRUE(hardwareTexts.empty());
}

TEST_F(ValidationTest, EmptyListsPassEveryDiagramCheck)
{
    // The empty list passes although it has neither start nor stop, so those rules apply only once
    // there are items. The second argument is an empty callback, which the checks must accept.
    EXPECT_TRUE(Validation().ValidateProcedure({}, {}));
    EXPECT_TRUE(Validation().ValidateHardwareItems({}, {}));
    std::list<std::wstring> texts;
    EXPECT_TRUE(Validation().GetLastError(1, texts));
}

TEST_F(ValidationTest, ProcedureConnectionRules)
{
    auto* pStart = m_model.Start();
    auto* pState = m_model.State(L"A");
    auto* pStateFree = m_model.State(L"Free");
    auto* pStop = m_model.Stop();
    auto* pDelay = m_model.Delay();
    auto* pPause = m_model.Pause();
    auto* pInside = m_model.Delay();
    PutIn(pStateFree, pInside);
    // This link occupies the initialize input of state A. State Free keeps its own input open, and
    // the resume rules tell the two states apart by that.
    Wire(pStart, kPinStartOutput, pState, kPinStateInitializeIn);

    struct Case {
        const char* what;
        CKzoPin* pFrom;
        CKzoPin* pTo;
        EKzoValidationError eCode;
    };
    // Pins are given by number: 12 is the start output, 9 and 11 are the initialize and resume
    // inputs of a state, 14 is its output, 13 is the stop input, 7 and 10 are the pause input and
    // output, and 1 and 2 are those of a delay. For example, pause to resume fails on Free because
    // its initialize input is open, but on A only because nothing feeds the pause.
    const std::vector<Case> cases = {
        {"start to resume", Out(pStart, 12), In(pState, 11), KZO_VALN_START_TO_INIT},
        {"state to stop", Out(pState, 14), In(pStop, 13), KZO_VALN_SUCCESS},
        {"unreachable delay to stop", Out(pDelay, 2), In(pStop, 13), KZO_VALN_STOP_INPUT},
        {"unreachable delay to pause", Out(pDelay, 2), In(pPause, 7), KZO_VALN_PAUSE_INPUT},
        {"pause to init", Out(pPause, 10), In(pState, 9), KZO_VALN_PAUSE_OUTPUT},
        {"pause to free resume", Out(pPause, 10), In(pStateFree, 11), KZO_VALN_RESUME_NEEDS_INIT},
        {"delay to resume", Out(pDelay, 2), In(pState, 11), KZO_VALN_RESUME_FROM},
        {"unreachable pause to resume", Out(pPause, 10), In(pState, 11), KZO_VALN_RESUME_NOT_REACHABLE},
        {"state to a delay inside a state", Out(pState, 14), In(pInside, 1), KZO_VALN_STATE_OUTPUT},
        {"state to a delay beside it", Out(pState, 14), In(pDelay, 1), KZO_VALN_SUCCESS},
    };
    // NO_COUNT keeps pins that are already taken, such as 12 and 9, from hiding the rule each row
    // is about.
    for (const Case& c : cases)
        EXPECT_EQ(Procedure().ValidateConnection(c.pFrom, c.pTo, KZO_CONVALN_NO_COUNT), c.eCode) << c.what;

    // A taken output refuses a new connection.
    EXPECT_EQ(Procedure().ValidateConnection(Out(pStart, 12), In(pStateFree, 9), KZO_CONVALN_NONE_YET),
              KZO_VALN_OUTPUT_CONNECTED);
    EXPECT_EQ(Procedure().ValidateConnection(Out(pStart, 12), In(pStateFree, 9), KZO_CONVALN_AT_MOST_ONE),
              KZO_VALN_SUCCESS);

    // Fed by a watcher, the delay may end the procedure.
    auto* pWatch = m_model.Watch();
    // The same delay to stop link failed in the table. The only change is the watcher feeding the
    // delay, which the check finds by walking back over the inputs.
    Wire(pWatch, kPinWatchTrueOut, pDelay, kTestPinIn1);
    EXPECT_EQ(Procedure().ValidateConnection(Out(pDelay, 2), In(pStop, 13), KZO_CONVALN_NO_COUNT), KZO_VALN_SUCCESS);
}

TEST_F(ValidationTest, ConnectionsAcrossStates)
{
    auto* pOuter = m_model.State(L"Outer");
    auto* pInner = m_model.State(L"Inner");
    auto* pOther = m_model.State(L"Other");
    auto* pWatch = m_model.Watch();
    auto* pDelayA = m_model.Delay();
    auto* pDelayB = m_model.Delay();
    auto* pStop = m_model.Stop();
    auto* pCondition = m_model.Make(
        DescriptorBuilder(kItemCondition).InPin(kPinConditionInput).OutPin(kPinConditionTrueOut).Build(), L"If");
    // Outer holds the inner state, the watcher and delay A, while Other holds delay B and the
    // condition. The stops stay at the top level.
    PutIn(pOuter, pInner);
    PutIn(pOuter, pWatch);
    PutIn(pOuter, pDelayA);
    PutIn(pOther, pDelayB);
    PutIn(pOther, pCondition);

    // Watcher and Inner share the same parent, yet a watcher output may not start a state nested
    // beside it.
    EXPECT_EQ(Procedure().ValidateConnection(Out(pWatch, 476), In(pInner, 9), KZO_CONVALN_NO_COUNT),
              KZO_VALN_WATCH_OUTPUT);
    // Both ends are plain delays, so the only thing wrong is that their parents differ.
    EXPECT_EQ(Procedure().ValidateConnection(Out(pDelayA, 2), In(pDelayB, 1), KZO_CONVALN_NO_COUNT),
              KZO_VALN_ACROSS_STATES);
    EXPECT_EQ(Procedure().ValidateConnection(Out(pDelayA, 2), In(pWatch, 639), KZO_CONVALN_NO_COUNT),
              KZO_VALN_WATCHER_INPUT);
    // A top-level stop is reached from inside a state only through a watcher or condition.
    auto* pBareStop = m_model.Make(DescriptorBuilder(kItemStop).InPin(kTestPinIn1).Build());
    EXPECT_EQ(Procedure().ValidateConnection(Out(pDelayA, 2), In(pBareStop, 1), KZO_CONVALN_NO_COUNT),
              KZO_VALN_TRANSITION);
    EXPECT_EQ(Procedure().ValidateConnection(Out(pCondition, 2), In(pBareStop, 1), KZO_CONVALN_NO_COUNT),
              KZO_VALN_SUCCESS);
    EXPECT_EQ(Procedure().ValidateConnection(Out(pCondition, 2), In(pStop, 13), KZO_CONVALN_NO_COUNT),
              KZO_VALN_SUCCESS);
}

TEST_F(ValidationTest, ReachabilityWalksALoopOnce)
{
    auto* pA = m_model.Delay();
    auto* pB = m_model.Delay();
    auto* pC = m_model.Delay();
    Wire(pA, kTestPinOut2, pB, kTestPinIn1);
    Wire(pB, kTestPinOut2, pC, kTestPinIn1);
    Wire(pC, kTestPinOut2, pA, kTestPinIn1);
    // The three delays feed each other in a ring without a watcher. The backward walk must
    // remember the items it has visited, or it would never end.
    EXPECT_FALSE(CActionValidation::IsReachableFromWatcher(pA));
    auto* pWatch = m_model.Watch();
    auto* pD =
        m_model.Make(DescriptorBuilder(kItemDelay).InPin(kTestPinIn1).InPin(kTestPinIn3).OutPin(kTestPinOut2).Build());
    Wire(pC, kTestPinOut2, pD, kTestPinIn1);
    Wire(pWatch, kPinWatchFalseOut, pD, kTestPinIn3);
    // The first input of pD leads back into the ring and finds nothing. The walk must then go on
    // to the second input, where the watcher is.
    EXPECT_TRUE(CActionValidation::IsReachableFromWatcher(pD));
}

namespace {

CKzoParam ValnIntParam(int32_t nValue)
{
    CKzoParam param;
    param.m_vtValue = KYVVARIANT(nValue);
    return param;
}

// An activate item outside every state (so it also reports 23) driving a hardware item of the type.
struct SActivateCase {
    const char* what;
    EKzoItemType eHWType;
    // Each pair is a parameter ID and its integer value, written into the property map of the
    // activate item.
    std::vector<std::pair<int32_t, int32_t>> settings;
    // These are the codes left once the list and nesting findings have been filtered out.
    std::vector<EKzoValidationError> expected;
};

}   // namespace

TEST_F(ValidationTest, ActivateItemsCombineOnlyCompatibleSettings)
{
    // Some rules look at which IDs are set and others at their values. On the Z PI item, 113 with
    // value 5 needs a lower bound, and setting 120 satisfies it even with value 0. On the femto
    // item, 101 clashes with 100 when 100 is 1 but not when it is 0. The last row repeats the
    // first row's IDs on hardware without such a rule.
    const std::vector<SActivateCase> cases = {
        {"Z PI bounds and tip control", kItemZPIController, {{102, 0}, {113, 0}}, {KZO_VALN_BOUNDS_AND_TIP}},
        {"Z PI ramp output without lower bound", kItemZPIController, {{113, 5}}, {KZO_VALN_RAMP_NO_BOUND}},
        {"Z PI ramp output with lower bound", kItemZPIController, {{113, 5}, {120, 0}}, {}},
        {"Z PI tip retract without lower bound", kItemZPIController, {{113, 1}}, {KZO_VALN_RETRACT_NO_BOUND}},
        {"Kelvin gains and K, Itc", kItemKelvinPIController, {{103, 0}, {112, 0}}, {KZO_VALN_GAINS_AND_KITC}},
        {"PLL PI bounds alone", kItemPLLPIControl, {{101, 0}, {102, 0}}, {}},
        {"auxiliary ramp without lower bound", kItemAuxPIController, {{107, 5}}, {KZO_VALN_RAMP_NO_BOUND}},
        {"femto both gains", kItemFemtoPreAmp, {{101, 0}, {100, 1}}, {KZO_VALN_FEMTO_BOTH_GAINS}},
        {"femto low gain only", kItemFemtoPreAmp, {{100, 0}, {101, 0}}, {}},
        {"other hardware", kItemADC1, {{102, 0}, {113, 0}}, {}},
    };
    for (const SActivateCase& c : cases) {
        // A new model for each row keeps the settings and hardware of one case out of the next.
        CValidationModel model;
        auto* pExcite = model.Make<CExcite>(DescriptorBuilder(kItemActivate).Build(), L"Act");
        // SetHWItem needs a CHWItem, so the class is fixed here and not left to the factory.
        auto* pHW = model.MakeAs<CHWItem>(DescriptorBuilder(c.eHWType).Build(), L"HW");
        ASSERT_NE(pExcite, nullptr);
        ASSERT_NE(pHW, nullptr) << c.what;
        pExcite->SetHWItem(pHW);
        for (const auto& [nID, nValue] : c.settings)
            (*pExcite->GetHWItemPropertyMap())[nID] = ValnIntParam(nValue);
        // A local validator is enough, because RunDiagramCheck and GetLastCodes work without the
        // singleton.
        CActionValidation validation;
        validation.RunDiagramCheck({pExcite}, {});
        std::vector<EKzoValidationError> codes = validation.GetLastCodes();
        // The list rules and the nesting rule come first and are not the point here.
        std::erase_if(codes, [](EKzoValidationError e) {
            return e == KZO_VALN_NO_START || e == KZO_VALN_NO_STOP || e == KZO_VALN_OUTSIDE_STATE;
        });
        EXPECT_EQ(codes, c.expected) << c.what;
    }
}

TEST_F(ValidationTest, ActivateItemWithoutHardwareIsReported)
{
    auto* pState = m_model.State();
    auto* pExcite = m_model.Make(DescriptorBuilder(kItemActivate).Build(), L"Act");
    // Inside a state the nesting rule is satisfied, so the missing hardware item is the only
    // finding besides the two list findings.
    PutIn(pState, pExcite);
    Procedure().RunDiagramCheck({pExcite}, {});
    // The whole vector is compared, which also fixes the order: findings about the list come
    // before those about single items.
    EXPECT_EQ(Codes(Procedure()), std::vector<EKzoValidationError>({KZO_VALN_NO_START, KZO_VALN_NO_STOP,
                                                                     KZO_VALN_NO_HARDWARE}));
}

TEST_F(ValidationTest, ConditionScriptsAndComparisons)
{
    struct Case {
        const char* what;
        std::wstring strScript;
        bool bEmpty;
    };
    // A script made up of blanks, carriage returns and line feeds alone counts as empty. One
    // visible character is enough to pass, even with blanks and a line feed around it.
    for (const Case& c : std::vector<Case>{{"blank", L" ", true},
                                           {"blanks and line feeds", L" \n\r\n ", true},
                                           {"text", L"  x > 1\n", false}}) {
        CValidationModel model;
        auto* pState = model.State();
        auto* pScript = model.Make(
            DescriptorBuilder(kItemScriptCondition).Param(100, L"Script", KYV_BSTR, 0, c.strScript).Build(), L"Cond");
        PutIn(pState, pScript);
        std::vector<std::wstring> messages;
        Procedure().RunDiagramCheck({pScript},
                                    [&](EValidationMessage, const wchar_t* pszText) { messages.emplace_back(pszText); });
        // The list has no start or stop and so yields other findings as well. The test therefore
        // searches for the text instead of fixing its position.
        const bool bFound = std::find(messages.begin(), messages.end(),
                                      L"Script text in condition item Cond is empty") != messages.end();
        EXPECT_EQ(bFound, c.bEmpty) << c.what;
    }

    // A comparison of an unset left-hand side names the parameter and the item.
    auto* pState = m_model.State();
    // Both sides hold plain integers, 0 on the left and 1 on the right. Only the left one is
    // expected in the messages.
    auto* pCondition = m_model.Make(DescriptorBuilder(kItemCondition)
                                        .Param(100, L"Left", KYV_I4, 0, int32_t{0})
                                        .Param(101, L"Right", KYV_I4, 0, int32_t{1})
                                        .InPin(kPinConditionInput)
                                        .OutPin(kPinConditionTrueOut)
                                        .Build(),
                                    L"If");
    PutIn(pState, pCondition);
    std::vector<std::wstring> messages;
    Procedure().RunDiagramCheck({pCondition},
                                [&](EValidationMessage, const wchar_t* pszText) { messages.emplace_back(pszText); });
    // The parameter name fills the first placeholder and the item name the second.
    EXPECT_NE(std::find(messages.begin(), messages.end(), L"Invalid parameter 'Left' in 'If' item "), messages.end());
}

TEST_F(ValidationTest, FanOutMessageNamesTheItemVerbatim)
{
    // The name 50%s would corrupt the message if it were ever used as a format, while S1 serves as
    // the ordinary case.
    for (const std::wstring& strName : {std::wstring(L"S1"), std::wstring(L"50%s")}) {
        CValidationModel model;
        auto* pState = model.State();
        auto* pSource =
            model.Make(DescriptorBuilder(kItemDelay).InPin(kTestPinIn1).OutPin(kTestPinOut2).Build(), strName);
        auto* pA = model.Delay();
        auto* pB = model.Delay();
        for (auto* p : {pSource, pA, pB})
            PutIn(pState, p);
        // One output feeds two delays. ConnectItem allows this, so it is left to the diagram check
        // to find it.
        Wire(pSource, kTestPinOut2, pA, kTestPinIn1);
        Wire(pSource, kTestPinOut2, pB, kTestPinIn1);
        std::vector<std::wstring> messages;
        // Only pSource is listed. The fan-out is found on its own output pin, so the targets need
        // not be in the list.
        EXPECT_FALSE(Procedure().RunDiagramCheck(
            {pSource}, [&](EValidationMessage, const wchar_t* pszText) { messages.emplace_back(pszText); }));
        const std::wstring strExpected = L"'Output' pin of '" + strName + L"' item has multiple output connections";
        EXPECT_NE(std::find(messages.begin(), messages.end(), strExpected), messages.end()) << messages.size();
    }
}

TEST_F(ValidationTest, StateContentRules)
{
    auto* pStart = m_model.Start();
    auto* pState = m_model.State(L"Outer");
    auto* pStop = m_model.Stop();
    // The top level is a sound chain of start, state and stop, so the findings looked for below
    // come from the content of the state.
    Wire(pStart, kPinStartOutput, pState, kPinStateInitializeIn);
    Wire(pState, kPinStateOutput, pStop, kPinStopInput);
    auto* pFirst = m_model.Delay();
    auto* pSecond = m_model.Delay();
    auto* pWatch = m_model.Watch();
    auto* pInnerStart = m_model.Start();
    // The delays have no incoming links, so the state holds several first level items. The start
    // among the children is an item that must not stand inside a state.
    for (auto* p : {pFirst, pSecond, pWatch, pInnerStart})
        PutIn(pState, p);
    Wire(pWatch, kPinWatchTrueOut, pStop, kPinStopInput);
    std::vector<std::wstring> messages;
    // Only the top-level items are passed in. The check reaches the children through the state
    // that holds them.
    EXPECT_FALSE(Validation().ValidateProcedure(
        {pStart, pState, pStop}, [&](EValidationMessage, const wchar_t* pszText) { messages.emplace_back(pszText); }));
    const auto codes = Codes(Procedure());
    auto has = [&](EKzoValidationError e) { return std::find(codes.begin(), codes.end(), e) != codes.end(); };
    EXPECT_TRUE(has(KZO_VALN_STATE_FIRST_LEVEL));
    EXPECT_TRUE(has(KZO_VALN_INSIDE_STATE));
    EXPECT_FALSE(has(KZO_VALN_WATCHER_NEEDS_DELAY));   // the delays allow the watcher
    EXPECT_FALSE(has(KZO_VALN_NO_START));
    EXPECT_NE(std::find(messages.begin(), messages.end(), L"State 'Outer' contains more than one first level item"),
              messages.end());
}

namespace {

// A measure item whose memory need the test sets.
class CFixedNeedMeasureItem : public CMeasureItem {
public:
    using CMeasureItem::CMeasureItem;
    // Keeps the window and settings from the latest call and counts the calls. A test can then see
    // what the memory check hands on and whether it asked at all.
    uint64_t GetMemoryRequired(const std::wstring&, CKzoItem* pWindow, CKzoItem* pSettings) override
    {
        ++m_nAsked;
        m_pWindow = pWindow;
        m_pSettings = pSettings;
        return m_ullNeed;
    }
    uint64_t m_ullNeed = 0;
    CKzoItem* m_pWindow = nullptr;
    CKzoItem* m_pSettings = nullptr;
    // The count is never cleared here, so a test that runs several checks must set it back to 0
    // before the one it wants to measure.
    int m_nAsked = 0;
};

CClassRefPtr<CKzoItemInfo> MeasureInfo(int32_t nMeasureType)
{
    // Both companion inputs exist for every measure type. A finding therefore comes from a missing
    // link and not from a missing pin.
    return DescriptorBuilder(kItemMeasure)
        .Param(CMeasureItem::MEASURE_TYPE_PARAM_ID, L"Measure Type", KYV_I4, 0, nMeasureType)
        .InPin(CMeasureItem::SAW_INPUT_PIN)
        .InPin(CMeasureItem::SPEC_SETTINGS_INPUT_PIN)
        .Build();
}

}   // namespace

TEST_F(ValidationTest, MeasureItemsNeedTheirCompanions)
{
    struct Case {
        int32_t nMeasureType;
        bool bWindow;
        std::vector<EKzoValidationError> expected;
    };
    // Type 0 needs no companion, 1 needs a scan area window, 2 needs spectroscopy settings and 3
    // needs both. Type 3 without a window gives both codes, window first, because no case ever
    // connects settings.
    for (const Case& c : std::vector<Case>{{0, false, {}},
                                           {1, false, {KZO_VALN_MEASURE_NO_SAW}},
                                           {1, true, {}},
                                           {2, true, {KZO_VALN_MEASURE_NO_SPEC}},
                                           {3, false, {KZO_VALN_MEASURE_NO_SAW, KZO_VALN_MEASURE_NO_SPEC}}}) {
        CValidationModel model;
        auto* pMeasure = model.Make<CMeasureItem>(MeasureInfo(c.nMeasureType), L"M");
        ASSERT_NE(pMeasure, nullptr);
        EXPECT_EQ(pMeasure->GetMeasureType(), c.nMeasureType);
        std::list<CKzoItem*> items = {pMeasure};
        if (c.bWindow) {
            auto* pWindow = model.Make(DescriptorBuilder(kItemScanAreaWindow).OutPin(kTestPinOut100).Build(), L"SAW");
            Wire(pWindow, kTestPinOut100, pMeasure, CMeasureItem::SAW_INPUT_PIN);
            // The window is found through the link on the SAW input, so this confirms the setup
            // before the rules are judged.
            EXPECT_EQ(pMeasure->GetConnectedSAW(), pWindow);
        } else {
            EXPECT_EQ(pMeasure->GetConnectedSAW(), nullptr);
        }
        // Only the item's own rules are judged: its connection is not in the list.
        CHWValidation validation;
        validation.RunDiagramCheck(items, {});
        EXPECT_EQ(validation.GetLastCodes(), c.expected) << c.nMeasureType;
    }
}

TEST_F(ValidationTest, HardwareListRules)
{
    // Two PLL items are one master too many. The femto item has 103 set to 1 while no TTLOut2 item
    // is listed, and the measure item of type 1 has no window.
    auto* pPllA = m_model.Make(DescriptorBuilder(kItemLmqPLL).Build(), L"PLL A");
    auto* pPllB = m_model.Make(DescriptorBuilder(kItemLmqPLL).Build(), L"PLL B");
    auto* pMeasure = m_model.Make(MeasureInfo(1), L"M");
    auto* pFemto = m_model.Make(
        DescriptorBuilder(kItemFemtoPreAmp).Param(103, L"Digital I/O", KYV_I4, 0, int32_t{1}).Build(), L"Femto");
    std::vector<std::wstring> messages;
    EXPECT_FALSE(Validation().ValidateHardwareItems(
        {pPllA, pFemto, pPllB, pMeasure},
        [&](EValidationMessage, const wchar_t* pszText) { messages.emplace_back(pszText); }));
    // Findings about single items come in list order, femto before measure. The count of masters
    // covers the whole list and is reported last.
    EXPECT_EQ(Codes(Hardware()),
              std::vector<EKzoValidationError>({KZO_VALN_TTL2_MISSING, KZO_VALN_MEASURE_NO_SAW, KZO_VALN_MANY_MASTERS}));
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[1], L"Measure item 'M' does not have connection to scan area window");

    std::list<std::wstring> texts;
    EXPECT_FALSE(Validation().GetLastError(2, texts));
    EXPECT_EQ(texts.back(), L"Multiple master oscillators are not allowed");
    EXPECT_EQ(texts.front(), L"Digital I/O 2 Parameter is selected But TTLOut2 Item is not present");

    // With both digital outputs present the femto preamplifier is content.
    auto* pTtl0 = m_model.Make(DescriptorBuilder(kItemTTLOut0).Build());
    auto* pTtl2 = m_model.Make(DescriptorBuilder(kItemTTLOut2).Build());
    // The failing run above must leave nothing behind, since every check starts with an empty set
    // of findings. The same femto item now finds its partner in the list.
    EXPECT_TRUE(Validation().ValidateHardwareItems({pFemto, pTtl0, pTtl2}, {}));
}

TEST_F(ValidationTest, DriveFedByAMasterMayNotFeedSlaves)
{
    auto drive = [&](EKzoItemType eType, const std::wstring& strName) {
        return m_model.Make<CCHDrive>(
            DescriptorBuilder(eType).InPin(kPinCHDrive1Input711).OutPin(kPinCHDrive1Output558).Build(), strName);
    };
    auto* pMaster = drive(kItemCHDrive1, L"Master");
    auto* pMiddle = drive(kItemCHDrive1, L"Middle");
    auto* pSlave = drive(kItemCHDrive1, L"Slave");
    ASSERT_NE(pMiddle, nullptr);
    // The chain is Master to Middle to Slave, so Middle alone has both its reference input and its
    // output in use.
    Wire(pMaster, kPinCHDrive1Output558, pMiddle, kPinCHDrive1Input711);
    Wire(pMiddle, kPinCHDrive1Output558, pSlave, kPinCHDrive1Input711);
    std::vector<std::wstring> messages;
    Validation().ValidateHardwareItems({pMiddle}, [&](EValidationMessage, const wchar_t* pszText) {
        messages.emplace_back(pszText);
    });
    // No rule file is loaded, so the links may add findings of their own. The test looks only at
    // the first one.
    EXPECT_EQ(Codes(Hardware()).front(), KZO_VALN_REF_IN_AND_OUT);
    EXPECT_EQ(messages.front(), L"Middle ref-in and ref-out are connected");
    // Slave has an incoming link but no outgoing one, so this code must be absent, whatever else
    // is found.
    Validation().ValidateHardwareItems({pSlave}, {});
    const auto codes = Codes(Hardware());
    EXPECT_EQ(std::count(codes.begin(), codes.end(), KZO_VALN_REF_IN_AND_OUT), 0);
}

TEST_F(ValidationTest, MemoryOfMeasureItemsMustFitTheController)
{
    CValidationModel model;
    auto* pA = model.MakeAs<CFixedNeedMeasureItem>(MeasureInfo(1), L"A");
    auto* pB = model.MakeAs<CFixedNeedMeasureItem>(MeasureInfo(1), L"B");
    auto* pState = model.State();
    // A lies at the top level and B inside a state, so the sum is right only if the check also
    // descends into states.
    PutIn(pState, pB);
    const std::list<CKzoItem*> items = {pA, pState};
    pA->m_ullNeed = KZO_CONTROLLER_MEMORY_BYTES / 2;
    pB->m_ullNeed = KZO_CONTROLLER_MEMORY_BYTES / 2;
    // Two halves fill the memory exactly, and that still passes. These four type names are the
    // ones for which the need is added up.
    for (const wchar_t* pszType : {L"Scan", L"Spectroscopy", L"Image + Spectroscopy", L"Spec Along a Line"})
        EXPECT_TRUE(Validation().ValidateProcedureMemory(items, {}, pszType)) << pszType;
    // One byte above the limit is enough to fail.
    pB->m_ullNeed += 1;
    EXPECT_FALSE(Validation().ValidateProcedureMemory(items, {}, L"Scan"));
    // A claim near the top of the range must not wrap round to a small sum.
    pB->m_ullNeed = UINT64_MAX;
    EXPECT_FALSE(Validation().ValidateProcedureMemory(items, {}, L"Scan"));

    pA->m_nAsked = 0;
    // B still claims far too much, but the check passes because another type name skips the
    // measure items altogether, as the call count shows.
    EXPECT_TRUE(Validation().ValidateProcedureMemory(items, {}, L"Other"));
    EXPECT_EQ(pA->m_nAsked, 0);
}

namespace {

// start -> state -> stop, fully wired.
std::list<CKzoItem*> ValidProcedure(CValidationModel& model)
{
    // The items belong to the model, so the list is usable only as long as the model lives. The
    // resume input of the state stays open, which is not a finding.
    auto* pStart = model.Start();
    auto* pState = model.State();
    auto* pStop = model.Stop();
    Wire(pStart, kPinStartOutput, pState, kPinStateInitializeIn);
    Wire(pState, kPinStateOutput, pStop, kPinStopInput);
    return {pStart, pState, pStop};
}

}   // namespace

TEST_F(ValidationTest, CheckStartedFromACallbackKeepsTheOuterFindings)
{
    const std::list<CKzoItem*> valid = ValidProcedure(m_model);
    ASSERT_TRUE(Validation().ValidateProcedure(valid, {}));
    const std::list<CKzoItem*> invalid = {m_model.Start(), m_model.Start()};
    bool bInnerResult = false;
    const bool bResult = Validation().ValidateProcedure(invalid, [&](EValidationMessage, const wchar_t*) {
        // The inner check runs on the same validator while the outer one is still reporting. It
        // gets an empty callback, so the calls do not nest any deeper.
        bInnerResult = Validation().ValidateProcedure(valid, {});
    });
    EXPECT_FALSE(bResult);
    EXPECT_TRUE(bInnerResult);
    // The inner check passed and left no findings, yet the codes read here must be those of the
    // outer check, which finished last.
    const auto codes = Codes(Procedure());
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.front(), KZO_VALN_MANY_STARTS);
}

TEST_F(ValidationTest, ChecksOnTwoThreadsKeepTheirOwnResults)
{
    const std::list<CKzoItem*> valid = ValidProcedure(m_model);
    const std::list<CKzoItem*> invalid = {m_model.Start(), m_model.Start()};
    // The singleton is fetched before the threads start, so they share one instance and do not
    // race to create it.
    CKzoValidation& validation = Validation();
    // Each counter is written by one thread only and read after both joins, so neither needs a
    // lock.
    int nWrongValid = 0;
    int nWrongInvalid = 0;
    std::thread first([&] {
        for (int i = 0; i < 1000; ++i)
            nWrongValid += validation.ValidateProcedure(valid, {}) ? 0 : 1;
    });
    std::thread second([&] {
        // The invalid list must fail every time, so a pass is what counts as wrong here. A
        // callback is given so that the reporting path runs at the same time as the other thread's
        // checks.
        for (int i = 0; i < 1000; ++i)
            nWrongInvalid += validation.ValidateProcedure(invalid, [](EValidationMessage, const wchar_t*) {}) ? 1 : 0;
    });
    first.join();
    second.join();
    EXPECT_EQ(nWrongValid, 0);
    EXPECT_EQ(nWrongInvalid, 0);
}

namespace {

// A state the script generator cannot take.
class CNonScriptableState : public CStateItem {
public:
    using CStateItem::CStateItem;
    bool ScriptGeneratable() override { return false; }
};

bool ValnHas(const std::vector<EKzoValidationError>& codes, EKzoValidationError eCode)
{
    return std::find(codes.begin(), codes.end(), eCode) != codes.end();
}

}   // namespace

TEST_F(ValidationTest, NonScriptableStatesRefuseScriptOnlyContent)
{
    struct Case {
        const char* what;
        EKzoItemType eInner;
        bool bInLoop;
        EKzoValidationError eCode;
    };
    // The sub-state and the watcher lie directly in the state. The exit-loop lies one level
    // deeper, so the check has to look inside the loop to find it.
    for (const Case& c :
         std::vector<Case>{{"sub-state", kItemState, false, KZO_VALN_NONSCRIPT_SUBSTATE},
                           {"watcher", kItemWatch, false, KZO_VALN_NONSCRIPT_WATCHER},
                           {"exit-loop inside a loop", kItemExitLoop, true, KZO_VALN_NONSCRIPT_EXIT_LOOP}}) {
        CValidationModel model;
        // The factory does not know the test class, so the state is made with MakeAs. It gets the
        // same pins as an ordinary state.
        auto* pState = model.MakeAs<CNonScriptableState>(DescriptorBuilder(kItemState)
                                                             .InPin(kPinStateInitializeIn)
                                                             .InPin(kPinStateResumeIn)
                                                             .OutPin(kPinStateOutput)
                                                             .Build(),
                                                         L"NS");
        auto* pInner = model.Make(DescriptorBuilder(c.eInner).Build(), L"Inner");
        if (c.bInLoop) {
            auto* pLoop = model.Make<CActionSubKzoItem>(DescriptorBuilder(kItemLoop).Build(), L"Loop");
            ASSERT_NE(pLoop, nullptr);
            pLoop->AddChildItem(pInner);
            pState->AddChildItem(pLoop);
        } else {
            pState->AddChildItem(pInner);
        }
        std::vector<std::wstring> messages;
        Procedure().RunDiagramCheck({pState},
                                    [&](EValidationMessage, const wchar_t* pszText) { messages.emplace_back(pszText); });
        const auto codes = Codes(Procedure());
        // The finding must come exactly once, even though the state and its content are both
        // examined.
        EXPECT_EQ(std::count(codes.begin(), codes.end(), c.eCode), 1) << c.what;
        // The placeholder takes the name of the state that refuses the content, not the name of
        // the inner item.
        const std::wstring strExpected = FillValidationText(GetValidationErrorText(c.eCode), std::vector<std::wstring>{L"NS"});
        EXPECT_NE(std::find(messages.begin(), messages.end(), strExpected), messages.end()) << c.what;
    }
}

TEST_F(ValidationTest, LoopsAndWatchersInStates)
{
    auto* pState = m_model.State(L"S");
    auto* pLoop = m_model.Make<CActionSubKzoItem>(DescriptorBuilder(kItemLoop).Build(), L"L");
    auto* pWatch = m_model.Watch();
    auto* pA = m_model.Make(DescriptorBuilder(kItemExitLoop).Build());
    auto* pB = m_model.Make(DescriptorBuilder(kItemExitLoop).Build());
    // The loop holds a watcher and two unlinked exit-loops. That breaks two loop rules at once: no
    // watcher inside, and no more than one first level item.
    pLoop->AddChildItem(pWatch);
    pLoop->AddChildItem(pA);
    pLoop->AddChildItem(pB);
    PutIn(pState, pLoop);
    Procedure().RunDiagramCheck({pState}, {});
    const auto codes = Codes(Procedure());
    EXPECT_TRUE(ValnHas(codes, KZO_VALN_LOOP_WATCHER));
    EXPECT_TRUE(ValnHas(codes, KZO_VALN_LOOP_FIRST_LEVEL));
    // The watcher counts for the state through its loop, and nothing inside lets it wait.
    EXPECT_TRUE(ValnHas(codes, KZO_VALN_WATCHER_NEEDS_DELAY));
    // The top-level state's input and output, and the watcher's outputs, are free.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), KZO_VALN_PIN_NOT_CONNECTED), 3);
    // Items in a loop inside a state are inside that state.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), KZO_VALN_OUTSIDE_STATE), 0);

    // The watcher leaves the loop before it joins the state, so it never has two parents.
    pLoop->RemoveChildItem(pWatch);
    auto* pDelay = m_model.Delay();
    // This delay lies inside the loop while the watcher now lies directly in the state. It still
    // lets the watcher wait, so the search for a delay goes down into loops.
    pLoop->AddChildItem(pDelay);
    PutIn(pState, pWatch);
    Procedure().RunDiagramCheck({pState}, {});
    const auto after = Codes(Procedure());
    EXPECT_FALSE(ValnHas(after, KZO_VALN_LOOP_WATCHER));
    EXPECT_FALSE(ValnHas(after, KZO_VALN_WATCHER_NEEDS_DELAY));
    EXPECT_TRUE(ValnHas(after, KZO_VALN_PIN_NOT_CONNECTED));   // the watcher's outputs are free
}

TEST_F(ValidationTest, BrokenReferencesAreReported)
{
    auto* pState = m_model.State();
    auto* pTarget = m_model.Make(DescriptorBuilder(kItemDelay).Param(100, L"Time", KYV_R8, 1, 1.0).Build(), L"Source");
    auto* pDelay = m_model.Make(DescriptorBuilder(kItemDelay).Param(100, L"Time", KYV_R8, 1, 1.0).Build(), L"D");
    PutIn(pState, pDelay);
    auto refer = [&](CKzoItem* pRefItem, int32_t nRefID) {
        // The parameter is changed under the item's lock. The lock is released when the lambda
        // returns, before the check runs.
        std::lock_guard lock(pDelay->GetLock());
        CKzoParam* pParam = pDelay->GetPropertyReference(100);
        // The storage kind makes the parameter a reference, and the item and parameter ID say
        // where it points. All fields are written on each call because the same delay is used
        // again for every case.
        pParam->m_nStorageKind = KZO_PARAM_REFERENCE;
        pParam->m_bMayReference = 1;
        pParam->m_pRefItem = pRefItem;
        pParam->m_nRefParamID = nRefID;
    };
    struct Case {
        const char* what;
        CKzoItem* pRefItem;
        int32_t nRefID;
        bool bBroken;
    };
    // A reference needs both an item and a parameter that exists there. The target has only
    // parameter 100, so 999 is broken although the item is valid.
    for (const Case& c : std::vector<Case>{
             {"no item", nullptr, 100, true}, {"no such parameter", pTarget, 999, true}, {"sound", pTarget, 100, false}}) {
        refer(c.pRefItem, c.nRefID);
        std::vector<std::wstring> messages;
        Procedure().RunDiagramCheck({pDelay},
                                    [&](EValidationMessage, const wchar_t* pszText) { messages.emplace_back(pszText); });
        // The message names the item and parameter that hold the reference, not the target.
        const bool bFound = std::find(messages.begin(), messages.end(),
                                      L"Hardware parameter reference of 'D'->'Time' is broken") != messages.end();
        EXPECT_EQ(bFound, c.bBroken) << c.what;
    }
}

TEST_F(ValidationTest, HardwareInputsTakeOneConnection)
{
    auto* pA = m_model.Make(DescriptorBuilder(kTestKindJ).OutPin(kTestPinOut100).Build());
    auto* pB = m_model.Make(DescriptorBuilder(kTestKindJ).OutPin(kTestPinOut100).Build());
    auto* pTarget = m_model.Make(DescriptorBuilder(kTestKindK).InPin(kTestPinIn101).Build(), L"T");
    Wire(pA, kTestPinOut100, pTarget, kTestPinIn101);
    Wire(pB, kTestPinOut100, pTarget, kTestPinIn101);
    std::vector<std::wstring> messages;
    EXPECT_FALSE(Validation().ValidateHardwareItems(
        {pTarget}, [&](EValidationMessage, const wchar_t* pszText) { messages.emplace_back(pszText); }));
    // Only the target is listed, and its two incoming links give one finding. That no rules are
    // loaded does not show here, because links are judged from the item at their output end.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages.front(), L"'Input' pin of 'T' item has multiple input connections");
    // Without rules every connection the diagram holds is refused.
    Validation().ValidateHardwareItems({pA}, {});
    // pA owns the output end of a link, so listing it brings that link under judgement and the
    // missing rule is reported.
    EXPECT_EQ(Codes(Hardware()), std::vector<EKzoValidationError>{KZO_VALN_INVALID_HW_CONNECTION});
}

TEST_F(ValidationTest, HardwareRulesLookThroughCompositeBoundaries)
{
    ReadRules();
    CWiredTestItem src(1, kTestPlainItemType, {}, {kTestPinOut100});
    CWiredTestItem other(2, kTestPlainItemType, {}, {kTestPinOut100});
    CWiredTestItem dst(5, kTestPlainItemType, {kTestPinIn101}, {});
    CWiredTestItem composite(6, kTestHWCompositeType, {}, {});
    composite.m_bHWComposite = true;
    auto embed = [&composite](std::unique_ptr<CWiredTestItem> pItem) -> CWiredTestItem& {
        // The composite takes ownership of the embedded item. The cast back is sound because only
        // items of this class are passed in.
        return *static_cast<CWiredTestItem*>(composite.AddEmbeddedItem(std::move(pItem)));
    };
    CWiredTestItem& x = embed(std::make_unique<CWiredTestItem>(
        3, kTestPlainItemType, std::vector<EKzoPinType>{kTestPinIn101}, std::vector<EKzoPinType>{}));
    CWiredTestItem& y = embed(std::make_unique<CWiredTestItem>(
        4, kTestPlainItemType, std::vector<EKzoPinType>{kTestPinIn101}, std::vector<EKzoPinType>{kTestPinOut100}));
    // Each exposed pin stands on the boundary of the composite for one pin of an inner item: the
    // input of x, then the input and the output of y.
    CKzoContPin* pInX = composite.Expose(x, *x.In(0));
    CKzoContPin* pInY = composite.Expose(y, *y.In(0));
    CKzoContPin* pOutY = composite.Expose(y, *y.Out(0));
    ASSERT_EQ(CKzoItem::ConnectItem(&src, src.Out(0), &composite, pInX), 0);
    ASSERT_EQ(CKzoItem::ConnectItem(&composite, pOutY, &dst, dst.In(0)), 0);

    // The inner pins decide; an exposure is not a connection of its own.
    EXPECT_EQ(Hardware().ValidateConnection(other.Out(0), pInX, KZO_CONVALN_NONE_YET), KZO_VALN_INPUT_CONNECTED);
    EXPECT_EQ(Hardware().ValidateConnection(other.Out(0), pInY, KZO_CONVALN_NONE_YET), KZO_VALN_SUCCESS);
    EXPECT_EQ(Hardware().ValidateConnection(pOutY, pInX, KZO_CONVALN_NO_COUNT), KZO_VALN_SUCCESS);

    // The children's links to their own composite are not judged as connections.
    EXPECT_TRUE(Validation().ValidateHardwareItems({&src, &composite, &dst}, {}));
    EXPECT_TRUE(Codes(Hardware()).empty());
}

TEST_F(ValidationTest, MemoryCheckHandsOnTheActivatedWindowAndSettings)
{
    CValidationModel model;
    auto* pMeasure = model.MakeAs<CFixedNeedMeasureItem>(MeasureInfo(2), L"M");
    auto* pWindow = model.MakeAs<CScanAreaWindowItem>(DescriptorBuilder(kItemScanAreaWindow).Build(), L"SAW");
    auto* pSettings = model.MakeAs<CHWItem>(DescriptorBuilder(kItemFrequencySweepSettings).Build(), L"Spec");
    auto* pOther = model.MakeAs<CHWItem>(DescriptorBuilder(kItemADC1).Build(), L"ADC");
    std::list<CKzoItem*> activated;
    // The ADC item comes first on purpose. The check has to pick the window and the settings by
    // kind, not by position.
    for (CHWItem* pHW : std::initializer_list<CHWItem*>{pOther, pWindow, pSettings}) {
        auto* pExcite = model.Make<CExcite>(DescriptorBuilder(kItemActivate).Build());
        pExcite->SetHWItem(pHW);
        activated.push_back(pExcite);
    }
    // The need stays at 0, so the check passes in any case. What matters is which items it handed
    // to the measure item.
    EXPECT_TRUE(Validation().ValidateProcedureMemory({pMeasure}, activated, L"Spectroscopy"));
    EXPECT_EQ(pMeasure->m_nAsked, 1);
    EXPECT_EQ(pMeasure->m_pWindow, pWindow);
    EXPECT_EQ(pMeasure->m_pSettings, pSettings);
}
