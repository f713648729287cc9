// The procedure generator on a host of the test's own and without the communication layer: the
// texts of a compile and of a property change are those it makes for the hardware interface, the
// two PTG allocations reach the host in their place and an empty reply leaves out what it needs,
// and a generator made alone reaches no facade at all.

#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "hix/forth/CtxtHook.h"
#include "hix/forth/ForthCommandGenerator.h"
#include "hix/forth/GeneratorHost.h"
#include "hix/forth/LmqForthCmdGenerator.h"
#include "hix/link/CommunicationLayer.h"
#include "hix/link/HixTesting.h"
#include "hix/link/LumoHWInterface.h"
#include "kzo/blocks/HWItem.h"
#include "kzo/blocks/ScanProcessor.h"
#include "kzo/items/DriftSettingsItem.h"
#include "kzo/items/Excite.h"
#include "kzo/items/ScanAreaWindowItem.h"
#include "kzo/items/StateItem.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/KzoParamInfo.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/ModelRecords.h"
#include "kzo/tests/support/DescriptorBuilder.h"
#include "kzo/tests/support/PaletteBlockModel.h"
#include "platform/Format.h"
#include "platform/Text.h"

namespace hix_generator_host_test {
namespace {

using Lines = std::vector<std::wstring>;
using platform::Format;

constexpr int32_t kProcedureNumber = 3;
constexpr int32_t kDriveControl = 101;
constexpr int32_t kControlCount = 100;
constexpr int32_t kControlRamp = 101;
constexpr int32_t kControlValue = 200;
constexpr int32_t kSweepMode = 101;
constexpr int32_t kSweepStatusBits = 103;
constexpr int32_t kSweepTarget = 200;
constexpr int32_t kSweepDuration = 102;
constexpr int32_t kDriftTime = 109;

Lines AsLines(const CommandList& list)
{
    return Lines(list.begin(), list.end());
}

// Answers what the generator asks from the records the test sets, and writes down in order what it
// was told to do: the lines sent at once, the hook releases and notices, the hooks in use, the
// messages.
class CRecordingHost : public IGeneratorHost {
public:
    float GetSampleFrequency() override { return m_fFrequency; }
    SLumoHardwarePortSettings GetPortSettings() const override { return m_ports; }
    SProcedureInfo GetProcedureInfo() const override { return m_procedure; }
    bool IsGlobalStateRunning() const override { return m_bGlobalState; }
    bool IsRedefineHSVariable() const override { return false; }
    CCtxtHook* GetBgPtgHook() const override { return m_pBgHook; }
    void SetBgPtgHook(CCtxtHook* pHook) override
    {
        m_pBgHook = pHook;
        m_calls.push_back(L"bg hook " + NameOf(pHook));
    }
    CCtxtHook* GetDriftBgHook() const override { return m_pDriftHook; }
    void SetDriftBgHook(CCtxtHook* pHook) override
    {
        m_pDriftHook = pHook;
        m_calls.push_back(L"drift hook " + NameOf(pHook));
    }
    // As the interface does once the controller let the hook go.
    void ReleaseContextHook(CCtxtHook* pHook, bool bPost) override
    {
        m_calls.push_back(Format(L"release %s %d", NameOf(pHook).c_str(), bPost ? 1 : 0));
        if (pHook == nullptr)
            return;
        platform::CriticalSection::Lock lock(pHook->m_csLock);
        pHook->m_lstEntries.clear();
        pHook->m_bInUse = false;
        pHook->m_hFree.Set();
    }
    bool PostHookNotification(std::unique_ptr<SCtxtHookEntry> pEntry, bool bReleased) override
    {
        m_calls.push_back(Format(L"%s %d", bReleased ? L"left" : L"taken", pEntry ? pEntry->m_nOwnerID : -1));
        return true;
    }
    void ShowLog(const std::wstring& strText) override { m_calls.push_back(L"show " + strText); }
    void LogMessage(const std::wstring& strText) override { m_calls.push_back(L"log " + strText); }
    void SendAtOnce(const std::wstring& strLine, const Continuation& resume) override
    {
        m_calls.push_back(L"send " + strLine);
        resume(m_strReply);
    }

