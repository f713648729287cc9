#pragma once
// What the execution manager asks of the communication layer and the history manager, behind
// interfaces so that its tests can stand in for both. By default the calls go to the process-wide
// singletons (ICommunicationLayer::GetInstancePtr, CHistoryManager::GetInstance).
//
// Threads: any thread; the adapters hold no state of their own.

#include <memory>

class CKzoItem;
class CKzoPin;
struct tagSSignal;

class IYodCommLayer {
public:
    // Samples per second; the default rate while the controller named none.
    virtual float GetHWFrequency() = 0;
    // A frame to the earlier acquisition program; nLength without a terminator.
    virtual int SendDataToDalvex(const unsigned char* pData, unsigned int nLength, unsigned int nType) = 0;
    virtual int SendAckToDalvexApp() = 0;
    // A reply to the outside program behind a command-receiver item.
    virtual int SendAckToExtCmdReceiver(CKzoItem* pItem, const unsigned char* pData, unsigned int nLength) = 0;
    virtual ~IYodCommLayer() = default;
};

class IYodHistory {
public:
    // Queues one acquired block of a pin for recording.
    virtual bool AddSignal(CKzoPin* pPin, const std::shared_ptr<tagSSignal>& pSignal, bool bFlag) = 0;
    virtual ~IYodHistory() = default;
};

// The services in force: the test's when set, else the adapters over the singletons.
IYodCommLayer& YodCommLayer();
IYodHistory& YodHistory();
