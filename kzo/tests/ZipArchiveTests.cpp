/*
 * Exercises the functions that write and read ZIP archives, inside a scratch folder set up for
 * each test. Writing goes through TLCreateZip, then TLZipAdd and TLZipAddFolder, then TLCloseZipZ,
 * and the archive appears under its name only at that close. Reading goes through TLOpenZip,
 * TLGetZipItem, TLUnzipItem and CloseZipU. Most tests pack known bytes, compare what comes back,
 * or provoke a failure and check both the result code and what is left on disk. The last two tests
 * feed cut and altered archives to UnpackEverything. The write limit of platform::AtomicFile is
 * static state shared by the tests, so it has to be cleared after use.
 */
#include "kzo/model/ZipArchive.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kzo/tests/ModuleFolderFixture.h"
#include "platform/Files.h"

namespace {

using namespace kzo_test;

// Keeps sources in "in", unpacked targets in "out" and the archive directly in the scratch folder.
// The separation matters to tests that count files beside the archive or expect "out" to be empty.
class ZipArchive : public ModuleFolderTest {
protected:
    void SetUp() override
    {
        // The base set-up runs before Scratch() is used for the two subfolders.
        ModuleFolderTest::SetUp();
        fs::create_directories(Scratch() / "in");
        fs::create_directories(Scratch() / "out");
    }
    void TearDown() override
    {
        // Clears the limit even when a failed ASSERT left a test early, so that it can't make the
        // writes of a later test fail.
        platform::AtomicFile::SetWriteLimitForTesting(std::nullopt);
        ModuleFolderTest::TearDown();
    }

    // Writes the bytes and returns the path, so a call can stand as an argument of TLZipAdd: the
    // file is complete before the add starts.
    fs::path Source(const char* name, std::string_view bytes) const
    {
        const fs::path path = Scratch() / "in" / name;
        WriteBytes(path, bytes);
        return path;
    }
    fs::path Archive() const { return Scratch() / "archive.zip"; }

