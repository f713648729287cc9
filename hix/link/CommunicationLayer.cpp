/*
 * Puts one facade over the controller hardware, the links to other programs, the piezo-motor
 * controllers, the switch board, the Forth console and the run log. GetInstancePtr makes the
 * single object; its parts are made when first needed, and a call for a part that does not exist
 * gets a fixed answer or does nothing. Separate mutexes guard the hardware interface and log
 * writer, the links, the maps and the switch board. Where locks nest, m_mutexLinks and
 * m_mutexMotrakStarts are taken before m_mutexMaps, and new code has to keep that order.
 */
#include "hix/link/CommunicationLayer.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <new>
#include <vector>

#include "hix/link/CommunicationInterface.h"
#include "hix/link/ExtAppInterface.h"
#include "hix/link/ExternalCommandReceiverInterface.h"
#include "hix/link/ForthInterface.h"
#include "hix/link/HixNotify.h"
#include "hix/link/HixTesting.h"
#include "hix/link/LumoHWInterface.h"
#include "hix/link/LumoLogWriter.h"
#include "kzo/items/CommData.h"
#include "hix/link/PulvorBoard.h"
#include "hix/link/SwitchBoardDriver.h"
#include "hix/motrak/MotrakController.h"
#include "kzo/blocks/KyvMotrakItem.h"
#include "kzo/model/ILUtility.h"
#include "kzo/model/HWConfigurationFile.h"
#include "kzo/model/ItemKinds.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/LumoHardwareInfo.h"
#include "kzo/model/ModelRecords.h"
#include "kzo/model/Notify.h"
#include "platform/Files.h"
#include "platform/Net.h"
#include "platform/Text.h"
#include "qmvfileformat/QmvLog.h"

std::atomic<ICommunicationLayer*> ICommunicationLayer::m_pICommunicationLayer{nullptr};

namespace {

// Serialises the creation and destruction of the singleton; lookups read the pointer alone.
std::mutex g_instanceMutex;

}  // namespace

ICommunicationLayer::ICommunicationLayer() = default;

ICommunicationLayer::~ICommunicationLayer()
{
    // Their threads use Nubo and post through this object: they end before anything else goes.
    ClearMotrakControlers();
    // A console still open posts through this object from its threads: those end first.
    m_pForthInterface.reset();
    m_pLumoHWInterface.reset();
    CloseExternalLinks();
    // Kept until the hardware interface and the links are gone: WriteToLog makes a new writer when
    // it finds none, so a late entry from one of their threads would bring it back.
    m_pLogWriter.reset();
    m_pPulvorBoard.reset();
}

// The first load spares the lock once the object exists. The second, under the lock, catches the
// case where two threads both saw null: the one that waited finds the other's object and makes
// none. The nothrow form gives null when memory runs out, so callers can get null from here.
ICommunicationLayer* ICommunicationLayer::GetInstancePtr()
{
    if (ICommunicationLayer* pLayer = m_pICommunicationLayer.load())
        return pLayer;
    std::lock_guard lock(g_instanceMutex);
    if (m_pICommunicationLayer.load() == nullptr)
        m_pICommunicationLayer = new (std::nothrow) ICommunicationLayer;
    return m_pICommunicationLayer.load();
}

void ResetCommunicationLayerForTesting()
{
    std::lock_guard lock(g_instanceMutex);
    // The pointer is taken out before the object is deleted, so a lookup from now on finds no
    // instance. Pointers fetched earlier dangle after the delete; callers must have let go of
    // them.
    ICommunicationLayer* pLayer = ICommunicationLayer::m_pICommunicationLayer.exchange(nullptr);
    if (pLayer == nullptr)
        return;
    // The model and the log keep their own pointers to this layer and would call into freed memory
    // if these were left.
    if (KzoInterface::GetHixInterface() == pLayer)
        KzoInterface::GetInstance()->RegisterHixInterface(nullptr);
    ILumoLogger* pExpected = pLayer;
    // Clears the logger just when it is still this layer; another one registered since stays. The
    // exchange compares ILumoLogger pointers and overwrites pExpected on a mismatch, hence the
    // separate variable.
    QmvLog::m_pLogger.compare_exchange_strong(pExpected, nullptr);
    delete pLayer;
}

CLumoHWInterface* ICommunicationLayer::GetLumoHWInterface() const
{
    // The lock covers reading the pointer, not the use of what it points to. Callers may keep the
    // raw pointer after it, because the interface, once made, is not replaced and stays until the
    // destructor.
    std::lock_guard lock(m_mutexOwned);
    return m_pLumoHWInterface.get();
}

// Makes the interface on first use. Setting the address, setting the ports and
// InitializeController come through here; the other calls use GetLumoHWInterface, so before one of
// those three they answer that there is no interface, or do nothing.
CLumoHWInterface* ICommunicationLayer::MakeHWInterface()
{
    std::lock_guard lock(m_mutexOwned);
    if (!m_pLumoHWInterface)
        m_pLumoHWInterface = std::make_unique<CLumoHWInterface>();
    return m_pLumoHWInterface.get();
}

// --- messages and notifications

ICommunicationLayer* ICommunicationLayer::InstanceWithNotify()
{
    // Loaded once and then tested, so the pointer that is checked is the one returned even if the
    // singleton changes in between.
    ICommunicationLayer* pLayer = m_pICommunicationLayer.load();
    return pLayer != nullptr && pLayer->GetNotify() != nullptr ? pLayer : nullptr;
}

void ICommunicationLayer::PostShowLog(const std::wstring& strText, bool bWriteToLog)
{
    // Leaves room for the terminator in a buffer of kShowLogBufferSize characters. The run log
    // gets the same shortened text, so both show the same entry.
    const std::wstring strCut = strText.substr(0, kShowLogBufferSize - 1);
    if (bWriteToLog)
        WriteToLog(0, strCut.c_str());
    kzo_notify::PostText(GetNotify(), HIX_NOTIFY_SHOWLOG, strCut, kShowLogBufferSize);
}

void ICommunicationLayer::LogText(const std::wstring& strText)
{
    // Without a registered INotify the text reaches neither the window nor the run log. Code that
    // must leave a trace regardless has to call WriteToLog itself, as LogPeer does in
    // CommunicationInterface.cpp.
    ICommunicationLayer* pLayer = InstanceWithNotify();
    if (pLayer == nullptr)
        return;
    pLayer->WriteToLog(0, strText.c_str());
    kzo_notify::PostText(pLayer->GetNotify(), HIX_NOTIFY_SHOWLOG, strText);
}

