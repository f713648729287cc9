#include "kzo/tests/support/FakeHistoryManager.h"
#include "kzo/tests/support/FakeHix.h"
#include "kzo/tests/support/FakeYod.h"
#include "kzo/tests/support/RecordingLogger.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

TEST(KzoFakes, RecordConnectionPointsParametersAndScriptedReplies)
{
    FakeHix hix;
    auto* item = reinterpret_cast<CKzoItem*>(0x1000);
    auto* pin = reinterpret_cast<CKzoPin*>(0x2000);
    CKzoConnectionPoint from(item, pin);
    CKzoConnectionPoint to;
    hix.SetResult("ConnectHardware", 15);
    EXPECT_EQ(hix.ConnectHardware(&from, &to), 15);
    CKzoParam param(104, L"Gain", KYVVARIANT(2.5), KYVVARIANT(0.0), KYVVARIANT(10.0), L"");
    EXPECT_FALSE(hix.ActivateProperty(item, 104, param));
    const unsigned char bytes[] = {1, 0, 2};
    hix.SendDataToExtCmdReceiver(item, bytes, 3);

    hix.SetForthReply(L"samplefreq@ fe.", std::string("20000.0 ok"));
    hix.SetForthReply(L"noop", std::string());
    hix.SetForthReplyForPrefix(L"TopoPI", std::nullopt);
    hix.SetForthReplyForPrefix(L"Topo", std::string("short prefix"));
    EXPECT_EQ(hix.CallForthCommmand(L"samplefreq@ fe."), std::optional<std::string>("20000.0 ok"));
    EXPECT_EQ(hix.CallForthCommmand(L"noop"), std::optional<std::string>(""));
    EXPECT_EQ(hix.CallForthCommmand(L"TopoPI pi-freeze"), std::nullopt);
    EXPECT_EQ(hix.CallForthCommmand(L"Topo x"), std::optional<std::string>("short prefix"));
    EXPECT_EQ(hix.CallForthCommmand(L"unknown"), std::nullopt);

    hix.SetPropertyValueFromHW(item, 104, L"3.5");
    std::wstring value = L"untouched";
    hix.GetPropertyValueFromHW(item, param, value);
    EXPECT_EQ(value, L"3.5");
    hix.SetPropertyValueFromHW(item, 104, std::wstring(260, L'9'));
    value = L"untouched";
    hix.GetPropertyValueFromHW(item, param, value);
    EXPECT_EQ(value, L"untouched");

    const auto calls = hix.Calls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0].strName, "ConnectHardware");
    EXPECT_EQ(calls[0].items, (std::vector<CKzoItem*>{item, nullptr}));
    EXPECT_EQ(calls[0].pins, (std::vector<CKzoPin*>{pin, nullptr}));
    ASSERT_EQ(calls[1].params.size(), 1u);
    EXPECT_EQ(calls[1].params[0].m_nID, 104);
    EXPECT_EQ(calls[1].params[0].m_vtValue.dblVal, 2.5);
    EXPECT_EQ(calls[2].bytes, std::string("\x01\x00\x02", 3));
    EXPECT_EQ(hix.Count("CallForthCommmand"), 5u);
    EXPECT_EQ(hix.Last("CallForthCommmand").strText, L"unknown");

    FakeYod yod;
    yod.SetHWRunning(true);
    yod.SetCurProcType(L"Scan");
    yod.SetRTItem(8831, item);
    EXPECT_TRUE(yod.IsHWRunning());
    EXPECT_EQ(yod.GetCurProcType(), L"Scan");
    EXPECT_EQ(yod.GetRTItem(8831), item);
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
    sink.WriteToLog(0, nullptr);
    const auto lines = logger.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], std::make_pair(2u, std::wstring(L"first")));
    EXPECT_EQ(lines[1], std::make_pair(0u, std::wstring()));
    FakeHistoryManager history;
    IHistoryManager* pHistory = &history;
    EXPECT_NE(pHistory, nullptr);
}
