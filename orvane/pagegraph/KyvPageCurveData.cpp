/*
 * Turns one line of a page into the float values of a chart curve and measures those values.
 * ProcessData picks the line and copies it out in the curve's scan order, then CalculateDataMode
 * smooths, differentiates or integrates it and CalculateAcDcMode takes the mean out, so the last
 * step works on the result of the one before. The mode settings are read from the Y axis found
 * through the chart's node tree, while the scales and offsets come from the page. Values are
 * either stored units or physical ones (stored * scale + offset), and the reading step and the
 * mode step must agree on which they hand over. The measuring methods work on the finished values
 * and share one range check. Page items are reference counted and own their pages.
 */
#include "orvane/pagegraph/KyvPageCurveData.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "fotrix/DisplayParams.h"
#include "fotrix/ImageDisplayProcessor.h"
#include "orvane/chart/ChartAxis.h"
#include "orvane/frames/AppPrefPersistence.h"
#include "platform/Format.h"
#include "qmvfileformat/LoadString.h"
#include "qmvfileformat/SpectraPage.h"
#include "qmvfileformat/Utility.h"

namespace kyv_page_curve_data {

constexpr int kStatisticsFormatId = 30177;
constexpr int kSpectrumAnalyzerSource = 7;
constexpr int kHistogramLineType = 1;
constexpr int kHistogramLineType2 = 14;
constexpr int kLineDataType = 1;
constexpr int kSpectrumDataType = 2;
constexpr int kPlotSetHighPassField = 22;   // the 23rd field

// The float values of a page and how many there are; null when it has none.
const float* FloatBuffer(CKyvPage& page, std::size_t& count)
{
    float* data = page.GetFloatDataPtr();
    count = 0;
    if (data == nullptr)
        return nullptr;
    // The count is known for line data pages alone. Other pages with float data return their
    // pointer with a count of 0, and the callers' bounds checks then copy nothing.
    if (const auto* line = dynamic_cast<const CLineDataPage*>(&page))
        count = line->m_pFloatData.size();
    return data;
}

// Savitzky-Golay rows of a kind (0 smoothing, 1 first, 2 second derivative) for half-width h.
struct SFilter {
    // Holds 2h + 3 weights: the point itself and h + 1 neighbours on either side, so h = 0 still
    // gives a filter of 3 taps.
    const double* centre = nullptr;
    const double* edges = nullptr;   // h + 1 blocks of 2h + 3
};

// Fetches rows from the shared coefficient tables, which own the memory; the returned pointers
// must not be freed. h indexes those tables directly, so the caller has to clamp it first, as
// CalculateDataMode does.
SFilter FilterOf(int kind, int h)
{
    using fotrix::CDisplayParams;
    auto pick = [&](std::unique_ptr<double[]>* edgeRows, double (*centreRows)[CDisplayParams::kSGWidth]) {
        // The tables are filled on first use, and a missing edge block is the sign that this kind
        // is not filled yet. The pointers are taken after the fill, since the edge block does not
        // exist before it.
        if (!edgeRows[h])
            CDisplayParams::FillSGCoefficients(kind);
        return SFilter{centreRows[h], edgeRows[h].get()};
    };
    switch (kind) {
    case 0:
        return pick(CDisplayParams::m_pdSmoothEdgeCoeff, CDisplayParams::m_pdSmoothCoeff);
    case 1:
        return pick(CDisplayParams::m_pdDeriv1EdgeCoeff, CDisplayParams::m_pdDeriv1Coeff);
    default:
        return pick(CDisplayParams::m_pdDeriv2EdgeCoeff, CDisplayParams::m_pdDeriv2Coeff);
    }
}

// The filter over values v (centre and edges), the right edge added or subtracted.
void ApplyFilter(const SFilter& filter, const std::vector<double>& v, int h, bool subtractRightEdge, std::vector<double>& r)
{
    const int n = static_cast<int>(v.size());
    const int w = 2 * h + 3;
    // The filter reaches k points to either side, so the first and last k points have no full
    // window and need the edge rows. The caller must ensure n >= w, or the edge loop would read
    // outside v.
    const int k = h + 1;
    // With n = 10 and h = 1, w is 5 and k is 2: the centre weights cover points 2 to 7, and the
    // edge rows cover 0, 1, 8 and 9.
    for (int i = k; i <= n - k - 1; ++i) {
        double sum = 0.0;
        for (int j = 0; j < w; ++j)
            sum += filter.centre[j] * v[static_cast<std::size_t>(i - k + j)];
        r[static_cast<std::size_t>(i)] = sum;
    }
    if (filter.edges == nullptr)
        return;
    // Row e yields point e from the first w values and, with the values taken backwards, point n -
    // 1 - e from the last w. Mirroring flips the sign of a first derivative, hence the
    // subtraction. Both results are added to r, so r must come in as zeros.
    for (int e = 0; e < k; ++e) {
        const double* row = filter.edges + static_cast<std::ptrdiff_t>(e) * w;
        double left = 0.0;
        double right = 0.0;
        for (int j = 0; j < w; ++j) {
            left += row[j] * v[static_cast<std::size_t>(j)];
            right += row[j] * v[static_cast<std::size_t>(n - 1 - j)];
        }
        r[static_cast<std::size_t>(e)] += left;
        if (subtractRightEdge)
            r[static_cast<std::size_t>(n - 1 - e)] -= right;
        else
            r[static_cast<std::size_t>(n - 1 - e)] += right;
    }
}

// The running integral of y (physical values) in place into r, as the page and the cross graph
// compute it.
void Integrate(std::vector<float>& y, std::vector<double>& r, float dx, int dataSource, int lineType, float s, float o)
{
    const int n = static_cast<int>(y.size());
    if (n < 1)
        return;
    // Integration runs from the low X end to the high one: with a positive dx from sample 0
    // upwards, otherwise from sample n - 1 downwards.
    const int step = dx > 0.0F ? 1 : -1;
    const int start = dx > 0.0F ? 1 : n - 2;
    const int first = start - step;
    auto inRange = [n](int i) { return i >= 0 && i < n; };
    // The caller multiplies r by the scale and adds the offset afterwards, so the physical result
    // is turned back into stored units here. A zero scale cannot be divided out and leaves the
    // value physical.
    auto toStored = [s, o](double value) { return s != 0.0F ? (value - o) / s : value; };
    if (dataSource == kSpectrumAnalyzerSource) {
        // Spectrum analyzer data adds up as squares: the result at a point is the root of the sum
        // of squares so far times sqrt(|dx|). GetCurveStatus uses the same rule for its rms
        // integral.
        const float a = std::sqrt(std::fabs(dx));
        float acc = 0.0F;
        for (int i = first; inRange(i); i += step) {
            acc += y[static_cast<std::size_t>(i)] * y[static_cast<std::size_t>(i)];
            r[static_cast<std::size_t>(i)] = toStored(std::sqrt(acc * a));
        }
        return;
    }
    // Histogram lines are summed as plain counts; other lines weight each sample with the step
    // width.
    const float a = lineType == kHistogramLineType ? 1.0F : std::fabs(dx);
    if (!inRange(first))
        return;
    y[static_cast<std::size_t>(first)] *= a;
    r[static_cast<std::size_t>(first)] = toStored(y[static_cast<std::size_t>(first)]);
    // Each sample adds to the sum its predecessor already holds, so the order of the loop matters.
    // With dx = 0.5 the values 2, 4, 6 become 1, 3, 6; with dx = -0.5 the sum starts at the other
    // end and gives 6, 5, 3.
    for (int i = start; inRange(i); i += step) {
        y[static_cast<std::size_t>(i)] = y[static_cast<std::size_t>(i)] * a + y[static_cast<std::size_t>(i - step)];
        r[static_cast<std::size_t>(i)] = toStored(y[static_cast<std::size_t>(i)]);
    }
}

std::wstring Unit(CUtility& utility, double value, const std::wstring& unit)
{
    return utility.PhysUnit(value, unit, -1, 2);
}

}  // namespace kyv_page_curve_data

