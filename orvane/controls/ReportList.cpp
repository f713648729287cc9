/*
 * Lays out and paints a table whose cells hold text or child widgets, below a header that does not
 * scroll. The list owns the data, by column and then by row, while the view supplies the scroll
 * position and hands its paint, resize and scroll events back to the list. Changes of geometry go
 * through Layout, which sizes header and view, sets the scroll range and then places the cell
 * windows. Callers normally add columns, fill cells and finish with PopulateList, because storing
 * a cell does not position its window. Columns and header items share one index, so they have to
 * change together.
 */
#include "orvane/controls/ReportList.h"

#include <algorithm>
#include <numeric>

#include <QAbstractButton>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

#include "orvane/controls/ControlCodes.h"
#include "orvane/controls/MsgControls.h"
#include "orvane/foundation/SysColors.h"

// ---- CReportView ----

CReportView::CReportView(CReportList& list, QWidget* parent) : QAbstractScrollArea(parent), CTWin(this), m_list(list)
{
    // There is no sideways scrolling: columns are laid out from the left edge of the viewport and
    // whatever exceeds its width is cut off.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    verticalScrollBar()->setSingleStep(1);
}

// The scroll bar counts rows, not pixels, so its value is already the index of the top row.
int CReportView::GetFirstRow() const
{
    return verticalScrollBar()->value();
}

// Rounds up so that a partly visible row is drawn and placed too: a viewport 105 high with rows of
// 20 gives (105 + 19) / 20 = 6. UpdateScrollRange rounds the same division down.
int CReportView::GetRowsInView() const
{
    const int rowHeight = std::max(m_list.GetRowHeight(), 1);
    return (viewport()->height() + rowHeight - 1) / rowHeight;
}

void CReportView::paintEvent(QPaintEvent*)
{
    // A scroll area receives the paint events of its viewport here, so the painter has to be
    // opened on the viewport and not on the view itself.
    QPainter painter(viewport());
    m_list.DrawCells(painter);
}

void CReportView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    m_list.OnViewResized();
}

// Reached whenever the bar's value changes, by the user or by SetFirstRow. The distances are not
// needed, as the list works out every position again from the new first row.
void CReportView::scrollContentsBy(int, int)
{
    m_list.OnViewScrolled();
}

// ---- CReportList ----

CReportList::CReportList(int rowHeight, int headerHeight, QWidget* parent)
    : QWidget(parent), CTWin(this), m_nRowHeight(std::max(rowHeight, 1)), m_nHeaderHeight(std::max(headerHeight, 0)),
      m_pHeader(new CHeaderCtrlEx(this)), m_pView(new CReportView(*this, this))
{
    m_pHeader->SetNotifyWnd(this);
    Layout();
}

// The header and the view are Qt children and are deleted by the QWidget base. Cell windows are
// children of the viewport and go with it; the QPointers in the cells own nothing.
CReportList::~CReportList() = default;

BOOL CReportList::CreateView(QWidget* dialog, UINT placeholderId, DWORD /*style*/)
{
    if (dialog == nullptr)
        return FALSE;
    QWidget* placeholder = nullptr;
    // The search covers nested children as well. The list itself is skipped because it may already
    // be in the dialog under the same id.
    for (QWidget* child : dialog->findChildren<QWidget*>())
        if (child != this && ControlId(child) == placeholderId) {
            placeholder = child;
            break;
        }
    if (placeholder == nullptr)
        return FALSE;
    // The placeholder's geometry is relative to its own parent, which need not be the dialog, so
    // the list must move to that parent before taking the rectangle.
    setParent(placeholder->parentWidget());
    setGeometry(placeholder->geometry());
    SetControlId(this, placeholderId);
    placeholder->hide();
    // The placeholder keeps its id for nobody: the list answers to it now.
    SetControlId(placeholder, 0);
    // Changing the parent hides a widget in Qt, so the list has to be shown again explicitly.
    show();
    Layout();
    return TRUE;
}

int CReportList::AddColumn(int index, const CHeaderCtrlEx::SColumn& item, COLORREF colour)
{
    CHeaderCtrlEx::SColumn column = item;
    column.crBack = colour;
    // The header decides the final position, and the column data goes in at that same index to
    // keep both sequences aligned.
    const int at = m_pHeader->InsertItem(index, column);
    SColumnData data{item.nWidth, colour, {}};
    // Every column holds exactly m_nRows cells. SetCell and DrawCells index by row without a
    // further check and depend on this.
    data.cells.resize(static_cast<size_t>(m_nRows));
    m_columns.insert(m_columns.begin() + at, std::move(data));
    Layout();
    return at;
}

