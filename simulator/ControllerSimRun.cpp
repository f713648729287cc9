// How the controller's words reach the PC while the dictionary runs them: the stream settings,
// the PTG pools, notification packets to the PC's notification port, waits on the sample clock,
// a sweep's rows or the scan frame to its data port, background sweeps, the values a test
// scripted, the bad input a test asked for, and what the runs did and could not do.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Format.h"
#include "simulator/ControllerSim.h"

namespace sim {

namespace {

// Used as a floor in Wait: the time between two watcher calls is the larger of this and the time
// of one datagram's rows.
constexpr auto kWatchSlice = std::chrono::milliseconds(1);   // a wait's watcher runs at least this often
// Counted after finished sweeps are taken out of the list, so only sweeps still going fill it; a
// ninth is refused with an event line.
constexpr size_t kMaxBackgroundSweeps = 8;

// Gives scripted names one spelling for storing and looking up, so "EP2817-1" and "ep2817-1" reach
// the same entry.
std::string LowerName(std::string_view text)
{
    std::string lower(text);
    // tolower is undefined for negative values other than EOF, so each char goes through unsigned
    // char first.
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// Turns a row count into time at the sample clock: 10 rows at 20000 Hz take 0.5 ms. A rate of zero
// or less falls back to the default rate, which also avoids a division by zero.
Clock::duration SamplesToDuration(uint64_t nSamples, double dHz)
{
    const double dSeconds = static_cast<double>(nSamples) / (dHz > 0 ? dHz : ControllerSim::kDefaultSampleFrequency);
    // The cap of 1e7 seconds, about 115 days, keeps a huge row count or a tiny rate from
    // overflowing the clock's integer ticks.
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::min(dSeconds, 1e7)));
}

}  // namespace

// --- The stream settings and the PTG pools, as the words set them ---

void ControllerSim::SetAcquisitionDestination(const platform::Ipv4Endpoint& to)
{
    // The stream thread may be waiting for a destination, hence the wake-up. A sweep already under
    // way keeps the destination it copied at its start.
    std::lock_guard lock(m_mutex);
    m_acqDestination = to;
    m_streamWake.notify_all();
}

void ControllerSim::SetNotificationDestination(const platform::Ipv4Endpoint& to)
{
    std::lock_guard lock(m_mutex);
    m_notificationDestination = to;
}

void ControllerSim::SwitchChannel(int nChannel, bool bOn)
{
    std::lock_guard lock(m_mutex);
    // Switching channel 0 off clears the whole set, while switching 0 on just adds channel 0. The
    // set ignores repeated switching and keeps the channels in ascending order, the column order
    // of the sweeps' samples.
    if (nChannel == 0 && !bOn)
        m_channels.clear();
    else if (bOn)
        m_channels.insert(nChannel);
    else
        m_channels.erase(nChannel);
    m_streamWake.notify_all();
}

void ControllerSim::SetSampleFrequency(double dHz)
{
    // The rate is stored unchecked, as SamplesToDuration handles values of zero or less. Waits and
    // sweeps work out their times at the start, so a change applies from the next one.
    std::lock_guard lock(m_mutex);
    m_dSampleFrequency = dHz;
}

double ControllerSim::ClockFrequency()
{
    return SampleFrequency();
}

void ControllerSim::SetFetchPrefix(std::string prefix)
{
    std::lock_guard lock(m_mutex);
    m_fetchPrefix = std::move(prefix);
}

void ControllerSim::SetTftpPort(uint16_t nPort)
{
    std::lock_guard lock(m_mutex);
    m_nTftpPort = nPort;
}

