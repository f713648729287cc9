#pragma once
// The one object through which the communication layer talks to the controller: the address and
// ports it reaches it on, the connection state, the controller's identity and versions, the
// procedure being compiled or run, and the locks that serialise the traffic. The facade creates
// it on first use and forwards its operations here.
//
// Threads: the facade's callers (user-interface and execution-manager threads) and, once they
// run, the connection thread, the watchdog and the receivers' processing threads. Flags and
// numbers are atomic; the records are guarded by a lock of their own. Lock order, outermost
// first: m_csItem; m_csConfig or m_csMemScope (never both); a context hook's lock; m_csCommand;
// the network-link lock, always innermost.
//
// It is the host of the generator it holds (GeneratorHost.h): every generator it is given or makes
// gets it, and loses it again when it is replaced or the interface goes.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "hix/forth/GeneratorHost.h"
#include "hix/forth/ParamCommand.h"
#include "hix/link/ConfigSection.h"
#include "kzo/model/HWConfigurationFile.h"
#include "kzo/model/KzoTypes.h"
#include "kzo/model/LumoAcqData.h"
#include "kzo/model/LumoHardwareInfo.h"
#include "kzo/model/ModelRecords.h"
#include "kzo/model/NotifyCodes.h"
#include "platform/Sync.h"
#include "platform/WinTypes.h"

class CAcqDataReceiver;
class CCtxtHook;
class CForthCommandGenerator;
class CExcite;
class CMemScopeDataReceiver;
class CNotificationReceiver;
class CPeakMeasure;
class CPeakSearch;
class CHWConnectionStatus;
class CKzoConnectionPoint;
class CKzoItem;
class IAcqControl;
class INotify;
struct SParamData;
struct SSenderInfo;
struct tagSLumoAcqDataEx;

class CLumoHWInterface : public IGeneratorHost {
public:
    // kDefaultSampleFrequency and kMaxCommandBytes are the host's (GeneratorHost.h).
    static constexpr size_t kControllerIPSize = 50;              // bytes, the terminator included
    // Used only while no address is configured.
    static constexpr const char* kDefaultControllerAddress = "127.0.0.1";
    static constexpr int kRestartDelayMs = 2000;   // the controller waits this long, then restarts

    // Results of the command and script operations.
    static constexpr int kDone = 0;
    static constexpr int kLineFailed = 26;         // a line was refused or not answered
    static constexpr int kNotConnected = 27;       // no board, a script error, or state 0
    static constexpr int kScriptTimeout = 40;      // the controller timed out fetching a script
    static constexpr int kScriptFailed = 41;       // the controller could not load a script
    static constexpr int kScriptNotWritten = 44;   // the script file could not be written
    static constexpr int kNoChannelValue = 37;     // a channel value could not be read

    // How long the link waits; tests shorten them, the defaults are the controller's.
    struct STiming {
        std::chrono::milliseconds retryInterval{1000};          // between passes of the connection thread
        std::chrono::milliseconds bootpProbeInterval{1000};     // between looks at the BOOTP server
        std::chrono::microseconds readTimeout{std::chrono::seconds(2)};   // claim and commands
        std::chrono::microseconds scriptReadTimeout{std::chrono::seconds(15)};   // a script include
        std::chrono::milliseconds watchdogInterval{1000};       // between pings
        std::chrono::milliseconds watchdogRetryInterval{500};   // after an unanswered ping
        std::chrono::milliseconds threadStopWait{5000};         // before a running connection thread is forced
    };

    // Where a parameter change goes; the history manager unless a test puts a recorder here.
    // Called on the thread of the operation that sent the change, with `m_csConfig` held.
    using HistoryRecorder = std::function<bool(const SParamData& data, bool bUnused)>;

    // Starts the network link; the connection thread starts only with InitializeController.
    CLumoHWInterface();
    // Stops the connection thread and the watchdog first, then the network link.
    virtual ~CLumoHWInterface();
    CLumoHWInterface(const CLumoHWInterface&) = delete;
    CLumoHWInterface& operator=(const CLumoHWInterface&) = delete;

