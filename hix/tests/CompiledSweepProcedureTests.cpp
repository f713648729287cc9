// A procedure with a sweep drawn in the model, compiled by the procedure vocabulary into a script
// the checking simulator fetches over TFTP and takes without a refused word; and the contexts a
// compile sets up for its states.

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "hix/forth/LmqForthCmdGenerator.h"
#include "hix/link/ProgramFolder.h"
#include "hix/tests/LinkTestSupport.h"
#include "kzo/blocks/HWItem.h"
#include "kzo/blocks/PIControllerBase.h"
#include "kzo/blocks/ScanProcessor.h"
#include "kzo/items/Excite.h"
#include "kzo/items/StateItem.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/KzoParamInfo.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/ModelRecords.h"
#include "kzo/tests/support/FakeYod.h"
#include "kzo/tests/support/PaletteBlockModel.h"
#include "nubo/Nubo.h"
#include "platform/Format.h"
#include "platform/Text.h"

namespace hix_compiled_sweep_test {
namespace {

using namespace link_test;
using platform::Format;

// This number closes the script's file name and the words made for the procedure: "Scan 1+2" ends
// up in Scan_1_2_3.fs, and a state with id 12 gets the context name ctxt_12_3_1.
constexpr int32_t kProcedureNumber = 3;
constexpr int32_t kParamMode = 101;
constexpr int32_t kParamStatusBits = 103;
constexpr int32_t kParamDuration = 102;
constexpr int32_t kParamTarget = 200;

class CompiledSweep : public LinkFixture {
protected:
    void SetUp() override
    {
        LinkFixture::SetUp();
        ASSERT_TRUE(m_model.Loaded());
        m_sim.CheckWords(true);
        // Before the interface holds it, the generator reads the procedure from there too.
        m_pGenerator->SetHost(m_pHW);
    }
    // The TFTP server is disarmed only if ConnectChecked got as far as arming it; tests that never
    // connect leave the flag false.
    void TearDown() override
    {
        if (m_bTftpArmed)
            disarm_tftp();
        m_pGenerator->SetHost(nullptr);   // the host goes with the facade
        LinkFixture::TearDown();
    }

    // The whole start-up dialogue, checked, with the program's folder served over TFTP.
    void ConnectChecked()
    {
        Connect();
        m_pHW->SetGenerator(m_pGenerator);
        const std::string root = platform::ToWindows1252(hix::GetProgramFolder());
        // A free port is picked on each run, so the controller has to be told which one it is; 0
        // means that none was found.
        const uint16_t nTftpPort = sim::PickFreeUdpPort(platform::kIpv4Loopback);
        ASSERT_NE(nTftpPort, 0);
        ASSERT_EQ(arm_tftp("KyvTechnology", root.c_str(), "127.0.0.1", nTftpPort, "tftpserver.log"), 0);
        m_bTftpArmed = true;
        // The search path and the port must both be in place before a compile sends its include,
        // since the simulator fetches the script with them. With port 50123 the second command
        // reads "50123 to tftpd-port".
        ASSERT_TRUE(m_pHW->ExecuteCommand(L"s\" KyvTechnology\" fpath only-path", true, true).has_value());
        ASSERT_TRUE(m_pHW->ExecuteCommand(std::to_wstring(nTftpPort) + L" to tftpd-port", true, true).has_value());
    }
    // Returns a pointer, so it cannot use the ASSERT macros, which need a void function. A missing
    // kind is recorded as a failure and comes back as null, and callers that go on to use the
    // result check it themselves.
    template <class T = CActionPrimitive>
    T* Make(EKzoItemType eType, const wchar_t* pszName)
    {
        T* pItem = m_model.Block<T>(eType);
        EXPECT_NE(pItem, nullptr) << "no delivered kind " << eType;
        if (pItem != nullptr)
            pItem->SetName(pszName);
        return pItem;
    }
    // The pins are looked up by type, the output on the source and the input on the target.
    // ConnectItem answers 0 for success.
    static void Wire(CKzoItem* pFrom, EKzoPinType eOut, CKzoItem* pTo, EKzoPinType eIn)
    {
        ASSERT_NE(pFrom, nullptr);
        ASSERT_NE(pTo, nullptr);
        ASSERT_EQ(CKzoItem::ConnectItem(pFrom, pFrom->GetOutputPinFromType(eOut), pTo, pTo->GetInputPinFromType(eIn)), 0);
    }
    // A sweep on the scan processor's X offset.
    CHWItem* Sweep()
    {
        auto* pSweep = m_model.Block<CHWItem>(kItemSweepContext1);
        EXPECT_NE(pSweep, nullptr);
        if (pSweep == nullptr)
            return nullptr;
        pSweep->SetIntPropertyValue(kParamMode, 1, nullptr);
        pSweep->SetIntPropertyValue(kParamStatusBits, 0, nullptr);
        Wire(pSweep, kPinSweepContextChannel1Out, m_pScanner, kPinScanProcessorInput651);
        return pSweep;
    }
    // Makes the activation a child of the state, which is how the compile finds it when it walks
    // the state. The target is only pointed at, so several activations can share one sweep. If the
    // item cannot be made, nothing is added and null comes back.
    CExcite* Excite(CStateItem* pState, CHWItem* pTarget)
    {
        auto* pExcite = Make<CExcite>(kItemActivate, L"Move");
        if (pExcite != nullptr) {
            pExcite->SetHWItem(pTarget);
            pState->AddChildItem(pExcite);
        }
        return pExcite;
    }
    // Hands the procedure to the facade. The name and number given here decide the script's file
    // name and the prefix of its words, so the expected strings in the tests follow from them.
    void SetProcedure(const wchar_t* pszName, std::list<CKzoItem*> items)
    {
        SProcedureInfo info;
        info.m_strName = pszName;
        info.m_strProcType = L"Scan";
        info.m_nProcNumber = kProcedureNumber;
        info.m_lstItems = std::move(items);
        m_pFacade->SetProcedure(info);
    }
    // Flushes first, so that lines still on their way are counted before the mark and not taken
    // for later ones. With 12 lines at the mark and 15 afterwards, LinesSince(12) returns the last
    // three.
    size_t Mark()
    {
        EXPECT_TRUE(m_sim.Console().Flush(kGenerous));
        return m_sim.Console().Lines().size();
    }
    std::vector<std::string> LinesSince(size_t nMark)
    {
        EXPECT_TRUE(m_sim.Console().Flush(kGenerous));
        const std::vector<std::string> lines = m_sim.Console().Lines();
        // The mark is cut to the number of lines, because an iterator past the end would be
        // undefined. A mark of 12 on a list of 9 gives an empty result.
        return std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(std::min(nMark, lines.size())),
                                        lines.end());
    }

