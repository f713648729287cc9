/*
 * Holds the single manager through which a hardware run and its procedure are started, steered and
 * stopped. Initialize comes first, because it makes the acquisition control that each execution
 * object is given. A start builds an execution object for the current model, starts its hardware
 * and then its action items; a stop takes the actions down first. Many of the other methods pass
 * one call to the communication layer or to the execution object and skip it when that is absent.
 * The model pointer, the execution object, the running flag and the procedure state are what these
 * paths share.
 */
#include "yod/ExecutionManager.h"

#include "hix/link/CommunicationLayer.h"
#include "kzo/items/ActionPrimitive.h"
#include "kzo/items/KyvFileSaver.h"
#include "kzo/items/KyvPageSaver.h"
#include "kzo/items/RingBuffer.h"
#include "kzo/model/ConfigVector.h"
#include "kzo/model/ControllerCodes.h"
#include "kzo/model/HixInterface.h"
#include "kzo/model/ILUtility.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoUtility.h"
#include "kzo/model/LumoAcqData.h"
#include "kzo/model/ModelRecords.h"
#include "platform/Text.h"
#include "yod/AcqControl.h"
#include "yod/DispatcherPair.h"
#include "yod/KzoCompiler.h"
#include "yod/YodServices.h"
#include "yod/YodTesting.h"

std::atomic<IExecutionManager*> IExecutionManager::m_pInstance{nullptr};

namespace {

// Fetched at each use and not kept. Callers take null as having no hardware interface and skip the
// call.
IHixInterface* Layer()
{
    return YodCommLayer().Hix();
}

}  // namespace

IExecutionManager* IExecutionManager::GetInstance()
{
    // Once Destroy has cleared the pointer, the next call makes a new manager, which needs
    // Initialize again.
    if (m_pInstance.load() == nullptr)
        m_pInstance = new IExecutionManager();
    return m_pInstance.load();
}

// Reads the configuration before any thread of the manager asks for it.
IExecutionManager::IExecutionManager() { static_cast<void>(HWConfiguration()); }

IExecutionManager::~IExecutionManager() = default;

void IExecutionManager::Destroy()
{
    // A run still going would call into what is freed below.
    IExecutionManager* pManager = m_pInstance.load();
    // The pointer is read directly, since GetInstance would create a manager only to delete it.
    // Without one, the shared services below are still closed.
    if (pManager != nullptr) {
        if (pManager->GetExecution() != nullptr)
            pManager->Stop(true);
        // Frees an object that an earlier final stop, given on the execution thread, had to leave
        // behind.
        pManager->DeleteRetiredExecution();
    }
    if (IHixInterface* pLayer = Layer())
        pLayer->CloseController();
    // The layer lets go of the acquisition control before the manager that holds it is deleted.
    YodCommLayer().SetILControl(nullptr);
    YodCommLayer().RegisterNotify(nullptr);
    CRingBuffer::Destroy();
    CKyvPageSaver::Destroy();
    CKyvFileSaver::Destroy();
    YodHistory().Destroy();
    CHWConfigurationFile::Destroy();
    if (pManager != nullptr) {
        // Model items that still reach the hub must not find the freed object.
        if (KzoInterface::GetYodInterface() == pManager)
            KzoInterface::GetInstance()->RegisterYodInterface(nullptr);
        // Cleared before the delete, so code that runs during the destructor cannot get the dying
        // object back from GetInstance.
        m_pInstance = nullptr;
        delete pManager;
    }
}

void IExecutionManager::Initialize()
{
    // From SetILControl on, the layer can post here. No dispatcher is set yet, so a packet that
    // arrives before the first run is freed.
    m_pAcqControl = std::make_unique<CAcqControl>();
    YodCommLayer().SetILControl(m_pAcqControl.get());
    KzoInterface* pHub = KzoInterface::GetInstance();
    pHub->RegisterYodInterface(this);
    pHub->RegisterHixInterface(Layer());
    pHub->RegisterHMInterface(YodHistory().Instance());
    YodCommLayer().RegisterNotify(KzoInterface::GetNotify());
    // Comes last, so whatever the address sets off finds the control, the hub and the notify
    // receiver registered.
    InitializeSharcIP();
}

