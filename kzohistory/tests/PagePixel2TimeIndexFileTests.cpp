/*
 * Checks the pixel-to-time index both byte by byte and by reading times back. Write stores the
 * records in one index file and closes it; TimeOf then opens that file afresh for reading, so its
 * answer comes from the disk and not from the writer's memory. The byte checks rest on one layout:
 * a 72-byte header with a 4-byte empty string, a 2064-byte collection, then runs of 24 bytes each.
 * Tests that need block or collection changes lower the static block limit first, and that has to
 * happen before Write.
 */
#include "kzohistory/PagePixel2TimeIndexFile.h"

#include <gtest/gtest.h>

#include "kzohistory/KyvException.h"
#include "kzohistory/tests/HistoryTestSupport.h"

namespace {

using namespace history_test;

SRTPixel2TimeInfo PixelRun(int32_t pixel, uint64_t time, uint64_t step, bool newRun = true)
{
    SRTPixel2TimeInfo info;
    info.m_Info.nPixel = pixel;
    info.m_Info.ullTimeStamp = time;
    info.m_Info.ullTimePerPixel = step;
    info.m_bNewRun = newRun;
    return info;
}

// Small blocks so that block and collection changes need few records.
class SmallPixelBlocks {
public:
    // The limit is in bytes, 24 for each run, so 2 entries give 48. It is static and outlives the
    // test unless the destructor clears it, so the guard must stay in scope for the whole Write.
    explicit SmallPixelBlocks(DWORD entries) { CPagePixelTimeIndexBlock::SetFullLengthForTesting(entries * 24); }
    ~SmallPixelBlocks() { CPagePixelTimeIndexBlock::SetFullLengthForTesting(std::nullopt); }
};

class PagePixelIndex : public HistoryFolderTest {
protected:
    void Write(const std::vector<SRTPixel2TimeInfo>& records)
    {
        CPagePixel2TimeIndexFile file(Folder(), L"page.p2t", TestGuid(), FILE_ACCESS_WRITE);
        for (const auto& record : records)
            file.AddPixelTime(record);
        file.Close();
    }
    uint64_t TimeOf(int32_t pixel)
    {
        CPagePixel2TimeIndexFile file(Folder(), L"page.p2t", TestGuid(), FILE_ACCESS_READ);
        SPixelTimeRunEntry entry;
        return file.GetTime(pixel, entry);
    }
};

TEST_F(PagePixelIndex, WritesHeaderCollectionAndBlockAtTheirOffsets)
{
    Write({PixelRun(0, 1000, 10), PixelRun(100, 5000, 20)});
    const auto bytes = Bytes("page.p2t");
    // 76 bytes of header and string, 2064 for the collection and 2 * 24 for the runs give 2188.
    ASSERT_EQ(bytes.size(), 2188u);
    EXPECT_EQ(At<uint32_t>(bytes, 0), 72u);
    EXPECT_EQ(At<uint32_t>(bytes, 4), 0u);
    EXPECT_TRUE(GuidAt(bytes, 8, TestGuid()));
    EXPECT_EQ(At<uint32_t>(bytes, 24), 1u);
    EXPECT_EQ(At<uint32_t>(bytes, 28), 1u);
    EXPECT_EQ(At<uint64_t>(bytes, 32), 76u);
    EXPECT_EQ(At<uint64_t>(bytes, 40), 0u);
    EXPECT_EQ(At<uint32_t>(bytes, 48), 16u);
    EXPECT_EQ(At<uint32_t>(bytes, 52), 1u);
    EXPECT_EQ(At<uint32_t>(bytes, 56), 32u);
    EXPECT_EQ(At<uint32_t>(bytes, 60), 24u);
    EXPECT_EQ(At<uint32_t>(bytes, 64), 1u);
    EXPECT_EQ(At<uint32_t>(bytes, 68), 0u);
    EXPECT_EQ(At<uint32_t>(bytes, 72), 0u);   // the empty header string
    // The collection.
    EXPECT_EQ(At<uint32_t>(bytes, 76), 1u);
    EXPECT_EQ(At<int32_t>(bytes, 80), 0);
    // The link to the next collection already holds the end of the file, though offset 52 counts
    // just one collection. A reader must go by that count and not by a zero link.
    EXPECT_EQ(At<uint64_t>(bytes, 84), 2188u);
    // Block 0's header.
    EXPECT_EQ(At<uint32_t>(bytes, 92), 0u);
    EXPECT_EQ(At<uint32_t>(bytes, 100), 48u);
    EXPECT_EQ(At<uint32_t>(bytes, 108), 2u);
    EXPECT_EQ(At<int32_t>(bytes, 112), 0);
    // The collection keeps room for 64 block headers of 32 bytes even when one is used: 16 + 64 *
    // 32 = 2064, and 76 + 2064 = 2140.
    EXPECT_EQ(At<uint64_t>(bytes, 116), 2140u);
    // The runs.
    EXPECT_EQ(At<int32_t>(bytes, 2140), 0);
    EXPECT_EQ(At<uint64_t>(bytes, 2148), 1000u);
    EXPECT_EQ(At<uint64_t>(bytes, 2156), 10u);
    EXPECT_EQ(At<int32_t>(bytes, 2164), 100);
    EXPECT_EQ(At<uint64_t>(bytes, 2172), 5000u);
    EXPECT_EQ(At<uint64_t>(bytes, 2180), 20u);
}

TEST_F(PagePixelIndex, TimesComeFromTheRunOfEachPixel)
{
    // The record at pixel 50 starts no run, so its zeros must not show up in the answers. The
    // second run at pixel 100 repeats a pixel within the same block, where the earlier run stays
    // in force: 5000, not 9999.
    Write({PixelRun(0, 1000, 10), PixelRun(50, 0, 0, false), PixelRun(100, 5000, 20), PixelRun(100, 9999, 1)});
    struct Case { int32_t pixel; uint64_t time; };
    // A time is the run's start plus the pixels since then times its step: pixel 99 gives 1000 +
    // 99 * 10 = 1990, pixel 150 gives 5000 + 50 * 20 = 6000. The last run has no upper end, as
    // pixel 1000000 shows.
    const Case cases[] = {
        {0, 1000}, {50, 1500}, {99, 1990}, {100, 5000}, {150, 6000}, {1000000, 5000 + 999900ull * 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pixel);
        EXPECT_EQ(TimeOf(c.pixel), c.time);
    }
}

TEST_F(PagePixelIndex, PixelBeforeTheFirstRunIsInvalid)
{
    Write({PixelRun(0, 1000, 10)});
    try {
        TimeOf(-1);
        FAIL() << "no exception";
    } catch (const CKyvException& e) {
        EXPECT_EQ(e.GetErrorString(), L"Invalid pixel");
    }
}

TEST_F(PagePixelIndex, LargeBlocksAreCompressedAndReadBack)
{
    std::vector<SRTPixel2TimeInfo> records;
    for (int32_t p = 0; p < 2000; ++p)
        records.push_back(PixelRun(p * 3, 100000 + p * 7ull, 2));
    Write(records);
    const auto bytes = Bytes("page.p2t");
    // The flag is 1 for a compressed block, while the length at offset 100 still counts the
    // uncompressed bytes, 2000 * 24 = 48000. The two-run file above keeps flag 0.
    EXPECT_EQ(At<uint32_t>(bytes, 92), 1u);
    EXPECT_EQ(At<uint32_t>(bytes, 100), 2000u * 24);
    EXPECT_LT(bytes.size(), 2140u + 2000 * 24);
    // Pixel 4501 lies one pixel into run 1500, which starts at 4500 with time 110500, so the
    // answer is 110502.
    EXPECT_EQ(TimeOf(3 * 1500 + 1), 100000 + 1500 * 7ull + 2);
}

TEST_F(PagePixelIndex, SixtyFifthBlockStartsTheNextCollection)
{
    SmallPixelBlocks small(2);
    std::vector<SRTPixel2TimeInfo> records;
    // 129 runs at two to a block fill 64 blocks and leave one run for a 65th, which no longer fits
    // the first collection.
    for (int32_t p = 0; p < 64 * 2 + 1; ++p)
        records.push_back(PixelRun(p * 10, 1000ull * p, 1));
    Write(records);
    const auto bytes = Bytes("page.p2t");
    EXPECT_EQ(At<uint32_t>(bytes, 52), 2u);
    EXPECT_EQ(At<uint32_t>(bytes, 76), 64u);
    const auto next = At<uint64_t>(bytes, 84);
    // The second collection follows the 64 payloads of 48 bytes: 2140 + 3072 = 5212. Its first
    // pixel is 128 * 10 = 1280.
    EXPECT_EQ(next, 76u + 2064 + 64 * 48);
    EXPECT_EQ(At<uint32_t>(bytes, next), 1u);
    EXPECT_EQ(At<int32_t>(bytes, next + 4), 1280);
    EXPECT_EQ(bytes.size(), next + 2064 + 24);
    EXPECT_EQ(TimeOf(1285), 128000u + 5);
    EXPECT_EQ(TimeOf(639), 63000u + 9);
    EXPECT_EQ(TimeOf(5), 5u);
}

TEST_F(PagePixelIndex, BlocksAndCollectionsStartingOnAKnownPixelStayReachable)
{
    SmallPixelBlocks small(1);
    // The page is scanned again from pixel 0: every later block and collection starts on a key
    // that is already there, and the newest runs must win.
    std::vector<SRTPixel2TimeInfo> records;
    // With one run to a block, 70 passes fill the first collection and put 6 blocks in the second.
    // The last pass starts at 69000000, and pixel 3 adds 3 * 10.
    for (int pass = 0; pass < 70; ++pass)
        records.push_back(PixelRun(0, 1000000ull * pass, 10));
    Write(records);
    EXPECT_EQ(At<uint32_t>(Bytes("page.p2t"), 52), 2u);
    EXPECT_EQ(TimeOf(3), 69000000u + 30);
}

TEST_F(PagePixelIndex, RecordsWithoutANewRunAtAFullBlockKeepTheRunningRun)
{
    // A record that only continues the running run stores nothing: arriving when the block or
    // the collection is full it must not start a block that has no run for its pixels.
    struct Case {
        const char* name;
        DWORD entries;
        std::vector<SRTPixel2TimeInfo> records;
        int32_t pixel;
        uint64_t time;
    };
    std::vector<SRTPixel2TimeInfo> fullCollection;
    for (int32_t p = 0; p < 64; ++p)
        fullCollection.push_back(PixelRun(p * 10, 1000ull * p, 1));
    fullCollection.push_back(PixelRun(640, 0, 0, false));
    // Pixel 25 belongs to the run at 10, so 2000 + 15 * 10 = 2150, also when a later run at 30
    // opens the next block. Pixel 645 belongs to the run at 630: 63000 + 15.
    const Case cases[] = {
        {"full block", 2, {PixelRun(0, 1000, 10), PixelRun(10, 2000, 10), PixelRun(20, 0, 0, false)}, 25, 2150},
        {"full block, run after",
         2,
         {PixelRun(0, 1000, 10), PixelRun(10, 2000, 10), PixelRun(20, 0, 0, false), PixelRun(30, 5000, 1)},
         25,
         2150},
        {"full collection", 1, fullCollection, 645, 63000 + 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SmallPixelBlocks small(c.entries);
        fs::remove(PathOf("page.p2t"));
        Write(c.records);
        EXPECT_NO_THROW(EXPECT_EQ(TimeOf(c.pixel), c.time));
    }
}

TEST_F(PagePixelIndex, OnlyReadModeLoadsTheChain)
{
    Write({PixelRun(0, 1000, 10)});
    // The file holds a run for pixel 5, so the exception comes from the access mode and not from
    // absent data.
    CPagePixel2TimeIndexFile file(Folder(), L"page.p2t", TestGuid(), FILE_ACCESS_READWRITE);
    SPixelTimeRunEntry entry;
    EXPECT_THROW(file.GetTime(5, entry), CHistoryException);
}

TEST_F(PagePixelIndex, DamagedFilesAreRefusedNotTrusted)
{
    Write({PixelRun(0, 1000, 10), PixelRun(100, 5000, 20)});
    const auto good = Bytes("page.p2t");
    struct Case { const char* what; size_t offset; uint32_t value; };
    // Each value breaks one bound of the good file: 3 entries need 72 bytes where the raw length
    // is 48, and a payload at 2180 would end at 2228, past 2188.
    const Case cases[] = {
        {"header length past the end", 0, 100000},
        {"collection past the end", 32, 900000},
        {"too many blocks", 76, 65},
        {"entries past the raw length", 108, 3},
        {"raw length past the end", 100, 4800},
        {"payload past the end", 116, 2180},
        {"entry length too short", 60, 8},
        {"compressed flag nonsense", 92, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto bytes = good;
        PutAt(bytes, c.offset, c.value);
        WriteFileBytes(PathOf("page.p2t"), bytes);
        EXPECT_THROW(TimeOf(120), CKyvException);
    }
    // Cuts the file at many lengths, from empty up to 2183 bytes, where just the last 5 bytes of
    // the final run are gone.
    for (size_t size = 0; size < good.size(); size += 37) {
        SCOPED_TRACE(size);
        WriteFileBytes(PathOf("page.p2t"), {good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size)});
        EXPECT_THROW(TimeOf(120), CKyvException);
    }
}

}  // namespace
