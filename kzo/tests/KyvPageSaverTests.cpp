/*
 * Checks a shared saver that queues lists of pages under file names and writes them out later.
 * SavePages puts a list in the queue, and PumpAllData or Destroy has it written by the time it
 * returns. The tests follow pages through their reference counts: the holder owns one reference,
 * so a count of 1 means the saver has let go. Failures are read back as texts, and written files
 * as page labels.
 */
#include "kzo/items/KyvPageSaver.h"

#include "kzo/tests/SaverTestPages.h"

using namespace savertest;

namespace {

class PageSaverTest : public SaverTest {
protected:
    // The saver is reached through GetInstance and outlives a single test, so it is destroyed here
    // before the base fixture goes down; pages left in the queue can't reach the next test. Tests
    // that already called Destroy come through here again, so a second call has to work too.
    void TearDown() override
    {
        CKyvPageSaver::Destroy();
        SaverTest::TearDown();
    }
};


// The list carries bare pointers and adds no reference, so each holder must live until SavePages
// has taken its own.
std::list<CKyvPage*> ListOf(std::initializer_list<const CHeldPage*> pages)
{
    std::list<CKyvPage*> list;
    for (const CHeldPage* page : pages)
        list.push_back(page->Get());
    return list;
}

}  // namespace

TEST_F(PageSaverTest, EmptyNameOrListQueuesNothing)
{
    CHeldPage page(L"A");
    CKyvPageSaver* pSaver = CKyvPageSaver::GetInstance();
    pSaver->SavePages(L"", ListOf({&page}));
    EXPECT_EQ(page.RefCount(), 1);
    pSaver->SavePages((m_folder / "x.wz4").wstring(), {});
    // Destroy flushes the queue, so a file still absent afterwards was never queued rather than
    // merely late.
    CKyvPageSaver::Destroy();
    EXPECT_EQ(page.RefCount(), 1);
    EXPECT_FALSE(fs::exists(m_folder / "x.wz4"));
    EXPECT_TRUE(FailureTexts().empty());
}

TEST_F(PageSaverTest, DestroyWritesEveryQueuedFileWithItsPagesInListOrder)
{
    CHeldPage a(L"A"), b(L"B"), c(L"C");
    CKyvPageSaver* pSaver = CKyvPageSaver::GetInstance();
    // The second file's folder is missing three levels deep.
    const fs::path files[] = {m_folder / "one.wz4", m_folder / "x" / "y" / "z" / "two.wz4", m_folder / "three.wz4"};
    // Each page goes into two of the three files, so its count returns to 1 only if both uses are
    // released.
    pSaver->SavePages(files[0].wstring(), ListOf({&a, &b, &c}));
    pSaver->SavePages(files[1].wstring(), ListOf({&c, &a}));
    pSaver->SavePages(files[2].wstring(), ListOf({&b}));
    CKyvPageSaver::Destroy();
    EXPECT_EQ(LabelsInFile(files[0]), (std::vector<std::wstring>{L"A", L"B", L"C"}));
    EXPECT_EQ(LabelsInFile(files[1]), (std::vector<std::wstring>{L"C", L"A"}));
    EXPECT_EQ(LabelsInFile(files[2]), (std::vector<std::wstring>{L"B"}));
    for (const CHeldPage* page : {&a, &b, &c})
        EXPECT_EQ(page->RefCount(), 1);
    EXPECT_TRUE(FailureTexts().empty());
}

TEST_F(PageSaverTest, QueuedPagesOutliveTheirProducersReference)
{
    auto pPage = std::make_unique<CHeldPage>(L"Short-lived");
    CKyvPageSaver* pSaver = CKyvPageSaver::GetInstance();
    pSaver->SavePages((m_folder / "kept.wz4").wstring(), ListOf({pPage.get()}));
    // The producer drops its reference at once; the saver's keeps the page until it is written.
    pPage.reset();
    ASSERT_TRUE(pSaver->PumpAllData());
    EXPECT_EQ(LabelsInFile(m_folder / "kept.wz4"), std::vector<std::wstring>{L"Short-lived"});
}

