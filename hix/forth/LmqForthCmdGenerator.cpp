#include "hix/forth/LmqForthCmdGenerator.h"

#include "hix/link/CommunicationLayer.h"

CLmqForthCmdGenerator::CLmqForthCmdGenerator() = default;

CLmqForthCmdGenerator::~CLmqForthCmdGenerator() = default;

std::wstring CLmqForthCmdGenerator::FormatParamValue(CKzoParam /*param*/, CKzoItem* /*pItem*/,
                                                     CKzoItem* /*pProcItem*/, int /*bProcedure*/,
                                                     bool /*bTruthWords*/, int32_t /*nIndex*/)
{
    return {};
}

CommandList CLmqForthCmdGenerator::GetSetPropertyCommands(CKzoItem* /*pItem*/, int /*bProcedure*/,
                                                          int32_t /*nStateID*/, ParamCommandList* /*pRecords*/,
                                                          int32_t /*nNotifyID*/, CActionPrimitive* /*pActionItem*/,
                                                          bool /*bSilent*/)
{
    return {};
}

void CLmqForthCmdGenerator::GetLoopCommands(CKzoItem* /*pItem*/, CommandList* /*pList*/, bool /*bBegin*/,
                                            bool /*bNested*/)
{
}

int CLmqForthCmdGenerator::GetConfigureItemCommands(CKzoItem* /*pItem*/, CommandHolder& holder, int /*bProcedure*/,
                                                    int32_t /*nStateID*/, ParamCommandList* /*pSource*/,
                                                    int32_t /*nNotifyID*/, CActionPrimitive* /*pActionItem*/,
                                                    bool /*bFlag*/)
{
    if (!holder)
        holder = std::make_unique<CommandList>();
    return 0;
}

CommandList CLmqForthCmdGenerator::GetStartupDefinitions()
{
    return {};
}

void CLmqForthCmdGenerator::GetLoopBodyCommands(CKzoItem* /*pOwner*/, std::list<CKzoItem*> /*sequence*/,
                                                CommandHolder& /*holder*/, int /*bProcedure*/, bool /*bNested*/)
{
}

void CLmqForthCmdGenerator::GetStopItemCommands(CommandList& /*list*/) {}

std::wstring CLmqForthCmdGenerator::GetControlName(CKzoItem* /*pItem*/, EKzoPinType /*ePinType*/)
{
    return {};
}

void CLmqForthCmdGenerator::GetSweep2DCommands(CKzoItem* /*pItem*/, int /*bProcedure*/, CommandList& /*list*/)
{
    ICommunicationLayer::ShowLog(L"2D Sweep item is not supported in this kernel version.\n");
}

void CLmqForthCmdGenerator::GetStartStateCommands(CKzoItem* /*pItem*/, CommandList& /*list*/) {}

void CLmqForthCmdGenerator::GetDACOutputCommands(CKzoItem* /*pItem*/, CommandList& /*list*/, int /*bProcedure*/) {}

void CLmqForthCmdGenerator::GetHSDACOutputCommands(CKzoItem* /*pItem*/, CommandList& /*list*/, int /*bProcedure*/)
{
}

void CLmqForthCmdGenerator::GetSweepContextRunCommands(CKzoItem* /*pItem*/, bool /*bHasData*/,
                                                       CommandList& /*list*/, int32_t /*nStateID*/,
                                                       CKzoItem* /*pData*/)
{
}

void CLmqForthCmdGenerator::GetHookSweepCommand(CKzoItem* /*pItem*/, CommandList& /*list*/, bool /*bCompiling*/) {}

void CLmqForthCmdGenerator::ReleaseContextHookEntry(int32_t /*nOwnerID*/, CommandList& /*list*/, int32_t /*nKey*/,
                                                    CKzoItem* /*pData*/, bool /*bRemove*/)
{
}

CommandList CLmqForthCmdGenerator::GetShutdownHardwareCommands()
{
    return {};
}

bool CLmqForthCmdGenerator::GetStateDefinition(CKzoItem* /*pItem*/, CommandHolder& /*holder*/, bool /*bNested*/)
{
    return false;
}

