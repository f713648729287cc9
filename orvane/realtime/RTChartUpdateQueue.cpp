/*
 * Passes page references and line notices from the acquisition threads to a drain of one channel
 * at a time. A notice is tied to a page by pointer and page-change number, so one page announced
 * twice counts as two pages. SetPendingPage advances the number, PushNotice stamps it on the
 * notice, and Drain compares it to tell lines of the shown page from the first line of the pending
 * one and from stale lines. References given up under the lock are carried out of it in local
 * variables and released afterwards, so a page's destruction cannot hold up a pushing thread.
 */
#include "orvane/realtime/RTChartUpdateQueue.h"

#include <algorithm>
#include <utility>

#include "platform/DebugOutput.h"
#include "platform/Format.h"
#include "qmvfileformat/KyvPage.h"

namespace {

void ReleasePages(const std::vector<CKyvPage*>& pages)
{
    for (CKyvPage* page : pages)
        page->Release();
}

}  // namespace

// Takes no lock, so no other thread may still be pushing when the queue goes.
CRTChartUpdateQueue::~CRTChartUpdateQueue()
{
    std::vector<CKyvPage*> releases;
    for (SChannel& channel : m_channels)
        ReleaseAll(channel, releases);
    ReleasePages(releases);
}

void CRTChartUpdateQueue::ReleaseAll(SChannel& channel, std::vector<CKyvPage*>& releases)
{
    for (const SUpdateData& notice : channel.notices)
        releases.push_back(notice.pPage);
    channel.notices.clear();
    if (channel.pPending != nullptr)
        releases.push_back(std::exchange(channel.pPending, nullptr));
}

CRTChartUpdateQueue::SChannel* CRTChartUpdateQueue::Find(int channelId)
{
    for (SChannel& channel : m_channels)
        if (channel.nId == channelId)
            return &channel;
    return nullptr;
}

const CRTChartUpdateQueue::SChannel* CRTChartUpdateQueue::Find(int channelId) const
{
    for (const SChannel& channel : m_channels)
        if (channel.nId == channelId)
            return &channel;
    return nullptr;
}

// Builds the new list in the given order. With channels 5 and 7 known and 3, 3, 5 given, 3 starts
// fresh, the second 3 is skipped, 5 moves over with its whole record, and 7 gives up its
// references.
void CRTChartUpdateQueue::SetChannels(std::span<const int> channelIds)
{
    std::vector<CKyvPage*> releases;
    {
        platform::CriticalSection::Lock lock(m_lock);
        std::vector<SChannel> channels;
        channels.reserve(channelIds.size());
        for (int id : channelIds) {
            const bool listed = std::any_of(channels.begin(), channels.end(), [id](const SChannel& c) { return c.nId == id; });
            if (listed)
                continue;
            if (SChannel* existing = Find(id)) {
                channels.push_back(std::move(*existing));
                // Moved from: emptied so that it releases nothing twice below.
                existing->notices.clear();
                existing->pPending = nullptr;
            } else {
                SChannel fresh;
                fresh.nId = id;
                channels.push_back(std::move(fresh));
            }
        }
        for (SChannel& old : m_channels)
            ReleaseAll(old, releases);
        m_channels = std::move(channels);
    }
    ReleasePages(releases);
}

bool CRTChartUpdateQueue::HasChannel(int channelId) const
{
    platform::CriticalSection::Lock lock(m_lock);
    return Find(channelId) != nullptr;
}

CRTChartUpdateQueue::EPush CRTChartUpdateQueue::PushNotice(int channelId, int count, int line, int flag, CKyvPage* page)
{
    CKyvPage* dropped = nullptr;
    bool post = false;
    {
        platform::CriticalSection::Lock lock(m_lock);
        SChannel* channel = Find(channelId);
        if (channel == nullptr || page == nullptr)
            return EPush::Unknown;
        // The pending page is tested first: when the shown page is announced again, its new
        // notices get the new number and lead to an adoption instead of counting as old lines.
        uint32_t change = 0;
        if (channel->pPending != nullptr && page == channel->pPending)
            change = channel->nPendingChange;
        else if (channel->shown.pPage != nullptr && page == channel->shown.pPage)
            change = channel->shown.nPageChange;
        else
            return EPush::Unknown;

        std::deque<SUpdateData>& notices = channel->notices;
        // Compares with the last notice alone, which keeps the order of lines. The queued entry
        // already holds a reference on the page, so replacing its numbers adds none.
        if (!notices.empty() && notices.back().pPage == page && notices.back().nPageChange == change &&
            notices.back().nLine == line) {
            notices.back().nCount = count;
            notices.back().nFlag = flag;
        } else {
            // Makes room before the push, so the length never passes kMaxNotices. The newest
            // notices matter to the display, hence the oldest goes.
            if (notices.size() >= kMaxNotices) {
                dropped = notices.front().pPage;
                notices.pop_front();
                ++channel->nDropped;
            }
            page->AddRef();
            notices.push_back(SUpdateData{line, count, flag, page, change});
            m_nMostQueued = std::max(m_nMostQueued, notices.size());
        }
        // The mark is set under the same lock as the push. Drain clears it before it counts, so a
        // notice falls either into that count or under a newly posted drain.
        post = channel->drain.Set();
    }
    if (dropped != nullptr)
        dropped->Release();
    return post ? EPush::PostDrain : EPush::Queued;
}

