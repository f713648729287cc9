/*
 * Ties a table of channels to the Y axes, curve groups and captions that show them. ChangeAxis
 * puts a channel on an axis, and InitializeChannelChart fills that axis with curves whose data
 * carry the curve's position and the channel's display index. Each channel record lists the axes
 * showing it, and captions, point counts and curve numbers are spread along that list. A page
 * change only sets a flag; the next line change that gets through does the work of the new page.
 * The curve count is shared by all channels.
 */
#include "orvane/realtime/QuonGraphWnd.h"

#include <algorithm>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "orvane/chart/ChartCurve.h"
#include "orvane/chart/ChartCurveGroup.h"
#include "orvane/chart/ChartLabels.h"
#include "orvane/foundation/EventNode.h"
#include "orvane/realtime/QuonChartParts.h"
#include "qmvfileformat/KyvPage.h"

CQuonGraphWnd::CQuonGraphWnd()
{
    // Records are made only after construction, so the window's own kind is made.
    m_channels.SetCreator([this] { return CreateChannelInfo(); });
}

std::unique_ptr<SRealTimeChannelInfo> CQuonGraphWnd::CreateChannelInfo() const
{
    return std::make_unique<SRealTimeChannelInfo>();
}

CQuonGraphWnd::~CQuonGraphWnd() = default;

int CQuonGraphWnd::IsPhaseChannel(int position) const
{
    const SRealTimeChannelInfo* channel = m_channels.GetAt(position);
    return channel != nullptr && CQuonChannelTable::IsPhaseChannel(channel->nSignalKind) ? 1 : 0;
}

int CQuonGraphWnd::IsAmplitudeChannel(int position) const
{
    const SRealTimeChannelInfo* channel = m_channels.GetAt(position);
    return channel != nullptr && CQuonChannelTable::IsAmplitudeChannel(channel->nSignalKind) ? 1 : 0;
}

int CQuonGraphWnd::UpdatePageChange(int)
{
    // Buffers and captions are left to UpdatePageLineChange, which acts on this flag when the
    // first line of the new page arrives.
    m_bPageChanged = 1;
    if (m_bResetAxes == 0)
        return 1;
    // The request is used up here, so one call of SetResetAxes resets the axes for one page change
    // only.
    m_bResetAxes = 0;
    ResetCurveData();
    SetSharedXDataRangeAutoScale(TRUE);
    AnnounceChange(NDataModified::GraphTypeOrPage);
    return 1;
}

int CQuonGraphWnd::UpdatePageLineChange(int arg)
{
    CLockChannelUpdate guard(m_lineChangeLock);
    if (UpdatePageLineChangeInfo(arg) == 0)
        return 0;
    // This return and the one above come before m_bPageChanged is cleared, so a page change that
    // finds no channel or page yet stays pending for a later line change.
    const SRealTimeChannelInfo* first = m_channels.GetAt(0);
    if (first == nullptr || first->pPage == nullptr)
        return 0;
    if (m_bPageChanged != 0) {
        for (int i = 0; i < m_channels.GetCount(); ++i)
            UpdateFirstLineChangeAfterPageChange(*m_channels.GetAt(i));
        m_bPageChanged = 0;
    }
    // The new-page work is finished for the whole table before this loop, so a channel takes its
    // page and line after the old counts are gone.
    for (int i = 0; i < m_channels.GetCount(); ++i) {
        UpdateChannelPage(*m_channels.GetAt(i));
        UpdateChannelCurrentLine(*m_channels.GetAt(i));
    }
    RecalcLayout();
    Redraw();
    if (GetCursorMode() != 0)
        AnnounceChange(NDataModified::SelectedCurve);
    return 1;
}

void CQuonGraphWnd::UpdateFirstLineChangeAfterPageChange(SRealTimeChannelInfo& channel)
{
    for (auto& data : channel.yData)
        if (data)
            data->nValidCount = 0;
    if (channel.pPage == nullptr)
        return;
    // X axes belong to the charts and not to a channel, so one channel sets them for all: with
    // three channels, the one at position 2. If that channel has no page, the return above leaves
    // the X captions as they were.
    if (m_channels.GetCount() > 0 && m_channels.GetAt(m_channels.GetCount() - 1) == &channel)
        UpdateGraphXUnits(*channel.pPage);
    UpdateYAxisLabel(channel);
    // Each channel with a page overwrites the shared count, so the last one in the table decides.
    // Existing groups are not resized here.
    m_nCurveCount = std::max(channel.pPage->GetCurvesToDisplay(), 1);
}

