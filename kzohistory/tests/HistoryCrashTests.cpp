// A recording killed at a known point: a child process records a known stream and parks at a
// named point of the writer, the test kills it with SIGKILL, and the folder must then read every
// sample of every block completed before the kill, stamped as recorded, and nothing after.

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "kzo/model/KzoInterface.h"
#include "kzo/tests/support/FakeHix.h"
#include "kzohistory/HistoryIndexFiles.h"
#include "kzohistory/HistoryTestPoints.h"
#include "kzohistory/KzoHistory.h"
#include "kzohistory/tests/HistoryTestSupport.h"

namespace {

using namespace history_test;

constexpr uint64_t kCrashStart = 1'000'000'000;
constexpr float kCrashRate = 100000.0f;             // 1000 ticks a sample
constexpr uint64_t kTicksPerSample = 1000;
constexpr int kSignalsPerBlock = 3;
constexpr size_t kSamplesPerSignal = 300;
constexpr int kBlocks = 4;
constexpr const char* kFirstSignalsAdded = "first signals added";   // the test's own point

struct SCrashChannel {
    DWORD nPinType;
    const wchar_t* pszLabel;
    int32_t nBase;   // first sample value
};
constexpr SCrashChannel kChannelZ{5, L"Z", 0};
constexpr SCrashChannel kChannelI{6, L"I", 1'000'000};

uint64_t SignalTime(int nBlock, int nSignal)
{
    return kCrashStart + (static_cast<uint64_t>(nBlock) * kSignalsPerBlock + nSignal) * kSamplesPerSignal * kTicksPerSample;
}

uint64_t BlockFirstTime(int nBlock) { return SignalTime(nBlock, 0); }
uint64_t BlockLastTime(int nBlock) { return SignalTime(nBlock + 1, 0) - kTicksPerSample; }

int32_t SampleBase(const SCrashChannel& channel, int nBlock, int nSignal)
{
    return channel.nBase + (nBlock * kSignalsPerBlock + nSignal) * static_cast<int32_t>(kSamplesPerSignal);
}

// --- The child

int g_nReportFd = -1;
const char* g_pszPoint = nullptr;
int g_nArrivals = 0;

// Tells the parent that the point is reached and waits for the kill.
void ParkAt(const char* pszPoint)
{
    if (g_pszPoint == nullptr || std::strcmp(pszPoint, g_pszPoint) != 0 || --g_nArrivals != 0)
        return;
    const char reached = 'k';
    [[maybe_unused]] const ssize_t n = ::write(g_nReportFd, &reached, 1);
    for (;;)
        ::pause();
}

// Blocks of kSignalsPerBlock signals, each block ended by the close flag of its last signal;
// a block is written when the next one's first signal arrives, or at the close.
void RecordStream(const std::wstring& strFolder, std::initializer_list<SCrashChannel> channels, int nBlocks = kBlocks)
{
    CKzoHistory history(strFolder, L"", kCrashStart, FILE_ACCESS_WRITE);
    for (int block = 0; block < nBlocks; ++block) {
        for (int signal = 0; signal < kSignalsPerBlock; ++signal) {
            for (const SCrashChannel& channel : channels) {
                history.AddSignal(channel.nPinType, channel.pszLabel,
                                  MakeSignal(SignalTime(block, signal),
                                             Ramp(kSamplesPerSignal, SampleBase(channel, block, signal)), kCrashRate),
                                  signal == kSignalsPerBlock - 1);
            }
            if (block == 0 && signal == 1)
                ParkAt(kFirstSignalsAdded);
        }
    }
    history.StopRecording(BlockLastTime(nBlocks - 1));
    history.Close();
}

struct SKillPoint {
    const char* pszPoint;
    int nArrival;   // the how-many-th arrival at the point
};

// Records in a child that is killed at the point; false when it never got there.
::testing::AssertionResult RecordAndKill(const std::wstring& strFolder, std::initializer_list<SCrashChannel> channels,
                                         SKillPoint kill)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return ::testing::AssertionFailure() << "no pipe";
    const pid_t pid = ::fork();
    if (pid < 0)
        return ::testing::AssertionFailure() << "no fork";
    if (pid == 0) {
        ::close(fds[0]);
        g_nReportFd = fds[1];
        g_pszPoint = kill.pszPoint;
        g_nArrivals = kill.nArrival;
        history_points::SetHookForTesting(ParkAt);
        try {
            RecordStream(strFolder, channels);
        } catch (...) {
            ::_exit(3);
        }
        ::_exit(0);   // the point was never reached
    }
    ::close(fds[1]);
    pollfd wait{fds[0], POLLIN, 0};
    char reached = 0;
    const bool bReached = ::poll(&wait, 1, 120'000) == 1 && ::read(fds[0], &reached, 1) == 1;
    ::close(fds[0]);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!bReached)
        return ::testing::AssertionFailure() << "the child ended before " << kill.pszPoint << " with status " << status;
    if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL)
        return ::testing::AssertionFailure() << "the child was not killed: status " << status;
    return ::testing::AssertionSuccess();
}

