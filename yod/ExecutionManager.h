#pragma once
// The execution manager: the one object of Yod, through which model items (as the hub's
// IYodInterface) and the application reach the controller. It registers the services with the
// model hub, hands the communication layer the acquisition control, the controller's address
// and ports, numbers and compiles procedures, and owns the hardware run's execution object.
//
// It is the run context (yod/RunContext.h) of what it makes: the execution object and, through it,
// the item managers and the notification dispatcher call it through that interface, never through
// the singleton.
//
// Threads: made and destroyed on the application's main thread without a lock; the operations
// from the user interface, the application's workers and Yod's own threads (items call back from
// the execution and dispatcher threads). The facade keeps no lock: the model, the execution
// object and the two flags are atomic fields, the execution object, the acquisition control and
// the communication layer serialise their own.

#include <atomic>
#include <list>
#include <memory>
#include <string>

#include "kzo/model/HWConfigurationFile.h"
#include "kzo/model/KzoConnectionPoint.h"
#include "kzo/model/YodInterface.h"
#include "platform/WinTypes.h"
#include "yod/KzoExecution.h"
#include "yod/RunContext.h"

class CAcqControl;
class CKzoCompiler;
struct SLumoHardwareInfo;
struct SProcedureInfo;

class IExecutionManager : public IYodInterface, private IRunContext {
public:
    // Made on the first call.
    static IExecutionManager* GetInstance();
    // Stops a run still going, closes the controller, detaches from the layer, ends the savers,
    // the history and the hardware configuration, withdraws its registration and deletes the
    // object. Nothing is left to call back into it.
    static void Destroy();

    IExecutionManager(const IExecutionManager&) = delete;
    IExecutionManager& operator=(const IExecutionManager&) = delete;

    // IYodInterface, in its order.
    void Initialize() override;
    void SetKzo(CConfigVector* pKzo) override { m_pKzo = pKzo; }
    CConfigVector* GetKzo() override { return m_pKzo.load(); }
    bool IsHWRunning() override { return m_bHWRunning; }
    bool IsActionsRunning() override { return m_nProcedureExecutionState == kStateActionsRunning; }
    int GetProcedureExecutionState() override { return m_nProcedureExecutionState; }
    bool Start() override;
    bool StartHWItems() override;
    bool StartActionItems(std::list<CKzoItem*>& items) override;
    bool StartActionItems() override;
    bool Stop(bool bFinal) override;
    bool StopHWItems(bool bFinal) override;
    bool StopActionItems(bool bLocal) override;
    bool PauseProcedure() override;
    bool ResumeProcedure() override;
    bool ConnectToExternalApp(CKzoItem* pItem) override;
    bool DisconnectExternalApp(CKzoItem* pItem) override;
    bool ConnectHardware(CKzoConnectionPoint from, CKzoConnectionPoint to) override;
    bool ConfigureHardware(CKzoItem* pItem, bool bForce) override;
    bool ActivateChannel(CKzoConnectionPoint point, int nValue) override;
    bool DeActivateChannel(CKzoConnectionPoint point) override;
    bool PostActionExecuteRequest(CKzoItem* pItem, CKzoPin* pPin, int nValue, void* pData) override;
    bool ActivateActionItem(CKzoItem* pItem) override;
    bool ActivateItem(CKzoItem* pItem) override;
    void AddToNotifyReceiver(CKzoItem* pItem) override;
    bool DeActivateItem(CKzoItem* pItem, CKzoItem* pOther) override;
    bool DisconnectHardware(CKzoConnectionPoint from, CKzoConnectionPoint to) override;
    void SetSharcIP(std::wstring strAddress, int bAllowBootp) override;
    bool GetControllerConnectionStatus() override;
    bool IsBlockedProcedure() override;
    void GetActivatedChannels(std::list<CKzoConnectionPoint>& channels) override;
    void AddProcedureSequence(int nCount) override;
    void OnProcedureSequenceComplete() override;
    // Posts a completion (status 0) for the item's notify id.
    void NotifyVirtualHWCompletion(CKzoItem* pItem) override;
    float GetHWFrequency() override;
    bool StopAtEnd(int bOn) override;
    CKzoItem* GetRTItem(EKzoItemType type) override;
    std::wstring GetCurProcType() override;
    void SetHardwarespaceVariables(CKzoItem* pItem) override;
    void FlushDataBufferOnHandshake() override;
    void UpdateHWScaling(CKzoItem* pItem) override;
    bool ConnectElements(CKzoItem* pItem) override;
    bool DisconnectElements(CKzoItem* pItem) override;

