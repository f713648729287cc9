/*
 * Checks how signals and notifications are cut into blocks on disk and joined again on reading.
 * Most tests record through NewHistory inside a scope, let the end of that scope finish the files,
 * and then examine the raw bytes, what a fresh reader returns, or both. Three tests drive
 * CSignalDataBlock directly to reach its size limit, header layout and time stamps. The index
 * offsets used throughout follow one layout: a 32-byte header with the block count at 24, then
 * 24-byte entries holding first time stamp, last time stamp and the block's offset in the data
 * file.
 */
#include <zlib.h>

#include <gtest/gtest.h>

#include "kzohistory/HistoryRootFile.h"
#include "kzohistory/KyvFile.h"
#include "kzohistory/SignalDataBlock.h"
#include "kzohistory/tests/HistoryTestSupport.h"

using namespace history_test;

namespace {

// Ten seconds at 1e8 ticks a second. Signals made without a rate run at 20000 samples a second, so
// one sample lasts 5000 ticks, the step behind the literal ranges below.
constexpr uint64_t kT = 1000000000ull;

// Ticks of sample i at a rate, as blocks stamp them.
uint64_t Ticks(uint64_t i, float rate)
{
    // The period stays a double until the product is cut to whole ticks. At 30000 samples a second
    // sample 998 lands on 3326666; cutting the period to 3333 first would give 3326334 and miss
    // the stamp.
    return static_cast<uint64_t>(static_cast<double>(i) * (1e8 / rate));
}

class HistoryBlockTest : public HistoryFolderTest {
protected:
    std::unique_ptr<CHistoryRootFile> NewHistory()
    {
        // The tests that don't call Close rely on the destruction of this object to complete the
        // files, so the writer must leave its scope before anything is read.
        return std::make_unique<CHistoryRootFile>(Folder(), TestGuid(), kT, FILE_ACCESS_WRITE);
    }
    std::unique_ptr<CHistoryRootFile> Open()
    {
        return std::make_unique<CHistoryRootFile>(Folder(), GUID_NULL, 0, FILE_ACCESS_READ);
    }
    std::list<SSignalPtr> ReadAll(DWORD pinType, uint64_t from, uint64_t to)
    {
        std::list<SSignalPtr> signals;
        // The reader is a temporary that is gone after this statement; the returned signals are
        // used without it.
        Open()->GetSignals(pinType, from, to, signals);
        return signals;
    }
};

}  // namespace

// The limit is tested from both sides: 2560 samples of 4 bytes are 10240 bytes and stay raw, one
// sample more makes 10244 and is compressed.
TEST_F(HistoryBlockTest, PayloadsAboveTenKilobytesAreCompressedAndBlocksFollowWithoutGaps)
{
    const auto small = Ramp(2560);
    const auto large = Ramp(2561, 5000);
    // One second later, while the first signal lasts 2560 * 5000 = 12.8 million ticks, or 0.128 s,
    // so a real pause lies between the two.
    const uint64_t second = kT + 100000000;
    {
        auto root = NewHistory();
        root->AddSignal(5, L"Z", MakeSignal(kT, small), true);
        root->AddSignal(5, L"Z", MakeSignal(second, large), false);
        root->Close();
    }
    const auto data = Bytes("Z.data");
    const size_t first = 32;
    EXPECT_EQ(At<uint32_t>(data, first), 0u);
    EXPECT_EQ(At<uint32_t>(data, first + 8), 10240u);
    // The block header takes 44 bytes here: 40 without any text, plus 2 bytes each for the
    // one-character label and unit. The second block thus begins at 32 + 44 + 10240 = 10316.
    const size_t next = first + 44 + 10240;
    EXPECT_EQ(At<uint32_t>(data, next), 1u);
    const auto stored = At<uint32_t>(data, next + 4);
    EXPECT_EQ(At<uint32_t>(data, next + 8), 10244u);
    ASSERT_EQ(data.size(), next + 44 + stored) << "the block ends the file";

    std::vector<int32_t> inflated(2561);
    // Goes in as the buffer's capacity and comes back as the number of bytes inflated, hence the
    // second check below.
    uLongf length = 10244;
    ASSERT_EQ(::uncompress(reinterpret_cast<Bytef*>(inflated.data()), &length, data.data() + next + 44, stored), Z_OK);
    EXPECT_EQ(length, 10244u);
    EXPECT_EQ(inflated, large);

    const auto index = Bytes("Z.index");
    // Entry 0 starts at 32 and entry 1 at 56; the block offset is 16 bytes into an entry, which
    // gives 48 and 72.
    EXPECT_EQ(At<uint64_t>(index, 48), first);
    EXPECT_EQ(At<uint64_t>(index, 72), next);

    const auto signals = ReadAll(5, kT, second + Ticks(2560, 20000.0f));
    ASSERT_EQ(signals.size(), 1u) << "equal properties join across the pause";
    EXPECT_EQ(SamplesOf(*signals.front()), Joined({small, large}));
}

