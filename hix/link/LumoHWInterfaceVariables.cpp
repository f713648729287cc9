// Item parameters that live in controller variables: storing the PC's values into them, reading
// a parameter back, and sending the physical full scale of the signals that follow an item.

#include <memory>
#include <optional>
#include <string>

#include "hix/forth/ForthCommandGenerator.h"
#include "hix/link/LumoHWInterface.h"
#include "kzo/model/KzoItem.h"
#include "platform/Text.h"

namespace {

// The longest read-back text handed on; a longer reply is cut.
constexpr size_t kMaxPropertyValueLength = 1023;

}  // namespace

std::wstring CLumoHWInterface::GetPropertyValueFromHW(CKzoItem* pItem, const CKzoParam& param)
{
    const std::shared_ptr<CForthCommandGenerator> pGenerator = GetGenerator();
    if (pItem == nullptr || pGenerator == nullptr)
        return {};
    const std::wstring strQuery = pGenerator->GetPropertyQueryCommand(pItem, param);
    if (strQuery.empty())
        return {};
    // No reply reads as no value.
    const std::optional<std::string> reply = ExecuteCommand(strQuery, true, true);
    if (!reply)
        return {};
    std::wstring strValue = platform::FromWindows1252(*reply);
    if (strValue.size() > kMaxPropertyValueLength)
        strValue.resize(kMaxPropertyValueLength);
    return strValue;
}

int CLumoHWInterface::SetHardwarespaceVariables(CKzoItem* pItem, const CKzoParam& param)
{
    if (pItem == nullptr)
        return kDone;
    std::lock_guard lock(m_csConfig);
    if (const std::shared_ptr<CForthCommandGenerator> pGenerator = m_pCmdGenerator)
        pGenerator->GetSetHardwareSpaceVariableCommands(pItem, param, m_lstPendingCommands);
    return SendPendingCommands();
}

int CLumoHWInterface::SetHardwarespaceVariables(CKzoItem* pItem)
{
    if (pItem == nullptr)
        return kDone;
    std::lock_guard lock(m_csConfig);
    m_lstPendingCommands.clear();
    if (const std::shared_ptr<CForthCommandGenerator> pGenerator = m_pCmdGenerator)
        m_lstPendingCommands = pGenerator->GetSetItemHardwareSpaceVariableCommands(pItem);
    return SendPendingCommands();
}

int CLumoHWInterface::UpdateHWScaling(CKzoItem* pItem)
{
    if (pItem == nullptr)
        return kDone;
    // Fill and send as one, so another operation's lines never mix with these.
    std::lock_guard lock(m_csConfig);
    if (const std::shared_ptr<CForthCommandGenerator> pGenerator = m_pCmdGenerator)
        pGenerator->GetUpdateHWScalingCommands(pItem, m_lstPendingCommands);
    return m_lstPendingCommands.empty() ? kDone : SendPendingCommands();
}
