/*
 * Serves files under a root folder to boards over TFTP, and takes in the few files named on a
 * write list. Arm opens the log, starts one server thread and waits until it listens or fails;
 * that thread runs Serve, which hands each datagram to Accept, and an accepted request gets its
 * own thread and its own socket. The transfers themselves speak only to a TransferLink, so the
 * protocol loops do not depend on a socket. m_settings is written while no server thread runs and
 * then read without a lock, whereas the log and the write list have a mutex each. The extern "C"
 * functions at the end drive the single instance and turn exceptions into return codes.
 */
#include "nubo/TftpServer.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "nubo/CBorder.h"
#include "nubo/Nubo.h"
#include "platform/Files.h"
#include "platform/Format.h"
#include "platform/Text.h"

namespace nubo {

namespace {

// The data bytes of a full DATA packet. A shorter one, even with no data, marks the end of the
// file, so both transfer loops compare against this size.
constexpr size_t kBlockSize = 512;
// Two bytes of opcode and two of block number go before the data: 512 + 4 = 516.
constexpr size_t kPacketSize = kBlockSize + 4;
// How long the server thread waits for a request before it looks at its stop token again, so an
// idle server notices a disarm within about 0.1 s.
constexpr int64_t kTftpPassUs = 100'000;
// The wait for an answer after each packet sent, 1 s. With kSends tries, a silent board ends a
// transfer after about 4 s.
constexpr int64_t kAnswerUs = 1'000'000;
constexpr int kSends = 4;          // of one DATA block, or of an ACK without data
// How many answers that are not an ACK are read after one sending of a DATA block before the block
// is sent again.
constexpr int kAckRounds = 3;
// Selects the first three octets of an address in host byte order. It is used both to find the
// local interface and to decide which clients may ask.
constexpr uint32_t kNetworkMask = 0xFFFFFF00;
constexpr const char* kDefaultLog = "tftp_server.log";

enum Opcode : uint16_t { kRead = 1, kWrite = 2, kData = 3, kAck = 4, kError = 5 };

// Indexed by the TFTP error code, so the order is part of the protocol: entry 2 has to stay
// "Access violation".
const char* const kErrorTexts[] = {
    "Not defined, see error message (if any)",
    "File not found",
    "Access violation",
    "Disk full or allocation exceeded",
    "Illegal TFTP operation",
    "Unknown transfer ID",
    "File already exists",
    "No such user",
};

uint16_t Word(const uint8_t* p)
{
    // TFTP numbers are big-endian: the bytes 1, 2 give 1 * 256 + 2 = 258. The caller makes sure
    // that two bytes are there.
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

std::string Packet(uint16_t opcode, uint16_t number)
{
    // The braces build the string from four characters, zero bytes included; a C string would end
    // at the first zero. Packet(kAck, 258) gives the bytes 0, 4, 1, 2.
    return {static_cast<char>(opcode >> 8), static_cast<char>(opcode & 0xFF), static_cast<char>(number >> 8),
            static_cast<char>(number & 0xFF)};
}

int ErrorCodeFor(int error)
{
    // Maps an errno to an index into kErrorTexts. What is not listed is reported as 1, "File not
    // found"; the exact errno goes to the log only.
    switch (error) {
    case EACCES:
    case EISDIR:
    case EINVAL:
    case ENFILE:
    case EROFS:
        return 2;
    case EEXIST:
        return 6;
    default:
        return 1;
    }
}

// Separators of either kind, leading ones dropped and runs taken as one.
std::string NormalisedName(std::string_view name)
{
    // "\a//b/" becomes "a/b". Only separators change: a part such as ".." stays as it is, which is
    // why LocalPath still puts the result through ContainedPath.
    std::string result;
    size_t start = 0;
    // The last part ends at name.size(), which puts start one past the size and so ends the loop.
    while (start <= name.size()) {
        size_t end = name.find_first_of("\\/", start);
        if (end == std::string_view::npos)
            end = name.size();
        if (end > start) {
            if (!result.empty())
                result += '/';
            result.append(name.substr(start, end - start));
        }
        start = end + 1;
    }
    return result;
}

bool SameIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    // Folds A to Z only and does not depend on the locale; bytes above 127 must match exactly.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    // The sizes are compared first because std::equal reads as many characters from b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
               return lower(x) == lower(y);
           });
}

