/*
 * Holds one automation server for the whole process behind a mutex and hands object creation on to
 * it.
 */
#include "kzo/items/Automation.h"

std::mutex CAutomation::s_mutex;
std::shared_ptr<IAutomationServer> CAutomation::s_pServer;

void CAutomation::RegisterServer(std::shared_ptr<IAutomationServer> pServer)
{
    std::lock_guard lock(s_mutex);
    s_pServer = std::move(pServer);
}

std::shared_ptr<IAutomationObject> CAutomation::CreateObject(std::wstring_view strProgID)
{
    std::shared_ptr<IAutomationServer> pServer;
    {
        // The copied pointer keeps the server alive while CreateObject runs outside the lock.
        std::lock_guard lock(s_mutex);
        pServer = s_pServer;
    }
    return pServer ? pServer->CreateObject(strProgID) : nullptr;
}
