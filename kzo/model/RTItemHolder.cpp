#include "kzo/model/RTItemHolder.h"

#include <mutex>

namespace {

std::mutex g_mutex;
std::unique_ptr<CRTItemHolder> g_pInstance;

}  // namespace

CRTItemHolder* CRTItemHolder::GetInstance()
{
    std::lock_guard lock(g_mutex);
    if (!g_pInstance)
        g_pInstance.reset(new CRTItemHolder);
    return g_pInstance.get();
}

void CRTItemHolder::Destroy()
{
    std::lock_guard lock(g_mutex);
    g_pInstance.reset();
}
