/*
 * Hands pages and line marks from the putting threads to one taker, with at most one delivery
 * outstanding. The put that raises m_nPending from 0 to 1 returns true and its caller posts; later
 * puts only update what waits. Take empties everything and clears m_nPending in one locked step,
 * so a put falls either into that delivery or into a newly posted one.
 */
#include "orvane/realtime/RTImageInbox.h"

#include <algorithm>

#include "qmvfileformat/KyvPage.h"

CRTImageInbox::~CRTImageInbox()
{
    if (m_pPage != nullptr)
        m_pPage->Release();
}

bool CRTImageInbox::PutPage(CKyvPage* pPage)
{
    CKyvPage* replaced = nullptr;
    bool post = false;
    {
        std::lock_guard lock(m_lock);
        replaced = m_pPage;
        m_pPage = pPage;
        m_bPage = true;
        if (m_nPending == 0) {
            m_nPending = 1;
            post = true;
        }
        m_nMostPending = std::max(m_nMostPending, m_nPending);
    }
    // Releasing may delete the page: never under the lock.
    if (replaced != nullptr)
        replaced->Release();
    return post;
}

bool CRTImageInbox::MarkLines()
{
    std::lock_guard lock(m_lock);
    m_bLines = true;
    if (m_nPending != 0)
        return false;
    m_nPending = 1;
    m_nMostPending = std::max(m_nMostPending, m_nPending);
    return true;
}

CRTImageInbox::STaken CRTImageInbox::Take()
{
    std::lock_guard lock(m_lock);
    STaken taken{m_bPage, m_pPage, m_bLines};
    m_bPage = false;
    // The page's reference passes to the caller, who must release it.
    m_pPage = nullptr;
    m_bLines = false;
    m_nPending = 0;
    return taken;
}

int CRTImageInbox::GetPendingDeliveries() const
{
    std::lock_guard lock(m_lock);
    return m_nPending;
}

int CRTImageInbox::GetMostPendingDeliveries() const
{
    std::lock_guard lock(m_lock);
    return m_nMostPending;
}
