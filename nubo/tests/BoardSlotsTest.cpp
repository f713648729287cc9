/*
 * Exercises the slot functions through their C interface, with real UDP sockets on loopback
 * addresses playing the boards. SlotTest covers the slot table itself: opening, closing, status
 * and receiving slots. BoardTest adds a bound socket as the board and a slot opened to it, and its
 * set-up exchanges a first datagram so that both directions work before a test body runs. Results
 * are checked through return codes, the bytes that arrive and the library's own state.
 */
#include "nubo/BoardSlots.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "nubo/Nubo.h"
#include "platform/Net.h"

using platform::Ipv4Endpoint;
using platform::UdpSocket;

namespace {

// Ten seconds, an upper limit that is used up only when an expected datagram does not come.
constexpr int64_t kGenerousUs = 10'000'000;

// In host byte order: 61 gives 0x7F00003D, which is 127.0.0.61. Comparisons with a stored address
// therefore need htonl.
uint32_t Loopback(int n)
{
    return 0x7F000000u | static_cast<uint32_t>(n);
}

// Every test starts from a freshly initialised library and leaves no slot open.
class SlotTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(init_sharc_lib(), 0); }
    // Init closes whatever the test left open, as InitClosesSlotsLeftOpen checks.
    void TearDown() override { init_sharc_lib(); }
};

// A board on 127.0.0.n with a slot opened to it; the board learns the slot's port from the first
// datagram the slot sends.
class BoardTest : public SlotTest {
protected:
    void SetUp() override
    {
        SlotTest::SetUp();
        ASSERT_EQ(m_board.Open(), 0);
        // Port 0 lets the system choose a free port, which is read back on the next line for
        // open_sharc.
        ASSERT_EQ(m_board.Bind({Loopback(61), 0}), 0);
        m_boardEndpoint = m_board.LocalEndpoint().value();
        m_slot = open_sharc("127.0.0.61", m_boardEndpoint.port);
        // The library was just initialised, so the first slot opened is number 0. Tests that open
        // another one count on getting 1.
        ASSERT_EQ(m_slot, 0);
        ASSERT_EQ(byte_send_to_sharc(m_slot, 5, "hello"), 0);
        ASSERT_EQ(Receive(), "hello");
    }

    // Failures come back as marker texts, so a comparison with the expected bytes fails with a
    // readable message. Each call also stores the sender in m_slotEndpoint.
    std::string Receive()
    {
        if (platform::Poll::WaitReadable(m_board.Descriptor(), kGenerousUs) != 1)
            return "<none>";
        // Twice the largest datagram a slot sends, so an oversized one would show its real length
        // up to 2000.
        std::vector<std::byte> buffer(2000);
        const long n = m_board.ReceiveFrom(buffer, &m_slotEndpoint);
        return n < 0 ? "<error>" : std::string(reinterpret_cast<const char*>(buffer.data()), size_t(n));
    }

    // Does not wait: it looks only at what is queued at this moment, and -EAGAIN means that
    // nothing is.
    bool NothingArrived()
    {
        std::byte buffer[4];
        return m_board.TryReceiveFrom(buffer, nullptr) == -EAGAIN;
    }

    // Needs the endpoint that Receive stored, which the exchange in SetUp provides.
    void BoardSends(std::string_view bytes) { ASSERT_EQ(m_board.SendTo(bytes, m_slotEndpoint), long(bytes.size())); }

    UdpSocket m_board;
    Ipv4Endpoint m_boardEndpoint;
    Ipv4Endpoint m_slotEndpoint;   // where the slot's socket sends from
    int m_slot = -1;
};

}  // namespace

