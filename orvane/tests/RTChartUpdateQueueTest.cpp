/*
 * Tests the queue between the threads that report scan progress and the thread that draws it. A
 * channel must be set and a page announced before that page's line notices are accepted; Drain
 * then adopts pages and draws lines through a target, here one that records each call. Notices of
 * one line merge, and a push says whether its caller has to post a drain. Page reference counts
 * are checked throughout, since a pending page, a queued notice and the channel record each hold
 * one.
 */
#include "orvane/realtime/RTChartUpdateQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "fotrix/tests/support/TestPages.h"
#include "orvane/tests/RTChartHeldDisplayRun.h"
#include "platform/DebugOutput.h"
#include "qmvfileformat/ImagePage.h"
#include "qmvfileformat/SpectraPage.h"

// Named: the test programs are built in unity batches.
namespace rt_chart_update_queue_test {


// The drop report names this channel as 51, so ids are printed there in hexadecimal.
constexpr int kChannel = 0x51;

// A page of width x height values (value = row * 1000 + column) whose count starts at 1: the
// test's own reference, so nothing the queue does deletes it.
struct TestPage {
    // With the default of two curves, even lines go to curve 0 and odd lines to curve 1.
    TestPage(int width, int height, int curves = 2)
    {
        page = fotrix::test::MakeImage(width, height, [](int c, int r) { return r * 1000 + c; });
        page->SetCurvesToDisplay(curves);
        page->AddRef();
    }
    // A borrowed pointer without a reference, as PushNotice takes it: the queue adds its own for a
    // notice it keeps.
    CKyvPage* get() const { return page.get(); }
    // The page with one more reference, as a caller of a page change hands it over.
    CKyvPage* Handed() const
    {
        page->AddRef();
        return page.get();
    }
    std::unique_ptr<CImageDataPage> page;
};

// One recorded DrawLine call. The page is the one the channel record showed at that moment, so a
// line drawn before its page was adopted would compare unequal.
struct SDraw {
    CKyvPage* page;
    int line;
    int count;
    int flag;
    friend bool operator==(const SDraw&, const SDraw&) = default;
};

// GoogleTest finds this by its name and argument type and uses it to print a draw when a
// comparison fails.
void PrintTo(const SDraw& d, std::ostream* os)
{
    *os << "{page " << d.page << " line " << d.line << " count " << d.count << " flag " << d.flag << "}";
}

// Stands in for the chart window: a channel record per id that shows the adopted page, the line
// copied into its buffers as the window copies it, and every draw recorded. The hook sees each
// draw on the draining thread and may hold it.
class CRecordingTarget : public IRTChartDrainTarget {
public:
    explicit CRecordingTarget(int imagePage = 0) : m_nImagePage(imagePage) {}

    void AdoptPage(int id, CKyvPage* page) override
    {
        SRealTimeChannelInfo& channel = Channel(id);
        channel.SetPage(page);
        // The buffers of the page before are emptied, so lines found in yData later belong to the
        // new page.
        channel.yData.clear();
        adoptions.push_back(page);
    }
    void DrawLine(int id, int count, int line, int flag) override
    {
        SRealTimeChannelInfo& channel = Channel(id);
        const SDraw draw{channel.pPage, line, count, flag};
        draws.push_back(draw);
        // The copy is made before the hook runs, so a hook that blocks holds the drain after the
        // line's data is in place.
        copies.push_back(CopyLineToChannel(channel, count, line, flag, m_nImagePage));
        if (hook)
            hook(draw);
    }
    int GetPointsPerLine(int id) override
    {
        // Without a page there is no line length to ask for, and 0 is the answer.
        SRealTimeChannelInfo& channel = Channel(id);
        return channel.pPage != nullptr ? GetPagePointsPerLine(*channel.pPage) : 0;
    }

    SRealTimeChannelInfo& Channel(int id)
    {
        // A record is made the first time its id is asked for and then kept, so a test can look at
        // a channel after the drain.
        auto& channel = m_channels[id];
        if (!channel) {
            channel = std::make_unique<SRealTimeChannelInfo>();
            channel->nChannelId = id;
        }
        return *channel;
    }

