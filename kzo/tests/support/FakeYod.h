/*
 * Joins the execution-manager interface to a call log, so the code under test sees an
 * IYodInterface while the test scripts answers and reads calls through the same object. Answers
 * come from two places: int results stored by call name through SetResult, and the private fields
 * below, which have setters of their own. A setter affects only calls made after it, so script an
 * answer before running the code that asks for it.
 */
#pragma once
// An execution manager for tests: every operation is logged with copies of its arguments
// (connection points as their item and pin) and answers with the result scripted for it.

#include <map>
#include <string>

#include "kzo/model/YodInterface.h"
#include "kzo/tests/support/FakeCall.h"

// Pointers given to the setters are kept as they are and not deleted here, so the test must keep
// those objects alive for as long as the fake can hand them out.
class FakeYod : public IYodInterface, public CFakeCallLog {
public:
    FakeYod() = default;
    ~FakeYod() override = default;

    void SetHWRunning(bool bRunning);
    void SetCurProcType(const std::wstring& strType);
    void SetRTItem(EKzoItemType type, CKzoItem* pItem);
    // 20000 unless set, as the real execution manager answers before the controller reports one.
    void SetHWFrequency(float fFrequency);
    // The string must match the name that IsActionsRunning logs; a mismatch would still compile,
    // but the setter would lose its effect.
    void SetActionsRunning(bool bRunning) { SetResult("IsActionsRunning", bRunning ? 1 : 0); }
    void SetBlockedProcedure(bool bBlocked) { SetResult("IsBlockedProcedure", bBlocked ? 1 : 0); }
    // What GetKzo answers (SetKzo sets it too).
    void SetKzoAnswer(CConfigVector* pKzo);
    void SetActivatedChannels(const std::list<CKzoConnectionPoint>& channels);

    void Initialize() override;
    void SetKzo(CConfigVector* pKzo) override;
    CConfigVector* GetKzo() override;
    bool IsHWRunning() override;
    bool IsActionsRunning() override;
    int GetProcedureExecutionState() override;
    bool Start() override;
    bool StartHWItems() override;
    // Logged as StartActionItemsList, so its result has to be scripted under that name.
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

private:
    // Guards the fields below, so a test can script them while another thread calls the
    // operations.
    mutable std::mutex m_mutexScript;
    bool m_bHWRunning = false;
    std::wstring m_strCurProcType;
    std::map<EKzoItemType, CKzoItem*> m_rtItems;
    float m_fHWFrequency = 20000.0f;
    std::list<CKzoConnectionPoint> m_activatedChannels;
    // Written by both SetKzo and SetKzoAnswer, and the last call wins; null until then.
    CConfigVector* m_pKzo = nullptr;
};
