#include "lumoorq/LumoOrqApp.h"

#include <sched.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <list>
#include <memory>
#include <system_error>

#include "orvane/analysis/OrqMDIFrameWnd.h"
#include "orvane/foundation/ProgramStatus.h"
#include "orvane/foundation/OrvaneGlobal.h"
#include "orvane/foundation/UserDialogs.h"
#include "orvane/frames/AppPrefPersistence.h"
#include "orvane/image/OrqWrapper.h"
#include "platform/Files.h"
#include "platform/Format.h"
#include "platform/TerminationSignals.h"
#include "platform/Text.h"
#include "qmvfileformat/KyvFileProcessor.h"
#include "qmvfileformat/KyvPage.h"
#include "qmvfileformat/LoadString.h"
#include "qmvfileformat/ResourceCatalogue.h"

namespace lumo_orq_app {

namespace fs = std::filesystem;

bool IsReadableFile(const fs::path& path)
{
    std::error_code error;
    return fs::is_regular_file(path, error) && ::access(path.c_str(), R_OK) == 0;
}

// Line and sequence pages open in the file's graph frame.
bool IsGraphKind(const CKyvPage& page)
{
    const tagOutputDataTypes type = page.GetPageDataType();
    return type == OUTPUT_LINE_DATA || type == OUTPUT_SEQ_DATA;
}

}  // namespace lumo_orq_app

using namespace lumo_orq_app;

CLumoOrqApp::CLumoOrqApp(std::vector<std::wstring> arguments) : m_arguments(std::move(arguments)) {}

CLumoOrqApp::~CLumoOrqApp()
{
    if (!m_bExited)
        ExitInstance();
}

void CLumoOrqApp::Say(std::wstring_view text) { SayProgramStatus("LumoOrq", text); }

void CLumoOrqApp::PinToSecondProcessor()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) < 2)
        return;
    int seen = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &allowed) || ++seen < 2)
            continue;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        // The threads already running (Qt's, the sanitizers') as well as those still to come,
        // which take the set of the thread that starts them.
        std::error_code error;
        for (const auto& task : fs::directory_iterator("/proc/self/task", error)) {
            const pid_t id = static_cast<pid_t>(std::atoi(task.path().filename().c_str()));
            if (id > 0)
                static_cast<void>(::sched_setaffinity(id, sizeof one, &one));
        }
        static_cast<void>(::sched_setaffinity(0, sizeof one, &one));
        return;
    }
}

BOOL CLumoOrqApp::InitInstance()
{
    // Before anything that a signal could interrupt: from here a signal waits for the event loop.
    m_pSignals = WatchTerminationSignals("LumoOrq", [this] { OnTerminationSignal(); });

    // 1. One instance per user: the bus first, since a second instance tells the first through it.
    OpenDesktopBus();
    if (!ValidateForSingleInstance())
        return FALSE;
    if (m_messages.IsOpen())
        CAppPrefPersistence::GetInstance().SetDesktopBus(&m_messages.Bus());
    // 2. The processor.
    PinToSecondProcessor();
    // 3 to 5: common controls, OLE and the feature pack's managers have no counterpart; the
    // settings' names are the application's (main).
    InitOrvane();

    // 6. The texts of dialogs and menus come from the resource catalogue; without it they are missing.
    const CResourceCatalogue& catalogue = CResourceCatalogue::GetInstance();
    m_bResourceLoaded = catalogue.GetCount() > 0;
    if (!m_bResourceLoaded)
        GetUserDialogs().MessageBox(nullptr, kResourceMissingText, kCaption, MB_OK);

    // 7. The frame, with the layout of the last run when there is one.
    COrqWrapper* const wrapper = COrqWrapper::GetInstance();
    std::wstring folder;
    wrapper->GetPathName(folder);
    const std::wstring layout = platform::FindBesideProgram(fs::path(folder), kLayoutFile).wstring();
    std::error_code error;
    IOrqAnalysisFrame* const opened =
        fs::exists(layout, error) ? wrapper->OpenPanel(&layout, 0, 0) : wrapper->OpenPanel(nullptr, 1, 0);
    m_pFrame = dynamic_cast<COrqMDIFrameWnd*>(opened);
    if (m_pFrame.isNull())
        return FALSE;
    // The shell reads the endpoint alone (a second reader would swallow the raise message); the
    // frame gets it only now that it is made, to tell its closing, and hears the rest from here.
    if (m_messages.IsOpen())
        wrapper->SetDesktopBus(&m_messages.Bus());
    WatchMainFrame();
    // The frame hands File -> Exit on to the program's main window: here that is the frame itself.
    COrqMDIFrameWnd::SetMainWindowCommandSink([this](UINT command) {
        if (COrqMDIFrameWnd* const frame = m_pFrame.data();
            command == COrqMDIFrameWnd::ID_APP_EXIT && frame != nullptr && !frame->IsClosing())
            frame->close();
    });

    // 8. The command line.
    TakeCommandLine();

    // 9. The data-file library's texts come from the catalogue too.
    CLoadString::SetResourceInstance(m_bResourceLoaded ? &catalogue : nullptr);
    Say(L"main window ready");
    if (m_commandLine.kind == SOrqCommandLine::EKind::Files)
        QTimer::singleShot(0, m_pFrame.data(), [this] { OpenCommandLineFiles(); });
    return TRUE;
}

