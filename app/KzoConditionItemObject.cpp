/*
 * Compares a condition's watched channel with the pins the workbench offers at the moment of the
 * call, and supplies the tool that places another condition. The item list is fetched from the
 * main form on each check, so nothing about the workbench is cached here.
 */
#include "app/KzoConditionItemObject.h"

#include <list>
#include <new>

#include "app/KzoKindTools.h"
#include "app/MainFormCallbacks.h"
#include "kzo/items/ActionCondition.h"
#include "kzo/model/ConfigVector.h"

namespace App {

const CTType CKzoConditionItemObject::ms_ClassType(&CKzoItemObject::GetClassType(), L"CKzoConditionItemObject",
                                                   &CKzoConditionItemObject::CreateObject);

void CKzoConditionItemObject::ValidateMonitorChannelReferenced()
{
    auto* pCondition = dynamic_cast<CActionCondition*>(m_pItem.get());
    IMainFormCallbacks* pForm = GetMainFormCallbacks();
    if (pCondition == nullptr || pForm == nullptr)
        return;
    // Without a workbench nothing is known to be gone: the channel stays.
    const std::list<CKzoItem*>* pWorkbench = pForm->GetWBItemList();
    if (pWorkbench == nullptr)
        return;
    // Holds plain pointers for this call only; the list's end does not delete the pins.
    std::list<CKzoPin*> pins;
    CConfigVector::GetMonitorablePins(pWorkbench, &pins);
    pCondition->UpdateMonitorChannelValue(&pins);
}

CTDObjectTool* CKzoConditionItemObject::CreateObjectTool() const
{
    try {
        return new CKzoConditionItemObjectTool;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace App
