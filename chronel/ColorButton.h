#pragma once
// A button that shows a colour and lets the user pick another one in the colour dialog. Colours
// are exchanged as COLORREF values (red in the low byte).

#include <functional>
#include <optional>

#include <QToolButton>

#include "platform/WinTypes.h"
#include "zam/TWin.h"

namespace Chronel {

class ColorButton : public QToolButton, public CTWin {
public:
    // Asks the user for a colour, starting from the current one; nothing when cancelled.
    using Picker = std::function<std::optional<COLORREF>(COLORREF current, QWidget* parent)>;

    explicit ColorButton(QWidget* parent = nullptr);

    // Shows the colour; the change handler is not called.
    void SetColor(COLORREF color);
    COLORREF GetColor() const { return m_color; }
    // Called when the user picked a colour.
    void SetChangeHandler(std::function<void(COLORREF)> handler) { m_onChange = std::move(handler); }
    // The colour dialog by default; tests give their own.
    static void SetPicker(Picker picker);

private:
    void Pick();

    COLORREF m_color = 0;
    std::function<void(COLORREF)> m_onChange;
};

}  // namespace Chronel