namespace {

// The axis's caption, when it has one, shows the label and unit.
void SetCaption(CChartAxis* axis, const std::wstring& label, const std::wstring& unit)
{
    if (CChartAxisLabel* caption = axis != nullptr ? axis->GetLabel() : nullptr) {
        caption->SetLabelText(label);
        caption->SetUnitText(unit);
    }
}

// The group made to hold exactly count curves, each with its data; false when a curve could not
// be made.
bool FitCurveCount(CChartCurveGroup& group, int count)
{
    // Curves go from the end, so those left keep their positions: going from 4 to 2 deletes
    // position 3, then 2.
    while (group.GetCurveSize() > count)
        group.DeleteAtCurve(group.GetCurveSize() - 1);
    while (group.GetCurveSize() < count) {
        CChartCurve* curve = group.CreateCurveAt(-1);
        // Curves added before the failure stay in the group. InitializeChannelChart answers by
        // deleting the chart, while InitailizeChannelCurve carries on with fewer curves.
        if (curve == nullptr)
            return false;
        curve->SetYData(curve->CreateCurveData());
    }
    return true;
}

// fn(data, position) for each curve of the group whose Y data is a real-time curve's.
template <class Fn>
void ForEachCurveData(CChartCurveGroup& group, Fn&& fn)
{
    // Curves with other kinds of data are passed over but still counted, so the position is the
    // true place in the group.
    for (int c = 0; c < group.GetCurveSize(); ++c)
        if (auto* data = dynamic_cast<CQuonPageCurveData*>(group.GetAtCurve(c)->GetYData()))
            fn(*data, c);
}

std::wstring Trimmed(const std::wstring& text)
{
    const auto first = text.find_first_not_of(L" \t\r\n");
    // Text of blanks alone becomes empty, which UpdateYAxisLabel relies on to detect a missing
    // label. It also keeps substr from being called with npos, which would throw.
    if (first == std::wstring::npos)
        return {};
    const auto last = text.find_last_not_of(L" \t\r\n");
    return text.substr(first, last - first + 1);
}

}  // namespace

void CQuonGraphWnd::UpdateYAxisLabel(SRealTimeChannelInfo& channel)
{
    if (channel.pPage == nullptr)
        return;
    std::wstring label;
    std::wstring unit;
    channel.pPage->GetYLabel(label);
    channel.pPage->GetZUnits(unit);
    label = Trimmed(label);
    unit = Trimmed(unit);
    // A page without a label of its own leaves the channel's caption.
    if (label.empty()) {
        // Label and unit fall back together: a page with a blank label and the unit "nm" shows the
        // channel's strText2, not "nm".
        label = channel.strLabel;
        unit = channel.strText2;
    }
    for (CChartYAxis* axis : channel.axes)
        SetCaption(axis, label, unit);
}

void CQuonGraphWnd::UpdateGraphXUnits(const CKyvPage& page)
{
    std::wstring label;
    std::wstring unit;
    if (page.GetPageDataType() == OUTPUT_IMAGE_DATA) {
        label = L"distance";
        unit = L"m";
    } else {
        page.GetXLabel(label);
        page.GetXUnits(unit);
        label = Trimmed(label);
        unit = Trimmed(unit);
    }
    for (int i = 0; i < GetChartCount(); ++i)
        SetCaption(GetChartAt(i)->GetXAxis(), label, unit);
}

bool CQuonGraphWnd::GetXLabel(std::wstring& label, std::wstring& unit) const
{
    // The texts are handed over as the page gives them, neither trimmed nor replaced for an image
    // page as UpdateGraphXUnits does for the captions.
    for (int i = 0; i < m_channels.GetCount(); ++i) {
        const CKyvPage* page = m_channels.GetAt(i)->pPage;
        if (page == nullptr)
            continue;
        page->GetXLabel(label);
        page->GetXUnits(unit);
        return true;
    }
    return false;
}