bool CRTChartUpdateQueue::SetPendingPage(int channelId, CKyvPage* page)
{
    CKyvPage* released = nullptr;
    uint64_t dropped = 0;
    bool known = false;
    {
        platform::CriticalSection::Lock lock(m_lock);
        if (SChannel* channel = Find(channelId)) {
            known = true;
            // Notices queued for the replaced page stay where they are: their number no longer
            // matches, and Drain drops them as stale.
            released = std::exchange(channel->pPending, page);
            channel->nPendingChange = ++channel->nLastChange;
            dropped = std::exchange(channel->nDropped, 0);
        } else {
            released = page;
        }
    }
    if (released != nullptr)
        released->Release();
    if (dropped != 0)
        platform::DebugOutput(platform::Format(L"Real-time chart: %I64u line notices of channel %X dropped while the display was busy",
                                               static_cast<unsigned long long>(dropped), static_cast<unsigned int>(channelId)));
    return known;
}

bool CRTChartUpdateQueue::PushChannelSetUpdate(SChannelSetUpdate update)
{
    platform::CriticalSection::Lock lock(m_lock);
    m_channelSets.push_back(std::move(update));
    return m_channelSetDelivery.Set();
}

std::vector<CRTChartUpdateQueue::SChannelSetUpdate> CRTChartUpdateQueue::TakeChannelSetUpdates()
{
    platform::CriticalSection::Lock lock(m_lock);
    // Cleared together with the taking: a set pushed afterwards asks for a delivery of its own.
    m_channelSetDelivery.Clear();
    return std::exchange(m_channelSets, {});
}

void CRTChartUpdateQueue::Drain(int channelId, IRTChartDrainTarget& target)
{
    // The budget is the length at the start, so steady pushing cannot keep the user-interface
    // thread in here.
    size_t budget = 0;
    {
        platform::CriticalSection::Lock lock(m_lock);
        SChannel* channel = Find(channelId);
        if (channel == nullptr)
            return;
        channel->drain.Clear();
        budget = channel->notices.size();
    }

    bool remembered = false;
    SUpdateData line;
    const auto drawRemembered = [&] {
        if (remembered && line.nCount > 0)
            target.DrawLine(channelId, line.nCount, line.nLine, line.nFlag);
        remembered = false;
    };

    while (budget > 0) {
        enum class EFront { Shown, Adopt, Stale } kind = EFront::Stale;
        SUpdateData front;
        CKyvPage* adopted = nullptr;
        {
            platform::CriticalSection::Lock lock(m_lock);
            // Looked up anew on each turn: the target's calls run without the lock and may change
            // the channel list, which would leave an old pointer dangling.
            SChannel* channel = Find(channelId);
            if (channel == nullptr || channel->notices.empty())
                break;
            front = channel->notices.front();
            if (channel->shown.pPage != nullptr && front.pPage == channel->shown.pPage &&
                front.nPageChange == channel->shown.nPageChange) {
                kind = EFront::Shown;
                channel->notices.pop_front();
            } else if (channel->pPending != nullptr && front.pPage == channel->pPending &&
                       front.nPageChange == channel->nPendingChange) {
                // The notice stays: it is drawn on the new page.
                kind = EFront::Adopt;
                // The pending page's reference leaves the queue here and goes to the target
                // through AdoptPage. The budget is not reduced, since the same notice comes up
                // again as a shown one on the next turn.
                adopted = std::exchange(channel->pPending, nullptr);
                channel->shown = SShown{adopted, channel->nPendingChange};
            } else {
                channel->notices.pop_front();
            }
        }
        switch (kind) {
        case EFront::Shown:
            --budget;
            if (remembered && line.nLine != front.nLine)
                drawRemembered();
            line = front;
            remembered = true;
            front.pPage->Release();   // the channel record holds the page it shows
            break;
        case EFront::Stale:
            --budget;
            front.pPage->Release();
            break;
        case EFront::Adopt:
            // A line complete on the old page is drawn; the one still being gathered is not.
            if (remembered && line.nCount >= target.GetPointsPerLine(channelId))
                drawRemembered();
            remembered = false;
            // Called after GetPointsPerLine, which must still answer for the old page: of 512
            // points, a remembered line with 512 is drawn and one with 300 is not.
            target.AdoptPage(channelId, adopted);
            break;
        }
    }
    drawRemembered();
}

size_t CRTChartUpdateQueue::GetLength(int channelId) const
{
    platform::CriticalSection::Lock lock(m_lock);
    const SChannel* channel = Find(channelId);
    return channel != nullptr ? channel->notices.size() : 0;
}

size_t CRTChartUpdateQueue::GetMostQueued() const
{
    platform::CriticalSection::Lock lock(m_lock);
    return m_nMostQueued;
}

uint64_t CRTChartUpdateQueue::GetDropped(int channelId) const
{
    platform::CriticalSection::Lock lock(m_lock);
    const SChannel* channel = Find(channelId);
    return channel != nullptr ? channel->nDropped : 0;
}
