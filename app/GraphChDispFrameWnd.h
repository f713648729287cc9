#pragma once
// The top-level frame of a chart channel display: the real-time chart frame with the way back to
// its display object. Closing it lets the display keep its chart settings and then hides it, so
// the channels keep flowing in; destroying it closes the display. It counts, on each of its
// channels' data items, the charts that show the channel.
//
// Threads: as CRealtimeGraphMainFrm.

#include "orvane/realtime/RealtimeGraphMainFrm.h"

class CGraphChDispUI;
class CMutationEvent;

class CGraphChDispFrameWnd : public CRealtimeGraphMainFrm {
public:
    explicit CGraphChDispFrameWnd(QWidget* parent = nullptr);
    ~CGraphChDispFrameWnd() override;
    CGraphChDispFrameWnd(const CGraphChDispFrameWnd&) = delete;
    CGraphChDispFrameWnd& operator=(const CGraphChDispFrameWnd&) = delete;

    // Not owned: the display owns the frame.
    void SetDisplay(CGraphChDispUI* pDisplay) { m_pDisplay = pDisplay; }
    CGraphChDispUI* GetDisplay() const { return m_pDisplay; }

    // Data-modified 40 at the root: a chart now shows another channel; the values point at the
    // channel ids (int) before and after, null or -1 for none. The display's data item of the
    // old channel loses a use, the new one's gains one.
    void OnChartShown(CMutationEvent& event);
    const EVENT_CONNECTION* GetEventConnection() const override;
    static const EVENT_CONNECTION& GetClassEventConnection();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    CGraphChDispUI* m_pDisplay = nullptr;
};