// ---------------------------------------------------------------------------------------------

int KyvSequentialLine(const CKyvPage& page, int fallback)
{
    const auto* seq = dynamic_cast<const CSeqPage*>(&page);
    // Both tests are needed: a sequential page that is not of the OUTPUT_SEQ_DATA type also keeps
    // the caller's fallback line.
    if (seq == nullptr || page.GetPageDataType() != OUTPUT_SEQ_DATA)
        return fallback;
    switch (seq->m_sSeqDataHeader.nDataType) {
    case 1:
        return 5;
    case 2:
        return 3;
    case 3:
        return 2;
    default:
        return fallback;
    }
}

// Clears the unit first, so a missing axis or label gives an empty text and not whatever the
// caller's string held before.
void KyvAxisUnitText(const CChartAxis* axis, std::wstring& unit)
{
    unit.clear();
    if (axis == nullptr)
        return;
    if (const CChartAxisLabel* label = axis->GetLabel())
        label->GetUnitText(unit);
}

// The item owns its page. A page given to SetPage must not be deleted elsewhere or handed to a
// second item.
CKyvPageItem::~CKyvPageItem()
{
    delete m_pPage;
}

void CKyvPageItem::SetPage(CKyvPage* page)
{
    // Without this test, setting the same page again would delete it and then keep the dangling
    // pointer.
    if (page == m_pPage)
        return;
    delete m_pPage;
    m_pPage = page;
}

// Keeps a copy of the list, so the caller's vector may go away afterwards; null drops the stored
// list.
void CKyvPageItem::SetLineVisibility(const std::vector<int>* visibility)
{
    m_pVisibility = visibility != nullptr ? std::make_unique<std::vector<int>>(*visibility) : nullptr;
}

// ---------------------------------------------------------------------------------------------

CKyvPageCurveData::~CKyvPageCurveData()
{
    if (m_pPageItem != nullptr)
        m_pPageItem->Release(0);
}

void CKyvPageCurveData::SetPageItem(CKyvPageItem* item, int index)
{
    // Besides saving a reread, this keeps the release below from dropping what may be the last
    // reference to the very item that is about to be stored.
    if (item == m_pPageItem)
        return;
    if (m_pPageItem != nullptr)
        m_pPageItem->Release(0);
    m_nCurveIndex = index;
    m_pPageItem = item;
    if (item != nullptr)
        item->AddRef();
    // The values held so far belong to the previous item; the flag marks them as out of date. This
    // also applies when the item is set to null.
    SetDataModified(1);
}

IKyvPageGraphHost* FindPageGraphHost(const CEventNode& node)
{
    // The cast gives null both when no such node exists and when the node is not a page graph
    // host, so callers need one test for either case.
    return dynamic_cast<IKyvPageGraphHost*>(const_cast<CEventNode&>(node).GetNodeByName(NChartNodeName::GraphWnd));
}

const IKyvPageChartHost* FindPageChartHost(const CEventNode& node)
{
    return dynamic_cast<const IKyvPageChartHost*>(const_cast<CEventNode&>(node).GetNodeByName(NChartNodeName::GraphChart));
}

