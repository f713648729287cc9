/*
 * Answers lines of text that arrive as UDP datagrams, according to scripts, and keeps a bounded
 * history of them. The console thread reads in Run and passes each datagram to Handle, which
 * records it, asks the line check and the responder, and otherwise has Select pick a Behaviour
 * that Apply turns into reply datagrams. Slow behaviours go through a queue to a second thread,
 * which ends in the same Apply and Reply. One mutex guards history, scripts and queue; it is
 * released while answers are computed and replies sent. Start must have succeeded before Flush can
 * work.
 */
#include "simulator/ForthConsole.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/Format.h"

namespace sim {

namespace {

// Larger than the biggest payload a UDP datagram can have over IPv4 (65507 bytes), so none is cut
// short.
constexpr size_t kMaxDatagram = 65536;
constexpr std::string_view kClaimWord = "make-me-boss";
constexpr std::string_view kTimestampsOn = "timestamp-echo-on";
constexpr size_t kMaxBackgroundWaiting = 16;   // beyond, a line for the background goes unanswered

}  // namespace

Behaviour Behaviour::Answer(std::string answer)
{
    Behaviour b;
    b.m_kind = Kind::Answer;
    b.m_text = std::move(answer);
    return b;
}

Behaviour Behaviour::Compiled()
{
    Behaviour b;
    b.m_kind = Kind::Compiled;
    return b;
}

Behaviour Behaviour::Error(std::string message)
{
    Behaviour b;
    b.m_kind = Kind::Error;
    b.m_text = std::move(message);
    return b;
}

Behaviour Behaviour::Raw(std::vector<std::string> datagrams)
{
    Behaviour b;
    b.m_kind = Kind::Raw;
    b.m_datagrams = std::move(datagrams);
    return b;
}

// A Raw behaviour without datagrams: Apply returns an empty list and Reply has nothing to send.
Behaviour Behaviour::Silent()
{
    return Raw({});
}

Behaviour Behaviour::Compute(Computed compute)
{
    Behaviour b;
    b.m_kind = Kind::Compute;
    b.m_compute = std::move(compute);
    return b;
}

Behaviour Behaviour::ComputeInBackground(Computed compute)
{
    Behaviour b;
    b.m_kind = Kind::Background;
    b.m_compute = std::move(compute);
    return b;
}

Behaviour Behaviour::ChooseInBackground(Chosen choose)
{
    Behaviour b;
    b.m_kind = Kind::ChooseInBackground;
    b.m_choose = std::move(choose);
    return b;
}

Behaviour Behaviour::Default(std::string answer)
{
    Behaviour b;
    b.m_kind = Kind::Default;
    b.m_text = std::move(answer);
    return b;
}

Behaviour Behaviour::ComputeRaw(ComputedRaw compute)
{
    Behaviour b;
    b.m_kind = Kind::ComputeRaw;
    b.m_computeRaw = std::move(compute);
    return b;
}

// Callable only on a temporary, as in Behaviour::Answer("1").SilentFor(2). The count is used up in
// Select, on the stored script, so it has no effect on a behaviour that a line check returns.
// Negative counts act as 0.
Behaviour Behaviour::SilentFor(int times) &&
{
    m_nSilentLeft = std::max(times, 0);
    return std::move(*this);
}

ForthConsole::ForthConsole() = default;

ForthConsole::~ForthConsole()
{
    Stop();
}

// May be called again to restart, since it stops the running threads first. On an error the
// sockets opened so far are closed and no thread is started. History and scripts are kept from one
// start to the next.
int ForthConsole::Start(const platform::Ipv4Endpoint& local)
{
    Stop();
    if (const int error = m_socket.Open(); error != 0)
        return error;
    if (const int error = m_socket.Bind(local); error != 0) {
        m_socket.Close();
        return error;
    }
    // For port 0 the system picks the port, so the real endpoint has to be read back.
    m_endpoint = m_socket.LocalEndpoint().value_or(local);
    if (const int error = m_flushSocket.Open(); error != 0) {
        m_socket.Close();
        return error;
    }
    // The marks get a socket and port of their own, because Handle tells them from console lines
    // by their source.
    if (const int error = m_flushSocket.Bind({m_endpoint.address, 0}); error != 0) {
        m_socket.Close();
        m_flushSocket.Close();
        return error;
    }
    m_flushEndpoint = m_flushSocket.LocalEndpoint().value_or(platform::Ipv4Endpoint{});
    m_start = Clock::now();
    m_poll.Add(m_socket.Descriptor());
    // The threads start last: they use the endpoints, m_start and the poll set without a lock, so
    // all of these must be in place before.
    m_backgroundThread = std::jthread([this](std::stop_token stop) { RunBackground(stop); });
    m_thread = std::jthread([this](std::stop_token stop) { Run(stop); });
    return 0;
}

// Must not be called from a callback that runs on one of the two threads, as a thread cannot join
// itself. The console thread ends first because it is the one that fills the background queue.
void ForthConsole::Stop()
{
    if (m_thread.joinable()) {
        m_thread.request_stop();
        // Run waits without a time limit, so the stop request alone would not wake it.
        m_poll.Wake();
        m_thread.join();
    }
    if (m_backgroundThread.joinable()) {
        // An answer being computed is finished; those still waiting are dropped, as a board that
        // is switched off answers nothing more.
        m_backgroundThread.request_stop();
        // No notify is needed before this, since the background thread waits with the stop token.
        m_backgroundThread.join();
        std::lock_guard lock(m_mutex);
        m_background.clear();
    }
    m_poll.Remove(m_socket.Descriptor());
    m_socket.Close();
    m_flushSocket.Close();
}

uint16_t ForthConsole::GetPort() const
{
    return m_endpoint.port;
}

platform::Ipv4Endpoint ForthConsole::GetEndpoint() const
{
    return m_endpoint;
}

void ForthConsole::SetAnswer(const std::string& line, std::string answer)
{
    ScriptLine(line, Behaviour::Answer(std::move(answer)));
}

void ForthConsole::ScriptLine(const std::string& line, Behaviour behaviour)
{
    std::lock_guard lock(m_mutex);
    // Scripting the same line again replaces the old behaviour together with what was left of its
    // silence count.
    m_exact.insert_or_assign(line, std::move(behaviour));
}

void ForthConsole::ScriptPrefix(const std::string& prefix, Behaviour behaviour)
{
    ScriptMatch([prefix](std::string_view line) { return line.starts_with(prefix); }, std::move(behaviour));
}

void ForthConsole::ScriptMatch(std::function<bool(std::string_view)> matches, Behaviour behaviour)
{
    std::lock_guard lock(m_mutex);
    // Appended here and searched from the back in Select, which is how the script set last wins.
    m_matches.emplace_back(std::move(matches), std::move(behaviour));
}

void ForthConsole::ScriptFirst(std::function<bool(std::string_view)> matches, Behaviour behaviour)
{
    std::lock_guard lock(m_mutex);
    // Select searches these from the front, so among several that match a line the one set first
    // wins.
    m_firstMatches.emplace_back(std::move(matches), std::move(behaviour));
}

void ForthConsole::SetSilent(bool bSilent)
{
    std::lock_guard lock(m_mutex);
    m_bSilent = bSilent;
}

void ForthConsole::SetResponder(Responder responder)
{
    std::lock_guard lock(m_mutex);
    m_responder = std::move(responder);
}

void ForthConsole::SetLineCheck(LineCheck check)
{
    std::lock_guard lock(m_mutex);
    m_lineCheck = std::move(check);
}

void ForthConsole::SetObserver(Observer observer)
{
    std::lock_guard lock(m_mutex);
    m_observer = std::move(observer);
}

void ForthConsole::SetHistoryLimits(size_t lines, size_t bytes)
{
    std::lock_guard lock(m_mutex);
    // A limit of 0 lines is raised to 1, so the newest line is always kept.
    m_nHistoryLines = std::max<size_t>(lines, 1);
    m_nHistoryBytes = bytes;
    Trim();
}

std::vector<ReceivedDatagram> ForthConsole::Datagrams() const
{
    std::lock_guard lock(m_mutex);
    return {m_datagrams.begin(), m_datagrams.end()};
}

std::vector<std::string> ForthConsole::Lines() const
{
    std::lock_guard lock(m_mutex);
    return {m_lines.begin(), m_lines.end()};
}

int ForthConsole::ClaimCount() const
{
    std::lock_guard lock(m_mutex);
    return m_nClaims;
}

bool ForthConsole::WaitForLine(std::string_view line, std::chrono::milliseconds timeout)
{
    return WaitForLine([line](std::string_view l) { return l == line; }, timeout);
}

bool ForthConsole::WaitForLine(const std::function<bool(std::string_view)>& predicate,
                               std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    // The predicate runs with m_mutex held, so it must not call console methods that lock it. Only
    // lines still in the history are seen; one dropped by Trim before the check is missed.
    return m_changed.wait_for(lock, timeout, [&] { return std::ranges::any_of(m_lines, predicate); });
}

bool ForthConsole::WaitForDatagrams(size_t count, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    // Compares with a running total that includes claims but not flush marks, and that trimming
    // does not lower.
    return m_changed.wait_for(lock, timeout, [&] { return m_nDatagramsSeen >= count; });
}

bool ForthConsole::Flush(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    if (!m_flushSocket.IsOpen())
        return false;
    // Numbering and sending happen under one lock, so marks leave in the order of their numbers
    // even with several callers.
    const uint64_t mark = ++m_nFlushSent;
    // The socket's queue is in arrival order: once this mark is read, so is all that came before.
    if (m_flushSocket.SendTo(platform::Format("%llu", static_cast<unsigned long long>(mark)), m_endpoint) < 0)
        return false;
    // The wait releases the lock, which Handle needs to note the mark. A later mark also ends it:
    // with marks 4 and 5 under way, reading 5 satisfies both callers. Answers still queued for the
    // background thread are not waited for.
    return m_changed.wait_for(lock, timeout, [&] { return m_nFlushSeen >= mark; });
}

uint32_t ForthConsole::Ticks() const
{
    // One tick is 50 microseconds, so one second gives 1000000 / 50 = 20000. The 32-bit result
    // wraps to 0 after about 59.7 hours.
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - m_start).count();
    return static_cast<uint32_t>(us / 50);
}

