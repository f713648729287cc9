/*
 * Starts the program, loads and saves its persistence document, and shuts it down. OnInitialUpdate
 * has to come before CreateMainWnd, which hands the form the probe id read there and points the
 * notifier at the new form. LoadPersistence and SavePersistence then work through the main form
 * callbacks, and the form's file name decides whether the model goes into the document. The
 * dispatcher, notifier, hub and workspaces refer to each other by plain pointers, so OnAppClose
 * and the destructor release them in a fixed order.
 */
#include "app/LApplication.h"
#include "app/LumoPersistence.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/LWorkspaces.h"
#include "app/LumoQApplication.h"
#include "app/MainForm.h"
#include "app/ChDispKinds.h"
#include "app/ItemPageKinds.h"

#include "app/KzoMonitorForm.h"
#include "app/SetYRangeForm.h"
#include "app/SplashForm.h"
#include "app/ThreadExceptionHandlr.h"
#include "app/UINotify.h"
#include "app/UiDispatcher.h"
#include "kzo/model/HWConfigurationFile.h"
#include "kzo/model/ILUtility.h"
#include "kzo/model/KzoInterface.h"
#include "kzo/model/KzoValidationInfoFile.h"
#include "orvane/foundation/OrvaneGlobal.h"
#include "orvane/foundation/UserDialogs.h"
#include "platform/Files.h"
#include "platform/LastError.h"
#include "platform/Text.h"
#include "qmvfileformat/LoadString.h"
#include "qmvfileformat/ResourceCatalogue.h"
#include "yod/ExecutionManager.h"

namespace fs = std::filesystem;

namespace {

constexpr const wchar_t* kCaption = L"Lumo";

// An empty function means that the real probe or the real form is used. These are globals, so a
// replacement stays in force until it is set again.
std::function<bool()> g_is64BitForTesting;
std::function<uint64_t()> g_memoryForTesting;
std::function<std::unique_ptr<App::MainForm>(int)> g_formFactoryForTesting;

fs::path ApplicationModuleFolder() { return platform::FromStoredPath(CILUtility::GetModuleFolder()); }

void ShowMessage(const wchar_t* pszText, UINT nType)
{
    GetUserDialogs().MessageBox(nullptr, pszText, kCaption, nType);
}

}  // namespace

CLApplication::CLApplication()
{
    // The display library comes up before anything of the application runs.
    InitOrvane();
}

CLApplication::~CLApplication()
{
    // Never closed: the hub must not keep the palette that goes now.
    if (KzoInterface::GetNotify() != nullptr && KzoInterface::GetDefItemProfile() != nullptr)
        KzoInterface::GetInstance()->SetDefItemProfile(nullptr);
    // After OnAppClose the notifier is already null and the block below is skipped; the form and
    // the dispatcher are released here in either case.
    CLWorkspaces::Destroy();
    if (m_pUINotify) {
        // Never closed: the hub must not call a receiver that goes now.
        if (KzoInterface::GetNotify() != nullptr)
            KzoInterface::GetInstance()->RegisterUINotifier(nullptr);
        App::CUINotify::SetInstance(nullptr);
        m_pUINotify.reset();
    }
    m_pMainForm.reset();
    // The exception handler holds a plain pointer to the dispatcher, so it is cleared before the
    // dispatcher is freed.
    App::ThreadExceptionHandlr::SetDispatcher(nullptr);
    m_pDispatcher.reset();
}

std::wstring CLApplication::GetPathName()
{
    if (m_strPathName.empty()) {
        m_strPathName = CILUtility::GetModuleFolder();
        // The size test keeps a root folder intact: "/opt/lumo/" becomes "/opt/lumo", but "/"
        // stays "/" instead of turning into an empty path.
        while (m_strPathName.size() > 1 && (m_strPathName.back() == L'/' || m_strPathName.back() == L'\\'))
            m_strPathName.pop_back();
    }
    return m_strPathName;
}

bool CLApplication::IsWin7OrLater() { return true; }

bool CLApplication::Is64BitWindows()
{
    if (g_is64BitForTesting)
        return g_is64BitForTesting();
    // Judged by the pointer size of this process, so a 32-bit build answers false on a 64-bit
    // system too.
    return sizeof(void*) == 8;
}

