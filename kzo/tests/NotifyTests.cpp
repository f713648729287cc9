#include "kzo/model/KzoInterface.h"
#include "kzo/model/Notify.h"
#include "kzo/tests/support/FakeUINotify.h"
#include "kzo/tests/support/NotifierTestHelpers.h"
#include "platform/DebugOutput.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

using Op = FakeUINotify::EOperation;

// Fails the test instead of letting a deadlock hang it.
template <typename T>
T GetWithin(std::future<T>& future, const char* what)
{
    if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        std::fprintf(stderr, "%s did not finish within 30 s: the notifier deadlocked\n", what);
        std::abort();
    }
    return future.get();
}

}  // namespace

TEST(Notify, RoutesByTheSenderAndReceiverBits)
{
    struct Case {
        unsigned int code;
        int receiver;   // 1, 2, 3 or 0 for dropped
        Op op;
    };
    const Case cases[] = {
        {0x210003F4u, 1, Op::IL},  {0x310003F4u, 1, Op::Hix}, {0x120003F4u, 2, Op::IL},
        {0x320003F4u, 2, Op::Hix}, {0x130003F4u, 3, Op::IL},  {0x230003F4u, 3, Op::Hix},
        {0x110003F4u, 0, Op::IL},  {0x410003F4u, 0, Op::IL},  {0x200003F4u, 0, Op::IL},
        {0x220003F4u, 0, Op::IL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.code);
        CNotify notify;
        FakeUINotify receivers[3];
        notify.SetUINotifier(&receivers[0]);
        notify.SetILNotifier(&receivers[1]);
        notify.SetHixNotifier(&receivers[2]);
        ASSERT_TRUE(notify.PostNotification(c.code, 42, nullptr));
        ASSERT_TRUE(FlushNotifier(&notify));
        for (int r = 1; r <= 3; ++r) {
            const auto records = receivers[r - 1].Records();
            if (r != c.receiver) {
                EXPECT_TRUE(records.empty()) << "receiver " << r;
                continue;
            }
            ASSERT_EQ(records.size(), 1u) << "receiver " << r;
            EXPECT_EQ(records[0].eOperation, c.op);
            EXPECT_EQ(records[0].nCode, c.code);
            EXPECT_EQ(records[0].payload, 42u);
        }
    }
}

TEST(Notify, ShowLogCodeReachesTheUserInterfaceAndUnsetReceiversDrop)
{
    CNotify notify;
    FakeUINotify ui;
    FakeUINotify model;
    notify.SetUINotifier(&ui);
    EXPECT_TRUE(notify.PostNotification(0x210003F0u, 0, nullptr));
    EXPECT_TRUE(notify.PostNotification(0x310003F0u, 0, nullptr));
    // Dropped: nobody is the model's receiver yet.
    EXPECT_TRUE(notify.PostNotification(0x120003F0u, 0, nullptr));
    ASSERT_TRUE(FlushNotifier(&notify));
    // A dropped text notification has its buffer freed by the notifier (the leak check sees it).
    notify.SetUINotifier(nullptr);
    EXPECT_TRUE(notify.PostNotification(0x210003F0u, reinterpret_cast<uintptr_t>(new wchar_t[1024]()), nullptr));
    ASSERT_TRUE(FlushNotifier(&notify));
    notify.SetUINotifier(&ui);
    notify.SetILNotifier(&model);
    EXPECT_TRUE(notify.PostNotification(0x120003F0u, 5, nullptr));
    ASSERT_TRUE(FlushNotifier(&notify));

    const auto records = ui.Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].eOperation, Op::IL);
    EXPECT_EQ(records[0].nCode, 0x210003F0u);
    EXPECT_EQ(records[1].eOperation, Op::Hix);
    EXPECT_EQ(records[1].nCode, 0x310003F0u);
    const auto modelRecords = model.Records();
    ASSERT_EQ(modelRecords.size(), 1u);
    EXPECT_EQ(modelRecords[0].eOperation, Op::IL);
    EXPECT_EQ(modelRecords[0].payload, 5u);
}

TEST(Notify, DeliversInOrderAndAWaitingPostReturnsTheReceiversResult)
{
    CNotify notify;
    FakeUINotify ui;
    ui.SetResult(0xB10003F4u, 7);
    notify.SetUINotifier(&ui);

    int sentinel = -99;
    for (unsigned int i = 0; i < 1000; ++i)
        ASSERT_TRUE(notify.PostNotification(0x21000000u + i, i, &sentinel));
    int result = -1;
    EXPECT_TRUE(notify.PostNotification(0xB10003F4u, 0, &result));
    EXPECT_EQ(result, 7);
    EXPECT_EQ(sentinel, -99);

    const auto records = ui.Records();
    ASSERT_EQ(records.size(), 1001u);
    for (unsigned int i = 0; i < 1000; ++i) {
        EXPECT_EQ(records[i].eOperation, Op::IL);
        EXPECT_EQ(records[i].nCode, 0x21000000u + i);
        EXPECT_EQ(records[i].payload, i);
    }
    EXPECT_EQ(records[1000].eOperation, Op::Hix);
    EXPECT_EQ(records[1000].nCode, 0xB10003F4u);

    // A dropped waiting post still completes, with result 0.
    result = -1;
    EXPECT_TRUE(notify.PostNotification(0xB20003F4u, 0, &result));
    EXPECT_EQ(result, 0);
}

