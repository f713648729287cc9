#pragma once
// A controller on loopback as the PC sees it: the Forth console with the controller's own
// answers to the start-up queries. Tests and lumo-controller-sim stand it in for the real device.

#include <chrono>
#include <condition_variable>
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
    // 100 acquisition packets a second, 10 samples of a sine per active channel, while on and
    // the PC has named its port. Off until switched on; the program switches it on.
    void SetStreaming(bool bOn);
    // Packets the stream thread sent since Start.
    uint64_t StreamedPackets() const;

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
    std::map<std::string, int> m_ptgs;   // the PTG each variable holds
    std::set<int> m_heldPTGs;            // handed out and not released
    bool m_bStarted = false;
    uint64_t m_nStreamed = 0;
    std::condition_variable_any m_streamWake;
    mutable std::mutex m_dictionaryMutex;   // the console's thread and its background thread use it
    bool m_bCheckWords = false;
    ForthDictionary m_dictionary;

    StreamSender m_sender;
    std::jthread m_streamThread;   // last: stopped before what it uses goes
};

// A UDP port that is free on the address at the moment of the call, for tests that must name a
// port before a server binds it; 0 when none could be found.
uint16_t PickFreeUdpPort(uint32_t address);

}  // namespace sim
