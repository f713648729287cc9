// The start-up dialogue that follows every claim of the controller, and the TFTP server the
// controller fetches its scripts from.

#include "hix/link/LumoHWInterface.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>

#include "hix/forth/ForthCommandGenerator.h"
#include "hix/forth/LmqForthCmdGenerator.h"
#include "hix/link/AcqDataReceiver.h"
#include "hix/link/CommunicationLayer.h"
#include "hix/link/HixNotify.h"
#include "hix/link/ProgramFolder.h"
#include "kzo/model/ModelRecords.h"
#include "kzo/model/Notify.h"
#include "nubo/Nubo.h"
#include "platform/Files.h"
#include "platform/Format.h"
#include "platform/Net.h"
#include "platform/Text.h"

namespace {

constexpr const char* kTftpPrefix = "KyvTechnology";      // the controller asks for files under it
constexpr const char* kTftpLogName = "tftpserver.log";
constexpr const char* kTftpWriteList = "sweepresponse.dat";   // the one file the controller stores
constexpr int kDefaultMinor = 10;                           // a version without a minor part
constexpr int64_t kMaxVersionPart = 1'000'000'000;          // keeps the number's arithmetic in range

// This machine's address that datagrams to the controller leave from: the controller fetches its
// files from where the PC's lines come from. On a network that is the PC's address there; with a
// controller elsewhere on loopback it is not the controller's own address, which also binds here.
std::optional<std::string> LocalAddressToward(const std::string& strController)
{
    const std::optional<uint32_t> controller = platform::ParseIpv4(strController);
    if (!controller)
        return std::nullopt;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::nullopt;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(*controller);
    to.sin_port = htons(9);   // a connected datagram socket sends nothing: any port serves
    std::optional<std::string> local;
    sockaddr_in from{};
    socklen_t nLength = sizeof from;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&from), &nLength) == 0 && from.sin_addr.s_addr != 0)
        local = platform::FormatIpv4(ntohl(from.sin_addr.s_addr));
    ::close(fd);
    return local;
}

// A version part read as far as it holds digits (blanks and a sign in front allowed); 0 without
// any digit.
int64_t VersionPart(std::string_view part)
{
    size_t i = 0;
    while (i < part.size() && (part[i] == ' ' || part[i] == '\t'))
        ++i;
    bool bNegative = false;
    if (i < part.size() && (part[i] == '-' || part[i] == '+')) {
        bNegative = part[i] == '-';
        ++i;
    }
    int64_t value = 0;
    for (; i < part.size() && part[i] >= '0' && part[i] <= '9'; ++i)
        value = std::min(value * 10 + (part[i] - '0'), kMaxVersionPart);
    return bNegative ? -value : value;
}

// A reply as identity text: Windows-1252 to wide, at most the identity's length; empty without
// a reply.
std::wstring IdentityText(const std::optional<std::string>& reply)
{
    if (!reply)
        return {};
    std::wstring text = platform::FromWindows1252(*reply);
    if (text.size() > CLumoHWInterface::kMaxHardwareInfoText)
        text.resize(CLumoHWInterface::kMaxHardwareInfoText);
    return text;
}

bool ReplyHolds(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

}  // namespace

int CLumoHWInterface::KernelVersionNumber(std::string_view strReply)
{
    int64_t nMajor = 0;
    int64_t nMinor = kDefaultMinor;
    int64_t nPatch = 0;
    // One "." already separates major and minor: "0.19" must pass the 1900 of "0.19 or later".
    if (const size_t first = strReply.find('.'); first != std::string_view::npos) {
        nMajor = VersionPart(strReply.substr(0, first));
        const size_t second = strReply.find('.', first + 1);
        nMinor = VersionPart(strReply.substr(first + 1, second == std::string_view::npos ? std::string_view::npos
                                                                                          : second - first - 1));
        if (second != std::string_view::npos)
            nPatch = VersionPart(strReply.substr(second + 1));
    }
    const int64_t nNumber = (nMajor * 100 + nMinor) * 100 + nPatch;
    return static_cast<int>(std::clamp<int64_t>(nNumber, std::numeric_limits<int32_t>::min(),
                                                std::numeric_limits<int32_t>::max()));
}

std::optional<std::string> CLumoHWInterface::SendStartupLine(const std::wstring& strLine)
{
    return ExecuteCommand(strLine, true, true);
}

void CLumoHWInterface::SendStartupLines(std::initializer_list<const wchar_t*> lines)
{
    for (const wchar_t* pszLine : lines)
        SendStartupLine(pszLine);
}

void CLumoHWInterface::AskWhenConfigFree(SKzoNotifyQuestion<SKzoNotifyNone> question)
{
    m_csConfig.RunAfterRelease([question] { kzo_notify::Ask(Notify(), question); });
}