COLORREF CReportList::GetColumnColour(int column) const
{
    return column >= 0 && column < GetColumnCount() ? m_columns[static_cast<size_t>(column)].crBack : static_cast<COLORREF>(-1);
}

// Worked out from the list's own height and row count, so the answer does not wait for the scroll
// bar to be updated.
bool CReportList::RowsOverflow() const
{
    return m_nRows * m_nRowHeight > std::max(height() - m_nHeaderHeight, 0);
}

std::vector<int> CReportList::GetColumnWidths() const
{
    std::vector<int> widths;
    for (const SColumnData& column : m_columns)
        widths.push_back(column.nWidth);
    if (widths.empty())
        return widths;
    const int scrollBar = RowsOverflow() ? m_pView->style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0;
    const int available = width() - 2 * m_pView->frameWidth() - scrollBar;
    const int others = std::accumulate(widths.begin(), widths.end() - 1, 0);
    // The last column takes the space left over but never shrinks below its added width. With
    // widths 50, 60 and 40 and 200 available it becomes 200 - 110 = 90; with 130 available it
    // stays 40.
    widths.back() = std::max(widths.back(), available - others);
    return widths;
}

void CReportList::SetRowCount(int rows)
{
    m_nRows = std::max(rows, 0);
    for (SColumnData& column : m_columns) {
        // Dropping a cell does not delete its window, which stays a child of the viewport, so it
        // is hidden first or it would remain on screen with no cell to manage it.
        for (size_t row = static_cast<size_t>(m_nRows); row < column.cells.size(); ++row)
            if (column.cells[row].window != nullptr)
                column.cells[row].window->hide();
        column.cells.resize(static_cast<size_t>(m_nRows));
    }
    if (m_nHighlight >= m_nRows)
        m_nHighlight = -1;
    // Only the scroll range is renewed here. The header's item widths, which depend on whether the
    // rows overflow, follow at the next Layout.
    UpdateScrollRange();
}

void CReportList::SetCell(int column, int row, const SCell& cell)
{
    if (column < 0 || column >= GetColumnCount() || row < 0)
        return;
    if (row >= m_nRows)
        SetRowCount(row + 1);
    SCell& target = m_columns[static_cast<size_t>(column)].cells[static_cast<size_t>(row)];
    target = cell;
    // The viewport must be the parent, since cell rectangles are in its coordinates. A window that
    // changes parent becomes hidden and appears only at the next PlaceWindows pass.
    if (target.window != nullptr && target.window->parentWidget() != m_pView->viewport())
        target.window->setParent(m_pView->viewport());
    m_pView->viewport()->update();
}

// Replaces the text alone; a window in the cell keeps its size and flags. While that window exists
// the text is stored but not drawn.
void CReportList::SetItemText(int column, int row, const std::wstring& text)
{
    SCell cell;
    if (const SCell* old = GetCell(column, row))
        cell = *old;
    cell.text = text;
    SetCell(column, row, cell);
}

// Keeps the cell's text but replaces window, size and flags together, so alignment flags set
// earlier have to be passed again.
void CReportList::SetItemWindow(int column, int row, QWidget* window, int width, int height, UINT flags)
{
    SCell cell;
    if (const SCell* old = GetCell(column, row))
        cell.text = old->text;
    cell.window = window;
    cell.nWidth = width;
    cell.nHeight = height;
    cell.nFlags = flags;
    SetCell(column, row, cell);
}

const CReportList::SCell* CReportList::GetCell(int column, int row) const
{
    if (column < 0 || column >= GetColumnCount() || row < 0 || row >= m_nRows)
        return nullptr;
    return &m_columns[static_cast<size_t>(column)].cells[static_cast<size_t>(row)];
}

QRect CReportList::GetCellRect(int column, int row) const
{
    if (column < 0 || column >= GetColumnCount() || row < 0 || row >= m_nRows)
        return {};
    return CellRect(GetColumnWidths(), column, row);
}

QRect CReportList::CellRect(const std::vector<int>& widths, int column, int row) const
{
    // Columns before this one add up to its left edge. With widths 50, 60 and 90, rows of 20 and
    // first row 5, column 2 of row 7 lies at (110, 40) and measures 90 by 20. Rows above the first
    // get a negative top.
    const int left = std::accumulate(widths.begin(), widths.begin() + column, 0);
    return {left, (row - GetFirstRow()) * m_nRowHeight, widths[static_cast<size_t>(column)], m_nRowHeight};
}

void CReportList::SetGridLines(BOOL on, COLORREF colour)
{
    m_bGrid = on != FALSE;
    m_crGrid = colour;
    m_pView->viewport()->update();
}

