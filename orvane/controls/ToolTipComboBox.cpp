/*
 * Shows cut-off texts in one label and timer that all combos reach through Tip(), and keeps
 * disabled entries out of reach. Mouse moves over the closed combo, its edit or the open list end
 * in TipFor, which shows the label only for text wider than its area. Leaving, pressing, hiding or
 * opening a combo hides the label, whichever combo showed it. Disabled rows are held in
 * m_disabled, which drawing, the wheel and the list's event filter consult.
 */
#include "orvane/controls/ToolTipComboBox.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QWheelEvent>

#include "orvane/foundation/SysColors.h"

namespace orvane_tooltip_combo {

// The one tip of all the combos: a frameless top-level label, hidden by its timer or when the
// mouse leaves.
struct SSharedTip {
    QPointer<QLabel> label;
    QTimer timer;
    int nLastItem = -1;

    SSharedTip()
    {
        timer.setSingleShot(true);
        timer.setInterval(CToolTipComboBox::kTipDelayMs);
        QObject::connect(&timer, &QTimer::timeout, [this] { Hide(); });
    }
    QLabel& Label()
    {
        // The QPointer turns null if the label is destroyed, so this builds it at first need and
        // again after such a loss.
        if (label == nullptr) {
            label = new QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
            // Showing the tip must not take activation from the window or open list under the
            // mouse.
            label->setAttribute(Qt::WA_ShowWithoutActivating);
            // Entry text that looks like markup is shown letter for letter.
            label->setTextFormat(Qt::PlainText);
            label->setFrameStyle(QFrame::Box | QFrame::Plain);
            label->setAutoFillBackground(true);
            label->setFont(QToolTip::font());
            label->setCursor(Qt::ArrowCursor);
            label->setMargin(0);
            QPalette palette = label->palette();
            palette.setColor(QPalette::Window, QToolTip::palette().color(QPalette::ToolTipBase));
            palette.setColor(QPalette::WindowText, Qt::black);
            label->setPalette(palette);
        }
        return *label;
    }
    void Hide()
    {
        timer.stop();
        nLastItem = -1;
        if (label != nullptr)
            label->hide();
    }
};

SSharedTip& Tip()
{
    static SSharedTip* tip = new SSharedTip;   // shared by every combo, for the program's life
    return *tip;
}

// Draws entries with the combo's rules for disabled and selected ones.
class CEntryDelegate : public QStyledItemDelegate {
public:
    // The combo is also the delegate's parent, so the delegate is deleted along with it.
    explicit CEntryDelegate(CToolTipComboBox& combo) : QStyledItemDelegate(&combo), m_combo(combo) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const bool selected = (option.state & QStyle::State_Selected) != 0;
        const CToolTipComboBox::SEntryColors colours = m_combo.GetEntryColors(index.row(), selected);
        painter->fillRect(option.rect, QColorFromColorRef(colours.crBack));
        painter->setPen(QColorFromColorRef(colours.crText));
        painter->setFont(option.font);
        // This inset of 2 pixels on each side matches the one in ListMouseMove, which decides
        // whether the text fits; the two must change together.
        painter->drawText(option.rect.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          index.data(Qt::DisplayRole).toString());
    }

private:
    CToolTipComboBox& m_combo;
};

}  // namespace orvane_tooltip_combo

using orvane_tooltip_combo::Tip;

CToolTipComboBox::CToolTipComboBox(QWidget* parent) : QComboBox(parent), CTWin(this)
{
    // Without tracking, moves arrive only while a button is held, and resting or passing over a
    // text would bring no tip.
    setMouseTracking(true);
    setItemDelegate(new orvane_tooltip_combo::CEntryDelegate(*this));
    view()->setMouseTracking(true);
    // An item view receives its mouse events on its viewport, so the filter belongs there and not
    // on the view.
    view()->viewport()->installEventFilter(this);
    if (lineEdit() != nullptr)
        lineEdit()->installEventFilter(this);
}

CToolTipComboBox::~CToolTipComboBox()
{
    HideTip();
}

void CToolTipComboBox::EnableToolTip(BOOL enable)
{
    m_bToolTip = enable != FALSE;
    if (!m_bToolTip)
        HideTip();
}

