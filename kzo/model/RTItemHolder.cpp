/*
 * Creates the single instance on demand and frees it again, both under one mutex; pointers handed
 * out earlier dangle after Destroy, and the next GetInstance builds a fresh object.
 */
#include "kzo/model/RTItemHolder.h"

#include <mutex>

namespace {

std::mutex g_rtItemHolderMutex;
std::unique_ptr<CRTItemHolder> g_pRTItemHolder;

}  // namespace

CRTItemHolder* CRTItemHolder::GetInstance()
{
    std::lock_guard lock(g_rtItemHolderMutex);
    if (!g_pRTItemHolder)
        g_pRTItemHolder.reset(new CRTItemHolder);
    return g_pRTItemHolder.get();
}

void CRTItemHolder::Destroy()
{
    std::lock_guard lock(g_rtItemHolderMutex);
    g_pRTItemHolder.reset();
}
