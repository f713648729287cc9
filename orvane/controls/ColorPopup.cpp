/*
 * Shows the colour grid as a frameless pop-up and turns mouse, keyboard and window events into
 * private messages to the owner button. The grid object holds the layout, the highlight and the
 * colours; this class moves the highlight through ChangeSelection and ends through EndSelection,
 * which leads to Finish on each path that is not turned away at its start. m_bEnded and
 * m_bColorDialogOpen keep the close and deactivation events caused by hiding the window from
 * ending it a second time. The owner is held by a QPointer, which becomes null if the button is
 * destroyed first.
 */
#include "orvane/controls/ColorPopup.h"

#include <algorithm>
#include <utility>

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QToolTip>

#include "orvane/foundation/PrivateMessage.h"
#include "orvane/foundation/SysColors.h"
#include "orvane/foundation/UserDialogs.h"

namespace orvane_color_popup {

QSize TextSize(const QFontMetrics& metrics, const std::wstring& text)
{
    // Empty text gives a default QSize, which is invalid (-1 by -1) rather than 0 by 0.
    return text.empty() ? QSize() : metrics.size(Qt::TextSingleLine, QString::fromStdWString(text));
}

// The colour dialog's custom colours, kept for the session like the dialog's own.
std::array<COLORREF, 16>& SessionCustomColors()
{
    // Filled with white on the first call only; later calls return the same array.
    static std::array<COLORREF, 16> colors = [] {
        std::array<COLORREF, 16> white{};
        white.fill(RGB(255, 255, 255));
        return white;
    }();
    return colors;
}

// A two-tone edge inside rect: light top-left and dark bottom-right when raised, the other way
// round when sunken.
void DrawEdge(QPainter& painter, const QRect& rect, bool raised)
{
    const QColor light = QColorFromColorRef(GetSysColor(COLOR_3DHILIGHT));
    const QColor dark = QColorFromColorRef(GetSysColor(COLOR_3DSHADOW));
    const QColor& topLeft = raised ? light : dark;
    const QColor& bottomRight = raised ? dark : light;
    painter.setPen(topLeft);
    painter.drawLine(rect.topLeft(), rect.topRight());
    painter.drawLine(rect.topLeft(), rect.bottomLeft());
    painter.setPen(bottomRight);
    painter.drawLine(rect.bottomLeft(), rect.bottomRight());
    painter.drawLine(rect.topRight(), rect.bottomRight());
}

}  // namespace orvane_color_popup

CColorPopUp::CColorPopUp(QPoint screenPoint, COLORREF color, QWidget* owner, std::wstring defaultText,
                         std::wstring customText, COLORREF defaultColor)
    : QWidget(owner != nullptr ? owner->parentWidget() : nullptr, Qt::Popup | Qt::FramelessWindowHint),
      m_grid(color, defaultColor, std::move(defaultText), std::move(customText)),
      m_owner(owner)
{
    using namespace orvane_color_popup;
    AttachWidget(this, this);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    // The font has to be set before the texts are measured, the grid laid out before the window is
    // sized, and the size known before PlaceOnScreen is asked for a position.
    setFont(QApplication::font("QMessageBox"));
    const QFontMetrics metrics(font());
    m_grid.Layout(TextSize(metrics, m_grid.GetDefaultText()), TextSize(metrics, m_grid.GetCustomText()));
    setFixedSize(m_grid.GetWindowSize());

    QScreen* screen = QGuiApplication::screenAt(screenPoint);
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    // With no screen at all the area is the pop-up's own rectangle, so PlaceOnScreen leaves the
    // point as it is.
    const QRect area = screen != nullptr ? screen->availableGeometry() : QRect(screenPoint, size());
    move(PlaceOnScreen(screenPoint, size(), owner != nullptr ? owner->height() : 0, area));
    EnableToolTips(TRUE);
    show();
    setFocus();
    SetCapture();
}

CColorPopUp::~CColorPopUp()
{
    ReleaseCapture();
}

// QRect's right() and bottom() are the last pixels inside, hence the + 1. On a 1920 by 1080 screen
// at the origin, a 150 by 200 pop-up opened at (1850, 1000) under a 24 pixel tall owner reaches
// 2000 and 1200. It moves to x = 1920 - 150 = 1770 and y = 1000 - 24 - 200 = 776, so that it ends
// just above the owner.
QPoint CColorPopUp::PlaceOnScreen(QPoint point, QSize size, int ownerHeight, const QRect& screen)
{
    QPoint place = point;
    if (place.x() + size.width() > screen.right() + 1)
        place.setX(std::max(screen.left(), screen.right() + 1 - size.width()));
    if (place.y() + size.height() > screen.bottom() + 1)
        place.setY(point.y() - ownerHeight - size.height());
    return place;
}

