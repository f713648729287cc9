/*
 * Sends each line to the installed sink or, without one, to standard error if the environment asks
 * for it.
 */
#include "platform/DebugOutput.h"

#include "platform/Text.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace platform {

namespace {

struct SinkState {
    std::mutex mutex;
    DebugOutputSink sink;
};

// Never destroyed: lines may be written from other statics' destructors.
SinkState& State()
{
    static SinkState* state = new SinkState;
    return *state;
}

bool Enabled()
{
    return std::getenv("LUMO_DEBUG_OUTPUT") != nullptr;
}

}  // namespace

void DebugOutput(std::wstring_view line)
{
    SinkState& state = State();
    // The lock is held while the sink runs, so a sink must not call back into this file's
    // functions.
    std::lock_guard lock(state.mutex);
    if (state.sink) {
        state.sink(line);
        return;
    }
    if (!Enabled())
        return;
    // A newline is added only when missing, so "a" and "a\n" both print one line.
    std::string text = ToUtf8(line);
    if (text.empty() || text.back() != '\n')
        text.push_back('\n');
    std::fwrite(text.data(), 1, text.size(), stderr);
}

void SetDebugOutputSinkForTesting(DebugOutputSink sink)
{
    SinkState& state = State();
    std::lock_guard lock(state.mutex);
    state.sink = std::move(sink);
}

}  // namespace platform