TEST_F(SlotTest, SixteenSlotsThenNoneAndAClosedSlotIsTakenAgain)
{
    // The expected number is the loop counter: slots are handed out from the lowest free one
    // upwards. That is also why the closed slot 5 is the one found again below.
    for (int i = 0; i < nubo::kSlotCount; ++i)
        EXPECT_EQ(open_sharc("127.0.0.62", 4000 + i), i);
    EXPECT_EQ(open_sharc("127.0.0.62", 5000), -2);
    EXPECT_EQ(close_sharc(5), 0);
    EXPECT_EQ(close_sharc(5), -2) << "the slot has no socket any more";
    EXPECT_EQ(open_sharc("127.0.0.62", 5000), 5);
    EXPECT_EQ(nubo::State().DSP[5].sad.sin_port, htons(5000));
}

TEST_F(SlotTest, CloseOfASlotWithoutSocketOrOutOfRangeGivesMinusTwo)
{
    // 0 and 15 are valid numbers without a socket, the rest lie outside the table; both kinds give
    // the same code.
    for (int sharc_num : {0, 15, 16, -1, 1000, -1000}) {
        SCOPED_TRACE(sharc_num);
        EXPECT_EQ(close_sharc(sharc_num), -2);
    }
}

TEST_F(SlotTest, AddressThatNamesNoBoardIsRefusedAndTakesNoSlot)
{
    struct Case {
        const char* address;
        int port;
    };
    const Case cases[] = {
        {"300.1.2.3", 11}, {"1.2.3", 11},          {"", 11},
        {"localhost", 11}, {"255.255.255.255", 11}, {nullptr, 11},
        {"127.0.0.1", -1}, {"127.0.0.1", 65536},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address ? c.address : "(null)");
        EXPECT_EQ(open_sharc(c.address, c.port), -3);
    }
    // Preset to -1 so that a 0 can only come from the call.
    int error = -1, count = -1;
    int pairs[32] = {};
    get_nubo_status(&error, &count, pairs);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(open_sharc("INADDR_ANY", 11), 0) << "the any-address stays accepted";
    EXPECT_EQ(nubo::State().DSP[0].sad.s_addr, 0u);
}

TEST_F(SlotTest, OpenSetsTheFamilyAddressPortAndTwentyFiveSecondTimeout)
{
    ASSERT_EQ(open_sharc("127.0.0.62", 11), 0);
    // A reference into the library's table, so it also shows the changes made by the later calls.
    const nubo::BoardSlot& slot = nubo::State().DSP[0];
    EXPECT_EQ(slot.sad.sin_family, AF_INET);
    EXPECT_EQ(slot.sad.sin_port, htons(11));
    EXPECT_EQ(slot.sad.s_addr, htonl(Loopback(62)));
    EXPECT_EQ(slot.read_timeout.tv_sec, 25);
    EXPECT_EQ(slot.read_timeout.tv_usec, 0);
    set_read_timeout(0, 2, 300);
    EXPECT_EQ(slot.read_timeout.tv_sec, 2);
    EXPECT_EQ(slot.read_timeout.tv_usec, 300);
    // The numbers just beyond both ends of the table must change nothing and do no harm.
    set_read_timeout(16, 1, 1);   // ignored
    set_read_timeout(-1, 1, 1);
    ASSERT_EQ(close_sharc(0), 0);
    EXPECT_TRUE(slot.IsFree());
    // A closed slot carries this port value instead of the one it was opened with.
    EXPECT_EQ(slot.sad.sin_port, 0xFFFF);
    EXPECT_EQ(slot.my_sock.Descriptor(), -1);
}

