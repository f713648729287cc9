/*
 * Runs the recorder against a real folder and checks what reaches the disk, in which order, and
 * what is logged. A test sets folder and start time through Prepare, calls Start, queues items and
 * ends with Stop or ShutDown; then CKzoHistory reads the recording back. HoldForTesting and
 * ReleaseForTesting keep items waiting in their queues, which makes serving order and full queues
 * repeatable. Messages land in m_hix, the fake that the fixture registers with the KzoInterface
 * singleton.
 */
#include "kzohistory/RTHistory.h"

#include <algorithm>
#include <mutex>

#include <gtest/gtest.h>

#include "kzo/model/KzoInterface.h"
#include "kzo/tests/support/FakeHix.h"
#include "kzohistory/KyvException.h"
#include "kzohistory/KzoHistory.h"
#include "kzohistory/tests/HistoryTestSupport.h"

namespace {

using namespace history_test;
using EKind = CRTHistory::EItemKind;

constexpr uint64_t kRecorderStart = 2'000'000'000;

SParamData RecorderParam(uint64_t time, const wchar_t* name)
{
    SParamData change;
    change.m_ullTimeStamp = time;
    change.SetString(0, name);
    return change;
}

SRTPixel2TimeInfo RecorderRun(int32_t pixel, uint64_t time)
{
    SRTPixel2TimeInfo info;
    // The step of 100 per pixel is what the tests reckon with: pixel 3 of a run from pixel 0 lies
    // 300 after its start.
    info.m_Info = {pixel, time, 100};
    info.m_bNewRun = true;
    return info;
}

class Recorder : public HistoryFolderTest {
protected:
    void SetUp() override { KzoInterface::GetInstance()->RegisterHixInterface(&m_hix); }
    // The singleton outlives the fixture, so it must let go of m_hix before that member is
    // destroyed. Recorders are locals of the test body and are gone by then, so none of them logs
    // after this point.
    void TearDown() override { KzoInterface::GetInstance()->RegisterHixInterface(nullptr); }

    std::wstring Recording() const { return Wide(PathOf("rec")); }
    // Call this before Start, which opens the recording under the folder set here. The stop time
    // is left to the tests that check it.
    void Prepare(CRTHistory& recorder) const
    {
        recorder.SetHistoryFolder(Recording());
        recorder.SetStartTime(kRecorderStart);
    }
    std::vector<std::wstring> Logged() const
    {
        std::vector<std::wstring> texts;
        for (const auto& [level, text] : m_hix.LogLines())
            texts.push_back(text);
        return texts;
    }
    size_t LoggedCount(const std::wstring& text) const
    {
        const auto texts = Logged();
        return static_cast<size_t>(std::count(texts.begin(), texts.end(), text));
    }

    FakeHix m_hix;
};

TEST_F(Recorder, WritesEveryKindInItsQueueOrder)
{
    {
        CRTHistory recorder;
        Prepare(recorder);
        recorder.SetStopTime(kRecorderStart + 999);
        recorder.Start();
        for (int i = 0; i < 3; ++i) {
            // The blocks follow each other without a gap: 100 samples, 5000 apart, cover the
            // 500000 between two starts, and the ramp goes on at i * 100.
            recorder.AddSignal(5, L"Z", MakeSignal(kRecorderStart + i * 500000ull, Ramp(100, i * 100)), false);
            recorder.AddNotification(SNotifData(kRecorderStart + i, 1, L"n" + std::to_wstring(i)));
            recorder.AddParamChange(RecorderParam(kRecorderStart + i, (L"p" + std::to_wstring(i)).c_str()));
        }
        recorder.AddPixelTime(L"page.pixelindex", RecorderRun(0, kRecorderStart));
        recorder.Stop();
    }
    CKzoHistory history(Recording(), L"", 0, FILE_ACCESS_READ);
    SHistoryFileHeader header;
    history.GetFileHeader(header);
    EXPECT_EQ(header.m_ullStopTimeStamp, kRecorderStart + 999);
    std::list<SSignalPtr> signals;
    // The window ends on the last sample of the third block, 1000000 + 99 * 5000 after the start.
    ASSERT_TRUE(history.GetSignalList(5, kRecorderStart, kRecorderStart + 1000000 + 99 * 5000, signals));
    std::vector<int32_t> samples;
    // Joins the samples before comparing, so the test holds however many pieces the signal comes
    // back in.
    for (const auto& s : signals) {
        const auto part = SamplesOf(*s);
        samples.insert(samples.end(), part.begin(), part.end());
    }
    EXPECT_EQ(samples, Ramp(300));
    std::list<SNotifData> notifications;
    ASSERT_TRUE(history.GetNotificationData(kRecorderStart, kRecorderStart + 10, notifications));
    std::vector<std::wstring> texts;
    for (const auto& n : notifications)
        texts.push_back(n.m_strText);
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"n0", L"n1", L"n2"}));
    std::list<SParamData> changes;
    ASSERT_TRUE(history.GetParamData(kRecorderStart, kRecorderStart + 10, changes));
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes.back().GetString(0), L"p2");
    ULONGLONG time = 0;
    ASSERT_TRUE(history.GetTimeFromPixel(L"page.pixelindex", 3, time));
    EXPECT_EQ(time, kRecorderStart + 300);
}

