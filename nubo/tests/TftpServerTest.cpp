/*
 * Tests the TFTP server over loopback: the fixture arms it on a scratch root folder, and the tests
 * play boards on other 127.x addresses, with plain sockets for exact bytes or a client that
 * injects faults. Results are read from the datagrams that come back, the server's state with its
 * change counter, and the log. The server is shared by the whole process and works alongside the
 * test, so a test notes the counter or waits for a log line before it judges. Further tests fetch
 * through a simulated controller and run single transfers over a scripted link.
 */
#include "nubo/TftpServer.h"

#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "nubo/Nubo.h"
#include "platform/Files.h"
#include "platform/Format.h"
#include "platform/Net.h"
#include "simulator/ControllerSim.h"
#include "simulator/TftpClient.h"

namespace fs = std::filesystem;
using nubo::TftpServer;
using sim::TftpClient;
using Status = TftpClient::Result::Status;

namespace {

// Upper limit for waits that should succeed, the same ten seconds as kGenerousUs below. A wait
// returns as soon as its condition holds, so a large value costs time only when a test fails.
constexpr auto kGenerous = std::chrono::seconds(10);
constexpr int64_t kGenerousUs = 10'000'000;
constexpr uint32_t kBoardAddress = 0x7F00005B;   // 127.0.0.91, in the server's 127.0.0.0/24

// This machine's IPv4 addresses but loopback.
std::vector<uint32_t> OwnNetworkAddresses()
{
    // Addresses are collected in host byte order. A failed query gives the same empty list as a
    // machine with loopback only, so callers must handle empty.
    std::vector<uint32_t> addresses;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return addresses;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // An interface without an address has a null ifa_addr, and other families share the list.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        sockaddr_in local{};
        std::memcpy(&local, entry->ifa_addr, sizeof local);
        if (const uint32_t address = ntohl(local.sin_addr.s_addr); (address >> 24) != 127)
            addresses.push_back(address);
    }
    freeifaddrs(list);
    return addresses;
}

// Builds test data that steps by 7 and wraps at a byte: seed 'a' gives 97, 104, 111 and so on. As
// 7 is odd, the pattern repeats after 256 bytes and no sooner. Full 512-byte blocks therefore hold
// equal bytes, and it is the block number in the header that tells them apart.
std::string Bytes(size_t size, char seed)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(seed + static_cast<char>(i * 7));
    return bytes;
}

// Builds the four-byte TFTP header, both numbers with the high byte first. Word(3, 1) is 00 03 00
// 01, DATA block 1; opcode 4 is an ACK and opcode 5 an ERROR whose number is the error code.
std::string Word(uint16_t opcode, uint16_t number)
{
    return {char(opcode >> 8), char(opcode & 0xFF), char(number >> 8), char(number & 0xFF)};
}

std::string ReadFile(const fs::path& path)
{
    // A missing file reads as a visible marker, so a comparison fails with a clear text and cannot
    // be confused with an empty file.
    return platform::ReadFileBytes(path).value_or("<missing>");
}

void WriteFile(const fs::path& path, std::string_view bytes)
{
    fs::create_directories(path.parent_path());
    // ASSERT returns from this helper only; the calling test goes on after a failure here.
    ASSERT_TRUE(platform::WriteFileAtomically(path, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())));
}

