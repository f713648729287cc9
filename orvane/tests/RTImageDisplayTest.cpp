// The real-time image frame: pages grown line by line, the automatic contrast under a fake clock,
// frames and wraps, the frame's own colour table, references, a producer thread that never waits
// for a held display, the modes, the range text and saving.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <thread>
#include <vector>

#include <unistd.h>

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>

#include "fotrix/Messages.h"
#include "fotrix/tests/support/TestPages.h"
#include "orvane/realtime/RTImageDisplayFrameWnd.h"
#include "orvane/realtime/RTImageDisplayView.h"
#include "orvane/realtime/ScaleDialogBar.h"
#include "orvane/tests/support/RecordingDialogs.h"
#include "orvane/tests/support/TestShots.h"
#include "platform/Sync.h"
#include "qmvfileformat/ImagePage.h"
#include "qmvfileformat/KyvFileProcessor.h"
#include "qmvfileformat/SpectraPage.h"

namespace {

// A page whose values are all there but whose acquired lines count from 0; the test holds one
// reference, so the frame never deletes it.
struct GrowingPage {
    GrowingPage(int width, int height, std::function<int32_t(int, int)> value)
    {
        page = fotrix::test::MakeImage(width, height, std::move(value));
        page->SetZUnits(L"m");
        page->SetZScale(1e-10f);
        page->SetScanLineCount(0);
        page->AddRef();
    }
    CImageDataPage* get() const { return page.get(); }
    std::unique_ptr<CImageDataPage> page;
};

void Deliver() { QCoreApplication::processEvents(); }

// Shows the frame with a view of the given size and lets it lay out.
void ShowFrame(CRTImageDisplayFrameWnd& frame, QSize view)
{
    frame.GetView()->setFixedSize(view);
    frame.show();
    Deliver();
}

struct RecordingHook : IRTImageDisplayHook {
    void OnInvalidate(const QRect& strip) override { strips.push_back({frame != nullptr ? frame->GetImagePage() : nullptr, strip}); }
    void OnUpdateRealTimeLUT(int mode) override { luts.push_back({mode, clock != nullptr ? *clock : 0u}); }
    void OnDraw() override
    {
        if (hold)
            hold();
    }
    struct SStrip {
        CKyvPage* page;
        QRect rect;
    };
    struct SLUT {
        int mode;
        uint32_t time;
    };
    CRTImageDisplayFrameWnd* frame = nullptr;
    const uint32_t* clock = nullptr;
    std::vector<SStrip> strips;
    std::vector<SLUT> luts;
    std::function<void()> hold;
};

struct RecordingColorMapping : IRTColorMappingReceiver {
    void SetDataMode(int mode) override { dataModes.push_back(mode); }
    void SetSmoothMode(int mode) override { smoothModes.push_back(mode); }
    std::vector<int> dataModes;
    std::vector<int> smoothModes;
};

// Lines 0..line acquired and announced as the acquisition does it.
void Acquire(CRTImageDisplayFrameWnd& frame, CImageDataPage* page, int line)
{
    page->SetScanLineCount(line + 1);
    frame.UpdateLineCount();
    Deliver();
}

int32_t Ramp(int c, int r) { return (c * 7 + r * 13) % 1000; }

TEST(RTImageDisplay, StartsWithTheInitialSettings)
{
    CRTImageDisplayFrameWnd frame;
    EXPECT_EQ(frame.GetDataMode(), 0);
    EXPECT_EQ(frame.GetSmoothMode(), 4);
    EXPECT_EQ(frame.GetAutoContrastMode(), 0);
    EXPECT_TRUE(frame.GetHideOnClose());
    EXPECT_TRUE(frame.IsToolBarShown());
    EXPECT_TRUE(frame.IsStatusBarShown());
    EXPECT_TRUE(frame.IsScaleBarShown());
    EXPECT_EQ(frame.GetModeIcon(), 8115u);
    EXPECT_EQ(frame.GetPage(), nullptr);
    EXPECT_FALSE(frame.IsCommandEnabled(CRTImageDisplayFrameWnd::ID_SAVE));
    EXPECT_FALSE(frame.OnFileSave());
    // Line messages without a page are ignored.
    EXPECT_EQ(frame.OnUpdateRTDisplay(5), 1);
    EXPECT_EQ(frame.GetScaleDialogBar()->windowTitle(), QStringLiteral("Data Range"));
    EXPECT_NE(frame.GetScaleDialogBar()->GetColorRangeBar(), nullptr);
}

TEST(RTImageDisplay, AutomaticContrastComesAtLineThreeAndThenAtMostOncePerSecondAcrossTheCounterWrap)
{
    for (const uint32_t start : {0u, 0xFFFFFFFFu - 1250u}) {
        SCOPED_TRACE(start);
        uint32_t now = start;
        GrowingPage page(64, 64, Ramp);
        CRTImageDisplayFrameWnd frame;
        frame.SetClock([&now] { return now; });
        RecordingHook hook;
        hook.clock = &now;
        frame.SetHook(&hook);
        frame.SetAutoContrastMode(1);
        ShowFrame(frame, {64, 64});
        frame.SetImagePage(page.get());
        Deliver();
        hook.luts.clear();
        for (int line = 0; line < 60; ++line) {
            now = start + static_cast<uint32_t>(line) * 100u;
            Acquire(frame, page.get(), line);
        }
        std::vector<uint32_t> automatic;
        for (const auto& lut : hook.luts)
            if (lut.mode == 1)
                automatic.push_back(lut.time - start);
        ASSERT_GE(automatic.size(), 5u);
        EXPECT_EQ(automatic[0], 300u);
        for (std::size_t i = 1; i < automatic.size(); ++i) {
            EXPECT_GT(automatic[i] - automatic[i - 1], 1000u) << i;
            EXPECT_LE(automatic[i] - automatic[i - 1], 1100u) << i;
        }
    }
}

TEST(RTImageDisplay, WithoutAutomaticModeOnlyTheFirstImageGetsItsContrastAtLineThree)
{
    GrowingPage first(32, 32, Ramp);
    GrowingPage second(32, 32, Ramp);
    CRTImageDisplayFrameWnd frame;
    RecordingHook hook;
    frame.SetHook(&hook);
    ShowFrame(frame, {32, 32});
    frame.SetImagePage(first.get());
    Deliver();
    for (int line = 0; line < 8; ++line)
        Acquire(frame, first.get(), line);
    frame.SetImagePage(second.get());
    Deliver();
    for (int line = 0; line < 8; ++line)
        Acquire(frame, second.get(), line);
    int automatic = 0;
    for (const auto& lut : hook.luts)
        automatic += lut.mode == 1 ? 1 : 0;
    // The first page's start and its line 3; the second page starts with mode 0.
    EXPECT_EQ(automatic, 2);
}

TEST(RTImageDisplay, ALineBeyondTheFrameWrapsToLineZeroAndALineDrawnAgainIsRedrawn)
{
    GrowingPage page(16, 8, Ramp);
    CRTImageDisplayFrameWnd frame;
    RecordingHook hook;
    frame.SetHook(&hook);
    ShowFrame(frame, {16, 8});
    frame.SetImagePage(page.get());
    Deliver();
    // Only lines the page has published are read and drawn.
    EXPECT_EQ(frame.OnUpdateRTDisplay(7), 1);
    EXPECT_EQ(frame.GetLastDrawnLine(), -1);
    page.get()->SetScanLineCount(8);

    EXPECT_EQ(frame.OnUpdateRTDisplay(7), 1);
    EXPECT_TRUE(frame.IsEndOfFrame());
    EXPECT_EQ(frame.GetLastDrawnLine(), 7);
    EXPECT_EQ(frame.OnUpdateRTDisplay(8), 1);
    EXPECT_FALSE(frame.IsEndOfFrame());
    EXPECT_EQ(frame.GetCurrentLine(), 0);
    EXPECT_EQ(frame.GetLastDrawnLine(), 0);

    frame.OnUpdateRTDisplay(2);
    const QImage before = frame.GetPicture();
    // Line 2 was still filling: its values change and the same line comes again.
    for (int c = 0; c < 16; ++c)
        page.get()->GetPageData()[2 * 16 + c] = 999 - Ramp(c, 2);
    hook.strips.clear();
    frame.OnUpdateRTDisplay(2);
    ASSERT_FALSE(hook.strips.empty());
    EXPECT_TRUE(hook.strips.back().rect.contains(QPoint(0, 2)));
    const QImage after = frame.GetPicture();
    EXPECT_NE(before.pixel(0, 2), after.pixel(0, 2));
    EXPECT_EQ(before.pixel(0, 1), after.pixel(0, 1));
}

// A scan's page reaches the window before its first line: there is nothing to map yet, and no
// message may stop the user while the scan runs.
struct RecordingMessages final : fotrix::IMessageHook {
    RecordingMessages() { fotrix::SetMessageHook(this); }
    ~RecordingMessages() override { fotrix::SetMessageHook(nullptr); }
    void ShowMessage(unsigned int id, const std::wstring&, const std::wstring&, void*) override { ids.push_back(id); }
    bool AskYesNo(const std::wstring&, void*) override { return false; }
    std::vector<unsigned int> ids;
};

TEST(RTImageDisplay, APageWithoutLinesYetOpensWithoutAMessageAndDrawsItsLinesAsTheyCome)
{
    RecordingMessages messages;
    RecordingDialogs dialogs;
    GrowingPage page(16, 8, Ramp);
    CRTImageDisplayFrameWnd frame;
    ShowFrame(frame, {16, 8});
    frame.SetImagePage(page.get());
    Deliver();
    frame.UpdateRealTimeLUT(1);
    EXPECT_EQ(messages.ids, std::vector<unsigned int>{});

    page.get()->SetScanLineCount(8);
    EXPECT_EQ(frame.OnUpdateRTDisplay(7), 1);
    EXPECT_EQ(frame.GetLastDrawnLine(), 7);
    EXPECT_EQ(messages.ids, std::vector<unsigned int>{});
    EXPECT_TRUE(dialogs.Calls().empty());
}

TEST(RTImageDisplay, BigImagesStartAt64MiPixelsWithoutOverflow)
{
    struct Case {
        int64_t x;
        int64_t y;
        bool big;
    };
    const Case cases[] = {{8192, 8192, true}, {8192, 8191, false}, {65536, 65536, true}, {1, 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x * 100000 + c.y);
        EXPECT_EQ(CRTImageDisplayFrameWnd::IsBigImage(c.x, c.y), c.big);
    }

    // A header of 65,536 x 65,536 pixels without its values: big, and nothing is drawn.
    CRTImageDisplayFrameWnd frame;
    ShowFrame(frame, {32, 32});
    auto header = std::make_unique<CImageDataPage>();
    header->SetPageRect({0, 0, 65536, 65536});
    header->AddRef();
    frame.SetImagePage(header.get());
    Deliver();
    EXPECT_TRUE(frame.IsBigImage());
    EXPECT_EQ(frame.OnUpdateRTDisplay(100), 1);
    frame.SetImagePage(nullptr);
    Deliver();
    EXPECT_EQ(header->GetRefCount(), 1);
}

TEST(RTImageDisplay, TheHistogramCountsEveryPixelOfALargeImage)
{
    GrowingPage page(300, 300, [](int, int) { return 77; });
    CRTImageDisplayFrameWnd frame;
    ShowFrame(frame, {64, 64});
    frame.SetImagePage(page.get());
    Deliver();
    Acquire(frame, page.get(), 299);
    const std::vector<uint32_t> histogram = frame.GetHistogram();
    ASSERT_EQ(histogram.size(), 65536u);
    uint64_t total = 0;
    uint32_t largest = 0;
    for (uint32_t count : histogram) {
        total += count;
        largest = std::max(largest, count);
    }
    EXPECT_EQ(total, 90000u);
    EXPECT_EQ(largest, 90000u);
}

TEST(RTImageDisplay, PagesGiveBackTheirReferences)
{
    GrowingPage image(16, 16, Ramp);
    GrowingPage waiting(16, 16, Ramp);
    GrowingPage replaced(16, 16, Ramp);
    auto spectrum = std::make_unique<CLineDataPage>();
    spectrum->AddRef();
    {
        CRTImageDisplayFrameWnd frame;
        ShowFrame(frame, {16, 16});
        frame.SetImagePage(image.get());
        Deliver();
        EXPECT_EQ(image.get()->GetRefCount(), 2);
        // A page that is not an image clears the display and keeps no reference.
        frame.SetImagePage(spectrum.get());
        Deliver();
        EXPECT_EQ(spectrum->GetRefCount(), 1);
        EXPECT_EQ(image.get()->GetRefCount(), 1);
        EXPECT_EQ(frame.GetPage(), nullptr);
        const QImage cleared = frame.GetPicture();
        EXPECT_EQ(cleared.pixel(3, 3), qRgb(255, 255, 255));

        frame.SetImagePage(image.get());
        Deliver();
        // Pages that arrive while the display is busy: a newer one replaces the one waiting.
        frame.SetImagePage(replaced.get());
        frame.SetImagePage(waiting.get());
        EXPECT_EQ(replaced.get()->GetRefCount(), 1);
        EXPECT_EQ(waiting.get()->GetRefCount(), 2);
    }
    EXPECT_EQ(image.get()->GetRefCount(), 1);
    EXPECT_EQ(waiting.get()->GetRefCount(), 1);
    EXPECT_EQ(spectrum->GetRefCount(), 1);
}

TEST(RTImageDisplay, FramesWithOtherColourCountsDrawingInTurnEachDrawWhatTheyDrawAlone)
{
    auto drawAlone = [](int colours, GrowingPage& page) {
        CRTImageDisplayFrameWnd frame;
        frame.SetNoOfColors(colours);
        ShowFrame(frame, {40, 40});
        frame.SetImagePage(page.get());
        Deliver();
        for (int line = 0; line < 40; ++line)
            Acquire(frame, page.get(), line);
        return frame.GetPicture();
    };
    GrowingPage pageA(40, 40, Ramp);
    GrowingPage pageB(40, 40, [](int c, int r) { return (c * c + 3 * r) % 700; });
    const QImage aloneA = drawAlone(64, pageA);
    const QImage aloneB = drawAlone(200, pageB);
    pageA.get()->SetScanLineCount(0);
    pageB.get()->SetScanLineCount(0);

    CRTImageDisplayFrameWnd a;
    CRTImageDisplayFrameWnd b;
    a.SetNoOfColors(64);
    b.SetNoOfColors(200);
    ShowFrame(a, {40, 40});
    ShowFrame(b, {40, 40});
    a.SetImagePage(pageA.get());
    b.SetImagePage(pageB.get());
    Deliver();
    for (int line = 0; line < 40; ++line) {
        Acquire(a, pageA.get(), line);
        Acquire(b, pageB.get(), line);
    }
    EXPECT_EQ(a.GetPicture(), aloneA);
    EXPECT_EQ(b.GetPicture(), aloneB);
    EXPECT_NE(aloneA, aloneB);
}

TEST(RTImageDisplay, AProducerNeverWaitsForAHeldDisplayAndNothingAcquiredIsLost)
{
    constexpr int kLines = 256;
    constexpr int kPages = 4;
    std::vector<std::unique_ptr<GrowingPage>> pages;
    // The producer writes each line's values while the display draws (ThreadSanitizer checks
    // that the frame reads only the lines the page's count has published).
    for (int k = 0; k < kPages; ++k)
        pages.push_back(std::make_unique<GrowingPage>(kLines, kLines, [](int, int) { return 0; }));
    platform::Event produced(platform::Event::ResetMode::Manual);
    std::atomic<bool> heldTooLong{false};
    std::atomic<int> holds{0};
    CKyvPage* lastPage = pages.back()->get();
    {
        CRTImageDisplayFrameWnd frame;
        RecordingHook hook;
        hook.frame = &frame;
        ShowFrame(frame, {kLines, kLines});
        frame.SetHook(&hook);
        // The first draw holds the user-interface thread until the producer is through.
        platform::Event held(platform::Event::ResetMode::Manual);
        hook.hold = [&] {
            if (holds++ != 0)
                return;
            held.Set();
            if (!produced.Wait(30000))
                heldTooLong = true;
        };
        std::jthread producer([&] {
            for (int k = 0; k < kPages; ++k) {
                CImageDataPage* page = pages[static_cast<std::size_t>(k)]->get();
                frame.SetImagePage(page);
                for (int line = 0; line < kLines; ++line) {
                    int32_t* row = page->GetPageData() + static_cast<std::size_t>(line) * kLines;
                    for (int c = 0; c < kLines; ++c)
                        row[c] = (c * 5 + line * 3 + k * 101) % 997;
                    page->SetScanLineCount(line + 1);
                    frame.UpdateLineCount();
                    // The rest is produced while the display is held inside its first draw.
                    if (k == 0 && line == 0 && !held.Wait(30000))
                        heldTooLong = true;
                }
            }
            produced.Set();
        });
        // Handle deliveries until the producer is through and everything it left is drawn.
        while (!produced.IsSet() || frame.GetInbox().GetPendingDeliveries() != 0 || frame.GetImagePage() != lastPage ||
               frame.GetLastDrawnLine() != kLines - 1) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            if (heldTooLong)
                break;
        }
        producer.join();
        EXPECT_FALSE(heldTooLong) << "the producer waited for the display";
        EXPECT_EQ(holds.load() > 0, true);
        EXPECT_TRUE(held.IsSet());
        EXPECT_LE(frame.GetInbox().GetMostPendingDeliveries(), 1);

        std::vector<bool> covered(kLines, false);
        for (const auto& strip : hook.strips)
            if (strip.page == lastPage)
                for (int y = std::max(strip.rect.top(), 0); y <= std::min(strip.rect.bottom(), kLines - 1); ++y)
                    covered[static_cast<std::size_t>(y)] = true;
        EXPECT_EQ(std::count(covered.begin(), covered.end(), true), kLines);

        const QImage drawn = frame.GetPicture();
        frame.ReSizePage();
        EXPECT_EQ(drawn, frame.GetPicture());
        frame.SetHook(nullptr);
    }
    for (const auto& page : pages)
        EXPECT_EQ(page->get()->GetRefCount(), 1);
}

