#include "yod/KzoExecution.h"

bool CKzoExecution::StartHW(bool /*bWait*/)
{
    return false;
}

bool CKzoExecution::StopHW(bool /*bFinal*/)
{
    return false;
}

bool CKzoExecution::StartActions(bool /*bWait*/)
{
    return false;
}

bool CKzoExecution::StopActions(bool /*bWait*/)
{
    return false;
}

bool CKzoExecution::PostActionExecuteRequest(CKzoItem* /*pItem*/, CKzoPin* /*pPin*/, int /*nValue*/, void* /*pData*/)
{
    return false;
}

void CKzoExecution::ContinueMessageItem(CKzoItem* /*pItem*/, int /*nValue*/) {}

bool CKzoExecution::GetActivatedChannels(std::list<CKzoConnectionPoint>& /*channels*/)
{
    return false;
}

CKzoItem* CKzoExecution::GetRTItem(EKzoItemType /*eType*/)
{
    return nullptr;
}

void CKzoExecution::AddProcedureSequence(int /*nCount*/) {}

void CKzoExecution::OnProcedureSequenceComplete() {}

void CKzoExecution::FlushDataBufferOnHandshake() {}

void CKzoExecution::AddToNotifyReceiver(CKzoItem* /*pItem*/) {}

void CKzoExecution::RegisterGlobalProcedureItems(const std::list<CKzoItem*>& /*items*/) {}

void CKzoExecution::OnPauseProcedure() {}

void CKzoExecution::BackGroundSweepNotification(CKzoItem* /*pItem*/, int /*nKind*/, int /*nValue*/,
                                                EBGSweepState /*eState*/)
{
}