    // The controller address in dotted form and whether BOOTP may give it to the controller
    // again. An address of 50 bytes or more, or one that is not dotted IPv4, is refused (false,
    // nothing changed).
    bool SetSharcIP(const char* pszAddress, int bAssignAddress);
    std::wstring GetSharcIP() const;
    bool IsAssignAddress() const { return m_bAssignAddress.load() != 0; }
    // Probe id, the PC-side ports and the controller's ports, replaced as a whole.
    void SetPortSettings(const SLumoHardwarePortSettings& settings);
    SLumoHardwarePortSettings GetPortSettings() const override;

    // The sample frequency; a stored 0 reads as the default (and is replaced by it). Setting it
    // tells the data streams too.
    float GetSampleFrequency() override;
    void SetSampleFrequency(float fHz);
    // The controller's identity, and its kernel version text alone.
    SLumoHardwareInfo GetHardwareInfo() const;
    std::wstring GetFirmwareVersion() const;
    int GetSubRevision() const { return m_nSubRevision.load(); }
    int GetNSOMVersion() const { return m_nNSOMVersion.load(); }
    int GetLmqVersion() const { return m_nLmqVersion.load(); }

    SProcedureInfo GetProcedureInfo() const override;
    void SetProcedureInfo(const SProcedureInfo& info);
    bool IsRedefineHSVariable() const override { return m_bRedefineHSVariable.load(); }
    void SetRedefineHSVariable(bool bOn) { m_bRedefineHSVariable = bOn; }
    GUID GetIHLGuid() const;
    void SetIHLGuid(const GUID& guid);
    // 1 while the controller must be (re)initialised, 0 to resume what runs on it.
    int GetInitializeHW() const { return m_nInitializeHW.load(); }
    bool IsGlobalStateRunning() const override { return m_bGlobalStateRunning.load(); }

    // --- Connection ---
    // (Re)starts the connection thread for the configured address (the default one when none
    // is); 0.
    int InitializeController();
    // Ends a running connection thread (forcing it after the wait) and starts one for the
    // address; 0.
    int StartConnectionThread(const char* pszAddress);
    // Connection thread only: opens a board slot to the controller's console and claims it; 1
    // when the controller now accepts this PC, a negative result when no slot opened.
    int ClaimController();
    // Posts the state to the user interface; a link come up starts the motor controllers that
    // were waiting for it, a lost connection disarms the TFTP server.
    void OnConnectionStateChanged(int nState);
    void PostControllerReady(int bReady);
    // Stops the data streams, the watchdog and the connection thread, closes the board; 0.
    int CloseController();
    // Tells the controller to stop sending data; the send result.
    int StopDataStreams();
    // The watchdog's connected flag.
    bool GetControllerConnectionStatus();
    // The watchdog, made when missing; owned here.
    CHWConnectionStatus& ConnectionStatus();
    int StartWatchdog();
    int StopWatchdog();

    // --- Commands ---
    // One command/reply exchange: the reply (trimmed of blanks, line feeds and the time stamp
    // when trim is on), or nothing when the controller is not usable, the command is empty or
    // too long, or no whole reply came (one cut before its end is logged with the command).
    std::optional<std::string> ExecuteCommand(const std::wstring& strCommand, bool bTrim, bool bLog);
    // As ExecuteCommand; when trimming, the time stamp of the reply goes to *pnTimestamp (left as
    // it was when the reply has none), and the exchange is logged whenever trim is on.
    std::optional<std::string> ExecuteCommandTimed(const std::wstring& strCommand, bool bTrim, int* pnTimestamp);
    // A controller reply without its leading and trailing blanks and line feeds and without its
    // time stamp ("$" hexadecimal digits and a blank; what stands before the "$" goes too). The
    // stamp goes to *pnTimestamp when there is one (and the pointer is not null).
    static std::string TrimReply(std::string_view reply, int* pnTimestamp);
    // Sends the pending list in order and empties it; 0, 26 or 27.
    int SendPendingCommands();
    // Sends each record's line, records the answered changes in the history, empties the list;
    // 0, 26 or 27.
    int SendPropertyCommands(ParamCommandList& commands);
    void RecordParamChange(const SParamCommand& command, int nTimestamp);
    // Writes the pending list into the procedure's script in "Scripts" and lets the controller
    // include it; 0, 26 (no answer), 27, 40, 41 or 44.
    int WriteProcedureScript();
    int IncludeScript(const std::wstring& strCommand);
    // Tells the controller to restart in two seconds.
    void RestartController();
    // The pending list, under m_csConfig for the caller's whole fill-and-send.
    CConfigSection& ConfigLock() { return m_csConfig; }
    std::list<std::wstring>& PendingCommands() { return m_lstPendingCommands; }

