/*
 * Turns each interface operation into one SFakeCall and passes it to Add, which logs it and
 * returns the scripted integer. Functions returning int pass that on, those returning bool give
 * true for nonzero, and void ones drop it, so a scripted result has no effect there.
 * ReadChannelValue, GetPropertyValueFromHW, GetProcedure and CallForthCommmand also take an answer
 * from members the test fills through the setters. Those have their own mutex, which is not held
 * while Add runs, so the two locks never nest.
 */
#include "kzo/tests/support/FakeHix.h"

#include "kzo/model/ModelRecords.h"

void FakeHix::SetForthReply(const std::wstring& strCommand, std::optional<std::string> reply)
{
    std::lock_guard lock(m_mutexScript);
    // A later call for the same command replaces the reply. A stored nullopt is still an entry: it
    // makes the command go unanswered even where a prefix would match.
    m_forthReplies[strCommand] = std::move(reply);
}

void FakeHix::SetForthReplyForPrefix(const std::wstring& strPrefix, std::optional<std::string> reply)
{
    std::lock_guard lock(m_mutexScript);
    // An empty prefix matches every command and so acts as the default reply.
    m_forthPrefixReplies[strPrefix] = std::move(reply);
}

void FakeHix::SetPropertyValueFromHW(CKzoItem* pItem, int nParamID, const std::wstring& strValue)
{
    std::lock_guard lock(m_mutexScript);
    // The key pairs the item's address with the parameter ID, so the same ID on two items can hold
    // two values.
    m_propertyValues[{pItem, nParamID}] = strValue;
}

void FakeHix::SetChannelValue(CKzoPin* pPin, double dValue)
{
    std::lock_guard lock(m_mutexScript);
    m_channelValues[pPin] = dValue;
}

std::vector<std::pair<unsigned int, std::wstring>> FakeHix::LogLines() const
{
    std::lock_guard lock(m_mutexScript);
    return m_logLines;
}

int FakeHix::WriteToLog(unsigned int nLevel, const wchar_t* pszText)
{
    {
        std::lock_guard lock(m_mutexScript);
        // A null text is stored as an empty line, so the level is still recorded.
        m_logLines.emplace_back(nLevel, pszText ? pszText : L"");
    }
    return Add(SFakeCall("WriteToLog").Int(nLevel).Text(pszText));
}

int FakeHix::InitializeController() { return Add(SFakeCall("InitializeController")); }

int FakeHix::ConnectHardware(CKzoConnectionPoint* pFrom, CKzoConnectionPoint* pTo)
{
    // Both points go into the same lists: index 0 is the from side, index 1 the to side, and a
    // null point leaves null in both lists.
    return Add(SFakeCall("ConnectHardware").Point(pFrom).Point(pTo));
}

int FakeHix::ConfigureHardware(CKzoItem* pItem, bool bForce)
{
    return Add(SFakeCall("ConfigureHardware").Item(pItem).Int(bForce));
}

int FakeHix::ActivateChannel(CKzoConnectionPoint* pPoint) { return Add(SFakeCall("ActivateChannel").Point(pPoint)); }
int FakeHix::DeActivateChannel(CKzoConnectionPoint* pPoint) { return Add(SFakeCall("DeActivateChannel").Point(pPoint)); }
int FakeHix::ActivateItem(CKzoItem* pItem) { return Add(SFakeCall("ActivateItem").Item(pItem)); }
int FakeHix::DeActivateItem(CKzoItem* pItem) { return Add(SFakeCall("DeActivateItem").Item(pItem)); }
int FakeHix::InitDataAcquisition() { return Add(SFakeCall("InitDataAcquisition")); }
int FakeHix::CloseDataAcquisition() { return Add(SFakeCall("CloseDataAcquisition")); }
int FakeHix::CloseController() { return Add(SFakeCall("CloseController")); }
int FakeHix::ConnectToExternalApp(CKzoItem* pItem) { return Add(SFakeCall("ConnectToExternalApp").Item(pItem)); }

int FakeHix::SendCommDataToExtApp(CKzoItem* pItem, tagSCommData* pData)
{
    return Add(SFakeCall("SendCommDataToExtApp").Item(pItem).Record(pData));
}

int FakeHix::DisconnectExternalApp(CKzoItem* pItem) { return Add(SFakeCall("DisconnectExternalApp").Item(pItem)); }