    CPaletteBlockModel m_model;   // loaded before the fixture moves the program folder
    std::shared_ptr<CLmqForthCmdGenerator> m_pGenerator = std::make_shared<CLmqForthCmdGenerator>();
    // Initialised from m_model, so it has to stay declared below it: members are initialised in
    // the order of their declaration.
    CScanProcessor* m_pScanner = m_model.Block<CScanProcessor>(kItemScanProcessor);
    // Set once arm_tftp has succeeded, and read by TearDown.
    bool m_bTftpArmed = false;
};

// Both activations point at the same sweep from the same state, so the walk from the start item
// must join them into one context instead of numbering a second one.
TEST_F(CompiledSweep, TwoExcitationsOfOneSweepInAStateMakeOneContext)
{
    CKzoItem* pStart = Make(kItemStart, L"Start");
    auto* pState = Make<CStateItem>(kItemState, L"Move");
    CHWItem* pSweep = Sweep();
    Excite(pState, pSweep);
    Excite(pState, pSweep);
    Wire(pStart, kPinStartOutput, pState, kPinStateInitializeIn);
    SetProcedure(L"Scan", {pStart, pState});

    CommandHolder holder;
    CommandList names;
    // Forgets which states already have their contexts. Without a fresh record the walk could skip
    // this state, as the second call below shows.
    m_pGenerator->ResetCompileState();
    EXPECT_FALSE(m_pGenerator->GetContextSetupDefinition(pStart, holder, &names));
    ASSERT_TRUE(holder);
    const std::wstring strContext = Format(L"ctxt_%d_%d_1", pState->GetId(), kProcedureNumber);
    // Comparing the whole list also rules out a second name, such as one ending in _2.
    EXPECT_EQ(names, CommandList{L"CTXT: " + strContext});
    // Each context is opened by one line ending in ctxt-push, so counting those lines counts the
    // contexts set up, whichever hook they use.
    EXPECT_EQ(std::ranges::count_if(*holder, [](const std::wstring& line) {
                  return line.ends_with(L"ctxt-push");
              }),
              1);
    // The state's contexts come once per compile.
    names.clear();
    // There is no ResetCompileState between the two calls, so the generator still remembers the
    // state. The names were emptied just before, so a name found here could only come from this
    // call.
    m_pGenerator->GetContextSetupDefinition(pState, holder, &names);
    EXPECT_TRUE(names.empty());
}

TEST_F(CompiledSweep, AProcedureWithASweepIsFetchedAndTakenWordForWord)
{
    // The compile asks the controller for its free room before it sends the script, so the
    // simulator needs an answer with plenty of room ready.
    m_sim.SetAnswer("unused .", "2000000");
    ConnectChecked();
    CKzoItem* pStart = Make(kItemStart, L"Start");
    auto* pState = Make<CStateItem>(kItemState, L"Sweep");
    CKzoItem* pStop = Make(kItemStop, L"Stop");
    CExcite* pExcite = Excite(pState, Sweep());
    ASSERT_NE(pExcite, nullptr);
    // The run's target and duration come from the activate item's own values.
    pExcite->ActivateHWProperty(kParamTarget, true);
    pExcite->ActivateHWProperty(kParamDuration, true);
    Wire(pStart, kPinStartOutput, pState, kPinStateInitializeIn);
    Wire(pState, kPinStateOutput, pStop, kPinStopInput);
    // The space and the plus sign cannot stay in the script's name: each becomes an underscore, so
    // "Scan 1+2" turns into Scan_1_2 in the file name and in the words.
    SetProcedure(L"Scan 1+2", {pStart, pState, pExcite, pStop});

    // Taken after the connection, so that the start-up dialogue is not searched for the compile's
    // own commands.
    const size_t nMark = Mark();
    EXPECT_EQ(m_pFacade->CompileProcedure(pStart), 0);

    const std::filesystem::path file = Program() / "Scripts" / "Scan_1_2_3.fs";
    ASSERT_TRUE(std::filesystem::exists(file));
    const std::string script = hix_test::ReadBytes(file);
    // Every line ends CR LF.
    std::vector<std::string> lines;
    size_t nFrom = 0;
    // Each pass takes one line up to its LF and drops the CR before it. The check that nEnd is
    // greater than nFrom keeps nEnd - 1 inside the line. An empty line passes: with nFrom 10 and
    // the LF at 11, the CR is at 10 and the text has length 0.
    while (nFrom < script.size()) {
        const size_t nEnd = script.find('\n', nFrom);
        ASSERT_NE(nEnd, std::string::npos) << "the last line has no line end";
        ASSERT_GT(nEnd, nFrom);
        ASSERT_EQ(script[nEnd - 1], '\r') << "line " << lines.size() + 1;
        lines.push_back(script.substr(nFrom, nEnd - 1 - nFrom));
        nFrom = nEnd + 1;
    }
    // The words carry the start item's id as well as the procedure number, unlike the file name.
    // With a start id of 7 the base is Scan_1_2_7_3.
    const std::string strBase = Format("Scan_1_2_%d_%d", pStart->GetId(), kProcedureNumber);
    const std::string strContext = Format("ctxt_%d_%d_1", pState->GetId(), kProcedureNumber);
    // These lines must follow one another with nothing in between. The context name has to be
    // defined ahead of the set-up word, whose body refers to it.
    const std::vector<std::string> ordered = {
        ": " + strBase + "_Initialize", "0 stopproc !", "0 pauseproc !", "0 stopatend !",
        "0 interruptprocedure !", "0 scanparamchange !", "0 LmqSHandshake !", "0 driftupdate !", ";",
        "CTXT: " + strContext, ": " + strBase + "_SetupCtxt",
    };
    auto at = std::ranges::find(lines, ordered.front());
    ASSERT_NE(at, lines.end()) << ordered.front();
    // Before them only the procedure variables, each defined and stored.
    ASSERT_EQ(at - lines.begin(), 2);
    for (auto variable = lines.begin(); variable != at; ++variable) {
        EXPECT_TRUE(variable->starts_with("fvariable ")) << *variable;
        EXPECT_NE(variable->find(" f! "), std::string::npos) << *variable;
    }
    // Moves one line on for each expected entry, so an extra line anywhere fails the comparison.
    // Afterwards the iterator rests on the header of the _SetupCtxt word, where the search for its
    // closing semicolon begins.
    for (size_t i = 1; i < ordered.size(); ++i) {
        ASSERT_NE(++at, lines.end());
        EXPECT_EQ(*at, ordered[i]);
    }
    // The context lines, the end of the set-up, then the states.
    const auto setupEnd = std::find(at, lines.end(), ";");
    ASSERT_NE(setupEnd, lines.end());
    // The body alone: the header line and the closing semicolon are both left out.
    const std::vector<std::string> setup(at + 1, setupEnd);
    ASSERT_FALSE(setup.empty());
    EXPECT_EQ(setup.front(), "idtptgs getPTG dup fginptg ! ptghook ctxt-push");
    EXPECT_NE(std::ranges::find(setup, "0 abs-swp ScanProc1 XO9Ctrl ptghook sc-add-ctrl"), setup.end());
    // The search starts at the end of the set-up word, so a state defined ahead of its contexts
    // would not be found.
    EXPECT_NE(std::find_if(setupEnd, lines.end(), [](const std::string& line) { return line.starts_with("st: "); }),
              lines.end());

    // The controller was asked for room, then fetched the very bytes and took them.
    const std::vector<std::string> sent = LinesSince(nMark);
    const auto unused = std::ranges::find(sent, "unused .");
    ASSERT_NE(unused, sent.end());
    // Searching from the room question onwards also proves the order: an include sent before the
    // question would not count.
    EXPECT_NE(std::find(unused, sent.end(), "include Scripts\\Scan_1_2_3.fs"), sent.end());
    const std::optional<std::string> fetched = m_sim.FetchedFile("Scripts\\Scan_1_2_3.fs");
    ASSERT_TRUE(fetched.has_value());
    EXPECT_EQ(*fetched, script);
    EXPECT_EQ(m_sim.FetchPrefix() + "/Scripts\\Scan_1_2_3.fs", "KyvTechnology/Scripts\\Scan_1_2_3.fs");
    // A defined word shows that the simulator compiled the script after fetching it; the matching
    // bytes alone prove only the transfer.
    EXPECT_TRUE(m_sim.Dictionary().IsDefined(strContext));
    EXPECT_TRUE(m_sim.Dictionary().IsDefined(strBase + "_SetupCtxt"));
}

// --- A state's contexts and runs, built by the compile's own walk ---

constexpr int32_t kFastSweepAbortOperand = -9;
constexpr int32_t kWatchOperand = 100;
// This and kControlMode are ids of values inside a control, used by CarrySub, and not ids of an
// item's own parameters.
constexpr int32_t kControlCount = 100;
constexpr int32_t kControlMode = 101;
// Has the same value as kControlMode but another use: this one is the drive channel's parameter,
// and the other is a value inside that parameter.
constexpr int32_t kDriveControl = 101;
// The tip control value for which one context covers both bounds. The opposite case uses the value
// just below it, 4.
constexpr int32_t kTipControlRun = 5;

std::vector<std::string> Strings(const CommandList& list)
{
    std::vector<std::string> lines;
    for (const std::wstring& line : list)
        lines.push_back(platform::ToUtf8(line));
    return lines;
}

// A state whose watcher asks the controller to abort a sweep as soon as the watcher fires.
class StateContexts : public CompiledSweep {
protected:
    // Leaves a start item wired to an empty state. Tests add activations afterwards, and the walk
    // picks them up when Setup runs it. The compile record is reset last, so each test begins with
    // no state marked as done.
    void SetUp() override
    {
        CompiledSweep::SetUp();
        m_pStart = Make(kItemStart, L"Start");
        m_pState = Make<CStateItem>(kItemState, L"Move");
        ASSERT_TRUE(m_pStart && m_pState);
        Wire(m_pStart, kPinStartOutput, m_pState, kPinStateInitializeIn);
        SetProcedure(L"Scan", {m_pStart, m_pState});
        m_pGenerator->ResetCompileState();
    }
    // The order matters: the operand must be set and the watcher added to the state before
    // CheckForFastSweepAbortWatcher looks through the state for it.
    void AbortSweepsFast(CStateItem* pState)
    {
        auto* pWatch = Make(kItemWatch, L"Watch");
        ASSERT_NE(pWatch, nullptr);
        CKzoParam* pOperand = pWatch->GetPropertyReference(kWatchOperand);
        ASSERT_NE(pOperand, nullptr);
        pOperand->m_vtValueEx = KYVVARIANT(kFastSweepAbortOperand);
        pState->AddChildItem(pWatch);
        pState->CheckForFastSweepAbortWatcher();
        ASSERT_TRUE(pState->IsFastSweepAbortEnabled());
    }
    // The activation carries the value of one of its target's parameters.
    static void Carry(CExcite& excite, int32_t nID, const KYVVARIANT& value)
    {
        // The property is activated first, then read, changed and written back, so everything in
        // the parameter but its value stays as the activation had it.
        excite.ActivateHWProperty(nID, true);
        CKzoParam param;
        ASSERT_TRUE(excite.GetHWProperty(nID, param, -1)) << nID;
        param.m_vtValue = value;
        ASSERT_TRUE(excite.SetHWProperty(nID, param, nullptr, -1)) << nID;
    }
    static void CarrySub(CExcite& excite, int32_t nID, std::initializer_list<std::pair<int32_t, KYVVARIANT>> subs)
    {
        excite.ActivateHWProperty(nID, true);
        CKzoParam param;
        ASSERT_TRUE(excite.GetHWProperty(nID, param, -1)) << nID;
        // Only a parameter that is a control holds inner values. For a plain one this pointer is
        // null and the loop below would have nothing to write to.
        ASSERT_NE(param.m_vtValue.pCompParam, nullptr) << nID << " is no control";
        for (const auto& [nSubID, value] : subs) {
            CKzoParam& sub = (*param.m_vtValue.pCompParam)[nSubID];
            sub.m_nID = nSubID;
            sub.m_vtValue = value;
        }
        ASSERT_TRUE(excite.SetHWProperty(nID, param, nullptr, -1)) << nID;
    }
    // Walks the compile from the start item and returns the set-up lines, while the context names
    // go into the argument. The lines are copied because the holder ends with this function; an
    // unfilled holder gives an empty list.
    CommandList Setup(CommandList& names)
    {
        CommandHolder holder;
        EXPECT_FALSE(m_pGenerator->GetContextSetupDefinition(m_pStart, holder, &names));
        return holder ? *holder : CommandList{};
    }
    std::string Context(int n) const { return Format("ctxt_%d_%d_%d", m_pState->GetId(), kProcedureNumber, n); }
    // The line that attaches the state's watcher word to a hook. For state id 12 and ptghook it is
    // "['] Watch_12_3 ptghook".
    std::string Watcher(const char* pszHook) const
    {
        return Format("['] Watch_%d_%d %s", m_pState->GetId(), kProcedureNumber, pszHook);
    }

