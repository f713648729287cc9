#include "yod/tests/support/FakeYodCommLayer.h"

int FakeYodCommLayer::SendDataToDalvex(const unsigned char* pData, unsigned int nLength, unsigned int nType)
{
    return Add(SFakeCall("SendDataToDalvex").Bytes(pData, nLength).Int(nLength).Int(nType));
}

int FakeYodCommLayer::SendAckToDalvexApp()
{
    return Add(SFakeCall("SendAckToDalvexApp"));
}

int FakeYodCommLayer::SendAckToExtCmdReceiver(CKzoItem* pItem, const unsigned char* pData, unsigned int nLength)
{
    return Add(SFakeCall("SendAckToExtCmdReceiver").Item(pItem).Bytes(pData, nLength).Int(nLength));
}
