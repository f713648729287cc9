// The small words that control a running procedure rather than describe it: pause and resume,
// the hand-over from an item the PC runs back to the controller, abort and shutdown, and the
// operations this vocabulary refuses or leaves empty.

#include "hix/forth/LmqForthCmdGenerator.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoPin.h"

namespace {

EKzoPinType EntryPinType(const CKzoItem& item)
{
    switch (item.GetType()) {
    case kItemState:
        return kPinStateInitializeIn;
    case kItemStop:
        return kPinStopInput;
    default:
        return kPinNone;   // other items have no entry input to look at
    }
}

}  // namespace

void CLmqForthCmdGenerator::GetPauseCommands(bool bPause, CommandList& list)
{
    list.push_back(bPause ? L"1 pauseproc !" : L"0 pauseproc !");
}

void CLmqForthCmdGenerator::GetPauseStateCommands(CKzoItem* /*pItem*/, CommandList& list)
{
    GetPauseCommands(true, list);
    list.push_back(L"PauseLmqState");
}

void CLmqForthCmdGenerator::GetStartStateCommands(CKzoItem* pItem, CommandList& list)
{
    if (pItem == nullptr)
        return;
    CKzoPin* pPin = pItem->GetInputPinFromType(EntryPinType(*pItem));
    if (pPin == nullptr)
        return;
    std::list<CKzoItem*> items;
    std::list<CKzoPin*> pins;
    pPin->GetConnectedItems(items, pins);
    for (CKzoItem* pSource : items) {
        // The PC ran that item while the controller waited in PauseLmqState: let it go on.
        if (pSource != nullptr && !pSource->ScriptGeneratable()) {
            GetPauseCommands(false, list);
            return;
        }
    }
}

void CLmqForthCmdGenerator::GetAbortProcedureCommands(CommandList& list)
{
    list.push_back(L"1 stopproc !");
    list.push_back(L"TRUE ShutDown? !");
}

CommandList CLmqForthCmdGenerator::GetShutdownHardwareCommands()
{
    ShowLog(L"Shutdown Hardware\n");
    return {L"TRUE ShutDown? !"};
}

void CLmqForthCmdGenerator::GetStopItemCommands(CommandList& list)
{
    GetClearStatusBitCommands(list);
}

void CLmqForthCmdGenerator::GetSweep2DCommands(CKzoItem* /*pItem*/, int /*bProcedure*/, CommandList& /*list*/)
{
    ShowLog(L"2D Sweep item is not supported in this kernel version.\n");
}

void CLmqForthCmdGenerator::GetDACOutputCommands(CKzoItem* /*pItem*/, CommandList& /*list*/, int /*bProcedure*/) {}

void CLmqForthCmdGenerator::GetHSDACOutputCommands(CKzoItem* /*pItem*/, CommandList& /*list*/, int /*bProcedure*/)
{
}
