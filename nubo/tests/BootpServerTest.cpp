/*
 * Drives the process-wide BOOTP server through its C calls over loopback UDP sockets and checks
 * which requests it answers, which it refuses and what state it leaves behind. The fixture opens a
 * board socket, aims the server's replies at that socket's port and picks a free port for the
 * server. A test then arms the server, sends requests made by BootpClient, and judges the result
 * by the reply and by the state that bootp_probe and disarm_bootp report. The server and its reply
 * address are shared by the tests in the process, so TearDown disarms the one and resets the
 * other.
 */
#include "nubo/BootpServer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "nubo/Nubo.h"
#include "platform/Net.h"
#include "simulator/BootpClient.h"
#include "simulator/ControllerSim.h"

using nubo::BootpServer;
using sim::BootpClient;

namespace {

constexpr auto kGenerous = std::chrono::seconds(10);
// A check that expects silence spends this whole time when it passes, so the value adds directly
// to the run time.
constexpr auto kNoAnswer = std::chrono::milliseconds(300);   // a refused request is never answered
constexpr uint32_t kBoardAddress = 0x7F000051;                // 127.0.0.81
constexpr uint32_t kServerAddress = 0x7F000052;               // 127.0.0.82

// Gives false when the state has not been reached after ten seconds. Waiting is needed because the
// server may still be working after arm_bootp has returned 0.
bool StateBecomes(int state)
{
    return BootpServer::Instance().State().WaitFor([state](int s) { return s == state; }, kGenerous);
}

// A board on loopback; the server's replies are pointed at it instead of broadcast.
class BootpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(m_board.Open({kBoardAddress, 0}), 0);
        // The board was opened on port 0, so the system chose the port and it must be read back
        // before replies can be aimed at it.
        ASSERT_EQ(set_bootp_reply_address("127.0.0.81", m_board.LocalEndpoint().port), 0);
        m_nPort = sim::PickFreeUdpPort(platform::kIpv4Any);
        ASSERT_NE(m_nPort, 0);
    }
    void TearDown() override
    {
        // The result is ignored because a test may have disarmed the server already, which makes
        // this call return -1.
        disarm_bootp();
        set_bootp_reply_address("255.255.255.255", 68);
    }

    // With the default filter of -1 any board identifier passes; the first test is answered with
    // identifier 7. The wait for kListening matters because a datagram sent before the socket is
    // bound would be lost.
    void Arm(int boardFilter = -1, std::array<int, 4> hw = {})
    {
        ASSERT_EQ(arm_bootp(m_nPort, boardFilter, hw[0], hw[1], hw[2], hw[3], "192.168.10.33"), 0);
        ASSERT_TRUE(StateBecomes(BootpServer::kListening));
    }

    // Sends the request and waits until the server has looked at it.
    void SendAndWaitForVerdict(const BootpClient::Request& request)
    {
        // The counter is read before sending, so a verdict reached at once is not missed. Waiting
        // for a state value would not do: two refusals in a row can both give kWrongLength, and
        // the old value would end the wait early.
        const uint64_t before = BootpServer::Instance().State().Changes();
        ASSERT_EQ(m_board.Send(request, {kServerAddress, m_nPort}), 0);
        ASSERT_TRUE(BootpServer::Instance().State().WaitForChangeAfter(before, kGenerous));
    }

    BootpClient m_board;
    uint16_t m_nPort = 0;
};

}  // namespace