intptr_t CColorPopUp::OnToolHitTest(CPoint point, TOOLINFO* info) const
{
    const int cell = m_grid.CellAt(QPoint(point.x, point.y));
    // Colour cells are numbered from 0 and index the colour table; the two text cells are negative
    // and so get no tip.
    if (cell < 0)
        return -1;
    if (info != nullptr) {
        const QRect rect = m_grid.GetCellRect(cell);
        info->pWnd = const_cast<CColorPopUp*>(this);
        info->uId = static_cast<uintptr_t>(cell);
        // RECT's right and bottom lie one past the last pixel, QRect's lie on it. The tool tip
        // branch in event() subtracts the 1 again.
        info->rect = RECT{rect.left(), rect.top(), rect.right() + 1, rect.bottom() + 1};
        info->text = CColorPopUpGrid::Table()[static_cast<size_t>(cell)].name;
    }
    return cell;
}

void CColorPopUp::ChangeSelection(int cell)
{
    // Read before SetHighlight replaces it, since the cell that loses the highlight needs
    // repainting too.
    const int previous = m_grid.GetHighlight();
    if (!m_grid.SetHighlight(cell))
        return;
    update(m_grid.GetCellRect(previous));
    update(m_grid.GetCellRect(cell));
    // This is a preview: the button stores the colour at once, and a later cancel sends the
    // initial colour to put it back.
    SendPrivateMessage(m_owner, CPN_SELCHANGE, m_grid.PreviewColor(cell), 0);
}

// A cancel reports the initial colour and an ordinary cell its own colour, both at once. The
// custom cell first runs the modal colour dialog, then reports the colour picked there, or a
// cancel if the dialog was dismissed.
void CColorPopUp::EndSelection(bool choose)
{
    if (m_bEnded || m_bColorDialogOpen)
        return;
    const int cell = m_grid.GetHighlight();
    if (!choose) {
        Finish(CPN_SELENDCANCEL, m_grid.GetInitialColor());
        return;
    }
    if (cell != CColorPopUpGrid::kCustomCell) {
        Finish(CPN_SELENDOK, m_grid.ChoiceColor(cell));
        return;
    }
    // The full dialog takes over; the pop-up stays out of its way meanwhile.
    m_bColorDialogOpen = true;
    ReleaseCapture();
    hide();
    COLORREF color = m_grid.DialogStartColor();
    CWnd* owner = m_owner != nullptr ? CTWin::FromWidget(m_owner->window()) : nullptr;
    const bool picked = GetUserDialogs().PickColor(owner, color, orvane_color_popup::SessionCustomColors());
    m_bColorDialogOpen = false;
    if (picked)
        Finish(CPN_SELENDOK, color);
    else
        Finish(CPN_SELENDCANCEL, m_grid.GetInitialColor());
}

void CColorPopUp::Finish(UINT message, COLORREF color)
{
    // Set first, so that an event raised by hide() finds the selection ended and sends no second
    // message.
    m_bEnded = true;
    ReleaseCapture();
    hide();
    // Asked for first: the owner may take the pop-up down with it while it handles the message.
    deleteLater();
    // Stays the last statement: the handler may delete this object, so no member may be used
    // afterwards.
    SendPrivateMessage(m_owner, message, color, 0);
}

void CColorPopUp::keyPressEvent(QKeyEvent* event)
{
    using EMove = CColorPopUpGrid::EMove;
    switch (event->key()) {
    case Qt::Key_Left: ChangeSelection(m_grid.Next(EMove::Left)); break;
    case Qt::Key_Right: ChangeSelection(m_grid.Next(EMove::Right)); break;
    case Qt::Key_Up: ChangeSelection(m_grid.Next(EMove::Up)); break;
    case Qt::Key_Down: ChangeSelection(m_grid.Next(EMove::Down)); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: EndSelection(true); break;
    case Qt::Key_Escape: EndSelection(false); break;
    // Other keys are left unaccepted, so Qt can pass them on.
    default: event->ignore(); return;
    }
    event->accept();
}

