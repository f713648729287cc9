#pragma once
// The window side of a draw-object tree for tests: a root object that supplies the client
// rectangle and records every UpdateDisplay and UpdateData that bubbles up to it, and a window
// that records the mouse capture.

#include <vector>

#include "orvane/image/KyvDrawObject.h"
#include "zam/TWin.h"

class CCaptureRecordingWnd : public CTWin {
public:
    void GetClientRect(RECT& rect) const override { rect = m_client; }
    void SetCapture() override
    {
        m_bCapture = true;
        ++m_nCaptures;
    }
    void ReleaseCapture() override
    {
        if (m_bCapture)
            ++m_nReleases;
        m_bCapture = false;
    }
    BOOL HasCapture() const override { return m_bCapture ? TRUE : FALSE; }

    RECT m_client{0, 0, 100, 100};
    bool m_bCapture = false;
    int m_nCaptures = 0;
    int m_nReleases = 0;
};

class CRecordingDrawRoot : public CKyvDrawObject {
public:
    struct SData {
        int nKind;
        CKyvDrawObject* pObj;
    };

    explicit CRecordingDrawRoot(CTRectF client = CTRectF(0.0f, 0.0f, 100.0f, 100.0f)) : m_rcClient(client)
    {
        SetWindow(&m_wnd);
    }
    ~CRecordingDrawRoot() override
    {
        // The tree's links are not owned: the test's objects unlink themselves here.
        while (GetFirst() != nullptr)
            RemoveChild(GetFirst());
    }

    void UpdateDisplay(CKyvDrawObject* pObj) override { m_displayed.push_back(pObj); }
    void UpdateData(int kind, CKyvDrawObject* pObj) override { m_data.push_back({kind, pObj}); }
    void UpdateCursor(CKyvDrawObject* pObj) override { m_cursors.push_back(pObj); }
    void GetRect(CTRectF& r) override { r = m_rcClient; }

    CTRectF m_rcClient;
    CCaptureRecordingWnd m_wnd;
    std::vector<CKyvDrawObject*> m_displayed;
    std::vector<SData> m_data;
    std::vector<CKyvDrawObject*> m_cursors;
};
