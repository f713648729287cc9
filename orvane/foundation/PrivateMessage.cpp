#include "orvane/foundation/PrivateMessage.h"

#include <mutex>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>
#include <QWidget>

#include "zam/TWin.h"

namespace {

QEvent::Type PrivateMessageType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

class CPrivateMessageEvent : public QEvent {
public:
    CPrivateMessageEvent(UINT message, WPARAM wParam, LPARAM lParam)
        : QEvent(PrivateMessageType()), m_nMessage(message), m_wParam(wParam), m_lParam(lParam)
    {
    }

    UINT m_nMessage;
    WPARAM m_wParam;
    LPARAM m_lParam;
    LRESULT m_lResult = 0;
};

// Hands private messages to the receiver of the widget's own window, so windows need no event
// override of their own.
class CPrivateMessageFilter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != PrivateMessageType())
            return false;
        auto* message = static_cast<CPrivateMessageEvent*>(event);
        auto* widget = qobject_cast<QWidget*>(watched);
        CTWin* win = widget != nullptr ? CTWin::FromWidget(widget) : nullptr;
        if (win != nullptr && win->GetWidget() == widget) {
            if (auto* receiver = dynamic_cast<IPrivateMessageReceiver*>(win))
                message->m_lResult = receiver->OnPrivateMessage(message->m_nMessage, message->m_wParam, message->m_lParam);
        }
        return true;
    }
};

// Held by a thread while it hands a delivery to Qt's queue, and by the widget's thread while it
// takes the delivery out: the message's words then pass through a lock ThreadSanitizer sees,
// not only through Qt's queue, whose own locks it cannot see.
std::mutex g_crossThreadPosts;

// Installed once per widget: installing it again only moves it to the front.
void Watch(QWidget* widget)
{
    static CPrivateMessageFilter* filter = new CPrivateMessageFilter;   // lives as long as the program
    widget->installEventFilter(filter);
}

}  // namespace

LRESULT SendPrivateMessage(QWidget* widget, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (widget == nullptr)
        return 0;
    Watch(widget);
    CPrivateMessageEvent event(message, wParam, lParam);
    QCoreApplication::sendEvent(widget, &event);
    return event.m_lResult;
}

void PostPrivateMessage(QWidget* widget, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (widget == nullptr)
        return;
    if (QThread::currentThread() != widget->thread()) {
        // From another thread: the widget may be touched only on its own, so the delivery goes
        // there as a queued call, dropped when the widget is gone by then.
        std::lock_guard handing(g_crossThreadPosts);
        QMetaObject::invokeMethod(
            widget,
            [widget, message, wParam, lParam] {
                { std::lock_guard taking(g_crossThreadPosts); }
                SendPrivateMessage(widget, message, wParam, lParam);
            },
            Qt::QueuedConnection);
        return;
    }
    Watch(widget);
    QCoreApplication::postEvent(widget, new CPrivateMessageEvent(message, wParam, lParam));
}
