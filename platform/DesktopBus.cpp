/*
 * Passes named messages between running programs of one user through datagram sockets in a private
 * runtime folder. Open binds a socket file there, and senders find their peers by listing that
 * folder, with window titles published in files beside the sockets. A message is encoded into one
 * datagram, and Receive checks who sent it before decoding it. Socket files of vanished programs
 * are removed by the sender that finds nobody behind them. Message ids and the names bound here
 * are shared by the whole process, each under its own mutex.
 */
#include "platform/DesktopBus.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <utility>

#include "platform/DebugOutput.h"
#include "platform/Files.h"
#include "platform/Text.h"

namespace platform {

namespace {

// The range holds 16384 ids, and the first name registered gets 0xC000.
constexpr uint32_t kFirstMessageId = 0xC000;
constexpr uint32_t kLastMessageId = 0xFFFF;
constexpr char kMagic[4] = {'L', 'D', 'B', '1'};
constexpr std::string_view kTitleSuffix = ".title";
// A title longer than this is not a window title anybody published through SetMainWindowTitle.
constexpr size_t kMaxTitleBytes = 4096;

// The two containers hold the same entries, one for each direction of lookup, and entries are
// never removed. An id depends on the order of registration in this process, so datagrams carry
// the name instead.
struct MessageRegistry {
    std::mutex mutex;
    std::map<std::wstring, uint32_t, std::less<>> ids;
    std::vector<std::wstring> names;   // index id - kFirstMessageId
};

MessageRegistry& Registry()
{
    static MessageRegistry registry;
    return registry;
}

// Endpoint names bound by this process, so that a second endpoint of one name is refused while a
// socket file that a vanished process of the same pid left behind is replaced.
struct OpenEndpoints {
    std::mutex mutex;
    std::set<std::string> names;
};

OpenEndpoints& Endpoints()
{
    static OpenEndpoints endpoints;
    return endpoints;
}

bool IsNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

bool IsProgramName(std::string_view program)
{
    return !program.empty() && std::all_of(program.begin(), program.end(), IsNameChar);
}

// "<program>-<pid>": the only names in the bus folder that are sent to or removed.
bool IsEndpointName(std::string_view name)
{
    // The last dash splits the name, since a program name may contain dashes itself: "my-app-1234"
    // is "my-app" and "1234". A title file such as "app-12.title" is refused because "12.title" is
    // not all digits.
    const size_t dash = name.rfind('-');
    if (dash == std::string_view::npos || dash == 0 || dash + 1 == name.size() || name.size() - dash - 1 > 10)
        return false;
    const std::string_view pid = name.substr(dash + 1);
    return IsProgramName(name.substr(0, dash))
           && std::all_of(pid.begin(), pid.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Writes the low byte first, so 0x1234 in two bytes becomes 34 12.
void PutLe(std::vector<uint8_t>& out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The caller must have checked that at + bytes lies inside the span; nothing is checked here.
uint64_t GetLe(std::span<const uint8_t> in, size_t at, int bytes)
{
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= static_cast<uint64_t>(in[at + static_cast<size_t>(i)]) << (8 * i);
    return value;
}

// The address of name in the folder; through the folder's descriptor when the whole path does not
// fit in an address (runtime folders can be deep).
std::optional<sockaddr_un> SocketAddress(const std::filesystem::path& folder, int folderFd, std::string_view name)
{
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    std::string text = (folder / name).native();
    // Equal length is already too long, because the terminating zero must fit as well. The /proc
    // form resolves through folderFd, so that descriptor must stay open while the address is in
    // use.
    if (text.size() >= sizeof(sa.sun_path))
        text = "/proc/self/fd/" + std::to_string(folderFd) + "/" + std::string(name);
    if (text.size() >= sizeof(sa.sun_path))
        return std::nullopt;
    std::memcpy(sa.sun_path, text.c_str(), text.size() + 1);
    return sa;
}

// The endpoint names of the folder, never following links.
std::vector<std::string> ListEndpoints(int folderFd)
{
    std::vector<std::string> names;
    // Open gets the folder with O_PATH, and such a descriptor cannot be listed. Opening "."
    // relative to it gives a readable one for the same folder, which the DIR then owns and closes.
    const int fd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return names;
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (!IsEndpointName(name))
            continue;
        // The name alone proves nothing, so links, plain files and folders with a fitting name are
        // left out here.
        struct stat st {};
        if (::fstatat(folderFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISSOCK(st.st_mode))
            names.emplace_back(name);
    }
    ::closedir(dir);
    // Sorting makes the order independent of the file system. It is by bytes, so "app-10" comes
    // before "app-9".
    std::sort(names.begin(), names.end());
    return names;
}

// The published title bytes of an endpoint; nullopt when none is published.
std::optional<std::string> ReadTitle(int folderFd, const std::string& endpoint)
{
    const std::string name = endpoint + std::string(kTitleSuffix);
    // O_NONBLOCK keeps a FIFO of this name from blocking the open, and O_NOFOLLOW refuses a link.
    // The check for a regular file follows on the open descriptor, so it concerns the very file
    // that is read.
    const int fd = ::openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::optional<std::string> title;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) <= kMaxTitleBytes) {
        std::string bytes(static_cast<size_t>(st.st_size), '\0');
        // A short read, for instance of a file that shrank after fstat, counts as no title rather
        // than as part of one.
        const IoResult read = ReadSomeAt(fd, bytes.data(), bytes.size(), 0);
        if (read.nError == 0 && read.nDone == bytes.size())
            title = std::move(bytes);
    }
    ::close(fd);
    return title;
}

// A pid of 0 stands for an unknown sender and is left out of the line.
void Dropped(pid_t pid, std::wstring_view why)
{
    std::wstring line = L"DesktopBus: dropped a datagram";
    if (pid != 0)
        line += L" from pid " + std::to_wstring(pid);
    line += L": ";
    line += why;
    DebugOutput(line);
}

}  // namespace

// Returns the same id for the same name as long as the process runs, and 0 for an empty name or
// when the range is used up.
uint32_t RegisterDesktopMessage(std::wstring_view name)
{
    if (name.empty())
        return 0;
    MessageRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    if (auto it = registry.ids.find(name); it != registry.ids.end())
        return it->second;
    // The difference is 16383, so the test first holds once 16384 names are stored and the last
    // id, 0xFFFF, has been given out.
    if (registry.names.size() > kLastMessageId - kFirstMessageId)
        return 0;
    const uint32_t id = kFirstMessageId + static_cast<uint32_t>(registry.names.size());
    registry.names.emplace_back(name);
    registry.ids.emplace(std::wstring(name), id);
    return id;
}

std::wstring DesktopMessageName(uint32_t id)
{
    MessageRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    // The lower bound is tested first, because the unsigned subtraction would wrap for a smaller
    // id.
    if (id < kFirstMessageId || id - kFirstMessageId >= registry.names.size())
        return {};
    return registry.names[id - kFirstMessageId];
}

// Returns 0 or an errno value. On failure the datagram is left empty, since it is cleared first
// and filled only after both checks.
int EncodeDesktopMessage(DesktopMessage::Kind kind, std::wstring_view name, int64_t wParam, int64_t lParam,
                         std::span<const uint8_t> data, std::vector<uint8_t>& datagram)
{
    datagram.clear();
    const std::string utf8 = ToUtf8(name);
    // Converting back and comparing refuses a name that UTF-8 cannot carry unchanged; the receiver
    // would otherwise see a different name.
    if (utf8.empty() || utf8.size() > kDesktopMaxNameBytes || FromUtf8(utf8) != name)
        return EINVAL;
    // The name's length is bounded by now, so the room for data is found by subtraction instead of
    // a sum that might wrap.
    if (data.size() > kDesktopMaxDatagram - kDesktopHeaderSize - utf8.size())
        return EMSGSIZE;
    datagram.reserve(kDesktopHeaderSize + utf8.size() + data.size());
    // The fields lie at fixed offsets that DecodeDesktopMessage reads back: magic at 0, kind at 4,
    // name length at 6, wParam at 8, lParam at 16, data length at 24. Name and data follow, so a
    // 5-byte name with 3 bytes of data makes 28 + 5 + 3 = 36 bytes. A change here needs the same
    // change there.
    datagram.insert(datagram.end(), std::begin(kMagic), std::end(kMagic));
    PutLe(datagram, static_cast<uint16_t>(kind), 2);
    PutLe(datagram, utf8.size(), 2);
    PutLe(datagram, static_cast<uint64_t>(wParam), 8);
    PutLe(datagram, static_cast<uint64_t>(lParam), 8);
    PutLe(datagram, data.size(), 4);
    datagram.insert(datagram.end(), utf8.begin(), utf8.end());
    datagram.insert(datagram.end(), data.begin(), data.end());
    return 0;
}

// Accepts only a datagram whose lengths account for each of its bytes. On refusal, why tells the
// reason for the log. The sender's pid is not part of the format; Receive fills it in.
std::optional<DesktopMessage> DecodeDesktopMessage(std::span<const uint8_t> datagram, std::wstring& why)
{
    if (datagram.size() > kDesktopMaxDatagram) {
        why = L"longer than 65536 bytes";
        return std::nullopt;
    }
    if (datagram.size() < kDesktopHeaderSize) {
        why = L"shorter than its header";
        return std::nullopt;
    }
    if (!std::equal(std::begin(kMagic), std::end(kMagic), datagram.begin())) {
        why = L"wrong magic";
        return std::nullopt;
    }
    const auto kind = static_cast<uint16_t>(GetLe(datagram, 4, 2));
    if (kind != static_cast<uint16_t>(DesktopMessage::Kind::Broadcast)
        && kind != static_cast<uint16_t>(DesktopMessage::Kind::ToWindow)) {
        why = L"unknown kind " + std::to_wstring(kind);
        return std::nullopt;
    }
    const size_t nameLength = GetLe(datagram, 6, 2);
    const size_t dataLength = GetLe(datagram, 24, 4);
    if (nameLength == 0 || nameLength > kDesktopMaxNameBytes) {
        why = L"name length " + std::to_wstring(nameLength) + L" outside 1 to 256";
        return std::nullopt;
    }
    // Each length is compared with what is still left, so neither subtraction can go below zero.
    // With 12 bytes after the header and a name of 5, the data length must be exactly 7: 8 runs
    // past the end, and 6 leaves a stray byte.
    const size_t left = datagram.size() - kDesktopHeaderSize;
    if (nameLength > left) {
        why = L"name length " + std::to_wstring(nameLength) + L" past the end";
        return std::nullopt;
    }
    if (dataLength > left - nameLength) {
        why = L"data length " + std::to_wstring(dataLength) + L" past the end";
        return std::nullopt;
    }
    if (dataLength != left - nameLength) {
        why = L"bytes after the data";
        return std::nullopt;
    }
    const std::string_view name(reinterpret_cast<const char*>(datagram.data() + kDesktopHeaderSize), nameLength);
    if (!IsValidUtf8(name)) {
        why = L"name is not UTF-8";
        return std::nullopt;
    }
    DesktopMessage message;
    message.kind = static_cast<DesktopMessage::Kind>(kind);
    message.name = FromUtf8(name);
    message.wParam = static_cast<int64_t>(GetLe(datagram, 8, 8));
    message.lParam = static_cast<int64_t>(GetLe(datagram, 16, 8));
    const auto data = datagram.subspan(kDesktopHeaderSize + nameLength, dataLength);
    message.data.assign(data.begin(), data.end());
    return message;
}

DesktopBus::~DesktopBus()
{
    Close();
}

// The socket and its files change hands without being touched, and the name stays in the process's
// list because it is still bound. The source's descriptor of -1 marks it closed, so its destructor
// removes nothing.
DesktopBus::DesktopBus(DesktopBus&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)),
      m_folderFd(std::move(other.m_folderFd)),
      m_folder(std::move(other.m_folder)),
      m_name(std::move(other.m_name))
{
    other.m_folder.clear();
    other.m_name.clear();
}

DesktopBus& DesktopBus::operator=(DesktopBus&& other) noexcept
{
    if (this != &other) {
        // The endpoint held so far is closed first, while its own name and folder are still here
        // to find its files.
        Close();
        m_fd = std::exchange(other.m_fd, -1);
        m_folderFd = std::move(other.m_folderFd);
        m_folder = std::move(other.m_folder);
        m_name = std::move(other.m_name);
        other.m_folder.clear();
        other.m_name.clear();
    }
    return *this;
}

// Returns 0 or an errno value. An endpoint that was open is closed even when the new one then
// fails, and the members are set only after the last step that can fail, so a failed Open leaves
// the bus closed.
int DesktopBus::Open(std::string_view program)
{
    Close();
    // The permitted characters exclude the slash and the dot, so the name cannot lead out of the
    // folder.
    if (!IsProgramName(program))
        return EINVAL;
    std::filesystem::path folder;
    try {
        folder = RuntimeFolder() / "desktop-bus";
    } catch (const std::exception&) {
        return EACCES;
    }
    if (::mkdir(folder.c_str(), 0700) == 0) {
        // The umask may have taken bits from the mode given to mkdir, and the check below wants
        // exactly 0700.
        if (::chmod(folder.c_str(), 0700) != 0)
            return errno;
    } else if (errno != EEXIST) {
        return errno;
    }
    // Only a private folder of this user keeps other users' programs away from the sockets.
    UniqueFd folderFd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // A link or a plain file in the folder's place is reported as denied access, like a folder
    // with the wrong owner or mode.
    if (!folderFd)
        return errno == ELOOP || errno == ENOTDIR ? EACCES : errno;
    struct stat st {};
    if (::fstat(folderFd.Get(), &st) != 0)
        return errno;
    // A folder that already existed is judged as it stands: a wrong mode is refused, not
    // corrected.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 07777) != 0700)
        return EACCES;

    std::string name = std::string(program) + "-" + std::to_string(::getpid());
    const auto address = SocketAddress(folder, folderFd.Get(), name);
    if (!address)
        return ENAMETOOLONG;

    OpenEndpoints& endpoints = Endpoints();
    // The lock is held until the name is inserted, so two threads cannot both find it free. Close
    // takes the same mutex, which is why it is called before this point.
    std::lock_guard lock(endpoints.mutex);
    if (endpoints.names.count(name) != 0)
        return EADDRINUSE;
    UniqueFd fd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd)
        return errno;
    const int on = 1;
    // This is set before bind gives the socket an address, so that datagrams arrive with their
    // sender's credentials from the first one on. Receive drops those without.
    if (::setsockopt(fd.Get(), SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0)
        return errno;
    const auto* sa = reinterpret_cast<const sockaddr*>(&*address);
    int result = ::bind(fd.Get(), sa, sizeof(sockaddr_un));
    if (result != 0 && errno == EADDRINUSE) {
        // Nobody in this process holds the name: a vanished process of the same pid left it.
        struct stat stale {};
        // Only a socket is removed, never another kind of file. In the other branch errno is set
        // again because these calls may have changed it, and the caller should see that the name
        // is taken.
        if (::fstatat(folderFd.Get(), name.c_str(), &stale, AT_SYMLINK_NOFOLLOW) == 0 && S_ISSOCK(stale.st_mode)
            && ::unlinkat(folderFd.Get(), name.c_str(), 0) == 0)
            result = ::bind(fd.Get(), sa, sizeof(sockaddr_un));
        else
            errno = EADDRINUSE;
    }
    if (result != 0)
        return errno;
    // The mode of a new socket file depends on the umask. If it cannot be set, the file is removed
    // again, since this endpoint will not come into use.
    if (::fchmodat(folderFd.Get(), name.c_str(), 0600, 0) != 0) {
        const int error = errno;
        ::unlinkat(folderFd.Get(), name.c_str(), 0);
        return error;
    }
    // A new endpoint publishes no title yet, whatever an earlier one of this name left.
    ::unlinkat(folderFd.Get(), (name + std::string(kTitleSuffix)).c_str(), 0);
    endpoints.names.insert(name);
    m_fd = fd.Release();
    m_folderFd = std::move(folderFd);
    m_folder = folder;
    m_name = std::move(name);
    return 0;
}

// Does nothing on a closed bus, so the destructor may follow an explicit call.
void DesktopBus::Close()
{
    if (m_fd < 0)
        return;
    // The files go while the name is still reserved. Were the name released first, another thread
    // could bind it again, and this call would then delete the new socket. The folder's descriptor
    // is needed here too, so it is reset afterwards.
    RemoveEndpointFiles(m_name);
    ::close(m_fd);
    m_fd = -1;
    m_folderFd.Reset();
    {
        OpenEndpoints& endpoints = Endpoints();
        std::lock_guard lock(endpoints.mutex);
        endpoints.names.erase(m_name);
    }
    m_folder.clear();
    m_name.clear();
}

// Publishes the title by which SendToWindow finds this endpoint; an empty one withdraws it.
// Returns 0 or an errno value.
int DesktopBus::SetMainWindowTitle(std::wstring_view title)
{
    if (m_fd < 0)
        return EBADF;
    const std::filesystem::path path = m_folder / (m_name + std::string(kTitleSuffix));
    if (title.empty()) {
        // Withdrawing a title that was never published counts as success.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            return errno;
        return 0;
    }
    const std::string utf8 = ToUtf8(title);
    if (utf8.size() > kMaxTitleBytes)
        return ENAMETOOLONG;
    AtomicFile file(path);
    // Clearing errno keeps an older error from being reported for this write. The file's own
    // commit error comes first, then errno, and EIO when neither says anything.
    errno = 0;
    if (!file.Write(utf8) || !file.Commit())
        return file.CommitError() != 0 ? file.CommitError() : (errno != 0 ? errno : EIO);
    return 0;
}

// Returns 0 or an errno value that the callers sort into gone, busy and other.
int DesktopBus::SendDatagram(const std::string& endpoint, std::span<const uint8_t> datagram) const
{
    struct stat st {};
    if (::fstatat(m_folderFd.Get(), endpoint.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    if (!S_ISSOCK(st.st_mode))
        return ENOTSOCK;
    const auto address = SocketAddress(m_folder, m_folderFd.Get(), endpoint);
    if (!address)
        return ENAMETOOLONG;
    for (;;) {
        // A receiver with a full queue gives EAGAIN at once instead of holding up the sender.
        const ssize_t sent = ::sendto(m_fd, datagram.data(), datagram.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                                      reinterpret_cast<const sockaddr*>(&*address), sizeof(sockaddr_un));
        if (sent >= 0)
            return 0;
        if (errno != EINTR)
            return errno;
    }
}

void DesktopBus::RemoveEndpointFiles(const std::string& endpoint) const
{
    // Guards both removals, so no name outside the endpoint pattern is ever unlinked here.
    if (!IsEndpointName(endpoint))
        return;
    ::unlinkat(m_folderFd.Get(), endpoint.c_str(), 0);
    ::unlinkat(m_folderFd.Get(), (endpoint + std::string(kTitleSuffix)).c_str(), 0);
}

// Returns the number of endpoints that took the message, or a negative errno value when nothing
// could be sent at all. Errors of single peers do not stop the round.
int DesktopBus::Broadcast(std::wstring_view message, int64_t wParam, int64_t lParam)
{
    if (m_fd < 0)
        return -EBADF;
    std::vector<uint8_t> datagram;
    if (const int error = EncodeDesktopMessage(DesktopMessage::Kind::Broadcast, message, wParam, lParam, {}, datagram))
        return -error;
    int reached = 0;
    for (const std::string& endpoint : ListEndpoints(m_folderFd.Get())) {
        if (endpoint == m_name)
            continue;
        const int error = SendDatagram(endpoint, datagram);
        // A refused connection means that a socket file is there but nobody holds it, and ENOENT
        // that it has just vanished; both get their leftovers removed. A peer with a full queue
        // misses the message without a log line and is not counted.
        if (error == 0)
            ++reached;
        else if (error == ECONNREFUSED || error == ENOENT)
            RemoveEndpointFiles(endpoint);
        else if (error != EAGAIN)
            DebugOutput(L"DesktopBus: cannot post to " + FromUtf8(endpoint) + L": " + FromUtf8(std::strerror(error)));
    }
    return reached;
}

// Delivers to the first endpoint, in sorted order, whose title matches. This endpoint is not
// skipped, so a program can reach its own window. ENOENT means that no live endpoint has the
// title.
int DesktopBus::SendToWindow(std::wstring_view title, std::wstring_view message, int64_t wParam, int64_t lParam,
                             std::span<const uint8_t> data)
{
    if (m_fd < 0)
        return EBADF;
    std::vector<uint8_t> datagram;
    if (const int error = EncodeDesktopMessage(DesktopMessage::Kind::ToWindow, message, wParam, lParam, data, datagram))
        return error;
    const std::string wanted = ToUtf8(title);
    // An empty title would otherwise match an empty title file.
    if (wanted.empty())
        return ENOENT;
    for (const std::string& endpoint : ListEndpoints(m_folderFd.Get())) {
        // An endpoint without a title gives nullopt, which never equals a string.
        if (ReadTitle(m_folderFd.Get(), endpoint) != wanted)
            continue;
        const int error = SendDatagram(endpoint, datagram);
        // Any other outcome ends the search, EAGAIN included: a busy window is reported to the
        // caller, not passed over for the next one with the same title.
        if (error != ECONNREFUSED && error != ENOENT)
            return error;
        // Its program is gone; another instance may publish the same title.
        RemoveEndpointFiles(endpoint);
    }
    return ENOENT;
}

// Gives one message per call and passes over refused datagrams on the way. It does not wait, so
// nullopt means an empty queue, a closed bus or a receive error, and a caller empties the queue by
// calling until then.
std::optional<DesktopMessage> DesktopBus::Receive()
{
    if (m_fd < 0)
        return std::nullopt;
    // One byte more than the largest datagram shows an oversized one.
    std::vector<uint8_t> buffer(kDesktopMaxDatagram + 1);
    for (;;) {
        // There is room for the credentials and eight descriptors, aligned as the control headers
        // require.
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred)) + CMSG_SPACE(sizeof(int) * 8)];
        iovec iov{buffer.data(), buffer.size()};
        msghdr msg{};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        // With MSG_TRUNC the call returns the datagram's real length even when the buffer is
        // shorter, so the length check below sees it.
        const ssize_t received = ::recvmsg(m_fd, &msg, MSG_DONTWAIT | MSG_TRUNC | MSG_CMSG_CLOEXEC);
        if (received < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                DebugOutput(L"DesktopBus: cannot receive: " + FromUtf8(std::strerror(errno)));
            return std::nullopt;
        }
        std::optional<ucred> credentials;
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
            if (c->cmsg_level != SOL_SOCKET)
                continue;
            if (c->cmsg_type == SCM_CREDENTIALS && c->cmsg_len >= CMSG_LEN(sizeof(ucred))) {
                ucred cred{};
                std::memcpy(&cred, CMSG_DATA(c), sizeof cred);
                credentials = cred;
            } else if (c->cmsg_type == SCM_RIGHTS) {
                // Descriptors are never part of a message: close what a sender passed along.
                const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
                for (size_t i = 0; i < count; ++i) {
                    int fd = -1;
                    std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
                    ::close(fd);
                }
            }
        }
        const pid_t pid = credentials ? credentials->pid : 0;
        // The sender is checked before the contents, so a datagram from another user is never
        // decoded.
        if (!credentials) {
            Dropped(pid, L"no sender credentials");
            continue;
        }
        if (credentials->uid != ::getuid()) {
            Dropped(pid, L"sent by uid " + std::to_wstring(credentials->uid));
            continue;
        }
        if (static_cast<size_t>(received) > kDesktopMaxDatagram || (msg.msg_flags & MSG_TRUNC) != 0) {
            Dropped(pid, L"longer than 65536 bytes");
            continue;
        }
        std::wstring why;
        auto message = DecodeDesktopMessage(std::span(buffer.data(), static_cast<size_t>(received)), why);
        if (!message) {
            Dropped(pid, why);
            continue;
        }
        // The pid comes from the socket's credentials, not from anything written in the datagram.
        message->senderPid = pid;
        return message;
    }
}

}  // namespace platform