void IExecutionManager::InitializeSharcIP()
{
    const CHWConfigurationFile* const pConf = HWConfiguration();
    const std::wstring strAddress = pConf->GetSharcIP();
    SLumoHardwarePortSettings ports;
    pConf->GetLumoHWPortSettings(ports);
    YodCommLayer().SetHWPortSettings(ports);
    const std::string strLinkAddress = platform::ToWindows1252(pConf->GetExternalLinkAddress());
    YodCommLayer().SetExternalLinkAddress(strLinkAddress.c_str());
    // The ports and the external link address are already with the layer when the controller
    // address follows. The 0 leaves bAllowBootp off.
    SetSharcIP(strAddress, 0);
}

bool IExecutionManager::Start()
{
    // Action items are tried only when the hardware started. False does not mean that nothing
    // runs: with an empty action list the hardware has started and stays up.
    return StartHWItems() && StartActionItems();
}

void IExecutionManager::SetExecution(std::unique_ptr<CKzoExecution> pExecution)
{
    // The plain pointer is taken before the move, which leaves pExecution empty. m_pOwnedExecution
    // alone keeps the object alive.
    m_pExecution = pExecution.get();
    m_pOwnedExecution = std::move(pExecution);
}

void IExecutionManager::DeleteRetiredExecution()
{
    // On the retired object's own thread it must stay, because that thread is still running code
    // inside it. A later call from another thread frees it.
    if (m_pRetiredExecution && !m_pRetiredExecution->IsExecutionThread())
        m_pRetiredExecution.reset();
}

bool IExecutionManager::StartHWItems()
{
    // The old run's thread ends before a new one may touch the acquisition control.
    DeleteRetiredExecution();
    // A start still in progress counts as running: its object goes before a new one comes.
    if (m_bHWRunning || GetExecution() != nullptr)
        Stop(true);
    // One model for the whole start, whatever the application sets meanwhile.
    CConfigVector* pKzo = m_pKzo.load();
    // A failure from here on leaves the earlier run stopped, since Stop(true) came before the
    // model and the hardware list were checked.
    if (pKzo == nullptr)
        return false;
    std::list<CKzoItem*> hwItems;
    pKzo->GetHWItemList(hwItems);
    if (hwItems.empty())
        return false;
    YodHistory().SetIHLFile(pKzo->GetFileName());
    if (GetExecution() == nullptr) {
        // The object gets the acquisition control before SetExecution makes it visible, so nobody
        // reaches it through the manager without one.
        auto pExecution = std::make_unique<CKzoExecution>(static_cast<IRunContext&>(*this));
        pExecution->SetAcqControl(m_pAcqControl.get());
        SetExecution(std::move(pExecution));
    }
    GetExecution()->SetKzo(pKzo);
    // When this returns false the execution object stays set; the next start sees it and removes
    // it through Stop(true).
    return GetExecution()->StartHW(false);
}

bool IExecutionManager::StartActionItems(std::list<CKzoItem*>& items)
{
    CKzoExecution* pExecution = GetExecution();
    // Actions run inside the execution object, so StartHWItems must have made one first.
    if (pExecution == nullptr)
        return false;
    // A procedure still running is stopped even when the new list turns out to be empty; the call
    // then returns false with the state idle.
    if (m_nProcedureExecutionState == kStateActionsRunning)
        StopActionItems(true);
    if (items.empty())
        return false;
    // Raised before the items start, because StopActionItems does nothing in any other state and a
    // stop may come while they are starting.
    m_nProcedureExecutionState = kStateActionsRunning;
    pExecution->SetActionItems(items);
    YodCommLayer().PreStartProcedure();
    return pExecution->StartActions(false);
}

