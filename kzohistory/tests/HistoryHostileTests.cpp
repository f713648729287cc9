/*
 * Damages the files of a small recorded history and checks that reading ends in one of the two
 * expected exception types instead of a crash or wrong data. The fixture writes a good history
 * once per test and keeps its bytes; a test changes a copy, writes it back and calls
 * ReadEverything, which turns the outcome into an EReadResult. Loops over several damages call
 * Restore first, so that each stands alone. Further tests cover names: those stored in the root
 * file may not lead out of the folder, and channel labels are turned into plain file stems.
 */
#include <cerrno>
#include <random>

#include <gtest/gtest.h>

#include "kzohistory/HistoryRootFile.h"
#include "kzohistory/KyvException.h"
#include "kzohistory/tests/HistoryTestSupport.h"

using namespace history_test;

namespace {

constexpr uint64_t kHostileStart = 5000000000ull;

// The outcome by exception type: FileError for CKyvFileException, HistoryError for
// CHistoryException.
enum class EReadResult { Read, FileError, HistoryError };

class HistoryHostileTest : public HistoryFolderTest {
protected:
    // The history is shaped to have both kinds of signal block: 100 samples make 400 bytes and
    // stay raw, 3000 samples make 12000 and are compressed. The first notification closes its
    // block, so notifications fill two blocks and parameter changes one.
    void SetUp() override
    {
        CHistoryRootFile root(Folder(), TestGuid(), kHostileStart, FILE_ACCESS_WRITE);
        root.AddSignal(5, L"Z", MakeSignal(kHostileStart, Ramp(100)), true);
        root.AddSignal(5, L"Z", MakeSignal(kHostileStart + 1000000, Ramp(3000, 100)), false);
        for (uint64_t i = 0; i < 3; ++i) {
            root.AddNotification(SNotifData(kHostileStart + i, static_cast<DWORD>(i), L"n"), i == 0);
            SParamData change;
            change.m_ullTimeStamp = kHostileStart + i;
            change.m_strings = {L"Z->Gain", L"V", L"1", L""};
            root.AddParamChange(change, false);
        }
        // The bytes are collected after Close, when the files are complete.
        root.Close();
        for (const char* name : kFiles)
            m_original[name] = Bytes(name);
    }

    // Opens the history and reads everything in it, as the viewer would.
    EReadResult ReadEverything(DWORD* pCode = nullptr)
    {
        // Any other exception passes through and fails the test, so an oversized allocation caused
        // by a damaged count doesn't count as a proper refusal.
        try {
            // The result is ignored, but the call can throw on a root file that is too short, and
            // that belongs to the outcome.
            CHistoryRootFile::IsHistoryFile(Folder());
            CHistoryRootFile root(Folder(), GUID_NULL, 0, FILE_ACCESS_READ);
            for (const auto& [pinType, info] : root.GetChannels()) {
                std::list<SSignalPtr> signals;
                // The end of the range is the first sample of the second block. That one sample is
                // enough to make the reader load and inflate the whole block, so damage there is
                // noticed.
                root.GetSignals(pinType, kHostileStart, kHostileStart + 1000000, signals);
                for (const auto& signal : signals)
                    SamplesOf(*signal);
            }
            std::list<SNotifData> notifications;
            root.GetNotifications(0, UINT64_MAX, notifications);
            std::list<SParamData> changes;
            root.GetParamChanges(0, UINT64_MAX, changes);
        } catch (const CKyvFileException& e) {
            if (pCode != nullptr)
                *pCode = e.GetCode();
            return EReadResult::FileError;
        } catch (const CHistoryException& e) {
            if (pCode != nullptr)
                *pCode = e.GetCode();
            return EReadResult::HistoryError;
        }
        return EReadResult::Read;
    }

    // Rewrites all the files, not just the one damaged last, because successive cases may change
    // different files.
    void Restore()
    {
        for (const auto& [name, bytes] : m_original)
            WriteFileBytes(PathOf(name), bytes);
    }

