/*
 * Draws a push button with a colour swatch and a drop-down arrow, and runs the colour pop-up that
 * changes the swatch. A click creates the pop-up, which reports back through OnPrivateMessage;
 * each report goes to one of the virtual handlers, which store the colour first and then tell the
 * parent. m_bPopupActive spans the time from the click to the pop-up's end message: it blocks a
 * second pop-up and keeps the button drawn pressed.
 */
#include "orvane/controls/ColorButton.h"

#include <QPainter>
#include <QPolygon>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>

#include "orvane/controls/ControlCodes.h"
#include "orvane/foundation/SysColors.h"

const CTType CColorButton::ms_ClassType(&CTClass::GetClassType(), L"CColorButton", &CColorButton::CreateObject);

namespace orvane_color_button {

constexpr int kArrowWidth = 12;    // the drop-down triangle's part at the right
constexpr int kSwatchInset = 2;    // between the frame's inside and the swatch

}  // namespace orvane_color_button

CColorButton::CColorButton(QWidget* parent) : QPushButton(parent), m_defaultColor(GetSysColor(COLOR_APPWORKSPACE))
{
    AttachWidget(this, this);
    connect(this, &QPushButton::clicked, this, [this] { OnClicked(); });
}

CColorButton::~CColorButton()
{
    // The pop-up is a child of the button's parent, so Qt would not delete it along with the
    // button. The QPointer is null if the pop-up has already destroyed itself, and deleting null
    // does nothing.
    delete m_pPopUp.data();
}

void CColorButton::SetColor(COLORREF color)
{
    m_color = color;
    if (IsWindow())
        update();
}

void CColorButton::SetDefaultColor(COLORREF color)
{
    m_defaultColor = color;
    if (IsWindow())
        update();
}

bool CColorButton::OnClicked()
{
    if (m_bPopupActive)
        return false;
    // Set before the pop-up is built, because its constructor already shows it. CPN_DROPDOWN goes
    // out last, so the parent can reach the new pop-up through GetPopUp.
    m_bPopupActive = TRUE;
    update();
    const QPoint below = mapToGlobal(QPoint(0, height()));
    m_pPopUp = new CColorPopUp(below, m_color, this, m_strDefaultText, m_strCustomText, m_defaultColor);
    Notify(CPN_DROPDOWN);
    return true;
}

LRESULT CColorButton::OnPrivateMessage(UINT message, WPARAM wParam, LPARAM)
{
    const auto color = static_cast<COLORREF>(wParam);
    switch (message) {
    case CPN_SELENDOK: OnSelEndOK(color); return 1;
    case CPN_SELENDCANCEL: OnSelEndCancel(color); return 1;
    case CPN_SELCHANGE: OnSelChange(color); return 1;
    default: return 0;
    }
}

void CColorButton::OnSelEndOK(COLORREF color)
{
    // The flag and the colour are settled before the parent hears anything, so a handler that
    // queries the button sees it closed and with its final colour. CPN_CLOSEUP precedes the
    // outcome.
    m_bPopupActive = FALSE;
    SetColor(color);
    Notify(CPN_CLOSEUP);
    Notify(CPN_SELENDOK);
}

void CColorButton::OnSelEndCancel(COLORREF color)
{
    m_bPopupActive = FALSE;
    // The pop-up sends the colour it was opened with, which undoes the previews that OnSelChange
    // stored.
    SetColor(color);
    Notify(CPN_CLOSEUP);
    Notify(CPN_SELENDCANCEL);
}

void CColorButton::OnSelChange(COLORREF color)
{
    // The swatch follows the highlight even when the parent is not told.
    SetColor(color);
    if (m_bTrackSelection)
        Notify(CPN_SELCHANGE);
}

void CColorButton::Notify(UINT message)
{
    SendPrivateMessage(parentWidget(), message, m_color, static_cast<LPARAM>(ControlId(this)));
}

void CColorButton::paintEvent(QPaintEvent*)
{
    using namespace orvane_color_button;
    QPainter painter(this);
    const bool pressed = m_bPopupActive || isDown();
    const bool enabled = isEnabled();

    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    option.icon = QIcon();
    if (pressed)
        option.state = (option.state | QStyle::State_Sunken) & ~QStyle::State_Raised;
    if (!enabled)
        option.state &= ~QStyle::State_Enabled;
    style()->drawControl(QStyle::CE_PushButtonBevel, &option, &painter, this);

    QRect inside = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    if (pressed)
        inside.translate(1, 1);
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = inside;
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }

    // The triangle pointing down at the right, and the etched line that separates it.
    const QRect arrow(inside.right() - kArrowWidth + 1, inside.top(), kArrowWidth, inside.height());
    const QPoint tip(arrow.center().x(), arrow.center().y() + 2);
    const QPolygon triangle({QPoint(tip.x() - 3, tip.y() - 3), QPoint(tip.x() + 3, tip.y() - 3), tip});
    const QColor arrowColour = QColorFromColorRef(GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    painter.setPen(arrowColour);
    painter.setBrush(arrowColour);
    painter.drawPolygon(triangle);
    // With inside.right() at 90 the arrow spans 79 to 90, the dark line is at 77, the light one at
    // 78, and the swatch ends at 74.
    const int separator = arrow.left() - 2;
    painter.setPen(QColorFromColorRef(GetSysColor(COLOR_3DSHADOW)));
    painter.drawLine(separator, inside.top() + 1, separator, inside.bottom() - 1);
    painter.setPen(QColorFromColorRef(GetSysColor(COLOR_3DHILIGHT)));
    painter.drawLine(separator + 1, inside.top() + 1, separator + 1, inside.bottom() - 1);

    if (!enabled)
        return;
    const QRect swatch(QPoint(inside.left() + kSwatchInset, inside.top() + kSwatchInset),
                       QPoint(separator - kSwatchInset - 1, inside.bottom() - kSwatchInset));
    // The outline takes a pixel on every side, so a swatch this small would have no colour left to
    // show.
    if (swatch.width() <= 2 || swatch.height() <= 2)
        return;
    painter.fillRect(swatch, QColorFromColorRef(m_color == kAutomatic ? m_defaultColor : m_color));
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(swatch.adjusted(0, 0, -1, -1));
}
