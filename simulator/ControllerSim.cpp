/*
 * Answers console lines in the controller's place, fetches files by TFTP and streams sample rows
 * to the destination the console has set. With word checking off, scripts registered at
 * construction match a line and change the state held here; with it on, most of them decline and
 * CheckLine gives the line to the ForthDictionary, which reaches back through IControllerHost.
 * Console handlers and the stream thread share the settings under m_mutex, while m_dictionaryMutex
 * guards the pointer to the current dictionary. Start opens the console before the sender, and
 * Stop ends the stream thread before the sender is closed.
 */
#include "simulator/ControllerSim.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <numbers>
#include <optional>
#include <random>
#include <vector>

#include "platform/Format.h"
#include "simulator/TftpClient.h"

namespace sim {

namespace {

// The blanks inside these patterns count. An ending that starts with a blank matches only as a
// word of its own, and cutting it off "5000 set-notification-port" leaves exactly "5000", which
// ParseInt takes without trimming.
constexpr std::string_view kPathStart = "s\" ";
constexpr std::string_view kPathEnd = "\" fpath only-path";
constexpr std::string_view kPortEnd = " to tftpd-port";
constexpr std::string_view kInclude = "include ";
constexpr std::string_view kDaqActivate = " daq-activate";
constexpr std::string_view kNotificationPort = " set-notification-port";
constexpr std::string_view kActivateChannel = " daq-act-chan";
constexpr std::string_view kDeactivateChannel = " daq-deact-chan";
constexpr std::string_view kFullScaleQuery = " phys/FS@ fe.";
constexpr std::string_view kScopeFullScaleQuery = " phys/fs@ fe.";
constexpr std::string_view kSetSampleFrequency = " samplefreq!";
constexpr std::string_view kSampleFrequencyQuery = "samplefreq@ fe.";
constexpr const char* kDefaultFullScale = "1.000000e+001";
constexpr double kSineAmplitude = 1 << 20;
// How the controller's error replies begin: the line of the console input that failed.
constexpr std::string_view kRefusal = "*the terminal*:1: ";

// A whole decimal number that fills the text; nullopt otherwise.
std::optional<int> ParseInt(std::string_view text)
{
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars skips no blanks and knows a minus but no plus, so " 5", "+5" and "5x" are refused
    // while "-5" passes. Callers therefore check the range themselves.
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Strips blanks only, not tabs or line ends. The result is a view into the caller's text and lives
// no longer than that text.
std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

// The words of a line split at blanks.
std::vector<std::string_view> Words(std::string_view line)
{
    // The words are views into the line, so they must not outlive it.
    std::vector<std::string_view> words;
    while (!line.empty()) {
        const size_t start = line.find_first_not_of(' ');
        if (start == std::string_view::npos)
            break;
        line.remove_prefix(start);
        // The last word has no blank after it and find gives npos; the cap at the line's size
        // keeps remove_prefix within the text.
        const size_t end = std::min(line.find(' '), line.size());
        words.push_back(line.substr(0, end));
        line.remove_prefix(end);
    }
    return words;
}

}  // namespace

ControllerSim::ControllerSim()
    : m_pDictionary(std::make_shared<ForthDictionary>(static_cast<IControllerHost*>(this))),
      m_run([this](int64_t nState, std::stop_token stop) -> std::optional<std::string> {
                // The local shared_ptr keeps this dictionary alive until the run returns, whatever
                // m_pDictionary points to by then.
                const std::shared_ptr<ForthDictionary> pDictionary = CurrentDictionary();
                return pDictionary->RunGlobalState(nState, std::move(stop));
            },
            [this](const std::string& line) { AddRunTranscript(line); })
{
    for (const auto& [command, answer] : DefaultAnswers())
        m_console.SetAnswer(command, answer);

    // The matchers read m_bCheckWords anew for each line, so CheckWords can switch these scripts
    // off and on without registering them again.
    m_console.ScriptMatch(
        [this](std::string_view line) {
            return !m_bCheckWords && line.starts_with(kPathStart) && line.ends_with(kPathEnd);
        },
        Behaviour::Compute([this](std::string_view line, const platform::Ipv4Endpoint&) {
            std::lock_guard lock(m_mutex);
            m_fetchPrefix = line.substr(kPathStart.size(), line.size() - kPathStart.size() - kPathEnd.size());
            return std::string();
        }));
    m_console.ScriptMatch([this](std::string_view line) { return !m_bCheckWords && line.ends_with(kPortEnd); },
                          Behaviour::Compute([this](std::string_view line, const platform::Ipv4Endpoint&) {
                              const std::string_view number = line.substr(0, line.size() - kPortEnd.size());
                              unsigned port = 0;
                              const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), port);
                              // Parsing into an unsigned refuses a minus sign, and a number such
                              // as 65536 parses but fails the upper bound. A refused line leaves
                              // the old port in place.
                              if (ec != std::errc() || end != number.data() + number.size() || port > 0xFFFF)
                                  return std::string("bad port");
                              std::lock_guard lock(m_mutex);
                              m_nTftpPort = static_cast<uint16_t>(port);
                              return std::string();
                          }));
    // A fetch takes up to its time-out; the console goes on answering meanwhile.
    m_console.ScriptPrefix(std::string(kInclude),
                           Behaviour::ChooseInBackground([this](std::string_view line, const platform::Ipv4Endpoint& from) {
                               return Include(line, from);
                           }));
    // CheckLine returns nullopt for the lines it leaves to the scripts: every line while checking
    // is off, and "include" lines in either mode.
    m_console.SetLineCheck(
        [this](std::string_view line, const platform::Ipv4Endpoint& from) { return CheckLine(line, from); });
    ScriptDataStreams();
    ScriptSweepAndScope();
    ScriptPTGs();
    ScriptBadInputAnswers();
}