    // An archive of one file entry "a.txt" with the given text.
    void MakeSingleEntryArchive(const std::string& text) const
    {
        HTLZIP zip = TLCreateZip(Wide(Archive()).c_str(), nullptr);
        // ASSERT macros need a function returning void, and a failure here leaves only this
        // helper, not the calling test.
        ASSERT_NE(zip, nullptr);
        ASSERT_EQ(TLZipAdd(zip, L"a.txt", Wide(Source("a.txt", text)).c_str()), TLZIP_OK);
        ASSERT_EQ(TLCloseZipZ(zip), TLZIP_OK);
    }
};

// Makes repeatable test bytes from a linear congruential generator with a fixed seed; the unsigned
// arithmetic wraps at 32 bits by definition. About one byte in seven has an arbitrary value and
// the others are letters from 'a' to 'e', so the text shrinks when packed but not to almost
// nothing.
std::string Pattern(size_t size)
{
    std::string bytes(size, '\0');
    uint32_t state = 12345;
    for (char& c : bytes) {
        // The first step gives 3554416254, whose upper half 54236 is divisible by 7, so the first
        // byte is taken from bits 8 to 15 and is 22.
        state = state * 1103515245u + 12345u;
        c = static_cast<char>((state >> 16) % 7 == 0 ? (state >> 8) : 'a' + (state >> 16) % 5);
    }
    return bytes;
}

TEST_F(ZipArchive, RoundTripOfFilesAndFolderEntries)
{
    const std::string first = "first file\r\n";
    const std::string second = Pattern(300000);   // several chunks
    const std::string log = "log line\n";

    HTLZIP zip = TLCreateZip(Wide(Archive()).c_str(), nullptr);
    ASSERT_NE(zip, nullptr);
    EXPECT_EQ(TLZipAdd(zip, L"first.txt", Wide(Source("first.txt", first)).c_str()), TLZIP_OK);
    EXPECT_EQ(TLZipAdd(zip, L"second.bin", Wide(Source("second.bin", second)).c_str()), TLZIP_OK);
    // Backslashes are accepted on input but stored as forward slashes: this entry is read back as
    // "Log/".
    EXPECT_EQ(TLZipAddFolder(zip, L"Log\\"), TLZIP_OK);
    EXPECT_EQ(TLZipAdd(zip, L"Log\\Lumo_1.txt", Wide(Source("Lumo_1.txt", log)).c_str()), TLZIP_OK);
    EXPECT_FALSE(fs::exists(Archive()));   // appears only when complete
    ASSERT_EQ(TLCloseZipZ(zip), TLZIP_OK);
    ASSERT_TRUE(fs::exists(Archive()));

    HTLZIP unzip = TLOpenZip(Wide(Archive()).c_str(), nullptr);
    ASSERT_NE(unzip, nullptr);
    STLZipEntry count;
    // Index -1 asks for the number of entries, which comes back in the index field: three files
    // and one folder make 4.
    ASSERT_EQ(TLGetZipItem(unzip, -1, count), TLZIP_OK);
    ASSERT_EQ(count.index, 4);

    struct Expected {
        const wchar_t* name;
        const std::string* bytes;
    };
    // Entries keep the order in which they were added. A null bytes pointer marks the folder
    // entry.
    const Expected expected[] = {{L"first.txt", &first}, {L"second.bin", &second}, {L"Log/", nullptr},
                                 {L"Log/Lumo_1.txt", &log}};
    for (int32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        STLZipEntry entry;
        ASSERT_EQ(TLGetZipItem(unzip, i, entry), TLZIP_OK);
        EXPECT_EQ(entry.index, i);
        EXPECT_EQ(entry.name, expected[i].name);
        // The caller chooses the target path and the stored name plays no part in it, so the
        // folder entry "Log/" becomes a directory named "entry2".
        const fs::path target = Scratch() / "out" / ("entry" + std::to_string(i));
        ASSERT_EQ(TLUnzipItem(unzip, i, Wide(target).c_str()), TLZIP_OK);
        if (expected[i].bytes == nullptr) {
            EXPECT_EQ(entry.uncompressedSize, 0u);
            EXPECT_TRUE(fs::is_directory(target));
        } else {
            EXPECT_EQ(entry.uncompressedSize, expected[i].bytes->size());
            EXPECT_EQ(ReadBytes(target), *expected[i].bytes);
        }
    }
    // Entries can be taken again, in any order.
    ASSERT_EQ(TLUnzipItem(unzip, 0, Wide(Scratch() / "out" / "again").c_str()), TLZIP_OK);
    EXPECT_EQ(ReadBytes(Scratch() / "out" / "again"), first);
    EXPECT_EQ(CloseZipU(unzip), TLZIP_OK);
}

TEST_F(ZipArchive, ArchiveNamesNeverCarryPathsOutOfTheirFolder)
{
    const fs::path source = Source("s.txt", "s");
    HTLZIP zip = TLCreateZip(Wide(Archive()).c_str(), nullptr);
    ASSERT_NE(zip, nullptr);
    // Covers parent steps at the start and in the middle, absolute paths with either slash, drive
    // prefixes with and without a slash, empty and "." components, and a control character. Files
    // and folders must be refused alike.
    const wchar_t* refused[] = {L"../x", L"a/../../x", L"..\\x", L"/etc/x", L"\\x", L"C:\\x", L"c:x", L"",
                                L"a//b", L"./x", L"a\nb"};
    for (const wchar_t* name : refused) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(name)));
        EXPECT_EQ(TLZipAdd(zip, name, Wide(source).c_str()), TLZIP_E_NAME);
        EXPECT_EQ(TLZipAddFolder(zip, name), TLZIP_E_NAME);
    }
    EXPECT_EQ(TLZipAdd(zip, nullptr, Wide(source).c_str()), TLZIP_E_NAME);
    EXPECT_EQ(TLZipAdd(zip, L"Log\\", Wide(source).c_str()), TLZIP_E_NAME);   // a file is no folder
    EXPECT_EQ(TLZipAdd(zip, L"Log/", Wide(source).c_str()), TLZIP_E_NAME);
    EXPECT_EQ(TLZipAdd(zip, L"a..b.txt", Wide(source).c_str()), TLZIP_OK);   // dots inside a name are fine
    ASSERT_EQ(TLCloseZipZ(zip), TLZIP_OK);

    HTLZIP unzip = TLOpenZip(Wide(Archive()).c_str(), nullptr);
    ASSERT_NE(unzip, nullptr);
    STLZipEntry count;
    ASSERT_EQ(TLGetZipItem(unzip, -1, count), TLZIP_OK);
    // Only "a..b.txt" was stored: a refused name adds no entry and leaves the archive usable.
    EXPECT_EQ(count.index, 1);
    CloseZipU(unzip);
}