INotify* ICommunicationLayer::RegisteredNotify()
{
    ICommunicationLayer* pLayer = m_pICommunicationLayer.load();
    return pLayer != nullptr ? pLayer->GetNotify() : nullptr;
}

void ICommunicationLayer::NotifyForthReply(const wchar_t* pszReply)
{
    if (pszReply != nullptr)
        kzo_notify::PostText(GetNotify(), HIX_NOTIFY_FORTH_REPLY, pszReply);
}

void ICommunicationLayer::NotifyRecompileAllProcedure(int nValue)
{
    kzo_notify::PostValue(GetNotify(), HIX_NOTIFY_RECOMPILE_ALL, nValue);
}

// --- run log

int ICommunicationLayer::WriteToLog(unsigned int nLevel, const wchar_t* pszText)
{
    CLumoLogWriter* pWriter = nullptr;
    {
        // The lock is held just to make or find the writer. Writing under it would hold up each
        // GetLumoHWInterface call, which takes the same mutex, for as long as the file takes.
        std::lock_guard lock(m_mutexOwned);
        if (!m_pLogWriter)
            m_pLogWriter = std::make_unique<CLumoLogWriter>();
        pWriter = m_pLogWriter.get();
    }
    // The writer lives as long as the facade and keeps its own entries whole.
    return pWriter->Write(pszText, nLevel);
}

std::wstring ICommunicationLayer::GetLogFileName() const
{
    std::lock_guard lock(m_mutexOwned);
    // The name is empty until a first entry has made the writer; asking for it does not make one.
    return m_pLogWriter ? m_pLogWriter->GetFileName() : std::wstring();
}

// --- address, ports and the members of the hardware interface

void ICommunicationLayer::SetSharcIP(const char* pszAddress, int bAssignAddress)
{
    // The interface is made even if the address is then refused, so a null address still serves to
    // create it.
    CLumoHWInterface* pHW = MakeHWInterface();
    if (pszAddress == nullptr)
        return;
    const size_t length = std::strlen(pszAddress);
    // The terminator has to fit as well, so a length equal to kControllerIPSize is already too
    // long. This and the IPv4 check below return before anything is stored, and the address set
    // earlier stays in force.
    if (length >= CLumoHWInterface::kControllerIPSize) {
        LogMessage(L"controller address refused: %d characters do not fit", static_cast<int>(length));
        return;
    }
    if (!platform::ParseIpv4(pszAddress)) {
        LogMessage(L"controller address refused: \"%s\" is not an IPv4 address",
                   platform::FromWindows1252(pszAddress).c_str());
        return;
    }
    pHW->SetSharcIP(pszAddress, bAssignAddress);
}

std::wstring ICommunicationLayer::GetSharcIP() const
{
    const CLumoHWInterface* pHW = GetLumoHWInterface();
    return pHW ? pHW->GetSharcIP() : std::wstring();
}

void ICommunicationLayer::SetHWPortSettings(const SLumoHardwarePortSettings& ports)
{
    MakeHWInterface()->SetPortSettings(ports);
}

float ICommunicationLayer::GetHWFrequency() const
{
    CLumoHWInterface* pHW = GetLumoHWInterface();
    return pHW ? pHW->GetSampleFrequency() : kDefaultHWFrequency;
}

void ICommunicationLayer::GetHardwareInfo(SLumoHardwareInfo& info) const
{
    // Without an interface the caller's record is left as it came, so it should hold usable
    // defaults beforehand. GetProcedure works the same way.
    if (const CLumoHWInterface* pHW = GetLumoHWInterface())
        info = pHW->GetHardwareInfo();
}

void ICommunicationLayer::SetProcedure(SProcedureInfo& info)
{
    if (CLumoHWInterface* pHW = GetLumoHWInterface())
        pHW->SetProcedureInfo(info);
}

void ICommunicationLayer::GetProcedure(SProcedureInfo& info)
{
    if (const CLumoHWInterface* pHW = GetLumoHWInterface())
        info = pHW->GetProcedureInfo();
}

void ICommunicationLayer::RedefineHSVariable(bool bOn)
{
    if (CLumoHWInterface* pHW = GetLumoHWInterface())
        pHW->SetRedefineHSVariable(bOn);
}

void ICommunicationLayer::SetIHLGUID(GUID& guid)
{
    if (CLumoHWInterface* pHW = GetLumoHWInterface())
        pHW->SetIHLGuid(guid);
}

int ICommunicationLayer::CheckForInitializeHW()
{
    const CLumoHWInterface* pHW = GetLumoHWInterface();
    // The answer kNoHWInterface keeps a missing interface apart from the states the interface
    // itself reports.
    return pHW ? pHW->GetInitializeHW() : kNoHWInterface;
}

bool ICommunicationLayer::IsGlobalStateRunning()
{
    const CLumoHWInterface* pHW = GetLumoHWInterface();
    return pHW != nullptr && pHW->IsGlobalStateRunning();
}

int ICommunicationLayer::GetControllerSubRevision()
{
    const CLumoHWInterface* pHW = GetLumoHWInterface();
    return pHW ? pHW->GetSubRevision() : 0;
}

int ICommunicationLayer::GetLmqNSOMVersion()
{
    const CLumoHWInterface* pHW = GetLumoHWInterface();
    return pHW ? pHW->GetNSOMVersion() : 0;
}

int ICommunicationLayer::GetLmqVersion()
{
    const CLumoHWInterface* pHW = GetLumoHWInterface();
    return pHW ? pHW->GetLmqVersion() : 0;
}

// --- operations of the hardware interface
//
// Until the connection thread claims a controller the interface's state stays 0, and a command
// that cannot be sent answers as a controller that is not connected.

int ICommunicationLayer::InitializeController()
{
    return MakeHWInterface()->InitializeController();
}

int ICommunicationLayer::ConnectHardware(CKzoConnectionPoint* pFrom, CKzoConnectionPoint* pTo)
{
    // The interface is checked before the arguments: with none, even null points answer
    // kNoHWInterface, and once there is one they answer kDone with nothing sent. The other calls
    // here that return a code and take an item, point or pin keep this order, so kDone does not
    // prove that a command went out.
    CLumoHWInterface* pHW = GetLumoHWInterface();
    if (pHW == nullptr)
        return kNoHWInterface;
    if (pFrom == nullptr || pTo == nullptr)
        return kDone;
    return pHW->ConnectHardware(*pFrom, *pTo);
}