TEST_F(BootpTest, AnswersOneValidRequestOnceWithTheAddressAndEnds)
{
    Arm();
    BootpClient::Request request;
    request.xid = 0xCAFEF00D;
    request.boardId = 7;
    // The same request as raw bytes, from which the expected reply is derived below.
    const std::vector<uint8_t> sent = BootpClient::Build(request);
    ASSERT_EQ(m_board.Send(request, {kServerAddress, m_nPort}), 0);
    const auto reply = m_board.WaitForReply(kGenerous);
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->size(), 300u);
    EXPECT_EQ((*reply)[0], 2);
    EXPECT_EQ((*reply)[16], 192);
    EXPECT_EQ((*reply)[17], 168);
    EXPECT_EQ((*reply)[18], 10);
    EXPECT_EQ((*reply)[19], 33);
    // The reply must be the request with byte 0 set to 2 and the offered address in bytes 16 to
    // 19. Those four bytes were checked one by one above, so they are copied from the reply and
    // the comparison covers the rest.
    std::vector<uint8_t> expected = sent;
    expected[0] = 2;
    std::memcpy(expected.data() + 16, reply->data() + 16, 4);
    EXPECT_EQ(*reply, expected) << "every other byte, xid and chaddr among them, as received";
    // The reply can arrive before the server has recorded its end, so the state is waited for and
    // not read once.
    EXPECT_TRUE(StateBecomes(BootpServer::kEnded));

    ASSERT_EQ(m_board.Send(request, {kServerAddress, m_nPort}), 0);
    EXPECT_FALSE(m_board.WaitForReply(kNoAnswer)) << "one answer only";
    EXPECT_EQ(disarm_bootp(), BootpServer::kEnded);
    EXPECT_EQ(bootp_probe(), 0);
}

// Two cases carry two faults each to pin the order of the tests. Op 2 with a wrong marker reports
// kWrongVendor, so the marker is tested after op; 301 bytes with op 3 reports kNotARequest, so op
// is tested after the length.
TEST_F(BootpTest, RefusedRequestsNameTheLastFailingTestAndTheServerListensOn)
{
    struct Case {
        const char* what;
        BootpClient::Request request;
        int state;
    };
    BootpClient::Request longer;
    longer.length = 301;
    BootpClient::Request shorter;
    shorter.length = 299;
    BootpClient::Request reply;
    reply.op = 2;
    BootpClient::Request replyWithWrongMarker;
    replyWithWrongMarker.op = 2;
    replyWithWrongMarker.vendorMarker = 0x12345678;
    BootpClient::Request longWithWrongOp;
    longWithWrongOp.length = 301;
    longWithWrongOp.op = 3;
    const Case cases[] = {
        {"301 bytes", longer, BootpServer::kWrongLength},
        {"299 bytes", shorter, BootpServer::kWrongLength},
        {"op 2", reply, BootpServer::kNotARequest},
        {"op 2 and a wrong marker", replyWithWrongMarker, BootpServer::kWrongVendor},
        {"301 bytes and op 3", longWithWrongOp, BootpServer::kNotARequest},
    };
    Arm();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SendAndWaitForVerdict(c.request);
        EXPECT_EQ(bootp_probe(), c.state);
        EXPECT_FALSE(m_board.WaitForReply(kNoAnswer));
    }
    ASSERT_EQ(m_board.Send(BootpClient::Request{}, {kServerAddress, m_nPort}), 0);
    EXPECT_TRUE(m_board.WaitForReply(kGenerous)) << "still listening after refusals";
}

TEST_F(BootpTest, BoardIdentifierFilter)
{
    Arm(42);
    BootpClient::Request other;
    other.boardId = 41;
    // The refusal does not use up the server: the request for board 42 below is answered without
    // arming again.
    SendAndWaitForVerdict(other);
    EXPECT_EQ(bootp_probe(), BootpServer::kWrongBoard);
    EXPECT_FALSE(m_board.WaitForReply(kNoAnswer));
    BootpClient::Request right;
    right.boardId = 42;
    ASSERT_EQ(m_board.Send(right, {kServerAddress, m_nPort}), 0);
    EXPECT_TRUE(m_board.WaitForReply(kGenerous));
}

TEST_F(BootpTest, OneHardwareFilterWordComparesAllSixteenBytes)
{
    BootpClient::Request request;
    request.chaddr = {0x00, 0x50, 0xC2, 0x12, 0x34, 0x56};
    int first = 0;
    // The filter word holds the address bytes as they lie in memory, so on a little-endian machine
    // 00 50 C2 12 becomes 0x12C25000.
    std::memcpy(&first, request.chaddr.data(), 4);   // memory order
    Arm(-1, {first, 0, 0, 0});

    // The hardware address starts at byte 28, so its fifth and sixth bytes are compared with the
    // second filter word. That word is 0, and a zero word next to a set one demands zero bytes
    // instead of being skipped.
    SendAndWaitForVerdict(request);   // bytes 32 and 33 of the packet are 0x34 0x56
    EXPECT_EQ(bootp_probe(), BootpServer::kWrongHardwareAddress);
    EXPECT_FALSE(m_board.WaitForReply(kNoAnswer));

    request.chaddr = {0x00, 0x50, 0xC2, 0x12};
    ASSERT_EQ(m_board.Send(request, {kServerAddress, m_nPort}), 0);
    EXPECT_TRUE(m_board.WaitForReply(kGenerous));
}