ControllerSim::~ControllerSim()
{
    // These threads use members of this object, so they are ended before any member is destroyed.
    // The console goes ahead of the runs because a console line can start a run through CheckLine.
    StopStreamThread();
    m_console.Stop();
    StopRuns();
}

// The stream words of the console: ports, channels, and the full scale of every source.
void ControllerSim::ScriptDataStreams()
{
    // With the check on, the dictionary's words do what these scripts do.
    m_console.ScriptMatch([this](std::string_view line) { return !m_bCheckWords && line.ends_with(kDaqActivate); },
                          Behaviour::Compute([this](std::string_view line, const platform::Ipv4Endpoint& from) {
                              // Two words must stand before daq-activate, and only the second is
                              // used: "x 5000 daq-activate" selects port 5000 at the sender's
                              // address. One word or three give "bad port". Port 0 is accepted and
                              // makes the stream thread skip its packets.
                              const auto words = Words(line.substr(0, line.size() - kDaqActivate.size()));
                              const auto port = words.size() == 2 ? ParseInt(words[1]) : std::nullopt;
                              if (!port || *port < 0 || *port > 0xFFFF)
                                  return std::string("bad port");
                              std::lock_guard lock(m_mutex);
                              m_acqDestination = {from.address, static_cast<uint16_t>(*port)};
                              m_streamWake.notify_all();
                              return std::string();
                          }));
    m_console.ScriptMatch([this](std::string_view line) { return !m_bCheckWords && line.ends_with(kNotificationPort); },
                          Behaviour::Compute([this](std::string_view line, const platform::Ipv4Endpoint& from) {
                              const auto port = ParseInt(line.substr(0, line.size() - kNotificationPort.size()));
                              if (!port || *port < 0 || *port > 0xFFFF)
                                  return std::string("bad port");
                              std::lock_guard lock(m_mutex);
                              // Port 0 clears the address as well, so the destination becomes {0,
                              // 0} and not a host without a port.
                              m_notificationDestination = {*port == 0 ? 0 : from.address, static_cast<uint16_t>(*port)};
                              return std::string();
                          }));
    m_console.ScriptMatch([this](std::string_view line) { return !m_bCheckWords && line == "daq-deactivate"; },
                          Behaviour::Compute([this](std::string_view, const platform::Ipv4Endpoint&) {
                              std::lock_guard lock(m_mutex);
                              m_acqDestination = {0, 0};
                              // The channels are forgotten along with the destination, so a later
                              // daq-activate streams nothing until a channel is switched on again.
                              m_channels.clear();
                              return std::string();
                          }));
    // One handler serves both words. It keeps the ending as a view, which stays valid after the
    // constructor because both callers pass a constant with static storage.
    const auto switchChannel = [this](std::string_view end, bool bOn) {
        return Behaviour::Compute([this, end, bOn](std::string_view line, const platform::Ipv4Endpoint&) {
            // A channel of 0 means the source word gave none to switch; the line then changes
            // nothing but is answered like a successful one.
            const int channel = ChannelOfSourceWord(line.substr(0, line.size() - end.size()));
            std::lock_guard lock(m_mutex);
            if (channel != 0 && bOn)
                m_channels.insert(channel);
            else if (channel != 0)
                m_channels.erase(channel);
            m_streamWake.notify_all();
            return std::string();
        });
    };
    m_console.ScriptMatch([this](std::string_view line) { return !m_bCheckWords && line.ends_with(kActivateChannel); },
                          switchChannel(kActivateChannel, true));
    m_console.ScriptMatch([this](std::string_view line) { return !m_bCheckWords && line.ends_with(kDeactivateChannel); },
                          switchChannel(kDeactivateChannel, false));
    // This matcher does not look at m_bCheckWords, unlike its neighbours, and it gives the same
    // full scale whatever source is named.
    m_console.ScriptMatch(
        [](std::string_view line) { return line.ends_with(kFullScaleQuery) || line.ends_with(kScopeFullScaleQuery); },
        Behaviour::Answer(kDefaultFullScale));
    m_console.ScriptMatch(
        [this](std::string_view line) { return !m_bCheckWords && line.ends_with(kSetSampleFrequency); },
        Behaviour::Compute([this](std::string_view line, const platform::Ipv4Endpoint&) {
            const std::string_view number = Trimmed(line.substr(0, line.size() - kSetSampleFrequency.size()));
            double dHz = 0;
            const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), dHz);
            // from_chars also reads "inf" and "nan". Writing !(dHz > 0) refuses NaN, which dHz <=
            // 0 would let through, and isfinite refuses infinity.
            if (ec != std::errc() || end != number.data() + number.size() || !(dHz > 0) || !std::isfinite(dHz))
                return std::string("bad frequency");
            std::lock_guard lock(m_mutex);
            m_dSampleFrequency = dHz;
            return std::string();
        }));
    m_console.ScriptMatch([this](std::string_view line) { return !m_bCheckWords && line == kSampleFrequencyQuery; },
                          Behaviour::Compute([this](std::string_view, const platform::Ipv4Endpoint&) {
                              // SampleFrequency takes m_mutex itself, so this handler must not
                              // hold it.
                              return platform::Format("%e", SampleFrequency());
                          }));
}

