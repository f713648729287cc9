#pragma once
// A block of one channel's data file: signals of equal rate, gain, type, label and unit, their
// samples joined; and the rebuilding of signals from the samples of loaded blocks.

#include <algorithm>
#include <list>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "kzo/items/Signal.h"
#include "kzohistory/HistoryBlock.h"

// The header of a signal block and, once loaded, its samples.
struct SSignalBlockData {
    static constexpr DWORD kFixedLength = 32;

    DWORD m_nCompressed = 0;
    DWORD m_nStoredLength = 0;
    DWORD m_nRawLength = 0;
    DWORD m_nReserved = 0;
    float m_fSampleRate = 0.0f;   // samples per second
    float m_fGain = 0.0f;         // physical value of one raw count
    DWORD m_nDataType = 0;        // ESignalDataType
    DWORD m_nTextCount = 2;
    std::wstring m_strLabel = L"uninitialized";
    std::wstring m_strUnit = L"uninitialized";
    std::vector<uint8_t> m_samples;   // 4 bytes per sample

    DWORD GetSampleCount() const { return static_cast<DWORD>(m_samples.size() / 4); }
    // Rate, gain, data type, label and unit all equal (floats exactly).
    bool HasSameProperties(const SSignalBlockData& other) const;
};

// Samples first to last (inclusive) of a loaded block, stamped with a time stamp; first > last,
// or indexes past the block's samples, leave those samples out.
struct SSignalSegment {
    std::shared_ptr<const SSignalBlockData> m_pBlock;
    ULONGLONG m_ullTimeStamp = 0;
    ULONGLONG m_nFirst = 0;
    ULONGLONG m_nLast = 0;

    ULONGLONG GetSampleCount() const
    {
        const ULONGLONG available = m_pBlock ? m_pBlock->GetSampleCount() : 0;
        if (m_nFirst >= available || m_nLast < m_nFirst)
            return 0;
        return std::min(m_nLast, available - 1) - m_nFirst + 1;
    }
};

class CSignalDataBlock : public CHistoryBlock {
public:
    CSignalDataBlock(CKyvFile& file, DWORD nFixedHeaderLength, ULONGLONG ullOffset);

    // Takes the signal, or refuses it when the block is full or the signal does not match it.
    bool Add(const SSignalPtr& pSignal);
    // Writes a block that was filled (file opened for writing), empties it and returns where the
    // next block begins; 0 for an empty block.
    ULONGLONG Close();
    // Reads the block of the entry, closing the one being filled first; an entry naming the
    // block already loaded only replaces its entry.
    void Load(const SHistoryIndexEntry& entry);
    // The largest sample index whose time stamp is not after t, clamped to the samples there
    // are: the exact inverse of how the block's time stamps are written.
    ULONGLONG GetSampleIndex(ULONGLONG ullTimeStamp) const;
    // Where the stored block of the entry ends, from its header alone; throws when the header
    // runs past the file.
    ULONGLONG StoredEndOf(const SHistoryIndexEntry& entry);
    std::shared_ptr<const SSignalBlockData> GetBlockData() const { return m_pData; }

    // One signal of the segments' samples joined in order, with the first segment's time stamp
    // and the properties of its block. The segments must hold at most 2^32 - 1 samples.
    static SSignalPtr BuildSignal(std::span<const SSignalSegment> segments);

private:
    std::shared_ptr<SSignalBlockData> m_pData;
    DWORD m_nFixedHeaderLength;            // from the data file's header, at least 32
    std::list<SSignalPtr> m_signals;       // taken while recording
    bool m_bLoaded = false;                // read from the file: never written back
};