// The next datagram from the peer within the time-out: its length, 0 on time-out, -1 when the
// wait fails. Datagrams from anyone else are discarded.
long ReceiveFrom(platform::UdpSocket& socket, const platform::Ipv4Endpoint& peer, std::span<uint8_t> buffer,
                 int64_t timeoutUs)
{
    using Clock = std::chrono::steady_clock;
    // The deadline is fixed once, so datagrams from others use up the waiting time instead of
    // starting it anew.
    const auto deadline = Clock::now() + std::chrono::microseconds(timeoutUs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
        // Time spent on a discarded datagram can carry the clock past the deadline; the wait is
        // then 0 rather than negative.
        const int ready = platform::Poll::WaitReadable(socket.Descriptor(), std::max<int64_t>(left, 0));
        if (ready <= 0)
            return ready < 0 ? -1 : 0;
        platform::Ipv4Endpoint from;
        const long length = socket.TryReceiveFrom(std::as_writable_bytes(buffer), &from);
        if (length < 0 || from != peer)
            continue;
        // Keeps the length within the buffer, so callers can index by it even if a larger datagram
        // size is reported.
        return std::min<long>(length, static_cast<long>(buffer.size()));
    }
}

// This machine's address on the network of `address` (/24), for a server armed with the address
// of the controller it serves rather than its own.
std::optional<uint32_t> LocalAddressOnNetworkOf(uint32_t address)
{
    // Walks the machine's interfaces and takes the first IPv4 address whose first three octets
    // equal those of the given one; nullopt when none does or the list cannot be read.
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return std::nullopt;
    std::optional<uint32_t> found;
    for (const ifaddrs* entry = list; entry && !found; entry = entry->ifa_next) {
        // An interface without an address has a null ifa_addr, so the pointer is tested before the
        // family.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        sockaddr_in local{};
        std::memcpy(&local, entry->ifa_addr, sizeof local);
        // Interface addresses are in network order, while the settings and the mask are in host
        // order.
        const uint32_t candidate = ntohl(local.sin_addr.s_addr);
        if ((candidate & kNetworkMask) == (address & kNetworkMask))
            found = candidate;
    }
    ::freeifaddrs(list);
    return found;
}

// A transfer's own socket, on the address the request came to, so that the board sees its
// answers come from the server it asked.
template <typename Request>
int OpenTransferSocket(platform::UdpSocket& socket, const Request& request)
{
    if (const int error = socket.Open(); error != 0)
        return error;
    // Port 0 lets the system pick a free port. That port identifies the transfer to the board, so
    // several transfers can run at once without taking each other's packets.
    return socket.Bind({request.local, 0});
}

// A transfer's socket as its link: datagrams to and from the requesting board only.
class SocketLink : public TftpServer::TransferLink {
public:
    // The socket is held by reference and has to outlive the link; the peer is copied.
    SocketLink(platform::UdpSocket& socket, const platform::Ipv4Endpoint& peer) : m_socket(socket), m_peer(peer) {}
    long Send(std::string_view packet) override { return m_socket.SendTo(packet, m_peer); }
    long Receive(std::span<uint8_t> buffer, int64_t timeoutUs) override
    {
        return ReceiveFrom(m_socket, m_peer, buffer, timeoutUs);
    }
    int Descriptor() const override { return m_socket.Descriptor(); }

private:
    platform::UdpSocket& m_socket;
    platform::Ipv4Endpoint m_peer;
};

std::string ErrorPacket(int code)
{
    // The code must be an index of kErrorTexts, 0 to 7; it is not checked here. Code 2 gives the
    // bytes 0, 5, 0, 2, then "Access violation" and the closing zero the protocol asks for.
    std::string packet = Packet(kError, static_cast<uint16_t>(code));
    packet += kErrorTexts[code];
    packet += '\0';
    return packet;
}

// RAII for a file read by a transfer.
struct FileCloser {
    // unique_ptr does not call this for a null pointer, so a failed fopen can be stored in a
    // FilePtr as it is.
    void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

}  // namespace

TftpServer& TftpServer::Instance()
{
    // Built on first use and destroyed at program exit, where the destructor disarms a server that
    // still runs.
    static TftpServer server;
    return server;
}

TftpServer::~TftpServer()
{
    Disarm();
}

