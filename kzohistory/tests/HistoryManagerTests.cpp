/*
 * Checks how CHistoryManager turns a stream of status blocks, channel blocks, notifications,
 * parameter changes and pixel times into recordings on disk. A bit in the status words opens and
 * closes a window, and what falls into a window becomes one folder below HistoryData. The fixture
 * feeds a manager with hand-made blocks under a fixed clock, ends with ShutDown, and reads the
 * folders back through CKzoHistory. A block is only collected when it is offered; the next status
 * block, or ShutDown, has it processed, so many tests send one more status block without the bit.
 * Further tests cover folder fallback, page references and callbacks, and the hand-over between
 * threads.
 */
#include "kzohistory/HistoryManager.h"

#include <algorithm>
#include <atomic>
#include <future>
#include <optional>
#include <string_view>
#include <thread>

#include <gtest/gtest.h>

#include "kzo/model/ILUtility.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/KzoPinInfo.h"
#include "kzo/tests/WiredTestItem.h"
#include "kzo/tests/support/FakeUINotify.h"
#include "kzo/tests/support/NotifierTestHelpers.h"
#include "kzohistory/HistoryTestPoints.h"
#include "kzohistory/KzoHistory.h"
#include "kzohistory/tests/HistoryTestSupport.h"
#include "platform/Sync.h"
#include "platform/Time.h"
#include "qmvfileformat/ImagePage.h"

namespace {

using namespace history_test;

// Start time of the first block in nearly every test. One sample lasts 5000 ticks, so sample n of
// that block lies at kManagerT + n * 5000; sample 10, for example, is at 3'000'050'000.
constexpr uint64_t kManagerT = 3'000'000'000;
constexpr uint64_t kBlockTicks = 100 * 5000;   // 100 samples at 20000 Hz
constexpr EKzoPinType kDataPinType = 100;

// Status words with the history bit on samples [from, to).
SSignalPtr ManagerStatus(uint64_t time, int from, int to, int count = 100)
{
    // The words are not zero without the history bit, so code that tests the whole word instead of
    // the one bit would find windows everywhere.
    std::vector<int32_t> words(static_cast<size_t>(count), 0x11);
    // The range is clamped to the block, so -1, -1 gives a block without the bit: the loop would
    // run from 0 to -1 and does nothing. Many tests use this to end a window or to push the block
    // before it through.
    for (int i = std::max(from, 0); i < std::min(to, count); ++i)
        words[static_cast<size_t>(i)] |= 0x800000;
    return MakeSignal(time, words);
}

// The samples count up from base, so a value read back tells which sample it was. With base 100,
// sample 7 holds 107.
SSignalPtr ManagerChannel(uint64_t time, int32_t base = 0)
{
    return MakeSignal(time, Ramp(100, base));
}

// Gives each test a fresh manager, one status pin and one data pin, and a message sink. The clock,
// the module folder and the registered notifier are process-wide, so whatever SetUp changes there
// TearDown has to put back, or the next test inherits it.
class HistoryManagerTest : public HistoryFolderTest {
protected:
    void SetUp() override
    {
        fs::create_directories(PathOf("program"));
        CILUtility::SetModuleFolderForTesting(PathOf("program"));
        KzoInterface::GetInstance()->RegisterUINotifier(&m_ui);
        // A fixed clock makes folder names predictable: this time gives the suffix
        // 2026_12_15_09_08_07_06. It also never advances, so a second recording in the same test
        // meets a name that is already taken.
        SYSTEMTIME now{};
        now.wYear = 2026;
        now.wMonth = 12;
        now.wDay = 15;
        now.wHour = 9;
        now.wMinute = 8;
        now.wSecond = 7;
        now.wMilliseconds = 6;
        platform::SetLocalTimeForTesting(now);
        m_manager = std::make_unique<CHistoryManager>();
        m_manager->SetHistoryPath(Folder());
        m_manager->SetHistoryFile(L"Rec");
    }
    void TearDown() override
    {
        // The manager goes first, while the clock, the module folder and the notifier it was set
        // up with are still in place, and before the pins whose blocks it was given.
        m_manager.reset();
        platform::SetLocalTimeForTesting(std::nullopt);
        CILUtility::SetModuleFolderForTesting({});
        // Messages still queued are delivered while m_ui is registered. The notifier holds a plain
        // pointer to that member, so it must be cleared before the fixture is destroyed.
        FlushNotifier();
        KzoInterface::GetInstance()->RegisterUINotifier(nullptr);
    }

    std::unique_ptr<CKzoPin> Pin(EKzoPinType type, int32_t id = 1001)
    {
        auto* info = new CKzoPinInfo();
        info->m_ePinType = type;
        auto pin = std::make_unique<CKzoPin>(id, info);
        // The label becomes part of the channel's file name in a recording, which the relabelling
        // test relies on when it changes Z to Y.
        pin->SetLabel(type == CHistoryManager::kStatusPinType ? L"Status" : L"Z");
        return pin;
    }
    // Status block, channel block, status block, ... as the dispatcher hands them on.
    void Feed(const std::vector<SSignalPtr>& statusBlocks, bool withChannels = true)
    {
        // The status block comes first because it decides whether the channel block with the same
        // time stamp lies in a window. Channel values run on across the blocks of one call: block
        // 1 starts at 100, block 2 at 200. A second call starts again at 0.
        for (size_t i = 0; i < statusBlocks.size(); ++i) {
            m_manager->AddSignal(m_status.get(), statusBlocks[i], false);
            if (withChannels)
                m_manager->AddSignal(m_data.get(), ManagerChannel(statusBlocks[i]->m_ullTimeStamp, 100 * static_cast<int>(i)),
                                     false);
        }
    }
    std::vector<fs::path> Recordings() const
    {
        // Directory iteration has no defined order, so the folders are sorted. With the fixed
        // clock the plain name comes first, then _0, then _1, which makes index 0 the first
        // recording and index 1 the second. A missing HistoryData folder gives an empty list, not
        // an error.
        std::vector<fs::path> folders;
        if (fs::exists(PathOf("HistoryData")))
            for (const auto& entry : fs::directory_iterator(PathOf("HistoryData")))
                folders.push_back(entry.path());
        std::sort(folders.begin(), folders.end());
        return folders;
    }
    // The time the recording in the folder gives a pixel of the pixel-index file; none when it
    // cannot read one.
    static std::optional<ULONGLONG> RecordedPixelTime(const fs::path& folder, const std::wstring& file, int32_t pixel)
    {
        // Opens the folder anew for reading, so the answer comes from what is on disk and not from
        // anything the manager still holds.
        CKzoHistory history(Wide(folder), L"", 0, FILE_ACCESS_READ);
        ULONGLONG time = 0;
        if (!history.GetTimeFromPixel(file, pixel, time)) {
            // ASSERT macros need a function that returns void, so the failure is recorded by hand
            // and an empty optional is returned, which then also fails the caller's comparison.
            ADD_FAILURE() << platform::ToUtf8(history.GetLastError());
            return std::nullopt;
        }
        return time;
    }
    std::vector<int32_t> DataSamples(const fs::path& folder, uint64_t from, uint64_t to,
                                     uint64_t* pFirstStamp = nullptr) const
    {
        // Reads all data samples between the two times, both ends included, and joins the blocks
        // in the order they are returned. A gap or a repeated sample shows up as a break in the
        // ramp the caller expects.
        CKzoHistory history(Wide(folder), L"", 0, FILE_ACCESS_READ);
        std::list<SSignalPtr> signals;
        EXPECT_TRUE(history.GetSignalList(static_cast<DWORD>(kDataPinType), from, to, signals))
            << platform::ToUtf8(history.GetLastError());
        std::vector<int32_t> samples;
        for (const auto& s : signals) {
            // Taken only while nothing has been collected, so the caller gets the stamp of the
            // first block that holds samples.
            if (pFirstStamp != nullptr && samples.empty())
                *pFirstStamp = s->m_ullTimeStamp;
            const auto part = SamplesOf(*s);
            samples.insert(samples.end(), part.begin(), part.end());
        }
        return samples;
    }
    std::vector<std::wstring> Shown()
    {
        // Messages reach the sink asynchronously, so the queue is emptied before the texts are
        // read. Without this a test could count too few messages.
        EXPECT_TRUE(FlushNotifier());
        return m_ui.Texts();
    }

