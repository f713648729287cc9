/*
 * Exercises the library through its singleton facade and through its C functions. The fixture
 * writes a file with one image page and one line page and records their ids; the C tests open that
 * file by path, list its pages and fetch headers and values by id. The facade instance and the
 * logger pointer are shared by the whole process, so the fixture resets both after each test.
 * Failure cases check the returned code and, where it matters, that the caller's handle or buffer
 * was left alone.
 */
#include "qmvfileformat/QmvFileFormat.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "platform/Text.h"
#include "qmvfileformat/KyvFileProcessor.h"
#include "qmvfileformat/PageKinds.h"
#include "qmvfileformat/QmvCInterface.h"
#include "qmvfileformat/RingBufferFile.h"
#include "qmvfileformat/tests/CaptureLogger.h"
#include "qmvfileformat/tests/TempFolderFixture.h"

namespace {

namespace fs = std::filesystem;

class QmvFacadeTest : public TempFolderTest {
protected:
    // Without this reset the next test would start with this one's open file and with a pointer to
    // a logger that was a local of the finished test body.
    void TearDown() override
    {
        IQmvFileFormat::Destroy();
        IQmvFileFormat::m_pLogger = nullptr;
        TempFolderTest::TearDown();
    }

    // A file of an image page (values 0, 1, 2, ...) and a line page of floats.
    std::wstring WriteDataFile()
    {
        const std::wstring path = (m_folder / "data.wz4").wstring();
        auto image = new CImageDataPage();
        image->SetLabel(L"Topography");
        image->SetPageRect({0, 0, 4, 3});
        // 4 x 3 values of 4 bytes give the 48 bytes set next, and the 12 values allocated after
        // that.
        image->SetPageDataSize(48);
        EXPECT_TRUE(image->AllocPageData(12));
        for (int i = 0; i < 12; ++i)
            image->GetPageData()[i] = i;
        // Nine characters, more than the C header's text field can take, so that the header test
        // sees a cut.
        image->SetCompletedLineCount(L"123456789");
        image->SetXScale(2.5f);
        image->SetScan(1);
        auto line = new CLineDataPage(tagPlotType{1}, tagDataSource{1});
        line->SetLabel(L"Spectrum");
        line->SetPageRect({0, 0, 3, 1});
        line->SetPageDataSize(12);
        // Only the float array is filled, with no integer page data, which is the case the page
        // data test relies on.
        line->m_pFloatData = {0.5f, 1.5f, -2.25f};
        line->SetGroupId(1);
        image->GetPageId(m_imageId);
        line->GetPageId(m_lineId);

        CKyvFileProcessor processor;
        EXPECT_TRUE(processor.AddPage(image));
        EXPECT_TRUE(processor.AddPage(line));
        EXPECT_EQ(processor.PutImageFile(path.c_str(), 1), 1);
        return path;
    }