int ICommunicationLayer::DisconnectHardware(CKzoConnectionPoint* pFrom, CKzoConnectionPoint* pTo)
{
    CLumoHWInterface* pHW = GetLumoHWInterface();
    if (pHW == nullptr)
        return kNoHWInterface;
    if (pFrom == nullptr || pTo == nullptr)
        return kDone;
    return pHW->DisconnectHardware(*pFrom, *pTo);
}

int ICommunicationLayer::ConfigureHardware(CKzoItem* pItem, bool bForce)
{
    CLumoHWInterface* pHW = GetLumoHWInterface();
    if (pHW == nullptr)
        return kNoHWInterface;
    return pItem == nullptr ? kDone : pHW->ConfigureHardware(pItem, bForce);
}

int ICommunicationLayer::ActivateChannel(CKzoConnectionPoint* pPoint)
{
    CLumoHWInterface* pHW = GetLumoHWInterface();
    if (pHW == nullptr)
        return kNoHWInterface;
    return pPoint == nullptr ? kDone : pHW->ActivateChannel(*pPoint);
}

int ICommunicationLayer::DeActivateChannel(CKzoConnectionPoint* pPoint)
{
    CLumoHWInterface* pHW = GetLumoHWInterface();
    if (pHW == nullptr)
        return kNoHWInterface;
    return pPoint == nullptr ? kDone : pHW->DeActivateChannel(*pPoint);
}

int ICommunicationLayer::InitDataAcquisition()
{
    CLumoHWInterface* pHW = GetLumoHWInterface();
    if (pHW == nullptr)
        return kNoHWInterface;
    IAcqControl* pControl = GetILControl();
    if (pControl == nullptr)
        return kNoAcqControl;
    // The receivers are started after the control is handed over, so they do not begin without a
    // place to deliver to.
    pHW->SetAcqControl(pControl);
    if (const int result = pHW->StartAcqDataReceiver(); result != kDone)
        return result;
    if (const int result = pHW->StartNotificationReceiver(); result != kDone)
        return result;
    std::lock_guard lock(m_mutexLinks);
    // An existing manager is merely switched on again after CloseDataAcquisition switched it off.
    // None is made here; SendDataToExtApp does that when the first data is sent.
    if (m_pExtAppInterfaceManager)
        m_pExtAppInterfaceManager->SetEnabled(true);
    return kDone;
}

int ICommunicationLayer::CloseDataAcquisition()
{
    CLumoHWInterface* pHW = GetLumoHWInterface();
    if (pHW == nullptr)
        return kNoHWInterface;
    pHW->StopAcqDataReceiver();
    // This is the result the caller gets; the links below are closed whatever it is.
    const int result = pHW->StopNotificationReceiver();
    std::lock_guard lock(m_mutexLinks);
    if (m_pExtAppInterfaceManager) {
        // Switched off before the interfaces are closed, and under m_mutexLinks, which
        // SendDataToExtApp takes too, so no send can come in between the two steps.
        m_pExtAppInterfaceManager->SetEnabled(false);
        m_pExtAppInterfaceManager->CloseAllExtAppInterfaces();
    }
    return result;
}

int ICommunicationLayer::CloseController()
{
    CLumoHWInterface* pHW = GetLumoHWInterface();
    return pHW ? pHW->CloseController() : kNoHWInterface;
}

bool ICommunicationLayer::GetControllerConnectionStatus()
{
    CLumoHWInterface* pHW = GetLumoHWInterface();
    return pHW != nullptr && pHW->GetControllerConnectionStatus();
}

int ICommunicationLayer::Pause()
{
    // A missing interface counts as done, unlike in the calls above: with no controller there is
    // nothing to pause. Resume answers alike.
    if (CLumoHWInterface* pHW = GetLumoHWInterface())
        pHW->SendPauseCommands(true);
    return kDone;
}

int ICommunicationLayer::Resume()
{
    if (CLumoHWInterface* pHW = GetLumoHWInterface())
        pHW->SendPauseCommands(false);
    return kDone;
}

void ICommunicationLayer::UpdateChannelPhysFS(CKzoConnectionPoint& point)
{
    if (CLumoHWInterface* pHW = GetLumoHWInterface())
        pHW->UpdateChannelPhysFS(point);
}

void ICommunicationLayer::UpdateChannelPhysFS(std::list<CKzoConnectionPoint>& points)
{
    if (CLumoHWInterface* pHW = GetLumoHWInterface())
        pHW->UpdateChannelPhysFS(points);
}

void ICommunicationLayer::StopProcedure()
{
    if (CLumoHWInterface* pHW = GetLumoHWInterface())
        pHW->StopProcedure();
}

void ICommunicationLayer::EndOfProcedure() {}

void ICommunicationLayer::AbortProcedure()
{
    if (CLumoHWInterface* pHW = GetLumoHWInterface())
        pHW->AbortProcedure();
}

void ICommunicationLayer::StopAtEnd(int bOn)
{
    if (CLumoHWInterface* pHW = GetLumoHWInterface())
        pHW->StopAtEnd(bOn);
}

void ICommunicationLayer::InterruptProcedure()
{
    CLumoHWInterface* pHW = GetLumoHWInterface();
    // The command is Forth: the word ! stores the number before it in the variable named, so this
    // sets interruptprocedure to 1. It is sent just while the procedure gate is open; otherwise
    // the request is dropped, not kept for later.
    if (pHW != nullptr && pHW->IsProcedureGateOpen())
        pHW->ExecuteCommand(L"1 interruptprocedure !", true, true);
}

void ICommunicationLayer::ContinueMessageItem(int nValue)
{
    if (CLumoHWInterface* pHW = GetLumoHWInterface())
        pHW->ContinueMessageItem(nValue);
}

int ICommunicationLayer::CompileProcedure(CKzoItem* pItem)
{
    CLumoHWInterface* pHW = GetLumoHWInterface();
    if (pHW == nullptr)
        return kNoHWInterface;
    return pItem == nullptr ? kDone : pHW->CompileProcedure(pItem);
}

void ICommunicationLayer::MarkerForgetWords()
{
    if (CLumoHWInterface* pHW = GetLumoHWInterface())
        pHW->MarkerForgetWords();
}

int ICommunicationLayer::ReadChannelValue(CKzoPin* pPin, double& dValue)
{
    CLumoHWInterface* pHW = GetLumoHWInterface();
    if (pHW == nullptr)
        return kNoHWInterface;
    // With no interface or no pin dValue keeps what the caller put in it, and a null pin still
    // answers kDone, so the code alone does not tell that a value was read.
    return pPin == nullptr ? kDone : pHW->ReadChannelValue(*pPin, dValue);
}

