/*
 * Exercises the page kinds through their whole life: creation with default headers, holding values
 * in memory or in mapped temporary files, copying, undo, extremes, thumbnails, history names and
 * colour lists. FillValues and RichImagePage build the pages, and Values reads them back. Tests on
 * the PageTest fixture also count temporary files, which shows when a copy was written and when
 * its owner released it. Much of the checking concerns ownership: a page owns its undo and raw
 * pages until Undo or RestoreRawData hands one to the caller, who must then delete it.
 */
#include "qmvfileformat/PageKinds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <latch>
#include <limits>
#include <memory>
#include <numeric>
#include <set>
#include <thread>
#include <typeinfo>
#include <vector>

#include "qmvfileformat/ValueRange.h"
#include "qmvfileformat/tests/TempFolderFixture.h"

namespace {

using PageTest = TempFolderTest;

// Clears the whole field first, so that a shorter text leaves no tail of the default version
// behind. At most 18 units are copied, just enough for the longest text tried, the known version
// with an x added.
void SetVersion(tagSPage& page, std::u16string_view text)
{
    std::fill(std::begin(page.szVersion), std::end(page.szVersion), u'\0');
    std::copy_n(text.begin(), std::min<std::size_t>(text.size(), 18), page.szVersion);
}

// Gives the page integer values in the order it needs: the size in bytes, then the storage, then
// the numbers. The size and the allocation are separate, so both must be set. A failed assertion
// returns from this helper alone, and the calling test runs on.
void FillValues(CKyvPage& page, const std::vector<int32_t>& values)
{
    page.SetPageDataSize(static_cast<uint32_t>(values.size() * 4));
    ASSERT_TRUE(page.AllocPageData(values.size()));
    std::copy(values.begin(), values.end(), page.GetPageData());
}

// Copies out the values a page holds, from memory or from a mapping, as an empty vector where
// there is no buffer. The length comes from the values held, not from the size in the header,
// which may remain after the values are gone.
std::vector<int32_t> Values(const CKyvPage& page)
{
    const int32_t* data = page.GetPageData();
    return data == nullptr ? std::vector<int32_t>() : std::vector<int32_t>(data, data + page.GetPageDataHeld());
}

// An image data page with something in every part that a copy carries.
std::unique_ptr<CImageDataPage> RichImagePage()
{
    auto page = std::make_unique<CImageDataPage>();
    page->SetLabel(L"Topography");
    page->SetPath(L"/data/x.wz4");
    // Four by two pixels match the eight values filled in below, which take 32 bytes.
    page->SetPageRect({0, 0, 4, 2});
    page->SetXScale(2.5f);
    page->SetPageNum(7);
    page->SetImageType(tagImageType{1});
    page->SetPageSourceType(tagSourceType{3});
    std::vector<int32_t> values(8);
    std::iota(values.begin(), values.end(), 100);
    FillValues(*page, values);
    page->m_pThumbnail = {1, 2, 3, 4};
    page->m_nThumbnailCount = 4;
    page->m_sThumbnailHeader = {2, 2, 9};
    page->m_pAuxData = {5, 6};
    page->m_pMask = {1, 1};
    page->m_pHistoryInfo = std::make_unique<tagSHistoryInfo>();
    page->m_pHistoryInfo->strHistoryPath = L"/hist/Run1";
    page->m_pPLLInfo = std::make_unique<tagPLLInfo>();
    page->m_pPLLInfo->dDriveAmplitude = 0.25;
    page->m_sPiezoSensitivityInfo.dTubeXSensitivity = 3.0;
    page->m_pAPIInfo = std::make_unique<tagSAPIInfo>();
    page->m_pAPIInfo->fGain = 8.0f;
    page->m_lstTipTrackInfo.push_back({{1, 2, 3, 4}});
    page->m_bSpectralGrid = 0;
    // CreateInstance returns a holder with one reference that belongs to the caller, and attaching
    // adds one for the page. After the release the count is 1, the starting point for the
    // reference counts in the copy tests.
    CKyvPRMDataHolder* holder = CKyvPRMDataHolder::CreateInstance();
    page->AttachPRMData(holder);
    holder->Release();   // the page keeps the only reference
    return page;
}

// ---------------------------------------------------------------------------------------------
// New pages

TEST(KyvPage, NewImagePageHasTheDefaultHeader)
{
    CImageDataPage page;
    std::wstring text;
    EXPECT_EQ(std::u16string_view(page.m_sPage.szVersion), u"QUiVexa 004.002 1");
    EXPECT_EQ(page.GetVersion(), 5);
    // A new page starts without references, so the tests can keep it on the stack or in a
    // unique_ptr.
    EXPECT_EQ(page.GetRefCount(), 0);
    page.GetXUnits(text);
    EXPECT_EQ(text, L"U");
    page.GetZUnits(text);
    EXPECT_EQ(text, L"U");
    page.GetCompletedLineCount(text);
    EXPECT_EQ(text, L"0000");
    page.GetSetpointUnits(text);
    EXPECT_EQ(text, L"A");
    page.GetOverSamplingCount(text);
    EXPECT_EQ(text, L"0");
    EXPECT_EQ(page.m_sPage.nStringCount, 19);
    EXPECT_EQ(page.m_sPage.nPageHeaderSize, 170);
    EXPECT_EQ(page.GetSource(), 1);
    EXPECT_EQ(page.GetCurvesToDisplay(), 1);
    EXPECT_EQ(page.GetPageData(), nullptr);
    EXPECT_FALSE(page.HasHistory());
    EXPECT_EQ(page.GetRawPage(), nullptr);

    // A new image page already has one colour entry, so code that adds entries without clearing
    // the list first ends up with one more.
    EXPECT_EQ(page.GetClrInfoListCnt(), 1);
    std::vector<SColorInfo> colors;
    ASSERT_TRUE(page.GetClrInfoListTS(colors));
    ASSERT_EQ(colors.size(), 1u);
    EXPECT_EQ(colors[0].sHSVStart, (tagsHSVColor{2.0f, 0.96769f, 0.32778f}));
    EXPECT_EQ(colors[0].sHSVEnd, (tagsHSVColor{59.0f, 0.90137f, 1.0f}));
    EXPECT_EQ(colors[0].nColors, 256);
}

// Puts the ids of 50 pages into a set, which drops duplicates: a size of 50 means that no two were
// equal.
TEST(KyvPage, EveryNewPageHasItsOwnGuid)
{
    std::set<GUID> ids;
    for (int i = 0; i < 50; ++i) {
        CImageDataPage page;
        GUID id;
        page.GetPageId(id);
        EXPECT_NE(id, GUID_NULL);
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 50u);
}

TEST(KyvPage, EachKindHasItsDataTypeAndPredicates)
{
    struct Case {
        std::unique_ptr<CKyvPage> page;
        int dataType;
        bool image;
        bool spectra;
        int source;
        int lineType;
    };
    // The constructors take the plot type first and the data source second, so 5 and 16 come back
    // as line type 5 and source 16. Without arguments they are 0 and 1. Histograms count as
    // images, while sequential and text pages count as spectra.
    Case cases[] = {
        {std::make_unique<CImageDataPage>(), 0, true, false, 1, 0},
        {std::make_unique<CHistogramPage>(), 2, true, false, 1, 0},
        {std::make_unique<CLineDataPage>(), 1, false, true, 1, 0},
        {std::make_unique<CLineDataPage>(tagPlotType{5}, tagDataSource{16}), 1, false, true, 16, 5},
        {std::make_unique<CSeqPage>(), 6, false, true, 1, 0},
        {std::make_unique<CTextDataPage>(tagPlotType{3}, tagDataSource{7}), 4, false, true, 7, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dataType);
        EXPECT_EQ(c.page->GetPageDataType(), c.dataType);
        EXPECT_EQ(c.page->IsImage(), c.image);
        EXPECT_EQ(c.page->IsSpectra(), c.spectra);
        EXPECT_EQ(c.page->GetSource(), c.source);
        EXPECT_EQ(c.page->GetLineType(), c.lineType);
        EXPECT_EQ(c.page->GetVersion(), 5);
    }
}

TEST(KyvPage, VersionFollowsTheVersionText)
{
    struct Case {
        std::u16string_view text;
        int version;
    };
    // Known texts are matched as a whole, not read as numbers: 004.003, an ending of 2 or an extra
    // x all give 1, as does an empty text. After 005 the three digits may vary, since 005.123
    // gives 6 just like 005.000.
    const Case cases[] = {
        {u"QUiVexa 004.000 1", 4},
        {u"QUiVexa 004.001 1", 5},
        {u"QUiVexa 004.002 1", 5},
        {u"QUiVexa 005.000 1", 6},
        {u"QUiVexa 005.123 1", 6},
        {u"QUiVexa 005.000 2", 1},
        {u"QUiVexa 004.003 1", 1},
        {u"QUiVexa 004.002 1x", 1},
        {u"", 1},
    };
    for (const auto& c : cases) {
        // Narrowing the units to char loses nothing, because the texts are plain ASCII.
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        CImageDataPage page;
        SetVersion(page.m_sPage, c.text);
        EXPECT_EQ(page.GetVersion(), c.version);
    }
    // The earliest generation wrote its version as 8-bit characters.
    CImageDataPage old;
    std::fill(std::begin(old.m_sPage.szVersion), std::end(old.m_sPage.szVersion), u'\0');
    // Thirteen 8-bit characters are packed into the 16-bit field, two to a unit, so the version
    // check has to look at the bytes as well. The terminator is not copied; the zeros filled in
    // above supply it.
    std::memcpy(old.m_sPage.szVersion, "QUiVexa 3.1 0", 13);
    EXPECT_EQ(old.GetVersion(), 2);
}

TEST(KyvPage, CompletedLineCountReadsLeadingDigits)
{
    struct Case {
        const wchar_t* text;
        int count;
    };
    // Reading stops at the first character that is not a digit, so 12ab gives 12. A leading blank
    // is such a character too, which makes the count 0 where wcstol would skip the blank and
    // return 5.
    const Case cases[] = {{L"0000", 0}, {L"0003", 3}, {L"0256", 256}, {L"12ab", 12}, {L"ab", 0}, {L"", 0}, {L" 5", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CImageDataPage page;
        page.SetCompletedLineCount(c.text);
        EXPECT_EQ(page.GetCompletedLineCount(), c.count);
        EXPECT_EQ(page.GetScanLineCount(), c.count);
    }
    CImageDataPage page;
    // Setting the count as a number writes it as text padded to four digits, so 64 becomes 0064.
    page.SetScanLineCount(64);
    std::wstring text;
    page.GetCompletedLineCount(text);
    EXPECT_EQ(text, L"0064");
}

TEST(KyvPage, BooleanFieldsAreStoredAsOneAndZero)
{
    CImageDataPage page;
    page.Set32BitData(true);
    EXPECT_EQ(page.m_sPage.b32BitData, 1);
    EXPECT_TRUE(page.Is32BitData());
    // The getter compares with 1 and does not test for non-zero, so a stored 2 reads as false.
    page.m_sPage.b32BitData = 2;
    EXPECT_FALSE(page.Is32BitData());
    page.SetAsBackUp(true);
    EXPECT_TRUE(page.IsBackUpPage());
}

TEST(KyvPage, PageMatchComparesGroupDateAndTime)
{
    CImageDataPage a;
    CImageDataPage b;
    a.SetGroupId(3);
    b.SetGroupId(3);
    a.SetDate(L"01/02/03");
    b.SetDate(L"01/02/03");
    // The two pages have different ids and still match, as PageMatch looks at group, date and time
    // alone. GuidEqual is the check for identity.
    EXPECT_EQ(a.PageMatch(&b), 1);
    EXPECT_EQ(a.PageMatch(nullptr), 0);
    // One differing field is enough to break the match, though group and date still agree.
    b.SetTime(L"10:00:00");
    EXPECT_EQ(a.PageMatch(&b), 0);
    EXPECT_FALSE(a.GuidEqual(&b));
    GUID id;
    a.GetPageId(id);
    b.SetPageId(id);
    EXPECT_TRUE(a.GuidEqual(&b));
}

// ---------------------------------------------------------------------------------------------
// Values

TEST_F(PageTest, ImageDataBufferPointsAtTheIndexInMemoryAndWhenMapped)
{
    CImageDataPage page;
    std::vector<int32_t> values(20);
    std::iota(values.begin(), values.end(), 0);
    FillValues(page, values);
    // While the values are in memory the result is a pointer into the page's own buffer, not a
    // copy.
    EXPECT_EQ(page.GetImageDataBuffer(10, 5), page.GetPageData() + 10);
    EXPECT_EQ(page.GetImageDataBuffer(-1, 5), nullptr);
    // Twenty values end at index 19, so index 20 is refused even for a single value.
    EXPECT_EQ(page.GetImageDataBuffer(20, 1), nullptr);
    page.MemMapPageData();
    ASSERT_TRUE(page.IsMapped());
    // Once mapped, the window is checked by its contents and not by its address, as it need not
    // lie at a fixed distance from any other pointer.
    const int32_t* window = page.GetImageDataBuffer(10, 5);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window[0], 10);
    EXPECT_EQ(window[4], 14);
}

TEST(KyvPage, AllocationBeyondWhatAPageHoldsIsRefused)
{
    // One value above the limit makes the allocation return false and leaves the page without a
    // buffer. The float storage of line pages obeys the same limit.
    CImageDataPage page;
    EXPECT_FALSE(page.AllocPageData(CKyvPage::kMaxPageValues + 1));
    EXPECT_EQ(page.GetPageData(), nullptr);
    CLineDataPage line;
    EXPECT_FALSE(line.AllocFloatData(CKyvPage::kMaxPageValues + 1));
    EXPECT_EQ(line.GetFloatDataPtr(), nullptr);
}

TEST(KyvPage, DestroyPageDataKeepsTheSize)
{
    CImageDataPage page;
    FillValues(page, {1, 2, 3});
    // Dropping the values leaves the 12 bytes in the header, and the count is still 12 / 4 = 3.
    // Code that wants to know whether values are there must test the pointer.
    page.DestroyPageData();
    EXPECT_EQ(page.GetPageData(), nullptr);
    EXPECT_EQ(page.GetPageDataSize(), 12u);
    EXPECT_EQ(page.GetPageDataCount(), 3);
}

// Values of dropped pages are kept for the next page of their size: a new page must still
// start with zeros, whichever page held the buffer before, and pages alive side by side must
// never share one.
TEST(KyvPage, NewValuesAreZeroEvenWhereADroppedPageOfTheSameSizeWasFilled)
{
    // The byte sizes are 12, 256 KiB and 1 MiB, so the rule is tried on small and large buffers
    // alike.
    for (const uint64_t count : {uint64_t{3}, uint64_t{1} << 16, uint64_t{1} << 18}) {
        SCOPED_TRACE(count);
        // Both pages die at the end of a round with their buffers full of -7, so the next round
        // asks for buffers of a size that was just dropped.
        for (int round = 0; round < 3; ++round) {
            auto first = std::make_unique<CImageDataPage>();
            auto second = std::make_unique<CImageDataPage>();
            ASSERT_TRUE(first->AllocPageData(count));
            ASSERT_TRUE(second->AllocPageData(count));
            ASSERT_NE(first->GetPageData(), second->GetPageData());
            for (CImageDataPage* page : {first.get(), second.get()}) {
                const int32_t* values = page->GetPageData();
                EXPECT_TRUE(std::all_of(values, values + count, [](int32_t v) { return v == 0; }));
                std::fill(page->GetPageData(), page->GetPageData() + count, -7);
            }
            // The middle round also drops and reallocates within one living page, which must give
            // zeros just as a new page does.
            if (round == 1) {
                first->DestroyPageData();
                ASSERT_TRUE(first->AllocPageData(count));
                const int32_t* values = first->GetPageData();
                EXPECT_TRUE(std::all_of(values, values + count, [](int32_t v) { return v == 0; }));
            }
        }
    }
}

// The second call must keep the holder made by the first. A new one would leave other users of the
// old pointer behind, and a repeated attach would raise the count above 1.
TEST(KyvPage, UpdatePRMDataGivesAHolderOnce)
{
    CImageDataPage page;
    page.UpdatePRMData();
    CKyvPRMDataHolder* holder = page.GetPRMData();
    ASSERT_NE(holder, nullptr);
    page.UpdatePRMData();
    EXPECT_EQ(page.GetPRMData(), holder);
    EXPECT_EQ(holder->GetRefCount(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Copies

TEST_F(PageTest, CopyToPageFollowsTheFlags)
{
    struct Case {
        int flags;
        bool sameId;
        int pageNum;
        bool backup;
        int imageType;
        bool values;
        bool holder;
    };
    // Bit 1 copies id and page number and leaves the image type at 0. Bit 2 makes a backup with
    // the page number but its own id. Bit 4 leaves out the parameter holder and the image type,
    // and bit 16 the values. Bits combine: 17 keeps the identity and copies no values.
    const Case cases[] = {
        {0, false, 0, false, 1, true, true},
        {1, true, 7, false, 0, true, true},
        {2, false, 7, true, 1, true, true},
        {3, false, 7, true, 1, true, true},   // backup wins over same identity
        {4, false, 0, false, 0, true, false},
        {16, false, 0, false, 1, false, true},
        {17, true, 7, false, 0, false, true},
    };
    auto source = RichImagePage();
    CKyvPRMDataHolder* holder = source->GetPRMData();
    GUID sourceId;
    source->GetPageId(sourceId);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        {
            auto target = std::make_unique<CImageDataPage>();
            GUID ownId;
            // The target's own id has to be noted before the copy, because with bit 1 the copy
            // overwrites it.
            target->GetPageId(ownId);
            ASSERT_EQ(source->CopyToPage(target.get(), c.flags), 1);

            GUID id;
            target->GetPageId(id);
            EXPECT_EQ(id, c.sameId ? sourceId : ownId);
            EXPECT_EQ(target->GetPageNum(), c.pageNum);
            EXPECT_EQ(target->IsBackUpPage(), c.backup);
            EXPECT_EQ(target->GetImageType(), c.imageType);
            EXPECT_EQ(target->GetPRMData() == holder, c.holder);
            // The holder is shared, not duplicated: source and copy together make two references,
            // and a copy without it leaves the source's single one.
            EXPECT_EQ(holder->GetRefCount(), c.holder ? 2u : 1u);

            // Header, texts, history and records always come along; the mask never does.
            std::wstring label;
            target->GetLabel(label);
            EXPECT_EQ(label, L"Topography");
            EXPECT_EQ(target->GetXScale(), 2.5f);
            EXPECT_EQ(target->GetPageSourceType(), 3);
            ASSERT_TRUE(target->HasHistory());
            EXPECT_EQ(target->m_pHistoryInfo->strHistoryPath, L"/hist/Run1");
            ASSERT_TRUE(target->HasPLLInfo());
            EXPECT_EQ(target->m_pPLLInfo->dDriveAmplitude, 0.25);
            EXPECT_EQ(target->m_sPiezoSensitivityInfo.dTubeXSensitivity, 3.0);
            EXPECT_TRUE(target->m_pMask.empty());
            EXPECT_EQ(target->m_lstTipTrackInfo.size(), 1u);
            ASSERT_TRUE(target->m_pAPIInfo);
            EXPECT_EQ(target->m_pAPIInfo->fGain, 8.0f);
            EXPECT_EQ(target->m_bSpectralGrid, 0);

            if (c.values) {
                EXPECT_EQ(target->GetPageDataSize(), 32u);
                // The source keeps its values in memory while the copy puts them into a mapped
                // temporary file. That explains the one file counted here and the zero when no
                // values are copied.
                EXPECT_TRUE(target->IsMapped());
                EXPECT_EQ(Values(*target), Values(*source));
                EXPECT_EQ(target->m_pThumbnail, source->m_pThumbnail);
                EXPECT_EQ(target->m_nThumbnailCount, 4);
                EXPECT_EQ(target->m_sThumbnailHeader, source->m_sThumbnailHeader);
                EXPECT_EQ(target->m_pAuxData, source->m_pAuxData);
                EXPECT_EQ(CountTempFiles(), 1);
            } else {
                EXPECT_EQ(target->GetPageDataSize(), 0u);
                EXPECT_EQ(target->GetPageData(), nullptr);
                EXPECT_TRUE(target->m_pThumbnail.empty());
                EXPECT_EQ(target->m_nThumbnailCount, 0);
                EXPECT_EQ(CountTempFiles(), 0);
            }
        }
        // The inner block has ended and deleted the target, so its reference must be gone again.
        EXPECT_EQ(holder->GetRefCount(), 1u);
    }
}

TEST(KyvPage, CopyToPageRefusesANullTarget)
{
    CImageDataPage page;
    EXPECT_EQ(page.CopyToPage(nullptr, 0), 0);
}

TEST(KyvPage, CopyOntoItselfKeepsTheValues)
{
    CImageDataPage page;
    FillValues(page, {1, 2, 3});
    // Source and target are the same object here, so a copy that released the target's values
    // before reading would lose them.
    EXPECT_EQ(page.CopyToPage(&page, 0), 1);
    EXPECT_EQ(Values(page), (std::vector<int32_t>{1, 2, 3}));
}

TEST_F(PageTest, GetCopyOfImageCopiesItsRawPage)
{
    auto page = RichImagePage();
    auto* raw = new CImageDataPage();
    raw->SetLabel(L"raw");
    FillValues(*raw, {9, 9});
    // The page takes ownership of the raw page, so the test does not delete it.
    page->SetRawPage(raw);
    EXPECT_EQ(raw->GetPageSourceType(), 0);
    std::vector<SColorInfo> colors(2);
    colors[1].nColors = 64;
    page->SetClrInfoList(&colors);

    // GetCopy returns a page that the caller owns. The raw page is copied along with it, and both
    // copies write their values to temporary files of their own, which vanish when the copies are
    // deleted.
    std::unique_ptr<CImageDataPage> copy(page->GetCopy(0));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetRefCount(), 0);
    ASSERT_NE(copy->GetRawPage(), nullptr);
    EXPECT_NE(copy->GetRawPage(), raw);
    std::wstring label;
    copy->GetRawPage()->GetLabel(label);
    EXPECT_EQ(label, L"raw");
    EXPECT_EQ(Values(*copy->GetRawPage()), (std::vector<int32_t>{9, 9}));
    EXPECT_EQ(copy->GetClrInfoListCnt(), 2);
    EXPECT_EQ((*copy->GetClrInfoList())[1].nColors, 64);
    EXPECT_EQ(copy->m_bSpectralGrid, 0);
    EXPECT_EQ(Values(*copy), Values(*page));
    // Page, its raw page, the copy and its raw copy each keep one file.
    EXPECT_EQ(CountTempFiles(), 2);
    page.reset();
    copy.reset();
    EXPECT_EQ(CountTempFiles(), 0);
}

TEST(KyvPage, GetCopyOfARawPageIsItsOwnRawPage)
{
    CHistogramPage page;
    // Passing null marks the page as its own raw page. GetRawPage returns null in that state, so
    // the pointer alone cannot show whether the mark reached the copy.
    page.SetRawPage(nullptr);
    std::unique_ptr<CHistogramPage> copy(page.GetCopy(0));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetRawPage(), nullptr);
    // Its own raw page: the first undo step makes a raw copy of it.
    ASSERT_TRUE(copy->MakeUndoPage(tagSourceType{2}));
    // Undo and raw page are one object, as for any page marked as its own raw page. A copy without
    // the mark would get an undo page but no matching raw page.
    EXPECT_EQ(copy->GetUndoPage(), copy->GetRawPage());
}

// A raw page that cannot be copied.
class UncopyablePage : public CHistogramPage {
public:
    // Reports failure for any target and flags, which lets the next test reach the path where
    // copying the raw page fails.
    int CopyToPage(CKyvPage*, int) const override { return 0; }
};

TEST(KyvPage, CopyOfHistogramWhoseRawPageCannotBeCopiedIsNull)
{
    CHistogramPage page;
    page.SetRawPage(new UncopyablePage());
    // The whole copy is given up when its raw page cannot be copied, so the caller gets null and
    // not a page that lacks its raw data.
    EXPECT_EQ(page.GetCopy(0), nullptr);
}

TEST(KyvPage, LineCopyCarriesFloatsAndTheRawPagesFloats)
{
    CLineDataPage page(tagPlotType{5}, tagDataSource{16});
    page.SetPageRect({0, 0, 3, 1});
    // Three floats of four bytes make 12. The raw page below gets a float but no size, and its
    // float is still expected in the copy.
    page.SetPageDataSize(12);
    page.m_pFloatData = {1.5f, 2.5f, 3.5f};
    std::wstring title = L"curve";
    page.SetTitle(&title);
    auto* raw = new CLineDataPage();
    raw->m_pFloatData = {7.0f};
    page.SetRawPage(raw);

    std::unique_ptr<CLineDataPage> copy(page.GetCopy(0));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->m_pFloatData, page.m_pFloatData);
    EXPECT_EQ(copy->GetLineType(), 5);
    EXPECT_EQ(copy->GetSource(), 16);
    // GetRawPage returns the base type, so the cast also proves that the raw copy is a line page
    // again. A plain base copy would have no floats.
    auto* rawCopy = dynamic_cast<CLineDataPage*>(copy->GetRawPage());
    ASSERT_NE(rawCopy, nullptr);
    EXPECT_NE(rawCopy, raw);
    EXPECT_EQ(rawCopy->m_pFloatData, raw->m_pFloatData);
    std::wstring copiedTitle;
    EXPECT_TRUE(page.GetTitle(copiedTitle));
    EXPECT_EQ(copiedTitle, L"curve");
}

