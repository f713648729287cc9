#pragma once
// Blocks of the notification and parameter-change data files: records serialised one after the
// other in time order behind a 16-byte header.

#include <list>
#include <vector>

#include "kzohistory/HistoryBlock.h"
#include "kzohistory/HistoryRecords.h"

template <typename TRecord>
class CRecordDataBlock : public CHistoryBlock {
public:
    static constexpr DWORD kHeaderLength = 16;

    // Lengths from the data file's header: at least 16 and 24.
    CRecordDataBlock(CKyvFile& file, DWORD nBlockHeaderLength, DWORD nRecordFixedLength, ULONGLONG ullOffset);

    // Takes a copy of the record unless the block is full.
    bool Add(const TRecord& record);
    // Writes a block that was filled (file opened for writing), empties it and returns where the
    // next block begins; 0 for an empty block.
    ULONGLONG Close();
    // Reads the block of the entry, closing the one being filled first; an entry naming the
    // block already loaded only replaces its entry.
    void Load(const SHistoryIndexEntry& entry);
    // Where the stored block of the entry ends, from its header alone.
    ULONGLONG StoredEndOf(const SHistoryIndexEntry& entry);
    // Appends the records with from <= time stamp <= to, in order.
    void GetRecords(ULONGLONG ullFrom, ULONGLONG ullTo, std::list<TRecord>& records) const;

private:
    SHistoryPayloadFraming m_Framing;
    std::vector<TRecord> m_records;
    DWORD m_nBlockHeaderLength;
    DWORD m_nRecordFixedLength;
    bool m_bLoaded = false;   // read from the file: never written back
};

class CNotifDataBlock : public CRecordDataBlock<SNotifData> {
public:
    using CRecordDataBlock::CRecordDataBlock;
};

class CParamDataBlock : public CRecordDataBlock<SParamData> {
public:
    using CRecordDataBlock::CRecordDataBlock;
};

extern template class CRecordDataBlock<SNotifData>;
extern template class CRecordDataBlock<SParamData>;
