/*
 * Tests what happens when items are activated or deactivated through the facade, with a simulated
 * controller on one side and a fake acquisition control on the other. A condition gets its operand
 * from the controller or from a loop run by the PC, compares it with its bound and posts the
 * result to the control. Start and loop items send lines, and a board that cannot be reached
 * leaves a log entry. The remaining tests cover fixed line sequences and the loading of waveform
 * files. Tests connect, mark the log of sent lines and compare what follows the mark.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "hix/forth/ForthCommandGenerator.h"
#include "hix/forth/LmqForthCmdGenerator.h"
#include "hix/tests/ForthTestModel.h"
#include "hix/tests/LinkTestSupport.h"
#include "hix/tests/support/FakeAcqControl.h"
#include "kzo/items/ActionCondition.h"
#include "kzo/items/Excite.h"
#include "kzo/items/LoopItem.h"
#include "kzo/items/Start.h"
#include "kzo/items/StateItem.h"
#include "kzo/model/ControllerCodes.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ModelRecords.h"
#include "kzo/tests/support/PaletteBlockModel.h"
#include "platform/Text.h"

namespace hix_item_activation_test {
namespace {

using namespace link_test;
using forth_test::CModelItem;
using sim::Behaviour;
using Lines = std::vector<std::string>;

// Comes back as the kind of the posted marker, which ties a notice to its condition.
constexpr int32_t kNotifyID = 33;
// Matches none of the comparisons, so the result must be false whatever the two values are.
constexpr int32_t kNoComparison = 7;
constexpr int32_t kGreater = 0;
constexpr int32_t kEqual = 4;
// An operand code for a controller flag instead of a pin. Its query ends in " .", where the pin
// queries end in " fe.".
constexpr int32_t kFlagFastAborted = -9;
constexpr int32_t kNoOperand = 0;

// Hands out the item's own parameter, so tests can change its flags or turn it into a reference in
// place. The ID must exist on the item.
CKzoParam& Stored(CKzoItem& item, int32_t nID)
{
    CKzoParam* pParam = item.GetPropertyReference(nID);
    EXPECT_NE(pParam, nullptr) << "no parameter " << nID;
    return *pParam;
}

// A condition item: operand A by its code, the comparison and the bound.
class CCondition : public CModelItem<CActionCondition> {
public:
    CCondition(int32_t nCode, int32_t nComparison, double dBound)
        : CModelItem<CActionCondition>(DescriptorBuilder(kItemCondition)
                                           .Param(100, L"A", KYV_R8, 1, 0.0)
                                           .Referencing(false, true)
                                           .Param(101, L"Compare", KYV_I4, 1, nComparison)
                                           .Param(102, L"B", KYV_R8, 1, dBound))
    {
        // The operand's code goes into the extended value, while the plain value of parameter 100
        // stays 0.0. This has to wait until the base class has built the parameters.
        Stored(**this, 100).m_vtValueEx = KYVVARIANT(nCode);
        (*this)->SetNotifyID(kNotifyID);
    }
};

// An item the PC runs itself: a state holding it is no controller script.
class CPcOnlyItem : public CKzoItem {
public:
    using CKzoItem::CKzoItem;
    // One such child is enough to make its state unscriptable, which leaves a loop in the same
    // state to the PC.
    bool ScriptGeneratable() override { return false; }
};

class ItemActivation : public LinkFixture {
protected:
    void SetUp() override
    {
        LinkFixture::SetUp();
        m_pFacade->SetILControl(&m_control);
    }
    // The controller is closed while the control is still registered, and only then is the control
    // withdrawn. The fake is a member of this fixture, so the facade must not keep its address
    // beyond the test.
    void TearDown() override
    {
        if (m_pHW != nullptr)
            m_pHW->CloseController();
        m_pFacade->SetILControl(nullptr);
        LinkFixture::TearDown();
    }
    // The condition's result as posted: 2 true, 3 false; 0 when nothing came.
    uint32_t LastResult() const
    {
        const auto notices = m_control.Notifications();
        if (notices.empty())
            return 0;
        // Apart from the result word, a condition's notice is fixed: its notify ID as the kind, a
        // zero second word and no data.
        EXPECT_EQ(notices.back()->m_sMarker.m_nKind, static_cast<uint32_t>(kNotifyID));
        EXPECT_EQ(notices.back()->m_sMarker.m_nWord2, 0u);
        EXPECT_EQ(notices.back()->m_nDataSize, 0);
        return notices.back()->m_sMarker.m_nWord1;
    }
    // The line the condition's operand is asked with.
    std::string Query(CKzoItem* pCondition, const wchar_t* pszSuffix)
    {
        // The operand text comes from the generator the interface itself uses. The tests therefore
        // pin the suffix and the sending, not the wording of the operand.
        return platform::ToWindows1252(m_pHW->GetGenerator()->GetConditionOperand(pCondition, nullptr) + pszSuffix);
    }

    CPaletteBlockModel m_model;   // made before the test's program folder replaces the program's
    FakeAcqControl m_control;
};

TEST_F(ItemActivation, AConditionComparesTheControllerValueAndPostsItsResult)
{
    Connect();
    struct Case {
        const char* name;
        int32_t nCode;
        int32_t nComparison;
        double dBound;
        const wchar_t* pszSuffix;
        const char* reply;
        uint32_t nResult;
    };
    // With a bound of 4, the reply 5 is greater (true) but not equal (false). The flag replies -1
    // when set and must give true against a bound of 0, although -1 > 0 is false, so its sign
    // cannot enter the comparison as it stands. The last case has equal values, to show that an
    // unknown comparison does not fall back to equality.
    const Case cases[] = {
        {"fast abort false", kFlagFastAborted, kGreater, 0.0, L" .", "0", kCtrlItemCompleteFalse},
        {"fast abort true", kFlagFastAborted, kGreater, 0.0, L" .", "-1", kCtrlItemCompleteTrue},
        {"greater", kPinPLLOutput48, kGreater, 4.0, L" fe.", "5.000000e+000", kCtrlItemCompleteTrue},
        {"equal", kPinPLLOutput48, kEqual, 4.0, L" fe.", "5.000000e+000", kCtrlItemCompleteFalse},
        {"no such comparison", kPinPLLOutput48, kNoComparison, 4.0, L" fe.", "5.000000e+000",
         kCtrlItemCompleteFalse},
        {"no such comparison, equal value", kPinPLLOutput48, kNoComparison, 5.0, L" fe.", "5.000000e+000",
         kCtrlItemCompleteFalse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCondition condition(c.nCode, c.nComparison, c.dBound);
        const std::string query = Query(condition.get(), c.pszSuffix);
        m_sim.SetAnswer(query, c.reply);
        // The control keeps its notices across the cases. Without this count, LastResult could
        // return the notice of the case before.
        const size_t before = m_control.Count();
        Mark();
        EXPECT_EQ(m_pFacade->ActivateItem(condition.get()), 0);
        ASSERT_EQ(m_control.Count(), before + 1);
        EXPECT_EQ(LastResult(), c.nResult);
        EXPECT_EQ(SentSinceMark(), Lines{query});
    }
}

TEST_F(ItemActivation, AConditionWithoutOperandIsTrueWithoutAskingTheController)
{
    Connect();
    // Comparing a missing operand as 0 would give 0 > 1e9, which is false. A true result thus
    // shows that the comparison is skipped.
    CCondition condition(kNoOperand, kGreater, 1e9);
    Mark();
    EXPECT_EQ(m_pFacade->ActivateItem(condition.get()), 0);
    EXPECT_EQ(LastResult(), kCtrlItemCompleteTrue);
    EXPECT_TRUE(SentSinceMark().empty());
}

TEST_F(ItemActivation, AConditionOnALoopRunByThePcCountsItsPassesFromOne)
{
    Connect();
    DescriptorBuilder loopKind(kItemLoop);
    loopKind.Param(100, L"Count", KYV_I4, 1, int32_t{10}).Param(101, L"Index", KYV_I4, 1, int32_t{0});
    CModelItem<CPcOnlyItem> pcOnly(DescriptorBuilder(kItemChart), 40);
    CModelItem<CLoopItem> loop(loopKind, 41);
    CModelItem<CStateItem> state(DescriptorBuilder(kItemState), 42);
    // The PC-only item has to sit in the same state as the loop, since it is what keeps the whole
    // state off the controller.
    state->AddChildItem(pcOnly.get());
    state->AddChildItem(loop.get());
    // The rest of the test means nothing if the controller runs the loop, so it stops here in that
    // case.
    ASSERT_FALSE(loop->InScriptableState());
    struct Case {
        int32_t nComparison;
        double dBound;
        uint32_t nResult;
    };
    // Before its first pass the loop's index is 0: the first pass counts 1.
    for (const Case& c : {Case{kEqual, 1.0, kCtrlItemCompleteTrue},
                          Case{kEqual, 2.0, kCtrlItemCompleteFalse},
                          Case{kGreater, 0.5, kCtrlItemCompleteTrue}}) {
        SCOPED_TRACE(c.dBound);
        // The index 0 counts as pass 1: 1 == 1 is true, 1 == 2 is false and 1 > 0.5 is true. With
        // the bare 0, the first and the third case would turn false.
        CCondition condition(kNoOperand, c.nComparison, c.dBound);
        CKzoParam& operand = Stored(*condition, 100);
        // Points the operand at parameter 101 of the loop, its index. The reference has to win
        // over the code kNoOperand, which by itself makes a condition true without comparing; the
        // case with bound 2 would show that.
        operand.m_nStorageKind = KZO_PARAM_REFERENCE;
        operand.m_pRefItem = loop.get();
        operand.m_nRefParamID = 101;
        Mark();
        m_pHW->EvaluateCondition(condition.get());
        EXPECT_EQ(LastResult(), c.nResult);
        EXPECT_TRUE(SentSinceMark().empty());
    }
}

TEST_F(ItemActivation, AStartItemSendsTheChangedProcedureVariablesOfItsProcedure)
{
    Connect();
    // The generator is the one in place after connecting. The variable name expected below depends
    // on it.
    ASSERT_NE(dynamic_cast<CLmqForthCmdGenerator*>(m_pHW->GetGenerator().get()), nullptr);
    CModelItem<CStart> start(DescriptorBuilder(kItemStart), 7);
    CModelItem<> loop(DescriptorBuilder(kItemLoop).Param(100, L"Count", KYV_I4, 1, int32_t{5}), 8);
    CModelItem<> delay(DescriptorBuilder(kItemDelay).Param(100, L"Delay Time", KYV_R8, 1, 0.5), 9);
    Stored(*loop, 100).m_bModified = 1;   // the delay's time is as the controller has it
    SProcedureInfo info;
    info.m_strName = L"Scan";
    info.m_nProcNumber = 1;
    // The procedure lists plain pointers to the local items, which outlive each call made here.
    info.m_lstItems = {start.get(), loop.get(), delay.get()};
    // Must come before the activation: the start item itself holds no variables, they are found
    // through the procedure it belongs to.
    m_pFacade->SetProcedure(info);

    Mark();
    EXPECT_EQ(m_pFacade->ActivateItem(start.get()), 0);
    const Lines sent = SentSinceMark();
    ASSERT_FALSE(sent.empty());
    // Caption, parameter ID, item ID and procedure number make up the name: Count, 100, 8 and 1.
    // Only the first line is fixed; others may follow it.
    EXPECT_EQ(sent.front(), "5 Count_100_8_1 ! ");   // the variable of procedure 1
    EXPECT_EQ(std::ranges::count_if(sent, [](const std::string& line) { return line.find("Delay") != std::string::npos; }),
              0);
    EXPECT_TRUE(m_pHW->PendingCommands().empty());
}

TEST_F(ItemActivation, ASwitchBoardThatCannotBeReachedIsLogged)
{
    ASSERT_TRUE(m_model.Loaded());
    Connect();
    for (const EKzoItemType eType : {kItemKyvPulvor, kItemKyvPulvor9337}) {
        SCOPED_TRACE(eType);
        CKzoItem* pBoard = m_model.Block<CKzoItem>(eType);
        ASSERT_NE(pBoard, nullptr);
        // An unreachable board still gives 0, so the log is the only place where the failure
        // shows.
        EXPECT_EQ(m_pFacade->ActivateItem(pBoard), 0);
    }
    // Two entries are expected, one for each board type above.
    EXPECT_TRUE(WaitForText(L"Failed to connect to the Pulvor Motor", 2));
}

TEST_F(ItemActivation, DeactivatingALoopStopsItOnTheControllerOnlyOnKernelsWithoutProcedureWords)
{
    Connect();
    m_pHW->SetGenerator(std::make_shared<CForthCommandGenerator>());
    CModelItem<CLoopItem> loop(DescriptorBuilder(kItemLoop), 5);
    // Exactly at the gate the kernel already counts as having procedure words, so the loop gets no
    // stop lines. The 0 further down lies below the gate.
    m_pHW->SetKernelVersionsForTesting(0, CLumoHWInterface::kProcedureGateLmq);
    Mark();
    EXPECT_EQ(m_pFacade->DeActivateItem(loop.get()), 0);
    EXPECT_TRUE(SentSinceMark().empty());

    m_pHW->SetKernelVersionsForTesting(0, 0);
    CommandList stopLines;
    // The expected number of lines is taken from the generator, so a longer stop sequence needs no
    // change here as long as its first line stays.
    m_pHW->GetGenerator()->GetStopItemCommands(stopLines);
    ASSERT_FALSE(stopLines.empty());
    Mark();
    EXPECT_EQ(m_pFacade->DeActivateItem(loop.get()), 0);
    const Lines sent = SentSinceMark();
    ASSERT_EQ(sent.size(), stopLines.size());
    EXPECT_EQ(sent.front(), "State1 lmqst-abort");
    EXPECT_TRUE(m_pHW->PendingCommands().empty());
}

TEST_F(ItemActivation, TheFacadeFiltersNullItemsAndActivateItemsWithoutTarget)
{
    // Has no target set, which is what the interface refuses further down.
    CModelItem<CExcite> excite{DescriptorBuilder(kItemActivate), 2};
    // Without a hardware interface.
    ResetFacade();
    // No port settings have been given since the reset, so there is no interface and the facade
    // answers with its own code, kNoHWInterface.
    EXPECT_EQ(ICommunicationLayer::GetInstancePtr()->GetLumoHWInterface(), nullptr);
    EXPECT_EQ(ICommunicationLayer::GetInstancePtr()->ActivateItem(excite.get()), ICommunicationLayer::kNoHWInterface);
    EXPECT_EQ(ICommunicationLayer::GetInstancePtr()->DeActivateItem(excite.get()), ICommunicationLayer::kNoHWInterface);
    EXPECT_FALSE(ICommunicationLayer::GetInstancePtr()->DownloadAWGBinFile(L"w.bin"));

    ResetFacade();
    // Giving the port settings brings an interface into being again. Its pointer has to be fetched
    // anew and the short test timing set once more, both before connecting.
    m_pFacade->SetHWPortSettings(m_ports);
    m_pHW = m_pFacade->GetLumoHWInterface();
    m_pHW->SetTimingForTesting(FastTiming());
    Connect();
    Mark();
    // The facade swallows a null item and returns 0. The interface called directly treats null
    // like an activate item without a target and gives the matching error code.
    EXPECT_EQ(m_pFacade->ActivateItem(nullptr), 0);
    EXPECT_EQ(m_pFacade->DeActivateItem(nullptr), 0);
    EXPECT_EQ(m_pFacade->ActivateItem(excite.get()), CLumoHWInterface::kNoActivationTarget);
    EXPECT_EQ(m_pFacade->DeActivateItem(excite.get()), CLumoHWInterface::kNoDeactivationTarget);
    EXPECT_EQ(m_pHW->ActivateItem(nullptr), CLumoHWInterface::kNoActivationTarget);
    EXPECT_EQ(m_pHW->DeActivateItem(nullptr), CLumoHWInterface::kNoDeactivationTarget);
    EXPECT_TRUE(SentSinceMark().empty());
}

TEST_F(ItemActivation, TheZControllersLimitsAndTheAllocationTableTakeTheirLinesInOrder)
{
    Connect();
    Mark();
    m_pFacade->StoreZPIFeedbackParameter();
    m_pFacade->ReStoreZPIFeedbackParameter();
    m_pFacade->ResetForthAllocationTable();
    // The order of the limits matters because they pass over the floating-point stack. Storing
    // takes zuplim2 off the top first and zlolim2 second; restoring fetches zlolim2 first and
    // zuplim2 second, so pi-lim! finds them as pi-lim@ left them. The freeze and the wait come
    // before the limits are put back.
    EXPECT_EQ(SentSinceMark(), (Lines{"TopoPI pi-lim@ zuplim2 f! zlolim2 f!", "topoPI pi-freeze", "10 ms",
                                      "zlolim2 f@ zuplim2 f@ TopoPI pi-lim!",
                                      "allocseg-end to dictionary-end alloctbl off", "path-init",
                                      "s\" KyvTechnology\" fpath only-path"}));
}

TEST_F(ItemActivation, AWaveformFileLoadsOnlyWhenBothGeneratorsTookIt)
{
    // The two lines differ only in the generator they name. They serve both as the expected output
    // and as the keys for the scripted replies.
    const std::string first = "s\" waves/w.bin\" file>buf PTG-AWG buf>awg";
    const std::string second = "s\" waves/w.bin\" file>buf PTG-oAWG buf>awg";
    // Not connected: nothing answers.
    EXPECT_FALSE(m_pFacade->DownloadAWGBinFile(L"waves/w.bin"));
    Connect();
    Mark();
    EXPECT_TRUE(m_pFacade->DownloadAWGBinFile(L"waves/w.bin"));
    EXPECT_EQ(SentSinceMark(), (Lines{first, second}));

    struct Case {
        const char* name;
        Behaviour firstReply;
        Behaviour secondReply;
    };
    // An empty reply means that the line was taken; an error text or silence means that it was
    // not. One failure of either line is enough to make the whole call fail.
    const Case cases[] = {
        {"first refused", Behaviour::Answer("file>buf :1"), Behaviour::Answer("")},
        {"second refused", Behaviour::Answer(""), Behaviour::Answer("buf>awg :1")},
        {"second silent", Behaviour::Answer(""), Behaviour::Silent()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_sim.Console().ScriptLine(first, c.firstReply);
        m_sim.Console().ScriptLine(second, c.secondReply);
        Mark();
        EXPECT_FALSE(m_pFacade->DownloadAWGBinFile(L"waves/w.bin"));
        // The link may repeat an unanswered line; both went out, in order.
        const Lines sent = SentSinceMark();
        ASSERT_GE(sent.size(), 2u);
        // The second line goes out even when the first was refused. Only the last line is ever
        // left unanswered here, so repeats can follow these two entries but not come between them.
        EXPECT_EQ(sent[0], first);
        EXPECT_EQ(sent[1], second);
    }
}

TEST_F(ItemActivation, AWaveformPathThatWouldBreakTheLineIsRefusedUnsent)
{
    Connect();
    // In Forth a quote ends the string begun by s", so the rest of the first path would run as
    // words. A line break would split the line in two, and the tab is refused as a control
    // character. The 300 characters are too long: with the 29 around them, the first line would
    // take 329 bytes.
    for (const std::wstring& strPath : {std::wstring(L"a\" evil-word s\" b"), std::wstring(L"two\nlines"),
                                        std::wstring(L"tab\there"), std::wstring(300, L'x')}) {
        // Cut to 20 characters to keep the trace of the long path short.
        SCOPED_TRACE(platform::ToWindows1252(strPath.substr(0, 20)));
        Mark();
        EXPECT_FALSE(m_pFacade->DownloadAWGBinFile(strPath));
        EXPECT_TRUE(SentSinceMark().empty());
    }
    // Three entries: the quote, the line break and the tab. The long path is logged with its own
    // text below.
    EXPECT_TRUE(WaitForText(L"Waveform file not loaded: its path holds a quote or a control character", 3));
    EXPECT_TRUE(WaitForText(L"Waveform file not loaded: its path makes a line over 254 bytes"));
}

}  // namespace
}  // namespace hix_item_activation_test
