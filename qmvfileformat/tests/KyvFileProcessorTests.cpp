/*
 * Tests CKyvFileProcessor, which reads a data file into groups of pages and rewrites the file when
 * pages are added, removed, moved or replaced. Most tests write a small sample, edit it through
 * one processor and open it again with a second one, so that memory and disk are checked
 * separately. Pages are raw pointers: a successful AddPage hands the page to the processor, while
 * a refused one leaves it with the caller. The failure tests inject write errors and expect the
 * file, the page list and the page objects to stay as they were. Later tests cover previews that
 * hold thumbnails instead of values, spectra, drift images and the older file layout.
 */
#include "qmvfileformat/KyvFileProcessor.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/Files.h"
#include "platform/testing/TestFolder.h"
#include "qmvfileformat/PageKinds.h"

namespace {

namespace fs = std::filesystem;

// The processor destroys pages it replaces or drops, so a copied list would leave two processors
// with a claim on the same pointers.
static_assert(!std::is_copy_constructible_v<CKyvFileProcessor> && !std::is_copy_assignable_v<CKyvFileProcessor>);

// Every atomic write of the process fails once this many bytes were written.
class WriteLimit {
public:
    // The limit applies to the whole process, so it is tied to a scope and lifted by the
    // destructor even when a test returns early. Copying is forbidden because the first copy
    // destroyed would lift the limit for the others.
    explicit WriteLimit(uint64_t bytes) { platform::AtomicFile::SetWriteLimitForTesting(bytes); }
    ~WriteLimit() { platform::AtomicFile::SetWriteLimitForTesting(std::nullopt); }
    WriteLimit(const WriteLimit&) = delete;
    WriteLimit& operator=(const WriteLimit&) = delete;
};

// An image page that tells when it is destroyed.
class TrackedImage : public CImageDataPage {
public:
    // The flag is written through the pointer when the page dies, so it has to live longer than
    // the page.
    explicit TrackedImage(bool* destroyed) : m_destroyed(destroyed) {}
    ~TrackedImage() override { *m_destroyed = true; }

private:
    bool* m_destroyed;
};

template <typename Page = CImageDataPage>
Page* FillImage(Page* page, int groupId, const std::wstring& label, int width, int height, int32_t seed)
{
    // Returning the page in its own type lets a TrackedImage be filled in the same expression that
    // creates it.
    page->SetGroupId(groupId);
    page->SetLabel(label);
    page->SetPageRect({0, 0, width, height});
    // The data size is in bytes, four per value, while AllocPageData below takes the number of
    // values.
    page->SetPageDataSize(static_cast<uint32_t>(width * height * 4));
    EXPECT_TRUE(page->AllocPageData(static_cast<uint64_t>(width) * height));
    int32_t* values = page->GetPageData();
    // Values count up from the seed, so an 8 by 4 image with seed 200 holds 200 to 231 and a test
    // can tell from one value which page it has.
    for (int i = 0; i < width * height; ++i)
        values[i] = seed + i;
    return page;
}

CImageDataPage* MakeImage(int groupId, const std::wstring& label, int width = 8, int height = 4, int32_t seed = 0)
{
    // The page belongs to the caller until a processor accepts it.
    return FillImage(new CImageDataPage, groupId, label, width, height, seed);
}

// A spectrum of `points` float values in the group of an image.
CLineDataPage* MakeSpectrum(int groupId, const std::wstring& label, int lineType, int points = 16)
{
    auto* page = new CLineDataPage(tagPlotType{lineType}, tagDataSource{1});
    page->SetGroupId(groupId);
    page->SetLabel(label);
    page->SetPageRect({0, 0, points, 1});
    page->SetPageDataSize(static_cast<uint32_t>(points * 4));
    // Spectra keep their values in the float buffer and not in the integer one that ValuesOf
    // reads.
    EXPECT_TRUE(page->AllocFloatData(static_cast<uint64_t>(points)));
    for (int i = 0; i < points; ++i)
        page->m_pFloatData[static_cast<std::size_t>(i)] = 0.5f * static_cast<float>(i);
    return page;
}

std::vector<std::wstring> LabelsOf(const CKyvFileProcessor& processor)
{
    // Pages come group by group, in their order within the group, so the expected label lists also
    // check where a page was filed.
    std::list<CKyvPage*> pages;
    processor.GetPageList(&pages);
    std::vector<std::wstring> labels;
    for (const CKyvPage* page : pages) {
        std::wstring label;
        page->GetLabel(label);
        labels.push_back(label);
    }
    return labels;
}

std::vector<CKyvPage*> PagesOf(const CKyvFileProcessor& processor)
{
    // Returns the pointers themselves. Comparing two such lists shows that the same objects are
    // still listed in the same order, which equal labels would not prove.
    std::list<CKyvPage*> pages;
    processor.GetPageList(&pages);
    return {pages.begin(), pages.end()};
}

CKyvPage* FindLabel(const CKyvFileProcessor& processor, const std::wstring& label)
{
    // Gives the first page with that label, or null; the labels within a sample are unique.
    for (CKyvPage* page : PagesOf(processor)) {
        std::wstring text;
        page->GetLabel(text);
        if (text == label)
            return page;
    }
    return nullptr;
}

std::vector<int32_t> ValuesOf(const CKyvPage* page)
{
    const int32_t* values = page->GetPageData();
    // A preview page can be listed without its values, in which case the result is empty.
    if (values == nullptr)
        return {};
    // The length is what the page actually holds, not what its rectangle promises.
    return {values, values + page->GetPageDataHeld()};
}

class KyvFileProcessorTest : public ::testing::Test {
protected:
    void SetUp() override { m_folder = m_testFolder.Path(); }

    std::wstring PathOf(const std::string& name) const { return (m_folder / name).wstring(); }

    // A file of three groups: group 1 holds images a and b, group 2 image c, group 3 image d.
    std::wstring WriteSample(const std::string& name = "sample.wz4")
    {
        const std::wstring path = PathOf(name);
        CKyvFileProcessor writer;
        // The seeds are 100 apart and a page has 32 values, so no value occurs in two pages.
        writer.AddPage(MakeImage(1, L"a", 8, 4, 100));
        writer.AddPage(MakeImage(1, L"b", 8, 4, 200));
        writer.AddPage(MakeImage(2, L"c", 8, 4, 300));
        writer.AddPage(MakeImage(3, L"d", 8, 4, 400));
        EXPECT_EQ(writer.PutImageFile(path.c_str()), 1);
        return path;
    }

