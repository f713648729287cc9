// Properties that take effect on the controller the moment they are activated.

#include "hix/forth/ForthCommandGenerator.h"
#include "hix/link/LumoHWInterface.h"

bool CLumoHWInterface::ActivateProperty(CKzoItem* pItem, int nID, const CKzoParam& /*param*/)
{
    const std::shared_ptr<CForthCommandGenerator> pGenerator = GetGenerator();
    if (pGenerator == nullptr)
        return false;
    CommandList lines;
    pGenerator->GetActivatePropertyCommands(pItem, nID, 0, lines);
    if (lines.empty())
        return false;
    // The replies say nothing the caller could act on.
    for (const std::wstring& strLine : lines)
        ExecuteCommand(strLine, true, true);
    return true;
}
