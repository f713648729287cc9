/*
 * Lists the panes of a status bar with their modes and edits them in place. Each row carries its
 * pane and mode index as item data; the delegate and the handlers use these to ask the bar for the
 * current state, so the list keeps no colours itself. A check box change goes through
 * OnItemChanged and a click on a colour cell through OnClick. Both change the bar, then report the
 * change to it and let the dialog set its two buttons. The list and the delegate hold the bar by
 * reference, so the bar must outlive the dialog.
 */
#include "orvane/controls/StatusBarCustomizeDlg.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "orvane/controls/ControlCodes.h"
#include "orvane/controls/CustomStatusBar.h"
#include "orvane/foundation/SysColors.h"
#include "orvane/foundation/UserDialogs.h"

namespace {

// Both values are stored on column 0 of a row: the pane's index in the bar, and the mode's index
// within the pane, or -1 on the pane's own row.
constexpr int kPaneRole = Qt::UserRole;
constexpr int kModeRole = Qt::UserRole + 1;
constexpr int kSwatchSize = 10;

// The colour cells: "Default" beside a swatch of the system colour, or the colour itself in a
// sunken frame. A pane row with modes has no colours of its own.
class CColourCellDelegate : public QStyledItemDelegate {
public:
    CColourCellDelegate(CCustomStatusBar& bar, QObject* parent) : QStyledItemDelegate(parent), m_bar(bar) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The name column keeps the standard drawing, which includes the check box; the two colour
        // columns are painted entirely by hand.
        if (index.column() == CCustomStatusBarListCtrl::kColumnName) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        // The cell being painted is in column 1 or 2, while the indexes are stored on column 0 of
        // the same row.
        const int pane = index.siblingAtColumn(0).data(kPaneRole).toInt();
        const int mode = index.siblingAtColumn(0).data(kModeRole).toInt();
        const bool selected = (option.state & QStyle::State_Selected) != 0;
        // The background is filled before the early return below, so the blank cells of a pane
        // with modes still show the selection.
        painter->fillRect(option.rect, QColorFromColorRef(GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW)));
        if (mode < 0 && m_bar.GetPaneModeCount(pane) > 0)
            return;
        // Both start as the system colour, so a colour that the call leaves alone is drawn as
        // "Default".
        COLORREF text = kSystemColor;
        COLORREF back = kSystemColor;
        m_bar.OnGetPaneColors(pane, text, back, mode);
        const bool isText = index.column() == CCustomStatusBarListCtrl::kColumnText;
        const COLORREF colour = isText ? text : back;
        const QRect cell = option.rect.adjusted(2, 2, -2, -2);
        if (colour == kSystemColor) {
            // The swatch is centred on the height of the cell: with the centre at y 9 it starts at
            // 4 and covers 4 to 13.
            const QRect swatch(cell.left(), cell.center().y() - kSwatchSize / 2, kSwatchSize, kSwatchSize);
            painter->fillRect(swatch, QColorFromColorRef(GetSysColor(isText ? COLOR_BTNTEXT : COLOR_BTNFACE)));
            painter->setPen(QColorFromColorRef(GetSysColor(COLOR_3DSHADOW)));
            painter->drawRect(swatch.adjusted(0, 0, -1, -1));
            painter->setPen(QColorFromColorRef(GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT)));
            // The text begins 14 pixels into the cell, which is the swatch and a gap of 4.
            painter->drawText(cell.adjusted(kSwatchSize + 4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Default"));
            return;
        }
        painter->fillRect(cell, QColorFromColorRef(colour));
        painter->setPen(QColorFromColorRef(GetSysColor(COLOR_3DSHADOW)));
        painter->drawLine(cell.topLeft(), cell.topRight());
        painter->drawLine(cell.topLeft(), cell.bottomLeft());
        painter->setPen(QColorFromColorRef(GetSysColor(COLOR_3DHILIGHT)));
        painter->drawLine(cell.bottomLeft(), cell.bottomRight());
        painter->drawLine(cell.topRight(), cell.bottomRight());
    }

private:
    CCustomStatusBar& m_bar;
};

}  // namespace