    CKzoItem* m_pStart = nullptr;
    CStateItem* m_pState = nullptr;
};

TEST_F(StateContexts, ARunInAStateThatAbortsSweepsFastTellsTheContextFirst)
{
    CHWItem* pSweep = Sweep();
    CExcite* pExcite = Excite(m_pState, pSweep);
    auto* pCalm = Make<CStateItem>(kItemState, L"Calm");
    CExcite* pCalmExcite = Excite(pCalm, pSweep);
    ASSERT_TRUE(pExcite && pCalmExcite);
    AbortSweepsFast(m_pState);
    CommandList list;
    // The context is built first, because the run commands below work on the context this call
    // leaves on the hook.
    ASSERT_NE(m_pGenerator->GetSweepContextCommands(pSweep, list, nullptr, m_pState->GetId(), pSweep), nullptr);

    // The fast state's id is passed in all three cases and only the data item differs. So the
    // abort line must depend on the state that holds the activation, not on the id, and a data
    // item that is no activation gets none.
    struct {
        const char* pszCase;
        CKzoItem* pData;
        bool bFast;
    } const cases[] = {
        {"an activation in the fast state", pExcite, true},
        {"an activation in another state", pCalmExcite, false},
        {"no activation item", pSweep, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        list.clear();
        m_pGenerator->GetSweepContextRunCommands(pSweep, true, list, m_pState->GetId(), c.pData);
        const std::vector<std::string> lines = Strings(list);
        // The watcher line is expected in every case; only the abort line in front of it comes and
        // goes.
        const auto watcher = std::ranges::find(lines, Watcher("ptghook"));
        ASSERT_NE(watcher, lines.end()) << ::testing::PrintToString(lines);
        EXPECT_EQ(std::ranges::count(lines, "ptghook TRUE ctxt-FastAborting"), c.bFast ? 1 : 0);
        if (c.bFast) {
            // Guards the step back below, since the first line has no predecessor.
            ASSERT_NE(watcher, lines.begin());
            EXPECT_EQ(*(watcher - 1), "ptghook TRUE ctxt-FastAborting");
        }
    }
}

// A Kelvin controller whose bounds are controls of their own on the controller.
class TipControlContexts : public StateContexts {
protected:
    void SetUp() override
    {
        StateContexts::SetUp();
        m_pPI = m_model.Block<CPIControllerBase>(kItemKelvinPIController);
        ASSERT_NE(m_pPI, nullptr);
        // The control names are set in the model's description of the kind, not on the controller
        // itself, so the lines expected below contain kelvin_lo and kelvin_hi.
        CKzoItemInfo* pInfo = m_model.Profile().GetItemInfoFromType(kItemKelvinPIController);
        m_nLower = m_pPI->GetLowerBoundParamId();
        m_nUpper = m_pPI->GetUpperBoundParamId();
        ASSERT_NE(pInfo->GetParamInfo(m_nLower), nullptr);
        ASSERT_NE(pInfo->GetParamInfo(m_nUpper), nullptr);
        pInfo->GetParamInfo(m_nLower)->m_strControlName = L"kelvin_lo";
        pInfo->GetParamInfo(m_nUpper)->m_strControlName = L"kelvin_hi";
        m_pExcite = Excite(m_pState, m_pPI);
        ASSERT_NE(m_pExcite, nullptr);
    }
    CPIControllerBase* m_pPI = nullptr;
    CExcite* m_pExcite = nullptr;
    int32_t m_nLower = 0;
    int32_t m_nUpper = 0;
};

TEST_F(TipControlContexts, AStateRunningTheTipControlSetsUpOneContextForBothBounds)
{
    const int32_t nTip = m_pPI->GetTipControlParamId();
    CKzoParam before;
    ASSERT_TRUE(m_pPI->GetProperty(nTip, before, -1));
    // The controller must start with some other value, or the later check that its own value came
    // back would pass without proving anything.
    ASSERT_NE(before.m_vtValue.GetValue<int32_t>(), kTipControlRun);
    Carry(*m_pExcite, nTip, KYVVARIANT(kTipControlRun));
    // The lower bound is changed too: the tip control takes it, so it gets no context of its own.
    CarrySub(*m_pExcite, m_nLower, {{kControlCount, KYVVARIANT(int32_t{1})}, {kControlMode, KYVVARIANT(int32_t{1})}});

    CommandList names;
    const CommandList setup = Setup(names);
    // One ctxt-push and one name, with both bounds added as controls of the same context. The
    // whole list is compared, so a separate context for the changed lower bound would show up as
    // extra lines.
    EXPECT_EQ(Strings(setup), (std::vector<std::string>{
                                  "idtptgs getPTG dup fginptg ! ptghook ctxt-push",
                                  "ptghook ['] " + Context(1) + " TopCTXT->Name",
                                  "0 abs-swp kelvin_lo ptghook sc-add-ctrl",
                                  "0 abs-swp kelvin_hi ptghook sc-add-ctrl",
                                  "ptghook PTGTime f@ swp-linmode",
                              }));
    EXPECT_EQ(Strings(names), std::vector<std::string>{"CTXT: " + Context(1)});
    CCtxtHook* pHook = m_pGenerator->GetContextHook(CLmqForthCmdGenerator::kPtgHook);
    ASSERT_EQ(pHook->m_lstEntries.size(), 1u);
    const SCtxtHookEntry& entry = pHook->m_lstEntries.front();
    // A joint context belongs to the controller, with a value of 0. A context for a single
    // parameter has that parameter's id as owner and a value of 1, as the next test shows.
    EXPECT_EQ(entry.m_nOwnerID, m_pPI->GetId());
    EXPECT_EQ(entry.m_nKey, m_pState->GetId());
    EXPECT_EQ(entry.m_nValue, 0);
    EXPECT_EQ(entry.m_pData, m_pPI);
    // The controller has its own values again.
    CKzoParam after;
    ASSERT_TRUE(m_pPI->GetProperty(nTip, after, -1));
    EXPECT_EQ(after.m_vtValue.GetValue<int32_t>(), before.m_vtValue.GetValue<int32_t>());

    // The run, with the activation's values as the state runs it, in a state that aborts
    // sweeps fast, on the same context.
    AbortSweepsFast(m_pState);
    CommandList run;
    // Puts the activation's values on the controller for the time the run commands are built,
    // since they are read from there. RestoreParams must follow, or the controller would keep the
    // activation's values.
    m_pExcite->CopyHWProperties(true);
    m_pGenerator->GetTipControlRunCommands(m_pExcite, m_pPI, run, m_pState->GetId());
    m_pPI->RestoreParams();
    const std::vector<std::string> lines = Strings(run);
    // Keeps the range of five lines below inside the list. The run may go on after them; only its
    // beginning is fixed here.
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 5),
              (std::vector<std::string>{Context(1), "abs-swp kelvin_lo ptghook sc-set-mode",
                                        "abs-swp kelvin_hi ptghook sc-set-mode", "ptghook TRUE ctxt-FastAborting",
                                        Watcher("ptghook")}));
}

