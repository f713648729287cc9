/*
 * Keeps the time index of a stream in step with its data file, both in memory (m_Index, keyed by
 * first timestamp) and on disk. Records go through AddToBlock into the data file's single block;
 * when that block ends, CloseIndexedBlock writes it and StoreEntry appends its entry to the index
 * file. Readers look up the blocks covering a time range with FindBlock and load them one after
 * another into that same block object. Close finishes block, data file and index in this order.
 */
#include "kzohistory/HistoryIndexFiles.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <vector>

#include "kzohistory/HistoryTestPoints.h"
#include "kzohistory/KyvException.h"
#include "platform/BinaryIO.h"
#include "platform/Files.h"

namespace {

constexpr DWORD kHistoryInvalidTimestamp = 4;

// One limit for all index files of the process, kept as a plain tick count so that it can be
// atomic.
std::atomic<std::chrono::steady_clock::duration::rep> g_maxBlockAge{
    std::chrono::steady_clock::duration(CHistoryIndexFile::kMaxBlockAge).count()};

bool IsHeldBlock(const CHistoryBlock& block, const SHistoryIndexEntry& entry)
{
    // Compares the offset too, so two blocks with equal timestamps are not taken for each other.
    return block.GetEntry() != nullptr && *block.GetEntry() == entry;
}

}  // namespace

// --- CHistoryIndexFile

CHistoryIndexFile::CHistoryIndexFile(const std::wstring& strFolder, const GUID& guid, int nAccess,
                                     const std::wstring& strIndexName)
    : CHistoryIndexFileBase(strFolder, strIndexName, nAccess), m_Guid(guid), m_lastSync(std::chrono::steady_clock::now())
{
    if (!HasStoredContent()) {
        // An index that is never closed still reads, as an empty one at first.
        if (IsWriteAccess(GetAccess())) {
            const std::vector<uint8_t> bytes = IndexBytes();
            m_File.Seek(0);
            m_File.Write(bytes.data(), bytes.size());
        }
        return;
    }
    const std::vector<uint8_t> bytes = ReadHeaderBytes(kHeaderLength);
    platform::BinaryReader header(bytes);
    DWORD nCount = 0;
    DWORD nEntryLength = 0;
    header.Skip(8);
    header.Read(m_Guid);
    header.Read(nCount);
    header.Read(nEntryLength);
    // Longer entries than the known ones are accepted; the loop below steps by the stored length
    // and takes the leading fields.
    if (nEntryLength < kEntryLength)
        m_File.ThrowEndOfFile();
    // Multiplied in 64 bits: 200,000,000 entries of 24 bytes are 4.8 billion bytes, more than a
    // DWORD holds. The result is checked against the file before the buffer is allocated.
    const ULONGLONG total = ULONGLONG{nCount} * nEntryLength;
    m_File.RequireRemaining(total);
    std::vector<uint8_t> entries(total);
    m_File.Read(entries.data(), entries.size());
    for (DWORD i = 0; i < nCount; ++i) {
        SHistoryIndexEntry entry;
        std::memcpy(&entry, entries.data() + ULONGLONG{i} * nEntryLength, sizeof entry);
        m_Index.emplace(entry.m_ullFirstTimeStamp, entry);
    }
    // Where the counted entries end; HasTornTail treats bytes beyond it as an unfinished write.
    m_ullIndexEnd = m_File.GetPosition();
}

// Finds the latest block that starts at or before the time; false when all start later. With
// blocks starting at 100, 200, 200 and 300, time 250 gives the first or the second block at 200,
// as eWhich asks, and time 50 gives none. The block found may have ended before the time, as its
// last timestamp is not looked at.
bool CHistoryIndexFile::FindBlock(ULONGLONG ullTimeStamp, CIndex::const_iterator& pos, EEqualKeys eWhich) const
{
    const auto upper = m_Index.upper_bound(ullTimeStamp);
    if (upper == m_Index.begin())
        return false;
    const auto last = std::prev(upper);
    pos = eWhich == EEqualKeys::Last ? last : m_Index.lower_bound(last->first);
    return true;
}

