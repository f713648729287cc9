#pragma once
// What the execution manager asks of the communication layer and the history manager, behind
// interfaces so that its tests can stand in for both. By default the calls go to the process-wide
// singletons (ICommunicationLayer::GetInstancePtr, CHistoryManager::GetInstance).
//
// Threads: any thread; the adapters hold no state of their own.

#include <memory>
#include <string>

class CKzoConnectionPoint;
class CKzoItem;
class CKzoPin;
class IAcqControl;
class IHistoryManager;
class IHixInterface;
class INotify;
struct SLumoHardwareInfo;
struct SLumoHardwarePortSettings;
struct SNotifData;
struct tagSSignal;

class IYodCommLayer {
public:
    // The layer as the model hub holds it; its virtual operations are the controller's. Null only
    // when the singleton could not be made.
    virtual IHixInterface* Hix() = 0;

    // Samples per second; the default rate while the controller named none.
    virtual float GetHWFrequency() = 0;
    virtual void WriteHWFrequency(float fHz) = 0;
    virtual void UpdateHWFrequency() = 0;
    // A frame to the earlier acquisition program; nLength without a terminator.
    virtual int SendDataToDalvex(const unsigned char* pData, unsigned int nLength, unsigned int nType) = 0;
    virtual int SendAckToDalvexApp() = 0;
    // A reply to the outside program behind a command-receiver item.
    virtual int SendAckToExtCmdReceiver(CKzoItem* pItem, const unsigned char* pData, unsigned int nLength) = 0;

    // Neither is owned; null detaches.
    virtual void SetILControl(IAcqControl* pControl) = 0;
    virtual void RegisterNotify(INotify* pNotify) = 0;
    virtual void SetHWPortSettings(const SLumoHardwarePortSettings& ports) = 0;
    virtual void SetSharcIP(const char* pszAddress, int nValue) = 0;
    virtual std::wstring GetSharcIP() = 0;
    // The address the servers for other programs bind to (dotted IPv4).
    virtual void SetExternalLinkAddress(const char* pszAddress) = 0;
    virtual int DisconnectHardware(CKzoConnectionPoint* pFrom, CKzoConnectionPoint* pTo) = 0;
    virtual void GetHardwareInfo(SLumoHardwareInfo& info) = 0;
    virtual void UpdateShutdownStatetoHW(int bSafe) = 0;
    virtual int PreStartProcedure() = 0;
    virtual bool DownloadAWGBinFile(const std::wstring& strPath) = 0;
    virtual ~IYodCommLayer() = default;
};

class IYodHistory {
public:
    // The manager as the model hub holds it.
    virtual IHistoryManager* Instance() = 0;
    // Ends the manager; the next Instance makes a new one.
    virtual void Destroy() = 0;
    // Ends the current recording.
    virtual bool ShutDown() = 0;
    virtual void SetIHLFile(const std::wstring& strFile) = 0;
    // Queues one notification record.
    virtual bool AddNotification(const SNotifData& data, bool bFlag) = 0;
    // Queues one acquired block of a pin for recording.
    virtual bool AddSignal(CKzoPin* pPin, const std::shared_ptr<tagSSignal>& pSignal, bool bFlag) = 0;
    virtual ~IYodHistory() = default;
};

// The services in force: the test's when set, else the adapters over the singletons.
IYodCommLayer& YodCommLayer();
IYodHistory& YodHistory();
