/*
 * Stands between the chart and the recorded history: curves ask it for blocks, notifications and
 * parameter changes, and it answers with times relative to the start of the recording. Requests
 * come in as relative ticks, the start stamp is added for the history, and Relative takes it off
 * the results again. SetHistory has to come first, since it sets that start stamp and empties the
 * cache of recorded ranges. The same reads serve the zoom selection, and the markers drawn by the
 * curves serve the tool tips.
 */
#include "chronel/HistoryGraph.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <limits>
#include <optional>

#include "chronel/HistoryCurve.h"
#include "chronel/HistoryTimeAxis.h"
#include "kurvix/engine/ChartAxis.h"
#include "kurvix/engine/ChartCurve.h"
#include "kurvix/engine/ChartDraw.h"
#include "kurvix/engine/ChartPane.h"
#include "kurvix/engine/ChartTools.h"
#include "kzohistory/HistoryRecords.h"
#include "kzohistory/HistoryUtil.h"
#include "platform/Files.h"

namespace history_graph {

// Largest distance in pixels, across and down, at which the mouse still hits a marker.
constexpr int kSnapPixels = 3;
// Points at which a channel is looked for between the start and the stop of the recording.
constexpr int kRecordedSeeds = 64;

ULONGLONG SaturatingAdd(ULONGLONG a, ULONGLONG b)
{
    // Tests against the room left above a, because the sum itself could wrap to a small number and
    // turn a far future time into an early one.
    return b > std::numeric_limits<ULONGLONG>::max() - a ? std::numeric_limits<ULONGLONG>::max() : a + b;
}

}  // namespace history_graph

using namespace history_graph;

const wchar_t* const CHistoryGraph::s_className = L"CHistoryGraph";

CHistoryGraph::CHistoryGraph() = default;

CHistoryGraph::~CHistoryGraph() = default;

ULONGLONG CHistoryGraph::ChartToTicks(double x)
{
    const double ticks = x / kChartPerTick;
    // Written as a negation so that NaN also ends as 0, together with zero and negative values.
    if (!(ticks > 0.0))
        return 0;
    // Converting a double beyond the integer's range is undefined, so such values stop at the
    // maximum. Below it the fraction is cut off: 5.7 ticks become 5.
    if (ticks >= 18446744073709549568.0)   // the largest double below 2^64
        return std::numeric_limits<ULONGLONG>::max();
    return static_cast<ULONGLONG>(ticks);
}

CHART_CLASSBASE_NAMESPACE::CClassRef* CHistoryGraph::CreateClassObject(const wchar_t* name,
                                                                       CHART_CLASSBASE_NAMESPACE::CClassRef* parent)
{
    // The chart creates its parts by class name, so answering here puts the history's own curve
    // and time axis in place of the standard ones. Names are compared whole; others go to the base
    // class.
    if (name != nullptr &&
        (std::wcscmp(name, NChart::CChartCurve::s_className) == 0 || std::wcscmp(name, CHistoryCurve::s_className) == 0))
        return new CHistoryCurve;
    if (name != nullptr && std::wcscmp(name, NChart::CChartAxis::s_className) == 0)
        return new CHistoryTimeAxis;
    return CKurvix::CreateClassObject(name, parent);
}

void CHistoryGraph::SetHistory(KzoHistoryPtr pHistory)
{
    m_pHistory = std::move(pHistory);
    // The cached ranges describe the previous history and would clip requests to the new one
    // wrongly.
    m_mapRecorded.clear();
    m_ullStartTimeStamp = 0;
    if (m_pHistory)
        m_pHistory->GetStartTimeStamp(m_ullStartTimeStamp);
}

ULONGLONG CHistoryGraph::Relative(ULONGLONG ullTimeStamp) const
{
    // Stamps before the start become 0, as an unsigned subtraction would wrap to a huge time.
    return ullTimeStamp > m_ullStartTimeStamp ? ullTimeStamp - m_ullStartTimeStamp : 0;
}

