// The graph frame's rules without windows: cursor-line boxes, curve-window edits, status texts
// and the export commands.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <optional>
#include <string>

#include "orvane/graphframe/GraphFrameRules.h"

namespace {

using Box = CCursorLineBoxes::SBox;
using Boxes = std::array<Box, CCursorLineBoxes::BOX_COUNT>;

// "c" checked, "e" enabled, per box in the order V1, V2, D, H, e.g. "ce", "-e", "--".
Boxes Expect(const char* v1, const char* v2, const char* d, const char* h)
{
    // Each state needs two characters: the first is compared with 'c', the second with 'e', and
    // any other character means FALSE. So "-e" is an unchecked box that can be clicked.
    Boxes boxes{};
    const char* states[] = {v1, v2, d, h};
    for (int i = 0; i < CCursorLineBoxes::BOX_COUNT; ++i) {
        boxes[static_cast<std::size_t>(i)].bChecked = states[i][0] == 'c' ? TRUE : FALSE;
        boxes[static_cast<std::size_t>(i)].bEnabled = states[i][1] == 'e' ? TRUE : FALSE;
    }
    return boxes;
}

// Turns the boxes into text such as "ce -e -- -e ", so that a failed comparison prints readable
// states. Any non-zero BOOL counts as set.
std::string Show(const Boxes& boxes)
{
    std::string text;
    for (const Box& box : boxes) {
        text += box.bChecked != 0 ? 'c' : '-';
        text += box.bEnabled != 0 ? 'e' : '-';
        text += ' ';
    }
    return text;
}

// All four boxes checked and enabled, as after a user turned every line on.
CCursorLineBoxes AllOn()
{
    CCursorLineBoxes boxes;
    boxes.UpdateCursormodeStatus(TRUE, FALSE);
    boxes.OnCheckBoxClick(1, TRUE);
    boxes.OnCheckBoxClick(2, TRUE);
    boxes.OnCheckBoxClick(4, TRUE);
    return boxes;
}

}  // namespace

