#pragma once
// The pixel-to-time index of one data page in a history folder: runs of pixels (first pixel,
// its time stamp, the time per pixel), grouped in blocks of up to 4 MiB and blocks in collections
// of 64, so that a lookup reads one collection's block headers and one block's runs.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "kzohistory/HistoryBlock.h"
#include "kzohistory/HistoryFile.h"
#include "kzohistory/HistoryRecords.h"

// One run as stored (24 bytes).
struct SPixelTimeRunEntry {
    int32_t m_nPixel = 0;             // first pixel of the run
    DWORD m_nReserved = 0;
    ULONGLONG m_ullTimeStamp = 0;     // of that pixel
    ULONGLONG m_ullTimePerPixel = 0;
};
static_assert(sizeof(SPixelTimeRunEntry) == 24);
static_assert(offsetof(SPixelTimeRunEntry, m_ullTimeStamp) == 8);
static_assert(offsetof(SPixelTimeRunEntry, m_ullTimePerPixel) == 16);

// Base of a block and of a collection: a part of the index file at an offset.
class CPagePixelHistoryBlock : public CHistoryBlockBase {
public:
    CPagePixelHistoryBlock(CKyvFile& file, ULONGLONG ullOffset, bool bWritable)
        : CHistoryBlockBase(file, ullOffset), m_bWritable(bWritable)
    {
    }

protected:
    bool m_bWritable;
};

class CPagePixelTimeIndexBlock : public CPagePixelHistoryBlock {
public:
    static constexpr DWORD kHeaderLength = 32;
    static constexpr DWORD kEntryLength = 24;
    static constexpr DWORD kFullLength = 0x400000;

    struct SHeader {
        DWORD m_nCompressed = 0;
        DWORD m_nStoredLength = 0;
        DWORD m_nRawLength = 0;
        DWORD m_nReserved = 0;
        DWORD m_nEntries = 0;
        int32_t m_nFirstPixel = 0;
        ULONGLONG m_ullPayloadOffset = 0;
    };
    static_assert(sizeof(SHeader) == kHeaderLength);

    // A new block (writing) with its header slot and payload offset, keyed by the first pixel.
    CPagePixelTimeIndexBlock(CKyvFile& file, ULONGLONG ullHeaderOffset, ULONGLONG ullPayloadOffset, int32_t nKey,
                             bool bWritable);
    // A stored block from its header.
    CPagePixelTimeIndexBlock(CKyvFile& file, ULONGLONG ullHeaderOffset, const SHeader& header, DWORD nEntryLength);
    ~CPagePixelTimeIndexBlock() override = default;

    // False when the block is full. A record without the new-run flag stores nothing.
    bool AddPixelTime(const SRTPixel2TimeInfo& info);
    // Reads and decompresses the payload into the entries.
    virtual void LoadEntries();
    // When writable: writes the payload, then the header. Frees the entries. Returns the end of
    // the payload.
    virtual ULONGLONG Close();
    // The run with the greatest first pixel not above p.
    bool FindEntry(int32_t nPixel, SPixelTimeRunEntry& entry) const;

    // Tests: blocks are full at this raw length instead of 4 MiB; nullopt restores it.
    static void SetFullLengthForTesting(std::optional<DWORD> nLength);

    int32_t GetFirstPixel() const;

private:
    SHeader m_Header;
    std::map<int32_t, SPixelTimeRunEntry> m_Entries;
    ULONGLONG m_ullHeaderOffset;
    DWORD m_nEntryLength = kEntryLength;
};

class CPagePixelTimeIndexBlockCollection : public CPagePixelHistoryBlock {
public:
    static constexpr DWORD kHeaderLength = 16;
    static constexpr DWORD kMaxBlocks = 64;
    static constexpr DWORD kPayloadStart = kHeaderLength + kMaxBlocks * CPagePixelTimeIndexBlock::kHeaderLength;

    struct SHeader {
        DWORD m_nBlocks = 0;
        int32_t m_nFirstPixel = 0;
        ULONGLONG m_ullNextOffset = 0;
    };
    static_assert(sizeof(SHeader) == kHeaderLength);