void CColorPopUp::mouseMoveEvent(QMouseEvent* event)
{
    const int cell = m_grid.CellAt(event->position().toPoint());
    // Between cells and outside the grid the last highlight stays, so the pointer leaving a cell
    // sends nothing.
    if (cell != CColorPopUpGrid::kNone)
        ChangeSelection(cell);
    event->accept();
}

void CColorPopUp::mousePressEvent(QMouseEvent* event)
{
    // A press decides nothing (and must not close the pop-up the way Qt closes one): the release does.
    event->accept();
}

void CColorPopUp::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    event->accept();
    // A release inside the window takes the highlighted cell, not necessarily one under the
    // pointer; a release outside cancels.
    EndSelection(rect().contains(event->position().toPoint()));
}

void CColorPopUp::closeEvent(QCloseEvent* event)
{
    // Qt closes a pop-up when the application loses activation or another window takes it.
    EndSelection(false);
    event->accept();
}

bool CColorPopUp::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::WindowDeactivate:
        EndSelection(false);
        return true;
    case QEvent::ToolTip: {
        auto* help = static_cast<QHelpEvent*>(event);
        TOOLINFO info;
        if (!AreToolTipsEnabled() || OnToolHitTest(CPoint(help->pos().x(), help->pos().y()), &info) == -1) {
            QToolTip::hideText();
        } else {
            const QRect area(QPoint(info.rect.left, info.rect.top), QPoint(info.rect.right - 1, info.rect.bottom - 1));
            QToolTip::showText(help->globalPos(), QString::fromStdWString(info.text), this, area);
        }
        return true;
    }
    default:
        break;
    }
    return QWidget::event(event);
}

void CColorPopUp::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColorFromColorRef(GetSysColor(COLOR_3DFACE)));
    orvane_color_popup::DrawEdge(painter, rect(), true);
    // The two text cells are drawn only if the grid has them; the colour cells are always there.
    for (const int cell : {CColorPopUpGrid::kDefaultCell, CColorPopUpGrid::kCustomCell})
        if (m_grid.HasCell(cell))
            DrawCell(painter, cell);
    for (int cell = 0; cell < CColorPopUpGrid::kColors; ++cell)
        DrawCell(painter, cell);
}

void CColorPopUp::DrawCell(QPainter& painter, int cell) const
{
    using orvane_color_popup::DrawEdge;
    constexpr int kInset = CColorPopUpGrid::kMargin + 1;
    const QRect rect = m_grid.GetCellRect(cell);
    // The chosen cell is tested first, so it stays sunken even when the highlight is on it too.
    if (cell == m_grid.GetChosen()) {
        painter.fillRect(rect, QBrush(QColorFromColorRef(GetSysColor(COLOR_3DHILIGHT)), Qt::Dense4Pattern));
        DrawEdge(painter, rect, false);
    } else if (cell == m_grid.GetHighlight()) {
        DrawEdge(painter, rect, true);
    }
    const QColor grey = QColorFromColorRef(GetSysColor(COLOR_3DSHADOW));
    if (cell >= 0) {
        const QRect swatch = rect.adjusted(kInset, kInset, -kInset, -kInset);
        painter.fillRect(swatch, QColorFromColorRef(m_grid.PreviewColor(cell)));
        painter.setPen(grey);
        painter.setBrush(Qt::NoBrush);
        // With a one pixel pen drawRect reaches one pixel further right and down than the
        // rectangle's size, so 1 is taken off to keep the outline on the swatch's edge.
        painter.drawRect(swatch.adjusted(0, 0, -1, -1));
        return;
    }
    const bool isDefault = cell == CColorPopUpGrid::kDefaultCell;
    const std::wstring& text = isDefault ? m_grid.GetDefaultText() : m_grid.GetCustomText();
    if (isDefault) {
        // The sample is a square as tall as the cell allows, and at least one pixel in a very low
        // cell.
        const int side = std::max(rect.height() - 2 * kInset, 1);
        const QRect sample(rect.left() + kInset, rect.top() + kInset, side, side);
        painter.fillRect(sample, QColorFromColorRef(m_grid.GetDefaultColor()));
        painter.setPen(grey);
        painter.drawRect(sample.adjusted(0, 0, -1, -1));
    }
    painter.setPen(QColorFromColorRef(GetSysColor(COLOR_BTNTEXT)));
    painter.setFont(font());
    painter.drawText(rect, Qt::AlignCenter, QString::fromStdWString(text));
}
