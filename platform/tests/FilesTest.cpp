/*
 * Exercises the platform file layer against the real file system: name checks, atomic replacement,
 * offset I/O, mapped views, private folders, copies and moves. Tests built on the fixture work in
 * a folder of their own, plant files there, run one operation, then read back contents, modes and
 * errno. Several finish by counting the folder's entries, which is how a leftover temporary file
 * shows up. Failures are provoked through two switches that outlive a single object, the write
 * limit and the forced move across file systems, so a test that sets one has to put it back. The
 * descriptor, /proc and memfd_create calls tie the code to Linux.
 */
#include "platform/Files.h"
#include "platform/UniqueFd.h"
#include "platform/testing/TestFolder.h"

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <thread>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

namespace {

// A fresh folder per test, removed afterwards.
class FilesTest : public ::testing::Test {
protected:
    void SetUp() override { m_folder = m_testFolder.Path(); }
    // The limit is static state of AtomicFile, not of one object. GoogleTest runs TearDown even
    // after an ASSERT has left the test body early, so a limit set there can't reach the next
    // test.
    void TearDown() override { AtomicFile::SetWriteLimitForTesting(std::nullopt); }
    // ASSERT_TRUE returns from this helper only. After a failed write the test is marked as
    // failed, but its body goes on.
    void WriteFile(const fs::path& p, std::string_view bytes)
    {
        ASSERT_TRUE(WriteFileAtomically(p, {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}));
    }
    // Counts direct children only. A link or a subfolder counts as one entry, whatever is behind
    // it.
    size_t EntriesInFolder() const
    {
        return static_cast<size_t>(std::distance(fs::directory_iterator(m_folder), fs::directory_iterator()));
    }

    // Lives as long as the fixture, so files and mappings held by locals of a test body are closed
    // before this folder goes away.
    lumo_test::TestFolder m_testFolder{"lumo-files"};
    fs::path m_folder;
};

}  // namespace

TEST(ContainedPath, RefusesNamesThatLeaveTheRoot)
{
    const fs::path root = fs::temp_directory_path() / "lumo-root";
    // Not every name here would climb out: "a//b", "a/", "./a" and the empty name are refused for
    // their form alone. Backslashes count as separators and "C:" as a drive on this platform too,
    // because stored names may use either style.
    for (const wchar_t* bad : {L"../x", L"/etc/passwd", L"a/../../b", L"C:\\x", L"C:x", L"\\x", L"", L"a//b", L"a/",
                               L"..", L"./a", L"a\\..\\..\\b"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ContainedPath(root, bad).has_value());
    }
    EXPECT_EQ(ContainedPath(root, L"Scripts/a.fs"), root / "Scripts" / "a.fs");
    EXPECT_EQ(ContainedPath(root, L"Scripts\\a.fs"), root / "Scripts" / "a.fs");
}

TEST_F(FilesTest, ContainedPathRefusesSymbolicLinkOutOfTheRoot)
{
    // "out/passwd" holds no ".." and looks harmless as text. Only following the link on disk shows
    // that it ends outside the root.
    fs::create_directory_symlink("/etc", m_folder / "out");
    EXPECT_FALSE(ContainedPath(m_folder, L"out/passwd").has_value());
}

TEST(StoredPath, AcceptsBothSeparators)
{
    EXPECT_EQ(FromStoredPath(L"data\\scan\\x.wz4"), fs::path("data/scan/x.wz4"));
    // The name is what follows the last separator of either kind, so a drive and its folders drop
    // away without being converted first.
    EXPECT_EQ(StoredFileName(L"C:\\data\\x.wz4"), L"x.wz4");
    EXPECT_EQ(StoredFileName(L"/data/y.wz4"), L"y.wz4");
    EXPECT_EQ(ToStoredPath(fs::path("a/b")), L"a/b");
}

TEST(FileNameChars, RefusesExactlyTheNineCharactersWindowsRefusesInAName)
{
    const std::wstring_view refused = L"\\/:*?\"<>|";
    // Guards the literal itself: each escape pair counts as one character, and the total below is
    // worked out from nine.
    ASSERT_EQ(refused.size(), 9U);
    for (const wchar_t c : refused) {
        SCOPED_TRACE(static_cast<int>(c));
        EXPECT_FALSE(IsValidFileNameChar(c));
    }
    // Every other character of the first 64 Ki, and a few beyond, a name may hold.
    int accepted = 0;
    // The counter is 32 bits wide, since a 16-bit one would wrap at 0xFFFF and never reach the
    // bound. With nine characters refused above, a total of 65536 - 9 = 65527 leaves no room for a
    // tenth.
    for (uint32_t code = 0; code < 0x10000; ++code)
        accepted += IsValidFileNameChar(static_cast<wchar_t>(code)) ? 1 : 0;
    EXPECT_EQ(accepted, 0x10000 - 9);
    // The last value lies beyond 16 bits and needs the 32-bit wchar_t of this platform. The
    // terminator L'\0' counts as accepted as well.
    for (const wchar_t c : {L'.', L' ', L'\0', L'\u00fb', L'\u221a', static_cast<wchar_t>(0x1F600)})
        EXPECT_TRUE(IsValidFileNameChar(c)) << static_cast<int>(c);
}