void TftpServer::Log(const std::string& text)
{
    {
        // The server thread, the transfers and the arming thread all log, so the text is written
        // and flushed under the mutex. With no log open the text is dropped.
        std::lock_guard lock(m_logMutex);
        if (!m_log)
            return;
        std::fwrite(text.data(), 1, text.size(), m_log);
        std::fflush(m_log);
    }
    // Notified after the mutex is released, so a thread woken in WaitForLogged can take it at
    // once.
    m_logged.notify_all();
}

bool TftpServer::WaitForLogged(const std::function<bool()>& predicate, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_logMutex);
    // The predicate is tested with m_logMutex held, the mutex Log takes too, so it must not log
    // itself. It is tested again after each text written.
    return m_logged.wait_for(lock, timeout, predicate);
}

void TftpServer::SetWriteList(std::string_view names)
{
    // The new list is built before the lock is taken: running out of memory here leaves the old
    // list whole, and transfers being accepted meanwhile see either the old or the new one.
    std::vector<std::string> list;
    size_t start = 0;
    while (start <= names.size()) {
        size_t end = names.find(';', start);
        if (end == std::string_view::npos)
            end = names.size();
        // Names are stored in the form WritableName compares: "a.dat;;\sub\b.dat" gives "a.dat"
        // and "sub/b.dat". A list without names permits no write.
        if (std::string name = NormalisedName(names.substr(start, end - start)); !name.empty())
            list.push_back(std::move(name));
        start = end + 1;
    }
    std::lock_guard lock(m_listMutex);
    m_writeList = std::move(list);
}

std::optional<std::string> TftpServer::WritableName(std::string_view rest) const
{
    // The requested name gets the same treatment as the list's entries, so a different separator
    // or ASCII case still matches. What comes back is a copy of the list's entry, valid after the
    // lock is gone.
    const std::string requested = NormalisedName(rest);
    std::lock_guard lock(m_listMutex);
    for (const std::string& name : m_writeList) {
        if (SameIgnoringAsciiCase(name, requested))
            return name;
    }
    return std::nullopt;
}

std::optional<TftpServer::RequestText> TftpServer::ReadRequest(std::span<const uint8_t> packet)
{
    // A request is an opcode, a name and a mode, the last two each ended by a zero byte. Both
    // zeros must lie inside the datagram, so each search is bounded by its end and nothing is read
    // beyond it.
    if (packet.size() < 2)
        return std::nullopt;
    const char* const begin = reinterpret_cast<const char*>(packet.data());
    const char* const end = begin + packet.size();
    const auto nameEnd = static_cast<const char*>(std::memchr(begin + 2, 0, static_cast<size_t>(end - begin - 2)));
    if (!nameEnd)
        return std::nullopt;
    const char* const modeStart = nameEnd + 1;
    const auto modeEnd = static_cast<const char*>(std::memchr(modeStart, 0, static_cast<size_t>(end - modeStart)));
    if (!modeEnd)
        return std::nullopt;
    RequestText text;
    text.opcode = Word(packet.data());
    text.name.assign(begin + 2, nameEnd);
    // The mode is cut to 63 characters. It ends up only in the log line of the transfer and does
    // not change how the bytes are sent or stored.
    text.mode.assign(modeStart, std::min<size_t>(static_cast<size_t>(modeEnd - modeStart), 63));
    return text;
}

std::optional<std::filesystem::path> TftpServer::LocalPath(const RequestText& request) const
{
    // The prefix is compared byte for byte, case included, and tested before the substr below,
    // which would throw if the name were shorter.
    if (!request.name.starts_with(m_settings.prefix))
        return std::nullopt;
    std::string rest = NormalisedName(std::string_view(request.name).substr(m_settings.prefix.size()));
    if (request.opcode == kWrite) {
        std::optional<std::string> allowed = WritableName(rest);
        if (!allowed)
            return std::nullopt;
        rest = std::move(*allowed);   // stored under the list's spelling
    }
    if (rest.empty())
        return std::nullopt;
    // The name's bytes are taken as Windows-1252 before they become a path under the root. An
    // empty optional from here makes Accept drop the request.
    return platform::ContainedPath(m_settings.root, platform::FromWindows1252(rest));
}

void TftpServer::SetSettingsForTesting(Settings settings)
{
    // Puts settings in place without opening a log or starting a thread, and without m_armMutex.
    m_settings = std::move(settings);
}

