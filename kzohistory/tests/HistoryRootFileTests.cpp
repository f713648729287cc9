/*
 * Writes small histories through CHistoryRootFile and checks them in two ways: as raw bytes at
 * fixed offsets, and by reopening the folder and reading time ranges. The writer has to be closed
 * or go out of scope before the files are inspected, which is why many tests put it in a block of
 * its own. Successful reads append to the caller's list, so tests clear it or count on from what
 * it held. Error cases are told apart by the exception's code. A signal's time range follows from
 * its sample rate: at 20000 Hz one sample is 5000 ticks.
 */
#include <cerrno>

#include <gtest/gtest.h>

#include "kzohistory/HistoryRootFile.h"
#include "kzohistory/KyvException.h"
#include "kzohistory/tests/HistoryTestSupport.h"
#include "platform/Time.h"

using namespace history_test;

namespace {

// Has bits set above the lower 32, so a time stamp cut to 32 bits anywhere on the way would not
// compare equal.
constexpr uint64_t kStart = 0x0000001234567800ull;

// Adds a ready-made one-channel history, a reader and an error-code helper to the folder fixture.
// Several tests depend on the exact contents WriteOneChannel produces, so changing its samples,
// label or times shifts the sizes and offsets they expect.
class HistoryRootFileTest : public HistoryFolderTest {
protected:
    // The history of one channel "Z" (pin type 5): 100 samples at 20000 Hz, stopped 1000 ticks on.
    void WriteOneChannel()
    {
        CHistoryRootFile root(Folder(), TestGuid(), kStart, FILE_ACCESS_WRITE);
        root.AddSignal(5, L"Z", MakeSignal(kStart, Ramp(100, -50)), false);
        // The stop time is stored as it stands in the header and is not derived from the signal:
        // 1000 ticks lies well before the last sample at 495000. It has to be set before Close to
        // reach the file.
        root.GetHeader().m_ullStopTimeStamp = kStart + 1000;
        root.Close();
    }

    std::unique_ptr<CHistoryRootFile> Open()
    {
        // The GUID and start time passed here do not matter for reading; the header loaded from
        // the file supplies both.
        return std::make_unique<CHistoryRootFile>(Folder(), GUID_NULL, 0, FILE_ACCESS_READ);
    }

    // Returns the code of the history exception the call throws. If nothing is thrown, the test is
    // marked as failed and the result is a value that matches none of the expected codes;
    // exceptions of another type pass through.
    template <typename F>
    DWORD HistoryCodeOf(F&& call)
    {
        try {
            call();
        } catch (const CHistoryException& e) {
            return e.GetCode();
        }
        ADD_FAILURE() << "no history exception";
        return 0xFFFFFFFF;
    }
};

}  // namespace

TEST_F(HistoryRootFileTest, RootFileOfOneChannelHasTheStoredLayout)
{
    WriteOneChannel();
    const auto root = Bytes("Root.history");
    // 112 bytes of header, 28 of support files (a count and six empty strings) and 48 for the
    // channel: 8 fixed, then 18, 16 and 6 for its three strings.
    ASSERT_EQ(root.size(), 188u);
    EXPECT_EQ(At<uint32_t>(root, 0), 112u);
    EXPECT_EQ(At<uint32_t>(root, 4), 0u);
    EXPECT_EQ(std::string(root.begin() + 8, root.begin() + 24), std::string("KYV_LUMO_HSTRY\0\0", 16));
    EXPECT_EQ(At<uint32_t>(root, 24), 1u);
    EXPECT_EQ(At<uint32_t>(root, 28), 1u);
    EXPECT_TRUE(GuidAt(root, 32, TestGuid()));
    const auto created = At<SYSTEMTIME>(root, 48);
    const SYSTEMTIME now = platform::UtcTime();
    EXPECT_EQ(created.wYear, now.wYear);
    EXPECT_LE(created.wDayOfWeek, 6);
    EXPECT_EQ(At<uint64_t>(root, 64), kStart);
    EXPECT_EQ(At<uint64_t>(root, 72), kStart + 1000);
    // Offsets of the support record and of the first channel record; 112 + 28 gives 140. The fixed
    // lengths of the two record types follow, then the number of channels.
    EXPECT_EQ(At<uint64_t>(root, 80), 112u);
    EXPECT_EQ(At<uint64_t>(root, 88), 140u);
    EXPECT_EQ(At<uint32_t>(root, 96), 4u);
    EXPECT_EQ(At<uint32_t>(root, 100), 8u);
    EXPECT_EQ(At<uint32_t>(root, 104), 1u);
    EXPECT_EQ(At<uint32_t>(root, 108), 0u);
    EXPECT_EQ(At<uint32_t>(root, 112), 6u);
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(At<uint32_t>(root, 116 + 4 * i), 0u) << "support string " << i;
    EXPECT_EQ(At<uint32_t>(root, 140), 5u);
    EXPECT_EQ(At<uint32_t>(root, 144), 3u);
    // Each string starts where the previous one ends: 148 + 4 + 2 * 7 = 166, and 166 + 4 + 2 * 6 =
    // 182.
    EXPECT_EQ(StringAt(root, 148), L"Z.index");
    EXPECT_EQ(StringAt(root, 166), L"Z.data");
    EXPECT_EQ(StringAt(root, 182), L"Z");
}

