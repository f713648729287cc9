/*
 * Holds one error code per thread, zero until that thread first sets it.
 */
#include "platform/LastError.h"

namespace platform {

namespace {

thread_local uint32_t t_nLastError = 0;

}  // namespace

void SetLastError(uint32_t nError)
{
    t_nLastError = nError;
}

uint32_t GetLastError()
{
    return t_nLastError;
}

}  // namespace platform