TEST_F(PageSaverTest, FolderThatCannotBeMadeIsReportedAndNothingIsWritten)
{
    // A regular file where a folder should be; a folder that refuses new entries.
    ASSERT_TRUE(platform::WriteFileAtomically(m_folder / "plain", {}));
    const fs::path locked = m_folder / "locked";
    fs::create_directory(locked);
    // Where the read-only mark has no effect, the second case would get its folder and wait for an
    // error that never comes.
    if (!m_folder.MakeReadOnly(locked))
        GTEST_SKIP() << "folders cannot be made read-only here";
    struct Case { fs::path file; std::wstring folder; const wchar_t* suffix; };
    const Case cases[] = {
        {m_folder / "plain" / "sub" / "f.wz4", (m_folder / "plain" / "sub").wstring() + L"/", L""},
        {locked / "sub" / "f.wz4", (locked / "sub").wstring() + L"/", L"\n Access denied"},
    };
    CHeldPage page(L"A");
    for (const auto& c : cases)
        CKyvPageSaver::GetInstance()->SavePages(c.file.wstring(), ListOf({&page}));
    CKyvPageSaver::GetInstance()->PumpAllData();
    std::vector<std::wstring> expected;
    for (const auto& c : cases)
        expected.push_back(L"folder creation failed for\n " + c.folder + c.suffix);
    EXPECT_EQ(LogTexts(), expected);
    EXPECT_EQ(FailureTexts(), expected);
    // Both failed saves held this page, so a failure must release it just as a write does.
    EXPECT_EQ(page.RefCount(), 1);
    EXPECT_FALSE(fs::exists(locked / "sub"));
}

TEST_F(PageSaverTest, FailedWriteIsReportedAndKeepsTheOldFile)
{
    const fs::path file = m_folder / "old.wz4";
    ASSERT_TRUE(WriteDataFile(file, {L"Old 1", L"Old 2"}));
    const auto before = platform::ReadFileBytes(file);
    CHeldPage page(L"New", 64, 64);
    // The limit is set through a static call and isn't tied to one file, so it is set only after
    // the old file is written and lifted again once the pump has returned.
    platform::AtomicFile::SetWriteLimitForTesting(100);
    CKyvPageSaver::GetInstance()->SavePages(file.wstring(), ListOf({&page}));
    CKyvPageSaver::GetInstance()->PumpAllData();
    platform::AtomicFile::SetWriteLimitForTesting(std::nullopt);
    EXPECT_EQ(platform::ReadFileBytes(file), before);
    const std::wstring text = L"file creation failed for\n " + file.wstring() + L"\n disk full or write protected?";
    EXPECT_EQ(LogTexts(), std::vector<std::wstring>{text});
    EXPECT_EQ(FailureTexts(), std::vector<std::wstring>{text});
    EXPECT_EQ(page.RefCount(), 1);
}

TEST_F(PageSaverTest, PathsInMessagesAreNeverFormats)
{
    // A message used as a format string would try to fill in %s and %d from arguments that do not
    // exist; the expected text keeps them letter for letter.
    const fs::path file = m_folder / "plain%s%d" / "f.wz4";
    ASSERT_TRUE(platform::WriteFileAtomically(m_folder / "plain%s%d", {}));
    CHeldPage page(L"A");
    CKyvPageSaver::GetInstance()->SavePages(file.wstring(), ListOf({&page}));
    CKyvPageSaver::GetInstance()->PumpAllData();
    EXPECT_EQ(FailureTexts(), std::vector<std::wstring>{L"folder creation failed for\n " + file.parent_path().wstring() + L"/"});
}

TEST_F(PageSaverTest, TwoThreadsAskingFirstGetOneInstance) { savertest::ExpectOneInstanceFromTwoThreads<CKyvPageSaver>(); }