TEST_F(HistoryRootFileTest, ChannelFilesHoldTheBlockAndItsIndexEntry)
{
    WriteOneChannel();
    const auto data = Bytes("Z.data");
    // 32 bytes of file header, 16 of block header, 16 of fixed signal fields, 12 for the two
    // strings and 400 for the samples.
    ASSERT_EQ(data.size(), 476u);
    EXPECT_EQ(At<uint32_t>(data, 0), 32u);
    EXPECT_EQ(At<uint32_t>(data, 4), 0u);
    EXPECT_TRUE(GuidAt(data, 8, TestGuid()));
    EXPECT_EQ(At<uint32_t>(data, 24), 0u);
    EXPECT_EQ(At<uint32_t>(data, 28), 32u);
    EXPECT_EQ(At<uint32_t>(data, 32), 0u) << "stored raw";
    EXPECT_EQ(At<uint32_t>(data, 36), 0u) << "no stored length for a raw payload";
    // Payload length in bytes: 100 samples of 4 bytes each.
    EXPECT_EQ(At<uint32_t>(data, 40), 400u);
    EXPECT_EQ(At<uint32_t>(data, 44), 0u);
    EXPECT_EQ(At<float>(data, 48), 20000.0f);
    EXPECT_EQ(At<float>(data, 52), 1.0f);
    EXPECT_EQ(At<uint32_t>(data, 56), 5u);
    EXPECT_EQ(At<uint32_t>(data, 60), 2u);
    EXPECT_EQ(StringAt(data, 64), L"Z");
    EXPECT_EQ(StringAt(data, 70), L"V");
    for (size_t i = 0; i < 100; ++i)
        ASSERT_EQ(At<int32_t>(data, 76 + 4 * i), static_cast<int32_t>(i) - 50) << "sample " << i;

    const auto index = Bytes("Z.index");
    ASSERT_EQ(index.size(), 56u);
    EXPECT_EQ(At<uint32_t>(index, 0), 32u);
    EXPECT_EQ(At<uint32_t>(index, 4), 0u);
    EXPECT_TRUE(GuidAt(index, 8, TestGuid()));
    EXPECT_EQ(At<uint32_t>(index, 24), 1u);
    EXPECT_EQ(At<uint32_t>(index, 28), 24u);
    EXPECT_EQ(At<uint64_t>(index, 32), kStart);
    // The entry ends at the time of the last sample, not one interval after it: 99 * 5000 =
    // 495000.
    EXPECT_EQ(At<uint64_t>(index, 40), kStart + 495000);
    // Position of the block in the data file, directly after its 32-byte header.
    EXPECT_EQ(At<uint64_t>(index, 48), 32u);
}

