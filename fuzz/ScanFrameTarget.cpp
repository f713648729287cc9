// The simulator's --scan-frame option. Whatever the text, a frame it takes lies within the bounds
// and gives whole datagrams of rows, ending with the frame-end bit when every line goes out.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "simulator/ScanFrame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::optional<sim::ScanFrame> frame = sim::ParseScanFrame(input);
    if (!frame)
        return 0;
    fuzz::Require(frame->nLinesSent >= 1 && frame->nLinesSent <= frame->nLines, "the lines sent lie in the frame");
    fuzz::Require(static_cast<int64_t>(frame->RowsPerLine()) * frame->nLines <= sim::kMaxScanFrameRows,
                  "a frame stays within its rows");
    constexpr int kRowsPerDatagram = 10;
    const std::vector<int32_t> rows = sim::ScanFrameRows(*frame, {sim::kStatusChannel}, kRowsPerDatagram);
    fuzz::Require(rows.size() % kRowsPerDatagram == 0, "whole datagrams");
    const size_t nFrameRows = static_cast<size_t>(frame->RowsPerLine()) * static_cast<size_t>(frame->nLinesSent);
    fuzz::Require(rows.size() >= nFrameRows, "every row of the lines sent");
    if (frame->nTurnRows > 0 && frame->nLinesSent == frame->nLines)
        fuzz::Require((rows[nFrameRows - 1] & sim::kStatusFrameEnd) != 0, "the last turn ends the frame");
    return 0;
}
