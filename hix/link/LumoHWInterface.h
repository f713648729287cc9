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

#include <array>
#include <atomic>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <thread>

#include "kzo/model/HWConfigurationFile.h"
#include "kzo/model/LumoHardwareInfo.h"
#include "kzo/model/ModelRecords.h"
#include "platform/Sync.h"
#include "platform/WinTypes.h"

class CCtxtHook;
class IAcqControl;

class CLumoHWInterface {
public:
    static constexpr float kDefaultSampleFrequency = 20000.0f;   // Hz, while the controller named none
    static constexpr size_t kControllerIPSize = 50;              // bytes, the terminator included

    // Starts the network link; the connection thread starts only with InitializeController.
    CLumoHWInterface();
    // Stops the connection thread, then the network link.
    virtual ~CLumoHWInterface();
    CLumoHWInterface(const CLumoHWInterface&) = delete;
    CLumoHWInterface& operator=(const CLumoHWInterface&) = delete;

    // The controller address in dotted form and whether BOOTP may give it to the controller
    // again. An address of 50 bytes or more does not fit and is refused (false, nothing changed).
    bool SetSharcIP(const char* pszAddress, int bAssignAddress);
    std::wstring GetSharcIP() const;
    bool IsAssignAddress() const { return m_bAssignAddress.load() != 0; }
    // Probe id, the PC-side ports and the controller's ports, replaced as a whole.
    void SetPortSettings(const SLumoHardwarePortSettings& settings);
    SLumoHardwarePortSettings GetPortSettings() const;

    // The sample frequency; a stored 0 reads as the default (and is replaced by it).
    float GetSampleFrequency();
    void SetSampleFrequency(float fHz) { m_fSampleFrequency = fHz; }
    // The controller's identity, and its kernel version text alone.
    SLumoHardwareInfo GetHardwareInfo() const;
    std::wstring GetFirmwareVersion() const;
    int GetSubRevision() const { return m_nSubRevision.load(); }
    int GetNSOMVersion() const { return m_nNSOMVersion.load(); }
    int GetLmqVersion() const { return m_nLmqVersion.load(); }

    SProcedureInfo GetProcedureInfo() const;
    void SetProcedureInfo(const SProcedureInfo& info);
    bool IsRedefineHSVariable() const { return m_bRedefineHSVariable.load(); }
    void SetRedefineHSVariable(bool bOn) { m_bRedefineHSVariable = bOn; }
    GUID GetIHLGuid() const;
    void SetIHLGuid(const GUID& guid);
    // 1 while the controller must be (re)initialised, 0 to resume what runs on it.
    int GetInitializeHW() const { return m_nInitializeHW.load(); }
    bool IsGlobalStateRunning() const { return m_bGlobalStateRunning.load(); }

    // The network link's board slot (negative: none) and the connection state (1: claimed).
    int GetBoard() const { return m_nBoard.load(); }
    int GetConnectionState() const { return m_nConnectionState.load(); }
    IAcqControl* GetAcqControl() const { return m_pAcqControl.load(); }
    void SetAcqControl(IAcqControl* pControl) { m_pAcqControl = pControl; }
    CCtxtHook* GetDriftBgHook() const { return m_pDriftBgHook.load(); }
    // The background hooks in use; the generator that owns them clears both before it goes.
    CCtxtHook* GetBgPtgHook() const { return m_pBgPtgHook.load(); }
    void SetBgPtgHook(CCtxtHook* pHook) { m_pBgPtgHook = pHook; }
    void SetDriftBgHook(CCtxtHook* pHook) { m_pDriftBgHook = pHook; }

private:
    std::atomic<bool> m_bStopThread{false};              // the connection thread leaves its loop
    std::atomic<IAcqControl*> m_pAcqControl{nullptr};    // not owned; receives notification packets
    std::jthread m_hConnectionThread;                    // empty while there is none
    platform::Event m_hStopEvent{platform::Event::ResetMode::Manual};   // wakes the connection thread
    std::atomic<int32_t> m_nConnectionState{0};          // 0 not connected, 1 claimed and usable
    std::atomic<int32_t> m_nBoard{-1};                   // negative: no board slot open
    std::array<char, kControllerIPSize> m_szControllerIP{};   // ANSI, zero-terminated
    std::recursive_mutex m_csConfig;    // the pending list and every operation that fills and sends it
    std::recursive_mutex m_csCommand;   // one command/reply exchange
    std::recursive_mutex m_csItem;      // item activation and deactivation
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
    std::recursive_mutex m_csMemScope;
    std::atomic<bool> m_bGlobalStateRunning{false};
    std::atomic<bool> m_bScriptError{false};
    std::atomic<CCtxtHook*> m_pBgPtgHook{nullptr};     // not owned
    std::atomic<CCtxtHook*> m_pDriftBgHook{nullptr};   // not owned
    // Guards the address, the port settings, the identity, the procedure record and the GUID;
    // taken alone, never around a call out.
    mutable std::mutex m_mutexRecords;
};
