#pragma once
// The dark "Black" look of the gauge and chart forms: their panels, buttons, check boxes and
// fields in dark greys with light text. User-interface thread only.

#include <QPalette>

class QWidget;

namespace App {

// The palette of the look: dark panels and buttons, light text, a muted text when disabled.
QPalette BlackSkinPalette();
// Gives the widget and every child the look; the children that paint themselves keep their own.
void ApplyBlackSkin(QWidget& widget);

}  // namespace App
