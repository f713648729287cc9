/*
 * Keeps a map of sockets to outside programs and copies outgoing bytes into them. QueueToExtApp
 * finds the link by its host and port key, makes and opens it if there is none, and passes the
 * bytes to Send, which queues them on the socket. SendDataToExtApp takes the same path but hides
 * the outcome. The map and the enabled flag have no lock here, so calls on one manager must not
 * overlap.
 */
#include "hix/link/ExtAppInterface.h"

#include <cstring>

#include "hix/link/CommunicationLayer.h"
#include "hix/link/TCPSocket.h"
#include "hix/link/UDPSocket.h"
#include "platform/Format.h"
#include "platform/Text.h"

CExtAppInterface::CExtAppInterface(bool bTcp) : m_bTcp(bTcp)
{
    if (bTcp)
        m_pSocket = std::make_unique<CTCPSocket>();
    else
        m_pSocket = std::make_unique<CUDPSocket>();
    m_pSocket->m_bSwapOnSend = false;
    m_pSocket->m_bSwapOnReceive = false;
}

CExtAppInterface::~CExtAppInterface()
{
    Close();
}

int CExtAppInterface::Open(const char* pszHost, unsigned nPort)
{
    int result = m_pSocket->OpenSendSocket(static_cast<int>(nPort), pszHost);
    if (result == 0)
        result = m_pSocket->StartSending();
    // Send refuses everything until both steps have returned 0.
    m_bOpen = result == 0;
    return result;
}

int CExtAppInterface::Send(const unsigned char* pData, int nLength)
{
    // A length of 0 passes even with a null pointer and queues an empty block.
    if (!m_bOpen || nLength < 0 || (pData == nullptr && nLength > 0))
        return 0;
    const auto nBytes = static_cast<unsigned>(nLength);
    // The queue gets a buffer of its own, so the caller may reuse pData on return.
    auto buffer = AllocateSocketBuffer(nBytes);
    if (nBytes > 0)
        std::memcpy(buffer.get(), pData, nBytes);
    return m_pSocket->QueueSend(buffer, nBytes);
}

void CExtAppInterface::Close()
{
    if (m_pSocket)
        m_pSocket->StopSending();
    m_bOpen = false;
}

CExtAppInterfaceManager::~CExtAppInterfaceManager()
{
    m_bEnabled = false;
    CloseAllExtAppInterfaces();
}

int CExtAppInterfaceManager::SendDataToExtApp(const char* pszHost, unsigned nPort, const unsigned char* pData,
                                              int nLength, int bTcp)
{
    QueueToExtApp(pszHost, nPort, pData, nLength, bTcp);
    return 0;
}

int CExtAppInterfaceManager::QueueToExtApp(const char* pszHost, unsigned nPort, const unsigned char* pData,
                                           int nLength, int bTcp)
{
    if (!m_bEnabled)
        return 0;
    const std::wstring strHost = pszHost != nullptr ? platform::FromWindows1252(pszHost) : std::wstring();
    const std::wstring strKey = platform::Format(L"%s-%d", strHost.c_str(), static_cast<int>(nPort));
    // For host plc and port 5000 the key is "plc-5000". The transport is no part of it, so bTcp
    // counts only when the entry is made.
    auto found = m_mapLinks.find(strKey);
    if (found == m_mapLinks.end())
        found = m_mapLinks.emplace(strKey, std::make_unique<CExtAppInterface>(bTcp != 0)).first;
    CExtAppInterface& link = *found->second;
    if (!link.IsOpen()) {
        if (const int result = link.Open(pszHost, nPort); result != 0) {
            // Forgotten, so the next send tries again.
            ICommunicationLayer::LogMessage(L"External link %s could not be opened (%d)", strKey.c_str(), result);
            m_mapLinks.erase(found);
            return 0;
        }
    }
    return link.Send(pData, nLength);
}

void CExtAppInterfaceManager::CloseAllExtAppInterfaces()
{
    for (auto& [strKey, pLink] : m_mapLinks)
        pLink->Close();
    m_mapLinks.clear();
}
