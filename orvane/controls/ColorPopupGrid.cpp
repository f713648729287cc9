/*
 * Works out the cells, the highlight and the colours of a pop-up with an 8 by 5 colour grid and up
 * to two text cells. The constructor picks the chosen cell and lays everything out without text
 * sizes; a later Layout call with measured sizes replaces those rectangles. Hit testing and arrow
 * keys yield cell numbers, which SetHighlight stores and the colour queries turn into colours.
 * Whether a text cell exists depends on its text alone, and HasCell is the test for it.
 */
#include "orvane/controls/ColorPopupGrid.h"

#include <algorithm>
#include <utility>

namespace orvane_color_popup_grid {

constexpr int kLastCell = CColorPopUpGrid::kColors - 1;

}  // namespace orvane_color_popup_grid

const std::array<CColorPopUpGrid::SEntry, CColorPopUpGrid::kColors>& CColorPopUpGrid::Table()
{
    // An entry's position is its cell number: index 13, Blue, lies in row 1, column 5. Reordering
    // the entries therefore moves the colours in the pop-up.
    static const std::array<SEntry, kColors> table{{
        {RGB(0, 0, 0), L"Black"},
        {RGB(165, 42, 0), L"Brown"},
        {RGB(0, 64, 64), L"Dark Olive Green"},
        {RGB(0, 85, 0), L"Dark Green"},
        {RGB(0, 0, 94), L"Dark Teal"},
        {RGB(0, 0, 139), L"Dark Blue"},
        {RGB(75, 0, 130), L"Indigo"},
        {RGB(40, 40, 40), L"Gray-80%"},
        {RGB(139, 0, 0), L"Dark Red"},
        {RGB(255, 104, 32), L"Orange"},
        {RGB(139, 139, 0), L"Dark Yellow"},
        {RGB(0, 147, 0), L"Green"},
        {RGB(56, 142, 142), L"Teal"},
        {RGB(0, 0, 255), L"Blue"},
        {RGB(123, 123, 192), L"Blue-Gray"},
        {RGB(102, 102, 102), L"Gray-50%"},
        {RGB(255, 0, 0), L"Red"},
        {RGB(255, 173, 91), L"Light Orange"},
        {RGB(50, 205, 50), L"Lime"},
        {RGB(60, 179, 113), L"Sea Green"},
        {RGB(127, 255, 212), L"Aqua"},
        {RGB(125, 158, 192), L"Light Blue"},
        {RGB(128, 0, 128), L"Violet"},
        {RGB(127, 127, 127), L"Gray-40%"},
        {RGB(255, 192, 203), L"Pink"},
        {RGB(255, 215, 0), L"Gold"},
        {RGB(255, 255, 0), L"Yellow"},
        {RGB(0, 255, 0), L"Bright Green"},
        {RGB(64, 224, 208), L"Turquoise"},
        {RGB(192, 255, 255), L"Skyblue"},
        {RGB(72, 0, 72), L"Plum"},
        {RGB(192, 192, 192), L"Gray-25%"},
        {RGB(255, 228, 225), L"Rose"},
        {RGB(210, 180, 140), L"Tan"},
        {RGB(255, 255, 224), L"Light Yellow"},
        {RGB(152, 251, 152), L"Pale Green "},
        {RGB(175, 238, 238), L"Pale Turquoise"},
        {RGB(104, 131, 139), L"Pale Blue"},
        {RGB(230, 230, 250), L"Lavender"},
        {RGB(255, 255, 255), L"White"},
    }};
    return table;
}

int CColorPopUpGrid::FindColor(COLORREF color)
{
    const auto& table = Table();
    // The whole value is compared, so kAutomatic with its high byte of 0xFF matches no entry: RGB
    // leaves that byte 0.
    const auto found = std::find_if(table.begin(), table.end(), [color](const SEntry& entry) { return entry.color == color; });
    return found == table.end() ? kNone : static_cast<int>(found - table.begin());
}

CColorPopUpGrid::CColorPopUpGrid(COLORREF initial, COLORREF defaultColor, std::wstring defaultText, std::wstring customText)
    : m_initial(initial), m_default(defaultColor), m_strDefaultText(std::move(defaultText)), m_strCustomText(std::move(customText))
{
    // The default-text cell is tried first, so a default colour that is also in the table marks
    // the text cell and not its colour cell. With no match and no custom text m_nChosen stays
    // kNone.
    if (!m_strDefaultText.empty() && (initial == defaultColor || initial == kAutomatic))
        m_nChosen = kDefaultCell;
    else if (const int index = FindColor(initial); index != kNone)
        m_nChosen = index;
    else if (!m_strCustomText.empty())
        m_nChosen = kCustomCell;
    m_nHighlight = m_nChosen;
    // A default-constructed QSize is -1 by -1; the lower bounds in Layout turn that into text
    // cells 4 pixels high and 144 wide.
    Layout(QSize(), QSize());
}

