#include "kzo/model/KzoItemManager.h"

#include <mutex>

std::atomic<int32_t> CKzoItemManager::s_nItemCounter{0};
std::atomic<int32_t> CKzoItemManager::s_bInstanceCounting{0};

namespace {

std::mutex g_mutex;
std::unique_ptr<CKzoItemManager> g_pInstance;

}  // namespace

CKzoItemManager* CKzoItemManager::Instance()
{
    std::lock_guard lock(g_mutex);
    if (!g_pInstance)
        g_pInstance.reset(new CKzoItemManager);
    return g_pInstance.get();
}

void CKzoItemManager::Destroy()
{
    std::lock_guard lock(g_mutex);
    g_pInstance.reset();
}
