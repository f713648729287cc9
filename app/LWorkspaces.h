#pragma once
// The application's workspace controller: the palettes by name, and (as the procedure starts
// arrive) the running state that the forms show. Its listeners hear message 0 when the execution
// or the hardware state changes.
//
// Threads: every public call on the user-interface thread; EndThreads there too, before the lower
// layers go.

#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/LItemProfile.h"
#include "app/SingleTon.h"
#include "ovik/Notifier.h"
#include "platform/Sync.h"
#include "platform/WinTypes.h"

class CKzoItem;
namespace App {
class CKzoModelDiagram;
}
class CPaletteItemGroup;

class CLWorkspaces : public CSingleTon<CLWorkspaces>, public CTNotifier {
public:
    static constexpr const wchar_t* kDefaultPalette = L"defaultpalette";
    static constexpr const wchar_t* kMicroscopeConfPalette = L"microscopeconf";
    static constexpr const wchar_t* kUserDefinedPalette = L"UserDefinedItems";
    // The palette reader's last error for a palette of a version it does not read.
    static constexpr uint32_t kErrorVersionNotSupported = 1756;

    ~CLWorkspaces() override;

    // Loads the palettes: "defaultpalette" (repaired from its ".back" copy when it does not read,
    // and backed up when it does), "microscopeconf" and the user-defined items. FALSE leaves the
    // reason in the thread's last error.
    BOOL OnInitialUpdate();
    // Null for a palette not loaded.
    CLItemProfile* GetPalette(const std::wstring& strName) const;
    // The palette "defaultpalette".
    CLItemProfile* GetItemProfile() const { return GetPalette(kDefaultPalette); }
    // The palette's group for the space "workbench" or "procedurespace"; null for any other name.
    CPaletteItemGroup* GetModelPaletteGroup(const std::wstring& strPalette, const std::wstring& strSpace) const;
    // Writes "defaultpalette" back when it was modified. TRUE.
    BOOL OnAppClose();
    // Stops and joins the workspace's own threads (released from their waits), so that nothing
    // of it calls into the lower layers any more.
    void EndThreads();

    // Where "defaultpalette" is written back.
    static std::wstring DefaultPaletteWriteFile();

    // Puts a palette in place under the name, as loading would (null takes it away); for tests,
    // fuzz targets and benchmarks that read diagrams over palettes of their own.
    void SetPaletteForTesting(const std::wstring& strName, std::unique_ptr<CLItemProfile> pPalette);

private:
    friend class CSingleTon<CLWorkspaces>;
    CLWorkspaces();

    // Loads "defaultpalette", repairing it from its backup; FALSE with the last error set.
    BOOL LoadDefaultPalette(CLItemProfile& palette);

    std::map<std::wstring, std::unique_ptr<CLItemProfile>> m_mapPalettes;
    GUID m_guidExperiment{};                    // drawn anew by the main form and each experiment read
    platform::Event m_evDone{platform::Event::ResetMode::Manual, false};     // set: no procedure runs
    platform::Event m_evCancel{platform::Event::ResetMode::Manual, false};   // releases a waiting execute thread
    int m_nRunningKind = 0;                     // the running initiator kind, 0 when nothing runs
    int m_bIdle = 1;
    std::list<CKzoItem*>* m_pRunningItems = nullptr;   // into the running model; null when none
    int m_bHWConnected = 0;
    void* m_pRunningObject = nullptr;           // the running initiator, not owned
    std::recursive_mutex m_lock;                // guards the idle flag, the kind and the object
    std::jthread m_executeThread;
    platform::Event m_evCompileCancel{platform::Event::ResetMode::Manual, false};
    App::CKzoModelDiagram* m_pRunningModel = nullptr;   // the procedure's diagram, not owned
    std::wstring m_strCurrentProcType;
};