TEST(KyvPage, SpectraCopyCarriesCoordinatesDriftAndSweep)
{
    CTextDataPage page;
    page.SetPageRect({0, 0, 5, 2});
    page.m_pXCoords = {1.0f, 2.0f};
    page.m_pYCoords = {3.0f, 4.0f};
    // Two drift records go with two coordinates per axis. The second record gets a value, so that
    // a copy with the right length but empty records would fail.
    page.m_pSpecDrift.resize(2);
    page.m_pSpecDrift[1].fValues[0] = 6.0f;
    page.m_sSpecDriftHeader.strText = L"drift";
    page.m_pFrequencySweepData = std::make_unique<tagSFrequencySweepData>();
    page.m_pFrequencySweepData->dQFactor = 300.0;
    page.SetOldCoords(1);
    // This position is not carried over: the copy starts at 0 again, although the sweep data
    // itself is copied.
    page.m_nSweepFilePos = 99;

    std::unique_ptr<CTextDataPage> copy(page.GetCopy(0));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->m_pXCoords, page.m_pXCoords);
    EXPECT_EQ(copy->m_pYCoords, page.m_pYCoords);
    EXPECT_EQ(copy->m_pSpecDrift, page.m_pSpecDrift);
    EXPECT_EQ(copy->m_sSpecDriftHeader.strText, L"drift");
    ASSERT_TRUE(copy->m_pFrequencySweepData);
    EXPECT_EQ(copy->m_pFrequencySweepData->dQFactor, 300.0);
    EXPECT_EQ(copy->GetOldCoords(), 1);
    EXPECT_EQ(copy->m_nSweepFilePos, 0);
}

