/*
 * Keeps the one process-wide hub through which the model reaches its notifier, the registered
 * interfaces, the default profile and the folder paths. GetInstance creates the hub on first use;
 * the other static getters do not create it and answer null or an empty path without it. Pointers
 * are exchanged atomically, while the folder strings need a mutex. The hub owns its notifier, but
 * registered objects stay with whoever registered them. Destroy takes down the managers first and
 * the hub last.
 */
#include "kzo/model/KzoInterface.h"

#include "kzo/model/Signal.h"

#include "kzo/model/HixInterface.h"
#include "kzo/model/KzoItemManager.h"
#include "kzo/model/KzoPinValidationInfo.h"
#include "kzo/model/Notify.h"
#include "kzo/model/RTItemHolder.h"
#include "platform/Format.h"
#include "qmvfileformat/QmvFileFormat.h"

#include <algorithm>
#include <cwchar>
#include <thread>

std::atomic<KzoInterface*> KzoInterface::m_pInstance{nullptr};

namespace {

// Serialises creation and destruction of the hub; lookups read the pointer alone.
std::mutex g_hubMutex;

constexpr size_t kShowLogBufferSize = 1024;   // characters, the terminator included

}  // namespace

KzoInterface::KzoInterface() : m_pOwnedNotify(std::make_unique<CNotify>())
{
    // Published apart from the owning pointer, so the destructor can withdraw the notifier before
    // destroying it.
    m_pNotify = m_pOwnedNotify.get();
}

KzoInterface::~KzoInterface()
{
    ReleaseLogger(m_pHixInterface.exchange(nullptr));
    // Callers that still ask during the shut-down find no notifier instead of a dying one.
    m_pNotify = nullptr;
    m_pOwnedNotify.reset();
}

KzoInterface* KzoInterface::GetInstance()
{
    if (KzoInterface* pHub = m_pInstance.load())
        return pHub;
    std::lock_guard lock(g_hubMutex);
    // Tested again under the lock, because two threads may both have found no hub above; the
    // second must not create another.
    if (m_pInstance.load() == nullptr)
        m_pInstance = new KzoInterface;
    return m_pInstance.load();
}

void KzoInterface::Destroy()
{
    // GetInstance returns without locking while the pointer is set, so calls to it during the
    // teardown of an existing hub do not wait for this mutex.
    std::lock_guard lock(g_hubMutex);
    CKzoItemManager::Destroy();
    CKzoPinValidationInfoManager::Destroy();
    CRTItemHolder::Destroy();
    // The hub stays reachable while its notifier stops, so receivers still running can ask it.
    delete m_pInstance.load();
    m_pInstance = nullptr;
}

// Callers must expect null, before the hub exists and also during its shut-down. The pointer is
// loaded once into a local, so the test and the use see the same hub; the getters below work the
// same way.
INotify* KzoInterface::GetNotify()
{
    KzoInterface* pHub = m_pInstance.load();
    return pHub ? pHub->m_pNotify.load() : nullptr;
}

IHixInterface* KzoInterface::GetHixInterface()
{
    KzoInterface* pHub = m_pInstance.load();
    return pHub ? pHub->m_pHixInterface.load() : nullptr;
}

IYodInterface* KzoInterface::GetYodInterface()
{
    KzoInterface* pHub = m_pInstance.load();
    return pHub ? pHub->m_pYodInterface.load() : nullptr;
}

IHistoryManager* KzoInterface::GetHMInterface()
{
    KzoInterface* pHub = m_pInstance.load();
    return pHub ? pHub->m_pHMInterface.load() : nullptr;
}

CItemProfile* KzoInterface::GetDefItemProfile()
{
    KzoInterface* pHub = m_pInstance.load();
    return pHub ? pHub->m_pDefItemProfile.load() : nullptr;
}

std::wstring KzoInterface::GetWorkingFolderPath()
{
    KzoInterface* pHub = m_pInstance.load();
    if (pHub == nullptr)
        return {};
    std::lock_guard lock(pHub->m_mutexFolders);
    // The copy is made while the lock is held, because a setter may replace the string from
    // another thread.
    return pHub->m_strWorkingFolderPath;
}

std::wstring KzoInterface::GetDefaultSpmFolderPath()
{
    KzoInterface* pHub = m_pInstance.load();
    if (pHub == nullptr)
        return {};
    std::lock_guard lock(pHub->m_mutexFolders);
    return pHub->m_strDefaultSpmFolderPath;
}

// Also makes the interface the logger of the file format code. Passing null withdraws the previous
// one there, but if another logger has been installed since, that one stays.
void KzoInterface::RegisterHixInterface(IHixInterface* pHix)
{
    IHixInterface* pOld = m_pHixInterface.exchange(pHix);
    if (pHix != nullptr)
        IQmvFileFormat::m_pLogger = pHix;
    else
        ReleaseLogger(pOld);
}

void KzoInterface::ReleaseLogger(IHixInterface* pHix)
{
    if (pHix == nullptr)
        return;
    ILumoLogger* pExpected = pHix;
    // Clears the logger in one atomic step if it is still this one. The local has the logger's
    // base type because the exchange compares pointers of exactly that type.
    IQmvFileFormat::m_pLogger.compare_exchange_strong(pExpected, nullptr);
}

void KzoInterface::RegisterYodInterface(IYodInterface* pYod)
{
    m_pYodInterface = pYod;
}

void KzoInterface::RegisterHMInterface(IHistoryManager* pHM)
{
    m_pHMInterface = pHM;
}

void KzoInterface::RegisterUINotifier(IUINotify* pNotify)
{
    if (m_pNotify.load() == nullptr)
        return;
    // The user interface registers from its own thread: its questions are delivered there at once.
    if (pNotify != nullptr)
        m_pOwnedNotify->SetUIThread(std::this_thread::get_id());
    // Set after the thread id, so the notifier already knows the thread when it gets its receiver.
    // A null receiver leaves the thread id as it was.
    m_pOwnedNotify->SetUINotifier(pNotify);
}

void KzoInterface::SetDefItemProfile(CItemProfile* pProfile)
{
    m_pDefItemProfile = pProfile;
}

void KzoInterface::SetWorkingFolderPath(const std::wstring& strPath)
{
    std::lock_guard lock(m_mutexFolders);
    m_strWorkingFolderPath = strPath;
}

void KzoInterface::SetDefaultSpmFolderPath(const std::wstring& strPath)
{
    std::lock_guard lock(m_mutexFolders);
    m_strDefaultSpmFolderPath = strPath;
}

void KzoInterface::ShowLogText(const std::wstring& strText)
{
    // Cut to the buffer: a longer text must not end the program.
    kzo_notify::PostText(GetNotify(), KZO_NOTIFY_SHOWLOG, strText, kShowLogBufferSize);
}

// Without a registered interface the text is dropped silently.
void KzoInterface::WriteToLogText(unsigned int nLevel, const std::wstring& strText)
{
    if (IHixInterface* pHix = GetHixInterface())
        pHix->WriteToLog(nLevel, strText.c_str());
}

void KzoInterface::Log(const wchar_t* pszText)
{
    // Both calls below build a std::wstring from the pointer, which is undefined for null.
    if (pszText == nullptr)
        return;
    ShowLogText(pszText);
    WriteToLogText(0, pszText);
}
