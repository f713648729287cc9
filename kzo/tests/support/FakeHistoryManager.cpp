/*
 * Answers history requests from values a test has set and stores what the code under test passes
 * in. The values sit under m_mutexScript, the call log under the mutex of CFakeCallLog, and the
 * two are never held together. Operations that take a value store it first and log it second, so
 * whoever finds the call in the log also finds its value. Clear empties the log alone, so the
 * stored values and pixel times remain.
 */
#include "kzo/tests/support/FakeHistoryManager.h"

void FakeHistoryManager::SetRecording(bool bRecording)
{
    std::lock_guard lock(m_mutexScript);
    m_bRecording = bRecording;
}

void FakeHistoryManager::SetLastError(const std::wstring& strError)
{
    std::lock_guard lock(m_mutexScript);
    m_strLastError = strError;
}

void FakeHistoryManager::SetCurHistoryPath(const std::wstring& strPath)
{
    std::lock_guard lock(m_mutexScript);
    m_strCurHistoryPath = strPath;
}

void FakeHistoryManager::SetHistory(CKzoHistory* pHistory)
{
    std::lock_guard lock(m_mutexScript);
    // A second call before GetHistory replaces the pointer, and the earlier object is not deleted
    // here.
    m_pHistory = pHistory;
}

void FakeHistoryManager::SetAddPixelTimeResult(bool bResult)
{
    std::lock_guard lock(m_mutexScript);
    m_bAddPixelTimeResult = bResult;
}

std::vector<FakeHistoryManager::SPixelTime> FakeHistoryManager::PixelTimes() const
{
    std::lock_guard lock(m_mutexScript);
    return m_pixelTimes;
}

std::wstring FakeHistoryManager::HistoryPath() const
{
    std::lock_guard lock(m_mutexScript);
    return m_strHistoryPath;
}

std::wstring FakeHistoryManager::HistoryFile() const
{
    std::lock_guard lock(m_mutexScript);
    return m_strHistoryFile;
}

std::wstring FakeHistoryManager::IHLFile() const
{
    std::lock_guard lock(m_mutexScript);
    return m_strIHLFile;
}

int FakeHistoryManager::SaveOption() const
{
    std::lock_guard lock(m_mutexScript);
    return m_nSaveOption;
}

CKzoHistory* FakeHistoryManager::GetHistory(const std::wstring& strFolder)
{
    Add(SFakeCall("GetHistory").Text(strFolder));
    std::lock_guard lock(m_mutexScript);
    // After one hand-over the answer is null until SetHistory is called again.
    return std::exchange(m_pHistory, nullptr);   // handed over once, as the real one makes a new object
}

std::wstring FakeHistoryManager::GetLastError()
{
    Add(SFakeCall("GetLastError"));
    std::lock_guard lock(m_mutexScript);
    return m_strLastError;
}

bool FakeHistoryManager::IsRecording()
{
    Add(SFakeCall("IsRecording"));
    std::lock_guard lock(m_mutexScript);
    return m_bRecording;
}

void FakeHistoryManager::SetIHLFile(const std::wstring& strFile)
{
    {
        std::lock_guard lock(m_mutexScript);
        m_strIHLFile = strFile;
    }
    Add(SFakeCall("SetIHLFile").Text(strFile));
}

void FakeHistoryManager::SetHistoryPath(const std::wstring& strPath)
{
    {
        std::lock_guard lock(m_mutexScript);
        m_strHistoryPath = strPath;
    }
    Add(SFakeCall("SetHistoryPath").Text(strPath));
}

void FakeHistoryManager::SetHistoryFile(const std::wstring& strName)
{
    {
        std::lock_guard lock(m_mutexScript);
        m_strHistoryFile = strName;
    }
    Add(SFakeCall("SetHistoryFile").Text(strName));
}

void FakeHistoryManager::GetCurHistoryPath(std::wstring& strPath)
{
    Add(SFakeCall("GetCurHistoryPath"));
    std::lock_guard lock(m_mutexScript);
    // strPath is overwritten even when no path was set, and is then empty.
    strPath = m_strCurHistoryPath;
}

void FakeHistoryManager::SetHistorySaveOption(int nOption)
{
    {
        std::lock_guard lock(m_mutexScript);
        m_nSaveOption = nOption;
    }
    Add(SFakeCall("SetHistorySaveOption").Int(nOption));
}

bool FakeHistoryManager::AddPixelTime(CKyvPage* pPage, const SPixel2TimeInfo& info, bool bNewRun)
{
    {
        std::lock_guard lock(m_mutexScript);
        m_pixelTimes.push_back({pPage, info, bNewRun});
    }
    // The ints are pixel, time stamp, time per pixel and new-run flag (0 or 1), in that order; the
    // page is logged by address.
    Add(SFakeCall("AddPixelTime")
            .Record(pPage)
            .Int(info.nPixel)
            .Int(static_cast<int64_t>(info.ullTimeStamp))
            .Int(static_cast<int64_t>(info.ullTimePerPixel))
            .Int(bNewRun));
    // Locked a second time because the first lock ended before Add; the answer is read after
    // logging and does not depend on the arguments.
    std::lock_guard lock(m_mutexScript);
    return m_bAddPixelTimeResult;
}