TEST(KyvPage, SequentialCopyCarriesHeadersAndFloats)
{
    CSeqPage page;
    page.m_sSeqDataHeader.nDataType = 2;
    // The columns have to exist before one can be named, as GetColumn returns null for an index
    // outside the count.
    page.m_sSeqDataHeader.SetColumnCount(3);
    page.m_sSeqDataHeader.GetColumn(2)->strName = L"z";
    page.m_sImageDriftHeader.nCount = 4;
    page.m_sTipTrackInfoHeader.strText = L"tip";
    page.SetPageDataSize(8);
    page.m_pFloatData = {1.0f, 2.0f};

    std::unique_ptr<CSeqPage> copy(page.GetCopy(0));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetPageDataType(), 6);
    EXPECT_EQ(copy->m_sSeqDataHeader.nDataType, 2);
    ASSERT_EQ(copy->m_sSeqDataHeader.GetColumnCount(), 3);
    EXPECT_EQ(copy->m_sSeqDataHeader.GetColumn(2)->strName, L"z");
    EXPECT_EQ(copy->m_sImageDriftHeader.nCount, 4);
    EXPECT_EQ(copy->m_sTipTrackInfoHeader.strText, L"tip");
    EXPECT_EQ(copy->m_pFloatData, page.m_pFloatData);
}

