/*
 * Decides on each mouse move whether the text under the mouse fits and, if it does not, lays a
 * label over it; the list box, the closed combo and the combo's open list share that pattern.
 * Mouse handlers feed the position to a CTruncatedTextTip and show or hide it, while the tip's
 * timer covers the case where no further move arrives. The combo also keeps the selection that was
 * current when its list opened: hovering changes the current item through NotifySelChange, and
 * hidePopup undoes that unless eventFilter saw a choice being made.
 */
#include "orvane/controls/KyvListBox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>

#include "orvane/controls/ControlCodes.h"
#include "orvane/foundation/ChildNotify.h"
#include "orvane/foundation/SysColors.h"

namespace {

QColor ListSysColour(int index)
{
    return QColorFromColorRef(GetSysColor(index));
}

}  // namespace

// ---- CTruncatedTextTip ----

CTruncatedTextTip::CTruncatedTextTip(QWidget& owner) : m_owner(owner)
{
    m_timer.setInterval(kHideCheckMs);
    QObject::connect(&m_timer, &QTimer::timeout, &owner, [this] { Check(); });
}

CTruncatedTextTip::~CTruncatedTextTip()
{
    // The label has no parent, so no other widget deletes it. The pointer is null when no tip was
    // ever shown, and the delete then does nothing.
    delete m_tip.data();
}

void CTruncatedTextTip::Show(const QString& text, const QPoint& at, const QRect& area, const QColor& back, const QColor& fore,
                             bool border)
{
    // The label is made on the first Show and reused; colours, frame, font and text are set anew
    // because they can differ from call to call.
    if (m_tip == nullptr) {
        m_tip = new QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
        // Item text that looks like markup is shown literally.
        m_tip->setTextFormat(Qt::PlainText);
        m_tip->setMaximumWidth(32767);
        m_tip->setContentsMargins(0, -1, 0, -1);
        m_tip->setAutoFillBackground(true);
    }
    QPalette palette = m_tip->palette();
    palette.setColor(QPalette::Window, back);
    palette.setColor(QPalette::WindowText, fore);
    m_tip->setPalette(palette);
    m_tip->setFrameStyle(border ? QFrame::Box | QFrame::Plain : QFrame::NoFrame);
    m_tip->setFont(m_owner.font());
    m_tip->setText(text);
    // Font, frame and text must be set before this, since the size is worked out from them.
    m_tip->adjustSize();
    m_tip->move(at);
    m_tip->show();
    m_area = area;
    // Starting a running timer restarts it, so the next Check comes a full interval after the
    // latest Show.
    m_timer.start();
}

void CTruncatedTextTip::Hide()
{
    m_timer.stop();
    if (m_tip != nullptr)
        m_tip->hide();
}

void CTruncatedTextTip::Check()
{
    // The area and the mouse position are both screen coordinates and must stay so to be
    // comparable. Hide also stops the timer, so it runs only while a tip is up.
    if (!m_owner.isVisible() || !m_bInside || !m_area.contains(m_ptMouse))
        Hide();
}

// ---- CKyvListBox ----

CKyvListBox::CKyvListBox(QWidget* parent) : QListWidget(parent), CTWin(this), m_tip(*this)
{
    // Without tracking, Qt delivers moves only while a button is held down, and plain hovering
    // would show nothing.
    setMouseTracking(true);
}

CKyvListBox::~CKyvListBox() = default;

void CKyvListBox::mouseMoveEvent(QMouseEvent* event)
{
    QListWidget::mouseMoveEvent(event);
    const QPoint point = event->position().toPoint();
    const QPoint screen = viewport()->mapToGlobal(point);
    m_tip.MouseAt(screen);
    QListWidgetItem* item = itemAt(point);
    if (item == nullptr) {
        m_tip.Hide();
        return;
    }
    const QRect rect = visualItemRect(item);
    // Comes before the width check, so items whose text fits are reported too.
    if (m_pCombo != nullptr)
        m_pCombo->NotifySelChange(row(item));
    // With a viewport 200 wide and the item at 0, a text of 197 pixels still fits and one of 198
    // gets the tip.
    const QString text = item->text();
    // An item of a list box is as wide as the list.
    if (fontMetrics().horizontalAdvance(text) <= viewport()->width() - rect.left() - 3) {
        m_tip.Hide();
        return;
    }
    const QPoint corner = viewport()->mapToGlobal(rect.topLeft());
    m_tip.Show(text, corner, QRect(corner, QSize(viewport()->width() - rect.left(), rect.height())), ListSysColour(COLOR_HIGHLIGHT), ListSysColour(COLOR_HIGHLIGHTTEXT), false);
}

void CKyvListBox::leaveEvent(QEvent* event)
{
    // Only marks the mouse as gone; the timer's next Check hides the tip.
    m_tip.MouseLeft();
    QListWidget::leaveEvent(event);
}

void CKyvListBox::hideEvent(QHideEvent* event)
{
    // The tip is a top-level window, so it would stay up after the list is hidden until the
    // timer's next check.
    m_tip.Hide();
    QListWidget::hideEvent(event);
}

