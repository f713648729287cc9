/*
 * Checks the simulator's binary streams at two levels: the bytes of single packets from
 * StreamSender, and the datagrams a running ControllerSim sends over loopback UDP. The fixture
 * plays the PC. It sends console lines from one socket and waits for the reply to each, so a test
 * can look at the simulator's state right after a line. Stream packets reach a second socket,
 * whose port the simulator learns from the daq-activate line. The helpers take packets apart as
 * four big-endian header words followed by samples. The scan tests also type in a small program
 * that runs a sweep.
 */
#include "simulator/StreamSender.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Net.h"
#include "simulator/ControllerSim.h"

namespace sim_stream_test {
namespace {

using namespace sim;

// Ten seconds in microseconds. The waits return as soon as something arrives, so the length is
// only felt when a test fails.
constexpr int64_t kGenerousUs = 10'000'000;
// The two sides use different loopback addresses so that a test can tell from a datagram's source
// address which side sent it.
constexpr uint32_t kSimAddress = 0x7F000038;   // 127.0.0.56
constexpr uint32_t kPcAddress = 0x7F000039;    // 127.0.0.57

// Builds expected packets with the highest byte of each word first, whatever the host's byte
// order: 0x01020304 becomes the bytes 01 02 03 04.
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
    // Channel c is bit c - 1 of a 64-bit mask sent high word first. Channel 40 is bit 39, so bit 7
    // of the high word, and channel 5 is bit 4 of the low word. The channels are passed as 40, 5
    // to show that their order does not matter to the mask.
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
    // Channel numbers start at 1, which leaves 0 as the answer for a word that names no channel.
    EXPECT_EQ(ChannelOfSourceWord("pulsecnt1-src"), 0);
}

// The PC's side: console lines from one socket, the streams on another.
class SimulatorStreams : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Port 0 lets the system pick a free port for each socket, so the tests need no fixed port
        // numbers. Whoever needs a port asks the bound socket for it afterwards.
        ASSERT_EQ(m_sim.Start({kSimAddress, 0}), 0);
        ASSERT_EQ(m_console.Open(), 0);
        ASSERT_EQ(m_console.Bind({kPcAddress, 0}), 0);
        ASSERT_EQ(m_data.Open(), 0);
        ASSERT_EQ(m_data.Bind({kPcAddress, 0}), 0);
    }
    // Sends one command, ended by a carriage return, and gives back the whole reply: the echoed
    // line, a newline and the answer, as in "board\nlmqf ok\n". Failures come back as texts in
    // angle brackets, which match no expected reply and show up in the test's output.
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
    // The next datagram on the socket; "" when none came in time.
    static std::string Receive(platform::UdpSocket& socket)
    {
        if (platform::Poll::WaitReadable(socket.Descriptor(), kGenerousUs) != 1)
            return {};
        // Larger than any UDP payload over IPv4, so a datagram is never cut short here.
        std::vector<std::byte> buffer(65536);
        const long n = socket.ReceiveFrom(buffer, nullptr);
        return n <= 0 ? std::string() : std::string(reinterpret_cast<const char*>(buffer.data()), size_t(n));
    }
    // Reads the big-endian word at a word index, not a byte offset. The cast to uint8_t keeps a
    // byte such as 0xFF from being sign-extended over the bits already gathered, and at() throws
    // on a packet that is too short instead of reading past it.
    static uint32_t Word(const std::string& packet, size_t nIndex)
    {
        uint32_t word = 0;
        for (size_t i = 0; i < 4; ++i)
            word = (word << 8) | static_cast<uint8_t>(packet.at(nIndex * 4 + i));
        return word;
    }
    // Skips the four header words. A packet of 56 bytes has 14 words and so gives 10 samples.
    static std::vector<int32_t> Samples(const std::string& packet)
    {
        std::vector<int32_t> samples;
        for (size_t i = 4; i < packet.size() / 4; ++i)
            samples.push_back(static_cast<int32_t>(Word(packet, i)));
        return samples;
    }
    // A procedure whose run notifies kind 5, sweeps the scan processor's X offset for a
    // millisecond and notifies its completion, started by a global state that polls for it.
    void StartSweepRun()
    {
        m_sim.CheckWords(true);
        // Names are declared before the lines that use them. The global state starts while
        // LmqStartProc is still -1, so it only polls. The last line stores 1, which is greater
        // than -1: the state puts -1 back first and then calls the procedure, so one request gives
        // one run.
        for (const char* line :
             {"defer Generic_Procedure", "variable ptghook", "variable LmqStartProc", "variable ShutDown?",
              "0 ShutDown? ! -1 LmqStartProc !", "CTXT: c1",
              ": scan 0 1 5 send-notification idtptgs getPTG ptghook ctxt-push ptghook ['] c1 TopCTXT->Name "
              "0 abs-swp ScanProc1 XO9Ctrl ptghook sc-add-ctrl ['] drop ptghook 0.e 1.e-003 swp-run ptghook ctxt-drop "
              "0 0 5 send-notification ;",
              ":noname begin LmqStartProc @ -1 > IF -1 LmqStartProc ! Generic_Procedure THEN "
              "['] drop ptghook 1.e-002 GetTick state-delay ShutDown? @ until ;",
              ":noname ;", "st: g", "' g is globalstate", "start-global-state", "' scan is Generic_Procedure",
              "1 LmqStartProc !"}) {
            const std::string reply = Line(line);
            // None of the lines above contains ":1" itself, so a match cannot come from the echo.
            EXPECT_EQ(reply.find(":1"), std::string::npos) << reply;
        }
    }

    ControllerSim m_sim;
    platform::UdpSocket m_console;
    platform::UdpSocket m_data;
};

