#pragma once
// One image frame as a scanning controller streams it on its status channel and data channels:
// per line a forward half, a turn, a reverse half and a turn, each row carrying the status word
// the PC's image converter reads. The simulator streams it for a procedure's first sweep.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// The status bits of a scan, as the PC's image converter and history read them; the simulator
// links no model library, so they are written out here.
inline constexpr int32_t kStatusForwardLine = 0x4;
inline constexpr int32_t kStatusReverseLine = 0x8;
inline constexpr int32_t kStatusImage = 0x40000;
inline constexpr int32_t kStatusFrameEnd = 0x400000;
inline constexpr int32_t kStatusHistory = 0x800000;
// The stream channel that carries the status words ("s-src").
inline constexpr int kStatusChannel = 1;
// The value of every row of a turn.
inline constexpr int32_t kTurnValue = -2;

struct ScanFrame {
    int nPixels = 0;           // P, per half line
    int nLines = 0;            // L
    int nSamplesPerPixel = 0;  // S rows per pixel
    int nTurnRows = 0;         // T rows per turn
    int nMarker = 0;           // M: bit 1 << M names the scan area's own rows
    int nLinesSent = 0;        // K <= L: the lines that go out before the controller stops

    int RowsPerLine() const { return 2 * (nPixels * nSamplesPerPixel + nTurnRows); }
    bool operator==(const ScanFrame&) const = default;
};

// What a frame may hold: sides, rows per pixel or turn, and rows in all, so a frame's rows stay
// a few megabytes.
inline constexpr int kMaxScanFrameSide = 4096;
inline constexpr int kMaxScanFrameRun = 1024;
inline constexpr int64_t kMaxScanFrameRows = int64_t{1} << 20;

// "P,L,S,T,M[,K]" as the program's option takes it: P, L and S at least 1, T at least 0, M from
// 0 to 30, K from 1 to L (L when left out), within the bounds above; nullopt otherwise.
std::optional<ScanFrame> ParseScanFrame(std::string_view text);

// The rows of the lines that go out, one sample per channel in the order given, padded with idle
// rows (0 on every channel) to whole datagrams of `nRowsPerDatagram` rows. Pixel j of line l holds
// 1000 l + j forward and 1000 l + 500 + j reverse (j in time order).
std::vector<int32_t> ScanFrameRows(const ScanFrame& frame, const std::vector<int>& channels, int nRowsPerDatagram);

}  // namespace sim
