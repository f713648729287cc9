#pragma once
// A program's endpoint on the desktop bus, read on the user-interface thread: every message that
// arrives goes to the handler registered for its name; a message no handler takes is dropped.
// User-interface thread only: the handlers are called there, from the event loop.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/DesktopBus.h"

class QSocketNotifier;

class CDesktopMessages {
public:
    // Called on the user-interface thread with each message of its name.
    using Handler = std::function<void(const platform::DesktopMessage&)>;

    CDesktopMessages();
    ~CDesktopMessages();
    CDesktopMessages(const CDesktopMessages&) = delete;
    CDesktopMessages& operator=(const CDesktopMessages&) = delete;

    // Opens the program's endpoint (DesktopBus::Open) and starts reading it from the event loop;
    // 0 or the errno of the open.
    int Open(std::string_view program);
    // Stops reading and closes the endpoint; the handlers stay.
    void Close();
    bool IsOpen() const { return m_bus.IsOpen(); }

    // Registers the handler of a message name, replacing one registered before; an empty handler
    // removes it. A handler may register, remove and close while it runs.
    void On(std::wstring_view name, Handler handler);

    // The endpoint, for sending and for CAppPrefPersistence::SetDesktopBus.
    platform::DesktopBus& Bus() { return m_bus; }

    // Handles every message waiting; what the event loop does when the endpoint is readable.
    void Dispatch();

private:
    platform::DesktopBus m_bus;
    std::unique_ptr<QSocketNotifier> m_notifier;   // on the endpoint's descriptor while open
    std::unique_ptr<QSocketNotifier> m_retired;    // one closed from inside its own signal
    std::map<std::wstring, Handler, std::less<>> m_handlers;
    int m_nDispatching = 0;                         // depth of Dispatch calls under way
};
