/*
 * Packs time-ordered records into blocks of a data file and unpacks them again for queries by time
 * range. An object is in one of two states, told apart by m_bLoaded: Add fills it in memory until
 * Close writes it out, or Load fills it from the file for GetRecords. Add writes nothing when it
 * refuses a record; the block has to be closed before the same record can open the next one. Close
 * returns where that next block begins but leaves m_ullOffset as it is.
 */
#include "kzohistory/RecordDataBlocks.h"

#include "kzohistory/HistoryTestPoints.h"
#include "kzohistory/KyvException.h"
#include "kzohistory/KyvFile.h"
#include "platform/BinaryIO.h"

template <typename TRecord>
CRecordDataBlock<TRecord>::CRecordDataBlock(CKyvFile& file, DWORD nBlockHeaderLength, DWORD nRecordFixedLength,
                                            ULONGLONG ullOffset)
    : CHistoryBlock(file, ullOffset), m_nBlockHeaderLength(nBlockHeaderLength), m_nRecordFixedLength(nRecordFixedLength)
{
}

template <typename TRecord>
bool CRecordDataBlock<TRecord>::Add(const TRecord& record)
{
    if (IsEmpty() || m_bLoaded) {
        m_records.clear();
        m_bLoaded = false;
        m_Framing = {};
        m_pEntry = std::make_unique<SHistoryIndexEntry>();
        m_pEntry->m_ullFirstTimeStamp = record.m_ullTimeStamp;
        m_pEntry->m_ullOffset = m_ullOffset;
    } else if (m_Framing.m_nRawLength >= kFullLength) {
        // Fullness is judged before the new record is counted, so a block one byte under
        // kFullLength still takes a whole record and ends above the limit.
        return false;
    }
    m_pEntry->m_ullLastTimeStamp = record.m_ullTimeStamp;
    m_Framing.m_nRawLength += record.GetDataSize();
    m_records.push_back(record);
    return true;
}

template <typename TRecord>
ULONGLONG CRecordDataBlock<TRecord>::Close()
{
    if (IsEmpty())
        return 0;
    ULONGLONG next = m_ullOffset + kHeaderLength;
    if (m_bLoaded || !IsWriteAccess(m_pFile->GetAccess())) {
        next += PayloadBytes(m_Framing);
    } else {
        platform::BinaryWriter raw;
        for (const TRecord& record : m_records)
            record.Write(raw);
        // The payload goes first, 16 bytes past the block's start, because the lengths in the
        // header are known only once WritePayload has returned. For a block at 1000 whose
        // PayloadBytes gives 300, the payload starts at 1016 and the next block at 1316.
        m_pFile->Seek(m_ullOffset + kHeaderLength);
        m_Framing = WritePayload(raw.Data());
        next += PayloadBytes(m_Framing);
        history_points::Reach(history_points::kBlockPayloadWritten);

        platform::BinaryWriter header;
        header.Write(m_Framing.m_nCompressed);
        header.Write(m_Framing.m_nStoredLength);
        header.Write(m_Framing.m_nRawLength);
        header.Write(DWORD{0});
        m_pFile->Seek(m_ullOffset);
        m_pFile->Write(header.Data().data(), header.Size());
    }
    m_records.clear();
    m_pEntry.reset();
    m_Framing = {};
    m_bLoaded = false;
    return next;
}

template <typename TRecord>
void CRecordDataBlock<TRecord>::Load(const SHistoryIndexEntry& entry)
{
    // Another entry naming the block already held: its records are those bytes again.
    if (m_bLoaded && m_pEntry && m_ullOffset == entry.m_ullOffset) {
        *m_pEntry = entry;
        return;
    }
    // The block being filled is finished before another is read in its place.
    if (!m_bLoaded && !IsEmpty())
        Close();
    m_records.clear();
    m_pEntry.reset();
    m_Framing = {};
    m_bLoaded = false;

    if (m_nBlockHeaderLength < kHeaderLength)
        m_pFile->ThrowEndOfFile();
    m_pFile->Seek(entry.m_ullOffset);
    m_pFile->RequireRemaining(m_nBlockHeaderLength);
    // The header is read at the full length the file states, so the file position ends up at the
    // payload even when the header is longer than the 12 bytes used here.
    std::vector<uint8_t> headerBytes(m_nBlockHeaderLength);
    m_pFile->Read(headerBytes.data(), headerBytes.size());
    platform::BinaryReader header(headerBytes);
    SHistoryPayloadFraming framing;
    header.Read(framing.m_nCompressed);
    header.Read(framing.m_nStoredLength);
    header.Read(framing.m_nRawLength);

    const std::vector<uint8_t> raw = ReadPayload(framing);
    std::vector<TRecord> records;
    platform::BinaryReader reader(raw);
    while (reader.Remaining() > 0) {
        TRecord record;
        if (!record.Read(reader, m_nRecordFixedLength))
            throw CHistoryException(7);
        records.push_back(std::move(record));
    }

    // The members are filled only after every record was parsed; a throw above leaves the block
    // without records or entry.
    m_records = std::move(records);
    m_Framing = framing;
    m_pEntry = std::make_unique<SHistoryIndexEntry>(entry);
    m_ullOffset = entry.m_ullOffset;
    m_bLoaded = true;
}

template <typename TRecord>
ULONGLONG CRecordDataBlock<TRecord>::StoredEndOf(const SHistoryIndexEntry& entry)
{
    if (m_nBlockHeaderLength < kHeaderLength)
        m_pFile->ThrowEndOfFile();
    m_pFile->Seek(entry.m_ullOffset);
    m_pFile->RequireRemaining(m_nBlockHeaderLength);
    SHistoryPayloadFraming framing;
    DWORD fields[3] = {};
    m_pFile->Read(fields, sizeof fields);
    framing.m_nCompressed = fields[0];
    framing.m_nStoredLength = fields[1];
    framing.m_nRawLength = fields[2];
    return entry.m_ullOffset + m_nBlockHeaderLength + PayloadBytes(framing);
}

template <typename TRecord>
void CRecordDataBlock<TRecord>::GetRecords(ULONGLONG ullFrom, ULONGLONG ullTo, std::list<TRecord>& records) const
{
    for (const TRecord& record : m_records) {
        // Leaving early relies on the records being in time order. With stamps 10, 20, 20, 30 and
        // a range of 20 to 20, both middle records are appended.
        if (record.m_ullTimeStamp > ullTo)
            break;
        if (record.m_ullTimeStamp >= ullFrom)
            records.push_back(record);
    }
}

// The member functions are defined here and not in the header, so another record type needs its
// own instantiation.
template class CRecordDataBlock<SNotifData>;
template class CRecordDataBlock<SParamData>;