// ---------------------------------------------------------------------------------------------
// Undo and raw pages

TEST(KyvPage, RawPageLinks)
{
    CImageDataPage page;
    page.SetPageSourceType(tagSourceType{4});
    // Besides marking the page as its own raw page, this resets its source type from 4 to 0.
    page.SetRawPage(nullptr);
    EXPECT_EQ(page.GetRawPage(), nullptr);
    EXPECT_EQ(page.GetPageSourceType(), 0);
    // With no raw or undo page linked there is nothing to hand over, so both calls return null and
    // leave the caller nothing to delete.
    EXPECT_EQ(page.RestoreRawData(), nullptr);
    EXPECT_EQ(page.Undo(), nullptr);
}

TEST_F(PageTest, FirstUndoStepOfARawPageMakesOneRawAndUndoCopy)
{
    auto page = RichImagePage();
    page->SetRawPage(nullptr);
    // A page that is its own raw page has no separate original yet. The first step therefore makes
    // one copy that serves as raw and undo page at once, and gives the page the new source type.
    ASSERT_TRUE(page->MakeUndoPage(tagSourceType{5}));
    EXPECT_EQ(page->GetPageSourceType(), 5);
    CKyvPage* made = page->GetUndoPage();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(page->GetRawPage(), made);
    // This first copy carries the page's id, so it can stand in for the original page.
    EXPECT_TRUE(page->GuidEqual(made));
    EXPECT_EQ(made->GetRawPage(), nullptr);   // its own raw page
    EXPECT_EQ(made->GetPageSourceType(), 0);
    EXPECT_EQ(made->GetClrInfoListCnt(), 1);

    // The caller now owns the copy. Since it was both the undo and the raw page, both links must
    // be cleared, or the page would later delete an object it has given away.
    std::unique_ptr<CKyvPage> undone(page->Undo());
    EXPECT_EQ(undone.get(), made);
    EXPECT_EQ(page->GetUndoPage(), nullptr);
    EXPECT_EQ(page->GetRawPage(), nullptr);
}

TEST_F(PageTest, LaterUndoStepsReplaceTheUndoPageAndKeepTheRawPage)
{
    auto page = RichImagePage();
    page->SetRawPage(nullptr);
    ASSERT_TRUE(page->MakeUndoPage(tagSourceType{5}));
    CKyvPage* raw = page->GetRawPage();
    EXPECT_EQ(CountTempFiles(), 1);

    // A raw page exists now, so the second step makes a separate backup as the undo page. The
    // backup refers to the same raw page, and the files grow from one to two.
    ASSERT_TRUE(page->MakeUndoPage(tagSourceType{6}));
    CKyvPage* second = page->GetUndoPage();
    EXPECT_NE(second, raw);
    EXPECT_TRUE(second->IsBackUpPage());
    EXPECT_EQ(second->GetRawPage(), raw);
    EXPECT_EQ(page->GetRawPage(), raw);
    EXPECT_EQ(CountTempFiles(), 2);

    // The third step swaps the undo page for a new one, so the count stays at two files: the raw
    // page and the latest undo page. Deleting the old undo page must not take the raw page it
    // refers to with it.
    ASSERT_TRUE(page->MakeUndoPage(tagSourceType{7}));
    EXPECT_NE(page->GetUndoPage(), second);   // the second one was deleted
    EXPECT_EQ(page->GetUndoPage()->GetRawPage(), raw);
    EXPECT_EQ(CountTempFiles(), 2);

    // Undo and raw pages go with their page.
    page.reset();
    EXPECT_EQ(CountTempFiles(), 0);
}

