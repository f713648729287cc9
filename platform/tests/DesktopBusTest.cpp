/*
 * Exercises the message bus between desktop programs, whose endpoints are Unix datagram sockets in
 * a private folder with a title file beside each socket. The fixture gives each of its tests a
 * runtime folder of its own and collects the debug lines, so the tests can inspect the files
 * directly and count the reports of dropped datagrams. Most tests open several endpoints in one
 * process, send by broadcast or by window title, and read the result through WaitForMessage.
 * Others bypass the sender with SendRaw to deliver malformed bytes, or fork to talk across two
 * processes.
 */
#include "platform/DesktopBus.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/DebugOutput.h"
#include "platform/Files.h"
#include "platform/Net.h"
#include "platform/UniqueFd.h"
#include "platform/testing/TestFolder.h"

namespace {

namespace fs = std::filesystem;
using platform::DesktopBus;
using platform::DesktopMessage;

constexpr wchar_t kReload[] = L"KyvCLUTReloadMessage_3970F630_3B75_4DB9_8EC2_A455E7A1EEFB";
constexpr wchar_t kCloseOrq[] = L"KyvLumoCloseOrq_3970F630_3B75_4DB9_8EC2_A455E7A1EEFB";
constexpr wchar_t kOrqClosed[] = L"KyvOrqClosed_3970F630_3B75_4DB9_8EC2_A455E7A1EEFB";
constexpr int64_t kWaitUs = 10'000'000;

// The next message of an endpoint, waiting for it generously.
std::optional<DesktopMessage> WaitForMessage(DesktopBus& bus)
{
    // A result other than 1, such as a timeout, counts as no message, so a lost datagram fails the
    // test instead of hanging it.
    if (platform::Poll::WaitReadable(bus.Descriptor(), kWaitUs) != 1)
        return std::nullopt;
    return bus.Receive();
}

// The address of a socket file, through its folder's descriptor when the path is too long for one
// (test folders are deep); the folder stays open while the address is used.
struct SocketPath {
    // The test for >= keeps one byte of sun_path for the terminating zero. In the long case the
    // kernel resolves /proc/self/fd/N to the opened folder, which leaves only the file name to
    // fit.
    explicit SocketPath(const fs::path& path)
    {
        sa.sun_family = AF_UNIX;
        std::string text = path.native();
        if (text.size() >= sizeof(sa.sun_path)) {
            folder.Reset(::open(path.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
            text = "/proc/self/fd/" + std::to_string(folder.Get()) + "/" + path.filename().native();
        }
        // sa starts zeroed and the last byte is not copied to, so the path stays terminated.
        std::strncpy(sa.sun_path, text.c_str(), sizeof(sa.sun_path) - 1);
    }
    const sockaddr* Address() const { return reinterpret_cast<const sockaddr*>(&sa); }

    // Held as a member so that the descriptor named in the path stays open as long as the address
    // exists.
    platform::UniqueFd folder;
    sockaddr_un sa{};
};

// Sends raw bytes to a socket file from an unbound socket of this process; 0 or errno.
int SendRaw(const fs::path& to, const std::vector<uint8_t>& bytes)
{
    platform::UniqueFd fd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    const SocketPath address(to);
    // Without MSG_DONTWAIT a full receive queue would block here. The test that fills a queue
    // relies on getting an error instead.
    if (::sendto(fd.Get(), bytes.data(), bytes.size(), MSG_DONTWAIT, address.Address(), sizeof address.sa) < 0)
        return errno;
    return 0;
}

// Builds a well-formed broadcast datagram without sending it, for tests that alter the bytes or
// send them through a socket of their own.
std::vector<uint8_t> Encode(std::wstring_view name, int64_t wParam = 0, int64_t lParam = 0,
                            std::span<const uint8_t> data = {})
{
    std::vector<uint8_t> datagram;
    EXPECT_EQ(platform::EncodeDesktopMessage(DesktopMessage::Kind::Broadcast, name, wParam, lParam, data, datagram), 0);
    return datagram;
}

// Redirects the bus to a temporary folder through XDG_RUNTIME_DIR and captures the debug output.
// Both settings are process-wide, so TearDown must undo them before the next test.
class DesktopBusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The value is copied into a string, because the pointer from getenv may become invalid
        // once setenv replaces the variable.
        if (const char* old = std::getenv("XDG_RUNTIME_DIR"))
            m_oldRuntime = old;
        ::setenv("XDG_RUNTIME_DIR", m_runtime.Path().c_str(), 1);
        platform::SetDebugOutputSinkForTesting([this](std::wstring_view line) { m_lines.emplace_back(line); });
    }
    void TearDown() override
    {
        // The sink captures this, so it has to go before the fixture is destroyed.
        platform::SetDebugOutputSinkForTesting({});
        if (m_oldRuntime)
            ::setenv("XDG_RUNTIME_DIR", m_oldRuntime->c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
    }

    fs::path BusFolder() const { return m_runtime / "desktop-bus"; }

    lumo_test::TestFolder m_runtime;
    std::optional<std::string> m_oldRuntime;
    // Debug lines since SetUp, in order; the tests expect one for each dropped datagram.
    std::vector<std::wstring> m_lines;
};

TEST_F(DesktopBusTest, BroadcastReachesEveryOtherEndpointAndNeverTheSender)
{
    DesktopBus a, b, c;
    ASSERT_EQ(a.Open("LumoOrq"), 0);
    ASSERT_EQ(b.Open("Lumo"), 0);
    ASSERT_EQ(c.Open("Peer"), 0);

    // The result counts the endpoints reached: three are open and the sender is left out.
    EXPECT_EQ(a.Broadcast(kReload, 0, 0), 2);
    for (DesktopBus* bus : {&b, &c}) {
        const auto message = WaitForMessage(*bus);
        ASSERT_TRUE(message);
        EXPECT_EQ(message->name, kReload);
        EXPECT_EQ(message->kind, DesktopMessage::Kind::Broadcast);
        EXPECT_EQ(message->wParam, 0);
        EXPECT_EQ(message->lParam, 0);
        EXPECT_TRUE(message->data.empty());
        EXPECT_EQ(message->senderPid, ::getpid());
        EXPECT_FALSE(bus->Receive()) << "exactly one message";
    }
    EXPECT_FALSE(a.Receive());

    // A negative value and one beyond 32 bits show that both parameters travel as signed 64-bit
    // numbers.
    EXPECT_EQ(a.Broadcast(kCloseOrq, -1, int64_t{1} << 40), 2);
    const auto message = WaitForMessage(b);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->name, kCloseOrq);
    EXPECT_EQ(message->wParam, -1);
    EXPECT_EQ(message->lParam, int64_t{1} << 40);
    EXPECT_TRUE(m_lines.empty());
}

TEST_F(DesktopBusTest, CopyDataReachesOnlyTheWindowOfThatTitle)
{
    DesktopBus a, b, c;
    ASSERT_EQ(a.Open("LumoOrq"), 0);
    ASSERT_EQ(b.Open("Lumo"), 0);
    ASSERT_EQ(c.Open("Peer"), 0);
    // One title is a prefix of the other, so a prefix match would show up as a message at the
    // wrong endpoint.
    ASSERT_EQ(b.SetMainWindowTitle(L"Lumo - Probe 1"), 0);
    ASSERT_EQ(c.SetMainWindowTitle(L"Lumo - Probe 10"), 0);

    std::vector<uint8_t> bytes(70);
    // 37 is odd, so the 70 bytes all differ and a shifted or reordered payload would be noticed.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 37 + 1);
    EXPECT_EQ(a.SendToWindow(L"Lumo - Probe 1", platform::kCopyDataMessage, 7, 0, bytes), 0);
    const auto message = WaitForMessage(b);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->kind, DesktopMessage::Kind::ToWindow);
    EXPECT_EQ(message->name, platform::kCopyDataMessage);
    EXPECT_EQ(message->wParam, 7);
    EXPECT_EQ(message->data, bytes);
    EXPECT_FALSE(c.Receive());
    EXPECT_FALSE(a.Receive());