int ControllerSim::TakePTG()
{
    int nTaken = 0;
    {
        std::lock_guard lock(m_mutex);
        // A scripted text answer is handed on here: the count moves from m_nPTGsAsText to
        // m_nTextAnswersLeft, which the console script in ScriptBadInputAnswers uses up when it
        // answers the getPTG line. The caller gets 0, as when no PTG is free, but no event is
        // recorded.
        if (m_nPTGsAsText > 0) {
            // The controller answers with text: no PTG is taken.
            --m_nPTGsAsText;
            ++m_nTextAnswersLeft;
            return 0;
        }
        // insert reports true only for a number not yet held, so the loop stops at the lowest free
        // one: with 1, 2 and 4 held it takes 3. With all eight held nTaken stays 0.
        for (int nPTG = 1; nPTG <= kPTGCount && nTaken == 0; ++nPTG) {
            if (m_heldPTGs.insert(nPTG).second)
                nTaken = nPTG;
        }
    }
    // Event locks m_mutex itself, and the mutex is not recursive, so the call has to come after
    // the block that holds it.
    Event(nTaken != 0 ? platform::Format("ptg %d taken", nTaken) : std::string("no ptg free"));
    return nTaken;
}

void ControllerSim::ReleasePTG(int nPTG)
{
    bool bReleased = false;
    {
        std::lock_guard lock(m_mutex);
        bReleased = m_heldPTGs.erase(nPTG) > 0;
    }
    // Releasing a PTG that is not held changes nothing and leaves no event.
    if (bReleased)
        Event(platform::Format("ptg %d released", nPTG));
}

uint32_t ControllerSim::StatusWord() const
{
    std::lock_guard lock(m_mutex);
    return m_nStatusWord;
}

void ControllerSim::SetStatusWord(uint32_t nStatus)
{
    // The word is replaced as a whole, so the caller passes all bits that are to stay set.
    // StreamRows reads it anew for each datagram; StreamScanFrame reads it once, at the start of
    // the frame.
    std::lock_guard lock(m_mutex);
    m_nStatusWord = nStatus;
}

// --- Notifications, waits and sweeps ---

void ControllerSim::Notify(uint32_t nKind, uint32_t nWord1, uint32_t nWord2)
{
    // Runs before the lock is taken, because it locks m_mutex itself, and before the packet is
    // built, so that the scripted bad input goes out ahead of the real notification.
    SendBadInputBefore(nKind);
    platform::Ipv4Endpoint to;
    uint32_t nStamp = 0;
    {
        std::lock_guard lock(m_mutex);
        if (m_bFrameStopped)
            return;
        to = m_notificationDestination;
        // The packet has 32 bits for the stamp, so the 64-bit row count wraps at 2^32.
        nStamp = static_cast<uint32_t>(m_nStreamRows);
    }
    if (to.port != 0)
        m_sender.Send(StreamSender::NotificationPacket(nStamp, nKind, nWord1, nWord2), to);
}

bool ControllerSim::Wait(uint64_t nSamples, const Watch& watch, std::stop_token stop)
{
    // The end is fixed here from the current rate. The wait then runs in slices so that the
    // watcher can end it early: at 20000 Hz a slice is 1 ms, since ten rows take only 0.5 ms, and
    // at 100 Hz it is 100 ms.
    const auto end = Clock::now() + SamplesToDuration(nSamples, SampleFrequency());
    const auto slice = std::max<Clock::duration>(kWatchSlice, SamplesToDuration(kSamplesPerPacket, SampleFrequency()));
    for (;;) {
        // The watcher is asked before the time is checked, so even a wait of no samples asks it
        // once. It runs without m_mutex, which leaves it free to call methods that lock it.
        if (watch && !watch())
            return false;
        const auto now = Clock::now();
        if (now >= end)
            return true;
        std::unique_lock lock(m_mutex);
        // The predicate is never true, so notifications do not end the slice; only its deadline or
        // a stop request does.
        m_runWake.wait_until(lock, stop, std::min(end, now + slice), [] { return false; });
        if (stop.stop_requested())
            return false;
    }
}

bool ControllerSim::StreamSweep(const SSweepPlan& plan, const Watch& watch, std::stop_token stop)
{
    std::optional<ScanFrame> frame;
    {
        std::lock_guard lock(m_mutex);
        // The frame is copied under the lock, so a SetScanFrame during the sweep affects only the
        // next one. With a frame, the plan's row count is not used; without one, a scan sweep
        // falls through to plain rows.
        if (plan.bScanFrame)
            frame = m_scanFrame;
    }
    if (frame)
        return StreamScanFrame(*frame, plan.nStatusBits, watch, stop);
    return StreamRows(plan, watch, stop);
}