    // --- Hardware operations ---
    // Wiring and unwiring two pins (output first): their routing lines replace the pending list
    // and are sent; the send result.
    int ConnectHardware(const CKzoConnectionPoint& output, const CKzoConnectionPoint& input);
    int DisconnectHardware(const CKzoConnectionPoint& output, const CKzoConnectionPoint& input);
    // The lines an item needs once wired; 0 without sending when it needs none.
    int ConnectElements(CKzoItem* pItem);
    // No item needs lines when unwired: only empties the pending list; 0.
    int DisconnectElements(CKzoItem* pItem);
    // The value the controller monitors at the pin's source, into dValue; 0, or 37 when the pin
    // has no source word or no value came (dValue then unchanged).
    int ReadChannelValue(const CKzoPin& pin, double& dValue);
    // The lines the generator gives for an activated property (of an activate item's target, or
    // of a hardware item asking for itself), each sent at once; false when there were none. The
    // pending list and m_csConfig stay untouched.
    bool ActivateProperty(CKzoItem* pItem, int nID, const CKzoParam& param);
    // The drift correction's background sweep from the procedure generator, each line sent at
    // once; false when there were no lines (or the generator speaks no procedures).
    bool DriftBackgroundSweep(CKzoItem* pScanProcessor, double dDriftX, double dDriftY, CKzoItem* pDriftSettings,
                              int nParamID);

    // --- Item configuration ---
    // Sends the lines of the item's modified parameters and reads back the ranges of the pins
    // whose scale follows them; the generator's result. State, start and stop items are left to
    // the procedure compile while the controller runs procedures of its own.
    int ConfigureHardware(CKzoItem* pItem, bool bFlag);
    // Asks the controller for the full scale of the item's output pin of that type and, for a
    // non-zero answer, narrows the limits of the pin's set point to it.
    void ReadBackPinRange(EKzoPinType ePinType, CKzoItem* pItem, SSenderInfo* pSender);

    // --- Parameter variables, read-back and full scale ---
    // The controller's text for the parameter; "" when it cannot be read back or no reply came.
    std::wstring GetPropertyValueFromHW(CKzoItem* pItem, const CKzoParam& param);
    // Stores the PC's value of the parameter, or of every parameter of the item, into its
    // controller variable; the send result (0 when nothing had a variable).
    int SetHardwarespaceVariables(CKzoItem* pItem, const CKzoParam& param);
    int SetHardwarespaceVariables(CKzoItem* pItem);
    // The full scale of every signal that follows the item, filled and sent under m_csConfig;
    // nothing is sent when there is none.
    int UpdateHWScaling(CKzoItem* pItem);

    // The generator in use; a caller keeps its copy for as long as it uses it, so a replacement
    // never pulls it away mid-call. The new one gets this interface as its host; the one it
    // replaces loses it, and the background hooks in use, which were its own, are forgotten.
    std::shared_ptr<CForthCommandGenerator> GetGenerator();
    void SetGenerator(std::shared_ptr<CForthCommandGenerator> pGenerator);

