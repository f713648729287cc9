/*
 * Exercises the one shared communication layer from outside and checks its return codes, its
 * messages and the state it stores. A test fetches the layer with GetInstancePtr, gives it a
 * notifier or an acquisition callback where the case needs one, calls it and compares the outcome.
 * One group runs with no hardware interface, where calls must fall back to fixed answers; the
 * other first makes one through InitializeController, SetSharcIP or SetHWPortSettings. A
 * FakeNotify has to exist before a message is sent, because without a notifier the message is
 * dropped, and tests wait for the expected count before they read what arrived.
 */
#include "hix/link/CommunicationLayer.h"

#include <chrono>
#include <cstring>
#include <functional>
#include <list>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "hix/link/AcqControl.h"
#include "hix/link/HixNotify.h"
#include "hix/link/LumoHWInterface.h"
#include "hix/tests/HixTestFolder.h"
#include "hix/tests/support/FakeAcqControl.h"
#include "hix/tests/support/FakeNotify.h"
#include "kzo/model/HWConfigurationFile.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoParam.h"
#include "kzo/model/LumoHardwareInfo.h"
#include "kzo/model/ModelRecords.h"
#include "kzo/tests/support/DescriptorBuilder.h"
#include "qmvfileformat/QmvLog.h"
#include "simulator/ControllerSim.h"

// Callers share the layer by pointer, so a copy would split its state in two. These checks stop
// the build as soon as somebody makes the type copyable or movable.
static_assert(!std::is_copy_constructible_v<ICommunicationLayer>);
static_assert(!std::is_copy_assignable_v<ICommunicationLayer>);
static_assert(!std::is_move_constructible_v<ICommunicationLayer>);

namespace {

using namespace hix_test;

using Facade = HixTest;

// Lines of the run log after the stamp, or nothing when there is no log yet.
std::vector<std::wstring> LogTexts(const ICommunicationLayer& layer)
{
    std::vector<std::wstring> texts;
    const std::wstring strFile = layer.GetLogFileName();
    // An empty name means that no run log was started. Returning here lets a test compare with an
    // empty list instead of trying to open a file without a name.
    if (strFile.empty())
        return texts;
    // The first two bytes, where a UTF-16 file carries its byte order mark, are dropped before
    // decoding. The view is used up within this one expression, so it does not outlive the bytes
    // it points to, and the decoded text is kept as a string of its own.
    const std::wstring text = FromUtf16Le(std::string_view(ReadBytes(platform::FromStoredPath(strFile))).substr(2));
    size_t start = 0;
    // Each pass takes one line up to its CR LF and goes on two characters later; text after the
    // last line end is left out. The first 17 characters are the stamp, so a line of 20 characters
    // gives a text of 3, such as "x 5". A line must be at least 17 characters long, because the
    // length is computed without a sign.
    for (size_t end; (end = text.find(L"\r\n", start)) != std::wstring::npos; start = end + 2)
        texts.push_back(text.substr(start + 17, end - start - 17));
    return texts;
}

// A model item of one kind, alone.
class CLoneItem {
public:
    explicit CLoneItem(EKzoItemType eType) : m_info(DescriptorBuilder(eType).Build()), m_item(1, m_info.get())
    {
        m_item.Create(-1, nullptr);
    }
    // Both accessors hand out a pointer into this object, so what they return is valid only while
    // the CLoneItem lives.
    CKzoItem* operator->() { return &m_item; }
    CKzoItem* Get() { return &m_item; }

private:
    // Must stay declared before m_item. Members are built in this order and destroyed in reverse,
    // so the descriptor exists when the item receives its raw pointer and is still held while the
    // item is destroyed.
    CClassRefPtr<CKzoItemInfo> m_info;
    CKzoItem m_item;
};

// Lets eight threads race for the first access. A creation that is not guarded could give two of
// them different objects, which the comparison with the first slot would show.
TEST_F(Facade, IsOneObjectMadeOnceEvenWhenManyThreadsAskAtOnce)
{
    constexpr int kThreads = 8;
    // Sized in full before the threads start: each thread writes its own slot and the vector never
    // grows meanwhile, so no lock is needed.
    std::vector<ICommunicationLayer*> seen(kThreads, nullptr);
    {
        // The inner block ends the threads. A jthread joins in its destructor, so all slots are
        // written and visible before the comparison below reads them.
        std::vector<std::jthread> threads;
        // The index is captured by value, because the loop goes on changing t while the thread
        // runs.
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&seen, t] { seen[static_cast<size_t>(t)] = ICommunicationLayer::GetInstancePtr(); });
    }
    for (ICommunicationLayer* pLayer : seen)
        EXPECT_EQ(pLayer, seen[0]);
    // Eight null pointers would also be equal to each other, so the comparison above proves
    // nothing without this check.
    ASSERT_NE(seen[0], nullptr);
    // Making the layer makes none of its partners: hardware interface, callback and notifier are
    // all still absent.
    EXPECT_EQ(seen[0]->GetLumoHWInterface(), nullptr);
    EXPECT_EQ(seen[0]->GetILControl(), nullptr);
    EXPECT_EQ(seen[0]->GetNotify(), nullptr);
}