    // Drives the snapshot, the truncation test and the mutation test. A file that is not listed
    // here would neither be damaged by those two nor restored.
    static constexpr const char* kFiles[] = {"Root.history",       "Z.index",           "Z.data",
                                             "Notification.index", "Notification.data", "ParameterChange.index",
                                             "ParameterChange.data"};
    // The undamaged bytes by file name. Tests alter copies, since Restore depends on these staying
    // as SetUp left them.
    std::map<std::string, std::vector<uint8_t>> m_original;
};

// Offsets in the files SetUp writes.
constexpr size_t kRootSupport = 112;
// The four numbers are the lengths, in 2-byte units, of the index and data file names for
// parameter changes and notifications. They take 152 bytes, so the channel section starts at 112 +
// 28 + 152 = 292. Renaming those files moves it.
constexpr size_t kRootChannels = 112 + 28 + 2 * (21 + 20 + 18 + 17);
// After the 32-byte file header come the first block's 44-byte header and its 400 raw bytes, which
// puts the second block at 476.
constexpr size_t kSecondSignalBlock = 32 + 44 + 400;

}  // namespace

// The baseline for the rest: it shows that the untouched files read without error and that the
// computed offsets match what was written. Otherwise a damaged case could pass for the wrong
// reason.
TEST_F(HistoryHostileTest, TheUndamagedHistoryReadsWhole)
{
    EXPECT_EQ(ReadEverything(), EReadResult::Read);
    EXPECT_EQ(At<uint64_t>(m_original["Root.history"], 88), kRootChannels);
    EXPECT_EQ(At<uint32_t>(m_original["Z.data"], kSecondSignalBlock), 1u) << "the second block is compressed";
}

