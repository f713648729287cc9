/*
 * Drives the ring buffer of image files through its whole cycle: StartPage opens a file and clears
 * out the oldest one in a full folder, AddPageInfo queues lines or history information,
 * PumpAllData writes the queue, and CloseRingBufferFile ends the file. MoveFile then takes the
 * closed file elsewhere. CRingBuffer is a single shared instance, so the fixture destroys it after
 * each test. Results are judged from the files on disk, read back with a separate
 * CKyvFileProcessor, and from page reference counts and log texts. The last test runs the buffer
 * beside the page saver and the file saver.
 */
#include "kzo/items/RingBuffer.h"

#include <sys/stat.h>

#include <optional>
#include <thread>
#include <utility>

#include "kzo/items/KyvFileSaver.h"
#include "kzo/items/KyvPageSaver.h"
#include "kzo/tests/SaverTestPages.h"
#include "qmvfileformat/KyvPage.h"
#include "qmvfileformat/QmvFileFormat.h"

using namespace savertest;

namespace {

class RingBufferTest : public SaverTest {
protected:
    // The move switch and the ring buffer outlive a test object, so both are put back here, even
    // when a test stops early at a failed ASSERT. Destroy still writes queued lines and closes an
    // open file, which is why it comes before the base class tears down.
    void TearDown() override
    {
        platform::SetMoveAcrossFileSystemsForTesting(false);
        CRingBuffer::Destroy();
        SaverTest::TearDown();
    }

    fs::path ImageFolder() const { return m_folder / "Image"; }

    // Starts a file for one page in the image folder.
    std::wstring StartFile(CHeldPage& page, int32_t nMaxFiles = 10, uint32_t unPages = 1)
    {
        // EXPECT is used because the ASSERT macros cannot return from a function that has a
        // result. With the defaults the file takes one page and the folder may hold ten files.
        EXPECT_TRUE(CRingBuffer::GetInstance()->StartPage(m_folder.Path().wstring(), L"Image", unPages, page.Get(), nMaxFiles));
        return CRingBuffer::GetInstance()->GetCurrentRBFileName();
    }
};

// When the file came into being ({-1, 0} when that cannot be told).
std::pair<int64_t, uint32_t> BornAt(const fs::path& file)
{
    struct statx stx {};
    // AT_SYMLINK_NOFOLLOW asks about the entry itself and not about the target of a link.
    if (::statx(AT_FDCWD, file.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME, &stx) != 0)
        return {-1, 0};
    // Not every file system records a birth time. stx_mask tells which fields were filled in, and
    // without the birth time the modification time takes its place.
    const auto& time = (stx.stx_mask & STATX_BTIME) != 0 ? stx.stx_btime : stx.stx_mtime;
    return std::pair<int64_t, uint32_t>{time.tv_sec, time.tv_nsec};
}

// Ring-buffer files named "RB_<letter>.wz4", made one after the other from the last letter to
// the first, so that the oldest file has the last name: creation time and name order disagree.
// Each file is made again until its time differs from its predecessor's (file times are coarse).
// The oldest file's page may name a history folder.
std::vector<fs::path> MakeOldFiles(const fs::path& folder, int n, const std::wstring& strOldestHistory = {})
{
    fs::create_directories(folder);
    std::vector<fs::path> files;
    // This start value differs from the {-1, 0} that BornAt returns on failure, so the first file
    // is accepted at its first attempt.
    std::pair<int64_t, uint32_t> previous{-2, 0};
    for (int i = n - 1; i >= 0; --i) {
        // With n = 3 the files are made as RB_C, RB_B, RB_A, so files.front() is RB_C, the oldest
        // with the last name. The scheme has a letter for up to 26 files.
        const fs::path file = folder / ("RB_" + std::string(1, static_cast<char>('A' + i)) + ".wz4");
        for (int attempt = 0;; ++attempt) {
            CHeldPage page(L"old");
            // The vector stays empty until the first file is accepted, so each attempt at the
            // oldest file names the history folder again, and later files name none.
            if (files.empty() && !strOldestHistory.empty())
                page.Get()->UpdateHistoryInfo(strOldestHistory);
            std::list<CKyvPage*> pages{page.Get()};
            CKyvFileProcessor writer;
            EXPECT_EQ(writer.PutImageFile(file.wstring().c_str(), &pages, 1), 1);
            // Equal times would leave the order of two files open. The attempt limit ends the loop
            // on a file system whose times never differ; the last file made is then kept.
            if (BornAt(file) != previous || attempt > 1000000)
                break;
            // Removed first, because a file written over in place would keep its old birth time
            // and the loop would gain nothing.
            fs::remove(file);
        }
        previous = BornAt(file);
        files.push_back(file);
    }
    return files;
}

// Counts only names of the form that the ring buffer uses, which includes the file it has just
// made. The folder has to exist, or the iterator throws. Directory order is not defined, hence the
// sort.
std::vector<std::string> RingBufferFilesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("RB_") && name.ends_with(".wz4"))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The acquisition fills a line of the page.
void FillLine(CHeldPage& page, int line)
{
    tagRECT_SIZE rect;
    page.Get()->GetPageRect(rect);
    for (int x = 0; x < rect.width; ++x)
        page.Get()->GetPageData()[line * rect.width + x] = 1000 * (line + 1) + x;
}

