/*
 * Turns recorded data into the points and tool tip texts of a chart curve each time the chart
 * resamples. A line curve goes through ResampleLineData to ResampleSignal, which asks the parent
 * CHistoryGraph for the blocks of its pane, cuts them to the range and adds their samples. A
 * marker curve goes through ResampleXYData, which picks notifications or parameter changes by
 * curve id, to ResampleMarkers. Both routes rebuild m_points from nothing, so a curve holds only
 * the range last asked for. Times from the graph are ticks counted from the start of the
 * recording.
 */
#include "chronel/HistoryCurve.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <list>
#include <new>
#include <vector>

#include "chronel/HistoryGraph.h"
#include "kurvix/engine/ChartAxis.h"
#include "kurvix/engine/ChartPane.h"
#include "kzohistory/HistoryRecords.h"
#include "kzohistory/HistoryUtil.h"

namespace history_curve {

// The samples of a recorded block as physical values: 32-bit integers or floats, times the
// block's gain. Blocks of other kinds (the history stores 4 bytes a sample) give none.
class CPhysicalValues {
public:
    // The bytes are not copied, so the signal must stay alive while values are read.
    // ResampleSignal sees to that by holding its list of blocks until it returns.
    explicit CPhysicalValues(const tagSSignal& signal)
    {
        uint32_t nBytes = 0;
        signal.GetByteData(nBytes, m_pBytes);
        const bool bKnown = signal.m_Data.m_eType == SIGNAL_DATA_INT32 || signal.m_Data.m_eType == SIGNAL_DATA_FLOAT;
        // Takes the smaller of the stated count and what the bytes can hold: 1000 stated samples
        // in 2400 bytes give 600. With an unknown type or no bytes the count is 0, and operator[]
        // must then not be used, as it checks no bounds.
        m_nCount = bKnown && m_pBytes != nullptr ? std::min(signal.m_Data.m_nCount, nBytes / 4) : 0;
        m_bFloat = signal.m_Data.m_eType == SIGNAL_DATA_FLOAT;
        m_gain = signal.m_Data.m_fGain;
    }
    uint32_t Count() const { return m_nCount; }
    double operator[](uint32_t i) const
    {
        if (m_bFloat) {
            float sample = 0.0f;
            // Copied with memcpy because a byte pointer promises no alignment for a float or an
            // integer.
            std::memcpy(&sample, m_pBytes + 4ull * i, 4);
            return sample * m_gain;
        }
        int32_t sample = 0;
        std::memcpy(&sample, m_pBytes + 4ull * i, 4);
        return sample * m_gain;
    }

private:
    const uint8_t* m_pBytes = nullptr;
    uint32_t m_nCount = 0;
    bool m_bFloat = false;
    double m_gain = 1.0;
};

// The sample index of relative time t in a block stamped start: truncated, clamped to the block.
uint32_t IndexAt(const tagSSignal& signal, ULONGLONG t, uint32_t nCount)
{
    // A time at or before the stamp means the first sample, and one past the end means the last:
    // an offset of 1200 in a block of 1000 gives 999. The empty block has to leave here, since
    // nCount - 1 would wrap around below.
    if (nCount == 0 || t <= signal.m_ullTimeStamp)
        return 0;
    const LONGLONG offset = CHistoryUtil::GetDataOffsetAt(signal.m_ullTimeStamp, t, signal.m_fSampleRate);
    if (offset < 0)
        return 0;
    return static_cast<uint32_t>(std::min<ULONGLONG>(static_cast<ULONGLONG>(offset), nCount - 1ull));
}

}  // namespace history_curve

using namespace history_curve;

const wchar_t* const CHistoryCurve::s_className = L"CHistoryCurve";

CHistoryGraph* CHistoryCurve::GetHistoryGraph() const
{
    // Climbs the parents until a CHistoryGraph turns up. A curve outside such a graph gets null,
    // so callers test the result.
    for (NChart::CChartClassBase* node = GetParent(); node != nullptr; node = node->GetParent())
        if (auto* graph = dynamic_cast<CHistoryGraph*>(node))
            return graph;
    return nullptr;
}

