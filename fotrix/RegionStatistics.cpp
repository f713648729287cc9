// Statistics text of a region, value histograms, average profiles, two-dimensional histograms
// and the combination A + c·B of two images.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fotrix/AnalysisIds.h"
#include "fotrix/Analyze.h"
#include "fotrix/ImageDisplayProcessor.h"
#include "fotrix/ImageValues.h"
#include "fotrix/Messages.h"
#include "fotrix/PageValues.h"
#include "fotrix/ProcessData.h"
#include "platform/Format.h"
#include "qmvfileformat/ImagePage.h"
#include "qmvfileformat/LoadString.h"
#include "qmvfileformat/SpectraPage.h"

namespace fotrix {
namespace {

// Pages with this source leave the area and slope lines out of the statistics text and end it with
// the total power instead of an integral.
constexpr int kPowerSpectrumSource = 6;
// When the value range is wider than this, neighbouring raw values share a bin, which bounds the
// size of the count array.
constexpr int kMaxHistogramBins = 65536;
constexpr int kMaxHistogram2DExponent = 5;   // 1024 cells a side
constexpr double kCombineWeight = 7.95;      // spreads the sum over about eight times A's steps

tagSProcessData StatisticsSettings()
{
    tagSProcessData data;
    CImageProcessPreference::GetProcessData(data);
    return data;
}

// A page counts as partial while fewer lines than it has were scanned.
bool IsPartialPage(const CKyvPage* pPage)
{
    const auto* image = dynamic_cast<const CImagePage*>(pPage);
    // Pages of other types have no scan line count to compare here and pass as complete.
    if (image == nullptr)
        return false;
    const int scanned = image->GetScanLineCount();
    // A count of zero also passes as complete; only a non-zero count that differs from the page's
    // lines marks it partial.
    if (scanned == 0)
        return false;
    tagRECT_SIZE rc;
    pPage->GetPageRect(rc);
    switch (image->GetScanDirection()) {
    case 0:
        return scanned != rc.height;
    case 1:
        return scanned != rc.width;
    default:
        return false;
    }
}

// ShowMessageText takes its caption as text while ShowMessage takes an id, so the caption has to
// be looked up first.
std::wstring CatalogueCaption(unsigned int id) { return CLoadString(id).GetResourceString(); }

// Local extremum test along a column (bAlongColumn) or a line of the region.
bool IsStrictLocalExtremum(const SImageValues& v, int x, int y, int hw, bool bAlongColumn, bool bMaximum)
{
    const int32_t centre = v.At(x, y);
    // No range check is made here, so the caller must keep hw points free on both sides;
    // ImageAverage skips the ends of each line for this. With hw 0 nothing is compared and every
    // point passes, which turns the local modes into plain averages.
    for (int d = -hw; d <= hw; ++d) {
        if (d == 0)
            continue;
        const int32_t other = bAlongColumn ? v.At(x, y + d) : v.At(x + d, y);
        // A tie disqualifies the point: with hw 1, neither 7 in 3, 7, 7, 3 is a maximum.
        if (bMaximum ? other >= centre : other <= centre)
            return false;
    }
    return true;
}

}   // namespace

// Goes over the region twice: first for the extremes, the sums and the residuals from the plane,
// then for the deviations, which need the finished mean. The residuals are summed in raw steps and
// get the Z scale afterwards, while z already holds physical values; the two must not be mixed. If
// the page values cannot be read, strText stays as the caller passed it.
void CAnalyze::BoxStatistics(CKyvPage* pPage, int, int x1, int y1, int x2, int y2, std::wstring& strText)
{
    const auto values = ImageValuesOf(pPage);
    if (!values)
        return;
    const SRegion r = OrderedRegion(x1, y1, x2, y2, values->nWidth, values->nHeight);
    const int nx = r.Width();
    const int ny = r.Height();
    const auto n = static_cast<int>(r.Count());
    const float xs = pPage->GetXScale();
    const float ys = pPage->GetYScale();
    const float zs = pPage->GetZScale();
    const float zo = pPage->GetZOffset();
    // Extents are sizes, so a negative axis scale must not turn the area or the integrals
    // negative.
    const float ex = std::fabs(xs * static_cast<float>(nx));
    const float ey = std::fabs(ys * static_cast<float>(ny));

    float sx = 0.0f;
    float sy = 0.0f;
    float c0 = 0.0f;
    bool bPlane = false;
    // The plane is tried only for regions at least six pixels wide and high, since x2 - x1 is one
    // less than the width.
    if (r.x2 - r.x1 >= 5 && r.y2 - r.y1 >= 5)
        bPlane = PlaneFitImage(pPage, nullptr, sx, sy, c0) == 0;
    // With all three terms zero, p below is 0 and each residual is the raw value itself; the
    // slopes and the rms error are then left out of the text.
    if (!bPlane)
        sx = sy = c0 = 0.0f;
    // The plane's level is that of the image centre, between the middle pixels: measuring from
    // W / 2 instead would put a perfect plane half a pixel's slope away from itself.
    const float halfW = 0.5f * static_cast<float>(values->nWidth) - 0.5f;
    const float halfH = 0.5f * static_cast<float>(values->nHeight) - 0.5f;

    // Starting from the first pixel rather than from 0 keeps the extremes right for regions that
    // are wholly positive or wholly negative.
    int32_t maxValue = values->At(r.x1, r.y1);
    int32_t minValue = maxValue;
    int maxX = r.x1;
    int maxY = r.y1;
    int minX = r.x1;
    int minY = r.y1;
    float sumZ = 0.0f;
    float sumZ2 = 0.0f;
    float sumResidual = 0.0f;
    float sumResidual2 = 0.0f;
    for (int y = r.y1; y <= r.y2; ++y) {
        for (int x = r.x1; x <= r.x2; ++x) {
            const int32_t raw = values->At(x, y);
            // The strict comparison leaves the position at the first of several equal extremes, in
            // row order.
            if (raw > maxValue) {
                maxValue = raw;
                maxX = x;
                maxY = y;
            }
            if (raw < minValue) {
                minValue = raw;
                minX = x;
                minY = y;
            }
            const float z = zs * static_cast<float>(raw) + zo;
            // The plane is in raw steps with slopes per pixel, and takes page coordinates, not
            // region ones. On a page 101 wide halfW is 50, so column 60 adds 10 * sx.
            const float p = c0 + sx * (static_cast<float>(x) - halfW) + sy * (static_cast<float>(y) - halfH);
            const float residual = static_cast<float>(raw) - p;
            sumZ += z;
            sumZ2 += z * z;
            sumResidual += residual;
            sumResidual2 += residual * residual;
        }
    }
    const float mean = sumZ / static_cast<float>(n);
    float sumDev2 = 0.0f;
    for (int y = r.y1; y <= r.y2; ++y) {
        for (int x = r.x1; x <= r.x2; ++x) {
            // Summing squared distances from the mean avoids subtracting two large, nearly equal
            // floats, as the mean of squares minus the squared mean would. The divisor below is n,
            // not n - 1.
            const float d = zs * static_cast<float>(values->At(x, y)) + zo - mean;
            sumDev2 += d * d;
        }
    }
    const float deviation = std::sqrt(sumDev2 / static_cast<float>(n));
    // With a negative Z scale the largest raw value is the smallest physical one.
    if (zs < 0.0f) {
        std::swap(maxValue, minValue);
        std::swap(maxX, minX);
        std::swap(maxY, minY);
    }
    // The rms needs only the size of a Z step, while the mean height below keeps the sign of zs,
    // because a negative scale turns heights into depths.
    const float rms = std::sqrt(sumResidual2 / static_cast<float>(n)) * std::fabs(zs);
    const float heightAbovePlane = sumResidual * zs / static_cast<float>(n);
    // The root of the plain sum of squares, not divided by n: two values 3 and 4 give 5.
    const float totalPower = std::sqrt(sumZ2);

    std::wstring xu;
    std::wstring yu;
    std::wstring zu;
    pPage->GetXUnits(xu);
    pPage->GetYUnits(yu);
    pPage->GetZUnits(zu);
    std::wstring tag;
    PageTag(pPage, tag, 80);
    strText = platform::Format(L"%s\nAnalysis of %d points from (%d,%d) to (%d,%d)\n", tag.c_str(), n, r.x1, r.y1,
                               r.x2, r.y2);

    const std::wstring widthText = PhysUnit(ex, xu, 1);
    const std::wstring heightText = PhysUnit(ey, yu, 1);
    std::wstring areaText;
    // Equal units are shown as the square of a length, so PhysUnit gets the root of the area: 200
    // by 50 gives a side of 100, squared outside the brackets. Unequal units need a compound unit
    // and the product itself.
    if (xu != yu)
        areaText = PhysUnit(ex * ey, platform::Format(L"%s\u00FA%s", xu.c_str(), yu.c_str()), 0);
    else
        areaText = platform::Format(L"(%s)\u00B2", PhysUnit(std::sqrt(std::fabs(ex * ey)), xu, 0).c_str());

    if (pPage->GetSource() != kPowerSpectrumSource) {
        if (bPlane) {
            // sx is raw steps per pixel; times zs and over xs it becomes Z units per X unit. With
            // zs 0.5, xs 2 and sx 8 the slope is 2.
            const std::wstring xSlope = PhysUnit(zs * sx / xs, platform::Format(L"%s/%s", zu.c_str(), xu.c_str()), -1);
            const std::wstring ySlope = PhysUnit(zs * sy / ys, platform::Format(L"%s/%s", zu.c_str(), yu.c_str()), -1);
            const std::wstring rmsText = PhysUnit(rms, zu, -1);
            strText += platform::Format(L"Area %s x %s = %s\nslope \u00F0z/\u00F0x %s, \u00F0z/\u00F0y %s, rms error %s\n",
                                        widthText.c_str(), heightText.c_str(), areaText.c_str(), xSlope.c_str(),
                                        ySlope.c_str(), rmsText.c_str());
        } else {
            strText += platform::Format(L"Area %s x %s = %s\n", widthText.c_str(), heightText.c_str(), areaText.c_str());
        }
    }

    const std::wstring maxText = PhysUnit(zs * static_cast<float>(maxValue) + zo, zu, -1);
    const std::wstring minText = PhysUnit(zs * static_cast<float>(minValue) + zo, zu, -1);
    strText += platform::Format(L"Maximum %s at (%d,%d), Minimum %s at (%d,%d)\nAverage %s, standard deviation %s\n",
                                maxText.c_str(), maxX, maxY, minText.c_str(), minX, minY, PhysUnit(mean, zu, -1).c_str(),
                                PhysUnit(deviation, zu, -1).c_str());

    if (pPage->GetSource() == kPowerSpectrumSource) {
        // The factor 2.8284 is twice the square root of two, the ratio of peak-to-peak to RMS for
        // a sine wave.
        strText += platform::Format(L"Total power %s RMS, %s p-p", PhysUnit(totalPower, zu, 0).c_str(),
                                    PhysUnit(totalPower * 2.8284f, zu, 0).c_str());
    } else if (zu == L"%") {
        // For percentages n * mean is just the sum of the values, without an area factor; on a
        // page from Histogram2D it gives the share of pixels that fall into the region.
        strText += platform::Format(L"Integral %s", PhysUnit(static_cast<float>(n) * mean, zu, -1).c_str());
    } else {
        const std::wstring volumeUnit = platform::Format(L"%s\u00AD%s\u00AD%s", xu.c_str(), yu.c_str(), zu.c_str());
        // The mean times the region's area equals the sum of all heights times the area of one
        // pixel. The volume above the plane is negative when the mean height lies under it.
        strText += platform::Format(L"Integral %s, volume above plane %s", PhysUnit(mean * ex * ey, volumeUnit, -1).c_str(),
                                    PhysUnit(heightAbovePlane * ex * ey, volumeUnit, -1).c_str());
    }
}

// Counts the values in data, which is laid out like the page but need not be the page's own; the
// page supplies geometry, scales and labels. The range decides the bins, the pixels are counted,
// sparse bins are merged and the curve goes to GraphConvert. Null comes back if the page cannot be
// read or data is shorter than the page.
std::unique_ptr<CLineDataPage> CAnalyze::ImageHistogram(CKyvPage* pPage, std::span<const int32_t> data, int x1, int y1,
                                                        int x2, int y2, int nGroupWidth)
{
    const auto values = ImageValuesOf(pPage);
    if (!values || data.size() < values->Count())
        return nullptr;
    const SRegion r = OrderedRegion(x1, y1, x2, y2, values->nWidth, values->nHeight);
    const tagRECT_SIZE array{0, 0, values->nWidth, values->nHeight};
    const tagRECT_SIZE range{r.x1, r.y1, r.Width(), r.Height()};
    int32_t maxValue = 0;
    int32_t minValue = 0;
    CImageDisplayProcessor::LongMaxMin(data.data(), array, range, maxValue, minValue);
    // This needs 64 bits: the full 32-bit span holds 2^32 values, and the difference alone could
    // overflow an int.
    const int64_t valueRange = static_cast<int64_t>(maxValue) - minValue + 1;

    const bool bBinned = valueRange > kMaxHistogramBins;
    int bins = bBinned ? kMaxHistogramBins : static_cast<int>(valueRange);
    // The factor is bins per raw value. A range of 131072 values gives 0.5, so two raw values
    // share a bin and step becomes 2 * zs.
    const double factor = bBinned ? static_cast<double>(kMaxHistogramBins) / static_cast<double>(valueRange) : 1.0;
    const float zs = pPage->GetZScale();
    float first = zs * static_cast<float>(minValue) + pPage->GetZOffset();
    float step = static_cast<float>(zs / factor);
    std::vector<float> counts(static_cast<std::size_t>(bins) + 2, 0.0f);

    // The bin of a raw value; binned values are spread over the bins in proportion.
    auto binOf = [&](int32_t v) {
        const int64_t offset = static_cast<int64_t>(v) - minValue;
        if (!bBinned)
            return static_cast<int>(offset);
        // Rounding in the product could put the largest value one past the end, so it is held in
        // the last bin.
        return std::min(static_cast<int>(static_cast<double>(offset) * factor), bins - 1);
    };

    // The absolute value is taken in 64 bits because that of -2^31 does not fit in 32.
    const int64_t largest = std::max(std::llabs(static_cast<int64_t>(maxValue)), std::llabs(static_cast<int64_t>(minValue)));
    const int64_t group = std::min(static_cast<int64_t>(nGroupWidth), largest);
    for (int y = r.y1; y <= r.y2; ++y) {
        const int32_t* row = data.data() + values->Index(0, y);
        for (int x = r.x1; x <= r.x2; ++x) {
            const int i = binOf(row[x]);
            if (group < 2) {
                counts[static_cast<std::size_t>(i)] += 1.0f;
                continue;
            }
            // Each value raises its whole group: with group 4 and bin 6, start is 4 and bins 4 to
            // 7 each gain one, provided the last bin lies beyond them. The curve becomes a
            // staircase with treads four bins wide.
            const int64_t start = (i / group) * group;
            const int64_t end = std::min(start + group, static_cast<int64_t>(bins) - 1);
            for (int64_t b = start; b < end; ++b)
                counts[static_cast<std::size_t>(b)] += 1.0f;
        }
    }

    // A value range much finer than the data's steps leaves isolated peaks between empty bins:
    // neighbouring bins are merged until the peak has company.
    for (;;) {
        // The search leaves out a tenth of the bins at each end, so a spike at the limits of the
        // range is not taken for the peak.
        const int edge = bins / 10;
        int peak = edge;
        float best = counts[static_cast<std::size_t>(edge)];
        for (int i = edge + 1; i < bins - edge; ++i) {
            if (counts[static_cast<std::size_t>(i)] > std::floor(best)) {
                best = counts[static_cast<std::size_t>(i)];
                peak = i;
            }
        }
        // Merging needs more than 20 searched bins, so it stops at 24 bins at the latest. If only
        // the even values 0 to 198 occur, equally often, the 199 bins have gaps; one merge gives
        // 100 filled bins and the loop ends.
        const bool bMerge = bins - 2 * edge > 20 && peak > 1 && peak < bins - 2 &&
                            counts[static_cast<std::size_t>(peak - 1)] < 1e-15f &&
                            counts[static_cast<std::size_t>(peak + 1)] < 1e-15f;
        if (!bMerge)
            break;
        // An odd last bin stays a bin of its own, so no value drops out of the histogram.
        const int merged = (bins + 1) / 2;
        // Merging in place works because the source index 2 * j is never behind j, so no bin is
        // overwritten before it is read. 101 bins become 51, the last holding old bin 100 alone.
        for (int j = 0; j < merged; ++j) {
            const int second = 2 * j + 1;
            counts[static_cast<std::size_t>(j)] = counts[static_cast<std::size_t>(2 * j)] +
                                                  (second < bins ? counts[static_cast<std::size_t>(second)] : 0.0f);
        }
        std::fill(counts.begin() + merged, counts.end(), 0.0f);
        bins = merged;
        first += step;
        step *= 2.0f;
    }

    std::wstring zu;
    std::wstring label;
    pPage->GetZUnits(zu);
    pPage->GetLabel(label);
    // One pixel is worth 100 / r.Count() percent, for example 0.01 in a region of 100 x 100. The
    // span covers only the bins still in use.
    return GraphConvert(pPage, 0, kLineTypeHistogram, bins, 1, first, step, L"%", zu, L"Pixel Frequency", label,
                        L"Image Histogram", r.x1, r.y1, r.x2, r.y2, std::span<const float>(counts.data(), bins),
                        100.0f / static_cast<float>(r.Count()));
}

// Direction 0 gives one value per column, averaged down the rows; any other gives one per row. In
// modes 1 and 2 only strict local maxima or minima along the averaged line enter the mean. The Z
// scale and offset are applied once to the mean, which equals converting each point because the
// mapping is linear.
std::unique_ptr<CLineDataPage> CAnalyze::ImageAverage(CKyvPage* pPage, int nDirection, int x1, int y1, int x2, int y2)
{
    const auto values = ImageValuesOf(pPage);
    if (!values)
        return nullptr;
    const SRegion r = OrderedRegion(x1, y1, x2, y2, values->nWidth, values->nHeight);
    const tagSProcessData settings = StatisticsSettings();
    int mode = processdata::GetInt(settings, processdata::kAverageMode);
    // The mode indexes the title tables below, so an unknown setting must fall back to the plain
    // average.
    if (mode < 0 || mode > 2)
        mode = 0;
    const int hw = std::max(processdata::GetInt(settings, processdata::kLocalHalfWidth), 0);

    const bool bXProfile = nDirection == 0;
    const int count = bXProfile ? r.Width() : r.Height();
    const int along = bXProfile ? r.Height() : r.Width();   // points averaged into each value
    std::vector<float> profile(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        double sum = 0.0;
        int64_t used = 0;
        for (int t = 0; t < along; ++t) {
            const int x = bXProfile ? r.x1 + i : r.x1 + t;
            const int y = bXProfile ? r.y1 + t : r.y1 + i;
            if (mode != 0) {
                // Points closer than hw to an end lack a full neighbourhood inside the region.
                // With 10 points and hw 2, t runs from 2 to 7; with 2 * hw points or fewer none is
                // left.
                if (t < hw || t > along - 1 - hw)
                    continue;
                if (!IsStrictLocalExtremum(*values, x, y, hw, bXProfile, mode == 1))
                    continue;
            }
            sum += values->At(x, y);
            ++used;
        }
        // A line without any extremum gives raw 0, which plots as the Z offset, instead of
        // dividing by zero.
        const double v = used > 0 ? sum / static_cast<double>(used) : 0.0;
        profile[static_cast<std::size_t>(i)] =
            static_cast<float>(pPage->GetZScale() * v + pPage->GetZOffset());
    }

    static const wchar_t* const kXTitles[3] = {L"Image X Average", L"Image X Local Max Average",
                                               L"Image X Local Min Average"};
    static const wchar_t* const kYTitles[3] = {L"Image Y Average", L"Image Y Local Max Average",
                                               L"Image Y Local Min Average"};
    std::wstring zu;
    std::wstring axisUnits;
    std::wstring label;
    pPage->GetZUnits(zu);
    pPage->GetLabel(label);
    float offset = 0.0f;
    float scale = 0.0f;
    if (bXProfile) {
        pPage->GetXUnits(axisUnits);
        scale = pPage->GetXScale();
        // The axis runs through pixel centres, measured from the image centre: on a page 8 wide,
        // column 0 lies at -3.5 pixels.
        offset = (static_cast<float>(r.x1 - values->nWidth / 2) + 0.5f) * scale;
    } else {
        pPage->GetYUnits(axisUnits);
        scale = pPage->GetYScale();
        offset = (static_cast<float>(r.y1 - values->nHeight / 2) + 0.5f) * scale;
    }
    return GraphConvert(pPage, 0, bXProfile ? kLineTypeXAverage : kLineTypeYAverage, count, 1, offset, scale, zu,
                        axisUnits, label, bXProfile ? L"X value" : L"Y value",
                        bXProfile ? kXTitles[mode] : kYTitles[mode], r.x1, r.y1, r.x2, r.y2, profile, 1.0f);
}

// Each pixel picks a cell, its column from A's value and its line from B's, and the cell counts
// the pixels with that pair. The result starts as a copy of A, so geometry, label, units, offsets
// and scales must all be replaced.
std::unique_ptr<CKyvPage> CAnalyze::Histogram2D(CKyvPage* pA, CKyvPage* pB, void* pOwner)
{
    if (pA == nullptr || pB == nullptr)
        return nullptr;
    if (IsPartialPage(pA) || IsPartialPage(pB)) {
        ShowMessageText(L"2D histogram cannot be calculated for Partial Data Pages",
                        CatalogueCaption(kMsgAnalysisCaption), pOwner);
        return nullptr;
    }
    tagRECT_SIZE rcA;
    tagRECT_SIZE rcB;
    pA->GetPageRect(rcA);
    pB->GetPageRect(rcB);
    if (!(rcA == rcB)) {
        ShowMessage(kMsgHistogram2DMismatch, kMsgAnalysisCaption, pOwner);
        return nullptr;
    }
    const auto a = ImageValuesOf(pA);
    const auto b = ImageValuesOf(pB);
    if (!a || !b)
        return nullptr;

    const int exponent =
        std::clamp(processdata::GetInt(StatisticsSettings(), processdata::kHistogram2DSizeExponent), 0,
                   kMaxHistogram2DExponent);
    const int size = 32 << exponent;
    std::unique_ptr<CKyvPage> result(pA->GetCopy(0));
    if (result == nullptr || !result->AllocPageData(static_cast<uint64_t>(size) * size))
        return nullptr;
    result->SetPageDataSize(static_cast<uint32_t>(size) * static_cast<uint32_t>(size) * 4u);
    result->SetPageRect({0, 0, size, size});
    if (auto* image = dynamic_cast<CImagePage*>(result.get()))
        image->SetScanLineCount(size);
    result->SetPageDataType(OUTPUT_IMAGE_DATA);
    result->SetLabel(L"2D Histogram");
    result->SetZUnits(L"%");
    std::wstring unitsA;
    std::wstring unitsB;
    pA->GetZUnits(unitsA);
    pB->GetZUnits(unitsB);
    result->SetXUnits(unitsA);
    result->SetYUnits(unitsB);
    std::wstring pathA;
    std::wstring pathB;
    pA->GetPath(pathA);
    pB->GetPath(pathB);
    result->SetSystemText(platform::Format(L"2D histogram of %s page %d and %s page %d", pathA.c_str(),
                                           pA->GetPageNum(), pathB.c_str(), pB->GetPageNum()));

    // The extremes must be brought up to date before they are read, as the cell factors are built
    // on them.
    pA->MaxMin();
    pB->MaxMin();
    const int32_t minA = pA->GetMinZValue();
    const int32_t minB = pB->GetMinZValue();
    // The + 1 keeps the maximum inside the last cell and prevents a division by zero for a
    // constant image. Values 0 to 1023 with size 32 give 1/32, so 1023 maps to 31.97 and lands in
    // cell 31.
    const double fA = size / (static_cast<double>(pA->GetMaxZValue()) - minA + 1.0);
    const double fB = size / (static_cast<double>(pB->GetMaxZValue()) - minB + 1.0);

    result->SetZOffset(0.0f);
    result->SetXOffset(0.0f);
    result->SetYOffset(0.0f);
    result->SetZScale(static_cast<float>(100.0 / static_cast<double>(a->Count())));
    // One column spans 1 / fA raw steps of A, 32 in the example above, so its width in A's units
    // is that many Z steps.
    result->SetXScale(static_cast<float>(pA->GetZScale() / fA));
    result->SetYScale(static_cast<float>(pB->GetZScale() / fB));
    result->SetXYscale(0.0f);

    int32_t* cells = result->GetPageData();
    const int64_t cellCount = static_cast<int64_t>(size) * size;
    for (std::size_t k = 0; k < a->Count(); ++k) {
        const auto column = static_cast<int64_t>((static_cast<double>(a->pData[k]) - minA) * fA);
        const auto line = static_cast<int64_t>((static_cast<double>(b->pData[k]) - minB) * fB);
        // The column needs a test of its own: out of range, it could still give a valid index in a
        // neighbouring line. A bad line is caught by the index test.
        if (column < 0 || column >= size)
            continue;
        const int64_t index = line * size + column;
        if (index >= 0 && index < cellCount)
            ++cells[index];
    }
    ImageRescale(result.get());
    return result;
}

// Sums weighted raw values and picks a Z scale that makes the result read as A + c·B in physical
// units. A mode other than 0 fixes c at -1, the difference A - B; mode 0 takes c from the settings
// and refuses zero.
std::unique_ptr<CKyvPage> CAnalyze::ImageAPluscB(CKyvPage* pA, CKyvPage* pB, int nMode, void* pOwner)
{
    if (pA == nullptr || pB == nullptr)
        return nullptr;
    double c = -1.0;
    if (nMode == 0) {
        c = processdata::GetFloat(StatisticsSettings(), processdata::kCombineFactor);
        if (c == 0.0) {
            ShowMessage(kMsgCombineFactorZero, pOwner);
            return nullptr;
        }
    }
    std::wstring unitsA;
    std::wstring unitsB;
    pA->GetZUnits(unitsA);
    pB->GetZUnits(unitsB);
    tagRECT_SIZE rcA;
    tagRECT_SIZE rcB;
    pA->GetPageRect(rcA);
    pB->GetPageRect(rcB);
    if (unitsA != unitsB || !(rcA == rcB)) {
        ShowMessage(kMsgCombineMismatch, kMsgAnalysisCaption, pOwner);
        return nullptr;
    }
    const auto a = ImageValuesOf(pA);
    const auto b = ImageValuesOf(pB);
    if (!a || !b)
        return nullptr;
    std::unique_ptr<CKyvPage> result(pA->GetCopy(0));
    // The loop at the end writes as many values as A holds into this copy, so the counts must
    // agree.
    const auto out = ImageValuesOf(result.get());
    if (!out || out->Count() != a->Count())
        return nullptr;
    result->SetLabel(L"A + cB Image");

    double divisor = IsInDataRangeLimit(pA, nullptr, nullptr) == 0 || IsInDataRangeLimit(pB, nullptr, nullptr) == 0
                         ? 1000.0
                         : 1.0;
    const double zsA = pA->GetZScale();
    const double zsB = pB->GetZScale();
    result->SetZOffset(static_cast<float>(pA->GetZOffset() + c * pB->GetZOffset()));
    const double ratio = std::fabs(c * zsB / zsA);
    double wA = kCombineWeight;
    double wB = c * kCombineWeight * zsB / zsA;
    double zs = zsA / kCombineWeight;
    // The larger weight is always held at kCombineWeight in size. With c = 1 and zsB twice zsA the
    // ratio is 2: wA drops to 3.975, wB to 7.95 and zs doubles, so zs * wA is still zsA and zs *
    // wB is zsB.
    if (ratio > 1.0) {
        wA = kCombineWeight / ratio;
        wB /= ratio;
        zs *= ratio;
    }
    // Values far from zero can leave the 32-bit range even when their span is small: the
    // divisor then grows until every sum fits.
    double largest = 0.0;
    for (std::size_t k = 0; k < a->Count(); ++k)
        largest = std::max(largest, std::fabs(a->pData[k] * wA + b->pData[k] * wB + 0.5));
    // For a largest sum of 5e10 and a divisor of 1, two rounds give 100 and a largest result of
    // 5e8.
    while (largest / divisor >= 2147483647.0)
        divisor *= 10.0;
    for (std::size_t k = 0; k < a->Count(); ++k)
        out->pData[k] = ToPageInteger((a->pData[k] * wA + b->pData[k] * wB + 0.5) / divisor);
    // Multiplying the divisor back into the scale keeps the physical heights; a large divisor
    // costs only resolution.
    result->SetZScale(static_cast<float>(zs * divisor));
    ImageRescale(result.get());
    return result;
}

}   // namespace fotrix
