#pragma once
// The one object through which every other library reaches the controller and the devices around
// it: a process-wide singleton. The execution manager sets its acquisition-control callback, the
// model's notifier, the controller address and the ports into it and registers it with the model
// hub, from which model items reach it as IHixInterface (and the data-file library as its
// logger). Most operations forward to the hardware interface, which the first of
// InitializeController, SetSharcIP and SetHWPortSettings creates; without one an operation
// answers 15 (an int result), false, 0, no value or an empty text, or does nothing.
//
// Threads: any thread. The singleton is made once under a lock; the callback and the notifier
// are atomic; the run log and the hardware interface are created under the facade's lock.

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <type_traits>

#include "kzo/model/HixInterface.h"
#include "kzo/model/KzoTypes.h"
#include "platform/Format.h"

class CCommunicationInterface;
class CExtAppInterfaceManager;
class CExternalCommandReceiverInterface;
class CForthInterface;
class CLumoHWInterface;
class CLumoLogWriter;
class CMotrakController;
class ISwitchBoardDriver;
struct SPulvorBoard;
class IAcqControl;
class INotify;
struct SLumoHardwareInfo;
struct SLumoHardwarePortSettings;

class ICommunicationLayer : public IHixInterface {
public:
    // Results of the facade's own checks; every other result is the called operation's.
    static constexpr int kDone = 0;
    static constexpr int kNoDalvexLink = 14;            // no link to the older acquisition program
    static constexpr int kNoHWInterface = 15;           // no hardware interface yet
    static constexpr int kNoAcqDataReceiver = 20;
    static constexpr int kNoAcqControl = 21;            // no acquisition-control callback registered
    static constexpr int kNoNotificationReceiver = 23;
    static constexpr int kNotConnected = 27;            // the controller connection is down
    static constexpr int kNoMotrakController = 35;      // the item has no piezo-motor controller
    static constexpr int kNoPulvorBoard = 36;           // the USB switch board was never set up
    static constexpr int kNoChannelValue = 37;          // the controller gave no value
    static constexpr int kNoExtCmdReceiver = 43;        // the item has no command server
    static constexpr float kDefaultHWFrequency = 20000.0f;   // Hz
    static constexpr size_t kShowLogBufferSize = 1024;       // characters, the terminator included

    // The singleton, created on the first call (null only when that allocation fails).
    static ICommunicationLayer* GetInstancePtr();
    // The singleton when it exists, never making it: for code that may run while it goes.
    static ICommunicationLayer* GetExistingInstancePtr() { return m_pICommunicationLayer.load(); }

    ICommunicationLayer(const ICommunicationLayer&) = delete;
    ICommunicationLayer& operator=(const ICommunicationLayer&) = delete;

    // Neither is owned; both must outlive their registration.
    void SetILControl(IAcqControl* pControl) { m_pILControl = pControl; }
    IAcqControl* GetILControl() const { return m_pILControl.load(); }
    void RegisterNotify(INotify* pNotify) { m_pNotify = pNotify; }
    INotify* GetNotify() const { return m_pNotify.load(); }
    CLumoHWInterface* GetLumoHWInterface() const;

    // A line for the user (HIX_NOTIFY_SHOWLOG), cut to 1023 characters; nothing without a notifier.
    // LogMessage writes it to the run log first (and without a notifier not even that). The
    // format is checked against the arguments as platform::Format checks it: outside texts go in
    // as arguments of "%s", never as the format.
    template <class... Args>
    static void ShowLog(platform::format_detail::FormatString<wchar_t, std::type_identity_t<Args>...> format,
                        Args... args)
    {
        if (ICommunicationLayer* pLayer = InstanceWithNotify())
            pLayer->PostShowLog(platform::Format<Args...>(format, args...), false);
    }
    template <class... Args>
    static void LogMessage(platform::format_detail::FormatString<wchar_t, std::type_identity_t<Args>...> format,
                           Args... args)
    {
        if (ICommunicationLayer* pLayer = InstanceWithNotify())
            pLayer->PostShowLog(platform::Format<Args...>(format, args...), true);
    }
    // A line as it stands, uncut, into the run log and to the user interface (HIX_NOTIFY_SHOWLOG);
    // nothing without a notifier.
    static void LogText(const std::wstring& strText);
    // The singleton's notifier, without making the singleton; null when there is none.
    static INotify* RegisteredNotify();
    // The Forth console's text for the user interface (HIX_NOTIFY_FORTH_REPLY); nothing without a notifier.
    void NotifyForthReply(const wchar_t* pszReply);

