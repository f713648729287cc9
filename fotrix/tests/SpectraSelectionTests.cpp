// Spectra of a grid-spectroscopy file found at a point or inside a rectangle of its image, on
// WZ4 files written in the test.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fotrix/AnalysisIds.h"
#include "fotrix/Analyze.h"
#include "fotrix/SpectraSelection.h"
#include "fotrix/tests/support/AnalyzeAccess.h"
#include "fotrix/tests/support/RecordingMessageHook.h"
#include "fotrix/tests/support/TestPages.h"
#include "qmvfileformat/KyvFileProcessor.h"
#include "qmvfileformat/PageKinds.h"

namespace {

using fotrix::CAnalyze;
using fotrix::LoadSpectralPage;
using fotrix::test::CAnalyzeAccess;
using fotrix::test::CRecordingMessageHook;
using fotrix::test::MakeImage;

// The image and its spectra pages are given the same group id. The line type below happens to have
// the same number, but the two are independent.
constexpr int kGroup = 7;
constexpr int kSpectrumLineType = 7;
constexpr int kPositionedSource = 16;   // stored with a position per spectrum
constexpr int kPlainSource = 1;         // stored without positions

struct SPixel {
    int x;
    int y;
};

// The offsets are not zero, so positions of spectra only match pixels again if the conversion
// takes the image origin into account.
std::unique_ptr<CImageDataPage> GridImage()
{
    auto image = MakeImage(16, 16, [](int x, int y) { return x + 16 * y; }, 1e-9f, 1e-9f);
    image->SetGroupId(kGroup);
    image->SetXOffset(5e-9f);
    image->SetYOffset(-2e-9f);
    return image;
}

// Spectra of 8 points each; with positions, spectrum i lies at the centre of pixels[i].
std::unique_ptr<CLineDataPage> SpectraAt(const CKyvPage& image, const std::vector<SPixel>& pixels, int count = -1)
{
    // A negative count, the default, means that the pixels give both the number of spectra and
    // their positions. Pages without positions pass an empty list and an explicit count.
    const bool bPositioned = count < 0;
    const int spectra = bPositioned ? static_cast<int>(pixels.size()) : count;
    auto page = std::make_unique<CLineDataPage>(tagPlotType{kSpectrumLineType},
                                                tagDataSource{bPositioned ? kPositionedSource : kPlainSource});
    page->SetGroupId(kGroup);
    // Each spectrum is one row of 8 points, so the height of the rectangle is the number of
    // spectra.
    page->SetPageRect({0, 0, 8, spectra});
    const auto values = static_cast<std::size_t>(8 * spectra);
    // The page size is in bytes, 4 for each int32 value, while SetPageData below takes the number
    // of values.
    page->SetPageDataSize(static_cast<uint32_t>(values * 4));
    auto data = std::make_unique<int32_t[]>(values);
    for (std::size_t i = 0; i < values; ++i)
        data[i] = static_cast<int32_t>(i);
    page->SetPageData(std::move(data), values);
    for (const SPixel& p : pixels) {
        // The last argument picks the axis, 0 for X and 1 for Y. Both coordinates are pushed for
        // each pixel, so entry i of the two lists belongs to spectrum i.
        page->m_pXCoords.push_back(CAnalyze::PixelToPhys(&image, static_cast<float>(p.x), static_cast<float>(p.y), 0));
        page->m_pYCoords.push_back(CAnalyze::PixelToPhys(&image, static_cast<float>(p.x), static_cast<float>(p.y), 1));
    }
    return page;
}

class SpectraSelection : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the trailing X characters inside the string it is given, so the string
        // has to be writable and holds the real folder name only after the call. Each test gets a
        // folder of its own.
        std::string pattern = (std::filesystem::temp_directory_path() / "lumo-spectra-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
    }
    void TearDown() override
    {
        // With an error code passed in, a failed removal is not thrown out of TearDown and does
        // not fail the test.
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
    }

    // Writes the image and the spectra pages as one file; the image then carries its path.
    void Write(const std::string& name, CImageDataPage& image, const std::vector<CKyvPage*>& spectra)
    {
        const std::wstring path = (m_folder / name).wstring();
        // The image comes first and the spectra follow in the order given, which is the order in
        // which LoadSpectralPage later counts them. The list only borrows the pages, so they must
        // live until the file is written.
        std::list<CKyvPage*> pages = {&image};
        pages.insert(pages.end(), spectra.begin(), spectra.end());
        CKyvFileProcessor writer;
        ASSERT_EQ(writer.PutImageFile(path.c_str(), &pages, 1), 1);
        // The path is set after the write succeeded, because the selection code finds the spectra
        // through the path of the image.
        image.SetPath(path);
    }

