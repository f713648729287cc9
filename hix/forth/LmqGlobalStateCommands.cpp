// The global state machine that runs beside the procedures: its start, the default global
// watcher and state the PC installs when no global procedure is compiled, and the loop that keeps
// the global procedure's first state running the procedures the PC selects.

#include "hix/forth/ControllerName.h"
#include "hix/forth/LmqForthCmdGenerator.h"
#include "kzo/items/ActionSubKzoItem.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/KzoUtility.h"
#include "platform/Format.h"

namespace {

constexpr int kProcedureNameLength = 10;   // characters of the procedure's name in its state words

// Between passes the loop waits 0.2 s with a watcher.
const wchar_t* const kGlobalWatcherWait = L"['] Global_Watcher ptghook_delay 0.2e0 GetTick state-delay";

}  // namespace

void CLmqForthCmdGenerator::GetStartGlobalStateCommands(CommandList& list)
{
    const SProcedureInfo info = CurrentProcedureInfo();
    CKzoItemList firstLevel;
    CKzoUtility::GetFirstLevelItems(info.m_lstItems, firstLevel);
    CKzoItem* pStart = CKzoUtility::GetActionStartItem(firstLevel);
    if (pStart == nullptr) {
        LogMessage(L"Error in getting Start item");
        return;
    }
    list.push_back(platform::Format(L"' %s_%d_%d is globalstate",
                                    MakeControllerName(info.m_strName, kProcedureNameLength).c_str(), pStart->GetId(),
                                    info.m_nProcNumber));
    list.push_back(L"start-global-state");
}

void CLmqForthCmdGenerator::GetGlobalWatcherDefinition(CommandList& list)
{
    list.insert(list.end(), {
        L"' LmqWatch is Global_Watcher",
        // The default global state: run the selected procedure until shut down.
        L":noname ( -- )",
        L"begin",
        L"LmqStartProc @",
        L"-1 >",
        L"IF",
        L"Generic_Procedure",
        L"THEN",
        kGlobalWatcherWait,
        L"ShutDown? @",
        L"until",
        L";",
        L":noname ( -- )",
        L";",
        L"st: LmqDefaultGlobalState",
        // The state it is started through, which clears the selection and the shutdown first.
        L":noname ( -- )",
        L"LmqDefaultGlobalState",
        L";",
        L":noname ( -- )",
        L"-1 LmqStartProc !",
        L"FALSE ShutDown? !",
        L";",
        L"st: StartDefaultGlobalState",
        L"' StartDefaultGlobalState is globalstate",
        L"start-global-state",
    });
}

void CLmqForthCmdGenerator::GetGlobalProcedureLoop(CKzoItem* pItem, CommandList& list)
{
    auto* pContainer = dynamic_cast<CActionSubKzoItem*>(pItem);
    if (pContainer == nullptr)
        return;
    CKzoPin* pPin = pItem->GetInputPinFromType(kPinStateInitializeIn);
    if (pPin == nullptr)
        return;
    std::list<CKzoItem*> sources;
    std::list<CKzoPin*> pins;
    pPin->GetConnectedItems(sources, pins);
    if (sources.size() != 1 || sources.front() == nullptr || sources.front()->GetType() != kItemStart)
        return;
    const std::wstring strWait =
        pContainer->ContainsItemType(kItemWatch)
            ? platform::Format(L"['] Watch_%d_%d ptghook_delay 0.2e0 GetTick state-delay", pItem->GetId(),
                               CurrentProcedureInfo().m_nProcNumber)
            : std::wstring(kGlobalWatcherWait);
    list.insert(list.end(), {L"begin", L"LmqStartProc @", L"-1 >", L"IF", L"Generic_Procedure", L"THEN", strWait,
                             L"ShutDown? @", L"until"});
}
