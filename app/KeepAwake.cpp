/*
 * Acquire asks logind for an inhibitor and keeps a descriptor, which is the lock itself: logind
 * lifts the inhibition once every copy of it is closed. The request flag is kept apart from the
 * descriptor, so a failed Acquire still counts as requested until Release.
 */
#include "app/KeepAwake.h"

#include <unistd.h>

#include <string>
#include <utility>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QList>
#include <QVariant>

namespace App {

namespace {

// A bus that does not answer must not hold the window for long.
constexpr int kInhibitTimeoutMs = 2000;

}  // namespace

CKeepAwake::CKeepAwake(Logger log) : m_log(std::move(log)) {}

CKeepAwake::~CKeepAwake() { Release(); }

bool CKeepAwake::Acquire()
{
    m_bRequested = true;
    if (IsHeld())
        return true;
    QDBusConnection bus = QDBusConnection::systemBus();
    std::wstring strWhy;
    if (bus.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                                                           QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
        call << QStringLiteral("sleep:idle") << QStringLiteral("Lumo") << QStringLiteral("Hardware running") << QStringLiteral("block");
        // Blocks the calling thread until the answer or the timeout of 2000 ms.
        const QDBusMessage reply = bus.call(call, QDBus::Block, kInhibitTimeoutMs);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            const auto descriptor = qvariant_cast<QDBusUnixFileDescriptor>(reply.arguments().constFirst());
            if (descriptor.isValid()) {
                // The Qt object closes its own descriptor when it goes out of scope, so the lock
                // lives on only through this duplicate.
                m_fd = ::dup(descriptor.fileDescriptor());
                if (m_fd >= 0)
                    return true;
            }
        }
        strWhy = reply.errorMessage().toStdWString();
    } else {
        strWhy = L"no system bus";
    }
    if (!m_bUnavailableLogged && m_log) {
        m_bUnavailableLogged = true;
        m_log(L"The machine is not kept awake while the hardware runs (" + strWhy + L").");
    }
    return false;
}

void CKeepAwake::Release()
{
    m_bRequested = false;
    if (m_fd >= 0) {
        ::close(m_fd);
        // Back to -1, so that a second Release, or the destructor after one, does not close a
        // reused number.
        m_fd = -1;
    }
}

}  // namespace App
