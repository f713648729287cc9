#pragma once
// The main program's application object: runs the application object's start-up steps in their
// order, keeps one instance per probe (a second start brings the first one's window to the
// front), ends the event loop once the main window is gone for good, ends the session in order on
// a termination signal, and takes everything down in ExitInstance.
//
// Threads: the user-interface thread, every call and every handler.

#include <memory>
#include <string>
#include <string_view>

#include "app/LumoApp.h"
#include "orvane/foundation/DesktopMessages.h"
#include "platform/SingleInstanceLock.h"
#include "platform/WinTypes.h"

class QObject;
class QSocketNotifier;
class QWidget;

class CLumoAppEx : public CLumoApp {
public:
    static constexpr const wchar_t* kMutexName = L"KyvLumoSMutex_3970F630_3B75_4DB9_8EC2_A455E7A1EEFB";
    static constexpr const wchar_t* kMutexNameFormat = L"KyvLumoSMutex_3970F630_3B75_4DB9_8EC2_A455E7A1EEFB_%d";
    static constexpr const wchar_t* kResourceMissingText = L"Unable to load Resource dll";
    static constexpr const wchar_t* kRaisedLine = L"Another start of Lumo for this probe brought this window to the front.";
    // The program's endpoint on the desktop bus.
    static constexpr const char* kBusProgram = "Lumo";
    // The experiment a new user starts with, delivered beside the program.
    static constexpr const wchar_t* kDefaultExperimentFile = L"DefaultExperiment.ihl";

    CLumoAppEx();
    ~CLumoAppEx() override;

    // The start-up sequence; FALSE when the program is to end without its event loop (start-up
    // failed, or another instance runs for this probe: WasSecondInstance).
    BOOL InitInstance();
    // TRUE when this is the only instance for the probe; otherwise the holder is asked to raise
    // its window and FALSE is returned.
    BOOL ValidateForSingleInstance(int nProbeID);
    // The shut-down sequence; the exit code of a normal end.
    int ExitInstance();

    // The lock's name for a probe id (without suffix for 0 and below); also the raise message's.
    static std::wstring MutexNameFor(int nProbeID);
    // Writes "Lumo: " + text to standard error.
    static void Say(std::wstring_view text);

    bool WasSecondInstance() const { return m_bSecondInstance; }
    bool ResourceLoaded() const { return m_bResourceLoaded; }
    // The main window, while there is one to run the event loop for.
    QWidget* MainWidget() const;

private:
    void OpenDesktopBus();
    void WatchMainWindow(QWidget& window);
    void OnRaiseMessage();
    void OnTerminationSignal();

    bool m_bResourceLoaded = false;   // the resource catalogue had texts
    platform::SingleInstanceLock m_lock;   // held from ValidateForSingleInstance to ExitInstance
    CDesktopMessages m_messages;
    std::unique_ptr<QSocketNotifier> m_pSignals;   // on the termination signals' pipe
    std::unique_ptr<QObject> m_pWindowWatch;       // ends the event loop when the window goes
    bool m_bSecondInstance = false;
    bool m_bEnding = false;   // a termination signal is being handled; later ones are ignored
    bool m_bExited = false;
};
