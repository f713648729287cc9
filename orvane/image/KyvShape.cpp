/*
 * Draws the outline shapes: the base class answers a draw request with a message box, and the
 * rectangle overrides that with a dotted frame whose colour depends on its flag.
 */
#include "orvane/image/KyvShape.h"

#include <QPainter>
#include <QPen>

#include "orvane/foundation/UserDialogs.h"
#include "qmvfileformat/LoadString.h"

void CKyvShape::OnDraw(QPainter*)
{
    const CLoadString text(kNoDrawingStringId);
    GetUserDialogs().MessageBox(nullptr, text.GetResourceString(), L"", MB_OK);
}

void CKyvRectangle::OnDraw(QPainter* pDC)
{
    if (pDC == nullptr || !pDC->isActive())
        return;
    pDC->save();
    QPen pen(m_nFlag == -1 ? QColor(255, 0, 0) : QColor(0, 0, 255));
    pen.setStyle(Qt::DotLine);
    pen.setWidth(1);
    pDC->setPen(pen);
    pDC->setBrush(Qt::NoBrush);
    pDC->setRenderHint(QPainter::Antialiasing, false);
    // The outline covers left..right-1 and top..bottom-1, as the window's rectangle does.
    const int64_t width = int64_t{m_rect.right} - m_rect.left - 1;
    const int64_t height = int64_t{m_rect.bottom} - m_rect.top - 1;
    // With left 10 and right 14 the width is 3, and drawRect paints columns 10 to 13. An empty
    // rectangle gives -1 and is not drawn. The 64-bit subtraction keeps extreme coordinates from
    // overflowing.
    if (width >= 0 && height >= 0 && width < INT32_MAX && height < INT32_MAX)
        pDC->drawRect(QRect(m_rect.left, m_rect.top, static_cast<int>(width), static_cast<int>(height)));
    pDC->restore();
}