uint64_t CLApplication::GetTotalPhysicalMemory()
{
    if (g_memoryForTesting)
        return g_memoryForTesting();
    std::ifstream meminfo("/proc/meminfo");
    std::string line;
    while (std::getline(meminfo, line)) {
        // Searching backwards from position 0 can only match at the start of the line, which makes
        // this a prefix test.
        if (line.rfind("MemTotal:", 0) != 0)
            continue;
        // The label "MemTotal:" is 9 characters long. From "MemTotal:  8000000 kB" the stream
        // skips the blanks and reads 8000000, leaving the unit unread; without a number the
        // extraction fails and the result is 0.
        std::istringstream fields(line.substr(9));
        uint64_t nKiB = 0;
        fields >> nKiB;
        return fields ? nKiB : 0;
    }
    return 0;
}

void CLApplication::SetSystemProbesForTesting(std::function<bool()> is64Bit, std::function<uint64_t()> memoryKiB)
{
    g_is64BitForTesting = std::move(is64Bit);
    g_memoryForTesting = std::move(memoryKiB);
}

void CLApplication::SetMainFormFactoryForTesting(std::function<std::unique_ptr<App::MainForm>(int)> factory)
{
    g_formFactoryForTesting = std::move(factory);
}

void CLApplication::CheckRecommendedSystem()
{
    // Memory that could not be read counts as 0 and so brings up the message. Exactly 4194304 KiB
    // is enough.
    if (IsWin7OrLater() && Is64BitWindows() && GetTotalPhysicalMemory() >= kRecommendedMemoryKiB)
        return;
    ShowMessage(kRecommendedSystemText, MB_OK | MB_ICONEXCLAMATION);
}

BOOL CLApplication::OnInitialUpdate()
{
    CheckRecommendedSystem();

    // A missing or broken rule file leaves the rules empty; connections are then not checked.
    CKzoValidationInfoFile().ReadValidationInfoFile(
        platform::FindBesideProgram(ApplicationModuleFolder(), fs::path("Validation") / "ValidationRule.xml").wstring());

    KzoInterface* const pHub = KzoInterface::GetInstance();
    // The notifier below keeps using this dispatcher, so it is made first, and one that already
    // exists is kept.
    if (!m_pDispatcher) {
        m_pDispatcher = std::make_unique<App::CUiDispatcher>();
        App::ThreadExceptionHandlr::SetDispatcher(m_pDispatcher.get());
    }
    m_pUINotify = std::make_unique<App::CUINotify>(*m_pDispatcher, KzoInterface::GetNotify());
    App::CUINotify::SetInstance(m_pUINotify.get());
    pHub->RegisterUINotifier(m_pUINotify.get());

    CLWorkspaces* const pWorkspaces = CLWorkspaces::Instance();
    pWorkspaces->SetDispatcher(m_pDispatcher.get());
    if (!pWorkspaces->OnInitialUpdate()) {
        // The error code is read directly after the failed call, before the message box or
        // anything else can replace it. The notifier and dispatcher stay registered on this path;
        // the destructor takes them down.
        if (platform::GetLastError() == CLWorkspaces::kErrorVersionNotSupported)
            ShowMessage(L"Palette version not supported!", MB_OK);
        else
            ShowMessage(L"Workspaces Loading Failed!", MB_OK);
        return FALSE;
    }
    pHub->SetDefItemProfile(pWorkspaces->GetPalette(CLWorkspaces::kDefaultPalette));

    CLoadString::SetResourceInstance(&CResourceCatalogue::GetInstance());
    RegisterChannelDisplayKinds();
    App::RegisterItemPageKinds();

    App::RegisterMonitorFormPage();
    App::SetYRangeForm::Register();

    // Has to be set before CreateMainWnd, which passes it to the form's constructor.
    m_nProbeID = CHWConfigurationFile::GetInstance()->GetProbeID();
    return TRUE;
}