class HistoryCrash : public HistoryFolderTest {
protected:
    void SetUp() override { KzoInterface::GetInstance()->RegisterHixInterface(&m_hix); }
    void TearDown() override { KzoInterface::GetInstance()->RegisterHixInterface(nullptr); }

    std::wstring Recording() const { return Wide(PathOf("rec")); }
    size_t CutShortLines() const
    {
        const auto lines = m_hix.LogLines();
        return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [](const auto& line) {
            return line.second.find(L"ends in an incomplete block") != std::wstring::npos;
        }));
    }

    // The channel reads exactly its first nBlocks blocks: each block with its own time stamp and
    // samples, all of them as one signal, and nothing past them.
    static void ExpectBlocks(CKzoHistory& history, const SCrashChannel& channel, int nBlocks)
    {
        SCOPED_TRACE(testing::Message() << "pin type " << channel.nPinType << ", " << nBlocks << " blocks");
        std::list<SSignalPtr> signals;
        if (nBlocks == 0) {
            EXPECT_FALSE(history.GetSignalList(channel.nPinType, BlockFirstTime(0), BlockFirstTime(0), signals));
            EXPECT_TRUE(signals.empty());
            return;
        }
        for (int block = 0; block < nBlocks; ++block) {
            signals.clear();
            ASSERT_TRUE(history.GetSignalList(channel.nPinType, BlockFirstTime(block), BlockLastTime(block), signals))
                << "block " << block;
            ASSERT_EQ(signals.size(), 1u);
            EXPECT_EQ(signals.front()->m_ullTimeStamp, BlockFirstTime(block));
            EXPECT_EQ(SamplesOf(*signals.front()),
                      Ramp(kSignalsPerBlock * kSamplesPerSignal, SampleBase(channel, block, 0)));
        }
        signals.clear();
        ASSERT_TRUE(history.GetSignalList(channel.nPinType, BlockFirstTime(0), BlockLastTime(nBlocks - 1), signals));
        ASSERT_EQ(signals.size(), 1u);
        EXPECT_EQ(SamplesOf(*signals.front()),
                  Ramp(nBlocks * kSignalsPerBlock * kSamplesPerSignal, SampleBase(channel, 0, 0)));
        signals.clear();
        EXPECT_FALSE(history.GetSignalList(channel.nPinType, BlockFirstTime(0), BlockLastTime(nBlocks - 1) + 1, signals))
            << "nothing past the last complete block";
    }

    // A recording started afterwards beside the one that was killed records and reads as usual.
    void ExpectLaterRecordingReads()
    {
        const std::wstring strLater = Wide(PathOf("later"));
        RecordStream(strLater, {kChannelZ});
        CKzoHistory later(strLater, L"", 0, FILE_ACCESS_READ);
        ExpectBlocks(later, kChannelZ, kBlocks);
    }

    FakeHix m_hix;
};