double ControllerSim::SampleFrequency() const
{
    std::lock_guard lock(m_mutex);
    return m_dSampleFrequency;
}

// Returns the number of the first row in the block and moves the counter past its end: at 100,
// TakeRows(50) returns 100 and the next block starts at 150. It takes no lock of its own;
// StreamThreadProc calls it with m_mutex held.
uint64_t ControllerSim::TakeRows(uint64_t nRows)
{
    const uint64_t nStamp = m_nStreamRows;
    m_nStreamRows += nRows;
    return nStamp;
}

platform::Ipv4Endpoint ControllerSim::AcquisitionDestination() const
{
    std::lock_guard lock(m_mutex);
    return m_acqDestination;
}

platform::Ipv4Endpoint ControllerSim::NotificationDestination() const
{
    std::lock_guard lock(m_mutex);
    return m_notificationDestination;
}

std::vector<int> ControllerSim::ActiveChannels() const
{
    std::lock_guard lock(m_mutex);
    return {m_channels.begin(), m_channels.end()};
}

uint64_t ControllerSim::StreamedPackets() const
{
    std::lock_guard lock(m_mutex);
    return m_nStreamed;
}

void ControllerSim::SetStreaming(bool bOn)
{
    bool bStart = false;
    {
        std::lock_guard lock(m_mutex);
        m_bStreaming = bOn;
        // Before Start the wish is only noted, and Start reads it later. Switching off does not
        // end the thread: it keeps its pace and skips the packets.
        bStart = bOn && m_bStarted;
    }
    if (bStart)
        StartStreamThread();
}

