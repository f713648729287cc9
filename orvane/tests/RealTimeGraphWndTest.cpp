/*
 * Checks how the real-time chart window takes page changes, line notices and channel sets from a
 * worker thread and draws them later on the user-interface thread. Calls made on a worker only
 * queue their work and return; the tests then run the event loop and look at the channel table and
 * at the lines a draw hook recorded. Each page is reference counted, and a page change hands one
 * reference to the window. The tests therefore hold one reference themselves and expect the count
 * to be back at 1 when the window is gone.
 */
#include "orvane/realtime/RealTimeGraphWnd.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QTest>

#include "fotrix/tests/support/TestPages.h"
#include "orvane/tests/RTChartHeldDisplayRun.h"
#include "qmvfileformat/ImagePage.h"
#include "qmvfileformat/SpectraPage.h"

// Named: the test programs are built in unity batches.
namespace realtime_graph_wnd_test {


constexpr int kChannel = 0x1A2B;
// An upper limit only: qWaitFor returns as soon as its condition holds, so a passing run does not
// take this long.
constexpr int kTimeoutMs = 30000;

// A line page of width x lines 32-bit values (value = line * 1000 + point), its count starting at
// the test's own reference.
std::unique_ptr<CLineDataPage> MakeLinePage(int width, int lines, int curves)
{
    auto page = std::make_unique<CLineDataPage>();
    page->SetPageRect({0, 0, width, lines});
    page->SetScan(0);
    page->SetZScale(1.0f);
    const auto count = static_cast<std::size_t>(width) * static_cast<std::size_t>(lines);
    // The size is given in bytes, four to a value, whereas SetPageData below takes the number of
    // values.
    page->SetPageDataSize(static_cast<uint32_t>(count * 4));
    auto values = std::make_unique<int32_t[]>(count);
    for (std::size_t i = 0; i < count; ++i)
        values[i] = static_cast<int32_t>((i / static_cast<std::size_t>(width)) * 1000 + i % static_cast<std::size_t>(width));
    page->SetPageData(std::move(values), count);
    page->SetCurvesToDisplay(curves);
    page->AddRef();
    return page;
}

// The record a channel data item hands over with a page change: the page with a reference.
std::unique_ptr<SRealTimeChannelInfo> PageChange(int id, CKyvPage* page)
{
    auto record = std::make_unique<SRealTimeChannelInfo>();
    record->nChannelId = id;
    // This reference travels with the record and is the window's to give back, also when the page
    // is replaced before it is shown or the channel is unknown.
    page->AddRef();
    record->pPage = page;
    return record;
}

std::unique_ptr<SRealTimeChannelInfo> Channel(int id, const wchar_t* label)
{
    auto record = std::make_unique<SRealTimeChannelInfo>();
    record->nChannelId = id;
    record->strLabel = label;
    return record;
}

void ShowChannels(CRealTimeGraphWnd& window, std::initializer_list<int> ids)
{
    // These records end with this function, so the window can only go on using what it copied
    // during the call. The pointers stay good while the vector grows because each record is a
    // separate heap object.
    std::vector<std::unique_ptr<SRealTimeChannelInfo>> records;
    std::vector<const SRealTimeChannelInfo*> pointers;
    for (int id : ids) {
        records.push_back(Channel(id, L"Z"));
        pointers.push_back(records.back().get());
    }
    window.UpdateChannelSelection(pointers);
}

struct SDrawn {
    CKyvPage* page;
    int line;
    int count;
    friend bool operator==(const SDrawn&, const SDrawn&) = default;
};

// Records every line drawn; with a holder it can keep the user-interface thread inside one.
class CRecordingHook : public IRTChartDrawHook {
public:
    void OnDrawLine(CKyvPage* page, int line, int count) override
    {
        // The line is recorded before the hold runs, so a test that keeps the thread inside a line
        // already finds that line at the end of the list.
        drawn.push_back({page, line, count});
        if (hold)
            hold(drawn.back());
    }
    std::vector<SDrawn> drawn;
    std::function<void(const SDrawn&)> hold;
};

TEST(RealTimeGraphWnd, NoticesFromAWorkerAreDrawnOncePerLineIntoTheirCurves)
{
    struct Case {
        const char* name;
        bool imagePage;
        int curveOfLine5;
    };
    const Case cases[] = {{"line page with 2 curves", false, 1}, {"image page", true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CKyvPage> page;
        if (c.imagePage) {
            page = fotrix::test::MakeImage(32, 8, [](int col, int row) { return row * 1000 + col; });
            page->SetCurvesToDisplay(2);
            page->AddRef();
        } else {
            page = MakeLinePage(32, 8, 2);
        }
        // Declared outside the window's block, since the window keeps the hook's address and must
        // not outlive it.
        CRecordingHook hook;
        {
            CRealTimeGraphWnd window;
            window.SetDrawHook(&hook);
            ShowChannels(window, {kChannel});
            std::jthread worker([&] {
                window.UpdatePageChange(PageChange(kChannel, page.get()));
                // Three notices for the same line with growing counts; none has been drawn when
                // the next arrives, so they end as a single draw with the last count, 30.
                window.UpdateChannelData(kChannel, 10, 4, 0, page.get());
                window.UpdateChannelData(kChannel, 20, 4, 0, page.get());
                window.UpdateChannelData(kChannel, 30, 4, 0, page.get());
                window.UpdateChannelData(kChannel, 5, 5, 1, page.get());
                window.UpdateChannelData(0x77, 8, 5, 1, page.get());
            });
            // The join happens before any event is handled. If one of the worker's calls waited
            // for the user-interface thread, the test would hang here.
            worker.join();
            EXPECT_TRUE(hook.drawn.empty()) << "nothing is drawn before the user-interface thread runs";
            EXPECT_TRUE(QTest::qWaitFor([&] { return hook.drawn.size() >= 2; }, kTimeoutMs));
            // One more pass, so that a surplus draw would turn up in the list compared next.
            QCoreApplication::processEvents();

            EXPECT_EQ(hook.drawn, (std::vector<SDrawn>{{page.get(), 4, 30}, {page.get(), 5, 5}})) << "line 4 copied once";
            const SRealTimeChannelInfo* channel = window.GetChannelTable().Find(kChannel);
            ASSERT_NE(channel, nullptr);
            EXPECT_EQ(window.GetChannelTable().GetCount(), 1) << "the unknown id changed nothing";
            EXPECT_EQ(window.GetImagePageFlag(), c.imagePage ? 1 : 0);
            const auto& line5 = *channel->yData.at(static_cast<size_t>(c.curveOfLine5));
            EXPECT_EQ(line5.nValidCount, 5);
            if (!c.imagePage) {
                const auto& line4 = *channel->yData.at(0);
                EXPECT_EQ(line4.nValidCount, 30);
                EXPECT_EQ(line4.nReverse, 0);
                EXPECT_EQ(line5.nReverse, 1);
                EXPECT_FLOAT_EQ(line4.values[29], 4029.0f);
            } else {
                EXPECT_FLOAT_EQ(line5.values[0], 5004.0f) << "an image page's line runs reversed";
                window.OnLineNumberChange(6);
                EXPECT_EQ(window.GetPixelCount(channel->nDisplayIndex, 0), 0) << "a new line number clears the old one";
            }
        }
        EXPECT_EQ(page->GetRefCount(), 1) << "every reference came back with the window";
    }
}

TEST(RealTimeGraphWnd, TwoPageChangesBeforeTheDisplayRunsLetTheFirstPageGo)
{
    auto first = MakeLinePage(16, 4, 2);
    auto second = MakeLinePage(16, 4, 2);
    {
        CRealTimeGraphWnd window;
        ShowChannels(window, {kChannel});
        std::jthread worker([&] {
            // This record is replaced by the next one before the display has run, so the window
            // must give its reference back without ever showing the page.
            window.UpdatePageChange(PageChange(kChannel, first.get()));
            window.UpdatePageChange(PageChange(kChannel, second.get()));
            window.UpdatePageChange(PageChange(0x99, first.get()));   // an unknown channel's record
            window.UpdateChannelData(kChannel, 16, 0, 0, second.get());
            // The channel's last announced page is the second one, so this notice must neither
            // bring the first page back nor take a new reference to it.
            window.UpdateChannelData(kChannel, 16, 1, 0, first.get());   // a page never announced last
        });
        worker.join();
        // Checked before the event loop runs: both references to the first page, the replaced one
        // and the unknown channel's, were given back within the worker's own calls.
        EXPECT_EQ(first->GetRefCount(), 1);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const SRealTimeChannelInfo* channel = window.GetChannelTable().Find(kChannel);
                return channel != nullptr && channel->pPage == second.get() && !channel->yData.empty();
            },
            kTimeoutMs));
        EXPECT_EQ(second->GetRefCount(), 2) << "the test's and the channel's";
    }
    EXPECT_EQ(first->GetRefCount(), 1);
    EXPECT_EQ(second->GetRefCount(), 1);
}