// A root folder with a few files and a server on a free port, as the communication layer arms it.
class TftpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test programs that run at the same time out of each other's
        // folders, and the removal clears what an aborted run with the same id left behind.
        m_base = fs::temp_directory_path() / platform::Format("lumo-tftp-%d", int(getpid()));
        fs::remove_all(m_base);
        m_root = m_base / "root";
        fs::create_directories(m_root / "Scripts");
        // 1024 bytes are exactly two blocks, which the block-by-block tests rely on. The root
        // holds just a.bin and Scripts at the start; the scripted-link test counts its entries, so
        // an addition here changes that count.
        WriteFile(m_root / "a.bin", Bytes(1024, 'a'));
        WriteFile(m_root / "Scripts" / "a.fs", ": a 1 ;\r\n");
        m_log = m_base / "tftp.log";
        Arm("127.0.0.1");
    }
    void TearDown() override
    {
        // The server is stopped before its root and log are deleted. The write list outlives a
        // disarm, so it is set back for the next test as well.
        disarm_tftp();
        set_tftp_write_list("sweepresponse.dat");
        fs::remove_all(m_base);
    }

    void Arm(const char* address, const fs::path& root = {})
    {
        // Each call picks a new port that is free on all addresses, whichever one the server then
        // binds. Server() uses m_nPort, so endpoints taken before a second Arm are out of date.
        m_nPort = sim::PickFreeUdpPort(platform::kIpv4Any);
        ASSERT_NE(m_nPort, 0);
        const fs::path r = root.empty() ? m_root : root;
        ASSERT_EQ(arm_tftp("KyvTechnology", r.c_str(), address, m_nPort, m_log.c_str()), 0);
    }

    platform::Ipv4Endpoint Server(uint32_t address = 0x7F000001) const { return {address, m_nPort}; }

    // A plain socket on the board's address for byte-exact exchanges.
    platform::UdpSocket Board(uint32_t address = kBoardAddress)
    {
        platform::UdpSocket socket;
        EXPECT_EQ(socket.Open(), 0);
        // Port 0 lets the system choose, so several boards can share one address and still be told
        // apart by port.
        EXPECT_EQ(socket.Bind({address, 0}), 0);
        return socket;
    }

    static std::string Receive(platform::UdpSocket& socket, platform::Ipv4Endpoint* from = nullptr,
                               int64_t timeoutUs = kGenerousUs)
    {
        if (platform::Poll::WaitReadable(socket.Descriptor(), timeoutUs) != 1)
            return "<none>";
        std::vector<std::byte> buffer(1024);
        const long n = socket.ReceiveFrom(buffer, from);
        return n < 0 ? "<error>" : std::string(reinterpret_cast<const char*>(buffer.data()), size_t(n));
    }

    bool LogContains(std::string_view text, int times = 1)
    {
        // The log is read afresh at each check and the text counted in all of it, so lines from
        // earlier in the test count too. A test that repeats a request must raise `times` with it.
        // More hits than asked for also pass.
        return TftpServer::Instance().WaitForLogged(
            [&] {
                const std::string log = ReadFile(m_log);
                int found = 0;
                for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
                    ++found;
                return found >= times;
            },
            kGenerous);
    }

    // Write requests whose transfers then wait for data: one socket each on the address, with
    // the endpoint of its transfer.
    struct WaitingTransfer {
        platform::UdpSocket socket;
        platform::Ipv4Endpoint transfer;
    };
    std::vector<WaitingTransfer> StartWaitingTransfers(uint32_t address, size_t count)
    {
        std::vector<WaitingTransfer> boards;
        for (size_t i = 0; i < count; ++i) {
            // The reference is used only until the next emplace_back, which may move the elements.
            // Each socket stays in the returned vector, so the caller holds the boards' ports open
            // and can still reach each transfer through its stored endpoint.
            WaitingTransfer& board = boards.emplace_back(WaitingTransfer{Board(address), {}});
            EXPECT_GT(board.socket.SendTo(TftpClient::Request(2, "KyvTechnology/sweepresponse.dat", "octet"), Server()), 0);
            EXPECT_EQ(Receive(board.socket, &board.transfer), Word(4, 0));   // the transfer runs and waits for data
        }
        return boards;
    }

    // Waits until a transfer started after `before` has ended (each end sets the state again).
    bool TransferEnded(uint64_t before) { return TftpServer::Instance().State().WaitForChangeAfter(before, kGenerous); }

    fs::path m_base, m_root, m_log;
    uint16_t m_nPort = 0;
};

}  // namespace

TEST_F(TftpTest, ServesAFileInBlocksEndingWithAnEmptyOne)
{
    EXPECT_EQ(tftp_probe(), 1);
    platform::UdpSocket board = Board();
    ASSERT_GT(board.SendTo(TftpClient::Request(1, "KyvTechnology/a.bin", "octet"), Server()), 0);
    const std::string file = ReadFile(m_root / "a.bin");
    platform::Ipv4Endpoint transfer;
    EXPECT_EQ(Receive(board, &transfer), Word(3, 1) + file.substr(0, 512));
    EXPECT_NE(transfer.port, m_nPort) << "each transfer has its own port";
    ASSERT_GT(board.SendTo(Word(4, 1), transfer), 0);
    EXPECT_EQ(Receive(board), Word(3, 2) + file.substr(512, 512));
    ASSERT_GT(board.SendTo(Word(4, 2), transfer), 0);
    // The file ends on a block boundary, and in TFTP only a block of less than 512 bytes says that
    // the file is over. Without this empty third block the board would go on waiting.
    EXPECT_EQ(Receive(board), Word(3, 3));
    // Taken before the last ACK is sent; read afterwards, the counter might already include the
    // end of the transfer and the wait would run out.
    const uint64_t before = TftpServer::Instance().State().Changes();
    ASSERT_GT(board.SendTo(Word(4, 3), transfer), 0);
    EXPECT_TRUE(TransferEnded(before));
    EXPECT_EQ(tftp_probe(), 1);
}

TEST_F(TftpTest, EitherSeparatorAndARootEndingInOneServeTheSameFile)
{
    // The three names mix separators and double them, and all must lead to Scripts/a.fs below the
    // root.
    for (const char* name : {"KyvTechnology\\Scripts\\a.fs", "KyvTechnology/Scripts/a.fs", "KyvTechnology//Scripts\\\\a.fs"}) {
        SCOPED_TRACE(name);
        TftpClient client(kBoardAddress);
        const TftpClient::Result result = client.Read(Server(), name);
        EXPECT_EQ(result.status, Status::Done);
        EXPECT_EQ(result.data, ": a 1 ;\r\n");
    }
    disarm_tftp();
    Arm("127.0.0.1", m_root.string() + "/");
    TftpClient client(kBoardAddress);
    EXPECT_EQ(client.Read(Server(), "KyvTechnology/Scripts/a.fs").data, ": a 1 ;\r\n");
}

TEST_F(TftpTest, MissingFileGetsFileNotFound)
{
    platform::UdpSocket board = Board();
    ASSERT_GT(board.SendTo(TftpClient::Request(1, "KyvTechnology/none.fs", "octet"), Server()), 0);
    // An ERROR packet closes its text with a zero byte, so the 14 characters are compared as 15
    // bytes.
    EXPECT_EQ(Receive(board), Word(5, 1) + std::string("File not found", 15));
    fs::create_directories(m_root / "folder");
    ASSERT_GT(board.SendTo(TftpClient::Request(1, "KyvTechnology/folder", "octet"), Server()), 0);
    // A folder exists but cannot be sent as a file, so it gets code 2 where a missing name gets
    // code 1. The length 17 again counts the closing zero.
    EXPECT_EQ(Receive(board), Word(5, 2) + std::string("Access violation", 17));
}