void ControllerSim::StartStreamThread()
{
    // A thread that is already held is left alone, so repeated calls are harmless.
    // StopStreamThread makes the member unjoinable again, which allows a restart.
    if (!m_streamThread.joinable())
        m_streamThread = std::jthread([this](std::stop_token stop) { StreamThreadProc(stop); });
}

// Must not be called with m_mutex held: the thread has to take that mutex again to leave its wait,
// and join would then never return.
void ControllerSim::StopStreamThread()
{
    if (m_streamThread.joinable()) {
        m_streamThread.request_stop();
        m_streamThread.join();
    }
    m_streamThread = std::jthread();
}

void ControllerSim::StreamThreadProc(std::stop_token stop)
{
    // The packet rate turned into a whole number of microseconds; a rate of 100, for instance,
    // would give 10000. The wait's condition is constantly false, so a notify on m_streamWake does
    // not send a packet early.
    constexpr auto kInterval = std::chrono::microseconds(1'000'000 / kPacketsPerSecond);
    auto next = Clock::now();
    uint64_t nSample = 0;
    std::unique_lock lock(m_mutex);
    while (!stop.stop_requested()) {
        // Paced by the stream's own clock; a stop ends the wait at once.
        m_streamWake.wait_until(lock, stop, next, [] { return false; });
        if (stop.stop_requested())
            break;
        // The next time is counted from the previous one and not from now, so a late turn is made
        // up and the mean rate holds. It also advances on turns that send nothing, so resuming
        // after a pause causes no burst.
        next += kInterval;
        if (!m_bStreaming || m_acqDestination.port == 0 || m_channels.empty() || m_bRunStreaming || m_bFrameStopped)
            continue;
        // Channels, destination and status are copied because the lock is dropped while the packet
        // is computed and sent. A console line arriving meanwhile takes effect from the next
        // packet.
        const std::vector<int> channels(m_channels.begin(), m_channels.end());
        const platform::Ipv4Endpoint to = m_acqDestination;
        const auto nStatus = static_cast<int32_t>(m_nStatusWord);
        // Taken with the destination, so that a frame's rows never come between.
        const auto nStamp = static_cast<uint32_t>(TakeRows(kSamplesPerPacket));
        lock.unlock();
        std::vector<int32_t> samples;
        samples.reserve(channels.size() * kSamplesPerPacket);
        // Samples lie row by row: channels 1 and 3 give row 0 of both, then row 1 of both. nSample
        // runs on from packet to packet so that the waves join up. Channel n completes n periods
        // in 1000 rows: for channel 2, sample 125 has phase pi/2 and the peak value 1048576, and
        // sample 500 begins a new period.
        for (int row = 0; row < kSamplesPerPacket; ++row, ++nSample) {
            for (const int channel : channels) {
                const double phase = 2 * std::numbers::pi * static_cast<double>(nSample) * channel / 1000.0;
                samples.push_back(channel == kStatusChannel
                                      ? nStatus
                                      : static_cast<int32_t>(std::lround(kSineAmplitude * std::sin(phase))));
            }
        }
        const long sent = m_sender.Send(StreamSender::AcquisitionPacket(nStamp, 0, channels, samples), to);
        lock.lock();
        // Only packets that went out are counted. The rows of a failed send stay taken, so the
        // receiver sees a jump in the stamps.
        if (sent > 0)
            ++m_nStreamed;
    }
}