TEST_F(HistoryCrash, KillsAtEveryPointLeaveTheBlocksCompletedBeforeThem)
{
    struct Case {
        const char* pszName;
        SKillPoint kill;
        int nBlocksZ;   // complete before the kill
        int nBlocksI;
        bool bCutShort;   // a block was being written
    };
    const Case cases[] = {
        {"before the first block is complete", {kFirstSignalsAdded, 1}, 0, 0, false},
        {"inside the first block's write", {history_points::kBlockPayloadWritten, 1}, 0, 0, true},
        {"inside a block write", {history_points::kBlockPayloadWritten, 5}, 2, 2, true},
        {"between blocks", {history_points::kBlockIndexed, 4}, 2, 2, false},
        {"during the close, between two streams", {history_points::kStreamClosed, 1}, kBlocks, kBlocks - 1, false},
        {"during the close, inside the last block's write", {history_points::kBlockPayloadWritten, 7}, kBlocks - 1,
         kBlocks - 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        std::filesystem::remove_all(PathOf("rec"));
        const size_t linesBefore = CutShortLines();
        ASSERT_TRUE(RecordAndKill(Recording(), {kChannelZ, kChannelI}, c.kill));

        ASSERT_TRUE(CKzoHistory::IsHistoryFile(Recording()));
        CKzoHistory history(Recording(), L"", 0, FILE_ACCESS_READ);
        ULONGLONG ullStart = 0;
        ASSERT_TRUE(history.GetStartTimeStamp(ullStart));
        EXPECT_EQ(ullStart, kCrashStart);
        ExpectBlocks(history, kChannelZ, c.nBlocksZ);
        ExpectBlocks(history, kChannelI, c.nBlocksI);
        EXPECT_EQ(CutShortLines() - linesBefore, c.bCutShort ? 1u : 0u);
    }
    ExpectLaterRecordingReads();
}

TEST_F(HistoryCrash, ABlockOpenLongerThanItsAgeEndsWithTheNextRecord)
{
    // An age of zero: every record ends the block before it, so each signal is a block of its own.
    CHistoryIndexFile::SetMaxBlockAgeForTesting(std::chrono::milliseconds(0));
    {
        CKzoHistory history(Recording(), L"", kCrashStart, FILE_ACCESS_WRITE);
        for (int signal = 0; signal < 5; ++signal)
            history.AddSignal(kChannelZ.nPinType, kChannelZ.pszLabel,
                              MakeSignal(SignalTime(0, signal), Ramp(kSamplesPerSignal, SampleBase(kChannelZ, 0, signal)),
                                         kCrashRate),
                              false);
        history.Close();
    }
    CHistoryIndexFile::SetMaxBlockAgeForTesting(std::nullopt);
    const auto index = Bytes("rec/Z.index");
    ASSERT_GE(index.size(), 32u);
    EXPECT_EQ(At<uint32_t>(index, 24), 5u);
    CKzoHistory history(Recording(), L"", 0, FILE_ACCESS_READ);
    std::list<SSignalPtr> signals;
    ASSERT_TRUE(history.GetSignalList(kChannelZ.nPinType, SignalTime(0, 0), SignalTime(0, 5) - kTicksPerSample, signals));
    ASSERT_EQ(signals.size(), 1u);
    EXPECT_EQ(SamplesOf(*signals.front()), Ramp(5 * kSamplesPerSignal, kChannelZ.nBase));
}

TEST_F(HistoryCrash, ACleanlyClosedRecordingReadsWhole)
{
    RecordStream(Recording(), {kChannelZ, kChannelI});
    CKzoHistory history(Recording(), L"", 0, FILE_ACCESS_READ);
    ExpectBlocks(history, kChannelZ, kBlocks);
    ExpectBlocks(history, kChannelI, kBlocks);
    EXPECT_EQ(CutShortLines(), 0u);
}

TEST_F(HistoryCrash, ARecordingReadWhileItIsWrittenShowsOnlyWholeBlocks)
{
    constexpr int kManyBlocks = 40;
    std::atomic<bool> written{false};
    std::thread writer([&] {
        RecordStream(Recording(), {kChannelZ}, kManyBlocks);
        written = true;
    });
    // Each pass opens the folder afresh and asks for one block more than it saw last: what it
    // gets must be exactly the blocks recorded, never a part of one.
    int seen = 0;
    int passes = 0;
    while (seen < kManyBlocks && passes < 100'000) {
        ++passes;
        const bool bDone = written;
        try {
            CKzoHistory history(Recording(), L"", 0, FILE_ACCESS_READ);
            std::list<SSignalPtr> signals;
            if (history.GetSignalList(kChannelZ.nPinType, BlockFirstTime(0), BlockLastTime(seen), signals)) {
                ASSERT_EQ(signals.size(), 1u);
                ASSERT_EQ(SamplesOf(*signals.front()),
                          Ramp((seen + 1) * kSignalsPerBlock * kSamplesPerSignal, kChannelZ.nBase));
                ++seen;
                continue;
            }
        } catch (const std::exception&) {
            // The root file is not there yet.
        }
        ASSERT_FALSE(bDone && seen < kManyBlocks) << "a finished recording reads " << seen << " blocks";
    }
    writer.join();
    EXPECT_EQ(seen, kManyBlocks);
}

}  // namespace