    // The network link's board slot (negative: none) and the connection state (1: claimed).
    int GetBoard() const { return m_nBoard.load(); }
    int GetConnectionState() const { return m_nConnectionState.load(); }
    void SetConnectionState(int nState) { m_nConnectionState.exchange(nState); }
    bool IsScriptError() const { return m_bScriptError.load(); }
    bool IsTftpArmed() const { return m_bTftpArmed.load(); }
    bool IsChannelActive() const { return m_bChannelActive.load() != 0; }
    void SetChannelActive(bool bActive) { m_bChannelActive = bActive ? 1 : 0; }
    bool IsChannelDataSilent() const { return m_bChannelDataSilent.load() != 0; }
    void SetChannelDataSilent(bool bSilent) { m_bChannelDataSilent = bSilent ? 1 : 0; }
    IAcqControl* GetAcqControl() const { return m_pAcqControl.load(); }
    // The data streams deliver to it from now on.
    void SetAcqControl(IAcqControl* pControl);
    CCtxtHook* GetDriftBgHook() const override { return m_pDriftBgHook.load(); }
    // The background hooks in use; the generator that owns them clears both before it goes.
    CCtxtHook* GetBgPtgHook() const override { return m_pBgPtgHook.load(); }
    void SetBgPtgHook(CCtxtHook* pHook) override { m_pBgPtgHook = pHook; }
    void SetDriftBgHook(CCtxtHook* pHook) override { m_pDriftBgHook = pHook; }

    // The generator's run log goes to the facade's (ShowLog, LogMessage).
    void ShowLog(const std::wstring& strText) override;
    void LogMessage(const std::wstring& strText) override;
    // Sends the line through ExecuteCommand and resumes the generation with its reply.
    void SendAtOnce(const std::wstring& strLine, const Continuation& resume) override;

    // --- Procedure control ---
    // The kernels that know the procedure words, and those that also answer the state queries.
    static constexpr int kProcedureGateNSOM = 700;
    static constexpr int kProcedureGateLmq = 100;
    static constexpr int kStateGateNSOM = 900;
    static constexpr int kStateGateLmq = 100;
    // What GetUnusedDictionarySpace assumes when the controller does not say: enough.
    static constexpr int kAssumedDictionarySpace = 1048576;
    // Below this many free kilobytes a compile forgets the procedures compiled before.
    static constexpr int kMinFreeDictionaryKB = 1024;
    // The experiment file's GUID as the four cells of "LmqsInitStorage".
    using GuidCells = std::array<int32_t, 4>;

    bool IsProcedureGateOpen() const;
    bool IsStateGateOpen() const;
    // Compiles the current procedure from its start item into a script and lets the controller
    // include it; 27 when not connected, 0 for another item or a kernel without procedure words,
    // else the result of the last step. The pending list is empty afterwards, whatever happened.
    int CompileProcedure(CKzoItem* pStartItem);
    // The controller's free dictionary in bytes; asked twice, then assumed large enough.
    int GetUnusedDictionarySpace();
    void StopProcedure();
    void StopAtEnd(int bFlag);
    void ContinueMessageItem(int nValue);
    // A state machine runs on the controller; false below the state gate or without a reply.
    bool IsStateRunning();
    // The data handshake flag; 0 without a reply.
    virtual int CheckHandshakeFlag();
    // "FALSE ShutDown? !", then the global watcher's definition (true) or the global state's
    // start lines; the global state runs once they went out.
    void StartGlobalState(bool bDefineWatcher);
    void MarkerForgetWords();
    void ForgetWords();
    // Clears the status bits 24 to 31.
    void PreStartProcedure();
    // Records on the controller whether it was shut down in order; 1 also means the next start
    // re-initialises it.
    void UpdateShutdownStatetoHW(int bFlag);
    // The experiment file's GUID into "LmqsInitStorage", while connected and resumable.
    void UpdateIHLHGUIDtoHW();
    // 1 when the controller must be re-initialised, 0 when the user chose to resume it.
    int EvaluateSafeShutdown();
    // Sets the procedure variables, hooks and status bits back as after initialisation.
    void ResetProcedureState();
    // The pause (true) or resume lines of the generator, sent under m_csConfig; the send result.
    int SendPauseCommands(bool bPause);
    // The generator's abort lines when a state machine runs and the global state does not.
    void AbortProcedure();
    static GuidCells PackGuid(const GUID& guid);
    static GUID UnpackGuid(const GuidCells& cells);
    static bool IsNullGuid(const GUID& guid);
    // A reply that is one integer (decimal, signed, or up to 32 bits unsigned, which wraps);
    // nothing for no reply or any other text.
    static std::optional<int32_t> ReplyAsInt(const std::optional<std::string>& reply);
    void SetKernelVersionsForTesting(int nNSOMVersion, int nLmqVersion);