void CHistoryGraph::SetDefaultXRange(int nFirstPixel, int nLastPixel)
{
    // The first second is set beforehand and stays in force when a later step fails. The index
    // file and the history must both be set before this call.
    m_ullDefaultStart = 0;
    m_ullDefaultEnd = kTicksPerSecond;
    if (m_strIndexFile.empty() || !m_pHistory)
        return;
    // The history looks index files up by name in its own folder; a page may name it with a
    // Windows path.
    const std::wstring name = platform::StoredFileName(m_strIndexFile);
    ULONGLONG start = 0;
    ULONGLONG lastStart = 0;
    ULONGLONG end = 0;
    // The pixels may come in either order: 7 and 3 give the start of pixel 3 to the end of pixel
    // 7. Both lookups must succeed before either bound changes.
    if (!m_pHistory->GetTimeFromPixel(name, std::min(nFirstPixel, nLastPixel), start) ||
        !m_pHistory->GetTimeForPixel(name, std::max(nFirstPixel, nLastPixel), lastStart, end))
        return;
    m_ullDefaultStart = Relative(start);
    m_ullDefaultEnd = std::max(Relative(end), m_ullDefaultStart);
}

const CHistoryGraph::SPaneData* CHistoryGraph::GetPaneData(int nPaneId) const
{
    const auto it = m_mapPaneData.find(nPaneId);
    return it == m_mapPaneData.end() ? nullptr : &it->second;
}

bool CHistoryGraph::RemoveKeyEntry(int nPaneId)
{
    return m_mapPaneData.erase(nPaneId) > 0;
}

const CHistoryGraph::SRecorded& CHistoryGraph::RecordedRange(DWORD nPinType)
{
    if (const auto it = m_mapRecorded.find(nPinType); it != m_mapRecorded.end())
        return it->second;
    // The entry is created before the search, so a channel that is not found is remembered too and
    // is not searched for again until SetHistory.
    SRecorded& recorded = m_mapRecorded[nPinType];
    if (!m_pHistory)
        return recorded;
    // The history answers a range only when both ends lie within the channel's recording, so the
    // ends are searched for once: a request of one time stamp costs no more than its block.
    const auto probe = [&](ULONGLONG t) {
        std::list<SSignalPtr> blocks;
        return m_pHistory->GetSignalList(nPinType, t, t, blocks);
    };
    SHistoryFileHeader header;
    m_pHistory->GetFileHeader(header);
    const ULONGLONG lo = m_ullStartTimeStamp;
    const ULONGLONG hi = std::max(header.m_ullStopTimeStamp, lo);
    std::optional<ULONGLONG> inside;
    for (int k = 0; k <= kRecordedSeeds && !inside; ++k) {
        // Tries the start, 63 evenly spaced points and the exact stop. For 0 to 6450 the step is
        // 100, so the points run to 6300 and then 6450. A channel lying wholly between two points
        // stays unknown, and GetSignalList then sends requests unclipped.
        const ULONGLONG t = k == kRecordedSeeds ? hi : lo + (hi - lo) / kRecordedSeeds * ULONGLONG(k);
        if (probe(t))
            inside = t;
    }
    if (!inside)
        return recorded;
    ULONGLONG bad = lo;
    ULONGLONG good = *inside;
    if (probe(bad))
        good = bad;
    // Halves the gap while bad gives no answer and good does. From 100 and 108 with the recording
    // starting at 105, it tries 104, 106 and 105 and ends with good at 105. If the start itself
    // answers, both are equal and the loop is skipped.
    while (good - bad > 1) {
        const ULONGLONG middle = bad + (good - bad) / 2;
        (probe(middle) ? good : bad) = middle;
    }
    recorded.ullFirst = good;
    // The channel may go on past the recorded stop: steps of growing length find its end first.
    good = *inside;
    bad = good;
    // The first step reaches at least the recorded stop, and later ones double. From 10 s with a
    // stop at 12 s the tries are 12, 16 and 24 s.
    ULONGLONG step = std::max<ULONGLONG>(hi - good, kTicksPerSecond);
    for (int i = 0; i < 64; ++i) {
        const ULONGLONG next = SaturatingAdd(good, step);
        if (!probe(next)) {
            bad = next;
            break;
        }
        good = next;
        if (next == std::numeric_limits<ULONGLONG>::max())
            break;
        step = SaturatingAdd(step, step);
    }
    // Same halving with the sides exchanged, so good ends on the last time that answers. If the
    // steps reached the largest time without a failure, bad is not above good and nothing is
    // searched.
    while (bad > good && bad - good > 1) {
        const ULONGLONG middle = good + (bad - good) / 2;
        (probe(middle) ? good : bad) = middle;
    }
    recorded.ullLast = good;
    recorded.bKnown = true;
    return recorded;
}