    static std::vector<std::wstring> LabelsInFile(const std::wstring& path)
    {
        // Reading with a new processor shows what is on disk, independent of what the editing
        // processor has in memory.
        CKyvFileProcessor reader(path.c_str());
        EXPECT_EQ(reader.GetLastResult(), 1);
        return LabelsOf(reader);
    }

    // The placeholder makes a file that has vanished differ from the saved bytes instead of
    // raising an exception.
    static std::string BytesOf(const std::wstring& path) { return platform::ReadFileBytes(path).value_or("<missing>"); }

    void WriteBytes(const std::wstring& path, const std::string& bytes) const
    {
        std::ofstream out(fs::path(path), std::ios::binary);
        out << bytes;
    }

    lumo_test::TestFolder m_testFolder{"lumo-kfp"};
    fs::path m_folder;
};

using Labels = std::vector<std::wstring>;

// ---- opening ----

TEST_F(KyvFileProcessorTest, ConstructionWithoutPathHoldsNothing)
{
    CKyvFileProcessor processor;
    EXPECT_EQ(processor.GetLastResult(), 1);
    EXPECT_EQ(processor.GetVersion(), -1);
    EXPECT_EQ(processor.GetGroupCount(), 0);
    // A single space, not an empty string, stands for no file name.
    EXPECT_EQ(processor.GetFileName(), L" ");
}

TEST_F(KyvFileProcessorTest, OpensWz4FileWithItsGroupsPagesAndValues)
{
    const std::wstring path = WriteSample();
    CKyvFileProcessor processor(path.c_str());
    EXPECT_EQ(processor.GetLastResult(), 1);
    EXPECT_EQ(processor.GetVersion(), 6);
    EXPECT_EQ(processor.GetGroupCount(), 3);
    EXPECT_EQ(LabelsOf(processor), (Labels{L"a", L"b", L"c", L"d"}));
    const CKyvPage* b = FindLabel(processor, L"b");
    ASSERT_NE(b, nullptr);
    const std::vector<int32_t> values = ValuesOf(b);
    ASSERT_EQ(values.size(), 32u);
    EXPECT_EQ(values.front(), 200);
    // The last of 32 values that start at 200.
    EXPECT_EQ(values.back(), 231);
    std::wstring pagePath;
    b->GetPath(pagePath);
    EXPECT_EQ(pagePath, path);
    EXPECT_EQ(processor.IsFileSupported(path.c_str()), 1);
}

TEST_F(KyvFileProcessorTest, FilesThatAreNoDataFilesAreNotReadWithoutCrashing)
{
    const std::string wz4 = BytesOf(WriteSample());
    // The leading text alone marks this generation; the zeros after it hold no pages, so the file
    // is recognised but cannot be read.
    const std::string wz2 = std::string("QUiVexa 3.1 ") + std::string(500, '\0');
    struct Case {
        const char* name;
        std::string bytes;
        int version;
        int supported;
    };
    const Case cases[] = {
        {"empty", "", 1, 0},
        {"text", "just some text that is not a data file", 1, 0},
        {"wz2", wz2, 2, 1},
        {"wz4-signature-only", wz4.substr(0, 40), 6, 1},
        {"wz4-cut-in-headers", wz4.substr(0, 100), 6, 1},
        {"wz4-cut-in-index", wz4.substr(0, 180), 6, 1},
        {"wz4-cut-in-pages", wz4.substr(0, 5400), 6, 1},
        {"wz4-cut-before-thumbnails", wz4.substr(0, wz4.size() - 40), 6, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring path = PathOf(c.name);
        WriteBytes(path, c.bytes);
        // The second argument keeps the file open after reading and the fourth asks for a preview;
        // both are off here.
        CKyvFileProcessor processor(path.c_str(), false, true, false);
        EXPECT_NE(processor.GetLastResult(), 1);
        // A result of 1 means the file was read completely, so a damaged file must give one of the
        // other two.
        EXPECT_TRUE(processor.GetLastResult() == 0 || processor.GetLastResult() == 2) << processor.GetLastResult();
        EXPECT_EQ(processor.GetVersion(), c.version);
        // A processor that has read nothing yet shows that IsFileSupported finds the version by
        // itself.
        CKyvFileProcessor probe;
        EXPECT_EQ(probe.IsFileSupported(path.c_str()), c.supported);
        EXPECT_EQ(probe.GetVersion(), c.version);
    }
    CKyvFileProcessor missing(PathOf("missing.wz4").c_str());
    EXPECT_EQ(missing.GetLastResult(), 0);
    EXPECT_EQ(missing.GetGroupCount(), 0);

    // a folder or a pipe is no data file, and opening the pipe does not wait for a writer
    CKyvFileProcessor folder(m_folder.wstring().c_str());
    EXPECT_EQ(folder.GetLastResult(), 0);
    const fs::path fifo = m_folder / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a pipe for reading normally blocks until someone writes. Nobody does here, so a
    // plain open would hang the test run.
    CKyvFileProcessor pipe(fifo.wstring().c_str());
    EXPECT_EQ(pipe.GetLastResult(), 0);
    EXPECT_EQ(CKyvFileProcessor().IsFileSupported(fifo.wstring().c_str()), 0);
}

TEST_F(KyvFileProcessorTest, KeepOpenWithoutPreviewReadsHeadersAndFetchesPagesById)
{
    const std::wstring path = WriteSample();
    GUID idOfC;
    {
        CKyvFileProcessor full(path.c_str());
        // Page ids are the only link between separate readings of a file, as the page objects
        // differ each time.
        FindLabel(full, L"c")->GetPageId(idOfC);
        // without an open file no page is fetched
        EXPECT_EQ(full.GetPage(idOfC, false), nullptr);
    }
    CKyvFileProcessor open(path.c_str(), true, true, false);
    EXPECT_EQ(open.GetLastResult(), 1);
    // Only the headers have been read, so no group exists until a page is fetched.
    EXPECT_EQ(open.GetGroupCount(), 0);
    // With false the page is read from the file and put into the list. The processor keeps it, and
    // asking again returns the same object.
    CKyvPage* c = open.GetPage(idOfC, false);
    ASSERT_NE(c, nullptr);
    std::wstring label;
    c->GetLabel(label);
    EXPECT_EQ(label, L"c");
    EXPECT_EQ(ValuesOf(c).front(), 300);
    EXPECT_EQ(open.GetPage(idOfC, false), c);   // listed now

    // With true the caller gets an object of its own to destroy. It keeps the id of the original,
    // unlike the result of CopyPage.
    std::unique_ptr<CKyvPage> copy(open.GetPage(idOfC, true));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy.get(), c);
    EXPECT_TRUE(copy->GuidEqual(c));
}

TEST_F(KyvFileProcessorTest, NamesAreAtMost2047Characters)
{
    // The folder path comes on top of the 2100 characters, so the name is over the limit wherever
    // the test folder lies.
    const std::wstring tooLong = PathOf("") + std::wstring(2100, L'x');
    CKyvFileProcessor refused(tooLong.c_str());
    EXPECT_EQ(refused.GetLastResult(), 0);
    EXPECT_EQ(refused.GetFileName(), L" ");

    const std::wstring path = WriteSample();
    CKyvFileProcessor processor(path.c_str());
    processor.SetFileName(tooLong.c_str(), false);
    // A refused name leaves the previous one in place.
    EXPECT_EQ(processor.GetFileName(), path);
    // The page stays in a unique_ptr because a refused AddPage does not take it over.
    std::unique_ptr<CKyvPage> page(MakeImage(9, L"z"));
    EXPECT_FALSE(processor.AddPage(page.get(), true, tooLong.c_str()));
    EXPECT_EQ(processor.PutImageFile(tooLong.c_str()), 0);

    processor.SetFileName(L"", false);
    EXPECT_EQ(processor.GetFileName(), L" ");
}

// ---- edits that rewrite the file ----

TEST_F(KyvFileProcessorTest, AddPageFilesPagesIntoGroupsAndRewritesTheFile)
{
    const std::wstring path = WriteSample();
    CKyvFileProcessor processor(path.c_str());

    CKyvPage* joining = MakeImage(2, L"c2");
    // The number 17 is arbitrary; it shows whether AddPage renumbers the page. Group 2 already
    // holds c, so this page becomes number 2.
    joining->SetPageNum(17);
    ASSERT_TRUE(processor.AddPage(joining, true));
    EXPECT_EQ(joining->GetPageNum(), 2);   // the group's new length
    std::wstring pagePath;
    joining->GetPath(pagePath);
    EXPECT_EQ(pagePath, path);

    CKyvPage* alone = MakeImage(7, L"e");
    alone->SetPageNum(17);
    ASSERT_TRUE(processor.AddPage(alone, true));
    EXPECT_EQ(alone->GetPageNum(), 17);   // the first page of a new group keeps its number
    EXPECT_EQ(processor.GetGroupCount(), 4);
    EXPECT_EQ(LabelsInFile(path), (Labels{L"a", L"b", L"c", L"c2", L"d", L"e"}));

    // the same object again changes nothing
    EXPECT_TRUE(processor.AddPage(alone, true));
    EXPECT_EQ(LabelsOf(processor), (Labels{L"a", L"b", L"c", L"c2", L"d", L"e"}));
}

TEST_F(KyvFileProcessorTest, AddingPageOfListedIdReplacesAndDestroysTheOldPage)
{
    CKyvFileProcessor processor;
    bool destroyed = false;
    auto* old = FillImage(new TrackedImage(&destroyed), 1, L"old", 8, 4, 0);
    processor.AddPage(old);
    processor.AddPage(MakeImage(1, L"other"));

    auto* replacement = MakeImage(1, L"new");
    GUID id;
    old->GetPageId(id);
    // Sharing the id is what makes this a replacement; the labels play no part.
    replacement->SetPageId(id);
    EXPECT_TRUE(processor.AddPage(replacement));
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(LabelsOf(processor), (Labels{L"other", L"new"}));   // moved to the end of its group

    // a backup page is dropped from the list but left alive: it belongs to the page it backs up
    bool backupDestroyed = false;
    auto* backup = FillImage(new TrackedImage(&backupDestroyed), 2, L"backup", 8, 4, 0);
    // The backup mark is the only difference from the replaced page above, and it decides whether
    // the processor destroys the page.
    backup->SetAsBackUp(true);
    processor.AddPage(backup);
    auto* current = MakeImage(2, L"current");
    backup->GetPageId(id);
    current->SetPageId(id);
    EXPECT_TRUE(processor.AddPage(current));
    EXPECT_FALSE(backupDestroyed);
    // The processor no longer lists the backup, so the test has to free it.
    delete backup;
}

TEST_F(KyvFileProcessorTest, RemoveAndDeletePageRewriteTheFile)
{
    const std::wstring path = WriteSample();
    CKyvFileProcessor processor(path.c_str());

    CKyvPage* c = FindLabel(processor, L"c");
    // RemovePage gives the page back to the caller, while DeletePage destroys it.
    ASSERT_TRUE(processor.RemovePage(c, true));
    std::unique_ptr<CKyvPage> removed(c);   // the caller's again
    EXPECT_EQ(processor.GetGroupCount(), 3);   // the emptied group stays
    EXPECT_EQ(LabelsInFile(path), (Labels{L"a", L"b", L"d"}));
    // The page object is still alive in removed, so only its absence from the list makes this
    // fail.
    EXPECT_FALSE(processor.RemovePage(c, true));   // not listed any more

    ASSERT_TRUE(processor.DeletePage(FindLabel(processor, L"a")));
    EXPECT_EQ(LabelsOf(processor), (Labels{L"b", L"d"}));
    EXPECT_EQ(LabelsInFile(path), (Labels{L"b", L"d"}));
    EXPECT_FALSE(processor.DeletePage(nullptr));
}

TEST_F(KyvFileProcessorTest, MovePageTakesThePageFromOneFileIntoAnother)
{
    const std::wstring sourcePath = WriteSample("source.wz4");
    const std::wstring targetPath = PathOf("target.wz4");
    {
        CKyvFileProcessor writer;
        writer.AddPage(MakeImage(5, L"t"));
        ASSERT_EQ(writer.PutImageFile(targetPath.c_str()), 1);
    }
    CKyvFileProcessor source(sourcePath.c_str());
    CKyvFileProcessor target(targetPath.c_str());
    CKyvPage* b = FindLabel(source, L"b");
    // The destination makes the call and the source is passed in. Both files are rewritten, and
    // the page object itself changes hands without being copied.
    ASSERT_TRUE(target.MovePage(&source, b, nullptr, false));
    EXPECT_EQ(LabelsOf(source), (Labels{L"a", L"c", L"d"}));
    EXPECT_EQ(LabelsOf(target), (Labels{L"t", L"b"}));
    EXPECT_EQ(LabelsInFile(sourcePath), (Labels{L"a", L"c", L"d"}));
    EXPECT_EQ(LabelsInFile(targetPath), (Labels{L"t", L"b"}));
    EXPECT_EQ(FindLabel(target, L"b"), b);
    std::wstring pagePath;
    b->GetPath(pagePath);
    // The path stored in the page has to follow it, since it names the file the page belongs to.
    EXPECT_EQ(pagePath, targetPath);

    // a page the source does not hold is not moved
    std::unique_ptr<CKyvPage> stranger(MakeImage(1, L"x"));
    EXPECT_FALSE(target.MovePage(&source, stranger.get(), nullptr, false));
}

TEST_F(KyvFileProcessorTest, MovePagePutsThePageBackWhenTheDestinationCannotBeWritten)
{
    const std::wstring sourcePath = WriteSample("source.wz4");
    const std::string sourceBytes = BytesOf(sourcePath);
    CKyvFileProcessor source(sourcePath.c_str());
    CKyvFileProcessor target;
    // The parent folder does not exist, so writing fails. Setting the name with false does not
    // touch the disk, so this line still succeeds.
    target.SetFileName((m_folder / "no-such-folder" / "target.wz4").wstring().c_str(), false);
    const std::vector<CKyvPage*> before = PagesOf(source);
    CKyvPage* b = FindLabel(source, L"b");
    // The group pointer is compared afterwards: the page must return to the same group object, not
    // to a new group with the same number.
    const tagSgroupData* group = b->GetGroupData();

    EXPECT_FALSE(target.MovePage(&source, b, nullptr, false));
    EXPECT_EQ(PagesOf(source), before);
    // The group made for the arriving page has to disappear again.
    EXPECT_EQ(target.GetGroupCount(), 0);
    EXPECT_EQ(b->GetGroupData(), group);
    EXPECT_EQ(BytesOf(sourcePath), sourceBytes);
}

TEST_F(KyvFileProcessorTest, CopyPageGivesADetachedCopyNumberedForItsGroup)
{
    CKyvFileProcessor processor;
    processor.AddPage(MakeImage(1, L"a"));
    processor.AddPage(MakeImage(1, L"b"));
    CKyvPage* c = MakeImage(1, L"c");
    processor.AddPage(c);
    std::unique_ptr<CKyvPage> copy(processor.CopyPage(c));
    ASSERT_NE(copy, nullptr);
    // The group has three pages, so the copy is numbered as the fourth although it has not been
    // added.
    EXPECT_EQ(copy->GetPageNum(), 4);
    // The copy has an id of its own. With the original's id, adding it would replace the original.
    EXPECT_FALSE(copy->GuidEqual(c));
    EXPECT_EQ(ValuesOf(copy.get()), ValuesOf(c));
    EXPECT_EQ(LabelsOf(processor), (Labels{L"a", L"b", L"c"}));   // not added
    EXPECT_EQ(processor.CopyPage(nullptr), nullptr);
}

TEST_F(KyvFileProcessorTest, CopiedPageAddedToAFileReadsBackBesideItsOriginal)
{
    const std::wstring path = WriteSample();
    CKyvFileProcessor processor(path.c_str());
    CKyvPage* copy = processor.CopyPage(FindLabel(processor, L"c"));
    ASSERT_NE(copy, nullptr);
    copy->SetLabel(L"c copy");
    // The copy keeps the group of c and is therefore listed right after it, before the page of
    // group 3.
    ASSERT_TRUE(processor.AddPage(copy, true));
    CKyvFileProcessor reader(path.c_str());
    EXPECT_EQ(LabelsOf(reader), (Labels{L"a", L"b", L"c", L"c copy", L"d"}));
    EXPECT_EQ(ValuesOf(FindLabel(reader, L"c copy")), ValuesOf(FindLabel(reader, L"c")));
}

TEST_F(KyvFileProcessorTest, ReplacePageInFileKeepsThePositionAndTheCallersPage)
{
    const std::wstring path = WriteSample();
    GUID idOfA;
    {
        CKyvFileProcessor reader(path.c_str());
        FindLabel(reader, L"a")->GetPageId(idOfA);
    }
    std::unique_ptr<CKyvPage> replacement(MakeImage(1, L"A", 8, 4, 9000));
    // The page to replace is found by this id, so the new label and values do not matter.
    replacement->SetPageId(idOfA);

    CKyvFileProcessor replacer;
    EXPECT_EQ(replacer.ReplacePageInFile(path.c_str(), replacement.get()), 1);
    // The processor has read the whole file and dropped page a. The replacement was only lent for
    // the write, so it is not listed and has no group afterwards.
    EXPECT_EQ(LabelsOf(replacer), (Labels{L"b", L"c", L"d"}));   // the caller's page is not listed
    EXPECT_EQ(replacement->GetGroupData(), nullptr);

    CKyvFileProcessor reader(path.c_str());
    // The new page takes the first place of the old one, whereas AddPage with a listed id moves
    // the page to the end of its group.
    EXPECT_EQ(LabelsOf(reader), (Labels{L"A", L"b", L"c", L"d"}));
    EXPECT_EQ(ValuesOf(FindLabel(reader, L"A")).front(), 9000);

    // written to another target, the source stays as it is
    const std::wstring target = PathOf("target.wz4");
    replacement->SetLabel(L"A2");
    // The three-argument form takes the source, then the target, then the page.
    EXPECT_EQ(replacer.ReplacePageInFile(path.c_str(), target.c_str(), replacement.get()), 1);
    EXPECT_EQ(LabelsInFile(path), (Labels{L"A", L"b", L"c", L"d"}));
    EXPECT_EQ(LabelsInFile(target), (Labels{L"A2", L"b", L"c", L"d"}));

    // no page of that id: nothing to replace, the file stays
    const std::string bytes = BytesOf(path);
    std::unique_ptr<CKyvPage> stranger(MakeImage(1, L"x"));
    // An id that is not found counts as success with nothing to do, and the file keeps its exact
    // bytes.
    EXPECT_EQ(replacer.ReplacePageInFile(path.c_str(), stranger.get()), 1);
    EXPECT_EQ(BytesOf(path), bytes);

    EXPECT_EQ(replacer.ReplacePageInFile(PathOf("missing.wz4").c_str(), stranger.get()), 0);
    EXPECT_EQ(replacer.ReplacePageInFile(nullptr, stranger.get()), 0);
}

TEST_F(KyvFileProcessorTest, ReplacePageInFileDestroysThePagesItDrops)
{
    const std::wstring path = WriteSample();
    CKyvFileProcessor replacer;
    bool destroyed = false;
    // This page is in the processor before any file is read. Loading the file replaces the list,
    // so the held page has to be destroyed with it.
    replacer.AddPage(FillImage(new TrackedImage(&destroyed), 4, L"held", 8, 4, 0));
    std::unique_ptr<CKyvPage> stranger(MakeImage(1, L"x"));
    EXPECT_EQ(replacer.ReplacePageInFile(path.c_str(), stranger.get()), 1);
    EXPECT_TRUE(destroyed);
}

TEST_F(KyvFileProcessorTest, SetFileNameWritesUnderTheNewNameOrRenamesThePages)
{
    const std::wstring path = WriteSample();
    CKyvFileProcessor processor(path.c_str());
    const std::wstring renamed = PathOf("renamed.wz4");
    // With true the pages are written to the new name at once; with false only the name and the
    // paths stored in the pages change.
    processor.SetFileName(renamed.c_str(), true);
    EXPECT_EQ(processor.GetFileName(), renamed);
    EXPECT_EQ(LabelsInFile(renamed), (Labels{L"a", L"b", L"c", L"d"}));

    const std::wstring other = PathOf("other.wz4");
    processor.SetFileName(other.c_str(), false);
    EXPECT_FALSE(fs::exists(fs::path(other)));
    for (const CKyvPage* page : PagesOf(processor)) {
        std::wstring pagePath;
        page->GetPath(pagePath);
        EXPECT_EQ(pagePath, other);
    }
}

// ---- failed rewrites leave file and memory as they were ----

TEST_F(KyvFileProcessorTest, FailedRewritesLeaveFileAndPageListAsTheyWere)
{
    const std::wstring path = WriteSample();
    const std::string bytes = BytesOf(path);

    struct Case {
        const char* name;
        std::optional<uint64_t> writeLimit;   // injected write failure; else an unwritable folder
    };
    // A limit of 0 fails at the first byte. One of 3000 fails in the middle, as the sample is
    // longer than 5400 bytes, so part of the output has already been written.
    const Case cases[] = {{"write failure at start", 0}, {"write failure midway", 3000}, {"unwritable folder", std::nullopt}};
    // A plain file takes the place of the folder, so the path cannot be opened even by a user whom
    // permissions do not stop.
    const std::wstring unwritable = (m_folder / "plain-file" / "x.wz4").wstring();
    WriteBytes(PathOf("plain-file"), "a file where a folder is expected");

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CKyvFileProcessor processor(path.c_str());
        // Kept as pointers, so that a page destroyed and created anew would not pass as unchanged.
        const std::vector<CKyvPage*> before = PagesOf(processor);
        std::vector<std::wstring> pathsBefore;
        for (const CKyvPage* page : before) {
            pathsBefore.emplace_back();
            page->GetPath(pathsBefore.back());
        }
        CKyvPage* a = FindLabel(processor, L"a");
        CKyvPage* c2 = FindLabel(processor, L"c");
        const int numberOfA = a->GetPageNum();
        if (!c.writeLimit)
            processor.SetFileName(unwritable.c_str(), false);
        // An optional lets the limit start only for the cases that need it and end before the
        // checks that follow.
        std::optional<WriteLimit> limit;
        if (c.writeLimit)
            limit.emplace(*c.writeLimit);

        std::unique_ptr<CKyvPage> added(MakeImage(1, L"added"));
        EXPECT_FALSE(processor.AddPage(added.get(), true));
        std::unique_ptr<CKyvPage> replacing(MakeImage(1, L"replacing"));
        GUID id;
        a->GetPageId(id);
        // With the id of page a this add is a replacement. When the write fails, the old page has
        // to return to its former place instead of being destroyed.
        replacing->SetPageId(id);
        EXPECT_FALSE(processor.AddPage(replacing.get(), true));
        EXPECT_FALSE(processor.RemovePage(a, true));
        EXPECT_FALSE(processor.DeletePage(c2));
        // Only with an injected failure can these calls fail: the test folder itself is writable,
        // so in the last case the new name would simply be written.
        if (c.writeLimit) {
            processor.SetFileName(PathOf("renamed.wz4").c_str(), true);
            EXPECT_EQ(processor.GetFileName(), path);
            EXPECT_FALSE(fs::exists(m_folder / "renamed.wz4"));
            CKyvFileProcessor replacer;
            EXPECT_EQ(replacer.ReplacePageInFile(path.c_str(), replacing.get()), 0);
            EXPECT_EQ(replacer.GetGroupCount(), 0);
        }
        limit.reset();

        EXPECT_EQ(PagesOf(processor), before);
        EXPECT_EQ(a->GetPageNum(), numberOfA);
        for (std::size_t i = 0; i < before.size(); ++i) {
            std::wstring pagePath;
            before[i]->GetPath(pagePath);
            EXPECT_EQ(pagePath, c.writeLimit ? pathsBefore[i] : unwritable);
        }
        // Reading the values would touch freed memory if the failed DeletePage had destroyed the
        // page already.
        EXPECT_EQ(ValuesOf(c2).front(), 300);   // not destroyed
        EXPECT_EQ(BytesOf(path), bytes);
        // A group pointer left in the refused page would refer to a group that does not contain
        // it.
        EXPECT_EQ(added->GetGroupData(), nullptr);
    }
    // no temporary file is left behind
    for (const auto& entry : fs::directory_iterator(m_folder))
        EXPECT_TRUE(entry.path().filename() == "sample.wz4" || entry.path().filename() == "plain-file")
            << entry.path();
}