void ICommunicationLayer::UpdateIHLHGUIDtoHW()
{
    if (CLumoHWInterface* pHW = GetLumoHWInterface())
        pHW->UpdateIHLHGUIDtoHW();
}

void ICommunicationLayer::SetHardwarespaceVariables(CKzoItem* pItem)
{
    CLumoHWInterface* pHW = GetLumoHWInterface();
    if (pHW != nullptr && pItem != nullptr)
        pHW->SetHardwarespaceVariables(pItem);
}

void ICommunicationLayer::SetHardwarespaceVariables(CKzoItem* pItem, CKzoParam& param)
{
    CLumoHWInterface* pHW = GetLumoHWInterface();
    if (pHW != nullptr && pItem != nullptr)
        pHW->SetHardwarespaceVariables(pItem, param);
}

void ICommunicationLayer::GetPropertyValueFromHW(CKzoItem* pItem, CKzoParam& param, std::wstring& strValue)
{
    CLumoHWInterface* pHW = GetLumoHWInterface();
    if (pHW == nullptr || pItem == nullptr)
        return;
    // The model's buffer holds 259 characters and the terminator; a longer text leaves it alone.
    constexpr size_t kPropertyValueBufferSize = 260;
    std::wstring strRead = pHW->GetPropertyValueFromHW(pItem, param);
    if (strRead.size() < kPropertyValueBufferSize)
        strValue = std::move(strRead);
}

void ICommunicationLayer::SetLmqSHandshake(int bOn)
{
    // Any value other than 0 is sent as 1, so the controller's variable holds 0 or 1 whatever the
    // caller passes.
    if (CLumoHWInterface* pHW = GetLumoHWInterface())
        pHW->ExecuteCommand(bOn != 0 ? L"1 LmqSHandshake !" : L"0 LmqSHandshake !", true, true);
}

void ICommunicationLayer::FlushDataBufferOnHandshake()
{
    if (CLumoHWInterface* pHW = GetLumoHWInterface())
        pHW->FlushDataBufferOnHandshake();
}

int ICommunicationLayer::CheckHandshakeFlag()
{
    CLumoHWInterface* pHW = GetLumoHWInterface();
    return pHW ? pHW->CheckHandshakeFlag() : 0;
}

void ICommunicationLayer::UpdateHWScaling(CKzoItem* pItem)
{
    CLumoHWInterface* pHW = GetLumoHWInterface();
    if (pHW != nullptr && pItem != nullptr)
        pHW->UpdateHWScaling(pItem);
}

void ICommunicationLayer::StartGlobalState(bool bStart)
{
    if (CLumoHWInterface* pHW = GetLumoHWInterface())
        pHW->StartGlobalState(bStart);
}

void ICommunicationLayer::ForgetWords()
{
    if (CLumoHWInterface* pHW = GetLumoHWInterface())
        pHW->ForgetWords();
}

int ICommunicationLayer::ConnectElements(CKzoItem* pItem)
{
    CLumoHWInterface* pHW = GetLumoHWInterface();
    if (pHW == nullptr)
        return kNoHWInterface;
    return pItem == nullptr ? kDone : pHW->ConnectElements(pItem);
}

int ICommunicationLayer::DisconnectElements(CKzoItem* pItem)
{
    CLumoHWInterface* pHW = GetLumoHWInterface();
    if (pHW == nullptr)
        return kNoHWInterface;
    return pItem == nullptr ? kDone : pHW->DisconnectElements(pItem);
}

std::optional<std::string> ICommunicationLayer::CallForthCommmand(const std::wstring& strCommand)
{
    CLumoHWInterface* pHW = GetLumoHWInterface();
    if (pHW == nullptr)
        return std::nullopt;
    return pHW->ExecuteCommand(strCommand, true, true);
}

bool ICommunicationLayer::ActivateProperty(CKzoItem* pItem, int nID, const CKzoParam& param)
{
    CLumoHWInterface* pHW = GetLumoHWInterface();
    // The test for the interface comes first and short-circuits, so false covers both a missing
    // interface and a request the interface turned down. The other calls here that return bool are
    // built the same way.
    return pHW != nullptr && pHW->ActivateProperty(pItem, nID, param);
}

bool ICommunicationLayer::AbortDriftCorrectionSweep()
{
    CLumoHWInterface* pHW = GetLumoHWInterface();
    return pHW != nullptr && pHW->AbortDriftCorrectionSweep();
}

void ICommunicationLayer::DriftUpdate()
{
    if (CLumoHWInterface* pHW = GetLumoHWInterface())
        pHW->ExecuteCommand(L"1 driftupdate !", true, true);
}

void ICommunicationLayer::WriteHWFrequency(float fHz)
{
    if (CLumoHWInterface* pHW = GetLumoHWInterface())
        pHW->WriteHWFrequency(fHz);
}

void ICommunicationLayer::UpdateHWFrequency()
{
    if (CLumoHWInterface* pHW = GetLumoHWInterface())
        pHW->UpdateHWFrequency();
}

void ICommunicationLayer::UpdateShutdownStatetoHW(int bSafe)
{
    if (CLumoHWInterface* pHW = GetLumoHWInterface())
        pHW->UpdateShutdownStatetoHW(bSafe);
}

int ICommunicationLayer::PreStartProcedure()
{
    CLumoHWInterface* pHW = GetLumoHWInterface();
    if (pHW == nullptr)
        return kNoHWInterface;
    pHW->PreStartProcedure();
    return kDone;
}

bool ICommunicationLayer::DriftBackgroundSweep(CKzoItem* pScanProcessor, double dDriftX, double dDriftY,
                                               CKzoItem* pDriftSettings, int nParamID)
{
    CLumoHWInterface* pHW = GetLumoHWInterface();
    return pHW != nullptr && pHW->DriftBackgroundSweep(pScanProcessor, dDriftX, dDriftY, pDriftSettings, nParamID);
}

// --- item activation, waveform download, allocation table and the Z controller's limits

int ICommunicationLayer::ActivateItem(CKzoItem* pItem)
{
    CLumoHWInterface* pHW = GetLumoHWInterface();
    if (pHW == nullptr)
        return kNoHWInterface;
    return pItem == nullptr ? kDone : pHW->ActivateItem(pItem);
}

