// The model's thread contract under load: a notifier receiver unset while it is being called, a
// data-path walk over pins while the diagram is rewired, a history callback racing the deletion
// of its converter. Bounded loops, no sleeps; the ThreadSanitizer build sees any race left.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kzo/items/Signal.h"
#include "kzo/model/CallbackGate.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/Notify.h"
#include "kzo/tests/WiredTestItem.h"

namespace {

// Upper bound for posts and rewirings, but a lower bound for the data-path walks.
constexpr int kThreadLoops = 2000;

// Fails the test instead of letting a deadlock hang it.
void WaitWithin(std::future<void>& future, const char* what)
{
    if (future.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        std::fprintf(stderr, "%s did not finish within 60 s: deadlock\n", what);
        // Aborts the process because a normal test failure would hang too: the destructor of a
        // std::async future waits for its thread.
        std::abort();
    }
    // Rethrows here an exception that ended the thread.
    future.get();
}

// Counts its calls and whether one ran after its unset had returned.
class CCountingReceiver : public IUINotify {
public:
    void ILNotification(unsigned int, uintptr_t, int*) override { Called(); }
    void HixNotification(unsigned int, uintptr_t, int*) override { Called(); }

    // The late check comes first, so a call that starts after the unset is counted even if it ends
    // at once. m_nCalls rises before m_bInCall is set, so a count of 1 can be seen while the flag
    // is still false.
    void Called()
    {
        if (m_bUnsetReturned.load())
            m_nLateCalls.fetch_add(1);
        m_nCalls.fetch_add(1);
        m_bInCall = true;
        if (m_pfnInside)
            m_pfnInside();
        m_bInCall = false;
    }

    std::atomic<int> m_nCalls{0};
    std::atomic<int> m_nLateCalls{0};
    std::atomic<bool> m_bInCall{false};
    std::atomic<bool> m_bUnsetReturned{false};
    // Not atomic, so it must be set before the receiver is handed to the notifier.
    std::function<void()> m_pfnInside;
};

}  // namespace

TEST(ThreadContract, ANotifierReceiverUnsetDuringDeliveryIsNeverCalledAfterwards)
{
    for (int nRound = 0; nRound < 50; ++nRound) {
        CNotify notify;
        CCountingReceiver receiver;
        notify.SetUINotifier(&receiver);
        std::atomic<bool> bPosting{true};
        auto poster = std::async(std::launch::async, [&] {
            for (int i = 0; i < kThreadLoops && bPosting.load(); ++i)
                notify.PostNotification(0x210003F4u, 0, nullptr);
        });
        // Unset once deliveries are under way, while more are queued.
        while (receiver.m_nCalls.load() == 0) {
            std::this_thread::yield();
        }
        notify.SetUINotifier(nullptr);
        // Set only once the unset has returned, so a call that finds it true is a late one. The
        // unset also has to wait for a delivery in progress, which the next check confirms.
        receiver.m_bUnsetReturned = true;
        EXPECT_FALSE(receiver.m_bInCall.load());
        bPosting = false;
        WaitWithin(poster, "posting");
        int nResult = 0;
        notify.PostNotification(KZO_NOTIFY_WAIT | 0x210003F4u, 0, &nResult);   // drains the queue
        EXPECT_EQ(receiver.m_nLateCalls.load(), 0);
    }
}

// Here the unset must not wait for the running call, because that call is its own caller and the
// two would block each other.
TEST(ThreadContract, AReceiverMayUnsetItselfFromInsideItsCall)
{
    CNotify notify;
    CCountingReceiver receiver;
    receiver.m_pfnInside = [&] { notify.SetUINotifier(nullptr); };
    notify.SetUINotifier(&receiver);
    int nResult = 0;
    // Posts from a second thread so that a deadlock ends in WaitWithin's time limit and not in a
    // hanging test.
    auto waiter = std::async(std::launch::async,
                             [&] { notify.PostNotification(KZO_NOTIFY_WAIT | 0x210003F4u, 0, &nResult); });
    WaitWithin(waiter, "a self-unset");
    // With no receiver left, a waiting post must still return, and the count stays at 1.
    notify.PostNotification(KZO_NOTIFY_WAIT | 0x210003F4u, 0, &nResult);
    EXPECT_EQ(receiver.m_nCalls.load(), 1);
}