bool IExecutionManager::StartActionItems()
{
    std::list<CKzoItem*> items;
    // Without a model the list stays empty, which the other overload answers with false after
    // stopping a running procedure.
    if (CConfigVector* pKzo = m_pKzo.load())
        pKzo->GetActionItemList(items);
    return StartActionItems(items);
}

bool IExecutionManager::Stop(bool bFinal)
{
    // The actions end while their hardware still runs. Their result is dropped: the return value
    // speaks for the hardware stop alone.
    StopActionItems(true);
    return StopHWItems(bFinal);
}

bool IExecutionManager::StopHWItems(bool bFinal)
{
    CKzoExecution* pExecution = GetExecution();
    if (pExecution == nullptr)
        return false;
    // On the execution thread (an item stops the run) the stop is only given.
    const bool bResult = pExecution->StopHW(bFinal);
    // A stop that is not final keeps the execution object for further use; a final one detaches it
    // and ends the history as well.
    if (bFinal) {
        // Cleared before the object is freed, so other callers no longer get it from the manager
        // during its destruction.
        m_pExecution = nullptr;
        std::unique_ptr<CKzoExecution> pOld = std::move(m_pOwnedExecution);
        // pExecution is still valid here, because pOld owns the object. On the execution thread
        // this very call may be running inside it, so it is parked until a later start or Destroy
        // frees it through DeleteRetiredExecution.
        if (pExecution->IsExecutionThread())
            m_pRetiredExecution = std::move(pOld);
        else
            pOld.reset();
        m_bHWRunning = false;
        YodHistory().ShutDown();
    }
    return bResult;
}

bool IExecutionManager::StopActionItems(bool bLocal)
{
    CKzoExecution* pExecution = GetExecution();
    // A repeated stop ends here, since the first local one has already left the running state.
    if (pExecution == nullptr || m_nProcedureExecutionState != kStateActionsRunning)
        return false;
    // With bLocal the execution object ends the actions and the state goes idle. Without it only
    // the layer is asked to stop the procedure, and the state stays at running.
    if (bLocal) {
        // Set before StopActions, so a second stop arriving meanwhile returns at the check above.
        m_nProcedureExecutionState = kStateIdle;
        return pExecution->StopActions(true);
    }
    if (IHixInterface* pLayer = Layer())
        pLayer->StopProcedure();
    return true;
}

// True does not confirm the pause: it is also returned when there is no layer. The same holds for
// the other requests here that end in a plain return true.
bool IExecutionManager::PauseProcedure()
{
    if (IHixInterface* pLayer = Layer())
        pLayer->Pause();
    return true;
}

bool IExecutionManager::ResumeProcedure()
{
    if (IHixInterface* pLayer = Layer())
        pLayer->Resume();
    return true;
}

bool IExecutionManager::ConnectToExternalApp(CKzoItem* pItem)
{
    if (IHixInterface* pLayer = Layer())
        pLayer->ConnectToExternalApp(pItem);
    return true;
}

bool IExecutionManager::DisconnectExternalApp(CKzoItem* pItem)
{
    if (IHixInterface* pLayer = Layer())
        pLayer->DisconnectExternalApp(pItem);
    return true;
}

// The points are copies, and the layer gets their addresses, which are valid only until this call
// returns.
bool IExecutionManager::ConnectHardware(CKzoConnectionPoint from, CKzoConnectionPoint to)
{
    if (IHixInterface* pLayer = Layer())
        pLayer->ConnectHardware(&from, &to);
    return true;
}

bool IExecutionManager::ConfigureHardware(CKzoItem* pItem, bool bForce)
{
    // bForce lifts only this check; the layer is given false in either case.
    if (!m_bHWRunning && !bForce)
        return false;
    IHixInterface* pLayer = Layer();
    // The layer reports success as 0; a missing layer counts as failure.
    return pLayer != nullptr && pLayer->ConfigureHardware(pItem, false) == 0;
}

