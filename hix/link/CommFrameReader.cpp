/*
 * Buffers stream bytes and hands them back as whole frames: Append adds a read, then Next is
 * called until it answers More or TooLong. m_nStart marks how far frames were taken, and after a
 * refusal Append ignores further bytes.
 */
#include "hix/link/CommFrameReader.h"

#include <algorithm>

namespace {

constexpr size_t kLengthOffset = 8;

uint32_t LittleEndianWord(std::span<const std::byte> bytes)
{
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(bytes[i]) << (8 * i);
    return value;
}

}  // namespace

void CCommFrameReader::Append(std::span<const std::byte> bytes)
{
    if (m_bRefused)
        return;
    // What was taken goes first, so the buffer never holds more than a frame and a read.
    if (m_nStart > 0) {
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(m_nStart));
        m_nStart = 0;
    }
    m_buffer.insert(m_buffer.end(), bytes.begin(), bytes.end());
}

CCommFrameReader::EResult CCommFrameReader::Next(std::vector<std::byte>& frame)
{
    if (m_bRefused)
        return EResult::TooLong;
    const std::span<const std::byte> pending(m_buffer.data() + m_nStart, Pending());
    if (pending.size() < kHeaderSize)
        return EResult::More;
    const uint32_t nLength = LittleEndianWord(pending.subspan(kLengthOffset, 4));
    if (nLength > kMaxPayload) {
        m_bRefused = true;
        m_nRefusedLength = nLength;
        return EResult::TooLong;
    }
    // Rounds up to a multiple of 4: a length of 5 gives 8, so 24 bytes must be held; the frame
    // gets 21 of them and m_nStart moves on by 24.
    const size_t nPadded = (static_cast<size_t>(nLength) + 3) / 4 * 4;
    if (pending.size() < kHeaderSize + nPadded)
        return EResult::More;
    frame.assign(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(kHeaderSize + nLength));
    m_nStart += kHeaderSize + nPadded;
    return EResult::Frame;
}