TEST_F(Facade, ResetForTestingWithdrawsTheLayerFromTheHubAndTheDataFileLibrary)
{
    ICommunicationLayer* pLayer = ICommunicationLayer::GetInstancePtr();
    KzoInterface::GetInstance()->RegisterHixInterface(pLayer);
    // Registering with the hub also installs the layer as the logger of the data-file library.
    // Without this check the null test after the reset could pass although the pointer had never
    // been set.
    ASSERT_EQ(QmvLog::m_pLogger.load(), pLayer);
    // The layer is destroyed here, so pLayer must not be used below this line.
    ResetCommunicationLayerForTesting();
    EXPECT_EQ(KzoInterface::GetHixInterface(), nullptr);
    EXPECT_EQ(QmvLog::m_pLogger.load(), nullptr);
    // A line of the data-file library now goes nowhere instead of to a destroyed layer.
    QmvLog::Write(0, L"after %d", 1);
    KzoInterface::Destroy();
}

TEST_F(Facade, KeepsTheCallbackAndTheNotifierItIsGiven)
{
    ICommunicationLayer* pLayer = ICommunicationLayer::GetInstancePtr();
    FakeAcqControl control;
    pLayer->SetILControl(&control);
    EXPECT_EQ(pLayer->GetILControl(), &control);
    {
        // Constructing the FakeNotify is enough to register its notifier with the layer, and
        // leaving the block withdraws it again. The other tests rely on this and never set a
        // notifier themselves.
        FakeNotify notify;
        EXPECT_EQ(pLayer->GetNotify(), &notify.Notifier());
    }
    EXPECT_EQ(pLayer->GetNotify(), nullptr);
}

TEST_F(Facade, MessagesWithoutANotifierGoNowhereNotEvenIntoTheRunLog)
{
    // The two static calls are made once before the test fetches the layer and once after it, so
    // neither case may depend on the pointer having been asked for first.
    ICommunicationLayer::ShowLog(L"shown %d", 1);
    ICommunicationLayer::LogMessage(L"logged %d", 2);
    ICommunicationLayer* pLayer = ICommunicationLayer::GetInstancePtr();
    pLayer->NotifyForthReply(L"3 ok");
    pLayer->NotifyRecompileAllProcedure(7);
    ICommunicationLayer::ShowLog(L"shown %d", 3);
    ICommunicationLayer::LogMessage(L"logged %d", 4);
    // The name stays empty because LogMessage without a notifier does not even start a log file.
    EXPECT_EQ(pLayer->GetLogFileName(), L"");
}

TEST_F(Facade, MessagesReachTheUserInterfaceAndLogMessageTheRunLog)
{
    ICommunicationLayer* pLayer = ICommunicationLayer::GetInstancePtr();
    FakeNotify notify;
    // LogMessage goes both to the user interface and to the run log, ShowLog to the user interface
    // alone. That is why two texts are expected on screen and one in the log at the end.
    ICommunicationLayer::LogMessage(L"x %d", 5);
    ICommunicationLayer::ShowLog(L"only %s", L"shown");
    pLayer->NotifyForthReply(L"3 ok");
    pLayer->NotifyRecompileAllProcedure(7);
    ASSERT_TRUE(notify.WaitForCount(4));

    EXPECT_EQ(notify.Texts(HIX_NOTIFY_SHOWLOG), (std::vector<std::wstring>{L"x 5", L"only shown"}));
    // The code is written out as a number to pin its value. The test of long messages reads the
    // same kind of reply through HIX_NOTIFY_FORTH_REPLY, so changing the constant alone makes this
    // line fail.
    EXPECT_EQ(notify.Texts(0x310003F2u), std::vector<std::wstring>{L"3 ok"});
    const std::vector<FakeUINotify::SRecord> records = notify.Records();
    ASSERT_EQ(records.size(), 4u);
    // Records are kept in order of arrival, so the recompile request, sent last, has index 3. Its
    // payload is the number 7 itself, not a text.
    EXPECT_EQ(records[3].nCode, 0x310003F3u);
    EXPECT_EQ(records[3].payload, 7u);
    for (const FakeUINotify::SRecord& record : records)
        EXPECT_EQ(record.eOperation, FakeUINotify::EOperation::Hix);
    EXPECT_EQ(LogTexts(*pLayer), std::vector<std::wstring>{L"x 5"});
}

TEST_F(Facade, LongMessagesArriveCutTo1023Characters)
{
    ICommunicationLayer* pLayer = ICommunicationLayer::GetInstancePtr();
    FakeNotify notify;
    const std::wstring strLong(2000, L'a');
    ICommunicationLayer::LogMessage(L"%s", strLong.c_str());
    // The limit applies to the finished text, not to the argument. The opening bracket takes one
    // of the 1023 places, 1022 letters follow, and the closing bracket is cut off.
    ICommunicationLayer::ShowLog(L"<%s>", strLong.c_str());
    // With 1500 characters the reply is longer than the limit of 1023, so a cut on this path would
    // show.
    const std::wstring strReply(1500, L'r');
    pLayer->NotifyForthReply(strReply.c_str());
    ASSERT_TRUE(notify.WaitForCount(3));

    const std::vector<std::wstring> texts = notify.Texts(HIX_NOTIFY_SHOWLOG);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], std::wstring(1023, L'a'));
    EXPECT_EQ(texts[1], L"<" + std::wstring(1022, L'a'));
    EXPECT_EQ(LogTexts(*pLayer), std::vector<std::wstring>{std::wstring(1023, L'a')});
    // A console reply is handed on whole.
    EXPECT_EQ(notify.Texts(HIX_NOTIFY_FORTH_REPLY), std::vector<std::wstring>{strReply});
}