TEST_F(TipControlContexts, WithoutTheTipControlAChangedBoundIsAContextOfItsOwn)
{
    const int32_t nTip = m_pPI->GetTipControlParamId();
    // 5 - 1 = 4, so the tip control is still carried by the activation but does not ask for the
    // joint context.
    Carry(*m_pExcite, nTip, KYVVARIANT(int32_t{kTipControlRun - 1}));
    CarrySub(*m_pExcite, m_nLower, {{kControlCount, KYVVARIANT(int32_t{1})}, {kControlMode, KYVVARIANT(int32_t{1})}});
    CommandList names;
    const CommandList setup = Setup(names);
    // Only the lower bound was changed, so kelvin_hi does not appear at all.
    EXPECT_EQ(Strings(setup), (std::vector<std::string>{
                                  "idtptgs getPTG dup fginptg ! ptghook ctxt-push",
                                  "ptghook ['] " + Context(1) + " TopCTXT->Name",
                                  "0 abs-swp kelvin_lo ptghook sc-add-ctrl",
                                  "ptghook PTGTime f@ swp-linmode",
                              }));
    CCtxtHook* pHook = m_pGenerator->GetContextHook(CLmqForthCmdGenerator::kPtgHook);
    ASSERT_EQ(pHook->m_lstEntries.size(), 1u);
    EXPECT_EQ(pHook->m_lstEntries.front().m_nOwnerID, m_nLower);
    EXPECT_EQ(pHook->m_lstEntries.front().m_nValue, 1);
}

