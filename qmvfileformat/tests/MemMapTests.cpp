/*
 * Exercises typed values kept in a temporary file and reached through mapped views, first with the
 * manager alone and then through an image page that moves its buffer into such a file. Values are
 * written, read back through windows or a whole-file view, and compared with a known ramp. The
 * number of files in the test's folder shows whether each owner removes its file on re-creation
 * and destruction. Pointing TMPDIR at a missing folder forces the path where values stay in
 * memory.
 */
#include "qmvfileformat/MemMapMgr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <numeric>
#include <vector>

#include "qmvfileformat/ImagePage.h"
#include "qmvfileformat/tests/TempFolderFixture.h"

namespace {

using MemMapTest = TempFolderTest;

// Gives -3, 4, 11 and so on. The values are all different, so a shifted or swapped window shows
// up, and none is zero, so negating one always changes it.
std::vector<int32_t> Ramp(std::size_t count)
{
    std::vector<int32_t> values(count);
    for (std::size_t i = 0; i < count; ++i)
        values[i] = static_cast<int32_t>(i * 7) - 3;
    return values;
}

TEST_F(MemMapTest, CreateWithCountZeroMakesNoFile)
{
    CTMemMapMgr<int32_t> manager;
    EXPECT_FALSE(manager.Create(0));
    EXPECT_FALSE(manager.HasFile());
    EXPECT_EQ(CountTempFiles(), 0);
}

TEST_F(MemMapTest, WritesHundredThousandValuesInSevenWindowsOf64KiB)
{
    const auto values = Ramp(100000);
    CTMemMapMgr<int32_t> manager;
    ASSERT_TRUE(manager.Create(values.size(), values.data()));
    // Six windows of 16,384 values and a last one of 1,696.
    EXPECT_EQ(manager.GetChunk().nCount, 1696u);
    // The position counts values while the map size counts bytes: 100,000 values of 4 bytes make
    // 400,000.
    EXPECT_EQ(manager.GetPos(), 100000u);
    EXPECT_EQ(manager.GetMapSize(), 400000u);
    EXPECT_EQ(CountTempFiles(), 1);
    EXPECT_EQ(std::filesystem::path(manager.GetFileName()).parent_path(), m_folder);

    auto whole = manager.MapWholeFile();
    ASSERT_TRUE(whole);
    const auto* stored = reinterpret_cast<const int32_t*>(whole->Data());
    EXPECT_TRUE(std::equal(values.begin(), values.end(), stored));
}

TEST_F(MemMapTest, MapViewCutsTheCountAtTheEndAndRefusesOffsetsPastIt)
{
    CTMemMapMgr<int32_t> manager(4);   // 16 bytes
    ASSERT_TRUE(manager.HasFile());
    struct Case {
        uint64_t offset;
        uint64_t count;
        bool mapped;
        uint64_t countAfter;
    };
    // The count goes in as the bytes wanted and comes back as the bytes mapped. At offset 10 of 16
    // only 6 remain, so 20 becomes 6; an offset at or past the end, or a count of zero, gives null
    // and a count of 0.
    const Case cases[] = {
        {10, 20, true, 6},
        {0, 16, true, 16},
        {15, 1, true, 1},
        {16, 4, false, 0},
        {100, 4, false, 0},   // would underflow the remaining size
        {0, 0, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        uint64_t count = c.count;
        void* view = manager.MapView(c.offset, count);
        EXPECT_EQ(view != nullptr, c.mapped);
        EXPECT_EQ(count, c.countAfter);
    }
}

TEST_F(MemMapTest, MapViewAtAnUnalignedOffsetPointsAtThatByte)
{
    const auto values = Ramp(40000);
    CTMemMapMgr<int32_t> manager;
    ASSERT_TRUE(manager.Create(values.size(), values.data()));
    uint64_t count = 8;
    // Index 16,387 lies at byte 65,548, which is 12 bytes past the 64 KiB boundary. The returned
    // pointer has to include those 12 bytes, and the count of 8 bytes covers the two values read.
    const uint64_t index = 16384 + 3;   // second granule, not aligned
    const auto* view = static_cast<const int32_t*>(manager.MapView(index * 4, count));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view[0], values[index]);
    EXPECT_EQ(view[1], values[index + 1]);
}

TEST_F(MemMapTest, SecondCreateLeavesExactlyOneFileAndDestructionNone)
{
    std::wstring first;
    {
        CTMemMapMgr<int32_t> manager(1000);
        // The name is saved before the second Create, since the manager then reports the new file.
        first = manager.GetFileName();
        ASSERT_TRUE(manager.Create(2000));
        EXPECT_EQ(CountTempFiles(), 1);
        EXPECT_FALSE(std::filesystem::exists(first));
        EXPECT_NE(manager.GetFileName(), first);
    }
    EXPECT_EQ(CountTempFiles(), 0);
}

TEST_F(MemMapTest, ManagerWithoutFileDeletesNothing)
{
    const auto other = m_folder / "~tempother";
    // The temporary stream closes at the end of this statement, so the file exists before the
    // manager is built and destroyed.
    std::ofstream(other) << "x";
    { CTMemMapMgr<int32_t> manager; }
    EXPECT_TRUE(std::filesystem::exists(other));
}

// With no folder for the file, MemMapPageData must keep the existing buffer; the last of the 100
// values proves it was not lost.
TEST_F(MemMapTest, FailingTemporaryFolderLeavesPageValuesInMemory)
{
    ::setenv("TMPDIR", (m_folder / "missing").c_str(), 1);
    CImageDataPage page;
    page.SetPageDataSize(400);
    ASSERT_TRUE(page.AllocPageData(100));
    page.GetPageData()[99] = 42;
    page.MemMapPageData();
    EXPECT_FALSE(page.IsMapped());
    ASSERT_NE(page.GetPageData(), nullptr);
    EXPECT_EQ(page.GetPageData()[99], 42);
}

TEST_F(MemMapTest, CopyWithoutTemporaryFolderHoldsItsValuesInMemory)
{
    CImageDataPage page;
    page.SetPageDataSize(400);
    ASSERT_TRUE(page.AllocPageData(100));
    const auto values = Ramp(100);
    std::copy(values.begin(), values.end(), page.GetPageData());
    ::setenv("TMPDIR", (m_folder / "missing").c_str(), 1);
    // The folder is made unusable only after the source is filled, so just the copy meets the
    // failure. The caller owns the returned page.
    std::unique_ptr<CImageDataPage> copy(page.GetCopy(CKyvPage::kCopyDetached));
    ASSERT_TRUE(copy);
    EXPECT_FALSE(copy->IsMapped());
    ASSERT_NE(copy->GetPageData(), nullptr);
    EXPECT_TRUE(std::equal(values.begin(), values.end(), copy->GetPageData()));
    EXPECT_EQ(CountTempFiles(), 0);
}

TEST_F(MemMapTest, MappedPageReadsAndWritesEveryValueThroughWindows)
{
    constexpr int kCount = 100000;
    // 16,384 values of 4 bytes fill 64 KiB. The seventh window starts at 98,304 and holds the
    // remaining 1,696 values.
    constexpr int kWindow = 16384;
    // Held by pointer so that the page can be destroyed before the final file count.
    auto page = std::make_unique<CImageDataPage>();
    page->SetPageDataSize(kCount * 4);
    ASSERT_TRUE(page->AllocPageData(kCount));
    const auto values = Ramp(kCount);
    std::copy(values.begin(), values.end(), page->GetPageData());
    page->MemMapPageData();
    ASSERT_TRUE(page->IsMapped());
    EXPECT_EQ(CountTempFiles(), 1);

    int windows = 0;
    for (int start = 0; start < kCount; start += kWindow, ++windows) {
        const int n = std::min(kWindow, kCount - start);
        int32_t* window = page->GetImageDataBuffer(start, n);
        ASSERT_NE(window, nullptr);
        for (int i = 0; i < n; ++i) {
            ASSERT_EQ(window[i], values[start + i]);
            // Written in place through the window; no separate store call follows, and the
            // whole-file view below must show the change.
            window[i] = -window[i];
        }
    }
    EXPECT_EQ(windows, 7);
    // The whole-file view sees what went through the windows.
    for (int i = 0; i < kCount; ++i)
        ASSERT_EQ(page->GetPageData()[i], -values[i]);

    // Mapped anew: the old file goes.
    page->DestroyPageData();
    ASSERT_TRUE(page->AllocPageData(kCount));
    page->MemMapPageData();
    EXPECT_TRUE(page->IsMapped());
    EXPECT_EQ(CountTempFiles(), 1);

    page.reset();
    EXPECT_EQ(CountTempFiles(), 0);
}

TEST_F(MemMapTest, PageWithFewerThanFourBytesIsNeverMapped)
{
    CImageDataPage page;
    page.SetPageDataSize(3);
    // Allocation has to succeed first, so that the unmapped state comes from MemMapPageData
    // declining a 3-byte page.
    ASSERT_TRUE(page.AllocPageData(1));
    page.MemMapPageData();
    EXPECT_FALSE(page.IsMapped());
    EXPECT_EQ(CountTempFiles(), 0);
}

}  // namespace