TEST_F(TftpTest, NameWithoutThePrefixIsLoggedAndNotAnswered)
{
    platform::UdpSocket board = Board();
    ASSERT_GT(board.SendTo(TftpClient::Request(1, "Other/a.bin", "octet"), Server()), 0);
    // The log line proves that the server has dealt with the request; only then does the silence
    // checked next mean a refusal and not a slow answer.
    ASSERT_TRUE(LogContains("\n Strip path not found at beginning of request path\n requested path = Other/a.bin"));
    EXPECT_EQ(Receive(board, nullptr, 1'000'000), "<none>");
    EXPECT_EQ(tftp_probe(), 1);
}

TEST_F(TftpTest, MalformedRequestsSetTheirStates)
{
    struct Case {
        std::string datagram;
        int state;
    };
    // Lengths are given because the datagrams contain zero bytes. Two bytes with opcode 1 are too
    // short, while two bytes with opcode 0 already fail on the opcode, so the opcode decides
    // first. The third has a complete name and mode but opcode 3; its literal is split so that
    // "abc" is not read as part of the hex escape. The last is 302 bytes long.
    const Case cases[] = {
        {std::string("\x00\x01", 2), TftpServer::kWrongLength},
        {std::string("\x00\x00", 2), TftpServer::kWrongOpcode},
        {std::string("\x00\x03" "abc\0octet\0", 12), TftpServer::kWrongOpcode},
        {std::string("\x00\x01", 2) + std::string(300, 'x'), TftpServer::kWrongLength},
    };
    platform::UdpSocket board = Board();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        // Two cases in a row end in kWrongOpcode, so the state's value alone could not show that
        // the second datagram had been handled; the change counter does.
        const uint64_t before = TftpServer::Instance().State().Changes();
        ASSERT_GT(board.SendTo(c.datagram, Server()), 0);
        ASSERT_TRUE(TftpServer::Instance().State().WaitForChangeAfter(before, kGenerous));
        EXPECT_EQ(tftp_probe(), c.state);
    }
    // A name or mode that runs to the end of the datagram is refused without an answer.
    ASSERT_GT(board.SendTo(std::string("\x00\x01KyvTechnology/a.bin\0octet", 27), Server()), 0);
    // The datagram above is cut at 27 bytes, just before the zero that would close "octet"; this
    // one stops at 21, before the zero that would close the name.
    ASSERT_GT(board.SendTo(std::string("\x00\x01KyvTechnology/a.bin", 21), Server()), 0);
    // Six requests in all: the four cases and the two cut ones. Waiting for all six ensures that
    // the silence below covers the last one too.
    ASSERT_TRUE(LogContains("\n Incoming request:", 6));
    EXPECT_EQ(Receive(board, nullptr, 300'000), "<none>");
}

TEST_F(TftpTest, RequestsFromAnotherNetworkAreRefused)
{
    disarm_tftp();
    Arm("127.0.2.1");
    platform::UdpSocket stranger = Board(0x7F000105);   // 127.0.1.5
    const uint64_t before = TftpServer::Instance().State().Changes();
    ASSERT_GT(stranger.SendTo(TftpClient::Request(1, "KyvTechnology/a.bin", "octet"), Server(0x7F000201)), 0);
    ASSERT_TRUE(TftpServer::Instance().State().WaitForChangeAfter(before, kGenerous));
    EXPECT_EQ(tftp_probe(), TftpServer::kOtherNetwork);
    EXPECT_TRUE(LogContains("\n The server is not allowed to talk to this network"));
    EXPECT_EQ(Receive(stranger, nullptr, 300'000), "<none>");

    TftpClient neighbour(0x7F00024D);   // 127.0.2.77
    // The refusal must not stop the server: a board on its own network is still served afterwards.
    EXPECT_EQ(neighbour.Read(Server(0x7F000201), "KyvTechnology/a.bin").data, ReadFile(m_root / "a.bin"));
}

TEST_F(TftpTest, PathsLeavingTheRootAreRefusedWithoutAnswer)
{
    WriteFile(m_base / "secret.txt", "secret");
    // The link inside the root leads to the folder above it. The name "out/secret.txt" contains no
    // "..", so looking at the text of a name is not enough to keep a request inside the root.
    fs::create_directory_symlink(m_base, m_root / "out");
    const char* const names[] = {
        "KyvTechnology/../secret.txt", "KyvTechnology/a/../../secret.txt", "KyvTechnology\\..\\secret.txt",
        "KyvTechnology/C:\\secret.txt", "KyvTechnology/out/secret.txt", "KyvTechnology",
    };
    platform::UdpSocket board = Board();
    int refused = 0;
    for (const char* name : names) {
        SCOPED_TRACE(name);
        ASSERT_GT(board.SendTo(TftpClient::Request(1, name, "octet"), Server()), 0);
        // Each name adds one such line, so the count to wait for grows by one per request: 1 after
        // the first name, 6 after the last.
        ASSERT_TRUE(LogContains("\n requested path = ", ++refused));
    }
    EXPECT_EQ(Receive(board, nullptr, 300'000), "<none>");
    // No name got as far as being logged as a read request.
    EXPECT_EQ(ReadFile(m_log).find("Read request"), std::string::npos);
}

TEST_F(TftpTest, WriteOfTheResultFileStoresEveryBlock)
{
    TftpClient board(kBoardAddress);
    // 1124 bytes are blocks of 512, 512 and 100. The short third block ends the transfer, hence
    // the final ACK of block 3 below.
    const std::string data = Bytes(1124, 'w');
    const TftpClient::Result result = board.Write(Server(), "KyvTechnology/sweepresponse.dat", data);
    ASSERT_EQ(result.status, Status::Done);
    ASSERT_FALSE(result.received.empty());
    EXPECT_EQ(result.received.back(), Word(4, 3));
    EXPECT_TRUE(LogContains("\n Write request:"));
    // The client being done says only that its own side has finished, so the server's state is
    // awaited before the stored file is compared.
    EXPECT_TRUE(TftpServer::Instance().State().WaitFor([](int s) { return s == 1; }, kGenerous));
    EXPECT_EQ(ReadFile(m_root / "sweepresponse.dat"), data);

    TftpClient upper(kBoardAddress);
    // Neither the case nor the separator of the requested name has to match the list, and the file
    // still goes to the one listed name.
    ASSERT_EQ(upper.Write(Server(), "KyvTechnology\\SweepResponse.DAT", "new").status, Status::Done);
    ASSERT_TRUE(LogContains("\n Write request:", 2));
    EXPECT_TRUE(LogContains("sweepresponse.dat, filemode = octet", 2)) << "stored under the list's spelling";
}

TEST_F(TftpTest, FailedWritesLeaveTheOldFile)
{
    WriteFile(m_root / "sweepresponse.dat", "old");
    struct Case {
        const char* what;
        TftpClient::Faults faults;
    };
    // Both faults strike after block 1 of four (2000 bytes are 512, 512, 512 and 464), so the
    // server already holds new data when the transfer breaks off. The old file survives only if
    // that data is kept apart until the last block has come.
    TftpClient::Faults cut;
    cut.stopAfter = 1;
    TftpClient::Faults aborted;
    aborted.errorInsteadOf = 2;
    const Case cases[] = {{"cut off after block 1", cut}, {"ERROR instead of block 2", aborted}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const uint64_t before = TftpServer::Instance().State().Changes();
        TftpClient board(kBoardAddress);
        board.faults = c.faults;
        EXPECT_EQ(board.Write(Server(), "KyvTechnology/sweepresponse.dat", Bytes(2000, 'n')).status, Status::Stopped);
        // After the cut the server hears nothing more and has to give up by itself, so the file is
        // checked only once the transfer has ended.
        ASSERT_TRUE(TransferEnded(before));
        EXPECT_EQ(ReadFile(m_root / "sweepresponse.dat"), "old");
    }
}

TEST_F(TftpTest, StrayDatagramsDuringAWriteAreIgnored)
{
    TftpClient board(kBoardAddress);
    board.faults.strayBefore = 2;
    board.faults.repeat = 1;
    // Blocks of 512, 512 and 76 bytes: a stray or repeated datagram stored as data would change
    // the file's length or content.
    const std::string data = Bytes(1100, 's');
    ASSERT_EQ(board.Write(Server(), "KyvTechnology/sweepresponse.dat", data).status, Status::Done);
    EXPECT_TRUE(TftpServer::Instance().State().WaitFor([](int s) { return s == 1; }, kGenerous));
    EXPECT_EQ(ReadFile(m_root / "sweepresponse.dat"), data);
}

TEST_F(TftpTest, WritesOffTheListAreRefusedWithAccessViolation)
{
    WriteFile(m_root / "init_x.fs", "kept");
    TftpClient board(kBoardAddress);
    TftpClient::Result result = board.Write(Server(), "KyvTechnology/init_x.fs", "evil");
    EXPECT_EQ(result.status, Status::Error);
    // Unlike a path that leaves the root, a write to a name off the list is answered, so the board
    // learns at once that it was turned down.
    EXPECT_EQ(result.errorCode, 2);
    EXPECT_EQ(result.errorText, "Access violation");
    EXPECT_TRUE(LogContains("\n Write request refused: KyvTechnology/init_x.fs"));
    EXPECT_EQ(ReadFile(m_root / "init_x.fs"), "kept");

    set_tftp_write_list("");
    result = board.Write(Server(), "KyvTechnology/sweepresponse.dat", "x");
    EXPECT_EQ(result.errorCode, 2);
    EXPECT_FALSE(fs::exists(m_root / "sweepresponse.dat"));

    set_tftp_write_list("a.txt;Sub\\B.txt");
    // Names are separated by semicolons and compared without regard to case or kind of separator.
    // The result has the list's spelling with forward slashes, so "sub/b.TXT" becomes "Sub/B.txt".
    // A leading separator is dropped, but the folder counts: "b.txt" alone does not match.
    EXPECT_EQ(TftpServer::Instance().WritableName("sub/b.TXT"), "Sub/B.txt");
    EXPECT_EQ(TftpServer::Instance().WritableName("/a.txt"), "a.txt");
    EXPECT_FALSE(TftpServer::Instance().WritableName("b.txt"));
}

TEST_F(TftpTest, UnacknowledgedBlockEndsTheReadTransfer)
{
    TftpClient board(kBoardAddress);
    board.faults.wrongAck = 1;
    // Has to be long enough for the client to see the block sent four times, and short enough to
    // end the test soon after the server gives up.
    board.timeout = std::chrono::milliseconds(1500);
    const TftpClient::Result result = board.Read(Server(), "KyvTechnology/a.bin");
    EXPECT_EQ(result.status, Status::Timeout);
    ASSERT_EQ(result.received.size(), 4u) << "four sends of block 1, then nothing";
    for (const std::string& datagram : result.received)
        EXPECT_EQ(datagram.substr(0, 4), Word(3, 1));
}

TEST_F(TftpTest, LostAcknowledgementIsAnsweredByTheSameBlockAgain)
{
    TftpClient board(kBoardAddress);
    board.faults.dropOnce = 2;
    const TftpClient::Result result = board.Read(Server(), "KyvTechnology/a.bin");
    EXPECT_EQ(result.status, Status::Done);
    EXPECT_EQ(result.data, ReadFile(m_root / "a.bin"));
    // The file takes three blocks, 512, 512 and 0 bytes, and one of them comes twice, which makes
    // four datagrams while the data still has each block once.
    EXPECT_EQ(result.received.size(), 4u);
}

TEST_F(TftpTest, SeventeenthSimultaneousTransferIsNotAnswered)
{
    std::vector<WaitingTransfer> boards;
    // Four hosts with four transfers each: as many as one host may have.
    for (uint32_t host = 0; host < TftpServer::kMaxTransfers / TftpServer::kMaxTransfersPerClient; ++host) {
        for (WaitingTransfer& board : StartWaitingTransfers(0x7F000064 + host, TftpServer::kMaxTransfersPerClient))
            boards.push_back(std::move(board));
    }
    // A host without transfers is below its own limit, so only the limit for the whole server can
    // turn it away.
    platform::UdpSocket late = Board(0x7F000078);   // 127.0.0.120, none of its own yet
    ASSERT_GT(late.SendTo(TftpClient::Request(1, "KyvTechnology/a.bin", "octet"), Server()), 0);
    ASSERT_TRUE(LogContains("\n Too many transfers"));
    EXPECT_EQ(Receive(late, nullptr, 300'000), "<none>");
}

TEST_F(TftpTest, OneHostGetsAtMostFourTransfersAndOthersAreStillServed)
{
    std::vector<WaitingTransfer> flood = StartWaitingTransfers(kBoardAddress, TftpServer::kMaxTransfersPerClient);
    platform::UdpSocket fifth = Board();
    ASSERT_GT(fifth.SendTo(TftpClient::Request(1, "KyvTechnology/a.bin", "octet"), Server()), 0);
    ASSERT_TRUE(LogContains("\n Too many transfers for 127.0.0.91"));
    EXPECT_EQ(Receive(fifth, nullptr, 300'000), "<none>");

    // Noted before the controller's read, because two ends are counted from here: that read and
    // the transfer of flood[0].
    const uint64_t before = TftpServer::Instance().State().Changes();
    TftpClient controller(0x7F00005C);   // 127.0.0.92
    EXPECT_EQ(controller.Read(Server(), "KyvTechnology/a.bin").data, ReadFile(m_root / "a.bin"));

    // Once one of the host's transfers ends, the host is served again.
    ASSERT_GT(flood[0].socket.SendTo(Word(3, 1) + std::string(100, 'x'), flood[0].transfer), 0);
    // A slow machine lets the waiting transfer time out meanwhile and send its first acknowledgement again.
    std::string answer = Receive(flood[0].socket);
    while (answer == Word(4, 0))
        answer = Receive(flood[0].socket);
    // The 100 bytes sent as block 1 are less than a full block, so this ACK also completes the
    // write and frees one of the host's four places.
    EXPECT_EQ(answer, Word(4, 1));
    // The counter must pass before + 1, which takes two changes. Waiting for one could be
    // satisfied by the controller's read alone, with the host still at its limit.
    ASSERT_TRUE(TftpServer::Instance().State().WaitForChangeAfter(before + 1, kGenerous)) << "both transfers end";
    TftpClient again(kBoardAddress);
    EXPECT_EQ(again.Read(Server(), "KyvTechnology/a.bin").data, ReadFile(m_root / "a.bin"));
}

TEST_F(TftpTest, ListensOnlyOnTheArmedAddress)
{
    disarm_tftp();
    Arm("127.0.0.2");
    // Another socket may take the port on every other address: the server holds only its own.
    platform::UdpSocket other;
    ASSERT_EQ(other.Open(), 0);
    EXPECT_EQ(other.Bind({platform::kIpv4Loopback, m_nPort}), 0);
    // Closed so that the request sent next finds no socket at all on this address.
    other.Close();

    platform::UdpSocket board = Board();
    ASSERT_GT(board.SendTo(TftpClient::Request(1, "KyvTechnology/a.bin", "octet"), Server(platform::kIpv4Loopback)), 0);
    EXPECT_EQ(Receive(board, nullptr, 300'000), "<none>");
    TftpClient client(kBoardAddress);
    EXPECT_EQ(client.Read(Server(0x7F000002), "KyvTechnology/a.bin").data, ReadFile(m_root / "a.bin"));
}

TEST_F(TftpTest, ArmedWithTheControllersAddressListensOnThisMachinesAddressOnItsNetwork)
{
    const std::vector<uint32_t> own = OwnNetworkAddresses();
    if (own.empty())
        GTEST_SKIP() << "no network address but loopback";
    // Keeps the first three octets and takes the next value of the last: 20 becomes 21, and 255
    // wraps to 0 without carrying into the network part.
    const uint32_t controller = (own[0] & 0xFFFFFF00) | ((own[0] + 1) & 0xFF);
    if (std::ranges::find(own, controller) != own.end())
        GTEST_SKIP() << "the neighbouring address is this machine's too";
    disarm_tftp();
    // The server is given the neighbour's address, which this machine cannot bind, and has to find
    // the machine's own address in the same /24. The two binds below show which one it took.
    Arm(platform::FormatIpv4(controller).c_str());
    platform::UdpSocket other;
    ASSERT_EQ(other.Open(), 0);
    EXPECT_EQ(other.Bind({own[0], m_nPort}), EADDRINUSE) << "the server holds this machine's address";
    EXPECT_EQ(other.Bind({platform::kIpv4Loopback, m_nPort}), 0) << "and no other";
}

TEST_F(TftpTest, AddressNeitherOwnNorOnAnOwnNetworkIsTheArmError)
{
    disarm_tftp();
    // arm_tftp is called directly here, because Arm() expects success.
    const uint16_t port = sim::PickFreeUdpPort(platform::kIpv4Any);
    // Of the networks kept for documentation, one that this machine is not on.
    const std::vector<uint32_t> own = OwnNetworkAddresses();
    std::optional<uint32_t> foreign;
    for (const uint32_t candidate : {0xC0000201u, 0xC6336401u, 0xCB007101u}) {   // 192.0.2.1, 198.51.100.1, 203.0.113.1
        // Compares the first three octets only, so a candidate is passed over if the machine has
        // any address in its /24.
        if (std::ranges::none_of(own, [&](uint32_t a) { return (a & 0xFFFFFF00) == (candidate & 0xFFFFFF00); })) {
            foreign = candidate;
            break;
        }
    }
    ASSERT_TRUE(foreign);
    EXPECT_EQ(arm_tftp("KyvTechnology", m_root.c_str(), platform::FormatIpv4(*foreign).c_str(), port, m_log.c_str()),
              EADDRNOTAVAIL);
    EXPECT_EQ(tftp_probe(), 0);
    // A failed arm leaves nothing to stop, so disarm reports the same -1 as when no server was
    // ever started.
    EXPECT_EQ(disarm_tftp(), -1);
    // The log says why, not only which error.
    const std::string log = ReadFile(m_log);
    EXPECT_NE(log.find(platform::Format("\n Server address %s is neither this machine's nor on one of its networks (/24)\n"
                                        "Error binding the socket: Error %d \n",
                                        platform::FormatIpv4(*foreign).c_str(), EADDRNOTAVAIL)),
              std::string::npos)
        << log;
}

TEST_F(TftpTest, DisarmAndTheLogFromStartToShutDown)
{
    EXPECT_EQ(disarm_tftp(), 1);
    EXPECT_EQ(disarm_tftp(), -1);
    EXPECT_EQ(tftp_probe(), 0);
    const std::string log = ReadFile(m_log);
    EXPECT_TRUE(log.starts_with(platform::Format("\n Starting TFTP server\n Server port      : %d\n Server strip path: "
                                                 "KyvTechnology\n Server root path : %s\n",
                                                 int(m_nPort), m_root.c_str())))
        << log;
    EXPECT_NE(log.find("\n TFTP server got successfully started\n \n"), std::string::npos);
    EXPECT_NE(log.find("\n\n\n closing tftp server..."), std::string::npos);
    // The second disarm came before the log was read, so this ending also shows that disarming
    // without a server adds nothing to the log.
    EXPECT_TRUE(log.ends_with("\n The TFTP server thread has successfully shut down... \n TFTP server shut down"))
        << log;
}

TEST_F(TftpTest, ArmAndDisarmFromTwoThreadsTakeTurnsAndLeaveAServerThatServes)
{
    // A link that drops disarms on the watchdog's thread while the reconnection arms on its own.
    constexpr int kRounds = 20;
    // The strings are made once and outlive both threads' work, so the pointers passed to arm_tftp
    // stay valid in each round.
    const std::string root = m_root.string();
    const std::string log = m_log.string();
    // The port stays the same in all rounds: a new server that tried to bind before the old one
    // had let go would return EADDRINUSE and not 0. Two arms may also follow each other with no
    // disarm between them, and both must succeed.
    const uint16_t port = m_nPort;
    {
        std::jthread disarming([] {
            for (int i = 0; i < kRounds; ++i)
                disarm_tftp();
        });
        for (int i = 0; i < kRounds; ++i)
            EXPECT_EQ(arm_tftp("KyvTechnology", root.c_str(), "127.0.0.1", port, log.c_str()), 0);
    }
    // The closing brace above joined the disarming thread, so nothing can stop this server before
    // the read.
    ASSERT_EQ(arm_tftp("KyvTechnology", root.c_str(), "127.0.0.1", port, log.c_str()), 0);
    sim::TftpClient board(kBoardAddress);
    const sim::TftpClient::Result result = board.Read(Server(), "KyvTechnology/Scripts/a.fs");
    EXPECT_EQ(result.status, sim::TftpClient::Result::Status::Done);
    EXPECT_EQ(result.data, ": a 1 ;\r\n");
}

TEST_F(TftpTest, PortInUseIsTheArmResultAndLeavesStateZero)
{
    disarm_tftp();
    platform::UdpSocket holder;
    ASSERT_EQ(holder.Open(), 0);
    ASSERT_EQ(holder.Bind({platform::kIpv4Any, m_nPort}), 0);
    EXPECT_EQ(arm_tftp("KyvTechnology", m_root.c_str(), "127.0.0.1", m_nPort, m_log.c_str()), EADDRINUSE);
    EXPECT_EQ(tftp_probe(), 0);
    EXPECT_EQ(disarm_tftp(), -1);
    EXPECT_NE(ReadFile(m_log).find(platform::Format("Error binding the socket: Error %d \n", EADDRINUSE)),
              std::string::npos);
}

TEST_F(TftpTest, RelativeLogIsPlacedBesideTheProgram)
{
    disarm_tftp();
    const std::string name = platform::Format("tftp-test-%d.log", int(getpid()));
    ASSERT_EQ(arm_tftp("KyvTechnology", m_root.c_str(), "127.0.0.1", m_nPort, name.c_str()), 0);
    const fs::path placed = platform::WritableBesideProgram(name);
    EXPECT_TRUE(fs::exists(placed));
    // Disarmed first, so that the server is finished with the log before the file is removed from
    // beside the program.
    EXPECT_EQ(disarm_tftp(), 1);
    fs::remove(placed);
}

TEST_F(TftpTest, RelativeLogThatCannotBeWrittenBesideTheProgramGoesToTheUserDataFolder)
{
    disarm_tftp();
    const std::string name = platform::Format("tftp-blocked-%d.log", int(getpid()));
    // A folder of the log's name beside the program: the file cannot be opened there, as when the
    // program's folder or a log left in it belongs to someone else.
    const fs::path blocked = platform::ProgramFolder() / name;
    fs::create_directories(blocked);
    const char* previous = std::getenv("XDG_DATA_HOME");
    // The value is copied because setenv may invalidate the pointer from getenv. The pointer is
    // used later only to tell a variable that was unset from one that was set but empty.
    const std::string saved = previous ? previous : "";
    setenv("XDG_DATA_HOME", (m_base / "data").c_str(), 1);
    // The outcome is stored and checked only after the environment and the blocking folder have
    // been put back. The data folder lies inside m_base, so TearDown removes it along with the
    // log.
    const int result = arm_tftp("KyvTechnology", m_root.c_str(), "127.0.0.1", m_nPort, name.c_str());
    const bool bArmed = tftp_probe() == 1;
    disarm_tftp();
    if (previous)
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    fs::remove_all(blocked);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(bArmed);
    EXPECT_NE(ReadFile(m_base / "data" / "lumo" / name).find("Starting TFTP server"), std::string::npos);
}

TEST_F(TftpTest, ArmingRefusesAddressesAndPortsThatDoNotParse)
{
    disarm_tftp();
    const char* root = m_root.c_str();
    const char* log = m_log.c_str();
    // Each call spoils one argument and leaves the others valid: an address of three parts, an
    // octet over 255, a null pointer, then ports just outside 0 to 65535. All of them end in
    // EINVAL.
    EXPECT_EQ(arm_tftp("KyvTechnology", root, "127.0.0", m_nPort, log), EINVAL);
    EXPECT_EQ(arm_tftp("KyvTechnology", root, "127.0.0.300", m_nPort, log), EINVAL);
    EXPECT_EQ(arm_tftp("KyvTechnology", root, nullptr, m_nPort, log), EINVAL);
    EXPECT_EQ(arm_tftp("KyvTechnology", root, "127.0.0.1", -1, log), EINVAL);
    EXPECT_EQ(arm_tftp("KyvTechnology", root, "127.0.0.1", 65536, log), EINVAL);
    EXPECT_EQ(arm_tftp(nullptr, root, "127.0.0.1", m_nPort, log), EINVAL);
    EXPECT_EQ(arm_tftp("KyvTechnology", nullptr, "127.0.0.1", m_nPort, log), EINVAL);
    EXPECT_EQ(tftp_probe(), 0);
    EXPECT_EQ(disarm_tftp(), -1) << "no server was started";
}

// The controller fetches what "include" names from the PC's server, from the console's address.
class IncludeTest : public TftpTest {
protected:
    void SetUp() override
    {
        // The base arms the file server first; the controller is then started and opened as slot
        // 0, which Command() uses. TearDown goes the other way and resets the library while the
        // controller still exists.
        TftpTest::SetUp();
        ASSERT_EQ(m_controller.Start({0x7F00005D, 0}), 0);   // 127.0.0.93
        ASSERT_EQ(init_sharc_lib(), 0);
        ASSERT_EQ(open_sharc("127.0.0.93", m_controller.Console().GetPort()), 0);
        set_read_timeout(0, 2, 0);
    }
    void TearDown() override
    {
        init_sharc_lib();
        TftpTest::TearDown();
    }

    std::string Command(const std::string& text)
    {
        std::string reply = sforth_text(0, text.c_str());
        // Says only that the console exchange itself worked. A failed include also passes here and
        // shows in the reply text, as with "tftp error" below, so callers have to compare the
        // reply.
        EXPECT_EQ(sforth_lasterr(), 1) << text;
        return reply;
    }

    sim::ControllerSim m_controller;
};

TEST_F(IncludeTest, IncludeFetchesTheFileByteForByte)
{
    EXPECT_EQ(m_controller.TftpPort(), sim::ControllerSim::kDefaultTftpPort);
    Command("s\" KyvTechnology\" fpath only-path");
    // The server listens on a free port, not on the controller's default one, so the controller
    // must be told the port before its first include.
    Command(platform::Format("%d to tftpd-port", int(m_nPort)));
    EXPECT_EQ(m_controller.FetchPrefix(), "KyvTechnology");
    EXPECT_EQ(m_controller.TftpPort(), m_nPort);
    EXPECT_EQ(Command("include Scripts\\a.fs"), "\n");
    EXPECT_EQ(m_controller.FetchedFile("Scripts\\a.fs"), ": a 1 ;\r\n");
    EXPECT_EQ(Command("include Scripts\\none.fs"), "\ntftp error");
    EXPECT_FALSE(m_controller.FetchedFile("Scripts\\none.fs"));
    // With no server the controller gets no answer at all and reports a timeout; for the missing
    // file above the server did answer, with an error.
    disarm_tftp();
    EXPECT_EQ(Command("include Scripts\\a.fs"), "\ntftp-timeout");
}

namespace {

// The board as a script over the transfer link: each wait takes the next answer (a datagram, 0
// for silence, -1 for a failed wait), silence once the script is done; sends fail from a count on.
class ScriptedLink : public TftpServer::TransferLink {
public:
    struct Answer {
        std::string datagram;
        long result = 0;   // used when the datagram is empty
    };
    ScriptedLink(std::vector<Answer> script, size_t failSendsFrom) : m_script(std::move(script)), m_nFailFrom(failSendsFrom)
    {
    }

    long Send(std::string_view packet) override
    {
        // Only packets that went out are recorded, so with a limit of 1 the first send succeeds
        // and all later ones fail, since the count stays at 1.
        if (m_sent.size() >= m_nFailFrom)
            return -EPIPE;
        m_sent.emplace_back(packet);
        return static_cast<long>(packet.size());
    }
    // The timeout is ignored and silence returns at once, so retries in a transfer take no real
    // time.
    long Receive(std::span<uint8_t> buffer, int64_t) override
    {
        if (m_nNext >= m_script.size())
            return 0;
        const Answer& answer = m_script[m_nNext++];
        // An empty datagram means "use result", so a datagram of zero length cannot be scripted.
        if (answer.datagram.empty())
            return answer.result;
        // A datagram longer than the buffer is cut to fit, as a UDP receive does.
        const size_t length = std::min(answer.datagram.size(), buffer.size());
        std::memcpy(buffer.data(), answer.datagram.data(), length);
        return static_cast<long>(length);
    }

    std::vector<std::string> m_sent;

private:
    std::vector<Answer> m_script;
    size_t m_nNext = 0;
    size_t m_nFailFrom;
};

}  // namespace

// What sockets on loopback cannot make happen: a wait or a send that fails inside a transfer.
TEST_F(TftpTest, TransferWhoseLinkFailsStopsAndAWriteKeepsTheOldFile)
{
    const fs::path target = m_root / "sweepresponse.dat";
    const std::string block1 = Word(3, 1) + Bytes(512, 'x');
    const std::string last = Word(3, 2) + "end";
    using Answer = ScriptedLink::Answer;
    struct Case {
        const char* what;
        std::vector<Answer> script;
        size_t failSendsFrom;
        std::vector<std::string> sent;
    };
    // The 99 means that sends do not fail. In the first case block 1 is acknowledged and the next
    // wait fails. In the second, ACK 0 goes out as send 0 and ACK 1 fails as send 1, so the last
    // block is not stored although the script has it. In the third, block 7 is not the one awaited
    // and gets no answer, then the ERROR ends the transfer.
    const Case cases[] = {
        {"a failed wait after the first block", {{block1}, {"", -1}}, 99, {Word(4, 0), Word(4, 1)}},
        {"the ACK of the first block cannot be sent", {{block1}, {last}}, 1, {Word(4, 0)}},
        {"an ERROR after a stray datagram", {{Word(3, 7) + "?"}, {Word(5, 0) + "x"}}, 99, {Word(4, 0)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(target, "old");
        ScriptedLink link(c.script, c.failSendsFrom);
        // The transfer runs on the test's own thread and has ended when the call returns, so the
        // link's record can be read without waiting or locking.
        TftpServer::Instance().ReceiveFileOver(link, target);
        EXPECT_EQ(link.m_sent, c.sent);
        EXPECT_EQ(ReadFile(target), "old");
        // The three entries are a.bin, Scripts and sweepresponse.dat; a partly received file left
        // in the root would be a fourth.
        EXPECT_EQ(std::distance(fs::directory_iterator(m_root), fs::directory_iterator()), 3) << "nothing left beside";
    }

    // The same script whole stores the file and acknowledges its last block.
    ScriptedLink whole({{block1}, {last}}, 99);
    // The second block has 3 bytes and so ends the file: ACK 0 accepts the request, ACKs 1 and 2
    // the two blocks, and 515 bytes are stored.
    TftpServer::Instance().ReceiveFileOver(whole, target);
    EXPECT_EQ(whole.m_sent, (std::vector<std::string>{Word(4, 0), Word(4, 1), Word(4, 2)}));
    EXPECT_EQ(ReadFile(target), Bytes(512, 'x') + "end");

    // A read stops at the first failed wait, and at the first send that fails.
    const fs::path source = m_root / "a.bin";
    ScriptedLink waitFails({{"", -1}}, 99);
    TftpServer::Instance().SendFileOver(waitFails, source);
    // Needed because all_of is true for an empty list, which would let a transfer that sent
    // nothing pass.
    ASSERT_FALSE(waitFails.m_sent.empty());
    EXPECT_TRUE(std::all_of(waitFails.m_sent.begin(), waitFails.m_sent.end(),
                            [](const std::string& p) { return p.compare(0, 4, Word(3, 1)) == 0; }))
        << "only block 1, never block 2 unacknowledged";
    // Block 1 goes out and is acknowledged, then sending block 2 fails. One packet on record means
    // that the transfer got no further than that.
    ScriptedLink sendFails({{Word(4, 1)}}, 1);
    TftpServer::Instance().SendFileOver(sendFails, source);
    EXPECT_EQ(sendFails.m_sent.size(), 1u);
    EXPECT_EQ(sendFails.m_sent[0], Word(3, 1) + Bytes(1024, 'a').substr(0, 512));
}
