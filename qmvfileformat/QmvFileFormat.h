#pragma once
// The process-wide entry to the data-file library: one data file open at a time through a
// data-file processor, its pages, writing page lists to files, ring-buffer files, and the log
// hook through which the library writes its run-log lines.

#include <atomic>
#include <list>
#include <memory>
#include <string>

#include "platform/WinTypes.h"
#include "qmvfileformat/QmvLog.h"

class CKyvFileProcessor;
class CKyvPage;
class CRingBufferFile;

class IQmvFileFormat {
public:
    // The instance, created on first use with no file open.
    static IQmvFileFormat* GetInstance();
    // Destroys the instance (closing its file); the next GetInstance makes a fresh one.
    static void Destroy();

    IQmvFileFormat(const IQmvFileFormat&) = delete;
    IQmvFileFormat& operator=(const IQmvFileFormat&) = delete;

    // Makes a new processor for the path (null: an empty one) the current file, closing the
    // previous one. bKeepOpen keeps the file open with its pages fetched one by one; bPreview
    // reads pages with a thumbnail without their values. 1 when the processor was made (whether
    // or not the file could be read: its last result tells), 0 when not, and no file is open.
    int QmvOpenFile(const wchar_t* szPath, bool bKeepOpen, bool bPreview);
    void QmvCloseFile();
    bool HasOpenFile() const { return m_pFileProcessor != nullptr; }
    // Appends the pages of the current file (borrowed from it); 0 without an open file.
    int QmvGetPageList(std::list<CKyvPage*>& pages);
    // The page with that id from the current file (with bCopy a copy that is the caller's);
    // null without an open file.
    CKyvPage* QmvGetPage(const GUID& id, bool bCopy);
    // Writes the listed pages to szPath as a WZ4 file; the result of the write, 0 without an
    // open file.
    int QmvWritePages(const wchar_t* szPath, std::list<CKyvPage*>& pages, int nMode);
    // A new ring-buffer file in the folder, the caller's until QmvCloseRBFile; null only when
    // it cannot be allocated. Whether its file could be created tells CRingBufferFile::IsOpen.
    CRingBufferFile* QmvOpenRBFile(const std::wstring& strFolder);
    // Closes and frees a ring-buffer file; null is ignored.
    void QmvCloseRBFile(CRingBufferFile* pFile);

    // Formats a line (Windows printf conventions) and hands it with its level to the logger;
    // nothing without one. Texts from outside go in as arguments, never as the format.
    // Forwards to QmvLog, as does m_pLogger.
    static void WriteToLog(unsigned int nLevel, const wchar_t* pszFormat, ...);

    // The logger (QmvLog's); null: logging is off.
    static std::atomic<ILumoLogger*>& m_pLogger;

private:
    IQmvFileFormat();
    ~IQmvFileFormat();
    friend struct std::default_delete<IQmvFileFormat>;

    static std::unique_ptr<IQmvFileFormat> m_pInstance;

    std::unique_ptr<CKyvFileProcessor> m_pFileProcessor;   // null when no file is open
};