IKyvPageGraphHost* CKyvPageCurveData::GetGraphHost() const
{
    return FindPageGraphHost(*this);
}

const IKyvPageAxisModes* CKyvPageCurveData::GetAxisModes() const
{
    // The axis sits three levels up: data, curve, curve group, axis. A data object that is not yet
    // attached, or that hangs under another kind of node, gets null.
    const CEventNode* curve = GetParentNode();
    const CEventNode* group = curve != nullptr ? curve->GetParentNode() : nullptr;
    const CEventNode* axis = group != nullptr ? group->GetParentNode() : nullptr;
    return dynamic_cast<const IKyvPageAxisModes*>(axis);
}

// Returns 0 without touching mode and points when no axis is found, so callers must give both a
// value beforehand.
int CKyvPageCurveData::GetDataMode(int& mode, int& points) const
{
    const IKyvPageAxisModes* axis = GetAxisModes();
    if (axis == nullptr)
        return 0;
    mode = axis->GetDataMode();
    points = axis->GetDataModePoints();
    return 1;
}

void CKyvPageCurveData::GetThresholdValue(float& threshold) const
{
    if (const IKyvPageAxisModes* axis = GetAxisModes())
        threshold = axis->GetThresholdValue();
}

int CKyvPageCurveData::GetAcMode() const
{
    const IKyvPageAxisModes* axis = GetAxisModes();
    return axis != nullptr ? axis->GetAcMode() : 0;
}

// Axis 0 stands for the X modifiers, any other number for the Z modifiers that scale the curve's
// values. Without a page it returns 0 and leaves scale and offset as they were.
int CKyvPageCurveData::GetDataModifiers(int axis, float& scale, float& offset) const
{
    if (m_pPageItem == nullptr || m_pPageItem->GetPage() == nullptr)
        return 0;
    const CKyvPage& page = *m_pPageItem->GetPage();
    scale = axis == 0 ? page.GetXScale() : page.GetZScale();
    offset = axis == 0 ? page.GetXOffset() : page.GetZOffset();
    return 1;
}

void CKyvPageCurveData::ValidateDataRange(float* min, float* max)
{
    if (m_nRole != ROLE_X || std::fabs(*max - *min) >= SMALL_RANGE)
        return;
    // Five percent of a value near zero would still be an empty range, so the fixed range -1 to 1
    // is used here.
    if (std::fabs(*max) < SMALL_RANGE) {
        *min = -1.0F;
        *max = 1.0F;
        return;
    }
    *max = *max + 0.05F * *max;
    *min = *min - 0.05F * *min;
}

int CKyvPageCurveData::ProcessData(const float* values, int count, float scale, float offset)
{
    count = std::max(count, 0);
    // The size is set before the data pointer is fetched, so that the pointer belongs to the
    // buffer with room for count values. A negative count has become 0 by then.
    SetSize(count);
    float* out = GetData();
    const bool reverse = GetReverseScan() != 0;
    // With neutral modifiers the values are copied as they are, without a pass through the
    // conversion.
    if (scale == 1.0F && offset == 0.0F) {
        if (reverse)
            std::reverse_copy(values, values + count, out);
        else
            std::copy_n(values, count, out);
        return 1;
    }
    for (int i = 0; i < count; ++i) {
        // A reverse scan is read from its far end: with count = 4, out[0] takes values[3] and
        // out[3] takes values[0].
        const float v = values[reverse ? count - 1 - i : i];
        out[i] = static_cast<float>(static_cast<double>(v) * scale + offset);
    }
    return 1;
}

// Same conversion for integer image data; there is no shortcut for neutral modifiers because the
// integers must be turned into floats anyway.
int CKyvPageCurveData::ProcessData(const int32_t* values, int count, float scale, float offset)
{
    count = std::max(count, 0);
    SetSize(count);
    float* out = GetData();
    const bool reverse = GetReverseScan() != 0;
    for (int i = 0; i < count; ++i) {
        const auto v = static_cast<float>(values[reverse ? count - 1 - i : i]);
        out[i] = static_cast<float>(static_cast<double>(v) * scale + offset);
    }
    return 1;
}

// Reads one zero-based line of the page into the curve, preferring float data to the integer image
// data. On failure the curve is left empty, so no values of an earlier line stay on display.
bool CKyvPageCurveData::ReadLine(CKyvPage& page, int line, float scale, float offset)
{
    const int width = page.m_sPage.rcPage.width;
    const int lines = page.m_sPage.rcPage.height;
    if (line < 0 || line >= lines || width <= 0) {
        SetSize(0);
        return false;
    }
    const std::size_t start = static_cast<std::size_t>(line) * static_cast<std::size_t>(width);
    std::size_t floats = 0;
    if (const float* buffer = kyv_page_curve_data::FloatBuffer(page, floats)) {
        if (start + static_cast<std::size_t>(width) > floats) {
            SetSize(0);
            return false;
        }
        ProcessData(buffer + start, width, scale, offset);
        return true;
    }
    // Mapped pages keep only the window asked for valid: one line at a time.
    const std::size_t end = start + static_cast<std::size_t>(width);
    // The buffer call takes its start as an int, so an end beyond the int range is refused before
    // the cast could change the start.
    if (end > page.GetPageDataHeld() || end > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        SetSize(0);
        return false;
    }
    const int32_t* values = page.GetImageDataBuffer(static_cast<int>(start), width);
    if (values == nullptr) {
        SetSize(0);
        return false;
    }
    ProcessData(values, width, scale, offset);
    return true;
}

