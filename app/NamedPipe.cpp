/*
 * Links two processes of one user through a pair of FIFOs in the runtime folder, one for each
 * direction. SetPipeName must come before Initialize, which opens both ends and starts a listener
 * thread. That thread sleeps in poll, decodes what each read brings and hands the text to the
 * callback until the quit text, an error, the end of the writers or Close ends it. Close wakes the
 * thread through a private pipe and joins it before the descriptors go.
 */
#include "app/NamedPipe.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <exception>
#include <system_error>
#include <utility>

#include "app/ThreadExceptionHandlr.h"
#include "platform/DebugOutput.h"
#include "platform/Files.h"
#include "platform/Text.h"

namespace App {

namespace {

// The name becomes part of a file name, so neither a slash nor a dot may pass; this keeps the
// FIFOs directly inside the runtime folder.
bool IsPlainName(std::wstring_view name)
{
    if (name.empty() || name.size() > 64)
        return false;
    for (const wchar_t c : name)
        if (!((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'_' || c == L'-'))
            return false;
    return true;
}

// Another user could have put anything under the name: only a FIFO of this user that nobody else
// may open is taken.
bool IsOwnFifo(int fd)
{
    struct stat status{};
    return ::fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode) && status.st_uid == ::geteuid() &&
           (status.st_mode & 077) == 0;
}

// O_NONBLOCK keeps the open from waiting for a peer: a write-only open without a reader fails at
// once instead. O_NOFOLLOW refuses a symbolic link as the last path component. Ownership and mode
// are checked on the open descriptor, so the file checked is the file used.
platform::UniqueFd OpenFifo(const std::filesystem::path& path, int flags)
{
    platform::UniqueFd fd(::open(path.c_str(), flags | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (fd && !IsOwnFifo(fd.Get())) {
        platform::DebugOutput(L"named pipe: " + path.wstring() + L" is no private FIFO of this user; not used");
        fd.Reset();
    }
    return fd;
}

// The quit text as a read brings it: alone, perhaps with the sender's terminators.
bool IsQuitText(std::wstring_view text, std::wstring_view quit)
{
    if (quit.empty() || !text.starts_with(quit))
        return false;
    // With the quit text "bye", "bye" followed by two terminators matches, while "bye now" does
    // not.
    return text.substr(quit.size()).find_first_not_of(L'\0') == std::wstring_view::npos;
}

}  // namespace

CNamedPipe::~CNamedPipe()
{
    Close();
}

void CNamedPipe::SetPipeName(std::wstring_view baseName, std::wstring_view host)
{
    m_strBaseName = baseName;
    m_strHost = host;
}

// The suffixes are named from the server's side: for the base name "Demo" the server reads Demo_IN
// and writes Demo_OUT, and a client does the reverse.
std::filesystem::path CNamedPipe::GetRealPipeName(BOOL bInbound) const
{
    return platform::RuntimeFolder() / platform::ToUtf8(m_strBaseName + (bInbound != FALSE ? L"_IN" : L"_OUT"));
}

BOOL CNamedPipe::Initialize(BOOL bServer, std::wstring_view quitText, Callback callback)
{
    Close();
    m_bServer = bServer;
    if (!IsPlainName(m_strBaseName))
        return FALSE;
    std::filesystem::path inbound;
    std::filesystem::path outbound;
    try {
        inbound = GetRealPipeName(TRUE);
        outbound = GetRealPipeName(FALSE);
    } catch (const std::exception&) {
        return FALSE;   // no runtime folder
    }
    if (bServer != FALSE) {
        // A FIFO that already exists is accepted here, since Close leaves both in the folder;
        // OpenFifo then decides whether it may be used.
        for (const std::filesystem::path& path : {inbound, outbound})
            if (::mkfifo(path.c_str(), 0600) != 0 && errno != EEXIST)
                return FALSE;
        // Read and write on both: the server's ends never see an end of file and never wait
        // for a peer to open.
        m_inFd = OpenFifo(inbound, O_RDWR);
        m_outFd = OpenFifo(outbound, O_RDWR);
    } else {
        // A client reads what the server writes; opening the server's side fails without a
        // reader there, so no server means no link.
        m_inFd = OpenFifo(outbound, O_RDONLY);
        if (m_inFd)
            m_outFd = OpenFifo(inbound, O_WRONLY);
    }
    if (!m_inFd || !m_outFd) {
        Close();
        return FALSE;
    }
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        Close();
        return FALSE;
    }
    m_wakeRead.Reset(wake[0]);
    m_wakeWrite.Reset(wake[1]);
    // The listener gets only the descriptor's number, and m_inFd stays the owner. An empty
    // callback is replaced by one that does nothing, so the loop can call it unchecked.
    SListenerContext context{m_inFd.Get(), std::wstring(quitText),
                             callback ? std::move(callback) : Callback([](std::wstring) {})};
    // Set before the thread starts; set afterwards, it could overwrite the false of a listener
    // that had already ended.
    m_bListening = true;
    try {
        m_listener = std::jthread(
            [this, wakeFd = m_wakeRead.Get()](std::stop_token stop, SListenerContext listener) {
                RunGuarded("named pipe listener", [&] { ListnerProc(stop, std::move(listener), wakeFd, m_bListening); });
                m_bListening = false;
            },
            std::move(context));
    } catch (const std::system_error&) {
        m_bListening = false;
        Close();
        return FALSE;
    }
    return TRUE;
}

void CNamedPipe::ListnerProc(std::stop_token stop, SListenerContext context, int nWakeFd, std::atomic<bool>& bListening)
{
    CPipeTextDecoder decoder;
    std::array<uint8_t, kBufferSize> buffer{};
    // There is no timeout, so a stop request alone would not end the wait; the wake pipe's
    // descriptor is polled along with the FIFO for that.
    std::array<pollfd, 2> fds{pollfd{context.nReadFd, POLLIN, 0}, pollfd{nWakeFd, POLLIN, 0}};
    while (!stop.stop_requested()) {
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        // Tested before the FIFO, so closing wins over input that is still waiting, which then
        // stays unread.
        if (fds[1].revents != 0)
            break;
        if (fds[0].revents == 0)
            continue;
        const ssize_t nRead = ::read(context.nReadFd, buffer.data(), buffer.size());
        if (nRead < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (nRead <= 0)
            break;   // failed, or the writer went
        std::wstring text = decoder.Decode(std::span<const uint8_t>(buffer.data(), static_cast<size_t>(nRead)));
        if (!text.empty()) {
            // Decided before the text is moved into the callback, which therefore receives the
            // quit text too.
            const bool bQuit = IsQuitText(text, context.strQuit);
            context.callback(std::move(text));
            if (bQuit)
                break;
        }
        std::this_thread::yield();
    }
    bListening = false;
}

void CNamedPipe::Close()
{
    // A listener that ended by itself is still joinable and is joined here. Close must run on
    // another thread than the listener, so the callback may not call it.
    if (m_listener.joinable()) {
        m_listener.request_stop();
        if (m_wakeWrite) {
            const uint8_t wake = 1;
            [[maybe_unused]] const ssize_t written = ::write(m_wakeWrite.Get(), &wake, 1);
        }
        // The descriptors are reset only after the join, because the listener polls and reads them
        // by number until it returns.
        m_listener.join();
    }
    m_listener = std::jthread();
    m_wakeWrite.Reset();
    m_wakeRead.Reset();
    m_inFd.Reset();
    m_outFd.Reset();
    m_bListening = false;
}

}  // namespace App