TEST(RTImageDisplay, ANewFrameInTheSamePageIsReadOnlyAsFarAsItsLoweredCountPublishes)
{
    GrowingPage page(16, 16, [](int c, int r) { return c + r; });
    CRTImageDisplayFrameWnd frame;
    ShowFrame(frame, {16, 16});
    frame.SetImagePage(page.get());
    Deliver();
    Acquire(frame, page.get(), 15);
    ASSERT_EQ(frame.GetLastDrawnLine(), 15);
    frame.OnCommand(CRTImageDisplayFrameWnd::ID_AUTOSCALE);
    ASSERT_EQ(frame.GetRawDisplayMax(), 30);

    // The producer starts the next frame in the same page: it takes the lines back by lowering
    // the count, then writes line 0 far above the old values. The user asks for the contrast
    // before the line is published: nothing unpublished is read.
    page.get()->SetScanLineCount(0);
    for (int c = 0; c < 16; ++c)
        page.get()->GetPageData()[c] = 3000;
    frame.OnCommand(CRTImageDisplayFrameWnd::ID_AUTOSCALE);
    EXPECT_EQ(frame.GetRawDisplayMax(), 30) << "line 0 read before it was published";

    // Published, it counts.
    Acquire(frame, page.get(), 0);
    frame.OnCommand(CRTImageDisplayFrameWnd::ID_AUTOSCALE);
    EXPECT_EQ(frame.GetRawDisplayMax(), 3000);
}