TEST_F(FilesTest, AtomicFileReplacesTargetOnCommit)
{
    const fs::path target = m_folder / "x.dat";
    WriteFile(target, "old contents");
    {
        // The inner block destroys the file object before the folder is counted, so the count
        // covers what the destructor leaves as well as the commit.
        AtomicFile file(target);
        ASSERT_TRUE(file.IsOpen());
        ASSERT_TRUE(file.Write(std::string_view("new")));
        // ReadFileBytes gives an optional, and an empty one equals no string, so a target that had
        // vanished would fail here too.
        EXPECT_EQ(ReadFileBytes(target), "old contents") << "nothing changes before the commit";
        ASSERT_TRUE(file.Commit());
    }
    EXPECT_EQ(ReadFileBytes(target), "new");
    EXPECT_EQ(EntriesInFolder(), 1u) << "no temporary file left behind";
}

TEST_F(FilesTest, AtomicFileWithInjectedWriteFailureLeavesOldFile)
{
    const fs::path target = m_folder / "x.dat";
    WriteFile(target, "old contents");
    // Set after the old contents are written, so those 12 bytes don't count against it. The limit
    // is inclusive: four bytes pass and the fifth is refused, by Write itself and not later by
    // Commit.
    AtomicFile::SetWriteLimitForTesting(4);
    AtomicFile file(target);
    EXPECT_TRUE(file.Write(std::string_view("1234")));
    EXPECT_FALSE(file.Write(std::string_view("5")));
    EXPECT_TRUE(file.Failed());
    // An empty write needs no room under the limit, so only the remembered failure can refuse it.
    EXPECT_FALSE(file.Write(std::string_view(""))) << "a failed file stays failed";
    EXPECT_FALSE(file.Commit());
    EXPECT_EQ(ReadFileBytes(target), "old contents");
    // The file object is still alive here, so the temporary file must already be gone without help
    // from the destructor.
    EXPECT_EQ(EntriesInFolder(), 1u);
}

TEST_F(FilesTest, AtomicFileNotCommittedLeavesOldFile)
{
    const fs::path target = m_folder / "x.dat";
    WriteFile(target, "old");
    {
        // Leaving the block without Commit is the case under test: the destructor has to drop the
        // half-written data and its temporary file.
        AtomicFile file(target);
        file.Write(std::string_view("half"));
    }
    EXPECT_EQ(ReadFileBytes(target), "old");
    EXPECT_EQ(EntriesInFolder(), 1u);
}

TEST_F(FilesTest, AtomicFileInReadOnlyFolderFails)
{
    const fs::path target = m_folder / "x.dat";
    WriteFile(target, "old");
    ASSERT_TRUE(m_testFolder.MakeReadOnly()) << "cannot make a folder read-only here";
    // The target exists, but its folder takes no new entry, so the rewrite can't begin. Write and
    // Commit must then fail too, and must not fall back to writing the target in place.
    AtomicFile file(target);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_FALSE(file.Write(std::string_view("new")));
    EXPECT_FALSE(file.Commit());
    EXPECT_EQ(ReadFileBytes(target), "old");
}

