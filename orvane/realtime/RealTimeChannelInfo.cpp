/*
 * Turns lines of an acquired page into channel buffers, and those buffers into the points a chart
 * curve draws. CopyLineToChannel fills a channel's X and Y buffers with unscaled values, together
 * with their scale, offset, valid count and reading direction. ProcessData later finds the channel
 * through the host above the curve data in the node tree and writes the output points from its
 * buffer. The channel must therefore hold its page and have its line copied before the curve is
 * processed. Both steps must agree that a retrace fills its buffer from the end.
 */
#include "orvane/realtime/RealTimeChannelInfo.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>

#include "orvane/chart/ChartCurve.h"
#include "orvane/chart/ChartCurveGroup.h"
#include "qmvfileformat/KyvPage.h"
#include "qmvfileformat/SpectraPage.h"

const wchar_t* const CQuonPageCurveData::NODE_NAME = L"CQuonPageCurveData";

namespace {

// The channel host above a node, null when there is none.
const IQuonChannelHost* FindChannelHost(const CEventNode* node)
{
    // The search begins with the node itself, so a node that is a host finds itself.
    for (; node != nullptr; node = node->GetParentNode())
        if (const auto* host = dynamic_cast<const IQuonChannelHost*>(node))
            return host;
    return nullptr;
}

}  // namespace

const SRealTimeChannelInfo* CQuonPageCurveData::GetChannel() const
{
    const IQuonChannelHost* host = FindChannelHost(this);
    return host != nullptr ? host->GetChannelByIndex(m_nChannelIndex) : nullptr;
}

const CQuonPageCurveData::SDataInfo* CQuonPageCurveData::GetBuffer(const SRealTimeChannelInfo* channel) const
{
    // A null channel or an index without a slot gives null, and so may an existing slot, since
    // GetYData leaves the slots it skips empty.
    if (channel == nullptr || m_nCurveIndex < 0 || static_cast<size_t>(m_nCurveIndex) >= channel->yData.size())
        return nullptr;
    return channel->yData[static_cast<size_t>(m_nCurveIndex)].get();
}

int CQuonPageCurveData::GetReverseScan() const
{
    const SDataInfo* buffer = GetBuffer(GetChannel());
    return buffer != nullptr ? buffer->nReverse : 0;
}

int CQuonPageCurveData::ProcessData()
{
    IChartCurveDataHost* curve = GetCurveHost();
    auto* owner = dynamic_cast<CChartCurve*>(curve);
    // A hidden curve reports success and keeps whatever points it had.
    if (owner != nullptr && owner->GetVisible() == 0)
        return 1;
    // X parts are filled by the Y part of their curve further down, not by their own call.
    if (m_nRole != ROLE_Y)
        return 1;
    const SRealTimeChannelInfo* channel = GetChannel();
    const SDataInfo* buffer = GetBuffer(channel);
    if (buffer == nullptr) {
        SetSize(0);
        return 0;
    }
    const int points = static_cast<int>(buffer->values.size());
    // The count is bounded by the pixels wanted, the valid values and the buffer size, and a
    // negative one becomes 0. With 200 pixels, 512 valid values and 512 points, 200 points are
    // drawn.
    const int count = std::clamp(std::min(m_nPixelCount, buffer->nValidCount), 0, points);
    int mode = 0;
    int modePoints = 0;
    if (GetDataMode(mode, modePoints) == 0)
        mode = 0;
    // Modes 0 and 4 get scale and offset here. The others start from the raw values and are left
    // to CalculateDataMode below.
    const bool physical = mode == 0 || mode == 4;
    const float scale = physical ? buffer->fScale : 1.0f;
    const float offset = physical ? buffer->fOffset : 0.0f;
    const bool reverse = buffer->nReverse != 0;
    SetSize(count);
    float* out = GetData();
    // A reversed buffer is read from its last slot: with 8 points and a count of 3 the output is
    // values 7, 6 and 5. That is where CopyLineToChannel puts the first points of a retrace.
    for (int i = 0; i < count; ++i)
        out[i] = buffer->values[static_cast<size_t>(reverse ? points - 1 - i : i)] * scale + offset;

    // The channel cannot be null here, because GetBuffer finds no buffer without one.
    const float step = channel->xData ? channel->xData->fScale : 1.0f;
    const float origin = channel->xData ? channel->xData->fOffset : 0.0f;
    const SDataInfo* xs = channel->xData.get();
    // X values are used only if they were copied successfully and cover the whole line, since a
    // reversed read starts at index points - 1 whatever the count is.
    const bool explicitX = owner != nullptr && channel->pPage != nullptr &&
                           IsExplicitXSource(static_cast<int>(channel->pPage->GetSource())) && xs != nullptr &&
                           xs->nValidCount > 0 && xs->values.size() >= static_cast<size_t>(points);
    if (explicitX) {
        // The X line is the page's own: each point is drawn at its X value, read in the same
        // order as the Y values.
        auto* x = dynamic_cast<CQuonPageCurveData*>(owner->GetXData());
        if (x == nullptr) {
            auto made = std::make_unique<CQuonPageCurveData>();
            x = made.get();
            owner->SetXData(made.release());   // the curve owns its parts
        }
        x->m_nChannelIndex = m_nChannelIndex;
        x->m_nCurveIndex = m_nCurveIndex;
        x->m_nPixelCount = m_nPixelCount;
        x->SetSize(count);
        float* xOut = x->GetData();
        for (int i = 0; i < count; ++i)
            xOut[i] = xs->values[static_cast<size_t>(reverse ? points - 1 - i : i)];
        // The curve took its X range before its Y data ran.
        owner->UpdateXRange();
    } else if (curve != nullptr &&
               (curve->IsUniformXMode() != 0 || dynamic_cast<CQuonPageCurveData*>(curve->GetXCurveData()) != nullptr)) {
        // A reversed line starts at its last point and steps back. With 8 points, step 0.5 and
        // origin 0 it starts at 3.5 with step -0.5. The end passed on lies m_nPixelCount steps
        // from the start, one step past the last of that many points.
        const float start = reverse ? origin + static_cast<float>(points - 1) * step : origin;
        const float signedStep = reverse ? -step : step;
        curve->SetUniformX(start, start + static_cast<float>(m_nPixelCount) * signedStep, signedStep);
        // The average reads retraces from their end: its range always runs forward.
        if (m_nCurveIndex == 0 && owner != nullptr)
            if (auto* group = dynamic_cast<CChartCurveGroup*>(owner->GetParentNode()))
                if (CChartAverageCurve* average = group->GetAvgerageCurve(); average != nullptr && average->IsUniformXMode() != 0)
                    average->SetUniformX(origin, origin + static_cast<float>(m_nPixelCount) * step, step);
    }
    if (!physical)
        CalculateDataMode();
    CalculateAcDcMode();
    return 1;
}