int TftpServer::Arm(Settings settings)
{
    // Held for the whole of Arm, so two callers cannot start or stop the server at the same time.
    // A running server is shut down first, which also leaves m_settings free to be replaced.
    std::lock_guard arm(m_armMutex);
    if (m_thread.joinable())
        DisarmLocked();
    if (settings.prefix.size() > 255)
        settings.prefix.resize(255);
    if (settings.log.empty())
        settings.log = kDefaultLog;
    // A relative log goes beside the program, or into the per-user data folder when the program's
    // folder is not writable (an installed program) or the file there cannot be opened.
    const std::filesystem::path relative = settings.log.is_relative() ? settings.log : std::filesystem::path();
    // relative is empty for an absolute log path, which is then used as given, with no second
    // place to try.
    if (!relative.empty())
        settings.log = platform::WritableBesideProgram(relative);
    m_settings = std::move(settings);
    // Set before the thread starts, because the wait further down takes any other state as the
    // sign that the server listens.
    m_state.Set(kNotArmed);

    FILE* log = std::fopen(m_settings.log.c_str(), "wb");
    // errno is saved at once, before the calls below can change it.
    int error = log ? 0 : errno;
    if (!log && !relative.empty()) {
        const std::filesystem::path fallback = platform::UserDataFolder() / relative;
        // When the first choice already was the per-user folder, opening the same file again would
        // gain nothing.
        if (fallback != m_settings.log) {
            std::error_code ec;
            std::filesystem::create_directories(fallback.parent_path(), ec);
            log = std::fopen(fallback.c_str(), "wb");
            // Records where the log really is.
            if (log)
                m_settings.log = fallback;
            else
                error = errno;
        }
    }
    if (!log)
        return error;
    {
        std::lock_guard lock(m_logMutex);
        m_log = log;
    }
    // Until the server listens, a failure of any kind leaves no log file open.
    struct LogCloser {
        TftpServer* server;
        ~LogCloser()
        {
            if (server)
                server->CloseLog();
        }
    } closer{this};
    Log(platform::Format("\n Starting TFTP server"));
    Log(platform::Format("\n Server port      : %d", int(m_settings.port)));
    Log(platform::Format("\n Server strip path: %s", m_settings.prefix.c_str()));
    Log(platform::Format("\n Server root path : %s\n", m_settings.root.c_str()));

    // Both are reset before the thread exists; afterwards the thread writes them, the result first
    // and then the flag.
    m_bThreadEnded = false;
    m_nThreadResult = 0;
    try {
        m_thread = std::jthread([this](std::stop_token stop) { Run(stop); });
    } catch (const std::system_error& e) {
        Log(platform::Format("\nCreateThread FAILED: err=%d", e.code().value()));
        return e.code().value();
    }
    // Ends in one of two ways: the thread listens, or it ended early, for example because the port
    // was taken.
    while (m_state.Get() == kNotArmed && !m_bThreadEnded)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Compared with kNotArmed rather than kListening, since a request may already have arrived and
    // set another state.
    if (m_state.Get() != kNotArmed) {
        try {
            Log(platform::Format("\n TFTP server got successfully started\n \n"));
        } catch (...) {
            // An arm that fails leaves no server running.
            m_thread.request_stop();
            m_thread.join();
            m_thread = std::jthread();
            m_state.Set(kNotArmed);
            throw;
        }
        // From here the running server needs the log, so the closer is told to leave it open;
        // DisarmLocked closes it.
        closer.server = nullptr;
        return 0;
    }
    // The thread ended without listening: nothing is left running.
    m_thread.join();
    m_thread = std::jthread();
    // Read after the join, so the thread's last write to it is complete.
    return m_nThreadResult;
}

void TftpServer::CloseLog()
{
    std::lock_guard lock(m_logMutex);
    // The pointer is cleared under the same mutex, so a later Log finds no file instead of a
    // closed one.
    if (m_log)
        std::fclose(m_log);
    m_log = nullptr;
}

int TftpServer::Disarm()
{
    std::lock_guard arm(m_armMutex);
    return DisarmLocked();
}

