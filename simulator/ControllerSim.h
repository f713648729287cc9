#pragma once
// A controller on loopback as the PC sees it: the Forth console with the controller's own
// answers to the start-up queries. Tests and lumo-controller-sim stand it in for the real device.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Net.h"
#include "simulator/ControllerHost.h"
#include "simulator/ForthConsole.h"
#include "simulator/ForthDictionary.h"
#include "simulator/KernelChannel.h"
#include "simulator/ProcedureRun.h"
#include "simulator/ScanFrame.h"
#include "simulator/StreamSender.h"

namespace sim {

// Input a controller should never send, sent on a test's request at a named point of a run.
enum class EBadInput {
    ShortNotification,     // a notification shorter than its header, before the notification of a notify id
    StrayNotification,     // a completion for a notify id no item waits for, at the same point
    MisfitDatagram,        // an acquisition datagram whose length does not fit its channel mask, at the same point
    CutReply,              // the reply to a console line that starts with the point, cut before its " ok"
    PTGAsText,             // the next PTG allocation answered by text that is no number (no PTG taken)
};

class ControllerSim : private IControllerHost {
public:
    ControllerSim();   // the default answers; nothing bound yet
    ~ControllerSim() override;  // stops the console first: its answers use the members below
    ControllerSim(const ControllerSim&) = delete;
    ControllerSim& operator=(const ControllerSim&) = delete;

    // The controller's answers to its start-up queries, command and answer text.
    static const std::vector<std::pair<std::string, std::string>>& DefaultAnswers();

    // Binds the console (port 0: a free one); 0 or errno.
    int Start(const platform::Ipv4Endpoint& console);
    void Stop();   // the console and the kernel channel

    void SetAnswer(const std::string& command, std::string answer);
    ForthConsole& Console() { return m_console; }
    KernelChannel& Kernel() { return m_kernel; }
    const ForthConsole& Console() const { return m_console; }

    // With the check on, every console line and every included file goes through the controller's
    // dictionary (ForthDictionary.h), which checks it and runs it: lines inside an open definition
    // are answered " compiled"; text the controller would refuse gets its error reply, which names
    // the fault and holds the refusal marker ":1" (an included file's with the file's name and line
    // number); a line the dictionary took is answered by the scripts that answer it, else with what
    // it printed. The words then do what the controller does: the stream, PTG, scope and sample-clock
    // words act through the dictionary, and "start-global-state" runs the global state machine.
    // Off by default; switching it on or off starts from the controller's words alone.
    void CheckWords(bool bOn);
    bool IsCheckingWords() const { return m_bCheckWords; }
    ForthDictionary Dictionary() const;   // a copy, as it stands
    // A control word the controller takes beside its own (a test's control name).
    void DeclareControlWord(const std::string& name);
    // Values a source ("z-src"), a bit port ("EP2817-1") or a flag ("Exceptioned?") reads, in turn,
    // the last one staying; 0 while none is scripted.
    void ScriptValues(const std::string& name, std::vector<double> values);
    // Bad input at a point: the notify id before whose notification it goes, the start of the
    // console line whose reply is cut; none for the PTG allocation.
    void ScriptBadInput(EBadInput kind, const std::string& point = {});

    // What "include NAME" fetched from the PC's TFTP server, byte for byte, by NAME as sent.
    std::optional<std::string> FetchedFile(const std::string& name) const;
    std::string FetchPrefix() const;   // from s" ..." fpath only-path
    uint16_t TftpPort() const;         // from "N to tftpd-port", 2100 until told

    // --- PTGs ---
    // "idtptgs getPTG dup X ! ." and "odtptgs getPTG dup X ! ." answer the lowest free PTG of
    // 1 to 8 (none free: an empty answer, or 0 with the check on) and keep it in X;
    // "X @ ReleasePTG" frees it. Every "H safe-abort-bgnd? ." answers -1 (TRUE) unless an answer
    // is set for the line.
    static constexpr int kPTGCount = 8;
    std::vector<int> HeldPTGs() const;   // ascending

    // --- Data streams ---
    // Where the PC takes acquisition packets ("1024 P daq-activate") and notifications
    // ("P set-notification-port"): the address the console lines came from; port 0 while none.
    platform::Ipv4Endpoint AcquisitionDestination() const;
    platform::Ipv4Endpoint NotificationDestination() const;
    // The stream channels switched on by "<src> daq-act-chan", in ascending number.
    std::vector<int> ActiveChannels() const;
    // Sends single datagrams from the console's address; Start opens it.
    StreamSender& Sender() { return m_sender; }
    // 100 acquisition packets a second, 10 samples of a sine per active channel (the status word
    // on the status channel), while on and the PC has named its port. Off until switched on; the
    // program switches it on.
    void SetStreaming(bool bOn);
    // The sample clock: "%e samplefreq!" sets it, "samplefreq@ fe." answers it. An acquisition
    // packet's stamp is the index of its first row at that clock, counted from the first packet
    // sent since Start, so the stamps of all packets are contiguous; a notification carries the
    // index of the next row.
    double SampleFrequency() const;
    static constexpr double kDefaultSampleFrequency = 20000.0;
    // Packets the stream thread sent since Start.
    uint64_t StreamedPackets() const;
    // The status word every row carries on the status channel: the bits of "statbit-set".
    uint32_t StatusWord() const;

