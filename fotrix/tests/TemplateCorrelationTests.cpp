// Template correlation, picking of correlation peaks and the correlation average.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fotrix/AnalysisIds.h"
#include "fotrix/Analyze.h"
#include "fotrix/ProcessData.h"
#include "fotrix/tests/support/AnalyzeAccess.h"
#include "fotrix/tests/support/RecordingMessageHook.h"
#include "fotrix/tests/support/TestPages.h"
#include "qmvfileformat/ImagePage.h"
#include "qmvfileformat/SpectraPage.h"

namespace {

using fotrix::CAnalyze;
using fotrix::test::CProcessSettingsScope;
using fotrix::test::CRecordingMessageHook;
using fotrix::test::MakeImage;

// Repeatable pseudo-random value from 0 to 999 for a pixel. It depends on x and y alone, so two
// pages built from it hold equal values, and the unsigned arithmetic wraps without undefined
// behaviour. The range fits 16 bits, so these images are correlated without binning.
int32_t Noise(int x, int y)
{
    uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return static_cast<int32_t>(h % 1000);
}

const int32_t* ValuesOf(const CKyvPage& page) { return page.GetPageData(); }

// The correlation of every window position computed directly in double precision.
std::vector<int32_t> ReferenceCorrelation(const CKyvPage& image, int x1, int y1, int tw, int th, bool binned,
                                          int32_t minimum, double factor)
{
    // Serves as the expected result for AutoCorrelate. The template starts at (x1, y1) and
    // measures tw x th; minimum and factor matter only when binned is true. The template must not
    // be flat unless no window position exists, because the result is divided by its sum of
    // squares.
    tagRECT_SIZE rc;
    image.GetPageRect(rc);
    const int W = rc.width;
    const int H = rc.height;
    // Reads one pixel as the correlation sees it, either raw or mapped to the signed 16-bit range.
    auto b = [&](int x, int y) -> int64_t {
        const int32_t v = ValuesOf(image)[static_cast<std::size_t>(y) * W + x];
        // The cast comes after 32768 is subtracted and cuts toward zero, so the order affects the
        // result: a scaled value of 0.5 gives -32767.5 and is stored as -32767, not -32768.
        return binned ? static_cast<int64_t>((static_cast<double>(v) - minimum) * factor - 32768.0) : v;
    };
    const int64_t n = static_cast<int64_t>(tw) * th;
    int64_t sum = 0;
    for (int j = 0; j < th; ++j)
        for (int i = 0; i < tw; ++i)
            sum += b(x1 + i, y1 + j);
    // Holds the template with its mean removed, row by row. It is computed once and reused for
    // every window.
    std::vector<int64_t> t(static_cast<std::size_t>(n));
    float q = 0.0f;   // a single-precision sum of the integer squares
    for (int j = 0; j < th; ++j) {
        for (int i = 0; i < tw; ++i) {
            // The mean is an integer quotient, so its fraction is dropped and the deviations need
            // not add up to exactly zero. A floating-point mean would give different totals.
            const int64_t v = b(x1 + i, y1 + j) - sum / n;
            t[static_cast<std::size_t>(j) * tw + i] = v;
            // Each addition may round once the sum passes 2^24, so the row-by-row order is part of
            // the expected value.
            q += static_cast<float>(v * v);
        }
    }
    // Pixels that are not the centre of a computed window keep this zero, which leaves a border
    // around the result.
    std::vector<int32_t> out(static_cast<std::size_t>(W) * H, 0);
    // The strict bound leaves out the last position that would fit: with 30 rows and a template of
    // 6, y ends at 23 although 24 + 6 is still 30. A template as wide or as high as the page
    // therefore has no position.
    for (int y = 0; y < H - th; ++y) {
        for (int x = 0; x < W - tw; ++x) {
            int64_t ws = 0;
            for (int j = 0; j < th; ++j)
                for (int i = 0; i < tw; ++i)
                    ws += b(x + i, y + j);
            // Each window loses its own integer mean, so a constant brightness difference between
            // window and template has little effect on the score.
            const int64_t m = ws / n;
            int64_t c = 0;
            for (int j = 0; j < th; ++j)
                for (int i = 0; i < tw; ++i)
                    c += (b(x + i, y + j) - m) * t[static_cast<std::size_t>(j) * tw + i];
            // The score goes to the window's centre pixel. A window equal to the template has c
            // equal to the sum of squares and scores about 5000. Only the template's squares are
            // divided out, so a window with stronger contrast can score higher.
            out[static_cast<std::size_t>(y + th / 2) * W + x + tw / 2] = static_cast<int32_t>(static_cast<double>(c) * 5000.0 / q);
        }
    }
    return out;
}

std::vector<int32_t> AllValues(const CKyvPage& page)
{
    // The two pointers select the vector's range constructor, which copies the page's values, so
    // the result stays valid after the page is gone.
    return {ValuesOf(page), ValuesOf(page) + page.GetPageDataHeld()};
}

// Returns a copy of the page's correlation record. Changes to the copy reach the page only through
// StoreRecord. The reference cast throws std::bad_cast for a page that is not a CImagePage.
tagSAutoCorreleate RecordOf(const CKyvPage& page)
{
    tagSAutoCorreleate record;
    dynamic_cast<const CImagePage&>(page).GetAutoCorreleate(record);
    return record;
}

void StoreRecord(CKyvPage& page, const tagSAutoCorreleate& record)
{
    dynamic_cast<CImagePage&>(page).SetAutoCorreleate(&record);
}

// Makes the given (x, y) points the record's picked points.
void SetPoints(tagSAutoCorreleate& record, std::initializer_list<std::pair<int, int>> points)
{
    // Restarting the count discards earlier points. There is no bound check, so the list must not
    // be longer than the record's position arrays.
    record.nPointCount = 0;
    for (const auto& [x, y] : points) {
        record.nXPositions[record.nPointCount] = x;
        record.nYPositions[record.nPointCount] = y;
        ++record.nPointCount;
    }
}

TEST(AutoCorrelate, MatchesADirectComputationAndMarksThePerfectMatch)
{
    // Columns 12 to 19 and rows 9 to 14 are both inclusive, which gives the 8 x 6 template.
    auto image = MakeImage(40, 30, Noise);
    CAnalyze analyze;
    auto correlation = analyze.AutoCorrelate(image.get(), 12, 9, 19, 14);   // 8 x 6 template
    ASSERT_NE(correlation, nullptr);
    EXPECT_EQ(AllValues(*correlation), ReferenceCorrelation(*image, 12, 9, 8, 6, false, 0, 1.0));
    // The template's own position is a perfect match. Its score sits at the centre, column 12 + 4
    // and row 9 + 3.
    EXPECT_EQ(ValuesOf(*correlation)[static_cast<std::size_t>(9 + 3) * 40 + 12 + 4], 5000);
    EXPECT_EQ(static_cast<int>(correlation->GetSource()), 17);
    EXPECT_EQ(static_cast<int>(correlation->GetImageType()), 1);
    // With this scale the perfect score of 5000 reads as 100 in the page's unit, percent.
    EXPECT_FLOAT_EQ(correlation->GetZScale(), 0.02f);
    EXPECT_FLOAT_EQ(correlation->GetZOffset(), 0.0f);
    std::wstring text;
    correlation->GetLabel(text);
    EXPECT_EQ(text, L"AutoCorrelation");
    correlation->GetZUnits(text);
    EXPECT_EQ(text, L"%");
    // 30 - 6 - j is a multiple of 10 last at j = 14.
    EXPECT_EQ(analyze.m_szBuffer, L"10 lines remaining...");
}

TEST(AutoCorrelate, BinsValuesBeyondSixteenBits)
{
    // Values run from -1000000 to 3995000 in steps of 5000, far outside 16 bits, which forces the
    // binned path.
    auto image = MakeImage(24, 20, [](int x, int y) { return Noise(x, y) * 5000 - 1000000; });
    int32_t minimum = 0;
    int32_t maximum = 0;
    // A result of 0 means that the data exceed the limit. The same call supplies the minimum and
    // maximum from which the expected binning factor is derived.
    ASSERT_EQ(CAnalyze::IsInDataRangeLimit(image.get(), &minimum, &maximum), 0);
    // The added 1 keeps the largest value below 32768. For a range of 0 to 131071 the factor is
    // 0.5, and the maximum maps to 65535.5 - 32768 = 32767.5, cut to 32767. Converting to double
    // first avoids integer overflow in the difference.
    const double factor = 65536.0 / (static_cast<double>(maximum) - minimum + 1.0);
    CAnalyze analyze;
    auto correlation = analyze.AutoCorrelate(image.get(), 3, 4, 9, 8);
    ASSERT_NE(correlation, nullptr);
    EXPECT_EQ(AllValues(*correlation), ReferenceCorrelation(*image, 3, 4, 7, 5, true, minimum, factor));
    const tagSAutoCorreleate record = RecordOf(*correlation);
    EXPECT_EQ(record.nBinned, 1);
    EXPECT_EQ(record.nBinningMinimum, minimum);
    EXPECT_DOUBLE_EQ(record.dBinningFactor, factor);
}

TEST(AutoCorrelate, RecordDescribesTheImageAndTheTemplate)
{
    // Must exist before the threshold is changed, since it saves the settings that are put back
    // when the test ends.
    CProcessSettingsScope settings;
    settings.SetFloat(fotrix::processdata::kCorrelationThreshold, 12.5f);
    struct Case {
        int x1, y1, x2, y2;
        int searchHalfWidth;
    };
    // Both corners belong to the template, so the sizes are 4 x 6, 21 x 24 and 11 x 4. The last
    // number is the search half-width expected for that size.
    const Case cases[] = {{0, 0, 3, 5, 2}, {10, 2, 30, 25, 5}, {5, 5, 15, 8, 2}};
    auto image = MakeImage(40, 30, Noise);
    GUID id;
    image->GetPageId(id);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2);
        CAnalyze analyze;
        auto correlation = analyze.AutoCorrelate(image.get(), c.x1, c.y1, c.x2, c.y2);
        ASSERT_NE(correlation, nullptr);
        const tagSAutoCorreleate record = RecordOf(*correlation);
        EXPECT_EQ(std::memcmp(&record.SourcePageId, &id, sizeof(GUID)), 0);
        EXPECT_EQ(record.nImageWidth, 40);
        EXPECT_EQ(record.nImageHeight, 30);
        EXPECT_EQ(record.nTemplateWidth, c.x2 - c.x1 + 1);
        EXPECT_EQ(record.nTemplateHeight, c.y2 - c.y1 + 1);
        EXPECT_EQ(record.nSearchHalfWidth, c.searchHalfWidth);
        // A new record has no points and starts in add mode, so the first CorrelateSearch click on
        // the page can pick a peak.
        EXPECT_EQ(record.nPointCount, 0);
        EXPECT_EQ(record.nAddMode, 1);
        EXPECT_EQ(record.nCropResult, 1);
        EXPECT_FLOAT_EQ(record.fThreshold, 12.5f);
        EXPECT_EQ(record.nBinned, 0);
    }
}

