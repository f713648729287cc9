/*
 * Holds the link to the controller: claims a board through Nubo, sends text commands and judges
 * the replies. The connection thread claims the controller and runs the startup dialogue; when the
 * watchdog or a failed exchange puts the connection state back to 0, that thread claims again on a
 * later round. Ordinary commands pass through Exchange, which refuses them without a board, with
 * state 0 or after a script error. Configuration methods fill m_lstPendingCommands and send it
 * under m_csConfig, while the records that several threads read are copied in and out under
 * m_mutexRecords.
 */
#include "hix/link/LumoHWInterface.h"

#include <cstring>
#include <cwchar>
#include <utility>

#include "hix/forth/ForthCommandGenerator.h"
#include "hix/link/AcqDataReceiver.h"
#include "hix/link/MemScopeDataReceiver.h"
#include "hix/link/PeakWorkers.h"
#include "hix/link/CommunicationLayer.h"
#include "hix/link/HWConnectionStatus.h"
#include "hix/link/HixNotify.h"
#include "hix/link/NuboWrapper.h"
#include "hix/link/ProgramFolder.h"
#include "kzo/model/ILUtility.h"
#include "kzo/model/ItemParams.h"
#include "kzo/model/KzoConnectionPoint.h"
#include "kzo/model/KzoItem.h"
#include "kzo/model/KzoPin.h"
#include "kzo/model/Notify.h"
#include "kzo/model/VtUtil.h"
#include "kzohistory/HistoryManager.h"
#include "kzohistory/HistoryRecords.h"
#include "nubo/Nubo.h"
#include "platform/Files.h"
#include "platform/Format.h"
#include "platform/Net.h"
#include "platform/Text.h"

