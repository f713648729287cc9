#pragma once
// The link between an image window (its 2-D side) and a 3-D view made from it: both windows and
// the page shown. The 2-D window's list holds one reference, the 3-D window another; each side
// clears its window in the link when it lets go.

#include "orvane/frames/PageViewLink.h"

class CKyvPage;
class COrvaneImageMDIChildWnd;

class CImage2D3DLink : public CPageViewLink {
public:
    CImage2D3DLink() = default;
    ~CImage2D3DLink() override;
    CImage2D3DLink(const CImage2D3DLink&) = delete;
    CImage2D3DLink& operator=(const CImage2D3DLink&) = delete;

    // The 3-D window shows the link's page again; 0 without a 3-D window.
    int UpdateTarget() override;
    // Asks the source window to let go of this link (which clears the source window here).
    void RemoveFromParent() override;

    COrvaneImageMDIChildWnd* GetSourceWnd() const { return m_pSourceWnd; }
    // The page is the source window's: a link that loses its source loses the page too.
    void SetSourceWnd(COrvaneImageMDIChildWnd* window)
    {
        m_pSourceWnd = window;
        if (window == nullptr)
            m_pPage = nullptr;
    }
    COrvaneImageMDIChildWnd* Get3DWnd() const { return m_p3DWnd; }
    void Set3DWnd(COrvaneImageMDIChildWnd* window) { m_p3DWnd = window; }
    CKyvPage* GetPage() const { return m_pPage; }
    void SetPage(CKyvPage* page) { m_pPage = page; }

private:
    COrvaneImageMDIChildWnd* m_pSourceWnd = nullptr;   // the 2-D window
    COrvaneImageMDIChildWnd* m_p3DWnd = nullptr;
    CKyvPage* m_pPage = nullptr;                       // not owned
};
