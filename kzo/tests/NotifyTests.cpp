/*
 * Exercises the notifier, which routes each posted notification by the bits of its code and hands
 * it to the registered receiver, as a rule on its own delivery thread. A plain post returns once
 * queued; a waiting post blocks until it is answered, withdrawn, timed out or cut off by the stop.
 * Tests therefore flush, or wait for a marker, before they read what a receiver recorded. The
 * later tests hold a delivery at a chosen point to force each of these endings, then check the
 * answer, the log line and who freed the payload. The last ones compare the table of notifications
 * with the code bits.
 */
#include "kzo/model/KzoInterface.h"
#include "kzo/model/ModelRecords.h"
#include "kzo/model/Notify.h"
#include "kzo/model/NotifyCodes.h"
#include "kzo/tests/support/FakeHix.h"
#include "kzo/tests/support/FakeUINotify.h"
#include "kzo/tests/support/NotifierTestHelpers.h"
#include "platform/DebugOutput.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace {

using Op = FakeUINotify::EOperation;

// Fails the test instead of letting a deadlock hang it.
template <typename T>
T GetWithin(std::future<T>& future, const char* what)
{
    // Aborts rather than fails, because the destructor of a future from std::async waits for its
    // thread: a failed assertion would hang in the very deadlock it reports.
    if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        std::fprintf(stderr, "%s did not finish within 30 s: the notifier deadlocked\n", what);
        std::abort();
    }
    return future.get();
}

}  // namespace