int TftpServer::DisarmLocked()
{
    // Needs m_armMutex held by the caller; Arm and Disarm both hold it, which is why this part
    // does not lock. -1 means that no server was running.
    if (!m_thread.joinable())
        return -1;
    Log(platform::Format("\n\n\n closing tftp server..."));
    // Read before the stop, because the state is reset below; the caller gets the last state the
    // server had.
    const int state = m_state.Get();
    m_thread.request_stop();
    m_thread.join();   // the server ends only after its transfers
    m_thread = std::jthread();
    m_state.Set(kNotArmed);
    Log(platform::Format("\n TFTP server shut down"));
    CloseLog();
    return state;
}

void TftpServer::Run(std::stop_token stop)
{
    // Declared outside the try, so it still exists while the handler waits for the transfers.
    platform::UdpSocket socket;
    try {
        // An exception leaving a thread's function would end the whole program, so it is caught
        // here and kept as the thread's result.
        Serve(socket, stop);
    } catch (...) {
        // Out of memory: the server ends as if its socket had failed.
        m_transfers.clear();
        m_nThreadResult = CurrentErrorNumber();
        m_bThreadEnded = true;
    }
}

// Binds the armed address, so the server is not reached through any other interface; armed
// with an address that is not this machine's (the controller's), the machine's address on that
// network. 0 or errno; any other address is refused (EADDRNOTAVAIL) rather than served on every
// interface.
int TftpServer::Bind(platform::UdpSocket& socket)
{
    // Accept hands this address on to each transfer, so it must name the address really bound,
    // also after the second attempt below.
    m_nBoundAddress = m_settings.address;
    const int error = socket.Bind({m_nBoundAddress, m_settings.port});
    // Success and every other error end here; only an address this machine does not have leads to
    // the search for a local one.
    if (error != EADDRNOTAVAIL)
        return error;
    const std::optional<uint32_t> local = LocalAddressOnNetworkOf(m_settings.address);
    if (!local) {
        Log(platform::Format("\n Server address %s is neither this machine's nor on one of its networks (/24)\n",
                             platform::FormatIpv4(m_settings.address).c_str()));
        return error;
    }
    m_nBoundAddress = *local;
    return socket.Bind({m_nBoundAddress, m_settings.port});
}

void TftpServer::Serve(platform::UdpSocket& socket, std::stop_token stop)
{
    // The result is stored before the flag, since Arm stops waiting as soon as it sees the flag.
    const auto end = [this](int result) {
        m_nThreadResult = result;
        m_bThreadEnded = true;
    };
    // As large as a full TFTP packet, so a request above the 258 bytes Accept allows is still seen
    // as too long.
    std::vector<uint8_t> buffer(kPacketSize);
    if (const int error = socket.Open(); error != 0) {
        Log(platform::Format("UDP socket open: Error %d \n", error));
        return end(error);
    }
    Log(platform::Format("\n Started the daemon thread.  srvport = %d", int(m_settings.port)));
    if (const int error = Bind(socket); error != 0) {
        Log(platform::Format("Error binding the socket: Error %d \n", error));
        socket.Close();
        return end(error);
    }
    // This releases the caller waiting in Arm, so it comes only after the bind succeeded.
    m_state.Set(kListening);

    while (!stop.stop_requested()) {
        const int ready = platform::Poll::WaitReadable(socket.Descriptor(), kTftpPassUs);
        if (ready < 0) {
            // A failed wait is shown in the state but does not end the server; the loop tries
            // again.
            m_state.Set(kWaitFailed);
        } else if (ready > 0) {
            platform::Ipv4Endpoint from;
            long length = socket.TryReceiveFrom(std::as_writable_bytes(std::span(buffer)), &from);
            length = std::min<long>(length, static_cast<long>(buffer.size()));
            try {
                if (length >= 0)
                    Log(platform::Format("\n\n\n Incoming request:"));
                if (length >= 1)
                    Accept(socket, buffer.data(), length, from);
            } catch (const std::bad_alloc&) {
                // A request that cannot be taken for want of memory goes unanswered, as a refused one.
            }
        }
        // Removing an entry joins its thread. That takes no noticeable time, as bDone is set
        // almost at the thread's end. The list is touched by the server thread alone and so has no
        // lock.
        m_transfers.remove_if([](Transfer& t) { return t.bDone.load(); });
    }
    // Transfers are not told to stop, so a disarm takes as long as the longest one still running.
    // They use this object and the log, which must both outlast them.
    m_transfers.clear();   // joins every transfer
    if (const int error = socket.Close(); error != 0)
        Log(platform::Format("\n UDP socket close: Error %d \n", error));
    else
        Log(platform::Format("\n The TFTP server thread has successfully shut down... "));
    end(0);
}

