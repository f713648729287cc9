#include "kzo/items/DriftSettingsItem.h"

CDriftSettingsItem::~CDriftSettingsItem() = default;

void CDriftSettingsItem::OnRefImagePageNotify(int nCode, CKyvPage* pPage, SSenderInfo* pSender)
{
    (void)nCode;
    (void)pPage;
    (void)pSender;
}

void CDriftSettingsItem::StopDriftCorrection()
{
    SSenderInfo sender{KZO_SENDER_SELF, -1};
    SetIntPropertyValue(100, 0, &sender);
}

void CDriftSettingsItem::OnProcedureStart()
{
    CExternalVirtualHW::OnProcedureStart();
    m_sTracker.m_nTrackingState = 0;
}

bool CDriftSettingsItem::OnSetProperty(int32_t nID, int32_t nCompositeID, CKzoParam& param, SKzoParamArgs& args,
                                       SSenderInfo* pSender)
{
    const bool bResult = CExternalVirtualHW::OnSetProperty(nID, nCompositeID, param, args, pSender);
    if (nCompositeID == -1 && nID == 112)
        m_sTrack.m_nSearchRadius = param.m_vtValue.GetValue<int32_t>();
    else if (nCompositeID == -1 && nID == 113)
        m_sTrack.m_nRefRadius = param.m_vtValue.GetValue<int32_t>();
    if (args.bMarkModified && pSender != nullptr && pSender->nSender != KZO_SENDER_CONTROLLER)
        UpdateHWProperty(nID);
    return bResult;
}