int CKyvPageCurveData::ProcessData()
{
    const IChartCurveDataHost* curve = GetCurveHost();
    // A curve of kind 1 keeps the values it has and reports success without looking at the page.
    if (const auto* owner = dynamic_cast<const CChartCurve*>(curve); owner != nullptr && owner->GetKind() == 1)
        return 1;
    if (m_pPageItem == nullptr || m_pPageItem->GetPage() == nullptr)
        return 0;
    CKyvPage& page = *m_pPageItem->GetPage();
    const int width = page.m_sPage.rcPage.width;
    int mode = 0;
    int points = 0;
    if (GetDataMode(mode, points) == 0)
        mode = 0;
    const bool separateX = curve != nullptr && curve->IsUniformXMode() == 0;
    const int line = m_nCurveIndex + (separateX ? 1 : 0);
    if (m_nRole == ROLE_X) {
        std::size_t floats = 0;
        const float* buffer = kyv_page_curve_data::FloatBuffer(page, floats);
        if (buffer != nullptr && width > 0) {
            const std::size_t start =
                static_cast<std::size_t>(KyvSequentialLine(page, 0)) * static_cast<std::size_t>(width);
            if (start + static_cast<std::size_t>(width) <= floats)
                ProcessData(buffer + start, width, 1.0F, 0.0F);
        }
    } else {
        // Mode 0 shows physical values and mode 4 integrates them, so both are scaled while
        // reading. The other modes read stored values because CalculateDataMode applies scale and
        // offset at its end; scaling here too would apply them twice.
        const bool physical = mode == 0 || mode == 4;
        const float scale = physical ? page.GetZScale() : 1.0F;
        const float offset = physical ? page.GetZOffset() : 0.0F;
        if (!ReadLine(page, line, scale, offset))
            return 0;
    }
    if (mode != 0)
        CalculateDataMode();
    // Comes after the data mode, so the mean taken out is that of the derivative or integral
    // shown, not that of the raw line.
    CalculateAcDcMode();
    return 1;
}

// Builds the result for the axis's data mode in r, in stored units, and converts it to physical
// units in the closing loop. The early returns leave the values as they were read.
void CKyvPageCurveData::CalculateDataMode()
{
    using namespace kyv_page_curve_data;
    const int n = GetSize();
    if (n < 1)
        return;
    float* values = GetData();
    const bool reverse = GetReverseScan() != 0;
    IKyvPageGraphHost* window = GetGraphHost();
    int mode = 0;
    int points = 0;
    if (window == nullptr || GetDataMode(mode, points) == 0)
        return;
    float dx = 0.0F;
    float x0 = 0.0F;
    float s = 1.0F;
    float o = 0.0F;
    if (GetDataModifiers(0, dx, x0) == 0 || GetDataModifiers(1, s, o) == 0)
        return;
    // The half-width is limited by a third of the curve. Where MAX_MODE_HALF_WIDTH allows it, n =
    // 30 with points = 20 gives h = 10 and w = 23, which fits; n = 6 with points = 5 gives h = 2
    // and w = 7, which does not, and the curve is then shown unfiltered.
    const int h = std::clamp(std::min(points, n / 3), 0, MAX_MODE_HALF_WIDTH);
    const int w = 2 * h + 3;
    const bool filtered = mode == 1 || mode == 2 || mode == 3 || mode == 5;
    // A derivative of a zero Z scale has no physical values to differentiate: the values stay
    // as they were read.
    if ((mode == 2 || mode == 3 || mode == 5) && s == 0.0F)
        return;
    // The filters run in acquisition order; the result goes back in the order the values were read.
    if (reverse)
        std::reverse(values, values + n);
    // Must start as zeros, because ApplyFilter adds its edge results to what is there.
    std::vector<double> r(static_cast<std::size_t>(n), 0.0);
    std::vector<float> y(values, values + n);
    // A curve shorter than the filter shows its values as they are, in physical units.
    switch (filtered && n < w ? 0 : mode) {
    // ProcessData does not come here in mode 0, so this case serves curves too short for their
    // filter. They hold stored values, which the closing loop makes physical.
    case 0:
        std::copy(y.begin(), y.end(), r.begin());
        break;
    case 1: {
        std::vector<double> v(y.begin(), y.end());
        // Smoothing weights are the same seen from either end, so the right edge is added. It can
        // run on stored values because the closing loop applies scale and offset.
        ApplyFilter(FilterOf(0, h), v, h, false, r);
        break;
    }
    case 2:
    case 3:
    case 5: {
        std::vector<double> p(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i)
            p[static_cast<std::size_t>(i)] = static_cast<double>(y[static_cast<std::size_t>(i)]) * s + o;
        // The filter differentiates per sample; d turns that into a derivative per X unit, 1/dx
        // for the first and 1/dx² for the second. With dx = 0.5 that is 2 and 4. A zero step
        // leaves the per-sample value.
        double d = 1.0;
        if (mode == 3)
            d = static_cast<double>(dx) * dx != 0.0 ? 1.0 / (static_cast<double>(dx) * dx) : 1.0;
        else
            d = dx != 0.0F ? 1.0 / dx : 1.0;
        // Modes 2 and 5 use the first derivative, whose right edge changes sign when mirrored;
        // mode 3 uses the second derivative, whose edge does not.
        ApplyFilter(FilterOf(mode == 3 ? 2 : 1, h), p, h, mode != 3, r);
        // Prepares the physical derivative for the closing loop, which undoes this step. With s =
        // 2 and o = 1, a derivative of 5 becomes (5 - 1) / 2 = 2 and comes back as 2 * 2 + 1 = 5.
        for (double& value : r)
            value = (value * d - o) / s;
        if (mode == 5) {
            float threshold = 0.0F;
            GetThresholdValue(threshold);
            // The threshold counts as a band on both sides of zero, so its sign does not matter.
            const float t = std::fabs(threshold);
            for (int i = 0; i < n; ++i) {
                const float x = static_cast<float>(i) * dx + x0;
                const float stored = y[static_cast<std::size_t>(i)];
                const float phys = stored * s + o;
                double& out = r[static_cast<std::size_t>(i)];
                // Inside the band, and at zero itself, the result is set to 0 instead of being
                // divided by a vanishing value. With t = 0.1, a physical value of 0.05 gives 0.
                if ((phys >= -t && phys <= t) || phys == 0.0F || stored == 0.0F)
                    out = 0.0;
                else
                    out = x * out / phys;
            }
        }
        break;
    }
    case 4:
        Integrate(y, r, dx, window->GetDataSource(), window->GetLineType(), s, o);
        // With a zero scale the closing loop would turn the whole curve into the offset. So y is
        // copied out instead, put back into reading order, and the loop is skipped.
        if (s == 0.0F) {
            std::copy(y.begin(), y.end(), values);
            if (reverse)
                std::reverse(values, values + n);
            return;
        }
        break;
    // An unlisted mode leaves the values as read: for a nonzero scale this step and the closing
    // loop cancel out.
    default:
        for (int i = 0; i < n; ++i)
            r[static_cast<std::size_t>(i)] = s != 0.0F ? (y[static_cast<std::size_t>(i)] - o) / s : y[static_cast<std::size_t>(i)];
        break;
    }
    for (int i = 0; i < n; ++i) {
        const double value = r[static_cast<std::size_t>(reverse ? n - 1 - i : i)];
        values[i] = static_cast<float>(s * value + o);
    }
}