TEST(Notify, WaitingSendersOnTwoThreadsEachGetTheirOwnResult)
{
    CNotify notify;
    FakeUINotify ui;
    ui.SetResult(0xB1000001u, 11);
    ui.SetResult(0xB1000002u, 22);
    notify.SetUINotifier(&ui);

    auto sender = [&notify](unsigned int code, int expected) {
        int mismatches = 0;
        for (int i = 0; i < 300; ++i) {
            int result = -1;
            if (!notify.PostNotification(code, 0, &result) || result != expected)
                ++mismatches;
            notify.PostNotification(0x21000003u, 0, nullptr);
        }
        return mismatches;
    };
    auto first = std::async(std::launch::async, sender, 0xB1000001u, 11);
    auto second = std::async(std::launch::async, sender, 0xB1000002u, 22);
    EXPECT_EQ(GetWithin(first, "first sender"), 0);
    EXPECT_EQ(GetWithin(second, "second sender"), 0);
    // The last posts may still be delivered: unsetting waits for that, then the receiver may go.
    notify.SetUINotifier(nullptr);
}

TEST(Notify, WaitingPostFromInsideAReceiverIsDeliveredInline)
{
    CNotify notify;
    FakeUINotify ui;
    ui.SetResult(0xB1000020u, 5);
    ui.SetResult(0xA1000010u, 3);
    bool innerDelivered = false;
    int innerResult = -1;
    ui.SetCallback([&](unsigned int code, uintptr_t, int*) {
        if (code == 0xA1000010u)
            innerDelivered = notify.PostNotification(0xB1000020u, 0, &innerResult);
    });
    notify.SetUINotifier(&ui);

    auto outer = std::async(std::launch::async, [&] {
        int result = -1;
        const bool delivered = notify.PostNotification(0xA1000010u, 0, &result);
        return delivered ? result : -2;
    });
    EXPECT_EQ(GetWithin(outer, "the outer waiting post"), 3);
    EXPECT_TRUE(innerDelivered);
    EXPECT_EQ(innerResult, 5);
    const auto records = ui.Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].nCode, 0xA1000010u);
    EXPECT_EQ(records[1].nCode, 0xB1000020u);
}

TEST(Notify, DestroyReleasesABlockedSenderAndFreesWhatStaysQueued)
{
    std::vector<std::wstring> debugLines;
    std::mutex debugMutex;
    platform::SetDebugOutputSinkForTesting([&](std::wstring_view line) {
        std::lock_guard lock(debugMutex);
        debugLines.emplace_back(line);
    });

    FakeUINotify ui;
    KzoInterface::GetInstance()->RegisterUINotifier(&ui);
    INotify* pNotify = KzoInterface::GetNotify();
    ASSERT_NE(pNotify, nullptr);

    ui.HoldNextDelivery();
    ASSERT_TRUE(pNotify->PostNotification(0x21000001u, 0, nullptr));
    ASSERT_TRUE(ui.WaitUntilHolding());
    for (int i = 0; i < 10000; ++i) {
        // Every other one carries a text buffer that only the notifier can free now.
        const bool text = i % 2 == 0;
        const uintptr_t payload = text ? reinterpret_cast<uintptr_t>(new wchar_t[1024]()) : 0;
        ASSERT_TRUE(pNotify->PostNotification(text ? 0x210003F0u : 0x21000002u, payload, nullptr));
    }

    auto blocked = std::async(std::launch::async, [pNotify] {
        int result = -1;
        const bool delivered = pNotify->PostNotification(0xB10003F4u, 0, &result);
        return std::make_pair(delivered, result);
    });
    auto destroyer = std::async(std::launch::async, [] { KzoInterface::Destroy(); });

    const auto [delivered, result] = GetWithin(blocked, "the blocked sender");
    EXPECT_FALSE(delivered);
    EXPECT_EQ(result, 0);
    // The notifier is stopping (its delivery is still held): it takes nothing more.
    int late = -1;
    EXPECT_FALSE(pNotify->PostNotification(0xB10003F5u, 0, &late));
    EXPECT_EQ(late, 0);
    EXPECT_FALSE(pNotify->PostNotification(0x21000004u, 0, nullptr));

    ui.ReleaseHold();
    GetWithin(destroyer, "Destroy");
    platform::SetDebugOutputSinkForTesting({});

    EXPECT_EQ(KzoInterface::GetNotify(), nullptr);
    EXPECT_EQ(ui.Count(), 1u);
    std::lock_guard lock(debugMutex);
    ASSERT_EQ(debugLines.size(), 1u);
    // The blocked sender's own notification is among them when it was queued before the stop.
    const bool counted = debugLines[0].find(L"10000") != std::wstring::npos ||
                         debugLines[0].find(L"10001") != std::wstring::npos;
    EXPECT_TRUE(counted) << testing::PrintToString(debugLines[0]);
}