TEST(AutoCorrelate, FlatTemplateAndFullWidthTemplateLeaveTheImageAtZero)
{
    // The constant 6 x 6 corner makes a template whose deviations and sum of squares are all zero,
    // so there is nothing to divide by.
    auto image = MakeImage(20, 20, [](int x, int y) { return x < 6 && y < 6 ? 42 : Noise(x, y); });
    CAnalyze analyze;
    // The second template covers columns 0 to 19 of a 20-pixel page, which leaves no window column
    // to compute. Both cases must return a page of zeros and not a null pointer. They are checked
    // directly because the reference cannot divide by a zero sum.
    for (const auto& corners : {std::vector<int>{0, 0, 5, 5}, std::vector<int>{0, 3, 19, 8}}) {
        auto correlation = analyze.AutoCorrelate(image.get(), corners[0], corners[1], corners[2], corners[3]);
        ASSERT_NE(correlation, nullptr);
        for (int32_t v : AllValues(*correlation))
            ASSERT_EQ(v, 0);
    }
}

TEST(AutoCorrelate, RefusalsAreToldInOrder)
{
    auto image = MakeImage(16, 12, Noise);
    auto fresh = MakeImage(16, 12, Noise);
    fresh->SetPageAsNew(-1);
    auto correlation = MakeImage(16, 12, Noise);
    // Type 1 is what AutoCorrelate gives its own results, so this page stands for a correlation
    // that is passed in again.
    correlation->SetImageType(tagImageType{1});
    CLineDataPage line;
    struct Case {
        CKyvPage* page;
        int x1, y1, x2, y2;
        std::vector<unsigned int> messages;
    };
    // Corners are inclusive, so valid columns are 0 to 15 and valid rows 0 to 11. An empty message
    // list means that the call returns null without telling the user. Templates need at least two
    // pixels in each direction.
    const Case cases[] = {
        {&line, 0, 0, 3, 3, {}},
        {fresh.get(), 0, 0, 3, 3, {fotrix::kMsgCorrelateNewPage}},
        {correlation.get(), 0, 0, 3, 3, {}},
        {image.get(), 0, 0, 16, 3, {fotrix::kMsgTemplateTooLarge}},    // x2 - x1 = W
        {image.get(), 0, 0, 3, 12, {fotrix::kMsgTemplateTooLarge}},
        {image.get(), 10, 2, 17, 5, {fotrix::kMsgTemplateTooLarge}},   // reaches past the page
        {image.get(), -2, 2, 3, 5, {fotrix::kMsgTemplateTooLarge}},
        {image.get(), 4, 4, 4, 9, {fotrix::kMsgTemplateTooSmall}},     // 1 x 6
        {image.get(), 2, 7, 9, 7, {fotrix::kMsgTemplateTooSmall}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2);
        // Created anew for each case, so messages from one refusal are not counted in the next.
        CRecordingMessageHook hook;
        CAnalyze analyze;
        EXPECT_EQ(analyze.AutoCorrelate(c.page, c.x1, c.y1, c.x2, c.y2), nullptr);
        EXPECT_EQ(hook.Ids(), c.messages);
    }
    // Corners given the other way round describe the same template.
    CAnalyze analyze;
    // The corners are sorted to columns 2 to 9 and rows 3 to 8, the same 8 x 6 template as the
    // reference uses.
    auto swapped = analyze.AutoCorrelate(image.get(), 9, 8, 2, 3);
    ASSERT_NE(swapped, nullptr);
    EXPECT_EQ(AllValues(*swapped), ReferenceCorrelation(*image, 2, 3, 8, 6, false, 0, 1.0));
}

