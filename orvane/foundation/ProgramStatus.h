#pragma once
// What the two programs' shells share: their status lines on standard error and the watch on the
// termination signals that lets the event loop end the program in order.

#include <functional>
#include <memory>
#include <string_view>

class QSocketNotifier;

// Writes "<program>: <text>" as one line on standard error, at once.
void SayProgramStatus(std::string_view program, std::wstring_view text);

// Installs the termination signals' handlers and watches their pipe from the event loop of the
// calling (user-interface) thread, which runs onSignal on each wake-up. Without the handlers the
// program says so and the signals end it at once: null.
std::unique_ptr<QSocketNotifier> WatchTerminationSignals(std::string_view program, std::function<void()> onSignal);