    GUID m_imageId;
    GUID m_lineId;
};

// The C records hold UTF-16 units, while wide literals use a larger character on this platform, so
// texts are converted before they are compared.
std::wstring Text(const char16_t* units) { return platform::FromUtf16(units); }

TEST_F(QmvFacadeTest, InstanceIsOneUntilDestroyedAndThenFreshWithoutAFile)
{
    IQmvFileFormat* instance = IQmvFileFormat::GetInstance();
    EXPECT_EQ(IQmvFileFormat::GetInstance(), instance);
    // A null path still gives an open state, with no file on disk behind it.
    ASSERT_EQ(instance->QmvOpenFile(nullptr, false, false), 1);
    EXPECT_TRUE(instance->HasOpenFile());
    IQmvFileFormat::Destroy();
    // The state is compared and not the pointer, since a new instance may be given the address of
    // the old one.
    EXPECT_FALSE(IQmvFileFormat::GetInstance()->HasOpenFile());
}

TEST_F(QmvFacadeTest, OperationsWithoutAnOpenFileAnswerNothing)
{
    IQmvFileFormat* facade = IQmvFileFormat::GetInstance();
    std::list<CKyvPage*> pages;
    EXPECT_EQ(facade->QmvGetPageList(pages), 0);
    EXPECT_TRUE(pages.empty());
    EXPECT_EQ(facade->QmvGetPage(GUID{}, false), nullptr);
    const std::wstring path = (m_folder / "out.wz4").wstring();
    CImageDataPage page;
    pages.push_back(&page);
    EXPECT_EQ(facade->QmvWritePages(path.c_str(), pages, 1), 0);
    // A refused write must not leave even an empty file behind.
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(QmvFacadeTest, WritesPagesAndReopensTheFileInPlaceOfThePreviousOne)
{
    IQmvFileFormat* facade = IQmvFileFormat::GetInstance();
    CImageDataPage first;
    first.SetLabel(L"First");
    CImageDataPage second;
    second.SetLabel(L"Second");
    // The pages are locals, so writing them must not take ownership or delete them.
    std::list<CKyvPage*> pages{&first, &second};
    const std::wstring path = (m_folder / "saved.wz4").wstring();
    ASSERT_EQ(facade->QmvOpenFile(nullptr, false, false), 1);
    ASSERT_EQ(facade->QmvWritePages(path.c_str(), pages, 1), 1);

    // Opened without closing first: the new file has to replace the pages of the previous session.
    ASSERT_EQ(facade->QmvOpenFile(path.c_str(), false, false), 1);
    std::list<CKyvPage*> read;
    ASSERT_EQ(facade->QmvGetPageList(read), 1);
    ASSERT_EQ(read.size(), 2u);
    std::wstring label;
    read.back()->GetLabel(label);
    EXPECT_EQ(label, L"Second");

    // Kept open: pages come one at a time from the file.
    ASSERT_EQ(facade->QmvOpenFile(path.c_str(), true, false), 1);
    GUID id;
    second.GetPageId(id);
    CKyvPage* borrowed = facade->QmvGetPage(id, false);
    ASSERT_NE(borrowed, nullptr);
    // With true the caller owns the returned page and must delete it; with false the page stays
    // with the facade.
    std::unique_ptr<CKyvPage> copy(facade->QmvGetPage(id, true));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy.get(), borrowed);
    EXPECT_TRUE(copy->GuidEqual(&second));
    facade->QmvCloseFile();
    EXPECT_FALSE(facade->HasOpenFile());
}

TEST_F(QmvFacadeTest, LogLinesAreFormattedForTheLoggerAndDroppedWithoutOne)
{
    // The fixture leaves the logger null, so this line has nowhere to go and must simply return.
    IQmvFileFormat::WriteToLog(0, L"dropped %d", 1);
    CaptureLogger logger;
    IQmvFileFormat::m_pLogger = &logger;
    IQmvFileFormat::WriteToLog(3, L"%s has %d lines, %.2e", L"50% done", 12, 1.5);
    ASSERT_EQ(logger.lines.size(), 1u);
    EXPECT_EQ(logger.levels[0], 3u);
    // The percent sign inside the argument stays literal, and the exponent has three digits, where
    // the C library's own printf would write 1.50e+00.
    EXPECT_EQ(logger.lines[0], L"50% done has 12 lines, 1.50e+000");
}

TEST_F(QmvFacadeTest, TheFacadeAndTheLibrarysWritersShareOneLogger)
{
    CaptureLogger logger;
    IQmvFileFormat::m_pLogger = &logger;
    // Set under one name and read under the other: both names reach the same pointer.
    EXPECT_EQ(QmvLog::m_pLogger.load(), &logger);
    QmvLog::Write(1, L"%s: %d", L"writer", 7);
    // A null format adds no line, which the count of one below confirms.
    IQmvFileFormat::WriteToLog(2, nullptr);
    QmvLog::m_pLogger = nullptr;
    QmvLog::Write(1, L"dropped");
    ASSERT_EQ(logger.lines.size(), 1u);
    EXPECT_EQ(logger.levels[0], 1u);
    EXPECT_EQ(logger.lines[0], L"writer: 7");
    EXPECT_EQ(IQmvFileFormat::m_pLogger.load(), nullptr);
}

TEST_F(QmvFacadeTest, RingBufferFilesAreOpenedAndClosedThroughTheFacade)
{
    IQmvFileFormat* facade = IQmvFileFormat::GetInstance();
    CRingBufferFile* file = facade->QmvOpenRBFile(m_folder.wstring());
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->IsOpen());
    std::wstring path;
    file->GetFileFullName(path);
    EXPECT_TRUE(fs::exists(path));
    facade->QmvCloseRBFile(file);
    facade->QmvCloseRBFile(nullptr);
}

