/*
 * Holds one process-wide hook; Reach copies it once, so the null check and the call see the same
 * pointer.
 */
#include "kzohistory/HistoryTestPoints.h"

#include <atomic>

namespace history_points {

namespace {

std::atomic<PointHook> g_hook{nullptr};

}  // namespace

void SetHookForTesting(PointHook hook)
{
    g_hook = hook;
}

void Reach(const char* pszPoint)
{
    if (const PointHook hook = g_hook.load(std::memory_order_relaxed))
        hook(pszPoint);
}

}  // namespace history_points