    // A mere prefix and a title in other case both find no window; the comparison is exact.
    EXPECT_EQ(a.SendToWindow(L"Lumo - Probe", platform::kCopyDataMessage, 7, 0, bytes), ENOENT);
    EXPECT_EQ(a.SendToWindow(L"lumo - probe 1", platform::kCopyDataMessage, 7, 0, bytes), ENOENT);
    // An empty title takes the window out of reach, although the endpoint stays open.
    ASSERT_EQ(b.SetMainWindowTitle(L""), 0);
    EXPECT_EQ(a.SendToWindow(L"Lumo - Probe 1", platform::kCopyDataMessage, 7, 0, bytes), ENOENT);
    EXPECT_FALSE(b.Receive());

    // A title of other characters goes as UTF-8 and still matches exactly.
    ASSERT_EQ(b.SetMainWindowTitle(L"Lumo \u00b5m \u2013 Probe"), 0);
    EXPECT_EQ(a.SendToWindow(L"Lumo \u00b5m \u2013 Probe", L"LumoRaise", 0, 0), 0);
    const auto raise = WaitForMessage(b);
    ASSERT_TRUE(raise);
    EXPECT_EQ(raise->name, L"LumoRaise");
}

TEST_F(DesktopBusTest, DatagramsUpToTheLimitGoAndLargerOnesAreRefusedUnsent)
{
    DesktopBus a, b;
    ASSERT_EQ(a.Open("LumoOrq"), 0);
    ASSERT_EQ(b.Open("Lumo"), 0);
    ASSERT_EQ(b.SetMainWindowTitle(L"Lumo"), 0);
    const std::wstring name(platform::kCopyDataMessage);
    // The limit covers header, name and data together. name.size() counts characters, which equals
    // the UTF-8 length only for an ASCII name.
    const size_t fits = platform::kDesktopMaxDatagram - platform::kDesktopHeaderSize - name.size();

    EXPECT_EQ(a.SendToWindow(L"Lumo", name, 0, 0, std::vector<uint8_t>(fits + 1, 0x5A)), EMSGSIZE);
    EXPECT_FALSE(b.Receive());
    EXPECT_EQ(a.SendToWindow(L"Lumo", name, 0, 0, std::vector<uint8_t>(fits, 0x5A)), 0);
    const auto message = WaitForMessage(b);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->data, std::vector<uint8_t>(fits, 0x5A));

    // Names that cannot go: empty, longer than 256 bytes of UTF-8.
    EXPECT_EQ(a.SendToWindow(L"Lumo", L"", 0, 0), EINVAL);
    // Each of these characters takes two bytes in UTF-8, so 129 of them make 258 bytes, over the
    // limit of 256.
    EXPECT_EQ(a.SendToWindow(L"Lumo", std::wstring(129, L'\u00e9'), 0, 0), EINVAL);
    // Broadcast returns a count, so it reports errors as negated errno values, whereas
    // SendToWindow returns errno itself. The 256-byte name on the next line is just accepted.
    EXPECT_EQ(a.Broadcast(std::wstring(257, L'x'), 0, 0), -EINVAL);
    EXPECT_EQ(a.Broadcast(std::wstring(256, L'x'), 0, 0), 1);
}