bool CHistoryGraph::GetSignalList(int nPaneId, ULONGLONG t0, ULONGLONG t1, std::list<SSignalPtr>& blocks)
{
    const SPaneData* pData = GetPaneData(nPaneId);
    if (pData == nullptr || !m_pHistory || pData->nPinType < 0)
        return false;
    const auto nPinType = static_cast<DWORD>(pData->nPinType);
    // The ends may come in either order. Saturation keeps a very late end late, where a wrapped
    // one would fall before the start.
    ULONGLONG from = SaturatingAdd(m_ullStartTimeStamp, std::min(t0, t1));
    ULONGLONG to = SaturatingAdd(m_ullStartTimeStamp, std::max(t0, t1));
    if (const SRecorded& recorded = RecordedRange(nPinType); recorded.bKnown) {
        if (to < recorded.ullFirst || from > recorded.ullLast)
            return false;
        // The history refuses a range that reaches past the recording, so the request is cut to
        // fit: 850 to 1000 on a channel recorded from 100 to 900 becomes 850 to 900.
        from = std::max(from, recorded.ullFirst);
        to = std::min(to, recorded.ullLast);
    }
    std::list<SSignalPtr> read;
    if (!m_pHistory->GetSignalList(nPinType, from, to, read))
        return false;
    for (const SSignalPtr& pBlock : read)
        if (pBlock)
            pBlock->m_ullTimeStamp = Relative(pBlock->m_ullTimeStamp);
    // Appends to what the caller's list already holds; a failed read leaves that list unchanged.
    blocks.splice(blocks.end(), read);
    return true;
}

bool CHistoryGraph::GetNotificationList(ULONGLONG t0, ULONGLONG t1, std::list<SNotifData>& records)
{
    if (!m_pHistory)
        return false;
    std::list<SNotifData> read;
    // The two times are passed on in the order given, so unlike in GetSignalList the caller must
    // put the earlier one first.
    if (!m_pHistory->GetNotificationData(SaturatingAdd(m_ullStartTimeStamp, t0), SaturatingAdd(m_ullStartTimeStamp, t1),
                                         read))
        return false;
    for (SNotifData& record : read)
        record.m_ullTimeStamp = Relative(record.m_ullTimeStamp);
    records.splice(records.end(), read);
    return true;
}

bool CHistoryGraph::GetParameterList(ULONGLONG t0, ULONGLONG t1, std::list<SParamData>& records)
{
    if (!m_pHistory)
        return false;
    std::list<SParamData> read;
    if (!m_pHistory->GetParamData(SaturatingAdd(m_ullStartTimeStamp, t0), SaturatingAdd(m_ullStartTimeStamp, t1), read))
        return false;
    for (SParamData& record : read)
        record.m_ullTimeStamp = Relative(record.m_ullTimeStamp);
    records.splice(records.end(), read);
    return true;
}