    static std::wstring NameOf(const CCtxtHook* pHook) { return pHook != nullptr ? pHook->GetName() : L"none"; }

    float m_fFrequency = IGeneratorHost::kDefaultSampleFrequency;
    SLumoHardwarePortSettings m_ports;
    SProcedureInfo m_procedure;
    bool m_bGlobalState = false;
    std::string m_strReply = "1";   // the controller's answer to a line sent at once
    CCtxtHook* m_pBgHook = nullptr;
    CCtxtHook* m_pDriftHook = nullptr;
    std::vector<std::wstring> m_calls;
};

class FakeHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetCommunicationLayerForTesting();
        ASSERT_TRUE(m_model.Loaded());
        m_gen.SetHost(&m_host);
        m_host.m_procedure.m_strName = L"Scan 1+2";
        m_host.m_procedure.m_strProcType = L"Scan";
        m_host.m_procedure.m_nProcNumber = kProcedureNumber;
        m_pScanner = m_model.Block<CScanProcessor>(kItemScanProcessor);
        ASSERT_NE(m_pScanner, nullptr);
    }
    void TearDown() override
    {
        // Nothing the generator did made the communication layer.
        EXPECT_EQ(ICommunicationLayer::GetExistingInstancePtr(), nullptr);
    }

    template <class T = CActionPrimitive>
    T* Make(EKzoItemType eType, const wchar_t* pszName)
    {
        T* pItem = m_model.Block<T>(eType);
        EXPECT_NE(pItem, nullptr) << "no delivered kind " << eType;
        if (pItem != nullptr)
            pItem->SetName(pszName);
        return pItem;
    }
    static void Wire(CKzoItem* pFrom, EKzoPinType eOut, CKzoItem* pTo, EKzoPinType eIn)
    {
        ASSERT_NE(pFrom, nullptr);
        ASSERT_NE(pTo, nullptr);
        ASSERT_EQ(CKzoItem::ConnectItem(pFrom, pFrom->GetOutputPinFromType(eOut), pTo, pTo->GetInputPinFromType(eIn)), 0);
    }
    // The lines of one compile, in the order the hardware interface writes them into the script.
    static Lines Compile(CLmqForthCmdGenerator& generator, CKzoItem* pStart, const std::list<CKzoItem*>& items,
                         const std::wstring& strBase)
    {
        generator.ClearContextHookEntries();
        generator.ResetCompileState();
        generator.ResetProcedureFlags();
        CommandList script;
        generator.GetProcedureVariableCommands(items, script, 3);
        script.insert(script.end(), {L": " + strBase + L"_Initialize", L"0 stopproc !", L"0 pauseproc !",
                                     L"0 stopatend !", L"0 interruptprocedure !", L"0 scanparamchange !",
                                     L"0 LmqSHandshake !", L"0 driftupdate !", L";"});
        CommandList names;
        CommandHolder setup = std::make_unique<CommandList>();
        setup->push_back(L": " + strBase + L"_SetupCtxt");
        EXPECT_FALSE(generator.GetContextSetupDefinition(pStart, setup, &names));
        setup->push_back(L";");
        script.splice(script.end(), names);
        script.splice(script.end(), *setup);
        setup->clear();
        EXPECT_FALSE(generator.GetStateDefinition(pStart, setup, false));
        script.splice(script.end(), *setup);
        return AsLines(script);
    }
    // The channel drive's control asked to ramp to a new value.
    CHWItem* RampingDrive()
    {
        m_model.Profile().GetItemInfoFromType(kItemCHDrive1)->GetParamInfo(kDriveControl)->m_strControlName =
            L"lmq_fdac1_of_0";
        auto* pDrive = m_model.Block<CHWItem>(kItemCHDrive1);
        EXPECT_NE(pDrive, nullptr);
        if (pDrive == nullptr)
            return nullptr;
        pDrive->SetModified(0);
        AskForRamp(*pDrive);
        return pDrive;
    }
    static void AskForRamp(CHWItem& drive)
    {
        CKzoParam* pControl = drive.GetPropertyReference(kDriveControl);
        ASSERT_NE(pControl, nullptr);
        for (const auto& [nSubID, value] : {std::pair{kControlRamp, KYVVARIANT(1.0)}, std::pair{kControlValue, KYVVARIANT(1.0)},
                                            std::pair{kControlCount, KYVVARIANT(int32_t{1})}}) {
            CKzoParam& sub = (*pControl->m_vtValue.pCompParam)[nSubID];
            sub.m_nID = nSubID;
            sub.m_vtValue = value;
            sub.m_bModified = 1;
        }
        pControl->m_bModified = 1;
    }
    // A scan area with its drift settings on the scan processor.
    CDriftSettingsItem* DriftSettings()
    {
        auto* pArea = m_model.Block<CScanAreaWindowItem>(kItemScanAreaWindow);
        EXPECT_NE(pArea, nullptr);
        if (pArea == nullptr)
            return nullptr;
        pArea->AddEmbeddedItem(m_model.NewBlock(kItemDriftSettings));
        CDriftSettingsItem* pDrift = pArea->GetDriftSettingsItem();
        EXPECT_NE(pDrift, nullptr);
        Wire(m_pScanner, kPinScanProcessorXOut, pArea, kPinScanAreaWindowXPositionIn);
        if (pDrift != nullptr)
            pDrift->SetDoublePropertyValue(kDriftTime, 2.0, nullptr);
        return pDrift;
    }

