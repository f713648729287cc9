/*
 * Sends kernel requests and replies through the library's C calls to a simulated board on
 * loopback, then checks what the board recorded and what the caller reads back. The fixture has to
 * start the board's channels first, since their ports are known only then, pass those ports to the
 * library, and open slot 0 last. A test sends through slot 0 and then either waits for the
 * recorded request or reads the answer through the same slot.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <vector>

#include "nubo/BoardSlots.h"
#include "nubo/Nubo.h"
#include "simulator/ControllerSim.h"

namespace {

constexpr auto kKernelWait = std::chrono::seconds(10);
constexpr uint32_t kKernelBoard = 0x7F000065;   // 127.0.0.101

// A simulated board with its console, kernel and reply ports on free ports, and slot 0 open to
// its console.
class KernelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(m_board.Start({kKernelBoard, 0}), 0);
        ASSERT_EQ(m_board.Kernel().StartKernel({kKernelBoard, 0}), 0);
        ASSERT_EQ(m_board.Kernel().StartReply({kKernelBoard, 0}), 0);
        ASSERT_EQ(set_sharc_kernel_ports(m_board.Kernel().KernelPort(), m_board.Kernel().ReplyPort()), 0);
        ASSERT_EQ(init_sharc_lib(), 0);
        ASSERT_EQ(open_sharc("127.0.0.101", m_board.Console().GetPort()), 0);
        set_read_timeout(0, 2, 0);
    }
    void TearDown() override
    {
        init_sharc_lib();
        // The kernel ports are set for no slot in particular, so they are put back here; the next
        // test would otherwise inherit ports of a board that is gone.
        set_sharc_kernel_ports(12, 10);
    }

    sim::ControllerSim m_board;
};

}  // namespace

TEST_F(KernelTest, RequestsGoToTheKernelPortAndTheSlotKeepsItsOwn)
{
    int words[3] = {10, 0x8000, 0x01020304};
    ASSERT_EQ(send_to_sharc_krnl(0, 3, words), 0);
    ASSERT_TRUE(m_board.Kernel().WaitForRequests(1, kKernelWait));
    const auto requests = m_board.Kernel().Requests();
    EXPECT_FALSE(requests[0].bReplyPort);
    EXPECT_EQ(requests[0].words, (std::vector<uint32_t>{10, 0x8000, 0x01020304}));
    // The slot's own address must still carry the console port, both after sending and after
    // reading, or later console traffic would go to the kernel.
    EXPECT_EQ(nubo::State().DSP[0].sad.sin_port, htons(m_board.Console().GetPort()));

    int reply[8] = {};
    int count = 8;
    EXPECT_EQ(read_from_sharc_krnl(0, &count, reply), 1);
    EXPECT_EQ(reply[0], 10) << "one reply per write request";
    EXPECT_EQ(nubo::State().DSP[0].sad.sin_port, htons(m_board.Console().GetPort()));
}

TEST_F(KernelTest, StopRequestIsAnsweredWithTwentyAndStartWithConsoleCharactersThenNineteen)
{
    int stop[1] = {20};
    ASSERT_EQ(send_to_sharc_krnl(0, 1, stop), 0);
    int reply[8] = {};
    int count = 8;
    ASSERT_EQ(read_from_sharc_krnl(0, &count, reply), 1);
    EXPECT_EQ(reply[0], 20);

    int start[1] = {19};
    ASSERT_EQ(send_to_sharc_krnl(0, 1, start), 0);
    std::string console;
    for (;;) {
        // The count is passed by address, so it is set back to the full size of reply before each
        // read.
        count = 8;
        ASSERT_EQ(read_from_sharc_krnl(0, &count, reply), 1);
        if (reply[0] == 19)
            break;
        console += static_cast<char>(reply[0] & 0xFF);
    }
    EXPECT_EQ(console, sim::KernelChannel::kConsoleText);
}

TEST_F(KernelTest, ReplyGoesToTheReplyPort)
{
    int words[2] = {1, 2};
    ASSERT_EQ(send_to_sharc_reply(0, 2, words), 0);
    ASSERT_TRUE(m_board.Kernel().WaitForRequests(1, kKernelWait));
    EXPECT_TRUE(m_board.Kernel().Requests()[0].bReplyPort);
    EXPECT_EQ(m_board.Kernel().Requests()[0].words, (std::vector<uint32_t>{1, 2}));
}

TEST_F(KernelTest, SilentOrWrongBoardAndSlotsWithoutSocket)
{
    m_board.Kernel().SetWrongStopReply(true);
    int stop[1] = {20};
    ASSERT_EQ(send_to_sharc_krnl(0, 1, stop), 0);
    int reply[8] = {};
    int count = 8;
    ASSERT_EQ(read_from_sharc_krnl(0, &count, reply), 1);
    EXPECT_EQ(reply[0], 21);

    m_board.Kernel().SetSilent(true);
    // A shorter wait, so that the silent board is reported as -3 sooner.
    set_read_timeout(0, 0, 100000);
    stop[0] = 20;
    ASSERT_EQ(send_to_sharc_krnl(0, 1, stop), 0);
    count = 8;
    EXPECT_EQ(read_from_sharc_krnl(0, &count, reply), -3);

    // Slot 1 was not opened by the fixture; it, 16 and -1 give -2, which keeps a missing socket
    // apart from the -3 of a silent board.
    for (int sharc_num : {1, 16, -1}) {
        EXPECT_EQ(send_to_sharc_krnl(sharc_num, 1, stop), -2);
        EXPECT_EQ(read_from_sharc_krnl(sharc_num, &count, reply), -2);
        EXPECT_EQ(send_to_sharc_reply(sharc_num, 1, stop), -2);
    }
    EXPECT_EQ(set_sharc_kernel_ports(-1, 10), -1);
    // 65536 is one more than a 16-bit port can hold.
    EXPECT_EQ(set_sharc_kernel_ports(12, 65536), -1);
}