int CQuonGraphWnd::GetPixelCount(int channelIndex, int curve) const
{
    const SRealTimeChannelInfo* channel = m_channels.FindByIndex(channelIndex);
    // The sign is tested before the cast to size_t, where a negative curve would turn into a huge
    // index. A buffer not made yet counts as 0 points.
    if (channel == nullptr || curve < 0 || static_cast<size_t>(curve) >= channel->yData.size() ||
        !channel->yData[static_cast<size_t>(curve)])
        return 0;
    return channel->yData[static_cast<size_t>(curve)]->nValidCount;
}

void CQuonGraphWnd::ResetCurveData()
{
    // Only the valid counts are cleared; the buffer objects stay in place for the next data.
    for (int i = 0; i < m_channels.GetCount(); ++i)
        for (auto& data : m_channels.GetAt(i)->yData)
            if (data)
                data->nValidCount = 0;
}

void CQuonGraphWnd::UpdateChannelInfo(std::span<const SRealTimeChannelInfo* const> records)
{
    m_channels.ReplaceAll(records);
    // The labels come from the table, so they are taken after the records are replaced.
    TakeChannelLabels();
    RecalcLayout();
}

int CQuonGraphWnd::GetPageIndex(int chartIndex, int axis)
{
    const CGraphChart* chart = GetChartAt(chartIndex);
    const auto* yAxis = chart != nullptr ? dynamic_cast<const CQuonChartYAxis*>(chart->GetYAxis(axis)) : nullptr;
    // The axis stores the channel's id, so the position is looked up afresh and follows changes of
    // table order.
    return yAxis != nullptr ? m_channels.PositionOf(yAxis->GetChannelID()) : -1;
}

CGraphChart* CQuonGraphWnd::FindAxisChart(const CChartYAxis* axis, int& type) const
{
    // A null axis must be refused, because a chart without a right axis would otherwise match it.
    // The type is written only when a chart is found.
    for (int i = 0; axis != nullptr && i < GetChartCount(); ++i) {
        CGraphChart* chart = GetChartAt(i);
        for (int t : {CChartAxis::AXIS_LEFT_Y, CChartAxis::AXIS_RIGHT_Y}) {
            if (chart->GetYAxis(t) == axis) {
                type = t;
                return chart;
            }
        }
    }
    return nullptr;
}

int CQuonGraphWnd::ChangeAxis(int channel, int chartIndex, int axis)
{
    SRealTimeChannelInfo* record = m_channels.GetAt(channel);
    if (record == nullptr || chartIndex < 0 || (axis != CChartAxis::AXIS_LEFT_Y && axis != CChartAxis::AXIS_RIGHT_Y))
        return 0;
    // With one chart present and chartIndex 2, two hidden charts are added and only the one at 2
    // is then shown.
    while (GetChartCount() <= chartIndex) {
        CGraphChart* made = CreateChartAt(-1);
        if (made == nullptr)
            return 0;
        made->SetVisible(FALSE);
    }
    CGraphChart* chart = GetChartAt(chartIndex);
    chart->SetVisible(TRUE);
    CChartYAxis* yAxis = chart->GetYAxis(axis);
    if (yAxis == nullptr) {
        yAxis = dynamic_cast<CChartYAxis*>(chart->CreateAxis(axis));
        if (yAxis == nullptr)
            return 0;
        chart->SetYAxis(yAxis, axis);
        yAxis->OnInitialUpdate();
    }
    // The axis is struck from all channels, the new one included, so the entry added by
    // InitializeChannelChart is the only one even when a channel is put on the same axis twice.
    for (int i = 0; i < m_channels.GetCount(); ++i) {
        auto& axes = m_channels.GetAt(i)->axes;
        axes.erase(std::remove(axes.begin(), axes.end(), yAxis), axes.end());
    }
    return InitializeChannelChart(*record, chart, yAxis);
}