// ---- C interface ----

TEST_F(QmvFacadeTest, OpeningReportsMissingFilesBadPathsAndOtherFailures)
{
    // An invented value that is never dereferenced; if it is still there afterwards, the failed
    // open did not write to the handle.
    const auto sentinel = reinterpret_cast<qmv_handle>(0x1234);
    // A missing file and a missing folder share one code, while a path that exists but is a folder
    // gets the general failure.
    const struct {
        std::wstring path;
        int code;
    } cases[] = {
        {(m_folder / "missing.wz4").wstring(), QMV_FILE_NOT_FOUND},
        {(m_folder / "no-folder" / "x.wz4").wstring(), QMV_FILE_NOT_FOUND},
        {m_folder.wstring(), QMV_OPEN_FAILED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::ToUtf8(c.path));
        qmv_handle handle = sentinel;
        EXPECT_EQ(qmv_openfile(c.path.c_str(), &handle), c.code);
        EXPECT_EQ(handle, sentinel);
    }
    qmv_handle handle = sentinel;
    EXPECT_EQ(qmv_openfile(nullptr, &handle), QMV_NULL_ARGUMENT);
    EXPECT_EQ(qmv_openfile(L"x", nullptr), QMV_NULL_ARGUMENT);

    // Root may read a file whatever its mode bits say, so the denial can be provoked only as an
    // ordinary user.
    if (::geteuid() != 0) {
        const std::wstring path = WriteDataFile();
        ASSERT_EQ(::chmod(fs::path(path).c_str(), 0), 0);
        EXPECT_EQ(qmv_openfile(path.c_str(), &handle), QMV_ACCESS_DENIED);
        EXPECT_EQ(handle, sentinel);
    }
}

TEST_F(QmvFacadeTest, EveryFunctionRefusesANullHandle)
{
    int count = 0;
    kyv_page pages[1];
    kyv_pageheader header;
    std::vector<uint8_t> buffer(64);
    kyv_pagedata data{64, buffer.data()};
    const GUID id{};
    // The other arguments are valid throughout, so that only the null handle can explain the
    // result.
    EXPECT_EQ(qmv_getpagecount(nullptr, &count), QMV_NULL_HANDLE);
    EXPECT_EQ(qmv_getpageinfoarray(nullptr, pages), QMV_NULL_HANDLE);
    EXPECT_EQ(qmv_getpageheader(nullptr, &id, &header), QMV_NULL_HANDLE);
    EXPECT_EQ(qmv_getpagedata(nullptr, &id, &data), QMV_NULL_HANDLE);
    // Closing is the exception: a null handle counts as success.
    EXPECT_EQ(qmv_closefile(nullptr), QMV_OK);
}

TEST_F(QmvFacadeTest, PagesOfAnOpenFileAreListedAndReadIntoCallerRecords)
{
    const std::wstring path = WriteDataFile();
    qmv_handle handle = nullptr;
    ASSERT_EQ(qmv_openfile(path.c_str(), &handle), QMV_OK);
    ASSERT_NE(handle, nullptr);

    // The expected order of calls: ask for the count, provide that many records, then use the ids
    // found in them.
    int count = 0;
    EXPECT_EQ(qmv_getpagecount(handle, nullptr), QMV_NULL_ARGUMENT);
    ASSERT_EQ(qmv_getpagecount(handle, &count), QMV_OK);
    ASSERT_EQ(count, 2);
    std::vector<kyv_page> pages(static_cast<std::size_t>(count));
    EXPECT_EQ(qmv_getpageinfoarray(handle, nullptr), QMV_NULL_ARGUMENT);
    ASSERT_EQ(qmv_getpageinfoarray(handle, pages.data()), QMV_OK);
    // Pages come back in the order in which they were added.
    EXPECT_EQ(pages[0].id, m_imageId);
    EXPECT_EQ(Text(pages[0].label), L"Topography");
    EXPECT_EQ(pages[1].id, m_lineId);
    EXPECT_EQ(Text(pages[1].label), L"Spectrum");

    auto header = std::make_unique<kyv_pageheader>();
    // A well-formed id that no page carries, to tell "not found" apart from a null argument.
    const GUID unknown{1, 2, 3, {4}};
    EXPECT_EQ(qmv_getpageheader(handle, &unknown, header.get()), QMV_PAGE_NOT_FOUND);
    EXPECT_EQ(qmv_getpageheader(handle, nullptr, header.get()), QMV_NULL_ARGUMENT);
    EXPECT_EQ(qmv_getpageheader(handle, &m_imageId, nullptr), QMV_NULL_ARGUMENT);
    ASSERT_EQ(qmv_getpageheader(handle, &m_imageId, header.get()), QMV_OK);
    EXPECT_EQ(header->id, m_imageId);
    EXPECT_EQ(header->pagedatatype, 0);
    EXPECT_EQ(header->rect.width, 4);
    EXPECT_EQ(header->rect.height, 3);
    EXPECT_EQ(header->pagedatasize, 48);
    EXPECT_EQ(header->xscale, 2.5f);
    EXPECT_EQ(header->scanmode, 1);
    EXPECT_EQ(Text(header->label), L"Topography");
    // Longer texts are cut to fit their field with its terminator.
    EXPECT_EQ(Text(header->completedlinecount), L"1234567");
    // The fixture sets no unit, so this is the text a page carries by default.
    EXPECT_EQ(Text(header->xunits), L"U");

    EXPECT_EQ(qmv_closefile(handle), QMV_OK);
}