void CHistoryCurve::ResampleLineData(const NChart::SRange& xRange, NChart::SDataRange* out)
{
    // A range of a long recording may hold more points than memory does: the curve then shows
    // nothing rather than ending the program.
    try {
        ResampleSignal(xRange, out);
    } catch (const std::bad_alloc&) {
        // Clearing alone would keep the large buffer; shrink_to_fit asks for it to be given back.
        // The extent is marked invalid because no points are left to support it.
        m_points.clear();
        m_points.shrink_to_fit();
        m_bYExtentValid = 0;
    }
}

void CHistoryCurve::ResampleSignal(const NChart::SRange& xRange, NChart::SDataRange* out)
{
    // Cleared before the first return, so a missing source or a failed read leaves an empty curve
    // and not the points of the previous range.
    m_points.clear();
    m_bYExtentValid = 0;
    CHistoryGraph* pGraph = GetHistoryGraph();
    if (m_pYData == nullptr || pGraph == nullptr)
        return;
    const ULONGLONG t0 = CHistoryGraph::ChartToTicks(xRange.min);
    const ULONGLONG t1 = CHistoryGraph::ChartToTicks(xRange.max);
    std::list<SSignalPtr> blocks;
    if (!pGraph->GetSignalList(GetIndecise().paneId, t0, t1, blocks) || blocks.empty())
        return;

    // The samples of each block between the indexes of t0 and t1.
    struct SStretch {
        const tagSSignal* pSignal;
        CPhysicalValues values;
        uint32_t nFirst;
        uint32_t nLast;   // inclusive
    };
    std::vector<SStretch> stretches;
    ULONGLONG n = 0;
    for (const SSignalPtr& pBlock : blocks) {
        if (!pBlock)
            continue;
        const CPhysicalValues values(*pBlock);
        const uint32_t count = values.Count();
        if (count == 0)
            continue;
        // Block stamps are relative to the start of the recording, as t0 and t1 are, so they
        // compare directly. Because last is never below first, each block with samples adds at
        // least one: a block stamped 500 in a range ending at 400 still gives sample 0.
        const uint32_t first = IndexAt(*pBlock, t0, count);
        const uint32_t last = std::max(first, IndexAt(*pBlock, t1, count));
        n += last - first + 1;
        // Every interval the curve has seen narrows its step (seconds).
        const double interval = pBlock->GetInterval();
        if (interval > 0.0 && interval < m_dx)
            m_dx = interval;
        stretches.push_back(SStretch{pBlock.get(), values, first, last});
    }
    if (stretches.empty() || n == 0)
        return;
    // Enough for finite samples: a run of k samples adds its first value and at most k - 1
    // extremes.
    m_points.reserve(size_t(n));

    // Runs of samples closer than the tolerances are reduced to their extremes. The X values are
    // chart units (ticks x 10) and the tolerances seconds, so at recorded rates every run holds
    // one sample and every sample is drawn.
    const double yTolerance = m_dx;
    // The extent of the points inside the range: lowest, highest, largest and smallest non-zero
    // magnitude.
    NChart::SDataRange extent;
    bool any = false;
    // Widens the extent by one point. The x > xRange.min part keeps a range of zero width usable,
    // where the sample at its single point would otherwise be refused. Values that are not finite
    // would spoil the scale and are left out.
    const auto visible = [&](double x, double y) {
        // The range ends where the time after it begins: a sample right at its end is that
        // time's and leaves the scale alone.
        if (x < xRange.min || (x >= xRange.max && x > xRange.min) || !std::isfinite(y))
            return;
        const double magnitude = std::fabs(y);
        if (!any) {
            extent = NChart::SDataRange{y, y, magnitude, magnitude, extent.step};
            any = true;
            return;
        }
        extent.min = std::min(extent.min, y);
        extent.max = std::max(extent.max, y);
        extent.absMax = std::max(extent.absMax, magnitude);
        // The first magnitude is stored even when it is 0, so a stored 0 gives way to the first
        // non-zero one. The values 0, -4, 2 end with a smallest magnitude of 2 and a largest of 4.
        if (magnitude > 0.0 && (extent.absMin <= 0.0 || magnitude < extent.absMin))
            extent.absMin = magnitude;
    };
    bool started = false;
    double runX = 0.0, runFirst = 0.0, runMin = 0.0, runMax = 0.0;
    for (const SStretch& stretch : stretches) {
        // The step m_dx is also added to the distance in the test below, so when the quotient does
        // not exceed m_dx that test cannot hold and each sample starts a new run.
        const double xTolerance =
            std::max(std::floor(double(stretch.values.Count()) / double(n)), m_dx);
        for (uint32_t i = stretch.nFirst; i <= stretch.nLast; ++i) {
            const double x = CHistoryGraph::TicksToChart(
                CHistoryUtil::GetTimeStampAt(stretch.pSignal->m_ullTimeStamp, i, stretch.pSignal->m_fSampleRate));
            const double y = stretch.values[i];
            if (!started) {
                started = true;
                m_points.push_back(NChart::PointF{x, y});
                visible(x, y);
                runX = x;
                runFirst = runMin = runMax = y;
                continue;
            }
            if (std::fabs(x - runX) + yTolerance < xTolerance) {
                runMin = std::min(runMin, y);
                runMax = std::max(runMax, y);
                continue;
            }
            // Closes the run at the x of the sample that ended it. A run of 2, 5, 1 followed by 3
            // adds 5, 1 and 3, all at the new x; followed by 2 it adds only 5 and 1, because a
            // value equal to the run's first is left out when the run varied.
            const bool varied = runMin != runMax;
            if (runMax != runFirst)
                m_points.push_back(NChart::PointF{x, runMax});
            if (runMin != runFirst)
                m_points.push_back(NChart::PointF{x, runMin});
            if (!(y == runFirst && varied))
                m_points.push_back(NChart::PointF{x, y});
            visible(x, y);
            runX = x;
            runFirst = runMin = runMax = y;
        }
    }

    // The pane shows the unit the recording gives.
    if (auto* pPane = dynamic_cast<NChart::CChartPane*>(GetParentByType(NChart::CChartPane::s_className)))
        if (NChart::CChartYAxis* pAxis = pPane->GetYAxis(NChart::CHART_AXIS_Y); pAxis && pAxis->GetLabel())
            pAxis->GetLabel()->SetUnit(stretches.front().pSignal->m_Data.m_strUnit);
    m_bYExtentValid = any ? 1 : 0;
    // Without a point inside the range, out keeps what the caller put there and m_bYExtentValid
    // stays 0.
    if (out != nullptr && any)
        *out = extent;
}

