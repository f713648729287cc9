#pragma once
// The offline analysis program's application object: keeps one instance per user (a second start
// brings the first one's frame to the front), pins the process to a processor, opens the analysis
// main frame through the wrapper with the layout of the last run, attaches it to the main program
// when that started it, opens the files it was given, ends in order on a termination signal and
// takes everything down in ExitInstance.
//
// Threads: the user-interface thread, every call and every handler.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QPointer>

#include "lumoorq/OrqCommandLine.h"
#include "orvane/analysis/OrqMDIFrameWnd.h"
#include "orvane/foundation/DesktopMessages.h"
#include "platform/SingleInstanceLock.h"
#include "platform/WinTypes.h"

class QObject;
class QSocketNotifier;

class CLumoOrqApp {
public:
    static constexpr const wchar_t* kMutexName = L"KyvLumoSOrqMutex_3970F630_3B75_4DB9_8EC2_A455E7A1EEFB";
    static constexpr const wchar_t* kResourceMissingText = L"Unable to load Resource dll";
    static constexpr const wchar_t* kCaption = L"LumoOrq";
    static constexpr const wchar_t* kLayoutFile = L"LumoOrqPersistence.xms";
    static constexpr const wchar_t* kCannotOpenText = L"LumoOrq cannot open \"%s\": it is no data or session file that can be read.";
    // The program's endpoint on the desktop bus.
    static constexpr const char* kBusProgram = "LumoOrq";
    // Where QSettings keeps the program's settings.
    static constexpr const char* kSettingsOrganisation = "Local AppWizard-Generated Applications";
    static constexpr const char* kSettingsApplication = "LumoOrq";

    // arguments: what followed the program's name.
    explicit CLumoOrqApp(std::vector<std::wstring> arguments);
    ~CLumoOrqApp();
    CLumoOrqApp(const CLumoOrqApp&) = delete;
    CLumoOrqApp& operator=(const CLumoOrqApp&) = delete;

    // The start-up sequence; FALSE when the program is to end without its event loop (start-up
    // failed, or another instance runs: WasSecondInstance). The files of the command line open
    // once the event loop runs (OpenCommandLineFiles), so that no question about one holds it.
    BOOL InitInstance();
    // The shut-down sequence; the exit code of a normal end.
    int ExitInstance();

    // Opens every file of the command line as the frame's File Open does; one that cannot be read
    // is told once all are through and skipped. Called once, from the event loop.
    void OpenCommandLineFiles();
    // Opens one data or session file in the frame; false when it names no readable one or no
    // window of it could be opened.
    bool OpenFile(const std::wstring& path);

    // Writes "LumoOrq: " + text to standard error.
    static void Say(std::wstring_view text);
    // With more than one processor in the set the process may run on, the process runs on the
    // second of them only; with one, or when the set cannot be read or changed, nothing changes.
    static void PinToSecondProcessor();

    bool WasSecondInstance() const { return m_bSecondInstance; }
    bool ResourceLoaded() const { return m_bResourceLoaded; }
    const SOrqCommandLine& GetCommandLine() const { return m_commandLine; }
    // The main frame, while there is one.
    COrqMDIFrameWnd* GetMainFrame() const { return m_pFrame.data(); }
    CDesktopMessages& GetMessages() { return m_messages; }

private:
    BOOL ValidateForSingleInstance();
    void OpenDesktopBus();
    void TakeCommandLine();
    void WatchMainFrame();
    void OnRaiseMessage();
    void OnFrameMessage(const platform::DesktopMessage& message);
    void OnTerminationSignal();

    std::vector<std::wstring> m_arguments;
    SOrqCommandLine m_commandLine;
    bool m_bResourceLoaded = false;        // the resource catalogue had texts
    platform::SingleInstanceLock m_lock;   // held from ValidateForSingleInstance to ExitInstance
    CDesktopMessages m_messages;
    std::unique_ptr<QSocketNotifier> m_pSignals;   // on the termination signals' pipe
    QPointer<COrqMDIFrameWnd> m_pFrame;            // the wrapper's
    std::unique_ptr<QObject> m_pFrameWatch;        // ends the event loop when the frame goes
    bool m_bSecondInstance = false;
    bool m_bFilesOpened = false;
    bool m_bEnding = false;   // a termination signal is being handled; later ones are ignored
    bool m_bExited = false;
};
