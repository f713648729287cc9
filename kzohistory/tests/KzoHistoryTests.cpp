/*
 * Records small histories through CKzoHistory, closes them and opens them again for reading, so
 * what is checked has gone through the disk. Most tests call Record and then Open; others write a
 * root file or a history by hand to get contents that Record does not make. The tests cover the
 * archived experiment file, channel samples, the way from pixel to time, and notifications and
 * parameter changes. Failed queries are checked both for their error text and for leaving the
 * caller's output alone.
 */
#include "kzohistory/KzoHistory.h"

#include <cerrno>

#include <gtest/gtest.h>

#include "kzohistory/HistoryRootFile.h"
#include "kzohistory/KyvException.h"
#include "kzohistory/tests/HistoryTestSupport.h"

namespace {

using namespace history_test;

// At 1e8 ticks per second this is 10 s, well away from 0, so a start time lost on the way would
// show.
constexpr uint64_t kFacadeStart = 1'000'000'000;

// Describes a run by its first pixel, that pixel's time and the ticks per pixel: with pixel 0 and
// step 5000, pixel 10 falls 50000 ticks after the start.
SRTPixel2TimeInfo FacadeRun(int32_t pixel, uint64_t time, uint64_t step)
{
    SRTPixel2TimeInfo info;
    info.m_Info = {pixel, time, step};
    info.m_bNewRun = true;
    return info;
}

class KzoHistoryFacade : public HistoryFolderTest {
protected:
    // The path is only named here, not created: opening for writing fails if the folder exists, so
    // a test that records twice must remove it in between.
    std::wstring Recording() const { return Wide(PathOf("rec")); }