TEST_F(HistoryHostileTest, DamagedFieldsAreRefusedWithAnError)
{
    // One case overwrites the 4 bytes at an offset in one file. The code is compared as well as
    // the exception type, so a refusal for some other cause is noticed.
    struct Case {
        const char* what;
        const char* file;
        size_t offset;
        uint32_t value;
        EReadResult result;
        DWORD code;
    };
    // Values are picked to contradict the rest of the file. An entry count of 3 exceeds the two
    // entries stored; a raw length of 11996 differs from the true 12000; a stored length of 1
    // leaves a single byte from which 12000 can't be inflated.
    const Case cases[] = {
        {"root header shorter than its fields", "Root.history", 0, 50, EReadResult::FileError, 0x1000000},
        {"root header past the file", "Root.history", 0, 0xFFFFFFFF, EReadResult::FileError, 0x1000000},
        {"support section past the file", "Root.history", 80, 0xFFFFFF, EReadResult::FileError, 0x1000000},
        {"support fixed part too short", "Root.history", 96, 2, EReadResult::FileError, 0x1000000},
        {"support string count 2^31", "Root.history", kRootSupport, 0x80000000, EReadResult::FileError, 0x1000000},
        {"support string of 2^31 units", "Root.history", kRootSupport + 4, 0x80000000, EReadResult::FileError,
         0x1000000},
        {"channel count 2^31", "Root.history", 104, 0x80000000, EReadResult::FileError, 0x1000000},
        {"channel entry fixed part too short", "Root.history", 100, 4, EReadResult::FileError, 0x1000000},
        {"channel string count 2^31", "Root.history", kRootChannels + 4, 0x80000000, EReadResult::FileError,
         0x1000000},
        {"index header too short", "Z.index", 0, 8, EReadResult::FileError, 0x1000000},
        {"index entries beyond the file", "Z.index", 24, 3, EReadResult::FileError, 0x1000000},
        {"index entry count 2^32 - 1", "Z.index", 24, 0xFFFFFFFF, EReadResult::FileError, 0x1000000},
        {"index entry length 0", "Z.index", 28, 0, EReadResult::FileError, 0x1000000},
        {"block offset past the file", "Z.index", 32 + 24 + 16, 0x7FFFFFFF, EReadResult::FileError, 0x1000000},
        {"data header too short", "Z.data", 0, 4, EReadResult::FileError, 0x1000000},
        {"block header length too short", "Z.data", 28, 8, EReadResult::FileError, 0x1000000},
        {"block header length past the file", "Z.data", 28, 0xFFFFFFFF, EReadResult::FileError, 0x1000000},
        {"raw length 2^32 - 1, stored raw", "Z.data", 40, 0xFFFFFFFF, EReadResult::HistoryError, 7},
        {"raw length past the file", "Z.data", 40, 0x100000, EReadResult::FileError, 0x1000000},
        {"raw length 2^32 - 1, compressed", "Z.data", kSecondSignalBlock + 8, 0xFFFFFFFF, EReadResult::HistoryError, 7},
        {"raw length beyond what zlib inflates", "Z.data", kSecondSignalBlock + 4, 1, EReadResult::HistoryError, 7},
        {"stored length past the file", "Z.data", kSecondSignalBlock + 4, 0x7FFFFFFF, EReadResult::FileError,
         0x1000000},
        {"raw length that inflation does not give", "Z.data", kSecondSignalBlock + 8, 11996, EReadResult::HistoryError,
         7},
        {"compressed flag 2", "Z.data", 32, 2, EReadResult::HistoryError, 7},
        {"text count 2^31", "Z.data", 32 + 28, 0x80000000, EReadResult::FileError, 0x1000000},
        {"label of 2^31 units", "Z.data", 32 + 32, 0x80000000, EReadResult::FileError, 0x1000000},
        {"record fixed length too short", "Notification.data", 32, 8, EReadResult::HistoryError, 7},
        {"raw length cutting a record", "Notification.data", 48, 20, EReadResult::HistoryError, 7},
        {"record string count 2^31", "Notification.data", 56 + 16, 0x80000000, EReadResult::HistoryError, 7},
        {"parameter block header too short", "ParameterChange.data", 28, 4, EReadResult::FileError, 0x1000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restore();
        auto bytes = m_original[c.file];
        PutAt(bytes, c.offset, c.value);
        WriteFileBytes(PathOf(c.file), bytes);
        DWORD code = 0;
        EXPECT_EQ(ReadEverything(&code), c.result);
        EXPECT_EQ(code, c.code);
    }
}

// With a channel count of 0 at offset 104, the entry length at 100 has nothing to describe, so
// even an absurd value must not stop the history from opening.
TEST_F(HistoryHostileTest, EntryLengthsMatterOnlyForEntriesThereAre)
{
    auto bytes = m_original["Root.history"];
    PutAt<uint32_t>(bytes, 104, 0);
    PutAt<uint32_t>(bytes, 100, 0x57000008);
    WriteFileBytes(PathOf("Root.history"), bytes);
    EXPECT_EQ(ReadEverything(), EReadResult::Read);
    EXPECT_TRUE(CHistoryRootFile(Folder(), GUID_NULL, 0, FILE_ACCESS_READ).GetChannels().empty());
}

TEST_F(HistoryHostileTest, EntriesNamingOneBlockShareItsSamples)
{
    // Two entries for the second block, the first of them claiming a range of its own.
    auto index = m_original["Z.index"];
    // The count and the file size have to grow together; a count of 3 with two entries stored is
    // refused, as the table above shows.
    PutAt<uint32_t>(index, 24, 3);
    index.resize(32 + 3 * 24);
    // The third entry fills bytes 80 to 103: first stamp, last stamp, block offset. Its range is
    // set one million ticks after that of the second entry.
    PutAt<uint64_t>(index, 80, kHostileStart + 2000000);
    PutAt<uint64_t>(index, 88, kHostileStart + 2000000 + 2999 * 5000);
    PutAt<uint64_t>(index, 96, kSecondSignalBlock);
    WriteFileBytes(PathOf("Z.index"), index);
    CHistoryRootFile root(Folder(), GUID_NULL, 0, FILE_ACCESS_READ);
    std::list<SSignalPtr> signals;
    root.GetSignals(5, kHostileStart, kHostileStart + 2000000 + 2999 * 5000, signals);
    ASSERT_EQ(signals.size(), 1u);
    // The shared block is delivered once for each entry, so its 3000 samples appear twice and 6100
    // come back in all.
    EXPECT_EQ(SamplesOf(*signals.front()), Joined({Ramp(100), Ramp(3000, 100), Ramp(3000, 100)}));
}

TEST_F(HistoryHostileTest, CorruptCompressedSamplesFailToDecompress)
{
    auto bytes = m_original["Z.data"];
    // These are the first 16 bytes of the compressed payload, just behind the 44-byte block
    // header, so the zlib header is spoiled too.
    for (size_t i = kSecondSignalBlock + 44; i < kSecondSignalBlock + 60; ++i)
        bytes[i] ^= 0x5A;
    WriteFileBytes(PathOf("Z.data"), bytes);
    DWORD code = 0;
    EXPECT_EQ(ReadEverything(&code), EReadResult::HistoryError);
    EXPECT_EQ(code, 7u);

    CHistoryRootFile root(Folder(), GUID_NULL, 0, FILE_ACCESS_READ);
    // The list starts with one placeholder. The range also covers the intact first block, so a
    // size still at 1 proves that its samples were not added before the second block failed.
    std::list<SSignalPtr> signals{nullptr};
    EXPECT_THROW(root.GetSignals(5, kHostileStart, kHostileStart + 1000000, signals), CHistoryException);
    EXPECT_EQ(signals.size(), 1u) << "a range with a bad block appends nothing";
}

TEST_F(HistoryHostileTest, TruncatedFilesAreRefusedAtEveryLength)
{
    for (const char* file : kFiles) {
        const auto& bytes = m_original[file];
        // Goes byte by byte through the first 200, where the headers are, then in steps of 97 to
        // limit the number of reads. The full length is left out, as that would be the good file.
        for (size_t length = 0; length < bytes.size(); length += (length < 200 ? 1 : 97)) {
            SCOPED_TRACE(testing::Message() << file << " cut to " << length);
            Restore();
            WriteFileBytes(PathOf(file), std::vector<uint8_t>(bytes.begin(), bytes.begin() + length));
            EXPECT_NE(ReadEverything(), EReadResult::Read);
        }
    }
}

TEST_F(HistoryHostileTest, NamesReadFromTheRootFileNeverLeaveTheFolder)
{
    // The folder exists so that the name inner/Z is refused for its separator and not for a
    // missing directory.
    fs::create_directories(PathOf("inner"));
    struct Case {
        size_t offset;   // of the stored string replaced by a shorter one
        const char16_t* name;
    };
    // "Z.index" and "Z.data" of the channel, "Notification.index" of the support strings.
    const size_t notificationIndex = kRootSupport + 4 + 4 + 4 + 4 + 21 * 2 + 4 + 20 * 2;
    // A channel's first string has its length field at 8. Z.index takes 4 + 14 = 18 bytes, so the
    // field for Z.data lies 18 further on.
    const Case cases[] = {
        {kRootChannels + 8, u"../Z.ix"},
        {kRootChannels + 8 + 18, u"../xyz"},
        {kRootChannels + 8 + 18, u"a\\b.cd"},
        {kRootChannels + 8, u"inner/Z"},
        {notificationIndex, u"../Notification.i"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::ToUtf8(platform::FromUtf16(c.name)));
        Restore();
        auto bytes = m_original["Root.history"];
        const std::u16string name = c.name;
        const auto count = At<uint32_t>(bytes, c.offset);
        // The code below can shorten a string but not lengthen it, so a replacement may have at
        // most as many units as the original.
        ASSERT_GE(count, name.size());
        PutAt<uint32_t>(bytes, c.offset, static_cast<uint32_t>(name.size()));
        std::memcpy(bytes.data() + c.offset + 4, name.data(), name.size() * 2);
        // Shorten the file in place so that everything after the name still lines up.
        bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(c.offset + 4 + name.size() * 2),
                    bytes.begin() + static_cast<std::ptrdiff_t>(c.offset + 4 + count * 2));
        // A name in the support section lies before the channels, so removing bytes there moves
        // them, and their offset stored at 88 must follow. The last case replaces 18 units by 17,
        // which takes it from 292 to 290.
        if (c.offset < At<uint64_t>(bytes, 88))
            PutAt<uint64_t>(bytes, 88, At<uint64_t>(bytes, 88) - (count - name.size()) * 2);
        WriteFileBytes(PathOf("Root.history"), bytes);
        DWORD code = 0;
        EXPECT_EQ(ReadEverything(&code), EReadResult::FileError);
        // EINVAL sets a refused name apart from the 0x1000000 that damaged fields give.
        EXPECT_EQ(code, static_cast<DWORD>(EINVAL));
    }
    // The name with a NUL inside is built with an explicit length, because a plain literal would
    // end at the NUL and test just the letter a.
    const std::wstring refused[] = {L"..", L".", L"", std::wstring(L"a\0b", 3), L"../x", L"x/y", L"x\\y"};
    for (const auto& name : refused)
        EXPECT_FALSE(CHistoryFile::IsPlainFileName(name)) << platform::ToUtf8(name);
    // Two dots are refused as a whole name, not as part of a longer one.
    EXPECT_TRUE(CHistoryFile::IsPlainFileName(L"Z..data"));
    EXPECT_TRUE(CHistoryFile::IsPlainFileName(L"Notification.index"));
}