// The rows of a sweep: a ramp per channel across the sweep, so that every sample tells where it
// came from; the status channel carries the status word and the sweep's PTG bits.
bool ControllerSim::StreamRows(const SSweepPlan& plan, const Watch& watch, std::stop_token stop)
{
    std::unique_lock lock(m_mutex);
    const platform::Ipv4Endpoint to = m_acqDestination;
    const std::vector<int> channels(m_channels.begin(), m_channels.end());
    const auto interval = SamplesToDuration(kSamplesPerPacket, m_dSampleFrequency);
    m_bRunStreaming = true;
    lock.unlock();
    struct CQuiet {
        ControllerSim& sim;
        ~CQuiet()
        {
            std::lock_guard end(sim.m_mutex);
            sim.m_bRunStreaming = false;
        }
    } quiet{*this};

    // Only whole datagrams are sent: 25 rows give two datagrams with 20 rows, and the remaining 5
    // are dropped.
    const uint64_t nDatagrams = plan.nRows / kSamplesPerPacket;
    auto next = Clock::now();
    int32_t nSample = 0;
    for (uint64_t n = 0; n < nDatagrams; ++n) {
        if (watch && !watch())
            return false;
        lock.lock();
        m_runWake.wait_until(lock, stop, next, [] { return false; });
        if (stop.stop_requested() || m_bFrameStopped)
            return false;
        // The next time is counted from the planned one, not from now, so a late datagram does not
        // delay all that follow. The first goes out at once, as next starts at the current time.
        next += interval;
        const auto nStatus = static_cast<int32_t>(m_nStatusWord | plan.nStatusBits);
        const auto nStamp = static_cast<uint32_t>(TakeRows(kSamplesPerPacket));
        lock.unlock();
        // The rows were already taken from the stamp count, so a sweep that has nowhere to send,
        // or no channel, still lasts its time and moves the stamps on.
        if (to.port == 0 || channels.empty())
            continue;
        std::vector<int32_t> samples;
        samples.reserve(channels.size() * kSamplesPerPacket);
        // nSample runs on across datagrams: row 12 of the sweep, the third row of the second
        // datagram, reads 3012 on channel 3.
        for (int row = 0; row < kSamplesPerPacket; ++row, ++nSample) {
            for (const int channel : channels)
                samples.push_back(channel == kStatusChannel ? nStatus : channel * 1000 + nSample);
        }
        m_sender.Send(StreamSender::AcquisitionPacket(nStamp, 0, channels, samples), to);
    }
    // A last look at the watcher, so that a condition met during the final datagram still ends the
    // run; it is also the only look when the sweep has less than one datagram of rows.
    return !watch || watch();
}