// A drive channel's control changed by a state: a parameter context on the channel itself.
TEST_F(StateContexts, AChangedControlOfAHardwareItemGetsAParameterContextOnItsHook)
{
    m_model.Profile().GetItemInfoFromType(kItemCHDrive1)->GetParamInfo(kDriveControl)->m_strControlName =
        L"lmq_fdac1_of_0";
    auto* pDrive = m_model.Block<CHWItem>(kItemCHDrive1);
    ASSERT_NE(pDrive, nullptr);
    ASSERT_TRUE(pDrive->IsRealHWItem());
    auto* pWave = Make<CStateItem>(kItemState, L"Wave");
    ASSERT_NE(pWave, nullptr);
    // The second state is not in the list given to SetProcedure; this wire is what joins it to the
    // walk from the start item.
    Wire(m_pState, kPinStateOutput, pWave, kPinStateInitializeIn);
    CExcite* pMove = Excite(m_pState, pDrive);
    CExcite* pShake = Excite(pWave, pDrive);
    // An activation that leaves the control alone makes no context.
    CExcite* pIdle = Excite(pWave, m_model.Block<CHWItem>(kItemCHDrive1));
    ASSERT_TRUE(pMove && pShake && pIdle);
    CarrySub(*pMove, kDriveControl, {{kControlCount, KYVVARIANT(int32_t{1})}, {kControlMode, KYVVARIANT(int32_t{1})}});
    // The mode inside the control picks the hook. Mode 1 above leads to ptghook and swp-linmode,
    // mode 2 here to awghook and swp-awgmode.
    CarrySub(*pShake, kDriveControl, {{kControlCount, KYVVARIANT(int32_t{1})}, {kControlMode, KYVVARIANT(int32_t{2})}});

    CommandList names;
    const CommandList setup = Setup(names);
    // The running number starts again in each state, so both contexts end in _1 and differ by the
    // state's id.
    const std::string strWave = Format("ctxt_%d_%d_1", pWave->GetId(), kProcedureNumber);
    EXPECT_EQ(Strings(setup), (std::vector<std::string>{
                                  "idtptgs getPTG dup fginptg ! ptghook ctxt-push",
                                  "ptghook ['] " + Context(1) + " TopCTXT->Name",
                                  "0 abs-swp lmq_fdac1_of_0 ptghook sc-add-ctrl",
                                  "ptghook PTGTime f@ swp-linmode",
                                  "odtptgs getPTG dup fgoutptg ! awghook ctxt-push",
                                  "awghook ['] " + strWave + " TopCTXT->Name",
                                  "0 abs-swp lmq_fdac1_of_0 awghook sc-add-ctrl",
                                  "PTG-oAWG awghook swp-awgmode",
                              }));
    EXPECT_EQ(Strings(names), (std::vector<std::string>{"CTXT: " + Context(1), "CTXT: " + strWave}));
    // The two contexts must lie on different hooks, one entry each, and each entry is keyed by the
    // state that made it.
    for (const auto& [nHook, pState] : {std::pair{CLmqForthCmdGenerator::kPtgHook, m_pState},
                                        std::pair{CLmqForthCmdGenerator::kAwgHook, pWave}}) {
        CCtxtHook* pHook = m_pGenerator->GetContextHook(nHook);
        ASSERT_EQ(pHook->m_lstEntries.size(), 1u) << nHook;
        const SCtxtHookEntry& entry = pHook->m_lstEntries.front();
        EXPECT_EQ(entry.m_nOwnerID, kDriveControl);
        EXPECT_EQ(entry.m_nKey, pState->GetId());
        EXPECT_EQ(entry.m_nValue, 1);
        EXPECT_EQ(entry.m_pData, pDrive);
    }
    // The channel's own control is as it was.
    CKzoParam control;
    ASSERT_TRUE(pDrive->GetProperty(kDriveControl, control, -1));
    EXPECT_EQ(control.m_bModified, 0);
}