    // --- Context hooks ---
    // Frees a hook in use once the controller says its background task may be aborted; with
    // bPost the execution manager is told (2002). Nothing for a hook not in use.
    void ReleaseContextHook(CCtxtHook* pHook, bool bPost) override;
    // The controller fired the hook: frees it without asking.
    void ReleaseContextHookOnNotification(CCtxtHook* pHook);
    bool IsSafeToAbortBackground(CCtxtHook* pHook);
    // The generator's lines that release the hook's first entry (removing it), sent one by one.
    // Takes m_csConfig for the generator: a caller holding the hook's lock without it passes the
    // generator it holds instead.
    void SendContextReleaseCommands(CCtxtHook* pHook);
    void SendContextReleaseCommands(CCtxtHook* pHook, CForthCommandGenerator& generator);
    // A hook packet (2002 released, else 2001) carrying the entry, to the facade's callback;
    // false, and the entry freed, when none is registered.
    bool PostHookNotification(std::unique_ptr<SCtxtHookEntry> pEntry, bool bReleased) override;
    // The background hook whose controller value that is: 0 (bgptghook), 3 (driftbghook) or -1.
    int FindBackgroundHook(int32_t nValue);
    // Every packet of the notification receiver, on its processing thread; owned from here on.
    void OnNotificationPacket(std::unique_ptr<tagSLumoAcqDataEx> pPacket);
    // Releases the drift background hook with posting on; false when none is held.
    bool AbortDriftCorrectionSweep();

    // --- Data streams and channels ---
    // The two halves of starting the streams, in this order: the acquisition receiver (made and
    // bound to both ports when missing), then the notification receiver; a Bind or start error
    // unchanged, 20 or 23 when a receiver is missing, 0.
    int StartAcqDataReceiver();
    int StartNotificationReceiver();
    // The two halves of closing them: the acquisition stream with the controller's shutdown
    // lines and "SafeShutdown on" (the send result), then the notification stream (0).
    int StopAcqDataReceiver();
    int StopNotificationReceiver();
    // Stops and empties both streams, as closing the controller does.
    void StopReceivers();
    // Switching a channel's data on (its scaling read first) and off; the send result. One
    // flag for all channels: switching any off clears it.
    int ActivateChannel(CKzoConnectionPoint& point);
    int DeActivateChannel(const CKzoConnectionPoint& point);
    // The channel's gain from the controller's full scale; left alone without an answer, and
    // for a channel whose data maximum is 0 (logged).
    void UpdateChannelPhysFS(CKzoConnectionPoint& point);
    void UpdateChannelPhysFS(std::list<CKzoConnectionPoint>& points);
    // Tells the controller a sample frequency; the stored one changes only with UpdateHWFrequency.
    void WriteHWFrequency(float fHz);
    // Reads the controller's sample frequency into the stored one, when it answers.
    void UpdateHWFrequency();
    void FlushDataBufferOnHandshake();
    // The receivers, null until the streams are first started.
    CAcqDataReceiver* GetAcqDataReceiver();
    CNotificationReceiver* GetNotificationReceiver();
    // The memory-scope receiver, made when missing.
    CMemScopeDataReceiver& MemScopeReceiver();
    // The address the streams are taken from (the default one while none is configured); 0
    // when it does not parse, which takes any.
    uint32_t ControllerNetworkAddress() const;
    // Each stream made so far, under the locks of their making (never taken on their threads).
    void TellReceivers(const std::function<void(CAcqDataReceiver&)>& tell);

