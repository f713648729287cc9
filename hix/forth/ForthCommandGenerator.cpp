#include "hix/forth/ForthCommandGenerator.h"

#include "hix/link/CommunicationLayer.h"
#include "kzo/blocks/HWItem.h"
#include "kzo/items/Excite.h"
#include "platform/Format.h"

namespace {

// This kernel has no sweep contexts; the user is told whenever a procedure asks for one.
void ShowSweepContextUnsupported()
{
    ICommunicationLayer::ShowLog(L"Sweep Context item is not supported in this kernel version.\n");
}

}  // namespace

CForthCommandGenerator::CForthCommandGenerator()
{
    BuildConnectMap();
    BuildActivateMap();
    BuildDeactivateMap();
    BuildDisconnectMap();
    BuildPhysFSQueryMap();
    BuildReadBackMap();
}

CForthCommandGenerator::~CForthCommandGenerator() = default;

// --- Conventions ---

std::optional<CKzoParam> CForthCommandGenerator::ReadParam(CKzoItem* pItem, int32_t nID)
{
    CKzoParam param;
    if (pItem == nullptr || !pItem->GetProperty(nID, param, -1))
        return std::nullopt;
    return param;
}

void CForthCommandGenerator::StoreParam(CKzoItem* pItem, const CKzoParam& param)
{
    if (pItem == nullptr)
        return;
    SSenderInfo sender = ControllerSender();
    pItem->SetProperty(param.m_nID, CKzoParam(param), &sender, false, -1, false);
}

void CForthCommandGenerator::WithExciteTarget(CExcite& excite, const std::function<void(CHWItem&)>& generate)
{
    CHWItem* pTarget = excite.GetHWItem();
    if (pTarget == nullptr)
        return;
    // The target's own values come back however the generation ends.
    struct SRestore {
        CHWItem& target;
        ~SRestore() { target.RestoreParams(); }
    };
    excite.CopyHWProperties(true);
    const SRestore restore{*pTarget};
    generate(*pTarget);
}

// --- Number formatting ---

std::wstring CForthCommandGenerator::FormatValue(double dValue) const
{
    const std::wstring text = platform::Format(L"%0.8e", dValue);
    const size_t nExponent = text.find(L'e');
    std::wstring mantissa = text.substr(0, nExponent);
    const size_t nLastKept = mantissa.find_last_not_of(L'0');
    mantissa.erase(nLastKept == std::wstring::npos ? 0 : nLastKept + 1);
    return nExponent == std::wstring::npos ? mantissa : mantissa + text.substr(nExponent);
}

// --- Operations of this kernel's vocabulary ---

std::wstring CForthCommandGenerator::FormatParamValue(CKzoParam /*param*/, CKzoItem* /*pItem*/,
                                                      CKzoItem* /*pProcItem*/, int /*bProcedure*/,
                                                      bool /*bTruthWords*/, int32_t /*nIndex*/)
{
    return {};
}

bool CForthCommandGenerator::GetInputConfigCommands(CKzoItem* /*pItem*/, int32_t /*nPropertyID*/,
                                                    const SProcedureContext& /*context*/, CommandList& /*list*/,
                                                    int /*bProcedure*/)
{
    return false;
}

CommandList CForthCommandGenerator::GetSetPropertyCommands(CKzoItem* /*pItem*/, int /*bProcedure*/,
                                                           int32_t /*nStateID*/, ParamCommandList* /*pRecords*/,
                                                           int32_t /*nNotifyID*/, CActionPrimitive* /*pActionItem*/,
                                                           bool /*bSilent*/)
{
    return {};
}

void CForthCommandGenerator::GetLoopCommands(CKzoItem* /*pItem*/, CommandList* /*pList*/, bool /*bBegin*/,
                                             bool /*bNested*/)
{
}

int CForthCommandGenerator::GetConfigureItemCommands(CKzoItem* /*pItem*/, CommandHolder& holder, int /*bProcedure*/,
                                                     int32_t /*nStateID*/, ParamCommandList* /*pSource*/,
                                                     int32_t /*nNotifyID*/, CActionPrimitive* /*pActionItem*/,
                                                     bool /*bFlag*/)
{
    if (!holder)
        holder = std::make_unique<CommandList>();
    return 0;
}

CommandList CForthCommandGenerator::GetStartupDefinitions()
{
    return {};
}

void CForthCommandGenerator::GetLoopBodyCommands(CKzoItem* /*pOwner*/, std::list<CKzoItem*> /*sequence*/,
                                                 CommandHolder& /*holder*/, int /*bProcedure*/, bool /*bNested*/)
{
}

void CForthCommandGenerator::GetStopItemCommands(CommandList& /*list*/) {}

std::wstring CForthCommandGenerator::GetControlName(CKzoItem* /*pItem*/, EKzoPinType /*ePinType*/)
{
    return {};
}

void CForthCommandGenerator::GetSweep2DCommands(CKzoItem* /*pItem*/, int /*bProcedure*/, CommandList& /*list*/) {}

void CForthCommandGenerator::GetStartStateCommands(CKzoItem* /*pItem*/, CommandList& /*list*/) {}

