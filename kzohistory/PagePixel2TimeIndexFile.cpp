/*
 * Stores the times of a page's pixels as runs and finds them again through three levels: the file
 * holds collections, a collection blocks, a block runs. When writing, a record goes down to the
 * current block; a full block or collection is closed, and the end offset its Close returns is
 * where the next one starts. When reading, opening loads the collection headers, and a lookup then
 * loads one collection's block headers and one block's runs, with m_pCurrent marking what is
 * loaded. Headers are written on closing, the file header last, so a written index is complete
 * only after Close.
 */
#include "kzohistory/PagePixel2TimeIndexFile.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <vector>

#include "kzohistory/KyvException.h"
#include "platform/BinaryIO.h"

namespace {

constexpr DWORD kPixelIndexInvalidPixel = 5;

// Read again on each new run, so a changed limit also applies to a block that is already being
// filled.
std::atomic<DWORD> g_nPixelIndexFullLength{CPagePixelTimeIndexBlock::kFullLength};

// The entry with the greatest key not above p; among equal keys the one added last, so that a
// block or collection that starts on a pixel already keyed still finds its newest runs.
template <typename TMap>
auto PixelIndexFloor(TMap& map, int32_t nPixel)
{
    // With keys 0, 100, 100, 250 and pixel 100 this stops at 250, and the step back gives the
    // second 100. An empty map, or a pixel below the first key, ends at begin() and throws.
    auto pos = map.upper_bound(nPixel);
    if (pos == map.begin())
        throw CHistoryException(kPixelIndexInvalidPixel);
    return std::prev(pos);
}

template <typename T>
T ReadPixelIndexRecord(CKyvFile& file, ULONGLONG ullOffset)
{
    T record{};
    file.Seek(ullOffset);
    file.RequireRemaining(sizeof record);
    file.Read(&record, sizeof record);
    return record;
}

}  // namespace

// --- CPagePixelTimeIndexBlock

CPagePixelTimeIndexBlock::CPagePixelTimeIndexBlock(CKyvFile& file, ULONGLONG ullHeaderOffset, ULONGLONG ullPayloadOffset,
                                                   int32_t nKey, bool bWritable)
    : CPagePixelHistoryBlock(file, ullPayloadOffset, bWritable), m_ullHeaderOffset(ullHeaderOffset)
{
    // The key stays in the header as the first pixel for a block that is closed without any run.
    m_Header.m_nFirstPixel = nKey;
    m_Header.m_ullPayloadOffset = ullPayloadOffset;
}

CPagePixelTimeIndexBlock::CPagePixelTimeIndexBlock(CKyvFile& file, ULONGLONG ullHeaderOffset, const SHeader& header,
                                                   DWORD nEntryLength)
    : CPagePixelHistoryBlock(file, header.m_ullPayloadOffset, false),
      m_Header(header),
      m_ullHeaderOffset(ullHeaderOffset),
      m_nEntryLength(nEntryLength)
{
}

bool CPagePixelTimeIndexBlock::AddPixelTime(const SRTPixel2TimeInfo& info)
{
    // A record that continues the running run stores nothing, so it never fills a block: were
    // it to start the next one, that block would hold no run for the pixels it is keyed by.
    if (!info.m_bNewRun)
        return true;
    // The check comes before the insertion, so the last run may pass the limit: 174762 runs take
    // 4194288 bytes, one more is let in, and the block is full at 174763 runs or 4194312 bytes.
    if (m_Entries.size() * kEntryLength >= g_nPixelIndexFullLength.load())
        return false;
    SPixelTimeRunEntry entry;
    entry.m_nPixel = info.m_Info.nPixel;
    entry.m_ullTimeStamp = info.m_Info.ullTimeStamp;
    entry.m_ullTimePerPixel = info.m_Info.ullTimePerPixel;
    // A pixel that already has a run in this block keeps it; the later record is ignored but still
    // reported as added.
    m_Entries.try_emplace(entry.m_nPixel, entry);
    return true;
}

void CPagePixelTimeIndexBlock::LoadEntries()
{
    m_Entries.clear();
    // Multiplied in 64 bits, so that a large entry count cannot wrap round to a matching raw
    // length.
    if (ULONGLONG{m_Header.m_nEntries} * m_nEntryLength != m_Header.m_nRawLength)
        throw CHistoryException(7);
    m_pFile->Seek(m_Header.m_ullPayloadOffset);
    const SHistoryPayloadFraming framing{m_Header.m_nCompressed, m_Header.m_nStoredLength, m_Header.m_nRawLength};
    const std::vector<uint8_t> raw = ReadPayload(framing);
    for (DWORD i = 0; i < m_Header.m_nEntries; ++i) {
        SPixelTimeRunEntry entry;
        // The stride is the entry length stored in the file, while only the 24 known bytes are
        // copied: with a stored length of 32, entry 2 starts at byte 64.
        std::memcpy(&entry, raw.data() + ULONGLONG{i} * m_nEntryLength, sizeof entry);
        m_Entries.try_emplace(entry.m_nPixel, entry);
    }
}