TEST_F(HistoryHostileTest, HistoryCheckNeverReadsPastTheMagic)
{
    auto bytes = m_original["Root.history"];
    // The fill covers bytes 8 to 23 and the 14 characters of the magic cover 8 to 21, so a K
    // stands where the terminating NUL belongs.
    std::memset(bytes.data() + 8, 'K', 16);
    std::memcpy(bytes.data() + 8, "KYV_LUMO_HSTRY", 14);
    WriteFileBytes(PathOf("Root.history"), bytes);
    EXPECT_FALSE(CHistoryRootFile::IsHistoryFile(Folder())) << "no NUL after the magic";
    DWORD code = 0;
    EXPECT_EQ(ReadEverything(&code), EReadResult::FileError) << "nor does it open as a history";
    EXPECT_EQ(code, static_cast<DWORD>(EINVAL));

    // 22 bytes end right after the last character of the magic. Here the check throws, while a
    // complete file with a wrong magic just gives false.
    WriteFileBytes(PathOf("Root.history"), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 22));
    try {
        CHistoryRootFile::IsHistoryFile(Folder());
        ADD_FAILURE() << "a root file too short for its magic";
    } catch (const CKyvFileException& e) {
        EXPECT_EQ(e.GetCode(), 0x1000000u);
    }
}

