#pragma once
// The main program's application object: brings the libraries up in the order they need
// (validation rules, notifier, palettes, resource texts, probe id, main window, execution manager,
// controller connection) and takes them down with everything that can still call back stopped
// first. Owns the receiver of the lower layers' notifications and the main form.
//
// Threads: the user-interface thread, every call.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/SingleTon.h"
#include "platform/WinTypes.h"

class CTWin;

namespace App {
class CUiDispatcher;
class CUINotify;
class MainForm;
}  // namespace App

class CLApplication : public CSingleTon<CLApplication> {
public:
    static constexpr const wchar_t* kPersistenceFile = L"LumoPeristence.xml";
    static constexpr uint64_t kRecommendedMemoryKiB = 4194304;   // 4 GiB
    static constexpr const wchar_t* kRecommendedSystemText = L"Lumo recommends a 64-bit system \nand at least 4GB of memory";

    ~CLApplication() override;

    // The folder of the program, without a trailing separator.
    std::wstring GetPathName();
    static bool IsWin7OrLater();
    // A 64-bit process.
    static bool Is64BitWindows();
    // "MemTotal" of /proc/meminfo, in KiB; 0 when it cannot be read.
    static uint64_t GetTotalPhysicalMemory();

    // Everything that comes before the window. FALSE (after the message) when the palettes could
    // not be loaded.
    virtual BOOL OnInitialUpdate();
    // The main window, with the execution manager initialised and the notifications reaching it.
    CTWin* CreateMainWnd();
    // Opens the persistence document; FALSE when there is none (nothing changed).
    BOOL LoadPersistence();
    // Writes the persistence document (the whole model only while the experiment has no file of
    // its own). FALSE, with a line in the output list, when it could not be written; the old
    // document then stays as it was.
    BOOL SavePersistence();
    // Starts the connection to the controller in the background.
    void InitializeController();
    // Stops the hand-offs and the workspace's threads, then the execution manager, the model hub
    // and the receiver, and writes a modified default palette back (not after an exception ended
    // the event loop). TRUE.
    virtual BOOL OnAppClose();

    // The main form's window; null before CreateMainWnd.
    CTWin* GetMainWnd() const;
    App::MainForm* GetMainForm() const { return m_pMainForm.get(); }
    int GetProbeID() const { return m_nProbeID; }
    // Null before OnInitialUpdate.
    App::CUiDispatcher* GetDispatcher() const { return m_pDispatcher.get(); }
    App::CUINotify* GetUINotify() const { return m_pUINotify.get(); }
    // Where the persistence document is read from and written to.
    std::wstring GetPersistenceReadFile();
    std::wstring GetPersistenceWriteFile();

    // Tests: the two probes of the recommended-system check; empty functions put the real ones back.
    static void SetSystemProbesForTesting(std::function<bool()> is64Bit, std::function<uint64_t()> memoryKiB);
    // Tests: makes the main form in place of MainForm (with the probe id); empty puts it back.
    static void SetMainFormFactoryForTesting(std::function<std::unique_ptr<App::MainForm>(int)> factory);

private:
    friend class CSingleTon<CLApplication>;
    CLApplication();

    // The companion program this application could start; it never does, so it stays zeroed.
    struct SProcessInformation {
        intptr_t hProcess = 0;
        intptr_t hThread = 0;
        DWORD dwProcessId = 0;
        DWORD dwThreadId = 0;
    };

    void CheckRecommendedSystem();

    // The receiver posts through the dispatcher: it goes first and comes back last.
    std::unique_ptr<App::CUiDispatcher> m_pDispatcher;
    std::unique_ptr<App::CUINotify> m_pUINotify;   // null after OnAppClose
    SProcessInformation m_companion{};
    std::unique_ptr<App::MainForm> m_pMainForm;
    std::wstring m_strPathName;                    // filled on first request
    int m_nProbeID = 0;
    bool m_bClosed = false;
};
