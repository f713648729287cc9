/*
 * Stands in for the controller behind the dictionary and turns most calls into text lines that a
 * test can compare. Those overrides format their line and hand it to Add, which appends it under
 * m_mutex; Events gives back a copy. Values flow the other way through Script, which stores a list
 * for a name, and ScriptedValue, which hands it out one by one. The hooks run without m_mutex
 * held, so they may call Events or Script themselves.
 */
#pragma once
// A controller host for the dictionary's tests and fuzz targets: it records what the words did as
// lines, and its clock runs at once, a wait's watcher called once per datagram of samples (at
// most kMaxSlices times), so that runs are quick and their order is fixed.

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Format.h"
#include "simulator/ControllerHost.h"

namespace sim_test {

class RecordingHost : public sim::IControllerHost {
public:
    static constexpr uint64_t kSamplesPerSlice = 10;
    // Waits of 10000 samples or more all end after 1000 calls of the watcher.
    static constexpr uint64_t kMaxSlices = 1000;

    std::vector<std::string> Events() const
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    void Script(const std::string& name, std::vector<double> values)
    {
        std::lock_guard lock(m_mutex);
        // Scripting a name again replaces its list and starts from the first value.
        m_scripted[Lower(name)] = {std::move(values), 0};
    }
    // Called with the dictionary's lock left at the start of every wait: a test's console line
    // comes in between.
    std::function<void()> onWait;
    std::function<void()> onProcedureStarted;
    std::function<void()> onProcedureEnded;
    int nFreePTGs = 8;

    void SetAcquisitionDestination(const platform::Ipv4Endpoint& to) override
    {
        Add(platform::Format("data port %u", unsigned(to.port)));
    }
    void SetNotificationDestination(const platform::Ipv4Endpoint& to) override
    {
        Add(platform::Format("notification port %u", unsigned(to.port)));
    }
    void SwitchChannel(int nChannel, bool bOn) override { Add(platform::Format("channel %d %s", nChannel, bOn ? "on" : "off")); }
    // Kept for ClockFrequency but not recorded, so a change of frequency leaves no line in Events.
    void SetSampleFrequency(double dHz) override { m_dHz = dHz; }
    double ClockFrequency() override { return m_dHz; }
    void SetFetchPrefix(std::string prefix) override { Add("path " + prefix); }
    void SetTftpPort(uint16_t nPort) override { Add(platform::Format("tftp port %u", unsigned(nPort))); }
    int TakePTG() override
    {
        if (nFreePTGs == 0)
            return 0;
        // With 8 free the numbers handed out are 1, 2 and so on to 8, then 0 with no line
        // recorded. ReleasePTG leaves the count alone, so a released number is not given out
        // again.
        const int nPTG = 9 - nFreePTGs--;
        Add(platform::Format("ptg %d taken", nPTG));
        return nPTG;
    }
    void ReleasePTG(int nPTG) override { Add(platform::Format("ptg %d released", nPTG)); }
    void Notify(uint32_t nKind, uint32_t nWord1, uint32_t nWord2) override
    {
        Add(platform::Format("notify %u %u %u", nKind, nWord1, nWord2));
    }
    void SetStatusWord(uint32_t nStatus) override { Add(platform::Format("status %X", nStatus)); }
    bool Wait(uint64_t nSamples, const Watch& watch, std::stop_token stop) override
    {
        if (onWait)
            onWait();
        // 250 samples make 25 slices; anything under 20, even 0, makes one, so the watcher gets at
        // least one call unless a stop was requested.
        const uint64_t nSlices = std::min<uint64_t>(kMaxSlices, std::max<uint64_t>(1, nSamples / kSamplesPerSlice));
        for (uint64_t n = 0; n < nSlices; ++n) {
            // The stop request is looked at first, so the watcher is not called after it. An empty
            // watcher counts as willing to go on.
            if (stop.stop_requested() || (watch && !watch()))
                return false;
        }
        return true;
    }
    // Records the plan, then passes as a wait of nRows samples: 100 rows call the watcher 10
    // times, and onWait runs here as well.
    bool StreamSweep(const sim::SSweepPlan& plan, const Watch& watch, std::stop_token stop) override
    {
        Add(plan.bScanFrame ? std::string("frame") : platform::Format("rows %llu bits %X", (unsigned long long)plan.nRows, plan.nStatusBits));
        return Wait(plan.nRows, watch, stop);
    }
    void StartBackgroundSweep(double dSeconds, int64_t nHookValue) override
    {
        Add(platform::Format("background %g %lld", dSeconds, static_cast<long long>(nHookValue)));
    }
    void ProcedureRunStarted() override
    {
        if (onProcedureStarted)
            onProcedureStarted();
    }
    void ProcedureRunEnded() override
    {
        if (onProcedureEnded)
            onProcedureEnded();
    }
    std::optional<double> ScriptedValue(std::string_view name) override
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_scripted.find(Lower(name));
        // No script, or an empty one, gives no value; the check also keeps size() - 1 below from
        // wrapping round.
        if (found == m_scripted.end() || found->second.first.empty())
            return std::nullopt;
        auto& [values, nNext] = found->second;
        // The last value repeats once the list is used up: a script of 1 and 2 gives 1, 2, 2, 2.
        // The binding is a reference, so the advance of nNext stays in the map.
        const double d = values[std::min(nNext, values.size() - 1)];
        nNext = std::min(nNext + 1, values.size());
        return d;
    }
    void OpenScope(const platform::Ipv4Endpoint& to) override { Add(platform::Format("scope open %u", unsigned(to.port))); }
    void ArmScope(uint32_t nSamples, bool bSoftware) override
    {
        Add(platform::Format("scope armed %u%s", nSamples, bSoftware ? " software" : ""));
    }
    void TriggerScope() override { Add("scope triggered"); }
    void SendScope() override { Add("scope sent"); }
    void CloseScope() override { Add("scope closed"); }
    void StartPLLSweep() override { Add("pll sweep"); }
    void Event(const std::string& line) override { Add("event " + line); }

private:
    // Applied both when storing and when looking up, so scripted names match without regard to
    // case.
    static std::string Lower(std::string_view text)
    {
        std::string lower(text);
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return lower;
    }
    // Takes m_mutex itself, so a caller must not hold it already.
    void Add(std::string line)
    {
        std::lock_guard lock(m_mutex);
        m_events.push_back(std::move(line));
    }

    mutable std::mutex m_mutex;
    std::vector<std::string> m_events;
    // By lower-case name: the values and the index of the next one to hand out.
    std::map<std::string, std::pair<std::vector<double>, size_t>> m_scripted;
    double m_dHz = 20000.0;
};

}  // namespace sim_test
