// The analysis image window's links to the graphs derived from it: the list that holds them, their
// recomputation when the page changes, and their hand-over to the graph window just opened.

#include <algorithm>
#include <vector>

#include <QGuiApplication>

#include "fotrix/ImageDisplayProcessor.h"
#include "orvane/analysis/ImageGraphLink.h"
#include "orvane/analysis/ImageMDIChildFrm.h"
#include "orvane/analysis/OrqGraphMDIChildFrm.h"
#include "orvane/analysis/OrqMDIFrameWnd.h"
#include "orvane/frames/Image2D3DLink.h"
#include "qmvfileformat/KyvPage.h"

// Keeps the graphs derived from this image in step with it. A link enters the list through
// AddImageGraphLink, which points it at this window and its current page; HandLinkToNewestGraph
// does that only once a graph window has really opened, then gives the graph the same link. When
// the page changes, UpdateAllPageViewLink passes it to the listed links and lets them recompute.
// Releasing a link takes it off the list and clears its way back to the window before Release is
// called.
bool CImageMDIChildFrm::IsShiftHeld()
{
    return (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier) != 0;
}

// Corrected data win over the page's own when present and not empty. The span only borrows the
// memory, so it must not outlive the pixmap or page behind it.
std::span<const int32_t> CImageMDIChildFrm::GetCurrentData() const
{
    if (m_pPixMap && m_pPixMap->pCorrectedData != nullptr && m_pPixMap->nCorrectedCount > 0)
        return {m_pPixMap->pCorrectedData.get(), m_pPixMap->nCorrectedCount};
    // A negative count becomes 0, since casting it to size_t would give a huge span.
    if (m_pPage && m_pPage->GetPageData() != nullptr)
        return {m_pPage->GetPageData(), static_cast<size_t>(std::max(0, m_pPage->GetPageDataCount()))};
    return {};
}

void CImageMDIChildFrm::AddImageGraphLink(CImageGraphLink* link)
{
    if (link == nullptr || std::ranges::find(m_lstImageGraphLink, link) != m_lstImageGraphLink.end())
        return;
    link->SetSourceWnd(this);
    if (m_pPage)
        link->SetSourcePage(*m_pPage);
    if (auto* histogram = dynamic_cast<CHistogramImageGraphLink*>(link))
        histogram->m_strImageWndGuid = m_strWindowGuid;
    m_lstImageGraphLink.push_back(link);
}

void CImageMDIChildFrm::ReleaseImageGraphLink(CImageGraphLink* link)
{
    const auto at = std::ranges::find(m_lstImageGraphLink, link);
    if (at == m_lstImageGraphLink.end())
        return;
    m_lstImageGraphLink.erase(at);
    if (link == m_pSectionLink)
        m_pSectionLink = nullptr;
    link->SetSourceWnd(nullptr);
    // A histogram without its window names the data modes again.
    if (auto* histogram = dynamic_cast<CHistogramImageGraphLink*>(link))
        histogram->m_strImageWndGuid.clear();
    link->Release();
}

void CImageMDIChildFrm::ReleaseAllImageGraphLink()
{
    // Each call erases the link it is given, so the list shrinks until the loop ends.
    while (!m_lstImageGraphLink.empty())
        ReleaseImageGraphLink(m_lstImageGraphLink.back());
}

QWidget* CImageMDIChildFrm::NewestWindow() const
{
    return m_pOrqFrame != nullptr ? m_pOrqFrame->GetLastNewWindow() : nullptr;
}

BOOL CImageMDIChildFrm::HandLinkToNewestGraph(CImageGraphLink* link, const QWidget* before)
{
    if (link == nullptr)
        return FALSE;
    // The caller notes the newest window before opening; meeting the same pointer again means that
    // nothing opened.
    QWidget* newest = NewestWindow();
    auto* graph = newest != before ? dynamic_cast<COrqGraphMDIChildFrm*>(newest) : nullptr;
    if (graph == nullptr) {
        // No graph took the link, so it is given up here and the caller must not use it after
        // FALSE.
        link->Release();
        return FALSE;
    }
    AddImageGraphLink(link);
    graph->SetImageGraphLink(link);
    return TRUE;
}

int CImageMDIChildFrm::UpdateAllPageViewLink()
{
    int updated = UpdateAllImage2D3DLink();
    if (!m_pPage)
        return updated;
    // A copy: a graph that closes while it updates lets go of its link.
    const std::vector<CImageGraphLink*> links = m_lstImageGraphLink;
    for (CImageGraphLink* link : links) {
        link->SetSourcePage(*m_pPage);
        updated += link->UpdateTarget() != 0 ? 1 : 0;
    }
    return updated;
}