bool ControllerSim::StreamScanFrame(const ScanFrame& frame, uint32_t nStatusBits, const Watch& watch,
                                    std::stop_token stop)
{
    std::unique_lock lock(m_mutex);
    const platform::Ipv4Endpoint to = m_acqDestination;
    const std::vector<int> channels(m_channels.begin(), m_channels.end());
    const auto interval = SamplesToDuration(kSamplesPerPacket, m_dSampleFrequency);
    const uint32_t nStatus = m_nStatusWord | nStatusBits;
    m_bRunStreaming = true;
    lock.unlock();
    bool bGoOn = true;
    // With no destination or no active channel the frame is not sent, but what follows it, the
    // silence or the last turn, still takes place.
    if (to.port != 0 && !channels.empty()) {
        std::vector<int32_t> rows = ScanFrameRows(frame, channels, kSamplesPerPacket);
        const auto status = std::ranges::find(channels, kStatusChannel);
        if (status != channels.end() && nStatus != 0) {
            const size_t nColumn = static_cast<size_t>(status - channels.begin());
            // Rows lie one after another with one value per channel, so stepping by the channel
            // count stays in the status column: with the status channel second of two, i is 1, 3,
            // 5. The bits are added to what the frame already has there.
            for (size_t i = nColumn; i < rows.size(); i += channels.size())
                rows[i] = static_cast<int32_t>(static_cast<uint32_t>(rows[i]) | nStatus);
        }
        const size_t nPerDatagram = channels.size() * kSamplesPerPacket;
        auto next = Clock::now();
        // Each step cuts a full datagram from rows, so their length has to be a multiple of
        // nPerDatagram; otherwise the last subspan would reach past the end.
        for (size_t nFirst = 0; nFirst < rows.size() && !stop.stop_requested(); nFirst += nPerDatagram) {
            if (watch && !watch()) {
                bGoOn = false;
                break;
            }
            lock.lock();
            m_runWake.wait_until(lock, stop, next, [] { return false; });
            next += interval;
            const auto nStamp = static_cast<uint32_t>(TakeRows(kSamplesPerPacket));
            lock.unlock();
            m_sender.Send(StreamSender::AcquisitionPacket(nStamp, 0, channels,
                                                          std::span(rows).subspan(nFirst, nPerDatagram)),
                          to);
        }
    }
    lock.lock();
    m_bRunStreaming = false;
    // A sweep that its watcher ended does not count as a stopped frame, even when the frame has
    // fewer lines sent than it should have.
    if (bGoOn && frame.nLinesSent < frame.nLines) {
        // The controller is gone quiet mid-frame: the run waits until it is stopped.
        m_bFrameStopped = true;
        // AddRunTranscript takes m_mutex and calls the observer, so the lock is let go around it.
        // The flag is set before that, so Notify is already silent when the observer hears of the
        // stop.
        lock.unlock();
        AddRunTranscript(platform::Format("scan frame stopped after %d lines", frame.nLinesSent));
        lock.lock();
        m_runWake.wait(lock, stop, [] { return false; });
        m_bFrameStopped = false;
        return false;
    }
    // The controller's last turn.
    m_runWake.wait_for(lock, stop, kLastTurn, [] { return false; });
    // A stop request cuts the last turn short, so it is checked once more before the run is told
    // to go on.
    return bGoOn && !stop.stop_requested();
}

void ControllerSim::StartBackgroundSweep(double dSeconds, int64_t nHookValue)
{
    std::vector<SBackgroundSweep> done;
    bool bRefused = false;
    {
        std::lock_guard lock(m_mutex);
        // Sweeps that are done leave their threads to be joined.
        for (auto it = m_backgroundSweeps.begin(); it != m_backgroundSweeps.end();) {
            if (it->pDone->load()) {
                done.push_back(std::move(*it));
                it = m_backgroundSweeps.erase(it);
            } else {
                ++it;
            }
        }
        bRefused = m_backgroundSweeps.size() >= kMaxBackgroundSweeps;
        if (!bRefused) {
            const auto duration = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(dSeconds));
            // Shared by the thread and its record, because the record moves when the vector grows
            // or finished sweeps are erased, while the thread keeps writing to the same flag.
            auto pDone = std::make_shared<std::atomic<bool>>(false);
            SBackgroundSweep sweep{pDone, {}};
            // The thread starts while m_mutex is held and locks it first, so it cannot get going
            // before its record is in the list.
            sweep.thread = std::jthread([this, duration, nHookValue, pDone](std::stop_token stop) {
                bool bStopped = false;
                {
                    std::unique_lock wait(m_mutex);
                    m_runWake.wait_for(wait, stop, duration, [] { return false; });
                    bStopped = stop.stop_requested();
                }
                // A sweep stopped before its time ends without a notification. Event and Notify
                // both lock m_mutex, which is why the wait's lock ends with the block above.
                if (!bStopped) {
                    Event(platform::Format("background sweep of context %lld done", static_cast<long long>(nHookValue)));
                    Notify(kBackgroundSweepKind, static_cast<uint32_t>(nHookValue), 0);
                }
                *pDone = true;
            });
            m_backgroundSweeps.push_back(std::move(sweep));
        }
    }
    // Setting the flag is the last thing a sweep's thread does, so these joins wait only for it to
    // return.
    for (SBackgroundSweep& sweep : done)
        sweep.thread.join();
    if (bRefused)
        Event("background sweep refused: too many at once");
}