namespace {

// The picture a fresh frame draws of a page of the given values, every line acquired, with the
// automatic contrast asked for.
QImage DrawnAlone(int lines, const std::function<int32_t(int, int)>& value)
{
    GrowingPage page(lines, lines, value);
    CRTImageDisplayFrameWnd frame;
    ShowFrame(frame, {lines, lines});
    frame.SetImagePage(page.get());
    Deliver();
    Acquire(frame, page.get(), lines - 1);
    frame.OnCommand(CRTImageDisplayFrameWnd::ID_AUTOSCALE);
    Deliver();
    return frame.GetPicture();
}

}  // namespace

// A reader that asked the count just before the producer lowered it is through with its lines
// before the producer writes them again (the page's read lock); ThreadSanitizer checks it.
TEST(RTImageDisplay, AProducerRewritingTheSamePageWhileTheUserAsksForContrastIsReadOnlyWherePublished)
{
    constexpr int kLines = 64;
    GrowingPage page(kLines, kLines, [](int c, int r) { return c + r; });
    CRTImageDisplayFrameWnd frame;
    ShowFrame(frame, {kLines, kLines});
    frame.SetImagePage(page.get());
    Deliver();
    Acquire(frame, page.get(), kLines - 1);
    ASSERT_EQ(frame.GetLastDrawnLine(), kLines - 1);

    // The first frame is drawn; the producer writes the next into the same page, lowering the
    // count first, while the user-interface thread keeps asking for the contrast. ThreadSanitizer
    // checks that no line is read while it is written.
    platform::Event go(platform::Event::ResetMode::Manual);
    std::atomic<bool> done{false};
    std::jthread producer([&] {
        if (!go.Wait(30000))
            return;
        CImageDataPage* p = page.get();
        p->SetScanLineCount(0);
        for (int line = 0; line < kLines; ++line) {
            int32_t* row = p->GetPageData() + static_cast<std::size_t>(line) * kLines;
            for (int c = 0; c < kLines; ++c)
                row[c] = 500 + c + line;
            p->SetScanLineCount(line + 1);
            frame.UpdateLineCount();
        }
        done = true;
    });
    go.Set();
    while (!done || frame.GetInbox().GetPendingDeliveries() != 0 || frame.GetLastDrawnLine() != kLines - 1) {
        frame.OnCommand(CRTImageDisplayFrameWnd::ID_AUTOSCALE);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    producer.join();
    frame.OnCommand(CRTImageDisplayFrameWnd::ID_AUTOSCALE);
    Deliver();
    EXPECT_EQ(frame.GetRawDisplayMax(), 500 + 2 * (kLines - 1));
    // No line of the first frame is left in the picture, and none drawn half rewritten.
    EXPECT_EQ(frame.GetPicture(), DrawnAlone(kLines, [](int c, int r) { return 500 + c + r; }));
}

// The producer starts the next frame in the same page while the user-interface thread is held in
// a draw: it takes the lines back and writes them all without waiting, since the display holds
// the page's read lock only while it copies values.
TEST(RTImageDisplay, AProducerStartingTheNextFrameInTheSamePageNeverWaitsForAHeldDisplay)
{
    constexpr int kLines = 48;
    GrowingPage page(kLines, kLines, [](int c, int r) { return c + r; });
    CRTImageDisplayFrameWnd frame;
    RecordingHook hook;
    ShowFrame(frame, {kLines, kLines});
    frame.SetImagePage(page.get());
    Deliver();
    Acquire(frame, page.get(), kLines - 1);
    ASSERT_EQ(frame.GetLastDrawnLine(), kLines - 1);

    platform::Event held(platform::Event::ResetMode::Manual);
    platform::Event produced(platform::Event::ResetMode::Manual);
    std::atomic<bool> waited{false};
    std::atomic<int> holds{0};
    hook.hold = [&] {
        if (holds++ != 0)
            return;
        held.Set();
        if (!produced.Wait(30000))
            waited = true;
    };
    frame.SetHook(&hook);
    std::jthread producer([&] {
        if (!held.Wait(30000)) {
            waited = true;
            return;
        }
        CImageDataPage* p = page.get();
        p->SetScanLineCount(0);
        for (int line = 0; line < kLines; ++line) {
            int32_t* row = p->GetPageData() + static_cast<std::size_t>(line) * kLines;
            for (int c = 0; c < kLines; ++c)
                row[c] = 900 - 3 * c - line;
            p->SetScanLineCount(line + 1);
            frame.UpdateLineCount();
        }
        produced.Set();
    });
    // The line still shown is drawn again: the draw that the hook holds.
    frame.UpdateLineCount();
    while (!produced.IsSet() || frame.GetInbox().GetPendingDeliveries() != 0 || frame.GetLastDrawnLine() != kLines - 1) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (waited)
            break;
    }
    producer.join();
    frame.SetHook(nullptr);
    EXPECT_FALSE(waited) << "the producer waited for the display";
    EXPECT_GT(holds.load(), 0);
    // The display saw the count only full, yet knows its lines were taken back and written again:
    // every line shows the second frame. Under the first frame's contrast its values all lie
    // above the range, one colour.
    const QImage shown = frame.GetPicture();
    int firstFrameRows = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (shown.pixel(x, y) != shown.pixel(0, shown.height() - 1)) {
                ++firstFrameRows;
                break;
            }
    EXPECT_EQ(firstFrameRows, 0) << "lines of the first frame are still shown";
    frame.OnCommand(CRTImageDisplayFrameWnd::ID_AUTOSCALE);
    Deliver();
    EXPECT_EQ(frame.GetPicture(), DrawnAlone(kLines, [](int c, int r) { return 900 - 3 * c - r; }));
}

