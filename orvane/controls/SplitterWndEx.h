#pragma once
// A static splitter of rows and columns that can hide one column and one row and bring them back
// at their old size and place, frames its active pane in the highlight colour, and keeps its bars
// still unless tracking is on. The rows are horizontal splitters inside a vertical one, their
// column widths kept equal. Each pane carries its id (0xE900 + 16 x row + column, after the
// visible range while hidden) as the property "controlId".

#include <vector>

#include <QPointer>
#include <QSplitter>

#include "platform/WinTypes.h"
#include "zam/TWin.h"

class CSplitterWndEx : public QSplitter, public CTWin {
public:
    static constexpr UINT kFirstPaneId = 0xE900;

    explicit CSplitterWndEx(QWidget* parent = nullptr);

    // rows x columns empty panes; TRUE.
    BOOL CreateStatic(int rows, int columns);
    // Puts a window into a pane, replacing what was there; TRUE.
    BOOL SetPane(int row, int column, QWidget* pane);
    // The window of a pane by its place among the visible rows and columns; null when none.
    QWidget* GetPane(int row, int column) const;
    int GetRowCount() const { return m_nRows; }
    int GetColumnCount() const { return m_nColumns; }
    // The widths of the visible columns (of the first row).
    std::vector<int> GetColumnWidths() const;

    void HideColumn(int column);
    void ShowColumn();
    void HideRow(int row);
    void ShowRow();
    int GetHiddenColumn() const { return m_nHiddenCol; }
    int GetHiddenRow() const { return m_nHiddenRow; }

    void SetActivePane(int row, int column, QWidget* window = nullptr);
    QWidget* GetActivePane() const { return m_activePane.data(); }
    void SetTracking(BOOL tracking);
    BOOL IsTracking() const { return m_bTracking; }

private:
    // A pane's frame: draws the highlight around the active pane.
    class CPaneFrame;

    QSplitter* RowSplitter(int row) const;
    CPaneFrame* Frame(int row, int column) const;   // by place in all rows and columns
    void Renumber();
    void SyncColumns(QSplitter* from);
    void SetHighlight(QWidget* window);
    void ApplyTracking();

    int m_nRows = 0;
    int m_nColumns = 0;
    int m_nAllRows = 0;
    int m_nAllColumns = 0;
    int m_nHiddenCol = -1;
    int m_nHiddenRow = -1;
    std::vector<int> m_colSizes;   // all columns, for the hidden one's return
    std::vector<int> m_rowSizes;
    QPointer<QWidget> m_activePane;
    BOOL m_bTracking = FALSE;
    bool m_bSyncing = false;
};