    // --- What the application calls besides
    void InitializeController();
    std::wstring GetSharcIP();
    // Numbers the procedure's action items (from 5000, the global procedure's from 9000) and
    // returns the communication layer's result of compiling from its start item, unchanged.
    int CompileProcedure(SProcedureInfo& procedure);
    void StartGlobalState(bool bRestart);
    // A global-procedure item (notify id 9000 to 9999) continues on the controller, any other
    // through the execution object.
    void ContinueMessageItem(CKzoItem* pItem, int nValue);
    void InterruptProcedure();
    void CreateForthInterface();
    void CloseForthInterface();
    void SendForth(wchar_t* pszText);
    void SetProcedureInfo(SProcedureInfo& info);
    void ForgetWords();
    void ResetForthAllocationTable();
    // True: the hardware-space variables count as compiled and are not redefined.
    void SetHardwareSpaceCompileFlag(bool bFlag);
    void SetIHLGUID(GUID& guid);
    void UpdateIHLHGUIDtoHW();
    void UpdateShutdownStatetoHW(int bSafe);
    bool DownloadAWGBinFile(const std::wstring& strPath);
    void GetHardwareInfo(SLumoHardwareInfo& info);
    bool IsGlobalStateRunning();
    void GetConnectionAttributes(int nType, CHWConfigurationFile::SConnectionAttributes& attributes);
    void GetProcedureTypeList(std::list<std::wstring>& types);
    void AddNewProcedureType(std::wstring strName);
    void UpdateProcedureType(std::wstring strName);

protected:
    IExecutionManager();
    // Deletes the acquisition control and the compiler; the execution object goes with its run.
    ~IExecutionManager() override;

private:
    friend CAcqControl* AcqControlForTesting(IExecutionManager& manager);
    friend CKzoExecution* ExecutionForTesting(IExecutionManager& manager);
    friend IRunContext& RunContextForTesting(IExecutionManager& manager);
    friend IExecutionManager* ExistingExecutionManagerForTesting();

    // IRunContext: what the run's parts ask (the channel, connection and configuration calls are
    // IYodInterface's above).
    void SetHWRunning(bool bRunning) override { m_bHWRunning = bRunning; }
    int CheckForInitializeHW() override;
    void OnPauseProcedure() override;
    void BackGroundSweepNotification(CKzoItem* pItem, int nKind, int nValue, EBGSweepState eState) override;
    // The configured maximum rate, divided by the channel count when so configured (0 channels:
    // undivided), then read back from the controller; the rate the layer holds afterwards.
    float WriteHWFrequency(unsigned int nChannels) override;
    void MarkerForgetWords() override;

    // The current run's execution object, or null.
    CKzoExecution* GetExecution() { return m_pExecution.load(); }
    CAcqControl* GetAcqControl() const { return m_pAcqControl.get(); }
    void InitializeSharcIP();
    void SetExecution(std::unique_ptr<CKzoExecution> pExecution);
    // Deletes an execution object that was stopped from its own thread (its thread has been told
    // to end); nothing on that thread itself.
    void DeleteRetiredExecution();

    std::unique_ptr<CAcqControl> m_pAcqControl;
    // Not owned. Atomic: the application sets it on its threads while a start reads it and items
    // read it through the hub on Yod's threads.
    std::atomic<CConfigVector*> m_pKzo{nullptr};
    // The hardware run's: owned here, read through the atomic view by every thread (items call
    // in from Yod's threads while the run is stopped).
    std::unique_ptr<CKzoExecution> m_pOwnedExecution;
    std::atomic<CKzoExecution*> m_pExecution{nullptr};
    // Stopped from its own thread, which cannot wait for its own end: deleted by the next start
    // or by Destroy.
    std::unique_ptr<CKzoExecution> m_pRetiredExecution;
    std::unique_ptr<CKzoCompiler> m_pCompiler;
    // Atomic: Yod's threads read them while the application sets them.
    std::atomic<bool> m_bHWRunning{false};
    std::atomic<int> m_nProcedureExecutionState{kStateIdle};
    // The configuration is asked for each time: it may be destroyed and read anew while the
    // manager lives, and a kept pointer would outlive it.
    static CHWConfigurationFile* HWConfiguration() { return CHWConfigurationFile::GetInstance(); }

    static std::atomic<IExecutionManager*> m_pInstance;
};
