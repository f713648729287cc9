#pragma once
// A button showing a colour; a click lets the user choose another through the dialogs in place.
// 0xFF000000 stands for the automatic colour.

#include <array>
#include <string>

#include <QPushButton>

#include "platform/WinTypes.h"
#include "zam/TWin.h"

class CColorButton : public QPushButton, public CTWin {
public:
    static constexpr COLORREF kAutomatic = 0xFF000000;

    explicit CColorButton(QWidget* parent = nullptr);

    COLORREF GetColor() const { return m_color; }
    // Stored; repainted when shown.
    void SetColor(COLORREF color);
    // Lets the user choose the colour; true when one was chosen.
    bool OnClicked();

    std::wstring m_strDefaultText = L"Automatic";
    std::wstring m_strCustomText = L"More Colors...";

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    COLORREF m_color = kAutomatic;
    std::array<COLORREF, 16> m_customColors{};
};