int CQuonPageCurveData::GetDataModifiers(int axis, float& scale, float& offset) const
{
    const SRealTimeChannelInfo* channel = GetChannel();
    // Axis 0 means the channel's shared X buffer, any other value this curve's Y buffer. Without a
    // buffer the result is 0 and the caller's scale and offset stay untouched.
    const SDataInfo* buffer = axis == 0 ? (channel != nullptr ? channel->xData.get() : nullptr) : GetBuffer(channel);
    if (buffer == nullptr)
        return 0;
    scale = buffer->fScale;
    offset = buffer->fOffset;
    return 1;
}

// Widens a range in place so that it is not degenerate and contains zero. A range of 5 to 5
// becomes 4.75 to 5.25, then 0 to 5.25, and with autoScale 5% is added at each end: -0.2625 to
// 5.5125. A range of 0 to 0 becomes -1 to 1 first, as 5% of zero would widen nothing.
void CQuonPageCurveData::ValidateXRange(float* min, float* max, bool autoScale)
{
    if (std::fabs(*max - *min) < SMALL_RANGE) {
        if (std::fabs(*max) < SMALL_RANGE) {
            *min = -1.0f;
            *max = 1.0f;
        } else {
            *max += std::fabs(*max) * 0.05f;
            *min -= std::fabs(*min) * 0.05f;
        }
    }
    *min = std::min(*min, 0.0f);
    *max = std::max(*max, 0.0f);
    if (autoScale) {
        const float margin = (*max - *min) * 0.05f;
        *min -= margin;
        *max += margin;
    }
}

void CQuonPageCurveData::ValidateDataRange(float* min, float* max)
{
    if (m_nRole != ROLE_X)
        return;
    // Without a graph host the range gets no margin.
    const IKyvPageGraphHost* window = GetGraphHost();
    ValidateXRange(min, max, window != nullptr && window->GetSharedXDataRangeAutoScale() != 0);
}

SRealTimeChannelInfo::~SRealTimeChannelInfo()
{
    SetPage(nullptr);
}

// Copies identity, texts, signal kind and factor, but neither the page nor the buffers, so the
// copy holds no page reference of its own.
std::unique_ptr<SRealTimeChannelInfo> SRealTimeChannelInfo::CopyDescription() const
{
    auto copy = std::make_unique<SRealTimeChannelInfo>();
    CopyDescriptionTo(*copy);
    return copy;
}

