#pragma once
// While it lives, the item manager counts no instances: for items made only to be looked at (a
// dialog's preview, a page's stand-in composite), which no instance limit may refuse or count.
//
// Threads: the user-interface thread (the flag is the process's).

#include <cstdint>

#include "kzo/model/KzoItemManager.h"

namespace App {

class CUncountedInstances {
public:
    CUncountedInstances() : m_bWas(CKzoItemManager::GetEnableInstacneCounting()) { CKzoItemManager::EnableInstacneCounting(0); }
    ~CUncountedInstances() { CKzoItemManager::EnableInstacneCounting(m_bWas); }
    CUncountedInstances(const CUncountedInstances&) = delete;
    CUncountedInstances& operator=(const CUncountedInstances&) = delete;

private:
    int32_t m_bWas;
};

}  // namespace App
