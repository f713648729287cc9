#pragma once
// A history manager for tests to register with the hub: logs every operation with copies of its
// arguments, keeps the pixel times it was given and answers as the test sets.

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "kzo/model/HistoryManagerInterface.h"
#include "kzo/tests/support/FakeCall.h"

class FakeHistoryManager : public IHistoryManager, public CFakeCallLog {
public:
    struct SPixelTime {
        CKyvPage* pPage;
        SPixel2TimeInfo info;
        bool bNewRun;
    };

    FakeHistoryManager() = default;
    ~FakeHistoryManager() override = default;

    void SetRecording(bool bRecording);
    void SetLastError(const std::wstring& strError);
    void SetCurHistoryPath(const std::wstring& strPath);
    // What GetHistory answers (not owned by the fake: the caller deletes what it gets).
    void SetHistory(CKzoHistory* pHistory);
    // What AddPixelTime answers (true unless set).
    void SetAddPixelTimeResult(bool bResult);

    std::vector<SPixelTime> PixelTimes() const;
    // The last values set through the interface.
    std::wstring HistoryPath() const;
    std::wstring HistoryFile() const;
    std::wstring IHLFile() const;
    int SaveOption() const;

    CKzoHistory* GetHistory(const std::wstring& strFolder) override;
    std::wstring GetLastError() override;
    bool IsRecording() override;
    void SetIHLFile(const std::wstring& strFile) override;
    void SetHistoryPath(const std::wstring& strPath) override;
    void SetHistoryFile(const std::wstring& strName) override;
    void GetCurHistoryPath(std::wstring& strPath) override;
    void SetHistorySaveOption(int nOption) override;
    bool AddPixelTime(CKyvPage* pPage, const SPixel2TimeInfo& info, bool bNewRun) override;

private:
    mutable std::mutex m_mutexScript;
    bool m_bRecording = false;
    bool m_bAddPixelTimeResult = true;
    std::wstring m_strLastError;
    std::wstring m_strCurHistoryPath;
    CKzoHistory* m_pHistory = nullptr;
    std::vector<SPixelTime> m_pixelTimes;
    std::wstring m_strHistoryPath;
    std::wstring m_strHistoryFile;
    std::wstring m_strIHLFile;
    int m_nSaveOption = -1;   // never set
};
