#pragma once
// A canvas that records every raw handler the window calls and answers as the test says; the
// rest is the real canvas. Install it with InstallRecordingCanvas on a window before creation.

#include <string>
#include <vector>

#include "zam/InputState.h"
#include "zam/TDCanvas.h"

class CTDWindow;

class CRecordingCanvas : public CTDCanvas {
public:
    struct SCall {
        std::string name;
        unsigned nFlags = 0;
        float x = 0;
        float y = 0;
        unsigned nChar = 0;
        int nDelta = 0;
    };

    CRecordingCanvas() { ++ms_nLiving; }
    ~CRecordingCanvas() override { --ms_nLiving; }

    // Records the point; answers m_nToolHit with m_toolText over m_toolRect.
    intptr_t OnToolHitTest(CPoint point, TOOLINFO* info) override;
    int OnInitialUpdate() override;
    int OnSetCursor(const CTPointF& point, unsigned hitTest) override;
    int OnContextMenu(CWnd* wnd, CPoint screenPoint) override;
    int OnMouseMove(unsigned flags, const CTPointF& point) override;
    int OnMouseWheel(unsigned flags, short delta, const CTPointF& point) override;
    int OnLButtonDown(unsigned flags, const CTPointF& point) override;
    int OnLButtonUp(unsigned flags, const CTPointF& point) override;
    int OnLButtonDblClk(unsigned flags, const CTPointF& point) override;
    int OnRButtonDown(unsigned flags, const CTPointF& point) override;
    int OnRButtonUp(unsigned flags, const CTPointF& point) override;
    int OnRButtonDblClk(unsigned flags, const CTPointF& point) override;
    int OnMButtonDown(unsigned flags, const CTPointF& point) override;
    int OnMButtonUp(unsigned flags, const CTPointF& point) override;
    int OnMButtonDblClk(unsigned flags, const CTPointF& point) override;
    int OnKeyDown(unsigned nChar, unsigned nRepCnt, unsigned nFlags) override;
    int OnKeyUp(unsigned nChar, unsigned nRepCnt, unsigned nFlags) override;
    void OnKillFocus() override;

    // Names of the calls, in order.
    std::vector<std::string> Names() const;
    int Count(const std::string& name) const;

    std::vector<SCall> m_calls;
    int m_nInitialUpdateResult = 1;
    unsigned m_nCursor = IDC_ARROW;   // what OnSetCursor asks for
    int m_nHandled = 1;               // what the mouse and key handlers answer
    intptr_t m_nToolHit = -1;         // what OnToolHitTest answers
    std::wstring m_toolText;
    RECT m_toolRect{};

    static int ms_nLiving;

private:
    int Record(const char* name, unsigned flags, const CTPointF& point);
};

// The creator a window's factory calls for "CTDCanvas"; the next canvas it makes takes these
// settings. null is given when ms_bGiveNull is set.
struct SRecordingCanvasCreator {
    static bool ms_bGiveNull;
    static int ms_nInitialUpdateResult;
    static void* Create(const wchar_t* name, void* parameter);
};

void InstallRecordingCanvas(CTDWindow& window);
