#pragma once
// The image settings of a scan: a page header followed by ten scan fields. The scan settings item
// fills it, the image converters take their page header from it, a settings signal carries a
// copy, and the earlier acquisition program sends it over TCP.
//
// Serialised form, little-endian: the page header's serialised form, then fields 1 to 9 as
// 32-bit integers and the pixel delay as a 64-bit double (44 bytes). A short form carries the
// first three fields only.

#include <cstdint>
#include <span>
#include <vector>

#include "qmvfileformat/SPage.h"

struct tagDalvexImageSettings : tagSPage {
    static constexpr int kExtensionSize = 44;
    static constexpr int kShortExtensionSize = 12;

    // The page header's serialised length + 44.
    int GetSize() const;
    std::vector<uint8_t> GetData() const;
    // Reads the header and fields 1 to 3, and fields 4 to 10 when all 44 bytes are there. False,
    // with the record unchanged, when the header is refused or fewer than 12 bytes follow it.
    bool SetData(std::span<const uint8_t> data);

    int32_t m_nSingleDirection = 0;
    int32_t m_nAlternateFrames = 0;
    int32_t m_nFastAxis = 0;
    int32_t m_nPointsPerLine = 0;
    int32_t m_nLines = 0;
    int32_t m_nAcquisitionMode = 0;
    int32_t m_nAveraging = 0;
    int32_t m_nCounterMode = 0;
    int32_t m_nScanCount = 0;
    double m_dPixelDelay = 0.0;
};