// The execution manager as items reach it: a configure goes to the communication layer at once.
class CForwardingYod : public FakeYod {
public:
    explicit CForwardingYod(ICommunicationLayer* pFacade) : m_pFacade(pFacade) {}
    // The base class is called first so that Count sees the call. The layer answers 0 for success,
    // which becomes true here.
    bool ConfigureHardware(CKzoItem* pItem, bool bForce) override
    {
        FakeYod::ConfigureHardware(pItem, bForce);
        return m_pFacade->ConfigureHardware(pItem, bForce) == 0;
    }

private:
    ICommunicationLayer* m_pFacade;
};

TEST_F(CompiledSweep, AnItemThatConfiguresItsHardwareWhileTheProcedureCompilesLeavesTheScriptWhole)
{
    ConnectChecked();
    // Registered before the compile, so that a configure asked for while the script is being
    // written really sends commands through the same layer. The script must not lose or mix lines
    // because of it.
    CForwardingYod yod(m_pFacade);
    KzoInterface::GetInstance()->RegisterYodInterface(&yod);
    CKzoItem* pStart = Make(kItemStart, L"Start");
    auto* pState = Make<CStateItem>(kItemState, L"Sweep");
    CKzoItem* pStop = Make(kItemStop, L"Stop");
    CExcite* pExcite = Excite(pState, Sweep());
    ASSERT_NE(pExcite, nullptr);
    pExcite->ActivateHWProperty(kParamTarget, true);
    pExcite->ActivateHWProperty(kParamDuration, true);
    Wire(pStart, kPinStartOutput, pState, kPinStateInitializeIn);
    Wire(pState, kPinStateOutput, pStop, kPinStopInput);
    SetProcedure(L"Scan", {pStart, pState, pExcite, pStop});

    EXPECT_EQ(m_pFacade->CompileProcedure(pStart), 0);
    KzoInterface::GetInstance()->RegisterYodInterface(nullptr);
    // The excitation backs its sweep's values up while its state is written, and the sweep sends them.
    EXPECT_GT(yod.Count("ConfigureHardware"), 0u);

    const std::string script = hix_test::ReadBytes(Program() / "Scripts" / "Scan_3.fs");
    std::vector<std::string> words;
    // Splits the script into words at spaces and line ends, so the checks do not depend on how
    // lines are broken.
    for (size_t nFrom = 0; nFrom < script.size();) {
        const size_t nStart = script.find_first_not_of(" \r\n", nFrom);
        if (nStart == std::string::npos)
            break;
        // The last word may have no separator after it. find_first_of then gives npos, which is
        // cut to the script's size; for "a f@" the last word runs from 2 to 4 and the loop ends.
        const size_t nEnd = std::min(script.find_first_of(" \r\n", nStart), script.size());
        words.push_back(script.substr(nStart, nEnd - nStart));
        nFrom = nEnd;
    }
    const std::string strBase = Format("Scan_%d_%d", pStart->GetId(), kProcedureNumber);
    EXPECT_NE(std::ranges::find(words, strBase + "_Initialize"), words.end()) << script;
    EXPECT_NE(std::ranges::find(words, strBase + "_SetupCtxt"), words.end()) << script;
    // Every item variable the states read (named after its item's parameter and number, unlike
    // the controller's own words) is defined before them.
    size_t nReads = 0;
    // Starts at 1 because the name being read stands before its f@. A name counts only with an
    // underscore and a final digit, so "PTGTime f@" is passed over.
    for (size_t i = 1; i < words.size(); ++i) {
        const std::string& name = words[i - 1];
        if (words[i] != "f@" || name.find('_') == std::string::npos || std::isdigit(static_cast<unsigned char>(name.back())) == 0)
            continue;
        ++nReads;
        // Finds the first place the name occurs. The search cannot fail, since the read itself
        // matches; if that is the first place, the word before it is not fvariable and the check
        // fails.
        const auto defined = std::ranges::find_if(words, [&](const std::string& word) { return word == words[i - 1]; });
        ASSERT_NE(defined, words.begin());
        EXPECT_EQ(*std::prev(defined), "fvariable") << words[i - 1] << " is read but not defined";
    }
    // Without this a script that reads no variables would pass, as the loop would have checked
    // nothing.
    EXPECT_GT(nReads, 0u);
}

}  // namespace
}  // namespace hix_compiled_sweep_test