TEST_F(ZipArchive, BadHandlesAndIndicesGiveTheirCodesAndWriteNothing)
{
    MakeSingleEntryArchive("abc");
    const fs::path target = Scratch() / "out" / "t";
    STLZipEntry entry;
    EXPECT_EQ(TLGetZipItem(nullptr, 0, entry), TLZIP_E_HANDLE);
    EXPECT_EQ(TLUnzipItem(nullptr, 0, Wide(target).c_str()), TLZIP_E_HANDLE);
    EXPECT_EQ(TLZipAdd(nullptr, L"x", Wide(Source("x", "x")).c_str()), TLZIP_E_HANDLE);
    EXPECT_EQ(TLZipAddFolder(nullptr, L"x"), TLZIP_E_HANDLE);
    EXPECT_EQ(TLCloseZipZ(nullptr), TLZIP_E_HANDLE);
    EXPECT_EQ(CloseZipU(nullptr), TLZIP_E_HANDLE);

    HTLZIP unzip = TLOpenZip(Wide(Archive()).c_str(), nullptr);
    ASSERT_NE(unzip, nullptr);
    // The archive has one entry, so 0 is the only valid index. 1 is just past the end and -2 just
    // below the special value -1, which is left out because TLGetZipItem answers it with the
    // count.
    for (int32_t index : {1, 2, -2, INT32_MAX}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(TLGetZipItem(unzip, index, entry), TLZIP_E_INDEX);
        EXPECT_EQ(TLUnzipItem(unzip, index, Wide(target).c_str()), TLZIP_E_INDEX);
    }
    // A reading handle is not a writing one.
    EXPECT_EQ(TLZipAdd(unzip, L"x", Wide(Source("x", "x")).c_str()), TLZIP_E_HANDLE);
    // The wrong close function must not release the handle: the CloseZipU that follows still
    // succeeds.
    EXPECT_EQ(TLCloseZipZ(unzip), TLZIP_E_HANDLE);
    EXPECT_EQ(CloseZipU(unzip), TLZIP_OK);
    EXPECT_EQ(CloseZipU(unzip), TLZIP_E_HANDLE);   // closed handles are known as such
    // None of the failed unzip calls above, whether for a bad handle or a bad index, may have
    // created the target.
    EXPECT_FALSE(fs::exists(target));
}

TEST_F(ZipArchive, PasswordsAreRefused)
{
    MakeSingleEntryArchive("abc");
    EXPECT_EQ(TLCreateZip(Wide(Scratch() / "p.zip").c_str(), "secret"), nullptr);
    EXPECT_EQ(TLCreateZip(Wide(Scratch() / "p.zip").c_str(), ""), nullptr);
    // The archive itself is valid, so the null handle can only come from the password argument.
    EXPECT_EQ(TLOpenZip(Wide(Archive()).c_str(), "secret"), nullptr);
    EXPECT_FALSE(fs::exists(Scratch() / "p.zip"));
}

// Covers a file with other content, a missing file, a folder in place of a file, and a new archive
// in a folder that doesn't exist. The last one fails at creation already, not at the close.
TEST_F(ZipArchive, OpeningWhatIsNotAnArchiveGivesNoHandle)
{
    WriteBytes(Scratch() / "text.zip", "this is not a zip archive at all");
    EXPECT_EQ(TLOpenZip(Wide(Scratch() / "text.zip").c_str(), nullptr), nullptr);
    EXPECT_EQ(TLOpenZip(Wide(Scratch() / "missing.zip").c_str(), nullptr), nullptr);
    EXPECT_EQ(TLOpenZip(Wide(Scratch()).c_str(), nullptr), nullptr);
    EXPECT_EQ(TLCreateZip(Wide(Scratch() / "no" / "folder.zip").c_str(), nullptr), nullptr);
}

