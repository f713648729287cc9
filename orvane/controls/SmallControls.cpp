/*
 * Paints a push button with a picture and an arrow section, and keeps a property page's caption in
 * step with its tab. The button's setters only store state and request a repaint; paintEvent then
 * combines that state with Qt's own pressed, enabled and focus state. The page looks for its tab
 * widget each time the caption is set and keeps no pointer to it.
 */
#include "orvane/controls/SmallControls.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTabWidget>

#include "orvane/controls/MemDC.h"
#include "orvane/foundation/OrvaneGlobal.h"
#include "orvane/foundation/SysColors.h"
#include "platform/Format.h"

namespace {

constexpr int kArrowWidth = 12;   // the drop-down arrow's part at the right end

}  // namespace

CDropDownButton::CDropDownButton(QWidget* parent) : QPushButton(parent), CTWin(this)
{
}

UINT CDropDownButton::SetImage(UINT bitmapId)
{
    const UINT previous = m_nBitmapID;
    if (bitmapId != 0) {
        m_nBitmapID = bitmapId;
        const auto file = GetProgramFolder() / "Images" / platform::Format("%u.png", bitmapId);
        // If the file cannot be loaded the image is null, and the button is painted without a
        // picture although the new id is kept.
        m_image = QImage(QString::fromStdWString(file.wstring()));
    }
    update();
    return previous;
}

void CDropDownButton::SetPressed(BOOL pressed)
{
    m_bPressed = pressed ? TRUE : FALSE;
    update();
}

void CDropDownButton::paintEvent(QPaintEvent*)
{
    QPainter target(this);
    // Declared after target and therefore destroyed before it, while the painter on the widget is
    // still open.
    CMemoryDC memory(target);
    QPainter& dc = memory.GetDC();
    const bool pressed = isDown() || m_bPressed;
    const bool enabled = isEnabled();

    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    option.icon = QIcon();
    if (pressed)
        option.state |= QStyle::State_Sunken | QStyle::State_HasFocus;
    if (!enabled)
        option.state &= ~QStyle::State_Enabled;
    style()->drawControl(QStyle::CE_PushButtonBevel, &option, &dc, this);
    if ((option.state & QStyle::State_HasFocus) != 0) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rect().adjusted(3, 3, -3, -3);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &dc, this);
    }

    // The arrow, with an etched line left of it.
    const QRect client = rect().adjusted(4, 4, -4, -4);
    // For a button 100 wide the client area spans 4 to 95, so the arrow part begins at 83 and the
    // triangle is centred on 90.
    const int arrowLeft = client.right() - kArrowWidth;
    const QColor arrowColour = enabled ? QColor(Qt::black) : QColorFromColorRef(GetSysColor(COLOR_GRAYTEXT));
    const QPoint centre(arrowLeft + kArrowWidth / 2 + 1, client.center().y());
    const QPoint triangle[3] = {centre + QPoint(-3, -2), centre + QPoint(3, -2), centre + QPoint(0, 2)};
    dc.setPen(Qt::NoPen);
    dc.setBrush(arrowColour);
    dc.drawPolygon(triangle, 3);
    dc.setPen(QColorFromColorRef(GetSysColor(COLOR_3DSHADOW)));
    dc.drawLine(arrowLeft, client.top(), arrowLeft, client.bottom());
    dc.setPen(QColorFromColorRef(GetSysColor(COLOR_3DHILIGHT)));
    dc.drawLine(arrowLeft + 1, client.top(), arrowLeft + 1, client.bottom());

    if (!enabled || m_image.isNull())
        return;
    // The largest square that fits left of the arrow; in a button of 100 by 30 it is min(83 - 4 -
    // 2, 22) = 22.
    const int side = std::min(arrowLeft - client.left() - 2, client.height());
    // The frame takes one pixel on each side, so a side of 2 or less leaves no room for the
    // picture.
    if (side <= 2)
        return;
    const QRect square(client.left() + (arrowLeft - client.left() - side) / 2, client.center().y() - side / 2, side, side);
    dc.drawImage(square.adjusted(1, 1, -1, -1), m_image);
    dc.setPen(Qt::black);
    dc.setBrush(Qt::NoBrush);
    // A one-pixel pen draws the right and bottom edges one pixel beyond the rectangle, so it is
    // reduced to keep the frame on the square's outer pixels.
    dc.drawRect(square.adjusted(0, 0, -1, -1));
}

CPropertyPageExt::CPropertyPageExt(QWidget* parent) : QWidget(parent), CTWin(this)
{
}

CPropertyPageExt::CPropertyPageExt(const std::wstring& caption, QWidget* parent) : CPropertyPageExt(parent)
{
    SetCaption(caption);
}

void CPropertyPageExt::SetCaption(const std::wstring& caption)
{
    m_strCaption = caption;
    const QString title = QString::fromStdWString(caption);
    setWindowTitle(title);
    // QTabWidget keeps its pages in an inner stack, so it is not the page's direct parent and the
    // chain has to be climbed. Only the nearest one counts, and the index test covers a page
    // nested inside another page. Before the page is in a sheet, only the stored caption and
    // window title are set.
    for (QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget()) {
        if (auto* sheet = qobject_cast<QTabWidget*>(w)) {
            if (const int index = sheet->indexOf(this); index >= 0)
                sheet->setTabText(index, title);
            break;
        }
    }
}