// ---- CCustomStatusBarListCtrl ----

CCustomStatusBarListCtrl::CCustomStatusBarListCtrl(CCustomStatusBar& bar, CStatusBarCustomizeDlg& dialog, QWidget* parent)
    : QTreeWidget(parent), CTWin(this), m_bar(bar), m_dialog(dialog)
{
    SetControlId(this, kControlId);
    setColumnCount(3);
    setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Text Color"), QStringLiteral("Back Color")});
    setColumnWidth(kColumnName, 150);
    setColumnWidth(kColumnText, 73);
    setColumnWidth(kColumnBack, 73);
    header()->setSectionsClickable(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setRootIsDecorated(false);
    // The user cannot fold a pane's modes away, so the expandAll in Fill keeps them in view.
    setItemsExpandable(false);
    setItemDelegate(new CColourCellDelegate(bar, this));
    // This signal also fires when code changes an item, not just for the user; m_bFilling tells
    // the two apart.
    connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* row, int column) { OnItemChanged(row, column); });
}

void CCustomStatusBarListCtrl::Fill()
{
    // While the flag is set, OnItemChanged ignores the changes made by building the rows. It must
    // be cleared again at the end, or the user's clicks on the boxes would be ignored too.
    m_bFilling = true;
    clear();
    for (int pane = 0; pane < m_bar.GetPaneCount(); ++pane) {
        const CCustomStatusBar::SPaneItem& item = m_bar.GetPaneArray()[static_cast<size_t>(pane)];
        auto* row = new QTreeWidgetItem(this, {QString::fromStdWString(item.m_strName)});
        // Rows are added in pane order, so the top level index equals the pane index; Row relies
        // on this.
        row->setData(0, kPaneRole, pane);
        row->setData(0, kModeRole, -1);
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (item.m_bSelectable)
            flags |= Qt::ItemIsUserCheckable;   // a pane the user may not hide has an inactive box
        row->setFlags(flags);
        row->setCheckState(0, item.m_bVisible ? Qt::Checked : Qt::Unchecked);
        for (int mode = 0; mode < static_cast<int>(item.m_modes.size()); ++mode) {
            auto* modeRow = new QTreeWidgetItem(row, {QString::fromStdWString(item.m_modes[static_cast<size_t>(mode)].m_strName)});
            modeRow->setData(0, kPaneRole, pane);
            modeRow->setData(0, kModeRole, mode);
            // A mode row never gets a check state, so it shows no box.
            modeRow->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        }
    }
    expandAll();
    m_bFilling = false;
}

QTreeWidgetItem* CCustomStatusBarListCtrl::Row(int pane, int mode) const
{
    // An index outside the list gives null, as does a mode that the pane does not have.
    QTreeWidgetItem* row = pane >= 0 && pane < topLevelItemCount() ? topLevelItem(pane) : nullptr;
    if (row == nullptr || mode < 0)
        return row;
    return mode < row->childCount() ? row->child(mode) : nullptr;
}

int CCustomStatusBarListCtrl::PaneOf(const QTreeWidgetItem* row)
{
    return row != nullptr ? row->data(0, kPaneRole).toInt() : -1;
}

int CCustomStatusBarListCtrl::ModeOf(const QTreeWidgetItem* row)
{
    return row != nullptr ? row->data(0, kModeRole).toInt() : -1;
}

void CCustomStatusBarListCtrl::SetChecked(QTreeWidgetItem* row, bool checked)
{
    // The old value is put back rather than false, so that a call made during a fill would not end
    // the muting early.
    const bool filling = m_bFilling;
    m_bFilling = true;
    row->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    m_bFilling = filling;
}

void CCustomStatusBarListCtrl::OnItemChanged(QTreeWidgetItem* row, int column)
{
    if (m_bFilling || column != 0 || ModeOf(row) >= 0)
        return;
    const int pane = PaneOf(row);
    const bool checked = row->checkState(0) == Qt::Checked;
    // Stops when the box already agrees with the bar, as after a change of the item that did not
    // touch its check state.
    if ((m_bar.GetPaneVisible(pane) != 0) == checked)
        return;
    // A pane the user may not hide, or the last visible one, keeps its box.
    if (!m_bar.IsSelectable(pane) || !m_bar.SetPaneVisible(pane, checked ? TRUE : FALSE, TRUE)) {
        // Undoing the tick through SetChecked keeps it from coming back here as another change.
        SetChecked(row, !checked);
        return;
    }
    m_bar.OnPaneStructChanged();
    m_dialog.UpdateButtons();
}

