// What a procedure space knows of the workbench's hardware items: whether it refers to one (asked
// before the item is removed), and what it forgets once one is gone.

#include <functional>
#include <list>

#include "app/KzoItemObject.h"
#include "app/KzoModelDiagram.h"
#include "app/MainFormCallbacks.h"
#include "app/ProcSpaceForm.h"
#include "kzo/blocks/HWItem.h"
#include "kzo/items/ActionCondition.h"
#include "kzo/items/ActionPrimitive.h"
#include "kzo/items/ActionSubKzoItem.h"
#include "kzo/items/Excite.h"
#include "kzo/items/WatchItem.h"
#include "kzo/model/ConfigVector.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoItemInfo.h"
#include "kzo/model/KzoParam.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/SubKzoItem.h"

namespace App {

namespace {

// A condition's or watch item's operand: the watched channel's pin type, or a negative flag.
constexpr int32_t kOperandParam = 100;

// Every item of the list, and inside states, loops and composites, until the function says stop.
bool AnyItem(const std::list<CKzoItem*>& items, const std::function<bool(CKzoItem&)>& function)
{
    // Walks depth first: the item itself, then its child items, then its composite's parts. A true
    // from the function ends the walk at every level and becomes the result. A function that
    // returns false throughout therefore visits every item, which is how the updating methods
    // below use this search.
    for (CKzoItem* pItem : items) {
        if (pItem == nullptr)
            continue;
        if (function(*pItem))
            return true;
        // Both casts are tried on the item, so one that holds children in either way is entered.
        if (const auto* const pAction = dynamic_cast<const CActionSubKzoItem*>(pItem))
            if (AnyItem(pAction->GetChildItems(), function))
                return true;
        if (auto* const pComposite = dynamic_cast<CSubKzoItem*>(pItem))
            if (AnyItem(pComposite->GetSubKzoItemList(), function))
                return true;
    }
    return false;
}

// Compares item addresses. With bParts the parts of a composite value are searched too, to any
// depth; without it only the parameter's own reference counts.
bool ParamRefersTo(const CKzoParam& param, const CKzoItem* pTarget, bool bParts)
{
    // The null test keeps a parameter without a reference from matching a null target.
    if (param.m_pRefItem != nullptr && param.m_pRefItem == pTarget)
        return true;
    if (!bParts || !param.m_vtValue.IsComposite() || param.m_vtValue.pCompParam == nullptr)
        return false;
    for (const auto& [nID, sub] : *param.m_vtValue.pCompParam)
        if (ParamRefersTo(sub, pTarget, true))
            return true;
    return false;
}

// Each parameter of the item's kind, as stored (references unresolved).
bool AnyParam(CKzoItem& item, const std::function<bool(const CKzoParam&)>& function)
{
    // The kind's descriptor says which parameter ids to ask for; an item without one has nothing
    // to search and counts as no match.
    CKzoItemInfo* const pInfo = item.GetItemInfo();
    if (pInfo == nullptr)
        return false;
    for (const auto& [nID, pParamInfo] : pInfo->GetParamInfoMap()) {
        // A fresh parameter for each id, so that nothing read for one is still there when the next
        // is tested. An id for which GetOriginalProperty returns false is passed over.
        CKzoParam param;
        if (item.GetOriginalProperty(nID, param, -1) && function(param))
            return true;
    }
    return false;
}

}  // namespace

// Looks first at the item that is driven, then at the values in the property table, including the
// parts of composite values.
bool ProcSpaceForm::IsReferredInExcite(CExcite& excite, const CKzoItem* pHWItem)
{
    if (pHWItem == nullptr)
        return false;
    // The cast to the common base makes both sides the same pointer type, so that the comparison
    // is one of item identity.
    if (excite.GetHWItem() != nullptr && static_cast<const CKzoItem*>(excite.GetHWItem()) == pHWItem)
        return true;
    if (const KzoParamMap* const pTable = excite.GetHWItemPropertyMap())
        for (const auto& [nID, param] : *pTable)
            if (ParamRefersTo(param, pHWItem, true))
                return true;
    return false;
}

bool ProcSpaceForm::IsReferredInItem(CKzoItem& item, const CKzoItem* pHWItem)
{
    // Parts are left out here; references inside composite values are found by
    // IsReferredInLmqControl.
    return pHWItem != nullptr && AnyParam(item, [pHWItem](const CKzoParam& param) { return ParamRefersTo(param, pHWItem, false); });
}

bool ProcSpaceForm::IsReferredInLmqControl(CKzoItem& item, const CKzoItem* pHWItem)
{
    // Only composite parameters are searched, but the composite's own reference counts as well,
    // because ParamRefersTo tests it before the parts.
    return pHWItem != nullptr && AnyParam(item, [pHWItem](const CKzoParam& param) {
               return param.m_vtValue.IsComposite() && ParamRefersTo(param, pHWItem, true);
           });
}

bool ProcSpaceForm::IsUsedInWatchOrConditionItem(CKzoItem& item, const CKzoItem* pHWItem)
{
    if (pHWItem == nullptr || (item.GetType() != kItemCondition && item.GetType() != kItemWatch))
        return false;
    CKzoParam operand;
    if (!item.GetOriginalProperty(kOperandParam, operand, -1))
        return false;
    // Zero and negative values are not channels. They must be turned away before the pins are
    // searched.
    const int32_t nChannel = operand.m_vtValueEx.GetValue<int32_t>();
    if (nChannel <= 0)
        return false;
    // The operand holds a number and not an item, so the hardware item is recognised by an output
    // pin whose type equals that number: an operand of 1200 matches an item with an output pin of
    // type 1200.
    for (const auto& pPin : pHWItem->GetOutputPins())
        if (pPin->GetType() == nChannel)
            return true;
    return false;
}

bool ProcSpaceForm::IsEmbeddedItemReferred(CKzoModelDiagram& diagram, const CKzoItem& hwItem)
{
    std::list<CKzoItem*> embedded;
    hwItem.GetEmbeddedItems(embedded);
    // IsReferredInProcedure comes back to this method for each embedded item, so items embedded
    // deeper are found as well. The item itself must be skipped: were it in its own list, the two
    // methods would call each other without end.
    for (CKzoItem* pEmbedded : embedded)
        if (pEmbedded != nullptr && pEmbedded != &hwItem && IsReferredInProcedure(diagram, pEmbedded))
            return true;
    return false;
}

bool ProcSpaceForm::IsReferredInProcedure(CKzoModelDiagram& diagram, const CKzoItem* pHWItem)
{
    if (pHWItem == nullptr)
        return false;
    // An activate item that shows no match goes on to the general tests, since its plain
    // parameters may still hold a reference. The tests run from left to right and the first match
    // ends the walk.
    const bool bDirect = AnyItem(diagram.GetChildItemList(), [pHWItem](CKzoItem& item) {
        if (auto* const pExcite = dynamic_cast<CExcite*>(&item); pExcite != nullptr && IsReferredInExcite(*pExcite, pHWItem))
            return true;
        return IsReferredInItem(item, pHWItem) || IsUsedInWatchOrConditionItem(item, pHWItem) ||
               IsReferredInLmqControl(item, pHWItem);
    });
    // The embedded items are searched only if the item itself is not referred to, as each of them
    // costs another walk through the diagram.
    return bDirect || IsEmbeddedItemReferred(diagram, *pHWItem);
}

bool ProcSpaceForm::IsReferredInProcedure(const CKzoItem* pHWItem)
{
    CKzoModelDiagram* const pModel = GetModelDiagram();
    // A form without a diagram refers to nothing.
    return pModel != nullptr && IsReferredInProcedure(*pModel, pHWItem);
}

void ProcSpaceForm::OnWorkbenchItemAdded(CKzoItemObject* pObject)
{
    if (CKzoModelDiagram* const pModel = GetModelDiagram(); pModel != nullptr && pObject != nullptr)
        pModel->OnHWItemAddedCallBack(pObject);
}

void ProcSpaceForm::OnWorkbenchItemRemovedFromKzo(CKzoItemObject* pObject)
{
    // The object must still hold its item at this point, because the embedded items are read from
    // it below.
    CKzoItem* const pItem = pObject != nullptr ? pObject->GetItem() : nullptr;
    if (pItem == nullptr)
        return;
    NotifyActionItemsOnHWItemRemove(pItem);
    std::list<CKzoItem*> embedded;
    pItem->GetEmbeddedItems(embedded);
    // The item has been announced above, so it is skipped here should its own list contain it.
    for (CKzoItem* pEmbedded : embedded)
        if (pEmbedded != nullptr && pEmbedded != pItem)
            NotifyActionItemsOnHWItemRemove(pEmbedded);
    // The pins are gathered from the workbench list as it stands now. The item must already be out
    // of that list, or its channels still count as offered.
    UpdateMonitorChannelValue();
    UpdateWatchMonitorChannelValue();
}

void ProcSpaceForm::NotifyActionItemsOnHWItemRemove(CKzoItem* pHWItem)
{
    CKzoModelDiagram* const pModel = GetModelDiagram();
    if (pModel == nullptr || pHWItem == nullptr)
        return;
    // The function returns false so that the walk goes on: several action items may hold the same
    // hardware item.
    AnyItem(pModel->GetChildItemList(), [pHWItem](CKzoItem& item) {
        if (auto* const pAction = dynamic_cast<CActionPrimitive*>(&item))
            pAction->OnHWItemDelete(pHWItem);
        return false;
    });
}

namespace {

// The channels the workbench offers to be watched; false without a workbench (nothing is then
// known to be gone).
bool MonitorablePins(std::list<CKzoPin*>& pins)
{
    IMainFormCallbacks* const pMain = GetMainFormCallbacks();
    const std::list<CKzoItem*>* const pWorkbench = pMain != nullptr ? pMain->GetWBItemList() : nullptr;
    if (pWorkbench == nullptr)
        return false;
    CConfigVector::GetMonitorablePins(pWorkbench, &pins);
    return true;
}

}  // namespace

void ProcSpaceForm::UpdateMonitorChannelValue()
{
    CKzoModelDiagram* const pModel = GetModelDiagram();
    std::list<CKzoPin*> pins;
    // Only a missing workbench stops here. An empty one goes on with an empty pin list, against
    // which no channel is still on offer.
    if (pModel == nullptr || !MonitorablePins(pins))
        return;
    AnyItem(pModel->GetChildItemList(), [&pins](CKzoItem& item) {
        // The type is tested before the class, because a watch item can be a CActionCondition
        // object too; those are left to UpdateWatchMonitorChannelValue.
        if (item.GetType() == kItemCondition)
            if (auto* const pCondition = dynamic_cast<CActionCondition*>(&item))
                pCondition->UpdateMonitorChannelValue(&pins);
        return false;
    });
}

void ProcSpaceForm::UpdateWatchMonitorChannelValue()
{
    CKzoModelDiagram* const pModel = GetModelDiagram();
    std::list<CKzoPin*> pins;
    if (pModel == nullptr || !MonitorablePins(pins))
        return;
    // The type picks the watch items and the casts then pick the update call. The watch class is
    // tried first, so that its own variant is used where an object would pass both casts.
    AnyItem(pModel->GetChildItemList(), [&pins](CKzoItem& item) {
        if (item.GetType() != kItemWatch)
            return false;
        // The factory makes watch items as conditions; the watch class has its own variant.
        if (auto* const pWatch = dynamic_cast<CWatchItem*>(&item))
            pWatch->UpdateWatchMonitorChannelValue(&pins);
        else if (auto* const pCondition = dynamic_cast<CActionCondition*>(&item))
            pCondition->UpdateMonitorChannelValue(&pins);
        return false;
    });
}

}  // namespace App
