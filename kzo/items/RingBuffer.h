#pragma once
// Automatic saving of acquired pages: while a frame is acquired its pages stream, line by line
// or spectrum by spectrum, into a ring-buffer file (a WZ4 file) in a folder that keeps at most a
// set number of them; the oldest goes when a new one starts. The writes run on the ring
// buffer's worker; starting, finishing, closing and moving a file run on the caller's thread
// after it pumped the queue. One per process.

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "kzo/items/KzoConsumerBase.h"

class CKyvPage;
class CRingBufferFile;

// How a WZ4 save item streams its pages into ring-buffer files.
struct SRingBufferSettings {
    bool bEnabled = false;
    bool bLineByLine = false;      // write image pages while they fill
    uint32_t unLineInterval = 0;   // with line by line: every n-th completed line
    uint32_t unMaxFiles = 0;       // ring-buffer files kept in the folder
    std::wstring strFolder;        // base folder
    std::wstring strSubFolder;     // "Image" or "Spectrum"
};

// One queued write. The entry holds a reference to its page until it was handled or dropped.
struct SKyvPageSaveInfo {
    static constexpr uint32_t kPageData = 0;
    static constexpr uint32_t kHistoryInfo = 1;
    static constexpr uint32_t kWholeSpectrum = 0xFFFFFFFF;

    uint32_t unKind = kPageData;
    uint32_t unValue = 0;   // page data: completed lines, or kWholeSpectrum
    CKyvPage* pPage = nullptr;
};

class CRingBuffer : public CKzoConsumerBase {
public:
    // The instance; the first call makes it and starts its worker.
    static CRingBuffer* GetInstance();
    // Writes what is queued, closes an open file, ends the worker and deletes the instance; a
    // later GetInstance makes a new one.
    static void Destroy();

    ~CRingBuffer() override;

    // A page of a new frame starts. Without an open file: makes folder/sub-folder, clears out
    // old files, opens a new file. Then writes the page's header. False when the folder cannot
    // be made or the file cannot be created.
    bool StartPage(const std::wstring& strFolder, const std::wstring& strSubFolder, uint32_t unPageCount,
                   CKyvPage* pPage, int32_t nMaxFiles);
    // Queues a write of the page's new data (kind 0) or of its history information (kind 1).
    void AddPageInfo(CKyvPage* pPage, uint32_t unKind, uint32_t unValue);
    void WriteProcedureResults(std::list<CKyvPage*>& pages);
    // Closes the open file; its name stays the current file name.
    void CloseRingBufferFile();
    std::wstring GetCurrentRBFileName() const;
    // Moves the current file to the destination path, never over an existing file. A missing
    // destination folder is made first (a failure is logged and the move tried all the same).
    bool MoveFile(const std::wstring& strDestFolder, const std::wstring& strDestPath);

    // What StartPage does before it opens a new file: deletes the oldest ring-buffer file of the
    // folder (with the recorded histories its pages name) when the folder holds nMaxFiles or more.
    static void ClearOutOldFiles(const std::filesystem::path& folder, int32_t nMaxFiles);

protected:
    void ConsumeData() override;
    void FreeQueue() override;

private:
    CRingBuffer();
    void SaveRingBufferData(const SKyvPageSaveInfo& info);
    static void DeleteRingBufferFile(const std::filesystem::path& file);
    // Removes a page's history folder, but only a recorded history inside a "HistoryData" folder.
    static void RemoveHistoryFolder(const std::wstring& strFolder);

    struct SFileCloser {
        void operator()(CRingBufferFile* pFile) const;
    };

    std::deque<SKyvPageSaveInfo> m_WorkQueue;   // guarded by m_csQueue
    // The open file and its name, shared by the worker and the controlling thread.
    mutable std::mutex m_mutexFile;
    std::unique_ptr<CRingBufferFile, SFileCloser> m_pFile;
    std::wstring m_strCurrentFileName;

    static std::atomic<CRingBuffer*> m_pInstance;
    static std::mutex m_mutexInstance;
};