void CCustomStatusBarListCtrl::OnClick(QTreeWidgetItem* row, int column, bool control, const CPoint& screenPoint)
{
    setFocus();
    if (row == nullptr || (column != kColumnText && column != kColumnBack))
        return;
    const int pane = PaneOf(row);
    const int mode = ModeOf(row);
    if (mode < 0 && m_bar.GetPaneModeCount(pane) > 0)
        return;   // a pane with modes has no colours of its own
    const bool text = column == kColumnText;
    // Reads the edited colour from the bar, once before and once after the action. Comparing the
    // two shows whether anything changed, so a pick that leaves the colour as it was reports
    // nothing.
    const auto current = [&] {
        COLORREF t = kSystemColor;
        COLORREF b = kSystemColor;
        m_bar.OnGetPaneColors(pane, t, b, mode);
        return text ? t : b;
    };
    const COLORREF before = current();
    if (control) {
        // Ctrl on a colour that is already the default has nothing to reset.
        if (before == kSystemColor)
            return;
        if (text)
            m_bar.SetPaneTextColor(pane, kSystemColor, mode);
        else
            m_bar.SetPaneBackColor(pane, kSystemColor, mode);
    } else if (text) {
        m_bar.PickPaneTextColor(pane, screenPoint, this, mode);
    } else {
        m_bar.PickPaneBackColor(pane, screenPoint, this, mode);
    }
    if (current() == before)
        return;
    m_bar.OnPaneStructChanged();
    m_dialog.UpdateButtons();
    // The delegate asks the bar for colours as it paints, so repainting this one row is enough to
    // show the new one.
    viewport()->update(visualItemRect(row));
}

void CCustomStatusBarListCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    // The base class goes first, so its own handling of the release, such as toggling a check box,
    // is done before a colour picker can open.
    QTreeWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint point = event->position().toPoint();
    const QModelIndex index = indexAt(point);
    const QPoint global = viewport()->mapToGlobal(point);
    // A click below the last row gives an invalid index, hence a null row and column -1; OnClick
    // then takes the focus and does no more.
    OnClick(itemFromIndex(index), index.column(), (event->modifiers() & Qt::ControlModifier) != 0, CPoint(global.x(), global.y()));
}

// ---- CStatusBarCustomizeDlg ----

CStatusBarCustomizeDlg::CStatusBarCustomizeDlg(CCustomStatusBar* bar, const CPoint& clickPoint, QWidget* parent)
    : CDialogBody(parent != nullptr ? parent : static_cast<QWidget*>(bar)), m_bar(bar), m_ptClick(clickPoint)
{
    setWindowTitle(QStringLiteral("Customize Status Bar"));
    // Without a bar no controls are made and m_list stays null, which DoModal tests before it
    // opens the dialog.
    if (m_bar == nullptr)
        return;
    m_list = new CCustomStatusBarListCtrl(*m_bar, *this, this);
    m_reset = new QPushButton(QStringLiteral("Reset All Colors"), this);
    SetControlId(m_reset, kResetAllColorsId);
    m_showAll = new QPushButton(QStringLiteral("Show All"), this);
    SetControlId(m_showAll, kShowAllId);
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    SetControlId(m_ok, IDOK);
    m_ok->setDefault(true);
    connect(m_reset, &QPushButton::clicked, this, [this] { OnResetAllColorsBtn(); });
    connect(m_showAll, &QPushButton::clicked, this, [this] { OnShowAllBtn(); });
    ConnectOkCancel(m_ok, nullptr);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_reset);
    buttons->addWidget(m_showAll);
    buttons->addStretch();
    buttons->addWidget(m_ok);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addLayout(buttons);
    // The size must be set before PositionWindow, which works from width() and height().
    resize(330, 300);

    m_list->Fill();
    UpdateButtons();
    PositionWindow();
}

