/*
 * Takes up to two pictures of the main window from a timer. OnPoll waits until the window has been
 * visible and connected for long enough, saves the main picture, clicks the dashboard button,
 * waits again and saves the second one. m_eStage tells which picture is next, and Finish ends the
 * polling and records the result.
 */
#include "lumo/CheckScreenshot.h"

#include <QPixmap>
#include <QString>
#include <QToolButton>
#include <QWidget>

#include <system_error>
#include <utility>

#include "orvane/foundation/ProgramStatus.h"
#include "platform/Text.h"

std::optional<std::filesystem::path> CCheckScreenshot::FileFromArguments(const QStringList& arguments)
{
    const QString name = QString::fromLatin1(kSwitch);
    const QString joined = name + QLatin1Char('=');
    // Starts at 1 to skip the program's own name. A switch without a file, or with an empty one,
    // is passed over and the search goes on.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == name && i + 1 < arguments.size() && !arguments[i + 1].isEmpty())
            return std::filesystem::path(arguments[i + 1].toStdString());
        if (argument.startsWith(joined) && argument.size() > joined.size())
            return std::filesystem::path(argument.mid(joined.size()).toStdString());
    }
    return std::nullopt;
}

CCheckScreenshot::CCheckScreenshot(std::filesystem::path file, std::function<QWidget*()> window,
                                   std::function<bool()> connected)
    : m_file(std::move(file)), m_window(std::move(window)), m_connected(std::move(connected))
{
    m_timer.setInterval(kPollMs);
    // Passing this as context ends the connection with the object, so the lambda never runs on a
    // destroyed one.
    connect(&m_timer, &QTimer::timeout, this, [this] { OnPoll(); });
    m_timer.start();
}

namespace {

QToolButton* ViewButton(QWidget& window, const char* name)
{
    return window.findChild<QToolButton*>(QString::fromLatin1(name));
}

}  // namespace

std::filesystem::path CCheckScreenshot::DashboardFile(const std::filesystem::path& file)
{
    std::filesystem::path dashboard = file;
    // Only the name changes, not the folder: shots/a.png becomes shots/a-dashboard.png.
    dashboard.replace_filename(file.stem().string() + "-dashboard" + file.extension().string());
    return dashboard;
}

void CCheckScreenshot::OnPoll()
{
    QWidget* const pWindow = m_window();
    if (pWindow == nullptr || !pWindow->isVisible() || !m_connected()) {
        // One bad poll restarts the wait, so the good polls must follow each other: 8 of them, as
        // 7 * 200 = 1400 is below 1500.
        m_nSettledMs = 0;
        return;
    }
    m_nSettledMs += kPollMs;
    if (m_nSettledMs < kSettleMs)
        return;
    // Gives the dashboard a full wait of its own after the click.
    m_nSettledMs = 0;
    if (m_eStage == EStage::Main) {
        if (!Save(*pWindow, m_file)) {
            Finish(false);
            return;
        }
        QToolButton* const pDashboard = ViewButton(*pWindow, "Dashboard");
        // Without a usable button the main picture alone counts as success.
        if (pDashboard == nullptr || !pDashboard->isEnabled()) {
            Finish(true);
            return;
        }
        // Must run before the click, which changes the checked button.
        for (const char* view : {"IHDL", "Dashboard"})
            if (QToolButton* const pView = ViewButton(*pWindow, view); pView != nullptr && pView->isChecked())
                m_strViewBefore = QString::fromLatin1(view);
        pDashboard->click();
        m_eStage = EStage::Dashboard;
        return;
    }
    const bool bSaved = Save(*pWindow, DashboardFile(m_file));
    // Back to the view the person had, so that nothing the program keeps changed.
    if (!m_strViewBefore.isEmpty() && m_strViewBefore != QStringLiteral("Dashboard"))
        if (QToolButton* const pView = ViewButton(*pWindow, m_strViewBefore.toLatin1().constData()))
            pView->click();
    Finish(bSaved);
}

void CCheckScreenshot::Finish(bool bSaved)
{
    // Were the timer left running, a later poll would find a stage other than Main and take the
    // dashboard picture again.
    m_timer.stop();
    m_eStage = EStage::Done;
    m_bSaved = bSaved;
}

bool CCheckScreenshot::Save(QWidget& window, const std::filesystem::path& file)
{
    // An error in creating the folder is not reported here; the save below then fails and says so.
    std::error_code error;
    if (file.has_parent_path())
        std::filesystem::create_directories(file.parent_path(), error);
    const QPixmap picture = window.grab();
    if (picture.isNull() || !picture.save(QString::fromStdString(file.string()), "PNG")) {
        SayProgramStatus("Lumo", L"the screenshot could not be written to " + platform::FromUtf8(file.string()));
        return false;
    }
    SayProgramStatus("Lumo", L"screenshot saved to " + platform::FromUtf8(file.string()));
    return true;
}