void CColorPopUpGrid::Layout(QSize defaultTextSize, QSize customTextSize)
{
    const int gridWidth = kColumns * kBoxSize;
    int width = gridWidth;
    if (!m_strDefaultText.empty())
        width = std::max(width, defaultTextSize.width() + 4 * kMargin);
    if (!m_strCustomText.empty())
        width = std::max(width, customTextSize.width() + 4 * kMargin);

    // y is the top of the next item. With both texts measuring 60 by 13, the default cell covers y
    // 2 to 18, the grid starts at 21, the custom cell at 113, and the window becomes 148 by 132.
    int y = kMargin;
    m_defaultTextRect = QRect();
    if (!m_strDefaultText.empty()) {
        m_defaultTextRect = QRect(kMargin, y, width, std::max(defaultTextSize.height(), 0) + 2 * kMargin);
        // QRect::bottom() is the last row inside the rectangle, top + height - 1, hence the + 1.
        y = m_defaultTextRect.bottom() + 1 + kMargin;
    }
    // Centres the grid under a wider text: a width of 168 shifts it right by 12 pixels.
    m_gridOrigin = QPoint(kMargin + (width - gridWidth) / 2, y);
    y += kRows * kBoxSize + kMargin;
    m_customTextRect = QRect();
    if (!m_strCustomText.empty()) {
        m_customTextRect = QRect(kMargin, y, width, std::max(customTextSize.height(), 0) + 2 * kMargin);
        y = m_customTextRect.bottom() + 1 + kMargin;
    }
    m_windowSize = QSize(width + 2 * kMargin, y);
}

bool CColorPopUpGrid::HasCell(int cell) const
{
    if (cell == kDefaultCell)
        return !m_strDefaultText.empty();
    if (cell == kCustomCell)
        return !m_strCustomText.empty();
    return cell >= 0 && cell < kColors;
}

QRect CColorPopUpGrid::GetCellRect(int cell) const
{
    if (!HasCell(cell))
        return QRect();
    if (cell == kDefaultCell)
        return m_defaultTextRect;
    if (cell == kCustomCell)
        return m_customTextRect;
    return QRect(m_gridOrigin.x() + Column(cell) * kBoxSize, m_gridOrigin.y() + Row(cell) * kBoxSize, kBoxSize, kBoxSize);
}

int CColorPopUpGrid::CellAt(QPoint point) const
{
    for (const int cell : {kDefaultCell, kCustomCell}) {
        if (HasCell(cell) && GetCellRect(cell).contains(point))
            return cell;
    }
    const QRect grid(m_gridOrigin, QSize(kColumns * kBoxSize, kRows * kBoxSize));
    if (!grid.contains(point))
        return kNone;
    // Inside the grid the offset is 0 to 143 across and 0 to 89 down, so (95, 20) gives row 1,
    // column 5, cell 13. Without the check above, an x of 150 would run on into the next row.
    const QPoint offset = point - m_gridOrigin;
    return offset.y() / kBoxSize * kColumns + offset.x() / kBoxSize;
}

bool CColorPopUpGrid::SetHighlight(int cell)
{
    if (cell != kNone && !HasCell(cell))
        return false;
    if (cell == m_nHighlight)
        return false;
    m_nHighlight = cell;
    return true;
}

int CColorPopUpGrid::AfterGrid() const
{
    if (HasCell(kCustomCell))
        return kCustomCell;
    return HasCell(kDefaultCell) ? kDefaultCell : 0;
}

int CColorPopUpGrid::BeforeGrid() const
{
    // The reverse of AfterGrid: walking back from the start meets the default cell first. Both
    // must agree with the text-cell steps in Next, or the walk would visit different cells in each
    // direction.
    if (HasCell(kDefaultCell))
        return kDefaultCell;
    return HasCell(kCustomCell) ? kCustomCell : orvane_color_popup_grid::kLastCell;
}

int CColorPopUpGrid::Next(EMove move) const
{
    using orvane_color_popup_grid::kLastCell;
    const int cell = m_nHighlight;
    if (cell == kNone)
        return 0;
    const bool forward = move == EMove::Down || move == EMove::Right;
    // The text cells sit on the walk from the end of the grid back to its start.
    if (cell == kDefaultCell)
        return forward ? 0 : (HasCell(kCustomCell) ? kCustomCell : kLastCell);
    if (cell == kCustomCell)
        return forward ? (HasCell(kDefaultCell) ? kDefaultCell : 0) : kLastCell;
    const int step = move == EMove::Down || move == EMove::Up ? kColumns : 1;
    // Stepping off the grid does not keep the column: Down from 37 gives 45 and goes to AfterGrid,
    // Up from 3 gives -5 and goes to BeforeGrid. Without text cells these lead to 0 and 39.
    const int next = forward ? cell + step : cell - step;
    if (next > kLastCell)
        return AfterGrid();
    if (next < 0)
        return BeforeGrid();
    return next;
}

COLORREF CColorPopUpGrid::PreviewColor(int cell) const
{
    // The one cell where preview and choice differ: the owner is shown the actual default colour,
    // while ChoiceColor hands back the kAutomatic marker.
    if (cell == kDefaultCell)
        return m_default;
    if (cell >= 0 && cell < kColors)
        return Table()[static_cast<size_t>(cell)].color;
    // The custom-text cell, kNone and numbers outside the table end here; the result is kAutomatic
    // when that was the initial colour.
    return m_initial;
}

COLORREF CColorPopUpGrid::ChoiceColor(int cell) const
{
    if (cell == kDefaultCell)
        return kAutomatic;
    if (cell >= 0 && cell < kColors)
        return Table()[static_cast<size_t>(cell)].color;
    return m_initial;
}

COLORREF CColorPopUpGrid::DialogStartColor() const
{
    return m_initial == kAutomatic ? m_default : m_initial;
}
