// The item's side of connections: walks over composite boundaries, the connection hooks and the
// data path. These base forms connect nothing and report no connection.

#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoPin.h"

bool CKzoItem::IsFirstLevelItem()
{
    return true;
}

bool CKzoItem::IsLastLevelItem()
{
    return true;
}

bool CKzoItem::HaveParallelOutputSequence()
{
    return false;
}

void CKzoItem::PropagateData(CKzoPin*, int, void*) {}

void CKzoItem::OnOutputConect(CKzoPin*, CKzoItem*, CKzoPin*) {}
void CKzoItem::OnInputConect(CKzoPin*, CKzoItem*, CKzoPin*) {}
void CKzoItem::OnOutputRemoval(CKzoPin*, CKzoItem*, CKzoPin*) {}
void CKzoItem::OnInputRemoval(CKzoPin*, CKzoItem*, CKzoPin*) {}

CKzoPin* CKzoItem::FindInputPin(int32_t, int32_t, EKzoPinType, const std::list<int>&)
{
    return nullptr;
}

CKzoPin* CKzoItem::FindOutputPin(int32_t, int32_t, EKzoPinType, const std::list<int>&)
{
    return nullptr;
}

bool CKzoItem::IsAllSubPinIDsMatching(const std::list<int>& a, const std::list<int>& b)
{
    return a == b;
}

CKzoItem* CKzoItem::GetConnectedItem()
{
    return nullptr;
}

CKzoItem* CKzoItem::GetFirstNonCompositeConnectedItem()
{
    return nullptr;
}

EKzoConnectionType CKzoItem::ResolveConnection(CKzoItem*&, CKzoPin*&)
{
    return KZO_CONNECTION_DIRECT;
}

EKzoConnectionType CKzoItem::ResolveFirstConnection(CKzoItem*&, CKzoPin*&)
{
    return KZO_CONNECTION_DIRECT;
}

int CKzoItem::ConnectItem(CKzoPin*, CKzoItem*, CKzoPin*)
{
    return 0;
}

int CKzoItem::RemoveConnection(CKzoPin*, CKzoItem*, CKzoPin*)
{
    return 0;
}

void CKzoItem::WritePinDataToIhdl(CIHLFile&, int32_t) {}
