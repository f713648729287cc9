/*
 * Wraps Qt's event delivery so that, once armed, an exception from an event handler is reported
 * and ends the event loop instead of travelling on through Qt.
 */
#include "app/LumoQApplication.h"

#include <atomic>
#include <exception>

#include "app/ThreadExceptionHandlr.h"

namespace App {

namespace {
std::atomic<bool> g_bArmed{false};
std::atomic<bool> g_bCaught{false};
}  // namespace

CLumoQApplication::CLumoQApplication(int& argc, char** argv) : QApplication(argc, argv) {}

CLumoQApplication::~CLumoQApplication() = default;

bool CLumoQApplication::notify(QObject* receiver, QEvent* event)
{
    if (!g_bArmed.load())
        return QApplication::notify(receiver, event);
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        g_bCaught = true;
        ThreadExceptionHandlr::OnUiThreadException(std::current_exception());
        // This is QCoreApplication::exit, not the C function: it tells the event loop to end and
        // returns, so notify still finishes normally.
        exit(kExceptionExitCode);
    }
    return false;
}

void CLumoQApplication::Arm(bool bArmed) { g_bArmed = bArmed; }

bool CLumoQApplication::IsArmed() { return g_bArmed.load(); }

bool CLumoQApplication::ExceptionCaught() { return g_bCaught.load(); }

void CLumoQApplication::ResetExceptionCaughtForTesting() { g_bCaught = false; }

}  // namespace App
