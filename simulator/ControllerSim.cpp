#include "simulator/ControllerSim.h"

namespace sim {

ControllerSim::ControllerSim()
{
    for (const auto& [command, answer] : DefaultAnswers())
        m_console.SetAnswer(command, answer);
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
