// Template correlation of an image with a region of itself, the picking of correlation peaks
// and the average of the image patches around the picked peaks.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "fotrix/AnalysisIds.h"
#include "fotrix/Analyze.h"
#include "fotrix/ImageValues.h"
#include "fotrix/Messages.h"
#include "fotrix/ProcessData.h"
#include "platform/Format.h"
#include "qmvfileformat/ImagePage.h"

namespace fotrix {
namespace {

constexpr int kCorrelationSource = 17;
constexpr int kCorrelationImageType = 1;
constexpr float kCorrelationZScale = 0.02f;   // a perfect match of 5000 reads 100 %
constexpr double kPerfectCorrelation = 5000.0;
// Limits the peak search to 11 x 11 pixels around a point, however large the template.
constexpr int kMaxSearchHalfWidth = 5;
// AutoCorrelateAverage halves its sums until they lie within this distance of zero.
constexpr int64_t kAverageSumLimit = 16000;

bool IsCorrelationImage(const CKyvPage* pPage)
{
    return pPage != nullptr && pPage->GetImageType() == kCorrelationImageType;
}

// The template's patch of a picked point: tw x th pixels from (x - tw div 2, y - th div 2).
bool PatchInside(const tagSAutoCorreleate& record, int x, int y)
{
    // Computed in 64 bits, because positions from a stored record can be extreme. A width of 5 at
    // x = 2 covers columns 0 to 4, a width of 4 covers 0 to 3.
    const int64_t left = static_cast<int64_t>(x) - record.nTemplateWidth / 2;
    const int64_t top = static_cast<int64_t>(y) - record.nTemplateHeight / 2;
    return left >= 0 && top >= 0 && left + record.nTemplateWidth <= record.nImageWidth &&
           top + record.nTemplateHeight <= record.nImageHeight;
}

// A record that describes this image and whose picked points all keep their patches inside it.
// Records travel with pages through files, so nothing in them is trusted.
bool RecordFitsImage(const tagSAutoCorreleate& record, const SImageValues& image)
{
    if (record.nImageWidth != image.nWidth || record.nImageHeight != image.nHeight)
        return false;
    if (record.nTemplateWidth < 1 || record.nTemplateHeight < 1 || record.nTemplateWidth > image.nWidth ||
        record.nTemplateHeight > image.nHeight)
        return false;
    // The count is checked before the loop uses it as a bound on the position arrays. The search
    // half-width has no upper limit here; AddPickedPoint tests its window against the image.
    if (record.nPointCount < 0 || record.nPointCount > tagSAutoCorreleate::kMaxPoints || record.nSearchHalfWidth < 0)
        return false;
    for (int k = 0; k < record.nPointCount; ++k)
        if (!PatchInside(record, record.nXPositions[k], record.nYPositions[k]))
            return false;
    return true;
}

// Values spanning more than 16 bits are binned so that products and sums stay in 64 bits.
struct SCorrelationBinning {
    bool bBinned = false;
    int32_t nMinimum = 0;
    double dFactor = 1.0;

