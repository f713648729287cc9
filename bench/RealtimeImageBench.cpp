// The real-time image frame drawing an image as it is acquired, 1024 x 1024 into a 1024 x 1024
// view: one new line (smoothing off, then 11-point smoothing) against scaling the same 1024
// values to 16 bits and looking each up in a byte table (plus a plain 11-tap loop for the
// smoothed form); and the automatic contrast over the whole page against finding the range and
// scaling the same values. A line drawn right after an automatic contrast (everything acquired
// drawn again) shows the worst case of one line. And what an acquisition thread pays per line
// while the display is held: a mark in the frame's mailbox, posting once, against a flag under a
// mutex with one queued post.

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

#include <QApplication>
#include <QEvent>

#include "bench/ImagePages.h"
#include "fotrix/ImageDisplayProcessor.h"
#include "orvane/realtime/RTImageDisplayFrameWnd.h"
#include "orvane/realtime/RTImageDisplayView.h"
#include "qmvfileformat/ImagePage.h"

namespace {

constexpr int kSize = 1024;

// The frames need an application object; main makes it before the benchmarks run.
void EnsureApplication() { Q_ASSERT(QApplication::instance() != nullptr); }

int32_t Value(int c, int r) { return ((c * 7919 + r * 104729) % 20000) - 10000; }

std::unique_ptr<CImageDataPage> MakePage()
{
    auto page = bench::MakeImagePage(kSize, kSize, 1e-10f, [](std::span<int32_t> values) {
        for (int r = 0; r < kSize; ++r)
            for (int c = 0; c < kSize; ++c)
                values[static_cast<std::size_t>(r) * kSize + c] = Value(c, r);
    });
    page->SetScanLineCount(kSize);
    page->AddRef();   // the benchmark's: the frame never deletes it
    return page;
}

// A shown frame with the page delivered and every line drawn once.
struct Display {
    explicit Display(UINT smoothCommand)
    {
        EnsureApplication();
        page = MakePage();
        frame = std::make_unique<CRTImageDisplayFrameWnd>();
        frame->GetView()->setFixedSize(kSize, kSize);
        frame->show();
        QCoreApplication::processEvents();
        frame->OnCommand(CRTImageDisplayFrameWnd::ID_DC_MODE_FIRST);
        frame->OnCommand(smoothCommand);
        frame->SetImagePage(page.get());
        QCoreApplication::processEvents();
        frame->OnUpdateRTDisplay(kSize - 1);
    }
    ~Display() { frame.reset(); }
    std::unique_ptr<CImageDataPage> page;
    std::unique_ptr<CRTImageDisplayFrameWnd> frame;
};

void BM_RTImageLine(benchmark::State& state, UINT smoothCommand)
{
    Display display(smoothCommand);
    int line = 0;
    for (auto _ : state) {
        display.frame->OnUpdateRTDisplay(line);
        line = (line + 1) % kSize;
    }
    state.SetItemsProcessed(state.iterations() * kSize);
}

// The same 1024 values scaled to 16 bits and looked up once each into a byte row.
struct LineBaseline {
    LineBaseline()
    {
        for (int c = 0; c < kSize; ++c)
            values[static_cast<std::size_t>(c)] = Value(c, 3);
        for (std::size_t i = 0; i < lut.size(); ++i)
            lut[i] = static_cast<uint8_t>(i >> 8);
    }
    void Run()
    {
        int32_t max = 10000;
        int32_t min = -10000;
        fotrix::CImageDisplayProcessor::ScaleLongToShort(values.data(), shorts.data(), max, min, kSize);
        for (int c = 0; c < kSize; ++c)
            row[static_cast<std::size_t>(c)] = lut[static_cast<std::size_t>(shorts[static_cast<std::size_t>(c)] + 32768)];
    }
    std::array<int32_t, kSize> values{};
    std::array<int16_t, kSize> shorts{};
    std::array<uint8_t, 65536> lut{};
    std::array<uint8_t, kSize> row{};
};

void BM_LineBaseline(benchmark::State& state)
{
    LineBaseline baseline;
    for (auto _ : state) {
        baseline.Run();
        benchmark::DoNotOptimize(baseline.row.data());
    }
    state.SetItemsProcessed(state.iterations() * kSize);
}

void BM_SmoothedLineBaseline(benchmark::State& state)
{
    LineBaseline baseline;
    std::array<int32_t, kSize> smoothed{};
    constexpr std::array<int32_t, 11> weights = {-36, 9, 44, 69, 84, 89, 84, 69, 44, 9, -36};
    for (auto _ : state) {
        // A plain 11-tap loop, edges left as they are.
        for (int c = 5; c < kSize - 5; ++c) {
            int64_t sum = 0;
            for (int k = -5; k <= 5; ++k)
                sum += static_cast<int64_t>(weights[static_cast<std::size_t>(k + 5)]) *
                       baseline.values[static_cast<std::size_t>(c + k)];
            smoothed[static_cast<std::size_t>(c)] = static_cast<int32_t>(sum / 429);
        }
        benchmark::DoNotOptimize(smoothed.data());
        baseline.Run();
        benchmark::DoNotOptimize(baseline.row.data());
    }
    state.SetItemsProcessed(state.iterations() * kSize);
}

void BM_RTImageAutoContrast(benchmark::State& state)
{
    Display display(CRTImageDisplayFrameWnd::ID_SMOOTH_LAST);
    for (auto _ : state)
        display.frame->UpdateRealTimeLUT(1);
    state.SetItemsProcessed(state.iterations() * kSize * kSize);
}

void BM_AutoContrastBaseline(benchmark::State& state)
{
    EnsureApplication();
    auto page = MakePage();
    const tagRECT_SIZE rect{0, 0, kSize, kSize};
    std::vector<int16_t> shorts(static_cast<std::size_t>(kSize) * kSize);
    for (auto _ : state) {
        int32_t max = 0;
        int32_t min = 0;
        fotrix::CImageDisplayProcessor::LongMaxMin(page->GetPageData(), rect, rect, max, min);
        fotrix::CImageDisplayProcessor::ScaleLongToShort(page->GetPageData(), rect, rect, shorts.data(), max, min);
        benchmark::DoNotOptimize(shorts.data());
    }
    state.SetItemsProcessed(state.iterations() * kSize * kSize);
}

// The worst line: an automatic contrast comes with it, and everything acquired is drawn again.
void BM_RTImageLineWithAutoContrast(benchmark::State& state)
{
    Display display(CRTImageDisplayFrameWnd::ID_SMOOTH_LAST);
    for (auto _ : state) {
        display.frame->UpdateRealTimeLUT(1);
        display.frame->OnUpdateRTDisplay(kSize - 1);
    }
}

// Line marks while nothing takes them: the first posts the one delivery, every later one only
// marks the mailbox. The delivery runs after the timed loop.
void BM_RTImageProducerCalls(benchmark::State& state)
{
    Display display(CRTImageDisplayFrameWnd::ID_SMOOTH_LAST);
    for (auto _ : state)
        display.frame->UpdateLineCount();
    state.SetItemsProcessed(state.iterations());
    QCoreApplication::processEvents();
}

void BM_PlainLockedFlagPost(benchmark::State& state)
{
    EnsureApplication();
    QObject receiver;
    std::mutex lock;
    bool pending = false;
    int64_t marks = 0;
    for (auto _ : state) {
        bool post = false;
        {
            std::lock_guard guard(lock);
            ++marks;
            post = !std::exchange(pending, true);
        }
        if (post)
            QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
    }
    benchmark::DoNotOptimize(marks);
    state.SetItemsProcessed(state.iterations());
    QCoreApplication::processEvents();
}

}  // namespace

BENCHMARK_CAPTURE(BM_RTImageLine, SmoothingOff, CRTImageDisplayFrameWnd::ID_SMOOTH_LAST);
BENCHMARK(BM_LineBaseline);
BENCHMARK_CAPTURE(BM_RTImageLine, Smooth11Points, CRTImageDisplayFrameWnd::ID_SMOOTH_FIRST + 4);
BENCHMARK(BM_SmoothedLineBaseline);
BENCHMARK(BM_RTImageAutoContrast)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AutoContrastBaseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RTImageLineWithAutoContrast)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RTImageProducerCalls);
BENCHMARK(BM_PlainLockedFlagPost);