// Every operation of a fresh facade: none of them may make the hardware interface.
TEST_F(Facade, WithoutAHardwareInterfaceEveryOperationGivesItsAnswer)
{
    ICommunicationLayer* pLayer = ICommunicationLayer::GetInstancePtr();
    // Two kinds of item are needed because ConnectToExternalApp chooses its link by kind: this one
    // leads to the older program's link, the command receiver below to a server.
    CLoneItem item(kItemLockin8101);
    CLoneItem cmdReceiver(kItemExternalCmdReceiver);
    CKzoConnectionPoint point(item.Get(), nullptr);
    std::list<CKzoConnectionPoint> points{point};
    CKzoParam param;
    SProcedureInfo procedure;
    // This name and the value of dValue are compared again after the table, to show that
    // SetProcedure and ReadChannelValue left their arguments alone.
    procedure.m_strName = L"kept";
    GUID guid{};
    double dValue = 1.5;
    const unsigned char bytes[] = {1, 2, 3};
    // Results are turned into text so that calls with different return types fit into one table.
    const auto Int = [](int n) { return std::to_string(n); };
    const auto Bool = [](bool b) { return std::string(b ? "true" : "false"); };
    // Stands for the result of a call that returns nothing. Such a row shows that the call comes
    // back and that it made no hardware interface.
    const std::string kNothing = "nothing";

    struct Case {
        const char* name;
        std::function<std::string()> call;
        std::string expected;
    };
    // The rows share one layer and run from top to bottom, so their order matters. Disconnecting
    // the receiver gives 0 the first time and 43 the second, and CloseKyvPulvor gives -1 after
    // InitializePulvor has run. A new row belongs where the state left by the earlier ones suits
    // it. In the row for CallForthCommmand the expected text comes from value_or, which means that
    // no reply came.
    const std::vector<Case> cases = {
        {"ConnectHardware", [&] { return Int(pLayer->ConnectHardware(&point, &point)); }, "15"},
        {"DisconnectHardware", [&] { return Int(pLayer->DisconnectHardware(&point, &point)); }, "15"},
        {"ConfigureHardware", [&] { return Int(pLayer->ConfigureHardware(item.Get(), true)); }, "15"},
        {"ActivateChannel", [&] { return Int(pLayer->ActivateChannel(&point)); }, "15"},
        {"DeActivateChannel", [&] { return Int(pLayer->DeActivateChannel(&point)); }, "15"},
        {"ActivateItem", [&] { return Int(pLayer->ActivateItem(item.Get())); }, "15"},
        {"DeActivateItem", [&] { return Int(pLayer->DeActivateItem(item.Get())); }, "15"},
        {"InitDataAcquisition", [&] { return Int(pLayer->InitDataAcquisition()); }, "15"},
        {"CloseDataAcquisition", [&] { return Int(pLayer->CloseDataAcquisition()); }, "15"},
        {"CloseController", [&] { return Int(pLayer->CloseController()); }, "15"},
        {"ConnectToExternalApp null", [&] { return Int(pLayer->ConnectToExternalApp(nullptr)); }, "0"},
        // The links to other programs need no hardware interface: a receiver without a port
        // gets a server that does not listen, the older program's link is made without listening.
        {"ConnectToExternalApp receiver", [&] { return Int(pLayer->ConnectToExternalApp(cmdReceiver.Get())); }, "2"},
        {"ConnectToExternalApp older program", [&] { return Int(pLayer->ConnectToExternalApp(item.Get())); }, "21"},
        {"SendCommDataToExtApp null", [&] { return Int(pLayer->SendCommDataToExtApp(nullptr, nullptr)); }, "0"},
        {"SendCommDataToExtApp", [&] { return Int(pLayer->SendCommDataToExtApp(item.Get(), nullptr)); }, "0"},
        {"DisconnectExternalApp null", [&] { return Int(pLayer->DisconnectExternalApp(nullptr)); }, "0"},
        {"DisconnectExternalApp receiver", [&] { return Int(pLayer->DisconnectExternalApp(cmdReceiver.Get())); },
         "0"},
        {"DisconnectExternalApp receiver again",
         [&] { return Int(pLayer->DisconnectExternalApp(cmdReceiver.Get())); }, "43"},
        {"DisconnectExternalApp older program", [&] { return Int(pLayer->DisconnectExternalApp(item.Get())); }, "0"},
        {"SendDataToExtApp", [&] { return Int(pLayer->SendDataToExtApp("127.0.0.9", 1, bytes, 3, 1)); }, "0"},
        {"GetControllerConnectionStatus", [&] { return Bool(pLayer->GetControllerConnectionStatus()); }, "false"},
        {"SetKyvMotrak", [&] { return Int(pLayer->SetKyvMotrak(item.Get(), nullptr)); }, "0"},
        {"SetKyvMotrakHWSettings", [&] { return Int(pLayer->SetKyvMotrakHWSettings(item.Get(), nullptr, 0)); }, "0"},
        {"SetKyvMotrakPRMSettings", [&] { return Int(pLayer->SetKyvMotrakPRMSettings(item.Get(), nullptr, 2)); }, "0"},
        {"InitializeMotrak", [&] { return Int(pLayer->InitializeMotrak(item.Get())); }, "27"},
        {"CloseKyvMotrak", [&] { return Int(pLayer->CloseKyvMotrak(item.Get())); }, "35"},
        {"UpdatePRMValuesToMotrak", [&] { return Int(pLayer->UpdatePRMValuesToMotrak(item.Get(), 1)); }, "35"},
        {"MoveKyv_Motrak", [&] { return Int(pLayer->MoveKyv_Motrak(item.Get(), 1, 10, 0, 0)); }, "35"},
        {"StopMotrakMove", [&] { return Int(pLayer->StopMotrakMove(item.Get(), 1)); }, "0"},
        {"StepMotrakMotor", [&] { pLayer->StepMotrakMotor(item.Get(), 0, 1, 5); return kNothing; }, kNothing},
        {"Pause", [&] { return Int(pLayer->Pause()); }, "0"},
        {"Resume", [&] { return Int(pLayer->Resume()); }, "0"},
        {"UpdateChannelPhysFS point", [&] { pLayer->UpdateChannelPhysFS(point); return kNothing; }, kNothing},
        {"UpdateChannelPhysFS list", [&] { pLayer->UpdateChannelPhysFS(points); return kNothing; }, kNothing},
        {"SendCommandToMotrak", [&] { pLayer->SendCommandToMotrak(item.Get(), "?"); return kNothing; }, kNothing},
        {"StopProcedure", [&] { pLayer->StopProcedure(); return kNothing; }, kNothing},
        {"EndOfProcedure", [&] { pLayer->EndOfProcedure(); return kNothing; }, kNothing},
        {"GetControllerSubRevision", [&] { return Int(pLayer->GetControllerSubRevision()); }, "0"},
        {"GetLmqNSOMVersion", [&] { return Int(pLayer->GetLmqNSOMVersion()); }, "0"},
        {"GetLmqVersion", [&] { return Int(pLayer->GetLmqVersion()); }, "0"},
        {"AbortProcedure", [&] { pLayer->AbortProcedure(); return kNothing; }, kNothing},
        {"StopAtEnd", [&] { pLayer->StopAtEnd(1); return kNothing; }, kNothing},
        {"InterruptProcedure", [&] { pLayer->InterruptProcedure(); return kNothing; }, kNothing},
        {"ContinueMessageItem", [&] { pLayer->ContinueMessageItem(1); return kNothing; }, kNothing},
        {"InitializePulvor", [&] { return Int(pLayer->InitializePulvor()); }, "0"},
        // InitializePulvor made the board's record, with no device open.
        {"CloseKyvPulvor", [&] { return Int(pLayer->CloseKyvPulvor()); }, "-1"},
        {"SetKyvPulvorSwitchSelection", [&] { return Int(pLayer->SetKyvPulvorSwitchSelection(kItemKyvPulvor9337, 3)); },
         "0"},
        {"CreateForthInterface", [&] { pLayer->CreateForthInterface(); return kNothing; }, kNothing},
        {"SendForth", [&] { pLayer->SendForth(L"1 ."); return kNothing; }, kNothing},
        {"CloseForthInterface", [&] { pLayer->CloseForthInterface(); return kNothing; }, kNothing},
        {"CompileProcedure", [&] { return Int(pLayer->CompileProcedure(item.Get())); }, "15"},
        {"SetProcedure", [&] { pLayer->SetProcedure(procedure); return kNothing; }, kNothing},
        {"MarkerForgetWords", [&] { pLayer->MarkerForgetWords(); return kNothing; }, kNothing},
        {"RedefineHSVariable", [&] { pLayer->RedefineHSVariable(true); return kNothing; }, kNothing},
        {"ReadChannelValue", [&] { return Int(pLayer->ReadChannelValue(nullptr, dValue)); }, "15"},
        {"CheckForInitializeHW", [&] { return Int(pLayer->CheckForInitializeHW()); }, "15"},
        {"SetIHLGUID", [&] { pLayer->SetIHLGUID(guid); return kNothing; }, kNothing},
        {"UpdateIHLHGUIDtoHW", [&] { pLayer->UpdateIHLHGUIDtoHW(); return kNothing; }, kNothing},
        {"SetHardwarespaceVariables item", [&] { pLayer->SetHardwarespaceVariables(item.Get()); return kNothing; },
         kNothing},
        {"SetHardwarespaceVariables param",
         [&] { pLayer->SetHardwarespaceVariables(item.Get(), param); return kNothing; }, kNothing},
        {"GetPropertyValueFromHW",
         [&] {
             // The text is filled in beforehand to show that the call leaves its output argument
             // untouched. An empty string could not be told from one that the call had cleared.
             // The rows for GetProcedure and GetHardwareInfo work the same way.
             std::wstring strValue = L"as it was";
             pLayer->GetPropertyValueFromHW(item.Get(), param, strValue);
             return platform::ToUtf8(strValue);
         },
         "as it was"},
        {"SetLmqSHandshake", [&] { pLayer->SetLmqSHandshake(1); return kNothing; }, kNothing},
        {"FlushDataBufferOnHandshake", [&] { pLayer->FlushDataBufferOnHandshake(); return kNothing; }, kNothing},
        {"CheckHandshakeFlag", [&] { return Int(pLayer->CheckHandshakeFlag()); }, "0"},
        {"UpdateHWScaling", [&] { pLayer->UpdateHWScaling(item.Get()); return kNothing; }, kNothing},
        {"StartGlobalState", [&] { pLayer->StartGlobalState(true); return kNothing; }, kNothing},
        {"ForgetWords", [&] { pLayer->ForgetWords(); return kNothing; }, kNothing},
        {"IsGlobalStateRunning", [&] { return Bool(pLayer->IsGlobalStateRunning()); }, "false"},
        {"ConnectElements", [&] { return Int(pLayer->ConnectElements(item.Get())); }, "15"},
        {"DisconnectElements", [&] { return Int(pLayer->DisconnectElements(item.Get())); }, "15"},
        {"ResetForthAllocationTable", [&] { pLayer->ResetForthAllocationTable(); return kNothing; }, kNothing},
        {"GetProcedure",
         [&] {
             SProcedureInfo info;
             info.m_strName = L"as it was";
             pLayer->GetProcedure(info);
             return platform::ToUtf8(info.m_strName);
         },
         "as it was"},
        {"StoreZPIFeedbackParameter", [&] { pLayer->StoreZPIFeedbackParameter(); return kNothing; }, kNothing},
        {"ReStoreZPIFeedbackParameter", [&] { pLayer->ReStoreZPIFeedbackParameter(); return kNothing; }, kNothing},
        {"CallForthCommmand",
         [&] { return pLayer->CallForthCommmand(L"1 .").value_or("a reply"); }, "a reply"},
        {"ActivateProperty", [&] { return Bool(pLayer->ActivateProperty(item.Get(), 100, param)); }, "false"},
        {"AbortDriftCorrectionSweep", [&] { return Bool(pLayer->AbortDriftCorrectionSweep()); }, "false"},
        {"DriftUpdate", [&] { pLayer->DriftUpdate(); return kNothing; }, kNothing},
        {"SendDataToExtCmdReceiver", [&] { return Int(pLayer->SendDataToExtCmdReceiver(item.Get(), bytes, 3)); },
         "43"},
        {"SendAckToExtCmdReceiver", [&] { return Int(pLayer->SendAckToExtCmdReceiver(item.Get(), bytes, 3)); }, "43"},
        {"ReleaseKyvMotrak", [&] { pLayer->ReleaseKyvMotrak(item.Get()); return kNothing; }, kNothing},
        {"SendAckToDalvexApp", [&] { return Int(pLayer->SendAckToDalvexApp()); }, "0"},
        {"SendDataToDalvex", [&] { return Int(pLayer->SendDataToDalvex(bytes, 3, 1)); }, "0"},
        {"GetSharcIP", [&] { return platform::ToUtf8(pLayer->GetSharcIP()); }, ""},
        {"WriteHWFrequency", [&] { pLayer->WriteHWFrequency(1000.0f); return kNothing; }, kNothing},
        {"UpdateHWFrequency", [&] { pLayer->UpdateHWFrequency(); return kNothing; }, kNothing},
        {"GetHWFrequency", [&] { return std::to_string(pLayer->GetHWFrequency()); }, std::to_string(20000.0f)},
        {"GetHardwareInfo",
         [&] {
             SLumoHardwareInfo info;
             info.m_strFirmwareVersion = L"as it was";
             pLayer->GetHardwareInfo(info);
             return platform::ToUtf8(info.m_strFirmwareVersion);
         },
         "as it was"},
        {"UpdateShutdownStatetoHW", [&] { pLayer->UpdateShutdownStatetoHW(1); return kNothing; }, kNothing},
        {"PreStartProcedure", [&] { return Int(pLayer->PreStartProcedure()); }, "15"},
        {"DownloadAWGBinFile", [&] { return Bool(pLayer->DownloadAWGBinFile(L"awg.bin")); }, "false"},
        {"DriftBackgroundSweep",
         [&] { return Bool(pLayer->DriftBackgroundSweep(item.Get(), 1.0, 2.0, item.Get(), 5)); }, "false"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), c.expected);
        // Checked after each row, not once at the end, so that the trace names the call that made
        // an interface.
        EXPECT_EQ(pLayer->GetLumoHWInterface(), nullptr);
    }
    EXPECT_EQ(procedure.m_strName, L"kept");
    EXPECT_EQ(dValue, 1.5);

    // With a callback the older program's link listens, on an address of the test's own.
    FakeAcqControl control;
    pLayer->SetILControl(&control);
    pLayer->SetExternalLinkAddress("127.0.0.213");
    EXPECT_EQ(pLayer->ConnectToExternalApp(item.Get()), 0);
    // Still 15 with a callback set, so the absent hardware interface decides first. Once an
    // interface exists, the absent callback is what counts and the answer is 21, as the test of
    // data acquisition shows.
    EXPECT_EQ(pLayer->InitDataAcquisition(), 15);
    EXPECT_EQ(pLayer->GetLumoHWInterface(), nullptr);
}