TEST_F(HistoryHostileTest, MutatedHistoriesGiveErrorsNeverCrashes)
{
    // A fixed seed repeats the same 300 rounds on each run, so a failing round can be reproduced.
    std::mt19937 random(41);
    for (int round = 0; round < 300; ++round) {
        Restore();
        const char* file = kFiles[random() % std::size(kFiles)];
        auto bytes = m_original[file];
        const int changes = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < changes; ++i)
            bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
        WriteFileBytes(PathOf(file), bytes);
        // The result is open: a changed byte may hit a sample value and still read well. What
        // fails the test is a crash or an exception of another type.
        ReadEverything();
    }
}

TEST(HistoryFileNames, LabelStemsStayOneFileNameInTheFolder)
{
    struct Case {
        const wchar_t* label;
        const wchar_t* stem;
    };
    // Separators, the colon and the tab each become one underscore, and a pair of dots becomes a
    // single one. So a/../b turns into a, three underscores and b, while the dot in x.y stays.
    const Case cases[] = {
        {L"Z", L"Z"},
        {L"a/../b", L"a___b"},
        {L"..", L"_"},
        {L"C:\\data", L"C__data"},
        {L"tab\there", L"tab_here"},
        {L"Lock-in X", L"Lock-in X"},
        {L"x.y", L"x.y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::ToUtf8(c.label));
        const std::wstring stem = CHistoryRootFile::FileStemFromLabel(c.label);
        EXPECT_EQ(stem, c.stem);
        EXPECT_TRUE(CHistoryFile::IsPlainFileName(stem + L".index"));
    }
}

// Starts without the files that HistoryHostileTest records in its SetUp.
class HistoryLabelTest : public HistoryFolderTest {};

TEST_F(HistoryLabelTest, ALabelWithSeparatorsWritesItsFilesInsideTheFolder)
{
    const fs::path inner = PathOf("history");
    // With the folder a in place, a label used unchanged as a path would resolve to b inside the
    // history folder, which the checks for b.data would catch.
    fs::create_directories(inner / "a");
    {
        CHistoryRootFile root(Wide(inner), TestGuid(), kHostileStart, FILE_ACCESS_WRITE);
        root.AddSignal(5, L"a/../b", MakeSignal(kHostileStart, Ramp(10), 20000.0f, 1.0f, L"V", L"a/../b"), false);
    }
    EXPECT_TRUE(fs::exists(inner / "a___b.data"));
    EXPECT_TRUE(fs::exists(inner / "a___b.index"));
    EXPECT_FALSE(fs::exists(inner / "b.data"));
    EXPECT_FALSE(fs::exists(PathOf("b.data")));

    CHistoryRootFile root(Wide(inner), GUID_NULL, 0, FILE_ACCESS_READ);
    SChannelSignalFileInfo info;
    ASSERT_TRUE(root.GetChannelInfo(5, info));
    EXPECT_EQ(info.m_strings[0], L"a___b.index");
    // Index 0 holds the stem-based file name and index 2 the label as given, so the altered name
    // never replaces what the user sees.
    EXPECT_EQ(info.m_strings[2], L"a/../b") << "the label itself is kept";
    std::list<SSignalPtr> signals;
    root.GetSignals(5, kHostileStart, kHostileStart + 9 * 5000, signals);
    ASSERT_EQ(signals.size(), 1u);
    EXPECT_EQ(signals.front()->m_Data.m_strLabel, L"a/../b");
}
