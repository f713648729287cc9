#pragma once
// A controller on loopback as the PC sees it: the Forth console with the controller's own
// answers to the start-up queries. Tests and lumo-controller-sim stand it in for the real device.

#include <string>
#include <utility>
#include <vector>

#include "platform/Net.h"
#include "simulator/ForthConsole.h"

namespace sim {

class ControllerSim {
public:
    ControllerSim();   // the default answers; nothing bound yet

    // The controller's answers to its start-up queries, command and answer text.
    static const std::vector<std::pair<std::string, std::string>>& DefaultAnswers();

    // Binds the console (port 0: a free one); 0 or errno.
    int Start(const platform::Ipv4Endpoint& console);
    void Stop();

    void SetAnswer(const std::string& command, std::string answer);
    ForthConsole& Console() { return m_console; }
    const ForthConsole& Console() const { return m_console; }

private:
    ForthConsole m_console;
};

// A UDP port that is free on the address at the moment of the call, for tests that must name a
// port before a server binds it; 0 when none could be found.
uint16_t PickFreeUdpPort(uint32_t address);

}  // namespace sim