TEST_F(Recorder, ServesSignalsThenPixelTimesThenNotificationsThenParameterChanges)
{
    // The observer takes the lock for each item it notes; the list is read without it, but not
    // before Stop has returned.
    std::mutex mutex;
    std::vector<EKind> served;
    CRTHistory recorder;
    Prepare(recorder);
    recorder.SetItemObserverForTesting([&](EKind kind) {
        std::lock_guard lock(mutex);
        served.push_back(kind);
    });
    recorder.Start();
    // Items are added in mixed order while the recorder is held, so the order after the release
    // comes from the kinds and not from arrival. Within one kind, arrival order counts: change a
    // comes before b.
    recorder.HoldForTesting();
    recorder.AddParamChange(RecorderParam(kRecorderStart, L"a"));
    recorder.AddNotification(SNotifData(kRecorderStart, 1, L"a"));
    recorder.AddPixelTime(L"page.pixelindex", RecorderRun(0, kRecorderStart));
    recorder.AddSignal(5, L"Z", MakeSignal(kRecorderStart, Ramp(10)), false);
    recorder.AddParamChange(RecorderParam(kRecorderStart, L"b"));
    recorder.AddSignal(5, L"Z", MakeSignal(kRecorderStart + 50000, Ramp(10)), false);
    // The stop is served only once every queue is empty.
    recorder.SignalStop();
    recorder.ReleaseForTesting();
    recorder.Stop();
    const std::vector<EKind> expected = {EKind::Signal,       EKind::Signal,      EKind::PixelTime,
                                         EKind::Notification, EKind::ParamChange, EKind::ParamChange};
    EXPECT_EQ(served, expected);
    CKzoHistory history(Recording(), L"", 0, FILE_ACCESS_READ);
    std::list<SParamData> changes;
    ASSERT_TRUE(history.GetParamData(kRecorderStart, kRecorderStart, changes));
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes.front().GetString(0), L"a");
    EXPECT_EQ(changes.back().GetString(0), L"b");
}

TEST_F(Recorder, FullSignalQueueDropsTheNextBlockAndSaysSoOnce)
{
    CRTHistory recorder;
    Prepare(recorder);
    recorder.Start();
    recorder.HoldForTesting();
    // One shared block fills the whole queue, since the test looks at the number of entries and
    // not at their content.
    const SSignalPtr block = MakeSignal(kRecorderStart, Ramp(1));
    for (long i = 0; i < CRTHistory::kMaxSignals; ++i)
        recorder.AddSignal(5, L"Z", block, false);
    // Exactly kMaxSignals blocks fit without a message; the first one beyond that is dropped and
    // logged.
    EXPECT_EQ(LoggedCount(L"History signal queue full"), 0u);
    recorder.AddSignal(5, L"Z", block, false);
    EXPECT_EQ(LoggedCount(L"History signal queue full"), 1u);
    recorder.ReleaseForTesting();
    recorder.Stop();
}

TEST_F(Recorder, FullQueuesOfTheOtherKindsSayWhichQueueIsFull)
{
    CRTHistory recorder;
    Prepare(recorder);
    recorder.Start();
    recorder.HoldForTesting();
    // The <= adds one item more than the queue takes, in each of the three loops, so each kind
    // overflows by one and logs its own text once.
    for (long i = 0; i <= CRTHistory::kMaxNotifications; ++i)
        recorder.AddNotification(SNotifData(kRecorderStart, 1, L"n"));
    for (long i = 0; i <= CRTHistory::kMaxParamChanges; ++i)
        recorder.AddParamChange(RecorderParam(kRecorderStart, L"p"));
    for (long i = 0; i <= CRTHistory::kMaxPixelTimes; ++i)
        recorder.AddPixelTime(L"page.pixelindex", RecorderRun(static_cast<int32_t>(i), kRecorderStart));
    EXPECT_EQ(LoggedCount(L"History notification data queue full"), 1u);
    EXPECT_EQ(LoggedCount(L"History paramchange data queue full"), 1u);
    EXPECT_EQ(LoggedCount(L"History pixel time queue full"), 1u);
    recorder.ReleaseForTesting();
    recorder.Stop();
}

