#pragma once
// Keeps the machine from sleeping or going idle while the hardware runs: an inhibitor lock of
// systemd-logind ("sleep:idle", "Hardware running") over the system bus, held until Release.
// Without a system bus or logind nothing is held; that is logged once.
//
// Threads: the user-interface thread.

#include <functional>
#include <string_view>

namespace App {

class CKeepAwake {
public:
    using Logger = std::function<void(std::wstring_view)>;
    explicit CKeepAwake(Logger log);
    ~CKeepAwake();
    CKeepAwake(const CKeepAwake&) = delete;
    CKeepAwake& operator=(const CKeepAwake&) = delete;

    // Takes the lock when not held; true when held afterwards.
    bool Acquire();
    // Gives the lock back; nothing when none is held.
    void Release();
    bool IsHeld() const { return m_fd >= 0; }
    // Whether a request was made and not released since (held or not).
    bool IsRequested() const { return m_bRequested; }

private:
    Logger m_log;
    int m_fd = -1;              // the inhibitor's descriptor
    bool m_bRequested = false;
    bool m_bUnavailableLogged = false;
};

}  // namespace App