TEST(RTImageDisplay, AHiddenFrameStillDrawsTheNextPage)
{
    GrowingPage page(20, 20, [](int c, int) { return c * 40; });
    CRTImageDisplayFrameWnd frame;
    ShowFrame(frame, {20, 20});
    frame.close();
    EXPECT_FALSE(frame.isVisible());
    frame.SetImagePage(page.get());
    Deliver();
    Acquire(frame, page.get(), 19);
    const QImage picture = frame.GetPicture();
    EXPECT_EQ(frame.GetImagePage(), page.get());
    EXPECT_NE(picture.pixel(0, 10), picture.pixel(19, 10));
    EXPECT_NE(picture.pixel(0, 10), qRgb(255, 255, 255));
}

TEST(RTImageDisplay, ModeCommandsSetTheContrastAndReachTheOpenColourMapping)
{
    GrowingPage page(16, 16, Ramp);
    CRTImageDisplayFrameWnd frame;
    RecordingColorMapping mapping;
    frame.SetColorMappingReceiver(&mapping);
    ShowFrame(frame, {16, 16});
    frame.SetImagePage(page.get());
    Deliver();

    struct Case {
        UINT id;
        int dataMode;
        int smoothMode;
        int smoothFlag;
        UINT icon;
    };
    const Case cases[] = {
        {6639, 2, 4, 1, 9172},   // from the menu
        {6632, 3, 4, 1, 9174},   // the next data mode
        {6641, 4, 4, 1, 9176},
        {6632, 0, 4, 1, 8115},   // wraps
        {6654, 0, 12, 0, 8115},  // smoothing off
        {6633, 0, 0, 1, 8115},   // from off to 3 points
        {6645, 0, 3, 1, 8115},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        frame.OnCommand(c.id);
        tagSContrast contrast;
        frame.GetContrast(contrast, FALSE);
        EXPECT_EQ(frame.GetDataMode(), c.dataMode);
        EXPECT_EQ(frame.GetSmoothMode(), c.smoothMode);
        EXPECT_EQ(contrast.ScaleMode, c.dataMode);
        EXPECT_EQ(contrast.SmoothFlag, c.smoothFlag);
        if (c.smoothFlag != 0) {
            EXPECT_EQ(contrast.SmoothMode, 2 * c.smoothMode + 3);
        }
        EXPECT_EQ(frame.GetModeIcon(), c.icon);
        EXPECT_TRUE(frame.IsCommandChecked(CRTImageDisplayFrameWnd::ID_DC_MODE_FIRST + static_cast<UINT>(c.dataMode)));
    }
    EXPECT_EQ(mapping.dataModes, (std::vector<int>{2, 3, 4, 0}));
    EXPECT_EQ(mapping.smoothModes, (std::vector<int>{12, 0, 3}));
}

