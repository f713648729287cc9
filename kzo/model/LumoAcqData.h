#pragma once
// The acquisition packet: one controller datagram of acquired data, or one controller
// notification, as the communication layer hands it to the execution manager and on to the
// items that turn it into signals. One thread owns a packet at a time; it is never copied.
//
// Wire form, little-endian: the time stamp's low 32 bits, then three words that the marker reads
// by the layout (0 acquisition data, anything else a notification), then the data.
//   layout 0: kind in bits 24 to 31 of the word at 4; mask of channels 33 to 64 at 8; mask of
//             channels 1 to 32 at 12.
//   layout 1: kind, first and second parameter word, as they stand.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

class CKzoItem;

// The three words that head a packet after its time stamp: the packet kind and two words whose
// meaning follows the kind (the channel masks of acquisition data, the parameters of a
// notification).
struct tagSMarker {
    static int GetMarkerStructSize(std::wstring strVersion);
    // Source: the packet's words at 4, 8 and 12. Layout 0 keeps only the top byte of the first
    // and exchanges the other two (word 1 is then the mask of channels 1 to 32).
    void SetMarkerStruct(std::span<const uint32_t, 3> source, std::wstring strVersion, int nLayout);
    // The inverse: for layout 0 the kind goes back into the top byte, the other bytes zero.
    void GetMarkerStruct(std::span<uint32_t, 3> destination, std::wstring strVersion, int nLayout) const;

    uint32_t m_nKind = 0;
    uint32_t m_nWord1 = 0;
    uint32_t m_nWord2 = 0;
};
static_assert(sizeof(tagSMarker) == 12);
static_assert(offsetof(tagSMarker, m_nKind) == 0);
static_assert(offsetof(tagSMarker, m_nWord1) == 4);
static_assert(offsetof(tagSMarker, m_nWord2) == 8);

// One user of a sweep-context hook, carried by the hook notifications (kinds 18, 2001, 2002).
struct SCtxtHookEntry {
    int32_t m_nOwnerID = 0;        // item (or parameter) whose sweep context uses the hook
    int32_t m_nKey = -1;           // the procedure state owning the use; -1 a background use
    int32_t m_nValue = 0;          // 0 an item context, 1 a parameter context
    CKzoItem* m_pData = nullptr;   // the swept item; compared, never owned
    std::wstring m_strName;        // the context's controller name; empty for a background use
};

// What a packet says about its data.
struct tagSLumoAcqDataHeaderEx {
    static constexpr int GetHeaderSize(int /*nLayout*/) { return 16; }
    // Time stamp and marker from the datagram's first 16 bytes, the data size from the argument.
    // False, with the header zero, when the datagram is shorter than that.
    bool SetStructHeader(std::span<const uint8_t> datagram, int32_t nDataSize, const std::wstring& strVersion,
                         int nLayout);
    // The inverse into out's first 16 bytes (the time stamp's low 32 bits); false when out is
    // shorter.
    bool GetStructHeader(std::span<uint8_t> out, const std::wstring& strVersion, int nLayout) const;

    uint64_t m_ullTimeStamp = 0;  // controller ticks of the first sample; the wire carries 32 bits
    tagSMarker m_sMarker;
    int32_t m_nDataSize = 0;      // bytes of data, as the sender claims them
};

// A packet with the data bytes it owns (null when there are none), or, for the hook
// notifications, the hook entry it owns instead.
struct tagSLumoAcqDataEx : tagSLumoAcqDataHeaderEx {
    tagSLumoAcqDataEx() = default;
    ~tagSLumoAcqDataEx() = default;
    tagSLumoAcqDataEx(const tagSLumoAcqDataEx&) = delete;
    tagSLumoAcqDataEx& operator=(const tagSLumoAcqDataEx&) = delete;

    int32_t GetStructDataSize() const { return m_nDataSize; }
    // The bytes m_pData really holds, whatever the size word claims.
    int32_t GetDataHeld() const { return m_nDataHeld; }
    // 16 + data size; a negative size counts as none, and the sum stays in range.
    int GetAcqStructSize(int nLayout) const;
    // One datagram: header and the bytes after it, replacing any data held. False, with header
    // and data empty, for a datagram shorter than the header.
    bool FillRevStruct(std::span<const uint8_t> datagram, const std::wstring& strVersion, int nLayout);
    // Header and data into out; false when out is shorter than GetAcqStructSize. The data
    // written are those FillRevStruct or SetData gave the packet, never more.
    bool GetAcqStruct(std::span<uint8_t> out, const std::wstring& strVersion, int nLayout) const;
    // Takes over nSize bytes as the packet's data and sets the data size to match.
    void SetData(std::unique_ptr<uint8_t[]> pData, int32_t nSize);

    std::unique_ptr<uint8_t[]> m_pData;
    std::unique_ptr<SCtxtHookEntry> m_pHookEntry;   // kinds 18, 2001 and 2002; null otherwise

private:
    // What m_pData holds, whatever the public size says, so flattening never reads past it.
    int32_t m_nDataHeld = 0;
};