    CPagePixelTimeIndexBlockCollection(CKyvFile& file, ULONGLONG ullOffset, int32_t nKey, bool bWritable);
    CPagePixelTimeIndexBlockCollection(CKyvFile& file, ULONGLONG ullOffset, const SHeader& header,
                                       DWORD nBlockHeaderLength, DWORD nEntryLength);
    ~CPagePixelTimeIndexBlockCollection() override;

    // False when its 64 blocks are full.
    bool AddPixelTime(const SRTPixel2TimeInfo& info);
    // Reads the block headers (reading).
    void LoadBlockHeaders();
    // Closes the current block and, when writable, writes the header; returns the end of the last
    // payload, where the next collection begins.
    ULONGLONG Close();
    // The run for p; throws code 5 when no block covers it.
    SPixelTimeRunEntry FindEntry(int32_t nPixel);

    const SHeader& GetHeader() const { return m_Header; }

private:
    using CBlocks = std::multimap<int32_t, std::unique_ptr<CPagePixelTimeIndexBlock>>;

    CPagePixelTimeIndexBlock& NewBlock(ULONGLONG ullPayloadOffset, int32_t nKey);

    SHeader m_Header;
    CBlocks m_Blocks;                                   // by first pixel; equal keys in the order added
    CPagePixelTimeIndexBlock* m_pCurrent = nullptr;     // one of m_Blocks
    DWORD m_nBlockHeaderLength = CPagePixelTimeIndexBlock::kHeaderLength;
    DWORD m_nEntryLength = CPagePixelTimeIndexBlock::kEntryLength;
    bool m_bClosed = false;
};

class CPagePixel2TimeIndexFile : public CHistoryIndexFileBase {
public:
    static constexpr DWORD kHeaderLength = 72;

    struct SHeader {
        DWORD m_nHeaderLength = kHeaderLength;
        DWORD m_nReserved1 = 0;
        GUID m_Guid;
        DWORD m_nMajor = 1;
        DWORD m_nMinor = 1;
        ULONGLONG m_ullFirstCollection = 0;
        ULONGLONG m_ullReserved2 = 0;
        DWORD m_nCollectionHeaderLength = CPagePixelTimeIndexBlockCollection::kHeaderLength;
        DWORD m_nCollections = 0;
        DWORD m_nBlockHeaderLength = CPagePixelTimeIndexBlock::kHeaderLength;
        DWORD m_nEntryLength = CPagePixelTimeIndexBlock::kEntryLength;
        DWORD m_nStringCount = 1;
        DWORD m_nReserved3 = 0;
    };
    static_assert(sizeof(SHeader) == kHeaderLength);
    static_assert(offsetof(SHeader, m_ullFirstCollection) == 32);
    static_assert(offsetof(SHeader, m_nCollections) == 52);
    static_assert(offsetof(SHeader, m_nStringCount) == 64);

    // Opens the page's index file; only mode 1 (reading) reads the header and the collection chain.
    CPagePixel2TimeIndexFile(const std::wstring& strFolder, const std::wstring& strFileName, const GUID& guid,
                             int nAccess);
    ~CPagePixel2TimeIndexFile() override;

    void AddPixelTime(const SRTPixel2TimeInfo& info);
    // The pixel's time stamp, extrapolated from its run; the run is copied to entry. Throws code
    // 5 ("Invalid pixel") for a pixel before the first run.
    ULONGLONG GetTime(int32_t nPixel, SPixelTimeRunEntry& entry);
    // When writing: the current collection, then the file header; once. Throws on failure.
    void Close();

private:
    using CCollections = std::multimap<int32_t, std::unique_ptr<CPagePixelTimeIndexBlockCollection>>;

    void ReadHeaderAndChain();
    CPagePixelTimeIndexBlockCollection& NewCollection(ULONGLONG ullOffset, int32_t nKey);
    ULONGLONG FirstCollectionOffset() const;

    SHeader m_Header;
    std::wstring m_strHeader;                                 // written empty
    CCollections m_Collections;                               // by first pixel; equal keys in the order added
    CPagePixelTimeIndexBlockCollection* m_pCurrent = nullptr; // one of m_Collections
    bool m_bClosed = false;
};
