#pragma once
// The acquisition packet: one controller datagram of acquired data, or one controller
// notification, as the communication layer hands it to the execution manager and on to the
// items that turn it into signals. One thread owns a packet at a time; it is never copied.

#include <cstddef>
#include <cstdint>
#include <memory>

// The three words that head a packet after its time stamp: the packet kind and two words whose
// meaning follows the kind (the channel masks of acquisition data, the parameters of a
// notification).
struct tagSMarker {
    uint32_t m_nKind = 0;
    uint32_t m_nWord1 = 0;
    uint32_t m_nWord2 = 0;
};
static_assert(sizeof(tagSMarker) == 12);
static_assert(offsetof(tagSMarker, m_nKind) == 0);
static_assert(offsetof(tagSMarker, m_nWord1) == 4);
static_assert(offsetof(tagSMarker, m_nWord2) == 8);

// What a packet says about its data.
struct tagSLumoAcqDataHeaderEx {
    uint64_t m_ullTimeStamp = 0;  // controller ticks of the first sample; the wire carries 32 bits
    tagSMarker m_sMarker;
    int32_t m_nDataSize = 0;      // bytes of data, as the sender claims them
};

// A packet with the data bytes it owns (null when there are none).
struct tagSLumoAcqDataEx : tagSLumoAcqDataHeaderEx {
    tagSLumoAcqDataEx() = default;
    ~tagSLumoAcqDataEx() = default;
    tagSLumoAcqDataEx(const tagSLumoAcqDataEx&) = delete;
    tagSLumoAcqDataEx& operator=(const tagSLumoAcqDataEx&) = delete;

    std::unique_ptr<uint8_t[]> m_pData;
};
