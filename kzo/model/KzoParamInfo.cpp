#include "kzo/model/KzoParamInfo.h"

CKzoParamInfo::CKzoParamInfo(const CKzoParamInfo& other)
    : CKzoParamInfoBase(other),
      m_bReferenceAble(other.m_bReferenceAble),
      m_bCanReference(other.m_bCanReference),
      m_bFromSharedList(other.m_bFromSharedList),
      m_nDefParamID(other.m_nDefParamID),
      m_lstUsedParamLists(other.m_lstUsedParamLists)
{
    if (!other.m_pSubParamInfos)
        return;
    m_pSubParamInfos = std::make_unique<CKzoParamInfoMap>();
    for (const auto& [id, info] : *other.m_pSubParamInfos)
        m_pSubParamInfos->emplace(id, CClassRefPtr<CKzoParamInfo>(info ? info->Clone() : nullptr));
}

CKzoItemParamInfo* CKzoItemParamInfo::Clone() const
{
    return new CKzoItemParamInfo(*this);
}

CKzoPinParamInfo* CKzoPinParamInfo::Clone() const
{
    return new CKzoPinParamInfo(*this);
}
