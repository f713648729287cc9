#include "app/KzoExciteItemObject.h"

#include "app/KzoItemPropertyPageBase.h"
#include "kzo/blocks/HWItem.h"
#include "kzo/items/Excite.h"
#include "kzo/model/SubKzoItem.h"

namespace App {

namespace {

constexpr int kExciteHardwareItem = 1013;
constexpr int kExciteProperty = 1018;
constexpr int kExciteSelection = 1021;
constexpr int kExciteLimits = 1052;

}  // namespace

const CTType CKzoExciteItemObject::ms_ClassType(&CKzoItemObject::GetClassType(), L"CKzoExciteItemObject",
                                                &CKzoExciteItemObject::CreateObject);

CExcite* CKzoExciteItemObject::GetExcite() const
{
    return dynamic_cast<CExcite*>(m_pItem.get());
}

int CKzoExciteItemObject::OnItemCallback(int nCode, int nValue, void* pData, SSenderInfo* pSender)
{
    CExcite* pExcite = GetExcite();
    if (pExcite == nullptr)
        return CKzoItemObject::OnItemCallback(nCode, nValue, pData, pSender);
    const intptr_t nIdentifier = reinterpret_cast<intptr_t>(pData);
    const SSenderInfo sender = pSender != nullptr ? *pSender : SSenderInfo{};
    switch (nCode) {
    case kExciteProperty:
    case kExciteLimits: {
        // A part of a composite comes as the identifier with its composite in the sender.
        const bool bPart = sender.nIndex != -1;
        const int32_t nID = bPart ? sender.nIndex : static_cast<int32_t>(nIdentifier);
        const int32_t nSubID = bPart ? static_cast<int32_t>(nIdentifier) : -1;
        CKzoParam param;
        pExcite->GetHWProperty(nID, param, nSubID);
        if (nCode == kExciteProperty) {
            CHWItem* pHardware = pExcite->GetHWItem();
            if (pHardware != nullptr && pHardware->IsCompilingRequired(nID, param, nSubID))
                QueueProceduresUncompiled();
            ForEachPage([&](CPropertyPageHolder& page) { page.InvokeOnItemPropertyChanged({param, sender, nIdentifier, -1}); });
        } else {
            ForEachPage(
                [&](CPropertyPageHolder& page) { page.InvokeOnItemPropertyMinMaxChanged({param, sender, nIdentifier, -1}); });
        }
        return 0;
    }
    case kExciteHardwareItem:
    case kExciteSelection:
        QueueProceduresUncompiled();
        return 0;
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
    if (pTargetExcite == nullptr || pExcite == nullptr)
        return CKzoItemObject::NotifyRefItems(pSource, nCode, nValue, pData, pSender);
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
        int32_t nSubID = nIdentifier == 0 || nValue == 0 ? -1 : nValue;
        if (nIdentifier != 0 && sender.nIndex != -1) {
            nID = sender.nIndex;
            nSubID = static_cast<int32_t>(nIdentifier);
        }
        CKzoParam param;
        if (pExcite->GetHWProperty(nID, param, nSubID)) {
            pTargetExcite->SetHWProperty(nID, param, &sender, nSubID);
            CHWItem* pHardware = pExcite->GetHWItem();
            if (pHardware != nullptr && pHardware->IsCompilingRequired(nID, param, nSubID))
                QueueProceduresUncompiled();
        }
    } else if (nCode == kExciteSelection) {
        pTargetExcite->ActivateHWProperty(nValue, nIdentifier != 0);
    }
    const int nResult = pTarget->OnItemCallback(nCode, nValue, pData, pSender);
    if (pTarget->GetRefItemObject() != nullptr)
        pTarget->NotifyRefItems(pTarget, nCode, nValue, pData, pSender);
    return nResult;
}

void CKzoExciteItemObject::ForgetHardwareItem(CKzoItem* pItem)
{
    CExcite* pExcite = GetExcite();
    if (pExcite == nullptr || pItem == nullptr)
        return;
    if (pExcite->GetHWItem() != nullptr && static_cast<CKzoItem*>(pExcite->GetHWItem()) == pItem) {
        pExcite->SetHWItem(nullptr);
        pExcite->RemoveHWItemProperties(pItem);
    }
}

void CKzoExciteItemObject::OnHWItemRemovingCallBack(CKzoItemObject* pObject)
{
    CKzoItem* pItem = pObject != nullptr ? pObject->GetItem() : nullptr;
    if (pItem == nullptr)
        return;
    if (auto* pComposite = dynamic_cast<CSubKzoItem*>(pItem)) {
        for (CKzoItem* pInner : pComposite->GetSubKzoItemList())
            ForgetHardwareItem(pInner);
        return;
    }
    ForgetHardwareItem(pItem);
}

}  // namespace App
