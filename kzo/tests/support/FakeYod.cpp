/*
 * Each operation builds an SFakeCall under a fixed name, adds its input arguments in parameter
 * order and hands it to Add, whose int result becomes the answer, read as true when non-zero where
 * a bool is wanted. Some getters answer instead from fields that the setters at the top fill, and
 * drop the result of Add. No operation starts, stops or connects anything. The script mutex is not
 * held while Add runs, so no lock taken inside Add can nest in it.
 */
#include "kzo/tests/support/FakeYod.h"

// Like the other scripting setters below, this logs nothing, so a test's set-up does not show up
// among the recorded calls.
void FakeYod::SetHWRunning(bool bRunning)
{
    std::lock_guard lock(m_mutexScript);
    m_bHWRunning = bRunning;
}

void FakeYod::SetCurProcType(const std::wstring& strType)
{
    std::lock_guard lock(m_mutexScript);
    m_strCurProcType = strType;
}

// Keeps one item per type; a second call for the same type replaces the first.
void FakeYod::SetRTItem(EKzoItemType type, CKzoItem* pItem)
{
    std::lock_guard lock(m_mutexScript);
    m_rtItems[type] = pItem;
}

void FakeYod::SetHWFrequency(float fFrequency)
{
    std::lock_guard lock(m_mutexScript);
    m_fHWFrequency = fFrequency;
}

void FakeYod::SetKzoAnswer(CConfigVector* pKzo)
{
    std::lock_guard lock(m_mutexScript);
    m_pKzo = pKzo;
}

void FakeYod::SetActivatedChannels(const std::list<CKzoConnectionPoint>& channels)
{
    std::lock_guard lock(m_mutexScript);
    m_activatedChannels = channels;
}

void FakeYod::Initialize() { Add(SFakeCall("Initialize")); }

void FakeYod::SetKzo(CConfigVector* pKzo)
{
    {
        // The script lock ends with this block, before Add is called. The pointer is stored first,
        // so once the call is in the log GetKzo already answers with it.
        std::lock_guard lock(m_mutexScript);
        m_pKzo = pKzo;
    }
    Add(SFakeCall("SetKzo").Record(pKzo));
}

CConfigVector* FakeYod::GetKzo()
{
    Add(SFakeCall("GetKzo"));
    std::lock_guard lock(m_mutexScript);
    return m_pKzo;
}

// Answers from the flag of SetHWRunning alone: a result scripted by name has no effect here, and
// StartHWItems and StopHWItems leave the flag as it is.
bool FakeYod::IsHWRunning()
{
    Add(SFakeCall("IsHWRunning"));
    std::lock_guard lock(m_mutexScript);
    return m_bHWRunning;
}

bool FakeYod::IsActionsRunning() { return Add(SFakeCall("IsActionsRunning")) != 0; }
// Passes the scripted int through unchanged, so states that a bool would merge, such as 1 and 2,
// stay apart.
int FakeYod::GetProcedureExecutionState() { return Add(SFakeCall("GetProcedureExecutionState")); }
bool FakeYod::Start() { return Add(SFakeCall("Start")) != 0; }
bool FakeYod::StartHWItems() { return Add(SFakeCall("StartHWItems")) != 0; }

bool FakeYod::StartActionItems(std::list<CKzoItem*>& items)
{
    // This overload is logged under its own name, which keeps it apart from StartActionItems
    // without arguments. Three items add three entries in list order; an empty list still logs the
    // call.
    SFakeCall call("StartActionItemsList");
    for (CKzoItem* pItem : items)
        call.Item(pItem);
    return Add(std::move(call)) != 0;
}

bool FakeYod::StartActionItems() { return Add(SFakeCall("StartActionItems")) != 0; }
bool FakeYod::Stop(bool bFinal) { return Add(SFakeCall("Stop").Int(bFinal)) != 0; }
bool FakeYod::StopHWItems(bool bFinal) { return Add(SFakeCall("StopHWItems").Int(bFinal)) != 0; }
bool FakeYod::StopActionItems(bool bLocal) { return Add(SFakeCall("StopActionItems").Int(bLocal)) != 0; }
bool FakeYod::PauseProcedure() { return Add(SFakeCall("PauseProcedure")) != 0; }
bool FakeYod::ResumeProcedure() { return Add(SFakeCall("ResumeProcedure")) != 0; }
bool FakeYod::ConnectToExternalApp(CKzoItem* pItem) { return Add(SFakeCall("ConnectToExternalApp").Item(pItem)) != 0; }
bool FakeYod::DisconnectExternalApp(CKzoItem* pItem) { return Add(SFakeCall("DisconnectExternalApp").Item(pItem)) != 0; }

bool FakeYod::ConnectHardware(CKzoConnectionPoint from, CKzoConnectionPoint to)
{
    // Both points are by-value parameters that end with this call, so their addresses must not be
    // kept beyond it.
    return Add(SFakeCall("ConnectHardware").Point(&from).Point(&to)) != 0;
}

