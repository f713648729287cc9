/*
 * Keeps the graph's channels and curves in step with page and line changes. A page change sets a
 * flag and, when an axes reset is pending, also empties the curves and announces the change. The
 * next line change that gets through does the remaining per-channel work, then updates pages and
 * current lines, lays out and redraws.
 */
#include "orvane/QuonGraphWnd.h"

#include <algorithm>

#include "orvane/EventNode.h"
#include "qmvfileformat/KyvPage.h"

CQuonGraphWnd::CQuonGraphWnd() = default;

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
    m_bPageChanged = 1;
    if (m_bResetAxes == 0)
        return 1;
    // The reset is done once per request; later page changes return above until the flag is set
    // again.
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
    const SRealTimeChannelInfo* first = m_channels.GetAt(0);
    if (first == nullptr || first->pPage == nullptr)
        return 0;
    // Reached only past the checks above, so a line change that returns early leaves the flag set
    // for the next one.
    if (m_bPageChanged != 0) {
        for (int i = 0; i < m_channels.GetCount(); ++i)
            UpdateFirstLineChangeAfterPageChange(*m_channels.GetAt(i));
        m_bPageChanged = 0;
    }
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
    // Never below 1. The count is shared by the window, so the last channel with a page decides
    // it.
    if (channel.pPage != nullptr)
        m_nCurveCount = std::max(channel.pPage->GetCurvesToDisplay(), 1);
}

int CQuonGraphWnd::GetPixelCount(int channelIndex, int curve) const
{
    // Looks the channel up by its index, not by its position as GetAt does.
    const SRealTimeChannelInfo* channel = m_channels.FindByIndex(channelIndex);
    if (channel == nullptr || curve < 0 || static_cast<size_t>(curve) >= channel->yData.size() ||
        !channel->yData[static_cast<size_t>(curve)])
        return 0;
    return channel->yData[static_cast<size_t>(curve)]->nValidCount;
}

void CQuonGraphWnd::ResetCurveData()
{
    for (int i = 0; i < m_channels.GetCount(); ++i)
        for (auto& data : m_channels.GetAt(i)->yData)
            if (data)
                data->nValidCount = 0;
}

void CQuonGraphWnd::UpdateChannelInfo(std::span<const SRealTimeChannelInfo* const> records)
{
    m_channels.ReplaceAll(records);
    RecalcLayout();
}
