#pragma once
// One signal block as it is forwarded to an outside program over a data link. Byte form,
// little-endian: total length (u32), time stamp (u64, 10 ns ticks), interval in seconds (f32),
// gain (f32), label and unit each as a u32 count of UTF-16 units and the units, the sample count
// (u32) and the samples (32-bit each). Total: 32 + 2 len1 + 2 len2 + 4 n bytes.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct tagExtApplicationData {
    static constexpr uint32_t kFixedSize = 32;

    // Length of the byte form of the present fields.
    uint64_t GetTotalLength() const;
    std::vector<uint8_t> GetBytes() const;
    // Reads a byte form. Every length is checked against the bytes given; a malformed block is
    // logged and refused (false), the record left as it was.
    bool SetBytes(std::span<const uint8_t> bytes);

    uint64_t m_ullTimeStamp = 0;
    float m_fInterval = 0.0f;
    float m_fGain = 0.0f;
    std::wstring m_strLabel;   // text 1
    std::wstring m_strUnit;    // text 2
    std::vector<int32_t> m_vecSamples;
};