void CToolTipComboBox::SetItemDisabled(int item, BOOL disabled)
{
    // The set rules drawing, the wheel and clicks for any model. The flag below is set only for a
    // QStandardItemModel that has this row.
    if (disabled != FALSE)
        m_disabled.insert(item);
    else
        m_disabled.erase(item);
    // The model's flag keeps the list's own clicks and keys off the entry.
    if (auto* items = qobject_cast<QStandardItemModel*>(model()))
        if (QStandardItem* entry = items->item(item))
            entry->setEnabled(disabled == FALSE);
}

void CToolTipComboBox::ClearDisabledItems()
{
    // SetItemDisabled erases from m_disabled, which would invalidate the iterator of a loop
    // running over the set itself, so the loop runs over a copy.
    const std::set<int> items = m_disabled;
    for (const int item : items)
        SetItemDisabled(item, FALSE);
}

CToolTipComboBox::SEntryColors CToolTipComboBox::GetEntryColors(int item, bool selected) const
{
    // Tested before selected, so a disabled entry under the mouse is never highlighted.
    if (IsItemDisabled(item) != FALSE)
        return {ColorRefFromQColor(palette().color(QPalette::Base)), GetSysColor(COLOR_GRAYTEXT)};
    if (selected)
        return {GetSysColor(COLOR_HIGHLIGHT), GetSysColor(COLOR_HIGHLIGHTTEXT)};
    return {ColorRefFromQColor(palette().color(QPalette::Base)), ColorRefFromQColor(palette().color(QPalette::Text))};
}

QLabel* CToolTipComboBox::GetTipWindow()
{
    return Tip().label.data();
}

const QTimer& CToolTipComboBox::GetTipTimer()
{
    return Tip().timer;
}

int CToolTipComboBox::GetLastTippedItem()
{
    return Tip().nLastItem;
}

void CToolTipComboBox::HideTip()
{
    Tip().Hide();
}

void CToolTipComboBox::TipFor(const QString& text, const QRect& area, int item)
{
    auto& tip = Tip();
    if (!m_bToolTip) {
        tip.Hide();
        return;
    }
    QLabel& label = tip.Label();
    // The width is taken in the label's own font. Text exactly as wide as the area counts as
    // fitting: over 150 pixels, 150 shows no tip and 151 does.
    if (label.fontMetrics().horizontalAdvance(text) <= area.width()) {
        tip.Hide();
        return;
    }
    // Moves keep arriving while the mouse is over the text; restarting the timer at each would
    // keep the tip from expiring. The text is compared too, since -1 stands for every combo's own
    // text and two lists share row numbers.
    if (label.isVisible() && tip.nLastItem == item && label.text() == text)
        return;   // already showing it; its timer keeps running
    label.setText(text);
    label.adjustSize();
    // The tip covers the area with its margin: an area at (100, 50), 20 high, and a label of 180
    // by 17 give a tip at (98, 48) of 184 by 24.
    const int height = std::max(label.height(), area.height() + 2 * kTipMargin);
    label.setGeometry(area.left() - kTipMargin, area.top() - kTipMargin, label.width() + 2 * kTipMargin, height);
    label.show();
    tip.nLastItem = item;
    tip.timer.start();
}

QRect CToolTipComboBox::TextArea() const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
}

void CToolTipComboBox::mouseMoveEvent(QMouseEvent* event)
{
    QComboBox::mouseMoveEvent(event);
    const QRect area = TextArea();
    if (!area.contains(event->position().toPoint())) {
        HideTip();
        return;
    }
    // The label is a top-level window, so the area is passed in screen coordinates.
    TipFor(currentText(), QRect(mapToGlobal(area.topLeft()), area.size()), -1);
}

void CToolTipComboBox::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        HideTip();
    QComboBox::mousePressEvent(event);
}

void CToolTipComboBox::leaveEvent(QEvent* event)
{
    HideTip();
    QComboBox::leaveEvent(event);
}

void CToolTipComboBox::hideEvent(QHideEvent* event)
{
    HideTip();
    QComboBox::hideEvent(event);
}