TEST_F(ZipArchive, MissingSourceFailsWithoutSpoilingTheArchive)
{
    HTLZIP zip = TLCreateZip(Wide(Archive()).c_str(), nullptr);
    ASSERT_NE(zip, nullptr);
    // A source that can't be opened is reported before anything is added, so the handle stays good
    // and "here.txt" below gets index 0.
    EXPECT_EQ(TLZipAdd(zip, L"gone.txt", Wide(Scratch() / "in" / "gone.txt").c_str()), TLZIP_E_OPEN);
    EXPECT_EQ(TLZipAdd(zip, L"here.txt", Wide(Source("here.txt", "here")).c_str()), TLZIP_OK);
    ASSERT_EQ(TLCloseZipZ(zip), TLZIP_OK);
    HTLZIP unzip = TLOpenZip(Wide(Archive()).c_str(), nullptr);
    ASSERT_NE(unzip, nullptr);
    STLZipEntry entry;
    ASSERT_EQ(TLGetZipItem(unzip, 0, entry), TLZIP_OK);
    EXPECT_EQ(entry.name, L"here.txt");
    EXPECT_EQ(TLGetZipItem(unzip, 1, entry), TLZIP_E_INDEX);
    CloseZipU(unzip);
}

// Separates harmless failures from spoiling ones. A bad name or a source that can't be opened
// leaves the new archive usable, whereas a read error in the middle of an entry makes later adds
// and the close fail. The older archive must stay unchanged throughout.
TEST_F(ZipArchive, OlderArchiveSurvivesAFailedAddByteForByte)
{
    MakeSingleEntryArchive("old content");
    const std::string old = ReadBytes(Archive());

    HTLZIP zip = TLCreateZip(Wide(Archive()).c_str(), nullptr);
    ASSERT_NE(zip, nullptr);
    EXPECT_EQ(TLZipAdd(zip, L"new.txt", Wide(Source("new.txt", "new")).c_str()), TLZIP_OK);
    EXPECT_EQ(TLZipAdd(zip, L"../x", Wide(Source("x", "x")).c_str()), TLZIP_E_NAME);
    EXPECT_EQ(TLZipAdd(zip, L"gone", Wide(Scratch() / "gone").c_str()), TLZIP_E_OPEN);
    EXPECT_EQ(ReadBytes(Archive()), old);
    // A source that fails half-way spoils the archive: nothing replaces the older one.
    EXPECT_EQ(TLZipAdd(zip, L"mem", L"/proc/self/mem"), TLZIP_E_READ);
    // On Linux /proc/self/mem can be opened, but reading at address 0 fails, which gives the read
    // error above. From then on even a good source is answered with the write code.
    EXPECT_EQ(TLZipAdd(zip, L"later.txt", Wide(Source("later.txt", "later")).c_str()), TLZIP_E_WRITE);
    EXPECT_EQ(ReadBytes(Archive()), old);
    EXPECT_EQ(TLCloseZipZ(zip), TLZIP_E_WRITE);
    EXPECT_EQ(ReadBytes(Archive()), old);
}

TEST_F(ZipArchive, OlderArchiveSurvivesAWriteFailureByteForByte)
{
    MakeSingleEntryArchive("old content");
    const std::string old = ReadBytes(Archive());
    const std::string big = Pattern(200000);
    // About a seventh of the 200000 bytes, some 28000, have arbitrary values, so the packed entry
    // stays well above even the largest limit and the failure is certain in each round.
    for (uint64_t limit : {0u, 40u, 5000u}) {
        SCOPED_TRACE(limit);
        HTLZIP zip = TLCreateZip(Wide(Archive()).c_str(), nullptr);
        ASSERT_NE(zip, nullptr);
        // Set after TLCreateZip, so that creation succeeds and the failure falls into the add or
        // the close.
        platform::AtomicFile::SetWriteLimitForTesting(limit);
        const int added = TLZipAdd(zip, L"big.bin", Wide(Source("big.bin", big)).c_str());
        const int closed = TLCloseZipZ(zip);
        platform::AtomicFile::SetWriteLimitForTesting(std::nullopt);
        // The add may or may not notice the failure itself, but the close must report it in either
        // case; this check also prints both codes.
        EXPECT_TRUE(added == TLZIP_E_WRITE || closed == TLZIP_E_WRITE) << added << " " << closed;
        EXPECT_EQ(closed, TLZIP_E_WRITE);
        EXPECT_EQ(ReadBytes(Archive()), old);
    }
    // No temporary file is left behind.
    size_t files = 0;
    // The iteration doesn't descend into "in" and "out", so archive.zip is the one regular file
    // expected.
    for (const auto& item : fs::directory_iterator(Scratch()))
        files += item.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1u);
}

