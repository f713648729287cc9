/*
 * Checks how a simulated scan frame is read from its option text and turned into the samples the
 * simulator streams. ParseScanFrame gives a frame only if the whole text is valid, and fills a
 * missing sixth field, the lines to send, from the second. ScanFrameRows expands such a frame row
 * by row, one value per channel, and pads with idle zero rows to a multiple of its last argument.
 */
#include "simulator/ScanFrame.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace sim_scan_frame_test {
namespace {

using namespace sim;

TEST(ScanFrame, TheOptionTakesFiveOrSixFieldsWithinTheirBounds)
{
    struct Case {
        const char* text;
        std::optional<ScanFrame> frame;
    };
    // The size limit counts forward and reverse rows: 512 x 1024 gives 2 x 512 x 1024 = 1048576
    // rows and passes, while 4096 x 4096 gives 33554432 and does not.
    const Case cases[] = {
        {"8,8,2,2,24", ScanFrame{8, 8, 2, 2, 24, 8}},
        {"8,8,2,2,24,3", ScanFrame{8, 8, 2, 2, 24, 3}},
        {"1,1,1,0,0", ScanFrame{1, 1, 1, 0, 0, 1}},
        {"8,8,2,2", std::nullopt},
        {"8,8,2,2,24,3,1", std::nullopt},
        {"8,8,2,2,24,9", std::nullopt},   // more lines sent than the frame has
        {"8,8,2,2,24,0", std::nullopt},
        {"0,8,2,2,24", std::nullopt},
        {"8,8,0,2,24", std::nullopt},
        {"8,8,2,-1,24", std::nullopt},
        {"8,8,2,2,31", std::nullopt},
        {"8,8,2,2,24,", std::nullopt},
        {"8;8;2;2;24", std::nullopt},
        {" 8,8,2,2,24", std::nullopt},
        {"8,8,2,2,x", std::nullopt},
        {"99999999999,8,2,2,24", std::nullopt},
        {"4096,4096,1,0,0", std::nullopt},   // more rows than a frame may hold
        {"512,1024,1,0,0", ScanFrame{512, 1024, 1, 0, 0, 1024}},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseScanFrame(c.text), c.frame);
    }
}

TEST(ScanFrame, LinesGoForwardTurnReverseTurnWithTheFrameEndOnTheLastTurn)
{
    const ScanFrame frame{2, 2, 1, 1, 24, 2};
    // Present in every row of a line, the turns included; forward and reverse rows add their
    // direction bit.
    constexpr int32_t own = kStatusImage | (1 << 24) | kStatusHistory;
    constexpr int32_t fwd = own | kStatusForwardLine;
    constexpr int32_t rev = own | kStatusReverseLine;
    // Channel 1 carries the status, every other channel the value.
    const std::vector<int32_t> expected = {
        fwd, 0,    0,    fwd, 1,    1,    own, -2, -2, rev, 500,  500,  rev, 501,  501,  own, -2, -2,
        fwd, 1000, 1000, fwd, 1001, 1001, own, -2, -2, rev, 1500, 1500, rev, 1501, 1501,
        own | kStatusFrameEnd, -2, -2,
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,   // idle to 20 rows
    };
    EXPECT_EQ(ScanFrameRows(frame, {1, 17, 33}, 10), expected);
    EXPECT_EQ(frame.RowsPerLine(), 6);
}

TEST(ScanFrame, AFrameStoppedShortSendsItsFirstLinesWithoutAFrameEnd)
{
    const ScanFrame frame{2, 2, 1, 1, 24, 1};
    // The only channel is the status channel, so each row is a single value.
    const std::vector<int32_t> rows = ScanFrameRows(frame, {1}, 4);
    ASSERT_EQ(rows.size(), 8u);   // six rows, then two idle ones
    EXPECT_EQ(rows[5], kStatusImage | (1 << 24) | kStatusHistory);
    EXPECT_EQ(rows[6], 0);
    EXPECT_EQ(rows[7], 0);
    EXPECT_TRUE(ScanFrameRows(frame, {}, 10).empty());
}

}  // namespace
}  // namespace sim_scan_frame_test