TEST_F(DesktopBusTest, BroadcastRemovesEndpointsWhoseProgramVanishedAndSkipsFullOnes)
{
    DesktopBus a, b, c;
    ASSERT_EQ(a.Open("LumoOrq"), 0);
    ASSERT_EQ(b.Open("Lumo"), 0);
    ASSERT_EQ(c.Open("Peer"), 0);

    // A program that ended without closing: its socket file and title stay behind, nobody bound.
    const fs::path stale = BusFolder() / "Lumo-999999999";
    const fs::path staleTitle = BusFolder() / "Lumo-999999999.title";
    // Closing a bound Unix socket does not remove its file, so the entry outlives fd when the
    // lambda returns. Binding a second time works only because the send in between removed the
    // file.
    auto leaveStaleEndpoint = [&] {
        platform::UniqueFd fd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        const SocketPath address(stale);
        platform::AtomicFile title(staleTitle);
        return ::bind(fd.Get(), address.Address(), sizeof address.sa) == 0
               && title.Write(std::string_view("Lumo - Probe 1")) && title.Commit();
    };
    ASSERT_TRUE(leaveStaleEndpoint());
    // The title matches but nobody is bound to the socket. The send then reports that there is no
    // such window and clears away both files.
    EXPECT_EQ(a.SendToWindow(L"Lumo - Probe 1", L"LumoRaise", 0, 0), ENOENT);
    EXPECT_FALSE(fs::exists(fs::symlink_status(stale)));
    EXPECT_FALSE(fs::exists(staleTitle));
    ASSERT_TRUE(leaveStaleEndpoint());
    // Files of other names are neither sent to nor removed.
    const fs::path other = BusFolder() / "notes.txt";
    {
        platform::AtomicFile file(other);
        ASSERT_TRUE(file.Write(std::string_view("x")) && file.Commit());
    }

    // Only the two live endpoints count; the stale one is removed in passing.
    EXPECT_EQ(a.Broadcast(kReload, 0, 0), 2);
    EXPECT_FALSE(fs::exists(fs::symlink_status(stale)));
    EXPECT_FALSE(fs::exists(staleTitle));
    EXPECT_TRUE(fs::exists(other));
    ASSERT_TRUE(WaitForMessage(b));
    ASSERT_TRUE(WaitForMessage(c));

    // C's queue filled up: the broadcast passes it by without waiting.
    const std::vector<uint8_t> filler = Encode(L"Filler");
    // Fills the queue until a send fails. The bound on the count ends the loop if the queue should
    // never fill.
    int queued = 0;
    while (SendRaw(BusFolder() / c.EndpointName(), filler) == 0)
        ASSERT_LT(++queued, 100000);
    EXPECT_EQ(a.Broadcast(kReload, 0, 0), 1);
    EXPECT_TRUE(fs::exists(BusFolder() / c.EndpointName())) << "a full endpoint is alive";
    const auto message = WaitForMessage(b);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->name, kReload);
}