TEST_F(PageTest, EachUndoStepKeepsTheValuesOfItsOwnStep)
{
    // The third step replaces the second undo page: once with values of the same count, once
    // with more of them.
    struct Case {
        const char* name;
        int lastCount;
    };
    const Case cases[] = {{"same count", 6}, {"more values", 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = std::make_unique<CImageDataPage>();
        // Resizes the page and fills it with base, base + 1 and so on, so a value tells which step
        // it came from. The size is set before the allocation, as in FillValues.
        const auto fill = [&page](int count, int32_t base) {
            page->SetPageDataSize(static_cast<uint32_t>(count * 4));
            ASSERT_TRUE(page->AllocPageData(static_cast<uint64_t>(count)));
            for (int i = 0; i < count; ++i)
                page->GetPageData()[i] = base + i;
        };
        // The first step saves 100 to 105 as the raw page. The second saves values from 200, and
        // the third replaces those with values from 300.
        fill(6, 100);
        page->SetRawPage(nullptr);
        ASSERT_TRUE(page->MakeUndoPage(tagSourceType{5}));
        CKyvPage* raw = page->GetRawPage();
        fill(6, 200);
        ASSERT_TRUE(page->MakeUndoPage(tagSourceType{6}));
        fill(c.lastCount, 300);
        ASSERT_TRUE(page->MakeUndoPage(tagSourceType{7}));
        // The step with ten values must not leave the smaller file of the replaced undo page
        // behind either.
        EXPECT_EQ(CountTempFiles(), 2);

        const CKyvPage* undo = page->GetUndoPage();
        ASSERT_NE(undo, nullptr);
        EXPECT_TRUE(undo->IsMapped());
        EXPECT_EQ(Values(*undo), Values(*page));
        EXPECT_EQ(undo->GetPageData()[0], 300);
        ASSERT_EQ(page->GetRawPage(), raw);
        // The last of the first six values is 100 + 5. Finding it here shows that replacing the
        // undo page's values did not write into the raw page's file.
        EXPECT_EQ(raw->GetPageData()[5], 105);
        page.reset();
        EXPECT_EQ(CountTempFiles(), 0);
    }
}

TEST_F(PageTest, UndoHandsOverTheUndoPageWithTheRawPage)
{
    auto page = RichImagePage();
    page->SetRawPage(nullptr);
    ASSERT_TRUE(page->MakeUndoPage(tagSourceType{5}));
    CKyvPage* raw = page->GetRawPage();
    ASSERT_TRUE(page->MakeUndoPage(tagSourceType{6}));

    std::unique_ptr<CKyvPage> undone(page->Undo());
    ASSERT_TRUE(undone);
    // The page handed back becomes the current one, so it loses its backup mark, and the raw page
    // moves over with it.
    EXPECT_FALSE(undone->IsBackUpPage());
    EXPECT_EQ(undone->GetRawPage(), raw);
    EXPECT_EQ(page->GetRawPage(), nullptr);
    // Deleting the old page removes no file: both the undo page and the raw page now belong to the
    // returned page, and go when that one does.
    page.reset();
    EXPECT_EQ(CountTempFiles(), 2);
    undone.reset();
    EXPECT_EQ(CountTempFiles(), 0);
}

TEST_F(PageTest, RestoreRawDataHandsOverTheRawPage)
{
    auto page = RichImagePage();
    page->SetRawPage(nullptr);
    ASSERT_TRUE(page->MakeUndoPage(tagSourceType{5}));
    CKyvPage* raw = page->GetRawPage();
    ASSERT_TRUE(page->MakeUndoPage(tagSourceType{6}));
    CKyvPage* undo = page->GetUndoPage();

    // The raw page alone goes to the caller while the undo page stays. The undo page's own link to
    // the raw page must be cleared, or it would point at an object the caller may delete at any
    // time.
    std::unique_ptr<CKyvPage> restored(page->RestoreRawData());
    EXPECT_EQ(restored.get(), raw);
    EXPECT_EQ(page->GetRawPage(), nullptr);
    EXPECT_EQ(page->GetUndoPage(), undo);
    EXPECT_EQ(undo->GetRawPage(), nullptr);
    // This deletes the undo page and its file. The one file left belongs to the restored page.
    page.reset();
    EXPECT_EQ(CountTempFiles(), 1);
}

TEST(KyvPage, EveryKindMakesUndoPagesOfItsOwnKind)
{
    std::vector<std::unique_ptr<CKyvPage>> pages;
    pages.push_back(std::make_unique<CImageDataPage>());
    pages.push_back(std::make_unique<CHistogramPage>());
    pages.push_back(std::make_unique<CLineDataPage>());
    pages.push_back(std::make_unique<CSeqPage>());
    pages.push_back(std::make_unique<CTextDataPage>());
    for (auto& page : pages) {
        SCOPED_TRACE(page->GetPageDataType());
        ASSERT_TRUE(page->MakeUndoPage(tagSourceType{1}));
        ASSERT_NE(page->GetUndoPage(), nullptr);
        // Dereferencing inside typeid gives the dynamic type, so an undo page made as some base
        // kind, without the extra data of its own kind, would fail here.
        EXPECT_EQ(typeid(*page->GetUndoPage()), typeid(*page));
        EXPECT_TRUE(page->GetUndoPage()->IsBackUpPage());
    }
}

TEST(KyvPage, LineUndoPageKeepsTheFloats)
{
    CSeqPage page;
    // The floats are set without a page data size, so carrying them over cannot depend on that
    // size.
    page.m_pFloatData = {4.0f, 5.0f};
    ASSERT_TRUE(page.MakeUndoPage(tagSourceType{1}));
    auto* undo = dynamic_cast<CSeqPage*>(page.GetUndoPage());
    ASSERT_NE(undo, nullptr);
    EXPECT_EQ(undo->m_pFloatData, page.m_pFloatData);
}

TEST(KyvPage, BaseImageAndSpectraKindsMakeNoCopies)
{
    // Only the concrete kinds copy; checked through a kind that keeps the base behaviour.
    class PlainSpectra : public CSpectraPage {
    public:
        // Adds nothing but a constructor, so GetCopy and MakeUndoPage act as the spectra base
        // defines them.
        PlainSpectra() : CSpectraPage(OUTPUT_LINE_DATA, tagPlotType{0}, tagDataSource{1}) {}
    };
    PlainSpectra page;
    EXPECT_EQ(page.GetCopy(0), nullptr);
    // An undo step rests on a copy, and with none to be had it reports failure.
    EXPECT_FALSE(page.MakeUndoPage(tagSourceType{1}));
}

// ---------------------------------------------------------------------------------------------
// Geometry and extremes

TEST(ImagePage, ScanDirectionSwapsPointsAndLines)
{
    struct Case {
        int scan;
        int direction;
        bool lineDirection;
        int points;
        int lines;
    };
    // The low bit of the scan value gives the direction along a line, and the next bit whether
    // lines run along columns. For a page 4 wide and 10 high, scans 2 and 3 therefore have 10
    // points per line and 4 lines.
    const Case cases[] = {{0, 0, false, 4, 10}, {1, 0, true, 4, 10}, {2, 1, false, 10, 4}, {3, 1, true, 10, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scan);
        CImageDataPage page;
        page.SetPageRect({0, 0, 4, 10});
        page.SetScan(c.scan);
        EXPECT_EQ(page.GetScanDirection(), c.direction);
        EXPECT_EQ(page.GetLineScanDirection(), c.lineDirection);
        EXPECT_EQ(page.GetPointsPerLine(), c.points);
        EXPECT_EQ(page.GetLinesPerFrame(), c.lines);
    }
}

TEST(ImagePage, PixelToPhysRotatesAboutTheCentre)
{
    CImageDataPage page;
    page.SetPageRect({0, 0, 8, 6});
    page.SetXOffset(1.5f);
    page.SetYOffset(-2.0f);
    // The centre of an 8 by 6 page is (4, 3). Its distance from the centre is zero, so no angle
    // moves it, and the offsets come back exactly; the last argument selects x with 0 and y with
    // 1.
    for (float angle : {0.0f, 30.0f, 90.0f, 217.0f}) {
        SCOPED_TRACE(angle);
        page.SetAngle(angle);
        EXPECT_EQ(page.PixelToPhys(4.0f, 3.0f, 0), 1.5f);
        EXPECT_EQ(page.PixelToPhys(4.0f, 3.0f, 1), -2.0f);
    }

    page.SetAngle(0.0f);
    page.SetXOffset(0.0f);
    page.SetXScale(2.0f);
    // Pixel 8 lies 4 to the right of the centre, and at 2 units per pixel that is 8.
    EXPECT_EQ(page.PixelToPhys(8.0f, 0.0f, 0), 8.0f);

    // Without scales: the offset plus the rotated pixel distance.
    page.SetXScale(0.0f);
    page.SetYScale(0.0f);
    page.SetAngle(90.0f);
    // The pixel lies 2 below the centre, and a quarter turn makes that -2 along x. The tolerance
    // is needed because the cosine of 90 degrees does not come out as exactly zero in floating
    // point.
    EXPECT_NEAR(page.PixelToPhys(4.0f, 5.0f, 0), -2.0f, 1e-5f);   // u = -dy
    EXPECT_NEAR(page.PixelToPhys(7.0f, 3.0f, 1), -2.0f + 3.0f, 1e-5f);   // v = dx
}

TEST(ImagePage, MaxMinCountsOnlyTheCompletedLines)
{
    std::vector<int32_t> values(40);
    std::iota(values.begin(), values.end(), 0);
    // Both extremes sit in the last column, the high one in the last row and the low one in the
    // first. Leaving out rows or columns therefore changes the result in a way that can be told
    // apart.
    values[39] = 1000;
    values[3] = -50;
    struct Case {
        int scan;
        const wchar_t* lines;
        int32_t lowest;
        int32_t highest;
    };
    const Case cases[] = {
        {0, L"0000", -50, 1000},   // complete
        {0, L"0003", -50, 11},     // rows 0 to 2: the first 12 values
        {2, L"0002", 0, 37},       // columns 0 and 1
        {1, L"0001", -50, 2},      // row 0: 0, 1, 2, -50
    };
    // A count of 0000 stands for a complete image, not an empty one. For scan 2 the count limits
    // columns: columns 0 and 1 hold 0 up to 36 + 1 = 37 and miss both planted values.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        CImageDataPage page;
        page.SetPageRect({0, 0, 4, 10});
        page.SetScan(c.scan);
        page.SetCompletedLineCount(c.lines);
        FillValues(page, values);
        page.MaxMin();
        EXPECT_EQ(page.GetMinZValue(), c.lowest);
        EXPECT_EQ(page.GetMaxZValue(), c.highest);
    }
}

