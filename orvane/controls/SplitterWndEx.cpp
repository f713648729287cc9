/*
 * Builds a fixed grid of panes: this vertical splitter holds one horizontal splitter per row, and
 * each cell holds a frame that owns its pane. CreateStatic comes first, as the other methods work
 * on the rows and frames it makes. SetPane, HideColumn and HideRow count over the whole grid,
 * while GetPane and SetActivePane count over what is visible. The visible counts and the hidden
 * indexes link the two numberings, so a change to them is followed by Renumber, which writes the
 * control ids anew.
 */
#include "orvane/controls/SplitterWndEx.h"

#include <QPainter>
#include <QSplitterHandle>
#include <QVBoxLayout>

#include "orvane/controls/ControlCodes.h"
#include "orvane/foundation/SysColors.h"

namespace {

constexpr int kPaneFrameBorder = 2;   // the frame around a pane

}  // namespace

class CSplitterWndEx::CPaneFrame : public QWidget {
public:
    explicit CPaneFrame(QWidget* parent) : QWidget(parent)
    {
        auto* layout = new QVBoxLayout(this);
        // The margin keeps the pane off the two outer pixels, where paintEvent draws; without it
        // the pane would cover the highlight.
        layout->setContentsMargins(kPaneFrameBorder, kPaneFrameBorder, kPaneFrameBorder, kPaneFrameBorder);
    }
    QWidget* Pane() const { return m_pane.data(); }
    void SetPane(QWidget* pane)
    {
        // The frame owns its pane, so the old one is destroyed here. The QPointer is null if that
        // pane has already gone, and deleting null does nothing. A null argument just empties the
        // frame.
        delete m_pane.data();
        m_pane = pane;
        if (pane != nullptr) {
            pane->setParent(this);
            layout()->addWidget(pane);
            pane->show();
        }
    }
    void SetActive(bool active)
    {
        if (m_bActive != active) {
            m_bActive = active;
            update();
        }
    }
    bool IsActive() const { return m_bActive; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!m_bActive)
            return;
        QPainter dc(this);
        dc.setPen(QColorFromColorRef(GetSysColor(COLOR_HIGHLIGHT)));
        // A one pixel pen draws a rectangle one pixel wider than its size, hence the -1. In a
        // frame 100 wide the outer outline covers columns 0 and 99 and the inner one columns 1 and
        // 98, which together fill the margin.
        dc.drawRect(rect().adjusted(0, 0, -1, -1));
        dc.drawRect(rect().adjusted(1, 1, -2, -2));
    }

private:
    QPointer<QWidget> m_pane;
    bool m_bActive = false;
};

CSplitterWndEx::CSplitterWndEx(QWidget* parent) : QSplitter(Qt::Vertical, parent), CTWin(this)
{
    setChildrenCollapsible(false);
}

BOOL CSplitterWndEx::CreateStatic(int rows, int columns)
{
    // The "All" counts stay at the size of the grid; m_nRows and m_nColumns drop by one while
    // something is hidden. Zero or negative arguments still give one row and one column.
    m_nRows = m_nAllRows = std::max(rows, 1);
    m_nColumns = m_nAllColumns = std::max(columns, 1);
    for (int r = 0; r < m_nAllRows; ++r) {
        auto* row = new QSplitter(Qt::Horizontal, this);
        row->setChildrenCollapsible(false);
        addWidget(row);
        for (int c = 0; c < m_nAllColumns; ++c)
            row->addWidget(new CPaneFrame(row));
        // A drag moves the bars of one row; the other rows then take over its widths, so the
        // columns stay in line.
        connect(row, &QSplitter::splitterMoved, this, [this, row] { SyncColumns(row); });
    }
    // Both calls need the finished grid: Renumber uses each frame without a null test, and
    // ApplyTracking needs the handles between the panes. As m_bTracking starts as FALSE, the bars
    // begin locked.
    Renumber();
    ApplyTracking();
    return TRUE;
}

QSplitter* CSplitterWndEx::RowSplitter(int row) const
{
    return row >= 0 && row < count() ? qobject_cast<QSplitter*>(widget(row)) : nullptr;
}