TEST_F(DesktopBusTest, HostileDatagramsAreDroppedWithOneLineEach)
{
    DesktopBus b;
    ASSERT_EQ(b.Open("Lumo"), 0);
    const fs::path socket = BusFolder() / b.EndpointName();

    const std::vector<uint8_t> valid = Encode(L"Hello", 3, 4, std::vector<uint8_t>{1, 2, 3});
    // Overwrites bytes of a copy of the valid datagram, so each case differs from a good one in a
    // single field. The offsets used below are 0 for the magic, 4 for the kind, 6 for the name
    // length and 24 for the data length.
    auto patched = [&](size_t at, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> datagram = valid;
        std::copy(bytes.begin(), bytes.end(), datagram.begin() + static_cast<ptrdiff_t>(at));
        return datagram;
    };
    std::vector<uint8_t> longName = Encode(std::wstring(256, L'n'));
    // The length is little-endian, so the bytes 1, 1 read as 257. It is patched by hand because
    // the encoder refuses a name that long.
    longName[6] = 1;   // name length 257 with 257 bytes after the header
    longName[7] = 1;
    longName.push_back('n');
    std::vector<uint8_t> notUtf8 = valid;
    // The byte 0xFF occurs nowhere in valid UTF-8.
    notUtf8[platform::kDesktopHeaderSize + 1] = 0xFF;
    // A well-formed datagram one byte over the limit.
    const size_t overData = platform::kDesktopMaxDatagram + 1 - platform::kDesktopHeaderSize - 3;
    // With overData - 1 bytes the encoder produces a datagram of exactly the limit. One more byte
    // is appended and the data length is patched to match, so that size is the only thing wrong
    // with it.
    std::vector<uint8_t> oversized = Encode(L"Big", 0, 0, std::vector<uint8_t>(overData - 1));
    oversized.push_back(0);
    for (int i = 0; i < 4; ++i)
        oversized[24 + static_cast<size_t>(i)] = static_cast<uint8_t>(overData >> (8 * i));

    // The reason is a fragment expected in the debug line. For the name length, 9 is one more than
    // the 5 name bytes and 3 data bytes that follow the header.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        const wchar_t* reason;
    } hostile[] = {
        {"fewer bytes than the header", std::vector<uint8_t>(valid.begin(), valid.begin() + 27), L"shorter than its header"},
        {"wrong magic", patched(0, {'L', 'D', 'B', '2'}), L"wrong magic"},
        {"unknown kind", patched(4, {3, 0}), L"unknown kind 3"},
        {"name length past the end", patched(6, {9, 0}), L"past the end"},
        {"data length past the end", patched(24, {4, 0, 0, 0}), L"data length 4 past the end"},
        {"name of 257 bytes", longName, L"outside 1 to 256"},
        {"non-UTF-8 name", notUtf8, L"not UTF-8"},
        {"longer than 65536 bytes", oversized, L"longer than 65536 bytes"},
    };
    for (const auto& datagram : hostile)
        ASSERT_EQ(SendRaw(socket, datagram.bytes), 0) << datagram.what;
    // The valid datagram goes last: it must still arrive after all the bad ones.
    ASSERT_EQ(SendRaw(socket, valid), 0);

    // WaitForMessage calls Receive once, so that single call has to pass over the dropped
    // datagrams and return the good one.
    const auto message = WaitForMessage(b);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->name, L"Hello");
    EXPECT_EQ(message->data, (std::vector<uint8_t>{1, 2, 3}));
    ASSERT_EQ(m_lines.size(), std::size(hostile));
    // A datagram socket on one host keeps the order of sending, so line i belongs to case i.
    for (size_t i = 0; i < m_lines.size(); ++i)
        EXPECT_NE(m_lines[i].find(hostile[i].reason), std::wstring::npos) << hostile[i].what << ": " << m_lines[i].size();
    EXPECT_FALSE(b.Receive());
}

