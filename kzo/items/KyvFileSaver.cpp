/*
 * Pairs queued file names with queued page pairs in order of arrival and appends each pair to its
 * file on a worker thread. Producers fill two queues under one lock and count every entry in a
 * semaphore. The worker waits for one entry of each kind before it takes both. Page references
 * taken on queueing are released after the write attempt, or by FreeQueue if the entry is dropped.
 */
#include "kzo/items/KyvFileSaver.h"

#include <cerrno>
#include <limits>
#include <list>
#include <sys/stat.h>

#include "kzo/items/SaveFailureReport.h"
#include "platform/Files.h"
#include "qmvfileformat/KyvFileProcessor.h"
#include "qmvfileformat/KyvPage.h"

std::atomic<CKyvFileSaver*> CKyvFileSaver::m_pInstance{nullptr};
std::mutex CKyvFileSaver::m_mutexInstance;

namespace {

enum EFileSaverWait : int { kFileSaverName = 0, kFileSaverPair, kFileSaverStop };

void ReleaseIfAny(CKyvPage* pPage)
{
    if (pPage != nullptr)
        pPage->Release();
}

// Nothing at all under that name (a dangling link counts as something).
bool NothingNamed(const std::wstring& strFileName)
{
    struct stat st {};
    // Only ENOENT proves the name free. After another error, such as a denied folder, the file
    // counts as existing and must be read before it is written.
    return ::lstat(platform::FromStoredPath(strFileName).c_str(), &st) != 0 && errno == ENOENT;
}

}  // namespace

CKyvFileSaver::CKyvFileSaver()
    : m_semName(0, std::numeric_limits<long>::max()), m_semPair(0, std::numeric_limits<long>::max())
{
    m_thread = std::jthread([this] { SaverLoop(); });
}

CKyvFileSaver::~CKyvFileSaver() { StopThread(); }

CKyvFileSaver* CKyvFileSaver::GetInstance()
{
    if (CKyvFileSaver* pSaver = m_pInstance.load())
        return pSaver;
    std::lock_guard lock(m_mutexInstance);
    // Looked at again under the lock, as another thread may have made the instance since the first
    // test.
    if (m_pInstance.load() == nullptr)
        m_pInstance = new CKyvFileSaver;
    return m_pInstance.load();
}

void CKyvFileSaver::Destroy()
{
    std::lock_guard lock(m_mutexInstance);
    delete m_pInstance.exchange(nullptr);
}

void CKyvFileSaver::AddFileName(const std::wstring& strFileName)
{
    {
        std::lock_guard lock(m_csQueue);
        m_NameQueue.push_back(strFileName);
    }
    // Released after the push, so that a count the worker takes has its entry in the queue.
    m_semName.Release(1);
}

void CKyvFileSaver::AddPages(CKyvPage* pFirst, CKyvPage* pSecond)
{
    if (pFirst != nullptr)
        pFirst->AddRef();
    if (pSecond != nullptr)
        pSecond->AddRef();
    {
        std::lock_guard lock(m_csQueue);
        m_PairQueue.emplace_back(pFirst, pSecond);
    }
    m_semPair.Release(1);
}

// The thread is joined before the queues are emptied, so a save in progress finishes first. A
// second call finds nothing to join and is harmless.
void CKyvFileSaver::StopThread()
{
    m_evStop.Set();
    if (m_thread.joinable())
        m_thread.join();
    FreeQueue();
}

void CKyvFileSaver::FreeQueue()
{
    std::lock_guard lock(m_csQueue);
    // The counts are taken back together with the entries; leftover counts would wake the worker
    // for nothing.
    while (m_semName.Wait(0)) {
    }
    while (m_semPair.Wait(0)) {
    }
    m_NameQueue.clear();
    for (const auto& [pFirst, pSecond] : m_PairQueue) {
        ReleaseIfAny(pFirst);
        ReleaseIfAny(pSecond);
    }
    m_PairQueue.clear();
}

void CKyvFileSaver::SaverLoop()
{
    for (;;) {
        const int nFirst = platform::WaitAny({&m_semName, &m_semPair, &m_evStop}, platform::kInfinite);
        if (nFirst == kFileSaverStop)
            return;
        if (nFirst != kFileSaverName && nFirst != kFileSaverPair)
            continue;
        // The partner of what was counted: a pair for a name, a name for a pair.
        platform::Semaphore& partner = nFirst == kFileSaverName ? m_semPair : m_semName;
        // With two names and one pair queued, the first name is saved and the second waits here
        // until a pair or the stop comes. On a stop the unpaired entry is still in its queue, and
        // FreeQueue drops it.
        if (platform::WaitAny({&partner, &m_evStop}, platform::kInfinite) != 0)
            return;
        SaveFile();
    }
}

void CKyvFileSaver::SaveFile()
{
    std::wstring strFileName;
    std::pair<CKyvPage*, CKyvPage*> pair{nullptr, nullptr};
    {
        // The lock covers only the taking, so producers are not held up by the file work. The page
        // references pass on to SavePages.
        std::lock_guard lock(m_csQueue);
        if (m_NameQueue.empty() || m_PairQueue.empty())
            return;
        strFileName = std::move(m_NameQueue.front());
        m_NameQueue.pop_front();
        pair = m_PairQueue.front();
        m_PairQueue.pop_front();
    }
    SavePages(strFileName, pair.first, pair.second);
}

void CKyvFileSaver::SavePages(const std::wstring& strFileName, CKyvPage* pFirst, CKyvPage* pSecond)
{
    // Only a file that is missing, or read completely, is written: the pages of a file that
    // cannot be read would otherwise be replaced by the pair alone.
    if (pFirst == nullptr && pSecond == nullptr)
        return;
    bool bWritten = false;
    if (!strFileName.empty()) {
        const bool bNew = NothingNamed(strFileName);
        CKyvFileProcessor processor(bNew ? nullptr : strFileName.c_str(), false, true, false);
        if (bNew || processor.GetLastResult() == CKyvFileProcessor::kResultRead) {
            std::list<CKyvPage*> pages;
            processor.GetPageList(&pages);
            // A file with pages A and B and the pair P1, P2 becomes A, B, P2, P1.
            if (pSecond != nullptr)
                pages.push_back(pSecond);
            if (pFirst != nullptr)
                pages.push_back(pFirst);
            bWritten = processor.PutImageFile(strFileName.c_str(), &pages, 1) == 1;
        }
    }
    // An empty file name ends here too: it is reported, and the pages are still released.
    if (!bWritten)
        ReportSaveFailure(FileCreationFailedText(strFileName));
    ReleaseIfAny(pFirst);
    ReleaseIfAny(pSecond);
}