void CLumoHWInterface::AskTextWhenConfigFree(SKzoNotifyQuestion<KzoNotifyText> question, const std::wstring& strText)
{
    m_csConfig.RunAfterRelease([question, strText] { kzo_notify::AskText(Notify(), question, strText); });
}

int CLumoHWInterface::RunStartupDialogue()
{
    {
        std::lock_guard lock(m_csConfig);
        m_bChannelDataSilent = 0;
        m_bChannelActive = 0;
        const SLumoHardwarePortSettings ports = GetPortSettings();
        m_lstPendingCommands = m_pCmdGenerator->GetDaqActivateCommand(ports.nDataPort);
        SendPendingCommands();
        m_lstPendingCommands = m_pCmdGenerator->GetNotificationPortCommand(ports.nNotificationPort);
        SendPendingCommands();
    }
    SendStartupLines({L"f-echo-on", L"timestamp-echo-on", L"decimal"});
    SendStartupLine(L"subrev .");   // only logged
    const std::optional<std::string> version = ReadIdentity();
    ArmTftpServer();

    const int nVersion = version ? KernelVersionNumber(*version) : kVersionWithoutReply;
    CheckKernelVersion(version, nVersion);
    const std::wstring strBoard = GetHardwareInfo().m_strHardwareType;
    if (strBoard == kBoardVintor)
        FixVintorAttenuators(nVersion);
    ChooseGenerator(strBoard, nVersion);

    ForgetWords();
    // Four cells that keep the experiment file's identity from one run of the PC to the next.
    SendStartupLines({L"[ifdef] LmqsInitStorage", L"[else]", L"create LmqsInitStorage", L"4 cells allot", L"[then]"});
    const int nInitialize = EvaluateSafeShutdown();
    m_nInitializeHW = nInitialize;
    const bool bInitialize = nInitialize == 1;   // this dialogue's decision, whoever writes the flag meanwhile
    if (bInitialize && !IncludeInitScript(strBoard))
        return kScriptTimeout;

    if (m_nNSOMVersion.load() >= kMinNsomVersion || m_nLmqVersion.load() >= kMinLmqfVersion)
        SendStartupLine(L"PTGTime f@ fe.");   // only logged
    if (m_nControllerKind.load() != kKindLmqf || m_nSubRevision.load() < kMinDaqVersion)
        ICommunicationLayer::ShowLog(L"Data Acquisition does not work with the current kernel.\n"
                                     L"Please upgrade the lmqf kernel version to 0.6 or later\n");
    if (bInitialize) {
        std::lock_guard lock(m_csConfig);
        m_lstPendingCommands = m_pCmdGenerator->GetStartupDefinitions();
        SendPendingCommands();
    } else {
        ResetProcedureState();
    }

    // Told before the watchdog starts: its first answered ping reports the link up, and the user
    // interface is to see the controller ready (and resumed) before that.
    PostControllerReady(1);
    if (!bInitialize)
        kzo_notify::Post(Notify(), HIX_NOTIFY_RESUMED);
    return StartWatchdog();
}

std::optional<std::string> CLumoHWInterface::ReadIdentity()
{
    std::optional<std::string> version = SendStartupLine(L".version");
    const std::optional<std::string> board = SendStartupLine(L"board");
    const std::optional<std::string> serial = SendStartupLine(L"chassis-serial .");
    const std::wstring strVersion = IdentityText(version);
    {
        std::lock_guard lock(m_mutexRecords);
        m_HardwareInfo.m_strFirmwareVersion = strVersion;
        m_HardwareInfo.m_strHardwareType = IdentityText(board);
        m_HardwareInfo.m_strChassisSerial = IdentityText(serial);
    }
    // Streams still running from before the claim decode with the controller's version now.
    TellReceivers([&strVersion](CAcqDataReceiver& receiver) { receiver.SetFirmwareVersion(strVersion); });
    return version;
}

void CLumoHWInterface::CheckKernelVersion(const std::optional<std::string>& version, int nVersion)
{
    if (!version)
        return;   // the sub-revision stays what an earlier dialogue read
    const SLumoHardwareInfo info = GetHardwareInfo();
    const int nExpected = KernelVersionNumber(platform::ToWindows1252(kExpectedKernelVersion));
    if (INotify* pNotify = Notify(); pNotify != nullptr && nVersion != nExpected) {
        auto pConflict = std::make_unique<SLumoVersionConflictInfo>();
        pConflict->m_strMessage = kExpectedKernelVersion;
        pConflict->m_hardwareInfo = info;
        // The receiver owns what reached it, the notifier frees what did not.
        kzo_notify::AskVersionConflict(pNotify, HIX_NOTIFY_VERSION_CONFLICT, std::move(pConflict));
    }
    m_nSubRevision = nVersion;
    ICommunicationLayer::LogMessage(L"Kernel Version: %s\t%s\n", info.m_strHardwareType.c_str(),
                                    info.m_strFirmwareVersion.c_str());
}

