#pragma once
// The time-index files of a history: one entry per closed block (first and last time stamp, the
// block's offset in the data file), and the data file they index. While recording they decide
// when a block closes; while reading they find the blocks of a time range.

#include <chrono>
#include <functional>
#include <list>
#include <map>
#include <optional>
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

    // A recording writes every entry as its block is closed, after the block, and counts it in
    // the header; the files are put on the disk at least once a second and when closed. So a
    // recording cut short by a kill or a crash reads up to its last complete block.
    static constexpr std::chrono::seconds kSyncInterval{1};
    // ... and a block open for that long while recording ends with the next record, so that a
    // kill loses at most about a second of a stream that goes on.
    static constexpr std::chrono::seconds kMaxBlockAge{1};
    // Tests: blocks end at this age instead; nullopt restores it.
    static void SetMaxBlockAgeForTesting(std::optional<std::chrono::milliseconds> age);

protected:
    // Header and entries, ascending.
    std::vector<uint8_t> IndexBytes() const;
    // Closes the block (written when the file is), indexes and stores its entry and places the
    // block where the next one begins. An empty block stays where it is.
    template <typename TBlock>
    ULONGLONG CloseIndexedBlock(TBlock& block, CKyvFile& dataFile);
    // When writing: closes the open block, finishes the data file and the index and puts both on
    // the disk; reading: closes the data file. The first failure is thrown once every step was
    // tried.
    void CloseIndexAndData(const std::function<void()>& closeBlock, CKyvFile& dataFile,
                           const std::function<void()>& closeData);
    // Reading: whether the files hold more than the index names, which a recording cut short
    // leaves behind. endOfLastBlock gives where the stored block of an entry ends.
    bool HasTornTail(CKyvFile& dataFile, ULONGLONG ullFirstBlock,
                     const std::function<ULONGLONG(const SHistoryIndexEntry&)>& endOfBlock) const;

    GUID m_Guid;
    CIndex m_Index;
    bool m_bClosePending = false;   // the last record asked for its block to end

    // Writing: whether the open block is to end before the next record: asked for, or too old.
    template <typename TBlock>
    bool BlockEnds(const TBlock& block) const;
    // Offers a record to the open block, ending the block first when it is to end or refuses it.
    template <typename TBlock, typename TRecord>
    void AddToBlock(TBlock& block, const TRecord& record, bool bCloseBlock, CKyvFile& dataFile);

private:
    void StoreEntry(const SHistoryIndexEntry& entry, CKyvFile& dataFile);
    // The data file first, so that an entry on the disk names a block that is there too.
    void Sync(CKyvFile& dataFile);

    ULONGLONG m_ullIndexEnd = kHeaderLength;   // reading: where the entries the header counts end
    DWORD m_nStored = 0;                       // writing: entries on disk, in the order closed
    bool m_bStoredInOrder = true;              // ... and whether that is the index's order
    std::chrono::steady_clock::time_point m_lastSync;
    std::chrono::steady_clock::time_point m_blockOpened;   // writing: the open block's first record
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
    // Reading: whether a block or an entry past the indexed ones was cut short.
    bool HasTornTail();
    void SetCompressor(CHistoryCompressor* pCompressor) { m_pDataFile->GetBlock().SetCompressor(pCompressor); }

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
    bool HasTornTail();
    void SetCompressor(CHistoryCompressor* pCompressor) { m_pDataFile->GetBlock().SetCompressor(pCompressor); }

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