std::vector<uint8_t> CHistoryIndexFile::IndexBytes() const
{
    platform::BinaryWriter writer;
    writer.Write(kHeaderLength);
    writer.Write(DWORD{0});
    writer.Write(m_Guid);
    // Lies at offset 24, where StoreEntry later updates it in place.
    writer.Write(static_cast<DWORD>(m_Index.size()));
    writer.Write(kEntryLength);
    for (const auto& [key, entry] : m_Index) {
        writer.Write(entry.m_ullFirstTimeStamp);
        writer.Write(entry.m_ullLastTimeStamp);
        writer.Write(entry.m_ullOffset);
    }
    return writer.Data();
}

template <typename TBlock>
ULONGLONG CHistoryIndexFile::CloseIndexedBlock(TBlock& block, CKyvFile& dataFile)
{
    // Nothing to write: the offset stays, and no entry is made for an empty block.
    if (block.IsEmpty())
        return block.GetOffset();
    // Copied first, because it is needed after the block has been closed.
    const SHistoryIndexEntry entry = *block.GetEntry();
    const ULONGLONG next = block.Close();
    // Reached only when Close did not throw, so the index gets no entry for a block that failed to
    // be written.
    m_Index.emplace(entry.m_ullFirstTimeStamp, entry);
    block.SetOffset(next);
    if (IsWriteAccess(GetAccess()))
        StoreEntry(entry, dataFile);
    return next;
}

void CHistoryIndexFile::SetMaxBlockAgeForTesting(std::optional<std::chrono::milliseconds> age)
{
    // Without a value the normal limit is restored.
    const std::chrono::steady_clock::duration value = age ? *age : std::chrono::steady_clock::duration(kMaxBlockAge);
    g_maxBlockAge = value.count();
}

// Asked only when a record arrives, so a stream that falls silent keeps its block open past the
// age limit until the next record or an explicit close.
template <typename TBlock>
bool CHistoryIndexFile::BlockEnds(const TBlock& block) const
{
    if (m_bClosePending)
        return true;
    const std::chrono::steady_clock::duration age(g_maxBlockAge.load(std::memory_order_relaxed));
    return !block.IsEmpty() && IsWriteAccess(GetAccess()) && std::chrono::steady_clock::now() - m_blockOpened >= age;
}

template <typename TBlock, typename TRecord>
void CHistoryIndexFile::AddToBlock(TBlock& block, const TRecord& record, bool bCloseBlock, CKyvFile& dataFile)
{
    const bool bWasEmpty = block.IsEmpty();
    // Add is not tried on a block that has to end; when it is tried and refuses, the block is
    // full. Either way the old block is closed and the record starts the next one, so it is stored
    // once.
    if (BlockEnds(block) || !block.Add(record)) {
        CloseIndexedBlock(block, dataFile);
        block.Add(record);
        m_blockOpened = std::chrono::steady_clock::now();
    } else if (bWasEmpty) {
        // The age runs from the first record of a block, not from the closing of the one before.
        m_blockOpened = std::chrono::steady_clock::now();
    }
    // Takes effect on the next call: this record still belongs to the current block, and the
    // following one opens a new block.
    m_bClosePending = bCloseBlock;
}

void CHistoryIndexFile::StoreEntry(const SHistoryIndexEntry& entry, CKyvFile& dataFile)
{
    // Blocks closed out of time order are put in order when the index is closed.
    if (m_nStored > 0 && m_Index.upper_bound(entry.m_ullFirstTimeStamp) != m_Index.end())
        m_bStoredInOrder = false;
    platform::BinaryWriter writer;
    writer.Write(entry.m_ullFirstTimeStamp);
    writer.Write(entry.m_ullLastTimeStamp);
    writer.Write(entry.m_ullOffset);
    // Entries lie in the order of closing: with 24 bytes each, the third starts 48 bytes behind
    // the header.
    m_File.Seek(kHeaderLength + ULONGLONG{m_nStored} * kEntryLength);
    m_File.Write(writer.Data().data(), writer.Size());
    // Counted only once it is whole.
    const DWORD nCount = ++m_nStored;
    // Offset of the count: 8 bytes and the 16 of the GUID precede it. If writing stops before this
    // point, readers ignore the new entry and HasTornTail notices the extra length.
    m_File.Seek(24);
    m_File.Write(&nCount, sizeof nCount);
    history_points::Reach(history_points::kBlockIndexed);
    // There is no timer: the interval is checked when a block is stored, so syncs come no more
    // often than blocks do.
    if (std::chrono::steady_clock::now() - m_lastSync >= kSyncInterval)
        Sync(dataFile);
}

