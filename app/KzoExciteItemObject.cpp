/*
 * Turns the notifications of an activate item into recompiles, page updates and changes to its
 * reference item. OnItemCallback handles four codes and leaves the rest to the base.
 * NotifyRefItems first writes the change into the target's model, then calls the target's own
 * OnItemCallback, and goes on along the chain of references. The workbench callbacks go through
 * ForEachPublicPage, and a removal also clears the model through ForgetHardwareItem. A layout
 * taken by ReadExciteItemLayout stays in m_childLayout, so WriteExciteItemLayout can write it back
 * while no dashboard page supplies one.
 */
#include "app/KzoExciteItemObject.h"

#include <new>
#include <string>

#include "app/ActivateItemChildPage.h"
#include "app/ActivateItemPublicPropPage.h"
#include "app/KzoItemPropertyPageBase.h"
#include "app/KzoKindTools.h"
#include "app/XmlAttributes.h"
#include "kzo/blocks/HWItem.h"
#include "kzo/items/Excite.h"
#include "kzo/model/SubKzoItem.h"
#include "kzo/model/XmlChildren.h"
#include "ovik/TXmlReader.h"
#include "ovik/TXmlWriter.h"

namespace App {

namespace {

constexpr int kExciteHardwareItem = 1013;
constexpr int kExciteProperty = 1018;
constexpr int kExciteSelection = 1021;
constexpr int kExciteLimits = 1052;

}  // namespace

const CTType CKzoExciteItemObject::ms_ClassType(&CKzoItemObject::GetClassType(), L"CKzoExciteItemObject",
                                                &CKzoExciteItemObject::CreateObject);

// Null both when there is no item and when the item is of another kind, so callers test the result
// before use.
CExcite* CKzoExciteItemObject::GetExcite() const
{
    return dynamic_cast<CExcite*>(m_pItem.get());
}

int CKzoExciteItemObject::OnItemCallback(int nCode, int nValue, void* pData, SSenderInfo* pSender)
{
    CExcite* pExcite = GetExcite();
    if (pExcite == nullptr)
        return CKzoItemObject::OnItemCallback(nCode, nValue, pData, pSender);
    // The pointer argument carries a number here, an identifier or a flag, and is not
    // dereferenced.
    const intptr_t nIdentifier = reinterpret_cast<intptr_t>(pData);
    // A copy, so the work queued below does not depend on the caller's structure and a null sender
    // needs no further test.
    const SSenderInfo sender = pSender != nullptr ? *pSender : SSenderInfo{};
    switch (nCode) {
    case kExciteProperty:
    case kExciteLimits: {
        // A part of a composite comes as the identifier with its composite in the sender.
        const bool bPart = sender.nIndex != -1;
        // With identifier 7 and sender index 40 this reads part 7 of property 40; with sender
        // index -1 it reads property 7 as a whole, its part being -1.
        const int32_t nID = bPart ? sender.nIndex : static_cast<int32_t>(nIdentifier);
        const int32_t nSubID = bPart ? static_cast<int32_t>(nIdentifier) : -1;
        CKzoParam param;
        pExcite->GetHWProperty(nID, param, nSubID);
        // Changed limits just reach the pages; a changed property may also make the compiled
        // procedures stale.
        if (nCode == kExciteProperty) {
            CHWItem* pHardware = pExcite->GetHWItem();
            if (pHardware != nullptr && pHardware->IsCompilingRequired(nID, param, nSubID))
                QueueProceduresUncompiled();
            // The pages get the identifier as it came, not split into property and part, so they
            // need the sender to tell the two cases apart.
            ForEachPage([&](CPropertyPageHolder& page) { page.InvokeOnItemPropertyChanged({param, sender, nIdentifier, -1}); });
        } else {
            ForEachPage(
                [&](CPropertyPageHolder& page) { page.InvokeOnItemPropertyMinMaxChanged({param, sender, nIdentifier, -1}); });
        }
        return 0;
    }
    case kExciteHardwareItem:
        QueueProceduresUncompiled();
        // The sender is captured by value in both lambdas because the queued one can run after
        // this method has returned. The page's kind is tested inside the queued call, on the page
        // that receives it.
        ForEachPage([sender](CPropertyPageHolder& page) {
            page.Queue([sender](KzoItemPropertyPageBase& target) {
                if (auto* pPublic = dynamic_cast<ActivateItemPublicPropPage*>(&target))
                    pPublic->OnHWItemChanged(sender);
            });
        });
        // The enclosing state hears of it too.
        return CKzoItemObject::OnItemCallback(nCode, nValue, pData, pSender);
    case kExciteSelection: {
        QueueProceduresUncompiled();
        CKzoParam param;
        CHWItem* pHardware = pExcite->GetHWItem();
        // The name stays empty when there is no hardware item or it does not know the property;
        // the pages are told all the same.
        const std::wstring strName =
            pHardware != nullptr && pHardware->GetProperty(nValue, param) ? param.m_strName : std::wstring();
        // For this code the pointer argument is a flag: anything but 0 means the property is
        // selected.
        const bool bVisible = nIdentifier != 0;
        ForEachPage([nValue, strName, bVisible](CPropertyPageHolder& page) {
            page.Queue([nValue, strName, bVisible](KzoItemPropertyPageBase& target) {
                if (auto* pChild = dynamic_cast<ActivateItemChildPage*>(&target))
                    pChild->OnItemPropertySelectionChangedCallBack(nValue, strName, bVisible);
            });
        });
        return 0;
    }
    default:
        return CKzoItemObject::OnItemCallback(nCode, nValue, pData, pSender);
    }
}

int CKzoExciteItemObject::NotifyRefItems(CKzoItemObject* pSource, int nCode, int nValue, void* pData,
                                         SSenderInfo* pSender)
{
    CKzoItemObject* pTarget = pSource != nullptr ? pSource->GetRefItemObject() : nullptr;
    auto* pTargetExcite = pTarget != nullptr ? dynamic_cast<CExcite*>(pTarget->GetItem()) : nullptr;
    CExcite* pExcite = GetExcite();
    // Both ends must be activate items for the rules below; any other pairing is left to the base.
    if (pTargetExcite == nullptr || pExcite == nullptr)
        return CKzoItemObject::NotifyRefItems(pSource, nCode, nValue, pData, pSender);
    // Done before any property is copied, so that the identifiers below apply to the same hardware
    // item on both sides. The comparison avoids setting an item that is already in place.
    if (pTargetExcite->GetHWItem() != pExcite->GetHWItem())
        pTargetExcite->SetHWItem(pExcite->GetHWItem());
    const intptr_t nIdentifier = reinterpret_cast<intptr_t>(pData);
    SSenderInfo sender = pSender != nullptr ? *pSender : SSenderInfo{};
    if (nCode == kExciteProperty) {
        // Identifier 0 names the property by the argument; else the identifier names it and the
        // argument the part. No part is numbered 0: an argument of 0 is a whole property, as kzo
        // sends it. A part kzo names itself comes as the identifier with its composite in the
        // sender.
        int32_t nID = nIdentifier == 0 ? nValue : static_cast<int32_t>(nIdentifier);
        // Identifier 0 with argument 40 gives property 40 as a whole; identifier 40 with argument
        // 3 gives its part 3; identifier 40 with argument 0 gives the whole property again.
        int32_t nSubID = nIdentifier == 0 || nValue == 0 ? -1 : nValue;
        // The sender's composite overrides the argument: identifier 3 with sender index 40 gives
        // part 3 of property 40, whatever nValue holds.
        if (nIdentifier != 0 && sender.nIndex != -1) {
            nID = sender.nIndex;
            nSubID = static_cast<int32_t>(nIdentifier);
        }
        CKzoParam param;
        // The target is written only after a successful read, so a property this item cannot
        // supply leaves the target's value alone.
        if (pExcite->GetHWProperty(nID, param, nSubID)) {
            pTargetExcite->SetHWProperty(nID, param, &sender, nSubID);
            CHWItem* pHardware = pExcite->GetHWItem();
            if (pHardware != nullptr && pHardware->IsCompilingRequired(nID, param, nSubID))
                QueueProceduresUncompiled();
        }
    } else if (nCode == kExciteSelection) {
        pTargetExcite->ActivateHWProperty(nValue, nIdentifier != 0);
    }
    // The model is already up to date here, so the target's pages read the new value. The target
    // gets the arguments as they arrived, not the split identifiers.
    const int nResult = pTarget->OnItemCallback(nCode, nValue, pData, pSender);
    // The target becomes the source for its own reference, which carries the change along the
    // chain. The result from further on is not used; the caller gets that of the direct target.
    if (pTarget->GetRefItemObject() != nullptr)
        pTarget->NotifyRefItems(pTarget, nCode, nValue, pData, pSender);
    return nResult;
}

void CKzoExciteItemObject::ForgetHardwareItem(CKzoItem* pItem)
{
    CExcite* pExcite = GetExcite();
    if (pExcite == nullptr || pItem == nullptr)
        return;
    // Both sides are compared as CKzoItem pointers, the type in which the workbench hands over the
    // item. Items this object does not use are left alone.
    if (pExcite->GetHWItem() != nullptr && static_cast<CKzoItem*>(pExcite->GetHWItem()) == pItem) {
        pExcite->SetHWItem(nullptr);
        pExcite->RemoveHWItemProperties(pItem);
    }
}

// Runs the function at once on the calling thread, unlike the queued page calls in OnItemCallback.
// A holder without a page, or with a page of another kind, is passed over because the cast gives
// null.
void CKzoExciteItemObject::ForEachPublicPage(const std::function<void(ActivateItemPublicPropPage&)>& function) const
{
    ForEachPage([&](CPropertyPageHolder& holder) {
        if (auto* pPage = dynamic_cast<ActivateItemPublicPropPage*>(holder.GetPage()))
            function(*pPage);
    });
}

void CKzoExciteItemObject::OnHWItemAddedCallBack(CKzoItemObject* pObject)
{
    ForEachPublicPage([pObject](ActivateItemPublicPropPage& page) { page.OnHWItemAdded(pObject); });
}

void CKzoExciteItemObject::OnHWItemNameChangeCallBack(CKzoItemObject* pObject, const std::wstring& strNewName)
{
    ForEachPublicPage([&](ActivateItemPublicPropPage& page) { page.OnHWItemNameChanged(pObject, strNewName); });
}

void CKzoExciteItemObject::WriteExciteItemLayout(IXmlWriter& writer) const
{
    // Without an item there is no "Id" to write, so the whole element is left out.
    if (!m_pItem)
        return;
    writer.StartTag(L"ExciteItemLayout");
    WriteIntAttribute(writer, L"Id", m_pItem->GetId());
    writer.CloseStartTag(0);
    bool bWritten = false;
    ForEachPublicPage([&](ActivateItemPublicPropPage& page) {
        ActivateItemChildPage* pChild = page.GetChildPage();
        // The walk over the pages cannot be stopped, so bWritten makes it pass over the rest once
        // the first suitable dashboard tile has been written.
        if (bWritten || !page.IsDashboardTile() || pChild == nullptr || pChild->GetHWItem() == nullptr)
            return;
        pChild->GetLayout().WriteLayout(writer);
        bWritten = true;
    });
    // Keeps a layout that was read from being lost on saving when its page was never opened.
    if (!bWritten && m_childLayout)
        m_childLayout->WriteLayout(writer);
    writer.EndTag();
}

void CKzoExciteItemObject::ReadExciteItemLayout(CTXmlReader& reader)
{
    // Set only after a successful read, so a "Properties" that fails does not stop a later one
    // from being taken. If none succeeds, the previous m_childLayout stays.
    bool bSeen = false;
    VisitChildElements(reader, [&](const std::wstring& strName) {
        if (bSeen || strName != L"Properties")
            return;
        CKzoItemPropertyLayout layout;
        if (layout.ReadLayout(reader)) {
            m_childLayout = std::move(layout);
            bSeen = true;
        }
    });
}

void CKzoExciteItemObject::OnHWItemRemovingCallBack(CKzoItemObject* pObject)
{
    CKzoItem* pItem = pObject != nullptr ? pObject->GetItem() : nullptr;
    if (pItem == nullptr)
        return;
    // The pages hear of it first, while the activate item still refers to the hardware item.
    ForEachPublicPage([pObject](ActivateItemPublicPropPage& page) { page.OnHWItemRemoving(pObject); });
    // For a composite the inner items are compared one by one, and the composite itself is not.
    if (auto* pComposite = dynamic_cast<CSubKzoItem*>(pItem)) {
        for (CKzoItem* pInner : pComposite->GetSubKzoItemList())
            ForgetHardwareItem(pInner);
        return;
    }
    ForgetHardwareItem(pItem);
}

// Running out of memory comes back as null instead of an exception, so the caller has to test the
// result.
CTDObjectTool* CKzoExciteItemObject::CreateObjectTool() const
{
    try {
        return new CKzoExciteItemObjectTool;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace App