    STiming GetTiming() const;
    void SetTimingForTesting(const STiming& timing);
    void SetHistoryRecorder(HistoryRecorder recorder);

    // --- Start-up dialogue (LumoHWInterfaceStartup.cpp) ---
    // The kernel this program was built against, and the boards whose kernels it knows.
    static constexpr const wchar_t* kExpectedKernelVersion = L"2.6.12";
    static constexpr const wchar_t* kBoardVintor = L"VintorII";
    static constexpr const wchar_t* kBoardNsom = L"lmqnsom";
    static constexpr const wchar_t* kBoardLmqf = L"lmqf";
    // Controller kinds: none recognised, "VintorII", an NSOM board, an "lmqf" board.
    static constexpr int kKindNone = 0;
    static constexpr int kKindVintor = 1;
    static constexpr int kKindNsom = 2;
    static constexpr int kKindLmqf = 3;
    // Kernel version numbers, (major x 100 + minor) x 100 + patch.
    static constexpr int kVersionWithoutReply = 1000;   // also a reply without a "."
    static constexpr int kMinLmqfVersion = 100;         // the procedure vocabulary on "lmqf"
    static constexpr int kMinDaqVersion = 600;          // data acquisition on "lmqf"
    static constexpr int kMinNsomVersion = 700;         // the procedure vocabulary on NSOM boards
    static constexpr int kVintorAttenuatorsFrom = 1200; // "VintorII" kernels that define fdac-2
    static constexpr int kVintorFullFrom = 1900;        // "VintorII" kernels without known faults
    static constexpr size_t kMaxHardwareInfoText = 255; // characters of each identity text
    static constexpr int kAbortSettleMs = 200;          // between the abort lines and "AbortAllStates"

    // Runs once per claim on the connection thread, with the state already 1: data ports, echo
    // and time-stamp modes, identity and versions, the TFTP server, the generator, re-initialise
    // or resume, the initialisation script and the start-up definitions, then the watchdog.
    // 40 when the controller timed out fetching its initialisation script (the caller drops the
    // connection and claims again); else the watchdog's start result.
    int RunStartupDialogue();
    // Arms the PC's TFTP server on the program folder for the controller's network and tells
    // the controller the prefix and the port to fetch from; 0.
    int ArmTftpServer();
    // The number of a ".version" reply: major, minor and patch between "." characters, a part
    // that is missing (or no "." at all) keeps its default 0, 10, 0; a part is read as far as it
    // holds digits. "2.6.12" is 20612, "3.5" 30500, "0.19" 1900, "5" 1000.
    static int KernelVersionNumber(std::string_view strReply);
    int GetControllerKind() const { return m_nControllerKind.load(); }

    // --- Item activation, conditions, memory scope and peak workers
    // (LumoHWInterfaceActivation.cpp, LumoHWInterfaceMemScope.cpp) ---
    static constexpr int kNoActivationTarget = 31;     // a null item, or an activate item without target
    static constexpr int kNoDeactivationTarget = 34;
    static constexpr int kNoMemScopeReceiver = 28;
    static constexpr int kMemScopeNotArmed = 39;        // a transfer or close with the scope idle