TEST_F(DesktopBusTest, DatagramOfAnotherUserIsDropped)
{
    // The kernel lets a sender name a uid other than its own only with the matching privilege.
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can send another uid's credentials";
    DesktopBus b;
    ASSERT_EQ(b.Open("Lumo"), 0);

    platform::UniqueFd fd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    SocketPath address(BusFolder() / b.EndpointName());
    std::vector<uint8_t> bytes = Encode(kCloseOrq);
    iovec iov{bytes.data(), bytes.size()};
    // CMSG_SPACE includes the padding after the data, and the alignment lets the buffer be
    // accessed as a cmsghdr.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))] = {};
    msghdr msg{};
    msg.msg_name = &address.sa;
    msg.msg_namelen = sizeof address.sa;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_CREDENTIALS;
    // CMSG_LEN is the header plus the data without the trailing padding, unlike the buffer size
    // above.
    c->cmsg_len = CMSG_LEN(sizeof(ucred));
    // The pid and gid are this process's own; the uid alone differs, so it must be the cause of
    // the drop.
    const ucred cred{::getpid(), 12345, ::getgid()};
    std::memcpy(CMSG_DATA(c), &cred, sizeof cred);
    ASSERT_GE(::sendmsg(fd.Get(), &msg, 0), 0) << std::strerror(errno);
    // A second datagram with this process's real credentials shows that the endpoint keeps
    // receiving after the drop.
    ASSERT_EQ(SendRaw(BusFolder() / b.EndpointName(), Encode(kOrqClosed)), 0);

    const auto message = WaitForMessage(b);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->name, kOrqClosed);
    ASSERT_EQ(m_lines.size(), 1u);
    EXPECT_NE(m_lines[0].find(L"uid 12345"), std::wstring::npos);
}

TEST_F(DesktopBusTest, ProgramNamesAreOneNameOfSafeCharacters)
{
    DesktopBus bus;
    // The name becomes part of a file name in the bus folder, so a slash or a dot name could lead
    // elsewhere. Any dot is refused, even inside a name.
    for (const char* name : {"a/b", "..", ".", "", "a b", "Lumo.exe", "-\n"})
        EXPECT_EQ(bus.Open(name), EINVAL) << name;
    ASSERT_EQ(bus.Open("Lumo_2-x"), 0);
    DesktopBus second;
    // The socket file is named after program and pid, so the same name collides within one process
    // while another name does not.
    EXPECT_EQ(second.Open("Lumo_2-x"), EADDRINUSE);
    EXPECT_EQ(second.Open("Lumo"), 0);
    // Once closed, the name is free again.
    bus.Close();
    EXPECT_EQ(bus.Open("Lumo_2-x"), 0);
}