// ---- CKyvCombo ----

CKyvCombo::CKyvCombo(QWidget* parent) : QComboBox(parent), CTWin(this), m_tip(*this), m_listTip(*view())
{
    setMouseTracking(true);
    view()->setMouseTracking(true);
    view()->installEventFilter(this);
    view()->viewport()->installEventFilter(this);
    connect(view(), &QAbstractItemView::entered, this, [this](const QModelIndex& index) { NotifySelChange(index.row()); });
    // Qt emits activated for a choice by the user and not for setCurrentIndex, so previews leave
    // m_nSavedSel alone.
    connect(this, qOverload<int>(&QComboBox::activated), this, [this](int item) {
        m_nSavedSel = item;   // a confirmed choice
        SendCommand(this, ControlId(this), NControlCodes::CBN_SELCHANGE);
    });
}

CKyvCombo::~CKyvCombo() = default;

void CKyvCombo::NotifySelChange(int item)
{
    // Returning for the current item keeps repeated moves over one item from sending the command
    // again. The range check also absorbs the -1 that stands for no selection.
    if (!m_bPreview || item < 0 || item >= count() || item == currentIndex())
        return;
    setCurrentIndex(item);
    SendCommand(this, ControlId(this), NControlCodes::CBN_SELCHANGE);
}

void CKyvCombo::showPopup()
{
    m_nSavedSel = currentIndex();
    m_bChosen = false;
    m_tip.Hide();
    SendCommand(this, ControlId(this), NControlCodes::CBN_DROPDOWN);
    QComboBox::showPopup();
}

void CKyvCombo::hidePopup()
{
    m_listTip.Hide();
    QComboBox::hidePopup();
    // If 2 was selected when the list opened and hovering moved the selection to 5, closing
    // without a choice selects 2 again and sends another CBN_SELCHANGE. With preview off nothing
    // was changed, and the call returns at once.
    if (!m_bChosen)
        NotifySelChange(m_nSavedSel);   // a cancelled list puts back what was chosen before
    m_bChosen = false;
}

bool CKyvCombo::eventFilter(QObject* watched, QEvent* event)
{
    // Events are only observed here and then go on to QComboBox. A choice has to be noted before
    // the list closes, because hidePopup reads m_bChosen.
    if (watched == view()->viewport() && event->type() == QEvent::MouseMove) {
        ListTip(static_cast<QMouseEvent*>(event)->position().toPoint());
    } else if (watched == view()->viewport() && event->type() == QEvent::Leave) {
        m_listTip.MouseLeft();
    } else if (watched == view()->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // A release where there is no item gives an invalid index and counts as no choice.
        m_bChosen = view()->indexAt(mouse->position().toPoint()).isValid();
    } else if (watched == view() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Select || key == Qt::Key_Space)
            m_bChosen = true;
    }
    return QComboBox::eventFilter(watched, event);
}

void CKyvCombo::ListTip(const QPoint& point)
{
    // The open list shows the tips of a list box: whole items at their place.
    QAbstractItemView* list = view();
    QWidget* port = list->viewport();
    m_listTip.MouseAt(port->mapToGlobal(point));
    const QModelIndex index = list->indexAt(point);
    if (!index.isValid()) {
        m_listTip.Hide();
        return;
    }
    const QRect rect = list->visualRect(index);
    const QString text = index.data().toString();
    if (list->fontMetrics().horizontalAdvance(text) <= port->width() - rect.left() - 3) {
        m_listTip.Hide();
        return;
    }
    const QPoint corner = port->mapToGlobal(rect.topLeft());
    m_listTip.Show(text, corner, QRect(corner, QSize(port->width() - rect.left(), rect.height())), ListSysColour(COLOR_HIGHLIGHT),
                   ListSysColour(COLOR_HIGHLIGHTTEXT), false);
}

void CKyvCombo::mouseMoveEvent(QMouseEvent* event)
{
    QComboBox::mouseMoveEvent(event);
    const QPoint screen = mapToGlobal(event->position().toPoint());
    m_tip.MouseAt(screen);
    // The text's room: the client area less the drop-down button and the edges.
    const int buttonWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2;
    // With a scroll bar extent of 17 the button takes 19, so a combo 120 wide has room for 95
    // pixels of text.
    const QString text = currentText();
    if (fontMetrics().horizontalAdvance(text) <= width() - buttonWidth - 6) {
        m_tip.Hide();
        return;
    }
    const bool focused = hasFocus();
    // The tip starts just inside the control, but its area is the whole combo, so it stays while
    // the mouse is anywhere over it.
    const QPoint corner = mapToGlobal(QPoint(1, 3));
    m_tip.Show(text, corner, QRect(mapToGlobal(QPoint(0, 0)), size()), ListSysColour(focused ? COLOR_HIGHLIGHT : COLOR_WINDOW),
               ListSysColour(focused ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT), true);
}

void CKyvCombo::leaveEvent(QEvent* event)
{
    m_tip.MouseLeft();
    QComboBox::leaveEvent(event);
}
