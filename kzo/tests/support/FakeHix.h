/*
 * Lets a test run code written against IHixInterface with no controller behind it. Integer and
 * boolean results come from CFakeCallLog by operation name, while Forth replies, channel values,
 * property values and the procedure come from the members here. A script must be set before the
 * operation that reads it, since each answer is looked up at the time of the call. Clear empties
 * only the call log; scripted answers and log lines stay until the object goes.
 */
#pragma once
// A communication layer for tests: every operation is logged in one ordered call log with copies
// of its arguments and answers with the result scripted for it (0 / false unless set).

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kzo/model/HixInterface.h"
#include "kzo/tests/support/FakeCall.h"

// The two bases have separate roles: the code under test works through IHixInterface, and the test
// uses CFakeCallLog to read the calls and script the results.
class FakeHix : public IHixInterface, public CFakeCallLog {
public:
    FakeHix() = default;
    ~FakeHix() override = default;

    // The reply to a Forth command: an exact command text wins over the longest matching prefix.
    // No reply (nullopt) and an empty reply stay distinct.
    void SetForthReply(const std::wstring& strCommand, std::optional<std::string> reply);
    // Prefixes are consulted only when no exact entry exists, and the order in which they were set
    // does not matter.
    void SetForthReplyForPrefix(const std::wstring& strPrefix, std::optional<std::string> reply);
    // What GetPropertyValueFromHW reads back for the item's parameter.
    void SetPropertyValueFromHW(CKzoItem* pItem, int nParamID, const std::wstring& strValue);
    // What ReadChannelValue reads for the pin, and what it returns for every pin (0 unless set).
    void SetChannelValue(CKzoPin* pPin, double dValue);
    // Shorthand for SetResult, as are the version and handshake setters below. The name given here
    // must match the string the operation passes to Add, or the scripted result is never found.
    void SetReadChannelResult(int nResult) { SetResult("ReadChannelValue", nResult); }
    // The controller's version numbers and handshake flag (0 unless set).
    void SetLmqNSOMVersion(int nVersion) { SetResult("GetLmqNSOMVersion", nVersion); }
    void SetLmqVersion(int nVersion) { SetResult("GetLmqVersion", nVersion); }
    void SetHandshakeFlag(int nFlag) { SetResult("CheckHandshakeFlag", nFlag); }
    // What GetProcedure answers (type and name; no items).
    void SetProcedure(const std::wstring& strType, const std::wstring& strName = {});
    // The run-log lines with their levels, in order.
    std::vector<std::pair<unsigned int, std::wstring>> LogLines() const;