void CReportList::SetHighlightRow(int row)
{
    m_nHighlight = row >= 0 && row < m_nRows ? row : -1;
    m_pView->viewport()->update();
}

int CReportList::GetFirstRow() const
{
    return m_pView->GetFirstRow();
}

void CReportList::SetFirstRow(int row)
{
    // The bar limits the value to its range, so a row near the end may appear below the top. A
    // value that does change leads to OnViewScrolled.
    m_pView->verticalScrollBar()->setValue(row);
}

NMREPORTROWS CReportList::RowsInView(int firstRow, int rowsInView, int rowCount)
{
    NMREPORTROWS rows;
    rows.nFirstRow = firstRow;
    // The end is exclusive: first row 5 with 6 in view gives 11, meaning rows 5 to 10, and a count
    // of 9 lowers it to 9.
    rows.nLastRow = std::min(rowCount, firstRow + rowsInView);
    return rows;
}

void CReportList::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Layout();
}

void CReportList::Layout()
{
    m_pHeader->setGeometry(0, 0, width(), m_nHeaderHeight);
    m_pView->setGeometry(0, m_nHeaderHeight, width(), std::max(height() - m_nHeaderHeight, 0));
    const std::vector<int> widths = GetColumnWidths();
    // The header gets the widths as drawn, not as added, so its dividers line up with the cells.
    for (size_t i = 0; i < widths.size(); ++i)
        m_pHeader->SetItemWidth(static_cast<int>(i), widths[i]);
    UpdateScrollRange();
    PlaceWindows();
}

void CReportList::UpdateScrollRange()
{
    // Counts whole rows only, so the last row can be scrolled fully into view. With a height of
    // 105, rows of 20 and 12 rows, 5 fit and the range is 0 to 7; rounding up would stop at 6 and
    // leave row 11 cut off.
    const int inView = std::max(m_pView->viewport()->height() / m_nRowHeight, 1);
    QScrollBar* bar = m_pView->verticalScrollBar();
    bar->setPageStep(inView);
    bar->setRange(0, std::max(m_nRows - inView, 0));
}

void CReportList::PlaceWindows()
{
    const int first = GetFirstRow();
    const int last = first + m_pView->GetRowsInView();
    // Worked out once for the pass: the widths ask the style whether a scroll bar is shown.
    const std::vector<int> widths = GetColumnWidths();
    for (int column = 0; column < GetColumnCount(); ++column) {
        const std::vector<SCell>& cells = m_columns[static_cast<size_t>(column)].cells;
        // Walks all rows, not just those in view, because windows that have scrolled out must be
        // hidden or they would stay where they were last placed.
        for (int row = 0; row < static_cast<int>(cells.size()); ++row) {
            const SCell& cell = cells[static_cast<size_t>(row)];
            QWidget* window = cell.window.data();
            if (window == nullptr)
                continue;
            if ((cell.nFlags & RLC_HIDDEN) != 0 || row < first || row >= last) {
                window->hide();
                continue;
            }
            const QRect rect = CellRect(widths, column, row);
            QRect place = rect;
            if ((cell.nFlags & RLC_FULL) == 0) {
                const QSize hint = window->sizeHint();
                // An unset dimension comes from the size hint, and the result is limited to the
                // cell so that a window cannot cover its neighbours.
                place.setSize(QSize(cell.nWidth > 0 ? cell.nWidth : hint.width(), cell.nHeight > 0 ? cell.nHeight : hint.height())
                                  .boundedTo(rect.size()));
                int x = rect.left();
                if ((cell.nFlags & RLC_HCENTER) != 0)
                    x = rect.left() + (rect.width() - place.width()) / 2;
                else if ((cell.nFlags & RLC_RIGHT) != 0)
                    x = rect.right() + 1 - place.width();
                const int y = (cell.nFlags & RLC_VCENTER) != 0 ? rect.top() + (rect.height() - place.height()) / 2 : rect.top();
                place.moveTo(x, y);
            }
            window->setGeometry(place);
            window->show();
        }
    }
}

void CReportList::Notify(UINT code)
{
    NMREPORTROWS rows = RowsInView(GetFirstRow(), m_pView->GetRowsInView(), m_nRows);
    const UINT id = ControlId(this);
    rows.hdr = {this, id, code};
    SendNotify(this, id, code, &rows);
}

