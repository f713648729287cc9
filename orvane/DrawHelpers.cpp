/*
 * Small drawing helpers: a logarithm that tolerates zero and negative values, graphics objects
 * that are handed out only when painting can start, and the default font.
 */
#include "orvane/DrawHelpers.h"

#include <cmath>

#include "zam/TBitmap.h"

// The sign is dropped, so -100 gives 2; zero, which has no logarithm, gives valueForZero.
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
    // Qt allows one active painter per device, so a device already being painted on is refused.
    if (device == nullptr || device->paintingActive() || device->width() <= 0 || device->height() <= 0)
        return nullptr;
    auto graphics = std::make_unique<CTGraphics>(device);
    return graphics->isActive() ? std::move(graphics) : nullptr;
}

QFont DefaultGuiFont()
{
    return CTGraphics::MakeFont(L"MS Shell Dlg", 8.0f, Gdiplus::FontStyleRegular);
}
