#pragma once
// One end of the one-way pipe pair towards the maker's earlier acquisition program: two FIFOs in
// the per-user runtime folder, "<base>_IN" (towards the server) and "<base>_OUT" (towards the
// client). A client opens FIFOs that exist only, without blocking; a server (for tests) makes them.
// A listener thread reads the inbound side and hands every text to the callback until the quit
// text came or the read failed.
//
// Threads: every member on the thread that owns the pipe; the callback on the listener thread.

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

#include "app/PipeTextDecoder.h"
#include "platform/UniqueFd.h"
#include "platform/WinTypes.h"

namespace App {

class CNamedPipe {
public:
    // Called on the listener thread with each text read.
    using Callback = std::function<void(std::wstring)>;

    static constexpr size_t kBufferSize = 1024;

    CNamedPipe() = default;
    // Stops and joins the listener, then closes both FIFOs.
    ~CNamedPipe();
    CNamedPipe(const CNamedPipe&) = delete;
    CNamedPipe& operator=(const CNamedPipe&) = delete;

    // The host is kept but never used: the pipes are local.
    void SetPipeName(std::wstring_view baseName, std::wstring_view host);
    // Opens both FIFOs (a server makes them first, mode 0600) and starts the listener. FALSE when
    // the name is no plain file name, a FIFO is missing, not this user's own FIFO or has no
    // reader, or the listener cannot start; then nothing stays open.
    BOOL Initialize(BOOL bServer, std::wstring_view quitText, Callback callback);
    // The FIFO's path: "<base>_IN" or "<base>_OUT" in the runtime folder.
    std::filesystem::path GetRealPipeName(BOOL bInbound) const;

    // Whether the listener still reads.
    bool IsListening() const { return m_bListening.load(); }
    BOOL IsServer() const { return m_bServer; }

private:
    struct SListenerContext {
        int nReadFd = -1;
        std::wstring strQuit;
        Callback callback;
    };
    // The listener thread's body.
    static void ListnerProc(std::stop_token stop, SListenerContext context, int nWakeFd, std::atomic<bool>& bListening);
    void Close();

    BOOL m_bServer = FALSE;
    std::wstring m_strBaseName;
    std::wstring m_strHost = L".";
    platform::UniqueFd m_outFd;   // written
    platform::UniqueFd m_inFd;    // read by the listener
    platform::UniqueFd m_wakeRead;
    platform::UniqueFd m_wakeWrite;
    std::atomic<bool> m_bListening{false};
    std::jthread m_listener;
};

}  // namespace App