bool CHistoryGraph::GetZoomSelectorSignalList(std::list<SignalToPage>& requests)
{
    NChart::CActiveTools* pTools = GetChartTool();
    auto* pSelector = pTools != nullptr ? dynamic_cast<NChart::CZoomSelectorTool*>(pTools->GetGraphTool()) : nullptr;
    // False means that the zoom selector is not the active tool. With it active the result is true
    // even when no pane gives a request.
    if (pSelector == nullptr)
        return false;
    double start = 0.0;
    double end = 0.0;
    pSelector->GetZoomSelectorRange(start, end);
    const ULONGLONG t0 = ChartToTicks(std::min(start, end));
    const ULONGLONG t1 = ChartToTicks(std::max(start, end));
    for (const auto& [nPaneId, data] : m_mapPaneData) {
        std::list<SSignalPtr> blocks;
        // A pane whose range holds a pause between blocks of other kinds gives no page.
        if (!GetSignalList(nPaneId, t0, t1, blocks) || blocks.size() != 1 || !blocks.front())
            continue;
        const SSignalPtr& pSignal = blocks.front();
        const ULONGLONG blockStart = pSignal->m_ullTimeStamp;
        const auto offset = [&](ULONGLONG t) {
            const LONGLONG at = CHistoryUtil::GetDataOffsetAt(blockStart, std::max(t, blockStart), pSignal->m_fSampleRate);
            // Kept between 0 and the sample count, so the end may be one past the last sample. For
            // a block of 500 samples, a selection wider than the block gives 0 and 500.
            return std::min<ULONGLONG>(at > 0 ? ULONGLONG(at) : 0, pSignal->m_Data.m_nCount);
        };
        const ULONGLONG first = offset(t0);
        const ULONGLONG last = offset(t1);
        // A selection that covers no sample of this block gives equal offsets and no request.
        if (last > first)
            requests.emplace_back(pSignal, first, last);
    }
    return true;
}

bool CHistoryGraph::GetToolTipText(const POINT& point, int nPaneId, std::wstring& text) const
{
    const NChart::CChartPane* pPane = GetPane(nPaneId);
    if (pPane == nullptr || !pPane->GetVisible())
        return false;
    const RECT& chart = pPane->GetChartRect();
    // The area is a little larger than the chart, so a marker at the very edge can still be hit
    // from just outside.
    if (!NChart::RectContains(NChart::InflatedRect(chart, NChart::PANE_HIT_MARGIN_X, NChart::PANE_HIT_MARGIN_Y), point))
        return false;
    const NChart::CChartYAxis* pAxis = pPane->GetYAxis(NChart::CHART_AXIS_Y);
    const NChart::CChartCurveGroup* pGroup = pAxis != nullptr ? pAxis->GetGroupAt(0) : nullptr;
    if (pGroup == nullptr)
        return false;
    for (int nCurveId : {CHistoryCurve::kNotificationCurve, CHistoryCurve::kParamChangeCurve}) {
        const auto* pCurve = dynamic_cast<const CHistoryCurve*>(pGroup->GetCurve(nCurveId));
        if (pCurve == nullptr || !pCurve->GetVisible())
            continue;
        for (const POINT& marker : pCurve->GetPixelPoints()) {
            // Notifications are tested before parameter changes, and the first marker close enough
            // decides the answer.
            if (std::abs(marker.x - point.x) > kSnapPixels || std::abs(marker.y - point.y) > kSnapPixels)
                continue;
            // The time is worked out from the marker's pixel and not the mouse's, so each mouse
            // position that hits the marker asks for the same text. GetToolTipPoint then finds the
            // nearest record, which absorbs the rounding to whole pixels.
            NChart::PointF value{double(marker.x), double(marker.y)};
            const NChart::SDataRange& x = GetXDataRange();
            NChart::_WindowToValue(value, chart, NChart::SRange{x.min, x.max}, GetXLogarithmic(), pPane->GetYRange(),
                                   pPane->GetYLogarithmic());
            return pCurve->GetToolTipPoint(value.x, text);
        }
    }
    return false;
}
