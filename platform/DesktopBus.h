#pragma once
// Registered messages between the user's own programs: broadcasts, messages to the program whose
// main window has a title (copy-data among them) and finding that program. Every program instance
// listens on a Unix-domain datagram socket in a private folder of the user's runtime folder; only
// datagrams whose sender is the same user are obeyed.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/UniqueFd.h"

namespace platform {

// A process-wide id for a message name, from 0xC000 upward: the same id for the same name
// (case-sensitive), distinct ids for distinct names; 0 for an empty name or when the ids are
// used up. Only the name goes between programs, never the id.
uint32_t RegisterDesktopMessage(std::wstring_view name);
// The name registered under id; empty for an unknown id.
std::wstring DesktopMessageName(uint32_t id);

// The message name of copy-data.
inline constexpr std::wstring_view kCopyDataMessage = L"WM_COPYDATA";

// One message as it arrives.
struct DesktopMessage {
    enum class Kind : uint16_t { Broadcast = 1, ToWindow = 2 };

    Kind kind = Kind::Broadcast;
    std::wstring name;
    int64_t wParam = 0;
    int64_t lParam = 0;
    std::vector<uint8_t> data;
    pid_t senderPid = 0;   // from the datagram's credentials; 0 for a decoded datagram alone
};

// The wire form of one datagram, little-endian: "LDB1", kind (u16), name length (u16), wParam
// and lParam (i64), data length (u32), the name in UTF-8, the data.
inline constexpr size_t kDesktopHeaderSize = 4 + 2 + 2 + 8 + 8 + 4;
inline constexpr size_t kDesktopMaxNameBytes = 256;
inline constexpr size_t kDesktopMaxDatagram = 65536;

// The datagram of a message; 0, EINVAL for an empty name or one that is not valid text (or
// longer than kDesktopMaxNameBytes in UTF-8) or EMSGSIZE when it would exceed kDesktopMaxDatagram.
int EncodeDesktopMessage(DesktopMessage::Kind kind, std::wstring_view name, int64_t wParam, int64_t lParam,
                         std::span<const uint8_t> data, std::vector<uint8_t>& datagram);
// The message of a datagram, every length checked against the bytes before it is read; nullopt
// with why set to a short reason for anything malformed.
std::optional<DesktopMessage> DecodeDesktopMessage(std::span<const uint8_t> datagram, std::wstring& why);

// One endpoint of this program instance on the bus; move-only, closed on destruction. One thread
// uses an endpoint at a time.
class DesktopBus {
public:
    DesktopBus() = default;
    ~DesktopBus();
    DesktopBus(DesktopBus&& other) noexcept;
    DesktopBus& operator=(DesktopBus&& other) noexcept;
    DesktopBus(const DesktopBus&) = delete;
    DesktopBus& operator=(const DesktopBus&) = delete;

    // Binds "<program>-<pid>" in RuntimeFolder()/"desktop-bus" (closing an endpoint held before);
    // 0 or errno: EINVAL for a program name that is not letters, digits, '-' and '_', EACCES when
    // the folder is not a private folder of this user, EADDRINUSE for a second endpoint of the
    // same name in this process.
    int Open(std::string_view program);
    // Removes the socket and title files of the endpoint.
    void Close();
    bool IsOpen() const { return m_fd >= 0; }

    // Publishes the main window's title for SendToWindow (an empty title withdraws it); 0 or errno.
    int SetMainWindowTitle(std::wstring_view title);

    // Posts the message to every other endpoint of the folder; the number reached, or -EINVAL for a
    // name that cannot go (-EBADF when closed). Endpoints whose program is gone are removed; a full
    // one is skipped without waiting.
    int Broadcast(std::wstring_view message, int64_t wParam, int64_t lParam);
    // Posts the message to the endpoint whose published title equals title (this endpoint's own
    // included): 0 when it took the datagram, ENOENT when no live endpoint publishes the title,
    // EMSGSIZE (nothing sent) when it would exceed kDesktopMaxDatagram, else errno.
    int SendToWindow(std::wstring_view title, std::wstring_view message, int64_t wParam, int64_t lParam,
                     std::span<const uint8_t> data = {});

    // Readable while a message waits; -1 when closed.
    int Descriptor() const { return m_fd; }
    // The next message without waiting, or nullopt. Datagrams of other users, malformed or
    // oversized ones are dropped with one DebugOutput line each.
    std::optional<DesktopMessage> Receive();

    // The folder and this endpoint's name ("<program>-<pid>"); empty when closed.
    const std::filesystem::path& Folder() const { return m_folder; }
    const std::string& EndpointName() const { return m_name; }

private:
    int SendDatagram(const std::string& endpoint, std::span<const uint8_t> datagram) const;
    void RemoveEndpointFiles(const std::string& endpoint) const;

    int m_fd = -1;
    UniqueFd m_folderFd;   // the bus folder as it was checked, for every name in it
    std::filesystem::path m_folder;
    std::string m_name;
};

}  // namespace platform