// Any nonzero AC mode removes the mean; modes 2 and 3 also pass the line through LineCorrect
// first. A zero scale is left alone, as stored values cannot be recovered from it.
void CKyvPageCurveData::CalculateAcDcMode()
{
    const int c = GetAcMode();
    const int n = GetSize();
    if (c == 0 || n == 0)
        return;
    float s = 1.0F;
    float o = 0.0F;
    if (GetDataModifiers(1, s, o) == 0 || s == 0.0F)
        return;
    float* y = GetData();
    std::vector<double> d(static_cast<std::size_t>(n));
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        d[static_cast<std::size_t>(i)] = (static_cast<double>(y[i]) - o) / s;
        sum += d[static_cast<std::size_t>(i)];
    }
    // The mean is taken in stored units before any line correction, and this same value is
    // subtracted at the end.
    const double m = sum / n;
    if (n > 3 && (c == 2 || c == 3)) {
        float highPass = 1.0F;
        int lineMode = 2;
        int reverse = 0;
        if (c == 3) {
            tagSPlotSet* plotSet = CAppPrefPersistence::GetInstance().GetPlotSet();
            // The field keeps the bits of a float in an integer, so they are reinterpreted; a
            // numeric conversion would give a different number.
            highPass = std::bit_cast<float>(plotSet->dwFields[kyv_page_curve_data::kPlotSetHighPassField]);
            lineMode = 3;
            // Curves with an odd index set the reverse flag: index 3 gives 1, index 4 gives 0.
            reverse = m_nCurveIndex & 1;
        }
        fotrix::CImageDisplayProcessor::LineCorrect(n, 0, lineMode, d.data(), static_cast<float>(m), highPass, reverse, 0);
    }
    // Only the stored mean goes, the offset stays. With s = 2 and o = 1 in AC mode 1, the values
    // 3, 5, 7 are 1, 2, 3 in stored units, become -1, 0, 1 and end as -1, 1, 3.
    for (int i = 0; i < n; ++i)
        y[i] = static_cast<float>((d[static_cast<std::size_t>(i)] - m) * s + o);
}

// Puts the range in order, cuts it to the samples present and fetches the page's X offset; the
// callers bring their own dx. Because i0 and i1 are references, the callers' loops can rely on the
// corrected bounds once this returns true.
bool CKyvPageCurveData::MeasureRange(int& i0, int& i1, float& x0) const
{
    if (GetAxisModes() == nullptr)
        return false;
    float dxPage = 0.0F;
    if (GetDataModifiers(0, dxPage, x0) == 0)
        return false;
    if (i0 > i1)
        std::swap(i0, i1);
    i0 = std::max(i0, 0);
    i1 = std::min(i1, GetSize() - 1);
    // At least two samples must remain. In a curve of 100 samples, 120 and 40 become 40 to 99,
    // while 99 and 150 leave a single sample and fail.
    return i1 - i0 + 1 >= 2;
}

void CKyvPageCurveData::GetAxisUnits(std::wstring& xUnit, std::wstring& yUnit) const
{
    auto* self = const_cast<CKyvPageCurveData*>(this);
    auto* yAxis = dynamic_cast<CChartYAxis*>(self->GetNodeByName(NChartNodeName::YAxis));
    KyvAxisUnitText(yAxis, yUnit);
    // The X axis is reached through the Y axis, so without a Y axis both units come back empty.
    KyvAxisUnitText(yAxis != nullptr ? yAxis->GetXAxis() : nullptr, xUnit);
}

