/*
 * Drives CTNotifier through registration, filtered delivery, removal and calls from inside
 * callbacks. A listener is a callback plus a user pointer, registered with a message filter and a
 * flag that asks for a last call on removal. Here the user pointer is mostly a Probe, whose
 * callback Record appends to a log and may then act on the notifier while the notification is
 * still running. Probes of a test share one log, so comparing it checks who was called, with what
 * and in which order.
 */
#include "ovik/Notifier.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Call {
    int id;
    int message;
    int argument;
    friend bool operator==(const Call&, const Call&) = default;
};

// One listener's context: records each call and may act on the notifier from inside it.
struct Probe {
    // Borrowed, like the Probe itself: the log and the Probe have to live as long as the notifier
    // may call this listener.
    std::vector<Call>* log;
    int id;
    // Left empty, the probe just records.
    std::function<void()> action;
};

// Every notification in these tests carries one int; the removal message carries none.
void Record(void* user, int message, va_list args)
{
    auto* probe = static_cast<Probe*>(user);
    // Reading an int from a list that carries none is undefined behaviour, so the removal message
    // is told apart first and logged with argument 0.
    const int argument = message == CTNotifier::REMOVING_LISTENER ? 0 : va_arg(args, int);
    // Logged before the action runs, so calls caused by the action come after this one in the log.
    probe->log->push_back({probe->id, message, argument});
    if (probe->action)
        probe->action();
}

// Behaves like Record but has another address, so it serves as a callback that was not registered.
void Other(void* user, int message, va_list args)
{
    Record(user, message, args);
}

}  // namespace

