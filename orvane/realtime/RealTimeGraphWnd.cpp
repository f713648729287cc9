/*
 * Carries acquired lines from the acquisition threads to the chart's curves. The calls open to any
 * thread put notices, pages and channel-set copies into m_queue and post a private message, which
 * OnPrivateMessage handles on the window's own thread. There the drain calls back into AdoptPage,
 * DrawLine and GetPointsPerLine, and the lines it copied share a single layout and redraw. A
 * channel-set change made on the window's own thread skips the queue and is applied before the
 * call returns.
 */
#include "orvane/realtime/RealTimeGraphWnd.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QThread>

#include "orvane/foundation/EventNode.h"
#include "orvane/foundation/OrvaneGlobal.h"
#include "orvane/frames/FrameServices.h"
#include "qmvfileformat/KyvPage.h"

CRealTimeGraphWnd::CRealTimeGraphWnd()
{
    SetTitleString(L"XY Graph");
}

CRealTimeGraphWnd::~CRealTimeGraphWnd() = default;

std::unique_ptr<SRealTimeChannelInfo> CRealTimeGraphWnd::CreateChannelInfo() const
{
    return std::make_unique<SPageChannelInfo>();
}

bool CRealTimeGraphWnd::OnOwnThread() const
{
    return QThread::currentThread() == thread();
}

// The pointers only borrow the records, so the result must not outlive the vector passed in.
std::vector<const SRealTimeChannelInfo*> CRealTimeGraphWnd::Pointers(const Records& records)
{
    std::vector<const SRealTimeChannelInfo*> pointers;
    pointers.reserve(records.size());
    for (const auto& record : records)
        pointers.push_back(record.get());
    return pointers;
}

// The caller's records may be gone by the time the message is handled, hence owned copies. Null
// entries are skipped, so the result can be shorter than the input.
CRealTimeGraphWnd::Records CRealTimeGraphWnd::Copies(std::span<const SRealTimeChannelInfo* const> records)
{
    Records copies;
    for (const SRealTimeChannelInfo* record : records)
        if (record != nullptr)
            copies.push_back(record->CopyDescription());
    return copies;
}

void CRealTimeGraphWnd::UpdateChannelData(int channelId, int count, int line, int flag, CKyvPage* page)
{
    // The id passes through unsigned int so that a negative one is not sign-extended into a wider
    // WPARAM: -1 travels as 0xFFFFFFFF, and OnPrivateMessage casts it back to -1.
    if (m_queue.PushNotice(channelId, count, line, flag, page) == CRTChartUpdateQueue::EPush::PostDrain)
        PostPrivateMessage(this, WM_UPDATE_GRAPH_DISPLAY, static_cast<WPARAM>(static_cast<unsigned int>(channelId)), 0);
}

void CRealTimeGraphWnd::UpdatePageChange(std::unique_ptr<SRealTimeChannelInfo> record)
{
    if (!record)
        return;
    // The page is taken out of the record, since the record dies at the end of this call and would
    // release the reference that now goes to the queue.
    CKyvPage* page = std::exchange(record->pPage, nullptr);
    m_queue.SetPendingPage(record->nChannelId, page);
}

void CRealTimeGraphWnd::UpdateChannelSelection(std::span<const SRealTimeChannelInfo* const> records)
{
    if (OnOwnThread())
        ApplyChannelSet(WM_UPDATE_CHANNEL_INFO, records);
    else
        QueueChannelSet(WM_UPDATE_CHANNEL_INFO, records);
}

void CRealTimeGraphWnd::UpdateChannelFullScale(std::span<const SRealTimeChannelInfo* const> records)
{
    if (OnOwnThread())
        ApplyChannelSet(WM_UPDATE_CHANNEL_FULL_SCALE, records);
    else
        QueueChannelSet(WM_UPDATE_CHANNEL_FULL_SCALE, records);
}

// Both kinds of change share one queue and one posted message. The kind itself travels in
// nMessage, so the handler need not learn it from the message.
void CRealTimeGraphWnd::QueueChannelSet(UINT message, std::span<const SRealTimeChannelInfo* const> records)
{
    CRTChartUpdateQueue::SChannelSetUpdate update;
    update.nMessage = message;
    update.records = Copies(records);
    if (m_queue.PushChannelSetUpdate(std::move(update)))
        PostPrivateMessage(this, WM_UPDATE_CHANNEL_INFO, 0, 0);
}