    // The run-log file; empty before the first entry.
    std::wstring GetLogFileName() const;

    // Create the hardware interface when there is none. An address of 50 bytes or more does not
    // fit the interface, and one that is not dotted IPv4 names no controller: both are refused
    // and logged; the BOOTP flag is then left as it was too.
    void SetSharcIP(const char* pszAddress, int bAssignAddress);
    std::wstring GetSharcIP() const;
    void SetHWPortSettings(const SLumoHardwarePortSettings& ports);

    int DisconnectHardware(CKzoConnectionPoint* pFrom, CKzoConnectionPoint* pTo);
    void WriteHWFrequency(float fHz);
    void UpdateHWFrequency();
    // Never 0: the default while the controller named none.
    float GetHWFrequency() const;
    // Unchanged without a hardware interface.
    void GetHardwareInfo(SLumoHardwareInfo& info) const;
    void UpdateShutdownStatetoHW(int bSafe);
    int PreStartProcedure();
    bool DownloadAWGBinFile(const std::wstring& strPath);
    bool DriftBackgroundSweep(CKzoItem* pScanProcessor, double dDriftX, double dDriftY, CKzoItem* pDriftSettings,
                              int nParamID);
    int SetKyvPulvorSwitchSelection(EKzoItemType nType, int nSelection);
    int SendAckToDalvexApp();
    int SendDataToDalvex(const unsigned char* pData, unsigned int nLength, unsigned int nType);
    int SendAckToExtCmdReceiver(CKzoItem* pItem, const unsigned char* pData, unsigned int nLength);
    // The controller link came up (the watchdog's thread): the motor controllers whose start came
    // while it was down connect now.
    void StartMotraksAwaitingLink();

    // IHixInterface, in its order.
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
    void SetProcedure(SProcedureInfo& info) override;
    void NotifyRecompileAllProcedure(int nValue) override;
    void MarkerForgetWords() override;
    void RedefineHSVariable(bool bOn) override;
    int ReadChannelValue(CKzoPin* pPin, double& dValue) override;
    int CheckForInitializeHW() override;
    void SetIHLGUID(GUID& guid) override;
    void UpdateIHLHGUIDtoHW() override;
    void SetHardwarespaceVariables(CKzoItem* pItem) override;
    void SetHardwarespaceVariables(CKzoItem* pItem, CKzoParam& param) override;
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

    // --- links to other programs: the older acquisition program, data links, command servers
    static constexpr int kDalvexPort = 42512;
    // The address the older program's server and the command servers bind to (dotted IPv4;
    // "0.0.0.0" opens them to every address). Until set, and for a text that does not parse,
    // 127.0.0.1.
    void SetExternalLinkAddress(const char* pszAddress);
    uint32_t GetExternalLinkAddress() const { return m_nExternalLinkAddress.load(); }
    // Links to other programs, for their tests; null while there is none.
    CCommunicationInterface* GetDalvexInterfaceForTesting();
    CExtAppInterfaceManager* GetExtAppInterfaceManagerForTesting();
    CExternalCommandReceiverInterface* GetExtCmdRecInterfaceForTesting(CKzoItem* pItem)
    {
        return GetExtCmdRecInterface(pItem);
    }

private:
    int ConnectToDalvex();
    int DisconnectDalvex();
    int SendCommDataToDalvex(tagSCommData* pData);
    CExternalCommandReceiverInterface* GetExtCmdRecInterface(CKzoItem* pItem);
    int ConnectExternalCmdReceiver(CKzoItem* pItem);
    int DisconnectExternalCmdReceiver(CKzoItem* pItem);
    // The destructor's part: the older program's link, every command server, the data links.
    void CloseExternalLinks();

