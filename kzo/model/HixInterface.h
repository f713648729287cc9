/*
 * Declares the abstract set of operations for driving a controller and the devices around it:
 * setup and shutdown, activation of channels and items, motor control, running of procedures and
 * exchange of Forth text. It holds no state and gives no default behaviour, since each operation
 * is pure virtual and left to the implementer. Results come back as return values or through
 * reference arguments. The protected destructor keeps the object's lifetime out of the callers'
 * hands.
 */
#pragma once
// The communication layer as the model reaches it: model items never link against it and call it
// only through this interface, which the layer registers with the model hub. The order of the
// operations is the layer's table order.

#include <cstdint>
#include <list>
#include <optional>
#include <string>

#include "kzo/model/KzoConnectionPoint.h"
#include "platform/WinTypes.h"
#include "qmvfileformat/QmvFileFormat.h"

// Forward declarations are enough because these types appear below only behind pointers and
// references; an implementer that looks inside them needs their full headers.
class CKzoItem;
class CKzoParam;
class CKzoPin;
struct SProcedureInfo;
struct SKyvMotrak;
struct tagSKyvMotrakMotor;
struct tagSCommData;

// Public derivation from ILumoLogger means the one registered object can also be handed to code
// that expects a logger.
class IHixInterface : public ILumoLogger {
public:
    // Moving, adding or removing a virtual function shifts the table slots of those that follow,
    // so the implementing layer and its callers must be built against the same header.
    virtual int InitializeController() = 0;
    virtual int ConnectHardware(CKzoConnectionPoint* pFrom, CKzoConnectionPoint* pTo) = 0;
    virtual int ConfigureHardware(CKzoItem* pItem, bool bForce) = 0;
    virtual int ActivateChannel(CKzoConnectionPoint* pPoint) = 0;
    virtual int DeActivateChannel(CKzoConnectionPoint* pPoint) = 0;
    virtual int ActivateItem(CKzoItem* pItem) = 0;
    virtual int DeActivateItem(CKzoItem* pItem) = 0;
    virtual int InitDataAcquisition() = 0;
    virtual int CloseDataAcquisition() = 0;
    virtual int CloseController() = 0;
    virtual int ConnectToExternalApp(CKzoItem* pItem) = 0;
    virtual int SendCommDataToExtApp(CKzoItem* pItem, tagSCommData* pData) = 0;
    virtual int DisconnectExternalApp(CKzoItem* pItem) = 0;
    // The length travels separately from pData, so the bytes may include zeros and need no
    // terminator.
    virtual int SendDataToExtApp(const char* pszHost, unsigned int nPort, const unsigned char* pData, int nLength,
                                 int bTcp) = 0;
    virtual bool GetControllerConnectionStatus() = 0;
    // Takes one SKyvMotrak record for the item, whereas the two calls after it take a single
    // motor's record together with a group number.
    virtual int SetKyvMotrak(CKzoItem* pItem, SKyvMotrak* pSettings) = 0;
    virtual int SetKyvMotrakHWSettings(CKzoItem* pItem, tagSKyvMotrakMotor* pMotor, int nGroup) = 0;
    virtual int SetKyvMotrakPRMSettings(CKzoItem* pItem, tagSKyvMotrakMotor* pMotor, int nGroup) = 0;
    virtual int InitializeMotrak(CKzoItem* pItem) = 0;
    virtual int CloseKyvMotrak(CKzoItem* pItem) = 0;
    virtual int UpdatePRMValuesToMotrak(CKzoItem* pItem, int bWrite) = 0;
    virtual int MoveKyv_Motrak(CKzoItem* pItem, int nDirection, int nSteps, int nMode, int bApproach) = 0;
    virtual int StopMotrakMove(CKzoItem* pItem, int bStop) = 0;
    virtual void StepMotrakMotor(CKzoItem* pItem, int nGroup, int nDirection, int nSteps) = 0;
    virtual int Pause() = 0;
    virtual int Resume() = 0;
    // The point is passed by non-const reference and nothing is returned, so a result can reach
    // the caller only through that object. In the list form the elements are held by value: pass
    // the list that is to be updated, not a copy of it.
    virtual void UpdateChannelPhysFS(CKzoConnectionPoint& point) = 0;
    virtual void UpdateChannelPhysFS(std::list<CKzoConnectionPoint>& points) = 0;
    virtual void SendCommandToMotrak(CKzoItem* pItem, const char* pszCommand) = 0;
    virtual void StopProcedure() = 0;
    virtual void EndOfProcedure() = 0;
    virtual int GetControllerSubRevision() = 0;
    virtual int GetLmqNSOMVersion() = 0;
    virtual int GetLmqVersion() = 0;
    virtual void AbortProcedure() = 0;
    virtual void StopAtEnd(int bOn) = 0;
    virtual void InterruptProcedure() = 0;
    virtual void ContinueMessageItem(int nValue) = 0;
    virtual int InitializePulvor() = 0;
    virtual int CloseKyvPulvor() = 0;
    virtual void CreateForthInterface() = 0;
    virtual void CloseForthInterface() = 0;
    virtual void SendForth(const wchar_t* pszText) = 0;
    virtual int CompileProcedure(CKzoItem* pItem) = 0;
    virtual void SetProcedure(SProcedureInfo& info) = 0;
    virtual void NotifyRecompileAllProcedure(int nValue) = 0;
    virtual void MarkerForgetWords() = 0;
    virtual void RedefineHSVariable(bool bOn) = 0;
    // The reading comes back in dValue, which leaves the return value free for the outcome.
    // Nothing here promises that dValue is set on failure, so give it a value before the call.
    virtual int ReadChannelValue(CKzoPin* pPin, double& dValue) = 0;
    virtual int CheckForInitializeHW() = 0;
    virtual void SetIHLGUID(GUID& guid) = 0;
    virtual void UpdateIHLHGUIDtoHW() = 0;
    virtual void SetHardwarespaceVariables(CKzoItem* pItem) = 0;
    // Narrower form of the call above: it names one parameter of the item instead of leaving the
    // choice to the layer.
    virtual void SetHardwarespaceVariables(CKzoItem* pItem, CKzoParam& param) = 0;
    // Fills the text when the controller answers with fewer than 260 characters; otherwise the
    // text stays as it was.
    virtual void GetPropertyValueFromHW(CKzoItem* pItem, CKzoParam& param, std::wstring& strValue) = 0;
    virtual void SetLmqSHandshake(int bOn) = 0;
    virtual void FlushDataBufferOnHandshake() = 0;
    virtual int CheckHandshakeFlag() = 0;
    virtual void UpdateHWScaling(CKzoItem* pItem) = 0;
    virtual void StartGlobalState(bool bStart) = 0;
    virtual void ForgetWords() = 0;
    virtual bool IsGlobalStateRunning() = 0;
    virtual int ConnectElements(CKzoItem* pItem) = 0;
    virtual int DisconnectElements(CKzoItem* pItem) = 0;
    virtual void ResetForthAllocationTable() = 0;
    // The void return makes info the sole way back for the result, so the caller supplies the
    // structure to be filled.
    virtual void GetProcedure(SProcedureInfo& info) = 0;
    virtual void StoreZPIFeedbackParameter() = 0;
    virtual void ReStoreZPIFeedbackParameter() = 0;
    // The controller's reply; no value when none came (an empty reply is a reply).
    virtual std::optional<std::string> CallForthCommmand(const std::wstring& strCommand) = 0;
    virtual bool ActivateProperty(CKzoItem* pItem, int nID, const CKzoParam& param) = 0;
    virtual bool AbortDriftCorrectionSweep() = 0;
    virtual void DriftUpdate() = 0;
    virtual int SendDataToExtCmdReceiver(CKzoItem* pItem, const unsigned char* pData, unsigned int nLength) = 0;
    // Closes the item's motor-controller connection, ends its thread and forgets the item's
    // records; the item calls it before it frees them.
    virtual void ReleaseKyvMotrak(CKzoItem* pItem) = 0;

protected:
    // Protected, so a holder of an IHixInterface pointer cannot delete the layer through it.
    ~IHixInterface() override = default;
};