    CPaletteBlockModel m_model;
    CRecordingHost m_host;   // outlives the generator
    CLmqForthCmdGenerator m_gen;
    CScanProcessor* m_pScanner = nullptr;
};

TEST_F(FakeHost, ACompileIsTheTextTheHardwareInterfaceGetsAndNeedsNoLineAtOnce)
{
    CKzoItem* pStart = Make(kItemStart, L"Start");
    auto* pState = Make<CStateItem>(kItemState, L"Sweep");
    CKzoItem* pStop = Make(kItemStop, L"Stop");
    auto* pSweep = m_model.Block<CHWItem>(kItemSweepContext1);
    ASSERT_NE(pSweep, nullptr);
    pSweep->SetIntPropertyValue(kSweepMode, 1, nullptr);
    pSweep->SetIntPropertyValue(kSweepStatusBits, 0, nullptr);
    Wire(pSweep, kPinSweepContextChannel1Out, m_pScanner, kPinScanProcessorInput651);
    auto* pExcite = Make<CExcite>(kItemActivate, L"Move");
    ASSERT_NE(pExcite, nullptr);
    pExcite->SetHWItem(pSweep);
    pState->AddChildItem(pExcite);
    pExcite->ActivateHWProperty(kSweepTarget, true);
    pExcite->ActivateHWProperty(kSweepDuration, true);
    Wire(pStart, kPinStartOutput, pState, kPinStateInitializeIn);
    Wire(pState, kPinStateOutput, pStop, kPinStopInput);
    const std::list<CKzoItem*> items = {pStart, pState, pExcite, pStop};
    m_host.m_procedure.m_lstItems = items;
    const std::wstring strBase = Format(L"Scan_1_2_%d_%d", pStart->GetId(), kProcedureNumber);

    const Lines lines = Compile(m_gen, pStart, items, strBase);

    // As the compile against the controller writes it: two variables, the initialise word, the
    // context's name, the set-up on the procedure's PTG, then the states.
    const std::wstring strContext = Format(L"ctxt_%d_%d_1", pState->GetId(), kProcedureNumber);
    const Lines ordered = {
        L": " + strBase + L"_Initialize", L"0 stopproc !", L"0 pauseproc !", L"0 stopatend !",
        L"0 interruptprocedure !", L"0 scanparamchange !", L"0 LmqSHandshake !", L"0 driftupdate !", L";",
        L"CTXT: " + strContext, L": " + strBase + L"_SetupCtxt",
        L"idtptgs getPTG dup fginptg ! ptghook ctxt-push",
    };
    ASSERT_GT(lines.size(), ordered.size() + 2);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_TRUE(lines[i].starts_with(L"fvariable ")) << platform::ToUtf8(lines[i]);
        EXPECT_NE(lines[i].find(L" f! "), std::wstring::npos) << platform::ToUtf8(lines[i]);
    }
    EXPECT_EQ(Lines(lines.begin() + 2, lines.begin() + 2 + static_cast<std::ptrdiff_t>(ordered.size())), ordered);
    EXPECT_NE(std::ranges::find(lines, L"0 abs-swp ScanProc1 XO9Ctrl ptghook sc-add-ctrl"), lines.end());
    EXPECT_NE(std::ranges::find(lines, L"st: " + Format(L"Sweep_%d_%d", pState->GetId(), kProcedureNumber)),
              lines.end());
    // The procedure's own PTG is allocated by the script itself, never at once.
    EXPECT_TRUE(m_host.m_calls.empty()) << ::testing::PrintToString(m_host.m_calls);

    // The hardware interface as the host, with the same procedure, gets the same text.
    CLumoHWInterface hw;
    hw.SetProcedureInfo(m_host.m_procedure);
    CLmqForthCmdGenerator onInterface;
    onInterface.SetHost(&hw);
    EXPECT_EQ(Compile(onInterface, pStart, items, strBase), lines);
    onInterface.SetHost(nullptr);
}