ULONGLONG CPagePixelTimeIndexBlock::Close()
{
    // A stored block, or one already written, has nothing to write; its end is worked out from the
    // header, so closing twice gives the same offset.
    if (!m_bWritable) {
        m_Entries.clear();
        return m_Header.m_ullPayloadOffset + PayloadBytes({m_Header.m_nCompressed, m_Header.m_nStoredLength,
                                                           m_Header.m_nRawLength});
    }
    platform::BinaryWriter payload;
    for (const auto& [pixel, entry] : m_Entries)
        payload.Write(entry);
    m_pFile->Seek(m_Header.m_ullPayloadOffset);
    // The payload goes first because its stored length is known only after writing and the header
    // has to record it.
    const SHistoryPayloadFraming framing = WritePayload(payload.Data());
    m_Header.m_nCompressed = framing.m_nCompressed;
    m_Header.m_nStoredLength = framing.m_nStoredLength;
    m_Header.m_nRawLength = framing.m_nRawLength;
    m_Header.m_nEntries = static_cast<DWORD>(m_Entries.size());
    // Taken before the entries are cleared. It is the lowest pixel, not the first added: a block
    // keyed 100 that later got a run at 80 stores 80.
    m_Header.m_nFirstPixel = GetFirstPixel();
    m_pFile->Seek(m_ullHeaderOffset);
    m_pFile->Write(&m_Header, sizeof m_Header);
    m_Entries.clear();
    m_bWritable = false;   // written for good
    return m_Header.m_ullPayloadOffset + PayloadBytes(framing);
}

void CPagePixelTimeIndexBlock::SetFullLengthForTesting(std::optional<DWORD> nLength)
{
    g_nPixelIndexFullLength = nLength.value_or(kFullLength);
}

bool CPagePixelTimeIndexBlock::FindEntry(int32_t nPixel, SPixelTimeRunEntry& entry) const
{
    auto pos = m_Entries.upper_bound(nPixel);
    if (pos == m_Entries.begin())
        return false;
    // A run has no stored end, so a pixel beyond the last run is answered with that last run.
    entry = std::prev(pos)->second;
    return true;
}

int32_t CPagePixelTimeIndexBlock::GetFirstPixel() const
{
    return m_Entries.empty() ? m_Header.m_nFirstPixel : m_Entries.begin()->first;
}

// --- CPagePixelTimeIndexBlockCollection

CPagePixelTimeIndexBlockCollection::CPagePixelTimeIndexBlockCollection(CKyvFile& file, ULONGLONG ullOffset, int32_t nKey,
                                                                       bool bWritable)
    : CPagePixelHistoryBlock(file, ullOffset, bWritable)
{
    m_Header.m_nFirstPixel = nKey;
}

CPagePixelTimeIndexBlockCollection::CPagePixelTimeIndexBlockCollection(CKyvFile& file, ULONGLONG ullOffset,
                                                                       const SHeader& header, DWORD nBlockHeaderLength,
                                                                       DWORD nEntryLength)
    : CPagePixelHistoryBlock(file, ullOffset, false),
      m_Header(header),
      m_nBlockHeaderLength(nBlockHeaderLength),
      m_nEntryLength(nEntryLength)
{
}

CPagePixelTimeIndexBlockCollection::~CPagePixelTimeIndexBlockCollection() = default;

CPagePixelTimeIndexBlock& CPagePixelTimeIndexBlockCollection::NewBlock(ULONGLONG ullPayloadOffset, int32_t nKey)
{
    // Uses the count before it is raised: in a collection at 1000, the fourth block gets the
    // header slot at 1000 + 16 + 3 * 32 = 1112.
    const ULONGLONG headerOffset = m_ullOffset + kHeaderLength + ULONGLONG{m_Header.m_nBlocks} * m_nBlockHeaderLength;
    auto block = std::make_unique<CPagePixelTimeIndexBlock>(*m_pFile, headerOffset, ullPayloadOffset, nKey, m_bWritable);
    m_pCurrent = block.get();
    m_Blocks.emplace(nKey, std::move(block));
    ++m_Header.m_nBlocks;
    return *m_pCurrent;
}