    // --- Sweep response and memory scope (ControllerSimScope.cpp) ---
    // The bytes "swpbuf>file" stores on the PC's TFTP server as "sweepresponse.dat" under the
    // fetch prefix, answering once the write is acknowledged; nothing is stored while unset. A peak
    // search or measurement of a run sets kSweepResponse when nothing was set.
    void SetSweepResponse(std::optional<std::string> bytes);
    static constexpr const char* kSweepResponse = "0.5 1.5 2.5 3.5\r\n4.5 3.5 2.5 1.5\r\n";
    // Where "P N trec1 scope-open" asked for the memory-scope buffers (port 0 while none), and
    // the sample count of the last "... N trec1 scope-arm"; "trec1 scope-sendbuf" sends that
    // many 32-bit words (sample i is i), 256 to a datagram. With the check on, a scope armed on
    // the software trigger is ready at "trec1 scope-swtrig", any other at once: the controller
    // then notifies kind 6 with the sample count.
    uint16_t ScopePort() const;
    uint32_t ScopeSamples() const;
    static constexpr size_t kScopeWordsPerDatagram = 256;
    static constexpr uint32_t kScopeReadyKind = 6;

    // --- Procedure runs (ControllerSimRun.cpp) ---
    // With the check on, "start-global-state" runs the state the PC made "globalstate" as the
    // controller's state machine (ProcedureRun.h): its notifications go to the PC's notification
    // port; delays wait on the sample clock; a sweep streams the scan frame when one of its
    // controls is the scan processor's and a frame is set, else the rows its duration gives at the
    // sample clock, in whole datagrams, to the PC's data port. A background sweep notifies kind 18
    // with its hook's value when its time is up.
    // True once the global state ran a procedure and none is going; false when the time-out
    // passes first.
    bool WaitForRunEnd(std::chrono::milliseconds timeout);
    // What the runs could not do, oldest first; each line also goes to the observer (the
    // program's --transcript), on the run's thread.
    std::vector<std::string> RunTranscript() const;
    void SetRunObserver(std::function<void(const std::string& line)> observer);
    // What the runs did that the PC sees: notifications, status bits, sweeps, PTGs, controls; each
    // line also goes to the observer (the program's --events), on the thread that did it.
    std::vector<std::string> RunEvents() const;
    void SetEventObserver(std::function<void(const std::string& line)> observer);

    // --- Scan frame (ControllerSimRun.cpp) ---
    // With a frame set, a sweep of the scan processor streams the frame (see ScanFrame.h) on the
    // active channels, kSamplesPerPacket rows a datagram paced at the sample clock, and the run
    // goes on kLastTurn after the last datagram. A frame that stops after K < L lines leaves the
    // controller silent: no data, no notification, the console still answering, and the run
    // transcript says "scan frame stopped after K lines".
    void SetScanFrame(std::optional<ScanFrame> frame);
    bool ScanFrameStopped() const;   // true while a frame stopped short holds the controller
    static constexpr std::chrono::milliseconds kLastTurn{50};

    static constexpr uint16_t kDefaultTftpPort = 2100;
    static constexpr int kPacketsPerSecond = 100;
    static constexpr int kSamplesPerPacket = 10;
    static constexpr uint32_t kBackgroundSweepKind = 18;
    static constexpr std::chrono::milliseconds kFetchTimeout{1500};   // answered within the PC's 2 s

private:
    // IControllerHost, for the dictionary's words (ControllerSimRun.cpp, ControllerSimScope.cpp).
    void SetAcquisitionDestination(const platform::Ipv4Endpoint& to) override;
    void SetNotificationDestination(const platform::Ipv4Endpoint& to) override;
    void SwitchChannel(int nChannel, bool bOn) override;
    void SetSampleFrequency(double dHz) override;
    double ClockFrequency() override;
    void SetFetchPrefix(std::string prefix) override;
    void SetTftpPort(uint16_t nPort) override;
    int TakePTG() override;
    void ReleasePTG(int nPTG) override;
    void Notify(uint32_t nKind, uint32_t nWord1, uint32_t nWord2) override;
    void SetStatusWord(uint32_t nStatus) override;
    bool Wait(uint64_t nSamples, const Watch& watch, std::stop_token stop) override;
    bool StreamSweep(const SSweepPlan& plan, const Watch& watch, std::stop_token stop) override;
    void StartBackgroundSweep(double dSeconds, int64_t nHookValue) override;
    void ProcedureRunStarted() override;
    void ProcedureRunEnded() override;
    std::optional<double> ScriptedValue(std::string_view name) override;
    void OpenScope(const platform::Ipv4Endpoint& to) override;
    void ArmScope(uint32_t nSamples, bool bSoftwareTrigger) override;
    void TriggerScope() override;
    void SendScope() override;
    void CloseScope() override;
    void StartPLLSweep() override;
    void Event(const std::string& line) override;

