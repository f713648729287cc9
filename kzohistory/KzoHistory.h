#pragma once
// One history folder. The recorder creates it for writing and pushes a recording's signals, pixel
// times, notifications and parameter changes through it; the viewers open it for reading and ask
// for signals, records, the times of page pixels and the experiment file of the recording.

#include <list>
#include <map>
#include <memory>
#include <string>

#include "kzohistory/HistoryRecords.h"
#include "kzohistory/KyvFile.h"
#include "kzohistory/SignalDataBlock.h"

class CHistoryCompressor;
class CHistoryRootFile;
class CPagePixel2TimeIndexFile;

class CKzoHistory {
public:
    static constexpr const wchar_t* kArchiveExtension = L".zip";

    // Writing creates the folder (one level; an existing folder throws CKyvFileException with
    // EEXIST), archives the experiment file into it and creates the root file; reading opens the
    // root file. Throws the library's exceptions.
    CKzoHistory(const std::wstring& strFolder, const std::wstring& strIHLFile, ULONGLONG ullStartTime, int nAccess);
    virtual ~CKzoHistory();
    CKzoHistory(const CKzoHistory&) = delete;
    CKzoHistory& operator=(const CKzoHistory&) = delete;

    // Deletes this object, which was made with new (as GetHistory hands it out); true.
    bool CloseHistory();
    // When writing: finishes every pixel-index file and the root file; throws the first failure
    // after trying all. Once; destruction does it too, silently.
    void Close();

    // Writing; failures pass to the caller as exceptions.
    void AddSignal(DWORD nPinType, const std::wstring& strLabel, const SSignalPtr& pSignal, bool bFlag);
    void AddPixelTimeInfo(const std::wstring& strPixelIndexFile, const SRTPixel2TimeInfo& info);
    void AddNotificationData(const SNotifData& data, bool bCloseBlock);
    void AddParamData(const SParamData& data, bool bCloseBlock);
    void StopRecording(ULONGLONG ullStopTime);
    // The pool that compresses the recording's blocks (not owned; it outlives the writing).
    void SetCompressor(CHistoryCompressor* pCompressor);

    // Reading.
    void GetFileHeader(SHistoryFileHeader& header) const;
    void GetSupportFiles(SHistorySupportFiles& files) const;
    bool GetIHLFileName(std::wstring& strName) const;
    bool GetChannelSignalFileInfo(DWORD nPinType, SChannelSignalFileInfo& info) const;
    bool IsChannelPresent(DWORD nPinType) const;
    bool GetStartTimeStamp(ULONGLONG& ullTime) const;
    // These catch the library's exceptions, keep the text as the last error and answer false.
    bool GetSignalList(DWORD nPinType, ULONGLONG ullFrom, ULONGLONG ullTo, std::list<SSignalPtr>& blocks);
    // The blocks between the times of two pixels of a page, the smaller pixel first.
    bool GetSignalList(const std::wstring& strPixelIndexFile, DWORD nPinType, int nPixelA, int nPixelB,
                       std::list<SSignalPtr>& blocks);
    bool GetTimeFromPixel(const std::wstring& strPixelIndexFile, int nPixel, ULONGLONG& ullTime);
    // The pixel's interval: its time stamp and that plus its run's time per pixel.
    bool GetTimeForPixel(const std::wstring& strPixelIndexFile, int nPixel, ULONGLONG& ullStart, ULONGLONG& ullEnd);
    // Appended to the list; a history without such records leaves it as it is.
    bool GetNotificationData(ULONGLONG ullFrom, ULONGLONG ullTo, std::list<SNotifData>& data);
    bool GetParamData(ULONGLONG ullFrom, ULONGLONG ullTo, std::list<SParamData>& data);

    bool IsHistoryFile() const;
    // Whether the folder holds a history; file errors are thrown.
    static bool IsHistoryFile(const std::wstring& strFolder);

    // The experiment file of the recording: when it lies in the folder, path becomes it and the
    // result is false; else its archive is unpacked into a new private temporary folder, path
    // becomes that copy (the caller removes it) and the result is true. False with path unchanged
    // when there is neither, or the stored name is not a plain file name.
    bool UnZipIHLFile(std::wstring& strPath);
    std::wstring GetLastError() const { return m_strLastError; }

private:
    static void CopyIHLFile(const std::wstring& strFolder, const std::wstring& strIHLFile);
    // Cached per name; the access of the first request sticks.
    CPagePixel2TimeIndexFile& GetPagePixel2TimeIndexFile(const std::wstring& strName, int nAccess);
    ULONGLONG PixelTime(const std::wstring& strPixelIndexFile, int nPixel, ULONGLONG* pTimePerPixel);
    template <typename F>
    bool Catching(F&& read);

    std::wstring m_strFolder;
    std::unique_ptr<CHistoryRootFile> m_pRootFile;
    std::map<std::wstring, std::unique_ptr<CPagePixel2TimeIndexFile>> m_PixelIndexFiles;
    GUID m_Guid;
    std::wstring m_strLastError;
    bool m_bClosed = false;
};