CSplitterWndEx::CPaneFrame* CSplitterWndEx::Frame(int row, int column) const
{
    QSplitter* splitter = RowSplitter(row);
    // The cast holds because CreateStatic puts nothing but frames into a row.
    return splitter != nullptr && column >= 0 && column < splitter->count() ? static_cast<CPaneFrame*>(splitter->widget(column)) : nullptr;
}

BOOL CSplitterWndEx::SetPane(int row, int column, QWidget* pane)
{
    CPaneFrame* frame = Frame(row, column);
    if (frame == nullptr)
        return FALSE;
    frame->SetPane(pane);
    // The new pane has no id yet; this gives it the id of its frame.
    Renumber();
    return TRUE;
}

QWidget* CSplitterWndEx::GetPane(int row, int column) const
{
    // Visible places skip the hidden row and column.
    const int r = m_nHiddenRow >= 0 && row >= m_nHiddenRow ? row + 1 : row;
    // With column 1 of three hidden, visible column 1 is grid column 2, while visible column 0
    // stays 0. The range test below uses the visible counts, so column 2 then gives null.
    const int c = m_nHiddenCol >= 0 && column >= m_nHiddenCol ? column + 1 : column;
    if (row < 0 || row >= m_nRows || column < 0 || column >= m_nColumns)
        return nullptr;
    const CPaneFrame* frame = Frame(r, c);
    return frame != nullptr ? frame->Pane() : nullptr;
}

std::vector<int> CSplitterWndEx::GetColumnWidths() const
{
    std::vector<int> widths;
    // One row is enough, as all rows share their widths; the first that is not hidden is measured
    // and the loop ends.
    for (int r = 0; r < m_nAllRows; ++r) {
        if (r == m_nHiddenRow)
            continue;
        QSplitter* splitter = RowSplitter(r);
        for (int c = 0; c < m_nAllColumns; ++c) {
            if (c != m_nHiddenCol)
                widths.push_back(splitter->widget(c)->width());
        }
        break;
    }
    return widths;
}

void CSplitterWndEx::Renumber()
{
    // Visible panes first, row by row; hidden ones take the ids after the visible range.
    for (int r = 0; r < m_nAllRows; ++r) {
        for (int c = 0; c < m_nAllColumns; ++c) {
            int row = r;
            int column = c;
            if (m_nHiddenRow >= 0)
                row = r == m_nHiddenRow ? m_nRows : (r > m_nHiddenRow ? r - 1 : r);
            if (m_nHiddenCol >= 0)
                column = c == m_nHiddenCol ? m_nColumns : (c > m_nHiddenCol ? c - 1 : c);
            // With one row of three columns and column 1 hidden, grid columns 0 and 2 get 0xE900
            // and 0xE901, and the hidden one gets 0xE902. The step of 16 keeps ids distinct for up
            // to 16 columns.
            const int id = kFirstPaneId + 16 * static_cast<UINT>(row) + static_cast<UINT>(column);
            CPaneFrame* frame = Frame(r, c);
            SetControlId(frame, id);
            if (QWidget* pane = frame->Pane())
                SetControlId(pane, id);
        }
    }
}

void CSplitterWndEx::SyncColumns(QSplitter* from)
{
    if (m_bSyncing)
        return;
    m_bSyncing = true;
    const QList<int> sizes = from->sizes();
    for (int r = 0; r < m_nAllRows; ++r) {
        if (QSplitter* row = RowSplitter(r); row != from)
            row->setSizes(sizes);
    }
    m_bSyncing = false;
}

