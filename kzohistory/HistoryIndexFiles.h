#pragma once
// The time-index files of a history: one entry per closed block (first and last time stamp, the
// block's offset in the data file), and the data file they index. While recording they decide
// when a block closes; while reading they find the blocks of a time range.

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>

#include "kzohistory/HistoryDataFiles.h"

class CHistoryIndexFile : public CHistoryIndexFileBase {
public:
    static constexpr DWORD kHeaderLength = 32;
    static constexpr DWORD kEntryLength = 24;

    // Keyed by first time stamp; blocks of equal first time stamps stay in the order they were
    // closed.
    using CIndex = std::multimap<ULONGLONG, SHistoryIndexEntry>;
    // Which of several entries with the found first time stamp FindBlock gives.
    enum class EEqualKeys { First, Last };

    CHistoryIndexFile(const std::wstring& strFolder, const GUID& guid, int nAccess, const std::wstring& strIndexName);

    // The entry with the greatest first time stamp not after t; false when t lies before the
    // first entry.
    bool FindBlock(ULONGLONG ullTimeStamp, CIndex::const_iterator& pos, EEqualKeys eWhich = EEqualKeys::First) const;
    const CIndex& GetIndex() const { return m_Index; }
    const GUID& GetGuid() const { return m_Guid; }

protected:
    // Header and entries, ascending, when opened for writing.
    void WriteIndex();
    // Closes the open block and writes the index when opened for writing, then closes the data
    // file either way; the first failure is thrown once every step was tried.
    void CloseIndexAndData(const std::function<void()>& closeBlock, const std::function<void()>& closeData);

    GUID m_Guid;
    CIndex m_Index;
    bool m_bClosePending = false;   // the last record asked for its block to end
};

class CSignalTimeIndexFile : public CHistoryIndexFile {
public:
    CSignalTimeIndexFile(const std::wstring& strFolder, const GUID& guid, int nAccess, DWORD nPinType,
                         const std::wstring& strIndexName, const std::wstring& strDataName);
    ~CSignalTimeIndexFile() override;

    void AddSignal(const SSignalPtr& pSignal, bool bCloseBlock);
    // Closes the open block, indexes it and returns where the next block begins.
    ULONGLONG CloseBlock();
    // Appends the signals between from and to (inclusive), one per run of blocks of equal
    // properties. Throws code 4 for a range outside the recorded one; appends nothing on failure.
    void GetSignals(ULONGLONG ullFrom, ULONGLONG ullTo, std::list<SSignalPtr>& signals);
    // When writing: the last block, the index, then the data file's header; once.
    void Close();

    DWORD GetPinType() const { return m_nPinType; }

private:
    DWORD m_nPinType;
    std::unique_ptr<CSignalDataFile> m_pDataFile;
    bool m_bClosed = false;
};

// The notification and parameter-change index files; an empty index or a range before the
// first block throws the kind's code (8 or 9).
template <typename TRecord, typename TDataFile, DWORD kEmptyCode>
class CRecordTimeIndexFile : public CHistoryIndexFile {
public:
    CRecordTimeIndexFile(const std::wstring& strFolder, const GUID& guid, int nAccess, const std::wstring& strIndexName,
                         const std::wstring& strDataName);
    ~CRecordTimeIndexFile() override;

    void AddRecord(const TRecord& record, bool bCloseBlock);
    ULONGLONG CloseBlock();
    // Appends the records between from and to (inclusive; clamped to the recorded range).
    void GetRecords(ULONGLONG ullFrom, ULONGLONG ullTo, std::list<TRecord>& records);
    void Close();

private:
    std::unique_ptr<TDataFile> m_pDataFile;
    bool m_bClosed = false;
};

class CNotifTimeIndexFile : public CRecordTimeIndexFile<SNotifData, CNotifDataFile, 8> {
public:
    using CRecordTimeIndexFile::CRecordTimeIndexFile;
    void GetNotifications(ULONGLONG ullFrom, ULONGLONG ullTo, std::list<SNotifData>& records)
    {
        GetRecords(ullFrom, ullTo, records);
    }
};

class CParamTimeIndexFile : public CRecordTimeIndexFile<SParamData, CParamDataFile, 9> {
public:
    using CRecordTimeIndexFile::CRecordTimeIndexFile;
    void GetParamChanges(ULONGLONG ullFrom, ULONGLONG ullTo, std::list<SParamData>& records)
    {
        GetRecords(ullFrom, ullTo, records);
    }
};

extern template class CRecordTimeIndexFile<SNotifData, CNotifDataFile, 8>;
extern template class CRecordTimeIndexFile<SParamData, CParamDataFile, 9>;