int FakeHix::SendDataToExtApp(const char* pszHost, unsigned int nPort, const unsigned char* pData, int nLength,
                              int bTcp)
{
    SFakeCall call("SendDataToExtApp");
    // The ints are port, length and bTcp. The length is logged as given but clamped for the copy,
    // since a negative int cast to size_t would become huge: -1 gives ints[1] == -1 and empty
    // bytes.
    call.Int(nPort).Int(nLength).Int(bTcp).Bytes(pData, nLength > 0 ? static_cast<size_t>(nLength) : 0);
    std::wstring host;
    // The narrow host is widened byte by byte with no decoding. Going through unsigned char keeps
    // bytes above 127 from being sign-extended where char is signed: 0xE9 becomes 0x00E9. A null
    // host gives an empty text.
    for (const char* p = pszHost; p != nullptr && *p != '\0'; ++p)
        host.push_back(static_cast<unsigned char>(*p));
    call.Text(host);
    return Add(std::move(call));
}

bool FakeHix::GetControllerConnectionStatus() { return Add(SFakeCall("GetControllerConnectionStatus")) != 0; }

int FakeHix::SetKyvMotrak(CKzoItem* pItem, SKyvMotrak* pSettings)
{
    return Add(SFakeCall("SetKyvMotrak").Item(pItem).Record(pSettings));
}

int FakeHix::SetKyvMotrakHWSettings(CKzoItem* pItem, tagSKyvMotrakMotor* pMotor, int nGroup)
{
    return Add(SFakeCall("SetKyvMotrakHWSettings").Item(pItem).Record(pMotor).Int(nGroup));
}

int FakeHix::SetKyvMotrakPRMSettings(CKzoItem* pItem, tagSKyvMotrakMotor* pMotor, int nGroup)
{
    return Add(SFakeCall("SetKyvMotrakPRMSettings").Item(pItem).Record(pMotor).Int(nGroup));
}

int FakeHix::InitializeMotrak(CKzoItem* pItem) { return Add(SFakeCall("InitializeMotrak").Item(pItem)); }
int FakeHix::CloseKyvMotrak(CKzoItem* pItem) { return Add(SFakeCall("CloseKyvMotrak").Item(pItem)); }

int FakeHix::UpdatePRMValuesToMotrak(CKzoItem* pItem, int bWrite)
{
    return Add(SFakeCall("UpdatePRMValuesToMotrak").Item(pItem).Int(bWrite));
}

int FakeHix::MoveKyv_Motrak(CKzoItem* pItem, int nDirection, int nSteps, int nMode, int bApproach)
{
    return Add(SFakeCall("MoveKyv_Motrak").Item(pItem).Int(nDirection).Int(nSteps).Int(nMode).Int(bApproach));
}

int FakeHix::StopMotrakMove(CKzoItem* pItem, int bStop) { return Add(SFakeCall("StopMotrakMove").Item(pItem).Int(bStop)); }

void FakeHix::StepMotrakMotor(CKzoItem* pItem, int nGroup, int nDirection, int nSteps)
{
    // Group comes first here, so the steps are ints[2], not ints[1] as in MoveKyv_Motrak.
    Add(SFakeCall("StepMotrakMotor").Item(pItem).Int(nGroup).Int(nDirection).Int(nSteps));
}

int FakeHix::Pause() { return Add(SFakeCall("Pause")); }
int FakeHix::Resume() { return Add(SFakeCall("Resume")); }
void FakeHix::UpdateChannelPhysFS(CKzoConnectionPoint& point) { Add(SFakeCall("UpdateChannelPhysFS").Point(&point)); }

void FakeHix::UpdateChannelPhysFS(std::list<CKzoConnectionPoint>& points)
{
    // The list overload logs one call under a name of its own, so Count tells it from the
    // single-point overload. Three points give three entries in items and in pins; an empty list
    // still logs a call.
    SFakeCall call("UpdateChannelPhysFSList");
    for (const CKzoConnectionPoint& point : points)
        call.Point(&point);
    Add(std::move(call));
}

void FakeHix::SendCommandToMotrak(CKzoItem* pItem, const char* pszCommand)
{
    Add(SFakeCall("SendCommandToMotrak").Item(pItem).Bytes(pszCommand));
}