void SRealTimeChannelInfo::CopyDescriptionTo(SRealTimeChannelInfo& into) const
{
    into.nChannelId = nChannelId;
    into.nDisplayIndex = nDisplayIndex;
    into.strLabel = strLabel;
    into.strText1 = strText1;
    into.strText2 = strText2;
    into.nSignalKind = nSignalKind;
    into.dFactor = dFactor;
}

CQuonPageCurveData::SDataInfo& SRealTimeChannelInfo::GetYData(int curve)
{
    // A negative curve counts as curve 0. Asking for curve 3 of an empty channel makes four slots
    // and fills only the last. The buffers are held by pointer, so a reference returned earlier
    // stays valid when the vector grows.
    const size_t index = static_cast<size_t>(std::max(curve, 0));
    if (yData.size() <= index)
        yData.resize(index + 1);
    if (!yData[index])
        yData[index] = std::make_unique<CQuonPageCurveData::SDataInfo>();
    return *yData[index];
}

CQuonPageCurveData::SDataInfo& SRealTimeChannelInfo::GetXData()
{
    if (!xData)
        xData = std::make_unique<CQuonPageCurveData::SDataInfo>();
    return *xData;
}

// Takes over a reference the caller already holds and adds none. The previous page is released
// after the new one is in place; setting the same page again therefore needs a further reference.
// Null just drops the page, as the destructor does.
void SRealTimeChannelInfo::SetPage(CKyvPage* page)
{
    CKyvPage* old = pPage;
    pPage = page;
    if (old != nullptr)
        old->Release();
}

namespace {

// Converts n contiguous values, in blocks of a fixed count: the vectoriser of an -O2 build takes
// only loops it can vectorise without a scalar remainder, so a loop over a count known only at
// run time stays scalar, while a block of 16 becomes a few vector conversions. Reversed, each
// block is converted forwards and then laid down back to front.
template <class T>
void ConvertValues(const T* from, std::size_t n, bool reverse, float* out)
{
    constexpr std::size_t kBlock = 16;
    std::size_t i = 0;
    if (!reverse) {
        if constexpr (std::is_same_v<T, float>) {
            // Floats need no conversion and are copied as bytes.
            std::memcpy(out, from, n * sizeof(float));
        } else {
            for (; i + kBlock <= n; i += kBlock)
                for (std::size_t j = 0; j < kBlock; ++j)
                    out[i + j] = static_cast<float>(from[i + j]);
            for (; i < n; ++i)
                out[i] = static_cast<float>(from[i]);
        }
        return;
    }
    float* end = out + n;
    for (; i + kBlock <= n; i += kBlock) {
        float block[kBlock];
        for (std::size_t j = 0; j < kBlock; ++j)
            block[j] = static_cast<float>(from[i + j]);
        // With n = 20 the one full block lands in out[4] to out[19], from[0] in the last slot. The
        // loop below puts from[16] to from[19] into out[3] down to out[0].
        std::reverse_copy(block, block + kBlock, end - i - kBlock);
    }
    for (; i < n; ++i)
        end[-1 - static_cast<std::ptrdiff_t>(i)] = static_cast<float>(from[i]);
}

// Copies count values starting at first, stride apart, into out (reversed with reverse), when
// every one of them lies inside the held values.
template <class T>
bool CopyValues(const T* held, std::size_t heldCount, std::size_t first, std::size_t stride, int count, bool reverse,
                float* out)
{
    // Nothing to copy counts as success; a negative count, or missing data with a positive count,
    // is a failure.
    if (held == nullptr || count <= 0)
        return count == 0;
    // Only the furthest index needs computing: first 10, stride 256 and count 4 reach 778. On
    // failure nothing has been written to out.
    const std::size_t last = first + stride * static_cast<std::size_t>(count - 1);
    if (first >= heldCount || last >= heldCount)
        return false;
    const T* from = held + first;
    const auto n = static_cast<std::size_t>(count);
    if (stride == 1) {
        ConvertValues(from, n, reverse, out);
    } else if (!reverse) {
        for (std::size_t i = 0; i < n; ++i)
            out[i] = static_cast<float>(from[i * stride]);
    } else {
        float* end = out + n - 1;
        for (std::size_t i = 0; i < n; ++i)
            end[-static_cast<std::ptrdiff_t>(i)] = static_cast<float>(from[i * stride]);
    }
    return true;
}

// The same from the page's held values, the 32-bit data or a line page's float data.
bool CopyPageValues(CKyvPage& page, std::size_t first, std::size_t stride, int count, bool reverse, float* out)
{
    // The 32-bit data wins when present; the float data is not tried even if this copy fails.
    if (page.GetPageData() != nullptr)
        return CopyValues(page.GetPageData(), page.GetPageDataHeld(), first, stride, count, reverse, out);
    if (auto* linePage = dynamic_cast<CLineDataPage*>(&page))
        return CopyValues(linePage->GetFloatDataPtr(), linePage->m_pFloatData.size(), first, stride, count, reverse, out);
    return false;
}

}  // namespace

