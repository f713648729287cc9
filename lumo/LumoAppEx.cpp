#include "lumo/LumoAppEx.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/IPCHandler.h"
#include "app/LApplication.h"
#include "app/MainForm.h"
#include "app/MainFormCallbacks.h"
#include "orvane/foundation/ProgramStatus.h"
#include "orvane/foundation/UserDialogs.h"
#include "orvane/frames/AppPrefPersistence.h"
#include "platform/Files.h"
#include "platform/Format.h"
#include "platform/TerminationSignals.h"
#include "platform/Text.h"
#include "qmvfileformat/ResourceCatalogue.h"

namespace {

constexpr const wchar_t* kCaption = L"Lumo";

CLApplication& Application()
{
    return *CSingleTon<CLApplication>::Instance();
}

// Ends the event loop once the main window was closed for good (a close that a question turned
// down leaves it shown) or destroyed; windows of its own that were detached keep nothing running.
class CMainWindowWatch : public QObject {
public:
    explicit CMainWindowWatch(QWidget& window) : m_window(&window)
    {
        window.installEventFilter(this);
        connect(&window, &QObject::destroyed, this, [] { QCoreApplication::exit(0); });
    }
    ~CMainWindowWatch() override
    {
        if (m_window)
            m_window->removeEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && event->type() == QEvent::Close) {
            // Whether the close went through is known only once the window has handled it.
            QMetaObject::invokeMethod(this, [this] {
                if (!m_window || !m_window->isVisible())
                    QCoreApplication::exit(0);
            }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    QPointer<QWidget> m_window;
};

}  // namespace

CLumoAppEx::CLumoAppEx() = default;

CLumoAppEx::~CLumoAppEx()
{
    if (!m_bExited)
        ExitInstance();
}

std::wstring CLumoAppEx::MutexNameFor(int nProbeID)
{
    return nProbeID > 0 ? platform::Format(kMutexNameFormat, nProbeID) : std::wstring(kMutexName);
}

void CLumoAppEx::Say(std::wstring_view text) { SayProgramStatus("Lumo", text); }

QWidget* CLumoAppEx::MainWidget() const
{
    CLApplication* const pApplication = CSingleTon<CLApplication>::Peek();
    return pApplication != nullptr ? pApplication->GetMainForm() : nullptr;
}

BOOL CLumoAppEx::InitInstance()
{
    // Before anything that a signal could interrupt: from here a signal waits for the event loop.
    m_pSignals = WatchTerminationSignals("Lumo", [this] { OnTerminationSignal(); });

    // The texts of dialogs and menus come from the resource catalogue; without it they are missing.
    m_bResourceLoaded = CResourceCatalogue::GetInstance().GetCount() > 0;
    if (!m_bResourceLoaded)
        GetUserDialogs().MessageBox(nullptr, kResourceMissingText, kCaption, MB_OK);

    InitializeRecentFileList();
    OpenDesktopBus();

    CLApplication& application = Application();
    if (!application.OnInitialUpdate())
        return FALSE;
    if (!ValidateForSingleInstance(application.GetProbeID()))
        return FALSE;
    CTWin* const pMainWnd = application.CreateMainWnd();
    QWidget* const pWindow = MainWidget();
    if (pMainWnd == nullptr || pWindow == nullptr)
        return FALSE;
    WatchMainWindow(*pWindow);
    // The form hears the offline program and the colour-table reload, and publishes its caption.
    if (m_messages.IsOpen())
        if (App::MainForm* const pForm = application.GetMainForm())
            pForm->SetDesktopMessages(&m_messages);
    // A new user starts with the delivered default experiment.
    if (!application.LoadPersistence())
        if (App::MainForm* const pForm = application.GetMainForm())
            pForm->LoadDefaultIhlFile(platform::FindBesideProgram(kDefaultExperimentFile).wstring());
    Say(L"main window ready");
    application.InitializeController();
    return TRUE;
}

void CLumoAppEx::OpenDesktopBus()
{
    if (const int error = m_messages.Open(kBusProgram); error != 0) {
        // Without the bus the program runs alone: no raise, no colour-table reload.
        Say(platform::Format(L"no desktop bus endpoint (%S)", std::strerror(error)));
        return;
    }
    CAppPrefPersistence::GetInstance().SetDesktopBus(&m_messages.Bus());
}

BOOL CLumoAppEx::ValidateForSingleInstance(int nProbeID)
{
    const std::wstring name = MutexNameFor(nProbeID);
    const int error = m_lock.Acquire(platform::ToUtf8(name));
    if (error == 0) {
        m_messages.On(name, [this](const platform::DesktopMessage&) { OnRaiseMessage(); });
        return TRUE;
    }
    if (error != EWOULDBLOCK) {
        // A lock that cannot be had at all keeps no second instance out: this one runs alone.
        Say(platform::Format(L"the single-instance lock %s cannot be taken (%S); running without it", name.c_str(),
                             std::strerror(error)));
        return TRUE;
    }
    m_bSecondInstance = true;
    if (m_messages.IsOpen())
        m_messages.Bus().Broadcast(name, 0, 0);
    Say(L"Lumo already runs for this probe; its window was asked to come to the front");
    return FALSE;
}

void CLumoAppEx::WatchMainWindow(QWidget& window)
{
    m_pWindowWatch = std::make_unique<CMainWindowWatch>(window);
}

void CLumoAppEx::OnRaiseMessage()
{
    // Before the window exists the message finds nothing to raise.
    QWidget* const pWindow = MainWidget();
    if (pWindow == nullptr || m_bEnding)
        return;
    if (pWindow->isMinimized())
        pWindow->showNormal();
    pWindow->raise();
    pWindow->activateWindow();
    if (App::IMainFormCallbacks* pForm = App::GetMainFormCallbacks())
        pForm->AddLogLines(kRaisedLine);
}

void CLumoAppEx::OnTerminationSignal()
{
    const int signal = platform::TerminationSignals::Take();
    if (signal == 0 || m_bEnding)
        return;
    m_bEnding = true;
    Say(platform::Format(L"signal %d: the session ends", signal));
    App::IMainFormCallbacks* const pForm = App::GetMainFormCallbacks();
    if (pForm == nullptr || MainWidget() == nullptr) {
        QCoreApplication::exit(0);
        return;
    }
    pForm->EndSession();
}

int CLumoAppEx::ExitInstance()
{
    if (m_bExited)
        return 0;
    m_bExited = true;
    Say(L"closing");
    m_pWindowWatch.reset();
    if (CLApplication* pApplication = CSingleTon<CLApplication>::Peek()) {
        if (App::MainForm* const pForm = pApplication->GetMainForm())
            pForm->SetDesktopMessages(nullptr);
        pApplication->OnAppClose();
        CSingleTon<CLApplication>::Destroy();
    }
    App::CIPCHandler::Destroy();
    CAppPrefPersistence::GetInstance().SetDesktopBus(nullptr);
    m_messages.Close();
    m_lock.Release();
    m_pSignals.reset();
    Say(L"closed");
    return 0;
}
