#include "lumo/CheckScreenshot.h"

#include <QPixmap>
#include <QString>
#include <QWidget>

#include <system_error>
#include <utility>

#include "orvane/foundation/ProgramStatus.h"
#include "platform/Text.h"

std::optional<std::filesystem::path> CCheckScreenshot::FileFromArguments(const QStringList& arguments)
{
    const QString name = QString::fromLatin1(kSwitch);
    const QString joined = name + QLatin1Char('=');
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
    connect(&m_timer, &QTimer::timeout, this, [this] { OnPoll(); });
    m_timer.start();
}

void CCheckScreenshot::OnPoll()
{
    QWidget* const pWindow = m_window();
    if (pWindow == nullptr || !pWindow->isVisible() || !m_connected()) {
        m_nSettledMs = 0;
        return;
    }
    m_nSettledMs += kPollMs;
    if (m_nSettledMs < kSettleMs)
        return;
    m_timer.stop();
    m_bSaved = Save(*pWindow);
}

bool CCheckScreenshot::Save(QWidget& window) const
{
    std::error_code error;
    if (m_file.has_parent_path())
        std::filesystem::create_directories(m_file.parent_path(), error);
    const QPixmap picture = window.grab();
    const QString file = QString::fromStdString(m_file.string());
    if (picture.isNull() || !picture.save(file, "PNG")) {
        SayProgramStatus("Lumo", L"the screenshot could not be written to " + platform::FromUtf8(m_file.string()));
        return false;
    }
    SayProgramStatus("Lumo", L"screenshot saved to " + platform::FromUtf8(m_file.string()));
    return true;
}
