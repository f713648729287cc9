#include "kzo/items/Excite.h"

#include <vector>

#include "kzo/blocks/HWItem.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/YodInterface.h"

namespace {
constexpr int kExciteHWItemChanged = 1013;
constexpr int kExciteReloadProperty = 1018;
constexpr int kExciteReloadPropertyLimits = 1052;
}

CExcite::CExcite(int32_t nID, CKzoItemInfo* pInfo) : CActionPrimitive(nID, pInfo) {}

CExcite::~CExcite() = default;

void CExcite::SetHWItem(CHWItem* pItem)
{
    if (pItem == m_pHWItem)
        return;
    m_pHWItem = pItem;
    if (pItem)
        m_mapHWItemProperties.try_emplace(pItem->GetId());
    SSenderInfo sender{-5, -1};
    SendDisplayNotify(kExciteHWItemChanged, 0, nullptr, &sender);
}

KzoParamMap* CExcite::GetHWItemPropertyMap()
{
    return m_pHWItem ? GetHWItemPropertyMap(m_pHWItem->GetId()) : nullptr;
}

KzoParamMap* CExcite::GetHWItemPropertyMap(int32_t nItemID)
{
    auto it = m_mapHWItemProperties.find(nItemID);
    return it == m_mapHWItemProperties.end() ? nullptr : &it->second;
}

void CExcite::ActivateAction()
{
    if (m_pHWItem == nullptr)
        return;
    if (!m_pHWItem->IsRealHWItem()) {
        m_pHWItem->PreActivateHardware(this);
        if (m_pHWItem->BackupTaken())
            m_pHWItem->RestoreParams();
        CopyHWProperties(true);
    }
    m_pHWItem->OnActivateHardware(this);
}

void CExcite::CopyHWProperties(bool bBackup)
{
    KzoParamMap* pTable = GetHWItemPropertyMap();
    if (pTable == nullptr)
        return;
    if (bBackup)
        m_pHWItem->BackupParams();
    std::vector<int32_t> ids;
    ids.reserve(pTable->size());
    for (const auto& entry : *pTable)
        ids.push_back(entry.first);
    for (int32_t nID : ids) {
        CKzoParam value;
        GetHWProperty(nID, value, -1);
        SSenderInfo sender{KZO_SENDER_EXCITE, -1};
        m_pHWItem->SetProperty(nID, value, &sender, true, -1);
    }
}

void CExcite::DeActivateAction()
{
    if (m_pHWItem == nullptr)
        return;
    if (!m_pHWItem->IsRealHWItem()) {
        m_pHWItem->OnDeActivateHardware(this);
        return;
    }
    if (IYodInterface* pYod = KzoInterface::GetYodInterface())
        pYod->DeActivateItem(this, m_pHWItem);
}

void CExcite::RuntimeFinalize()
{
    CActionPrimitive::RuntimeFinalize();
    if (m_pHWItem != nullptr && !m_pHWItem->IsRealHWItem() && m_pHWItem->BackupTaken())
        m_pHWItem->RestoreParams();
}

bool CExcite::GetHWProperty(int32_t nID, CKzoParam& param, int32_t nSubID)
{
    KzoParamMap* pTable = GetHWItemPropertyMap();
    bool bFound = false;
    if (pTable != nullptr) {
        const auto it = pTable->find(nID);
        if (it != pTable->end()) {
            if (nSubID == -1) {
                param = it->second;
                bFound = true;
            } else if (it->second.m_vtValue.IsComposite()) {
                CKzoParam composite = it->second;
                bFound = composite.GetParameter(nSubID, param);
            }
        }
    }
    if (m_pHWItem == nullptr)
        return bFound;
    if (!bFound) {
        if (nSubID == -1)
            m_pHWItem->GetProperty(nID, param, -1);
        else
            m_pHWItem->GetProperty(nSubID, param, nID);
    }
    return m_pHWItem->OnGetExciteProperty(nID, param, nSubID, this);
}

bool CExcite::SetHWProperty(int32_t nID, CKzoParam param, SSenderInfo* pSender, int32_t nSubID)
{
    KzoParamMap* pTable = GetHWItemPropertyMap();
    if (pTable == nullptr)
        return false;
    param.m_bModified = 1;
    if (nSubID == -1) {
        (*pTable)[nID] = param;
    } else {
        const auto it = pTable->find(nID);
        if (it == pTable->end() || !it->second.m_vtValue.IsComposite())
            return false;
        it->second.SetParameter(nSubID, param);
        it->second.m_bModified = 1;
    }
    UpdateHWProperty(nID, nSubID, pSender);
    return m_pHWItem->OnSetExciteProperty(nID, param, nSubID, this, pSender);
}

void CExcite::UpdateHWProperty(int32_t nID, int32_t nSubID, SSenderInfo* pSender)
{
    // Inside a composite the sub-parameter id travels as the data and the id in the sender.
    SendParamNotify(kExciteReloadProperty, nID, nSubID, pSender);
}

void CExcite::UpdateHWPropertyMinMax(int32_t nID, int32_t nSubID, SSenderInfo* pSender)
{
    // Inside a composite the sub-parameter id travels as the data and the id in the sender.
    SendParamNotify(kExciteReloadPropertyLimits, nID, nSubID, pSender);
}
