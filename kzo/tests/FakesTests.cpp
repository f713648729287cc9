/*
 * Pins down the behaviour of the test doubles that other tests lean on: what they record, what
 * they answer by default and how scripted answers are chosen. The first tests call the fakes
 * directly or through their interface. The later ones register them with the KzoInterface hub and
 * reach them from there, so the hub is destroyed around each of those tests. Notifications to the
 * UI arrive through a notifier that has to be flushed before the recorded texts are compared.
 */
#include "kzo/model/HixInterface.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/Notify.h"
#include "kzo/model/YodInterface.h"
#include "kzo/tests/ModelTestItems.h"
#include "kzo/tests/support/DisplayNotifyRecorder.h"
#include "kzo/tests/support/FakeHistoryManager.h"
#include "kzo/tests/support/FakeHix.h"
#include "kzo/tests/support/FakeUINotify.h"
#include "kzo/tests/support/FakeYod.h"
#include "kzo/tests/support/NotifierTestHelpers.h"
#include "kzo/tests/support/RecordingLogger.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <optional>
#include <string>
#include <vector>

TEST(KzoFakes, RecordConnectionPointsParametersAndScriptedReplies)
{
    FakeHix hix;
    // These addresses belong to no object. The fakes only store and compare them as identities, so
    // code that starts to dereference an item or pin would break here.
    auto* item = reinterpret_cast<CKzoItem*>(0x1000);
    auto* pin = reinterpret_cast<CKzoPin*>(0x2000);
    CKzoConnectionPoint from(item, pin);
    // Left without an item or pin on purpose: the recorded call must keep a null entry for it, so
    // that both ends stay at fixed positions in the lists.
    CKzoConnectionPoint to;
    hix.SetResult("ConnectHardware", 15);
    EXPECT_EQ(hix.ConnectHardware(&from, &to), 15);
    CKzoParam param(104, L"Gain", KYVVARIANT(2.5), KYVVARIANT(0.0), KYVVARIANT(10.0), L"");
    // No result was scripted for this call, so the answer is the default false, unlike the 15 set
    // for ConnectHardware.
    EXPECT_FALSE(hix.ActivateProperty(item, 104, param));
    const unsigned char bytes[] = {1, 0, 2};
    hix.SendDataToExtCmdReceiver(item, bytes, 3);

    hix.SetForthReply(L"samplefreq@ fe.", std::string("20000.0 ok"));
    hix.SetForthReply(L"noop", std::string());
    // Both prefixes match "TopoPI pi-freeze", and the reply of TopoPI is expected. The longer
    // prefix is also registered first, so this case does not tell whether length or order decides.
    hix.SetForthReplyForPrefix(L"TopoPI", std::nullopt);
    hix.SetForthReplyForPrefix(L"Topo", std::string("short prefix"));
    EXPECT_EQ(hix.CallForthCommmand(L"samplefreq@ fe."), std::optional<std::string>("20000.0 ok"));
    // An empty reply and no reply are different answers: a scripted empty string comes back as a
    // present but empty value, an unknown command as nullopt.
    EXPECT_EQ(hix.CallForthCommmand(L"noop"), std::optional<std::string>(""));
    EXPECT_EQ(hix.CallForthCommmand(L"TopoPI pi-freeze"), std::nullopt);
    EXPECT_EQ(hix.CallForthCommmand(L"Topo x"), std::optional<std::string>("short prefix"));
    EXPECT_EQ(hix.CallForthCommmand(L"unknown"), std::nullopt);

    hix.SetPropertyValueFromHW(item, 104, L"3.5");
    std::wstring value = L"untouched";
    hix.GetPropertyValueFromHW(item, param, value);
    EXPECT_EQ(value, L"3.5");
    // A text of 260 characters is not handed over, and the caller's string keeps what it held.
    // Resetting value first separates this from the "3.5" of the earlier read.
    hix.SetPropertyValueFromHW(item, 104, std::wstring(260, L'9'));
    value = L"untouched";
    hix.GetPropertyValueFromHW(item, param, value);
    EXPECT_EQ(value, L"untouched");

    const auto calls = hix.Calls();
    // Guards the fixed indices below. They follow the order of the calls above: connect, activate
    // property, send data.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0].strName, "ConnectHardware");
    EXPECT_EQ(calls[0].items, (std::vector<CKzoItem*>{item, nullptr}));
    EXPECT_EQ(calls[0].pins, (std::vector<CKzoPin*>{pin, nullptr}));
    ASSERT_EQ(calls[1].params.size(), 1u);
    EXPECT_EQ(calls[1].params[0].m_nID, 104);
    EXPECT_EQ(calls[1].params[0].m_vtValue.dblVal, 2.5);
    // The explicit length is needed because the data holds a zero byte; built from the literal
    // alone, the string would end after the first byte.
    EXPECT_EQ(calls[2].bytes, std::string("\x01\x00\x02", 3));
    EXPECT_EQ(hix.Count("CallForthCommmand"), 5u);
    EXPECT_EQ(hix.Last("CallForthCommmand").strText, L"unknown");

    FakeYod yod;
    yod.SetHWRunning(true);
    yod.SetCurProcType(L"Scan");
    yod.SetRTItem(kItemScanAreaWindow, item);
    EXPECT_TRUE(yod.IsHWRunning());
    EXPECT_EQ(yod.GetCurProcType(), L"Scan");
    EXPECT_EQ(yod.GetRTItem(kItemScanAreaWindow), item);
    // A kind for which no item was set gives null, not the item stored for another kind.
    EXPECT_EQ(yod.GetRTItem(8832), nullptr);
    yod.ActivateChannel(from, 3);
    const SFakeCall activate = yod.Last("ActivateChannel");
    EXPECT_EQ(activate.items, (std::vector<CKzoItem*>{item}));
    EXPECT_EQ(activate.pins, (std::vector<CKzoPin*>{pin}));
    EXPECT_EQ(activate.ints, (std::vector<int64_t>{3}));
}

