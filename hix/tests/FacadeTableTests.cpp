// The facade's whole table against a hardware interface connected to the controller simulator:
// every forwarding row answers and sends what the operation it forwards to answers and sends, the
// motor rows what the item's motor controller does, and a null item, pin or point gives 0 and
// sends nothing.

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hix/link/CommunicationLayer.h"
#include "hix/link/HixTesting.h"
#include "hix/link/HixNotify.h"
#include "hix/motrak/MotrakController.h"
#include "hix/tests/ForthTestModel.h"
#include "hix/tests/LinkTestSupport.h"
#include "hix/tests/support/FakeAcqControl.h"
#include "hix/tests/support/FakeSwitchBoardDriver.h"
#include "kzo/blocks/KyvMotrakItem.h"
#include "kzo/blocks/KyvMotrakSettings.h"
#include "kzo/items/CommData.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoParam.h"
#include "kzo/model/LumoHardwareInfo.h"
#include "kzo/model/ModelRecords.h"
#include "kzo/tests/support/PaletteBlockModel.h"
#include "platform/Text.h"

namespace {

using namespace link_test;
using forth_test::CModelItem;

std::string Int(int n)
{
    return std::to_string(n);
}
std::string Bool(bool b)
{
    return b ? "true" : "false";
}
const std::string kNothing = "nothing";

class FacadeTable : public LinkFixture {
protected:
    void SetUp() override
    {
        LinkFixture::SetUp();
        ASSERT_TRUE(m_model.Loaded());
        KzoInterface::GetInstance()->RegisterHixInterface(m_pFacade);
    }
    void TearDown() override
    {
        SetSwitchBoardDriverForTesting(nullptr);
        // The motor item releases its controller while the facade still stands.
        m_pMotrak.reset();
        LinkFixture::TearDown();
    }

    // The result and the lines sent of one call.
    struct SOutcome {
        std::string result;
        std::vector<std::string> lines;
    };
    SOutcome Run(const std::function<std::string()>& call)
    {
        Mark();
        SOutcome outcome;
        outcome.result = call();
        outcome.lines = SentSinceMark();
        return outcome;
    }

