#pragma once
// The top-level frame of one real-time chart display: one child frame that always fills it, with
// the chart window. The channel displays own it and call its entry points: UpdateChannelData and
// UpdatePageChange on the acquisition consumer threads (they only queue and post),
// UpdateChannelInfo and UpdateChannelFullScale on any thread (queued copies from other threads),
// the rest on the user-interface thread. Closing it only hides it while the hide-on-close flag is
// set, so data keep flowing in.

#include <memory>
#include <span>
#include <string>

#include "orvane/frames/KyvMDIFrameWnd.h"
#include "orvane/realtime/RealTimeChannelInfo.h"

class CMutationEvent;
class CQuonTracelWndSession;
class CRealTimeGraphMDIChildFrm;
class CRealTimeGraphWnd;
class QCloseEvent;

class CRealtimeGraphMainFrm : public CKyvMDIFrameWnd {
public:
    static constexpr int kMinInitialWidth = 600;
    static constexpr int kMinInitialHeight = 500;

    explicit CRealtimeGraphMainFrm(QWidget* parent = nullptr);
    ~CRealtimeGraphMainFrm() override;
    CRealtimeGraphMainFrm(const CRealtimeGraphMainFrm&) = delete;
    CRealtimeGraphMainFrm& operator=(const CRealtimeGraphMainFrm&) = delete;

    // Makes the child frame (CreateChildFrm) filling the client and links its event node below
    // the frame's; -1 when no child could be made.
    virtual int OnCreate();
    virtual std::wstring GetGraphTitleText() const { return L"XY Graph"; }
    virtual int GetFrameMinHeight() const { return 315; }
    virtual int GetFrameMinWidth() const { return 475; }
    virtual CRealTimeGraphMDIChildFrm* CreateChildFrm();

    // The minimum tracking size: the base values plus the extras derived frames set.
    void SetExtraMinSize(int width, int height);
    void ApplyMinTrackSize();

    CRealTimeGraphMDIChildFrm* GetChildFrame() const { return m_pChild; }
    CRealTimeGraphWnd* GetGraphWnd() const;
    void SetHideOnClose(BOOL on) { m_bHideOnClose = on; }
    BOOL GetHideOnClose() const { return m_bHideOnClose; }

    // The application's entry points.
    void UpdateChannelInfo(std::span<const SRealTimeChannelInfo* const> records);
    void UpdateChannelFullScale(std::span<const SRealTimeChannelInfo* const> records);
    void UpdatePageChange(std::unique_ptr<SRealTimeChannelInfo> record);
    void UpdateChannelData(int channelId, int count, int line, int flag, CKyvPage* page);
    void ClearData();
    void ClearDisplay();
    // User-interface thread: new labels for the channels of the records' ids, then a redraw.
    void ChangeChannelName(std::span<const SRealTimeChannelInfo* const> records);
    // The frame's window text and the chart title.
    void SetChartName(const std::wstring& name);

    // A new record (no reference taken yet) with the frame's placement, filled by the child; null
    // without a child.
    CQuonTracelWndSession* GetSession();
    // The child restores the chart; the placement is taken only for show command 1 (normal).
    void SetSession(const CQuonTracelWndSession& session);

    // Data-modified 43 (a chart pane shown or hidden): heard, nothing to do here.
    void OnChartPaneShown(CMutationEvent& event);
    const EVENT_CONNECTION* GetEventConnection() const override;
    static const EVENT_CONNECTION& GetClassEventConnection();

protected:
    // Hides while the hide-on-close flag is set; else a print preview shown ends, or the frame
    // closes.
    void closeEvent(QCloseEvent* event) override;

private:
    CRealTimeGraphMDIChildFrm* m_pChild = nullptr;   // owned by the MDI client
    BOOL m_bHideOnClose = 1;
    int m_nExtraHeight = 0;
    int m_nExtraWidth = 0;
};
