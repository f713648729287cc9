#pragma once
// A controller on loopback as the PC sees it: the Forth console with the controller's own
// answers to the start-up queries. Tests and lumo-controller-sim stand it in for the real device.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <set>
#include <thread>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Net.h"
#include "simulator/ForthConsole.h"
#include "simulator/ForthDictionary.h"
#include "simulator/KernelChannel.h"
#include "simulator/ProcedureRun.h"
#include "simulator/ScanFrame.h"
#include "simulator/StreamSender.h"

namespace sim {

class ControllerSim {
public:
    ControllerSim();   // the default answers; nothing bound yet
    ~ControllerSim();  // stops the console first: its answers use the members below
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

    // With the check on, every console line and every included file goes through the dictionary
    // of the names the PC defined: lines inside an open definition are answered " compiled", and
    // text the controller would refuse gets its error reply, which names the fault and holds the
    // refusal marker ":1" (an included file's with the file's name and line number). Off by
    // default; switching it on starts from an empty dictionary.
    void CheckWords(bool bOn);
    ForthDictionary Dictionary() const;   // a copy, as it stands

    // What "include NAME" fetched from the PC's TFTP server, byte for byte, by NAME as sent.
    std::optional<std::string> FetchedFile(const std::string& name) const;
    std::string FetchPrefix() const;   // from s" ..." fpath only-path
    uint16_t TftpPort() const;         // from "N to tftpd-port", 2100 until told

    // --- PTGs ---
    // "idtptgs getPTG dup X ! ." and "odtptgs getPTG dup X ! ." answer the lowest free PTG of
    // 1 to 8 (none free: an empty answer) and keep it in X; "X @ ReleasePTG" frees it. Every
    // "H safe-abort-bgnd? ." answers -1 (TRUE) unless an answer is set for the line.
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
    // 100 acquisition packets a second, 10 samples of a sine per active channel (0 on the status
    // channel), while on and the PC has named its port. Off until switched on; the program
    // switches it on.
    void SetStreaming(bool bOn);
    // The sample clock: "%e samplefreq!" sets it, "samplefreq@ fe." answers it. An acquisition
    // packet's stamp is the index of its first row at that clock, counted from the first packet
    // sent since Start, so the stamps of all packets are contiguous; a notification carries the
    // index of the next row.
    double SampleFrequency() const;
    static constexpr double kDefaultSampleFrequency = 20000.0;
    // Packets the stream thread sent since Start.
    uint64_t StreamedPackets() const;

    // --- Sweep response and memory scope (ControllerSimScope.cpp) ---
    // The bytes "swpbuf>file" stores on the PC's TFTP server as "sweepresponse.dat" under the
    // fetch prefix, answering once the write is acknowledged; nothing is stored while unset.
    void SetSweepResponse(std::optional<std::string> bytes);
    // Where "P N trec1 scope-open" asked for the memory-scope buffers (port 0 while none), and
    // the sample count of the last "... N trec1 scope-arm"; "trec1 scope-sendbuf" sends that
    // many 32-bit words (sample i is i), 256 to a datagram.
    uint16_t ScopePort() const;
    uint32_t ScopeSamples() const;
    static constexpr size_t kScopeWordsPerDatagram = 256;

    // --- Procedure run (ControllerSimRun.cpp) ---
    // With the word check on, the words the PC defines are kept with their texts, and after
    // "start-global-state" a line "N LmqStartProc !" (N >= 0) runs the procedure last set with
    // "' X is Generic_Procedure" (see ProcedureRun.h): its notifications go to the PC's
    // notification port, a sweep's ten data packets of the active channels to its data port.
    // True once a run was started and has ended; false when the time-out passes first.
    bool WaitForRunEnd(std::chrono::milliseconds timeout);
    // What the runs could not do, oldest first; each line also goes to the observer (the
    // program's --transcript), on the run's thread.
    std::vector<std::string> RunTranscript() const;
    void SetRunObserver(std::function<void(const std::string& line)> observer);
    static constexpr int kPacketsPerSweep = 10;

    // --- Scan frame (ControllerSimRun.cpp) ---
    // With a frame set, a run's first sweep word streams the frame (see ScanFrame.h) on the active
    // channels instead of its ten packets, kSamplesPerPacket rows a datagram paced at the sample
    // clock, and the run goes on kLastTurn after the last datagram. A frame that stops after K < L
    // lines leaves the controller silent: no data, no notification, the console still answering,
    // and the run transcript says "scan frame stopped after K lines".
    void SetScanFrame(std::optional<ScanFrame> frame);
    bool ScanFrameStopped() const;   // true while a frame stopped short holds the controller
    static constexpr std::chrono::milliseconds kLastTurn{50};

    static constexpr uint16_t kDefaultTftpPort = 2100;
    static constexpr int kPacketsPerSecond = 100;
    static constexpr int kSamplesPerPacket = 10;
    static constexpr std::chrono::milliseconds kFetchTimeout{1500};   // answered within the PC's 2 s

private:
    Behaviour Include(std::string_view line, const platform::Ipv4Endpoint& from);
    std::optional<Behaviour> CheckLine(std::string_view line);
    void ScriptDataStreams();
    void ScriptPTGs();
    void StreamThreadProc(std::stop_token stop);
    void StartStreamThread();
    void StopStreamThread();
    void ScriptSweepAndScope();
    ProcedureRun::Actions RunActions();
    void SendSweepData(int nSweep, std::stop_token stop);
    void StreamScanFrame(const ScanFrame& frame, std::stop_token stop);
    uint64_t TakeRows(uint64_t nRows);   // with m_mutex held: the stamp of the next nRows rows
    void AddRunTranscript(const std::string& line);
    std::string StoreSweepResponse(const platform::Ipv4Endpoint& from);
    std::string SendScopeBuffer(const platform::Ipv4Endpoint& from);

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
    std::optional<ScanFrame> m_scanFrame;
    bool m_bFrameStreaming = false;            // the stream thread keeps quiet meanwhile
    bool m_bFrameStopped = false;              // a frame stopped short: nothing more goes out
    std::condition_variable_any m_runWake;     // the run's waits, ended by its stop
    std::map<std::string, int> m_ptgs;   // the PTG each variable holds
    std::set<int> m_heldPTGs;            // handed out and not released
    bool m_bStarted = false;
    uint64_t m_nStreamed = 0;
    std::condition_variable_any m_streamWake;
    std::optional<std::string> m_sweepResponse;
    uint16_t m_nScopePort = 0;
    uint32_t m_nScopeSamples = 0;
    mutable std::mutex m_dictionaryMutex;   // the console's thread and its background thread use it
    bool m_bCheckWords = false;
    ForthDictionary m_dictionary;

    StreamSender m_sender;
    std::vector<std::string> m_runTranscript;   // guarded by m_mutex
    std::function<void(const std::string&)> m_runObserver;   // guarded by m_mutex
    ProcedureRun m_run{RunActions()};           // after what its thread uses: ends first
    std::jthread m_streamThread;   // last: stopped before what it uses goes
};

// A UDP port that is free on the address at the moment of the call, for tests that must name a
// port before a server binds it; 0 when none could be found.
uint16_t PickFreeUdpPort(uint32_t address);

}  // namespace sim