TEST_F(HistoryRootFileTest, ReadsBackTheRecordedSignalWithItsLastSample)
{
    WriteOneChannel();
    EXPECT_TRUE(CHistoryRootFile::IsHistoryFile(Folder()));
    const auto root = Open();
    EXPECT_EQ(root->GetHeader().m_ullStartTimeStamp, kStart);
    EXPECT_EQ(root->GetHeader().m_ullStopTimeStamp, kStart + 1000);
    EXPECT_EQ(root->GetHeader().m_Guid, TestGuid());

    std::list<SSignalPtr> signals;
    // Both ends of the range are inclusive; this one stops exactly on the last sample and still
    // returns all 100.
    root->GetSignals(5, kStart, kStart + 495000, signals);
    ASSERT_EQ(signals.size(), 1u);
    const tagSSignal& signal = *signals.front();
    EXPECT_EQ(signal.m_ullTimeStamp, kStart);
    EXPECT_EQ(SamplesOf(signal), Ramp(100, -50));
    EXPECT_EQ(signal.m_fSampleRate, 20000.0f);
    EXPECT_EQ(signal.m_Data.m_fGain, 1.0f);
    EXPECT_EQ(signal.m_Data.m_eType, SIGNAL_DATA_INT32);
    EXPECT_EQ(signal.m_Data.m_strUnit, L"V");
    EXPECT_EQ(signal.m_Data.m_strLabel, L"Z");

    SChannelSignalFileInfo info;
    ASSERT_TRUE(root->GetChannelInfo(5, info));
    EXPECT_EQ(info.m_strings[2], L"Z");
    // Asking about an unrecorded pin type just returns false, while reading its signals throws
    // code 3.
    EXPECT_FALSE(root->GetChannelInfo(6, info));

    // Caught by hand rather than through HistoryCodeOf, because the error text is checked as well
    // as the code.
    try {
        root->GetSignals(5, kStart - 1, kStart + 10, signals);
        ADD_FAILURE() << "a range before the channel's first block";
    } catch (const CKyvException& e) {
        EXPECT_EQ(e.GetCode(), 4u);
        EXPECT_EQ(e.GetErrorString(), L"Invalid timestamp");
    }
    // One tick past the last sample is already out of range; signal reads are not clamped the way
    // record reads are.
    EXPECT_EQ(HistoryCodeOf([&] { root->GetSignals(5, kStart, kStart + 495001, signals); }), 4u);
    EXPECT_EQ(HistoryCodeOf([&] { root->GetSignals(6, kStart, kStart, signals); }), 3u);
    EXPECT_EQ(signals.size(), 1u) << "failed reads append nothing";
}

TEST_F(HistoryRootFileTest, NotificationFilesHoldTheBlockAndTheRecord)
{
    const uint64_t ts = 0x0102030405060708ull;
    {
        // Without a call to Close, leaving this block is what completes the files read below.
        CHistoryRootFile root(Folder(), TestGuid(), kStart, FILE_ACCESS_WRITE);
        root.AddNotification(SNotifData(ts, 7, L"ab"), false);
        // The file names appear in the support record once the first notification is added. Slot 2
        // belongs to parameter changes and stays empty, as none were recorded.
        EXPECT_EQ(root.GetSupportFiles().GetString(4), L"Notification.index");
        EXPECT_EQ(root.GetSupportFiles().GetString(5), L"Notification.data");
        EXPECT_EQ(root.GetSupportFiles().GetString(2), L"");
    }
    const auto data = Bytes("Notification.data");
    // 40 bytes of file header, 16 of block header and the 32-byte record. The header is 8 bytes
    // longer than a channel's and holds the record's fixed length, 24, at offset 32.
    ASSERT_EQ(data.size(), 88u);
    const uint32_t header[] = {40, 0};
    EXPECT_EQ(At<uint32_t>(data, 0), header[0]);
    EXPECT_EQ(At<uint32_t>(data, 4), header[1]);
    EXPECT_TRUE(GuidAt(data, 8, TestGuid()));
    EXPECT_EQ(At<uint32_t>(data, 24), 0u);
    EXPECT_EQ(At<uint32_t>(data, 28), 16u);
    EXPECT_EQ(At<uint32_t>(data, 32), 24u);
    EXPECT_EQ(At<uint32_t>(data, 36), 0u);
    EXPECT_EQ(At<uint32_t>(data, 40), 0u);
    EXPECT_EQ(At<uint32_t>(data, 48), 32u);
    EXPECT_EQ(At<uint32_t>(data, 52), 0u);
    EXPECT_EQ(At<uint64_t>(data, 56), ts);
    EXPECT_EQ(At<uint32_t>(data, 64), 7u);
    EXPECT_EQ(At<uint32_t>(data, 68), 0u);
    EXPECT_EQ(At<uint32_t>(data, 72), 1u);
    EXPECT_EQ(At<uint32_t>(data, 76), 0u);
    EXPECT_EQ(StringAt(data, 80), L"ab");

    const auto index = Bytes("Notification.index");
    ASSERT_EQ(index.size(), 56u);
    EXPECT_EQ(At<uint32_t>(index, 24), 1u);
    // With a single record the block's first and last time stamps are the same.
    EXPECT_EQ(At<uint64_t>(index, 32), ts);
    EXPECT_EQ(At<uint64_t>(index, 40), ts);
    EXPECT_EQ(At<uint64_t>(index, 48), 40u);

    const auto root = Open();
    std::list<SNotifData> notifications;
    root->GetNotifications(0, UINT64_MAX, notifications);
    ASSERT_EQ(notifications.size(), 1u);
    EXPECT_EQ(notifications.front(), SNotifData(ts, 7, L"ab"));
    notifications.clear();
    root->GetNotifications(ts + 1, ts + 100, notifications);
    EXPECT_TRUE(notifications.empty()) << "a range wholly after the last one";
    // The two sides differ: a range after the last record gives an empty result, but one that ends
    // before the first record is an error.
    EXPECT_EQ(HistoryCodeOf([&] { root->GetNotifications(0, ts - 1, notifications); }), 8u);
}