void CLumoOrqApp::OpenDesktopBus()
{
    if (const int error = m_messages.Open(kBusProgram); error != 0) {
        // Without the bus the program runs alone: no raise, no colour-table reload, no closing told.
        Say(platform::Format(L"no desktop bus endpoint (%S)", std::strerror(error)));
        return;
    }
    for (const wchar_t* name : {CAppPrefPersistence::LUMO_CLOSE_ORQ_MESSAGE, CAppPrefPersistence::CLUT_RELOAD_MESSAGE})
        m_messages.On(name, [this](const platform::DesktopMessage& message) { OnFrameMessage(message); });
}

BOOL CLumoOrqApp::ValidateForSingleInstance()
{
    const int error = m_lock.Acquire(platform::ToUtf8(kMutexName));
    if (error == 0) {
        m_messages.On(kMutexName, [this](const platform::DesktopMessage&) { OnRaiseMessage(); });
        return TRUE;
    }
    if (error != EWOULDBLOCK) {
        // A lock that cannot be had at all keeps no second instance out: this one runs alone.
        Say(platform::Format(L"the single-instance lock cannot be taken (%S); running without it", std::strerror(error)));
        return TRUE;
    }
    m_bSecondInstance = true;
    // The raise names nothing: only the lock's holder acts on it.
    if (m_messages.IsOpen())
        m_messages.Bus().Broadcast(kMutexName, 0, 0);
    Say(L"LumoOrq already runs; its window was asked to come to the front");
    return FALSE;
}

void CLumoOrqApp::TakeCommandLine()
{
    m_commandLine = ParseOrqCommandLine(m_arguments);
    COrqMDIFrameWnd* const frame = m_pFrame.data();
    if (m_commandLine.kind != SOrqCommandLine::EKind::Attach) {
        frame->SetAttached(FALSE);
        if (m_commandLine.kind == SOrqCommandLine::EKind::ShortAttach)
            Say(L"the attach form lacks its folders; running unattached");
        return;
    }
    frame->SetSavePath(m_commandLine.strSamplePath);
    frame->SetOmbrixPath(m_commandLine.strOmbrixPath);
    frame->SetAttached(TRUE);
    COrqWrapper::GetInstance()->UpdateBrowserDefaultSavePath();
    COrqWrapper::GetInstance()->UpdateBrowserTempPath();
    // The main program starts it minimised.
    frame->SetStartedMinimised(TRUE);
    frame->showMinimized();
    Say(platform::Format(L"attached (save folder %s, automatic-saving folder %s)", m_commandLine.strSaveFolder.c_str(),
                         m_commandLine.strOmbrixPath.c_str()));
}

void CLumoOrqApp::OpenCommandLineFiles()
{
    if (m_bFilesOpened)
        return;
    m_bFilesOpened = true;
    std::vector<std::wstring> failed;
    for (const std::wstring& given : m_commandLine.files) {
        // A question about one file may run the event loop, in which the session can end.
        if (m_bEnding || m_pFrame.isNull())
            return;
        std::error_code error;
        const fs::path absolute = fs::absolute(fs::path(given), error);
        const std::wstring path = error ? given : absolute.lexically_normal().wstring();
        if (OpenFile(path)) {
            Say(L"opened " + path);
        } else {
            Say(L"could not open " + path);
            failed.push_back(path);
        }
    }
    for (const std::wstring& path : failed) {
        if (m_bEnding || m_pFrame.isNull())
            return;
        GetUserDialogs().MessageBox(m_pFrame.data(), platform::Format(kCannotOpenText, path.c_str()), kCaption,
                                    MB_OK | MB_ICONEXCLAMATION);
    }
}