// Starts over with a fresh dictionary, even if bOn repeats the present setting; words defined on
// the console are gone, while declared controls are carried over. Runs are stopped first because
// they work with the old dictionary and with the status word and scope state reset here.
void ControllerSim::CheckWords(bool bOn)
{
    StopRuns();
    auto pDictionary = std::make_shared<ForthDictionary>(static_cast<IControllerHost*>(this));
    std::vector<std::string> declared;
    {
        std::lock_guard lock(m_mutex);
        // The names are copied out so that the dictionary is called without m_mutex held. The new
        // dictionary is complete before the swap below makes it visible to other threads.
        declared = m_declaredControls;
        m_nStatusWord = 0;
        m_bScopeArmed = false;
    }
    for (const std::string& name : declared)
        pDictionary->DeclareControlWord(name);
    std::lock_guard lock(m_dictionaryMutex);
    m_pDictionary = std::move(pDictionary);
    m_bCheckWords = bOn;
}

// The lock covers only the copying of the pointer. The caller's copy keeps the dictionary alive
// even if CheckWords replaces it during use.
std::shared_ptr<ForthDictionary> ControllerSim::CurrentDictionary() const
{
    std::lock_guard lock(m_dictionaryMutex);
    return m_pDictionary;
}

ForthDictionary ControllerSim::Dictionary() const
{
    return ForthDictionary(*CurrentDictionary());
}

void ControllerSim::DeclareControlWord(const std::string& name)
{
    {
        std::lock_guard lock(m_mutex);
        // Recorded here as well as in the current dictionary, since CheckWords builds later
        // dictionaries from this list.
        m_declaredControls.push_back(name);
    }
    CurrentDictionary()->DeclareControlWord(name);
}

std::optional<Behaviour> ControllerSim::CheckLine(std::string_view line, const platform::Ipv4Endpoint& from)
{
    if (!m_bCheckWords)
        return std::nullopt;
    // The fetch takes its time on the console's background thread; the file is checked there.
    if (line.starts_with(kInclude))
        return std::nullopt;
    const std::shared_ptr<ForthDictionary> pDictionary = CurrentDictionary();
    const ForthDictionary::Outcome outcome = pDictionary->Line(line, from);
    // A line that asks for a new state also ends the running one, and the stop comes before the
    // start. Both are done before the fault is looked at, so they apply even if the outcome
    // carries a fault too.
    if (outcome.bAbortStates || outcome.globalState)
        m_run.Stop();
    if (outcome.globalState)
        m_run.Start(*outcome.globalState);
    // A fault takes precedence over an unfinished definition, and that over output. The fault's
    // text follows the prefix that names the console input's line.
    if (outcome.fault)
        return Behaviour::Error(std::string(kRefusal) + *outcome.fault);
    if (outcome.bCompiling)
        return Behaviour::Compiled();
    return Behaviour::Default(std::string(Trimmed(outcome.output)));
}

// Fetches the file from the PC the line came from, as the board's TFTP client does.
Behaviour ControllerSim::Include(std::string_view line, const platform::Ipv4Endpoint& from)
{
    // Everything after "include " is the name, inner blanks included. With the prefix "/tftp/a",
    // "include setup.f" asks for "/tftp/a/setup.f".
    const std::string name(line.substr(kInclude.size()));
    std::string remote;
    uint16_t port = 0;
    {
        // Prefix and port are read together, and the lock is released before the transfer, which
        // may last as long as its time-out. Holding it would block the stream thread and other
        // console handlers.
        std::lock_guard lock(m_mutex);
        remote = m_fetchPrefix + "/" + name;
        port = m_nTftpPort;
    }
    TftpClient client(m_console.GetEndpoint().address);
    client.timeout = kFetchTimeout;
    const TftpClient::Result result = client.Read({from.address, port}, remote);
    switch (result.status) {
    case TftpClient::Result::Status::Done: {
        {
            std::lock_guard lock(m_mutex);
            // Kept before the words are checked, so FetchedFile returns a file even when the
            // dictionary refuses it. Fetching the same name again replaces the earlier content.
            m_fetched[name] = result.data;
        }
        if (m_bCheckWords) {
            if (const auto fault = CurrentDictionary()->File(name, result.data, from))
                return Behaviour::Error(std::string(kRefusal) + *fault);
        }
        return Behaviour::Answer("");
    }
    case TftpClient::Result::Status::Error:
        return Behaviour::Answer("tftp error");
    // Every status other than Done and Error is reported as a time-out.
    default:
        return Behaviour::Answer("tftp-timeout");
    }
}