// The first hex digit of a code names the sender and the second the receiver: 0x21 goes from 2 to
// 1. Each receiver has two entry points, one for each possible sender. Codes sent to oneself
// (0x11, 0x22), from an unknown sender (0x41) or to nobody (0x20) reach no one.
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
        // New for every case, so that records of an earlier code cannot count for this one.
        FakeUINotify receivers[3];
        notify.SetUINotifier(&receivers[0]);
        notify.SetILNotifier(&receivers[1]);
        notify.SetHixNotifier(&receivers[2]);
        // True for the dropped codes as well: the return says that the notifier took the post, not
        // that somebody received it.
        ASSERT_TRUE(notify.PostNotification(c.code, 42, nullptr));
        // Delivery happens on another thread; without the flush the records could still be empty.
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
    // Must come before the receiver is unset, or the two posts to it might find nobody.
    ASSERT_TRUE(FlushNotifier(&notify));
    // A dropped text notification has its buffer freed by the notifier (the leak check sees it).
    notify.SetUINotifier(nullptr);
    // This code carries a text, so its payload is an allocated buffer that passes to the notifier
    // with the post.
    EXPECT_TRUE(notify.PostNotification(0x210003F0u, reinterpret_cast<uintptr_t>(new wchar_t[1024]()), nullptr));
    ASSERT_TRUE(FlushNotifier(&notify));
    notify.SetUINotifier(&ui);
    notify.SetILNotifier(&model);
    // Has the same low digits as the text code, but its payload is a plain number and arrives as
    // 5.
    EXPECT_TRUE(notify.PostNotification(0x120003F0u, 5, nullptr));
    ASSERT_TRUE(FlushNotifier(&notify));

    const auto records = ui.Records();
    // Two and not three: the text was posted while no user interface was registered, and
    // registering it again does not bring the text back.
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

    // A plain post must leave the result pointer alone; by the time of delivery the caller's
    // variable may be long gone.
    int sentinel = -99;
    // The codes end at 0x210003E7, below the text code 0x210003F0, so no payload i is taken for a
    // buffer.
    for (unsigned int i = 0; i < 1000; ++i)
        ASSERT_TRUE(notify.PostNotification(0x21000000u + i, i, &sentinel));
    int result = -1;
    // The added 0x80 in the top byte, 0xB1 instead of 0x31, makes the post wait. It is queued
    // behind the other thousand, so its return also proves that they were delivered, and no flush
    // is needed.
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
    // Receiver 2 was never set. Having nobody to ask is not a failure: the post returns true and
    // replaces the -1 by 0.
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

    // Mixes waiting and plain posts, so that the queue holds both kinds from both threads. Each
    // thread expects its own number, and a result delivered to the wrong sender counts as a
    // mismatch.
    auto sender = [&notify](unsigned int code, int expected) {
        int mismatches = 0;
        for (int i = 0; i < 300; ++i) {
            // Reset for each post, so that a result left from the round before cannot pass for a
            // new one.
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

// The inner post comes from the delivery thread itself. If it were queued, that thread would wait
// for a delivery only it could make, so it has to be delivered on the spot.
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

    // Runs on another thread so that a deadlock ends in GetWithin's time limit rather than in a
    // hanging test.
    auto outer = std::async(std::launch::async, [&] {
        int result = -1;
        const bool delivered = notify.PostNotification(0xA1000010u, 0, &result);
        // -2 is neither an expected result nor the initial -1, so a post that was not delivered
        // stands out.
        return delivered ? result : -2;
    });
    EXPECT_EQ(GetWithin(outer, "the outer waiting post"), 3);
    EXPECT_TRUE(innerDelivered);
    EXPECT_EQ(innerResult, 5);
    const auto records = ui.Records();
    // The outer one is recorded first, although its delivery ends last.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].nCode, 0xA1000010u);
    EXPECT_EQ(records[1].nCode, 0xB1000020u);
}

// Stops the notifier while one delivery is held, 10000 notifications are queued and one sender
// waits. The sender must be let go at once, the held delivery may finish, and the rest is freed
// and reported in a single debug line.
TEST(Notify, DestroyReleasesABlockedSenderAndFreesWhatStaysQueued)
{
    std::vector<std::wstring> debugLines;
    std::mutex debugMutex;
    // The sink refers to local variables, so it is taken out again below before they go.
    platform::SetDebugOutputSinkForTesting([&](std::wstring_view line) {
        std::lock_guard lock(debugMutex);
        debugLines.emplace_back(line);
    });

    FakeUINotify ui;
    KzoInterface::GetInstance()->RegisterUINotifier(&ui);
    INotify* pNotify = KzoInterface::GetNotify();
    ASSERT_NE(pNotify, nullptr);

    // The hold is set before the post that runs into it. Once the receiver reports holding, the
    // delivery thread is stuck and whatever is posted next stays queued.
    ui.HoldNextDelivery();
    ASSERT_TRUE(pNotify->PostNotification(0x21000001u, 0, nullptr));
    ASSERT_TRUE(ui.WaitUntilHolding());
    for (int i = 0; i < 10000; ++i) {
        // Every other one carries a text buffer that only the notifier can free now.
        const bool text = i % 2 == 0;
        const uintptr_t payload = text ? reinterpret_cast<uintptr_t>(new wchar_t[1024]()) : 0;
        ASSERT_TRUE(pNotify->PostNotification(text ? 0x210003F0u : 0x21000002u, payload, nullptr));
    }

    // Takes a thread of its own because it blocks; its answer could only come after the 10000 in
    // front of it.
    auto blocked = std::async(std::launch::async, [pNotify] {
        int result = -1;
        const bool delivered = pNotify->PostNotification(0xB10003F4u, 0, &result);
        return std::make_pair(delivered, result);
    });
    // Also needs its own thread: Destroy cannot finish before the held delivery returns, and this
    // thread is the one that releases it.
    auto destroyer = std::async(std::launch::async, [] { KzoInterface::Destroy(); });

    // Returns while the delivery is still held, so the stop releases waiting senders first and
    // only then waits for the receiver.
    const auto [delivered, result] = GetWithin(blocked, "the blocked sender");
    EXPECT_FALSE(delivered);
    EXPECT_EQ(result, 0);
    // The notifier is stopping (its delivery is still held): it takes nothing more.
    int late = -1;
    // The pointer is still valid here, since Destroy cannot complete before the hold is released.
    EXPECT_FALSE(pNotify->PostNotification(0xB10003F5u, 0, &late));
    EXPECT_EQ(late, 0);
    EXPECT_FALSE(pNotify->PostNotification(0x21000004u, 0, nullptr));

    ui.ReleaseHold();
    GetWithin(destroyer, "Destroy");
    platform::SetDebugOutputSinkForTesting({});

    EXPECT_EQ(KzoInterface::GetNotify(), nullptr);
    // Only the held one arrived; nothing queued behind it is delivered during the stop.
    EXPECT_EQ(ui.Count(), 1u);
    std::lock_guard lock(debugMutex);
    ASSERT_EQ(debugLines.size(), 1u);
    // The blocked sender's own notification is among them when it was queued before the stop.
    const bool counted = debugLines[0].find(L"10000") != std::wstring::npos ||
                         debugLines[0].find(L"10001") != std::wstring::npos;
    EXPECT_TRUE(counted) << testing::PrintToString(debugLines[0]);
}

// --- how a waiting post ends, and the table of notifications

namespace notify_question_test {
namespace {

using namespace std::chrono_literals;

// An upper limit for things that should happen at once, so a passing test does not wait this long.
constexpr auto kGenerous = 30s;

template <typename T>
T GetWithin(std::future<T>& future, const char* what)
{
    if (future.wait_for(kGenerous) != std::future_status::ready) {
        std::fprintf(stderr, "%s did not finish within 30 s: the notifier deadlocked\n", what);
        std::abort();
    }
    return future.get();
}

// A user-interface receiver that answers every question with its answer, and holds the next
// delivery when told: until released or until the delivery's stop token is requested. It takes
// what a delivery hands over, as the real receiver does.
class CQuestionReceiver : public IUINotify {
public:
    // What one delivery looked like from inside the receiver. The thread tells a delivery made
    // directly on the asking thread from one made by the delivery thread.
    struct SSeen {
        unsigned int nCode;
        std::thread::id thread;
        bool bTookPayload;
        bool bStopped;   // the delivery's stop token ended its hold
    };

    // The answer should not be 0, which is what an unanswered question returns.
    explicit CQuestionReceiver(INotify& notify, int nAnswer = 7) : m_notify(notify), m_nAnswer(nAnswer) {}

    void ILNotification(unsigned int nCode, uintptr_t payload, int* pResult) override { Receive(nCode, payload, pResult); }
    void HixNotification(unsigned int nCode, uintptr_t payload, int* pResult) override { Receive(nCode, payload, pResult); }

    // Has to be called before the post that is to be held. It holds one delivery only and cancels
    // an earlier release.
    void HoldNext()
    {
        std::lock_guard lock(m_mutex);
        m_bHoldNext = true;
        m_bReleased = false;
    }
    // Returns false if no delivery was held within the time limit, so callers have to check the
    // result.
    bool WaitUntilHolding()
    {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, kGenerous, [this] { return m_bHolding; });
    }
    void Release()
    {
        std::lock_guard lock(m_mutex);
        m_bReleased = true;
        m_cv.notify_all();
    }
    bool WaitForSeen(size_t n)
    {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, kGenerous, [&] { return m_seen.size() >= n; });
    }
    // Returns a copy, because the delivery thread may add an entry as soon as the lock is gone.
    std::vector<SSeen> Seen() const
    {
        std::lock_guard lock(m_mutex);
        return m_seen;
    }

private:
    // Takes the payload, holds if told to, answers if the code waits, and records last. Since the
    // record comes after the hold, a delivery that runs on another thread meanwhile is listed
    // before the held one.
    void Receive(unsigned int nCode, uintptr_t payload, int* pResult)
    {
        // What is taken is freed at the end of this statement, before any hold. The take for the
        // wrong kind of code returns null and leaves the payload to the notifier.
        const bool bTook = kzo_notify::TakeText(nCode, payload) != nullptr ||
                           kzo_notify::TakeVersionConflict(nCode, payload) != nullptr;
        const std::stop_token token = m_notify.DeliveryStopToken();
        // Made before the lock: a token stopped already runs the callback at once.
        const std::stop_callback wake(token, [this] {
            // The lock is needed although no flag changes here: without it the wake-up could fall
            // between the check of the token and the start of the wait, and be lost.
            std::lock_guard lock(m_mutex);
            m_cv.notify_all();
        });
        // Declared after the callback and so unlocked before the callback is destroyed. That
        // destructor waits for a callback running on another thread, which itself needs this
        // mutex; the other order could deadlock.
        std::unique_lock lock(m_mutex);
        bool bStopped = false;
        if (m_bHoldNext) {
            // Cleared before waiting, since the wait gives up the mutex and a second delivery on
            // another thread must pass without being held.
            m_bHoldNext = false;
            m_bHolding = true;
            m_cv.notify_all();
            m_cv.wait_for(lock, kGenerous, [&] { return m_bReleased || token.stop_requested(); });
            // Asks the token and not the release flag, so a hold that ended by the token is told
            // apart from one that was released.
            bStopped = token.stop_requested();
            m_bHolding = false;
        }
        // Only a waiting post has a sender whose result may be written.
        if (KzoNotifyWaits(nCode))
            *pResult = m_nAnswer;
        m_seen.push_back({nCode, std::this_thread::get_id(), bTook, bStopped});
        m_cv.notify_all();
    }

    INotify& m_notify;
    const int m_nAnswer;
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_bHoldNext = false;
    bool m_bHolding = false;
    bool m_bReleased = false;
    std::vector<SSeen> m_seen;
};

// The hub's run log, where the notifier writes its lines.
class RunLog : public FakeHix {
public:
    // The hub is shared by the whole program, so only one log can be in place at a time. Tests
    // make it before the notifier, so that lines written while the notifier stops still arrive.
    RunLog() { KzoInterface::GetInstance()->RegisterHixInterface(this); }
    ~RunLog() override { KzoInterface::GetInstance()->RegisterHixInterface(nullptr); }
    RunLog(const RunLog&) = delete;
    RunLog& operator=(const RunLog&) = delete;

    int WriteToLog(unsigned int nLevel, const wchar_t* pszText) override
    {
        // The line is stored before the lock is taken: a waiting test then either finds it when it
        // checks or is already asleep and gets woken.
        const int nResult = FakeHix::WriteToLog(nLevel, pszText);
        std::lock_guard lock(m_mutex);
        m_cv.notify_all();
        return nResult;
    }
    std::vector<std::wstring> Lines() const
    {
        std::vector<std::wstring> lines;
        for (const auto& [nLevel, strText] : LogLines())
            lines.push_back(strText);
        return lines;
    }
    bool WaitForLines(size_t n)
    {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, kGenerous, [&] { return LogLines().size() >= n; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
};

std::unique_ptr<SLumoVersionConflictInfo> Conflict()
{
    auto pConflict = std::make_unique<SLumoVersionConflictInfo>();
    pConflict->m_strMessage = L"2.6.12";
    return pConflict;
}

// The question of the case, with a payload that only its row's owner may free.
int Ask(INotify& notify, unsigned int nCode)
{
    // Every code but the version conflict asks the TFTP question, so the function serves these two
    // codes only.
    if (nCode == HIX_NOTIFY_VERSION_CONFLICT)
        return kzo_notify::AskVersionConflict(&notify, HIX_NOTIFY_VERSION_CONFLICT, Conflict());
    return kzo_notify::AskText(&notify, HIX_NOTIFY_TFTP_TIMEOUT, L"init_lmqf.fs");
}

// The same through the raw post, for its return.
std::pair<bool, int> AskRaw(INotify& notify, unsigned int nCode)
{
    // release() gives up the local ownership with the post. From then on the notifier or the
    // receiver has to free the payload, even if the post returns false.
    uintptr_t payload = 0;
    if (nCode == HIX_NOTIFY_VERSION_CONFLICT) {
        payload = reinterpret_cast<uintptr_t>(Conflict().release());
    } else {
        // Room for the 12 characters and their terminator.
        auto text = std::make_unique<wchar_t[]>(16);
        std::wcscpy(text.get(), L"init_lmqf.fs");
        payload = reinterpret_cast<uintptr_t>(text.release());
    }
    // -1 shows whether the post wrote an answer, since 0 is a valid one.
    int nAnswer = -1;
    const bool bReturn = notify.PostNotification(nCode, payload, &nAnswer);
    return {bReturn, nAnswer};
}

enum class EEnd {
    Answered,
    AnsweredOnTheUIThread,
    ReceiverChangedMidDelivery,
    WithdrawnWhileQueued,
    WithdrawnMidDelivery,
    WithdrawnBeforeItWasPosted,
    TimedOutWhileQueued,
    TimedOutMidDelivery,
    NotifierStopped,
    NoReceiver,
};

}  // namespace

// One row per ending. A question that was answered or had nobody to go to returns true and logs
// nothing. One that was withdrawn, timed out or cut off returns false with the answer 0 and leaves
// exactly one log line. In every row the payload is freed once, by the receiver if the delivery
// had begun and by the notifier otherwise.
TEST(NotifyQuestions, EveryWayAWaitingPostEndsAnswersTheSenderLogsAndFreesThePayloadOnce)
{
    struct Case {
        const char* name;
        EEnd eEnd;
        unsigned int nCode;
        bool bReturn;
        int nAnswer;
        const wchar_t* pszLog;   // what the one run-log line holds; null: no line
        bool bReceiverTook;      // else the notifier freed the payload, or nobody held one
    };
    const Case cases[] = {
        {"answered", EEnd::Answered, HIX_NOTIFY_TFTP_TIMEOUT, true, 7, nullptr, true},
        {"answered on the user-interface thread", EEnd::AnsweredOnTheUIThread, HIX_NOTIFY_VERSION_CONFLICT, true, 7,
         nullptr, true},
        {"receiver changed mid-delivery", EEnd::ReceiverChangedMidDelivery, HIX_NOTIFY_VERSION_CONFLICT, false, 0,
         L"HIX_NOTIFY_VERSION_CONFLICT withdrawn", true},
        {"withdrawn while queued", EEnd::WithdrawnWhileQueued, HIX_NOTIFY_TFTP_TIMEOUT, false, 0,
         L"HIX_NOTIFY_TFTP_TIMEOUT withdrawn", false},
        {"withdrawn mid-delivery", EEnd::WithdrawnMidDelivery, HIX_NOTIFY_TFTP_TIMEOUT, false, 0,
         L"HIX_NOTIFY_TFTP_TIMEOUT withdrawn", true},
        {"withdrawn before it was posted", EEnd::WithdrawnBeforeItWasPosted, HIX_NOTIFY_VERSION_CONFLICT, false, 0,
         L"HIX_NOTIFY_VERSION_CONFLICT withdrawn", false},
        {"timed out while queued", EEnd::TimedOutWhileQueued, HIX_NOTIFY_VERSION_CONFLICT, false, 0,
         L"HIX_NOTIFY_VERSION_CONFLICT unanswered after 50 ms", false},
        {"timed out mid-delivery", EEnd::TimedOutMidDelivery, HIX_NOTIFY_TFTP_TIMEOUT, false, 0,
         L"HIX_NOTIFY_TFTP_TIMEOUT unanswered after 50 ms", true},
        {"notifier stopped", EEnd::NotifierStopped, HIX_NOTIFY_VERSION_CONFLICT, false, 0,
         L"HIX_NOTIFY_VERSION_CONFLICT left unanswered as the notifier stops", false},
        {"no receiver", EEnd::NoReceiver, HIX_NOTIFY_VERSION_CONFLICT, true, 0, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Outlives the notifier, which may still log while it is being destroyed.
        RunLog log;
        // Held by pointer because one ending destroys the notifier in the middle of the case, and
        // all others do so before the log is read.
        auto pNotify = std::make_unique<CNotify>();
        CNotify& notify = *pNotify;
        CQuestionReceiver receiver(notify);
        CQuestionReceiver other(notify);
        notify.SetUINotifier(&receiver);
        // Keeps the delivery thread inside a delivery, so that a question stays queued.
        const auto block = [&] {
            // The notice that gets stuck here is recorded once it is released, which is why some
            // cases below expect one entry although the question was never delivered.
            receiver.HoldNext();
            ASSERT_TRUE(kzo_notify::PostValue(&notify, HIX_NOTIFY_CONNECTION_STATE, 1));
            ASSERT_TRUE(receiver.WaitUntilHolding());
        };
        // Asks from another thread, so that this one stays free to withdraw, change the receiver
        // or stop the notifier while the question waits.
        const auto askElsewhere = [&] {
            return std::async(std::launch::async, [&] { return AskRaw(notify, c.nCode); });
        };

        std::pair<bool, int> result{};
        switch (c.eEnd) {
        case EEnd::Answered:
            result = AskRaw(notify, c.nCode);
            break;
        case EEnd::AnsweredOnTheUIThread: {
            // Makes the test's own thread the user-interface thread, so its questions go straight
            // to the receiver without the queue.
            notify.SetUIThread(std::this_thread::get_id());
            // The delivery thread is busy elsewhere: the question does not wait for it.
            block();
            result = AskRaw(notify, c.nCode);
            receiver.Release();
            ASSERT_TRUE(receiver.WaitForSeen(2));
            const auto seen = receiver.Seen();
            // The question comes first although it was posted second: the notice is recorded only
            // after its release.
            EXPECT_EQ(seen[0].nCode, c.nCode);
            EXPECT_EQ(seen[0].thread, std::this_thread::get_id());
            break;
        }
        case EEnd::ReceiverChangedMidDelivery: {
            receiver.HoldNext();
            auto asked = askElsewhere();
            ASSERT_TRUE(receiver.WaitUntilHolding());
            // Has to end the running delivery through its stop token, since nobody calls Release
            // here; the receiver would otherwise sit out its full hold.
            notify.SetUINotifier(&other);
            result = GetWithin(asked, "the question");
            EXPECT_TRUE(receiver.Seen().back().bStopped);
            // The interrupted question is not asked again at the new receiver.
            EXPECT_TRUE(other.Seen().empty());
            break;
        }
        case EEnd::WithdrawnWhileQueued: {
            block();
            auto asked = askElsewhere();
            // Without this the withdrawal could come before the post, which is a different ending
            // with its own row.
            ASSERT_TRUE(notify.WaitForQueuedQuestionsForTesting(1, kGenerous));
            {
                // The withdrawal lasts as long as this object, so the sender's return is awaited
                // inside the scope.
                const CNotifyWithdrawal withdrawal = notify.WithdrawQuestions();
                result = GetWithin(asked, "the question");
            }
            receiver.Release();
            ASSERT_TRUE(FlushNotifier(&notify));
            EXPECT_EQ(receiver.Seen().size(), 1u) << "a withdrawn question is not delivered";
            break;
        }
        case EEnd::WithdrawnMidDelivery: {
            receiver.HoldNext();
            auto asked = askElsewhere();
            ASSERT_TRUE(receiver.WaitUntilHolding());
            const CNotifyWithdrawal withdrawal = notify.WithdrawQuestions();
            result = GetWithin(asked, "the question");
            // The sender may be let go before the receiver has recorded its delivery, so the
            // record needs a wait of its own.
            ASSERT_TRUE(receiver.WaitForSeen(1));
            EXPECT_TRUE(receiver.Seen()[0].bStopped);
            break;
        }
        case EEnd::WithdrawnBeforeItWasPosted: {
            {
                // The guard also covers questions posted while it lives: this one is turned down
                // before it reaches the receiver.
                const CNotifyWithdrawal withdrawal = notify.WithdrawQuestions();
                result = AskRaw(notify, c.nCode);
            }
            ASSERT_TRUE(FlushNotifier(&notify));
            EXPECT_TRUE(receiver.Seen().empty());
            break;
        }
        case EEnd::TimedOutWhileQueued: {
            // Replaces the 300 s of the table, or the case would take five minutes.
            notify.SetWaitLimitForTesting(50ms);
            // The receiver stays busy for the whole 50 ms, so the time runs out in the queue. The
            // question can be asked on this thread because the limit brings it back.
            block();
            result = AskRaw(notify, c.nCode);
            receiver.Release();
            ASSERT_TRUE(FlushNotifier(&notify));
            EXPECT_EQ(receiver.Seen().size(), 1u) << "a question taken back is not delivered";
            break;
        }
        case EEnd::TimedOutMidDelivery:
            notify.SetWaitLimitForTesting(50ms);
            // The question itself is held this time, so its payload has already been taken when
            // the time runs out.
            receiver.HoldNext();
            result = AskRaw(notify, c.nCode);
            // The late answer changes nothing.
            receiver.Release();
            ASSERT_TRUE(receiver.WaitForSeen(1));
            // Running out of time lets the sender go but does not request the stop token; the
            // receiver stays until it is released.
            EXPECT_FALSE(receiver.Seen()[0].bStopped);
            break;
        case EEnd::NotifierStopped: {
            block();
            auto asked = askElsewhere();
            ASSERT_TRUE(notify.WaitForQueuedQuestionsForTesting(1, kGenerous));
            // Destroying the notifier waits for the held delivery, so it needs a thread of its
            // own. From here on the reference notify must not be used.
            auto stopping = std::async(std::launch::async, [&] { pNotify.reset(); });
            // Awaited before the release: the sender has to be let go while the delivery thread is
            // still stuck.
            result = GetWithin(asked, "the question");
            receiver.Release();
            GetWithin(stopping, "the notifier's stop");
            break;
        }
        case EEnd::NoReceiver:
            notify.SetUINotifier(nullptr);
            result = AskRaw(notify, c.nCode);
            break;
        }
        EXPECT_EQ(result.first, c.bReturn);
        EXPECT_EQ(result.second, c.nAnswer);

        // The delivery (if any) is over: whoever took the payload has freed it by now.
        if (pNotify)
            pNotify->SetUINotifier(nullptr);
        bool bTook = false;
        // Skips the notice that kept the delivery thread busy. If the question never arrived,
        // nothing was taken by the receiver.
        for (const auto& seen : receiver.Seen()) {
            if (seen.nCode == c.nCode)
                bTook = seen.bTookPayload;
        }
        EXPECT_EQ(bTook, c.bReceiverTook);
        // The log is read only after the notifier has gone, so that a second line written during
        // its stop would be seen as well.
        pNotify.reset();
        const std::vector<std::wstring> lines = log.Lines();
        if (c.pszLog == nullptr) {
            EXPECT_TRUE(lines.empty()) << testing::PrintToString(lines);
        } else {
            ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(lines);
            EXPECT_NE(lines[0].find(c.pszLog), std::wstring::npos) << testing::PrintToString(lines[0]);
        }
    }
}

// The typed questions return just a number, so a missing notifier, a missing receiver and a
// withdrawal all look alike: the row's default, 0. The receiver answers 1 to be told apart from
// that.
TEST(NotifyQuestions, TheTypedQuestionGivesTheAnswerOrTheRowsDefault)
{
    CNotify notify;
    CQuestionReceiver receiver(notify, 1);
    EXPECT_EQ(kzo_notify::Ask(nullptr, HIX_NOTIFY_ASK_RESUME), 0);
    // The conflict record is handed over even though there is no notifier; the leak check would
    // show it if nobody freed it.
    EXPECT_EQ(kzo_notify::AskVersionConflict(nullptr, HIX_NOTIFY_VERSION_CONFLICT, Conflict()), 0);
    EXPECT_EQ(kzo_notify::Ask(&notify, HIX_NOTIFY_ASK_RESUME), 0);   // nobody to ask
    notify.SetUINotifier(&receiver);
    EXPECT_EQ(kzo_notify::Ask(&notify, HIX_NOTIFY_ASK_RESUME), 1);
    EXPECT_EQ(Ask(notify, HIX_NOTIFY_TFTP_TIMEOUT), 1);
    {
        const CNotifyWithdrawal withdrawal = notify.WithdrawQuestions();
        EXPECT_EQ(kzo_notify::Ask(&notify, HIX_NOTIFY_ASK_RESUME), 0);
    }
    // The withdrawal ended with its guard.
    EXPECT_EQ(kzo_notify::Ask(&notify, HIX_NOTIFY_INIT_SCRIPT_FAULTY), 1);
    notify.SetUINotifier(nullptr);
}

TEST(NotifyQuestions, AQuestionFromTheUIThreadRunsThereWhileTheDeliveryThreadIsInsideTheReceiver)
{
    CNotify notify;
    CQuestionReceiver receiver(notify);
    notify.SetUINotifier(&receiver);
    notify.SetUIThread(std::this_thread::get_id());
    // The delivery thread is inside the receiver with a question of its own, from elsewhere.
    receiver.HoldNext();
    // Asked from another thread, so it goes through the queue and is held by the delivery thread.
    auto asked = std::async(std::launch::async, [&] { return kzo_notify::Ask(&notify, HIX_NOTIFY_ASK_RESUME); });
    ASSERT_TRUE(receiver.WaitUntilHolding());
    // Would never return if it waited for the delivery thread, since only the Release below frees
    // that one. The hold is already used up, so this call passes through the receiver at once.
    EXPECT_EQ(kzo_notify::Ask(&notify, HIX_NOTIFY_INIT_SCRIPT_FAULTY), 7);
    receiver.Release();
    EXPECT_EQ(GetWithin(asked, "the question from elsewhere"), 7);
    const auto seen = receiver.Seen();
    ASSERT_EQ(seen.size(), 2u);
    // Recorded first, as the held question is entered only after its release.
    EXPECT_EQ(seen[0].nCode, HIX_NOTIFY_INIT_SCRIPT_FAULTY);
    EXPECT_EQ(seen[0].thread, std::this_thread::get_id());
    EXPECT_NE(seen[1].thread, std::this_thread::get_id());
    // Questions to another receiver, and notices, still take the queue.
    EXPECT_TRUE(FlushNotifier(&notify));
    notify.SetUINotifier(nullptr);
}

TEST(NotifyQuestions, AReceiverChangeThatWaitsLongLogsAndStillWaits)
{
    RunLog log;
    CNotify notify;
    // Brings the line early enough for the test; the limit only decides when to log and does not
    // end the wait.
    notify.SetReceiverChangeLogAfterForTesting(1ms);
    CQuestionReceiver receiver(notify);
    notify.SetUINotifier(&receiver);
    // A notice nobody waits for: the change cannot hurry it, only wait.
    receiver.HoldNext();
    ASSERT_TRUE(kzo_notify::PostValue(&notify, HIX_NOTIFY_CONNECTION_STATE, 0));
    ASSERT_TRUE(receiver.WaitUntilHolding());
    // Waits for the held notice to end, so it cannot run on the thread that has to release it.
    auto changed = std::async(std::launch::async, [&] { notify.SetUINotifier(nullptr); });
    // The line comes while the change still waits.
    ASSERT_TRUE(log.WaitForLines(1));
    // The change must not return early: its caller may destroy the old receiver right afterwards.
    EXPECT_NE(changed.wait_for(0s), std::future_status::ready) << "the change returned with the receiver in use";
    receiver.Release();
    GetWithin(changed, "the receiver change");
    const auto lines = log.Lines();
    // Logged once, however long the wait went on after the first millisecond.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(L"HIX_NOTIFY_CONNECTION_STATE"), std::wstring::npos) << testing::PrintToString(lines[0]);
    EXPECT_EQ(receiver.Seen().size(), 1u);
}

TEST(NotifyCodeTable, EveryRowAgreesWithItsCodeBitsAndTheTypedReading)
{
    // A fixed count, so adding or removing a row means coming back here.
    ASSERT_EQ(KzoNotifyRows().size(), 20u);
    for (const SKzoNotifyRow& row : KzoNotifyRows()) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(row.pszName)));
        // Compares addresses, which also rules out two rows with one code: the lookup could return
        // only one of them.
        EXPECT_EQ(KzoFindNotifyRow(row.nCode), &row);
        EXPECT_EQ(KzoNotifyName(row.nCode), row.pszName);
        EXPECT_EQ(row.nSender, KzoNotifySender(row.nCode));
        EXPECT_EQ(row.nReceiver, KzoNotifyReceiver(row.nCode));
        EXPECT_EQ(row.bWaits, KzoNotifyWaits(row.nCode));
        // Waiting rows allow 300 s for the answer; the others have no limit to speak of and hold
        // 0.
        EXPECT_EQ(row.waitLimit, row.bWaits ? std::chrono::seconds(300) : std::chrono::seconds(0));
        EXPECT_EQ(row.nDefault, 0);

        const bool bText = row.ePayload == EKzoNotifyPayload::Text;
        EXPECT_EQ(KzoNotifyCarriesText(row.nCode), bText);
        // Each reading takes only the payload of its kind; what it takes it frees.
        auto text = std::make_unique<wchar_t[]>(4);
        // The buffer is only lent with get(). If it was taken, the new owner frees it and the
        // local pointer has to let go; if not, the local pointer still frees it. Releasing in the
        // wrong case would leak or free twice.
        auto pText = kzo_notify::TakeText(row.nCode, reinterpret_cast<uintptr_t>(text.get()));
        EXPECT_EQ(pText != nullptr, bText);
        if (pText)
            text.release();
        // Lent in the same way as the text, and released only if it was taken.
        auto conflict = Conflict();
        auto pConflict = kzo_notify::TakeVersionConflict(row.nCode, reinterpret_cast<uintptr_t>(conflict.get()));
        EXPECT_EQ(pConflict != nullptr, row.ePayload == EKzoNotifyPayload::VersionConflict);
        if (pConflict)
            conflict.release();
        // A made-up address that is compared but never followed.
        CKzoItemInfo* pInfo = reinterpret_cast<CKzoItemInfo*>(uintptr_t{0x1000});
        EXPECT_EQ(kzo_notify::DescriptorOf(row.nCode, 0x1000) == pInfo, row.ePayload == EKzoNotifyPayload::Descriptor);
        // An empty optional means that the row carries no value, so a value of 0 stays distinct
        // from none.
        EXPECT_EQ(kzo_notify::ValueOf(row.nCode, 5) == std::optional<intptr_t>(5), row.ePayload == EKzoNotifyPayload::Value);
        // The owner follows the payload: handed-over texts and records, the sender's descriptor.
        const EKzoNotifyOwner eOwner = bText || row.ePayload == EKzoNotifyPayload::VersionConflict
                                           ? EKzoNotifyOwner::Receiver
                                       : row.ePayload == EKzoNotifyPayload::Descriptor ? EKzoNotifyOwner::Sender
                                                                                       : EKzoNotifyOwner::Nobody;
        EXPECT_EQ(row.eOwner, eOwner);
    }
    // A code of no row carries nothing the notifier would free or a receiver could take.
    for (unsigned int nCode : {0x210003F4u, 0x310003F0u, 0xB20003F4u, 0x12000000u}) {
        EXPECT_EQ(KzoFindNotifyRow(nCode), nullptr);
        EXPECT_FALSE(KzoNotifyCarriesText(nCode));
        // The address is not a real buffer, so taking it would end in freeing invalid memory.
        EXPECT_EQ(kzo_notify::TakeText(nCode, 0x1000), nullptr);
        EXPECT_FALSE(kzo_notify::ValueOf(nCode, 1).has_value());
        // A code without a row still gets a limit, so a waiting post with such a code cannot block
        // for good.
        EXPECT_EQ(KzoNotifyWaitLimit(nCode), std::chrono::seconds(300));
    }
    // With no row to name it, the code itself is written out in hex for the log.
    EXPECT_EQ(KzoNotifyName(0xB20003F4u), L"0xB20003F4");
    // The names are the codes the callers always compared with.
    static_assert(HIX_NOTIFY_ASK_RESUME == KzoNotifyCode(KZO_NOTIFY_HIX, KZO_NOTIFY_UI, 0x3F4, true));
    // Checked when compiling: a change in how codes are put together stops the build.
    static_assert(KZO_NOTIFY_SHOWLOG == KzoNotifyCode(KZO_NOTIFY_MODEL, KZO_NOTIFY_UI, 0x3F0));
}