void CForthCommandGenerator::GetDACOutputCommands(CKzoItem* /*pItem*/, CommandList& /*list*/, int /*bProcedure*/) {}

void CForthCommandGenerator::GetHSDACOutputCommands(CKzoItem* /*pItem*/, CommandList& /*list*/, int /*bProcedure*/)
{
}

CommandList CForthCommandGenerator::GetPreStartupCommands()
{
    return {};
}

void CForthCommandGenerator::GetSweepContextRunCommands(CKzoItem* /*pItem*/, bool /*bHasData*/,
                                                        CommandList& /*list*/, int32_t /*nStateID*/,
                                                        CKzoItem* /*pData*/)
{
    ShowSweepContextUnsupported();
}

void CForthCommandGenerator::GetSweepContextPrepareCommands(CKzoItem* /*pItem*/, CommandList& /*list*/)
{
    ShowSweepContextUnsupported();
}

int CForthCommandGenerator::GetSweepContextFinishCommands(CKzoItem* /*pItem*/, CommandList& /*list*/)
{
    ShowSweepContextUnsupported();
    return 0;
}

void CForthCommandGenerator::GetHookSweepCommand(CKzoItem* /*pItem*/, CommandList& /*list*/, bool /*bCompiling*/)
{
    ShowSweepContextUnsupported();
}

void CForthCommandGenerator::ReleaseContextHookEntry(int32_t /*nOwnerID*/, CommandList& /*list*/, int32_t /*nKey*/,
                                                     CKzoItem* /*pData*/, bool /*bRemove*/)
{
    ShowSweepContextUnsupported();
}

CommandList CForthCommandGenerator::GetShutdownHardwareCommands()
{
    ICommunicationLayer::ShowLog(L"Shutdown Hardware\n");
    return {};
}

bool CForthCommandGenerator::GetStateDefinition(CKzoItem* /*pItem*/, CommandHolder& /*holder*/, bool /*bNested*/)
{
    return false;
}

bool CForthCommandGenerator::GetContextSetupDefinition(CKzoItem* /*pItem*/, CommandHolder& /*holder*/,
                                                       CommandList* /*pNames*/)
{
    return false;
}

void CForthCommandGenerator::GetDelayCommands(CKzoItem* /*pItem*/, CommandList& /*list*/) {}

void CForthCommandGenerator::GetStartProcedureCommands(CKzoItem* /*pItem*/, CommandList& /*list*/) {}

void CForthCommandGenerator::GetPauseCommands(bool /*bPause*/, CommandList& /*list*/) {}

void CForthCommandGenerator::GetPauseStateCommands(CKzoItem* /*pItem*/, CommandList& /*list*/) {}

void CForthCommandGenerator::GetVariableDefinitions(CommandList& /*list*/) {}

void CForthCommandGenerator::GetAbortProcedureCommands(CommandList& /*list*/) {}

void CForthCommandGenerator::ResetCompileState() {}

void CForthCommandGenerator::GetInitializeDefinition(CKzoItem* /*pStartItem*/, CommandList& /*list*/) {}

void CForthCommandGenerator::GetBiasModAmpCommands(CKzoItem* /*pItem*/, CommandList& /*list*/) {}

void CForthCommandGenerator::ClearContextHookEntries() {}

void CForthCommandGenerator::GetProcedureVariableCommands(const std::list<CKzoItem*>& /*items*/,
                                                          CommandList& /*list*/, int /*nMask*/)
{
}

CommandList CForthCommandGenerator::GetSetItemHardwareSpaceVariableCommands(CKzoItem* /*pItem*/)
{
    return {};
}

void CForthCommandGenerator::GetSetHardwareSpaceVariableCommands(CKzoItem* /*pItem*/, const CKzoParam& /*param*/,
                                                                 CommandList& /*list*/)
{
}

void CForthCommandGenerator::GetClearStatusBitCommands(CommandList& /*list*/) {}

std::wstring CForthCommandGenerator::GetPropertyQueryCommand(CKzoItem* /*pItem*/, const CKzoParam& /*param*/)
{
    return {};
}

void CForthCommandGenerator::GetUpdateHWScalingCommands(CKzoItem* /*pItem*/, CommandList& /*list*/) {}

void CForthCommandGenerator::GetStartGlobalStateCommands(CommandList& /*list*/) {}

void CForthCommandGenerator::GetGlobalWatcherDefinition(CommandList& /*list*/) {}

bool CForthCommandGenerator::GetZPhysFSCommands(CKzoItem* /*pItem*/, CommandList& /*list*/)
{
    return false;
}

std::wstring CForthCommandGenerator::GetContextHookName(int /*nHook*/)
{
    return {};
}

void CForthCommandGenerator::ResetProcedureFlags() {}

std::wstring CForthCommandGenerator::GetContextSetupText(CKzoItem* /*pItem*/)
{
    return {};
}

void CForthCommandGenerator::GetActivatePropertyCommands(CActionPrimitive* /*pActionItem*/, int32_t /*nParamID*/,
                                                         int /*nUnused*/, CommandList& /*list*/)
{
}

void CForthCommandGenerator::BuildReadBackMap()
{
    m_mapReadBack.clear();
}
