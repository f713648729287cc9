#pragma once
// The board's side of the Forth console over UDP: echoes each line and answers it with " ok",
// " compiled" or an error as scripted, records everything that arrived, and lets tests wait for
// what they expect instead of sleeping.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/Net.h"

namespace sim {

using Clock = std::chrono::steady_clock;

struct ReceivedDatagram {
    std::string bytes;
    platform::Ipv4Endpoint source;
    Clock::time_point arrival;
};

// What the console sends for a line T.
class Behaviour {
public:
    static Behaviour Answer(std::string answer);              // T "\n" answer " ok\n"
    static Behaviour Compiled();                              // T "\n compiled\n"
    static Behaviour Error(std::string message);              // T "\n " message " ^"
    static Behaviour Raw(std::vector<std::string> datagrams); // exactly these, in order (none: silence)
    static Behaviour Silent();                                // no reply
    // T "\n" answer " ok\n" with the answer computed for the line, on the console's thread.
    using Computed = std::function<std::string(std::string_view line, const platform::Ipv4Endpoint& from)>;
    static Behaviour Compute(Computed compute);
    // As Compute, on the console's background thread: a slow answer (a file fetch) does not keep
    // the console from answering the lines that follow. Background answers go out in turn.
    static Behaviour ComputeInBackground(Computed compute);
    // The reply chosen for the line on the console's background thread, as one of the plain
    // behaviours above (a background one among them answers with an empty " ok").
    using Chosen = std::function<Behaviour(std::string_view line, const platform::Ipv4Endpoint& from)>;
    static Behaviour ChooseInBackground(Chosen choose);
    // T "\n" answer " ok\n" unless a script answers the line: what a line check returns for a line
    // it took, with what the line printed.
    static Behaviour Default(std::string answer);
    // The datagrams computed for the line, sent as they are, on the console's thread.
    using ComputedRaw = std::function<std::vector<std::string>(std::string_view line)>;
    static Behaviour ComputeRaw(ComputedRaw compute);

    // The first `times` lines it applies to get no reply at all.
    Behaviour SilentFor(int times) &&;

private:
    friend class ForthConsole;
    enum class Kind { Answer, Compiled, Error, Raw, Compute, Background, ChooseInBackground, Default, ComputeRaw };
    bool InBackground() const { return m_kind == Kind::Background || m_kind == Kind::ChooseInBackground; }
    Kind m_kind = Kind::Answer;
    std::string m_text;
    Computed m_compute;
    Chosen m_choose;
    ComputedRaw m_computeRaw;
    std::vector<std::string> m_datagrams;
    int m_nSilentLeft = 0;
};

class ForthConsole {
public:
    // Logic for tests: the datagrams to send for a line, or nullopt to leave it to the scripts;
    // called on the console's thread.
    using Responder =
        std::function<std::optional<std::vector<std::string>>(std::string_view line, const platform::Ipv4Endpoint& from)>;
    // Sees every line before the responder and the scripts, on the console's thread; a behaviour
    // it returns is the reply (the controller's own checks of the text it is given), except a
    // Default one, which answers only when no responder or script does.
    using LineCheck =
        std::function<std::optional<Behaviour>(std::string_view line, const platform::Ipv4Endpoint& from)>;
    // Told each exchange, on the console's thread (the program's --transcript).
    using Observer = std::function<void(const ReceivedDatagram& datagram, const std::vector<std::string>& replies)>;

    static constexpr size_t kDefaultHistoryLines = 10'000;
    static constexpr size_t kDefaultHistoryBytes = 4 << 20;

    ForthConsole();
    ~ForthConsole();
    ForthConsole(const ForthConsole&) = delete;
    ForthConsole& operator=(const ForthConsole&) = delete;

    // Binds the console socket (port 0: a free one) and starts answering; 0 or errno.
    int Start(const platform::Ipv4Endpoint& local);
    void Stop();
    uint16_t GetPort() const;
    platform::Ipv4Endpoint GetEndpoint() const;