void TftpServer::Accept(platform::UdpSocket& socket, const uint8_t* packet, long length,
                        const platform::Ipv4Endpoint& from)
{
    // Every test is made; the state of the last failing one is set, once.
    int verdict = kListening;
    // A later test overwrites an earlier verdict: a 2-byte datagram from another network ends as
    // kOtherNetwork, not kWrongLength.
    const auto refuse = [&](int state) { verdict = state; };
    if (length < 3 || length > 258) {
        Log(platform::Format("\n wrong packet length: %d \n", int(length)));
        refuse(kWrongLength);
    }
    // A 1-byte datagram has no whole opcode; 0 stands in for it and fails the next test.
    const uint16_t opcode = length >= 2 ? Word(packet) : 0;
    if (opcode != kRead && opcode != kWrite)
        refuse(kWrongOpcode);
    Log(platform::Format("\n IP address of request: %s", platform::FormatIpv4(from.address).c_str()));
    Log(platform::Format("\n       Port of request: %d", int(from.port)));
    // Compared with the armed address, not the bound one; after a fallback in Bind both are on the
    // same /24 network.
    if ((from.address & kNetworkMask) != (m_settings.address & kNetworkMask)) {
        Log(platform::Format("\n The server is not allowed to talk to this network"));
        refuse(kOtherNetwork);
    }
    if (verdict != kListening) {
        m_state.Set(verdict);
        return;
    }

    const std::optional<RequestText> text = ReadRequest(std::span(packet, static_cast<size_t>(length)));
    if (!text)
        return;   // name or mode not ended inside the datagram
    if (!text->name.starts_with(m_settings.prefix)) {
        Log(platform::Format("\n Strip path not found at beginning of request path"));
        Log(platform::Format("\n requested path = %s", text->name.c_str()));
        return;
    }
    // Tested here as well as in LocalPath, because a refused write is answered with an error
    // packet while other refusals stay silent.
    if (opcode == kWrite && !WritableName(std::string_view(text->name).substr(m_settings.prefix.size()))) {
        // Only the files the controller is meant to store may be created or replaced.
        Log(platform::Format("\n Write request refused: %s", text->name.c_str()));
        SendError(socket, from, 2);
        return;
    }
    const std::optional<std::filesystem::path> path = LocalPath(*text);
    if (!path) {
        Log(platform::Format("\n requested path = %s", text->name.c_str()));
        return;
    }
    // Counts entries that are finished but not yet removed; the count per client below leaves
    // those out.
    if (m_transfers.size() >= kMaxTransfers) {
        Log(platform::Format("\n Too many transfers"));
        return;
    }
    const auto fromClient = std::ranges::count_if(m_transfers, [&](const Transfer& t) {
        return t.client == from.address && !t.bDone.load();
    });
    if (static_cast<size_t>(fromClient) >= kMaxTransfersPerClient) {
        Log(platform::Format("\n Too many transfers for %s", platform::FormatIpv4(from.address).c_str()));
        return;
    }
    StartTransfer({from, *path, text->mode, opcode, m_nBoundAddress});
}

void TftpServer::StartTransfer(Request request)
{
    // The entry is added first because the thread keeps a reference to it. List entries do not
    // move when others come or go, so the reference holds until the entry is removed, which joins
    // the thread.
    Transfer& transfer = m_transfers.emplace_back();
    transfer.client = request.peer.address;
    try {
        transfer.thread = std::jthread([this, &transfer, request = std::move(request)] {
            try {
                if (request.opcode == kRead)
                    SendFile(request);
                else
                    ReceiveFile(request);
            } catch (const std::bad_alloc&) {
                // The transfer ends unfinished; a file being received keeps its old content.
            }
            // Done before the state is set, so whoever sees the state knows the transfer ended.
            transfer.bDone = true;
            m_state.Set(kListening);
        });
    } catch (const std::system_error& e) {
        // Without a thread bDone would never be set, and the entry would take up one of the
        // kMaxTransfers places for good.
        m_transfers.pop_back();
        Log(platform::Format("\nCreateThread FAILED: err=%d", e.code().value()));
    } catch (...) {
        m_transfers.pop_back();
        throw;
    }
}