TEST(RealTimeGraphWnd, AChannelSetFromAWorkerReturnsAtOnceAndShowsAfterTheEventLoopRuns)
{
    CRealTimeGraphWnd window;
    auto z = Channel(0x10, L"Z");
    z->nSignalKind = 490;
    auto current = Channel(0x20, L"I");
    std::jthread worker([&] {
        const SRealTimeChannelInfo* set[] = {z.get(), current.get()};
        window.UpdateChannelSelection(set);
        // The id matches neither channel; the factor 10 reaches channel 0x10 through the signal
        // kind 490 that both records carry. The record ends with the worker, before anything is
        // applied, so the call has to copy it.
        auto scale = Channel(0x99, L"");
        scale->nSignalKind = 490;
        scale->strText2 = L"V";
        scale->dFactor = 10.0;
        const SRealTimeChannelInfo* scales[] = {scale.get()};
        window.UpdateChannelFullScale(scales);
    });
    worker.join();
    // The label is still expected to be Z below, which shows that the set was copied during the
    // call and not read when it was applied.
    z->strLabel = L"changed after the call";
    EXPECT_EQ(window.GetChannelTable().GetCount(), 0) << "nothing applied on the worker";
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.GetChannelTable().GetCount() == 2; }, kTimeoutMs));
    // A count of 2 proves only that the channel set was applied; this pass lets the full scale
    // queued after it be handled too.
    QCoreApplication::processEvents();
    EXPECT_EQ(window.GetChannelTable().GetLabels(), (std::vector<std::wstring>{L"Z", L"I"}));
    EXPECT_EQ(window.GetChannelTable().Find(0x10)->dFactor, 10.0);
    EXPECT_EQ(window.GetAmplitudeChannelIndex(), 0);
    EXPECT_TRUE(window.GetUpdateQueue().HasChannel(0x20)) << "the queue knows the new channels";
}