TEST(CursorLineBoxes, ClicksFollowTheFirstAndSecondVerticalLine)
{
    struct Case {
        const char* what;
        int code;
        BOOL checked;
        Boxes after;
    };
    // Codes 1 to 4 follow the box order V1, V2, D, H. The state in each row is the one reached
    // from all boxes on, not from the row before.
    const Case cases[] = {
        {"unchecking line 1 disables and unchecks the rest", 1, FALSE, Expect("-e", "--", "--", "--")},
        {"checking line 1 enables line 2 and both horizontals, unchecked", 1, TRUE, Expect("ce", "-e", "--", "-e")},
        {"line 2 with line 1 enables and checks the diagonal", 2, TRUE, Expect("ce", "ce", "ce", "ce")},
        {"line 2 off takes the diagonal away", 2, FALSE, Expect("ce", "-e", "--", "ce")},
        {"diagonal is stored", 3, FALSE, Expect("ce", "ce", "-e", "ce")},
        {"horizontal is stored", 4, FALSE, Expect("ce", "ce", "ce", "-e")},
        {"an unknown code changes nothing", 5, FALSE, Expect("ce", "ce", "ce", "ce")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CCursorLineBoxes boxes = AllOn();
        // The result tells whether the code was known: true for 1 to 4, false for 5.
        EXPECT_EQ(boxes.OnCheckBoxClick(c.code, c.checked), c.code >= 1 && c.code <= 4);
        EXPECT_EQ(Show(boxes.Boxes()), Show(c.after));
    }
}

TEST(CursorLineBoxes, LineTwoWithoutLineOneNeverChecksTheDiagonal)
{
    CCursorLineBoxes boxes;
    boxes.UpdateCursormodeStatus(TRUE, FALSE);
    boxes.OnCheckBoxClick(2, TRUE);
    EXPECT_EQ(boxes.Box(CCursorLineBoxes::DIAGONAL).bChecked, FALSE);
    EXPECT_EQ(boxes.Box(CCursorLineBoxes::DIAGONAL).bEnabled, FALSE);
}

TEST(CursorLineBoxes, CursorModeSwitchesTheBoxes)
{
    {
        SCOPED_TRACE("off disables all four and keeps the checks");
        CCursorLineBoxes boxes = AllOn();
        EXPECT_FALSE(boxes.UpdateCursormodeStatus(FALSE, TRUE));
        EXPECT_EQ(Show(boxes.Boxes()), Show(Expect("c-", "c-", "c-", "c-")));
        SCOPED_TRACE("on again enables what the checks allow");
        EXPECT_FALSE(boxes.UpdateCursormodeStatus(TRUE, TRUE));
        EXPECT_EQ(Show(boxes.Boxes()), Show(Expect("ce", "ce", "ce", "ce")));
    }
    {
        SCOPED_TRACE("on with line 1 unchecked and notify: as a click that unchecked it");
        CCursorLineBoxes boxes;
        boxes.SetChecks(FALSE, TRUE, FALSE, TRUE);
        EXPECT_TRUE(boxes.UpdateCursormodeStatus(TRUE, TRUE));
        EXPECT_EQ(Show(boxes.Boxes()), Show(Expect("-e", "--", "--", "--")));
    }
    {
        SCOPED_TRACE("without notify only line 1 is enabled");
        CCursorLineBoxes boxes;
        EXPECT_FALSE(boxes.UpdateCursormodeStatus(TRUE, FALSE));
        EXPECT_EQ(Show(boxes.Boxes()), Show(Expect("-e", "--", "--", "--")));
    }
    {
        SCOPED_TRACE("a mode change elsewhere enables line 1 and what it allows");
        CCursorLineBoxes boxes;
        boxes.SetChecks(TRUE, FALSE, FALSE, FALSE);
        boxes.OnCursorModeChange();
        EXPECT_EQ(Show(boxes.Boxes()), Show(Expect("ce", "-e", "--", "-e")));
    }
}

TEST(CursorLineBoxes, SetFromOutsideAnUncheckedBoxIsAlsoDisabled)
{
    CCursorLineBoxes boxes = AllOn();
    // Unlike a click, which leaves an unchecked horizontal box enabled ("-e"), this call also
    // greys it ("--").
    boxes.SetCheckBoxStatus(CCursorLineBoxes::HORIZONTAL, FALSE);
    boxes.SetCheckBoxStatus(CCursorLineBoxes::VLINE2, TRUE);
    // There is no box 7, so the call must change nothing.
    boxes.SetCheckBoxStatus(7, FALSE);
    EXPECT_EQ(Show(boxes.Boxes()), Show(Expect("ce", "ce", "ce", "--")));
}

TEST(CurveWindow, EditValuesBelowOneOrNotANumberBecomeOne)
{
    struct Case {
        const wchar_t* text;
        int value;
    };
    // The whole text has to be a number: "12x" gives 1, not 12, though blanks around it are
    // allowed. A number too large for an int also becomes 1 rather than the largest int, while
    // 2147483647 itself still fits.
    const Case cases[] = {
        {L"0", 1}, {L"-3", 1}, {L"x", 1}, {L"", 1}, {L"12x", 1}, {L"99999999999", 1},
        {L"1", 1}, {L"512", 512}, {L" 7 ", 7}, {L"2147483647", INT_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value);
        EXPECT_EQ(NCurveWindow::EditValue(c.text), c.value);
    }
    EXPECT_EQ(NCurveWindow::EditText(1), L"1");
}

TEST(CurveWindow, GroupButtonsMoveTheFirstCurveByTheCount)
{
    struct Case {
        int start;
        int count;
        int previous;
        int next;
    };
    // Going back stops at 1: from 3 by 5 would be -2, so the result is 1, while 12 by 5 gives 7.
    // Going forward stops at INT_MAX, because adding 5 there would overflow the int.
    const Case cases[] = {
        {3, 5, 1, 8}, {1, 5, 1, 6}, {6, 5, 1, 11}, {12, 5, 7, 17}, {INT_MAX, 5, INT_MAX - 5, INT_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " by " << c.count);
        EXPECT_EQ(NCurveWindow::PreviousGroupStart(c.start, c.count), c.previous);
        EXPECT_EQ(NCurveWindow::NextGroupStart(c.start, c.count), c.next);
    }
}

TEST(GraphStatusText, ReadOutsWithAndWithoutCursor)
{
    // Without a cursor the label stands alone. The strings are compared whole, so the blanks count
    // too: the dx and dy labels end at the colon, the others in a blank.
    EXPECT_EQ(NGraphStatusText::XLocation(std::nullopt), L" X : ");
    EXPECT_EQ(NGraphStatusText::YLocation(std::nullopt), L" Y : ");
    EXPECT_EQ(NGraphStatusText::DxLocation(std::nullopt), L" dx :");
    EXPECT_EQ(NGraphStatusText::DyLocation(std::nullopt), L" dy :");
    EXPECT_EQ(NGraphStatusText::Time(std::nullopt), L" Time: ");

    // The cursor's time as the graph window keeps it, a float.
    EXPECT_EQ(NGraphStatusText::Time(static_cast<double>(0.0025F)), L" Time: 2.5 ms");
    // Times come in as seconds and are shown in milliseconds, without filling up decimals.
    EXPECT_EQ(NGraphStatusText::Time(2.0), L" Time: 2000 ms");
    // Lengths come in as metres and take a fitting unit with two decimals; the sign is kept, as
    // the next line shows.
    EXPECT_EQ(NGraphStatusText::XLocation(1.5e-9), L" X : 1.50 nm");
    EXPECT_EQ(NGraphStatusText::DyLocation(-2e-6), L" dy : -2.00 um");
}

TEST(GraphExportCommand, TwoCommandsStayGreyedAndAreNeverRemembered)
{
    struct Case {
        UINT id;
        std::optional<int> index;
    };
    // The index is the distance from 0x259D, so 0x25A4 gives 7. Inside the range, 0x259F and
    // 0x25A5 would be 2 and 8 but have no index; 0x259C and 0x25A7 lie just outside either end.
    const Case cases[] = {
        {0x259D, 0}, {0x259E, 1}, {0x259F, std::nullopt}, {0x25A0, 3}, {0x25A4, 7},
        {0x25A5, std::nullopt}, {0x25A6, 9}, {0x259C, std::nullopt}, {0x25A7, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.id);
        EXPECT_EQ(NGraphExportCommand::FormatIndex(c.id), c.index);
        // A command is enabled exactly when it has an index, so the two functions must change
        // together.
        EXPECT_EQ(NGraphExportCommand::IsEnabled(c.id), c.index.has_value());
    }
}