TEST_F(KyvFileProcessorTest, EditsOfAFileNotReadCompletelyAreRefusedAndLeaveIt)
{
    const std::string whole = BytesOf(WriteSample());
    const std::wstring path = PathOf("chosen.wz4");
    int partial = 0;
    // The cuts advance by an eighth of the file, so they end in different sections.
    for (std::size_t cut = whole.size() / 8; cut < whole.size(); cut += whole.size() / 8) {
        SCOPED_TRACE(cut);
        const std::string bytes = whole.substr(0, cut);
        WriteBytes(path, bytes);
        CKyvFileProcessor processor(path.c_str());
        ASSERT_NE(processor.GetLastResult(), CKyvFileProcessor::kResultRead);
        const std::vector<CKyvPage*> pages = PagesOf(processor);
        // Counts the cuts after which some pages could still be read. Without at least one, the
        // removal checks below would never run and the test would prove little.
        partial += pages.empty() ? 0 : 1;
        // Written, the file would hold only what the read reached.
        std::unique_ptr<CKyvPage> added(MakeImage(9, L"added"));
        EXPECT_FALSE(processor.AddPage(added.get(), true));
        EXPECT_EQ(added->GetGroupData(), nullptr);
        if (!pages.empty()) {
            EXPECT_FALSE(processor.RemovePage(pages.front(), true));
            EXPECT_FALSE(processor.DeletePage(pages.front()));
        }
        EXPECT_EQ(PagesOf(processor), pages);
        // Without a name the file is written under the processor's own, which would replace the
        // truncated file with even less.
        EXPECT_EQ(processor.PutImageFile(), 0);
        processor.SetFileName(PathOf("renamed.wz4").c_str(), true);
        EXPECT_FALSE(fs::exists(m_folder / "renamed.wz4"));
        EXPECT_EQ(BytesOf(path), bytes);
    }
    EXPECT_GT(partial, 0) << "no cut kept the pages before it";
}