bool IExecutionManager::ActivateChannel(CKzoConnectionPoint point, int /*nValue*/)
{
    if (IHixInterface* pLayer = Layer())
        pLayer->ActivateChannel(&point);
    return true;
}

bool IExecutionManager::DeActivateChannel(CKzoConnectionPoint point)
{
    if (IHixInterface* pLayer = Layer())
        pLayer->DeActivateChannel(&point);
    return true;
}

bool IExecutionManager::PostActionExecuteRequest(CKzoItem* pItem, CKzoPin* pPin, int nValue, void* pData)
{
    CKzoExecution* pExecution = GetExecution();
    // A request that comes after the actions have stopped is refused, and pData is left untouched.
    if (!IsActionsRunning() || pExecution == nullptr)
        return false;
    return pExecution->PostActionExecuteRequest(pItem, pPin, nValue, pData);
}

bool IExecutionManager::ActivateActionItem(CKzoItem* pItem)
{
    // Forced, so the item can be configured before the hardware counts as running. A failure does
    // not hold back the activation.
    ConfigureHardware(pItem, true);
    if (IHixInterface* pLayer = Layer())
        pLayer->ActivateItem(pItem);
    return true;
}

bool IExecutionManager::ActivateItem(CKzoItem* pItem)
{
    if (IHixInterface* pLayer = Layer())
        pLayer->ActivateItem(pItem);
    return true;
}

void IExecutionManager::AddToNotifyReceiver(CKzoItem* pItem)
{
    CKzoExecution* pExecution = GetExecution();
    if (pExecution == nullptr)
        return;
    // The cast gives null both for a null item and for one that is no action, so either is passed
    // over.
    auto* pAction = dynamic_cast<CActionPrimitive*>(pItem);
    if (pAction == nullptr)
        return;
    // Registers only an item that is waited for or that declares itself a receiver; other actions
    // need no notification.
    if (pAction->WaitForComplete(0) || pAction->IsNotificationReceiver())
        pExecution->AddToNotifyReceiver(pAction);
}

bool IExecutionManager::DeActivateItem(CKzoItem* pItem, CKzoItem* /*pOther*/)
{
    if (IHixInterface* pLayer = Layer())
        pLayer->DeActivateItem(pItem);
    return true;
}

bool IExecutionManager::DisconnectHardware(CKzoConnectionPoint from, CKzoConnectionPoint to)
{
    // Called on the layer object itself and not through Layer(), so unlike ConnectHardware it is
    // not skipped when there is no interface.
    YodCommLayer().DisconnectHardware(&from, &to);
    return true;
}

void IExecutionManager::SetSharcIP(std::wstring strAddress, int bAllowBootp)
{
    // The converted text is owned here and freed on return, so the layer can use the pointer only
    // during the call.
    std::unique_ptr<char[]> pAnsi(CILUtility::UnicodeToAnsi(strAddress.c_str()));
    YodCommLayer().SetSharcIP(pAnsi.get(), bAllowBootp);
}

bool IExecutionManager::GetControllerConnectionStatus()
{
    IHixInterface* pLayer = Layer();
    return pLayer != nullptr && pLayer->GetControllerConnectionStatus();
}

bool IExecutionManager::IsBlockedProcedure()
{
    CKzoExecution* pExecution = GetExecution();
    return pExecution != nullptr && pExecution->IsBlockedProcedure();
}

void IExecutionManager::GetActivatedChannels(std::list<CKzoConnectionPoint>& channels)
{
    // Without an execution object the caller's list is left as it was.
    if (CKzoExecution* pExecution = GetExecution())
        pExecution->GetActivatedChannels(channels);
}

void IExecutionManager::AddProcedureSequence(int nCount)
{
    if (CKzoExecution* pExecution = GetExecution())
        pExecution->AddProcedureSequence(nCount);
}

