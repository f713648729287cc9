#include "simulator/ControllerSim.h"

#include <charconv>

#include "simulator/TftpClient.h"

namespace sim {

namespace {

constexpr std::string_view kPathStart = "s\" ";
constexpr std::string_view kPathEnd = "\" fpath only-path";
constexpr std::string_view kPortEnd = " to tftpd-port";
constexpr std::string_view kInclude = "include ";

}  // namespace

ControllerSim::ControllerSim()
{
    for (const auto& [command, answer] : DefaultAnswers())
        m_console.SetAnswer(command, answer);

    m_console.ScriptMatch(
        [](std::string_view line) { return line.starts_with(kPathStart) && line.ends_with(kPathEnd); },
        Behaviour::Compute([this](std::string_view line, const platform::Ipv4Endpoint&) {
            std::lock_guard lock(m_mutex);
            m_fetchPrefix = line.substr(kPathStart.size(), line.size() - kPathStart.size() - kPathEnd.size());
            return std::string();
        }));
    m_console.ScriptMatch([](std::string_view line) { return line.ends_with(kPortEnd); },
                          Behaviour::Compute([this](std::string_view line, const platform::Ipv4Endpoint&) {
                              const std::string_view number = line.substr(0, line.size() - kPortEnd.size());
                              unsigned port = 0;
                              const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), port);
                              if (ec != std::errc() || end != number.data() + number.size() || port > 0xFFFF)
                                  return std::string("bad port");
                              std::lock_guard lock(m_mutex);
                              m_nTftpPort = static_cast<uint16_t>(port);
                              return std::string();
                          }));
    // A fetch takes up to its time-out; the console goes on answering meanwhile.
    m_console.ScriptPrefix(std::string(kInclude),
                           Behaviour::ComputeInBackground([this](std::string_view line, const platform::Ipv4Endpoint& from) {
                               return Include(line, from);
                           }));
}

ControllerSim::~ControllerSim()
{
    m_console.Stop();
}

// Fetches the file from the PC the line came from, as the board's TFTP client does.
std::string ControllerSim::Include(std::string_view line, const platform::Ipv4Endpoint& from)
{
    const std::string name(line.substr(kInclude.size()));
    std::string remote;
    uint16_t port = 0;
    {
        std::lock_guard lock(m_mutex);
        remote = m_fetchPrefix + "/" + name;
        port = m_nTftpPort;
    }
    TftpClient client(m_console.GetEndpoint().address);
    client.timeout = kFetchTimeout;
    const TftpClient::Result result = client.Read({from.address, port}, remote);
    switch (result.status) {
    case TftpClient::Result::Status::Done: {
        std::lock_guard lock(m_mutex);
        m_fetched[name] = result.data;
        return "";
    }
    case TftpClient::Result::Status::Error:
        return "tftp error";
    default:
        return "tftp-timeout";
    }
}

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
    static const std::vector<std::pair<std::string, std::string>> answers = {
        {"board", "lmqf"},
        {".version", "2.6.12"},
        {"chassis-serial .", "1234"},
        {"subrev .", "5"},
        {"state-running? .", "0"},
        {"SafeShutdown @ .", "-1"},
        {"unused .", "2000000"},
        {"samplefreq@ fe.", "2.000000e+004"},
    };
    return answers;
}

int ControllerSim::Start(const platform::Ipv4Endpoint& console)
{
    return m_console.Start(console);
}

void ControllerSim::Stop()
{
    m_console.Stop();
    m_kernel.Stop();
}

void ControllerSim::SetAnswer(const std::string& command, std::string answer)
{
    m_console.SetAnswer(command, std::move(answer));
}

uint16_t PickFreeUdpPort(uint32_t address)
{
    platform::UdpSocket probe;
    if (probe.Open() != 0 || probe.Bind({address, 0}) != 0)
        return 0;
    const auto local = probe.LocalEndpoint();
    return local ? local->port : 0;
}

}  // namespace sim
