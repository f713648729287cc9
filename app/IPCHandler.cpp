/*
 * Keeps one handler for the process, made on first use, and the one pipe it owns.
 */
#include "app/IPCHandler.h"

#include <string>
#include <utility>

namespace App {

namespace {

std::unique_ptr<CIPCHandler>& Holder()
{
    static std::unique_ptr<CIPCHandler> instance;
    return instance;
}

}  // namespace

CIPCHandler& CIPCHandler::Instance()
{
    std::unique_ptr<CIPCHandler>& instance = Holder();
    if (!instance)
        instance.reset(new CIPCHandler());   // the constructor is private: the holder owns it
    return *instance;
}

// References from Instance dangle after this; the next Instance call makes a new, unconnected
// handler.
void CIPCHandler::Destroy()
{
    Holder().reset();
}

CIPCHandler::~CIPCHandler() = default;

BOOL CIPCHandler::Connect(BOOL bServer, CNamedPipe::Callback callback, std::wstring_view host)
{
    // The old pipe goes first, so a failed Connect leaves none.
    m_pPipe.reset();
    auto pipe = std::make_unique<CNamedPipe>();
    pipe->SetPipeName(kPipeName, host);
    if (!callback)
        callback = [](std::wstring) {};
    if (pipe->Initialize(bServer, kQuitText, std::move(callback)) == FALSE)
        return FALSE;
    m_pPipe = std::move(pipe);
    return TRUE;
}

}  // namespace App