    // Scripts. An exact line wins over the others; of several prefixes or matches the one set
    // last wins.
    void SetAnswer(const std::string& line, std::string answer);
    void ScriptLine(const std::string& line, Behaviour behaviour);
    void ScriptPrefix(const std::string& prefix, Behaviour behaviour);
    void ScriptMatch(std::function<bool(std::string_view)> matches, Behaviour behaviour);
    // Wins over every other script (a fault a test asked for).
    void ScriptFirst(std::function<bool(std::string_view)> matches, Behaviour behaviour);
    void SetSilent(bool bSilent);   // no reply to anything while set
    void SetResponder(Responder responder);
    void SetLineCheck(LineCheck check);
    void SetObserver(Observer observer);   // told of each datagram and its replies just before they are sent

    // How much of what arrived is kept: the last `lines` lines and datagrams, and of those
    // datagrams no more than `bytes` (the newest is always kept). Older ones are dropped at once.
    void SetHistoryLimits(size_t lines, size_t bytes = kDefaultHistoryBytes);

    // What arrived, as far as it is kept.
    std::vector<ReceivedDatagram> Datagrams() const;
    std::vector<std::string> Lines() const;   // every datagram but claims, without its final "\n" or "\r"
    int ClaimCount() const;                   // datagrams that contained "make-me-boss"

    // true as soon as such a line has arrived (also before the call, while it is kept); false
    // after the time-out.
    bool WaitForLine(std::string_view line, std::chrono::milliseconds timeout);
    bool WaitForLine(const std::function<bool(std::string_view)>& predicate, std::chrono::milliseconds timeout);
    bool WaitForDatagrams(size_t count, std::chrono::milliseconds timeout);   // counts all that arrived
    // Returns once everything sent to the console before the call has been recorded.
    bool Flush(std::chrono::milliseconds timeout);

    // The controller's tick counter, 20000 ticks a second since Start.
    uint32_t Ticks() const;

private:
    struct BackgroundAnswer {
        Behaviour behaviour;   // one of the background kinds
        ReceivedDatagram datagram;
        std::string line;
        bool bTimestamps = false;
    };

    void Run(std::stop_token stop);
    void RunBackground(std::stop_token stop);
    void Handle(ReceivedDatagram datagram);
    // With m_mutex held.
    void Record(const ReceivedDatagram& datagram, const std::string* line);
    void Trim();
    void Reply(const ReceivedDatagram& datagram, const std::vector<std::string>& replies);
    Behaviour Select(const std::string& line, const std::optional<std::string>& fallback);
    std::vector<std::string> Apply(const Behaviour& behaviour, const std::string& line,
                                   const platform::Ipv4Endpoint& from, bool bTimestamps) const;

    platform::UdpSocket m_socket;
    platform::UdpSocket m_flushSocket;   // marks sent through it are not recorded
    platform::Ipv4Endpoint m_endpoint;
    platform::Ipv4Endpoint m_flushEndpoint;
    platform::Poll m_poll;
    Clock::time_point m_start = Clock::now();

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<ReceivedDatagram> m_datagrams;
    std::deque<std::string> m_lines;
    size_t m_nHistoryLines = kDefaultHistoryLines;
    size_t m_nHistoryBytes = kDefaultHistoryBytes;
    size_t m_nDatagramBytes = 0;   // of the datagrams kept
    size_t m_nDatagramsSeen = 0;
    int m_nClaims = 0;
    bool m_bSilent = false;
    bool m_bTimestamps = false;               // "timestamp-echo-on" arrived
    std::map<std::string, Behaviour> m_exact;
    std::vector<std::pair<std::function<bool(std::string_view)>, Behaviour>> m_matches;
    std::vector<std::pair<std::function<bool(std::string_view)>, Behaviour>> m_firstMatches;
    Responder m_responder;
    LineCheck m_lineCheck;
    Observer m_observer;
    uint64_t m_nFlushSent = 0;
    uint64_t m_nFlushSeen = 0;
    std::deque<BackgroundAnswer> m_background;   // waiting for the background thread
    std::condition_variable_any m_backgroundReady;

    // Last: stopped and joined before the members above go away.
    std::jthread m_backgroundThread;
    std::jthread m_thread;
};

}  // namespace sim
