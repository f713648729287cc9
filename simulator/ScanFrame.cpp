/*
 * Parses the text form of a scan frame and turns a frame into the flat sample stream of its lines.
 * ParseScanFrame enforces bounds that ScanFrameRows relies on, such as a marker small enough to
 * shift by. In the stream the rows follow one another, each with one value per channel.
 */
#include "simulator/ScanFrame.h"

#include <charconv>

namespace sim {

std::optional<ScanFrame> ParseScanFrame(std::string_view text)
{
    std::vector<int> fields;
    for (;;) {
        int value = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        // An empty field fails here, so "1,2,3,4,5," is refused after its last comma.
        if (ec != std::errc() || end == text.data())
            return std::nullopt;
        fields.push_back(value);
        text.remove_prefix(static_cast<size_t>(end - text.data()));
        if (text.empty())
            break;
        if (text.front() != ',' || fields.size() == 6)
            return std::nullopt;
        text.remove_prefix(1);
    }
    if (fields.size() < 5)
        return std::nullopt;
    ScanFrame frame{fields[0], fields[1], fields[2], fields[3], fields[4], fields.size() == 6 ? fields[5] : fields[1]};
    if (frame.nPixels < 1 || frame.nPixels > kMaxScanFrameSide || frame.nLines < 1 ||
        frame.nLines > kMaxScanFrameSide || frame.nSamplesPerPixel < 1 || frame.nSamplesPerPixel > kMaxScanFrameRun ||
        frame.nTurnRows < 0 || frame.nTurnRows > kMaxScanFrameRun || frame.nMarker < 0 || frame.nMarker > 30 ||
        frame.nLinesSent < 1 || frame.nLinesSent > frame.nLines)
        return std::nullopt;
    // Runs after the bounds above, which keep RowsPerLine within int. The product needs 64 bits:
    // 4096 lines of up to 8390656 rows exceed 32.
    if (static_cast<int64_t>(frame.RowsPerLine()) * frame.nLines > kMaxScanFrameRows)
        return std::nullopt;
    return frame;
}

std::vector<int32_t> ScanFrameRows(const ScanFrame& frame, const std::vector<int>& channels, int nRowsPerDatagram)
{
    std::vector<int32_t> rows;
    if (channels.empty() || nRowsPerDatagram < 1)
        return rows;
    const int32_t nOwn = kStatusImage | (int32_t{1} << frame.nMarker) | kStatusHistory;
    const auto push = [&](int32_t nStatus, int32_t nValue) {
        for (const int channel : channels)
            rows.push_back(channel == kStatusChannel ? nStatus : nValue);
    };
    for (int l = 0; l < frame.nLinesSent; ++l) {
        for (int nHalf = 0; nHalf < 2; ++nHalf) {
            const bool bForward = nHalf == 0;
            const int32_t nLine = bForward ? kStatusForwardLine : kStatusReverseLine;
            for (int j = 0; j < frame.nPixels; ++j) {
                for (int k = 0; k < frame.nSamplesPerPixel; ++k)
                    push(nOwn | nLine, 1000 * l + (bForward ? 0 : 500) + j);
            }
            // l stays below nLinesSent, so a frame cut short by K never carries the frame end bit.
            const bool bFrameEnd = !bForward && l == frame.nLines - 1;
            for (int k = 0; k < frame.nTurnRows; ++k)
                push(nOwn | (bFrameEnd ? kStatusFrameEnd : 0), kTurnValue);
        }
    }
    // Two channels and 16 rows per datagram make 32 values, so 40 values are padded to 64.
    const size_t nRowSize = channels.size() * static_cast<size_t>(nRowsPerDatagram);
    while (rows.size() % nRowSize != 0)
        rows.push_back(0);
    return rows;
}

}  // namespace sim
