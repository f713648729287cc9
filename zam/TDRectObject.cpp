/*
 * Paints the box in its parent's coordinates, filling the rectangle first and stroking its edge
 * second, so the opaque one-unit outline lies over the translucent fill of alpha 100.
 */
#include "zam/TDRectObject.h"

#include <QBrush>
#include <QPainterPath>
#include <QPen>

const CTType CTDRectObject::ms_ClassType(&CTDObject::GetClassType(), L"CTDRectObject",
                                         &CTDRectObject::CreateObject);

CTDRectObject::CTDRectObject()
{
    m_rect = CTRectF(0.0f, 0.0f, 100.0f, 100.0f);
}

void CTDRectObject::Draw(CTDGC& gc)
{
    const QRectF rect(GetRect());
    gc.fillRect(rect, QBrush(QColor(0, 0, 255, 100)));
    QPen pen(QColor(0, 0, 255, 255));
    pen.setWidthF(1);
    QPainterPath outline;
    outline.addRect(rect);
    gc.strokePath(outline, pen);
}