void CReportList::PopulateList()
{
    Layout();
    for (int column = 0; column < GetColumnCount(); ++column) {
        const CHeaderCtrlEx::SColumn* header = m_pHeader->GetItem(column);
        if (header == nullptr || !header->bCheckBox)
            continue;
        bool any = false;
        bool all = true;
        for (const SCell& cell : m_columns[static_cast<size_t>(column)].cells) {
            const auto* box = qobject_cast<const QAbstractButton*>(cell.window.data());
            if (box == nullptr || !box->isCheckable())
                continue;
            any = true;
            all = all && box->isChecked();
        }
        // Requiring at least one checkable box keeps the header box clear for a column without
        // any, where "all" alone would still be true.
        m_pHeader->SetCheck(column, any && all);
    }
    m_pView->viewport()->update();
    if (m_bVirtual)
        Notify(NM_POPULATED);
}

void CReportList::OnViewScrolled()
{
    PlaceWindows();
    m_pView->viewport()->update();
    if (m_bVirtual)
        Notify(NM_SCROLLED);
}

// Sends no notification itself; a parent in virtual mode hears of rows only through PopulateList
// or a change of scroll position.
void CReportList::OnViewResized()
{
    UpdateScrollRange();
    PlaceWindows();
}

LRESULT CReportList::OnPrivateMessage(UINT message, WPARAM wParam, LPARAM)
{
    if (message != CHeaderCtrlEx::WM_HEADER_CHECK)
        return 0;
    OnHeaderCheck(static_cast<int>(wParam));
    return 1;
}

void CReportList::OnHeaderCheck(int column)
{
    if (column < 0 || column >= GetColumnCount())
        return;
    // The new state is read back from the header, which must therefore have changed its box before
    // the message arrives. Rows out of view are set as well.
    const bool checked = m_pHeader->GetCheck(column);
    for (const SCell& cell : m_columns[static_cast<size_t>(column)].cells) {
        if (auto* button = dynamic_cast<CMsgButton*>(cell.window.data()))
            button->SetCheck(checked ? 1 : 0, TRUE);
        else if (auto* box = qobject_cast<QAbstractButton*>(cell.window.data()); box != nullptr && box->isCheckable())
            box->setChecked(checked);
    }
}

void CReportList::DrawCells(QPainter& painter) const
{
    const QRect area = m_pView->viewport()->rect();
    // The whole area is filled first; this shows through in columns with colour -1 and in the
    // space below the last row.
    painter.fillRect(area, QColorFromColorRef(GetSysColor(COLOR_BTNFACE)));
    const std::vector<int> widths = GetColumnWidths();
    const int first = GetFirstRow();
    const int last = std::min(m_nRows, first + m_pView->GetRowsInView());
    for (int row = first; row < last; ++row) {
        const bool highlighted = row == m_nHighlight;
        int left = 0;
        for (int column = 0; column < GetColumnCount(); ++column) {
            const QRect rect(left, (row - first) * m_nRowHeight, widths[static_cast<size_t>(column)], m_nRowHeight);
            left += rect.width();
            const COLORREF back = highlighted ? GetSysColor(COLOR_HIGHLIGHT) : GetColumnColour(column);
            if (back != static_cast<COLORREF>(-1))
                painter.fillRect(rect, QColorFromColorRef(back));
            const SCell& cell = m_columns[static_cast<size_t>(column)].cells[static_cast<size_t>(row)];
            if (cell.window != nullptr || cell.text.empty() || (cell.nFlags & RLC_HIDDEN) != 0)
                continue;
            int align = Qt::TextSingleLine | Qt::AlignVCenter;
            align |= (cell.nFlags & RLC_HCENTER) != 0 ? Qt::AlignHCenter : (cell.nFlags & RLC_RIGHT) != 0 ? Qt::AlignRight : Qt::AlignLeft;
            painter.setPen(QColorFromColorRef(GetSysColor(highlighted ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT)));
            painter.drawText(rect.adjusted(2, 0, -2, 0), align, QString::fromStdWString(cell.text));
        }
    }
    if (!m_bGrid)
        return;
    painter.setPen(QColorFromColorRef(m_crGrid));
    const int bottom = std::min(area.bottom(), (last - first) * m_nRowHeight);
    int x = 0;
    for (const int width : widths) {
        x += width;
        // Lines lie on the last pixel of each column, so widths 50 and 60 put them at 49 and 109,
        // inside the cells they close.
        painter.drawLine(x - 1, 0, x - 1, bottom);
    }
    // Runs up to and including last so that the bottom row gets its lower line too; with rows of
    // 20 the lines fall at 19, 39 and so on.
    for (int row = first + 1; row <= last; ++row) {
        const int y = (row - first) * m_nRowHeight - 1;
        painter.drawLine(0, y, x - 1, y);
    }
}