TEST_F(KyvFileProcessorTest, EditInReadOnlyFolderFailsAndLeavesTheFile)
{
    const fs::path folder = m_folder / "read-only";
    fs::create_directory(folder);
    const std::wstring path = (folder / "x.wz4").wstring();
    {
        CKyvFileProcessor writer;
        writer.AddPage(MakeImage(1, L"a"));
        ASSERT_EQ(writer.PutImageFile(path.c_str()), 1);
    }
    const std::string bytes = BytesOf(path);
    CKyvFileProcessor processor(path.c_str());
    const std::vector<CKyvPage*> before = PagesOf(processor);
    // The folder is made read-only last, because the sample has to be written into it first.
    ASSERT_TRUE(m_testFolder.MakeReadOnly(folder)) << "cannot make a folder read-only here";

    std::unique_ptr<CKyvPage> added(MakeImage(1, L"b"));
    EXPECT_FALSE(processor.AddPage(added.get(), true));
    EXPECT_FALSE(processor.DeletePage(before.front()));
    EXPECT_EQ(PagesOf(processor), before);
    EXPECT_EQ(BytesOf(path), bytes);
}

TEST_F(KyvFileProcessorTest, WriteFailureDuringMoveLeavesBothFilesAndProcessors)
{
    const std::wstring sourcePath = WriteSample("source.wz4");
    // The target also holds a sample, so the move could damage two existing files and not only
    // one.
    const std::wstring targetPath = WriteSample("target.wz4");
    const std::string sourceBytes = BytesOf(sourcePath);
    const std::string targetBytes = BytesOf(targetPath);
    CKyvFileProcessor source(sourcePath.c_str());
    CKyvFileProcessor target(targetPath.c_str());
    const std::vector<CKyvPage*> sourceBefore = PagesOf(source);
    const std::vector<CKyvPage*> targetBefore = PagesOf(target);
    {
        // A limit of 0 stops the first write of the move. The inner scope lifts it before the
        // files are compared.
        WriteLimit limit(0);
        EXPECT_FALSE(target.MovePage(&source, FindLabel(source, L"b"), nullptr, false));
    }
    EXPECT_EQ(PagesOf(source), sourceBefore);
    EXPECT_EQ(PagesOf(target), targetBefore);
    EXPECT_EQ(BytesOf(sourcePath), sourceBytes);
    EXPECT_EQ(BytesOf(targetPath), targetBytes);
}