    std::vector<SDraw> draws;
    std::vector<SLineCopy> copies;
    std::vector<CKyvPage*> adoptions;
    std::function<void(const SDraw&)> hook;

private:
    int m_nImagePage;
    std::map<int, std::unique_ptr<SRealTimeChannelInfo>> m_channels;
};

CRTChartUpdateQueue& OneChannel(CRTChartUpdateQueue& queue)
{
    // This array is gone once the function returns, so the queue must copy the ids and not keep
    // the span.
    const int ids[] = {kChannel};
    queue.SetChannels(ids);
    return queue;
}


TEST(RTChartUpdateQueue, NoticesFromAWorkerAreCoalescedPerLineAndDrawnOnceWithTheLastCount)
{
    TestPage page(32, 8);
    page.page->SetScan(0);
    CRTChartUpdateQueue queue;
    OneChannel(queue);
    std::vector<CRTChartUpdateQueue::EPush> results;
    std::jthread worker([&] {
        queue.SetPendingPage(kChannel, page.Handed());
        results.push_back(queue.PushNotice(kChannel, 10, 4, 0, page.get()));
        results.push_back(queue.PushNotice(kChannel, 20, 4, 0, page.get()));
        results.push_back(queue.PushNotice(kChannel, 30, 4, 0, page.get()));
        results.push_back(queue.PushNotice(kChannel, 5, 5, 1, page.get()));
        results.push_back(queue.PushNotice(0x77, 8, 5, 1, page.get()));
    });
    // After the join the results can be read without a lock.
    worker.join();
    using E = CRTChartUpdateQueue::EPush;
    EXPECT_EQ(results, (std::vector<E>{E::PostDrain, E::Queued, E::Queued, E::Queued, E::Unknown}));
    EXPECT_EQ(queue.GetLength(kChannel), 2u) << "one notice per line";
    EXPECT_EQ(page.page->GetRefCount(), 4) << "the test's, the pending page's and one per queued notice";

    CRecordingTarget target;
    queue.Drain(kChannel, target);
    EXPECT_EQ(target.adoptions, std::vector<CKyvPage*>{page.get()});
    EXPECT_EQ(target.draws, (std::vector<SDraw>{{page.get(), 4, 30, 0}, {page.get(), 5, 5, 1}}));
    ASSERT_EQ(target.copies.size(), 2u);
    EXPECT_EQ(target.copies[0].nCurve, 0);
    EXPECT_EQ(target.copies[1].nCurve, 1);
    const SRealTimeChannelInfo& channel = target.Channel(kChannel);
    ASSERT_EQ(channel.yData.size(), 2u);
    EXPECT_EQ(channel.yData[0]->nValidCount, 30);
    EXPECT_EQ(channel.yData[0]->nReverse, 0);
    EXPECT_EQ(channel.yData[1]->nValidCount, 5);
    EXPECT_EQ(channel.yData[1]->nReverse, 1) << "flag 1 on an odd line is the retrace";
    EXPECT_FLOAT_EQ(channel.yData[0]->values[29], 4029.0f);
    EXPECT_FLOAT_EQ(channel.yData[1]->values[27], 5027.0f) << "a retrace's points are the last of its line";
    EXPECT_FLOAT_EQ(channel.yData[1]->values[31], 5031.0f);
    EXPECT_EQ(page.page->GetRefCount(), 2) << "the test's and the channel record's";
}

TEST(RTChartUpdateQueue, LinesGoToTheirCurvesAsThePageAndTheImagePageFlagSay)
{
    struct Case {
        int line;
        int flag;
        int curves;
        int imagePage;
        int scan;
        int curve;
        int reverse;
        int index;     // a value copied
        float value;
    };
    const Case cases[] = {
        {5, 0, 2, 0, 0, 1, 0, 3, 5003.0f},
        {4, 1, 2, 0, 0, 0, 0, 3, 4003.0f},   // flag 1 on an even line draws forward
        {5, 1, 2, 0, 0, 1, 1, 4, 5004.0f},   // a retrace is stored from its end: points 4..7
        {5, 0, 2, 1, 0, 0, 0, 3, 5000.0f},   // an image page: curve 0, the line reversed end to end
        {7, 0, 3, 0, 0, 1, 0, 3, 7003.0f},
        {2, 0, 2, 0, 2, 0, 0, 3, 3002.0f},   // along Y: column 2, rows 0..3
        {3, 1, 2, 0, 2, 1, 1, 7, 7003.0f},   // a retrace along Y: rows 4..7 of column 3
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line << " flag " << c.flag << " image " << c.imagePage);
        TestPage page(8, 8, c.curves);
        page.page->SetScan(c.scan);
        CRTChartUpdateQueue queue;
        OneChannel(queue);
        queue.SetPendingPage(kChannel, page.Handed());
        ASSERT_NE(queue.PushNotice(kChannel, 4, c.line, c.flag, page.get()), CRTChartUpdateQueue::EPush::Unknown);
        CRecordingTarget target(c.imagePage);
        queue.Drain(kChannel, target);
        ASSERT_EQ(target.copies.size(), 1u);
        EXPECT_EQ(target.copies[0].nCurve, c.curve);
        const auto& data = *target.Channel(kChannel).yData[static_cast<size_t>(c.curve)];
        EXPECT_EQ(data.nReverse, c.reverse);
        EXPECT_EQ(data.nValidCount, 4);
        // For the image page the 4 valid points are turned round among themselves: place 3 holds
        // point 3 - 3 = 0, thus 5000. Turning the whole line of 8 would put point 4 there and give
        // 5004.
        EXPECT_FLOAT_EQ(data.values[static_cast<size_t>(c.index)], c.value);
    }
}