// Each update is applied with its own kind. One without records counts too: as a selection it
// removes every channel.
void CRealTimeGraphWnd::TakeChannelSets()
{
    for (const CRTChartUpdateQueue::SChannelSetUpdate& update : m_queue.TakeChannelSetUpdates())
        ApplyChannelSet(update.nMessage, Pointers(update.records));
}

void CRealTimeGraphWnd::ApplyChannelSet(UINT message, std::span<const SRealTimeChannelInfo* const> records)
{
    if (message == WM_UPDATE_CHANNEL_FULL_SCALE) {
        if (m_channels.ApplyFullScale(records))
            AnnounceChange(NDataModified::GraphPageControls);
        return;
    }
    UpdateChannelSelectionChange(records);
}

LRESULT CRealTimeGraphWnd::OnPrivateMessage(UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_UPDATE_GRAPH_DISPLAY: return OnUpdateGraphDisplay(static_cast<int>(static_cast<unsigned int>(wParam)));
    case WM_UPDATE_CHANNEL_INFO: TakeChannelSets(); return 0;
    default: return 0;
    }
}

LRESULT CRealTimeGraphWnd::OnUpdateGraphDisplay(int channelId)
{
    // DrawLine only ever sets this flag, so it must be cleared before the drain; a drain that
    // copies nothing then costs no redraw.
    m_bLinesDrawn = false;
    m_queue.Drain(channelId, *this);
    // One layout for every line the drain drew.
    if (std::exchange(m_bLinesDrawn, false))
        ShowDrawnLines();
    return 0;
}

void CRealTimeGraphWnd::UpdateChannelSelectionChange(std::span<const SRealTimeChannelInfo* const> records)
{
    // The curve-attribute sheet may show a curve of a channel that goes.
    if (auto* frame = GetFrameServices(this))
        frame->ResetCurveAttributeDialog(this, nullptr, -1, -1);
    // Removed channels leave their charts and go with their buffers and pages.
    Records removed = m_channels.RemoveMissing(records);
    // RemoveChannelAxes still reads the records, so they are destroyed only after this loop.
    for (const auto& channel : removed)
        RemoveChannelAxes(*channel);
    removed.clear();
    // With no channel left on an axis one chart is kept in view: the first visible one, or chart 0
    // when none is visible.
    if (!m_channels.AnyOnAxis() && GetChartCount() > 0) {
        CGraphChart* shown = GetLastVisibleChart() != nullptr ? GetChartAt(GetVisibleIndexToChartIndex(0)) : nullptr;
        (shown != nullptr ? shown : GetChartAt(0))->SetVisible(TRUE);
    }
    // Read before the new channels are appended, to tell whether a kept channel is still plotted.
    // If 1 and 2 are replaced by 3, nothing is, and 3, now at index 0, goes to the left Y axis of
    // chart 0 below. If 1 stays on its axis, 3 is added without one.
    const bool onAxis = m_channels.AnyOnAxis();
    m_channels.AppendNew(records);
    TakeChannelLabels();
    // Kept channels may have moved: their curves follow their new indexes.
    for (int i = 0; i < m_channels.GetCount(); ++i)
        IndexChannelCurves(*m_channels.GetAt(i));
    if (!onAxis && m_channels.GetCount() > 0)
        ChangeAxis(0, 0, CChartAxis::AXIS_LEFT_Y);
    // The queue drops removed channels' notices under its lock, so a push never meets a channel
    // that is being removed.
    const std::vector<int> ids = m_channels.GetIds();
    // m_channels already holds the new ids here, so a drain for a newly accepted channel finds its
    // record.
    m_queue.SetChannels(ids);
    UpdatePageChange(0);
    RecalcLayout();
    AnnounceChange(NDataModified::GraphPageControls);
}

// The page arrives with a reference. It passes to the channel, or is released here when the
// channel has gone in the meantime.
void CRealTimeGraphWnd::AdoptPage(int channelId, CKyvPage* page)
{
    SRealTimeChannelInfo* channel = m_channels.Find(channelId);
    if (channel == nullptr) {
        if (page != nullptr)
            page->Release();
        return;
    }
    channel->SetPage(page);
    channel->nPageChanged = 0;
    UpdateFirstLineChangeAfterPageChange(*channel);
}