bool CLmqForthCmdGenerator::GetContextSetupDefinition(CKzoItem* /*pItem*/, CommandHolder& /*holder*/,
                                                      CommandList* /*pNames*/)
{
    return false;
}

void CLmqForthCmdGenerator::GetDelayCommands(CKzoItem* /*pItem*/, CommandList& /*list*/) {}

void CLmqForthCmdGenerator::GetStartProcedureCommands(CKzoItem* /*pItem*/, CommandList& /*list*/) {}

void CLmqForthCmdGenerator::GetPauseCommands(bool /*bPause*/, CommandList& /*list*/) {}

void CLmqForthCmdGenerator::GetPauseStateCommands(CKzoItem* /*pItem*/, CommandList& /*list*/) {}

void CLmqForthCmdGenerator::GetVariableDefinitions(CommandList& /*list*/) {}

void CLmqForthCmdGenerator::GetAbortProcedureCommands(CommandList& /*list*/) {}

void CLmqForthCmdGenerator::ResetCompileState() {}

void CLmqForthCmdGenerator::GetInitializeDefinition(CKzoItem* /*pStartItem*/, CommandList& /*list*/) {}

void CLmqForthCmdGenerator::GetBiasModAmpCommands(CKzoItem* /*pItem*/, CommandList& /*list*/) {}

void CLmqForthCmdGenerator::ClearContextHookEntries() {}

void CLmqForthCmdGenerator::GetProcedureVariableCommands(const std::list<CKzoItem*>& /*items*/,
                                                         CommandList& /*list*/, int /*nMask*/)
{
}

CommandList CLmqForthCmdGenerator::GetSetItemHardwareSpaceVariableCommands(CKzoItem* /*pItem*/)
{
    return {};
}

void CLmqForthCmdGenerator::GetSetHardwareSpaceVariableCommands(CKzoItem* /*pItem*/, const CKzoParam& /*param*/,
                                                                CommandList& /*list*/)
{
}

std::wstring CLmqForthCmdGenerator::GetPropertyQueryCommand(CKzoItem* /*pItem*/, const CKzoParam& /*param*/)
{
    return {};
}

void CLmqForthCmdGenerator::GetUpdateHWScalingCommands(CKzoItem* /*pItem*/, CommandList& /*list*/) {}

void CLmqForthCmdGenerator::GetStartGlobalStateCommands(CommandList& /*list*/) {}

void CLmqForthCmdGenerator::GetGlobalWatcherDefinition(CommandList& /*list*/) {}

bool CLmqForthCmdGenerator::GetZPhysFSCommands(CKzoItem* /*pItem*/, CommandList& /*list*/)
{
    return false;
}

std::wstring CLmqForthCmdGenerator::GetContextHookName(int /*nHook*/)
{
    return {};
}

void CLmqForthCmdGenerator::ResetProcedureFlags() {}

std::wstring CLmqForthCmdGenerator::GetContextSetupText(CKzoItem* /*pItem*/)
{
    return {};
}

void CLmqForthCmdGenerator::GetActivatePropertyCommands(CActionPrimitive* /*pActionItem*/, int32_t /*nParamID*/,
                                                        int /*nUnused*/, CommandList& /*list*/)
{
}

CCtxtHook* CLmqForthCmdGenerator::GetSweepContextCommands(SweepSource /*source*/, CommandList& /*list*/,
                                                          CommandList* /*pNames*/, int32_t /*nStateID*/,
                                                          CKzoItem* /*pData*/)
{
    return nullptr;
}

int CLmqForthCmdGenerator::GetSweepRunCommands(SweepSource /*source*/, CommandList& /*list*/, bool /*bHasData*/,
                                               int32_t /*nStateID*/, bool /*bBackground*/, CKzoItem* /*pData*/)
{
    return 1;
}

void CLmqForthCmdGenerator::GetReleaseContextCommands(CCtxtHook* /*pHook*/, CommandList& /*list*/) {}

void CLmqForthCmdGenerator::GetReleaseAllContextsCommands(CommandList& /*list*/) {}