// Looks up the name as typed after "include", without the prefix. nullopt means it was not
// fetched, which differs from an empty file.
std::optional<std::string> ControllerSim::FetchedFile(const std::string& name) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_fetched.find(name);
    if (it == m_fetched.end())
        return std::nullopt;
    return it->second;
}

std::string ControllerSim::FetchPrefix() const
{
    std::lock_guard lock(m_mutex);
    return m_fetchPrefix;
}

uint16_t ControllerSim::TftpPort() const
{
    std::lock_guard lock(m_mutex);
    return m_nTftpPort;
}

const std::vector<std::pair<std::string, std::string>>& ControllerSim::DefaultAnswers()
{
    // Built once on first use and kept for the rest of the program, so the returned reference
    // stays valid. SetAnswer changes the console's answers, not this table.
    static const std::vector<std::pair<std::string, std::string>> answers = {
        {"board", "lmqf"},
        {".version", "2.6.12"},
        {"chassis-serial .", "1234"},
        {"subrev .", "5"},
        {"state-running? .", "0"},
        {"SafeShutdown @ .", "-1"},
        {"unused .", "2000000"},
    };
    return answers;
}

int ControllerSim::Start(const platform::Ipv4Endpoint& console)
{
    if (const int error = m_console.Start(console); error != 0)
        return error;
    // The data come from the console's address, as the board sends them.
    if (const int error = m_sender.Open(m_console.GetEndpoint().address); error != 0)
        return error;
    bool bStream = false;
    {
        // m_bStarted is set and m_bStreaming read under one lock, so a SetStreaming(true) from
        // another thread either finds the simulator started or has its flag seen here. Packet and
        // row counts begin at zero on each start.
        std::lock_guard lock(m_mutex);
        m_bStarted = true;
        m_nStreamed = 0;
        m_nStreamRows = 0;
        bStream = m_bStreaming;
    }
    if (bStream)
        StartStreamThread();
    return 0;
}

void ControllerSim::Stop()
{
    // The stream thread sends through m_sender, so it has to end before the sender closes.
    // m_bStreaming is not cleared here, which lets a later Start take up streaming again.
    StopStreamThread();
    StopRuns();
    {
        std::lock_guard lock(m_mutex);
        m_bStarted = false;
    }
    m_sender.Close();
    m_console.Stop();
    m_kernel.Stop();
}

void ControllerSim::SetAnswer(const std::string& command, std::string answer)
{
    m_console.SetAnswer(command, std::move(answer));
}