// Writer and reader have to round sample times alike. If the reader's idea of the last stamp were
// one tick later than the range's end, sample 999 would be lost.
TEST_F(HistoryBlockTest, ABlockReturnsItsLastSampleAtRatesThatDoNotDivideTheTickRate)
{
    const float rates[] = {30000.0f, 7.0f, 44100.0f, 3.0f, 12345.6f, 20000.0f, 1.0e6f};
    const auto samples = Ramp(1000, 7);
    {
        auto root = NewHistory();
        DWORD pinType = 1;
        for (float rate : rates) {
            // A pin type and a file stem per rate keep the signals in separate channels, so no
            // rate can affect another's blocks.
            root->AddSignal(pinType, L"R" + std::to_wstring(pinType), MakeSignal(kT, samples, rate), false);
            ++pinType;
        }
    }
    const auto root = Open();
    DWORD pinType = 1;
    for (float rate : rates) {
        SCOPED_TRACE(rate);
        std::list<SSignalPtr> signals;
        root->GetSignals(pinType, kT, kT + Ticks(999, rate), signals);
        ASSERT_EQ(signals.size(), 1u);
        EXPECT_EQ(SamplesOf(*signals.front()), samples);
        // Every sample's own time stamp finds that sample.
        for (uint64_t i : {0ull, 1ull, 2ull, 500ull, 998ull, 999ull}) {
            // A range whose start and end are the same tick must give exactly one sample, neither
            // none nor a neighbour.
            std::list<SSignalPtr> one;
            root->GetSignals(pinType, kT + Ticks(i, rate), kT + Ticks(i, rate), one);
            ASSERT_EQ(one.size(), 1u);
            EXPECT_EQ(SamplesOf(*one.front()), std::vector<int32_t>{samples[i]}) << "sample " << i;
        }
        ++pinType;
    }
}

TEST_F(HistoryBlockTest, PropertyChangesSplitTheSignalsAndPausesDoNot)
{
    // Rate, gain, unit, label and type describe the second signal of a channel; the first is made
    // with the defaults. The last field is the number of signals expected back.
    struct Case {
        const char* what;
        float rate;
        float gain;
        const wchar_t* unit;
        const wchar_t* label;
        ESignalDataType type;
        size_t signals;
    };
    const Case cases[] = {
        {"same properties after a pause", 20000.0f, 1.0f, L"V", L"Z", SIGNAL_DATA_INT32, 1},
        {"rate", 10000.0f, 1.0f, L"V", L"Z", SIGNAL_DATA_INT32, 2},
        {"gain", 20000.0f, 2.0f, L"V", L"Z", SIGNAL_DATA_INT32, 2},
        {"unit", 20000.0f, 1.0f, L"A", L"Z", SIGNAL_DATA_INT32, 2},
        {"label", 20000.0f, 1.0f, L"V", L"Z2", SIGNAL_DATA_INT32, 2},
        {"data type", 20000.0f, 1.0f, L"V", L"Z", SIGNAL_DATA_FLOAT, 2},
    };
    DWORD pinType = 1;
    {
        auto root = NewHistory();
        for (const Case& c : cases) {
            // Within one block samples follow one another: a pause needs a block of its own.
            const bool pause = c.signals == 1;
            root->AddSignal(pinType, L"C" + std::to_wstring(pinType), MakeSignal(kT, Ramp(10)), pause);
            // A second later the changed signal: a small block is closed all the same.
            root->AddSignal(pinType, L"C" + std::to_wstring(pinType),
                            MakeSignal(kT + 100000000, Ramp(10, 10), c.rate, c.gain, c.unit, c.label, c.type), false);
            ++pinType;
        }
    }
    const auto root = Open();
    pinType = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The end depends on the changed rate: at 10000 samples a second the last of ten samples
        // lies 9 * 10000 ticks after the first, not 9 * 5000.
        const uint64_t last = kT + 100000000 + Ticks(9, c.rate);
        std::list<SSignalPtr> signals;
        root->GetSignals(pinType, kT, last, signals);
        ASSERT_EQ(signals.size(), c.signals);
        // Two blocks are on disk even where one signal comes back, so the joining is done on
        // reading and not by the writer.
        EXPECT_EQ(At<uint32_t>(Bytes("C" + std::to_string(pinType) + ".index"), 24), 2u) << "two blocks";
        if (c.signals == 1) {
            EXPECT_EQ(signals.front()->m_ullTimeStamp, kT);
            EXPECT_EQ(SamplesOf(*signals.front()), Ramp(20));
        } else {
            EXPECT_EQ(SamplesOf(*signals.front()), Ramp(10));
            EXPECT_EQ(signals.back()->m_ullTimeStamp, kT + 100000000);
            EXPECT_EQ(SamplesOf(*signals.back()), Ramp(10, 10));
            EXPECT_EQ(signals.back()->m_fSampleRate, c.rate);
            EXPECT_EQ(signals.back()->m_Data.m_strLabel, c.label);
        }
        ++pinType;
    }
}

