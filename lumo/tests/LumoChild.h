#pragma once
// A program started by a process test with an environment of the test's own, its standard output
// and error on one pipe that the test reads line by line; killed when the object goes.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace lumo_test {

class LumoChild {
public:
    using Clock = std::chrono::steady_clock;

    // env replaces the test's environment entirely; with ownGroup the child leads a process group.
    LumoChild(const std::filesystem::path& program, const std::vector<std::string>& args,
              const std::map<std::string, std::string>& env, bool ownGroup = false)
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return;
        m_out = fds[0];
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        // The test's own signal mask and ignored signals are not the program's.
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes, &none);
        sigset_t all;
        sigfillset(&all);
        posix_spawnattr_setsigdefault(&attributes, &all);
        short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
        if (ownGroup) {
            posix_spawnattr_setpgroup(&attributes, 0);
            flags |= POSIX_SPAWN_SETPGROUP;
            m_bGroup = true;
        }
        posix_spawnattr_setflags(&attributes, flags);
        std::vector<std::string> allArgs{program.string()};
        allArgs.insert(allArgs.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : allArgs)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> entries;
        for (const auto& [name, value] : env)
            entries.push_back(name + "=" + value);
        std::vector<char*> envp;
        for (std::string& e : entries)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        if (posix_spawn(&m_pid, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0)
            m_pid = -1;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
    }
    ~LumoChild()
    {
        if (m_pid > 0) {
            ::kill(m_bGroup ? -m_pid : m_pid, SIGKILL);
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0)
            ::close(m_out);
    }
    LumoChild(const LumoChild&) = delete;
    LumoChild& operator=(const LumoChild&) = delete;

    bool Started() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }

    // Reads output until a line holds text; false when the output ended or the time ran out.
    bool WaitForLine(const std::string& text, std::chrono::milliseconds timeout)
    {
        const auto deadline = Clock::now() + timeout;
        for (;;) {
            for (; m_nScanned < m_lines.size(); ++m_nScanned) {
                if (m_lines[m_nScanned].find(text) != std::string::npos) {
                    ++m_nScanned;
                    return true;
                }
            }
            if (!ReadSome(deadline))
                return false;
        }
    }
    // Whether any line read so far holds text.
    bool HasLine(const std::string& text) const
    {
        for (const std::string& line : m_lines)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

    void Signal(int signal) { ::kill(m_pid, signal); }
    void SignalGroup(int signal) { ::kill(-m_pid, signal); }

    // Reads the output to its end and reaps the program: its exit code, -1 when it did not exit
    // normally, -2 when it had not ended within the timeout (it is killed then).
    int WaitForExit(std::chrono::milliseconds timeout)
    {
        const auto deadline = Clock::now() + timeout;
        while (ReadSome(deadline)) {
        }
        int status = 0;
        if (Clock::now() >= deadline && ::waitpid(m_pid, &status, WNOHANG) != m_pid) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(std::exchange(m_pid, -1), nullptr, 0);
            return -2;
        }
        if (::waitpid(m_pid, &status, 0) != m_pid) {
            m_pid = -1;
            return -1;
        }
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Everything read so far, one line each.
    std::string Output() const
    {
        std::string text;
        for (const std::string& line : m_lines)
            text += line + "\n";
        return text + m_partial;
    }
    const std::vector<std::string>& Lines() const { return m_lines; }

private:
    // False at the end of the output or the deadline.
    bool ReadSome(Clock::time_point deadline)
    {
        if (m_out < 0)
            return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd pfd{m_out, POLLIN, 0};
        if (::poll(&pfd, 1, static_cast<int>(left)) != 1)
            return false;
        char chunk[4096];
        const ssize_t n = ::read(m_out, chunk, sizeof chunk);
        if (n <= 0) {
            if (!m_partial.empty())
                m_lines.push_back(std::exchange(m_partial, {}));
            ::close(std::exchange(m_out, -1));
            return false;
        }
        m_partial.append(chunk, static_cast<size_t>(n));
        for (size_t end; (end = m_partial.find('\n')) != std::string::npos;) {
            m_lines.push_back(m_partial.substr(0, end));
            m_partial.erase(0, end + 1);
        }
        return true;
    }

    pid_t m_pid = -1;
    bool m_bGroup = false;
    int m_out = -1;
    std::vector<std::string> m_lines;
    std::string m_partial;
    size_t m_nScanned = 0;
};

}  // namespace lumo_test