    Behaviour Include(std::string_view line, const platform::Ipv4Endpoint& from);
    std::optional<Behaviour> CheckLine(std::string_view line, const platform::Ipv4Endpoint& from);
    std::shared_ptr<ForthDictionary> CurrentDictionary() const;
    void ScriptDataStreams();
    void ScriptPTGs();
    void ScriptBadInputAnswers();
    void StreamThreadProc(std::stop_token stop);
    void StartStreamThread();
    void StopStreamThread();
    void StopRuns();
    void ScriptSweepAndScope();
    bool StreamScanFrame(const ScanFrame& frame, uint32_t nStatusBits, const Watch& watch, std::stop_token stop);
    bool StreamRows(const SSweepPlan& plan, const Watch& watch, std::stop_token stop);
    void SendBadInputBefore(uint32_t nNotifyID);
    uint64_t TakeRows(uint64_t nRows);   // with m_mutex held: the stamp of the next nRows rows
    void AddRunTranscript(const std::string& line);
    std::string StoreSweepResponse(const platform::Ipv4Endpoint& from);
    std::string SendScopeBuffer(const platform::Ipv4Endpoint& from);
    std::string SendScopeWords(const platform::Ipv4Endpoint& to, uint32_t nSamples);

    ForthConsole m_console;
    KernelChannel m_kernel;   // bound by the caller: the ports are options of the program
    mutable std::mutex m_mutex;
    std::string m_fetchPrefix;
    uint16_t m_nTftpPort = kDefaultTftpPort;
    std::map<std::string, std::string> m_fetched;
    platform::Ipv4Endpoint m_acqDestination{0, 0};
    platform::Ipv4Endpoint m_notificationDestination{0, 0};
    std::set<int> m_channels;
    bool m_bStreaming = false;
    double m_dSampleFrequency = kDefaultSampleFrequency;
    uint64_t m_nStreamRows = 0;                // rows sent since Start, the next packet's stamp
    uint32_t m_nStatusWord = 0;
    std::optional<ScanFrame> m_scanFrame;
    bool m_bRunStreaming = false;              // a sweep streams: the stream thread keeps quiet
    bool m_bFrameStopped = false;              // a frame stopped short: nothing more goes out
    std::condition_variable_any m_runWake;     // the run's waits, ended by its stop
    std::map<std::string, int> m_ptgs;   // the PTG each variable holds (without the check)
    std::set<int> m_heldPTGs;            // handed out and not released
    bool m_bStarted = false;
    uint64_t m_nStreamed = 0;
    std::condition_variable_any m_streamWake;
    std::optional<std::string> m_sweepResponse;
    uint16_t m_nScopePort = 0;
    uint32_t m_nScopeAddress = 0;
    uint32_t m_nScopeSamples = 0;
    bool m_bScopeArmed = false;
    struct SScripted {
        std::vector<double> values;
        size_t nNext = 0;
    };
    std::map<std::string, SScripted> m_scripted;            // by lower-case name
    std::vector<std::string> m_declaredControls;
    std::multimap<uint32_t, EBadInput> m_badBeforeNotify;   // by notify id, sent once
    std::vector<std::string> m_cutReplies;                  // line starts whose reply is cut, once
    int m_nPTGsAsText = 0;                                  // PTG allocations answered with text
    int m_nTextAnswersLeft = 0;                             // of those, console answers not yet given

    std::atomic<bool> m_bCheckWords{false};
    mutable std::mutex m_dictionaryMutex;   // guards the pointer; the dictionary guards itself
    std::shared_ptr<ForthDictionary> m_pDictionary;

    StreamSender m_sender;
    std::vector<std::string> m_runTranscript;   // guarded by m_mutex
    std::vector<std::string> m_runEvents;       // guarded by m_mutex
    std::function<void(const std::string&)> m_runObserver;     // guarded by m_mutex
    std::function<void(const std::string&)> m_eventObserver;   // guarded by m_mutex
    struct SBackgroundSweep {
        std::shared_ptr<std::atomic<bool>> pDone;
        std::jthread thread;
    };
    std::vector<SBackgroundSweep> m_backgroundSweeps;          // guarded by m_mutex; joined by StopRuns
    ProcedureRun m_run;                         // after what its thread uses: ends first
    std::jthread m_streamThread;   // last: stopped before what it uses goes
};

// A UDP port that is free on the address at the moment of the call, for tests that must name a
// port before a server binds it; 0 when none could be found.
uint16_t PickFreeUdpPort(uint32_t address);

}  // namespace sim
