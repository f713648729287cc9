#pragma once
// SIGTERM, SIGINT and SIGHUP (a logout, a service stop, Ctrl+C) turned into bytes on a pipe, so
// that the program's event loop ends it in order instead of the kernel killing it with its files
// unwritten and its links open.

namespace platform {

class TerminationSignals {
public:
    // Installs the handlers, once per process (later calls change nothing); the pipe's read end
    // (non-blocking, close-on-exec), or -1 with errno set when the pipe or a handler cannot be had.
    // Each signal writes its number as one byte; the handler does nothing but that write, which is
    // async-signal-safe, and a full pipe drops the byte (one waiting is enough to wake the reader).
    static int Install();
    // The read end once installed, else -1.
    static int Descriptor();
    // Reads every byte waiting without blocking; the last signal number among them, 0 when none.
    static int Take();
};

}  // namespace platform