void CHistoryCurve::ResampleXYData(const NChart::SRange& xRange, NChart::SDataRange* out)
{
    switch (GetCurveID()) {
    case kNotificationCurve: ResampleNotifyData(xRange, out); break;
    case kParamChangeCurve: ResampleParamChangeData(xRange, out); break;
    default:
        // An id with no marker source drops its points and texts together, so no tool tip outlives
        // its marker.
        m_points.clear();
        m_mapTimeToText.clear();
        m_bYExtentValid = 0;
        break;
    }
}

void CHistoryCurve::SetFixedMarkerRange(NChart::SDataRange* out)
{
    // Valid even with no markers, so the scale does not depend on what the range holds.
    m_bYExtentValid = 1;
    if (out != nullptr)
        *out = NChart::SDataRange{-1.0, 1.0, 0.0, 1.0, 0.0};
}

namespace history_curve {

void AddMarkerText(std::map<ULONGLONG, std::wstring>& texts, ULONGLONG time, const std::wstring& text)
{
    // try_emplace leaves an existing text alone, so the new text is appended below it and the
    // order of the records is kept.
    auto [it, inserted] = texts.try_emplace(time, text);
    if (!inserted)
        it->second += L"\n" + text;
}

}  // namespace history_curve

// The body is in this source file, so only code here can instantiate it; the two callers below are
// its instances.
template <typename Record, typename Fetch, typename Text>
void CHistoryCurve::ResampleMarkers(const NChart::SRange& xRange, NChart::SDataRange* out, double y, Fetch fetch,
                                    Text text)
{
    m_points.clear();
    m_mapTimeToText.clear();
    // Set before the records are fetched, so an empty range or a failed fetch still leaves the
    // pane with its scale.
    SetFixedMarkerRange(out);
    CHistoryGraph* pGraph = GetHistoryGraph();
    const ULONGLONG t0 = CHistoryGraph::ChartToTicks(xRange.min);
    const ULONGLONG t1 = CHistoryGraph::ChartToTicks(xRange.max);
    std::list<Record> records;
    if (pGraph == nullptr || !fetch(*pGraph, t0, t1, records))
        return;
    for (const Record& record : records) {
        // Both ends count: a record stamped exactly t1 is kept. The stamps are already relative
        // when they arrive.
        if (record.m_ullTimeStamp < t0 || record.m_ullTimeStamp > t1)
            continue;
        m_points.push_back(NChart::PointF{CHistoryGraph::TicksToChart(record.m_ullTimeStamp), y});
        AddMarkerText(m_mapTimeToText, record.m_ullTimeStamp, text(record));
    }
}