TEST(RTChartUpdateQueue, WholeLinesAreCopiedInOrderAlongXAndYForwardAndReversed)
{
    // Every point of a whole line, along X and along Y, as drawn (the chart) and reversed end to
    // end (an image page): value(column, row) = 1000 row + column. Lines shorter than the copy's
    // blocks and longer ones with a remainder.
    for (const int points : {8, 37}) {
        for (const int scan : {0, 2}) {
            for (const int imagePage : {0, 1}) {
                SCOPED_TRACE(testing::Message() << points << " points, scan " << scan << " image " << imagePage);
                // A square page, so that a line has the same number of points along X and along Y.
                TestPage page(points, points, 2);
                page.page->SetScan(scan);
                CRTChartUpdateQueue queue;
                OneChannel(queue);
                queue.SetPendingPage(kChannel, page.Handed());
                ASSERT_NE(queue.PushNotice(kChannel, points, 5, 0, page.get()), CRTChartUpdateQueue::EPush::Unknown);
                CRecordingTarget target(imagePage);
                queue.Drain(kChannel, target);
                ASSERT_EQ(target.copies.size(), 1u);
                const auto& data = *target.Channel(kChannel).yData[static_cast<size_t>(target.copies[0].nCurve)];
                ASSERT_EQ(data.nValidCount, points);
                for (int i = 0; i < points; ++i) {
                    const int point = imagePage != 0 ? points - 1 - i : i;
                    const float expected = scan < 2 ? 5000.0f + static_cast<float>(point)
                                                    : 1000.0f * static_cast<float>(point) + 5.0f;
                    EXPECT_FLOAT_EQ(data.values[static_cast<size_t>(i)], expected) << "point " << i;
                }
            }
        }
    }
}

