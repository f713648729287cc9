#pragma once
// What the acquisition threads hand the real-time chart window: per channel, the line-progress
// notices not yet drawn and the page announced by the last page change, and the channel sets
// given from other threads. Any thread may put and never waits for the display: the lock is held
// only to look a channel up, push, read a length or pop, never while drawing. Only the
// user-interface thread drains.
//
// Each queued notice holds one reference on its page; the pending page holds one too. A notice
// of the same page and line as the last one queued replaces its count and flag, so a queue holds
// at most one notice per line of a page; at kMaxNotices the oldest is dropped and counted, and
// the count goes to the debug output at the next page change. At most one drain is posted per
// channel.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <vector>

#include "orvane/foundation/WindowMailbox.h"
#include "orvane/realtime/RealTimeChannelInfo.h"
#include "platform/Sync.h"
#include "platform/WinTypes.h"

class CKyvPage;

// One line-progress notice.
struct SUpdateData {
    int nLine = 0;
    int nCount = 0;      // points of the line acquired so far
    int nFlag = 0;       // direction
    CKyvPage* pPage = nullptr;   // one reference while queued
    uint32_t nPageChange = 0;    // the page change the notice follows
};

// What a drain calls, on the user-interface thread, with no lock held.
class IRTChartDrainTarget {
public:
    virtual ~IRTChartDrainTarget() = default;
    // The drain reached the first notice of the page announced last: the channel shows it from
    // now on and takes the reference; its old page goes.
    virtual void AdoptPage(int channelId, CKyvPage* page) = 0;
    // Draws one line of the channel's page with the count and flag of its last notice.
    virtual void DrawLine(int channelId, int count, int line, int flag) = 0;
    // Points per line of the channel's page: a line of that count is complete.
    virtual int GetPointsPerLine(int channelId) = 0;
};

class CRTChartUpdateQueue {
public:
    static constexpr size_t kMaxNotices = 16384;   // per channel

    enum class EPush {
        Unknown,     // no such channel, or a page no page change announced: nothing queued
        Queued,      // a drain is posted already
        PostDrain,   // the caller posts the drain for the channel
    };

    // A channel set given on another thread: owned copies of the records, applied in order.
    struct SChannelSetUpdate {
        UINT nMessage = 0;
        std::vector<std::unique_ptr<SRealTimeChannelInfo>> records;
    };

    CRTChartUpdateQueue() = default;
    // Releases every queued notice's and pending page's reference.
    ~CRTChartUpdateQueue();
    CRTChartUpdateQueue(const CRTChartUpdateQueue&) = delete;
    CRTChartUpdateQueue& operator=(const CRTChartUpdateQueue&) = delete;

    // User-interface thread. Channels not listed go with their notices and pending page; new ones
    // start with nothing shown.
    void SetChannels(std::span<const int> channelIds);
    bool HasChannel(int channelId) const;

    // Any thread.
    EPush PushNotice(int channelId, int count, int line, int flag, CKyvPage* page);
    // The page (with a reference the caller added, which the queue now owns) becomes the
    // channel's pending page; a pending page not yet shown is released. False for an unknown
    // channel, whose page is released at once.
    bool SetPendingPage(int channelId, CKyvPage* page);
    // True when the caller posts the channel-set delivery.
    bool PushChannelSetUpdate(SChannelSetUpdate update);

    // User-interface thread: draws the channel's queued lines into the target, at most the
    // notices queued when it starts. Lines are drawn once per run of one line, with the last
    // notice's count and flag; at the first notice of the pending page the line still being
    // gathered (not complete) is not drawn and the target adopts the page; notices of pages the
    // channel never showed are dropped.
    void Drain(int channelId, IRTChartDrainTarget& target);
    std::vector<SChannelSetUpdate> TakeChannelSetUpdates();

    // Notices queued for the channel now, the most any channel ever held, and those dropped at
    // the bound since the last page change.
    size_t GetLength(int channelId) const;
    size_t GetMostQueued() const;
    uint64_t GetDropped(int channelId) const;

private:
    struct SShown {
        CKyvPage* pPage = nullptr;   // no reference: the channel record holds it
        uint32_t nPageChange = 0;
    };
    struct SChannel {
        int nId = 0;
        std::deque<SUpdateData> notices;
        CKyvPage* pPending = nullptr;   // one reference
        uint32_t nPendingChange = 0;
        uint32_t nLastChange = 0;
        SShown shown;
        CDeliveryMark drain;   // one drain posted at a time
        uint64_t nDropped = 0;
    };

    SChannel* Find(int channelId);
    const SChannel* Find(int channelId) const;
    static void ReleaseAll(SChannel& channel, std::vector<CKyvPage*>& releases);

    mutable platform::CriticalSection m_lock;
    std::vector<SChannel> m_channels;   // few: looked up in order
    size_t m_nMostQueued = 0;
    std::vector<SChannelSetUpdate> m_channelSets;
    CDeliveryMark m_channelSetDelivery;
};

// The newest line number for the child frame's status bar: one delivery posted at a time, and it
// reads only the newest line. Any thread puts; the user-interface thread takes.
using CRTLatestLine = CWindowMailbox<int>;