CTWin* CLApplication::CreateMainWnd()
{
    App::SplashForm::ShowAtStart();
    App::ThreadExceptionHandlr::InitExceptionHandler();

    m_pMainForm = g_formFactoryForTesting ? g_formFactoryForTesting(m_nProbeID) : std::make_unique<App::MainForm>(m_nProbeID);
    m_pMainForm->show();

    IExecutionManager::GetInstance()->Initialize();
    // The notifier was made before there was a window, so it gets its target only now, ahead of
    // the form's first update.
    if (m_pUINotify)
        m_pUINotify->SetTarget(m_pMainForm.get());

    m_pMainForm->InitialUpdate();
    m_pMainForm->LoadRecentFileList();
    m_pMainForm->ResetIHL();
    return m_pMainForm.get();
}

std::wstring CLApplication::GetPersistenceReadFile()
{
    return platform::FindBesideProgram(ApplicationModuleFolder(), kPersistenceFile).wstring();
}

std::wstring CLApplication::GetPersistenceWriteFile()
{
    return platform::WritableBesideProgram(ApplicationModuleFolder(), kPersistenceFile).wstring();
}

BOOL CLApplication::LoadPersistence()
{
    const std::wstring strPath = GetPersistenceReadFile();
    std::error_code ec;
    // The error code overload reports a failed lookup as "does not exist" instead of throwing.
    if (!fs::exists(fs::path(strPath), ec))
        return FALSE;
    App::IMainFormCallbacks* const pForm = App::GetMainFormCallbacks();
    if (pForm == nullptr)
        return FALSE;
    // The remembered experiment path lives in the application's preference node, which the
    // document itself fills; until it is read there is none.
    App::CLumoPrefPersistence& application = App::CLumoPrefPersistence::GetInstance();
    // Cleared first so that a path left from an earlier load cannot pass for one read from this
    // document.
    application.m_strIHLFile.clear();
    // TRUE here as well: the result tells that a document was found and tried, not that it opened.
    if (!pForm->OpenIhlFile(strPath, TRUE, TRUE, FALSE))
        return TRUE;
    // A copy, so that whatever the second open does to the preference node cannot change the name
    // set afterwards.
    const std::wstring strExperiment = application.m_strIHLFile;
    if (!strExperiment.empty() && pForm->OpenIhlFile(strExperiment, TRUE, FALSE, TRUE)) {
        pForm->SetIHLFileName(strExperiment);
    } else {
        // No experiment file could be opened, so the name is left empty. SavePersistence reads
        // that as an experiment without a file and writes the whole model into the document.
        pForm->SetIHLFileName(std::wstring());
        pForm->SetModified(TRUE);
    }
    return TRUE;
}

BOOL CLApplication::SavePersistence()
{
    App::IMainFormCallbacks* const pForm = App::GetMainFormCallbacks();
    if (pForm == nullptr)
        return FALSE;
    // Without a file of its own the experiment lives only in this document: nothing is deleted
    // before the writer, which replaces the file only once the new one is complete.
    const std::wstring strPath = GetPersistenceWriteFile();
    const BOOL bModel = pForm->GetIHLFileName().empty() ? TRUE : FALSE;
    const BOOL bSaved = pForm->SaveAllItems(strPath, bModel, TRUE);
    if (!bSaved)
        pForm->AddOutputLines(L"The persistence document " + strPath + L" could not be written.");
    return bSaved;
}

void CLApplication::InitializeController() { IExecutionManager::GetInstance()->InitializeController(); }

BOOL CLApplication::OnAppClose()
{
    // A second call does nothing, so the singletons are not destroyed twice.
    if (m_bClosed)
        return TRUE;
    m_bClosed = true;
    // From here no lower thread can wait for this thread, and the workspace calls nothing below.
    if (m_pDispatcher)
        m_pDispatcher->BeginShutdown();
    if (CLWorkspaces* pWorkspaces = CLWorkspaces::Peek())
        pWorkspaces->EndThreads();

    // The hub still has the notifier registered as its receiver, so both managers go before the
    // notifier is freed.
    IExecutionManager::Destroy();
    KzoInterface::Destroy();
    App::CUINotify::SetInstance(nullptr);
    m_pUINotify.reset();
    // Nothing is saved from a state that threw.
    CLWorkspaces* pWorkspaces = CLWorkspaces::Peek();
    if (pWorkspaces != nullptr && !App::CLumoQApplication::ExceptionCaught())
        pWorkspaces->OnAppClose();
    return TRUE;
}

CTWin* CLApplication::GetMainWnd() const { return m_pMainForm.get(); }
