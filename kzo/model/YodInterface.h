/*
 * Declares a purely abstract set of calls for starting, stopping, pausing and wiring procedures,
 * hardware and external applications. It holds no state and no code of its own, so what a result
 * means beyond its type rests with the implementing class. Callers reach the functions by their
 * slot in the virtual table. An operation inserted in the middle shifts the slots after it, and a
 * library built against the previous order would then call the wrong function.
 */
#pragma once
// The execution manager as the model reaches it: model items never link against it and call it
// only through this interface, which it registers with the model hub. The order of the
// operations is part of the interface between the libraries.

#include <list>
#include <string>

#include "kzo/model/KzoConnectionPoint.h"
#include "kzo/model/KzoTypes.h"

class CConfigVector;
class CKzoItem;
class CKzoPin;

class IYodInterface {
public:
    // What GetProcedureExecutionState answers (1 is never set).
    enum ERunState : int {
        // The values are written out because of the gap: counted automatically,
        // kStateActionsRunning would become 1 and the states after it would move down too.
        kStateIdle = 0,
        kStateActionsRunning = 2,
        kStateCompiling = 3,
        kStateCompiled = 4,
    };

    virtual void Initialize() = 0;
    virtual void SetKzo(CConfigVector* pKzo) = 0;
    virtual CConfigVector* GetKzo() = 0;
    virtual bool IsHWRunning() = 0;
    virtual bool IsActionsRunning() = 0;
    // Gives a plain int, so callers compare it with the ERunState values themselves.
    virtual int GetProcedureExecutionState() = 0;
    virtual bool Start() = 0;
    virtual bool StartHWItems() = 0;
    // The list is a non-const reference, so an implementation is free to change the caller's list.
    virtual bool StartActionItems(std::list<CKzoItem*>& items) = 0;
    virtual bool StartActionItems() = 0;
    virtual bool Stop(bool bFinal) = 0;
    virtual bool StopHWItems(bool bFinal) = 0;
    virtual bool StopActionItems(bool bLocal) = 0;
    virtual bool PauseProcedure() = 0;
    virtual bool ResumeProcedure() = 0;
    virtual bool ConnectToExternalApp(CKzoItem* pItem) = 0;
    virtual bool DisconnectExternalApp(CKzoItem* pItem) = 0;
    virtual bool ConnectHardware(CKzoConnectionPoint from, CKzoConnectionPoint to) = 0;
    virtual bool ConfigureHardware(CKzoItem* pItem, bool bForce) = 0;
    virtual bool ActivateChannel(CKzoConnectionPoint point, int nValue) = 0;
    virtual bool DeActivateChannel(CKzoConnectionPoint point) = 0;
    virtual bool PostActionExecuteRequest(CKzoItem* pItem, CKzoPin* pPin, int nValue, void* pData) = 0;
    virtual bool ActivateActionItem(CKzoItem* pItem) = 0;
    virtual bool ActivateItem(CKzoItem* pItem) = 0;
    virtual void AddToNotifyReceiver(CKzoItem* pItem) = 0;
    virtual bool DeActivateItem(CKzoItem* pItem, CKzoItem* pOther) = 0;
    virtual bool DisconnectHardware(CKzoConnectionPoint from, CKzoConnectionPoint to) = 0;
    virtual void SetSharcIP(std::wstring strAddress, int bAllowBootp) = 0;
    virtual bool GetControllerConnectionStatus() = 0;
    virtual bool IsBlockedProcedure() = 0;
    virtual void GetActivatedChannels(std::list<CKzoConnectionPoint>& channels) = 0;
    virtual void AddProcedureSequence(int nCount) = 0;
    virtual void OnProcedureSequenceComplete() = 0;
    virtual void NotifyVirtualHWCompletion(CKzoItem* pItem) = 0;
    virtual float GetHWFrequency() = 0;
    virtual bool StopAtEnd(int bOn) = 0;
    virtual CKzoItem* GetRTItem(EKzoItemType type) = 0;
    virtual std::wstring GetCurProcType() = 0;
    virtual void SetHardwarespaceVariables(CKzoItem* pItem) = 0;
    virtual void FlushDataBufferOnHandshake() = 0;
    virtual void UpdateHWScaling(CKzoItem* pItem) = 0;
    virtual bool ConnectElements(CKzoItem* pItem) = 0;
    virtual bool DisconnectElements(CKzoItem* pItem) = 0;

protected:
    // Protected, so code holding only the interface pointer cannot delete the implementation
    // through it; the lifetime stays with the owner of the concrete object.
    virtual ~IYodInterface() = default;
};
