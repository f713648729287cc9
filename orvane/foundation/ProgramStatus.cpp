/*
 * Writes a program's status lines to standard error and turns termination signals, which show up
 * as readable data on a descriptor, into a callback run by Qt's event loop.
 */
#include "orvane/foundation/ProgramStatus.h"

#include <QObject>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/Format.h"
#include "platform/TerminationSignals.h"
#include "platform/Text.h"

void SayProgramStatus(std::string_view program, std::wstring_view text)
{
    const std::string line = std::string(program) + ": " + platform::ToUtf8(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

std::unique_ptr<QSocketNotifier> WatchTerminationSignals(std::string_view program, std::function<void()> onSignal)
{
    const int fd = platform::TerminationSignals::Install();
    // errno is read before any other call can overwrite it.
    if (fd < 0) {
        SayProgramStatus(program, platform::Format(L"termination signals cannot be caught (%S); they end the program at once",
                                                   std::strerror(errno)));
        return nullptr;
    }
    auto notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    // The notifier is also the connection's context, so destroying the returned object ends the
    // watch and frees onSignal.
    QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(), [onSignal = std::move(onSignal)] { onSignal(); });
    return notifier;
}
