#pragma once
// A block of a history data file: consecutive records of one stream, written once when closed,
// zlib-compressed when large, found again through its entry in the time index.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/WinTypes.h"

class CHistoryCompressor;
class CKyvFile;

// One entry of a time-index file (24 bytes stored).
struct SHistoryIndexEntry {
    ULONGLONG m_ullFirstTimeStamp = 0;   // of the block's first record or sample
    ULONGLONG m_ullLastTimeStamp = 0;    // of its last record or sample
    ULONGLONG m_ullOffset = 0;           // of the block in the data file

    friend bool operator==(const SHistoryIndexEntry&, const SHistoryIndexEntry&) = default;
};
static_assert(sizeof(SHistoryIndexEntry) == 24);
static_assert(offsetof(SHistoryIndexEntry, m_ullLastTimeStamp) == 8);
static_assert(offsetof(SHistoryIndexEntry, m_ullOffset) == 16);

// How a block's payload lies on disk.
struct SHistoryPayloadFraming {
    DWORD m_nCompressed = 0;     // 1: zlib data follows
    DWORD m_nStoredLength = 0;   // bytes of zlib data when compressed, else 0
    DWORD m_nRawLength = 0;      // bytes before compression
};

class CHistoryBlockBase {
public:
    // A block takes records while its raw length is below this.
    static constexpr DWORD kFullLength = 0x800000;
    // Larger payloads are compressed.
    static constexpr DWORD kCompressAbove = 10240;
    // What a reader accepts: no block of the system comes near it, and zlib inflates at most
    // about 1032 times.
    static constexpr DWORD kMaxRawLength = 64u << 20;
    static constexpr DWORD kMaxInflation = 1032;

    CHistoryBlockBase(CKyvFile& file, ULONGLONG ullOffset) : m_pFile(&file), m_ullOffset(ullOffset) {}
    virtual ~CHistoryBlockBase() = default;
    CHistoryBlockBase(const CHistoryBlockBase&) = delete;
    CHistoryBlockBase& operator=(const CHistoryBlockBase&) = delete;

    ULONGLONG GetOffset() const { return m_ullOffset; }
    void SetOffset(ULONGLONG ullOffset) { m_ullOffset = ullOffset; }
    // Writers that have a compression pool (not owned); null compresses on the writing thread.
    void SetCompressor(CHistoryCompressor* pCompressor) { m_pCompressor = pCompressor; }

protected:
    // Writes the raw bytes at the file's position, compressed above kCompressAbove; returns the
    // framing, whose payload length is what was written. Throws code 6 when zlib fails.
    SHistoryPayloadFraming WritePayload(std::span<const uint8_t> raw);
    // Reads the payload at the file's position; the lengths are checked against the file and the
    // limits above first. Throws code 7 for a payload that does not inflate to its raw length.
    std::vector<uint8_t> ReadPayload(const SHistoryPayloadFraming& framing);
    static ULONGLONG PayloadBytes(const SHistoryPayloadFraming& framing);

    CKyvFile* m_pFile;        // the data file, not owned
    ULONGLONG m_ullOffset;    // of the block in the data file
    CHistoryCompressor* m_pCompressor = nullptr;
};

class CHistoryBlock : public CHistoryBlockBase {
public:
    using CHistoryBlockBase::CHistoryBlockBase;

    bool IsEmpty() const { return m_pEntry == nullptr; }
    // The entry of the block being filled or last loaded; null while empty.
    const SHistoryIndexEntry* GetEntry() const { return m_pEntry.get(); }

protected:
    std::unique_ptr<SHistoryIndexEntry> m_pEntry;
};