TEST_F(QmvFacadeTest, PageDataIsCopiedOnlyIntoABufferThatHoldsIt)
{
    const std::wstring path = WriteDataFile();
    qmv_handle handle = nullptr;
    ASSERT_EQ(qmv_openfile(path.c_str(), &handle), QMV_OK);

    std::vector<int32_t> values(12, -1);
    // One byte short of the 48 needed. The size field goes in as the capacity and comes back as
    // the size required.
    kyv_pagedata data{47, values.data()};
    EXPECT_EQ(qmv_getpagedata(handle, &m_imageId, &data), QMV_BUFFER_TOO_SMALL);
    EXPECT_EQ(data.size, 48u);
    // Still the fill value, so not even a partial copy was made.
    EXPECT_EQ(values[11], -1);
    // Size 0 with no buffer is the way to ask how much room a page needs.
    kyv_pagedata query{0, nullptr};
    EXPECT_EQ(qmv_getpagedata(handle, &m_imageId, &query), QMV_BUFFER_TOO_SMALL);
    EXPECT_EQ(query.size, 48u);

    data.size = static_cast<uint32_t>(values.size() * 4);
    ASSERT_EQ(qmv_getpagedata(handle, &m_imageId, &data), QMV_OK);
    EXPECT_EQ(data.size, 48u);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(values[static_cast<std::size_t>(i)], i);

    // A line page that holds only floats gives its floats.
    std::vector<float> floats(3);
    // Three floats of 4 bytes fill the buffer exactly.
    kyv_pagedata lineData{12, floats.data()};
    ASSERT_EQ(qmv_getpagedata(handle, &m_lineId, &lineData), QMV_OK);
    EXPECT_EQ(floats, (std::vector<float>{0.5f, 1.5f, -2.25f}));

    const GUID unknown{1, 2, 3, {4}};
    EXPECT_EQ(qmv_getpagedata(handle, &unknown, &data), QMV_PAGE_NOT_FOUND);
    EXPECT_EQ(qmv_getpagedata(handle, &m_imageId, nullptr), QMV_NULL_ARGUMENT);
    EXPECT_EQ(qmv_closefile(handle), QMV_OK);
}

TEST_F(QmvFacadeTest, PageWithoutValuesHasNoData)
{
    const std::wstring path = (m_folder / "empty.wz4").wstring();
    GUID id;
    {
        auto page = new CImageDataPage();
        // The id is read while the page is still in hand, before it goes to the processor.
        page->GetPageId(id);
        CKyvFileProcessor processor;
        ASSERT_TRUE(processor.AddPage(page));
        ASSERT_EQ(processor.PutImageFile(path.c_str(), 0), 1);
    }
    qmv_handle handle = nullptr;
    ASSERT_EQ(qmv_openfile(path.c_str(), &handle), QMV_OK);
    std::vector<uint8_t> buffer(16);
    kyv_pagedata data{16, buffer.data()};
    // The buffer has room, so the code reports the absence of values and not a lack of space.
    EXPECT_EQ(qmv_getpagedata(handle, &id, &data), QMV_NO_DATA);
    qmv_closefile(handle);
}

}  // namespace