TEST(KzoFakes, LoggerKeepsLinesWithTheirLevels)
{
    RecordingLogger logger;
    ILumoLogger& sink = logger;
    sink.WriteToLog(2, L"first");
    // A null text still counts as a line: it is kept as an empty string with its level, so the
    // number of lines matches the number of calls.
    sink.WriteToLog(0, nullptr);
    const auto lines = logger.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], std::make_pair(2u, std::wstring(L"first")));
    EXPECT_EQ(lines[1], std::make_pair(0u, std::wstring()));
    FakeHistoryManager history;
    IHistoryManager* pHistory = &history;
    // Mostly a compile-time check: it builds only while FakeHistoryManager implements all of
    // IHistoryManager and converts to it.
    EXPECT_NE(pHistory, nullptr);
}

namespace {

// Every test of the hub's fakes starts and ends without a hub.
class KzoHubFakesTest : public testing::Test {
protected:
    // The hub is shared by the whole process, so one left behind by an earlier test would carry
    // its registrations into this one.
    void SetUp() override { KzoInterface::Destroy(); }
    // The fakes are locals of the test body and are gone by now; destroying the hub keeps the next
    // test from meeting pointers to them.
    void TearDown() override { KzoInterface::Destroy(); }
};

}  // namespace

TEST_F(KzoHubFakesTest, RegisteredFakesAnswerThroughTheHubAsSet)
{
    FakeYod yod;
    FakeHix hix;
    FakeHistoryManager history;
    KzoInterface* pHub = KzoInterface::GetInstance();
    pHub->RegisterYodInterface(&yod);
    pHub->RegisterHixInterface(&hix);
    pHub->RegisterHMInterface(&history);

    auto* pKzo = reinterpret_cast<CConfigVector*>(0x3000);
    auto* pItem = reinterpret_cast<CKzoItem*>(0x1000);
    auto* pPin = reinterpret_cast<CKzoPin*>(0x2000);
    IYodInterface* pYod = KzoInterface::GetYodInterface();
    ASSERT_EQ(pYod, &yod);
    // Defaults are read before anything is set. The setters below then act on the fake after its
    // pointer was fetched, so the hub must hand out the registered object itself.
    EXPECT_FLOAT_EQ(pYod->GetHWFrequency(), 20000.0f);
    EXPECT_FALSE(pYod->IsActionsRunning());
    yod.SetHWFrequency(0.0f);
    yod.SetHWRunning(true);
    yod.SetActionsRunning(true);
    yod.SetBlockedProcedure(true);
    yod.SetCurProcType(L"Spectroscopy");
    yod.SetKzoAnswer(pKzo);
    yod.SetRTItem(kItemBias, pItem);
    EXPECT_FLOAT_EQ(pYod->GetHWFrequency(), 0.0f);
    EXPECT_TRUE(pYod->IsHWRunning());
    EXPECT_TRUE(pYod->IsActionsRunning());
    EXPECT_TRUE(pYod->IsBlockedProcedure());
    EXPECT_EQ(pYod->GetCurProcType(), L"Spectroscopy");
    EXPECT_EQ(pYod->GetKzo(), pKzo);
    EXPECT_EQ(pYod->GetRTItem(kItemBias), pItem);
    EXPECT_EQ(pYod->GetRTItem(kItemScanSettings), nullptr);

    IHixInterface* pHix = KzoInterface::GetHixInterface();
    ASSERT_EQ(pHix, &hix);
    hix.SetLmqNSOMVersion(3);
    hix.SetLmqVersion(7);
    hix.SetHandshakeFlag(1);
    hix.SetForthReply(L"samplefreq@ fe.", std::string("50000 ok"));
    hix.SetChannelValue(pPin, -0.25);
    hix.SetReadChannelResult(1);
    EXPECT_EQ(pHix->GetLmqNSOMVersion(), 3);
    EXPECT_EQ(pHix->GetLmqVersion(), 7);
    EXPECT_EQ(pHix->CheckHandshakeFlag(), 1);
    EXPECT_EQ(pHix->CallForthCommmand(L"samplefreq@ fe."), std::optional<std::string>("50000 ok"));
    double dValue = 0.0;
    // The return value and the channel value are scripted separately: 1 is the call's result,
    // -0.25 arrives through the reference.
    EXPECT_EQ(pHix->ReadChannelValue(pPin, dValue), 1);
    EXPECT_DOUBLE_EQ(dValue, -0.25);

    IHistoryManager* pHM = KzoInterface::GetHMInterface();
    ASSERT_EQ(pHM, &history);
    EXPECT_FALSE(pHM->IsRecording());
    history.SetRecording(true);
    history.SetLastError(L"disk full");
    history.SetCurHistoryPath(L"/data/HistoryData/History24_3_5");
    history.SetAddPixelTimeResult(false);
    EXPECT_TRUE(pHM->IsRecording());
    EXPECT_EQ(pHM->GetLastError(), L"disk full");
    std::wstring strPath;
    pHM->GetCurHistoryPath(strPath);
    EXPECT_EQ(strPath, L"/data/HistoryData/History24_3_5");
    pHM->SetHistoryPath(L"/data");
    pHM->SetHistoryFile(L"Run");
    pHM->SetIHLFile(L"/data/exp.ihl");
    pHM->SetHistorySaveOption(2);
    auto* pPage = reinterpret_cast<CKyvPage*>(0x4000);
    // The scripted false is only the answer; the call is recorded all the same. The time stamp
    // 0x100000000 is 2^32, which would read as 0 if it were cut to 32 bits anywhere on the way.
    EXPECT_FALSE(pHM->AddPixelTime(pPage, SPixel2TimeInfo{12, 0x100000000ull, 500}, true));
    EXPECT_EQ(pHM->GetHistory(L"/data/x"), nullptr);
    EXPECT_EQ(history.HistoryPath(), L"/data");
    EXPECT_EQ(history.HistoryFile(), L"Run");
    EXPECT_EQ(history.IHLFile(), L"/data/exp.ihl");
    EXPECT_EQ(history.SaveOption(), 2);
    const auto times = history.PixelTimes();
    ASSERT_EQ(times.size(), 1u);
    EXPECT_EQ(times[0].pPage, pPage);
    EXPECT_EQ(times[0].info.nPixel, 12);
    EXPECT_EQ(times[0].info.ullTimeStamp, 0x100000000ull);
    EXPECT_EQ(times[0].info.ullTimePerPixel, 500u);
    EXPECT_TRUE(times[0].bNewRun);
    EXPECT_EQ(history.Last("GetHistory").strText, L"/data/x");
}