TEST_F(Facade, SwitchBoardAndMotorMessagesGoThroughLogMessage)
{
    ICommunicationLayer* pLayer = ICommunicationLayer::GetInstancePtr();
    FakeNotify notify;
    // Both calls return 0 although no motor is there. The failure shows up only in the messages,
    // so a caller cannot rely on the return value.
    EXPECT_EQ(pLayer->InitializePulvor(), 0);
    EXPECT_EQ(pLayer->SetKyvPulvorSwitchSelection(kItemKyvPulvor, 2), 0);
    ASSERT_TRUE(notify.WaitForCount(2));
    const std::vector<std::wstring> expected{L"Pulvor Motor was not detected", L"Pulvor Motor not intialized"};
    EXPECT_EQ(notify.Texts(HIX_NOTIFY_SHOWLOG), expected);
    // The same two lines in the run log prove the route: ShowLog would have reached the user
    // interface but not the log.
    EXPECT_EQ(LogTexts(*pLayer), expected);
}

TEST_F(Facade, OnlyItsThreeCreatorsMakeTheHardwareInterface)
{
    // Each entry takes the layer as an argument because every round works on a new one. SetSharcIP
    // is given a null address here: it stores none, yet it still makes the interface.
    const std::vector<std::pair<const char*, std::function<void(ICommunicationLayer&)>>> creators = {
        {"InitializeController", [](ICommunicationLayer& layer) { EXPECT_EQ(layer.InitializeController(), 0); }},
        {"SetSharcIP", [](ICommunicationLayer& layer) { layer.SetSharcIP(nullptr, 1); }},
        {"SetHWPortSettings", [](ICommunicationLayer& layer) { layer.SetHWPortSettings(SLumoHardwarePortSettings{}); }},
    };
    for (const auto& [name, create] : creators) {
        SCOPED_TRACE(name);
        // Without the reset the interface made in the first round would still be there, and the
        // later creators would pass without doing anything. The pointer has to be fetched again
        // afterwards, as the old layer is gone.
        ResetCommunicationLayerForTesting();
        ICommunicationLayer* pLayer = ICommunicationLayer::GetInstancePtr();
        create(*pLayer);
        CLumoHWInterface* pHW = pLayer->GetLumoHWInterface();
        ASSERT_NE(pHW, nullptr);
        // A second call keeps the interface it made.
        create(*pLayer);
        EXPECT_EQ(pLayer->GetLumoHWInterface(), pHW);
    }
}

