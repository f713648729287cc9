// A procedure with a sweep drawn in the model, compiled by the procedure vocabulary into a script
// the checking simulator fetches over TFTP and takes without a refused word; and the contexts a
// compile sets up for its states.

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hix/forth/LmqForthCmdGenerator.h"
#include "hix/link/ProgramFolder.h"
#include "hix/tests/LinkTestSupport.h"
#include "kzo/blocks/HWItem.h"
#include "kzo/blocks/ScanProcessor.h"
#include "kzo/items/Excite.h"
#include "kzo/items/StateItem.h"
#include "kzo/model/ItemKinds.h"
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
    }
    void TearDown() override
    {
        if (m_bTftpArmed)
            disarm_tftp();
        LinkFixture::TearDown();
    }

    // The whole start-up dialogue, checked, with the program's folder served over TFTP.
    void ConnectChecked()
    {
        Connect();
        m_pHW->SetGenerator(m_pGenerator);
        const std::string root = platform::ToWindows1252(GetProgramFolder());
        const uint16_t nTftpPort = sim::PickFreeUdpPort(platform::kIpv4Loopback);
        ASSERT_NE(nTftpPort, 0);
        ASSERT_EQ(arm_tftp("KyvTechnology", root.c_str(), "127.0.0.1", nTftpPort, "tftpserver.log"), 0);
        m_bTftpArmed = true;
        ASSERT_TRUE(m_pHW->ExecuteCommand(L"s\" KyvTechnology\" fpath only-path", true, true).has_value());
        ASSERT_TRUE(m_pHW->ExecuteCommand(std::to_wstring(nTftpPort) + L" to tftpd-port", true, true).has_value());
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
    CExcite* Excite(CStateItem* pState, CHWItem* pTarget)
    {
        auto* pExcite = Make<CExcite>(kItemActivate, L"Move");
        if (pExcite != nullptr) {
            pExcite->SetHWItem(pTarget);
            pState->AddChildItem(pExcite);
        }
        return pExcite;
    }
    void SetProcedure(const wchar_t* pszName, std::list<CKzoItem*> items)
    {
        SProcedureInfo info;
        info.m_strName = pszName;
        info.m_strProcType = L"Scan";
        info.m_nProcNumber = kProcedureNumber;
        info.m_lstItems = std::move(items);
        m_pFacade->SetProcedure(info);
    }
    size_t Mark()
    {
        EXPECT_TRUE(m_sim.Console().Flush(kGenerous));
        return m_sim.Console().Lines().size();
    }
    std::vector<std::string> LinesSince(size_t nMark)
    {
        EXPECT_TRUE(m_sim.Console().Flush(kGenerous));
        const std::vector<std::string> lines = m_sim.Console().Lines();
        return std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(std::min(nMark, lines.size())),
                                        lines.end());
    }

    CPaletteBlockModel m_model;   // loaded before the fixture moves the program folder
    std::shared_ptr<CLmqForthCmdGenerator> m_pGenerator = std::make_shared<CLmqForthCmdGenerator>();
    CScanProcessor* m_pScanner = m_model.Block<CScanProcessor>(kItemScanProcessor);
    bool m_bTftpArmed = false;
};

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
    m_pGenerator->ResetCompileState();
    EXPECT_FALSE(m_pGenerator->GetContextSetupDefinition(pStart, holder, &names));
    ASSERT_TRUE(holder);
    const std::wstring strContext = Format(L"ctxt_%d_%d_1", pState->GetId(), kProcedureNumber);
    EXPECT_EQ(names, CommandList{L"CTXT: " + strContext});
    EXPECT_EQ(std::ranges::count_if(*holder, [](const std::wstring& line) {
                  return line.ends_with(L"ctxt-push");
              }),
              1);
    // The state's contexts come once per compile.
    names.clear();
    m_pGenerator->GetContextSetupDefinition(pState, holder, &names);
    EXPECT_TRUE(names.empty());
}

