#pragma once
// The C interface's border: no C++ exception may leave an exported function, so each body is a
// function-try-block whose handler returns the function's error result.

#include <cerrno>
#include <new>
#include <system_error>

namespace nubo {

// Inside a handler: the error number of the exception being handled; a thread or a socket call
// that failed has its own, anything else (a failed allocation) counts as ENOMEM.
inline int CurrentErrorNumber() noexcept
{
    try {
        throw;
    } catch (const std::system_error& e) {
        return e.code().value() != 0 ? e.code().value() : ENOMEM;
    } catch (...) {
        return ENOMEM;
    }
}

}  // namespace nubo
