#pragma once
// Appends pairs of pages to data files that an outside program names, on a thread of its own:
// the n-th file name queued receives the n-th page pair queued. One per process.

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "platform/Sync.h"

class CKyvPage;

class CKyvFileSaver {
public:
    // The instance; the first call makes it, which starts the saver thread.
    static CKyvFileSaver* GetInstance();
    // Whether the instance exists, without making it.
    static bool Exists() { return m_pInstance.load() != nullptr; }
    // Stops the thread, drops what is still queued without writing it, deletes the instance.
    static void Destroy();

    virtual ~CKyvFileSaver();
    CKyvFileSaver(const CKyvFileSaver&) = delete;
    CKyvFileSaver& operator=(const CKyvFileSaver&) = delete;

    // Queues the name of the file that the next unpaired page pair goes to.
    void AddFileName(const std::wstring& strFileName);
    // Queues a pair; either page may be null. The saver takes its own reference to each page.
    void AddPages(CKyvPage* pFirst, CKyvPage* pSecond);

    // Ends the saver thread and drops what is still queued.
    void StopThread();
    // Drops every queued name and pair, releasing the pages, without writing.
    void FreeQueue();

    // Appends the second, then the first page to the pages of the named file and writes the list
    // back to that name, through a file processor of its own. A missing file starts a new one;
    // a file that cannot be read completely, or a failed write, leaves the file as it was and is
    // reported. Releases both pages in every case.
    static void SavePages(const std::wstring& strFileName, CKyvPage* pFirst, CKyvPage* pSecond);

private:
    CKyvFileSaver();
    void SaverLoop();
    // Pairs the oldest name with the oldest pair and writes it.
    void SaveFile();

    std::recursive_mutex m_csQueue;   // both queues
    platform::Event m_evStop;
    // Every queued name and pair is counted; no producer blocks.
    platform::Semaphore m_semName;
    platform::Semaphore m_semPair;
    std::deque<std::wstring> m_NameQueue;
    std::deque<std::pair<CKyvPage*, CKyvPage*>> m_PairQueue;   // one reference per non-null page
    std::jthread m_thread;

    static std::atomic<CKyvFileSaver*> m_pInstance;
    static std::mutex m_mutexInstance;
};