TEST_F(FakeHost, ARampAllocatesItsPTGAtOnceBeforeAnyLineAndAnEmptyReplyLeavesTheRampOut)
{
    CHWItem* pDrive = RampingDrive();
    ASSERT_NE(pDrive, nullptr);
    const Lines lines = AsLines(m_gen.GetSetPropertyCommands(pDrive, 0, -1, nullptr, -1, nullptr, false));

    // The lines of the ramp against the controller, and what the host was told, in order.
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(Lines(lines.begin(), lines.begin() + 5),
              (Lines{L"bgptg @ bgptghook ctxt-push", L"0 abs-swp lmq_fdac1_of_0 bgptghook sc-add-ctrl",
                     L"bgptghook PTGTime f@ swp-linmode", L"abs-swp lmq_fdac1_of_0 bgptghook sc-set-mode",
                     L"bgptghook"}));
    EXPECT_TRUE(lines.back() == L"bgswp-run" || lines.back() == L"bgswp-run-rate");
    EXPECT_EQ(m_host.m_calls, (std::vector<std::wstring>{L"send idtptgs getPTG dup bgptg ! .",
                                                          Format(L"taken %d", kDriveControl), L"bg hook bgptghook"}));

    // The same control again: the running ramp is let go without a notice, then the new one
    // allocates; with no PTG from the controller the ramp is left out and its hook stays free.
    m_host.m_calls.clear();
    m_host.m_strReply.clear();
    AskForRamp(*pDrive);
    const Lines none = AsLines(m_gen.GetSetPropertyCommands(pDrive, 0, -1, nullptr, -1, nullptr, false));
    EXPECT_TRUE(none.empty()) << ::testing::PrintToString(none);
    EXPECT_EQ(m_host.m_calls,
              (std::vector<std::wstring>{L"release bgptghook 0", L"send idtptgs getPTG dup bgptg ! ."}));
    CCtxtHook* pHook = m_gen.GetContextHook(CLmqForthCmdGenerator::kBgPtgHook);
    EXPECT_TRUE(pHook->m_hFree.Wait(0));
    EXPECT_TRUE(pHook->m_lstEntries.empty());
}