TEST(RealTimeGraphWnd, ChannelsOfTheWindowAreItsOwnRecordsWithTheirDescription)
{
    struct Case {
        const char* path;
        bool wholeSet;   // UpdateChannelInfo, else a channel-set change
    };
    for (const Case& c : {Case{"whole set", true}, Case{"set change", false}}) {
        SCOPED_TRACE(c.path);
        CRealTimeGraphWnd window;
        auto z = Channel(0x20, L"Z");
        z->strText2 = L"nm";
        z->nSignalKind = 488;
        z->dFactor = 4.0;
        auto current = Channel(0x10, L"I");
        const SRealTimeChannelInfo* set[] = {z.get(), current.get()};
        if (c.wholeSet)
            window.UpdateChannelInfo(set);
        else
            window.UpdateChannelSelection(set);
        // No event loop has run: called on the user-interface thread, both paths apply the set
        // before they return, unlike the calls from a worker.
        ASSERT_EQ(window.GetChannelTable().GetCount(), 2);
        // The cast tells the window's own record type from a plain SRealTimeChannelInfo, for which
        // it would give null. The description is carried over into the new record, while page,
        // curves and x data start empty.
        const auto* made = dynamic_cast<const CRealTimeGraphWnd::SPageChannelInfo*>(window.GetChannelTable().Find(0x20));
        ASSERT_NE(made, nullptr) << "made by the window's CreateChannelInfo";
        EXPECT_EQ(made->strLabel, L"Z");
        EXPECT_EQ(made->strText2, L"nm");
        EXPECT_EQ(made->nSignalKind, 488);
        EXPECT_EQ(made->dFactor, 4.0);
        EXPECT_EQ(made->pPage, nullptr);
        EXPECT_EQ(made->nPageChanged, 0);
        EXPECT_TRUE(made->yData.empty());
        EXPECT_EQ(made->xData, nullptr);
        EXPECT_NE(dynamic_cast<const CRealTimeGraphWnd::SPageChannelInfo*>(window.GetChannelTable().Find(0x10)), nullptr);
    }
    // The temporary window is gone after this statement, and the record stays valid because the
    // caller owns it. Its id and display index of -1 mark it as belonging to no channel yet.
    const auto fresh = CRealTimeGraphWnd().CreateChannelInfo();
    EXPECT_EQ(fresh->nChannelId, -1);
    EXPECT_EQ(fresh->nDisplayIndex, -1);
    EXPECT_EQ(fresh->nSignalKind, 0);
    EXPECT_EQ(fresh->dFactor, 1.0);
}

