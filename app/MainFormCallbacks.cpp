/*
 * Holds the program's single pointer to the main form and answers queries through it, yielding
 * nothing where no form or workbench exists.
 */
#include "app/MainFormCallbacks.h"

#include <atomic>

#include "app/KzoModelDiagram.h"

namespace App {

namespace {

std::atomic<IMainFormCallbacks*> s_pCallbacks{nullptr};

}  // namespace

void SetMainFormCallbacks(IMainFormCallbacks* pCallbacks)
{
    s_pCallbacks = pCallbacks;
}

void IMainFormCallbacks::GetWatchableChannels(std::list<CKzoPin*>& channels)
{
    // With no workbench the caller's list is left untouched, not cleared.
    if (CKzoModelDiagram* workbench = GetWorkbenchModel())
        workbench->GetWatchableChannels(channels);
}

IMainFormCallbacks* GetMainFormCallbacks()
{
    return s_pCallbacks.load();
}

std::vector<CKzoModelDiagram*> GetProcedureSpaces()
{
    // Loaded once, so the null test and the call use the same pointer.
    IMainFormCallbacks* pForm = GetMainFormCallbacks();
    return pForm != nullptr ? pForm->GetProcedureSpaceDiagrams() : std::vector<CKzoModelDiagram*>{};
}

}  // namespace App