// ---- CorrelateSearch ----

std::unique_ptr<CImageDataPage> CorrelationPage(int w, int h, const std::function<int32_t(int, int)>& value)
{
    // Builds a page that CorrelateSearch accepts as a correlation result, with chosen values in
    // place of computed ones. The record's image size must equal the page size, or clicks are
    // ignored. At a scale of 0.02 the threshold of 50 % corresponds to a stored value of 2500.
    auto page = MakeImage(w, h, value);
    page->SetImageType(tagImageType{1});
    page->SetZScale(0.02f);
    tagSAutoCorreleate record;
    record.nImageWidth = w;
    record.nImageHeight = h;
    record.nTemplateWidth = 8;
    record.nTemplateHeight = 8;
    // The half-width of 4 equals half the 8 x 8 template, so a picked point's search window and
    // its patch reach about equally far.
    record.nSearchHalfWidth = 4;
    record.nAddMode = 1;
    record.fThreshold = 50.0f;
    StoreRecord(*page, record);
    return page;
}

TEST(CorrelateSearch, LooseClicksMoveToThePeakOfTheirWindow)
{
    // The background stays between 0 and 6, so the single 4000 is the clear maximum of any window
    // that contains it.
    auto page = CorrelationPage(64, 64, [](int x, int y) { return x == 30 && y == 22 ? 4000 : (x + y) % 7; });
    // The last argument 0 selects the loose mode. The window around (28, 25) reaches 4 pixels each
    // way and so contains the peak 2 columns right and 3 rows up; the peak is stored, not the
    // click.
    CAnalyze::CorrelateSearch(page.get(), 28, 25, 0);
    tagSAutoCorreleate record = RecordOf(*page);
    ASSERT_EQ(record.nPointCount, 1);
    EXPECT_EQ(record.nXPositions[0], 30);
    EXPECT_EQ(record.nYPositions[0], 22);
    // The same peak again changes nothing.
    CAnalyze::CorrelateSearch(page.get(), 31, 21, 0);
    EXPECT_EQ(RecordOf(*page).nPointCount, 1);
}