void ControllerSim::StopRuns()
{
    // The run is stopped before the list is taken, so sweeps it has started by then are in the
    // list and get joined.
    m_run.Stop();
    std::vector<SBackgroundSweep> sweeps;
    {
        std::lock_guard lock(m_mutex);
        sweeps = std::move(m_backgroundSweeps);
        m_backgroundSweeps.clear();
    }
    // Joined without m_mutex, since a sweep's thread needs it to leave its wait and would
    // otherwise never end. The stop request wakes that wait at once, however long the sweep had
    // left.
    for (SBackgroundSweep& sweep : sweeps) {
        sweep.thread.request_stop();
        if (sweep.thread.joinable())
            sweep.thread.join();
    }
}

void ControllerSim::ProcedureRunStarted()
{
    m_run.ProcedureStarted();
}

void ControllerSim::ProcedureRunEnded()
{
    m_run.ProcedureEnded();
}

bool ControllerSim::WaitForRunEnd(std::chrono::milliseconds timeout)
{
    return m_run.WaitForRunEnd(timeout);
}

// --- Scripted values and bad input ---

void ControllerSim::ScriptValues(const std::string& name, std::vector<double> values)
{
    std::lock_guard lock(m_mutex);
    // Scripting a name again replaces its values and starts from the first one.
    m_scripted[LowerName(name)] = SScripted{std::move(values), 0};
}

std::optional<double> ControllerSim::ScriptedValue(std::string_view name)
{
    std::lock_guard lock(m_mutex);
    const auto found = m_scripted.find(LowerName(name));
    if (found == m_scripted.end() || found->second.values.empty())
        return std::nullopt;
    SScripted& scripted = found->second;
    // nNext stops at the number of values and the index is held at the last, so the values 1 and 2
    // are read as 1, 2, 2, 2. An empty list counts as nothing scripted.
    const double dValue = scripted.values[std::min(scripted.nNext, scripted.values.size() - 1)];
    if (scripted.nNext < scripted.values.size())
        ++scripted.nNext;
    return dValue;
}

void ControllerSim::ScriptBadInput(EBadInput kind, const std::string& point)
{
    std::lock_guard lock(m_mutex);
    switch (kind) {
    case EBadInput::ShortNotification:
    case EBadInput::StrayNotification:
    case EBadInput::MisfitDatagram: {
        uint32_t nNotifyID = 0;
        // The point has to be decimal digits: "18" gives 1, then 1 * 10 + 8 = 18. An empty point
        // means notify id 0.
        for (const char c : point)
            nNotifyID = nNotifyID * 10 + static_cast<uint32_t>(c - '0');
        m_badBeforeNotify.emplace(nNotifyID, kind);
        break;
    }
    case EBadInput::CutReply:
        m_cutReplies.push_back(point);
        break;
    case EBadInput::PTGAsText:
        ++m_nPTGsAsText;
        break;
    }
}

// The console's side of the bad input: replies cut before their " ok", and the text that answers
// a PTG allocation that took none.
void ControllerSim::ScriptBadInputAnswers()
{
    // The test for a match also uses up the entry, so each scripted cut spoils one reply. Empty
    // starts are passed over because they would match every line.
    m_console.ScriptFirst(
        [this](std::string_view line) {
            std::lock_guard lock(m_mutex);
            const auto cut = std::ranges::find_if(m_cutReplies, [&](const std::string& start) {
                return !start.empty() && line.starts_with(start);
            });
            if (cut == m_cutReplies.end())
                return false;
            m_cutReplies.erase(cut);
            return true;
        },
        Behaviour::ComputeRaw([](std::string_view line) { return std::vector<std::string>{std::string(line) + "\n12"}; }));
    m_console.ScriptFirst(
        [this](std::string_view line) {
            if (line.find("getPTG") == std::string_view::npos)
                return false;
            std::lock_guard lock(m_mutex);
            // Only an allocation that TakePTG refused for this purpose leaves a count here;
            // without one, the getPTG line goes on to the other scripts.
            if (m_nTextAnswersLeft == 0)
                return false;
            --m_nTextAnswersLeft;
            return true;
        },
        Behaviour::Answer("PTG?"));
}