void CSplitterWndEx::HideColumn(int column)
{
    // One column can be hidden at a time, and the last visible one stays. A second call does
    // nothing until ShowColumn has run.
    if (m_nHiddenCol >= 0 || column < 0 || column >= m_nAllColumns || m_nColumns <= 1)
        return;
    // The sizes are taken before anything is hidden, while the column still has its width.
    const QList<int> sizes = RowSplitter(0)->sizes();
    m_colSizes.assign(sizes.begin(), sizes.end());
    // The activation leaves the column for the next one.
    for (int r = 0; r < m_nAllRows; ++r) {
        if (Frame(r, column)->IsActive()) {
            // The modulo wraps round: hiding the last of three columns, index 2, moves the
            // highlight to column 0. An empty frame is highlighted itself. The keyboard focus is
            // not moved here.
            const int next = (column + 1) % m_nAllColumns;
            SetHighlight(Frame(r, next)->Pane() != nullptr ? Frame(r, next)->Pane() : Frame(r, next));
        }
        Frame(r, column)->hide();
    }
    m_nHiddenCol = column;
    // The count must drop before Renumber, which uses it as the hidden column's place after the
    // visible ones.
    --m_nColumns;
    Renumber();
}

void CSplitterWndEx::ShowColumn()
{
    if (m_nHiddenCol < 0)
        return;
    for (int r = 0; r < m_nAllRows; ++r)
        Frame(r, m_nHiddenCol)->show();
    m_nHiddenCol = -1;
    ++m_nColumns;
    // The saved widths are set once the column is shown again; they replace any dragging done
    // while it was hidden.
    const QList<int> sizes(m_colSizes.begin(), m_colSizes.end());
    for (int r = 0; r < m_nAllRows; ++r)
        RowSplitter(r)->setSizes(sizes);
    Renumber();
}

void CSplitterWndEx::HideRow(int row)
{
    if (m_nHiddenRow >= 0 || row < 0 || row >= m_nAllRows || m_nRows <= 1)
        return;
    const QList<int> sizes = this->sizes();
    m_rowSizes.assign(sizes.begin(), sizes.end());
    for (int c = 0; c < m_nAllColumns; ++c) {
        if (Frame(row, c)->IsActive()) {
            const int next = (row + 1) % m_nAllRows;
            SetHighlight(Frame(next, c)->Pane() != nullptr ? Frame(next, c)->Pane() : Frame(next, c));
        }
    }
    // A row is one child of the vertical splitter, so hiding its splitter takes all its frames
    // along.
    RowSplitter(row)->hide();
    m_nHiddenRow = row;
    --m_nRows;
    Renumber();
}

void CSplitterWndEx::ShowRow()
{
    if (m_nHiddenRow < 0)
        return;
    RowSplitter(m_nHiddenRow)->show();
    m_nHiddenRow = -1;
    ++m_nRows;
    setSizes(QList<int>(m_rowSizes.begin(), m_rowSizes.end()));
    Renumber();
}

void CSplitterWndEx::SetActivePane(int row, int column, QWidget* window)
{
    // A given window wins over the row and column. If neither leads to a window, the highlight is
    // cleared.
    QWidget* pane = window != nullptr ? window : GetPane(row, column);
    if (pane != nullptr)
        pane->setFocus();
    SetHighlight(pane);
}

void CSplitterWndEx::SetHighlight(QWidget* window)
{
    if (window == m_activePane.data())
        return;
    // The window is remembered even if no frame matches it, so GetActivePane can return one that
    // shows no highlight.
    m_activePane = window;
    for (int r = 0; r < m_nAllRows; ++r) {
        for (int c = 0; c < m_nAllColumns; ++c) {
            CPaneFrame* frame = Frame(r, c);
            // A pane that is itself a splitter draws no frame of its own.
            const bool active = window != nullptr && (frame->Pane() == window || frame == window) &&
                                qobject_cast<QSplitter*>(window) == nullptr;
            frame->SetActive(active);
        }
    }
}

void CSplitterWndEx::SetTracking(BOOL tracking)
{
    m_bTracking = tracking ? TRUE : FALSE;
    ApplyTracking();
}

void CSplitterWndEx::ApplyTracking()
{
    // Disabled handles take no presses: the bars stay where they are.
    for (int i = 1; i < count(); ++i)
        handle(i)->setEnabled(m_bTracking != 0);
    for (int r = 0; r < m_nAllRows; ++r) {
        QSplitter* row = RowSplitter(r);
        for (int i = 1; i < row->count(); ++i)
            row->handle(i)->setEnabled(m_bTracking != 0);
    }
}