    std::unique_ptr<CCommunicationInterface> m_pDalvexInterface;   // made by the first ConnectToDalvex
    std::map<CKzoItem*, std::unique_ptr<CExternalCommandReceiverInterface>> m_mapExtCmdReceivers;
    std::unique_ptr<CExtAppInterfaceManager> m_pExtAppInterfaceManager;   // made by the first send
    std::atomic<uint32_t> m_nExternalLinkAddress{0x7F000001};             // 127.0.0.1
    // Serialises the links to other programs: guards the two links above and keeps a command
    // server alive while it is used; held while a server starts or a link sends, so never taken
    // by a motor-controller operation. Taken before m_mutexMaps.
    mutable std::recursive_mutex m_mutexLinks;
    // --- end of the links to other programs

private:
    friend void ResetCommunicationLayerForTesting();
    // Piezo-motor controllers and the USB switch board.
    friend std::shared_ptr<CMotrakController> GetMotrakControllerForTesting(CKzoItem* pItem);
    friend size_t MotrakControllerCountForTesting();

    ICommunicationLayer();
    // Releases the hardware interface first and the run log after it.
    ~ICommunicationLayer() override;

    // The singleton when it has a notifier, else null.
    static ICommunicationLayer* InstanceWithNotify();
    void PostShowLog(const std::wstring& strText, bool bWriteToLog);
    // The hardware interface, made when missing.
    CLumoHWInterface* MakeHWInterface();

    std::atomic<IAcqControl*> m_pILControl{nullptr};   // not owned
    std::atomic<INotify*> m_pNotify{nullptr};          // not owned
    std::unique_ptr<CLumoLogWriter> m_pLogWriter;          // made by the first WriteToLog
    std::unique_ptr<CLumoHWInterface> m_pLumoHWInterface;  // made by the first of its three creators
    // Made by CreateForthInterface, closed by CloseForthInterface; used from the user-interface
    // thread only.
    std::unique_ptr<CForthInterface> m_pForthInterface;
    // Guards the creation and the reading of the two owned objects above.
    mutable std::mutex m_mutexOwned;

    // --- piezo-motor controllers and the USB switch board
    // The item's controller, or null; never makes one.
    std::shared_ptr<CMotrakController> GetMotrakController(CKzoItem* pItem) const;
    // The item's controller, made when missing; null for an item that is no motor-controller item.
    std::shared_ptr<CMotrakController> MotrakControllerFor(CKzoItem* pItem);
    // Releases every controller and empties the map.
    void ClearMotrakControlers();
    // The controller's connection towards the console port; with m_mutexMotrakStarts held.
    void StartMotrak(CMotrakController& controller);
    SPulvorBoard& PulvorBoard();

    // One controller per motor-controller item. Shared so that a call in progress keeps its
    // controller while the item releases it; Release waits for such calls to end.
    std::map<CKzoItem*, std::shared_ptr<CMotrakController>> m_mapMotrakControllers;
    // The one lock over the two maps (command servers, motor controllers): held only to look up,
    // enter or take out an entry, never while a server, a link or a controller is called, so it
    // is innermost among the facade's locks and never meets the Nubo lock or a records lock.
    mutable std::mutex m_mutexMaps;
    // The motor-controller items started while the controller link was down; under m_mutexMaps.
    std::set<CKzoItem*> m_setMotraksAwaitingLink;
    // Orders the starts and closes of motor controllers with the link's coming up, so that a close
    // is never followed by a start that was waiting for the link. Held while a controller starts
    // or closes; taken before m_mutexMaps.
    std::mutex m_mutexMotrakStarts;
    std::unique_ptr<SPulvorBoard> m_pPulvorBoard;   // made on first use, under m_mutexPulvor
    std::mutex m_mutexPulvor;

    static std::atomic<ICommunicationLayer*> m_pICommunicationLayer;
};
