// lumo-controller-sim with a piezo-motor controller beside the controller.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Format.h"
#include "platform/Net.h"
#include "simulator/ControllerSim.h"
#include "simulator/testing/ProgramChild.h"

namespace motor_console_program_test {
namespace {

// Three different loopback addresses let the controller, the motor console and the test's own
// sender use equal port numbers without colliding.
constexpr uint32_t kSimAddress = 0x7F000039;     // 127.0.0.57
constexpr uint32_t kMotorAddress = 0x7F00003A;   // 127.0.0.58
constexpr uint32_t kPcAddress = 0x7F00003B;      // 127.0.0.59

class Child : public sim_test::ProgramChild {
public:
    explicit Child(const std::vector<std::string>& args) : ProgramChild(LUMO_CONTROLLER_SIM_PROGRAM, args) {}
};

// Each failure comes back as bracketed text, so the caller's comparison with the expected reply
// fails and shows which step broke. Port 0 lets the system choose the sender's port.
std::string Exchange(std::string_view line, const platform::Ipv4Endpoint& to)
{
    platform::UdpSocket pc;
    if (pc.Open() != 0 || pc.Bind({kPcAddress, 0}) != 0 || pc.SendTo(line, to) < 0)
        return "<send failed>";
    if (platform::Poll::WaitReadable(pc.Descriptor(), sim_test::ProgramChild::kWaitUs) != 1)
        return "<none>";
    std::vector<std::byte> buffer(2000);
    const long n = pc.ReceiveFrom(buffer, nullptr);
    return n < 0 ? "<error>" : std::string(reinterpret_cast<const char*>(buffer.data()), size_t(n));
}

TEST(SimulatorProgram, StartsAMotorControllerConsoleOnTheControllersPort)
{
    // Both consoles listen on one port number at different addresses, so a port that is free at
    // kSimAddress must also bind at kMotorAddress. After 20 unsuccessful candidates the port stays
    // 0 and the assertion ends the test.
    uint16_t port = 0;
    for (int attempt = 0; attempt < 20 && port == 0; ++attempt) {
        const uint16_t candidate = sim::PickFreeUdpPort(kSimAddress);
        platform::UdpSocket probe;
        if (candidate != 0 && probe.Open() == 0 && probe.Bind({kMotorAddress, candidate}) == 0)
            port = candidate;
    }
    ASSERT_NE(port, 0);
    const std::string motor = platform::FormatIpv4(kMotorAddress);
    Child child({"--address", platform::FormatIpv4(kSimAddress), "--port", std::to_string(port), "--kernel-port", "0",
                 "--reply-port", "0", "--motor-address", motor});
    ASSERT_TRUE(child.Started());
    // The start lines come in a fixed order, controller first. Both are read before the first
    // Exchange because UDP does not repeat a datagram that arrives before its receiver is bound.
    ASSERT_TRUE(child.ReadLine().starts_with("controller simulator listening on "));
    ASSERT_EQ(child.ReadLine(), platform::Format("motor controller console listening on %s:%u", motor.c_str(), unsigned(port)));
    // Only the address differs between the two exchanges, so the replies show which console took
    // each line.
    EXPECT_EQ(Exchange("+g1x 5 steps\n", {kMotorAddress, port}), "+g1x 5 steps\n ok\n");
    EXPECT_EQ(Exchange("board\n", {kSimAddress, port}), "board\nlmqf ok\n");
    child.Signal(SIGTERM);
    EXPECT_EQ(child.Wait(), 0);
}

TEST(SimulatorProgram, RefusesAMotorAddressThatIsNoIpv4Address)
{
    Child child({"--port", "0", "--kernel-port", "0", "--reply-port", "0", "--motor-address", "motor.local"});
    ASSERT_TRUE(child.Started());
    EXPECT_EQ(child.Wait(), 2);
}

}  // namespace
}  // namespace motor_console_program_test