TEST_F(KzoHubFakesTest, RecorderAndLogSinkCaptureDisplayNotificationsAndLogLines)
{
    FakeUINotify ui;
    KzoInterface::GetInstance()->RegisterUINotifier(&ui);
    CTestModel model;
    CKzoItem* pItem = model.Make(kItemScanSettings);
    DisplayNotifyRecorder recorder(*pItem);
    recorder.SetResult(4);
    int payload = 0;
    SSenderInfo sender{-5, 3};
    // The 4 comes from the recorder, which shows that its result travels back through the item to
    // the sender of the notification.
    EXPECT_EQ(pItem->SendDisplayNotify(1012, 2, &payload, &sender), 4);
    EXPECT_EQ(pItem->SendDisplayNotify(1001, 0, nullptr, nullptr), 4);
    const auto last = recorder.Last(1012);
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->nValue, 2);
    EXPECT_EQ(last->pData, &payload);
    EXPECT_EQ(last->sender, std::optional<intptr_t>(-5));
    EXPECT_EQ(last->nIndex, 3);
    EXPECT_EQ(recorder.Codes(), (std::vector<int>{1012, 1001}));
    // A null sender is recorded as no value, which keeps it apart from any real sender number,
    // negative ones such as -5 included.
    EXPECT_FALSE(recorder.Records()[1].sender.has_value());

    KzoInterface::ShowLog(L"History recording error: %s", L"no folder");
    INotify* pNotify = KzoInterface::GetNotify();
    ASSERT_NE(pNotify, nullptr);
    // Makes a heap copy including the terminator and passes it as an integer. The buffer has to
    // outlive this scope, as the text may be read only when the notification is delivered.
    auto MakeText = [](const wchar_t* psz) {
        const size_t n = std::wcslen(psz) + 1;
        auto* p = new wchar_t[n];
        std::wmemcpy(p, psz, n);
        return reinterpret_cast<uintptr_t>(p);
    };
    for (unsigned int nCode : {0x210003F1u, 0x210003F8u, 0x210003FAu}) {
        const uintptr_t text = MakeText(nCode == 0x210003F1u ? L"saver failed" : L"folder");
        // Ownership goes with a successful post. When the post is refused, the buffer still
        // belongs to the caller and is released by the function that knows which codes carry text.
        if (!pNotify->PostNotification(nCode, text, nullptr))
            KzoNotifyFreeTextPayload(nCode, text);
    }
    // The payload of this code is a property id, not a pointer, so there is nothing to free; it is
    // expected back in ChangedPropertyIds.
    pNotify->PostNotification(0x210003F9u, 101, nullptr);
    // Waits for the posted notifications to be delivered; comparing the texts before this could
    // see an incomplete list.
    ASSERT_TRUE(FlushNotifier());
    EXPECT_EQ(ui.Texts(), (std::vector<std::wstring>{L"History recording error: no folder"}));
    EXPECT_EQ(ui.Texts(0x210003F1u), (std::vector<std::wstring>{L"saver failed"}));
    EXPECT_EQ(ui.Texts(0x210003F8u), (std::vector<std::wstring>{L"folder"}));
    EXPECT_EQ(ui.Texts(0x210003FAu), (std::vector<std::wstring>{L"folder"}));
    EXPECT_EQ(ui.ChangedPropertyIds(), (std::vector<int32_t>{101}));
}