int ICommunicationLayer::DeActivateItem(CKzoItem* pItem)
{
    CLumoHWInterface* pHW = GetLumoHWInterface();
    if (pHW == nullptr)
        return kNoHWInterface;
    return pItem == nullptr ? kDone : pHW->DeActivateItem(pItem);
}

bool ICommunicationLayer::DownloadAWGBinFile(const std::wstring& strPath)
{
    CLumoHWInterface* pHW = GetLumoHWInterface();
    return pHW != nullptr && pHW->DownloadAWGBinFile(strPath);
}

void ICommunicationLayer::ResetForthAllocationTable()
{
    if (CLumoHWInterface* pHW = GetLumoHWInterface())
        pHW->ResetForthAllocationTable();
}

// Saves the limits, then freezes the loop. In Forth f! takes the top of the stack, so pi-lim@ has
// to leave the lower limit with the upper one on top: limits -1 and 1 put 1 in zuplim2 first and
// then -1 in zlolim2. Saving comes before the freeze so that the stored pair is the one in force
// while the loop was running.
void ICommunicationLayer::StoreZPIFeedbackParameter()
{
    if (CLumoHWInterface* pHW = GetLumoHWInterface()) {
        pHW->ExecuteCommand(L"TopoPI pi-lim@ zuplim2 f! zlolim2 f!", true, true);
        pHW->ExecuteCommand(L"topoPI pi-freeze", true, true);
    }
}

void ICommunicationLayer::ReStoreZPIFeedbackParameter()
{
    if (CLumoHWInterface* pHW = GetLumoHWInterface()) {
        // The Forth word ms waits at least that many milliseconds, so the controller lets 10 pass
        // before the limits are set again.
        pHW->ExecuteCommand(L"10 ms", true, true);
        // Pushes the lower limit first and the upper one last, the reverse of the order in which
        // StoreZPIFeedbackParameter took them off the stack, so -1 and 1 return as -1 and 1. A
        // restore without a store before it would set whatever the two variables hold.
        pHW->ExecuteCommand(L"zlolim2 f@ zuplim2 f@ TopoPI pi-lim!", true, true);
    }
}

// --- links to other programs: the older acquisition program, data links, command servers

void ICommunicationLayer::SetExternalLinkAddress(const char* pszAddress)
{
    // Null or text that does not parse falls back to the loopback address, so that a mistyped
    // address leaves the servers reachable from this PC alone. The value is read when a server is
    // started; one already running is not moved.
    const std::optional<uint32_t> address =
        pszAddress != nullptr ? platform::ParseIpv4(pszAddress) : std::optional<uint32_t>();
    m_nExternalLinkAddress = address.value_or(platform::kIpv4Loopback);
}

CCommunicationInterface* ICommunicationLayer::GetDalvexInterfaceForTesting()
{
    std::lock_guard lock(m_mutexLinks);
    return m_pDalvexInterface.get();
}

CExtAppInterfaceManager* ICommunicationLayer::GetExtAppInterfaceManagerForTesting()
{
    std::lock_guard lock(m_mutexLinks);
    return m_pExtAppInterfaceManager.get();
}

int ICommunicationLayer::ConnectToExternalApp(CKzoItem* pItem)
{
    if (pItem == nullptr)
        return kDone;
    // The item's type picks the link: a command receiver has a server of its own per item, while
    // items of any other type share the one link to the older program. DisconnectExternalApp must
    // make the same choice, or it would close the wrong link.
    if (pItem->GetType() == kItemExternalCmdReceiver)
        return ConnectExternalCmdReceiver(pItem);
    return ConnectToDalvex();
}

int ICommunicationLayer::SendCommDataToExtApp(CKzoItem* pItem, tagSCommData* pData)
{
    // The item is tested for null and not otherwise used: the data goes to the shared link
    // whatever the item's type.
    return pItem == nullptr ? kDone : SendCommDataToDalvex(pData);
}

int ICommunicationLayer::DisconnectExternalApp(CKzoItem* pItem)
{
    if (pItem == nullptr)
        return kDone;
    if (pItem->GetType() == kItemExternalCmdReceiver)
        return DisconnectExternalCmdReceiver(pItem);
    return DisconnectDalvex();
}

int ICommunicationLayer::SendDataToExtApp(const char* pszHost, unsigned int nPort, const unsigned char* pData,
                                          int nLength, int bTcp)
{
    std::lock_guard lock(m_mutexLinks);
    // Made and switched on with the first send, because InitDataAcquisition enables just a manager
    // that already exists. The lock stays held through the send, so CloseDataAcquisition waits for
    // it to finish.
    if (!m_pExtAppInterfaceManager) {
        m_pExtAppInterfaceManager = std::make_unique<CExtAppInterfaceManager>();
        m_pExtAppInterfaceManager->SetEnabled(true);
    }
    return m_pExtAppInterfaceManager->SendDataToExtApp(pszHost, nPort, pData, nLength, bTcp);
}

int ICommunicationLayer::ConnectToDalvex()
{
    std::lock_guard lock(m_mutexLinks);
    // Made before the control is looked for, so the link object exists even after a kNoAcqControl
    // answer; DisconnectDalvex then finds it and answers kDone.
    if (!m_pDalvexInterface)
        m_pDalvexInterface = std::make_unique<CCommunicationInterface>();
    IAcqControl* pControl = GetILControl();
    if (pControl == nullptr)
        return kNoAcqControl;
    // The control and the bind address are set before the server starts, since a peer may connect
    // as soon as it listens and its first frame needs the control.
    m_pDalvexInterface->SetAcqControl(pControl);
    m_pDalvexInterface->SetBindAddress(m_nExternalLinkAddress);
    m_pDalvexInterface->StartServer(kDalvexPort);   // one already running is left as it is
    return kDone;
}

int ICommunicationLayer::DisconnectDalvex()
{
    CCommunicationInterface* pLink = nullptr;
    {
        std::lock_guard lock(m_mutexLinks);
        pLink = m_pDalvexInterface.get();
    }
    if (pLink == nullptr)
        return kNoDalvexLink;
    // Outside the lock: the link's threads may call back into the facade while they end. The
    // link lives as long as the facade.
    pLink->Stop();
    return kDone;
}

int ICommunicationLayer::SendCommDataToDalvex(tagSCommData* pData)
{
    std::lock_guard lock(m_mutexLinks);
    if (!m_pDalvexInterface)
        return kNoDalvexLink;
    // kDone says that the link object exists, not that the frame is on its way: while no peer is
    // served QueueSend refuses it and the envelope is not kept for later.
    if (pData != nullptr)
        m_pDalvexInterface->QueueCommData(*pData);
    return kDone;
}

