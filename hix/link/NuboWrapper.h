#pragma once
// The one process-wide lock around every call into Nubo that addresses a controller board: Nubo
// keeps one reply buffer and one last-error word for all boards and takes no locks itself. It is
// the innermost lock of the communication layer, held for one Nubo call (or one long exchange)
// and never while posting or calling out.

#include <chrono>
#include <optional>
#include <string>

#include "platform/Sync.h"

class CNuboWrapper {
public:
    static constexpr int kLongReadTimeoutSeconds = 15;   // loading a script on the controller
    static constexpr int kReadTimeoutSeconds = 2;        // every other command

    // The one instance, made on the first call (from any thread) and kept until the process ends.
    static CNuboWrapper& GetInstance();

    virtual ~CNuboWrapper() = default;
    CNuboWrapper(const CNuboWrapper&) = delete;
    CNuboWrapper& operator=(const CNuboWrapper&) = delete;

    // close_sharc on the board, under the lock; its result.
    int CloseBoard(int board);
    // One Forth line with a 15 s read time-out, under the lock: a copy of a non-empty reply that
    // reached its end (" ok", " compiled" or a caret), or nothing. A reply cut before its end is
    // no result; its text goes to *pstrCut when given, else *pstrCut is left empty. The board's
    // read time-out is 2 s again afterwards, whatever came back. Tests shorten both.
    std::optional<std::string> SendTextLongTimeout(
        int board, const char* text,
        std::chrono::microseconds longTimeout = std::chrono::seconds(kLongReadTimeoutSeconds),
        std::chrono::microseconds readTimeout = std::chrono::seconds(kReadTimeoutSeconds),
        std::string* pstrCut = nullptr);

    // Callers enter it around single Nubo calls (open_sharc, close_sharc, make_me_boss,
    // sforth_text with sforth_lasterr).
    platform::CriticalSection m_csLock;

private:
    CNuboWrapper() = default;
};
