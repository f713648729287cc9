#pragma once
// The disk copy of one acquisition ("Ombrix"): a WZ4 file created in a folder the caller names,
// laid out page by page as the pages are announced and filled in place line by line (images) or
// curve by curve (spectra) as their data arrive. After each page header the file header and
// index are complete, so the file reads as a WZ4 file however early the acquisition stops.
//
// Every failure is reported to the log (QmvLog, level 0) and by the result
// 0; after a failed write the file takes no further writes and every later call returns 0.
// One thread at a time writes a file.

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "platform/WinTypes.h"
#include "qmvfileformat/Wz4IncrementalWriter.h"

class CKyvPage;

class CRingBufferFile {
public:
    // Creates a new file named after the local time ("RB_Mar_07_2014_09_05__03_042.wz4") in the
    // folder. A file of that name is never replaced: the millisecond field advances until the
    // name is free. IsOpen() tells whether the file could be created.
    explicit CRingBufferFile(const std::wstring& strFolder);
    // The same, named after the given time instead of the current one.
    CRingBufferFile(const std::wstring& strFolder, const FILETIME& ftCreated);
    virtual ~CRingBufferFile();
    // A copy would share the open file and the layout of its pages.
    CRingBufferFile(const CRingBufferFile&) = delete;
    CRingBufferFile& operator=(const CRingBufferFile&) = delete;

    bool IsOpen() const { return m_pStream && m_pStream->IsOpen(); }
    // True once a write failed; the file takes no further writes.
    bool HasFailed() const { return m_pStream && m_pStream->Failed(); }

    void GetFileFullName(std::wstring& strPath) const { strPath = m_strFullPath; }
    const std::wstring& GetFileName() const { return m_strFileName; }

    // Lays out one page of the acquisition; nPageCount is the number of pages the acquisition
    // announces, taken from the first call. Image pages (data type 0 and 7) and line pages (1)
    // are kept; 1 laid out, 0 not.
    int WriteHeader(unsigned int nPageCount, CKyvPage* pPage);
    // Writes what arrived since the last call: image lines up to nLineNumber (bounded by the
    // lines per frame) and the completed-line count, or a line page's next curve; then the
    // thumbnail again. 1 written (or nothing new), 0 failed.
    int SaveRingBufferData(unsigned int nLineNumber, CKyvPage* pPage);
    // The page's history record into the history block reserved for it.
    int WriteHistoryInfo(CKyvPage* pPage);
    // The frequency-sweep records of the spectra pages of this file.
    int WriteProcedureResults(std::list<CKyvPage*>& pages);

private:
    // What a page of the file has received so far.
    struct SProgress {
        GUID PageId;
        uint32_t nLinesWritten = 0;
        uint32_t nCurvesWritten = 0;
    };

    SProgress* FindProgress(const GUID& id);
    int WriteImageLines(unsigned int nLineNumber, CKyvPage& page, const SKyvRBPagePlan& plan,
                        const tagSKyvPageIndex& entry, SProgress& progress);
    int WriteNextCurve(CKyvPage& page, const tagSKyvPageIndex& entry, SProgress& progress);
    void RewriteThumbnail(CKyvPage& page, const SKyvRBPagePlan& plan);
    // Checks the stream before a call; false (logged) when the file takes no writes.
    bool Usable(const CKyvPage* pPage);
    // The result of a call: logs a failure that is new, or the reason given.
    int Finish(const CKyvPage* pPage, bool bOk, const wchar_t* pszReason = nullptr);
    void Log(const CKyvPage* pPage, const std::wstring& strReason) const;

    std::unique_ptr<CKyvRBStream> m_pStream;
    std::wstring m_strFileName;
    std::wstring m_strFullPath;   // folder and name, '/'-separated
    std::unique_ptr<CKyvIncrementalWriter> m_pWriter;
    unsigned int m_nHeadersWritten = 0;   // pages laid out
    int m_nAnnouncedPages = 0;            // index entries reserved at the first page
    std::vector<SProgress> m_Progress;
    bool m_bFailureLogged = false;
};