bool CPagePixelTimeIndexBlockCollection::AddPixelTime(const SRTPixel2TimeInfo& info)
{
    // The first payload starts behind the slots for all 64 headers, 2064 bytes into the
    // collection, so headers can be filled in later without moving data.
    if (m_pCurrent == nullptr)
        NewBlock(m_ullOffset + kPayloadStart, info.m_Info.nPixel);
    if (m_pCurrent->AddPixelTime(info))
        return true;
    // The last block stays open here; the file closes it through the collection's Close before it
    // starts another collection.
    if (m_Header.m_nBlocks >= kMaxBlocks)
        return false;
    const ULONGLONG end = m_pCurrent->Close();
    return NewBlock(end, info.m_Info.nPixel).AddPixelTime(info);
}

void CPagePixelTimeIndexBlockCollection::LoadBlockHeaders()
{
    // Built afresh on each load, because Close drops the blocks when a lookup moves on to another
    // collection.
    m_Blocks.clear();
    m_pCurrent = nullptr;
    if (m_Header.m_nBlocks > kMaxBlocks)
        m_pFile->ThrowEndOfFile();
    for (DWORD i = 0; i < m_Header.m_nBlocks; ++i) {
        const ULONGLONG headerOffset = m_ullOffset + kHeaderLength + ULONGLONG{i} * m_nBlockHeaderLength;
        const auto header = ReadPixelIndexRecord<CPagePixelTimeIndexBlock::SHeader>(*m_pFile, headerOffset);
        m_Blocks.emplace(header.m_nFirstPixel,
                         std::make_unique<CPagePixelTimeIndexBlock>(*m_pFile, headerOffset, header, m_nEntryLength));
    }
}

ULONGLONG CPagePixelTimeIndexBlockCollection::Close()
{
    ULONGLONG end = m_ullOffset + kPayloadStart;
    // For a reader this only frees the loaded runs, and the returned end is that of the loaded
    // block, not of the collection.
    if (m_pCurrent != nullptr)
        end = m_pCurrent->Close();
    if (!m_bWritable) {
        m_Blocks.clear();
        m_pCurrent = nullptr;
        return end;
    }
    if (!m_Blocks.empty()) {
        // Runs need not arrive in pixel order, so the lowest pixel may sit in a later block.
        // Blocks closed earlier have lost their entries and answer from the first pixel kept in
        // their headers.
        int32_t first = m_Blocks.begin()->second->GetFirstPixel();
        for (const auto& [key, block] : m_Blocks)
            first = std::min(first, block->GetFirstPixel());
        m_Header.m_nFirstPixel = first;
    }
    m_Header.m_ullNextOffset = end;
    m_pFile->Seek(m_ullOffset);
    m_pFile->Write(&m_Header, sizeof m_Header);
    m_Blocks.clear();
    m_pCurrent = nullptr;
    m_bWritable = false;
    return end;
}

SPixelTimeRunEntry CPagePixelTimeIndexBlockCollection::FindEntry(int32_t nPixel)
{
    CPagePixelTimeIndexBlock* block = PixelIndexFloor(m_Blocks, nPixel)->second.get();
    if (block != m_pCurrent) {
        if (m_pCurrent != nullptr)
            m_pCurrent->Close();
        // Cleared before loading, so that if LoadEntries throws, the next lookup does not take a
        // partly loaded block for the current one.
        m_pCurrent = nullptr;
        block->LoadEntries();
        m_pCurrent = block;
    }
    SPixelTimeRunEntry entry;
    if (!block->FindEntry(nPixel, entry))
        throw CHistoryException(kPixelIndexInvalidPixel);
    return entry;
}

// --- CPagePixel2TimeIndexFile

CPagePixel2TimeIndexFile::CPagePixel2TimeIndexFile(const std::wstring& strFolder, const std::wstring& strFileName,
                                                   const GUID& guid, int nAccess)
    : CHistoryIndexFileBase(strFolder, strFileName, nAccess)
{
    m_Header.m_Guid = guid;
    m_Header.m_ullFirstCollection = FirstCollectionOffset();
    // Reading replaces the GUID and offset set above with the stored header.
    if (nAccess == FILE_ACCESS_READ)
        ReadHeaderAndChain();
}

CPagePixel2TimeIndexFile::~CPagePixel2TimeIndexFile()
{
    try {
        Close();
    } catch (...) {
        // Nothing can be reported from here; the writer closes the file itself.
    }
}

ULONGLONG CPagePixel2TimeIndexFile::FirstCollectionOffset() const
{
    // The fixed header, 4 bytes, and two bytes for each character of the header string; with an
    // empty string the first collection lies at 76.
    return kHeaderLength + 4 + 2 * ULONGLONG{m_strHeader.size()};
}

