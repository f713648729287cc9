#pragma once

// A program started as a child process with its standard output and error on one pipe, for
// tests that run lumo-controller-sim as the run script does; killed when the object goes.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/Net.h"

extern char** environ;

namespace sim_test {

class ProgramChild {
public:
    static constexpr int64_t kWaitUs = 10'000'000;

    ProgramChild(const std::string& program, const std::vector<std::string>& args)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        m_out = fds[0];
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        std::vector<std::string> all{program};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
    }
    ~ProgramChild()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0)
            close(m_out);
    }
    ProgramChild(const ProgramChild&) = delete;
    ProgramChild& operator=(const ProgramChild&) = delete;

    bool Started() const { return m_pid > 0; }

    // The next output line without its "\n"; "<eof>" or "<timeout>" otherwise.
    std::string ReadLine()
    {
        for (;;) {
            if (const size_t end = m_buffered.find('\n'); end != std::string::npos) {
                std::string line = m_buffered.substr(0, end);
                m_buffered.erase(0, end + 1);
                return line;
            }
            if (platform::Poll::WaitReadable(m_out, kWaitUs) != 1)
                return "<timeout>";
            char chunk[256];
            const ssize_t n = read(m_out, chunk, sizeof chunk);
            if (n <= 0)
                return m_buffered.empty() ? "<eof>" : std::exchange(m_buffered, {});
            m_buffered.append(chunk, size_t(n));
        }
    }

    void Signal(int signal) { kill(m_pid, signal); }

    // The exit code, or -1 when it did not exit normally.
    int Wait()
    {
        int status = 0;
        const pid_t pid = std::exchange(m_pid, -1);
        if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
            return -1;
        return WEXITSTATUS(status);
    }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    std::string m_buffered;
};

}  // namespace sim_test