// The lines of the page that the file holds (values as FillLine made them; the rest zero).
int LinesInFile(const fs::path& file, std::size_t nPage = 0)
{
    CKyvFileProcessor reader(file.wstring().c_str(), false, true, false);
    EXPECT_EQ(reader.GetLastResult(), CKyvFileProcessor::kResultRead);
    std::list<CKyvPage*> pages;
    reader.GetPageList(&pages);
    // A page number beyond the end gives -1, which keeps a missing page apart from a page with no
    // filled lines, which gives 0.
    if (pages.size() <= nPage)
        return -1;
    const CKyvPage* pPage = *std::next(pages.begin(), static_cast<long>(nPage));
    tagRECT_SIZE rect;
    pPage->GetPageRect(rect);
    int lines = 0;
    for (int y = 0; y < rect.height; ++y) {
        bool bFilled = true;
        for (int x = 0; x < rect.width; ++x)
            bFilled = bFilled && pPage->GetPageData()[y * rect.width + x] == 1000 * (y + 1) + x;
        if (bFilled)
            lines = y + 1;
    }
    return lines;
}

size_t PagesInFile(const fs::path& file)
{
    CKyvFileProcessor reader(file.wstring().c_str(), false, true, true);
    std::list<CKyvPage*> pages;
    reader.GetPageList(&pages);
    return pages.size();
}

}  // namespace

TEST_F(RingBufferTest, NewFileDeletesTheOldestByCreationTimeWhenTheFolderIsFull)
{
    struct Case { int existing; int32_t max; size_t left; bool oldestGone; };
    // Each start deletes at most one file and adds one. Ten files at a maximum of ten stay ten,
    // twelve stay twelve although ten are allowed, and nine grow to ten without a deletion.
    const Case cases[] = {
        {10, 10, 10, true},
        {12, 10, 12, true},   // the maximum was lowered: one file per new file
        {9, 10, 10, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.existing);
        fs::remove_all(ImageFolder());
        const auto files = MakeOldFiles(ImageFolder(), c.existing);
        CHeldPage page(L"Z");
        const fs::path current = StartFile(page, c.max);
        CRingBuffer::GetInstance()->CloseRingBufferFile();
        EXPECT_EQ(RingBufferFilesIn(ImageFolder()).size(), c.left);
        EXPECT_EQ(fs::exists(files.front()), !c.oldestGone) << files.front();
        // The files after the first must all survive. Deleting by name would take RB_A, the
        // newest, and be caught here.
        for (std::size_t i = 1; i < files.size(); ++i)
            EXPECT_TRUE(fs::exists(files[i])) << files[i];
        EXPECT_EQ(current.parent_path(), ImageFolder());
        EXPECT_TRUE(fs::exists(current));
    }
}

TEST_F(RingBufferTest, SecondPageOfAFrameOnlyAddsAHeader)
{
    MakeOldFiles(ImageFolder(), 10);
    CHeldPage first(L"Forward"), second(L"Backward");
    const fs::path current = StartFile(first, 10, 2);
    // No folder work and no deletion while the file is open.
    EXPECT_TRUE(CRingBuffer::GetInstance()->StartPage((m_folder / "elsewhere").wstring(), L"Image", 2, second.Get(), 1));
    CRingBuffer::GetInstance()->CloseRingBufferFile();
    EXPECT_FALSE(fs::exists(m_folder / "elsewhere"));
    EXPECT_EQ(RingBufferFilesIn(ImageFolder()).size(), 10u);
    EXPECT_EQ(PagesInFile(current), 2u);
    // The name outlives the closing of the file. MoveFile depends on this, since it is not told
    // which file to move.
    EXPECT_EQ(CRingBuffer::GetInstance()->GetCurrentRBFileName(), current.wstring());
}