TEST_F(ZipArchive, DamagedEntryFailsWithReadCodeAndLeavesNoTarget)
{
    const std::string text = Pattern(5000);
    MakeSingleEntryArchive(text);
    std::string bytes = ReadBytes(Archive());
    // The data follow the 30-byte local header, the name and the extra field.
    const size_t nameLength = uint8_t(bytes[26]) | uint8_t(bytes[27]) << 8;
    // ZIP stores these numbers with the low byte first. The casts to uint8_t keep bytes above 127
    // from becoming negative. With the 5-letter name "a.txt" and no extra field the data would
    // start at 35.
    const size_t extraLength = uint8_t(bytes[28]) | uint8_t(bytes[29]) << 8;
    const size_t data = 30 + nameLength + extraLength;
    // Three of the four size bytes are enough for entries below 16 MiB.
    const size_t compressed = uint8_t(bytes[18]) | uint8_t(bytes[19]) << 8 | uint8_t(bytes[20]) << 16;
    // Keeps the three offsets below distinct and inside the data. It also catches a size of 0,
    // which ZIP allows here when the sizes follow the data.
    ASSERT_GT(compressed, 20u);

    // Damage in the middle, near the end and near the start: the later it lies, the more output
    // may have been produced before the error shows.
    for (size_t offset : {data + compressed / 2, data + compressed - 3, data + 1}) {
        SCOPED_TRACE(offset);
        std::string damaged = bytes;
        damaged[offset] = static_cast<char>(~damaged[offset]);
        WriteBytes(Scratch() / "damaged.zip", damaged);
        HTLZIP unzip = TLOpenZip(Wide(Scratch() / "damaged.zip").c_str(), nullptr);
        // Opening still succeeds because the damage lies in the entry's data, not in the
        // directory.
        ASSERT_NE(unzip, nullptr);
        const fs::path target = Scratch() / "out" / "a.txt";
        EXPECT_EQ(TLUnzipItem(unzip, 0, Wide(target).c_str()), TLZIP_E_READ);
        EXPECT_FALSE(fs::exists(target));
        CloseZipU(unzip);
    }
    // Also catches leftovers under names other than the target's.
    EXPECT_TRUE(fs::is_empty(Scratch() / "out"));
}

TEST_F(ZipArchive, FailedUnzipKeepsAnExistingTarget)
{
    MakeSingleEntryArchive(Pattern(5000));
    std::string bytes = ReadBytes(Archive());
    // Offset 40 lies beyond the 30-byte header and the 5-byte name, and inverting the bits
    // guarantees a changed byte.
    bytes[40] = static_cast<char>(~bytes[40]);
    WriteBytes(Scratch() / "damaged.zip", bytes);
    const fs::path target = Scratch() / "out" / "keep.txt";
    WriteBytes(target, "previous");
    HTLZIP unzip = TLOpenZip(Wide(Scratch() / "damaged.zip").c_str(), nullptr);
    ASSERT_NE(unzip, nullptr);
    EXPECT_EQ(TLUnzipItem(unzip, 0, Wide(target).c_str()), TLZIP_E_READ);
    EXPECT_EQ(ReadBytes(target), "previous");
    // The entry is damaged too, yet the missing target folder decides the code: write, not read.
    EXPECT_EQ(TLUnzipItem(unzip, 0, Wide(Scratch() / "no" / "folder" / "x").c_str()), TLZIP_E_WRITE);
    CloseZipU(unzip);
}

TEST_F(ZipArchive, NonAsciiNamesRoundTrip)
{
    HTLZIP zip = TLCreateZip(Wide(Archive()).c_str(), nullptr);
    ASSERT_NE(zip, nullptr);
    // Checks a character outside ASCII together with the change from backslash to slash.
    ASSERT_EQ(TLZipAdd(zip, L"Scripts\\\u00B5scan.fs", Wide(Source("u.fs", "x")).c_str()), TLZIP_OK);
    ASSERT_EQ(TLCloseZipZ(zip), TLZIP_OK);
    HTLZIP unzip = TLOpenZip(Wide(Archive()).c_str(), nullptr);
    ASSERT_NE(unzip, nullptr);
    STLZipEntry entry;
    ASSERT_EQ(TLGetZipItem(unzip, 0, entry), TLZIP_OK);
    EXPECT_EQ(entry.name, L"Scripts/\u00B5scan.fs");
    CloseZipU(unzip);
}

}  // namespace

