/*
 * Carries termination signals from a handler to ordinary code through a non-blocking pipe.
 * Installation publishes the write end for the handler first and the read end for callers last;
 * Take then drains the pipe.
 */
#include "platform/TerminationSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

namespace platform {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

std::atomic<int> g_writeEnd{-1};
std::atomic<int> g_readEnd{-1};

extern "C" void OnTerminationSignal(int signal)
{
    // The write may change errno, which the interrupted code could be about to read.
    const int saved = errno;
    const int fd = g_writeEnd.load(std::memory_order_relaxed);
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(signal);
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = saved;
}

int InstallOnce()
{
    int fds[2];
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0)
        return -1;
    // Stored before any handler is installed, so even the first signal finds the pipe.
    g_writeEnd.store(fds[1]);
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kSignals) {
        if (::sigaction(signal, &action, nullptr) != 0) {
            const int error = errno;
            // Handlers already installed must stop using the descriptor before it is closed and
            // its number reused.
            g_writeEnd.store(-1);
            ::close(fds[0]);
            ::close(fds[1]);
            errno = error;
            return -1;
        }
    }
    g_readEnd.store(fds[0]);
    return fds[0];
}

}  // namespace

int TerminationSignals::Install()
{
    static std::once_flag once;
    static int error = 0;
    // A failed installation is not retried; its errno is kept so that later calls report the same
    // error.
    std::call_once(once, [] {
        if (InstallOnce() < 0)
            error = errno;
    });
    const int fd = g_readEnd.load();
    if (fd < 0)
        errno = error;
    return fd;
}

int TerminationSignals::Descriptor()
{
    return g_readEnd.load();
}

int TerminationSignals::Take()
{
    const int fd = g_readEnd.load();
    if (fd < 0)
        return 0;
    int last = 0;
    unsigned char bytes[64];
    for (;;) {
        const ssize_t n = ::read(fd, bytes, sizeof bytes);
        if (n > 0) {
            // Bytes arrive in the order written, so SIGINT (2) followed by SIGTERM (15) gives 15.
            last = bytes[n - 1];
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return last;
    }
}

}  // namespace platform