// A range start between two samples is answered with the value that held at that moment: sample 9
// is returned, stamped with the start of the range instead of its own time.
TEST_F(HistoryBlockTest, RangeStartingInAPauseTakesTheLastSampleBeforeIt)
{
    {
        auto root = NewHistory();
        root->AddSignal(5, L"Z", MakeSignal(kT, Ramp(10)), true);
        root->AddSignal(5, L"Z", MakeSignal(kT + 100000000, Ramp(10, 10)), false);
    }
    const uint64_t inPause = kT + 50000000;
    // The end is the third sample of the second signal, so 10, 11 and 12 follow the held 9.
    const auto signals = ReadAll(5, inPause, kT + 100000000 + 2 * 5000);
    ASSERT_EQ(signals.size(), 1u);
    EXPECT_EQ(signals.front()->m_ullTimeStamp, inPause);
    EXPECT_EQ(SamplesOf(*signals.front()), (std::vector<int32_t>{9, 10, 11, 12}));
}

// The limit looks at what a block already holds, not at what it would hold afterwards. With
// 8388607 bytes it still takes 4 more and ends at 8388611; with 8388608 it refuses.
TEST_F(HistoryBlockTest, BlocksFillUpToEightMebibytes)
{
    struct Case {
        size_t firstBytes;
        bool takesSecond;
    };
    const Case cases[] = {{0x800000 - 1, true}, {0x800000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstBytes);
        // The cases share one folder and one file name, so the previous case's file has to go
        // first.
        fs::remove(PathOf("blocks"));
        CKyvFile file(Folder(), L"blocks", FILE_ACCESS_WRITE);
        CSignalDataBlock block(file, 32, 32);
        const std::vector<uint8_t> bytes(c.firstBytes, 1);
        auto big = std::make_shared<tagSSignal>(kT, static_cast<uint32_t>(bytes.size()), SIGNAL_DATA_UINT8,
                                                bytes.data(), 1.0f, L"V", L"Z");
        auto small = std::make_shared<tagSSignal>(kT + 1, 4, SIGNAL_DATA_UINT8, bytes.data(), 1.0f, L"V", L"Z");
        ASSERT_TRUE(block.Add(big));
        EXPECT_EQ(block.Add(small), c.takesSecond);
        if (c.takesSecond) {
            EXPECT_FALSE(block.Add(small)) << "the block is now past 8 MiB";
        }
    }
}

// With both texts empty their two length fields, at 64 and 68, are still written as zero, and the
// samples start at 32 + 40 = 72.
TEST_F(HistoryBlockTest, ASignalBlockWithoutLabelAndUnitBeginsItsPayloadAfterFortyBytes)
{
    {
        CKyvFile file(Folder(), L"blocks", FILE_ACCESS_WRITE);
        CSignalDataBlock block(file, 32, 32);
        ASSERT_TRUE(block.Add(MakeSignal(kT, {0x11223344, 0x55667788}, 20000.0f, 1.0f, L"", L"")));
        EXPECT_EQ(block.GetEntry()->m_ullLastTimeStamp, kT + 5000);
        // Close returns the file position just after the block, 80 here, which is also the file's
        // size checked below.
        EXPECT_EQ(block.Close(), 32u + 40u + 8u);
        EXPECT_TRUE(block.IsEmpty());
        EXPECT_EQ(block.Close(), 0u) << "an empty block writes nothing";
    }
    const auto bytes = Bytes("blocks");
    ASSERT_EQ(bytes.size(), 80u);
    EXPECT_EQ(At<uint32_t>(bytes, 64), 0u);
    EXPECT_EQ(At<uint32_t>(bytes, 68), 0u);
    EXPECT_EQ(At<int32_t>(bytes, 72), 0x11223344);
    EXPECT_EQ(At<int32_t>(bytes, 76), 0x55667788);
}

// The last stamp is that of the last sample, not the end of its period, so a single sample has
// equal first and last stamps.
TEST_F(HistoryBlockTest, AOneSampleSignalEndsAtItsOwnTimeStamp)
{
    CKyvFile file(Folder(), L"blocks", FILE_ACCESS_WRITE);
    CSignalDataBlock block(file, 32, 32);
    ASSERT_TRUE(block.Add(MakeSignal(kT, {1})));
    EXPECT_EQ(block.GetEntry()->m_ullFirstTimeStamp, kT);
    EXPECT_EQ(block.GetEntry()->m_ullLastTimeStamp, kT);
}