bool FakeYod::ConfigureHardware(CKzoItem* pItem, bool bForce)
{
    return Add(SFakeCall("ConfigureHardware").Item(pItem).Int(bForce)) != 0;
}

bool FakeYod::ActivateChannel(CKzoConnectionPoint point, int nValue)
{
    return Add(SFakeCall("ActivateChannel").Point(&point).Int(nValue)) != 0;
}

bool FakeYod::DeActivateChannel(CKzoConnectionPoint point) { return Add(SFakeCall("DeActivateChannel").Point(&point)) != 0; }

bool FakeYod::PostActionExecuteRequest(CKzoItem* pItem, CKzoPin* pPin, int nValue, void* pData)
{
    return Add(SFakeCall("PostActionExecuteRequest").Item(pItem).Pin(pPin).Int(nValue).Record(pData)) != 0;
}

bool FakeYod::ActivateActionItem(CKzoItem* pItem) { return Add(SFakeCall("ActivateActionItem").Item(pItem)) != 0; }
bool FakeYod::ActivateItem(CKzoItem* pItem) { return Add(SFakeCall("ActivateItem").Item(pItem)) != 0; }
void FakeYod::AddToNotifyReceiver(CKzoItem* pItem) { Add(SFakeCall("AddToNotifyReceiver").Item(pItem)); }

bool FakeYod::DeActivateItem(CKzoItem* pItem, CKzoItem* pOther)
{
    return Add(SFakeCall("DeActivateItem").Item(pItem).Item(pOther)) != 0;
}

bool FakeYod::DisconnectHardware(CKzoConnectionPoint from, CKzoConnectionPoint to)
{
    return Add(SFakeCall("DisconnectHardware").Point(&from).Point(&to)) != 0;
}

void FakeYod::SetSharcIP(std::wstring strAddress, int bAllowBootp)
{
    Add(SFakeCall("SetSharcIP").Text(strAddress).Int(bAllowBootp));
}

bool FakeYod::GetControllerConnectionStatus() { return Add(SFakeCall("GetControllerConnectionStatus")) != 0; }
bool FakeYod::IsBlockedProcedure() { return Add(SFakeCall("IsBlockedProcedure")) != 0; }

// Replaces whatever the caller's list held instead of appending to it. ActivateChannel and
// DeActivateChannel do not change the scripted list.
void FakeYod::GetActivatedChannels(std::list<CKzoConnectionPoint>& channels)
{
    Add(SFakeCall("GetActivatedChannels"));
    std::lock_guard lock(m_mutexScript);
    channels = m_activatedChannels;
}

void FakeYod::AddProcedureSequence(int nCount) { Add(SFakeCall("AddProcedureSequence").Int(nCount)); }
void FakeYod::OnProcedureSequenceComplete() { Add(SFakeCall("OnProcedureSequenceComplete")); }
void FakeYod::NotifyVirtualHWCompletion(CKzoItem* pItem) { Add(SFakeCall("NotifyVirtualHWCompletion").Item(pItem)); }

// Answers from a field because the int that Add returns could not carry a fraction.
float FakeYod::GetHWFrequency()
{
    Add(SFakeCall("GetHWFrequency"));
    std::lock_guard lock(m_mutexScript);
    return m_fHWFrequency;
}

bool FakeYod::StopAtEnd(int bOn) { return Add(SFakeCall("StopAtEnd").Int(bOn)) != 0; }

CKzoItem* FakeYod::GetRTItem(EKzoItemType type)
{
    Add(SFakeCall("GetRTItem").Int(type));
    std::lock_guard lock(m_mutexScript);
    // Uses find, not operator[], so asking for an unset type adds no entry; an unset type and one
    // set to null both answer null.
    const auto it = m_rtItems.find(type);
    return it == m_rtItems.end() ? nullptr : it->second;
}

std::wstring FakeYod::GetCurProcType()
{
    Add(SFakeCall("GetCurProcType"));
    std::lock_guard lock(m_mutexScript);
    return m_strCurProcType;
}

void FakeYod::SetHardwarespaceVariables(CKzoItem* pItem) { Add(SFakeCall("SetHardwarespaceVariables").Item(pItem)); }
void FakeYod::FlushDataBufferOnHandshake() { Add(SFakeCall("FlushDataBufferOnHandshake")); }
void FakeYod::UpdateHWScaling(CKzoItem* pItem) { Add(SFakeCall("UpdateHWScaling").Item(pItem)); }
bool FakeYod::ConnectElements(CKzoItem* pItem) { return Add(SFakeCall("ConnectElements").Item(pItem)) != 0; }
bool FakeYod::DisconnectElements(CKzoItem* pItem) { return Add(SFakeCall("DisconnectElements").Item(pItem)) != 0; }