TEST_F(HistoryRootFileTest, HistoryWithoutRecordsReadsNoRecordsWithoutError)
{
    WriteOneChannel();
    const auto root = Open();
    // The lists start out filled so that the test can tell "nothing appended" from "list cleared".
    std::list<SNotifData> notifications{SNotifData(1, 2, L"kept")};
    std::list<SParamData> changes(2);
    root->GetNotifications(0, UINT64_MAX, notifications);
    root->GetParamChanges(0, UINT64_MAX, changes);
    EXPECT_EQ(notifications.size(), 1u);
    EXPECT_EQ(changes.size(), 2u);
    // Record files are created only when a record of their kind is added, so their absence is a
    // normal state that reading has to accept.
    EXPECT_FALSE(fs::exists(PathOf("Notification.data")));
    EXPECT_FALSE(fs::exists(PathOf("ParameterChange.data")));
}

TEST_F(HistoryRootFileTest, ParameterChangesRoundTripAndAreClampedToTheRecordedRange)
{
    std::vector<SParamData> written;
    {
        CHistoryRootFile root(Folder(), TestGuid(), kStart, FILE_ACCESS_WRITE);
        for (uint64_t i = 0; i < 6; ++i) {
            SParamData change;
            change.m_ullTimeStamp = 1000 + 100 * i;
            change.m_nItemType = 3;
            change.m_nParamId = static_cast<DWORD>(100 + i);
            change.m_strings = {L"Bias->Voltage", L"V", std::to_wstring(i), L""};
            // The flag on the third change ends its block, which puts changes 0 to 2 in the first
            // block and 3 to 5 in the second.
            root.AddParamChange(change, i == 2);
            written.push_back(change);
        }
        EXPECT_EQ(root.GetSupportFiles().GetString(2), L"ParameterChange.index");
        EXPECT_EQ(root.GetSupportFiles().GetString(3), L"ParameterChange.data");
    }
    EXPECT_EQ(At<uint32_t>(Bytes("ParameterChange.index"), 24), 2u) << "the close-block flag ended the first block";

    const auto root = Open();
    std::list<SParamData> all;
    root->GetParamChanges(0, UINT64_MAX, all);
    EXPECT_EQ(std::vector<SParamData>(all.begin(), all.end()), written);
    std::list<SParamData> middle;
    // Only the stamps 1200 and 1300 fall inside. They are the last change of the first block and
    // the first of the second, so the read has to cross the block boundary.
    root->GetParamChanges(1150, 1350, middle);
    ASSERT_EQ(middle.size(), 2u);
    EXPECT_EQ(middle.front().m_nParamId, 102u);
    EXPECT_EQ(middle.back().m_nParamId, 103u);
    // The same error as for notifications that end before the first record, but with a code of its
    // own: 9 instead of 8.
    EXPECT_EQ(HistoryCodeOf([&] { root->GetParamChanges(0, 999, middle); }), 9u);
}

