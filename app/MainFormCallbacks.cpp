#include "app/MainFormCallbacks.h"

#include <atomic>

namespace App {

namespace {

std::atomic<IMainFormCallbacks*> s_pCallbacks{nullptr};

}  // namespace

void SetMainFormCallbacks(IMainFormCallbacks* pCallbacks)
{
    s_pCallbacks = pCallbacks;
}

IMainFormCallbacks* GetMainFormCallbacks()
{
    return s_pCallbacks.load();
}

}  // namespace App
