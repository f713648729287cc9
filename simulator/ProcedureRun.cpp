#include "simulator/ProcedureRun.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <utility>

namespace sim {

namespace procedure_run {

// The words that run a sweep, and with it the channels' data.
constexpr std::array<std::string_view, 4> kSweepWords = {"swp-run", "sweep_run_rate", "bgswp-run", "bgswp-run-rate"};
// Branches and loops: their words are not simulated.
constexpr std::array<std::string_view, 3> kUnsimulated = {"if", "for", "begin"};
// The end of a procedure's state machine.
constexpr std::array<std::string_view, 4> kThrowPrefix = {"#statelevels", "@", "2", "-"};
// Words whose next word is a name they use, not one they run.
constexpr std::array<std::string_view, 4> kNamingWords = {"'", "[']", "to", "is"};
// Words that parse text up to a quote: the text is no word.
constexpr std::array<std::string_view, 4> kStringWords = {"s\"", ".\"", "c\"", "abort\""};

std::string ToLowerWord(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

template <size_t N>
bool IsOneOf(const std::array<std::string_view, N>& words, std::string_view word)
{
    return std::ranges::find(words, word) != words.end();
}

std::optional<int64_t> IntegerLiteral(std::string_view token)
{
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (ec != std::errc() || end != token.data() + token.size())
        return std::nullopt;
    return value;
}

// The words of a line, without comments and the text of string words.
std::vector<std::string> LineTokens(std::string_view line)
{
    std::vector<std::string> tokens;
    size_t nPos = 0;
    const auto next = [&]() -> std::string_view {
        while (nPos < line.size() && std::isspace(static_cast<unsigned char>(line[nPos])) != 0)
            ++nPos;
        const size_t nStart = nPos;
        while (nPos < line.size() && std::isspace(static_cast<unsigned char>(line[nPos])) == 0)
            ++nPos;
        return line.substr(nStart, nPos - nStart);
    };
    for (std::string_view word = next(); !word.empty(); word = next()) {
        const std::string lower = ToLowerWord(word);
        if (lower == "\\")
            break;
        if (lower == "(" || lower == ".(") {
            const size_t nEnd = line.find(')', nPos);
            nPos = nEnd == std::string_view::npos ? line.size() : nEnd + 1;
            continue;
        }
        if (IsOneOf(kStringWords, lower)) {
            const size_t nEnd = line.find('"', nPos);
            nPos = nEnd == std::string_view::npos ? line.size() : nEnd + 1;
            continue;
        }
        tokens.emplace_back(word);
    }
    return tokens;
}

}  // namespace procedure_run

using namespace procedure_run;

ProcedureRun::ProcedureRun(Actions actions) : m_actions(std::move(actions)) {}

ProcedureRun::~ProcedureRun()
{
    JoinRun();
}

void ProcedureRun::JoinRun()
{
    std::jthread thread;
    {
        std::lock_guard lock(m_mutex);
        thread = std::move(m_runThread);
    }
    if (thread.joinable()) {
        thread.request_stop();
        thread.join();
    }
}

void ProcedureRun::Reset()
{
    JoinRun();
    std::lock_guard lock(m_mutex);
    m_words.clear();
    m_bDefining = false;
    m_strDefining.clear();
    m_body.clear();
    m_anonymous.clear();
    m_strGenericProcedure.clear();
    m_bGlobalState = false;
}

void ProcedureRun::File(std::string_view text)
{
    while (!text.empty()) {
        const size_t nEnd = std::min(text.find('\n'), text.size());
        Line(text.substr(0, nEnd));
        text.remove_prefix(std::min(nEnd + 1, text.size()));
    }
}

void ProcedureRun::Line(std::string_view line)
{
    const std::vector<std::string> tokens = LineTokens(line);
    std::optional<int64_t> startRequest;
    std::string strProcedure;
    {
        std::lock_guard lock(m_mutex);
        for (size_t i = 0; i < tokens.size(); ++i)
            Token(tokens, i, startRequest);
        if (startRequest && *startRequest >= 0 && m_bGlobalState)
            strProcedure = m_strGenericProcedure;
    }
    if (!strProcedure.empty())
        StartRun(strProcedure);
}

void ProcedureRun::Token(const std::vector<std::string>& tokens, size_t& i, std::optional<int64_t>& startRequest)
{
    const std::string lower = ToLowerWord(tokens[i]);
    const auto following = [&](size_t n) { return i + n < tokens.size() ? ToLowerWord(tokens[i + n]) : std::string(); };
    if (m_bDefining) {
        if (lower != ";") {
            m_body.push_back(tokens[i]);
            return;
        }
        if (m_strDefining.empty())
            m_anonymous.push_back(std::exchange(m_body, {}));
        else
            m_words[ToLowerWord(m_strDefining)] = Definition{false, std::exchange(m_body, {}), {}};
        m_bDefining = false;
        return;
    }
    if (lower == ":" && i + 1 < tokens.size()) {
        m_bDefining = true;
        m_strDefining = tokens[++i];
        m_body.clear();
    } else if (lower == ":noname") {
        m_bDefining = true;
        m_strDefining.clear();
        m_body.clear();
    } else if (lower == "st:" && i + 1 < tokens.size()) {
        const std::string name = ToLowerWord(tokens[++i]);
        const size_t n = m_anonymous.size();
        if (n >= 2)
            m_words[name] = Definition{true, std::move(m_anonymous[n - 2]), std::move(m_anonymous[n - 1])};
        m_anonymous.clear();
    } else if ((lower == "'" || lower == "[']") && following(2) == "is" && following(3) == "generic_procedure") {
        m_strGenericProcedure = following(1);
        i += 3;
    } else if (lower == "start-global-state") {
        m_bGlobalState = true;
    } else if (lower == "lmqstartproc" && following(1) == "!" && i > 0) {
        startRequest = IntegerLiteral(tokens[i - 1]);
        ++i;
    }
}

void ProcedureRun::StartRun(const std::string& strProcedure)
{
    std::string strBusy;
    {
        std::lock_guard lock(m_mutex);
        if (m_bRunning) {
            strBusy = "procedure run: " + strProcedure + " not started, a run is going";
        } else {
            // The thread of the run before has left the lock for good.
            if (m_runThread.joinable())
                m_runThread.join();
            m_bRunning = true;
            ++m_nRunsStarted;
            m_runThread = std::jthread([this, words = m_words, strProcedure](std::stop_token stop) {
                m_nSweepsInRun = 0;
                if (!words.contains(strProcedure) && m_actions.transcript)
                    m_actions.transcript("procedure run: " + strProcedure + " is not defined");
                else
                    RunWord(words, strProcedure, 1, stop);
                {
                    std::lock_guard end(m_mutex);
                    m_bRunning = false;
                    ++m_nRunsEnded;
                }
                m_changed.notify_all();
            });
        }
    }
    if (!strBusy.empty() && m_actions.transcript)
        m_actions.transcript(strBusy);
}

ProcedureRun::End ProcedureRun::RunWord(const Words& words, const std::string& key, int nDepth, std::stop_token stop)
{
    const Definition& definition = words.at(key);
    const End action = RunBody(words, key, definition.action, nDepth, stop);
    if (!definition.bState || (action != End::Completed && action != End::Thrown))
        return action;
    // A state completes also when the machine is thrown out of it, innermost first.
    const End completion = RunBody(words, key, definition.completion, nDepth, stop);
    return completion == End::Completed ? action : completion;
}

ProcedureRun::End ProcedureRun::RunBody(const Words& words, const std::string& strWord,
                                        const std::vector<std::string>& body, int nDepth, std::stop_token stop)
{
    for (const std::string& token : body) {
        if (IsOneOf(kUnsimulated, ToLowerWord(token))) {
            if (m_actions.transcript)
                m_actions.transcript("procedure run ended: " + strWord + " holds " + token +
                                     " (branches and loops are not simulated)");
            return End::Unsimulated;
        }
    }
    std::vector<int64_t> literals;
    for (size_t i = 0; i < body.size(); ++i) {
        if (stop.stop_requested())
            return End::Stopped;
        const std::string lower = ToLowerWord(body[i]);
        if (const std::optional<int64_t> value = IntegerLiteral(lower)) {
            literals.push_back(*value);
            continue;
        }
        if (lower == "send-notification" && literals.size() >= 3) {
            const auto n = literals.size();
            if (m_actions.notify)
                m_actions.notify(static_cast<uint32_t>(literals[n - 1]), static_cast<uint32_t>(literals[n - 2]),
                                 static_cast<uint32_t>(literals[n - 3]));
        } else if (IsOneOf(kSweepWords, lower)) {
            if (m_actions.sweep)
                m_actions.sweep(m_nSweepsInRun++, stop);
        } else if (lower == "throw" && i >= kThrowPrefix.size() &&
                   std::equal(kThrowPrefix.begin(), kThrowPrefix.end(), body.begin() + static_cast<long>(i - kThrowPrefix.size()),
                              [](std::string_view a, const std::string& b) { return a == ToLowerWord(b); })) {
            return End::Thrown;
        } else if (IsOneOf(kNamingWords, lower)) {
            ++i;
        } else if (words.contains(lower)) {
            if (nDepth >= kMaxDepth) {
                if (m_actions.transcript)
                    m_actions.transcript("procedure run ended: " + lower + " is nested too deep");
                return End::TooDeep;
            }
            if (const End end = RunWord(words, lower, nDepth + 1, stop); end != End::Completed)
                return end;
        }
        literals.clear();
    }
    return End::Completed;
}

bool ProcedureRun::WaitForRunEnd(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [this] { return m_nRunsStarted > 0 && !m_bRunning; });
}

int ProcedureRun::RunsStarted() const
{
    std::lock_guard lock(m_mutex);
    return m_nRunsStarted;
}

int ProcedureRun::RunsEnded() const
{
    std::lock_guard lock(m_mutex);
    return m_nRunsEnded;
}

bool ProcedureRun::IsState(std::string_view name) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_words.find(ToLowerWord(name));
    return it != m_words.end() && it->second.bState;
}

bool ProcedureRun::IsColonWord(std::string_view name) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_words.find(ToLowerWord(name));
    return it != m_words.end() && !it->second.bState;
}

}  // namespace sim