TEST(RTImageDisplay, HidingABarShrinksTheFrameByItAndShowingItGrowsItBack)
{
    CRTImageDisplayFrameWnd frame;
    ShowFrame(frame, {300, 300});
    struct Case {
        UINT id;
        bool (CRTImageDisplayFrameWnd::*shown)() const;
        bool wide;   // the bar takes width, not height
    };
    const Case cases[] = {
        {CRTImageDisplayFrameWnd::ID_VIEW_SCALEBAR, &CRTImageDisplayFrameWnd::IsScaleBarShown, true},
        {CRTImageDisplayFrameWnd::ID_VIEW_TOOLBAR, &CRTImageDisplayFrameWnd::IsToolBarShown, false},
        {CRTImageDisplayFrameWnd::ID_VIEW_STATUSBAR, &CRTImageDisplayFrameWnd::IsStatusBarShown, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const QSize before = frame.size();
        frame.OnCommand(c.id);
        EXPECT_FALSE((frame.*c.shown)());
        EXPECT_FALSE(frame.IsCommandChecked(c.id));
        EXPECT_LT(c.wide ? frame.width() : frame.height(), c.wide ? before.width() : before.height());
        frame.OnCommand(c.id);
        EXPECT_TRUE((frame.*c.shown)());
        EXPECT_EQ(frame.size(), before);
    }
}

void SendMouse(QWidget& widget, QEvent::Type type, QPoint at, Qt::MouseButton button)
{
    const QPointF local(at);
    QMouseEvent event(type, local, widget.mapToGlobal(local), type == QEvent::MouseMove ? Qt::NoButton : button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button), Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

TEST(ScaleDialogBar, MarkersKeepTheirGapSnapToTheEndsAndFollowTheBand)
{
    CScaleDialogBar bar;
    bar.resize(120, 240);
    bar.show();
    Deliver();
    CRangeBarWnd* colour = bar.GetColorRangeBar();
    ASSERT_NE(colour, nullptr);
    const int top = colour->geometry().top();
    const int bottom = colour->geometry().top() + colour->height();
    const int x = colour->geometry().right() + 2 + CScaleDialogBar::kMarkerWidth / 2;
    bar.SetMarkerPositions(0.8, 0.2);
    int moved = 0;
    bar.SetMarkerMoved([&moved] { ++moved; });

    // The upper marker dragged down onto the lower one stops 5 pixels above it.
    SendMouse(bar, QEvent::MouseButtonPress, {x, bar.GetUpperMarkerY()}, Qt::LeftButton);
    EXPECT_EQ(bar.GetDragState(), CScaleDialogBar::kUpperMarker);
    SendMouse(bar, QEvent::MouseMove, {x, bottom}, Qt::LeftButton);
    EXPECT_EQ(bar.GetUpperMarkerY(), bar.GetLowerMarkerY() - CScaleDialogBar::kMarkerGap);
    // Within 3 pixels of the top it goes to the top: the band's end follows.
    SendMouse(bar, QEvent::MouseMove, {x, top + 3}, Qt::LeftButton);
    EXPECT_EQ(bar.GetUpperMarkerY(), top);
    EXPECT_DOUBLE_EQ(bar.GetUpperPos(), 1.0);
    SendMouse(bar, QEvent::MouseButtonRelease, {x, top + 3}, Qt::LeftButton);
    EXPECT_EQ(bar.GetDragState(), 0);

    SendMouse(bar, QEvent::MouseButtonPress, {x, bar.GetLowerMarkerY()}, Qt::LeftButton);
    EXPECT_EQ(bar.GetDragState(), CScaleDialogBar::kLowerMarker);
    SendMouse(bar, QEvent::MouseMove, {x, bottom - 2}, Qt::LeftButton);
    EXPECT_EQ(bar.GetLowerMarkerY(), bottom);
    EXPECT_DOUBLE_EQ(bar.GetLowerPos(), 0.0);
    SendMouse(bar, QEvent::MouseButtonRelease, {x, bottom - 2}, Qt::LeftButton);
    EXPECT_EQ(moved, 3);

    // The band dragged on the colour bar (notification 1000) takes the markers along.
    colour->SetPositions(0.6, 0.4);
    NMHDR header;
    header.idFrom = CScaleDialogBar::kColorBarID;
    header.code = CRangeBarWnd::kBandMovedCode;
    bar.OnNotify(header, nullptr);
    EXPECT_EQ(bar.GetUpperMarkerY(), top + colour->BandTop());
    EXPECT_EQ(bar.GetLowerMarkerY(), top + colour->BandBottom());
    EXPECT_EQ(moved, 4);
}

TEST(RTImageDisplay, HoveringAModeInTheMenuShowsItAndTheViewHandsOnItsMouseInFrameCoordinates)
{
    CRTImageDisplayFrameWnd frame;
    ShowFrame(frame, {40, 40});
    QAction* third = nullptr;
    for (QAction* action : frame.GetDataModeMenu()->actions())
        if (action->data().toUInt() == CRTImageDisplayFrameWnd::ID_DC_MODE_FIRST + 2)
            third = action;
    ASSERT_NE(third, nullptr);
    emit frame.GetDataModeMenu()->hovered(third);
    EXPECT_EQ(frame.GetDataMode(), 2);
    QAction* off = frame.GetSmoothMenu()->actions().back();
    off->trigger();
    EXPECT_EQ(frame.GetSmoothMode(), CRTImageDisplayFrameWnd::kSmoothOff);

    CRTImageDisplayView* view = frame.GetView();
    SendMouse(*view, QEvent::MouseMove, {7, 9}, Qt::NoButton);
    EXPECT_EQ(view->GetLastFramePoint(), view->mapTo(&frame, QPoint(7, 9)));
    SendMouse(*view, QEvent::MouseButtonPress, {3, 4}, Qt::RightButton);
    EXPECT_TRUE(frame.GetViewMenu()->isVisible());
    frame.GetViewMenu()->hide();
}

TEST(RTImageDisplay, TheRangeBarTellsTheRangeInPhysicalUnits)
{
    // Values 0..500 at 1e-10 m a step: a range of 50 nm.
    GrowingPage page(16, 16, [](int c, int r) { return r == 15 && c == 15 ? 500 : 0; });
    CRTImageDisplayFrameWnd frame;
    ShowFrame(frame, {16, 16});
    frame.OnCommand(CRTImageDisplayFrameWnd::ID_SMOOTH_LAST);
    frame.SetImagePage(page.get());
    Deliver();
    Acquire(frame, page.get(), 15);
    frame.OnCommand(CRTImageDisplayFrameWnd::ID_AUTOSCALE);
    EXPECT_EQ(frame.GetScaleDialogBar()->GetRangeText(), L"Range:50.00 nm");
    // Shown whole in the narrow bar: the value below its caption.
    QCoreApplication::processEvents();
    const QLabel* label = frame.GetScaleDialogBar()->GetRangeLabel();
    EXPECT_EQ(label->text(), QStringLiteral("Range:\n50.00 nm"));
    EXPECT_LE(label->sizeHint().width(), label->width()) << "not cut";
    EXPECT_LE(label->geometry().right(), frame.GetScaleDialogBar()->width() - 1);
    SaveTestShot(frame, "rt-image-range-label");
    // The display range is the data range: the markers sit at its ends.
    EXPECT_EQ(frame.GetRawDisplayMax(), 500);
    EXPECT_EQ(frame.GetRawDisplayMin(), 0);
    EXPECT_GT(frame.GetScaleDialogBar()->GetUpperPos(), frame.GetScaleDialogBar()->GetLowerPos());
}

TEST(RTImageDisplay, TheSavedPageReadsBackWithItsValuesAndHeader)
{
    const auto folder = std::filesystem::temp_directory_path() / ("rtimage-save-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto target = folder / "saved.wz4";
    GrowingPage page(16, 12, Ramp);
    CRTImageDisplayFrameWnd frame;
    ShowFrame(frame, {16, 16});
    page.get()->SetScanLineCount(12);
    frame.SetImagePage(page.get());
    Deliver();
    ASSERT_TRUE(frame.IsCommandEnabled(CRTImageDisplayFrameWnd::ID_SAVE));

    RecordingDialogs dialogs;
    dialogs.OnDialog([&](QDialog& dialog) {
        auto& file = static_cast<QFileDialog&>(dialog);
        EXPECT_EQ(file.defaultSuffix(), QStringLiteral("wz4"));
        file.selectFile(QString::fromStdString(target.string()));
    });
    ASSERT_TRUE(frame.OnFileSave());
    ASSERT_EQ(dialogs.Calls().size(), 1u);

    CKyvFileProcessor reader(target.wstring().c_str());
    ASSERT_EQ(reader.GetLastResult(), CKyvFileProcessor::kResultRead);
    std::list<CKyvPage*> read;
    reader.GetPageList(&read);
    ASSERT_EQ(read.size(), 1u);
    CKyvPage* back = read.front();
    tagRECT_SIZE rc;
    back->GetPageRect(rc);
    EXPECT_EQ(rc.width, 16);
    EXPECT_EQ(rc.height, 12);
    EXPECT_FLOAT_EQ(back->GetZScale(), 1e-10f);
    ASSERT_NE(back->GetPageData(), nullptr);
    for (int i = 0; i < 16 * 12; ++i)
        ASSERT_EQ(back->GetPageData()[i], page.get()->GetPageData()[i]) << i;
    std::filesystem::remove_all(folder);
}

// Mid-scan, the lines not yet published may be half written by the producer: the file holds the
// published lines and zeros elsewhere, and says how many lines are complete.
TEST(RTImageDisplay, SavingMidScanWritesOnlyThePublishedLines)
{
    const auto folder = std::filesystem::temp_directory_path() / ("rtimage-midscan-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    struct SCase {
        int scan;
        const char* name;
    };
    for (const SCase& c : {SCase{0, "rows"}, SCase{2, "columns"}}) {
        SCOPED_TRACE(c.name);
        constexpr int kWidth = 16;
        constexpr int kHeight = 12;
        constexpr int kPublished = 5;
        GrowingPage page(kWidth, kHeight, [](int x, int y) { return 1 + x + 100 * y; });
        page.get()->SetScan(c.scan);
        CRTImageDisplayFrameWnd frame;
        ShowFrame(frame, {16, 16});
        page.get()->SetScanLineCount(kPublished);
        frame.SetImagePage(page.get());
        Deliver();

        const auto target = folder / (std::string(c.name) + ".wz4");
        ASSERT_TRUE(frame.SaveImage(target.wstring()));
        CKyvFileProcessor reader(target.wstring().c_str());
        ASSERT_EQ(reader.GetLastResult(), CKyvFileProcessor::kResultRead);
        std::list<CKyvPage*> read;
        reader.GetPageList(&read);
        ASSERT_EQ(read.size(), 1u);
        const CKyvPage* back = read.front();
        EXPECT_EQ(back->GetCompletedLineCount(), kPublished);
        ASSERT_NE(back->GetPageData(), nullptr);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const bool published = (c.scan == 0 ? y : x) < kPublished;
                const int32_t expected = published ? page.get()->GetPageData()[y * kWidth + x] : 0;
                ASSERT_EQ(back->GetPageData()[y * kWidth + x], expected) << x << "," << y;
            }
        }
    }
    std::filesystem::remove_all(folder);
}

// A producer writes frame after frame into one page while the user saves it: every file holds
// whole lines of one frame, as far as that frame was published, and zeros after them.
TEST(RTImageDisplay, SavingWhileAProducerFillsThePageKeepsEveryLineWhole)
{
    const auto folder = std::filesystem::temp_directory_path() / ("rtimage-feeding-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    constexpr int kSide = 32;
    constexpr int kFrames = 40;
    GrowingPage page(kSide, kSide, [](int, int) { return 0; });
    CRTImageDisplayFrameWnd frame;
    ShowFrame(frame, {kSide, kSide});
    frame.SetImagePage(page.get());
    Deliver();
    const auto value = [](int column, int line, int k) { return 1 + column + kSide * line + kSide * kSide * k; };
    std::atomic<bool> done{false};
    std::jthread producer([&] {
        CImageDataPage* p = page.get();
        for (int k = 0; k < kFrames; ++k) {
            p->SetScanLineCount(0);
            for (int line = 0; line < kSide; ++line) {
                int32_t* row = p->GetPageData() + static_cast<std::size_t>(line) * kSide;
                for (int c = 0; c < kSide; ++c)
                    row[c] = value(c, line, k);
                p->SetScanLineCount(line + 1);
            }
        }
        done = true;
    });
    int saves = 0;
    for (; !done || saves == 0; ++saves) {
        const auto target = folder / ("save" + std::to_string(saves) + ".wz4");
        ASSERT_TRUE(frame.SaveImage(target.wstring()));
        CKyvFileProcessor reader(target.wstring().c_str());
        ASSERT_EQ(reader.GetLastResult(), CKyvFileProcessor::kResultRead);
        std::list<CKyvPage*> read;
        reader.GetPageList(&read);
        ASSERT_EQ(read.size(), 1u);
        const int32_t* values = read.front()->GetPageData();
        const int lines = read.front()->GetCompletedLineCount();
        ASSERT_NE(values, nullptr);
        const int k = lines > 0 ? (values[0] - 1) / (kSide * kSide) : 0;
        for (int line = 0; line < kSide; ++line)
            for (int c = 0; c < kSide; ++c)
                ASSERT_EQ(values[line * kSide + c], line < lines ? value(c, line, k) : 0) << "save " << saves << " line " << line;
        std::filesystem::remove(target);
    }
    producer.join();
    EXPECT_GT(saves, 0);
    std::filesystem::remove_all(folder);
}

}  // namespace