int ICommunicationLayer::SendAckToDalvexApp()
{
    std::lock_guard lock(m_mutexLinks);
    // A missing link is no error here, unlike in SendDataToDalvex: without one there is no peer
    // waiting for the acknowledgement.
    if (m_pDalvexInterface)
        m_pDalvexInterface->QueueAcknowledgement();
    return kDone;
}

int ICommunicationLayer::SendDataToDalvex(const unsigned char* pData, unsigned int nLength, unsigned int nType)
{
    std::lock_guard lock(m_mutexLinks);
    if (!m_pDalvexInterface)
        return kNoDalvexLink;
    // Null data is sent as a payload of 2032 zero bytes whatever nLength says; see QueueFrame.
    m_pDalvexInterface->QueueFrame(nType, pData, nLength);
    return kDone;
}

CExternalCommandReceiverInterface* ICommunicationLayer::GetExtCmdRecInterface(CKzoItem* pItem)
{
    // The server stays while the caller holds m_mutexLinks: only that lock's holders take one out.
    std::lock_guard lock(m_mutexMaps);
    const auto found = m_mapExtCmdReceivers.find(pItem);
    return found != m_mapExtCmdReceivers.end() ? found->second.get() : nullptr;
}

int ICommunicationLayer::ConnectExternalCmdReceiver(CKzoItem* pItem)
{
    std::lock_guard lock(m_mutexLinks);
    CExternalCommandReceiverInterface* pServer = nullptr;
    {
        std::lock_guard mapLock(m_mutexMaps);
        // The subscript adds an empty entry for a new item and finds the old one on a repeated
        // call, so an item keeps a single server. The raw pointer taken from it outlives the map's
        // lock because m_mutexLinks, still held, keeps DisconnectExternalCmdReceiver from removing
        // the server.
        std::unique_ptr<CExternalCommandReceiverInterface>& pEntry = m_mapExtCmdReceivers[pItem];
        if (!pEntry)
            pEntry = std::make_unique<CExternalCommandReceiverInterface>();
        pServer = pEntry.get();
    }
    if (IAcqControl* pControl = GetILControl())
        pServer->SetAcqControl(pControl);
    pServer->SetItem(pItem);
    CKzoParam port;
    // An item without the property gives 0, which the range check turns away together with
    // negative and too large numbers; 1 and 65535 are still accepted. The server stays in the map
    // without listening, so a later call with a valid port uses it.
    const int32_t nPort =
        pItem->GetProperty(KzoParams::ExternalCmdReceiver::kPort, port) ? port.m_vtValue.GetValue<int32_t>() : 0;
    if (nPort < 1 || nPort > 65535) {
        LogMessage(L"Command receiver %s has no port to serve on (%d)", pItem->GetName().c_str(), nPort);
        return SocketResult::kNoLocalPort;
    }
    pServer->SetBindAddress(m_nExternalLinkAddress);
    return pServer->StartServer(nPort);
}

int ICommunicationLayer::DisconnectExternalCmdReceiver(CKzoItem* pItem)
{
    std::unique_ptr<CExternalCommandReceiverInterface> pServer;
    {
        std::lock_guard lock(m_mutexLinks);
        std::lock_guard mapLock(m_mutexMaps);
        const auto found = m_mapExtCmdReceivers.find(pItem);
        if (found == m_mapExtCmdReceivers.end())
            return kNoExtCmdReceiver;
        // Taking the server out under both locks means that sends from now on answer
        // kNoExtCmdReceiver. It is stopped after the locks are released, so threads that need them
        // can finish, and it is destroyed when this method returns.
        pServer = std::move(found->second);
        m_mapExtCmdReceivers.erase(found);
    }
    pServer->StopServing();
    return kDone;
}

int ICommunicationLayer::SendDataToExtCmdReceiver(CKzoItem* pItem, const unsigned char* pData, unsigned int nLength)
{
    // Held until the data is queued, since GetExtCmdRecInterface returns a raw pointer that this
    // lock alone keeps valid.
    std::lock_guard lock(m_mutexLinks);
    CExternalCommandReceiverInterface* pServer = GetExtCmdRecInterface(pItem);
    if (pServer == nullptr)
        return kNoExtCmdReceiver;
    // A length without data is refused, as the copy below would read from null. Null with length 0
    // is let through and queues an empty buffer.
    if (pData == nullptr && nLength > 0)
        return 0;
    auto buffer = AllocateSocketBuffer(nLength);
    if (nLength > 0)
        std::memcpy(buffer.get(), pData, nLength);
    return pServer->QueueSend(buffer, nLength);
}

int ICommunicationLayer::SendAckToExtCmdReceiver(CKzoItem* pItem, const unsigned char* pData, unsigned int nLength)
{
    return SendDataToExtCmdReceiver(pItem, pData, nLength);
}

void ICommunicationLayer::CloseExternalLinks()
{
    std::lock_guard lock(m_mutexLinks);
    m_pDalvexInterface.reset();
    std::map<CKzoItem*, std::unique_ptr<CExternalCommandReceiverInterface>> servers;
    {
        std::lock_guard mapLock(m_mutexMaps);
        // Swapping empties the map in one step, so a lookup made while the servers end finds no
        // entry rather than one being destroyed.
        servers.swap(m_mapExtCmdReceivers);
    }
    // Their threads end here, outside the maps' lock.
    servers.clear();
    m_pExtAppInterfaceManager.reset();
}

// --- end of the links to other programs

// --- piezo-motor controllers

namespace {

std::mutex g_switchBoardDriverMutex;
std::shared_ptr<ISwitchBoardDriver> g_pSwitchBoardDriverForTesting;

}  // namespace

std::shared_ptr<CMotrakController> GetMotrakControllerForTesting(CKzoItem* pItem)
{
    ICommunicationLayer* pLayer = ICommunicationLayer::GetExistingInstancePtr();
    return pLayer != nullptr ? pLayer->GetMotrakController(pItem) : nullptr;
}

size_t MotrakControllerCountForTesting()
{
    ICommunicationLayer* pLayer = ICommunicationLayer::GetExistingInstancePtr();
    if (pLayer == nullptr)
        return 0;
    std::lock_guard lock(pLayer->m_mutexMaps);
    return pLayer->m_mapMotrakControllers.size();
}