namespace {

// Opens a damaged archive and unpacks every entry: each either arrives whole or fails and leaves
// no file; nothing crashes.
void UnpackEverything(const fs::path& archivePath, const fs::path& outFolder, const std::string& expected)
{
    HTLZIP unzip = TLOpenZip(Wide(archivePath).c_str(), nullptr);
    // Damage may make the archive impossible to open, which is an accepted outcome.
    if (unzip == nullptr)
        return;
    STLZipEntry count;
    ASSERT_EQ(TLGetZipItem(unzip, -1, count), TLZIP_OK);
    for (int32_t i = 0; i < count.index; ++i) {
        STLZipEntry entry;
        ASSERT_EQ(TLGetZipItem(unzip, i, entry), TLZIP_OK);
        const fs::path target = outFolder / "t";
        const int result = TLUnzipItem(unzip, i, Wide(target).c_str());
        std::error_code ec;
        if (result == TLZIP_OK) {
            // A folder entry unpacks to a directory, which has no content to measure.
            if (fs::is_regular_file(target, ec)) {
                EXPECT_EQ(ReadBytes(target).size(), entry.uncompressedSize);
            }
            // Damage can alter the stored name or size, so the content is compared only where both
            // still match the original.
            if (entry.name == L"a.txt" && entry.uncompressedSize == expected.size()) {
                EXPECT_EQ(ReadBytes(target), expected);
            }
        } else {
            EXPECT_FALSE(fs::exists(target));
        }
        // Entries share one target path, so it must be cleared, file or directory, before the next
        // entry is checked.
        fs::remove_all(target, ec);
    }
    EXPECT_EQ(CloseZipU(unzip), TLZIP_OK);
}

}  // namespace

TEST_F(ZipArchive, TruncatedArchivesNeverCrashOrLeavePartialFiles)
{
    const std::string text = Pattern(600);
    MakeSingleEntryArchive(text);
    const std::string bytes = ReadBytes(Archive());
    // Tries every length from the empty file to one byte short of the whole. The small text keeps
    // the number of rounds low.
    for (size_t length = 0; length < bytes.size(); ++length) {
        SCOPED_TRACE(length);
        WriteBytes(Scratch() / "cut.zip", std::string_view(bytes).substr(0, length));
        UnpackEverything(Scratch() / "cut.zip", Scratch() / "out", text);
    }
}

TEST_F(ZipArchive, MutatedArchivesNeverCrashOrLeavePartialFiles)
{
    const std::string text = Pattern(600);
    HTLZIP zip = TLCreateZip(Wide(Archive()).c_str(), nullptr);
    ASSERT_NE(zip, nullptr);
    ASSERT_EQ(TLZipAdd(zip, L"a.txt", Wide(Source("a.txt", text)).c_str()), TLZIP_OK);
    // A folder name needs no trailing slash. The folder and the second file give the damage more
    // kinds of entry to hit.
    ASSERT_EQ(TLZipAddFolder(zip, L"Log"), TLZIP_OK);
    ASSERT_EQ(TLZipAdd(zip, L"Log/b.txt", Wide(Source("b.txt", "bb")).c_str()), TLZIP_OK);
    ASSERT_EQ(TLCloseZipZ(zip), TLZIP_OK);
    const std::string bytes = ReadBytes(Archive());

    // The fixed seed makes a failing round repeatable; the trace names its number.
    uint32_t state = 2024;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        // Drops the lowest bits, which repeat after short periods in such a generator.
        return state >> 8;
    };
    for (int round = 0; round < 250; ++round) {
        SCOPED_TRACE(round);
        std::string damaged = bytes;
        const int flips = 1 + static_cast<int>(next() % 4);
        // One to four bytes are overwritten; a position may come up twice or get its old value
        // again. Since C++17 the right side of an assignment is evaluated first, so the value is
        // drawn before the position, and reordering the calls would change the damage of every
        // round.
        for (int f = 0; f < flips; ++f)
            damaged[next() % damaged.size()] = static_cast<char>(next());
        WriteBytes(Scratch() / "mutated.zip", damaged);
        UnpackEverything(Scratch() / "mutated.zip", Scratch() / "out", text);
    }
}