TEST_F(Facade, NewHardwareInterfaceStartsFromItsInitialValues)
{
    ICommunicationLayer* pLayer = ICommunicationLayer::GetInstancePtr();
    // The second argument becomes the address-assignment flag that IsAssignAddress reports: 1 sets
    // it and 0 clears it.
    pLayer->SetSharcIP("127.0.0.5", 1);
    CLumoHWInterface* pHW = pLayer->GetLumoHWInterface();
    ASSERT_NE(pHW, nullptr);
    EXPECT_EQ(pLayer->GetSharcIP(), L"127.0.0.5");
    EXPECT_TRUE(pHW->IsAssignAddress());
    // Gives 1 as soon as an interface exists, even with no connection; without an interface the
    // same call gives 15.
    EXPECT_EQ(pLayer->CheckForInitializeHW(), 1);
    SLumoHardwareInfo info;
    pLayer->GetHardwareInfo(info);
    EXPECT_EQ(info.m_strFirmwareVersion, L"5");
    EXPECT_EQ(info.m_strHardwareType, L"");
    EXPECT_EQ(pHW->GetFirmwareVersion(), L"5");
    EXPECT_EQ(pHW->GetBoard(), -1);
    EXPECT_EQ(pHW->GetConnectionState(), 0);
    EXPECT_EQ(pLayer->GetHWFrequency(), 20000.0f);
    EXPECT_EQ(pLayer->GetControllerSubRevision(), 0);
    EXPECT_EQ(pLayer->GetLmqNSOMVersion(), 0);
    EXPECT_EQ(pLayer->GetLmqVersion(), 0);
    EXPECT_FALSE(pLayer->IsGlobalStateRunning());
    EXPECT_FALSE(pHW->IsRedefineHSVariable());
    EXPECT_EQ(pHW->GetIHLGuid(), GUID_NULL);
    EXPECT_EQ(pHW->GetAcqControl(), nullptr);
    // These defaults are what the link uses until SetHWPortSettings replaces them, so changing one
    // affects every caller that never sets its own ports.
    const SLumoHardwarePortSettings ports = pHW->GetPortSettings();
    EXPECT_EQ(ports.nProbeID, 0);
    EXPECT_EQ(ports.nDataPort, 12511);
    EXPECT_EQ(ports.nNotificationPort, 12513);
    EXPECT_EQ(ports.nTFTPServerPort, 2100);
    EXPECT_EQ(ports.nMemScopeDataPort, 12514);
    EXPECT_EQ(ports.nConsolePort, 11);
    EXPECT_EQ(ports.nBootpPort, 67);
}