// A socket file of this name and pid that nobody in this process holds was left by a program that
// had the same pid before: it must not lock the name.
TEST_F(DesktopBusTest, SocketLeftUnderThisPidIsReplaced)
{
    DesktopBus first;
    ASSERT_EQ(first.Open("Probe"), 0);
    // This is the very file name that Open("Lumo") is going to need in this process.
    const fs::path left = BusFolder() / ("Lumo-" + std::to_string(::getpid()));
    {
        platform::UniqueFd fd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        const SocketPath address(left);
        ASSERT_EQ(::bind(fd.Get(), address.Address(), sizeof address.sa), 0);
        platform::AtomicFile title(left.string() + ".title");
        ASSERT_TRUE(title.Write(std::string_view("Old window")) && title.Commit());
    }
    DesktopBus bus;
    ASSERT_EQ(bus.Open("Lumo"), 0);
    // The new endpoint is the one receiver, so the replaced socket file leads to the new socket.
    EXPECT_EQ(first.Broadcast(kReload, 0, 0), 1);
    EXPECT_TRUE(WaitForMessage(bus));
    EXPECT_EQ(first.SendToWindow(L"Old window", L"LumoRaise", 0, 0), ENOENT) << "the old title went with it";
}

TEST_F(DesktopBusTest, FolderThatIsNotPrivateToTheUserIsRefused)
{
    ASSERT_EQ(::mkdir(BusFolder().c_str(), 0700), 0);
    // The mode given to mkdir is reduced by the umask; chmod sets exactly 0755, which lets others
    // read the folder.
    ASSERT_EQ(::chmod(BusFolder().c_str(), 0755), 0);
    DesktopBus bus;
    EXPECT_EQ(bus.Open("Lumo"), EACCES);
    // The refusal comes before any socket or title file is created.
    EXPECT_TRUE(fs::is_empty(BusFolder()));

    if (::geteuid() == 0) {
        // The mode is made right again so that only the foreign owner can cause the refusal.
        // Changing the owner takes root.
        ASSERT_EQ(::chmod(BusFolder().c_str(), 0700), 0);
        ASSERT_EQ(::chown(BusFolder().c_str(), 12345, 12345), 0);
        EXPECT_EQ(bus.Open("Lumo"), EACCES);
        EXPECT_TRUE(fs::is_empty(BusFolder()));
    }

    // A link to a private folder is not the folder.
    fs::remove(BusFolder());
    // The target has the right mode and owner, so the refusal must come from the link itself.
    const fs::path real = m_runtime / "elsewhere";
    ASSERT_EQ(::mkdir(real.c_str(), 0700), 0);
    fs::create_directory_symlink(real, BusFolder());
    EXPECT_EQ(bus.Open("Lumo"), EACCES);
    EXPECT_TRUE(fs::is_empty(real));
}