TEST_F(CompiledSweep, AProcedureWithASweepIsFetchedAndTakenWordForWord)
{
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
    SetProcedure(L"Scan 1+2", {pStart, pState, pExcite, pStop});

    const size_t nMark = Mark();
    EXPECT_EQ(m_pFacade->CompileProcedure(pStart), 0);

    const std::filesystem::path file = Program() / "Scripts" / "Scan_1_2_3.fs";
    ASSERT_TRUE(std::filesystem::exists(file));
    const std::string script = hix_test::ReadBytes(file);
    // Every line ends CR LF.
    std::vector<std::string> lines;
    size_t nFrom = 0;
    while (nFrom < script.size()) {
        const size_t nEnd = script.find('\n', nFrom);
        ASSERT_NE(nEnd, std::string::npos) << "the last line has no line end";
        ASSERT_GT(nEnd, nFrom);
        ASSERT_EQ(script[nEnd - 1], '\r') << "line " << lines.size() + 1;
        lines.push_back(script.substr(nFrom, nEnd - 1 - nFrom));
        nFrom = nEnd + 1;
    }
    const std::string strBase = Format("Scan_1_2_%d_%d", pStart->GetId(), kProcedureNumber);
    const std::string strContext = Format("ctxt_%d_%d_1", pState->GetId(), kProcedureNumber);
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
    for (size_t i = 1; i < ordered.size(); ++i) {
        ASSERT_NE(++at, lines.end());
        EXPECT_EQ(*at, ordered[i]);
    }
    // The context lines, the end of the set-up, then the states.
    const auto setupEnd = std::find(at, lines.end(), ";");
    ASSERT_NE(setupEnd, lines.end());
    const std::vector<std::string> setup(at + 1, setupEnd);
    ASSERT_FALSE(setup.empty());
    EXPECT_EQ(setup.front(), "idtptgs getPTG dup fginptg ! ptghook ctxt-push");
    EXPECT_NE(std::ranges::find(setup, "0 abs-swp ScanProc1 XO9Ctrl ptghook sc-add-ctrl"), setup.end());
    EXPECT_NE(std::find_if(setupEnd, lines.end(), [](const std::string& line) { return line.starts_with("st: "); }),
              lines.end());

    // The controller was asked for room, then fetched the very bytes and took them.
    const std::vector<std::string> sent = LinesSince(nMark);
    const auto unused = std::ranges::find(sent, "unused .");
    ASSERT_NE(unused, sent.end());
    EXPECT_NE(std::find(unused, sent.end(), "include Scripts\\Scan_1_2_3.fs"), sent.end());
    const std::optional<std::string> fetched = m_sim.FetchedFile("Scripts\\Scan_1_2_3.fs");
    ASSERT_TRUE(fetched.has_value());
    EXPECT_EQ(*fetched, script);
    EXPECT_EQ(m_sim.FetchPrefix() + "/Scripts\\Scan_1_2_3.fs", "KyvTechnology/Scripts\\Scan_1_2_3.fs");
    EXPECT_TRUE(m_sim.Dictionary().IsDefined(strContext));
    EXPECT_TRUE(m_sim.Dictionary().IsDefined(strBase + "_SetupCtxt"));
}

// The execution manager as items reach it: a configure goes to the communication layer at once.
class CForwardingYod : public FakeYod {
public:
    explicit CForwardingYod(ICommunicationLayer* pFacade) : m_pFacade(pFacade) {}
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
    for (size_t nFrom = 0; nFrom < script.size();) {
        const size_t nStart = script.find_first_not_of(" \r\n", nFrom);
        if (nStart == std::string::npos)
            break;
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
    for (size_t i = 1; i < words.size(); ++i) {
        const std::string& name = words[i - 1];
        if (words[i] != "f@" || name.find('_') == std::string::npos || std::isdigit(static_cast<unsigned char>(name.back())) == 0)
            continue;
        ++nReads;
        const auto defined = std::ranges::find_if(words, [&](const std::string& word) { return word == words[i - 1]; });
        ASSERT_NE(defined, words.begin());
        EXPECT_EQ(*std::prev(defined), "fvariable") << words[i - 1] << " is read but not defined";
    }
    EXPECT_GT(nReads, 0u);
}

}  // namespace
}  // namespace hix_compiled_sweep_test