// ---- preview and header-only processors ----

class KyvFileProcessorPreviewTest : public KyvFileProcessorTest {
protected:
    // Images large enough to get a thumbnail, which a preview read keeps instead of the values.
    std::wstring WriteLargeSample(const std::string& name = "large.wz4")
    {
        const std::wstring path = PathOf(name);
        CKyvFileProcessor writer;
        // The 128 by 128 images get a thumbnail and the 8 by 4 one stays below that size, so the
        // file mixes both kinds of page.
        writer.AddPage(MakeImage(1, L"big1", 128, 128, 1000));
        writer.AddPage(MakeImage(1, L"big2", 128, 128, 5000));
        writer.AddPage(MakeImage(2, L"small", 8, 4, 70));
        EXPECT_EQ(writer.PutImageFile(path.c_str()), 1);
        return path;
    }

    static void ExpectFullValues(const std::wstring& path)
    {
        // This reader asks for no preview, so it sees the values that were really stored. A
        // rewrite that saved a preview page without its values would fail here.
        CKyvFileProcessor reader(path.c_str());
        ASSERT_EQ(reader.GetLastResult(), 1);
        const CKyvPage* big1 = FindLabel(reader, L"big1");
        const CKyvPage* big2 = FindLabel(reader, L"big2");
        ASSERT_NE(big1, nullptr);
        ASSERT_NE(big2, nullptr);
        const std::vector<int32_t> values1 = ValuesOf(big1);
        const std::vector<int32_t> values2 = ValuesOf(big2);
        ASSERT_EQ(values1.size(), 128u * 128u);
        ASSERT_EQ(values2.size(), 128u * 128u);
        EXPECT_EQ(values1[0], 1000);
        EXPECT_EQ(values1.back(), 1000 + 128 * 128 - 1);
        // Seed 5000 plus index 77, a value taken from inside the second image.
        EXPECT_EQ(values2[77], 5077);
    }
};