namespace {

constexpr int kBootpListening = 1;       // bootp_probe: still waiting for a boot request
constexpr int kMaxScriptName = 259;   // characters of "name_number"
constexpr double kHistoryTicksPerSecond = 1e8;   // the history counts in 10 ns

// Every character but A-Z, a-z, 0-9 and '_' becomes '_': the name makes a file name and an
// include line, so it must neither leave the folder nor split the line.
std::wstring SafeScriptName(std::wstring strName)
{
    // Different names can give the same result: "a b" and "a-b" both become "a_b".
    for (wchar_t& c : strName) {
        const bool bKeep = (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') || c == L'_';
        if (!bKeep)
            c = L'_';
    }
    return strName;
}

bool Contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

// Held while the connection thread is joined: a question it waits for is answered with its
// default, since the answer may need the joining thread (the user interface's).
CNotifyWithdrawal WithdrawQuestions()
{
    // Without a registered notifier there is nothing to withdraw, and the default object stands
    // in.
    INotify* pNotify = ICommunicationLayer::RegisteredNotify();
    return pNotify != nullptr ? pNotify->WithdrawQuestions() : CNotifyWithdrawal();
}

}  // namespace

CLumoHWInterface::CLumoHWInterface()
    : m_pCmdGenerator(std::make_shared<CForthCommandGenerator>()),
      m_historyRecorder([](const SParamData& data, bool bUnused) {
          return CHistoryManager::GetInstance()->AddParamChange(data, bUnused);
      })
{
    m_HardwareInfo.m_strFirmwareVersion = L"5";
    m_pCmdGenerator->SetHost(this);
    init_sharc_lib();
}

CLumoHWInterface::~CLumoHWInterface()
{
    // Everything that runs on its own thread ends before anything it uses goes.
    StopPeakWorkers();
    StopReceivers();
    // Joined before the watchdog is stopped, because a startup dialogue still running on that
    // thread can start a new watchdog.
    JoinConnectionThread();
    {
        std::lock_guard lock(m_mutexConnectionStatus);
        if (m_pConnectionStatus)
            m_pConnectionStatus->StopWatchdog();
        m_pConnectionStatus.reset();
    }
    // A user that still holds the generator must not reach this interface through it.
    if (m_pCmdGenerator)
        m_pCmdGenerator->SetHost(nullptr);
    m_pCmdGenerator.reset();
    shutdown_sharc_lib();
}

// --- records

bool CLumoHWInterface::SetSharcIP(const char* pszAddress, int bAssignAddress)
{
    if (pszAddress == nullptr)
        return false;
    const size_t length = std::strlen(pszAddress);
    // The length must stay below the buffer size so that a terminating zero is left, which
    // ControllerAddress relies on when it reads the buffer as a C string. A refused address leaves
    // the stored one and the assign flag as they were.
    if (length >= kControllerIPSize || !platform::ParseIpv4(std::string_view(pszAddress, length)))
        return false;
    {
        std::lock_guard lock(m_mutexRecords);
        m_szControllerIP.fill('\0');
        std::memcpy(m_szControllerIP.data(), pszAddress, length);
    }
    m_bAssignAddress = bAssignAddress;
    return true;
}

std::wstring CLumoHWInterface::GetSharcIP() const
{
    return platform::FromWindows1252(ControllerAddress());
}

std::string CLumoHWInterface::ControllerAddress() const
{
    std::lock_guard lock(m_mutexRecords);
    return std::string(m_szControllerIP.data());
}

void CLumoHWInterface::SetPortSettings(const SLumoHardwarePortSettings& settings)
{
    std::lock_guard lock(m_mutexRecords);
    m_PortSettings = settings;
}

SLumoHardwarePortSettings CLumoHWInterface::GetPortSettings() const
{
    std::lock_guard lock(m_mutexRecords);
    return m_PortSettings;
}

float CLumoHWInterface::GetSampleFrequency()
{
    // The exchange stores the default only if the field still holds 0, so a frequency that another
    // thread writes meanwhile is kept and returned.
    float fStored = 0.0f;
    // Tick counts are divided by it: a 0 from the controller must never reach a caller.
    m_fSampleFrequency.compare_exchange_strong(fStored, kDefaultSampleFrequency);
    return m_fSampleFrequency.load();
}

// Returns a copy made under the records mutex, so the caller can go on using it while another
// thread changes the record. The other record getters do the same.
SLumoHardwareInfo CLumoHWInterface::GetHardwareInfo() const
{
    std::lock_guard lock(m_mutexRecords);
    return m_HardwareInfo;
}

std::wstring CLumoHWInterface::GetFirmwareVersion() const
{
    std::lock_guard lock(m_mutexRecords);
    return m_HardwareInfo.m_strFirmwareVersion;
}

SProcedureInfo CLumoHWInterface::GetProcedureInfo() const
{
    std::lock_guard lock(m_mutexRecords);
    return m_ProcedureInfo;
}

void CLumoHWInterface::SetProcedureInfo(const SProcedureInfo& info)
{
    std::lock_guard lock(m_mutexRecords);
    m_ProcedureInfo = info;
}

GUID CLumoHWInterface::GetIHLGuid() const
{
    std::lock_guard lock(m_mutexRecords);
    return m_IHLGuid;
}

void CLumoHWInterface::SetIHLGuid(const GUID& guid)
{
    std::lock_guard lock(m_mutexRecords);
    m_IHLGuid = guid;
}

CLumoHWInterface::STiming CLumoHWInterface::GetTiming() const
{
    std::lock_guard lock(m_mutexRecords);
    return m_timing;
}

void CLumoHWInterface::SetTimingForTesting(const STiming& timing)
{
    std::lock_guard lock(m_mutexRecords);
    m_timing = timing;
}

void CLumoHWInterface::SetHistoryRecorder(HistoryRecorder recorder)
{
    std::lock_guard lock(m_mutexRecords);
    m_historyRecorder = std::move(recorder);
}

std::shared_ptr<CForthCommandGenerator> CLumoHWInterface::GetGenerator()
{
    std::lock_guard lock(m_csConfig);
    return m_pCmdGenerator;
}

// A new generator gets its host before it is published, so a caller of GetGenerator does not meet
// it without one. Passing the generator already in use changes nothing.
void CLumoHWInterface::SetGenerator(std::shared_ptr<CForthCommandGenerator> pGenerator)
{
    if (pGenerator)
        pGenerator->SetHost(this);
    {
        std::lock_guard lock(m_csConfig);
        if (pGenerator == m_pCmdGenerator)
            return;
        // From here pGenerator holds the previous generator, which is detached after the lock is
        // released.
        m_pCmdGenerator.swap(pGenerator);
    }
    if (!pGenerator)
        return;
    // The one replaced may live on with its users; the hooks in use were its own.
    pGenerator->SetHost(nullptr);
    m_pBgPtgHook = nullptr;
    m_pDriftBgHook = nullptr;
}

void CLumoHWInterface::ShowLog(const std::wstring& strText)
{
    ICommunicationLayer::ShowLog(L"%s", strText.c_str());
}

void CLumoHWInterface::LogMessage(const std::wstring& strText)
{
    ICommunicationLayer::LogMessage(L"%s", strText.c_str());
}

// The continuation runs before this returns, also when there was no reply, which it sees as empty
// text. The view points into a local string, so it must be copied if it is needed after the call.
void CLumoHWInterface::SendAtOnce(const std::wstring& strLine, const Continuation& resume)
{
    const std::optional<std::string> reply = ExecuteCommand(strLine, true, true);
    resume(reply ? std::string_view(*reply) : std::string_view());
}

// --- hardware operations

int CLumoHWInterface::ConnectHardware(const CKzoConnectionPoint& output, const CKzoConnectionPoint& input)
{
    // Held from filling the list until it is sent, so no other thread can replace the lines in
    // between. SendPendingCommands takes the same lock again, so m_csConfig must let its owner
    // re-enter.
    std::lock_guard lock(m_csConfig);
    m_lstPendingCommands = m_pCmdGenerator->GetConnectHardwareCommands(output, input);
    return SendPendingCommands();
}

int CLumoHWInterface::DisconnectHardware(const CKzoConnectionPoint& output, const CKzoConnectionPoint& input)
{
    std::lock_guard lock(m_csConfig);
    m_lstPendingCommands = m_pCmdGenerator->GetDisconnectHardwareCommands(output, input);
    return SendPendingCommands();
}

int CLumoHWInterface::ConnectElements(CKzoItem* pItem)
{
    std::lock_guard lock(m_csConfig);
    // The generator fills the list in place, so lines left from an earlier operation must go
    // first. If it returns false nothing is sent, and that counts as done.
    m_lstPendingCommands.clear();
    if (!m_pCmdGenerator->GetConnectElementsCommands(pItem, m_lstPendingCommands))
        return kDone;
    return SendPendingCommands();
}

int CLumoHWInterface::DisconnectElements(CKzoItem* /*pItem*/)
{
    std::lock_guard lock(m_csConfig);
    // Nothing is sent to the controller here; lines still pending are dropped.
    m_lstPendingCommands.clear();
    return kDone;
}

// dValue is written only once a number has been read. On each failure the caller keeps its old
// value and gets kNoChannelValue.
int CLumoHWInterface::ReadChannelValue(const CKzoPin& pin, double& dValue)
{
    // Only the command lock: a value can be read while a list is being filled and sent.
    const std::wstring strSource = CForthCommandGenerator::GetSourceWord(pin.GetType(), L"monitor");
    if (strSource.empty())
        return kNoChannelValue;
    const std::optional<std::string> reply = ExecuteCommand(strSource + L" fe.", true, true);
    if (!reply || reply->empty())
        return kNoChannelValue;
    // A reply that holds no number is no value, not a reading of the old one.
    double dRead = 0;
    if (platform::Scan(reply->c_str(), "%le", &dRead) != 1)
        return kNoChannelValue;
    dValue = dRead;
    return kDone;
}

// --- notifications

INotify* CLumoHWInterface::Notify()
{
    return ICommunicationLayer::RegisteredNotify();
}

void CLumoHWInterface::OnConnectionStateChanged(int nState)
{
    kzo_notify::PostValue(Notify(), HIX_NOTIFY_CONNECTION_STATE, nState);
    if (nState == 1) {
        if (ICommunicationLayer* pLayer = ICommunicationLayer::GetExistingInstancePtr())
            pLayer->StartMotraksAwaitingLink();
    }
    // The clean-up depends on the stored state, not on nState. Callers therefore set the state
    // first: a call with 0 while the state is still 1 would post the news but leave TFTP armed and
    // the hooks in place.
    if (GetConnectionState() != 0)
        return;
    // The exchange lets one caller disarm, even if StopDataStreams gets here at the same time.
    if (m_bTftpArmed.exchange(false))
        disarm_tftp();
    FreeHooksOnConnectionLoss();
}

void CLumoHWInterface::PostControllerReady(int bReady)
{
    kzo_notify::PostValue(Notify(), HIX_NOTIFY_CONTROLLER_READY, bReady);
}

// --- connection

int CLumoHWInterface::InitializeController()
{
    std::string address = ControllerAddress();
    if (address.empty()) {
        address = kDefaultControllerAddress;
        if (!m_bDefaultAddressLogged.exchange(true))
            ICommunicationLayer::LogMessage(L"Using the default controller address %S", kDefaultControllerAddress);
    }
    return StartConnectionThread(address.c_str());
}

// Replaces a running connection thread with a new one. A null or overlong address keeps the stored
// one. It joins the old thread, so it must not be called on that thread.
int CLumoHWInterface::StartConnectionThread(const char* pszAddress)
{
    m_hStopEvent.Set();
    if (m_hConnectionThread.joinable()) {
        const CNotifyWithdrawal withdrawal = WithdrawQuestions();
        const auto wait = static_cast<uint32_t>(GetTiming().threadStopWait.count());
        // The stop event is enough for a thread that waits between attempts. One still busy after
        // threadStopWait also gets its watchdog stopped and m_bStopThread set, and the join then
        // waits without a limit.
        if (!m_hThreadEnded.Wait(wait)) {
            StopWatchdog();
            m_bStopThread = true;
        }
        m_hConnectionThread.join();
        // Left set, this would end the new thread's loop before its first claim.
        m_bStopThread = false;
    }
    if (pszAddress != nullptr && std::strlen(pszAddress) < kControllerIPSize) {
        std::lock_guard lock(m_mutexRecords);
        m_szControllerIP.fill('\0');
        std::memcpy(m_szControllerIP.data(), pszAddress, std::strlen(pszAddress));
    }
    // Reset here, not on the new thread: a stop asked for right after this start is never lost.
    m_hStopEvent.Reset();
    // Otherwise a later restart could take the end of the previous thread for the end of this one.
    m_hThreadEnded.Reset();
    m_hConnectionThread = std::jthread([this] {
        ConnectionThreadProc();
        m_hThreadEnded.Set();
    });
    return 0;
}

void CLumoHWInterface::JoinConnectionThread()
{
    if (!m_hConnectionThread.joinable())
        return;
    // Unlike StartConnectionThread this gives no grace period: flag and event are set together, so
    // both the loops and their waits end as soon as they look.
    m_bStopThread = true;
    m_hStopEvent.Set();
    {
        const CNotifyWithdrawal withdrawal = WithdrawQuestions();
        m_hConnectionThread.join();
    }
    m_hConnectionThread = std::jthread();
    m_bStopThread = false;
}

void CLumoHWInterface::CloseBoard()
{
    // The exchange takes the board out of the field before it is closed. New commands find no
    // board, and two closers cannot close the same one twice.
    if (const int board = m_nBoard.exchange(-1); board >= 0)
        CNuboWrapper::GetInstance().CloseBoard(board);
}

// Opens a fresh board and asks for control of it. The result is the negative value from open_sharc
// if opening failed, otherwise what make_me_boss returned.
int CLumoHWInterface::ClaimController()
{
    CNuboWrapper& nubo = CNuboWrapper::GetInstance();
    CloseBoard();
    const std::string address = ControllerAddress();
    const int nPort = GetPortSettings().nConsolePort;
    int board = -1;
    {
        std::lock_guard lock(nubo.m_csLock);
        board = open_sharc(address.c_str(), nPort);
    }
    // Stored even when negative: after a failed claim the connection thread tells by GetBoard
    // whether the board opened at all.
    m_nBoard = board;
    if (board < 0)
        return board;
    const auto timeout = GetTiming().readTimeout;
    // The timeout is passed in two parts: 2.5 s gives 2 whole seconds and the remaining half
    // second, counted in the finer unit of readTimeout.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout);
    std::lock_guard lock(nubo.m_csLock);
    set_read_timeout(board, static_cast<int>(seconds.count()), static_cast<int>((timeout - seconds).count()));
    return make_me_boss(board);
}

// Begins with no watchdog and the link down, then claims whenever the state is not 1. While
// connected, the loop merely looks at the state once per retry interval, which is how it notices a
// loss. While m_bScriptError is set it makes no claim.
void CLumoHWInterface::ConnectionThreadProc()
{
    StopWatchdog();
    SetConnectionState(0);
    OnConnectionStateChanged(0);
    // Keeps a controller that stays away from filling the log: one line per run of failures, until
    // a claim succeeds or an address assignment is tried.
    bool bFailureLogged = false;
    while (!m_bStopThread) {
        if (GetConnectionState() != 1 && !m_bScriptError) {
            const int nClaim = ClaimController();
            if (nClaim == NUBO_REPLY_OK) {
                // Set before the dialogue, because ExecuteCommand refuses commands while the state
                // is 0.
                SetConnectionState(1);
                // A script timeout takes the link down again. Any other outcome keeps it and ends
                // the request to assign an address.
                if (RunStartupDialogue() == kScriptTimeout) {
                    SetConnectionState(0);
                } else {
                    m_bAssignAddress = 0;
                    bFailureLogged = false;
                }
            } else if (GetBoard() >= 0 && m_bAssignAddress.load() != 0) {
                bFailureLogged = false;
                // False means that a stop was asked for, so the thread ends. A failed assignment
                // returns true, and the loop tries again after the retry interval.
                if (!ReassignAddress())
                    break;
            } else if (!bFailureLogged) {
                ICommunicationLayer::LogMessage(L"failed to connect to the hardware, make_me_boss return %d", nClaim);
                bFailureLogged = true;
            }
        }
        const auto wait = static_cast<uint32_t>(GetTiming().retryInterval.count());
        if (m_hStopEvent.Wait(wait) || m_bStopThread)
            break;
    }
}

// Answers the controller's BOOTP request with the stored address and then claims it there. Runs on
// the connection thread and waits for the request until a probe reports something else or a stop
// is asked for.
bool CLumoHWInterface::ReassignAddress()
{
    CloseBoard();
    ICommunicationLayer::ShowLog(L"arm_bootp...");
    const std::string address = ControllerAddress();
    const STiming timing = GetTiming();
    arm_bootp(GetPortSettings().nBootpPort, -1, 0, 0, 0, 0, address.c_str());
    int nProbe = 0;
    bool bStop = false;
    while (!(bStop = m_bStopThread.load())) {
        // The stop event ends the wait at once, where a plain sleep would hold the closer up.
        if (m_hStopEvent.Wait(static_cast<uint32_t>(timing.bootpProbeInterval.count()))) {
            bStop = true;
            break;
        }
        nProbe = bootp_probe();
        if (nProbe != kBootpListening)
            break;
    }
    // Placed ahead of the stop test so that BOOTP is disarmed on each way out of the loop.
    disarm_bootp();
    if (bStop || m_bStopThread)
        return false;
    // Whether the assignment worked is decided by this claim; the probe's last value just goes
    // into the log.
    if (ClaimController() == NUBO_REPLY_OK) {
        ICommunicationLayer::ShowLog(L"arm_bootp success");
        // The address is the controller's now: cleared before the link is told up, so whoever
        // hears the state sees the assignment done.
        m_bAssignAddress = 0;
        // Ending a watchdog that still runs also clears its connected flag, so the first answered
        // ping of the next one is announced as a new connection.
        StopWatchdog();
        SetConnectionState(1);
        RunStartupDialogue();
    } else {
        ICommunicationLayer::ShowLog(L"arm_bootp failed %d", nProbe);
        CloseBoard();
        PostControllerReady(0);
    }
    return true;
}

int CLumoHWInterface::CloseController()
{
    // Comes first because the deactivate commands need a board and a link that are still up.
    StopDataStreams();
    if (m_hConnectionThread.joinable()) {
        StopWatchdog();
        JoinConnectionThread();
        // A dialogue that was under way when the thread was asked to end started a new one.
        StopWatchdog();
    }
    // Closed after the connection thread has been joined, since that thread opens boards and could
    // otherwise leave a new one behind.
    CloseBoard();
    StopReceivers();
    return 0;
}

int CLumoHWInterface::StopDataStreams()
{
    int nResult = kDone;
    {
        std::lock_guard lock(m_csConfig);
        m_lstPendingCommands = m_pCmdGenerator->GetDaqDeactivateCommands();
        nResult = SendPendingCommands();
    }
    // Done whatever the commands returned: without a link they are not sent, yet TFTP on this side
    // must still be disarmed.
    if (m_bTftpArmed.exchange(false))
        disarm_tftp();
    return nResult;
}

CHWConnectionStatus& CLumoHWInterface::ConnectionStatus()
{
    // The mutex keeps two first callers from creating two watchdogs. The reference is used after
    // the lock is released, which holds because the object stays until the destructor.
    std::lock_guard lock(m_mutexConnectionStatus);
    if (!m_pConnectionStatus)
        m_pConnectionStatus = std::make_unique<CHWConnectionStatus>(*this);
    return *m_pConnectionStatus;
}

bool CLumoHWInterface::GetControllerConnectionStatus()
{
    return ConnectionStatus().GetControllerConnectionStatus();
}

int CLumoHWInterface::StartWatchdog()
{
    return ConnectionStatus().StartWatchdog();
}

int CLumoHWInterface::StopWatchdog()
{
    return ConnectionStatus().StopWatchdog();
}

// --- commands

bool CLumoHWInterface::IsUsable() const
{
    // A momentary answer, taken without a lock: the link can still drop before the command goes
    // out.
    return GetBoard() >= 0 && !m_bScriptError && GetConnectionState() != 0;
}

std::optional<std::string> CLumoHWInterface::ExecuteCommand(const std::wstring& strCommand, bool bTrim, bool bLog)
{
    return Exchange(strCommand, bTrim, bLog, nullptr);
}

std::optional<std::string> CLumoHWInterface::ExecuteCommandTimed(const std::wstring& strCommand, bool bTrim,
                                                                 int* pnTimestamp)
{
    return Exchange(strCommand, bTrim, true, pnTimestamp);
}

// No value means the command was refused, too long, unanswered or answered with a cut reply. An
// error reported by the controller is still a value, so callers that care look for ":1" in it.
std::optional<std::string> CLumoHWInterface::Exchange(const std::wstring& strCommand, bool bTrim, bool bLog,
                                                      int* pnTimestamp)
{
    if (!IsUsable() || strCommand.empty())
        return std::nullopt;
    const std::string command = platform::ToWindows1252(strCommand);
    // Measured after the conversion, because the limit counts the bytes that are sent and not wide
    // characters.
    if (command.size() > kMaxCommandBytes) {
        ICommunicationLayer::LogMessage(L"Command too long: %s", strCommand.c_str());
        return std::nullopt;
    }
    std::string reply;
    int nReplyClass = NUBO_REPLY_NONE;
    {
        // The command lock comes first and the Nubo lock second. Code that needs both must keep
        // this order, or two threads could block each other.
        std::lock_guard commandLock(m_csCommand);
        CNuboWrapper& nubo = CNuboWrapper::GetInstance();
        std::lock_guard nuboLock(nubo.m_csLock);
        // The reply lives in Nubo's one buffer until the next call: copied under the lock.
        if (const char* pszReply = sforth_text(GetBoard(), command.c_str()); pszReply != nullptr)
            reply = pszReply;
        // Read under the same lock, so that it belongs to this reply and not to another thread's
        // command.
        nReplyClass = sforth_lasterr();
    }
    if (reply.empty())
        return std::nullopt;
    // Without " ok", " compiled" or a caret the reply was cut short: its text is no result.
    if (nReplyClass == NUBO_REPLY_INCOMPLETE || nReplyClass == NUBO_REPLY_NONE) {
        ICommunicationLayer::LogMessage(L"Command: %s Reply cut before its end: %s", strCommand.c_str(),
                                        platform::FromWindows1252(reply).c_str());
        return std::nullopt;
    }
    // Untrimmed replies leave before the logging, so bLog has no effect on them and an answered
    // ping adds no log line.
    if (!bTrim)
        return reply;

    // If trimming leaves nothing, the result is an empty string and not nullopt, which is why
    // ReadChannelValue tests for both.
    std::string trimmed = TrimReply(reply, pnTimestamp);
    if (bLog && Notify() != nullptr)
        ICommunicationLayer::LogText(platform::Format(L"Command: %s Returns: %s", strCommand.c_str(),
                                                      platform::FromWindows1252(reply).c_str()));
    return trimmed;
}

std::string CLumoHWInterface::TrimReply(std::string_view reply, int* pnTimestamp)
{
    std::wstring strText = platform::FromWindows1252(reply);
    CILUtility::TrimAll(strText, 0, 0, 255);
    int nStamp = 0;
    // Without a timestamp in the reply the caller's variable stays as it was, so callers set it
    // beforehand.
    if (CILUtility::GetTimestamp(strText, nStamp) != 0 && pnTimestamp != nullptr)
        *pnTimestamp = nStamp;
    return platform::ToWindows1252(strText);
}

// Tells a lost link from a single command that got no usable reply. True lets the sender go on
// with its next line; false means the state is now 0 and the loss has been announced.
bool CLumoHWInterface::ConfirmAfterSilence()
{
    if (ExecuteCommand(L"noop", true, true))
        return true;
    SetConnectionState(0);
    OnConnectionStateChanged(0);
    return false;
}

int CLumoHWInterface::SendPendingCommands()
{
    // Leaves the list as it is; the connect and disconnect operations overwrite or clear it before
    // they use it again.
    if (!IsUsable())
        return kNotConnected;
    std::lock_guard lock(m_csConfig);
    // One failure marks the whole list but does not stop it: if the second of three lines answers
    // ":1", the third is still sent and the result is kLineFailed. Sending ends early just when
    // the noop after a silent line fails too.
    int nResult = kDone;
    for (const std::wstring& strLine : m_lstPendingCommands) {
        if (strLine.empty())
            continue;
        if (const std::optional<std::string> reply = ExecuteCommand(strLine, true, true)) {
            if (Contains(*reply, ":1"))
                nResult = kLineFailed;
            continue;
        }
        nResult = kLineFailed;
        if (!ConfirmAfterSilence())
            break;
    }
    // Also after an early end: unsent lines are dropped and not sent over a later link.
    m_lstPendingCommands.clear();
    return nResult;
}

int CLumoHWInterface::SendPropertyCommands(ParamCommandList& commands)
{
    if (!IsUsable())
        return kNotConnected;
    std::lock_guard lock(m_csConfig);
    int nResult = kDone;
    for (const SParamCommand& command : commands) {
        if (command.m_strCommand.empty())
            continue;
        // Fresh for each command, so a reply without a timestamp is recorded with 0 and not with
        // the time of the command before it.
        int nStamp = 0;
        if (const std::optional<std::string> reply = ExecuteCommandTimed(command.m_strCommand, true, &nStamp)) {
            // Only a change the controller took goes into the history.
            if (Contains(*reply, ":1"))
                nResult = kLineFailed;
            else if (command.m_bRecordHistory)
                RecordParamChange(command, nStamp);
            continue;
        }
        nResult = kLineFailed;
        if (!ConfirmAfterSilence())
            break;
    }
    // The list belongs to the caller and comes back empty, except when kNotConnected is returned.
    commands.clear();
    return nResult;
}

void CLumoHWInterface::RecordParamChange(const SParamCommand& command, int nTimestamp)
{
    if (command.m_pItem == nullptr)
        return;
    // Whole 10 ns units per controller tick, cut before multiplying as the history expects.
    const auto nUnitsPerTick = static_cast<int64_t>(kHistoryTicksPerSecond / GetSampleFrequency());
    SParamData data;
    // At 30000 Hz a tick is 3333 units, so a stamp of 30000 becomes 99990000. The product is
    // formed in 64 bits, as an int would overflow at that rate from a stamp of about 644000.
    data.m_ullTimeStamp = static_cast<ULONGLONG>(static_cast<int64_t>(nTimestamp) * nUnitsPerTick);
    data.m_nItemType = static_cast<DWORD>(command.m_pItem->GetType());
    data.m_nParamId = static_cast<DWORD>(command.m_Param.m_nID);
    data.SetString(0, command.m_pItem->GetName() + L"->" + command.m_Param.m_strName);
    // Works on a copy, because for a control parameter its inner value replaces it and supplies
    // the unit and the number. The recorded name stays that of the command's parameter. If there
    // is no inner value, the control parameter itself is used.
    CKzoParam param = command.m_Param;
    if (param.IsLmqControl()) {
        CKzoParam value;
        if (param.GetParameter(KzoParams::Control::kValue, value))
            param = value;
    }
    data.SetString(1, param.m_strUnit);
    data.SetString(2, CVtUtil::ParseVariant(param.m_vtValue, 3));
    // Copied out and called without the lock, so a recorder may take its time or read this
    // interface's records without blocking on the mutex.
    HistoryRecorder recorder;
    {
        std::lock_guard lock(m_mutexRecords);
        recorder = m_historyRecorder;
    }
    if (recorder)
        recorder(data, false);
}

// Writes the pending lines to a script file and has the controller include it, instead of sending
// them one by one. The list is cleared afterwards whatever the outcome, except when the link was
// unusable at the start.
int CLumoHWInterface::WriteProcedureScript()
{
    if (!IsUsable())
        return kNotConnected;
    const SProcedureInfo info = GetProcedureInfo();
    std::wstring strName = info.m_strName;
    CILUtility::TrimAll(strName, 1, 0, 255);
    // The name "Run/a" with number 3 gives "Run_a_3", and the file gets ".fs" added.
    std::wstring strFile = platform::Format(L"%s_%d", SafeScriptName(strName).c_str(), info.m_nProcNumber);
    if (strFile.size() > static_cast<size_t>(kMaxScriptName))
        strFile.resize(kMaxScriptName);
    const std::wstring strFolder = hix::GetProgramFolder() + L"Scripts/";
    CILUtility::MakeDir(strFolder.c_str());

    // Held through the include as well, so no other configuration gets between writing the script
    // and loading it.
    std::lock_guard lock(m_csConfig);
    // No path comes back if the name would leave the script folder. That, a file that did not open
    // and a failed commit all leave bWritten false.
    const std::optional<std::filesystem::path> path = platform::ContainedPath(platform::FromStoredPath(strFolder), strFile + L".fs");
    bool bWritten = false;
    bool bLost = false;
    if (path) {
        platform::AtomicFile file(*path);
        for (const std::wstring& strLine : m_lstPendingCommands) {
            if (GetConnectionState() != 1) {
                bLost = true;
                break;
            }
            file.Write(platform::ToWindows1252(strLine) + "\r\n");
        }
        // What was written before a loss stays: it shows how far the script came.
        bWritten = file.IsOpen() && !file.Failed() && file.Commit();
    }
    int nResult = kDone;
    // Tested before the link, so a file that could not be written is reported as such even if the
    // link was lost too.
    if (!bWritten) {
        ICommunicationLayer::LogMessage(L"The procedure script %s could not be written",
                                        (strFolder + strFile + L".fs").c_str());
        nResult = kScriptNotWritten;
    } else if (bLost || GetConnectionState() != 1) {
        nResult = kNotConnected;
    } else {
        // The command names the file relative to the program folder, not by the full path it was
        // written to.
        nResult = IncludeScript(platform::Format(L"include %s%s.fs", L"Scripts\\", strFile.c_str()));
    }
    m_lstPendingCommands.clear();
    return nResult;
}

int CLumoHWInterface::IncludeScript(const std::wstring& strCommand)
{
    const std::string command = platform::ToWindows1252(strCommand);
    // Loading takes long: only the Nubo lock is held, so the exchange needs no m_csCommand.
    const STiming timing = GetTiming();
    std::string cut;
    const std::optional<std::string> reply = CNuboWrapper::GetInstance().SendTextLongTimeout(
        GetBoard(), command.c_str(), timing.scriptReadTimeout, timing.readTimeout, &cut);
    if (!reply) {
        // Text here means the controller began an answer that did not finish. It is logged because
        // the result alone does not show how far the load came.
        if (!cut.empty())
            ICommunicationLayer::LogMessage(L"Command: %s Reply cut before its end: %s", strCommand.c_str(),
                                            platform::FromWindows1252(cut).c_str());
        return kLineFailed;
    }
    if (Notify() != nullptr)
        ICommunicationLayer::LogText(platform::Format(L"Command: %s Returns: %s", strCommand.c_str(),
                                                      platform::FromWindows1252(*reply).c_str()));
    // Tested before the other errors, because a timeout needs a restart and its own result, even
    // if the reply also holds ":1".
    if (Contains(*reply, "tftp-timeout")) {
        RestartController();
        // From now on IsUsable refuses commands and the connection thread makes no claims, so the
        // same script is not loaded again and again.
        m_bScriptError = true;
        // The sender waits for the answer, whose path may configure: not while m_csConfig is held.
        m_csConfig.RunAfterRelease([strName = GetProcedureInfo().m_strName] {
            // The name was copied when the question was queued, so a later change of the procedure
            // record does not alter it.
            kzo_notify::AskText(Notify(), HIX_NOTIFY_TFTP_TIMEOUT, strName);
        });
        return kScriptTimeout;
    }
    if (Contains(*reply, ":1") || Contains(*reply, "tftp error"))
        return kScriptFailed;
    return kDone;
}