TEST(RealTimeGraphWnd, ADisplayHeldInsideALineNeverHoldsUpTheProducer)
{
    using Run = rt_chart_test::CHeldDisplayRun;
    constexpr int kPoints = Run::kPoints;
    auto page1 = MakeLinePage(kPoints, Run::kLines, 2);
    auto page2 = MakeLinePage(kPoints, Run::kLines, 2);
    std::vector<SDrawn> expected;
    // All lines of the first page come before those of the second, the order in which the display
    // must draw them even though it is held meanwhile. The casts give both pages the one type the
    // list needs.
    for (CKyvPage* page : {static_cast<CKyvPage*>(page1.get()), static_cast<CKyvPage*>(page2.get())})
        for (int line = 0; line < Run::kLines; ++line)
            expected.push_back({page, line, kPoints});

    Run run(page1.get(), page2.get());
    CRecordingHook hook;
    {
        CRealTimeGraphWnd window;
        window.SetDrawHook(&hook);
        ShowChannels(window, {kChannel});
        // Declared after the window, so if an assertion leaves the block early the thread is
        // joined before the window it calls is destroyed.
        std::jthread producer = run.StartProducer(
            [&](CKyvPage* page) { window.UpdatePageChange(PageChange(kChannel, page)); },
            [&](CKyvPage* page, int count, int line) { window.UpdateChannelData(kChannel, count, line, 0, page); });
        // The hold can be set after the producer has started because lines are drawn only on this
        // thread, once it handles events.
        hook.hold = [&](const SDrawn& drawn) { run.OnDraw(drawn.page, drawn.line); };
        ASSERT_TRUE(run.WaitLineZeroQueued());
        EXPECT_TRUE(QTest::qWaitFor([&] { return hook.drawn.size() >= expected.size(); }, kTimeoutMs));
        QCoreApplication::processEvents();
        producer.join();
        EXPECT_TRUE(run.FinishedWhileHeld()) << "the producer waited for the display";
        // The bound of 128 equals the 64 lines of each of the two pages, so holding the display
        // does not let the queue grow past one entry for each line.
        EXPECT_LE(window.GetUpdateQueue().GetMostQueued(), 128u);
        EXPECT_EQ(hook.drawn, expected) << "each line of each page once, in order, with its last count";
        const SRealTimeChannelInfo* channel = window.GetChannelTable().Find(kChannel);
        ASSERT_NE(channel, nullptr);
        ASSERT_GE(channel->yData.size(), 2u);
        EXPECT_FLOAT_EQ(channel->yData[0]->values[0], 62000.0f) << "curve 0 holds line 62 of page 2";
        EXPECT_FLOAT_EQ(channel->yData[1]->values[0], 63000.0f) << "curve 1 holds line 63 of page 2";
        EXPECT_EQ(channel->yData[1]->nValidCount, kPoints);
    }
    EXPECT_EQ(page1->GetRefCount(), 1);
    EXPECT_EQ(page2->GetRefCount(), 1);
}


// A window whose line-change path runs or not as the test says.
class CLineChangeWnd : public CRealTimeGraphWnd {
public:
    // Replaces the window's own answer with a fixed one, so that a test can choose the early way
    // out, 0, or let the line change go on, 1.
    int UpdatePageLineChangeInfo(int) override { return m_nInfo; }
    int m_nInfo = 0;
};


TEST(RealTimeGraphWnd, ThePageLineChangeLeavesItsLockFreeOnEveryPath)
{
    auto page = MakeLinePage(8, 4, 2);
    struct Case {
        const char* name;
        int info;
        bool withPage;
        int result;
    };
    const Case cases[] = {
        {"no line-change information", 0, true, 0},
        {"no first page", 1, false, 0},
        {"the whole path", 1, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CLineChangeWnd window;
        window.m_nInfo = c.info;
        ShowChannels(window, {kChannel});
        if (c.withPage) {
            window.UpdatePageChange(PageChange(kChannel, page.get()));
            window.UpdateChannelData(kChannel, 8, 0, 0, page.get());
            // The page reaches the channel only when the queued change is handled, and without it
            // the line change would take the way out meant for the case with no page.
            ASSERT_TRUE(QTest::qWaitFor([&] { return window.GetChannelTable().Find(kChannel)->pPage != nullptr; }, kTimeoutMs));
        }
        window.UpdatePageChange(0);
        EXPECT_EQ(window.UpdatePageLineChange(0), c.result);
        bool taken = false;
        // The lock is tried from another thread because a lock that lets its owner in again would
        // hide that it was still held. TryEnter reports a held lock instead of waiting, so the
        // check fails rather than hangs.
        std::thread other([&] {
            taken = window.GetLineChangeLock().TryEnter();
            if (taken)
                window.GetLineChangeLock().Leave();
        });
        other.join();
        EXPECT_TRUE(taken);
        // Only the whole path clears the page-changed mark; both early ways out leave it at 1, so
        // the change is still waiting to be taken.
        EXPECT_EQ(window.GetPageChanged(), c.result == 1 ? 0 : 1);
    }
    EXPECT_EQ(page->GetRefCount(), 1);
}

}  // namespace realtime_graph_wnd_test