void IExecutionManager::OnProcedureSequenceComplete()
{
    CKzoExecution* pExecution = GetExecution();
    // A sequence completion that arrives after the actions have stopped is ignored.
    if (IsActionsRunning() && pExecution != nullptr)
        pExecution->OnProcedureSequenceComplete();
}

// Reports the end of an item by the route a hardware notification takes: a record with the item's
// notify ID goes through the acquisition control to the notification dispatcher. The completion is
// therefore handled on that dispatcher's thread, not inside this call, and is lost when no
// dispatcher pair is set.
void IExecutionManager::NotifyVirtualHWCompletion(CKzoItem* pItem)
{
    auto* pAction = dynamic_cast<CActionPrimitive*>(pItem);
    if (pAction == nullptr || !m_pAcqControl)
        return;
    auto pNotification = std::make_unique<tagSLumoAcqDataEx>();
    pNotification->m_sMarker.m_nKind = static_cast<uint32_t>(pAction->GetNotifyID());
    // Status 0: the completion that finishes the item.
    pNotification->m_sMarker.m_nWord1 = 0;
    m_pAcqControl->PostNotification(std::move(pNotification));
}

float IExecutionManager::GetHWFrequency()
{
    return YodCommLayer().GetHWFrequency();
}

bool IExecutionManager::StopAtEnd(int bOn)
{
    if (IHixInterface* pLayer = Layer())
        pLayer->StopAtEnd(bOn);
    return true;
}

CKzoItem* IExecutionManager::GetRTItem(EKzoItemType type)
{
    CKzoExecution* pExecution = GetExecution();
    return pExecution != nullptr ? pExecution->GetRTItem(type) : nullptr;
}

std::wstring IExecutionManager::GetCurProcType()
{
    SProcedureInfo info;
    if (IHixInterface* pLayer = Layer())
        pLayer->GetProcedure(info);
    return info.m_strProcType;
}

void IExecutionManager::SetHardwarespaceVariables(CKzoItem* pItem)
{
    if (IHixInterface* pLayer = Layer())
        pLayer->SetHardwarespaceVariables(pItem);
}

void IExecutionManager::FlushDataBufferOnHandshake()
{
    if (CKzoExecution* pExecution = GetExecution())
        pExecution->FlushDataBufferOnHandshake();
}

void IExecutionManager::UpdateHWScaling(CKzoItem* pItem)
{
    if (IHixInterface* pLayer = Layer())
        pLayer->UpdateHWScaling(pItem);
}

bool IExecutionManager::ConnectElements(CKzoItem* pItem)
{
    if (IHixInterface* pLayer = Layer())
        pLayer->ConnectElements(pItem);
    return true;
}

bool IExecutionManager::DisconnectElements(CKzoItem* pItem)
{
    if (IHixInterface* pLayer = Layer())
        pLayer->DisconnectElements(pItem);
    return true;
}

void IExecutionManager::InitializeController()
{
    if (IHixInterface* pLayer = Layer())
        pLayer->InitializeController();
}

std::wstring IExecutionManager::GetSharcIP()
{
    return YodCommLayer().GetSharcIP();
}

int IExecutionManager::CompileProcedure(SProcedureInfo& procedure)
{
    m_nProcedureExecutionState = kStateCompiling;
    // Made at the first compilation and kept for the later ones.
    if (!m_pCompiler)
        m_pCompiler = std::make_unique<CKzoCompiler>();
    m_pCompiler->SetProcedure(procedure);
    std::list<CKzoItem*> all;
    // The IDs are assigned before Compile runs, so the compiler meets the items with their final
    // numbers.
    CKzoUtility::GetAllItems(procedure.m_lstItems, all);
    // The starting number puts the items in the global or the procedure range. ContinueMessageItem
    // later relies on this to tell from the ID alone where an item belongs.
    CKzoUtility::UpdateActionNotifyID(all, procedure.IsGlobalProcedure() ? kCtrlFirstGlobalNotifyID
                                                                           : kCtrlFirstProcedureNotifyID);
    const int nResult = m_pCompiler->Compile();
    // Reached whatever Compile returned, so only nResult tells whether it succeeded.
    m_nProcedureExecutionState = kStateCompiled;
    return nResult;
}