TEST_F(KyvFileProcessorPreviewTest, PreviewProcessorLoadsTheValuesBeforeEveryRewrite)
{
    struct Case {
        const char* name;
        bool keepOpen;
    };
    // The values can be fetched through a file that is still open or by opening it again by name,
    // and both ways must work.
    for (const Case c : {Case{"kept open", true}, Case{"closed after reading", false}}) {
        SCOPED_TRACE(c.name);
        const std::wstring path = WriteLargeSample();
        CKyvFileProcessor preview(path.c_str(), c.keepOpen, true, true);
        ASSERT_EQ(preview.GetLastResult(), 1);
        CKyvPage* big1 = FindLabel(preview, L"big1");
        ASSERT_NE(big1, nullptr);
        // The processor must load the missing values before it writes, because a rewrite replaces
        // the only place that holds them.
        EXPECT_EQ(big1->GetPageData(), nullptr);   // the thumbnail stands in for the values
        EXPECT_GT(big1->m_nThumbnailCount, 0);

        ASSERT_TRUE(preview.AddPage(MakeImage(3, L"added"), true));
        ExpectFullValues(path);
        EXPECT_EQ(LabelsInFile(path), (Labels{L"big1", L"big2", L"small", L"added"}));

        // a second rewrite after the first one still has every value
        ASSERT_TRUE(preview.DeletePage(FindLabel(preview, L"small")));
        ExpectFullValues(path);
        EXPECT_EQ(LabelsInFile(path), (Labels{L"big1", L"big2", L"added"}));
    }
}