void TftpServer::SendError(platform::UdpSocket& socket, const platform::Ipv4Endpoint& to, int code)
{
    SocketLink link(socket, to);
    SendError(link, code);
}

void TftpServer::SendError(TransferLink& link, int code)
{
    // Send returns a negative error number, so the sign is turned for the log. A failure is only
    // logged, as the transfer ends here anyway.
    if (const long sent = link.Send(ErrorPacket(code)); sent < 0)
        Log(platform::Format("\n(Socket: %d) Trouble sending error packet: Error %d \n", link.Descriptor(), int(-sent)));
}

void TftpServer::SendFile(const Request& request)
{
    Log(platform::Format("\n Read request:"));
    Log(platform::Format("\nfilename = %s, filemode = %s ", request.path.c_str(), request.mode.c_str()));
    platform::UdpSocket socket;
    // The answers leave from a new socket; the server's own stays free for the next request.
    if (const int error = OpenTransferSocket(socket, request); error != 0) {
        Log(platform::Format("\nUDP socket open: Error %d \n", error));
        return;
    }
    SocketLink link(socket, request.peer);
    SendFileOver(link, request.path);
}

void TftpServer::SendFileOver(TransferLink& link, const std::filesystem::path& path)
{
    FilePtr file(std::fopen(path.c_str(), "rb"));
    int openError = file ? 0 : errno;
    struct stat st {};
    // Opening a directory for reading can succeed, so it is recognised by its type and reported as
    // EISDIR, which becomes error 2.
    if (file && ::fstat(::fileno(file.get()), &st) == 0 && S_ISDIR(st.st_mode))
        openError = EISDIR;
    if (openError != 0) {
        SendError(link, ErrorCodeFor(openError));
        Log(platform::Format("\n(Socket: %d) Cannot open file: %s , errno: %d \n", link.Descriptor(), path.c_str(),
                             openError));
        return;
    }

    std::vector<uint8_t> answer(kPacketSize);
    // Blocks count from 1, and the 16-bit number wraps: block 65535 is followed by 0. A 1000-byte
    // file goes out as 512 + 488 bytes; one of 1024 bytes needs a third block without data to mark
    // its end.
    for (uint32_t n = 1;; ++n) {
        const auto block = static_cast<uint16_t>(n & 0xFFFF);
        std::string packet = Packet(kData, block);
        char data[kBlockSize];
        const size_t size = std::fread(data, 1, kBlockSize, file.get());
        if (size < kBlockSize && std::ferror(file.get()))
            return;   // a block that cannot be read is never sent as if it were the file's end
        packet.append(data, size);

        // 0 means acknowledged; 1 a wrong block number or a failed wait, 2 silence, 3 no ACK among
        // the answers read. Any value but 0 sends the same block again, up to kSends times in all.
        int result = 1;
        for (int send = 0; send < kSends && result != 0; ++send) {
            if (link.Send(packet) < 0)
                return;
            result = 3;
            for (int round = 0; round < kAckRounds; ++round) {
                const long length = link.Receive(answer, kAnswerUs);
                if (length == 0) {
                    result = 2;
                    break;
                }
                if (length < 0) {
                    result = 1;
                    break;
                }
                if (length >= 4 && Word(answer.data()) == kAck) {
                    // An ACK for another block ends the wait at once and uses up one of the
                    // sendings.
                    result = Word(answer.data() + 2) == block ? 0 : 1;
                    break;
                }
            }
        }
        // A block the board did not acknowledge ends the transfer: it never gets a file with a hole.
        if (result != 0 || size < kBlockSize)
            return;
    }
}

void TftpServer::ReceiveFile(const Request& request)
{
    Log(platform::Format("\n Write request:"));
    Log(platform::Format("\nfilename = %s, filemode = %s ", request.path.c_str(), request.mode.c_str()));
    platform::UdpSocket socket;
    if (const int error = OpenTransferSocket(socket, request); error != 0) {
        Log(platform::Format("UDP socket open: Error %d \n", error));
        return;
    }
    SocketLink link(socket, request.peer);
    ReceiveFileOver(link, request.path);
}

