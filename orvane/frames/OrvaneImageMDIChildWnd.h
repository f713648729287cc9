#pragma once
// The base of the image child windows: the 3-D links of which the window is the 2-D side (one
// reference each) and the one link of which it is the 3-D side. The other operations are the
// image frames' to fill; here they do nothing and answer 0 or null.

#include <vector>

#include "orvane/frames/OrvaneMDIChildWnd.h"

class CImage2D3DLink;
struct tagSContrast;

namespace fotrix {
struct SPixMap;
}

class COrvaneImageMDIChildWnd : public COrvaneMDIChildWnd {
public:
    explicit COrvaneImageMDIChildWnd(QWidget* parent = nullptr);
    // Lets go of every link on both sides.
    ~COrvaneImageMDIChildWnd() override;

    virtual int CloseImageManipDlgs() { return 0; }
    virtual int SetContrast(const tagSContrast& /*contrast*/) { return 0; }
    virtual int SetContrastChanged(BOOL /*changed*/) { return 0; }
    virtual int UpdatePage() { return 0; }
    virtual int InvalidateImage() { return 0; }
    virtual int UpdatePlotAngle(float /*angle*/) { return 0; }
    virtual fotrix::SPixMap* GetPixMap() { return nullptr; }
    virtual int GetContrast(tagSContrast& /*contrast*/, BOOL /*flag*/) { return 0; }
    virtual int GetColorMapMode() { return 0; }
    // Drops the current 3-D-side link (it leaves its 2-D window, loses this window and this
    // window's reference), then holds link (null: none) with a reference of its own.
    virtual void SetImage2D3DLink(CImage2D3DLink* link);
    virtual CImage2D3DLink* CreateImage2D3DLink() { return nullptr; }
    virtual int UpdateAllImage2D3DLink() { return 0; }
    // ReleaseImage2D3DLink for every link of the 2-D list, then the list is empty.
    virtual void ReleaseAllImage2D3DLink();
    virtual int UpdateParentImageLink() { return 0; }
    virtual int UpdateAllPageViewLink() { return 0; }
    virtual int UpdateImagePage() { return 0; }
    // Clears the link's 2-D window, drops its reference and takes it out of the list; nothing
    // when the link is not listed.
    virtual void ReleaseImage2D3DLink(CImage2D3DLink* link);
    // The 3-D-side link.
    virtual CImage2D3DLink* GetImage2D3DLink() { return m_pImage2D3DLink; }

    // Lists a link of which this window is the 2-D side, with a reference; nothing for null or a
    // link listed already.
    void AddImage2D3DLink(CImage2D3DLink* link);
    const std::vector<CImage2D3DLink*>& GetImage2D3DLinkList() const { return m_lstImage2D3DLink; }

private:
    std::vector<CImage2D3DLink*> m_lstImage2D3DLink;   // one reference each
    CImage2D3DLink* m_pImage2D3DLink = nullptr;        // one reference
};
