#pragma once
// Writes finished pages to WZ4 data files on a worker thread of its own, one file per queued
// entry, so the data path never waits for the disk. One per process.

#include <atomic>
#include <deque>
#include <list>
#include <mutex>
#include <string>

#include "kzo/items/KzoConsumerBase.h"

class CKyvPage;

// One data file to write: its full path and its pages in file order (one reference each).
struct SKyvPageSaveList {
    std::wstring strFileName;
    std::list<CKyvPage*> pages;
};

class CKyvPageSaver : public CKzoConsumerBase {
public:
    // The instance; the first call makes it and starts its worker.
    static CKyvPageSaver* GetInstance();
    // Writes everything still queued, then ends the worker and deletes the instance.
    static void Destroy();

    ~CKyvPageSaver() override;

    // Queues the pages for one file; nothing for an empty name or list. The saver takes its own
    // reference to each page; the caller keeps its own.
    void SavePages(const std::wstring& strFileName, const std::list<CKyvPage*>& pages);

    // Writes one list through a file processor of its own; failures go to the log and the user
    // interface. Leaves the references alone.
    static void SavePageList(const SKyvPageSaveList& entry);

protected:
    void ConsumeData() override;
    void FreeQueue() override;

private:
    CKyvPageSaver() = default;
    static void ReleasePages(const SKyvPageSaveList& entry);

    std::deque<SKyvPageSaveList> m_SaveQueue;   // guarded by m_csQueue

    static std::atomic<CKyvPageSaver*> m_pInstance;
    static std::mutex m_mutexInstance;
};
