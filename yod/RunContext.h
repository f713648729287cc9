#pragma once
// What the parts of a hardware run ask of the execution manager that made them: the execution
// object, its item managers and its notification dispatcher. The execution manager implements it
// and hands it to the execution object, which hands it on to what it makes; no part looks the
// execution manager up. Not owned: the execution manager outlives every run it starts.
//
// Threads: the callers'. The item managers call on the execution thread, the notification
// dispatcher on its own thread, the execution object on the execution thread; the execution
// manager's answers are safe for each (its flags are atomic, the layer serialises its own).

#include <list>

#include "kzo/model/KzoConnectionPoint.h"

class CKzoItem;
enum EBGSweepState : int;

class IRunContext {
public:
    // --- The run's state
    // The hardware run started (true) or ended.
    virtual void SetHWRunning(bool bRunning) = 0;
    // Non-zero: the controller has just been initialised and holds none of the model's
    // configuration.
    virtual int CheckForInitializeHW() = 0;
    // A procedure opens this many sequences more; it ends when all have completed.
    virtual void AddProcedureSequence(int nCount) = 0;
    // The hardware items hear that a pause starts.
    virtual void OnPauseProcedure() = 0;
    // The channels the run's hardware activated, as copies.
    virtual void GetActivatedChannels(std::list<CKzoConnectionPoint>& channels) = 0;
    // The run's outside-program links hear of a background sweep's step.
    virtual void BackGroundSweepNotification(CKzoItem* pItem, int nKind, int nValue, EBGSweepState eState) = 0;
    // Tells the controller the configured sample frequency for that many channels (0: undivided)
    // and reads it back; the run's rate from then on, never 0.
    virtual float WriteHWFrequency(unsigned int nChannels) = 0;

    // --- The hardware items' wiring, configuration and channels on the controller
    virtual bool ConnectToExternalApp(CKzoItem* pItem) = 0;
    virtual bool DisconnectExternalApp(CKzoItem* pItem) = 0;
    virtual bool ConnectHardware(CKzoConnectionPoint from, CKzoConnectionPoint to) = 0;
    virtual bool DisconnectHardware(CKzoConnectionPoint from, CKzoConnectionPoint to) = 0;
    virtual bool ConnectElements(CKzoItem* pItem) = 0;
    virtual bool DisconnectElements(CKzoItem* pItem) = 0;
    virtual void UpdateHWScaling(CKzoItem* pItem) = 0;
    virtual bool ConfigureHardware(CKzoItem* pItem, bool bForce) = 0;
    virtual bool ActivateChannel(CKzoConnectionPoint point, int nValue) = 0;
    virtual bool DeActivateChannel(CKzoConnectionPoint point) = 0;
    // Marks the controller's dictionary after the run's definitions.
    virtual void MarkerForgetWords() = 0;

protected:
    ~IRunContext() = default;
};