void SetSwitchBoardDriverForTesting(std::shared_ptr<ISwitchBoardDriver> pDriver)
{
    // Has to be called before the board is first used: PulvorBoard reads this driver once, when it
    // makes the board, and the board keeps the one it got.
    std::lock_guard lock(g_switchBoardDriverMutex);
    g_pSwitchBoardDriverForTesting = std::move(pDriver);
}

// Looks up without making one. The shared pointer keeps the controller alive for the caller even
// if ReleaseKyvMotrak takes it out of the map in the meantime.
std::shared_ptr<CMotrakController> ICommunicationLayer::GetMotrakController(CKzoItem* pItem) const
{
    std::lock_guard lock(m_mutexMaps);
    const auto found = m_mapMotrakControllers.find(pItem);
    return found != m_mapMotrakControllers.end() ? found->second : nullptr;
}

// Finds the item's controller or makes it. A null item or one of another class fails the cast and
// gives null, which callers turn into 0 or kNoMotrakController, so such an item does not get an
// entry in the map.
std::shared_ptr<CMotrakController> ICommunicationLayer::MotrakControllerFor(CKzoItem* pItem)
{
    // The controller works under the item's records lock: only a motor-controller item has one.
    auto* pMotrak = dynamic_cast<CKyvMotrakItem*>(pItem);
    if (pMotrak == nullptr)
        return nullptr;
    std::lock_guard lock(m_mutexMaps);
    // The reference points into the map, so it is filled under the lock; what the caller receives
    // is a copy that shares ownership.
    std::shared_ptr<CMotrakController>& pController = m_mapMotrakControllers[pItem];
    if (!pController)
        pController = std::make_shared<CMotrakController>(pMotrak->GetRecordsLock());
    return pController;
}

void ICommunicationLayer::ClearMotrakControlers()
{
    std::map<CKzoItem*, std::shared_ptr<CMotrakController>> controllers;
    {
        std::lock_guard lock(m_mutexMaps);
        // The map and the waiting starts are emptied together, so StartMotraksAwaitingLink can no
        // longer find a controller that is about to be released. Release runs after the lock, as
        // it may take a while and lookups should not wait for it.
        controllers.swap(m_mapMotrakControllers);
        m_setMotraksAwaitingLink.clear();
    }
    for (auto& [pItem, pController] : controllers)
        pController->Release();
}

int ICommunicationLayer::SetKyvMotrak(CKzoItem* pItem, SKyvMotrak* pSettings)
{
    const std::shared_ptr<CMotrakController> pController = MotrakControllerFor(pItem);
    return pController ? pController->SetKyvMotrak(pSettings) : 0;
}

int ICommunicationLayer::SetKyvMotrakHWSettings(CKzoItem* pItem, tagSKyvMotrakMotor* pMotor, int nGroup)
{
    const std::shared_ptr<CMotrakController> pController = MotrakControllerFor(pItem);
    return pController ? pController->SetHWSettings(pMotor, nGroup) : 0;
}

int ICommunicationLayer::SetKyvMotrakPRMSettings(CKzoItem* pItem, tagSKyvMotrakMotor* pMotor, int nGroup)
{
    const std::shared_ptr<CMotrakController> pController = MotrakControllerFor(pItem);
    return pController ? pController->SetPRMSettings(pMotor, nGroup) : 0;
}

int ICommunicationLayer::InitializeMotrak(CKzoItem* pItem)
{
    // Covers both the link test and the noting of the start. Without it the link could come up
    // between the two: the test says down, StartMotraksAwaitingLink runs and finds nothing, then
    // the item is noted and its start never happens.
    std::lock_guard starts(m_mutexMotrakStarts);
    const bool bLinkUp = GetControllerConnectionStatus();
    // Looked up, not made: the settings calls make the controller, so they have to come before
    // this one. Without a controller no start is noted either.
    const std::shared_ptr<CMotrakController> pController = GetMotrakController(pItem);
    if (!bLinkUp) {
        // The hardware may start before the link is reported up: that start is kept, not lost.
        if (pController) {
            std::lock_guard lock(m_mutexMaps);
            m_setMotraksAwaitingLink.insert(pItem);
        }
        return kNotConnected;
    }
    if (!pController)
        return kNoMotrakController;
    StartMotrak(*pController);
    return kDone;
}

void ICommunicationLayer::StartMotrak(CMotrakController& controller)
{
    // The motor controller listens on the same port as the controller's console.
    const CLumoHWInterface* pHW = GetLumoHWInterface();
    // Read anew at each start, so ports set in the meantime count. With no hardware interface the
    // port is the default of a fresh SLumoHardwarePortSettings.
    const int nPort = pHW ? pHW->GetPortSettings().nConsolePort : SLumoHardwarePortSettings{}.nConsolePort;
    controller.Start(static_cast<uint16_t>(nPort));
}

void ICommunicationLayer::StartMotraksAwaitingLink()
{
    std::lock_guard starts(m_mutexMotrakStarts);
    std::vector<std::shared_ptr<CMotrakController>> controllers;
    {
        std::lock_guard lock(m_mutexMaps);
        for (CKzoItem* pItem : m_setMotraksAwaitingLink) {
            // An item whose controller is gone is passed over. The controllers are gathered under
            // the maps' lock and started after it, while m_mutexMotrakStarts keeps CloseKyvMotrak
            // from slipping in between.
            if (const auto found = m_mapMotrakControllers.find(pItem); found != m_mapMotrakControllers.end())
                controllers.push_back(found->second);
        }
        m_setMotraksAwaitingLink.clear();
    }
    for (const std::shared_ptr<CMotrakController>& pController : controllers)
        StartMotrak(*pController);
}

int ICommunicationLayer::CloseKyvMotrak(CKzoItem* pItem)
{
    std::lock_guard starts(m_mutexMotrakStarts);
    {
        std::lock_guard lock(m_mutexMaps);
        // A start still waiting for the link is called off even when there is no controller;
        // otherwise the link coming up would start a motor the caller had closed. The controller
        // itself stays in the map and InitializeMotrak can start it again, whereas
        // ReleaseKyvMotrak removes it.
        m_setMotraksAwaitingLink.erase(pItem);
    }
    const std::shared_ptr<CMotrakController> pController = GetMotrakController(pItem);
    if (!pController)
        return kNoMotrakController;
    pController->Close();
    return kDone;
}

int ICommunicationLayer::UpdatePRMValuesToMotrak(CKzoItem* pItem, int bWrite)
{
    const std::shared_ptr<CMotrakController> pController = MotrakControllerFor(pItem);
    return pController ? pController->UpdateParameters(bWrite != 0, false) : kNoMotrakController;
}