TEST(RTChartUpdateQueue, ANewPageStopsTheOldPagesLinesAndIsShownAfterTheExchange)
{
    struct Case {
        const char* name;
        int lastCount;       // of the old page's last line when the new page arrives
        bool lastDrawn;
    };
    const Case cases[] = {
        {"the line still being gathered is not drawn", 10, false},
        {"a complete line is drawn", 32, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestPage oldPage(32, 8);
        TestPage newPage(32, 8);
        CRTChartUpdateQueue queue;
        OneChannel(queue);
        CRecordingTarget target;
        // The old page is shown first with one line, so that the change below replaces a page on
        // display and not just a pending one.
        queue.SetPendingPage(kChannel, oldPage.Handed());
        queue.PushNotice(kChannel, 32, 2, 0, oldPage.get());
        queue.Drain(kChannel, target);

        queue.PushNotice(kChannel, 32, 3, 0, oldPage.get());
        queue.PushNotice(kChannel, c.lastCount, 4, 0, oldPage.get());
        queue.SetPendingPage(kChannel, newPage.Handed());
        queue.PushNotice(kChannel, 8, 0, 0, newPage.get());
        queue.Drain(kChannel, target);

        std::vector<SDraw> expected = {{oldPage.get(), 2, 32, 0}, {oldPage.get(), 3, 32, 0}};
        if (c.lastDrawn)
            expected.push_back({oldPage.get(), 4, c.lastCount, 0});
        // The new page's line must come last: drawn before the exchange, it would be recorded with
        // the old page.
        expected.push_back({newPage.get(), 0, 8, 0});
        EXPECT_EQ(target.draws, expected);
        EXPECT_EQ(target.adoptions, (std::vector<CKyvPage*>{oldPage.get(), newPage.get()}));
        EXPECT_EQ(target.Channel(kChannel).pPage, newPage.get());
        EXPECT_EQ(oldPage.page->GetRefCount(), 1) << "the old page went with the exchange";
    }
}

TEST(RTChartUpdateQueue, PageReferencesComeBackWhateverThePageChangesAndNotices)
{
    TestPage first(16, 4);
    TestPage second(16, 4);
    TestPage never(16, 4);
    {
        // The inner block ends the target and the queue before the final counts are taken, so
        // whatever they still hold must be given back by then.
        CRTChartUpdateQueue queue;
        OneChannel(queue);
        CRecordingTarget target;
        // Two page changes before the display runs: the first page is let go at once.
        EXPECT_TRUE(queue.SetPendingPage(kChannel, first.Handed()));
        EXPECT_TRUE(queue.SetPendingPage(kChannel, second.Handed()));
        EXPECT_EQ(first.page->GetRefCount(), 1);
        // A page change for an unknown channel, and notices of a page no page change announced.
        EXPECT_FALSE(queue.SetPendingPage(0x99, never.Handed()));
        // Refused notices keep no reference. The page change refused just before had been handed
        // one, which the queue must release itself for the count to be 1 again.
        EXPECT_EQ(queue.PushNotice(kChannel, 4, 0, 0, never.get()), CRTChartUpdateQueue::EPush::Unknown);
        // This page was announced but replaced before it was shown, so its notices are no longer
        // known.
        EXPECT_EQ(queue.PushNotice(kChannel, 4, 0, 0, first.get()), CRTChartUpdateQueue::EPush::Unknown);
        EXPECT_EQ(never.page->GetRefCount(), 1);
        queue.PushNotice(kChannel, 16, 0, 0, second.get());
        queue.Drain(kChannel, target);
        EXPECT_EQ(target.draws, (std::vector<SDraw>{{second.get(), 0, 16, 0}}));

        // Notices of a pending page replaced before it was shown are dropped with their references.
        queue.SetPendingPage(kChannel, first.Handed());
        queue.PushNotice(kChannel, 16, 0, 0, first.get());
        queue.SetPendingPage(kChannel, never.Handed());
        EXPECT_EQ(first.page->GetRefCount(), 2) << "its queued notice still holds it";
        queue.PushNotice(kChannel, 16, 1, 0, never.get());
        // The drain throws out the replaced page's notice without drawing it and releases its
        // reference.
        queue.Drain(kChannel, target);
        EXPECT_EQ(first.page->GetRefCount(), 1);
        EXPECT_EQ(target.draws.back(), (SDraw{never.get(), 1, 16, 0}));

        // Left queued when the queue goes.
        queue.SetPendingPage(kChannel, first.Handed());
        // Nothing drains these two notices or their pending page; the queue's destructor has to
        // release all three references.
        queue.PushNotice(kChannel, 3, 0, 0, first.get());
        queue.PushNotice(kChannel, 3, 1, 0, first.get());
    }
    EXPECT_EQ(first.page->GetRefCount(), 1);
    EXPECT_EQ(second.page->GetRefCount(), 1);
    EXPECT_EQ(never.page->GetRefCount(), 1);
}

TEST(RTChartUpdateQueue, AFullQueueDropsTheOldestAndReportsTheCountOncePerPageChange)
{
    std::vector<std::wstring> lines;
    // The sink refers to the local vector, so it is taken out again before the test returns.
    platform::SetDebugOutputSinkForTesting([&](std::wstring_view line) { lines.emplace_back(line); });
    TestPage page(16, 1);
    TestPage next(16, 1);
    {
        CRTChartUpdateQueue queue;
        OneChannel(queue);
        queue.SetPendingPage(kChannel, page.Handed());
        const int extra = 10;
        // Each notice has a line number of its own, so none of them merge and the queue really
        // fills up.
        for (int line = 0; line < static_cast<int>(CRTChartUpdateQueue::kMaxNotices) + extra; ++line)
            queue.PushNotice(kChannel, 16, line, 0, page.get());
        EXPECT_EQ(queue.GetLength(kChannel), CRTChartUpdateQueue::kMaxNotices);
        EXPECT_EQ(queue.GetMostQueued(), CRTChartUpdateQueue::kMaxNotices);
        EXPECT_EQ(queue.GetDropped(kChannel), 10u);
        // One reference is the test's and one the pending page's; the rest belong to the queued
        // notices. The ten that were dropped have given theirs back.
        EXPECT_EQ(page.page->GetRefCount(), 2 + static_cast<int>(CRTChartUpdateQueue::kMaxNotices));
        EXPECT_TRUE(lines.empty());

        CRecordingTarget target;
        queue.Drain(kChannel, target);
        ASSERT_EQ(target.draws.size(), CRTChartUpdateQueue::kMaxNotices);
        EXPECT_EQ(target.draws.front().line, extra) << "the oldest went";

        // The first page change reports the ten drops and sets the count to 0; the second then has
        // nothing to report.
        queue.SetPendingPage(kChannel, next.Handed());
        queue.SetPendingPage(kChannel, next.Handed());
        ASSERT_EQ(lines.size(), 1u) << "once per page change";
        EXPECT_NE(lines[0].find(L"10 line notices of channel 51"), std::wstring::npos);
        EXPECT_EQ(queue.GetDropped(kChannel), 0u);
    }
    platform::SetDebugOutputSinkForTesting(nullptr);
    EXPECT_EQ(page.page->GetRefCount(), 1);
    EXPECT_EQ(next.page->GetRefCount(), 1);
}

TEST(RTChartUpdateQueue, OneDrainIsPostedPerChannelUntilTheDrainStarts)
{
    TestPage a(8, 8);
    TestPage b(8, 8);
    CRTChartUpdateQueue queue;
    const int ids[] = {1, 2};
    queue.SetChannels(ids);
    queue.SetPendingPage(1, a.Handed());
    queue.SetPendingPage(2, b.Handed());
    using E = CRTChartUpdateQueue::EPush;
    EXPECT_EQ(queue.PushNotice(1, 1, 0, 0, a.get()), E::PostDrain);
    EXPECT_EQ(queue.PushNotice(1, 2, 1, 0, a.get()), E::Queued);
    EXPECT_EQ(queue.PushNotice(2, 1, 0, 0, b.get()), E::PostDrain) << "each channel has its own";

    CRecordingTarget target;
    bool pushedWhileDrawing = false;
    target.hook = [&](const SDraw&) {
        if (!pushedWhileDrawing) {
            // The push comes from inside DrawLine, so Drain must not hold a lock there that
            // PushNotice needs. Were the drain mark cleared at the end instead, this notice would
            // ask for no drain and could stay queued.
            EXPECT_EQ(queue.PushNotice(1, 3, 2, 0, a.get()), E::PostDrain) << "the drain cleared the mark before it popped";
        }
        pushedWhileDrawing = true;
    };
    queue.Drain(1, target);
    EXPECT_EQ(queue.PushNotice(1, 4, 2, 0, a.get()), E::Queued);
    EXPECT_EQ(queue.GetLength(1), 1u) << "the drain took only what was queued when it started";
}

TEST(RTChartUpdateQueue, ChannelSetsGivenWhileAWorkerPushesKeepEveryReference)
{
    TestPage page(8, 8);
    CRTChartUpdateQueue queue;
    OneChannel(queue);
    queue.SetPendingPage(kChannel, page.Handed());
    std::atomic<bool> stop{false};
    std::atomic<int> pushed{0};
    std::jthread worker([&] {
        // Runs at least 1000 times even if the rounds below finish first, which the last check
        // depends on.
        for (int n = 0; !stop.load() || n < 1000; ++n) {
            queue.PushNotice(kChannel, 8, n % 8, 0, page.get());
            // The channel may be out of the set at this moment. The change is then refused, and
            // its reference must still come back.
            if (n % 100 == 0)
                queue.SetPendingPage(kChannel, page.Handed());
            pushed.fetch_add(1);
        }
    });
    CRecordingTarget target;
    const int withChannel[] = {3, kChannel};
    const int withoutChannel[] = {3};
    for (int round = 0; round < 200; ++round) {
        // The two arrays differ in type, so both are turned into spans to give the conditional one
        // type.
        queue.SetChannels(round % 2 == 0 ? std::span<const int>(withoutChannel) : std::span<const int>(withChannel));
        queue.Drain(kChannel, target);
    }
    stop.store(true);
    worker.join();
    // Taking the channel out makes the queue release what it still holds for it. With the target's
    // record emptied as well, only the test's own reference may be left.
    queue.SetChannels(withoutChannel);
    EXPECT_FALSE(queue.HasChannel(kChannel));
    EXPECT_TRUE(queue.HasChannel(3));
    target.Channel(kChannel).SetPage(nullptr);
    EXPECT_EQ(page.page->GetRefCount(), 1);
    EXPECT_GE(pushed.load(), 1000);
}

TEST(RTChartUpdateQueue, AProducerNeverWaitsForASlowedDisplay)
{
    using Run = rt_chart_test::CHeldDisplayRun;
    constexpr int kPoints = Run::kPoints;
    TestPage page1(kPoints, Run::kLines);
    TestPage page2(kPoints, Run::kLines);
    std::vector<SDraw> expected;
    // Each of the 64 lines of both pages is expected once, in order and with its full count,
    // although the producer sends 16 notices per line.
    for (CKyvPage* page : {page1.get(), page2.get()})
        for (int line = 0; line < Run::kLines; ++line)
            expected.push_back({page, line, kPoints, 0});

    Run run(page1.get(), page2.get());
    std::atomic<int> posted{0};
    // Written by the producer alone and read after it has been joined.
    std::chrono::steady_clock::duration longestCall{};
    {
        CRTChartUpdateQueue queue;
        OneChannel(queue);
        CRecordingTarget target;
        // Declared after the queue and the target, so it is joined before they go, even if an
        // ASSERT leaves the block early.
        std::jthread producer = run.StartProducer(
            [&](CKyvPage* page) { queue.SetPendingPage(kChannel, page == page1.get() ? page1.Handed() : page2.Handed()); },
            [&](CKyvPage* page, int count, int line) {
                const auto start = std::chrono::steady_clock::now();
                if (queue.PushNotice(kChannel, count, line, 0, page) == CRTChartUpdateQueue::EPush::PostDrain)
                    posted.fetch_add(1);
                longestCall = std::max(longestCall, std::chrono::steady_clock::now() - start);
            });
        target.hook = [&](const SDraw& draw) { run.OnDraw(draw.page, draw.line); };
        ASSERT_TRUE(run.WaitLineZeroQueued());
        queue.Drain(kChannel, target);
        EXPECT_TRUE(run.FinishedWhileHeld()) << "the producer waited for the display";
        producer.join();
        EXPECT_EQ(posted.load(), 2) << "one drain for line 0, one for everything queued while it drew";
        EXPECT_LE(queue.GetMostQueued(), 128u);
        // The round limit ends the test even if the queue never becomes empty.
        for (int round = 0; round < 4 && queue.GetLength(kChannel) > 0; ++round)
            queue.Drain(kChannel, target);

        EXPECT_EQ(target.draws, expected);
        const SRealTimeChannelInfo& channel = target.Channel(kChannel);
        EXPECT_EQ(channel.pPage, page2.get());
        ASSERT_EQ(channel.yData.size(), 2u);
        // The last even line ends in curve 0 and the last odd one in curve 1; its last point is 63
        // * 1000 + 63 = 63063.
        EXPECT_FLOAT_EQ(channel.yData[0]->values[0], 62000.0f) << "curve 0 holds line 62 of page 2";
        EXPECT_FLOAT_EQ(channel.yData[1]->values[kPoints - 1], 63000.0f + kPoints - 1) << "curve 1 holds line 63";
    }
    EXPECT_EQ(page1.page->GetRefCount(), 1);
    EXPECT_EQ(page2.page->GetRefCount(), 1);
    // The time is only printed: a limit would depend on the machine's load.
    std::cout << "longest producer call: "
              << std::chrono::duration_cast<std::chrono::microseconds>(longestCall).count() << " us\n";
}

TEST(RTChartUpdateQueue, ChannelSetsFromOtherThreadsAreOwnedCopiesDeliveredOncePosted)
{
    CRTChartUpdateQueue queue;
    SRealTimeChannelInfo original;
    original.nChannelId = 0x1A2B;
    original.strLabel = L"Z";
    original.strText2 = L"m";
    original.dFactor = 2.5;
    std::vector<bool> posts;
    std::jthread worker([&] {
        for (int n = 0; n < 2; ++n) {
            CRTChartUpdateQueue::SChannelSetUpdate update;
            update.nMessage = 0x8009;
            // The update gets a record of its own, so the label changed below after the push must
            // not show in what is taken.
            update.records.push_back(original.CopyDescription());
            posts.push_back(queue.PushChannelSetUpdate(std::move(update)));
        }
    });
    worker.join();
    // True asks the caller to post a delivery. The second push finds one under way, and one take
    // then returns both updates.
    EXPECT_EQ(posts, (std::vector<bool>{true, false}));
    original.strLabel = L"changed later";
    auto updates = queue.TakeChannelSetUpdates();
    ASSERT_EQ(updates.size(), 2u);
    ASSERT_EQ(updates[1].records.size(), 1u);
    EXPECT_EQ(updates[1].records[0]->nChannelId, 0x1A2B);
    EXPECT_EQ(updates[1].records[0]->strLabel, L"Z");
    EXPECT_EQ(updates[1].records[0]->dFactor, 2.5);
    EXPECT_TRUE(queue.TakeChannelSetUpdates().empty());
    CRTChartUpdateQueue::SChannelSetUpdate again;
    EXPECT_TRUE(queue.PushChannelSetUpdate(std::move(again))) << "posted again once taken";
}

TEST(RTChartUpdateQueue, TheLatestLineKeepsOnlyTheNewestLineAndOneDelivery)
{
    CRTLatestLine latest;
    EXPECT_TRUE(latest.Put(3));
    EXPECT_FALSE(latest.Put(4));
    EXPECT_FALSE(latest.Put(5));
    EXPECT_EQ(latest.Take(), 5);
    EXPECT_TRUE(latest.Put(6));
}

}  // namespace rt_chart_update_queue_test