TEST_F(HistoryRootFileTest, ChannelsAreWrittenInPinTypeOrderAndKeyedByPinType)
{
    {
        CHistoryRootFile root(Folder(), TestGuid(), kStart, FILE_ACCESS_WRITE);
        // Pin type 9 is added before 2 on purpose, so that the stored order can only come from the
        // pin type.
        root.AddSignal(9, L"Current", MakeSignal(kStart, Ramp(10), 20000.0f, 1.0f, L"A", L"Current"), false);
        root.AddSignal(2, L"Z", MakeSignal(kStart, Ramp(10), 20000.0f, 1.0f, L"m", L"Z"), false);
        // A second pin of the same type goes to the first one's files.
        root.AddSignal(2, L"Z2", MakeSignal(kStart + 50000, Ramp(10, 10), 20000.0f, 1.0f, L"m", L"Z"), false);
    }
    EXPECT_FALSE(fs::exists(PathOf("Z2.data")));
    const auto bytes = Bytes("Root.history");
    const auto channels = At<uint64_t>(bytes, 88);
    EXPECT_EQ(At<uint32_t>(bytes, 104), 2u);
    // A channel record begins with its pin type, and its strings follow after the 8-byte fixed
    // part.
    EXPECT_EQ(At<uint32_t>(bytes, channels), 2u);
    EXPECT_EQ(StringAt(bytes, channels + 8), L"Z.index");

    const auto root = Open();
    ASSERT_EQ(root->GetChannels().size(), 2u);
    std::list<SSignalPtr> signals;
    // The end is the last sample of the second part: 50000 + 9 * 5000 = 95000.
    root->GetSignals(2, kStart, kStart + 50000 + 9 * 5000, signals);
    ASSERT_EQ(signals.size(), 1u);
    EXPECT_EQ(SamplesOf(*signals.front()), Ramp(20));
    root->GetSignals(9, kStart, kStart + 9 * 5000, signals);
    ASSERT_EQ(signals.size(), 2u);
    EXPECT_EQ(signals.back()->m_Data.m_strUnit, L"A");
}

TEST_F(HistoryRootFileTest, HistoryCheckLooksAtTheMagicAndItsTerminatorOnly)
{
    EXPECT_FALSE(CHistoryRootFile::IsHistoryFile(Folder())) << "no root file";
    WriteOneChannel();
    auto bytes = Bytes("Root.history");
    PutAt<uint32_t>(bytes, 24, 99);   // versions are not compared
    bytes[23] = 'x';                  // nor is the last magic byte
    WriteFileBytes(PathOf("Root.history"), bytes);
    EXPECT_TRUE(CHistoryRootFile::IsHistoryFile(Folder()));
    // The magic starts at offset 8 and has 14 characters, so byte 22 is the NUL that ends it, and
    // that one is compared.
    bytes[22] = 'Y';
    WriteFileBytes(PathOf("Root.history"), bytes);
    EXPECT_FALSE(CHistoryRootFile::IsHistoryFile(Folder()));
    // Puts the terminator back first, so that the changed second character alone decides the next
    // result.
    bytes[22] = 0;
    bytes[9] = 'x';
    WriteFileBytes(PathOf("Root.history"), bytes);
    EXPECT_FALSE(CHistoryRootFile::IsHistoryFile(Folder()));
}

TEST_F(HistoryRootFileTest, ANewHistoryNeverReplacesAnOldOne)
{
    WriteOneChannel();
    // Taken before the failed open, because an open that truncated the file and only then reported
    // the error would still throw as expected.
    const auto before = Bytes("Root.history");
    try {
        CHistoryRootFile root(Folder(), TestGuid(), kStart, FILE_ACCESS_WRITE);
        ADD_FAILURE() << "opened over an existing history";
    } catch (const CKyvFileException& e) {
        // File exceptions carry the errno value as their code, here the one for a file that
        // already exists.
        EXPECT_EQ(e.GetCode(), static_cast<DWORD>(EEXIST));
    }
    EXPECT_EQ(Bytes("Root.history"), before);
}
