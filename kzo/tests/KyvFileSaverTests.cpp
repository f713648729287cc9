/*
 * Checks how queued page pairs meet queued file names and end up in files on disk. Names and pairs
 * arrive through separate calls and are matched by position, whichever comes first. Destroy
 * completes the matched saves before it returns, so the queue tests read the files only after it.
 * The reference counts of the held pages show whether the saver gave back what it took.
 */
#include "kzo/items/KyvFileSaver.h"

#include "kzo/tests/SaverTestPages.h"

using namespace savertest;

namespace {

class FileSaverTest : public SaverTest {
protected:
    void TearDown() override
    {
        // Runs before the base teardown so that no save is still pending by then. Some tests have
        // already called Destroy themselves, so it must also cope with having no instance.
        CKyvFileSaver::Destroy();
        SaverTest::TearDown();
    }
};

}  // namespace

TEST_F(FileSaverTest, TheNthNameReceivesTheNthPair)
{
    CHeldPage a(L"A"), b(L"B");
    const fs::path first = m_folder / "first.wz4";
    const fs::path second = m_folder / "second.wz4";
    CKyvFileSaver* pSaver = CKyvFileSaver::GetInstance();
    pSaver->AddFileName(first.wstring());
    pSaver->AddFileName(second.wstring());
    pSaver->AddPages(a.Get(), b.Get());
    CKyvFileSaver::Destroy();
    // A missing file starts a new one: the second page, then the first.
    EXPECT_EQ(LabelsInFile(first), (std::vector<std::wstring>{L"B", L"A"}));
    EXPECT_FALSE(fs::exists(second)) << "the second name waits for a pair";
    EXPECT_EQ(a.RefCount(), 1);
    EXPECT_EQ(b.RefCount(), 1);
    EXPECT_TRUE(FailureTexts().empty());
}

TEST_F(FileSaverTest, PairsAreAppendedToTheNamedFiles)
{
    // An empty "before" means that no file is created beforehand. With withSecond false the second
    // page is null, and only A is appended.
    struct Case { const char* name; std::vector<std::wstring> before; bool withSecond; std::vector<std::wstring> after; };
    const Case cases[] = {
        {"four.wz4", {L"P1", L"P2", L"P3", L"P4"}, true, {L"P1", L"P2", L"P3", L"P4", L"B", L"A"}},
        {"first-only.wz4", {L"P1"}, false, {L"P1", L"A"}},
        {"new.wz4", {}, true, {L"B", L"A"}},
    };
    CHeldPage a(L"A"), b(L"B");
    CKyvFileSaver* pSaver = CKyvFileSaver::GetInstance();
    for (const auto& c : cases) {
        if (!c.before.empty()) {
            ASSERT_TRUE(WriteDataFile(m_folder / c.name, c.before));
        }
        // Pairs may come before their names.
        pSaver->AddPages(a.Get(), c.withSecond ? b.Get() : nullptr);
        pSaver->AddFileName((m_folder / c.name).wstring());
    }
    CKyvFileSaver::Destroy();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LabelsInFile(m_folder / c.name), c.after);
    }
    EXPECT_EQ(a.RefCount(), 1);
    EXPECT_EQ(b.RefCount(), 1);
    EXPECT_TRUE(FailureTexts().empty());
}

TEST_F(FileSaverTest, UnreadableFileOrFailedWriteKeepsTheOldFileAndIsReported)
{
    const fs::path damaged = m_folder / "damaged.wz4";
    ASSERT_TRUE(WriteDataFile(damaged, {L"P1", L"P2"}));
    auto bytes = platform::ReadFileBytes(damaged).value();
    // Without its last 10 bytes the file still exists but cannot be read, so the save must fail
    // instead of starting a new file.
    bytes.resize(bytes.size() - 10);
    ASSERT_TRUE(platform::WriteFileAtomically(damaged, {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}));
    const fs::path full = m_folder / "disk-full.wz4";
    ASSERT_TRUE(WriteDataFile(full, {L"P1", L"P2"}));
    const auto fullBefore = platform::ReadFileBytes(full);

    CHeldPage a(L"A", 64, 64), b(L"B", 64, 64);
    // Each save releases the references that the queue held.
    const auto queued = [&] {
        // SavePages is called directly here, so the test adds the references that AddPages would
        // have taken. Without them the saves would release the test's own.
        a.Get()->AddRef();
        b.Get()->AddRef();
    };
    queued();
    CKyvFileSaver::SavePages(damaged.wstring(), a.Get(), b.Get());
    queued();
    // The limit is not tied to one file, so it is lifted right after the save; otherwise later
    // writes could fail too.
    platform::AtomicFile::SetWriteLimitForTesting(100);
    CKyvFileSaver::SavePages(full.wstring(), a.Get(), b.Get());
    platform::AtomicFile::SetWriteLimitForTesting(std::nullopt);
    EXPECT_EQ(a.RefCount(), 1);
    EXPECT_EQ(b.RefCount(), 1);

    EXPECT_EQ(platform::ReadFileBytes(damaged), bytes);
    EXPECT_EQ(platform::ReadFileBytes(full), fullBefore);
    const auto text = [](const fs::path& file) {
        return L"file creation failed for\n " + file.wstring() + L"\n disk full or write protected?";
    };
    const std::vector<std::wstring> expected{text(damaged), text(full)};
    EXPECT_EQ(LogTexts(), expected);
    EXPECT_EQ(FailureTexts(), expected);
}

TEST_F(FileSaverTest, DestroyDropsAnUnpairedPairWithoutWriting)
{
    CHeldPage a(L"A"), b(L"B");
    CKyvFileSaver::GetInstance()->AddPages(a.Get(), b.Get());
    // One reference is the test's own, the other belongs to the queue.
    EXPECT_EQ(a.RefCount(), 2);
    CKyvFileSaver::Destroy();
    EXPECT_EQ(a.RefCount(), 1);
    EXPECT_EQ(b.RefCount(), 1);
    EXPECT_TRUE(fs::is_empty(m_folder.Path()));
}

TEST_F(FileSaverTest, TwoThreadsAskingFirstGetOneInstance) { savertest::ExpectOneInstanceFromTwoThreads<CKyvFileSaver>(); }
