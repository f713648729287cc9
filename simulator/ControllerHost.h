#pragma once
// What the controller's words reach outside the dictionary: the data streams, the PTG pools, the
// memory scope, the sample clock and the values a test scripts. The simulator implements it; the
// dictionary's own tests and fuzz targets use a host whose clock runs at once.
//
// Threads: called from the thread that runs the words, with the dictionary's lock held, except
// Wait and StreamSweep, which the dictionary calls with its lock released (their watch callback
// takes it again).

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Net.h"

namespace sim {

// A foreground sweep as the controller runs it.
struct SSweepPlan {
    bool bScanFrame = false;   // a control of the scan processor: the frame streams
    uint64_t nRows = 0;        // otherwise: rows at the sample clock, rounded up to whole datagrams
    uint32_t nStatusBits = 0;  // PTG bits tied to the sweep's PTG, written into its rows
    std::string strHook;       // for the events told
    std::vector<std::string> controls;
};

class IControllerHost {
public:
    // Called between slices of a wait; false ends the wait (a transition happened).
    using Watch = std::function<bool()>;

    virtual ~IControllerHost() = default;

    // The console's settings of the data streams; the address is the console line's sender.
    virtual void SetAcquisitionDestination(const platform::Ipv4Endpoint& to) = 0;
    virtual void SetNotificationDestination(const platform::Ipv4Endpoint& to) = 0;
    virtual void SwitchChannel(int nChannel, bool bOn) = 0;   // 0 switches every channel off
    virtual void SetSampleFrequency(double dHz) = 0;
    virtual double ClockFrequency() = 0;
    virtual void SetFetchPrefix(std::string prefix) = 0;
    virtual void SetTftpPort(uint16_t nPort) = 0;

    // The PTG pools: the lowest free PTG (0 when none is free), and its release.
    virtual int TakePTG() = 0;
    virtual void ReleasePTG(int nPTG) = 0;

    // The state machine.
    virtual void Notify(uint32_t nKind, uint32_t nWord1, uint32_t nWord2) = 0;
    virtual void SetStatusWord(uint32_t nStatus) = 0;   // the status channel of every row from now on
    virtual bool Wait(uint64_t nSamples, const Watch& watch, std::stop_token stop) = 0;
    virtual bool StreamSweep(const SSweepPlan& plan, const Watch& watch, std::stop_token stop) = 0;
    virtual void StartBackgroundSweep(double dSeconds, int64_t nHookValue) = 0;   // type 18 when done
    virtual void ProcedureRunStarted() = 0;
    virtual void ProcedureRunEnded() = 0;

    // What the test scripted for a source, a bit port or a flag: the values in turn, the last one
    // staying; nullopt when nothing was scripted.
    virtual std::optional<double> ScriptedValue(std::string_view name) = 0;

    // The memory scope and the PLL's sweep.
    virtual void OpenScope(const platform::Ipv4Endpoint& to) = 0;
    virtual void ArmScope(uint32_t nSamples, bool bSoftwareTrigger) = 0;
    virtual void TriggerScope() = 0;
    virtual void SendScope() = 0;
    virtual void CloseScope() = 0;
    virtual void StartPLLSweep() = 0;   // a peak search or measurement: its sweep response exists

    // What the run did that a test may want to see (the program's --events).
    virtual void Event(const std::string& line) = 0;
};

}  // namespace sim