    CPaletteBlockModel m_model;   // loaded before the fixture moves the program folder
    CModelItem<> m_lockin{DescriptorBuilder(kItemLockin8101).OutPin(kPinLockin8101PhaseOut)};
    CModelItem<> m_dac{DescriptorBuilder(kItemDAC1).InPin(kPinDAC1Input), 2};
    CKzoConnectionPoint m_output = m_lockin.Point(kPinLockin8101PhaseOut);
    CKzoConnectionPoint m_input = m_dac.Point(kPinDAC1Input);
    std::unique_ptr<CKzoItem> m_pMotrak;
    FakeAcqControl m_control;   // outlives the facade's links and receivers
};

TEST_F(FacadeTable, EveryForwardingRowGivesWhatItsOperationGivesAndSendsWhatItSends)
{
    Connect();
    CLumoHWInterface& hw = *m_pHW;
    ICommunicationLayer& layer = *m_pFacade;
    CKzoItem* pItem = m_lockin.get();
    CKzoPin* pPin = pItem->GetPinFromType(kPinLockin8101PhaseOut);
    ASSERT_NE(pPin, nullptr);
    std::list<CKzoConnectionPoint> points{m_output};
    CKzoParam param;
    pItem->GetProperty(100, param);
    double dValue = 0;

    struct Row {
        const char* name;
        std::function<std::string()> facade;
        std::function<std::string()> operation;   // what the row forwards to
        std::function<void()> undo;               // puts the state back after each of the two
    };
    const std::vector<Row> rows = {
        {"ConnectHardware", [&] { return Int(layer.ConnectHardware(&m_output, &m_input)); },
         [&] { return Int(hw.ConnectHardware(m_output, m_input)); },
         [&] { hw.DisconnectHardware(m_output, m_input); }},
        {"DisconnectHardware", [&] { return Int(layer.DisconnectHardware(&m_output, &m_input)); },
         [&] { return Int(hw.DisconnectHardware(m_output, m_input)); }, nullptr},
        {"ConfigureHardware", [&] { return Int(layer.ConfigureHardware(pItem, true)); },
         [&] { return Int(hw.ConfigureHardware(pItem, true)); }, nullptr},
        {"ActivateChannel", [&] { return Int(layer.ActivateChannel(&m_output)); },
         [&] { return Int(hw.ActivateChannel(m_output)); }, [&] { hw.DeActivateChannel(m_output); }},
        {"DeActivateChannel", [&] { return Int(layer.DeActivateChannel(&m_output)); },
         [&] { return Int(hw.DeActivateChannel(m_output)); }, nullptr},
        {"ActivateItem", [&] { return Int(layer.ActivateItem(pItem)); }, [&] { return Int(hw.ActivateItem(pItem)); },
         [&] { hw.DeActivateItem(pItem); }},
        {"DeActivateItem", [&] { return Int(layer.DeActivateItem(pItem)); },
         [&] { return Int(hw.DeActivateItem(pItem)); }, nullptr},
        {"GetControllerConnectionStatus", [&] { return Bool(layer.GetControllerConnectionStatus()); },
         [&] { return Bool(hw.GetControllerConnectionStatus()); }, nullptr},
        {"Pause", [&] { return Int(layer.Pause()); }, [&] { hw.SendPauseCommands(true); return Int(0); }, nullptr},
        {"Resume", [&] { return Int(layer.Resume()); }, [&] { hw.SendPauseCommands(false); return Int(0); }, nullptr},
        {"UpdateChannelPhysFS point", [&] { layer.UpdateChannelPhysFS(m_output); return kNothing; },
         [&] { hw.UpdateChannelPhysFS(m_output); return kNothing; }, nullptr},
        {"UpdateChannelPhysFS list", [&] { layer.UpdateChannelPhysFS(points); return kNothing; },
         [&] { hw.UpdateChannelPhysFS(points); return kNothing; }, nullptr},
        {"StopProcedure", [&] { layer.StopProcedure(); return kNothing; }, [&] { hw.StopProcedure(); return kNothing; },
         nullptr},
        {"EndOfProcedure", [&] { layer.EndOfProcedure(); return kNothing; }, [&] { return kNothing; }, nullptr},
        {"GetControllerSubRevision", [&] { return Int(layer.GetControllerSubRevision()); },
         [&] { return Int(hw.GetSubRevision()); }, nullptr},
        {"GetLmqNSOMVersion", [&] { return Int(layer.GetLmqNSOMVersion()); }, [&] { return Int(hw.GetNSOMVersion()); },
         nullptr},
        {"GetLmqVersion", [&] { return Int(layer.GetLmqVersion()); }, [&] { return Int(hw.GetLmqVersion()); }, nullptr},
        {"AbortProcedure", [&] { layer.AbortProcedure(); return kNothing; },
         [&] { hw.AbortProcedure(); return kNothing; }, nullptr},
        {"StopAtEnd", [&] { layer.StopAtEnd(1); return kNothing; }, [&] { hw.StopAtEnd(1); return kNothing; },
         [&] { hw.StopAtEnd(0); }},
        {"InterruptProcedure", [&] { layer.InterruptProcedure(); return kNothing; },
         // The simulated kernel's version opens the procedure words.
         [&] { hw.ExecuteCommand(L"1 interruptprocedure !", true, true); return kNothing; }, nullptr},
        {"ContinueMessageItem", [&] { layer.ContinueMessageItem(1); return kNothing; },
         [&] { hw.ContinueMessageItem(1); return kNothing; }, nullptr},
        {"CompileProcedure", [&] { return Int(layer.CompileProcedure(pItem)); },
         [&] { return Int(hw.CompileProcedure(pItem)); }, nullptr},
        {"SetProcedure",
         [&] {
             SProcedureInfo info;
             info.m_strName = L"Approach";
             layer.SetProcedure(info);
             return platform::ToUtf8(hw.GetProcedureInfo().m_strName);
         },
         [&] { return std::string("Approach"); }, nullptr},
        {"GetProcedure",
         [&] {
             SProcedureInfo info;
             layer.GetProcedure(info);
             return platform::ToUtf8(info.m_strName);
         },
         [&] { return platform::ToUtf8(hw.GetProcedureInfo().m_strName); }, nullptr},
        {"MarkerForgetWords", [&] { layer.MarkerForgetWords(); return kNothing; },
         [&] { hw.MarkerForgetWords(); return kNothing; }, nullptr},
        {"RedefineHSVariable",
         [&] {
             layer.RedefineHSVariable(true);
             return Bool(hw.IsRedefineHSVariable());
         },
         [&] { return Bool(true); }, [&] { hw.SetRedefineHSVariable(false); }},
        {"ReadChannelValue", [&] { return Int(layer.ReadChannelValue(pPin, dValue)); },
         [&] { return Int(hw.ReadChannelValue(*pPin, dValue)); }, nullptr},
        {"CheckForInitializeHW", [&] { return Int(layer.CheckForInitializeHW()); },
         [&] { return Int(hw.GetInitializeHW()); }, nullptr},
        {"SetIHLGUID",
         [&] {
             GUID guid{0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
             layer.SetIHLGUID(guid);
             return Bool(hw.GetIHLGuid() == guid);
         },
         [&] { return Bool(true); }, nullptr},
        {"UpdateIHLHGUIDtoHW", [&] { layer.UpdateIHLHGUIDtoHW(); return kNothing; },
         [&] { hw.UpdateIHLHGUIDtoHW(); return kNothing; }, nullptr},
        {"SetHardwarespaceVariables item", [&] { layer.SetHardwarespaceVariables(pItem); return kNothing; },
         [&] { hw.SetHardwarespaceVariables(pItem); return kNothing; }, nullptr},
        {"SetHardwarespaceVariables param", [&] { layer.SetHardwarespaceVariables(pItem, param); return kNothing; },
         [&] { hw.SetHardwarespaceVariables(pItem, param); return kNothing; }, nullptr},
        {"GetPropertyValueFromHW",
         [&] {
             std::wstring strValue;
             layer.GetPropertyValueFromHW(pItem, param, strValue);
             return platform::ToUtf8(strValue);
         },
         [&] { return platform::ToUtf8(hw.GetPropertyValueFromHW(pItem, param)); }, nullptr},
        {"SetLmqSHandshake", [&] { layer.SetLmqSHandshake(1); return kNothing; },
         [&] { hw.ExecuteCommand(L"1 LmqSHandshake !", true, true); return kNothing; }, nullptr},
        {"FlushDataBufferOnHandshake", [&] { layer.FlushDataBufferOnHandshake(); return kNothing; },
         [&] { hw.FlushDataBufferOnHandshake(); return kNothing; }, nullptr},
        {"CheckHandshakeFlag", [&] { return Int(layer.CheckHandshakeFlag()); },
         [&] { return Int(hw.CheckHandshakeFlag()); }, nullptr},
        {"UpdateHWScaling", [&] { layer.UpdateHWScaling(pItem); return kNothing; },
         [&] { hw.UpdateHWScaling(pItem); return kNothing; }, nullptr},
        {"StartGlobalState", [&] { layer.StartGlobalState(false); return kNothing; },
         [&] { hw.StartGlobalState(false); return kNothing; }, nullptr},
        {"ForgetWords", [&] { layer.ForgetWords(); return kNothing; }, [&] { hw.ForgetWords(); return kNothing; },
         nullptr},
        {"IsGlobalStateRunning", [&] { return Bool(layer.IsGlobalStateRunning()); },
         [&] { return Bool(hw.IsGlobalStateRunning()); }, nullptr},
        {"ConnectElements", [&] { return Int(layer.ConnectElements(pItem)); },
         [&] { return Int(hw.ConnectElements(pItem)); }, nullptr},
        {"DisconnectElements", [&] { return Int(layer.DisconnectElements(pItem)); },
         [&] { return Int(hw.DisconnectElements(pItem)); }, nullptr},
        {"ResetForthAllocationTable", [&] { layer.ResetForthAllocationTable(); return kNothing; },
         [&] { hw.ResetForthAllocationTable(); return kNothing; }, nullptr},
        {"StoreZPIFeedbackParameter", [&] { layer.StoreZPIFeedbackParameter(); return kNothing; },
         [&] {
             hw.ExecuteCommand(L"TopoPI pi-lim@ zuplim2 f! zlolim2 f!", true, true);
             hw.ExecuteCommand(L"topoPI pi-freeze", true, true);
             return kNothing;
         },
         nullptr},
        {"ReStoreZPIFeedbackParameter", [&] { layer.ReStoreZPIFeedbackParameter(); return kNothing; },
         [&] {
             hw.ExecuteCommand(L"10 ms", true, true);
             hw.ExecuteCommand(L"zlolim2 f@ zuplim2 f@ TopoPI pi-lim!", true, true);
             return kNothing;
         },
         nullptr},
        {"CallForthCommmand", [&] { return layer.CallForthCommmand(L"1 .").value_or("no reply"); },
         [&] { return hw.ExecuteCommand(L"1 .", true, true).value_or("no reply"); }, nullptr},
        {"ActivateProperty", [&] { return Bool(layer.ActivateProperty(pItem, 100, param)); },
         [&] { return Bool(hw.ActivateProperty(pItem, 100, param)); }, nullptr},
        {"AbortDriftCorrectionSweep", [&] { return Bool(layer.AbortDriftCorrectionSweep()); },
         [&] { return Bool(hw.AbortDriftCorrectionSweep()); }, nullptr},
        {"DriftUpdate", [&] { layer.DriftUpdate(); return kNothing; },
         [&] { hw.ExecuteCommand(L"1 driftupdate !", true, true); return kNothing; }, nullptr},
        {"WriteHWFrequency", [&] { layer.WriteHWFrequency(1000.0f); return kNothing; },
         [&] { hw.WriteHWFrequency(1000.0f); return kNothing; }, nullptr},
        {"UpdateHWFrequency", [&] { layer.UpdateHWFrequency(); return std::to_string(layer.GetHWFrequency()); },
         [&] { hw.UpdateHWFrequency(); return std::to_string(hw.GetSampleFrequency()); }, nullptr},
        {"GetHardwareInfo",
         [&] {
             SLumoHardwareInfo info;
             layer.GetHardwareInfo(info);
             return platform::ToUtf8(info.m_strFirmwareVersion + L"|" + info.m_strHardwareType);
         },
         [&] {
             const SLumoHardwareInfo info = hw.GetHardwareInfo();
             return platform::ToUtf8(info.m_strFirmwareVersion + L"|" + info.m_strHardwareType);
         },
         nullptr},
        {"UpdateShutdownStatetoHW", [&] { layer.UpdateShutdownStatetoHW(0); return kNothing; },
         [&] { hw.UpdateShutdownStatetoHW(0); return kNothing; }, nullptr},
        {"PreStartProcedure", [&] { return Int(layer.PreStartProcedure()); },
         [&] { hw.PreStartProcedure(); return Int(0); }, nullptr},
        {"DownloadAWGBinFile", [&] { return Bool(layer.DownloadAWGBinFile(L"missing-awg.bin")); },
         [&] { return Bool(hw.DownloadAWGBinFile(L"missing-awg.bin")); }, nullptr},
        {"DriftBackgroundSweep", [&] { return Bool(layer.DriftBackgroundSweep(pItem, 1.0, 2.0, pItem, 5)); },
         [&] { return Bool(hw.DriftBackgroundSweep(pItem, 1.0, 2.0, pItem, 5)); }, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const SOutcome facade = Run(row.facade);
        if (row.undo)
            row.undo();
        const SOutcome operation = Run(row.operation);
        if (row.undo)
            row.undo();
        EXPECT_EQ(facade.result, operation.result);
        EXPECT_EQ(facade.lines, operation.lines);
        ASSERT_TRUE(layer.GetControllerConnectionStatus());
    }

    // The last forwarding row takes the link down.
    EXPECT_EQ(layer.CloseController(), 0);
    EXPECT_FALSE(layer.GetControllerConnectionStatus());
}

// The motor rows against the motor controller the delivered item made through the hub, its
// device left uninstalled: each row answers what the controller's own operation answers.
TEST_F(FacadeTable, MotorRowsGiveWhatTheItemsControllerGivesAndTheReleaseRemovesIt)
{
    Connect();
    m_pMotrak = m_model.NewBlock(kItemKyvMotrak);
    auto* pMotrak = dynamic_cast<CKyvMotrakItem*>(m_pMotrak.get());
    ASSERT_NE(pMotrak, nullptr);
    SKyvMotrak settings;
    pMotrak->GetKyvMotrak(settings);
    settings.m_bInstalled = 0;
    pMotrak->SetKyvMotrak(settings);
    ICommunicationLayer& layer = *m_pFacade;
    const std::shared_ptr<CMotrakController> pController = GetMotrakControllerForTesting(pMotrak);
    ASSERT_NE(pController, nullptr);
    CMotrakController& controller = *pController;
    SKyvMotrak own;
    tagSKyvMotrakMotor motor;

    struct Row {
        const char* name;
        std::function<std::string()> facade;
        std::function<std::string()> operation;
    };
    const std::vector<Row> rows = {
        {"SetKyvMotrak", [&] { return Int(layer.SetKyvMotrak(pMotrak, &own)); },
         [&] { return Int(controller.SetKyvMotrak(&own)); }},
        {"SetKyvMotrak null settings", [&] { return Int(layer.SetKyvMotrak(pMotrak, nullptr)); },
         [&] { return Int(controller.SetKyvMotrak(nullptr)); }},
        {"SetKyvMotrakHWSettings", [&] { return Int(layer.SetKyvMotrakHWSettings(pMotrak, &motor, 1)); },
         [&] { return Int(controller.SetHWSettings(&motor, 1)); }},
        {"SetKyvMotrakPRMSettings", [&] { return Int(layer.SetKyvMotrakPRMSettings(pMotrak, &motor, 2)); },
         [&] { return Int(controller.SetPRMSettings(&motor, 2)); }},
        // Not installed: nothing starts.
        {"InitializeMotrak", [&] { return Int(layer.InitializeMotrak(pMotrak)); }, [&] { return Int(0); }},
        {"UpdatePRMValuesToMotrak", [&] { return Int(layer.UpdatePRMValuesToMotrak(pMotrak, 1)); },
         [&] { return Int(controller.UpdateParameters(true, false)); }},
        {"MoveKyv_Motrak", [&] { return Int(layer.MoveKyv_Motrak(pMotrak, 0, 50, 1, 0)); },
         [&] { return Int(controller.Move(0, 50, 1, 0)); }},
        {"StopMotrakMove", [&] { return Int(layer.StopMotrakMove(pMotrak, 1)); },
         [&] { controller.StopMove(1); return Int(0); }},
        {"StepMotrakMotor", [&] { layer.StepMotrakMotor(pMotrak, 1, 3, 200); return kNothing; },
         [&] { controller.Step(1, 3, 200); return kNothing; }},
        {"SendCommandToMotrak", [&] { layer.SendCommandToMotrak(pMotrak, "1 ."); return kNothing; },
         [&] { controller.SendAndCheck("1 ."); return kNothing; }},
        {"CloseKyvMotrak", [&] { return Int(layer.CloseKyvMotrak(pMotrak)); }, [&] { controller.Close(); return Int(0); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const SOutcome facade = Run(row.facade);
        const SOutcome operation = Run(row.operation);
        EXPECT_EQ(facade.result, operation.result);
        EXPECT_EQ(facade.lines, operation.lines);
        // One controller for the item, the one it had.
        EXPECT_EQ(GetMotrakControllerForTesting(pMotrak), pController);
        EXPECT_EQ(MotrakControllerCountForTesting(), 1u);
    }

    layer.ReleaseKyvMotrak(pMotrak);
    EXPECT_EQ(GetMotrakControllerForTesting(pMotrak), nullptr);
    EXPECT_EQ(MotrakControllerCountForTesting(), 0u);
    // Released, the item is one without controller until an operation makes a new one.
    EXPECT_EQ(layer.CloseKyvMotrak(pMotrak), ICommunicationLayer::kNoMotrakController);
    EXPECT_EQ(layer.InitializeMotrak(pMotrak), ICommunicationLayer::kNoMotrakController);
    EXPECT_EQ(MotrakControllerCountForTesting(), 0u);
}

// The rows the facade answers itself, with the controller connected: the links to other programs,
// the data acquisition, the switch board, the Forth console and the notices.
TEST_F(FacadeTable, TheRowsOfTheFacadesOwnAnswerAsTabledWithTheControllerConnected)
{
    UseFreeStreamPorts();
    Connect();
    ICommunicationLayer& layer = *m_pFacade;
    CModelItem<> cmdReceiver{DescriptorBuilder(kItemExternalCmdReceiver), 3};
    CKzoItem* pItem = m_lockin.get();
    auto pDriver = std::make_shared<FakeSwitchBoardDriver>(
        std::vector<FakeSwitchBoardDriver::SDevice>{{0x1D871001u, "board"}});
    SetSwitchBoardDriverForTesting(pDriver);
    const unsigned char bytes[] = {1, 2, 3};
    tagSCommData data;

    struct Row {
        const char* name;
        std::function<std::string()> call;
        std::string expected;
    };
    const std::vector<Row> rows = {
        {"WriteToLog", [&] { return Int(layer.WriteToLog(0, L"facade table")); }, "0"},
        {"InitDataAcquisition without callback", [&] { return Int(layer.InitDataAcquisition()); }, "21"},
        {"InitDataAcquisition",
         [&] {
             layer.SetILControl(&m_control);
             return Int(layer.InitDataAcquisition());
         },
         "0"},
        {"CloseDataAcquisition", [&] { return Int(layer.CloseDataAcquisition()); }, "0"},
        {"SendCommDataToExtApp without link", [&] { return Int(layer.SendCommDataToExtApp(pItem, &data)); }, "14"},
        {"SendDataToDalvex without link", [&] { return Int(layer.SendDataToDalvex(bytes, 3, 9)); }, "14"},
        {"ConnectToExternalApp older program",
         [&] {
             layer.SetExternalLinkAddress("127.0.0.215");
             return Int(layer.ConnectToExternalApp(pItem));
         },
         "0"},
        {"SendCommDataToExtApp", [&] { return Int(layer.SendCommDataToExtApp(pItem, &data)); }, "0"},
        {"SendDataToDalvex", [&] { return Int(layer.SendDataToDalvex(bytes, 3, 9)); }, "0"},
        {"SendAckToDalvexApp", [&] { return Int(layer.SendAckToDalvexApp()); }, "0"},
        {"DisconnectExternalApp older program", [&] { return Int(layer.DisconnectExternalApp(pItem)); }, "0"},
        // The receiver has no port property: its server is made but cannot listen.
        {"ConnectToExternalApp receiver", [&] { return Int(layer.ConnectToExternalApp(cmdReceiver.get())); }, "2"},
        {"SendDataToExtCmdReceiver", [&] { return Int(layer.SendDataToExtCmdReceiver(cmdReceiver.get(), bytes, 3)); },
         "0"},
        {"DisconnectExternalApp receiver", [&] { return Int(layer.DisconnectExternalApp(cmdReceiver.get())); }, "0"},
        {"DisconnectExternalApp receiver again",
         [&] { return Int(layer.DisconnectExternalApp(cmdReceiver.get())); }, "43"},
        {"SendAckToExtCmdReceiver", [&] { return Int(layer.SendAckToExtCmdReceiver(cmdReceiver.get(), bytes, 3)); },
         "43"},
        {"SendDataToExtApp", [&] { return Int(layer.SendDataToExtApp("127.0.0.215", 9, bytes, 3, 0)); }, "0"},
        {"CloseKyvPulvor before the board", [&] { return Int(layer.CloseKyvPulvor()); }, "36"},
        {"InitializePulvor", [&] { return Int(layer.InitializePulvor()); }, "1"},
        {"SetKyvPulvorSwitchSelection",
         [&] {
             const int result = layer.SetKyvPulvorSwitchSelection(kItemKyvPulvor9337, 3);
             return Int(result) + " " + Int(pDriver->Written().empty() ? -1 : pDriver->Written().back());
         },
         "1 4"},
        {"CloseKyvPulvor", [&] { return Int(layer.CloseKyvPulvor()); }, "1"},
        {"CloseKyvPulvor closed", [&] { return Int(layer.CloseKyvPulvor()); }, "-1"},
        {"CreateForthInterface and SendForth",
         [&] {
             layer.CreateForthInterface();
             layer.SendForth(L"7 .");
             return Bool(m_lines.WaitForCount("7 .", 1));
         },
         "true"},
        {"CloseForthInterface",
         [&] {
             layer.CloseForthInterface();
             layer.SendForth(L"8 .");
             return Int(static_cast<int>(m_lines.Count("8 .")));
         },
         "0"},
        {"NotifyRecompileAllProcedure",
         [&] {
             layer.NotifyRecompileAllProcedure(7);
             return Bool(WaitForPayload(HIX_NOTIFY_RECOMPILE_ALL, 7));
         },
         "true"},
        {"GetControllerConnectionStatus", [&] { return Bool(layer.GetControllerConnectionStatus()); }, "true"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.call(), row.expected);
    }
}

TEST_F(FacadeTable, ANullItemPinOrPointGivesZeroAndSendsNothing)
{
    Connect();
    ICommunicationLayer& layer = *m_pFacade;
    CKzoParam param;
    double dValue = 1.5;
    SKyvMotrak settings;
    tagSKyvMotrakMotor motor;
    struct Row {
        const char* name;
        std::function<std::string()> call;
        std::string expected;
    };
    const std::vector<Row> rows = {
        {"ConnectHardware from", [&] { return Int(layer.ConnectHardware(nullptr, &m_input)); }, "0"},
        {"ConnectHardware to", [&] { return Int(layer.ConnectHardware(&m_output, nullptr)); }, "0"},
        {"DisconnectHardware", [&] { return Int(layer.DisconnectHardware(&m_output, nullptr)); }, "0"},
        {"ConfigureHardware", [&] { return Int(layer.ConfigureHardware(nullptr, true)); }, "0"},
        {"ActivateChannel", [&] { return Int(layer.ActivateChannel(nullptr)); }, "0"},
        {"DeActivateChannel", [&] { return Int(layer.DeActivateChannel(nullptr)); }, "0"},
        {"ActivateItem", [&] { return Int(layer.ActivateItem(nullptr)); }, "0"},
        {"DeActivateItem", [&] { return Int(layer.DeActivateItem(nullptr)); }, "0"},
        {"ConnectToExternalApp", [&] { return Int(layer.ConnectToExternalApp(nullptr)); }, "0"},
        {"SendCommDataToExtApp", [&] { return Int(layer.SendCommDataToExtApp(nullptr, nullptr)); }, "0"},
        {"DisconnectExternalApp", [&] { return Int(layer.DisconnectExternalApp(nullptr)); }, "0"},
        {"SetKyvMotrak", [&] { return Int(layer.SetKyvMotrak(nullptr, &settings)); }, "0"},
        {"SetKyvMotrakHWSettings", [&] { return Int(layer.SetKyvMotrakHWSettings(nullptr, &motor, 0)); }, "0"},
        {"SetKyvMotrakPRMSettings", [&] { return Int(layer.SetKyvMotrakPRMSettings(nullptr, &motor, 0)); }, "0"},
        // A null item is an item without motor controller.
        {"InitializeMotrak", [&] { return Int(layer.InitializeMotrak(nullptr)); }, "35"},
        {"CloseKyvMotrak", [&] { return Int(layer.CloseKyvMotrak(nullptr)); }, "35"},
        {"UpdatePRMValuesToMotrak", [&] { return Int(layer.UpdatePRMValuesToMotrak(nullptr, 1)); }, "35"},
        {"MoveKyv_Motrak", [&] { return Int(layer.MoveKyv_Motrak(nullptr, 0, 50, 1, 0)); }, "35"},
        {"StopMotrakMove", [&] { return Int(layer.StopMotrakMove(nullptr, 1)); }, "0"},
        {"StepMotrakMotor", [&] { layer.StepMotrakMotor(nullptr, 0, 1, 5); return kNothing; }, kNothing},
        {"SendCommandToMotrak", [&] { layer.SendCommandToMotrak(nullptr, "1 ."); return kNothing; }, kNothing},
        {"ReleaseKyvMotrak", [&] { layer.ReleaseKyvMotrak(nullptr); return kNothing; }, kNothing},
        {"CompileProcedure", [&] { return Int(layer.CompileProcedure(nullptr)); }, "0"},
        {"ReadChannelValue", [&] { return Int(layer.ReadChannelValue(nullptr, dValue)); }, "0"},
        {"SetHardwarespaceVariables item", [&] { layer.SetHardwarespaceVariables(nullptr); return kNothing; },
         kNothing},
        {"SetHardwarespaceVariables param", [&] { layer.SetHardwarespaceVariables(nullptr, param); return kNothing; },
         kNothing},
        {"GetPropertyValueFromHW",
         [&] {
             std::wstring strValue = L"as it was";
             layer.GetPropertyValueFromHW(nullptr, param, strValue);
             return platform::ToUtf8(strValue);
         },
         "as it was"},
        {"UpdateHWScaling", [&] { layer.UpdateHWScaling(nullptr); return kNothing; }, kNothing},
        {"ConnectElements", [&] { return Int(layer.ConnectElements(nullptr)); }, "0"},
        {"DisconnectElements", [&] { return Int(layer.DisconnectElements(nullptr)); }, "0"},
        {"ActivateProperty", [&] { return Bool(layer.ActivateProperty(nullptr, 100, param)); }, "false"},
        {"SendDataToExtCmdReceiver", [&] { return Int(layer.SendDataToExtCmdReceiver(nullptr, nullptr, 0)); }, "43"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const SOutcome outcome = Run(row.call);
        EXPECT_EQ(outcome.result, row.expected);
        EXPECT_TRUE(outcome.lines.empty());
    }
    EXPECT_EQ(dValue, 1.5);
    EXPECT_EQ(MotrakControllerCountForTesting(), 0u);
}

}  // namespace
