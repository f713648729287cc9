#include "yod/YodServices.h"

#include <atomic>

#include "hix/link/CommunicationLayer.h"
#include "kzohistory/HistoryManager.h"
#include "yod/YodTesting.h"

namespace {

class CYodCommLayerAdapter : public IYodCommLayer {
public:
    IHixInterface* Hix() override { return ICommunicationLayer::GetInstancePtr(); }
    float GetHWFrequency() override
    {
        ICommunicationLayer* pLayer = ICommunicationLayer::GetInstancePtr();
        // Without a layer the answer is the layer class's default rate, so a caller gets a rate
        // and not an error code, and cannot tell from the value which case it was.
        return pLayer != nullptr ? pLayer->GetHWFrequency() : ICommunicationLayer::kDefaultHWFrequency;
    }
    void WriteHWFrequency(float fHz) override
    {
        if (ICommunicationLayer* pLayer = ICommunicationLayer::GetInstancePtr())
            pLayer->WriteHWFrequency(fHz);
    }
    void UpdateHWFrequency() override
    {
        if (ICommunicationLayer* pLayer = ICommunicationLayer::GetInstancePtr())
            pLayer->UpdateHWFrequency();
    }
    int SendDataToDalvex(const unsigned char* pData, unsigned int nLength, unsigned int nType) override
    {
        ICommunicationLayer* pLayer = ICommunicationLayer::GetInstancePtr();
        // kNoHWInterface takes the place of the layer's own result when there is no layer; the
        // other calls below that return an int do the same.
        return pLayer != nullptr ? pLayer->SendDataToDalvex(pData, nLength, nType) : ICommunicationLayer::kNoHWInterface;
    }
    int SendAckToDalvexApp() override
    {
        ICommunicationLayer* pLayer = ICommunicationLayer::GetInstancePtr();
        return pLayer != nullptr ? pLayer->SendAckToDalvexApp() : ICommunicationLayer::kNoHWInterface;
    }
    int SendAckToExtCmdReceiver(CKzoItem* pItem, const unsigned char* pData, unsigned int nLength) override
    {
        ICommunicationLayer* pLayer = ICommunicationLayer::GetInstancePtr();
        return pLayer != nullptr ? pLayer->SendAckToExtCmdReceiver(pItem, pData, nLength)
                                 : ICommunicationLayer::kNoHWInterface;
    }
    void SetILControl(IAcqControl* pControl) override
    {
        // Detaching must not make the singleton anew while the program closes.
        ICommunicationLayer* pLayer = pControl != nullptr ? ICommunicationLayer::GetInstancePtr()
                                                          : ICommunicationLayer::GetExistingInstancePtr();
        if (pLayer != nullptr)
            pLayer->SetILControl(pControl);
    }
    void RegisterNotify(INotify* pNotify) override
    {
        // The same split as in SetILControl: registering may make the layer, while detaching with
        // null reaches only one that already exists and otherwise does nothing.
        ICommunicationLayer* pLayer = pNotify != nullptr ? ICommunicationLayer::GetInstancePtr()
                                                         : ICommunicationLayer::GetExistingInstancePtr();
        if (pLayer != nullptr)
            pLayer->RegisterNotify(pNotify);
    }
    void SetHWPortSettings(const SLumoHardwarePortSettings& ports) override
    {
        if (ICommunicationLayer* pLayer = ICommunicationLayer::GetInstancePtr())
            pLayer->SetHWPortSettings(ports);
    }
    void SetSharcIP(const char* pszAddress, int nValue) override
    {
        if (ICommunicationLayer* pLayer = ICommunicationLayer::GetInstancePtr())
            pLayer->SetSharcIP(pszAddress, nValue);
    }
    void SetExternalLinkAddress(const char* pszAddress) override
    {
        if (ICommunicationLayer* pLayer = ICommunicationLayer::GetInstancePtr())
            pLayer->SetExternalLinkAddress(pszAddress);
    }
    std::wstring GetSharcIP() override
    {
        ICommunicationLayer* pLayer = ICommunicationLayer::GetInstancePtr();
        return pLayer != nullptr ? pLayer->GetSharcIP() : std::wstring();
    }
    int DisconnectHardware(CKzoConnectionPoint* pFrom, CKzoConnectionPoint* pTo) override
    {
        ICommunicationLayer* pLayer = ICommunicationLayer::GetInstancePtr();
        return pLayer != nullptr ? pLayer->DisconnectHardware(pFrom, pTo) : ICommunicationLayer::kNoHWInterface;
    }
    void GetHardwareInfo(SLumoHardwareInfo& info) override
    {
        // Without a layer info stays as the caller passed it, so it has to hold usable values
        // before the call.
        if (ICommunicationLayer* pLayer = ICommunicationLayer::GetInstancePtr())
            pLayer->GetHardwareInfo(info);
    }
    void UpdateShutdownStatetoHW(int bSafe) override
    {
        if (ICommunicationLayer* pLayer = ICommunicationLayer::GetInstancePtr())
            pLayer->UpdateShutdownStatetoHW(bSafe);
    }
    int PreStartProcedure() override
    {
        ICommunicationLayer* pLayer = ICommunicationLayer::GetInstancePtr();
        return pLayer != nullptr ? pLayer->PreStartProcedure() : ICommunicationLayer::kNoHWInterface;
    }
    bool DownloadAWGBinFile(const std::wstring& strPath) override
    {
        ICommunicationLayer* pLayer = ICommunicationLayer::GetInstancePtr();
        // False stands for a missing layer as well as for a download the layer reports as failed.
        return pLayer != nullptr && pLayer->DownloadAWGBinFile(strPath);
    }
};

class CYodHistoryAdapter : public IYodHistory {
public:
    IHistoryManager* Instance() override { return CHistoryManager::GetInstance(); }
    void Destroy() override { CHistoryManager::Destroy(); }
    bool ShutDown() override
    {
        CHistoryManager* pManager = CHistoryManager::GetInstance();
        return pManager != nullptr && pManager->ShutDown();
    }
    void SetIHLFile(const std::wstring& strFile) override
    {
        // Without a manager the file name is dropped; nothing keeps it for a manager made later.
        if (CHistoryManager* pManager = CHistoryManager::GetInstance())
            pManager->SetIHLFile(strFile);
    }
    bool AddNotification(const SNotifData& data, bool bFlag) override
    {
        CHistoryManager* pManager = CHistoryManager::GetInstance();
        return pManager != nullptr && pManager->AddNotification(data, bFlag);
    }
    bool AddSignal(CKzoPin* pPin, const std::shared_ptr<tagSSignal>& pSignal, bool bFlag) override
    {
        CHistoryManager* pManager = CHistoryManager::GetInstance();
        return pManager != nullptr && pManager->AddSignal(pPin, pSignal, bFlag);
    }
};

CYodCommLayerAdapter g_commLayer;
CYodHistoryAdapter g_history;
std::atomic<IYodCommLayer*> g_pTestCommLayer{nullptr};
std::atomic<IYodHistory*> g_pTestHistory{nullptr};

}  // namespace

IYodCommLayer& YodCommLayer()
{
    // Loaded once into a local: with a second load the pointer could have turned null between the
    // test and the dereference.
    IYodCommLayer* pTest = g_pTestCommLayer.load();
    return pTest != nullptr ? *pTest : g_commLayer;
}

IYodHistory& YodHistory()
{
    IYodHistory* pTest = g_pTestHistory.load();
    return pTest != nullptr ? *pTest : g_history;
}

void SetYodServicesForTesting(IYodCommLayer* pCommLayer, IYodHistory* pHistory)
{
    g_pTestCommLayer = pCommLayer;
    g_pTestHistory = pHistory;
}