// The PTG pools of the sweep engine, as the PC allocates from them on the console.
void ControllerSim::ScriptPTGs()
{
    // Both beginnings are 19 characters long, which is why the size of the first serves for
    // either. From "idtptgs getPTG dup myptg ! ." the cut takes 19 in front and 4 at the end and
    // leaves "myptg".
    static constexpr std::string_view kAllocate[] = {"idtptgs getPTG dup ", "odtptgs getPTG dup "};
    static constexpr std::string_view kAllocateEnd = " ! .";
    static constexpr std::string_view kRelease = " @ ReleasePTG";
    m_console.ScriptMatch(
        [this](std::string_view line) {
            // The strict size comparison demands a name of at least one character and keeps the
            // length computed in the handler from going below zero.
            return !m_bCheckWords && (line.starts_with(kAllocate[0]) || line.starts_with(kAllocate[1])) &&
                   line.ends_with(kAllocateEnd) && line.size() > kAllocate[0].size() + kAllocateEnd.size();
        },
        Behaviour::Compute([this](std::string_view line, const platform::Ipv4Endpoint&) {
            const std::string variable(
                line.substr(kAllocate[0].size(), line.size() - kAllocate[0].size() - kAllocateEnd.size()));
            std::lock_guard lock(m_mutex);
            // While this count lasts, each request uses up one and gets text where a number is
            // expected; no PTG is taken.
            if (m_nPTGsAsText > 0) {
                --m_nPTGsAsText;
                return std::string("PTG?");
            }
            // Both pools draw on one set of numbers. insert succeeds only for a number not yet
            // held, so the lowest free one wins: with 1 and 3 held, the answer is 2.
            for (int nPTG = 1; nPTG <= kPTGCount; ++nPTG) {
                if (m_heldPTGs.insert(nPTG).second) {
                    m_ptgs[variable] = nPTG;   // a PTG the variable held before stays taken
                    return std::to_string(nPTG);
                }
            }
            // All numbers are held: the answer carries no number and the variable keeps its
            // earlier entry.
            return std::string();
        }));
    m_console.ScriptMatch(
        [this](std::string_view line) {
            return !m_bCheckWords && line.ends_with(kRelease) && line.size() > kRelease.size();
        },
        Behaviour::Compute([this](std::string_view line, const platform::Ipv4Endpoint&) {
            std::lock_guard lock(m_mutex);
            const auto held = m_ptgs.find(std::string(line.substr(0, line.size() - kRelease.size())));
            // Releasing an unknown variable, or the same one twice, changes nothing.
            if (held != m_ptgs.end()) {
                // The number is freed before the entry is erased, because erasing invalidates the
                // iterator it is read from.
                m_heldPTGs.erase(held->second);
                m_ptgs.erase(held);
            }
            return std::string();
        }));
    // Only the end of the line is compared, so whatever stands before the query is ignored. -1 is
    // true in Forth.
    m_console.ScriptMatch([](std::string_view line) { return line.ends_with("safe-abort-bgnd? ."); },
                          Behaviour::Answer("-1"));
}

std::vector<int> ControllerSim::HeldPTGs() const
{
    std::lock_guard lock(m_mutex);
    return std::vector<int>(m_heldPTGs.begin(), m_heldPTGs.end());
}

uint16_t PickFreeUdpPort(uint32_t address)
{
    // Below the kernel's ephemeral range, which every unbound sender draws from, and from a
    // starting point of its own per process, so that test programs running side by side seldom meet.
    constexpr uint32_t kFirst = 20000;
    constexpr uint32_t kCount = 12000;
    // Seeded once per process and then only counted up. The atomic step gives threads that call at
    // the same time different candidates.
    static std::atomic<uint32_t> s_nNext{std::random_device{}() % kCount};
    for (int nTry = 0; nTry < 200; ++nTry) {
        // Candidates run from 20000 to 31999; a counter of 11999 gives 31999 and 12000 wraps round
        // to 20000.
        const auto port = static_cast<uint16_t>(kFirst + s_nNext.fetch_add(1) % kCount);
        platform::UdpSocket probe;
        // A successful bind shows that the port is free on this address, but the probe does not
        // outlive the loop turn. The port is therefore not reserved, and the caller should bind it
        // soon.
        if (probe.Open() == 0 && probe.Bind({address, port}) == 0)
            return port;
    }
    // After 200 failed candidates the system chooses, by binding to port 0. A return value of 0
    // means that this failed too, so callers must not take it for a port.
    platform::UdpSocket probe;
    if (probe.Open() != 0 || probe.Bind({address, 0}) != 0)
        return 0;
    const auto local = probe.LocalEndpoint();
    return local ? local->port : 0;
}

}  // namespace sim