TEST(NotifyCodeTable, TheTypedPostsReachTheReceiverAsTheTableSays)
{
    CNotify notify;
    FakeUINotify ui;
    notify.SetUINotifier(&ui);
    const std::wstring strLong(2000, L'x');
    // 2000 characters with a limit of 1024 arrive as 1023, because the limit includes the
    // terminator.
    EXPECT_TRUE(kzo_notify::PostText(&notify, KZO_NOTIFY_SHOWLOG, strLong, 1024));
    EXPECT_TRUE(kzo_notify::PostText(&notify, HIX_NOTIFY_FORTH_REPLY, L"ok"));
    EXPECT_TRUE(kzo_notify::PostValue(&notify, KZO_NOTIFY_SAVE_PROPERTY_ID, 104));
    // A null descriptor is still delivered and counts among the five records below.
    EXPECT_TRUE(kzo_notify::PostDescriptor(&notify, KZO_NOTIFY_INSTANCE_LIMIT, nullptr));
    EXPECT_TRUE(kzo_notify::Post(&notify, KZO_NOTIFY_HW_STARTED));
    // Without a notifier the post reports false and leaves no record.
    EXPECT_FALSE(kzo_notify::PostText(nullptr, KZO_NOTIFY_SHOWLOG, L"nobody"));
    ASSERT_TRUE(FlushNotifier(&notify));
    EXPECT_EQ(ui.Texts(KZO_NOTIFY_SHOWLOG), std::vector<std::wstring>{std::wstring(1023, L'x')});
    EXPECT_EQ(ui.Texts(HIX_NOTIFY_FORTH_REPLY), std::vector<std::wstring>{L"ok"});
    EXPECT_EQ(ui.ChangedPropertyIds(), std::vector<int32_t>{104});
    ASSERT_EQ(ui.Count(), 5u);
    // The fifth post is the fifth record: texts, values and bare notices share one queue and keep
    // their order.
    EXPECT_EQ(ui.Records()[4].nCode, KZO_NOTIFY_HW_STARTED);
    // A text the notifier cannot deliver any more is freed by it (the leak check sees it).
    notify.SetUINotifier(nullptr);
    EXPECT_TRUE(kzo_notify::PostText(&notify, KZO_NOTIFY_SAVE_FAILED, L"lost"));
    ASSERT_TRUE(FlushNotifier(&notify));
}

}  // namespace notify_question_test
