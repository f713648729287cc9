#include "yod/YodServices.h"

#include <atomic>

#include "hix/link/CommunicationLayer.h"
#include "kzohistory/HistoryManager.h"
#include "yod/YodTesting.h"

namespace {

class CYodCommLayerAdapter : public IYodCommLayer {
public:
    float GetHWFrequency() override
    {
        ICommunicationLayer* pLayer = ICommunicationLayer::GetInstancePtr();
        return pLayer != nullptr ? pLayer->GetHWFrequency() : ICommunicationLayer::kDefaultHWFrequency;
    }
    int SendDataToDalvex(const unsigned char* pData, unsigned int nLength, unsigned int nType) override
    {
        ICommunicationLayer* pLayer = ICommunicationLayer::GetInstancePtr();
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
};

class CYodHistoryAdapter : public IYodHistory {
public:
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