// The flag closes the block after the signal that carries it. Ten samples last 50000 ticks, so the
// three signals follow without a pause and the split comes from the flag alone.
TEST_F(HistoryBlockTest, CloseBlockFlagEndsItsBlock)
{
    {
        auto root = NewHistory();
        root->AddSignal(5, L"Z", MakeSignal(kT, Ramp(10)), false);
        root->AddSignal(5, L"Z", MakeSignal(kT + 50000, Ramp(10, 10)), true);
        root->AddSignal(5, L"Z", MakeSignal(kT + 100000, Ramp(10, 20)), false);
        root->AddNotification(SNotifData(kT, 1, L"a"), true);
        root->AddNotification(SNotifData(kT + 1, 2, L"b"), false);
    }
    const auto index = Bytes("Z.index");
    ASSERT_EQ(At<uint32_t>(index, 24), 2u);
    EXPECT_EQ(index.size(), 32u + 2 * 24);
    // Offset 40 is entry 0's last stamp and 56 is entry 1's first, which shows on which side of
    // the cut the flagged signal falls.
    EXPECT_EQ(At<uint64_t>(index, 40), kT + 50000 + 9 * 5000) << "the flagged signal is the block's last";
    EXPECT_EQ(At<uint64_t>(index, 56), kT + 100000);
    EXPECT_EQ(At<uint32_t>(Bytes("Notification.index"), 24), 2u);
    const auto signals = ReadAll(5, kT, kT + 100000 + 9 * 5000);
    ASSERT_EQ(signals.size(), 1u);
    EXPECT_EQ(SamplesOf(*signals.front()), Ramp(30));
}

// Index entries may share a first time stamp. None may replace another, and their order must stay
// that of writing, or the texts and samples would come back shuffled.
TEST_F(HistoryBlockTest, BlocksWithTheSameFirstTimeStampAreAllReadBack)
{
    {
        auto root = NewHistory();
        root->AddSignal(5, L"Z", MakeSignal(kT, Ramp(10)), true);
        root->AddSignal(5, L"Z", MakeSignal(kT, Ramp(10, 10)), false);
        root->AddNotification(SNotifData(kT, 1, L"first"), true);
        root->AddNotification(SNotifData(kT, 2, L"second"), true);
        root->AddNotification(SNotifData(kT, 3, L"third"), false);
    }
    const auto index = Bytes("Notification.index");
    ASSERT_EQ(At<uint32_t>(index, 24), 3u);
    EXPECT_EQ(index.size(), 32u + 3 * 24);
    // Entry 0's block offset; the first notification block begins at 40, whereas signal blocks
    // begin at 32.
    EXPECT_EQ(At<uint64_t>(index, 48), 40u) << "equal keys keep the order they were closed in";
    EXPECT_LT(At<uint64_t>(index, 72), At<uint64_t>(index, 96));

    const auto root = Open();
    std::list<SNotifData> notifications;
    root->GetNotifications(kT, kT, notifications);
    ASSERT_EQ(notifications.size(), 3u);
    EXPECT_EQ(notifications.front().m_strText, L"first");
    EXPECT_EQ(notifications.back().m_strText, L"third");

    std::list<SSignalPtr> signals;
    // Both blocks cover this same range, and their samples come back one after the other as 0 to
    // 19.
    root->GetSignals(5, kT, kT + 9 * 5000, signals);
    ASSERT_EQ(signals.size(), 1u);
    EXPECT_EQ(SamplesOf(*signals.front()), Ramp(20));
}

// The 2000 texts alone exceed the 10240 bytes that stay raw. The file size check also proves that
// they share one block: a 40-byte file header, a 16-byte block header and the stored bytes.
TEST_F(HistoryBlockTest, LargeNotificationBlocksAreCompressedAndReadBack)
{
    std::vector<SNotifData> written;
    {
        auto root = NewHistory();
        for (uint64_t i = 0; i < 2000; ++i) {
            written.emplace_back(kT + i * 10, static_cast<DWORD>(i), L"notification " + std::to_wstring(i));
            root->AddNotification(written.back(), false);
        }
    }
    const auto data = Bytes("Notification.data");
    EXPECT_EQ(At<uint32_t>(data, 40), 1u);
    EXPECT_EQ(data.size(), 40u + 16u + At<uint32_t>(data, 44));
    std::list<SNotifData> notifications;
    Open()->GetNotifications(0, UINT64_MAX, notifications);
    EXPECT_EQ(std::vector<SNotifData>(notifications.begin(), notifications.end()), written);
}
