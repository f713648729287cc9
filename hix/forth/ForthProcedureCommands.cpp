// The base vocabulary's procedure words: the one procedure word Lmq_State1 that the state
// machine State1 runs, its start and abort, the status-bit reset and Lmq_Activate, through which
// every DAC set and sweep of this vocabulary passes.

#include <iterator>

#include "hix/forth/ForthCommandGenerator.h"
#include "kzo/blocks/HWItem.h"
#include "kzo/items/ActionPrimitive.h"
#include "kzo/items/Excite.h"
#include "kzo/items/StateItem.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"
#include "platform/Format.h"

namespace {

// The number with which the controller reports that the state or loop has completed.
int32_t ProcedureNotifyID(CKzoItem& item)
{
    const auto* pAction = dynamic_cast<const CActionPrimitive*>(&item);
    return pAction != nullptr ? pAction->GetNotifyID() : 0;
}

// A loop's iteration count; one that cannot be read runs no iteration.
int32_t BaseLoopCount(CKzoItem& item)
{
    return item.GetPropertyValue<int32_t>(KzoParams::Loop::kCount).value_or(0);
}

void AppendProcedureWordEnd(CKzoItem& item, CommandList& list)
{
    list.push_back(platform::Format(L"0 0 %d  send-notification", ProcedureNotifyID(item)));
    list.push_back(L";");
}

const wchar_t* const kProcedureWordStart = L": Lmq_State1 ( -- )";

}  // namespace

void CForthCommandGenerator::GetLoopCommands(CKzoItem* pItem, CommandList* pList, bool bBegin, bool bNested)
{
    if (pItem == nullptr || pList == nullptr)
        return;
    CommandList& list = *pList;
    if (pItem->GetType() == kItemState) {
        if (bNested)
            return;
        if (bBegin)
            list.push_back(kProcedureWordStart);
        else
            AppendProcedureWordEnd(*pItem, list);
        return;
    }
    if (pItem->GetType() != kItemLoop)
        return;
    // FOR counts from n - 1 down to 0 and cannot run a body no times: a loop with a count
    // below 1 gets neither FOR nor body.
    const int32_t nCount = BaseLoopCount(*pItem);
    const bool bRuns = nCount >= 1;
    if (bBegin) {
        if (!bNested)
            list.push_back(kProcedureWordStart);
        if (bRuns)
            list.push_back(platform::Format(L"%d FOR", nCount - 1));
        else
            LogMessage(L"Loop count below 1 skipped");
        return;
    }
    if (bRuns)
        list.push_back(L"NEXT");
    if (!bNested)
        AppendProcedureWordEnd(*pItem, list);
}

void CForthCommandGenerator::GetLoopBodyCommands(CKzoItem* pOwner, std::list<CKzoItem*> sequence,
                                                 CommandHolder& holder, int /*bProcedure*/, bool bNested)
{
    if (sequence.empty())
        return;
    if (!holder)
        holder = std::make_unique<CommandList>();
    GetLoopCommands(pOwner, holder.get(), true, bNested);
    const bool bSkipBody = pOwner != nullptr && pOwner->GetType() == kItemLoop && BaseLoopCount(*pOwner) < 1;
    if (!bSkipBody) {
        for (CKzoItem* pChild : sequence) {
            if (pChild == nullptr)
                continue;
            auto* pExcite = dynamic_cast<CExcite*>(pChild);
            if (pExcite != nullptr && pExcite->GetHWItem() != nullptr) {
                const CStateItem* pState = pExcite->GetParentState();
                const int32_t nStateID = pState != nullptr ? pState->GetId() : -1;
                WithExciteTarget(*pExcite, [&](CHWItem& target) {
                    GetConfigureItemCommands(&target, holder, 1, nStateID, nullptr, -1, nullptr, false);
                });
            } else if (pChild->IsItemHolder() || pChild->GetType() == kItemDelay) {
                GetConfigureItemCommands(pChild, holder, 1, -1, nullptr, -1, nullptr, false);
            } else if (pChild->GetType() == kItemCondition) {
                // What follows a condition belongs to its branches, which the condition writes.
                GetConfigureItemCommands(pChild, holder, 1, -1, nullptr, -1, nullptr, false);
                break;
            }
        }
    }
    GetLoopCommands(pOwner, holder.get(), false, bNested);
}

void CForthCommandGenerator::GetStopItemCommands(CommandList& list)
{
    list.push_back(L"State1 lmqst-abort");
    GetClearStatusBitCommands(list);
}

void CForthCommandGenerator::GetStartStateCommands(CKzoItem* pItem, CommandList& list)
{
    if (pItem != nullptr && pItem->GetType() == kItemStop)
        return;
    list.insert(list.end(), {
                                L"variable p1p-stop p1p-stop off",
                                L": proc1+",
                                L"begin",
                                L"pause",
                                L"p1p-stop @",
                                L"until",
                                L";",
                                L"' Lmq_State1 lmqst: State1",
                                L"State1 lmqst-init",
                            });
}

void CForthCommandGenerator::GetClearStatusBitCommands(CommandList& list)
{
    for (int nBit = 16; nBit <= 23; ++nBit)
        list.push_back(platform::Format(L"%d statbit-clr", nBit));
    for (int nPtg = 0; nPtg <= 7; ++nPtg)
        list.push_back(platform::Format(L"0 %d i_ptgbitset", nPtg));
}

CommandList CForthCommandGenerator::GetStartupDefinitions()
{
    // Value and rate on the float stack; mode, parameter id, item index and item id on the data
    // stack. The item id picks the control (four DACs, two high-speed DACs), the mode whether it
    // is set or swept, absolutely or relative to where it stands.
    return {
        L": Lmq_Activate ( f:value rate -- ) ( mode paramid itemindex itemid -- )",
        L"case",
        platform::Format(L"%d of", kItemDAC1),
        L"dac-ch1",
        L"endof",
        platform::Format(L"%d of ( id of 2nd dac )", kItemDAC2),
        L"dac-ch2",
        L"endof",
        platform::Format(L"%d of ( id of 3rd dac )", kItemDAC3),
        L"dac-ch3",
        L"endof",
        platform::Format(L"%d of ( id of 4th dac )", kItemDAC4),
        L"dac-ch4",
        L"endof",
        platform::Format(L"%d of ( id of HS dac 1 )", kItemPllHSDAC1),
        L"fdac-1",
        L"endof",
        platform::Format(L"%d of ( id of HS dac 2 )", kItemPllHSDAC2),
        L"fdac-2",
        L"endof",
        L"endcase",
        L"-rot",
        L"2drop ( Three dots to remove parameters from stack )",
        L"swap",
        L"case",
        L"1 of",
        L"fdup 0.0e0 f<",
        L"IF",
        L"fdrop",
        L"ctrl-set",
        L"ELSE",
        L"ctrl-sweep",
        L"THEN",
        L"endof",
        L"2 of",
        L"fdup 0.0e0 f<",
        L"IF",
        L"fdrop",
        L"ctrl-set-rel",
        L"ELSE",
        L"ctrl-sweep-rel",
        L"THEN",
        L"endof",
        L"3 of",
        L"fdrop",
        L"ctrl-set",
        L"endof",
        L"4 of",
        L"fdrop",
        L"ctrl-set-rel",
        L"endof",
        L"endcase",
        L";",
    };
}
