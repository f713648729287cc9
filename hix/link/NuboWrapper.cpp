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

std::optional<std::string> CNuboWrapper::SendTextLongTimeout(int board, const char* text)
{
    std::lock_guard lock(m_csLock);
    set_read_timeout(board, kLongReadTimeoutSeconds, 0);
    std::optional<std::string> copy;
    // The reply lives in Nubo's one buffer: it is copied before the lock is left.
    if (const char* reply = sforth_text(board, text); reply != nullptr && reply[0] != '\0')
        copy = std::string(reply);
    set_read_timeout(board, kReadTimeoutSeconds, 0);
    return copy;
}