void CHistoryIndexFile::Sync(CKyvFile& dataFile)
{
    // Data first, so that the entries forced to disk next refer to blocks that are already there.
    dataFile.Sync();
    m_File.Sync();
    m_lastSync = std::chrono::steady_clock::now();
}

void CHistoryIndexFile::CloseIndexAndData(const std::function<void()>& closeBlock, CKyvFile& dataFile,
                                          const std::function<void()>& closeData)
{
    CHistoryFirstFailure failure;
    if (!IsWriteAccess(GetAccess())) {
        // A reader has no block to write and no index to sync.
        failure.Run(closeData);
        failure.Rethrow();
        return;
    }
    // The block must go first: closing it still writes to the data file and adds the last entry to
    // the index.
    failure.Run(closeBlock);
    failure.Run(closeData);
    failure.Run([&] {
        dataFile.Sync();
        // In this case the entries stored one by one already are the finished index. Otherwise
        // IndexBytes writes them all again in the order of m_Index, which is by time.
        if (m_bStoredInOrder) {
            m_File.Sync();
            return;
        }
        // Rewritten beside and renamed over: a close cut short leaves the entries as they were.
        if (!platform::WriteFileAtomically(m_File.GetFileSystemPath(), IndexBytes()))
            throw CKyvFileException(m_File.GetPath(), static_cast<DWORD>(errno != 0 ? errno : EIO));
    });
    failure.Rethrow();
}

bool CHistoryIndexFile::HasTornTail(CKyvFile& dataFile, ULONGLONG ullFirstBlock,
                                    const std::function<ULONGLONG(const SHistoryIndexEntry&)>& endOfBlock) const
{
    // Longer than its count accounts for: an entry was begun but not counted.
    if (m_File.GetLength() > m_ullIndexEnd)
        return true;
    ULONGLONG end = ullFirstBlock;
    if (!m_Index.empty()) {
        // Picks the block lying furthest back in the data file, which need not be the latest in
        // time, since blocks can be closed out of time order.
        const auto last = std::max_element(m_Index.begin(), m_Index.end(), [](const auto& a, const auto& b) {
            return a.second.m_ullOffset < b.second.m_ullOffset;
        });
        try {
            end = endOfBlock(last->second);
        } catch (const CKyvException&) {
            return false;   // a damaged block, not a cut one: its reads report it
        }
    }
    // Bytes behind the last indexed block belong to one that never got its entry. If that block
    // ends at 5000 and the file has 5200 bytes, the tail is torn; with an empty index anything
    // behind the header counts.
    return dataFile.GetLength() > end;
}

// --- CSignalTimeIndexFile

CSignalTimeIndexFile::CSignalTimeIndexFile(const std::wstring& strFolder, const GUID& guid, int nAccess,
                                           DWORD nPinType, const std::wstring& strIndexName,
                                           const std::wstring& strDataName)
    : CHistoryIndexFile(strFolder, guid, nAccess, strIndexName), m_nPinType(nPinType)
{
    // The base class has opened the index by now; the data file follows with the same access.
    m_pDataFile = std::make_unique<CSignalDataFile>(strFolder, guid, nAccess, strDataName);
}

CSignalTimeIndexFile::~CSignalTimeIndexFile()
{
    try {
        Close();
    } catch (...) {
        // Nothing can be reported from here; writers close the file themselves.
    }
}

void CSignalTimeIndexFile::AddSignal(const SSignalPtr& pSignal, bool bCloseBlock)
{
    AddToBlock(m_pDataFile->GetBlock(), pSignal, bCloseBlock, m_pDataFile->GetFile());
}

ULONGLONG CSignalTimeIndexFile::CloseBlock()
{
    return CloseIndexedBlock(m_pDataFile->GetBlock(), m_pDataFile->GetFile());
}

