#include "simulator/StreamSender.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Net.h"
#include "simulator/ControllerSim.h"

namespace sim_stream_test {
namespace {

using namespace sim;

constexpr int64_t kGenerousUs = 10'000'000;
constexpr uint32_t kSimAddress = 0x7F000038;   // 127.0.0.56
constexpr uint32_t kPcAddress = 0x7F000039;    // 127.0.0.57

std::string Words(std::initializer_list<uint32_t> words)
{
    std::string bytes;
    for (const uint32_t w : words)
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<char>((w >> shift) & 0xFF));
    return bytes;
}

TEST(StreamSender, AcquisitionPacketsCarryMasksAndRowsInNetworkOrder)
{
    const std::vector<int32_t> samples = {10, -1, 20, -2};   // two rows of channels 5 and 40
    EXPECT_EQ(StreamSender::AcquisitionPacket(7, 3, {40, 5}, samples),
              Words({7, 3u << 24, 1u << 7, 1u << 4, 10, 0xFFFFFFFF, 20, 0xFFFFFFFE}));
    EXPECT_EQ(StreamSender::NotificationPacket(1, 18, 2, 3, std::vector<uint32_t>{4}), Words({1, 18, 2, 3, 4}));
}

TEST(StreamSender, SourceWordsNameThePcsChannelNumbers)
{
    EXPECT_EQ(ChannelOfSourceWord("s-src"), 1);
    EXPECT_EQ(ChannelOfSourceWord("p-src"), 5);
    EXPECT_EQ(ChannelOfSourceWord("d-src"), 7);
    EXPECT_EQ(ChannelOfSourceWord("X_0-src"), 33);
    EXPECT_EQ(ChannelOfSourceWord("pulsecnt1-src"), 0);
}

// The PC's side: console lines from one socket, the streams on another.
class SimulatorStreams : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(m_sim.Start({kSimAddress, 0}), 0);
        ASSERT_EQ(m_console.Open(), 0);
        ASSERT_EQ(m_console.Bind({kPcAddress, 0}), 0);
        ASSERT_EQ(m_data.Open(), 0);
        ASSERT_EQ(m_data.Bind({kPcAddress, 0}), 0);
    }
    std::string Line(const std::string& line)
    {
        if (m_console.SendTo(line + "\r", m_sim.Console().GetEndpoint()) < 0)
            return "<send failed>";
        if (platform::Poll::WaitReadable(m_console.Descriptor(), kGenerousUs) != 1)
            return "<none>";
        std::vector<std::byte> buffer(2000);
        const long n = m_console.ReceiveFrom(buffer, nullptr);
        return n < 0 ? "<error>" : std::string(reinterpret_cast<const char*>(buffer.data()), size_t(n));
    }
    uint16_t DataPort() const { return m_data.LocalEndpoint()->port; }

    ControllerSim m_sim;
    platform::UdpSocket m_console;
    platform::UdpSocket m_data;
};

TEST_F(SimulatorStreams, RemembersPortsAndChannelsAndAnswersFullScales)
{
    Line("1024 " + std::to_string(DataPort()) + " daq-activate");
    EXPECT_EQ(m_sim.AcquisitionDestination(), (platform::Ipv4Endpoint{kPcAddress, DataPort()}));
    Line("5001 set-notification-port");
    EXPECT_EQ(m_sim.NotificationDestination(), (platform::Ipv4Endpoint{kPcAddress, 5001}));
    Line("0 set-notification-port");
    EXPECT_EQ(m_sim.NotificationDestination().port, 0);
    Line("p-src daq-act-chan");
    Line("s-src daq-act-chan");
    Line("nonsense-src daq-act-chan");
    EXPECT_EQ(m_sim.ActiveChannels(), (std::vector<int>{1, 5}));
    Line("s-src daq-deact-chan");
    EXPECT_EQ(m_sim.ActiveChannels(), std::vector<int>{5});
    EXPECT_EQ(Line("a-src phys/FS@ fe."), "a-src phys/FS@ fe.\n1.000000e+001 ok\n");
    EXPECT_EQ(Line("Scope1-src phys/fs@ fe."), "Scope1-src phys/fs@ fe.\n1.000000e+001 ok\n");
    m_sim.SetAnswer("a-src phys/FS@ fe.", "2.5e+000");
    EXPECT_EQ(Line("a-src phys/FS@ fe."), "a-src phys/FS@ fe.\n2.5e+000 ok\n");
    Line("daq-deactivate");
    EXPECT_EQ(m_sim.AcquisitionDestination().port, 0);
    EXPECT_TRUE(m_sim.ActiveChannels().empty());
}

TEST_F(SimulatorStreams, StreamsTenSamplesPerActiveChannelFromTheConsolesAddress)
{
    m_sim.SetStreaming(true);
    Line("1024 " + std::to_string(DataPort()) + " daq-activate");
    Line("p-src daq-act-chan");
    Line("d-src daq-act-chan");
    ASSERT_EQ(platform::Poll::WaitReadable(m_data.Descriptor(), kGenerousUs), 1);
    std::vector<std::byte> buffer(4096);
    platform::Ipv4Endpoint from;
    const long n = m_data.ReceiveFrom(buffer, &from);
    // Possibly sent before the second channel was on: one or two channels.
    ASSERT_TRUE(n == 16 + 10 * 4 || n == 16 + 20 * 4) << n;
    EXPECT_EQ(from.address, kSimAddress);
    const std::string packet(reinterpret_cast<const char*>(buffer.data()), size_t(n));
    EXPECT_EQ(packet.substr(4, 8), Words({0, 0}));
    const std::string mask = packet.substr(12, 4);
    EXPECT_TRUE(mask == Words({1u << 4}) || mask == Words({(1u << 4) | (1u << 6)}));
}

}  // namespace
}  // namespace sim_stream_test
