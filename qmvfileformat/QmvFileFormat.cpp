/*
 * Serves as a single shared entry point for opening a data file and listing, fetching and writing
 * its pages. QmvOpenFile creates the file processor to which the page calls are passed on; while
 * none is open they return 0 or null. Ring buffer files are independent of it and belong to the
 * caller.
 */
#include "qmvfileformat/QmvFileFormat.h"

#include <cstdarg>
#include <mutex>
#include <new>

#include "qmvfileformat/KyvFileProcessor.h"
#include "qmvfileformat/RingBufferFile.h"

namespace {

// Guards creating and destroying the instance only; the facade's operations take no lock.
std::mutex& InstanceMutex()
{
    static std::mutex mutex;
    return mutex;
}

}  // namespace

// A reference to the logger pointer of QmvLog, not a second one: setting either changes both.
constinit std::atomic<ILumoLogger*>& IQmvFileFormat::m_pLogger = QmvLog::m_pLogger;
std::unique_ptr<IQmvFileFormat> IQmvFileFormat::m_pInstance;

IQmvFileFormat::IQmvFileFormat() = default;

IQmvFileFormat::~IQmvFileFormat() = default;

IQmvFileFormat* IQmvFileFormat::GetInstance()
{
    std::lock_guard lock(InstanceMutex());
    if (!m_pInstance)
        m_pInstance.reset(new IQmvFileFormat());
    return m_pInstance.get();
}

void IQmvFileFormat::Destroy()
{
    // Declared outside the locked block so that the destructor runs after the mutex is released.
    std::unique_ptr<IQmvFileFormat> instance;
    {
        std::lock_guard lock(InstanceMutex());
        instance = std::move(m_pInstance);
    }
}

int IQmvFileFormat::QmvOpenFile(const wchar_t* szPath, bool bKeepOpen, bool bPreview)
{
    // The previous file is closed first, so a failed open leaves no file open.
    QmvCloseFile();
    try {
        m_pFileProcessor = std::make_unique<CKyvFileProcessor>(szPath, bKeepOpen, false, bPreview);
    } catch (...) {
        return 0;
    }
    return 1;
}

void IQmvFileFormat::QmvCloseFile() { m_pFileProcessor.reset(); }

int IQmvFileFormat::QmvGetPageList(std::list<CKyvPage*>& pages)
{
    if (!m_pFileProcessor)
        return 0;
    m_pFileProcessor->GetPageList(&pages);
    return 1;
}

CKyvPage* IQmvFileFormat::QmvGetPage(const GUID& id, bool bCopy)
{
    return m_pFileProcessor ? m_pFileProcessor->GetPage(id, bCopy) : nullptr;
}

int IQmvFileFormat::QmvWritePages(const wchar_t* szPath, std::list<CKyvPage*>& pages, int nMode)
{
    return m_pFileProcessor ? m_pFileProcessor->PutImageFile(szPath, &pages, nMode) : 0;
}

// The caller owns the result and hands it back through QmvCloseRBFile; null means the constructor
// threw.
CRingBufferFile* IQmvFileFormat::QmvOpenRBFile(const std::wstring& strFolder)
{
    try {
        return new CRingBufferFile(strFolder);
    } catch (...) {
        return nullptr;
    }
}

void IQmvFileFormat::QmvCloseRBFile(CRingBufferFile* pFile) { delete pFile; }

void IQmvFileFormat::WriteToLog(unsigned int nLevel, const wchar_t* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    QmvLog::WriteV(nLevel, pszFormat, args);
    va_end(args);
}