    // The grid file: four spectroscopy pages, the third without positions, the last with only
    // two spectra; the first two share a spectrum at pixel (9, 9).
    std::unique_ptr<CImageDataPage> GridFile()
    {
        // The spectra pages are destroyed when this function returns. The tests get them back only
        // by reading the file, so the storing of positions is exercised as well.
        auto image = GridImage();
        auto s0 = SpectraAt(*image, {{2, 3}, {5, 5}, {9, 9}, {12, 4}});
        auto s1 = SpectraAt(*image, {{1, 1}, {6, 12}, {9, 9}, {14, 14}});
        auto s2 = SpectraAt(*image, {}, 4);
        auto s3 = SpectraAt(*image, {{9, 9}, {3, 3}});
        Write("grid.wz4", *image, {s0.get(), s1.get(), s2.get(), s3.get()});
        return image;
    }

    std::filesystem::path m_folder;
};

// Copies the raw flag array, one entry per spectrum of the record's page, into a vector that can
// be compared as a whole.
std::vector<int32_t> Flags(const fotrix::tagSSpectraViewCM& record)
{
    return {record.pSelected.get(), record.pSelected.get() + record.nSelectedCount};
}

TEST_F(SpectraSelection, LoadSpectralPageGivesEachSpectroscopyPageOfTheImageInTurn)
{
    auto image = GridFile();
    std::unique_ptr<CKyvPage> page;
    const int counts[] = {4, 4, 4, 2};
    for (int index = 0; index < 4; ++index) {
        SCOPED_TRACE(index);
        ASSERT_EQ(LoadSpectralPage(image.get(), page, index), fotrix::kSpectraFound);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(dynamic_cast<CSpectraPage&>(*page).GetSpectraCount(), counts[index]);
    }
    // An index past the last spectroscopy page ends the enumeration and also clears the page left
    // over from the call before, so a caller cannot go on using a stale one.
    EXPECT_EQ(LoadSpectralPage(image.get(), page, 4), fotrix::kSpectraNone);
    EXPECT_EQ(page, nullptr);
    // The file keeps positions only for the pages that have them.
    ASSERT_EQ(LoadSpectralPage(image.get(), page, 2), fotrix::kSpectraFound);
    EXPECT_TRUE(dynamic_cast<CSpectraPage&>(*page).m_pXCoords.empty());
}

