#pragma once
// The history manager as the model reaches it, without linking the history library: the history
// item sets where and whether to record, the page converters add the pixel times of their pages.
// The history library's manager implements it and registers itself with the model hub.

#include <cstdint>
#include <string>

class CKyvPage;
class CKzoHistory;

// The time of a run of pixels of a data page.
struct SPixel2TimeInfo {
    int32_t nPixel = 0;            // page pixel (in the page's pixel order) of the run's first pixel
    uint64_t ullTimeStamp = 0;     // time of that pixel's first sample, 10 ns ticks
    uint64_t ullTimePerPixel = 0;  // 10 ns ticks
};

class IHistoryManager {
public:
    // Opens a recorded history for reading; the caller owns the result. Null on failure.
    virtual CKzoHistory* GetHistory(const std::wstring& strFolder) = 0;
    // The text of the last error caught.
    virtual std::wstring GetLastError() = 0;
    virtual bool IsRecording() = 0;
    virtual void SetIHLFile(const std::wstring& strFile) = 0;
    // The recordings go into path + "\HistoryData".
    virtual void SetHistoryPath(const std::wstring& strPath) = 0;
    // The prefix of each recording's folder name.
    virtual void SetHistoryFile(const std::wstring& strName) = 0;
    virtual void GetCurHistoryPath(std::wstring& strPath) = 0;
    // 0 everything, 1 measured channels, 2 status only, 3 nothing.
    virtual void SetHistorySaveOption(int nOption) = 0;
    // The page is neither kept nor referenced by the call; false when nothing is recorded.
    virtual bool AddPixelTime(CKyvPage* pPage, const SPixel2TimeInfo& info, bool bNewRun) = 0;
    virtual ~IHistoryManager() = default;
};
