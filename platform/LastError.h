#pragma once
// The calling thread's last error code, as the Win32 layer kept it: set by an operation that
// fails, read by its caller.

#include <cstdint>

namespace platform {

void SetLastError(uint32_t nError);
uint32_t GetLastError();

}  // namespace platform
