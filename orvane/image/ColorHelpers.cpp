#include "orvane/image/ColorHelpers.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QPainter>

#include "fotrix/SpmColorTable.h"

namespace colorhelpers {

int ToByte(float component)
{
    return std::clamp(static_cast<int>(std::floor(component * 255.0f)), 0, 255);
}

}  // namespace colorhelpers

void TransparentBlt(QPainter& dc, int x, int y, int width, int height, const QImage& bitmap, int srcX, int srcY,
                    COLORREF transparent)
{
    if (bitmap.isNull() || width <= 0 || height <= 0)
        return;
    QImage part = bitmap.copy(srcX, srcY, width, height).convertToFormat(QImage::Format_ARGB32);
    const QRgb key = qRgb(static_cast<int>(transparent & 0xFF), static_cast<int>((transparent >> 8) & 0xFF),
                          static_cast<int>((transparent >> 16) & 0xFF)) & 0x00FFFFFF;
    for (int row = 0; row < part.height(); ++row) {
        auto* pixels = reinterpret_cast<QRgb*>(part.scanLine(row));
        for (int col = 0; col < part.width(); ++col) {
            if ((pixels[col] & 0x00FFFFFF) == key)
                pixels[col] = 0;
        }
    }
    dc.drawImage(x, y, part);
}

void _DrawMarkerCross(QPainter& dc, QPoint centre, int size)
{
    QPen pen = dc.pen();
    pen.setWidth(2);
    dc.save();
    dc.setPen(pen);
    const int cx = centre.x();
    const int cy = centre.y();
    dc.drawLine(cx - size, cy - size, cx - 1, cy - 1);
    dc.drawLine(cx + size, cy - size, cx + 1, cy - 1);
    dc.drawLine(cx - size, cy + size, cx - 1, cy + 1);
    dc.drawLine(cx + size, cy + size, cx + 1, cy + 1);
    dc.restore();
}

void _DrawClut(QPainter& dc, const QRect& rect, const RGBQUAD* pTable)
{
    if (pTable == nullptr)
        return;
    dc.save();
    for (int col = rect.left(); col <= rect.right(); ++col) {
        dc.setPen(QColor(QRgbOf(pTable[col - rect.left()])));
        dc.drawLine(col, rect.top(), col, rect.bottom());
    }
    dc.restore();
}

QImage HSVValueRamp(double hue, double saturation, int width, int height)
{
    if (width <= 0 || height <= 0)
        return {};
    QImage ramp(width, height, QImage::Format_RGB32);
    ramp.fill(Qt::black);
    for (int y = 0; y < height; ++y) {
        const double value = static_cast<double>(y) / height;
        float red = 0.0f;
        float green = 0.0f;
        float blue = 0.0f;
        fotrix::CSpmColorTable::ConvertHSVtoRGB(red, green, blue, static_cast<float>(hue),
                                                static_cast<float>(saturation), static_cast<float>(value));
        const QRgb colour = qRgb(colorhelpers::ToByte(red), colorhelpers::ToByte(green), colorhelpers::ToByte(blue));
        auto* pixels = reinterpret_cast<QRgb*>(ramp.scanLine(y));
        std::fill(pixels, pixels + width, colour);
    }
    return ramp;
}

double FindAngleD(POINT a, POINT b, POINT c)
{
    const double toB = std::atan2(static_cast<double>(b.y) - a.y, static_cast<double>(b.x) - a.x);
    const double toC = std::atan2(static_cast<double>(c.y) - a.y, static_cast<double>(c.x) - a.x);
    double degrees = (toB - toC) * 180.0 / std::numbers::pi;
    if (degrees < 0.0)
        degrees += 360.0;
    if (degrees >= 360.0)
        degrees -= 360.0;
    return degrees;
}