int CStatusBarCustomizeDlg::DoModal()
{
    if (m_bar == nullptr || m_list == nullptr)
        return IDCANCEL;
    return CDialogBody::DoModal();
}

void CStatusBarCustomizeDlg::PositionWindow()
{
    const QPoint barTop = m_bar->mapToGlobal(QPoint(0, 0));
    // For a dialog of 330 by 300, a click at x 1000 and a bar top at 900 give (670, 600). A click
    // at x 200 gives -130, which is then raised to the left edge of the screen's available area.
    QPoint topLeft(m_ptClick.x - width(), barTop.y() - height());
    if (const QScreen* screen = QGuiApplication::screenAt(QPoint(m_ptClick.x, m_ptClick.y)); screen != nullptr) {
        const QRect desktop = screen->availableGeometry();
        topLeft.setX(std::max(topLeft.x(), desktop.left()));
        topLeft.setY(std::max(topLeft.y(), desktop.top()));
    } else {
        // A click point that lies on no screen has no area to clamp to, so 0 serves as the limit.
        topLeft.setX(std::max(topLeft.x(), 0));
        topLeft.setY(std::max(topLeft.y(), 0));
    }
    move(topLeft);
}

void CStatusBarCustomizeDlg::UpdateButtons()
{
    bool hidden = false;
    // A hidden pane counts here only if the user may switch it, so one that is not selectable does
    // not enable Show All.
    for (int pane = 0; pane < m_bar->GetPaneCount(); ++pane)
        hidden = hidden || (m_bar->IsSelectable(pane) && !m_bar->GetPaneVisible(pane));
    m_showAll->setEnabled(hidden);
    m_reset->setEnabled(!m_bar->IsAllPaneColorDefault());
}

void CStatusBarCustomizeDlg::OnShowAllBtn()
{
    bool changed = false;
    for (int pane = 0; pane < m_bar->GetPaneCount(); ++pane) {
        if (m_bar->GetPaneVisible(pane))
            continue;
        // The bar decides on each pane; the box is ticked only where it agreed.
        if (m_bar->SetPaneVisible(pane, TRUE, TRUE)) {
            changed = true;
            if (QTreeWidgetItem* row = m_list->Row(pane)) {
                // The list's itemChanged is held back, so OnItemChanged does not run for each
                // tick. The model's own signals are not blocked, so the box still repaints.
                const QSignalBlocker quiet(m_list);
                row->setCheckState(0, Qt::Checked);
            }
        }
    }
    // The bar is told once after the loop, however many panes came back.
    if (changed)
        m_bar->OnPaneStructChanged();
    m_showAll->setEnabled(false);
}

void CStatusBarCustomizeDlg::OnResetAllColorsBtn()
{
    bool changed = false;
    // A pane with two modes is visited as -1, 0 and 1, and one without modes as -1 alone. The max
    // keeps a negative mode count from skipping that first pass.
    for (int pane = 0; pane < m_bar->GetPaneCount(); ++pane) {
        // The pane's own colours (or its current mode's), then every mode's.
        for (int mode = -1; mode < std::max(m_bar->GetPaneModeCount(pane), 0); ++mode) {
            if (!m_bar->IsPaneTextColorDefault(pane, mode)) {
                m_bar->ResetPaneTextColor(pane, mode);
                changed = true;
            }
            if (!m_bar->IsPaneBackColorDefault(pane, mode)) {
                m_bar->ResetPaneBackColor(pane, mode);
                changed = true;
            }
        }
    }
    if (!changed)
        return;
    m_bar->OnPaneStructChanged();
    // No refill is needed: the rows hold no colours, and painting fetches the reset ones from the
    // bar.
    m_list->viewport()->update();
    m_list->setFocus();
    m_reset->setEnabled(false);
    m_bar->update();
}

void CStatusBarCustomizeDlg::OnOK()
{
    // The edits are already in the bar, so OK has nothing to apply; it repaints the bar and
    // closes.
    m_bar->update();
    accept();
}
