#pragma once
// The message envelope exchanged with outside programs (the earlier acquisition program's link
// and the TCP command server): a 16-byte header of four little-endian words, then the payload,
// flattened with zero padding to a multiple of 4 bytes. One thread owns an envelope at a time;
// it is never copied.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

struct tagSCommDataHeader {
    static constexpr uint32_t kExternalCommandClass = 2;
    static constexpr uint32_t kExternalCommandCode = 10;

    static constexpr uint32_t GetCommDataHeaderSize() { return 16; }
    // Class, code and receiver id from the frame's words at 0, 4 and 12; the length is the
    // argument (the frame's own length word is not trusted). False, with the header zero, for a
    // frame shorter than the header.
    bool FillCommDataHeader(std::span<const uint8_t> frame, uint32_t nPayloadLength);
    // A text command of an outside program: class 2, code 10, the text's length. The receiver id
    // is left for the command server to set.
    void FillExternalCommandDataHeader(uint32_t nLength);
    // Writes the four words; false when out holds fewer than 16 bytes.
    bool ExtractCommDataHeader(std::span<uint8_t> out) const;

    uint32_t m_nMessageClass = 0;
    uint32_t m_nMessageCode = 0;
    uint32_t m_nPayloadLength = 0;   // bytes
    uint32_t m_nReceiverID = 0;      // id of the command-receiver item (its factory counter id)
};
static_assert(sizeof(tagSCommDataHeader) == 16);
static_assert(offsetof(tagSCommDataHeader, m_nMessageClass) == 0);
static_assert(offsetof(tagSCommDataHeader, m_nMessageCode) == 4);
static_assert(offsetof(tagSCommDataHeader, m_nPayloadLength) == 8);
static_assert(offsetof(tagSCommDataHeader, m_nReceiverID) == 12);

// The header with the payload it owns.
struct tagSCommData : tagSCommDataHeader {
    tagSCommData() = default;
    ~tagSCommData() = default;
    tagSCommData(const tagSCommData&) = delete;
    tagSCommData& operator=(const tagSCommData&) = delete;

    uint32_t GetCommDataSize() const { return m_nPayloadLength; }
    // 16 + payload length, rounded up to a multiple of 4.
    uint64_t GetCommDataStructSize() const;
    // A received frame: header words and the bytes after them as payload. False, with the
    // record empty, for a frame shorter than the header.
    bool FillCommDataStruct(std::span<const uint8_t> frame);
    // An outside program's text command, copied as received; never read as a header.
    void FillExternalCommandDataStruct(std::span<const uint8_t> text);
    // Header and payload into out, which the caller zeroes first so that the padding is zero;
    // false when out is shorter than GetCommDataStructSize.
    bool ExtractCommDataStruct(std::span<uint8_t> out) const;

    const uint8_t* GetPayload() const { return m_pPayload.get(); }
    // The bytes m_pPayload really holds, whatever the length word claims.
    uint32_t GetPayloadHeld() const { return m_nPayloadHeld; }
    // Takes over nLength bytes as the payload and sets the length word to match. Flattening
    // writes only what this or a fill operation gave the envelope.
    void SetPayload(std::unique_ptr<uint8_t[]> pPayload, uint32_t nLength);
    // Header zero, no payload.
    void Clear();

    std::unique_ptr<uint8_t[]> m_pPayload;   // m_nPayloadLength bytes; null when there is none

private:
    // What m_pPayload holds, whatever the public length word says, so flattening never reads
    // past it.
    uint32_t m_nPayloadHeld = 0;
};