void CHistoryCurve::ResampleNotifyData(const NChart::SRange& xRange, NChart::SDataRange* out)
{
    ResampleMarkers<SNotifData>(
        xRange, out, kNotificationY,
        [](CHistoryGraph& graph, ULONGLONG t0, ULONGLONG t1, std::list<SNotifData>& records) {
            return graph.GetNotificationList(t0, t1, records);
        },
        [](const SNotifData& record) { return record.GetNotifyInfo(); });
}

void CHistoryCurve::ResampleParamChangeData(const NChart::SRange& xRange, NChart::SDataRange* out)
{
    ResampleMarkers<SParamData>(
        xRange, out, kParamChangeY,
        [](CHistoryGraph& graph, ULONGLONG t0, ULONGLONG t1, std::list<SParamData>& records) {
            return graph.GetParameterList(t0, t1, records);
        },
        [](const SParamData& record) { return record.GetParamChangeInfo(); });
}

double CHistoryCurve::GetDataEnd() const
{
    const CHistoryGraph* pGraph = GetHistoryGraph();
    // m_points covers only the range last resampled, so the end is taken from the graph's default
    // range and not from the points.
    return pGraph != nullptr ? CHistoryGraph::TicksToChart(pGraph->GetDefaultEnd()) : CChartCurve::GetDataEnd();
}

int CHistoryCurve::UpdateXMinMaxRange(NChart::SDataRange* out)
{
    const CHistoryGraph* pGraph = GetHistoryGraph();
    if (pGraph == nullptr)
        return CChartCurve::UpdateXMinMaxRange(out);
    // Reports the default range whatever samples are loaded, with the curve's present step. The
    // result is 1 even when out is null.
    if (out != nullptr) {
        out->min = CHistoryGraph::TicksToChart(pGraph->GetDefaultStart());
        out->max = CHistoryGraph::TicksToChart(pGraph->GetDefaultEnd());
        out->absMin = std::fabs(out->min);
        out->absMax = std::fabs(out->max);
        out->step = m_dx;
    }
    return 1;
}

int CHistoryCurve::GetYDrawPoint(double x, double& y) const
{
    // Markers lie on one level, so their height is the same for any x and needs no search in the
    // points.
    switch (GetCurveID()) {
    case kNotificationCurve: y = kNotificationY; return 1;
    case kParamChangeCurve: y = kParamChangeY; return 1;
    default: return CChartCurve::GetYDrawPoint(x, y);
    }
}

bool CHistoryCurve::GetToolTipPoint(double x, std::wstring& text) const
{
    if (m_mapTimeToText.empty() || !std::isfinite(x))
        return false;
    // Chart units back to ticks. With records at 100, 200 and 400, x = 1600 gives t = 160, which
    // falls in the second record's span of 150 to 300.
    const double t = x / 10.0;
    for (auto it = m_mapTimeToText.begin(); it != m_mapTimeToText.end(); ++it) {
        const double time = double(it->first);
        const auto next = std::next(it);
        const double from = it == m_mapTimeToText.begin() ? time / 2.0 : (double(std::prev(it)->first) + time) / 2.0;
        // Only the first record can fail this test, since a later span begins where the one before
        // ended. With a first record at 100, a t of 40 is below 50 and finds nothing.
        if (t < from)
            return false;
        // A time exactly on a midpoint belongs to the earlier record. The last record has no upper
        // limit.
        if (next == m_mapTimeToText.end() || t <= (time + double(next->first)) / 2.0) {
            text = it->second;
            return true;
        }
    }
    return false;
}