TEST_F(SimulatorStreams, RemembersPortsAndChannelsAndAnswersFullScales)
{
    Line("1024 " + std::to_string(DataPort()) + " daq-activate");
    // The line carries only the port. The address is taken from where the console line came from.
    EXPECT_EQ(m_sim.AcquisitionDestination(), (platform::Ipv4Endpoint{kPcAddress, DataPort()}));
    Line("5001 set-notification-port");
    EXPECT_EQ(m_sim.NotificationDestination(), (platform::Ipv4Endpoint{kPcAddress, 5001}));
    // Port 0 means no destination.
    Line("0 set-notification-port");
    EXPECT_EQ(m_sim.NotificationDestination().port, 0);
    Line("p-src daq-act-chan");
    Line("s-src daq-act-chan");
    Line("nonsense-src daq-act-chan");
    // The list is in ascending order although channel 5 was switched on before channel 1, and the
    // unknown word has added nothing.
    EXPECT_EQ(m_sim.ActiveChannels(), (std::vector<int>{1, 5}));
    Line("s-src daq-deact-chan");
    EXPECT_EQ(m_sim.ActiveChannels(), std::vector<int>{5});
    EXPECT_EQ(Line("a-src phys/FS@ fe."), "a-src phys/FS@ fe.\n1.000000e+001 ok\n");
    EXPECT_EQ(Line("Scope1-src phys/fs@ fe."), "Scope1-src phys/fs@ fe.\n1.000000e+001 ok\n");
    // An answer set for a line replaces the built-in one for that line.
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
    // The second word and the high mask word are zero, as channels 5 and 7 both lie below 33.
    EXPECT_EQ(packet.substr(4, 8), Words({0, 0}));
    const std::string mask = packet.substr(12, 4);
    EXPECT_TRUE(mask == Words({1u << 4}) || mask == Words({(1u << 4) | (1u << 6)}));
}

TEST_F(SimulatorStreams, TheSampleClockIsSetAndAnsweredAndStampsCountRowsWithAnIdleStatusChannel)
{
    EXPECT_EQ(m_sim.SampleFrequency(), ControllerSim::kDefaultSampleFrequency);
    EXPECT_EQ(Line("samplefreq@ fe."), "samplefreq@ fe.\n2.000000e+004 ok\n");
    Line("5.000000e+004 samplefreq!");
    EXPECT_EQ(Line("samplefreq@ fe."), "samplefreq@ fe.\n5.000000e+004 ok\n");
    // No number, zero, a negative number and a missing number must each leave the rate at 50000.
    for (const char* bad : {"x samplefreq!", "0 samplefreq!", "-1e3 samplefreq!", " samplefreq!"}) {
        SCOPED_TRACE(bad);
        Line(bad);
        EXPECT_EQ(m_sim.SampleFrequency(), 50000.0);
    }

    Line("1024 " + std::to_string(DataPort()) + " daq-activate");
    Line("s-src daq-act-chan");
    Line("p-src daq-act-chan");
    m_sim.SetStreaming(true);
    // The first packets may come before the second channel: each stamp follows its packet's rows.
    uint32_t nExpected = 0;
    for (int n = 0; n < 4; ++n) {
        const std::string packet = Receive(m_data);
        ASSERT_FALSE(packet.empty());
        EXPECT_EQ(Word(packet, 0), nExpected);
        const std::vector<int32_t> samples = Samples(packet);
        // The channel count is worked out from the packet itself: 20 samples at 10 rows make 2
        // channels.
        const size_t nChannels = samples.size() / ControllerSim::kSamplesPerPacket;
        ASSERT_GE(nChannels, 1u);
        // Rows are ordered by channel number, so channel 1 (s-src) is the first column with one
        // channel or two.
        for (size_t row = 0; row < ControllerSim::kSamplesPerPacket; ++row)
            EXPECT_EQ(samples[row * nChannels], 0) << "the status channel, row " << row;
        // Stamps count rows, not samples: 0, 10, 20, 30 however many channels are on.
        nExpected += ControllerSim::kSamplesPerPacket;
    }
}