TEST_F(FilesTest, AtomicFileWritesAtOffsetsAndKeepsMode)
{
    const fs::path target = m_folder / "x.dat";
    WriteFile(target, "zz");
    ::chmod(target.c_str(), 0640);
    AtomicFile file(target);
    // Traced: "abcdef" puts the position at 6, WriteAt(1, "XY", 2) turns the bytes into "aXYdef"
    // without moving it, and "g" goes on the end, giving "aXYdefg".
    ASSERT_TRUE(file.Write(std::string_view("abcdef")));
    ASSERT_TRUE(file.WriteAt(1, "XY", 2));
    EXPECT_EQ(file.Position(), 6u);
    ASSERT_TRUE(file.Seek(6));
    ASSERT_TRUE(file.Write(std::string_view("g")));
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(ReadFileBytes(target), "aXYdefg");
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    // Without care the replacement would get a new file's mode; 0640 shows that the mode of the
    // old target is carried over. The mask strips the file type bits from st_mode.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(FilesTest, TempFileIsPrivateAndRemovedWhenClosed)
{
    // Kept outside the block because the name is needed after the TempFile is gone.
    fs::path path;
    {
        TempFile temp("~temp", m_folder);
        ASSERT_TRUE(temp.IsOpen());
        path = temp.Path();
        // rfind with position 0 can match only at the start, so this is a prefix test. The rest of
        // the name is left open.
        EXPECT_EQ(path.filename().string().rfind("~temp", 0), 0u);
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(FilesTest, MappedFileViewsAreAlignedAndBounded)
{
    // Declared before the mapping, so destroyed after it: the views go first, then the mapping,
    // then the file.
    TempFile temp("~temp", m_folder);
    MappedFile mapped;
    constexpr uint64_t kSize = 400000;   // not a multiple of the granularity
    ASSERT_TRUE(mapped.Create(temp.Descriptor(), kSize));
    // The file was new and nothing was written to it, so Create is what gives it this length.
    EXPECT_EQ(fs::file_size(temp.Path()), kSize);

    // Write every 32-bit value through windows that do not start on the granularity.
    constexpr size_t kWindow = 70001;
    for (uint64_t offset = 0; offset < kSize; offset += kWindow) {
        auto view = mapped.Map(offset, kWindow);
        ASSERT_TRUE(view.has_value());
        EXPECT_EQ(view->Offset(), offset);
        // Windows start at 0, 70001, 140002 and so on up to 350005, where only 400000 - 350005 =
        // 49995 bytes remain. A view is cut at the end of the file, not refused.
        EXPECT_EQ(view->Size(), std::min<uint64_t>(kWindow, kSize - offset));
        for (size_t i = 0; i < view->Size(); ++i)
            view->Data()[i] = static_cast<uint8_t>((offset + i) * 7);
    }
    // The views written above are gone by now, so their bytes must have reached the file itself. A
    // private mapping would lose them.
    auto whole = mapped.Map(0, kSize);
    ASSERT_TRUE(whole.has_value());
    for (uint64_t i = 0; i < kSize; ++i)
        ASSERT_EQ(whole->Data()[i], static_cast<uint8_t>(i * 7)) << i;

    EXPECT_FALSE(mapped.Map(kSize, 1).has_value()) << "an offset at the size gives no view";
    EXPECT_FALSE(mapped.Map(kSize + 100000, 1).has_value());
    EXPECT_FALSE(mapped.Map(0, 0).has_value());
    // Starts at 399997, so 3 of the 1000 bytes asked for exist. Together with the refusals above:
    // the offset must lie below the size and the length must not be zero, but the length may reach
    // past the end.
    auto tail = mapped.Map(kSize - 3, 1000);
    ASSERT_TRUE(tail.has_value());
    EXPECT_EQ(tail->Size(), 3u);
}

TEST(Folders, ProgramAndUserFoldersExist)
{
    EXPECT_TRUE(fs::is_directory(ProgramFolder()));
    // Ties the test to its own program's file name; renaming the test binary breaks this line and
    // the lookup below.
    EXPECT_TRUE(fs::exists(ProgramFolder() / "PlatformTests"));
    EXPECT_TRUE(fs::is_directory(RuntimeFolder()));
    EXPECT_EQ(FindBesideProgram("PlatformTests"), ProgramFolder() / "PlatformTests");
}

TEST_F(FilesTest, AtomicFileIntoMissingFolderFails)
{
    AtomicFile file(m_folder / "missing" / "x.dat");
    EXPECT_FALSE(file.IsOpen());
    EXPECT_FALSE(file.Write(std::string_view("new")));
    EXPECT_FALSE(file.Commit());
    // Opening must not create missing parent folders, not even as a side effect of failing.
    EXPECT_FALSE(fs::exists(m_folder / "missing"));
}

TEST_F(FilesTest, PlantedRuntimeFolderIsNotUsed)
{
    const std::string name = "lumo-" + std::to_string(::getuid());
    const fs::path plain = m_folder / name;
    const fs::path elsewhere = m_folder / "elsewhere";
    fs::create_directory(elsewhere);

    // plant puts an unsuitable entry under the plain name and returns false if it can't, in which
    // case the loop skips the case.
    struct Case { const char* what; std::function<bool()> plant; };
    // The open folder gets its 0777 from a separate chmod, because the umask would take bits away
    // from the mode given to mkdir.
    const Case cases[] = {
        {"a link to another folder", [&] { return ::symlink(elsewhere.c_str(), plain.c_str()) == 0; }},
        {"a folder open to everyone", [&] { return ::mkdir(plain.c_str(), 0700) == 0 && ::chmod(plain.c_str(), 0777) == 0; }},
        {"a folder of another user",
         [&] { return ::getuid() == 0 && ::mkdir(plain.c_str(), 0700) == 0 && ::chown(plain.c_str(), 12345, 12345) == 0; }},
        {"a plain file", [&] { return WriteFileAtomically(plain, {}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the previous case planted. On a link this removes the link itself, not the
        // folder it points to.
        fs::remove_all(plain);
        if (!c.plant())
            continue;   // only root can give a folder to someone else
        const fs::path chosen = PrivateFolderIn(m_folder);
        EXPECT_NE(chosen, plain);
        EXPECT_EQ(chosen.parent_path(), m_folder);
        struct stat st {};
        // lstat looks at the entry itself. With stat, a link to a suitable folder would pass as a
        // folder.
        ASSERT_EQ(::lstat(chosen.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_uid, ::getuid());
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(PrivateFolderIn(m_folder), chosen) << "every program must settle on the same folder";
        // Otherwise the next case would find this folder already there and would not show that one
        // gets created.
        fs::remove_all(chosen);
    }
    fs::remove_all(plain);
    EXPECT_EQ(PrivateFolderIn(m_folder), plain) << "a sound folder under the plain name is used";
}

TEST_F(FilesTest, AtomicFileNeverOpensOtherThreadsFilesToEveryone)
{
    // The umask belongs to the whole process, so code that changes it for a moment affects files
    // other threads create meanwhile. It is fixed at 022 so that a 0666 request should give 0644
    // wherever the test runs.
    const mode_t previous = ::umask(022);
    constexpr int kRounds = 300;
    std::atomic<bool> done{false};
    // A plain int is enough: only the creator thread changes it, and it is read after join.
    int openToOthers = 0;
    std::thread creator([&] {
        // Runs for at least kRounds and then on until the saving loop is done, so files are being
        // created during all of the saves.
        for (int i = 0; !done.load() || i < kRounds; ++i) {
            const fs::path file = m_folder / ("other" + std::to_string(i % 8));
            // O_EXCL makes the open fail on a file that already exists, whose mode would say
            // nothing about the umask in force now.
            const int fd = ::open(file.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0666);
            if (fd >= 0) {
                struct stat st {};
                if (::fstat(fd, &st) == 0 && (st.st_mode & 0002) != 0)
                    ++openToOthers;
                ::close(fd);
            }
            ::unlink(file.c_str());
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        const fs::path file = m_folder / ("saved" + std::to_string(i % 8));
        // With no old target there is no mode to carry over, so each save has to work out the
        // permissions of a new file. That is the step that might touch the umask.
        fs::remove(file);
        AtomicFile saved(file);
        saved.Commit();
    }
    done = true;
    creator.join();
    ::umask(previous);
    EXPECT_EQ(openToOthers, 0);
    struct stat st {};
    // "saved0" was last made in round 296 and is left in place. Its mode is 0666 without the 022
    // bits.
    ASSERT_EQ(::stat((m_folder / "saved0").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u) << "a new file gets the usual permissions";
}

TEST_F(FilesTest, AtomicFileCollectsSmallWritesAndKeepsTheirOrder)
{
    // Every kind of write against the same bytes kept in memory, across the collecting buffer's size.
    std::string expected;
    // The in-memory model of a file: writing past the end fills the gap with zeros, and writing
    // inside it changes bytes without changing the length.
    const auto put = [&expected](uint64_t offset, std::string_view bytes) {
        if (expected.size() < offset + bytes.size())
            expected.resize(offset + bytes.size(), '\0');
        expected.replace(offset, bytes.size(), bytes);
    };
    const fs::path path = m_folder / "mixed.dat";
    AtomicFile file(path);
    uint64_t position = 0;
    // The pieces add up to 168890 bytes: 20 + 270 + 3600 + 45000 + 120000 for numbers of one to
    // five digits, each with its comma.
    for (int i = 0; i < 30000; ++i) {   // small appends, well past one buffer
        const std::string piece = std::to_string(i) + ",";
        ASSERT_TRUE(file.Write(std::string_view(piece)));
        put(position, piece);
        position += piece.size();
    }
    ASSERT_TRUE(file.WriteAt(2, "HEAD", 4));                       // long since written out
    put(2, "HEAD");
    ASSERT_TRUE(file.WriteAt(position - 3, "xyz", 3));             // still collected
    put(position - 3, "xyz");
    // Two bytes replace existing ones and nine extend the file, yet the position stays where the
    // appends left it.
    ASSERT_TRUE(file.WriteAt(position - 2, "overlapping", 11));    // half collected, half new
    put(position - 2, "overlapping");
    const std::string big(200000, 'b');
    // Starts at the unmoved position, so it overwrites the nine bytes the previous write put
    // beyond it.
    ASSERT_TRUE(file.Write(std::string_view(big)));                // larger than the buffer
    put(position, big);
    position += big.size();
    // Going back and writing four bytes must not cut the file there; the expected length stays
    // 168890 + 200000.
    ASSERT_TRUE(file.Seek(100));
    ASSERT_TRUE(file.Write(std::string_view("back")));
    put(100, "back");
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(ReadFileBytes(path), expected);
}

TEST_F(FilesTest, ReadSomeAtStopsWhereTheFileEnds)
{
    const fs::path path = m_folder / "ten";
    WriteFile(path, "0123456789");
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd.IsOpen());
    struct Case { uint64_t offset; size_t size; const char* bytes; };
    const Case cases[] = {
        {0, 10, "0123456789"},
        {4, 3, "456"},
        {7, 8, "789"},
        {10, 4, ""},
        {1000, 4, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        char buffer[16] = {};
        const IoResult read = ReadSomeAt(fd.Get(), buffer, c.size, c.offset);
        // Reaching the end is no error: nError stays 0 and nDone tells how much there was, down to
        // nothing at or past the end.
        EXPECT_EQ(read.nError, 0);
        EXPECT_EQ(std::string(buffer, read.nDone), c.bytes);
        // ReadAllAt accepts only a full range. Asking for 8 bytes at offset 7 finds 3, so it
        // returns false where ReadSomeAt succeeds.
        EXPECT_EQ(ReadAllAt(fd.Get(), buffer, c.size, c.offset), std::strlen(c.bytes) == c.size);
    }
}

// Sizes around the chunk the rest is read in, a file that tells no size, and a missing one.
TEST_F(FilesTest, ReadFileBytesReadsWholeFilesOfAnySize)
{
    for (const size_t size : {size_t{0}, size_t{1}, size_t{65535}, size_t{65536}, size_t{200000}}) {
        SCOPED_TRACE(size);
        std::string bytes(size, '\0');
        // i * 7 alone repeats every 256 bytes, so all 64 KiB chunks would look alike. Adding i /
        // 251 shifts the pattern from chunk to chunk, and a swapped or repeated one shows.
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>(i * 7 + i / 251);
        const fs::path path = m_folder / "sized";
        WriteFile(path, bytes);
        EXPECT_EQ(ReadFileBytes(path), bytes);
    }
    // A reader that trusted the size would return nothing; it has to read on until the end is
    // reached.
    const auto status = ReadFileBytes("/proc/self/status");   // stat gives 0 bytes
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->rfind("Name:", 0), 0u);
    EXPECT_FALSE(ReadFileBytes(m_folder / "missing").has_value());
}

TEST_F(FilesTest, WholeRangeIoReportsTheError)
{
    const fs::path path = m_folder / "data";
    WriteFile(path, "abc");
    const UniqueFd readOnly(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(readOnly.IsOpen());
    EXPECT_FALSE(WriteAllAt(readOnly.Get(), "x", 1, 0));
    EXPECT_EQ(errno, EBADF);
    char buffer[4];
    // ReadSomeAt hands the error back in its result, while the calls that return bool leave it in
    // errno, which has to be read before another call changes it.
    EXPECT_EQ(ReadSomeAt(-1, buffer, sizeof buffer, 0).nError, EBADF);
    EXPECT_FALSE(ReadAllAt(-1, buffer, sizeof buffer, 0));
    EXPECT_EQ(errno, EBADF);
}

TEST_F(FilesTest, UniqueFdClosesWhatItOwnsOnce)
{
    // Asks the kernel about the number without changing it. A closed number can be handed out
    // again, so nothing may open a descriptor between the close and the check.
    const auto isOpen = [](int fd) { return ::fcntl(fd, F_GETFD) != -1; };
    const fs::path path = m_folder / "fd";
    WriteFile(path, "x");
    int raw = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(raw, 0);
    {
        UniqueFd first(raw);
        UniqueFd second(std::move(first));
        EXPECT_FALSE(first.IsOpen());
        EXPECT_EQ(second.Get(), raw);
        // Moves ownership back into the emptied object. When the block ends only this one may
        // close the descriptor.
        first = std::move(second);
        EXPECT_EQ(first.Get(), raw);
        EXPECT_TRUE(isOpen(raw));
    }
    EXPECT_FALSE(isOpen(raw));

    raw = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(raw, 0);
    {
        UniqueFd released(raw);
        EXPECT_EQ(released.Release(), raw);
    }
    // Release gave up ownership, so the descriptor outlives its object and would leak if the next
    // object didn't take it over.
    EXPECT_TRUE(isOpen(raw));
    UniqueFd reset(raw);
    EXPECT_TRUE(reset.Reset());
    EXPECT_FALSE(isOpen(raw));
    // Nothing is left to close by now, and that counts as success, not as a failed close.
    EXPECT_TRUE(reset.Reset());
}

TEST_F(FilesTest, AtomicFileCommitModesReplaceOrKeepAnExistingTarget)
{
    using Mode = AtomicFile::CommitMode;
    // left is what the target must hold after the commit, whether it succeeded or not.
    struct Case { const char* name; Mode mode; bool targetExists; bool committed; const char* left; };
    const Case cases[] = {
        {"replace-existing", Mode::ReplaceTarget, true, true, "new"},
        {"replace-missing", Mode::ReplaceTarget, false, true, "new"},
        {"keep-existing", Mode::KeepExistingTarget, true, false, "old"},
        {"keep-missing", Mode::KeepExistingTarget, false, true, "new"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path target = m_folder / c.name;
        AtomicFile file(target);
        ASSERT_TRUE(file.Write(std::string_view("new")));
        // The target appears after the rewrite began, as another writer's file would.
        if (c.targetExists)
            WriteFile(target, "old");
        // The target was missing when the file was opened, so keeping it depends on a check made
        // at commit time. An answer remembered from the start would overwrite "old".
        EXPECT_EQ(file.Commit(c.mode), c.committed);
        EXPECT_EQ(file.CommitError(), c.committed ? 0 : EEXIST);
        EXPECT_EQ(ReadFileBytes(target).value_or(""), c.left);
    }
    // One target per case and no temporary file, also for the commit that was refused.
    EXPECT_EQ(EntriesInFolder(), std::size(cases));
}

TEST_F(FilesTest, AtomicFileKeepingTargetsNeverReplacesALink)
{
    const fs::path elsewhere = m_folder / "elsewhere";
    WriteFile(elsewhere, "theirs");
    const fs::path target = m_folder / "link";
    fs::create_symlink(elsewhere, target);
    AtomicFile file(target);
    ASSERT_TRUE(file.Write(std::string_view("mine")));
    // The name is taken by the link itself, so the commit must neither replace the link nor write
    // through it to the file behind it.
    EXPECT_FALSE(file.Commit(AtomicFile::CommitMode::KeepExistingTarget));
    EXPECT_TRUE(fs::is_symlink(target));
    EXPECT_EQ(ReadFileBytes(elsewhere).value_or(""), "theirs");
    EXPECT_EQ(EntriesInFolder(), 2u);
}

TEST(TestFolderSupport, ReadOnlyFolderRefusesNewFilesForEveryUserAndIsRemovedAfterwards)
{
    fs::path kept;
    {
        lumo_test::TestFolder folder("lumo-support");
        kept = folder.Path();
        ASSERT_TRUE(fs::is_directory(kept));
        const fs::path inner = folder / "inner";
        fs::create_directory(inner);
        ASSERT_TRUE(folder.MakeReadOnly(inner));
        // Mode bits alone don't stop root, so the test tries to create a file instead of looking
        // at the folder's mode.
        const int fd = ::open((inner / "x").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        EXPECT_LT(fd, 0) << "a read-only folder took a new file";
        if (fd >= 0)
            ::close(fd);
        folder.MakeWritable();
        const int again = ::open((inner / "x").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        EXPECT_GE(again, 0);
        if (again >= 0)
            ::close(again);
        // Left read-only on purpose, now with a file inside: the destructor has to undo this by
        // itself or it couldn't empty the folder.
        ASSERT_TRUE(folder.MakeReadOnly(inner));
    }
    EXPECT_FALSE(fs::exists(kept));
}

TEST_F(FilesTest, CopyAllAtCopiesARangeInTheKernelOrThroughMemory)
{
    const fs::path source = m_folder / "source";
    std::string bytes(300000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 31 % 251);
    WriteFile(source, bytes);
    const UniqueFd from(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(from.IsOpen());
    const fs::path target = m_folder / "target";
    // A file beside the source is copied in the kernel; memory of another file system is not.
    UniqueFd sameFolder(::open(target.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    UniqueFd otherFileSystem(::memfd_create("copy-target", MFD_CLOEXEC));
    ASSERT_TRUE(sameFolder.IsOpen());
    ASSERT_TRUE(otherFileSystem.IsOpen());
    // Both targets must give the same result, so a caller needn't know which way the bytes
    // travelled.
    for (const int to : {sameFolder.Get(), otherFileSystem.Get()}) {
        SCOPED_TRACE(to);
        // Source and target offsets differ, so mixing them up would show in the comparison below.
        ASSERT_TRUE(CopyAllAt(from.Get(), 1000, to, 16, 250000));
        std::string copied(250000, '\0');
        ASSERT_TRUE(ReadAllAt(to, copied.data(), copied.size(), 16));
        EXPECT_EQ(copied, bytes.substr(1000, 250000));
        // 100000 + 250000 passes the source's 300000 bytes. Only 200000 can be copied, and a short
        // copy counts as failure.
        EXPECT_FALSE(CopyAllAt(from.Get(), 100000, to, 0, 250000)) << "the source ends first";
    }
}

TEST(MakeTempFolder, MakesANewPrivateFolderEachTime)
{
    const fs::path first = platform::MakeTempFolder("lumo-test-");
    const fs::path second = platform::MakeTempFolder("lumo-test-");
    struct stat st {};
    ASSERT_EQ(::lstat(first.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::getuid());
    EXPECT_NE(first, second);
    EXPECT_EQ(first.parent_path(), fs::temp_directory_path());
    EXPECT_EQ(first.filename().string().rfind("lumo-test-", 0), 0u);
    // These folders lie in the system's temporary folder with no fixture to remove them.
    fs::remove_all(first);
    fs::remove_all(second);
}

TEST(MakeTempFolder, RefusesAPrefixThatLeavesTheTemporaryFolder)
{
    // A separator would place the folder somewhere else. The bare dot names are refused as well,
    // and by an exception, so no caller can go on with an unusable path.
    for (const char* prefix : {"../x", "a/b", "..", "."}) {
        SCOPED_TRACE(prefix);
        EXPECT_THROW(platform::MakeTempFolder(prefix), std::runtime_error);
    }
}

// Moves within one file system and, with the rename made to cross file systems, by copy.
TEST_F(FilesTest, MoveFileNoReplaceMovesAndNeverOverwrites)
{
    struct Case { const char* name; bool across; bool destinationExists; bool moved; int error; };
    const Case cases[] = {
        {"same-free", false, false, true, 0},
        {"same-taken", false, true, false, EEXIST},
        {"across-free", true, false, true, 0},
        {"across-taken", true, true, false, EEXIST},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path from = m_folder / (std::string(c.name) + ".src");
        const fs::path to = m_folder / (std::string(c.name) + ".dst");
        WriteFile(from, "data of the move");
        ASSERT_EQ(::chmod(from.c_str(), 0640), 0);
        if (c.destinationExists)
            WriteFile(to, "someone else's file");
        // TearDown doesn't clear this switch, so it is on only around the call, with no ASSERT in
        // between that could leave it set.
        SetMoveAcrossFileSystemsForTesting(c.across);
        errno = 0;
        const bool moved = MoveFileNoReplace(from, to);
        // Saved at once, because the calls that follow may change errno.
        const int error = errno;
        SetMoveAcrossFileSystemsForTesting(false);
        EXPECT_EQ(moved, c.moved);
        if (!c.moved) {
            EXPECT_EQ(error, c.error);
        }
        EXPECT_EQ(fs::exists(from), !c.moved);
        EXPECT_EQ(ReadFileBytes(to).value_or(""), c.moved ? "data of the move" : "someone else's file");
        if (c.moved) {
            // The mode has to survive both ways. A rename keeps it by nature, while a copy must
            // set it on the new file.
            EXPECT_EQ(fs::status(to).permissions() & fs::perms::all, fs::perms(0640));
        } else {
            EXPECT_EQ(ReadFileBytes(from).value_or(""), "data of the move");
        }
    }
    // No temporary copy is left behind by any case.
    EXPECT_EQ(EntriesInFolder(), 2 * std::size(cases) - 2);
}

TEST_F(FilesTest, MoveFileNoReplaceKeepsTheSourceWhenTheCopyFails)
{
    const fs::path from = m_folder / "source.wz4";
    const fs::path to = m_folder / "target.wz4";
    const std::string bytes(200000, 'x');
    WriteFile(from, bytes);
    SetMoveAcrossFileSystemsForTesting(true);
    // The limit belongs to AtomicFile and stops the copy after 1000 of 200000 bytes. The source
    // may be removed only once the whole copy stands under its new name.
    AtomicFile::SetWriteLimitForTesting(1000);
    EXPECT_FALSE(MoveFileNoReplace(from, to));
    AtomicFile::SetWriteLimitForTesting(std::nullopt);
    SetMoveAcrossFileSystemsForTesting(false);
    EXPECT_EQ(ReadFileBytes(from).value_or(""), bytes);
    EXPECT_FALSE(fs::exists(to));
    EXPECT_EQ(EntriesInFolder(), 1u);
}

TEST_F(FilesTest, MoveFileNoReplaceFailsForAMissingSourceOrEmptyNames)
{
    const fs::path to = m_folder / "target";
    // Both routes must refuse the same input, so callers see no difference between a rename and a
    // copy.
    for (const bool across : {false, true}) {
        SCOPED_TRACE(across);
        SetMoveAcrossFileSystemsForTesting(across);
        EXPECT_FALSE(MoveFileNoReplace(m_folder / "missing", to));
        EXPECT_FALSE(MoveFileNoReplace(fs::path(), to));
        EXPECT_FALSE(MoveFileNoReplace(m_folder / "missing", fs::path()));
        SetMoveAcrossFileSystemsForTesting(false);
    }
    EXPECT_EQ(EntriesInFolder(), 0u);
}

TEST_F(FilesTest, CopyFileNoReplaceCopiesWholeOrNotAtAllAndNeverOverwrites)
{
    const fs::path from = m_folder / "source.wz4";
    const std::string bytes(200000, 'y');
    WriteFile(from, bytes);
    ASSERT_EQ(::chmod(from.c_str(), 0640), 0);

    const fs::path copy = m_folder / "copy.wz4";
    // Unlike a move, the copy leaves the source in place; contents and mode must match it.
    ASSERT_TRUE(CopyFileNoReplace(from, copy));
    EXPECT_EQ(ReadFileBytes(copy).value_or(""), bytes);
    EXPECT_EQ(fs::status(copy).permissions() & fs::perms::all, fs::perms(0640));
    EXPECT_EQ(ReadFileBytes(from).value_or(""), bytes);

    const fs::path taken = m_folder / "taken.wz4";
    WriteFile(taken, "someone else's file");
    errno = 0;
    EXPECT_FALSE(CopyFileNoReplace(from, taken));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(ReadFileBytes(taken).value_or(""), "someone else's file");

    // A full disk is told as one and leaves no part of the copy.
    AtomicFile::SetWriteLimitForTesting(1000);
    errno = 0;
    const bool copied = CopyFileNoReplace(from, m_folder / "full.wz4");
    const int error = errno;
    AtomicFile::SetWriteLimitForTesting(std::nullopt);
    EXPECT_FALSE(copied);
    // The injected limit is reported with the same error a full disk gives.
    EXPECT_EQ(error, ENOSPC);

    EXPECT_FALSE(CopyFileNoReplace(m_folder / "missing", m_folder / "none.wz4"));
    EXPECT_FALSE(CopyFileNoReplace(m_folder, m_folder / "folder.wz4")) << "only plain files";
    EXPECT_FALSE(CopyFileNoReplace(fs::path(), m_folder / "none.wz4"));
    EXPECT_EQ(EntriesInFolder(), 3u) << "the source, the copy and the file that was there";
}

TEST_F(FilesTest, ReadFileBytesReadsWholeFilesWhateverTheirSizeSays)
{
    std::string large(3 * 65536 + 17, '\0');
    for (size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>(i * 7);
    const std::pair<const char*, std::string> files[] = {{"empty", ""}, {"one", "x"}, {"large", large}};
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        WriteFile(m_folder / name, bytes);
        // An empty file must give an empty string, which is not the same as the empty optional a
        // missing file gives.
        EXPECT_EQ(ReadFileBytes(m_folder / name), bytes);
    }
    // A /proc file reports size 0 but has contents.
    const auto status = ReadFileBytes("/proc/self/status");
    ASSERT_TRUE(status);
    EXPECT_NE(status->find("Name:"), std::string::npos);
    EXPECT_FALSE(ReadFileBytes(m_folder / "missing"));
    // Linux lets a folder be opened for reading and fails only at the read, so that later error
    // must also end in no value instead of empty contents.
    EXPECT_FALSE(ReadFileBytes(m_folder));
}
