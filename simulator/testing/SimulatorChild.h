#pragma once
// lumo-controller-sim as a child process for end-to-end tests: free loopback ports for it, the
// hardware configuration "conf.xml" that points the communication layer at them, and the child
// started with those ports as the run script starts it; killed and reaped when the object goes.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Format.h"
#include "platform/Net.h"
#include "simulator/ControllerSim.h"
#include "simulator/testing/ProgramChild.h"

namespace sim_test {

inline constexpr uint32_t kSimulatorAddress = 0x7F000047;   // 127.0.0.71
inline constexpr const char* kSimulatorAddressText = "127.0.0.71";
inline constexpr auto kSimulatorWait = std::chrono::seconds(20);

// The simulator's own ports (on its address) and the host's (on any address).
struct SSimulatorPorts {
    uint16_t nConsole = 0;
    uint16_t nKernel = 0;
    uint16_t nReply = 0;
    uint16_t nData = 0;
    uint16_t nNotification = 0;
    uint16_t nTftp = 0;
    uint16_t nMemScope = 0;

    bool AllPicked() const
    {
        return nConsole != 0 && nKernel != 0 && nReply != 0 && nData != 0 && nNotification != 0 && nTftp != 0 &&
               nMemScope != 0;
    }
};

inline SSimulatorPorts PickSimulatorPorts(uint32_t nAddress = kSimulatorAddress)
{
    SSimulatorPorts ports;
    ports.nConsole = sim::PickFreeUdpPort(nAddress);
    ports.nKernel = sim::PickFreeUdpPort(nAddress);
    ports.nReply = sim::PickFreeUdpPort(nAddress);
    ports.nData = sim::PickFreeUdpPort(platform::kIpv4Any);
    ports.nNotification = sim::PickFreeUdpPort(platform::kIpv4Any);
    ports.nTftp = sim::PickFreeUdpPort(platform::kIpv4Any);
    ports.nMemScope = sim::PickFreeUdpPort(platform::kIpv4Any);
    return ports;
}

// "conf.xml" of the program folder: the controller on the address and the host's ports.
inline void WriteSimulatorConfiguration(const std::filesystem::path& file, const SSimulatorPorts& ports,
                                        const char* pszAddress = kSimulatorAddressText)
{
    std::ofstream conf(file, std::ios::binary);
    conf << "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r\n<Lumo>\r\n<Settings>\r\n"
         << platform::Format("<IP DataPort=\"%u\" NotificationPort=\"%u\" TFTPServerPort=\"%u\" "
                             "MemScopeDataPort=\"%u\" ConsolePort=\"%u\">%s</IP>\r\n",
                             unsigned(ports.nData), unsigned(ports.nNotification), unsigned(ports.nTftp),
                             unsigned(ports.nMemScope), unsigned(ports.nConsole), pszAddress)
         << "<SamplingFrequency Enabled=\"TRUE\" MaxValue=\"50000\" DivideByChannelCount=\"FALSE\"/>\r\n"
         << "</Settings>\r\n</Lumo>\r\n";
}

// The command line on the ports with --transcript and --check-words, then the options given.
inline std::vector<std::string> SimulatorArguments(const SSimulatorPorts& ports, const std::vector<std::string>& options,
                                                   const char* pszAddress = kSimulatorAddressText)
{
    std::vector<std::string> args = {"--address", pszAddress, "--port", std::to_string(ports.nConsole),
                                     "--kernel-port", std::to_string(ports.nKernel), "--reply-port",
                                     std::to_string(ports.nReply), "--transcript", "--check-words"};
    args.insert(args.end(), options.begin(), options.end());
    return args;
}

// The child; its output is read on a thread of its own, so that the transcript never fills the
// pipe, and kept for the test to wait on.
class CSimulatorChild {
public:
    CSimulatorChild(const std::string& program, const std::vector<std::string>& args) : m_child(program, args)
    {
        if (m_child.Started())
            m_reader = std::jthread([this] { Read(); });
    }
    ~CSimulatorChild() { Kill(); }
    CSimulatorChild(const CSimulatorChild&) = delete;
    CSimulatorChild& operator=(const CSimulatorChild&) = delete;

    bool Started() const { return m_child.Started(); }
    // Killed and reaped; its output read to the end.
    void Kill()
    {
        if (m_bKilled)
            return;
        m_bKilled = true;
        if (m_child.Started()) {
            m_child.Signal(SIGKILL);
            m_child.Wait();
        }
        if (m_reader.joinable())
            m_reader.join();
    }
    // True once a line that holds the text has come.
    bool WaitForLine(const std::string& text)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kSimulatorWait, [&] { return Holds(text) || m_bEnded; }) && Holds(text);
    }
    std::vector<std::string> Lines() const
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    size_t CountLines(const std::string& text) const
    {
        std::lock_guard lock(m_mutex);
        return static_cast<size_t>(std::ranges::count_if(m_lines, [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        }));
    }

private:
    void Read()
    {
        for (;;) {
            std::string line = m_child.ReadLine();
            if (line == "<eof>")
                break;
            if (line == "<timeout>")
                continue;
            std::lock_guard lock(m_mutex);
            m_lines.push_back(std::move(line));
            m_changed.notify_all();
        }
        std::lock_guard lock(m_mutex);
        m_bEnded = true;
        m_changed.notify_all();
    }
    bool Holds(const std::string& text) const
    {
        return std::ranges::any_of(m_lines, [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }

    ProgramChild m_child;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_lines;
    bool m_bEnded = false;
    bool m_bKilled = false;
    std::jthread m_reader;   // last: joined before what it fills goes
};

}  // namespace sim_test
