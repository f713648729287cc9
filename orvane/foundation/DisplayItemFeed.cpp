/*
 * Passes a display item's plain callback on to the step held by the feed given as context.
 */
#include "orvane/foundation/DisplayItemFeed.h"

int CDisplayItemFeed::Callback(void* pContext, int nCode, int nValue, void* pData, SSenderInfo* /*pSender*/)
{
    auto* feed = static_cast<CDisplayItemFeed*>(pContext);
    if (feed == nullptr)
        return 0;
    if (feed->m_step)
        feed->m_step(nCode, nValue, pData);
    // Relaxed order suffices for a counter; it publishes none of the step's data.
    feed->m_nFed.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

long CDisplayItemFeed::GetFedCount() const
{
    return m_nFed.load(std::memory_order_relaxed);
}