bool IsExplicitXSource(int source)
{
    // For these sources the page's first line holds X values. CopyLineToChannel stores them and
    // ProcessData draws by them, so both must ask this same function.
    return source == 36 || source == 37 || source == 39;
}

int GetPagePointsPerLine(const CKyvPage& page)
{
    tagRECT_SIZE rc;
    page.GetPageRect(rc);
    // Scan values below 2 run lines along the page's width, the others along its height.
    // CopyLineToChannel uses the same rule.
    return page.GetScan() < 2 ? rc.width : rc.height;
}

SLineCopy CopyLineToChannel(SRealTimeChannelInfo& channel, int count, int line, int flag, int imagePage)
{
    SLineCopy copy;
    CKyvPage* page = channel.pPage;
    // Without a page, or with a line outside it, the default result is returned and the channel's
    // buffers are left as they were.
    if (page == nullptr || line < 0)
        return copy;
    tagRECT_SIZE rc;
    page->GetPageRect(rc);
    const bool alongX = page->GetScan() < 2;
    const int points = alongX ? rc.width : rc.height;
    const int lines = alongX ? rc.height : rc.width;
    if (points <= 0 || line >= lines)
        return copy;
    copy.nPoints = points;
    copy.nCount = std::clamp(count, 0, points);
    // Only odd lines can be retraces, and only when flag is 1.
    copy.nFlag = flag == 1 && (line & 1) != 0 ? 1 : 0;
    copy.nCurve = imagePage != 0 ? 0 : line % std::max(page->GetCurvesToDisplay(), 1);

    float step = alongX ? page->GetXScale() : page->GetYScale();
    float origin = alongX ? page->GetXOffset() : page->GetYOffset();
    // An image page gets an X axis that starts at 0 and rises; the values themselves are reversed
    // further down.
    if (imagePage != 0) {
        step = std::fabs(step);
        origin = 0.0f;
    }
    CQuonPageCurveData::SDataInfo& x = channel.GetXData();
    x.fScale = step;
    x.fOffset = origin;
    const auto width = static_cast<std::size_t>(std::max(rc.width, 0));
    // Neighbouring points of a line along the height lie one page width apart in memory.
    const std::size_t stride = alongX ? 1 : width;
    // Pages of X-Y kinds hold their X values in their first line.
    if (IsExplicitXSource(static_cast<int>(page->GetSource()))) {
        // The buffer is zeroed first, and a failed copy leaves it with a valid count of 0, which
        // keeps ProcessData from using it.
        x.values.assign(static_cast<std::size_t>(points), 0.0f);
        x.nValidCount = CopyPageValues(*page, 0, stride, points, false, x.values.data()) ? points : 0;
    }

    CQuonPageCurveData::SDataInfo& y = channel.GetYData(copy.nCurve);
    y.fScale = page->GetZScale();
    y.fOffset = page->GetZOffset();
    y.nReverse = copy.nFlag;
    // Resizing keeps the older values, so slots outside the part copied below may still hold an
    // earlier line. nValidCount tells readers how many are current.
    y.values.resize(static_cast<std::size_t>(points));

    // A retrace is stored from the line's end, so its points acquired so far are the last ones.
    const bool fromEnd = copy.nFlag == 1 && imagePage == 0;
    // With 512 points of which 100 are acquired, a retrace starts at 412 and fills slots 412 to
    // 511, the ones ProcessData reads first.
    const auto startPoint = static_cast<std::size_t>(fromEnd ? points - copy.nCount : 0);
    const std::size_t first = alongX ? static_cast<std::size_t>(line) * width + startPoint
                                     : static_cast<std::size_t>(line) + startPoint * width;
    const bool reverse = imagePage != 0;
    // Source and destination are shifted by the same startPoint, so each acquired point keeps its
    // place in the line unless an image page reverses them.
    const bool copied = CopyPageValues(*page, first, stride, copy.nCount, reverse, y.values.data() + startPoint);
    // A failed copy reports no points, both in the buffer and to the caller, though nPoints still
    // gives the line's length.
    y.nValidCount = copied ? copy.nCount : 0;
    if (!copied)
        copy.nCount = 0;
    return copy;
}