void CRealTimeGraphWnd::DrawLine(int channelId, int count, int line, int flag)
{
    if (SRealTimeChannelInfo* channel = m_channels.Find(channelId); channel != nullptr && CopyLine(*channel, count, line, flag))
        m_bLinesDrawn = true;
}

int CRealTimeGraphWnd::GetPointsPerLine(int channelId)
{
    const SRealTimeChannelInfo* channel = m_channels.Find(channelId);
    return channel != nullptr && channel->pPage != nullptr ? GetPagePointsPerLine(*channel->pPage) : 0;
}

// The image flag and the curve count belong to the window, not to the channel, so the page adopted
// last sets them. Without a page both keep their values.
void CRealTimeGraphWnd::UpdateFirstLineChangeAfterPageChange(SRealTimeChannelInfo& channel)
{
    CQuonGraphWnd::UpdateFirstLineChangeAfterPageChange(channel);
    if (channel.pPage == nullptr)
        return;
    // An image page shows only its current line.
    if (channel.pPage->GetPageDataType() == OUTPUT_IMAGE_DATA) {
        m_nImagePage = 1;
        m_nCurvesToDisplay = 1;
    } else {
        m_nImagePage = 0;
        // At least one curve is shown, even when the page answers 0.
        m_nCurvesToDisplay = std::max(channel.pPage->GetCurvesToDisplay(), 1);
    }
}

// Lays out and redraws for this one line at once, unlike DrawLine, which leaves that to the end of
// the drain.
void CRealTimeGraphWnd::UpdateChannelDataToGraph(SRealTimeChannelInfo& channel, int count, int line, int flag)
{
    if (CopyLine(channel, count, line, flag))
        ShowDrawnLines();
}

bool CRealTimeGraphWnd::CopyLine(SRealTimeChannelInfo& channel, int count, int line, int flag)
{
    // The hook is told of the line even when the copy below then refuses it.
    if (m_pDrawHook != nullptr)
        m_pDrawHook->OnDrawLine(channel.pPage, line, count);
    const SLineCopy copy = CopyLineToChannel(channel, count, line, flag, m_nImagePage);
    if (copy.nCurve < 0)
        return false;
    m_nCurrentLine = line;
    // The count and flag are those the copy returned, which need not equal the arguments.
    SetPixelCount(channel, copy.nCurve, copy.nCount, copy.nFlag);
    return true;
}

void CRealTimeGraphWnd::ShowDrawnLines()
{
    RecalcLayout();
    Redraw();
    // With a cursor shown, new data may change the values under it, so listeners are told to read
    // them again.
    if (GetCursorMode() != 0)
        AnnounceChange(NDataModified::SelectedCurve);
}

// An image page shows one line only, so its curve is emptied when the line changes; other pages
// keep their curves.
void CRealTimeGraphWnd::OnLineNumberChange(int)
{
    if (m_nImagePage != 0)
        ClearData();
}

void CRealTimeGraphWnd::ClearData()
{
    ResetCurveData();
}

void CRealTimeGraphWnd::GetSharedXDataRange(float* min, float* max) const
{
    // The first channel that has a page gives the range for the whole window.
    const CKyvPage* page = nullptr;
    for (int i = 0; i < m_channels.GetCount() && page == nullptr; ++i)
        page = m_channels.GetAt(i)->pPage;
    if (GetSharedXDataRangeAutoScale() == 0 || page == nullptr) {
        CQuonGraphWnd::GetSharedXDataRange(min, max);
        return;
    }
    // With width 100, offset 10 and step -0.5 the ends are 10 and -40, swapped below to -40 and
    // 10. For an image page the same values give 0 to 50.
    tagRECT_SIZE rc;
    page->GetPageRect(rc);
    float step = page->GetXScale();
    float origin = page->GetXOffset();
    if (m_nImagePage != 0) {
        step = std::fabs(step);
        origin = 0.0f;
    }
    *min = origin;
    *max = origin + static_cast<float>(rc.width) * step;
    if (*min > *max)
        std::swap(*min, *max);
}
