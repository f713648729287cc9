#pragma once
// The cells of the colour pop-up without its window: the 40 named colours, where each cell lies,
// which cell an initial colour marks, how the arrow keys walk the cells and what each cell hands
// back. The pop-up window paints and routes input through it; tests use it headless.

#include <array>
#include <string>

#include <QPoint>
#include <QRect>
#include <QSize>

#include "platform/WinTypes.h"

class CColorPopUpGrid {
public:
    static constexpr int kColors = 40;
    static constexpr int kColumns = 8;
    static constexpr int kRows = 5;
    static constexpr int kBoxSize = 18;
    static constexpr int kMargin = 2;
    // Cell numbers besides the colour cells 0 .. 39.
    static constexpr int kNone = -1;
    static constexpr int kCustomCell = -2;    // "More Colors..."
    static constexpr int kDefaultCell = -3;   // "Automatic"
    // The colour a button stores for "Automatic".
    static constexpr COLORREF kAutomatic = 0xFF000000;

    enum class EMove { Left, Right, Up, Down };

    struct SEntry {
        COLORREF color;
        const wchar_t* name;
    };
    static const std::array<SEntry, kColors>& Table();
    // The table index of color; kNone when it is not there.
    static int FindColor(COLORREF color);

    // An empty text leaves its cell out.
    CColorPopUpGrid(COLORREF initial, COLORREF defaultColor, std::wstring defaultText, std::wstring customText);

    // Places the cells for the texts' sizes in the pop-up's font: default-text cell on top, the
    // grid, the custom-text cell at the bottom, each as wide as the widest of them.
    void Layout(QSize defaultTextSize, QSize customTextSize);
    QSize GetWindowSize() const { return m_windowSize; }
    // The rectangle of a colour or text cell; empty for a cell that does not exist.
    QRect GetCellRect(int cell) const;
    // The cell under a point of the window; kNone between the cells and outside.
    int CellAt(QPoint point) const;
    bool HasCell(int cell) const;

    // The cell the initial colour marks as chosen: the default-text cell for the default colour (or
    // the automatic one) when that cell exists, the custom-text cell for a colour not in the table.
    int GetChosen() const { return m_nChosen; }
    int GetHighlight() const { return m_nHighlight; }
    // Highlights cell (kNone for none); false when the cell does not exist or already was lit.
    bool SetHighlight(int cell);
    // The cell an arrow key leads to from the highlight; from no highlight, cell 0.
    int Next(EMove move) const;

    // What a highlighted cell shows the owner meanwhile: its colour, the default colour for the
    // default-text cell, the initial colour for the custom-text cell.
    COLORREF PreviewColor(int cell) const;
    // What ending on a cell chooses: its colour, the automatic colour for the default-text cell,
    // the initial colour where no cell is lit. The custom-text cell asks the colour dialog instead.
    COLORREF ChoiceColor(int cell) const;
    // The colour the colour dialog starts from: the initial one, the default colour for automatic.
    COLORREF DialogStartColor() const;

    COLORREF GetInitialColor() const { return m_initial; }
    COLORREF GetDefaultColor() const { return m_default; }
    const std::wstring& GetDefaultText() const { return m_strDefaultText; }
    const std::wstring& GetCustomText() const { return m_strCustomText; }

private:
    int Row(int cell) const { return cell / kColumns; }
    int Column(int cell) const { return cell % kColumns; }
    // The text cells in their walking order after the last colour: custom, then default.
    int AfterGrid() const;
    int BeforeGrid() const;

    COLORREF m_initial;
    COLORREF m_default;
    std::wstring m_strDefaultText;
    std::wstring m_strCustomText;
    int m_nChosen = kNone;
    int m_nHighlight = kNone;
    QSize m_windowSize;
    QPoint m_gridOrigin;
    QRect m_defaultTextRect;   // empty without the text
    QRect m_customTextRect;
};