TEST_F(Recorder, StopEventWritesEverythingQueuedBeforeClosing)
{
    {
        CRTHistory recorder;
        Prepare(recorder);
        recorder.Start();
        recorder.HoldForTesting();
        // The hold keeps these 50 waiting when the stop is signalled, so a recorder that closed at
        // once would lose them.
        for (int i = 0; i < 50; ++i)
            recorder.AddNotification(SNotifData(kRecorderStart + i, 1, L"n"));
        recorder.SignalStop();
        recorder.ReleaseForTesting();
        recorder.Stop();
    }
    CKzoHistory history(Recording(), L"", 0, FILE_ACCESS_READ);
    std::list<SNotifData> notifications;
    ASSERT_TRUE(history.GetNotificationData(kRecorderStart, kRecorderStart + 100, notifications));
    EXPECT_EQ(notifications.size(), 50u);
}

TEST_F(Recorder, ShutDownWritesStopTimeZero)
{
    {
        CRTHistory recorder;
        Prepare(recorder);
        // This stop time must not reach the header: ShutDown without an earlier SignalStop writes
        // 0 instead.
        recorder.SetStopTime(kRecorderStart + 5);
        recorder.Start();
        recorder.ShutDown();
    }
    CKzoHistory history(Recording(), L"", 0, FILE_ACCESS_READ);
    SHistoryFileHeader header;
    history.GetFileHeader(header);
    EXPECT_EQ(header.m_ullStopTimeStamp, 0u);
}

TEST_F(Recorder, ShutDownAfterAClosedWindowKeepsItsStopTime)
{
    {
        CRTHistory recorder;
        Prepare(recorder);
        recorder.Start();
        recorder.SetStopTime(kRecorderStart + 77);
        // The stop signalled here comes first, so the ShutDown after it keeps 77 rather than
        // writing 0. The stop time has to be set before the signal.
        recorder.SignalStop();
        recorder.ShutDown();
    }
    CKzoHistory history(Recording(), L"", 0, FILE_ACCESS_READ);
    SHistoryFileHeader header;
    history.GetFileHeader(header);
    EXPECT_EQ(header.m_ullStopTimeStamp, kRecorderStart + 77);
}

TEST_F(Recorder, OpeningFailureIsThrownByStart)
{
    // An existing folder of that name makes Start fail, even an empty one, and nothing may be
    // written into it.
    fs::create_directory(PathOf("rec"));
    CRTHistory recorder;
    Prepare(recorder);
    EXPECT_THROW(recorder.Start(), CKyvFileException);
    EXPECT_FALSE(fs::exists(PathOf("rec") / "Root.history"));
    // Stop must also be harmless after a failed Start, so that callers can clean up the same way
    // in both cases.
    EXPECT_NO_THROW(recorder.Stop());
}

TEST_F(Recorder, QueueingBeforeStartThrowsNotStarted)
{
    CRTHistory recorder;
    // Gives the code of the exception, or 0 when nothing was thrown, which differs from the
    // expected 2. The DWORD type is needed because both returns of the lambda must have the same
    // type.
    const auto code = [](auto&& add) {
        try {
            add();
        } catch (const CHistoryException& e) {
            return e.GetCode();
        }
        return DWORD{0};
    };
    EXPECT_EQ(code([&] { recorder.AddSignal(5, L"Z", MakeSignal(1, Ramp(1)), false); }), 2u);
    EXPECT_EQ(code([&] { recorder.AddPixelTime(L"p", RecorderRun(0, 1)); }), 2u);
    EXPECT_EQ(code([&] { recorder.AddNotification(SNotifData(1, 1, L"n")); }), 2u);
    EXPECT_EQ(code([&] { recorder.AddParamChange(RecorderParam(1, L"p")); }), 2u);
}

TEST_F(Recorder, FailedItemWritesAreLoggedOnceAndCountedAtTheStop)
{
    CRTHistory recorder;
    Prepare(recorder);
    recorder.Start();
    // The path climbs out of the recording folder, so these three writes must fail. The item after
    // them must still be written, because a failed item does not end the recording.
    for (int i = 0; i < 3; ++i)
        recorder.AddPixelTime(L"../outside.pixelindex", RecorderRun(0, kRecorderStart));
    recorder.AddPixelTime(L"page.pixelindex", RecorderRun(0, kRecorderStart));
    recorder.Stop();
    const auto texts = Logged();
    const auto failures = std::count_if(texts.begin(), texts.end(), [](const std::wstring& text) {
        return text.starts_with(L"History item not written: ") && text.find(L"outside") != std::wstring::npos;
    });
    // Three failures give one message of this kind; the full number, 3, appears in the summary
    // written at the stop.
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(std::count(texts.begin(), texts.end(),
                         L"History recording of " + Recording() + L": 3 items could not be written"),
              1);
    // Looks beside the recording folder, where ../outside.pixelindex would have ended up.
    EXPECT_FALSE(fs::exists(PathOf("outside.pixelindex")));
    EXPECT_TRUE(fs::exists(PathOf("rec") / "page.pixelindex"));
}

}  // namespace