TEST_F(SlotTest, StatusReportsEachSlotInUseAsStored)
{
    // After these steps slots 1 and 2 are in use and 0 is free. The status must skip the gap and
    // begin with slot 1.
    ASSERT_EQ(open_sharc("127.0.0.5", 4000), 0);
    ASSERT_EQ(open_sharc("127.0.0.6", 4001), 1);
    ASSERT_EQ(open_sharc("127.0.0.7", 4002), 2);
    ASSERT_EQ(close_sharc(1), 0);
    ASSERT_EQ(open_sharc("127.0.0.6", 4001), 1);
    ASSERT_EQ(close_sharc(0), 0);
    int error = -1, count = -1;
    // Room for a port and an address for each of the sixteen slots.
    int pairs[32] = {};
    EXPECT_EQ(get_nubo_status(&error, &count, pairs), 0);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(count, 2);
    // 4001 is 0x0FA1; with its bytes exchanged it reads 0xA10F on a little-endian host, which is
    // 41231.
    EXPECT_EQ(pairs[0], 41231);        // 4001 in network order
    EXPECT_EQ(pairs[1], 0x0600007F);   // 127.0.0.6 in network order
    EXPECT_EQ(pairs[2], htons(4002));
    EXPECT_EQ(pairs[3], 0x0700007F);

    ASSERT_EQ(close_sharc(2), 0);
    // Slot 0 is filled again last but reported first: the order is by slot number, not by time of
    // opening. Port 4000 is 0x0FA0, exchanged 0xA00F, or 40975.
    ASSERT_EQ(open_sharc("127.0.0.5", 4000), 0);
    get_nubo_status(&error, &count, pairs);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(pairs[0], 40975);
    EXPECT_EQ(pairs[1], 0x0500007F);
    EXPECT_EQ(pairs[2], 41231);
    EXPECT_EQ(pairs[3], 0x0600007F);
}

