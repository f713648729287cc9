#pragma once
// The link to the maker's earlier acquisition program: one pair of named pipes, "KyvPipe", with
// the quit text "QUIT". The program only ever connects as a client, and nothing is sent; without
// the other program the link is simply not there.
//
// Threads: Instance, Destroy and Connect on the user-interface thread; the callback on the pipe's
// listener thread.

#include <memory>
#include <string_view>

#include "app/NamedPipe.h"
#include "platform/WinTypes.h"

namespace App {

class CIPCHandler {
public:
    static constexpr const wchar_t* kPipeName = L"KyvPipe";
    static constexpr const wchar_t* kQuitText = L"QUIT";

    static CIPCHandler& Instance();
    // Ends the link (its listener stopped and joined) and the singleton.
    static void Destroy();

    ~CIPCHandler();
    CIPCHandler(const CIPCHandler&) = delete;
    CIPCHandler& operator=(const CIPCHandler&) = delete;

    // Opens the pipes anew (a link held before ends first); without a callback every text is
    // dropped. The host is local whatever it names. FALSE when the pipes cannot be opened.
    BOOL Connect(BOOL bServer, CNamedPipe::Callback callback, std::wstring_view host = L".");
    // The link's pipe; null before the first Connect or after one that failed.
    CNamedPipe* Pipe() const { return m_pPipe.get(); }

private:
    CIPCHandler() = default;

    std::unique_ptr<CNamedPipe> m_pPipe;
};

}  // namespace App