int CQuonGraphWnd::InitializeChannelChart(SRealTimeChannelInfo& channel, CGraphChart* chart, CChartYAxis* axis)
{
    if (chart == nullptr || axis == nullptr)
        return 0;
    SetCaption(axis, channel.strLabel, channel.strText2);
    if (auto* quon = dynamic_cast<CQuonChartYAxis*>(axis))
        quon->SetChannelID(channel.nChannelId);
    channel.axes.push_back(axis);
    // An axis taken over from another channel keeps its first group; the curves are refitted and
    // renumbered for the new channel, and the average curve is left as it was.
    const bool newGroup = axis->GetGroupSize() == 0;
    CChartCurveGroup* group = newGroup ? axis->CreateGroupAt(-1) : axis->GetGroupAt(0);
    if (group == nullptr) {
        // The entry just added is dropped before the chart goes, so that the channel doesn't keep
        // a pointer to an axis of a deleted chart.
        channel.axes.pop_back();
        DeleteChart(chart);
        return 0;
    }
    if (!FitCurveCount(*group, m_nCurveCount)) {
        channel.axes.pop_back();
        DeleteChart(chart);
        return 0;
    }
    ForEachCurveData(*group, [&channel](CQuonPageCurveData& data, int c) {
        // The display index is stored, which is neither the channel's id nor its position in the
        // table.
        data.SetCurveIndex(c);
        data.SetChannelIndex(channel.nDisplayIndex);
    });
    if (newGroup)
        InitializeAverageCurve(*group);
    return 1;
}

CKyvPage* CQuonGraphWnd::GetChannelCurvePage(int channelIndex, int curve) const
{
    const SRealTimeChannelInfo* channel = m_channels.FindByIndex(channelIndex);
    if (channel == nullptr || curve < 0 || curve >= m_nCurveCount)
        return nullptr;
    return channel->pPage;
}

int CQuonGraphWnd::GetChannelSelection(std::vector<int>& ids) const
{
    ids = m_channels.GetIds();
    return static_cast<int>(ids.size());
}

void CQuonGraphWnd::ModifyYAxisLabel(SRealTimeChannelInfo& channel)
{
    for (CChartYAxis* axis : channel.axes)
        SetCaption(axis, channel.strLabel, channel.strText2);
}

void CQuonGraphWnd::ChangeChannelName(std::span<const SRealTimeChannelInfo* const> records)
{
    for (const SRealTimeChannelInfo* record : records) {
        SRealTimeChannelInfo* channel = record != nullptr ? m_channels.Find(record->nChannelId) : nullptr;
        if (channel == nullptr)
            continue;
        // The unit text strText2 is not taken from the record, so the captions keep the channel's
        // unit.
        channel->strLabel = record->strLabel;
        channel->strText1 = record->strText1;
        ModifyYAxisLabel(*channel);
    }
    // The order matters: records are renamed first, then the table's labels are rebuilt, then the
    // window takes them over.
    m_channels.RebuildLabels();
    TakeChannelLabels();
    RecalcLayout();
    Redraw();
    AnnounceChange(NDataModified::GraphPageControls);
}

void CQuonGraphWnd::InitializeAverageCurve(CChartCurveGroup& group) const
{
    // A group without its average curve still shows its lines.
    if (group.SetAvgerageCurveVisible(TRUE) == 0)
        return;
    if (CChartAverageCurve* average = group.GetAvgerageCurve()) {
        if (average->GetYData() == nullptr)
            average->SetYData(average->CreateCurveData());
        // The selection covers every curve built: a count of 3 gives 0, 1, 2, and the same 3 goes
        // to ApplyAverageDefaultStyle.
        std::vector<UINT> selection(static_cast<size_t>(m_nCurveCount));
        std::iota(selection.begin(), selection.end(), 0U);
        average->SetAvgCurveSelection(std::move(selection));
        if (auto* quon = dynamic_cast<CQuonPageCurveGroup*>(&group))
            quon->ApplyAverageDefaultStyle(m_nCurveCount);
    }
    // The average was switched on above only for its setup.
    group.SetAvgerageCurveVisible(FALSE);
}

void CQuonGraphWnd::InitializeChart()
{
    // Fewer channels mean fewer charts: three channels fill two charts in mode 1 and three in mode
    // 0.
    const int charts = m_nWindowMode == 1 || m_nWindowMode == 2 ? 2 : 4;
    for (int i = 0; i < std::min(charts, m_channels.GetCount()); ++i)
        ChangeAxis(i, i, CChartAxis::AXIS_LEFT_Y);
    if (GetChartCount() > 0)
        SelectChart(0);
    AnnounceChange(NDataModified::CurveVisibility);
    Redraw();
}