TEST_F(BootpTest, DisarmReportsTheStateAndLeavesZero)
{
    // Nothing is armed yet, which is reported as -1, distinct from the states of a running server.
    EXPECT_EQ(disarm_bootp(), -1);
    Arm();
    EXPECT_EQ(disarm_bootp(), BootpServer::kListening);
    EXPECT_EQ(bootp_probe(), 0);
    EXPECT_EQ(disarm_bootp(), -1);
}

TEST_F(BootpTest, ArmingAgainStopsTheFirstServer)
{
    Arm();
    const uint16_t first = m_nPort;
    m_nPort = sim::PickFreeUdpPort(platform::kIpv4Any);
    Arm();
    platform::UdpSocket probe;
    ASSERT_EQ(probe.Open(), 0);
    // Binding the old port on the same wildcard address can succeed only if the first server has
    // closed its socket.
    EXPECT_EQ(probe.Bind({platform::kIpv4Any, first}), 0) << "the first server let its port go";
    ASSERT_EQ(m_board.Send(BootpClient::Request{}, {kServerAddress, m_nPort}), 0);
    EXPECT_TRUE(m_board.WaitForReply(kGenerous));
}

TEST_F(BootpTest, PortInUseLeavesStateNine)
{
    platform::UdpSocket holder;
    ASSERT_EQ(holder.Open(), 0);
    ASSERT_EQ(holder.Bind({platform::kIpv4Any, m_nPort}), 0);
    testing::internal::CaptureStdout();
    // Arming returns 0 even though the port is held; the failed bind shows only in the state
    // kBinding and in one line on standard output.
    ASSERT_EQ(arm_bootp(m_nPort, -1, 0, 0, 0, 0, "192.168.10.33"), 0);
    ASSERT_TRUE(StateBecomes(BootpServer::kBinding));
    EXPECT_EQ(disarm_bootp(), BootpServer::kBinding);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "BOOTP server: cannot bind port " + std::to_string(m_nPort) + ": Address already in use\n");
    EXPECT_EQ(bootp_probe(), 0);
}

TEST_F(BootpTest, AddressesAndPortsThatDoNotParseAreRefused)
{
    // Four full parts are required, although some system parsers accept a three-part address.
    EXPECT_EQ(arm_bootp(m_nPort, -1, 0, 0, 0, 0, "192.168.10"), EINVAL);
    EXPECT_EQ(arm_bootp(m_nPort, -1, 0, 0, 0, 0, nullptr), EINVAL);
    EXPECT_EQ(arm_bootp(m_nPort, -1, 0, 0, 0, 0, "192.168.10.256"), EINVAL);
    EXPECT_EQ(arm_bootp(m_nPort, -1, 0, 0, 0, 0, "255.255.255.255x"), EINVAL);
    // A port that does not fit 16 bits is refused rather than cut.
    EXPECT_EQ(arm_bootp(-1, -1, 0, 0, 0, 0, "192.168.10.33"), EINVAL);
    // Cut to 16 bits, 65536 would become 0 and -1 would become 65535, both of which look like
    // usable ports.
    EXPECT_EQ(arm_bootp(65536, -1, 0, 0, 0, 0, "192.168.10.33"), EINVAL);
    EXPECT_EQ(disarm_bootp(), -1) << "no server was started";
    EXPECT_EQ(set_bootp_reply_address("x", 68), -1);
    // Cut to 16 bits, 70000 would pass as 4464. This call reports refusal as -1, where arm_bootp
    // gives EINVAL.
    EXPECT_EQ(set_bootp_reply_address("127.0.0.1", 70000), -1);
}