TEST(CorrelateSearch, StrictClicksNeedALocalMaximumAboveTheThreshold)
{
    auto page = CorrelationPage(64, 64, [](int x, int y) {
        if (x == 30 && y == 22)
            return 4000;   // 80 %
        if (x == 40 && y == 40)
            return 2000;   // 40 %, below the threshold
        return 100;
    });
    struct Case {
        int x, y;
        int count;   // points afterwards
    };
    // The cases share one page, so their order matters. The first click is near a peak but not on
    // it, the second is on a peak that is too low, the third is accepted, and the fourth repeats
    // it without adding a duplicate.
    const Case cases[] = {{28, 25, 0}, {40, 40, 0}, {30, 22, 1}, {30, 22, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        CAnalyze::CorrelateSearch(page.get(), c.x, c.y, 1);
        EXPECT_EQ(RecordOf(*page).nPointCount, c.count);
    }
}

TEST(CorrelateSearch, ClicksNearTheBorderOrBeyondTheLastPointAreIgnored)
{
    auto page = CorrelationPage(64, 64, [](int x, int y) { return x * 64 + y; });
    // With a template half of 4 and a search half-width of 4, these clicks lie close to the left,
    // top, right and bottom edges in turn.
    for (const auto& click : {std::pair{4, 30}, std::pair{30, 4}, std::pair{58, 30}, std::pair{30, 58}})
        CAnalyze::CorrelateSearch(page.get(), click.first, click.second, 1);
    EXPECT_EQ(RecordOf(*page).nPointCount, 0);

    tagSAutoCorreleate record = RecordOf(*page);
    record.nPointCount = tagSAutoCorreleate::kMaxPoints;
    for (int k = 0; k < record.nPointCount; ++k) {
        // Positions stay between 10 and 49, so every 8 x 8 patch lies inside the 64 x 64 page and
        // the full list is still a valid record.
        record.nXPositions[k] = 10 + k % 40;
        record.nYPositions[k] = 10 + k / 40 % 40;
    }
    StoreRecord(*page, record);
    CAnalyze::CorrelateSearch(page.get(), 30, 30, 0);
    EXPECT_EQ(RecordOf(*page).nPointCount, tagSAutoCorreleate::kMaxPoints);
}

TEST(CorrelateSearch, RemoveModeTakesTheNearestPointAndTheFirstOnATie)
{
    auto page = CorrelationPage(100, 100, [](int, int) { return 0; });
    tagSAutoCorreleate record = RecordOf(*page);
    // Mode 0 turns a click into a removal; the record, not the call's last argument, decides this.
    record.nAddMode = 0;
    SetPoints(record, {{10, 10}, {12, 30}, {70, 70}});
    StoreRecord(*page, record);
    // The click is equally far from the first two points: 1 + 100 = 101 in squared distance for
    // both (10, 10) and (12, 30). The earlier entry goes, and the remaining ones move up in their
    // old order.
    CAnalyze::CorrelateSearch(page.get(), 11, 20, 0);
    record = RecordOf(*page);
    ASSERT_EQ(record.nPointCount, 2);
    EXPECT_EQ(record.nXPositions[0], 12);
    EXPECT_EQ(record.nYPositions[0], 30);
    EXPECT_EQ(record.nXPositions[1], 70);
    // Distance sets no limit on removal, so even (12, 30) goes for a click at (90, 90). Two clicks
    // empty the list and the third checks that an empty list is accepted.
    CAnalyze::CorrelateSearch(page.get(), 90, 90, 0);
    CAnalyze::CorrelateSearch(page.get(), 90, 90, 0);
    CAnalyze::CorrelateSearch(page.get(), 90, 90, 0);
    EXPECT_EQ(RecordOf(*page).nPointCount, 0);
}

TEST(CorrelateSearch, RecordsThatDoNotFitThePageChangeNothing)
{
    // Each patch spoils one property of an otherwise valid record, so a failure points to the
    // check concerned.
    struct Case {
        const char* name;
        std::function<void(tagSAutoCorreleate&)> patch;
    };
    const Case cases[] = {
        {"other image width", [](tagSAutoCorreleate& r) { r.nImageWidth = 128; }},
        {"other image height", [](tagSAutoCorreleate& r) { r.nImageHeight = 32; }},
        {"point count past the arrays", [](tagSAutoCorreleate& r) { r.nPointCount = 5000; }},
        {"negative point count", [](tagSAutoCorreleate& r) { r.nPointCount = -1; }},
        {"negative half-width", [](tagSAutoCorreleate& r) { r.nSearchHalfWidth = -3; }},
        {"template wider than the image", [](tagSAutoCorreleate& r) { r.nTemplateWidth = 65; }},
        {"point whose patch leaves the image",
         [](tagSAutoCorreleate& r) {
             // The template reaches 4 pixels to each side, so a point at column 62 would need
             // columns up to 65 on a page that ends at 63.
             r.nPointCount = 1;
             r.nXPositions[0] = 62;
             r.nYPositions[0] = 30;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The peak lies exactly under the later click, so with an intact record the click would
        // add a point. An unchanged record therefore shows that it was refused.
        auto page = CorrelationPage(64, 64, [](int x, int y) { return x == 30 && y == 30 ? 4000 : 0; });
        tagSAutoCorreleate record = RecordOf(*page);
        c.patch(record);
        StoreRecord(*page, record);
        CAnalyze::CorrelateSearch(page.get(), 30, 30, 0);
        const tagSAutoCorreleate after = RecordOf(*page);
        // Comparing all bytes also catches a record that was repaired or partly rewritten, not
        // just an added point.
        EXPECT_EQ(std::memcmp(&after, &record, sizeof(record)), 0);
    }
}

TEST(CorrelateSearch, WideSearchWindowsAreReadInsideTheImage)
{
    // A stored half-width of 40 on a 64 x 64 page: every window would reach past it.
    auto page = CorrelationPage(64, 64, [](int x, int y) { return x + y; });
    tagSAutoCorreleate record = RecordOf(*page);
    record.nSearchHalfWidth = 40;
    StoreRecord(*page, record);
    // Clicks on every third pixel from 0 to 63 cover corners, edges and interior, in both the
    // loose and the strict mode.
    for (int y = 0; y < 64; y += 3)
        for (int x = 0; x < 64; x += 3) {
            CAnalyze::CorrelateSearch(page.get(), x, y, 0);
            CAnalyze::CorrelateSearch(page.get(), x, y, 1);
        }
    EXPECT_EQ(RecordOf(*page).nPointCount, 0);
    // A half-width that lets the point wander beyond the template's reach is kept inside too.
    record.nSearchHalfWidth = 12;
    StoreRecord(*page, record);
    CAnalyze::CorrelateSearch(page.get(), 40, 40, 0);   // the peak at (52, 52) has no whole patch
    record = RecordOf(*page);
    for (int k = 0; k < record.nPointCount; ++k) {
        // An 8-pixel patch covers x - 4 to x + 3, so x + 4 may equal the width of 64 but not
        // exceed it.
        EXPECT_GE(record.nXPositions[k] - 4, 0);
        EXPECT_LE(record.nXPositions[k] + 4, 64);
    }
}

// ---- AutoCorrelateAverage ----

// The uncropped average of a 32 x 32 image around its one picked point, the centre.
std::unique_ptr<CKyvPage> AverageAroundTheCentre(CKyvPage& image)
{
    // The 8 x 8 patch starts at (12, 12), so the image's centre pixel (16, 16) becomes element 4 *
    // 8 + 4 of the average. Cropping is off so that the values are not resampled.
    auto correlation = CorrelationPage(32, 32, [](int, int) { return 0; });
    tagSAutoCorreleate record = RecordOf(*correlation);
    record.nCropResult = 0;
    SetPoints(record, {{16, 16}});
    StoreRecord(*correlation, record);
    return CAnalyze::AutoCorrelateAverage(correlation.get(), &image);
}

TEST(AutoCorrelateAverage, AveragesThePatchesAroundThePickedPoints)
{
    // The pattern repeats every 12 columns and 10 rows, the same spacing as the picked points, so
    // the three patches differ only in the added 0 to 2. The remainder applies to the doubled
    // noise, as * and % bind equally from left to right.
    auto image = MakeImage(48, 40, [](int x, int y) { return (x % 12) * 10 + (y % 10) + 2 * Noise(x, y) % 3; });
    image->SetZScale(0.5f);
    image->SetZOffset(3.0f);
    auto correlation = CorrelationPage(48, 40, [](int, int) { return 0; });
    tagSAutoCorreleate record = RecordOf(*correlation);
    record.nTemplateWidth = 6;
    record.nTemplateHeight = 4;
    record.nCropResult = 0;
    SetPoints(record, {{10, 8}, {22, 18}, {34, 28}});
    StoreRecord(*correlation, record);
    auto average = CAnalyze::AutoCorrelateAverage(correlation.get(), image.get());
    ASSERT_NE(average, nullptr);
    tagRECT_SIZE rc;
    average->GetPageRect(rc);
    ASSERT_EQ(rc, (tagRECT_SIZE{0, 0, 6, 4}));
    std::wstring label;
    average->GetLabel(label);
    EXPECT_EQ(label, L"Correlation Average");
    EXPECT_FLOAT_EQ(average->GetXOffset(), 0.0f);
    // One stored unit of the average in physical terms, used as the rounding allowance below.
    const double step = std::fabs(average->GetZScale());
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 6; ++i) {
            // Sums physical values, scale and offset included, because the average may store its
            // integers with another scale. Each patch starts 3 columns left of and 2 rows above
            // its point, half of 6 x 4.
            double sum = 0.0;
            for (int k = 0; k < 3; ++k)
                sum += 0.5 * ValuesOf(*image)[static_cast<std::size_t>(record.nYPositions[k] - 2 + j) * 48 +
                                              record.nXPositions[k] - 3 + i] + 3.0;
            const double physical = average->GetZScale() * ValuesOf(*average)[static_cast<std::size_t>(j) * 6 + i] +
                                    average->GetZOffset();
            // The first part of the tolerance is one raw unit of 0.5 divided among three patches;
            // the second is one stored step of the result.
            EXPECT_NEAR(physical, sum / 3.0, 0.5 / 3.0 + step) << i << ", " << j;
        }
    }
}

TEST(AutoCorrelateAverage, LargeSumsAreShiftedAndTheZScaleFollows)
{
    auto image = MakeImage(32, 32, [](int x, int y) { return x == 16 && y == 16 ? 20000 : 100 * ((x + y) % 3); });
    image->SetZScale(1e-3f);
    auto average = AverageAroundTheCentre(*image);
    ASSERT_NE(average, nullptr);
    const double physicalPeak =
        average->GetZScale() * ValuesOf(*average)[4 * 8 + 4] + average->GetZOffset();
    // The peak is 20000 * 0.001 = 20. The tolerance allows one unit at the doubled scale of 0.002
    // plus one step of the final scale.
    EXPECT_NEAR(physicalPeak, 20.0, 2e-3 + std::fabs(average->GetZScale()));
}

TEST(AutoCorrelateAverage, ShiftCountDoublesTheZScalePerHalving)
{
    // The integers before re-spreading: one patch of values up to 20000 is halved once.
    auto image = MakeImage(32, 32, [](int x, int y) { return x == 16 && y == 16 ? 20000 : 10; });
    image->SetZScale(1e-3f);
    image->SetPageAsNew(-1);   // the re-spreading leaves pages without stored data as they are
    auto average = AverageAroundTheCentre(*image);
    ASSERT_NE(average, nullptr);
    // Halving the integers while doubling the scale keeps the physical value: 10000 * 0.002 is
    // still 20, and the background of 10 becomes 5.
    EXPECT_FLOAT_EQ(average->GetZScale(), 2e-3f);
    EXPECT_EQ(ValuesOf(*average)[4 * 8 + 4], 10000);
    EXPECT_EQ(ValuesOf(*average)[0], 5);
}

TEST(AutoCorrelateAverage, CropResultIsResampledToAPowerOfTwo)
{
    auto image = MakeImage(64, 64, Noise);
    auto correlation = CorrelationPage(64, 64, [](int, int) { return 0; });
    tagSAutoCorreleate record = RecordOf(*correlation);
    record.nTemplateWidth = 20;
    record.nTemplateHeight = 40;
    record.nCropResult = 1;
    // The patch covers columns 20 to 39 and rows 10 to 49, so it fits the page and the record is
    // accepted.
    SetPoints(record, {{30, 30}});
    StoreRecord(*correlation, record);
    auto average = CAnalyze::AutoCorrelateAverage(correlation.get(), image.get());
    ASSERT_NE(average, nullptr);
    tagRECT_SIZE rc;
    average->GetPageRect(rc);
    // Each side goes up to the next power of two on its own, 20 to 32 and 40 to 64, so the result
    // need not be square.
    EXPECT_EQ(rc.width, 32);
    EXPECT_EQ(rc.height, 64);
}

TEST(AutoCorrelateAverage, RefusalsAreTold)
{
    auto image = MakeImage(64, 64, Noise);
    auto correlation = CorrelationPage(64, 64, [](int, int) { return 0; });
    auto plain = MakeImage(64, 64, Noise);
    auto small = MakeImage(32, 64, Noise);
    tagSAutoCorreleate record = RecordOf(*correlation);
    // This record is valid and serves as the base; the cases below each break one condition.
    SetPoints(record, {{30, 30}});
    StoreRecord(*correlation, record);
    auto empty = CorrelationPage(64, 64, [](int, int) { return 0; });
    auto outside = CorrelationPage(64, 64, [](int, int) { return 0; });
    tagSAutoCorreleate far = record;
    // Column 62 plus the template half of 4 passes the page width of 64.
    far.nXPositions[0] = 62;
    StoreRecord(*outside, far);

    struct Case {
        const char* name;
        CKyvPage* correlation;
        CKyvPage* image;
        std::vector<unsigned int> messages;
    };
    // A page of the wrong type is refused silently. A size mismatch and a patch outside the image
    // give the same message as an empty point list.
    const Case cases[] = {
        {"not a correlation page", plain.get(), image.get(), {}},
        {"no image", correlation.get(), nullptr, {fotrix::kMsgAverageNoImage}},
        {"no points", empty.get(), image.get(), {fotrix::kMsgAverageNoPoints}},
        {"image of another size", correlation.get(), small.get(), {fotrix::kMsgAverageNoPoints}},
        {"point whose patch leaves the image", outside.get(), image.get(), {fotrix::kMsgAverageNoPoints}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRecordingMessageHook hook;
        EXPECT_EQ(CAnalyze::AutoCorrelateAverage(c.correlation, c.image), nullptr);
        EXPECT_EQ(hook.Ids(), c.messages);
    }
}

}   // namespace
