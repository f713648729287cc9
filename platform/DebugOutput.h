#pragma once
// The debugger output of the Windows design: diagnostic lines that nobody sees unless asked for.
// Silent unless LUMO_DEBUG_OUTPUT is set in the environment; then each line goes to standard
// error as UTF-8.

#include <functional>
#include <string_view>

namespace platform {

void DebugOutput(std::wstring_view line);

// Tests capture the lines instead; an empty function restores the normal sink.
using DebugOutputSink = std::function<void(std::wstring_view line)>;
void SetDebugOutputSinkForTesting(DebugOutputSink sink);

}  // namespace platform