bool CLumoOrqApp::OpenFile(const std::wstring& path)
{
    COrqMDIFrameWnd* const frame = m_pFrame.data();
    if (frame == nullptr || !IsReadableFile(path))
        return false;
    if (COrqWrapper::IsSessionFile(path))
        return frame->ReadSessionFile(path) != 0;
    // Anything else only through the data-file reader, which checks every length.
    CKyvFileProcessor reader(path.c_str());
    if (reader.GetLastResult() != CKyvFileProcessor::kResultRead)
        return false;
    std::list<CKyvPage*> pages;
    reader.GetPageList(&pages);
    bool opened = false;
    bool graphsOpened = false;
    for (const CKyvPage* page : pages) {
        if (page == nullptr)
            continue;
        if (page->IsImage()) {
            // The window keeps a copy that names the file and the page, as the browser hands it.
            std::unique_ptr<CKyvPage> copy(page->GetCopy(CKyvPage::kCopySameIdentity));
            if (copy && frame->OnOpenWindow(std::move(copy), 0) != FALSE)
                opened = true;
        } else if (!graphsOpened && IsGraphKind(*page)) {
            // One graph frame shows every graph page of the file.
            graphsOpened = true;
            if (frame->OpenAllGraph(path, GUID_NULL) != FALSE)
                opened = true;
        }
        if (m_bEnding || m_pFrame.isNull())
            break;
    }
    return opened;
}

void CLumoOrqApp::WatchMainFrame()
{
    // Once the frame is gone for good (a close that a question turned down leaves it), the loop ends.
    m_pFrameWatch = std::make_unique<QObject>();
    QObject::connect(m_pFrame.data(), &QObject::destroyed, m_pFrameWatch.get(), [] { QCoreApplication::exit(0); });
}

void CLumoOrqApp::OnRaiseMessage()
{
    // Before the frame exists the message finds nothing to raise.
    COrqMDIFrameWnd* const frame = m_pFrame.data();
    if (frame == nullptr || m_bEnding || frame->IsClosing())
        return;
    if (frame->isMinimized())
        frame->showNormal();
    frame->raise();
    frame->activateWindow();
    Say(L"another start of LumoOrq brought this window to the front");
}

void CLumoOrqApp::OnFrameMessage(const platform::DesktopMessage& message)
{
    COrqMDIFrameWnd* const frame = m_pFrame.data();
    if (frame == nullptr || m_bEnding)
        return;
    const bool bWasAttached = frame->IsAttached() != FALSE;
    frame->OnDesktopMessage(message);
    if (bWasAttached && frame->IsAttached() == FALSE)
        Say(L"the main program closes; running unattached");
}

void CLumoOrqApp::OnTerminationSignal()
{
    const int signal = platform::TerminationSignals::Take();
    if (signal == 0 || m_bEnding)
        return;
    m_bEnding = true;
    Say(platform::Format(L"signal %d: the session ends", signal));
    // As the close command, without its question: the layout is written, an attached frame tells
    // the main program.
    if (COrqMDIFrameWnd* const frame = m_pFrame.data(); frame != nullptr && !frame->IsClosing())
        frame->CloseWithoutAsking();
    QCoreApplication::exit(0);
}

int CLumoOrqApp::ExitInstance()
{
    if (m_bExited)
        return 0;
    m_bExited = true;
    Say(L"closing");
    m_pFrameWatch.reset();
    // A second instance took nothing that the process shares.
    if (!m_bSecondInstance) {
        COrqMDIFrameWnd::SetMainWindowCommandSink({});
        CLoadString::SetResourceInstance(nullptr);
        COrqWrapper::GetInstance()->SetDesktopBus(nullptr);
        // A frame that closed is deleted by the event loop, and gives its window record back to
        // the wrapper then: that happens before the wrapper goes. The frames still listed go with it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        COrqWrapper::Destroy();
        if (m_messages.IsOpen())
            CAppPrefPersistence::GetInstance().SetDesktopBus(nullptr);
    }
    m_pFrame = nullptr;
    m_messages.Close();
    m_lock.Release();
    m_pSignals.reset();
    Say(L"closed");
    return 0;
}