TEST_F(RingBufferTest, StartPageFailsWhenTheFolderCannotBeMade)
{
    ASSERT_TRUE(platform::WriteFileAtomically(m_folder / "plain", {}));
    CHeldPage page(L"Z");
    // "plain" is a regular file, so no "Image" folder can be made below it, whatever rights the
    // test runs with.
    EXPECT_FALSE(CRingBuffer::GetInstance()->StartPage((m_folder / "plain").wstring(), L"Image", 1, page.Get(), 10));
    EXPECT_TRUE(CRingBuffer::GetInstance()->GetCurrentRBFileName().empty());
}

TEST_F(RingBufferTest, QueuedLinesAndHistoryReachTheFileInOrder)
{
    CHeldPage page(L"Z", 4, 5);
    const fs::path current = StartFile(page);
    CRingBuffer* pBuffer = CRingBuffer::GetInstance();
    FillLine(page, 0);
    FillLine(page, 1);
    // The number is the count of lines filled so far, not of lines added since the last call. The
    // lines have to be in the page before the entry is queued.
    pBuffer->AddPageInfo(page.Get(), SKyvPageSaveInfo::kPageData, 2);
    ASSERT_TRUE(pBuffer->PumpAllData());
    EXPECT_EQ(LinesInFile(current), 2);

    // History information alone writes no new lines.
    FillLine(page, 2);
    page.Get()->UpdateHistoryInfo(L"/somewhere/HistoryData/H1");
    pBuffer->AddPageInfo(page.Get(), SKyvPageSaveInfo::kHistoryInfo, 3);
    pBuffer->AddPageInfo(page.Get(), 7, 3);   // an unknown kind is dropped
    ASSERT_TRUE(pBuffer->PumpAllData());
    EXPECT_EQ(LinesInFile(current), 2);
    {
        CKyvFileProcessor reader(current.wstring().c_str(), false, true, true);
        std::list<CKyvPage*> pages;
        reader.GetPageList(&pages);
        ASSERT_EQ(pages.size(), 1u);
        ASSERT_TRUE(pages.front()->HasHistory());
        EXPECT_EQ(pages.front()->m_pHistoryInfo->strHistoryPath, L"/somewhere/HistoryData/H1");
    }
    pBuffer->CloseRingBufferFile();
    // Without an open file the entries are dropped, their references released.
    pBuffer->AddPageInfo(page.Get(), SKyvPageSaveInfo::kPageData, 3);
    ASSERT_TRUE(pBuffer->PumpAllData());
    EXPECT_EQ(LinesInFile(current), 2);
    EXPECT_EQ(page.RefCount(), 1);
}

TEST_F(RingBufferTest, PageReleasedByItsOwnerRightAfterQueueingIsStillWritten)
{
    auto pPage = std::make_unique<CHeldPage>(L"Z", 4, 3);
    const fs::path current = StartFile(*pPage);
    for (int line = 0; line < 3; ++line)
        FillLine(*pPage, line);
    CRingBuffer::GetInstance()->AddPageInfo(pPage->Get(), SKyvPageSaveInfo::kPageData, 3);
    // The owner lets go while the entry is still waiting. The queue has to hold a reference of its
    // own, or the pump would read a page that is gone.
    pPage.reset();
    ASSERT_TRUE(CRingBuffer::GetInstance()->PumpAllData());
    CRingBuffer::GetInstance()->CloseRingBufferFile();
    EXPECT_EQ(LinesInFile(current), 3);
}