// A filter lets through its own number, and ALL_MESSAGES lets through everything, even -7 and the
// removal message when that is sent by hand.
TEST(Notifier, CallsListenersWhoseFilterMatches)
{
    std::vector<Call> log;
    Probe five{&log, 1, {}};
    Probe all{&log, 2, {}};
    CTNotifier notifier;
    ASSERT_EQ(notifier.AddListener(Record, &five, 5, false), 1);
    ASSERT_EQ(notifier.AddListener(Record, &all, CTNotifier::ALL_MESSAGES, false), 1);

    struct Case { int message; std::vector<Call> expected; };
    const Case cases[] = {
        {5, {{1, 5, 50}, {2, 5, 50}}},
        {6, {{2, 6, 60}}},
        {-7, {{2, -7, -70}}},
        {CTNotifier::REMOVING_LISTENER, {{2, -1, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        log.clear();
        // For REMOVING_LISTENER, which is -1, this passes -10, but Record does not read it and
        // logs 0.
        notifier.NotifyListeners(c.message, c.message * 10);
        EXPECT_EQ(log, c.expected);
    }
}

TEST(Notifier, NotifyingAnEmptyNotifierReachesNobody)
{
    CTNotifier notifier;
    notifier.NotifyListeners(1, 2);   // no listener yet: nothing to call
    int calls = 0;
    // Without captures the lambda converts to a plain function pointer, which has no room for
    // state; the counter travels through the user pointer.
    const auto count = [](void* user, int, va_list) { ++*static_cast<int*>(user); };
    notifier.AddListener(count, &calls, 1, false);
    notifier.RemoveAllListeners();
    notifier.NotifyListeners(1, 2);
    EXPECT_EQ(calls, 0);
    notifier.AddListener(count, &calls, 1, false);
    notifier.NotifyListeners(1, 2);
    EXPECT_EQ(calls, 1) << "the notifier still works after being emptied";
}

// Reading a va_list uses it up, so each listener needs a fresh one. If both shared one, the second
// would read beyond the 42 and the text.
TEST(Notifier, EveryListenerReadsTheArgumentsFromTheStart)
{
    struct Reader { std::vector<std::wstring>* seen; };
    auto read = [](void* user, int, va_list args) {
        const int number = va_arg(args, int);
        const wchar_t* text = va_arg(args, const wchar_t*);
        static_cast<Reader*>(user)->seen->push_back(std::to_wstring(number) + text);
    };
    std::vector<std::wstring> seen;
    Reader first{&seen};
    Reader second{&seen};
    CTNotifier notifier;
    ASSERT_EQ(notifier.AddListener(read, &first, 3, false), 1);
    ASSERT_EQ(notifier.AddListener(read, &second, CTNotifier::ALL_MESSAGES, false), 1);

    notifier.NotifyListeners(3, 42, L"x");
    EXPECT_EQ(seen, (std::vector<std::wstring>{L"42x", L"42x"}));
}

// Callback, user pointer and filter together make a registration, so adding the same three again
// succeeds without a second record. Removal looks at callback and user pointer alone: 99 matches
// neither filter, and the older record with filter 5 goes while 7 stays.
TEST(Notifier, KeepsDuplicateRegistrationOnceAndRemovesFirstRecordWhateverTheFilter)
{
    std::vector<Call> log;
    Probe probe{&log, 1, {}};
    CTNotifier notifier;
    ASSERT_EQ(notifier.AddListener(Record, &probe, 5, false), 1);
    ASSERT_EQ(notifier.AddListener(Record, &probe, 5, false), 1);
    notifier.NotifyListeners(5, 0);
    EXPECT_EQ(log.size(), 1u);

    ASSERT_EQ(notifier.AddListener(Record, &probe, 7, false), 1);   // another filter: a second record
    EXPECT_EQ(notifier.RemoveListener(Record, &probe, 99), 1);       // takes the filter-5 record
    log.clear();
    notifier.NotifyListeners(5, 0);
    notifier.NotifyListeners(7, 0);
    EXPECT_EQ(log, (std::vector<Call>{{1, 7, 0}}));

    EXPECT_EQ(notifier.RemoveListener(Record, &probe, 7), 1);
    // Both records are gone by now, hence 0.
    EXPECT_EQ(notifier.RemoveListener(Record, &probe, 7), 0);
}

TEST(Notifier, RemovingAnUnknownListenerReturnsZeroAndCallsNothing)
{
    std::vector<Call> log;
    Probe probe{&log, 1, {}};
    Probe stranger{&log, 2, {}};
    CTNotifier notifier;
    // Registered with the removal call switched on, so a wrong match below would leave an entry in
    // the log.
    ASSERT_EQ(notifier.AddListener(Record, &probe, 1, true), 1);

    EXPECT_EQ(notifier.RemoveListener(Other, &probe, 1), 0);
    EXPECT_EQ(notifier.RemoveListener(Record, &stranger, 1), 0);
    EXPECT_TRUE(log.empty());
}

TEST(Notifier, CallsRemovalCallbackOnceWhereAskedFor)
{
    // The log and the probes are declared outside the block because the notifier's destructor
    // still calls listeners that asked for the removal message.
    std::vector<Call> log;
    Probe asked{&log, 1, {}};
    Probe silent{&log, 2, {}};
    Probe removed{&log, 3, {}};
    {
        CTNotifier notifier;
        ASSERT_EQ(notifier.AddListener(Record, &asked, 4, true), 1);
        ASSERT_EQ(notifier.AddListener(Record, &silent, 4, false), 1);
        ASSERT_EQ(notifier.AddListener(Record, &removed, 4, true), 1);
        // The listener gets its message during RemoveListener itself and is not told again when
        // the notifier dies.
        EXPECT_EQ(notifier.RemoveListener(Record, &removed, 0), 1);
        EXPECT_EQ(log, (std::vector<Call>{{3, CTNotifier::REMOVING_LISTENER, 0}}));
        log.clear();
    }
    EXPECT_EQ(log, (std::vector<Call>{{1, CTNotifier::REMOVING_LISTENER, 0}}));
}

// The first probe drops itself and the second drops the third while message 1 is under way. The
// log gets 1 and 2 but not 3, and message 2 reaches the second probe alone; its repeated attempt
// to remove the third finds nothing.
TEST(Notifier, ListenerRemovedDuringNotificationIsNotCalledAfterItsRemoval)
{
    std::vector<Call> log;
    CTNotifier notifier;
    Probe first{&log, 1, {}};
    Probe second{&log, 2, {}};
    Probe third{&log, 3, {}};
    // Same callback, so the records run in the order they were added.
    first.action = [&] { notifier.RemoveListener(Record, &first, 0); };
    second.action = [&] { notifier.RemoveListener(Record, &third, 0); };
    for (Probe* probe : {&first, &second, &third})
        ASSERT_EQ(notifier.AddListener(Record, probe, CTNotifier::ALL_MESSAGES, false), 1);

    notifier.NotifyListeners(1, 10);
    EXPECT_EQ(log, (std::vector<Call>{{1, 1, 10}, {2, 1, 10}}));

    log.clear();
    notifier.NotifyListeners(2, 20);
    EXPECT_EQ(log, (std::vector<Call>{{2, 2, 20}}));
}

TEST(Notifier, ListenerAddedDuringNotificationJoinsFromTheNextOne)
{
    std::vector<Call> log;
    CTNotifier notifier;
    Probe late{&log, 2, {}};
    Probe adder{&log, 1, {}};
    adder.action = [&] { notifier.AddListener(Record, &late, CTNotifier::ALL_MESSAGES, false); };
    ASSERT_EQ(notifier.AddListener(Record, &adder, CTNotifier::ALL_MESSAGES, false), 1);

    notifier.NotifyListeners(1, 10);
    EXPECT_EQ(log, (std::vector<Call>{{1, 1, 10}}));

    log.clear();
    // The adder registers the late probe again here, but the record already exists, so the late
    // probe is called just once.
    notifier.NotifyListeners(2, 20);
    EXPECT_EQ(log, (std::vector<Call>{{1, 2, 20}, {2, 2, 20}}));
}

TEST(Notifier, CallbackMayCallBackIntoTheNotifier)
{
    std::vector<Call> log;
    CTNotifier notifier;
    Probe outer{&log, 1, {}};
    Probe inner{&log, 2, {}};
    // The nested message 9 does not match the outer probe's filter of 1, so the recursion ends
    // after one level.
    outer.action = [&] { notifier.NotifyListeners(9, 90); };   // the lock is re-entrant
    ASSERT_EQ(notifier.AddListener(Record, &outer, 1, false), 1);
    ASSERT_EQ(notifier.AddListener(Record, &inner, 9, false), 1);

    notifier.NotifyListeners(1, 10);
    EXPECT_EQ(log, (std::vector<Call>{{1, 1, 10}, {2, 9, 90}}));
}

TEST(Notifier, ThreadsMayAddRemoveAndNotifyAtOnce)
{
    struct Counter { std::atomic<int>* calls; };
    auto count = [](void* user, int, va_list) { ++*static_cast<Counter*>(user)->calls; };
    std::atomic<int> calls{0};
    CTNotifier notifier;
    {
        // The block makes the threads join before the counter is read, since a jthread joins in
        // its destructor. The notifier is declared outside and so outlives the threads using it.
        std::vector<std::jthread> threads;
        for (int t = 0; t < 4; ++t) {
            // The loop variable is captured by value because it changes while the thread runs;
            // everything else outlives the threads and is captured by reference.
            threads.emplace_back([&, t] {
                Counter own{&calls};
                for (int round = 0; round < 200; ++round) {
                    ASSERT_EQ(notifier.AddListener(count, &own, CTNotifier::ALL_MESSAGES, false), 1);
                    notifier.NotifyListeners(t, round);
                    // The listener's data is a local of this thread, so it must be unregistered
                    // before the lambda returns.
                    ASSERT_EQ(notifier.RemoveListener(count, &own, 0), 1);
                }
            });
        }
    }
    // Each notification reaches at least the notifying thread's own listener.
    EXPECT_GE(calls.load(), 4 * 200);
}
