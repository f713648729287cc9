/*
 * Checks that SIGTERM, SIGINT and SIGHUP, once installed, appear as readable data on a descriptor
 * that a poll can watch. Install may be repeated and gives the same descriptor; Take returns a
 * pending signal, or 0 if there is none, and leaves the descriptor unreadable. Each body runs in a
 * forked child and answers through its exit code.
 */
#include "platform/TerminationSignals.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/Net.h"

namespace {

using platform::TerminationSignals;

// In a child process, so that the test program keeps its own reaction to the signals. Exit codes
// tell which step failed.
int InChild(int (*body)())
{
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    // _exit leaves without running the exit handlers inherited from the test program, and the
    // child does not return into the remaining tests.
    if (child == 0)
        ::_exit(body());
    int status = 0;
    if (::waitpid(child, &status, 0) != child)
        return -1;
    // Exit codes end at 255, so adding 1000 keeps death by a signal apart: SIGTERM, 15, gives
    // 1015.
    if (WIFSIGNALED(status))
        return 1000 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

TEST(TerminationSignals, EachSignalWakesTheReaderInsteadOfEndingTheProcess)
{
    EXPECT_EQ(InChild([] {
        const int fd = TerminationSignals::Install();
        if (fd < 0 || TerminationSignals::Descriptor() != fd || TerminationSignals::Install() != fd)
            return 10;
        if (TerminationSignals::Take() != 0)
            return 11;
        // The offsets 20, 40 and 60 keep step and signal readable from one code: SIGINT, 2, gives
        // 22, 42 or 62.
        for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
            ::raise(signal);
            if (platform::Poll::WaitReadable(fd, 10'000'000) != 1)
                return 20 + signal;
            if (TerminationSignals::Take() != signal)
                return 40 + signal;
            if (platform::Poll::WaitReadable(fd, 0) == 1)
                return 60 + signal;
        }
        return 0;
    }), 0);
}

TEST(TerminationSignals, ManySignalsNeitherBlockNorLoseTheWakeUp)
{
    EXPECT_EQ(InChild([] {
        const int fd = TerminationSignals::Install();
        if (fd < 0)
            return 10;
        // Far more than the pipe holds: the handler never blocks, one byte is enough to wake.
        for (int i = 0; i < 100'000; ++i)
            ::raise(SIGHUP);
        ::raise(SIGTERM);
        if (platform::Poll::WaitReadable(fd, 10'000'000) != 1)
            return 11;
        const int last = TerminationSignals::Take();
        // Either signal is accepted, as the test does not fix which one is reported after such a
        // flood.
        return last == SIGHUP || last == SIGTERM ? 0 : 12;
    }), 0);
}

TEST(TerminationSignals, NothingIsInstalledBeforeTheFirstCall)
{
    EXPECT_EQ(InChild([] { return TerminationSignals::Descriptor() == -1 && TerminationSignals::Take() == 0 ? 0 : 1; }), 0);
}

}  // namespace