TEST_F(SpectraSelection, LoadSpectralPageResultsForFilesWithoutSpectra)
{
    auto alone = GridImage();
    Write("image.wz4", *alone, {});
    auto missing = GridImage();
    missing->SetPath((m_folder / "missing.wz4").wstring());
    auto damaged = GridImage();
    const std::filesystem::path damagedPath = m_folder / "damaged.wz4";
    {
        // The inner block closes the file before it is read, so its text has reached the disk by
        // then.
        std::FILE* file = std::fopen(damagedPath.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fputs("not a data file at all", file);
        std::fclose(file);
    }
    damaged->SetPath(damagedPath.wstring());
    auto unsaved = GridImage();
    struct Case {
        const char* name;
        CKyvPage* image;
        int result;
    };
    // The results tell three situations apart: a readable file that has no spectra, a file that
    // cannot be read, and an image that has no file at all. In each of them the page stays null.
    const Case cases[] = {
        {"file without spectroscopy pages", alone.get(), fotrix::kSpectraNoneInFile},
        {"missing file", missing.get(), fotrix::kSpectraUnreadable},
        {"damaged file", damaged.get(), fotrix::kSpectraUnreadable},
        {"page never saved", unsaved.get(), fotrix::kSpectraNone},
        {"no page", nullptr, fotrix::kSpectraNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CKyvPage> page;
        EXPECT_EQ(LoadSpectralPage(c.image, page, 0), c.result);
        EXPECT_EQ(page, nullptr);
    }
}

TEST_F(SpectraSelection, PointModeSelectsTheSpectrumAtThatPositionOnEveryPageThatHasIt)
{
    auto image = GridFile();
    CAnalyze analyze;
    int x = 10;   // nearest spectrum of the first page: index 2 at (9, 9)
    int y = 8;
    // The position is both input and output. From (10, 8) the squared distances on the first page
    // are 89, 34, 2 and 20, so spectrum 2 wins and x and y are moved onto its pixel.
    EXPECT_EQ(analyze.CalcSpectra(image.get(), 0, x, y, 0, 0), 1);
    EXPECT_EQ(x, 9);
    EXPECT_EQ(y, 9);
    // The page without positions gives no record; the last page has no spectrum 2 and is
    // passed over, though it holds a spectrum at that position.
    ASSERT_EQ(analyze.m_vSpectraView.size(), 2u);
    EXPECT_EQ(Flags(analyze.m_vSpectraView[0]), (std::vector<int32_t>{0, 0, 1, 0}));
    EXPECT_EQ(Flags(analyze.m_vSpectraView[1]), (std::vector<int32_t>{0, 0, 1, 0}));
    for (const auto& record : analyze.m_vSpectraView) {
        ASSERT_NE(record.pPage, nullptr);
        EXPECT_EQ(dynamic_cast<CSpectraPage&>(*record.pPage).GetSpectraCount(), 4);
    }
    // A caller takes a record's page by moving it out.
    std::unique_ptr<CKyvPage> taken = std::move(analyze.m_vSpectraView[0].pPage);
    EXPECT_NE(taken, nullptr);
}

TEST_F(SpectraSelection, RectangleModeSelectsTheSpectraInsideIt)
{
    auto image = GridFile();
    struct Case {
        int x1, y1, x2, y2;
        std::vector<std::vector<int32_t>> flags;   // per record
    };
    // Each inner list belongs to one record, and the page without positions gives none, so four
    // pages make at most three records. In the third case (9, 9) is index 2 on the first two pages
    // but index 0 on the last, so the flags follow the position and not the index.
    const Case cases[] = {
        {0, 0, 6, 6, {{1, 1, 0, 0}, {1, 0, 0, 0}, {0, 1}}},
        {6, 6, 0, 0, {{1, 1, 0, 0}, {1, 0, 0, 0}, {0, 1}}},   // corners the other way round
        {8, 8, 15, 15, {{0, 0, 1, 0}, {0, 0, 1, 1}, {1, 0}}},
        {13, 0, 15, 2, {}},                                   // no spectrum there
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2);
        CAnalyze analyze;
        int x1 = c.x1;
        int y1 = c.y1;
        EXPECT_EQ(analyze.CalcSpectra(image.get(), 1, x1, y1, c.x2, c.y2), c.flags.empty() ? 0 : 1);
        ASSERT_EQ(analyze.m_vSpectraView.size(), c.flags.size());
        for (std::size_t i = 0; i < c.flags.size(); ++i)
            EXPECT_EQ(Flags(analyze.m_vSpectraView[i]), c.flags[i]) << "record " << i;
        // Unlike point mode, rectangle mode leaves the first corner as the caller passed it.
        EXPECT_EQ(x1, c.x1);
    }
}

TEST_F(SpectraSelection, EachSelectionReplacesThePreviousRecords)
{
    auto image = GridFile();
    CAnalyze analyze;
    int x1 = 0;
    int y1 = 0;
    ASSERT_EQ(analyze.CalcSpectra(image.get(), 1, x1, y1, 15, 15), 1);
    EXPECT_EQ(analyze.m_vSpectraView.size(), 3u);
    // This rectangle covers only row 0, where no spectrum lies. The three earlier records have to
    // go even though nothing replaces them.
    ASSERT_EQ(analyze.CalcSpectra(image.get(), 1, x1, y1, 15, 0), 0);
    EXPECT_TRUE(analyze.m_vSpectraView.empty());
    // A copy of the object owns copies of the records.
    ASSERT_EQ(analyze.CalcSpectra(image.get(), 1, x1, y1, 15, 15), 1);
    CAnalyze copy(analyze);
    ASSERT_EQ(copy.m_vSpectraView.size(), 3u);
    // The copy must hold its own page objects; two owners of one page would both try to delete it.
    EXPECT_NE(copy.m_vSpectraView[0].pPage.get(), analyze.m_vSpectraView[0].pPage.get());
}

TEST_F(SpectraSelection, FindSpectraTakesTheSmallerIndexOnEqualDistances)
{
    auto image = GridImage();
    auto spectra = SpectraAt(*image, {{4, 8}, {12, 8}, {8, 1}});
    Write("tie.wz4", *image, {spectra.get()});
    int status = 0;
    int x = 8;
    int y = 8;
    // From (8, 8) the first two spectra are both 4 pixels away and the third is 7, so index 0 wins
    // the tie. From (9, 3) the squared distances are 50, 34 and 5, which selects index 2.
    EXPECT_EQ(CAnalyzeAccess::FindSpectra(image.get(), x, y, &status), 0);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(x, 4);
    EXPECT_EQ(y, 8);
    x = 9;
    y = 3;
    // The status pointer is optional, and a null one must be accepted.
    EXPECT_EQ(CAnalyzeAccess::FindSpectra(image.get(), x, y, nullptr), 2);
    EXPECT_EQ(x, 8);
    EXPECT_EQ(y, 1);
}

TEST_F(SpectraSelection, SpectraWithoutPositionsAreToldAndSelectNothing)
{
    auto image = GridImage();
    auto plain = SpectraAt(*image, {}, 3);
    auto positioned = SpectraAt(*image, {{4, 4}});
    // The page without positions is written first. The search for a point looks at that page only
    // and gives up, although the second page does have a position at exactly (4, 4).
    Write("plain.wz4", *image, {plain.get(), positioned.get()});
    auto unsaved = GridImage();
    for (CKyvPage* page : {static_cast<CKyvPage*>(image.get()), static_cast<CKyvPage*>(unsaved.get())}) {
        CRecordingMessageHook hook;
        int x = 4;
        int y = 4;
        EXPECT_EQ(CAnalyzeAccess::FindSpectra(page, x, y, nullptr), -1);
        EXPECT_EQ(x, -1);
        EXPECT_EQ(y, -1);
        // Exactly one message is expected, whether the positions are absent from the file or the
        // image was never saved.
        EXPECT_EQ(hook.Ids(), (std::vector<unsigned int>{fotrix::kMsgNoSpectraPositions}));
        EXPECT_FALSE(hook.m_messages[0].text.empty());
    }
    CRecordingMessageHook hook;
    CAnalyze analyze;
    int x = 4;
    int y = 4;
    EXPECT_EQ(analyze.CalcSpectra(unsaved.get(), 0, x, y, 0, 0), 0);
    EXPECT_EQ(analyze.CalcSpectra(image.get(), 0, x, y, 0, 0), 0);
    // The page without positions gives no record; the positioned one after it does.
    x = 0;
    // CalcSpectra takes x and y by reference, and the failed point searches above may have changed
    // them, so both are set anew before they serve as a corner.
    y = 0;
    EXPECT_EQ(analyze.CalcSpectra(image.get(), 1, x, y, 15, 15), 1);
    ASSERT_EQ(analyze.m_vSpectraView.size(), 1u);
    EXPECT_EQ(Flags(analyze.m_vSpectraView[0]), (std::vector<int32_t>{1}));
}

TEST_F(SpectraSelection, UnreadableFilesGiveThree)
{
    auto image = GridImage();
    image->SetPath((m_folder / "missing.wz4").wstring());
    CAnalyze analyze;
    // Both modes have to pass on the unreadable result, and neither may leave records behind.
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        int x = 3;
        int y = 3;
        EXPECT_EQ(analyze.CalcSpectra(image.get(), mode, x, y, 8, 8), fotrix::kSpectraUnreadable);
        EXPECT_TRUE(analyze.m_vSpectraView.empty());
    }
    int status = 0;
    int x = 3;
    int y = 3;
    // The returned 0 would also be a valid spectrum index. Only the status tells an unreadable
    // file from a hit on the first spectrum, so a caller has to look at it before using the index.
    EXPECT_EQ(CAnalyzeAccess::FindSpectra(image.get(), x, y, &status), 0);
    EXPECT_EQ(status, fotrix::kSpectraUnreadable);
}

TEST_F(SpectraSelection, FileWithoutSpectraSelectsNothing)
{
    auto image = GridImage();
    Write("image.wz4", *image, {});
    CAnalyze analyze;
    int x = 0;
    int y = 0;
    // A readable file without spectra counts as an empty selection and gives 0, unlike the
    // unreadable file, whose result code reaches the caller.
    EXPECT_EQ(analyze.CalcSpectra(image.get(), 1, x, y, 15, 15), 0);
    EXPECT_TRUE(analyze.m_vSpectraView.empty());
}

}   // namespace