int CKyvPageCurveData::GetCurvePeakValues(float& maxY, float& xAtMax, float& minY, float& xAtMin, std::wstring& xUnit,
                                          std::wstring& yUnit, int i0, int i1, float dx) const
{
    float x0 = 0.0F;
    if (GetGraphHost() == nullptr || !MeasureRange(i0, i1, x0))
        return 0;
    const float* y = GetData();
    // Positions are tracked instead of values so that X can be worked out at the end. On equal
    // values the first one wins. With dx = 0.5 and x0 = 10, a peak at index 4 lies at X = 12.
    int iMax = i0;
    int iMin = i0;
    for (int i = i0 + 1; i <= i1; ++i) {
        if (y[i] > y[iMax])
            iMax = i;
        if (y[i] < y[iMin])
            iMin = i;
    }
    maxY = y[iMax];
    minY = y[iMin];
    xAtMax = static_cast<float>(iMax) * dx + x0;
    xAtMin = static_cast<float>(iMin) * dx + x0;
    GetAxisUnits(xUnit, yUnit);
    return 1;
}

int CKyvPageCurveData::GetHalfPowerPointFromCurve(float& x, float level, int i0, int i1, float dx, int fromStart) const
{
    float x0 = 0.0F;
    if (!MeasureRange(i0, i1, x0))
        return 0;
    const float* y = GetData();
    const int step = fromStart != 0 ? 1 : -1;
    // Walks from the chosen end to the first sample at or below level, without interpolating. For
    // the values 9, 7, 4, 2 and level 5 it stops at index 2 from the start and at index 3 from the
    // end. When nothing is found, x is left at the last sample visited.
    for (int i = fromStart != 0 ? i0 : i1; i >= i0 && i <= i1; i += step) {
        x = static_cast<float>(i) * dx + x0;
        if (y[i] <= level)
            return 1;
    }
    return 0;
}

int CKyvPageCurveData::GetYPointFromXPointCurve(float x, float& y, int i0, int i1, float dx) const
{
    float x0 = 0.0F;
    if (!MeasureRange(i0, i1, x0))
        return 0;
    for (int i = i0; i <= i1; ++i) {
        // Takes the first sample whose X reaches x, without interpolating: with dx = 0.5 and x0 =
        // 0, an x of 1.2 gives the sample at 1.5. An x that no sample in the range reaches returns
        // 0 and leaves y alone.
        if (static_cast<float>(i) * dx + x0 >= x) {
            y = GetData()[i];
            return 1;
        }
    }
    return 0;
}

int CKyvPageCurveData::GetSetPointPolarityFromCurve(float x, int& polarity, int i0, int i1, float dx) const
{
    float x0 = 0.0F;
    // Set before the checks, so a caller that ignores a return of 0 still has a defined polarity.
    polarity = 1;
    if (!MeasureRange(i0, i1, x0))
        return 0;
    const float* y = GetData();
    int p = -1;
    for (int i = i0; i <= i1 && p < 0; ++i)
        if (static_cast<float>(i) * dx + x0 >= x)
            p = i;
    if (p < 0)
        return 0;
    auto average = [&](int from, int to, int& count) {
        double sum = 0.0;
        count = 0;
        for (int i = from; i <= to; ++i, ++count)
            sum += y[i];
        return count > 0 ? sum / count : 0.0;
    };
    int before = 0;
    int after = 0;
    // Compares up to three samples on either side of the set point p, which reduces the effect of
    // noise in a single sample. Values that rise with the index give 0, falling ones 1: for 1, 2,
    // 3, 4, 5, 6, 7 with p in the middle, l is 2 and r is 6, so the polarity is 0.
    const double l = average(std::max(i0, p - 3), p - 1, before);
    const double r = average(p + 1, std::min(i1, p + 3), after);
    const double v = y[p];
    // At an end of the range one side has no samples, and the set point's own value is compared
    // with the other side. Both sides cannot be empty, as MeasureRange demands two samples.
    if (before == 0)
        polarity = v < r ? 0 : 1;
    else if (after == 0)
        polarity = v > l ? 0 : 1;
    else if (l > r)
        polarity = 1;
    else if (l < r)
        polarity = 0;
    else
        polarity = v > l ? 0 : 1;
    return 1;
}

