// The simulated controller with its word check on: the console's words act through the
// controller's dictionary, and the bad input a test asks for arrives where it was asked for.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Net.h"
#include "simulator/ControllerSim.h"

namespace checked_controller_test {
namespace {

using namespace sim;

// An upper limit of 10 s in microseconds; a datagram that arrives ends the wait early.
constexpr int64_t kWaitUs = 10'000'000;
constexpr uint32_t kSimAddress = 0x7F00003A;   // 127.0.0.58
constexpr uint32_t kPcAddress = 0x7F00003B;    // 127.0.0.59

// One controller and three PC sockets that share an address and differ by port, so a test can tell
// replies, data and notifications apart by the socket they reach.
class CheckedController : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(m_sim.Start({kSimAddress, 0}), 0);
        m_sim.CheckWords(true);
        for (platform::UdpSocket* pSocket : {&m_console, &m_data, &m_notifications}) {
            ASSERT_EQ(pSocket->Open(), 0);
            ASSERT_EQ(pSocket->Bind({kPcAddress, 0}), 0);
        }
    }
    // Sends one line and takes one reply datagram. Tests call it even where they ignore the reply;
    // a reply left in the queue would be taken for the answer to the next line.
    std::string Line(const std::string& line)
    {
        if (m_console.SendTo(line + "\r", m_sim.Console().GetEndpoint()) < 0)
            return "<send failed>";
        return Receive(m_console);
    }
    static std::string Receive(platform::UdpSocket& socket)
    {
        if (platform::Poll::WaitReadable(socket.Descriptor(), kWaitUs) != 1)
            return "<none>";
        std::vector<std::byte> buffer(65536);
        const long n = socket.ReceiveFrom(buffer, nullptr);
        return n < 0 ? "<error>" : std::string(reinterpret_cast<const char*>(buffer.data()), size_t(n));
    }
    // The socket must be bound, since the endpoint is dereferenced unchecked. Port 0 in SetUp
    // leaves the choice to the system, so the number is known only after Bind.
    static uint16_t PortOf(const platform::UdpSocket& socket) { return socket.LocalEndpoint()->port; }
    // Notifications and data go to the test's sockets.
    void NamePorts()
    {
        Line("1024 " + std::to_string(PortOf(m_data)) + " daq-activate");
        Line(std::to_string(PortOf(m_notifications)) + " set-notification-port");
        Line("s-src daq-act-chan");
    }

    ControllerSim m_sim;
    platform::UdpSocket m_console;
    platform::UdpSocket m_data;
    platform::UdpSocket m_notifications;
};

TEST_F(CheckedController, TheStreamAndPTGWordsActThroughTheDictionary)
{
    NamePorts();
    // The lines named ports only; the expected address is that of the socket they were sent from.
    EXPECT_EQ(m_sim.AcquisitionDestination(), (platform::Ipv4Endpoint{kPcAddress, PortOf(m_data)}));
    EXPECT_EQ(m_sim.NotificationDestination(), (platform::Ipv4Endpoint{kPcAddress, PortOf(m_notifications)}));
    EXPECT_EQ(Line("p-src daq-act-chan"), "p-src daq-act-chan\n ok\n");
    EXPECT_EQ(m_sim.ActiveChannels(), (std::vector<int>{1, 5}));
    // The blank after s" separates the word from its text and is not part of the prefix.
    EXPECT_EQ(Line("s\" KyvTechnology\" fpath only-path"), "s\" KyvTechnology\" fpath only-path\n ok\n");
    EXPECT_EQ(m_sim.FetchPrefix(), "KyvTechnology");
    Line("2345 to tftpd-port");
    EXPECT_EQ(m_sim.TftpPort(), 2345);
    Line("5.000000e+004 samplefreq!");
    EXPECT_EQ(m_sim.SampleFrequency(), 50000.0);
    EXPECT_EQ(Line("samplefreq@ fe."), "samplefreq@ fe.\n5.000000e+004 ok\n");

    Line("variable fginptg variable bgptg");
    // dup leaves two copies of the token: one goes into the variable, the other is printed, so the
    // reply shows which PTG was handed out.
    EXPECT_EQ(Line("idtptgs getPTG dup fginptg ! ."), "idtptgs getPTG dup fginptg ! .\n1 ok\n");
    EXPECT_EQ(Line("odtptgs getPTG dup bgptg ! ."), "odtptgs getPTG dup bgptg ! .\n2 ok\n");
    EXPECT_EQ(m_sim.HeldPTGs(), (std::vector<int>{1, 2}));
    Line("fginptg @ ReleasePTG");
    EXPECT_EQ(m_sim.HeldPTGs(), std::vector<int>{2});
    // Only fginptg and bgptg were defined above, so this name is refused. The refusal ends in ^
    // with no ok and no line end.
    EXPECT_EQ(Line("bgptghook safe-abort-bgnd? ."), "bgptghook safe-abort-bgnd? .\n *the terminal*:1: undefined word bgptghook ^");
    EXPECT_EQ(Line("daq-deactivate"), "daq-deactivate\n ok\n");
    EXPECT_TRUE(m_sim.ActiveChannels().empty());
}