// Strict about the range, unlike GetRecords of the record index: a range that is reversed, starts
// before the first block or reaches past the recorded end throws instead of being cut down.
void CSignalTimeIndexFile::GetSignals(ULONGLONG ullFrom, ULONGLONG ullTo, std::list<SSignalPtr>& signals)
{
    if (m_Index.empty())
        throw CHistoryException(kHistoryInvalidTimestamp);
    const ULONGLONG recordedEnd = std::prev(m_Index.end())->second.m_ullLastTimeStamp;
    if (ullFrom > recordedEnd || ullTo > recordedEnd || ullFrom > ullTo)
        throw CHistoryException(kHistoryInvalidTimestamp);
    CIndex::const_iterator posFrom;
    CIndex::const_iterator posTo;
    if (!FindBlock(ullFrom, posFrom, EEqualKeys::First) || !FindBlock(ullTo, posTo, EEqualKeys::Last))
        throw CHistoryException(kHistoryInvalidTimestamp);

    CSignalDataBlock& block = m_pDataFile->GetBlock();
    std::vector<SSignalSegment> segments;
    const auto stop = std::next(posTo);
    for (auto it = posFrom; it != stop; ++it) {
        const SHistoryIndexEntry& entry = it->second;
        // Spares a read when the block is still loaded from an earlier request.
        if (!IsHeldBlock(block, entry))
            block.Load(entry);
        SSignalSegment segment;
        segment.m_pBlock = block.GetBlockData();
        // With blocks of times 0 to 99 and 100 to 199, a request for 40 to 150 takes the first
        // from the sample at 40 to its end, and the second from sample 0 to the one at 150. The
        // min covers a request that ends within its first block.
        if (it == posFrom) {
            segment.m_ullTimeStamp = ullFrom;
            segment.m_nFirst = block.GetSampleIndex(ullFrom);
            segment.m_nLast = block.GetSampleIndex(std::min(ullTo, entry.m_ullLastTimeStamp));
        } else {
            segment.m_ullTimeStamp = entry.m_ullFirstTimeStamp;
            segment.m_nFirst = 0;
            segment.m_nLast = block.GetSampleIndex(it == posTo ? ullTo : entry.m_ullLastTimeStamp);
        }
        segments.push_back(std::move(segment));
    }

    // One signal per run of segments of equal properties, never more samples than a signal counts.
    std::list<SSignalPtr> built;
    size_t start = 0;
    ULONGLONG count = 0;
    for (size_t i = 0; i < segments.size(); ++i) {
        const ULONGLONG n = segments[i].GetSampleCount();
        // Properties are compared with the first segment of the run. The test i > start keeps a
        // run from being empty, so BuildSignal gets at least one segment.
        const bool split = i > start && (!segments[i].m_pBlock->HasSameProperties(*segments[start].m_pBlock) ||
                                         count + n > 0xFFFFFFFFull);
        if (split) {
            built.push_back(CSignalDataBlock::BuildSignal(std::span(segments).subspan(start, i - start)));
            start = i;
            count = 0;
        }
        count += n;
    }
    if (!segments.empty())
        built.push_back(CSignalDataBlock::BuildSignal(std::span(segments).subspan(start)));
    // Moved over only when all signals are built, so an exception before this leaves the caller's
    // list as it was.
    signals.splice(signals.end(), built);
}

void CSignalTimeIndexFile::Close()
{
    if (m_bClosed)
        return;
    // Set first, so that the destructor does not repeat a Close that threw.
    m_bClosed = true;
    CloseIndexAndData([this] { CloseBlock(); }, m_pDataFile->GetFile(), [this] { m_pDataFile->Close(); });
}

bool CSignalTimeIndexFile::HasTornTail()
{
    CSignalDataBlock& block = m_pDataFile->GetBlock();
    // Lends the data file's block to the base class, which knows neither its type nor how to find
    // a stored block's end.
    return CHistoryIndexFile::HasTornTail(m_pDataFile->GetFile(), CSignalDataFile::kHeaderLength,
                                          [&block](const SHistoryIndexEntry& entry) { return block.StoredEndOf(entry); });
}

// --- CRecordTimeIndexFile

