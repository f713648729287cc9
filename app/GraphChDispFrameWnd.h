#pragma once
// The top-level frame of a chart channel display: the real-time chart frame with the way back to
// its display object. Closing it lets the display keep its chart settings and then hides it, so
// the channels keep flowing in; destroying it closes the display.
//
// Threads: as CRealtimeGraphMainFrm.

#include "orvane/realtime/RealtimeGraphMainFrm.h"

class CGraphChDispUI;

class CGraphChDispFrameWnd : public CRealtimeGraphMainFrm {
public:
    explicit CGraphChDispFrameWnd(QWidget* parent = nullptr);
    ~CGraphChDispFrameWnd() override;
    CGraphChDispFrameWnd(const CGraphChDispFrameWnd&) = delete;
    CGraphChDispFrameWnd& operator=(const CGraphChDispFrameWnd&) = delete;

    // Not owned: the display owns the frame.
    void SetDisplay(CGraphChDispUI* pDisplay) { m_pDisplay = pDisplay; }
    CGraphChDispUI* GetDisplay() const { return m_pDisplay; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    CGraphChDispUI* m_pDisplay = nullptr;
};