    // Starts one item at run time: its start lines under m_csConfig, then what its kind needs
    // on the PC (procedure variables, a condition, the memory scope, a peak worker, the motor
    // controller or the switch board). An activate item works on its target, with its values
    // lent to a real hardware target for the time of the call. 31, or the send result (a peak
    // worker's start result for the peak items).
    int ActivateItem(CKzoItem* pItem);
    // Stops one item: its stop lines, then the stop of what its kind started; 34 or the result.
    int DeActivateItem(CKzoItem* pItem);
    // Reads the condition's operand from the controller (or the loop's count on the PC),
    // compares it and posts the result packet (2 true, 3 false) to the acquisition control.
    void EvaluateCondition(CKzoItem* pItem);
    // The modified settings of a piezo-motor controller item, through the facade.
    void ApplyMotrakSettings(CKzoItem* pItem);
    // The switch board's selection of the item, through the facade.
    void ApplyPulvorSwitch(CKzoItem* pItem);
    // Start the worker (made on first use), ending a thread it still runs; 0.
    int StartPeakSearch();
    int StartPeakMeasure(CKzoItem* pItem);
    // Arms the PLL memory scope for the activate item's target: the receiver bound to the
    // memory-scope port, then the arming lines. 0 or the bind error.
    int ArmMemoryScope(CExcite* pExcite);
    // The controller has the buffer ready (notification 6, its two words the 64-bit count):
    // starts the receiver and asks for the buffer. 39 when not armed, 28 without receiver, else
    // the receiver's start result.
    int StartMemScopeTransfer(uint32_t nFirst, uint32_t nSecond);
    // 28 without receiver, 39 when idle, else 0.
    int CloseMemoryScope();
    int GetMemScopeState() const { return m_nMemScopeState.load(); }
    // The workers, null before their first activation.
    CPeakSearch* GetPeakSearch();
    CPeakMeasure* GetPeakMeasure();
    // Ends the workers' threads and frees them.
    void StopPeakWorkers();
    // Where run-time results go: this interface's callback, else the facade's; null for none.
    IAcqControl* ActiveAcqControl() const;
    // Loads the waveform file into both waveform generators; true only when both lines were
    // answered without an error. A path that would break out of the Forth string or make a
    // line over the command limit is refused unsent (logged, false).
    bool DownloadAWGBinFile(const std::wstring& strPath);
    // Frees what the controller's allocation table holds and resets its file path.
    void ResetForthAllocationTable();

private:
    // One line of the dialogue, trimmed and logged; the reply, or nothing.
    std::optional<std::string> SendStartupLine(const std::wstring& strLine);
    void SendStartupLines(std::initializer_list<const wchar_t*> lines);
    // Steps of the dialogue. ReadIdentity gives the ".version" reply.
    std::optional<std::string> ReadIdentity();
    void CheckKernelVersion(const std::optional<std::string>& version, int nVersion);
    void FixVintorAttenuators(int nVersion);
    void ChooseGenerator(const std::wstring& strBoard, int nVersion);
    // Includes "init_<board>.fs"; false when the controller timed out fetching it.
    bool IncludeInitScript(const std::wstring& strBoard);
    // A question, held back until m_csConfig is free.
    void AskWhenConfigFree(SKzoNotifyQuestion<SKzoNotifyNone> question);
    void AskTextWhenConfigFree(SKzoNotifyQuestion<KzoNotifyText> question, const std::wstring& strText);

private:
    void ConnectionThreadProc();
    // The BOOTP branch: gives the controller its address again and claims it; false when the
    // thread is to end.
    bool ReassignAddress();
    void CloseBoard();
    std::string ControllerAddress() const;
    // Where notifications go; null without a sink.
    static INotify* Notify();
    std::optional<std::string> Exchange(const std::wstring& strCommand, bool bTrim, bool bLog, int* pnTimestamp);
    // A command or a list may be sent: a board, no script error, state 1.
    bool IsUsable() const;
    // After a line got no reply: whether the following "noop" did; else the connection is lost.
    bool ConfirmAfterSilence();
    // The connection is gone: the background hooks in use are freed here alone (2002 posted).
    void FreeHooksOnConnectionLoss();
    // The background hook (0 or 3) when it belongs to the generator that `keep` now holds.
    CCtxtHook* HeldBackgroundHook(int nHook, std::shared_ptr<CForthCommandGenerator>& keep);
    // Sets the stop flag and the event and waits for the connection thread.
    void JoinConnectionThread();