void IExecutionManager::StartGlobalState(bool bRestart)
{
    IHixInterface* pLayer = Layer();
    // On a first start the global items are registered before the layer starts them, so their
    // first notifications find a receiver. A restart skips this step.
    if (!bRestart && pLayer != nullptr) {
        SProcedureInfo info;
        pLayer->GetProcedure(info);
        CKzoExecution* pExecution = GetExecution();
        // Registration needs a dispatcher pair, which the execution object may lack at this
        // moment; the layer is told to start all the same.
        if (info.IsGlobalProcedure() && pExecution != nullptr && pExecution->GetDispatcherPair() != nullptr)
            pExecution->RegisterGlobalProcedureItems(info.m_lstItems);
    }
    if (pLayer != nullptr)
        pLayer->StartGlobalState(bRestart);
}

void IExecutionManager::ContinueMessageItem(CKzoItem* pItem, int nValue)
{
    auto* pAction = dynamic_cast<CActionPrimitive*>(pItem);
    // An item that is no action counts as ID 0.
    const int nNotifyID = pAction != nullptr ? pAction->GetNotifyID() : 0;
    // Both ends belong to the range. A global item is continued by the layer, which gets only the
    // value and needs no execution object; any other item goes to the execution object.
    if (nNotifyID >= kCtrlFirstGlobalNotifyID && nNotifyID <= kCtrlLastGlobalNotifyID) {
        if (IHixInterface* pLayer = Layer())
            pLayer->ContinueMessageItem(nValue);
        return;
    }
    if (CKzoExecution* pExecution = GetExecution())
        pExecution->ContinueMessageItem(pItem, nValue);
}

void IExecutionManager::InterruptProcedure()
{
    if (IHixInterface* pLayer = Layer())
        pLayer->InterruptProcedure();
}

void IExecutionManager::CreateForthInterface()
{
    if (IHixInterface* pLayer = Layer())
        pLayer->CreateForthInterface();
}

void IExecutionManager::CloseForthInterface()
{
    if (IHixInterface* pLayer = Layer())
        pLayer->CloseForthInterface();
}

void IExecutionManager::SendForth(wchar_t* pszText)
{
    if (IHixInterface* pLayer = Layer())
        pLayer->SendForth(pszText);
}

void IExecutionManager::SetProcedureInfo(SProcedureInfo& info)
{
    if (IHixInterface* pLayer = Layer())
        pLayer->SetProcedure(info);
}

void IExecutionManager::MarkerForgetWords()
{
    if (IHixInterface* pLayer = Layer())
        pLayer->MarkerForgetWords();
}

void IExecutionManager::ForgetWords()
{
    if (IHixInterface* pLayer = Layer())
        pLayer->ForgetWords();
}

void IExecutionManager::ResetForthAllocationTable()
{
    if (IHixInterface* pLayer = Layer())
        pLayer->ResetForthAllocationTable();
}

void IExecutionManager::SetHardwareSpaceCompileFlag(bool bFlag)
{
    // The sense turns round on the way: a flag of true reaches the layer as false.
    if (IHixInterface* pLayer = Layer())
        pLayer->RedefineHSVariable(!bFlag);
}

int IExecutionManager::CheckForInitializeHW()
{
    IHixInterface* pLayer = Layer();
    // A missing layer has its own code, so the caller can tell it from the layer's answers.
    return pLayer != nullptr ? pLayer->CheckForInitializeHW() : ICommunicationLayer::kNoHWInterface;
}

void IExecutionManager::SetIHLGUID(GUID& guid)
{
    if (IHixInterface* pLayer = Layer())
        pLayer->SetIHLGUID(guid);
}

