// The rules of the graph property pages, without windows.

#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

#include "orvane/graphframe/GraphPageRules.h"

namespace graph_page_rules_test {

using namespace NGraphPageRules;

// A zoom step moves the minimum by 1/75 of the span, then moves the maximum by 1/75 of the span
// left after that first move. Computing both steps from the old span would fail these cases.
TEST(GraphPageRules, ZoomStepsComputeTheSecondBoundFromTheNewFirstOne)
{
    struct Case {
        const char* what;
        float min, max;
        bool in;
        float newMin, newMax;
    };
    // For 0..75 zooming in, the first step is 75/75 = 1, so the minimum becomes 1; the second is
    // (75 - 1)/75 = 0.986667, so the maximum becomes 74.013333. Zooming out gives -1 and then 75 +
    // 76/75 = 76.013333. An empty span has a step of 0 and stays put.
    const Case cases[] = {
        {"in on 0..75", 0.0F, 75.0F, true, 1.0F, 74.013333F},
        {"out on 0..75", 0.0F, 75.0F, false, -1.0F, 76.013333F},
        {"in on -75..75", -75.0F, 75.0F, true, -73.0F, 73.026667F},
        {"in on an empty span", 3.0F, 3.0F, true, 3.0F, 3.0F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SRange range = ZoomRange(c.min, c.max, c.in);
        EXPECT_FLOAT_EQ(range.fMin, c.newMin);
        EXPECT_FLOAT_EQ(range.fMax, c.newMax);
    }
    // Stored single: exactly the float of the double result.
    EXPECT_EQ(ZoomRange(0.0F, 75.0F, true).fMax, static_cast<float>(75.0 - 74.0 / 75.0));
}

TEST(GraphPageRules, RangesAreTakenOnlyWithTheMinimumBelowTheMaximum)
{
    EXPECT_TRUE(IsRangeAccepted(0.0, 1.0));
    EXPECT_TRUE(IsRangeAccepted(-1e32, 1e32));
    // Equal bounds are refused here, although ZoomRange takes an empty span and leaves it as it
    // is.
    EXPECT_FALSE(IsRangeAccepted(1.0, 1.0));
    EXPECT_FALSE(IsRangeAccepted(2.0, 1.0));
    EXPECT_EQ(RangeOrDefault(std::nullopt), (SRange{0.0F, 1.0F})) << "no range left shows 0 and 1";
    EXPECT_EQ(RangeOrDefault(SRange{-2.0F, 5.0F}), (SRange{-2.0F, 5.0F}));
}

TEST(GraphPageRules, SweepGraphsHaveTwoRowsOthersFourAndOnlyExistingChartsAreEnabled)
{
    EXPECT_EQ(PaneRowCount(0), 4);
    EXPECT_EQ(PaneRowCount(1), 2);
    EXPECT_EQ(PaneRowCount(2), 2);
    EXPECT_EQ(PaneRowCount(3), 4);
    int enabled = 0;
    for (int row = 0; row < PaneRowCount(0); ++row)
        enabled += IsPaneRowEnabled(row, 1) ? 1 : 0;
    EXPECT_EQ(enabled, 1) << "one chart: three of four rows disabled";
    EXPECT_TRUE(IsPaneRowEnabled(0, 1));
    EXPECT_FALSE(IsPaneRowEnabled(-1, 4));
}

TEST(GraphPageRules, DataModeMenuIdsGiveModeAndLevel)
{
    struct Case {
        UINT id;
        int mode, level;
    };
    // Modes 1, 2, 3 and 5 each own twelve consecutive ids, one per level from 0 to 11, while modes
    // 0 and 4 have a single id. The level is the distance from the start of the block: 0xE7E0 -
    // 0xE7DC = 4.
    const Case cases[] = {
        {0xE7DB, 0, 0}, {0xE7DC, 1, 0}, {0xE7E0, 1, 4},  {0xE7E7, 1, 11}, {0xE7E8, 2, 0},  {0xE7F3, 2, 11},
        {0xE7F4, 3, 0}, {0xE7FF, 3, 11}, {0xE800, 4, 0}, {0xE819, 5, 0},  {0xE824, 5, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const auto item = DataModeOfMenuId(c.id);
        ASSERT_TRUE(item.has_value());
        EXPECT_EQ(*item, (SDataModeItem{c.mode, c.level}));
        EXPECT_EQ(DataModeMenuId(c.mode, c.level), c.id) << "the same item carries the radio mark";
    }
    // These ids lie directly outside the blocks. The gap between modes 4 and 5 also contains
    // 0xE812 to 0xE814, which the AC/DC menu uses, so widening a block into it could make one id
    // mean two things.
    for (UINT id : {0xE7DAU, 0xE801U, 0xE818U, 0xE825U})
        EXPECT_FALSE(DataModeOfMenuId(id).has_value()) << id;
    for (UINT id = ID_DATAMODE_DOS_FIRST; id <= ID_DATAMODE_DOS_LAST; ++id)
        EXPECT_FALSE(IsDataModeMenuIdEnabled(id)) << "density of states is never chosen: " << id;
    EXPECT_TRUE(IsDataModeMenuIdEnabled(0xE7E0));
    // Level 40 is held at 11, giving 0xE7DC + 11 = 0xE7E7. Without the limit the sum would be
    // 0xE804, past the ids of modes 2, 3 and 4.
    EXPECT_EQ(DataModeMenuId(1, 40), 0xE7E7U) << "levels clamp to the menu";
    EXPECT_EQ(DataModeMenuId(9, 0), ID_DATAMODE_RAW);
}

TEST(GraphPageRules, AcDcMenuIdsGiveModeAndHighPassCutOff)
{
    struct Case {
        UINT id;
        int mode, cutOff;
    };
    // Modes 0 to 2 have one id each and a cut-off of 0. Mode 3 spreads over ten ids from 0x177F,
    // with the cut-off rising by 5 per id: 0x1784 is five past the first, so (5 + 1) * 5 = 30.
    const Case cases[] = {
        {0xE812, 0, 0},  {0xE813, 1, 0},  {0xE814, 2, 0},  {0x177F, 3, 5},  {0x1780, 3, 10},
        {0x1781, 3, 15}, {0x1784, 3, 30}, {0x1788, 3, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const auto item = AcDcOfMenuId(c.id);
        ASSERT_TRUE(item.has_value());
        EXPECT_EQ(*item, (SAcDcItem{c.mode, c.cutOff}));
        EXPECT_TRUE(IsAcDcMenuIdChecked(c.id, c.mode, c.cutOff));
    }
    EXPECT_FALSE(AcDcOfMenuId(0x177E).has_value());
    EXPECT_FALSE(AcDcOfMenuId(0x1789).has_value());
    EXPECT_FALSE(AcDcOfMenuId(0xE815).has_value());
    EXPECT_FALSE(IsAcDcMenuIdChecked(0x1781, 3, 20)) << "another stored cut-off";
    EXPECT_FALSE(IsAcDcMenuIdChecked(0x1781, 1, 15)) << "not in the high-pass mode";
    EXPECT_FALSE(IsAcDcMenuIdChecked(0xE812, 3, 15));
    EXPECT_TRUE(IsAcDcMenuIdChecked(0xE813, 1, 35)) << "the stored point matters only in mode 3";
}

TEST(GraphPageRules, CursorReadoutsFollowTheCursorLines)
{
    struct Case {
        const char* what;
        SCursorLines lines;
        bool second, third, diagonal, peaks;
    };
    const Case cases[] = {
        {"line 1 alone", {true, false, false, false}, false, false, false, false},
        {"line 1 with horizontal lines", {true, false, false, true}, true, false, false, false},
        {"both lines", {true, true, false, false}, true, true, false, true},
        {"both lines and diagonal", {true, true, true, false}, true, true, true, true},
        {"none", {false, false, false, false}, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ShowsSecondReadout(c.lines), c.second);
        EXPECT_EQ(ShowsThirdReadout(c.lines), c.third);
        EXPECT_EQ(ShowsDiagonalReadout(c.lines), c.diagonal);
        EXPECT_EQ(ShowsPeakReadouts(c.lines), c.peaks);
    }
}

TEST(GraphPageRules, CursorButtonsNeedAPaneAndTheirLines)
{
    struct Case {
        const char* what;
        bool pane, cursorMode;
        SCursorLines lines;
        bool status, peak, value;
    };
    // The page status button follows the rule of the second readout but also needs a pane and the
    // cursor mode. Peak needs a pane with both lines, the cursor value a pane with a line; these
    // two ignore the cursor mode, as the fourth case shows.
    const Case cases[] = {
        {"no pane", false, true, {true, true, false, false}, false, false, false},
        {"line 1 alone", true, true, {true, false, false, false}, false, false, true},
        {"both lines", true, true, {true, true, false, false}, true, true, true},
        {"cursor mode off", true, false, {true, true, false, false}, false, true, true},
        {"no lines", true, true, {false, false, false, false}, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SCursorButtons buttons = CursorButtonsEnabled(c.pane, c.cursorMode, c.lines);
        EXPECT_EQ(buttons.bPageStatus, c.status);
        EXPECT_EQ(buttons.bPeak, c.peak);
        EXPECT_EQ(buttons.bCursorValue, c.value);
    }
}

TEST(GraphPageRules, PeakLinesGoInAscendingOrderWithTheMiddleAtTheirMean)
{
    for (const auto& [a, b] : {std::pair{2.0F, 6.0F}, std::pair{6.0F, 2.0F}}) {
        const SPeakLines lines = PeakLines(a, b);
        EXPECT_EQ(lines.fLine1, 2.0F);
        EXPECT_EQ(lines.fLine2, 6.0F);
        EXPECT_EQ(lines.fMiddle, 4.0F);
    }
}

TEST(GraphPageRules, PeakTextsShowSixDigitValuesAtThreeDigitPositions)
{
    // The prefix is picked separately for value and position, so nA can stand beside mV.
    // Magnitudes of 1 and 2 take no prefix.
    EXPECT_EQ(PeakText(1.5e-9F, L"A", 0.25F, L"V"), L"1.500000 nA at 250.000 mV");
    EXPECT_EQ(PeakText(-2.0F, L"A", -1.0F, L"V"), L"-2.000000 A at -1.000 V");
    EXPECT_EQ(MidValueText(1.0e-9F, 2.0e-9F, L"A"), L"1.500000 nA");
}

TEST(GraphPageRules, StatusTextsEndTheirLinesWithCarriageReturnAndLineFeed)
{
    // An existing CR LF pair is one line end and must not be doubled, while a lone CR or LF
    // becomes a full pair. Two line feeds in a row stay two line ends, so blank lines survive.
    EXPECT_EQ(NormaliseLineEnds(L"a\nb\r\nc\rd\n"), L"a\r\nb\r\nc\r\nd\r\n");
    EXPECT_EQ(NormaliseLineEnds(L"plain"), L"plain");
    EXPECT_EQ(NormaliseLineEnds(L"\n\n"), L"\r\n\r\n");
}

TEST(GraphPageRules, DriftTextsShowMetresWithPrefixAndMilliseconds)
{
    // Times come in seconds and show in milliseconds whatever their size, so 12 s reads 12000 ms.
    // Lengths take a prefix and two decimals instead, with a plain u for micro.
    EXPECT_EQ(DriftTimeText(0.0025F), L"2.5 ms");
    EXPECT_EQ(DriftTimeText(0.0F), L"0 ms");
    EXPECT_EQ(DriftTimeText(12.0F), L"12000 ms");
    EXPECT_EQ(DriftLengthText(1.5e-9F), L"1.50 nm");
    EXPECT_EQ(DriftLengthText(-2.25e-6F), L"-2.25 um");
}

TEST(GraphPageRules, CurveListsReadAgainstTheDisplayedCurvesAndRewriteCanonically)
{
    struct Case {
        const wchar_t* text;
        int start, count;
        ECurveList kind;
        std::vector<int> indices;
        const wchar_t* canonical;
    };
    // Numbers in the text count from start, while indices count from 0: with start 11, 12-13 gives
    // 1 and 2. A reversed span is turned round, one that runs past the last curve is cut there
    // (8-15 of 10 becomes 8-10), and repeats are dropped. The canonical text comes from the sorted
    // result with neighbours joined, so 5, 1, 2, 2 becomes 1-2,5. Numbers that hit no displayed
    // curve give OutOfRange, text without a number NoNumber.
    const Case cases[] = {
        {L"7-3", 1, 10, ECurveList::Valid, {2, 3, 4, 5, 6}, L"3-7"},
        {L" 5, 1 ,2,2", 1, 10, ECurveList::Valid, {0, 1, 4}, L"1-2,5"},
        {L"8-15", 1, 10, ECurveList::Valid, {7, 8, 9}, L"8-10"},
        {L"20", 1, 10, ECurveList::OutOfRange, {}, L""},
        {L"0", 1, 10, ECurveList::OutOfRange, {}, L""},
        {L"abc", 1, 10, ECurveList::NoNumber, {}, L""},
        {L"", 1, 10, ECurveList::NoNumber, {}, L""},
        {L"12-13", 11, 5, ECurveList::Valid, {1, 2}, L"12-13"},
        {L"3", 11, 5, ECurveList::OutOfRange, {}, L""},
        {L"1", 1, 0, ECurveList::OutOfRange, {}, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.text, c.text + std::wcslen(c.text)) << " from " << c.start);
        const SCurveList list = ReadCurveList(c.text, c.start, c.count);
        EXPECT_EQ(list.eKind, c.kind);
        EXPECT_EQ(list.indices, c.indices);
        EXPECT_EQ(list.strCanonical, c.canonical);
    }
}

TEST(GraphPageRules, HandEditedChecksSetTheShowModeUnlessTheListIsActive)
{
    struct Case {
        int checked, total;
        bool list;
        int expected;
    };
    // An active list wins over the counts. Otherwise zero checked has to be tried before all
    // checked, since an empty group has 0 of 0 and must give kShowNone.
    const Case cases[] = {
        {10, 10, false, kShowAll}, {0, 10, false, kShowNone}, {4, 10, false, kShowList},
        {0, 10, true, kShowList},  {10, 10, true, kShowList},  {0, 0, false, kShowNone},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShowModeFromChecks(c.checked, c.total, c.list), c.expected) << c.checked << "/" << c.total << " list " << c.list;
}

TEST(GraphPageRules, TheAverageTakesAllCheckedOrListedCurvesWithinTheGroup)
{
    const std::vector<int> checked{1, 3};
    // With five curves, 9 and -1 fall outside 0 to 4 and are dropped, and the repeated 4 counts
    // once, leaving 0 and 4 in ascending order. A curve taken twice would pull the average towards
    // itself.
    const std::vector<int> listed{4, 0, 9, -1, 4};
    EXPECT_EQ(AverageIndices(kAverageAll, 5, checked, listed), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(AverageIndices(kAverageShown, 5, checked, listed), checked);
    EXPECT_EQ(AverageIndices(kAverageList, 5, checked, listed), (std::vector<int>{0, 4}));
    EXPECT_TRUE(AverageIndices(kAverageAll, 0, checked, listed).empty());
}

}  // namespace graph_page_rules_test