    std::atomic<bool> m_bStopThread{false};              // the connection thread leaves its loop
    std::atomic<IAcqControl*> m_pAcqControl{nullptr};    // not owned; receives notification packets
    std::jthread m_hConnectionThread;                    // empty while there is none
    platform::Event m_hThreadEnded{platform::Event::ResetMode::Manual};   // the connection thread returned
    platform::Event m_hStopEvent{platform::Event::ResetMode::Manual};   // wakes the connection thread
    std::atomic<int32_t> m_nConnectionState{0};          // 0 not connected, 1 claimed and usable
    std::atomic<int32_t> m_nBoard{-1};                   // negative: no board slot open
    std::array<char, kControllerIPSize> m_szControllerIP{};   // ANSI, zero-terminated
    CConfigSection m_csConfig;               // the pending list and every operation that fills and sends it
    platform::CriticalSection m_csCommand;   // one command/reply exchange
    platform::CriticalSection m_csItem;      // item activation and deactivation
    std::list<std::wstring> m_lstPendingCommands;   // guarded by m_csConfig
    std::atomic<int32_t> m_bAssignAddress{0};
    std::atomic<float> m_fSampleFrequency{kDefaultSampleFrequency};
    SLumoHardwareInfo m_HardwareInfo;
    std::atomic<int32_t> m_nNSOMVersion{0};
    std::atomic<int32_t> m_nLmqVersion{0};
    std::atomic<int32_t> m_nControllerKind{0};   // 0 none, 1 "VintorII", 2 NSOM, 3 "lmqf"
    std::atomic<int32_t> m_nSubRevision{0};
    SProcedureInfo m_ProcedureInfo;
    std::atomic<bool> m_bRedefineHSVariable{false};
    GUID m_IHLGuid{};
    std::atomic<int32_t> m_nInitializeHW{1};
    std::atomic<int32_t> m_bChannelActive{0};
    std::atomic<int32_t> m_bChannelDataSilent{0};
    std::atomic<bool> m_bTftpArmed{false};
    SLumoHardwarePortSettings m_PortSettings;
    std::atomic<int32_t> m_nMemScopeState{0};   // 0 idle, 1 armed, 2 transfer requested
    platform::CriticalSection m_csMemScope;
    std::atomic<bool> m_bGlobalStateRunning{false};
    std::atomic<bool> m_bScriptError{false};
    std::atomic<CCtxtHook*> m_pBgPtgHook{nullptr};     // not owned
    std::atomic<CCtxtHook*> m_pDriftBgHook{nullptr};   // not owned
    std::shared_ptr<CForthCommandGenerator> m_pCmdGenerator;   // replaced under m_csConfig
    std::unique_ptr<CHWConnectionStatus> m_pConnectionStatus;  // made on first use
    std::mutex m_mutexConnectionStatus;                        // guards its making
    std::atomic<bool> m_bDefaultAddressLogged{false};
    STiming m_timing;
    HistoryRecorder m_historyRecorder;
    // Guards the address, the port settings, the identity, the procedure record, the GUID, the
    // timing and the recorder; taken alone, never around a call out.
    mutable std::mutex m_mutexRecords;

    // The data streams: made on first use and reused for every start; stopped before anything
    // they call goes. m_mutexReceivers guards their making, starting and stopping and is never
    // taken on their threads.
    std::mutex m_mutexReceivers;
    std::unique_ptr<CAcqDataReceiver> m_pAcqDataReceiver;
    std::unique_ptr<CNotificationReceiver> m_pNotificationReceiver;
    std::mutex m_mutexMemScopeReceiver;   // its making only
    std::unique_ptr<CMemScopeDataReceiver> m_pMemScopeReceiver;

    // The peak workers: made by their first activation, guarded by m_csItem.
    std::unique_ptr<CPeakSearch> m_pPeakSearch;
    std::unique_ptr<CPeakMeasure> m_pPeakMeasure;
};