void FakeHix::StopProcedure() { Add(SFakeCall("StopProcedure")); }
void FakeHix::EndOfProcedure() { Add(SFakeCall("EndOfProcedure")); }
int FakeHix::GetControllerSubRevision() { return Add(SFakeCall("GetControllerSubRevision")); }
int FakeHix::GetLmqNSOMVersion() { return Add(SFakeCall("GetLmqNSOMVersion")); }
int FakeHix::GetLmqVersion() { return Add(SFakeCall("GetLmqVersion")); }
void FakeHix::AbortProcedure() { Add(SFakeCall("AbortProcedure")); }
void FakeHix::StopAtEnd(int bOn) { Add(SFakeCall("StopAtEnd").Int(bOn)); }
void FakeHix::InterruptProcedure() { Add(SFakeCall("InterruptProcedure")); }
void FakeHix::ContinueMessageItem(int nValue) { Add(SFakeCall("ContinueMessageItem").Int(nValue)); }
int FakeHix::InitializePulvor() { return Add(SFakeCall("InitializePulvor")); }
int FakeHix::CloseKyvPulvor() { return Add(SFakeCall("CloseKyvPulvor")); }
void FakeHix::CreateForthInterface() { Add(SFakeCall("CreateForthInterface")); }
void FakeHix::CloseForthInterface() { Add(SFakeCall("CloseForthInterface")); }
// The text is only logged; the reply tables are used by CallForthCommmand alone.
void FakeHix::SendForth(const wchar_t* pszText) { Add(SFakeCall("SendForth").Text(pszText)); }
int FakeHix::CompileProcedure(CKzoItem* pItem) { return Add(SFakeCall("CompileProcedure").Item(pItem)); }
// Logs the address of info without reading it, so GetProcedure keeps answering what the two-string
// overload set.
void FakeHix::SetProcedure(SProcedureInfo& info) { Add(SFakeCall("SetProcedure").Record(&info)); }
void FakeHix::NotifyRecompileAllProcedure(int nValue) { Add(SFakeCall("NotifyRecompileAllProcedure").Int(nValue)); }
void FakeHix::MarkerForgetWords() { Add(SFakeCall("MarkerForgetWords")); }
void FakeHix::RedefineHSVariable(bool bOn) { Add(SFakeCall("RedefineHSVariable").Int(bOn)); }

int FakeHix::ReadChannelValue(CKzoPin* pPin, double& dValue)
{
    {
        // A pin without a scripted value leaves dValue as the caller passed it. The return value
        // is scripted separately, so a test can pair a value that was found with an error code.
        std::lock_guard lock(m_mutexScript);
        const auto it = m_channelValues.find(pPin);
        if (it != m_channelValues.end())
            dValue = it->second;
    }
    return Add(SFakeCall("ReadChannelValue").Pin(pPin));
}

int FakeHix::CheckForInitializeHW() { return Add(SFakeCall("CheckForInitializeHW")); }

void FakeHix::SetIHLGUID(GUID& guid)
{
    // The pointer-and-length form of Bytes is needed because a GUID can contain zero bytes, at
    // which the const char* form would stop. The record then holds all 16 bytes.
    Add(SFakeCall("SetIHLGUID").Bytes(reinterpret_cast<const unsigned char*>(&guid), sizeof guid));
}

void FakeHix::UpdateIHLHGUIDtoHW() { Add(SFakeCall("UpdateIHLHGUIDtoHW")); }
void FakeHix::SetHardwarespaceVariables(CKzoItem* pItem) { Add(SFakeCall("SetHardwarespaceVariables").Item(pItem)); }

void FakeHix::SetHardwarespaceVariables(CKzoItem* pItem, CKzoParam& param)
{
    Add(SFakeCall("SetHardwarespaceVariablesParam").Item(pItem).Param(param));
}

void FakeHix::GetPropertyValueFromHW(CKzoItem* pItem, CKzoParam& param, std::wstring& strValue)
{
    {
        std::lock_guard lock(m_mutexScript);
        // Without an entry strValue keeps what the caller had in it. The same happens when the
        // entry is too long: 259 characters are handed over, 260 are not.
        const auto it = m_propertyValues.find({pItem, param.m_nID});
        // The layer hands over only answers that fit its 260-character buffer.
        if (it != m_propertyValues.end() && it->second.size() < 260)
            strValue = it->second;
    }
    Add(SFakeCall("GetPropertyValueFromHW").Item(pItem).Param(param));
}