void IExecutionManager::UpdateIHLHGUIDtoHW()
{
    if (IHixInterface* pLayer = Layer())
        pLayer->UpdateIHLHGUIDtoHW();
}

void IExecutionManager::UpdateShutdownStatetoHW(int bSafe)
{
    YodCommLayer().UpdateShutdownStatetoHW(bSafe);
}

bool IExecutionManager::DownloadAWGBinFile(const std::wstring& strPath)
{
    return YodCommLayer().DownloadAWGBinFile(strPath);
}

void IExecutionManager::GetHardwareInfo(SLumoHardwareInfo& info)
{
    YodCommLayer().GetHardwareInfo(info);
}

bool IExecutionManager::IsGlobalStateRunning()
{
    IHixInterface* pLayer = Layer();
    return pLayer != nullptr && pLayer->IsGlobalStateRunning();
}

float IExecutionManager::WriteHWFrequency(unsigned int nChannels)
{
    if (const CHWConfigurationFile* const pConf = HWConfiguration(); pConf->IsSetSamplingFrequencyEnabled() != 0) {
        float fFrequency = pConf->GetMaxSamplingFrequency();
        // The maximum is shared among the channels: 200000 with 4 channels gives 50000 for each.
        // With a count of 0 the division is skipped and the full maximum is written.
        if (pConf->IsDivideFreqByChannelCount() != 0 && nChannels != 0)
            fFrequency = static_cast<float>(static_cast<double>(fFrequency) / static_cast<double>(nChannels));
        YodCommLayer().WriteHWFrequency(fFrequency);
    }
    // Refreshed even when nothing was written, so the run gets the rate the layer holds and not
    // merely the one asked for.
    YodCommLayer().UpdateHWFrequency();
    // Read once here for the run's data, not by the dispatcher for every packet.
    return YodCommLayer().GetHWFrequency();
}

void IExecutionManager::GetConnectionAttributes(int nType, CHWConfigurationFile::SConnectionAttributes& attributes)
{
    // The cast does not check nType, so the caller must pass a valid EConnectionType value.
    HWConfiguration()->GetConnectionAttributes(static_cast<CHWConfigurationFile::EConnectionType>(nType), attributes);
}

void IExecutionManager::GetProcedureTypeList(std::list<std::wstring>& types)
{
    HWConfiguration()->GetProcedureTypeList(types);
}

void IExecutionManager::AddNewProcedureType(std::wstring strName)
{
    HWConfiguration()->AddNewProcedureType(strName);
}

void IExecutionManager::UpdateProcedureType(std::wstring strName)
{
    HWConfiguration()->UpdateProcedureType(strName);
}

// Tells only the execution object about a pause; PauseProcedure is the call that asks the layer
// for one.
void IExecutionManager::OnPauseProcedure()
{
    if (CKzoExecution* pExecution = GetExecution())
        pExecution->OnPauseProcedure();
}

void IExecutionManager::BackGroundSweepNotification(CKzoItem* pItem, int nKind, int nValue, EBGSweepState eState)
{
    if (CKzoExecution* pExecution = GetExecution())
        pExecution->BackGroundSweepNotification(pItem, nKind, nValue, eState);
}

// --- Test seams (yod/YodTesting.h)

CAcqControl* AcqControlForTesting(IExecutionManager& manager)
{
    return manager.GetAcqControl();
}

CKzoExecution* ExecutionForTesting(IExecutionManager& manager)
{
    return manager.GetExecution();
}

IRunContext& RunContextForTesting(IExecutionManager& manager)
{
    // The same IRunContext that StartHWItems hands to each new execution object.
    return manager;
}

IExecutionManager* ExistingExecutionManagerForTesting()
{
    // Creates nothing, unlike GetInstance, so a test can see whether a manager exists.
    return IExecutionManager::m_pInstance.load();
}