    // A recording of one channel (pin type 5): 4 blocks of 100 samples at 20000 Hz, 5000 ticks
    // apart, and one page whose pixel p was acquired at kFacadeStart + p x 5000.
    void Record(const std::wstring& ihl = L"")
    {
        CKzoHistory history(Recording(), ihl, kFacadeStart, FILE_ACCESS_WRITE);
        // A block lasts 100 x 5000 = 500000 ticks, so the blocks adjoin without a gap and their
        // values run on from 0 to 399.
        for (int block = 0; block < 4; ++block)
            history.AddSignal(5, L"Z", MakeSignal(kFacadeStart + block * 500000ull, Ramp(100, block * 100)), false);
        history.AddPixelTimeInfo(L"page_0.pixelindex", FacadeRun(0, kFacadeStart, 5000));
        // Four blocks of 500000 ticks end here; the header test expects this same stop time.
        history.StopRecording(kFacadeStart + 2000000);
        history.Close();
    }
    std::unique_ptr<CKzoHistory> Open() const
    {
        // The start time 0 is a mere placeholder when reading: GetStartTimeStamp still returns the
        // recorded start.
        return std::make_unique<CKzoHistory>(Recording(), L"", 0, FILE_ACCESS_READ);
    }
};

TEST_F(KzoHistoryFacade, WritingIntoAnExistingFolderFails)
{
    fs::create_directory(PathOf("rec"));
    try {
        CKzoHistory history(Recording(), L"", kFacadeStart, FILE_ACCESS_WRITE);
        FAIL() << "no exception";
    } catch (const CKyvFileException& e) {
        EXPECT_EQ(e.GetCode(), static_cast<DWORD>(EEXIST));
        EXPECT_NE(e.GetErrorString().find(L"File exists"), std::wstring::npos) << platform::ToUtf8(e.GetErrorString());
    }
}

TEST_F(KzoHistoryFacade, ExperimentFileIsArchivedUnderItsWholeStemAndUnpackedToATemporaryCopy)
{
    // Two of the stems end in letters that also occur in the extension. Trimming any of those
    // letters from the end, instead of removing the extension as a whole, would turn scanl into
    // scan and rough into roug.
    for (const char* name : {"expt1.ihl", "scanl.ihl", "rough.ihl"}) {
        SCOPED_TRACE(name);
        fs::remove_all(PathOf("rec"));
        // The zero byte and 0xFF show that the content is carried as binary and does not stop at a
        // terminator.
        const std::vector<uint8_t> content = {'<', 'x', '/', '>', 0, 1, 2, 0xFF};
        WriteFileBytes(PathOf(name), content);
        Record(Wide(PathOf(name)));
        const std::string stem = fs::path(name).stem().string();
        EXPECT_TRUE(fs::exists(PathOf("rec") / (stem + ".zip")));

        auto history = Open();
        std::wstring ihl;
        ASSERT_TRUE(history->GetIHLFileName(ihl));
        // The recording was given a full path, but the bare file name is what comes back.
        EXPECT_EQ(ihl, Wide(name));
        std::wstring path = L"unchanged";
        ASSERT_TRUE(history->UnZipIHLFile(path)) << platform::ToUtf8(history->GetLastError());
        const fs::path copy(platform::ToUtf8(path));
        EXPECT_EQ(copy.filename().string(), name);
        EXPECT_EQ(FileBytes(copy), content);
        // The copy lies outside the recording, so the test removes it itself, together with the
        // folder that holds it.
        fs::remove_all(copy.parent_path());
    }
}

TEST_F(KzoHistoryFacade, ExperimentFileLyingInTheFolderIsNamedWithoutUnpacking)
{
    WriteFileBytes(PathOf("expt1.ihl"), {'x'});
    Record(Wide(PathOf("expt1.ihl")));
    // The copy has to come after Record, which needs the folder not to exist yet.
    fs::copy_file(PathOf("expt1.ihl"), PathOf("rec") / "expt1.ihl");
    std::wstring path;
    // False does not mean that there is no file here: nothing was unpacked, but the path is still
    // filled in with the file that was found.
    EXPECT_FALSE(Open()->UnZipIHLFile(path));
    EXPECT_EQ(path, Wide(PathOf("rec") / "expt1.ihl"));
}

TEST_F(KzoHistoryFacade, NoExperimentFileMeansNoArchive)
{
    Record();
    // An empty stem plus the extension would give this name, so an archive made without an
    // experiment file would show up here.
    EXPECT_FALSE(fs::exists(PathOf("rec") / ".zip"));
    std::wstring path = L"unchanged";
    EXPECT_FALSE(Open()->UnZipIHLFile(path));
    EXPECT_EQ(path, L"unchanged");
}

TEST_F(KzoHistoryFacade, StoredExperimentNameThatIsNotAPlainNameIsRefused)
{
    // The names cover a parent path, the parent folder alone, and separators of both kinds; the
    // backslash is refused too, although it is an ordinary character in Linux file names.
    for (const wchar_t* name : {L"../../x.ihl", L"..", L"a/b.ihl", L"a\\b.ihl"}) {
        SCOPED_TRACE(platform::ToUtf8(name));
        fs::remove_all(PathOf("rec"));
        fs::create_directory(PathOf("rec"));
        {
            // The root file is written directly because Record stores the name of a real file.
            // String 0 of the support files is where the experiment name is read from.
            CHistoryRootFile root(Recording(), TestGuid(), kFacadeStart, FILE_ACCESS_WRITE);
            root.GetSupportFiles().SetString(0, name);
            root.Close();
        }
        // An archive the crafted name would lead to.
        WriteFileBytes(PathOf("x.zip"), {'P', 'K'});
        std::wstring path = L"unchanged";
        auto history = Open();
        EXPECT_FALSE(history->UnZipIHLFile(path));
        EXPECT_EQ(path, L"unchanged");
        EXPECT_FALSE(history->GetLastError().empty());
    }
}

TEST_F(KzoHistoryFacade, ReadsBackTheRecordedChannelAndHeader)
{
    Record();
    auto history = Open();
    EXPECT_TRUE(history->IsHistoryFile());
    EXPECT_TRUE(CKzoHistory::IsHistoryFile(Recording()));
    EXPECT_TRUE(history->IsChannelPresent(5));
    EXPECT_FALSE(history->IsChannelPresent(6));
    ULONGLONG start = 0;
    ASSERT_TRUE(history->GetStartTimeStamp(start));
    EXPECT_EQ(start, kFacadeStart);
    SHistoryFileHeader header;
    history->GetFileHeader(header);
    EXPECT_EQ(header.m_ullStopTimeStamp, kFacadeStart + 2000000);

    std::list<SSignalPtr> signals;
    // The range ends at 399 x 5000 = 1995000 ticks, the time of the last sample itself, and all
    // 400 samples are expected, so the end of the range is inclusive.
    ASSERT_TRUE(history->GetSignalList(5, kFacadeStart, kFacadeStart + 1995000, signals)) << platform::ToUtf8(history->GetLastError());
    std::vector<int32_t> all;
    for (const auto& s : signals) {
        const auto samples = SamplesOf(*s);
        all.insert(all.end(), samples.begin(), samples.end());
    }
    EXPECT_EQ(all, Ramp(400));
}

TEST_F(KzoHistoryFacade, PixelsMapToTimesAndTheirOrderDoesNotMatter)
{
    Record();
    auto history = Open();
    ULONGLONG time = 0;
    ASSERT_TRUE(history->GetTimeFromPixel(L"page_0.pixelindex", 10, time));
    EXPECT_EQ(time, kFacadeStart + 50000);
    ULONGLONG start = 0;
    ULONGLONG end = 0;
    ASSERT_TRUE(history->GetTimeForPixel(L"page_0.pixelindex", 10, start, end));
    EXPECT_EQ(start, kFacadeStart + 50000);
    // A pixel's end is its start plus the step of its run, which is also the start of pixel 11.
    EXPECT_EQ(end, kFacadeStart + 55000);

    std::list<SSignalPtr> forward;
    std::list<SSignalPtr> backward;
    // Pixels 20 to 150 lie in the first two blocks, since each block covers 100 pixels, so the
    // comparison involves more than one block.
    ASSERT_TRUE(history->GetSignalList(L"page_0.pixelindex", 5, 20, 150, forward));
    ASSERT_TRUE(history->GetSignalList(L"page_0.pixelindex", 5, 150, 20, backward));
    // The loop below tests only the first iterator for its end, so equal sizes must be certain
    // before it runs.
    ASSERT_EQ(forward.size(), backward.size());
    ASSERT_FALSE(forward.empty());
    for (auto a = forward.begin(), b = backward.begin(); a != forward.end(); ++a, ++b) {
        EXPECT_EQ((*a)->m_ullTimeStamp, (*b)->m_ullTimeStamp);
        EXPECT_EQ(SamplesOf(**a), SamplesOf(**b));
    }
}

TEST_F(KzoHistoryFacade, MissingPixelIndexFileIsAnErrorNotACrash)
{
    Record();
    auto history = Open();
    // A value no pixel here could have, so a failed call that wrote to the output would be
    // noticed.
    ULONGLONG time = 7;
    EXPECT_FALSE(history->GetTimeFromPixel(L"other.pixelindex", 10, time));
    EXPECT_EQ(time, 7u);
    EXPECT_NE(history->GetLastError().find(L"other.pixelindex"), std::wstring::npos);
    EXPECT_FALSE(history->GetTimeFromPixel(L"page_0.pixelindex", -1, time));
    // The later failure replaces the text left by the earlier one.
    EXPECT_EQ(history->GetLastError(), L"Invalid pixel");
}

TEST_F(KzoHistoryFacade, HistoryWithoutRecordsLeavesTheListsAsTheyWere)
{
    Record();
    auto history = Open();
    // The entry already in the list shows that a query without matches succeeds and does not clear
    // the list.
    std::list<SNotifData> notifications = {SNotifData(1, 2, L"before")};
    EXPECT_TRUE(history->GetNotificationData(0, UINT64_MAX, notifications));
    ASSERT_EQ(notifications.size(), 1u);
    EXPECT_EQ(notifications.front().m_strText, L"before");
    std::list<SParamData> changes(2);
    EXPECT_TRUE(history->GetParamData(0, UINT64_MAX, changes));
    EXPECT_EQ(changes.size(), 2u);
}

TEST_F(KzoHistoryFacade, NotificationsAndParameterChangesAreAppended)
{
    {
        // This recording has no channel and is closed without StopRecording; the records must be
        // readable all the same.
        CKzoHistory history(Recording(), L"", kFacadeStart, FILE_ACCESS_WRITE);
        history.AddNotificationData(SNotifData(kFacadeStart + 10, 7, L"scan started"), false);
        SParamData change;
        change.m_ullTimeStamp = kFacadeStart + 20;
        change.SetString(0, L"Bias->Value");
        history.AddParamData(change, false);
        history.Close();
    }
    auto history = Open();
    std::list<SNotifData> notifications = {SNotifData(1, 2, L"before")};
    ASSERT_TRUE(history->GetNotificationData(kFacadeStart, kFacadeStart + 100, notifications));
    // The entry from before stays in front and the one read from disk follows it, so the caller
    // must empty the list if it wants the new records alone.
    ASSERT_EQ(notifications.size(), 2u);
    EXPECT_EQ(notifications.back().m_strText, L"scan started");
    std::list<SParamData> changes;
    ASSERT_TRUE(history->GetParamData(kFacadeStart, kFacadeStart + 100, changes));
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes.front().GetString(0), L"Bias->Value");
}

TEST_F(KzoHistoryFacade, FolderWithoutRootFileIsNoHistory)
{
    EXPECT_FALSE(CKzoHistory::IsHistoryFile(Folder()));
    // The static query answers false for a folder without a root file, but opening it throws, so
    // callers can ask first.
    EXPECT_THROW(CKzoHistory(Folder(), L"", 0, FILE_ACCESS_READ), CKyvException);
}

}  // namespace