void FakeHix::SetLmqSHandshake(int bOn) { Add(SFakeCall("SetLmqSHandshake").Int(bOn)); }
void FakeHix::FlushDataBufferOnHandshake() { Add(SFakeCall("FlushDataBufferOnHandshake")); }
int FakeHix::CheckHandshakeFlag() { return Add(SFakeCall("CheckHandshakeFlag")); }
void FakeHix::UpdateHWScaling(CKzoItem* pItem) { Add(SFakeCall("UpdateHWScaling").Item(pItem)); }
void FakeHix::StartGlobalState(bool bStart) { Add(SFakeCall("StartGlobalState").Int(bStart)); }
void FakeHix::ForgetWords() { Add(SFakeCall("ForgetWords")); }
bool FakeHix::IsGlobalStateRunning() { return Add(SFakeCall("IsGlobalStateRunning")) != 0; }
int FakeHix::ConnectElements(CKzoItem* pItem) { return Add(SFakeCall("ConnectElements").Item(pItem)); }
int FakeHix::DisconnectElements(CKzoItem* pItem) { return Add(SFakeCall("DisconnectElements").Item(pItem)); }
void FakeHix::ResetForthAllocationTable() { Add(SFakeCall("ResetForthAllocationTable")); }
// Scripts GetProcedure and is not logged, unlike the overload that takes an SProcedureInfo.
void FakeHix::SetProcedure(const std::wstring& strType, const std::wstring& strName)
{
    std::lock_guard<std::mutex> lock(m_mutexScript);
    m_strProcType = strType;
    m_strProcName = strName;
}

void FakeHix::GetProcedure(SProcedureInfo& info)
{
    // Only type and name are written below; other members of info stay as the caller left them.
    Add(SFakeCall("GetProcedure").Record(&info));
    std::lock_guard<std::mutex> lock(m_mutexScript);
    info.m_strProcType = m_strProcType;
    info.m_strName = m_strProcName;
}
void FakeHix::StoreZPIFeedbackParameter() { Add(SFakeCall("StoreZPIFeedbackParameter")); }
void FakeHix::ReStoreZPIFeedbackParameter() { Add(SFakeCall("ReStoreZPIFeedbackParameter")); }

std::optional<std::string> FakeHix::CallForthCommmand(const std::wstring& strCommand)
{
    std::optional<std::string> reply;
    {
        std::lock_guard lock(m_mutexScript);
        // An exact entry ends the search even when it holds nullopt, so no prefix is tried.
        if (const auto it = m_forthReplies.find(strCommand); it != m_forthReplies.end()) {
            reply = it->second;
        } else {
            size_t longest = 0;
            for (const auto& [prefix, answer] : m_forthPrefixReplies) {
                // With prefixes "AB" and "ABC", the command "ABCD" gets the reply of "ABC". The >=
                // lets an empty prefix be taken while longest is 0; two different matching
                // prefixes cannot have the same length, so there are no ties.
                if (strCommand.starts_with(prefix) && prefix.size() >= longest) {
                    longest = prefix.size();
                    reply = answer;
                }
            }
        }
    }
    // Logged after the lookup, whether or not a reply was found. The integer from Add is dropped,
    // so SetResult doesn't influence this operation.
    Add(SFakeCall("CallForthCommmand").Text(strCommand));
    return reply;
}

bool FakeHix::ActivateProperty(CKzoItem* pItem, int nID, const CKzoParam& param)
{
    return Add(SFakeCall("ActivateProperty").Item(pItem).Int(nID).Param(param)) != 0;
}

bool FakeHix::AbortDriftCorrectionSweep() { return Add(SFakeCall("AbortDriftCorrectionSweep")) != 0; }
void FakeHix::DriftUpdate() { Add(SFakeCall("DriftUpdate")); }

int FakeHix::SendDataToExtCmdReceiver(CKzoItem* pItem, const unsigned char* pData, unsigned int nLength)
{
    // nLength is unsigned, so it needs no clamp as in SendDataToExtApp. With null data the bytes
    // stay empty while ints[0] still shows the length.
    return Add(SFakeCall("SendDataToExtCmdReceiver").Item(pItem).Bytes(pData, nLength).Int(nLength));
}

void FakeHix::ReleaseKyvMotrak(CKzoItem* pItem) { Add(SFakeCall("ReleaseKyvMotrak").Item(pItem)); }
