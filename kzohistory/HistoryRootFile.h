#pragma once
// "Root.history": marks a folder as a recorded history and holds its header, the names of its
// support files and its channels. Owns the time-index files of the history and routes records to
// them. A recording rewrites it whole, beside and renamed over, whenever a channel or a record
// file is added and when it is closed, so the folder reads at every moment of the recording.

#include <list>
#include <map>
#include <memory>
#include <string>

#include "kzohistory/HistoryIndexFiles.h"
#include "kzohistory/HistoryRecords.h"

class CHistoryRootFile : public CHistoryFile {
public:
    static constexpr const wchar_t* kRootFileName = L"Root.history";
    static constexpr const wchar_t* kIndexExtension = L".index";
    static constexpr const wchar_t* kDataExtension = L".data";
    static constexpr const wchar_t* kNotificationStem = L"Notification";
    static constexpr const wchar_t* kParamChangeStem = L"ParameterChange";

    // Opens "Root.history" in the folder. Reading loads the header (refused without the magic),
    // the support files, the channels and their index files; writing (mode 2) creates the file
    // and fails when it exists.
    CHistoryRootFile(const std::wstring& strFolder, const GUID& guid, ULONGLONG ullStartTimeStamp, int nAccess);
    ~CHistoryRootFile() override;

    // True when the folder's "Root.history" carries the magic; false when there is no such
    // file. Throws CKyvFileException when it cannot be opened or is too short.
    static bool IsHistoryFile(const std::wstring& strFolder);
    // The stem of a channel's file names: its label with separators, "..", ':' and control
    // characters replaced by '_'.
    static std::wstring FileStemFromLabel(const std::wstring& strLabel);

    void AddSignal(DWORD nPinType, const std::wstring& strLabel, const SSignalPtr& pSignal, bool bCloseBlock);
    // Throws code 3 for a pin type without a channel.
    void GetSignals(DWORD nPinType, ULONGLONG ullFrom, ULONGLONG ullTo, std::list<SSignalPtr>& signals);
    void AddNotification(const SNotifData& notification, bool bCloseBlock);
    // Without notifications the list stays as it is.
    void GetNotifications(ULONGLONG ullFrom, ULONGLONG ullTo, std::list<SNotifData>& notifications);
    void AddParamChange(const SParamData& change, bool bCloseBlock);
    void GetParamChanges(ULONGLONG ullFrom, ULONGLONG ullTo, std::list<SParamData>& changes);
    bool GetChannelInfo(DWORD nPinType, SChannelSignalFileInfo& info) const;

    // Closes every index file, whose last blocks and indexes are written, then writes the root
    // file (when writing); throws the first failure after trying all. Once.
    void Close();
    // Writing: puts the root file as it stands on the disk, replacing the one there in one step.
    void Commit();
    // Writing: the first content of the root file just created, written into it without waiting
    // for the disk (the caller of a recording's start waits for this); the next Commit syncs.
    void WriteFirst();
    // Writing: the pool that compresses the blocks of every stream (not owned); null compresses
    // on the writing thread.
    void SetCompressor(CHistoryCompressor* pCompressor);

    SHistoryFileHeader& GetHeader() { return m_Header; }
    SHistorySupportFiles& GetSupportFiles() { return m_SupportFiles; }
    const std::map<DWORD, SChannelSignalFileInfo>& GetChannels() const { return m_Channels; }

private:
    void Load();
    void LoadSupportFiles();
    void LoadChannels();
    std::vector<uint8_t> RootBytes();
    // Reading: one log line when a recording cut short left more in a stream than its index.
    void ReportTornTail() const;
    // The record files of the stem, made for writing on first use and named in the support list.
    template <typename TFile>
    TFile& RecordFileForWriting(std::unique_ptr<TFile>& pFile, const wchar_t* pszStem, int nIndexSlot, int nDataSlot);

    SHistoryFileHeader m_Header;
    SHistorySupportFiles m_SupportFiles;
    std::map<DWORD, SChannelSignalFileInfo> m_Channels;                       // by pin type
    std::map<DWORD, std::unique_ptr<CSignalTimeIndexFile>> m_SignalFiles;     // by pin type
    std::unique_ptr<CNotifTimeIndexFile> m_pNotifFile;
    std::unique_ptr<CParamTimeIndexFile> m_pParamFile;
    CHistoryCompressor* m_pCompressor = nullptr;
    bool m_bClosed = false;
};
