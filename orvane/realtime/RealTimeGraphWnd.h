#pragma once
// The real-time chart window: draws the last N acquired lines of each channel's page as N curves.
// Its entry points take the acquisition consumer threads: UpdateChannelData and UpdatePageChange
// only queue (CRTChartUpdateQueue) and post one drain per channel; UpdateChannelInfo and
// UpdateChannelFullScale run at once on the user-interface thread and, from any other, queue
// owned copies of the records and post them. Everything else, the drain and all drawing, runs on
// the user-interface thread.

#include <memory>
#include <span>
#include <vector>

#include "orvane/foundation/PrivateMessage.h"
#include "orvane/realtime/QuonGraphWnd.h"
#include "orvane/realtime/RTChartUpdateQueue.h"

class CKyvPage;

// Sees each line the window draws, on the user-interface thread, before it is copied; it may
// hold the thread (tests).
class IRTChartDrawHook {
public:
    virtual ~IRTChartDrawHook() = default;
    virtual void OnDrawLine(CKyvPage* page, int line, int count) = 0;
};

class CRealTimeGraphWnd : public CQuonGraphWnd, public IPrivateMessageReceiver, private IRTChartDrainTarget {
public:
    static constexpr UINT WM_UPDATE_CHANNEL_INFO = WM_APP + 0x09;
    static constexpr UINT WM_UPDATE_GRAPH_DISPLAY = WM_APP + 0x0A;
    static constexpr UINT WM_UPDATE_PAGE_CHANGE = WM_APP + 0x0B;
    static constexpr UINT WM_UPDATE_CHANNEL_FULL_SCALE = WM_APP + 0x16;

    // A channel of this window. Its notice queue stays in the window's update queue, found by
    // the channel id under the queue lock, so that acquisition threads never touch the record.
    struct SPageChannelInfo : SRealTimeChannelInfo {};

    CRealTimeGraphWnd();
    ~CRealTimeGraphWnd() override;
    std::unique_ptr<SRealTimeChannelInfo> CreateChannelInfo() const override;
    CRealTimeGraphWnd(const CRealTimeGraphWnd&) = delete;
    CRealTimeGraphWnd& operator=(const CRealTimeGraphWnd&) = delete;

    // Any thread. A notice of the line's progress; unknown channels and pages no page change
    // announced are dropped.
    void UpdateChannelData(int channelId, int count, int line, int flag, CKyvPage* page);
    // Any thread. The record (id and page, one page reference added by the caller) is the
    // window's from now on: its page becomes the channel's pending page.
    void UpdatePageChange(std::unique_ptr<SRealTimeChannelInfo> record);
    using CQuonGraphWnd::UpdatePageChange;
    // Any thread: a channel-set change (kept, removed and new channels by id).
    void UpdateChannelSelection(std::span<const SRealTimeChannelInfo* const> records);
    // Any thread: unit and full scale of the channels of each record's type.
    void UpdateChannelFullScale(std::span<const SRealTimeChannelInfo* const> records);

    // User-interface thread.
    LRESULT OnPrivateMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Drains the channel's notices, then one new layout and redraw for the lines drawn.
    LRESULT OnUpdateGraphDisplay(int channelId);
    virtual void UpdateChannelSelectionChange(std::span<const SRealTimeChannelInfo* const> records);
    // Copies the line into the channel's buffers (the count values the notice covers), then a
    // new layout and a redraw.
    virtual void UpdateChannelDataToGraph(SRealTimeChannelInfo& channel, int count, int line, int flag);
    virtual void OnLineNumberChange(int line);
    void UpdateFirstLineChangeAfterPageChange(SRealTimeChannelInfo& channel) override;
    // With X auto-scale and a channel showing a page: the page's X extent, origin to origin + X
    // size x step (from 0 with the absolute step for an image page), low end first.
    void GetSharedXDataRange(float* min, float* max) const override;
    // Pixel counts of every curve of every channel to 0.
    void ClearData();

    int GetNoOfCurvesToDisplay() const { return m_nCurvesToDisplay; }
    int GetImagePageFlag() const { return m_nImagePage; }
    CRTChartUpdateQueue& GetUpdateQueue() { return m_queue; }
    // Null for none; the hook must outlive its setting.
    void SetDrawHook(IRTChartDrawHook* hook) { m_pDrawHook = hook; }

private:
    using Records = std::vector<std::unique_ptr<SRealTimeChannelInfo>>;
    static std::vector<const SRealTimeChannelInfo*> Pointers(const Records& records);
    static Records Copies(std::span<const SRealTimeChannelInfo* const> records);
    bool OnOwnThread() const;
    void QueueChannelSet(UINT message, std::span<const SRealTimeChannelInfo* const> records);
    void ApplyChannelSet(UINT message, std::span<const SRealTimeChannelInfo* const> records);
    void TakeChannelSets();
    // The line copied into the channel's buffers and its curves told the count; false when the
    // page has no such line.
    bool CopyLine(SRealTimeChannelInfo& channel, int count, int line, int flag);
    // A new layout and a redraw for the lines copied.
    void ShowDrawnLines();

    // The drain's calls.
    void AdoptPage(int channelId, CKyvPage* page) override;
    void DrawLine(int channelId, int count, int line, int flag) override;
    int GetPointsPerLine(int channelId) override;

    CRTChartUpdateQueue m_queue;
    int m_nCurvesToDisplay = 2;
    int m_nImagePage = 0;
    IRTChartDrawHook* m_pDrawHook = nullptr;   // not owned
    bool m_bLinesDrawn = false;                // the running drain copied a line
};
