/*
 * Forwards the link's requests to its two windows, doing nothing where the window concerned is
 * null.
 */
#include "orvane/frames/Image2D3DLink.h"

#include "orvane/frames/OrvaneImageMDIChildWnd.h"

CImage2D3DLink::~CImage2D3DLink() = default;

void CImage2D3DLink::RemoveFromParent()
{
    if (m_pSourceWnd != nullptr)
        m_pSourceWnd->ReleaseImage2D3DLink(this);
}

int CImage2D3DLink::UpdateTarget()
{
    return m_p3DWnd != nullptr ? m_p3DWnd->UpdateImagePage() : 0;
}