int CKyvPageCurveData::GetCurveStatus(std::wstring& text, int i0, int i1, float dx) const
{
    using namespace kyv_page_curve_data;
    float x0 = 0.0F;
    IKyvPageGraphHost* window = GetGraphHost();
    if (window == nullptr || !MeasureRange(i0, i1, x0))
        return 0;
    int mode = 0;
    int points = 0;
    GetDataMode(mode, points);
    const float* y = GetData();
    const int n = i1 - i0 + 1;
    auto xOf = [&](int i) { return static_cast<float>(i) * dx + x0; };
    float minY = y[i0];
    float maxY = y[i0];
    float xMin = xOf(i0);
    float xMax = xOf(i0);
    float length = 0.0F;
    float sx = 0.0F;
    float sxx = 0.0F;
    float sxy = 0.0F;
    float sy = 0.0F;
    float syy = 0.0F;
    // One pass collects the extremes, the length of the drawn curve and the sums for the
    // straight-line fit. The fit's residual and sigma need the finished line and average, hence
    // the second pass further down.
    for (int i = i0; i <= i1; ++i) {
        const float x = xOf(i);
        if (y[i] < minY) {
            minY = y[i];
            xMin = x;
        }
        if (y[i] > maxY) {
            maxY = y[i];
            xMax = x;
        }
        if (i > i0)
            length += std::hypot(x - xOf(i - 1), y[i] - y[i - 1]);
        sx += x;
        sxx += x * x;
        sxy += x * y[i];
        sy += y[i];
        syy += y[i] * y[i];
    }
    const float fn = static_cast<float>(n);
    const float xFirst = xOf(i0);
    const float xLast = xOf(i1);
    const float yFirst = y[i0];
    const float yLast = y[i1];
    const float average = sy / fn;
    const float width = xLast - xFirst;
    float integral = average * width;
    // Subtracts the trapezoid under the straight line between the end points, leaving the signed
    // area between the curve and that line.
    float area = integral - (yLast + yFirst) * width * 0.5F;
    // Least-squares line through the samples. The denominator is zero when all X values coincide,
    // as with dx = 0; the slope is then 0 and the intercept the average.
    const float denominator = fn * sxx - sx * sx;
    const float slope = denominator != 0.0F ? (fn * sxy - sy * sx) / denominator : 0.0F;
    const float intercept = (sy - slope * sx) / fn;
    const float chord = std::hypot(width, yLast - yFirst);
    // How much longer the curve is than the straight line between its ends: 0 for a straight line.
    // The points (0,0), (3,4), (6,0) have a length of 10 and a chord of 6, which gives about 0.67.
    const float roughness = chord != 0.0F ? length / chord - 1.0F : 0.0F;
    float residual = 0.0F;
    float sigma = 0.0F;
    for (int i = i0; i <= i1; ++i) {
        const float e = y[i] - slope * xOf(i) - intercept;
        residual += e * e;
        sigma += (y[i] - average) * (y[i] - average);
    }
    // Both are root mean squares divided by the number of samples, not by one less: residual about
    // the fitted line, sigma about the average.
    residual = std::sqrt(residual / fn);
    sigma = std::sqrt(sigma / fn);

    std::wstring xUnit;
    std::wstring yUnit;
    GetAxisUnits(xUnit, yUnit);
    std::wstring integralUnit = platform::Format(L"%s-%s", yUnit.c_str(), xUnit.c_str());
    // The special integrals below hold for plain or smoothed data; derivatives and integrals use
    // the general formulas whatever their source.
    const bool rawOrSmoothed = mode == 0 || mode == 1;
    const bool analyzer = window->GetDataSource() == kSpectrumAnalyzerSource && rawOrSmoothed;
    if (analyzer) {
        integral = std::sqrt(std::sqrt(width / fn) * syy);
        // The integral's unit is the Y unit without its last four characters; a unit of four
        // characters or fewer is kept whole.
        integralUnit = yUnit.size() > 4 ? yUnit.substr(0, yUnit.size() - 4) : yUnit;
    } else if ((window->GetLineType() == kHistogramLineType || window->GetLineType() == kHistogramLineType2) && rawOrSmoothed) {
        integralUnit = yUnit;
        // For histograms the integral is the plain sum, with no X width in it. The values 1, 4, 1
        // have an average of 2, so the integral is 6 and the area above the line between the ends
        // is (2 - 1) * 3 = 3.
        integral = fn * average;
        area = (average - (yLast + yFirst) * 0.5F) * fn;
    }
    CUtility utility;
    const std::wstring title = window->GetTitleText();
    const std::wstring& tag = window->GetPageTag();
    if (analyzer) {
        text = platform::Format(L"%s: %s\n Analysis of spectrum analyzer %d from %s to %s\n  Maximum %s at %s, minimum %s at %s\n average %s sigma %s, rms integral %s\n",
                                tag.c_str(), title.c_str(), m_nCurveIndex, Unit(utility, xFirst, xUnit).c_str(),
                                Unit(utility, xLast, xUnit).c_str(), Unit(utility, maxY, yUnit).c_str(),
                                Unit(utility, xMax, xUnit).c_str(), Unit(utility, minY, yUnit).c_str(),
                                Unit(utility, xMin, xUnit).c_str(), Unit(utility, average, yUnit).c_str(),
                                Unit(utility, sigma, yUnit).c_str(), Unit(utility, integral, integralUnit).c_str());
        return 1;
    }
    const std::wstring slopeUnit = platform::Format(L"%s/%s", yUnit.c_str(), xUnit.c_str());
    // The format text is a resource, and its placeholders must match the arguments below in order
    // and type. A change to either needs the same change in the other.
    const std::wstring format = CLoadString(kStatisticsFormatId).GetResourceString();
    text = platform::Format(format.c_str(), tag.c_str(), title.c_str(), m_nCurveIndex + 1, Unit(utility, xFirst, xUnit).c_str(),
                            Unit(utility, xLast, xUnit).c_str(), Unit(utility, maxY, yUnit).c_str(),
                            Unit(utility, xMax, xUnit).c_str(), Unit(utility, minY, yUnit).c_str(),
                            Unit(utility, xMin, xUnit).c_str(), Unit(utility, average, yUnit).c_str(),
                            Unit(utility, sigma, yUnit).c_str(), utility.PhysUnit(roughness, L"U", 2, 2).c_str(),
                            Unit(utility, integral, integralUnit).c_str(), Unit(utility, area, integralUnit).c_str(),
                            Unit(utility, slope, slopeUnit).c_str(), Unit(utility, intercept, yUnit).c_str(),
                            Unit(utility, residual, yUnit).c_str());
    return 1;
}

// ---------------------------------------------------------------------------------------------

CKyvCrossGraphPageCurveData::~CKyvCrossGraphPageCurveData()
{
    // Releases the reference to the X item; the base class destructor releases the one to the Y
    // item.
    if (m_pXPageItem != nullptr)
        m_pXPageItem->Release(0);
}

void CKyvCrossGraphPageCurveData::SetXPageItem(CKyvPageItem* item, int index)
{
    if (item == m_pXPageItem)
        return;
    if (m_pXPageItem != nullptr)
        m_pXPageItem->Release(0);
    // SetPageItem writes the same index, so the item set last decides which line is read.
    m_nCurveIndex = index;
    m_pXPageItem = item;
    if (item != nullptr)
        item->AddRef();
    SetDataModified(1);
}