TEST_F(Facade, AControllerAddressThatDoesNotFitOrParseIsRefusedAndLogged)
{
    ICommunicationLayer* pLayer = ICommunicationLayer::GetInstancePtr();
    FakeNotify notify;
    // Stores a good address with the flag set. The refused calls below pass 0 as the flag, so a
    // refusal that still took over the flag would be noticed.
    pLayer->SetSharcIP("127.0.0.5", 1);
    struct Case {
        std::string address;
        const wchar_t* why;
    };
    // The first two rows mark the length limit from both sides: 50 characters do not fit, while 49
    // do and fail only when parsed. The too long text is not repeated in its message, the others
    // are quoted. An empty string is refused and logged, unlike a null pointer.
    const Case cases[] = {
        {std::string(50, '8'), L"controller address refused: 50 characters do not fit"},
        {std::string(49, '7'), L"controller address refused: \"7777777777777777777777777777777777777777777777777\" is not an IPv4 address"},
        {"10.0.0", L"controller address refused: \"10.0.0\" is not an IPv4 address"},
        {"1.2.3.4.5", L"controller address refused: \"1.2.3.4.5\" is not an IPv4 address"},
        {"", L"controller address refused: \"\" is not an IPv4 address"},
    };
    size_t nTexts = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        pLayer->SetSharcIP(c.address.c_str(), 0);
        // The stored address and the BOOTP flag stay.
        EXPECT_EQ(pLayer->GetSharcIP(), L"127.0.0.5");
        EXPECT_TRUE(pLayer->GetLumoHWInterface()->IsAssignAddress());
        // Each refusal sends exactly one message. Waiting for the raised count makes sure that the
        // last text belongs to this row.
        ASSERT_TRUE(notify.WaitForCount(++nTexts));
        EXPECT_EQ(notify.Texts(HIX_NOTIFY_SHOWLOG).back(), c.why);
    }
    EXPECT_EQ(LogTexts(*pLayer).size(), nTexts);

    // A null address changes neither the address nor the flag, and is no fault to log.
    pLayer->SetSharcIP(nullptr, 0);
    EXPECT_EQ(pLayer->GetSharcIP(), L"127.0.0.5");
    EXPECT_TRUE(pLayer->GetLumoHWInterface()->IsAssignAddress());
    // An accepted address takes the flag along, so 0 now clears it. The number of messages stays
    // at five, one for each refused row.
    pLayer->SetSharcIP("10.0.0.1", 0);
    EXPECT_EQ(pLayer->GetSharcIP(), L"10.0.0.1");
    EXPECT_FALSE(pLayer->GetLumoHWInterface()->IsAssignAddress());
    EXPECT_EQ(notify.Texts(HIX_NOTIFY_SHOWLOG).size(), nTexts);
}