    // The text goes to m_logLines as well as to the call log, so LogLines still has it after
    // Clear.
    int WriteToLog(unsigned int nLevel, const wchar_t* pszText) override;
    int InitializeController() override;
    int ConnectHardware(CKzoConnectionPoint* pFrom, CKzoConnectionPoint* pTo) override;
    int ConfigureHardware(CKzoItem* pItem, bool bForce) override;
    int ActivateChannel(CKzoConnectionPoint* pPoint) override;
    int DeActivateChannel(CKzoConnectionPoint* pPoint) override;
    int ActivateItem(CKzoItem* pItem) override;
    int DeActivateItem(CKzoItem* pItem) override;
    int InitDataAcquisition() override;
    int CloseDataAcquisition() override;
    int CloseController() override;
    int ConnectToExternalApp(CKzoItem* pItem) override;
    int SendCommDataToExtApp(CKzoItem* pItem, tagSCommData* pData) override;
    int DisconnectExternalApp(CKzoItem* pItem) override;
    // A negative nLength is logged as it is but copies no bytes.
    int SendDataToExtApp(const char* pszHost, unsigned int nPort, const unsigned char* pData, int nLength,
                         int bTcp) override;
    bool GetControllerConnectionStatus() override;
    int SetKyvMotrak(CKzoItem* pItem, SKyvMotrak* pSettings) override;
    int SetKyvMotrakHWSettings(CKzoItem* pItem, tagSKyvMotrakMotor* pMotor, int nGroup) override;
    int SetKyvMotrakPRMSettings(CKzoItem* pItem, tagSKyvMotrakMotor* pMotor, int nGroup) override;
    int InitializeMotrak(CKzoItem* pItem) override;
    int CloseKyvMotrak(CKzoItem* pItem) override;
    int UpdatePRMValuesToMotrak(CKzoItem* pItem, int bWrite) override;
    int MoveKyv_Motrak(CKzoItem* pItem, int nDirection, int nSteps, int nMode, int bApproach) override;
    int StopMotrakMove(CKzoItem* pItem, int bStop) override;
    void StepMotrakMotor(CKzoItem* pItem, int nGroup, int nDirection, int nSteps) override;
    int Pause() override;
    int Resume() override;
    void UpdateChannelPhysFS(CKzoConnectionPoint& point) override;
    // Logged as UpdateChannelPhysFSList, one call for the whole list.
    void UpdateChannelPhysFS(std::list<CKzoConnectionPoint>& points) override;
    void SendCommandToMotrak(CKzoItem* pItem, const char* pszCommand) override;
    void StopProcedure() override;
    void EndOfProcedure() override;
    int GetControllerSubRevision() override;
    int GetLmqNSOMVersion() override;
    int GetLmqVersion() override;
    void AbortProcedure() override;
    void StopAtEnd(int bOn) override;
    void InterruptProcedure() override;
    void ContinueMessageItem(int nValue) override;
    int InitializePulvor() override;
    int CloseKyvPulvor() override;
    void CreateForthInterface() override;
    void CloseForthInterface() override;
    void SendForth(const wchar_t* pszText) override;
    int CompileProcedure(CKzoItem* pItem) override;
    // Has no influence on what GetProcedure answers; the two-string overload above does that.
    void SetProcedure(SProcedureInfo& info) override;
    void NotifyRecompileAllProcedure(int nValue) override;
    void MarkerForgetWords() override;
    void RedefineHSVariable(bool bOn) override;
    // dValue is written only for a pin given to SetChannelValue, whatever the return value says.
    int ReadChannelValue(CKzoPin* pPin, double& dValue) override;
    int CheckForInitializeHW() override;
    void SetIHLGUID(GUID& guid) override;
    void UpdateIHLHGUIDtoHW() override;
    void SetHardwarespaceVariables(CKzoItem* pItem) override;
    // Logged as SetHardwarespaceVariablesParam, so a count under the plain name leaves this
    // overload out.
    void SetHardwarespaceVariables(CKzoItem* pItem, CKzoParam& param) override;
    // strValue stays unchanged when nothing was scripted for this item and parameter.
    void GetPropertyValueFromHW(CKzoItem* pItem, CKzoParam& param, std::wstring& strValue) override;
    void SetLmqSHandshake(int bOn) override;
    void FlushDataBufferOnHandshake() override;
    int CheckHandshakeFlag() override;
    void UpdateHWScaling(CKzoItem* pItem) override;
    void StartGlobalState(bool bStart) override;
    void ForgetWords() override;
    bool IsGlobalStateRunning() override;
    int ConnectElements(CKzoItem* pItem) override;
    int DisconnectElements(CKzoItem* pItem) override;
    void ResetForthAllocationTable() override;
    void GetProcedure(SProcedureInfo& info) override;
    void StoreZPIFeedbackParameter() override;
    void ReStoreZPIFeedbackParameter() override;
    std::optional<std::string> CallForthCommmand(const std::wstring& strCommand) override;
    bool ActivateProperty(CKzoItem* pItem, int nID, const CKzoParam& param) override;
    bool AbortDriftCorrectionSweep() override;
    void DriftUpdate() override;
    int SendDataToExtCmdReceiver(CKzoItem* pItem, const unsigned char* pData, unsigned int nLength) override;
    void ReleaseKyvMotrak(CKzoItem* pItem) override;

private:
    // Guards the members below but not the call log, which has its own mutex in CFakeCallLog. It
    // is mutable so that the const LogLines can lock it.
    mutable std::mutex m_mutexScript;
    // The optional separates an entry that says "no reply" from a missing entry, which sends the
    // search on to the prefixes.
    std::map<std::wstring, std::optional<std::string>> m_forthReplies;
    std::map<std::wstring, std::optional<std::string>> m_forthPrefixReplies;
    // The item serves as a key by its address and is not dereferenced.
    std::map<std::pair<CKzoItem*, int>, std::wstring> m_propertyValues;
    std::map<CKzoPin*, double> m_channelValues;
    // Grows with each WriteToLog and is not emptied by Clear.
    std::vector<std::pair<unsigned int, std::wstring>> m_logLines;
    // Type and name are empty until the test sets a procedure, and GetProcedure then answers empty
    // strings.
    std::wstring m_strProcType;
    std::wstring m_strProcName;
};