CKyvPage* CKyvCrossGraphPageCurveData::GetReadPage() const
{
    // The role decides which page is read: X data comes from the X item, Y data from the base
    // class's item.
    const CKyvPageItem* item = m_nRole == ROLE_X ? m_pXPageItem : m_pPageItem;
    return item != nullptr ? item->GetPage() : nullptr;
}

int CKyvCrossGraphPageCurveData::ProcessData()
{
    using namespace kyv_page_curve_data;
    const IChartCurveDataHost* curve = GetCurveHost();
    if (const auto* owner = dynamic_cast<const CChartCurve*>(curve); owner != nullptr && owner->GetKind() == 1)
        return 1;
    // Both items must be set even though one data object reads just one of them: a cross graph
    // needs its X and its Y page.
    if (m_pPageItem == nullptr || m_pXPageItem == nullptr)
        return 0;
    CKyvPage* page = GetReadPage();
    if (page == nullptr || (page->GetPageDataType() != kLineDataType && page->GetPageDataType() != kSpectrumDataType))
        return 0;
    int mode = 0;
    int points = 0;
    if (GetDataMode(mode, points) == 0)
        mode = 0;
    // Modes 1 to 3 read stored values, as CalculateDataMode applies scale and offset at its end;
    // mode 4 integrates physical values.
    const bool unconverted = mode == 1 || mode == 2 || mode == 3 || mode == 5;
    if (!ReadLine(*page, m_nCurveIndex, unconverted ? 1.0F : page->GetZScale(), unconverted ? 0.0F : page->GetZOffset()))
        return 0;
    if (mode != 0)
        CalculateDataMode();
    CalculateAcDcMode();
    return 1;
}

void CKyvCrossGraphPageCurveData::CalculateDataMode()
{
    using namespace kyv_page_curve_data;
    using fotrix::CDisplayParams;
    const int n = GetSize();
    CKyvPage* page = GetReadPage();
    int mode = 0;
    int points = 0;
    if (n < 1 || page == nullptr || GetDataMode(mode, points) == 0)
        return;
    // Taken from the page this object reads, which for X data is not the page that
    // GetDataModifiers looks at.
    const float dx = page->GetXScale();
    const float s = page->GetZScale();
    const float o = page->GetZOffset();
    const int h = std::clamp(std::min(points, n / 3), 0, MAX_MODE_HALF_WIDTH);
    const int w = 2 * h + 3;
    // Number of points a filter yields: n = 20 and h = 2 give w = 7 and m = 13. Zero or less means
    // the curve is too short to filter.
    const int m = n - w;
    float* y = GetData();
    // Starts as a copy, so a mode whose filter does not run still sends its unfiltered values
    // through the closing conversion.
    std::vector<float> r(y, y + n);
    // The filters are not centred: a filtered curve is w points shorter than its line.
    auto filter = [&](const int32_t* row, double d, bool physical) {
        // Each value feeds w sums: converted once, not once per tap.
        std::vector<double> v(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i)
            v[static_cast<std::size_t>(i)] = physical ? static_cast<double>(y[i]) * s + o : static_cast<double>(y[i]);
        r.assign(static_cast<std::size_t>(m), 0.0F);
        for (int i = 0; i < m; ++i) {
            double sum = 0.0;
            for (int j = 0; j < w; ++j)
                sum += row[j] * v[static_cast<std::size_t>(i + j)];
            // The integer weights carry a factor of 1024. Smoothing divides it out here, while the
            // derivatives have it inside d. Either way the result is in stored units for the
            // closing loop.
            r[static_cast<std::size_t>(i)] = physical ? static_cast<float>((sum * d - o) / s) : static_cast<float>(sum / 1024.0);
        }
    };
    switch (mode) {
    case 1:
        if (m >= 1)
            filter(CDisplayParams::m_pSmooth[h], 1.0, false);
        break;
    case 2: {
        if (s == 0.0F)
            return;
        // A first derivative of a curve that is too short leaves it empty, whereas modes 1 and 3
        // fall back to the unfiltered values.
        if (m < 1) {
            SetSize(0);
            return;
        }
        // With dx = 0.5 the product is 512 and the filter sum is multiplied by 1/512, which
        // removes the weights' factor and converts to X units at once. A zero step gives a factor
        // of 1.
        const double product = static_cast<double>(dx) * 1024.0;
        filter(CDisplayParams::m_pDeriv[h], product != 0.0 ? 1.0 / product : 1.0, true);
        break;
    }
    case 3: {
        if (s == 0.0F)
            return;
        const double product = static_cast<double>(dx) * 1024.0 * dx;
        // The second derivative also needs a half-width of at least 1; with points = 0 the values
        // stay unfiltered.
        if (m >= 1 && h >= 1)
            filter(CDisplayParams::m_pDeriv2[h], product != 0.0 ? 1.0 / product : 1.0, true);
        break;
    }
    case 4: {
        std::vector<float> values(y, y + n);
        std::vector<double> integral(static_cast<std::size_t>(n), 0.0);
        Integrate(values, integral, dx, page->GetSource(), page->GetLineType(), s, o);
        // These values are physical already, so the method returns here; the closing loop would
        // apply scale and offset a second time.
        std::copy(values.begin(), values.end(), y);
        return;
    }
    default:
        return;
    }
    const int count = static_cast<int>(r.size());
    SetSize(count);
    // Fetched again because the pointer taken before SetSize may no longer belong to the resized
    // buffer.
    y = GetData();
    for (int i = 0; i < count; ++i)
        y[i] = r[static_cast<std::size_t>(i)] * s + o;
}