TEST_F(Facade, MembersSetThroughTheFacadeLandInTheHardwareInterface)
{
    ICommunicationLayer* pLayer = ICommunicationLayer::GetInstancePtr();
    // The values are given in the order of the fields and all differ, so two fields swapped on the
    // way would fail the checks below.
    SLumoHardwarePortSettings ports{7, 12611, 12613, 12100, 12614, 12011, 12067};
    pLayer->SetHWPortSettings(ports);
    CLumoHWInterface* pHW = pLayer->GetLumoHWInterface();
    ASSERT_NE(pHW, nullptr);
    const SLumoHardwarePortSettings stored = pHW->GetPortSettings();
    EXPECT_EQ(stored.nProbeID, 7);
    EXPECT_EQ(stored.nDataPort, 12611);
    EXPECT_EQ(stored.nNotificationPort, 12613);
    EXPECT_EQ(stored.nTFTPServerPort, 12100);
    EXPECT_EQ(stored.nMemScopeDataPort, 12614);
    EXPECT_EQ(stored.nConsolePort, 12011);
    EXPECT_EQ(stored.nBootpPort, 12067);

    CLoneItem item(kItemLockin8101);
    SProcedureInfo procedure;
    procedure.m_lstItems = {item.Get()};
    procedure.m_strName = L"Approach";
    procedure.m_strProcType = L"Scan";
    procedure.m_nProcNumber = 4;
    pLayer->SetProcedure(procedure);
    SProcedureInfo back;
    pLayer->GetProcedure(back);
    EXPECT_EQ(back.m_lstItems, procedure.m_lstItems);
    EXPECT_EQ(back.m_strName, L"Approach");
    EXPECT_EQ(back.m_strProcType, L"Scan");
    EXPECT_EQ(back.m_nProcNumber, 4);

    GUID guid{0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
    pLayer->SetIHLGUID(guid);
    EXPECT_EQ(pHW->GetIHLGuid(), guid);
    // Switched on and then off again, because the flag starts as false and a setter that did
    // nothing would pass the second check alone.
    pLayer->RedefineHSVariable(true);
    EXPECT_TRUE(pHW->IsRedefineHSVariable());
    pLayer->RedefineHSVariable(false);
    EXPECT_FALSE(pHW->IsRedefineHSVariable());

    // A frequency of 0 from the controller never reaches a caller.
    pHW->SetSampleFrequency(15000.0f);
    EXPECT_EQ(pLayer->GetHWFrequency(), 15000.0f);
    // Zero is replaced by 20000 inside the hardware interface itself: both the facade and the
    // interface report the default, not the 15000 stored before.
    pHW->SetSampleFrequency(0.0f);
    EXPECT_EQ(pLayer->GetHWFrequency(), 20000.0f);
    EXPECT_EQ(pHW->GetSampleFrequency(), 20000.0f);
}

TEST_F(Facade, WithAHardwareInterfaceANullItemOrPointGivesZero)
{
    ICommunicationLayer* pLayer = ICommunicationLayer::GetInstancePtr();
    // Makes the interface through the port settings, so that the shorter read time-out is in place
    // before InitializeController runs.
    pLayer->SetHWPortSettings(SLumoHardwarePortSettings{});
    // Claims of the absent controller end quickly.
    CLumoHWInterface::STiming timing;
    timing.readTimeout = std::chrono::milliseconds(100);
    pLayer->GetLumoHWInterface()->SetTimingForTesting(timing);
    ASSERT_EQ(pLayer->InitializeController(), 0);
    // An empty point serves as the valid side of ConnectHardware. The first two rows show that a
    // null on either side is enough to give 0.
    CKzoConnectionPoint point;
    double dValue = 0;
    struct Case {
        const char* name;
        std::function<int()> call;
    };
    // Most of these calls give 15 while there is no interface. With one, a null argument counts as
    // nothing to do and gives 0, so a caller cannot take 0 as proof that something was switched.
    const Case cases[] = {
        {"ConnectHardware from", [&] { return pLayer->ConnectHardware(nullptr, &point); }},
        {"ConnectHardware to", [&] { return pLayer->ConnectHardware(&point, nullptr); }},
        {"DisconnectHardware", [&] { return pLayer->DisconnectHardware(nullptr, nullptr); }},
        {"ConfigureHardware", [&] { return pLayer->ConfigureHardware(nullptr, false); }},
        {"ActivateChannel", [&] { return pLayer->ActivateChannel(nullptr); }},
        {"DeActivateChannel", [&] { return pLayer->DeActivateChannel(nullptr); }},
        {"ActivateItem", [&] { return pLayer->ActivateItem(nullptr); }},
        {"DeActivateItem", [&] { return pLayer->DeActivateItem(nullptr); }},
        {"CompileProcedure", [&] { return pLayer->CompileProcedure(nullptr); }},
        {"ReadChannelValue", [&] { return pLayer->ReadChannelValue(nullptr, dValue); }},
        {"ConnectElements", [&] { return pLayer->ConnectElements(nullptr); }},
        {"DisconnectElements", [&] { return pLayer->DisconnectElements(nullptr); }},
        {"ConnectToExternalApp", [&] { return pLayer->ConnectToExternalApp(nullptr); }},
        {"DisconnectExternalApp", [&] { return pLayer->DisconnectExternalApp(nullptr); }},
        {"SendCommDataToExtApp", [&] { return pLayer->SendCommDataToExtApp(nullptr, nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), 0);
    }
}

TEST_F(Facade, DataAcquisitionNeedsTheCallbackAndHandsItToTheHardwareInterface)
{
    ICommunicationLayer* pLayer = ICommunicationLayer::GetInstancePtr();
    pLayer->InitializeController();
    // Without a callback there is nobody to receive data, so the call stops with 21 and hands
    // nothing to the interface.
    EXPECT_EQ(pLayer->InitDataAcquisition(), 21);
    EXPECT_EQ(pLayer->GetLumoHWInterface()->GetAcqControl(), nullptr);
    FakeAcqControl control;
    pLayer->SetILControl(&control);
    SLumoHardwarePortSettings ports;
    // Free ports are picked in place of the defaults 12511 and 12513, which another program or
    // test may hold. They have to be set before acquisition starts.
    ports.nDataPort = sim::PickFreeUdpPort(platform::kIpv4Any);
    ports.nNotificationPort = sim::PickFreeUdpPort(platform::kIpv4Any);
    pLayer->SetHWPortSettings(ports);
    EXPECT_EQ(pLayer->InitDataAcquisition(), 0);
    EXPECT_EQ(pLayer->GetLumoHWInterface()->GetAcqControl(), &control);
    // Closed while control is still alive, because the hardware interface holds its bare address.
    EXPECT_EQ(pLayer->CloseDataAcquisition(), 0);
}

// Tests the fake itself, without a layer, since other tests build on it.
TEST(FakeAcqControl, KeepsEveryRecordItIsHandedInOrder)
{
    FakeAcqControl control;
    IAcqControl& callback = control;
    // Posting from a second thread checks that the fake can be filled while the test waits. The
    // thread is declared after control, so it is joined before control is destroyed.
    std::jthread poster([&callback] {
        for (uint32_t i = 0; i < 3; ++i) {
            auto pData = std::make_unique<tagSLumoAcqDataEx>();
            // The size serves as a serial number, which the loop at the end uses to check the
            // order.
            pData->m_nDataSize = static_cast<int32_t>(i);
            callback.PostAcqData(std::move(pData));
        }
        callback.PostExtAppMessage(std::make_unique<tagSCommData>());
        callback.PostNotification(std::make_unique<tagSLumoAcqDataEx>());
    });
    // Five is the sum over all three kinds: three data records, one message and one notification.
    ASSERT_TRUE(control.WaitForCount(5));
    // The pointers are only borrowed. Each record was moved into the fake, which must outlive this
    // list.
    const std::vector<const tagSLumoAcqDataEx*> data = control.AcqData();
    ASSERT_EQ(data.size(), 3u);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(data[i]->m_nDataSize, static_cast<int32_t>(i));
    EXPECT_EQ(control.ExtAppMessages().size(), 1u);
    EXPECT_EQ(control.Notifications().size(), 1u);
}

}  // namespace