void CLumoHWInterface::FixVintorAttenuators(int nVersion)
{
    m_nControllerKind = kKindVintor;
    // Older kernels lack the second attenuator control and set the first up wrongly.
    if (nVersion < kVintorAttenuatorsFrom) {
        SendStartupLines({
            L"[ifdef] fdac-2",
            L"[else]",
            L":noname",
            L"myfpgarecid                   ( 0 )",
            L"id>slot#+addr drop recdac-1   ( paddr )",
            L"; ' rec1ogain! ' rec1ogain@ attenctrl: fdac-1",
            L"' ogarray 4 ampdac atten-attach-table",
            L":noname",
            L"myfpgarecid                   ( 0 )",
            L"id>slot#+addr drop recdac-2   ( paddr )",
            L"; newctrl: fdac-2",
            L"FALSE PhaseAcc1 pacc-locking",
            L"physupdate-all-controls",
            L"ampdac dup phys/fs@ ctrl-set",
            L"-1.0e fdac-1 phys/FS!",
            L"-5.0e fdac-2 phys/FS!",
            L"[then]",
        });
    }
    if (nVersion < kVintorFullFrom)
        ICommunicationLayer::ShowLog(L"Some of the functionality may not work properly with the current kernel.\n"
                                     L"Please upgrade the kernel version to 0.19 or later\n");
}

void CLumoHWInterface::ChooseGenerator(const std::wstring& strBoard, int nVersion)
{
    int nKind = kKindNone;
    if (strBoard == kBoardNsom && nVersion >= kMinNsomVersion) {
        m_nNSOMVersion = nVersion;
        nKind = kKindNsom;
    } else if (strBoard == kBoardLmqf && nVersion >= kMinLmqfVersion) {
        m_nLmqVersion = nVersion;
        nKind = kKindLmqf;
    } else {
        return;   // what an earlier dialogue chose stays
    }
    // A user of the old generator keeps its own copy until its call ends.
    SetGenerator(std::make_shared<CLmqForthCmdGenerator>());
    const bool bRunning = IsStateRunning();
    m_nControllerKind = nKind;
    if (!bRunning)
        return;
    // A state machine of an earlier run still works on the controller.
    {
        std::lock_guard lock(m_csConfig);
        m_pCmdGenerator->GetAbortProcedureCommands(m_lstPendingCommands);
        SendPendingCommands();
    }
    m_hStopEvent.Wait(kAbortSettleMs);   // cut short when the connection thread is to end
    SendStartupLine(L"AbortAllStates");
}

bool CLumoHWInterface::IncludeInitScript(const std::wstring& strBoard)
{
    const std::wstring strScript = platform::Format(L"init_%s.fs", strBoard.c_str());
    {
        std::lock_guard lock(m_csConfig);
        m_lstPendingCommands = m_pCmdGenerator->GetPreStartupCommands();
        SendPendingCommands();
        const std::optional<std::string> reply = SendStartupLine(L"include " + strScript);
        if (reply && ReplyHolds(*reply, "tftp-timeout")) {
            RestartController();
            AskTextWhenConfigFree(HIX_NOTIFY_TFTP_TIMEOUT, strScript);
            return false;
        }
        if (reply && (ReplyHolds(*reply, ":1") || ReplyHolds(*reply, "tftp error")))
            AskWhenConfigFree(HIX_NOTIFY_INIT_SCRIPT_FAULTY);
    }
    // The faulty-script notice went out as the section above ended, before these lines.
    std::lock_guard lock(m_csConfig);
    SendStartupLines({L"defer Generic_Procedure", L"defer Global_Watcher"});
    return true;
}

int CLumoHWInterface::ArmTftpServer()
{
    // The server takes the folder as a native path.
    const std::string strRoot = platform::FromStoredPath(hix::GetProgramFolder()).string();
    const int nPort = GetPortSettings().nTFTPServerPort;
    set_tftp_write_list(kTftpWriteList);
    const std::string strController = ControllerAddress();
    const std::string strServer = LocalAddressToward(strController).value_or(strController);
    arm_tftp(kTftpPrefix, strRoot.c_str(), strServer.c_str(), nPort, kTftpLogName);
    SendStartupLine(platform::Format(L"s\" %S\" fpath only-path", kTftpPrefix));
    SendStartupLine(platform::Format(L"%d to tftpd-port", nPort));
    m_bTftpArmed = true;
    return 0;
}
