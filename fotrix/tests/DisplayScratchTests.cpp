#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "fotrix/DisplayParams.h"
#include "fotrix/DisplayScratch.h"
#include "fotrix/ImageDisplayProcessor.h"
#include "qmvfileformat/ImagePage.h"
#include "support/TestPages.h"

namespace fotrix {
namespace {

using D = CImageDisplayProcessor;
using S = CDisplayScratch;
using test::MakeImage;

TEST(DisplayScratch, ABufferIsTakenOnceAtItsOwnTypeAndCountAndTheKeptBytesStayBounded)
{
    S::Clear();
    const std::size_t n = S::kMinBytes / sizeof(int32_t);
    auto buffer = std::make_unique_for_overwrite<int32_t[]>(n);
    const int32_t* kept = buffer.get();
    S::Keep(std::move(buffer), n);
    EXPECT_EQ(S::KeptBytes(), S::kMinBytes);
    EXPECT_EQ(S::Take<int16_t>(2 * n), nullptr);   // as many bytes, another kind
    EXPECT_EQ(S::Take<int32_t>(n + 1), nullptr);
    EXPECT_EQ(S::Take<int32_t>(n).get(), kept);
    EXPECT_EQ(S::Take<int32_t>(n), nullptr);
    EXPECT_EQ(S::KeptBytes(), 0u);

    // A small buffer is left to the heap.
    S::Keep(std::make_unique_for_overwrite<int32_t[]>(n - 1), n - 1);
    EXPECT_EQ(S::KeptBytes(), 0u);

    // Past the count of buffers the oldest go first.
    const std::size_t extra = 2;
    for (std::size_t i = 0; i < S::kMaxBuffers + extra; ++i)
        S::Keep(std::make_unique_for_overwrite<uint16_t[]>(2 * n + i), 2 * n + i);
    for (std::size_t i = 0; i < extra; ++i)
        EXPECT_EQ(S::Take<uint16_t>(2 * n + i), nullptr) << i;
    EXPECT_NE(S::Take<uint16_t>(2 * n + extra), nullptr);

    // Past the bytes too; a buffer larger than the bound is never kept.
    S::Clear();
    const std::size_t half = S::kMaxBytes / 2 / sizeof(int16_t);
    for (std::size_t i = 0; i < 3; ++i)
        S::Keep(std::make_unique_for_overwrite<int16_t[]>(half + i), half + i);
    EXPECT_LE(S::KeptBytes(), S::kMaxBytes);
    EXPECT_EQ(S::Take<int16_t>(half), nullptr);
    EXPECT_NE(S::Take<int16_t>(half + 2), nullptr);
    S::Clear();
    S::Keep(std::make_unique_for_overwrite<int16_t[]>(2 * half + 2), 2 * half + 2);
    EXPECT_EQ(S::KeptBytes(), 0u);
}

TEST(DisplayScratch, AFirstDrawInAnEarlierMapsMemoryMatchesOneInFreshMemory)
{
    // A page drawn after another map of its size was dropped draws into that map's memory and
    // shows what a drawing in fresh memory shows, the corrected values of rows or columns not
    // scanned yet zero as in a new buffer: whole pages and partly scanned ones along X and Y,
    // with the default contrast's smoothing and with a redraw made with the buffers afterwards.
    constexpr int kSize = 512;
    struct Case { const char* name; int scan; int lines; };
    const Case cases[] = {{"whole page", 0, 0}, {"100 rows scanned", 0, 100}, {"100 columns scanned", 2, 100}};
    const tagSContrast contrast = CDisplayParams::m_sDefaultContrast;
    const auto count = static_cast<std::size_t>(kSize) * kSize;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = MakeImage(kSize, kSize, [](int x, int y) { return (x * 37 + y * 11) % 1001 - y; });
        page->SetScan(c.scan);
        if (c.lines != 0)
            page->SetScanLineCount(c.lines);
        auto other = MakeImage(kSize, kSize, [](int x, int y) { return 5000 + x * y; });

        S::Clear();
        auto fresh = D::ConvertPage2BMP(page.get(), {kSize, kSize}, &contrast, 256, CDisplayParams::m_nGrayColorCount);
        ASSERT_NE(fresh, nullptr);
        ASSERT_NE(fresh->pCorrectedData, nullptr);
        const std::vector<int32_t> corrected(fresh->pCorrectedData.get(), fresh->pCorrectedData.get() + count);
        const std::vector<int16_t> scaled(fresh->pShortData.get(), fresh->pShortData.get() + count);
        const std::vector<uint16_t> pixels(fresh->pPixels.get(), fresh->pPixels.get() + count);
        fresh.reset();

        S::Clear();
        auto earlier = D::ConvertPage2BMP(other.get(), {kSize, kSize}, &contrast, 256, CDisplayParams::m_nGrayColorCount);
        ASSERT_NE(earlier, nullptr);
        const int32_t* earlierCorrected = earlier->pCorrectedData.get();
        const int16_t* earlierScaled = earlier->pShortData.get();
        const uint16_t* earlierPixels = earlier->pPixels.get();
        D::PixmapDelete(std::move(earlier));
        EXPECT_EQ(S::KeptBytes(), count * (sizeof(int32_t) + sizeof(int16_t) + sizeof(uint16_t)));

        auto drawn = D::ConvertPage2BMP(page.get(), {kSize, kSize}, &contrast, 256, CDisplayParams::m_nGrayColorCount);
        ASSERT_NE(drawn, nullptr);
        EXPECT_EQ(drawn->pCorrectedData.get(), earlierCorrected);
        EXPECT_EQ(drawn->pShortData.get(), earlierScaled);
        EXPECT_EQ(drawn->pPixels.get(), earlierPixels);
        EXPECT_EQ(S::KeptBytes(), 0u);
        EXPECT_EQ(std::vector<int32_t>(drawn->pCorrectedData.get(), drawn->pCorrectedData.get() + count), corrected);
        EXPECT_EQ(std::vector<int16_t>(drawn->pShortData.get(), drawn->pShortData.get() + count), scaled);
        EXPECT_EQ(std::vector<uint16_t>(drawn->pPixels.get(), drawn->pPixels.get() + count), pixels);

        D::UpdateImageData(drawn.get(), 256, kSize, kSize, 0);
        EXPECT_EQ(std::vector<int32_t>(drawn->pCorrectedData.get(), drawn->pCorrectedData.get() + count), corrected);
    }
    S::Clear();
}

TEST(DisplayScratch, MapsDroppedOnAnotherThreadFeedTheDrawingThreadsNextDrawings)
{
    // The drawing thread makes maps while another thread drops the ones it was handed (as a
    // window's old map may be released away from the thread that draws): every drawing still
    // shows its page, whichever buffers it was given.
    constexpr int kSize = 512;
    constexpr int kDraws = 12;
    const tagSContrast contrast = CDisplayParams::m_sDefaultContrast;
    const auto count = static_cast<std::size_t>(kSize) * kSize;
    auto pages = std::vector<std::unique_ptr<CImageDataPage>>{};
    std::vector<std::vector<uint16_t>> expected;
    S::Clear();
    for (int p = 0; p < 2; ++p) {
        pages.push_back(MakeImage(kSize, kSize, [p](int x, int y) { return (x * (p + 3) + y * 7) % 997 - p * y; }));
        auto map = D::ConvertPage2BMP(pages.back().get(), {kSize, kSize}, &contrast, 256, CDisplayParams::m_nGrayColorCount);
        ASSERT_NE(map, nullptr);
        expected.emplace_back(map->pPixels.get(), map->pPixels.get() + count);
    }
    std::mutex lock;
    std::vector<std::unique_ptr<SPixMap>> handed;
    bool finished = false;
    std::thread dropper([&] {
        for (;;) {
            std::vector<std::unique_ptr<SPixMap>> drop;
            {
                std::lock_guard guard(lock);
                drop.swap(handed);
                if (drop.empty() && finished)
                    return;
            }
            drop.clear();
            std::this_thread::yield();
        }
    });
    int mismatches = 0;
    for (int d = 0; d < kDraws; ++d) {
        const auto p = static_cast<std::size_t>(d % 2);
        auto map = D::ConvertPage2BMP(pages[p].get(), {kSize, kSize}, &contrast, 256, CDisplayParams::m_nGrayColorCount);
        if (map == nullptr || std::vector<uint16_t>(map->pPixels.get(), map->pPixels.get() + count) != expected[p])
            ++mismatches;
        std::lock_guard guard(lock);
        handed.push_back(std::move(map));
    }
    {
        std::lock_guard guard(lock);
        finished = true;
    }
    dropper.join();
    EXPECT_EQ(mismatches, 0);
    EXPECT_LE(S::KeptBytes(), S::kMaxBytes);
    S::Clear();
}

}   // namespace
}   // namespace fotrix
