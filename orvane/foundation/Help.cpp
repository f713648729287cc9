/*
 * Opens a help file at a topic, either on a direct call or when F1 is pressed in a dialog.
 * InstallHelpKey attaches a key filter, which finds the control's id through HelpControlId and
 * passes it to OnHelpRequest; that looks up the topic and goes through OpenHelp to OpenHelpFile,
 * which checks the file and hands its URL to the desktop.
 */
#include "orvane/foundation/Help.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include <QApplication>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QUrl>
#include <QVariant>
#include <QWidget>

#include "orvane/foundation/OrvaneGlobal.h"
#include "orvane/foundation/UserDialogs.h"
#include "platform/Format.h"
#include "zam/TWin.h"

namespace orvane_help {

// Watches the application's key presses for F1 in one dialog; a child of the dialog, so it goes
// with it.
class CHelpKeyFilter : public QObject {
public:
    CHelpKeyFilter(QWidget& dialog, EHelpFile file, std::vector<SHelpTopic> topics)
        : QObject(&dialog), m_dialog(dialog), m_file(file), m_topics(std::move(topics))
    {
        // Installed on the application because a focused child may consume the key before the
        // dialog sees it.
        qApp->installEventFilter(this);
    }
    ~CHelpKeyFilter() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The type test must come first, as the cast is valid only for key events.
        if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_F1)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        // isAncestorOf is false across windows, so F1 in a second dialog opened from this one is
        // left alone.
        if (widget == nullptr || (widget != &m_dialog && !m_dialog.isAncestorOf(widget)))
            return false;
        OnHelpRequest(CTWin::FromWidget(&m_dialog), m_file, HELPINFO_WINDOW, HelpControlId(widget, &m_dialog),
                      m_topics);
        // The key is consumed even when no help could be opened.
        return true;
    }

private:
    QWidget& m_dialog;
    EHelpFile m_file;
    std::vector<SHelpTopic> m_topics;
};

}  // namespace orvane_help

std::wstring GetHelpFilePath(EHelpFile file)
{
    std::wstring path;
    if (file == EHelpFile::RealTime)
        GetQuonHelpPath(path);
    else
        GetOrqHelpPath(path);
    return path;
}

BOOL OpenHelpFile(CWnd* owner, const std::wstring& path, DWORD topic)
{
    std::error_code error;
    // With the error argument a failed lookup counts as a missing file instead of throwing.
    if (path.empty() || !std::filesystem::is_regular_file(std::filesystem::path(path), error)) {
        GetUserDialogs().MessageBox(owner, platform::Format(L"The help file %s is not available.", path.c_str()), L"",
                                    MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    QUrl url = QUrl::fromLocalFile(QString::fromStdWString(path));
    // Topic 0 opens the file without a fragment; topic 120 adds the fragment 120.
    if (topic != 0)
        url.setFragment(QString::number(topic));
    return QDesktopServices::openUrl(url) ? TRUE : FALSE;
}

BOOL OpenHelp(CWnd* owner, EHelpFile file, DWORD topic)
{
    return OpenHelpFile(owner, GetHelpFilePath(file), topic);
}

BOOL OnHelpRequest(CWnd* owner, EHelpFile file, int contextType, int controlId, std::span<const SHelpTopic> topics)
{
    if (contextType != HELPINFO_WINDOW)
        return TRUE;
    const auto found = std::find_if(topics.begin(), topics.end(),
                                    [controlId](const SHelpTopic& t) { return t.nControlId == controlId; });
    // A control without an entry still gets the file, opened without a topic.
    return OpenHelp(owner, file, found != topics.end() ? found->dwTopic : 0);
}

int HelpControlId(const QWidget* widget, const QWidget* top)
{
    for (; widget != nullptr; widget = widget->parentWidget()) {
        // The inner parts of a compound control may carry no id, so the nearest parent that has
        // one answers. The top widget itself is examined before the climb stops.
        const QVariant id = widget->property("controlId");
        if (id.isValid())
            return id.toInt();
        if (widget == top)
            break;
    }
    return 0;
}

void InstallHelpKey(QWidget& dialog, EHelpFile file, std::vector<SHelpTopic> topics)
{
    // The dialog owns the filter as its QObject parent. After a second call for the same dialog,
    // the filter installed last sees the key first.
    new orvane_help::CHelpKeyFilter(dialog, file, std::move(topics));
}