// Qt keeps a single registration of the same filter on an object, so repeated showings do not
// deliver events twice.
void CToolTipComboBox::showEvent(QShowEvent* event)
{
    // An edit made editable after construction is watched from its first showing on.
    if (lineEdit() != nullptr)
        lineEdit()->installEventFilter(this);
    QComboBox::showEvent(event);
}

int CToolTipComboBox::NextEnabled(int item, int step) const
{
    // From -1, with nothing selected, a step of 1 starts at entry 0 and a step of -1 ends at once.
    for (int i = item + step; i >= 0 && i < count(); i += step)
        if (IsItemDisabled(i) == FALSE)
            return i;
    return -1;
}

void CToolTipComboBox::wheelEvent(QWheelEvent* event)
{
    const int delta = event->angleDelta().y();
    // A purely horizontal turn is left to the parent.
    if (delta == 0) {
        event->ignore();
        return;
    }
    // A turn away from the user goes to the entry above, as the list reads.
    const int next = NextEnabled(currentIndex(), delta > 0 ? -1 : 1);
    if (next >= 0 && next != currentIndex()) {
        // setCurrentIndex does not emit activated, the signal for a choice made by the user, so it
        // is emitted by hand. Each wheel event moves one choice, however large its delta.
        setCurrentIndex(next);
        emit activated(next);
    }
    // Accepted even when no entry is left in that direction, so the parent does not start
    // scrolling at the end of the list.
    event->accept();
}

void CToolTipComboBox::showPopup()
{
    HideTip();
    QComboBox::showPopup();
    // Only after the base call does the popup have its size and place. One no wider than the combo
    // needs no aligning.
    QWidget* popup = view()->window();
    if (popup == nullptr || popup == window() || popup->width() <= width())
        return;
    const QPoint below = mapToGlobal(QPoint(0, 0));
    int left = below.x();
    // For a combo 100 wide at x 200 with a popup 160 wide, left alignment gives 200, centre 170
    // and right 140.
    if (m_eAlign == ALIGN_CENTER)
        left -= (popup->width() - width()) / 2;
    else if (m_eAlign == ALIGN_RIGHT)
        left -= popup->width() - width();
    // The height on screen stays as Qt chose it, which may be above or below the combo.
    popup->move(left, popup->y());
}

void CToolTipComboBox::ListMouseMove(const QPoint& point)
{
    QAbstractItemView* list = view();
    const QModelIndex index = list->indexAt(point);
    if (!index.isValid()) {
        HideTip();
        return;
    }
    // The entry's room is what the list shows of it, however wide the entry itself is laid out.
    const QRect rect = list->visualRect(index).intersected(list->viewport()->rect()).adjusted(2, 0, -2, 0);
    // Passing the row makes the tip move when the mouse goes on to another entry with the same
    // text.
    TipFor(index.data().toString(), QRect(list->viewport()->mapToGlobal(rect.topLeft()), rect.size()), index.row());
}

bool CToolTipComboBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view()->viewport()) {
        switch (event->type()) {
        case QEvent::MouseMove: ListMouseMove(static_cast<QMouseEvent*>(event)->position().toPoint()); break;
        case QEvent::Leave: HideTip(); break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick: {
            // Hidden for enabled and disabled entries alike. For a disabled one the press, release
            // and double click are then swallowed; release matters because a combo's list makes
            // its choice on it.
            HideTip();
            const QModelIndex index = view()->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
            if (index.isValid() && IsItemDisabled(index.row()) != FALSE)
                return true;   // a disabled entry is never chosen
            break;
        }
        default: break;
        }
    } else if (lineEdit() != nullptr && watched == lineEdit()) {
        if (event->type() == QEvent::MouseMove) {
            QLineEdit* edit = lineEdit();
            // The edit lies over the combo's text and takes the mouse events there, so
            // mouseMoveEvent does not see them. Its current text is measured against its full
            // width.
            TipFor(edit->text(), QRect(edit->mapToGlobal(QPoint(0, 0)), edit->size()), -1);
        } else if (event->type() == QEvent::Leave) {
            HideTip();
        }
    }
    return QComboBox::eventFilter(watched, event);
}
