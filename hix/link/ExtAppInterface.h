#pragma once
// Outgoing data links of the model's external-application items: one TCP or UDP link per host
// and port, opened on first use and closed all together when data acquisition closes. A link
// whose opening fails is forgotten, so the next send to that host and port tries again.
//
// Threads: sends and closing run on their callers' threads (the owner serialises them); each
// link's socket has its own send thread.

#include <map>
#include <memory>
#include <string>

class CBaseSocket;

// One link: its socket, a CTCPSocket or a CUDPSocket, with the words sent as given.
class CExtAppInterface {
public:
    explicit CExtAppInterface(bool bTcp);
    virtual ~CExtAppInterface();
    CExtAppInterface(const CExtAppInterface&) = delete;
    CExtAppInterface& operator=(const CExtAppInterface&) = delete;

    // Connects (TCP) or aims (UDP) the socket and starts its send thread: 0, or the error.
    int Open(const char* pszHost, unsigned nPort);
    bool IsOpen() const { return m_bOpen; }
    // Queues a copy of the bytes: the number queued, 0 when refused.
    int Send(const unsigned char* pData, int nLength);
    void Close();
    bool IsTcp() const { return m_bTcp; }

private:
    std::unique_ptr<CBaseSocket> m_pSocket;
    bool m_bTcp = false;
    bool m_bOpen = false;
};

class CExtAppInterfaceManager {
public:
    CExtAppInterfaceManager() = default;
    virtual ~CExtAppInterfaceManager();   // disables and closes every link
    CExtAppInterfaceManager(const CExtAppInterfaceManager&) = delete;
    CExtAppInterfaceManager& operator=(const CExtAppInterfaceManager&) = delete;

    // Sends the bytes to host and port, opening the link when needed; always 0 (a failed
    // opening is logged).
    int SendDataToExtApp(const char* pszHost, unsigned nPort, const unsigned char* pData, int nLength, int bTcp);
    // The same, telling what became of the bytes: the blocks then waiting on the link, 0 when
    // they were dropped (disabled, no link, or its queue full).
    int QueueToExtApp(const char* pszHost, unsigned nPort, const unsigned char* pData, int nLength, int bTcp);
    void CloseAllExtAppInterfaces();
    void SetEnabled(bool bEnabled) { m_bEnabled = bEnabled; }
    bool IsEnabled() const { return m_bEnabled; }
    size_t LinkCount() const { return m_mapLinks.size(); }

private:
    std::map<std::wstring, std::unique_ptr<CExtAppInterface>> m_mapLinks;   // by "host-port"
    bool m_bEnabled = true;
};
