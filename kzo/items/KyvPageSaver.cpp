/*
 * Queues lists of pages and writes each to its own file on the worker thread of the consumer base.
 * SavePages adds an entry and one semaphore count; the worker answers each count with ConsumeData,
 * which takes the oldest entry, writes it and releases its pages. The queue is shared under
 * m_csQueue, and every entry holds its own page references until it is written or dropped.
 */
#include "kzo/items/KyvPageSaver.h"

#include <cerrno>

#include "kzo/items/SaveFailureReport.h"
#include "kzo/model/ILUtility.h"
#include "platform/Format.h"
#include "qmvfileformat/KyvFileProcessor.h"
#include "qmvfileformat/KyvPage.h"

std::atomic<CKyvPageSaver*> CKyvPageSaver::m_pInstance{nullptr};
std::mutex CKyvPageSaver::m_mutexInstance;

CKyvPageSaver* CKyvPageSaver::GetInstance()
{
    if (CKyvPageSaver* pSaver = m_pInstance.load())
        return pSaver;
    std::lock_guard lock(m_mutexInstance);
    if (m_pInstance.load() == nullptr) {
        auto* pSaver = new CKyvPageSaver;
        pSaver->Start(true);
        // Published only after Start has returned, so the unlocked test above cannot hand out a
        // saver that is still starting.
        m_pInstance = pSaver;
    }
    return m_pInstance.load();
}

void CKyvPageSaver::Destroy()
{
    std::lock_guard lock(m_mutexInstance);
    CKyvPageSaver* pSaver = m_pInstance.exchange(nullptr);
    if (pSaver == nullptr)
        return;
    pSaver->SafeStop();
    delete pSaver;
}

CKyvPageSaver::~CKyvPageSaver()
{
    // Stopped here and not left to the base destructor, because the worker calls ConsumeData of
    // this class. FreeQueue runs again since Stop skips it when the worker is not running.
    Stop();
    FreeQueue();
}

void CKyvPageSaver::SavePages(const std::wstring& strFileName, const std::list<CKyvPage*>& pages)
{
    if (strFileName.empty() || pages.empty())
        return;
    for (CKyvPage* pPage : pages) {
        // The references are taken before the entry becomes visible to the worker, which releases
        // them after the write. Null pages stay in the list and are skipped later.
        if (pPage != nullptr)
            pPage->AddRef();
    }
    std::lock_guard lock(m_csQueue);
    m_SaveQueue.push_back({strFileName, pages});
    ReleaseSemaphore();
}

void CKyvPageSaver::ConsumeData()
{
    SKyvPageSaveList entry;
    {
        // The file is written outside the lock, so SavePages does not wait for the disk.
        std::lock_guard lock(m_csQueue);
        if (m_SaveQueue.empty())
            return;
        entry = std::move(m_SaveQueue.front());
        m_SaveQueue.pop_front();
    }
    SavePageList(entry);
    ReleasePages(entry);
}

void CKyvPageSaver::FreeQueue()
{
    std::lock_guard lock(m_csQueue);
    while (!m_SaveQueue.empty()) {
        // One count is taken back per entry to keep the semaphore and the queue in step.
        TakeQueueCount();
        ReleasePages(m_SaveQueue.front());
        m_SaveQueue.pop_front();
    }
}

void CKyvPageSaver::ReleasePages(const SKyvPageSaveList& entry)
{
    for (CKyvPage* pPage : entry.pages) {
        if (pPage != nullptr)
            pPage->Release();
    }
}

void CKyvPageSaver::SavePageList(const SKyvPageSaveList& entry)
{
    std::wstring strFolder;
    CILUtility::FileName2Path(entry.strFileName.c_str(), strFolder);
    if (!strFolder.empty() && CILUtility::IsDirExist(strFolder.c_str()) == 0) {
        // Cleared so that an error left by an earlier call is not reported as a denied access.
        errno = 0;
        // A file of that name passes for an existing folder with the folder maker: look again.
        if (CILUtility::CreateFolder(strFolder.c_str()) != 0 || CILUtility::IsDirExist(strFolder.c_str()) == 0) {
            const bool bDenied = errno == EACCES || errno == EPERM;
            ReportSaveFailure(bDenied ? platform::Format(L"folder creation failed for\n %s\n Access denied", strFolder.c_str())
                                      : platform::Format(L"folder creation failed for\n %s", strFolder.c_str()));
            return;
        }
    }
    std::list<CKyvPage*> pages;
    for (CKyvPage* pPage : entry.pages) {
        if (pPage != nullptr)
            pages.push_back(pPage);
    }
    // A processor of its own: the facade's current file belongs to the application.
    CKyvFileProcessor processor;
    if (processor.PutImageFile(entry.strFileName.c_str(), &pages, 1) != 1)
        ReportSaveFailure(FileCreationFailedText(entry.strFileName));
}