template <typename TRecord, typename TDataFile, DWORD kEmptyCode>
CRecordTimeIndexFile<TRecord, TDataFile, kEmptyCode>::CRecordTimeIndexFile(const std::wstring& strFolder,
                                                                           const GUID& guid, int nAccess,
                                                                           const std::wstring& strIndexName,
                                                                           const std::wstring& strDataName)
    : CHistoryIndexFile(strFolder, guid, nAccess, strIndexName)
{
    m_pDataFile = std::make_unique<TDataFile>(strFolder, guid, nAccess, strDataName);
}

template <typename TRecord, typename TDataFile, DWORD kEmptyCode>
CRecordTimeIndexFile<TRecord, TDataFile, kEmptyCode>::~CRecordTimeIndexFile()
{
    try {
        Close();
    } catch (...) {
        // Nothing can be reported from here; writers close the file themselves.
    }
}

template <typename TRecord, typename TDataFile, DWORD kEmptyCode>
void CRecordTimeIndexFile<TRecord, TDataFile, kEmptyCode>::AddRecord(const TRecord& record, bool bCloseBlock)
{
    AddToBlock(m_pDataFile->GetBlock(), record, bCloseBlock, m_pDataFile->GetFile());
}

template <typename TRecord, typename TDataFile, DWORD kEmptyCode>
ULONGLONG CRecordTimeIndexFile<TRecord, TDataFile, kEmptyCode>::CloseBlock()
{
    return CloseIndexedBlock(m_pDataFile->GetBlock(), m_pDataFile->GetFile());
}

template <typename TRecord, typename TDataFile, DWORD kEmptyCode>
void CRecordTimeIndexFile<TRecord, TDataFile, kEmptyCode>::GetRecords(ULONGLONG ullFrom, ULONGLONG ullTo,
                                                                      std::list<TRecord>& records)
{
    if (m_Index.empty())
        throw CHistoryException(kEmptyCode);
    // Cuts the request to what is recorded: with records from 100 to 500, a request for 0 to 1000
    // becomes 100 to 500. One for 600 to 700 becomes 600 to 500 and returns below without adding
    // anything.
    ullFrom = std::max(ullFrom, m_Index.begin()->second.m_ullFirstTimeStamp);
    ullTo = std::min(ullTo, std::prev(m_Index.end())->second.m_ullLastTimeStamp);
    CIndex::const_iterator posFrom;
    CIndex::const_iterator posTo;
    if (!FindBlock(ullFrom, posFrom, EEqualKeys::First) || !FindBlock(ullTo, posTo, EEqualKeys::Last))
        throw CHistoryException(kEmptyCode);
    if (ullFrom > ullTo)
        return;
    auto& block = m_pDataFile->GetBlock();
    const auto stop = std::next(posTo);
    for (auto it = posFrom; it != stop && it->second.m_ullFirstTimeStamp <= ullTo; ++it) {
        if (!IsHeldBlock(block, it->second))
            block.Load(it->second);
        // Gets the whole range for each block, which adds its matching records to the list;
        // records already in the list stay.
        block.GetRecords(ullFrom, ullTo, records);
    }
}

template <typename TRecord, typename TDataFile, DWORD kEmptyCode>
void CRecordTimeIndexFile<TRecord, TDataFile, kEmptyCode>::Close()
{
    if (m_bClosed)
        return;
    m_bClosed = true;
    // The same closing steps as for signals, with the block and data file of this record type.
    CloseIndexAndData([this] { CloseBlock(); }, m_pDataFile->GetFile(), [this] { m_pDataFile->Close(); });
}

template <typename TRecord, typename TDataFile, DWORD kEmptyCode>
bool CRecordTimeIndexFile<TRecord, TDataFile, kEmptyCode>::HasTornTail()
{
    auto& block = m_pDataFile->GetBlock();
    return CHistoryIndexFile::HasTornTail(m_pDataFile->GetFile(), TDataFile::kHeaderLength,
                                          [&block](const SHistoryIndexEntry& entry) { return block.StoredEndOf(entry); });
}

// The last argument is the code GetRecords throws when there is nothing to find, so callers can
// tell notifications (8) from parameter changes (9).
template class CRecordTimeIndexFile<SNotifData, CNotifDataFile, 8>;
template class CRecordTimeIndexFile<SParamData, CParamDataFile, 9>;
