#include "hix/link/NuboWrapper.h"

#include <mutex>

#include "nubo/Nubo.h"

CNuboWrapper& CNuboWrapper::GetInstance()
{
    // A function-local static: the language makes its first construction thread-safe.
    static CNuboWrapper instance;
    return instance;
}

int CNuboWrapper::CloseBoard(int board)
{
    std::lock_guard lock(m_csLock);
    return close_sharc(board);
}

namespace {

void SetReadTimeout(int board, std::chrono::microseconds timeout)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout);
    set_read_timeout(board, static_cast<int>(seconds.count()), static_cast<int>((timeout - seconds).count()));
}

}  // namespace

std::optional<std::string> CNuboWrapper::SendTextLongTimeout(int board, const char* text,
                                                             std::chrono::microseconds longTimeout,
                                                             std::chrono::microseconds readTimeout,
                                                             std::string* pstrCut)
{
    if (pstrCut != nullptr)
        pstrCut->clear();
    std::lock_guard lock(m_csLock);
    SetReadTimeout(board, longTimeout);
    std::optional<std::string> copy;
    // The reply lives in Nubo's one buffer and its class in the last-error word: both are read
    // before the lock is left.
    if (const char* reply = sforth_text(board, text); reply != nullptr && reply[0] != '\0')
        copy = std::string(reply);
    const int nReplyClass = sforth_lasterr();
    SetReadTimeout(board, readTimeout);
    // Without " ok", " compiled" or a caret the reply was cut short: its text is no result.
    if (copy && (nReplyClass == NUBO_REPLY_INCOMPLETE || nReplyClass == NUBO_REPLY_NONE)) {
        if (pstrCut != nullptr)
            *pstrCut = std::move(*copy);
        return std::nullopt;
    }
    return copy;
}