void CPagePixel2TimeIndexFile::ReadHeaderAndChain()
{
    const std::vector<uint8_t> bytes = ReadHeaderBytes(kHeaderLength);
    std::memcpy(&m_Header, bytes.data(), sizeof m_Header);
    // Longer records than the ones known here are accepted, since the stored lengths serve as
    // strides; shorter ones would make the reads run into the next record.
    if (m_Header.m_nCollectionHeaderLength < CPagePixelTimeIndexBlockCollection::kHeaderLength ||
        m_Header.m_nBlockHeaderLength < CPagePixelTimeIndexBlock::kHeaderLength ||
        m_Header.m_nEntryLength < CPagePixelTimeIndexBlock::kEntryLength)
        m_File.ThrowEndOfFile();
    for (DWORD i = 0; i < m_Header.m_nStringCount; ++i) {
        std::wstring text;
        m_File.ReadString(text);
        if (i == 0)
            m_strHeader = std::move(text);
    }
    // Each collection lies after the one before it, so a crafted chain cannot loop.
    ULONGLONG offset = m_Header.m_ullFirstCollection;
    ULONGLONG previous = 0;
    for (DWORD i = 0; i < m_Header.m_nCollections; ++i) {
        if (i > 0 && offset <= previous)
            m_File.ThrowEndOfFile();
        const auto header = ReadPixelIndexRecord<CPagePixelTimeIndexBlockCollection::SHeader>(m_File, offset);
        m_Collections.emplace(header.m_nFirstPixel, std::make_unique<CPagePixelTimeIndexBlockCollection>(
                                                        m_File, offset, header, m_Header.m_nBlockHeaderLength,
                                                        m_Header.m_nEntryLength));
        previous = offset;
        offset = header.m_ullNextOffset;
    }
}

CPagePixelTimeIndexBlockCollection& CPagePixel2TimeIndexFile::NewCollection(ULONGLONG ullOffset, int32_t nKey)
{
    auto collection = std::make_unique<CPagePixelTimeIndexBlockCollection>(m_File, ullOffset, nKey,
                                                                           IsWriteAccess(GetAccess()));
    m_pCurrent = collection.get();
    m_Collections.emplace(nKey, std::move(collection));
    ++m_Header.m_nCollections;
    return *m_pCurrent;
}

void CPagePixel2TimeIndexFile::AddPixelTime(const SRTPixel2TimeInfo& info)
{
    if (m_pCurrent == nullptr)
        NewCollection(FirstCollectionOffset(), info.m_Info.nPixel);
    if (m_pCurrent->AddPixelTime(info))
        return;
    // The collection's length is known only once its last payload is written, so the next one can
    // be placed only after this Close.
    const ULONGLONG end = m_pCurrent->Close();
    NewCollection(end, info.m_Info.nPixel).AddPixelTime(info);
}

ULONGLONG CPagePixel2TimeIndexFile::GetTime(int32_t nPixel, SPixelTimeRunEntry& entry)
{
    // Looking up would make an older collection current and end the one being written.
    if (IsWriteAccess(GetAccess()))
        throw CHistoryException(kPixelIndexInvalidPixel);
    CPagePixelTimeIndexBlockCollection* collection = PixelIndexFloor(m_Collections, nPixel)->second.get();
    if (collection != m_pCurrent) {
        if (m_pCurrent != nullptr)
            m_pCurrent->Close();
        // As in the collection's FindEntry, nothing counts as loaded until the block headers have
        // been read without an exception.
        m_pCurrent = nullptr;
        collection->LoadBlockHeaders();
        m_pCurrent = collection;
    }
    entry = collection->FindEntry(nPixel);
    // The run starts at or before the pixel, so the difference is not negative; 64 bits keep it
    // from overflowing when the two lie far apart on either side of zero.
    const auto steps = static_cast<ULONGLONG>(LONGLONG{nPixel} - entry.m_nPixel);
    // A run at pixel 100 with time stamp 5000 and 20 per pixel gives 5000 + 3 * 20 = 5060 for
    // pixel 103.
    return entry.m_ullTimeStamp + steps * entry.m_ullTimePerPixel;
}

void CPagePixel2TimeIndexFile::Close()
{
    if (m_bClosed)
        return;
    // Set before the work, so that the destructor does not repeat a Close that threw.
    m_bClosed = true;
    if (!IsWriteAccess(GetAccess()))
        return;
    if (m_pCurrent != nullptr)
        m_pCurrent->Close();
    // The header waits until the last collection is closed, and the string is written directly
    // behind it, in the space that FirstCollectionOffset left free.
    m_Header.m_ullFirstCollection = FirstCollectionOffset();
    m_File.Seek(0);
    m_File.Write(&m_Header, sizeof m_Header);
    m_File.WriteString(m_strHeader);
}