TEST_F(FakeHost, TheDriftSweepAllocatesItsPTGAtOnceAndAnEmptyReplyLeavesItOut)
{
    CDriftSettingsItem* pDrift = DriftSettings();
    ASSERT_NE(pDrift, nullptr);
    CommandList list;
    m_gen.GetDriftBackgroundSweepCommands(m_pScanner, pDrift, kDriftTime, 0.25, -0.5, list);
    const Lines lines = AsLines(list);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(Lines(lines.begin(), lines.begin() + 4),
              (Lines{L"driftbgptg @ driftbghook ctxt-push", L"0 abs-swp PiezoCorr1 XD9Ctrl driftbghook sc-add-ctrl",
                     L"0 abs-swp PiezoCorr1 YD9Ctrl driftbghook sc-add-ctrl",
                     L"driftbghook PTGDriftTime f@ swp-linmode"}));
    EXPECT_TRUE(lines[4].starts_with(L"driftbghook 2.5e-001 -5.e-001 ")) << platform::ToUtf8(lines[4]);
    EXPECT_TRUE(lines[4].ends_with(L" bgswp-run-rate")) << platform::ToUtf8(lines[4]);
    EXPECT_EQ(m_host.m_calls, (std::vector<std::wstring>{L"send odtptgs getPTG dup driftbgptg ! .", L"taken 114",
                                                          L"drift hook driftbghook"}));

    // Without a PTG from the controller a second drift sweep adds nothing and takes no hook: the
    // first one runs on.
    m_host.m_calls.clear();
    m_host.m_strReply.clear();
    list.clear();
    m_gen.GetDriftBackgroundSweepCommands(m_pScanner, pDrift, kDriftTime, 0.25, -0.5, list);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(m_host.m_calls,
              (std::vector<std::wstring>{L"send odtptgs getPTG dup driftbgptg ! ."}));
}

TEST_F(FakeHost, TheGeneratorsMessagesAndLookupsGoToItsHost)
{
    m_host.m_fFrequency = 50000.0f;
    CommandList list;
    m_gen.GetWaitForMemScopeDefinition(list);
    EXPECT_NE(std::ranges::find(list, L"['] LmqWatch ptghook_delay 5000 state-delay"), list.end());

    EXPECT_EQ(AsLines(m_gen.GetShutdownHardwareCommands()), Lines{L"TRUE ShutDown? !"});
    CKzoItem* pStart = Make(kItemStart, L"Start");
    list.clear();
    m_gen.GetStartProcedureCommands(pStart, list);   // the global state does not run
    EXPECT_TRUE(list.empty());
    m_host.m_bGlobalState = true;
    m_gen.GetStartProcedureCommands(pStart, list);
    EXPECT_EQ(AsLines(list), (Lines{Format(L"' Scan_1_2_%d_%d is Generic_Procedure", pStart->GetId(), kProcedureNumber),
                                    Format(L"%d LmqStartProc !", kProcedureNumber)}));
    EXPECT_EQ(m_host.m_calls,
              (std::vector<std::wstring>{L"show Shutdown Hardware\n",
                                         L"log No Global state running, Please check the Global Procedure"}));
}

// Made alone, a generator answers as without a controller: the defaults, no PTG, no message, and
// it never makes the communication layer (it used to, for a delay or the memory scope's words).
TEST(GeneratorAlone, AnswersWithTheDefaultsAndMakesNoFacade)
{
    ResetCommunicationLayerForTesting();
    CForthCommandGenerator base;
    DescriptorBuilder builder(kItemDelay);
    const CClassRefPtr<CKzoItemInfo> delayInfo = builder.Param(100, L"Delay", KYV_R8, 1, 0.5).Build();
    CKzoItem delay(1, delayInfo.get());
    delay.Create(-1, nullptr);
    CommandList list;
    base.GetDelayCommands(&delay, list);
    EXPECT_EQ(AsLines(list), Lines{L"10000 Delay"});
    list.clear();
    base.GetWaitForMemScopeDefinition(list);
    EXPECT_NE(std::ranges::find(list, L"['] LmqWatch ptghook_delay 2000 state-delay"), list.end());
    EXPECT_TRUE(base.GetShutdownHardwareCommands().empty());

    CLmqForthCmdGenerator derived;
    std::wstring strPTG = L"kept";
    EXPECT_FALSE(derived.GetBackgroundPTGCommand(0, strPTG));
    EXPECT_EQ(strPTG, L"kept");
    EXPECT_EQ(derived.GetStartupDefinitions().size(), 64u);
    EXPECT_EQ(ICommunicationLayer::GetExistingInstancePtr(), nullptr);
}

}  // namespace
}  // namespace hix_generator_host_test