TEST_F(KyvFileProcessorPreviewTest, PagesLeavingAPreviewProcessorCarryTheirValues)
{
    const std::wstring path = WriteLargeSample();
    const std::wstring targetPath = PathOf("target.wz4");
    CKyvFileProcessor preview(path.c_str(), true, true, true);
    CKyvFileProcessor target;
    // Only the name is set; the file comes into being with the move below.
    target.SetFileName(targetPath.c_str(), false);

    // The page goes to a processor that knows nothing of the source file, so its values have to be
    // loaded before it leaves.
    ASSERT_TRUE(target.MovePage(&preview, FindLabel(preview, L"big2"), nullptr, false));
    {
        CKyvFileProcessor reader(targetPath.c_str());
        ASSERT_EQ(LabelsOf(reader), (Labels{L"big2"}));
        EXPECT_EQ(ValuesOf(FindLabel(reader, L"big2"))[77], 5077);
    }
    std::unique_ptr<CKyvPage> copy(preview.CopyPage(FindLabel(preview, L"big1")));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(ValuesOf(copy.get()).at(5), 1005);

    CKyvPage* big1 = FindLabel(preview, L"big1");
    // Nothing is rewritten with false, yet the values are loaded all the same, as the caller has
    // no other way to get them.
    ASSERT_TRUE(preview.RemovePage(big1, false));
    std::unique_ptr<CKyvPage> removed(big1);
    EXPECT_EQ(ValuesOf(removed.get()).at(6), 1006);
}

TEST_F(KyvFileProcessorPreviewTest, PreviewProcessorRefusesARewriteWhenTheValuesAreGone)
{
    const std::wstring path = WriteLargeSample();
    CKyvFileProcessor preview(path.c_str(), false, true, true);
    ASSERT_EQ(preview.GetLastResult(), 1);
    const std::vector<CKyvPage*> before = PagesOf(preview);
    // The processor did not keep the file open, so with the file removed the values of the large
    // images cannot be had from anywhere.
    fs::remove(fs::path(path));

    std::unique_ptr<CKyvPage> added(MakeImage(3, L"added"));
    if (preview.AddPage(added.get(), true)) {
        // A processor that accepted the page owns it, so the unique_ptr has to let go first or the
        // page would be destroyed twice.
        added.release();
        ADD_FAILURE() << "a page without its values was written";
    }
    const std::wstring renamed = PathOf("renamed.wz4");
    preview.SetFileName(renamed.c_str(), true);
    EXPECT_EQ(preview.PutImageFile(renamed.c_str()), 0);
    EXPECT_FALSE(fs::exists(fs::path(path)));
    EXPECT_FALSE(fs::exists(fs::path(renamed)));
    EXPECT_EQ(PagesOf(preview), before);
    // The refused rename must also leave the old name in place.
    EXPECT_EQ(preview.GetFileName(), path);
}

TEST_F(KyvFileProcessorPreviewTest, HeaderOnlyProcessorKeepsThePagesItHasNotFetched)
{
    const std::wstring path = WriteSample();
    GUID idOfB;
    {
        CKyvFileProcessor reader(path.c_str());
        FindLabel(reader, L"b")->GetPageId(idOfB);
    }
    CKyvFileProcessor open(path.c_str(), true, true, false);
    // One page is fetched and listed while the other three are known only from their headers, so
    // the rewrite has to bring the two kinds together.
    CKyvPage* b = open.GetPage(idOfB, false);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(open.AddPage(MakeImage(8, L"e"), true));
    // The labels are looked up one by one because only their presence and number matter here, not
    // their order.
    const Labels labels = LabelsInFile(path);
    EXPECT_EQ(labels.size(), 5u);
    for (const wchar_t* label : {L"a", L"b", L"c", L"d", L"e"})
        EXPECT_NE(std::find(labels.begin(), labels.end(), label), labels.end()) << label;
    EXPECT_EQ(open.GetPage(idOfB, false), b);   // the fetched page stays the listed one

    // pages are still fetched from the file as it is now
    GUID idOfE;
    FindLabel(open, L"e")->GetPageId(idOfE);
    // A second header-only processor checks that the position of the new page in the file was
    // recorded correctly.
    CKyvFileProcessor again(path.c_str(), true, true, false);
    CKyvPage* e = again.GetPage(idOfE, false);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(ValuesOf(e).front(), 0);
}

// ---- spectra and their images ----

TEST_F(KyvFileProcessorTest, SpectralPageCountsTheSpectraOfAnImagesGroup)
{
    CKyvFileProcessor processor;
    CKyvPage* image = MakeImage(1, L"image");
    image->SetScan(3);
    processor.AddPage(image);
    // Line types 7 and 22 count as spectra of the image while type 3 does not, although all three
    // pages are in its group.
    CKyvPage* first = MakeSpectrum(1, L"s7", 7);
    CKyvPage* other = MakeSpectrum(1, L"s3", 3);
    CKyvPage* second = MakeSpectrum(1, L"s22", 22);
    processor.AddPage(first);
    processor.AddPage(other);
    processor.AddPage(second);
    processor.AddPage(MakeImage(2, L"elsewhere"));

    EXPECT_EQ(processor.SpectralPage(image, 0), first);
    // The lookup has a side effect: the spectrum found takes over the scan number of the image it
    // was asked for.
    EXPECT_EQ(first->GetScan(), 3);
    // Index 1 skips the type 3 page that lies between the two counted ones.
    EXPECT_EQ(processor.SpectralPage(image, 1), second);
    EXPECT_EQ(processor.SpectralPage(image, 2), nullptr);
    EXPECT_EQ(processor.SpectralPage(nullptr, 0), nullptr);
    std::unique_ptr<CKyvPage> stranger(MakeImage(9, L"stranger"));
    // The page is not listed and its group 9 does not exist, so there is nothing to search.
    EXPECT_EQ(processor.SpectralPage(stranger.get(), 0), nullptr);

    // a line page asks for its image
    other->SetScan(1);
    // Asked the other way round, index 0 returns the image and sets its scan number to that of the
    // line page. Any line page of the group will do, even one that is not counted itself. A group
    // gives just one image, so index 1 finds nothing.
    EXPECT_EQ(processor.SpectralPage(other, 0), image);
    EXPECT_EQ(image->GetScan(), 1);
    EXPECT_EQ(processor.SpectralPage(other, 1), nullptr);

    EXPECT_EQ(processor.GetImagePageHeader(second), image);
    EXPECT_EQ(processor.GetImagePageHeader(image), nullptr);   // not a spectrum
    EXPECT_EQ(processor.GetImagePageHeader(nullptr), nullptr);
}

