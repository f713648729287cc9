/*
 * Checks the daemon's C-style functions against real UDP traffic on the loopback interface. The
 * fixture supplies an initialised daemon and a bound sender. The traffic tests arm a row, send
 * datagrams to its port, wait until the expected number of bytes has been collected, and only then
 * read them back or have them written to files. The wait matters because a send can return before
 * the daemon has collected anything.
 */
#include "nubo/UdpDaemon.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "nubo/Nubo.h"
#include "platform/Files.h"
#include "platform/Format.h"
#include "platform/Net.h"
#include "simulator/ControllerSim.h"

namespace fs = std::filesystem;

namespace {

constexpr auto kDaemonWait = std::chrono::seconds(10);

// The daemon's files go to the current folder: each test runs in a folder of its own.
class DaemonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saved before the first ASSERT, because googletest still runs TearDown after a fatal
        // failure in SetUp, and TearDown needs a folder to return to.
        m_previous = fs::current_path();
        m_folder = fs::temp_directory_path() / platform::Format("lumo-daemon-%d", int(getpid()));
        fs::create_directories(m_folder);
        fs::current_path(m_folder);
        ASSERT_EQ(init_sharc_lib(), 0);
        ASSERT_EQ(init_udp_daemon(), 0);
        ASSERT_EQ(m_sender.Open(), 0);
        ASSERT_EQ(m_sender.Bind({0x7F000067, 0}), 0);   // 127.0.0.103
    }
    void TearDown() override
    {
        disarm_udp_daemon();
        init_sharc_lib();
        // A test stopped by a failed ASSERT while the limit is set would otherwise pass the limit
        // on to the next test.
        platform::AtomicFile::SetWriteLimitForTesting(std::nullopt);
        fs::current_path(m_previous);
        fs::remove_all(m_folder);
    }

    // Arms a row on a free port and returns it with its port.
    std::pair<int, uint16_t> ArmRow(int size)
    {
        const uint16_t port = sim::PickFreeUdpPort(platform::kIpv4Any);
        return {arm_udp_daemon(port, size), port};
    }

    // A failed ASSERT here only leaves this helper; the test itself goes on, and the loss shows
    // when its wait for the bytes fails.
    void SendTo(uint16_t port, std::string_view bytes)
    {
        ASSERT_EQ(m_sender.SendTo(bytes, {platform::kIpv4Loopback, port}), long(bytes.size()));
    }

    static std::string File(const char* name) { return platform::ReadFileBytes(name).value_or("<missing>"); }

    fs::path m_previous, m_folder;
    platform::UdpSocket m_sender;
};

}  // namespace