void ControllerSim::SendBadInputBefore(uint32_t nNotifyID)
{
    std::vector<EBadInput> kinds;
    platform::Ipv4Endpoint notifications;
    platform::Ipv4Endpoint data;
    uint32_t nStamp = 0;
    {
        std::lock_guard lock(m_mutex);
        // Several kinds may wait at one id, and they go out in the order they were scripted. They
        // are erased under the same lock that reads them, so a second notification of the id, even
        // from another thread, does not send them again.
        const auto [first, last] = m_badBeforeNotify.equal_range(nNotifyID);
        for (auto it = first; it != last; ++it)
            kinds.push_back(it->second);
        m_badBeforeNotify.erase(first, last);
        notifications = m_notificationDestination;
        data = m_acqDestination;
        nStamp = static_cast<uint32_t>(m_nStreamRows);
    }
    for (const EBadInput kind : kinds) {
        switch (kind) {
        case EBadInput::ShortNotification:
            if (notifications.port != 0)
                m_sender.Send(StreamSender::NotificationPacket(nStamp, nNotifyID, 0, 0).substr(0, 10), notifications);
            Event(platform::Format("bad input: a notification of 10 bytes before %u", nNotifyID));
            break;
        case EBadInput::StrayNotification: {
            constexpr uint32_t kNoItem = 8888;
            if (notifications.port != 0)
                m_sender.Send(StreamSender::NotificationPacket(nStamp, kNoItem, 0, 0), notifications);
            Event(platform::Format("bad input: a completion of %u, which no item waits for", kNoItem));
            break;
        }
        case EBadInput::MisfitDatagram: {
            // Two channels in the mask, five words of data.
            const std::vector<int32_t> samples = {1, 2, 3, 4, 5};
            // Four samples make two proper rows for two channels; the four zero bytes appended
            // next add a fifth word, which leaves the last row half filled.
            std::string datagram = StreamSender::AcquisitionPacket(nStamp, 0, {1, 2}, std::span(samples).first(4));
            datagram += std::string(4, '\0');
            if (data.port != 0)
                m_sender.Send(datagram, data);
            Event(platform::Format("bad input: an acquisition datagram of %d bytes for two channels",
                                   static_cast<int>(datagram.size())));
            break;
        }
        // ScriptBadInput files only the three kinds above under a notify id; the other two act
        // through the console scripts and TakePTG.
        default:
            break;
        }
    }
}

// --- What the runs did ---

void ControllerSim::AddRunTranscript(const std::string& line)
{
    std::function<void(const std::string&)> observer;
    {
        std::lock_guard lock(m_mutex);
        m_runTranscript.push_back(line);
        // The observer is copied and called after the lock is released, so it may itself call
        // methods that lock m_mutex, such as RunTranscript. A call already under way can still
        // reach an observer that has just been replaced.
        observer = m_runObserver;
    }
    if (observer)
        observer(line);
}

void ControllerSim::Event(const std::string& line)
{
    // Works like AddRunTranscript, so callers must not hold m_mutex. Background sweeps call it
    // from their own threads, so an observer has to cope with calls from several threads at once.
    std::function<void(const std::string&)> observer;
    {
        std::lock_guard lock(m_mutex);
        m_runEvents.push_back(line);
        observer = m_eventObserver;
    }
    if (observer)
        observer(line);
}

void ControllerSim::SetRunObserver(std::function<void(const std::string& line)> observer)
{
    std::lock_guard lock(m_mutex);
    m_runObserver = std::move(observer);
}

void ControllerSim::SetEventObserver(std::function<void(const std::string& line)> observer)
{
    std::lock_guard lock(m_mutex);
    m_eventObserver = std::move(observer);
}

std::vector<std::string> ControllerSim::RunTranscript() const
{
    std::lock_guard lock(m_mutex);
    return m_runTranscript;
}

std::vector<std::string> ControllerSim::RunEvents() const
{
    std::lock_guard lock(m_mutex);
    return m_runEvents;
}

void ControllerSim::SetScanFrame(std::optional<ScanFrame> frame)
{
    // Takes effect at the next sweep of the scan processor; an empty optional brings back the
    // plain rows.
    std::lock_guard lock(m_mutex);
    m_scanFrame = frame;
}

bool ControllerSim::ScanFrameStopped() const
{
    std::lock_guard lock(m_mutex);
    return m_bFrameStopped;
}

}  // namespace sim