void CQuonGraphWnd::RemoveChannelAxes(SRealTimeChannelInfo& channel)
{
    std::vector<CChartYAxis*> axes;
    // The list is emptied before any chart is touched, so the channel no longer refers to axes
    // that go away in the loop.
    axes.swap(channel.axes);
    for (CChartYAxis* axis : axes) {
        int type = 0;
        // Chart and side are looked up anew for each axis, since an earlier pass may have moved
        // it. If a channel holds both axes of a chart and the left goes first, the right one
        // becomes the left, is found there on its own turn, and the chart is then deleted.
        CGraphChart* chart = FindAxisChart(axis, type);
        if (chart == nullptr)
            continue;
        // The right axis is held while the chart's axes change.
        CChartYAxis* right = chart->GetYAxis(CChartAxis::AXIS_RIGHT_Y);
        // From here on, a non-null right means another axis that this function holds a reference
        // to. It is null when the right axis is the one being removed.
        if (right != nullptr && right != axis)
            right->AddRef();
        else
            right = nullptr;
        chart->SetYAxis(nullptr, type);
        if (type == CChartAxis::AXIS_LEFT_Y) {
            if (right != nullptr) {
                chart->SetYAxis(nullptr, CChartAxis::AXIS_RIGHT_Y);
                // Axis and caption are both switched to the left type before the axis is put in
                // its new place, so the two agree.
                right->SetAxisType(CChartAxis::AXIS_LEFT_Y);
                if (CChartAxisLabel* label = right->GetLabel())
                    label->SetAxisType(CChartAxis::AXIS_LEFT_Y);
                chart->SetYAxis(right, CChartAxis::AXIS_LEFT_Y);
            } else {
                DeleteChart(chart);
            }
        }
        if (right != nullptr)
            right->Release();
    }
}

void CQuonGraphWnd::SetPixelCount(SRealTimeChannelInfo& channel, int curve, int count, int /*flag*/)
{
    for (CChartYAxis* axis : channel.axes) {
        for (int g = 0; g < axis->GetGroupSize(); ++g) {
            CChartCurveGroup* group = axis->GetGroupAt(g);
            CChartCurve* shown = group != nullptr ? group->GetAtCurve(curve) : nullptr;
            auto* data = shown != nullptr ? dynamic_cast<CQuonPageCurveData*>(shown->GetYData()) : nullptr;
            if (data == nullptr)
                continue;
            data->SetCurveIndex(curve);
            data->SetPixelCount(count);
            data->SetChannelIndex(channel.nDisplayIndex);
            data->SetDataModified(TRUE);
            // The mean is worked out from these curves, so it is marked modified along with them.
            if (CChartAverageCurve* average = group->GetAvgerageCurve())
                if (CChartCurveData* mean = average->GetYData())
                    mean->SetDataModified(TRUE);
        }
    }
}

void CQuonGraphWnd::OnStartScan(int curves)
{
    InitailizeChannelCurve(curves);
}

void CQuonGraphWnd::InitailizeChannelCurve(int curves)
{
    // At least one curve is kept, so a request for 0 builds 1. The count is set before the groups
    // are fitted to it.
    m_nCurveCount = std::max(curves, 1);
    ResetCurveData();
    for (int i = 0; i < m_channels.GetCount(); ++i) {
        SRealTimeChannelInfo& channel = *m_channels.GetAt(i);
        for (CChartYAxis* axis : channel.axes) {
            for (int g = 0; g < axis->GetGroupSize(); ++g) {
                CChartCurveGroup& group = *axis->GetGroupAt(g);
                FitCurveCount(group, m_nCurveCount);   // a curve that could not be made is left out
                ForEachCurveData(group, [&channel](CQuonPageCurveData& data, int c) {
                    data.SetCurveIndex(c);
                    data.SetChannelIndex(channel.nDisplayIndex);
                    // ResetCurveData emptied the channels' buffers; this empties the curve data
                    // that the charts draw from, so no points of the previous scan remain shown.
                    data.SetPixelCount(0);
                });
            }
        }
    }
    RecalcLayout();
}

void CQuonGraphWnd::IndexChannelCurves(SRealTimeChannelInfo& channel)
{
    // Only the numbering is renewed and the point counts stay, unlike InitailizeChannelCurve. The
    // curve data hold a copy of the display index, so they must be told again when a channel's
    // index changes.
    for (CChartYAxis* axis : channel.axes)
        for (int g = 0; g < axis->GetGroupSize(); ++g)
            ForEachCurveData(*axis->GetGroupAt(g), [&channel](CQuonPageCurveData& data, int c) {
                data.SetCurveIndex(c);
                data.SetChannelIndex(channel.nDisplayIndex);
            });
}
