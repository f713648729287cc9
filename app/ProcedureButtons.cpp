/*
 * Paints a checkable button that holds a counted reference to a procedure, and sets two such
 * buttons side by side as a switch. Hover and colour changes only store the new state and ask for
 * a repaint; paintEvent then builds the whole picture from the current state, in layers whose
 * order matters. The pair sets and reads the check states of its two children and leaves their
 * clicks to whoever uses it.
 */
#include "app/ProcedureButtons.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPalette>
#include <QStyleOptionFocusRect>

namespace App {

CProcedureButton::CProcedureButton(const QString& strText, QWidget* pParent) : QAbstractButton(pParent)
{
    setText(strText);
    setCheckable(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CProcedureButton::SetProcedure(CKzoModelDiagram* pModel)
{
    m_pProcedure = CTRefPtr<CKzoModelDiagram>(pModel);
    // Enabling follows the reference, so passing null both lets the procedure go and greys the
    // button.
    setEnabled(pModel != nullptr);
}

void CProcedureButton::SetCheckedColour(const QColor& colour)
{
    m_checkedColour = colour;
    // Qt does not know of this colour, so the repaint has to be asked for; without it the old face
    // would stay until something else caused a paint.
    update();
}

void CProcedureButton::SetUncheckedColour(const QColor& colour)
{
    m_uncheckedColour = colour;
    update();
}

GUID CProcedureButton::GetProcedureGUID() const
{
    return m_pProcedure ? m_pProcedure->GetGUID() : GUID{};
}

QSize CProcedureButton::sizeHint() const
{
    const QSize textSize = fontMetrics().size(Qt::TextSingleLine, text());
    // The margin leaves room for the three pixels paintEvent keeps free on each side, and some air
    // around the text: a caption of 40 by 14 gives 56 by 24.
    return {textSize.width() + 16, textSize.height() + 10};
}

void CProcedureButton::enterEvent(QEnterEvent* pEvent)
{
    m_bHover = true;
    update();
    QAbstractButton::enterEvent(pEvent);
}

void CProcedureButton::leaveEvent(QEvent* pEvent)
{
    m_bHover = false;
    update();
    QAbstractButton::leaveEvent(pEvent);
}

void CProcedureButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect all = rect();
    const bool bEnabled = isEnabled();
    painter.fillRect(all, palette().color(QPalette::Button));
    // The frame goes down before the edge and the face. The face starts three pixels in, so the
    // two-pixel frame stays visible around it.
    if (m_bHover) {
        painter.setPen(QPen(QColor(kHoverColour), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(all.adjusted(2, 2, -2, -2));
    }
    // The edge: raised (light above and left, dark below and right) while enabled, etched
    // (a dark line with a light one inside) while disabled.
    const QColor light = palette().color(QPalette::Light);
    const QColor dark = palette().color(QPalette::Dark);
    const QRect edge = all.adjusted(0, 0, -1, -1);
    if (bEnabled) {
        painter.setPen(light);
        painter.drawLine(edge.topLeft(), edge.topRight());
        painter.drawLine(edge.topLeft(), edge.bottomLeft());
        painter.setPen(dark);
        painter.drawLine(edge.bottomLeft(), edge.bottomRight());
        painter.drawLine(edge.topRight(), edge.bottomRight());
    } else {
        painter.setPen(dark);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(edge.adjusted(0, 0, -1, -1));
        painter.setPen(light);
        // One pixel to the right of and below the dark rectangle, and painted second, so that
        // light covers dark where the two meet.
        painter.drawRect(edge.adjusted(1, 1, 0, 0));
    }
    const QRect inside = all.adjusted(3, 3, -3, -3);
    painter.fillRect(inside, isChecked() ? m_checkedColour : m_uncheckedColour);
    const int nFlags = Qt::AlignCenter | Qt::TextSingleLine;
    if (bEnabled) {
        painter.setPen(Qt::black);
        painter.drawText(inside, nFlags, text());
    } else {
        // The light copy, one pixel down and to the right, must come first: the grey caption then
        // lies on top and leaves only a rim of it visible.
        painter.setPen(palette().color(QPalette::Light));
        painter.drawText(inside.translated(1, 1), nFlags, text());
        painter.setPen(Qt::gray);
        painter.drawText(inside, nFlags, text());
    }
    // The focus rectangle gives way to the hover frame while the mouse is over the button.
    if (hasFocus() && !m_bHover) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = inside.adjusted(1, 1, -1, -1);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

CProcedureButtonPair::CProcedureButtonPair(const QString& strLeft, const QString& strRight, QWidget* pParent)
    : QWidget(pParent)
{
    auto* pLayout = new QHBoxLayout(this);
    pLayout->setContentsMargins(0, 0, 0, 0);
    // Without margins or spacing the two halves touch and read as one switch.
    pLayout->setSpacing(0);
    m_pLeft = new CProcedureButton(strLeft, this);
    m_pRight = new CProcedureButton(strRight, this);
    pLayout->addWidget(m_pLeft);
    pLayout->addWidget(m_pRight);
}

void CProcedureButtonPair::SetPressedHalf(EHalf eHalf)
{
    // setChecked does not emit clicked, so showing a state here does not run a page's click
    // handler. kNone matches neither comparison and releases both halves.
    m_pLeft->setChecked(eHalf == kLeft);
    m_pRight->setChecked(eHalf == kRight);
}

CProcedureButtonPair::EHalf CProcedureButtonPair::GetPressedHalf() const
{
    // The halves are not exclusive to each other, so clicks can leave both checked until
    // SetPressedHalf is called; the left one is then reported.
    if (m_pLeft->isChecked())
        return kLeft;
    return m_pRight->isChecked() ? kRight : kNone;
}

}  // namespace App