void ForthConsole::Run(std::stop_token stop)
{
    std::vector<std::byte> buffer(kMaxDatagram);
    while (!stop.stop_requested()) {
        const platform::Poll::Result woke = m_poll.Wait(platform::Poll::kInfinite);
        if (stop.stop_requested() || woke.error != 0)
            break;
        // Empties the socket before waiting again; a negative length means there is nothing more
        // to read for now.
        for (;;) {
            ReceivedDatagram datagram;
            const long length = m_socket.TryReceiveFrom(buffer, &datagram.source);
            if (length < 0)
                break;
            datagram.arrival = Clock::now();
            datagram.bytes.assign(reinterpret_cast<const char*>(buffer.data()),
                                  std::min(static_cast<size_t>(length), buffer.size()));
            Handle(std::move(datagram));
        }
    }
}

void ForthConsole::Handle(ReceivedDatagram datagram)
{
    if (datagram.source == m_flushEndpoint) {
        std::lock_guard lock(m_mutex);
        // The maximum keeps the number from going back should marks arrive out of order, as a
        // waiting Flush relies on it only rising.
        m_nFlushSeen = std::max<uint64_t>(m_nFlushSeen, std::strtoull(datagram.bytes.c_str(), nullptr, 10));
        m_changed.notify_all();
        return;
    }

    std::string line;
    bool bAnswer = false;
    bool bTimestamps = false;
    Responder responder;
    LineCheck lineCheck;
    {
        std::lock_guard lock(m_mutex);
        // The claim word counts anywhere in the datagram. The line stays empty and bAnswer false,
        // yet Reply still runs at the end, so the observer hears of claims too.
        if (datagram.bytes.find(kClaimWord) != std::string::npos) {
            ++m_nClaims;   // the claim itself gets no reply; the line that follows it does
            Record(datagram, nullptr);
        } else {
            // At most one end character is removed, so a line sent with CR and LF keeps its CR and
            // would not match an exact script without it.
            line = datagram.bytes;
            // The PC's Forth console ends its lines with CR, the command channel with LF.
            if (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
                line.pop_back();
            Record(datagram, &line);
            if (line == kTimestampsOn)
                m_bTimestamps = true;
            // Silence affects only the reply; the line has already been recorded and can be waited
            // for.
            bAnswer = !m_bSilent;
        }
        // Read after the flag may have been set, so the answer to "timestamp-echo-on" itself
        // already carries a stamp. Nothing in the console clears the flag again.
        bTimestamps = m_bTimestamps;
        // The callbacks are copied under the lock, so a setter on another thread can replace them
        // while these copies run.
        responder = m_responder;
        lineCheck = m_lineCheck;
    }

    // Answers are made outside the lock: a computed one may take as long as a board would.
    std::vector<std::string> replies;
    if (bAnswer) {
        std::optional<std::vector<std::string>> decided;
        std::optional<std::string> fallback;
        if (lineCheck) {
            // A background behaviour from the line check is passed over and the line goes on to
            // the responder and the scripts; a Default one only supplies the fallback text for
            // Select.
            if (std::optional<Behaviour> checked = lineCheck(line, datagram.source); checked && !checked->InBackground()) {
                if (checked->m_kind == Behaviour::Kind::Default)
                    fallback = checked->m_text;
                else
                    decided = Apply(*checked, line, datagram.source, bTimestamps);
            }
        }
        // An empty list from the responder is a decision too, namely no reply; only nullopt lets
        // the scripts answer.
        if (!decided && responder)
            decided = responder(line, datagram.source);
        if (decided) {
            replies = std::move(*decided);
        } else {
            Behaviour behaviour;
            {
                std::lock_guard lock(m_mutex);
                behaviour = Select(line, fallback);
                if (behaviour.InBackground()) {
                    // The job being computed has already left the queue, so up to 16 more can wait
                    // behind it.
                    if (m_background.size() < kMaxBackgroundWaiting)
                        m_background.push_back({std::move(behaviour), std::move(datagram), line, bTimestamps});
                    m_backgroundReady.notify_all();
                    m_changed.notify_all();
                    // The datagram may have been moved into the queue, so it must not be used
                    // below; RunBackground sends the reply for a queued line.
                    return;
                }
            }
            replies = Apply(behaviour, line, datagram.source, bTimestamps);
        }
    }
    Reply(datagram, replies);
}

// Runs on both threads, so the observer can be called from either. The caller must not hold
// m_mutex, which is locked here twice.
void ForthConsole::Reply(const ReceivedDatagram& datagram, const std::vector<std::string>& replies)
{
    // The observer hears of the line before its reply goes out, so a log of what arrived is complete
    // by the time the sender sees the answer.
    Observer observer;
    {
        std::lock_guard lock(m_mutex);
        observer = m_observer;
    }
    if (observer)
        observer(datagram, replies);
    for (const std::string& reply : replies)
        m_socket.SendTo(reply, datagram.source);
    std::lock_guard lock(m_mutex);
    // Record wakes nobody, so this is what wakes threads waiting for a line or a count. It happens
    // without replies as well, so claims and silenced lines also end a wait.
    m_changed.notify_all();
}

void ForthConsole::RunBackground(std::stop_token stop)
{
    for (;;) {
        BackgroundAnswer job;
        {
            std::unique_lock lock(m_mutex);
            if (!m_backgroundReady.wait(lock, stop, [&] { return !m_background.empty(); }))
                return;
            // The job is moved out so that the lock is free while the answer is computed and the
            // console thread can go on queueing.
            job = std::move(m_background.front());
            m_background.pop_front();
        }
        // A Background job is rebuilt as a Compute one; left as it was, the check below would
        // replace it with an empty answer.
        Behaviour behaviour = job.behaviour.m_kind == Behaviour::Kind::ChooseInBackground
                                  ? (job.behaviour.m_choose ? job.behaviour.m_choose(job.line, job.datagram.source)
                                                            : Behaviour::Answer(""))
                                  : Behaviour::Compute(std::move(job.behaviour.m_compute));
        // A chooser that returns yet another background behaviour is not queued again: the line
        // gets an empty " ok".
        if (behaviour.InBackground())
            behaviour = Behaviour::Answer("");
        Reply(job.datagram, Apply(behaviour, job.line, job.datagram.source, job.bTimestamps));
    }
}

// Keeps the datagram and its line (none for a claim) within the limits.
void ForthConsole::Record(const ReceivedDatagram& datagram, const std::string* line)
{
    // A claim adds a datagram but no line, so the two histories need not have the same length.
    m_datagrams.push_back(datagram);
    m_nDatagramBytes += datagram.bytes.size();
    ++m_nDatagramsSeen;
    if (line)
        m_lines.push_back(*line);
    Trim();
}

// Drops the oldest lines and datagrams beyond the limits.
void ForthConsole::Trim()
{
    while (m_lines.size() > m_nHistoryLines)
        m_lines.pop_front();
    // The size test keeps the newest datagram however large it is. With a limit of 100 bytes,
    // datagrams of 60, 30 and 50 bytes make 140; dropping the oldest leaves 80 and the loop stops.
    while (m_datagrams.size() > 1 && (m_datagrams.size() > m_nHistoryLines || m_nDatagramBytes > m_nHistoryBytes)) {
        m_nDatagramBytes -= m_datagrams.front().bytes.size();
        m_datagrams.pop_front();
    }
}

// Called with m_mutex held: the behaviour for the line, silence counters taken into account; the
// fallback answers a line no script takes.
Behaviour ForthConsole::Select(const std::string& line, const std::optional<std::string>& fallback)
{
    // Points into the script containers, which is valid only while the lock is held; the caller
    // therefore gets a copy. The order is first matches, the exact line, then the other matches
    // from the newest back.
    Behaviour* chosen = nullptr;
    for (auto first = m_firstMatches.begin(); !chosen && first != m_firstMatches.end(); ++first) {
        if (first->first(line))
            chosen = &first->second;
    }
    if (auto exact = m_exact.find(line); !chosen && exact != m_exact.end())
        chosen = &exact->second;
    for (auto match = m_matches.rbegin(); !chosen && match != m_matches.rend(); ++match) {
        if (match->first(line))
            chosen = &match->second;
    }
    if (!chosen)
        return Behaviour::Answer(fallback.value_or(""));
    if (chosen->m_nSilentLeft > 0) {
        // Counts down in the stored script, not in a copy: after SilentFor(2) the first two lines
        // get no reply and the third gets the behaviour.
        --chosen->m_nSilentLeft;
        return Behaviour::Silent();
    }
    return *chosen;
}

std::vector<std::string> ForthConsole::Apply(const Behaviour& behaviour, const std::string& line,
                                             const platform::Ipv4Endpoint& from, bool bTimestamps) const
{
    // For the line "1 ." and the text "1" this gives "1 .\n1 ok\n", or "1 .\n$4E20 1 ok\n" with
    // stamps on at tick 20000. A computed text is ready before this runs, so the stamp shows when
    // the answer was finished.
    const auto answer = [&](const std::string& text) {
        const std::string stamp = bTimestamps ? platform::Format("$%X ", Ticks()) : std::string();
        return std::vector<std::string>{line + "\n" + stamp + text + " ok\n"};
    };
    switch (behaviour.m_kind) {
    case Behaviour::Kind::Answer:
    case Behaviour::Kind::Default:
        return answer(behaviour.m_text);
    case Behaviour::Kind::Compute:
    case Behaviour::Kind::Background:
        // A behaviour without a function answers with an empty text rather than calling an empty
        // std::function, which would throw.
        return answer(behaviour.m_compute ? behaviour.m_compute(line, from) : std::string());
    case Behaviour::Kind::Compiled:
        return {line + "\n compiled\n"};
    case Behaviour::Kind::Error:
        // Unlike the other echoed replies this one ends without a newline, and it never carries a
        // stamp.
        return {line + "\n " + behaviour.m_text + " ^"};
    case Behaviour::Kind::Raw:
        return behaviour.m_datagrams;
    case Behaviour::Kind::ComputeRaw:
        return behaviour.m_computeRaw ? behaviour.m_computeRaw(line) : std::vector<std::string>{};
    case Behaviour::Kind::ChooseInBackground:
        return answer("");
    }
    return {};
}

}  // namespace sim