TEST(ThreadContract, DataPathPinWalksSeeWholeConnectionListsWhileTheDiagramIsRewired)
{
    CWiredTestItem source(1, kTestPlainItemType, {}, {kTestPinOut100});
    std::vector<std::unique_ptr<CWiredTestItem>> targets;
    for (int32_t i = 0; i < 4; ++i)
        targets.push_back(std::make_unique<CWiredTestItem>(
            10 + i, kTestPlainItemType, std::vector<EKzoPinType>{kTestPinIn101}, std::vector<EKzoPinType>{}));
    CKzoPin* pOut = source.Out(0);
    ASSERT_EQ(CKzoItem::ConnectItem(&source, pOut, targets[0].get(), targets[0]->In(0)), 0);
    const int32_t nValue = 7;
    auto pSignal = std::make_shared<tagSSignal>(0, 1, SIGNAL_DATA_INT32, &nValue, 1.0f, L"V", L"x");

    std::atomic<bool> bRewiring{true};
    auto dataPath = std::async(std::launch::async, [&] {
        // At least as many walks as rewirings, however the threads are scheduled.
        for (int nWalks = 0; bRewiring.load() || nWalks < kThreadLoops; ++nWalks) {
            pOut->FillData(pSignal);
            // The local pointer holds one list for the whole walk, whatever the main thread
            // connects or removes meanwhile.
            const CKzoPin::ConnectionsPtr pSnapshot = pOut->ConnectionSnapshot();
            for (const CKzoPin::SConnectionInfo& info : *pSnapshot)
                ASSERT_NE(info.pPin, nullptr);
        }
    });
    for (int i = 0; i < kThreadLoops; ++i) {
        // Cycles through targets 1, 2 and 3, for example i = 4 gives 2. Target 0 stays connected,
        // so one connection and its signal must be left at the end.
        CWiredTestItem& target = *targets[1 + i % 3];
        ASSERT_EQ(CKzoItem::ConnectItem(&source, pOut, &target, target.In(0)), 0);
        CKzoItem::RemoveConnection(&source, pOut, &target, target.In(0));
    }
    bRewiring = false;
    WaitWithin(dataPath, "the data path");
    EXPECT_EQ(pOut->GetConnections().size(), 1u);
    EXPECT_EQ(targets[0]->In(0)->GetData(), pSignal);
}

TEST(ThreadContract, AClosedCallbackGateRunsNothingAndWaitsForARunningCall)
{
    for (int nRound = 0; nRound < 200; ++nRound) {
        auto pGate = std::make_shared<CCallbackGate>();
        std::atomic<int> nAfterClose{0};
        std::atomic<bool> bClosed{false};
        auto caller = std::async(std::launch::async, [pGate, &nAfterClose, &bClosed] {
            for (int i = 0; i < 100; ++i)
                pGate->Call([&] {
                    if (bClosed.load())
                        nAfterClose.fetch_add(1);
                });
        });
        pGate->Close();
        // Follows Close, which waits for a running call. A body that reads true has therefore
        // started, or gone on running, after Close returned.
        bClosed = true;
        WaitWithin(caller, "the caller");
        EXPECT_EQ(nAfterClose.load(), 0);
    }
    // Closing from inside a call does not wait for itself.
    CCallbackGate gate;
    // The call still reports true, since its body ran; the next one finds the gate closed and
    // gives false.
    EXPECT_TRUE(gate.Call([&] { gate.Close(); }));
    EXPECT_FALSE(gate.Call([] {}));
}
