#include "orvane/foundation/DrawHelpers.h"

#include <cmath>

#include <QPainter>
#include <QRect>

#include "orvane/foundation/SysColors.h"
#include "zam/TBitmap.h"

float Log10(double value, float valueForZero)
{
    if (value == 0.0)
        return valueForZero;
    return static_cast<float>(std::log10(std::fabs(value)));
}

std::unique_ptr<CTGraphics> CreateGraphics(CTBitmap* bitmap)
{
    if (bitmap == nullptr || bitmap->isNull())
        return nullptr;
    auto graphics = std::make_unique<CTGraphics>(bitmap);
    return graphics->isActive() ? std::move(graphics) : nullptr;
}

std::unique_ptr<CTGraphics> CreateGraphics(QPaintDevice* device)
{
    if (device == nullptr || device->paintingActive() || device->width() <= 0 || device->height() <= 0)
        return nullptr;
    auto graphics = std::make_unique<CTGraphics>(device);
    return graphics->isActive() ? std::move(graphics) : nullptr;
}

QFont DefaultGuiFont()
{
    return CTGraphics::MakeFont(L"MS Shell Dlg", 8.0f, Gdiplus::FontStyleRegular);
}

void DrawSunkenEdge(QPainter& dc, const QRect& rect)
{
    const auto line = [&](int x1, int y1, int x2, int y2, int sysColour) {
        dc.setPen(QColorFromColorRef(GetSysColor(sysColour)));
        dc.drawLine(x1, y1, x2, y2);
    };
    const int l = rect.left();
    const int t = rect.top();
    const int r = rect.right();
    const int b = rect.bottom();
    line(l, t, r - 1, t, COLOR_3DSHADOW);
    line(l, t, l, b - 1, COLOR_3DSHADOW);
    line(l, b, r, b, COLOR_3DHILIGHT);
    line(r, t, r, b, COLOR_3DHILIGHT);
    line(l + 1, t + 1, r - 2, t + 1, COLOR_WINDOWTEXT);
    line(l + 1, t + 1, l + 1, b - 2, COLOR_WINDOWTEXT);
    line(l + 1, b - 1, r - 1, b - 1, COLOR_3DFACE);
    line(r - 1, t + 1, r - 1, b - 1, COLOR_3DFACE);
}