void TftpServer::ReceiveFileOver(TransferLink& link, const std::filesystem::path& path)
{
    std::error_code ec;
    const bool bDirectory = std::filesystem::is_directory(path, ec);
    // Written beside the target and renamed over it only when the whole file arrived.
    platform::AtomicFile file(path);
    // A directory is tested for separately, since a file beside it could still be opened. That
    // test runs before the open, so errno here is not overwritten by it.
    const int openError = bDirectory ? EISDIR : (file.IsOpen() ? 0 : errno);
    if (openError != 0) {
        SendError(link, ErrorCodeFor(openError));
        Log(platform::Format("\n(Socket: %d) Cannot open file: %s , errno: %d \n", link.Descriptor(), path.c_str(),
                             openError));
        return;
    }

    const auto sendAck = [&](uint16_t block) {
        if (const long sent = link.Send(Packet(kAck, block)); sent < 0) {
            Log(platform::Format("\n(Socket: %d) Trouble sending ack packet: Error %d \n", link.Descriptor(),
                                 int(-sent)));
            return false;
        }
        return true;
    };
    std::vector<uint8_t> buffer(kPacketSize);
    // The number of the last block stored. ACK 0 accepts the write request itself and asks for
    // block 1.
    uint16_t k = 0;
    for (;;) {
        long length = 0;
        // Silence repeats the same ACK, which prompts the board to send its block again; after
        // kSends of them the file is given up uncommitted.
        for (int ack = 0; ack < kSends && length == 0; ++ack) {
            if (!sendAck(k))
                return;
            // Anything but the next block or an ERROR is ignored and the wait goes on.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(kAnswerUs);
            for (;;) {
                const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
                                      deadline - std::chrono::steady_clock::now())
                                      .count();
                length = link.Receive(buffer, std::max<int64_t>(left, 0));
                if (length <= 0)
                    break;
                if (length >= 4 && Word(buffer.data()) == kError)
                    return;   // the board gave up; the old file stays
                // k + 1 is computed as int, so the cast is needed for the wrap: after block 65535
                // the sum 65536 becomes 0, the number the board sends next.
                if (length >= 4 && Word(buffer.data()) == kData &&
                    Word(buffer.data() + 2) == static_cast<uint16_t>(k + 1))
                    break;
                length = 0;
            }
            if (length < 0)
                return;
        }
        if (length == 0)
            return;   // four ACKs without data

        // The first 4 bytes are the header; the length was found to be at least 4 above. A packet
        // of exactly 4 bytes adds nothing and ends the file.
        if (!file.Write(buffer.data() + 4, static_cast<size_t>(length - 4))) {
            SendError(link, 3);
            return;
        }
        ++k;
        if (static_cast<size_t>(length) < kPacketSize) {
            // Committed before the last ACK, so the board is told of success only once the new
            // file is in place. On failure it gets error 3 instead.
            if (!file.Commit()) {
                SendError(link, 3);
                return;
            }
            sendAck(k);
            return;
        }
    }
}

}  // namespace nubo

extern "C" {

int arm_tftp(const char* strip_prefix, const char* root, const char* address, int port, const char* log)
try {
    // A null address and one that does not parse both give an empty optional, and so EINVAL below.
    const std::optional<uint32_t> parsed = address ? platform::ParseIpv4(address) : std::nullopt;
    if (!strip_prefix || !root || !parsed || port < 0 || port > 0xFFFF)
        return EINVAL;
    nubo::TftpServer::Settings settings;
    settings.prefix = strip_prefix;
    std::string rootText = root;
    if (rootText.size() > 255)
        rootText.resize(255);
    settings.root = rootText;
    settings.address = *parsed;
    settings.port = static_cast<uint16_t>(port);
    // Without a name, Arm uses kDefaultLog.
    settings.log = log ? log : "";
    return nubo::TftpServer::Instance().Arm(std::move(settings));
} catch (...) {
    // No exception may cross the C interface; it is returned as an error number, as the other
    // failures are.
    return nubo::CurrentErrorNumber();
}

int disarm_tftp(void)
try {
    return nubo::TftpServer::Instance().Disarm();
} catch (...) {
    // The same value as for a server that was not running.
    return -1;
}

int tftp_probe(void)
{
    // Reads an atomic and takes no lock, so it returns at once even while another thread is arming
    // or disarming.
    return nubo::TftpServer::Instance().State().Get();
}

void set_tftp_write_list(const char* names)
try {
    nubo::TftpServer::Instance().SetWriteList(names ? names : "");
} catch (...) {
    // The list stays as it was.
}

}  // extern "C"