TEST_F(SimulatorStreams, ASweepOfTheScanProcessorStreamsTheScanFrameThenTheRunGoesOn)
{
    platform::UdpSocket notifications;
    ASSERT_EQ(notifications.Open(), 0);
    ASSERT_EQ(notifications.Bind({kPcAddress, 0}), 0);
    Line(std::to_string(notifications.LocalEndpoint()->port) + " set-notification-port");
    Line("1024 " + std::to_string(DataPort()) + " daq-activate");
    Line("z-src daq-act-chan");
    Line("s-src daq-act-chan");
    const ScanFrame frame{2, 2, 1, 1, 24, 2};
    m_sim.SetScanFrame(frame);
    StartSweepRun();
    // The datagrams wait in the sockets' buffers, so they can be read after the run has ended.
    ASSERT_TRUE(m_sim.WaitForRunEnd(std::chrono::milliseconds(kGenerousUs / 1000)));

    const std::vector<int32_t> rows = ScanFrameRows(frame, {1, 17}, ControllerSim::kSamplesPerPacket);
    // Two channels of 10 rows make 20 values a datagram, and the frame's 40 values fill exactly
    // two.
    const size_t nPerDatagram = 2 * ControllerSim::kSamplesPerPacket;
    ASSERT_EQ(rows.size(), 2 * nPerDatagram);
    for (size_t n = 0; n < 2; ++n) {
        const std::string packet = Receive(m_data);
        ASSERT_FALSE(packet.empty());
        EXPECT_EQ(Word(packet, 0), n * ControllerSim::kSamplesPerPacket);
        EXPECT_EQ(Word(packet, 3), (1u << 0) | (1u << 16));
        EXPECT_EQ(Samples(packet), std::vector<int32_t>(rows.begin() + static_cast<long>(n * nPerDatagram),
                                                        rows.begin() + static_cast<long>((n + 1) * nPerDatagram)));
    }
    // The notifications around the sweep carry the clock's row: 0 before the frame, 20 after it.
    const std::string started = Receive(notifications);
    const std::string completed = Receive(notifications);
    ASSERT_EQ(started.size(), 16u);
    ASSERT_EQ(completed.size(), 16u);
    EXPECT_EQ(Word(started, 0), 0u);
    EXPECT_EQ(Word(started, 2), 1u);
    EXPECT_EQ(Word(completed, 0), 20u);
    EXPECT_EQ(Word(completed, 2), 0u);
    EXPECT_TRUE(m_sim.RunTranscript().empty());
}

TEST_F(SimulatorStreams, AFrameStoppedShortLeavesTheControllerSilentButAnswering)
{
    std::mutex mutex;
    std::condition_variable told;
    std::vector<std::string> transcript;
    m_sim.SetRunObserver([&](const std::string& line) {
        std::lock_guard lock(mutex);
        transcript.push_back(line);
        told.notify_all();
    });
    Line("1024 " + std::to_string(DataPort()) + " daq-activate");
    Line("s-src daq-act-chan");
    m_sim.SetScanFrame(ScanFrame{2, 2, 1, 1, 24, 1});
    StartSweepRun();
    {
        std::unique_lock lock(mutex);
        // The predicate covers a report that came before this wait began, as well as a wakeup
        // without one.
        ASSERT_TRUE(told.wait_for(lock, std::chrono::microseconds(kGenerousUs), [&] { return !transcript.empty(); }));
        EXPECT_EQ(transcript, std::vector<std::string>{"scan frame stopped after 1 lines"});
    }
    EXPECT_TRUE(m_sim.ScanFrameStopped());
    const std::string packet = Receive(m_data);
    // One channel makes 16 + 10 * 4 = 56 bytes: the packet has its full size although the line
    // ended before row 6.
    ASSERT_EQ(packet.size(), 16u + 4 * ControllerSim::kSamplesPerPacket);
    EXPECT_EQ(Samples(packet)[6], 0) << "idle after the line";
    // Silent: the stream stays off, the run does not end, the console answers.
    m_sim.SetStreaming(true);
    // A timeout of zero only asks whether the run has ended.
    EXPECT_FALSE(m_sim.WaitForRunEnd(std::chrono::milliseconds(0)));
    EXPECT_EQ(Line("board"), "board\nlmqf ok\n");
    // The scan's own datagram, received above, is not part of this count.
    EXPECT_EQ(m_sim.StreamedPackets(), 0u);
    // Forgetting the words ends the run and the silence.
    m_sim.CheckWords(false);
    EXPECT_FALSE(m_sim.ScanFrameStopped());
    // The observer refers to locals of this test, while m_sim belongs to the fixture and outlives
    // them.
    m_sim.SetRunObserver(nullptr);
}

}  // namespace
}  // namespace sim_stream_test
