#pragma once
// Cuts the older acquisition program's TCP stream into whole frames: 16 header bytes (origin,
// type, payload length, carried word), then the payload of the length word, padded with zero
// bytes to a multiple of 4. The stream may split a frame anywhere or carry several in one read.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class CCommFrameReader {
public:
    static constexpr uint32_t kHeaderSize = 16;
    static constexpr uint32_t kMaxPayload = 2032;   // a frame is at most 2048 bytes

    enum class EResult {
        More,      // no whole frame held yet
        Frame,     // one frame taken
        TooLong,   // the next frame's length word is past the limit: the stream cannot go on
    };

    // Keeps bytes read from the stream, after what was kept before.
    void Append(std::span<const std::byte> bytes);
    // The next whole frame, its header and payload without the padding. TooLong stays once met.
    EResult Next(std::vector<std::byte>& frame);
    // Bytes kept of frames not yet whole.
    size_t Pending() const { return m_buffer.size() - m_nStart; }
    // The length word of the frame that stopped the stream.
    uint32_t RefusedLength() const { return m_nRefusedLength; }

private:
    std::vector<std::byte> m_buffer;
    size_t m_nStart = 0;   // first byte not yet taken
    bool m_bRefused = false;
    uint32_t m_nRefusedLength = 0;
};
