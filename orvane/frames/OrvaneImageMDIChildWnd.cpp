/*
 * Keeps references and window pointers in step for the links between 2-D and 3-D windows. A window
 * holds one reference to each link it lists or follows, and gives it back only after clearing the
 * window pointer on its side.
 */
#include "orvane/frames/OrvaneImageMDIChildWnd.h"

#include <algorithm>

#include "orvane/frames/Image2D3DLink.h"

COrvaneImageMDIChildWnd::COrvaneImageMDIChildWnd(QWidget* parent) : COrvaneMDIChildWnd(parent) {}

COrvaneImageMDIChildWnd::~COrvaneImageMDIChildWnd()
{
    // Not the virtual forms: a derived window is gone already.
    COrvaneImageMDIChildWnd::SetImage2D3DLink(nullptr);
    COrvaneImageMDIChildWnd::ReleaseAllImage2D3DLink();
}

void COrvaneImageMDIChildWnd::SetImage2D3DLink(CImage2D3DLink* link)
{
    if (link == m_pImage2D3DLink)
        return;
    if (CImage2D3DLink* old = m_pImage2D3DLink) {
        // Cleared before the calls on the old link, so that a call coming back here no longer
        // finds it as the current one.
        m_pImage2D3DLink = nullptr;
        old->RemoveFromParent();
        old->Set3DWnd(nullptr);
        old->Release();
    }
    m_pImage2D3DLink = link;
    if (link != nullptr) {
        link->AddRef();
        link->Set3DWnd(this);
    }
}

void COrvaneImageMDIChildWnd::ReleaseAllImage2D3DLink()
{
    // Works on a swapped-out copy: a link that calls back into ReleaseImage2D3DLink meets an empty
    // list and cannot disturb this loop.
    std::vector<CImage2D3DLink*> links;
    links.swap(m_lstImage2D3DLink);
    for (CImage2D3DLink* link : links) {
        link->SetSourceWnd(nullptr);
        link->Release();
    }
}

void COrvaneImageMDIChildWnd::ReleaseImage2D3DLink(CImage2D3DLink* link)
{
    const auto found = std::find(m_lstImage2D3DLink.begin(), m_lstImage2D3DLink.end(), link);
    if (found == m_lstImage2D3DLink.end())
        return;
    m_lstImage2D3DLink.erase(found);
    link->SetSourceWnd(nullptr);
    link->Release();
}

void COrvaneImageMDIChildWnd::AddImage2D3DLink(CImage2D3DLink* link)
{
    if (link == nullptr || std::find(m_lstImage2D3DLink.begin(), m_lstImage2D3DLink.end(), link) != m_lstImage2D3DLink.end())
        return;
    link->AddRef();
    link->SetSourceWnd(this);
    m_lstImage2D3DLink.push_back(link);
}