TEST_F(DaemonTest, TenRowsThenNoneAndDisarmClosesEveryPort)
{
    for (int i = 0; i < nubo::UdpDaemon::kRows; ++i)
        EXPECT_EQ(arm_udp_daemon(0, 2048), i);
    EXPECT_EQ(arm_udp_daemon(0, 2048), -1);
    EXPECT_EQ(get_udp_daemon_buff_size(0), 2048);
    // Rows run from 0 to 9, so 10 is the first number past the end.
    EXPECT_EQ(get_udp_daemon_buff_size(10), -1);
    EXPECT_EQ(get_udp_daemon_buff_size(-1), -1);
    int error = 0, count = 0;
    get_nubo_status(&error, &count, nullptr);
    EXPECT_EQ(count, 10);
    EXPECT_EQ(disarm_udp_daemon(), 0);
    get_nubo_status(&error, &count, nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(disarm_udp_daemon(), -1);
    EXPECT_EQ(get_udp_daemon_buff_size(0), -1);
}

TEST_F(DaemonTest, RefusesBufferSizesBelowOneAndRowsOutOfRange)
{
    EXPECT_EQ(arm_udp_daemon(0, 0), -1);
    EXPECT_EQ(arm_udp_daemon(0, -5), -1);
    int error = 0, count = 0;
    get_nubo_status(&error, &count, nullptr);
    EXPECT_EQ(count, 0) << "nothing opened";
    int length = 10;
    char buffer[10];
    // The length goes in as the room in the buffer and comes back as the byte count, or as -1 on
    // refusal.
    get_udp_daemon_data(0, &length, buffer);
    EXPECT_EQ(length, -1) << "not running";
    ASSERT_EQ(arm_udp_daemon(0, 2048), 0);
    length = 10;
    get_udp_daemon_data(10, &length, buffer);
    EXPECT_EQ(length, -1);
    int bytes = 0;
    // Row 3 is in range but was never armed, so the count comes back as -1, not 0.
    EXPECT_EQ(get_udp_daemon_buf(3, &bytes, 0), nullptr);
    EXPECT_EQ(bytes, -1);
}

// Three datagrams of 100 bytes are read as one stream: room for 100 takes the 'a' block, and the
// next call gets the remaining 200.
TEST_F(DaemonTest, DataBeyondTheCallersRoomStaysForTheNextCall)
{
    const auto [row, port] = ArmRow(4096);
    ASSERT_EQ(row, 0);
    std::string sent;
    for (char c : {'a', 'b', 'c'}) {
        const std::string datagram(100, c);
        SendTo(port, datagram);
        sent += datagram;
    }
    ASSERT_TRUE(nubo::UdpDaemon::Instance().WaitForCollected(row, 300, kDaemonWait));
    std::vector<char> buffer(1000);
    int length = 100;
    get_udp_daemon_data(row, &length, buffer.data());
    ASSERT_EQ(length, 100);
    EXPECT_EQ(std::string(buffer.data(), 100), sent.substr(0, 100));
    length = 1000;
    get_udp_daemon_data(row, &length, buffer.data());
    ASSERT_EQ(length, 200);
    EXPECT_EQ(std::string(buffer.data(), 200), sent.substr(100));
}

TEST_F(DaemonTest, BufferExchangeConvertsWordsWhenAsked)
{
    const auto [row, port] = ArmRow(4096);
    // The explicit length keeps the zero bytes, which would end a plain C string.
    SendTo(port, std::string_view("\x00\x00\x00\x01\xFF\xFF\x00\x02", 8));
    ASSERT_TRUE(nubo::UdpDaemon::Instance().WaitForCollected(row, 8, kDaemonWait));
    int count = 0;
    const int* words = get_udp_daemon_buf(row, &count, 1);
    ASSERT_NE(words, nullptr);
    // The count is in bytes: 8 for two words.
    ASSERT_EQ(count, 8);
    EXPECT_EQ(words[0], 1);
    EXPECT_EQ(static_cast<uint32_t>(words[1]), 0xFFFF0002u);
    get_udp_daemon_buf(row, &count, 1);
    EXPECT_EQ(count, 0) << "the exchange emptied the receive buffer";
}

TEST_F(DaemonTest, DataFilesSplitWordsIntoSignExtendedHalves)
{
    const auto [row, port] = ArmRow(4096);
    SendTo(port, std::string_view("\xFF\xFF\x00\x01", 4));
    ASSERT_TRUE(nubo::UdpDaemon::Instance().WaitForCollected(row, 4, kDaemonWait));
    EXPECT_EQ(write_udp_daemon_data_file(row, 1), 0);
    // The four bytes form the big-endian word 0xFFFF0001. Its upper half, -1, goes to ADC1.dat and
    // its lower half, 1, to ADC2.dat, each as a 32-bit little-endian value.
    EXPECT_EQ(File("ADC1.dat"), std::string("\xFF\xFF\xFF\xFF", 4));
    EXPECT_EQ(File("ADC2.dat"), std::string("\x01\x00\x00\x00", 4));

    SendTo(port, std::string_view("\xFF\xFF\x00\x01", 4));
    ASSERT_TRUE(nubo::UdpDaemon::Instance().WaitForCollected(row, 4, kDaemonWait));
    EXPECT_EQ(write_udp_daemon_data_file(row, 0), 0);
    // With 0 the word is not split: ADC1.dat holds 0xFFFF0001 whole, low byte first.
    EXPECT_EQ(File("ADC1.dat"), std::string("\x01\x00\xFF\xFF", 4));
}

TEST_F(DaemonTest, FailedWriteKeepsTheOlderFile)
{
    const auto [row, port] = ArmRow(4096);
    ASSERT_TRUE(platform::WriteFileAtomically("ADC1.dat", std::span(reinterpret_cast<const uint8_t*>("old"), 3)));
    SendTo(port, std::string_view("\xFF\xFF\x00\x01", 4));
    ASSERT_TRUE(nubo::UdpDaemon::Instance().WaitForCollected(row, 4, kDaemonWait));
    // Set only after the older file is written, or that write could fail too.
    platform::AtomicFile::SetWriteLimitForTesting(0);
    EXPECT_EQ(write_udp_daemon_data_file(row, 1), -1);
    SendTo(port, std::string_view("\xFF\xFF\x00\x01", 4));
    ASSERT_TRUE(nubo::UdpDaemon::Instance().WaitForCollected(row, 4, kDaemonWait));
    // The two modes fail with different codes: -1 when splitting, -3 when writing whole words.
    EXPECT_EQ(write_udp_daemon_data_file(row, 0), -3);
    platform::AtomicFile::SetWriteLimitForTesting(std::nullopt);
    EXPECT_EQ(File("ADC1.dat"), "old");
}
