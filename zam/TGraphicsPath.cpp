/*
 * Builds rounded figures as one closed outline, clockwise from the top edge, with each arc
 * continuing from the current point.
 */
#include "zam/TGraphicsPath.h"

CTGraphicsPath::CTGraphicsPath()
{
    setFillRule(Qt::OddEvenFill);
}

void CTGraphicsPath::AddArc(float x, float y, float width, float height, float startAngle, float sweepAngle)
{
    // Qt counts angles counter-clockwise on screen.
    arcTo(QRectF(x, y, width, height), -startAngle, -sweepAngle);
}

void CTGraphicsPath::AddRoundRectangle(float x, float y, float w, float h, float r)
{
    const float d = 2 * r;
    moveTo(x + r, y);
    // The line may stop short because arcTo draws the missing piece: with w 100 and r 4 it ends at
    // x + 92, and the arc starts at x + 96, the top of its 8-wide box.
    lineTo(x + w - d, y);
    AddArc(x + w - d, y, d, d, 270, 90);
    lineTo(x + w, y + r);
    lineTo(x + w, y + h - d);
    AddArc(x + w - d, y + h - d, d, d, 0, 90);
    lineTo(x + w - d, y + h);
    lineTo(x + r, y + h);
    AddArc(x, y + h - d, d, d, 90, 90);
    lineTo(x, y + h - d);
    lineTo(x, y + r);
    AddArc(x, y, d, d, 180, 90);
    closeSubpath();
}

void CTGraphicsPath::AddTopRoundRectangle(float x, float y, float w, float h, float r)
{
    const float d = 2 * r;
    moveTo(x + r, y);
    lineTo(x + w - d, y);
    AddArc(x + w - d, y, d, d, 270, 90);
    lineTo(x + w, y + r);
    lineTo(x + w, y + h);
    lineTo(x, y + h);
    lineTo(x, y + r);
    AddArc(x, y, d, d, 180, 90);
    closeSubpath();
}