int ICommunicationLayer::MoveKyv_Motrak(CKzoItem* pItem, int nDirection, int nSteps, int nMode, int bApproach)
{
    const std::shared_ptr<CMotrakController> pController = MotrakControllerFor(pItem);
    return pController ? pController->Move(nDirection, nSteps, nMode, bApproach) : kNoMotrakController;
}

int ICommunicationLayer::StopMotrakMove(CKzoItem* pItem, int bStop)
{
    // A lookup is enough, as an item without a controller has no move to stop; that case answers
    // kDone as well.
    if (const std::shared_ptr<CMotrakController> pController = GetMotrakController(pItem))
        pController->StopMove(bStop);
    return kDone;
}

void ICommunicationLayer::StepMotrakMotor(CKzoItem* pItem, int nGroup, int nDirection, int nSteps)
{
    if (const std::shared_ptr<CMotrakController> pController = MotrakControllerFor(pItem))
        pController->Step(nGroup, nDirection, nSteps);
}

void ICommunicationLayer::SendCommandToMotrak(CKzoItem* pItem, const char* pszCommand)
{
    const std::shared_ptr<CMotrakController> pController = MotrakControllerFor(pItem);
    if (pController && pszCommand != nullptr)
        pController->SendAndCheck(pszCommand);
}

void ICommunicationLayer::ReleaseKyvMotrak(CKzoItem* pItem)
{
    std::shared_ptr<CMotrakController> pController;
    {
        std::lock_guard lock(m_mutexMaps);
        const auto found = m_mapMotrakControllers.find(pItem);
        if (found == m_mapMotrakControllers.end())
            return;
        pController = std::move(found->second);
        m_mapMotrakControllers.erase(found);
        // Leaving the note would let an old request start a new controller later made for the same
        // item pointer.
        m_setMotraksAwaitingLink.erase(pItem);
    }
    // Outside the map's lock: an approach ending here sends its "stop" first.
    pController->Release();
}

// --- USB switch board

SPulvorBoard& ICommunicationLayer::PulvorBoard()
{
    // The lock covers making the board, so two first calls cannot make two. The reference stays
    // valid after the lock is released because the board is not replaced before the facade goes.
    std::lock_guard lock(m_mutexPulvor);
    if (!m_pPulvorBoard) {
        std::shared_ptr<ISwitchBoardDriver> pDriver;
        {
            std::lock_guard driverLock(g_switchBoardDriverMutex);
            pDriver = g_pSwitchBoardDriverForTesting;
        }
        // The driver set for testing wins; the FTDI one is made just when none was set.
        if (!pDriver)
            pDriver = MakeFtdiSwitchBoardDriver();
        m_pPulvorBoard = std::make_unique<SPulvorBoard>(std::move(pDriver));
    }
    return *m_pPulvorBoard;
}

int ICommunicationLayer::InitializePulvor()
{
    const std::filesystem::path overrideFile =
        platform::FromStoredPath(CILUtility::GetModuleFolder()) / "PulvorBoard.inf";
    // 1 is the one answer that counts as success; any other result is logged and returned as 0.
    if (PulvorBoard().Open(overrideFile) == 1)
        return 1;
    LogMessage(L"Pulvor Motor was not detected");
    return 0;
}

int ICommunicationLayer::CloseKyvPulvor()
{
    SPulvorBoard* pBoard = nullptr;
    {
        std::lock_guard lock(m_mutexPulvor);
        // Read directly rather than through PulvorBoard, which would make a board and its driver
        // merely to close them.
        pBoard = m_pPulvorBoard.get();
    }
    // The record lives as long as the facade once made.
    return pBoard != nullptr ? pBoard->Close() : kNoPulvorBoard;
}

int ICommunicationLayer::SetKyvPulvorSwitchSelection(EKzoItemType nType, int nSelection)
{
    // That board's positions above 2 are one further on.
    if (nType == kItemKyvPulvor9337 && nSelection > 2)
        ++nSelection;
    if (PulvorBoard().Select(nSelection) == 1)
        return 1;
    LogMessage(L"Pulvor Motor not intialized");
    return 0;
}

// --- Forth console

void ICommunicationLayer::CreateForthInterface()
{
    // A console already open is left as it is, even if the address has changed since;
    // CloseForthInterface has to come first. No lock guards m_pForthInterface, so opening, closing
    // and SendForth must not overlap.
    if (m_pForthInterface)
        return;
    const std::wstring strAddress = GetSharcIP();
    std::string address = platform::ToWindows1252(strAddress);
    if (address.size() > CForthInterface::kMaxLineBytes)
        address.resize(CForthInterface::kMaxLineBytes);
    // An address that is not dotted IPv4 would otherwise make the console speak to broadcast.
    if (!platform::ParseIpv4(address)) {
        LogMessage(L"Forth console not opened: the controller address \"%s\" is not an IPv4 address",
                   strAddress.c_str());
        return;
    }
    const CLumoHWInterface* pHW = GetLumoHWInterface();
    const int nPort = pHW ? pHW->GetPortSettings().nConsolePort : SLumoHardwarePortSettings{}.nConsolePort;
    // Held locally until the socket is open and the threads run: an early return destroys it and
    // leaves no half-made console for SendForth to find.
    auto console = std::make_unique<CForthInterface>();
    if (const int result = console->OpenSendSocket(nPort, address.c_str()); result != 0) {
        LogMessage(L"Forth console not opened: no socket to %s (%d)", strAddress.c_str(), result);
        return;
    }
    // Set before the threads start, so that the first data received is already handled with these
    // values.
    console->m_bSwapOnSend = false;
    console->m_bSwapOnReceive = false;
    console->StartProcessing();
    console->StartReceiving();
    m_pForthInterface = std::move(console);
}

void ICommunicationLayer::CloseForthInterface()
{
    if (!m_pForthInterface)
        return;
    // The threads end before the object they use is destroyed. Receiving stops ahead of processing
    // and the queue is cleared after both, so nothing fills it again.
    m_pForthInterface->StopSending();
    m_pForthInterface->StopReceiving();
    m_pForthInterface->StopProcessing();
    m_pForthInterface->ClearReceiveQueue();
    m_pForthInterface.reset();
}

void ICommunicationLayer::SendForth(const wchar_t* pszText)
{
    // Text sent while no console is open is dropped without a message, as is null.
    if (m_pForthInterface && pszText != nullptr)
        m_pForthInterface->SendForthLine(pszText);
}
