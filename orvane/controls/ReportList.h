#pragma once
// The grid of the graph property pages: a fixed header (CHeaderCtrlEx) over a view that scrolls by
// rows (CReportView). Each cell holds a text or a child control (check box, combo, edit, colour
// button) placed into the cell's rectangle. In virtual mode the list tells its parent which rows
// are in view (notifications 100 after populating and 101 after scrolling), and the parent fills
// those rows. A header check box sets every check box of its column, each of which then posts its
// own message. User-interface thread only.

#include <string>
#include <vector>

#include <QAbstractScrollArea>
#include <QPointer>
#include <QWidget>

#include "orvane/controls/HeaderCtrlEx.h"
#include "orvane/foundation/ChildNotify.h"
#include "orvane/foundation/PrivateMessage.h"
#include "platform/WinTypes.h"
#include "zam/TWin.h"

class CReportList;

// Cell flags.
inline constexpr UINT RLC_HIDDEN = 0x0001;
inline constexpr UINT RLC_HCENTER = 0x0002;
inline constexpr UINT RLC_RIGHT = 0x0004;
inline constexpr UINT RLC_VCENTER = 0x0008;
inline constexpr UINT RLC_FULL = 0x0010;   // the window fills the cell

// The rows in view, as a virtual list reports them.
struct NMREPORTROWS {
    NMHDR hdr;
    int nFirstRow = 0;
    int nLastRow = 0;   // the smaller of the row count and the last row in view
};

// The scrolling part: draws the text cells, the grid and the highlighted row, and holds the cell
// windows in its viewport.
class CReportView : public QAbstractScrollArea, public CTWin {
public:
    explicit CReportView(CReportList& list, QWidget* parent);

    int GetFirstRow() const;
    // How many rows the view shows, a partly shown one included.
    int GetRowsInView() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    CReportList& m_list;
};

class CReportList : public QWidget, public CTWin, public IPrivateMessageReceiver {
public:
    static constexpr UINT NM_POPULATED = 100;
    static constexpr UINT NM_SCROLLED = 101;
    static constexpr COLORREF kDefaultGridColour = 0xC0C0C0;

    struct SCell {
        QPointer<QWidget> window;   // none for a text cell
        int nWidth = 0;             // the window's own size; 0 takes its size hint
        int nHeight = 0;
        UINT nFlags = 0;
        std::wstring text;
    };

    CReportList(int rowHeight, int headerHeight, QWidget* parent = nullptr);
    ~CReportList() override;

    // Takes the place of the placeholder control of dialog (its rectangle and id), which is hidden.
    // FALSE when the dialog has no such control.
    BOOL CreateView(QWidget* dialog, UINT placeholderId, DWORD style = 0);
    void SetVirtual(BOOL on) { m_bVirtual = on != FALSE; }
    BOOL IsVirtual() const { return m_bVirtual ? TRUE : FALSE; }

    // A column before index with the header's item and its cells' background (-1 the button face).
    int AddColumn(int index, const CHeaderCtrlEx::SColumn& item, COLORREF colour);
    int GetColumnCount() const { return static_cast<int>(m_columns.size()); }
    // The widths the columns are drawn with: the last one widened to fill the view.
    std::vector<int> GetColumnWidths() const;
    COLORREF GetColumnColour(int column) const;

    void SetRowCount(int rows);
    int GetRowCount() const { return m_nRows; }
    int GetRowHeight() const { return m_nRowHeight; }
    // A cell; its window becomes a child of the view. Rows beyond the count are added.
    void SetCell(int column, int row, const SCell& cell);
    void SetItemText(int column, int row, const std::wstring& text);
    void SetItemWindow(int column, int row, QWidget* window, int width, int height, UINT flags);
    const SCell* GetCell(int column, int row) const;
    // The cell's rectangle in the view, scrolled; empty outside the table.
    QRect GetCellRect(int column, int row) const;

    void SetGridLines(BOOL on, COLORREF colour = kDefaultGridColour);
    BOOL GetGridLines() const { return m_bGrid ? TRUE : FALSE; }
    COLORREF GetGridColour() const { return m_crGrid; }
    void SetHighlightRow(int row);
    int GetHighlightRow() const { return m_nHighlight; }

    // Lays the cells out, checks each header box whose column's boxes are all checked and, in
    // virtual mode, reports the rows in view (100).
    void PopulateList();
    // Scrolls so that row is the first row shown.
    void SetFirstRow(int row);
    int GetFirstRow() const;
    // The rows in view: the first and the smaller of the row count and the last in view.
    static NMREPORTROWS RowsInView(int firstRow, int rowsInView, int rowCount);

    CHeaderCtrlEx* GetHeader() const { return m_pHeader; }
    CReportView* GetView() const { return m_pView; }

    // The header's check-box clicks.
    LRESULT OnPrivateMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The header box of column: every check box of the column takes its state and posts.
    void OnHeaderCheck(int column);

    // From the view.
    void OnViewScrolled();
    void OnViewResized();
    void DrawCells(QPainter& painter) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Layout();
    void PlaceWindows();
    void UpdateScrollRange();
    void Notify(UINT code);
    bool RowsOverflow() const;
    // The rectangle of a cell inside the table with the columns drawn at widths.
    QRect CellRect(const std::vector<int>& widths, int column, int row) const;

    struct SColumnData {
        int nWidth;                 // as added; the last column may be drawn wider
        COLORREF crBack;
        std::vector<SCell> cells;   // by row
    };

    int m_nRowHeight;
    int m_nHeaderHeight;
    int m_nRows = 0;
    bool m_bVirtual = false;
    bool m_bGrid = false;
    COLORREF m_crGrid = kDefaultGridColour;
    int m_nHighlight = -1;
    std::vector<SColumnData> m_columns;
    CHeaderCtrlEx* m_pHeader;   // children of the list
    CReportView* m_pView;
};
