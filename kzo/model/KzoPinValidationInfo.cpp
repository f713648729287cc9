/*
 * Keeps the connection rules of the pin types in one shared manager, created on first use, and
 * answers whether a rule lists a given type. g_pinRulesMutex guards the manager's creation and
 * destruction, while m_mutex guards the map inside it.
 */
#include "kzo/model/KzoPinValidationInfo.h"

#include <algorithm>

namespace {

std::mutex g_pinRulesMutex;
std::unique_ptr<CKzoPinValidationInfoManager> g_pPinRules;

}  // namespace

bool CKzoPinValidationInfo::IsConnectable(EKzoPinType type) const
{
    return std::find(m_lstConnectablePins.begin(), m_lstConnectablePins.end(), type) != m_lstConnectablePins.end();
}

CKzoPinValidationInfoManager* CKzoPinValidationInfoManager::Instance()
{
    // Check and creation happen under one lock, so threads arriving together get the same manager.
    // After Destroy, the next call builds a new one with no rules.
    std::lock_guard lock(g_pinRulesMutex);
    if (!g_pPinRules)
        g_pPinRules.reset(new CKzoPinValidationInfoManager);
    return g_pPinRules.get();
}

void CKzoPinValidationInfoManager::Destroy()
{
    std::lock_guard lock(g_pinRulesMutex);
    g_pPinRules.reset();
}

bool CKzoPinValidationInfoManager::AddPinValidationInfo(EKzoPinType type, const std::list<EKzoPinType>& connectable)
{
    std::lock_guard lock(m_mutex);
    if (m_mapInfo.count(type) != 0)
        return false;
    m_mapInfo.emplace(type, std::make_unique<CKzoPinValidationInfo>(connectable));
    return true;
}

CKzoPinValidationInfo* CKzoPinValidationInfoManager::GetPinValidationInfo(EKzoPinType type) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_mapInfo.find(type);
    return it == m_mapInfo.end() ? nullptr : it->second.get();
}

void CKzoPinValidationInfoManager::RemoveAllItems()
{
    std::lock_guard lock(m_mutex);
    m_mapInfo.clear();
}