TEST_F(RingBufferTest, DestroyWritesQueuedLinesBeforeTheFileCloses)
{
    CHeldPage page(L"Z", 4, 6);
    const fs::path current = StartFile(page);
    for (int line = 0; line < 6; ++line) {
        FillLine(page, line);
        CRingBuffer::GetInstance()->AddPageInfo(page.Get(), SKyvPageSaveInfo::kPageData, static_cast<uint32_t>(line + 1));
    }
    // Nothing has been pumped explicitly, so Destroy has to see that all six lines reach the file
    // before it closes. The path was fetched earlier because the new instance that GetInstance
    // makes afterwards starts with an empty name.
    CRingBuffer::Destroy();
    EXPECT_EQ(LinesInFile(current), 6);
    EXPECT_EQ(page.RefCount(), 1);
    EXPECT_TRUE(CRingBuffer::GetInstance()->GetCurrentRBFileName().empty()) << "a new instance";
}

TEST_F(RingBufferTest, MoveFileNeverOverwritesAndKeepsTheFileWhenItFails)
{
    struct Case { const char* name; const char* destination; bool taken; bool across; std::optional<uint64_t> limit; bool moved; };
    // Each case has its own destination, since a file left by an earlier case would make the next
    // move fail. The write limit of 100 bytes matters only together with the move across file
    // systems, where the file has to be copied; it makes that copy fail halfway.
    const Case cases[] = {
        {"empty destination", "", false, false, std::nullopt, false},
        {"free", "saved/a.wz4", false, false, std::nullopt, true},
        {"taken", "saved/b.wz4", true, false, std::nullopt, false},
        {"across file systems", "saved/c.wz4", false, true, std::nullopt, true},
        {"copy fails", "saved/d.wz4", false, true, 100, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CHeldPage page(L"Z");
        const fs::path current = StartFile(page);
        CRingBuffer::GetInstance()->CloseRingBufferFile();
        const auto bytes = platform::ReadFileBytes(current);
        const fs::path destination = *c.destination != '\0' ? m_folder / c.destination : fs::path();
        if (c.taken) {
            fs::create_directories(destination.parent_path());
            ASSERT_TRUE(platform::WriteFileAtomically(destination, {}));
        }
        platform::SetMoveAcrossFileSystemsForTesting(c.across);
        platform::AtomicFile::SetWriteLimitForTesting(c.limit);
        EXPECT_EQ(CRingBuffer::GetInstance()->MoveFile((m_folder / "saved").wstring(), destination.wstring()), c.moved);
        // Both switches act on the whole process. They are put back before the next case, whose
        // StartFile has to write a complete file.
        platform::AtomicFile::SetWriteLimitForTesting(std::nullopt);
        platform::SetMoveAcrossFileSystemsForTesting(false);
        EXPECT_EQ(fs::exists(current), !c.moved);
        if (c.moved) {
            EXPECT_EQ(platform::ReadFileBytes(destination), bytes);
        } else {
            EXPECT_EQ(platform::ReadFileBytes(current), bytes);
        }
        if (c.taken) {
            // The file in the way was made empty, so a size of 0 shows that it was not
            // overwritten.
            EXPECT_EQ(fs::file_size(destination), 0u);
        }
        // The folder is made even when the move itself fails, the empty destination of the first
        // case included.
        EXPECT_TRUE(fs::is_directory(m_folder / "saved"));
    }
    // Neither a taken destination nor a failed copy is logged; the caller learns of it from the
    // return value alone. A folder that cannot be made is logged, as the next test shows.
    EXPECT_TRUE(LogTexts().empty());
}

TEST_F(RingBufferTest, MoveFileLogsADestinationFolderThatCannotBeMade)
{
    ASSERT_TRUE(platform::WriteFileAtomically(m_folder / "plain", {}));
    CHeldPage page(L"Z");
    const fs::path current = StartFile(page);
    CRingBuffer::GetInstance()->CloseRingBufferFile();
    const fs::path folder = m_folder / "plain" / "sub";
    EXPECT_FALSE(CRingBuffer::GetInstance()->MoveFile(folder.wstring(), (folder / "x.wz4").wstring()));
    EXPECT_TRUE(fs::exists(current));
    // The text is compared as a whole, leading space included, so a change of wording has to be
    // made in both places.
    EXPECT_EQ(LogTexts(), std::vector<std::wstring>{L" Unable to create destination direcory " + folder.wstring()});
}

namespace {

// A history folder as the recorder leaves it: a root file with the magic at byte 8, a data file
// and a sub-folder.
void MakeHistoryFolder(const fs::path& folder, bool bWithMagic = true)
{
    fs::create_directories(folder / "Channels");
    // Both marks are 14 characters long and replace bytes 8 to 21, so the header stays 112 bytes
    // and the two kinds of folder differ in nothing but the mark.
    std::string header(112, '\0');
    header[0] = 112;
    if (bWithMagic)
        header.replace(8, 14, "KYV_LUMO_HSTRY");
    else
        header.replace(8, 14, "NOT_A_HISTORY!");
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(platform::WriteFileAtomically(folder / "Root.history", {reinterpret_cast<const uint8_t*>(header.data()), header.size()}));
    ASSERT_TRUE(platform::WriteFileAtomically(folder / "Channels" / "Z.data", {}));
}

}  // namespace

TEST_F(RingBufferTest, ClearOutDeletesTheRecordedHistoryOfTheOldestFile)
{
    const fs::path history = m_folder / "HistoryData" / "H1";
    MakeHistoryFolder(history);
    const auto files = MakeOldFiles(ImageFolder(), 3, history.wstring());
    CHeldPage page(L"Z");
    // Three files at a maximum of three make the start delete the oldest, and with it the history
    // folder that its page names. Only that folder goes; its parent, which may hold other
    // recordings, stays.
    StartFile(page, 3);
    EXPECT_FALSE(fs::exists(files.front()));
    EXPECT_FALSE(fs::exists(history));
    EXPECT_TRUE(fs::is_directory(m_folder / "HistoryData"));
    EXPECT_TRUE(LogTexts().empty());
}

TEST_F(RingBufferTest, ClearOutLeavesAFolderThatIsNoRecordedHistoryAndSaysSo)
{
    struct Case { const char* name; fs::path named; fs::path survivor; };
    const fs::path outside = m_folder / "Other" / "H2";
    const fs::path noMagic = m_folder / "HistoryData" / "H3";
    const fs::path link = m_folder / "HistoryData" / "H4";
    const fs::path linkTarget = m_folder / "Real" / "HistoryData" / "H4";
    MakeHistoryFolder(outside);
    MakeHistoryFolder(noMagic, false);
    MakeHistoryFolder(linkTarget);
    fs::create_directory_symlink(linkTarget, link);
    // Each folder fails in one respect. The first has the magic but lies outside HistoryData, and
    // the second lies inside but lacks the magic. The target of the link has both, so being a link
    // is all that is left to refuse it for.
    const Case cases[] = {
        {"outside HistoryData", outside, outside / "Root.history"},
        {"without the magic", noMagic, noMagic / "Root.history"},
        {"a symbolic link", link, linkTarget / "Channels" / "Z.data"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(ImageFolder());
        const auto files = MakeOldFiles(ImageFolder(), 2, c.named.wstring());
        CHeldPage page(L"Z");
        StartFile(page, 2);
        CRingBuffer::GetInstance()->CloseRingBufferFile();
        EXPECT_FALSE(fs::exists(files.front())) << "the ring-buffer file itself goes";
        EXPECT_TRUE(fs::exists(c.survivor));
        // symlink_status looks at the link itself, so this shows that the link was left in place,
        // while the survivor above shows that its target was not emptied through it.
        EXPECT_TRUE(fs::exists(fs::symlink_status(c.named)));
        EXPECT_EQ(LogTexts().back(),
                  L"History folder not removed with its ring-buffer file (not a recorded history): " + c.named.wstring());
    }
    // The texts pile up over the loop, so their number shows that each case logged exactly once.
    EXPECT_EQ(LogTexts().size(), std::size(cases));
}

TEST_F(RingBufferTest, SaversAndClearOutOnThreeThreadsWriteEveryFileCompletely)
{
    constexpr int kFiles = 12;
    // The application's current file stays the facade's throughout.
    const fs::path appFile = m_folder / "application.wz4";
    ASSERT_TRUE(WriteDataFile(appFile, {L"App 1", L"App 2"}));
    IQmvFileFormat* pFacade = IQmvFileFormat::GetInstance();
    ASSERT_EQ(pFacade->QmvOpenFile(appFile.wstring().c_str(), false, false), 1);
    MakeOldFiles(ImageFolder(), 4);

    std::vector<std::unique_ptr<CHeldPage>> pages;
    const auto page = [&](const std::wstring& label) {
        // The pages are held through unique_ptr, so the raw pointers handed out stay valid while
        // the vector grows. All pages are made before the threads start, and the vector is not
        // changed while they run.
        pages.push_back(std::make_unique<CHeldPage>(label, 32, 32));
        return pages.back()->Get();
    };
    std::vector<std::list<CKyvPage*>> pageLists;
    std::vector<std::pair<CKyvPage*, CKyvPage*>> pairs;
    std::vector<CHeldPage*> framePages;
    for (int i = 0; i < kFiles; ++i) {
        const std::wstring n = std::to_wstring(i);
        pageLists.push_back({page(L"Saved " + n + L" a"), page(L"Saved " + n + L" b")});
        pairs.emplace_back(page(L"Pair " + n + L" first"), page(L"Pair " + n + L" second"));
        page(L"Frame " + n);
        framePages.push_back(pages.back().get());
    }
    CKyvPageSaver* pPageSaver = CKyvPageSaver::GetInstance();
    CKyvFileSaver* pFileSaver = CKyvFileSaver::GetInstance();
    std::vector<fs::path> ringFiles;
    {
        // Each jthread joins at the end of the enclosing block. After it ringFiles, which the
        // third thread fills, can be read without a lock.
        std::jthread pageSaving([&] {
            for (int i = 0; i < kFiles; ++i)
                pPageSaver->SavePages((m_folder / ("saved" + std::to_string(i) + ".wz4")).wstring(), pageLists[i]);
        });
        std::jthread fileSaving([&] {
            for (int i = 0; i < kFiles; ++i) {
                // The name goes in before its pair of pages, so that each pair ends up in the file
                // named just before it.
                pFileSaver->AddFileName((m_folder / ("pairs" + std::to_string(i) + ".wz4")).wstring());
                pFileSaver->AddPages(pairs[i].first, pairs[i].second);
            }
        });
        std::jthread clearingOut([&] {
            CRingBuffer* pBuffer = CRingBuffer::GetInstance();
            for (int i = 0; i < kFiles; ++i) {
                ASSERT_TRUE(pBuffer->StartPage(m_folder.Path().wstring(), L"Image", 1, framePages[i]->Get(), 4));
                pBuffer->CloseRingBufferFile();
                ringFiles.emplace_back(pBuffer->GetCurrentRBFileName());
            }
        });
    }
    // Both savers are destroyed before any result is read, so nothing of theirs is still at work
    // on the files or holding pages when the checks begin.
    CKyvPageSaver::Destroy();
    CKyvFileSaver::Destroy();

    for (int i = 0; i < kFiles; ++i) {
        const std::wstring n = std::to_wstring(i);
        EXPECT_EQ(LabelsInFile(m_folder / ("saved" + std::to_string(i) + ".wz4")),
                  (std::vector<std::wstring>{L"Saved " + n + L" a", L"Saved " + n + L" b"}));
        // The pages of a pair stand in the file in reverse order of the AddPages arguments, second
        // before first, whereas SavePages keeps the order of its list.
        EXPECT_EQ(LabelsInFile(m_folder / ("pairs" + std::to_string(i) + ".wz4")),
                  (std::vector<std::wstring>{L"Pair " + n + L" second", L"Pair " + n + L" first"}));
    }
    // The folder starts with four files at a maximum of four, so each of the twelve starts deletes
    // one and adds one. The early ring files are gone by now, and only the last three are opened.
    EXPECT_EQ(RingBufferFilesIn(ImageFolder()).size(), 4u);
    for (std::size_t i = ringFiles.size() - 3; i < ringFiles.size(); ++i)
        EXPECT_EQ(PagesInFile(ringFiles[i]), 1u) << ringFiles[i];
    std::list<CKyvPage*> appPages;
    // The facade still lists the two pages of the application's file, so none of the three writers
    // has put its own file in that place.
    ASSERT_EQ(pFacade->QmvGetPageList(appPages), 1);
    ASSERT_EQ(appPages.size(), 2u);
    std::wstring label;
    appPages.back()->GetLabel(label);
    EXPECT_EQ(label, L"App 2");
    pFacade->QmvCloseFile();
    EXPECT_TRUE(FailureTexts().empty());
    // A count above 1 would mean that a saver or the ring buffer still holds on to a page it has
    // finished with.
    for (const auto& held : pages)
        EXPECT_EQ(held->RefCount(), 1);
}