TEST_F(KyvFileProcessorTest, SpectraAndFloatValuesSurviveARewrite)
{
    const std::wstring path = PathOf("spectra.wz4");
    {
        CKyvFileProcessor writer;
        writer.AddPage(MakeImage(1, L"image"));
        writer.AddPage(MakeSpectrum(1, L"s13", 13));
        ASSERT_EQ(writer.PutImageFile(path.c_str()), 1);
    }
    CKyvFileProcessor processor(path.c_str());
    // The file now holds one spectrum that was read from disk and one made in memory, and the
    // rewrite has to keep the float values of both.
    ASSERT_TRUE(processor.AddPage(MakeSpectrum(1, L"s16", 16), true));
    CKyvFileProcessor reader(path.c_str());
    EXPECT_EQ(LabelsOf(reader), (Labels{L"image", L"s13", L"s16"}));
    auto* s13 = dynamic_cast<CLineDataPage*>(FindLabel(reader, L"s13"));
    ASSERT_NE(s13, nullptr);
    ASSERT_EQ(s13->m_pFloatData.size(), 16u);
    EXPECT_FLOAT_EQ(s13->m_pFloatData[3], 1.5f);
    // Line type 13 is counted as well, and as the earlier of the two spectra it has index 0.
    EXPECT_EQ(reader.SpectralPage(FindLabel(reader, L"image"), 0), s13);
}

TEST_F(KyvFileProcessorTest, RewritesKeepTheDriftImagesOfASpectroscopyFile)
{
    const std::wstring path = PathOf("drift.wz4");
    {
        CKyvFileProcessor writer;
        writer.AddPage(MakeImage(1, L"a"));
        for (int32_t seed : {10, 20, 30}) {
            CKyvPage* drift = MakeImage(1, L"drift", 8, 4, seed);
            // The data type set here is what keeps these images out of the page list when the file
            // is read.
            drift->SetPageDataType(OUTPUT_DRIFT_IMAGE_DATA);
            writer.AddPage(drift);
        }
        writer.AddPage(MakeImage(2, L"b"));
        ASSERT_EQ(writer.PutImageFile(path.c_str()), 1);
    }
    auto expectDriftImages = [&path] {
        CKyvFileProcessor open(path.c_str(), true, true, false);
        // This page is never added to the file; it only carries the header value and the rectangle
        // that the lookup needs.
        CLineDataPage spectra;   // line n of these spectra was taken with drift image n
        spectra.m_sSpecDriftHeader.dwValue8 = 1;
        spectra.SetPageRect({0, 0, 1, 4});
        for (int n = 0; n < 3; ++n) {
            CKyvPage* read = nullptr;
            EXPECT_EQ(open.GetDriftImagePage(&spectra, static_cast<unsigned>(n), read), 1) << n;
            // The image is handed out through the reference parameter and belongs to the caller,
            // who has to destroy it.
            std::unique_ptr<CKyvPage> image(read);
            ASSERT_NE(image, nullptr) << n;
            // The seeds are 10, 20 and 30, so the first value tells which drift image was
            // returned.
            EXPECT_EQ(ValuesOf(image.get()).front(), 10 * (n + 1));
        }
        CKyvPage* beyond = nullptr;
        // The rectangle has four lines, so index 3 still lies inside it; the lookup fails because
        // only three drift images exist.
        EXPECT_EQ(open.GetDriftImagePage(&spectra, 3, beyond), 0);
    };
    // Checked once before any edit, so that a later failure points to a rewrite and not to the
    // first write.
    expectDriftImages();

    CKyvFileProcessor processor(path.c_str());
    EXPECT_EQ(LabelsOf(processor), (Labels{L"a", L"b"}));   // drift images are not listed
    // The drift images are not in the page list, so a rewrite built from the list alone would lose
    // them. Two edits in a row show that they survive repeated rewrites.
    ASSERT_TRUE(processor.AddPage(MakeImage(3, L"c"), true));
    ASSERT_TRUE(processor.DeletePage(FindLabel(processor, L"b")));
    EXPECT_EQ(LabelsInFile(path), (Labels{L"a", L"c"}));
    expectDriftImages();

    GUID idOfA;
    FindLabel(processor, L"a")->GetPageId(idOfA);
    std::unique_ptr<CKyvPage> replacement(MakeImage(1, L"A"));
    replacement->SetPageId(idOfA);
    CKyvFileProcessor replacer;
    // The replacement goes through a separate processor and call, which has to carry the drift
    // images over as well.
    ASSERT_EQ(replacer.ReplacePageInFile(path.c_str(), replacement.get()), 1);
    EXPECT_EQ(LabelsInFile(path), (Labels{L"A", L"c"}));
    expectDriftImages();
}

// ---- older generations ----

TEST_F(KyvFileProcessorTest, Wz3FlagWritesTheOldLayoutAndRollsBackWhenItFails)
{
    const std::wstring path = WriteSample();
    CKyvFileProcessor processor(path.c_str());
    const std::wstring wz3 = PathOf("old.wz3");
    // The last argument selects the older layout and the path sends the result to another file.
    // The page joins the processor as in any other add, so it also appears in the list saved
    // below.
    ASSERT_TRUE(processor.AddPage(MakeImage(4, L"e"), true, wz3.c_str(), true));
    CKyvFileProcessor reader(wz3.c_str());
    EXPECT_EQ(reader.GetVersion(), 5);
    EXPECT_EQ(reader.GetLastResult(), 1);
    EXPECT_EQ(LabelsOf(reader), (Labels{L"a", L"b", L"c", L"d", L"e"}));

    const std::vector<CKyvPage*> before = PagesOf(processor);
    std::unique_ptr<CKyvPage> added(MakeImage(4, L"f"));
    // The folder does not exist, so the write fails and the page has to be taken out of the list
    // again.
    const std::wstring unwritable = (m_folder / "missing" / "x.wz3").wstring();
    EXPECT_FALSE(processor.AddPage(added.get(), true, unwritable.c_str(), true));
    EXPECT_EQ(PagesOf(processor), before);
}

TEST_F(KyvFileProcessorTest, ConvertWz2FileReportsFailures)
{
    const std::wstring wz4 = WriteSample();
    CKyvFileProcessor processor;
    // The output comes first and the source second. The source is an intact file of a newer
    // generation, so it is refused for its format and not for damage.
    EXPECT_EQ(processor.ConvertWz2File(PathOf("out.wz4").c_str(), wz4.c_str()), 0);
    EXPECT_EQ(processor.ConvertWz2File(PathOf("out.wz4").c_str(), PathOf("missing").c_str()), 0);
    EXPECT_EQ(processor.ConvertWz2File(nullptr, wz4.c_str()), 0);
    // A refused conversion leaves no output behind, not even an empty one.
    EXPECT_FALSE(fs::exists(m_folder / "out.wz4"));
    EXPECT_EQ(processor.GetFileName(), L" ");
}

}  // namespace