TEST_F(DesktopBusTest, FilesArePrivateAndCloseLeavesNone)
{
    DesktopBus bus;
    ASSERT_EQ(bus.Open("Lumo"), 0);
    ASSERT_EQ(bus.SetMainWindowTitle(L"Lumo - Probe 1"), 0);
    struct stat st {};
    // lstat examines the entry itself, so a link would not pass for the folder or the socket.
    ASSERT_EQ(::lstat(BusFolder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    const fs::path socket = BusFolder() / bus.EndpointName();
    EXPECT_EQ(bus.EndpointName(), "Lumo-" + std::to_string(::getpid()));
    ASSERT_EQ(::lstat(socket.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_TRUE(fs::exists(BusFolder() / (bus.EndpointName() + ".title")));

    // Moving hands the endpoint over; only the last owner's close removes it.
    DesktopBus moved = std::move(bus);
    EXPECT_FALSE(bus.IsOpen());
    EXPECT_TRUE(fs::exists(fs::symlink_status(socket)));
    // Closing removes the socket and its title file, which leaves the folder empty.
    moved.Close();
    EXPECT_TRUE(fs::is_empty(BusFolder()));
}

TEST(DesktopMessageRegistry, SameNameSameIdOtherNamesOtherIds)
{
    const uint32_t reload = platform::RegisterDesktopMessage(kReload);
    const uint32_t close = platform::RegisterDesktopMessage(kCloseOrq);
    const uint32_t closed = platform::RegisterDesktopMessage(kOrqClosed);
    // Identifiers start at 0xC000, the start of the range that Win32 uses for registered window
    // messages.
    for (uint32_t id : {reload, close, closed})
        EXPECT_GE(id, 0xC000u);
    EXPECT_NE(reload, close);
    EXPECT_NE(reload, closed);
    EXPECT_NE(close, closed);
    EXPECT_EQ(platform::RegisterDesktopMessage(kReload), reload);
    // The same letters in lower case are a different name with an identifier of its own.
    EXPECT_NE(platform::RegisterDesktopMessage(L"kyvclutreloadmessage_3970f630_3b75_4db9_8ec2_a455e7a1eefb"), reload);
    EXPECT_EQ(platform::DesktopMessageName(close), kCloseOrq);
    // An identifier below the range and one not handed out both give an empty name; registering an
    // empty name gives 0.
    EXPECT_EQ(platform::DesktopMessageName(0xBFFF), L"");
    EXPECT_EQ(platform::DesktopMessageName(0xFFFF), L"");
    EXPECT_EQ(platform::RegisterDesktopMessage(L""), 0u);
}

// Another process of the user: it announces itself, takes a copy-data message by its window's
// title and answers with a broadcast, the way the two programs talk.
TEST_F(DesktopBusTest, TwoProcessesExchangeBroadcastAndCopyData)
{
    DesktopBus parent;
    ASSERT_EQ(parent.Open("LumoOrq"), 0);
    const std::vector<uint8_t> page = {'p', 'a', 'g', 'e', 0, 0xFF, 7};

    // The child gets a copy of the parent object and its descriptor. It leaves through _exit,
    // which runs no destructors, so that copy cannot remove the parent's endpoint files or the
    // test folder.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Exit codes tell the parent which step failed.
        DesktopBus bus;
        // The child opens its endpoint and sets the title before it announces itself, so the
        // parent can address the window as soon as it hears the broadcast.
        if (bus.Open("Lumo") != 0 || bus.SetMainWindowTitle(L"Lumo - Probe 1") != 0)
            ::_exit(10);
        if (bus.Broadcast(L"LumoReady", 1, 0) != 1)
            ::_exit(11);
        const auto message = WaitForMessage(bus);
        if (!message || message->name != platform::kCopyDataMessage || message->data != page
            || message->senderPid != ::getppid())
            ::_exit(12);
        // The answer carries the payload size, 7, which the parent compares with what it sent.
        if (bus.Broadcast(kOrqClosed, static_cast<int64_t>(message->data.size()), 0) != 1)
            ::_exit(13);
        // An explicit close is needed because _exit skips the destructor; the last check of the
        // parent expects the window to be gone.
        bus.Close();
        ::_exit(0);
    }

    // Waiting for the announcement keeps the parent from sending before the child's title exists.
    const auto ready = WaitForMessage(parent);
    ASSERT_TRUE(ready);
    EXPECT_EQ(ready->name, L"LumoReady");
    EXPECT_EQ(ready->senderPid, child);
    EXPECT_EQ(parent.SendToWindow(L"Lumo - Probe 1", platform::kCopyDataMessage, 0, 0, page), 0);
    const auto closed = WaitForMessage(parent);
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->name, kOrqClosed);
    EXPECT_EQ(closed->wParam, static_cast<int64_t>(page.size()));
    EXPECT_EQ(closed->senderPid, child);

    int status = 0;
    // Once the child has been reaped its endpoint is closed, so the final send must find no
    // window.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(parent.SendToWindow(L"Lumo - Probe 1", platform::kCopyDataMessage, 0, 0, page), ENOENT);
}

}  // namespace