TEST_F(CheckedController, AScopeArmedOnAChannelIsReadyAtOnceAndOnTheSoftwareTriggerWhenAsked)
{
    NamePorts();
    platform::UdpSocket scope;
    ASSERT_EQ(scope.Open(), 0);
    ASSERT_EQ(scope.Bind({kPcAddress, 0}), 0);
    Line(std::to_string(PortOf(scope)) + " 1024 trec1 scope-open");
    Line("0 sw-trgsrc risingedge 0 0 300 trec1 scope-arm");
    // Here the wait is meant to run out, so it is 100 ms and not kWaitUs.
    EXPECT_EQ(platform::Poll::WaitReadable(m_notifications.Descriptor(), 100'000), 0) << "waits for the trigger";
    Line("trec1 scope-swtrig");
    const std::string ready = Receive(m_notifications);
    ASSERT_EQ(ready.size(), 16u);
    EXPECT_EQ(static_cast<uint8_t>(ready[7]), ControllerSim::kScopeReadyKind);
    // Big-endian count: 0x01 and 0x2C give 256 + 44 = 300, the number of words asked for when
    // arming.
    EXPECT_EQ((static_cast<uint8_t>(ready[10]) << 8) | static_cast<uint8_t>(ready[11]), 300);
    Line("trec1 scope-sendbuf");
    // 300 words of 4 bytes do not fit one datagram: a full one comes first, then the remainder.
    EXPECT_EQ(Receive(scope).size(), 4 * ControllerSim::kScopeWordsPerDatagram);
    EXPECT_EQ(Receive(scope).size(), 4 * (300 - ControllerSim::kScopeWordsPerDatagram));
    Line("trec1 scope-close");
    EXPECT_EQ(m_sim.ScopePort(), 0);
}

TEST_F(CheckedController, BadInputArrivesWhereItWasAskedFor)
{
    NamePorts();
    // The text keys the fault to the line that mentions it, so 5000 below passes untouched and
    // 5001 sets off three faults at once. PTGAsText has no key and waits for the next getPTG.
    m_sim.ScriptBadInput(EBadInput::ShortNotification, "5001");
    m_sim.ScriptBadInput(EBadInput::StrayNotification, "5001");
    m_sim.ScriptBadInput(EBadInput::MisfitDatagram, "5001");
    m_sim.ScriptBadInput(EBadInput::CutReply, "subrev");
    m_sim.ScriptBadInput(EBadInput::PTGAsText);
    Line("0 0 5000 send-notification");
    EXPECT_EQ(Receive(m_notifications).size(), 16u) << "nothing before another notification";
    Line("0 0 5001 send-notification");
    EXPECT_EQ(Receive(m_notifications).size(), 10u) << "shorter than a header";
    const std::string stray = Receive(m_notifications);
    ASSERT_EQ(stray.size(), 16u);
    // The casts matter where char is signed: 8888 is 0x22B8, and 0xB8 would otherwise be widened
    // to a negative number.
    EXPECT_EQ((static_cast<uint8_t>(stray[6]) << 8) | static_cast<uint8_t>(stray[7]), 8888);
    EXPECT_EQ(Receive(m_notifications).size(), 16u) << "then the notification itself";
    const std::string misfit = Receive(m_data);
    EXPECT_EQ(misfit.size(), 16u + 5 * 4) << "five words for two channels";
    EXPECT_EQ(Line("subrev ."), "subrev .\n12");
    EXPECT_EQ(Line("variable p"), "variable p\n ok\n");
    EXPECT_EQ(Line("idtptgs getPTG dup p ! ."), "idtptgs getPTG dup p ! .\nPTG? ok\n");
    EXPECT_TRUE(m_sim.HeldPTGs().empty()) << "the text took no PTG";
    // The fault is used up by one getPTG. As the text took no PTG, the first number, 1, is still
    // free.
    EXPECT_EQ(Line("idtptgs getPTG dup p ! ."), "idtptgs getPTG dup p ! .\n1 ok\n") << "once";
}

}  // namespace
}  // namespace checked_controller_test
