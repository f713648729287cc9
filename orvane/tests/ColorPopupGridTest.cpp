/*
 * Checks the colour popup's logic without creating a popup object: a CColorPopUpGrid is built from
 * an initial colour, a default colour and two texts, then asked about cells, key moves, rectangles
 * and colours. Cells are plain ints, where 0 to 39 index the colour table and named constants
 * stand for the two text cells and for no cell. The highlight is state inside the grid, so a walk
 * calls SetHighlight before each Next, and the geometry test calls Layout before it reads
 * rectangles. The last test passes plain geometry to the static PlaceOnScreen.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "orvane/controls/ColorPopup.h"
#include "orvane/controls/ColorPopupGrid.h"

namespace {

// This grey must stay out of the colour table: a case below gives it an empty default text and
// expects the custom cell, not a table cell.
constexpr COLORREF kDefault = RGB(171, 171, 171);
using EMove = CColorPopUpGrid::EMove;

CColorPopUpGrid WithTexts(COLORREF initial)
{
    return CColorPopUpGrid(initial, kDefault, L"Automatic", L"More Colors...");
}

}  // namespace

TEST(ColorPopUpGrid, TableHoldsTheFortyNamedColoursInOrder)
{
    const auto& table = CColorPopUpGrid::Table();
    // Fatal on purpose, because the cases below index the table up to 39 and would read past the
    // end of a shorter one.
    ASSERT_EQ(table.size(), 40u);
    struct Case {
        int index;
        COLORREF color;
        const wchar_t* name;
    };
    // Names are compared character by character, so the trailing space of "Pale Green " counts.
    const Case cases[] = {
        {0, RGB(0, 0, 0), L"Black"},           {5, RGB(0, 0, 139), L"Dark Blue"},
        {13, RGB(0, 0, 255), L"Blue"},         {16, RGB(255, 0, 0), L"Red"},
        {29, RGB(192, 255, 255), L"Skyblue"},  {35, RGB(152, 251, 152), L"Pale Green "},
        {39, RGB(255, 255, 255), L"White"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(table[static_cast<size_t>(c.index)].color, c.color);
        EXPECT_STREQ(table[static_cast<size_t>(c.index)].name, c.name);
        EXPECT_EQ(CColorPopUpGrid::FindColor(c.color), c.index);
    }
    // FindColor can return only one index per colour, so a repeated colour would leave one of its
    // cells unreachable; the set shrinks below 40 if that happens.
    std::set<COLORREF> distinct;
    for (const auto& entry : table)
        distinct.insert(entry.color);
    EXPECT_EQ(distinct.size(), 40u);   // every colour finds its own cell
    EXPECT_EQ(CColorPopUpGrid::FindColor(RGB(1, 2, 3)), CColorPopUpGrid::kNone);
}

TEST(ColorPopUpGrid, InitialColourMarksTheChosenCell)
{
    struct Case {
        COLORREF initial;
        const wchar_t* defaultText;
        const wchar_t* customText;
        int chosen;
    };
    const Case cases[] = {
        {RGB(0, 0, 139), L"Automatic", L"More Colors...", 5},
        {RGB(1, 2, 3), L"Automatic", L"More Colors...", CColorPopUpGrid::kCustomCell},
        {kDefault, L"Automatic", L"More Colors...", CColorPopUpGrid::kDefaultCell},
        {CColorPopUpGrid::kAutomatic, L"Automatic", L"More Colors...", CColorPopUpGrid::kDefaultCell},
        // Without the texts their cells cannot be marked.
        {RGB(1, 2, 3), L"Automatic", L"", CColorPopUpGrid::kNone},
        {kDefault, L"", L"More Colors...", CColorPopUpGrid::kCustomCell},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.initial);
        const CColorPopUpGrid grid(c.initial, kDefault, c.defaultText, c.customText);
        EXPECT_EQ(grid.GetChosen(), c.chosen);
        EXPECT_EQ(grid.GetHighlight(), c.chosen);   // the keys start from the choice
    }
    // A default colour that is also in the table is still the default cell when it has a text.
    EXPECT_EQ(CColorPopUpGrid(RGB(255, 0, 0), RGB(255, 0, 0), L"Automatic", L"").GetChosen(), CColorPopUpGrid::kDefaultCell);
    // With no default text there is no default cell to win, so the same red falls through to its
    // table entry, 16.
    EXPECT_EQ(CColorPopUpGrid(RGB(255, 0, 0), RGB(255, 0, 0), L"", L"").GetChosen(), 16);
}

TEST(ColorPopUpGrid, ArrowsWrapThroughTheTextCells)
{
    struct Case {
        const char* name;
        int from;
        EMove move;
        // Cells expected after each successive press of the same key, not counting the starting
        // cell.
        std::vector<int> walk;
    };
    const int custom = CColorPopUpGrid::kCustomCell;
    const int automatic = CColorPopUpGrid::kDefaultCell;
    // A vertical move steps by 8, the row length, until it leaves the grid. The column is then
    // forgotten: going down from 35 re-enters at 0, and going up from 3 re-enters at 39.
    const Case cases[] = {
        {"down from the last row", 35, EMove::Down, {custom, automatic, 0, 8}},
        {"up from the first row", 3, EMove::Up, {automatic, custom, 39, 31}},
        {"right off the end", 38, EMove::Right, {39, custom, automatic, 0, 1}},
        {"left off the start", 1, EMove::Left, {0, automatic, custom, 39}},
        {"down inside the grid", 2, EMove::Down, {10, 18, 26, 34, custom}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CColorPopUpGrid grid = WithTexts(RGB(0, 0, 0));
        grid.SetHighlight(c.from);
        for (const int expected : c.walk) {
            const int next = grid.Next(c.move);
            EXPECT_EQ(next, expected);
            // The result is fed back as the new highlight, so each expected cell is the start of
            // the next step.
            grid.SetHighlight(next);
        }
    }
}

TEST(ColorPopUpGrid, WithoutTextCellsTheGridWrapsOnItself)
{
    CColorPopUpGrid grid(RGB(0, 0, 0), kDefault, L"", L"");
    grid.SetHighlight(35);
    EXPECT_EQ(grid.Next(EMove::Down), 0);
    grid.SetHighlight(3);
    EXPECT_EQ(grid.Next(EMove::Up), 39);
    EXPECT_FALSE(grid.SetHighlight(CColorPopUpGrid::kCustomCell));   // no such cell
    // A refused SetHighlight must leave the previous highlight, 3, untouched.
    EXPECT_EQ(grid.GetHighlight(), 3);
    // Only the default text: it sits between the end and the start.
    CColorPopUpGrid onlyDefault(RGB(0, 0, 0), kDefault, L"Automatic", L"");
    onlyDefault.SetHighlight(36);
    EXPECT_EQ(onlyDefault.Next(EMove::Down), CColorPopUpGrid::kDefaultCell);
    onlyDefault.SetHighlight(CColorPopUpGrid::kDefaultCell);
    EXPECT_EQ(onlyDefault.Next(EMove::Up), 39);
    // From no highlight every key starts at the first cell.
    CColorPopUpGrid none(RGB(1, 2, 3), kDefault, L"", L"");
    // The colour is neither in the table nor the default, and there is no custom cell to take it,
    // so nothing is highlighted.
    ASSERT_EQ(none.GetHighlight(), CColorPopUpGrid::kNone);
    EXPECT_EQ(none.Next(EMove::Up), 0);
}

TEST(ColorPopUpGrid, CellsTileTheWindowAndAreFoundUnderThePointer)
{
    CColorPopUpGrid grid = WithTexts(RGB(0, 0, 0));
    grid.Layout(QSize(60, 13), QSize(80, 13));
    const QSize window = grid.GetWindowSize();
    // Width is 8 cells of 18 plus a margin of 2 on both sides, 148. Height is two text rows of 13
    // + 4, five rows of 18 and four gaps of 2, 132.
    EXPECT_EQ(window, QSize(8 * 18 + 4, 2 + (13 + 4) + 2 + 5 * 18 + 2 + (13 + 4) + 2));
    const QRect top = grid.GetCellRect(CColorPopUpGrid::kDefaultCell);
    const QRect bottom = grid.GetCellRect(CColorPopUpGrid::kCustomCell);
    EXPECT_EQ(top, QRect(2, 2, 144, 17));
    EXPECT_EQ(bottom.width(), 144);
    // QRect::bottom() is the last row inside the rectangle, here 18, so adding 3 leaves a gap of 2
    // and starts the grid at 21.
    EXPECT_EQ(grid.GetCellRect(0), QRect(2, top.bottom() + 3, 18, 18));
    // Cell 39 ends at (145, 110) and the custom cell starts at (2, 113), so both sides come to
    // (145, 113): the right edges line up and the gap is again 2.
    EXPECT_EQ(grid.GetCellRect(39).bottomRight() + QPoint(0, 3), bottom.topLeft() + QPoint(143, 0));
    // Starting below zero takes in negative cell ids too; kNone is skipped because its rectangle
    // is empty.
    for (int cell = -3; cell < 40; ++cell) {
        if (cell == CColorPopUpGrid::kNone)
            continue;
        SCOPED_TRACE(cell);
        const QRect rect = grid.GetCellRect(cell);
        EXPECT_TRUE(QRect(QPoint(0, 0), window).contains(rect));
        EXPECT_EQ(grid.CellAt(rect.center()), cell);
        // The top-left corner must belong to the cell itself, which catches an off-by-one that the
        // centre would miss.
        EXPECT_EQ(grid.CellAt(rect.topLeft()), cell);
    }
    EXPECT_EQ(grid.CellAt(QPoint(0, 0)), CColorPopUpGrid::kNone);   // the margin
    EXPECT_EQ(grid.CellAt(QPoint(window.width() + 5, 30)), CColorPopUpGrid::kNone);
    EXPECT_TRUE(grid.GetCellRect(CColorPopUpGrid::kNone).isEmpty());

    // A text wider than the grid widens every row; the grid stays centred.
    grid.Layout(QSize(60, 13), QSize(200, 13));
    EXPECT_EQ(grid.GetWindowSize().width(), 200 + 8 + 4);
    EXPECT_EQ(grid.GetCellRect(CColorPopUpGrid::kDefaultCell).width(), 208);
    // The row is 208 wide and the grid 144, so the spare 64 is split into 32 on either side and
    // cell 0 starts at 34.
    EXPECT_EQ(grid.GetCellRect(0).left(), 2 + (208 - 144) / 2);
}

TEST(ColorPopUpGrid, WhatEachCellShowsAndChooses)
{
    const CColorPopUpGrid grid = WithTexts(RGB(1, 2, 3));
    EXPECT_EQ(grid.PreviewColor(16), RGB(255, 0, 0));
    EXPECT_EQ(grid.PreviewColor(CColorPopUpGrid::kDefaultCell), kDefault);
    EXPECT_EQ(grid.PreviewColor(CColorPopUpGrid::kCustomCell), RGB(1, 2, 3));
    EXPECT_EQ(grid.ChoiceColor(13), RGB(0, 0, 255));
    // The default cell previews as a real colour but is chosen as the kAutomatic marker, so a
    // caller can tell "automatic" from picking that same grey.
    EXPECT_EQ(grid.ChoiceColor(CColorPopUpGrid::kDefaultCell), CColorPopUpGrid::kAutomatic);
    EXPECT_EQ(grid.ChoiceColor(CColorPopUpGrid::kNone), RGB(1, 2, 3));
    EXPECT_EQ(grid.DialogStartColor(), RGB(1, 2, 3));
    // A dialog needs a real colour to start from, so the marker is replaced by the default colour.
    EXPECT_EQ(WithTexts(CColorPopUpGrid::kAutomatic).DialogStartColor(), kDefault);
}

TEST(ColorPopUp, StaysOnTheScreen)
{
    const QRect screen(0, 0, 800, 600);
    const QSize size(150, 160);
    struct Case {
        const char* name;
        QPoint point;
        QPoint placed;
    };
    // Horizontally the popup slides back: 700 + 150 passes 800, so x becomes 650. Vertically it
    // flips instead: 500 + 160 passes 600, so y becomes 500 - 24 - 160 = 316, which clears the
    // button's height. Touching the edge exactly, as 650 + 150 = 800 does, still counts as
    // fitting.
    const Case cases[] = {
        {"fits", QPoint(100, 100), QPoint(100, 100)},
        {"right edge", QPoint(700, 100), QPoint(650, 100)},
        {"exactly fits", QPoint(650, 440), QPoint(650, 440)},
        {"bottom: above the button", QPoint(100, 500), QPoint(100, 500 - 24 - 160)},
        {"corner", QPoint(790, 590), QPoint(650, 590 - 24 - 160)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CColorPopUp::PlaceOnScreen(c.point, size, 24, screen), c.placed);
    }
}