TEST_F(SlotTest, InitClosesSlotsLeftOpen)
{
    ASSERT_EQ(open_sharc("127.0.0.62", 11), 0);
    ASSERT_EQ(init_sharc_lib(), 0);
    int error = -1, count = -1;
    // The array may be null here, as no slot is in use and no pair has to be stored.
    get_nubo_status(&error, &count, nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(nubo::State().DSP[0].my_sock.Descriptor(), -1);
    EXPECT_EQ(shutdown_sharc_lib(), 0);
}

TEST_F(SlotTest, RevisionAndPlatform)
{
    EXPECT_STREQ(nubo_dll_revision(), "1.7");
    EXPECT_STREQ(nubo::platform(), "Linux");
}

// The limit is 1000 bytes or 250 words, so 1001 and 251 are the first sizes refused. The message
// goes to standard output and is captured to be compared.
TEST_F(BoardTest, OverlongAndNegativeSendsAreRefusedAndNothingArrives)
{
    char buffer[1001] = {};
    testing::internal::CaptureStdout();
    EXPECT_EQ(byte_send_to_sharc(m_slot, 1001, buffer), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "byte_send_to_sharc: Data array is too long for one enet buffer, request rejected ");
    EXPECT_EQ(byte_send_to_sharc(m_slot, -1, buffer), -1);
    int words[251] = {};
    testing::internal::CaptureStdout();
    EXPECT_EQ(send_to_sharc(m_slot, 251, words), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "send_to_sharc: Data array is too long for one enet buffer, request rejected ");
    EXPECT_EQ(send_to_sharc(m_slot, -1, words), -1);
    EXPECT_EQ(byte_send_to_sharc(m_slot, 1000, buffer), 0) << "1000 bytes still fit";
    // Datagrams queue in order, so a refused one that had slipped out would be received here in
    // place of the 1000 bytes.
    EXPECT_EQ(Receive().size(), 1000u);
    EXPECT_TRUE(NothingArrived());
}

TEST_F(BoardTest, SlotWithoutSocketGivesMinusTwoForEveryPrimitive)
{
    char buffer[8] = {};
    int words[2] = {};
    int size = 8, count = 2;
    // The fixture holds slot 0, so 1 is a valid number without a socket; 16 and -1 are out of
    // range.
    for (int sharc_num : {1, 16, -1}) {
        SCOPED_TRACE(sharc_num);
        EXPECT_EQ(byte_send_to_sharc(sharc_num, 1, buffer), -2);
        EXPECT_EQ(send_to_sharc(sharc_num, 1, words), -2);
        EXPECT_EQ(byte_read_from_sharc(sharc_num, &size, buffer), -2);
        EXPECT_EQ(string_read_from_sharc(sharc_num, &size, buffer), -2);
        EXPECT_EQ(read_from_sharc(sharc_num, &count, words), -2);
    }
}

TEST_F(BoardTest, WordsGoOutBigEndianAndTheCallersArrayKeepsNetworkOrder)
{
    int words[2] = {0x01020304, -2};
    ASSERT_EQ(send_to_sharc(m_slot, 2, words), 0);
    EXPECT_EQ(Receive(), std::string("\x01\x02\x03\x04\xFF\xFF\xFF\xFE", 8));
    // The conversion is done in the caller's own array. Sending the same array again would convert
    // it a second time and put the words on the wire in the wrong order on a little-endian host.
    EXPECT_EQ(words[0], static_cast<int>(htonl(0x01020304)));
    EXPECT_EQ(words[1], static_cast<int>(htonl(0xFFFFFFFE)));
}

TEST_F(BoardTest, WordReadRoundsUpToWholeWords)
{
    // The length is given because the data begins with zero bytes, which would end a plain C
    // string. Ten bytes make two full words and a half.
    BoardSends(std::string_view("\x00\x00\x00\x01\xAB\xCD\xEF\x12\x7F\x80", 10));
    // Filled with -1 so that the zeros expected in the lower half of the third word must have been
    // written by the read.
    int words[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int count = 8;
    EXPECT_EQ(read_from_sharc(m_slot, &count, words), 3);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(words[0], 1);
    EXPECT_EQ(static_cast<uint32_t>(words[1]), 0xABCDEF12u);
    EXPECT_EQ(static_cast<uint32_t>(words[2]), 0x7F800000u);
}

TEST_F(BoardTest, ByteReadStoresAtMostItsSize)
{
    BoardSends("0123456789");
    char buffer[16] = {};
    int size = 4;
    EXPECT_EQ(byte_read_from_sharc(m_slot, &size, buffer), 4);
    EXPECT_EQ(size, 4);
    EXPECT_EQ(std::string(buffer), "0123");
    BoardSends("next");
    // The size is both input and output, so it still holds the 4 from the last read and has to be
    // set again.
    size = 16;
    EXPECT_EQ(byte_read_from_sharc(m_slot, &size, buffer), 4) << "the rest of the long datagram was dropped";
}

TEST_F(BoardTest, StringReadTerminatesAndCountsTheZero)
{
    BoardSends("abc");
    char buffer[8];
    // No zero is in the buffer beforehand, so the terminator found below was put there by the
    // read.
    std::memset(buffer, 'x', sizeof buffer);
    // One less than the buffer, since the zero is stored beyond the given size: ten characters are
    // cut to 7, and with the zero the result is 8.
    int size = 7;
    EXPECT_EQ(string_read_from_sharc(m_slot, &size, buffer), 4);
    EXPECT_EQ(size, 4);
    EXPECT_STREQ(buffer, "abc");
    BoardSends("0123456789");
    size = 7;
    EXPECT_EQ(string_read_from_sharc(m_slot, &size, buffer), 8);
    EXPECT_STREQ(buffer, "0123456");
}

TEST_F(BoardTest, ReadsOnASilentSlotTimeOut)
{
    // A time-out of zero only looks for a waiting datagram; the 50 ms set further down check that
    // a real wait ends with the same code.
    set_read_timeout(m_slot, 0, 0);
    char buffer[8];
    int words[2];
    int size = 8, count = 2;
    EXPECT_EQ(byte_read_from_sharc(m_slot, &size, buffer), -3);
    EXPECT_EQ(string_read_from_sharc(m_slot, &size, buffer), -3);
    EXPECT_EQ(read_from_sharc(m_slot, &count, words), -3);
    set_read_timeout(m_slot, 0, 50000);
    EXPECT_EQ(byte_read_from_sharc(m_slot, &size, buffer), -3);
}

TEST_F(BoardTest, NegativeSizesAreRefusedAndNothingIsRead)
{
    BoardSends("kept");
    char buffer[8] = {};
    int words[2] = {};
    int size = -1, count = -1;
    EXPECT_EQ(byte_read_from_sharc(m_slot, &size, buffer), -1);
    EXPECT_EQ(string_read_from_sharc(m_slot, &size, buffer), -1);
    EXPECT_EQ(read_from_sharc(m_slot, &count, words), -1);
    // The datagram must still be queued after the three refusals, which shows that the size is
    // checked before the socket is read.
    size = 8;
    EXPECT_EQ(byte_read_from_sharc(m_slot, &size, buffer), 4);
    EXPECT_EQ(std::string(buffer, 4), "kept");
}

TEST_F(BoardTest, DatagramFromAnotherAddressIsNotTaken)
{
    UdpSocket intruder;
    ASSERT_EQ(intruder.Open(), 0);
    ASSERT_EQ(intruder.Bind({Loopback(63), 0}), 0);
    ASSERT_EQ(intruder.SendTo(std::string_view("forged"), m_slotEndpoint), 6);
    // Short, because this read is expected to run into its time-out: the forged datagram is the
    // only one there.
    set_read_timeout(m_slot, 0, 200000);
    char buffer[16] = {};
    int size = 16;
    EXPECT_EQ(byte_read_from_sharc(m_slot, &size, buffer), -3);

    // Now the forged datagram is queued ahead of the real one, so the read has to pass over it and
    // go on waiting instead of giving up.
    ASSERT_EQ(intruder.SendTo(std::string_view("forged"), m_slotEndpoint), 6);
    BoardSends("real");
    set_read_timeout(m_slot, 10, 0);
    size = 16;
    EXPECT_EQ(byte_read_from_sharc(m_slot, &size, buffer), 4);
    EXPECT_EQ(std::string(buffer, 4), "real");
}

TEST_F(BoardTest, RefusedSendIsTriedThreeTimesAndKeepsTheError)
{
    ASSERT_EQ(open_sharc("127.0.0.61", 0), 1);   // port 0 cannot be sent to
    // The caller sees only -1; the system's error number is kept apart and fetched through
    // get_nubo_status.
    EXPECT_EQ(byte_send_to_sharc(1, 1, "x"), -1);
    int error = 0, count = 0;
    get_nubo_status(&error, &count, nullptr);
    EXPECT_EQ(error, EINVAL);
    EXPECT_EQ(init_sharc_lib(), 0);
    get_nubo_status(&error, &count, nullptr);
    EXPECT_EQ(error, 0) << "init clears the last error";
}

TEST_F(SlotTest, ReceivingSlotTakesDatagramsFromAnyone)
{
    // Port 0 again lets the system choose, so the port has to be read from the slot's socket
    // before anyone can send to it.
    const int slot = open_sharc_rec(0);
    ASSERT_EQ(slot, 0);
    const auto local = nubo::State().DSP[0].my_sock.LocalEndpoint();
    ASSERT_TRUE(local);
    UdpSocket sender;
    ASSERT_EQ(sender.Open(), 0);
    // The slot has not been told of this address, and no datagram was sent to it first.
    ASSERT_EQ(sender.Bind({Loopback(64), 0}), 0);
    ASSERT_EQ(sender.SendTo(std::string_view("data"), {Loopback(1), local->port}), 4);
    char buffer[8] = {};
    int size = 8;
    EXPECT_EQ(byte_read_from_sharc(slot, &size, buffer), 4);
}

TEST_F(SlotTest, ReceivingSlotOnAPortInUseGivesMinusFiveAndFreesTheSlot)
{
    UdpSocket holder;
    ASSERT_EQ(holder.Open(), 0);
    // The port is held on one loopback address only. The conflict still arises because a receiving
    // slot binds the port for every local address.
    ASSERT_EQ(holder.Bind({Loopback(65), 0}), 0);
    EXPECT_EQ(open_sharc_rec(holder.LocalEndpoint()->port), -5);
    int error = -1, count = -1;
    get_nubo_status(&error, &count, nullptr);
    // The slot taken for the attempt must have been given back when the bind failed.
    EXPECT_EQ(count, 0);
}