    int32_t operator()(int32_t v) const
    {
        if (!bBinned)
            return v;
        // The subtraction runs in double, since the distance from the minimum can exceed 32 bits.
        // With values from 0 to 131071 the factor is 0.5: 0 maps to -32768, and 131071 to 32767.5,
        // which is cut to 32767.
        const double b = (static_cast<double>(v) - nMinimum) * dFactor - 32768.0;
        return static_cast<int32_t>(std::clamp(b, -32768.0, 32767.0));
    }
};

// Sums of at most this many products of 16-bit values stay exact in a double.
constexpr int64_t kExactProductTerms = int64_t{1} << 20;

// Adds one template element's products for a whole line of positions: sums[i] grows by
// weight·w[i].
void AccumulateProductsPlain(double* sums, const double* w, double weight, int n)
{
    for (int i = 0; i < n; ++i)
        sums[i] += weight * w[i];
}

// The same loop, compiled for AVX2 and FMA. A fused multiply-add may skip a rounding, but with
// whole numbers below 2^53 there is nothing to round, so both forms agree.
[[gnu::target("avx2,fma")]] void AccumulateProductsAvx2(double* sums, const double* w, double weight, int n)
{
    for (int i = 0; i < n; ++i)
        sums[i] += weight * w[i];
}

void AccumulateProducts(double* sums, const double* w, int32_t weight, int n)
{
    // The processor is asked once, on the first call; the AVX2 form must not run where either
    // feature is missing.
    static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    if (avx2)
        AccumulateProductsAvx2(sums, w, weight, n);
    else
        AccumulateProductsPlain(sums, w, weight, n);
}

// Moves the partial sums into the 64-bit totals and restarts them at 0. The casts lose nothing, as
// the partial sums are whole numbers.
void FlushProducts(std::vector<int64_t>& products, std::vector<double>& partial)
{
    for (std::size_t i = 0; i < products.size(); ++i) {
        products[i] += static_cast<int64_t>(partial[i]);
        partial[i] = 0.0;
    }
}

// Truncates toward zero and saturates. The limits are tested first because converting a double
// outside the int32 range is undefined in C++.
int32_t CorrelationValue(double v)
{
    if (v >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// Adds a peak near (x, y) to the record, or does nothing. In strict mode the pixel itself must
// reach the threshold and have no higher value in its window; otherwise the point moves to the
// highest pixel there. The record must have passed RecordFitsImage against these values, as At is
// called within those bounds.
void AddPickedPoint(tagSAutoCorreleate& record, const SImageValues& values, float fZScale, int x, int y, int nStrict)
{
    const int tw2 = record.nTemplateWidth / 2;
    const int th2 = record.nTemplateHeight / 2;
    const int s = record.nSearchHalfWidth;
    // Keeps the patch clear of the border and the list within its arrays. With an image width of
    // 100 and a template width of 10, x may run from 6 to 92.
    if (x <= tw2 || y <= th2 || static_cast<int64_t>(x) + tw2 + 2 >= record.nImageWidth ||
        static_cast<int64_t>(y) + th2 + 2 >= record.nImageHeight || record.nPointCount >= tagSAutoCorreleate::kMaxPoints)
        return;
    // A search window reaching past the image (a wide half-width from a stored record) is refused.
    if (static_cast<int64_t>(x) - s < 0 || static_cast<int64_t>(y) - s < 0 ||
        static_cast<int64_t>(x) + s >= values.nWidth || static_cast<int64_t>(y) + s >= values.nHeight)
        return;

    int px = x;
    int py = y;
    if (nStrict != 0) {
        const int32_t v = values.At(x, y);
        // The threshold is compared with the scaled value: at the correlation scale of 0.02, a
        // pixel of 4000 counts as 80.
        if (fZScale * static_cast<float>(v) < record.fThreshold)
            return;
        for (int j = y - s; j <= y + s; ++j)
            for (int i = x - s; i <= x + s; ++i)
                if (values.At(i, j) > v)
                    return;
    } else {
        int32_t best = values.At(x, y);
        for (int j = y - s; j <= y + s; ++j) {
            for (int i = x - s; i <= x + s; ++i) {
                // The strict comparison leaves the point where it is when no pixel is higher;
                // among equal maxima the first in row order wins.
                if (values.At(i, j) > best) {
                    best = values.At(i, j);
                    px = i;
                    py = j;
                }
            }
        }
        // The border test above was made for the requested pixel; the point may have moved by up
        // to s since then, so its patch is tested again.
        if (!PatchInside(record, px, py))
            return;
    }
    // Different clicks can lead to the same peak, which would otherwise weigh twice in the
    // average.
    for (int k = 0; k < record.nPointCount; ++k)
        if (record.nXPositions[k] == px && record.nYPositions[k] == py)
            return;
    record.nXPositions[record.nPointCount] = px;
    record.nYPositions[record.nPointCount] = py;
    ++record.nPointCount;
}

// Drops the point closest to (x, y), however far away it is; on a tie, the one picked first.
void RemoveNearestPoint(tagSAutoCorreleate& record, int x, int y)
{
    if (record.nPointCount <= 0)
        return;
    const auto w = static_cast<float>(record.nImageWidth);
    const auto h = static_cast<float>(record.nImageHeight);
    int nearest = 0;
    float best = std::numeric_limits<float>::max();
    for (int k = 0; k < record.nPointCount; ++k) {
        // Distances are fractions of the image's width and height, so in an image of 200 x 100 an
        // offset of 20 columns counts the same as one of 10 rows.
        const float dx = static_cast<float>(x - record.nXPositions[k]) / w;
        const float dy = static_cast<float>(y - record.nYPositions[k]) / h;
        const float d = dx * dx + dy * dy;
        if (d < best) {
            best = d;
            nearest = k;
        }
    }
    // Later points move down one place, which keeps the picking order, and the freed last slot is
    // cleared.
    std::copy(record.nXPositions + nearest + 1, record.nXPositions + record.nPointCount, record.nXPositions + nearest);
    std::copy(record.nYPositions + nearest + 1, record.nYPositions + record.nPointCount, record.nYPositions + nearest);
    --record.nPointCount;
    record.nXPositions[record.nPointCount] = 0;
    record.nYPositions[record.nPointCount] = 0;
}

}   // namespace

// Slides the template, the given rectangle with both corners included, over the image and writes
// each match value at the pixel under the template's centre. The result carries a record of sizes
// and binning that CorrelateSearch and AutoCorrelateAverage work from. Refusals and memory
// failures return null, most of them with a message; the function-level handler also catches
// failures of the work arrays.
std::unique_ptr<CKyvPage> CAnalyze::AutoCorrelate(CKyvPage* pPage, int x1, int y1, int x2, int y2)
try {
    if (pPage == nullptr || !pPage->IsImage())
        return nullptr;
    if (pPage->IsNewPage() == -1) {
        ShowMessage(kMsgCorrelateNewPage);
        return nullptr;
    }
    // A correlation image is refused as input, without a message.
    if (IsCorrelationImage(pPage))
        return nullptr;
    const auto values = ImageValuesOf(pPage);
    if (!values)
        return nullptr;
    const int W = values->nWidth;
    const int H = values->nHeight;
    if (x1 > x2)
        std::swap(x1, x2);
    if (y1 > y2)
        std::swap(y1, y2);
    // The template is read from the image, so it must lie inside it.
    if (static_cast<int64_t>(x2) - x1 >= W || static_cast<int64_t>(y2) - y1 >= H || x1 < 0 || y1 < 0 || x2 >= W ||
        y2 >= H) {
        ShowMessage(kMsgTemplateTooLarge);
        return nullptr;
    }
    const int tw = x2 - x1 + 1;
    const int th = y2 - y1 + 1;
    if (tw < 2 || th < 2) {
        ShowMessage(kMsgTemplateTooSmall);
        return nullptr;
    }
    std::unique_ptr<CKyvPage> result(pPage->GetCopy(0));
    auto* correlation = dynamic_cast<CImagePage*>(result.get());
    if (correlation == nullptr || !result->AllocPageData(values->Count())) {
        ShowMessage(kMsgCorrelationNoMemory);
        return nullptr;
    }
    result->SetPageDataSize(static_cast<uint32_t>(values->Count() * 4));
    result->SetPageRect({0, 0, W, H});
    result->SetSource(tagDataSource{kCorrelationSource});
    result->SetImageType(tagImageType{kCorrelationImageType});
    result->SetLabel(L"AutoCorrelation");
    result->SetZOffset(0.0f);
    result->SetZScale(kCorrelationZScale);
    result->SetZUnits(L"%");

    SCorrelationBinning bin;
    int32_t minimum = 0;
    int32_t maximum = 0;
    if (IsInDataRangeLimit(pPage, &minimum, &maximum) == 0) {
        bin.bBinned = true;
        bin.nMinimum = minimum;
        // The 1.0 counts both end values as levels, so the maximum lands just below the upper
        // limit of the 16-bit range.
        bin.dFactor = 65536.0 / (static_cast<double>(maximum) - minimum + 1.0);
    }

    auto record = std::make_unique<tagSAutoCorreleate>();
    pPage->GetPageId(record->SourcePageId);
    record->nImageWidth = W;
    record->nImageHeight = H;
    record->nTemplateWidth = tw;
    record->nTemplateHeight = th;
    // A template of 8 x 20 gives 4, and from 10 x 10 upward the limit of 5 applies.
    record->nSearchHalfWidth = std::min(std::min(tw, th) / 2, kMaxSearchHalfWidth);
    // CorrelateSearch adds points while this is nonzero and removes them when it is 0.
    record->nAddMode = 1;
    record->nCropResult = 1;
    tagSProcessData settings;
    CImageProcessPreference::GetProcessData(settings);
    record->fThreshold = processdata::GetFloat(settings, processdata::kCorrelationThreshold);
    if (bin.bBinned) {
        record->nBinned = 1;
        record->nBinningMinimum = bin.nMinimum;
        record->dBinningFactor = bin.dFactor;
    }
    correlation->SetAutoCorreleate(record.get());

    // The binned image once, then the template less its integer mean.
    std::vector<int32_t> binned(values->Count());
    for (std::size_t i = 0; i < binned.size(); ++i)
        binned[i] = bin(values->pData[i]);
    const std::size_t cells = static_cast<std::size_t>(tw) * static_cast<std::size_t>(th);
    std::vector<int32_t> templ(cells);
    int64_t templateSum = 0;
    for (int j = 0; j < th; ++j)
        for (int i = 0; i < tw; ++i)
            templateSum += templ[static_cast<std::size_t>(j) * tw + i] = binned[values->Index(x1 + i, y1 + j)];
    // Integer division leaves a remainder in the residuals: values 1, 2, 2, 2 have mean 1 and
    // residuals 0, 1, 1, 1 with sum 3. That sum is kept, because the window mean is corrected with
    // it further down.
    const int64_t templateMean = templateSum / static_cast<int64_t>(cells);
    float q = 0.0f;
    int64_t templateResidualSum = 0;
    // A range of at most 65536 levels keeps each residual inside 32 bits.
    for (int32_t& t : templ) {
        t = static_cast<int32_t>(t - templateMean);
        templateResidualSum += t;
        // The sum of squared residuals is what the template scores against itself, which makes it
        // the divisor for a perfect match. It stays 0 for a flat template, and the correlation is
        // then skipped.
        q += static_cast<float>(static_cast<int64_t>(t) * t);
    }

    // Window sums from a summed-area table, so that each position costs one pass over the
    // template: with the template's own sum S_T, sum((w - m)·T) = sum(w·T) - m·S_T.
    const std::size_t stride = static_cast<std::size_t>(W) + 1;
    // The entry at row j + 1, column i + 1 sums the pixels of rows 0..j and columns 0..i. The
    // extra row and column of zeros let windows at the top and left edges use the same formula.
    // The table must be built before the offset is subtracted below, since the window means are
    // meant to include it.
    std::vector<int64_t> area(stride * (static_cast<std::size_t>(H) + 1), 0);
    for (int j = 0; j < H; ++j) {
        int64_t rowSum = 0;
        for (int i = 0; i < W; ++i) {
            rowSum += binned[values->Index(i, j)];
            area[(j + 1) * stride + i + 1] = area[j * stride + i + 1] + rowSum;
        }
    }

    // The products run on values less the image minimum: then they stay small whatever the
    // values' distance from zero, and sum((w - m)·T) = sum((w - o)·T) - (m - o)·S_T still holds.
    const int32_t offset = *std::min_element(binned.begin(), binned.end());
    for (int32_t& v : binned)
        v -= offset;

    // The products run in doubles, which hold every partial sum exactly: a product is at most
    // 2^32 in size, and the sums go into 64-bit integers before 2^20 of them are added.
    std::vector<double> image(binned.begin(), binned.end());
    // Swapping with an empty vector releases the memory; the doubles replace these values from
    // here on.
    std::vector<int32_t>().swap(binned);
    int32_t* out = result->GetPageData();
    const int positions = W - tw;
    std::vector<int64_t> products(static_cast<std::size_t>(std::max(positions, 0)));
    std::vector<double> partial(products.size());
    for (int j = 0; j < H - th; ++j) {
        // The products of one line of positions, template element by template element, so the
        // innermost loop runs along the image line.
        if (q != 0.0f && positions > 0) {
            std::fill(products.begin(), products.end(), 0);
            std::fill(partial.begin(), partial.end(), 0.0);
            int64_t terms = 0;
            for (int tj = 0; tj < th; ++tj) {
                const double* line = image.data() + values->Index(0, j + tj);
                const int32_t* t = templ.data() + static_cast<std::size_t>(tj) * tw;
                for (int ti = 0; ti < tw; ++ti) {
                    // For a fixed template element, neighbouring positions read neighbouring
                    // pixels. The last one read is at column ti + positions - 1, which is at most
                    // W - 2, so the line is not overrun.
                    AccumulateProducts(partial.data(), line + ti, t[ti], positions);
                    if (++terms == kExactProductTerms) {
                        FlushProducts(products, partial);
                        terms = 0;
                    }
                }
            }
            // Collects the products added since the last full block.
            FlushProducts(products, partial);
            // The halves are rounded down as in PatchInside, so the patch of a picked pixel is the
            // very window that was scored there.
            int32_t* target = out + values->Index(tw / 2, j + th / 2);
            for (int i = 0; i < positions; ++i) {
                // The four corners of the table give the window sum: the area to the lower right,
                // less the parts above and to the left, plus the corner that was subtracted twice.
                const int64_t windowSum = area[(j + th) * stride + i + tw] - area[j * stride + i + tw] -
                                          area[(j + th) * stride + i] + area[j * stride + i];
                const int64_t windowMean = windowSum / static_cast<int64_t>(cells);
                // The table holds values with the offset and the products hold values without it,
                // so the offset is taken from the mean first.
                const int64_t c = products[static_cast<std::size_t>(i)] - (windowMean - offset) * templateResidualSum;
                // The divisor comes from the template alone, so contrast counts as well as shape:
                // a window that equals the template scores 5000, and one with the same pattern at
                // twice the contrast scores about 10000.
                target[i] = CorrelationValue(static_cast<double>(c) * kPerfectCorrelation / static_cast<double>(q));
            }
        }
        const int remaining = H - th - j;
        if (remaining % 10 == 0)
            m_szBuffer = platform::Format(L"%d lines remaining...", remaining);
    }
    return result;
} catch (const std::bad_alloc&) {
    ShowMessage(kMsgCorrelationNoMemory);
    return nullptr;
}

// Applies one click to the page's record: read, change, store back. A page without image values,
// or a record that does not describe an image of this size, is left unchanged.
void CAnalyze::CorrelateSearch(CKyvPage* pPage, int x, int y, int nStrict)
{
    auto* image = dynamic_cast<CImagePage*>(pPage);
    const auto values = ImageValuesOf(pPage);
    if (image == nullptr || !values)
        return;
    auto record = std::make_unique<tagSAutoCorreleate>();
    image->GetAutoCorreleate(*record);
    if (!RecordFitsImage(*record, *values))
        return;
    if (record->nAddMode != 0)
        AddPickedPoint(*record, *values, pPage->GetZScale(), x, y, nStrict);
    else
        RemoveNearestPoint(*record, x, y);
    image->SetAutoCorreleate(record.get());
}

// Averages the template-sized patches around the picked points. The positions come from the
// correlation page and the pixels from pImage, which must have the size stored in the record.
std::unique_ptr<CKyvPage> CAnalyze::AutoCorrelateAverage(CKyvPage* pCorrelation, CKyvPage* pImage)
{
    const auto* correlation = dynamic_cast<const CImagePage*>(pCorrelation);
    if (correlation == nullptr || !IsCorrelationImage(pCorrelation))
        return nullptr;
    if (pImage == nullptr) {
        ShowMessage(kMsgAverageNoImage);
        return nullptr;
    }
    auto record = std::make_unique<tagSAutoCorreleate>();
    correlation->GetAutoCorreleate(*record);
    const auto values = ImageValuesOf(pImage);
    // After this test each patch lies inside the image, which is what lets the loops below read
    // pixels without a check of their own.
    if (record->nPointCount <= 0 || !values || !RecordFitsImage(*record, *values)) {
        ShowMessage(kMsgAverageNoPoints);
        return nullptr;
    }
    const int tw = record->nTemplateWidth;
    const int th = record->nTemplateHeight;
    const std::size_t cells = static_cast<std::size_t>(tw) * static_cast<std::size_t>(th);

    // Raw values are averaged even when the correlation binned them, so the Z scale stays true.
    std::vector<int64_t> sums(cells, 0);
    for (int k = 0; k < record->nPointCount; ++k) {
        const int left = record->nXPositions[k] - tw / 2;
        const int top = record->nYPositions[k] - th / 2;
        // The sums are not divided by the number of points; the Z scale takes that over, so
        // fractions are kept. Three values that sum to 10 stay 10, at a third of the scale.
        for (int j = 0; j < th; ++j)
            for (int i = 0; i < tw; ++i)
                sums[static_cast<std::size_t>(j) * tw + i] += values->At(left + i, top + j);
    }
    int64_t largest = *std::max_element(sums.begin(), sums.end());
    int64_t smallest = *std::min_element(sums.begin(), sums.end());
    int shift = 0;
    // A largest sum of 40000 is halved to 20000 and then 10000, giving a shift of 2. The same
    // shift for the whole patch keeps the pixels in proportion.
    while (largest > kAverageSumLimit || smallest < -kAverageSumLimit) {
        largest /= 2;
        smallest /= 2;
        ++shift;
    }

    std::unique_ptr<CKyvPage> result(pImage->GetCopy(CKyvPage::kCopySameIdentity));
    if (result == nullptr || !result->AllocPageData(cells))
        return nullptr;
    result->SetLabel(L"Correlation Average");
    result->SetPageDataSize(static_cast<uint32_t>(cells * 4));
    result->SetPageRect({0, 0, tw, th});
    // The patch combines several places in the image, so it has no position there to keep.
    result->SetXOffset(0.0f);
    result->SetYOffset(0.0f);
    int32_t* out = result->GetPageData();
    for (std::size_t i = 0; i < cells; ++i)
        out[i] = static_cast<int32_t>(sums[i] >> shift);
    // Undoes the shift and divides by the point count: 40000 stored as 10000 at a factor of 4 is
    // the sum again. The Z offset needs no change, since averaging values that share an offset
    // leaves it as it is.
    result->SetZScale(static_cast<float>(static_cast<double>(pImage->GetZScale()) / record->nPointCount *
                                         std::ldexp(1.0, shift)));
    // The rectangle has inclusive corners and spans the whole patch.
    if (record->nCropResult != 0)
        CropImage(result.get(), 0, 0, tw - 1, th - 1, 1);
    else
        ImageRescale(result.get());
    return result;
}

}   // namespace fotrix