// A damaged header may claim billions of lines over a handful of values: the walk follows the
// values held, so this returns at once instead of visiting every claimed row.
TEST(ImagePage, MaxMinOfAHugeClaimedImageLooksOnlyAtTheValuesHeld)
{
    const std::vector<int32_t> values = {7, -3, 12, 40, -9, 5};
    struct Case {
        int scan;
        const wchar_t* lines;
        int32_t lowest;
        int32_t highest;
    };
    const Case cases[] = {
        {0, L"0000", -9, 40},   // no completed-line count: every value held
        {0, L"0003", -9, 40},   // the first row holds all six
        {2, L"0003", -3, 12},   // columns 0 to 2 of row 0
        {2, L"0001", 7, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        CImageDataPage page;
        // Width times height is about 2.9 x 10^18, far past 32 bits, while six values exist. They
        // all lie in row 0, so with scan 2 the column count picks the first one or three of them.
        page.SetPageRect({0, 0, 1766605619, 1631872366});
        page.SetScan(c.scan);
        page.SetCompletedLineCount(c.lines);
        FillValues(page, values);
        page.MaxMin();
        EXPECT_EQ(page.GetMinZValue(), c.lowest);
        EXPECT_EQ(page.GetMaxZValue(), c.highest);
    }
}

// The extremes may sit anywhere in a row, also in a tail shorter than one vector of values.
TEST(ImagePage, MaxMinFindsExtremesAtEveryPositionOfRowsOfAnyWidth)
{
    for (const int width : {1, 3, 7, 8, 9, 16, 17, 33}) {
        // The step is at least 1, since width / 3 is 0 for a width of 1 and the loop would not
        // end. A width of 33 is tried at 0, 11, 22 and so on.
        for (int at = 0; at < width * 2; at += std::max(1, width / 3)) {
            SCOPED_TRACE(std::to_string(width) + " wide, extreme at " + std::to_string(at));
            std::vector<int32_t> values(static_cast<std::size_t>(width * 2), 5);
            values[static_cast<std::size_t>(at)] = INT32_MIN;
            // The highest value goes to the mirrored position. The two indexes add up to 2 x width
            // - 1, an odd number, so they cannot coincide and overwrite each other.
            values[static_cast<std::size_t>(width * 2 - 1 - at)] = INT32_MAX;
            CImageDataPage page;
            page.SetPageRect({0, 0, width, 2});
            FillValues(page, values);
            page.MaxMin();
            EXPECT_EQ(page.GetMinZValue(), INT32_MIN);
            EXPECT_EQ(page.GetMaxZValue(), INT32_MAX);
            page.SetCompletedLineCount(L"0002");   // the same, walked row by row
            page.MaxMin();
            EXPECT_EQ(page.GetMinZValue(), INT32_MIN);
            EXPECT_EQ(page.GetMaxZValue(), INT32_MAX);
        }
    }
}

// Every length through two vector steps and a tail, the extremes at every position; the range
// given in is kept where the values lie inside it.
TEST(ValueRange, WidensToExtremesAtEveryPositionOfRunsOfAnyLength)
{
    for (std::size_t length = 0; length <= 50; ++length) {
        // The inner loop runs once even for length 0, so that the empty run is tested too.
        for (std::size_t at = 0; at < std::max<std::size_t>(length, 1); ++at) {
            SCOPED_TRACE(std::to_string(length) + " values, extremes at " + std::to_string(at));
            std::vector<int32_t> values(length, 5);
            int32_t lowest = 5;
            int32_t highest = 5;
            if (length > 0) {
                values[at] = INT32_MIN;
                // In a run of odd length both positions meet in the middle and the second write
                // wins. The expected range is therefore taken from the data by minmax_element and
                // not assumed.
                values[length - 1 - at] = INT32_MAX;
                // The range must start at a value from the run, as the function only widens it. A
                // run of one value, INT32_MAX, would otherwise keep 5 as its lowest.
                lowest = values[0];
                highest = values[0];
            }
            qmv::WidenValueRange(values, lowest, highest);
            if (length > 0) {
                const auto [smallest, largest] = std::minmax_element(values.begin(), values.end());
                EXPECT_EQ(lowest, *smallest);
                EXPECT_EQ(highest, *largest);
            } else {
                EXPECT_EQ(lowest, 5);
                EXPECT_EQ(highest, 5);
            }
            // All values are 3, inside -7 to 9, so neither end may move inwards.
            int32_t wide = -7;
            int32_t wider = 9;
            std::vector<int32_t> inside(length, 3);
            qmv::WidenValueRange(inside, wide, wider);
            EXPECT_EQ(wide, -7);
            EXPECT_EQ(wider, 9);
        }
    }
}

TEST(ImagePage, MaxMinWithoutValuesChangesNothing)
{
    CImageDataPage page;
    page.SetMinZValue(-1);
    page.SetMaxZValue(1);
    // The header claims 16 bytes, but nothing was allocated. The extremes set before must survive,
    // as there is no value to replace them.
    page.SetPageDataSize(16);
    page.MaxMin();
    EXPECT_EQ(page.GetMinZValue(), -1);
    EXPECT_EQ(page.GetMaxZValue(), 1);
}

TEST(LineDataPage, MaxMinOverIntegersOrFloats)
{
    CLineDataPage ints;
    ints.SetPageRect({0, 0, 3, 1});
    FillValues(ints, {5, -2, 9, 100});   // the fourth value lies outside the curves
    ints.MaxMin();
    EXPECT_EQ(ints.GetMinZValue(), -2);
    EXPECT_EQ(ints.GetMaxZValue(), 9);

    // A width of 0 leaves no points on the curve, yet values exist. Both extremes then take the
    // first value, 5.
    ints.SetPageRect({0, 0, 0, 1});
    ints.MaxMin();
    EXPECT_EQ(ints.GetMinZValue(), 5);
    EXPECT_EQ(ints.GetMaxZValue(), 5);

    CLineDataPage floats;
    floats.SetPageRect({0, 0, 4, 1});
    floats.SetPageDataSize(16);
    // The NaN is skipped, -2.7 is cut towards zero to -2, and 1e20 is limited to the largest
    // 32-bit integer, because converting it directly would be undefined.
    floats.m_pFloatData = {std::numeric_limits<float>::quiet_NaN(), -2.7f, 3.9f, 1e20f};
    floats.MaxMin();
    EXPECT_EQ(floats.GetMinZValue(), -2);
    EXPECT_EQ(floats.GetMaxZValue(), std::numeric_limits<int32_t>::max());

    CLineDataPage none;
    none.SetPageDataSize(16);
    none.SetMinZValue(3);
    // Neither integers nor floats are there, so the earlier minimum of 3 stays.
    none.MaxMin();
    EXPECT_EQ(none.GetMinZValue(), 3);
}

// ---------------------------------------------------------------------------------------------
// Thumbnail page

TEST(ImagePage, DownSizedPageIsMadeFromTheThumbnail)
{
    CImageDataPage page;
    page.SetPageRect({0, 0, 512, 256});
    page.SetXScale(1.0f);
    page.SetYScale(0.5f);
    page.SetScanLineCount(256);
    // The thumbnail is a quarter of the page in both directions, so a pixel covers four times as
    // much: the scales go from 1 to 4 and from 0.5 to 2, and 256 completed lines become 64.
    page.m_sThumbnailHeader = {128, 64, 0};
    page.m_pThumbnail.resize(128 * 64);
    std::iota(page.m_pThumbnail.begin(), page.m_pThumbnail.end(), 0);
    page.m_nThumbnailCount = 128 * 64;

    std::unique_ptr<CImageDataPage> small(page.GetDownSizedPage());
    ASSERT_TRUE(small);
    tagRECT_SIZE rect;
    small->GetPageRect(rect);
    EXPECT_EQ(rect.width, 128);
    EXPECT_EQ(rect.height, 64);
    EXPECT_EQ(small->GetPageDataSize(), 128u * 64u * 4u);
    EXPECT_EQ(small->GetXScale(), 4.0f);
    EXPECT_EQ(small->GetYScale(), 2.0f);
    std::wstring lines;
    small->GetCompletedLineCount(lines);
    EXPECT_EQ(lines, L"0064");
    EXPECT_EQ(Values(*small), page.m_pThumbnail);
    // Unlike copies made by GetCopy, the small page keeps its values in memory. It also takes the
    // id of the page it was made from.
    EXPECT_FALSE(small->IsMapped());
    EXPECT_TRUE(small->GuidEqual(&page));
}

TEST(ImagePage, DownSizedPageSwapsTheThumbnailForColumnScans)
{
    CImageDataPage page;
    page.SetPageRect({0, 0, 256, 512});
    page.SetScan(2);
    page.SetScanLineCount(128);
    // The thumbnail header gives points per line first. With lines running along columns, 128 is
    // therefore the height of the small page and 64 its width, and the completed lines scale with
    // the width.
    page.m_sThumbnailHeader = {128, 64, 0};
    page.m_pThumbnail.assign(128 * 64, 1);
    page.m_nThumbnailCount = 128 * 64;
    std::unique_ptr<CImageDataPage> small(page.GetDownSizedPage());
    ASSERT_TRUE(small);
    tagRECT_SIZE rect;
    small->GetPageRect(rect);
    EXPECT_EQ(rect.width, 64);
    EXPECT_EQ(rect.height, 128);
    EXPECT_EQ(small->GetScanLineCount(), 32);   // 64 / 256 x 128
}

TEST(ImagePage, NoDownSizedPageWithoutAThumbnailThatHoldsItsSize)
{
    struct Case {
        const char* what;
        tagSThumbnailHeader header;
        std::size_t values;
    };
    // A 4 by 4 thumbnail needs 16 values, so 15 are too few. 0x10000 squared is 2^32, which
    // becomes 0 in 32 bits and would pass a comparison with the 16 values held unless the product
    // is worked out in a wider type.
    const Case cases[] = {
        {"no thumbnail", {4, 4, 0}, 0},
        {"fewer values than the header says", {4, 4, 0}, 15},
        {"negative size", {-4, 4, 0}, 16},
        {"size past 32 bits", {0x10000, 0x10000, 0}, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CImageDataPage page;
        page.SetPageRect({0, 0, 8, 8});
        page.m_sThumbnailHeader = c.header;
        page.m_pThumbnail.assign(c.values, 0);
        page.m_nThumbnailCount = static_cast<int32_t>(c.values);
        EXPECT_EQ(page.GetDownSizedPage(), nullptr);
    }
}

// ---------------------------------------------------------------------------------------------
// History

class HistoryTest : public ::testing::Test {
protected:
    // The running index is static and shared by all pages, so it is set back to 1 before each
    // test. Without this the expected names would depend on which tests ran before.
    void SetUp() override { CKyvPage::m_unPxl2TimeFileIndex = 1; }
};

TEST_F(HistoryTest, PixelToTimeNamesCarryLabelDirectionAndARunningIndex)
{
    int told = 0;
    CImageDataPage first;
    first.SetLabel(L"a/b");
    first.SetScan(1);
    // The callback belongs to this page alone: the update of the second page must not raise the
    // counter.
    first.SetHistoryInfoCallBack([&] { ++told; });
    first.UpdateHistoryInfo(L"/hist/Run1");
    std::wstring name;
    first.GetPixel2TimeFile(name);
    // The slash is dropped from the label, because it would split the file name into folders. Scan
    // 1 gives Forward and scan -1 gives Reverse.
    EXPECT_EQ(name, L"ab_Forward_1.pixelindex");
    EXPECT_EQ(told, 1);

    CImageDataPage second;
    second.SetLabel(L"a/b");
    second.SetScan(-1);
    second.UpdateHistoryInfo(L"/hist/Run2");
    second.GetPixel2TimeFile(name);
    EXPECT_EQ(name, L"ab_Reverse_2.pixelindex");

    // Recorded again, the name is built afresh rather than growing.
    first.UpdateHistoryInfo(L"/hist/Run1");
    first.GetPixel2TimeFile(name);
    EXPECT_EQ(name, L"ab_Forward_3.pixelindex");
    EXPECT_EQ(told, 2);

    // Line pages have no direction in their names but draw from the same running index, so this
    // one gets 4. The colon is dropped like the slash.
    CLineDataPage line;
    line.SetLabel(L"c:d");
    line.UpdateHistoryInfo(L"/hist/Run3");
    line.GetPixel2TimeFile(name);
    EXPECT_EQ(name, L"cd_4.pixelindex");

    CTextDataPage text;
    // Text pages ignore the call and stay without history.
    text.UpdateHistoryInfo(L"/hist/Run4");
    EXPECT_FALSE(text.HasHistory());
}

TEST_F(HistoryTest, RelativeHistoryPathLiesBesideTheDataFile)
{
    struct Case {
        const wchar_t* dataFile;
        const wchar_t* history;
        const wchar_t* expected;
    };
    // The expected path joins the folder of the data file, HistoryData and the last part of the
    // recorded path. A trailing separator is ignored when finding that part, and a data file
    // without a folder gives a relative path.
    const Case cases[] = {
        {L"C:\\data\\x.wz4", L"D:\\hist\\Run7", L"C:\\data\\HistoryData\\Run7"},
        {L"C:\\data\\x.wz4", L"D:\\hist\\Run7\\", L"C:\\data\\HistoryData\\Run7"},
        {L"/home/u/data/x.wz4", L"/var/hist/Run7", L"/home/u/data/HistoryData/Run7"},
        {L"x.wz4", L"/var/hist/Run7", L"HistoryData/Run7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dataFile);
        CImageDataPage page;
        page.SetPath(c.dataFile);
        // The marker shows that the call leaves its argument alone until history information has
        // been recorded.
        std::wstring path = L"unchanged";
        page.GetRelativeHistoryPath(path);
        EXPECT_EQ(path, L"unchanged");   // no history information
        page.UpdateHistoryInfo(c.history);
        page.GetRelativeHistoryPath(path);
        EXPECT_EQ(path, c.expected);
        // The recorded folders are not expected to exist where the tests run, so GetHistoryPath
        // falls back to the path beside the data file.
        page.GetHistoryPath(path);
        EXPECT_EQ(path, c.expected);
    }
}

TEST_F(HistoryTest, HistoryFolderNamesThatLeaveHistoryDataFallBack)
{
    struct Case {
        const wchar_t* history;
        const wchar_t* expected;
    };
    // The last part of these paths is a dot name, a drive, empty or contains a colon. Joined to
    // the HistoryData folder, such a name could lead out of it, so the name HistoryData is used in
    // its place. The final case shows that an ordinary name still passes.
    const Case cases[] = {
        {L"/var/hist/..", L"/home/u/data/HistoryData/HistoryData"},
        {L"D:\\hist\\..\\", L"/home/u/data/HistoryData/HistoryData"},
        {L"/var/hist/.", L"/home/u/data/HistoryData/HistoryData"},
        {L"C:", L"/home/u/data/HistoryData/HistoryData"},
        {L"C:\\", L"/home/u/data/HistoryData/HistoryData"},
        {L"/", L"/home/u/data/HistoryData/HistoryData"},
        {L"/var/hist/a:b", L"/home/u/data/HistoryData/HistoryData"},
        {L"/var/hist/Run8", L"/home/u/data/HistoryData/Run8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.history);
        CImageDataPage page;
        page.SetPath(L"/home/u/data/x.wz4");
        page.UpdateHistoryInfo(c.history);
        std::wstring path;
        page.GetRelativeHistoryPath(path);
        EXPECT_EQ(path, c.expected);
    }
}

TEST_F(HistoryTest, HistoryPathIsTheRecordedFolderWhenItExists)
{
    CImageDataPage page;
    page.SetPath(L"/nowhere/x.wz4");
    // The temporary folder is one that exists on any machine, so here the recorded path is
    // returned and not one built beside the data file.
    const std::wstring existing = std::filesystem::temp_directory_path().wstring();
    page.UpdateHistoryInfo(existing);
    std::wstring path;
    page.GetHistoryPath(path);
    EXPECT_EQ(path, existing);
}

// ---------------------------------------------------------------------------------------------
// Colour information and image records

TEST(ImageDataPage, ColourListOperationsKeepTheCount)
{
    CImageDataPage page;
    std::vector<SColorInfo> none;
    // An empty list is valid and removes the default entry, whereas a null pointer, tried at the
    // end, is refused.
    ASSERT_TRUE(page.SetClrInfoList(&none));
    EXPECT_EQ(page.GetClrInfoListCnt(), 0);
    EXPECT_TRUE(page.GetClrInfoList()->empty());

    page.AddToClrInfoList(SColorInfo());
    page.AddToClrInfoList(CImageDataPage::PseudoThermalColorInfo());
    EXPECT_EQ(page.GetClrInfoListCntTS(), 2);

    // Its own list handed back keeps its entries.
    ASSERT_TRUE(page.SetClrInfoList(page.GetClrInfoList()));
    // The list passed in was the page's own, so clearing before copying would have left it empty.
    EXPECT_EQ(page.GetClrInfoListCnt(), 2);

    page.ClearColorInfoListTS();
    EXPECT_EQ(page.GetClrInfoListCnt(), 0);
    EXPECT_FALSE(page.SetClrInfoList(nullptr));
}

TEST(ImageDataPage, ColourCopiesStayValidWhileAnotherThreadReplacesTheList)
{
    CImageDataPage page;
    std::vector<SColorInfo> colors(3);
    std::latch start(2);
    // The thread is declared after everything it refers to, so its destructor joins it before the
    // page, the colours and the latch are destroyed, even if an assertion leaves the test early.
    std::jthread writer([&] {
        start.arrive_and_wait();
        for (int i = 0; i < 2000; ++i) {
            // The colours are touched by this thread alone. The list inside the page is what both
            // threads share.
            colors[0].nColors = i;
            page.SetClrInfoList(&colors);
            page.ClearColorInfoListTS();
        }
    });
    // Both threads wait here until the other has arrived, so that the two loops overlap and do not
    // run one after the other.
    start.arrive_and_wait();
    for (int i = 0; i < 2000; ++i) {
        std::vector<SColorInfo> copy;
        // A copy may catch the list with three entries or just cleared. Both count as success.
        ASSERT_TRUE(page.GetClrInfoListTS(copy));
        for (const auto& entry : copy)   // the copies are ours: no entry is freed under us
            ASSERT_EQ(entry.nSize, SColorInfo::kSize);
    }
}

TEST(ImageDataPage, APIInfoIsTakenOnlyFromAnAPIImageOutput)
{
    tagSImageOut out;
    for (int i = 0; i < 6; ++i)
        out.fFields1[i] = static_cast<float>(i + 1);
    // The first two words, 1 and 0, mark the output as an API image. The others hold their index
    // plus 10, so a field copied from the wrong place shows which word it came from.
    const DWORD block[8] = {1, 0, 12, 13, 14, 15, 16, 17};
    std::copy(std::begin(block), std::end(block), out.dwFields9);
    out.dwField63 = 63;
    out.dwField64 = 64;
    out.strField7 = L"V";

    CImageDataPage page;
    page.SetAPIInfo(out);
    EXPECT_EQ(page.GetAPIImage(), 1);
    ASSERT_TRUE(page.m_pAPIInfo);
    const tagSAPIInfo& info = *page.m_pAPIInfo;
    EXPECT_EQ(info.fSweepA, 2.0f);
    EXPECT_EQ(info.fSweepB, 3.0f);
    EXPECT_EQ(info.fGain, 5.0f);
    EXPECT_EQ(info.fOffset, 6.0f);
    EXPECT_EQ(info.nNoVoltageScale, 12);
    EXPECT_EQ(info.nSweepMode, 14);
    EXPECT_EQ(info.nLineAverage, 15);
    EXPECT_EQ(info.nDacSelect1, 17);
    // This field comes from index 3, ahead of the sweep mode at index 4, so the order of the
    // record's fields does not follow the order of the block.
    EXPECT_EQ(info.nDacSelect2, 13);
    EXPECT_EQ(info.nValue36, 63);
    EXPECT_EQ(info.nValue40, 64);
    EXPECT_EQ(info.nStringCount, 1);
    EXPECT_EQ(info.strUnit, L"V");

    CImageDataPage other;
    // Changing the second word from 0 to 1 is enough for the page to take nothing: the flag stays
    // 0 and no record is created.
    out.dwFields9[1] = 1;
    other.SetAPIInfo(out);
    EXPECT_EQ(other.GetAPIImage(), 0);
    EXPECT_FALSE(other.m_pAPIInfo);
}

TEST(ImageDataPage, AutoCorrelationIsCopiedByHistogramsNotByImages)
{
    tagSAutoCorreleate record;
    record.nPointCount = 5;
    record.nXPositions[4] = 77;

    CHistogramPage histogram;
    histogram.SetAutoCorreleate(&record);
    // Null is ignored and does not clear the record, since the copy below still has its five
    // points.
    histogram.SetAutoCorreleate(nullptr);
    std::unique_ptr<CHistogramPage> histogramCopy(histogram.GetCopy(0));
    ASSERT_TRUE(histogramCopy);
    tagSAutoCorreleate copied;
    histogramCopy->GetAutoCorreleate(copied);
    EXPECT_EQ(copied.nPointCount, 5);
    EXPECT_EQ(copied.nXPositions[4], 77);

    CImageDataPage image;
    image.SetAutoCorreleate(&record);
    std::unique_ptr<CImageDataPage> imageCopy(image.GetCopy(0));
    ASSERT_TRUE(imageCopy);
    imageCopy->GetAutoCorreleate(copied);
    // The variable still held 5 from the histogram, so reading 0 shows that it was overwritten
    // with the image copy's empty record.
    EXPECT_EQ(copied.nPointCount, 0);
}

TEST(ImageDataPage, InitDriftHeaderStartsNow)
{
    CImageDataPage page;
    page.m_sImageDriftHeader.nCount = 9;
    page.InitDriftHeader();
    // The old count of 9 must go along with the old start time, since entries counted before
    // belong to the earlier start.
    EXPECT_EQ(page.m_sImageDriftHeader.nCount, 0);
    EXPECT_NE(page.m_sImageDriftHeader.ftStartTime, FILETIME{});
}

}  // namespace
