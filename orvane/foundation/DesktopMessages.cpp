/*
 * Connects a desktop bus endpoint to the Qt event loop: a socket notifier on the endpoint's
 * descriptor calls Dispatch, which drains the waiting messages into handlers looked up by name.
 * Handlers may close or reopen the endpoint while they run, so a depth count tells Close when the
 * notifier must outlive its own signal.
 */
#include "orvane/foundation/DesktopMessages.h"

#include <QObject>
#include <QSocketNotifier>

#include <utility>

CDesktopMessages::CDesktopMessages() = default;

CDesktopMessages::~CDesktopMessages()
{
    Close();
}

int CDesktopMessages::Open(std::string_view program)
{
    Close();
    // A retired notifier may go only when no Dispatch is under way.
    if (m_nDispatching == 0)
        m_retired.reset();
    if (const int error = m_bus.Open(program); error != 0)
        return error;
    m_notifier = std::make_unique<QSocketNotifier>(m_bus.Descriptor(), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { Dispatch(); });
    return 0;
}

void CDesktopMessages::Close()
{
    if (m_notifier) {
        // Reading stops before the bus closes the descriptor being watched.
        m_notifier->setEnabled(false);
        // A handler that closes runs inside the notifier's own signal: that notifier lives on.
        if (m_nDispatching > 0)
            m_retired = std::move(m_notifier);
        else
            m_notifier.reset();
    }
    m_bus.Close();
}

void CDesktopMessages::On(std::wstring_view name, Handler handler)
{
    if (!handler) {
        if (const auto it = m_handlers.find(name); it != m_handlers.end())
            m_handlers.erase(it);
        return;
    }
    m_handlers.insert_or_assign(std::wstring(name), std::move(handler));
}

void CDesktopMessages::Dispatch()
{
    ++m_nDispatching;
    // Lowers the depth on every way out, an exception from a handler included.
    struct Leave {
        int& depth;
        ~Leave() { --depth; }
    } leave{m_nDispatching};
    // Checked again for each message, because a handler may have closed the endpoint.
    while (m_bus.IsOpen()) {
        const std::optional<platform::DesktopMessage> message = m_bus.Receive();
        if (!message)
            return;
        const auto it = m_handlers.find(message->name);
        if (it == m_handlers.end())
            continue;
        // A copy: the handler may replace or remove itself.
        const Handler handler = it->second;
        handler(*message);
    }
}