    FakeUINotify m_ui;
    std::unique_ptr<CHistoryManager> m_manager;
    // The two pins carry different ids, and their types decide how the manager treats a block: the
    // status pin drives the windows, the data pin delivers the channel that is recorded.
    std::unique_ptr<CKzoPin> m_status = Pin(CHistoryManager::kStatusPinType);
    std::unique_ptr<CKzoPin> m_data = Pin(kDataPinType, 1002);
};

TEST(HistoryBitWindows, AreCutFromTheHistoryBit)
{
    using W = CHistoryManager::SHistoryBitPos;
    // A window is a pair of sample indexes, the second being the first sample without the bit. -2
    // stands for a window that crosses the block's edge: as a start it was open before the block,
    // as an end it is still open after it. -1, -1 means no window is carried over.
    struct Case { const char* what; int from; int to; W carried; std::vector<W> windows; };
    const Case cases[] = {
        {"inside", 10, 20, {-1, -1}, {{10, 20}}},
        {"open at the end", 90, 100, {-1, -1}, {{90, -2}}},
        {"continued and closed", 0, 10, {90, -2}, {{-2, 10}}},
        {"continued through", 0, 100, {90, -2}, {{-2, -2}}},
        {"closed at the first sample", -1, -1, {90, -2}, {{-2, 0}}},
        {"never set", -1, -1, {-1, -1}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The carried window matters through its open end: {90, -2} followed by a block set on
        // samples 0 to 9 gives {-2, 10}. A carried window followed by a block without the bit
        // still gives {-2, 0}, because the close must be reported.
        EXPECT_EQ(CHistoryManager::CreateHistoryBitPosList(*ManagerStatus(kManagerT, c.from, c.to), c.carried), c.windows);
    }
}

TEST(HistoryBitWindows, LongBlocksGiveTheWindowsOfASampleBySampleWalk)
{
    using W = CHistoryManager::SHistoryBitPos;
    // The bit's runs as [from, to) pairs, in blocks long enough for whole runs of words to be
    // skipped at once: changes on and beside the boundaries of such runs, at both ends, and a
    // tail shorter than a run.
    struct Case { const char* what; int count; std::vector<std::pair<int, int>> set; W carried; };
    // The block lengths 999, 1000 and 1001 leave a tail beside any power-of-two run, while 1024
    // leaves none. Together with the bit changes at 32, 64, 96 and 511 this reaches the edges
    // where a skip could step over a change.
    const Case cases[] = {
        {"one window in the middle", 1000, {{317, 640}}, {-1, -1}},
        {"windows on run boundaries", 1024, {{32, 64}, {96, 97}, {511, 512}}, {-1, -1}},
        {"set throughout, carried", 1000, {{0, 1000}}, {5, -2}},
        {"cleared at the last sample", 1000, {{0, 999}}, {5, -2}},
        {"set at the last sample only", 1001, {{1000, 1001}}, {-1, -1}},
        {"never set, carried", 999, {}, {5, -2}},
        {"alternating at the start", 300, {{0, 1}, {2, 3}, {4, 5}, {250, 300}}, {-1, -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // This filler sets the bits directly below the history bit but not the history bit itself,
        // so a comparison with a wrong mask or on the sign of a byte would be noticed.
        std::vector<int32_t> words(static_cast<size_t>(c.count), 0x7F7FFF);
        for (const auto& [from, to] : c.set)
            for (int i = from; i < to; ++i)
                words[static_cast<size_t>(i)] |= 0x800000;
        std::vector<W> expected;
        // Plain reference walk over the words. start is -1 outside a window, -2 in a window
        // carried in from the block before, and otherwise the sample where the window opened. Only
        // an open end, -2, is carried on; {5, -2} therefore starts the walk at -2, not at 5.
        int32_t start = c.carried.nEnd == -2 ? -2 : -1;
        for (int i = 0; i < c.count; ++i) {
            const bool bSet = (words[static_cast<size_t>(i)] & 0x800000) != 0;
            if (bSet && start == -1)
                start = i;
            else if (!bSet && start != -1) {
                expected.push_back({start, i});
                start = -1;
            }
        }
        // A window still open after the last word ends in -2. In the alternating case this makes
        // the last entry {250, -2}, after {0, 1}, {2, 3} and {4, 5}.
        if (start != -1)
            expected.push_back({start, -2});
        EXPECT_EQ(CHistoryManager::CreateHistoryBitPosList(*MakeSignal(kManagerT, words), c.carried), expected);
    }
}

TEST(HistoryBitWindows, CutBlocksIncludeBothEnds)
{
    const auto block = ManagerChannel(kManagerT);
    // Cutting takes the end index as well, although the bit is already clear there: {10, 20} gives
    // 11 samples, 10 to 20. The new time stamp is moved on by the 10 samples dropped, 10 * 5000 =
    // 50000 ticks.
    const auto cut = CHistoryManager::GetSignal({10, 20}, *block);
    EXPECT_EQ(cut->m_ullTimeStamp, kManagerT + 50000);
    EXPECT_EQ(SamplesOf(*cut), Ramp(11, 10));
    // An open start means sample 0 and an open end means the last sample, so {-2, 5} gives 6
    // samples and {95, -2} gives 5.
    EXPECT_EQ(SamplesOf(*CHistoryManager::GetSignal({-2, 5}, *block)), Ramp(6));
    EXPECT_EQ(SamplesOf(*CHistoryManager::GetSignal({95, -2}, *block)), Ramp(5, 95));
    // Indexes behind the block are pulled back to its last sample, so {150, 200} on 100 samples
    // gives the single sample 99 and never an empty block or a read past the end.
    EXPECT_EQ(SamplesOf(*CHistoryManager::GetSignal({150, 200}, *block)), Ramp(1, 99));
}

TEST_F(HistoryManagerTest, RecordsTheWindowOfTheHistoryBit)
{
    Feed({ManagerStatus(kManagerT, 10, 20)});
    // The block without the bit makes the manager process the one before it; the window 10 to 20
    // is already closed within that first block.
    m_manager->AddSignal(m_status.get(), ManagerStatus(kManagerT + kBlockTicks, -1, -1), false);
    EXPECT_TRUE(m_manager->ShutDown());

    const auto folders = Recordings();
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders[0].filename().string(), "Rec2026_12_15_09_08_07_06");
    CKzoHistory history(Wide(folders[0]), L"", 0, FILE_ACCESS_READ);
    EXPECT_TRUE(history.IsChannelPresent(CHistoryManager::kStatusPinType));
    EXPECT_TRUE(history.IsChannelPresent(kDataPinType));
    uint64_t first = 0;
    // Eleven samples come back for a bit set on ten, since the cut includes the sample at which
    // the bit was cleared. The first stamp is that of sample 10, not that of the block.
    EXPECT_EQ(DataSamples(folders[0], kManagerT + 50000, kManagerT + 100000, &first), Ramp(11, 10));
    EXPECT_EQ(first, kManagerT + 50000);
}

TEST_F(HistoryManagerTest, ABlockOfferedAfterItsPinWasRelabelledIsRecordedUnderTheNewLabel)
{
    // Both labels are read while they are in force, because the file names in the recordings are
    // checked against them later. The first block is still pending when the label changes, so the
    // label has to be kept with the block when it is offered, not looked up when it is written.
    const std::string before = platform::ToUtf8(m_data->GetUniqueChannelLabel());
    Feed({ManagerStatus(kManagerT, 0, 50)});
    m_data->SetLabel(L"Y");
    const std::string after = platform::ToUtf8(m_data->GetUniqueChannelLabel());
    // The first window closed at sample 50, so this block opens a second recording. Within one
    // recording a channel keeps its file; the new label therefore shows up in the second folder,
    // and the old one must be absent there.
    Feed({ManagerStatus(kManagerT + kBlockTicks, 0, 50)});
    m_manager->AddSignal(m_status.get(), ManagerStatus(kManagerT + 2 * kBlockTicks, -1, -1), false);
    EXPECT_TRUE(m_manager->ShutDown());
    const auto folders = Recordings();
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_TRUE(fs::exists(folders[0] / (before + ".data")));
    EXPECT_TRUE(fs::exists(folders[1] / (after + ".data")));
    EXPECT_FALSE(fs::exists(folders[1] / (before + ".data")));
}

TEST_F(HistoryManagerTest, WindowOpenAtABlockEndContinuesTheSameRecording)
{
    // The first block ends with an open window, {90, -2}, and the second closes it with {-2, 10}.
    // Both pieces belong to one recording: 10 samples from the first block and 11 from the second,
    // with values 90 to 110 and no break.
    Feed({ManagerStatus(kManagerT, 90, 100), ManagerStatus(kManagerT + kBlockTicks, 0, 10)});
    m_manager->AddSignal(m_status.get(), ManagerStatus(kManagerT + 2 * kBlockTicks, -1, -1), false);
    m_manager->ShutDown();
    const auto folders = Recordings();
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(DataSamples(folders[0], kManagerT + 90 * 5000, kManagerT + kBlockTicks + 10 * 5000),
              Joined({Ramp(10, 90), Ramp(11, 100)}));
}

TEST_F(HistoryManagerTest, ShutDownWritesTheBlocksOfTheWindowStillOpen)
{
    Feed({ManagerStatus(kManagerT, 90, 100), ManagerStatus(kManagerT + kBlockTicks, 0, 100)});
    // No status block ever closes this window, so ShutDown has to write the second block, which is
    // still pending, and all 100 of its samples.
    EXPECT_TRUE(m_manager->ShutDown());
    const auto folders = Recordings();
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(DataSamples(folders[0], kManagerT + 90 * 5000, kManagerT + kBlockTicks + 99 * 5000),
              Joined({Ramp(10, 90), Ramp(100, 100)}));
    CKzoHistory history(Wide(folders[0]), L"", 0, FILE_ACCESS_READ);
    SHistoryFileHeader header;
    history.GetFileHeader(header);
    // The stop time is filled in when a window closes. It stays 0 here, which tells a recording
    // cut off by ShutDown from one ended by the history bit.
    EXPECT_EQ(header.m_ullStopTimeStamp, 0u);
}

TEST_F(HistoryManagerTest, ShutDownAfterTheFirstBlockOfAWindowStillRecordsIt)
{
    // The acquisition ends after the only status block that carries the history bit: its blocks
    // are still pending, no recording has been started for them yet.
    Feed({ManagerStatus(kManagerT, 10, 100)});
    EXPECT_TRUE(m_manager->ShutDown());
    const auto folders = Recordings();
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(DataSamples(folders[0], kManagerT + 10 * 5000, kManagerT + 99 * 5000), Ramp(90, 10));
}

TEST_F(HistoryManagerTest, WindowClosedAtTheFirstSampleWritesNothingOfThatBlockButStops)
{
    Feed({ManagerStatus(kManagerT, 50, 100), ManagerStatus(kManagerT + kBlockTicks, -1, -1)});
    m_manager->AddSignal(m_status.get(), ManagerStatus(kManagerT + 2 * kBlockTicks, -1, -1), false);
    m_manager->ShutDown();
    const auto folders = Recordings();
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(DataSamples(folders[0], kManagerT + 50 * 5000, kManagerT + 99 * 5000), Ramp(50, 50));
    CKzoHistory history(Wide(folders[0]), L"", 0, FILE_ACCESS_READ);
    SHistoryFileHeader header;
    history.GetFileHeader(header);
    // The stop time is that of the first sample without the bit. This is sample 0 of the second
    // block, 3'000'500'000, and not the last recorded sample of the first block.
    EXPECT_EQ(header.m_ullStopTimeStamp, kManagerT + kBlockTicks);
}

TEST_F(HistoryManagerTest, FolderNamesThatExistGetANumber)
{
    // Three windows in one block, one clock reading: three recordings of one name.
    std::vector<int32_t> words(100, 0);
    // The windows 10 to 20, 30 to 40 and 50 to 60 are separated by clear samples, so each one
    // becomes a recording of its own. No channel block is needed, since the status block alone
    // opens them.
    for (int start : {10, 30, 50})
        for (int i = start; i < start + 10; ++i)
            words[static_cast<size_t>(i)] = 0x800000;
    m_manager->AddSignal(m_status.get(), MakeSignal(kManagerT, words), false);
    m_manager->AddSignal(m_status.get(), ManagerStatus(kManagerT + kBlockTicks, -1, -1), false);
    m_manager->ShutDown();
    std::vector<std::string> names;
    for (const auto& folder : Recordings())
        names.push_back(folder.filename().string());
    // The first folder gets the plain name and counting starts at 0 with the second. An existing
    // recording is never reused or overwritten.
    EXPECT_EQ(names, (std::vector<std::string>{"Rec2026_12_15_09_08_07_06", "Rec2026_12_15_09_08_07_06_0",
                                               "Rec2026_12_15_09_08_07_06_1"}));
}

TEST_F(HistoryManagerTest, SaveOptionsChooseWhatIsRecorded)
{
    // As the cases show, option 0 takes the status pin and plain channels but refuses type 528,
    // and type 572 unless it is measured. Option 1 takes the status pin and measured channels,
    // option 2 the status pin alone, and option 3 nothing.
    const auto plain = Pin(kDataPinType, 1003);
    const auto statusAdc = Pin(572, 1004);
    const auto never = Pin(528, 1005);
    // Channels wired to a measure item's channel input.
    CWiredTestItem channels(1, kTestPlainItemType, {}, {kDataPinType, 572});
    CWiredTestItem measure(2, 8933, {419, 419}, {});
    // The wiring is what turns the two outputs into measured channels. The free pins above have
    // the same types but no connection, so the cases differ only in that.
    channels.ConnectItem(channels.Out(0), &measure, measure.In(0));
    channels.ConnectItem(channels.Out(1), &measure, measure.In(1));
    CKzoPin* measured = channels.Out(0);
    CKzoPin* measuredStatusAdc = channels.Out(1);
    ASSERT_TRUE(measured->IsMeasuredChannel());
    struct Case { int option; CKzoPin* pin; bool accepted; };
    const Case cases[] = {
        {0, plain.get(), true},  {0, statusAdc.get(), false}, {0, never.get(), false}, {0, m_status.get(), true},
        {1, plain.get(), false}, {1, m_status.get(), true},   {1, never.get(), false}, {2, plain.get(), false},
        {2, m_status.get(), true}, {3, m_status.get(), false}, {3, plain.get(), false},
        {1, measured, true},       {0, measuredStatusAdc, true}, {2, measured, false}, {3, measured, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        SCOPED_TRACE(c.pin->GetType());
        m_manager->SetHistorySaveOption(c.option);
        // The blocks carry no history bit, so no window opens and one case cannot influence the
        // next through a recording. Only the return value is of interest.
        EXPECT_EQ(m_manager->AddSignal(c.pin, ManagerStatus(kManagerT, -1, -1), false), c.accepted);
    }
}

TEST_F(HistoryManagerTest, StatusOnlyOptionRecordsWithoutChannelData)
{
    m_manager->SetHistorySaveOption(2);
    m_manager->AddSignal(m_status.get(), ManagerStatus(kManagerT, 10, 20), false);
    EXPECT_FALSE(m_manager->AddSignal(m_data.get(), ManagerChannel(kManagerT), false));
    // 60000 ticks are 12 samples, so the notification lies inside the window from sample 10 to 20.
    // It is accepted although the data block before it was refused.
    EXPECT_TRUE(m_manager->AddNotification(SNotifData(kManagerT + 60000, 3, L"inside"), false));
    m_manager->AddSignal(m_status.get(), ManagerStatus(kManagerT + kBlockTicks, -1, -1), false);
    m_manager->ShutDown();
    const auto folders = Recordings();
    ASSERT_EQ(folders.size(), 1u);
    CKzoHistory history(Wide(folders[0]), L"", 0, FILE_ACCESS_READ);
    // With this option the status blocks are used to find the windows but are not stored
    // themselves, so the recording holds neither channel and consists of the notifications and the
    // like.
    EXPECT_FALSE(history.IsChannelPresent(CHistoryManager::kStatusPinType));
    EXPECT_FALSE(history.IsChannelPresent(kDataPinType));
    std::list<SNotifData> notifications;
    ASSERT_TRUE(history.GetNotificationData(kManagerT, kManagerT + kBlockTicks, notifications));
    ASSERT_EQ(notifications.size(), 1u);
    EXPECT_EQ(notifications.front().m_strText, L"inside");
}

TEST_F(HistoryManagerTest, NothingIsTakenBeforeAWindowIsSeen)
{
    EXPECT_FALSE(m_manager->AddNotification(SNotifData(kManagerT, 1, L"n"), false));
    EXPECT_FALSE(m_manager->AddParamChange(SParamData(), false));
    // A status block alone is not enough: without the bit in it there is still no window, so the
    // second notification is refused like the first and no folder is made.
    m_manager->AddSignal(m_status.get(), ManagerStatus(kManagerT, -1, -1), false);
    EXPECT_FALSE(m_manager->AddNotification(SNotifData(kManagerT, 1, L"n"), false));
    EXPECT_FALSE(m_manager->IsRecording());
    EXPECT_TRUE(Recordings().empty());
}

TEST_F(HistoryManagerTest, FolderThatCannotBeCreatedDisablesRecording)
{
    // A plain file stands where a folder is needed, so nothing can be created below it. The
    // history folder, the default data folder and the working folder all point at it, which leaves
    // the manager nothing to fall back on.
    WriteFileBytes(PathOf("blocker"), {'x'});
    m_manager->SetHistoryPath(Wide(PathOf("blocker")));
    KzoInterface::GetInstance()->SetDefaultSpmFolderPath(Wide(PathOf("blocker")));
    KzoInterface::GetInstance()->SetWorkingFolderPath(Wide(PathOf("blocker")));
    Feed({ManagerStatus(kManagerT, 10, 20)});
    // The folder is created when the pending block is processed, so the failure shows only now, at
    // the second status block, and not while the first one is fed.
    EXPECT_FALSE(m_manager->AddSignal(m_status.get(), ManagerStatus(kManagerT + kBlockTicks, -1, -1), false));
    // These paths belong to the interface shared by the whole process. They are reset before the
    // first ASSERT, which would leave the test early and hand the bad paths to the next one.
    KzoInterface::GetInstance()->SetDefaultSpmFolderPath(L"");
    KzoInterface::GetInstance()->SetWorkingFolderPath(L"");

    const auto texts = Shown();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_TRUE(texts[0].starts_with(L"History recording error: ")) << platform::ToUtf8(texts[0]);
    EXPECT_NE(texts[0].find(L"Not a directory"), std::wstring::npos) << platform::ToUtf8(texts[0]);
    EXPECT_EQ(texts[1], L"History recording has been disabled.");
    // This block has the history bit set and is refused all the same: once disabled, recording
    // does not start again with the next window.
    EXPECT_FALSE(m_manager->AddSignal(m_status.get(), ManagerStatus(kManagerT, 10, 20), false));
}

TEST_F(HistoryManagerTest, FolderNameTheFileSystemRefusesDisablesRecording)
{
    // 300 characters exceed the 255 that common file systems allow for one name. The folder above
    // is usable here, so it is the name itself that makes the creation fail.
    m_manager->SetHistoryFile(std::wstring(300, L'n'));
    Feed({ManagerStatus(kManagerT, 10, 20)});
    EXPECT_FALSE(m_manager->AddSignal(m_status.get(), ManagerStatus(kManagerT + kBlockTicks, -1, -1), false));
    const auto texts = Shown();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NE(texts[0].find(L"File name too long"), std::wstring::npos) << platform::ToUtf8(texts[0]);
    EXPECT_EQ(texts[1], L"History recording has been disabled.");
    EXPECT_FALSE(m_manager->IsRecording());
}

TEST_F(HistoryManagerTest, UnusableFolderFallsBackToTheDefaultDataFolder)
{
    WriteFileBytes(PathOf("blocker"), {'x'});
    fs::create_directory(PathOf("data"));
    m_manager->SetHistoryPath(Wide(PathOf("blocker")));
    KzoInterface::GetInstance()->SetDefaultSpmFolderPath(Wide(PathOf("data")));
    Feed({ManagerStatus(kManagerT, 10, 20)});
    // Processes the first block and thereby creates the folder, so the default data folder must be
    // set up to this point and can be cleared right after it.
    m_manager->AddSignal(m_status.get(), ManagerStatus(kManagerT + kBlockTicks, -1, -1), false);
    KzoInterface::GetInstance()->SetDefaultSpmFolderPath(L"");
    m_manager->ShutDown();
    std::wstring current;
    m_manager->GetCurHistoryPath(current);
    const fs::path folder(platform::ToUtf8(current));
    // The expected path is resolved before the comparison, since the temporary folder may be
    // reached through a symbolic link. The path of the last recording can still be asked for after
    // ShutDown.
    EXPECT_EQ(folder.parent_path(), fs::weakly_canonical(PathOf("data") / "HistoryData"));
    EXPECT_TRUE(fs::exists(folder / "Root.history"));
}

TEST_F(HistoryManagerTest, ExperimentWithoutAHistoryFolderRecordsInTheDefaultDataFolderNotTheStartingFolder)
{
    // The program may be started from any folder; an empty history folder must not mean
    // "HistoryData" there.
    fs::create_directory(PathOf("started-from"));
    fs::create_directory(PathOf("data"));
    // The current folder is process-wide state. It is put back before any check runs, so a failing
    // one cannot leave later tests in a folder that is about to be deleted.
    const fs::path before = fs::current_path();
    fs::current_path(PathOf("started-from"));
    m_manager->SetHistoryPath(L"");
    KzoInterface::GetInstance()->SetDefaultSpmFolderPath(Wide(PathOf("data")));
    Feed({ManagerStatus(kManagerT, 10, 20)});
    m_manager->AddSignal(m_status.get(), ManagerStatus(kManagerT + kBlockTicks, -1, -1), false);
    KzoInterface::GetInstance()->SetDefaultSpmFolderPath(L"");
    m_manager->ShutDown();
    fs::current_path(before);
    std::wstring current;
    m_manager->GetCurHistoryPath(current);
    const fs::path folder(platform::ToUtf8(current));
    EXPECT_EQ(folder.parent_path(), fs::weakly_canonical(PathOf("data") / "HistoryData"));
    EXPECT_TRUE(fs::exists(folder / "Root.history"));
    // Catches a relative HistoryData being created, even if the recording itself ended up in the
    // right place.
    EXPECT_TRUE(fs::is_empty(PathOf("started-from")));
}

TEST_F(HistoryManagerTest, ValidatePathDropsOneTrailingSeparator)
{
    struct Case { std::wstring path; bool valid; std::wstring after; };
    // A path that consists of the separator alone is empty once that is dropped and counts as
    // invalid, so the root folder is never accepted. What is left in an invalid path is not
    // checked.
    const Case cases[] = {
        {Folder() + L"/", true, Folder()},
        {Folder() + L"\\", true, Folder()},
        {L"", false, L""},
        {L"/", false, L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::ToUtf8(c.path));
        std::wstring path = c.path;
        EXPECT_EQ(m_manager->ValidatePath(path), c.valid);
        if (c.valid) {
            EXPECT_EQ(path, c.after);
        }
    }
}

TEST_F(HistoryManagerTest, FolderWithoutRootFileIsNoHistoryAndNoError)
{
    // Asking whether a folder is a history is a plain question: a no leaves the last error empty
    // and shows nothing to the user. Opening such a folder, as the next test does, is an error and
    // is reported.
    EXPECT_FALSE(m_manager->IsHistoryFile(Folder()));
    EXPECT_TRUE(m_manager->GetLastError().empty());
    EXPECT_TRUE(Shown().empty());
}

TEST_F(HistoryManagerTest, OpeningANonHistoryLogsFileOpenError)
{
    EXPECT_EQ(m_manager->GetHistory(Folder()), nullptr);
    const auto texts = Shown();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_TRUE(texts[0].starts_with(L"File open error: ")) << platform::ToUtf8(texts[0]);
    EXPECT_FALSE(m_manager->GetLastError().empty());
}

TEST_F(HistoryManagerTest, FileNamePrefixStaysInsideTheHistoryFolder)
{
    // The prefixes try a parent folder, an absolute path, backslash separators, and a colon with a
    // line break. Each pass ends with ShutDown, and the same manager then starts the next
    // recording.
    for (const wchar_t* prefix : {L"../evil", L"/abs/x", L"a\\..\\b", L"c:d\n"}) {
        SCOPED_TRACE(platform::ToUtf8(prefix));
        m_manager->SetHistorySaveOption(0);
        m_manager->SetHistoryFile(prefix);
        Feed({ManagerStatus(kManagerT, 10, 20)});
        m_manager->AddSignal(m_status.get(), ManagerStatus(kManagerT + kBlockTicks, -1, -1), false);
        m_manager->ShutDown();
    }
    // This is where ../evil would have landed if the prefix were joined to HistoryData as it
    // stands. Below, all four recordings must be direct children of HistoryData.
    EXPECT_FALSE(fs::exists(PathOf("evil2026_12_15_09_08_07_06")));
    const auto folders = Recordings();
    ASSERT_EQ(folders.size(), 4u);
    for (const auto& folder : folders) {
        EXPECT_EQ(folder.parent_path(), fs::weakly_canonical(PathOf("HistoryData")));
        EXPECT_TRUE(fs::exists(folder / "Root.history"));
    }
}

TEST_F(HistoryManagerTest, PageReleasedByItsOwnerStaysValidUntilItsPixelTimeIsHandedOn)
{
    m_manager->AddSignal(m_status.get(), ManagerStatus(kManagerT, 10, 20), false);
    auto* page = new CImageDataPage();
    page->AddRef();
    // The three values are a pixel index, the time of that pixel and the ticks from one pixel to
    // the next. Here pixel 0 is taken at sample 10, the start of the window.
    SPixel2TimeInfo info{0, kManagerT + 50000, 5000};
    EXPECT_TRUE(m_manager->AddPixelTime(page, info, true));
    // From here on the test must not touch the page, since the manager may drop the last reference
    // at the next status block. The manager still needs the page there, to tell it where its pixel
    // times were written.
    page->Release();   // the converter is done with it; the manager's reference keeps it
    m_manager->AddSignal(m_data.get(), ManagerChannel(kManagerT), false);
    m_manager->AddSignal(m_status.get(), ManagerStatus(kManagerT + kBlockTicks, -1, -1), false);
    m_manager->ShutDown();
    const auto folders = Recordings();
    ASSERT_EQ(folders.size(), 1u);
    bool found = false;
    for (const auto& entry : fs::directory_iterator(folders[0]))
        found = found || entry.path().extension() == ".pixelindex";
    EXPECT_TRUE(found);
}

TEST_F(HistoryManagerTest, APageIsToldOfItsHistoryAfterTheLockIsReleasedAndAnUnsetWaitsForTheCall)
{
    m_manager->AddSignal(m_status.get(), ManagerStatus(kManagerT, 10, 20), false);
    auto* page = new CImageDataPage();
    page->AddRef();
    std::atomic<int> calls{0};
    std::atomic<bool> inside{false};
    platform::Event entered;
    platform::Event leave;
    // Declared outside the callback on purpose: the destructor of a future from std::async waits
    // for its thread. Inside the callback, a lock held by the manager would then hang the test
    // instead of failing it.
    std::future<bool> otherCaller;
    page->SetHistoryInfoCallBack([&] {
        ++calls;
        inside = true;
        // A callback that reaches into model items may meet a thread that waits for the manager.
        otherCaller = std::async(std::launch::async, [this] { return m_manager->IsRecording(); });
        EXPECT_EQ(otherCaller.wait_for(std::chrono::seconds(30)), std::future_status::ready)
            << "the manager's lock is held while a page is told";
        entered.Set();
        // Keeps the callback running until the other thread is about to unset it. The time limit
        // turns a missing signal into a failure instead of a hang.
        EXPECT_TRUE(leave.Wait(30'000));
        inside = false;
    });
    ASSERT_TRUE(m_manager->AddPixelTime(page, SPixel2TimeInfo{0, kManagerT + 50000, 5000}, true));
    m_manager->AddSignal(m_data.get(), ManagerChannel(kManagerT), false);

    // Starts as true, so the check below also fails if the thread gives up before it reaches the
    // unset.
    bool insideWhenUnset = true;
    std::thread unsetter([&] {
        ASSERT_TRUE(entered.Wait(30'000));
        // The callback is let go before the unset, because the unset has to wait for the running
        // callback. In the opposite order each would wait for the other until the time limit.
        leave.Set();
        page->SetHistoryInfoCallBack(nullptr);
        insideWhenUnset = inside;
    });
    // Processing the pending block writes the pixel time and then tells the page, so the callback
    // runs inside this call. The thread must therefore be started before it.
    m_manager->AddSignal(m_status.get(), ManagerStatus(kManagerT + kBlockTicks, -1, -1), false);
    unsetter.join();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(insideWhenUnset) << "the unset returned while the callback still ran";
    EXPECT_TRUE(page->HasHistory());
    // The page still takes the new path, but the callback must not run again, so the count stays
    // at 1.
    page->UpdateHistoryInfo(L"elsewhere");
    EXPECT_EQ(calls, 1) << "called after the unset returned";
    if (otherCaller.valid()) {
        EXPECT_TRUE(otherCaller.get());
    }
    page->Release();
}

// The writer of a recording parked while it closes the recording's streams.
platform::Event g_writerParked{platform::Event::ResetMode::Manual};
// Both events are manual-reset: they stay set once signalled. That lets the first one double as
// the mark that the writer has already been parked, and a late waiter on the second one passes at
// once.
platform::Event g_writerGoesOn{platform::Event::ResetMode::Manual};

void ParkWriterOnce(const char* pszPoint)
{
    // Only the first stream that is closed parks the writer; every later call finds the event set
    // and returns. The point's name is compared by content, not by address.
    if (std::string_view(pszPoint) != history_points::kStreamClosed || g_writerParked.IsSet())
        return;
    g_writerParked.Set();
    // The limit of 60 seconds is longer than the 20 the test grants the data path, so the writer
    // stays parked for the whole of that check.
    g_writerGoesOn.Wait(60'000);
}

TEST_F(HistoryManagerTest, ANewWindowDoesNotWaitForTheLastRecordingToReachTheDisk)
{
    // The events are globals and keep their state between runs, so they are cleared before the
    // hook is installed. A parked event left set would make the hook return without stopping
    // anything.
    g_writerParked.Reset();
    g_writerGoesOn.Reset();
    history_points::SetHookForTesting(ParkWriterOnce);
    Feed({ManagerStatus(kManagerT, 10, 20), ManagerStatus(kManagerT + kBlockTicks, -1, -1)});
    ASSERT_TRUE(g_writerParked.Wait(30'000)) << "the first recording never closed";

    // The data path goes on into the next window while the first recording is still being written.
    auto next = std::async(std::launch::async, [this] {
        Feed({ManagerStatus(kManagerT + 2 * kBlockTicks, 30, 40), ManagerStatus(kManagerT + 3 * kBlockTicks, -1, -1)});
    });
    const bool bWaited = next.wait_for(std::chrono::seconds(20)) != std::future_status::ready;
    // The writer is released before the result is fetched. If the data path does wait for the disk
    // it can then finish, and the test fails on bWaited instead of hanging in get.
    g_writerGoesOn.Set();
    next.get();
    history_points::SetHookForTesting(nullptr);
    EXPECT_FALSE(bWaited) << "the data path waited for the disk";

    m_manager->ShutDown();
    const auto folders = Recordings();
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_EQ(DataSamples(folders[0], kManagerT + 50000, kManagerT + 100000), Ramp(11, 10));
    // The second call to Feed starts its ramp at 0 again, so samples 30 to 40 hold the values 30
    // to 40. The 150000 and 200000 ticks are 30 and 40 samples into the block.
    EXPECT_EQ(DataSamples(folders[1], kManagerT + 2 * kBlockTicks + 150000, kManagerT + 2 * kBlockTicks + 200000),
              Ramp(11, 30));
}

TEST(HistoryPageCallBack, UnsetDuringDeliveryIsNeverFollowedByACall)
{
    // Renames on one thread, unsets on another, many times: once the unset returns the old
    // callback is not running and is never called again.
    for (int round = 0; round < 300; ++round) {
        CImageDataPage page;
        std::atomic<bool> inside{false};
        std::atomic<bool> unset{false};
        std::atomic<int> callsAfterUnset{0};
        page.SetHistoryInfoCallBack([&] {
            inside = true;
            // unset is raised only after SetHistoryInfoCallBack(nullptr) has returned, so a call
            // that sees it here came too late. The flag lags slightly behind the return, which can
            // hide a late call in one round but never report a false one; hence the many rounds.
            if (unset)
                ++callsAfterUnset;
            inside = false;
        });
        std::thread renamer([&] {
            for (int i = 0; i < 20; ++i)
                page.UpdateHistoryInfo(L"/h/H1");
        });
        page.SetHistoryInfoCallBack(nullptr);
        unset = true;
        const bool insideAfterUnset = inside;
        // Joined before the ASSERT lines, since they leave the function on failure and destroying
        // a thread that is still joinable ends the program.
        renamer.join();
        ASSERT_FALSE(insideAfterUnset) << "round " << round;
        ASSERT_EQ(callsAfterUnset, 0) << "round " << round;
    }
}

TEST_F(HistoryManagerTest, APixelTimeTakenLateInTheBlockWhereItsWindowClosesStaysWithThatRecording)
{
    Feed({ManagerStatus(kManagerT, 10, 100)});
    // The first window closes at sample 60 of the next block, the second opens at sample 80.
    std::vector<int32_t> words(100, 0);
    for (int i = 0; i < 100; ++i)
        if (i < 60 || i >= 80)
            words[static_cast<size_t>(i)] = 0x800000;
    m_manager->AddSignal(m_status.get(), MakeSignal(kManagerT + kBlockTicks, words), false);
    auto* page = new CImageDataPage();
    page->AddRef();
    // Sample 55 lies 275000 ticks into the block, before the first window closes at 300000 and the
    // second opens at 400000. The status block is already in, so the manager has to choose by the
    // pixel's time and not by the window it saw last.
    const ULONGLONG late = kManagerT + kBlockTicks + 55 * 5000;
    EXPECT_TRUE(m_manager->AddPixelTime(page, SPixel2TimeInfo{4, late, 5000}, true));
    m_manager->AddSignal(m_data.get(), ManagerChannel(kManagerT + kBlockTicks, 100), false);
    m_manager->AddSignal(m_status.get(), ManagerStatus(kManagerT + 2 * kBlockTicks, -1, -1), false);
    EXPECT_TRUE(m_manager->ShutDown());

    const auto folders = Recordings();
    ASSERT_EQ(folders.size(), 2u);
    std::wstring path;
    page->GetHistoryPath(path);
    std::wstring file;
    page->GetPixel2TimeFile(file);
    page->Release();
    EXPECT_EQ(fs::path(platform::ToUtf8(path)), folders[0]);
    // Pixel 4 must give back exactly the time it was handed in with, from the recording whose
    // folder the page names.
    EXPECT_EQ(RecordedPixelTime(folders[0], file, 4), late);
}

TEST_F(HistoryManagerTest, APageStartedBetweenTwoWindowsLinksToTheRecordingThatHoldsItsPixels)
{
    m_manager->AddSignal(m_status.get(), ManagerStatus(kManagerT, 10, 100), false);
    m_manager->AddSignal(m_data.get(), ManagerChannel(kManagerT), false);
    // The first window closes at sample 60; the page's first line begins after that, in the gap.
    m_manager->AddSignal(m_status.get(), ManagerStatus(kManagerT + kBlockTicks, 0, 60), false);
    auto* page = new CImageDataPage();
    page->AddRef();
    // Sample 70 lies behind the close at sample 60, so no window contains this time. The entry is
    // accepted all the same and has to wait for the recording that follows.
    const ULONGLONG gap = kManagerT + kBlockTicks + 70 * 5000;
    EXPECT_TRUE(m_manager->AddPixelTime(page, SPixel2TimeInfo{0, gap, 5000}, true));
    m_manager->AddSignal(m_data.get(), ManagerChannel(kManagerT + kBlockTicks, 100), false);
    // The second window opens with the next block and holds the page's next line.
    m_manager->AddSignal(m_status.get(), ManagerStatus(kManagerT + 2 * kBlockTicks, 0, 100), false);
    const ULONGLONG inside = kManagerT + 2 * kBlockTicks + 20 * 5000;
    EXPECT_TRUE(m_manager->AddPixelTime(page, SPixel2TimeInfo{64, inside, 5000}, true));
    m_manager->AddSignal(m_data.get(), ManagerChannel(kManagerT + 2 * kBlockTicks, 200), false);
    m_manager->AddSignal(m_status.get(), ManagerStatus(kManagerT + 3 * kBlockTicks, 0, 100), false);
    EXPECT_TRUE(m_manager->ShutDown());

    const auto folders = Recordings();
    ASSERT_EQ(folders.size(), 2u);
    std::wstring path;
    page->GetHistoryPath(path);
    std::wstring file;
    page->GetPixel2TimeFile(file);
    page->Release();
    EXPECT_EQ(fs::path(platform::ToUtf8(path)), folders[1]);
    EXPECT_EQ(RecordedPixelTime(folders[1], file, 64), inside);
    // Pixel 1 has no entry of its own; its time is worked out from pixel 0 as 3'000'850'000 + 1 *
    // 5000. This shows that the line begun in the gap was written to the second recording along
    // with pixel 64.
    EXPECT_EQ(RecordedPixelTime(folders[1], file, 1), gap + 5000);
}

TEST_F(HistoryManagerTest, ShutDownInsideAnOpenWindowWritesItsPendingPixelTimes)
{
    m_manager->AddSignal(m_status.get(), ManagerStatus(kManagerT, 10, 100), false);
    auto* page = new CImageDataPage();
    page->AddRef();
    EXPECT_TRUE(m_manager->AddPixelTime(page, SPixel2TimeInfo{0, kManagerT + 50000, 5000}, true));
    m_manager->AddSignal(m_data.get(), ManagerChannel(kManagerT), false);
    m_manager->AddSignal(m_status.get(), ManagerStatus(kManagerT + kBlockTicks, 0, 100), false);
    // Taken after the last status block, while the window is still open.
    EXPECT_TRUE(m_manager->AddPixelTime(page, SPixel2TimeInfo{7, kManagerT + kBlockTicks + 20000, 5000}, true));
    m_manager->AddSignal(m_data.get(), ManagerChannel(kManagerT + kBlockTicks, 100), false);
    EXPECT_TRUE(m_manager->ShutDown());
    // ShutDown has given back every reference the manager took, one for each pending pixel time,
    // so only the test's own is left.
    EXPECT_EQ(page->GetRefCount(), 1);
    std::wstring file;
    page->GetPixel2TimeFile(file);
    page->Release();
    const auto folders = Recordings();
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(RecordedPixelTime(folders[0], file, 7), kManagerT + kBlockTicks + 20000);
}

TEST_F(HistoryManagerTest, ShutDownInsideAnOpenWindowWritesTheRecordsTakenAfterTheLastBlock)
{
    m_manager->AddSignal(m_status.get(), ManagerStatus(kManagerT, 10, 100), false);
    m_manager->AddSignal(m_data.get(), ManagerChannel(kManagerT), false);
    m_manager->AddSignal(m_status.get(), ManagerStatus(kManagerT + kBlockTicks, 0, 100), false);
    m_manager->AddSignal(m_data.get(), ManagerChannel(kManagerT + kBlockTicks, 100), false);
    // The procedure's last events come in after the last block, with times past its end, while
    // the window is still open.
    const ULONGLONG late = kManagerT + 2 * kBlockTicks + 20000;
    EXPECT_TRUE(m_manager->AddNotification(SNotifData(late, 5001, L"scan completed"), false));
    SParamData change;
    change.m_ullTimeStamp = late + 1;
    change.m_strings[0] = L"Scan->Lines";
    EXPECT_TRUE(m_manager->AddParamChange(change, false));
    EXPECT_TRUE(m_manager->ShutDown());

    const auto folders = Recordings();
    ASSERT_EQ(folders.size(), 1u);
    CKzoHistory history(Wide(folders[0]), L"", 0, FILE_ACCESS_READ);
    std::list<SNotifData> notifications;
    // The range reaches beyond late, since a query that stopped at the end of the last block would
    // not return the two records.
    ASSERT_TRUE(history.GetNotificationData(kManagerT, late + 10, notifications));
    ASSERT_EQ(notifications.size(), 1u);
    EXPECT_EQ(notifications.front().m_strText, L"scan completed");
    std::list<SParamData> changes;
    ASSERT_TRUE(history.GetParamData(kManagerT, late + 10, changes));
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes.front().m_strings[0], L"Scan->Lines");
}

TEST_F(HistoryManagerTest, WindowClosingInABlockKeepsThePixelTimesTakenInsideIt)
{
    // The window opens at sample 10 of one block and closes at sample 60 of the next; a line
    // began at sample 30 of that second block, after its first sample. The recording ends with
    // it: no other status block follows.
    m_manager->AddSignal(m_status.get(), ManagerStatus(kManagerT, 10, 100), false);
    m_manager->AddSignal(m_data.get(), ManagerChannel(kManagerT), false);
    m_manager->AddSignal(m_status.get(), ManagerStatus(kManagerT + kBlockTicks, 0, 60), false);
    auto* page = new CImageDataPage();
    page->AddRef();
    // Sample 30 is at 3'000'650'000, before the close at sample 60. Selecting by the time of the
    // block's first sample would wrongly end the recording's pixel times at 3'000'500'000.
    const uint64_t ullLine = kManagerT + kBlockTicks + 30 * 5000;
    EXPECT_TRUE(m_manager->AddPixelTime(page, SPixel2TimeInfo{3, ullLine, 5000}, true));
    m_manager->AddSignal(m_data.get(), ManagerChannel(kManagerT + kBlockTicks, 100), false);
    EXPECT_TRUE(m_manager->ShutDown());
    std::wstring file;
    page->GetPixel2TimeFile(file);
    page->Release();
    const auto folders = Recordings();
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(RecordedPixelTime(folders[0], file, 3), ullLine);
}

TEST_F(HistoryManagerTest, PendingPageReferencesAreDroppedAtShutDown)
{
    m_manager->AddSignal(m_status.get(), ManagerStatus(kManagerT, 10, 20), false);
    auto* page = new CImageDataPage();
    page->AddRef();
    EXPECT_TRUE(m_manager->AddPixelTime(page, SPixel2TimeInfo{0, kManagerT, 1}, true));
    // One reference is the test's, the other the manager's for the pending entry. The page starts
    // without any, which is why the test adds its own right after creating it.
    EXPECT_EQ(page->GetRefCount(), 2);
    m_manager->AddSignal(m_status.get(), ManagerStatus(kManagerT + kBlockTicks, 0, 100), false);
    EXPECT_TRUE(m_manager->AddPixelTime(page, SPixel2TimeInfo{1, kManagerT + kBlockTicks + 1, 1}, true));
    // The manager is destroyed without a call to ShutDown while the second entry is still pending.
    // The destructor has to release that reference too, or the page would never be freed.
    m_manager.reset();
    EXPECT_EQ(page->GetRefCount(), 1);
    page->Release();
}

TEST_F(HistoryManagerTest, SingletonRecordsWhatTheDispatcherFeedsAndReadsItBack)
{
    // From here on the shared instance does the recording. The path, file name and save option set
    // in the fixture belonged to the manager just destroyed, so they are set again below.
    m_manager.reset();
    CHistoryManager* manager = CHistoryManager::GetInstance();
    EXPECT_EQ(KzoInterface::GetHMInterface(), manager);
    manager->SetHistoryPath(Folder());
    manager->SetHistoryFile(L"Run");
    manager->SetHistorySaveOption(0);
    for (int block = 0; block < 5; ++block) {
        const uint64_t time = kManagerT + block * kBlockTicks;
        // One window across four blocks: it opens at sample 40 of block 0, runs through blocks 1
        // and 2 and closes at sample 20 of block 3. Block 4 is clear.
        const int from[] = {40, 0, 0, 0, -1};
        const int to[] = {100, 100, 100, 20, -1};
        manager->AddSignal(m_status.get(), ManagerStatus(time, from[block], to[block]), false);
        manager->AddSignal(m_data.get(), ManagerChannel(time, block * 100), false);
    }
    manager->AddSignal(m_status.get(), ManagerStatus(kManagerT + 5 * kBlockTicks, -1, -1), false);
    EXPECT_TRUE(manager->ShutDown());
    std::wstring current;
    manager->GetCurHistoryPath(current);
    // The caller owns the history that GetHistory returns; a null pointer means the folder could
    // not be opened.
    std::unique_ptr<CKzoHistory> history(manager->GetHistory(current));
    ASSERT_NE(history, nullptr);
    EXPECT_TRUE(history->IsChannelPresent(kDataPinType)) << platform::ToUtf8(current);
    std::list<SSignalPtr> signals;
    ASSERT_TRUE(history->GetSignalList(static_cast<DWORD>(kDataPinType), kManagerT + 40 * 5000,
                                       kManagerT + 3 * kBlockTicks + 20 * 5000, signals))
        << platform::ToUtf8(history->GetLastError());
    std::vector<int32_t> samples;
    for (const auto& s : signals) {
        const auto part = SamplesOf(*s);
        samples.insert(samples.end(), part.begin(), part.end());
    }
    // The values run on across the blocks, from 40 in block 0 to 320 in block 3. That makes 300 +
    // 21 - 40 = 281 samples, the closing sample 20 included.
    EXPECT_EQ(samples, Ramp(300 + 21 - 40, 40));
    // Destroy also takes the instance out of KzoInterface, so no later test finds a pointer to a
    // manager that no longer exists.
    CHistoryManager::Destroy();
    EXPECT_EQ(KzoInterface::GetHMInterface(), nullptr);
}

}  // namespace
